// Binary morphology beyond the comparison with Leptonica: the element cases of the cores (origin
// offsets, misses, 1 x 1 elements, elements without hits, elements wider than the image, origins
// far outside), in-place operation, reused outputs and their frames, refused arguments, aborts
// by the yield callback, the code-preparation flag and the closing with margins.

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "imagelib/strel.h"
#include "tests/imagelib/ipfixture.h"

namespace {

using Rows = std::vector<std::string>;

// An element from rows of H (hit), M (miss) and . (don't care).
Strel* element(IPWState* state, const Rows& rows, int32_t ox, int32_t oy) {
  // Builds through the checked calls, so the origin has to lie inside the element; a test that
  // needs one outside writes the fields afterwards. The caller gives the element back with
  // i_destroyStrel.
  Strel* s = nullptr;
  // The width comes from the first row, so there must be at least one row and the others must not
  // be longer. EXPECT is used because GoogleTest's ASSERT macros need a function that returns
  // void.
  EXPECT_EQ(0u, i_createStrel(state, int32_t(rows[0].size()), int32_t(rows.size()), &s));
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) {
      const char c = rows[y][x];
      // The stored values are 1 for a hit, 2 for a miss and 0 for don't care; a character other
      // than H and M ends up as 0.
      i_setStrelElement(state, int32_t(x), int32_t(y), c == 'H' ? 1 : c == 'M' ? 2 : 0, s);
    }
  }
  EXPECT_EQ(0u, i_setStrelOrigin(state, ox, oy, s));
  return s;
}

// Image rows of X (set) and . (clear).
void paint(pixr* p, const Rows& rows) {
  // The loops follow the image and not the text, so rows must hold at least height strings of at
  // least width characters. Clear pixels are written too, which replaces what the image held
  // before; the frame is left alone.
  for (int32_t y = 0; y < p->height; ++y) {
    for (int32_t x = 0; x < p->width; ++x) setPixelAt(p, x, y, rows[y][x] == 'X');
  }
}

// The reverse of paint: reads the image without its frame back into text, so that a failed
// EXPECT_EQ can print both pictures row by row.
Rows picture(pixr* p) {
  Rows rows(p->height, std::string(p->width, '.'));
  for (int32_t y = 0; y < p->height; ++y) {
    for (int32_t x = 0; x < p->width; ++x) {
      if (pixelAt(p, x, y)) rows[y][x] = 'X';
    }
  }
  return rows;
}

Rows filled(int32_t w, int32_t h, char c) {
  return Rows(h, std::string(w, c));
}

// Compares size and pixels, not the frame or the resolution. The sizes are tested first, so
// pictures are built just for images of equal size.
bool sameImage(pixr* a, pixr* b) {
  return a->width == b->width && a->height == b->height && picture(a) == picture(b);
}

// The fixed seed makes a run repeatable. A density of 1.0 sets all pixels, which some tests use to
// get an image of ones.
void fillRandom(pixr* p, uint32_t seed, double density = 0.5) {
  std::mt19937 rng(seed);
  std::bernoulli_distribution on(density);
  for (int32_t y = 0; y < p->height; ++y) {
    for (int32_t x = 0; x < p->width; ++x) setPixelAt(p, x, y, on(rng));
  }
}

using MorphFn = uint32_t (*)(IPWState*, pixr*, Strel*, pixr**);

// Brings the safe closing into the shape of MorphFn. The two zeros are the size of a brick to use
// in place of an element; they matter when s is null, as SafeClosingCases shows.
uint32_t safeClose(IPWState* state, pixr* src, Strel* s, pixr** out) {
  return w_closeBinarySafe(state, src, s, 0, 0, out);
}

// The name is more than a label for messages: several tests compare it with "safe close", "open",
// "close" or "dilate" to choose a branch, so renaming an entry changes what they check.
struct NamedOp {
  const char* name;
  MorphFn run;
};
const NamedOp kOps[] = {{"dilate", w_dilateBinary},
                        {"erode", w_erodeBinary},
                        {"open", w_openBinary},
                        {"close", w_closeBinary},
                        {"safe close", safeClose}};

TEST_F(IpTest, MorphologyElementCases) {
  struct Case {
    const char* what;
    Rows element;
    int32_t ox, oy;
    bool erode;
    Rows in, out;
  };
  // All pictures in the table are 12 x 3, the size of the image made in the loop below; paint
  // indexes the rows by that size.
  const Rows empty = filled(12, 3, '.'), full = filled(12, 3, 'X');
  // A cell at column x has the offset x - ox. Dilation by "HH" with origin 0 has offsets 0 and 1:
  // a pixel at column 6 sets 6 and 7, one at column 11 sets just 11. Erosion by "MH" wants a clear
  // pixel with a set one to its right: for the run 2 to 8 that holds at column 1 alone. Outside
  // the image pixels count as 0, so a hit there fails and a miss there holds.
  const Case cases[] = {
      {"3 x 1 brick spreads a pixel",
       {"HHH"},
       1,
       0,
       false,
       {"............", ".....X......", "............"},
       {"............", "....XXX.....", "............"}},
      {"3 x 1 brick shrinks a run back",
       {"HHH"},
       1,
       0,
       true,
       {"............", "....XXX.....", "............"},
       {"............", ".....X......", "............"}},
      {"2 x 1 brick: S(x) | S(x - 1), nothing past the edge",
       {"HH"},
       0,
       0,
       false,
       {"X..........X", "......X.....", "............"},
       {"XX.........X", "......XX....", "............"}},
      {"2 x 1 brick: S(x) & S(x + 1), last column always 0",
       {"HH"},
       0,
       0,
       true,
       full,
       {"XXXXXXXXXXX.", "XXXXXXXXXXX.", "XXXXXXXXXXX."}},
      {"miss at the origin, hit to its right",
       {"MH"},
       0,
       0,
       true,
       {"............", "..XXXXXXX...", "............"},
       {"............", ".X..........", "............"}},
      {"1 x 1 hit copies (dilation)",
       {"H"},
       0,
       0,
       false,
       {"X.X.X.......", ".........XXX", "X..........X"},
       {"X.X.X.......", ".........XXX", "X..........X"}},
      {"1 x 1 hit copies (erosion)",
       {"H"},
       0,
       0,
       true,
       {"X.X.X.......", ".........XXX", "X..........X"},
       {"X.X.X.......", ".........XXX", "X..........X"}},
      {"1 x 1 miss inverts",
       {"M"},
       0,
       0,
       true,
       {"X.X.X.......", ".........XXX", "X..........X"},
       {".X.X.XXXXXXX", "XXXXXXXXX...", ".XXXXXXXXXX."}},
      {"1 x 1 miss dilates to nothing", {"M"}, 0, 0, false, full, empty},
      {"1 x 1 don't-care dilates to nothing", {"."}, 0, 0, false, full, empty},
      {"1 x 1 don't-care erodes to all ones", {"."}, 0, 0, true, empty, full},
      {"misses only dilate to nothing", {"M.M", "...", "M.M"}, 1, 1, false, full, empty},
      {"don't-cares only erode to all ones", {"...", "..."}, 1, 0, true, empty, full},
      {"a miss outside the image always holds",
       {"M", "H"},
       0,
       1,
       true,
       full,
       {"XXXXXXXXXXXX", "............", "............"}},
      {"a hit as far away as the image is wide adds nothing",
       {"H............H"},
       0,
       0,
       false,
       {"......X.....", "X...........", "...........X"},
       {"......X.....", "X...........", "...........X"}},
      {"a hit as far away as the image is wide clears an erosion",
       {"H............H"},
       0,
       0,
       true,
       full,
       empty},
      {"a miss that far away changes nothing after the first element",
       {"H............M"},
       0,
       0,
       true,
       full,
       full},
      {"an element taller than the image",
       {"H", ".", ".", "H"},
       0,
       3,
       false,
       {"X...........", "............", ".....X......"},
       {"X...........", "............", ".....X......"}},
  };
  // Both word sizes have to give the same pictures, so the whole table runs once with each.
  for (int ws : {4, 8}) {
    plat_forceWordSize(ws);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", word size " + std::to_string(ws));
      Strel* s = element(state, c.element, c.ox, c.oy);
      pixr* src = make(12, 3, 1);
      paint(src, c.in);
      // With ones in the frame, a core that read it as image would show: eroding the full image by
      // "HH" would then keep column 11, which the table expects to be clear.
      ASSERT_EQ(0u, w_fillFrame(state, src, 1));  // the frame plays no part
      // A null output asks the operation for a new image, which the test destroys with
      // w_destroyPixr; images from make go back through drop.
      pixr* out = nullptr;
      ASSERT_EQ(0u, (c.erode ? w_erodeBinary : w_dilateBinary)(state, src, s, &out));
      EXPECT_EQ(picture(out), c.out);
      w_destroyPixr(state, &out);
      i_destroyStrel(state, &s);
      drop(src);
    }
  }
}

TEST_F(IpTest, MorphologyOriginsFarOutsideStayInside) {
  // Origins that only a direct write can set: every offset lies beyond the image.
  for (int32_t ox : {INT32_MIN, -1000000, 1000000, INT32_MAX}) {
    // With oy 0 the rows stay within reach, so there the column offset alone has to carry the hits
    // out of the image.
    for (int32_t oy : {INT32_MIN, 0, INT32_MAX}) {
      Strel* s = element(state, {"HMH", "H.H"}, 0, 0);
      // i_setStrelOrigin refuses an origin outside the element, hence the direct writes. For ox =
      // INT32_MIN the offset of column 2 is 2 + 2147483648, which no longer fits in an int32_t, so
      // the operations must not rely on plain 32-bit differences here.
      s->originX = ox;
      s->originY = oy;
      pixr* src = make(70, 9, 1);
      // Random content, so that an empty result can't come from an empty source.
      fillRandom(src, 5);
      for (const NamedOp& op : kOps) {
        if (std::string(op.name) == "safe close") continue;  // margins come from the size
        pixr* out = nullptr;
        // Opening and closing end up empty as well: their first step already gives nothing, and in
        // the second the hits again read outside the image.
        ASSERT_EQ(0u, op.run(state, src, s, &out)) << op.name;
        // Each hit falls outside: dilation and erosion both give nothing.
        EXPECT_EQ(picture(out), filled(70, 9, '.')) << op.name << " " << ox << " " << oy;
        w_destroyPixr(state, &out);
      }
      i_destroyStrel(state, &s);
      drop(src);
    }
  }
}

TEST_F(IpTest, MorphologyInPlaceMatchesNewOutput) {
  ASSERT_EQ(0u, w_makeStdStrels(state));
  // Element 50 belongs to the second set: w_getStrel answers 4004 for it until that set has been
  // made.
  ASSERT_EQ(0u, w_makeStdStrels2(state));
  // A mix of shapes: 24 is a column of 19 hits, 41 a 3 x 3 block, 50 has a miss at its origin, 54
  // is a sparse 7 x 7 shape and 56 mixes hits and misses over 9 x 9.
  for (int32_t id : {3, 24, 41, 50, 54, 56}) {
    Strel* s = nullptr;
    ASSERT_EQ(0u, w_getStrel(state, id, &s));
    pixr* src = make(75, 41, 1);
    fillRandom(src, uint32_t(id), 0.6);
    for (const NamedOp& op : kOps) {
      SCOPED_TRACE(std::string(op.name) + " by element " + std::to_string(id));
      pixr* fresh = nullptr;
      ASSERT_EQ(0u, op.run(state, src, s, &fresh));
      pixr* copy = nullptr;
      // An in-place run overwrites its source, so it gets a copy; src has to stay intact for the
      // operations that follow.
      ASSERT_EQ(0u, w_copyPixrFramed(state, src, &copy));
      // Passing the source itself as the output is what asks for in-place work. The pointer must
      // come back unchanged and the pixels must equal those of the run into a new image.
      pixr* same = copy;
      ASSERT_EQ(0u, op.run(state, copy, s, &same));
      EXPECT_EQ(same, copy);
      EXPECT_TRUE(sameImage(fresh, copy));
      w_destroyPixr(state, &fresh);
      w_destroyPixr(state, &copy);
    }
    drop(src);
  }
}

TEST_F(IpTest, MorphologyReusedOutputs) {
  ASSERT_EQ(0u, w_makeStdStrels(state));
  Strel* s = nullptr;
  ASSERT_EQ(0u, w_getStrel(state, 43, &s));  // 5 x 5 block
  pixr* src = make(100, 80, 1);
  fillRandom(src, 9, 0.7);
  for (const NamedOp& op : kOps) {
    SCOPED_TRACE(op.name);
    // 32 columns and rows short: the source counts as cut to the output's size, and the
    // output's frame strips that the operation reached into are cleared again.
    pixr* small = make(68, 48, 1);
    // Ones in the frame make it visible which strips an operation clears and which it leaves.
    ASSERT_EQ(0u, w_fillFrame(state, small, 1));
    pixr* out = small;
    ASSERT_EQ(0u, op.run(state, src, s, &out));
    EXPECT_EQ(out, small);
    // What the output should hold: the plain steps see 0 beyond the output's size; the safe
    // closing copies its full result, cut by the output's framed area.
    const std::string name = op.name;
    // Left 0, top 0, width 68, height 48: the upper left part of the source that the small output
    // can hold.
    IPRect r{nullptr, nullptr, 0, 0, 68, 48, 0};
    pixr* expected = nullptr;
    if (name == "safe close") {
      // The safe closing runs at the full 100 x 80 first and is cut afterwards, so pixels past
      // column 67 still influence the result.
      pixr* full = nullptr;
      ASSERT_EQ(0u, op.run(state, src, s, &full));
      ASSERT_EQ(0u, w_cutRects(state, full, &r, &expected));
      w_destroyPixr(state, &full);
    } else {
      // Rebuilds the result from single steps. Opening and closing do their first step on the
      // whole source, and the cut comes between the steps; dilation and erosion have one step, so
      // there the source itself is cut.
      pixr* first = nullptr;
      if (name == "open" || name == "close") {
        ASSERT_EQ(0u, (name == "open" ? w_erodeBinary : w_dilateBinary)(state, src, s, &first));
      } else {
        ASSERT_EQ(0u, w_copyPixrFramed(state, src, &first));
      }
      pixr* cut = nullptr;
      ASSERT_EQ(0u, w_cutRects(state, first, &r, &cut));
      // The step that writes into the small output: dilation for "dilate" and "open", erosion for
      // the other two. It sees zeros past the cut, which matters at the border: eroding column 67
      // by the 5 x 5 block reads columns 65 to 69, of which 68 and 69 are outside, so that column
      // comes out clear.
      MorphFn last = name == "dilate" || name == "open" ? w_dilateBinary : w_erodeBinary;
      ASSERT_EQ(0u, last(state, cut, s, &expected));
      w_destroyPixr(state, &first);
      w_destroyPixr(state, &cut);
    }
    EXPECT_TRUE(sameImage(out, expected));
    // The right strip of the frame: columns 68 to 99 beside the 48 image rows.
    for (int32_t y = 0; y < 48; ++y) {
      for (int32_t x = 68; x < 68 + 32; ++x) ASSERT_EQ(pixelAt(small, x, y), 0u) << x << "," << y;
    }
    // The bottom strip runs over the full framed width, from column -32 to 99, so both lower
    // corners are included.
    for (int32_t y = 48; y < 48 + 32; ++y) {
      for (int32_t x = -32; x < 68 + 32; ++x) ASSERT_EQ(pixelAt(small, x, y), 0u) << x << "," << y;
    }
    EXPECT_EQ(pixelAt(small, -1, -1), 1u);  // the rest of the frame is left as it was
    // Column 70 lies above the cleared right strip; a 1 here shows that the clearing starts at row
    // 0 and not in the top frame.
    EXPECT_EQ(pixelAt(small, 70, -1), 1u);
    w_destroyPixr(state, &expected);
    drop(small);

    // 33 columns short: refused, nothing changed.
    pixr* tooSmall = make(67, 80, 1);
    pixr* kept = tooSmall;
    EXPECT_EQ(112u, op.run(state, src, s, &kept));
    EXPECT_EQ(kept, tooSmall);
    drop(tooSmall);

    // Larger by 20: the first 100 x 80 pixels are the result, the rest keeps its content.
    pixr* large = make(120, 100, 1);
    // All ones, so that a pixel cleared outside the 100 x 80 result would be noticed.
    fillRandom(large, 3, 1.0);
    out = large;
    ASSERT_EQ(0u, op.run(state, src, s, &out));
    pixr* plain = nullptr;
    ASSERT_EQ(0u, op.run(state, src, s, &plain));
    for (int32_t y = 0; y < 100; ++y) {
      for (int32_t x = 0; x < 120; ++x) {
        // Inside the source's size the reused image must agree with a freshly made result; outside
        // it the ones from the fill must still be there.
        const uint32_t want = (x < 100 && y < 80) ? pixelAt(plain, x, y) : 1u;
        ASSERT_EQ(pixelAt(large, x, y), want) << x << "," << y;
      }
    }
    w_destroyPixr(state, &plain);
    drop(large);
  }
}

TEST_F(IpTest, MorphologyRefusesBadArguments) {
  ASSERT_EQ(0u, w_makeStdStrels(state));
  Strel* s = nullptr;
  ASSERT_EQ(0u, w_getStrel(state, 41, &s));
  pixr* good = make(20, 10, 1);
  pixr* unframed = make(20, 10, 1, 0);
  pixr* grey = make(20, 10, 8);
  pixr* rgb = make(20, 10, 8, kPixrFrame, 3);
  struct Case {
    pixr* src;
    Strel* strel;
    bool nullOut;
    uint32_t code;
  };
  // Null pointers give 118, a missing frame 1004, a wrong depth 1001. The last image is made with
  // depth 8 like the grey one but answers 1002, so its 3 samples are judged before its depth.
  const Case cases[] = {{nullptr, s, false, 118}, {good, nullptr, false, 118},
                        {good, s, true, 118},     {unframed, s, false, 1004},
                        {grey, s, false, 1001},   {rgb, s, false, 1002}};
  for (const NamedOp& op : kOps) {
    for (const Case& c : cases) {
      // A null element is no error by itself for the safe closing, which can go by a size instead;
      // SafeClosingCases covers that.
      if (std::string(op.name) == "safe close" && c.strel == nullptr) continue;
      pixr* out = nullptr;
      // When the output pointer itself is null, out is not passed at all and simply keeps its null
      // for the check below.
      EXPECT_EQ(c.code, op.run(state, c.src, c.strel, c.nullOut ? nullptr : &out)) << op.name;
      EXPECT_EQ(out, nullptr);
    }
  }
  // A reused output of another depth is refused by the reuse rule.
  pixr* wrong = make(20, 10, 4);
  for (const NamedOp& op : kOps) {
    pixr* out = wrong;
    EXPECT_EQ(112u, op.run(state, good, s, &out)) << op.name;
    EXPECT_EQ(out, wrong);
  }
}

TEST_F(IpTest, MorphologyCoresRefuseBadGeometry) {
  pixr* a = make(40, 20, 1);
  pixr* b = make(40, 20, 1);
  const uint8_t hit = 1;
  // The cores take framed sizes: 32 pixels of frame on either side turn 40 x 20 into 104 x 84.
  const int32_t fw = 40 + 64, fh = 20 + 64, bpl = a->bytesPerLine;
  struct Case {
    const char* what;
    uint8_t* dst;
    int32_t fw, fh, srcBpl, dstBpl, sw, sh;
    const uint8_t* list;
    uint32_t code;
  };
  // Each refused row spoils one argument of the accepted call in the last row, so the code can be
  // traced to that argument. Numbers out of range give 2, null pointers 118. For example 8 bytes
  // per line hold 64 one-bit pixels, fewer than the 104 needed, and a framed width of 63 is below
  // the 64 that the two frames take.
  const Case cases[] = {
      {"element without columns", b->data, fw, fh, bpl, bpl, 0, 1, &hit, 2},
      {"element without rows", b->data, fw, fh, bpl, bpl, 1, 0, &hit, 2},
      {"no element list", b->data, fw, fh, bpl, bpl, 1, 1, nullptr, 118},
      {"no destination", nullptr, fw, fh, bpl, bpl, 1, 1, &hit, 118},
      {"zero bytes per line", b->data, fw, fh, 0, bpl, 1, 1, &hit, 2},
      {"rows shorter than the framed width", b->data, fw, fh, bpl, 8, 1, 1, &hit, 2},
      {"framed width below the frames", b->data, 63, fh, bpl, bpl, 1, 1, &hit, 2},
      {"framed height below the frames", b->data, fw, 10, bpl, bpl, 1, 1, &hit, 2},
      {"a 1 x 1 hit", b->data, fw, fh, bpl, bpl, 1, 1, &hit, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, ip_dilate(state, c.dst, a->data, nullptr, nullptr, c.fw, c.fh, c.srcBpl,
                                c.dstBpl, 0, 0, c.sw, c.sh, 0, 0, c.list))
        << c.what;
    EXPECT_EQ(c.code, ip_erode(state, c.dst, a->data, nullptr, nullptr, c.fw, c.fh, c.srcBpl,
                               c.dstBpl, 0, 0, c.sw, c.sh, 0, 0, c.list))
        << c.what;
  }
  // The drivers refuse an element whose rows are missing, and free what they made.
  Strel broken{3,       1, 1, 0, kStrelNotPredefined, nullptr, nullptr, nullptr, nullptr,
               nullptr, 0, 0, 0};
  // The element claims 3 x 1 with origin 1, 0 but has a null row table, which must be caught
  // before a row is read.
  EXPECT_EQ(118u, i_dilate(state, a, &broken, b));
  EXPECT_EQ(118u, i_erode(state, a, &broken, b));
  EXPECT_FALSE(reports.empty());
}

TEST_F(IpTest, MorphologyCodePreparationRunsOnce) {
  Strel* s = nullptr;
  ASSERT_EQ(0u, i_makeBrickStrelWH(state, 3, 3, &s));
  EXPECT_EQ(s->tryCode, 1u);
  pixr* src = make(30, 30, 1);
  pixr* out = nullptr;
  ASSERT_EQ(0u, w_dilateBinary(state, src, s, &out));
  EXPECT_EQ(s->tryCode, 0u);  // no generator: later calls skip the preparation
  // The output of the dilation is handed in again and reused, so one destroy at the end is enough.
  ASSERT_EQ(0u, w_erodeBinary(state, src, s, &out));
  EXPECT_EQ(s->dilateCode, nullptr);
  EXPECT_EQ(s->erodeCode, nullptr);
  EXPECT_EQ(s->longDilateCode, nullptr);
  EXPECT_EQ(s->longErodeCode, nullptr);
  uint32_t scratch = 7;
  using Prepare = uint32_t (*)(IPWState*, Strel*, uint32_t*);
  // Called directly, the preparers succeed without leaving any code behind: 0 means that nothing
  // went wrong, not that there is code to run. A null element or a null scratch pointer still
  // gives 118.
  for (Prepare prepare :
       {i_prepareDilateCode, i_prepareLongDilateCode, i_prepareErodeCode, i_prepareLongErodeCode}) {
    EXPECT_EQ(0u, prepare(state, s, &scratch));
    EXPECT_EQ(118u, prepare(state, nullptr, &scratch));
    EXPECT_EQ(118u, prepare(state, s, nullptr));
  }
  EXPECT_EQ(s->dilateCode, nullptr);
  EXPECT_EQ(s->erodeCode, nullptr);
  w_destroyPixr(state, &out);
  i_destroyStrel(state, &s);
}

TEST_F(IpTest, MorphologyGeneratorHooksAnswerNotImplemented) {
  // The start values are not zero, so that a hook that clears its outputs can be told from one
  // that leaves them alone.
  uint32_t size = 99, step = 5, scratch = 9;
  // Any address other than null will do as a marker; the test compares the pointer and does not
  // read through it.
  void* code = &size;
  int32_t p0 = 1, p1 = 2, p2 = 3;
  const uint8_t list[1] = {1};
  EXPECT_EQ(6u, i_getDilateAsmSize(state, 1, 1, 0, 0, &size));
  EXPECT_EQ(6u, i_getLongDilateAsmSize(state, 1, 1, 0, 0, &size));
  EXPECT_EQ(size, 99u);
  // The dilation hooks leave size and code as they were, while the erosion hooks below set size,
  // code and scratch to zero or null. Both kinds answer 6, and step keeps its 5 throughout.
  EXPECT_EQ(6u, i_genDilateAsm(state, 1, 1, 0, 0, list, &step, &code, &scratch));
  EXPECT_EQ(6u, i_genLongDilateAsm(state, 1, 1, 0, 0, list, &step, &code, &scratch));
  EXPECT_EQ(code, &size);
  EXPECT_EQ(6u, i_getErodeCodeSize(state, 1, 1, 0, 0, &size));
  EXPECT_EQ(size, 0u);
  size = 99;
  EXPECT_EQ(6u, i_getLongErodeCodeSize(state, 1, 1, 0, 0, &size));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(6u, i_genErodeCode(state, 1, 1, 0, 0, list, &step, &code, &scratch));
  EXPECT_EQ(code, nullptr);
  EXPECT_EQ(scratch, 0u);
  // The first erosion generator has cleared code and scratch, so both are set again; otherwise the
  // second call would pass without doing anything.
  code = &size;
  scratch = 9;
  EXPECT_EQ(6u, i_genLongErodeCode(state, 1, 1, 0, 0, list, &step, &code, &scratch));
  EXPECT_EQ(code, nullptr);
  EXPECT_EQ(scratch, 0u);
  EXPECT_EQ(step, 5u);
  EXPECT_EQ(6u, ip_getLongDilateSEParms(state, 1, 1, list, &p0, &p1, &p2, nullptr));
  EXPECT_EQ(6u, ip_getLongErodeParms(state, 1, 1, list, &p0, &p1, &p2, nullptr));
  // This 6 is the sum 1 + 2 + 3 of the untouched parameters, not the return code.
  EXPECT_EQ(p0 + p1 + p2, 6);
}

// A yield callback that aborts from its n-th call on.
struct Abort {
  int calls = 0;
  int at = 0;
};
uint32_t abortingYield(void* arg) {
  auto* a = static_cast<Abort*>(arg);
  // The count goes up before the comparison: at = 1 aborts at the first poll, at = 3 lets two
  // polls pass. Later polls keep answering 14 until calls is set back to 0.
  return ++a->calls >= a->at ? 14u : 0u;
}

TEST_F(IpTest, MorphologyAbortsLeaveOutputsAsTheyWere) {
  ASSERT_EQ(0u, w_makeStdStrels(state));
  Strel* s = nullptr;
  ASSERT_EQ(0u, w_getStrel(state, 41, &s));
  pixr* src = make(50, 30, 1);
  fillRandom(src, 4);
  pixr* reference = nullptr;
  for (const NamedOp& op : kOps) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(op.name) + (inPlace ? " in place" : ""));
      ASSERT_EQ(0u, w_copyPixrFramed(state, src, &reference));
      pixr* expected = nullptr;
      // Made before a callback is installed, so this is the undisturbed result.
      ASSERT_EQ(0u, op.run(state, src, s, &expected));
      // Abort at every poll in turn until the operation gets through.
      Abort a;
      bool done = false;
      // Moves the abort one poll further on each turn. The limit of 5000 ends the search with done
      // still false if the operation keeps aborting.
      for (a.at = 1; a.at < 5000 && !done; ++a.at) {
        a.calls = 0;
        pixr* work = nullptr;
        // A fresh copy for each attempt, because an aborted in-place run may leave its image half
        // done.
        ASSERT_EQ(0u, w_copyPixrFramed(state, src, &work));
        ASSERT_EQ(0u, i_setYieldFunc(state, 1, abortingYield, &a));
        pixr* out = inPlace ? work : nullptr;
        const uint32_t rc = op.run(state, work, s, &out);
        // The callback is removed before the checks, so that copying and destroying run without it
        // and the library keeps no pointer to the local a.
        ASSERT_EQ(0u, i_setYieldFunc(state, 0, nullptr, nullptr));
        if (rc == 0) {
          done = true;
          EXPECT_TRUE(sameImage(out, expected));
        } else {
          ASSERT_EQ(14u, rc);
          EXPECT_EQ(out, inPlace ? work : nullptr);
          // After an abort in place just the pointer is checked; nothing is demanded of the
          // pixels.
          if (!inPlace) {
            EXPECT_TRUE(sameImage(work, reference));  // the source is only read
          }
        }
        // In place, out and work are the same image, which must be destroyed once. After an abort
        // with a new output, out is null and the destroy call has nothing to free.
        if (out != work) w_destroyPixr(state, &out);
        w_destroyPixr(state, &work);
      }
      EXPECT_TRUE(done);
      // The loop adds 1 once more after the successful turn. A value above 3 therefore means
      // success at 3 or later, that is at least two polls in one operation.
      EXPECT_GT(a.at, 3);
      w_destroyPixr(state, &expected);
      w_destroyPixr(state, &reference);
    }
  }
}

TEST_F(IpTest, OpeningAndClosingShapes) {
  ASSERT_EQ(0u, w_makeStdStrels(state));
  Strel* block = nullptr;
  ASSERT_EQ(0u, w_getStrel(state, 41, &block));
  pixr* src = make(16, 8, 1);
  paint(src, {"X...............", "......XXX.......", "..X...XXX..XXXX.", "......XXX..XXXX.",
              "................", ".XXXXXXXXX..X...", "............X...", ".XXXXXXXX...X..."});
  pixr* out = nullptr;
  // The erosion leaves just the pixel at column 7, row 2, and the dilation spreads it again to
  // columns 6 to 8, rows 1 to 3.
  ASSERT_EQ(0u, w_openBinary(state, src, block, &out));
  // The isolated pixels and the lines one and two pixels thick go; the 3 x 3 block stays.
  EXPECT_EQ(picture(out),
            Rows({"................", "......XXX.......", "......XXX.......", "......XXX.......",
                  "................", "................", "................", "................"}));
  w_destroyPixr(state, &out);

  // The shape keeps two pixels of distance from the border. Its dilation covers 1 to 7 in both
  // directions, so the erosion that follows never reads outside for the pixels it has to keep.
  pixr* holed = make(9, 9, 1);
  paint(holed, {".........", ".........", "..XXXXX..", "..XXXXX..", "..XX.XX..", "..XXXXX..",
                "..XXXXX..", ".........", "........."});
  ASSERT_EQ(0u, w_closeBinary(state, holed, block, &out));
  EXPECT_EQ(pixelAt(out, 4, 4), 1u);  // the hole is filled
  EXPECT_EQ(picture(out)[2], "..XXXXX..");
  w_destroyPixr(state, &out);

  // A pixel in the corner: the plain closing loses it to the border, the safe one keeps it.
  pixr* corner = make(10, 10, 1);
  setPixelAt(corner, 0, 0, 1);
  // The dilation sets columns and rows 0 and 1. Eroding the pixel at 0, 0 then needs its
  // neighbours at -1, which read as 0, so the pixel goes.
  ASSERT_EQ(0u, w_closeBinary(state, corner, block, &out));
  EXPECT_EQ(pixelAt(out, 0, 0), 0u);
  w_destroyPixr(state, &out);
  ASSERT_EQ(0u, w_closeBinarySafe(state, corner, block, 0, 0, &out));
  EXPECT_EQ(picture(out), picture(corner));
  w_destroyPixr(state, &out);
}

TEST_F(IpTest, SafeClosingCases) {
  ASSERT_EQ(0u, w_makeStdStrels(state));
  Strel* block = nullptr;
  ASSERT_EQ(0u, w_getStrel(state, 41, &block));
  Strel* noColumns = nullptr;
  ASSERT_EQ(0u, i_createStrel(state, 1, 3, &noColumns));
  // Made as 1 x 3 with the width written afterwards, so the column count is the one thing wrong
  // with it.
  noColumns->width = 0;
  pixr* src = make(20, 12, 1);
  fillRandom(src, 8);
  pixr* reused = make(20, 12, 1);
  struct Case {
    Strel* strel;
    int32_t w, h;
    bool nullSrc, nullOut;
    uint32_t code;
  };
  // Without an element the size decides: positive sizes lead to operations that answer 6, a size
  // of 0 or below gives 118. With an element the sizes stay 0.
  const Case cases[] = {
      {nullptr, 3, 3, false, false, 6},     // a brick is asked for, which is not provided
      {nullptr, 4, 8, false, false, 6},     // powers of two need the rectangle dilation
      {nullptr, 128, 1, false, false, 6},   //
      {nullptr, 0, 3, false, false, 118},   // no element and no size
      {nullptr, 3, -1, false, false, 118},  //
      {block, 0, 0, true, false, 118},      // no source
      {block, 0, 0, false, true, 118},      // no output pointer
      {noColumns, 0, 0, false, false, 2},   // an element without columns
      {block, 0, 0, false, false, 0},       //
  };
  for (const Case& c : cases) {
    // Each case runs with a null output and with a reused one, since both must come back unchanged
    // from a refusal.
    for (pixr* start : {static_cast<pixr*>(nullptr), reused}) {
      pixr* out = start;
      const uint32_t rc = w_closeBinarySafe(state, c.nullSrc ? nullptr : src, c.strel, c.w, c.h,
                                            c.nullOut ? nullptr : &out);
      EXPECT_EQ(c.code, rc) << c.w << " x " << c.h;
      if (rc != 0) {
        EXPECT_EQ(out, start);
      }
      // Destroys just the image the call itself made; the reused one is needed for the cases that
      // follow.
      if (rc == 0 && start == nullptr) w_destroyPixr(state, &out);
    }
  }
  i_destroyStrel(state, &noColumns);
}

TEST_F(IpTest, MorphologyIgnoresTheClearFlagInItsResults) {
  ASSERT_EQ(0u, w_makeStdStrels(state));
  Strel* s = nullptr;
  ASSERT_EQ(0u, w_getStrel(state, 42, &s));
  pixr* src = make(45, 33, 1);
  fillRandom(src, 12);
  // Starts at 7 so that the 0 read back must have been written by the getter.
  uint32_t flag = 7;
  ASSERT_EQ(0u, w_getMorphClearFlag(state, &flag));
  EXPECT_EQ(flag, 0u);
  for (const NamedOp& op : kOps) {
    pixr* plain = nullptr;
    ASSERT_EQ(0u, op.run(state, src, s, &plain));
    // Set for the second run alone and reset after it, so the plain result of the next operation
    // is again made without the flag.
    ASSERT_EQ(0u, i_setMorphClearFlag(state, 1));
    pixr* cleared = make(45, 33, 1);
    // The output starts full of ones, so old content showing through would make it differ from the
    // plain result.
    fillRandom(cleared, 1, 1.0);
    pixr* out = cleared;
    ASSERT_EQ(0u, op.run(state, src, s, &out));
    ASSERT_EQ(0u, i_setMorphClearFlag(state, 0));
    EXPECT_TRUE(sameImage(plain, cleared)) << op.name;
    w_destroyPixr(state, &plain);
    drop(cleared);
  }
}

}  // namespace
