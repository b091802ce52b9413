// vudstrip.cpp: VUDA strips: locating and reading them, the instance's library state, the read
// operations that hand strips out, and the strip-decoder dispatch.
//
//   wp_VudIpwMalloc, wp_VudIpwCalloc, wp_VudIpwRealloc, wp_VudIpwFree, wp_VudIPWState,
//   wp_VudFreeStripState, wp_VudGetStripLocation, wp_VudReadCompressedStrip,
//   VUD_GetCompressedStripSize, VUD_CompressedReadStrip, VUD_ImageReadStrip,
//   VUD_ImageReadLayer, VUD_Decompress, VUD_GetImageStats, wp_VudDecompressStrip,
//   wp_VudReadLayer, w_VudConvertImage, wp_VudPcToPixr
//
// Notes
//   1. The library-state hooks keep each block's size in a header of their own, so realloc
//      works whatever allocator the instance was given (the guarded allocator's header is not
//      relied upon).
//   2. A strip's bytes are read only after the stream is known to hold them: a strip that runs
//      past the end of the file is a short read (2000) before anything is allocated.

#include <cstdio>
#include <cstring>

#include "doclayer/iobytes.h"
#include "doclayer/vudint.h"
#include "imagelib/ipwstate.h"

// ---- the instance's library state ----

namespace {

// Finds where an image's strips lie in the file, reports their stored sizes and reads their bytes
// still compressed. The size query, the compressed read and the image statistics check the handle
// first and then share one lookup from row to strip, which takes its answer from the strip tables
// or else the tile tables. The strip buffer and its capacity belong to the caller and are passed
// back in, so one allocation serves many strips. The image library's state is made on first
// request and kept in the instance, with its memory drawn from the instance through the hooks
// here. The decoding entry points end in kIoNotSupported once their checks pass.
constexpr size_t kHookHeader = 8;

// Stores the size in the 8 bytes before the pointer it returns, so a block from here must go back
// through wp_VudIpwFree or wp_VudIpwRealloc, which step back over that header.
void* wp_VudIpwMalloc(size_t size, uint32_t flag, void* user) {
  auto* instance = static_cast<VudInstance*>(user);
  // The limit keeps size plus header within 32 bits: the largest request, 0xFFFFFF00, becomes
  // 0xFFFFFF08.
  if (flag != 0 || instance == nullptr || size > 0xFFFFFF00u) return nullptr;
  auto* p = static_cast<uint8_t*>(vudMalloc(instance, size + kHookHeader));
  if (p == nullptr) return nullptr;
  uint64_t s = size;
  memcpy(p, &s, sizeof s);
  return p + kHookHeader;
}

void* wp_VudIpwCalloc(size_t count, size_t size, uint32_t flag, void* user) {
  // Dividing the limit avoids overflow in count * size; with size 16 the largest count accepted is
  // 0x0FFFFFF0. The test for zero comes first because it guards the division.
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

// Always moves to a new block, even when shrinking. A null block makes it a plain allocation, and
// size 0 still yields a block rather than a free. If the allocation fails, the old block is
// untouched and still the caller's.
void* wp_VudIpwRealloc(void* block, size_t size, uint32_t flag, void* user) {
  auto* instance = static_cast<VudInstance*>(user);
  if (flag != 0 || instance == nullptr) return nullptr;
  uint64_t old = 0;
  if (block != nullptr) memcpy(&old, static_cast<uint8_t*>(block) - kHookHeader, sizeof old);
  void* fresh = wp_VudIpwMalloc(size, 0, user);
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
    // Copies the smaller of the two sizes: growing from 100 to 300 bytes copies 100 and leaves the
    // other 200 uninitialised.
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
  // Later calls for documents of the same instance get the same state back.
  if (instance->state == nullptr) {
    // Both sets of hooks receive the instance as their user pointer, which is how each hook finds
    // the allocator to use.
    rc = w_createState(wp_VudIpwMalloc, wp_VudIpwCalloc, wp_VudIpwRealloc, wp_VudIpwFree, instance,
                       wp_VudIpwMalloc, wp_VudIpwCalloc, wp_VudIpwRealloc, wp_VudIpwFree, instance,
                       nullptr, stderr, 0, nullptr, nullptr, &instance->state);
    if (rc != kIoOk) return rc;
    // Set only on the path that creates the state here, after creation has succeeded.
    instance->madeState = 1;
  }
  *state = instance->state;
  return kIoOk;
}

uint32_t wp_VudFreeStripState(VudImage* image) {
  VudInstance* instance = vudInstanceOf(image->page->doc);
  vudFree(instance, image->stripBuffer);
  image->stripBuffer = nullptr;
  image->stripCapacity = 0;
  image->stripBytes = 0;
  if (image->decoder != nullptr) {
    // The decoder's buffer goes first, since its pointer is held in the decoder itself.
    vudFree(instance, image->decoder->buffer);
    vudFree(instance, image->decoder);
    image->decoder = nullptr;
  }
  image->cacheFirstRow = 0;
  image->cacheRows = 0;
  return kIoOk;
}

// ---- strip location ----

namespace {

// Turns a row into a strip index by division, so any row of a strip finds it: with 16 rows per
// strip, row 35 gives strip 2. Both results stay 0 on failure.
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
    // Checked before either table is indexed. With a stripCount of 0 every strip is refused here,
    // even if tables are present.
    if (strip >= t.stripCount) return kIoBadParam;
    if (haveStrips) {
      *offset = t.stripOffsets[strip];
      *byteCount = t.stripByteCounts[strip];
      return kIoOk;
    }
    // Tile tables are only indexed within the count they were read with.
    if (haveTiles && strip < t.tileCount) {
      *offset = t.tileOffsets[strip];
      *byteCount = t.tileByteCounts[strip];
      return kIoOk;
    }
    return kIoCorrupt;
  }
  if (strip == 0) return kIoCorrupt;
  // Rounds up so that a partial last strip counts: 100 rows at 32 per strip give (100 + 31) / 32 =
  // 4. The 64-bit sum cannot wrap.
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
  // A buffer that is large enough is reused: with a capacity of 4096, a strip of 1000 bytes fits
  // but one of 5000 replaces the buffer. The old contents are not kept, and pointer and capacity
  // are cleared before allocating so that they still agree if it fails.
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
  // An empty strip succeeds with a byteCount of 0 and no file access; *buffer may still be null
  // then.
  if (count == 0) return kIoOk;
  if (wp_VudSeek(file, offset) != kIoOk) return kIoSeekFailed;
  // On a failed read byteCount stays 0, but the buffer remains allocated and the caller still has
  // to release it.
  if (wp_VudReadBytes(file, *buffer, count) != kIoOk) return kIoShortRead;
  *byteCount = count;
  return kIoOk;
}

}  // namespace

uint32_t VUD_GetCompressedStripSize(VudImage* image, uint32_t row, uint32_t* size) {
  if (size != nullptr) *size = 0;
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  if ((image->flags & kVudImageRead) == 0) return kIoSequence;
  uint32_t rps = image->desc.rowsPerStrip;
  if (rps == 0) return kIoInternal;
  // Only the first row of a strip is accepted, although the lookup itself would take any row.
  if (row % rps != 0) return kIoBadParam;
  uint32_t offset = 0, count = 0;
  rc = wp_VudGetStripLocation(image, row, &offset, &count);
  // size may be null, in which case the call only tells whether the strip can be located.
  if (rc == kIoOk && size != nullptr) *size = count;
  return rc;
}

uint32_t VUD_CompressedReadStrip(VudImage* image, uint32_t row, uint32_t rowCount, uint8_t** buffer,
                                 uint32_t* capacity, uint32_t* byteCount) {
  if (byteCount != nullptr) *byteCount = 0;
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  if ((image->flags & kVudImageReading) == 0) return kIoSequence;
  // Tested after the handle and the reading flag, so those errors are reported ahead of a missing
  // pointer.
  if (buffer == nullptr || capacity == nullptr || byteCount == nullptr) return kIoBadParam;
  uint32_t rps = image->desc.rowsPerStrip;
  if (rps == 0) return kIoCorrupt;
  // A row inside a strip is refused when the request spans a full strip's rows or ends exactly at
  // the image's last row. With 16 rows per strip and height 40, row 8 with 16 rows and row 36 with
  // 4 rows both fail, while row 8 with 4 rows passes and reads the whole of strip 0.
  if (row % rps != 0 && (rowCount == rps || uint64_t{row} + rowCount == image->desc.height)) {
    return kIoBadParam;
  }
  return wp_VudReadCompressedStrip(image, row, buffer, capacity, byteCount);
}

uint32_t VUD_GetImageStats(VudImage* image, uint32_t* totalBytes, uint32_t* idCount, uint32_t** ids,
                           uint32_t** sizes) {
  if (totalBytes != nullptr) *totalBytes = 0;
  if (idCount != nullptr) *idCount = 0;
  if (ids != nullptr) *ids = nullptr;
  if (sizes != nullptr) *sizes = nullptr;
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  uint32_t rps = image->desc.rowsPerStrip;
  if (rps == 0) return kIoInternal;
  uint64_t total = 0;
  // The 64-bit counter keeps row += rps from wrapping when the height is close to the 32-bit
  // limit, which would otherwise restart the loop.
  for (uint64_t row = 0; row < image->desc.height; row += rps) {
    uint32_t offset = 0, count = 0;
    rc = wp_VudGetStripLocation(image, static_cast<uint32_t>(row), &offset, &count);
    // One strip that cannot be located fails the whole call, and totalBytes stays 0 instead of
    // giving a partial sum.
    if (rc != kIoOk) return rc;
    total += count;
  }
  // The sum is held in 64 bits and saturates at 0xFFFFFFFF rather than wrapping to a small number.
  if (totalBytes != nullptr) *totalBytes = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
  return kIoOk;
}

// ---- decoding (needs the image library's pixr records) ----

uint32_t VUD_ImageReadStrip(VudImage* image, uint32_t, uint32_t, uint8_t**, uint32_t, uint32_t,
                            uint32_t* rowsRead) {
  if (rowsRead != nullptr) *rowsRead = 0;
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  if ((image->flags & kVudImageReading) == 0) return kIoSequence;
  return kIoNotSupported;
}

uint32_t VUD_ImageReadLayer(VudImage* image, uint32_t, uint8_t*, uint32_t, uint32_t* rowsWritten) {
  if (rowsWritten != nullptr) *rowsWritten = 0;
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  // Tests the page's started flag, whereas the strip reads test the image's own reading flag.
  if ((image->page->flags & kVudPageStarted) == 0) return kIoSequence;
  return kIoNotSupported;
}

uint32_t VUD_Decompress(VudImage* image, uint32_t, uint32_t, uint32_t, const uint8_t*,
                        uint32_t size, uint32_t, uint32_t, uint32_t, uint8_t**, uint32_t,
                        uint32_t* rowsWritten) {
  if (rowsWritten != nullptr) *rowsWritten = 0;
  uint32_t rc = wp_VudCheckHandle(image);
  if (rc != kIoOk) return rc;
  // Empty input is a success with no rows written, decided before the unsupported answer.
  if (size == 0) return kIoOk;
  return kIoNotSupported;
}

uint32_t wp_VudDecompressStrip(IPWState*, VudImage*, uint32_t, uint32_t, uint32_t, const uint8_t*,
                               uint32_t, uint32_t, uint32_t, uint32_t, pixr*,
                               uint32_t* rowsDecoded) {
  // The count is cleared although the call fails, so a caller that reads it regardless sees no
  // rows.
  if (rowsDecoded != nullptr) *rowsDecoded = 0;
  return kIoNotSupported;
}

uint32_t wp_VudReadLayer(IPWState*, VudImage*, pixr*, uint32_t* rows) {
  if (rows != nullptr) *rows = 0;
  return kIoNotSupported;
}

uint32_t w_VudConvertImage(IPWState*, pixr*, uint32_t, uint32_t) {
  return kIoNotSupported;
}
uint32_t wp_VudPcToPixr(IPWState*, pixr*) {
  return kIoNotSupported;
}
