#!/usr/bin/env bash
# Installs the build into a new prefix and runs the installed programs from elsewhere: the
# recorder writes a second of the show's sound and chip log, the player renders that chip log.
#   install_and_run.sh BUILD_DIR WORK_ROOT [RETRACE.COM [PAGE]]
# The prefix must hold exactly the five programs and their two modules (and RETRACE.COM and the
# page when the builds made them).
set -uo pipefail

build=$1 work_root=$2 com=${3:-} page=${4:-}
mkdir -p "$work_root"
work=$(mktemp -d "$work_root/run.XXXXXX")
prefix=$work/prefix
fail() {
  echo "FAILED: $*"
  echo "files kept in $work"
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install exited $?"; }

expected=(bin/radtext bin/retrace bin/retrace-make bin/retrace-play bin/retrace-record
  lib/retrace/retrace-video.so lib/retrace/retrace-intro-sources.so share/retrace/tune.rad)
[ -n "$com" ] && expected+=(share/retrace/RETRACE.COM)
[ -n "$page" ] && [ -f "$page" ] && expected+=(share/retrace/retrace.html)
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$installed" != "$want" ]; then
  echo "installed:"; echo "$installed" | sed 's/^/  /'
  echo "expected:"; echo "$want" | sed 's/^/  /'
  fail "the prefix does not hold exactly the programs"
fi
for program in radtext retrace retrace-make retrace-play retrace-record; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
  missing=$(ldd "$prefix/bin/$program" 2>&1 | grep 'not found')
  [ -z "$missing" ] || fail "bin/$program: $missing"
done

# From a folder of its own, so nothing of the build tree is found by a relative path.
mkdir -p "$work/elsewhere"
cd "$work/elsewhere" || exit 1
"$prefix/bin/retrace-record" --seconds 1 --wav show.wav --vgm show.vgm >record.log 2>&1
code=$?
cat record.log
# A run that ends at --seconds is a run that worked.
[ $code -eq 0 ] || fail "retrace-record exited $code"
# A second of 16-bit sound at 44.1 kHz or more, and the header of a chip log.
one_second_bytes=88200
[ "$(head -c 4 show.wav)" = RIFF ] && [ "$(stat -c %s show.wav)" -ge $one_second_bytes ] ||
  fail "retrace-record wrote no second of sound"
[ "$(head -c 4 show.vgm)" = "Vgm " ] || fail "retrace-record wrote no chip log"

"$prefix/bin/retrace-play" show.vgm --wav replay.wav >play.log 2>&1 ||
  { cat play.log; fail "retrace-play exited $?"; }
[ "$(head -c 4 replay.wav)" = RIFF ] && [ "$(stat -c %s replay.wav)" -ge $one_second_bytes ] ||
  fail "retrace-play rendered no sound from the chip log"

# The installed maker finds the installed DOS program: the built-in intro's sources make it again.
"$prefix/bin/retrace-make" --init sources >init.log 2>&1 || { cat init.log; fail "retrace-make --init"; }
[ -n "$page" ] && [ -f "$page" ] && html=own.html || html=
"$prefix/bin/retrace-make" sources -o own.intro ${com:+-o OWN.COM} ${html:+-o "$html"} >make.log 2>&1 ||
  { cat make.log; fail "retrace-make exited $?"; }
[ -z "$com" ] || cmp -s OWN.COM "$prefix/share/retrace/RETRACE.COM" ||
  fail "the .COM made from the built-in sources differs from RETRACE.COM"
[ -z "$html" ] || cmp -s own.html "$prefix/share/retrace/retrace.html" ||
  fail "the page made from the built-in sources differs from retrace.html"
"$prefix/bin/retrace-record" --intro own.intro --seconds 1 >intro.log 2>&1 ||
  { cat intro.log; fail "retrace-record --intro exited $?"; }
# A directory of sources: the recorder finds its intro sources module where it was installed.
"$prefix/bin/retrace-record" --intro sources --seconds 1 >sources.log 2>&1 ||
  { cat sources.log; fail "retrace-record --intro DIR exited $?"; }

# The installed tune plays; the recorder finds its video module where it was installed.
"$prefix/bin/retrace-play" "$prefix/share/retrace/tune.rad" --seconds 1 --wav tune.wav >tune.log 2>&1 ||
  { cat tune.log; fail "retrace-play could not play the installed tune"; }
"$prefix/bin/retrace-record" --seconds 0.2 --video v.mkv --video-size 320x240 >video.log 2>&1 ||
  { cat video.log; fail "retrace-record made no video"; }
[ -s v.mkv ] || fail "retrace-record made no video"

echo "installed into $prefix: ${expected[*]}; the installed recorder and player ran"
rm -rf "$work"
