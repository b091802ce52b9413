// Palette pages through mrchost render: every output type shows the page's own colours.  The
// expected pixels are computed here from the page's ColorMap: rgb is the colour itself; grey
// is the nearest entry of the grey ramp; pal8 and pal4 are the nearest entries of the reader's
// default 256- and 16-colour palettes (nearest: the smallest squared RGB distance, the lowest
// index on a tie); 4-bit grey of an 8-bit palette goes through 8-bit grey, 8-bit grey of a
// 4-bit palette through 4-bit grey.  Pages: plain TIFF (16-bit and 8-bit ColorMap values,
// strips of 1, 7 and all rows), VUDA palette pages, the palette layers of a TIFF-FX MRC page
// and palette images placed on a page with and without their masks.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/mrchost_run.h"
#include "tests/support/tempdir.h"
#include "tools/docwriter/docwriter.h"

namespace dw = docwriter;

namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// The page's own colours: red, yellow, blue and green first, then a spread of others.
std::vector<Rgb> ownColours(uint32_t n) {
  std::vector<Rgb> c(n);
  const Rgb first[4] = {{255, 0, 0}, {255, 255, 0}, {0, 0, 255}, {0, 255, 0}};
  for (uint32_t i = 0; i < n; ++i) {
    c[i] = i < 4 ? first[i]
                 : Rgb{static_cast<uint8_t>(i * 67 % 256), static_cast<uint8_t>(i * 151 % 256),
                       static_cast<uint8_t>(255 - i * 29 % 256)};
  }
  return c;
}

// The reader's default palettes and grey ramps, as the developers' guide lists them.
std::vector<Rgb> defaultPalette(uint32_t n) {
  std::vector<Rgb> p(n, Rgb{255, 255, 255});
  if (n == 16) {
    const Rgb standard[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                              {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                              {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                              {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    return std::vector<Rgb>(standard, standard + 16);
  }
  for (uint32_t i = 0; i < 216; ++i) {
    p[i] = {static_cast<uint8_t>(51 * (i / 36)), static_cast<uint8_t>(51 * (i / 6 % 6)),
            static_cast<uint8_t>(51 * (i % 6))};
  }
  for (uint32_t k = 0; k < 32; ++k) {
    const auto v = static_cast<uint8_t>(8 * k);
    p[216 + k] = {v, v, v};
  }
  return p;
}
std::vector<Rgb> greyRamp(uint32_t n) {
  std::vector<Rgb> p(n);
  for (uint32_t i = 0; i < n; ++i) {
    const auto v = static_cast<uint8_t>(i + 1 == n ? 255 : 256 * i / n);
    p[i] = {v, v, v};
  }
  return p;
}
uint32_t nearest(const Rgb& c, const std::vector<Rgb>& palette) {
  uint32_t best = 0xFFFFFFFFu, index = 0;
  for (uint32_t p = 0; p < palette.size(); ++p) {
    const int dr = c.r - palette[p].r, dg = c.g - palette[p].g, db = c.b - palette[p].b;
    const auto d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
    if (d < best) {
      best = d;
      index = p;
    }
  }
  return index;
}

// The index of pixel (x, y) on a page of n colours.
uint32_t indexAt(uint32_t x, uint32_t y, uint32_t n) {
  return n == 256 ? (x + 64 * y) % 256 : (x + y) % n;
}

// A palette image of bits (4 or 8) per pixel; the ColorMap holds v x 257 for each 8-bit value v,
// or v itself with eightBitValues.
dw::Image paletteImage(uint32_t width, uint32_t height, uint32_t bits, uint32_t rowsPerStrip,
                       const std::vector<Rgb>& colours, bool eightBitValues = false,
                       uint32_t dpi = 300) {
  const uint32_t n = 1u << bits;
  dw::Image im;
  im.width = width;
  im.height = height;
  im.bitsPerSample = static_cast<uint16_t>(bits);
  im.photometric = dw::kTiffPhotometricPalette;
  im.rowsPerStrip = rowsPerStrip;
  im.xResolution = {dpi, 1};
  im.yResolution = {dpi, 1};
  const uint32_t scale = eightBitValues ? 1 : 257;
  for (uint32_t c = 0; c < 3; ++c) {
    for (uint32_t i = 0; i < n; ++i) {
      const Rgb& v = colours[i];
      im.colorMap.push_back(static_cast<uint16_t>((c == 0 ? v.r : c == 1 ? v.g : v.b) * scale));
    }
  }
  const uint32_t rowBytes = (width * bits + 7) / 8;
  for (uint32_t y0 = 0; y0 < height; y0 += rowsPerStrip) {
    std::vector<uint8_t> strip;
    for (uint32_t y = y0; y < height && y < y0 + rowsPerStrip; ++y) {
      for (uint32_t k = 0; k < rowBytes; ++k) {
        if (bits == 8) {
          strip.push_back(static_cast<uint8_t>(indexAt(k, y, n)));
        } else {
          const uint32_t hi = indexAt(2 * k, y, n);
          const uint32_t lo = 2 * k + 1 < width ? indexAt(2 * k + 1, y, n) : 0;
          strip.push_back(static_cast<uint8_t>(hi << 4 | lo));
        }
      }
    }
    im.strips.push_back(strip);
  }
  return im;
}

// A bilevel image in one strip, fill(row, byte) giving its bytes (1 black).
dw::Image bilevelImage(uint32_t width, uint32_t height, uint8_t (*fill)(uint32_t, uint32_t)) {
  dw::Image im;
  im.width = width;
  im.height = height;
  im.rowsPerStrip = height;
  im.strips = dw::rawStrips(width, height, 1, 1, height, fill);
  return im;
}

// The pixels of a PNM file that mrchost wrote (after its header), or "" when it cannot be read.
std::string pnmPixels(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  char magic[3] = {};
  unsigned w = 0, h = 0, max = 0;
  std::string out;
  if (fscanf(f, "%2s %u %u %u", magic, &w, &h, &max) == 4 && fgetc(f) == '\n') {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  }
  fclose(f);
  return out;
}

// "" when got is want, else where they first differ (pixels of bpp bytes, rows of width).
std::string difference(const std::string& got, const std::string& want, uint32_t width,
                       uint32_t bpp) {
  if (got == want) return "";
  std::ostringstream out;
  if (got.size() != want.size()) {
    out << got.size() << " bytes, not " << want.size();
    return out.str();
  }
  size_t k = 0;
  while (got[k] == want[k]) ++k;
  const size_t pixel = k / bpp;
  out << "pixel " << pixel % width << "," << pixel / width << ":";
  for (size_t b = 0; b < bpp; ++b) out << " " << +static_cast<uint8_t>(got[pixel * bpp + b]);
  out << ", not";
  for (size_t b = 0; b < bpp; ++b) out << " " << +static_cast<uint8_t>(want[pixel * bpp + b]);
  return out.str();
}

// What each output type shows of a pixel of colour c on a page of n own colours.
std::string expectedPixel(const std::string& type, const Rgb& c, uint32_t n) {
  auto byte = [](uint32_t v) { return std::string(1, static_cast<char>(v)); };
  if (type == "rgb") return byte(c.r) + byte(c.g) + byte(c.b);
  if (type == "pal8") {
    const std::vector<Rgb> palette = defaultPalette(256);
    const Rgb e = palette[nearest(c, palette)];
    return byte(e.r) + byte(e.g) + byte(e.b);
  }
  if (type == "pal4") return byte(17 * nearest(c, defaultPalette(16)));
  // Grey: matched at the palette's own depth, then taken to the other depth.
  if (n == 256) {
    const uint32_t grey = nearest(c, greyRamp(256));
    return byte(type == "gray8" ? grey : 17 * (grey / 16));
  }
  return byte(17 * nearest(c, greyRamp(16)));
}

const char* const kTypes[] = {"rgb", "gray8", "gray4", "pal8", "pal4"};
// Bands of the page's height and of a few rows (one size under AddressSanitizer, where each
// mrchost run costs a tenth of a second).
#if defined(__SANITIZE_ADDRESS__)
const char* const kBands[] = {"7"};
#else
const char* const kBands[] = {"64", "7"};
#endif

std::string extensionOf(const std::string& type) {
  return type == "rgb" || type == "pal8" ? ".ppm" : ".pgm";
}

std::string writeDoc(const TempDir& dir, const std::string& name, const dw::Document& doc) {
  const std::vector<uint8_t> bytes = dw::write(doc).bytes;
  return dir.write(name, std::string(bytes.begin(), bytes.end()));
}

dw::Document onePage(dw::Kind kind, const dw::Image& image) {
  dw::Document doc;
  doc.kind = kind;
  dw::Page page;
  page.image = image;
  doc.pages = {page};
  return doc;
}

struct PageCase {
  const char* name;
  dw::Kind kind;
  uint32_t bits, rowsPerStrip;
  bool eightBitValues;
};

TEST(MrchostPalette, PalettePagesShowTheirOwnColoursInEveryOutputType) {
  const PageCase cases[] = {
      {"tiff-8bit", dw::Kind::kTiff, 8, 32, false},
      {"tiff-8bit-rows-1", dw::Kind::kTiff, 8, 1, false},
      {"tiff-8bit-rows-7", dw::Kind::kTiff, 8, 7, false},
      {"tiff-8bit-colormap-of-8-bit-values", dw::Kind::kTiff, 8, 32, true},
      {"tiff-4bit", dw::Kind::kTiff, 4, 32, false},
      {"tiff-4bit-rows-7", dw::Kind::kTiff, 4, 7, false},
      {"tiff-4bit-colormap-of-8-bit-values", dw::Kind::kTiff, 4, 5, true},
      {"vuda3-8bit", dw::Kind::kVuda3, 8, 32, false},
      {"vuda3-4bit", dw::Kind::kVuda3, 4, 7, false},
      {"vuda2-8bit", dw::Kind::kVuda2, 8, 16, false},
  };
  TempDir dir;
  for (const PageCase& c : cases) {
    const uint32_t n = 1u << c.bits, width = 64, height = 32;
    const std::vector<Rgb> colours = ownColours(n);
    const std::string doc = writeDoc(
        dir, std::string(c.name) + ".tif",
        onePage(c.kind,
                paletteImage(width, height, c.bits, c.rowsPerStrip, colours, c.eightBitValues)));
    for (const char* type : kTypes) {
      for (const char* band : kBands) {
        const std::string out = dir.file(std::string(c.name) + "-" + type + extensionOf(type));
        const RenderRun r =
            renderWithMrchost(dir, doc + " --type " + type + " --band " + band + " -o " + out);
        ASSERT_EQ(r.status, 0) << c.name << " " << type << "\n" << r.err;
        std::string expected;
        for (uint32_t y = 0; y < height; ++y) {
          for (uint32_t x = 0; x < width; ++x) {
            expected += expectedPixel(type, colours[indexAt(x, y, n)], n);
          }
        }
        const uint32_t bpp = extensionOf(type) == ".ppm" ? 3 : 1;
        EXPECT_EQ(difference(pnmPixels(out), expected, width, bpp), "")
            << c.name << " " << type << " band " << band;
      }
    }
    // The first four entries are red, yellow, blue and green, not the default palette's.
    const std::string rgb = pnmPixels(dir.file(std::string(c.name) + "-rgb.ppm"));
    ASSERT_GE(rgb.size(), 12u);
    EXPECT_EQ(rgb.substr(0, 12), std::string("\xFF\0\0\xFF\xFF\0\0\0\xFF\0\xFF\0", 12)) << c.name;
    // A clip is the crop of the whole page.
    const std::string clip = dir.file(std::string(c.name) + "-clip.ppm");
    ASSERT_EQ(renderWithMrchost(dir, doc + " --clip 5,3,40,20 --band 3 -o " + clip).status, 0);
    EXPECT_EQ(greyPixels(clip), greyPixels(dir.file(std::string(c.name) + "-rgb.ppm"), "40x20+5+3"))
        << c.name;
  }
}

// A ColorMap shorter than the palette its bits need is damaged data: the document does not open.
TEST(MrchostPalette, AShortColorMapIsDamaged) {
  TempDir dir;
  dw::Image image = paletteImage(16, 8, 8, 8, ownColours(256));
  image.colorMap.resize(3 * 256 - 1);
  const std::string doc = writeDoc(dir, "short.tif", onePage(dw::Kind::kTiff, image));
  const RenderRun r = renderWithMrchost(dir, doc + " -o " + dir.file("out.ppm"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(": ZK_RESULT_BADFILEFORMAT ("), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("out.ppm"));
}

// The palette layers of a TIFF-FX MRC page: where the mask is black the foreground shows,
// elsewhere the background, each in its own colours.
TEST(MrchostPalette, PaletteLayersOfAnMrcPage) {
  TempDir dir;
  const uint32_t width = 64, height = 32;
  const std::vector<Rgb> bgColours = ownColours(256);
  std::vector<Rgb> fgColours = ownColours(16);
  for (Rgb& c : fgColours) c = {static_cast<uint8_t>(255 - c.r), c.b, c.g};
  dw::Document doc;
  doc.kind = dw::Kind::kTiffFx;
  dw::Page page;
  page.image = bilevelImage(width, height, [](uint32_t row, uint32_t byte) {
    return static_cast<uint8_t>((row / 4 + byte) % 2 != 0 ? 0xF0 : 0x3C);
  });
  dw::Image bg = paletteImage(width, height, 8, 9, bgColours);
  bg.layer = 1;
  dw::Image fg = paletteImage(width, height, 4, height, fgColours);
  fg.layer = 3;
  page.layers = {bg, fg};
  doc.pages = {page};
  const std::string path = writeDoc(dir, "mrc.tif", doc);
  const std::string out = dir.file("mrc.ppm");
  const RenderRun r = renderWithMrchost(dir, path + " --band 5 -o " + out);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t maskByte = (y / 4 + x / 8) % 2 != 0 ? 0xF0 : 0x3C;
      const bool black = (maskByte >> (7 - x % 8) & 1) != 0;
      const Rgb& c = black ? fgColours[indexAt(x, y, 16)] : bgColours[indexAt(x, y, 256)];
      expected +=
          std::string{static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    }
  }
  EXPECT_EQ(difference(pnmPixels(out), expected, width, 3), "");
}

// Palette images placed on a bilevel VUDA page, one with a mask (it shows only where its mask
// is set) and one without.
TEST(MrchostPalette, PlacedPaletteImagesWithAndWithoutAMask) {
  TempDir dir;
  const uint32_t width = 64, height = 48;
  dw::Document doc;
  doc.kind = dw::Kind::kVuda2;
  dw::Page page;
  page.image = bilevelImage(width, height, [](uint32_t row, uint32_t) {
    return static_cast<uint8_t>(row % 2 == 0 ? 0x81 : 0x00);
  });
  const std::vector<Rgb> colours = ownColours(256);
  dw::Image masked = paletteImage(16, 8, 8, 8, colours);
  masked.hasPosition = true;
  masked.xPosition = {8, 300};
  masked.yPosition = {4, 300};
  masked.masks.push_back(bilevelImage(16, 8, [](uint32_t, uint32_t byte) {
    return static_cast<uint8_t>(byte == 0 ? 0xFF : 0x0F);
  }));
  dw::Image plain = paletteImage(16, 8, 4, 8, ownColours(16));
  plain.hasPosition = true;
  plain.xPosition = {40, 300};
  plain.yPosition = {32, 300};
  page.layers = {masked, plain};
  doc.pages = {page};
  const std::string path = writeDoc(dir, "placed.vud", doc);
  const std::string out = dir.file("placed.ppm");
  const RenderRun r = renderWithMrchost(dir, path + " --band 7 -o " + out);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Rgb> plainColours = ownColours(16);
  std::string expected;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const bool ink = y % 2 == 0 && (x % 8 == 0 || x % 8 == 7);
      Rgb c = ink ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
      const bool inMasked = x >= 8 && x < 24 && y >= 4 && y < 12;
      if (inMasked && (x - 8 < 8 || x - 8 >= 12)) c = colours[indexAt(x - 8, y - 4, 256)];
      if (x >= 40 && x < 56 && y >= 32 && y < 40) c = plainColours[indexAt(x - 40, y - 32, 16)];
      expected +=
          std::string{static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    }
  }
  EXPECT_EQ(difference(pnmPixels(out), expected, width, 3), "");
}

}  // namespace
