#!/bin/sh
# Runs a window test on a virtual X server of its own when Xvfb is there, on
# the display already set otherwise; with neither, the test skips itself
# (NR_NO_X=1) and says why. The server picks its own free display number
# (-displayfd): `xvfb-run -a` guesses one from the lock files, and tests
# started side by side then race for the same display. The server never
# resets when its last client leaves (-noreset): a stop asked for during a
# reset can go unheard, and the test would wait for the server for ever.
# Its output goes to its log, so that it never holds the test's own.
if command -v Xvfb >/dev/null 2>&1; then
  dir=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp -noreset 3>"$dir/display" \
    >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  tries=0
  while [ ! -s "$dir/display" ] && kill -0 "$xvfb" 2>/dev/null && [ "$tries" -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    kill "$xvfb" 2>/dev/null
    rm -rf "$dir"
    exit 1
  fi
  DISPLAY=":$(head -n 1 "$dir/display")" "$@"
  status=$?
  kill "$xvfb" 2>/dev/null
  # A server that does not stop within a minute is killed.
  (sleep 60 && kill -9 "$xvfb") >/dev/null 2>&1 &
  guard=$!
  wait "$xvfb" 2>/dev/null
  kill "$guard" 2>/dev/null
  rm -rf "$dir"
  exit "$status"
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
NR_NO_X=1 exec "$@"
