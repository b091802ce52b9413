// CCITT T.4 / T.6 strip decoding: the state record, argument checks, feeding in pieces, the
// strip endings (EOFB, RTC, missing input), merge and replace drawing, corrupt and hostile
// code sequences, the row-level functions and the encoder-side helpers.  Streams come from
// the test encoder, which writes what libtiff never does.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "codecs/not_provided/not_provided.h"
#include "faxenc.h"
#include "tests/support/ccittrows.h"

namespace {

using faxenc::Bitmap;
using faxenc::BitWriter;

// Rows drawn as text: '#' black, '.' white.
Bitmap picture(const std::vector<std::string>& rows) {
  // The first row sets the width, so the list must not be empty and no later row may be shorter
  // than the first, or the loop below would index past that row's end.
  Bitmap b(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
  for (int32_t y = 0; y < b.height; ++y) {
    for (int32_t x = 0; x < b.width; ++x) b.at(x, y) = rows[y][x] == '#';
  }
  return b;
}

// Turns rows first to first + count - 1 of a decoded strip into the same text form as the Bitmap
// overload below, so a failed comparison prints both pictures and no bit masks need reading.
std::vector<std::string> picture(const FramedRows& dst, uint32_t first, uint32_t count) {
  std::vector<std::string> out;
  for (uint32_t y = first; y < first + count; ++y) {
    std::string row;
    for (uint32_t x = 0; x < dst.width(); ++x) row += dst.pixel(x, y) ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

std::vector<std::string> picture(const Bitmap& b) {
  std::vector<std::string> out;
  for (int32_t y = 0; y < b.height; ++y) {
    std::string row;
    for (int32_t x = 0; x < b.width; ++x) row += b.at(x, y) ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

// At 36 pixels a row spills past one 32-bit word, so word boundaries take part in the strip tests.
// Rows 0 and 6 are wholly white, and row 7 changes colour at nearly every pixel, which fills the
// run lists far more than the letters do.
const Bitmap kLetters = picture({
    "....................................",
    "..####....#....#...######..#####....",
    ".#....#...#....#...#.......#....#...",
    ".#........######...#####...#####....",
    ".#....#...#....#...#.......#...#....",
    "..####....#....#...######..#....##..",
    "....................................",
    "###.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.##",
});

// A state of exactly its size followed by guard bytes that must stay untouched.
struct GuardedState {
  // Holds the state followed by 64 guard bytes. get() points into this buffer, so it must not be
  // resized while a decoder uses the state.
  std::vector<uint8_t> bytes;
  uint32_t size = 0;
  // The functions under test take the framed width, which is the pixel width plus 64. EXPECT is
  // used because gtest's fatal assertions return from the function and so cannot stand in a
  // constructor.
  GuardedState(uint32_t width, int32_t twoDimensional, int32_t eolMode) {
    const int32_t framed = static_cast<int32_t>(width) + 64;
    EXPECT_EQ(i_getCCITTDecStateSize(nullptr, framed, &size), 0u);
    bytes.assign(size + 64, 0x5a);
    EXPECT_EQ(i_initCCITTDecState(nullptr, get(), framed, twoDimensional, eolMode,
                                  static_cast<int32_t>(size)),
              0u);
  }
  CCITTDecodeState* get() { return reinterpret_cast<CCITTDecodeState*>(bytes.data()); }
  // Compares the bytes from size onward with the 0x5a fill. Call it after decoding: a run list
  // written past its end shows up here, not as a crash.
  bool guardIntact() const {
    for (size_t i = size; i < bytes.size(); ++i) {
      if (bytes[i] != 0x5a) return false;
    }
    return true;
  }
};

TEST(CcittState, SizeFollowsTheFramedWidth) {
  struct Case {
    int32_t framed;
    uint32_t result;
    uint32_t size;
  };
  // The accepted sizes follow 72 + 2 * 8 * ((framed - 63) / 2 + 3) with integer division. For 96
  // that is 33 / 2 = 16, 16 + 3 = 19 pairs, and 72 + 304 = 376; 65 and 66 both round to 4 pairs
  // and give 136. Widths below 64 and INT32_MAX are refused with 2, and the reported size is then
  // 0.
  for (Case c : {Case{64, 0, 120}, Case{65, 0, 136}, Case{66, 0, 136}, Case{96, 0, 376},
                 Case{1792, 0, 13944}, Case{63, 2, 0}, Case{0, 2, 0}, Case{-64, 2, 0},
                 Case{INT32_MAX, 2, 0}}) {
    uint32_t size = 0;
    EXPECT_EQ(i_getCCITTDecStateSize(nullptr, c.framed, &size), c.result) << c.framed;
    EXPECT_EQ(size, c.size) << c.framed;
  }
  EXPECT_EQ(i_getCCITTDecStateSize(nullptr, 100, nullptr), 2u);
}

TEST(CcittState, InitRefusesBadArgumentsAndLaysOutTheLists) {
  uint32_t size = 0;
  ASSERT_EQ(i_getCCITTDecStateSize(nullptr, 100, &size), 0u);
  // The 32 bytes beyond the state keep the fill 0x77 and are compared at the end, to show that
  // init stays within the size it was told.
  std::vector<uint8_t> buf(size + 32, 0x77);
  auto* ds = reinterpret_cast<CCITTDecodeState*>(buf.data());
  const int32_t full = static_cast<int32_t>(size);
  EXPECT_EQ(i_initCCITTDecState(nullptr, nullptr, 100, 1, 2, full), 2u);
  // One byte less than the size function reported is already refused, so the capacity has to cover
  // both lists in full.
  EXPECT_EQ(i_initCCITTDecState(nullptr, ds, 100, 1, 2, full - 1), 2u);
  EXPECT_EQ(i_initCCITTDecState(nullptr, ds, 100, 1, 3, full), 2u);
  EXPECT_EQ(i_initCCITTDecState(nullptr, ds, 100, 1, -1, full), 2u);
  EXPECT_EQ(i_initCCITTDecState(nullptr, ds, 63, 1, 2, full), 2u);  // never a negative layout
  // The capacity is ample here; the framed width alone causes the refusal.
  EXPECT_EQ(i_initCCITTDecState(nullptr, ds, 20, 1, 2, 1000), 2u);
  ASSERT_EQ(i_initCCITTDecState(nullptr, ds, 100, 1, 2, full), 0u);
  // The stored width is the pixel width again: 100 - 64 = 36.
  EXPECT_EQ(ds->width, 36);
  EXPECT_EQ(ds->rowTag, 1u);
  EXPECT_EQ(ds->eolMode, 2u);
  EXPECT_EQ(ds->twoDimensional, 1u);
  // Or-ing the four fields checks in one step that each of them is zero.
  EXPECT_EQ(ds->started | ds->active | ds->rowsDone | ds->toggle, 0u);
  // For 100 this is 37 / 2 + 3 = 21 pairs, or 168 bytes a list: list A starts at 72, list B at
  // 240, and the state ends at 408, with no gap between them.
  const uint32_t pairs = (100 - 63) / 2 + 3;
  EXPECT_EQ(ds->listAOffset, 72u);
  EXPECT_EQ(ds->listBOffset, 72u + pairs * 8);
  EXPECT_EQ(ds->listBOffset + pairs * 8, size);
  // Both lists must start out as the same empty row: two entries of -1, then zeros up to the last
  // entry.
  for (uint32_t offset : {ds->listAOffset, ds->listBOffset}) {
    const auto* list = reinterpret_cast<const int32_t*>(buf.data() + offset);
    EXPECT_EQ(list[0], -1);
    EXPECT_EQ(list[1], -1);
    for (uint32_t i = 2; i < pairs * 2; ++i) EXPECT_EQ(list[i], 0);
  }
  for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0x77);
}

TEST(CcittStrip, RefusesMissingPointersAndCallsOutOfOrder) {
  StateBuffer state;
  ASSERT_TRUE(makeState(state, 36, 1, 2));
  CCITTDecodeState* ds = state.get();
  FramedRows dst(36, 4);
  const uint8_t data[4] = {0x80, 0x80, 0x80, 0x80};  // four rows of V0
  uint32_t a = 0, b = 0, c = 0, d = 0;
  // Both entry points take the same arguments. The three numbers after the data length are two
  // flags for continuing earlier work and then the final flag, which says that no input follows
  // this call.
  for (auto decode : {i_decodeMRStrip, i_decodeMMRStrip}) {
    EXPECT_EQ(decode(nullptr, nullptr, dst.base(), 32, 4, dst.stride(), 0, data, 4, 0, 0, 1, &a, &b,
                     &c, &d),
              2u);
    EXPECT_EQ(decode(nullptr, ds, dst.base(), 32, 4, dst.stride(), 0, nullptr, 4, 0, 0, 1, &a, &b,
                     &c, &d),
              2u);
    EXPECT_EQ(decode(nullptr, ds, dst.base(), 32, 4, dst.stride(), 0, data, 4, 0, 0, 1, nullptr, &b,
                     &c, &d),
              2u);
    EXPECT_EQ(decode(nullptr, ds, dst.base(), 32, 4, dst.stride(), 0, data, 4, 0, 0, 1, &a, &b, &c,
                     nullptr),
              2u);
    // Nothing started yet: neither a strip nor a stream can be continued.
    EXPECT_EQ(
        decode(nullptr, ds, dst.base(), 32, 4, dst.stride(), 0, data, 4, 1, 0, 1, &a, &b, &c, &d),
        2u);
    EXPECT_EQ(
        decode(nullptr, ds, dst.base(), 32, 4, dst.stride(), 0, data, 4, 0, 1, 1, &a, &b, &c, &d),
        2u);
  }
  // The same complete arguments give 6 here, a result distinct from the 2 of a refused argument,
  // so a caller can tell the two apart.
  EXPECT_EQ(i_decompressRowsMH(nullptr, ds, dst.base(), 32, 4, dst.stride(), 0, data, 4, 0, 0, 1,
                               &a, &b, &c, &d),
            6u);
}

// Streams that libtiff does not write, fed whole and one byte per call.
TEST(CcittStrip, PiecesGiveTheRowsOfOneCall) {
  struct Case {
    const char* name;
    bool mmr;
    int32_t twoD;
    int32_t eolMode;
    std::vector<uint8_t> data;
    uint32_t rows;
  };
  // Two-dimensional rows with K = 4 and aligned EOLs. This stream is decoded with EOL mode 0,
  // while the one without a leading EOL below needs mode 2.
  faxenc::T4Options t4k4;
  t4k4.twoDimensional = true;
  t4k4.k = 4;
  t4k4.alignEol = true;
  faxenc::T4Options noLeadingEol;
  noLeadingEol.leadingEol = false;
  BitWriter eofbEarly;  // two rows, then EOFB; ten rows asked
  // The first row has no row above it, so its reference is null; the second is coded against the
  // first. Passing another reference than the decoder will hold would change the picture.
  faxenc::encodeRow2D(eofbEarly, kLetters.row(0), nullptr, kLetters.width);
  faxenc::encodeRow2D(eofbEarly, kLetters.row(1), kLetters.row(0), kLetters.width);
  faxenc::putEofb(eofbEarly);
  const std::vector<Case> cases = {
      {"t6", true, 1, 2, faxenc::encodeT6(kLetters), 8},
      {"t6 eofb early", true, 1, 2, eofbEarly.bytes(), 10},
      {"t4 2d k4 fill", false, 1, 0, faxenc::encodeT4(kLetters, t4k4), 8},
      {"t4 no leading eol", false, 0, 2, faxenc::encodeT4(kLetters, noLeadingEol), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A state carries the progress of its strip, so the two ways of feeding need one each, set up
    // alike.
    StateBuffer s1, s2;
    ASSERT_TRUE(makeState(s1, 36, c.twoD, c.eolMode));
    ASSERT_TRUE(makeState(s2, 36, c.twoD, c.eolMode));
    FramedRows whole(36, c.rows), bytes(36, c.rows);
    const StripResult a = feedStrip(c.mmr, s1.get(), whole, 0, c.rows, c.data, Feed::kWhole);
    const StripResult b = feedStrip(c.mmr, s2.get(), bytes, 0, c.rows, c.data, Feed::kByteByByte);
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(a.done, 1u);
    EXPECT_EQ(b.result, 0u);
    EXPECT_EQ(b.done, 1u);
    EXPECT_TRUE(b.piecesAsDocumented);
    // Compares every row asked for, including the eight that the early EOFB case never codes, so
    // both ways must leave those alike too.
    EXPECT_EQ(picture(whole, 0, c.rows), picture(bytes, 0, c.rows));
    // Only the early EOFB case asks for more than 8 rows, and it codes just two, so the comparison
    // with the source picture stops there.
    const uint32_t imageRows = c.rows > 8 ? 2 : 8;
    std::vector<std::string> expected = picture(kLetters);
    expected.resize(imageRows);
    EXPECT_EQ(picture(whole, 0, imageRows), expected);
  }
}

TEST(CcittStrip, MissingInputWithFinalLosesTheStrip) {
  for (bool mmr : {true, false}) {
    SCOPED_TRACE(mmr ? "t6" : "t4");
    std::vector<uint8_t> data =
        mmr ? faxenc::encodeT6(kLetters) : faxenc::encodeT4(kLetters, faxenc::T4Options());
    // Cutting the stream in half makes the input run out in the middle of the strip, while the
    // feed still declares it final.
    data.resize(data.size() / 2);
    StateBuffer state;
    ASSERT_TRUE(makeState(state, 36, mmr ? 1 : 0, 2));
    FramedRows dst(36, 8);
    const StripResult r = feedStrip(mmr, state.get(), dst, 0, 8, data, Feed::kWhole);
    EXPECT_EQ(r.result, 7u);
    EXPECT_EQ(r.done, 0u);
    EXPECT_EQ(r.inputUsedUp, 1u);
    EXPECT_EQ(r.consumed, data.size());
    // Also proves that the cut fell after at least one complete row, so the test does not pass on
    // a strip that failed at once.
    EXPECT_GT(state.get()->rowsDone, 0u);  // rows drawn before stay
    uint32_t a, b, c, d;
    auto decode = mmr ? i_decodeMMRStrip : i_decodeMRStrip;
    // With both continue flags set, the call is refused: the failure ended the strip, and a caller
    // has to start again instead of supplying the missing bytes late.
    EXPECT_EQ(decode(nullptr, state.get(), dst.base(), 32, 8, dst.stride(), 0, data.data(), 1, 1, 1,
                     1, &a, &b, &c, &d),
              2u);
  }
}

TEST(CcittStrip, WithoutFinalEachCallAsksForMore) {
  const std::vector<uint8_t> data = faxenc::encodeT6(kLetters);
  StateBuffer state;
  ASSERT_TRUE(makeState(state, 36, 1, 2));
  FramedRows dst(36, 8);
  // None of the checks below expects a 9, so an output that a call leaves unwritten is noticed.
  uint32_t done = 9, used = 9, percent = 9, consumed = 9;
  // Half the strip, then nothing more yet, then the rest.
  const uint32_t half = static_cast<uint32_t>(data.size() / 2);
  // Result 7 without the final flag is a request for more input, not a loss: the strip stays open
  // and the next calls continue it.
  EXPECT_EQ(i_decodeMMRStrip(nullptr, state.get(), dst.base(), 32, 8, dst.stride(), 0, data.data(),
                             half, 0, 0, 0, &done, &used, &percent, &consumed),
            7u);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(consumed, half);
  EXPECT_EQ(percent, state.get()->rowsDone * 100 / 8);
  // A continued call with no bytes must be harmless: it asks again, consumes nothing and leaves
  // the position in the strip as it was.
  EXPECT_EQ(i_decodeMMRStrip(nullptr, state.get(), dst.base(), 32, 8, dst.stride(), 0,
                             data.data() + half, 0, 1, 1, 0, &done, &used, &percent, &consumed),
            7u);
  EXPECT_EQ(consumed, 0u);
  // Only the second half is passed. The first half was reported as consumed, so any bits of it not
  // yet decoded are kept in the state and must not be sent again.
  EXPECT_EQ(i_decodeMMRStrip(nullptr, state.get(), dst.base(), 32, 8, dst.stride(), 0,
                             data.data() + half, static_cast<uint32_t>(data.size()) - half, 1, 1, 1,
                             &done, &used, &percent, &consumed),
            0u);
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(picture(dst, 0, 8), picture(kLetters));
  // The strip is done: a continued call with no rows left reads nothing.
  EXPECT_EQ(i_decodeMMRStrip(nullptr, state.get(), dst.base(), 32, 8, dst.stride(), 0, data.data(),
                             static_cast<uint32_t>(data.size()), 1, 1, 1, &done, &used, &percent,
                             &consumed),
            0u);
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(consumed, 0u);
}

// Bytes are taken two at a time whenever 16 bits or fewer are held, and only when a code is
// looked up: what a call reports as consumed follows from that alone.
TEST(CcittStrip, ConsumedCountsTheBytesTakenTwoAtATime) {
  // Each V0 is the single bit 1 and completes a white row of width 8, so the number of rows equals
  // the number of bits used.
  const std::vector<uint8_t> ones(6, 0xff);  // V0 codes: every row of width 8 stays white
  // With 17 rows, code 1 takes two bytes (16 bits), code 2 finds 15 left and takes two more (31),
  // and code 17 finds 16 left and takes the last two: 6 consumed, so inputUsedUp is 1. With 16
  // rows it stays at 4. Three bytes hold exactly 24 rows, yet without final the result is 7,
  // because the decoder still asks for more; with final it is 0. 49 rows need one bit more than
  // six bytes hold.
  struct Case {
    uint32_t rows;
    uint32_t length;
    uint32_t final;
    uint32_t result;
    uint32_t consumed;
    uint32_t inputUsedUp;
  };
  // Before code k (from 1) k - 1 bits are used: refills at codes 1, 2, 17, 33, ...
  for (Case c : {Case{1, 6, 1, 0, 2, 0}, Case{2, 6, 1, 0, 4, 0}, Case{16, 6, 1, 0, 4, 0},
                 Case{17, 6, 1, 0, 6, 1}, Case{1, 1, 1, 0, 1, 1}, Case{24, 3, 0, 7, 3, 1},
                 Case{24, 3, 1, 0, 3, 1}, Case{48, 6, 1, 0, 6, 1}, Case{49, 6, 1, 7, 6, 1}}) {
    StateBuffer state;
    ASSERT_TRUE(makeState(state, 8, 1, 2));
    FramedRows dst(8, c.rows);
    uint32_t done, used, percent, consumed;
    EXPECT_EQ(
        i_decodeMMRStrip(nullptr, state.get(), dst.base(), 32, c.rows, dst.stride(), 0, ones.data(),
                         c.length, 0, 0, c.final, &done, &used, &percent, &consumed),
        c.result)
        << c.rows << " rows";
    EXPECT_EQ(consumed, c.consumed) << c.rows << " rows";
    EXPECT_EQ(used, c.inputUsedUp) << c.rows << " rows";
  }
}

TEST(CcittStrip, NoDestinationStillChecksTheCodes) {
  BitWriter w;
  // One good row comes before the bad code, so the test can tell how far the decoder got.
  faxenc::encodeRow2D(w, kLetters.row(0), nullptr, kLetters.width);
  w.bits("0000001 1111111");  // uncompressed-mode extension
  // The run without a destination has to report the same error and the same row count as the
  // drawing one: skipping the output must not skip the validation.
  for (Feed feed : {Feed::kWhole, Feed::kNoDestination}) {
    StateBuffer state;
    ASSERT_TRUE(makeState(state, 36, 1, 2));
    FramedRows dst(36, 4);
    EXPECT_EQ(feedStrip(true, state.get(), dst, 0, 4, w.bytes(), feed).result, 15u);
    EXPECT_EQ(state.get()->rowsDone, 1u);
  }
}

TEST(CcittStrip, ReplaceWritesOnlyWordsWithBlackAndMergeKeepsWhatWasThere) {
  // Pixels 2 to 5 are black in a row of 96, which is three words. The first word is therefore
  // 0x3c000000 and the other two have no black at all.
  Bitmap b = picture({std::string("..####") + std::string(90, '.')});
  const std::vector<uint8_t> data = faxenc::encodeT6(b);
  for (uint32_t merge : {0u, 1u}) {
    StateBuffer state;
    ASSERT_TRUE(makeState(state, 96, 1, 2));
    FramedRows dst(96, 1);
    // Puts a pattern where the picture goes, so that a word left alone can be told from one
    // written as white.
    dst.setImageWords(0x0f0f0f0fu);
    ASSERT_EQ(feedStrip(true, state.get(), dst, 0, 1, data, Feed::kWhole, false, merge).result, 0u);
    // Merging ors the new pixels in, 0x3c | 0x0f = 0x3f in the top byte; replacing overwrites the
    // whole word, white pixels included.
    EXPECT_EQ(dst.word(0, 0), merge ? 0x3c000000u | 0x0f0f0f0fu : 0x3c000000u);
    // Words without black keep the old pattern even when replacing, so a caller who wants a white
    // background has to clear the destination first.
    EXPECT_EQ(dst.word(1, 0), 0x0f0f0f0fu);
    EXPECT_EQ(dst.word(2, 0), 0x0f0f0f0fu);
    EXPECT_TRUE(dst.frameIntact());
  }
}

TEST(CcittT6, EndOfBlockEndsTheStripWithTheRowItEnds) {
  // Row 2 opens with the first run of row 1 (V0 twice), then EOFB.
  BitWriter w;
  faxenc::encodeRow2D(w, kLetters.row(0), nullptr, kLetters.width);
  faxenc::encodeRow2D(w, kLetters.row(1), kLetters.row(0), kLetters.width);
  // Against row 1 the first V0 ends the white run at pixel 2 and the second ends the black run at
  // pixel 6. The EOFB then leaves the remaining pixels white.
  faxenc::putVertical(w, 0);
  faxenc::putVertical(w, 0);
  faxenc::putEofb(w);
  w.bits("1111111111111111");  // not read
  StateBuffer state;
  ASSERT_TRUE(makeState(state, 36, 1, 2));
  FramedRows dst(36, 10);
  const StripResult r = feedStrip(true, state.get(), dst, 0, 10, w.bytes(), Feed::kWhole);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.done, 1u);
  // The row cut off by the EOFB counts as done: two complete rows and this one make 3, although
  // ten were asked for and done is 1.
  EXPECT_EQ(state.get()->rowsDone, 3u);
  EXPECT_EQ(picture(dst, 2, 1), std::vector<std::string>{"..####.............................."});
  EXPECT_EQ(picture(dst, 3, 1), std::vector<std::string>{std::string(36, '.')});
  // The stream ended at the EOFB: it cannot be continued.
  uint32_t a, b, c, d;
  EXPECT_EQ(i_decodeMMRStrip(nullptr, state.get(), dst.base(), 32, 10, dst.stride(), 0,
                             w.bytes().data(), 1, 1, 1, 1, &a, &b, &c, &d),
            2u);
}

TEST(CcittT4, FirstRowWithoutEolInModeTwoOnly) {
  faxenc::T4Options o;
  o.leadingEol = false;
  const std::vector<uint8_t> data = faxenc::encodeT4(kLetters, o);
  // An EOL begins with eleven zero bits, so a first byte other than 0 proves that the stream
  // really opens with row data.
  ASSERT_NE(data[0], 0);
  StateBuffer mode2, mode0;
  ASSERT_TRUE(makeState(mode2, 36, 0, 2));
  ASSERT_TRUE(makeState(mode0, 36, 0, 0));
  // The second destination has one row fewer because mode 0 loses the first row of this stream.
  FramedRows a(36, 8), b(36, 7);
  EXPECT_EQ(feedStrip(false, mode2.get(), a, 0, 8, data, Feed::kWhole).result, 0u);
  EXPECT_EQ(picture(a, 0, 8), picture(kLetters));
  // Mode 0 looks for the first EOL: the first row's codes are skipped.
  EXPECT_EQ(feedStrip(false, mode0.get(), b, 0, 7, data, Feed::kWhole).result, 0u);
  std::vector<std::string> rest = picture(kLetters);
  rest.erase(rest.begin());
  EXPECT_EQ(picture(b, 0, 7), rest);
}

// Rows 0 to 2 of kLetters, then count EOLs; a T.4 stream without tag bits.
std::vector<uint8_t> rowsThenEols(int eols, bool tagged) {
  BitWriter w;
  for (int32_t y = 0; y < 3; ++y) {
    faxenc::putEol(w);
    // The tag bit after an EOL tells how the next row is coded; 1 means one-dimensional, which
    // fits the rows written here.
    if (tagged) w.put(1, 1);
    faxenc::encodeRow1D(w, kLetters.row(y), kLetters.width);
  }
  // The first of these EOLs only ends row 2. Each further one closes an empty row, so six EOLs
  // bound five empty rows.
  for (int i = 0; i < eols; ++i) {
    faxenc::putEol(w);
    if (tagged) w.put(1, 1);
  }
  return w.bytes();
}

TEST(CcittT4, SixEolsEndAOneDimensionalStrip) {
  const std::vector<uint8_t> data = rowsThenEols(6, false);
  StateBuffer state;
  ASSERT_TRUE(makeState(state, 36, 0, 2));
  FramedRows dst(36, 10);
  const StripResult r = feedStrip(false, state.get(), dst, 0, 10, data, Feed::kWhole);
  EXPECT_EQ(r.result, 0u);
  // The result is 0 while done is 0: a strip ended by its EOLs before the requested rows is no
  // error, so a caller must look at done and the row count as well.
  EXPECT_EQ(r.done, 0u);
  EXPECT_EQ(r.inputUsedUp, 1u);
  EXPECT_EQ(state.get()->rowsDone, 7u);  // four empty rows counted, the fifth is the end
  // 7 of 10 rows, the counted empty ones included.
  EXPECT_EQ(r.percent, 70u);
  // Both flags are cleared, so the stream cannot simply be continued after this ending.
  EXPECT_EQ(state.get()->started, 0u);
  EXPECT_EQ(state.get()->active, 0u);
  std::vector<std::string> expected = picture(kLetters);
  expected.resize(3);
  EXPECT_EQ(picture(dst, 0, 3), expected);

  // With tag bits the same EOLs are rows: five white rows, then input runs out.
  const std::vector<uint8_t> tagged = rowsThenEols(6, true);
  StateBuffer state2d;
  ASSERT_TRUE(makeState(state2d, 36, 1, 2));
  FramedRows dst2(36, 10);
  // Three coded rows and five white ones make 8, so asking for 8 finishes the strip, and asking
  // for 9 below runs out of input.
  EXPECT_EQ(feedStrip(false, state2d.get(), dst2, 0, 8, tagged, Feed::kWhole).done, 1u);
  // Sets the state up afresh, so the second request does not start from the progress of the first.
  ASSERT_TRUE(makeState(state2d, 36, 1, 2));
  EXPECT_EQ(feedStrip(false, state2d.get(), dst2, 0, 9, tagged, Feed::kWhole).result, 7u);
}

TEST(CcittT4, EmptyRowsAreWhiteRowsUnlessSixEolsComeInOneCall) {
  // Five EOLs in a row in the middle: four empty rows.
  BitWriter w;
  // An index of -1 writes an EOL with no codes after it. The four of them and the EOL before row 2
  // give five in a row, one short of the ending.
  for (int32_t y : {0, 1, -1, -1, -1, -1, 2}) {
    faxenc::putEol(w);
    if (y >= 0) faxenc::encodeRow1D(w, kLetters.row(y), kLetters.width);
  }
  faxenc::putEol(w);
  StateBuffer state;
  ASSERT_TRUE(makeState(state, 36, 0, 2));
  FramedRows dst(36, 7);
  const StripResult r = feedStrip(false, state.get(), dst, 0, 7, w.bytes(), Feed::kWhole);
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.done, 1u);
  const std::vector<std::string> l = picture(kLetters);
  const std::string white(36, '.');
  EXPECT_EQ(picture(dst, 0, 7),
            (std::vector<std::string>{l[0], l[1], white, white, white, white, l[2]}));

  // Six EOLs split over two calls are not an RTC: eight rows come out.
  const std::vector<uint8_t> data = rowsThenEols(6, false);
  const size_t split = data.size() - 4;  // inside the third of the six EOLs
  StateBuffer s2;
  ASSERT_TRUE(makeState(s2, 36, 0, 2));
  FramedRows d2(36, 8);
  uint32_t done, used, percent, consumed;
  // The first call sees only part of the run of EOLs and is not final. It takes all its bytes, so
  // the second call starts with a count that does not include the EOLs already passed.
  EXPECT_EQ(
      i_decodeMRStrip(nullptr, s2.get(), d2.base(), 32, 8, d2.stride(), 0, data.data(),
                      static_cast<uint32_t>(split), 0, 0, 0, &done, &used, &percent, &consumed),
      7u);
  EXPECT_EQ(consumed, split);
  EXPECT_EQ(i_decodeMRStrip(nullptr, s2.get(), d2.base(), 32, 8, d2.stride(), 0,
                            data.data() + split, static_cast<uint32_t>(data.size() - split), 1, 1,
                            1, &done, &used, &percent, &consumed),
            0u);
  EXPECT_EQ(done, 1u);
  // Three coded rows and all five empty ones, where the same bytes in one call stop at 7.
  EXPECT_EQ(s2.get()->rowsDone, 8u);
}

TEST(CcittT4, EolInsideARowEndsItWithTheCurrentColour) {
  BitWriter w;
  faxenc::putEol(w);
  faxenc::putRun(w, false, 10);
  faxenc::putRun(w, true, 5);  // then the EOL where a white code should come
  faxenc::putEol(w);
  faxenc::putRun(w, false, 3);
  // A make-up code leaves its run open until a terminating code follows, so this EOL arrives with
  // 64 black pixels counted and the colour still black.
  faxenc::putMakeUp(w, true, 64);  // the EOL comes inside a black run
  faxenc::putEol(w);
  faxenc::putRun(w, false, 5);
  faxenc::putRun(w, true, 0);  // a black run of length 0 draws nothing
  faxenc::putRun(w, false, 95);
  faxenc::putEol(w);
  // Byte by byte, the early EOLs are also split between calls, and the row must still be finished
  // in the same colour.
  for (Feed feed : {Feed::kWhole, Feed::kByteByByte}) {
    StateBuffer state;
    ASSERT_TRUE(makeState(state, 100, 0, 2));
    FramedRows dst(100, 3);
    const StripResult r = feedStrip(false, state.get(), dst, 0, 3, w.bytes(), feed);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.done, 1u);
    // In the first row the colour had returned to white, so 100 - 15 = 85 white pixels follow. In
    // the second the black run is stretched from pixel 3 to the end, 97 pixels instead of 64.
    EXPECT_EQ(picture(dst, 0, 3),
              (std::vector<std::string>{
                  std::string(10, '.') + std::string(5, '#') + std::string(85, '.'),
                  "..." + std::string(97, '#'),
                  std::string(100, '.'),
              }));
  }
}

// One damaged stream and the result it must give. The results used are 15 for a code that cannot
// be valid at its place, 17 for an EOFB inside a T.4 row, and 7 for input that ends too soon.
struct CorruptCase {
  const char* name;
  bool mmr;
  int32_t twoD;
  uint32_t width;
  std::string bits;  // after the rows of the prefix
  uint32_t result;
};

TEST(CcittCorrupt, BadAndHostileCodesGiveTheirResults) {
  // The prefix of horizontal mode, after which a white and a black run follow.
  const std::string h = "001";
  const std::string w0 = "00110101", b0 = "0000110111";
  // Zero-length runs add colour changes without moving along the row, so the width alone does not
  // limit how many arrive. For width 8 the framed width is 72 and a list has 9 / 2 + 3 = 7 pairs;
  // the flood has to end in result 15, not in a write beyond the list.
  std::string flood1d, flood2d;
  for (int i = 0; i < 6; ++i) flood1d += w0 + b0;      // white 0, black 0, ...
  for (int i = 0; i < 6; ++i) flood2d += h + w0 + b0;  // a0 never moves
  // The limits are the row's own width: VR3 on a white reference of width 8 aims at 8 + 3 = 11,
  // and two make-up codes of 2560 give 5120 in a row of 5000. Streams that merely stop, or never
  // show an EOL, give 7 instead of 15.
  const std::vector<CorruptCase> cases = {
      {"extension", true, 1, 8, "0000001 111", 15},
      {"no white code", true, 1, 8, h + "000000001111 0000", 15},
      {"eol in horizontal", true, 1, 8, h + "000000000001 1111", 15},
      {"lone eol", true, 1, 8, "0000000 00001 1111 1111 1111", 15},
      {"only zeros", true, 1, 8, "0000000000000000000000", 7},
      {"mode code at the end", true, 1, 8, "001", 7},
      {"vertical past the row", true, 1, 8, "0000011 1111", 15},
      {"white run past the row", true, 1, 8, h + "10100 0000110111", 15},  // white 9
      {"zero runs flood the list", true, 1, 8, flood2d, 15},
      {"eofb in a t4 2d row", false, 1, 8, "000000000001 0 000000000001 000000000001", 17},
      {"1d bad code", false, 0, 8, "000000000001 000000001111 1111", 15},
      {"1d zero runs flood the list", false, 0, 8, "000000000001" + flood1d, 15},
      {"1d make-ups past the row", false, 0, 5000,
       "000000000001 000000011111 000000011111 00110101", 15},
      {"1d no eol at all", false, 0, 8, "00000000 1010101010101010101010", 7},
      {"1d row cut short", false, 0, 8, "000000000001 1", 7},
  };
  for (const CorruptCase& c : cases) {
    SCOPED_TRACE(c.name);
    BitWriter w;
    w.bits(c.bits);
    for (Feed feed : {Feed::kWhole, Feed::kByteByByte, Feed::kNoDestination}) {
      // A new guarded state for each way of feeding, so that damage from one run cannot hide in or
      // spoil the next.
      GuardedState state(c.width, c.twoD, 2);
      FramedRows dst(c.width, 4);
      EXPECT_EQ(feedStrip(c.mmr, state.get(), dst, 0, 4, w.bytes(), feed).result, c.result);
      EXPECT_TRUE(state.guardIntact());
      EXPECT_TRUE(dst.frameIntact());
      // Each of these failures must also close the stream, so no later call can continue from a
      // half-decoded row.
      EXPECT_EQ(state.get()->started, 0u);
    }
  }
}

TEST(CcittCorrupt, VerticalModeMovingLeftOfA0IsCorrupt) {
  // Reference row: black 4..7 and 11..13.  Next row: horizontal white 8, black 2 (a0 = 10),
  // then VL3 against b1 = 11 would put a1 at 8, left of a0.
  const Bitmap ref = picture({"....####...###.."});
  BitWriter w;
  faxenc::encodeRow2D(w, ref.row(0), nullptr, 16);
  faxenc::putHorizontal(w);
  faxenc::putRun(w, false, 8);
  faxenc::putRun(w, true, 2);
  faxenc::putVertical(w, -3);
  // Supplies enough bits after the bad code that the failure has to come from the code itself and
  // not from missing input.
  w.bits("1111111111111111");
  GuardedState state(16, 1, 2);
  FramedRows dst(16, 2);
  const StripResult r = feedStrip(true, state.get(), dst, 0, 2, w.bytes(), Feed::kWhole);
  // Accepting the code would put a colour change at 11 - 3 = 8, behind the one at 10, and the
  // positions in a row's list would no longer ascend.
  EXPECT_EQ(r.result, 15u);
  EXPECT_EQ(picture(dst, 0, 1), picture(ref));
}

TEST(CcittRowLevel, RowsDecodeInPiecesAndDrawShifted) {
  const std::vector<uint8_t> data = faxenc::encodeT6(kLetters, false);
  StateBuffer state;
  // The state is set up as one-dimensional, yet the rows below are two-dimensional: at this level
  // the coding is chosen by the argument of each decode call.
  ASSERT_TRUE(makeState(state, 36, 0, 2));
  CCITTDecodeState* ds = state.get();
  // The row functions have no strip call to begin the stream for them, so it is started by hand
  // before the first row.
  ASSERT_EQ(i_startCCITTStream(nullptr, ds), 0u);
  // A row of 96 pixels takes each 36-pixel row at pixel 40.
  std::vector<uint32_t> rows(3 * 8, 0);
  // Starts with length 0, so the first decode call has to ask for input. The data pointer stays
  // the same throughout; length is the total available so far, not the size of a new piece.
  CCITTRowInput in{data.data(), 0, 0, 0};
  for (int32_t y = 0; y < 8; ++y) {
    uint32_t res;
    // A row that lacks input is resumed by calling again with the same record. The 2 selects
    // two-dimensional coding and the 0 asks for no alignment.
    while ((res = i_decodeCCITTRow(nullptr, ds, &in, 2, 0)) == kIpMoreInput) {
      // Ends the loop if the decoder still asks for input once it has been given everything, which
      // would otherwise repeat for ever.
      ASSERT_LT(in.length, data.size());
      in.length = std::min<uint32_t>(in.length + 3, static_cast<uint32_t>(data.size()));
      in.final = in.length == data.size();
    }
    ASSERT_EQ(res, 0u);
    // Drawing comes while this row is still the current one; pixels 40 to 75 fall into the second
    // and third word.
    ASSERT_EQ(i_drawCCITTRow(nullptr, ds, reinterpret_cast<uint8_t*>(&rows[3 * y]), 40, 0), 0u);
    // Needed once for each row: the next two-dimensional row is coded against this one.
    ASSERT_EQ(i_nextCCITTRow(nullptr, ds), 0u);
  }
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 96; ++x) {
      // The leftmost pixel is the highest bit of its word. Pixel 40 is in word 1 at bit 31 - 8 =
      // 23.
      const bool black = (rows[3 * y + x / 32] >> (31 - x % 32)) & 1u;
      const bool expected = x >= 40 && x < 76 && kLetters.at(x - 40, y) != 0;
      ASSERT_EQ(black, expected) << x << "," << y;
    }
  }
  // A coding of 3, an alignment of 4, a null input record and a null destination are each refused
  // with 2.
  EXPECT_EQ(i_decodeCCITTRow(nullptr, ds, &in, 3, 0), 2u);
  EXPECT_EQ(i_decodeCCITTRow(nullptr, ds, &in, 2, 4), 2u);
  EXPECT_EQ(i_decodeCCITTRow(nullptr, ds, nullptr, 2, 0), 2u);
  EXPECT_EQ(i_drawCCITTRow(nullptr, ds, nullptr, 0, 0), 2u);
}

TEST(CcittRowLevel, AlignSkipsToTheNextByte) {
  // Two one-dimensional rows, each padded to a whole byte.
  const Bitmap b = picture({"..##....", "#......#"});
  BitWriter w;
  faxenc::encodeRow1D(w, b.row(0), 8);
  // Row 0 is white 2, black 2, white 4, coded in 4 + 2 + 4 = 10 bits, so six padding bits follow.
  // Read as codes they would spoil row 1.
  w.alignToByte();
  faxenc::encodeRow1D(w, b.row(1), 8);
  w.alignToByte();
  const std::vector<uint8_t> data = w.bytes();
  StateBuffer state;
  ASSERT_TRUE(makeState(state, 8, 0, 2));
  ASSERT_EQ(i_startCCITTStream(nullptr, state.get()), 0u);
  CCITTRowInput in{data.data(), static_cast<uint32_t>(data.size()), 0, 1};
  for (int32_t y = 0; y < 2; ++y) {
    uint32_t word = 0;
    // The 1 selects one-dimensional coding and the 8 aligns to whole bytes, so row 1 is read from
    // bit 16 and not from bit 10.
    ASSERT_EQ(i_decodeCCITTRow(nullptr, state.get(), &in, 1, 8), 0u);
    ASSERT_EQ(i_drawCCITTRow(nullptr, state.get(), reinterpret_cast<uint8_t*>(&word), 0, 0), 0u);
    EXPECT_EQ(word >> 24, y == 0 ? 0x30u : 0x81u);
  }
}

TEST(CcittEncoder, StateSizeAndInit) {
  uint32_t size = 0;
  ASSERT_EQ(i_getCCITTEncStateSize(nullptr, 100, &size), 0u);
  // The 18 is half the pixel width, (100 - 64) / 2, so the encoder state takes 25 * 16 = 400
  // bytes.
  EXPECT_EQ(size, (18u + 7) * 16);
  EXPECT_EQ(i_getCCITTEncStateSize(nullptr, 50, &size), 2u);
  std::vector<uint8_t> buf(size);
  auto* es = reinterpret_cast<CCITTEncodeState*>(buf.data());
  const int32_t n = static_cast<int32_t>(size);
  EXPECT_EQ(i_initCCITTEncState(nullptr, es, 100, 1, 3, 0, n), 2u);  // K is 2 or 4
  // K is 0 here as in the accepted one-dimensional setup of the next test, so the refusal comes
  // from the mode.
  EXPECT_EQ(i_initCCITTEncState(nullptr, es, 100, 0, 0, 3, n), 2u);  // mode 0 to 2
  EXPECT_EQ(i_initCCITTEncState(nullptr, es, 100, 0, 0, 0, n - 1), 2u);
  EXPECT_EQ(i_initCCITTEncState(nullptr, nullptr, 100, 0, 0, 0, n), 2u);
  ASSERT_EQ(i_initCCITTEncState(nullptr, es, 100, 1, 4, 1, n), 0u);
  EXPECT_EQ(es->width, 36);
  const auto* listB = reinterpret_cast<const int32_t*>(buf.data() + es->listBOffset);
  EXPECT_EQ(listB[0], -1);
  // List B fills the end of the state exactly: 21 pairs take 168 bytes, from 232 to 400.
  EXPECT_EQ(es->listBOffset + (18u + 3) * 8, size);
}

TEST(CcittEncoder, EolsAndFlushWriteWholeBytes) {
  // An EOL is eleven zeros and a 1. Unaligned, its 12 bits flush to 00 10; aligned, four zeros go
  // in front so that it ends on a byte, 00 01. Tag 1 appends a 1, giving 00 18 unaligned, or a
  // third byte 80 after an aligned EOL. Tag 2 gives the same bytes as no tag, since a 0 bit looks
  // like the padding.
  struct Case {
    int32_t tag;
    int32_t align;
    std::vector<uint8_t> bytes;  // after a flush
  };
  for (const Case& c :
       {Case{0, 0, {0x00, 0x10}}, Case{0, 1, {0x00, 0x01}}, Case{1, 1, {0x00, 0x01, 0x80}},
        Case{2, 0, {0x00, 0x10}}, Case{1, 0, {0x00, 0x18}}}) {
    std::vector<uint8_t> buf(512);
    auto* es = reinterpret_cast<CCITTEncodeState*>(buf.data());
    ASSERT_EQ(i_initCCITTEncState(nullptr, es, 100, 1, 2, 0, 512), 0u);
    uint8_t out[8] = {};
    uint32_t n = 0, m = 0;
    ASSERT_EQ(i_writeCCITTEOL(nullptr, es, c.tag, c.align, out, 8, &n), 0u);
    // The flush writes after the n bytes the EOL already put out; it delivers only the bits still
    // held in the state.
    ASSERT_EQ(i_flushCCITTEncoder(nullptr, es, out + n, 8 - n, &m), 0u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n + m), c.bytes) << c.tag << c.align;
  }
  std::vector<uint8_t> buf(512);
  auto* es = reinterpret_cast<CCITTEncodeState*>(buf.data());
  ASSERT_EQ(i_initCCITTEncState(nullptr, es, 100, 0, 0, 0, 512), 0u);
  uint8_t out[4] = {};
  // Starts at 9 so that the 0 expected after the call without room has to be written by that call.
  uint32_t n = 9;
  EXPECT_EQ(i_writeCCITTEOL(nullptr, es, 3, 0, out, 4, &n), 2u);
  // A call without enough room must write nothing and keep the encoder unchanged; the same call
  // below then succeeds with its two bytes.
  EXPECT_EQ(i_writeCCITTEOL(nullptr, es, 0, 1, out, 1, &n), 7u);  // needs two bytes
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(i_writeCCITTEOL(nullptr, es, 0, 1, out, 4, &n), 0u);  // repeated with room
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(i_writeCCITTEOL(nullptr, es, 1, 0, out, 4, &n), 0u);  // 13 bits: one byte out
  EXPECT_EQ(n, 1u);
  // With no room the flush fails but keeps the five waiting bits 00011. The next call pads them
  // with zeros to 00011000, the 0x18 checked below.
  EXPECT_EQ(i_flushCCITTEncoder(nullptr, es, out, 0, &n), 7u);
  EXPECT_EQ(i_flushCCITTEncoder(nullptr, es, out, 4, &n), 0u);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(out[0], 0x18);
}

}  // namespace
