// memory_stream.h: the host's document stream over bytes in memory, for the benchmarks that
// drive the reader through its public interface.
//
//   MemoryStream

#ifndef MRC_BENCH_SUPPORT_MEMORY_STREAM_H_
#define MRC_BENCH_SUPPORT_MEMORY_STREAM_H_

#include <cstdint>
#include <cstring>
#include <vector>

#include "mrc/mrc_reader.h"

// Reads and seeks within bytes, which must outlive the stream; writes nothing.
class MemoryStream final : public IMrcStream {
 public:
  explicit MemoryStream(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t MRC_CALL Read(uint8_t* buffer, uint32_t size) override {
    const uint64_t left = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
    const uint32_t n = size < left ? size : static_cast<uint32_t>(left);
    memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  uint32_t MRC_CALL Write(const uint8_t*, uint32_t) override { return 0; }
  uint32_t MRC_CALL Seek(uint32_t position) override {
    pos_ = position < bytes_.size() ? position : bytes_.size();
    return static_cast<uint32_t>(pos_);
  }
  uint32_t MRC_CALL Tell() override { return static_cast<uint32_t>(pos_); }
  uint32_t MRC_CALL Op4() override { return 0; }

 private:
  const std::vector<uint8_t>& bytes_;
  uint64_t pos_ = 0;
};

#endif  // MRC_BENCH_SUPPORT_MEMORY_STREAM_H_
