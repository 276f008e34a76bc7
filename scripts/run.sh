#!/usr/bin/env bash
# Set up, build the native tools, and run one of them on a document.
# Usage: scripts/run.sh TOOL [ARGS...]
#   udf_tool dump FILE.udf          the document model as JSON
#   udf_tool rewrite IN.udf OUT.udf read a document and save it again
#   layout_tool IN.udf OUT.json OUT.svg   lay a document out
#   render_tool IN.udf PREFIX SCALE       render every page to PNG
#   udf2pdf IN.udf OUT.pdf [--compress-images]   export as PDF
#   formula_tool LATEX OUT.png [SIZE_PT]  draw a formula
#   docx2udf IN.docx OUT.udf        convert a Word file
#   norvak-devhost [--port N] | --script FILE   the command layer over HTTP, or a script of calls
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh >/dev/null
build=${BUILD_DIR:-build-run}
tool=${1:-udf_tool}
shift || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNR_BUILD_WASM=OFF \
  -DNR_BENCH=OFF >/dev/null
cmake --build "$build" --target "$tool" >/dev/null
exec "$build/bin/$tool" "$@"
