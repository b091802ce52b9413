// strips.cpp: VUDA strips: locating and reading them, the instance's library state, the read
// operations that hand strips out, and the strip-decoder dispatch.
//
//   wp_VudIpwMalloc, wp_VudIpwCalloc, wp_VudIpwRealloc, wp_VudIpwFree, wp_VudIPWState,
//   wp_VudFreeStripState, wp_VudGetStripLocation, wp_VudReadCompressedStrip,
//   VUD_GetCompressedStripSize, VUD_CompressedReadStrip, VUD_ImageReadStrip, VUD_ImageReadLayer,
//   VUD_Decompress, VUD_GetImageStats, wp_VudDecompressStrip, wp_VudReadLayer;
//   private: wp_VudCopyRawRows, wp_VudDecoderStateFor, wp_VudDecompressRows (T.6 and LD strips),
//   wp_VudDecompressStripJPEG (over doclayer/iojpeg), wp_VudWaveRead, wp_VudDecompressStripWavelet,
//   wp_VudToggleOpenedPart, wp_VudLoadTokenDictionary, checkTokenDictionaryList,
//   wp_VudDecodeTokenStrip, kStripDecoders
//
// Notes
//   1. The library-state hooks keep each block's size in a header of their own, so realloc
//      works whatever allocator the instance was given (the guarded allocator's header is not
//      relied upon).
//   2. A strip's bytes are read only after the stream is known to hold them: a strip that runs
//      past the end of the file is a short read (kIoShortRead) before anything is allocated.
//   3. T.6 and JPEG decoders write only into targets that can take their rows: a T.6 target
//      is 1-bit, framed and at least as wide as the image; a JPEG stream may be wider than the
//      image by what the right frame holds (the image width rounded up to 32), and those pixels
//      are cleared again afterwards.
//   4. Token strips draw through the document's token decoder, whose allocator reaches the VUDA
//      instance through the user word the decoder was made with and hands back with every
//      call: no process-wide pointer, so readers on different threads decode token images at
//      once.
//   5. The codecs' short-field, unknown-code and bad-field answers (7, 12, 15) are corrupt data
//      (kIoCorrupt) here, for T.6, LD and token strips alike.
//   6. 8-bit grey images are BlackIsZero (the photometric check refuses the other form); their
//      decoded raw, JPEG and wavelet rows are handed out inverted, as the TIFF-FX reader hands
//      out BlackIsZero rows, because the reader inverts every 8-bit grey layer image once after
//      its last row; the rows of an empty strip stay 0 and so show white.  4-bit grey, palette
//      and colour rows are handed out as stored.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codecs/ccitt/ccitt.h"
#include "codecs/ld/ld.h"
#include "codecs/token/token.h"
#include "codecs/wavelet/wavelet.h"
#include "doclayer/common/byte_cursor.h"
#include "doclayer/common/codec_results.h"
#include "doclayer/common/jpeg_strips.h"
#include "doclayer/common/rows_view.h"
#include "doclayer/common/strip_decoder.h"
#include "doclayer/not_provided/not_provided.h"
#include "doclayer/vuda/vuda_internal.h"
#include "imagelib/iperr.h"
#include "imagelib/ipwstate.h"
#include "imagelib/pixr.h"
#include "imagelib/rows.h"
#include "imagelib/strel.h"
#include "platform/wide_arith.h"

// ---- the instance's library state ----

namespace {

constexpr size_t kHookHeader = 8;

void* wp_VudIpwMalloc(size_t size, uint32_t flag, void* user) {
  auto* instance = static_cast<VudInstance*>(user);
  if (flag != 0 || instance == nullptr || size > 0xFFFFFF00u) return nullptr;
  auto* p = static_cast<uint8_t*>(vudMalloc(instance, size + kHookHeader));
  if (p == nullptr) return nullptr;
  uint64_t s = size;
  memcpy(p, &s, sizeof s);
  return p + kHookHeader;
}

void* wp_VudIpwCalloc(size_t count, size_t size, uint32_t flag, void* user) {
  if (size != 0 && count > (0xFFFFFF00u / size)) return nullptr;
  void* p = wp_VudIpwMalloc(count * size, flag, user);
  if (p != nullptr) memset(p, 0, count * size);
  return p;
}

void wp_VudIpwFree(void* block, uint32_t flag, void* user) {
  auto* instance = static_cast<VudInstance*>(user);
  if (flag != 0 || instance == nullptr || block == nullptr) return;
  vudFree(instance, static_cast<uint8_t*>(block) - kHookHeader);
}

void* wp_VudIpwRealloc(void* block, size_t size, uint32_t flag, void* user) {
  auto* instance = static_cast<VudInstance*>(user);
  if (flag != 0 || instance == nullptr) return nullptr;
  uint64_t old = 0;
  if (block != nullptr) memcpy(&old, static_cast<uint8_t*>(block) - kHookHeader, sizeof old);
  void* fresh = wp_VudIpwMalloc(size, 0, user);
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
    memcpy(fresh, block, old < size ? old : size);
    wp_VudIpwFree(block, 0, user);
  }
  return fresh;
}

}  // namespace

uint32_t wp_VudIPWState(VudDoc* doc, IPWState** state) {
  if (state == nullptr) return kIoBadParam;
  *state = nullptr;
  uint32_t rc = wp_VudCheckHandle(doc);
  if (rc != kIoOk) return rc;
  VudInstance* instance = vudInstanceOf(doc);
  if (instance->state == nullptr) {
    rc = w_createState(wp_VudIpwMalloc, wp_VudIpwCalloc, wp_VudIpwRealloc, wp_VudIpwFree, instance,
                       wp_VudIpwMalloc, wp_VudIpwCalloc, wp_VudIpwRealloc, wp_VudIpwFree, instance,
                       nullptr, stderr, 0, nullptr, nullptr, &instance->state);
    if (rc != kIoOk) return rc;
    instance->madeState = 1;
  }
  *state = instance->state;
  return kIoOk;
}

uint32_t wp_VudFreeStripState(VudImage* image) {
  VudInstance* instance = vudInstanceOf(image->page->doc);
  if (image->cache != nullptr) {
    uint32_t rc = w_destroyPixr(instance->state, &image->cache);
    if (rc != kIoOk) return rc;
    image->cache = nullptr;
  }
  vudFree(instance, image->stripBuffer);
  image->stripBuffer = nullptr;
  image->stripCapacity = 0;
  image->stripBytes = 0;
  if (image->decoder != nullptr) {
    vudFree(instance, image->decoder->buffer);
    vudFree(instance, image->decoder);
    image->decoder = nullptr;
  }
  image->cacheFirstRow = 0;
  image->cacheRows = 0;
  return kIoOk;
}

// ---- strip location ----

uint32_t wp_VudGetStripLocation(VudImage* image, uint32_t row, uint32_t* offset,
                                uint32_t* byteCount) {
  *offset = 0;
  *byteCount = 0;
  VudTiffTags& t = image->tags;
  uint32_t rps = image->desc.rowsPerStrip;
  if (rps == 0) return kIoCorrupt;
  uint32_t strip = row / rps;
  bool haveStrips = t.stripOffsets != nullptr && t.stripByteCounts != nullptr;
  bool haveTiles = t.tileOffsets != nullptr && t.tileByteCounts != nullptr;
  if (t.stripCount != 0 || haveStrips || haveTiles) {
    // A row of the image in no strip: the file's strips do not cover its height.
    if (strip >= t.stripCount) return row < image->desc.height ? kIoCorrupt : kIoBadParam;
    if (haveStrips) {
      *offset = t.stripOffsets[strip];
      *byteCount = t.stripByteCounts[strip];
      return kIoOk;
    }
    // Tiles are read as strips (tile k is strip k), which holds only for tiles as wide as the
    // image; others would need assembling, which this reader does not do.
    if (haveTiles && t.tileWidth != image->desc.width) return kIoNotSupported;
    // Tile tables are only indexed within the count they were read with.
    if (haveTiles && strip < t.tileCount) {
      *offset = t.tileOffsets[strip];
      *byteCount = t.tileByteCounts[strip];
      return kIoOk;
    }
    return kIoCorrupt;
  }
  if (strip == 0) return kIoCorrupt;
  t.stripCount = static_cast<uint32_t>((uint64_t{image->desc.height} + rps - 1) / rps);
  if (strip >= t.stripCount) return kIoBadParam;
  if (image->desc.height == 0) return kIoOk;
  return kIoCorrupt;
}

// Reads the stored bytes of the strip holding row into a buffer of the instance that only grows.
uint32_t wp_VudReadCompressedStrip(VudImage* image, uint32_t row, uint8_t** buffer,
                                   uint32_t* capacity, uint32_t* byteCount) {
  *byteCount = 0;
  if (image->desc.rowsPerStrip == 0) return kIoCorrupt;
  uint32_t offset = 0, count = 0;
  uint32_t rc = wp_VudGetStripLocation(image, row, &offset, &count);
  if (rc != kIoOk) return rc;
  VudFile* file = image->page->doc->file;
  VudInstance* instance = vudInstanceOf(image->page->doc);
  if (count != 0 && wp_VudCheckRange(file, offset, count) != kIoOk) return kIoShortRead;
  if (*buffer == nullptr || *capacity < count) {
    vudFree(instance, *buffer);
    *buffer = nullptr;
    *capacity = 0;
    if (count != 0) {
      *buffer = static_cast<uint8_t*>(vudMalloc(instance, count));
      if (*buffer == nullptr) return kIoNoMemory;
      *capacity = count;
    }
  }
  if (count == 0) return kIoOk;
  if (wp_VudSeek(file, offset) != kIoOk) return kIoSeekFailed;
  if (wp_VudReadBytes(file, *buffer, count) != kIoOk) return kIoShortRead;
  *byteCount = count;
  return kIoOk;
}

uint32_t VUD_GetCompressedStripSize(VudImage* image, uint32_t row, uint32_t* size) {
  if (size != nullptr) *size = 0;
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  if ((image->flags & kVudImageRead) == 0) return kIoSequence;
  uint32_t rps = image->desc.rowsPerStrip;
  if (rps == 0) return kIoInternal;
  if (row % rps != 0) return kIoBadParam;
  uint32_t offset = 0, count = 0;
  rc = wp_VudGetStripLocation(image, row, &offset, &count);
  if (rc == kIoOk && size != nullptr) *size = count;
  return rc;
}

uint32_t VUD_CompressedReadStrip(VudImage* image, uint32_t row, uint32_t rowCount, uint8_t** buffer,
                                 uint32_t* capacity, uint32_t* byteCount) {
  if (byteCount != nullptr) *byteCount = 0;
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  if ((image->flags & kVudImageReading) == 0) return kIoSequence;
  if (buffer == nullptr || capacity == nullptr || byteCount == nullptr) return kIoBadParam;
  uint32_t rps = image->desc.rowsPerStrip;
  if (rps == 0) return kIoCorrupt;
  if (row % rps != 0 && (rowCount == rps || uint64_t{row} + rowCount == image->desc.height)) {
    return kIoBadParam;
  }
  return wp_VudReadCompressedStrip(image, row, buffer, capacity, byteCount);
}

// Token images (codes 64 and 128) with strips also hand out the dictionaries their first strip
// names, with each one's stored size; the image keeps both lists until the next call or the
// close.
uint32_t VUD_GetImageStats(VudImage* image, uint32_t* totalBytes, uint32_t* idCount, uint32_t** ids,
                           uint32_t** sizes) {
  if (totalBytes != nullptr) *totalBytes = 0;
  if (idCount != nullptr) *idCount = 0;
  if (ids != nullptr) *ids = nullptr;
  if (sizes != nullptr) *sizes = nullptr;
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  VudDoc* doc = image->page->doc;
  VudInstance* instance = vudInstanceOf(doc);
  const uint32_t code = image->desc.compression;
  if ((code == kCompressionToken1 || code == kCompressionToken2) && image->desc.rowsPerStrip != 0 &&
      image->desc.height != 0) {
    uint32_t offset = 0, count = 0;
    rc = wp_VudGetStripLocation(image, 0, &offset, &count);
    if (rc != kIoOk) return rc;
    if (count == 0) return kIoCorrupt;
    uint8_t* strip = nullptr;
    uint32_t capacity = 0, bytes = 0;
    rc = wp_VudReadCompressedStrip(image, 0, &strip, &capacity, &bytes);
    uint16_t n = 0;
    const uint8_t* list = nullptr;
    const uint8_t* tokens = nullptr;
    uint32_t length = 0;
    if (rc == kIoOk) {
      rc = wp_VudReadTokenHeader(strip, bytes, doc->file->swap != 0, &n, &list, &tokens, &length);
    }
    uint32_t* idArray = nullptr;
    uint32_t* sizeArray = nullptr;
    if (rc == kIoOk && n != 0) {
      idArray = static_cast<uint32_t*>(vudMalloc(instance, 4 * uint64_t{n}));
      sizeArray = static_cast<uint32_t*>(vudMalloc(instance, 4 * uint64_t{n}));
      if (idArray == nullptr || sizeArray == nullptr) rc = kIoNoMemory;
    }
    IoByteCursor cur(list, 4 * uint64_t{n}, doc->file->swap != 0);
    for (uint32_t i = 0; rc == kIoOk && i < n; ++i) {
      uint32_t objectOffset = 0;
      cur.u32(idArray[i]);
      rc =
          wp_VudGetObjectEntry(doc, static_cast<int32_t>(idArray[i]), &objectOffset, &sizeArray[i]);
    }
    vudFree(instance, strip);
    if (rc != kIoOk) {
      vudFree(instance, idArray);
      vudFree(instance, sizeArray);
      return rc;
    }
    vudFree(instance, image->statIds);
    vudFree(instance, image->statSizes);
    image->statIds = idArray;
    image->statSizes = sizeArray;
    image->statCount = n;
    if (idCount != nullptr) *idCount = n;
    if (ids != nullptr) *ids = idArray;
    if (sizes != nullptr) *sizes = sizeArray;
  }
  uint32_t rps = image->desc.rowsPerStrip;
  if (rps == 0) return kIoInternal;
  uint64_t total = 0;
  for (uint64_t row = 0; row < image->desc.height; row += rps) {
    uint32_t offset = 0, count = 0;
    rc = wp_VudGetStripLocation(image, static_cast<uint32_t>(row), &offset, &count);
    if (rc != kIoOk) return rc;
    total += count;
  }
  if (totalBytes != nullptr) *totalBytes = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
  return kIoOk;
}

// ---- pixr helpers ----

namespace {

// The record that carries the geometry: the image itself, or its first channel.
pixr* geom(pixr* p) {
  return p->channelCount > 1 ? p->channels[0] : p;
}

struct Planes {
  uint8_t* start[3] = {};
  int32_t bytesPerLine = 0;
  int32_t channels = 0;
};

Planes planesOf(pixr* p) {
  Planes r;
  r.channels = p->channelCount <= 1 ? 1 : p->channelCount;
  if (r.channels > 3) r.channels = 3;
  for (int32_t c = 0; c < r.channels; ++c) {
    pixr* ch = p->channelCount <= 1 ? p : p->channels[c];
    r.start[c] =
        ch->data + int64_t{ch->frame} * ch->bytesPerLine + int64_t{ch->frame} * ch->depth / 8;
    r.bytesPerLine = ch->bytesPerLine;
  }
  return r;
}

// The bytes of a row from its first image pixel to the end of its line.
uint64_t rowRoom(pixr* p) {
  pixr* g = geom(p);
  uint64_t line = g->bytesPerLine > 0 ? static_cast<uint64_t>(g->bytesPerLine) : 0;
  uint64_t left = g->frame > 0 && g->depth > 0 ? uint64_t{static_cast<uint32_t>(g->frame)} *
                                                     static_cast<uint32_t>(g->depth) / 8
                                               : 0;
  return line > left ? line - left : 0;
}

// The image rows of a one-channel target from the row that starts at rowStart on (0 when
// rowStart is no row start of the target's image).
uint64_t rowsBelow(pixr* p, const uint8_t* rowStart) {
  pixr* g = geom(p);
  const uint8_t* first = planesOf(p).start[0];
  if (g->bytesPerLine <= 0 || g->height <= 0 || rowStart < first) return 0;
  const uint64_t offset = static_cast<uint64_t>(rowStart - first);
  const uint64_t line = static_cast<uint64_t>(g->bytesPerLine);
  const uint64_t row = offset / line;
  if (offset % line != 0 || row >= static_cast<uint64_t>(g->height)) return 0;
  return static_cast<uint64_t>(g->height) - row;
}

// The bytes a row of width pixels takes, rounded up to whole 32-bit words.
uint64_t wordRowBytes(uint64_t width, uint32_t bits) {
  return (width * bits + 31) / 32 * 4;
}

uint32_t fixedResolution(uint32_t dpi) {
  return (dpi > 0xFFFF ? 0xFFFFu : dpi) << 16;
}

uint32_t colorSpaceOf(uint32_t type) {
  if (type >= kDocBilevel && type <= kDocPalette8) return 5;
  return type == kDocRgb24 ? 1 : 6;
}

uint32_t makePixr(IPWState* state, uint32_t width, uint32_t height, uint32_t type, uint32_t xRes,
                  uint32_t yRes, pixr** out) {
  *out = nullptr;
  uint32_t bits = ioBitsOfType(type);
  if (bits == 0) return kIoNotSupported;
  // The sizes come from the file (VUD_Decompress checks its caller's): none is damage.
  if (width == 0 || height == 0 || width > 0x7FFFFF00u || height > 0x7FFFFF00u) return kIoCorrupt;
  return w_createMultiPixr(state, static_cast<int32_t>(width), static_cast<int32_t>(height),
                           static_cast<int32_t>(bits), fixedResolution(xRes), fixedResolution(yRes),
                           kPixrFrame, static_cast<int32_t>(ioChannelsOfType(type)),
                           colorSpaceOf(type), nullptr, out);
}

}  // namespace

uint32_t wp_VudClearPixrRegion(IPWState*, pixr* p, uint32_t x, uint32_t y, uint32_t width,
                               uint32_t height) {
  if (p == nullptr) return kIoBadParam;
  Planes pl = planesOf(p);
  pixr* g = geom(p);
  uint64_t w = g->width > 0 ? static_cast<uint64_t>(g->width) : 0;
  uint64_t h = g->height > 0 ? static_cast<uint64_t>(g->height) : 0;
  if (x >= w || y >= h) return kIoOk;
  uint64_t right = uint64_t{x} + width < w ? uint64_t{x} + width : w;
  uint64_t bottom = uint64_t{y} + height < h ? uint64_t{y} + height : h;
  uint32_t bits = static_cast<uint32_t>(g->depth);
  // Whole 32-bit words from the word holding x to the word holding the last pixel.
  uint64_t firstByte = (uint64_t{x} * bits) / 32 * 4;
  uint64_t endByte = wordRowBytes(right, bits);
  for (int32_t c = 0; c < pl.channels; ++c) {
    for (uint64_t row = y; row < bottom; ++row) {
      memset(pl.start[c] + row * pl.bytesPerLine + firstByte, 0, endByte - firstByte);
    }
  }
  return kIoOk;
}

// ---- the per-code decoders ----

namespace {

// Copies uncompressed rows; each channel's rows follow the previous channel's.  Only the bytes
// the strip holds are copied: rows it does not reach are cleared.
uint32_t wp_VudCopyRawRows(IPWState* state, const uint8_t* data, uint32_t size,
                           uint32_t sourceBytesPerRow, uint32_t rowCount, const Planes& target,
                           uint32_t* rowsDone) {
  *rowsDone = 0;
  uint64_t rowWords = (uint64_t{sourceBytesPerRow} + 3) / 4;
  if (sourceBytesPerRow > static_cast<uint32_t>(target.bytesPerLine) ||
      rowWords * 4 > static_cast<uint64_t>(target.bytesPerLine)) {
    return kIoBadParam;
  }
  if (sourceBytesPerRow == 0) {
    *rowsDone = rowCount;
    return kIoOk;
  }
  // The row buffer comes from the standard heap, not the instance's allocator: it lives for this
  // call only and belongs to no document record.
  size_t words = 0;
  if (!sizeFromU64(rowWords, &words)) return kIoNoMemory;
  auto* row = static_cast<uint8_t*>(calloc(words, 4));
  if (row == nullptr) return kIoNoMemory;
  IpSwapRowFn swap = nullptr;
  ip_getSwapRowFunc(state, 0, 2, nullptr, nullptr, &swap);
  for (int32_t c = 0; c < target.channels; ++c) {
    for (uint32_t r = 0; r < rowCount; ++r) {
      uint64_t at = (uint64_t{static_cast<uint32_t>(c)} * rowCount + r) * sourceBytesPerRow;
      if (at >= size) {
        // Rows the strip does not reach are cleared.
        for (; r < rowCount; ++r) {
          memset(target.start[c] + uint64_t{r} * target.bytesPerLine, 0, rowWords * 4);
        }
        break;
      }
      uint64_t n = size - at < sourceBytesPerRow ? size - at : sourceBytesPerRow;
      memset(row, 0, rowWords * 4);
      memcpy(row, data + at, n);
      swap(state, row, target.start[c] + uint64_t{r} * target.bytesPerLine,
           static_cast<int32_t>(rowWords));
    }
  }
  free(row);
  *rowsDone = rowCount;
  return kIoOk;
}

// The T.6 or LD decoder state of an image, made at its first strip of that code (framed width
// = image width + 64) and kept until the read finishes.  The record's word names the code it
// was made for: a strip of the other code (through VUD_Decompress) gets a fresh state.
uint32_t wp_VudDecoderStateFor(IPWState* state, VudImage* image, uint32_t code, int32_t framedWidth,
                               void** out) {
  *out = nullptr;
  VudInstance* instance = vudInstanceOf(image->page->doc);
  if (image->decoder != nullptr && image->decoder->word != code) {
    vudFree(instance, image->decoder->buffer);
    vudFree(instance, image->decoder);
    image->decoder = nullptr;
  }
  if (image->decoder == nullptr) {
    uint32_t bytes = 0;
    uint32_t rc = code == kCompressionLD ? i_getLDStateSize(state, framedWidth, &bytes)
                                         : i_getCCITTDecStateSize(state, framedWidth, &bytes);
    if (rc != kIoOk) return rc;
    auto* record = static_cast<VudDecoderState*>(vudCalloc(instance, sizeof(VudDecoderState)));
    void* buffer = vudCalloc(instance, bytes);
    if (record == nullptr || buffer == nullptr) {
      vudFree(instance, record);
      vudFree(instance, buffer);
      return kIoNoMemory;
    }
    rc = code == kCompressionLD
             ? i_initLDState(state, static_cast<LDDecodeState*>(buffer), framedWidth, bytes)
             : i_initCCITTDecState(state, static_cast<CCITTDecodeState*>(buffer), framedWidth, 1, 2,
                                   static_cast<int32_t>(bytes));
    if (rc != kIoOk) {
      vudFree(instance, record);
      vudFree(instance, buffer);
      return rc;
    }
    record->word = code;
    record->buffer = buffer;
    image->decoder = record;
  }
  *out = image->decoder->buffer;
  return kIoOk;
}

// T.6 (code 8) and LD (code 256) strips: the rows are the target's from its row start on,
// handed to the decoder 32 pixels to the left; the target must be 1-bit, at least as wide as
// the image and hold the rows from the row start on.  The
// decoder is called again with the bytes left while it reports neither the strip done nor its
// input used up; a strip that ends before its rows is corrupt data, and so is a codec's own
// corrupt-data answer.
// A T.6 or LD codec's answer as the document layer's: more input after the last byte and the
// codec's corrupt data are the strip's damage; any other code is passed on.
uint32_t rowsAnswer(uint32_t code) {
  return code == kIpMoreInput || code == kIpDecodeError ? kIoCorrupt : code;
}

uint32_t wp_VudDecompressRows(IPWState* state, VudImage* image, uint32_t code, const uint8_t* data,
                              uint32_t size, pixr* target, const Planes& rows, uint32_t rowCount) {
  pixr* g = geom(target);
  uint32_t width = image->desc.width;
  // The decoders write the words of the image's pixels and nothing to their left or right, so
  // a target without a frame serves as well as a framed one.  A width no row of the decoders
  // can hold comes from a damaged directory.
  if (uint64_t{width} + 64 > 0x0FFFFF00u) return kIoCorrupt;
  if (g->depth != 1 || rowRoom(target) < wordRowBytes(width, 1) || g->width < 0 ||
      static_cast<uint32_t>(g->width) < width || rowsBelow(target, rows.start[0]) < rowCount) {
    return kIoBadParam;
  }
  void* ds = nullptr;
  uint32_t rc = wp_VudDecoderStateFor(state, image, code, static_cast<int32_t>(width + 64), &ds);
  if (rc != kIoOk) return rc;
  IoStripRows strip{rows.start[0] - 4, rowCount, static_cast<uint32_t>(rows.bytesPerLine)};
  if (code != kCompressionLD) {
    return ioDecodeCcittStrip(state, i_decodeMMRStrip, static_cast<CCITTDecodeState*>(ds), strip,
                              data, size, rowsAnswer);
  }
  return ioRunStripDecoder(
      data, size,
      [&](const uint8_t* at, uint32_t left, uint32_t more, uint32_t* done, uint32_t* usedUp,
          uint32_t* progress, uint32_t* consumed) {
        return i_decodeLDStrip(state, static_cast<LDDecodeState*>(ds), strip.base, 0,
                               strip.rowCount, strip.stride, at, left, more, more, 1, done, usedUp,
                               progress, consumed);
      },
      rowsAnswer);
}

// JPEG strips: a stream wider than the image width rounded up to 32, shorter than the rows
// asked for, taller than the target or with another component count than the target's
// channels is corrupt data (kIoCorrupt); a failure of the glue is returned as the document
// layer's code.
uint32_t wp_VudDecompressStripJPEG(IPWState* state, VudImage* image, const uint8_t* data,
                                   uint32_t size, pixr* target, const Planes& rows,
                                   uint32_t targetRow, uint32_t rowCount) {
  pixr* g = geom(target);
  uint32_t type = image->desc.type;
  uint32_t bits = ioBitsOfType(type);
  int32_t mode = 0;
  if (ioChannelsOfType(type) == 3) {
    mode = kIoJpegRgb;
  } else if (bits == 8) {
    mode = kIoJpegGray8;
  } else if (bits == 4) {
    mode = kIoJpegGray4;
  }
  IoJpegTarget t{};
  for (int32_t c = 0; c < rows.channels; ++c) t.start[c] = rows.start[c];
  t.bytesPerLine = static_cast<uint64_t>(rows.bytesPerLine);
  t.channels = static_cast<uint32_t>(rows.channels);
  t.depth = g->depth > 0 ? static_cast<uint32_t>(g->depth) : 0;
  t.width = g->width > 0 ? static_cast<uint32_t>(g->width) : 0;
  // Pixels a row holds beyond the image, up to a frame's width.
  uint64_t roomPixels = t.depth != 0 ? rowRoom(target) * 8 / t.depth : 0;
  uint64_t beyond = roomPixels > t.width ? roomPixels - t.width : 0;
  t.overhang = beyond < kPixrFrame ? static_cast<uint32_t>(beyond) : kPixrFrame;
  t.room = static_cast<uint32_t>(g->height) - targetRow;
  IoJpegLimits limits{(image->desc.width + 31) / 32 * 32, rowCount};
  return ioDecodeJpegStrip(state, nullptr, 0, data, size, mode, 0, t, limits, rowCount);
}

// Wavelet strips: the strip holds the whole stream, decoded into the target from its row 0.
// The stream must fit the target (the decoder checks it); a stream that ends early, or any
// other refusal of its data, is corrupt data.
struct WaveSource {
  const uint8_t* at;
  uint32_t left;
};

uint32_t wp_VudWaveRead(IPWState*, void* handle, void* buffer, uint32_t count) {
  auto* s = static_cast<WaveSource*>(handle);
  if (count > s->left) return kIpDecodeError;  // never decode bytes the strip does not hold
  memcpy(buffer, s->at, count);
  s->at += count;
  s->left -= count;
  return kIpOk;
}

uint32_t wp_VudDecompressStripWavelet(IPWState* state, const uint8_t* data, uint32_t size,
                                      pixr* target, uint32_t rowCount, uint32_t* rowsDone) {
  *rowsDone = 0;
  if (rowCount == 0) return kIoOk;
  WaveSource source{data, size};
  pixr* out = target;
  uint32_t rc = iw_dwaveDecodeToPixr(state, wp_VudWaveRead, &source, &out);
  if (rc == kIpNoMemory) return kIoNoMemory;
  if (rc != kIpOk) return kIoCorrupt;
  uint32_t height = static_cast<uint32_t>(geom(target)->height);
  *rowsDone = rowCount < height ? rowCount : height;
  return kIoOk;
}

}  // namespace

uint32_t wp_VudReadTokenHeader(const uint8_t* data, uint32_t size, bool bigEndian,
                               uint16_t* idCount, const uint8_t** ids, const uint8_t** tokens,
                               uint32_t* tokenLength) {
  *idCount = 0;
  *ids = nullptr;
  *tokens = nullptr;
  *tokenLength = 0;
  if (size < 7) return kIoCorrupt;  // a stored strip too short for its header
  if (data == nullptr) return kIoBadParam;
  IoByteCursor cur(data, size, bigEndian);
  uint8_t flag = 0;
  uint32_t length = 0;
  uint16_t n = 0;
  cur.u8(flag);
  cur.u32(length);
  cur.u16(n);
  if (!cur.bytes(*ids, 4 * uint64_t{n}) || !cur.bytes(*tokens, length)) {
    *ids = nullptr;
    *tokens = nullptr;
    return kIoCorrupt;
  }
  *idCount = n;
  *tokenLength = length;
  return kIoOk;
}

namespace {

// A token codec's answer as the document layer's: a short field, an unknown or colliding code
// and a bad field are corrupt data.
uint32_t tokenResult(uint32_t rc) {
  return rc == kIpMoreInput || rc == kIpInternal || rc == kIpDecodeError ? kIoCorrupt : rc;
}

}  // namespace

void* wp_VudTokenAlloc(void* instance, IPWState*, uint32_t size, uint32_t) {
  return instance != nullptr ? vudCalloc(static_cast<VudInstance*>(instance), size) : nullptr;
}

void wp_VudTokenFree(void* instance, IPWState*, void* block, uint32_t size) {
  if (size != 0 && instance != nullptr) vudFree(static_cast<VudInstance*>(instance), block);
}

uint32_t wp_VudDropTokenDictionaries(IPWState* state, VudDoc* doc) {
  VudInstance* instance = vudInstanceOf(doc);
  if (doc->tokenInfo != nullptr) {
    i_destroyTCCompressionInfo(state, doc->tokenInfo);
    doc->tokenInfo = nullptr;
  }
  vudFree(instance, doc->dictIds);
  doc->dictIds = nullptr;
  doc->dictCount = 0;
  return kIoOk;
}

namespace {

// Decodes the dictionary block of shared object id, stored at offset over length bytes (found
// and checked by checkTokenDictionaryList), into the document's token decoder.
uint32_t wp_VudLoadTokenDictionary(IPWState* state, VudDoc* doc, uint32_t id, uint32_t offset,
                                   uint32_t length) {
  VudFile* file = doc->file;
  VudInstance* instance = vudInstanceOf(doc);
  auto* block = static_cast<uint8_t*>(vudMalloc(instance, length));
  if (block == nullptr) return kIoNoMemory;
  uint32_t rc = wp_VudSeek(file, offset) != kIoOk ? kIoSeekFailed : kIoOk;
  if (rc == kIoOk && wp_VudReadBytes(file, block, length) != kIoOk) rc = kIoShortRead;
  uint8_t flag = 0;
  uint32_t dataLength = 0;
  if (rc == kIoOk) {
    IoByteCursor cur(block, length, file->swap != 0);
    cur.u8(flag);
    cur.u32(dataLength);
    if (flag != 0) {
      rc = kIoNotSupported;
    } else if (dataLength > length - 5) {
      rc = kIoCorrupt;
    }
  }
  if (rc == kIoOk) {
    rc = tokenResult(i_decodeTokenDictionary(state, doc->tokenInfo, block + 5, dataLength, id, 1));
  }
  vudFree(instance, block);
  return rc;
}

// One entry of a strip's dictionary list: its id, where its block lies, and whether an earlier
// entry of the list names the same id.
struct TokenListEntry {
  uint32_t id;
  uint32_t offset;
  uint32_t length;
  bool repeat;
};

// Reads a strip's n dictionary ids into entries and checks the whole list before any
// dictionary is read: every id names a shared object of at least a block header that the file
// holds (else 23 or 2000), and an id named again is marked as a repeat.
//   1. The format does not say that a list names each dictionary once, so a repeat is skipped
//      rather than refused.  It adds nothing a strip can use: decoded again, its symbols would
//      stand twice in the decoder, which no strip's symbol codes are made for, and a 260 KB
//      list would cost 65,535 decodes.
//   2. Repeats are found by sorting (id, position) keys: n log n for the 65,535 ids a list
//      can hold.
uint32_t checkTokenDictionaryList(VudDoc* doc, IoByteCursor& list, uint32_t n,
                                  TokenListEntry* entries) {
  VudInstance* instance = vudInstanceOf(doc);
  auto* keys = static_cast<uint64_t*>(vudMalloc(instance, 8 * uint64_t{n}));
  if (keys == nullptr) return kIoNoMemory;
  uint32_t rc = kIoOk;
  for (uint32_t i = 0; rc == kIoOk && i < n; ++i) {
    TokenListEntry& e = entries[i];
    e = TokenListEntry{};
    list.u32(e.id);
    keys[i] = uint64_t{e.id} << 32 | i;
    rc = wp_VudGetObjectEntry(doc, static_cast<int32_t>(e.id), &e.offset, &e.length);
    if (rc == kIoOk && e.length < 5) rc = kIoCorrupt;
    if (rc == kIoOk && wp_VudCheckRange(doc->file, e.offset, e.length) != kIoOk) rc = kIoShortRead;
  }
  if (rc == kIoOk) {
    std::sort(keys, keys + n);
    for (uint32_t k = 1; k < n; ++k) {
      if (keys[k] >> 32 == keys[k - 1] >> 32) entries[static_cast<uint32_t>(keys[k])].repeat = true;
    }
  }
  vudFree(instance, keys);
  return rc;
}

// Token strips: the document's dictionaries are decoded once for each list of ids that the
// strips name in turn (the cache); the strip is drawn from its target row on, clipped to the
// rows the strip decodes, so an image of several strips decodes strip by strip.
uint32_t wp_VudDecodeTokenStrip(IPWState* state, VudImage* image, const uint8_t* data,
                                uint32_t size, pixr* target, const Planes& rows,
                                uint32_t rowCount) {
  VudDoc* doc = image->page->doc;
  const bool bigEndian = doc->file->swap != 0;
  uint16_t n = 0;
  const uint8_t* ids = nullptr;
  const uint8_t* tokens = nullptr;
  uint32_t length = 0;
  uint32_t rc = wp_VudReadTokenHeader(data, size, bigEndian, &n, &ids, &tokens, &length);
  if (rc != kIoOk) return rc;
  image->tokenDictCount = n;
  // Without dictionaries, or for an image that is not bilevel, nothing is drawn.
  if (n == 0 || image->desc.type != kDocBilevel) return kIoOk;
  VudInstance* instance = vudInstanceOf(doc);
  IoByteCursor list(ids, 4 * uint64_t{n}, bigEndian);
  bool cached = doc->tokenInfo != nullptr && doc->dictCount == n;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t id = 0;
    list.u32(id);
    cached = cached && doc->dictIds[i] == id;
  }
  if (!cached) {
    // The cache keeps the strip's list as named, repeats included, so the next strip naming
    // the same list finds it; each distinct dictionary is decoded once.
    auto* entries =
        static_cast<TokenListEntry*>(vudMalloc(instance, sizeof(TokenListEntry) * uint64_t{n}));
    if (entries == nullptr) return kIoNoMemory;
    IoByteCursor again(ids, 4 * uint64_t{n}, bigEndian);
    rc = checkTokenDictionaryList(doc, again, n, entries);
    if (rc == kIoOk) {
      wp_VudDropTokenDictionaries(state, doc);
      rc = tokenResult(i_createTCCompressionInfo(state, &doc->tokenInfo, wp_VudTokenAlloc,
                                                 wp_VudTokenFree, instance));
    }
    if (rc == kIoOk) {
      doc->dictIds = static_cast<uint32_t*>(vudMalloc(instance, 4 * uint64_t{n}));
      if (doc->dictIds == nullptr) rc = kIoNoMemory;
    }
    for (uint32_t i = 0; rc == kIoOk && i < n; ++i) {
      const TokenListEntry& e = entries[i];
      if (!e.repeat) rc = wp_VudLoadTokenDictionary(state, doc, e.id, e.offset, e.length);
      if (rc == kIoOk) doc->dictIds[doc->dictCount++] = e.id;
    }
    vudFree(instance, entries);
    if (rc != kIoOk) return rc;
  }
  pixr* g = geom(target);
  const uint32_t width = image->desc.width, height = image->desc.height;
  // Sizes beyond the decoder's framed image come from a damaged directory.
  if (uint64_t{width} + 64 > 0x7FFFFFFFu || uint64_t{height} + 64 > 0x7FFFFFFFu) return kIoCorrupt;
  if (g->depth != 1 || rowRoom(target) < wordRowBytes(width, 1) || g->width < 0 ||
      static_cast<uint32_t>(g->width) < width || rowsBelow(target, rows.start[0]) < rowCount) {
    return kIoBadParam;
  }
  const uint32_t stride = static_cast<uint32_t>(rows.bytesPerLine);
  // The framed origin: 32 rows above and 32 pixels left of the target row's first pixel; only
  // the image pixels of the strip's rows are written.
  uint8_t* base = rows.start[0] - 32 * int64_t{stride} - 4;
  rc = ip_decodeTokenStripRows(state, doc->tokenInfo, tokens, length, base,
                               static_cast<int32_t>(width + 64), static_cast<int32_t>(height + 64),
                               stride, 32, static_cast<int32_t>(rowCount));
  return tokenResult(rc);
}

// One strip as the decoders of the table take it: rows are the target's planes from targetRow
// on, rowCount of them.
struct StripCall {
  IPWState* state;
  VudImage* image;
  const uint8_t* data;
  uint32_t size;
  pixr* target;
  const Planes& rows;
  uint32_t targetRow;
  uint32_t rowCount;
};

// The strip decoders by compression code; grey samples are the codings of 8-bit grey rows,
// handed out inverted (note 6).
using StripDecoder = IoStripDecoder<StripCall>;

uint32_t decodeTokenStrip(const StripCall& c, uint32_t* done) {
  *done = c.rowCount;
  return wp_VudDecodeTokenStrip(c.state, c.image, c.data, c.size, c.target, c.rows, c.rowCount);
}

constexpr StripDecoder kStripDecoders[] = {
    {kCompressionNone,
     [](const StripCall& c, uint32_t* done) {
       return wp_VudCopyRawRows(c.state, c.data, c.size, c.image->bytesPerRow, c.rowCount, c.rows,
                                done);
     },
     true, true},
    {kCompressionWavelet,  // the whole stream, at row 0 only
     [](const StripCall& c, uint32_t* done) {
       return c.targetRow == 0 ? wp_VudDecompressStripWavelet(c.state, c.data, c.size, c.target,
                                                              c.rowCount, done)
                               : kIoNotSupported;
     },
     false, true},
    {kCompressionToken1, decodeTokenStrip, false, false},
    {kCompressionToken2, decodeTokenStrip, false, false},
    {kCompressionT6,
     [](const StripCall& c, uint32_t* done) {
       *done = c.rowCount;
       return wp_VudDecompressRows(c.state, c.image, kCompressionT6, c.data, c.size, c.target,
                                   c.rows, c.rowCount);
     },
     false, false},
    {kCompressionJpeg,
     [](const StripCall& c, uint32_t* done) {
       *done = c.rowCount;
       return wp_VudDecompressStripJPEG(c.state, c.image, c.data, c.size, c.target, c.rows,
                                        c.targetRow, c.rowCount);
     },
     true, true},
    {kCompressionLD,
     [](const StripCall& c, uint32_t* done) {
       *done = c.rowCount;
       return wp_VudDecompressRows(c.state, c.image, kCompressionLD, c.data, c.size, c.target,
                                   c.rows, c.rowCount);
     },
     false, false},
};

}  // namespace

uint32_t wp_VudDecompressStrip(IPWState* state, VudImage* image, uint32_t compression,
                               uint32_t type, uint32_t mode, const uint8_t* data, uint32_t size,
                               uint32_t targetRow, uint32_t width, uint32_t rowCount, pixr* target,
                               uint32_t* rowsDecoded) {
  if (rowsDecoded != nullptr) *rowsDecoded = 0;
  if (data == nullptr || target == nullptr || image == nullptr || rowsDecoded == nullptr) {
    return kIoBadParam;
  }
  uint32_t channels = ioChannelsOfType(type);
  uint32_t have = target->channelCount <= 1 ? 1 : target->channelCount;
  if (have != channels || geom(target)->height <= 0 ||
      targetRow >= static_cast<uint32_t>(geom(target)->height)) {
    return kIoBadParam;
  }
  uint32_t room = static_cast<uint32_t>(geom(target)->height) - targetRow;
  if (rowCount > room) rowCount = room;
  const StripDecoder* decoder = ioFindStripDecoder(kStripDecoders, compression);
  if (decoder == nullptr || !decoder->definesRows) {
    wp_VudClearPixrRegion(state, target, 0, targetRow, width, rowCount);
  }
  if (decoder == nullptr) return kIoNotSupported;
  Planes pl = planesOf(target);
  for (int32_t c = 0; c < pl.channels; ++c) pl.start[c] += uint64_t{targetRow} * pl.bytesPerLine;
  uint32_t done = 0;
  uint32_t rc =
      decoder->decode(StripCall{state, image, data, size, target, pl, targetRow, rowCount}, &done);
  if (rc != kIoOk) return rc;
  *rowsDecoded = done;
  uint16_t photometric = image->tags.photometric;
  if ((type == kDocBilevel && photometric == kPhotometricBlackIsZero) ||
      (type != kDocBilevel && photometric == kPhotometricWhiteIsZero)) {
    return w_VudConvertImage(state, target, type, photometric);
  }
  // 8-bit grey samples (0 black) are handed out inverted, as the TIFF-FX reader hands out its
  // BlackIsZero strips: the reader inverts every 8-bit grey layer image after its last row.
  const int32_t targetWidth = geom(target)->width;
  if (type == kDocGray8 && decoder->greySamples && done != 0 && targetWidth > 0) {
    const int32_t w =
        width < static_cast<uint32_t>(targetWidth) ? static_cast<int32_t>(width) : targetWidth;
    rc = w_rasterop(state, 0, 0, nullptr, kRopNotDst, 0, static_cast<int32_t>(targetRow), w,
                    static_cast<int32_t>(done), target);
    if (rc != kIoOk) return kIoBadParam;
  }
  (void)mode;
  return kIoOk;
}

// ---- strips into pixr records ----

namespace {

uint32_t wp_VudReadStripToPixr(IPWState* state, VudImage* image, pixr* target, uint32_t targetRow,
                               uint32_t firstRow, uint32_t* rowCount, uint32_t* rowsDone) {
  *rowsDone = 0;
  uint32_t rps = image->desc.rowsPerStrip;
  if (rps == 0) return kIoCorrupt;
  if (firstRow % rps != 0 ||
      (*rowCount != rps && uint64_t{firstRow} + *rowCount < image->desc.height)) {
    return kIoBadParam;
  }
  uint32_t offset = 0, count = 0;
  uint32_t rc = wp_VudGetStripLocation(image, firstRow, &offset, &count);
  if (rc != kIoOk) return rc;
  if (count == 0) {
    // An empty strip stands for cleared rows, whatever the target held before.
    wp_VudClearPixrRegion(state, target, 0, targetRow, image->desc.width, *rowCount);
    *rowsDone = *rowCount;
    *rowCount = 0;
    return kIoOk;
  }
  uint32_t bytes = 0;
  rc = wp_VudReadCompressedStrip(image, firstRow, &image->stripBuffer, &image->stripCapacity,
                                 &bytes);
  if (rc != kIoOk) return rc;
  image->stripBytes = bytes;
  uint32_t done = 0;
  rc = wp_VudDecompressStrip(state, image, image->desc.compression, image->desc.type, image->mode,
                             image->stripBuffer, bytes, targetRow, image->desc.width, *rowCount,
                             target, &done);
  if (rc != kIoOk) return rc;
  if (done < 1) return kIoCorrupt;
  if (done > *rowCount) return kIoInternal;
  *rowsDone = done;
  *rowCount -= done;
  return kIoOk;
}

// Makes (or remakes, when it is too small for n rows) the image's strip cache.
uint32_t ensureCache(IPWState* state, VudImage* image, uint32_t n) {
  if (image->cache != nullptr && static_cast<uint32_t>(geom(image->cache)->height) < n) {
    uint32_t rc = w_destroyPixr(state, &image->cache);
    if (rc != kIoOk) return rc;
    image->cache = nullptr;
    image->cacheRows = 0;
  }
  if (image->cache != nullptr) return kIoOk;
  image->cacheRows = 0;
  const VudDesc& d = image->desc;
  return makePixr(state, d.width, n, d.type, d.xRes, d.yRes, &image->cache);
}

bool cacheHolds(const VudImage* image, uint32_t row) {
  return image->cache != nullptr && row >= image->cacheFirstRow &&
         uint64_t{row} < uint64_t{image->cacheFirstRow} + image->cacheRows;
}

// Decodes the strip starting at row into the cache.
uint32_t fillCache(IPWState* state, VudImage* image, uint32_t row, uint32_t n) {
  uint32_t rc = ensureCache(state, image, n);
  if (rc != kIoOk) return rc;
  uint32_t count = n, done = 0;
  image->cacheRows = 0;
  rc = wp_VudReadStripToPixr(state, image, image->cache, 0, row, &count, &done);
  if (rc != kIoOk) return rc;
  image->cacheFirstRow = row;
  image->cacheRows = done;
  return kIoOk;
}

// Copies what the cache holds of [row, row + count) into caller buffers or a target pixr.
uint32_t copyCached(VudImage* image, uint8_t* const* planes, uint32_t bytesPerTargetRow,
                    const Planes* targetPlanes, uint32_t* row, uint32_t* targetRow, uint32_t* count,
                    uint32_t* copied) {
  if (*count == 0 || !cacheHolds(image, *row)) return kIoOk;
  Planes src = planesOf(image->cache);
  uint32_t end = image->cacheFirstRow + image->cacheRows;
  uint32_t rows = end - *row < *count ? end - *row : *count;
  uint64_t rowBytes = (uint64_t{image->bytesPerRow} + 3) / 4 * 4;
  uint64_t limit = targetPlanes != nullptr ? static_cast<uint64_t>(targetPlanes->bytesPerLine)
                                           : bytesPerTargetRow;
  if (rowBytes > limit) rowBytes = limit;
  int32_t channels = targetPlanes != nullptr ? targetPlanes->channels : src.channels;
  if (channels > src.channels) channels = src.channels;
  for (int32_t c = 0; c < channels; ++c) {
    uint8_t* base = targetPlanes != nullptr ? targetPlanes->start[c] : planes[c];
    if (base == nullptr) return kIoBadParam;
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* from =
          src.start[c] + uint64_t{*row - image->cacheFirstRow + r} * src.bytesPerLine;
      memcpy(base + uint64_t{*targetRow + r} * limit, from, rowBytes);
    }
  }
  *row += rows;
  *targetRow += rows;
  *count -= rows;
  *copied += rows;
  return kIoOk;
}

// The cached rows of a request into a target pixr.
uint32_t wp_VudCopyCachedRows(VudImage* image, pixr* target, uint32_t* targetRow, uint32_t* row,
                              uint32_t* rowsDone, uint32_t* rowCount) {
  Planes tp = planesOf(target);
  return copyCached(image, nullptr, 0, &tp, row, targetRow, rowCount, rowsDone);
}

// The cached rows of a request into one caller buffer per channel.
uint32_t wp_VudCopyStripRows(VudImage* image, uint8_t* const* planes, uint32_t bytesPerTargetRow,
                             uint32_t* row, uint32_t* targetRow, uint32_t* rowCount,
                             uint32_t* rowsCopied) {
  return copyCached(image, planes, bytesPerTargetRow, nullptr, row, targetRow, rowCount,
                    rowsCopied);
}

}  // namespace

uint32_t VUD_ImageReadStrip(VudImage* image, uint32_t firstRow, uint32_t rowCount, uint8_t** planes,
                            uint32_t bytesPerRow, uint32_t firstTargetRow, uint32_t* rowsRead) {
  if (rowsRead != nullptr) *rowsRead = 0;
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  if ((image->flags & kVudImageReading) == 0) return kIoSequence;
  IPWState* state = nullptr;
  rc = wp_VudIPWState(image->page->doc, &state);
  if (rc != kIoOk) return rc;
  const VudDesc& d = image->desc;
  if (d.rowsPerStrip == 0 && rowCount != 0) return kIoCorrupt;
  if (rowCount != 0 && (planes == nullptr || bytesPerRow == 0)) return kIoBadParam;
  if (ioBitsOfType(d.type) == 0 || d.width == 0) return kIoOk;  // such images read nothing
  uint32_t row = firstRow, targetRow = firstTargetRow, copied = 0;
  if (row >= d.height) rowCount = 0;
  if (rowCount > d.height - row) rowCount = d.height - row;
  while (rowCount > 0) {
    rc = wp_VudCopyStripRows(image, planes, bytesPerRow, &row, &targetRow, &rowCount, &copied);
    if (rc != kIoOk || rowCount == 0) break;
    uint32_t left = d.height - row;
    uint32_t n = d.rowsPerStrip < left ? d.rowsPerStrip : left;
    if (row % d.rowsPerStrip == 0 && rowCount >= n &&
        bytesPerRow >= wordRowBytes(d.width, ioBitsOfType(d.type)) &&
        (d.compression != kCompressionWavelet || targetRow == 0)) {
      // The whole strip is wanted and the caller's rows hold its rows: it is decoded straight
      // into them (a wavelet strip only into a view that starts at its first row).
      IoRowsView view;
      pixr* rows = ioMakeRowsView(&view, planes, ioChannelsOfType(d.type), d.width, targetRow + n,
                                  ioBitsOfType(d.type), bytesPerRow, colorSpaceOf(d.type));
      if (rows == nullptr || uint64_t{targetRow} + n > 0x7FFFFFFF) {
        rc = kIoBadParam;
        break;
      }
      uint32_t count = n, done = 0;
      rc = wp_VudReadStripToPixr(state, image, rows, targetRow, row, &count, &done);
      if (rc != kIoOk) break;
      if (done > rowCount) done = rowCount;
      row += done;
      targetRow += done;
      rowCount -= done;
      copied += done;
      continue;
    }
    if (d.compression == kCompressionWavelet && image->cache != nullptr &&
        static_cast<uint32_t>(geom(image->cache)->height) != n) {
      if (uint64_t{image->cacheFirstRow} + image->cacheRows > row) {
        rc = kIoInternal;
        break;
      }
      rc = w_destroyPixr(state, &image->cache);
      image->cache = nullptr;
      if (rc != kIoOk) break;
    }
    rc = fillCache(state, image, row, n);
    if (rc != kIoOk) break;
  }
  if (rowsRead != nullptr) *rowsRead = copied;
  return rc;
}

namespace {

// Decodes rows of an image into a target pixr through the strip cache; strip-aligned requests
// of whole strips go straight into the target.
uint32_t wp_VudDecodeStrip(IPWState* state, VudImage* image, uint32_t firstRow, uint32_t rowCount,
                           pixr* target, uint32_t targetRow, uint32_t* rowsDone) {
  *rowsDone = 0;
  if ((image->flags & kVudImageReading) == 0) return kIoSequence;
  const VudDesc& d = image->desc;
  uint32_t bits = ioBitsOfType(d.type);
  if ((d.type == kDocPalette4 || d.type == kDocPalette8) && target->colormap == nullptr &&
      firstRow == 0) {
    uint32_t n = 1u << bits;
    PixrColormap* map = nullptr;
    uint32_t rc = w_createColormap(state, n, &map);
    if (rc != kIoOk) return rc;
    for (uint32_t i = 0; i < n; ++i) {
      memcpy(map->entries + 4 * i, d.palette + 3 * i, 3);
      map->entries[4 * i + 3] = 0;
    }
    rc = w_setPixrColormap(state, target, map);
    if (rc != kIoOk) {
      i_dropColormap(state, &map);
      return rc;
    }
  }
  if ((d.type == kDocPalette4 || d.type == kDocPalette8) && target->colormap == nullptr)
    return kIoInternal;
  VudInstance* instance = vudInstanceOf(image->page->doc);
  IPWState* saved = instance->state;
  instance->state = state;
  uint32_t row = firstRow, tr = targetRow, copied = 0, rc = kIoOk;
  uint32_t room = geom(target)->height > 0 ? static_cast<uint32_t>(geom(target)->height) : 0;
  if (row >= d.height) rowCount = 0;
  if (rowCount > d.height - row) rowCount = d.height - row;
  if (tr >= room) rowCount = 0;
  if (rowCount > room - tr) rowCount = room - tr;
  // A target whose rows hold a strip's rows takes whole strips straight from the decoder.
  const bool roomy = target != image->cache && rowRoom(target) >= wordRowBytes(d.width, bits);
  while (rc == kIoOk && rowCount > 0) {
    rc = wp_VudCopyCachedRows(image, target, &tr, &row, &copied, &rowCount);
    if (rc != kIoOk || rowCount == 0) break;
    uint32_t left = d.height - row;
    uint32_t n = d.rowsPerStrip < left ? d.rowsPerStrip : left;
    bool direct = d.rowsPerStrip != 0 && row % d.rowsPerStrip == 0 && rowCount >= n && roomy &&
                  (d.compression != kCompressionWavelet ||
                   (static_cast<uint32_t>(geom(target)->height) == n && tr == 0));
    if (direct) {
      uint32_t count = n, done = 0;
      rc = wp_VudReadStripToPixr(state, image, target, tr, row, &count, &done);
      if (rc != kIoOk) break;
      row += done;
      tr += done;
      rowCount -= done < rowCount ? done : rowCount;
      copied += done;
      continue;
    }
    if (d.compression == kCompressionWavelet && image->cache != nullptr &&
        static_cast<uint32_t>(geom(image->cache)->height) != n) {
      if (image->cache == target) {
        rc = kIoInternal;
        break;
      }
      rc = w_destroyPixr(state, &image->cache);
      image->cache = nullptr;
      if (rc != kIoOk) break;
    }
    rc = fillCache(state, image, row, n);
  }
  instance->state = saved;
  *rowsDone = copied;
  return rc;
}

}  // namespace

namespace {

// An LD image in a layer of several: its opening by the predefined element 41 toggles what
// lies under it in the target, and is then taken out of the image, whose rest the caller ORs
// in.
uint32_t wp_VudToggleOpenedPart(IPWState* state, pixr* part, int64_t dx, int64_t dy, pixr* target) {
  static constexpr int32_t kLDOpeningElement = 41;
  static constexpr uint32_t kLogicAndNot = 4;  // w_logicOp: dst AND NOT src
  Strel* strel = nullptr;
  uint32_t rc = w_getStrel(state, kLDOpeningElement, &strel);
  if (rc != kIoOk) {
    rc = w_makeStdStrels(state);
    if (rc == kIoOk) rc = w_getStrel(state, kLDOpeningElement, &strel);
  }
  if (rc != kIoOk) return rc;
  pixr* opened = nullptr;
  rc = w_openBinary(state, part, strel, &opened);
  if (rc == kIoOk) {
    rc = w_rasterop(state, 0, 0, opened, kRopXor, static_cast<int32_t>(dx),
                    static_cast<int32_t>(dy), geom(part)->width, geom(part)->height, target);
  }
  if (rc == kIoOk) rc = w_logicOp(state, opened, kLogicAndNot, part);
  if (opened != nullptr) w_destroyPixr(state, &opened);
  return rc;
}

}  // namespace

uint32_t wp_VudReadLayer(IPWState* state, VudImage* image, pixr* target, uint32_t* rows) {
  *rows = 0;
  VudPage* page = image->page;
  if ((page->flags & kVudPageLoaded) == 0) return kIoSequence;
  uint32_t layer = image->desc.layer;
  if (layer % 2 == 1) return kIoBadParam;
  if (layer < 1 || layer > page->layerCount) return kIoBadParam;
  uint32_t n = page->counts[layer - 1];
  if (n == 1) {
    VudImage* only = nullptr;
    uint32_t rc = VUD_GetImageInfo(page, layer, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &only);
    if (rc == kIoOk) rc = VUD_ImageReadStart(only, image->mode);
    if (rc != kIoOk) return rc;
    uint32_t done = 0;
    rc = wp_VudDecodeStrip(state, only, 0, only->desc.height, target, 0, &done);
    uint32_t finish = VUD_ImageReadFinish(only);
    if (rc == kIoOk) rc = finish;
    *rows = done;
    return rc;
  }
  uint32_t ux = 0, uy = 0, uxr = 0, uyr = 0, uw = 0, uh = 0, comp = 0, type = 0;
  VudImage* first = nullptr;
  uint32_t rc =
      VUD_GetLayerInfo(page, layer, &ux, &uy, &uxr, &uyr, &uw, &uh, &comp, &type, nullptr, &first);
  if (rc != kIoOk) return rc;
  if (first != image) return kIoInternal;
  if (geom(target)->height <= 0 || static_cast<uint32_t>(geom(target)->height) != uh)
    return kIoBadParam;
  const VudDesc& pageDesc = page->pageImage->desc;
  static const uint32_t kOrder[] = {kCompressionT6, kCompressionNone, kCompressionToken1,
                                    kCompressionToken2, kCompressionLD};
  for (uint32_t code : kOrder) {
    for (uint32_t i = 0; i < n; ++i) {
      VudImage* im = nullptr;
      rc = VUD_GetImageInfo(page, layer, i, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, &im);
      if (rc != kIoOk) return rc;
      const VudDesc& d = im->desc;
      if (d.compression != code) continue;
      int64_t dx = (int64_t{d.x} - ux) * d.xRes / ioResolutionOrDefault(pageDesc.xRes);
      int64_t dy = (int64_t{d.y} - uy) * d.yRes / ioResolutionOrDefault(pageDesc.yRes);
      pixr* part = nullptr;
      rc = makePixr(state, d.width, d.height, 1, d.xRes, d.yRes, &part);
      if (rc != kIoOk) return rc;
      uint32_t done = 0;
      rc = VUD_ImageReadStart(im, image->mode);
      if (rc == kIoOk) {
        rc = wp_VudDecodeStrip(state, im, 0, d.height, part, 0, &done);
        uint32_t finish = VUD_ImageReadFinish(im);
        if (rc == kIoOk) rc = finish;
      }
      if (rc == kIoOk && code == kCompressionLD)
        rc = wp_VudToggleOpenedPart(state, part, dx, dy, target);
      if (rc == kIoOk) {
        rc = w_rasterop(state, 0, 0, part, kRopOr, static_cast<int32_t>(dx),
                        static_cast<int32_t>(dy), static_cast<int32_t>(d.width),
                        static_cast<int32_t>(d.height), target);
      }
      w_destroyPixr(state, &part);
      if (rc != kIoOk) return rc;
    }
  }
  *rows = uh;
  return kIoOk;
}

uint32_t VUD_ImageReadLayer(VudImage* image, uint32_t height, uint8_t* target, uint32_t bytesPerRow,
                            uint32_t* rowsWritten) {
  if (rowsWritten != nullptr) *rowsWritten = 0;
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  VudPage* page = image->page;
  if ((page->flags & kVudPageStarted) == 0) return kIoSequence;
  if (image->desc.layer % 2 == 1) return kIoBadParam;
  uint32_t ux = 0, uy = 0, uxr = 0, uyr = 0, uw = 0, uh = 0, comp = 0, type = 0;
  VudImage* first = nullptr;
  rc = VUD_GetLayerInfo(page, image->desc.layer, &ux, &uy, &uxr, &uyr, &uw, &uh, &comp, &type,
                        nullptr, &first);
  if (rc != kIoOk) return rc;
  if (first != image) return kIoInternal;
  if (height != uh || target == nullptr || uint64_t{bytesPerRow} >= 32 * uint64_t{uw}) {
    return kIoBadParam;
  }
  IPWState* state = nullptr;
  rc = wp_VudIPWState(page->doc, &state);
  if (rc != kIoOk) return rc;
  pixr* layer = nullptr;
  rc = makePixr(state, uw, uh, 1, uxr, uyr, &layer);
  if (rc != kIoOk) return rc;
  uint32_t rows = 0;
  rc = wp_VudReadLayer(state, image, layer, &rows);
  if (rc == kIoOk && rows < height) rc = kIoInternal;
  if (rc == kIoOk) {
    Planes pl = planesOf(layer);
    uint64_t rowBytes = wordRowBytes(uw, 1);
    if (rowBytes > bytesPerRow) rowBytes = bytesPerRow;
    for (uint32_t r = 0; r < height; ++r) {
      memcpy(target + uint64_t{r} * bytesPerRow, pl.start[0] + uint64_t{r} * pl.bytesPerLine,
             rowBytes);
    }
    if (rowsWritten != nullptr) *rowsWritten = height;
  }
  w_destroyPixr(state, &layer);
  return rc;
}

uint32_t VUD_Decompress(VudImage* image, uint32_t compression, uint32_t type, uint32_t mode,
                        const uint8_t* data, uint32_t size, uint32_t firstRow, uint32_t width,
                        uint32_t rowCount, uint8_t** planes, uint32_t bytesPerRow,
                        uint32_t* rowsWritten) {
  if (rowsWritten != nullptr) *rowsWritten = 0;
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  if (size == 0) return kIoOk;
  if (data == nullptr || planes == nullptr || planes[0] == nullptr || bytesPerRow == 0 ||
      firstRow >= image->desc.height || width == 0 || rowCount == 0) {
    return kIoBadParam;
  }
  IPWState* state = nullptr;
  rc = wp_VudIPWState(image->page->doc, &state);
  if (rc != kIoOk) return rc;
  pixr* p = nullptr;
  rc = makePixr(state, width, rowCount, type, image->desc.xRes, image->desc.yRes, &p);
  if (rc != kIoOk) return rc;
  uint32_t done = 0;
  rc = wp_VudDecompressStrip(state, image, compression, type, mode, data, size, 0, width, rowCount,
                             p, &done);
  if (rc == kIoOk) {
    Planes pl = planesOf(p);
    uint64_t rowBytes = wordRowBytes(width, ioBitsOfType(type));
    if (rowBytes > bytesPerRow) rowBytes = bytesPerRow;
    for (int32_t c = 0; c < pl.channels; ++c) {
      if (planes[c] == nullptr) {
        rc = kIoBadParam;
        break;
      }
      for (uint32_t r = 0; r < done; ++r) {
        memcpy(planes[c] + (uint64_t{firstRow} + r) * bytesPerRow,
               pl.start[c] + uint64_t{r} * pl.bytesPerLine, rowBytes);
      }
    }
    if (rc == kIoOk && rowsWritten != nullptr) *rowsWritten = done;
  }
  w_destroyPixr(state, &p);
  return rc;
}
