#!/bin/sh
# retrace-record's start-up: the wall time of a run of one millisecond of the show (the median of
# 50), without and with a video, and the shared libraries each loads. Scripts call the recorder
# for single frames, so its start-up is most of such a call; the video encoder's libraries are
# loaded only when a video is asked for.
#   bench/record/startup.sh [build/default]
build=${1:-build/default}
record="$build/src/apps/record/retrace-record"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
median_ms() {
  python3 - "$@" <<'PY'
import subprocess, sys, time
times = []
for _ in range(50):
    t = time.perf_counter()
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - t)
times.sort()
print("%.1f" % (times[len(times) // 2] * 1e3))
PY
}
libraries() {
  LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -c 'calling init:'
}
plain=$(median_ms "$record" --seconds 0.001)
video=$(median_ms "$record" --seconds 0.001 --video "$work/v.mkv" --video-size 320x240)
echo "without --video: $plain ms, $(libraries "$record" --seconds 0.001) libraries initialised"
echo "with --video:    $video ms, $(libraries "$record" --seconds 0.001 --video "$work/v.mkv" --video-size 320x240) libraries initialised"
