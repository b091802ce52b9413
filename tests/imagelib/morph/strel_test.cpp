// Structuring elements, the predefined table and the process-wide manager.

#include "imagelib/strel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns a state with null for all its optional arguments; the caller destroys it. The manager
// tests need two such states at once and look at what remains after the last one is gone.
IPWState* newState() {
  IPWState* state = nullptr;
  EXPECT_EQ(w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, 200, nullptr, nullptr, &state),
            0u);
  return state;
}

// Rows of an element as H / M / . separated by '/'.
std::string draw(const Strel* s) {
  std::string out;
  for (int y = 0; y < s->height; ++y) {
    if (y) out += '/';
    // The cell value indexes the string: 0 gives '.', 1 gives 'H', 2 gives 'M'. Cells must stay
    // within 0 to 2, which i_setStrelElement enforces by refusing 3.
    for (int x = 0; x < s->width; ++x) out += ".HM"[s->rows[y][x]];
  }
  return out;
}

TEST(Strel, BuildersGiveTheirShapesAndOrigins) {
  IPWState* state = newState();
  struct Case {
    int w, h, ox, oy;
    const char* rows;
  };
  // The origin of a brick is (size - 1) / 2 rounded down: 4 columns give 1, 3 give 1, 2 give 0.
  for (Case c : {Case{4, 1, 1, 0, "HHHH"}, Case{1, 1, 0, 0, "H"}, Case{3, 3, 1, 1, "HHH/HHH/HHH"},
                 Case{2, 2, 0, 0, "HH/HH"}}) {
    Strel* s = nullptr;
    ASSERT_EQ(i_makeBrickStrelWH(state, c.w, c.h, &s), 0u);
    EXPECT_EQ(s->originX, c.ox);
    EXPECT_EQ(s->originY, c.oy);
    EXPECT_EQ(draw(s), c.rows);
    i_destroyStrel(state, &s);
    EXPECT_EQ(s, nullptr);
  }
  Strel* s = nullptr;
  // The argument is the distance between the line of hits and the lines of misses beside it: with
  // 2 they are in columns 0, 2 and 4, and in the horizontal case below with 1 in rows 0, 1 and 2.
  ASSERT_EQ(i_makeHitMissVertStrel(state, 2, &s), 0u);
  EXPECT_EQ(draw(s), "M.H.M/...../M.H.M/...../M.H.M");
  EXPECT_EQ(s->originX, 2);
  EXPECT_EQ(s->originY, 2);
  EXPECT_EQ(i_makeHitMissVertStrel(state, 2, &s), 2u);  // out already holds an element
  i_destroyStrel(state, &s);
  ASSERT_EQ(i_makeHitMissHorizStrel(state, 1, &s), 0u);
  EXPECT_EQ(draw(s), "M.M.M/H.H.H/M.M.M");
  i_destroyStrel(state, &s);
  // The refusal leaves s null, which the next call needs, because a builder answers 2 when the
  // pointer is already set.
  EXPECT_EQ(i_makeDottedVertStrel(state, 0, 3, &s), 2u);
  ASSERT_EQ(i_makeDottedVertStrel(state, 3, 4, &s), 0u);
  EXPECT_EQ(draw(s), "...../..H../M...M/..H..");
  i_destroyStrel(state, &s);
  // Destroying an element that is already gone succeeds.
  EXPECT_EQ(i_destroyStrel(state, &s), 0u);
  w_destroyState(&state);
}

TEST(Strel, ElementAccessChecksRangeAndValue) {
  IPWState* state = newState();
  Strel* s = nullptr;
  ASSERT_EQ(i_createStrel(state, 3, 2, &s), 0u);
  // An element made by hand carries 67 here, whereas one from the predefined table carries its own
  // id.
  EXPECT_EQ(s->predefinedId, 67u);
  EXPECT_EQ(s->tryCode, 1u);
  int32_t v = -1;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      ASSERT_EQ(i_getStrelElement(state, x, y, s, &v), 0u);
      EXPECT_EQ(v, 0);
    }
  }
  // A cell value outside 0 to 2 gives 2, a position outside the element 100. In this 3 x 2 element
  // the last valid position is 2, 1, for cells and for the origin.
  EXPECT_EQ(i_setStrelElement(state, 1, 1, 3, s), 2u);
  EXPECT_EQ(i_setStrelElement(state, 3, 0, 1, s), 100u);
  EXPECT_EQ(i_setStrelElement(state, 0, -1, 1, s), 100u);
  EXPECT_EQ(i_setStrelElement(state, 2, 1, 2, s), 0u);
  ASSERT_EQ(i_getStrelElement(state, 2, 1, s, &v), 0u);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(i_setStrelOrigin(state, 2, 2, s), 100u);
  EXPECT_EQ(i_setStrelOrigin(state, 2, 1, s), 0u);
  int32_t ox = 0, oy = 0;
  EXPECT_EQ(i_getStrelOrigin(state, s, &ox, nullptr), 118u);
  ASSERT_EQ(i_getStrelOrigin(state, s, &ox, &oy), 0u);
  EXPECT_EQ(ox, 2);
  EXPECT_EQ(oy, 1);
  EXPECT_EQ(i_setStrelElement(state, 0, 0, 1, nullptr), 118u);
  i_destroyStrel(state, &s);
  w_destroyState(&state);
}

TEST(Strel, PredefinedElementsHaveTheirShapes) {
  IPWState* state = newState();
  ASSERT_EQ(w_makeStdStrels(state), 0u);
  ASSERT_EQ(w_makeStdStrels2(state), 0u);
  struct Case {
    int id, w, h, ox, oy;
    const char* rows;  // nullptr: a block of hits
  };
  // The origins listed follow (size - 1) / 2, as 20 giving 9 and 50 giving 24, except element 24:
  // its 19 rows have origin 10 where the rule would give 9. Don't replace the column by a formula.
  const Case cases[] = {
      {1, 2, 1, 0, 0, nullptr},
      {2, 1, 2, 0, 0, nullptr},
      {9, 6, 1, 2, 0, nullptr},
      {23, 19, 1, 9, 0, nullptr},
      {24, 1, 19, 0, 10, nullptr},
      {26, 1, 20, 0, 9, nullptr},
      {38, 1, 50, 0, 24, nullptr},
      {39, 1, 1, 0, 0, nullptr},
      {41, 3, 3, 1, 1, nullptr},
      {42, 4, 4, 1, 1, nullptr},
      {43, 5, 5, 2, 2, nullptr},
      {44, 2, 2, 0, 0, ".H/H."},
      {45, 2, 2, 0, 0, "H./.H"},
      {46, 3, 3, 1, 1, "MMM/MHM/MMM"},
      {50, 3, 3, 1, 1, "HHH/HMH/HHH"},
      {54, 7, 7, 3, 3, "...H.../.HHHH../.H....H/HH.H..H/HH....H/......./...HH.."},
      {56, 9, 9, 4, 4,
       "M...H...M/........./....H..../........./M...H...M/........./....H..../........./"
       "M...H...M"},
      {64, 3, 3, 1, 1, "..H/.H./H.."},
      {65, 3, 3, 1, 1, "H../.H./..H"},
  };
  for (const Case& c : cases) {
    // Lookups need a null pointer to start with. The element found belongs to the table and goes
    // with its set, so it is not destroyed here.
    Strel* s = nullptr;
    ASSERT_EQ(w_getStrel(state, c.id, &s), 0u) << c.id;
    EXPECT_EQ(s->width, c.w) << c.id;
    EXPECT_EQ(s->height, c.h) << c.id;
    EXPECT_EQ(s->originX, c.ox) << c.id;
    EXPECT_EQ(s->originY, c.oy) << c.id;
    EXPECT_EQ(s->predefinedId, static_cast<uint32_t>(c.id));
    std::string expected = c.rows ? c.rows : "";
    if (!c.rows) {
      // Writes out a block in the form draw uses, for instance "HHH/HHH/HHH" for 3 x 3.
      for (int y = 0; y < c.h; ++y) expected.append(y ? "/" : "").append(c.w, 'H');
    }
    EXPECT_EQ(draw(s), expected) << c.id;
  }
  EXPECT_EQ(w_freeStdStrels2(state), 0u);
  EXPECT_EQ(w_freeStdStrels(state), 0u);
  w_destroyState(&state);
}

TEST(Strel, LookupCodes) {
  IPWState* state = newState();
  ASSERT_EQ(w_makeStdStrels(state), 0u);
  Strel* s = nullptr;
  // Ids outside 1 to 67 give 4003; ids within that range that have no element at the moment give
  // 4004. The failed lookups leave s null, so the lookup of 41 further down can succeed.
  EXPECT_EQ(w_getStrel(state, 0, &s), 4003u);
  EXPECT_EQ(w_getStrel(state, 68, &s), 4003u);
  EXPECT_EQ(w_getStrel(state, 67, &s), 4004u);
  EXPECT_EQ(w_getStrel(state, 57, &s), 4004u);
  EXPECT_EQ(w_getStrel(state, 50, &s), 4004u);  // second set not made
  ASSERT_EQ(w_getStrel(state, 41, &s), 0u);
  EXPECT_EQ(w_getStrel(state, 41, &s), 2u);  // out already set
  EXPECT_EQ(i_makeStdStrel(state, 0), 2u);
  EXPECT_EQ(i_makeStdStrel(state, 67), 2u);
  w_freeStdStrels(state);
  w_destroyState(&state);
}

TEST(StrelManager, TwoStatesShareElementsAndEitherMayGoFirst) {
  for (bool builderFirst : {true, false}) {
    IPWState* a = newState();
    IPWState* b = newState();
    ASSERT_EQ(w_makeStdStrels(a), 0u);
    ASSERT_EQ(w_makeStdStrels(b), 0u);
    Strel* sa = nullptr;
    Strel* sb = nullptr;
    ASSERT_EQ(w_getStrel(a, 41, &sa), 0u);
    ASSERT_EQ(w_getStrel(b, 41, &sb), 0u);
    EXPECT_EQ(sa, sb);
    ASSERT_NE(i_strelMaster(), nullptr);
    // The count is the number of states holding the element, not the number of copies: both
    // pointers are the same.
    EXPECT_EQ(i_strelMaster()->table[41].count, 2);
    EXPECT_EQ(i_strelMaster()->stateCount, 2);

    // References to the variables themselves, so destroying through them acts on a and b and the
    // same lines serve both orders.
    IPWState*& first = builderFirst ? a : b;
    IPWState*& second = builderFirst ? b : a;
    // No set is freed beforehand: destroying a state gives up its hold, taking the count from 2 to
    // 1. The manager goes with the last state.
    ASSERT_EQ(w_destroyState(&first), 0u);
    Strel* still = nullptr;
    ASSERT_EQ(w_getStrel(second, 41, &still), 0u);
    EXPECT_EQ(still->width, 3);  // the shared element outlives the state that built it
    EXPECT_EQ(i_strelMaster()->table[41].count, 1);
    ASSERT_EQ(w_destroyState(&second), 0u);
    EXPECT_EQ(i_strelMaster(), nullptr);
  }
}

TEST(StrelManager, SetsAreMadeOnceAndFreedPerCall) {
  IPWState* a = newState();
  IPWState* b = newState();
  ASSERT_EQ(w_makeStdStrels(a), 0u);
  ASSERT_EQ(w_makeStdStrels(a), 0u);
  // Making the set twice from one state still counts once, so the single free further down is
  // enough to end that state's hold.
  EXPECT_EQ(a->strelMgr->table[41].count, 1);
  EXPECT_EQ(w_freeStdStrels(b), 12u);  // b never made the set
  ASSERT_EQ(w_makeStdStrels(b), 0u);
  ASSERT_EQ(w_freeStdStrels(a), 0u);
  Strel* s = nullptr;
  // State a has given up the set although the elements still exist for b: what a lookup finds
  // depends on the state that asks.
  EXPECT_EQ(w_getStrel(a, 41, &s), 4004u);
  EXPECT_EQ(w_getStrel(b, 41, &s), 0u);
  w_destroyState(&a);
  w_destroyState(&b);
  EXPECT_EQ(i_strelMaster(), nullptr);
}

}  // namespace
