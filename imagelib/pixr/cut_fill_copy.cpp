// cut_fill_copy.cpp: cutting, filling, clearing and framed copies of images.
//
//   w_cutRects, w_fillRect, w_clearPixr, w_copyPixrFramed, w_copyFrame
//
// Notes:
//  1. w_fillRect clips its rectangle to the image before anything is written, the first row
//     included; it writes that row word by word and lets the raster engine repeat it down the
//     rectangle (a copy of the rectangle one row down onto itself).
//  2. A framed copy into a reused, smaller output clears the strips it wrote past the output's
//     image, so the output's frame stays 0.

#include <algorithm>

#include "imagelib/pixr.h"
#include "imagelib/rows.h"
#include "imagelib/wordio.h"

namespace {

// Copies, fills and clears pixels of images that carry a frame around them. Each entry point
// checks its image with wp_checkPixr first. w_fillRect, w_clearPixr and w_copyFrame then write
// into an image the caller already has, while w_cutRects and w_copyPixrFramed work on a local
// image and pass it with the final status to IP_HAND_OVER. Most pixels move through w_rasterop;
// just the first row of a fill and the rows of a framed copy are written directly.
const char kUnitFile[] = IP_UNIT_FILE("props6");

constexpr uint32_t kSmallDepths = kPixrDepth1 | kPixrDepth2 | kPixrDepth4 | kPixrDepth8;

// Writes pixels x .. x + width - 1 of one row with the repeated pattern word.
void fillRowBits(uint8_t* row, int64_t firstBit, int64_t bits, uint32_t pattern) {
  // Bits count from the left of the row buffer, frame included. With firstBit 140 and bits 40,
  // writing starts in word 4 at bit 12: the first pass takes 20 bits under mask 0x000FFFFF, the
  // second the remaining 20 in word 5 under 0xFFFFF000.
  int64_t word = firstBit / 32;
  int64_t at = firstBit % 32;
  while (bits > 0) {
    const int64_t take = std::min<int64_t>(bits, 32 - at);
    // A full word is handled apart because shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = (take == 32 ? ~0u : ((1u << take) - 1u) << (32 - at - take));
    uint8_t* p = row + 4 * word;
    // Bits outside the mask keep their value, so neighbouring pixels in the same word survive. The
    // pattern needs no shifting as long as firstBit is a multiple of the depth.
    store32(p, (load32(p) & ~mask) | (pattern & mask));
    bits -= take;
    at = 0;
    ++word;
  }
}

// Keeps the low depth bits and repeats them over a word: value 0x1A at depth 4 gives 0xAAAAAAAA.
// The depth must divide 32, or the copies would not line up from word to word.
uint32_t repeatValue(uint8_t value, int32_t depth) {
  const uint32_t v = value & ((1u << depth) - 1u);
  uint32_t pattern = 0;
  for (int32_t i = 0; i < 32; i += depth) pattern = (pattern << depth) | v;
  return pattern;
}

}  // namespace

uint32_t w_cutRects(IPWState* state, pixr* src, IPRect* rect, pixr** out) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*out != nullptr) IP_FAIL(state, kIpExpectedNull);
  IP_CALL(state,
          wp_checkPixr(state, src, kPixrByteOrder0, kPixrAnyDepth, kPixrAnyChannels, kPixrFramed));
  // The whole-image path meets the narrower depth check of w_copyPixrFramed, so here the depth
  // must be 1, 2, 4 or 8.
  if (rect == nullptr) {
    IP_CALL(state, w_copyPixrFramed(state, src, out));
    return kIpOk;
  }
  uint8_t inside = 0;
  IP_CALL(state, i_isRectInImage(state, src, rect, &inside));
  // Both branches yield a rectangle owned by this function, so one i_destroyRect serves either
  // case and the caller's rect is left alone.
  IPRect* work = nullptr;
  if (inside != 0) {
    IP_CALL(state, i_copyRect(state, rect, &work));
  } else {
    IP_CALL(state, i_makeImageRect(state, src, rect, &work));
  }
  int32_t depth = 0, n = 0;
  uint32_t xRes = 0, yRes = 0, colorSpace = 0;
  PixrColormap* colormap = nullptr;
  pixr* made = nullptr;
  // From here failures are gathered in rc instead of returning, so control still reaches
  // i_destroyRect.
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrDepth(state, src, &depth);
  if (rc == kIpOk) rc = w_getPixrResolution(state, src, &xRes, &yRes);
  if (rc == kIpOk) rc = w_getPixrChannelCount(state, src, &n);
  if (rc == kIpOk) rc = w_getPixrColorSpace(state, src, &colorSpace);
  if (rc == kIpOk) rc = w_getPixrColormap(state, src, &colormap);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = w_createMultiPixrNoInit(state, work->width, work->height, depth, xRes, yRes, kPixrFrame, n,
                                 colorSpace, colormap, &made);
  }
  if (rc == kIpOk && work->width > 0 && work->height > 0) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) {
      rc = w_rasterop(state, work->x, work->y, src, kRopSrc, 0, 0, work->width, work->height, made);
    }
  }
  i_destroyRect(state, &work);
  return IP_HAND_OVER(state, rc, made, 1, out);
}

// A null rect means the whole image. Above depth 1, values must hold one entry per channel.
uint32_t w_fillRect(IPWState* state, pixr* p, IPRect* rect, const uint8_t* values) {
  IP_CALL(state,
          wp_checkPixr(state, p, kPixrByteOrder0, kSmallDepths, kPixrAnyChannels, kPixrFramed));
  if (values == nullptr) IP_FAIL(state, kIpNullPointer);
  int32_t width = 0, height = 0, depth = 0;
  IP_CALL(state, w_getPixrWidth(state, p, &width));
  IP_CALL(state, w_getPixrHeight(state, p, &height));
  IP_CALL(state, w_getPixrDepth(state, p, &depth));
  // The rectangle inside the image.
  int64_t x = 0, y = 0, x2 = width, y2 = height;
  if (rect != nullptr) {
    x = std::max<int64_t>(rect->x, 0);
    y = std::max<int64_t>(rect->y, 0);
    // The sum is taken in 64 bits so it cannot overflow. In an image 100 wide, x = -10 with width
    // 30 becomes columns 0 to 19; a negative width ends up empty and returns success below.
    x2 = std::min<int64_t>(int64_t{rect->x} + rect->width, width);
    y2 = std::min<int64_t>(int64_t{rect->y} + rect->height, height);
  }
  if (x2 <= x || y2 <= y) return kIpOk;
  const int32_t rx = static_cast<int32_t>(x), ry = static_cast<int32_t>(y);
  const int32_t rw = static_cast<int32_t>(x2 - x), rh = static_cast<int32_t>(y2 - y);
  if (depth == 1) {
    // At depth 1 any nonzero value sets the pixels, whereas deeper images use just the low bits of
    // the value.
    const uint32_t op = values[0] != 0 ? kRopSet : kRopClear;
    IP_CALL(state, w_rasterop(state, 0, 0, nullptr, op, rx, ry, rw, rh, p));
    return kIpOk;
  }
  const int32_t n = p->channelCount;
  for (int32_t c = 0; c < n; ++c) {
    pixr* ch = n == 1 ? p : p->channels[c];
    // The clipping used the size reported for p, so each channel is measured again before it is
    // written; channels ahead of a failing one are already filled.
    if (rx + rw > ch->width || ry + rh > ch->height) IP_FAIL(state, kIpBadDimensions);
    uint8_t* row = ch->data + (int64_t{ch->frame} + ry) * ch->bytesPerLine;
    // With a frame of 32, depth 4, rx 3 and rw 10, this starts at bit 140 and covers 40 bits.
    fillRowBits(row, (int64_t{ch->frame} + rx) * depth, int64_t{rw} * depth,
                repeatValue(values[c], depth));
    // Source and target overlap by all but one row. The fill spreads only if rows are copied top
    // down, each new row being the source of the next.
    if (rh > 1) IP_CALL(state, w_rasterop(state, rx, ry, ch, kRopSrc, rx, ry + 1, rw, rh - 1, ch));
  }
  return kIpOk;
}

uint32_t w_clearPixr(IPWState* state, pixr* p) {
  IP_CALL(state,
          wp_checkPixr(state, p, kPixrByteOrder0, kPixrAnyDepth, kPixrAnyChannels, kPixrFramed));
  int32_t w = 0, h = 0;
  IP_CALL(state, w_getPixrWidth(state, p, &w));
  IP_CALL(state, w_getPixrHeight(state, p, &h));
  IP_CALL(state, w_rasterop(state, 0, 0, nullptr, kRopClear, 0, 0, w, h, p));
  return kIpOk;
}

uint32_t w_copyPixrFramed(IPWState* state, pixr* src, pixr** out) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state,
          wp_checkPixr(state, src, kPixrByteOrder0, kSmallDepths, kPixrAnyChannels, kPixrAnyFrame));
  PixrGeometry g{};
  uint32_t rc = wp_readPixrGeometry(state, src, &g);
  if (rc != kIpOk) return rc;
  const int32_t depth = g.depth, n = g.channels;
  pixr* made = *out;
  // These defaults describe a freshly created image; the reuse call replaces them with its own
  // results.
  int32_t dx = 0, dy = 0, created = 1;
  if (made == nullptr) {
    IP_CALL(state, w_createMultiPixrNoInit(state, g.width, g.height, depth, g.xRes, g.yRes,
                                           kPixrFrame, n, g.colorSpace, g.colormap, &made));
  } else {
    IP_CALL(state,
            w_createMultiPixrOrReuse(state, g.width, g.height, depth, g.xRes, g.yRes, kPixrFrame, n,
                                     g.colorSpace, g.colormap, &made, &dx, &dy, &created));
  }
  for (int32_t c = 0; c < n && rc == kIpOk; ++c) {
    pixr* s = n == 1 ? src : src->channels[c];
    pixr* d = n == 1 ? made : made->channels[c];
    // A framed source is copied from its buffer corner, 32 pixels wider on each side, so its frame
    // contents travel too.
    if (s->frame == kPixrFrame) {
      rc = i_copyRowsShifted(state, s->data, s->width + 64, s->height + 64, depth, s->bytesPerLine,
                             d->data, d->bytesPerLine);
    } else {
      const int32_t rowBytes = static_cast<int32_t>((int64_t{s->width} * depth + 7) / 8);
      // The first image pixel lies 32 rows down and 32 pixels in, which is 4 * depth bytes: 8 at
      // depth 2.
      uint8_t* first = d->data + int64_t{kPixrFrame} * d->bytesPerLine + 4 * depth;
      for (int32_t r = 0; r < s->height; ++r) {
        ip_copyRowShifted(state, first + int64_t{r} * d->bytesPerLine,
                          s->data + int64_t{r} * s->bytesPerLine, rowBytes);
      }
      // Rows were copied in whole bytes. At width 13 and depth 2, 26 bits became 4 bytes, so the
      // bits after the last pixel need masking.
      rc = i_maskLineEnds(state, first, s->width, s->height, d->bytesPerLine, depth);
    }
  }
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  // Must follow the copying of all channels, which would otherwise write the strips again.
  if (rc == kIpOk) rc = w_clearOutputFrame(state, made, dx, dy);
  return IP_HAND_OVER(state, rc, made, created, out);
}

// Copies the image area, not the frame, centred on each axis; pixels of dst outside the common
// area are not targeted.
uint32_t w_copyFrame(IPWState* state, pixr* src, pixr* dst) {
  IP_CALL(state,
          wp_checkPixr(state, src, kPixrByteOrder0, kSmallDepths, kPixrOneChannel, kPixrFramed));
  IP_CALL(state,
          wp_checkPixr(state, dst, kPixrByteOrder0, kSmallDepths, kPixrOneChannel, kPixrFramed));
  if (src->depth != dst->depth) IP_FAIL(state, kIpBadParam);
  const int32_t dx =
      (dst->width > src->width ? dst->width - src->width : src->width - dst->width) / 2;
  const int32_t dy =
      (dst->height > src->height ? dst->height - src->height : src->height - dst->height) / 2;
  // Each axis is decided alone: the larger image gets the offset. From 100 columns to 60, sx is 20
  // and tx 0; from 60 to 100, the reverse. An odd difference rounds down, leaving the extra column
  // on the right.
  const int32_t sx = src->width > dst->width ? dx : 0, tx = src->width > dst->width ? 0 : dx;
  const int32_t sy = src->height > dst->height ? dy : 0, ty = src->height > dst->height ? 0 : dy;
  IP_CALL(state, w_rasterop(state, sx, sy, src, kRopSrc, tx, ty, std::min(src->width, dst->width),
                            std::min(src->height, dst->height), dst));
  return kIpOk;
}
