// Decoded strips and layers of ordinary TIFF files agree with libtiff, pixel for pixel.
//
// Each file is written by ImageMagick or tiffcp; every strip the document layer decodes is
// compared with TIFFReadEncodedStrip of the same strip (JPEG colour through libtiff's RGB
// colour mode), after the document layer's value mapping: bilevel rows hold 1 for black; 8-bit
// grey rows hold 255 minus the grey value (the reader inverts them once more after decoding);
// 4-bit grey keeps its values; palette rows hold the indices; RGB arrives as three planes.  The
// whole layer read at once must equal the strips read one by one.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "doclayer/iomrc.h"
#include "tests/doclayer/tiff/tfx_fixture.h"
#include "tests/support/docwalk.h"
#include "tests/support/tempdir.h"
#include "tests/support/tifftools.h"

namespace {

// One file to make and compare. The commands must leave their result in out.tif, and the name also
// becomes part of the test's name.
struct Case {
  const char* name;
  uint32_t type;  // the DocImageType the reader gives the page image
  const char* commands;
  int absentStrip = -1;  // this strip's byte count is set to 0 after writing
};

// GoogleTest finds this overload by argument type and uses it to show the parameter in messages;
// without it the struct would be dumped as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const Case kCases[] = {
    {"g3-1d", 1, "tiffcp -r 16 -c g3 bw.tif out.tif"},
    {"g3-2d", 1, "tiffcp -r 16 -c g3:2d bw.tif out.tif"},
    {"g3-2d-fill", 1, "tiffcp -c g3:2d:fill bw.tif out.tif"},
    {"g3-imagemagick", 1, "$C bw.tif -compress Fax out.tif"},
    {"g3-lsb2msb", 1, "tiffcp -f lsb2msb -r 32 -c g3:2d bw.tif out.tif"},
    {"g4", 1, "tiffcp -r 16 -c g4 bw.tif out.tif"},
    {"g4-imagemagick", 1, "$C bw.tif -compress Group4 out.tif"},
    {"g4-lsb2msb", 1, "tiffcp -f lsb2msb -c g4 bw.tif out.tif"},
    {"g4-big-endian", 1, "tiffcp -B -r 40 -c g4 bw.tif out.tif"},
    {"g4-absent-strip", 1, "tiffcp -r 16 -c g4 bw.tif out.tif", 2},
    {"bilevel-none", 1, "tiffcp -r 9 bw.tif out.tif"},
    {"bilevel-min-is-black", 1,
     "$C bw.tif -define tiff:photometric=min-is-black -compress None out.tif"},
    {"bilevel-lsb2msb", 1, "tiffcp -f lsb2msb -r 9 bw.tif out.tif"},
    {"grey", 3, "tiffcp -r 7 grey.tif out.tif"},
    {"grey-big-endian", 3, "tiffcp -B -r 5 grey.tif out.tif"},
    {"grey-min-is-white", 3, "tiffcp -r 20 grey.tif out.tif && tiffset -s 262 0 out.tif"},
    {"grey-absent-strip", 3, "tiffcp -r 8 grey.tif out.tif", 1},
    {"grey4", 2, "$C grey.tif -depth 4 -compress None g4.tif && tiffcp -r 10 g4.tif out.tif"},
    {"grey4-min-is-white", 2,
     "$C grey.tif -depth 4 -compress None g4.tif && tiffcp -r 13 g4.tif out.tif && "
     "tiffset -s 262 0 out.tif"},
    {"rgb-chunky", 7, "tiffcp -r 9 rgb.tif out.tif"},
    {"rgb-chunky-big-endian", 7, "tiffcp -B -r 11 rgb.tif out.tif"},
    {"rgb-planar", 7, "tiffcp -p separate -r 9 rgb.tif out.tif"},
    {"jpeg-grey", 3, "tiffcp -r 16 -c jpeg grey.tif out.tif"},
    {"jpeg-grey-imagemagick", 3, "$C grey.tif -compress JPEG out.tif"},
    {"jpeg-ycbcr", 7, "tiffcp -r 16 -c jpeg rgb.tif out.tif"},
    {"jpeg-ycbcr-imagemagick", 7, "$C rgb.tif -compress JPEG -quality 80 out.tif"},
    {"jpeg-rgb", 7, "tiffcp -r 8 -c jpeg:r:90 rgb.tif out.tif"},
    {"jpeg-big-endian", 3, "tiffcp -B -r 24 -c jpeg grey.tif out.tif"},
    {"palette8", 5, "tiffcp -r 10 pal.tif out.tif"},
    {"palette4", 4, "$C rgb.tif -colors 16 -type Palette -depth 4 -compress None out.tif"},
};

// Sets the byte count of one strip of the first page to 0 (a little-endian file).
void makeStripAbsent(std::vector<uint8_t>& b, int strip) {
  // Both readers take the low byte first, so the file must be little-endian; the cases that set
  // absentStrip do not pass -B to tiffcp.
  auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  uint32_t ifd = u32(4);
  for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
    // An IFD is a 2-byte entry count followed by 12-byte entries: tag at 0, type at 2, count at 4,
    // value or offset at 8.
    size_t e = ifd + 2 + 12 * i;
    if (u16(e) != kTagStripByteCounts) continue;
    uint32_t type = u16(e + 2), count = u32(e + 4);
    uint32_t size = type == 3 ? 2 : 4;
    // Values of up to 4 bytes in all sit inside the entry, larger arrays at the offset it holds.
    // Two SHORT counts (4 bytes) are inline, three LONG counts (12 bytes) are not.
    size_t at = count * size <= 4 ? e + 8 : u32(e + 8);
    // Only the byte count is cleared; the strip's offset and data stay. strip must be below count.
    memset(b.data() + at + strip * size, 0, size);
  }
}

// One strip as the document layer hands it out: per channel, rows of bytes in file order.
struct Strip {
  // Rows of a channel follow each other without padding, rowLength bytes each, unlike the buffers
  // given to the reader.
  uint32_t rows = 0;
  std::vector<std::vector<uint8_t>> channels;
};

class LibtiffAgreement : public ::testing::TestWithParam<Case> {};

// The bytes of a row held as 32-bit words (byte k of the row at k ^ 3), pad bits cleared.
std::vector<uint8_t> rowBytes(const uint8_t* words, uint32_t bytes, uint32_t pixelBits) {
  std::vector<uint8_t> out(bytes);
  // k ^ 3 mirrors the bytes inside each word: 0, 1, 2, 3 are read from 3, 2, 1, 0. Byte 4 comes
  // from 7, so words must be readable up to the next multiple of 4 even when bytes is 5.
  for (uint32_t k = 0; k < bytes; ++k) out[k] = words[k ^ 3];
  uint32_t tail = pixelBits % 8;
  // With 13 pixel bits tail is 5 and the mask is 0xF8, which keeps the 5 bits in use. Pad bits
  // carry no pixels and may differ between the two decoders.
  if (tail != 0 && bytes != 0) out[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - tail));
  return out;
}

TEST_P(LibtiffAgreement, libtiffStripsAndLayers) {
  const Case& c = GetParam();
  TempDir dir;
  std::string error;
  ToolRecipe recipe{c.name, c.commands};
  std::string path = makeToolTiff(dir.path(), recipe, &error);
  ASSERT_FALSE(path.empty()) << error;
  std::vector<uint8_t> bytes = tfxtest::readFile(path);
  // The patched bytes go to a file for libtiff and straight to the document layer further down, so
  // both read the same data.
  if (c.absentStrip >= 0) {
    makeStripAbsent(bytes, c.absentStrip);
    std::string patched = dir.file("patched.tif");
    FILE* f = fopen(patched.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    path = patched;
  }

  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint16_t bits = 1, samples = 1, photometric = 0, planar = 1, compression = 1;
  uint32_t width = 0, height = 0, rps = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  // A file without RowsPerStrip gets the default 2^32 - 1, meaning one strip. Unclamped, height +
  // rps - 1 would wrap: for height 100 it gives 98, and the strip count becomes 0.
  if (rps > height) rps = height;
  if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR) {
    // This has to come before TIFFStripSize, because the colour mode changes the size of a decoded
    // strip from subsampled YCbCr to full RGB.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }

  OpenedDoc d(bytes);
  ASSERT_EQ(d.openResult(), 0u);
  ASSERT_EQ(d.infoResult(), 0u);
  uint32_t* counts = nullptr;
  uint32_t layers = 0;
  uint16_t annotations = 0;
  IoPage* page = nullptr;
  ASSERT_EQ(IO_GetPageInfo(d.doc(), 0, &counts, &layers, &annotations, &page), 0u);
  uint32_t v[9] = {}, masks = 0;
  uint8_t palette[768];
  IoImage* image = nullptr;
  uint32_t layer = 0;
  // Takes the first layer that has an image. Layers are numbered from 1, so 0 means none found
  // yet.
  for (uint32_t l = 0; l < layers && layer == 0; ++l) {
    if (counts[l] != 0) layer = l + 1;
  }
  ASSERT_EQ(IO_GetImageInfo(page, layer, 0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                            &v[8], palette, &masks, &image),
            0u);
  uint32_t type = v[8];
  ASSERT_EQ(type, c.type);
  ASSERT_EQ(v[4], width);
  ASSERT_EQ(v[5], height);
  ASSERT_EQ(v[6], rps);
  uint32_t channels = type == 7 ? 3 : 1;
  uint32_t sampleBits = type == 1 ? 1 : (type == 2 || type == 4) ? 4 : 8;
  // Bytes in use per row of one channel; RGB counts 8 bits here because its samples arrive in
  // separate planes.
  uint32_t rowLength = (width * sampleBits + 7) / 8;
  // Rounded up to whole 32-bit words, plus one spare word. A bilevel row of 100 pixels uses 13
  // bytes but gets 16 + 4 = 20, so a reader that ignored the stride would misplace the second row.
  uint32_t bytesPerRow = (width * sampleBits + 31) / 32 * 4 + 4;

  // What the document layer must hand out for strip k, from libtiff's decoded strip.
  tmsize_t stripSize = TIFFStripSize(tif);
  std::vector<uint8_t> raw(static_cast<size_t>(stripSize) * 3);
  // With separate planes libtiff numbers all strips of the first channel, then the second, then
  // the third. 100 rows at 9 per strip make 12 strips, so strip k of the third channel is k + 24.
  uint32_t stripsPerPlane = (height + rps - 1) / rps;
  // A failing ASSERT in here leaves the lambda only; the test then goes on with the zeros set at
  // the start.
  auto expected = [&](uint32_t k, uint32_t rows, Strip* out) {
    out->rows = rows;
    out->channels.assign(channels, std::vector<uint8_t>(size_t{rowLength} * rows));
    // 0 is white in both types used with an absent strip: bilevel rows hold 1 for black, and grey
    // rows hold 255 minus the grey value.
    if (static_cast<int>(k) == c.absentStrip) return;  // filled with 0
    if (type == 7 && planar == PLANARCONFIG_SEPARATE) {
      for (uint32_t ch = 0; ch < 3; ++ch) {
        ASSERT_GT(TIFFReadEncodedStrip(tif, k + ch * stripsPerPlane, raw.data(), stripSize), 0);
        memcpy(out->channels[ch].data(), raw.data(), out->channels[ch].size());
      }
      return;
    }
    ASSERT_GT(TIFFReadEncodedStrip(tif, k, raw.data(), stripSize), 0);
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t x = 0; x < rowLength; ++x) {
        if (type == 7) {
          for (uint32_t ch = 0; ch < 3; ++ch) {
            out->channels[ch][r * rowLength + x] = raw[(size_t{r} * width + x) * 3 + ch];
          }
          continue;
        }
        uint8_t b = raw[size_t{r} * rowLength + x];
        // Grey 200 becomes 55 when black is zero; a file where white is zero already stores 55.
        // 4-bit grey goes the other way: its values are flipped when white is zero, two pixels at
        // once, so 0x3A becomes 0xC5.
        bool whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
        if (type == 1 && !whiteIsZero) b = static_cast<uint8_t>(~b);
        if (type == 3 && !whiteIsZero) b = static_cast<uint8_t>(255 - b);
        if (type == 2 && whiteIsZero) b = static_cast<uint8_t>(~b);
        out->channels[0][r * rowLength + x] = b;
      }
      uint32_t tail = (width * sampleBits) % 8;
      // Done after the inversion, which would have turned cleared pad bits into ones; rowBytes
      // masks our side in the same way.
      if (tail != 0) out->channels[0][r * rowLength + rowLength - 1] &= uint8_t(0xFF << (8 - tail));
    }
  };

  ASSERT_EQ(IO_ImageReadStart(image, 0), 0u);
  std::vector<std::vector<uint8_t>> whole(channels);
  for (uint32_t k = 0, row = 0; row < height; ++k, row += rps) {
    // The last strip may be short: with 100 rows and 16 per strip, strip 6 starts at row 96 and
    // has 4 rows.
    uint32_t rows = rps < height - row ? rps : height - row;
    // The filler 0xEE makes bytes the reader failed to write show up as differences instead of
    // passing as zeros.
    std::vector<std::vector<uint8_t>> buffers(channels,
                                              std::vector<uint8_t>(bytesPerRow * rows, 0xEE));
    uint8_t* planes[3] = {};
    for (uint32_t ch = 0; ch < channels; ++ch) planes[ch] = buffers[ch].data();
    uint32_t got = 0;
    ASSERT_EQ(IO_ImageReadStrip(image, row, rows, planes, bytesPerRow, 0, &got), 0u)
        << "strip " << k;
    ASSERT_EQ(got, rows);
    Strip want;
    expected(k, rows, &want);
    for (uint32_t ch = 0; ch < channels; ++ch) {
      for (uint32_t r = 0; r < rows; ++r) {
        std::vector<uint8_t> ours =
            rowBytes(buffers[ch].data() + r * bytesPerRow, rowLength, width * sampleBits);
        std::vector<uint8_t> theirs(want.channels[ch].begin() + r * rowLength,
                                    want.channels[ch].begin() + (r + 1) * rowLength);
        ASSERT_EQ(ours, theirs) << "strip " << k << " row " << r << " channel " << ch;
        // Collects the rows without their stride padding, strip after strip, for the comparison
        // with the whole layer below.
        whole[ch].insert(whole[ch].end(), ours.begin(), ours.end());
      }
    }
  }
  ASSERT_EQ(IO_ImageReadFinish(image), 0u);

  // The whole layer in one call.
  if (type != 5) {
    // Runs after the strip reading was finished, on the same image. Type 5, the 8-bit palette, is
    // left out, while the 4-bit palette takes part.
    std::vector<std::vector<uint8_t>> buffers(channels,
                                              std::vector<uint8_t>(size_t{bytesPerRow} * height));
    uint8_t* planes[3] = {};
    for (uint32_t ch = 0; ch < channels; ++ch) planes[ch] = buffers[ch].data();
    uint32_t written = 0;
    ASSERT_EQ(IO_ImageReadLayer(image, height, planes, bytesPerRow, &written), 0u);
    ASSERT_EQ(written, height);
    for (uint32_t ch = 0; ch < channels; ++ch) {
      std::vector<uint8_t> all;
      for (uint32_t r = 0; r < height; ++r) {
        std::vector<uint8_t> row =
            rowBytes(buffers[ch].data() + size_t{r} * bytesPerRow, rowLength, width * sampleBits);
        all.insert(all.end(), row.begin(), row.end());
      }
      EXPECT_EQ(all, whole[ch]) << "channel " << ch;
    }
  }
  TIFFClose(tif);
  EXPECT_EQ(d.finish(), 0u);
}

INSTANTIATE_TEST_SUITE_P(tools, LibtiffAgreement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so g3-1d becomes g3_1d. Case names must stay distinct after
                           // this change.
                           std::string n = p.param.name;
                           for (char& ch : n) {
                             if (ch == '-') ch = '_';
                           }
                           return n;
                         });

}  // namespace
