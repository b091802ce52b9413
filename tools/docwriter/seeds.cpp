// seeds.cpp: fuzz seeds from docwriter (see seeds.h).

#include "tools/docwriter/seeds.h"

#include <cstdio>

#include "tools/docwriter/codec_images.h"
#include "tools/docwriter/docwriter.h"

namespace docwriter {

namespace {

// A T.6 stream of rows that are all white, ended by an EOFB: one V0 code (bit 1) a row.
std::vector<uint8_t> whiteT6(uint32_t rows) {
  std::vector<uint8_t> bits(rows, 1);
  const char* eofb = "000000000001000000000001";
  for (const char* c = eofb; *c != 0; ++c) bits.push_back(*c == '1');
  std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
  for (size_t k = 0; k < bits.size(); ++k)
    out[k / 8] |= static_cast<uint8_t>(bits[k] << (7 - k % 8));
  return out;
}

// Coded strips the fuzzer starts from: a T.6 page image; in TIFF-FX documents also a JBIG2 mask
// image whose strip header names shared object 0, and annotations.
Document codedDocument(Kind kind, bool mm) {
  Document doc = sampleDocument(kind, mm);
  if (doc.pages.empty()) return doc;
  Image& page = doc.pages[0].image;
  if (page.bitsPerSample == 1 && page.samplesPerPixel == 1) {
    page.compression = kTiffCompressionG4;
    page.strips.clear();
    for (uint32_t top = 0; top < page.height; top += page.rowsPerStrip ? page.rowsPerStrip : 1) {
      uint32_t rows = page.rowsPerStrip ? page.rowsPerStrip : page.height;
      page.strips.push_back(whiteT6(rows < page.height - top ? rows : page.height - top));
    }
  }
  // Object 0: a dictionary block (flag 0, length 4, data).
  doc.objects = {{0, 4, 0, 0, 0, 9, 8, 7, 6}};
  if (kind == Kind::kTiffFx) {
    Image jbig2;
    jbig2.width = 16;
    jbig2.height = 8;
    jbig2.compression = kTiffCompressionJbig2;
    jbig2.rowsPerStrip = 8;
    jbig2.layer = 2;
    jbig2.order = 1;
    // Strip header, layout B: flag, data length 2, one id (0), then the data.
    jbig2.strips = {{0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0xAB, 0xCD}};
    doc.pages[0].layers.push_back(jbig2);
    Annotation note;
    note.type = 3;
    note.values[0] = 1;
    note.data = {'n', 'o', 't', 'e'};
    doc.pages[0].annotations = {note, note};
    doc.pages[0].annotationsPerBlock = 1;
  }
  return doc;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> seedDocuments() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  struct K {
    Kind kind;
    const char* name;
  };
  const K kinds[] = {{Kind::kVuda2, "kind2"},
                     {Kind::kVuda3, "kind3"},
                     {Kind::kTiff, "tiff"},
                     {Kind::kTiffFx, "tiffx"}};
  const Fault faults[] = {
      Fault::kPageTableCycle,  Fault::kObjectTableCycle, Fault::kHeaderDirLoop,
      Fault::kLayerChainCycle, Fault::kMaskChainCycle,   Fault::kLayerCountLie,
      Fault::kStripPastEnd,    Fault::kPageIfdBeyondEnd, Fault::kAnnotationBlockCycle};
  for (const K& k : kinds) {
    for (bool mm : {false, true}) {
      Document doc = sampleDocument(k.kind, mm);
      doc.objects = {{0, 4, 0, 0, 0, 1, 2, 3, 4}};
      doc.headerDirDepth = 1;
      std::string base = std::string(k.name) + (mm ? "-mm" : "-ii");
      Written w = write(doc);
      out.push_back({base, w.bytes});
      int n = 0;
      for (Fault f : faults) {
        Written bad = write(doc);
        if (applyFault(bad, f)) out.push_back({base + "-fault" + std::to_string(n), bad.bytes});
        ++n;
      }
      Written cut = write(doc);
      cut.bytes.resize(cut.bytes.size() * 2 / 3);
      out.push_back({base + "-truncated", cut.bytes});
      Document coded = codedDocument(k.kind, mm);
      if (!coded.pages.empty()) out.push_back({base + "-coded", write(coded).bytes});
    }
  }
  for (bool mm : {false, true}) {
    out.push_back(
        {std::string("wavelet") + (mm ? "-mm" : "-ii"), write(waveletDocument(mm)).bytes});
    out.push_back(
        {std::string("owncodecs") + (mm ? "-mm" : "-ii"), write(ownCodecsDocument(mm)).bytes});
  }
  return out;
}

int writeSeeds(const std::string& dir) {
  int n = 0;
  for (auto& [name, bytes] : seedDocuments()) {
    std::string path = dir + "/" + name + ".vud";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return -1;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = fclose(f) == 0 && ok;
    if (!ok) return -1;
    ++n;
  }
  return n;
}

}  // namespace docwriter
