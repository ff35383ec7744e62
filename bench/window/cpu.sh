#!/usr/bin/env bash
# What `retrace` costs while the show runs, side by side with its goals: CPU time as a share of
# one core, resident memory and threads in the show's steady state (from 1 s after the start),
# the first frame's time, the sound's underruns and the time from a key to its sound. Runs:
#   1. emulation alone: SDL's dummy video and audio drivers (no picture drawn, no sound played);
#   2. a real window: full screen on a 1024x768 Xvfb desktop (the CPU draws the picture), with
#      SDL's dummy audio driver; the same with SDL_RENDER_DRIVER=software set as a user might;
#      and on two 1600x1200 desktops (3 screen rows a scan line) in the CRT look and in sharp
#      pixels at the same time, so that a change in the machine's speed falls on both: CRT_PAIRS
#      pairs (5) of CRT_SECONDS (as many as the other runs) each, after the rounds, each pair with
#      the looks on the other desktops from the one before; the difference is the median of the
#      pairs' differences, with their spread; with the presentation's figures (frames left out,
#      hand-overs after their refresh);
#   3. keys: a short run in the window with a harmless key (Shift) pressed every 0.3 s;
#   4. when dosbox is installed, the DOS build (RETRACE.COM) in DOSBox with cycles=auto;
#   5. retrace-play live on the built-in tune (standard input and output not terminals);
# then the same work without a window or sound card, back to back and with one wake-up per sound
# callback as the program does it (bench_live_work, beside retrace in the build).
# Usage: bench/window/cpu.sh [--pulse] [path/to/retrace] [seconds] [rounds]
# --pulse: the sound through a PulseAudio server of the script's own (Debian's pulseaudio, a null
# sink, a socket in a scratch directory) instead of SDL's dummy driver; each figure is then given
# for the process and, apart, for the server while it plays that process's stream.
# With several rounds the runs of 1, 2 and 4 take turns, and each figure is given as the lowest and
# highest of its rounds: a shared or virtual machine's speed can change by half within minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
pulse=false
if [ "${1:-}" = "--pulse" ]; then
  pulse=true
  shift
fi
retrace=${1:-build/default/src/apps/window/retrace}
seconds=${2:-30}
rounds=${3:-1}
crt_pairs=${CRT_PAIRS:-5}
crt_seconds=${CRT_SECONDS:-$seconds}
dos_program="$(dirname "$retrace")/../../dos/RETRACE.COM"
dos_seconds=20
player=${RETRACE_PLAY:-"$(dirname "$retrace")/../play/retrace-play"}
tune="$(dirname "$retrace")/../../../tests/apps/play/tune.rad"
[ -x "$retrace" ] || { echo "no $retrace: build it first" >&2; exit 1; }
ticks=$(getconf CLK_TCK)
work=$(mktemp -d)
xvfb_pid=
server_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$xvfb_large_pid" ] && kill "$xvfb_large_pid" 2>/dev/null
  [ -n "$xvfb_large2_pid" ] && kill "$xvfb_large2_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "${silence_pid:-}" ] && kill "$silence_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# On-CPU nanoseconds of each thread of process $1: "tid name ns" lines.
thread_times() {
  local task
  for task in /proc/"$1"/task/*; do
    echo "${task##*/} $(cat "$task/comm") $(awk '{print $1}' "$task/schedstat")"
  done 2>/dev/null
}

# Nanoseconds on the CPU of all threads of process $1 so far.
process_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%d\n", sum }'
}

# measure NAME SECONDS COMMAND...: runs the command (its stderr to $work/NAME.err) for SECONDS
# after a second of start-up; writes "cpu_percent resident_mb threads first_frame_s
# server_percent cpu_percent_from_ns" to $work/NAME.figures.$round and each thread's share to
# stderr (the last figure counts nanoseconds, not clock ticks, for differences finer than a tick). `first frame` is from the launch to the
# moment retrace says it showed it (RETRACE_DEBUG=1), "-" for other programs.
measure() {
  local name=$1 run_seconds=$2
  shift 2
  local launched_ns
  launched_ns=$(date +%s%N)
  "$@" >/dev/null 2>"$work/$name.err" &
  local pid=$! first=-
  for _ in $(seq 100); do
    if grep -q "first frame shown" "$work/$name.err" 2>/dev/null; then
      first=$(awk -v a="$launched_ns" -v b="$(date +%s%N)" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')
      break
    fi
    sleep 0.01
  done
  sleep 1  # start-up (window, sound device) is not part of the show's steady state
  local start_ticks end_ticks start_threads end_threads rss_kb threads
  local server_start=0 server_end=0
  start_ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  [ -n "$server_pid" ] && server_start=$(awk '{print $14 + $15}' "/proc/$server_pid/stat")
  start_threads=$(thread_times "$pid")
  local start_ns end_ns
  start_ns=$(process_ns "$pid")
  sleep "$run_seconds"
  end_ns=$(process_ns "$pid")
  end_ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  [ -n "$server_pid" ] && server_end=$(awk '{print $14 + $15}' "/proc/$server_pid/stat")
  end_threads=$(thread_times "$pid")
  rss_kb=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  threads=$(awk '/^Threads/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$name (round $round):" >&2
  awk -v s="$run_seconds" 'NR == FNR { start[$1] = $3; next }
    { share = ($3 - start[$1]) / 1e7 / s; if (share >= 0.005) printf "  thread %s (%s): %.2f%%\n", $1, $2, share }' \
    <(echo "$start_threads") <(echo "$end_threads") >&2
  awk -v a="$start_ticks" -v b="$end_ticks" -v t="$ticks" -v s="$run_seconds" -v r="$rss_kb" \
    -v n="$threads" -v f="$first" -v sa="$server_start" -v sb="$server_end" \
    -v na="$start_ns" -v nb="$end_ns" \
    'BEGIN { printf "%.2f %.1f %d %s %.2f %.3f\n", 100 * (b - a) / t / s, r / 1024, n, f,
             100 * (sb - sa) / t / s, (nb - na) / 1e7 / s }' \
    >"$work/$name.figures.$round"
}

# A line of the table: what, then the figures of run NAME (over its rounds: lowest-highest).
row() {
  cat "$work/$2".figures.* | awk -v what="$1" '
    function span(lo, hi, digits) {
      return lo == hi ? sprintf("%." digits "f", lo) : sprintf("%." digits "f-%." digits "f", lo, hi)
    }
    function low(a, b) { return NR == 1 || b < a ? b : a }
    function high(a, b) { return NR == 1 || b > a ? b : a }
    { cpu_lo = low(cpu_lo, $1); cpu_hi = high(cpu_hi, $1); rss_lo = low(rss_lo, $2)
      rss_hi = high(rss_hi, $2); thr_lo = low(thr_lo, $3); thr_hi = high(thr_hi, $3)
      if ($4 != "-") { f = $4 + 0; first_lo = n_first++ == 0 || f < first_lo ? f : first_lo
                       first_hi = n_first == 1 || f > first_hi ? f : first_hi }
      srv_lo = low(srv_lo, $5); srv_hi = high(srv_hi, $5) }
    END { printf "%-44s %10s%% %12s MB %5s %12s", what, span(cpu_lo, cpu_hi, 2),
            span(rss_lo, rss_hi, 1), span(thr_lo, thr_hi, 0),
            n_first ? span(first_lo, first_hi, 2) " s" : "-"
          if (pulse == "true") printf " %10s%%", span(srv_lo, srv_hi, 2)
          printf "\n" }' pulse="$pulse"
}

# From retrace's report (RETRACE_DEBUG=1) of run NAME: the pacing line.
report() { grep "show paced" "$work/$1.err" | sed 's/^retrace: //'; }

have_x=false
xvfb_large_pid=
xvfb_large2_pid=
if command -v Xvfb >/dev/null; then
  exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null)
  xvfb_pid=$!
  read -r display <&3
  display=":$display"
  exec 4< <(Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp -noreset 2>/dev/null)
  xvfb_large_pid=$!
  read -r display_large <&4
  display_large=":$display_large"
  exec 5< <(Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp -noreset 2>/dev/null)
  xvfb_large2_pid=$!
  read -r display_large2 <&5
  display_large2=":$display_large2"
  have_x=true
fi
have_dosbox=false
if $have_x && command -v dosbox >/dev/null && [ -f "$dos_program" ]; then
  have_dosbox=true
  mkdir -p "$work/c"
  cp "$dos_program" "$work/c/RETRACE.COM"
  cat >"$work/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[cpu]
core=auto
cycles=auto
[mixer]
rate=44100
[sblaster]
sbtype=sb16
oplmode=auto
[speaker]
pcspeaker=false
[autoexec]
mount c "$work/c"
c:
RETRACE.COM
CONF
fi

audio=dummy
if $pulse; then
  command -v pulseaudio >/dev/null || { echo "--pulse: pulseaudio is not installed" >&2; exit 1; }
  # A server of our own: its own home and runtime directory, a null sink, one socket, no idle exit.
  mkdir -p "$work/pulse-home" "$work/pulse-run"
  HOME="$work/pulse-home" XDG_RUNTIME_DIR="$work/pulse-run" pulseaudio -n --daemonize=no \
    --exit-idle-time=-1 --disable-shm=false -L module-null-sink \
    -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" \
    >"$work/pulse.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do [ -S "$work/pulse.sock" ] && break; sleep 0.05; done
  [ -S "$work/pulse.sock" ] || { echo "--pulse: the server did not start" >&2; cat "$work/pulse.log" >&2; exit 1; }
  export PULSE_SERVER="unix:$work/pulse.sock"
  audio=pulseaudio
fi

for round in $(seq "$rounds"); do
  measure dummy "$seconds" env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=$audio RETRACE_DEBUG=1 "$retrace"
  if $have_x; then
    measure window "$seconds" env DISPLAY="$display" SDL_AUDIODRIVER=$audio RETRACE_DEBUG=1 "$retrace"
    $pulse || measure software 10 env DISPLAY="$display" SDL_AUDIODRIVER=$audio \
      SDL_RENDER_DRIVER=software RETRACE_DEBUG=1 "$retrace"
  fi
  if [ -x "$player" ] && [ -f "$tune" ]; then
    measure play "$seconds" env SDL_AUDIODRIVER=$audio RETRACE_DEBUG=1 "$player" "$tune"
  fi
  if $have_dosbox; then
    # DOSBox is built on SDL 1.2, whose PulseAudio driver is called "pulse".
    measure dosbox "$dos_seconds" env DISPLAY="$display" SDL_AUDIODRIVER=${audio/pulseaudio/pulse} \
      dosbox -conf "$work/dosbox.conf"
  fi
done
# The CRT look beside sharp pixels in pairs, both at once, each pair with the looks on the other
# desktops from the one before.
if $have_x; then
  for pair in $(seq "$crt_pairs"); do
    crt_display=$display_large sharp_display=$display_large2
    [ $((pair % 2)) -eq 0 ] && crt_display=$display_large2 sharp_display=$display_large
    round=$pair measure crt "$crt_seconds" env DISPLAY="$crt_display" SDL_AUDIODRIVER=$audio \
      RETRACE_DEBUG=1 "$retrace" --look crt 2>"$work/crt-pair.err" &
    round=$pair measure sharp "$crt_seconds" env DISPLAY="$sharp_display" SDL_AUDIODRIVER=$audio \
      RETRACE_DEBUG=1 "$retrace" --look sharp 2>"$work/sharp-pair.err"
    wait $!
    cat "$work/crt-pair.err" "$work/sharp-pair.err" >&2
  done
fi
# Keys once, after the rounds: its figures are the pacing report's, not the CPU's.
silence_pid=
if $pulse && command -v pacat >/dev/null; then
  # A null sink left idle sleeps in blocks of 2 s and keeps its next wake-up when a stream
  # connects, so the stream's first buffers wait up to 2 s (keys pressed meanwhile took 0.4-0.6 s to
  # sound); a real sink starts at once. A quiet stream of its own keeps it at a real sink's pace.
  pacat --latency-msec=20 --raw --format=s16le --rate=48000 --channels=1 /dev/zero &
  silence_pid=$!
  sleep 0.5
fi
if $have_x && command -v xdotool >/dev/null; then
  (
    sleep 1.5
    for _ in $(seq 40); do DISPLAY="$display" xdotool key shift 2>/dev/null || true; sleep 0.3; done
  ) &
  keys_pid=$!
  measure keys 13 env DISPLAY="$display" SDL_AUDIODRIVER=$audio RETRACE_DEBUG=1 "$retrace"
  wait "$keys_pid" 2>/dev/null || true
fi
[ -n "$silence_pid" ] && kill "$silence_pid" 2>/dev/null

echo
printf "%-44s %11s %15s %5s %12s" "" "CPU" "resident" "thr." "1st frame"
$pulse && printf " %11s" "server"
printf "\n"
row "emulation alone (SDL dummy video, $audio)" dummy
if $have_x; then
  row "real window (Xvfb 1024x768, full screen)" window
  $pulse || row "  the same with SDL_RENDER_DRIVER=software" software
  row "Xvfb 1600x1200, --look crt ($crt_pairs x ${crt_seconds} s)" crt
  row "Xvfb 1600x1200, --look sharp ($crt_pairs x ${crt_seconds} s)" sharp
  $have_dosbox && row "DOSBox, RETRACE.COM, cycles=auto (${dos_seconds} s)" dosbox
else
  echo "Xvfb is not installed: no window measurement"
fi
[ -f "$work/play.figures.1" ] && row "retrace-play live, the built-in tune" play
echo "goals: window at most 2% and 30 MB, first frame within 0.25 s; emulation alone at most 1%;"
echo "  retrace-play live at most the emulation alone"
$pulse && echo "  with the server: its share for ours at most DOSBox's; ours and it at most a third of DOSBox and it"
$pulse && $have_x && echo "  (on the 1600x1200 rows the server's share is for both streams of a pair, played at once)"
echo
echo "emulation alone, ${seconds} s (last round): $(report dummy)"
echo "  goal: no underruns"
if $have_x; then
  # Each pair's difference from the nanosecond figures; the median and the spread of them.
  for pair in $(seq "$crt_pairs"); do
    paste <(awk '{ print $6 }' "$work/crt.figures.$pair") <(awk '{ print $6 }' "$work/sharp.figures.$pair")
  done | awk '{ print $1 - $2 }' | sort -g | awk -v n="$crt_pairs" \
    -v s="$crt_seconds" '{ d[NR] = $1 }
    END { m = NR % 2 ? d[(NR + 1) / 2] : (d[NR / 2] + d[NR / 2 + 1]) / 2
          printf "crt minus sharp, %d pairs of %d s side by side: %.2f points of a core (median; %.2f to %.2f)\n", n, s, m, d[1], d[NR] }'
  echo "presentation, 1600x1200 crt (last pair): $(grep "presented at" "$work/crt.err" | sed 's/^retrace: //')"
  echo "  goal: never two frames in a row left out, none on screen for three refreshes, each handed"
  echo "  over within 2 ms of its refresh; crt within 0.3 points of a core of sharp"
fi
if [ -f "$work/keys.err" ]; then
  echo "keys in the window: $(report keys)"
  echo "  goal: a change in the show reaches the device within 30 ms; every key within 40 ms"
fi

recorder="$(dirname "$retrace")/../record/retrace-record"
if [ -x "$recorder" ]; then
  for look in sharp crt; do
    start_ns=$(date +%s%N)
    "$recorder" --seconds 30 --video "$work/video-$look.mp4" --look "$look" >/dev/null 2>&1
    awk -v a="$start_ns" -v b="$(date +%s%N)" -v l="$look" \
      'BEGIN { printf "retrace-record --video --look %s, 30 s at 1600x1200: %.1f times real time\n", l, 30 / ((b - a) / 1e9) }'
  done
  echo "  goal: --look crt at least 5 times real time"
fi

bench="$(dirname "$retrace")/../../../bench/window/bench_live_work"
if [ -x "$bench" ]; then
  "$bench" --benchmark_counters_tabular=true 2>/dev/null |
    awk '/^BM_LiveWorkWarm/ { printf "the same work back to back: %.2f%% of one core\n", $(NF) }
         /^BM_LiveWorkAfterWakes/ { printf "the same work after a wake-up every 21.3 ms: %.2f%% of one core (%.0f us of CPU per wake-up)\n", $(NF-1), $(NF) }'
fi
