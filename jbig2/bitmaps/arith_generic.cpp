// arith_generic.cpp: the arithmetic-coded generic region templates (T.88 6.2.5.7).
//
// Each of the four templates fills a packed bitmap from MQ decisions, one a pixel, in the
// context of its neighbours above and to the left and of its adaptive pixels; with typical
// prediction each row first decides whether it repeats the row above.  The MQ decoder of this
// library is not provided (every decision answers 6), so the segment handlers refuse
// arithmetic coding with kJb2NotProvided and never reach these decoders.
//
//   jb2ArithDecodeGeneric, jb2ArithDecodeGenericTemplate, jb2ArithDecodeGenericT0,
//   jb2ArithDecodeGenericT1, jb2ArithDecodeGenericT2, jb2ArithDecodeGenericT3
//
// Notes
//   1. Context bits by template (bit 0 first): row y holds x-1, x-2, ... from bit 0, then A1;
//      the rows above hold their pixels right to left, as in T.88 Figures 3 to 6.  Each row's
//      part of the context lives in a register and moves one pixel a step: the register is
//      shifted and the one new pixel at its right end comes in from the row's words.  Adaptive
//      pixels are fetched one by one, 0 outside the bitmap.
//   2. A non-zero decision sets the pixel, a zero one clears it.  The bits right of a row's
//      last pixel are never written.
//   3. Trace: with a reporter, every typical prediction decision ("TP%d"), a line feed after a
//      predicted row, and for each pixel its position, context and decision go to the
//      reporter as code kJb2Trace ("@(%4d, ", "%4d) ", "(%04lx)" or "(%03lx)", "%d"); "[%02x]"
//      follows every finished byte of a row.
//   4. mode: kJb2ArithTypicalPrediction turns typical prediction on; jb2ArithDecodeGeneric
//      passes 0.

#include "jbig2/jb2.h"
#include "jbig2/not_provided/not_provided.h"

namespace {

// One row group of a template: pixels x + right down to x - (width - 1) of row y + dy, at
// context bits shift to shift + width - 1 (x + right at bit shift).
struct RowGroup {
  int32_t dy;
  int32_t right;
  int32_t width;
  int32_t shift;
};

struct Template {
  RowGroup groups[3];
  int32_t groupCount;
  int32_t atShift[4];  // context bit of A1 to A4
  int32_t atCount;
  uint32_t tpContext;
  int32_t hexDigits;
};

// T.88 Figures 3 to 6.  The current row's group ends at x - 1 (right = -1).
constexpr Template kTemplates[4] = {
    {{{0, -1, 4, 0}, {-1, 2, 5, 5}, {-2, 1, 3, 12}}, 3, {4, 10, 11, 15}, 4, 0x9B25, 4},
    {{{0, -1, 3, 0}, {-1, 2, 5, 4}, {-2, 2, 4, 9}}, 3, {3, 0, 0, 0}, 1, 0x0795, 4},
    {{{0, -1, 2, 0}, {-1, 1, 4, 3}, {-2, 1, 3, 7}}, 3, {2, 0, 0, 0}, 1, 0x00E5, 3},
    {{{0, -1, 4, 0}, {-1, 1, 5, 5}, {0, 0, 0, 0}}, 2, {4, 0, 0, 0}, 1, 0x0195, 3},
};

inline uint32_t pixelAt(const VekImage* image, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= image->width || y >= image->height) return 0;
  return (image->rows[y][x >> 5] >> (31 - (x & 31))) & 1;
}

void setPixel(VekImage* image, int32_t x, int32_t y, bool on) {
  uint32_t& word = image->rows[y][x >> 5];
  const uint32_t bit = 0x80000000u >> (x & 31);
  word = on ? word | bit : word & ~bit;
}

void decodeTemplate(const Template& t, VekImage* image, const uint8_t* at, uint8_t* contexts,
                    MqDecoder* mq, int32_t mode) {
  VekState* state = image->state;
  const int32_t width = image->width, height = image->height;
  const uint32_t words = static_cast<uint32_t>(image->bytesPerRow) / 4;
  const char* contextFormat = t.hexDigits == 4 ? "(%04lx)" : "(%03lx)";
  uint32_t ltp = 0;
  for (int32_t y = 0; y < height; ++y) {
    if ((mode & kJb2ArithTypicalPrediction) != 0) {
      const auto decision = static_cast<uint32_t>(VekEncode_mqdDecode(mq, contexts + t.tpContext));
      vekTrace(state, "TP%d", static_cast<int>(decision));
      ltp ^= decision;
      if (ltp != 0) {
        if (y > 0) {
          for (uint32_t w = 0; w < words; ++w) image->rows[y][w] = image->rows[y - 1][w];
        }
        vekTrace(state, "%c", 10);
        continue;
      }
    }
    // The row groups' registers, loaded for x = 0.
    uint32_t group[3] = {};
    uint32_t mask[3] = {};
    for (int32_t g = 0; g < t.groupCount; ++g) {
      const RowGroup& r = t.groups[g];
      mask[g] = (1u << r.width) - 1;
      for (int32_t k = 0; k < r.width; ++k) {
        group[g] |= pixelAt(image, r.right - k, int64_t{y} + r.dy) << k;
      }
    }
    uint32_t byte = 0;
    for (int32_t x = 0; x < width; ++x) {
      uint32_t context = 0;
      for (int32_t g = 0; g < t.groupCount; ++g) context |= group[g] << t.groups[g].shift;
      for (int32_t a = 0; a < t.atCount; ++a) {
        const auto ax = static_cast<int8_t>(at[1 + a]);
        const auto ay = static_cast<int8_t>(at[5 + a]);
        context |= pixelAt(image, int64_t{x} + ax, int64_t{y} + ay) << t.atShift[a];
      }
      const auto decision = static_cast<uint32_t>(VekEncode_mqdDecode(mq, contexts + context));
      vekTrace(state, "@(%4d, ", x);
      vekTrace(state, "%4d) ", y);
      vekTrace(state, contextFormat, static_cast<long>(context));
      vekTrace(state, "%d", static_cast<int>(decision));
      setPixel(image, x, y, decision != 0);
      byte = (byte << 1) | (decision != 0 ? 1 : 0);
      if ((x & 7) == 7 || x == width - 1) {
        vekTrace(state, "[%02x]", static_cast<int>(byte & 0xFF));
        byte = 0;
      }
      // One pixel on: each register takes the pixel entering at its right end.
      for (int32_t g = 0; g < t.groupCount; ++g) {
        const RowGroup& r = t.groups[g];
        group[g] = ((group[g] << 1) & mask[g]) |
                   pixelAt(image, int64_t{x} + 1 + r.right, int64_t{y} + r.dy);
      }
    }
  }
}

}  // namespace

void jb2ArithDecodeGenericT0(VekImage* image, const uint8_t* at, uint8_t* contexts, MqDecoder* mq,
                             int32_t mode) {
  decodeTemplate(kTemplates[0], image, at, contexts, mq, mode);
}
void jb2ArithDecodeGenericT1(VekImage* image, const uint8_t* at, uint8_t* contexts, MqDecoder* mq,
                             int32_t mode) {
  decodeTemplate(kTemplates[1], image, at, contexts, mq, mode);
}
void jb2ArithDecodeGenericT2(VekImage* image, const uint8_t* at, uint8_t* contexts, MqDecoder* mq,
                             int32_t mode) {
  decodeTemplate(kTemplates[2], image, at, contexts, mq, mode);
}
void jb2ArithDecodeGenericT3(VekImage* image, const uint8_t* at, uint8_t* contexts, MqDecoder* mq,
                             int32_t mode) {
  decodeTemplate(kTemplates[3], image, at, contexts, mq, mode);
}

void jb2ArithDecodeGenericTemplate(VekImage* image, const uint8_t* templateAndAT, uint8_t* contexts,
                                   MqDecoder* mq, int32_t mode) {
  using Decoder = void (*)(VekImage*, const uint8_t*, uint8_t*, MqDecoder*, int32_t);
  constexpr Decoder kDecoders[4] = {jb2ArithDecodeGenericT0, jb2ArithDecodeGenericT1,
                                    jb2ArithDecodeGenericT2, jb2ArithDecodeGenericT3};
  if (templateAndAT[0] < 4) kDecoders[templateAndAT[0]](image, templateAndAT, contexts, mq, mode);
}

int32_t jb2ArithDecodeGeneric(uint32_t* words, int32_t width, int32_t height, int32_t wordsPerRow,
                              const uint8_t* templateAndAT, uint8_t* contexts, Jb2File* file,
                              MqDecoder* mq) {
  VekState* state = jb2FileState(file);
  VekImage* image = nullptr;
  int32_t rc = imWrapPacked(state, words, width, height, wordsPerRow, &image);
  if (rc != kJb2Ok) return rc;
  uint8_t* own = nullptr;
  if (contexts == nullptr) {
    own = static_cast<uint8_t*>(
        state->calloc(static_cast<uint32_t>(jb2GBContextsNeeded(templateAndAT)), 1));
    if (own == nullptr) {
      uint32_t* back = nullptr;
      imUnwrapPacked(image, &back);
      return vekReport(state, kJb2NoMemory);
    }
    contexts = own;
  }
  jb2ArithDecodeGenericTemplate(image, templateAndAT, contexts, mq, 0);
  if (own != nullptr) state->free(own);
  uint32_t* back = nullptr;
  return imUnwrapPacked(image, &back);
}
