// strips.cpp: the TIFF / TIFF-FX reader's data path: where a strip lies, reading it whole,
// the decoder dispatch by compression code with the colour flags, the strip cache, absent
// strips, and the composition of all images of one layer into one picture.
//
//   tfxPlanesOf, tfxStripRows, tfxMakeImagePixr, wp_TfxGetStripLocation, wp_TfxReadCompressedStrip,
//   wp_TfxClearPixrRegion, wp_TfxDecompressStrip, wp_TfxReadStripToPixr, wp_TfxCopyCachedRows,
//   wp_TfxDecodeStrip, wp_TfxReadLayer, wp_TfxFreeStripState; private: locateIndex, stripIndexOf,
//   readStripBytes, wp_TfxCopyRawRows, colourFlags, rgbRefused, wp_TfxDecompressStripMH,
//   wp_TfxDecompressStripMR, wp_TfxDecompressStripMMR, wp_TfxDecompressStripJPEG (over
//   doclayer/iojpeg), kStripDecoders, fillCache, StateSwap
//
// Notes
//   1. A strip's bytes are read only after the stream is known to hold them, so no allocation
//      is sized by a byte count the file cannot back; a raw copy never reads past the strip's
//      bytes (rows it does not reach stay cleared).
//   2. Every decoder writes only into rows it was given: the dispatch checks that the target
//      has the image type's channels and depth, and the CCITT and JPEG glue check the target's
//      width before any row is written.
//   3. Strips of 0 rows (a StripRowCounts entry of 0) hold nothing and are passed over, so that
//      every successful read of a strip yields rows.
//   4. Planar RGB (PlanarConfiguration 2) stores each plane's strips one after the other: strip
//      k of an uncompressed planar image is read as the three plane strips k, k + S and k + 2S
//      (S strips per plane), each into its own channel.
//   5. A 4-bit grey image keeps its sample values: the reader inverts only 8-bit grey images
//      after decoding, so the inversion rule that makes an 8-bit BlackIsZero strip come out
//      inverted is turned round for 4-bit grey, which then shows as libtiff shows it.
//   6. The strip cache outlives the call that made it, so it is always made and destroyed
//      through the instance's own library state, never through a caller's state swapped in.
//   7. Every image this reader makes for itself (strip cache, layer, caller-supplied strip) is
//      sized by values from the file; one of more than kMaxDecodedBytes (frames included) is
//      refused with 1 before anything is allocated, however few bytes the file holds.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/ccitt/ccitt.h"
#include "codecs/not_provided/not_provided.h"
#include "doclayer/common/cielab.h"
#include "doclayer/common/codec_results.h"
#include "doclayer/common/jpeg_strips.h"
#include "doclayer/common/strip_decoder.h"
#include "doclayer/not_provided/not_provided.h"
#include "doclayer/tiff/tfx_internal.h"
#include "imagelib/iperr.h"
#include "imagelib/pixr.h"
#include "imagelib/rows.h"
#include "imagelib/wordio.h"
#include "platform/limits.h"
#include "platform/wide_arith.h"

namespace {

uint32_t fixedResolution(uint32_t dpi) {
  return (dpi > 0x7FFF ? 0x7FFFu : dpi) << 16;
}

TfxInstance* instanceOf(const TfxImage* image) {
  return tfxInstanceOf(image->page);
}

TfxFile* fileOf(const TfxImage* image) {
  return image->page->doc->file;
}

bool variableStrips(const TfxImage* image) {
  return image->info.rowsPerStrip == 0;
}

// The index of the strip whose first row is row, when rows per strip vary: notStart when
// the row starts no strip, kIoCorrupt when no strip (with rows) is left.
uint32_t variableStripAt(const TfxImage* image, uint32_t row, uint32_t notStart, uint64_t* k) {
  const TfxTiffFields& f = image->fields;
  if (f.stripRowCounts == nullptr) return kIoCorrupt;
  uint64_t sum = 0, i = 0;
  while (i < f.stripRowCountCount && sum < row) sum += f.stripRowCounts[i++];
  if (sum != row) return sum > row ? notStart : kIoCorrupt;
  while (i < f.stripRowCountCount && f.stripRowCounts[i] == 0) ++i;
  if (i >= f.stripRowCountCount) return kIoCorrupt;
  *k = i;
  return kIoOk;
}

// Strips of one plane: the bound of strip indices.
uint64_t stripsPerPlane(TfxImage* image) {
  TfxTiffFields& f = image->fields;
  uint32_t rps = image->info.rowsPerStrip;
  if (rps == 0) return f.stripRowCountCount;
  return (uint64_t{image->info.height} + rps - 1) / rps;
}

// Where strip (or tile) k lies.
uint32_t locateIndex(TfxImage* image, uint64_t k, uint32_t* offset, uint32_t* byteCount) {
  *offset = 0;
  *byteCount = 0;
  const TfxTiffFields& f = image->fields;
  if (f.stripOffsets != nullptr && f.stripByteCounts != nullptr) {
    if (k >= f.stripOffsetCount || k >= f.stripByteCountCount) return kIoCorrupt;
    *offset = f.stripOffsets[k];
    *byteCount = f.stripByteCounts[k];
    return kIoOk;
  }
  if (f.tileOffsets != nullptr && f.tileByteCounts != nullptr) {
    // Tiles are read as strips (tile k is strip k), which holds only for tiles as wide as the
    // image; narrower (or wider) tiles would need assembling, which this reader does not do.
    if (f.tileWidth != image->info.width) return kIoNotSupported;
    if (k >= f.tileOffsetCount || k >= f.tileByteCountCount) return kIoCorrupt;
    *offset = f.tileOffsets[k];
    *byteCount = f.tileByteCounts[k];
    return kIoOk;
  }
  return tfxClassAllowsAbsentStrips(image->page->doc->docClass) ? kIoOk : kIoCorrupt;
}

// The strip index of the strip starting at row (rows per strip fixed: any row of it).
uint32_t stripIndexOf(TfxImage* image, uint32_t row, uint64_t* k) {
  if (variableStrips(image)) return variableStripAt(image, row, kIoBadParam, k);
  TfxTiffFields& f = image->fields;
  uint32_t rps = image->info.rowsPerStrip;
  *k = row / rps;
  if (f.stripCount == 0) {
    uint64_t n = (uint64_t{image->info.height} + rps - 1) / rps;
    f.stripCount = static_cast<uint32_t>(n > 0xFFFFFFFFu ? 0xFFFFFFFFu : n);
  }
  // A row of the image that no strip holds: the file's strips do not cover its height.
  if (*k < f.stripCount) return kIoOk;
  return row < image->info.height ? kIoCorrupt : kIoBadParam;
}

// Reads count bytes at offset into the image's strip buffer (grown when too small) and puts
// them in MSB-first bit order.
uint32_t readStripBytes(TfxImage* image, uint32_t offset, uint32_t count, uint8_t** buffer,
                        uint32_t* capacity) {
  if (count == 0) return kIoOk;
  TfxFile* file = fileOf(image);
  uint32_t rc = tfxProbe(file, offset, count);
  if (rc != kIoOk) return rc;
  uint16_t fillOrder = image->fields.fillOrder;
  if (fillOrder != kFillOrderMsbFirst && fillOrder != kFillOrderLsbFirst) return kIoNotSupported;
  if (*buffer == nullptr || *capacity < count) {
    TfxInstance* instance = instanceOf(image);
    tfxFree(instance, *buffer);
    *buffer = nullptr;
    *capacity = 0;
    *buffer = static_cast<uint8_t*>(tfxAlloc(instance, count));
    if (*buffer == nullptr) return kIoNoMemory;
    *capacity = count;
  }
  rc = tfxReadAt(file, offset, *buffer, count);
  if (rc != kIoOk) return rc;
  if (fillOrder == kFillOrderLsbFirst) wp_TfxReverseBits(*buffer, count);
  return kIoOk;
}

uint64_t leftFrameBytes(const TfxPlanes& p) {
  return uint64_t{p.frame} * p.depth / 8;
}

// The bytes of a row from its first image pixel to the end of its line.
uint64_t rowRoom(const TfxPlanes& p) {
  uint64_t left = leftFrameBytes(p);
  return p.bytesPerLine > left ? p.bytesPerLine - left : 0;
}

// Uncompressed rows: every channel's rows follow the previous channel's in the strip; each row
// lands in the target as 32-bit words, the first byte of the file in the most significant bits.
uint32_t wp_TfxCopyRawRows(IPWState* state, const uint8_t* data, uint64_t size, uint64_t sourceRow,
                           uint32_t rowCount, const TfxPlanes& target, uint32_t targetRow,
                           uint32_t firstChannel, uint32_t channelCount, uint32_t* rowsDone) {
  *rowsDone = 0;
  uint64_t words = (sourceRow + 3) / 4;
  if (words * 4 > rowRoom(target) || words > 0x7FFFFFFF) return kIoBadParam;
  if (sourceRow != 0 && data != nullptr) {
    // The scratch row comes from the standard heap, not the instance's allocator: it lives for
    // this call only and belongs to no document record.
    size_t scratchBytes = 0;
    if (!sizeFromU64(words * 4, &scratchBytes)) return kIoNoMemory;
    auto* scratch = static_cast<uint8_t*>(malloc(scratchBytes));
    if (scratch == nullptr) return kIoNoMemory;
    IpSwapRowFn swap = nullptr;
    ip_getSwapRowFunc(state, 0, 2, nullptr, nullptr, &swap);
    for (uint32_t c = 0; c < channelCount; ++c) {
      uint8_t* base = target.start[firstChannel + c] + uint64_t{targetRow} * target.bytesPerLine;
      for (uint32_t r = 0; r < rowCount; ++r) {
        uint64_t at = (uint64_t{c} * rowCount + r) * sourceRow;
        if (at >= size) {
          // Rows a short strip does not reach are cleared.
          for (; r < rowCount; ++r) memset(base + uint64_t{r} * target.bytesPerLine, 0, words * 4);
          break;
        }
        uint64_t n = size - at < sourceRow ? size - at : sourceRow;
        memset(scratch, 0, words * 4);
        memcpy(scratch, data + at, n);
        swap(state, scratch, base + uint64_t{r} * target.bytesPerLine, static_cast<int32_t>(words));
      }
    }
    free(scratch);
  }
  *rowsDone = rowCount;
  return kIoOk;
}

bool photometricInverts(uint16_t pi) {
  return pi == kPhotometricBlackIsZero || pi == kPhotometricYCbCr || pi == kPhotometricCieLab ||
         pi == kPhotometricIccLab || pi == kPhotometricItuLab;
}

// The colour conversions a decoded strip needs.
uint32_t colourFlags(const TfxImage* image, uint32_t code, uint32_t type, uint32_t mode) {
  const TfxTiffFields& f = image->fields;
  uint16_t pi = f.photometric;
  bool reversed = (mode & kTfxReadReversed) != 0;
  if (type == kDocGray4) reversed = !reversed;
  uint32_t flags = 0;
  if (type >= kDocBilevel && type <= kDocGray8) {
    bool invert = reversed ? pi == kPhotometricWhiteIsZero : photometricInverts(pi);
    if (invert) flags |= kTfxColorInvert;
  }
  bool labCoded = f.compression == kTiffCompressionNone || f.compression == kTiffCompressionJpeg;
  if (type == kDocRgb24) {
    if (f.planarConfig != kPlanarSeparate && (mode & kTfxReadPlanar) == 0 &&
        code == kCompressionNone) {
      flags |= kTfxColorChunkyToPlanes;
    }
    if (labCoded && pi == kPhotometricCieLab) flags |= kTfxColorCieLabToRgb;
    if (labCoded && pi == kPhotometricIccLab) flags |= kTfxColorIccLabToRgb;
    if (labCoded && pi == kPhotometricItuLab) flags |= kTfxColorItuLabToRgb;
  }
  if (type == kDocGray8 && labCoded && pi == kPhotometricItuLab) flags |= kTfxColorItuLabToRgb;
  return flags;
}

// RGB strips that this reader cannot lay out as the read mode asks.
bool rgbRefused(const TfxImage* image, uint32_t code, uint32_t type, uint32_t mode) {
  if (type != kDocRgb24) return false;
  bool planar = image->fields.planarConfig == kPlanarSeparate;
  bool planarWanted = (mode & kTfxReadPlanar) != 0;
  bool rawOrJpeg = code == kCompressionNone || code == kCompressionJpeg;
  return (planar && planarWanted && rawOrJpeg) || (!planar && !planarWanted && !rawOrJpeg);
}

// The CCITT strip decoders (codes 2, 4 and 8): the decoder state is made at the image's first
// CCITT strip and kept until the read finishes.  The rows are the target's from targetRow on;
// the decoder is given their framed start, 32 pixels to the left.
uint32_t decodeCcittStrip(IPWState* state, TfxImage* image, uint32_t code, const uint8_t* data,
                          uint32_t size, const TfxPlanes& target, uint32_t targetRow,
                          uint32_t rowCount) {
  const TfxImageInfo& info = image->info;
  uint32_t t4 = image->fields.t4Options;
  // The decoder writes the words of the image's pixels and nothing to their left or right, so
  // a target without a frame serves as well as a framed one.  A CCITT strip of an image that
  // is not bilevel, or wider than the decoders' rows, comes from a damaged directory.
  if (target.depth != 1 || uint64_t{info.width} + 64 > 0x0FFFFF00u) return kIoCorrupt;
  if (rowRoom(target) < (uint64_t{info.width} + 31) / 32 * 4 || target.width < info.width ||
      target.bytesPerLine > 0x7FFFFFFF) {
    return kIoBadParam;
  }
  int32_t twoDimensional =
      code == kCompressionT4 ? static_cast<int32_t>(t4 & kT4TwoDimensional) : 1;
  int32_t eolMode = code == kCompressionT6 ? 2 : ((t4 & kT4FillBits) != 0 ? 0 : 2);
  IoCcittStripFn decode = code == kCompressionMH   ? i_decompressRowsMH
                          : code == kCompressionT4 ? i_decodeMRStrip
                                                   : i_decodeMMRStrip;
  int32_t framedWidth = static_cast<int32_t>(info.width + 64);
  if (image->ccitt == nullptr) {
    TfxInstance* instance = instanceOf(image);
    uint32_t bytes = 0;
    uint32_t rc = i_getCCITTDecStateSize(state, framedWidth, &bytes);
    if (rc != kIoOk) return rc;
    auto* node = static_cast<TfxCcittNode*>(tfxAlloc(instance, sizeof(TfxCcittNode)));
    void* buffer = tfxAlloc(instance, bytes);
    if (node == nullptr || buffer == nullptr) {
      tfxFree(instance, node);
      tfxFree(instance, buffer);
      return kIoNoMemory;
    }
    rc = i_initCCITTDecState(state, static_cast<CCITTDecodeState*>(buffer), framedWidth,
                             twoDimensional, eolMode, static_cast<int32_t>(bytes));
    if (rc != kIoOk) {
      tfxFree(instance, node);
      tfxFree(instance, buffer);
      return rc;
    }
    node->buffer = buffer;
    image->ccitt = node;
  }
  auto* ds = static_cast<CCITTDecodeState*>(image->ccitt->buffer);
  IoStripRows rows{target.start[0] + uint64_t{targetRow} * target.bytesPerLine - 4, rowCount,
                   static_cast<uint32_t>(target.bytesPerLine)};
  // A T.4 strip that ends in an end-of-block code is not a T.4 strip, and more input wanted
  // after the last byte is a strip that ends before its rows: ioCcittResult makes both
  // corrupt data.
  return ioDecodeCcittStrip(state, decode, ds, rows, data, size, ioCcittResult);
}

uint32_t wp_TfxDecompressStripMH(IPWState* state, TfxImage* image, const uint8_t* data,
                                 uint32_t size, const TfxPlanes& target, uint32_t targetRow,
                                 uint32_t rowCount) {
  return decodeCcittStrip(state, image, kCompressionMH, data, size, target, targetRow, rowCount);
}

uint32_t wp_TfxDecompressStripMR(IPWState* state, TfxImage* image, const uint8_t* data,
                                 uint32_t size, const TfxPlanes& target, uint32_t targetRow,
                                 uint32_t rowCount) {
  return decodeCcittStrip(state, image, kCompressionT4, data, size, target, targetRow, rowCount);
}

uint32_t wp_TfxDecompressStripMMR(IPWState* state, TfxImage* image, const uint8_t* data,
                                  uint32_t size, const TfxPlanes& target, uint32_t targetRow,
                                  uint32_t rowCount) {
  return decodeCcittStrip(state, image, kCompressionT6, data, size, target, targetRow, rowCount);
}

// The rows a strip's (or tile's) stream may be coded with: the file's RowsPerStrip or
// TileLength as written, which a tile, or a last strip coded at the full strip height, holds
// also where the image ends within it (the image's own rows per strip are cut to its height).
uint32_t codedStripRows(const TfxImage* image) {
  const TfxTiffFields& f = image->fields;
  if (f.stripOffsets == nullptr && f.tileOffsets != nullptr && f.tileLength != 0) {
    return f.tileLength;
  }
  return f.rowsPerStrip != 0 ? f.rowsPerStrip : image->info.rowsPerStrip;
}

// The answer for a JPEG strip: a target the stream cannot fill is the image's sample layout
// against its stream, damaged data like every failure of the library on the stream's bytes.
uint32_t jpegStripResult(uint32_t rc) {
  return rc == kIoBadParam ? kIoCorrupt : rc;
}

// JPEG strips (code 16), with the image's JPEGTables read before the strip's bytes (no joined
// copy of the two is made).  A stream the library refuses, or one the target cannot take, is
// damaged data (the rows it did not fill are cleared all the same); what the library recovers
// from with a warning (data cut short, which it pads; extraneous bytes before a marker) decodes
// as libtiff decodes it.
uint32_t wp_TfxDecompressStripJPEG(IPWState* state, TfxImage* image, uint32_t type,
                                   const uint8_t* data, uint32_t size, pixr* target,
                                   uint32_t targetRow, uint32_t rowCount) {
  TfxPlanes tp = tfxPlanesOf(target);
  const int32_t mode = tfxJpegModeOf(tp.channels, type);
  uint16_t pi = image->fields.photometric;
  uint32_t flags = pi == kPhotometricCieLab || pi == kPhotometricIccLab
                       ? 8
                       : (pi == kPhotometricItuLab ? 16 : 0);
  IoJpegTarget t{};
  for (uint32_t c = 0; c < tp.channels; ++c) {
    t.start[c] = tp.start[c] + uint64_t{targetRow} * tp.bytesPerLine;
  }
  t.bytesPerLine = tp.bytesPerLine;
  t.channels = tp.channels;
  t.depth = tp.depth;
  t.width = tp.width;
  t.overhang = 0;
  t.room = tp.height - targetRow;
  // The image's JPEGTables stream is read before the strip's bytes, as one stream.
  const uint64_t tablesLength = image->jpegTables != nullptr ? image->jpegTablesLength : 0;
  return jpegStripResult(
      ioDecodeJpegStrip(state, image->jpegTables, tablesLength, data, size, mode, flags, t,
                        IoJpegLimits{tp.width, 0, codedStripRows(image)}, rowCount));
}

// One strip as the decoders of the table take it: the rows from targetRow on, rowCount of them.
struct StripCall {
  IPWState* state;
  TfxImage* image;
  uint32_t type;
  const uint8_t* data;
  uint32_t size;
  pixr* target;
  const TfxPlanes& planes;
  uint32_t targetRow;
  uint32_t rowCount;
};

using StripDecoder = IoStripDecoder<StripCall>;

// Token and JBIG2 strips: the reader draws none (the rows stay cleared, done stays 0).
uint32_t detokenize(const StripCall& c, uint32_t*) {
  return wp_TfxDetokenizeImage(c.state, c.image, c.data, c.size, c.target, c.targetRow, c.rowCount);
}

constexpr StripDecoder kStripDecoders[] = {
    {kCompressionNone,
     [](const StripCall& c, uint32_t* done) {
       return wp_TfxCopyRawRows(c.state, c.data, c.size, c.image->bytesPerSampleRow, c.rowCount,
                                c.planes, c.targetRow, 0, c.planes.channels, done);
     },
     true},
    {kCompressionMH,
     [](const StripCall& c, uint32_t* done) {
       *done = c.rowCount;
       return wp_TfxDecompressStripMH(c.state, c.image, c.data, c.size, c.planes, c.targetRow,
                                      c.rowCount);
     },
     false},
    {kCompressionT4,
     [](const StripCall& c, uint32_t* done) {
       *done = c.rowCount;
       return wp_TfxDecompressStripMR(c.state, c.image, c.data, c.size, c.planes, c.targetRow,
                                      c.rowCount);
     },
     false},
    {kCompressionT6,
     [](const StripCall& c, uint32_t* done) {
       *done = c.rowCount;
       return wp_TfxDecompressStripMMR(c.state, c.image, c.data, c.size, c.planes, c.targetRow,
                                       c.rowCount);
     },
     false},
    {kCompressionJpeg,
     [](const StripCall& c, uint32_t* done) {
       *done = c.rowCount;
       return wp_TfxDecompressStripJPEG(c.state, c.image, c.type, c.data, c.size, c.target,
                                        c.targetRow, c.rowCount);
     },
     true},
    {kCompressionToken1, detokenize, false},
    {kCompressionToken2, detokenize, false},
    {kCompressionJbig2, detokenize, false},
};

// Makes (or remakes, when it is too small for n rows) the image's strip cache and decodes the
// strip starting at row into it.
uint32_t fillCache(IPWState* own, TfxImage* image, uint32_t row, uint32_t n) {
  if (image->cache != nullptr && tfxPlanesOf(image->cache).height < n) {
    image->cacheRows = 0;
    uint32_t rc = w_destroyPixr(own, &image->cache);
    image->cache = nullptr;
    if (rc != kIoOk) return rc;
  }
  image->cacheRows = 0;
  if (image->cache == nullptr) {
    const TfxImageInfo& info = image->info;
    uint32_t rc =
        tfxMakeImagePixr(own, info.width, n, info.type, info.xRes, info.yRes, &image->cache);
    if (rc != kIoOk) return rc;
  }
  uint32_t count = n, done = 0;
  uint32_t rc = wp_TfxReadStripToPixr(image, image->cache, 0, row, &count, &done);
  if (rc != kIoOk) return rc;
  image->cacheFirstRow = row;
  image->cacheRows = done;
  return kIoOk;
}

// Puts the instance's own library state back when a decode that swapped in the caller's ends.
class StateSwap {
 public:
  StateSwap(TfxInstance* instance, IPWState* state) : instance_(instance), saved_(instance->state) {
    instance->state = state;
  }
  ~StateSwap() { instance_->state = saved_; }
  StateSwap(const StateSwap&) = delete;
  StateSwap& operator=(const StateSwap&) = delete;

 private:
  TfxInstance* instance_;
  IPWState* saved_;
};

}  // namespace

// ---- helpers shared by the strip units ----

TfxPlanes tfxPlanesOf(pixr* p) {
  TfxPlanes r{};
  if (p == nullptr) return r;
  uint32_t channels = p->channelCount <= 1 ? 1 : p->channelCount;
  if (channels > 3) channels = 3;
  pixr* first = p->channelCount <= 1 ? p : p->channels[0];
  if (first == nullptr) return r;
  for (uint32_t c = 0; c < channels; ++c) {
    pixr* ch = p->channelCount <= 1 ? p : p->channels[c];
    if (ch == nullptr || ch->data == nullptr) return TfxPlanes{};
    r.start[c] =
        ch->data + int64_t{ch->frame} * ch->bytesPerLine + int64_t{ch->frame} * ch->depth / 8;
  }
  r.channels = channels;
  r.bytesPerLine = first->bytesPerLine > 0 ? static_cast<uint64_t>(first->bytesPerLine) : 0;
  r.width = first->width > 0 ? static_cast<uint32_t>(first->width) : 0;
  r.height = first->height > 0 ? static_cast<uint32_t>(first->height) : 0;
  r.depth = first->depth > 0 ? static_cast<uint32_t>(first->depth) : 0;
  r.frame = first->frame > 0 ? static_cast<uint32_t>(first->frame) : 0;
  return r;
}

uint32_t tfxColorSpaceOfType(uint32_t type) {
  return type == kDocRgb24 ? kPixrColorRgb
                           : (type >= kDocBilevel && type <= kDocPalette8 ? kPixrColorSingle : 6);
}

uint32_t tfxMakeImagePixr(IPWState* state, uint32_t width, uint32_t height, uint32_t type,
                          uint32_t xRes, uint32_t yRes, pixr** out) {
  *out = nullptr;
  uint32_t bits = ioBitsOfType(type);
  if (bits == 0) return kIoNotSupported;
  // The sizes come from the file: an image of no rows or columns, or larger than any page this
  // reader shows, is damaged, and refused before its memory is taken.
  if (width == 0 || height == 0 || width > 0x7FFFFF00u || height > 0x7FFFFF00u) return kIoCorrupt;
  uint64_t framedBytes = (uint64_t{width} + 2 * kPixrFrame) * bits / 8 *
                         (uint64_t{height} + 2 * kPixrFrame) * ioChannelsOfType(type);
  if (framedBytes > kMaxDecodedBytes) return kIoNoMemory;
  uint32_t colorSpace = tfxColorSpaceOfType(type);
  return w_createMultiPixr(state, static_cast<int32_t>(width), static_cast<int32_t>(height),
                           static_cast<int32_t>(bits), fixedResolution(xRes), fixedResolution(yRes),
                           kPixrFrame, static_cast<int32_t>(ioChannelsOfType(type)), colorSpace,
                           nullptr, out);
}

uint32_t tfxStripRows(TfxImage* image, uint32_t row, uint32_t* strip, uint32_t* rows) {
  *strip = 0;
  *rows = 0;
  const TfxImageInfo& info = image->info;
  if (row >= info.height) return kIoOk;
  uint64_t k = 0, n = 0;
  if (variableStrips(image)) {
    uint32_t rc = variableStripAt(image, row, kIoSequence, &k);
    if (rc != kIoOk) return rc;
    n = image->fields.stripRowCounts[k];
  } else {
    k = row / info.rowsPerStrip;
    uint32_t known = image->fields.stripCount;
    uint64_t count = known != 0 ? known : stripsPerPlane(image);
    if (k >= count) return kIoCorrupt;
    n = info.rowsPerStrip;
  }
  if (n > info.height - row) n = info.height - row;
  *strip = static_cast<uint32_t>(k);
  *rows = static_cast<uint32_t>(n);
  return kIoOk;
}

// ---- locating and reading stored strips ----

uint32_t wp_TfxGetStripLocation(TfxImage* image, uint32_t row, uint32_t* offset,
                                uint32_t* byteCount) {
  *offset = 0;
  *byteCount = 0;
  if (!variableStrips(image) && image->info.height == 0) return kIoOk;
  uint64_t k = 0;
  uint32_t rc = stripIndexOf(image, row, &k);
  if (rc != kIoOk) return rc;
  return locateIndex(image, k, offset, byteCount);
}

uint32_t wp_TfxReadCompressedStrip(TfxImage* image, uint32_t row, uint8_t** buffer,
                                   uint32_t* capacity, uint32_t* bytesRead) {
  *bytesRead = 0;
  uint32_t offset = 0, count = 0;
  uint32_t rc = wp_TfxGetStripLocation(image, row, &offset, &count);
  if (rc != kIoOk) return rc;
  rc = readStripBytes(image, offset, count, buffer, capacity);
  if (rc != kIoOk) return rc;
  *bytesRead = count;
  return kIoOk;
}

// ---- the decoder dispatch ----

uint32_t wp_TfxClearPixrRegion(IPWState*, pixr* p, uint32_t x, uint32_t y, uint32_t width,
                               uint32_t height) {
  TfxPlanes pl = tfxPlanesOf(p);
  if (pl.channels == 0) return kIoBadParam;
  if (y >= pl.height) return kIoOk;
  uint64_t bottom = uint64_t{y} + height < pl.height ? uint64_t{y} + height : pl.height;
  // Whole 32-bit words from the one holding pixel x to the one holding the last image pixel.
  uint64_t first = uint64_t{x} * pl.depth / 32 * 4;
  uint64_t end = (uint64_t{pl.width} * pl.depth + 31) / 32 * 4;
  if (first >= end) return kIoOk;
  (void)width;
  for (uint32_t c = 0; c < pl.channels; ++c) {
    for (uint64_t r = y; r < bottom; ++r) {
      memset(pl.start[c] + r * pl.bytesPerLine + first, 0, end - first);
    }
  }
  return kIoOk;
}

uint32_t wp_TfxDecompressStrip(IPWState* state, TfxImage* image, uint32_t compression,
                               uint32_t type, uint32_t mode, const uint8_t* data, uint32_t size,
                               uint32_t targetRow, uint32_t width, uint32_t rowCount, pixr* target,
                               uint32_t* rowsDecoded) {
  if (rowsDecoded != nullptr) *rowsDecoded = 0;
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  if (data == nullptr || target == nullptr || rowsDecoded == nullptr) return kIoBadParam;
  TfxPlanes tp = tfxPlanesOf(target);
  uint32_t bits = ioBitsOfType(type);
  if (tp.channels != ioChannelsOfType(type) || bits == 0 || tp.depth != bits ||
      targetRow >= tp.height) {
    return kIoBadParam;
  }
  if (rowCount > tp.height - targetRow) rowCount = tp.height - targetRow;
  // RGB strips that cannot be laid out as the read mode asks are refused before any decoder
  // writes into the planes.
  if (rgbRefused(image, compression, type, mode)) return kIoNotSupported;
  if (compression == kCompressionJpeg && (type == kDocBilevel || type == kDocCmyk4))
    return kIoNotSupported;  // no 1-bit JPEG
  const StripDecoder* decoder = ioFindStripDecoder(kStripDecoders, compression);
  if (decoder == nullptr || !decoder->definesRows) {
    wp_TfxClearPixrRegion(state, target, 0, targetRow, width, rowCount);
  }
  if (decoder == nullptr) return kIoNotSupported;
  uint32_t done = 0;
  rc = decoder->decode(StripCall{state, image, type, data, size, target, tp, targetRow, rowCount},
                       &done);
  if (rc != kIoOk) return rc;
  *rowsDecoded = done;
  uint32_t flags = colourFlags(image, compression, type, mode);
  if (flags != 0 && done != 0) return wp_TfxConvertColor(image, target, flags, targetRow, done);
  return kIoOk;
}

// ---- strips into pixr records ----

namespace {

// Fills rows of a view of a caller's rows (no frame, which the library's fill needs) with one
// value a channel, as that fill leaves a framed image: every pixel of the width takes the
// value, the pixels past it in the row's last word stay clear.  Whole words at once.
uint32_t fillViewRows(pixr* target, uint32_t firstRow, uint32_t rowCount, const uint8_t* values) {
  const TfxPlanes tp = tfxPlanesOf(target);
  if (tp.depth != 1 && tp.depth != 4 && tp.depth != 8) return kIoBadParam;
  const uint32_t rows = firstRow < tp.height ? std::min(rowCount, tp.height - firstRow) : 0;
  const uint64_t bits = uint64_t{tp.width} * tp.depth;
  const uint32_t mask = (1u << tp.depth) - 1;
  for (uint32_t c = 0; c < tp.channels; ++c) {
    const uint32_t v = tp.depth == 1 ? (values[c] != 0 ? 1 : 0) : values[c] & mask;
    const uint32_t word = v * (0xFFFFFFFFu / mask);  // the value in every pixel of a word
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* row = tp.start[c] + (uint64_t{firstRow} + r) * tp.bytesPerLine;
      std::memset(row, static_cast<int>(word & 0xFF), bits / 32 * 4);
      if (bits % 32 != 0) store32(row + bits / 32 * 4, word & ~(0xFFFFFFFFu >> (bits % 32)));
    }
  }
  return kIoOk;
}

// One plane strip of a planar JPEG image (a one-component stream) into channel c from
// targetRow on.  A stream the channel cannot take, or one that fails, is damaged data.
uint32_t decodeJpegPlane(IPWState* state, TfxImage* image, const uint8_t* data, uint32_t size,
                         const TfxPlanes& tp, uint32_t c, uint32_t targetRow, uint32_t rows) {
  IoJpegTarget t{};
  t.start[0] = tp.start[c] + uint64_t{targetRow} * tp.bytesPerLine;
  t.bytesPerLine = tp.bytesPerLine;
  t.channels = 1;
  t.depth = 8;
  t.width = tp.width;
  t.room = tp.height - targetRow;
  const uint64_t tablesLength = image->jpegTables != nullptr ? image->jpegTablesLength : 0;
  return jpegStripResult(ioDecodeJpegStrip(state, image->jpegTables, tablesLength, data, size,
                                           kIoJpegGray8, 0, t,
                                           IoJpegLimits{tp.width, 0, codedStripRows(image)}, rows));
}

}  // namespace

uint32_t wp_TfxReadStripToPixr(TfxImage* image, pixr* target, uint32_t targetRow, uint32_t firstRow,
                               uint32_t* rowCount, uint32_t* rowsDone) {
  *rowsDone = 0;
  IPWState* state = nullptr;
  uint32_t rc = wp_TfxIPWState(image->page->doc, &state);
  if (rc != kIoOk) return rc;
  const TfxImageInfo& info = image->info;
  const TfxTiffFields& f = image->fields;
  uint64_t k = 0;
  if (variableStrips(image)) {
    rc = variableStripAt(image, firstRow, kIoSequence, &k);
    if (rc != kIoOk) return rc;
    if (*rowCount != f.stripRowCounts[k] && uint64_t{firstRow} + *rowCount != info.height) {
      return kIoBadParam;
    }
  } else {
    uint32_t rps = info.rowsPerStrip;
    if (firstRow % rps != 0 ||
        (*rowCount != rps && uint64_t{firstRow} + *rowCount != info.height)) {
      return kIoBadParam;
    }
  }
  uint32_t offset = 0, count = 0;
  rc = wp_TfxGetStripLocation(image, firstRow, &offset, &count);
  if (rc != kIoOk) return rc;
  if (stripIndexOf(image, firstRow, &k) != kIoOk) return kIoCorrupt;

  // Separate planes of raw or JPEG samples: strip k of plane c is strip k + c x (strips of a
  // plane), decoded into channel c.
  const bool planarJpeg = info.compression == kCompressionJpeg;
  bool planar = info.type == kDocRgb24 && f.planarConfig == kPlanarSeparate &&
                (info.compression == kCompressionNone || planarJpeg) &&
                (image->readMode & kTfxReadPlanar) == 0;
  // YCbCr planes would need their own colour conversion, which no strip road has.
  if (planar && planarJpeg && f.photometric == kPhotometricYCbCr) return kIoNotSupported;
  if (count == 0 && !planar) {
    // An absent strip takes the image's DefaultImageColor (bilevel: its first value set or
    // not; otherwise the T.42 Lab colour in sRGB), or 0.
    uint8_t values[3] = {0, 0, 0};
    if (tfxHas(f, kFDefaultImageColor) && f.defaultImageColorCount != 0) {
      const uint16_t* d = f.defaultImageColor;
      if (info.type == kDocBilevel) {
        values[0] = d[0] != 0 ? 1 : 0;
      } else {
        uint32_t n = f.defaultImageColorCount;
        ItuLabToSrgb(d[0], n > 1 ? d[1] : 0, n > 2 ? d[2] : 0, &values[0], &values[1], &values[2],
                     nullptr);
      }
    }
    IPRect rect{nullptr,
                nullptr,
                0,
                static_cast<int32_t>(targetRow),
                static_cast<int32_t>(tfxPlanesOf(target).width),
                static_cast<int32_t>(*rowCount > 0x7FFFFFFF ? 0x7FFFFFFF : *rowCount),
                0};
    rc = tfxPlanesOf(target).frame == 0 ? fillViewRows(target, targetRow, *rowCount, values)
                                        : w_fillRect(state, target, &rect, values);
    if (rc != kIoOk) return rc;
    *rowsDone = *rowCount;
    *rowCount = 0;
    return kIoOk;
  }

  uint32_t done = 0;
  if (planar) {
    // Each plane strip into its own channel; the colour flags are those of any raw strip.
    TfxPlanes tp = tfxPlanesOf(target);
    if (tp.channels != 3 || tp.depth != 8 || targetRow >= tp.height) return kIoBadParam;
    uint32_t rows = *rowCount < tp.height - targetRow ? *rowCount : tp.height - targetRow;
    wp_TfxClearPixrRegion(state, target, 0, targetRow, info.width, rows);
    uint64_t perPlane = stripsPerPlane(image);
    for (uint32_t c = 0; c < 3; ++c) {
      rc = locateIndex(image, k + c * perPlane, &offset, &count);
      if (rc == kIoOk) {
        rc = readStripBytes(image, offset, count, &image->stripBuffer, &image->stripCapacity);
      }
      if (rc == kIoOk && count != 0 && planarJpeg) {
        rc = decodeJpegPlane(state, image, image->stripBuffer, count, tp, c, targetRow, rows);
      } else if (rc == kIoOk && count != 0) {
        rc = wp_TfxCopyRawRows(state, image->stripBuffer, count, image->bytesPerSampleRow, rows, tp,
                               targetRow, c, 1, &done);
      }
      if (rc != kIoOk) return rc;
    }
    done = rows;
    uint32_t flags = colourFlags(image, 1, 7, image->readMode);
    if (flags != 0) rc = wp_TfxConvertColor(image, target, flags, targetRow, done);
  } else {
    rc = readStripBytes(image, offset, count, &image->stripBuffer, &image->stripCapacity);
    if (rc != kIoOk) return rc;
    rc = wp_TfxDecompressStrip(state, image, info.compression, info.type, image->readMode,
                               image->stripBuffer, count, targetRow, info.width, *rowCount, target,
                               &done);
  }
  if (rc != kIoOk) return rc;
  if (done == 0) return kIoCorrupt;
  if (done > *rowCount) return kIoInternal;
  *rowsDone = done;
  *rowCount -= done;
  return kIoOk;
}

uint32_t wp_TfxCopyCachedRows(TfxImage* image, pixr* target, uint32_t* targetRow, uint32_t* row,
                              uint32_t* rowsDone, uint32_t* rowsLeft) {
  if (image->cache == nullptr || *rowsLeft == 0 || *row < image->cacheFirstRow ||
      uint64_t{*row} >= uint64_t{image->cacheFirstRow} + image->cacheRows) {
    return kIoOk;
  }
  TfxPlanes src = tfxPlanesOf(image->cache);
  TfxPlanes dst = tfxPlanesOf(target);
  if (*targetRow >= dst.height) return kIoOk;
  uint32_t n = image->cacheFirstRow + image->cacheRows - *row;
  if (n > *rowsLeft) n = *rowsLeft;
  if (n > dst.height - *targetRow) n = dst.height - *targetRow;
  uint64_t bytes = (image->bytesPerSampleRow + 3) / 4 * 4;
  if (bytes > rowRoom(dst)) bytes = rowRoom(dst);
  if (bytes > rowRoom(src)) bytes = rowRoom(src);
  uint32_t channels = src.channels < dst.channels ? src.channels : dst.channels;
  for (uint32_t c = 0; c < channels; ++c) {
    for (uint32_t r = 0; r < n; ++r) {
      memcpy(dst.start[c] + uint64_t{*targetRow + r} * dst.bytesPerLine,
             src.start[c] + uint64_t{*row - image->cacheFirstRow + r} * src.bytesPerLine, bytes);
    }
  }
  *targetRow += n;
  *row += n;
  *rowsDone += n;
  *rowsLeft -= n;
  return kIoOk;
}

uint32_t wp_TfxDecodeStrip(IPWState* state, TfxImage* image, uint32_t firstRow, uint32_t rowCount,
                           pixr* target, uint32_t targetRow, uint32_t* rowsDone) {
  *rowsDone = 0;
  if ((image->flags & kTfxImageReading) == 0) return kIoSequence;
  if (target == nullptr) return kIoBadParam;
  IPWState* own = nullptr;
  uint32_t rc = wp_TfxIPWState(image->page->doc, &own);
  if (rc != kIoOk) return rc;
  if (state == nullptr) state = own;
  const TfxImageInfo& info = image->info;
  uint32_t bits = ioBitsOfType(info.type);
  if (firstRow == 0 && (info.type == kDocPalette4 || info.type == kDocPalette8) &&
      target->colormap == nullptr) {
    uint32_t n = 1u << bits;
    PixrColormap* map = nullptr;
    rc = w_createColormap(state, n, &map);
    if (rc != kIoOk) return rc;
    for (uint32_t i = 0; i < n; ++i) {
      memcpy(map->entries + 4 * i, info.palette + 3 * i, 3);
      map->entries[4 * i + 3] = 0;
    }
    rc = w_setPixrColormap(state, target, map);
    if (rc != kIoOk) {
      w_destroyColormap(state, &map);
      return rc;
    }
  }
  StateSwap swap(instanceOf(image), state);
  TfxPlanes tp = tfxPlanesOf(target);
  uint32_t row = firstRow, tr = targetRow, copied = 0;
  uint32_t left = rowCount;
  if (row >= info.height || tr >= tp.height) left = 0;
  if (left > info.height - row) left = info.height - row;
  if (left > tp.height - tr) left = tp.height - tr;
  // A target whose rows hold a strip's rows takes whole strips straight from the decoder.
  const bool direct =
      target != image->cache && rowRoom(tp) >= (uint64_t{image->bytesPerSampleRow} + 3) / 4 * 4;
  wp_TfxCopyCachedRows(image, target, &tr, &row, &copied, &left);
  while (left > 0) {
    uint32_t k = 0, n = 0;
    rc = tfxStripRows(image, row, &k, &n);
    if (rc != kIoOk || n == 0) break;
    bool start = variableStrips(image) || row % info.rowsPerStrip == 0;
    if (start && n <= left && direct) {
      uint32_t count = n, done = 0;
      rc = wp_TfxReadStripToPixr(image, target, tr, row, &count, &done);
      if (rc != kIoOk) break;
      row += done;
      tr += done;
      copied += done;
      left -= done < left ? done : left;
      continue;
    }
    rc = fillCache(own, image, row, n);
    if (rc != kIoOk) break;
    wp_TfxCopyCachedRows(image, target, &tr, &row, &copied, &left);
  }
  wp_TfxCopyCachedRows(image, target, &tr, &row, &copied, &left);
  *rowsDone = copied;
  return rc;
}

// ---- layers ----

uint32_t wp_TfxReadLayer(IPWState* state, TfxImage* image, pixr* target, uint32_t* rows) {
  *rows = 0;
  TfxPage* page = image->page;
  if ((page->flags & kTfxPageLoaded) == 0) return kIoSequence;
  uint32_t layer = image->info.layer;
  if (layer < 1 || layer > page->layerCountLength || page->layerCounts == nullptr) {
    return kIoBadParam;
  }
  uint32_t n = page->layerCounts[layer - 1];
  auto describe = [&](uint32_t index, TfxImageInfo* d, TfxImage** out) {
    uint32_t rc =
        TFX_GetImageInfo(page, layer, index, &d->x, &d->y, &d->xRes, &d->yRes, &d->width,
                         &d->height, &d->rowsPerStrip, &d->compression, &d->type, nullptr, out);
    return rc >= kIoWrongKind ? kIoOk : rc;
  };
  // Decodes one image of the layer whole into a target.
  auto decodeWhole = [&](TfxImage* im, pixr* into, uint32_t* done) {
    uint32_t rc = TFX_ImageReadStart(im, 0);
    if (rc != kIoOk) return rc;
    rc = wp_TfxDecodeStrip(state, im, 0, im->info.height, into, 0, done);
    uint32_t finish = TFX_ImageReadFinish(im);
    return rc != kIoOk ? rc : finish;
  };
  if (n == 1) {
    TfxImageInfo d{};
    TfxImage* only = nullptr;
    uint32_t rc = describe(0, &d, &only);
    if (rc != kIoOk) return rc;
    uint32_t done = 0;
    rc = decodeWhole(only, target, &done);
    *rows = done;
    return rc;
  }
  uint32_t ux = 0, uy = 0, uxr = 0, uyr = 0, uw = 0, uh = 0, codes = 0, utype = 0;
  uint8_t palette[768];
  TfxImage* first = nullptr;
  uint32_t rc = TFX_GetLayerInfo(page, layer, &ux, &uy, &uxr, &uyr, &uw, &uh, &codes, &utype,
                                 palette, &first);
  if (rc != kIoOk && rc < kIoWrongKind) return rc;
  if (first != image) return kIoInternal;
  if (tfxPlanesOf(target).height != uh) return kIoBadParam;
  const TfxImageInfo& pageInfo = page->pageImage->info;
  uint64_t pxr = ioResolutionOrDefault(pageInfo.xRes), pyr = ioResolutionOrDefault(pageInfo.yRes);
  static constexpr uint32_t kOrder[] = {
      kCompressionMH,    kCompressionT4,          kCompressionT6,
      kCompressionNone,  kCompressionToken1,      kCompressionToken2,
      kCompressionJbig2, kCompressionJbig2Marked, kCompressionJpeg};
  for (uint32_t code : kOrder) {
    for (uint32_t i = 0; i < n; ++i) {
      TfxImageInfo d{};
      TfxImage* im = nullptr;
      rc = describe(i, &d, &im);
      if (rc != kIoOk) return rc;
      if (d.compression != code) continue;
      if (d.x < ux || d.y < uy) return kIoInternal;
      uint64_t dx = (uint64_t{d.x} - ux) * d.xRes / pxr;
      uint64_t dy = (uint64_t{d.y} - uy) * d.yRes / pyr;
      if (dx + d.width > uw || dy + d.height > uh) return kIoInternal;
      pixr* part = nullptr;
      rc = tfxMakeImagePixr(state, d.width, d.height, d.type, d.xRes, d.yRes, &part);
      if (rc != kIoOk) return rc;
      uint32_t done = 0;
      rc = decodeWhole(im, part, &done);
      if (rc == kIoOk) {
        rc = w_rasterop(state, 0, 0, part, code == kCompressionJpeg ? kRopSrc : kRopOr,
                        static_cast<int32_t>(dx), static_cast<int32_t>(dy),
                        static_cast<int32_t>(d.width), static_cast<int32_t>(d.height), target);
      }
      w_destroyPixr(state, &part);
      if (rc != kIoOk) return rc;
    }
  }
  *rows = uh;
  return kIoOk;
}

// ---- the end of a read ----

uint32_t wp_TfxFreeStripState(TfxImage* image) {
  TfxInstance* instance = instanceOf(image);
  uint32_t rc = kIoOk;
  if (image->cache != nullptr) {
    IPWState* own = nullptr;
    rc = wp_TfxIPWState(image->page->doc, &own);
    if (rc == kIoOk) rc = w_destroyPixr(own, &image->cache);
    image->cache = nullptr;
  }
  image->cacheFirstRow = 0;
  image->cacheRows = 0;
  tfxFree(instance, image->stripBuffer);
  image->stripBuffer = nullptr;
  image->stripCapacity = 0;
  for (TfxCcittNode* node = image->ccitt; node != nullptr;) {
    TfxCcittNode* next = node->next;
    tfxFree(instance, node->buffer);
    tfxFree(instance, node);
    node = next;
  }
  image->ccitt = nullptr;
  return rc;
}
