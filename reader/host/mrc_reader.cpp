// mrc_reader.cpp: the slots of IMrcReader and the reader factory.
//
//   MrcReader slots 0 to 27, NewMrcReader

#include "reader/host/mrc_reader.h"

#include <new>

// Adapts the public reader interface to the MrcDecoder held in decoder_, which does the work and
// keeps the document, view and render state. The methods here hold no state of their own, and what
// the decoder returns goes back to the host unchanged. The adapting consists of dropping arguments
// the decoder has no use for and turning public image types into document-layer ones. The Ex
// variants at the end call the plain slots, so both forms reach the same decoder code.
int32_t MRC_CALL MrcReader::Init() {
  return decoder_.Init();
}

int32_t MRC_CALL MrcReader::OpenDocument(IMrcStream* stream, uint16_t* pageCount, uint32_t) {
  return decoder_.OpenDocument(stream, pageCount);
}

int32_t MRC_CALL MrcReader::OpenPage(uint32_t pageIndex) {
  return decoder_.OpenPage(pageIndex);
}

int32_t MRC_CALL MrcReader::GetFileType(int32_t* fileType) {
  return decoder_.GetFileType(fileType);
}

int32_t MRC_CALL MrcReader::GetPageSize(uint32_t* height, uint32_t* width, uint32_t* xResolution,
                                        uint32_t* yResolution) {
  return decoder_.GetPageSize(height, width, xResolution, yResolution);
}

uint32_t MRC_CALL MrcReader::GetImageCount(uint32_t layer) {
  return decoder_.GetImageCount(layer);
}

int32_t MRC_CALL MrcReader::HasImageType(uint32_t publicType) {
  // The decoder compares document-layer types, so the public value is mapped first. An unknown
  // value maps to 24-bit RGB and therefore asks about that type instead of failing.
  return decoder_.HasImageType(MapPublicType(publicType));
}

int32_t MRC_CALL MrcReader::GetAnnotationCount(uint32_t* count) {
  return decoder_.GetAnnotationCount(count);
}

int32_t MRC_CALL MrcReader::GetAnnotationInfo(uint32_t index, uint32_t* type, uint32_t* value1,
                                              uint32_t* value2, uint32_t* value3, uint32_t* value4,
                                              uint32_t* value5, uint32_t* dataLength) {
  return decoder_.GetAnnotationInfo(index, type, value1, value2, value3, value4, value5,
                                    dataLength);
}

int32_t MRC_CALL MrcReader::GetAnnotationData(uint32_t index, uint32_t size, uint8_t* buffer) {
  return decoder_.GetAnnotationData(index, size, buffer);
}

int32_t MRC_CALL MrcReader::DecodeImage(uint32_t layer, uint32_t image) {
  return decoder_.DecodeImage(layer, image);
}

int32_t MRC_CALL MrcReader::SetOutputType(uint32_t publicType) {
  decoder_.SetOutputType(MapPublicType(publicType));
  // Success is unconditional: an unrecognised type has already become 24-bit RGB, so the host
  // can't learn from the result that its value was replaced.
  return 0;
}

int32_t MRC_CALL MrcReader::SetView(uint32_t height, uint32_t width, uint32_t, uint32_t,
                                    uint32_t* clip) {
  // The two unnamed arguments are ignored; only the size and the clip shape the view.
  return decoder_.SetView(height, width, clip);
}

int32_t MRC_CALL MrcReader::SetLayerFlags(uint32_t flags) {
  return decoder_.SetLayerFlags(flags);
}

int32_t MRC_CALL MrcReader::StartRender(uint32_t bytesPerLine) {
  return decoder_.StartRender(bytesPerLine);
}

int32_t MRC_CALL MrcReader::ReadBand(uint8_t* buffer, uint32_t, uint32_t lineCount) {
  // The middle argument is ignored, so the rows requested are given by lineCount alone.
  return decoder_.ReadBand(buffer, lineCount);
}

int32_t MRC_CALL MrcReader::EndRender() {
  return decoder_.EndRender();
}

int32_t MRC_CALL MrcReader::GetPalette(uint8_t* rgb) {
  return decoder_.GetPalette(rgb);
}

void MRC_CALL MrcReader::CloseDocument() {
  decoder_.CloseDocument();
}

void MRC_CALL MrcReader::Release() {
  // There is no reference count: one call ends the object, which must have come from new, and no
  // slot may be called afterwards.
  delete this;
}

void MRC_CALL MrcReader::FreeViewImage() {
  decoder_.FreeViewImage();
}

void MRC_CALL MrcReader::FreeImages() {
  decoder_.FreeImages();
}

int32_t MRC_CALL MrcReader::SetCodecFactory(ICodecFactory* factory) {
  return decoder_.SetCodecFactory(factory);
}

int32_t MRC_CALL MrcReader::SetLayerFlagsEx(uint32_t flags, LayerFlagsOption* option, uint32_t) {
  return decoder_.SetLayerFlagsEx(flags, option);
}

// Slots 24 to 27 go through the object's own slot table.
int32_t MRC_CALL MrcReader::StartRenderEx(uint32_t bytesPerLine, uint32_t, uint32_t) {
  // The call is virtual, so a class that overrides StartRender also changes this slot.
  IMrcReader* self = this;
  return self->StartRender(bytesPerLine);
}

int32_t MRC_CALL MrcReader::ReadBandEx(uint8_t* buffer, uint32_t a, uint32_t lineCount, uint32_t,
                                       uint32_t) {
  IMrcReader* self = this;
  // a is passed on although ReadBand here ignores it, so that an override still receives it.
  return self->ReadBand(buffer, a, lineCount);
}

int32_t MRC_CALL MrcReader::EndRenderEx(uint32_t, uint32_t) {
  IMrcReader* self = this;
  return self->EndRender();
}

int32_t MRC_CALL MrcReader::GetPaletteEx(uint8_t* rgb, uint32_t, uint32_t) {
  IMrcReader* self = this;
  return self->GetPalette(rgb);
}

MrcReader* NewMrcReader() {
  // Returns null when memory runs out. Init is left to the caller, who owns the reader and ends it
  // with Release.
  return new (std::nothrow) MrcReader();
}
