// mrchost: a host of the reader library, for looking at documents from the command line.
//
// It loads libmrcreader.so the way a host does (dlopen, then CreateMrcReader), hands it the
// file through an IMrcStream over the file and prints what the reader reports, or renders a
// page into an image file (render.cpp).
//
//   mrchost info [--json] [--decode] [--lib PATH] FILE
//   mrchost render FILE [options] -o OUT          (mrchost render --help)
//
// A failure prints the public result code's name and exits with status 1.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mrc/mrc_reader.h"
#include "tools/mrchost/host_common.h"

namespace {

std::string codeName(int32_t code) {
  const char* name = ZkResultName(code);
  return name != nullptr ? name : std::to_string(code);
}

int fail(int32_t code) {
  printf("%s\n", codeName(code).c_str());
  return 1;
}

struct PageInfo {
  uint32_t width = 0, height = 0, xRes = 0, yRes = 0;
  uint32_t counts[5] = {};
  uint32_t annotations = 0;
  std::vector<std::string> decodes;
};

int usage() {
  fprintf(stderr,
          "usage: mrchost info [--json] [--decode] [--lib PATH] FILE\n"
          "       mrchost render FILE [options] -o OUT (see mrchost render --help)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "render") == 0) return RenderCommand(argc - 2, argv + 2);
  if (argc < 3 || strcmp(argv[1], "info") != 0) return usage();
  bool json = false, decode = false;
  std::string lib = defaultLibraryPath();
  const char* file = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (strcmp(argv[i], "--decode") == 0) {
      decode = true;
    } else if (strcmp(argv[i], "--lib") == 0 && i + 1 < argc) {
      lib = argv[++i];
    } else if (file == nullptr) {
      file = argv[i];
    } else {
      return usage();
    }
  }
  if (file == nullptr) return usage();

  void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    fprintf(stderr, "mrchost: cannot load %s: %s\n", lib.c_str(), dlerror());
    return 1;
  }
  auto create = reinterpret_cast<CreateMrcReaderFn>(dlsym(handle, "CreateMrcReader"));
  IMrcReader* reader = nullptr;
  if (create == nullptr || create(&reader) != 1) return fail(ZK_RESULT_OUTOFMEMORY);
  if (reader->Init() != 1) {
    reader->Release();
    return fail(ZK_RESULT_INTERNALERROR);
  }
  FILE* f = fopen(file, "rb");
  if (f == nullptr) {
    reader->Release();
    fprintf(stderr, "mrchost: cannot open %s\n", file);
    return fail(ZK_RESULT_FILEERROR);
  }
  FileStream stream(f);
  uint16_t pageCount = 0;
  int32_t rc = reader->OpenDocument(&stream, &pageCount, 0);
  int32_t fileType = -1;
  reader->GetFileType(&fileType);
  std::vector<PageInfo> pages;
  for (uint32_t p = 0; rc == ZK_RESULT_OK && p < pageCount; ++p) {
    PageInfo info;
    rc = reader->OpenPage(p);
    if (rc != ZK_RESULT_OK) break;
    rc = reader->GetPageSize(&info.height, &info.width, &info.xRes, &info.yRes);
    if (rc != ZK_RESULT_OK) break;
    for (uint32_t layer = 0; layer < 5; ++layer) info.counts[layer] = reader->GetImageCount(layer);
    rc = reader->GetAnnotationCount(&info.annotations);
    if (rc != ZK_RESULT_OK) break;
    if (decode) {
      for (uint32_t layer = 0; layer < 5; ++layer) {
        for (uint32_t i = 0; i < info.counts[layer]; ++i) {
          int32_t d = reader->DecodeImage(layer, i);
          info.decodes.push_back("layer " + std::to_string(layer) + " image " + std::to_string(i) +
                                 ": " + codeName(d));
        }
      }
      reader->FreeImages();
    }
    pages.push_back(info);
  }
  reader->CloseDocument();
  reader->Release();
  fclose(f);
  if (rc != ZK_RESULT_OK) return fail(rc);

  if (json) {
    printf("{\"fileType\":%d,\"pageCount\":%u,\"pages\":[", fileType, pageCount);
    for (size_t p = 0; p < pages.size(); ++p) {
      const PageInfo& i = pages[p];
      printf(
          "%s{\"width\":%u,\"height\":%u,\"xResolution\":%u,\"yResolution\":%u,"
          "\"imageCounts\":[%u,%u,%u,%u,%u],\"annotationCount\":%u",
          p ? "," : "", i.width, i.height, i.xRes, i.yRes, i.counts[0], i.counts[1], i.counts[2],
          i.counts[3], i.counts[4], i.annotations);
      if (decode) {
        printf(",\"decode\":[");
        for (size_t k = 0; k < i.decodes.size(); ++k) {
          printf("%s\"%s\"", k ? "," : "", i.decodes[k].c_str());
        }
        printf("]");
      }
      printf("}");
    }
    printf("]}\n");
  } else {
    printf("file type: %d\npages: %u\n", fileType, pageCount);
    for (size_t p = 0; p < pages.size(); ++p) {
      const PageInfo& i = pages[p];
      printf(
          "page %zu: %u x %u pixels, %u x %u dpi, images per layer %u %u %u %u %u, "
          "annotations %u\n",
          p, i.width, i.height, i.xRes, i.yRes, i.counts[0], i.counts[1], i.counts[2], i.counts[3],
          i.counts[4], i.annotations);
      for (const std::string& d : i.decodes) printf("  %s\n", d.c_str());
    }
  }
  return 0;
}
