// blit.cpp: combining one packed bitmap into another.
//
// The five combination operators of a JBIG2 stream map to 4-bit truth tables over (source,
// destination); every operation works on whole 32-bit words, masks only the two end words of
// a row, and has a shift-free loop when source and destination are aligned.
//
//   jb2ComboOpToBlitOp, blitOrAligned, blitOr, blitReplace, blitAnd, blitXor, blitXnor,
//   blitClipped, blitOrClipped, imBlit, blitOrImage, imFillOnes
//
// Notes
//   1. Positions given to the clipped forms are 64-bit: a stream's 32-bit coordinates plus a
//      symbol's offset cannot overflow before the clip decides what is drawn.
//   2. blitOrAligned takes source rows whole: the bits of a source row beyond its width must be
//      0, as they are in every bitmap the library makes.

#include "jbig2/jb2.h"

// Draws one packed bitmap into another, 32 pixels a word with the leftmost pixel in the top bit.
// imBlit and blitOrImage hand rows, sizes and a position to blitClipped, with the whole
// destination as the clip. From there an OR that fits entirely goes to blitOrAligned; any other
// drawing is cut down by clipTo and sent through blitByOp to the blitMasked instance of its
// operator. Those inner routines do not check the destination's bounds, so the clip has to come
// first. The table below is indexed by a stream's combination operator and gives the operation
// code that imBlit expects.
const int32_t jb2ComboOpToBlitOp[kJb2CombOpCount] = {kBlitOr, kBlitAnd, kBlitXor, kBlitXnor,
                                                     kBlitReplace};

namespace {

// 32 source bits from bit position s of a row of n words; bits outside the row read 0.
inline uint32_t sourceBits(const uint32_t* row, uint32_t n, int64_t s) {
  // The shift rounds down, so positions left of the row read 0: s = -5 gives w = -1 and sh = 27,
  // and the result is row[0] >> 5, five zero pixels and then the row's first 27.
  const int64_t w = s >> 5;  // floor
  const uint32_t sh = static_cast<uint32_t>(s & 31);
  const uint32_t a = w >= 0 && w < n ? row[w] : 0;
  // Without this return the last line would shift by 32, which is undefined for a 32-bit value.
  if (sh == 0) return a;
  const uint32_t b = w + 1 >= 0 && w + 1 < n ? row[w + 1] : 0;
  return a << sh | b >> (32 - sh);
}

// The operator is a template argument, so it is chosen at compile time and the word loop of
// blitMasked carries no test for it.
template <int32_t Op>
inline uint32_t combine(uint32_t s, uint32_t d) {
  if constexpr (Op == kBlitOr) return d | s;
  if constexpr (Op == kBlitAnd) return d & s;
  if constexpr (Op == kBlitXor) return d ^ s;
  if constexpr (Op == kBlitXnor) return ~(d ^ s);
  return s;  // kBlitReplace
}

// Row 0 of src is the first row drawn; a caller that skips source rows advances the pointer
// itself, while skipped columns are given by srcX. The rectangle must lie inside the destination,
// with dstX and dstY not negative.
template <int32_t Op>
void blitMasked(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src,
                uint32_t srcWordsPerRow, int32_t srcX, int32_t width, int32_t height, int32_t dstX,
                int32_t dstY) {
  if (width <= 0 || height <= 0) return;
  const int32_t firstWord = dstX >> 5;
  const int32_t lastWord = (dstX + width - 1) >> 5;
  // The masks keep the pixels from dstX on and those up to the last one. For dstX = 5 and width =
  // 10 they are 0x07FFFFFF and 0xFFFE0000; both fall on word 0 and together leave 0x07FE0000,
  // pixels 5 to 14.
  const uint32_t firstMask = ~0u >> (dstX & 31);
  const uint32_t lastMask = ~0u << (31 - ((dstX + width - 1) & 31));
  const int64_t shift = int64_t{srcX} - dstX;  // source bit of destination bit 0
  const bool aligned = (shift & 31) == 0;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* d = dst + static_cast<size_t>(dstY + y) * dstWordsPerRow;
    const uint32_t* s = src + static_cast<size_t>(y) * srcWordsPerRow;
    for (int32_t w = firstWord; w <= lastWord; ++w) {
      uint32_t mask = ~0u;
      if (w == firstWord) mask &= firstMask;
      if (w == lastWord) mask &= lastMask;
      // Negative in the first word when srcX is less than dstX's offset in its word; both branches
      // below read 0 there, and the mask drops those pixels.
      const int64_t at = int64_t{w} * 32 + shift;
      uint32_t bits;
      if (aligned) {
        const int64_t sw = at >> 5;
        bits = sw >= 0 && sw < srcWordsPerRow ? s[sw] : 0;
      } else {
        bits = sourceBits(s, srcWordsPerRow, at);
      }
      // Merging through the mask keeps the neighbours of the rectangle intact, which matters for
      // AND, XNOR and replace: a source 0 outside it would otherwise change them.
      d[w] = (d[w] & ~mask) | (combine<Op>(bits, d[w]) & mask);
    }
  }
}

// Turns the run-time operation code into a template instance. An unknown code draws nothing and
// reports nothing, which is why imBlit checks it beforehand.
void blitByOp(int32_t op, uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src,
              uint32_t srcWordsPerRow, int32_t srcX, int32_t width, int32_t height, int32_t dstX,
              int32_t dstY) {
  switch (op) {
    case kBlitOr:
      blitMasked<kBlitOr>(dst, dstWordsPerRow, src, srcWordsPerRow, srcX, width, height, dstX,
                          dstY);
      break;
    case kBlitAnd:
      blitMasked<kBlitAnd>(dst, dstWordsPerRow, src, srcWordsPerRow, srcX, width, height, dstX,
                           dstY);
      break;
    case kBlitXor:
      blitMasked<kBlitXor>(dst, dstWordsPerRow, src, srcWordsPerRow, srcX, width, height, dstX,
                           dstY);
      break;
    case kBlitXnor:
      blitMasked<kBlitXnor>(dst, dstWordsPerRow, src, srcWordsPerRow, srcX, width, height, dstX,
                            dstY);
      break;
    case kBlitReplace:
      blitMasked<kBlitReplace>(dst, dstWordsPerRow, src, srcWordsPerRow, srcX, width, height, dstX,
                               dstY);
      break;
    default:
      break;
  }
}

// The visible part of a width x height source placed at (x, y) inside the clip rectangle.
struct Clip {
  int32_t srcX, srcY, width, height, dstX, dstY;
  bool empty;
};

// Works in source coordinates: for a clip from 0 to 100, width 32 and x = -5, columns 5 to 31
// remain, so srcX = 5, width = 27 and dstX = 0. A width or height of 0 or less comes out empty.
Clip clipTo(int64_t clipX0, int64_t clipY0, int64_t clipX1, int64_t clipY1, int32_t width,
            int32_t height, int64_t x, int64_t y) {
  const int64_t sx0 = clipX0 - x > 0 ? clipX0 - x : 0;
  const int64_t sy0 = clipY0 - y > 0 ? clipY0 - y : 0;
  const int64_t sx1 = clipX1 - x < width ? clipX1 - x : width;
  const int64_t sy1 = clipY1 - y < height ? clipY1 - y : height;
  Clip c{};
  c.empty = sx0 >= sx1 || sy0 >= sy1;
  if (c.empty) return c;
  // The narrowing holds because a part that is not empty starts inside the source and inside the
  // clip.
  c.srcX = static_cast<int32_t>(sx0);
  c.srcY = static_cast<int32_t>(sy0);
  c.width = static_cast<int32_t>(sx1 - sx0);
  c.height = static_cast<int32_t>(sy1 - sy0);
  c.dstX = static_cast<int32_t>(x + sx0);
  c.dstY = static_cast<int32_t>(y + sy0);
  return c;
}

}  // namespace

// ORs without end masks, so width only limits which destination words are touched. The caller must
// have made sure that the source fits.
void blitOrAligned(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src,
                   uint32_t srcWordsPerRow, int32_t width, int32_t height, int32_t dstX,
                   int32_t dstY, VekState*) {
  const uint32_t s = static_cast<uint32_t>(dstX) & 31;
  const int32_t dstWordEnd = (dstX + width + 31) >> 5;  // words the source can reach
  if (srcWordsPerRow == 1) {
    // Symbols up to 32 pixels wide, most of a text page: one or two destination words a row.
    uint32_t* d = dst + static_cast<size_t>(dstY) * dstWordsPerRow + (dstX >> 5);
    // The second word is touched only if the pixels reach it: 8 pixels at dstX = 30 do, at dstX =
    // 20 they do not, and d[1] might then lie past the row. The test of s also avoids a shift by
    // 32.
    const bool two = s != 0 && dstWordEnd - (dstX >> 5) > 1;
    for (int32_t y = 0; y < height; ++y, d += dstWordsPerRow) {
      const uint32_t v = src[y];
      d[0] |= v >> s;
      if (two) d[1] |= v << (32 - s);
    }
    return;
  }
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* d = dst + static_cast<size_t>(dstY + y) * dstWordsPerRow + (dstX >> 5);
    const uint32_t* r = src + static_cast<size_t>(y) * srcWordsPerRow;
    const int32_t reach = dstWordEnd - (dstX >> 5);
    if (s == 0) {
      for (uint32_t w = 0; w < srcWordsPerRow && static_cast<int32_t>(w) < reach; ++w) d[w] |= r[w];
      continue;
    }
    // Holds the low s bits of the previous source word, which belong at the top of the next
    // destination word.
    uint32_t carry = 0;
    int32_t w = 0;
    for (; w < static_cast<int32_t>(srcWordsPerRow) && w < reach; ++w) {
      d[w] |= carry | r[w] >> s;
      carry = r[w] << (32 - s);
    }
    // The last source word may spill into one more word: 40 pixels at dstX = 30 take two source
    // words but reach three destination words.
    if (carry != 0 && w < reach) d[w] |= carry;
  }
}

void blitOr(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src, uint32_t srcWordsPerRow,
            int32_t srcX, int32_t width, int32_t height, int32_t dstX, int32_t dstY, VekState*) {
  blitMasked<kBlitOr>(dst, dstWordsPerRow, src, srcWordsPerRow, srcX, width, height, dstX, dstY);
}
void blitReplace(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src,
                 uint32_t srcWordsPerRow, int32_t srcX, int32_t width, int32_t height, int32_t dstX,
                 int32_t dstY, VekState*) {
  blitMasked<kBlitReplace>(dst, dstWordsPerRow, src, srcWordsPerRow, srcX, width, height, dstX,
                           dstY);
}
void blitAnd(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src, uint32_t srcWordsPerRow,
             int32_t srcX, int32_t width, int32_t height, int32_t dstX, int32_t dstY, VekState*) {
  blitMasked<kBlitAnd>(dst, dstWordsPerRow, src, srcWordsPerRow, srcX, width, height, dstX, dstY);
}
void blitXor(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src, uint32_t srcWordsPerRow,
             int32_t srcX, int32_t width, int32_t height, int32_t dstX, int32_t dstY, VekState*) {
  blitMasked<kBlitXor>(dst, dstWordsPerRow, src, srcWordsPerRow, srcX, width, height, dstX, dstY);
}
void blitXnor(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src, uint32_t srcWordsPerRow,
              int32_t srcX, int32_t width, int32_t height, int32_t dstX, int32_t dstY, VekState*) {
  blitMasked<kBlitXnor>(dst, dstWordsPerRow, src, srcWordsPerRow, srcX, width, height, dstX, dstY);
}

void blitClipped(uint32_t* dst, uint32_t dstWordsPerRow, int64_t clipX0, int64_t clipY0,
                 int64_t clipX1, int64_t clipY1, const uint32_t* src, uint32_t srcWordsPerRow,
                 int32_t width, int32_t height, int64_t x, int64_t y, int32_t operation,
                 VekState* state) {
  // The quick path needs the whole source inside the clip, since blitOrAligned cannot skip columns
  // or rows.
  if (operation == kBlitOr && x >= clipX0 && y >= clipY0 && x + width <= clipX1 &&
      y + height <= clipY1) {
    if (width > 0 && height > 0) {
      blitOrAligned(dst, dstWordsPerRow, src, srcWordsPerRow, width, height,
                    static_cast<int32_t>(x), static_cast<int32_t>(y), state);
    }
    return;
  }
  const Clip c = clipTo(clipX0, clipY0, clipX1, clipY1, width, height, x, y);
  if (c.empty) return;
  // Clipped rows are skipped by moving the pointer, clipped columns by passing srcX.
  blitByOp(operation, dst, dstWordsPerRow, src + static_cast<size_t>(c.srcY) * srcWordsPerRow,
           srcWordsPerRow, c.srcX, c.width, c.height, c.dstX, c.dstY);
}

void blitOrClipped(uint32_t* dst, uint32_t dstWordsPerRow, int64_t clipX0, int64_t clipY0,
                   int64_t clipX1, int64_t clipY1, const uint32_t* src, uint32_t srcWordsPerRow,
                   int32_t width, int32_t height, int64_t x, int64_t y, VekState* state) {
  blitClipped(dst, dstWordsPerRow, clipX0, clipY0, clipX1, clipY1, src, srcWordsPerRow, width,
              height, x, y, kBlitOr, state);
}

// A source lying wholly outside dst is no error: nothing is drawn and kJb2Ok is returned.
int32_t imBlit(VekImage* dst, const VekImage* src, int64_t x, int64_t y, int32_t operation) {
  if (operation != kBlitOr && operation != kBlitAnd && operation != kBlitXor &&
      operation != kBlitXnor && operation != kBlitReplace) {
    return vekReport(src->state, kJb2Internal, "bad blitop");
  }
  if (operation == kBlitOr) return blitOrImage(dst, src, x, y);
  blitClipped(imFirstRow(dst), static_cast<uint32_t>(dst->bytesPerRow / 4), 0, 0, dst->width,
              dst->height, imFirstRow(src), static_cast<uint32_t>(src->bytesPerRow / 4), src->width,
              src->height, x, y, operation, dst->state);
  return kJb2Ok;
}

// The origins of both images enter the position: with src->x0 = 3, dst->x0 = 1 and x = 10, drawing
// starts at column 12.
int32_t blitOrImage(VekImage* dst, const VekImage* src, int64_t x, int64_t y) {
  blitOrClipped(imFirstRow(dst), static_cast<uint32_t>(dst->bytesPerRow / 4), 0, 0, dst->width,
                dst->height, imFirstRow(src), static_cast<uint32_t>(src->bytesPerRow / 4),
                src->width, src->height, x + src->x0 - dst->x0, y + src->y0 - dst->y0, dst->state);
  return kJb2Ok;
}

void imFillOnes(VekImage* image) {
  const int32_t whole = image->width / 32;
  const int32_t rest = image->width % 32;
  for (int32_t y = 0; y < image->height; ++y) {
    uint32_t* row = image->rows[y];
    for (int32_t w = 0; w < whole; ++w) row[w] = ~0u;
    // Clears the bits beyond the width, as blitOrAligned requires of a source: width 70 fills two
    // words and sets the third to 0xFC000000. With no remainder, row[whole] would be beyond the
    // pixels and the shift would be 32.
    if (rest != 0) row[whole] = ~0u << (32 - rest);
  }
}
