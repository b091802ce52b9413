// Line readers and writers: polarity, channel order, direction, word swapping, planar reads,
// bounce rows for odd strides, line ranges, short strides, and the writer's frame clearing.

#include "reader/render/image_task.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/api/vu_api.h"
#include "reader/images/image.h"

namespace {

// Byte x of row r of a one-channel record, in the library's order (x ^ 3 in its word).
uint8_t& at(pixr* p, uint32_t r, uint32_t x) {
  // The pixels start inside a frame: that many whole lines down, then frame x depth / 8 bytes
  // along. A frame of 32 at depth 1 is 32 lines and 4 bytes. The 64-bit products keep large
  // records from overflowing.
  uint8_t* start = p->data + int64_t{p->frame} * p->bytesPerLine + p->frame * p->depth / 8;
  // Bytes are reversed within 32-bit words, so byte 0 is stored at offset 3 and byte 5 at offset
  // 6.
  return start[int64_t{r} * p->bytesPerLine + (x ^ 3)];
}

pixr* channel(pixr* p, int c) {
  // A one-channel record is its own channel whatever c is; otherwise c counts from 0, red first.
  return p->channelCount == 1 ? p : p->channels[c];
}

// Fixture with one instance per test. Images and tasks are passed as handles, as a caller of the
// public interface would do, and Lib gives the library record behind an image so that a test can
// set or check stored bytes directly. The record stays the image's, so a test must not free it or
// use it after the image is destroyed.
class Tasks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VU_CreateInstance(nullptr, nullptr, &inst_), 0); }
  void TearDown() override { VU_DestroyInstance(inst_); }
  uint32_t Make(uint32_t w, uint32_t h, uint32_t type) {
    uint32_t id = 0;
    EXPECT_EQ(VU_CreateImage(inst_, w, h, 300, 300, type, &id), 0);
    return id;
  }
  pixr* Lib(uint32_t id) { return FindHandleAs<Image>(id)->library(); }
  uint32_t Reader(uint32_t image, uint32_t flags, uint32_t stride) {
    uint32_t id = 0;
    EXPECT_EQ(VU_CreateReader(inst_, image, flags, stride, 0, nullptr, &id), 0);
    return id;
  }
  uint32_t inst_ = 0;
};

TEST_F(Tasks, BilevelPolarity) {
  const uint32_t img = Make(16, 2, kImageBilevel);
  at(Lib(img), 0, 0) = 0xF0;
  at(Lib(img), 0, 1) = 0x0F;
  for (uint32_t flags : {0u, 4u}) {
    uint32_t r = Reader(img, flags, 4);
    uint8_t row[4] = {};
    ASSERT_EQ(VU_TaskRead(r, row, 0, 1), 0);
    // Set bits are black: read with flags 0 a bilevel row comes out inverted.
    EXPECT_EQ(row[0], flags == 0 ? 0x0F : 0xF0) << flags;
    EXPECT_EQ(row[1], flags == 0 ? 0xF0 : 0x0F) << flags;
    VU_DestroyTask(r);
  }
  // A grey row is inverted with flag 4 only.
  const uint32_t grey = Make(4, 1, kImageGray8);
  at(Lib(grey), 0, 2) = 10;
  for (uint32_t flags : {0u, 4u}) {
    uint32_t r = Reader(grey, flags, 4);
    uint8_t row[4] = {};
    ASSERT_EQ(VU_TaskRead(r, row, 0, 1), 0);
    // Inverting a grey byte takes it from 255: 10 becomes 245.
    EXPECT_EQ(row[2], flags == 0 ? 10 : 245);
    VU_DestroyTask(r);
  }
}

TEST_F(Tasks, RgbChannelOrder) {
  const uint32_t img = Make(2, 1, kImageRgb24);
  for (int c = 0; c < 3; ++c) {
    // Six different values, so a byte in the output row tells which channel and pixel it came
    // from.
    at(channel(Lib(img), c), 0, 0) = static_cast<uint8_t>(10 + c);  // red 10, green 11, blue 12
    at(channel(Lib(img), c), 0, 1) = static_cast<uint8_t>(20 + c);
  }
  // Blue comes first unless the order is kept. Word swapping works on the finished row: 10 11 12
  // 20 | 21 22 0 0 turns into 20 12 11 10 | 0 0 22 21, so the padding moves in front of the last
  // two bytes.
  const struct {
    uint32_t flags;
    std::vector<uint8_t> bytes;
  } cases[] = {{0, {12, 11, 10, 22, 21, 20}},
               {kTaskKeepOrder, {10, 11, 12, 20, 21, 22}},
               {kTaskKeepOrder | kTaskPolarity, {245, 244, 243, 235, 234, 233}},
               {kTaskKeepOrder | kTaskSwapWords, {20, 12, 11, 10, 0, 0, 22, 21}}};
  for (const auto& c : cases) {
    uint32_t r = Reader(img, c.flags, 8);
    std::vector<uint8_t> row(8, 0);
    ASSERT_EQ(VU_TaskRead(r, row.data(), 0, 1), 0);
    // Six bytes are pixels. The unswapped cases compare just those, while the swapped one needs
    // both whole words.
    row.resize(c.bytes.size());
    EXPECT_EQ(row, c.bytes) << c.flags;
    VU_DestroyTask(r);
  }
  // The image itself is left as it was.
  EXPECT_EQ(at(channel(Lib(img), 0), 0, 0), 10);
}

TEST_F(Tasks, PlanarReadsAndTheChannelArgument) {
  const uint32_t img = Make(4, 2, kImageRgb24);
  at(channel(Lib(img), 2), 1, 3) = 77;
  uint32_t r = Reader(img, kTaskPlanar, 4);
  uint8_t row[8] = {};
  // In planar reads the channel argument counts from 1, so 3 is the blue record that channel()
  // calls 2. Two rows are read, and the marked byte is found in the second, one stride of 4
  // further on.
  EXPECT_EQ(VU_TaskRead(r, row, 3, 2), 0);
  EXPECT_EQ(row[4 + 3], 77);
  memset(row, 0x33, sizeof row);
  EXPECT_EQ(VU_TaskRead(r, row, 4, 1), ZK_RESULT_BADPARAM);
  EXPECT_EQ(row[0], 0x33);  // nothing read
  VU_DestroyTask(r);
}

TEST_F(Tasks, OddStrideGoesThroughABounceRow) {
  const uint32_t img = Make(333, 2, kImageRgb24);
  at(channel(Lib(img), 0), 1, 332) = 9;  // the last pixel's red byte
  uint32_t r = 0;
  ASSERT_EQ(VU_CreateReader(inst_, img, kTaskKeepOrder, 999, 0, nullptr, &r), 0);
  auto* reader = static_cast<PixrLineReader*>(FindTask(r));
  // A row of 333 x 3 = 999 bytes is not a whole number of words. The reader builds it in a row of
  // its own of 1000 bytes and copies 999 of them to the caller.
  EXPECT_EQ(reader->bounceSize(), 1000u);
  EXPECT_EQ(reader->copyBytes(), 999u);
  // The one extra byte is a guard: copying the rounded 1000 bytes for the last line would
  // overwrite it.
  std::vector<uint8_t> buf(2 * 999 + 1, 0xEE);
  ASSERT_EQ(VU_TaskRead(r, buf.data(), 0, 2), 0);
  // Row 1 starts at 999, and pixel 332 is 332 x 3 = 996 bytes into it, red first.
  EXPECT_EQ(buf[999 + 996], 9);
  EXPECT_EQ(buf[2 * 999], 0xEE);  // exactly stride bytes per line
  VU_DestroyTask(r);
  ASSERT_EQ(VU_CreateReader(inst_, img, 0, 1000, 0, nullptr, &r), 0);
  // A stride of 1000 is a multiple of 4 and holds the rounded row, so lines go straight to the
  // caller's buffer.
  EXPECT_EQ(static_cast<PixrLineReader*>(FindTask(r))->bounceSize(), 0u);
  VU_DestroyTask(r);
}

TEST_F(Tasks, ShortStridesAreRefusedBeforeAnythingIsCopied) {
  const uint32_t img = Make(10, 2, kImageRgb24);
  // 28 is a multiple of 4, so the refusal comes from the length alone. Creating the task succeeds;
  // the stride is checked when lines are moved.
  uint32_t r = Reader(img, 0, 28);  // one row is 30 bytes
  std::vector<uint8_t> buf(64, 0x44);
  EXPECT_EQ(VU_TaskRead(r, buf.data(), 0, 1), ZK_RESULT_BADPARAM);
  EXPECT_EQ(buf[0], 0x44);
  VU_DestroyTask(r);
  uint32_t w = 0;
  ASSERT_EQ(VU_CreateLineTask(inst_, img, 0, 28, 0, 0, &w), 0);
  EXPECT_EQ(VU_TaskWrite(w, buf.data(), 0, 1), ZK_RESULT_BADPARAM);
  // The buffer holds 0x44, so a 0 here means that the refused write did not reach the image.
  EXPECT_EQ(at(channel(Lib(img), 0), 0, 0), 0);
  VU_DestroyTask(w);
}

TEST_F(Tasks, LineRanges) {
  const uint32_t img = Make(8, 100, kImageGray8);
  // The first byte of a row is its number, which lets the checks below tell the rows apart.
  for (uint32_t r = 0; r < 100; ++r) at(Lib(img), r, 0) = static_cast<uint8_t>(r);
  std::vector<uint8_t> buf(8 * 12, 0);
  uint32_t top = Reader(img, 0, 8);
  // Rows 90 to 99 just fit. Starting at 91, ten lines would need row 100, and a start of 101 is
  // past the end by itself.
  EXPECT_EQ(VU_TaskReadAt(top, buf.data(), 0, 0, 0, 90, 10), 0);
  EXPECT_EQ(buf[0], 90);
  EXPECT_EQ(buf[8 * 9], 99);
  EXPECT_EQ(VU_TaskReadAt(top, buf.data(), 0, 0, 0, 91, 10), ZK_RESULT_BADPARAM);
  EXPECT_EQ(VU_TaskReadAt(top, buf.data(), 0, 0, 0, 101, 1), ZK_RESULT_BADPARAM);
  // Reading on continues at the cursor; a read past the last row is refused.
  EXPECT_EQ(VU_TaskRead(top, buf.data(), 0, 1), ZK_RESULT_BADPARAM);
  EXPECT_EQ(VU_TaskReadAt(top, buf.data(), 0, 1, 0, 0, 1), ZK_RESULT_BADPARAM);  // r1 set
  EXPECT_EQ(buf[0], 0);  // but the read was made all the same
  VU_DestroyTask(top);
  uint32_t bottom = Reader(img, kTaskBottomUp, 8);
  EXPECT_EQ(VU_TaskRead(bottom, buf.data(), 0, 2), 0);
  EXPECT_EQ(buf[0], 99);
  EXPECT_EQ(buf[8], 98);
  // Bottom-up, line first counts from the last row: first 90 is row 9.
  EXPECT_EQ(VU_TaskReadAt(bottom, buf.data(), 0, 0, 0, 90, 10), 0);
  EXPECT_EQ(buf[0], 9);
  EXPECT_EQ(buf[8 * 9], 0);
  EXPECT_EQ(VU_TaskReadAt(bottom, buf.data(), 0, 0, 0, 90, 11), ZK_RESULT_BADPARAM);
  EXPECT_EQ(VU_TaskReadAt(bottom, buf.data(), 0, 0, 0, 100, 1), ZK_RESULT_BADPARAM);
  VU_DestroyTask(bottom);
}

TEST_F(Tasks, WriterRoundTripsInEveryLayout) {
  const uint32_t flagsList[] = {0,
                                kTaskKeepOrder,
                                kTaskBottomUp,
                                kTaskPolarity,
                                kTaskSwapWords,
                                kTaskKeepOrder | kTaskPolarity | kTaskSwapWords,
                                kTaskPlanar};
  for (uint32_t type : {kImageBilevel, kImageGray4, kImageGray8, kImageRgb24}) {
    for (uint32_t flags : flagsList) {
      const uint32_t img = Make(13, 5, type);
      const bool swap = (flags & kTaskSwapWords) != 0;
      const bool packed = type == kImageRgb24 && (flags & kTaskPlanar) == 0;
      const uint32_t planes = type == kImageRgb24 && !packed ? 3 : 1;
      const uint32_t bits = packed ? 24 : type == kImageRgb24 ? 8 : ImageTypeBits(type);
      // Size of the pixels, then the same rounded up to 32-bit words. Packed colour has 13 x 24 =
      // 312 bits, so 39 bytes and 40 in words.
      const uint32_t bytes = (13 * bits + 7) / 8;
      const uint32_t words = (13 * bits + 31) / 32 * 4;
      // Odd strides go through the bounce row; swapped rows are whole words.
      const uint32_t stride = swap ? words + 4 : bytes + 2;
      // (The view of a line below reads whole words, past the last line's stride.)
      std::vector<uint8_t> in(5 * stride + words), out(5 * stride + words, 0);
      // 37 is odd, so the pattern takes 256 bytes to repeat and a line moved to the wrong place
      // does not match.
      for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 37 + 5);
      uint32_t w = 0, r = 0;
      ASSERT_EQ(VU_CreateLineTask(inst_, img, flags, stride, 0, 0, &w), 0);
      ASSERT_EQ(VU_CreateReader(inst_, img, flags, stride, 0, nullptr, &r), 0);
      // A line as pixels: swapped rows are turned back into byte streams first.
      auto line = [&](const std::vector<uint8_t>& v, uint32_t k) {
        std::vector<uint8_t> row(v.begin() + k * stride, v.begin() + k * stride + words);
        // Swapping a second time undoes the swap. It must cover the whole words, because the row's
        // last bytes may lie in front of its padding.
        if (swap) SwapRowWordsRounded(row.data(), words);
        row.resize(bytes);
        // Bits after the last pixel are not kept by the image and are masked off. Thirteen bilevel
        // pixels leave 3 spare bits and a mask of 0xF8; a row of whole bytes gives 0 and keeps its
        // last byte entire.
        const uint32_t padBits = (8 - (13 * bits) % 8) % 8;
        row.back() &= static_cast<uint8_t>(0xFF << padBits);
        return row;
      };
      for (uint32_t c = 1; c <= planes; ++c) {
        // Planar passes name channels 1 to 3, the others pass 0. The same task is asked for five
        // lines per channel, so a channel must have its own cursor, or the second pass would start
        // past the last row.
        ASSERT_EQ(VU_TaskWrite(w, in.data(), planes == 3 ? c : 0, 5), 0);
        ASSERT_EQ(VU_TaskRead(r, out.data(), planes == 3 ? c : 0, 5), 0);
        for (uint32_t k = 0; k < 5; ++k) {
          ASSERT_EQ(line(out, k), line(in, k))
              << "type " << type << " flags " << flags << " line " << k;
        }
      }
      VU_DestroyTask(w);
      VU_DestroyTask(r);
      VU_DestroyImage(inst_, img);
    }
  }
}

TEST_F(Tasks, WriterLineRangeIsChecked) {
  const uint32_t img = Make(8, 4, kImageGray8);
  uint32_t w = 0;
  ASSERT_EQ(VU_CreateLineTask(inst_, img, 0, 8, 0, 0, &w), 0);
  std::vector<uint8_t> in(8 * 5, 1);
  // Five lines do not fit in four rows, and the call is refused as a whole: not even the first row
  // is written.
  EXPECT_EQ(VU_TaskWrite(w, in.data(), 0, 5), ZK_RESULT_BADPARAM);
  EXPECT_EQ(at(Lib(img), 0, 0), 0);
  auto* writer = static_cast<PlaneLineWriter*>(FindTask(w));
  EXPECT_EQ(writer->IsComplete(), 0);
  EXPECT_EQ(VU_TaskWrite(w, in.data(), 0, 4), 0);
  EXPECT_EQ(writer->IsComplete(), 1);
  EXPECT_EQ(writer->WriteLinesAt(in.data(), 0, 3, 2), ZK_RESULT_BADPARAM);
  // Completeness follows the cursors, not the pixels, so a writer that is reset counts as
  // unfinished although its rows are still in the image.
  writer->ResetCursors();
  EXPECT_EQ(writer->IsComplete(), 0);
  VU_DestroyTask(w);
}

TEST_F(Tasks, SwapWordFlagWriterClearsTheFrameAtItsEnd) {
  for (uint32_t flags : {0u, uint32_t{kTaskSwapWords}}) {
    const uint32_t img = Make(8, 2, kImageGray8);
    pixr* p = Lib(img);
    // The data pointer marks the start of the frame, not of the pixels, so this byte lies outside
    // the image proper.
    uint8_t* frameByte = p->data;  // top-left corner of the frame
    *frameByte = 0xAB;
    uint32_t w = 0;
    ASSERT_EQ(VU_CreateLineTask(inst_, img, flags, 8, 0, 0, &w), 0);
    // No line was written, so the clearing seen below comes from the end of the task itself, and
    // just for the writer with the swap flag.
    ASSERT_EQ(VU_DestroyTask(w), 0);
    EXPECT_EQ(*frameByte, flags != 0 ? 0 : 0xAB) << flags;
  }
}

TEST_F(Tasks, DefaultSlotsAndWriterImage) {
  const uint32_t img = Make(8, 2, kImageGray8);
  uint32_t r = Reader(img, 0, 8);
  uint8_t buf[16] = {};
  EXPECT_EQ(VU_TaskWrite(r, buf, 0, 1), ZK_RESULT_NOTIMPLEMENTED);
  // Any non-null start value will do: the refused call must still set the output to null.
  pixr* p = reinterpret_cast<pixr*>(&buf);
  EXPECT_EQ(VU_GetTaskImage(r, &p), ZK_RESULT_NOTIMPLEMENTED);
  EXPECT_EQ(p, nullptr);
  VU_DestroyTask(r);
}

TEST(SwapRowWords, WordsAndTails) {
  // Whole words are reversed, and so is a shorter tail, within its own length: 5 6 7 becomes 7 6
  // 5, two bytes change places and a single byte stays.
  uint8_t a[7] = {1, 2, 3, 4, 5, 6, 7};
  SwapRowWords(a, 7);
  EXPECT_EQ(std::vector<uint8_t>(a, a + 7), (std::vector<uint8_t>{4, 3, 2, 1, 7, 6, 5}));
  uint8_t b[6] = {1, 2, 3, 4, 5, 6};
  SwapRowWords(b, 6);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 6), (std::vector<uint8_t>{4, 3, 2, 1, 6, 5}));
  uint8_t c[5] = {1, 2, 3, 4, 5};
  SwapRowWords(c, 5);
  EXPECT_EQ(c[4], 5);
}

TEST(RowTransforms, SwapInvertAndChoice) {
  uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  SwapRowWordsRounded(row, 5);  // rounded up to two words; the caller's row holds them
  // Rounding 5 up to 8 reverses the whole second word, so its last byte comes first; SwapRowWords
  // would have left the fifth byte in place.
  EXPECT_EQ(row[4], 8);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
  // This row holds just the five bytes it is inverted for, so the inversion must handle the tail
  // without going on to a whole word.
  uint8_t inv[5] = {0, 1, 2, 3, 0xF0};
  InvertRowWords(inv, 5);
  EXPECT_EQ(std::vector<uint8_t>(inv, inv + 5), (std::vector<uint8_t>{255, 254, 253, 252, 0x0F}));
  // The flag decides on swapping and the second argument on inverting. Null means that the row
  // needs no change, so a caller must test the result before calling it. With the third argument
  // false, the inversion is not chosen either.
  EXPECT_EQ(ChooseRowTransform(kTaskSwapWords, true, true), SwapAndInvertRow);
  EXPECT_EQ(ChooseRowTransform(kTaskSwapWords, false, true), SwapRowWordsRounded);
  EXPECT_EQ(ChooseRowTransform(0, true, true), InvertRowWords);
  EXPECT_EQ(ChooseRowTransform(0, false, true), nullptr);
  EXPECT_EQ(ChooseRowTransform(0, true, false), nullptr);
}

}  // namespace
