// jbig2dec_page.h: a JBIG2 stream decoded to a page by jbig2dec, in the form the library's
// decode takes (page_decoders.h), so that a differential test compares them pixel by pixel.

#ifndef MRC_TESTS_JBIG2_SUPPORT_JBIG2DEC_PAGE_H_
#define MRC_TESTS_JBIG2_SUPPORT_JBIG2DEC_PAGE_H_

#include <cstdint>
#include <vector>

#include "tests/jbig2/support/page_decoders.h"

namespace jb2test {

// jbig2dec in embedded mode; rc -1 when it gives no page.
Page decodeWithJbig2dec(const std::vector<uint8_t>& stream);

}  // namespace jb2test

#endif  // MRC_TESTS_JBIG2_SUPPORT_JBIG2DEC_PAGE_H_
