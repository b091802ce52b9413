// Tests of output images: the reuse check, the create-or-reuse forms and frame clearing.

#include "imagelib/pixr.h"
#include "tests/imagelib/ipfixture.h"

namespace {

// Checks the rule by which an existing output image may stand in for a requested one, then the
// functions that apply it, then the clearing of frame strips beside the image. A null output
// pointer leads to a new image, and a filled one to the reuse check, which either accepts the
// image or returns an error. On acceptance dx and dy tell how far the request exceeds the existing
// image, and created tells the two paths apart. Resolutions are passed with the dpi in the upper
// 16 bits.
constexpr uint32_t kDpi300 = 300u << 16;

// One request against the existing image. A framed image may differ by up to 32 in size: 132 - 100
// = 32 passes with dx = 32, while 133 fails. When the image is the larger one, as for 68 x 18, the
// offsets are 0 and not negative. Without a frame the size must match exactly. dx and dy count
// only where want is 0.
struct ReuseCase {
  const char* what;
  int32_t width, height, frame;
  uint32_t xRes;
  uint32_t want;
  int32_t dx, dy;
};

// The existing image is 100 x 50, 8 bits, 300 dpi, framed unless the case says otherwise.
const ReuseCase kReuse[] = {
    {"exact", 100, 50, 32, kDpi300, 0, 0, 0},
    {"32 narrower", 132, 50, 32, kDpi300, 0, 32, 0},
    {"33 narrower", 133, 50, 32, kDpi300, kIpBadDimensions, 0, 0},
    {"32 wider", 68, 18, 32, kDpi300, 0, 0, 0},
    {"308 dpi", 100, 50, 32, 308u << 16, 0, 0, 0},
    {"309 dpi", 100, 50, 32, 309u << 16, kIpBadDimensions, 0, 0},
    {"unframed exact", 100, 50, 0, kDpi300, 0, 0, 0},
    {"unframed one off", 101, 50, 0, kDpi300, kIpBadDimensions, 0, 0},
};

TEST_F(IpTest, ReuseCheckTable) {
  for (const ReuseCase& c : kReuse) {
    pixr* have = make(100, 50, 8, c.frame);
    // Start at -1 so that an expected 0 must have been written by the call.
    int32_t dx = -1, dy = -1;
    EXPECT_EQ(c.want, w_checkPixrReuse(state, c.width, c.height, 8, c.xRes, kDpi300, c.frame, 1,
                                       kPixrColorSingle, nullptr, have, &dx, &dy))
        << c.what;
    if (c.want == 0) {
      EXPECT_EQ(c.dx, dx) << c.what;
      EXPECT_EQ(c.dy, dy) << c.what;
    }
    drop(have);
  }
  pixr* have = make(100, 50, 8);
  int32_t dx = 0, dy = 0;
  // The three refusals each change one property of a request that otherwise fits: depth 4, three
  // channels, then colour value 1 in place of 5.
  EXPECT_EQ(kIpBadDimensions, w_checkPixrReuse(state, 100, 50, 4, kDpi300, kDpi300, 32, 1, 5,
                                               nullptr, have, &dx, &dy));
  EXPECT_EQ(kIpBadDimensions, w_checkPixrReuse(state, 100, 50, 8, kDpi300, kDpi300, 32, 3, 5,
                                               nullptr, have, &dx, &dy));
  EXPECT_EQ(kIpBadDimensions, w_checkPixrReuse(state, 100, 50, 8, kDpi300, kDpi300, 32, 1, 1,
                                               nullptr, have, &dx, &dy));
  // Colormaps match by identity only.
  PixrColormap* one = nullptr;
  PixrColormap* two = nullptr;
  // Both maps are made alike, so only their identity can tell them apart in the checks below.
  ASSERT_EQ(0u, w_createColormap(state, 16, &one));
  ASSERT_EQ(0u, w_createColormap(state, 16, &two));
  ASSERT_EQ(0u, w_setPixrColormap(state, have, one));
  EXPECT_EQ(0u,
            w_checkPixrReuse(state, 100, 50, 8, kDpi300, kDpi300, 32, 1, 5, one, have, &dx, &dy));
  EXPECT_EQ(kIpBadDimensions,
            w_checkPixrReuse(state, 100, 50, 8, kDpi300, kDpi300, 32, 1, 5, two, have, &dx, &dy));
  EXPECT_EQ(0u, w_destroyColormap(state, &two));
  EXPECT_EQ(0u, w_destroyColormap(state, &one));  // held by the image: it goes with the image
  // The caller's pointer is cleared even though the image still holds the map.
  EXPECT_EQ(nullptr, one);
}

TEST_F(IpTest, CreateOrReuseForms) {
  pixr* out = nullptr;
  int32_t dx = 7, dy = 7, created = 7;
  // A missing image pointer and a missing offset pointer give different error codes.
  EXPECT_EQ(kIpNullPointer,
            w_createPixrOrReuse(state, 4, 4, 8, 0, 0, 32, nullptr, &dx, &dy, &created));
  EXPECT_EQ(kIpBadParam,
            w_createPixrOrReuse(state, 4, 4, 8, 0, 0, 32, &out, nullptr, &dy, &created));
  // Three channels with colour value 0 are refused; the last call of this test passes 1 and
  // succeeds.
  EXPECT_EQ(kIpBadParam, w_createMultiPixrOrReuse(state, 4, 4, 8, 0, 0, 32, 3, 0, nullptr, &out,
                                                  &dx, &dy, &created));
  ASSERT_EQ(0u,
            w_createPixrOrReuse(state, 40, 20, 8, kDpi300, kDpi300, 32, &out, &dx, &dy, &created));
  // Images made by the functions under test are added to owned by hand, once each; the later calls
  // that reuse out must not add it again.
  owned.push_back(out);
  EXPECT_EQ(1, created);
  EXPECT_EQ(0, dx);
  pixr* kept = out;
  // out is now filled, so this takes the reuse path: dx = 50 - 40 and dy = 25 - 20. created may be
  // null.
  ASSERT_EQ(0u,
            w_createPixrOrReuse(state, 50, 25, 8, kDpi300, kDpi300, 32, &out, &dx, &dy, nullptr));
  EXPECT_EQ(kept, out);
  EXPECT_EQ(10, dx);
  EXPECT_EQ(5, dy);

  // The zeroing form clears a reused image's area on request and leaves its frame.
  for (int32_t x = 0; x < 40; ++x) setPixelAt(out, x, 3, 9);
  ASSERT_EQ(0u, w_createZeroedPixrOrReuse(state, 40, 20, 8, kDpi300, kDpi300, 32, 1, &out, &dx, &dy,
                                          &created));
  EXPECT_EQ(0, created);
  EXPECT_EQ(0u, pixelAt(out, 39, 3));

  pixr* model = make(12, 6, 8, kPixrFrame, 3);
  pixr* like = nullptr;
  ASSERT_EQ(0u, w_createPixrLikeOrReuse(state, model, &like, &dx, &dy, &created));
  owned.push_back(like);
  EXPECT_EQ(3, like->channelCount);
  EXPECT_EQ(1, created);
  // like is filled by now, so the same call arguments lead to reuse and created turns to 0.
  ASSERT_EQ(0u, w_createZeroedPixrLikeOrReuse(state, model, &like, &dx, &dy, &created));
  EXPECT_EQ(0, created);
  EXPECT_EQ(kIpNullPointer, w_createPixrLikeOrReuse(state, nullptr, &like, &dx, &dy, &created));
  pixr* grey = make(12, 6, 8);
  // Same size and depth but one channel against the model's three: an unfit image is reported, not
  // replaced.
  EXPECT_EQ(kIpBadDimensions, w_createPixrLikeOrReuse(state, model, &grey, &dx, &dy, &created));

  pixr* zeroed = nullptr;
  ASSERT_EQ(0u, w_createZeroedMultiPixrOrReuse(state, 8, 8, 8, 0, 0, 32, 3, 1, nullptr, &zeroed,
                                               &dx, &dy, &created));
  owned.push_back(zeroed);
  EXPECT_EQ(0u, pixelAt(zeroed->channels[1], 7, 7));
}

TEST_F(IpTest, ClearOutputFrameStrips) {
  EXPECT_EQ(0u, w_clearOutputFrame(state, nullptr, 0, 0));
  pixr* bare = make(4, 4, 8, 0);
  // Zero or negative strips ask for nothing, so even an image without a frame passes; one column
  // is enough to need the frame.
  EXPECT_EQ(0u, w_clearOutputFrame(state, bare, 0, -3));
  EXPECT_EQ(kIpPixrNeedsFrame, w_clearOutputFrame(state, bare, 1, 0));
  pixr* p = make(20, 10, 1, kPixrFrame, 1);
  // One more than the 32 pixels of the frame.
  EXPECT_EQ(kIpBadParam, w_clearOutputFrame(state, p, 33, 0));
  // Sets the image and the frame to its right and below: 20 + 32 columns by 10 + 32 rows.
  for (int32_t y = 0; y < 42; ++y) {
    for (int32_t x = 0; x < 52; ++x) setPixelAt(p, x, y, 1);
  }
  // Five columns on the right and two rows below. At 1 bit per pixel the columns are cleared up to
  // the word's end at 31, not just to 24; rows 10 and 11 are cleared across all the columns looked
  // at.
  ASSERT_EQ(0u, w_clearOutputFrame(state, p, 5, 2));
  for (int32_t y = 0; y < 42; ++y) {
    for (int32_t x = 0; x < 52; ++x) {
      // Columns 20 .. 24 share the last image word: that word's bits beyond the image go.
      const bool cleared = (y < 10 && x >= 20 && x < 32) || (y >= 10 && y < 12);
      ASSERT_EQ(cleared ? 0u : 1u, pixelAt(p, x, y)) << x << "," << y;
    }
  }
}

}  // namespace
