#!/usr/bin/env bash
# Set up, build both targets (native and wasm32-wasi), and run every test.
# Usage: scripts/test.sh [extra cmake arguments]
#   BUILD_DIR (default build)   where to build
#   NR_SANITIZE=1               native build with ASan + UBSan
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

build=${BUILD_DIR:-build}
jobs=$(nproc)
# Warnings are errors in our own test build only (a user's build keeps them
# as warnings).
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNR_WERROR=ON)
[ "${NR_SANITIZE:-0}" = 1 ] && cmake_args+=(-DNR_SANITIZE=ON)
cmake -S . -B "$build" "${cmake_args[@]}" "$@"
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs"
