#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time.
# Usage: fuzz.sh TARGET SECONDS [SEED_CORPUS_DIR]
# New inputs go to a scratch corpus; the seed directory in the tree is only read.
set -euo pipefail
target=$1
seconds=${2:-30}
seeds=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dirs=("$work")
[ -n "$seeds" ] && [ -d "$seeds" ] && dirs+=("$seeds")
# NR_FUZZ_SEED fixes the run (ctest sets it) so that a failure is repeatable.
exec "$target" -seed="${NR_FUZZ_SEED:-0}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "${dirs[@]}"
