#!/usr/bin/env bash
# Regenerates the sample documents (build docwriter first: cmake --build build --target docwriter).
#
# The VUDA samples are docwriter's own; the TIFF samples start from one drawing made with
# ImageMagick: g4-page.tif is that drawing as a G4 TIFF page written by ImageMagick, and
# mrc-page.tif a TIFF-FX MRC page that docwriter assembles from the drawing as a raw G4 mask
# (ImageMagick) and a background and a foreground coded by cjpeg.
set -euo pipefail
cd "$(dirname "$0")"
DOCWRITER=${DOCWRITER:-../build/bin/docwriter}
"$DOCWRITER" sample kind2 kind2.vud
"$DOCWRITER" sample kind3 kind3.vud
"$DOCWRITER" sample kind3 --mm kind3-mm.vud
"$DOCWRITER" sample wavelet wavelet.vud

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The mask: 400 x 240 pixels at 300 dpi.
convert -size 400x240 xc:white -fill black -pointsize 44 -annotate +24+70 'Mixed Raster' \
  -pointsize 30 -annotate +24+130 'mask, foreground' -annotate +24+180 'and background' \
  -draw 'rectangle 24,200 376,212' -monochrome "$work/mask.pbm"
convert "$work/mask.pbm" -density 300 -units PixelsPerInch -compress Group4 g4-page.tif
convert "$work/mask.pbm" "group4:$work/mask.g4"
# The background at 150 dpi, the foreground (the colour of the text) at 75 dpi.
convert -size 200x120 gradient:'#f8ecc8-#b8d0f0' "$work/background.ppm"
convert -size 100x60 gradient:'#1030a0-#a01020' "$work/foreground.ppm"
cjpeg -quality 75 -outfile "$work/background.jpg" "$work/background.ppm"
cjpeg -quality 75 -outfile "$work/foreground.jpg" "$work/foreground.ppm"
"$DOCWRITER" mrc "$work/mask.g4" 400 240 "$work/background.jpg" "$work/foreground.jpg" \
  mrc-page.tif
