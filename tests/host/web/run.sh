#!/usr/bin/env bash
# The page's browser test: installs its driver (puppeteer-core, pinned by package-lock.json) and
# runs it on build/web/retrace.html against build/default's recorder. With an argument, it also
# saves a screenshot of the page there (docs/web-page.png is made so).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
page=$root/build/web/retrace.html
recorder=$root/build/default/src/host/record/retrace-record
[ -f "$page" ] || { echo "no $page: cmake --preset web && cmake --build --preset web" >&2; exit 1; }
[ -x "$recorder" ] || { echo "no $recorder: build the default preset first" >&2; exit 1; }
screenshot=${1:+$(realpath -m "$1")}
cd "$here"
npm ci --no-audit --no-fund --loglevel=error
node page_test.js "$page" "$recorder" ${screenshot:+"$screenshot"}
# The page as a maker: the tests' own intro dropped on it, bad files, the download.
node maker_test.js "$page" "$recorder" "$root/build/default/src/host/make/retrace-make" \
  "$root/tests/host/make/own_intro"
