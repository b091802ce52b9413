// jbig2_layer.cpp: decoding a JBIG2 layer image through the JBIG2 library.
//
// The document layer does not decode JBIG2 layers: the reader fetches the strip, the shared
// objects its header names (symbol dictionaries and other segments several strips share) and
// the strip's own segments, joins them into one stream, runs every segment through the JBIG2
// library, draws the immediate regions into a page bitmap and copies the page into the layer
// image.
//
//   ReportDecodeError, MrcDecoder::AssembleJbig2Stream, MrcDecoder::DecodeJbig2Layer
//
// Notes
//   1. The library's segment loop (jb2DecodePage) makes the page: the page information's
//      size, a height of 0xFFFFFFFF (a striped page whose height comes later) taking the layer
//      image's height, filled with its default pixel; immediate text and generic regions are
//      drawn into it.  Its bitmap holds only the part the layer image shows, so a page far
//      larger than the image costs no more than the image.
//   2. The page is copied as far as the layer image reaches: rows past the image's height and
//      pixels past its width are left out, and a page narrower than the image leaves the rest
//      of each row white.
//   3. Result codes: the document layer's through MapIoResult; the library's through
//      MapJbig2Result (not provided: ZK_RESULT_NOSUPPORT, corrupt or truncated data:
//      ZK_RESULT_BADFILEFORMAT); the reader's own allocations (new (std::nothrow), as every
//      block of the reader's classes) ZK_RESULT_OUTOFMEMORY; the copy of the page into the
//      layer image answers for itself, so no decoded page is ever dropped with success.
//   4. Every way out releases what the earlier steps made: the stream buffer, the page and the
//      library state each have one owner in this function.
//   5. The stream holds each shared object once, where the strip's list first names it: a
//      repeated id is neither read again nor joined again.  Its segments would only stand
//      twice in the stream under the same segment numbers, and a reference to them finds the
//      same segment either way (jbig2dec draws such a stream as the stream without the
//      repeats); read again, one large object named 65,535 times would be read and held as
//      often.  The blocks' lengths are summed as they are read, and the stream is refused
//      (out of memory) as soon as the sum passes kMaxBufferBytes, before the next is read.
//      Distinct ids whose entries name the same bytes are the document layer's to refuse: the
//      blocks of one list may not together hold more than the file (a bad file).

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imagelib/pixr.h"
#include "jbig2/jb2.h"
#include "platform/limits.h"
#include "platform/wide_arith.h"
#include "reader/api/vu_api.h"
#include "reader/host/mrc_decoder.h"

namespace {

// The library's reporter: every message goes to the debug log at level 1.
void ReportDecodeError(void* user, int32_t code, const char* text) {
  if (user == nullptr || text == nullptr || code == kJb2Trace) return;
  static_cast<MrcDecoder*>(user)->Log(text);
}

// Copies the page's rows into the layer image, cut to the image (note 3).
int32_t copyPage(IPWState* ipw, const VekImage* page, pixr* target, uint32_t width,
                 uint32_t height) {
  const uint32_t rows =
      static_cast<uint32_t>(page->height) < height ? static_cast<uint32_t>(page->height) : height;
  if (rows == 0) return ZK_RESULT_OK;
  const uint32_t imageRow = RowLengthBytes(1, width);
  const auto pageRow = static_cast<uint32_t>(page->bytesPerRow);
  if (pageRow >= imageRow) {
    return CopyRowsToImage(ipw, reinterpret_cast<const uint8_t*>(imFirstRow(page)), 0, rows, target,
                           0, 1, pageRow);
  }
  size_t paddedBytes = 0;
  if (!sizeFromU64(uint64_t{rows} * imageRow, &paddedBytes)) return ZK_RESULT_OUTOFMEMORY;
  auto* padded = new (std::nothrow) uint8_t[paddedBytes]();
  if (padded == nullptr) return ZK_RESULT_OUTOFMEMORY;
  for (uint32_t y = 0; y < rows; ++y) {
    memcpy(padded + static_cast<size_t>(y) * imageRow, page->rows[y], pageRow);
  }
  const int32_t rc = CopyRowsToImage(ipw, padded, 0, rows, target, 0, 1, imageRow);
  delete[] padded;
  return rc;
}

}  // namespace

int32_t MrcDecoder::AssembleJbig2Stream(LayerImageDesc* desc, uint8_t** stream, uint32_t* length) {
  *stream = nullptr;
  *length = 0;
  uint8_t* strip = nullptr;
  uint32_t stripSize = 0, stripBytes = 0;
  uint16_t idCount = 0;
  uint32_t* ids = nullptr;
  struct Block {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    bool repeat = false;  // an earlier entry of the list names the same object
  };
  Block* blocks = nullptr;
  uint64_t* keys = nullptr;
  auto release = [&](int32_t rc) {
    if (blocks != nullptr) {
      for (uint16_t i = 0; i < idCount; ++i) {
        if (blocks[i].data != nullptr)
          io_->freeMemory(ioInstance_, reinterpret_cast<void**>(&blocks[i].data));
      }
      delete[] blocks;
    }
    delete[] keys;
    if (ids != nullptr) io_->freeMemory(ioInstance_, reinterpret_cast<void**>(&ids));
    if (strip != nullptr) io_->freeMemory(ioInstance_, reinterpret_cast<void**>(&strip));
    return rc;
  };
  uint32_t io =
      io_->compressedReadStrip(desc->docImage, 0, desc->height, &strip, &stripSize, &stripBytes);
  if (io != 0) return release(MapIoResult(io));
  const uint8_t* data = nullptr;
  uint32_t dataLength = 0;
  io = io_->parseStripHeader(desc->docImage, strip, stripBytes, &idCount, &ids, &data, &dataLength);
  if (io != 0) {
    idCount = 0;
    return release(MapIoResult(io));
  }
  blocks = new (std::nothrow) Block[idCount ? idCount : 1];
  keys = new (std::nothrow) uint64_t[idCount ? idCount : 1];
  if (blocks == nullptr || keys == nullptr) return release(ZK_RESULT_OUTOFMEMORY);
  // Repeats, found by sorting (id, position) keys (note 5).
  for (uint32_t i = 0; i < idCount; ++i) keys[i] = uint64_t{ids[i]} << 32 | i;
  std::sort(keys, keys + idCount);
  for (uint32_t k = 1; k < idCount; ++k) {
    if (keys[k] >> 32 == keys[k - 1] >> 32) blocks[static_cast<uint32_t>(keys[k])].repeat = true;
  }
  uint64_t total = dataLength;
  for (uint16_t i = 0; i < idCount && total <= kMaxBufferBytes; ++i) {
    if (blocks[i].repeat) continue;
    uint32_t stored = 0, size = 0, value32 = 0;
    uint16_t value16 = 0;
    io = io_->readDictionaryBlock(document_, ids[i], &blocks[i].data, &stored, &size, &value16,
                                  &value32);
    if (io != 0) return release(MapIoResult(io));
    // The stored length is the block's data; the rest of the entry is not segment data.
    blocks[i].length = stored < size ? stored : size;
    total += blocks[i].length;
  }
  if (total > kMaxBufferBytes) return release(ZK_RESULT_OUTOFMEMORY);
  auto* joined = new (std::nothrow) uint8_t[total ? total : 1];
  if (joined == nullptr) return release(ZK_RESULT_OUTOFMEMORY);
  uint64_t at = 0;
  for (uint16_t i = 0; i < idCount; ++i) {
    if (blocks[i].length != 0) memcpy(joined + at, blocks[i].data, blocks[i].length);
    at += blocks[i].length;
  }
  if (dataLength != 0) memcpy(joined + at, data, dataLength);
  *stream = joined;
  *length = static_cast<uint32_t>(total);
  return release(ZK_RESULT_OK);
}

int32_t MrcDecoder::DecodeJbig2Layer(uint32_t task, LayerImageDesc* desc) {
  pixr* target = nullptr;
  int32_t rc = VU_GetTaskImage(task, &target);
  if (IsSuccessResult(rc) == 0) return rc;
  uint8_t* stream = nullptr;
  uint32_t length = 0;
  rc = AssembleJbig2Stream(desc, &stream, &length);
  if (rc != ZK_RESULT_OK) return rc;
  struct StreamBuffer {
    uint8_t* p;
    ~StreamBuffer() { delete[] p; }
  } streamGuard{stream};

  struct Road {
    VekState* state = nullptr;
    VekImage* page = nullptr;
    ~Road() {
      imFree(page);
      VekState_destroy(&state);
    }
  } road;
  int32_t jrc = VekState_create(&road.state, nullptr, nullptr, this, ReportDecodeError, 0, 0);
  if (jrc == kJb2Ok)
    jrc = jb2DecodePage(road.state, stream, length, desc->height, desc->width, desc->height,
                        &road.page);
  if (jrc != kJb2Ok) return MapJbig2Result(static_cast<uint32_t>(jrc));
  return road.page != nullptr ? copyPage(state_, road.page, target, desc->width, desc->height)
                              : ZK_RESULT_OK;
}
