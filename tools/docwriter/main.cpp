// docwriter: writes sample VUDA and TIFF documents, or the document-layer fuzz seeds.
//
//   docwriter sample kind2|kind3|tiff|tiffx [--mm] OUT   the sample document of that kind
//   docwriter sample wavelet [--mm] OUT            a page with wavelet-coded layers
//   docwriter sample owncodecs [--mm] OUT          a VUDA page of LD and token images
//   docwriter seeds DIR                            every fuzz seed into DIR

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/docwriter/codec_images.h"
#include "tools/docwriter/docwriter.h"
#include "tools/docwriter/seeds.h"

namespace {

int usage() {
  fprintf(stderr,
          "usage: docwriter sample kind2|kind3|tiff|tiffx|wavelet|owncodecs [--mm] OUT\n"
          "       docwriter seeds DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
  if (strcmp(argv[2], "kind2") == 0) {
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
  docwriter::Written w = docwriter::write(wavelet     ? docwriter::waveletDocument(mm)
                                          : ownCodecs ? docwriter::ownCodecsDocument(mm)
                                                      : docwriter::sampleDocument(kind, mm));
  FILE* f = fopen(out, "wb");
  if (f == nullptr) {
    fprintf(stderr, "docwriter: cannot write %s\n", out);
    return 1;
  }
  bool ok = fwrite(w.bytes.data(), 1, w.bytes.size(), f) == w.bytes.size();
  ok = fclose(f) == 0 && ok;
  return ok ? 0 : 1;
}
