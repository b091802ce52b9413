// mrc_decoder.cpp: the inner reader: instances, document, page model, queries and the view.
//
//   kIoDocLayerOps, MapFileType, MapPublicType, Stream callbacks, MrcDecoder (construction,
//   Init, Log, OpenDocument, OpenPage, descriptors, queries, annotations, view, layer flags,
//   render set-up, band reading, palette, releasing images, closing and destruction)
//
// Notes
//   1. A layer number here is the document layer's number minus 1: every IO_ call that names a
//      layer passes layer + 1.
//   2. The page box is the far corner of the main layer as a whole (x + width, y + height of its
//      descriptor), not its size.  Without mask images the page must be a single background
//      image; any other page without them (several background images, only foreground ones) is
//      one the reader cannot show: ZK_RESULT_NOSUPPORT.
//   3. An open render task reads the page's decoded images: opening a page, freeing the images,
//      closing the document and the reader's end finish it first.
//   4. A page that would take more than kMaxDecodedBytes is refused with out of memory when it
//      opens, before anything is decoded, so that a few KB of file cannot claim thousands of
//      large layers one decode at a time, and so that a process reading the page stays within
//      the bound and twice the file's size (the strip being read and the stream's buffers).  A
//      page takes its decoded images together, the most any one decoder holds beside them
//      while it runs (DecoderWorkingBytes: images decode one at a time) and the process's own
//      share (kProcessShareBytes).  A layer read as a whole counts twice: while the document
//      layer composes it in the reader's image, it holds each of the layer's images decoded in
//      one of its own, as large as the layer at most.
//   5. A layer image whose description the document layer cannot read (a damaged directory)
//      leaves the page open: its slot remembers the document layer's answer, mapped, and
//      DecodeImage answers that for it (ZK_RESULT_BADFILEFORMAT for damage), while the page's
//      other images stay readable.  OpenPage itself answers it when the image was the page's
//      box.

#include "reader/host/mrc_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/limits.h"
#include "platform/wide_arith.h"
#include "reader/api/vu_api.h"
#include "reader/common/debug_log.h"
#include "reader/images/image.h"

namespace {

const char kLogSection[] = "mrcDecoder";

// The render quality a render mode selects (bits 0 and 1 of the render flags).
uint32_t qualityOfMode(uint32_t mode) {
  switch (mode) {
    case 1:
      return 1;
    case 2:
      return 3;
    default:
      return 0;
  }
}

// Method 8 (Floyd-Steinberg for a bilevel output), foreground and background take part.
constexpr uint32_t kRenderFlagsBase = 0x38;
constexpr uint32_t kMaxBandLines = 64;

}  // namespace

const DocLayerOps kIoDocLayerOps = {
    IO_InitInstance,        IO_EndInstance,         IO_FreeMemory,      IO_GetFileType,
    IO_OpenDocumentRead,    IO_GetDocInfo,          IO_GetPageInfo,     IO_GetImageInfo,
    IO_GetSubImageInfo,     IO_GetLayerInfo,        IO_ImageReadStart,  IO_ImageReadStrip,
    IO_ImageReadLayer,      IO_CompressedReadStrip, IO_ImageReadFinish, IO_GetAnnotationInfo,
    IO_GetAnnotationData,   IO_CloseDocument,       IO_GetCompression,  IO_ParseStripHeader,
    IO_ReadDictionaryBlock, IO_GetStripWidth,
};

// IoFileType 4 and 5 are two of the MRC_ family's types; 6 to kIoFileTfxLast are the TIFF-FX
// classes, each by its class number.
int32_t MapFileType(int32_t ioFileType) {
  switch (ioFileType) {
    case kIoFileVudaKind2:
      return MRC_FILE_VUDA_KIND2;
    case kIoFileVudaKind3:
      return MRC_FILE_VUDA_KIND3;
    case 4:
      return MRC_FILE_MRC_FAMILY4;
    case kIoFileMrcLast:
      return MRC_FILE_MRC_FAMILY5;
    case 6:
      return MRC_FILE_TIFFFX_CLASS6;
    case 7:
      return MRC_FILE_TIFFFX_CLASS7;
    default:
      if (ioFileType >= 8 && ioFileType <= kIoFileTfxLast) {
        return MRC_FILE_TIFFFX_CLASS8 + (ioFileType - 8);
      }
      return MRC_FILE_UNKNOWN;
  }
}

uint32_t MapPublicType(uint32_t publicType) {
  switch (publicType) {
    case MRC_IMAGE_BILEVEL:
      return kDocBilevel;
    case MRC_IMAGE_GRAY4:
      return kDocGray4;
    case MRC_IMAGE_GRAY8:
      return kDocGray8;
    case MRC_IMAGE_PALETTE4:
      return kDocPalette4;
    case MRC_IMAGE_PALETTE8:
      return kDocPalette8;
    default:
      return kDocRgb24;
  }
}

uint32_t StreamRead(void* stream, void* buffer, uint32_t size) {
  return static_cast<IMrcStream*>(stream)->Read(static_cast<uint8_t*>(buffer), size);
}

uint32_t StreamWrite(void* stream, const void* buffer, uint32_t size) {
  return static_cast<IMrcStream*>(stream)->Write(static_cast<const uint8_t*>(buffer), size);
}

uint32_t StreamSeek(void* stream, uint32_t position) {
  return static_cast<IMrcStream*>(stream)->Seek(position);
}

uint32_t StreamTell(void* stream) {
  return static_cast<IMrcStream*>(stream)->Tell();
}

uint32_t StreamOp4(void* stream) {
  return static_cast<IMrcStream*>(stream)->Op4();
}

// ---- construction, Init, destruction ----

MrcDecoder::MrcDecoder() = default;

MrcDecoder::~MrcDecoder() {
  FinishRenderTask();
  FreeDescArrays();
  FreeViewImage();
  CloseDocument();
  if (ioInstance_ != nullptr) io_->endInstance(ioInstance_);
  ioInstance_ = nullptr;
  if (imagingInstance_ != 0) VU_DestroyInstance(imagingInstance_);
  imagingInstance_ = 0;
  FreeLayerList();
  codecFactory_ = nullptr;
}

int32_t MrcDecoder::Init() {
  if (!ApiInstance::Init()) return 0;
  if (io_->initInstance(this, &ioInstance_) != 0) return 0;
  if (!IsSuccessResult(VU_CreateInstance(this, nullptr, &imagingInstance_))) return 0;
  DebugLogger& logger = TheDebugLogger();
  logger.Init(kLogSection);
  TheReaderDispatcher().Connect(&logger, &logger, nullptr);
  return 1;
}

void MrcDecoder::Log(const char* text) {
  LogWriteLine(text, 1);
}

// ---- document ----

int32_t MrcDecoder::OpenDocument(IMrcStream* stream, uint16_t* pageCount) {
  int32_t type = 0;
  uint8_t kind = 0, version = 0;
  uint32_t aux = 0;
  if (io_->getFileType(ioInstance_, stream, StreamRead, StreamSeek, StreamTell, &type, &kind,
                       &version, &aux) != 0) {
    fileType_ = MRC_FILE_UNKNOWN;
    return ZK_RESULT_BADFILEFORMAT;
  }
  fileType_ = MapFileType(type);
  CloseDocument();
  // The document layer's own answer is handed on (a damaged document is
  // ZK_RESULT_BADFILEFORMAT); a layer that opens nothing without failing is the reader's fault.
  uint32_t io = io_->openDocumentRead(ioInstance_, stream, aux, StreamRead, StreamWrite, StreamSeek,
                                      StreamTell, StreamOp4, &document_);
  if (io != 0) {
    document_ = nullptr;
    return MapIoResult(io);
  }
  if (document_ == nullptr) return ZK_RESULT_INTERNALERROR;
  uint16_t pages = 0;
  io = io_->getDocInfo(document_, &docKind_, &docVersion_, &pages);
  if (io != 0) return MapIoResult(io);
  if (pageCount != nullptr) *pageCount = pages;
  return ZK_RESULT_OK;
}

void MrcDecoder::CloseDocument() {
  FinishRenderTask();
  FreeDescArrays();
  if (document_ != nullptr) io_->closeDocument(document_);
  document_ = nullptr;
  page_ = nullptr;
  layerCounts_ = nullptr;
  layerCount_ = 0;
}

// ---- page model ----

int32_t MrcDecoder::AllocDescArrays() {
  descs_ = static_cast<LayerImageDesc***>(calloc(layerCount_, sizeof(LayerImageDesc**)));
  wholeLayerDescs_ = static_cast<LayerImageDesc**>(calloc(layerCount_, sizeof(LayerImageDesc*)));
  descCounts_ = static_cast<uint32_t*>(calloc(layerCount_, sizeof(uint32_t)));
  descLayers_ = layerCount_;
  if (descs_ == nullptr || wholeLayerDescs_ == nullptr || descCounts_ == nullptr) {
    FreeDescArrays();
    return ZK_RESULT_OUTOFMEMORY;
  }
  for (uint32_t layer = 0; layer < layerCount_; ++layer) {
    uint32_t n = layerCounts_[layer];
    descCounts_[layer] = n;
    if (n == 0) continue;
    descs_[layer] =
        static_cast<LayerImageDesc**>(calloc(2 * static_cast<size_t>(n), sizeof(LayerImageDesc*)));
    if (descs_[layer] == nullptr) {
      FreeDescArrays();
      return ZK_RESULT_OUTOFMEMORY;
    }
  }
  return ZK_RESULT_OK;
}

void MrcDecoder::ReleaseDesc(LayerImageDesc*& desc) {
  if (desc == nullptr) return;
  ReleaseImage(desc);
  delete desc;
  desc = nullptr;
}

void MrcDecoder::FreeDescArrays() {
  if (descs_ != nullptr) {
    for (uint32_t layer = 0; layer < descLayers_; ++layer) {
      if (descs_[layer] == nullptr) continue;
      for (uint32_t k = 0; k < 2 * descCounts_[layer]; ++k) ReleaseDesc(descs_[layer][k]);
      free(descs_[layer]);
    }
  }
  if (wholeLayerDescs_ != nullptr) {
    for (uint32_t layer = 0; layer < descLayers_; ++layer) ReleaseDesc(wholeLayerDescs_[layer]);
  }
  free(descs_);
  free(wholeLayerDescs_);
  free(descCounts_);
  descs_ = nullptr;
  wholeLayerDescs_ = nullptr;
  descCounts_ = nullptr;
  descLayers_ = 0;
}

void MrcDecoder::NoteType(uint32_t type) {
  for (uint32_t i = 0; i < 6; ++i) {
    if (pageTypes_[i] == type) return;
  }
  for (uint32_t i = 0; i < 6; ++i) {
    if (pageTypes_[i] == 0) {
      pageTypes_[i] = type;
      ++pageTypeCount_;
      return;
    }
  }
}

int32_t MrcDecoder::ReadLayerImageDesc(uint32_t layer, uint32_t index) {
  if (layer >= descLayers_ || index >= descCounts_[layer]) return ZK_RESULT_INTERNALERROR;
  LayerImageDesc*& slot = descs_[layer][2 * index];
  ReleaseDesc(slot);
  auto* d = new (std::nothrow) LayerImageDesc();
  if (d == nullptr) return ZK_RESULT_OUTOFMEMORY;
  d->owner = this;
  const uint32_t io = io_->getImageInfo(page_, layer + 1, index, &d->x, &d->y, &d->xRes, &d->yRes,
                                        &d->width, &d->height, &d->rowsPerStrip, &d->compression,
                                        &d->type, d->palette, &d->maskCount, &d->docImage);
  if (io != 0) {
    // Note 5: the slot keeps only the reason.
    *d = LayerImageDesc();
    d->owner = this;
    d->readFailure = MapIoResult(io);
    slot = d;
    return d->readFailure;
  }
  d->compression = PageModelCompression(d->compression);
  uint32_t stripWidth = 0, present = 0;
  if (io_->getStripWidth != nullptr &&
      io_->getStripWidth(d->docImage, &stripWidth, &present) == 0 && present != 0 &&
      stripWidth > d->width) {
    d->stripWidth = stripWidth;
  }
  slot = d;
  NoteType(d->type);
  if (d->maskCount == 1) {
    LayerImageDesc*& maskSlot = descs_[layer][2 * index + 1];
    ReleaseDesc(maskSlot);
    auto* m = new (std::nothrow) LayerImageDesc();
    if (m != nullptr) {
      m->owner = this;
      int32_t v[8] = {};
      const uint32_t maskIo = io_->getSubImageInfo(d->docImage, 0, &v[0], &v[1], &v[2], &v[3],
                                                   &v[4], &v[5], &v[6], &v[7], &m->docImage);
      // A mask the document layer cannot describe keeps only the reason, which DecodeImage
      // answers for its image (layer_decode.cpp, note 7).
      if (maskIo != 0) {
        m->docImage = nullptr;
        m->readFailure = MapIoResult(maskIo);
        maskSlot = m;
        return ZK_RESULT_OK;
      }
      m->x = static_cast<uint32_t>(v[0]);
      m->y = static_cast<uint32_t>(v[1]);
      m->xRes = static_cast<uint32_t>(v[2]);
      m->yRes = static_cast<uint32_t>(v[3]);
      m->width = static_cast<uint32_t>(v[4]);
      m->height = static_cast<uint32_t>(v[5]);
      m->rowsPerStrip = static_cast<uint32_t>(v[6]);
      m->compression = static_cast<uint32_t>(v[7]);
      m->type = kDocBilevel;
      m->compression = PageModelCompression(m->compression);
      maskSlot = m;
    }
  }
  return ZK_RESULT_OK;
}

int32_t MrcDecoder::ReadWholeLayerDesc(uint32_t layer) {
  if (layer >= descLayers_) return ZK_RESULT_INTERNALERROR;
  LayerImageDesc*& slot = wholeLayerDescs_[layer];
  ReleaseDesc(slot);
  auto* d = new (std::nothrow) LayerImageDesc();
  if (d == nullptr) return ZK_RESULT_OUTOFMEMORY;
  d->owner = this;
  d->type = kDocUnsupported;
  slot = d;
  uint32_t io = io_->getLayerInfo(page_, layer + 1, &d->x, &d->y, &d->xRes, &d->yRes, &d->width,
                                  &d->height, &d->compression, &d->type, d->palette, &d->docImage);
  if (io != 0) return MapIoResult(io);
  d->compression = PageModelCompression(d->compression);
  if (d->type == kDocUnsupported) {
    if (layer != kLayerMask) return ZK_RESULT_INTERNALERROR;
    d->type = kDocBilevel;
  }
  d->rowsPerStrip = d->height;
  return ZK_RESULT_OK;
}

uint64_t MrcDecoder::PageDecodedBytes() const {
  uint64_t total = kProcessShareBytes, working = 0;
  auto add = [&total, &working](const LayerImageDesc* d) {
    if (d == nullptr) return;
    total = satAddU64(total, DecodedImageBytes(d->type, d->width, d->height));
    working = std::max(working, DecoderWorkingBytes(d));
  };
  for (uint32_t layer = 0; layer < descLayers_; ++layer) {
    add(wholeLayerDescs_[layer]);
    add(wholeLayerDescs_[layer]);  // the document layer's image of one of the layer's images
    if (descs_[layer] == nullptr) continue;
    for (uint32_t k = 0; k < 2 * descCounts_[layer]; ++k) add(descs_[layer][k]);
  }
  return satAddU64(total, working);
}

int32_t MrcDecoder::OpenPage(uint32_t pageIndex) {
  if (document_ == nullptr) return ZK_RESULT_BADSEQUENCE;
  FinishRenderTask();
  FreeDescArrays();
  // The document layer's own answer is handed on: a page it cannot represent is
  // ZK_RESULT_NOSUPPORT, a damaged one ZK_RESULT_BADFILEFORMAT.
  uint32_t io = io_->getPageInfo(document_, static_cast<int32_t>(pageIndex), &layerCounts_,
                                 &layerCount_, &annotationCount_, &page_);
  if (io != 0 || layerCount_ == 0 || layerCounts_ == nullptr) {
    layerCounts_ = nullptr;
    layerCount_ = 0;
    return io != 0 ? MapIoResult(io) : ZK_RESULT_INTERNALERROR;
  }
  pageTypeCount_ = 0;
  memset(pageTypes_, 0, sizeof pageTypes_);
  int32_t rc = AllocDescArrays();
  if (rc != ZK_RESULT_OK) return rc;
  for (uint32_t layer = 0; layer < layerCount_; ++layer) {
    for (uint32_t i = 0; i < layerCounts_[layer]; ++i) ReadLayerImageDesc(layer, i);
  }
  if (layerCount_ > kLayerMask && layerCounts_[kLayerMask] > 1) {
    rc = ReadWholeLayerDesc(kLayerMask);
    if (rc != ZK_RESULT_OK) return rc;
  }
  if (PageDecodedBytes() > kMaxDecodedBytes) {
    FreeDescArrays();
    return ZK_RESULT_OUTOFMEMORY;
  }
  LayerImageDesc* box = nullptr;
  int32_t boxFailure = 0;
  if (layerCount_ > kLayerMask && layerCounts_[kLayerMask] > 0) {
    box = GetLayerImageDesc(kLayerMask, kWholeLayer, false);
    boxFailure = DescReadFailure(kLayerMask, kWholeLayer);
  } else if (layerCounts_[kLayerBackground] == 1) {
    box = GetLayerImageDesc(kLayerBackground, 0, false);
    boxFailure = DescReadFailure(kLayerBackground, 0);
  } else {
    // No mask layer and no single background image (several background images, or only
    // foreground ones): nothing gives the page its box, so the reader cannot show it.
    FreeDescArrays();
    return ZK_RESULT_NOSUPPORT;
  }
  if (box == nullptr) {
    FreeDescArrays();
    return boxFailure != 0 ? boxFailure : ZK_RESULT_INTERNALERROR;
  }
  pageWidth_ = box->x + box->width;
  pageHeight_ = box->y + box->height;
  pageXRes_ = box->xRes;
  pageYRes_ = box->yRes;
  return ZK_RESULT_OK;
}

uint32_t MrcDecoder::MainLayer() const {
  if (fileType_ == MRC_FILE_VUDA_KIND2 || fileType_ == MRC_FILE_VUDA_KIND3) return kLayerMask;
  return layerCount_ > 1 ? kLayerMask : kLayerBackground;
}

LayerImageDesc** MrcDecoder::FindDescSlot(uint32_t layer, uint32_t image, bool companion) {
  if (descs_ == nullptr || layer >= descLayers_) return nullptr;
  if (image != kWholeLayer) {
    if (image >= descCounts_[layer] || descs_[layer] == nullptr) return nullptr;
    return &descs_[layer][2 * static_cast<size_t>(image) + (companion ? 1 : 0)];
  }
  if (companion) return nullptr;
  if (descCounts_[layer] == 1) return &descs_[layer][0];
  return &wholeLayerDescs_[layer];
}

LayerImageDesc* MrcDecoder::GetLayerImageDesc(uint32_t layer, uint32_t image, bool companion) {
  LayerImageDesc** slot = FindDescSlot(layer, image, companion);
  return slot != nullptr && *slot != nullptr && (*slot)->readFailure == 0 ? *slot : nullptr;
}

int32_t MrcDecoder::DescReadFailure(uint32_t layer, uint32_t image) {
  LayerImageDesc** slot = FindDescSlot(layer, image, false);
  return slot != nullptr && *slot != nullptr ? (*slot)->readFailure : 0;
}

bool MrcDecoder::IsWholeLayerDesc(const LayerImageDesc* desc) const {
  if (desc == nullptr || wholeLayerDescs_ == nullptr) return false;
  for (uint32_t layer = 0; layer < descLayers_; ++layer) {
    if (wholeLayerDescs_[layer] == desc) return true;
  }
  return false;
}

// ---- queries ----

int32_t MrcDecoder::GetFileType(int32_t* fileType) {
  if (fileType != nullptr) *fileType = fileType_;
  return 0;
}

int32_t MrcDecoder::GetPageSize(uint32_t* height, uint32_t* width, uint32_t* xRes, uint32_t* yRes) {
  if (document_ == nullptr) return ZK_RESULT_BADSEQUENCE;
  if (height != nullptr) *height = pageHeight_;
  if (width != nullptr) *width = pageWidth_;
  if (xRes != nullptr) *xRes = pageXRes_;
  if (yRes != nullptr) *yRes = pageYRes_;
  return ZK_RESULT_OK;
}

uint32_t MrcDecoder::GetImageCount(uint32_t layer) {
  if (document_ == nullptr || layerCounts_ == nullptr || layer >= layerCount_) return 0;
  return layerCounts_[layer];
}

int32_t MrcDecoder::HasImageType(uint32_t docType) {
  if (document_ == nullptr) return 0;
  for (uint32_t i = 0; i < pageTypeCount_ && i < 6; ++i) {
    if (pageTypes_[i] == docType) return 1;
  }
  return 0;
}

int32_t MrcDecoder::GetAnnotationCount(uint32_t* count) {
  if (document_ == nullptr) return ZK_RESULT_BADSEQUENCE;
  if (count != nullptr) *count = annotationCount_;
  return ZK_RESULT_OK;
}

int32_t MrcDecoder::GetAnnotationInfo(uint32_t index, uint32_t* type, uint32_t* value1,
                                      uint32_t* value2, uint32_t* value3, uint32_t* value4,
                                      uint32_t* value5, uint32_t* dataLength) {
  if (document_ == nullptr) return ZK_RESULT_BADSEQUENCE;
  uint16_t t = 0;
  uint32_t v[5] = {};
  uint32_t length = 0;
  uint32_t rc =
      io_->getAnnotationInfo(page_, index, &t, &v[0], &v[1], &v[2], &v[3], &v[4], &length);
  // A damaged annotation directory is a bad file, like any other damage the layer reports.
  if (rc != 0) return rc == kIoBadParam ? ZK_RESULT_BADPARAM : MapIoResult(rc);
  if (type != nullptr) *type = t;
  uint32_t* outs[5] = {value1, value2, value3, value4, value5};
  for (int i = 0; i < 5; ++i) {
    if (outs[i] != nullptr) *outs[i] = v[i];
  }
  if (dataLength != nullptr) *dataLength = length;
  return ZK_RESULT_OK;
}

int32_t MrcDecoder::GetAnnotationData(uint32_t index, uint32_t size, uint8_t* buffer) {
  if (document_ == nullptr) return ZK_RESULT_BADSEQUENCE;
  uint32_t rc = io_->getAnnotationData(page_, index, size, buffer);
  if (rc != 0) return rc == kIoBadParam ? ZK_RESULT_BADPARAM : MapIoResult(rc);
  return ZK_RESULT_OK;
}

// ---- view and rendering ----

int32_t MrcDecoder::SetView(uint32_t height, uint32_t width, const uint32_t* clip) {
  FreeViewImage();
  viewWidth_ = width;
  viewHeight_ = height;
  if (clip == nullptr) {
    clipOn_ = 0;
    return ZK_RESULT_OK;
  }
  // Unsigned 32-bit arithmetic: a clip of width 0 at x 0 ends at 0xFFFFFFFF and is refused.
  if (clip[0] + clip[2] - 1 > width || clip[1] + clip[3] - 1 > height) return ZK_RESULT_BADPARAM;
  clipX_ = clip[0];
  clipY_ = clip[1];
  clipWidth_ = clip[2];
  clipHeight_ = clip[3];
  clipOn_ = 1;
  return ZK_RESULT_OK;
}

int32_t MrcDecoder::SetLayerFlags(uint32_t flags) {
  if (document_ == nullptr) return ZK_RESULT_BADSEQUENCE;
  layerFlags_ = flags;
  renderMode_ = 0;
  return ZK_RESULT_OK;
}

int32_t MrcDecoder::SetLayerFlagsEx(uint32_t flags, const LayerFlagsOption* option) {
  int32_t rc = SetLayerFlags(flags);
  if (rc != ZK_RESULT_OK) return MapInternalResult(rc);
  if (option != nullptr) {
    if (option->size != sizeof(LayerFlagsOption) || option->reserved1 != 0 ||
        option->reserved2 != 0) {
      return ZK_RESULT_BADPARAM;
    }
    renderMode_ = option->mode;
  }
  return ZK_RESULT_OK;
}

int32_t MrcDecoder::StartRender(uint32_t bytesPerLine) {
  if (document_ == nullptr) return ZK_RESULT_BADSEQUENCE;
  FinishRenderTask();
  FreeLayerList();
  const uint32_t extras = GetImageCount(kLayerExtra);
  const size_t bytes = sizeof(LayerList) + (size_t{1} + extras) * sizeof(LayerEntry);
  auto* list = static_cast<LayerList*>(calloc(1, bytes));
  if (list == nullptr) return ZK_RESULT_OUTOFMEMORY;
  list->entrySize = kLayerEntrySize;
  layerList_ = list;
  const uint32_t main = MainLayer();
  LayerImageDesc* mainDesc = GetLayerImageDesc(main, kWholeLayer, false);
  if (mainDesc == nullptr) {
    FreeLayerList();
    return ZK_RESULT_INTERNALERROR;
  }
  const uint32_t mainImage = mainDesc->image;
  auto unlinkBoth = [&]() {
    VU_UnlinkBackground(imagingInstance_, mainImage);
    VU_UnlinkForeground(imagingInstance_, mainImage);
  };
  unlinkBoth();
  if (layerCount_ > 1) {
    // Each layer keeps its own position on the page: its offset from the main image.
    auto place = [&](const LayerImageDesc* d) {
      if (auto* layer = FindHandleAs<Image>(d->image)) {
        layer->SetPlacement(d->x > mainDesc->x ? d->x - mainDesc->x : 0,
                            d->y > mainDesc->y ? d->y - mainDesc->y : 0);
      }
    };
    LayerImageDesc* back = GetLayerImageDesc(kLayerBackground, 0, false);
    if ((layerFlags_ & MRC_LAYER_BACKGROUND) != 0 && back != nullptr) {
      place(back);
      int32_t rc = VU_SetBackground(imagingInstance_, mainImage, back->image);
      if (IsSuccessResult(rc) == 0) {
        FreeLayerList();
        return MapInternalResult(rc);
      }
    }
    LayerImageDesc* fore = GetLayerImageDesc(kLayerForeground, 0, false);
    if ((layerFlags_ & MRC_LAYER_FOREGROUND) != 0 && fore != nullptr) {
      place(fore);
      int32_t rc = VU_SetForeground(imagingInstance_, mainImage, fore->image);
      if (IsSuccessResult(rc) == 0) {
        VU_UnlinkBackground(imagingInstance_, mainImage);
        FreeLayerList();
        return MapInternalResult(rc);
      }
    }
  }
  list->entries[0] = LayerEntry{0, 0, mainImage};
  list->count = 1;
  if ((layerFlags_ & MRC_LAYER_EXTRA_IMAGES) != 0) {
    for (uint32_t i = 0; i < extras; ++i) {
      LayerImageDesc* d = GetLayerImageDesc(kLayerExtra, i, false);
      if (d == nullptr) {
        unlinkBoth();
        FreeLayerList();
        return ZK_RESULT_INTERNALERROR;
      }
      list->entries[list->count++] = LayerEntry{d->x, d->y, d->image};
    }
  }
  RenderOptions options = {};
  options.size = kRenderOptionsSize;
  options.outputType = TypeToFlag(outputType_);
  options.flags = qualityOfMode(renderMode_) | kRenderFlagsBase;
  options.outputWidth = viewWidth_;
  options.outputHeight = viewHeight_;
  if (clipOn_ != 0) options.sourceRect = VuRect{clipX_, clipY_, clipWidth_, clipHeight_};
  const uint32_t bandLines = viewHeight_ < kMaxBandLines ? viewHeight_ : kMaxBandLines;
  uint32_t task = 0;
  int32_t rc =
      VU_CreateRenderTask(imagingInstance_, list, 1, bytesPerLine, bandLines, 0, &options, &task);
  if (IsSuccessResult(rc) == 0) {
    // A failed start leaves no render task and no links.  A stride or clip the render task
    // refuses, and an output too large for memory, keep their own answers.
    unlinkBoth();
    FreeLayerList();
    return rc == ZK_RESULT_BADPARAM || rc == ZK_RESULT_OUTOFMEMORY ? rc : ZK_RESULT_INTERNALERROR;
  }
  renderTask_ = task;
  return ZK_RESULT_OK;
}

int32_t MrcDecoder::ReadBand(uint8_t* buffer, uint32_t lineCount) {
  if (document_ == nullptr) return ZK_RESULT_BADSEQUENCE;
  return IsSuccessResult(VU_TaskRead(renderTask_, buffer, 0, lineCount)) ? ZK_RESULT_OK
                                                                         : ZK_RESULT_INTERNALERROR;
}

int32_t MrcDecoder::EndRender() {
  if (document_ == nullptr) return ZK_RESULT_BADSEQUENCE;
  LayerImageDesc* mainDesc = GetLayerImageDesc(MainLayer(), kWholeLayer, false);
  if (mainDesc == nullptr) mainDesc = GetLayerImageDesc(kLayerMask, kWholeLayer, false);
  if (mainDesc == nullptr) return ZK_RESULT_INTERNALERROR;
  VU_UnlinkBackground(imagingInstance_, mainDesc->image);
  VU_UnlinkForeground(imagingInstance_, mainDesc->image);
  int32_t rc = VU_GetFinishEx(renderTask_, 0, nullptr);
  renderTask_ = 0;
  return IsSuccessResult(rc) ? ZK_RESULT_OK : ZK_RESULT_INTERNALERROR;
}

void MrcDecoder::FinishRenderTask() {
  if (renderTask_ == 0) return;
  VU_GetFinishEx(renderTask_, 0, nullptr);
  renderTask_ = 0;
}

void MrcDecoder::FreeLayerList() {
  free(layerList_);
  layerList_ = nullptr;
}

int32_t MrcDecoder::GetPalette(uint8_t* rgb) {
  if (document_ == nullptr) return ZK_RESULT_BADSEQUENCE;
  if (outputType_ != kDocPalette8) return ZK_RESULT_BADIMGTYPE;
  return IsSuccessResult(VU_GetDefaultPalette(imagingInstance_, 8, rgb)) ? ZK_RESULT_OK
                                                                         : ZK_RESULT_INTERNALERROR;
}

int32_t MrcDecoder::CropToView(const LayerImageDesc* desc, ViewCrop* out, uint32_t* status) {
  if (desc == nullptr || out == nullptr || status == nullptr || viewWidth_ == 0 ||
      viewHeight_ == 0 || desc->xRes == 0 || desc->yRes == 0 || pageXRes_ == 0 || pageYRes_ == 0) {
    return ZK_RESULT_BADPARAM;
  }
  *status = 0;
  *out = ViewCrop{};
  // The clip and the image in page pixels.
  const uint64_t cx = uint64_t{clipX_} * pageWidth_ / viewWidth_;
  const uint64_t cw = uint64_t{clipWidth_} * pageWidth_ / viewWidth_;
  const uint64_t cy = uint64_t{clipY_} * pageHeight_ / viewHeight_;
  const uint64_t ch = uint64_t{clipHeight_} * pageHeight_ / viewHeight_;
  const uint64_t ix = desc->x, iy = desc->y;
  const uint64_t iw = uint64_t{desc->width} * pageXRes_ / desc->xRes;
  const uint64_t ih = uint64_t{desc->height} * pageYRes_ / desc->yRes;
  const uint64_t left = std::max(cx, ix), right = std::min(cx + cw, ix + iw);
  const uint64_t top = std::max(cy, iy), bottom = std::min(cy + ch, iy + ih);
  if (right <= left || bottom <= top) return ZK_RESULT_OK;
  out->x = static_cast<uint32_t>(ix < cx ? cx - ix : 0);
  out->y = static_cast<uint32_t>(iy < cy ? cy - iy : 0);
  if (cx <= ix && cy <= iy && cx + cw >= ix + iw && cy + ch >= iy + ih) {
    *status = 2;
    out->image = desc->image;
    return ZK_RESULT_OK;
  }
  // The overlap in the image's own pixels, cut to its size.
  const uint64_t x0 = (left - ix) * desc->xRes / pageXRes_;
  const uint64_t y0 = (top - iy) * desc->yRes / pageYRes_;
  const uint64_t x1 = std::min<uint64_t>((right - ix) * desc->xRes / pageXRes_, desc->width);
  const uint64_t y1 = std::min<uint64_t>((bottom - iy) * desc->yRes / pageYRes_, desc->height);
  if (x1 <= x0 || y1 <= y0) return ZK_RESULT_OK;
  *status = 1;
  const VuRect rect{static_cast<uint32_t>(x0), static_cast<uint32_t>(y0),
                    static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)};
  return MapInternalResult(VU_CreateSubImage(imagingInstance_, desc->image, &rect, &out->image));
}

void MrcDecoder::FreeViewImage() {
  if (viewImage_ != 0) {
    VU_DestroyImage(imagingInstance_, viewImage_);
    viewImage_ = 0;
  }
}

void MrcDecoder::FreeImages() {
  FinishRenderTask();
  if (descs_ != nullptr) {
    for (uint32_t layer = 0; layer < descLayers_; ++layer) {
      if (descs_[layer] == nullptr) continue;
      for (uint32_t k = 0; k < 2 * descCounts_[layer]; ++k) ReleaseImage(descs_[layer][k]);
    }
  }
  if (wholeLayerDescs_ != nullptr) {
    for (uint32_t layer = 0; layer < descLayers_; ++layer) ReleaseImage(wholeLayerDescs_[layer]);
  }
}

int32_t MrcDecoder::SetCodecFactory(ICodecFactory* factory) {
  if (factory == nullptr) return ZK_RESULT_BADPARAM;
  codecFactory_ = factory;
  return ZK_RESULT_OK;
}
