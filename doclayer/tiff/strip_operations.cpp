// strip_operations.cpp: the TIFF / TIFF-FX reader's strip operations: starting and finishing a
// read, decoded rows into the caller's buffers, strips as stored, a whole layer as one picture,
// caller-supplied strip bytes, and the statistics of an image's strips.
//
//   TFX_ImageReadStart, TFX_GetCompressedStripSize, TFX_CompressedReadStrip,
//   TFX_ImageReadStrip, wp_TfxCopyStripRows, TFX_ImageReadFinish, TFX_ImageReadLayer,
//   TFX_Decompress, TFX_GetImageStats
//
// An image is idle or reading: TFX_ImageReadStart enters the reading state, the strip
// operations need it (else kIoSequence), and TFX_ImageReadFinish frees the strip buffer, the strip
// cache and the CCITT decoder state and leaves it.
//
// Notes
//   1. Images of types kDocRgb12 and kDocCmyk4 to kDocCmyk32 have no strip cache this reader
//      can fill: a request for their rows answers kIoNotSupported, never a success without
//      rows, so that no caller waits for rows that cannot come.
//   2. Rows are copied into caller buffers at most up to the row's end in the source (its first
//      image pixel to the end of its line), never into the next row.
//   3. A whole layer is read into the caller's rows without a layer image of its own: a layer
//      of one image through the strip reads (straight from the decoder where the rows hold a
//      strip's rows), a composed layer put together in a view of the rows when they hold the
//      layer's rows as whole words (cleared first: the images are ORed in).  Only rows that
//      cannot take the layer's as they are (and the 12-bit colour type, which has no row
//      reads) take a composed copy.

#include <cstring>

#include "doclayer/common/rows_view.h"
#include "doclayer/tiff/tfx_internal.h"
#include "imagelib/pixr.h"

namespace {

bool cacheHolds(const TfxImage* image, uint32_t row) {
  return image->cache != nullptr && row >= image->cacheFirstRow &&
         uint64_t{row} < uint64_t{image->cacheFirstRow} + image->cacheRows;
}

uint64_t rowRoom(const TfxPlanes& p) {
  uint64_t left = uint64_t{p.frame} * p.depth / 8;
  return p.bytesPerLine > left ? p.bytesPerLine - left : 0;
}

bool readsRows(uint32_t type) {
  return (type >= kDocBilevel && type <= kDocPalette8) || type == kDocRgb24;
}

// A strip starts at row (the row is that strip's first).
bool startsStrip(const TfxImage* image, uint32_t row) {
  const TfxImageInfo& info = image->info;
  return info.rowsPerStrip == 0 || row % info.rowsPerStrip == 0;
}

// The caller's rows take an image's rows as a pixr record's: word-aligned whole words, at least
// as many as a row of width pixels of the type holds.
bool rowsTakeImage(uint8_t* const* planes, uint32_t channels, uint32_t width, uint32_t type,
                   uint32_t bytesPerRow) {
  uint64_t rowBytes = (uint64_t{width} * ioBitsOfType(type) + 31) / 32 * 4;
  if (rowBytes == 0 || bytesPerRow % 4 != 0 || bytesPerRow < rowBytes || bytesPerRow > 0x7FFFFFFF) {
    return false;
  }
  for (uint32_t c = 0; c < channels; ++c) {
    if (reinterpret_cast<uintptr_t>(planes[c]) % 4 != 0) return false;
  }
  return true;
}

// The bytes a decoded strip row takes in a caller's row: what a copy from the cache writes.
uint64_t stripRowBytes(const TfxImage* image) {
  return (uint64_t{image->bytesPerSampleRow} + 3) / 4 * 4;
}

// The request names a whole strip: its first row and its row count (cut at the height).
uint32_t checkWholeStrip(TfxImage* image, uint32_t row, uint32_t rowCount) {
  const TfxImageInfo& info = image->info;
  bool reachesEnd = uint64_t{row} + rowCount == info.height;
  if (info.rowsPerStrip != 0) {
    if (row % info.rowsPerStrip != 0 || (rowCount != info.rowsPerStrip && !reachesEnd)) {
      return kIoBadParam;
    }
    return kIoOk;
  }
  uint32_t k = 0, n = 0;
  uint32_t rc = tfxStripRows(image, row, &k, &n);
  if (rc == kIoSequence) return kIoBadParam;
  if (rc != kIoOk) return rc;
  if (rowCount != image->fields.stripRowCounts[k] && !reachesEnd) return kIoBadParam;
  return kIoOk;
}

}  // namespace

uint32_t TFX_ImageReadStart(TfxImage* image, uint32_t mode) {
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  if (image->flags & kTfxImageReading) return kIoSequence;
  image->readMode = mode;
  image->flags |= kTfxImageReading;
  return kIoOk;
}

uint32_t TFX_GetCompressedStripSize(TfxImage* image, uint32_t row, uint32_t* size) {
  ioClear(size);
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  if (!(image->flags & kTfxImageTreeLoaded)) return kIoSequence;
  uint32_t rps = image->info.rowsPerStrip;
  if (rps != 0 && row % rps != 0) return kIoBadParam;
  uint32_t offset = 0, count = 0;
  rc = wp_TfxGetStripLocation(image, row, &offset, &count);
  if (rc != kIoOk) return rc;
  if (size != nullptr) *size = count;
  return kIoOk;
}

uint32_t TFX_CompressedReadStrip(TfxImage* image, uint32_t row, uint32_t rowCount, uint8_t** buffer,
                                 uint32_t* capacity, uint32_t* byteCount) {
  ioClear(byteCount);
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  if (!(image->flags & kTfxImageReading)) return kIoSequence;
  if (buffer == nullptr || capacity == nullptr || byteCount == nullptr) return kIoBadParam;
  rc = checkWholeStrip(image, row, rowCount);
  if (rc != kIoOk) return rc;
  return wp_TfxReadCompressedStrip(image, row, buffer, capacity, byteCount);
}

uint32_t wp_TfxCopyStripRows(TfxImage* image, uint8_t** planes, uint32_t bytesPerRow, uint32_t* row,
                             uint32_t* bufferRow, uint32_t* rowsLeft, uint32_t* rowsCopied) {
  if (*rowsLeft == 0 || !cacheHolds(image, *row)) return kIoOk;
  TfxPlanes src = tfxPlanesOf(image->cache);
  uint32_t n = image->cacheFirstRow + image->cacheRows - *row;
  if (n > *rowsLeft) n = *rowsLeft;
  uint64_t bytes = (image->bytesPerSampleRow + 3) / 4 * 4;
  if (bytes > bytesPerRow) bytes = bytesPerRow;
  if (bytes > rowRoom(src)) bytes = rowRoom(src);
  for (uint32_t c = 0; c < src.channels; ++c) {
    if (planes[c] == nullptr) return kIoBadParam;
    for (uint32_t r = 0; r < n; ++r) {
      memcpy(planes[c] + (uint64_t{*bufferRow} + r) * bytesPerRow,
             src.start[c] + uint64_t{*row - image->cacheFirstRow + r} * src.bytesPerLine, bytes);
    }
  }
  *row += n;
  *bufferRow += n;
  *rowsLeft -= n;
  *rowsCopied += n;
  return kIoOk;
}

uint32_t TFX_ImageReadStrip(TfxImage* image, uint32_t firstRow, uint32_t rowCount, uint8_t** planes,
                            uint32_t bytesPerRow, uint32_t firstTargetRow, uint32_t* rowsRead) {
  ioClear(rowsRead);
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  if (!(image->flags & kTfxImageReading)) return kIoSequence;
  IPWState* state = nullptr;
  rc = wp_TfxIPWState(image->page->doc, &state);
  if (rc != kIoOk) return rc;
  const TfxImageInfo& info = image->info;
  uint32_t row = firstRow, bufferRow = firstTargetRow, copied = 0;
  uint32_t left = row < info.height ? rowCount : 0;
  if (left > info.height - row) left = info.height - row;
  if (left != 0 && !readsRows(info.type)) return kIoNotSupported;
  if (left != 0 && planes == nullptr) return kIoBadParam;
  while (left > 0) {
    rc = wp_TfxCopyStripRows(image, planes, bytesPerRow, &row, &bufferRow, &left, &copied);
    if (rc != kIoOk || left == 0) break;
    uint32_t k = 0, n = 0;
    rc = tfxStripRows(image, row, &k, &n);
    if (rc != kIoOk || n == 0) break;
    if (n <= left && startsStrip(image, row) && bytesPerRow >= stripRowBytes(image)) {
      // The whole strip is wanted and the caller's rows hold its rows: it is decoded (or, absent,
      // filled) straight into them.
      IoRowsView view;
      pixr* rows =
          ioMakeRowsView(&view, planes, ioChannelsOfType(info.type), info.width, bufferRow + n,
                         ioBitsOfType(info.type), bytesPerRow, tfxColorSpaceOfType(info.type));
      if (rows == nullptr || uint64_t{bufferRow} + n > 0x7FFFFFFF) {
        rc = kIoBadParam;
        break;
      }
      uint32_t count = n, done = 0;
      rc = wp_TfxReadStripToPixr(image, rows, bufferRow, row, &count, &done);
      if (rc != kIoOk) break;
      if (done > left) done = left;
      row += done;
      bufferRow += done;
      left -= done;
      copied += done;
      continue;
    }
    if (image->cache != nullptr && tfxPlanesOf(image->cache).height < n) {
      if (image->cacheRows != 0 &&
          uint64_t{image->cacheFirstRow} + image->cacheRows > uint64_t{row}) {
        rc = kIoInternal;
        break;
      }
      image->cacheRows = 0;
      rc = w_destroyPixr(state, &image->cache);
      image->cache = nullptr;
      if (rc != kIoOk) break;
    }
    if (image->cache == nullptr) {
      rc = tfxMakeImagePixr(state, info.width, n, info.type, info.xRes, info.yRes, &image->cache);
      if (rc != kIoOk) break;
    }
    image->cacheRows = 0;
    uint32_t count = n, done = 0;
    rc = wp_TfxReadStripToPixr(image, image->cache, 0, row, &count, &done);
    if (rc != kIoOk) break;
    image->cacheFirstRow = row;
    image->cacheRows = done;
  }
  if (rowsRead != nullptr) *rowsRead = copied;
  return rc;
}

uint32_t TFX_ImageReadFinish(TfxImage* image) {
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  if (!(image->flags & kTfxImageReading)) return kIoSequence;
  rc = wp_TfxFreeStripState(image);
  image->flags &= ~kTfxImageReading;
  return rc;
}

uint32_t TFX_ImageReadLayer(TfxImage* image, uint32_t rowCount, uint8_t** planes,
                            uint32_t bytesPerRow, uint32_t* rowsWritten) {
  ioClear(rowsWritten);
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  TfxPage* page = image->page;
  if (!(page->flags & kTfxPageLoaded)) return kIoSequence;
  uint32_t ux = 0, uy = 0, uxr = 0, uyr = 0, uw = 0, uh = 0, codes = 0, type = 0;
  uint8_t palette[768];
  TfxImage* first = nullptr;
  rc = TFX_GetLayerInfo(page, image->info.layer, &ux, &uy, &uxr, &uyr, &uw, &uh, &codes, &type,
                        palette, &first);
  if (rc != kIoOk && rc < kIoWrongKind) return rc;
  if (type == kDocPalette8) return kIoNotSupported;
  if (first != image) return kIoInternal;
  uint32_t channels = ioChannelsOfType(type);
  if (rowCount != uh || uint64_t{bytesPerRow} >= 32 * uint64_t{uw} || planes == nullptr) {
    return kIoBadParam;
  }
  for (uint32_t c = 0; c < channels; ++c) {
    if (planes[c] == nullptr) return kIoBadParam;
  }
  IPWState* state = nullptr;
  rc = wp_TfxIPWState(page->doc, &state);
  if (rc != kIoOk) return rc;
  const uint32_t number = image->info.layer;
  const uint32_t images = number >= 1 && number <= page->layerCountLength && page->layerCounts
                              ? page->layerCounts[number - 1]
                              : 0;
  uint32_t rows = 0;
  IoRowsView view;
  pixr* layer = nullptr;  // the layer's own image: only for rows that cannot take its rows
  pixr* rowsView = images > 1 && rowsTakeImage(planes, channels, uw, type, bytesPerRow)
                       ? ioMakeRowsView(&view, planes, channels, uw, uh, ioBitsOfType(type),
                                        bytesPerRow, tfxColorSpaceOfType(type))
                       : nullptr;
  if (images == 1 && readsRows(type) && image->info.width == uw && image->info.height == uh) {
    rc = TFX_ImageReadStart(image, 0);
    if (rc == kIoOk) {
      rc = TFX_ImageReadStrip(image, 0, uh, planes, bytesPerRow, 0, &rows);
      uint32_t finished = TFX_ImageReadFinish(image);
      if (rc == kIoOk) rc = finished;
    }
  } else if (rowsView != nullptr) {
    const uint64_t rowBytes = (uint64_t{uw} * ioBitsOfType(type) + 31) / 32 * 4;
    for (uint32_t c = 0; c < channels; ++c) {
      for (uint32_t r = 0; r < uh; ++r) memset(planes[c] + uint64_t{r} * bytesPerRow, 0, rowBytes);
    }
    rc = wp_TfxReadLayer(state, image, rowsView, &rows);
  } else {
    rc = tfxMakeImagePixr(state, uw, uh, type, uxr, uyr, &layer);
    if (rc == kIoOk) rc = wp_TfxReadLayer(state, image, layer, &rows);
    if (rc == kIoOk && rows == uh) {
      TfxPlanes pl = tfxPlanesOf(layer);
      uint64_t bytes = rowRoom(pl) < bytesPerRow ? rowRoom(pl) : bytesPerRow;
      for (uint32_t c = 0; c < pl.channels; ++c) {
        for (uint32_t r = 0; r < uh; ++r) {
          memcpy(planes[c] + uint64_t{r} * bytesPerRow, pl.start[c] + uint64_t{r} * pl.bytesPerLine,
                 bytes);
        }
      }
    }
  }
  if (rc == kIoOk && rows != uh) rc = kIoInternal;
  if (rc == kIoOk && rowsWritten != nullptr) *rowsWritten = uh;
  uint32_t destroyed = layer != nullptr ? w_destroyPixr(state, &layer) : kIoOk;
  return rc != kIoOk ? rc : destroyed;
}

uint32_t TFX_Decompress(TfxImage* image, uint32_t compression, uint32_t type, uint32_t mode,
                        const uint8_t* data, uint32_t size, uint32_t firstRow, uint32_t width,
                        uint32_t rowCount, uint8_t** planes, uint32_t bytesPerRow,
                        uint32_t* rowsWritten) {
  ioClear(rowsWritten);
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  if (size == 0) return kIoOk;
  if (data == nullptr || planes == nullptr || planes[0] == nullptr || bytesPerRow == 0 ||
      firstRow >= image->info.height || width == 0 || rowCount == 0) {
    return kIoBadParam;
  }
  for (uint32_t c = 1; c < ioChannelsOfType(type); ++c) {
    if (planes[c] == nullptr) return kIoBadParam;
  }
  IPWState* state = nullptr;
  rc = wp_TfxIPWState(image->page->doc, &state);
  if (rc != kIoOk) return rc;
  // Rows that take the image's as they are get the decoder's rows straight, through a view;
  // others a framed image of the strip and a copy.
  uint32_t done = 0;
  IoRowsView view;
  const uint32_t channels = ioChannelsOfType(type);
  pixr* rows = uint64_t{firstRow} + rowCount <= 0x7FFFFFFF &&
                       rowsTakeImage(planes, channels, width, type, bytesPerRow)
                   ? ioMakeRowsView(&view, planes, channels, width, firstRow + rowCount,
                                    ioBitsOfType(type), bytesPerRow, tfxColorSpaceOfType(type))
                   : nullptr;
  if (rows != nullptr) {
    rc = wp_TfxDecompressStrip(state, image, compression, type, mode, data, size, firstRow, width,
                               rowCount, rows, &done);
    if (rc == kIoOk && rowsWritten != nullptr) *rowsWritten = done;
    return rc;
  }
  pixr* p = nullptr;
  rc = tfxMakeImagePixr(state, width, rowCount, type, image->info.xRes, image->info.yRes, &p);
  if (rc != kIoOk) return rc;
  rc = wp_TfxDecompressStrip(state, image, compression, type, mode, data, size, 0, width, rowCount,
                             p, &done);
  if (rc == kIoOk) {
    TfxPlanes pl = tfxPlanesOf(p);
    uint64_t bytes = rowRoom(pl) < bytesPerRow ? rowRoom(pl) : bytesPerRow;
    for (uint32_t c = 0; c < pl.channels; ++c) {
      for (uint32_t r = 0; r < done; ++r) {
        memcpy(planes[c] + (uint64_t{firstRow} + r) * bytesPerRow,
               pl.start[c] + uint64_t{r} * pl.bytesPerLine, bytes);
      }
    }
    if (rowsWritten != nullptr) *rowsWritten = done;
  }
  w_destroyPixr(state, &p);
  return rc;
}

uint32_t TFX_GetImageStats(TfxImage* image, uint32_t* totalBytes, uint32_t* idCount, uint32_t** ids,
                           uint32_t** sizes) {
  ioClear(totalBytes);
  ioClear(idCount);
  ioClear(ids);
  ioClear(sizes);
  uint32_t rc = tfxCheck(image);
  if (rc != kIoOk) return rc;
  TfxInstance* instance = tfxInstanceOf(image->page);
  TfxTiffFields& f = image->fields;
  const TfxImageInfo& info = image->info;
  uint32_t code = info.compression;
  if (code == kCompressionToken1 || code == kCompressionToken2 || code == kCompressionJbig2 ||
      code == kCompressionJbig2Marked) {
    if (f.stripCount == 0 && f.stripRowCounts == nullptr) return kIoInternal;
    if (f.stripOffsets == nullptr || f.stripByteCounts == nullptr || f.stripOffsetCount == 0 ||
        f.stripByteCountCount == 0 || f.stripByteCounts[0] == 0) {
      return kIoCorrupt;
    }
    uint8_t* strip = nullptr;
    uint32_t capacity = 0, bytes = 0;
    rc = wp_TfxReadCompressedStrip(image, 0, &strip, &capacity, &bytes);
    uint16_t n = 0;
    uint32_t* list = nullptr;
    if (rc == kIoOk) rc = TFX_ParseStripHeader(image, strip, bytes, &n, &list, nullptr, nullptr);
    tfxFree(instance, strip);
    if (rc != kIoOk) return rc;
    uint32_t* lengths = nullptr;
    if (n != 0) {
      lengths = static_cast<uint32_t*>(tfxAlloc(instance, 4 * uint64_t{n}));
      if (lengths == nullptr) rc = kIoNoMemory;
    }
    for (uint32_t i = 0; rc == kIoOk && i < n; ++i) {
      rc = wp_TfxGetObjectEntry(image->page->doc, list[i], nullptr, &lengths[i], nullptr, nullptr,
                                nullptr);
    }
    if (rc != kIoOk) {
      tfxFree(instance, list);
      tfxFree(instance, lengths);
      return rc;
    }
    tfxFree(instance, image->statIds);
    tfxFree(instance, image->statSizes);
    image->statIds = list;
    image->statSizes = lengths;
    image->statCount = n;
  }
  uint32_t rps = info.rowsPerStrip;
  if (rps == 0) return kIoInternal;
  uint64_t total = 0;
  bool stored = (f.stripOffsets != nullptr && f.stripByteCounts != nullptr) ||
                (f.tileOffsets != nullptr && f.tileByteCounts != nullptr);
  // Without strip arrays every strip is absent (or the image corrupt): one look decides.
  uint64_t end = stored ? info.height : (info.height != 0 ? 1 : 0);
  for (uint64_t row = 0; row < end; row += rps) {
    uint32_t size = 0;
    rc = TFX_GetCompressedStripSize(image, static_cast<uint32_t>(row), &size);
    if (rc != kIoOk) return rc;
    total += size;
  }
  if (totalBytes != nullptr) *totalBytes = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
  if (idCount != nullptr) *idCount = image->statCount;
  if (ids != nullptr) *ids = image->statIds;
  if (sizes != nullptr) *sizes = image->statSizes;
  return kIoOk;
}
