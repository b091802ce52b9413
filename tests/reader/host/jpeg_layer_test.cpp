// JPEG layer images, which the reader makes without clearing their pixels first: with every
// newly allocated block filled with a marker byte, each decoded image holds libtiff's pixels
// and zero everywhere around them (frame, row padding, spare bytes), for one-strip and
// many-strip files, odd sizes, grey and colour, and a strip whose stream holds fewer rows than
// the strip (those rows come out cleared).

#include <gtest/gtest.h>
#include <malloc.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/host/mrc_decoder.h"
#include "reader/images/image.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/memstream.h"
#include "tests/support/tempdir.h"
#include "tests/support/tifftools.h"
#include "tools/docwriter/docwriter.h"

namespace {

// Fresh malloc blocks arrive filled with ~kPerturb (0xA5), freed ones with kPerturb, for the
// life of a test (calloc still clears).
constexpr int kPerturb = 0x5A;
class PerturbedHeap {
 public:
  PerturbedHeap() { mallopt(M_PERTURB, kPerturb); }
  ~PerturbedHeap() { mallopt(M_PERTURB, 0); }
};

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    uint8_t chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
      bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
  }
  return bytes;
}

// The sample of pixel (x, y) of channel c as the reader holds it (32-bit words, byte x at x ^ 3).
uint8_t sampleAt(pixr* p, uint32_t x, uint32_t y) {
  const uint8_t* first = p->data + int64_t{p->frame} * p->bytesPerLine + p->frame;
  return first[int64_t{y} * p->bytesPerLine + (x ^ 3)];
}

pixr* channelOf(pixr* p, uint32_t c) {
  return p->channelCount == 1 ? p : p->channels[c];
}

// Every byte of the channel's buffer that is not one of its pixels' samples is 0 (8-bit
// samples).
void expectClearAroundPixels(pixr* p) {
  // The buffer's size as the library laid it out (rows in 4-byte words; the height padded to
  // whole word blocks; 4 spare bytes).
  const int32_t line = p->bytesPerLine;
  const int64_t paddedHeight = (int64_t{p->height} * p->depth + 31) / 32 * 32 / p->depth;
  const auto size = static_cast<uint32_t>((paddedHeight + 2 * p->frame) * line + 4);
  const uint8_t* first = p->data + int64_t{p->frame} * line + p->frame;
  for (uint32_t i = 0; i < size; ++i) {
    const int64_t at = p->buffer + i - first;
    const int64_t row = at >= 0 ? at / line : -1;
    const int64_t byte = at >= 0 ? at % line : -1;
    // Samples sit at byte x ^ 3 of their row; the pad samples of the last word must be 0 too.
    const bool pixel =
        row >= 0 && row < p->height && byte < (p->width + 3) / 4 * 4 && (byte ^ 3) < p->width;
    if (!pixel && p->buffer[i] != 0) {
      FAIL() << "byte " << i << " (row " << row << ", byte " << byte << ") holds "
             << int(p->buffer[i]);
    }
  }
}

// Decodes the first layer image of a one-page file through the reader and hands its library
// image to check.
template <typename Check>
void decodeFirstImage(const std::vector<uint8_t>& file, Check check) {
  MemStream stream(file);
  MrcDecoder reader;
  ASSERT_EQ(reader.Init(), 1);
  uint16_t pages = 0;
  ASSERT_EQ(reader.OpenDocument(&stream, &pages), ZK_RESULT_OK);
  ASSERT_EQ(reader.OpenPage(0), ZK_RESULT_OK);
  uint32_t layer = 0;
  while (layer < 5 && reader.GetImageCount(layer) == 0) ++layer;
  ASSERT_LT(layer, 5u);
  ASSERT_EQ(reader.DecodeImage(layer, 0), ZK_RESULT_OK);
  LayerImageDesc* d = reader.GetLayerImageDesc(layer, 0, false);
  ASSERT_NE(d, nullptr);
  Image* image = FindHandleAs<Image>(d->image);
  ASSERT_NE(image, nullptr);
  check(image->library());
  reader.FreeImages();
}

struct ToolCase {
  const char* name;
  const char* commands;  // write out.tif
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.name;
}

const ToolCase kToolCases[] = {
    {"colour, one strip", "$C rgb.tif -compress JPEG -quality 80 out.tif"},
    {"colour, 16-row strips", "tiffcp -r 16 -c jpeg rgb.tif out.tif"},
    {"colour 61 x 37, 4:2:0, 16-row strips",
     "$C -seed 3 -size 61x37 plasma: -depth 8 -compress None odd.tif && "
     "tiffcp -r 16 -c jpeg odd.tif out.tif"},
    {"colour 61 x 37, one strip",
     "$C -seed 3 -size 61x37 plasma: -depth 8 -compress None odd.tif && "
     "$C odd.tif -compress JPEG out.tif"},
    {"colour stored as RGB", "tiffcp -r 8 -c jpeg:r:90 rgb.tif out.tif"},
    {"grey, one strip", "$C grey.tif -compress JPEG out.tif"},
    {"grey 33 x 19, 8-row strips",
     "$C -size 33x19 gradient: -depth 8 -compress None g.tif && tiffcp -r 8 -c jpeg g.tif out.tif"},
};

class JpegLayerImage : public ::testing::TestWithParam<ToolCase> {};

TEST_P(JpegLayerImage, HoldsLibtiffsPixelsAndZeroAroundThem) {
  const ToolCase& c = GetParam();
  TempDir dir;
  std::string error;
  const std::string path = makeToolTiff(dir.path(), ToolRecipe{c.name, c.commands}, &error);
  ASSERT_FALSE(path.empty()) << error;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, photometric = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  if (photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  std::vector<uint8_t> pixels(size_t{width} * height * samples);
  uint8_t* at = pixels.data();
  for (uint32_t k = 0; k < TIFFNumberOfStrips(tif); ++k) {
    const tmsize_t got = TIFFReadEncodedStrip(tif, k, at, -1);
    ASSERT_GT(got, 0);
    at += got;
  }
  TIFFClose(tif);

  PerturbedHeap heap;
  decodeFirstImage(readFile(path), [&](pixr* p) {
    ASSERT_EQ(uint32_t(p->channelCount == 1 ? 1 : p->channelCount), uint32_t{samples});
    for (uint32_t ch = 0; ch < samples; ++ch) {
      pixr* plane = channelOf(p, ch);
      ASSERT_EQ(uint32_t(plane->width), width);
      ASSERT_EQ(uint32_t(plane->height), height);
      expectClearAroundPixels(plane);
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          ASSERT_EQ(sampleAt(plane, x, y), pixels[(size_t{y} * width + x) * samples + ch])
              << "channel " << ch << " pixel " << x << "," << y;
        }
      }
    }
  });
}

std::string caseName(const ::testing::TestParamInfo<ToolCase>& param) {
  std::string n;
  for (const char* s = param.param.name; *s != 0; ++s) {
    if (isalnum(static_cast<unsigned char>(*s))) n += *s;
  }
  return n;
}

INSTANTIATE_TEST_SUITE_P(Files, JpegLayerImage, ::testing::ValuesIn(kToolCases), caseName);

TEST(JpegLayerImageShortStrip, RowsTheStreamDoesNotHoldAreCleared) {
  // Two 16-row strips of a 40 x 32 colour image; the second strip's stream holds 8 rows.
  const uint32_t w = 40, h = 32, rps = 16;
  const Raster picture = makePicture(w, h, 3);
  auto crop = [&](uint32_t top, uint32_t rows) {
    Raster r{w, rows, 3, {}};
    r.samples.assign(picture.samples.begin() + ptrdiff_t{top} * w * 3,
                     picture.samples.begin() + ptrdiff_t{top + rows} * w * 3);
    return r;
  };
  const Bytes first = cjpeg(crop(0, rps), "-sample 2x2");
  const Bytes second = cjpeg(crop(rps, 8), "-sample 2x2");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  const Raster want0 = djpeg(first, "");
  const Raster want1 = djpeg(second, "");
  docwriter::Document doc;
  doc.kind = docwriter::Kind::kTiff;
  docwriter::Page page;
  docwriter::Image& im = page.image;
  im.width = w;
  im.height = h;
  im.bitsPerSample = 8;
  im.samplesPerPixel = 3;
  im.compression = COMPRESSION_JPEG;
  im.photometric = PHOTOMETRIC_RGB;
  im.rowsPerStrip = rps;
  im.strips = {first, second};
  doc.pages.push_back(page);

  PerturbedHeap heap;
  decodeFirstImage(docwriter::write(doc).bytes, [&](pixr* p) {
    for (uint32_t ch = 0; ch < 3; ++ch) {
      pixr* plane = channelOf(p, ch);
      expectClearAroundPixels(plane);
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t want = y < rps       ? want0.samples[(size_t{y} * w + x) * 3 + ch]
                               : y < rps + 8 ? want1.samples[(size_t{y - rps} * w + x) * 3 + ch]
                                             : 0;
          ASSERT_EQ(sampleAt(plane, x, y), want) << "channel " << ch << " pixel " << x << "," << y;
        }
      }
    }
  });
}

}  // namespace
