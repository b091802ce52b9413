// source_manager.cpp: the source managers: the callback source, whose compressed bytes come 4096
// at a time from the caller's read callback, and the memory source, which hands the library the
// caller's bytes where they lie.
//
// The records (and the callback source's buffer) live in the library's permanent pool, so they
// survive the restart after a tables-only stream and are reused by a later install on the same
// decompressor.  Neither source suspends: at the end of the data it supplies an EOI marker with
// the library's premature-end warning (no data at all is "Empty input file"), and a failing
// callback ends the decode with the callback's own code.
//
//   jdx_setCallbackSource, jdx_setSourceHandle, jdx_setMemorySource; private: initSource,
//   fillBuffer, skipData, termSource, fillFromMemory

#include <jerror.h>

#include <cstring>

#include "codecs/jpeg/decompressor.h"

namespace {

// Each callback call asks for 4096 bytes; one fill gathers up to sixteen of them.  The library's
// fast Huffman decoding runs only while the buffer still holds several kilobytes (512 bytes for
// each block of an MCU), so a buffer of a single call would send most MCUs down its slow path.
// The buffer has room for one call beyond the gathering limit, so that every call may be asked
// for the full 4096 bytes wherever the previous one ended.
constexpr uint32_t kCallSize = 4096;
constexpr uint32_t kGatherLimit = 16 * kCallSize;
constexpr uint32_t kBufferSize = kGatherLimit + kCallSize;

struct CallbackSource {
  jpeg_source_mgr pub;
  void* handle;
  IwJpegReadFn readFn;
  IPWState* state;
  JOCTET* buffer;
  boolean startOfInput;
};

CallbackSource* sourceOf(j_decompress_ptr cinfo) {
  return reinterpret_cast<CallbackSource*>(cinfo->src);
}

void initSource(j_decompress_ptr cinfo) {
  sourceOf(cinfo)->startOfInput = TRUE;
}

// The end of the data: the fatal "Empty input file" before any byte, else the premature-end
// warning and an EOI marker of two bytes in room.
void supplyEnd(j_decompress_ptr cinfo, boolean startOfInput, const JOCTET** at, size_t* bytes,
               JOCTET* room) {
  if (startOfInput) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  WARNMS(cinfo, JWRN_JPEG_EOF);
  room[0] = 0xFF;
  room[1] = JPEG_EOI;
  *at = room;
  *bytes = 2;
}

// 1. The buffer is filled call by call until it is full or a call delivers nothing; a callback
//    answer above the size asked for is held to it, so the library never sees more bytes than
//    the buffer holds.
// 2. No data at all is the fatal "Empty input file"; data that ends later becomes an EOI marker,
//    so the library's own end-of-data handling completes the image.
boolean fillBuffer(j_decompress_ptr cinfo) {
  CallbackSource* src = sourceOf(cinfo);
  uint32_t filled = 0;
  while (src->readFn != nullptr && filled < kGatherLimit) {
    uint32_t got = 0;
    const uint32_t code =
        src->readFn(src->state, src->handle, src->buffer + filled, kCallSize, &got);
    if (code != kIpOk) jdxFail(cinfo, code);
    if (got == 0) break;
    filled += got < kCallSize ? got : kCallSize;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = filled;
  if (filled == 0) {
    supplyEnd(cinfo, src->startOfInput, &src->pub.next_input_byte, &src->pub.bytes_in_buffer,
              src->buffer);
  }
  src->startOfInput = FALSE;
  return TRUE;
}

// Skips count bytes, refilling through the installed source as often as it takes (both sources
// supply an EOI marker at the end of the data, so the loop ends).
void skipData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (static_cast<size_t>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    (*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

// Installs the source, allocating its record and buffer on first use; the guard of the calling
// entry is armed.
void install(IPWState* state, j_decompress_ptr cinfo) {
  CallbackSource* src = sourceOf(cinfo);
  if (src == nullptr || src->pub.init_source != initSource) {
    src = static_cast<CallbackSource*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(CallbackSource)));
    memset(src, 0, sizeof *src);
    src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kBufferSize));
    cinfo->src = &src->pub;
  }
  src->pub.init_source = initSource;
  src->pub.fill_input_buffer = fillBuffer;
  src->pub.skip_input_data = skipData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = termSource;
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  src->state = state;
}

// ---- the memory source ----
// The library reads the caller's pieces where they lie, one piece per fill: nothing is copied,
// and its fast Huffman decoding, which needs kilobytes ahead in the buffer, runs up to the last
// few kilobytes of each piece.

struct MemorySource {
  jpeg_source_mgr pub;
  JdxMemoryStream stream;
  uint32_t nextPiece;
  boolean startOfInput;
  JOCTET end[2];  // the EOI supplied after the data
};

MemorySource* memoryOf(j_decompress_ptr cinfo) {
  return reinterpret_cast<MemorySource*>(cinfo->src);
}

void initMemory(j_decompress_ptr cinfo) {
  memoryOf(cinfo)->startOfInput = TRUE;
}

// The next non-empty piece, or the end of the data.
boolean fillFromMemory(j_decompress_ptr cinfo) {
  MemorySource* src = memoryOf(cinfo);
  while (src->nextPiece < 2 && src->stream.size[src->nextPiece] == 0) ++src->nextPiece;
  if (src->nextPiece < 2) {
    src->pub.next_input_byte = src->stream.piece[src->nextPiece];
    src->pub.bytes_in_buffer = static_cast<size_t>(src->stream.size[src->nextPiece]);
    ++src->nextPiece;
  } else {
    supplyEnd(cinfo, src->startOfInput, &src->pub.next_input_byte, &src->pub.bytes_in_buffer,
              src->end);
  }
  src->startOfInput = FALSE;
  return TRUE;
}

}  // namespace

uint32_t jdx_setMemorySource(IPWState* state, j_decompress_ptr cinfo,
                             const JdxMemoryStream& stream) {
  if (cinfo == nullptr || cinfo->err == nullptr || cinfo->global_state == 0) {
    return kJdxInvalidRecord;
  }
  JdxErrorRecord* record = jdxRecord(cinfo);
  if (setjmp(record->recovery) != 0) return record->code;
  MemorySource* src = memoryOf(cinfo);
  if (src == nullptr || src->pub.init_source != initMemory) {
    src = static_cast<MemorySource*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
    cinfo->src = &src->pub;
  }
  memset(src, 0, sizeof *src);
  src->pub.init_source = initMemory;
  src->pub.fill_input_buffer = fillFromMemory;
  src->pub.skip_input_data = skipData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = termSource;
  src->stream = stream;
  return kIpOk;
}

uint32_t jdx_setCallbackSource(IPWState* state, j_decompress_ptr cinfo, void* handle,
                               IwJpegReadFn readFn) {
  const uint32_t rc = jdx_setSourceHandle(state, cinfo, handle);
  if (rc == kIpOk) sourceOf(cinfo)->readFn = readFn;
  return rc;
}

uint32_t jdx_setSourceHandle(IPWState* state, j_decompress_ptr cinfo, void* handle) {
  if (cinfo == nullptr || cinfo->err == nullptr || cinfo->global_state == 0) {
    return kJdxInvalidRecord;
  }
  JdxErrorRecord* record = jdxRecord(cinfo);
  if (setjmp(record->recovery) != 0) return record->code;
  install(state, cinfo);
  sourceOf(cinfo)->handle = handle;
  return kIpOk;
}
