// waveenc.cpp: the test wavelet encoder (see waveenc.h).
//
// The bit-plane coder walks the detail bands in the order the decoder reads them and decides
// each symbol from the wanted coefficient and the decoder's current value, which it keeps in
// step: a coefficient moves only when a symbol brings it closer, and a zerotree is sent where
// nothing below a position would move in this pass.

#include "tools/waveenc/waveenc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "codecs/wavelet/wavelet_tables.h"

namespace waveenc {

namespace {

// Turns pictures or ready coefficient plans into wavelet streams and reports the coefficients a
// decoder should arrive at. encodePicture() cuts a picture into overlapping strips, analyse()
// makes each plane's coefficient pyramid, and encodeStrip() writes one strip: an 80-byte header,
// the Huffman-coded lowest bands, a separator, then the bit-plane symbols. The writers append to
// one shared byte vector, so each must be finished before the next begins. BitplaneCoder compares
// the wanted plane with a second one that it updates as its symbols direct, and encodeStrip()
// returns that second plane as decoded.
constexpr int32_t kLevelsMax = 5;

int16_t clamp16(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// The two bytes have separate positions because the strip header stores runs of low bytes followed
// by runs of high bytes. A negative v is stored in two's complement.
void put16(std::vector<uint8_t>& b, size_t lo, size_t hi, int32_t v) {
  b[lo] = static_cast<uint8_t>(v & 0xFF);
  b[hi] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// ---- DC differences: JPEG's Huffman codes, most significant bit first, 0xFF stuffed ----

class HuffWriter {
 public:
  explicit HuffWriter(std::vector<uint8_t>& out) : out_(out) {}
  void bits(uint32_t value, int32_t n) {
    for (int32_t i = n - 1; i >= 0; --i) {
      acc_ = acc_ << 1 | ((value >> i) & 1);
      if (++n_ == 8) emit();
    }
  }
  // The padding goes through bits(), so a last byte that fills up to 0xFF is stuffed like the
  // others.
  void finish() {  // pad with 1 bits, as JPEG does
    while (n_ != 0) bits(1, 1);
  }

 private:
  void emit() {
    out_.push_back(static_cast<uint8_t>(acc_));
    if (acc_ == 0xFF) out_.push_back(0);
    acc_ = 0;
    n_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint32_t acc_ = 0;
  int32_t n_ = 0;
};

struct Code {
  uint32_t code;
  int32_t length;
};

// The code of each category, assigned in order of length as ITU-T T.81 Annex C does.
std::vector<Code> codesOf(const WaveHuffSpec& t) {
  // Indexed by category, so t.count must exceed every value in the table. Codes of one length are
  // consecutive, and the shift opens the next length: two codes of length 2 are 00 and 01, and the
  // first of length 3 is then 100.
  std::vector<Code> codes(t.count);
  uint32_t code = 0;
  int32_t k = 0;
  for (int32_t len = 1; len <= 16; ++len) {
    for (int32_t i = 0; i < t.bits[len - 1]; ++i) codes[t.values[k++]] = {code++, len};
    code <<= 1;
  }
  return codes;
}

void putDifference(HuffWriter& w, const std::vector<Code>& codes, int32_t diff) {
  // The category is the bit length of the magnitude, and 0 has no extra bits. For 5 it is 3 and
  // the extra bits are 101; for -5 they are -5 + 8 - 1 = 2, or 010, so a leading 0 marks a
  // negative difference.
  int32_t magnitude = std::abs(diff), category = 0;
  while (magnitude >> category) ++category;
  w.bits(codes[category].code, codes[category].length);
  if (category == 0) return;
  uint32_t extra =
      diff >= 0 ? static_cast<uint32_t>(diff) : static_cast<uint32_t>(diff + (1 << category) - 1);
  w.bits(extra, category);
}

// ---- symbols: nibbles of two symbols, least significant bit first ----

class NibbleWriter {
 public:
  explicit NibbleWriter(std::vector<uint8_t>& out) : out_(out) {}
  // 0xA is two zerotrees (2 | 2 << 2) and costs a single 1 bit; any other nibble costs five, a 0
  // and then its four bits.
  void nibble(uint32_t v) {
    if (v == 0xA) {
      bit(1);
      return;
    }
    bit(0);
    for (int32_t i = 0; i < 4; ++i) bit((v >> i) & 1);
  }
  // Serves both a full byte, from bit(), and the last partial one, whose unused high bits stay 0.
  // With nothing pending it writes nothing.
  void finish() {
    if (n_ != 0) out_.push_back(static_cast<uint8_t>(acc_));
    acc_ = 0;
    n_ = 0;
  }

 private:
  void bit(uint32_t b) {
    acc_ |= b << n_;
    if (++n_ == 8) finish();
  }
  std::vector<uint8_t>& out_;
  uint32_t acc_ = 0;
  int32_t n_ = 0;
};

// Symbols gathered two to a nibble; an odd one out is sent with a zerotree beside it.
class Pairs {
 public:
  explicit Pairs(NibbleWriter& w) : w_(w) {}
  // The odd symbol goes out when the object dies, so a Pairs must leave scope before anything else
  // writes to the same NibbleWriter. A lone kAway becomes 1 | 8 = 9.
  ~Pairs() {
    if (pending_ >= 0) w_.nibble(static_cast<uint32_t>(pending_) | 2u << 2);
  }
  void put(int32_t symbol) {
    if (pending_ < 0) {
      pending_ = symbol;
      return;
    }
    w_.nibble(static_cast<uint32_t>(pending_) | static_cast<uint32_t>(symbol) << 2);
    pending_ = -1;
  }

 private:
  NibbleWriter& w_;
  int32_t pending_ = -1;
};

// Two-bit symbol values. kNone and kZerotree both leave the coefficient alone, but kZerotree also
// says that nothing below it is sent in this pass.
constexpr int32_t kNone = 0, kAway = 1, kZerotree = 2, kDown = 3;

struct Rect {
  int32_t x0, y0, x1, y1;  // exclusive ends, clipped to the band
};

// The sizes of one component's pyramid.
struct Pyramid {
  // Level 0 is the finest and levels - 1 the top, coarsest one; lowest is the finest level that is
  // coded. The arrays allow at most kLevelsMax levels.
  int32_t levels = 0, lowest = 0;
  int32_t w[kLevelsMax] = {}, h[kLevelsMax] = {};
  // Low-pass columns of level l, rounded up, and so also the column where its high-pass bands
  // begin.
  int32_t halfW(int32_t l) const { return (w[l] + 1) / 2; }
  int32_t halfH(int32_t l) const { return (h[l] + 1) / 2; }

  // The block at level `to` below position (x, y) of band `band` at level `from`.
  Rect below(int32_t band, int32_t from, int32_t x, int32_t y, int32_t to) const {
    // Each step down doubles the offset within the band, not the plane coordinate. With halfW 5 at
    // level 1 and 10 at level 0, x = 6 of band 1 goes to 10 + 2 * (6 - 5) = 12. Band 2 starts at
    // column 0 and band 1 at row 0, so there plain doubling is enough.
    for (int32_t l = from - 1; l >= to; --l) {
      if (band != 2) x = halfW(l) + 2 * (x - halfW(l + 1));
      if (band == 2) x = 2 * x;
      if (band != 1) y = halfH(l) + 2 * (y - halfH(l + 1));
      if (band == 1) y = 2 * y;
    }
    int32_t side = 1 << (from - to);
    // Odd sizes can leave the finer band a column or row short of the doubled block, hence the
    // clipping.
    int32_t xEnd = band == 2 ? halfW(to) : w[to];
    int32_t yEnd = band == 1 ? halfH(to) : h[to];
    return {x, y, std::min(x + side, xEnd), std::min(y + side, yEnd)};
  }
};

// Codes one component's detail bands in passes of halving threshold. got must already hold the
// lowest band and zeros elsewhere, and every symbol sent is applied to it at once, since later
// choices depend on the value the decoder has by then. The object keeps references only, so the
// pyramid, both planes and the writer must outlive it.
class BitplaneCoder {
 public:
  BitplaneCoder(const Pyramid& p, const Plane& want, Plane& got, NibbleWriter& out)
      : p_(p), want_(want), got_(got), out_(out), mark_(want.values.size(), 0) {}

  void run(int32_t threshold, int32_t finalThreshold) {
    // A threshold of 2 or less codes nothing, not even an end mark. From 32 with finalThreshold 8
    // the passes are 32, 16 and 8; the nibble after each pass says whether another follows. The
    // first pass runs even when it is already below finalThreshold.
    for (t_ = threshold; t_ > 2;) {
      ++pass_;
      scanTop();
      refineUncovered();
      int32_t next = t_ >> 1;
      bool more = next > 2 && next >= finalThreshold;
      out_.nibble(more ? 0xA : 0);
      if (!more) break;
      t_ = next;
    }
  }

 private:
  // Zero counts as positive here, so a coefficient at 0 becomes positive by away() and negative by
  // down(). For a value already negative both give the same result, which means these symbols
  // cannot bring it back towards zero.
  int16_t away(int16_t v) const { return clamp16(int64_t{v} + (v < 0 ? -t_ : t_)); }
  int16_t down(int16_t v) const { return clamp16(int64_t{v} - t_); }

  // The symbol that brings (x, y) closest, of no change, away from zero and down.
  int32_t best(int32_t x, int32_t y) const {
    // Only a strictly smaller error justifies a move. Wanting 20 at threshold 16 takes 0 to 16; at
    // threshold 8 the step to 24 is no closer than 16, so the value stays. When kAway and kDown
    // are equally good, kAway wins.
    int32_t want = want_.at(x, y), v = got_.at(x, y);
    int32_t e0 = std::abs(want - v), e1 = std::abs(want - away(v)), e3 = std::abs(want - down(v));
    if (e1 < e0 && e1 <= e3) return kAway;
    if (e3 < e0) return kDown;
    return kNone;
  }

  void apply(int32_t x, int32_t y, int32_t symbol) {
    int16_t& v = got_.at(x, y);
    if (symbol == kAway) v = away(v);
    if (symbol == kDown) v = down(v);
  }

  // True when no position below (x, y) of level l wants to move in this pass.
  bool quietBelow(int32_t band, int32_t l, int32_t x, int32_t y) const {
    // Looks at the values as they stand, so it must run before any descendant has been changed in
    // this pass.
    for (int32_t to = l - 1; to >= p_.lowest; --to) {
      Rect r = p_.below(band, l, x, y, to);
      for (int32_t yy = r.y0; yy < r.y1; ++yy) {
        for (int32_t xx = r.x0; xx < r.x1; ++xx) {
          if (best(xx, yy) != kNone) return false;
        }
      }
    }
    return true;
  }

  int32_t choose(int32_t band, int32_t l, int32_t x, int32_t y) const {
    int32_t b = best(x, y);
    // A coefficient that moves cannot also announce a zerotree, so its descendants are visited
    // even if they are all quiet. At the lowest coded level an unmoved position is always a
    // zerotree, as nothing is coded below it and two of them cost one bit.
    if (b != kNone) return b;
    return l == p_.lowest || quietBelow(band, l, x, y) ? kZerotree : kNone;
  }

  // Stamps the covered positions with the pass number, so the marks of earlier passes lapse
  // without clearing the plane.
  void markBelow(int32_t band, int32_t l, int32_t x, int32_t y) {
    for (int32_t to = l - 1; to >= p_.lowest; --to) {
      Rect r = p_.below(band, l, x, y, to);
      for (int32_t yy = r.y0; yy < r.y1; ++yy) {
        for (int32_t xx = r.x0; xx < r.x1; ++xx) mark_[size_t(yy) * want_.width + xx] = pass_;
      }
    }
  }

  bool marked(int32_t x, int32_t y) const { return mark_[size_t(y) * want_.width + x] == pass_; }

  // The descendants of a top-level coefficient, level by level.
  void descend(int32_t band, int32_t x, int32_t y) {
    const int32_t top = p_.levels - 1;
    // One Pairs spans all levels of the tree, so a pair may join the last symbol of one level and
    // the first of the next. The odd symbol goes out on return, before the next tree starts.
    Pairs pairs(out_);
    for (int32_t l = top - 1; l >= p_.lowest; --l) {
      Rect r = p_.below(band, top, x, y, l);
      int32_t side = 1 << (top - l), visited = 0;
      auto visit = [&](int32_t xx, int32_t yy) {
        // Positions beyond the band edge or under a zerotree of this pass send no symbol at all,
        // so they must not take up half a nibble either.
        if (xx >= r.x1 || yy >= r.y1 || marked(xx, yy)) return;
        ++visited;
        int32_t s = choose(band, l, xx, yy);
        pairs.put(s);
        apply(xx, yy, s);
        if (s == kZerotree && l > p_.lowest) markBelow(band, l, xx, yy);
      };
      // The visiting order is part of the stream: band 1 goes down each column, band 2 along each
      // row, and band 3 follows a table chosen by block size, with k = 0 for the 2 x 2 block.
      if (band == 1) {
        for (int32_t i = 0; i < side * side; ++i) visit(r.x0 + i / side, r.y0 + i % side);
      } else if (band == 2) {
        for (int32_t i = 0; i < side * side; ++i) visit(r.x0 + i % side, r.y0 + i / side);
      } else {
        int32_t k = top - l - 1;
        for (int32_t i = 0; i < side * side; ++i) {
          visit(r.x0 + kWaveBlockOrders.x[k][i], r.y0 + kWaveBlockOrders.y[k][i]);
        }
      }
      if (visited == 0) break;
    }
  }

  void scanTop() {
    const int32_t top = p_.levels - 1;
    const int32_t w = p_.w[top], h = p_.h[top], lw = p_.halfW(top), lh = p_.halfH(top);
    // Band 1 lies right of the low-pass block, band 2 beneath it and band 3 diagonally opposite.
    // The low-pass block itself is not scanned, as the Huffman part carries it.
    const Rect bands[3] = {{lw, 0, w, lh}, {0, lh, lw, h}, {lw, lh, w, h}};
    for (int32_t band = 1; band <= 3; ++band) {
      const Rect& b = bands[band - 1];
      for (int32_t y = b.y0; y < b.y1; ++y) {
        for (int32_t x = b.x0; x < b.x1; x += 2) {
          bool second = x + 1 < b.x1;
          // Both symbols are chosen before either tree is descended, because they share one nibble
          // that precedes the two trees. The trees do not overlap, so coding the first cannot
          // spoil the choice for the second. At an odd row end the missing partner is sent as a
          // zerotree.
          int32_t s1 = choose(band, top, x, y);
          int32_t s2 = second ? choose(band, top, x + 1, y) : kZerotree;
          out_.nibble(static_cast<uint32_t>(s1) | static_cast<uint32_t>(s2) << 2);
          apply(x, y, s1);
          if (s1 != kZerotree) descend(band, x, y);
          if (second) {
            apply(x + 1, y, s2);
            if (s2 != kZerotree) descend(band, x + 1, y);
          }
        }
      }
    }
  }

  // The symbols mean something else here: kAway adds the threshold and kDown subtracts it,
  // whatever the sign. A value of -16 wanted at -10 can thus rise to -8 at threshold 8. No change
  // is sent as kZerotree, the cheap symbol when paired.
  void refineArea(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    Pairs pairs(out_);
    for (int32_t y = y0; y < y1; ++y) {
      for (int32_t x = x0; x < x1; ++x) {
        int32_t want = want_.at(x, y), v = got_.at(x, y);
        int32_t e0 = std::abs(want - v), eUp = std::abs(want - clamp16(int64_t{v} + t_));
        int32_t eDown = std::abs(want - clamp16(int64_t{v} - t_));
        int32_t s = kZerotree;
        if (eUp < e0 && eUp <= eDown) {
          s = kAway;
          v = clamp16(int64_t{v} + t_);
        } else if (eDown < e0) {
          s = kDown;
          v = clamp16(int64_t{v} - t_);
        }
        got_.at(x, y) = static_cast<int16_t>(v);
        pairs.put(s);
      }
    }
  }

  // Columns and rows of the finer levels that lie beyond every top-level tree.
  void refineUncovered() {
    const int32_t top = p_.levels - 1;
    // Follows the last top-level column and row down the levels; what lies past their blocks
    // belongs to no tree. With widths 5 and 10, column 4 leads to 5 + 2 * (4 - 3) = 7, its block
    // ends at 9, and column 9 is refined over the full height.
    int32_t x = p_.w[top] - 1, y = p_.h[top] - 1;
    for (int32_t l = top - 1, side = 2; l >= p_.lowest; --l, side *= 2) {
      x = p_.halfW(l) + 2 * (x - p_.halfW(l + 1));
      y = p_.halfH(l) + 2 * (y - p_.halfH(l + 1));
      if (x + side < p_.w[l]) refineArea(x + side, p_.w[l], 0, p_.h[l]);
      // Where uncovered columns and rows cross, the corner is coded in both areas, the second time
      // from the value the first one left.
      if (y + side < p_.h[l]) refineArea(0, p_.w[l], y + side, p_.h[l]);
    }
  }

  const Pyramid& p_;
  const Plane& want_;
  Plane& got_;
  NibbleWriter& out_;
  std::vector<uint8_t> mark_;
  int32_t t_ = 0;
  uint8_t pass_ = 0;
};

Pyramid pyramidOf(const StripPlan& strip, size_t c) {
  const ComponentPlan& cs = strip.components[c];
  Pyramid p;
  p.levels = cs.levels;
  p.lowest = cs.lowest;
  // All five sizes are filled in whatever the number of levels, each half the one before, rounded
  // up: a width of 33 gives 33, 17, 9, 5, 3.
  for (int32_t l = 0; l < kLevelsMax; ++l) {
    p.w[l] = l == 0 ? cs.coefficients.width : (p.w[l - 1] + 1) / 2;
    p.h[l] = l == 0 ? cs.coefficients.height : (p.h[l - 1] + 1) / 2;
  }
  return p;
}

int32_t autoThreshold(const Pyramid& p, const Plane& want) {
  const int32_t lw = p.halfW(p.levels - 1), lh = p.halfH(p.levels - 1);
  int32_t largest = 0;
  for (int32_t y = 0; y < want.height; ++y) {
    for (int32_t x = 0; x < want.width; ++x) {
      // The lowest band is sent by the Huffman part and must not raise the threshold.
      if (x < lw && y < lh) continue;
      largest = std::max(largest, std::abs(int32_t{want.at(x, y)}));
    }
  }
  // The largest power of two not above the largest detail magnitude, for example 64 for 100. The
  // cap of 16384 keeps it within a signed 16-bit field, and magnitudes below 3 give 0, for which
  // run() codes no pass.
  int32_t t = 1;
  while (t * 2 <= largest && t < 16384) t *= 2;
  return largest >= 3 ? t : 0;
}

}  // namespace

std::vector<uint8_t> streamHeader(int32_t width, int32_t height, int32_t components, int32_t strips,
                                  uint8_t version) {
  // Byte 1 stays 0. The component and strip counts have one byte each, so neither may exceed 255.
  std::vector<uint8_t> b(8, 0);
  b[0] = version;
  put16(b, 2, 3, width);
  put16(b, 4, 5, height);
  b[6] = static_cast<uint8_t>(components);
  b[7] = static_cast<uint8_t>(strips);
  return b;
}

EncodedStrip encodeStrip(const StripPlan& strip) {
  EncodedStrip out;
  std::vector<uint8_t>& b = out.bytes;
  // The header fields are stored by index while the writers append, so the 80 bytes must exist
  // first. The field positions leave room for three components at most.
  b.assign(80, 0);
  const size_t n = strip.components.size();
  b[0] = static_cast<uint8_t>(strip.planesField >= 0 ? strip.planesField : int32_t(n));
  std::vector<Pyramid> pyramids;
  std::vector<int32_t> thresholds;
  for (size_t c = 0; c < n; ++c) {
    const ComponentPlan& cs = strip.components[c];
    Pyramid p = pyramidOf(strip, c);
    pyramids.push_back(p);
    b[2 + c] = static_cast<uint8_t>(cs.levels);
    b[5 + c] = static_cast<uint8_t>(cs.lowest);
    for (int32_t l = 0; l < kLevelsMax; ++l) {
      // Sizes given in the plan replace only the header fields; the coding below still follows the
      // real pyramid. heights must have the same shape as widths, since only widths is checked.
      bool given = c < strip.widths.size() && size_t(l) < strip.widths[c].size();
      int32_t w = given ? strip.widths[c][l] : (l < cs.levels ? p.w[l] : 0);
      int32_t h = given ? strip.heights[c][l] : (l < cs.levels ? p.h[l] : 0);
      // Five levels for each of three components make 15 low bytes from 8 and their high bytes
      // from 23; the heights follow in the same way from 38 and 53.
      put16(b, 8 + 5 * c + l, 23 + 5 * c + l, w);
      put16(b, 38 + 5 * c + l, 53 + 5 * c + l, h);
    }
    // A negative threshold in the plan asks for one derived from the coefficients.
    int32_t t = cs.threshold >= 0 ? cs.threshold : autoThreshold(p, cs.coefficients);
    thresholds.push_back(t);
    put16(b, 68 + c, 71 + c, cs.dcOffset);
    put16(b, 74 + c, 77 + c, t);
  }

  // Lowest bands: low bytes, then high bytes, one predictor running through both.
  HuffWriter huff(b);
  for (size_t c = 0; c < n; ++c) {
    const ComponentPlan& cs = strip.components[c];
    const Pyramid& p = pyramids[c];
    std::vector<Code> codes = codesOf(c == 0 ? kWaveDcLuminance : kWaveDcChrominance);
    const int32_t lw = p.halfW(p.levels - 1), lh = p.halfH(p.levels - 1);
    // Starts at 0 for each component and is not reset between the two passes, so the first high
    // byte is coded against the last low byte.
    int16_t predictor = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
      for (int32_t y = 0; y < lh; ++y) {
        for (int32_t x = 0; x < lw; ++x) {
          int16_t v = cs.coefficients.at(x, y);
          if (cs.dcOffset > 0) v = static_cast<int16_t>(v - cs.dcOffset);
          // The low byte is taken as 0 to 255 and the high byte keeps the sign: -3 splits into 253
          // and -1, since -1 * 256 + 253 = -3.
          int16_t part = pass == 0 ? static_cast<int16_t>(v & 0xFF) : static_cast<int16_t>(v >> 8);
          putDifference(huff, codes, static_cast<int16_t>(part - predictor));
          predictor = part;
        }
      }
    }
  }
  huff.finish();
  // The separator: whatever the Huffman reader read ahead, the fill bytes end at the zero.
  b.insert(b.end(), {0xF3, 0xF3, 0xF3, 0x00});

  // One writer serves all components, so the next one continues in the middle of a byte; only the
  // end of the strip is padded.
  NibbleWriter nibbles(b);
  for (size_t c = 0; c < n; ++c) {
    const ComponentPlan& cs = strip.components[c];
    const Pyramid& p = pyramids[c];
    Plane got{cs.coefficients.width, cs.coefficients.height,
              std::vector<int16_t>(cs.coefficients.values.size(), 0)};
    const int32_t lw = p.halfW(p.levels - 1), lh = p.halfH(p.levels - 1);
    for (int32_t y = 0; y < lh; ++y) {
      for (int32_t x = 0; x < lw; ++x) {
        int16_t v = cs.coefficients.at(x, y);
        // The lowest band starts as the Huffman part delivers it, without the offset, which is
        // added back once the bit planes are done.
        got.at(x, y) = cs.dcOffset > 0 ? static_cast<int16_t>(v - cs.dcOffset) : v;
      }
    }
    BitplaneCoder coder(p, cs.coefficients, got, nibbles);
    coder.run(thresholds[c], cs.finalThreshold);
    if (cs.dcOffset > 0) {
      for (int32_t y = 0; y < lh; ++y) {
        for (int32_t x = 0; x < lw; ++x)
          got.at(x, y) = clamp16(int64_t{got.at(x, y)} + cs.dcOffset);
      }
    }
    out.decoded.push_back(std::move(got));
  }
  nibbles.finish();
  return out;
}

// ---- pictures ----

namespace {

// Symmetric 9-tap and 7-tap filters, stored as the centre tap and one side. The low-pass taps add
// up to 1 and the high-pass ones to 0, so a flat line leaves no detail.
const double kAnalysisLow[5] = {0.6029490182363579, 0.2668641184428723, -0.07822326652898785,
                                -0.01686411844287495, 0.02674875741080976};
const double kAnalysisHigh[4] = {1.115087052456994, -0.5912717631142470, -0.05754352622849957,
                                 0.09127176311424948};

int32_t reflect(int32_t k, int32_t n) {
  // The period below would be 0 for a single sample. Otherwise the line is mirrored without
  // repeating its end samples: for n = 5, k = -1 gives 1 and k = 5 gives 3.
  if (n == 1) return 0;
  int32_t period = 2 * (n - 1);
  k %= period;
  if (k < 0) k += period;
  return k < n ? k : period - k;
}

// One line: (n + 1) / 2 low-pass values, then the high-pass ones.
void analyseLine(std::vector<double>& line) {
  const int32_t n = static_cast<int32_t>(line.size()), half = (n + 1) / 2;
  // Both filters read the untouched line, so the results need a buffer of their own. Low-pass
  // values are centred on even samples and high-pass ones on odd samples, and an odd length gives
  // the low-pass half the extra value.
  std::vector<double> out(line.size());
  auto x = [&](int32_t k) { return line[reflect(k, n)]; };
  for (int32_t i = 0; i < half; ++i) {
    double s = kAnalysisLow[0] * x(2 * i);
    for (int32_t k = 1; k < 5; ++k) s += kAnalysisLow[k] * (x(2 * i - k) + x(2 * i + k));
    // The factor makes a flat area grow by the square root of 2 in each direction, hence by 2 per
    // level: samples of 100 become 400 after two levels.
    out[i] = s * std::sqrt(2.0);
  }
  for (int32_t i = 0; i < n - half; ++i) {
    int32_t c = 2 * i + 1;
    double s = kAnalysisHigh[0] * x(c);
    for (int32_t k = 1; k < 4; ++k) s += kAnalysisHigh[k] * (x(c - k) + x(c + k));
    out[half + i] = s / std::sqrt(2.0);
  }
  line = out;
}

}  // namespace

Plane analyse(const std::vector<double>& samples, int32_t width, int32_t height, int32_t levels) {
  std::vector<double> a = samples;
  int32_t w = width, h = height;
  for (int32_t l = 0; l < levels; ++l) {
    std::vector<double> line;
    for (int32_t y = 0; y < h; ++y) {
      // Each level reworks only the top-left w x h block left by the previous one, while the row
      // stride remains the full width.
      line.assign(a.begin() + size_t(y) * width, a.begin() + size_t(y) * width + w);
      analyseLine(line);
      std::copy(line.begin(), line.end(), a.begin() + size_t(y) * width);
    }
    for (int32_t x = 0; x < w; ++x) {
      line.resize(h);
      for (int32_t y = 0; y < h; ++y) line[y] = a[size_t(y) * width + x];
      analyseLine(line);
      for (int32_t y = 0; y < h; ++y) a[size_t(y) * width + x] = line[y];
    }
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  Plane p{width, height, std::vector<int16_t>(a.size())};
  // Rounding waits until all levels are done, so that its errors do not build up from level to
  // level.
  for (size_t i = 0; i < a.size(); ++i) p.values[i] = clamp16(std::llround(a[i]));
  return p;
}

PictureStream encodePicture(const Picture& picture, int32_t levels, int32_t stripRows,
                            int32_t finalThreshold) {
  PictureStream out;
  const int32_t w = picture.width, hgt = picture.height;
  std::vector<std::vector<uint8_t>> strips;
  for (int32_t top = 0, end = 0; end < hgt;) {
    // Every strip after the first repeats the last four rows of the one before: 20 rows with
    // stripRows 12 give rows 0 to 11 and 8 to 19. stripRows must therefore exceed 4 when one strip
    // is not enough, or end would not advance.
    top = end == 0 ? 0 : end - 4;
    const int32_t rows = std::min(stripRows, hgt - top);
    end = top + rows;
    std::vector<std::vector<double>> planes;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    if (picture.channels == 1) {
      std::vector<double> s(size_t(w) * rows);
      for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < w; ++x) s[size_t(y) * w + x] = picture.at(0, x, top + y);
      }
      planes.push_back(s);
      sizes.emplace_back(w, rows);
    } else {
      const int32_t cw = (w + 1) / 2, ch = (rows + 1) / 2;
      std::vector<double> yy(size_t(w) * rows), cb(size_t(cw) * ch, 0), cr(size_t(cw) * ch, 0);
      std::vector<int32_t> count(size_t(cw) * ch, 0);
      for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          double r = picture.at(0, x, top + y), g = picture.at(1, x, top + y),
                 b = picture.at(2, x, top + y);
          yy[size_t(y) * w + x] = 0.299 * r + 0.587 * g + 0.114 * b;
          // Chroma is averaged over 2 x 2 cells counted from the strip's own top. Cells at an odd
          // right or bottom edge hold fewer samples, which is why they are counted; rounding cw
          // and ch up leaves none empty.
          size_t k = size_t(y / 2) * cw + x / 2;
          cb[k] += -0.168736 * r - 0.331264 * g + 0.5 * b + 128;
          cr[k] += 0.5 * r - 0.418688 * g - 0.081312 * b + 128;
          ++count[k];
        }
      }
      for (size_t k = 0; k < cb.size(); ++k) {
        cb[k] /= count[k];
        cr[k] /= count[k];
      }
      planes = {yy, cb, cr};
      sizes = {{w, rows}, {cw, ch}, {cw, ch}};
    }
    StripPlan strip;
    std::vector<int32_t> stripLevels;
    for (size_t c = 0; c < planes.size(); ++c) {
      ComponentPlan cs;
      cs.levels = levels;
      cs.finalThreshold = finalThreshold;
      cs.coefficients = analyse(planes[c], sizes[c].first, sizes[c].second, levels);
      StripPlan one;
      one.components = {cs};
      Pyramid p = pyramidOf(one, 0);
      int32_t lowest = 32767;
      for (int32_t y = 0; y < p.halfH(levels - 1); ++y) {
        for (int32_t x = 0; x < p.halfW(levels - 1); ++x) {
          lowest = std::min<int32_t>(lowest, cs.coefficients.at(x, y));
        }
      }
      // The smallest lowest-band value becomes the offset when it is positive, so the values left
      // to code start at 0. If any is zero or negative no offset is used.
      cs.dcOffset = static_cast<int16_t>(lowest > 0 ? lowest : 0);
      strip.components.push_back(std::move(cs));
      stripLevels.push_back(levels);
    }
    out.strips.push_back(encodeStrip(strip));
    out.levels.push_back(stripLevels);
  }
  // The header goes in last because the number of strips is known only after the loop.
  out.bytes = streamHeader(w, hgt, picture.channels, static_cast<int32_t>(out.strips.size()));
  for (const EncodedStrip& s : out.strips) {
    out.bytes.insert(out.bytes.end(), s.bytes.begin(), s.bytes.end());
  }
  return out;
}

Picture testPicture(int32_t width, int32_t height, int32_t channels) {
  Picture p{width, height, channels, std::vector<uint8_t>(size_t(width) * height * channels)};
  for (int32_t c = 0; c < channels; ++c) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        double v = 128 + 90 * std::sin((x * (c + 1) + y * 0.5) / (17.0 + 9 * c)) *
                             std::cos(y / (23.0 + 5 * c));
        int32_t dx = x - width / 3, dy = y - height / 2;
        // Later patterns overwrite earlier ones: waves, then a disc of one flat level per channel,
        // then dark dashes 9 pixels long with gaps of 3, in bands of six rows that recur every 54.
        if (dx * dx + dy * dy < (width / 5) * (width / 5)) v = 40 + 60 * c;
        if ((y / 6) % 9 == 0 && (x / 3) % 4 != 0) v = 20;  // lines of "text"
        p.samples[(size_t(c) * height + y) * width + x] =
            static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return p;
}

}  // namespace waveenc
