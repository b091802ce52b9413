// byte_cursor.h: the checked byte reader of the TIFF family, and the bound on file chains.
//
// Every number the document readers take from a file goes through these helpers: loads of
// u16, u32 and u64 in either byte order from bytes already read, a cursor over a buffer that
// knows its length and refuses to pass its end, and a guard that ends any walk along offsets
// stored in the file (IFD chains, table blocks, directory continuations) on a cycle or on more
// links than the file can hold.  Bytes come from the stream through ioStreamSeek and
// ioStreamRead: a seek to an absolute 64-bit position and a read of an exact count.
//
//   ioLoad16, ioLoad32, ioLoad64, ioFits, ioStreamSeek, ioStreamRead, ioStreamU16, ioStreamU32,
//   IoByteCursor, IoChainGuard

#ifndef MRC_DOCLAYER_IOBYTES_H_
#define MRC_DOCLAYER_IOBYTES_H_

#include <cstdint>
#include <cstring>

#include "doclayer/iomrc.h"

// Loads of file numbers: bigEndian is 1 for "MM" files.
inline uint16_t ioLoad16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1])
                   : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
inline uint32_t ioLoad32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                   : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}
inline uint64_t ioLoad64(const uint8_t* p, bool bigEndian) {
  uint64_t a = ioLoad32(p, bigEndian), b = ioLoad32(p + 4, bigEndian);
  return bigEndian ? (a << 32 | b) : (b << 32 | a);
}

// True when [offset, offset + length) lies inside a buffer of size bytes (64-bit arithmetic).
inline bool ioFits(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

// A seek of the 32-bit stream to a position computed in 64 bits: kIoSeekFailed for a position
// the stream cannot reach or a seek that lands elsewhere.
inline uint32_t ioStreamSeek(void* stream, IoSeekFn seek, uint64_t position) {
  if (position > 0xFFFFFFFFu) return kIoSeekFailed;
  auto p = static_cast<uint32_t>(position);
  return seek(stream, p) == p ? kIoOk : kIoSeekFailed;
}

// Exactly count bytes from where the stream is: kIoShortRead for fewer.
inline uint32_t ioStreamRead(void* stream, IoReadFn read, void* buffer, uint32_t count) {
  if (count == 0) return kIoOk;
  return read(stream, buffer, count) == count ? kIoOk : kIoShortRead;
}

// A u16 or u32 of the file's byte order from where the stream is.
inline uint32_t ioStreamU16(void* stream, IoReadFn read, bool bigEndian, uint16_t* value) {
  uint8_t b[2];
  uint32_t rc = ioStreamRead(stream, read, b, 2);
  if (rc == kIoOk) *value = ioLoad16(b, bigEndian);
  return rc;
}
inline uint32_t ioStreamU32(void* stream, IoReadFn read, bool bigEndian, uint32_t* value) {
  uint8_t b[4];
  uint32_t rc = ioStreamRead(stream, read, b, 4);
  if (rc == kIoOk) *value = ioLoad32(b, bigEndian);
  return rc;
}

// A cursor over bytes in memory.  Every read checks the bytes left first; a failed read leaves
// the cursor where it was and answers false.
class IoByteCursor {
 public:
  IoByteCursor(const uint8_t* data, uint64_t size, bool bigEndian)
      : data_(data), size_(data != nullptr ? size : 0), bigEndian_(bigEndian) {}

  uint64_t position() const { return pos_; }
  uint64_t left() const { return size_ - pos_; }
  const uint8_t* here() const { return data_ + pos_; }

  bool u8(uint8_t& v) {
    if (left() < 1) return false;
    v = data_[pos_++];
    return true;
  }
  bool u16(uint16_t& v) {
    if (left() < 2) return false;
    v = ioLoad16(data_ + pos_, bigEndian_);
    pos_ += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    if (left() < 4) return false;
    v = ioLoad32(data_ + pos_, bigEndian_);
    pos_ += 4;
    return true;
  }
  bool skip(uint64_t n) {
    if (left() < n) return false;
    pos_ += n;
    return true;
  }
  // Hands out n bytes in place.
  bool bytes(const uint8_t*& p, uint64_t n) {
    if (left() < n) return false;
    p = data_ + pos_;
    pos_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t pos_ = 0;
  bool bigEndian_;
};

// Bounds a walk along offsets read from a file.
//
// Notes
//   1. A cycle is found with Brent's method: a checkpoint offset is kept and moved to the current
//      link whenever the number of links since the last move reaches a power of two, so a cycle
//      of length L is met within about 2 (start + L) links, in constant memory and without any
//      extra reading.
//   2. maxLinks is what the file can hold: its length divided by the smallest size of one link's
//      record, or a count the format itself gives (pages over entries per block).
class IoChainGuard {
 public:
  explicit IoChainGuard(uint64_t maxLinks) : maxLinks_(maxLinks) {}

  // Records one more link at offset; false on a cycle or when the links exceed the bound.
  bool step(uint64_t offset) {
    if (++links_ > maxLinks_) return false;
    if (haveCheckpoint_ && offset == checkpoint_) return false;
    if (++sinceMove_ >= power_ || !haveCheckpoint_) {
      checkpoint_ = offset;
      haveCheckpoint_ = true;
      power_ *= 2;
      sinceMove_ = 0;
    }
    return true;
  }
  uint64_t links() const { return links_; }

 private:
  uint64_t maxLinks_;
  uint64_t links_ = 0;
  uint64_t checkpoint_ = 0;
  uint64_t power_ = 1;
  uint64_t sinceMove_ = 0;
  bool haveCheckpoint_ = false;
};

#endif  // MRC_DOCLAYER_IOBYTES_H_
