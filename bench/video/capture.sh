#!/usr/bin/env bash
# Video capture beside ffmpeg, on the same frames with the same settings (1600 x 1200 at the
# VGA's 70.086 fps, libx264 tune animation crf 16 in yuv420p BT.709, AAC 160 kb/s mono 48 kHz):
#   1. the recorder's frames as PNGs and its sound as a WAV file, the frames then turned into one
#      raw RGB file for ffmpeg (not timed);
#   2. ours: `retrace-record --video` (its defaults: superfast), and through bench_video_capture
#      with veryfast (the settings the capture had before); the show runs as part of it;
#   3. ffmpeg with libx264 at each preset, reading the raw frames and the WAV file, scaling 5 x 6
#      with nearest neighbour, x264's own thread count.
# Each line: multiple of real time, peak memory (maximum resident set), and the PSNR (dB) of three
# frames of the file against the recorder's PNG of that frame scaled 5 x 6 (nearest neighbour).
# Usage: bench/video/capture.sh [build dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/default}
seconds=${2:-20}
record=$build/src/apps/record/retrace-record
bench=$build/bench/video/bench_video_capture
for tool in "$record" "$bench"; do
  [ -x "$tool" ] || { echo "no $tool: build it first" >&2; exit 1; }
done
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/frames"
"$record" --seconds "$seconds" --frames "$work/frames" --wav "$work/sound.wav" >/dev/null 2>&1 ||
  true  # the run ends with the --seconds break
ffmpeg -v error -framerate 125875/1796 -i "$work/frames/%06d.png" -f rawvideo -pix_fmt rgb24 \
  "$work/frames.rgb"
count=$(ls "$work/frames" | wc -l)
checked="$((count / 5)) $((count / 2)) $((count * 3 / 4))"

# PSNR of the checked frames of $1, one figure each. A repeated frame is not stored in ours: the
# constant rate, counted from the first frame (retrace 1, after the sound's priming), puts them
# back.
psnr() {
  local n line out="" first
  first=$(ffprobe -v error -select_streams v -show_entries frame=pts_time -read_intervals '%+#1' \
    -of csv=p=0 "$1" | head -1 | cut -d, -f1)
  for n in $checked; do
    line=$(ffmpeg -i "$1" -i "$work/frames/$(printf %06d "$n").png" -lavfi \
      "[0:v]fps=125875/1796:start_time=$first,select=eq(n\,$((n - 1))),format=rgb24[a];[1:v]scale=1600:1200:flags=neighbor[r];[a][r]psnr" \
      -frames:v 1 -f null - 2>&1 | grep -o 'average:[0-9.inf]*' | cut -d: -f2)
    out="$out $(printf '%5.2f' "${line:-0}")"
  done
  echo "$out"
}

# Runs "$@" under GNU time; prints "x-real-time peak-MB".
timed() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1 || true
  # The last line: GNU time puts "Command exited with non-zero status" before it.
  tail -n 1 "$work/time" | awk -v s="$seconds" '{ printf "%6.2fx  %5.0f MB", s / $1, $2 / 1024 }'
}

# ffmpeg's command for preset $1 into file $2, in the array `command`.
ffmpeg_command() {
  command=(ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 320x200 -framerate 125875/1796 \
    -i "$work/frames.rgb" -i "$work/sound.wav" \
    -vf scale=1600:1200:flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p \
    -c:v libx264 -preset "$1" -tune animation -crf 16 -g 350 -colorspace bt709 \
    -color_primaries bt709 -color_trc bt709 -color_range tv \
    -c:a aac -b:a 160k -ac 1 -ar 48000 "$2")
}

echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (the figures follow it)"
echo "$seconds s of show ($count frames) at 1600x1200, tune animation, crf 16; PSNR (dB) of frames $checked"
printf '%-24s| %-8s %-8s %-18s| %-8s %-8s %s\n' "x264 preset" "ours" "peak" "PSNR" "ffmpeg" "peak" \
  "PSNR"
row() {
  printf '%-24s|%s %-18s|%s %s\n' "$1" "$2" "$(psnr "$work/ours.mkv")" "$3" "$(psnr "$work/ffmpeg.mkv")"
}
ours=$(timed "$record" --seconds "$seconds" --video "$work/ours.mkv")
ffmpeg_command superfast "$work/ffmpeg.mkv"
row "superfast (our default)" "$ours" "$(timed "${command[@]}")"
ours=$(timed "$bench" "$work/ours.mkv" "$seconds" --preset veryfast)
ffmpeg_command veryfast "$work/ffmpeg.mkv"
row "veryfast (the old one)" "$ours" "$(timed "${command[@]}")"
