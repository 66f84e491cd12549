#!/usr/bin/env bash
# A reframed export's cost: Converter video of the 3840 × 1920 twins sample
# to a 1920 × 1080 flat video whose view turns all the way (its maps are
# built for every frame), against the same clip's equirectangular export at
# 1920 × 960, in one hyperfine run, reported as a ratio. Also the flat
# video with its view held still (maps built once), and a little planet of
# 1080 × 1080.
#
#   reframe.sh CONVERTER SAMPLEGEN SAMPLES_DIR
set -euo pipefail
converter=${1:?usage: reframe.sh CONVERTER SAMPLEGEN SAMPLES_DIR}
samplegen=${2:?}
samples=${3:?}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-noreset" "$0" "$@"
fi
command -v hyperfine >/dev/null || { echo "reframe.sh: hyperfine is missing (scripts/bootstrap installs it)" >&2; exit 1; }
"$(dirname "$0")/bench_samples.sh" "$samplegen" "$samples"
video="$samples/twins.mp4"
out="$samples/bench-reframe"
mkdir -p "$out"
# A turn right round, up and down, and a zoom, over the two seconds.
cat > "$out/tour.txt" <<'KEYS'
0 0 0 0 90
0.7 120 20 0 70
1.4 240 -20 10 110
2 350 0 0 90
KEYS
echo "0 30 10 0 90" > "$out/still.txt"
mbps=20
hyperfine --warmup 1 --runs 3 --export-json "$out/reframe.json" \
  -n "equirectangular 1920x960" "$converter video $video $out/pano.mp4 1920 960 '' 0 $mbps" \
  -n "flat 1920x1080" "$converter video $video $out/flat.mp4 1920 1080 '' 0 $mbps --projection flat --keyframes $out/tour.txt" \
  -n "flat 1920x1080, view still" "$converter video $video $out/still.mp4 1920 1080 '' 0 $mbps --projection flat --keyframes $out/still.txt" \
  -n "planet 1080x1080" "$converter video $video $out/planet.mp4 1080 1080 '' 0 $mbps --projection planet"
python3 - "$out/reframe.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
pano = r["equirectangular 1920x960"]
for name, t in r.items():
    print(f"{name}: {t:.2f} s ({t / pano:.3f} of the equirectangular export)")
PY
