// fuzz_reader: the reader's page model and layer decoding over an untrusted document: open it,
// open every page, read its annotations, decode every layer image (and the main layer as a
// whole) with a host codec factory present, free the images, close.  A slot that reads the
// document and answers ZK_RESULT_INTERNALERROR is a finding: damage must read as damage.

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

// A damaged document reads as damaged: a slot that reads the document and answers
// ZK_RESULT_INTERNALERROR for it is a finding.
int32_t readsAsDamagedOrWhole(int32_t rc) {
  if (rc == ZK_RESULT_INTERNALERROR) __builtin_trap();
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MrcDecoder* r = reader();
  BytesStream stream(data, size);
  uint16_t pages = 0;
  if (readsAsDamagedOrWhole(r->OpenDocument(&stream, &pages)) == ZK_RESULT_OK) {
    for (uint32_t p = 0; p < std::min<uint32_t>(pages, 4); ++p) {
      if (readsAsDamagedOrWhole(r->OpenPage(p)) != ZK_RESULT_OK) continue;
      uint32_t notes = 0;
      readsAsDamagedOrWhole(r->GetAnnotationCount(&notes));
      for (uint32_t a = 0; a < std::min<uint32_t>(notes, 4); ++a) {
        uint32_t v[7] = {};
        if (readsAsDamagedOrWhole(r->GetAnnotationInfo(a, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                                       &v[6])) == ZK_RESULT_OK &&
            v[6] <= size) {
          std::vector<uint8_t> bytes(v[6] + 1);
          readsAsDamagedOrWhole(r->GetAnnotationData(a, v[6], bytes.data()));
        }
      }
      for (uint32_t layer = 0; layer < 5; ++layer) {
        const uint32_t n = std::min<uint32_t>(r->GetImageCount(layer), 8);
        for (uint32_t i = 0; i < n; ++i) readsAsDamagedOrWhole(r->DecodeImage(layer, i));
      }
      if (r->GetImageCount(r->MainLayer()) > 0) {
        readsAsDamagedOrWhole(r->DecodeImage(r->MainLayer(), kWholeLayer));
      }
      r->FreeImages();
    }
  }
  r->CloseDocument();
  return 0;
}
