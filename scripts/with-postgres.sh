#!/usr/bin/env bash
# Runs a command against a private, throw-away PostgreSQL 15 cluster:
#   scripts/with-postgres.sh <command> [args...]
# The cluster lives in a temporary folder owned by an unprivileged user, listens on a free
# loopback port only, and is stopped and removed when the command ends (whatever its result).
# The command sees KORVA_TEST_PG (a connection-string prefix without a database) and the
# password in KORVA_TEST_PG_PASSWORD. Installs nothing: scripts/install-deps.sh does.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 <command> [args...]" >&2
  exit 2
fi

PGBIN="${KORVA_PG_BIN:-}"
if [ -z "$PGBIN" ]; then
  for d in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
    if [ -x "$d/initdb" ]; then PGBIN="$d"; break; fi
  done
fi
if [ -z "$PGBIN" ] || [ ! -x "$PGBIN/initdb" ]; then
  echo "with-postgres: PostgreSQL server binaries not found (install postgresql-15)" >&2
  exit 1
fi

# initdb refuses root: as root the cluster runs as an unprivileged system user.
RUNAS=()
OWNER="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
  OWNER="${KORVA_PG_OS_USER:-postgres}"
  if ! id -u "$OWNER" >/dev/null 2>&1; then
    useradd --system --no-create-home --shell /usr/sbin/nologin "$OWNER"
  fi
  RUNAS=(runuser -u "$OWNER" --)
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/korva-pg.XXXXXX")"
chmod 755 "$WORK"
mkdir -p "$WORK/data" "$WORK/sock"
[ "$(id -u)" -eq 0 ] && chown -R "$OWNER" "$WORK"

started=0
child=""
cleanup() {
  local rc=$?
  if [ -n "$child" ]; then
    kill -TERM "$child" 2>/dev/null && wait "$child" 2>/dev/null
  fi
  if [ "$started" = 1 ]; then
    "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$WORK/data" -m fast -w -t 30 stop >/dev/null 2>&1 ||
      "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$WORK/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$WORK"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

PASSWORD="$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')"
ROLE="korva_test"

"${RUNAS[@]}" "$PGBIN/initdb" -D "$WORK/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
  -E UTF8 --locale=C.UTF-8 --no-sync >"$WORK/initdb.log" 2>&1 || {
  cat "$WORK/initdb.log" >&2
  exit 1
}

# A test cluster: it does not outlive the machine, so nothing is synced to disk (fsync off). Each
# commit still reaches the operating system before it is acknowledged (synchronous_commit on): a
# server process that crashes or is killed -9 ends every session and the server recovers from its
# log, and an acknowledged commit lost there would hide a fault of the tests that end a server
# process and then read what was stored. Only the owner may use the socket (where the superuser
# logs in without a password); everyone else comes by TCP with the password.
cat >>"$WORK/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$WORK/sock'
unix_socket_permissions = 0700
max_connections = 200
fsync = off
synchronous_commit = on
full_page_writes = off
shared_buffers = 128MB
max_wal_size = 1GB
logging_collector = off
log_min_messages = warning
log_min_error_statement = panic
EOF

port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

PORT=""
for p in $(seq "${KORVA_PG_PORT:-55432}" "$(( ${KORVA_PG_PORT:-55432} + 50 ))"); do
  port_busy "$p" && continue
  started=1
  if "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$WORK/data" -o "-p $p" -l "$WORK/server.log" -w -t 60 start >/dev/null; then
    PORT="$p"
    break
  fi
  # Lost the port to someone else between the check and the start: try the next one.
  "${RUNAS[@]}" "$PGBIN/pg_ctl" -D "$WORK/data" -m immediate -w stop >/dev/null 2>&1 || true
  started=0
done
if [ -z "$PORT" ]; then
  echo "with-postgres: could not start PostgreSQL on a free port" >&2
  tail -n 20 "$WORK/server.log" >&2 || true
  exit 1
fi

# The password goes through stdin, never onto a command line.
"${RUNAS[@]}" "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$WORK/sock" -p "$PORT" -U postgres -d postgres >/dev/null <<EOF
CREATE ROLE $ROLE LOGIN CREATEDB PASSWORD '$PASSWORD';
EOF

export KORVA_TEST_PG="Driver=PostgreSQL;Host=127.0.0.1;Port=$PORT;User=$ROLE;PasswordEnv=KORVA_TEST_PG_PASSWORD"
export KORVA_TEST_PG_PASSWORD="$PASSWORD"
echo "with-postgres: PostgreSQL $("$PGBIN/postgres" --version | awk '{print $3}') on 127.0.0.1:$PORT"

# Run in the background and wait, so a TERM or INT to this script is handled at once (the
# trap stops the command and the cluster) rather than after the command ends.
set +e
"$@" <&0 &
child=$!
wait "$child"
rc=$?
child=""
set -e
exit "$rc"
