// The program-wide message table across its ranges.

#include "jbig2/messages/vek_err.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Most cases sit in pairs at the edge of a run of codes: 37 still has a text of its own and 38
// falls back to "Invalid error code", and 122 and 123 do the same. 11003 lies in a gap between
// codes that have texts. 3000 is no fallback, since its own text carries the "Tessel: " prefix.
TEST(MessageTable, TextsAcrossRanges) {
  struct Case {
    int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0, "No error"},
      {4, "Internal error encountered, bummer"},
      {14, "Yield procedure signaled abort"},
      {37, "Channels required to be equal"},
      {38, "Invalid error code"},
      {99, "Invalid error code"},
      {100, "Out of bounds error"},
      {112, "Image Dimensions are incorrect"},
      {121, "Pointer to pIPWState was NULL"},
      {122, "Pointer to pIPState was NULL"},
      {123, "Invalid error code"},
      {1000, "PIXR: Incorrect byte order"},
      {1006, "PIXR: Invalid colormap"},
      {1007, "Invalid error code"},
      {2007, "File is not CCITT Group 4"},
      {2008, "TIFF strip not filled"},
      {3000, "Tessel: Invalid error code"},
      {3032, "Tessel: Too many occlusions"},
      {3035, "Tessel: Illegal glyph block dimensions"},
      {3036, "Invalid error code"},
      {4000, "Internal error encountered, bummer"},
      {4004, "Internal error encountered, bummer"},
      {4005, "Invalid error code"},
      {5001, "Not enough points"},
      {6000, "Invalid rectangle count"},
      {6001, "Invalid error code"},
      {7000, "Invalid error code"},
      {7006, "Too much data"},
      {8000, "Invalid error code"},
      {9999, "Invalid error code"},
      {10000, "File not found"},
      {10009, "Huesift:  x and y resolutions differ;  can't scale background."},
      {10015, "Jpeg6b : File IO Error. "},
      {10016, "Invalid error code"},
      {11000, "Vud: No error"},
      {11003, "Invalid error code"},
      {11019, "Vud: File does not comform to TIFF"},
      {11020, "Vud: File does not comform to VUDA"},
      {11023, "Vud: File format/data is corrupted"},
      {13005, "Win32 error"},
      {14000, "Invalid error code"},
      {-1, "Undefined error"},
      {-2, "Invalid error code"},
  };
  for (const Case& c : cases) EXPECT_STREQ(VekErr_string(c.code), c.text) << c.code;
  // 12002 has to give the C library's text for errno 2, its offset from 12000. The wording differs
  // between platforms, so strerror supplies it here.
  EXPECT_STREQ(VekErr_string(12002), strerror(2));
}

TEST(MessageTable, AnAssertionReportAnswersInsteadOfEndingTheProcess) {
  // The capture has to start before the report is made. GetCapturedStderr ends it and hands back
  // the text, which is compared whole, down to the final newline.
  testing::internal::CaptureStderr();
  // Reaching the next statement shows that the call returns; its answer is the code 10006.
  EXPECT_EQ(VekAssert_report("a == b", "blit.cpp", 12, "bad blitop"), 10006);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Assert Failure, \"a == b\", line 12, blit.cpp -- (bad blitop)\n");
}

}  // namespace
