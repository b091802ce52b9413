// A tiny host built outside the tree against the installed library, as C++11, on Linux and on
// Windows.  It reads a document into memory and hands it to the reader through a stream of its
// own, with a codec factory of its own that decodes PackBits (TIFF compression 32773, which the
// reader leaves to the host), so calls go both ways across the library's interfaces.
//
//   host FILE                         prints the page count and the size of each page
//   host --render LIST DUMP FILE...   renders every page of every FILE in all six output types
//                                     at 1:1 and at half size (render modes 0 and 1): one line
//                                     per render in LIST (the result, the size and the bytes),
//                                     the bytes (and the palette of 8-bit palette output) one
//                                     after another in DUMP
//
// Built with MRC_CONSUMER_DLOPEN it loads the library at run time by its name (the SONAME
// libmrcreader.so.0, or mrcreader.dll) instead of linking it.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef MRC_CONSUMER_DLOPEN
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif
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

// ---- the host's codec: PackBits strips, row after row ----

const uint32_t kPackBits = 32773;
const uint32_t kStripDecoderId = 19;

class PackBitsStrips final : public IStripDecoder {
 public:
  PackBitsStrips() : rowBytes(0) {}
  int32_t MRC_CALL QueryInterface(uint32_t, void**) override { return ZK_RESULT_NOSUPPORT; }
  int32_t MRC_CALL AddRef() override { return 1; }
  int32_t MRC_CALL Release() override { return 0; }
  int32_t MRC_CALL Reserved3() override { return ZK_RESULT_NOSUPPORT; }
  int32_t MRC_CALL Reserved4() override { return ZK_RESULT_NOSUPPORT; }
  int32_t MRC_CALL Reserved5() override { return ZK_RESULT_NOSUPPORT; }
  // Unpacks the strip into rowsPerStrip rows; rows the data does not reach are 0.
  int32_t MRC_CALL DecodeStrip(uint8_t* out, uint32_t, uint32_t rowsPerStrip, uint32_t* rowsDecoded,
                               const uint8_t* in, uint32_t inSize, uint32_t) override {
    const size_t total = static_cast<size_t>(rowsPerStrip) * rowBytes;
    std::memset(out, 0, total);
    size_t at = 0, i = 0;
    while (i < inSize && at < total) {
      const int n = static_cast<int8_t>(in[i++]);
      if (n >= 0) {
        for (int k = 0; k <= n && i < inSize && at < total; ++k) out[at++] = in[i++];
      } else if (n != -128 && i < inSize) {
        for (int k = 0; k <= -n && at < total; ++k) out[at++] = in[i];
        ++i;
      }
    }
    *rowsDecoded = rowsPerStrip;
    return ZK_RESULT_OK;
  }
  uint32_t rowBytes;
};

class PackBitsDecoder final : public ICodecDecoder {
 public:
  int32_t MRC_CALL QueryInterface(uint32_t id, void** out) override {
    if (id != kStripDecoderId) return ZK_RESULT_NOSUPPORT;
    *out = static_cast<IStripDecoder*>(&strips_);
    return ZK_RESULT_OK;
  }
  int32_t MRC_CALL AddRef() override { return 1; }
  int32_t MRC_CALL Release() override { return 0; }
  int32_t MRC_CALL Begin(uint32_t, uint32_t, uint32_t bytesPerLine, void*, CodecParams*,
                         uint32_t) override {
    strips_.rowBytes = bytesPerLine;
    return ZK_RESULT_OK;
  }
  int32_t MRC_CALL Reserved4() override { return ZK_RESULT_NOSUPPORT; }
  int32_t MRC_CALL End() override { return ZK_RESULT_OK; }

 private:
  PackBitsStrips strips_;
};

class HostCodecs final : public ICodecFactory {
 public:
  int32_t MRC_CALL QueryInterface(uint32_t, void**) override { return ZK_RESULT_NOSUPPORT; }
  int32_t MRC_CALL AddRef() override { return 1; }
  int32_t MRC_CALL Release() override { return 0; }
  int32_t MRC_CALL FindCodec(int32_t, uint32_t tiffCompression, void** codecInfo) override {
    if (tiffCompression != kPackBits) return ZK_RESULT_NOSUPPORT;
    *codecInfo = &decoder_;
    return ZK_RESULT_OK;
  }
  int32_t MRC_CALL Reserved4() override { return ZK_RESULT_NOSUPPORT; }
  int32_t MRC_CALL Reserved5() override { return ZK_RESULT_NOSUPPORT; }
  int32_t MRC_CALL CreateDecoder(void* codecInfo, uint32_t, ICodecDecoder** decoder) override {
    *decoder = static_cast<PackBitsDecoder*>(codecInfo);
    return ZK_RESULT_OK;
  }

 private:
  PackBitsDecoder decoder_;
};

CreateMrcReaderFn findFactory() {
#ifdef MRC_CONSUMER_DLOPEN
#if defined(_WIN32)
  HMODULE lib = LoadLibraryW(L"mrcreader.dll");
  if (lib == nullptr) {
    std::fprintf(stderr, "host: cannot load mrcreader.dll (%lu)\n", GetLastError());
    return nullptr;
  }
  return reinterpret_cast<CreateMrcReaderFn>(
      reinterpret_cast<void*>(GetProcAddress(lib, "CreateMrcReader")));
#else
  void* lib = dlopen("libmrcreader.so.0", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "host: %s\n", dlerror());
    return nullptr;
  }
  return reinterpret_cast<CreateMrcReaderFn>(dlsym(lib, "CreateMrcReader"));
#endif
#else
  return &CreateMrcReader;
#endif
}

bool readFile(const char* path, std::vector<uint8_t>* bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  std::fclose(f);
  return true;
}

const char* resultName(int32_t rc) {
  const char* name = ZkResultName(rc);
  return name != nullptr ? name : "?";
}

// ---- host FILE ----

int printPages(IMrcReader* reader, const std::vector<uint8_t>& bytes) {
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
  if (rc != ZK_RESULT_OK) std::printf("%s\n", resultName(rc));
  reader->CloseDocument();
  return rc == ZK_RESULT_OK ? 0 : 1;
}

// ---- host --render LIST DUMP FILE... ----

const uint32_t kTypeBits[7] = {0, 1, 4, 8, 4, 8, 24};  // by public image type
const uint32_t kBandLines = 64;

// Renders the open page at width x height in one output type and render mode; writes the bytes
// (and the palette) to dump; answers the result code and counts the bytes.
int32_t renderView(IMrcReader* reader, uint32_t type, uint32_t width, uint32_t height,
                   uint32_t mode, std::FILE* dump, size_t* bytes) {
  reader->SetOutputType(type);
  int32_t rc = reader->SetView(height, width, 0, 0, nullptr);
  LayerFlagsOption option = {16, mode, 0, 0};
  if (rc == ZK_RESULT_OK) rc = reader->SetLayerFlagsEx(7, &option, 0);
  if (rc != ZK_RESULT_OK) return rc;
  const uint32_t stride = (width * kTypeBits[type] + 7) / 8;
  if ((rc = reader->StartRender(stride)) != ZK_RESULT_OK) return rc;
  std::vector<uint8_t> band(static_cast<size_t>(stride) * kBandLines);
  for (uint32_t done = 0; done < height && rc == ZK_RESULT_OK;) {
    const uint32_t n = height - done < kBandLines ? height - done : kBandLines;
    rc = reader->ReadBand(band.data(), 0, n);
    if (rc == ZK_RESULT_OK) {
      std::fwrite(band.data(), 1, static_cast<size_t>(stride) * n, dump);
      *bytes += static_cast<size_t>(stride) * n;
    }
    done += n;
  }
  const int32_t end = reader->EndRender();
  if (rc == ZK_RESULT_OK) rc = end;
  if (rc == ZK_RESULT_OK && type == MRC_IMAGE_PALETTE8) {
    uint8_t palette[768];
    rc = reader->GetPalette(palette);
    if (rc == ZK_RESULT_OK) {
      std::fwrite(palette, 1, sizeof palette, dump);
      *bytes += sizeof palette;
    }
  }
  return rc;
}

// Every page of one document, every image of every layer decoded, in every type and size.
void renderDocument(IMrcReader* reader, const char* name, const std::vector<uint8_t>& bytes,
                    std::FILE* list, std::FILE* dump) {
  BytesStream stream(bytes);
  uint16_t pages = 0;
  int32_t rc = reader->OpenDocument(&stream, &pages, 0);
  if (rc != ZK_RESULT_OK) {
    std::fprintf(list, "%s: %s\n", name, resultName(rc));
    return;
  }
  for (uint32_t p = 0; p < pages; ++p) {
    uint32_t height = 0, width = 0, xRes = 0, yRes = 0;
    rc = reader->OpenPage(p);
    if (rc == ZK_RESULT_OK) rc = reader->GetPageSize(&height, &width, &xRes, &yRes);
    for (uint32_t layer = 0; rc == ZK_RESULT_OK && layer < 5; ++layer) {
      for (uint32_t i = 0; rc == ZK_RESULT_OK && i < reader->GetImageCount(layer); ++i) {
        rc = reader->DecodeImage(layer, i);
      }
    }
    if (rc != ZK_RESULT_OK) {
      std::fprintf(list, "%s page %u: %s\n", name, p, resultName(rc));
      continue;
    }
    const uint32_t views[3][2] = {{1, 0}, {2, 0}, {2, 1}};  // {size divisor, render mode}
    for (uint32_t type = 1; type <= 6; ++type) {
      for (uint32_t v = 0; v < 3; ++v) {
        const uint32_t d = views[v][0], mode = views[v][1];
        const uint32_t w = (width + d - 1) / d, h = (height + d - 1) / d;
        size_t n = 0;
        rc = renderView(reader, type, w, h, mode, dump, &n);
        std::fprintf(list, "%s page %u type %u %ux%u mode %u: %s, %lu bytes\n", name, p, type, w, h,
                     mode, resultName(rc), static_cast<unsigned long>(n));
      }
    }
  }
  reader->CloseDocument();
}

}  // namespace

int main(int argc, char** argv) {
  const bool render = argc >= 4 && std::strcmp(argv[1], "--render") == 0;
  if (argc != 2 && !render) return 2;
  CreateMrcReaderFn create = findFactory();
  IMrcReader* reader = nullptr;
  if (create == nullptr || create(&reader) != 1 || reader->Init() != 1) return 1;
  HostCodecs codecs;
  reader->SetCodecFactory(&codecs);
  int status = 0;
  if (!render) {
    std::vector<uint8_t> bytes;
    status = readFile(argv[1], &bytes) ? printPages(reader, bytes) : 2;
  } else {
    std::FILE* list = std::fopen(argv[2], "wb");
    std::FILE* dump = std::fopen(argv[3], "wb");
    for (int i = 4; list != nullptr && dump != nullptr && i < argc; ++i) {
      std::vector<uint8_t> bytes;
      if (!readFile(argv[i], &bytes)) {
        std::fprintf(list, "%s: cannot read\n", argv[i]);
        continue;
      }
      renderDocument(reader, argv[i], bytes, list, dump);
    }
    if (list == nullptr || dump == nullptr) status = 2;
    if (list != nullptr && std::fclose(list) != 0) status = 2;
    if (dump != nullptr && std::fclose(dump) != 0) status = 2;
  }
  reader->Release();
  return status;
}
