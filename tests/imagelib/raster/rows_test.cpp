// Tests of the row layer: byte-swap converters, packed 24-bit rows, row copies and masks.

#include "imagelib/rows.h"

#include <array>
#include <cstring>
#include <vector>

#include "tests/imagelib/ipfixture.h"

namespace {

TEST_F(IpTest, SwapConvertersReverseEachWordAndOptionallyInvert) {
  IpSwapRowFn slot1 = nullptr, slot2 = nullptr, slot3 = nullptr;
  ip_getSwapRowFunc(state, 0, 0, &slot1, &slot2, &slot3);
  EXPECT_EQ(ip_swapRow0, slot2);
  EXPECT_EQ(nullptr, slot1);
  ip_getSwapRowFunc(state, 1, 1, &slot1, &slot2, &slot3);
  EXPECT_EQ(ip_swapInvRow1, slot1);
  ip_getSwapRowFunc(state, 1, 7, nullptr, nullptr, &slot3);
  EXPECT_EQ(ip_swapInvRow2, slot3);

  const uint8_t in[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  uint8_t out[12] = {};
  ip_swapRow2(state, in, out, 3);
  const uint8_t want[12] = {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9};
  EXPECT_EQ(0, memcmp(want, out, 12));
  ip_swapInvRow0(state, in, out, 1);
  const uint8_t inv[4] = {0xFB, 0xFC, 0xFD, 0xFE};
  EXPECT_EQ(0, memcmp(inv, out, 4));
  uint8_t same[12];
  memcpy(same, in, 12);
  ip_swapRow1(state, same + 1, same + 1, 2);  // in place, unaligned
  const uint8_t wantSame[12] = {1, 5, 4, 3, 2, 9, 8, 7, 6, 10, 11, 12};
  EXPECT_EQ(0, memcmp(wantSame, same, 12));
}

TEST_F(IpTest, RowConverterSlotsAndRefusals) {
  IpSwapRowFn one = nullptr;
  IpPlanesRowFn three = nullptr;
  EXPECT_EQ(kIpBadParam, ip_getRowConverter(state, 0, 0, 0, &one, nullptr, nullptr, nullptr));
  EXPECT_EQ(0u, ip_getRowConverter(state, 0, 0, 0, nullptr, &one, nullptr, nullptr));
  EXPECT_EQ(ip_swapRow0, one);
  EXPECT_EQ(kIpBadParam, ip_getRowConverter(state, 0, 1, 1, &one, &one, &one, nullptr));
  EXPECT_EQ(0u, ip_getRowConverter(state, 0, 0, 1, nullptr, nullptr, nullptr, &three));
  EXPECT_EQ(ip_packedToPlanesRow, three);
  EXPECT_EQ(0u, ip_getRowConverter(state, 0, 2, 1, nullptr, nullptr, nullptr, &three));
  EXPECT_EQ(ip_planesToPackedRow, three);
}

// Rows of every length around the sixteen-pixel steps: each packed pixel is blue, green, red
// of the planes' pixel, nothing written past the row, and back again.
TEST_F(IpTest, PlanesToPackedRowsOfEveryLength) {
  for (int32_t pixels = 0; pixels <= 70; ++pixels) {
    SCOPED_TRACE(pixels);
    const size_t planeBytes = 4 * size_t((pixels + 3) / 4);
    std::vector<uint8_t> red(planeBytes), green(planeBytes), blue(planeBytes);
    for (int32_t x = 0; x < pixels; ++x) {
      red[x ^ 3] = uint8_t(7 * x + 1);
      green[x ^ 3] = uint8_t(255 - 3 * x);
      blue[x ^ 3] = uint8_t(x * x);
    }
    std::vector<uint8_t> packed(3 * size_t(pixels) + 16, 0xCC);
    ip_planesToPackedRow(state, packed.data(), red.data(), green.data(), blue.data(), pixels);
    for (int32_t x = 0; x < pixels; ++x) {
      ASSERT_EQ(uint8_t(x * x), packed[3 * x]) << x;
      ASSERT_EQ(uint8_t(255 - 3 * x), packed[3 * x + 1]) << x;
      ASSERT_EQ(uint8_t(7 * x + 1), packed[3 * x + 2]) << x;
    }
    for (size_t i = 3 * size_t(pixels); i < packed.size(); ++i) ASSERT_EQ(0xCC, packed[i]) << i;
    std::vector<uint8_t> r2(planeBytes), g2(planeBytes), b2(planeBytes);
    ip_packedToPlanesRow(state, packed.data(), r2.data(), g2.data(), b2.data(), pixels);
    EXPECT_EQ(red, r2);
    EXPECT_EQ(green, g2);
    EXPECT_EQ(blue, b2);
  }
}

TEST_F(IpTest, PlanesAndPackedPixelsRoundTrip) {
  // Two words per plane; pixel x of a plane at byte x ^ 3.
  std::array<uint8_t, 8> red{}, green{}, blue{};
  for (int x = 0; x < 5; ++x) {
    red[x ^ 3] = uint8_t(10 + x);
    green[x ^ 3] = uint8_t(20 + x);
    blue[x ^ 3] = uint8_t(30 + x);
  }
  std::array<uint8_t, 16> packed;
  packed.fill(0xCC);
  ip_planesToPackedRow(state, packed.data(), red.data(), green.data(), blue.data(), 5);
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(30 + x, packed[3 * x]);  // blue, green, red
    EXPECT_EQ(20 + x, packed[3 * x + 1]);
    EXPECT_EQ(10 + x, packed[3 * x + 2]);
  }
  EXPECT_EQ(0xCC, packed[15]);  // 15 bytes written
  std::array<uint8_t, 8> r2{}, g2{}, b2{};
  ip_packedToPlanesRow(state, packed.data(), r2.data(), g2.data(), b2.data(), 5);
  EXPECT_EQ(red, r2);
  EXPECT_EQ(green, g2);
  EXPECT_EQ(blue, b2);
}

TEST_F(IpTest, FlippedRowDriversPairFirstBufferRowWithLastImageRow) {
  pixr* p = make(8, 3, 8);
  uint8_t* start = p->data + 32 * p->bytesPerLine + 32;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 8; ++x) setPixelAt(p, x, y, uint32_t(16 * y + x));
  }
  uint8_t pc[3 * 8];
  ASSERT_EQ(0u, ip_applyRowsFlipped(state, pc, start, 3, 0, 8, p->bytesPerLine, 1));
  for (int k = 0; k < 3; ++k) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(16 * (2 - k) + x, pc[8 * k + x]);
  }
  pc[0] = 0x77;
  ASSERT_EQ(0u, ip_applyRowsFlipped(state, pc, start, 3, 1, 8, p->bytesPerLine, 0));
  EXPECT_EQ(0x88u, pixelAt(p, 0, 2));
  EXPECT_EQ(uint32_t(~(16 * 0 + 5) & 0xFF), pixelAt(p, 5, 0));

  pixr* rgb = make(5, 2, 8, kPixrFrame, 3);
  for (int c = 0; c < 3; ++c) setPixelAt(rgb->channels[c], 4, 1, uint32_t(100 + c));
  uint8_t packed[2 * 16] = {};
  uint8_t* s[3];
  const int32_t line = rgb->channels[0]->bytesPerLine;  // a container has no fields of its own
  for (int c = 0; c < 3; ++c) s[c] = rgb->channels[c]->data + 32 * line + 32;
  ASSERT_EQ(0u, ip_packPlanesRows(state, packed, s[0], s[1], s[2], 2, 5, 16, line, 1));
  EXPECT_EQ(102, packed[12]);  // image row 1 is packed row 0
  EXPECT_EQ(101, packed[13]);
  EXPECT_EQ(100, packed[14]);
}

TEST_F(IpTest, RowCopiesAtByteOffsets) {
  // Source at byte offset 1, five bytes: two destination words, the second masked.
  alignas(4) uint8_t src[12] = {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0, 0};
  uint32_t words[2];
  memcpy(words, src, 8);
  alignas(4) uint8_t dst[16];
  memset(dst, 0xEE, sizeof dst);
  ip_copyRowAtByteOffset(state, dst, src + 1, 5, 4, 0xFF000000u);
  uint32_t out[4];
  memcpy(out, dst, 16);
  EXPECT_EQ(0u, out[0]);  // margin
  EXPECT_EQ((words[0] << 8) | (words[1] >> 24), out[1]);
  EXPECT_EQ((words[1] << 8) & 0xFF000000u, out[2]);
  EXPECT_EQ(0u, out[3]);  // margin after

  // The reverse placement: an aligned source into a destination at byte offset 2.
  alignas(4) uint8_t row[12];
  memset(row, 0xEE, sizeof row);
  const uint32_t in[2] = {0x11223344u, 0x55667788u};
  ip_copyRowShifted(state, row + 2, in, 8);
  uint32_t got[3];
  memcpy(got, row, 12);
  EXPECT_EQ(0xEEEE1122u, got[0]);
  EXPECT_EQ(0x33445566u, got[1]);
  EXPECT_EQ(0x7788EEEEu, got[2]);

  // Only rows whose last word has bits under the test mask are written.
  uint32_t ends[3] = {0xFFFFFFFFu, 0xFFFF0000u, 0x0000FFFFu};
  ASSERT_EQ(
      0u, ip_maskRowEnds(state, reinterpret_cast<uint8_t*>(ends), 4, 3, 0xFF000000u, 0x00FFFFFFu));
  EXPECT_EQ(0xFF000000u, ends[0]);
  EXPECT_EQ(0xFF000000u, ends[1]);
  EXPECT_EQ(0x00000000u, ends[2]);
}

TEST_F(IpTest, CopyRowsShiftedCopiesTheImageAreaAndClearsPadBits) {
  pixr* a = make(37, 4, 4);
  pixr* b = make(37, 4, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 40; ++x) setPixelAt(a, x, y, uint32_t((x + y) & 15));
  }
  ASSERT_EQ(
      0u, i_copyRowsShifted(state, a->data, 101, 68, 4, a->bytesPerLine, b->data, b->bytesPerLine));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(x < 37 ? uint32_t((x + y) & 15) : 0u, pixelAt(b, x, y)) << x << "," << y;
    }
  }
}

}  // namespace
