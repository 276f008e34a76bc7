#!/usr/bin/env bash
# Installs the page's npm packages (esbuild, playwright-core) exactly as
# web/package-lock.json pins them, with `npm ci`; does nothing when the lock
# file is unchanged since the last install. Called by setup.sh and by the
# build.
set -euo pipefail
web=$(cd "$(dirname "$0")/../web" && pwd)
stamp="$web/node_modules/.norvak-lock.sha256"
want=$(sha256sum "$web/package-lock.json" | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -x "$web/node_modules/.bin/esbuild" ]; then
  exit 0
fi
cd "$web"
npm ci --no-audit --no-fund --prefer-offline --loglevel=error
echo "$want" > "$stamp"
