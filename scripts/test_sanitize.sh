#!/usr/bin/env bash
# Every native test program of ours (CTest label "native": the shared code,
# the host and its command layer, signing, PDF export, the Word import, the
# agent) built with AddressSanitizer and UndefinedBehaviorSanitizer, and run;
# the programs they start (the test host, the window program in its
# conversion mode, the agent) are built the same way. Left out: the wasm tree
# and the fuzz tree (the fuzz targets run sanitized in the main build), and
# the tests of the page in Chromium and of the real window, which run the
# same host code in browsers and WebKit processes that are not ours.
# Usage: scripts/test_sanitize.sh   (BUILD_DIR, default build-asan; JOBS)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=${BUILD_DIR:-build-asan}
jobs=${JOBS:-$(nproc)}
# Warnings stay warnings here: the main build already fails on them, and
# GCC's flow warnings give false alarms under the sanitizers' instrumentation.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNR_WERROR=OFF \
  -DNR_SANITIZE=ON -DNR_BUILD_WASM=OFF -DNR_BUILD_FUZZ=OFF -DNR_BENCH=OFF
count=$(cd "$build" && ctest -N -L '^native$' | grep -c '^ *Test *#' || true)
if [ "$count" -eq 0 ]; then
  echo "no native tests found" >&2
  exit 1
fi
cmake --build "$build" -j "$jobs"
cd "$build"
# Leaks are faults, except the named ones inside system libraries; an
# overrun, a use after free or undefined behaviour stops the program.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan_suppressions.txt:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# GTK loads the accessibility bridge, which keeps the bus connection and
# strings it opens at start for the life of the process; no test uses it, and
# without it GLib and D-Bus need no suppression (so our own GLib allocations
# stay checked).
export NO_AT_BRIDGE=1
ctest --output-on-failure -j "$jobs" -L '^native$'
