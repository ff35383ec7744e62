#!/usr/bin/env bash
# Runs RETRACE.COM in DOSBox under a virtual X display: screenshots during page 1's hold must match
# the recorder's frame of that page, a sound capture must hold the music, Escape must end the show
# with exit code 0, and the DOS prompt must follow in text mode.
#   run_show_in_dosbox.sh RETRACE.COM RETRACE-RECORD DOS_CAPTURE_CHECK WORK_ROOT
# Each run works in a new folder below WORK_ROOT, removed again when every check has passed.
# Exits 77 (skipped) when DOSBox, Xvfb or xdotool is not installed.
set -uo pipefail

com=$1 recorder=$2 checker=$3 work_root=$4
for tool in dosbox Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

# The hold of page 1 runs from about retrace 482 (fade in, border wipe and sweep done) to 994.
reference_retrace=740
# The hold begins about 7 s into the show (DOSBox's timing is close to, not exactly, the PC's).
first_shot_s=4
shot_count=24
shot_interval_s=0.5

mkdir -p "$work_root"
work=$(mktemp -d "$work_root/run.XXXXXX")
mkdir -p "$work/c" "$work/capture"
cp "$com" "$work/c/RETRACE.COM" || exit 1
xvfb_pid= dosbox_pid=
cleanup() {
  [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  echo "--- DOSBox output"; cat "$work/dosbox.log" 2>/dev/null | tail -20
  exit 1
}

# The batch file records the exit code: IF ERRORLEVEL n holds for every code from n up, so the
# first match of a descending chain is the exact code.
{
  echo "@ECHO OFF"
  echo "RETRACE.COM"
  for code in $(seq 255 -1 1); do echo "IF ERRORLEVEL $code GOTO E$code"; done
  echo "ECHO 0> EXIT.TXT"
  echo "GOTO DONE"
  for code in $(seq 255 -1 1); do printf ':E%s\nECHO %s> EXIT.TXT\nGOTO DONE\n' "$code" "$code"; done
  echo ":DONE"
  echo "ECHO DONE> DONE.TXT"
} | sed 's/$/\r/' >"$work/c/RUN.BAT"

cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
captures=$work/capture
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=auto
cputype=auto
cycles=max
[mixer]
nosound=false
rate=44100
[sblaster]
sbtype=sb16
oplmode=auto
[speaker]
pcspeaker=false
[autoexec]
mount c "$work/c"
c:
RUN.BAT
CONF

"$recorder" --seconds 15 --frame "$reference_retrace=$work/reference.png" >"$work/recorder.log" 2>&1
[ -f "$work/reference.png" ] || fail "the recorder wrote no reference frame"

# A display number of its own, chosen by the server.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" >"$work/dosbox.log" 2>&1 &
dosbox_pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --pid "$dosbox_pid" 2>/dev/null | tail -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no DOSBox window"
key() { xdotool windowfocus "$window" 2>/dev/null; xdotool "$@"; }

# DOSBox names the running program in its window title.
for _ in $(seq 100); do
  xdotool getwindowname "$window" 2>/dev/null | grep -q RETRACE && break
  sleep 0.1
done
xdotool getwindowname "$window" | grep -q RETRACE || fail "RETRACE.COM did not start"
start=$(date +%s.%N)
key key ctrl+F6  # sound capture on
sleep "$first_shot_s"
for _ in $(seq "$shot_count"); do
  key key ctrl+F5
  sleep "$shot_interval_s"
done

# Held for a while: the show polls the keyboard port between animation steps.
key keydown Escape
sleep 0.5
key keyup Escape
for _ in $(seq 200); do [ -f "$work/c/DONE.TXT" ] && break; sleep 0.1; done
[ -f "$work/c/DONE.TXT" ] || fail "the show did not end within 20 s of Escape"
ended=$(date +%s.%N)
key key ctrl+F6  # sound capture off
sleep 0.5
key key ctrl+F5  # the prompt
sleep 1

status=0
exit_code=$(tr -d '\r\n ' <"$work/c/EXIT.TXT")
echo "exit code: $exit_code (show ran $(awk "BEGIN { printf \"%.1f\", $ended - $start }") s)"
[ "$exit_code" = 0 ] || { echo "FAILED: exit code $exit_code, expected 0"; status=1; }

shots=("$work"/capture/retrace_*.png)
echo "--- page 1 screenshots against retrace $reference_retrace"
"$checker" frame "$work/reference.png" "${shots[@]}" ||
  { echo "FAILED: no screenshot matches the recorder's frame"; status=1; }

prompt=$(ls "$work"/capture/*.png | grep -v '/retrace_' | tail -1)
echo "--- after the show"
[ -n "$prompt" ] && "$checker" text-mode "$prompt" ||
  { echo "FAILED: no text mode screen after the show"; status=1; }

echo "--- sound"
wav=$(ls "$work"/capture/*.wav 2>/dev/null | head -1)
[ -n "$wav" ] && "$checker" sound "$wav" || { echo "FAILED: no music in the sound capture"; status=1; }

if [ $status -eq 0 ]; then
  echo "RETRACE.COM in DOSBox: all checks passed"
  cleanup
  [ -n "${RETRACE_DOS_KEEP:-}" ] || rm -rf "$work"
else
  echo "captures kept in $work"
fi
exit $status
