// source_manager.cpp: the callback source manager: the compressed bytes come 4096 at a time from the
// caller's read callback.
//
// The record and its buffer live in the library's permanent pool, so they survive the restart
// after a tables-only stream and are reused by a later install on the same decompressor.  The
// source never suspends: at the end of the data it supplies an EOI marker with the library's
// premature-end warning, and a failing callback ends the decode with the callback's own code.
//
//   jdx_setCallbackSource, jdx_setSourceHandle; private: initSource, fillBuffer, skipData,
//   termSource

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
  if (filled == 0) {
    if (src->startOfInput) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    filled = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = filled;
  src->startOfInput = FALSE;
  return TRUE;
}

void skipData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  CallbackSource* src = sourceOf(cinfo);
  while (static_cast<size_t>(count) > src->pub.bytes_in_buffer) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    fillBuffer(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<size_t>(count);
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

}  // namespace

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
