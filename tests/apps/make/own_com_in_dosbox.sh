#!/usr/bin/env bash
# The tests' own intro made into a DOS program by retrace-make, run in DOSBox: page 1's hold must
# match the recorder's frame of the same intro (tests/dos/run_show_in_dosbox.sh does the rest).
#   own_com_in_dosbox.sh RETRACE-MAKE INTRO_DIR RETRACE-RECORD DOS_CAPTURE_CHECK WORK_ROOT
set -uo pipefail
make=$1 intro=$2 recorder=$3 checker=$4 work_root=$5
mkdir -p "$work_root"
work=$(mktemp -d "$work_root/make.XXXXXX")
"$make" "$intro" -o "$work/OWN.COM" >"$work/make.log" 2>&1 || { cat "$work/make.log"; exit 1; }
"$(dirname "$0")/../../dos/run_show_in_dosbox.sh" "$work/OWN.COM" "$recorder" "$checker" \
  "$work_root" "$intro"
status=$?
rm -rf "$work"
exit $status
