// jpegfixture.h: JPEG test streams made with cjpeg, and djpeg's decodes of them as the oracle.

#ifndef MRC_TESTS_SUPPORT_JPEGFIXTURE_H_
#define MRC_TESTS_SUPPORT_JPEGFIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "imagelib/ipwstate.h"

using Bytes = std::vector<uint8_t>;

// A decoded or source raster: 8-bit samples, channels interleaved, rows top down.
struct Raster {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;
  Bytes samples;
};

// A deterministic test picture: gradients, a checker, noise and one flat area, so that every
// coding path (DC, AC, flat and busy blocks) is taken.
Raster makePicture(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed = 1);

// A picture in which every sample has one value (each block flat).
Raster makeFlat(uint32_t width, uint32_t height, uint32_t channels, uint8_t value);

// The stream cjpeg makes of the picture with the given switches; empty when cjpeg fails.
Bytes cjpeg(const Raster& picture, const std::string& switches);

// djpeg's decode of the stream with the given switches (a PNM output switch is added); an
// empty raster when djpeg fails.
Raster djpeg(const Bytes& stream, const std::string& switches);

// The stream split as a TIFF-FX writer stores it: a tables-only stream (SOI, every DQT and
// DHT, EOI) and the image stream without those tables.
struct SplitStream {
  Bytes tables;
  Bytes image;
};
SplitStream splitTables(const Bytes& stream);

// The stream with the byte of its first SOFn marker replaced (0xC0 to, for example, 0xC3).
Bytes withFrameMarker(const Bytes& stream, uint8_t marker);

// A cursor over bytes in memory with the glue's read-callback shape; failAtCall makes the n-th
// call (1-based) answer failCode instead of delivering data.
struct MemorySource {
  const Bytes* bytes = nullptr;
  size_t position = 0;
  uint32_t calls = 0;
  uint32_t failAtCall = 0;
  uint32_t failCode = 0;
  uint32_t chunk = 4096;  // at most this many bytes per call
};
uint32_t memoryRead(IPWState* state, void* handle, void* buffer, uint32_t count,
                    uint32_t* bytesRead);

// A library state on its own record whose hooks count the live class-0 and class-1 blocks, with
// an optional yield callback that answers yieldAnswer from its abortAt-th call on, and the
// error reports it received.
class CountedState {
 public:
  CountedState();
  ~CountedState();
  CountedState(const CountedState&) = delete;
  CountedState& operator=(const CountedState&) = delete;

  IPWState* get() { return &state_; }
  operator IPWState*() { return &state_; }
  long liveBlocks() const { return live_; }
  // Makes the n-th allocation from now on (1-based) fail.
  void failAllocation(long n) { failAt_ = allocations_ + n; }
  void abortYieldAt(uint32_t call, uint32_t answer);
  uint32_t yieldCalls() const { return yieldCalls_; }
  const std::vector<std::string>& reports() const { return reports_; }

 private:
  static void* alloc(size_t size, uint32_t flag, void* user);
  static void* zalloc(size_t count, size_t size, uint32_t flag, void* user);
  static void* realloc(void* block, size_t size, uint32_t flag, void* user);
  static void release(void* block, uint32_t flag, void* user);
  static uint32_t yield(void* user);
  static int32_t report(void* user, const char* text);
  bool mayAllocate();

  IPWState state_{};
  long live_ = 0;
  long allocations_ = 0;
  long failAt_ = 0;
  uint32_t yieldCalls_ = 0;
  uint32_t abortAt_ = 0;
  uint32_t abortAnswer_ = 0;
  std::vector<std::string> reports_;
};

#endif  // MRC_TESTS_SUPPORT_JPEGFIXTURE_H_
