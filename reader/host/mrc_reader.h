// mrc_reader.h: MrcReader, the object handed to the host.
//
// It implements the 28 slots of IMrcReader by forwarding to its embedded MrcDecoder; slot 11
// is done in place, and slots 24 to 27 call slots 14 to 17 through the object's own slot
// table.  There is no reference count: Release destroys the reader at once.

#ifndef MRC_READER_MRCREADER_H_
#define MRC_READER_MRCREADER_H_

#include "mrc/mrc_reader.h"
#include "reader/host/mrc_decoder.h"

class MrcReader final : public IMrcReader {
 public:
  MrcReader() = default;
  virtual ~MrcReader() = default;

  int32_t MRC_CALL Init() override;
  int32_t MRC_CALL OpenDocument(IMrcStream* stream, uint16_t* pageCount, uint32_t ignored) override;
  int32_t MRC_CALL OpenPage(uint32_t pageIndex) override;
  int32_t MRC_CALL GetFileType(int32_t* fileType) override;
  int32_t MRC_CALL GetPageSize(uint32_t* height, uint32_t* width, uint32_t* xResolution,
                               uint32_t* yResolution) override;
  uint32_t MRC_CALL GetImageCount(uint32_t layer) override;
  int32_t MRC_CALL HasImageType(uint32_t publicType) override;
  int32_t MRC_CALL GetAnnotationCount(uint32_t* count) override;
  int32_t MRC_CALL GetAnnotationInfo(uint32_t index, uint32_t* type, uint32_t* value1,
                                     uint32_t* value2, uint32_t* value3, uint32_t* value4,
                                     uint32_t* value5, uint32_t* dataLength) override;
  int32_t MRC_CALL GetAnnotationData(uint32_t index, uint32_t size, uint8_t* buffer) override;
  int32_t MRC_CALL DecodeImage(uint32_t layer, uint32_t image) override;
  int32_t MRC_CALL SetOutputType(uint32_t publicType) override;
  int32_t MRC_CALL SetView(uint32_t height, uint32_t width, uint32_t ignored1, uint32_t ignored2,
                           uint32_t* clip) override;
  int32_t MRC_CALL SetLayerFlags(uint32_t flags) override;
  int32_t MRC_CALL StartRender(uint32_t bytesPerLine) override;
  int32_t MRC_CALL ReadBand(uint8_t* buffer, uint32_t ignored, uint32_t lineCount) override;
  int32_t MRC_CALL EndRender() override;
  int32_t MRC_CALL GetPalette(uint8_t* rgb) override;
  void MRC_CALL CloseDocument() override;
  void MRC_CALL Release() override;
  void MRC_CALL FreeViewImage() override;
  void MRC_CALL FreeImages() override;
  int32_t MRC_CALL SetCodecFactory(ICodecFactory* factory) override;
  int32_t MRC_CALL SetLayerFlagsEx(uint32_t flags, LayerFlagsOption* option,
                                   uint32_t ignored) override;
  int32_t MRC_CALL StartRenderEx(uint32_t bytesPerLine, uint32_t ignored1,
                                 uint32_t ignored2) override;
  int32_t MRC_CALL ReadBandEx(uint8_t* buffer, uint32_t a, uint32_t lineCount, uint32_t ignored1,
                              uint32_t ignored2) override;
  int32_t MRC_CALL EndRenderEx(uint32_t ignored1, uint32_t ignored2) override;
  int32_t MRC_CALL GetPaletteEx(uint8_t* rgb, uint32_t ignored1, uint32_t ignored2) override;

  MrcDecoder& decoder() { return decoder_; }

 private:
  MrcDecoder decoder_;
};

// Allocates and constructs a reader; NULL when memory runs out.
MrcReader* NewMrcReader();

#endif  // MRC_READER_MRCREADER_H_
