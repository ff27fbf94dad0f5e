#!/usr/bin/env bash
# Configures and builds into ./build (Release with debug info); reuses ccache.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$PWD/.ccache}"
# pch_defines: the precompiled headers (and the units that read them) are cached too.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_BASEDIR="$PWD"
JOBS="${KORVA_JOBS:-$(nproc)}"
# KORVA_DEBUG_INFO=0 leaves the debug information out (the test command's build: much faster to compile
# and link, same optimisation). Read only when ./build is first configured.
extra=()
if [ "${KORVA_DEBUG_INFO:-1}" = 0 ]; then
  extra+=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
fi
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${extra[@]}"
fi
cmake --build build -j "$JOBS"
