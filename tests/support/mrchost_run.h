// mrchost_run.h: running commands and mrchost render from a test, and reading the image files
// they write.

#ifndef MRC_TESTS_SUPPORT_MRCHOST_RUN_H_
#define MRC_TESTS_SUPPORT_MRCHOST_RUN_H_

#include <string>

#include "tests/support/tempdir.h"

// The standard output of a shell command; its exit status in *status when asked.
std::string commandOutput(const std::string& command, int* status = nullptr);

struct RenderRun {
  int status;
  std::string err;
};

// Runs mrchost render with args; its exit status and its standard error (kept in dir).
RenderRun renderWithMrchost(const TempDir& dir, const std::string& args);

// The pixels of an image file (a part of it with crop, "WxH+X+Y") as 8-bit grey, through
// ImageMagick; "" when it cannot be read.
std::string greyPixels(const std::string& path, const std::string& crop = "");

#endif  // MRC_TESTS_SUPPORT_MRCHOST_RUN_H_
