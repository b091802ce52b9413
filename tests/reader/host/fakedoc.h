// fakedoc.h: a document layer of the tests' own for the reader, and a recording codec factory.
//
// FakeDoc describes one open document (pages, layers, images with their descriptors, strips
// and annotations) and answers the reader's document-layer calls from it through
// FakeDoc::ops(); every call that matters for ordering is written to the shared call log,
// which the recording codec factory writes to as well.
//
//   FakeImage, imageAt, FakePage, FakeDoc, RecordingCodecFactory, RecordingCodecDecoder,
//   RecordingStripDecoder

#ifndef MRC_TESTS_READER_FAKEDOC_H_
#define MRC_TESTS_READER_FAKEDOC_H_

#include <cstdint>
#include <string>
#include <vector>

#include "mrc/mrc_reader.h"
#include "reader/host/mrc_decoder.h"

struct FakeImage {
  uint32_t x = 0, y = 0, xRes = 300, yRes = 300, width = 8, height = 8, rowsPerStrip = 8;
  uint32_t compression = 1, type = 1;
  uint8_t palette[768] = {};
  uint32_t maskCount = 0;
  uint32_t infoResult = 0;  // answer of IO_GetImageInfo
  bool hasMask = false;     // the mask sub-image (IO_GetSubImageInfo)
  uint32_t maskWidth = 8, maskHeight = 8;
  uint16_t tiffCompression = 5;  // IO_GetCompression
  uint32_t present = 1;
  uint32_t compressionResult = 0;
  uint32_t startResult = 0;     // IO_ImageReadStart
  uint32_t stripResult = 0;     // IO_ImageReadStrip / IO_CompressedReadStrip
  bool deliverNothing = false;  // strip calls succeed with 0 rows
  bool reading = false;
  FakeImage* mask = nullptr;  // set by the fake when hasMask
  // A JBIG2 image: its strip's segment data and the shared objects its header names.
  std::vector<uint8_t> jbig2Data;
  std::vector<uint32_t> jbig2Ids;
  uint32_t headerResult = 0;  // IO_ParseStripHeader
  // Pixel byte x of row r (a byte stream, leftmost pixel first).
  static uint8_t Pattern(uint32_t r, uint32_t x) { return static_cast<uint8_t>(r * 7 + x * 3 + 1); }
};

// An image at (x, y) of w x h pixels, stored as one strip.
FakeImage imageAt(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t type = kDocBilevel);

struct FakePage {
  std::vector<std::vector<FakeImage>> layers;  // document layers 1 ... n
  uint32_t layerInfoResult = 0;
  uint32_t layerType = 1;  // type answered by IO_GetLayerInfo
  FakeImage whole;         // the whole layer (IO_GetLayerInfo, IO_ImageReadLayer)
  struct Annotation {
    uint16_t type;
    uint32_t values[5];
    std::vector<uint8_t> data;
  };
  std::vector<Annotation> annotations;
  std::vector<uint32_t> counts;  // handed out by IO_GetPageInfo
};

class FakeDoc {
 public:
  FakeDoc();
  ~FakeDoc();
  static const DocLayerOps* ops();
  static FakeDoc* current();

  int32_t fileType = kIoFileTiff;
  uint32_t fileTypeResult = 0;
  uint32_t openResult = 0;
  bool openNothing = false;
  uint32_t docInfoResult = 0;
  uint32_t pageInfoResult = 0;
  std::vector<FakePage> pages;
  std::vector<std::vector<uint8_t>> objects;  // shared objects by id (IO_ReadDictionaryBlock)
  // By id: a block length answered in place of the object's size (0: its size), so a test can
  // show a reader blocks of gigabytes; the buffer holds the object only.
  std::vector<uint32_t> claimedLengths;
  std::vector<std::string> log;
  int outstandingBuffers = 0;  // strip buffers handed out and not freed yet
  int openImages() const;      // images whose read was started and not finished
  bool closed = false;

  // Makes the document one page of one layer holding one image; answers the image.
  FakeImage& OneImage(uint32_t width, uint32_t height, uint32_t rowsPerStrip, uint32_t type,
                      uint32_t compression);
  // Fills the mask records (call after the pages are set up).
  void Wire();
};

// ---- the recording codec factory ----

class RecordingStripDecoder final : public IStripDecoder {
 public:
  explicit RecordingStripDecoder(std::vector<std::string>* log) : log_(log) {}
  int32_t MRC_CALL QueryInterface(uint32_t, void**) override { return 0; }
  int32_t MRC_CALL AddRef() override { return 0; }
  int32_t MRC_CALL Release() override;
  int32_t MRC_CALL Reserved3() override { return 0; }
  int32_t MRC_CALL Reserved4() override { return 0; }
  int32_t MRC_CALL Reserved5() override { return 0; }
  int32_t MRC_CALL DecodeStrip(uint8_t* out, uint32_t zero, uint32_t rowsPerStrip,
                               uint32_t* rowsDecoded, const uint8_t* in, uint32_t inSize,
                               uint32_t last) override;
  uint32_t rowBytes = 0;    // as announced to Begin
  int32_t stripResult = 0;  // answer of DecodeStrip
  int32_t reportRows = -1;  // rows reported decoded; -1: all asked
  bool released = false;

 private:
  std::vector<std::string>* log_;
};

class RecordingCodecDecoder final : public ICodecDecoder {
 public:
  explicit RecordingCodecDecoder(std::vector<std::string>* log) : log_(log), strip_(log) {}
  int32_t MRC_CALL QueryInterface(uint32_t id, void** out) override;
  int32_t MRC_CALL AddRef() override { return 0; }
  int32_t MRC_CALL Release() override;
  int32_t MRC_CALL Begin(uint32_t width, uint32_t height, uint32_t bytesPerLine, void* codecInfo,
                         CodecParams* params, uint32_t mode) override;
  int32_t MRC_CALL Reserved4() override { return 0; }
  int32_t MRC_CALL End() override;
  RecordingStripDecoder& strip() { return strip_; }
  int32_t queryResult = 0;
  int32_t beginResult = 0;
  bool released = false;
  CodecParams params = {};

 private:
  std::vector<std::string>* log_;
  RecordingStripDecoder strip_;
};

class RecordingCodecFactory final : public ICodecFactory {
 public:
  explicit RecordingCodecFactory(std::vector<std::string>* log) : log_(log), decoder_(log) {}
  int32_t MRC_CALL QueryInterface(uint32_t, void**) override { return 0; }
  int32_t MRC_CALL AddRef() override { return 0; }
  int32_t MRC_CALL Release() override { return 0; }
  int32_t MRC_CALL FindCodec(int32_t fileType, uint32_t tiffCompression, void** codecInfo) override;
  int32_t MRC_CALL Reserved4() override { return 0; }
  int32_t MRC_CALL Reserved5() override { return 0; }
  int32_t MRC_CALL CreateDecoder(void* codecInfo, uint32_t one, ICodecDecoder** decoder) override;
  RecordingCodecDecoder& decoder() { return decoder_; }
  int32_t findResult = 0;
  bool nullInfo = false;
  int32_t createResult = 0;

 private:
  std::vector<std::string>* log_;
  RecordingCodecDecoder decoder_;
  int info_ = 0;
};

#endif  // MRC_TESTS_READER_FAKEDOC_H_
