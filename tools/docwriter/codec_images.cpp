// codec_images.cpp: docwriter images coded with the system's own codecs.

#include "tools/docwriter/codec_images.h"

#include <algorithm>

namespace docwriter {

Image ldImage(const ldenc::CellImage& cells, uint32_t rowsPerStrip, const ldenc::Options& options) {
  Image im;
  im.width = cells.width;
  im.height = cells.height;
  im.compression = kCompressionLD;
  im.photometric = kTiffPhotometricWhiteIsZero;
  im.rowsPerStrip = rowsPerStrip;
  im.strips = ldenc::encodeStrips(cells, rowsPerStrip, options);
  return im;
}

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v, bool bigEndian) {
  if (bigEndian) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  } else {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
}
void put32(std::vector<uint8_t>& out, uint32_t v, bool bigEndian) {
  put16(out, bigEndian ? v >> 16 : v & 0xFFFF, bigEndian);
  put16(out, bigEndian ? v & 0xFFFF : v >> 16, bigEndian);
}

// The glyphs of the sample's token image and where they go.
struct TokenPage {
  std::vector<tokenenc::Dictionary> dicts;
  std::vector<tokenenc::Placement> places;
};

TokenPage tokenPage() {
  TokenPage t;
  t.dicts.resize(2);
  for (int d = 0; d < 2; ++d) {
    for (int g = 0; g < 5; ++g) {
      tokenenc::Symbol s;
      s.width = 5 + 3 * g + d;
      s.height = 7 + (g % 3) * 2;
      s.px.resize(size_t(s.width) * s.height);
      for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
          s.px[size_t(y) * s.width + x] = x == 0 || y == s.height - 1 || (x + y + g) % 4 == 0;
        }
      }
      s.useCount = 1;
      t.dicts[d].symbols.push_back(s);
    }
  }
  t.dicts[1].mmr = true;
  for (uint32_t line = 0; line < 4; ++line) {
    for (uint32_t k = 0; k < 9; ++k) {
      const uint32_t d = (k + line) % 2, g = (k * 3 + line) % 5;
      t.places.push_back({d, g, 4 + k * 21, 3 + line * 15});
      ++t.dicts[d].symbols[g].useCount;
    }
  }
  return t;
}

}  // namespace

Image tokenImage(Document& doc, std::vector<tokenenc::Dictionary>& dicts,
                 const std::vector<tokenenc::Placement>& placements, uint32_t width,
                 uint32_t height, uint32_t rowsPerStrip, uint16_t compression,
                 const tokenenc::StripOptions& options) {
  std::vector<uint32_t> ids;
  for (tokenenc::Dictionary& d : dicts) {
    d.id = static_cast<uint32_t>(doc.objects.size());
    ids.push_back(d.id);
    const std::vector<uint8_t> data = tokenenc::encodeDictionary(d);
    std::vector<uint8_t> block = {0};
    put32(block, static_cast<uint32_t>(data.size()), doc.bigEndian);
    block.insert(block.end(), data.begin(), data.end());
    doc.objects.push_back(block);
  }
  Image im;
  im.width = width;
  im.height = height;
  im.compression = compression;
  im.photometric = kTiffPhotometricWhiteIsZero;
  im.rowsPerStrip = rowsPerStrip;
  for (uint32_t top = 0; top < height; top += rowsPerStrip) {
    const uint32_t rows = std::min(rowsPerStrip, height - top);
    std::vector<tokenenc::Placement> mine;
    for (const tokenenc::Placement& p : placements) {
      if (p.y >= top && p.y < top + rows) mine.push_back({p.dictionary, p.symbol, p.x, p.y - top});
    }
    const std::vector<uint8_t> data = tokenenc::encodeStrip(dicts, mine, width, height, options);
    std::vector<uint8_t> strip = {0};
    put32(strip, static_cast<uint32_t>(data.size()), doc.bigEndian);
    put16(strip, static_cast<uint32_t>(ids.size()), doc.bigEndian);
    for (uint32_t id : ids) put32(strip, id, doc.bigEndian);
    strip.insert(strip.end(), data.begin(), data.end());
    im.strips.push_back(strip);
  }
  return im;
}

faxenc::Bitmap ownCodecsTokens() {
  TokenPage t = tokenPage();
  return tokenenc::render(t.dicts, t.places, 200, 64);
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
  TokenPage t = tokenPage();
  Image tokens = tokenImage(doc, t.dicts, t.places, 200, 64, 32);
  tokens.layer = 4;
  page.layers.push_back(tokens);
  doc.pages.push_back(page);
  return doc;
}

}  // namespace docwriter
