#!/usr/bin/env bash
# CPU use of build/web/retrace.html in headless chromium and firefox-esr (bench/web/cpu.js: the
# least of three rounds of each figure, about 13 minutes a browser at 30 s a figure), then the
# native window's figures from bench/window/cpu.sh for comparison. `looks`: only the page at
# 1600 x 1200 in the CRT look by WebGL and by the CPU, and in sharp pixels (about 5 minutes a
# browser).
# Usage: bench/web/cpu.sh [seconds] [looks]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
page=build/web/retrace.html
[ -f "$page" ] || { echo "no $page: cmake --preset web && cmake --build --preset web" >&2; exit 1; }
(cd tests/apps/web && npm ci --no-audit --no-fund --loglevel=error)
for browser in chromium firefox; do
  node bench/web/cpu.js "$page" "$seconds" "$browser" "${2:-}"
done
if [ "${2:-}" != looks ] && [ -x build/default/src/apps/window/retrace ]; then
  echo "the native window (bench/window/cpu.sh):"
  bench/window/cpu.sh build/default/src/apps/window/retrace "$seconds" 2>/dev/null | sed 's/^/  /'
fi
