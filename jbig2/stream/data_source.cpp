// data_source.cpp: the byte source every reader of the library takes its input from.
//
// A DataSource is a window of bytes with an optional refill function; the reader's layer road
// gives the whole stream as one window and no refill, so the end of the window is the end of
// the stream.  Multi-byte fields are big-endian.
//
//   dsPeekByte, _dsGetc, dsRead, dsGetByte, dsGetU16, dsGetU32, dsSkip,
//   dsInitVekEncode_MQDecoder, dsMQDecoderFill, dsFinalVekEncode_MQDecoder
//
// Notes
//   1. The MQ decoder's hand-over is kept for its interface only: the decoder is not provided,
//      its finishing form answers NULL, so the hand-back fails with kJb2NullPointer.  No
//      handler starts the decoder (arithmetic coding is refused before it would be).

#include <cstring>

#include "jbig2/jb2.h"
#include "jbig2/not_provided/not_provided.h"

int32_t dsPeekByte(DataSource* source, int32_t* out) {
  if (source->pos < source->end) {
    *out = source->data[source->pos];
    return kJb2Ok;
  }
  *out = -1;
  if (source->refill == nullptr) return vekReport(source->state, kJb2NullPointer);
  const int32_t rc = source->refill(source);
  if (rc != kJb2Ok) return rc;
  if (source->pos < source->end) *out = source->data[source->pos];
  return kJb2Ok;
}

int32_t _dsGetc(DataSource* source, uint8_t* out) {
  if (source->refill == nullptr) return vekReport(source->state, kJb2NullPointer);
  const int32_t rc = source->refill(source);
  if (rc != kJb2Ok) return rc;
  if (source->pos >= source->end) return vekReport(source->state, kJb2ShortRead);
  *out = source->data[source->pos++];
  return kJb2Ok;
}

int32_t dsRead(DataSource* source, uint32_t n, uint8_t* buffer, uint32_t* got) {
  uint32_t done = 0;
  while (source->end - source->pos < n - done) {
    const uint32_t have = source->end - source->pos;
    if (have != 0) std::memcpy(buffer + done, source->data + source->pos, have);
    done += have;
    source->pos = source->end;
    int32_t rc = kJb2NullPointer;
    if (source->refill == nullptr) {
      vekReport(source->state, rc);
    } else {
      rc = source->refill(source);
      // A refill that gives nothing would loop for ever: it ends the read.
      if (rc == kJb2Ok && source->pos >= source->end) rc = vekReport(source->state, kJb2ShortRead);
    }
    if (rc != kJb2Ok) {
      if (got != nullptr) *got = done;
      return rc;
    }
  }
  if (n - done != 0) std::memcpy(buffer + done, source->data + source->pos, n - done);
  source->pos += n - done;
  if (got != nullptr) *got = n;
  return kJb2Ok;
}

int32_t dsGetByte(DataSource* source, uint8_t* out) {
  if (source->pos < source->end) {
    *out = source->data[source->pos++];
    return kJb2Ok;
  }
  return _dsGetc(source, out);
}

namespace {

int32_t getField(DataSource* source, uint32_t n, uint32_t* out) {
  uint8_t b[4] = {};
  uint32_t got = 0;
  const int32_t rc = dsRead(source, n, b, &got);
  if (rc != kJb2Ok) return rc;
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = v << 8 | b[i];
  *out = v;
  return kJb2Ok;
}

}  // namespace

int32_t dsGetU16(DataSource* source, uint16_t* out) {
  uint32_t v = 0;
  const int32_t rc = getField(source, 2, &v);
  if (rc == kJb2Ok) *out = static_cast<uint16_t>(v);
  return rc;
}

int32_t dsGetU32(DataSource* source, uint32_t* out) {
  return getField(source, 4, out);
}

int32_t dsSkip(DataSource* source, uint32_t n) {
  if (dsLeft(source) < n) {
    source->pos = source->end;
    return vekReport(source->state, kJb2ShortRead);
  }
  source->pos += n;
  return kJb2Ok;
}

void dsInitVekEncode_MQDecoder(DataSource* source, MqDecoder* decoder) {
  VekEncode_mqdInit(decoder, source->data + source->pos, source->end - source->pos, dsMQDecoderFill,
                    source, source->state);
}

// Answers 1 with the source's new window from its start, 0 when there is none.
int32_t dsMQDecoderFill(const uint8_t** bytes, uint32_t* length, void* context) {
  auto* source = static_cast<DataSource*>(context);
  if (source->refill == nullptr) {
    vekReport(source->state, kJb2NullPointer);
    return 0;
  }
  if (source->refill(source) != kJb2Ok) return 0;
  *bytes = source->data;
  *length = source->end;
  return 1;
}

int32_t dsFinalVekEncode_MQDecoder(DataSource* source, MqDecoder* decoder) {
  const uint8_t* stop = VekEncode_mqdFinishSW(decoder);
  if (stop == nullptr) return vekReport(source->state, kJb2NullPointer);
  source->pos = static_cast<uint32_t>(stop - source->data);
  return kJb2Ok;
}
