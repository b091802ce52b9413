#!/usr/bin/env bash
# render_figures.sh: whole-process figures of an MRC page render, mrchost beside ImageMagick.
#
# The page of bench_render (A4 at 300 dpi: Group 4 text mask, JPEG background and foreground
# at 100 dpi) is rendered by `mrchost render` (decoding included) and by ImageMagick from the
# same layers (the mask as PBM, the layers as the JPEG TIFF files libtiff wrote), alternating,
# ROUNDS times each; the medians of CPU time (user + system) and of peak memory (GNU time's
# maximum resident set) are printed with ours / ImageMagick.
#
#   bench/render_figures.sh [ROUNDS]      (after ./run.sh bench, which builds build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-11}
bin=build-release/bin
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin/bench_render" --write-files "$dir"

# CPU seconds and peak kilobytes of one command, as "cpu kb".
measure() {
  /usr/bin/time -f "%U %S %M" -o "$dir/time.txt" "$@" >/dev/null 2>&1
  awk '{printf "%.4f %d\n", $1 + $2, $3}' "$dir/time.txt"
}

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

figure() {  # name, ours..., --, peer...
  local name=$1; shift
  local ours=() peer=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  peer=("$@")
  : > "$dir/ours.txt"; : > "$dir/peer.txt"
  for ((i = 0; i < rounds; ++i)); do
    if ((i % 2 == 0)); then
      measure "${ours[@]}" >> "$dir/ours.txt"; measure "${peer[@]}" >> "$dir/peer.txt"
    else
      measure "${peer[@]}" >> "$dir/peer.txt"; measure "${ours[@]}" >> "$dir/ours.txt"
    fi
  done
  local oc pc om pm
  oc=$(cut -d' ' -f1 "$dir/ours.txt" | median); pc=$(cut -d' ' -f1 "$dir/peer.txt" | median)
  om=$(cut -d' ' -f2 "$dir/ours.txt" | median); pm=$(cut -d' ' -f2 "$dir/peer.txt" | median)
  awk -v n="$name" -v oc="$oc" -v pc="$pc" -v om="$om" -v pm="$pm" 'BEGIN {
    printf "%s: CPU %.3f s vs %.3f s (ours/ImageMagick %.3f); peak %.1f MiB vs %.1f MiB (%.3f)\n",
           n, oc, pc, oc / pc, om / 1024, pm / 1024, om / pm }'
}

page="$dir/page.tif"
full="2480x3508!"
im=(convert -define sample:offset=1e-9 \( "$dir/bg.tif" -sample "$full" \)
    \( "$dir/fg.tif" -sample "$full" \) \( "$dir/mask.pbm" -sample "$full" -negate \) -composite)
figure "8-bit grey at 100 dpi (827 x 1170)" \
  "$bin/mrchost" render "$page" --type gray8 --size 827x1170 -o "$dir/ours.pgm" -- \
  "${im[@]}" -colorspace Gray -resize 827x1170 "$dir/peer.pgm"
figure "RGB at 1:1 (2480 x 3508)" \
  "$bin/mrchost" render "$page" --type rgb -o "$dir/ours.ppm" -- \
  "${im[@]}" "$dir/peer.ppm"
# The two RGB renders are the same picture: ImageMagick's composite of the same layers.
echo "RGB pixels that differ from ImageMagick's: $(compare -metric AE "$dir/ours.ppm" "$dir/peer.ppm" null: 2>&1)"
