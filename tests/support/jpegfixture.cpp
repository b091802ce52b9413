// jpegfixture.cpp: cjpeg / djpeg fixtures and the memory read callback.

#include "tests/support/jpegfixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/tempdir.h"

namespace {

// Makes test pictures, runs the cjpeg and djpeg command line tools on them, edits the resulting
// JPEG streams and supplies instrumented callbacks for the library under test. Pictures reach the
// tools as binary PNM files in a temporary directory, and the results are read back into memory. A
// tool that fails, or output that cannot be read, shows up as an empty result and not as an error
// code, so callers must check for emptiness. The callbacks find their counters through the user or
// handle pointer, which lets a test provoke a failure at a chosen call.
Bytes readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  return Bytes(text.begin(), text.end());
}

// The file is flushed and closed when out goes out of scope, so the tool started afterwards sees
// all of it.
void writeAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// One channel gives P5 and any other count P6, so a colour raster must have 3 channels. A grey 2 x
// 1 picture becomes "P5\n2 1\n255\n" and two sample bytes.
Bytes toPnm(const Raster& r) {
  std::string header = (r.channels == 1 ? "P5\n" : "P6\n") + std::to_string(r.width) + " " +
                       std::to_string(r.height) + "\n255\n";
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), r.samples.begin(), r.samples.end());
  return out;
}

// Reads one header number of a PNM file, skipping white space and comments.
bool pnmNumber(const Bytes& b, size_t& i, uint32_t& value) {
  // A comment is skipped up to its newline, which the next round then takes as white space, so
  // comments and blanks may alternate freely.
  while (i < b.size() && (isspace(b[i]) || b[i] == '#')) {
    if (b[i] == '#') {
      while (i < b.size() && b[i] != '\n') ++i;
    } else {
      ++i;
    }
  }
  // Fails at the end of the data or at a non-digit. On success i stays on the byte just after the
  // number, which fromPnm relies on to find the samples.
  if (i >= b.size() || !isdigit(b[i])) return false;
  value = 0;
  while (i < b.size() && isdigit(b[i])) value = value * 10 + (b[i++] - '0');
  return true;
}

Raster fromPnm(const Bytes& b) {
  Raster r;
  if (b.size() < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return r;
  size_t i = 2;
  uint32_t maxval = 0;
  if (!pnmNumber(b, i, r.width) || !pnmNumber(b, i, r.height) || !pnmNumber(b, i, maxval)) {
    return {};
  }
  ++i;  // the single white-space byte after the maximum value
  r.channels = b[1] == '5' ? 1 : 3;
  const size_t size = static_cast<size_t>(r.width) * r.height * r.channels;
  // Samples are copied as they are, one byte each, so other maximum values are refused. Bytes
  // beyond the computed size are ignored.
  if (maxval != 255 || b.size() < i + size) return {};
  r.samples.assign(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(i + size));
  return r;
}

}  // namespace

Raster makePicture(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed) {
  Raster r{width, height, channels, Bytes(static_cast<size_t>(width) * height * channels)};
  // The same seed and dimensions give the same picture on every run, because the unsigned
  // arithmetic wraps in a defined way.
  uint32_t noise = seed * 2654435761u + 1;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Advances once per pixel, in the flat area too, so the sequence does not depend on which
      // branch a pixel takes.
      noise = noise * 1664525u + 1013904223u;
      // The top left quarter in each direction is constant per channel: 90, 130 and 170.
      const bool flat = x < width / 4 && y < height / 4;
      const bool checker = ((x / 5) ^ (y / 3)) & 1;
      for (uint32_t c = 0; c < channels; ++c) {
        uint32_t v;
        if (flat) {
          v = 90 + 40 * c;
        } else if (c == 0) {
          // The ramp runs from 0 to 255 across the width, and the guard avoids dividing by zero
          // when the width is 1. The checker's 40 can wrap: 255 + 40 becomes 39, which gives a
          // hard edge.
          v = (x * 255 / (width > 1 ? width - 1 : 1) + (checker ? 40 : 0)) & 255;
        } else if (c == 1) {
          // Noise of 0 to 31 comes from the top byte, since the low bits of such a generator
          // repeat after short periods.
          v = (y * 255 / (height > 1 ? height - 1 : 1) + ((noise >> 24) & 31)) & 255;
        } else {
          v = ((x + y) * 3 + (checker ? 120 : 0)) & 255;
        }
        r.samples[(static_cast<size_t>(y) * width + x) * channels + c] = static_cast<uint8_t>(v);
      }
    }
  }
  return r;
}

Raster makeFlat(uint32_t width, uint32_t height, uint32_t channels, uint8_t value) {
  return Raster{width, height, channels,
                Bytes(static_cast<size_t>(width) * height * channels, value)};
}

Bytes cjpeg(const Raster& picture, const std::string& switches) {
  TempDir dir;
  writeAll(dir.file("in.pnm"), toPnm(picture));
  // The switches go in unquoted so that the shell splits them into separate arguments; only the
  // paths are quoted.
  const std::string command = "cjpeg " + switches + " -outfile '" + dir.file("out.jpg") + "' '" +
                              dir.file("in.pnm") + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return readAll(dir.file("out.jpg"));
}

Raster djpeg(const Bytes& stream, const std::string& switches) {
  TempDir dir;
  writeAll(dir.file("in.jpg"), stream);
  // The -pnm switch makes djpeg write the format that fromPnm parses; fromPnm accepts only binary
  // files with a maximum of 255.
  const std::string command = "djpeg -pnm " + switches + " -outfile '" + dir.file("out.pnm") +
                              "' '" + dir.file("in.jpg") + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return fromPnm(readAll(dir.file("out.pnm")));
}

SplitStream splitTables(const Bytes& s) {
  SplitStream out;
  out.tables = {0xFF, 0xD8};
  out.image = {0xFF, 0xD8};
  // The walk starts behind the two SOI bytes, which both outputs already hold, so the stream must
  // have at least those two.
  size_t i = 2;
  while (i + 4 <= s.size() && s[i] == 0xFF) {
    const uint8_t marker = s[i + 1];
    const size_t length = (static_cast<size_t>(s[i + 2]) << 8) | s[i + 3];
    // A segment's length counts its own two bytes but not the marker: a length of 67 at i = 2 ends
    // at 71.
    const size_t end = i + 2 + length;
    if (end > s.size()) break;
    // Whole DQT and DHT segments move to the tables; every other segment, the SOS header included,
    // stays with the image in its original order.
    Bytes& target = marker == 0xDB || marker == 0xC4 ? out.tables : out.image;
    target.insert(target.end(), s.begin() + static_cast<long>(i),
                  s.begin() + static_cast<long>(end));
    i = end;
    if (marker == 0xDA) break;  // the scan's entropy-coded data follows
  }
  // Whatever the walk did not take, normally the coded data and the EOI, goes to the image
  // unchanged. This also covers a segment that runs past the end.
  out.image.insert(out.image.end(), s.begin() + static_cast<long>(i), s.end());
  out.tables.push_back(0xFF);
  out.tables.push_back(0xD9);
  return out;
}

// Looks for the byte pair itself and does not step by segments. 0xC4 lies outside the range, so a
// DHT marker is not taken for a frame; without a match the copy comes back unchanged.
Bytes withFrameMarker(const Bytes& stream, uint8_t marker) {
  Bytes out = stream;
  for (size_t i = 2; i + 1 < out.size(); ++i) {
    if (out[i] == 0xFF && out[i + 1] >= 0xC0 && out[i + 1] <= 0xC3) {
      out[i + 1] = marker;
      break;
    }
  }
  return out;
}

// Counting comes before the failure test, which makes failAtCall 1-based; a failing call leaves
// the position and bytesRead alone. Otherwise the smallest of remaining bytes, count and chunk is
// delivered: 10 left, 8 wanted and a chunk of 3 give 3. The end of the data is a success with 0
// bytes.
uint32_t memoryRead(IPWState*, void* handle, void* buffer, uint32_t count, uint32_t* bytesRead) {
  auto* src = static_cast<MemorySource*>(handle);
  ++src->calls;
  if (src->failAtCall != 0 && src->calls == src->failAtCall) return src->failCode;
  size_t n = src->bytes->size() - src->position;
  if (n > count) n = count;
  if (n > src->chunk) n = src->chunk;
  if (n > 0) memcpy(buffer, src->bytes->data() + src->position, n);
  src->position += n;
  *bytesRead = static_cast<uint32_t>(n);
  return 0;
}

CountedState::CountedState() {
  // Both sets of memory hooks get the same functions and the same user pointer, so one counter
  // covers both. The library state keeps working on this object, which therefore must stay where
  // it is.
  i_initState(&state_, alloc, zalloc, realloc, release, this, alloc, zalloc, realloc, release, this,
              report, this, 1, nullptr, this, sizeof state_);
}

CountedState::~CountedState() = default;

void CountedState::abortYieldAt(uint32_t call, uint32_t answer) {
  // Counts from the calls already made: after 5 calls, an argument of 1 aborts at the 6th.
  abortAt_ = yieldCalls_ + call;
  abortAnswer_ = answer;
  i_setYieldFunc(&state_, 1, yield, this);
}

// Refused requests count as well, so exactly one fails. After 4 allocations, failAllocation(2)
// sets the mark to 6: the 5th succeeds, the 6th fails and the 7th succeeds again.
bool CountedState::mayAllocate() {
  ++allocations_;
  return failAt_ == 0 || allocations_ != failAt_;
}

void* CountedState::alloc(size_t size, uint32_t, void* user) {
  auto* self = static_cast<CountedState*>(user);
  if (!self->mayAllocate()) return nullptr;
  void* block = malloc(size);
  if (block != nullptr) ++self->live_;
  return block;
}

void* CountedState::zalloc(size_t count, size_t size, uint32_t, void* user) {
  auto* self = static_cast<CountedState*>(user);
  if (!self->mayAllocate()) return nullptr;
  void* block = calloc(count, size);
  if (block != nullptr) ++self->live_;
  return block;
}

// Does not ask mayAllocate, so resizing neither uses up nor triggers a planned failure. Resizing
// an existing block leaves the live count as it is; a null block makes this a new allocation.
void* CountedState::realloc(void* block, size_t size, uint32_t, void* user) {
  auto* self = static_cast<CountedState*>(user);
  if (block == nullptr) ++self->live_;
  return ::realloc(block, size);
}

void CountedState::release(void* block, uint32_t, void* user) {
  // Freeing null must not lower the live count, as no block was counted for it.
  if (block == nullptr) return;
  --static_cast<CountedState*>(user)->live_;
  free(block);
}

uint32_t CountedState::yield(void* user) {
  auto* self = static_cast<CountedState*>(user);
  ++self->yieldCalls_;
  // From the chosen call on, every call gives the abort answer, not just one.
  return self->yieldCalls_ >= self->abortAt_ ? self->abortAnswer_ : 0;
}

int32_t CountedState::report(void* user, const char* text) {
  // The text is copied into a string, so the caller's buffer may be reused afterwards.
  static_cast<CountedState*>(user)->reports_.emplace_back(text);
  return 0;
}
