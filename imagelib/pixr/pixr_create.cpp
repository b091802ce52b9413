// pixr_create.cpp: creation and destruction of pixr records, the shared-buffer ring and colormap
// holds.
//
// Pixel buffers come from the state's class-1 hooks, records and colormaps from class 0.  A
// record built over an existing buffer joins that buffer's ring; destroying a record leaves the
// ring, and the last record of a ring frees the buffer.
//
//   w_createPixr, w_createPixrNoInit, w_createMultiPixr, w_createMultiPixrNoInit,
//   w_createPixrLike, w_createPixrLikeNoInit, w_combineChannels, w_createPixrRef,
//   w_makePixrHeader, wp_makeMultiPixrHeader, wp_allocPixrBuffer, w_resizePixr,
//   w_destroyPixr, w_destroyPixrHeader, w_destroyPixrArray, i_holdColormap, i_dropColormap
//
// Notes:
//  1. Several records can hold one colormap (records made like another, reference records, the
//     channels of a multi-channel record).  Each holds it once; the colormap is freed with its
//     last holder, never twice.
//  2. Destruction is not abortable: a yield abort during it is reported and returned, but the
//     record and everything it owns are released all the same.
//  3. A reference record copies the source's row geometry (bytes per line, data pointer, byte
//     order) rather than recomputing it, since the source may have been laid out under a state
//     with another word size.

#include <cstring>

#include "imagelib/pixr.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("props3");

uint32_t checkFrameDepth(int32_t frame, int32_t depth) {
  if (frame != 0 && frame != kPixrFrame) return kIpBadParam;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 32) {
    return kIpBadParam;
  }
  return kIpOk;
}

void freeBuffers(IPWState* state, void** buffers, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    ip_freeBuffer(state, buffers[i]);
    buffers[i] = nullptr;
  }
}

// Clears every byte of a new buffer of whole-byte samples but the image's own pixels: the
// frame (the pad samples of each row's last word included), the spare bytes after each row's
// right frame, the rows that pad the height and the buffer's spare bytes.  A writer that then
// defines each pixel leaves no byte undefined.
void clearAroundPixels(IPWState* state, pixr* p) {
  int32_t line = 0;
  uint32_t size = 0;
  if (wp_calcLineSizes(state, p->width, p->height, p->depth, p->frame, &line, &size) != kIpOk) {
    return;
  }
  uint8_t* const end = p->buffer + size;
  if (p->width <= 0 || p->height <= 0) {
    memset(p->buffer, 0, size);
    return;
  }
  const int64_t bytesPerPixel = p->depth / 8;
  const int64_t pixelBytes = (int64_t{p->width} * bytesPerPixel + 3) / 4 * 4;
  // Samples x of a word lie at x ^ flip in it, so the pad samples of a row's last word sit
  // before its last pixel in memory: they are cleared one by one.
  const int64_t perWord = 4 / bytesPerPixel;
  const int64_t flip = perWord - 1;
  uint8_t* const first = p->data + int64_t{p->frame} * line + p->frame * bytesPerPixel;
  memset(p->buffer, 0, static_cast<size_t>(first - p->buffer));
  for (int32_t y = 0; y < p->height; ++y) {
    uint8_t* row = first + int64_t{y} * line;
    for (int64_t x = p->width; x % perWord != 0; ++x) {
      memset(row + (x ^ flip) * bytesPerPixel, 0, static_cast<size_t>(bytesPerPixel));
    }
    if (y + 1 < p->height) memset(row + pixelBytes, 0, static_cast<size_t>(line - pixelBytes));
  }
  uint8_t* const afterLast = first + int64_t{p->height - 1} * line + pixelBytes;
  memset(afterLast, 0, static_cast<size_t>(end - afterLast));
}

// Shared body of the creators: nChannels buffers (zero-filled with mode 1), then the record.
uint32_t createMulti(IPWState* state, int32_t width, int32_t height, int32_t depth, uint32_t xRes,
                     uint32_t yRes, int32_t frame, int32_t nChannels, uint32_t colorSpace,
                     PixrColormap* colormap, int32_t mode, pixr** out) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  uint32_t rc = checkFrameDepth(frame, depth);
  if (rc != kIpOk) IP_FAIL(state, rc);
  if (nChannels < 1 || nChannels > kPixrMaxCreateChannels) IP_FAIL(state, kIpBadParam);
  if (colorSpace < 1 || colorSpace > 6) IP_FAIL(state, kIpBadParam);
  void* buffers[kPixrMaxCreateChannels] = {};
  for (int32_t i = 0; i < nChannels; ++i) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = wp_allocPixrBuffer(state, width, height, depth, frame, mode, &buffers[i]);
    if (rc != kIpOk) {
      IP_REPORT(state, rc);
      freeBuffers(state, buffers, i);
      return rc;
    }
  }
  pixr* p = nullptr;
  rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = wp_makeMultiPixrHeader(state, width, height, depth, xRes, yRes, frame, nChannels,
                                colorSpace, colormap, buffers, &p);
  }
  if (rc == kIpOk && mode == 0 && frame != 0) {
    for (int32_t c = 0; c < nChannels; ++c) {
      pixr* ch = nChannels == 1 ? p : p->channels[c];
      if (depth % 8 == 0) {
        clearAroundPixels(state, ch);
      } else {
        i_clearFrame(state, ch->data, ch->width + 2 * frame, ch->height + 2 * frame,
                     ch->bytesPerLine, depth);
      }
    }
  }
  if (rc != kIpOk) {
    IP_REPORT(state, rc);
    freeBuffers(state, buffers, nChannels);
    return rc;
  }
  *out = p;
  return kIpOk;
}

// Shared body of the model-based creators.
uint32_t createLike(IPWState* state, pixr* src, int32_t mode, pixr** out) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*out != nullptr) IP_FAIL(state, kIpExpectedNull);
  IP_CALL(state, wp_checkPixr(state, src, kPixrAnyByteOrder, kPixrAnyDepth, kPixrAnyChannels,
                              kPixrAnyFrame));
  PixrGeometry g{};
  if (const uint32_t rc = wp_readPixrGeometry(state, src, &g); rc != kIpOk) return rc;
  IP_YIELD(state);
  const uint32_t rc = createMulti(state, g.width, g.height, g.depth, g.xRes, g.yRes, g.frame,
                                  g.channels, g.colorSpace, g.colormap, mode, out);
  if (rc != kIpOk) IP_FAIL(state, rc);
  return kIpOk;
}

// Releases one one-channel record: leaves its ring (freeing the buffer when it was alone and
// freeBuffer is set), drops its colormap and frees the record.
void releaseOne(IPWState* state, pixr* p, bool freeBuffer) {
  if (p->ringNext != nullptr && p->ringNext != p) {
    p->ringNext->ringPrev = p->ringPrev;
    p->ringPrev->ringNext = p->ringNext;
  } else if (freeBuffer) {
    ip_freeBuffer(state, p->buffer);
  }
  i_dropColormap(state, &p->colormap);
  ip_freeHeader(state, p);
}

uint32_t destroy(IPWState* state, pixr** pp, bool freeBuffer) {
  if (pp == nullptr) IP_FAIL(state, kIpNullPointer);
  pixr* p = *pp;
  if (p == nullptr) return kIpOk;
  // A poll that asks to abort is passed on, but the record goes all the same.
  uint32_t rc = ip_yieldCheck(state);
  if (p->channelCount != 1) {
    const int32_t n = p->channelCount <= kPixrMaxChannels ? p->channelCount : kPixrMaxChannels;
    for (int32_t c = 0; c < n; ++c) {
      if (p->channels[c] != nullptr) releaseOne(state, p->channels[c], freeBuffer);
      p->channels[c] = nullptr;
    }
    ip_freeHeader(state, p);
  } else {
    releaseOne(state, p, freeBuffer);
  }
  *pp = nullptr;
  if (rc != kIpOk) IP_FAIL(state, rc);
  return kIpOk;
}

// Fills a one-channel record over buffer (the record is zeroed first).
uint32_t fillOne(IPWState* state, pixr* p, int32_t width, int32_t height, int32_t depth,
                 uint32_t xRes, uint32_t yRes, int32_t frame, uint32_t colorSpace,
                 PixrColormap* colormap, void* buffer) {
  int32_t line = 0, offset = 0;
  uint32_t size = 0;
  IP_CALL(state, wp_calcLineSizes(state, width, height, depth, frame, &line, &size));
  IP_CALL(state, wp_calcDataOffset(state, buffer, line, depth, frame, &offset));
  memset(static_cast<void*>(p), 0, sizeof *p);
  p->channelCount = 1;
  p->width = width;
  p->height = height;
  p->depth = depth;
  p->bytesPerLine = line;
  p->frame = frame;
  p->byteOrder = 0;
  p->xRes = xRes;
  p->yRes = yRes;
  p->colorSpace = colorSpace;
  p->colormap = colormap;
  if (colormap != nullptr) i_holdColormap(colormap);
  p->buffer = static_cast<uint8_t*>(buffer);
  p->data = p->buffer + offset - int64_t{frame} * line - int64_t{frame} * depth / 8;
  p->ringNext = p;
  p->ringPrev = p;
  return kIpOk;
}

}  // namespace

// ---- colormap holds ----

void i_holdColormap(PixrColormap* colormap) {
  if (colormap != nullptr) ++colormap->holders;
}

void i_dropColormap(IPWState* state, PixrColormap** colormap) {
  if (colormap == nullptr || *colormap == nullptr) return;
  PixrColormap* c = *colormap;
  *colormap = nullptr;
  if (--c->holders > 0) return;
  ip_freeHeader(state, c->entries);
  ip_freeHeader(state, c);
}

// ---- buffers and headers ----

uint32_t wp_allocPixrBuffer(IPWState* state, int32_t width, int32_t height, int32_t depth,
                            int32_t frame, int32_t mode, void** buffer) {
  if (buffer == nullptr) IP_FAIL(state, kIpNullPointer);
  if (mode == 0 || mode == 1) {
    if (*buffer != nullptr) IP_FAIL(state, kIpExpectedNull);
  } else if (mode == 2) {
    if (*buffer == nullptr) IP_FAIL(state, kIpNullPointer);
  } else {
    IP_FAIL(state, kIpBadParam);
  }
  const uint32_t rc = checkFrameDepth(frame, depth);
  if (rc != kIpOk) IP_FAIL(state, rc);
  int32_t line = 0;
  uint32_t size = 0;
  IP_CALL(state, wp_calcLineSizes(state, width, height, depth, frame, &line, &size));
  void* block = mode == 0   ? state->alloc1(size, 0, state->user1)
                : mode == 1 ? state->calloc1(1, size, 0, state->user1)
                            : state->realloc1(*buffer, size, 0, state->user1);
  if (block == nullptr) IP_FAIL(state, kIpNoMemory);
  *buffer = block;
  return kIpOk;
}

uint32_t w_makePixrHeader(IPWState* state, int32_t width, int32_t height, int32_t depth,
                          uint32_t xRes, uint32_t yRes, int32_t frame, void* buffer, pixr** out) {
  if (out == nullptr || buffer == nullptr) IP_FAIL(state, kIpNullPointer);
  const uint32_t check = checkFrameDepth(frame, depth);
  if (check != kIpOk) IP_FAIL(state, check);
  pixr* p = *out;
  const bool allocated = p == nullptr;
  if (allocated) {
    p = static_cast<pixr*>(ip_callocHeader(state, 1, sizeof(pixr)));
    if (p == nullptr) IP_FAIL(state, kIpNoMemory);
  }
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = fillOne(state, p, width, height, depth, xRes, yRes, frame, kPixrColorSingle, nullptr,
                 buffer);
  }
  if (rc != kIpOk) {
    IP_REPORT(state, rc);
    if (allocated) ip_freeHeader(state, p);
    return rc;
  }
  *out = p;
  return kIpOk;
}

uint32_t wp_makeMultiPixrHeader(IPWState* state, int32_t width, int32_t height, int32_t depth,
                                uint32_t xRes, uint32_t yRes, int32_t frame, int32_t nChannels,
                                uint32_t colorSpace, PixrColormap* colormap, void** buffers,
                                pixr** out) {
  if (out == nullptr || buffers == nullptr) IP_FAIL(state, kIpNullPointer);
  const uint32_t check = checkFrameDepth(frame, depth);
  if (check != kIpOk) IP_FAIL(state, check);
  if (colorSpace < 1 || colorSpace > 6) IP_FAIL(state, kIpBadParam);
  if (nChannels < 1 || nChannels > kPixrMaxChannels) IP_FAIL(state, kIpBadParam);
  for (int32_t c = 0; c < nChannels; ++c) {
    if (buffers[c] == nullptr) IP_FAIL(state, kIpNullPointer);
  }
  pixr* p = *out;
  const bool allocated = p == nullptr;
  if (allocated) {
    p = static_cast<pixr*>(ip_callocHeader(state, 1, sizeof(pixr)));
    if (p == nullptr) IP_FAIL(state, kIpNoMemory);
  }
  uint32_t rc = kIpOk;
  if (nChannels == 1) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) {
      rc = fillOne(state, p, width, height, depth, xRes, yRes, frame, colorSpace, colormap,
                   buffers[0]);
    }
  } else {
    pixr* built[kPixrMaxChannels] = {};
    int32_t made = 0;
    for (; made < nChannels && rc == kIpOk; ++made) {
      rc = ip_yieldCheck(state);
      if (rc == kIpOk) {
        rc = wp_makeMultiPixrHeader(state, width, height, depth, xRes, yRes, frame, 1, colorSpace,
                                    colormap, &buffers[made], &built[made]);
      }
    }
    if (rc != kIpOk) {
      // The buffers stay with the caller: release the headers only.
      for (int32_t c = 0; c < nChannels; ++c) {
        if (built[c] != nullptr) releaseOne(state, built[c], false);
      }
    } else {
      memset(static_cast<void*>(p), 0, sizeof *p);
      p->channelCount = static_cast<uint16_t>(nChannels);
      for (int32_t c = 0; c < nChannels; ++c) p->channels[c] = built[c];
    }
  }
  if (rc != kIpOk) {
    IP_REPORT(state, rc);
    if (allocated) ip_freeHeader(state, p);
    return rc;
  }
  *out = p;
  return kIpOk;
}

// ---- creators ----

uint32_t w_createPixr(IPWState* state, int32_t width, int32_t height, int32_t depth, uint32_t xRes,
                      uint32_t yRes, int32_t frame, pixr** out) {
  const uint32_t rc = createMulti(state, width, height, depth, xRes, yRes, frame, 1,
                                  kPixrColorSingle, nullptr, 1, out);
  return rc;
}

uint32_t w_createPixrNoInit(IPWState* state, int32_t width, int32_t height, int32_t depth,
                            uint32_t xRes, uint32_t yRes, int32_t frame, pixr** out) {
  return createMulti(state, width, height, depth, xRes, yRes, frame, 1, kPixrColorSingle, nullptr,
                     0, out);
}

uint32_t w_createMultiPixr(IPWState* state, int32_t width, int32_t height, int32_t depth,
                           uint32_t xRes, uint32_t yRes, int32_t frame, int32_t nChannels,
                           uint32_t colorSpace, PixrColormap* colormap, pixr** out) {
  return createMulti(state, width, height, depth, xRes, yRes, frame, nChannels, colorSpace,
                     colormap, 1, out);
}

uint32_t w_createMultiPixrNoInit(IPWState* state, int32_t width, int32_t height, int32_t depth,
                                 uint32_t xRes, uint32_t yRes, int32_t frame, int32_t nChannels,
                                 uint32_t colorSpace, PixrColormap* colormap, pixr** out) {
  return createMulti(state, width, height, depth, xRes, yRes, frame, nChannels, colorSpace,
                     colormap, 0, out);
}

uint32_t w_createPixrLike(IPWState* state, pixr* src, pixr** out) {
  return createLike(state, src, 1, out);
}

uint32_t w_createPixrLikeNoInit(IPWState* state, pixr* src, pixr** out) {
  return createLike(state, src, 0, out);
}

uint32_t w_combineChannels(IPWState* state, pixr** channels, int32_t n, uint32_t colorSpace,
                           pixr** out) {
  if (out == nullptr || channels == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*out != nullptr) IP_FAIL(state, kIpExpectedNull);
  if (n < 1 || n > kPixrMaxChannels) IP_FAIL(state, kIpBadParam);
  if (colorSpace < 1 || colorSpace > 6) IP_FAIL(state, kIpBadParam);
  for (int32_t c = 0; c < n; ++c) {
    IP_CALL(state, wp_checkPixr(state, channels[c], kPixrAnyByteOrder, kPixrAnyDepth,
                                kPixrOneChannel, kPixrAnyFrame));
  }
  uint32_t xRes = 0, yRes = 0;
  IP_CALL(state, w_getPixrResolution(state, channels[0], &xRes, &yRes));
  if (n == 1) {
    // A one-channel image is its own channel record.
    channels[0]->colorSpace = colorSpace;
    *out = channels[0];
    return kIpOk;
  }
  pixr* p = static_cast<pixr*>(ip_callocHeader(state, 1, sizeof(pixr)));
  if (p == nullptr) IP_FAIL(state, kIpNoMemory);
  p->channelCount = static_cast<uint16_t>(n);
  for (int32_t c = 0; c < n; ++c) {
    p->channels[c] = channels[c];
    channels[c]->colorSpace = colorSpace;
    channels[c]->xRes = xRes;
    channels[c]->yRes = yRes;
  }
  *out = p;
  return kIpOk;
}

uint32_t w_createPixrRef(IPWState* state, pixr* src, pixr** out) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, wp_checkPixr(state, src, kPixrAnyByteOrder, kPixrAnyDepth, kPixrAnyChannels,
                              kPixrAnyFrame));
  PixrGeometry g{};
  if (const uint32_t rc = wp_readPixrGeometry(state, src, &g); rc != kIpOk) return rc;
  const int32_t n = g.channels;
  pixr* sources[kPixrMaxChannels] = {};
  void* buffers[kPixrMaxChannels] = {};
  for (int32_t c = 0; c < n; ++c) {
    IP_CALL(state, w_getPixrChannel(state, src, c, &sources[c]));
    buffers[c] = sources[c]->buffer;
    if (buffers[c] == nullptr) IP_FAIL(state, kIpNoImageData);
  }
  IP_CALL(state, wp_makeMultiPixrHeader(state, g.width, g.height, g.depth, g.xRes, g.yRes, g.frame,
                                        n, g.colorSpace, g.colormap, buffers, out));
  pixr* p = *out;
  for (int32_t c = 0; c < n; ++c) {
    pixr* made = n == 1 ? p : p->channels[c];
    pixr* from = sources[c];
    made->bytesPerLine = from->bytesPerLine;
    made->data = from->data;
    made->byteOrder = from->byteOrder;
    // Join the source's ring just before the source.
    made->ringNext = from;
    made->ringPrev = from->ringPrev;
    from->ringPrev->ringNext = made;
    from->ringPrev = made;
  }
  return kIpOk;
}

uint32_t w_resizePixr(IPWState* state, pixr* p) {
  IP_CALL(state, wp_checkPixr(state, p, kPixrAnyByteOrder, kPixrAnyDepth, kPixrAnyChannels,
                              kPixrAnyFrame));
  const int32_t n = p->channelCount;
  for (int32_t c = 0; c < n; ++c) {
    pixr* ch = n == 1 ? p : p->channels[c];
    void* buffer = ch->buffer;
    IP_CALL(state,
            wp_allocPixrBuffer(state, ch->width, ch->height, ch->depth, ch->frame, 2, &buffer));
    int32_t line = 0, offset = 0;
    uint32_t size = 0;
    IP_CALL(state,
            wp_calcLineSizes(state, ch->width, ch->height, ch->depth, ch->frame, &line, &size));
    IP_CALL(state, wp_calcDataOffset(state, buffer, line, ch->depth, ch->frame, &offset));
    uint8_t* data = static_cast<uint8_t*>(buffer) + offset - int64_t{ch->frame} * line -
                    int64_t{ch->frame} * ch->depth / 8;
    // Rows are addressed with the new natural line length, which the buffer was sized for.
    pixr* r = ch;
    do {
      r->buffer = static_cast<uint8_t*>(buffer);
      r->data = data;
      r->bytesPerLine = line;
      r = r->ringNext;
    } while (r != nullptr && r != ch);
  }
  return kIpOk;
}

// ---- destruction ----

uint32_t w_destroyPixr(IPWState* state, pixr** p) {
  return destroy(state, p, true);
}

uint32_t w_destroyPixrHeader(IPWState* state, pixr** p) {
  return destroy(state, p, false);
}

uint32_t w_destroyPixrArray(IPWState* state, pixr** pixrs, int32_t n) {
  if (pixrs == nullptr) IP_FAIL(state, kIpNullPointer);
  for (int32_t i = 0; i < n; ++i) IP_CALL(state, w_destroyPixr(state, &pixrs[i]));
  return kIpOk;
}
