// docwriter's output is well-formed TIFF (libtiff reads it back as written), the checked-in
// samples are what docwriter writes today, and MRC pages assembled from coded layers.

#include "tools/docwriter/docwriter.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/jpegfixture.h"

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

TEST(Docwriter, LibtiffReadsWhatWasWritten) {
  for (docwriter::Kind kind :
       {docwriter::Kind::kTiff, docwriter::Kind::kVuda2, docwriter::Kind::kVuda3}) {
    for (bool mm : {false, true}) {
      docwriter::Written w = docwriter::write(docwriter::sampleDocument(kind, mm));
      std::string path = std::string(MRC_BINARY_DIR) + "/docwriter_libtiff.tif";
      FILE* f = fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      fwrite(w.bytes.data(), 1, w.bytes.size(), f);
      fclose(f);
      TIFFSetWarningHandler(nullptr);
      TIFF* t = TIFFOpen(path.c_str(), "r");
      ASSERT_NE(t, nullptr);
      uint32_t width = 0, height = 0;
      TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
      TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
      EXPECT_EQ(width, 64u);
      EXPECT_EQ(height, 48u);
      // Rows as stored: the page image's first strip begins with the writer's stripes.
      std::vector<uint8_t> row(TIFFScanlineSize(t));
      ASSERT_EQ(TIFFReadScanline(t, row.data(), 0, 0), 1);
      EXPECT_EQ(row[0], 0x0F);
      EXPECT_EQ(row[1], 0xF0);
      if (kind == docwriter::Kind::kTiff) {
        ASSERT_EQ(TIFFReadDirectory(t), 1);
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
        EXPECT_EQ(width, 80u);
      }
      TIFFClose(t);
    }
  }
}

TEST(Docwriter, SamplesAreCurrent) {
  struct Sample {
    const char* file;
    docwriter::Kind kind;
    bool mm;
  } samples[] = {{"kind2.vud", docwriter::Kind::kVuda2, false},
                 {"kind3.vud", docwriter::Kind::kVuda3, false},
                 {"kind3-mm.vud", docwriter::Kind::kVuda3, true}};
  for (const Sample& s : samples) {
    std::vector<uint8_t> stored = readFile(std::string(MRC_SOURCE_DIR) + "/samples/" + s.file);
    EXPECT_EQ(stored, docwriter::write(docwriter::sampleDocument(s.kind, s.mm)).bytes)
        << s.file << ": run samples/make_samples.sh";
  }
}

// docwriter mrc: the layers' resolutions follow from their widths; streams that are not JPEG,
// or whose size does not fit the page at a whole ratio, are refused.
TEST(Docwriter, MrcPagesFromCodedLayers) {
  const std::vector<uint8_t> mask = {0x00, 0x10, 0x01};  // not read here
  std::vector<uint8_t> grey = cjpeg(makeFlat(100, 60, 1, 128), "-grayscale");
  std::vector<uint8_t> colour = cjpeg(makeFlat(50, 30, 3, 90), "");
  std::vector<uint8_t> odd = cjpeg(makeFlat(30, 18, 3, 90), "");
  std::vector<uint8_t> tall = cjpeg(makeFlat(50, 40, 3, 90), "");
  ASSERT_FALSE(grey.empty() || colour.empty() || odd.empty() || tall.empty());
  struct Case {
    const char* name;
    const std::vector<uint8_t>* background;
    const std::vector<uint8_t>* foreground;
    bool ok;
    uint32_t backgroundDpi, foregroundDpi;
  } const cases[] = {
      {"grey 150 dpi, colour 75 dpi", &grey, &colour, true, 150, 75},
      {"colour as both", &colour, &colour, true, 75, 75},
      {"not JPEG", &mask, &colour, false, 0, 0},
      {"a width that does not divide the page's", &grey, &odd, false, 0, 0},
      {"rows beyond the page", &grey, &tall, false, 0, 0},
  };
  for (const Case& c : cases) {
    docwriter::Document doc;
    std::string error;
    bool ok = docwriter::mrcDocument(mask, 200, 120, *c.background, *c.foreground, &doc, &error);
    EXPECT_EQ(ok, c.ok) << c.name << ": " << error;
    if (!ok || !c.ok) continue;
    ASSERT_EQ(doc.pages.size(), 1u);
    const docwriter::Page& p = doc.pages[0];
    EXPECT_EQ(p.image.compression, 4) << c.name;
    ASSERT_EQ(p.layers.size(), 2u) << c.name;
    EXPECT_EQ(p.layers[0].layer, 1u);
    EXPECT_EQ(p.layers[0].xResolution.num, c.backgroundDpi) << c.name;
    EXPECT_EQ(p.layers[1].layer, 3u);
    EXPECT_EQ(p.layers[1].xResolution.num, c.foregroundDpi) << c.name;
    EXPECT_EQ(p.layers[1].photometric, 6) << c.name;
  }
}

}  // namespace
