// Ordinary TIFF files as other software writes them (ImageMagick's convert, libtiff's tiffcp, and
// a few bytes changed by hand), through mrchost render: each file's answer, and where it
// renders, the page byte for byte as ImageMagick shows it (or, for a ColorMap of 16-bit
// colours, as libtiff's tiff2rgba shows it: the high byte of each value, which is the rule the
// reader follows and where ImageMagick rounds instead).  Every refusal names its cause, leaves
// no output file behind and an OUT that was already there as it was.
//
// Palettes of 8, 4 and 2 bits, strips of other heights, 2-bit grey, tiles (narrower than the
// image, exactly as wide, one wider), planar JPEG and raw, page chains that loop, BigTIFF, a raw
// JBIG2 file, RGBA, 16-bit and floating-point pages; and tiles in a VUDA document.  The palette
// pages written by hand and the rounded layer extents have their own tests
// (mrchost_palette_test.cpp and tests/reader/render/layer_extent_test.cpp).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/mrchost_run.h"
#include "tests/support/tempdir.h"
#include "tools/docwriter/docwriter.h"

namespace {

enum class Oracle { kImagemagick, kLibtiff };

struct FileCase {
  const char* name;
  // Shell commands that write IN (DIR/rose.ppm, DIR/big.ppm and DIR/w256.ppm are there; other
  // files they make in DIR are the case's own); a hand step may change the file afterwards.
  const char* make;
  std::function<bool(const std::string& path)> byHand = nullptr;
  uint32_t page = 0;
  const char* refusal = nullptr;  // a part of the failure line; null: the page renders
  Oracle oracle = Oracle::kImagemagick;
  uint32_t pages = 1;  // what mrchost info counts
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

uint32_t le32(const std::string& b, size_t at) {
  return uint32_t{static_cast<uint8_t>(b[at])} | uint32_t{static_cast<uint8_t>(b[at + 1])} << 8 |
         uint32_t{static_cast<uint8_t>(b[at + 2])} << 16 |
         uint32_t{static_cast<uint8_t>(b[at + 3])} << 24;
}
uint32_t le16(const std::string& b, size_t at) {
  return uint32_t{static_cast<uint8_t>(b[at])} | uint32_t{static_cast<uint8_t>(b[at + 1])} << 8;
}

// Points the next-IFD offset of page `from` of a little-endian TIFF file at page `to`'s IFD.
bool loopChain(const std::string& path, uint32_t from, uint32_t to) {
  FILE* f = fopen(path.c_str(), "r+b");
  if (f == nullptr) return false;
  std::string bytes;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  std::vector<uint32_t> ifds;
  for (uint32_t at = bytes.size() >= 8 ? le32(bytes, 4) : 0;
       at != 0 && at + 2 <= bytes.size() && ifds.size() < 16;) {
    ifds.push_back(at);
    const size_t next = at + 2 + 12 * size_t{le16(bytes, at)};
    if (next + 4 > bytes.size()) break;
    at = le32(bytes, next);
  }
  bool ok = from < ifds.size() && to < ifds.size();
  if (ok) {
    const uint32_t at = ifds[from], target = ifds[to];
    const uint8_t value[4] = {static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8),
                              static_cast<uint8_t>(target >> 16),
                              static_cast<uint8_t>(target >> 24)};
    ok = fseek(f, static_cast<long>(at + 2 + 12 * le16(bytes, at)), SEEK_SET) == 0 &&
         fwrite(value, 1, 4, f) == 4;
  }
  return fclose(f) == 0 && ok;
}

// Makes the first grey baseline JPEG frame of a file say `rows` rows, as a writer that codes a
// last strip at its full strip height does (the stream then ends before its frame does).
bool codeFrameTaller(const std::string& path, uint16_t rows) {
  FILE* f = fopen(path.c_str(), "r+b");
  if (f == nullptr) return false;
  std::string bytes;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  // SOF0, length 11, precision 8: one component; the height follows.
  const size_t at = bytes.find(std::string("\xFF\xC0\x00\x0B\x08", 5));
  const uint8_t value[2] = {static_cast<uint8_t>(rows >> 8), static_cast<uint8_t>(rows)};
  const bool ok = at != std::string::npos && fseek(f, static_cast<long>(at + 5), SEEK_SET) == 0 &&
                  fwrite(value, 1, 2, f) == 2;
  return fclose(f) == 0 && ok;
}

// The pixels of an image file as 8-bit RGB, through ImageMagick.
std::string rgbPixels(const std::string& path) {
  return commandOutput("convert '" + path + "' -alpha off -depth 8 rgb:- 2>/dev/null");
}

// The pixels of a PPM file as mrchost writes it ("P6\nW H\n255\n", then the rows).
std::string ppmPixels(const std::string& file) {
  size_t at = 0;
  for (int line = 0; line < 3 && at != std::string::npos; ++line) at = file.find('\n', at) + 1;
  return at == std::string::npos || at == 0 ? "" : file.substr(at);
}

// "" when a equals b, else the first pixel where they differ.
std::string difference(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return std::to_string(a.size()) + " bytes, not " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return "pixel " + std::to_string(i / 3) + " differs";
  }
  return "";
}

const FileCase kCases[] = {
    // Palettes.
    {"palette-8bit", "convert DIR/rose.ppm -colors 256 -depth 8 -type Palette -compress None IN"},
    {"palette-8bit-16-bit-colours",
     "convert DIR/rose.ppm -colors 256 -type Palette -compress None IN", nullptr, 0, nullptr,
     Oracle::kLibtiff},
    {"palette-8bit-strips-of-7",
     "convert DIR/rose.ppm -colors 256 -depth 8 -type Palette -compress None DIR/p.tif && "
     "tiffcp -r 7 DIR/p.tif IN"},
    {"palette-4bit", "convert DIR/rose.ppm -colors 16 -depth 8 -type Palette -compress None IN"},
    {"palette-4bit-strips-of-5",
     "convert DIR/rose.ppm -colors 16 -depth 8 -type Palette -compress None DIR/p.tif && "
     "tiffcp -r 5 DIR/p.tif IN"},
    {"palette-2bit", "convert DIR/rose.ppm -colors 4 -type Palette -compress None IN", nullptr, 0,
     "ZK_RESULT_NOSUPPORT (the reader does not read this page: 2-bit samples)"},
    {"grey-2bit", "convert DIR/rose.ppm -colorspace gray -depth 2 -compress None IN", nullptr, 0,
     "ZK_RESULT_NOSUPPORT (the reader does not read this page: 2-bit samples)"},
    // Tiles.
    {"tiles-256-raw", "convert DIR/big.ppm -define tiff:tile-geometry=256x256 -compress None IN",
     nullptr, 0, "ZK_RESULT_NOSUPPORT (the reader does not decode this image: a tiled image"},
    {"tiles-256-jpeg", "convert DIR/big.ppm -define tiff:tile-geometry=256x256 -compress JPEG IN",
     nullptr, 0, "ZK_RESULT_NOSUPPORT (the reader does not decode this image: a tiled image"},
    {"tiles-256-g4",
     "convert DIR/big.ppm -monochrome -define tiff:tile-geometry=256x256 -compress Group4 IN",
     nullptr, 0,
     "layer 1 (mask) image 0: ZK_RESULT_NOSUPPORT (the reader does not decode this "
     "image: a tiled image"},
    {"tiles-256-tiffcp",
     "convert DIR/big.ppm -compress None DIR/s.tif && tiffcp -t -w 256 -l 256 "
     "DIR/s.tif IN",
     nullptr, 0, "a tiled image whose tiles are not as wide as the image"},
    {"one-tile-wider-than-the-image",
     "convert DIR/rose.ppm -compress None DIR/s.tif && tiffcp -t -w 256 -l 256 DIR/s.tif IN",
     nullptr, 0, "a tiled image whose tiles are not as wide as the image"},
    {"tiles-as-wide-raw",
     "convert DIR/w256.ppm -compress None DIR/s.tif && tiffcp -t -w 256 -l 32 "
     "DIR/s.tif IN"},
    {"tiles-as-wide-jpeg",
     "convert DIR/w256.ppm -compress None DIR/s.tif && tiffcp -t -w 256 -l 32 "
     "-c jpeg DIR/s.tif IN"},
    // One row of tiles longer than the image: the tile's stream holds rows past the image's end.
    {"one-tile-longer-than-the-image-jpeg",
     "convert DIR/w256.ppm -compress None DIR/s.tif && tiffcp -t -w 256 -l 512 "
     "-c jpeg DIR/s.tif IN"},
    // One strip whose stream is coded at more rows than the image has (libtiff warns and reads
    // the image's rows).
    {"one-strip-coded-taller-jpeg",
     "convert DIR/w256.ppm -colorspace gray -depth 8 -compress None DIR/s.tif && tiffcp -r 512 "
     "-c jpeg DIR/s.tif IN",
     [](const std::string& p) { return codeFrameTaller(p, 296); }, 0, nullptr, Oracle::kLibtiff},
    {"tiles-as-wide-g4",
     "convert DIR/w256.ppm -monochrome -type bilevel -depth 1 -compress None "
     "DIR/bw.tif && tiffcp -t -w 256 -l 32 -c g4 DIR/bw.tif IN"},
    // Planes.
    {"planar-jpeg",
     "convert DIR/big.ppm -interlace Plane -define tiff:rows-per-strip=64 "
     "-compress JPEG IN"},
    {"planar-jpeg-one-strip", "convert DIR/rose.ppm -interlace Plane -compress JPEG IN"},
    {"planar-raw",
     "convert DIR/big.ppm -interlace Plane -define tiff:rows-per-strip=64 "
     "-compress None IN"},
    {"planar-jpeg-ycbcr",
     "convert DIR/big.ppm -interlace Plane -compress None DIR/s.tif && tiffcp -c jpeg -r 64 "
     "DIR/s.tif IN",
     nullptr, 0, "JPEG coded in separate YCbCr planes"},
    // Page chains that come back to an IFD they passed: the pages before open.
    {"chain-to-itself", "convert DIR/rose.ppm -monochrome -compress Group4 IN",
     [](const std::string& p) { return loopChain(p, 0, 0); }},
    {"chain-back-to-the-second-page",
     "convert DIR/rose.ppm DIR/big.ppm DIR/rose.ppm -monochrome -compress Group4 IN",
     [](const std::string& p) { return loopChain(p, 2, 1); }, 2, nullptr, Oracle::kImagemagick, 3},
    // Files that are no document the reader reads, and samples it does not read.
    {"bigtiff", "convert DIR/rose.ppm -compress None DIR/s.tif && tiffcp -8 DIR/s.tif IN", nullptr,
     0, "ZK_RESULT_BADFILEFORMAT (not a document the reader reads: a BigTIFF file"},
    {"raw-jbig2", "printf '\\227JB2\\r\\n\\032\\n\\001\\000\\000\\000\\001' > IN", nullptr, 0,
     "ZK_RESULT_BADFILEFORMAT (not a document the reader reads: a raw JBIG2 file"},
    {"rgba", "convert DIR/rose.ppm -alpha set -channel A -evaluate set 50% +channel IN", nullptr, 0,
     "ZK_RESULT_NOSUPPORT (the reader does not decode this image: 4 samples per pixel"},
    {"16-bit", "convert DIR/rose.ppm -depth 16 -compress None IN", nullptr, 0,
     "ZK_RESULT_NOSUPPORT (the reader does not read this page: 16-bit samples)"},
    {"floating-point",
     // convert warns about the Predictor it writes and answers 1: the file is there.
     "(convert DIR/rose.ppm -define quantum:format=floating-point -depth 32 IN || true) && "
     "test -s IN",
     nullptr, 0,
     "ZK_RESULT_NOSUPPORT (the reader does not read this page: floating-point samples)"},
};

class MrchostFiles : public ::testing::TestWithParam<FileCase> {
 protected:
  // The pictures the cases start from, written here (ImageMagick would take a second per test
  // process): smooth colour with sharp edges, as a photographed page has.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    writePicture(dir_->file("rose.ppm"), 70, 46);
    writePicture(dir_->file("big.ppm"), 300, 280);
    writePicture(dir_->file("w256.ppm"), 256, 280);
  }
  static void writePicture(const std::string& path, uint32_t w, uint32_t h) {
    std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const bool edge = (x / 23 + y / 17) % 3 == 0;
        bytes += static_cast<char>(edge ? 20 : 40 + x * 200 / w);
        bytes += static_cast<char>(edge ? 230 : 30 + y * 190 / h);
        bytes += static_cast<char>((x * 7 + y * 3) % 256);
      }
    }
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(fclose(f), 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};
TempDir* MrchostFiles::dir_ = nullptr;

TEST_P(MrchostFiles, AnswersAsOtherSoftwareReadsTheFile) {
  const FileCase& c = GetParam();
  TempDir work;
  const std::string in = work.file("in.tif");
  const std::string commands =
      replaceAll(replaceAll(c.make, "IN", "'" + in + "'"), "DIR/", dir_->path() + "/");
  ASSERT_EQ(system((commands + " 2>/dev/null").c_str()), 0) << commands;
  if (c.byHand) {
    ASSERT_TRUE(c.byHand(in));
  }

  if (c.pages != 1) {
    const std::string info =
        commandOutput(std::string(MRC_BINARY_DIR) + "/bin/mrchost info '" + in + "' 2>/dev/null");
    EXPECT_NE(info.find("pages: " + std::to_string(c.pages) + "\n"), std::string::npos) << info;
  }
  const std::string args = "'" + in + "' --page " + std::to_string(c.page) + " --band 7 -o ";
  if (c.refusal == nullptr) {
    const std::string out = work.file("out.ppm");
    const RenderRun r = renderWithMrchost(work, args + out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string peer;
    if (c.oracle == Oracle::kLibtiff) {
      const std::string rgba = work.file("rgba.tif");
      ASSERT_EQ(system(("tiff2rgba '" + in + "' '" + rgba + "'").c_str()), 0);
      peer = rgbPixels(rgba);
    } else {
      peer = rgbPixels(in + "[" + std::to_string(c.page) + "]");
    }
    ASSERT_FALSE(peer.empty());
    EXPECT_EQ(difference(ppmPixels(work.read("out.ppm")), peer), "");
    return;
  }
  // A refusal: the same line from info --decode and render, and OUT as it was (absent, or
  // kept).
  int infoStatus = -1;
  const std::string infoErr = commandOutput(
      std::string(MRC_BINARY_DIR) + "/bin/mrchost info --decode '" + in + "' 2>&1 >/dev/null",
      &infoStatus);
  EXPECT_EQ(infoStatus, 1);
  EXPECT_NE(infoErr.find(c.refusal), std::string::npos) << infoErr;
  for (bool existing : {false, true}) {
    const std::string out = work.file("out.ppm");
    if (existing) work.write("out.ppm", "kept");
    const RenderRun r = renderWithMrchost(work, args + out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
    EXPECT_EQ(r.err, infoErr) << "render and info give one reason";
    if (existing) {
      EXPECT_EQ(work.read("out.ppm"), "kept");
    } else {
      EXPECT_FALSE(work.exists("out.ppm"));
    }
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
      EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MrchostFiles, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FileCase>& param) {
                           return replaceAll(param.param.name, "-", "_");
                         });

// A VUDA page whose image is stored as tiles (its strip tags renamed to TileOffsets and
// TileByteCounts): tiles as wide as the image read as strips; narrower ones are refused, as in
// a TIFF file.
TEST(MrchostVudaTiles, TilesAsWideAsTheImageReadNarrowerOnesAreRefused) {
  TempDir dir;
  auto fill = [](uint32_t row, uint32_t byte) { return static_cast<uint8_t>(row * 3 + byte * 7); };
  docwriter::Image grey;
  grey.width = 32;
  grey.height = 24;
  grey.bitsPerSample = 8;
  grey.photometric = docwriter::kTiffPhotometricBlackIsZero;
  grey.rowsPerStrip = 8;
  grey.strips = docwriter::rawStrips(32, 24, 8, 1, 8, fill);
  std::string expected;
  for (uint32_t y = 0; y < 24; ++y) {
    for (uint32_t x = 0; x < 32; ++x) expected += static_cast<char>(fill(y, x));
  }
  for (uint32_t tileWidth : {32u, 16u}) {
    docwriter::Image im = grey;
    im.extraTags = {{322, 3, 1, {tileWidth}}, {323, 3, 1, {8}}};
    docwriter::Document doc;
    doc.kind = docwriter::Kind::kVuda3;
    doc.pages.resize(1);
    doc.pages[0].image = im;
    docwriter::Written w = docwriter::write(doc);
    const uint32_t ifd = w.at.pages[0].image.ifd;
    const uint32_t count = le16(std::string(w.bytes.begin(), w.bytes.end()), ifd);
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t at = ifd + 2 + 12 * k;
      const uint16_t tag = static_cast<uint16_t>(w.bytes[at] | w.bytes[at + 1] << 8);
      if (tag == 273 || tag == 279) docwriter::patch16(w, at, tag == 273 ? 324 : 325);
    }
    const std::string path = dir.write("tiles.vud", std::string(w.bytes.begin(), w.bytes.end()));
    const std::string out = dir.file("out" + std::to_string(tileWidth) + ".pgm");
    const RenderRun r = renderWithMrchost(dir, path + " --type gray8 -o " + out);
    if (tileWidth == 32) {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(greyPixels(out), expected);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("ZK_RESULT_NOSUPPORT"), std::string::npos) << r.err;
      EXPECT_FALSE(dir.exists("out16.pgm"));
    }
  }
}

}  // namespace
