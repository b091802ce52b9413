// Whole strips straight into the caller's rows, in both readers: a request that names whole
// strips and whose rows hold a strip's rows takes no strip cache (the document layer's memory
// grows by less than one decoded strip), and gives the same bytes as rows read one at a time
// through the cache, into buffers full of other bytes, short strips included.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "doclayer/iomrc.h"
#include "tests/support/docwalk.h"
#include "tools/docwriter/docwriter.h"

namespace {

struct Case {
  const char* name;
  docwriter::Kind kind;
  uint16_t bits, samples;
  uint32_t width, height, rowsPerStrip;
  bool shortLastStrip;  // the last strip holds half its rows' bytes
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const Case kCases[] = {
    {"tiff_grey", docwriter::Kind::kTiff, 8, 1, 301, 200, 64, false},
    {"tiff_grey_short_strip", docwriter::Kind::kTiff, 8, 1, 301, 200, 64, true},
    {"tiff_rgb", docwriter::Kind::kTiff, 8, 3, 97, 150, 150, false},
    {"tiff_bilevel", docwriter::Kind::kTiff, 1, 1, 1000, 120, 50, true},
    {"vuda_grey", docwriter::Kind::kVuda3, 8, 1, 301, 200, 64, false},
    {"vuda_grey_short_strip", docwriter::Kind::kVuda3, 8, 1, 301, 200, 64, true},
    {"vuda_rgb", docwriter::Kind::kVuda3, 8, 3, 97, 150, 150, false},
    {"vuda_bilevel", docwriter::Kind::kVuda3, 1, 1, 1000, 120, 50, true},
};

uint8_t fill(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>(row * 13 + byte * 7 + 5);
}

std::vector<uint8_t> document(const Case& c) {
  docwriter::Document doc;
  doc.kind = c.kind;
  docwriter::Page page;
  docwriter::Image& im = page.image;
  im.width = c.width;
  im.height = c.height;
  im.bitsPerSample = c.bits;
  im.samplesPerPixel = c.samples;
  // Photometrics both readers decode without a conversion they refuse.
  im.photometric = c.samples == 3 ? 2 : (c.bits == 1 ? 0 : 1);
  im.rowsPerStrip = c.rowsPerStrip;
  im.strips = docwriter::rawStrips(c.width, c.height, c.bits, c.samples, c.rowsPerStrip, fill);
  if (c.shortLastStrip) im.strips.back().resize(im.strips.back().size() / 2);
  doc.pages.push_back(page);
  return docwriter::write(doc).bytes;
}

struct Read {
  std::vector<std::vector<uint8_t>> planes;
  uint32_t peakGrowth = 0;
};

// Reads every row of the page image, `step` rows per call (0: one strip per call), into
// buffers full of 0xEE.
Read readAll(const Case& c, uint32_t bytesPerRow, uint32_t step) {
  Read out;
  OpenedDoc d(document(c));
  EXPECT_EQ(d.openResult(), 0u);
  uint32_t* counts = nullptr;
  uint32_t layers = 0;
  uint16_t annotations = 0;
  IoPage* page = nullptr;
  EXPECT_EQ(IO_GetPageInfo(d.doc(), 0, &counts, &layers, &annotations, &page), 0u);
  uint32_t layer = 0;
  for (uint32_t l = 0; l < layers && layer == 0; ++l) {
    if (counts[l] != 0) layer = l + 1;
  }
  uint32_t v[9] = {}, masks = 0;
  uint8_t palette[768];
  IoImage* image = nullptr;
  EXPECT_EQ(IO_GetImageInfo(page, layer, 0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                            &v[8], palette, &masks, &image),
            0u);
  if (image == nullptr) return out;
  const uint32_t channels = c.samples;
  out.planes.assign(channels, std::vector<uint8_t>(size_t{bytesPerRow} * c.height, 0xEE));
  const IoDebugCounters* counters = IO_GetDebugCounters(d.instance());
  EXPECT_EQ(IO_ImageReadStart(image, 0), 0u);
  const uint32_t before = counters->current;
  const uint32_t per = step != 0 ? step : c.rowsPerStrip;
  for (uint32_t row = 0; row < c.height;) {
    uint32_t rows = per < c.height - row ? per : c.height - row;
    uint8_t* planes[3] = {};
    for (uint32_t ch = 0; ch < channels; ++ch) {
      planes[ch] = out.planes[ch].data() + size_t{row} * bytesPerRow;
    }
    uint32_t got = 0;
    EXPECT_EQ(IO_ImageReadStrip(image, row, rows, planes, bytesPerRow, 0, &got), 0u) << row;
    EXPECT_EQ(got, rows);
    if (got == 0) break;
    row += got;
  }
  out.peakGrowth = counters->peak - before;
  EXPECT_EQ(IO_ImageReadFinish(image), 0u);
  EXPECT_EQ(d.finish(), 0u);
  return out;
}

class StraightDecode : public ::testing::TestWithParam<Case> {};

TEST_P(StraightDecode, WholeStripsTakeNoCacheAndMatchRowReads) {
  const Case& c = GetParam();
  const uint32_t rowWords = (c.width * c.bits + 31) / 32;
  const uint32_t bytesPerRow = rowWords * 4 + 8;  // rows with room to spare
  const uint64_t stripBytes = uint64_t{rowWords} * 4 * c.rowsPerStrip * c.samples;

  Read whole = readAll(c, bytesPerRow, 0);
  Read rows = readAll(c, bytesPerRow, 1);
  ASSERT_EQ(whole.planes.size(), c.samples);
  ASSERT_EQ(rows.planes.size(), c.samples);
  // Both hold the stored bytes of a strip; only the rows read through the cache also hold a
  // decoded one.
  EXPECT_GE(rows.peakGrowth, whole.peakGrowth + stripBytes);
  for (uint32_t ch = 0; ch < c.samples; ++ch) {
    for (uint32_t r = 0; r < c.height; ++r) {
      const uint8_t* a = whole.planes[ch].data() + size_t{r} * bytesPerRow;
      const uint8_t* b = rows.planes[ch].data() + size_t{r} * bytesPerRow;
      ASSERT_EQ(memcmp(a, b, bytesPerRow), 0) << "channel " << ch << " row " << r;
    }
  }
  if (c.shortLastStrip) {
    // Rows past the stored bytes are cleared (and then inverted, for a BlackIsZero grey TIFF
    // image), whatever the buffer held.
    const uint8_t* last = whole.planes[0].data() + size_t{c.height - 1} * bytesPerRow;
    ASSERT_TRUE(last[3] == 0 || last[3] == 0xFF);
    const uint32_t rowLength = (c.width * c.bits + 7) / 8;  // byte k of the row at k ^ 3
    for (uint32_t k = 0; k < rowLength; ++k) ASSERT_EQ(last[k ^ 3], last[3]) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, StraightDecode, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
