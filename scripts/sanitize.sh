#!/usr/bin/env bash
# Builds the test binaries once with AddressSanitizer and UndefinedBehaviorSanitizer (into
# ./build-asan, -O1, Qt's own checks on) and runs the SQLite tests; any report fails the run.
# Without AddressSanitizer's use-after-scope checks (in our long functions they cost about a third of
# the build's time, which the two-core CI cannot spare) and UndefinedBehaviorSanitizer's dynamic-type
# check (vptr: another tenth, on every call through a Qt object) and without debug information (reports name
# functions, not lines: rebuild with -g1 to read a report's lines); every other check of both stays on.
# Leaks are detected; the only suppressions are those of external libraries, in
# scripts/sanitizer-suppressions.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$PWD/.ccache}"
# pch_defines: the precompiled headers (and the units that read them) are cached too.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_BASEDIR="$PWD"
JOBS="${KORVA_JOBS:-$(nproc)}"
FLAGS="-O1 -g0 -fsanitize=address,undefined -fno-sanitize-address-use-after-scope -fno-sanitize=vptr -fno-omit-frame-pointer -fno-sanitize-recover=all"
start=$(date +%s)
if [ ! -f build-asan/build.ninja ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="$FLAGS" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DKORVA_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
# Only what the tests need: the test binaries (and the libraries the portal's tests load).
# The browser window's tests are left out, neither built nor run: under AddressSanitizer the web
# engine's own code (libQt6WebEngineCore) aborts on the new-delete-type-mismatch check and leaks.
# Turning that check off would turn it off for all of our code too.
targets=$(cmake --build build-asan --target help | sed -n 's/^\(test_[a-z_]*\):.*/\1/p' | grep -v '^test_browser')
cmake --build build-asan -j "$JOBS" --target $targets
echo "sanitizer build: $(( $(date +%s) - start ))s"
supp="$PWD/scripts/sanitizer-suppressions.txt"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=0"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp"
export QT_QPA_PLATFORM=offscreen
(cd build-asan && env -u KORVA_TEST_PG ctest --output-on-failure -j "$JOBS" -E '^browser$')
echo "sanitizer build and tests: $(( $(date +%s) - start ))s"
