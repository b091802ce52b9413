// waveenc.h: a wavelet stream encoder for tests, fuzz seeds and sample documents.
//
// It writes what the layer decoder reads: the stream and strip headers, the lowest band of each
// component as DC differences under the JPEG DC codes (low bytes, then high bytes), the
// separator, and the detail bands as zerotree bit planes, chosen pass by pass so that the
// decoder's rebuilt coefficients come as close to the wanted ones as the symbols allow.  It
// reports those rebuilt coefficients, so a test can run its own inverse transform over them.
// Pictures are split into strips that share four rows, turned into Y, Cb, Cr (chroma at half
// size) and analysed with the 9/7 wavelet in floating point.  Header fields can be overridden
// to write streams the decoder must refuse.
//
//   Plane, ComponentPlan, StripPlan, EncodedStrip, streamHeader, encodeStrip, Picture,
//   PictureStream, analyse, encodePicture, testPicture

#ifndef MRC_TOOLS_WAVEENC_WAVEENC_H_
#define MRC_TOOLS_WAVEENC_WAVEENC_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace waveenc {

// Coefficients of one component, row by row.
struct Plane {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<int16_t> values;
  int16_t& at(int32_t x, int32_t y) { return values[static_cast<size_t>(y) * width + x]; }
  int16_t at(int32_t x, int32_t y) const { return values[static_cast<size_t>(y) * width + x]; }
};

struct ComponentPlan {
  int32_t levels = 3;          // L
  int32_t lowest = 0;          // M: detail levels below it are not coded
  int16_t dcOffset = 0;        // D: subtracted from the lowest band before coding when positive
  int32_t threshold = -1;      // T; -1: the largest power of two not above the largest detail
  int32_t finalThreshold = 3;  // the bit planes stop before a threshold below this
  Plane coefficients;          // the wanted pyramid
};

struct StripPlan {
  std::vector<ComponentPlan> components;
  int32_t planesField = -1;  // the header's plane count n; -1: the number of components
  // Level sizes written to the header: empty for the halving pyramid of each plane.
  std::vector<std::vector<int32_t>> widths, heights;
};

struct EncodedStrip {
  std::vector<uint8_t> bytes;  // strip header and coded data
  std::vector<Plane> decoded;  // the coefficients the decoder rebuilds, DC offset added
};

std::vector<uint8_t> streamHeader(int32_t width, int32_t height, int32_t components, int32_t strips,
                                  uint8_t version = 1);
EncodedStrip encodeStrip(const StripPlan& strip);

// Pixels, one plane per channel (1 grey, 3 R G B), row by row.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 1;
  std::vector<uint8_t> samples;
  uint8_t at(int32_t c, int32_t x, int32_t y) const {
    return samples[(static_cast<size_t>(c) * height + y) * width + x];
  }
  uint8_t& at(int32_t c, int32_t x, int32_t y) {
    return samples[(static_cast<size_t>(c) * height + y) * width + x];
  }
};

struct PictureStream {
  std::vector<uint8_t> bytes;  // the whole stream
  std::vector<EncodedStrip> strips;
  std::vector<std::vector<int32_t>> levels;  // per strip, the levels of each component
};

// The 9/7 analysis of samples over `levels` levels, scaled as the decoder's synthesis expects
// (low-pass by sqrt 2, high-pass by 1 / sqrt 2 in each direction), rounded to 16 bits.
Plane analyse(const std::vector<double>& samples, int32_t width, int32_t height, int32_t levels);

// The stream of a picture in strips of stripRows rows (the last may be shorter; strips after
// the first begin four rows above the end of the one before).  finalThreshold ends the bit
// planes early, which trades detail for size.
PictureStream encodePicture(const Picture& picture, int32_t levels, int32_t stripRows,
                            int32_t finalThreshold = 3);

// A picture with smooth gradients, edges and fine texture, for tests and benchmarks.
Picture testPicture(int32_t width, int32_t height, int32_t channels);

}  // namespace waveenc

#endif  // MRC_TOOLS_WAVEENC_WAVEENC_H_
