#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless (SQLite, then PostgreSQL), then the
# SQLite tests again in a sanitizer build (KORVA_SANITIZE=0 skips that).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
KORVA_DEBUG_INFO="${KORVA_DEBUG_INFO:-0}" scripts/build.sh
export QT_QPA_PLATFORM=offscreen
JOBS="${KORVA_JOBS:-$(nproc)}"
echo "== tests on SQLite"
(cd build && ctest --output-on-failure -j "$JOBS")
echo "== tests on SQLite with TZ=Asia/Shanghai"
(cd build && TZ=Asia/Shanghai ctest --output-on-failure -j "$JOBS")
if [ -x scripts/with-postgres.sh ]; then
  echo "== tests on PostgreSQL"
  scripts/with-postgres.sh bash -c 'cd build && ctest --output-on-failure -j 1'
fi
if [ "${KORVA_SANITIZE:-1}" != 0 ]; then
  echo "== tests on SQLite with AddressSanitizer and UndefinedBehaviorSanitizer"
  scripts/sanitize.sh
fi
