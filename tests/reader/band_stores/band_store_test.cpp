// Tests of the band stores: row round trips of both classes over depths, flags and strides,
// where the rows land in the image store, the memory store's row transforms, clipping, and the
// refusals.

#include "reader/band_stores/band_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/render/image_task.h"
#include "tests/imagelib/ipfixture.h"

namespace {

constexpr uint32_t kWidth = 13;
constexpr uint32_t kHeight = 7;

class BandStoreTest : public IpTest {
 protected:
  std::unique_ptr<BandStore> make(bool image) {
    if (image) return std::make_unique<PixrBandStore>(state);
    return std::make_unique<MemoryBandStore>();
  }
};

std::vector<uint8_t> pattern(uint64_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

// The bytes of a caller row that carry pixels: whole bytes, then the high bits of the last.
bool samePixels(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t bits,
                bool byteStream) {
  const uint64_t pixelBits = uint64_t{width} * bits;
  for (uint64_t i = 0; i < (pixelBits + 7) / 8; ++i) {
    // Rows of library words hold byte i of the row at i ^ 3.
    const uint64_t at = byteStream ? i : i ^ 3;
    uint8_t mask = 0xFF;
    if (i == pixelBits / 8) mask = static_cast<uint8_t>(0xFF << (8 - pixelBits % 8));
    if (((a[at] ^ b[at]) & mask) != 0) return false;
  }
  return true;
}

TEST(BandStoreRowBytes, RoundsToTheAlignment) {
  struct Case {
    uint32_t width, bits, align;
    uint64_t want;
  } cases[] = {
      {33, 1, 4, 8}, {32, 1, 4, 4}, {5, 8, 1, 5},    {5, 8, 4, 8},
      {3, 4, 2, 2},  {1, 24, 4, 4}, {13, 24, 4, 40}, {0xFFFFFFFFu, 24, 4, 12884901888ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, RowBytes(c.width, c.bits, c.align)) << c.width << "x" << c.bits;
  }
  EXPECT_EQ(kBandOk, MapLibraryCode(kIpOk));
  EXPECT_EQ(kBandNoMemory, MapLibraryCode(kIpNoMemory));
  EXPECT_EQ(kBandLibraryError, MapLibraryCode(kIpNotImplemented));
}

// Every depth, flag and stride: rows put into the middle of the band come back as they went in
// (pixel bits for the image store, whole rows for the memory store), through exactly sized
// caller buffers.
TEST_F(BandStoreTest, RowsComeBackAsTheyWentIn) {
  const uint32_t flagSets[] = {0,
                               kBandInvert,
                               kBandByteStream,
                               kBandChannelOrder,
                               kBandBottomUp,
                               kBandInvert | kBandByteStream,
                               kBandByteStream | kBandBottomUp,
                               kBandInvert | kBandByteStream | kBandChannelOrder | kBandBottomUp};
  for (bool image : {true, false}) {
    for (uint32_t bits : {1u, 4u, 8u, 24u}) {
      const uint32_t natural = static_cast<uint32_t>(RowBytes(kWidth, bits, 4));
      for (uint32_t stride : {natural, natural + 3, natural + 8, natural - 1}) {
        for (uint32_t flags : flagSets) {
          SCOPED_TRACE(std::string(image ? "image" : "memory") + " bits " + std::to_string(bits) +
                       " stride " + std::to_string(stride) + " flags " + std::to_string(flags));
          // A row shorter than its pixels is for the memory store only.
          if (image && stride < natural) continue;
          auto store = make(image);
          ASSERT_EQ(kBandOk, store->Create(kWidth, kHeight, bits, stride, flags));
          const uint32_t first = 2, count = 4;
          const std::vector<uint8_t> in = pattern(uint64_t{count} * stride, bits + flags);
          ASSERT_EQ(kBandOk, store->PutRowsChecked(in.data(), first, count, stride));
          std::vector<uint8_t> out(uint64_t{count} * stride, 0);
          ASSERT_EQ(kBandOk, store->GetRows(out.data(), first, count));
          for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* a = in.data() + uint64_t{k} * stride;
            const uint8_t* b = out.data() + uint64_t{k} * stride;
            if (image) {
              const bool stream = (flags & kBandByteStream) != 0 || bits == 24;
              const uint32_t rowBits = bits == 24 ? 8 : bits;
              const uint32_t pixels = bits == 24 ? 3 * kWidth : kWidth;
              // Library-word rows of packed pixels are byte-reversed as a whole row.
              if (bits == 24 && (flags & kBandByteStream) == 0) {
                std::vector<uint8_t> ra(a, a + stride), rb(b, b + stride);
                SwapRowWords(ra.data(), natural < stride ? natural : stride);
                SwapRowWords(rb.data(), natural < stride ? natural : stride);
                EXPECT_TRUE(samePixels(ra.data(), rb.data(), pixels, rowBits, true)) << "row " << k;
              } else {
                EXPECT_TRUE(samePixels(a, b, pixels, rowBits, stream)) << "row " << k;
              }
            } else {
              EXPECT_EQ(0, memcmp(a, b, stride)) << "row " << k;
            }
          }
        }
      }
    }
  }
}

// Where the image store puts a caller's bytes: byte streams or library words, channel order,
// inversion and bottom-up rows.
TEST_F(BandStoreTest, ImageStorePlacesPixelsByTheFlags) {
  struct Case {
    const char* name;
    uint32_t bits, flags;
    // image row of caller row 0 (put from row 1), and pixel (channel c, x) of that row
    int32_t row;
    uint8_t channel0x0, channel2x0, channel0x1;
  } cases[] = {
      // Caller row: bytes 10 11 12 13 14 15 ...
      {"grey words", 8, 0, 1, 13, 13, 12},
      {"grey stream", 8, kBandByteStream, 1, 10, 10, 11},
      {"grey inverted", 8, kBandByteStream | kBandInvert, 1, 0xF5, 0xF5, 0xF4},
      {"grey bottom-up", 8, kBandByteStream | kBandBottomUp, 2, 10, 10, 11},
      {"rgb stream, channel 2 first", 24, kBandByteStream, 1, 12, 10, 15},
      {"rgb stream, channel 0 first", 24, kBandByteStream | kBandChannelOrder, 1, 10, 12, 13},
      {"rgb words", 24, kBandChannelOrder, 1, 13, 11, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixrBandStore store(state);
    const uint32_t stride = static_cast<uint32_t>(RowBytes(4, c.bits, 4));
    ASSERT_EQ(kBandOk, store.Create(4, 4, c.bits, stride, c.flags));
    std::vector<uint8_t> row(stride);
    for (uint32_t i = 0; i < stride; ++i) row[i] = static_cast<uint8_t>(10 + i);
    ASSERT_EQ(kBandOk, store.PutRows(row.data(), 1, 1));
    pixr* p = store.StoreImage();
    ASSERT_NE(nullptr, p);
    pixr* c0 = c.bits == 24 ? p->channels[0] : p;
    pixr* c2 = c.bits == 24 ? p->channels[2] : p;
    EXPECT_EQ(c.channel0x0, pixelAt(c0, 0, c.row));
    EXPECT_EQ(c.channel2x0, pixelAt(c2, 0, c.row));
    EXPECT_EQ(c.channel0x1, pixelAt(c0, 1, c.row));
    // The frame stays clear and the other rows untouched.
    EXPECT_EQ(0u, pixelAt(c0, -1, c.row));
    EXPECT_EQ(0u, pixelAt(c0, 4, c.row));
    EXPECT_EQ(0u, pixelAt(c0, 0, c.row == 1 ? 2 : 1));
  }
}

// The memory store keeps caller rows transformed: words byte-reversed with flag 2, bytes
// inverted with flag 1, the rows just copied reversed with flag 8.
TEST_F(BandStoreTest, MemoryStoreTransformsTheStoredRows) {
  MemoryBandStore store;
  ASSERT_EQ(kBandOk, store.Create(6, 5, 8, 6, kBandByteStream | kBandInvert | kBandBottomUp));
  const uint8_t rows[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(kBandOk, store.PutRows(rows, 1, 2));
  const uint8_t* m = store.StoreMemory();
  ASSERT_NE(nullptr, m);
  // Row 1 holds caller row 1: 7 8 9 10 | 11 12 reversed to 10 9 8 7 | 12 11, inverted.
  const uint8_t want1[6] = {0xF5, 0xF6, 0xF7, 0xF8, 0xF3, 0xF4};
  const uint8_t want2[6] = {0xFB, 0xFC, 0xFD, 0xFE, 0xF9, 0xFA};
  EXPECT_EQ(0, memcmp(want1, m + 6, 6));
  EXPECT_EQ(0, memcmp(want2, m + 12, 6));
  EXPECT_EQ(0, m[0]);  // row 0 untouched
  EXPECT_EQ(30u, store.BandBytes());
  EXPECT_EQ(6u, store.BytesPerLine());

  // A stride wider than the pixels: the block holds whole rows of it.
  MemoryBandStore wide;
  ASSERT_EQ(kBandOk, wide.Create(4, 3, 8, 64, 0));
  EXPECT_EQ(192u, wide.BandBytes());
  const std::vector<uint8_t> in = pattern(3 * 64, 5);
  ASSERT_EQ(kBandOk, wide.PutRows(in.data(), 0, 3));
  std::vector<uint8_t> out(3 * 64);
  ASSERT_EQ(kBandOk, wide.GetRows(out.data(), 0, 3));
  EXPECT_EQ(in, out);
}

// Rows are clipped to the band in every slot, the first row included.
TEST_F(BandStoreTest, RowsAreClippedToTheBand) {
  for (bool image : {true, false}) {
    SCOPED_TRACE(image ? "image" : "memory");
    auto store = make(image);
    ASSERT_EQ(kBandOk, store->Create(8, 100, 8, 8, kBandByteStream));
    const std::vector<uint8_t> in = pattern(10 * 8, 3);
    ASSERT_EQ(kBandOk, store->PutRows(in.data(), 95, 10));
    std::vector<uint8_t> out(10 * 8, 0xEE);
    ASSERT_EQ(kBandOk, store->GetRows(out.data(), 95, 10));
    EXPECT_EQ(0, memcmp(in.data(), out.data(), 5 * 8));  // five rows converted
    EXPECT_EQ(0xEE, out[5 * 8]);                         // the rest of the buffer untouched
    EXPECT_EQ(kBandOk, store->PutRows(in.data(), 100, 10));
    EXPECT_EQ(kBandOk, store->PutRows(in.data(), 0xFFFFFFFFu, 10));
    EXPECT_EQ(kBandOk, store->GetRows(out.data(), 100, 10));
    EXPECT_EQ(kBandOk, store->ClearRows(97, 50));
    EXPECT_EQ(kBandOk, store->ClearRows(1000, 1));
    ASSERT_EQ(kBandOk, store->GetRows(out.data(), 95, 5));
    EXPECT_EQ(0, memcmp(in.data(), out.data(), 2 * 8));
    for (uint32_t i = 2 * 8; i < 5 * 8; ++i) EXPECT_EQ(0, out[i]) << i;
  }
}

TEST_F(BandStoreTest, RefusalsAndSizes) {
  for (bool image : {true, false}) {
    SCOPED_TRACE(image ? "image" : "memory");
    auto store = make(image);
    const uint8_t row[8] = {};
    uint8_t out[8] = {};
    // Nothing made yet.
    EXPECT_EQ(kBandBadArgument, store->PutRows(row, 0, 1));
    EXPECT_EQ(kBandBadArgument, store->GetRows(out, 0, 1));
    EXPECT_EQ(kBandBadArgument, store->ClearRows(0, 1));
    // Zero sizes.
    EXPECT_EQ(kBandLibraryError, store->Create(0, 4, 8, 8, 0));
    EXPECT_EQ(kBandLibraryError, store->Create(4, 0, 8, 8, 0));
    EXPECT_EQ(kBandLibraryError, store->Create(4, 4, 0, 8, 0));
    EXPECT_EQ(kBandLibraryError, store->Create(4, 4, 8, 0, 0));
    EXPECT_FALSE(store->allocated());
    ASSERT_EQ(kBandOk, store->Create(4, 4, 8, 8, 0));
    // A key that is not the stride is refused, and so are missing rows.
    EXPECT_EQ(kBandBadArgument, store->PutRowsChecked(row, 0, 1, 4));
    EXPECT_EQ(kBandBadArgument, store->PutRowsChecked(nullptr, 0, 1, 8));
    EXPECT_EQ(kBandBadArgument, store->GetRows(nullptr, 0, 1));
    EXPECT_EQ(kBandOk, store->PutRowsChecked(row, 0, 1, 8));
    // A second Create replaces the first store.
    EXPECT_EQ(kBandOk, store->Create(4, 2, 8, 4, 0));
    EXPECT_EQ(2u, store->height());
    EXPECT_EQ(kBandOk, store->Free());
    EXPECT_FALSE(store->allocated());
    EXPECT_EQ(0u, store->width());
  }
  MemoryBandStore memory;
  EXPECT_EQ(kBandBadArgument, memory.PutRowsChecked(nullptr, 0, 0, 0));
  uint8_t buffer[16] = {};
  EXPECT_EQ(kBandLibraryError, memory.Attach(4, 4, 8, 4, 100, 100, buffer, 0));
  ASSERT_EQ(kBandOk, memory.Create(4, 4, 8, 4, 0));
  uint8_t* starts[3] = {};
  EXPECT_EQ(kBandLibraryError, memory.GetPlaneStarts(starts));
  EXPECT_EQ(nullptr, memory.StoreImage());
  EXPECT_EQ(kBandOk, memory.PutRowsChecked(buffer, 0, 4, 4));
  EXPECT_EQ(kBandBadArgument, memory.PutRowsChecked(buffer, 0, 0, 4));
}

TEST_F(BandStoreTest, ImageStoreShapes) {
  PixrBandStore store(state);
  EXPECT_EQ(kBandBadArgument, store.Create(4, 4, 16, 8, 0));
  EXPECT_EQ(kBandBadArgument, store.Create(4, 4, 2, 8, 0));
  EXPECT_FALSE(store.allocated());
  ASSERT_EQ(kBandOk, store.Create(5, 3, 24, 15, 0));
  pixr* p = store.StoreImage();
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(3, p->channelCount);
  EXPECT_EQ(nullptr, store.StoreMemory());
  uint8_t* starts[3] = {};
  ASSERT_EQ(kBandOk, store.GetPlaneStarts(starts));
  for (int c = 0; c < 3; ++c) {
    uint8_t* want = nullptr;
    ASSERT_EQ(0u, w_getPixrImageStart(state, p->channels[c], &want));
    EXPECT_EQ(want, starts[c]) << c;
  }
  int32_t natural = 0;
  ASSERT_EQ(0u, w_getPixrNaturalBytesPerLine(state, p, &natural));
  EXPECT_EQ(uint64_t(natural), store.BytesPerLine());
  EXPECT_EQ(uint64_t(natural) * 3, store.BandBytes());
  store.SetInvert(true);
  EXPECT_EQ(uint32_t{kBandInvert}, store.flags());
  store.SetInvert(false);
  EXPECT_EQ(0u, store.flags());

  // Attach copies the caller's buffer through a framed copy the library does not provide: it
  // fails with 1 and leaves no image behind.
  uint8_t buffer[64] = {};
  EXPECT_EQ(kBandLibraryError, store.Attach(8, 4, 8, 16, 100u << 16, 100u << 16, buffer, 0));
  EXPECT_FALSE(store.allocated());
  EXPECT_EQ(nullptr, store.StoreImage());
  EXPECT_EQ(0u, store.BytesPerLine());
  EXPECT_EQ(kBandLibraryError, store.Attach(8, 4, 8, 16, 0, 0, nullptr, 0));
}

}  // namespace
