// bytes_stream.h: the host stream of the fuzz targets, over the bytes of one input.

#ifndef MRC_TESTS_FUZZ_SUPPORT_BYTES_STREAM_H_
#define MRC_TESTS_FUZZ_SUPPORT_BYTES_STREAM_H_

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mrc/mrc_reader.h"

// Serves one input's bytes as a stream that can only be read. Read clamps its count to what lies
// past the position, so the end shows as a short or zero count. Seek accepts any offset, even past
// the end, where Read then returns 0. The bytes are borrowed and must outlive the stream.
class BytesStream final : public IMrcStream {
 public:
  BytesStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t MRC_CALL Read(uint8_t* buffer, uint32_t size) override {
    const size_t left = pos_ < size_ ? size_ - pos_ : 0;
    const size_t n = std::min<size_t>(size, left);
    if (n != 0) memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return static_cast<uint32_t>(n);
  }
  uint32_t MRC_CALL Write(const uint8_t*, uint32_t) override { return 0; }
  uint32_t MRC_CALL Seek(uint32_t position) override {
    pos_ = position;
    return position;
  }
  uint32_t MRC_CALL Tell() override { return static_cast<uint32_t>(pos_); }
  uint32_t MRC_CALL Op4() override { return 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

#endif  // MRC_TESTS_FUZZ_SUPPORT_BYTES_STREAM_H_
