#!/usr/bin/env bash
# The page's browser tests: installs their driver (puppeteer-core, pinned by package-lock.json)
# and runs them on build/web/retrace.html against build/default's recorder, each in a browser of
# its own, a few at a time (each prints its lines when it is done). With a directory as argument,
# the Chromium runs also save screenshots there: web-page.png (the page before a click) and
# web-phone.png (a phone in portrait); docs/ holds them. With RETRACE_LONG_TESTS=1, also the long
# test: sound and pictures in step over ten minutes in each browser (the run then takes that long).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
page=$root/build/web/retrace.html
recorder=$root/build/default/src/apps/record/retrace-record
[ -f "$page" ] || { echo "no $page: cmake --preset web && cmake --build --preset web" >&2; exit 1; }
[ -x "$recorder" ] || { echo "no $recorder: build the default preset first" >&2; exit 1; }
shots=${1:+$(realpath -m "$1")}
[ -z "$shots" ] || mkdir -p "$shots"
cd "$here"
npm ci --no-audit --no-fund --loglevel=error
logs=$(mktemp -d "${TMPDIR:-/tmp}/retrace-web-tests-XXXXXX")
trap 'rm -rf "$logs"' EXIT
tests=(
  "page_test.js chromium"
  "page_test.js firefox"
  "key_test.js chromium"
  "key_test.js firefox"
  "csp_test.js chromium"
  "csp_test.js firefox"
  "dpr_test.js chromium"
  "dpr_test.js firefox"
  "a11y_test.js chromium"
  "a11y_test.js firefox"
  "start_test.js chromium"
  "start_test.js firefox"
  "load_test.js chromium"
  "load_test.js firefox"
  "no_sound_test.js firefox"
  "no_sound_test.js chromium"
  "phone_test.js chromium"
  "look_test.js chromium"
  "look_test.js firefox"
  "maker_test.js chromium"
  "maker_test.js firefox"
)
if [ "${RETRACE_LONG_TESTS:-}" = 1 ]; then
  tests+=("long_test.js chromium" "long_test.js firefox")
fi
# The tests hold the page to real time (no gap in the sound, frames as heard): a third of the
# cores at once, so that their browsers do not take the time from each other
# (RETRACE_WEB_JOBS sets it).
jobs=${RETRACE_WEB_JOBS:-$(($(nproc) / 3))}
[ "$jobs" -ge 1 ] || jobs=1
pids=()
for i in "${!tests[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  extra=()
  case "${tests[$i]}" in
    "page_test.js chromium") extra=(${shots:+"$shots/web-page.png"}) ;;
    "phone_test.js chromium") extra=(${shots:+"$shots/web-phone.png"}) ;;
    "look_test.js "*) extra=("$root/tests/host/look/golden") ;;
    # The page as a maker: the tests' own intro dropped on it, bad files, the download.
    "maker_test.js "*)
      extra=("$root/build/default/src/apps/make/retrace-make" "$root/tests/apps/make/own_intro") ;;
  esac
  # shellcheck disable=SC2086  # each entry is a script and its first argument
  node ${tests[$i]} "$page" "$recorder" "${extra[@]}" >"$logs/$i" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!tests[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$logs/$i"
done
exit $status
