// bit_writer.cpp: the writing side of JBitFile, over the window of a data sink.
//
// A writing bit file puts fields of 1 to 32 bits, most significant bit first, into the free
// space of a DataSink's window; when the window is full it hands the window's bytes to the
// sink (dsWrite) and starts over at the window's beginning.  The sink's operations are not
// provided, so writing succeeds while the window has room and fails with kJb2NotProvided at
// the first hand-over.  Nothing in the decoder writes.
//
//   jbfNewForSink, jbfSinkFlush, jbfWriteBits, jbfStoreWord, jbfFlushBytes, jbfCloseSink,
//   jbfFree
//
// Notes
//   1. Writing: bitCount is the number of free bits of bitBuffer; the bits held are its top
//      32 - bitCount bits, and new bits go below them.  A full buffer is stored as four
//      big-endian bytes.
//   2. The window is the sink's own memory from its fill level (pos) to its end; the bit file
//      writes through cursor and records the fill level when it closes or hands over.

#include "jbig2/jb2.h"
#include "jbig2/not_provided/not_provided.h"

namespace {

uint8_t* writable(const JBitFile* bits) {
  return const_cast<uint8_t*>(bits->cursor);
}

// One byte into the window; a full window goes to the sink first.
int32_t putByte(JBitFile* bits, uint8_t byte) {
  if (bits->left == 0) {
    if (bits->refillWindow == nullptr) return vekReport(bits->state, kJb2NullPointer);
    const int32_t rc = bits->refillWindow(&bits->start, &bits->left, bits->refillContext);
    if (rc != kJb2Ok) return rc;
    bits->cursor = bits->start;
    if (bits->left == 0) return vekReport(bits->state, kJb2WriteFailed);
  }
  *writable(bits) = byte;
  ++bits->cursor;
  --bits->left;
  ++bits->written;
  return kJb2Ok;
}

}  // namespace

int32_t jbfSinkFlush(const uint8_t** start, uint32_t* left, void* context) {
  auto* sink = static_cast<DataSink*>(context);
  const int32_t rc = dsWrite(sink, sink->end, sink->data);
  if (rc != kJb2Ok) return rc;
  sink->pos = 0;
  *start = sink->data;
  *left = sink->end;
  return kJb2Ok;
}

int32_t jbfNewForSink(DataSink* sink, JBitFile** out) {
  JBitFile* bits = nullptr;
  const int32_t rc = jbfNew(sink->data + sink->pos, sink->end - sink->pos, jbfSinkFlush, sink, 1,
                            sink->state, &bits);
  if (rc == kJb2Ok) *out = bits;
  return rc;
}

int32_t jbfStoreWord(JBitFile* bits) {
  for (int32_t shift = 24; shift >= 0; shift -= 8) {
    const int32_t rc = putByte(bits, static_cast<uint8_t>(bits->bitBuffer >> shift));
    if (rc != kJb2Ok) return rc;
  }
  bits->bitBuffer = 0;
  bits->bitCount = 32;
  return kJb2Ok;
}

int32_t jbfWriteBits(JBitFile* bits, int32_t n, uint32_t value) {
  if (n < 1 || n > 32) return vekReport(bits->state, kJb2BadParam);
  uint64_t v = value & (n == 32 ? ~0u : (1u << n) - 1);
  while (n > 0) {
    const int32_t k = n < bits->bitCount ? n : bits->bitCount;
    n -= k;
    bits->bitCount -= k;
    bits->bitBuffer |=
        static_cast<uint32_t>(((v >> n) & ((uint64_t{1} << k) - 1)) << bits->bitCount);
    if (bits->bitCount == 0) {
      const int32_t rc = jbfStoreWord(bits);
      if (rc != kJb2Ok) return rc;
    }
  }
  return kJb2Ok;
}

int32_t jbfFlushBytes(JBitFile* bits) {
  while (32 - bits->bitCount >= 8) {
    const int32_t rc = putByte(bits, static_cast<uint8_t>(bits->bitBuffer >> 24));
    if (rc != kJb2Ok) return rc;
    bits->bitBuffer <<= 8;
    bits->bitCount += 8;
  }
  return kJb2Ok;
}

int32_t jbfCloseSink(JBitFile* bits) {
  if (bits == nullptr) return kJb2Ok;
  jbfAlignByte(bits);
  const int32_t rc = jbfFlushBytes(bits);
  auto* sink = static_cast<DataSink*>(bits->refillContext);
  sink->pos = static_cast<uint32_t>(bits->cursor - sink->data);
  dsAdjustCount(sink, static_cast<int32_t>(bits->written));
  bits->state->free(bits);
  return rc;
}

void jbfFree(JBitFile* bits) {
  if (bits == nullptr) return;
  jbfAlignByte(bits);
  bits->state->free(bits);
}
