// mrchost render to PNG: for every output type the file is a well-formed PNG (chunks in order,
// every CRC right by the PNG standard's own CRC, the bit depth and colour type of the type),
// ImageMagick reads from it the pixels of the PNM render, and a second run writes the same
// bytes.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/mrchost_run.h"
#include "tests/support/tempdir.h"
#include "tools/docwriter/docwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The CRC of the PNG standard (ISO/IEC 15948, its sample code: polynomial 0xEDB88320, reflected).
uint32_t pngCrc(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t big32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

struct PngLayout {
  std::string error;  // "" when the file is well formed
  std::vector<std::string> chunks;
  uint32_t width = 0, height = 0;
  int depth = 0, colour = -1;
};

PngLayout readLayout(const Bytes& f) {
  PngLayout l;
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (f.size() < 8 || !std::equal(signature, signature + 8, f.begin())) {
    l.error = "no signature";
    return l;
  }
  for (size_t at = 8; at < f.size();) {
    if (f.size() - at < 12) {
      l.error = "a cut chunk";
      return l;
    }
    const uint32_t length = big32(&f[at]);
    if (f.size() - at - 12 < length) {
      l.error = "a chunk past the end";
      return l;
    }
    const std::string type(f.begin() + at + 4, f.begin() + at + 8);
    if (pngCrc(&f[at + 4], length + 4) != big32(&f[at + 8 + length])) {
      l.error = "bad CRC in " + type;
      return l;
    }
    if (type == "IHDR" && length == 13) {
      l.width = big32(&f[at + 8]);
      l.height = big32(&f[at + 12]);
      l.depth = f[at + 16];
      l.colour = f[at + 17];
    }
    l.chunks.push_back(type);
    at += 12 + length;
  }
  return l;
}

// The file's pixels as 8-bit RGB, through ImageMagick.
std::string rgbPixels(const std::string& path) {
  return commandOutput("convert " + path + " -depth 8 rgb:- 2>/dev/null");
}

struct TypeCase {
  const char* type;
  const char* pnm;  // the extension of the same render as PNM
  int depth, colour;
  bool bilevelPage;
};

// PNG colour types: 0 grey, 2 RGB, 3 palette.
constexpr TypeCase kTypes[] = {
    {"bilevel", "pbm", 1, 0, true}, {"gray4", "pgm", 8, 0, false}, {"gray8", "pgm", 8, 0, false},
    {"pal4", "pgm", 8, 0, false},   {"pal8", "ppm", 8, 3, false},  {"rgb", "ppm", 8, 2, false},
};

TEST(MrchostPng, EveryTypeIsAWellFormedPngOfThePnmPixelsAndTheSameBytesTwice) {
  TempDir dir;
  const docwriter::Written mrc =
      docwriter::write(docwriter::sampleDocument(docwriter::Kind::kVuda3, false));
  const docwriter::Written bilevel =
      docwriter::write(docwriter::sampleDocument(docwriter::Kind::kVuda2, false));
  const std::string mrcDoc = dir.write("mrc.vud", std::string(mrc.bytes.begin(), mrc.bytes.end()));
  const std::string bilevelDoc =
      dir.write("bilevel.vud", std::string(bilevel.bytes.begin(), bilevel.bytes.end()));
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.type);
    const std::string doc = c.bilevelPage ? bilevelDoc : mrcDoc;
    // An odd clip width puts a partial last byte or word in every row.
    for (const char* view : {"", " --clip 3,2,29,17"}) {
      SCOPED_TRACE(view);
      const std::string base = dir.file(std::string(c.type) + (view[0] != 0 ? "-clip" : ""));
      const std::string args = doc + " --type " + c.type + view + " --band 5 -o ";
      ASSERT_EQ(renderWithMrchost(dir, args + base + ".png").status, 0);
      ASSERT_EQ(renderWithMrchost(dir, args + base + "-again.png").status, 0);
      ASSERT_EQ(renderWithMrchost(dir, args + base + "." + c.pnm).status, 0);
      const Bytes png = readFile(base + ".png");
      const PngLayout l = readLayout(png);
      ASSERT_EQ(l.error, "");
      ASSERT_GE(l.chunks.size(), 3u);
      EXPECT_EQ(l.chunks.front(), "IHDR");
      EXPECT_EQ(l.chunks.back(), "IEND");
      EXPECT_EQ(l.depth, c.depth);
      EXPECT_EQ(l.colour, c.colour);
      if (c.colour == 3) {
        EXPECT_EQ(l.chunks[1], "PLTE");
      }
      EXPECT_EQ(readFile(base + "-again.png"), png) << "a second run wrote other bytes";
      const std::string pixels = rgbPixels(base + "." + c.pnm);
      ASSERT_FALSE(pixels.empty());
      EXPECT_EQ(rgbPixels(base + ".png"), pixels);
    }
  }
}

}  // namespace
