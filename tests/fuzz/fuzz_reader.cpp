// fuzz_reader: the reader's page model and layer decoding over an untrusted document: open it,
// open every page, decode every layer image (and the main layer as a whole) with a host codec
// factory present, free the images, close.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "reader/host/mrc_decoder.h"
#include "tests/fuzz/support/bytes_stream.h"

namespace {

// A host decoder that answers every strip with as many rows as were asked, all zero.
class ZeroStrips final : public IStripDecoder {
 public:
  int32_t MRC_CALL QueryInterface(uint32_t, void**) override { return 0; }
  int32_t MRC_CALL AddRef() override { return 0; }
  int32_t MRC_CALL Release() override { return 0; }
  int32_t MRC_CALL Reserved3() override { return 0; }
  int32_t MRC_CALL Reserved4() override { return 0; }
  int32_t MRC_CALL Reserved5() override { return 0; }
  int32_t MRC_CALL DecodeStrip(uint8_t* out, uint32_t, uint32_t rows, uint32_t* decoded,
                               const uint8_t*, uint32_t, uint32_t) override {
    memset(out, 0, uint64_t{rows} * rowBytes);
    *decoded = rows;
    return 0;
  }
  uint32_t rowBytes = 0;
};

class ZeroDecoder final : public ICodecDecoder {
 public:
  int32_t MRC_CALL QueryInterface(uint32_t, void** out) override {
    *out = static_cast<IStripDecoder*>(&strips);
    return 0;
  }
  int32_t MRC_CALL AddRef() override { return 0; }
  int32_t MRC_CALL Release() override { return 0; }
  int32_t MRC_CALL Begin(uint32_t, uint32_t, uint32_t bytesPerLine, void*, CodecParams*,
                         uint32_t) override {
    strips.rowBytes = bytesPerLine;
    return 0;
  }
  int32_t MRC_CALL Reserved4() override { return 0; }
  int32_t MRC_CALL End() override { return 0; }
  ZeroStrips strips;
};

class ZeroFactory final : public ICodecFactory {
 public:
  int32_t MRC_CALL QueryInterface(uint32_t, void**) override { return 0; }
  int32_t MRC_CALL AddRef() override { return 0; }
  int32_t MRC_CALL Release() override { return 0; }
  int32_t MRC_CALL FindCodec(int32_t, uint32_t, void** info) override {
    *info = this;
    return 0;
  }
  int32_t MRC_CALL Reserved4() override { return 0; }
  int32_t MRC_CALL Reserved5() override { return 0; }
  int32_t MRC_CALL CreateDecoder(void*, uint32_t, ICodecDecoder** decoder) override {
    *decoder = &decoder_;
    return 0;
  }

 private:
  ZeroDecoder decoder_;
};

MrcDecoder* reader() {
  static MrcDecoder* r = [] {
    auto* d = new MrcDecoder();
    d->Init();
    static ZeroFactory factory;
    d->SetCodecFactory(&factory);
    return d;
  }();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MrcDecoder* r = reader();
  BytesStream stream(data, size);
  uint16_t pages = 0;
  if (r->OpenDocument(&stream, &pages) == ZK_RESULT_OK) {
    for (uint32_t p = 0; p < std::min<uint32_t>(pages, 4); ++p) {
      if (r->OpenPage(p) != ZK_RESULT_OK) continue;
      for (uint32_t layer = 0; layer < 5; ++layer) {
        const uint32_t n = std::min<uint32_t>(r->GetImageCount(layer), 8);
        for (uint32_t i = 0; i < n; ++i) r->DecodeImage(layer, i);
      }
      r->DecodeImage(r->MainLayer(), kWholeLayer);
      r->FreeImages();
    }
  }
  r->CloseDocument();
  return 0;
}
