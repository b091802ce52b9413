// mrchost: a host of the reader library, for looking at documents from the command line.
//
// It loads libmrcreader.so the way a host does (dlopen, then CreateMrcReader), hands it the
// file through an IMrcStream over the file and prints what the reader reports.
//
//   mrchost info [--json] [--decode] [--lib PATH] FILE
//
// A failure prints the public result code's name and exits with status 1.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mrc/mrc_reader.h"

namespace {

// The document stream over a file.
class FileStream final : public IMrcStream {
 public:
  explicit FileStream(FILE* f) : f_(f) {}
  uint32_t Read(uint8_t* buffer, uint32_t size) override {
    return static_cast<uint32_t>(fread(buffer, 1, size, f_));
  }
  uint32_t Write(const uint8_t*, uint32_t) override { return 0; }
  uint32_t Seek(uint32_t position) override {
    if (fseeko(f_, static_cast<off_t>(position), SEEK_SET) != 0) return Tell();
    return position;
  }
  uint32_t Tell() override { return static_cast<uint32_t>(ftello(f_)); }
  uint32_t Op4() override { return 0; }

 private:
  FILE* f_;
};

std::string codeName(int32_t code) {
  const char* name = ZkResultName(code);
  return name != nullptr ? name : std::to_string(code);
}

int fail(int32_t code) {
  printf("%s\n", codeName(code).c_str());
  return 1;
}

std::string defaultLibraryPath() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "libmrcreader.so";
  exe[n] = '\0';
  std::string dir(exe);
  dir.erase(dir.rfind('/') + 1);
  for (const char* rel : {"../lib/libmrcreader.so", "libmrcreader.so"}) {
    std::string path = dir + rel;
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return "libmrcreader.so";
}

struct PageInfo {
  uint32_t width = 0, height = 0, xRes = 0, yRes = 0;
  uint32_t counts[5] = {};
  uint32_t annotations = 0;
  std::vector<std::string> decodes;
};

int usage() {
  fprintf(stderr, "usage: mrchost info [--json] [--decode] [--lib PATH] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
