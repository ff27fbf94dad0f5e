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
# Each database in a zone of its own: SQLite far from UTC here (a morning swipe is the day before in
# UTC), PostgreSQL in UTC below, SQLite again with daylight saving in the sanitizer build; UTC itself
# is the case every zone reduces to.
stage "tests on SQLite with TZ=Asia/Shanghai" \
  bash -c 'cd build && TZ=Asia/Shanghai ctest --output-on-failure -j "$1"' - "$SQLITE_JOBS"
# A zone with daylight saving: wall-clock times must not move with the machine's clock changes. The
# sanitizer build runs the SQLite tests in it; without that build they run here.
if [ "${KORVA_SANITIZE:-1}" = 0 ]; then
  stage "tests on SQLite with TZ=Europe/Berlin" \
    bash -c 'cd build && TZ=Europe/Berlin ctest --output-on-failure -j "$1"' - "$SQLITE_JOBS"
fi
# Every test binary makes databases of its own on the server, so they run side by side.
stage "tests on PostgreSQL in UTC" \
  scripts/with-postgres.sh bash -c 'cd build && TZ=UTC ctest --output-on-failure -j "$1"' - "$JOBS"
stage "documented commands" scripts/check-commands.sh
if [ "${KORVA_SANITIZE:-1}" != 0 ]; then
  stage "tests on SQLite with TZ=Europe/Berlin, AddressSanitizer and UndefinedBehaviorSanitizer" \
    env TZ=Europe/Berlin scripts/sanitize.sh
fi
echo "== stage times (seconds)"
printf '%s\n' "${times[@]}"
