// Token dictionaries and strips: round trips through the test encoder over a table of
// dictionary kinds and strip options, blocks and strips worked out by hand from the code
// tables, the derived codes of a small record, failures (short blocks, surplus MMR bytes,
// sizes a block cannot hold, bad header fields, unknown codes, wrong instance counts) and
// clipping to the image and to a window of rows.

#include "codecs/token/token.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "faxenc.h"
#include "imagelib/ipwstate.h"
#include "tokenenc.h"

namespace {

// The record's allocator: the heap record comes back as the user word of every call.
struct Heap {
  std::map<void*, uint32_t> live;
  uint32_t largest = 0;
};

void* heapAlloc(void* user, IPWState*, uint32_t size, uint32_t) {
  auto* heap = static_cast<Heap*>(user);
  if (size > heap->largest) heap->largest = size;
  void* p = malloc(size);
  heap->live[p] = size;
  return p;
}
void heapFree(void* user, IPWState*, void* block, uint32_t size) {
  auto* heap = static_cast<Heap*>(user);
  ASSERT_EQ(heap->live.count(block), 1u);
  EXPECT_EQ(heap->live[block], size);
  heap->live.erase(block);
  free(block);
}

// A framed image (32-pixel frame) with a record and a library state.
class Token : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(w_createState(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &state),
              0u);
    ASSERT_EQ(i_createTCCompressionInfo(state, &info, heapAlloc, heapFree, &heap), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(i_destroyTCCompressionInfo(state, info), 0u);
    EXPECT_TRUE(heap.live.empty());
    w_destroyState(&state);
  }
  uint32_t dictionary(const std::vector<uint8_t>& block, uint32_t id) {
    return i_decodeTokenDictionary(state, info, block.data(), static_cast<uint32_t>(block.size()),
                                   id, 1);
  }
  void image(uint32_t w, uint32_t h) {
    width = w;
    height = h;
    stride = (w + 64 + 31) / 32 * 4;
    words.assign((h + 64) * stride / 4, 0);
  }
  uint32_t strip(const std::vector<uint8_t>& data) {
    return i_decodeTokenStrip(state, info, data.data(), static_cast<uint32_t>(data.size()),
                              reinterpret_cast<uint8_t*>(words.data()),
                              static_cast<int32_t>(width + 64), static_cast<int32_t>(height + 64),
                              stride);
  }
  bool pixel(int64_t x, int64_t y) const {  // image coordinates, frames included
    const uint32_t w = words[(y + 32) * stride / 4 + (x + 32) / 32];
    return (w >> (31 - (x + 32) % 32)) & 1;
  }
  void expectImage(const faxenc::Bitmap& want, const std::string& what) {
    for (int32_t y = -32; y < int32_t(height) + 32; ++y) {
      for (int32_t x = -32; x < int32_t(width) + 32; ++x) {
        const bool inside = x >= 0 && y >= 0 && x < want.width && y < want.height;
        ASSERT_EQ(pixel(x, y), inside && want.at(x, y) != 0) << what << " at " << x << "," << y;
      }
    }
  }

  Heap heap;
  IPWState* state = nullptr;
  TCCompressionInfo* info = nullptr;
  uint32_t width = 0, height = 0, stride = 0;
  std::vector<uint32_t> words;
};

std::vector<uint8_t> bitsOf(const std::string& text) {
  faxenc::BitWriter w;
  w.bits(text);
  return w.bytes();
}

tokenenc::Symbol randomSymbol(std::mt19937& rng, int32_t w, int32_t h, uint32_t uses) {
  tokenenc::Symbol s;
  s.width = w;
  s.height = h;
  s.useCount = uses;
  s.px.resize(size_t(w) * h);
  for (auto& p : s.px) p = rng() % 3 == 0;
  return s;
}

struct RoundTrip {
  const char* name;
  bool mmr, multiPage, twoDictionaries;
  tokenenc::StripOptions options;
};

class TokenRoundTrip : public Token, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(TokenRoundTrip, DrawsWhatTheEncoderPlaced) {
  const RoundTrip& c = GetParam();
  std::mt19937 rng(std::string(c.name).size() * 977);
  std::vector<tokenenc::Dictionary> dicts(c.twoDictionaries ? 2 : 1);
  dicts[0].id = 7;
  dicts[0].mmr = c.mmr;
  dicts[0].multiPage = c.multiPage;
  for (int i = 0; i < 40; ++i) {
    dicts[0].symbols.push_back(randomSymbol(rng, 1 + rng() % 30, 1 + rng() % 20, 2 + rng() % 50));
  }
  dicts[0].symbols.push_back(randomSymbol(rng, 140, 3, 2));  // large symbols
  dicts[0].symbols.push_back(randomSymbol(rng, 6, 130, 3));
  dicts[0].symbols.push_back(randomSymbol(rng, 6, 130, 3));
  if (c.twoDictionaries) {
    dicts[1].id = 3;  // decoded second, ordered first
    dicts[1].multiPage = c.multiPage;
    for (int i = 0; i < 12; ++i) {
      dicts[1].symbols.push_back(randomSymbol(rng, 1 + rng() % 12, 1 + rng() % 12, 2 + i));
    }
  }
  image(520, 300);
  std::vector<tokenenc::Placement> places;
  for (int k = 0; k < 300; ++k) {
    const uint32_t d = c.twoDictionaries && k % 3 == 0 ? 1 : 0;
    const uint32_t s = rng() % dicts[d].symbols.size();
    const auto& sym = dicts[d].symbols[s];
    places.push_back({d, s, static_cast<int64_t>(rng() % (width - sym.width + 1)),
                      static_cast<int64_t>(rng() % (height - sym.height + 1))});
  }
  for (const auto& d : dicts) ASSERT_EQ(dictionary(tokenenc::encodeDictionary(d), d.id), 0u);
  EXPECT_EQ(info->multiPage, c.multiPage ? 1u : 0u);
  ASSERT_EQ(strip(tokenenc::encodeStrip(dicts, places, width, height, c.options)), 0u);
  expectImage(tokenenc::render(dicts, places, width, height), c.name);
}

tokenenc::StripOptions strips(uint32_t size, uint32_t sOffset, uint32_t fs, uint32_t ds,
                              uint32_t dt, bool transposed) {
  return tokenenc::StripOptions{size, sOffset, fs, ds, dt, transposed};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenRoundTrip,
    ::testing::Values(RoundTrip{"raw", false, false, false, strips(1, 0, 0, 0, 0, false)},
                      RoundTrip{"mmr", true, false, false, strips(2, 3, 1, 1, 1, false)},
                      RoundTrip{"multiPage", true, true, false, strips(4, 15, 0, 2, 2, false)},
                      RoundTrip{"twoDictionaries", false, false, true,
                                strips(2, 1, 1, 2, 0, false)},
                      RoundTrip{"transposed", true, false, true, strips(4, 2, 0, 1, 2, true)},
                      RoundTrip{"transposedRows", false, true, false, strips(1, 0, 1, 0, 1, true)}),
    [](const auto& p) { return std::string(p.param.name); });

// One class of height 2: widths 3 (use count 2) and 5 (use count coded as 0, kept as 1), an
// uncompressed bitmap of 8 x 2 pixels.
const char kHandDictionary[] =
    "0 0000000  0  10  1110 000  101  110  100  1110111  0 0000000  000000"
    "11110101 11101010  1110111";

TEST_F(Token, HandDictionary) {
  ASSERT_EQ(dictionary(bitsOf(kHandDictionary), 4), 0u);
  ASSERT_EQ(info->symbolCount, 2u);
  const TCSymbol* a = info->first;
  const TCSymbol* b = a->nextAdded;
  EXPECT_EQ(a->width, 3);
  EXPECT_EQ(b->width, 5);
  EXPECT_EQ(a->height, 2);
  EXPECT_EQ(a->useCount, 2u);
  EXPECT_EQ(b->useCount, 1u);
  EXPECT_EQ(a->column, 0);
  EXPECT_EQ(b->column, 3);
  EXPECT_EQ(a->dictionaryId, 4u);
  EXPECT_EQ(b->serial, a->serial + 1);
  EXPECT_EQ(a->bitmap, b->bitmap);
  EXPECT_EQ(a->bytesPerRow, 4u);
  uint32_t rows[2];
  memcpy(rows, a->bitmap, 8);
  EXPECT_EQ(rows[0], 0xF5000000u);
  EXPECT_EQ(rows[1], 0xEA000000u);
  EXPECT_EQ(info->multiPage, 0u);
  EXPECT_EQ(info->sizeClasses->heads[5 * 128 + 2], b);
  EXPECT_EQ(info->currentDictionary, 4u);
}

struct HandBlock {
  const char* name;
  const char* bits;
  uint32_t rc;
  uint32_t symbols;
};

class TokenHandBlocks : public Token, public ::testing::WithParamInterface<HandBlock> {};

TEST_P(TokenHandBlocks, Answer) {
  const HandBlock& c = GetParam();
  EXPECT_EQ(dictionary(bitsOf(c.bits), 1), c.rc);
  EXPECT_EQ(info->symbolCount, c.symbols);
  for (const TCSymbol* s = info->first; s != nullptr; s = s->nextAdded) {
    EXPECT_NE(s->bitmap, nullptr) << "no symbol is left without its bitmap";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenHandBlocks,
    ::testing::Values(
        HandBlock{"empty", "0 0000000  1  1110111", 0, 0},
        // A width delta of 10: 1111 and N = 0; 1110 111 would be the end mark.
        HandBlock{"widthTenByEscape",
                  "0 0000000 0  0  1111 0 0000000  0  1110111  0 0000000 00  11111111 11000000"
                  "1110111",
                  0, 1},
        // Width 13 (10 + 3 by the escape), the pad bits of its bytes set: masked.
        HandBlock{"padBitsIgnored",
                  "0 0000000 0  0  1111 0 0000011  0  1110111  0 0000000 00  11111111 11111111"
                  "1110111",
                  0, 1},
        HandBlock{"cutInsideTheSymbolList", "0 0000000  0  10  1110 000  101  11", 7, 0},
        // Two classes; the second ends inside its bitmap: only the first stays.
        HandBlock{"secondClassCut",
                  "0 0000000 0  0  10 0  1110111  0 0000000 0000  11000000"
                  "0  10 0  1110111  0 0000000 00000",
                  7, 1},
        // A width of 2^31 from the escape: more than any bitmap row, refused before it is
        // allocated.
        HandBlock{"hugeWidth",
                  "0 0000000 0  0  1111 1100000 01111111111111111111111111110110  0  1110111"
                  "0 0000000",
                  15, 0},
        // An MMR bitmap of 1000 bytes claimed by a block of a few.
        HandBlock{"mmrPastTheEnd", "0 0000000 0  0  10 0  1110111  10 1101101000 00", 7, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A block of zeros is one class of height 1 whose symbols take two bits each (width delta 0,
// use count 1): the record stops at 2^20 symbols with 1 instead of making a pool item for
// every two bits, and the failing class is dropped whole.
TEST_F(Token, SymbolsOfARecordAreBounded) {
  const uint32_t most = uint32_t{1} << 20;
  const std::vector<uint8_t> zeros(most / 4 + 1024, 0);
  EXPECT_EQ(dictionary(zeros, 1), 1u);
  EXPECT_EQ(info->symbolCount, 0u);
  EXPECT_EQ(info->first, nullptr);
}

// Instances of one 256 x 256 black symbol all at the image's origin: up to 64 times the
// framed image plus 2^24 pixels are drawn, past that the strip is a bad field (15).
TEST_F(Token, InstancesCoverTheImageABoundedNumberOfTimes) {
  tokenenc::Dictionary d;
  d.mmr = true;
  tokenenc::Symbol black;
  black.width = black.height = 256;
  black.px.assign(256 * 256, 1);
  d.symbols.push_back(black);
  ASSERT_EQ(dictionary(tokenenc::encodeDictionary(d), 0), 0u);
  image(256, 256);
  for (const auto& [count, rc] : {std::pair{300u, 0u}, std::pair{400u, 15u}}) {
    const std::vector<tokenenc::Placement> places(count, tokenenc::Placement{0, 0, 0, 0});
    EXPECT_EQ(strip(tokenenc::encodeStrip({d}, places, width, height)), rc) << count;
  }
  EXPECT_TRUE(pixel(0, 0) && pixel(255, 255));
}

// The strips of a record share the codes they derive; a dictionary decoded after them changes
// the symbols, and the next strip derives the codes again and draws with the new ones.
TEST_F(Token, StripsShareTheDerivedCodesUntilTheSymbolsChange) {
  std::mt19937 rng(11);
  std::vector<tokenenc::Dictionary> dicts(2);
  for (uint32_t d = 0; d < 2; ++d) {
    dicts[d].id = d + 1;
    for (int i = 0; i < 20; ++i) {
      dicts[d].symbols.push_back(randomSymbol(rng, 2 + rng() % 9, 2 + rng() % 9, 2 + rng() % 9));
    }
  }
  image(200, 40);
  std::vector<tokenenc::Placement> places;
  for (uint32_t k = 0; k < 30; ++k) places.push_back({k % 2, k % 20, 6 * k, (k % 3) * 12});
  std::vector<tokenenc::Placement> firstOnly;
  for (const auto& p : places) {
    if (p.dictionary == 0) firstOnly.push_back(p);
  }
  const std::vector<tokenenc::Dictionary> first = {dicts[0]};
  ASSERT_EQ(dictionary(tokenenc::encodeDictionary(dicts[0]), 1), 0u);
  const std::vector<uint8_t> one = tokenenc::encodeStrip(first, firstOnly, width, height);
  ASSERT_EQ(strip(one), 0u);
  const void* kept = info->derivedCodes;
  ASSERT_NE(kept, nullptr);
  const uint32_t generation = info->symbolGeneration;
  std::fill(words.begin(), words.end(), 0u);
  ASSERT_EQ(strip(one), 0u);
  EXPECT_EQ(info->derivedCodes, kept) << "the second strip derives nothing";
  expectImage(tokenenc::render(first, firstOnly, width, height), "first dictionary");

  ASSERT_EQ(dictionary(tokenenc::encodeDictionary(dicts[1]), 2), 0u);
  EXPECT_NE(info->symbolGeneration, generation);
  std::fill(words.begin(), words.end(), 0u);
  ASSERT_EQ(strip(tokenenc::encodeStrip(dicts, places, width, height)), 0u);
  expectImage(tokenenc::render(dicts, places, width, height), "both dictionaries");
}

TEST_F(Token, PadBitsOfAWordAreCleared) {
  ASSERT_EQ(dictionary(bitsOf("0 0000000 0  0  1111 0 0000011  0  1110111  0 0000000 00"
                              "11111111 11111111  1110111"),
                       1),
            0u);
  uint32_t row;
  memcpy(&row, info->first->bitmap, 4);
  EXPECT_EQ(row, 0xFFF80000u);
}

TEST_F(Token, MmrBitmapMustEndOnItsByteCount) {
  faxenc::Bitmap b(12, 3);
  for (int32_t x = 0; x < 12; ++x) b.at(x, 1) = x % 3 == 0;
  const std::vector<uint8_t> mmr = faxenc::encodeT6(b, false);
  for (uint32_t surplus : {0u, 8u}) {  // surplus bytes past what the decoder takes in
    faxenc::BitWriter w;
    tokenenc::putInt(w, 0);
    w.put(0, 1);
    tokenenc::putValue(w, 0, 2);   // height 3
    tokenenc::putValue(w, 0, 12);  // width 12
    tokenenc::putValue(w, 1, 5);
    w.bits("1110111");
    tokenenc::putInt(w, mmr.size() + surplus);
    w.alignToByte();
    for (uint8_t byte : mmr) w.put(byte, 8);
    for (uint32_t i = 0; i < surplus; ++i) w.put(0, 8);
    w.bits("1110111");
    EXPECT_EQ(dictionary(w.bytes(), 2), surplus == 0 ? 0u : 12u) << surplus;
  }
  EXPECT_EQ(info->symbolCount, 1u);
}

TEST_F(Token, MultiPageFlagClearedForGoodBySinglePage) {
  EXPECT_EQ(info->multiPage, 1u);
  ASSERT_EQ(dictionary(bitsOf("0 0000000  1  1110111"), 1), 0u);
  EXPECT_EQ(info->multiPage, 1u);
  ASSERT_EQ(dictionary(bitsOf("0 0000000  0  1110111"), 2), 0u);
  ASSERT_EQ(dictionary(bitsOf("0 0000000  1  1110111"), 3), 0u);
  EXPECT_EQ(info->multiPage, 0u);
  EXPECT_EQ(info->highestDictionary, 3u);
  EXPECT_EQ(i_decodeTokenDictionary(state, info, nullptr, 0, 1, 1), 2u);
  const std::vector<uint8_t> block = bitsOf("0 0000000  0  1110111");
  EXPECT_EQ(i_decodeTokenDictionary(state, info, block.data(), 2, 1, 0), 6u);
}

// One symbol of 2 x 1 black pixels: a record of a single participant.
const char kOneSymbol[] = "0 0000000 0  0  110  0  1110111  0 0000000  000  11000000  1110111";

struct HandStrip {
  const char* name;
  const char* bits;
  uint32_t rc;
};

class TokenHandStrips : public Token, public ::testing::WithParamInterface<HandStrip> {};

TEST_P(TokenHandStrips, Answer) {
  ASSERT_EQ(dictionary(bitsOf(kOneSymbol), 0), 0u);
  image(16, 4);
  const HandStrip& c = GetParam();
  EXPECT_EQ(strip(bitsOf(c.bits)), c.rc);
  if (c.rc == 0 && std::string(c.name) == "oneInstance") {
    faxenc::Bitmap want(16, 4);
    want.at(5, 2) = want.at(6, 2) = 1;
    expectImage(want, c.name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenHandStrips,
    ::testing::Values(
        // N 1; header 0; delta-T 3 (101) to row 2; first-S 5; code 0; 00; delta-T 2 (100).
        HandStrip{"oneInstance", "0 0000001  0000 00 00 00 00 0  101  00 0000101  0  00  100", 0},
        HandStrip{"codeOneIsNoCode", "0 0000001  0000 00 00 00 00 0  101  00 0000101  1  00  100",
                  12},
        // The first delta-T (5) reaches the end: nothing drawn, N must be 0.
        HandStrip{"emptyStrip", "0 0000000  0000 00 00 00 00 0  11010", 0},
        HandStrip{"countMismatch", "0 0000001  0000 00 00 00 00 0  11010", 15},
        HandStrip{"stripSizeCodeTwo", "0 0000000  0000 10 00 00 00 0  11010", 15},
        HandStrip{"firstSTableTwo", "0 0000000  0000 00 10 00 00 0  11010", 15},
        HandStrip{"deltaSTableThree", "0 0000000  0000 00 00 11 00 0  11010", 15},
        HandStrip{"deltaTTableThree", "0 0000000  0000 00 00 00 11 0  11010", 15},
        HandStrip{"endsInsideAField", "0 0000001  0000 00 00 00 00 0  101  00 00", 7}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Token, DerivedCodesOfASmallRecord) {
  // Widths 1, 2, 3 of height 1 with use counts 1, 1, 2: the two rarest merge first, then
  // their node (weight 2, key 0) with the third; canonical codes 00, 01 and 1.
  ASSERT_EQ(dictionary(bitsOf("0 0000000 0  0  10 0  10 0  10 101  1110111  0 0000000 0000"
                              "11011100  1110111"),
                       0),
            0u);
  image(8, 8);
  ASSERT_EQ(strip(bitsOf("0 0000000  0000 00 00 00 00 0  1111110 000000")), 0u);
  const TCSymbol* s = info->first;
  const uint32_t lengths[] = {2, 2, 1}, codes[] = {0, 1, 1};
  for (int i = 0; i < 3; ++i, s = s->nextAdded) {
    EXPECT_EQ(s->codeLength, lengths[i]) << i;
    EXPECT_EQ(s->code, codes[i]) << i;
    EXPECT_EQ(s->orderPosition, i);
  }
}

TEST_F(Token, InstancesAreClippedToTheImageAndToAWindow) {
  std::mt19937 rng(5);
  std::vector<tokenenc::Dictionary> dicts(1);
  dicts[0].symbols.push_back(randomSymbol(rng, 9, 7, 3));
  dicts[0].symbols.push_back(randomSymbol(rng, 40, 3, 2));
  ASSERT_EQ(dictionary(tokenenc::encodeDictionary(dicts[0]), 0), 0u);
  image(64, 40);
  // Symbols at the image's edges: strip size 4 with the last rows of the image.
  std::vector<tokenenc::Placement> places = {
      {0, 0, 0, 33}, {0, 1, 24, 37}, {0, 0, 55, 0}, {0, 0, 30, 20}};
  tokenenc::StripOptions o;
  o.stripSize = 4;
  const std::vector<uint8_t> data = tokenenc::encodeStrip(dicts, places, 64, 40, o);
  ASSERT_EQ(strip(data), 0u);
  const faxenc::Bitmap want = tokenenc::render(dicts, places, 64, 40);
  expectImage(want, "whole");
  // Rows 18 to 25 only (framed rows 50 to 57).
  std::vector<uint32_t> whole = words;
  words.assign(words.size(), 0);
  ASSERT_EQ(ip_decodeTokenStripRows(state, info, data.data(), static_cast<uint32_t>(data.size()),
                                    reinterpret_cast<uint8_t*>(words.data()), 64 + 64, 40 + 64,
                                    stride, 50, 8),
            0u);
  for (int32_t y = -32; y < 72; ++y) {
    for (int32_t x = -32; x < 96; ++x) {
      const bool want2 = y >= 18 && y < 26 && x >= 0 && x < 64 && want.at(x, y);
      ASSERT_EQ(pixel(x, y), want2) << x << "," << y;
    }
  }
  // Positions far outside the image: clamped in 64 bits, drawn inside.
  words.assign(words.size(), 0);
  ASSERT_EQ(
      strip(bitsOf(
          "0 0000001  0000 00 00 00 00 0  0  1110111111 1100000 11111111111111111111111111111111"
          "0  00  1111111 1100000 11111111111111111111111111111111")),
      0u);
  // The first symbol in symbol order (40 x 3, code 0) lands at the right edge, row 0.
  expectImage(tokenenc::render(dicts, {{0, 1, 24, 0}}, 64, 40), "clamped");
}

}  // namespace

namespace {

// A dictionary of one class of the given height and widths (use count 2 each), uncompressed,
// cut short inside its bitmap when cut is set.
std::vector<uint8_t> classBlock(int32_t height, std::vector<int32_t> widths, bool cut) {
  faxenc::BitWriter w;
  tokenenc::putInt(w, 0);
  w.put(0, 1);
  tokenenc::putValue(w, 0, height - 1);
  int32_t prev = 0, total = 0;
  for (int32_t width : widths) {
    tokenenc::putValue(w, 0, width - prev);
    tokenenc::putValue(w, 1, 2);
    prev = width;
    total += width;
  }
  w.bits("1110111");
  tokenenc::putInt(w, 0);
  w.alignToByte();
  const int32_t bytes = height * ((total + 7) / 8) - (cut ? 1 : 0);
  for (int32_t i = 0; i < bytes; ++i) w.put(0x5A, 8);
  if (!cut) w.bits("1110111");
  return w.bytes();
}

TEST_F(Token, LargeSymbolsBySizeNewestFirstAmongEquals) {
  ASSERT_EQ(dictionary(classBlock(130, {5, 5, 140}, false), 1), 0u);
  ASSERT_EQ(dictionary(classBlock(3, {128, 200}, false), 2), 0u);
  ASSERT_EQ(dictionary(classBlock(130, {5}, false), 3), 0u);
  // A class that fails after its symbols were linked at the list's end is taken out again.
  ASSERT_EQ(dictionary(classBlock(140, {150, 150}, true), 4), 7u);
  std::vector<std::pair<int32_t, int32_t>> sizes;
  std::vector<uint32_t> dicts;
  const TCSymbol* prev = nullptr;
  for (const TCSymbol* s = info->large; s != nullptr; s = s->next) {
    EXPECT_EQ(s->prev, prev);
    prev = s;
    sizes.push_back({s->height, s->width});
    dicts.push_back(s->dictionaryId);
  }
  const std::vector<std::pair<int32_t, int32_t>> wantSizes = {{3, 128}, {3, 200}, {130, 5},
                                                              {130, 5}, {130, 5}, {130, 140}};
  EXPECT_EQ(sizes, wantSizes);
  EXPECT_EQ(dicts, (std::vector<uint32_t>{2, 2, 3, 1, 1, 1}));
  EXPECT_EQ(info->symbolCount, 6u);
}

}  // namespace
