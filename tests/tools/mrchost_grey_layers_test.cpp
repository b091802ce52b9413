// One grey picture as the background of a blank page, stored every way a grey layer can be
// stored: TIFF-FX raw (BlackIsZero, and its negative as WhiteIsZero), TIFF-FX JPEG, VUDA raw,
// VUDA JPEG and VUDA wavelet.  The host's decoded layer image and mrchost's gray8 and rgb renders
// of each page show the picture, 0 black, as the oracle shows the layer: ImageMagick reading
// the raw samples as a plain TIFF under their PhotometricInterpretation, djpeg decoding the JPEG
// stream, the decoder's reference transcription of the wavelet stream.  So every raw case gives
// the same bytes, and both JPEG cases the same bytes.  (Token and LD images are bilevel only.)

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/host/mrc_decoder.h"
#include "reader/images/image.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/memstream.h"
#include "tests/support/mrchost_run.h"
#include "tests/support/tempdir.h"
#include "tests/support/wavelet_reference.h"
#include "tools/docwriter/docwriter.h"

namespace dw = docwriter;

namespace {

constexpr uint32_t kWidth = 64, kHeight = 40;
constexpr uint16_t kTiffJpeg = 7, kVudaJpeg = 6;

enum class Oracle { kImagemagick, kDjpeg, kWavelet };

struct Case {
  const char* name;
  dw::Kind kind;
  uint16_t compression;  // 1 raw, a JPEG compression, or 0 for the wavelet codec
  uint16_t photometric;
  Oracle oracle;
};

waveenc::Picture wavePicture(const Raster& picture) {
  return waveenc::Picture{static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight), 1,
                          picture.samples};
}
constexpr int32_t kWaveLevels = 3, kWaveStripRows = 16;

// The stored layer image of a case: the picture's samples (or their negative for WhiteIsZero),
// a JFIF stream of them, or a wavelet stream of them, as the whole-page background.
dw::Image layerOf(const Case& c, const Raster& picture) {
  dw::Image im;
  if (c.oracle == Oracle::kWavelet) {
    im = dw::waveletImage(wavePicture(picture), kWaveLevels, kWaveStripRows);
  } else {
    im.width = kWidth;
    im.height = kHeight;
    im.bitsPerSample = 8;
    im.compression = c.compression;
    im.photometric = c.photometric;
    im.rowsPerStrip = kHeight;
    std::vector<uint8_t> samples = picture.samples;
    if (c.photometric == 0) {
      for (uint8_t& s : samples) s = static_cast<uint8_t>(255 - s);
    }
    im.strips = {c.compression == 1 ? samples : cjpeg(picture, "-grayscale -quality 80")};
  }
  im.layer = 1;
  return im;
}

dw::Document pageOf(dw::Kind kind, const dw::Image& background) {
  dw::Document doc;
  doc.kind = kind;
  dw::Page p;
  p.image.width = kWidth;
  p.image.height = kHeight;
  p.image.rowsPerStrip = kHeight;
  p.image.strips = {std::vector<uint8_t>(size_t{kWidth} / 8 * kHeight, 0)};
  p.layers = {background};
  doc.pages = {p};
  return doc;
}

std::string bytesOf(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// What the layer shows, by the case's oracle.
std::string pictureOf(const TempDir& dir, const Case& c, const Raster& picture,
                      const dw::Image& layer) {
  switch (c.oracle) {
    case Oracle::kImagemagick: {
      dw::Document plain;
      plain.kind = dw::Kind::kTiff;
      dw::Page p;
      p.image = layer;
      plain.pages = {p};
      const std::string tif =
          dir.write(std::string(c.name) + "-plain.tif", bytesOf(dw::write(plain).bytes));
      return commandOutput("convert " + tif + " -depth 8 gray:- 2>/dev/null");
    }
    case Oracle::kDjpeg:
      return bytesOf(djpeg(layer.strips[0], "-grayscale").samples);
    case Oracle::kWavelet: {
      const waveref::Pixels ref = waveref::decodeReference(
          waveenc::encodePicture(wavePicture(picture), kWaveLevels, kWaveStripRows), kWidth,
          kHeight, 1);
      return bytesOf(ref.samples);
    }
  }
  return "";
}

// Equal pixels, or the first that differs and how many do.
testing::AssertionResult samePixels(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  if (got.size() != want.size()) {
    return testing::AssertionFailure() << got.size() << " pixels, not " << want.size();
  }
  size_t first = got.size(), count = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    if (count++ == 0) first = i;
  }
  return testing::AssertionFailure()
         << count << " pixels differ; the first, (" << first % kWidth << ", " << first / kWidth
         << "), is " << int(uint8_t(got[first])) << " instead of " << int(uint8_t(want[first]));
}

// The host's decoded background image, row by row.
std::string decodedBackground(const std::vector<uint8_t>& file) {
  MemStream stream(file);
  MrcDecoder reader;
  uint16_t pages = 0;
  if (reader.Init() != 1 || reader.OpenDocument(&stream, &pages) != ZK_RESULT_OK ||
      reader.OpenPage(0) != ZK_RESULT_OK || reader.DecodeImage(0, 0) != ZK_RESULT_OK) {
    return "";
  }
  Image* image = FindHandleAs<Image>(reader.GetLayerImageDesc(0, 0, false)->image);
  pixr* p = image->library();
  const uint8_t* start = p->data + int64_t{p->frame} * p->bytesPerLine + p->frame;
  std::string out;
  for (uint32_t y = 0; y < image->Height(); ++y) {
    for (uint32_t x = 0; x < image->Width(); ++x) {
      out += static_cast<char>(start[int64_t{y} * p->bytesPerLine + (x ^ 3)]);
    }
  }
  reader.FreeImages();
  return out;
}

TEST(MrchostGreyLayers, EveryStorageShowsThePicture) {
  const Case cases[] = {
      {"tiffx-raw", dw::Kind::kTiffFx, 1, 1, Oracle::kImagemagick},
      {"tiffx-raw-whiteiszero", dw::Kind::kTiffFx, 1, 0, Oracle::kImagemagick},
      {"vuda-raw", dw::Kind::kVuda3, 1, 1, Oracle::kImagemagick},
      {"tiffx-jpeg", dw::Kind::kTiffFx, kTiffJpeg, 1, Oracle::kDjpeg},
      {"vuda-jpeg", dw::Kind::kVuda3, kVudaJpeg, 1, Oracle::kDjpeg},
      {"vuda-wavelet", dw::Kind::kVuda3, 0, 1, Oracle::kWavelet},
  };
  TempDir dir;
  const Raster picture = makePicture(kWidth, kHeight, 1);
  std::string raw, jpeg;  // the first raw and JPEG renders, which the others must repeat
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const dw::Image layer = layerOf(c, picture);
    const std::string want = pictureOf(dir, c, picture, layer);
    ASSERT_EQ(want.size(), size_t{kWidth} * kHeight);
    const std::vector<uint8_t> file = dw::write(pageOf(c.kind, layer)).bytes;
    EXPECT_TRUE(samePixels(decodedBackground(file), want)) << "decoded";

    const std::string in = dir.write(std::string(c.name) + ".doc", bytesOf(file));
    const std::string grey = dir.file(std::string(c.name) + ".pgm");
    const std::string rgb = dir.file(std::string(c.name) + ".ppm");
    RenderRun r = renderWithMrchost(dir, in + " --type gray8 -o " + grey);
    ASSERT_EQ(r.status, 0) << r.err;
    r = renderWithMrchost(dir, in + " --type rgb -o " + rgb);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string shown = greyPixels(grey);
    EXPECT_TRUE(samePixels(shown, want)) << "gray8";
    const std::string colour = commandOutput("convert " + rgb + " -depth 8 rgb:- 2>/dev/null");
    for (size_t k = 0; k < 3; ++k) {
      std::string channel;
      for (size_t i = k; i < colour.size(); i += 3) channel += colour[i];
      EXPECT_TRUE(samePixels(channel, want)) << "rgb channel " << k;
    }
    std::string& same = c.oracle == Oracle::kImagemagick ? raw : jpeg;
    if (c.oracle != Oracle::kWavelet) {
      if (same.empty()) same = shown;
      EXPECT_TRUE(samePixels(shown, same));
    }
  }
  EXPECT_TRUE(samePixels(raw, bytesOf(picture.samples)));
}

}  // namespace
