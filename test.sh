#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless (SQLite, then PostgreSQL), checks the
# README's commands, then runs the SQLite tests again in a sanitizer build (KORVA_SANITIZE=0 skips
# that). Says how long each stage took.
set -euo pipefail
cd "$(dirname "$0")"
export QT_QPA_PLATFORM=offscreen
JOBS="${KORVA_JOBS:-$(nproc)}"
# The SQLite tests spend much of their time waiting (busy timeouts, other sessions' holds): twice as
# many binaries as cores keep the cores busy. The server's tests keep them busy at one a core; so do
# the sanitizer's, whose slower code leaves the concurrency tests' bounded waits less room.
SQLITE_JOBS="${KORVA_TEST_JOBS:-$((JOBS * 2))}"
times=()
stage() {
  local name=$1 t=$SECONDS
  shift
  echo "== $name"
  "$@"
  times+=("$(printf '%5ds  %s' $((SECONDS - t)) "$name")")
  echo "== $name: $((SECONDS - t)) s"
}
stage "packages" scripts/install-deps.sh
stage "build" env KORVA_DEBUG_INFO="${KORVA_DEBUG_INFO:-0}" scripts/build.sh
# The sanitizer build runs at the lowest priority beside the test stages, which leave the cores idle
# while they wait (busy timeouts, the server, the windows): the tests keep the cores they ask for and
# the build takes the rest. Its log is shown in its own stage.
asan_pid=
asan_log="$PWD/build-asan.log"
if [ "${KORVA_SANITIZE:-1}" != 0 ]; then
  setsid -w nice -n 19 scripts/sanitize.sh build >"$asan_log" 2>&1 &
  asan_pid=$!
  trap '[ -n "$asan_pid" ] && { kill -- -"$asan_pid" || kill "$asan_pid"; } 2>/dev/null; true' EXIT
fi
stage "tests on SQLite in UTC" bash -c 'cd build && TZ=UTC ctest --output-on-failure -j "$1"' - "$SQLITE_JOBS"
stage "tests on SQLite with TZ=Asia/Shanghai" \
  bash -c 'cd build && TZ=Asia/Shanghai ctest --output-on-failure -j "$1"' - "$SQLITE_JOBS"
# A zone with daylight saving: wall-clock times must not move with the machine's clock changes. The
# sanitizer build runs the SQLite tests in it; without that build they run here.
if [ "${KORVA_SANITIZE:-1}" = 0 ]; then
  stage "tests on SQLite with TZ=Europe/Berlin" \
    bash -c 'cd build && TZ=Europe/Berlin ctest --output-on-failure -j "$1"' - "$SQLITE_JOBS"
fi
# Every test binary makes databases of its own on the server, so they run side by side.
stage "tests on PostgreSQL" scripts/with-postgres.sh bash -c 'cd build && ctest --output-on-failure -j "$1"' - "$JOBS"
stage "documented commands" scripts/check-commands.sh
if [ "${KORVA_SANITIZE:-1}" != 0 ]; then
  sanitizer() {
    local rc=0
    wait "$asan_pid" || rc=$?
    asan_pid=
    cat "$asan_log"
    [ "$rc" = 0 ] || { echo "sanitizer build failed ($rc)"; return "$rc"; }
    env TZ=Europe/Berlin scripts/sanitize.sh test
  }
  stage "tests on SQLite with TZ=Europe/Berlin, AddressSanitizer and UndefinedBehaviorSanitizer" sanitizer
fi
echo "== stage times (seconds)"
printf '%s\n' "${times[@]}"
