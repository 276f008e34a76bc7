#!/bin/sh
# Runs a window test on a virtual X server when xvfb-run is there, on the
# display already set otherwise; with neither, the test skips itself
# (NR_NO_X=1) and says why.
if command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
NR_NO_X=1 exec "$@"
