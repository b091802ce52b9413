// Layers whose sizes were rounded up, as TIFF-FX writers make them (ceil(page size x layer dpi /
// page dpi)), on 300 dpi TIFF-FX pages, rendered at 1:1 through the reader's slots against the
// page computed here by the rule of the developers' guide: page pixel (x, y) takes layer pixel
// (floor((x - px) x dpi / 300), floor((y - py) x dpi / 300)) of a layer placed at (px, py), and
// where a layer does not reach the foreground is black and the background white.  Pages of
// 1240 x 1754, 1241 x 1755 and 2479 x 3507 pixels; layers at 100, 150, 200 and 300 dpi, at the
// page's origin and placed; read in bands of 64, 7 and 1 rows, and clips that are the crop of the
// whole render.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "reader/host/mrc_decoder.h"
#include "tests/support/memstream.h"
#include "tools/docwriter/docwriter.h"

namespace dw = docwriter;

namespace {

constexpr uint32_t kPageDpi = 300;
// Under AddressSanitizer, where a page takes a second, only the first page size is rendered,
// in whole bands (the arithmetic is the same; reads of 7 and 1 rows only cut the same bands).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

uint8_t maskFill(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>((row / 5 + byte) % 3 == 0 ? 0xF0 : (row % 4 == 0 ? 0x5A : 0x00));
}
// Layer samples that change from every pixel to the next, so that a pixel off shows.
uint8_t bgSample(uint32_t row, uint32_t x) {
  return static_cast<uint8_t>(row * 7 + x * 13 + 1);
}
uint8_t fgSample(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>(row * 11 + byte * 5 + 3);
}

dw::Image rawImage(uint32_t width, uint32_t height, uint32_t bits, uint32_t samples, uint32_t dpi,
                   uint8_t (*fill)(uint32_t, uint32_t)) {
  dw::Image im;
  im.width = width;
  im.height = height;
  im.bitsPerSample = static_cast<uint16_t>(bits);
  im.samplesPerPixel = static_cast<uint16_t>(samples);
  im.photometric = samples == 3 ? dw::kTiffPhotometricRgb
                   : bits == 1  ? dw::kTiffPhotometricWhiteIsZero
                                : dw::kTiffPhotometricBlackIsZero;
  im.rowsPerStrip = height < 64 ? height : 64;
  im.xResolution = {dpi, 1};
  im.yResolution = {dpi, 1};
  // Rows of width x samples bytes (chunky samples), fill(row, byte of the row) each.
  const uint32_t rowBytes = (width * bits * samples + 7) / 8;
  for (uint32_t first = 0; first < height; first += im.rowsPerStrip) {
    std::vector<uint8_t> strip;
    for (uint32_t y = first; y < height && y < first + im.rowsPerStrip; ++y) {
      for (uint32_t k = 0; k < rowBytes; ++k) strip.push_back(fill(y, k));
    }
    im.strips.push_back(std::move(strip));
  }
  return im;
}

uint32_t roundedUp(uint32_t pagePixels, uint32_t dpi) {
  return (pagePixels * dpi + kPageDpi - 1) / kPageDpi;
}

struct Layout {
  uint32_t width, height, dpi;
  uint32_t fgX, fgY;  // the foreground's place in page pixels
};

// The page: the bilevel mask, a grey background at the origin and an RGB foreground at its
// place, both at layout.dpi with their sizes rounded up to reach the page's edges.
std::vector<uint8_t> pageDocument(const Layout& l) {
  dw::Document doc;
  doc.kind = dw::Kind::kTiffFx;
  dw::Page page;
  page.image = rawImage(l.width, l.height, 1, 1, kPageDpi, maskFill);
  dw::Image bg =
      rawImage(roundedUp(l.width, l.dpi), roundedUp(l.height, l.dpi), 8, 1, l.dpi, bgSample);
  bg.layer = 1;
  dw::Image fg = rawImage(roundedUp(l.width - l.fgX, l.dpi), roundedUp(l.height - l.fgY, l.dpi), 8,
                          3, l.dpi, fgSample);
  fg.layer = 3;
  if (l.fgX != 0 || l.fgY != 0) {
    fg.hasPosition = true;
    fg.xPosition = {l.fgX, kPageDpi};
    fg.yPosition = {l.fgY, kPageDpi};
  }
  page.layers = {bg, fg};
  doc.pages = {page};
  return dw::write(doc).bytes;
}

// The page by the rule, as RGB rows.
std::string expectedPage(const Layout& l) {
  std::string out(size_t{l.width} * l.height * 3, '\0');
  for (uint32_t y = 0; y < l.height; ++y) {
    for (uint32_t x = 0; x < l.width; ++x) {
      const bool black = (maskFill(y, x / 8) >> (7 - x % 8) & 1) != 0;
      uint8_t rgb[3] = {0, 0, 0};
      if (black) {
        if (x >= l.fgX && y >= l.fgY) {
          const uint32_t fx = (x - l.fgX) * l.dpi / kPageDpi, fy = (y - l.fgY) * l.dpi / kPageDpi;
          for (uint32_t c = 0; c < 3; ++c) rgb[c] = fgSample(fy, 3 * fx + c);
        }
      } else {
        const uint8_t g = bgSample(y * l.dpi / kPageDpi, x * l.dpi / kPageDpi);
        rgb[0] = rgb[1] = rgb[2] = g;
      }
      memcpy(&out[(size_t{y} * l.width + x) * 3], rgb, 3);
    }
  }
  return out;
}

// "" when the renders agree, else the first pixel where they differ.
std::string difference(const std::string& ours, const std::string& want, uint32_t width) {
  std::ostringstream out;
  if (ours.size() != want.size()) {
    out << ours.size() << " bytes, not " << want.size();
    return out.str();
  }
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] != want[i]) {
      const size_t pixel = i / 3;
      out << "(" << pixel % width << ", " << pixel / width << ") channel " << i % 3 << ": "
          << +static_cast<uint8_t>(ours[i]) << ", not " << +static_cast<uint8_t>(want[i]);
      return out.str();
    }
  }
  return "";
}

class LayerExtent : public ::testing::Test {
 protected:
  void Open(const Layout& l) {
    reader_ = std::make_unique<MrcDecoder>();
    ASSERT_EQ(reader_->Init(), 1);
    stream_ = MemStream(pageDocument(l));
    uint16_t pages = 0;
    ASSERT_EQ(reader_->OpenDocument(&stream_, &pages), ZK_RESULT_OK);
    ASSERT_EQ(reader_->OpenPage(0), ZK_RESULT_OK);
    for (uint32_t layer = 0; layer < 3; ++layer) {
      ASSERT_EQ(reader_->DecodeImage(layer, 0), ZK_RESULT_OK) << layer;
    }
  }
  // The RGB render of the page at its size (of clip {x, y, w, h} when given), read band rows
  // at a time.
  std::string Render(const Layout& l, uint32_t band, const uint32_t* clip = nullptr) {
    uint32_t c[4] = {0, 0, l.width, l.height};
    if (clip != nullptr) std::copy(clip, clip + 4, c);
    reader_->SetOutputType(kDocRgb24);
    EXPECT_EQ(reader_->SetView(l.height, l.width, clip), ZK_RESULT_OK);
    EXPECT_EQ(reader_->SetLayerFlags(7), ZK_RESULT_OK);
    const uint32_t stride = 3 * c[2];
    EXPECT_EQ(reader_->StartRender(stride), ZK_RESULT_OK);
    std::string rows(size_t{stride} * c[3], '\0');
    for (uint32_t y = 0; y < c[3]; y += band) {
      const uint32_t n = std::min(band, c[3] - y);
      if (reader_->ReadBand(reinterpret_cast<uint8_t*>(&rows[size_t{stride} * y]), n) !=
          ZK_RESULT_OK) {
        ADD_FAILURE() << "ReadBand at row " << y;
        break;
      }
    }
    EXPECT_EQ(reader_->EndRender(), ZK_RESULT_OK);
    return rows;
  }

  std::unique_ptr<MrcDecoder> reader_;
  MemStream stream_;
};

std::string crop(const std::string& page, uint32_t width, const uint32_t* clip) {
  std::string out;
  for (uint32_t y = clip[1]; y < clip[1] + clip[3]; ++y) {
    out.append(page, (size_t{y} * width + clip[0]) * 3, size_t{clip[2]} * 3);
  }
  return out;
}

TEST_F(LayerExtent, RoundedUpLayersScaleByTheirResolutionAndAreCutToThePage) {
  const uint32_t sizes[][2] = {{1240, 1754}, {1241, 1755}, {2479, 3507}};
  for (const auto& size : sizes) {
    if (size[0] != sizes[0][0] && kSanitized) continue;
    for (uint32_t dpi : {100u, 150u, 200u, 300u}) {
      for (bool placed : {false, true}) {
        const Layout l{size[0], size[1], dpi, placed ? 31u : 0u, placed ? 62u : 0u};
        std::ostringstream name;
        name << l.width << " x " << l.height << ", layers at " << dpi << " dpi"
             << (placed ? ", foreground placed" : "");
        SCOPED_TRACE(name.str());
        Open(l);
        const std::string want = expectedPage(l);
        // Bands of 1 and 7 rows on the smaller pages; every page in bands of 64.
        for (uint32_t band : {64u, 7u, 1u}) {
          if (band != 64 && (l.width > 1241 || kSanitized)) continue;
          EXPECT_EQ(difference(Render(l, band), want, l.width), "") << "bands of " << band;
        }
        const uint32_t clips[][4] = {{0, 0, 17, 9},
                                     {l.width - 40, l.height - 33, 40, 33},
                                     {l.width / 3 + 1, l.height / 2 - 5, 101, 64}};
        for (const auto& clip : clips) {
          EXPECT_EQ(difference(Render(l, 7, clip), crop(want, l.width, clip), clip[2]), "")
              << "clip " << clip[0] << "," << clip[1];
        }
      }
    }
  }
}

}  // namespace
