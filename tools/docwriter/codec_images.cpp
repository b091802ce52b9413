// codec_images.cpp: docwriter images coded with the system's own codecs.

#include "tools/docwriter/codec_images.h"

namespace docwriter {

Image ldImage(const ldenc::CellImage& cells, uint32_t rowsPerStrip, const ldenc::Options& options) {
  Image im;
  im.width = cells.width;
  im.height = cells.height;
  im.compression = kCompressionLD;
  im.photometric = 0;
  im.rowsPerStrip = rowsPerStrip;
  im.strips = ldenc::encodeStrips(cells, rowsPerStrip, options);
  return im;
}

ldenc::CellImage ownCodecsCells() {
  ldenc::CellImage c(203, 70);
  for (uint32_t y = 0; y < c.height; ++y) {
    for (uint32_t k = 0; k < c.cellsPerRow(); ++k) {
      const uint32_t band = (k / 3 + y / 9) % 5;
      c.at(k, y) = band == 0 ? static_cast<uint8_t>((k * 7 + y) % 47) : band == 1 ? 3 : 4;
    }
  }
  return c;
}

Document ownCodecsDocument(bool bigEndian) {
  Document doc;
  doc.kind = Kind::kVuda3;
  doc.bigEndian = bigEndian;
  Page page;
  page.image = ldImage(ownCodecsCells(), 24);
  doc.pages.push_back(page);
  return doc;
}

}  // namespace docwriter
