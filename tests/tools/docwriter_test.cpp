// docwriter's output is well-formed TIFF (libtiff reads it back as written), and the checked-in
// samples are what docwriter writes today.

#include "tools/docwriter/docwriter.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <vector>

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

}  // namespace
