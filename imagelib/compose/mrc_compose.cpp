// mrc_compose.cpp: MRC composition of a mask, a foreground and a background.
//
// The mask is a 1-bit selector (1 takes the foreground, 0 the background) or a 4-bit weight
// image (the background's weight in fifteenths: 15 pure background, 0 pure foreground).
// Foreground and background are 8-bit images of one or three channels; a missing foreground
// counts as black and a missing background as white.  The renderer composes each channel of a
// band with w_grayBinarySelBand, writing into the target's own channel.
//
//   w_grayBinarySel, w_grayBinarySelBand, i_grayBinarySel, the rows ip_grayBinarySelLine... and
//   ip_gray4bppSelLine... (their never-selected ...Long... forms: not_provided/compose_long_rows)
//
// Notes:
//  1. The 1-bit rows take 8 pixels per mask byte: the byte's two expanded words (the factor-8
//     replication of its bits, held as one constant 64-bit table in memory order) select
//     between the two images' word pairs, so a zero byte gives the background.
//  2. The 4-bit rows give each pixel bgTable[a][bg] + fgTable[a][fg], with bgTable[a][v] =
//     floor(17 a v / 256) and fgTable[a][v] = floor(17 (15 - a) v / 256); the two never sum
//     past 255.  A mask word of eight weights 15 copies the background's words exactly, while a
//     single weight 15 among others gives floor(255 bg / 256) (255 becomes 254), and there is no
//     shortcut for weight 0 (a foreground of 255 gives 254): stored pages depend on both.
//  3. Rows are written in whole words up to the word of the last pixel and no further, and the
//     bytes of that word past the last pixel are cleared, so a reused output 32 pixels smaller
//     than the mask is never written past its rows and the output is the same for the same
//     input.
//  4. The output's colour space comes from the output record when one is given: a grey layer
//     composes into a channel of an RGB target.

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("grbinop");

constexpr int32_t kFrame = 32;

using WeightTable = std::array<std::array<uint8_t, 256>, 16>;
constexpr WeightTable makeWeights(bool background) {
  WeightTable t{};
  for (uint32_t a = 0; a < 16; ++a) {
    const uint32_t weight = background ? a : 15 - a;
    for (uint32_t v = 0; v < 256; ++v) t[a][v] = static_cast<uint8_t>(v * 17 * weight / 256);
  }
  return t;
}
constexpr WeightTable kBgWeight = makeWeights(true);
constexpr WeightTable kFgWeight = makeWeights(false);

// Rows of one channel, each pointer at the row's first image pixel (null for an absent image).
struct Rows {
  const uint8_t* bg;
  const uint8_t* fg;
  const uint8_t* mask;
  uint8_t* out;
  int32_t width;
};

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The expansion of a mask byte into eight 8-bit pixels as two library words in memory order:
// the word of bits 7 .. 4 in the low half (the lower address), that of bits 3 .. 0 in the high
// half, each byte 0xFF where its bit is 1.
constexpr auto kSelect = [] {
  std::array<uint64_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
      if (((b >> (7 - i)) & 1u) == 0) continue;
      const int word = i / 4, byte = 3 - i % 4;  // pixel i's byte in its little-endian word
      v |= uint64_t{0xFF} << (32 * word + 8 * byte);
    }
    t[b] = v;
  }
  return t;
}();

// 8 pixels a mask byte: (foreground AND expansion) OR (background AND NOT expansion); a zero
// byte gives the background's words.  An absent foreground is 0, an absent background white.
#if defined(__x86_64__) || defined(__i386__)
// 32 pixels a step where the processor has 256-bit integer vectors (chosen once): the mask
// word is spread to one byte a pixel by a byte shuffle, output byte j (pixel j ^ 3) taking mask
// byte ((j ^ 3) >> 3) ^ 3 of the word and its bit 7 - ((j ^ 3) & 7).  Answers the mask words
// done.
template <bool kFg, bool kBg>
__attribute__((target("avx2"))) int32_t selectWide(const uint8_t* __restrict mask,
                                                   const uint8_t* __restrict fgRow,
                                                   const uint8_t* __restrict bgRow,
                                                   uint8_t* __restrict out, int32_t maskWords) {
  alignas(32) static constexpr auto kShuffle = [] {
    std::array<uint8_t, 32> t{};
    for (int j = 0; j < 32; ++j) t[j] = static_cast<uint8_t>(((j ^ 3) >> 3) ^ 3);
    return t;
  }();
  alignas(32) static constexpr auto kBit = [] {
    std::array<uint8_t, 32> t{};
    for (int j = 0; j < 32; ++j) t[j] = static_cast<uint8_t>(0x80 >> ((j ^ 3) & 7));
    return t;
  }();
  const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(kShuffle.data()));
  const __m256i bit = _mm256_load_si256(reinterpret_cast<const __m256i*>(kBit.data()));
  int32_t m = 0;
  for (; m < maskWords; ++m) {
    const __m256i word = _mm256_set1_epi32(static_cast<int32_t>(load32(mask + 4 * int64_t{m})));
    const __m256i e =
        _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(word, shuffle), bit), bit);
    const int64_t at = 32 * int64_t{m};
    const __m256i bg = kBg ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgRow + at))
                           : _mm256_set1_epi32(-1);
    const __m256i fg = kFg ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fgRow + at))
                           : _mm256_setzero_si256();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                        _mm256_or_si256(_mm256_and_si256(fg, e), _mm256_andnot_si256(e, bg)));
  }
  return m;
}

inline bool hasWideVectors() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#endif

template <bool kFg, bool kBg>
void selectRow1(const Rows& r) {
  const int32_t words = (r.width + 3) / 4;
  const int32_t pairs = words / 2;
  // Locals, so that the stores are not taken to move the rows.
  const uint8_t* __restrict mask = r.mask;
  const uint8_t* __restrict fgRow = r.fg;
  const uint8_t* __restrict bgRow = r.bg;
  uint8_t* __restrict out = r.out;
  int32_t k = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (hasWideVectors()) k = 4 * selectWide<kFg, kBg>(mask, fgRow, bgRow, out, words / 8);
#endif
#if defined(__SSE2__)
  // Two mask bytes, sixteen pixels, a step.
  const __m128i white = _mm_set1_epi32(-1);
  for (; k + 2 <= pairs; k += 2) {
    const __m128i e = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kSelect[mask[k ^ 3]])),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kSelect[mask[(k + 1) ^ 3]])));
    const __m128i bg =
        kBg ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgRow + 8 * int64_t{k})) : white;
    const __m128i fg =
        kFg ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(fgRow + 8 * int64_t{k}))
            : _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * int64_t{k}),
                     _mm_or_si128(_mm_and_si128(fg, e), _mm_andnot_si128(e, bg)));
  }
#endif
  for (; k < pairs; ++k) {
    const uint64_t e = kSelect[mask[k ^ 3]];
    const uint64_t bg = kBg ? load64(bgRow + 8 * int64_t{k}) : ~uint64_t{0};
    const uint64_t fg = kFg ? load64(fgRow + 8 * int64_t{k}) : 0;
    store64(out + 8 * int64_t{k}, (fg & e) | (bg & ~e));
  }
  if ((words & 1) != 0) {
    const auto e = static_cast<uint32_t>(kSelect[mask[pairs ^ 3]]);
    const uint32_t bg = kBg ? load32(bgRow + 8 * int64_t{pairs}) : kWhite;
    const uint32_t fg = kFg ? load32(fgRow + 8 * int64_t{pairs}) : 0u;
    store32(out + 8 * int64_t{pairs}, (fg & e) | (bg & ~e));
  }
}

using SelectRow = void (*)(const Rows&);
SelectRow selectRow1For(bool fg, bool bg) {
  if (fg) return bg ? selectRow1<true, true> : selectRow1<true, false>;
  return bg ? selectRow1<false, true> : selectRow1<false, false>;
}

void selectRow4(const Rows& r) {
  const int32_t words = (r.width + 3) / 4;
  const int32_t maskWords = (r.width + 7) / 8;
  for (int32_t m = maskWords - 1; m >= 0; --m) {
    const uint32_t weights = load32(r.mask + 4 * int64_t{m});
    for (int32_t half = 1; half >= 0; --half) {
      const int32_t w = 2 * m + half;
      if (w >= words) continue;
      const uint32_t bg = r.bg != nullptr ? load32(r.bg + 4 * int64_t{w}) : kWhite;
      if (weights == 0xFFFFFFFFu) {
        store32(r.out + 4 * int64_t{w}, bg);
        continue;
      }
      const uint32_t fg = r.fg != nullptr ? load32(r.fg + 4 * int64_t{w}) : 0u;
      uint32_t value = 0;
      for (int32_t i = 0; i < 4; ++i) {
        const uint32_t a = (weights >> (28 - 4 * (4 * half + i))) & 15u;
        const int32_t shift = 24 - 8 * i;
        const uint32_t bv = (bg >> shift) & 0xFFu, fv = (fg >> shift) & 0xFFu;
        uint32_t p = 0;
        if (r.bg != nullptr) {
          p = kBgWeight[a][bv];
        } else {
          p = 17 * a;  // a white background's share
        }
        if (r.fg != nullptr) p += kFgWeight[a][fv];
        value |= p << shift;
      }
      store32(r.out + 4 * int64_t{w}, value);
    }
  }
}

}  // namespace

// ---- the named rows ----

void ip_grayBinarySelLine(IPWState*, const uint8_t* bg, const uint8_t* fg, const uint8_t* mask,
                          uint8_t* out, int32_t width, const uint32_t*) {
  selectRow1<true, true>(Rows{bg, fg, mask, out, width});
}
void ip_grayBinarySelLineNoFG(IPWState*, const uint8_t* bg, const uint8_t* mask, uint8_t* out,
                              int32_t width, const uint32_t*) {
  selectRow1<false, true>(Rows{bg, nullptr, mask, out, width});
}
void ip_grayBinarySelLineNoBG(IPWState*, const uint8_t* fg, const uint8_t* mask, uint8_t* out,
                              int32_t width, const uint32_t*) {
  selectRow1<true, false>(Rows{nullptr, fg, mask, out, width});
}
void ip_grayBinarySelLineNoFGNoBG(IPWState*, const uint8_t* mask, uint8_t* out, int32_t width,
                                  const uint32_t*) {
  selectRow1<false, false>(Rows{nullptr, nullptr, mask, out, width});
}
void ip_gray4bppSelLine(IPWState*, const uint8_t* bg, const uint8_t* fg, const uint8_t* mask,
                        uint8_t* out, int32_t width) {
  selectRow4(Rows{bg, fg, mask, out, width});
}
void ip_gray4bppSelLineNoFG(IPWState*, const uint8_t* bg, const uint8_t* mask, uint8_t* out,
                            int32_t width) {
  selectRow4(Rows{bg, nullptr, mask, out, width});
}
void ip_gray4bppSelLineNoBG(IPWState*, const uint8_t* fg, const uint8_t* mask, uint8_t* out,
                            int32_t width) {
  selectRow4(Rows{nullptr, fg, mask, out, width});
}
void ip_gray4bppSelLineNoFGNoBG(IPWState*, const uint8_t* mask, uint8_t* out, int32_t width) {
  selectRow4(Rows{nullptr, nullptr, mask, out, width});
}

namespace {

// The 8-bit image that a composition reads: one channel of a foreground or background.
struct Source {
  pixr* image;
  int32_t channels;
  int32_t bytesPerLine;
};

uint32_t checkSource(IPWState* state, pixr* image, int32_t maskWidth, int64_t rowsNeeded,
                     Source* s) {
  s->image = image;
  if (image == nullptr) return kIpOk;
  IP_CALL(state, wp_checkPixr(state, image, kPixrByteOrder0, kPixrDepth8,
                              kPixrOneChannel | kPixrThreeChannels, kPixrFramed));
  int32_t w = 0, h = 0;
  IP_CALL(state, w_getPixrWidth(state, image, &w));
  IP_CALL(state, w_getPixrHeight(state, image, &h));
  if (w < maskWidth || h < rowsNeeded) IP_FAIL(state, kIpDimensionsDiffer);
  IP_CALL(state, w_getPixrChannelCount(state, image, &s->channels));
  IP_CALL(state, w_getPixrBytesPerLine(state, image, &s->bytesPerLine));
  return kIpOk;
}

// Channel c's data moved down by rows of its own lines (null for an absent image).
uint32_t channelData(IPWState* state, pixr* image, int32_t c, int32_t rows, uint8_t** data,
                     int32_t* bytesPerLine) {
  *data = nullptr;
  *bytesPerLine = 0;
  if (image == nullptr) return kIpOk;
  pixr* one = nullptr;
  uint32_t rc = w_getPixrChannel(state, image, c, &one);
  if (rc == kIpOk) rc = w_getPixrData(state, one, data);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, one, bytesPerLine);
  if (rc == kIpOk) *data += int64_t{rows} * *bytesPerLine;
  return rc;
}

// The course shared by the whole-image and the band forms.
uint32_t compose(IPWState* state, pixr* background, pixr* foreground, pixr* mask, int32_t firstRow,
                 int32_t rowCount, bool band, pixr** out) {
  if (mask == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, wp_checkPixr(state, mask, kPixrByteOrder0, kPixrDepth1 | kPixrDepth4,
                              kPixrOneChannel, kPixrFramed));
  int32_t mw = 0, mh = 0;
  IP_CALL(state, w_getPixrWidth(state, mask, &mw));
  IP_CALL(state, w_getPixrHeight(state, mask, &mh));
  if (!band) {
    firstRow = 0;
    rowCount = mh;
  }
  const int64_t rowsNeeded = int64_t{firstRow} + rowCount;
  if (band && (firstRow < 0 || rowCount < 0 || rowsNeeded > mh)) {
    IP_FAIL(state, kIpDimensionsDiffer);
  }
  Source fg{}, bg{};
  IP_CALL(state, checkSource(state, foreground, mw, rowsNeeded, &fg));
  IP_CALL(state, checkSource(state, background, mw, rowsNeeded, &bg));

  int32_t channels = 1;
  uint32_t colorSpace = kPixrColorSingle;
  PixrColormap* colormap = nullptr;
  pixr* model = foreground != nullptr ? foreground : background;
  if (foreground != nullptr && background != nullptr && fg.channels != bg.channels) {
    IP_FAIL(state, kIpChannelsDiffer);
  }
  if (model != nullptr) {
    channels = model == foreground ? fg.channels : bg.channels;
    IP_CALL(state, w_getPixrColorSpace(state, model, &colorSpace));
    IP_CALL(state, w_getPixrColormap(state, model, &colormap));
  }
  if (*out != nullptr) {
    if (model == nullptr) {
      IP_CALL(state, w_getPixrChannelCount(state, *out, &channels));
      IP_CALL(state, w_getPixrColormap(state, *out, &colormap));
    }
    IP_CALL(state, w_getPixrColorSpace(state, *out, &colorSpace));
  }
  int32_t maskDepth = 0;
  uint32_t xRes = 0, yRes = 0;
  IP_CALL(state, w_getPixrDepth(state, mask, &maskDepth));
  IP_CALL(state, w_getPixrResolution(state, mask, &xRes, &yRes));
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, w_createMultiPixrOrReuse(state, mw, rowCount, 8, xRes, yRes, kFrame, channels,
                                          colorSpace, colormap, &output, &dx, &dy, &created));

  int32_t mfw = 0, mbpl = 0;
  uint8_t* mdata = nullptr;
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrFramedWidth(state, mask, &mfw);
  if (rc == kIpOk) rc = w_getPixrData(state, mask, &mdata);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, mask, &mbpl);
  if (rc == kIpOk) mdata += int64_t{firstRow} * mbpl;
  for (int32_t c = 0; c < channels && rc == kIpOk; ++c) {
    uint8_t *fdata = nullptr, *bdata = nullptr, *odata = nullptr;
    int32_t fbpl = 0, bbpl = 0, obpl = 0;
    rc = channelData(state, foreground, c, firstRow, &fdata, &fbpl);
    if (rc == kIpOk) rc = channelData(state, background, c, firstRow, &bdata, &bbpl);
    if (rc == kIpOk) rc = channelData(state, output, c, 0, &odata, &obpl);
    if (rc == kIpOk) rc = ip_yieldCheck(state);
    if (rc == kIpOk) {
      rc = i_grayBinarySel(state, bdata, fdata, mfw, rowCount + 2 * kFrame, bbpl, fbpl, 8, mdata,
                           mbpl, maskDepth, odata, obpl);
    }
  }
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}

}  // namespace

uint32_t i_grayBinarySel(IPWState* state, const uint8_t* bgData, const uint8_t* fgData,
                         int32_t framedWidth, int32_t framedHeight, int32_t bgBytesPerLine,
                         int32_t fgBytesPerLine, int32_t depth, const uint8_t* maskData,
                         int32_t maskBytesPerLine, int32_t maskDepth, uint8_t* outData,
                         int32_t outBytesPerLine) {
  if (depth != 8 || (maskDepth != 1 && maskDepth != 4)) return kIpBadParam;
  const int32_t width = framedWidth - 2 * kFrame, height = framedHeight - 2 * kFrame;
  Rows r{};
  r.bg = bgData != nullptr ? bgData + int64_t{kFrame} * (bgBytesPerLine + 1) : nullptr;
  r.fg = fgData != nullptr ? fgData + int64_t{kFrame} * (fgBytesPerLine + 1) : nullptr;
  r.mask = maskData + int64_t{kFrame} * maskBytesPerLine + 4 * maskDepth;
  r.out = outData + int64_t{kFrame} * (outBytesPerLine + 1);
  r.width = width;
  // The 64-bit-word rows are never chosen; the word-size answers are still checked.
  int32_t fgWord = 0, bgWord = 0;
  ip_getAlignedWordSize(state, r.fg, fgBytesPerLine, r.out, outBytesPerLine, &fgWord);
  ip_getAlignedWordSize(state, r.bg, bgBytesPerLine, r.out, outBytesPerLine, &bgWord);
  if ((fgWord != 4 && fgWord != 8) || (bgWord != 4 && bgWord != 8)) return kIpInternal;
  if (width < 1 || height < 1) return kIpOk;

  const SelectRow row1 = selectRow1For(r.fg != nullptr, r.bg != nullptr);
  for (int32_t y = 0; y < height; ++y) {
    if (maskDepth == 1) {
      row1(r);
    } else {
      selectRow4(r);
    }
    if (r.bg != nullptr) r.bg += bgBytesPerLine;
    if (r.fg != nullptr) r.fg += fgBytesPerLine;
    r.mask += maskBytesPerLine;
    r.out += outBytesPerLine;
  }
  i_maskLineEnds(state, outData + int64_t{kFrame} * (outBytesPerLine + 1), width, height,
                 outBytesPerLine, 8);
  return kIpOk;
}

uint32_t w_grayBinarySel(IPWState* state, pixr* background, pixr* foreground, pixr* mask,
                         pixr** out) {
  return compose(state, background, foreground, mask, 0, 0, false, out);
}

uint32_t w_grayBinarySelBand(IPWState* state, pixr* background, pixr* foreground, pixr* mask,
                             int32_t firstRow, int32_t rowCount, pixr** out) {
  return compose(state, background, foreground, mask, firstRow, rowCount, true, out);
}
