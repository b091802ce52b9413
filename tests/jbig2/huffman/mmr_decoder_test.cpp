// The MMR decoder object: its code tables against T.4 codes written out here, the leading-zero
// count, a decoder used for several bitmaps in turn, a line painted with both colours into a
// row, and the T.4 kinds it does not provide.

#include <gtest/gtest.h>

#include <vector>

#include "faxenc.h"
#include "jbig2/jb2.h"
#include "tests/jbig2/support/page_decoders.h"

namespace {

// Codes of ITU-T T.4 tables 1 to 3 (first bit first) and the run each stands for.
struct Printed {
  bool black;
  uint32_t run;
  const char* bits;
};
constexpr Printed kSomeCodes[] = {
    {false, 0, "00110101"},        {false, 1, "000111"},         {false, 63, "00110100"},
    {false, 64, "11011"},          {false, 1728, "010011011"},   {false, 1792, "00000001000"},
    {false, 2560, "000000011111"}, {true, 0, "0000110111"},      {true, 2, "11"},
    {true, 63, "000001100111"},    {true, 64, "0000001111"},     {true, 1728, "0000001100101"},
    {true, 1856, "00000001100"},   {true, 2560, "000000011111"},
};

uint32_t valueOf(const char* bits, uint32_t* length) {
  uint32_t v = 0;
  for (*length = 0; bits[*length] != '\0'; ++*length) v = v << 1 | (bits[*length] == '1');
  return v;
}

TEST(MmrDecoder, CodeTablesHoldTheT4Codes) {
  mmrInitTables();
  for (const Printed& p : kSomeCodes) {
    uint32_t length = 0;
    const uint32_t code = valueOf(p.bits, &length);
    const MmrCode& listed = p.run < 64 ? mmrT4CodeTables[p.black ? 1 : 0][p.run]
                                       : mmrT4CodeTables[p.black ? 3 : 2][p.run / 64];
    EXPECT_EQ(listed.code, code) << p.bits;
    EXPECT_EQ(listed.length, length) << p.bits;
    // Looked up by the next 13 bits, whatever follows the code.
    for (uint32_t tail : {0u, (1u << (13 - length)) - 1}) {
      const uint32_t next13 = code << (13 - length) | tail;
      const MmrCodeTable* t = mmrCodeTable(p.black ? 1 : 0);
      const uint16_t e =
          (next13 >> 9) != 0 ? t->shortCodes[next13 >> 4] : t->longCodes[next13 & 0x1ff];
      EXPECT_EQ(e >> 4, p.run) << p.bits;
      EXPECT_EQ(e & 15u, length) << p.bits;
    }
  }
  // The EOL (000000000001) is no run code of either colour.
  for (int32_t black : {0, 1}) {
    EXPECT_EQ(mmrCodeTable(black)->longCodes[0x002], 0);
    EXPECT_EQ(mmrCodeTable(black)->longCodes[0x003], 0);
  }
  EXPECT_EQ(mmrCountLeadingZeros(0), 32);
  EXPECT_EQ(mmrCountLeadingZeros(1), 31);
  EXPECT_EQ(mmrCountLeadingZeros(0x80000000u), 0);
  EXPECT_EQ(mmrCountLeadingZeros(0x00800000u), 8);
  EXPECT_EQ(mmrCountLeadingZeros(0x00010000u), 15);
}

faxenc::Bitmap stripes(int32_t w, int32_t h, int32_t phase) {
  faxenc::Bitmap b(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) b.at(x, y) = ((x + y + phase) / 3) % 2;
  }
  return b;
}

TEST(MmrDecoder, OneDecoderServesSeveralBitmaps) {
  VekState* state = jb2test::newState(nullptr);
  MmrDecoder* d = nullptr;
  ASSERT_EQ(mmrNewDecoder(&d, state, 7), kJb2Ok);
  for (int32_t phase : {0, 1, 2}) {
    const int32_t w = 70 + phase * 40, h = 5 + phase;
    const faxenc::Bitmap want = stripes(w, h, phase);
    const std::vector<uint8_t> data = faxenc::encodeT6(want, true);
    const int32_t words = (w + 31) / 32;
    std::vector<uint32_t> rows(static_cast<size_t>(words) * h, 0);
    uint32_t left = 99;
    ASSERT_EQ(mmrDecodeWith(d, rows.data(), w, h, words, 0, w - 1, h - 1, data.data(),
                            static_cast<uint32_t>(data.size()), 1, &left),
              kJb2Ok);
    EXPECT_EQ(left, 0u) << phase;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        ASSERT_EQ((rows[static_cast<size_t>(y) * words + x / 32] >> (31 - x % 32)) & 1,
                  want.at(x, y))
            << phase << " " << x << "," << y;
      }
    }
  }
  // Only T.6 is provided.
  const uint8_t byte = 0;
  EXPECT_EQ(mmrSetInput(d, &byte, 1, 8, 0), kJb2NotProvided);
  EXPECT_EQ(mmrSetInput(d, &byte, 1, 8, 2), kJb2NotProvided);
  mmrFreeDecoder(&d);
  EXPECT_EQ(d, nullptr);
  VekState_destroy(&state);
}

// A line with black at columns 2 to 4 and 9, painted from column 1 to 8 at bit 36 of a row of
// ones: bits 36 to 43 become the line's columns 1 to 8, everything else stays.
TEST(MmrDecoder, PaintingARowWritesBothColoursInItsRangeOnly) {
  VekState* state = jb2test::newState(nullptr);
  faxenc::Bitmap line(12, 1);
  for (int32_t x : {2, 3, 4, 9}) line.at(x, 0) = 1;
  const std::vector<uint8_t> data = faxenc::encodeT6(line, true);
  MmrDecoder* d = nullptr;
  ASSERT_EQ(mmrNewDecoder(&d, state, 0), kJb2Ok);
  ASSERT_EQ(mmrSetInput(d, data.data(), static_cast<uint32_t>(data.size()), 12, -1), kJb2Ok);
  ASSERT_EQ(mmrDecodeLine(d), kJb2Ok);
  uint32_t row[3] = {~0u, ~0u, ~0u};
  mmrPaintRow(d, row, 36, 1, 9);
  // Columns 1 to 8 are white, black, black, black, white, white, white, white.
  EXPECT_EQ(row[0], ~0u);
  EXPECT_EQ(row[1], 0xF70FFFFFu);
  EXPECT_EQ(row[2], ~0u);
  uint32_t clear[3] = {0, 0, 0};
  mmrFillBlackRuns(d, clear, 0, 0, 12);
  EXPECT_EQ(clear[0], 0x38400000u);  // columns 2, 3, 4 and 9
  EXPECT_EQ(mmrReadEOFB(d), 2);
  EXPECT_EQ(mmrDecodeLine(d), kJb2Ok);  // past the data: white lines
  mmrFreeDecoder(&d);
  VekState_destroy(&state);
}

}  // namespace
