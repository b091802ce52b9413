// bit_reader.cpp: the bit reader of the Huffman-coded parts of segment data.
//
// A JBitFile is laid over the segment stream's DataSource at its current position, reads
// fields of 1 to 32 bits most significant bit first, can hand the source back to a
// byte-oriented reader in the middle of a segment and take it up again, and on closing puts
// the source at the first byte boundary after the last bit used.
//
//   jbfNew, jbfNewFromSource, jbfSourceRefill, jbfReadBits, jbfPeekByte, jbfAlignByte,
//   jbfTell, jbfCloseSource, jbfSyncSource, jbfReset, jbfRefill, jbfLoadWord
//
// Notes
//   1. Bits still to read: the low bitCount bits of bitBuffer, most significant first, then the
//      left bytes from cursor on.  Whole bytes are loaded, so bitCount mod 8 is the unread part
//      of the byte in progress.
//   2. The source's pos moves only when the reader closes or hands the source over.
//   3. Alignment, hand-over and take-up serve writing bit files too (bit_writer.cpp): aligning
//      a writer pads the byte in progress with 0 bits.

#include "jbig2/jb2.h"
#include "jbig2/not_provided/not_provided.h"

int32_t jbfRefill(JBitFile* bits) {
  if (bits->refillWindow == nullptr) return vekReport(bits->state, kJb2NullPointer);
  const int32_t rc = bits->refillWindow(&bits->start, &bits->left, bits->refillContext);
  if (rc == kJb2Ok) bits->cursor = bits->start;
  return rc;
}

int32_t jbfLoadWord(JBitFile* bits) {
  if (bits->left == 0) {
    const int32_t rc = jbfRefill(bits);
    if (rc != kJb2Ok) return rc;
    if (bits->left == 0) return vekReport(bits->state, kJb2ShortRead);
  }
  const uint32_t n = bits->left < 4 ? bits->left : 4;
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v = v << 8 | bits->cursor[i];
  bits->bitBuffer = v;
  bits->bitCount = static_cast<int32_t>(8 * n);
  bits->cursor += n;
  bits->left -= n;
  return kJb2Ok;
}

int32_t jbfNew(const uint8_t* data, uint32_t length,
               int32_t (*refillFn)(const uint8_t**, uint32_t*, void*), void* context,
               uint8_t writer, VekState* state, JBitFile** out) {
  *out = nullptr;
  if (data == nullptr || length == 0) {
    if (refillFn == nullptr) return vekReport(state, kJb2NullPointer);
    const int32_t rc = refillFn(&data, &length, context);
    if (rc != kJb2Ok) return rc;
    if (data == nullptr || length == 0) return vekReport(state, kJb2ShortRead);
  }
  auto* bits = static_cast<JBitFile*>(state->malloc(sizeof(JBitFile)));
  if (bits == nullptr) return vekReport(state, kJb2NoMemory);
  *bits =
      JBitFile{data, data, length, 0, writer != 0 ? 32 : 0, 0, refillFn, context, state, writer};
  *out = bits;
  return kJb2Ok;
}

int32_t jbfSourceRefill(const uint8_t** start, uint32_t* left, void* context) {
  auto* source = static_cast<DataSource*>(context);
  if (source->refill == nullptr) return vekReport(source->state, kJb2NullPointer);
  const int32_t rc = source->refill(source);
  if (rc != kJb2Ok) return rc;
  *start = source->data + source->pos;
  *left = source->end - source->pos;
  return kJb2Ok;
}

int32_t jbfNewFromSource(DataSource* source, JBitFile** out) {
  JBitFile* bits = nullptr;
  const int32_t rc = jbfNew(source->data + source->pos, source->end - source->pos, jbfSourceRefill,
                            source, 0, source->state, &bits);
  if (rc == kJb2Ok) *out = bits;
  return rc;
}

int32_t jbfReadBits(JBitFile* bits, int32_t n, uint32_t* value) {
  *value = 0;
  uint64_t v = 0;
  while (n > bits->bitCount) {
    if (bits->bitCount > 0) {
      v = v << bits->bitCount | (bits->bitBuffer & (~0u >> (32 - bits->bitCount)));
      n -= bits->bitCount;
      bits->bitCount = 0;
    }
    const int32_t rc = jbfLoadWord(bits);
    if (rc != kJb2Ok) return rc;
  }
  if (n > 0) {
    bits->bitCount -= n;
    const uint64_t part = (uint64_t{bits->bitBuffer} >> bits->bitCount) & ((uint64_t{1} << n) - 1);
    v = v << n | part;
  }
  *value = static_cast<uint32_t>(v);
  return kJb2Ok;
}

int32_t jbfPeekByte(JBitFile* bits) {
  if (bits->bitCount < 8) {
    if (bits->left == 0) return -1;
    // Keep the held bits and shift whole bytes in below them (at most 31 bits held).
    uint32_t held = bits->bitCount > 0 ? bits->bitBuffer & (~0u >> (32 - bits->bitCount)) : 0;
    const uint32_t n = bits->left < 3 ? bits->left : 3;
    for (uint32_t i = 0; i < n; ++i) held = held << 8 | bits->cursor[i];
    bits->bitBuffer = held;
    bits->cursor += n;
    bits->left -= n;
    bits->bitCount += static_cast<int32_t>(8 * n);
  }
  return static_cast<int32_t>((bits->bitBuffer >> (bits->bitCount - 8)) & 0xFF);
}

void jbfAlignByte(JBitFile* bits) {
  const int32_t k = bits->bitCount % 8;
  bits->bitCount -= k;
  if (bits->writer != 0 && k > 0) bits->bitBuffer &= ~(((1u << k) - 1) << bits->bitCount);
}

int32_t jbfTell(JBitFile* bits, const uint8_t** position) {
  if (bits->writer != 0) {
    const int32_t rc = jbfFlushBytes(bits);
    *position = bits->cursor;
    return rc;
  }
  jbfAlignByte(bits);
  *position = bits->cursor - bits->bitCount / 8;
  return kJb2Ok;
}

int32_t jbfCloseSource(JBitFile* bits) {
  if (bits == nullptr) return kJb2Ok;
  const uint8_t* at = nullptr;
  jbfTell(bits, &at);
  auto* source = static_cast<DataSource*>(bits->refillContext);
  source->pos = static_cast<uint32_t>(at - source->data);
  bits->state->free(bits);
  return kJb2Ok;
}

int32_t jbfSyncSource(JBitFile* bits) {
  if (bits->writer != 0) {
    jbfAlignByte(bits);
    const int32_t rc = jbfFlushBytes(bits);
    auto* sink = static_cast<DataSink*>(bits->refillContext);
    sink->pos = static_cast<uint32_t>(bits->cursor - sink->data);
    dsAdjustCount(sink, static_cast<int32_t>(bits->written));
    return rc;
  }
  jbfAlignByte(bits);
  bits->cursor -= bits->bitCount / 8;
  bits->bitBuffer = 0;
  bits->bitCount = 0;
  auto* source = static_cast<DataSource*>(bits->refillContext);
  source->pos = static_cast<uint32_t>(bits->cursor - source->data);
  return kJb2Ok;
}

void jbfReset(JBitFile* bits) {
  if (bits->writer != 0) {
    auto* sink = static_cast<DataSink*>(bits->refillContext);
    bits->start = bits->cursor = sink->data + sink->pos;
    bits->left = sink->end - sink->pos;
    bits->bitBuffer = 0;
    bits->bitCount = 32;
    bits->written = 0;
    return;
  }
  auto* source = static_cast<DataSource*>(bits->refillContext);
  bits->start = bits->cursor = source->data + source->pos;
  bits->left = source->end - source->pos;
  bits->bitBuffer = 0;
  bits->bitCount = 0;
}
