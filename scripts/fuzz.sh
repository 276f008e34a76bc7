#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time.
# Usage: fuzz.sh TARGET SECONDS [SEED_DIR...]
#   FUZZ_MAX_LEN   largest input in bytes (default 65536)
#   FUZZ_CORPUS    keep the inputs found in this directory (default: a scratch
#                  directory, removed at the end)
#   FUZZ_JOBS      run this many fuzzing processes on the same corpus
#   FUZZ_ARGS      further libFuzzer flags (for a long run of a target whose
#                  known faults are not fixed yet: -fork=1 -ignore_crashes=1
#                  keeps going and keeps every crash)
# New inputs go to the corpus directory; the seed directories are only read.
#
#   NR_FUZZ_SEED   libFuzzer's seed (CTest sets 1, so that a failure repeats)
#
# CTest runs every target for 10 seconds (test fuzz.<name>). A long run, as
# done before a release (an hour per target, all at once, from copies of the
# binaries so that a rebuild does not disturb them; a smaller ASan quarantine
# keeps each process near 200 MB; under nice on a busy machine an input can
# wait a minute for the processor, which a longer timeout keeps from reading
# as a hang):
#   cmake --build build --target fuzz
#   python3 scripts/fuzz_seeds.py seeds
#   cp -r build/fuzz/bin fuzz-bin
#   ASAN_OPTIONS=quarantine_size_mb=32 FUZZ_CORPUS=corpus/udf_parse_fuzz \
#     FUZZ_ARGS="-rss_limit_mb=1536 -timeout=120" nice -n 19 \
#     scripts/fuzz.sh fuzz-bin/udf_parse_fuzz 3600 udf-io/fuzz/corpus seeds/udf
# The targets and their seed kinds (see their CMakeLists.txt):
#   udf_parse_fuzz (udf), layout_render_fuzz (udf), picture_fuzz (pictures),
#   font_fuzz (fonts, FUZZ_MAX_LEN=1048576), edit_ops_fuzz (edit),
#   engine_exports_fuzz (engine), paste_fragment_fuzz, math_parser_fuzz,
#   inflate_fuzz, zip_fuzz, update_readers_fuzz, sgn_fuzz, docx_import_fuzz,
#   metafile_fuzz.
# The final lines (stat::number_of_executed_units, "cov:" of the last report)
# give the executions and the edges covered.
set -euo pipefail
target=$1
seconds=${2:-30}
shift 2 || shift $#
dirs=()
if [ -n "${FUZZ_CORPUS:-}" ]; then
  mkdir -p "$FUZZ_CORPUS"
  dirs+=("$FUZZ_CORPUS")
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  dirs+=("$work")
fi
for d in "$@"; do
  [ -d "$d" ] && dirs+=("$d")
done
jobs=()
[ -n "${FUZZ_JOBS:-}" ] && jobs=(-jobs="$FUZZ_JOBS" -workers="$FUZZ_JOBS")
# NR_FUZZ_SEED fixes the run (ctest sets it) so that a failure is repeatable.
exec "$target" -seed="${NR_FUZZ_SEED:-0}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len="${FUZZ_MAX_LEN:-65536}" -print_final_stats=1 "${jobs[@]}" ${FUZZ_ARGS:-} "${dirs[@]}"
