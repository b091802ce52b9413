// mrc_decoder.h: the inner reader behind every slot of IMrcReader.
//
// MrcDecoder holds the document-layer and imaging instances, the open document and page, the
// layer-image descriptors of the page, the view, and the host's codec objects.  All document
// access goes through the document layer's IO_ operations; their codes are mapped to public
// result codes.
//
//   kCompressionReserved, PageModelCompression, LayerImageDesc, DocLayerOps, kIoDocLayerOps,
//   MrcDecoder, MapFileType, MapPublicType, StreamRead, StreamWrite, StreamSeek, StreamTell,
//   StreamOp4, DocTypeBits, TypeToFlag, RowLengthBytes, RowCopyFlag, CopyRowsToImage
//
// Units: mrcdecoder (instances, document, page model, queries, view and render set-up),
// layerdecode (decoding a layer image, the host-codec bridge, the row copier), jbig2layer
// (JBIG2 layer images through the JBIG2 library).

#ifndef MRC_READER_MRCDECODER_H_
#define MRC_READER_MRCDECODER_H_

#include <cstdint>

#include "doclayer/iomrc.h"
#include "mrc/mrc_reader.h"
#include "reader/common/api_object.h"

class MrcDecoder;
struct pixr;
struct LayerList;

// The layer numbering of a page as the reader counts it: the document layer's number minus 1.
enum PageLayer : uint32_t {
  kLayerBackground = 0,
  kLayerMask = 1,
  kLayerForeground = 2,
  kLayerHidden = 3,
  kLayerExtra = 4,
};

// Image 0xFFFFFFFF of a layer names the layer as a whole.
inline constexpr uint32_t kWholeLayer = 0xFFFFFFFFu;

// The most a page may take is kMaxDecodedBytes of platform/limits.h, the same bound the TIFF-FX
// reader puts on one image: its decoded images together (frames included), what the decoders
// hold beside them while an image decodes (the largest of DecoderWorkingBytes), and the share
// of the process itself.  A page that would take more is refused when it opens, so that the
// whole process stays within the bound and the file's own bytes (mrc_decoder.cpp, note 4).
inline constexpr uint64_t kProcessShareBytes = uint64_t{8} << 20;  // code, stacks, libraries

// DocImageType and CompressionCode come from doclayer/format_codes.h (through iomrc.h).

// A compression code the page model hands to the host's codec factory: kCompressionUnknown and
// kCompressionReserved become kCompressionHostCodec, every other code stays.
inline constexpr uint32_t kCompressionReserved = 512;  // a bit no document reader sets
inline uint32_t PageModelCompression(uint32_t compression) {
  return compression == kCompressionUnknown || compression == kCompressionReserved
             ? kCompressionHostCodec
             : compression;
}
struct LayerImageDesc {
  uint32_t x = 0, y = 0;
  uint32_t xRes = 0, yRes = 0;
  uint32_t width = 0, height = 0;
  uint32_t rowsPerStrip = 0;
  uint32_t compression = 0;
  uint32_t type = 0;
  uint8_t palette[768] = {};
  uint32_t maskCount = 0;
  IoImage* docImage = nullptr;  // for a whole-layer descriptor, the layer's handle
  uint32_t image = 0;           // imaging-API id of the decoded image, 0 when not decoded
  uint32_t rowsDone = 0;
  MrcDecoder* owner = nullptr;
  // The width the document layer decodes the image's strips at when wider than width (a layer
  // image cut to the page), else 0: its strip image is part of what the decode holds.
  uint32_t stripWidth = 0;
  // Why the image's description could not be read (a public failure code), 0 when it was; a
  // descriptor that failed holds nothing else and is never handed out as a descriptor.
  int32_t readFailure = 0;
};

// The document-layer operations the reader calls.  kIoDocLayerOps is the dispatch layer;
// tests give a reader a document layer of their own (MrcDecoder::SetDocLayerOps).
struct DocLayerOps {
  decltype(&IO_InitInstance) initInstance;
  decltype(&IO_EndInstance) endInstance;
  decltype(&IO_FreeMemory) freeMemory;
  decltype(&IO_GetFileType) getFileType;
  decltype(&IO_OpenDocumentRead) openDocumentRead;
  decltype(&IO_GetDocInfo) getDocInfo;
  decltype(&IO_GetPageInfo) getPageInfo;
  decltype(&IO_GetImageInfo) getImageInfo;
  decltype(&IO_GetSubImageInfo) getSubImageInfo;
  decltype(&IO_GetLayerInfo) getLayerInfo;
  decltype(&IO_ImageReadStart) imageReadStart;
  decltype(&IO_ImageReadStrip) imageReadStrip;
  decltype(&IO_ImageReadLayer) imageReadLayer;
  decltype(&IO_CompressedReadStrip) compressedReadStrip;
  decltype(&IO_ImageReadFinish) imageReadFinish;
  decltype(&IO_GetAnnotationInfo) getAnnotationInfo;
  decltype(&IO_GetAnnotationData) getAnnotationData;
  decltype(&IO_CloseDocument) closeDocument;
  decltype(&IO_GetCompression) getCompression;
  decltype(&IO_ParseStripHeader) parseStripHeader;
  decltype(&IO_ReadDictionaryBlock) readDictionaryBlock;
  decltype(&IO_GetStripWidth) getStripWidth;  // may be NULL: strips at the reported width
};

extern const DocLayerOps kIoDocLayerOps;

// Bits per pixel of a DocImageType (1, 4, 8, 4, 8, 12, 24, 4, 16, 32; 0 for any other).
uint32_t DocTypeBits(uint32_t docType);
// The ImageTypeFlag of the image made for a DocImageType: 24-bit RGB for 7 and the TIFF-FX
// types 6, 8, 9, 10 (and any other value).
uint32_t TypeToFlag(uint32_t docType);
// Bytes of a row of width pixels of bits each in whole 32-bit words; 0 when it does not fit.
uint32_t RowLengthBytes(uint32_t bits, uint32_t width);

// Flags of CopyRowsToImage.
enum RowCopyFlag : uint32_t {
  kRowCopyInvert = 1,         // complement every copied word
  kRowCopyByteStream = 2,     // source rows are byte streams (else library words)
  kRowCopyReversePlanes = 4,  // the bytes of a three-byte pixel go to channels 2, 1, 0
  kRowCopyBottomUp = 8,       // source row k goes to image row height - 1 - (first + k)
};

// Copies rowCount rows of srcStride bytes from src into p from image row first on, then clears
// the right frame of the rows written.  Bits above 8 are three-byte pixels spread over the three
// 8-bit channels of p. Answers ZK_RESULT_OK, ZK_RESULT_BADPARAM for missing arguments, rows outside
// the image, a stride shorter than one row or an image of another layout, or the mapped library
// code of a failure.
int32_t CopyRowsToImage(IPWState* state, const uint8_t* src, uint32_t first, uint32_t rowCount,
                        pixr* p, uint32_t flags, uint32_t bitsPerPixel, uint32_t srcStride);
// Bytes of the framed library image the reader makes for a descriptor of this type and size.
uint64_t DecodedImageBytes(uint32_t docType, uint32_t width, uint32_t height);
struct LayerImageDesc;
// What decoding the descriptor's image holds beside the image itself, at most, apart from the
// strip being read (which the file's size bounds): the JPEG decompressor's rows, the wavelet
// decoder's coefficient planes of one strip, the JBIG2 page, the rows a host decoder fills.
uint64_t DecoderWorkingBytes(const LayerImageDesc* desc);

// Reported file type of a document-layer IoFileType; -1 for types not listed.
int32_t MapFileType(int32_t ioFileType);
// DocImageType of a host's PublicImageType; any unknown value selects 24-bit RGB.
uint32_t MapPublicType(uint32_t publicType);

// The stream callbacks that turn an IMrcStream into the document layer's IoStreamFuncs.
uint32_t StreamRead(void* stream, void* buffer, uint32_t size);
uint32_t StreamWrite(void* stream, const void* buffer, uint32_t size);
uint32_t StreamSeek(void* stream, uint32_t position);
uint32_t StreamTell(void* stream);
uint32_t StreamOp4(void* stream);

// Where a clip meets a layer image (CropToView).
struct ViewCrop {
  uint32_t x = 0, y = 0;
  uint32_t image = 0;
};

class MrcDecoder : public ApiInstance {
 public:
  MrcDecoder();
  ~MrcDecoder() override;

  int32_t Init() override;
  int32_t SetLibraryError(uint32_t) override { return 0; }
  void Log(const char* text) override;

  int32_t OpenDocument(IMrcStream* stream, uint16_t* pageCount);
  int32_t OpenPage(uint32_t pageIndex);
  int32_t GetFileType(int32_t* fileType);
  int32_t GetPageSize(uint32_t* height, uint32_t* width, uint32_t* xRes, uint32_t* yRes);
  uint32_t GetImageCount(uint32_t layer);
  int32_t HasImageType(uint32_t docType);
  int32_t GetAnnotationCount(uint32_t* count);
  int32_t GetAnnotationInfo(uint32_t index, uint32_t* type, uint32_t* value1, uint32_t* value2,
                            uint32_t* value3, uint32_t* value4, uint32_t* value5,
                            uint32_t* dataLength);
  int32_t GetAnnotationData(uint32_t index, uint32_t size, uint8_t* buffer);
  int32_t DecodeImage(uint32_t layer, uint32_t image);
  void SetOutputType(uint32_t docType) { outputType_ = docType; }
  int32_t SetView(uint32_t height, uint32_t width, const uint32_t* clip);
  int32_t SetLayerFlags(uint32_t flags);
  int32_t SetLayerFlagsEx(uint32_t flags, const LayerFlagsOption* option);
  int32_t StartRender(uint32_t bytesPerLine);
  int32_t ReadBand(uint8_t* buffer, uint32_t lineCount);
  int32_t EndRender();
  int32_t GetPalette(uint8_t* rgb);
  void CloseDocument();
  void FreeViewImage();
  // The part of a layer image the clip shows: status 0 none, 1 a part (cut into a new image,
  // out->image), 2 all of it (out->image the image's own id); out->x, y the offset into the
  // image at which the clip starts.  Nothing in the reader calls it.
  int32_t CropToView(const LayerImageDesc* desc, ViewCrop* out, uint32_t* status);
  void FreeImages();
  int32_t SetCodecFactory(ICodecFactory* factory);

  // The document layer the reader calls; set before Init (tests only).
  void SetDocLayerOps(const DocLayerOps* ops) { io_ = ops; }

  // Page model.
  uint32_t MainLayer() const;
  LayerImageDesc** FindDescSlot(uint32_t layer, uint32_t image, bool companion);
  LayerImageDesc* GetLayerImageDesc(uint32_t layer, uint32_t image, bool companion);
  // Why the descriptor of (layer, image) could not be read when the page opened; 0 when it was
  // read, or when there is no such image.
  int32_t DescReadFailure(uint32_t layer, uint32_t image);
  bool IsWholeLayerDesc(const LayerImageDesc* desc) const;

  bool hasDocument() const { return document_ != nullptr; }
  uint32_t imagingInstance() const { return imagingInstance_; }
  IoInstance* ioInstance() const { return ioInstance_; }
  uint32_t outputType() const { return outputType_; }
  ICodecFactory* codecFactory() const { return codecFactory_; }
  uint32_t layerCount() const { return layerCount_; }
  uint32_t renderTask() const { return renderTask_; }
  const LayerList* layerList() const { return layerList_; }

 private:
  // Layer-image decoding (layerdecode).
  int32_t DecodeLayerImage(LayerImageDesc* desc);
  int32_t BeginLayerRead(LayerImageDesc* desc);
  int32_t DecodeStrips(uint32_t task, LayerImageDesc* desc, bool* done);
  int32_t DecodeHostStrip(LayerImageDesc* desc, pixr* target, uint32_t rows, bool* done,
                          uint32_t* rowsRead);
  int32_t EndLayerRead(LayerImageDesc* desc);
  int32_t DecodeJbig2Layer(uint32_t task, LayerImageDesc* desc);
  // Assembles the layer's segment stream: the shared objects the strip names, in its order,
  // then the strip's own segments (jbig2layer).
  int32_t AssembleJbig2Stream(LayerImageDesc* desc, uint8_t** stream, uint32_t* length);
  // Unlinks the foreground and background of the descriptor's decoded image, destroys it (and
  // the mask it owns) and forgets it.
  void ReleaseImage(LayerImageDesc* desc);
  // Finishes an open render task before the images it reads go away.
  void FinishRenderTask();
  void FreeLayerList();

  int32_t ReadLayerImageDesc(uint32_t layer, uint32_t index);
  int32_t ReadWholeLayerDesc(uint32_t layer);
  // The bytes the page's descriptors (companion masks and whole layers included) would take
  // once decoded.
  uint64_t PageDecodedBytes() const;
  int32_t AllocDescArrays();
  void FreeDescArrays();
  void ReleaseDesc(LayerImageDesc*& desc);
  void NoteType(uint32_t type);

  IoInstance* ioInstance_ = nullptr;
  IoDoc* document_ = nullptr;
  IoPage* page_ = nullptr;
  uint8_t docKind_ = 0, docVersion_ = 0;
  uint32_t imagingInstance_ = 0;
  uint32_t viewImage_ = 0;
  uint32_t clipX_ = 0, clipY_ = 0, clipWidth_ = 0, clipHeight_ = 0, clipOn_ = 0;
  uint32_t viewWidth_ = 0, viewHeight_ = 0;
  uint32_t renderTask_ = 0;
  uint32_t layerFlags_ = 0, renderMode_ = 0;
  uint32_t* layerCounts_ = nullptr;
  uint32_t layerCount_ = 0;
  LayerImageDesc*** descs_ = nullptr;
  LayerImageDesc** wholeLayerDescs_ = nullptr;
  uint32_t descLayers_ = 0;         // layers the descriptor tables were made for
  uint32_t* descCounts_ = nullptr;  // image counts they were made for (our own copy)
  uint32_t pageWidth_ = 0, pageHeight_ = 0, pageXRes_ = 0, pageYRes_ = 0;
  uint16_t annotationCount_ = 0;
  uint32_t pageTypes_[6] = {};
  uint32_t pageTypeCount_ = 0;
  uint32_t outputType_ = 0;
  int32_t fileType_ = -1;
  LayerList* layerList_ = nullptr;
  uint32_t rowCopyFlags_ = 0;
  bool layerReadStarted_ = false;  // IO_ImageReadStart succeeded for the image being decoded
  const DocLayerOps* io_ = &kIoDocLayerOps;
  ICodecFactory* codecFactory_ = nullptr;
  ICodecDecoder* codecDecoder_ = nullptr;
  IStripDecoder* stripDecoder_ = nullptr;
};

#endif  // MRC_READER_MRCDECODER_H_
