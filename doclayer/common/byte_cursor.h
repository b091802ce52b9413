// byte_cursor.h: the checked byte reader of the TIFF family, and the bound on file chains.
//
// Every number the document readers take from a file goes through these helpers: loads of
// u16, u32 and u64 in either byte order from bytes already read, a cursor over a buffer that
// knows its length and refuses to pass its end, and a guard that ends any walk along offsets
// stored in the file (IFD chains, table blocks, directory continuations) on a cycle or on more
// links than the file can hold.
//
//   ioLoad16, ioLoad32, ioLoad64, ioFits, IoByteCursor, IoChainGuard

#ifndef MRC_DOCLAYER_IOBYTES_H_
#define MRC_DOCLAYER_IOBYTES_H_

#include <cstdint>
#include <cstring>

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
