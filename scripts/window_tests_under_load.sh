#!/usr/bin/env bash
# Runs the real window's tests ten times in a row while stress-ng keeps every
# core busy, as another build beside them would: a test that waits for time
# rather than for a state fails here. Long, so it stays out of CI's run.
#
# Usage: scripts/window_tests_under_load.sh [BUILD_DIR] [ROUNDS]
#        (BUILD_DIR defaults to build, ROUNDS to 10)
set -euo pipefail

build=${1:-build}
rounds=${2:-10}
command -v stress-ng >/dev/null || { echo "stress-ng eksik (scripts/setup.sh kurar)" >&2; exit 2; }

# One CPU worker per core and a memory churner, at a lower priority than the
# tests, for as long as the rounds take.
nice -n 10 stress-ng --cpu "$(nproc)" --vm 2 --vm-bytes 256M --quiet &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null || true' EXIT

for ((i = 1; i <= rounds; i++)); do
  echo "== tur $i / $rounds"
  ctest --test-dir "$build" -R '^app_window_x_tests\.' -j 3 --output-on-failure
done
echo "$rounds tur, hepsi geçti"
