#!/usr/bin/env bash
# Runs PROBE.COM (runtime_probe.cpp) in DOSBox, once for each way it can end, and checks its
# report, its exit code, the exit hooks' order and the location of each run-time error against
# the linker's symbols.
#   run_runtime_in_dosbox.sh PROBE.COM PROBE.elf WORK_ROOT
# Exits 77 (skipped) when DOSBox, Xvfb or xdotool is not installed. No key is sent: the batch file
# runs every probe and DOSBox ends by itself, and only then are the probes' files read.
set -uo pipefail

com=$1 elf=$2 work_root=$3
for tool in dosbox Xvfb xdotool nm stdbuf; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
source "$(dirname "$0")/dosbox_session.sh"
# Four short runs; DOSBox's pace depends on how busy the machine is.
run_limit_s=90

mkdir -p "$work_root"
work=$(mktemp -d "$work_root/run.XXXXXX")
mkdir -p "$work/c"
cp "$com" "$work/c/PROBE.COM" || exit 1
trap dosbox_cleanup EXIT
fail() {
  echo "FAILED: $*"
  echo "--- DOSBox output"
  tail -20 "$work/dosbox.log" 2>/dev/null
  echo "files kept in $work"
  exit 1
}

# EXITCODE.BAT NAME writes the exit code of the program before it to NAME: IF ERRORLEVEL n holds
# for every code from n up, so the first match of a descending chain is the exact code.
{
  for code in $(seq 255 -1 1); do echo "IF ERRORLEVEL $code GOTO E$code"; done
  echo "ECHO 0> %1"
  echo "GOTO END"
  for code in $(seq 255 -1 1); do printf ':E%s\nECHO %s> %%1\nGOTO END\n' "$code" "$code"; done
  echo ":END"
} | sed 's/$/\r/' >"$work/c/EXITCODE.BAT"

runs=(PLAIN OVERFLOW BADFREE DIVIDE)
{
  echo "@ECHO OFF"
  for run in "${runs[@]}"; do
    tail=$run
    [ "$run" = PLAIN ] && tail=
    echo "PROBE.COM $tail> $run.OUT"
    echo "CALL EXITCODE.BAT $run.EXT"
  done
  echo "ECHO DONE> DONE.TXT"
} | sed 's/$/\r/' >"$work/c/RUN.BAT"

cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
cycles=max
[mixer]
nosound=true
[autoexec]
mount c "$work/c"
c:
CALL RUN.BAT
exit
CONF

start_xvfb 800x600x24
start_dosbox "$work/dosbox.conf"
# The autoexec's `exit` ends DOSBox once the batch file is done, with every file it wrote closed.
wait_until "$run_limit_s" dosbox_ended ||
  fail "the probes did not finish within $run_limit_s s"
end_dosbox 0
[ -f "$work/c/DONE.TXT" ] || fail "DOSBox ended (status $dosbox_status) before the batch file did"
[ "$dosbox_status" = 0 ] || fail "DOSBox exited with status $dosbox_status"
status=0

# The address range [start, end) of a function in the probe's image.
symbol_range() {
  local address size type name
  while read -r address size type name; do
    [ "$name" = "$1" ] && echo "$((16#$address)) $((16#$address + 16#$size))"
  done < <(nm -S "$elf")
}

check() {  # run, expected exit code, expected error code, function that fails (or -)
  local run=$1 want_exit=$2 error=$3 function=$4
  local out="$work/c/$run.OUT"
  echo "--- PROBE.COM $run"
  tr -d '\r' <"$out" 2>/dev/null | sed 's/^/  /'
  local got_exit
  got_exit=$(tr -d '\r\n ' <"$work/c/$run.EXT" 2>/dev/null)
  [ "$got_exit" = "$want_exit" ] || { echo "FAILED: exit code '$got_exit', expected $want_exit"; status=1; }
  if tr -d '\r' <"$out" | grep -q 'FAILED$'; then echo "FAILED: a probe failed"; status=1; fi
  [ "$(tr -d '\r' <"$out" | grep -c ' ok$')" = 8 ] || { echo "FAILED: not every probe ran"; status=1; }
  # The latest registered hook first, and both before the report.
  local hooks
  hooks=$(tr -d '\r' <"$out" | grep -n '^exit hook' | tr '\n' ' ')
  [[ "$hooks" =~ ^[0-9]+:exit\ hook\ B\ [0-9]+:exit\ hook\ A\ $ ]] ||
    { echo "FAILED: exit hooks ran as '$hooks', expected B then A"; status=1; }
  local report
  report=$(tr -d '\r' <"$out" | grep '^Runtime error')
  if [ "$function" = - ]; then
    [ -z "$report" ] || { echo "FAILED: unexpected report '$report'"; status=1; }
    return
  fi
  [ "$(tr -d '\r' <"$out" | tail -1)" = "$report" ] || { echo "FAILED: the report is not last"; status=1; }
  local segment
  segment=$(tr -d '\r' <"$out" | sed -n 's/^code segment \([0-9A-F]\{4\}\)$/\1/p')
  if [[ ! "$report" =~ ^Runtime\ error\ $error\ at\ $segment:([0-9A-F]{4})\.$ ]]; then
    echo "FAILED: report '$report', expected 'Runtime error $error at $segment:XXXX.'"
    status=1
    return
  fi
  local offset=$((16#${BASH_REMATCH[1]})) range
  read -r -a range <<<"$(symbol_range "$function")"
  if [ "${#range[@]}" != 2 ] || [ "$offset" -lt "${range[0]}" ] || [ "$offset" -ge "${range[1]}" ]; then
    echo "FAILED: location $offset is not inside $function (${range[*]:-not found})"
    status=1
  fi
}

check PLAIN 0 - -
check OVERFLOW 203 203 ProbeExhaustHeap
check BADFREE 204 204 ProbeReleaseForeignBlock
check DIVIDE 200 200 ProbeDivideByZero

if [ $status -eq 0 ]; then
  echo "PROBE.COM in DOSBox: all checks passed"
  dosbox_cleanup
  [ -n "${RETRACE_DOS_KEEP:-}" ] || rm -rf "$work"
else
  echo "--- DOSBox output"; tail -20 "$work/dosbox.log"
  echo "files kept in $work"
fi
exit $status
