// docwriter: writes sample VUDA and TIFF documents, or the document-layer fuzz seeds.
//
//   docwriter sample kind2|kind3|tiff|tiffx [--mm] OUT   the sample document of that kind
//   docwriter sample wavelet [--mm] OUT            a page with wavelet-coded layers
//   docwriter sample owncodecs [--mm] OUT          a VUDA page of LD and token images
//   docwriter sample jbig2 [--mm] OUT              a TIFF-FX page with a JBIG2 text mask
//   docwriter mrc MASK.g4 WIDTH HEIGHT BACKGROUND.jpg FOREGROUND.jpg OUT
//                                                  a TIFF-FX MRC page from coded layers
//   docwriter seeds DIR                            every fuzz seed into DIR

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "jb2enc.h"
#include "tools/docwriter/codec_images.h"
#include "tools/docwriter/docwriter.h"
#include "tools/docwriter/seeds.h"

namespace {

int usage() {
  fprintf(stderr,
          "usage: docwriter sample kind2|kind3|tiff|tiffx|wavelet|owncodecs|jbig2 [--mm] OUT\n"
          "       docwriter mrc MASK.g4 WIDTH HEIGHT BACKGROUND.jpg FOREGROUND.jpg OUT\n"
          "       docwriter seeds DIR\n");
  return 2;
}

bool readFile(const char* path, std::vector<uint8_t>* bytes) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return false;
  uint8_t chunk[65536];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
    bytes->insert(bytes->end(), chunk, chunk + n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

bool writeFile(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path, "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// docwriter mrc MASK.g4 WIDTH HEIGHT BACKGROUND.jpg FOREGROUND.jpg OUT
int writeMrc(char** argv) {
  std::vector<uint8_t> mask, background, foreground;
  for (auto [path, bytes] :
       {std::pair{argv[2], &mask}, {argv[5], &background}, {argv[6], &foreground}}) {
    if (!readFile(path, bytes)) {
      fprintf(stderr, "docwriter: cannot read %s\n", path);
      return 1;
    }
  }
  char* end1 = nullptr;
  char* end2 = nullptr;
  unsigned long width = strtoul(argv[3], &end1, 10), height = strtoul(argv[4], &end2, 10);
  if (*end1 != '\0' || *end2 != '\0' || width == 0 || height == 0 || width > 65535 ||
      height > 65535) {
    return usage();
  }
  docwriter::Document doc;
  std::string error;
  if (!docwriter::mrcDocument(mask, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                              background, foreground, &doc, &error)) {
    fprintf(stderr, "docwriter: %s\n", error.c_str());
    return 1;
  }
  if (!writeFile(argv[7], docwriter::write(doc).bytes)) {
    fprintf(stderr, "docwriter: cannot write %s\n", argv[7]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && strcmp(argv[1], "mrc") == 0) return writeMrc(argv);
  if (argc == 3 && strcmp(argv[1], "seeds") == 0) {
    int n = docwriter::writeSeeds(argv[2]);
    if (n < 0) {
      fprintf(stderr, "docwriter: cannot write into %s\n", argv[2]);
      return 1;
    }
    printf("%d seeds\n", n);
    return 0;
  }
  if (argc < 4 || strcmp(argv[1], "sample") != 0) return usage();
  docwriter::Kind kind = docwriter::Kind::kVuda3;
  const bool wavelet = strcmp(argv[2], "wavelet") == 0;
  const bool ownCodecs = strcmp(argv[2], "owncodecs") == 0;
  const bool jbig2 = strcmp(argv[2], "jbig2") == 0;
  if (jbig2) {
    kind = docwriter::Kind::kTiffFx;
  } else if (strcmp(argv[2], "kind2") == 0) {
    kind = docwriter::Kind::kVuda2;
  } else if (strcmp(argv[2], "kind3") == 0 || wavelet || ownCodecs) {
    kind = docwriter::Kind::kVuda3;
  } else if (strcmp(argv[2], "tiff") == 0) {
    kind = docwriter::Kind::kTiff;
  } else if (strcmp(argv[2], "tiffx") == 0) {
    kind = docwriter::Kind::kTiffFx;
  } else {
    return usage();
  }
  bool mm = argc == 5 && strcmp(argv[3], "--mm") == 0;
  if (argc == 5 && !mm) return usage();
  const char* out = argv[argc - 1];
  docwriter::Document doc;
  if (jbig2) {
    jb2enc::TextPageOptions o;
    o.width = 1200;
    o.height = 800;
    o.instances = 1500;
    const jb2enc::TextPage page = jb2enc::textPage(o);
    doc = docwriter::jbig2Document(1200, 800, {page.dictionary}, page.page, false, mm);
  } else {
    doc = wavelet     ? docwriter::waveletDocument(mm)
          : ownCodecs ? docwriter::ownCodecsDocument(mm)
                      : docwriter::sampleDocument(kind, mm);
  }
  if (!writeFile(out, docwriter::write(doc).bytes)) {
    fprintf(stderr, "docwriter: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
