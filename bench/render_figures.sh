#!/usr/bin/env bash
# render_figures.sh: whole-process figures of an MRC page render, mrchost beside ImageMagick and
# vips, each on one thread.
#
# The page of bench_render (A4 at 300 dpi: Group 4 text mask, JPEG background and foreground
# at 100 dpi) is rendered by `mrchost render` (decoding included) and by the peers from the same
# layers (the mask as PBM, the layers as the JPEG TIFF files libtiff wrote), in rotating order,
# ROUNDS times each; the medians of CPU time (user + system) and of peak memory (GNU time's
# maximum resident set) are printed with ours / peer, then how far the outputs agree.
#
# Like with like: every side decodes the layers, brings each to the output size by point
# sampling (ours reduces the bilevel mask to grey by area, as it must), composes mask,
# foreground and background and writes the result; ImageMagick runs with -limit thread 1, vips
# with VIPS_CONCURRENCY=1.
#
#   bench/render_figures.sh [ROUNDS]      (after ./run.sh bench, which builds build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-11}
bin=${MRC_BENCH_BIN:-build-release/bin}  # the benchmarks' build (another with MRC_BENCH_BIN)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin/bench_render" --write-files "$dir"
export VIPS_CONCURRENCY=1

# CPU seconds and peak kilobytes of one command, as "cpu kb".
measure() {
  /usr/bin/time -f "%U %S %M" -o "$dir/time.txt" "$@" >/dev/null 2>&1
  awk '{printf "%.4f %d\n", $1 + $2, $3}' "$dir/time.txt"
}

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# figure NAME OURS... -- IMAGEMAGICK... -- VIPS...: the three in rotating order, ROUNDS times.
figure() {
  local name=$1; shift
  local -a cmd0=() cmd1=() cmd2=()
  while [ "$1" != "--" ]; do cmd0+=("$1"); shift; done
  shift
  while [ "$1" != "--" ]; do cmd1+=("$1"); shift; done
  shift
  cmd2=("$@")
  : > "$dir/t0.txt"; : > "$dir/t1.txt"; : > "$dir/t2.txt"
  for ((i = 0; i < rounds; ++i)); do
    for k in $(((i + 0) % 3)) $(((i + 1) % 3)) $(((i + 2) % 3)); do
      case $k in
        0) measure "${cmd0[@]}" >> "$dir/t0.txt" ;;
        1) measure "${cmd1[@]}" >> "$dir/t1.txt" ;;
        2) measure "${cmd2[@]}" >> "$dir/t2.txt" ;;
      esac
    done
  done
  local c0 c1 c2 m0 m1 m2
  c0=$(cut -d' ' -f1 "$dir/t0.txt" | median); m0=$(cut -d' ' -f2 "$dir/t0.txt" | median)
  c1=$(cut -d' ' -f1 "$dir/t1.txt" | median); m1=$(cut -d' ' -f2 "$dir/t1.txt" | median)
  c2=$(cut -d' ' -f1 "$dir/t2.txt" | median); m2=$(cut -d' ' -f2 "$dir/t2.txt" | median)
  awk -v n="$name" -v c0="$c0" -v c1="$c1" -v c2="$c2" -v m0="$m0" -v m1="$m1" -v m2="$m2" 'BEGIN {
    printf "%s:\n", n
    printf "  CPU    ours %.3f s, ImageMagick %.3f s (ours/peer %.3f), vips %.3f s (%.3f)\n",
           c0, c1, c0 / c1, c2, c0 / c2
    printf "  peak   ours %.1f MiB, ImageMagick %.1f MiB (%.3f), vips %.1f MiB (%.3f)\n",
           m0 / 1024, m1 / 1024, m0 / m1, m2 / 1024, m0 / m2 }'
}

# How far two images agree: pixels that differ and the mean absolute difference (0 to 255).
agreement() {  # name, ours, peer
  local ae mae
  ae=$(compare -metric AE "$2" "$3" null: 2>&1 || true)
  mae=$(compare -metric MAE "$2" "$3" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
  awk -v n="$1" -v ae="$ae" -v mae="$mae" 'BEGIN {
    printf "  %s: %s pixels differ, mean difference %.2f of 255\n", n, ae, mae * 255 }'
}

page="$dir/page.tif"
cd "$dir"

# 8-bit grey at 100 dpi: the layers are at 100 dpi already, the mask is reduced by 3.
grey="827x1170!"
figure "8-bit grey at 100 dpi (827 x 1170)" \
  "$OLDPWD/$bin/mrchost" render "$page" --type gray8 --size 827x1170 -o ours.pgm -- \
  convert -limit thread 1 -define sample:offset=1e-9 \( bg.tif -sample "$grey" \) \
    \( fg.tif -sample "$grey" \) \( mask.pbm -sample "$grey" -negate \) -composite \
    -colorspace Gray im.pgm -- \
  sh -c 'vips resize mask.pbm m.v 0.3334677419354839 --vscale 0.3335233751425314 \
           --kernel nearest && vips ifthenelse m.v bg.tif fg.tif rgb.v && \
         vips colourspace rgb.v vips.pgm b-w'
# RGB at 1:1: the layers are enlarged by 3, the mask is the page's own.
full="2480x3508!"
figure "RGB at 1:1 (2480 x 3508)" \
  "$OLDPWD/$bin/mrchost" render "$page" --type rgb -o ours.ppm -- \
  convert -limit thread 1 -define sample:offset=1e-9 \( bg.tif -sample "$full" \) \
    \( fg.tif -sample "$full" \) \( mask.pbm -sample "$full" -negate \) -composite im.ppm -- \
  sh -c 'vips resize bg.tif b.v 2.998790810157195 --vscale 2.998290598290598 --kernel nearest && \
         vips resize fg.tif f.v 2.998790810157195 --vscale 2.998290598290598 --kernel nearest && \
         vips ifthenelse mask.pbm b.v f.v vips.ppm'

echo "agreement of the outputs (ours against each peer):"
agreement "grey, ImageMagick" ours.pgm im.pgm
agreement "grey, vips" ours.pgm vips.pgm
agreement "RGB, ImageMagick" ours.ppm im.ppm
agreement "RGB, vips" ours.ppm vips.ppm
