// page_decoders.h: a JBIG2 stream decoded to a page by the library.
//
// The page is one byte per pixel (1 black), as jbig2dec's decode gives it (jbig2dec_page.h), so
// a differential test compares them pixel by pixel.

#ifndef MRC_TESTS_JBIG2_SUPPORT_PAGE_DECODERS_H_
#define MRC_TESTS_JBIG2_SUPPORT_PAGE_DECODERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "jbig2/jb2.h"

namespace jb2test {

struct Page {
  int32_t rc = 0;  // the first failing code (0: the stream decoded)
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> px;
  std::vector<std::string> reports;  // (code: text) of every report
  uint8_t at(uint32_t x, uint32_t y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// The library's segment loop over the whole stream (jb2DecodePage), the page bitmap cut to
// visibleWidth x visibleHeight.
Page decodeWithLibrary(const std::vector<uint8_t>& stream, uint32_t fallbackHeight = 0,
                       uint32_t visibleWidth = UINT32_MAX, uint32_t visibleHeight = UINT32_MAX);
// A test state over the C runtime with a reporter that records into reports.
VekState* newState(std::vector<std::string>* reports);

}  // namespace jb2test

#endif  // MRC_TESTS_JBIG2_SUPPORT_PAGE_DECODERS_H_
