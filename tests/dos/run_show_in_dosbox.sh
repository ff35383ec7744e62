#!/usr/bin/env bash
# Runs RETRACE.COM in DOSBox under a virtual X display: a screenshot during page 1's hold must
# match the recorder's frame of that page, a sound capture must hold the music, Escape must end the
# show with exit code 0, and the DOS prompt must follow in text mode.
#   run_show_in_dosbox.sh RETRACE.COM RETRACE-RECORD DOS_CAPTURE_CHECK WORK_ROOT [INTRO]
# With INTRO (a directory of intro sources or a .intro file), the .COM carries that intro and the
# recorder's reference frame is made with --intro INTRO.
# Each run works in a new folder below WORK_ROOT, removed again when every check has passed.
# Exits 77 (skipped) when DOSBox, Xvfb or xdotool is not installed.
#
# DOSBox's pace depends on how busy the machine is, so nothing here waits a fixed time for the
# show: every key is confirmed by its effect (dosbox_session.sh), and screenshots are taken until
# one matches or a time limit passes.
set -uo pipefail

com=$1 recorder=$2 checker=$3 work_root=$4 intro=${5:-}
for tool in dosbox Xvfb xdotool stdbuf; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
source "$(dirname "$0")/dosbox_session.sh"

# The hold of page 1 runs from about retrace 482 (fade in, border wipe and sweep done) to 994;
# every frame of it is the same outside the border rows, which the checker leaves out.
reference_retrace=740
# From the show's start; on an idle machine the hold begins about 7 s in.
page_limit_s=60
shot_interval_s=0.3
# From Escape to the batch file's DONE.TXT: the show fades out first.
escape_wait_s=10

mkdir -p "$work_root"
work=$(mktemp -d "$work_root/run.XXXXXX")
mkdir -p "$work/c" "$work/capture"
cp "$com" "$work/c/RETRACE.COM" || exit 1
trap dosbox_cleanup EXIT
fail() {
  echo "FAILED: $*"
  echo "--- DOSBox output"
  tail -20 "$work/dosbox.log" 2>/dev/null
  echo "captures kept in $work"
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

"$recorder" ${intro:+--intro "$intro"} --seconds 15 --frame "$reference_retrace=$work/reference.png" >"$work/recorder.log" 2>&1
[ -f "$work/reference.png" ] || fail "the recorder wrote no reference frame"

start_xvfb 1024x768x24
start_dosbox "$work/dosbox.conf"
wait_until 20 dosbox_has_window || fail "no DOSBox window"
# DOSBox names the running program in its window title.
show_running() { xdotool getwindowname "$(dosbox_window)" 2>/dev/null | grep -q RETRACE; }
wait_until 20 show_running || fail "RETRACE.COM did not start"
start_ms=$(now_ms)
press_until 3 wave_capture_on key ctrl+F6 || fail "the sound capture did not start"

# Screenshots until one shows page 1 as the recorder does.
echo "--- page 1 screenshots against retrace $reference_retrace"
matched= shots=0
while [ $(($(now_ms) - start_ms)) -lt $((page_limit_s * 1000)) ]; do
  shot=$(take_screenshot) || fail "DOSBox took no screenshot"
  shots=$((shots + 1))
  if "$checker" frame "$work/reference.png" "$shot" >>"$work/frame_check.log" 2>&1; then
    matched=$shot
    break
  fi
  show_running || break
  sleep "$shot_interval_s"
done
tail -3 "$work/frame_check.log"
[ -n "$matched" ] ||
  fail "none of $shots screenshots in $page_limit_s s matches the recorder's frame"
echo "screenshot $shots matches, $((($(now_ms) - start_ms) / 1000)) s into the show"

# Held for a while: the show polls the keyboard port between animation steps.
show_ended() { [ -f "$work/c/DONE.TXT" ]; }
escape_ms=$(now_ms)
for try in 1 2 3; do
  send_key keydown Escape
  sleep 0.5
  send_key keyup Escape
  wait_until "$escape_wait_s" show_ended && break
  dosbox_running || break
  echo "  (Escape again: try $((try + 1)))"
done
show_ended || fail "the show did not end after Escape"
ended_ms=$(now_ms)
press_until 3 wave_capture_off key ctrl+F6 || fail "the sound capture did not stop"

# The prompt, once DOSBox is back in text mode.
echo "--- after the show"
prompt_ok=
for _ in $(seq 10); do
  prompt=$(take_screenshot) || fail "DOSBox took no screenshot of the prompt"
  if "$checker" text-mode "$prompt"; then
    prompt_ok=1
    break
  fi
  sleep 0.5
done

end_dosbox 20 || fail "DOSBox did not end within 20 s of SIGTERM"

status=0
exit_code=$(tr -d '\r\n ' <"$work/c/EXIT.TXT")
echo "exit code: $exit_code (the show ran $(((ended_ms - start_ms) / 1000)) s, Escape took" \
  "$(((ended_ms - escape_ms) / 1000)) s)"
[ "$exit_code" = 0 ] || { echo "FAILED: exit code $exit_code, expected 0"; status=1; }
[ -n "$prompt_ok" ] || { echo "FAILED: no text mode screen after the show"; status=1; }

echo "--- sound"
# The capture DOSBox named first; a capture started twice leaves a second, shorter file.
wav=$(grep -F 'Capturing Wave Output to ' "$work/dosbox.log" | head -1 |
  sed 's/^Capturing Wave Output to //')
[ -n "$wav" ] && "$checker" sound "$wav" || { echo "FAILED: no music in the sound capture"; status=1; }

if [ $status -eq 0 ]; then
  echo "RETRACE.COM in DOSBox: all checks passed"
  [ -n "${RETRACE_DOS_KEEP:-}" ] || rm -rf "$work"
else
  echo "captures kept in $work"
fi
exit $status
