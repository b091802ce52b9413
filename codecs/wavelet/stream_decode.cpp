// stream_decode.cpp: the wavelet stream decoder: stream and strip headers, the lowest bands,
// the zerotree bit planes of the detail bands, and the strip loop that transforms, converts
// and joins the strips into the output image.
//
//   iw_dwaveDecodeToPixr, iw_dwaveDecodeFile; private: iw_dwaveDecodeStrips,
//   iw_dwaveDecodeCoefficients, iw_dwaveAddDCOffset, iw_dwaveDecodeDescendants,
//   iw_dwaveMarkZerotree, iw_dwaveRefine, iw_dwaveTakeNibble, iw_dwaveReadNibble, iw_dwaveSkipFill
//
// Notes
//   1. A strip header is checked whole before anything of its strip is allocated: as many
//      coded planes as the stream has components, 1 to 5 levels, a lowest coded level below
//      the top one, level sizes that halve (rounding up) from a full size whose width is the
//      image's, chroma planes of half the luma width and between half and all of its height,
//      and rows that stay inside the image when the strip joins the one before it.  So every
//      position the coefficient and transform loops form lies inside its plane, and the planes
//      follow the image's size, never a header's whim.  A contradiction answers kIpInternal.
//   2. Coefficients are signed 16-bit; the bit-plane and DC-offset steps saturate at the ends
//      of that range instead of wrapping, so no coded symbol can flip a coefficient's sign.
//      The DC differences and the transform keep their 16-bit arithmetic.
//   3. Zerotree marks only ever matter inside the descent of one top-level coefficient, so they
//      are kept there (see iw_dwaveDecodeDescendants) instead of in a map of the whole plane:
//      no pass clears a plane-sized map, and the positions below a zerotree cost nothing.
//   4. Symbol data is read least significant bit of each byte first, and a byte only when a
//      nibble needs it, or ahead where note 7 allows.  The descent of one coefficient and each
//      refinement area read their symbols from a nibble of their own: a second symbol they leave
//      unused is dropped.  A refinement call is one area (the uncovered columns, or the uncovered
//      rows, of one level), each with its own nibble.
//   5. Of two symbols that change a coefficient in the band scans, 1 moves it away from zero
//      (zero becomes +T) and 3 subtracts T, whatever the sign: for a negative coefficient both
//      move it further down.  That is the stream's rule, kept as it is.
//   6. Strips after the first share their first four rows with the rows above: those are
//      converted aside and averaged into the output, the rest follow below.
//   7. Every read of the symbol data is a nibble of at least one bit, so a count of nibbles
//      certain to be read (the pass's remaining root pairs, the unmarked positions of a descent
//      level, the refinement areas' nibbles, the continue nibble, one pass of each later
//      component) is a count of bits certain to follow.  The bytes that hold those bits belong
//      to this strip's symbols whatever the symbols say, so they are read in one call; past
//      them, bytes come one at a time as before.  A whole decode reads the same bytes as a
//      reader of single bytes, and the strip ends with every byte read ahead used.  The codes
//      of the lowest bands are read ahead in the same way (ip_wdPromiseBits): each value still
//      to come takes two bits at least, and no byte gives more than eight.
//   8. The coefficient decode works in the strip's scratch plane, which only the transform
//      after it needs: the position offsets of the block tables for the luma's and the
//      chroma's stride and the bytes read ahead live there, not on the stack, so the decode's
//      memory is its planes (the scratch plane is at least that large).

#include <array>
#include <cstring>
#include <utility>

#include "codecs/wavelet/wavelet.h"
#include "codecs/wavelet/wavelet_internal.h"
#include "codecs/wavelet/wavelet_tables.h"
#include "imagelib/pixr.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("iw_dwave");

constexpr uint8_t kSeparatorFill = 0xF3;
constexpr int32_t kSeparatorMax = 4;
constexpr uint8_t kZerotreePair = 0xA;  // the nibble of a single 1 bit: two zerotree symbols
constexpr int32_t kSymZerotree = 2;
constexpr int32_t kSymAdd = 1;
constexpr int32_t kSymSubtract = 3;

#define WD_TRY(call)                      \
  do {                                    \
    uint32_t wdCode_ = (call);            \
    if (wdCode_ != kIpOk) return wdCode_; \
  } while (0)

#define WD_POLL(state) WD_TRY(ip_yieldCheck(state))

int16_t le16(const uint8_t* lo, const uint8_t* hi) {
  return static_cast<int16_t>(*lo | *hi << 8);
}

int16_t saturate(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// ---- headers ----

struct StreamHeader {
  int32_t width = 0;
  int32_t height = 0;
  int32_t components = 0;
  int32_t strips = 0;
};

struct ComponentHeader {
  int32_t levels = 0;  // L
  int32_t lowest = 0;  // M
  int32_t w[kWaveMaxLevels] = {};
  int32_t h[kWaveMaxLevels] = {};
  int32_t hw[kWaveMaxLevels] = {};  // low-pass quadrant of each level
  int32_t hh[kWaveMaxLevels] = {};
  int32_t dcOffset = 0;
  int32_t threshold = 0;
};

struct StripHeader {
  int32_t planes = 0;  // n
  ComponentHeader c[3];
};

void parseStripHeader(const uint8_t* b, int32_t components, StripHeader* s) {
  s->planes = static_cast<int8_t>(b[0]);
  for (int32_t c = 0; c < components; ++c) {
    ComponentHeader& h = s->c[c];
    h.levels = static_cast<int8_t>(b[2 + c]);
    h.lowest = static_cast<int8_t>(b[5 + c]);
    for (int32_t l = 0; l < kWaveMaxLevels; ++l) {
      h.w[l] = le16(&b[8 + 5 * c + l], &b[23 + 5 * c + l]);
      h.h[l] = le16(&b[38 + 5 * c + l], &b[53 + 5 * c + l]);
      h.hw[l] = (h.w[l] + 1) / 2;
      h.hh[l] = (h.h[l] + 1) / 2;
    }
    h.dcOffset = le16(&b[68 + c], &b[71 + c]);
    h.threshold = le16(&b[74 + c], &b[77 + c]);
  }
}

// The checks of note 1; y0 is the output row where the strip's own rows start.
bool stripFits(const StripHeader& s, const StreamHeader& st, int32_t y0, bool first) {
  if (s.planes != st.components) return false;
  for (int32_t c = 0; c < st.components; ++c) {
    const ComponentHeader& h = s.c[c];
    if (h.levels < 1 || h.levels > kWaveMaxLevels || h.lowest < 0 || h.lowest >= h.levels) {
      return false;
    }
    if (h.w[0] < 1 || h.h[0] < 1) return false;
    for (int32_t l = 1; l < h.levels; ++l) {
      if (h.w[l] != h.hw[l - 1] || h.h[l] != h.hh[l - 1]) return false;
    }
  }
  const ComponentHeader& y = s.c[0];
  if (y.w[0] != st.width) return false;
  for (int32_t c = 1; c < st.components; ++c) {
    if (s.c[c].w[0] != y.hw[0] || s.c[c].h[0] < y.hh[0] || s.c[c].h[0] > y.h[0]) return false;
  }
  if (first) return y.h[0] <= st.height;
  return y0 >= kWaveJoinRows && y.h[0] >= kWaveJoinRows &&
         int64_t{y0} + y.h[0] - kWaveJoinRows <= st.height;
}

// ---- symbol reading ----

constexpr int32_t kPrefetchBytes = 4096;  // symbol bytes read ahead in one call at most

// The symbol bits of a strip (note 4).  Bytes come from the stream one at a time when a nibble
// needs them, or read ahead in one call where the decode is known to use them all: promise(n)
// says that at least n more bits of symbols follow, so the bytes holding them belong to this
// strip's symbols whatever the symbols say (note 7).
struct NibbleReader {
  IPWState* state = nullptr;
  IwWaveReadFn readFn = nullptr;
  void* handle = nullptr;
  uint64_t bits = 0;              // bits read and not yet used, the next in bit 0
  int32_t count = 0;              // how many
  const uint8_t* next = nullptr;  // bytes read ahead and not yet in bits
  const uint8_t* end = nullptr;
  int64_t allowance = 0;     // bytes that may still be read ahead
  uint8_t* ahead = nullptr;  // kPrefetchBytes bytes

  void promise(int64_t need) {
    const int64_t held = count + 8 * (end - next);
    allowance = need > held ? (need - held + 7) / 8 : 0;
  }
};

// Brings bits in for the next nibble: from the bytes read ahead (eight at a time where eight
// are there: a byte's bits land where the one-at-a-time path would put them, so bits above
// count may already hold the next bytes), by reading ahead within the allowance, or one byte
// at a time and only when the nibble needs a bit of it.  `certain`, when not 0, is a promise
// made where the bytes read ahead are used up (at least that many bits follow from here): the
// one made before them has been spent on bits that the nibbles took beyond the one each it
// counted, so a fresh count allows more.
uint32_t refillNibbles(NibbleReader* r, int64_t certain = 0) {
  for (;;) {
    if (r->end - r->next >= 8) {
      uint64_t word = 0;
      memcpy(&word, r->next, sizeof word);  // little-endian: the first byte lowest
      r->bits |= word << r->count;
      const int32_t taken = (63 - r->count) >> 3;
      r->next += taken;
      r->count += 8 * taken;
      return kIpOk;
    }
    while (r->count <= 56 && r->next < r->end) {
      r->bits |= uint64_t{*r->next++} << r->count;
      r->count += 8;
    }
    if (r->count >= 5) return kIpOk;
    if (certain > 0) {  // every byte read ahead is in bits now
      r->promise(certain);
      certain = 0;
    }
    if (r->allowance <= 0) break;
    const int32_t n =
        r->allowance < kPrefetchBytes ? static_cast<int32_t>(r->allowance) : kPrefetchBytes;
    memset(r->ahead, 0, static_cast<size_t>(n));  // what a callback that copies less leaves
    WD_TRY(r->readFn(r->state, r->handle, r->ahead, static_cast<uint32_t>(n)));
    r->allowance -= n;
    r->next = r->ahead;
    r->end = r->ahead + n;
  }
  uint8_t b = 0;
  if (r->count == 0) {
    WD_TRY(r->readFn(r->state, r->handle, &b, 1));
    r->bits = b;
    r->count = 8;
  }
  if ((r->bits & 1) == 0 && r->count < 5) {
    b = 0;
    WD_TRY(r->readFn(r->state, r->handle, &b, 1));
    r->bits |= uint64_t{b} << r->count;
    r->count += 8;
  }
  return kIpOk;
}

// What the next five bits of symbols begin with: a 1 bit stands for the nibble 1010, a 0 bit
// is followed by the nibble's four bits (bit 0 first).  Each entry holds the bits the nibble
// takes (bits 0-7), its symbols as effect indices, symbol << 1 (bits 8-15 the first, 16-23 the
// second) and the nibble (bits 24-31): a table, so that no branch hangs on the bits.
constexpr uint32_t nibbleCode(uint32_t used, uint32_t nibble) {
  return used | (nibble & 3) << 9 | (nibble >> 2) << 17 | nibble << 24;
}

struct NibbleCodes {
  uint32_t code[32];
  constexpr uint32_t operator[](uint64_t low) const { return code[low]; }
};

constexpr NibbleCodes makeNibbleCodes() {
  NibbleCodes t{};
  for (uint32_t low = 0; low < 32; ++low) {
    t.code[low] = (low & 1) != 0 ? nibbleCode(1, kZerotreePair) : nibbleCode(5, low >> 1);
  }
  return t;
}

constexpr NibbleCodes kNibbleCodes = makeNibbleCodes();

// Takes a nibble: its entry of kNibbleCodes.  `certain`: as for refillNibbles.
inline uint32_t iw_dwaveTakeNibble(NibbleReader* r, uint32_t* entry, int64_t certain = 0) {
  if (r->count < 5) WD_TRY(refillNibbles(r, certain));
  const uint32_t e = kNibbleCodes[r->bits & 0x1F];
  *entry = e;
  r->bits >>= e & 0xFF;
  r->count -= static_cast<int32_t>(e & 0xFF);
  return kIpOk;
}

// Takes a nibble.
inline uint32_t iw_dwaveReadNibble(NibbleReader* r, uint32_t* nibble) {
  uint32_t e = 0;
  WD_TRY(iw_dwaveTakeNibble(r, &e));
  *nibble = e >> 24;
  return kIpOk;
}

// Symbols two to a nibble, for one descent or one refinement area.
struct SymbolBuffer {
  uint32_t nibble = 0;
  int32_t left = 0;
  inline uint32_t next(NibbleReader* r, int32_t* symbol) {
    if (left == 0) {
      WD_TRY(iw_dwaveReadNibble(r, &nibble));
      left = 2;
    }
    *symbol = static_cast<int32_t>(left == 2 ? nibble & 3 : nibble >> 2);
    --left;
    return kIpOk;
  }
};

// ---- coefficient bit planes ----

// The visiting order of the s x s descendant blocks of each band (s = 2 << k): band 1 column
// by column, band 2 row by row, band 3 in zigzag order; for each position of a block (by its
// rank in that order) and each finer block, the ranks of its descendants there.  The blocks of
// the four levels follow one another, 4 + 16 + 64 + 256 positions, from kBlockBase[k] on.
constexpr int32_t kBlockLevels = 4;
constexpr int32_t kBlockWords = 4;  // 64-bit words of a 16 x 16 block's ranks
inline constexpr int32_t kBlockBase[kBlockLevels] = {0, 4, 4 + 16, 4 + 16 + 64};
inline constexpr int32_t kBlockPositions = 4 + 16 + 64 + 256;

// The ranks below position r of the block of level k, at each finer level in turn (one word for
// the 4 x 4 and 8 x 8 blocks, four for the 16 x 16 one), packed: kDescendantWords[k] words an
// entry from kDescendantBase[k] on.
inline constexpr int32_t kDescendantWords[kBlockLevels - 1] = {6, 5, 4};
inline constexpr int32_t kDescendantBase[kBlockLevels - 1] = {0, 4 * 6, 4 * 6 + 16 * 5};
inline constexpr int32_t kDescendantTotal = 4 * 6 + 16 * 5 + 64 * 4;

constexpr int32_t blockWords(int32_t k) {
  return k == 3 ? 4 : 1;
}

struct BandTables {
  uint8_t dy[kBlockPositions];  // by kBlockBase[k] + rank
  uint8_t dx[kBlockPositions];
  uint64_t descendants[kDescendantTotal];
};

constexpr std::array<BandTables, 3> makeBandTables() {
  std::array<BandTables, 3> t{};
  for (int32_t band = 0; band < 3; ++band) {
    uint8_t rank[kBlockLevels][256] = {};  // by dy * s + dx
    for (int32_t k = 0; k < kBlockLevels; ++k) {
      const int32_t s = 2 << k;
      for (int32_t i = 0; i < s * s; ++i) {
        const int32_t dy = band == 0 ? i % s : (band == 1 ? i / s : kWaveBlockOrders.y[k][i]);
        const int32_t dx = band == 0 ? i / s : (band == 1 ? i % s : kWaveBlockOrders.x[k][i]);
        t[band].dy[kBlockBase[k] + i] = static_cast<uint8_t>(dy);
        t[band].dx[kBlockBase[k] + i] = static_cast<uint8_t>(dx);
        rank[k][dy * s + dx] = static_cast<uint8_t>(i);
      }
    }
    for (int32_t k = 0; k + 1 < kBlockLevels; ++k) {
      for (int32_t r = 0; r < (2 << k) * (2 << k); ++r) {
        const int32_t dy = t[band].dy[kBlockBase[k] + r], dx = t[band].dx[kBlockBase[k] + r];
        for (int32_t j = 0; k + 1 + j < kBlockLevels; ++j) {
          const int32_t fine = k + 1 + j, side = 2 << j, fs = 2 << fine;  // side: 2^(j + 1)
          for (int32_t a = 0; a < side * side; ++a) {
            const int32_t q = rank[fine][(dy * side + a / side) * fs + dx * side + a % side];
            int32_t at = kDescendantBase[k] + r * kDescendantWords[k] + (q >> 6);
            for (int32_t f = k + 1; f < fine; ++f) at += blockWords(f);
            t[band].descendants[at] |= uint64_t{1} << (q & 63);
          }
        }
      }
    }
  }
  return t;
}

constexpr std::array<BandTables, 3> kBandTables = makeBandTables();

// The positions of a descent's blocks that a zerotree above covers, per level, by rank.
struct DescentMarks {
  uint64_t level[kBlockLevels][kBlockWords];
};

// Marks, under `cover` (all ones, or none for a symbol that is no zerotree), the descendants of
// position `rank` of the level-K block at every finer level the descent reaches (its block of
// level kLast the finest).  The levels and words are known when it is compiled, so the marks
// can stay in registers.
template <int32_t K, int32_t kLast>
inline void iw_dwaveMarkZerotree(DescentMarks* marks, const BandTables& t, int32_t rank,
                                 uint64_t cover) {
  const uint64_t* d = t.descendants + kDescendantBase[K] + rank * kDescendantWords[K];
  for (int32_t fine = K + 1; fine <= kLast; ++fine) {
    for (int32_t w = 0; w < blockWords(fine); ++w) marks->level[fine][w] |= d[w] & cover;
    d += blockWords(fine);
  }
}

// The effect of each band-scan symbol on a coefficient of either sign, by (symbol << 1) | (the
// coefficient is negative): 1 moves it away from zero by T (zero becomes +T), 3 subtracts T, 0
// and 2 leave it (note 5); a table of the pass's threshold, so that no branch hangs on the
// symbols, which come unpredictably.
struct SymbolEffects {
  int16_t delta[8] = {};
  SymbolEffects() = default;
  explicit SymbolEffects(int32_t t) {  // 2 < t < 32768
    const auto plus = static_cast<int16_t>(t), minus = static_cast<int16_t>(-t);
    delta[kSymAdd << 1] = plus;
    delta[kSymAdd << 1 | 1] = minus;
    delta[kSymSubtract << 1] = minus;
    delta[kSymSubtract << 1 | 1] = minus;
  }
};

// The number of 1 bits of v.
inline int32_t bitCount(uint64_t v) {
  v -= v >> 1 & 0x5555555555555555;
  v = (v & 0x3333333333333333) + (v >> 2 & 0x3333333333333333);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return static_cast<int32_t>(v * 0x0101010101010101 >> 56);
}

// The number of the lowest 1 bit of v (not 0).
inline uint32_t lowestBit(uint64_t v) {
  return static_cast<uint32_t>(__builtin_ctzll(v));
}

// The coefficient after a symbol, given as its effect index symbol << 1.
inline int16_t significantBy(int16_t v, uint32_t effect, const SymbolEffects& e) {
  const int16_t d = e.delta[effect | static_cast<uint32_t>(int32_t{v}) >> 31];
  int16_t sum = 0;
  if (__builtin_add_overflow(v, d, &sum)) sum = d < 0 ? -32768 : 32767;
  return sum;
}

// Root pairs and refinement nibbles of one pass over a component, and the bits the passes of
// the strip's later components use at least.
struct PassGeometry {
  int64_t rootPairs = 0;
  int64_t refineNibbles = 0;
};

using BlockOffsets = int32_t[3][kBlockPositions];  // by band, then as BandTables::dy

void makeOffsets(int32_t stride, BlockOffsets* offsets) {
  for (int32_t band = 0; band < 3; ++band) {
    for (int32_t i = 0; i < kBlockPositions; ++i) {
      (*offsets)[band][i] = kBandTables[band].dy[i] * stride + kBandTables[band].dx[i];
    }
  }
}

struct Bitplanes {
  IPWState* state = nullptr;
  NibbleReader* reader = nullptr;
  const ComponentHeader* h = nullptr;
  int16_t* coef = nullptr;
  int32_t stride = 0;  // W[c][0]
  int32_t threshold = 0;
  PassGeometry geometry;
  int64_t later = 0;      // bits the later components' first passes use at least
  int64_t pairsLeft = 0;  // root pairs of this pass not yet read
  SymbolEffects effects;  // of this pass's threshold
  // For each band and block level, the offset of every block position (by rank) from the
  // block's corner in the plane: dy x stride + dx (shared by components of one stride).
  const BlockOffsets* offsets = nullptr;

  // The corner of a block's descendants one level finer (level l from level l + 1).
  void childCorner(int32_t band, int32_t l, int32_t* y, int32_t* x) const {
    *y = band == 1 ? 2 * *y : h->hh[l] + 2 * (*y - h->hh[l + 1]);
    *x = band == 2 ? 2 * *x : h->hw[l] + 2 * (*x - h->hw[l + 1]);
  }

  // The band's end at level l (exclusive).
  void bandLimits(int32_t band, int32_t l, int32_t* yEnd, int32_t* xEnd) const {
    *yEnd = band == 1 ? h->hh[l] : h->h[l];
    *xEnd = band == 2 ? h->hw[l] : h->w[l];
  }

  // The descent of one top-level coefficient, level by level (note 3): every position of each
  // level's block that no zerotree above covers, in the band's order; a position outside the
  // band reads no symbol and stays open.  A zerotree symbol above the lowest coded level marks
  // the position's descendants (iw_dwaveMarkZerotree), and the finer levels skip them.  The
  // descent ends when a level visits no position or leaves none open (no position of the next
  // level unmarked).  This loop is where the decoder spends its time, so it is written out for
  // each depth (kLast, the finest block's k) and level: the symbol bits and the marks live in
  // locals, positions are found by the offsets of the component's block tables, the two
  // symbols of a nibble go to two positions in one step, and a symbol's effect and its marks
  // are looked up and masked, so that no branch hangs on a symbol.
  template <int32_t kLast>
  uint32_t descend(int32_t band, int32_t y, int32_t x) {
    const BandTables& t = kBandTables[band - 1];
    NibbleReader* const r = reader;
    uint64_t bits = r->bits;
    int32_t count = r->count;
    uint32_t waiting = 0;  // the second effect of the last nibble, while it waits for a position
    bool held = false;     // whether it waits
    // Marks of the levels below the first (nothing marks the first); only the words of the
    // levels this depth reaches are cleared.
    DescentMarks marks;
    for (int32_t k = 1; k <= kLast; ++k) {
      for (int32_t w = 0; w < blockWords(k); ++w) marks.level[k][w] = 0;
    }
    // Bits that follow the descent at least: the pass's remaining root pairs and refinement
    // nibbles, its continue nibble and the later components' passes (note 7).
    const int64_t after = pairsLeft + geometry.refineNibbles + 1 + later;
    uint32_t rc = kIpOk;

    // The next nibble's bits in `bits` (false when the read fails: rc says why); where the
    // bytes read ahead run out, at least `certain()` nibbles of this level are still to come,
    // and the bits after the descent.
    auto refill = [&](auto certain) __attribute__((always_inline))->bool {
      if (count >= 5) return true;
      if (r->end - r->next >= 8) {  // refillNibbles' first step, here
        uint64_t word = 0;
        memcpy(&word, r->next, sizeof word);
        bits |= word << count;
        const int32_t taken = (63 - count) >> 3;
        r->next += taken;
        count += 8 * taken;
        return true;
      }
      r->bits = bits;
      r->count = count;
      rc = refillNibbles(r, certain() + after);
      bits = r->bits;
      count = r->count;
      return rc == kIpOk;
    };
    auto none = []() { return int64_t{0}; };
    // The next nibble's entry of kNibbleCodes, its bits taken.
    auto nibble = [&]() __attribute__((always_inline))->uint32_t {
      const uint32_t e = kNibbleCodes[bits & 0x1F];
      bits >>= e & 0xFF;
      count -= static_cast<int32_t>(e & 0xFF);
      return e;
    };

    // One level of the descent: 1 when it is the last one, 0 when the next follows, -1 when a
    // read fails.
    auto level = [&]<int32_t K>() __attribute__((always_inline))->int32_t {
      constexpr int32_t s = 2 << K;
      constexpr int32_t words = blockWords(K);
      constexpr uint64_t full = K == 0 ? 0xF : (K == 1 ? 0xFFFF : ~uint64_t{0});
      constexpr bool kFinest = K == kLast;
      auto unmarkedAt = [&](int32_t w) __attribute__((always_inline))->uint64_t {
        if constexpr (K == 0) return full;
        return full & ~marks.level[K][w];
      };
      childCorner(band, h->levels - 2 - K, &y, &x);
      int32_t yEnd = 0, xEnd = 0;
      bandLimits(band, h->levels - 2 - K, &yEnd, &xEnd);
      const int32_t rows = yEnd - y, cols = xEnd - x;  // the block's positions inside the band
      int16_t* const corner = coef + int64_t{y} * stride + x;
      const int32_t* const offset = (*offsets)[band - 1] + kBlockBase[K];
      // Applies one symbol (its effect index) at the position of rank w * 64 + bit and marks
      // what its zerotree covers.
      auto put = [&](int32_t w, uint32_t bit, uint32_t effect) __attribute__((always_inline)) {
        int16_t& v = corner[offset[w * 64 + bit]];
        v = significantBy(v, effect, effects);
        if constexpr (!kFinest) {
          iw_dwaveMarkZerotree<K, kLast>(&marks, t, static_cast<int32_t>(bit),
                                         uint64_t{0} - (effect == kSymZerotree << 1));
        }
      };
      if (rows < s || cols < s) {
        // Clipped by the band's end: one position at a time, those outside read nothing.
        const uint8_t* const dy = t.dy + kBlockBase[K];
        const uint8_t* const dx = t.dx + kBlockBase[K];
        int32_t visited = 0;
        for (int32_t w = 0; w < words; ++w) {
          for (uint64_t todo = unmarkedAt(w); todo != 0; todo &= todo - 1) {
            const auto bit = lowestBit(todo);
            if (dy[w * 64 + bit] >= rows || dx[w * 64 + bit] >= cols) continue;
            ++visited;
            uint32_t effect = waiting;
            if (!held) {
              if (!refill(none)) return -1;
              const uint32_t n = nibble();
              effect = n >> 8 & 0xFF;
              waiting = n >> 16 & 0xFF;
            }
            held = !held;
            put(w, bit, effect);
          }
        }
        if (visited == 0) return 1;
      } else {
        // Every unmarked position reads a symbol: that many bits follow, and the root pairs.
        int32_t unmarked = 0;
        int32_t beyond[words] = {};  // unmarked positions of the words after each
        for (int32_t w = words - 1; w >= 0; --w) {
          beyond[w] = unmarked;
          unmarked += bitCount(unmarkedAt(w));
        }
        r->bits = bits;
        r->count = count;
        r->promise((unmarked - 1) / 2 + after);
        for (int32_t w = 0; w < words; ++w) {
          uint64_t todo = unmarkedAt(w);
          if (held && todo != 0) {
            put(w, lowestBit(todo), waiting);
            todo &= todo - 1;
            held = false;
          }
          while (todo != 0) {
            // A nibble for every two positions left, this one among them.
            if (!refill([&]() { return (bitCount(todo) + beyond[w] + 1) / 2; })) return -1;
            const uint32_t n = nibble();
            put(w, lowestBit(todo), n >> 8 & 0xFF);
            todo &= todo - 1;
            if (todo == 0) {
              waiting = n >> 16 & 0xFF;
              held = true;
              break;
            }
            put(w, lowestBit(todo), n >> 16 & 0xFF);
            todo &= todo - 1;
          }
        }
      }
      if constexpr (kFinest) {
        return 1;
      } else {
        constexpr uint64_t next = K + 1 == 1 ? 0xFFFF : ~uint64_t{0};
        uint64_t open = 0;
        for (int32_t w = 0; w < blockWords(K + 1); ++w) open |= next & ~marks.level[K + 1][w];
        return open == 0 ? 1 : 0;
      }
    };
    int32_t step = 0;
    [&]<int32_t... K>(std::integer_sequence<int32_t, K...>) __attribute__((always_inline)) {
      ((step == 0 ? (void)(step = level.template operator()<K>()) : (void)0), ...);
    }
    (std::make_integer_sequence<int32_t, kLast + 1>{});
    if (step < 0) return rc;
    r->bits = bits;
    r->count = count;
    return kIpOk;
  }

  uint32_t iw_dwaveDecodeDescendants(int32_t band, int32_t y, int32_t x) {
    switch (h->levels - 2 - h->lowest) {
      case 0:
        return descend<0>(band, y, x);
      case 1:
        return descend<1>(band, y, x);
      case 2:
        return descend<2>(band, y, x);
      default:
        return descend<3>(band, y, x);
    }
  }

  // One coefficient of the top detail level (at x of its row), given its symbol's effect
  // index, then its descendants unless it roots a zerotree or no finer level is coded.
  uint32_t root(int32_t band, int32_t y, int32_t x, int16_t* row, uint32_t effect, bool finer) {
    row[x] = significantBy(row[x], effect, effects);
    if (effect == kSymZerotree << 1) return kIpOk;
    WD_POLL(state);
    if (!finer) return kIpOk;
    return iw_dwaveDecodeDescendants(band, y, x);
  }

  // The three detail bands of the top level: rows, columns from, columns to.
  void bandRanges(int32_t rows[3][2], int32_t cols[3][2]) const {
    const int32_t top = h->levels - 1;
    const int32_t w = h->w[top], hgt = h->h[top], lw = h->hw[top], lh = h->hh[top];
    const int32_t r[3][2] = {{0, lh}, {lh, hgt}, {lh, hgt}};
    const int32_t c[3][2] = {{lw, w}, {0, lw}, {lw, w}};
    memcpy(rows, r, sizeof r);
    memcpy(cols, c, sizeof c);
  }

  uint32_t scanBands() {
    int32_t rows[3][2], cols[3][2];
    bandRanges(rows, cols);
    pairsLeft = geometry.rootPairs;
    const bool finer = h->levels - 2 >= h->lowest;
    const int64_t after = geometry.refineNibbles + 1 + later;
    for (int32_t band = 1; band <= 3; ++band) {
      const int32_t x0 = cols[band - 1][0], x1 = cols[band - 1][1];
      for (int32_t y = rows[band - 1][0]; y < rows[band - 1][1]; ++y) {
        reader->promise(pairsLeft + after);
        int16_t* const row = coef + int64_t{y} * stride;
        for (int32_t x = x0; x < x1; x += 2) {
          WD_POLL(state);
          uint32_t e = 0;
          WD_TRY(iw_dwaveTakeNibble(reader, &e, pairsLeft + after));
          --pairsLeft;
          WD_TRY(root(band, y, x, row, e >> 8 & 0xFF, finer));
          if (x + 1 < x1) WD_TRY(root(band, y, x + 1, row, e >> 16 & 0xFF, finer));
        }
      }
    }
    return kIpOk;
  }

  // Refines one area row by row: 1 adds T, 3 subtracts it, 0 and 2 leave the value.
  uint32_t refineArea(int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
    WD_POLL(state);
    SymbolBuffer sb;
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    const int32_t delta[4] = {0, threshold, 0, -threshold};
    for (int32_t y = y0; y < y1; ++y) {
      int16_t* row = coef + int64_t{y} * stride;
      for (int32_t x = x0; x < x1; ++x) {
        if (sb.left == 0) WD_POLL(state);
        int32_t symbol = 0;
        WD_TRY(sb.next(reader, &symbol));
        row[x] = saturate(row[x] + delta[symbol]);
      }
    }
    return kIpOk;
  }

  // The areas of finer levels that no coefficient of the top level reaches, in order: each
  // level's uncovered columns, then its uncovered rows (clipped at 0; empty areas read
  // nothing).  With visit set, refines them; in any case counts their nibbles.
  uint32_t refineAreas(bool visit, int64_t* nibbles) {
    const int32_t top = h->levels - 1;
    int32_t x = h->w[top] - 1, y = h->h[top] - 1;
    int64_t total = 0;
    for (int32_t l = top - 1, s = 2; l >= h->lowest; --l, s *= 2) {
      x = h->hw[l] + 2 * (x - h->hw[l + 1]);
      y = h->hh[l] + 2 * (y - h->hh[l + 1]);
      const int32_t areas[2][4] = {{0, h->h[l], x + s, h->w[l]}, {y + s, h->h[l], 0, h->w[l]}};
      for (int32_t a = 0; a < 2; ++a) {
        if ((a == 0 ? x : y) + s >= (a == 0 ? h->w[l] : h->h[l])) continue;
        const int32_t y0 = areas[a][0] < 0 ? 0 : areas[a][0],
                      x0 = areas[a][2] < 0 ? 0 : areas[a][2];
        const int64_t n = int64_t{areas[a][1] - y0 > 0 ? areas[a][1] - y0 : 0} *
                          (areas[a][3] - x0 > 0 ? areas[a][3] - x0 : 0);
        if (visit) {
          reader->promise(*nibbles - total + 1 + later);
          WD_TRY(refineArea(areas[a][0], areas[a][1], areas[a][2], areas[a][3]));
        }
        total += (n + 1) / 2;
      }
    }
    if (!visit) *nibbles = total;
    return kIpOk;
  }

  uint32_t iw_dwaveRefine() {
    int64_t nibbles = geometry.refineNibbles;
    return refineAreas(true, &nibbles);
  }

  // One pass's root pairs and refinement nibbles, from the header alone.
  PassGeometry passGeometry() {
    PassGeometry g;
    int32_t rows[3][2], cols[3][2];
    bandRanges(rows, cols);
    for (int32_t b = 0; b < 3; ++b) {
      const int64_t r = rows[b][1] - rows[b][0], c = cols[b][1] - cols[b][0];
      if (r > 0 && c > 0) g.rootPairs += r * ((c + 1) / 2);
    }
    refineAreas(false, &g.refineNibbles);
    return g;
  }

  uint32_t decode() {
    threshold = h->threshold;
    while (threshold > 2) {
      effects = SymbolEffects(threshold);
      WD_TRY(scanBands());
      WD_TRY(iw_dwaveRefine());
      uint32_t more = 0;
      reader->promise(1 + later);
      WD_TRY(iw_dwaveReadNibble(reader, &more));
      if (more == 0) break;
      threshold >>= 1;
    }
    return kIpOk;
  }
};

// ---- one strip ----

struct Decode {
  IPWState* state = nullptr;
  IwWaveReadFn readFn = nullptr;
  void* handle = nullptr;
  StreamHeader stream;
  uint8_t* out[3] = {};
  int64_t stride = 0;
  int16_t* line = nullptr;  // the transform's line buffer
  uint8_t* join[3] = {};    // the four shared rows of a strip, per channel
  int32_t y0 = 0;
};

struct StripPlanes {
  int16_t* coef[3] = {};
  int16_t* scratch = nullptr;  // of kWorkBytes at least
};

// The coefficient decode's work area (note 8): the luma's and the chroma's offset tables and
// the bytes read ahead.
constexpr size_t kWorkBytes = 2 * sizeof(BlockOffsets) + kPrefetchBytes;

uint32_t iw_dwaveSkipFill(Decode* d) {
  for (int32_t i = 0; i < kSeparatorMax; ++i) {
    WD_POLL(d->state);
    uint8_t b = 0;
    WD_TRY(d->readFn(d->state, d->handle, &b, 1));
    if (b != kSeparatorFill) break;
  }
  return kIpOk;
}

uint32_t iw_dwaveDecodeCoefficients(Decode* d, const StripHeader& s, StripPlanes* p) {
  // The work area in the scratch plane (note 8): the offset tables, then the bytes read ahead,
  // first of the lowest bands' codes, then of the symbols.
  auto* offsets = reinterpret_cast<BlockOffsets*>(p->scratch);
  uint8_t* const ahead = reinterpret_cast<uint8_t*>(offsets + 2);
  WdHuffReader huff;
  WD_TRY(i_wdHuffInit(&huff, d->state, d->readFn, d->handle));
  ip_wdLendBuffer(&huff, ahead, kPrefetchBytes);
  // The lowest bands' values still to come, each of two bits at least.
  int64_t values = 0;
  for (int32_t c = 0; c < s.planes; ++c) {
    values += 2 * int64_t{s.c[c].hw[s.c[c].levels - 1]} * s.c[c].hh[s.c[c].levels - 1];
  }
  for (int32_t c = 0; c < s.planes; ++c) {
    const ComponentHeader& h = s.c[c];
    WD_TRY(i_wdSelectHuffTables(&huff, c));
    const int32_t lw = h.hw[h.levels - 1], lh = h.hh[h.levels - 1];
    for (int32_t shift = 0; shift <= 8; shift += 8) {
      for (int32_t y = 0; y < lh; ++y, values -= lw) {
        ip_wdPromiseBits(&huff, 2 * values);
        int16_t* row = p->coef[c] + int64_t{y} * h.w[0];
        for (int32_t x = 0; x < lw; ++x) {
          WD_POLL(d->state);
          int16_t v = 0;
          WD_TRY(i_wdDecodeDC(&huff, &v));
          row[x] = shift == 0 ? v : static_cast<int16_t>(row[x] | static_cast<uint16_t>(v) << 8);
        }
      }
    }
  }
  // Every byte read ahead was one the codes' bits took.
  if (huff.next != huff.end) return kIpInternal;
  WD_TRY(iw_dwaveSkipFill(d));
  NibbleReader reader;
  reader.ahead = ahead;
  reader.state = d->state;
  reader.readFn = d->readFn;
  reader.handle = d->handle;
  Bitplanes planes[3];
  for (int32_t c = 0; c < s.planes; ++c) {
    Bitplanes& b = planes[c];
    b.state = d->state;
    b.reader = &reader;
    b.h = &s.c[c];
    b.coef = p->coef[c];
    b.stride = s.c[c].w[0];
    b.geometry = b.passGeometry();
    // The chroma planes share a stride, and so their offsets.
    const int32_t table = c == 0 ? 0 : 1;
    if (c <= 1) makeOffsets(b.stride, &offsets[table]);
    b.offsets = &offsets[table];
  }
  for (int32_t c = s.planes - 2; c >= 0; --c) {
    const Bitplanes& next = planes[c + 1];
    planes[c].later = next.later;
    if (next.h->threshold > 2) {
      planes[c].later += next.geometry.rootPairs + next.geometry.refineNibbles + 1;
    }
  }
  for (int32_t c = 0; c < s.planes; ++c) WD_TRY(planes[c].decode());
  // Every byte read ahead was a symbol byte (note 7).
  if (reader.next != reader.end) return kIpInternal;
  return kIpOk;
}

void iw_dwaveAddDCOffset(const StripHeader& s, StripPlanes* p) {
  for (int32_t c = 0; c < s.planes; ++c) {
    const ComponentHeader& h = s.c[c];
    if (h.dcOffset <= 0) continue;
    const int32_t lw = h.hw[h.levels - 1], lh = h.hh[h.levels - 1];
    for (int32_t y = 0; y < lh; ++y) {
      int16_t* row = p->coef[c] + int64_t{y} * h.w[0];
      for (int32_t x = 0; x < lw; ++x) row[x] = saturate(row[x] + h.dcOffset);
    }
  }
}

// Converts the strip's rows into the output, joining it to the strip above (note 6).
uint32_t writeStrip(Decode* d, const StripHeader& s, StripPlanes* p, bool first) {
  const int32_t comps = d->stream.components;
  const int32_t width = s.c[0].w[0], rows = s.c[0].h[0];
  const int16_t* coef[3] = {};
  for (int32_t c = 0; c < comps; ++c) coef[c] = p->coef[c];
  if (first) {
    WD_TRY(i_wdWriteRows(d->state, comps, d->stride, 0, 0, width, rows, d->out, coef));
    d->y0 = rows;
    return kIpOk;
  }
  WD_TRY(i_wdWriteRows(d->state, comps, d->stride, 0, 0, width, kWaveJoinRows, d->join, coef));
  const int16_t* rest[3] = {};
  rest[0] = coef[0] + int64_t{kWaveJoinRows} * width;
  for (int32_t c = 1; c < comps; ++c) {
    rest[c] = coef[c] + int64_t{kWaveJoinRows / 2} * s.c[c].w[0];
  }
  WD_TRY(i_wdWriteRows(d->state, comps, d->stride, 0, d->y0, width, rows - kWaveJoinRows, d->out,
                       rest));
  int64_t rowBytes = (int64_t{width} + 3) / 4 * 4;
  if (rowBytes > d->stride) rowBytes = d->stride;
  for (int32_t c = 0; c < comps; ++c) {
    for (int32_t r = 0; r < kWaveJoinRows; ++r) {
      uint8_t* o = d->out[c] + (int64_t{d->y0} - kWaveJoinRows + r) * d->stride;
      const uint8_t* j = d->join[c] + int64_t{r} * d->stride;
      for (int64_t i = 0; i < rowBytes; ++i) o[i] = static_cast<uint8_t>((o[i] + j[i]) >> 1);
    }
  }
  d->y0 += rows - kWaveJoinRows;
  return kIpOk;
}

void freePlanes(IPWState* state, StripPlanes* p) {
  for (int16_t*& c : p->coef) {
    ip_freeHeader(state, c);
    c = nullptr;
  }
  ip_freeHeader(state, p->scratch);
  p->scratch = nullptr;
}

uint32_t decodeStrip(Decode* d, const StripHeader& s, bool first, StripPlanes* p) {
  const size_t full = static_cast<size_t>(int64_t{s.c[0].w[0]} * s.c[0].h[0]);
  for (int32_t c = 0; c < s.planes; ++c) {
    size_t n = static_cast<size_t>(int64_t{s.c[c].w[0]} * s.c[c].h[0]);
    p->coef[c] = static_cast<int16_t*>(ip_callocHeader(d->state, n, sizeof(int16_t)));
    if (p->coef[c] == nullptr) return kIpNoMemory;
  }
  // The transform writes every sample of the scratch plane it reads, so it is not cleared.
  const size_t scratch = full * sizeof(int16_t) > kWorkBytes ? full * sizeof(int16_t) : kWorkBytes;
  p->scratch = static_cast<int16_t*>(ip_allocHeader(d->state, scratch));
  if (p->scratch == nullptr) return kIpNoMemory;
  WD_TRY(iw_dwaveDecodeCoefficients(d, s, p));
  iw_dwaveAddDCOffset(s, p);
  for (int32_t c = 0; c < d->stream.components; ++c) {
    const ComponentHeader& h = s.c[c];
    for (int32_t l = h.levels - 1; l >= 0; --l) {
      WD_TRY(i_wdInverseTransform(d->state, h.w[l], h.h[l], h.w[0], kWaveOddTaps, kWaveEvenTaps,
                                  d->line, p->scratch, p->coef[c]));
    }
  }
  return writeStrip(d, s, p, first);
}

uint32_t iw_dwaveDecodeStrips(Decode* d) {
  const StreamHeader& st = d->stream;
  const int32_t longest = st.width > st.height ? st.width : st.height;
  d->line = static_cast<int16_t*>(ip_callocHeader(d->state, size_t(longest) + 32, sizeof(int16_t)));
  uint32_t rc = d->line == nullptr ? kIpNoMemory : kIpOk;
  for (int32_t c = 0; rc == kIpOk && c < st.components; ++c) {
    d->join[c] = static_cast<uint8_t*>(
        ip_callocHeader(d->state, static_cast<size_t>(d->stride) * kWaveJoinRows, 1));
    if (d->join[c] == nullptr) rc = kIpNoMemory;
  }
  for (int32_t i = 0; rc == kIpOk && i < st.strips; ++i) {
    rc = ip_yieldCheck(d->state);
    uint8_t bytes[kWaveStripHeaderSize];
    if (rc == kIpOk) rc = d->readFn(d->state, d->handle, bytes, kWaveStripHeaderSize);
    if (rc != kIpOk) break;
    StripHeader s;
    parseStripHeader(bytes, st.components, &s);
    if (!stripFits(s, st, d->y0, i == 0)) {
      rc = kIpInternal;
      break;
    }
    StripPlanes p;
    rc = decodeStrip(d, s, i == 0, &p);
    freePlanes(d->state, &p);
  }
  ip_freeHeader(d->state, d->line);
  for (uint8_t* j : d->join) ip_freeHeader(d->state, j);
  return rc;
}

// Creates the output (or checks the given one) and finds its channels.
uint32_t prepareOutput(Decode* d, bool initialise, pixr** out) {
  IPWState* state = d->state;
  const StreamHeader& st = d->stream;
  if (*out == nullptr) {
    uint32_t rc = kIpOk;
    if (st.components == 1) {
      rc = initialise ? w_createPixr(state, st.width, st.height, 8, kWaveResolution,
                                     kWaveResolution, kPixrFrame, out)
                      : w_createPixrNoInit(state, st.width, st.height, 8, kWaveResolution,
                                           kWaveResolution, kPixrFrame, out);
    } else {
      rc = initialise
               ? w_createMultiPixr(state, st.width, st.height, 8, kWaveResolution, kWaveResolution,
                                   kPixrFrame, 3, kPixrColorRgb, nullptr, out)
               : w_createMultiPixrNoInit(state, st.width, st.height, 8, kWaveResolution,
                                         kWaveResolution, kPixrFrame, 3, kPixrColorRgb, nullptr,
                                         out);
    }
    if (rc != kIpOk) return rc;
  } else {
    // Only the image's own rows are written, so a framed and an unframed image both serve.
    WD_TRY(wp_checkPixr(state, *out, kPixrByteOrder0, kPixrDepth8,
                        st.components == 1 ? kPixrOneChannel : kPixrThreeChannels, kPixrAnyFrame));
  }
  int32_t bytesPerLine = 0;
  WD_TRY(w_getPixrBytesPerLine(state, *out, &bytesPerLine));
  d->stride = bytesPerLine;
  for (int32_t c = 0; c < st.components; ++c) {
    pixr* channel = nullptr;
    WD_TRY(w_getPixrChannel(state, *out, c, &channel));
    if (channel == nullptr) return kIpBadParam;
    // A given image smaller than the stream cannot take it.
    if (channel->width < st.width || channel->height < st.height ||
        channel->bytesPerLine != bytesPerLine) {
      return kIpInternal;
    }
    WD_TRY(w_getPixrImageStart(state, channel, &d->out[c]));
  }
  return kIpOk;
}

uint32_t decodeStream(IPWState* state, IwWaveReadFn readFn, void* handle, bool initialise,
                      pixr** out) {
  if (state == nullptr) return kIpNullState;
  if (readFn == nullptr || handle == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  Decode d;
  d.state = state;
  d.readFn = readFn;
  d.handle = handle;
  uint8_t h[kWaveStreamHeaderSize];
  uint32_t rc = readFn(state, handle, h, kWaveStreamHeaderSize);
  if (rc != kIpOk) IP_FAIL(state, rc);
  if (h[0] != kWaveVersion) IP_FAIL(state, kIpIllegalVersion);
  d.stream.width = le16(&h[2], &h[3]);
  d.stream.height = le16(&h[4], &h[5]);
  d.stream.components = static_cast<int8_t>(h[6]);
  d.stream.strips = static_cast<int8_t>(h[7]);
  if ((d.stream.components != 1 && d.stream.components != 3) || d.stream.width < 1 ||
      d.stream.height < 1) {
    IP_FAIL(state, kIpInternal);
  }
  rc = prepareOutput(&d, initialise, out);
  if (rc == kIpOk) rc = iw_dwaveDecodeStrips(&d);
  if (rc != kIpOk) IP_FAIL(state, rc);
  return kIpOk;
}

// The C stream of iw_dwaveDecodeFile, served from a 1000-byte buffer.
struct FileSource {
  FILE* file;
  uint8_t* buffer;
  size_t have;
  size_t used;
};

constexpr size_t kFileBuffer = 1000;

uint32_t iw_dwaveFileRead(IPWState*, void* handle, void* buffer, uint32_t count) {
  auto* f = static_cast<FileSource*>(handle);
  auto* to = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    if (f->used == f->have) {
      f->have = fread(f->buffer, 1, kFileBuffer, f->file);
      f->used = 0;
      if (f->have == 0) return kIpDecodeError;  // the stream ends early
    }
    size_t n = f->have - f->used < count ? f->have - f->used : count;
    memcpy(to, f->buffer + f->used, n);
    f->used += n;
    to += n;
    count -= static_cast<uint32_t>(n);
  }
  return kIpOk;
}

}  // namespace

uint32_t iw_dwaveDecodeToPixr(IPWState* state, IwWaveReadFn readFn, void* handle, pixr** out) {
  return decodeStream(state, readFn, handle, false, out);
}

uint32_t iw_dwaveDecodeFile(IPWState* state, FILE* file, pixr** out) {
  if (state == nullptr) return kIpNullState;
  if (file == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  FileSource source{file, static_cast<uint8_t*>(ip_allocHeader(state, kFileBuffer)), 0, 0};
  if (source.buffer == nullptr) IP_FAIL(state, kIpNoMemory);
  uint32_t rc = decodeStream(state, iw_dwaveFileRead, &source, true, out);
  ip_freeHeader(state, source.buffer);
  return rc;
}
