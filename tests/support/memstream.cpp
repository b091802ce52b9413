// memstream.cpp: the test stream over memory (see memstream.h).

#include "tests/support/memstream.h"

#include <algorithm>
#include <cstring>

uint32_t MemStream::Read(uint8_t* buffer, uint32_t size) {
  ++reads_;
  if (failRead_ != 0 && reads_ == failRead_) return 0;
  uint64_t left = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
  uint64_t n = std::min<uint64_t>(size, left);
  n = n > shorten_ ? n - shorten_ : 0;
  if (n != 0) memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += static_cast<uint32_t>(n);
  return static_cast<uint32_t>(n);
}

uint32_t MemStream::Seek(uint32_t position) {
  ++seeks_;
  if (failSeek_ != 0 && seeks_ == failSeek_) {
    pos_ = 0;
    return 0;
  }
  pos_ = position;
  return position;
}

uint32_t ioRead(void* stream, void* buffer, uint32_t count) {
  return static_cast<MemStream*>(stream)->Read(static_cast<uint8_t*>(buffer), count);
}

uint32_t ioSeek(void* stream, uint32_t position) {
  return static_cast<MemStream*>(stream)->Seek(position);
}

uint32_t ioTell(void* stream) {
  return static_cast<MemStream*>(stream)->Tell();
}
