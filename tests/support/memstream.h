// memstream.h: an IMrcStream over bytes in memory for tests: it counts reads and seeks, and
// can be told to fail or shorten them.
//
//   MemStream, ioRead, ioSeek, ioTell (the document layer's stream callbacks over a MemStream)

#ifndef MRC_TESTS_SUPPORT_MEMSTREAM_H_
#define MRC_TESTS_SUPPORT_MEMSTREAM_H_

#include <cstdint>
#include <vector>

#include "mrc/mrc_reader.h"

class MemStream final : public IMrcStream {
 public:
  MemStream() = default;
  explicit MemStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  uint32_t MRC_CALL Read(uint8_t* buffer, uint32_t size) override;
  uint32_t MRC_CALL Write(const uint8_t*, uint32_t) override { return 0; }
  uint32_t MRC_CALL Seek(uint32_t position) override;
  uint32_t MRC_CALL Tell() override { return pos_; }
  uint32_t MRC_CALL Op4() override { return 0; }

  std::vector<uint8_t>& bytes() { return bytes_; }
  uint32_t reads() const { return reads_; }
  uint32_t seeks() const { return seeks_; }
  void resetCounts() { reads_ = seeks_ = 0; }

  // The read with this number (counted from 1 from now on) delivers nothing; 0: never.
  void failReadAt(uint32_t n) { failRead_ = n ? reads_ + n : 0; }
  // Every read delivers at most this many bytes fewer than asked (never below 0).
  void shortenReadsBy(uint32_t n) { shorten_ = n; }
  // The seek with this number lands at position 0 instead; 0: never.
  void failSeekAt(uint32_t n) { failSeek_ = n ? seeks_ + n : 0; }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t pos_ = 0;
  uint32_t reads_ = 0, seeks_ = 0;
  uint32_t failRead_ = 0, failSeek_ = 0, shorten_ = 0;
};

// The document layer's callbacks with a MemStream as the handle.
uint32_t ioRead(void* stream, void* buffer, uint32_t count);
uint32_t ioSeek(void* stream, uint32_t position);
uint32_t ioTell(void* stream);

#endif  // MRC_TESTS_SUPPORT_MEMSTREAM_H_
