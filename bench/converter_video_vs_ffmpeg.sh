#!/usr/bin/env bash
# Converter video on the 3840 × 1920 twins sample against ffmpeg doing the
# same job with its v360 filter (dual fisheye to equirectangular) and
# libx264 at preset veryfast, same size and bit rate, AAC sound, and against
# the floor: ffmpeg decoding and encoding the same way with no stitch at
# all; the three in one hyperfine run. Then each one's peak memory, and the
# engine's paced mode (frames at the media's own speed) once.
#
#   converter_video_vs_ffmpeg.sh CONVERTER VIDEO_JOB_BENCH SAMPLEGEN SAMPLES_DIR
set -euo pipefail
converter=${1:?usage: converter_video_vs_ffmpeg.sh CONVERTER VIDEO_JOB_BENCH SAMPLEGEN SAMPLES_DIR}
jobbench=${2:?}
samplegen=${3:?}
samples=${4:?}
width=${5:-3840}
codec=${6:-h264}
height=$((width / 2))
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-noreset" "$0" "$@"
fi
if [ "$width" = 3840 ]; then
  "$(dirname "$0")/bench_samples.sh" "$samplegen" "$samples"
else
  samples="$samples-$width"
  if [ ! -e "$samples/.complete" ]; then
    rm -rf "$samples"
    "$samplegen" --out "$samples" --width "$width" --duration 1 --twins-only
    touch "$samples/.complete"
  fi
fi
video="$samples/twins.mp4"
out="$samples/bench-out"
mkdir -p "$out"
mbps=20
if [ "$codec" = hevc ]; then
  encoder="-c:v libx265 -preset veryfast -x265-params log-level=error -tag:v hvc1"
  encoder_name=libx265
else
  encoder="-c:v libx264 -preset veryfast"
  encoder_name=libx264
fi
frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$video")
converter_cmd="$converter video $video $out/converter.mp4 $width $height '' 0 $mbps $codec"
ffmpeg_cmd="ffmpeg -v error -nostdin -y -i $video -vf v360=dfisheye:e:w=$width:h=$height $encoder -b:v ${mbps}M -c:a aac -b:a 128k $out/ffmpeg.mp4"
floor_cmd="ffmpeg -v error -nostdin -y -i $video $encoder -b:v ${mbps}M -c:a aac -b:a 128k $out/floor.mp4"
# The panorama to encode for the panorama's floor: v360's, made once.
[ -e "$out/panorama.mp4" ] || eval "${ffmpeg_cmd/\/ffmpeg.mp4//panorama.mp4}"
panorama_cmd="ffmpeg -v error -nostdin -y -i $out/panorama.mp4 $encoder -b:v ${mbps}M -c:a aac -b:a 128k $out/panorama-floor.mp4"

runs=3
[ "$width" = 3840 ] || runs=2
hyperfine --warmup 1 --runs "$runs" --export-json "$samples/converter-video-bench.json" \
  --export-markdown "$samples/converter-video-bench.md" \
  -n "Converter video" "$converter_cmd" \
  -n "ffmpeg v360 + $encoder_name" "$ffmpeg_cmd" \
  -n "floor: ffmpeg decode + $encoder_name" "$floor_cmd" \
  -n "panorama's floor: ffmpeg decode + $encoder_name of the stitched picture" "$panorama_cmd"

python3 - "$samples/converter-video-bench.json" "$frames" "$width" "$codec" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["results"]
results = {r["command"]: r["mean"] for r in runs}
cpu = {r["command"]: r["user"] + r["system"] for r in runs}
frames, width, codec = int(sys.argv[2]), sys.argv[3], sys.argv[4]
names = list(results)
ours, theirs, floor, panorama = (results[n] for n in names)
print(f"source frames: {frames}, {width} wide, {codec}")
for name in names:
    print(f"{name}: {results[name]:.2f} s, {frames / results[name]:.2f} frames/s, CPU {cpu[name]:.2f} s")
print(f"ratio Converter / ffmpeg v360: {ours / theirs:.3f}")
print(f"ratio Converter / floor: {ours / floor:.3f}")
print(f"ratio Converter / panorama's floor: {ours / panorama:.3f}")
PY

peak() { /usr/bin/time -f "%M" bash -c "$1 >/dev/null 2>&1" 2>&1 | tail -1; }
echo "peak memory, Converter video: $(peak "$converter_cmd") KiB"
echo "peak memory, ffmpeg v360: $(peak "$ffmpeg_cmd") KiB"
echo "peak memory, floor: $(peak "$floor_cmd") KiB"
if [ "$width" = 3840 ] && [ "$codec" = h264 ]; then
  echo "paced (media speed): $("$jobbench" --paced "$video" "$out/paced.mp4" 3840 1920 $mbps 2>/dev/null | grep "^frames")"
  echo "unpaced: $("$jobbench" "$video" "$out/unpaced.mp4" 3840 1920 $mbps 2>/dev/null | grep "^frames")"
fi
