// expand.cpp: enlargement of images by pixel replication, by 2, 4, 8, 16 or 32.
//
// Every source pixel becomes a factor x factor block.  A row is widened with one lookup per
// source byte in the replication table of the factor and depth, and the widened row is copied
// whole to the factor - 1 rows below it.  Factor 32 is factor 4 into a temporary image, then
// factor 8.
//
//   w_expandBinary, i_expandBinary2x, i_expandBinary4x, i_expandBinary8x, i_expandBinary16x,
//   ip_expand2xRow, ip_expand4xRow, ip_expand8xRow, ip_expand16xRow
//
// Notes:
//  1. Each output row is written in whole words up to the word of its last pixel, the bits past
//     the last pixel cleared.
//  2. Depths 1, 2, 4 and 8 have tables; 10, 12 and 16 pass the image check and then fail with
//     the table builder's 8 (or 2 from the image creation).

#include <cstring>

#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

// Enlarges framed images channel by channel. w_expandBinary checks the source, picks a core by
// factor and creates or reuses the output, then passes the channel buffers to that core. The cores
// share expandChannel, which has the replication table built, runs the matching row function,
// frees the table and clears the bits after each row's last pixel. No state is kept between calls:
// a table lives for one core call, and the temporary image of factor 32 for one channel.
const char kUnitFile[] = IP_UNIT_FILE("expand1");

constexpr int32_t kFrame = 32;

using TableBuilder = uint32_t (*)(IPWState*, int32_t, void**);
using RowFn = void (*)(IPWState*, const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t,
                       const void*);

// Widens every source row into its first output row, then repeats it factor - 1 times.
template <int Factor>
void expandRows(const uint8_t* src, int32_t srcBpl, uint8_t* dst, int32_t dstBpl, int32_t bits,
                int32_t rows, const void* table) {
  // Computed in 64 bits and rounded up to whole words: 5 one-bit pixels at factor 2 give 10 bits,
  // hence 1 word.
  const auto words = static_cast<int32_t>((int64_t{bits} * Factor + 31) / 32);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = src + int64_t{y} * srcBpl;
    uint8_t* d = dst + int64_t{y} * Factor * dstBpl;
    for (int32_t j = 0; j < words; ++j) {
      uint32_t w = 0;
      if constexpr (Factor == 2) {
        const auto* t = static_cast<const uint16_t*>(table);
        // Each source byte yields 16 output bits, so a word takes two lookups with the earlier
        // byte in the high half. The ^ 3 turns row position into memory position: word 0 reads
        // s[3], then s[2].
        w = (uint32_t{t[s[(2 * j) ^ 3]]} << 16) | t[s[(2 * j + 1) ^ 3]];
      } else {
        constexpr int kPerByte = Factor / 4;  // output words of one source byte
        const auto* t = static_cast<const uint32_t*>(table);
        // The table is kPerByte runs of 256 words, with the leftmost output word of a byte in the
        // last run. At factor 8, words 0 and 1 both use s[3], from t[256 + s[3]] and then t[s[3]];
        // word 2 moves on to s[2].
        w = t[256 * (kPerByte - 1 - j % kPerByte) + s[(j / kPerByte) ^ 3]];
      }
      store32(d + 4 * int64_t{j}, w);
    }
    // The copies are made before the row end is masked, so they carry the same surplus bits;
    // expandChannel clears them afterwards over all output rows.
    for (int32_t k = 1; k < Factor; ++k) std::memcpy(d + int64_t{k} * dstBpl, d, 4 * size_t(words));
  }
}

// One core: table of the factor for the depth, rows from the first pixels, table freed.
uint32_t expandChannel(IPWState* state, uint8_t* outData, int32_t outBpl, const uint8_t* srcData,
                       int32_t srcFramedWidth, int32_t srcFramedHeight, int32_t depth,
                       int32_t srcBpl, TableBuilder build, RowFn row, int32_t factor) {
  const int32_t width = srcFramedWidth - 2 * kFrame, height = srcFramedHeight - 2 * kFrame;
  // Tested before the table is built, so this exit has nothing to free.
  if (width < 1 || height < 1) return kIpBadParam;
  void* table = nullptr;
  const uint32_t rc = build(state, depth, &table);
  if (rc != kIpOk) return rc;
  // 32 frame pixels take 4 x depth bytes, a whole number of words at any integer depth (4 bytes at
  // depth 1, 32 at depth 8). The ^ 3 addressing depends on rows starting at a word boundary of the
  // image data.
  const int64_t firstBytes = kFrame * depth / 8;
  // The row function gets the width in bits and never learns the depth; only the table carries it.
  row(state, srcData + int64_t{kFrame} * srcBpl + firstBytes, srcBpl,
      outData + int64_t{kFrame} * outBpl + firstBytes, outBpl, width * depth, height, table);
  ip_freeHeader(state, table);
  // The last word can hold bits looked up from source data beyond the image: 5 one-bit pixels
  // doubled fill 10 bits of a 32-bit word, and the other 22 must be cleared.
  return i_maskLineEnds(state, outData + int64_t{kFrame} * outBpl + firstBytes, width * factor,
                        height * factor, outBpl, depth);
}

}  // namespace

// Widens all the given rows, not just one. The table must hold 256 entries of 16 bits, unlike the
// 32-bit entries of the larger factors.
void ip_expand2xRow(IPWState*, const uint8_t* src, int32_t srcBpl, uint8_t* dst, int32_t dstBpl,
                    int32_t bits, int32_t rows, const void* table) {
  expandRows<2>(src, srcBpl, dst, dstBpl, bits, rows, table);
}
void ip_expand4xRow(IPWState*, const uint8_t* src, int32_t srcBpl, uint8_t* dst, int32_t dstBpl,
                    int32_t bits, int32_t rows, const void* table) {
  expandRows<4>(src, srcBpl, dst, dstBpl, bits, rows, table);
}
void ip_expand8xRow(IPWState*, const uint8_t* src, int32_t srcBpl, uint8_t* dst, int32_t dstBpl,
                    int32_t bits, int32_t rows, const void* table) {
  expandRows<8>(src, srcBpl, dst, dstBpl, bits, rows, table);
}
// Needs 1024 table words, four runs of 256, because each source byte becomes four output words.
void ip_expand16xRow(IPWState*, const uint8_t* src, int32_t srcBpl, uint8_t* dst, int32_t dstBpl,
                     int32_t bits, int32_t rows, const void* table) {
  expandRows<16>(src, srcBpl, dst, dstBpl, bits, rows, table);
}

// The source sizes include the frame on both sides, and the output must have room for twice the
// image size inside its own frame. Table builder, row function and factor have to be changed
// together.
uint32_t i_expandBinary2x(IPWState* state, uint8_t* outData, int32_t outBpl, const uint8_t* srcData,
                          int32_t srcFramedWidth, int32_t srcFramedHeight, int32_t depth,
                          int32_t srcBpl) {
  return expandChannel(state, outData, outBpl, srcData, srcFramedWidth, srcFramedHeight, depth,
                       srcBpl, i_makeReplTable2, ip_expand2xRow, 2);
}
uint32_t i_expandBinary4x(IPWState* state, uint8_t* outData, int32_t outBpl, const uint8_t* srcData,
                          int32_t srcFramedWidth, int32_t srcFramedHeight, int32_t depth,
                          int32_t srcBpl) {
  return expandChannel(state, outData, outBpl, srcData, srcFramedWidth, srcFramedHeight, depth,
                       srcBpl, i_makeReplTable4, ip_expand4xRow, 4);
}
uint32_t i_expandBinary8x(IPWState* state, uint8_t* outData, int32_t outBpl, const uint8_t* srcData,
                          int32_t srcFramedWidth, int32_t srcFramedHeight, int32_t depth,
                          int32_t srcBpl) {
  return expandChannel(state, outData, outBpl, srcData, srcFramedWidth, srcFramedHeight, depth,
                       srcBpl, i_makeReplTable8, ip_expand8xRow, 8);
}
uint32_t i_expandBinary16x(IPWState* state, uint8_t* outData, int32_t outBpl,
                           const uint8_t* srcData, int32_t srcFramedWidth, int32_t srcFramedHeight,
                           int32_t depth, int32_t srcBpl) {
  return expandChannel(state, outData, outBpl, srcData, srcFramedWidth, srcFramedHeight, depth,
                       srcBpl, i_makeReplTable16, ip_expand16xRow, 16);
}

uint32_t w_expandBinary(IPWState* state, pixr* src, int32_t factor, pixr** out) {
  constexpr uint32_t kDepths = kPixrDepth1 | kPixrDepth2 | kPixrDepth4 | kPixrDepth8 |
                               kPixrDepth10 | kPixrDepth12 | kPixrDepth16;
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, wp_checkPixr(state, src, kPixrByteOrder0, kDepths,
                              kPixrOneChannel | kPixrThreeChannels, kPixrFramed));
  using Core = uint32_t (*)(IPWState*, uint8_t*, int32_t, const uint8_t*, int32_t, int32_t, int32_t,
                            int32_t);
  Core core = nullptr;
  switch (factor) {
    case 2:
      core = i_expandBinary2x;
      break;
    case 4:
    case 32:  // 4, then 8
      core = i_expandBinary4x;
      break;
    case 8:
      core = i_expandBinary8x;
      break;
    case 16:
      core = i_expandBinary16x;
      break;
    default:
      IP_FAIL(state, kIpBadParam);
  }
  PixrGeometry g{};
  IP_CALL(state, wp_readPixrGeometry(state, src, &g));
  // Multiplied in 64 bits so that an oversized result is refused instead of wrapping: width
  // 100,000,000 at factor 32 gives 3,200,000,000, above INT32_MAX. The check also covers the 4 x
  // sizes of the temporary image.
  const int64_t w = int64_t{g.width} * factor, h = int64_t{g.height} * factor;
  if (w > INT32_MAX || h > INT32_MAX) IP_FAIL(state, kIpNoMemory);
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  // The resolution grows with the pixel count, so the physical size of the image stays the same.
  IP_CALL(state, w_createMultiPixrOrReuse(state, static_cast<int32_t>(w), static_cast<int32_t>(h),
                                          g.depth, g.xRes * uint32_t(factor),
                                          g.yRes * uint32_t(factor), kFrame, g.channels,
                                          g.colorSpace, g.colormap, &output, &dx, &dy, &created));
  // From here on errors are collected in rc rather than returned at once, so that the temporary
  // image is destroyed and the output still reaches IP_HAND_OVER.
  uint32_t rc = kIpOk;
  for (int32_t c = 0; c < g.channels && rc == kIpOk; ++c) {
    pixr *sc = nullptr, *oc = nullptr, *temp = nullptr;
    rc = w_getPixrChannel(state, src, c, &sc);
    if (rc == kIpOk) rc = w_getPixrChannel(state, output, c, &oc);
    if (rc == kIpOk && factor == 32) {
      rc = ip_yieldCheck(state);
      if (rc == kIpOk) {
        rc = w_createPixrNoInit(state, 4 * g.width, 4 * g.height, g.depth, 4 * g.xRes, 4 * g.yRes,
                                kFrame, &temp);
      }
    }
    // The first pass writes to the temporary image at factor 32 and straight to the output channel
    // otherwise.
    pixr* first = temp != nullptr ? temp : oc;
    if (rc == kIpOk) rc = ip_yieldCheck(state);
    if (rc == kIpOk) {
      rc = core(state, first->data, first->bytesPerLine, sc->data, g.width + 2 * kFrame,
                g.height + 2 * kFrame, g.depth, sc->bytesPerLine);
    }
    if (rc == kIpOk && temp != nullptr) {
      rc = ip_yieldCheck(state);
      if (rc == kIpOk) {
        // Second pass of factor 32: a width of 10 became 40 in the temporary image and becomes 320
        // here.
        rc = i_expandBinary8x(state, oc->data, oc->bytesPerLine, temp->data,
                              temp->width + 2 * kFrame, temp->height + 2 * kFrame, g.depth,
                              temp->bytesPerLine);
      }
    }
    // Runs after failures and aborts too, before the next channel makes its own temporary image.
    if (temp != nullptr) w_destroyPixr(state, &temp);
  }
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}
