// Tests of rectangle records, lists and clipping.

#include <climits>
#include <cmath>

#include "imagelib/pixr.h"
#include "tests/imagelib/ipfixture.h"

namespace {

// Checks the rectangle functions through their return codes, 0 for success, and through the
// records they hand back by pointer. An ASSERT on the code guards the reads that follow it.
// i_createRect and i_makeImageRect want a null pointer to fill, and i_destroyRect sets the pointer
// back to null. The clipping test is driven by a table of inputs, limits and expected results; the
// other tests work step by step on shared records, so the order of their calls matters.
struct ClipCase {
  IPRect in;
  int32_t limitW, limitH;
  int32_t x, y, w, h;
};

// An empty result has both sizes 0 and its origin pulled into the limits: x = 200 against 100
// gives 99. The last two rows guard the arithmetic: INT32_MAX - 1 + INT32_MAX does not fit in 32
// bits, and INT32_MIN + INT32_MAX is -1, left of the area.
const ClipCase kClips[] = {
    {{nullptr, nullptr, -5, -5, 10, 10, 0}, 100, 100, 0, 0, 5, 5},
    {{nullptr, nullptr, 200, 10, 5, 5, 0}, 100, 100, 99, 10, 0, 0},
    {{nullptr, nullptr, 95, 95, 10, 10, 0}, 100, 100, 95, 95, 5, 5},
    {{nullptr, nullptr, 10, 20, 30, 40, 0}, 100, 100, 10, 20, 30, 40},
    {{nullptr, nullptr, -50, 5, 20, 5, 0}, 100, 100, 0, 5, 0, 0},
    {{nullptr, nullptr, INT32_MAX - 1, 0, INT32_MAX, 5, 0}, 100, 100, 99, 0, 0, 0},
    {{nullptr, nullptr, INT32_MIN, 0, INT32_MAX, 5, 0}, 100, 100, 0, 0, 0, 0},
};

TEST_F(IpTest, ClipRectCopyTable) {
  for (const ClipCase& c : kClips) {
    IPRect src = c.in;
    IPRect* out = nullptr;
    ASSERT_EQ(0u, i_clipRectCopy(state, &src, c.limitW, c.limitH, &out));
    EXPECT_EQ(c.x, out->x) << c.in.x << "," << c.in.y;
    EXPECT_EQ(c.y, out->y);
    EXPECT_EQ(c.w, out->width);
    EXPECT_EQ(c.h, out->height);
    i_destroyRect(state, &out);
    EXPECT_EQ(nullptr, out);
  }
  IPRect src{nullptr, nullptr, 0, 0, 1, 1, 0};
  IPRect* out = nullptr;
  EXPECT_EQ(kIpBadParam, i_clipRectCopy(state, &src, 0, 10, &out));
}

TEST_F(IpTest, RectangleListsAndCopies) {
  IPRect* a = nullptr;
  IPRect* b = nullptr;
  IPRect* c = nullptr;
  ASSERT_EQ(0u, i_createRect(state, 1, 2, 3, 4, &a));
  ASSERT_EQ(0u, i_createRect(state, 5, 6, 7, 8, &b));
  ASSERT_EQ(0u, i_createRect(state, 9, 9, 9, 9, &c));
  // a already holds a rectangle, and overwriting the pointer would lose it.
  EXPECT_EQ(kIpExpectedNull, i_createRect(state, 0, 0, 1, 1, &a));
  IPRect* none = nullptr;
  EXPECT_EQ(kIpBadParam, i_createRect(state, 0, 0, -1, 1, &none));
  a->next = b, b->prev = a, b->next = c, c->prev = b;
  IPRect* head = a;
  IPRect loose{nullptr, nullptr, 0, 0, 1, 1, 0};
  EXPECT_EQ(kIpBadParam, i_unlinkRect(state, &loose, &head));
  // The removals cover three positions: b from the middle leaves head alone, a from the front
  // moves it on to c, and c as the last one leaves it null.
  ASSERT_EQ(0u, i_unlinkRect(state, b, &head));
  EXPECT_EQ(c, a->next);
  EXPECT_EQ(a, c->prev);
  ASSERT_EQ(0u, i_unlinkRect(state, a, &head));
  EXPECT_EQ(c, head);
  EXPECT_EQ(nullptr, c->prev);
  IPRect* copy = nullptr;
  ASSERT_EQ(0u, i_createRect(state, 0, 0, 0, 0, &copy));
  // Planted so that the null seen after the copy must have been written by i_copyRect.
  copy->next = head;
  ASSERT_EQ(0u, i_copyRect(state, head, &copy));
  EXPECT_EQ(nullptr, copy->next);  // links cleared, the list untouched
  EXPECT_EQ(9, copy->width);
  i_destroyRect(state, &copy);
  ASSERT_EQ(0u, i_unlinkRect(state, c, &head));
  EXPECT_EQ(nullptr, head);

  IPRect* list = nullptr;
  ASSERT_EQ(0u, i_createRect(state, 0, 0, 1, 1, &list));
  ASSERT_EQ(0u, i_createRect(state, 0, 0, 1, 1, &list->next));
  ASSERT_EQ(0u, i_destroyRectList(state, &list));
  EXPECT_EQ(nullptr, list);
}

TEST_F(IpTest, CentredScaledAndUnitedRectangles) {
  IPRect src{nullptr, nullptr, 10, 10, 5, 5, 0};
  IPRect* centred = nullptr;
  // The size -10 comes out as 1, and the origin as 10 + (5 - 1) / 2 = 12.
  ASSERT_EQ(0u, i_makeCentredRect(state, &src, -10, -10, &centred));
  EXPECT_EQ(12, centred->x);
  EXPECT_EQ(12, centred->y);
  EXPECT_EQ(1, centred->width);
  i_destroyRect(state, &centred);

  IPRect r{nullptr, nullptr, 3, 3, 3, 3, 0};
  // 3 * 0.5 = 1.5 rounds to 2; below, a scale of 0 still leaves a width of 1.
  ASSERT_EQ(0u, i_shiftScaleRect(state, 0, 0, 0.5f, 0.5f, &r));
  EXPECT_EQ(2, r.x);
  EXPECT_EQ(2, r.width);
  ASSERT_EQ(0u, i_shiftScaleRect(state, 0, 0, 0.0f, 1.0f, &r));
  EXPECT_EQ(1, r.width);
  EXPECT_EQ(kIpBadParam, i_shiftScaleRect(state, 0, 0, -1.0f, 1.0f, &r));
  // NaN compares false with everything, so a plain "less than zero" test would let it through.
  EXPECT_EQ(kIpBadParam, i_shiftScaleRect(state, 0, 0, std::nanf(""), 1.0f, &r));
  // Converting a float this large to int32_t is undefined in C++, so the result has to saturate.
  ASSERT_EQ(0u, i_shiftScaleRect(state, 0, 0, 1e30f, 1.0f, &r));
  EXPECT_EQ(INT32_MAX, r.width);

  IPRect a{nullptr, nullptr, 0, 0, 1, 1, 0}, b{nullptr, nullptr, 9, 9, 1, 1, 0}, u{};
  ASSERT_EQ(0u, i_unionRect(state, &a, &b, &u));
  EXPECT_EQ(10, u.width);
  EXPECT_EQ(10, u.height);

  // Columns -5 .. 14 are cut to 0 .. 9 and rows 2 .. 21 to 2 .. 9, hence 10 x 8.
  IPRect w{nullptr, nullptr, -5, 2, 20, 20, 0};
  ASSERT_EQ(0u, i_clipRect(state, 0, 0, 10, 10, &w));
  EXPECT_EQ(0, w.x);
  EXPECT_EQ(10, w.width);
  EXPECT_EQ(8, w.height);
}

TEST_F(IpTest, RectanglesAgainstImages) {
  pixr* p = make(100, 50, 1);
  // Neither 0 nor 1, so the check shows that the answer was written.
  uint8_t inside = 9;
  // 90 + 10 = 100 just touches the right edge and counts as inside; a width of 11 does not.
  IPRect edge{nullptr, nullptr, 90, 0, 10, 50, 0};
  ASSERT_EQ(0u, i_isRectInImage(state, p, &edge, &inside));
  EXPECT_EQ(1, inside);
  edge.width = 11;
  ASSERT_EQ(0u, i_isRectInImage(state, p, &edge, &inside));
  EXPECT_EQ(0, inside);
  EXPECT_EQ(kIpPixrNull, i_isRectInImage(state, nullptr, &edge, &inside));
  IPRect* clipped = nullptr;
  ASSERT_EQ(0u, i_makeImageRect(state, p, &edge, &clipped));
  EXPECT_EQ(10, clipped->width);
  EXPECT_EQ(kIpExpectedNull, i_makeImageRect(state, p, &edge, &clipped));
  IPRect ref{nullptr, nullptr, 10, 10, 20, 20, 0};
  // The reference is twice the image's size, and the margin of 2 is added on both sides: 20 * 100
  // / 200 + 2 * 2 = 14. Here clipped must already exist, as it is filled in place.
  ASSERT_EQ(0u, i_makeClippedImageRect(state, &ref, 200, 100, clipped, p, 2));
  EXPECT_EQ(3, clipped->x);  // 10 * 100 / 200 - 2
  EXPECT_EQ(3, clipped->y);
  EXPECT_EQ(14, clipped->width);
  EXPECT_EQ(14, clipped->height);
  i_destroyRect(state, &clipped);
}

}  // namespace
