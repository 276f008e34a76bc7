#!/usr/bin/env bash
# The unit tests of the shared code (the modules both targets build; the
# tests labelled "shared") built natively with AddressSanitizer and
# UndefinedBehaviorSanitizer, and run. This is the code that reads
# documents, fonts and pictures from strangers. The whole native tree under
# the sanitizers would not fit CI's time; the fuzz targets run sanitized in
# the main build already.
# Usage: scripts/test_sanitize.sh   (BUILD_DIR, default build-asan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=${BUILD_DIR:-build-asan}
jobs=${JOBS:-$(nproc)}
# Warnings stay warnings here: the main build already fails on them, and
# GCC's flow warnings give false alarms under the sanitizers' instrumentation.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNR_WERROR=OFF \
  -DNR_SANITIZE=ON -DNR_BUILD_WASM=OFF -DNR_BENCH=OFF
mapfile -t tests < <(cd "$build" && ctest -N -L '^shared$' | sed -n 's/^ *Test *#[0-9]*: //p')
if [ "${#tests[@]}" -eq 0 ]; then
  echo "no shared unit tests found" >&2
  exit 1
fi
cmake --build "$build" -j "$jobs" --target "${tests[@]}"
cd "$build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -L '^shared$'
