#!/usr/bin/env bash
# The page retrace-make writes for the tests' own intro, in headless chromium (after
# tests/apps/web/run.sh, which installs the browser driver).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
page=$root/build/web/retrace.html
bin=$root/build/default/src/apps
[ -f "$page" ] || { echo "no $page: cmake --preset web && cmake --build --preset web" >&2; exit 1; }
[ -d "$root/tests/apps/web/node_modules" ] || (cd "$root/tests/apps/web" && npm ci --no-audit --no-fund --loglevel=error)
node "$here/own_intro_page.js" "$bin/make/retrace-make" "$bin/record/retrace-record" \
  "$here/../own_intro" "$page"
