// Renders of TIFF-FX MRC pages written by docwriter, through the reader's slots, against
// ImageMagick's composite of the same decoded layers, each point-sampled to the output size:
//   convert -define sample:offset=1e-9 bg -sample WxH! fg -sample WxH! ( mask -sample WxH!
//           -negate ) -composite
// ImageMagick 6.9 samples column floor((k + offset) x src / dst) for a positive offset but
// takes an offset of 0 as one just below it (ceil - 1 at exact quotients); 1e-9 is floor.
// (a placed layer is first put on its page extent with -extent).  Exact at 1:1 and at integer
// enlargements; reduced views (scale-to-grey of the mask with the layers) stay within a small
// mean difference of ImageMagick's box reduction of the full render, and a reduced bilevel page
// is exactly the share of white in each window of the reduction's rule.  Pages with JPEG layers
// are compared with ImageMagick's own decode of the same JFIF files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/host/mrc_decoder.h"
#include "reader/images/image.h"
#include "tests/support/memstream.h"
#include "tests/support/tempdir.h"
#include "tools/docwriter/docwriter.h"

namespace dw = docwriter;

namespace {

uint8_t maskByte(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>((row / 3 * 37 + byte * 11) ^ (row % 7 == 0 ? 0xFF : 0x0F));
}
uint8_t layerByte(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>(row * 5 + byte * 3);
}
// Blocks of ink, as text is: 8 pixels wide, 6 rows high, on two of every three places.
uint8_t blockByte(uint32_t row, uint32_t byte) {
  return (row / 6 + byte) % 3 != 0 ? 0xFF : 0x00;
}
// Smooth layers, as scanned pages are.
uint8_t smoothByte(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>(30 + 2 * row + byte / 4);
}
uint8_t smoothOther(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>(220 - row - byte / 5);
}
uint8_t otherByte(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>(255 - row * 7 - byte);
}

dw::Image raw(uint32_t bits, uint32_t samples, uint32_t width, uint32_t height, uint32_t dpi,
              uint8_t (*fill)(uint32_t, uint32_t)) {
  dw::Image im;
  im.width = width;
  im.height = height;
  im.bitsPerSample = static_cast<uint16_t>(bits);
  im.samplesPerPixel = static_cast<uint16_t>(samples);
  im.photometric = samples == 3 ? dw::kTiffPhotometricRgb
                   : bits == 1  ? dw::kTiffPhotometricWhiteIsZero
                                : dw::kTiffPhotometricBlackIsZero;
  im.rowsPerStrip = height;
  im.xResolution = {dpi, 1};
  im.yResolution = {dpi, 1};
  im.strips = dw::rawStrips(width, height, bits, samples, height, fill);
  return im;
}

std::string shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Writes a decoded layer image as PNM (P4 bilevel, P5 grey, P6 RGB).
bool writePnm(ImagingInstance* in, Image* image, const std::string& path) {
  pixr* p = image->library();
  const uint32_t w = image->Width(), h = image->Height();
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const uint32_t type = image->type();
  if (type == kImageBilevel) {
    fprintf(f, "P4\n%u %u\n", w, h);
    for (uint32_t y = 0; y < h; ++y) {
      std::vector<uint8_t> row((w + 7) / 8, 0);
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t v = 0;
        w_getPixel(in->state(), p, x, y, &v);
        if (v != 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      fwrite(row.data(), 1, row.size(), f);
    }
  } else {
    const bool rgb = type == kImageRgb24;
    fprintf(f, "%s\n%u %u\n255\n", rgb ? "P6" : "P5", w, h);
    pixr* channels[3] = {p, p, p};
    if (rgb) {
      for (int32_t c = 0; c < 3; ++c) w_getPixrChannel(in->state(), p, c, &channels[c]);
    }
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        for (int c = 0; c < (rgb ? 3 : 1); ++c) {
          uint32_t v = 0;
          w_getPixel(in->state(), channels[c], x, y, &v);
          fputc(static_cast<int>(v), f);
        }
      }
    }
  }
  return fclose(f) == 0;
}

// ImageMagick reads a JPEG file as the reader's JPEG layers decode: the integer inverse
// transform and fancy upsampling of the same libjpeg.
const std::string kImagemagickJpegDecode =
    "-define jpeg:dct-method=islow -define jpeg:fancy-upsampling=on";

// A JFIF stream cjpeg codes from width x height pixels of fill (grey, or RGB with samples 3),
// with cjpeg's options (sampling factors, restart interval, quality); empty when cjpeg fails.
std::vector<uint8_t> cjpegStream(const TempDir& dir, uint32_t samples, uint32_t width,
                                 uint32_t height, uint8_t (*fill)(uint32_t, uint32_t),
                                 const std::string& options) {
  const std::string pnm = dir.file("layer.pnm"), jpg = dir.file("layer.jpg");
  FILE* f = fopen(pnm.c_str(), "wb");
  if (f == nullptr) return {};
  fprintf(f, "%s\n%u %u\n255\n", samples == 3 ? "P6" : "P5", width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t i = 0; i < width * samples; ++i) fputc(fill(y, i), f);
  }
  fclose(f);
  if (std::system(("cjpeg " + options + " -outfile " + jpg + " " + pnm).c_str()) != 0) return {};
  const std::string bytes = dir.read("layer.jpg");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A JPEG layer image (TIFF compression 7: YCbCr, or grey) of a JFIF stream.
dw::Image jpegLayer(const std::vector<uint8_t>& stream, uint32_t samples, uint32_t width,
                    uint32_t height, uint32_t dpi) {
  dw::Image im;
  im.width = width;
  im.height = height;
  im.bitsPerSample = 8;
  im.samplesPerPixel = static_cast<uint16_t>(samples);
  im.compression = 7;
  im.photometric = samples == 3 ? 6 : 1;
  im.rowsPerStrip = height;
  im.xResolution = {dpi, 1};
  im.yResolution = {dpi, 1};
  im.strips = {stream};
  return im;
}

struct Page {
  dw::Image mask, background, foreground;
  uint32_t fgX = 0, fgY = 0;  // position of the foreground in mask pixels
};

class RenderImagemagick : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_ = new MrcDecoder();
    ASSERT_EQ(reader_->Init(), 1);
  }
  void TearDown() override { delete reader_; }

  // Opens the page and decodes its layers; writes the decoded layers as PNM files.
  void Open(const Page& page) {
    dw::Document doc;
    doc.kind = dw::Kind::kTiffFx;
    dw::Page p;
    p.image = page.mask;
    dw::Image bg = page.background, fg = page.foreground;
    bg.layer = 1;
    fg.layer = 3;
    if (page.fgX != 0 || page.fgY != 0) {
      fg.hasPosition = true;
      fg.xPosition = {page.fgX, page.mask.xResolution.num};
      fg.yPosition = {page.fgY, page.mask.yResolution.num};
    }
    p.layers = {bg, fg};
    doc.pages = {p};
    stream_ = MemStream(dw::write(doc).bytes);
    uint16_t pages = 0;
    ASSERT_EQ(reader_->OpenDocument(&stream_, &pages), ZK_RESULT_OK);
    ASSERT_EQ(reader_->OpenPage(0), ZK_RESULT_OK);
    ImagingInstance* in = FindInstance(reader_->imagingInstance());
    const char* names[3] = {"bg", "mask", "fg"};
    for (uint32_t layer = 0; layer < 3; ++layer) {
      ASSERT_EQ(reader_->DecodeImage(layer, 0), ZK_RESULT_OK) << layer;
      Image* image = FindHandleAs<Image>(reader_->GetLayerImageDesc(layer, 0, false)->image);
      ASSERT_NE(image, nullptr);
      ASSERT_TRUE(writePnm(in, image, dir_.file(names[layer])));
    }
  }
  // The reader's render of the page at w x h in a document type (RGB by default), of the
  // clip {x, y, cw, ch} when one is given, read band rows at a time; rows of the packed length.
  std::string Render(uint32_t w, uint32_t h, uint32_t band = 64, uint32_t type = kDocRgb24,
                     const uint32_t* clip = nullptr) {
    reader_->SetOutputType(type);
    uint32_t c[4] = {0, 0, w, h};
    if (clip != nullptr) std::copy(clip, clip + 4, c);
    EXPECT_EQ(reader_->SetView(h, w, clip != nullptr ? c : nullptr), ZK_RESULT_OK);
    EXPECT_EQ(reader_->SetLayerFlags(7), ZK_RESULT_OK);
    const uint32_t stride = (c[2] * DocTypeBits(type) + 7) / 8;
    EXPECT_EQ(reader_->StartRender(stride), ZK_RESULT_OK);
    std::string rows(size_t{stride} * c[3], '\0');
    for (uint32_t y = 0; y < c[3]; y += band) {
      const uint32_t n = std::min(band, c[3] - y);
      EXPECT_EQ(reader_->ReadBand(reinterpret_cast<uint8_t*>(&rows[size_t{stride} * y]), n),
                ZK_RESULT_OK)
          << y;
    }
    EXPECT_EQ(reader_->EndRender(), ZK_RESULT_OK);
    return rows;
  }
  // ImageMagick's composite at w x h; fgExtent places the foreground on its page extent.  The
  // layers are read from the files bg and fg (the decoded layers Open writes, or coded files).
  std::string Oracle(uint32_t w, uint32_t h, const std::string& fgExtent = "",
                     const std::string& bg = "bg", const std::string& fg = "fg") {
    const std::string size = std::to_string(w) + "x" + std::to_string(h) + "!";
    return shell("convert -define sample:offset=1e-9 " + kImagemagickJpegDecode + " \\( " +
                 dir_.file(bg) + " -colorspace sRGB -sample " + size + " \\) \\( " + dir_.file(fg) +
                 " -colorspace sRGB " + fgExtent + " -sample " + size + " \\) \\( " +
                 dir_.file("mask") + " -sample " + size +
                 " -negate \\) -composite -depth 8 rgb:- 2>/dev/null");
  }
  static void ExpectSame(const std::string& ours, const std::string& peer, uint32_t w) {
    ASSERT_EQ(ours.size(), peer.size());
    for (size_t i = 0; i < ours.size(); ++i) {
      if (ours[i] != peer[i]) {
        const size_t pixel = i / 3;
        FAIL() << "first difference at (" << pixel % w << ", " << pixel / w << ") channel " << i % 3
               << ": " << int(uint8_t(ours[i])) << " vs " << int(uint8_t(peer[i]));
      }
    }
  }

  TempDir dir_;
  MemStream stream_;
  MrcDecoder* reader_ = nullptr;
};

TEST_F(RenderImagemagick, LayersAtEachResolutionUnderA300DpiMask) {
  for (uint32_t dpi : {100u, 150u, 200u, 300u}) {
    Page page;
    page.mask = raw(1, 1, 240, 90, 300, maskByte);
    page.background = raw(8, 3, 240 * dpi / 300, 90 * dpi / 300, dpi, layerByte);
    page.foreground = raw(8, 1, 240 * dpi / 300, 90 * dpi / 300, dpi, otherByte);
    Open(page);
    for (uint32_t k : {1u, 2u}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi, x" + std::to_string(k));
      ExpectSame(Render(240 * k, 90 * k, k == 1 ? 7 : 64), Oracle(240 * k, 90 * k), 240 * k);
    }
  }
}

// Pages whose background and foreground are JPEG streams: ImageMagick decodes the same JFIF
// files itself (the mask is the decoded raw layer).
TEST_F(RenderImagemagick, JpegLayersRenderAsImagemagickComposesThem) {
  struct Layer {
    uint32_t samples;
    const char* cjpeg;  // cjpeg's options
  };
  struct Case {
    const char* name;
    uint32_t width, height, dpi;  // the mask's size at 300 dpi, the layers' resolution
    Layer background, foreground;
  } const cases[] = {
      {"YCbCr 4:2:0 layers at 100 dpi", 240, 90, 100, {3, "-sample 2x2"}, {3, "-sample 2x2"}},
      {"4:4:4 background, grey foreground at 150 dpi",
       240,
       90,
       150,
       {3, "-sample 1x1"},
       {1, "-quality 90"}},
      {"4:2:2 with restart markers, off the block grid, at 300 dpi",
       250,
       93,
       300,
       {3, "-sample 2x1 -restart 1 -quality 95"},
       {3, "-sample 2x2 -optimize"}},
      {"grey background, 4:2:0 foreground at 100 dpi, odd sizes",
       255,
       99,
       100,
       {1, ""},
       {3, "-sample 2x2 -restart 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t lw = c.width * c.dpi / 300, lh = c.height * c.dpi / 300;
    Page page;
    page.mask = raw(1, 1, c.width, c.height, 300, maskByte);
    struct Coded {
      const Layer& layer;
      uint8_t (*fill)(uint32_t, uint32_t);
      const char* file;
      dw::Image* image;
    } const coded[] = {{c.background, smoothByte, "bg.jpg", &page.background},
                       {c.foreground, layerByte, "fg.jpg", &page.foreground}};
    for (const Coded& l : coded) {
      const std::vector<uint8_t> stream =
          cjpegStream(dir_, l.layer.samples, lw, lh, l.fill, l.layer.cjpeg);
      ASSERT_FALSE(stream.empty()) << l.file;
      dir_.write(l.file, std::string(stream.begin(), stream.end()));
      *l.image = jpegLayer(stream, l.layer.samples, lw, lh, c.dpi);
    }
    Open(page);
    for (uint32_t k : {1u, 2u}) {
      SCOPED_TRACE(std::string("x").append(std::to_string(k)));
      const uint32_t w = c.width * k, h = c.height * k;
      ExpectSame(Render(w, h, k == 1 ? 7 : 64), Oracle(w, h, "", "bg.jpg", "fg.jpg"), w);
    }
  }
}

TEST_F(RenderImagemagick, APlacedForegroundRendersAtItsPosition) {
  Page page;
  page.mask = raw(1, 1, 300, 120, 300, maskByte);
  page.background = raw(8, 3, 100, 40, 100, layerByte);
  page.foreground = raw(8, 3, 50, 20, 100, otherByte);  // covers a part of the page
  page.fgX = 90;
  page.fgY = 30;  // 30 and 10 pixels at 100 dpi
  Open(page);
  for (uint32_t k : {1u, 3u}) {
    SCOPED_TRACE(std::string("x").append(std::to_string(k)));
    ExpectSame(Render(300 * k, 120 * k),
               Oracle(300 * k, 120 * k, "-background black -extent 100x40-30-10 +repage"), 300 * k);
  }
}

TEST_F(RenderImagemagick, AReducedViewStaysNearTheBoxReductionOfTheFullRender) {
  Page page;
  page.mask = raw(1, 1, 300, 150, 300, blockByte);
  page.background = raw(8, 3, 100, 50, 100, smoothByte);
  page.foreground = raw(8, 3, 100, 50, 100, smoothOther);
  Open(page);
  const std::string full = Render(300, 150);
  FILE* f = fopen(dir_.file("full.ppm").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fprintf(f, "P6\n300 150\n255\n");
  ASSERT_EQ(fwrite(full.data(), 1, full.size(), f), full.size());
  ASSERT_EQ(fclose(f), 0);
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{100, 50}, {150, 75}, {200, 100}}) {
    const std::string ours = Render(w, h);
    const std::string box =
        shell("convert " + dir_.file("full.ppm") + " -filter box -resize " + std::to_string(w) +
              "x" + std::to_string(h) + "! -depth 8 rgb:- 2>/dev/null");
    ASSERT_EQ(box.size(), size_t{3} * w * h) << "ImageMagick gave no reduction of the full render";
    ASSERT_EQ(ours.size(), box.size());
    double sum = 0;
    for (size_t i = 0; i < ours.size(); ++i)
      sum += std::abs(int(uint8_t(ours[i])) - int(uint8_t(box[i])));
    EXPECT_LT(sum / ours.size(), 16.0) << w << "x" << h;
  }
}

// A bilevel page shown reduced in 8-bit grey: every output pixel is the share of white pixels
// in its box window, level v of 0 .. 15 shown as 17 v.  The window of a reduction by ratio
// r = output / source size is min(ceil(1 / r), 8) columns by min(ceil(1 / r), 3) rows; output
// column k starts at source column trunc(pos - columns / 2 + 0.00001) - 32 with pos = 32 + k x
// step, step = source / output width, added up column by column in double; rows likewise,
// added up from the first row of each band of 64; pixels outside the page are white.
TEST_F(RenderImagemagick, AReducedBilevelPageIsTheShareOfWhiteInEachWindow) {
  constexpr uint32_t kW = 300, kH = 150;
  dw::Document doc;
  doc.kind = dw::Kind::kTiff;
  dw::Page p;
  p.image = raw(1, 1, kW, kH, 300, maskByte);
  doc.pages = {p};
  stream_ = MemStream(dw::write(doc).bytes);
  uint16_t pages = 0;
  ASSERT_EQ(reader_->OpenDocument(&stream_, &pages), ZK_RESULT_OK);
  ASSERT_EQ(reader_->OpenPage(0), ZK_RESULT_OK);
  uint32_t layer = 0;
  while (layer < 5 && reader_->GetImageCount(layer) == 0) ++layer;
  ASSERT_EQ(reader_->DecodeImage(layer, 0), ZK_RESULT_OK);
  // The page as the mask pattern writes it: bit 7 of a byte the leftmost pixel, 1 black
  // (photometric white-is-zero).
  auto black = [&](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= kW || y >= kH) return false;
    return ((maskByte(uint32_t(y), uint32_t(x / 8)) >> (7 - x % 8)) & 1) != 0;
  };
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{100, 50},
                             {150, 64},
                             {37, 29},
                             {240, 120},
                             {150, 75},
                             {299, 149}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::string ours = Render(w, h, 64, kDocGray8);
    ASSERT_EQ(ours.size(), size_t{w} * h);
    const double xRatio = double(w) / kW, yRatio = double(h) / kH;
    const auto cols = static_cast<int32_t>(std::min(std::ceil(1.0 / xRatio), 8.0));
    const auto rows = static_cast<int32_t>(std::min(std::ceil(1.0 / yRatio), 3.0));
    const double xStep = double(kW) / w, yStep = 1.0 / yRatio;
    std::vector<int64_t> firstColumn(w);
    double pos = 32.0;
    for (uint32_t k = 0; k < w; ++k, pos += xStep) {
      firstColumn[k] = static_cast<int64_t>(pos - cols / 2 + 0.00001) - 32;
    }
    const uint32_t band = std::min(h, 64u);
    for (uint32_t top = 0; top < h; top += band) {
      double y = top * yStep + 32.0;
      for (uint32_t j = top; j < h && j < top + band; ++j, y += yStep) {
        const int64_t firstRow = static_cast<int64_t>(y - rows / 2 + 0.00001) - 32;
        for (uint32_t k = 0; k < w; ++k) {
          int32_t white = 0;
          for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c)
              white += black(firstColumn[k] + c, firstRow + r) ? 0 : 1;
          }
          const int32_t level = 15 * white / (cols * rows);
          ASSERT_EQ(int(uint8_t(ours[size_t{j} * w + k])), 17 * level) << "pixel " << k << "," << j;
        }
      }
    }
  }
}

using PageRender = RenderImagemagick;

// The bits of pixels x .. x + w - 1 of a packed row, as bytes of one pixel each.
std::string unpack(const std::string& row, uint32_t bits, uint32_t x, uint32_t w) {
  std::string out;
  for (uint32_t i = x; i < x + w; ++i) {
    if (bits == 24) {
      out.append(row, 3 * size_t{i}, 3);
      continue;
    }
    const uint32_t bit = i * bits;
    const uint32_t v = (uint8_t(row[bit / 8]) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    out.push_back(static_cast<char>(v));
  }
  return out;
}

TEST_F(PageRender, EveryTypeGivesTheSameRowsForAnyBandAndClip) {
  // Grey layers, and colour layers (whose palette output is ordered-dithered: the pattern
  // follows the output position, not the band's).
  for (uint32_t samples : {1u, 3u}) {
    Page page;
    page.mask = raw(1, 1, 90, 70, 300, maskByte);
    page.background = raw(8, samples, 30, 24, 100, smoothByte);
    page.foreground = raw(8, samples, 30, 24, 100, smoothOther);
    Open(page);
    for (uint32_t type : {kDocRgb24, kDocGray8, kDocGray4, kDocPalette8, kDocPalette4}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", layers of " + std::to_string(samples));
      const uint32_t bits = DocTypeBits(type);
      for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{90, 70}, {180, 140}, {61, 47}}) {
        const uint32_t stride = (w * bits + 7) / 8;
        const std::string whole = Render(w, h, h, type);
        ASSERT_EQ(whole.size(), size_t{stride} * h);
        ASSERT_NE(whole.find_first_not_of(whole[0]), std::string::npos);  // not one value
        for (uint32_t band : {1u, 7u, 64u}) EXPECT_EQ(Render(w, h, band, type), whole) << band;
        const uint32_t cw = w / 3, ch = h / 4;
        for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{0, 0},
                                   {w - cw, 0},
                                   {0, h - ch},
                                   {w - cw, h - ch},
                                   {w / 3, h / 2}}) {
          const uint32_t clip[4] = {x, y, cw, ch};
          const std::string part = Render(w, h, 7, type, clip);
          const uint32_t cstride = (cw * bits + 7) / 8;
          ASSERT_EQ(part.size(), size_t{cstride} * ch);
          for (uint32_t r = 0; r < ch; ++r) {
            ASSERT_EQ(unpack(part.substr(size_t{cstride} * r, cstride), bits, 0, cw),
                      unpack(whole.substr(size_t{stride} * (y + r), stride), bits, x, cw))
                << w << "x" << h << " clip " << x << "," << y << " row " << r;
          }
        }
      }
    }
  }
}

TEST_F(PageRender, AOnePixelPageAndATallNarrowPage) {
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{1, 1}, {3, 30000}}) {
    Page page;
    page.mask = raw(1, 1, w, h, 300, maskByte);
    page.background = raw(8, 3, w, h, 300, smoothByte);
    page.foreground = raw(8, 3, w, h, 300, smoothOther);
    Open(page);
    // ImageMagick's policy refuses images of more than 16K rows: at 1:1 with layers of the
    // mask's resolution each pixel is the foreground's under a set mask bit, else the
    // background's.
    ImagingInstance* in = FindInstance(reader_->imagingInstance());
    auto layer = [&](uint32_t l) {
      return FindHandleAs<Image>(reader_->GetLayerImageDesc(l, 0, false)->image)->library();
    };
    std::string expected;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t m = 0;
        w_getPixel(in->state(), layer(1), x, y, &m);
        for (int32_t c = 0; c < 3; ++c) {
          pixr* ch = nullptr;
          w_getPixrChannel(in->state(), layer(m != 0 ? 2 : 0), c, &ch);
          uint32_t v = 0;
          w_getPixel(in->state(), ch, x, y, &v);
          expected.push_back(static_cast<char>(v));
        }
      }
    }
    ExpectSame(Render(w, h, 64), expected, w);
    // The one-pixel page three times larger, against ImageMagick.
    if (h == 1) ExpectSame(Render(3, 3), Oracle(3, 3), 3);
  }
}

}  // namespace
