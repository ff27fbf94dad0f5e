#!/usr/bin/env bash
# Runs the documented commands that the tests do not: the portal's start through ./run.sh, the
# usage of every program in build/bin, a check of every command in the README and the
# performance document (its program there, its options in its usage), and both editions started
# on an account made by the README's PostgreSQL steps and on the demo. (scripts/with-postgres.sh and
# scripts/create-pg-account.sh are run by the PostgreSQL tests too.) Fails on the first command
# that fails or prints no usage.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() {
  echo "check-commands: $*" >&2
  exit 1
}

# Both editions open an account: run under a virtual display and a private PostgreSQL server
# (scripts/with-postgres.sh), as the last step below.
if [ "${1-}" = --open-accounts ]; then
  tmp="$(mktemp -d)"
  pid=""
  trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
  # The programs' per-user files and the demo account go there, not into the home folder.
  export KORVA_DATA_DIR="$tmp/data" KORVA_SETTINGS_DIR="$tmp/settings" LC_ALL=C.UTF-8
  mkdir -p "$KORVA_DATA_DIR" "$KORVA_SETTINGS_DIR"
  # The visible top-level windows of a program: "<type> <title>" (type NORMAL, DIALOG...).
  windows_of() {
    local id
    for id in $(xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x/ { print $1 }'); do
      xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $1\$" || continue
      xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
      printf '%s %s\n' \
        "$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/.*_NET_WM_WINDOW_TYPE_\([A-Z]*\).*/\1/p')" \
        "$(xprop -id "$id" _NET_WM_NAME 2>/dev/null | sed -n 's/^[^"]*"\(.*\)"$/\1/p')"
    done
  }
  opens() { # $1: what is opened, $2: the title of its main window, then the command
    local what=$1 title=$2 i w rc other=0
    shift 2
    "$@" >"$tmp/out" 2>&1 &
    pid=$!
    for ((i = 0; i < 300; i++)); do
      if ! kill -0 "$pid" 2>/dev/null; then
        rc=0
        wait "$pid" || rc=$?
        pid=""
        fail "$what: the program ended (exit $rc) without its main window: $(cat "$tmp/out")"
      fi
      w="$(windows_of "$pid")"
      # A refusal or a question is a box where the main window should be (given a moment, for a
      # window that may come up just before the main one).
      if [ -n "$w" ] && ! grep -qxF "NORMAL $title" <<<"$w"; then
        ((other += 1))
        ((other < 20)) || fail "$what: another window came up instead of the main window: $(head -n 1 <<<"$w")"
      fi
      if grep -qxF "NORMAL $title" <<<"$w"; then
        kill "$pid"
        wait "$pid" 2>/dev/null || true
        pid=""
        echo "$what: main window shown"
        return 0
      fi
      sleep 0.1
    done
    fail "$what: no main window within 30 s (windows shown: ${w:-none}): $(cat "$tmp/out")"
  }
  conn() { sed -n "s/.*;$1=\([^;]*\).*/\1/p" <<<";$KORVA_TEST_PG;"; }
  host="$(conn Host)" port="$(conn Port)" user="$(conn User)" db="korva_readme"
  export PGPASSWORD="$KORVA_TEST_PG_PASSWORD"
  psql -X -q -h "$host" -p "$port" -U "$user" -d postgres -c "CREATE DATABASE $db" >/dev/null
  out="$(scripts/readme-pg-account.sh "host=$host port=$port dbname=$db user=$user" 2>&1)" ||
    fail "the README's PostgreSQL steps failed: $out"
  # The README's log-in on PostgreSQL, against this server.
  pg="Driver=PostgreSQL;Host=$host;Port=$port;Database=$db;User=$user;PasswordEnv=KORVA_TEST_PG_PASSWORD"
  for edition in korva classic; do
    args=()
    title="考勤休假管理"
    if [ "$edition" = classic ]; then args=(--classic); title="ZN-考勤休假管理"; fi
    opens "$edition edition on the README's PostgreSQL account" "$title" \
      build/bin/korva-portal "${args[@]}" --account 999 --year 2026 --operator demo --database "$pg"
    opens "$edition edition on the demo" "$title" build/bin/korva-portal "${args[@]}" --demo
  done
  exit 0
fi
# As on a machine without a display: the portal starts under Xvfb.
out="$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY timeout 300 ./run.sh --help 2>&1)" || fail "./run.sh --help failed: $out"
grep -q -- '--demo' <<<"$out" || fail "./run.sh --help printed no usage: $out"
echo "./run.sh --help: ok"
n=0
for p in build/bin/korva-*; do
  [ -x "$p" ] || continue
  case "$(basename "$p")" in korva-portal) continue ;; esac # started above
  # A program that ignored --help would start its work: the time limit catches it.
  out="$(QT_QPA_PLATFORM=offscreen timeout 60 "$p" --help 2>&1)" || fail "$p --help failed: $out"
  grep -qi 'usage' <<<"$out" || fail "$p --help printed no usage: $out"
  n=$((n + 1))
done
[ "$n" -gt 0 ] || fail "no programs in build/bin"
echo "--help of $n programs: ok"

# Every command in the indented code blocks of the README and the performance document: its program
# (and a wrapper's inner one) must be there, and every --option it shows must be in that program's usage.
declare -A usage_of=()
usage() { # cached --help text of a built program
  local p=$1
  if [ -z "${usage_of[$p]+x}" ]; then
    usage_of[$p]="$(QT_QPA_PLATFORM=offscreen timeout 60 "$p" --help 2>&1)" || fail "$p --help failed"
  fi
  printf '%s' "${usage_of[$p]}"
}
check_command() { # $1: the document, $2: one command line, continuations joined
  local doc=$1 line=$2 toks i prog opt
  line="$(sed -E 's/"[^"]*"/ARG/g; s/ #.*$//' <<<"$line")"
  read -ra toks <<<"$line"
  i=0
  while ((i < ${#toks[@]})); do # environment assignments and wrappers in front of the program
    case "${toks[i]}" in
      [A-Za-z_]*=*) i=$((i + 1)) ;;
      taskset) i=$((i + 3)) ;;
      scripts/with-postgres.sh | scripts/fresh-debian.sh)
        [ -x "${toks[i]}" ] || fail "$doc: ${toks[i]} is not there"
        i=$((i + 1)) ;;
      *) break ;;
    esac
  done
  ((i < ${#toks[@]})) || return 0 # a connection string or the like, not a command
  prog="${toks[i]}"
  case "$prog" in
    build/bin/*)
      [ -x "$prog" ] || fail "$doc: $prog is not built"
      for opt in "${toks[@]:i+1}"; do
        opt="${opt#[}"; opt="${opt%]}"; opt="${opt%%=*}"
        [[ "$opt" == --?* ]] || continue
        grep -q -- "$opt" <<<"$(usage "$prog")" || fail "$doc: $prog has no option $opt: $line"
      done
      check_bare_database "$doc" "$prog" "$line" "${toks[@]:i+1}" ;;
    ./* | scripts/*) [ -x "$prog" ] || fail "$doc: $prog is not there" ;;
    *) command -v "$prog" >/dev/null || fail "$doc: $prog is not installed: $line" ;;
  esac
  checked=$((checked + 1))
}
# A bare file path as --database: the program must take that form, its usage and the document
# must both say where the system database then comes from.
bare_note='qvsystem.db in the same folder'
one_line() { tr '\n' ' ' | tr -d '`' | tr -s ' '; } # wrapped text as one line, without code marks
check_bare_database() { # $1: the document, $2: the program, $3: the line, then its arguments
  local doc=$1 prog=$2 line=$3 value=""
  shift 3
  while (($#)); do
    case "$1" in
      --database=*) value="${1#--database=}" ;;
      --database) value="${2-}" ;;
    esac
    shift
  done
  [ -n "$value" ] && [ "$value" != ARG ] && [[ "$value" != *=* ]] || return 0
  one_line <<<"$(usage "$prog")" | grep -q "$bare_note" || fail "$doc: $prog takes no bare database file: $line"
  one_line <"$doc" | grep -q "$bare_note" ||
    fail "$doc: a bare --database file is shown but the document does not say $bare_note"
  bare=$((bare + 1))
}
checked=0
bare=0
for doc in README.md docs/performance.md; do
  [ -f "$doc" ] || fail "$doc is missing"
  joined=""
  while IFS= read -r l; do
    if [[ "$l" =~ ^"    "[^\ ] ]] || { [ -n "$joined" ] && [[ "$l" =~ ^"    " ]]; }; then
      l="${l#    }"
      if [[ "$l" == *\\ ]]; then joined+="${l%\\} "; continue; fi
      check_command "$doc" "$joined$l"
      joined=""
    fi
  done <"$doc"
done
echo "commands of README.md and docs/performance.md: $checked ok ($bare with a bare database file)"

# Both editions start on an account the README's PostgreSQL steps make and on the demo.
command -v xvfb-run >/dev/null || fail "xvfb-run is not installed"
env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY xvfb-run -a -s "-screen 0 1280x800x24" \
  scripts/with-postgres.sh "$0" --open-accounts
