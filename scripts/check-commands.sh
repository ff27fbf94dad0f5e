#!/usr/bin/env bash
# Runs the documented commands that the tests do not: the portal's start through ./run.sh, the
# usage of every program in build/bin, and a check of every command in the README and the
# performance document (its program there, its options in its usage). (scripts/with-postgres.sh and scripts/create-pg-account.sh are
# run by the PostgreSQL tests.) Fails on the first command that fails or prints no usage.
set -euo pipefail
cd "$(dirname "$0")/.."
fail() {
  echo "check-commands: $*" >&2
  exit 1
}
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
