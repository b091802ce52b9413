// Whole-image JPEG decoders: the images they make against djpeg, resolutions, given images,
// smoothing and the buffered member.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "codecs/jpeg/strip_glue.h"
#include "imagelib/pixr.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/tempdir.h"

namespace {

// Pixel x of row y of an 8-bit or 4-bit channel (word order: byte k at k ^ 3).
uint8_t pixel(IPWState* state, pixr* image, int32_t channel, uint32_t x, uint32_t y) {
  // The layout is fetched again on each call, so one helper serves colour channels and
  // single-channel images, 8-bit or 4-bit.
  pixr* c = nullptr;
  uint8_t* start = nullptr;
  int32_t stride = 0, depth = 0;
  w_getPixrChannel(state, image, channel, &c);
  w_getPixrImageStart(state, c, &start);
  w_getPixrBytesPerLine(state, c, &stride);
  w_getPixrDepth(state, c, &depth);
  // Widening y first makes the product size_t; without the cast it would be worked out in 32 bits.
  const uint8_t* row = start + static_cast<size_t>(y) * stride;
  // Within each 32-bit word the bytes run backwards: pixel 0 is at byte 3 and pixel 5 at byte 6.
  if (depth == 8) return row[x ^ 3];
  // Two pixels share a byte, the even one in the high half. Pixel 5 is in logical byte 2, stored
  // at byte 1, low half.
  const uint8_t b = row[(x / 2) ^ 3];
  return x % 2 == 0 ? b >> 4 : b & 15;
}

// Keeps a stream and its read cursor together. The cursor points into this same object, so a
// Source must outlive the decode and must not be copied: the copy's cursor would still point at
// the first object's bytes.
struct Source {
  Bytes bytes;
  MemorySource cursor;
  explicit Source(Bytes b) : bytes(std::move(b)) { cursor.bytes = &bytes; }
};

TEST(IwDjpegWhole, ColourAndGreyImagesMatchDjpeg) {
  CountedState state;
  // 45 by 27 is no multiple of the block sizes. With 2x1 sampling the coded area is 48 by 32, so
  // the decoder has to crop at the right and bottom.
  const Bytes stream = cjpeg(makePicture(45, 27, 3), "-sample 2x1");
  const Raster plain = djpeg(stream, "");
  const Raster grey = djpeg(stream, "-grayscale");
  // Each decode gets its own Source, so all three start at the first byte.
  Source a(stream), b(stream), c(stream);
  pixr* colour = nullptr;
  pixr* grey8 = nullptr;
  pixr* grey4 = nullptr;
  ASSERT_EQ(iw_djpegReadColor(state, memoryRead, &a.cursor, 1.0, &colour), 0u);
  ASSERT_EQ(iw_djpegReadGray8(state, memoryRead, &b.cursor, 1.0, &grey8), 0u);
  ASSERT_EQ(iw_djpegReadGray4(state, memoryRead, &c.cursor, 1.0, &grey4), 0u);
  int32_t channels = 0, frame = 0, depth = 0;
  uint32_t colourSpace = 0, xRes = 0, yRes = 0;
  w_getPixrChannelCount(state, colour, &channels);
  w_getPixrFrame(state, colour, &frame);
  w_getPixrColorSpace(state, colour, &colourSpace);
  w_getPixrResolution(state, grey8, &xRes, &yRes);
  w_getPixrDepth(state, grey4, &depth);
  EXPECT_EQ(channels, 3);
  EXPECT_EQ(frame, 32);
  EXPECT_EQ(colourSpace, 1u);
  // Resolutions are compared as 16.16 fixed point, with the whole number in the upper 16 bits.
  EXPECT_EQ(xRes, 300u << 16);
  EXPECT_EQ(yRes, 300u << 16);
  EXPECT_EQ(depth, 4);
  for (uint32_t y = 0; y < 27; ++y) {
    for (uint32_t x = 0; x < 45; ++x) {
      for (int32_t p = 0; p < 3; ++p) {
        // The decoded image has one channel per component, while djpeg's samples are interleaved:
        // the last one is at (26 * 45 + 44) * 3 + 2 = 3644.
        ASSERT_EQ(pixel(state, colour, p, x, y), plain.samples[(y * 45 + x) * 3 + p]);
      }
      ASSERT_EQ(pixel(state, grey8, 0, x, y), grey.samples[y * 45 + x]);
      // The 4-bit result is the 8-bit sample cut to its top four bits, not rounded: 0x9F gives 9.
      ASSERT_EQ(pixel(state, grey4, 0, x, y), grey.samples[y * 45 + x] >> 4);
    }
  }
  w_destroyPixr(state, &colour);
  w_destroyPixr(state, &grey8);
  w_destroyPixr(state, &grey4);
  EXPECT_EQ(state.liveBlocks(), 0);
}

TEST(IwDjpegWhole, FileMembersReadTheStreamAndTakeTheJfifDensity) {
  CountedState state;
  Bytes stream = cjpeg(makePicture(20, 12, 3), "");
  // JFIF APP0 at offset 2: units at 13, X density at 14, Y density at 16.
  ASSERT_EQ(stream[3], 0xE0);
  // Unit 1 means dots per inch. The densities are big-endian pairs, and 200 and 150 differ from
  // each other and from 300, so swapped axes or an ignored header would show.
  stream[13] = 1;
  stream[14] = 0;
  stream[15] = 200;
  stream[16] = 0;
  stream[17] = 150;
  TempDir dir;
  dir.write("in.jpg", std::string(stream.begin(), stream.end()));
  FILE* file = fopen(dir.file("in.jpg").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  pixr* image = nullptr;
  EXPECT_EQ(iw_djpegFileToColor(state, file, 1.0, &image), 0u);
  uint32_t xRes = 0, yRes = 0;
  w_getPixrResolution(state, image, &xRes, &yRes);
  EXPECT_EQ(xRes, 200u << 16);
  EXPECT_EQ(yRes, 150u << 16);
  const Raster plain = djpeg(stream, "");
  // The bottom right pixel's third component is the last sample, index 719 of 720, so this one
  // check needs the whole image to have been decoded.
  EXPECT_EQ(pixel(state, image, 2, 19, 11), plain.samples[(11 * 20 + 19) * 3 + 2]);
  w_destroyPixr(state, &image);
  // The first decode moved the file position, so the second needs it back at the start.
  rewind(file);
  // Reusing image relies on w_destroyPixr having set it to null; a pointer that is not null would
  // be taken as a given image to fill.
  EXPECT_EQ(iw_djpegFileToGray8(state, file, 1.0, &image), 0u);
  w_getPixrResolution(state, image, &xRes, &yRes);
  EXPECT_EQ(xRes, 300u << 16) << "grey members keep 300 dpi";
  w_destroyPixr(state, &image);
  fclose(file);
  EXPECT_EQ(iw_djpegFileToGray4(state, nullptr, 1.0, &image), 118u);
  EXPECT_EQ(state.liveBlocks(), 0);
}

TEST(IwDjpegWhole, RefusalsLeaveNoImageAndNothingAllocated) {
  CountedState state;
  pixr* image = nullptr;
  Source grey(cjpeg(makePicture(16, 16, 1), "-grayscale"));
  EXPECT_EQ(iw_djpegReadColor(state, memoryRead, &grey.cursor, 1.0, &image), 2u);
  EXPECT_EQ(image, nullptr);
  Source empty(Bytes{});
  EXPECT_EQ(iw_djpegReadGray8(state, memoryRead, &empty.cursor, 1.0, &image), 41u);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(iw_djpegReadGray8(state, nullptr, &empty.cursor, 1.0, &image), 118u);
  // An empty stream alone gives 41, so 118 here shows that the null argument is noticed before the
  // stream is judged.
  EXPECT_EQ(iw_djpegReadGray8(state, memoryRead, &empty.cursor, 1.0, nullptr), 118u);
  EXPECT_EQ(state.liveBlocks(), 0);
  // A reduced scale fails at the first row; the image made for it stays with the caller.
  Source colour(cjpeg(makePicture(32, 32, 3), ""));
  EXPECT_EQ(iw_djpegReadColor(state, memoryRead, &colour.cursor, 0.5, &image), 6u);
  ASSERT_NE(image, nullptr);
  int32_t width = 0;
  w_getPixrWidth(state, image, &width);
  // Half of 32: the image was already sized for the reduced scale when the decode failed.
  EXPECT_EQ(width, 16);
  w_destroyPixr(state, &image);
  EXPECT_EQ(state.liveBlocks(), 0);
}

TEST(IwDjpegWhole, GivenImagesAreCheckedAndFilled) {
  CountedState state;
  const Bytes stream = cjpeg(makePicture(24, 16, 3), "");
  const Raster grey = djpeg(stream, "-grayscale");
  pixr* given = nullptr;
  // The last argument is the frame, 32 here to suit the decoder; the other arguments give a single
  // 8-bit channel of the stream's size.
  ASSERT_EQ(w_createPixr(state, 24, 16, 8, 0, 0, 32, &given), 0u);
  Source a(stream);
  EXPECT_EQ(iw_djpegReadGray8(state, memoryRead, &a.cursor, 1.0, &given), 0u);
  EXPECT_EQ(pixel(state, given, 0, 23, 15), grey.samples[15 * 24 + 23]);
  Source b(stream);
  // The same 8-bit, one-channel image is offered to members that need 4 bits or three channels. A
  // refusal leaves it with the caller, who can offer it again and destroys it once.
  EXPECT_EQ(iw_djpegReadGray4(state, memoryRead, &b.cursor, 1.0, &given), 1001u) << "depth";
  Source c(stream);
  EXPECT_EQ(iw_djpegReadColor(state, memoryRead, &c.cursor, 1.0, &given), 1002u) << "channels";
  w_destroyPixr(state, &given);
  // Only the frame differs from the image accepted above, so the refusal can have no other cause.
  ASSERT_EQ(w_createPixr(state, 24, 16, 8, 0, 0, 0, &given), 0u);
  Source d(stream);
  EXPECT_EQ(iw_djpegReadGray8(state, memoryRead, &d.cursor, 1.0, &given), 1004u) << "frame";
  w_destroyPixr(state, &given);
  ASSERT_EQ(w_createPixr(state, 20, 16, 8, 0, 0, 32, &given), 0u);
  Source e(stream);
  // Four pixels too narrow for the 24-pixel stream; the test asks for a failure but fixes no code.
  EXPECT_NE(iw_djpegReadGray8(state, memoryRead, &e.cursor, 1.0, &given), 0u) << "too small";
  w_destroyPixr(state, &given);
  EXPECT_EQ(state.liveBlocks(), 0);
}

TEST(IwDjpegWhole, SmoothedMembersDecodePlainlyWhenOffAndFailOnBusyBlocksWhenOn) {
  CountedState state;
  const Bytes busy = cjpeg(makePicture(32, 24, 3), "");
  Source a(busy), b(busy), c(busy);
  pixr* plain = nullptr;
  pixr* off = nullptr;
  pixr* on = nullptr;
  ASSERT_EQ(iw_djpegReadGray8(state, memoryRead, &a.cursor, 1.0, &plain), 0u);
  // The fourth argument is the smoothing switch here, where the plain members take a scale.
  ASSERT_EQ(iw_djpegReadGray8Smoothed(state, memoryRead, &b.cursor, 0, &off), 0u);
  for (uint32_t y = 0; y < 24; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      ASSERT_EQ(pixel(state, plain, 0, x, y), pixel(state, off, 0, x, y));
    }
  }
  EXPECT_EQ(iw_djpegReadColorSmoothed(state, memoryRead, &c.cursor, 1, &on), 6u);
  w_destroyPixr(state, &plain);
  w_destroyPixr(state, &off);
  // Destroyed even though its decode failed, since a failure may leave an image behind; it must
  // also be null before it is used again below.
  w_destroyPixr(state, &on);
  const Bytes flat = cjpeg(makeFlat(32, 24, 3, 77), "");
  Source f(flat);
  ASSERT_EQ(iw_djpegReadColorSmoothed(state, memoryRead, &f.cursor, 1, &on), 0u);
  EXPECT_EQ(pixel(state, on, 1, 31, 23), djpeg(flat, "").samples[(23 * 32 + 31) * 3 + 1]);
  w_destroyPixr(state, &on);
  EXPECT_EQ(state.liveBlocks(), 0);
}

TEST(IwDjpegWhole, BufferedMemberDecodesInOnePass) {
  CountedState state;
  // With 2x2 sampling the coded units are 16 by 16, so 33 by 18 takes three across and two down,
  // the last column using one pixel and the last row two lines.
  const Bytes stream = cjpeg(makePicture(33, 18, 3), "-sample 2x2");
  const Raster plain = djpeg(stream, "");
  Source a(stream);
  pixr* image = nullptr;
  ASSERT_EQ(iw_djpegReadColorBuffered(state, memoryRead, &a.cursor, 1.0, &image), 0u);
  for (uint32_t y = 0; y < 18; ++y) {
    for (uint32_t x = 0; x < 33; ++x) {
      for (int32_t p = 0; p < 3; ++p) {
        ASSERT_EQ(pixel(state, image, p, x, y), plain.samples[(y * 33 + x) * 3 + p]);
      }
    }
  }
  w_destroyPixr(state, &image);
  Source progressive(cjpeg(makePicture(16, 16, 3), "-progressive"));
  EXPECT_EQ(iw_djpegReadColorBuffered(state, memoryRead, &progressive.cursor, 1.0, &image), 6u);
  // Unlike the reduced-scale failure, which also gives 6, this refusal leaves no image to destroy.
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(state.liveBlocks(), 0);
}

}  // namespace
