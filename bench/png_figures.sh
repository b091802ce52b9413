#!/usr/bin/env bash
# png_figures.sh: whole-process figures of `mrchost render -o PAGE.png` beside vips writing the
# same pixels to PNG with its defaults, on one thread (VIPS_CONCURRENCY=1).
#
# Three pages: the page of bench_render (A4 at 300 dpi, Group 4 text over JPEG layers) as RGB
# and as 8-bit grey, and its text mask alone as a Group 4 page, bilevel.  vips is given the
# pixels of mrchost's PNM render of the same page (so its side reads a PNM, ours renders the
# document).  Ours and vips alternate, ROUNDS times each; the medians of CPU time (user +
# system) and of peak memory (GNU time's maximum resident set) are printed with ours / vips and
# both file sizes.  The pixels of both PNG files are compared with the PNM render (decoded by
# ImageMagick), and a second render must write the same bytes: the script fails otherwise.
#
#   bench/png_figures.sh [ROUNDS]      (after ./run.sh bench, which builds build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-11}
bin=build-release/bin
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export VIPS_CONCURRENCY=1
"$bin/bench_render" --write-files "$dir"
convert "$dir/mask.pbm" -compress Group4 "$dir/text.tif"

measure() {  # CPU seconds and peak kilobytes of one command, as "cpu kb"
  /usr/bin/time -f "%U %S %M" -o "$dir/time.txt" "$@" >/dev/null 2>&1
  awk '{printf "%.4f %d\n", $1 + $2, $3}' "$dir/time.txt"
}

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

status=0
figure() {  # name, document, type, PNM extension
  local name=$1 doc=$2 type=$3 ext=$4
  local pnm="$dir/$type.$ext" ours="$dir/ours-$type.png" peer="$dir/vips-$type.png"
  "$bin/mrchost" render "$doc" --type "$type" -o "$pnm"
  : > "$dir/ours.txt"; : > "$dir/peer.txt"
  for ((i = 0; i < rounds; ++i)); do
    if ((i % 2 == 0)); then
      measure "$bin/mrchost" render "$doc" --type "$type" -o "$ours" >> "$dir/ours.txt"
      measure vips copy "$pnm" "$peer" >> "$dir/peer.txt"
    else
      measure vips copy "$pnm" "$peer" >> "$dir/peer.txt"
      measure "$bin/mrchost" render "$doc" --type "$type" -o "$ours" >> "$dir/ours.txt"
    fi
  done
  local oc pc om pm os ps
  oc=$(cut -d' ' -f1 "$dir/ours.txt" | median); pc=$(cut -d' ' -f1 "$dir/peer.txt" | median)
  om=$(cut -d' ' -f2 "$dir/ours.txt" | median); pm=$(cut -d' ' -f2 "$dir/peer.txt" | median)
  os=$(stat -c %s "$ours"); ps=$(stat -c %s "$peer")
  awk -v n="$name" -v oc="$oc" -v pc="$pc" -v om="$om" -v pm="$pm" -v os="$os" -v ps="$ps" 'BEGIN {
    printf "%s: CPU %.3f s vs %.3f s (ours/vips %.3f); peak %.1f MiB vs %.1f MiB (%.3f); " \
           "file %d vs %d bytes (%.3f)\n", n, oc, pc, oc / pc, om / 1024, pm / 1024, om / pm,
           os, ps, os / ps }'
  local want
  want=$(convert "$pnm" -depth 8 rgb:- | md5sum)
  for f in "$ours" "$peer"; do
    if [ "$(convert "$f" -depth 8 rgb:- | md5sum)" != "$want" ]; then
      echo "  $(basename "$f"): pixels differ from the PNM render" >&2
      status=1
    fi
  done
  "$bin/mrchost" render "$doc" --type "$type" -o "$dir/again.png"
  if ! cmp -s "$ours" "$dir/again.png"; then
    echo "  a second render wrote other bytes" >&2
    status=1
  fi
}

figure "RGB page (2480 x 3508)" "$dir/page.tif" rgb ppm
figure "8-bit grey page (2480 x 3508)" "$dir/page.tif" gray8 pgm
figure "bilevel page (2480 x 3508)" "$dir/text.tif" bilevel pbm
echo "pixels of both files against the PNM render, and a second render's bytes: $(
  [ "$status" = 0 ] && echo the same || echo DIFFERENT)"
exit "$status"
