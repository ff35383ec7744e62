#!/usr/bin/env bash
# CPU use of `retrace` while the show runs, as a share of one core, from a 30-second run:
#   1. emulation alone: SDL's dummy video and audio drivers (no picture drawn, no sound played);
#   2. a real window: full screen on a 1024x768 Xvfb desktop, with SDL's dummy audio driver;
# then, for comparison, the same work (show, chip, sound conversion) without a window or sound
# card, back to back and with one wake-up per sound callback as the program does it
# (bench_live_work, beside retrace in the build).
# Usage: bench/window/cpu.sh [path/to/retrace] [seconds]
set -euo pipefail
cd "$(dirname "$0")/../.."
retrace=${1:-build/default/src/host/window/retrace}
seconds=${2:-30}
[ -x "$retrace" ] || { echo "no $retrace: build it first" >&2; exit 1; }
ticks=$(getconf CLK_TCK)

# On-CPU nanoseconds of each thread of process $1: "tid name ns" lines.
thread_times() {
  local task
  for task in /proc/"$1"/task/*; do
    echo "${task##*/} $(cat "$task/comm") $(awk '{print $1}' "$task/schedstat")"
  done 2>/dev/null
}

# Runs retrace with the given environment for $seconds; prints its CPU time as % of one core, and
# each thread's share to stderr.
measure() {
  env "$@" "$retrace" >/dev/null 2>&1 &
  local pid=$!
  sleep 1  # start-up (window, sound device) is not part of the show's steady state
  local start_ticks end_ticks start_threads end_threads
  start_ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  start_threads=$(thread_times "$pid")
  sleep "$seconds"
  end_ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  end_threads=$(thread_times "$pid")
  kill -TERM "$pid"
  wait "$pid" || true
  awk -v s="$seconds" 'NR == FNR { start[$1] = $3; next }
    { share = ($3 - start[$1]) / 1e7 / s; if (share >= 0.005) printf "  thread %s (%s): %.2f%%\n", $1, $2, share }' \
    <(echo "$start_threads") <(echo "$end_threads") >&2
  awk -v a="$start_ticks" -v b="$end_ticks" -v t="$ticks" -v s="$seconds" \
    'BEGIN { printf "%.2f", 100 * (b - a) / t / s }'
}

dummy=$(measure SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy)
echo "emulation alone (dummy video and audio): ${dummy}% of one core (goal: at most 1%)"

if command -v Xvfb >/dev/null; then
  exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
  xvfb_pid=$!
  read -r display <&3
  window=$(measure DISPLAY=":$display" SDL_AUDIODRIVER=dummy)
  kill "$xvfb_pid" 2>/dev/null || true
  echo "real window (Xvfb 1024x768, full screen): ${window}% of one core (goal: at most 3%)"
else
  echo "Xvfb is not installed: no window measurement"
fi

bench="$(dirname "$retrace")/../../../bench/window/bench_live_work"
if [ -x "$bench" ]; then
  "$bench" --benchmark_counters_tabular=true 2>/dev/null |
    awk '/^BM_LiveWorkWarm/ { printf "the same work back to back: %.2f%% of one core\n", $(NF) }
         /^BM_LiveWorkAfterWakes/ { printf "the same work after a wake-up every 21.3 ms: %.2f%% of one core (%.0f us of CPU per wake-up)\n", $(NF-1), $(NF) }'
fi
