// A tiny host built outside the tree against the installed library, as C++11: it reads a
// document into memory, opens it and prints its page count and the size of each page.
// Built with MRC_CONSUMER_DLOPEN it loads the library by its SONAME at run time instead of
// linking it.

#include <cstdio>
#include <cstring>
#include <vector>

#ifdef MRC_CONSUMER_DLOPEN
#include <dlfcn.h>
#endif

#include "mrc/mrc_reader.h"

namespace {

class BytesStream final : public IMrcStream {
 public:
  explicit BytesStream(const std::vector<uint8_t>& bytes) : bytes_(bytes), pos_(0) {}
  uint32_t MRC_CALL Read(uint8_t* buffer, uint32_t size) override {
    size_t left = bytes_.size() - pos_;
    size_t n = size < left ? size : left;
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return static_cast<uint32_t>(n);
  }
  uint32_t MRC_CALL Write(const uint8_t*, uint32_t) override { return 0; }
  uint32_t MRC_CALL Seek(uint32_t position) override {
    if (position <= bytes_.size()) pos_ = position;
    return static_cast<uint32_t>(pos_);
  }
  uint32_t MRC_CALL Tell() override { return static_cast<uint32_t>(pos_); }
  uint32_t MRC_CALL Op4() override { return 0; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_;
};

CreateMrcReaderFn findFactory() {
#ifdef MRC_CONSUMER_DLOPEN
  void* lib = dlopen("libmrcreader.so.0", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "host: %s\n", dlerror());
    return nullptr;
  }
  return reinterpret_cast<CreateMrcReaderFn>(dlsym(lib, "CreateMrcReader"));
#else
  return &CreateMrcReader;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) return 2;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  std::fclose(f);

  CreateMrcReaderFn create = findFactory();
  IMrcReader* reader = nullptr;
  if (create == nullptr || create(&reader) != 1 || reader->Init() != 1) return 1;
  BytesStream stream(bytes);
  uint16_t pages = 0;
  int32_t rc = reader->OpenDocument(&stream, &pages, 0);
  if (rc == ZK_RESULT_OK) std::printf("pages %u\n", static_cast<unsigned>(pages));
  for (uint32_t p = 0; rc == ZK_RESULT_OK && p < pages; ++p) {
    uint32_t height = 0, width = 0, xRes = 0, yRes = 0;
    rc = reader->OpenPage(p);
    if (rc == ZK_RESULT_OK) rc = reader->GetPageSize(&height, &width, &xRes, &yRes);
    if (rc == ZK_RESULT_OK) std::printf("page %u: %u x %u\n", p, width, height);
  }
  if (rc != ZK_RESULT_OK) std::printf("%s\n", ZkResultName(rc));
  reader->CloseDocument();
  reader->Release();
  return rc == ZK_RESULT_OK ? 0 : 1;
}
