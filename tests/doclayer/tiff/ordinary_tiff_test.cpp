// Ordinary TIFF files read as libtiff reads them: a page without a Compression tag is
// uncompressed; a page chain whose next-IFD offset points past the end of the file ends there;
// a page whose samples the reader cannot represent (16-bit, floating point) is refused on its
// own while the document and its other pages stay readable.  Each file is written by hand here
// and libtiff reads the same bytes.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "doclayer/iomrc.h"
#include "tests/support/docwalk.h"
#include "tools/docwriter/docwriter.h"
#include "tools/memtiff/memtiff.h"

using docwriter::Image;

namespace {

uint8_t greyRamp(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>(row * 29 + byte * 7);
}

// An 8-bit WhiteIsZero page: the document layer hands its bytes out as they are stored.
Image greyPage(uint32_t width, uint32_t height, uint32_t rowsPerStrip) {
  Image im;
  im.width = width;
  im.height = height;
  im.bitsPerSample = 8;
  im.photometric = 0;
  im.rowsPerStrip = rowsPerStrip;
  im.strips = docwriter::rawStrips(width, height, 8, 1, rowsPerStrip, greyRamp);
  return im;
}

docwriter::Written tiffOf(std::vector<Image> pages) {
  docwriter::Document doc;
  doc.kind = docwriter::Kind::kTiff;
  for (Image& im : pages) {
    docwriter::Page p;
    p.image = std::move(im);
    doc.pages.push_back(std::move(p));
  }
  return docwriter::write(doc);
}

// Removes one tag from the first IFD (entries shift down, the count drops by one).
void dropTag(std::vector<uint8_t>& bytes, uint32_t ifd, uint16_t tag) {
  auto rd16 = [&](uint32_t o) { return static_cast<uint16_t>(bytes[o] | bytes[o + 1] << 8); };
  uint16_t n = rd16(ifd);
  for (uint16_t i = 0; i < n; ++i) {
    uint32_t e = ifd + 2 + 12 * i;
    if (rd16(e) != tag) continue;
    memmove(&bytes[e], &bytes[e + 12], 12 * size_t{n - i - 1u} + 4);  // later entries, next
    bytes[ifd] = static_cast<uint8_t>(n - 1);
    bytes[ifd + 1] = static_cast<uint8_t>((n - 1) >> 8);
    return;
  }
  FAIL() << "no tag " << tag;
}

struct PageRead {
  uint32_t pageResult = 0;
  uint32_t readResult = 0;
  std::vector<uint8_t> rows;  // the image's rows, packed
};

// Opens a page and reads its one image whole, its rows one after another.
PageRead readPage(OpenedDoc& d, int32_t number, uint32_t width, uint32_t height) {
  PageRead out;
  uint32_t* counts = nullptr;
  uint32_t layers = 0;
  uint16_t annotations = 0;
  IoPage* page = nullptr;
  out.pageResult = IO_GetPageInfo(d.doc(), number, &counts, &layers, &annotations, &page);
  if (out.pageResult != 0) return out;
  IoImage* image = nullptr;
  out.readResult = IO_GetImageInfo(page, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, &image);
  if (out.readResult != 0) return out;
  uint32_t stride = (width + 3) / 4 * 4 + 4;
  std::vector<uint8_t> buffer(size_t{stride} * height);
  uint8_t* planes[3] = {buffer.data()};
  uint32_t written = 0;
  out.readResult = IO_ImageReadLayer(image, height, planes, stride, &written);
  // Rows are 32-bit words with the leftmost pixel in the high byte: byte x lies at x ^ 3.
  for (uint32_t r = 0; r < written; ++r) {
    for (uint32_t x = 0; x < width; ++x) out.rows.push_back(buffer[size_t{r} * stride + (x ^ 3)]);
  }
  return out;
}

// libtiff's decode of directory k, one strip after another.
std::vector<uint8_t> libtiffPage(MemTiffReader& tiff, uint16_t k) {
  TIFF* tif = static_cast<TIFF*>(tiff.tiff());
  if (!TIFFSetDirectory(tif, k)) return {};
  std::vector<uint8_t> all, strip(static_cast<size_t>(TIFFStripSize(tif)));
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    tmsize_t n = TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size()));
    if (n < 0) return {};
    all.insert(all.end(), strip.begin(), strip.begin() + n);
  }
  return all;
}

TEST(OrdinaryTiff, APageWithoutACompressionTagIsUncompressed) {
  docwriter::Written w = tiffOf({greyPage(24, 10, 4), greyPage(16, 6, 6)});
  for (const auto& page : w.at.pages) dropTag(w.bytes, page.image.ifd, kTagCompression);

  MemTiffReader tiff(w.bytes);
  ASSERT_TRUE(tiff.ok());
  uint16_t compression = 0;
  ASSERT_TRUE(TIFFSetDirectory(static_cast<TIFF*>(tiff.tiff()), 0));
  TIFFGetFieldDefaulted(static_cast<TIFF*>(tiff.tiff()), TIFFTAG_COMPRESSION, &compression);
  EXPECT_EQ(compression, COMPRESSION_NONE);

  OpenedDoc d(w.bytes);
  ASSERT_EQ(d.openResult(), 0u);
  ASSERT_EQ(d.infoResult(), 0u);
  ASSERT_EQ(d.pages(), 2u);
  const uint32_t sizes[2][2] = {{24, 10}, {16, 6}};
  for (uint16_t k = 0; k < 2; ++k) {
    PageRead ours = readPage(d, k, sizes[k][0], sizes[k][1]);
    ASSERT_EQ(ours.pageResult, 0u) << "page " << k;
    ASSERT_EQ(ours.readResult, 0u) << "page " << k;
    EXPECT_EQ(ours.rows, libtiffPage(tiff, k)) << "page " << k;
  }
  EXPECT_EQ(d.finish(), 0u);
}

TEST(OrdinaryTiff, ANextIfdOffsetPastTheEndEndsThePageChain) {
  struct Case {
    const char* name;
    size_t pages;
    size_t damaged;   // the page whose next-IFD offset is set past the end
    uint32_t beyond;  // how far past the end
  } const cases[] = {
      {"third page past the end", 2, 1, 4096},
      {"second page just at the end", 1, 0, 0},
      {"far away", 3, 2, 0x7FFF0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Image> pages(c.pages, greyPage(16, 4, 4));
    docwriter::Written w = tiffOf(pages);
    docwriter::patch32(w, w.at.pages[c.damaged].image.nextField,
                       static_cast<uint32_t>(w.bytes.size()) + c.beyond);

    MemTiffReader tiff(w.bytes);
    ASSERT_TRUE(tiff.ok());
    EXPECT_EQ(TIFFNumberOfDirectories(static_cast<TIFF*>(tiff.tiff())), c.pages);

    OpenedDoc d(w.bytes);
    ASSERT_EQ(d.openResult(), 0u);
    ASSERT_EQ(d.infoResult(), 0u);
    ASSERT_EQ(d.pages(), c.pages);
    for (uint16_t k = 0; k < c.pages; ++k) {
      PageRead ours = readPage(d, k, 16, 4);
      ASSERT_EQ(ours.pageResult, 0u) << "page " << k;
      ASSERT_EQ(ours.readResult, 0u) << "page " << k;
      EXPECT_EQ(ours.rows, libtiffPage(tiff, k)) << "page " << k;
    }
    EXPECT_EQ(d.finish(), 0u);
  }
}

TEST(OrdinaryTiff, APageOfSamplesWithoutAnImageTypeIsRefusedAlone) {
  Image wide = greyPage(8, 4, 4);
  wide.bitsPerSample = 16;
  wide.strips = docwriter::rawStrips(8, 4, 16, 1, 4, greyRamp);
  Image floating = greyPage(8, 4, 4);
  floating.bitsPerSample = 32;
  floating.extraTags.push_back({339, 3, 1, {3}});  // SampleFormat IEEE floating point
  floating.strips = docwriter::rawStrips(8, 4, 32, 1, 4, greyRamp);
  const Image grey = greyPage(8, 4, 4);
  struct Case {
    const char* name;
    std::vector<Image> pages;
    std::vector<uint32_t> results;
  } const cases[] = {
      {"16-bit page in the middle", {grey, wide, grey}, {kIoOk, kIoNotSupported, kIoOk}},
      {"floating point last", {grey, grey, floating}, {kIoOk, kIoOk, kIoNotSupported}},
      {"16-bit first page", {wide, grey}, {kIoNotSupported, kIoOk}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    docwriter::Written w = tiffOf(c.pages);
    MemTiffReader tiff(w.bytes);
    ASSERT_TRUE(tiff.ok());
    EXPECT_EQ(TIFFNumberOfDirectories(static_cast<TIFF*>(tiff.tiff())), c.pages.size());

    OpenedDoc d(w.bytes);
    ASSERT_EQ(d.openResult(), 0u);
    ASSERT_EQ(d.infoResult(), 0u);
    ASSERT_EQ(d.pages(), c.pages.size());
    for (uint16_t k = 0; k < c.pages.size(); ++k) {
      PageRead ours = readPage(d, k, 8, 4);
      EXPECT_EQ(ours.pageResult, c.results[k]) << "page " << k;
      if (c.results[k] == kIoOk) {
        EXPECT_EQ(ours.readResult, 0u) << "page " << k;
        EXPECT_EQ(ours.rows, libtiffPage(tiff, k)) << "page " << k;
      }
    }
    EXPECT_EQ(d.finish(), 0u);
  }
}

}  // namespace
