#!/usr/bin/env bash
# corpus.sh DOCWRITER OUT_DIR: writes a corpus of documents with every layer coding the reader
# knows, for the comparison of the Linux and Windows builds (windows_test.sh): docwriter's own
# documents (VUDA kinds 2 and 3, plain TIFF and TIFF-FX MRC with placed layers, wavelet, LD and
# token, JBIG2; each in both byte orders), and from one drawing made with ImageMagick: G4, T.4
# one- and two-dimensional, uncompressed bilevel, grey, 4-bit grey, palette and RGB pages, JPEG
# grey and colour (tiffcp), PackBits (which the host's codec decodes), LZW (which neither
# decodes) and TIFF-FX MRC pages of a G4 mask with JPEG layers (cjpeg, docwriter mrc).
set -euo pipefail
docwriter=${1:?usage: corpus.sh DOCWRITER OUT_DIR}
out=${2:?usage: corpus.sh DOCWRITER OUT_DIR}
rm -rf "$out"
mkdir -p "$out"
cd "$out"

for kind in kind2 kind3 tiff tiffx wavelet owncodecs jbig2; do
  "$docwriter" sample "$kind" "dw-$kind.tif"
  "$docwriter" sample "$kind" --mm "dw-$kind-mm.tif"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 300x180 xc:white -fill black -pointsize 36 -annotate +16+60 'Mixed Raster' \
  -pointsize 24 -annotate +16+110 'corpus page' -draw 'rectangle 16,140 284,152' \
  -monochrome "$work/mask.pbm"
convert -size 150x90 gradient:'#f0e0b0-#80a0e0' -depth 8 "$work/colour.ppm"
convert -size 150x90 gradient:'#ffffff-#202020' -depth 8 "$work/grey.pgm"
convert -size 75x45 gradient:'#1030a0-#a01020' -depth 8 "$work/fore.ppm"

convert "$work/mask.pbm" -density 300 -units PixelsPerInch -compress None "$work/bilevel.tif"
convert "$work/grey.pgm" -density 150 -units PixelsPerInch -compress None "$work/grey.tif"
convert "$work/colour.ppm" -density 150 -units PixelsPerInch -compress None "$work/colour.tif"
cp "$work/bilevel.tif" raw-bilevel.tif
cp "$work/grey.tif" raw-grey8.tif
cp "$work/colour.tif" raw-rgb.tif
convert "$work/grey.pgm" -depth 4 -compress None raw-grey4.tif
convert "$work/colour.ppm" -colors 16 -type Palette -compress None raw-palette.tif
tiffcp -r 16 -c g4 "$work/bilevel.tif" g4.tif
tiffcp -r 16 -c g3:1d "$work/bilevel.tif" t4-1d.tif
tiffcp -r 16 -c g3:2d:fill "$work/bilevel.tif" t4-2d.tif
tiffcp -r 16 -c jpeg:75 "$work/grey.tif" jpeg-grey.tif
tiffcp -r 16 -c jpeg:75 "$work/colour.tif" jpeg-ycbcr.tif
tiffcp -r 16 -c jpeg:r:75 "$work/colour.tif" jpeg-rgb.tif
tiffcp -r 16 -c packbits "$work/bilevel.tif" packbits-bilevel.tif
tiffcp -r 16 -c packbits "$work/colour.tif" packbits-rgb.tif
tiffcp -r 16 -c lzw "$work/grey.tif" lzw-grey.tif
tiffcp g4.tif jpeg-ycbcr.tif raw-grey8.tif pages-three.tif

convert "$work/mask.pbm" "group4:$work/mask.g4"
cjpeg -quality 75 -outfile "$work/colour.jpg" "$work/colour.ppm"
cjpeg -quality 75 -grayscale -outfile "$work/grey.jpg" "$work/grey.pgm"
cjpeg -quality 75 -outfile "$work/fore.jpg" "$work/fore.ppm"
"$docwriter" mrc "$work/mask.g4" 300 180 "$work/colour.jpg" "$work/fore.jpg" mrc-colour.tif
"$docwriter" mrc "$work/mask.g4" 300 180 "$work/grey.jpg" "$work/fore.jpg" mrc-grey.tif
