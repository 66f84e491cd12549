#!/usr/bin/env bash
# Stabilization's cost on a 3840 × 1920 two-lens clip of 4 s, whole-process
# runs with hyperfine, reported as ratios: the analysis against ffmpeg
# decoding the same file (-f null), and the stabilized export against the
# plain one, with the analysis cached and with it run as part of the export.
# Runs under a virtual display (the Converter needs GL).
#
#   stabilize.sh VISTAMO_STITCH MOTION_ANALYSE SAMPLEGEN OUTDIR
set -euo pipefail
stitch=${1:?usage: stabilize.sh VISTAMO_STITCH MOTION_ANALYSE SAMPLEGEN OUTDIR}
analyse=${2:?}
samplegen=${3:?}
out=${4:?}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24 -noreset" "$0" "$@"
fi
command -v hyperfine >/dev/null || { echo "stabilize.sh: hyperfine is missing (scripts/bootstrap installs it)" >&2; exit 1; }
mkdir -p "$out"
if [ ! -e "$out/.complete" ]; then
  echo "Generating the clip in $out"
  "$samplegen" --out "$out/3840" --width 3840 --duration 4 --shake >/dev/null
  touch "$out/.complete"
fi
clip="$out/3840/shake.mp4"
mkdir -p "$out/result" "$out/cache"
echo "Machine: $(nproc) cores; the analysis of one 3840 x 1920 clip of 4 s against decoding it:"
hyperfine --runs 5 --warmup 1 --export-json "$out/analysis.json" \
  -n "ffmpeg -f null" "ffmpeg -v error -nostdin -i $clip -f null -" \
  -n "motion-analyse" "$analyse $clip"
echo "Its export at full width, plain, stabilized with the analysis cached, and with it run:"
XDG_CACHE_HOME="$out/cache" "$stitch" --force --stabilize smooth --output-dir "$out/result" "$clip" >/dev/null
hyperfine --runs 3 --export-json "$out/export.json" \
  -n "plain" "$stitch --force --output-dir $out/result $clip" \
  -n "stabilized, cached" "XDG_CACHE_HOME=$out/cache $stitch --force --stabilize smooth --output-dir $out/result $clip" \
  --prepare "rm -rf $out/cold" \
  -n "stabilized, analysed" "XDG_CACHE_HOME=$out/cold $stitch --force --stabilize smooth --output-dir $out/result $clip"
