// segment_writer.cpp: the encoder side of segment headers and of the decoder context.
//
// Segment headers and region information fields are laid out as the reader expects them and
// written through the context's data sink; the sink's operations are not provided, so every
// write fails with kJb2NotProvided at its first sink operation.  Nothing in the decoder
// writes.
//
//   jb2SegmentHeaderBytes, jb2WriteSegmentHeader, jb2WriteSegmentDataLength,
//   jb2WriteRegionInfo, jb2AppendReferredSegments, jb2FileSink, jb2FileGetCounter,
//   jb2FileSetCounter, jb2FileEncoderParams, jb2FileSetEncoderParams
//
// Notes
//   1. Header layout: more than 4 referred segments take the long count form (the count with
//      its top three bits set, then the retain flags, bit 0 the segment's own); referred
//      numbers take 1, 2 or 4 bytes as the segment's number is at most 256, at most 65536 or
//      larger; the page association takes 4 bytes (and flags bit 6) from 256 on.  The data
//      length is not part of the bytes: the writer reserves 4 bytes for it in the sink.
//   2. Sizes are computed in 64 bits; a header above kMaxBufferBytes is refused with
//      kJb2NoMemory before anything is allocated.

#include <cstring>

#include "jbig2/jb2.h"
#include "jbig2/not_provided/not_provided.h"

namespace {

constexpr uint32_t kShortFormMax = 4;
constexpr uint32_t kLongFormTop = 0xE0000000u;
constexpr uint32_t kLongFormMax = 0x1FFFFFFF;

uint8_t* putU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
  return p + 4;
}

uint32_t referredWidth(int32_t number) {
  return number <= 256 ? 1 : number <= 65536 ? 2 : 4;
}

}  // namespace

int32_t jb2SegmentHeaderBytes(const Jb2Segment* seg, VekState* state, uint8_t** out,
                              uint32_t* length) {
  *out = nullptr;
  *length = 0;
  if (seg->referredCount < 0 || static_cast<uint32_t>(seg->referredCount) > kLongFormMax ||
      seg->type >= kJb2SegmentTypes) {
    return vekReport(state, kJb2BadParam);
  }
  const auto count = static_cast<uint32_t>(seg->referredCount);
  const bool longForm = count > kShortFormMax;
  const uint64_t countBytes = longForm ? 4 + (uint64_t{count} + 1 + 7) / 8 : 1;
  const uint32_t width = referredWidth(seg->number);
  const uint32_t pageBytes = seg->pageAssociation >= 256 ? 4 : 1;
  const uint64_t size = 5 + countBytes + uint64_t{count} * width + pageBytes;
  auto* bytes = static_cast<uint8_t*>(vekAllocZeroed(state, size));
  if (bytes == nullptr) return vekReport(state, kJb2NoMemory);
  uint8_t* p = putU32(bytes, static_cast<uint32_t>(seg->number));
  *p++ = static_cast<uint8_t>(seg->type | (pageBytes == 4 ? 0x40 : 0) |
                              (seg->deferredNonRetain != 0 ? 0x80 : 0));
  if (longForm) {
    p = putU32(p, kLongFormTop | count);
    // Retain flags, least significant bit first: the segment's own, then each referred one's.
    for (uint64_t bit = 0; bit <= count; ++bit) {
      const bool on = bit == 0 ? seg->retain != 0 : seg->referredRetain[bit - 1] != 0;
      if (on) p[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    p += (uint64_t{count} + 1 + 7) / 8;
  } else {
    uint8_t b = static_cast<uint8_t>(count << 5 | (seg->retain != 0 ? 1 : 0));
    for (uint32_t i = 0; i < count; ++i) {
      if (seg->referredRetain[i] != 0) b |= static_cast<uint8_t>(2u << i);
    }
    *p++ = b;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const auto n = static_cast<uint32_t>(seg->referredNumbers[i]);
    for (int32_t k = static_cast<int32_t>(width) - 1; k >= 0; --k) {
      *p++ = static_cast<uint8_t>(n >> (8 * k));
    }
  }
  p = pageBytes == 4 ? putU32(p, seg->pageAssociation)
                     : (*p = static_cast<uint8_t>(seg->pageAssociation), p + 1);
  *out = bytes;
  *length = static_cast<uint32_t>(p - bytes);
  return kJb2Ok;
}

int32_t jb2WriteSegmentHeader(Jb2File* file, Jb2Segment* seg) {
  VekState* state = jb2FileState(file);
  DataSink* sink = jb2FileSink(file);
  if (sink == nullptr) return vekReport(state, kJb2NullPointer);
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  int32_t rc = jb2SegmentHeaderBytes(seg, state, &bytes, &length);
  if (rc != kJb2Ok) return rc;
  rc = dsWrite(sink, length, bytes);
  state->free(bytes);
  if (rc == kJb2Ok) rc = dsMark(sink, 4, &file->dataLengthMark);
  return rc;
}

int32_t jb2WriteSegmentDataLength(Jb2File* file, Jb2Segment* seg) {
  DataSink* sink = jb2FileSink(file);
  if (sink == nullptr) return vekReport(jb2FileState(file), kJb2NullPointer);
  uint8_t bytes[4];
  putU32(bytes, seg->dataLength);
  return dsFillMark(sink, file->dataLengthMark, 4, bytes);
}

int32_t jb2WriteRegionInfo(Jb2File* file, DataSink* sink, Jb2RegionInfo* info) {
  if (sink == nullptr) return vekReport(jb2FileState(file), kJb2NullPointer);
  uint8_t bytes[17];
  uint8_t* p = putU32(bytes, info->width);
  p = putU32(p, info->height);
  p = putU32(p, info->x);
  p = putU32(p, info->y);
  *p = info->combOp;
  return dsWrite(sink, sizeof bytes, bytes);
}

int32_t jb2AppendReferredSegments(Jb2File* file, Jb2Segment* seg, Jb2Segment** add, int32_t n) {
  VekState* state = jb2FileState(file);
  if (n < 0 || seg->referredCount < 0) return vekReport(state, kJb2BadParam);
  if (n == 0) return kJb2Ok;
  const uint64_t count =
      uint64_t{static_cast<uint32_t>(seg->referredCount)} + static_cast<uint32_t>(n);
  if (count > kLongFormMax || count * sizeof(int32_t) > kMaxBufferBytes) {
    return vekReport(state, kJb2NoMemory);
  }
  auto grow = [state](void* block, uint64_t bytes) {
    return block == nullptr ? state->malloc(static_cast<uint32_t>(bytes))
                            : state->realloc(block, static_cast<uint32_t>(bytes));
  };
  auto* numbers = static_cast<int32_t*>(grow(seg->referredNumbers, count * sizeof(int32_t)));
  if (numbers == nullptr) return vekReport(state, kJb2NoMemory);
  seg->referredNumbers = numbers;
  auto* retain = static_cast<uint8_t*>(grow(seg->referredRetain, count));
  if (retain == nullptr) return vekReport(state, kJb2NoMemory);
  seg->referredRetain = retain;
  const auto first = static_cast<uint32_t>(seg->referredCount);
  for (int32_t i = 0; i < n; ++i) {
    numbers[first + static_cast<uint32_t>(i)] = add[i]->number;
    retain[first + static_cast<uint32_t>(i)] = 0;
  }
  seg->referredCount = static_cast<int32_t>(count);
  return kJb2Ok;
}

DataSink* jb2FileSink(const Jb2File* file) {
  return file->sink;
}
uint32_t jb2FileGetCounter(const Jb2File* file) {
  return file->counter;
}
void jb2FileSetCounter(Jb2File* file, uint32_t counter) {
  file->counter = counter;
}
uint8_t* jb2FileEncoderParams(Jb2File* file) {
  return file->encoderParams;
}
void jb2FileSetEncoderParams(Jb2File* file, const uint8_t* params) {
  std::memcpy(file->encoderParams, params, sizeof file->encoderParams);
}
