// Pages whose background (and in some cases foreground) is 4-bit grey, rendered by mrchost
// through StartRender / ReadBand: the background alone under a blank mask, under a mask, and
// with an 8-bit or a 4-bit grey foreground, on TIFF-FX and VUDA pages, to gray8 and rgb, at 1:1
// and twice the size.  The 4-bit layers are seen as ImageMagick reads their samples (level v
// as 17 x v, 0 black); the expected page is composed here from those views: where the mask is
// set the foreground (black without one), elsewhere the background, each point-sampled.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/mrchost_run.h"
#include "tests/support/tempdir.h"
#include "tools/docwriter/docwriter.h"

namespace dw = docwriter;

namespace {

constexpr uint32_t kWidth = 21, kHeight = 9;  // odd: 4-bit rows end in half a byte
constexpr uint32_t kBackgroundLayer = 1, kForegroundLayer = 3;

enum class Fore { kNone, kGray8, kGray4 };

uint8_t backgroundLevel(uint32_t x, uint32_t y) {
  return static_cast<uint8_t>((x + 3 * y) % 16);
}
uint8_t foreground8(uint32_t x, uint32_t y) {
  return static_cast<uint8_t>(40 + 7 * x + 5 * y);
}
uint8_t foregroundLevel(uint32_t x, uint32_t y) {
  return static_cast<uint8_t>(15 - (2 * x + y) % 16);
}
bool maskSet(uint32_t x, uint32_t y) {
  return (x * y + x) % 3 == 0;
}

// A raw image of the page's size whose pixel (x, y) is value(x, y) at the given depth,
// BlackIsZero, rows padded to whole bytes.
template <typename Value>
dw::Image rawImage(uint16_t bits, Value value) {
  dw::Image im;
  im.width = kWidth;
  im.height = kHeight;
  im.bitsPerSample = bits;
  im.compression = 1;
  im.photometric = bits == 1 ? 0 : 1;
  im.rowsPerStrip = kHeight;
  const uint32_t rowBytes = (kWidth * bits + 7) / 8;
  std::vector<uint8_t> samples(size_t{rowBytes} * kHeight, 0);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t bit = x * bits, v = value(x, y);
      samples[y * rowBytes + bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
    }
  }
  im.strips = {samples};
  return im;
}

std::string bytesOf(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// How ImageMagick shows an image's samples, as 8-bit grey.
std::string imagemagickView(const TempDir& dir, const std::string& name, const dw::Image& image) {
  dw::Document plain;
  plain.kind = dw::Kind::kTiff;
  dw::Page p;
  p.image = image;
  plain.pages = {p};
  const std::string tif = dir.write(name + "-plain.tif", bytesOf(dw::write(plain).bytes));
  return commandOutput("convert " + tif + " -depth 8 gray:- 2>/dev/null");
}

// Where got and want first differ, or success.
testing::AssertionResult sameImage(const std::string& got, const std::string& want,
                                   uint32_t width) {
  if (got == want) return testing::AssertionSuccess();
  if (got.size() != want.size()) {
    return testing::AssertionFailure() << got.size() << " bytes, not " << want.size();
  }
  size_t i = 0;
  while (got[i] == want[i]) ++i;
  return testing::AssertionFailure() << "(" << i % width << ", " << i / width << ") is "
                                     << int(uint8_t(got[i])) << ", not " << int(uint8_t(want[i]));
}

struct Case {
  const char* name;
  bool mask;
  Fore fore;
};

TEST(MrchostGrey4Layers, FourBitGreyLayersRenderAsTheirSamplesShow) {
  const Case cases[] = {
      {"alone", false, Fore::kNone},
      {"mask", true, Fore::kNone},
      {"mask-gray8-foreground", true, Fore::kGray8},
      {"mask-gray4-foreground", true, Fore::kGray4},
  };
  TempDir dir;
  dw::Image background = rawImage(4, backgroundLevel);
  background.layer = kBackgroundLayer;
  const std::string bgView = imagemagickView(dir, "background", background);
  ASSERT_EQ(bgView.size(), size_t{kWidth} * kHeight);
  EXPECT_EQ(uint8_t(bgView[kWidth + 2]), 17 * backgroundLevel(2, 1));  // the view is v x 17
  for (const dw::Kind kind : {dw::Kind::kTiffFx, dw::Kind::kVuda3}) {
    for (const Case& c : cases) {
      const std::string name = std::string(kind == dw::Kind::kVuda3 ? "vuda-" : "tiffx-") + c.name;
      SCOPED_TRACE(name);
      dw::Document doc;
      doc.kind = kind;
      dw::Page p;
      p.image = rawImage(1, [&](uint32_t x, uint32_t y) { return c.mask && maskSet(x, y); });
      p.layers = {background};
      std::string fgView;  // empty: no foreground, black where the mask is set
      if (c.fore != Fore::kNone) {
        dw::Image fg =
            c.fore == Fore::kGray8 ? rawImage(8, foreground8) : rawImage(4, foregroundLevel);
        fg.layer = kForegroundLayer;
        fgView = imagemagickView(dir, name + "-foreground", fg);
        ASSERT_EQ(fgView.size(), size_t{kWidth} * kHeight);
        p.layers.push_back(fg);
      }
      doc.pages = {p};
      const std::string in = dir.write(name + ".doc", bytesOf(dw::write(doc).bytes));
      for (const uint32_t scale : {1u, 2u}) {
        const uint32_t w = kWidth * scale, h = kHeight * scale;
        std::string want;
        for (uint32_t y = 0; y < h; ++y) {
          for (uint32_t x = 0; x < w; ++x) {
            const uint32_t sx = x / scale, sy = y / scale, i = sy * kWidth + sx;
            if (!c.mask || !maskSet(sx, sy))
              want += bgView[i];
            else
              want += fgView.empty() ? '\0' : fgView[i];
          }
        }
        const std::string size = " --size " + std::to_string(w) + "x" + std::to_string(h);
        const std::string grey = dir.file(name + "-" + std::to_string(scale) + ".pgm");
        const std::string rgb = dir.file(name + "-" + std::to_string(scale) + ".ppm");
        RenderRun r = renderWithMrchost(dir, in + size + " --type gray8 -o " + grey);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(sameImage(greyPixels(grey), want, w)) << "gray8 x" << scale;
        r = renderWithMrchost(dir, in + size + " --type rgb --band 5 -o " + rgb);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string colour = commandOutput("convert " + rgb + " -depth 8 rgb:- 2>/dev/null");
        std::string wantRgb;
        for (const char v : want) wantRgb.append(3, v);
        EXPECT_TRUE(sameImage(colour, wantRgb, 3 * w)) << "rgb x" << scale;
      }
      // A reduced view composes the mask's grey weights with the layers: it renders too.
      const RenderRun reduced =
          renderWithMrchost(dir, in + " --size 10x4 --type gray8 -o " + dir.file(name + "-r.pgm"));
      EXPECT_EQ(reduced.status, 0) << reduced.err;
    }
  }
}

}  // namespace
