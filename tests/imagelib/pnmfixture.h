// pnmfixture.h: grey and colour images through netpbm files, for the tests that check the
// band-path operations against ImageMagick and netpbm.
//
//   writePnm, readPnm, runTool

#ifndef MRC_TESTS_IMAGELIB_PNMFIXTURE_H_
#define MRC_TESTS_IMAGELIB_PNMFIXTURE_H_

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/imagelib/bandfixture.h"
#include "tests/support/tifftools.h"

// Writes a one-channel image as PGM, or a three-channel one as PPM, with the given maxval
// (pixel values must not exceed it).  map, when given, turns each value first.
inline void writePnm(const std::string& path, pixr* p, uint32_t maxval,
                     uint32_t (*map)(uint32_t) = nullptr) {
  const int32_t n = p->channelCount;
  pixr* first = channelOf(p, 0);
  std::ofstream out(path, std::ios::binary);
  out << (n == 3 ? "P6\n" : "P5\n") << first->width << " " << first->height << "\n"
      << maxval << "\n";
  for (int32_t y = 0; y < first->height; ++y) {
    for (int32_t x = 0; x < first->width; ++x) {
      for (int32_t c = 0; c < n; ++c) {
        const uint32_t v = pixelAt(channelOf(p, c), x, y);
        out.put(static_cast<char>(map != nullptr ? map(v) : v));
      }
    }
  }
}

// The samples of a binary PGM or PPM (maxval at most 255), channel-interleaved, with its size.
struct PnmImage {
  int32_t width = 0, height = 0, channels = 0;
  uint32_t maxval = 0;
  std::vector<uint8_t> samples;
  uint32_t at(int32_t x, int32_t y, int32_t c = 0) const {
    return samples[(size_t(y) * width + x) * channels + c];
  }
};
inline PnmImage readPnm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  PnmImage img;
  std::string magic;
  in >> magic >> img.width >> img.height >> img.maxval;
  in.get();
  img.channels = magic == "P6" ? 3 : 1;
  img.samples.resize(size_t(img.width) * img.height * img.channels);
  in.read(reinterpret_cast<char*>(img.samples.data()), std::streamsize(img.samples.size()));
  if (!in || (magic != "P5" && magic != "P6")) img.width = img.height = 0;
  return img;
}

// Runs a command line; fails the calling test with the tool's output when it fails.
inline ::testing::AssertionResult runTool(const std::string& command) {
  int status = -1;
  const std::string output = runCommand(command + " 2>&1", &status);
  if (status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << command << ": " << output;
}

#endif  // MRC_TESTS_IMAGELIB_PNMFIXTURE_H_
