#!/usr/bin/env bash
# Runs a command on a brand-new minimal Debian 12, as on a new machine with nothing but bash, apt-get
# and the checkout:
#   scripts/fresh-debian.sh [command [args...]]        (default: ./test.sh)
# Makes a root with debootstrap (--variant=minbase) from the Debian mirror of this machine's apt
# sources, clones the committed HEAD of this repository into it (uncommitted changes are not part of
# the run), mounts /proc, /dev (with its own /dev/shm and /dev/pts) and a tmpfs /tmp, runs the command
# in the clone as root with CI=true, removes the root whatever happened, and exits with the command's
# status. Must run as root; installs debootstrap when it is missing.
#
# Kept outside the root between runs, in KORVA_FRESH_CACHE (default /var/cache/korva-fresh): the
# downloaded .deb files (handed to each root and collected from it) and the compiler cache (mounted). Both only save time: the packages are still installed
# into every new root and a missing or empty cache is simply filled. KORVA_FRESH_CACHE=none keeps
# nothing. The root is made under KORVA_FRESH_DIR (default /var/tmp; about 6 GB for ./test.sh).
# Mounts are made in a mount namespace of their own, so the machine never sees them.
set -euo pipefail

SUITE=bookworm
CHECKOUT=/root/korva
START=$SECONDS

say() { echo "fresh-debian: $*"; }
fail() {
  echo "fresh-debian: $*" >&2
  exit 1
}
took() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

[ "$(id -u)" -eq 0 ] || fail "must run as root (debootstrap, chroot and mounts need it): sudo $0 $*"
command -v git >/dev/null || fail "git is needed to clone the checkout"
command -v unshare >/dev/null && command -v findmnt >/dev/null || fail "unshare and findmnt (util-linux) are needed"

HERE="$(cd "$(dirname "$0")" && pwd)"
TOP="$(git -C "$HERE" rev-parse --show-toplevel)"
HEAD_SHA="$(git -C "$TOP" rev-parse --verify HEAD)"

# "URI suite" for every enabled deb entry of the apt sources, one-line and deb822 files alike.
apt_entries() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -e 's/#.*//' "$f" | awk '$1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        if (i + 1 <= NF) print $i, $(i + 1)
      }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush(   n, m, i, j, u, s) {
           if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled != "no") {
             n = split(uris, u, /[ \t]+/); m = split(suites, s, /[ \t]+/)
             for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) if (u[i] != "" && s[j] != "") print u[i], s[j]
           }
           types = uris = suites = enabled = ""
         }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         /^[^ \t]/ {
           key = tolower($1); sub(/:.*/, "", key); val = $0; sub(/^[^:]*:[ \t]*/, "", val)
           if (key == "types") types = val; else if (key == "uris") uris = val
           else if (key == "suites") suites = val; else if (key == "enabled") enabled = tolower(val)
         }
         END { flush() }' "$f"
  done
}

# The Debian archive: an entry of a Debian release (not its -updates, -security or -backports).
RELEASES='^(buster|bullseye|bookworm|trixie|forky|duke|sid|oldoldstable|oldstable|stable|testing|unstable)$'
MIRROR="" SECURITY=""
while read -r uri suite; do
  case "$uri" in http://* | https://* | file:/*) ;; *) continue ;; esac
  uri="${uri%/}"
  if [ -z "$MIRROR" ] && [[ "$suite" =~ $RELEASES ]]; then MIRROR="$uri"; fi
  if [ -z "$SECURITY" ] && [[ "$suite" =~ -security$|/updates$ ]]; then SECURITY="$uri"; fi
done < <(apt_entries)
[ -n "$MIRROR" ] || fail "no Debian mirror found in the apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d/*.list and *.sources): add a deb entry of a Debian release, e.g. $SUITE"

if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get install -y -qq --no-install-recommends debootstrap debian-archive-keyring >/dev/null 2>&1; then
    apt-get update -qq >/dev/null 2>&1 || true
    apt-get install -y -qq --no-install-recommends debootstrap debian-archive-keyring ||
      fail "debootstrap is not installed and apt-get cannot install it (no package debootstrap reachable through this machine's apt sources)"
  fi
  command -v debootstrap >/dev/null || fail "debootstrap was installed but is not on the PATH ($PATH)"
fi

CACHE="${KORVA_FRESH_CACHE:-/var/cache/korva-fresh}"
BASE="${KORVA_FRESH_DIR:-/var/tmp}"
[[ "$BASE" == /* && "$BASE" != *[[:space:]]* ]] || fail "KORVA_FRESH_DIR must be an absolute path without spaces: $BASE"
[[ "$CACHE" == none || ("$CACHE" == /* && "$CACHE" != *[[:space:]]*) ]] ||
  fail "KORVA_FRESH_CACHE must be an absolute path without spaces, or none: $CACHE"
mkdir -p "$BASE"
if [ "$CACHE" != none ]; then
  mkdir -p "$CACHE/debootstrap" "$CACHE/apt" "$CACHE/ccache"
fi

ROOT="$(mktemp -d "$BASE/korva-fresh.XXXXXX")"
chmod 755 "$ROOT" # the test database server runs as an unprivileged user inside
LOG="$ROOT.debootstrap.log"
child=""
exec 3>&1 4>&2

# Processes whose root or working folder is in the root (a server a failed test left running, say).
root_processes() {
  find /proc -mindepth 2 -maxdepth 2 \( -name root -o -name cwd \) \( -lname "$ROOT" -o -lname "$ROOT/*" \) \
    2>/dev/null | cut -d/ -f3 | sort -u | grep -vx -e "$$" -e "$BASHPID" || true
}

kill_root_processes() {
  local pids i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    pids="$(root_processes)"
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    if [ "$i" -lt 6 ]; then kill -TERM $pids 2>/dev/null || true; else kill -KILL $pids 2>/dev/null || true; fi
    sleep 1
  done
  [ -z "$(root_processes)" ] || echo "fresh-debian: processes still running in $ROOT: $(root_processes | tr '\n' ' ')" >&2
}

mounts_under_root() { findmnt -rn -o TARGET | awk -v r="$ROOT" 'index($0, r "/") == 1 || $0 == r' | sort -r; }

cleanup() {
  local rc=$? t=$SECONDS m
  trap '' INT TERM PIPE
  set +e
  exec 1>&3 2>&4 # not into the log of the stage that was interrupted
  if [ -n "$child" ]; then
    kill -TERM -- -"$child" "$child" 2>/dev/null
    for _ in $(seq 60); do kill -0 "$child" 2>/dev/null || break; sleep 1; done
    kill -KILL -- -"$child" "$child" 2>/dev/null
    { wait "$child"; } 2>/dev/null
  fi
  kill_root_processes
  keep_debs "$ROOT/var/cache/apt/archives" "$CACHE/apt"
  # Nothing should be mounted here (the mounts live in their own namespace); if something is, it is
  # unmounted innermost first, lazily as a last resort, and the root is kept rather than removed
  # through a mount.
  for m in $(mounts_under_root); do umount "$m" 2>/dev/null || umount -l "$m"; done
  if [ -n "$(mounts_under_root)" ]; then
    echo "fresh-debian: still mounted, $ROOT left in place: $(mounts_under_root | tr '\n' ' ')" >&2
    [ "$rc" -ne 0 ] || rc=1
  elif [ -n "$ROOT" ] && [[ "$ROOT" == "$BASE"/korva-fresh.* ]] && [ -d "$ROOT" ]; then
    rm -rf --one-file-system -- "$ROOT"
    rm -f -- "$LOG"
  fi
  say "removing the root took $(took $((SECONDS - t))); whole run $(took $((SECONDS - START))), status $rc"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Hard-links (or copies) the .deb files of one folder into another, keeping what is there. The root
# gets its own copy of the kept packages rather than a shared folder: apt locks its folder, and two
# runs at once must not wait for each other.
keep_debs() {
  [ "$CACHE" != none ] && [ -d "$1" ] && [ -d "$2" ] || return 0
  local debs
  debs=("$1"/*.deb)
  [ -e "${debs[0]}" ] || return 0
  cp -ln -- "${debs[@]}" "$2"/ 2>/dev/null || cp -n -- "${debs[@]}" "$2"/ || true
}

# Runs a stage in the background, in a process group of its own: a signal reaches the trap at once,
# not after the stage, and the trap stops the whole stage.
run_stage() {
  setsid "$@" &
  child=$!
  local rc=0
  wait "$child" || rc=$?
  child=""
  return "$rc"
}

say "making a Debian 12 minimal root in $ROOT from $MIRROR"
t=$SECONDS
opts=(--variant=minbase)
[ "$CACHE" = none ] || opts+=(--cache-dir="$CACHE/debootstrap")
[[ "$MIRROR" != https://* ]] || opts+=(--include=ca-certificates)
# Its own mount namespace: whatever debootstrap mounts goes away with it, even when interrupted.
if ! run_stage unshare --mount --propagation private debootstrap "${opts[@]}" "$SUITE" "$ROOT" "$MIRROR" >"$LOG" 2>&1; then
  tail -n 30 "$LOG" >&2
  fail "debootstrap failed (mirror $MIRROR)"
fi
{
  echo "deb $MIRROR $SUITE main"
  echo "deb $MIRROR $SUITE-updates main"
  [ -z "$SECURITY" ] || echo "deb $SECURITY $SUITE-security main"
} >"$ROOT/etc/apt/sources.list"
cp -L --remove-destination /etc/resolv.conf "$ROOT/etc/resolv.conf" 2>/dev/null || true
# A root that is thrown away needs no crash-safe package installs: dpkg skips its fsyncs.
echo force-unsafe-io >"$ROOT/etc/dpkg/dpkg.cfg.d/korva-fresh-unsafe-io"
keep_debs "$CACHE/apt" "$ROOT/var/cache/apt/archives"
say "root made in $(took $((SECONDS - t)))"

git clone -q --no-checkout "$TOP" "$ROOT$CHECKOUT"
git -C "$ROOT$CHECKOUT" checkout -q --detach "$HEAD_SHA"
say "cloned $HEAD_SHA (the committed HEAD of $TOP) into $CHECKOUT"
if [ -n "$(git -C "$TOP" status --porcelain --untracked-files=no)" ]; then
  say "uncommitted changes in $TOP are not part of this run"
fi

# Mounts what the command needs, runs it chrooted and undoes the mounts innermost first. Runs in a
# mount namespace of its own.
inside() {
  local root=$1 cache=$2 checkout=$3 rc=0 i
  shift 3
  mnt() {
    local target=$1
    shift
    mkdir -p "$target" && mount "$@" "$target" || {
      echo "fresh-debian: cannot mount $target" >&2
      exit 1
    }
    mounted+=("$target")
  }
  undo() {
    trap '' INT TERM PIPE
    [ -z "${cmd_pid:-}" ] || kill -TERM "$cmd_pid" 2>/dev/null
    kill_root_processes
    [ -z "${cmd_pid:-}" ] || { wait "$cmd_pid"; } 2>/dev/null
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
      umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
    done
  }
  trap undo EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  mnt "$root/proc" -t proc proc
  mnt "$root/dev" --bind /dev
  mnt "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev shm
  mnt "$root/dev/pts" -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts
  mnt "$root/tmp" -t tmpfs -o mode=1777,nosuid,nodev tmp
  if [ "$cache" != none ]; then
    mnt "$root$checkout/.ccache" --bind "$cache/ccache"
  fi
  local env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
             TERM="${TERM:-dumb}" CI=true)
  for i in http_proxy https_proxy no_proxy; do
    [ -z "${!i:-}" ] || env+=("$i=${!i}")
  done
  chroot "$root" /usr/bin/env -i "${env[@]}" /bin/bash -c 'cd "$0" && exec "$@"' "$checkout" "$@" &
  cmd_pid=$!
  wait "$cmd_pid" || rc=$?
  cmd_pid=""
  return "$rc"
}

[ $# -gt 0 ] || set -- ./test.sh
say "running $* in $CHECKOUT as root with CI=true"
t=$SECONDS
rc=0
run_stage unshare --mount --propagation private bash -c \
  "set -uo pipefail; $(declare -p ROOT); mounted=(); cmd_pid=''; $(declare -f root_processes kill_root_processes inside); inside \"\$@\"" \
  fresh-debian "$ROOT" "$CACHE" "$CHECKOUT" "$@" || rc=$?
say "$* took $(took $((SECONDS - t))), status $rc"
exit "$rc"
