// png_absent.cpp: the PNG writer of a build without zlib (the Windows cross build), which
// refuses a .png OUT by name before anything is rendered (see image_writer.h).
//
//   pngWriterBuilt, makePngWriter

#include "tools/mrchost/image_writer.h"

bool pngWriterBuilt() {
  return false;
}

std::unique_ptr<ImageWriter> makePngWriter(FILE*, const ImageLayout&) {
  return nullptr;
}
