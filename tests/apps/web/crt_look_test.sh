#!/usr/bin/env bash
# The page's CRT look against the goldens (crt_look_test.js), on the recorder's frame 700; its
# cadence and speaker clock (cadence_test.js, speaker_clock_test.js).
#   crt_look_test.sh RETRACE_RECORD GOLDEN_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" --seconds 10.1 --frame 700="$work/frame.png" >/dev/null 2>&1
node "$here/crt_look_test.js" "$work/frame.png" "$2"
node "$here/cadence_test.js"
node "$here/speaker_clock_test.js"
