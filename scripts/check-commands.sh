#!/usr/bin/env bash
# Runs the README's commands that the tests do not: the portal's start through ./run.sh, and the
# usage of every program in build/bin. (scripts/with-postgres.sh and scripts/create-pg-account.sh are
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
