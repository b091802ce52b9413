// seeds.cpp: fuzz seeds from docwriter (see seeds.h).

#include "tools/docwriter/seeds.h"

#include <cstdio>

#include "tools/docwriter/docwriter.h"

namespace docwriter {

std::vector<std::pair<std::string, std::vector<uint8_t>>> seedDocuments() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  struct K {
    Kind kind;
    const char* name;
  };
  const K kinds[] = {{Kind::kVuda2, "kind2"}, {Kind::kVuda3, "kind3"}, {Kind::kTiff, "tiff"}};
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
    }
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
