// tfx_internal.h: records and private functions of the TIFF / TIFF-FX reader.
//
// Every record starts with a pointer to itself and the kind tag 0x54465800 (the stream record
// with a lock word in place of the tag).  A document owns its stream record, page-IFD nodes and
// pages; a page owns its page image, its list of layer images and its count arrays; an image
// owns its sub-images and the arrays and strings of its field block.  Everything but the
// instance is allocated through the instance's IoMemFuncs.
//
//   Records    TfxInstance, TfxFile, TfxDoc, TfxLoadedIfd, TfxPage, TfxImage, TfxEntry (the
//              field block TfxTiffFields: common/tag_fields.h)
//   Memory     TfxDebugAlloc, TfxDebugFree, TfxDebugBytesInUse, TfxDebugBlockSize,
//              wp_TfxIpwMalloc, wp_TfxIpwCalloc, wp_TfxIpwRealloc, wp_TfxIpwFree,
//              wp_TfxLockFile, wp_TfxUnlockFile, wp_TfxIPWState, tfxAlloc, tfxFree   (tfxmem)
//   Bytes      tfxSeek, tfxReadAt, tfxReadU16At, tfxReadU32At, tfxProbe, tfxStreamSize,
//              wp_TfxSwap16/32/64, wp_TfxSwapValue                                  (tfxbytes)
//   Tags       wp_TfxReadTiffHeader, wp_TfxIsTfx, wp_TfxCountPages, wp_TfxGetPageIfdOffset,
//              wp_TfxReadIfd, wp_TfxReadTag, wp_TfxReadTagValue, wp_TfxReadNextIfdOffset,
//              wp_TfxFreeTagArrays, tfxFreeFieldArrays, tfxChargePage               (tfxtags)
//   Tree       wp_TfxNewImage, wp_TfxLoadIfd, wp_TfxDescribeImage, wp_TfxAddLayerCount,
//              wp_TfxLoadImageTree, wp_TfxLoadSubIfdLayers, wp_TfxLoadSubImages,
//              wp_TfxLoadAnnotationDir, wp_TfxFreeImageTree, wp_TfxFreePages,
//              wp_TfxFreeDocument                                                   (tfxrtfx)
//   Strips     wp_TfxGetStripLocation, wp_TfxReadCompressedStrip, wp_TfxReadStripToPixr,
//              wp_TfxDecodeStrip, wp_TfxCopyCachedRows, wp_TfxClearPixrRegion,
//              wp_TfxReadLayer, wp_TfxFreeStripState, tfxPlanesOf, tfxStripRows,
//              tfxMakeImagePixr (the token functions: doclayer/not_provided)        (tfxstrip)
//   Colour     wp_TfxConvertColor, wp_TfxConvertLabToRgb, wp_TfxLabToRgbRows,
//              wp_TfxLabToGreyRows, wp_TfxBuildSrgbGammaTable, wp_TfxReverseBits,
//              wp_TfxSwapRows32, wp_TfxPackRowsBigEndian, tfxLabRanges,
//              tfxGreyLabRange, tfxConvertLabPlanes, tfxMapSamples                 (tfxcolor)
//              wp_TfxConvertRgbToLab, wp_TfxRgbToLabRows, wp_TfxGreyToLabRows,
//              wp_TfxBuildLabForwardTable                                     (colour_to_lab)
//   JPEG       tfxJpegModeOf, wp_TfxGetJpegInfo                                   (jpeg_info)
//   Objects    wp_TfxLoadObjectTableBlock, wp_TfxGetObjectEntry, wp_TfxReadAnnotation,
//              wp_TfxGetAnnotationData, wp_TfxFreeObjectBlocks,
//              wp_TfxFreeAnnotationBlocks                                          (tfxshare)

#ifndef MRC_DOCLAYER_TFXINT_H_
#define MRC_DOCLAYER_TFXINT_H_

#include <cstddef>
#include <cstdint>

#include "doclayer/common/byte_cursor.h"
#include "doclayer/common/handles.h"
#include "doclayer/common/tag_fields.h"
#include "doclayer/common/tag_table.h"
#include "doclayer/iomrc.h"
#include "doclayer/tiff/image_info.h"
#include "doclayer/tiff/tfx.h"
#include "imagelib/ipwstate.h"
#include "platform/limits.h"

inline constexpr uint8_t kTfxDocKind = 7;

// Bounds on chains read from the file.  A page chain longer than a 16-bit page count, or any
// chain that comes back to an IFD it passed, is corrupt data.
inline constexpr uint32_t kTfxMaxPages = 65535;
inline constexpr uint32_t kTfxMaxChain = 1024;       // SubIFD and sub-image chains
inline constexpr uint32_t kTfxMaxGlobalChain = 64;   // GlobalParametersIFD chain
inline constexpr uint32_t kTfxMaxPageImages = 4096;  // layer images of one page
inline constexpr uint32_t kTfxMaxLayer = 5;
// The largest image the reader makes for itself (a strip cache, a layer, a decoded strip):
// kMaxDecodedBytes of platform/limits.h.

struct TfxInstance {
  TfxInstance* self;
  uint32_t tag;
  uint32_t docCounter;
  uint32_t id;
  void* arg;
  IoAllocFn alloc;
  IoFreeFn free;
  void* user;
  IoDebugCounters* counters;
  IPWState* state;
  uint32_t ownsState;
  IoDebugCounters debug;
};

struct TfxFile {
  TfxFile* self;
  uint32_t lock;
  void* stream;
  IoReadFn read;
  IoWriteFn write;
  IoSeekFn seek;
  IoTellFn tell;
  IoOp4Fn op4;
  uint32_t bigEndian;
  TfxInstance* instance;
  uint64_t size;  // bytes the stream holds, once tfxStreamSize has found them; else 0
};

struct TfxObjectBlock;

struct TfxIfdNode {
  TfxIfdNode* next;
  uint32_t offset;
};

// Document flags.
inline constexpr uint32_t kTfxDocOpen = 0x01;
inline constexpr uint32_t kTfxDocCounted = 0x02;
inline constexpr uint32_t kTfxDocDefaultPageSeen = 0x04;
inline constexpr uint32_t kTfxDocSetterFlag = 0x08;
inline constexpr uint32_t kTfxDocGlobalSeen = 0x10;

// Document classes, as TFX_ClassifyDocument answers them (the IoFileType values 6 to 17): the
// TIFF-FX profile of the first page, moved on when the document has a shared-object table or a
// resolution other than 200, 300 or 400 dots per inch.
enum TfxClass : uint32_t {
  kTfxClassS = 6,                // FaxProfile 1: minimal black-and-white
  kTfxClassF = 7,                // FaxProfile 2 or none: extended black-and-white
  kTfxClassJ = 8,                // FaxProfile 3: JBIG black-and-white
  kTfxClassC = 9,                // FaxProfile 4, or S and F pages that are not bilevel
  kTfxClassL = 10,               // FaxProfile 5: lossless colour and grey
  kTfxClassM = 11,               // FaxProfile 6, or a page of several layer images: MRC
  kTfxClassSharedBilevel = 12,   // FaxProfile 7, or S and F with shared objects
  kTfxClassShared = 13,          // FaxProfile 255, or C and M with shared objects
  kTfxClassFOtherRes = 14,       // F at another resolution
  kTfxClassCOtherRes = 15,       // C at another resolution
  kTfxClassMOtherRes = 16,       // M at another resolution
  kTfxClassSharedOtherRes = 17,  // either shared class at another resolution
};

// The class byte a document keeps (TfxDocClass): classes 6 to 13 as 1 to 8, 14 to 17 as 10 to
// 13; 0 when the document was not classified.
constexpr uint8_t tfxClassByte(uint32_t cls) {
  return static_cast<uint8_t>(cls <= kTfxClassShared ? cls - 5 : cls - 4);
}

// The classes whose strips may be absent from the file (M, shared, and both at another
// resolution).
constexpr bool tfxClassAllowsAbsentStrips(uint8_t docClass) {
  return docClass == tfxClassByte(kTfxClassM) || docClass == tfxClassByte(kTfxClassShared) ||
         docClass == tfxClassByte(kTfxClassMOtherRes) ||
         docClass == tfxClassByte(kTfxClassSharedOtherRes);
}

struct TfxDoc {
  TfxDoc* self;
  uint32_t tag;
  uint32_t serial;
  TfxFile* file;
  uint32_t flags;
  uint8_t kind;
  uint8_t version;
  uint8_t docClass;  // TfxDocClass byte, 0 when not classified
  uint16_t pageCount;
  uint8_t subImagesEnabled;
  uint32_t objectTableOffset;
  uint64_t objectTableEntryPos;  // non-zero once tag 437 / 34689 was read
  TfxIfdNode* ifds;
  TfxObjectBlock* objectBlocks;
  TfxPage* pages;            // the pages made, the first made (page 0) at the head
  TfxPage** pageIndex;       // pageCount slots, the page of each number once made
  uint32_t* pageIfds;        // pageCount page-IFD offsets, filled when the pages are counted
  uint64_t ifdReads;         // IFDs read from the file (global parameter IFDs included)
  uint64_t dictionaryBytes;  // shared-object bytes read since the last strip header was parsed
  void* tokenState;
  // Document words this reader never fills.
  const uint8_t* infoBlob;
  uint16_t infoBlobLength;
  uint32_t parameterA;
  uint32_t parameterB[2];
};

// One entry of the shared-object table, and a block of the table as cached in the document.
struct TfxObjectEntry {
  uint32_t length;
  uint32_t offset;
  uint16_t type;  // 1: dictionary block
  uint16_t value16;
  uint32_t value32;
};

struct TfxObjectBlock {
  TfxObjectBlock* next;
  uint32_t offset;   // of the block in the file
  uint32_t firstId;  // ids count entries through the chain from 0
  uint16_t count;
  TfxObjectEntry* entries;
  uint32_t nextOffset;
};

// One annotation record, and a block of records as cached in the page.
struct TfxAnnotation {
  uint16_t index;
  uint16_t type;
  uint32_t value[4];
  uint32_t value5;
  uint32_t dataLength;
  uint32_t dataOffset;  // 0: the record counts as missing
};

struct TfxAnnotationBlock {
  TfxAnnotationBlock* next;
  uint16_t number;  // 1 for the first block
  TfxAnnotation* records;
  uint32_t nextOffset;
};

struct TfxAnnotationDir {
  uint32_t offset;
  uint16_t count;
  uint16_t perBlock;
  uint16_t recordSize;
  uint16_t spare;
  uint32_t firstBlock;
  TfxAnnotationBlock* blocks;
};

// An IFD of a page as read from the file, once: the field block owns its arrays and strings,
// every image of the page loaded from the same offset holds a copy that borrows them.
struct TfxLoadedIfd {
  uint32_t used;
  uint32_t offset;
  uint32_t result;  // of the read and the description: 0, a warning, or the refusal
  TfxTiffFields* fields;
  uint8_t* jpegTables;
  uint32_t jpegTablesLength;
};

// Page flags.
inline constexpr uint32_t kTfxPageLoaded = 0x01;
inline constexpr uint32_t kTfxPageLoading = 0x02;
inline constexpr uint32_t kTfxPageOverRead = 0x04;  // asked for more bytes than the file holds

struct TfxPage {
  TfxPage* self;
  uint32_t tag;
  TfxPage* prev;
  TfxPage* next;
  TfxDoc* doc;
  uint32_t flags;
  uint32_t number;
  uint32_t* layerCounts;  // index = document layer - 1
  uint32_t layerCountLength;
  uint16_t annotationCount;
  TfxImage* pageImage;
  TfxPage* handle;
  uint32_t* countsCopy;
  TfxImage* images;  // the other images, sorted by (layer, order)
  TfxAnnotationDir annotations;
  // The IFDs read for this page, by offset (open addressing, capacity a power of two), and the
  // bytes of IFD entries and tag values read for it, bounded by the size of the file.
  TfxLoadedIfd* loadedIfds;
  uint32_t loadedCapacity;
  uint32_t loadedCount;
  uint64_t bytesRead;
  uint32_t subImageCount;  // sub-images made for the page's images, bounded like its layers
  TfxImage** imageIndex;   // page->images in list order, built when the tree is loaded
  uint32_t imageCount;
  uint32_t layerStart[kTfxMaxLayer + 2];  // index of the first image of each layer
  uint8_t options;
  // Page words this reader never fills.
  uint32_t parameterA;
  uint8_t parameterB;
  uint8_t parameterC;
  uint16_t parameterD[2];
  uint32_t parameterE;
  uint32_t parameterF[2];
};

// The CCITT decoder state of an image: its buffer holds the decoder's state record.
struct TfxCcittNode {
  TfxCcittNode* next;
  uint32_t spare;
  void* buffer;
};

// Image flags.
inline constexpr uint32_t kTfxImageTreeLoaded = 0x1;
inline constexpr uint32_t kTfxImageReading = 0x10;
inline constexpr uint32_t kTfxImageLocked = 0x100;
inline constexpr uint32_t kTfxImageMarked = 0x40000;

struct TfxImage {
  TfxImage* self;
  uint32_t tag;
  TfxImage* prev;
  TfxImage* next;
  TfxPage* page;
  uint32_t flags;
  uint32_t ifd;
  TfxImageInfo info;
  uint32_t readMode;
  uint8_t* jpegTables;
  uint32_t jpegTablesLength;
  TfxImage* subImages;  // sorted by order
  TfxTiffFields fields;
  uint64_t bytesPerSampleRow;
  // Strip reading, from the first strip after TFX_ImageReadStart to TFX_ImageReadFinish.
  TfxCcittNode* ccitt;
  uint8_t* stripBuffer;
  uint32_t stripCapacity;
  pixr* cache;  // the last strip decoded, made through the instance's own library state
  uint32_t cacheFirstRow;
  uint32_t cacheRows;
  // TFX_GetImageStats: the object ids of the first strip and their lengths.
  uint32_t* statIds;
  uint32_t* statSizes;
  uint32_t statCount;
};

// One IFD entry as read: the value field both as a number in host order and as its 4 bytes
// in file order (values of up to 4 bytes live there).
// One IFD entry (the shared form of doclayer/common/tag_table.h).
using TfxEntry = IoTagEntry;

// ---- handle checks ----
template <typename T>
uint32_t tfxCheck(const T* record) {
  return ioCheckHandle(record, kTfxKindTag);
}

// ---- memory (tfxmem) ----
void* TfxDebugAlloc(uint32_t size, uint32_t kind, void* counters);
void TfxDebugFree(void* block, uint32_t size, void* counters);
uint32_t TfxDebugBytesInUse(const IoDebugCounters* counters);
uint32_t TfxDebugBlockSize(const void* block, const IoDebugCounters* counters);
void* wp_TfxIpwMalloc(size_t size, uint32_t flag, void* instance);
void* wp_TfxIpwCalloc(size_t count, size_t size, uint32_t flag, void* instance);
void* wp_TfxIpwRealloc(void* block, size_t size, uint32_t flag, void* instance);
void wp_TfxIpwFree(void* block, uint32_t flag, void* instance);
uint32_t wp_TfxLockFile(uint32_t* lock);
uint32_t wp_TfxUnlockFile(uint32_t* lock);
uint32_t wp_TfxIPWState(TfxDoc* doc, IPWState** state);
// A cleared block of size bytes (64-bit size; NULL when it cannot be had) and its release.
void* tfxAlloc(TfxInstance* instance, uint64_t size);
void tfxFree(TfxInstance* instance, void* block);

// ---- the checked byte reader over a document's stream (tfxbytes) ----
uint32_t tfxSeek(TfxFile* file, uint64_t position);
uint32_t tfxReadAt(TfxFile* file, uint64_t position, void* buffer, uint32_t count);
uint32_t tfxReadU16At(TfxFile* file, uint64_t position, uint16_t* value);
uint32_t tfxReadU32At(TfxFile* file, uint64_t position, uint32_t* value);
// kIoOk when the stream holds the size bytes from position on (checked by reading the last one).
uint32_t tfxProbe(TfxFile* file, uint64_t position, uint64_t size);
// The bytes the stream holds (found once by probing, then kept in the file record).
uint64_t tfxStreamSize(TfxFile* file);
uint16_t tfxFix16(const TfxFile* file, uint16_t value);
uint32_t tfxFix32(const TfxFile* file, uint32_t value);
void wp_TfxSwap16(void* value);
void wp_TfxSwap32(void* value);
void wp_TfxSwap64(void* value);
void wp_TfxSwapValue(void* destination, const void* source, uint32_t type, uint32_t count,
                     uint32_t swap);
// Bytes per value and swap unit of a TIFF field type; 0 for types 0 and above 13.
uint32_t tfxTypeSize(uint32_t type);
uint32_t tfxTypeUnit(uint32_t type);

// ---- header, page chain, tags (tfxtags) ----
uint32_t wp_TfxReadTiffHeader(TfxFile* file, uint32_t* firstIfd);
uint32_t wp_TfxIsTfx(TfxFile* file, uint8_t* kind, uint8_t* version, uint32_t* firstIfd);
uint32_t wp_TfxCountPages(TfxDoc* doc);
uint32_t wp_TfxGetPageIfdOffset(TfxDoc* doc, uint32_t page, uint8_t* unused, uint32_t* offset);
uint32_t wp_TfxReadIfd(TfxImage* image, uint32_t offset, uint32_t* next, uint32_t depth);
uint32_t wp_TfxReadTag(TfxImage* image, const TfxEntry& entry, TfxTiffFields* fields,
                       uint32_t depth);
uint32_t wp_TfxReadTagValue(TfxImage* image, const TfxEntry& entry, void* destination,
                            uint32_t elementSize, uint32_t capacity, uint32_t* valuesRead);
uint32_t wp_TfxReadNextIfdOffset(TfxImage* image);
void wp_TfxFreeTagArrays(TfxImage* image, TfxTiffFields* fields);
void tfxFreeFieldArrays(TfxInstance* instance, TfxTiffFields* fields);
// Counts bytes of IFD entries or tag values about to be read for a page: kIoCorrupt once a page has
// asked for more than twice the file's size and 64 KiB besides.
uint32_t tfxChargePage(TfxPage* page, uint64_t bytes);

// ---- image tree (tfxrtfx) ----
uint32_t wp_TfxNewImage(TfxPage* page, TfxImage** out, uint32_t ifd);
uint32_t wp_TfxLoadIfd(TfxImage* image);
uint32_t wp_TfxDescribeImage(TfxImage* image, TfxImageInfo* info);
uint32_t wp_TfxAddLayerCount(TfxPage* page, uint32_t layer, int32_t delta);
uint32_t wp_TfxLoadImageTree(TfxImage* image);
uint32_t wp_TfxLoadSubIfdLayers(TfxImage* pageImage);
uint32_t wp_TfxLoadSubImages(TfxImage* image);
uint32_t wp_TfxLoadAnnotationDir(TfxPage* page);
void wp_TfxFreeImageTree(TfxImage** image, bool wholeList);
void wp_TfxFreePages(TfxPage** pages);
void wp_TfxFreeDocument(TfxDoc* doc);
TfxInstance* tfxInstanceOf(const TfxPage* page);

// ---- strips (tfxstrip) ----

// The rows of a pixr channel by channel: the first image pixel of each channel and the distance
// between rows (frames and any padding included).
struct TfxPlanes {
  uint8_t* start[3];
  uint64_t bytesPerLine;
  uint32_t channels;
  uint32_t width;
  uint32_t height;
  uint32_t depth;
  uint32_t frame;
};
TfxPlanes tfxPlanesOf(pixr* p);
// Colour-space code of a pixr holding a DocImageType's rows: 1 (RGB) for kDocRgb24, 5 for
// kDocBilevel to kDocPalette8, 6 for the others.
uint32_t tfxColorSpaceOfType(uint32_t type);
// The strip that starts at row: its index and its rows (cut at the image height); kIoSequence when
// rows per strip vary and the row starts no strip, kIoCorrupt when no strip is left.  Strips of 0
// rows are passed over.
uint32_t tfxStripRows(TfxImage* image, uint32_t row, uint32_t* strip, uint32_t* rows);
// A framed pixr of an image type: its depth and channels, resolutions in 16.16.
uint32_t tfxMakeImagePixr(IPWState* state, uint32_t width, uint32_t height, uint32_t type,
                          uint32_t xRes, uint32_t yRes, pixr** out);
uint32_t wp_TfxGetStripLocation(TfxImage* image, uint32_t row, uint32_t* offset,
                                uint32_t* byteCount);
uint32_t wp_TfxReadCompressedStrip(TfxImage* image, uint32_t row, uint8_t** buffer,
                                   uint32_t* capacity, uint32_t* bytesRead);
uint32_t wp_TfxReadStripToPixr(TfxImage* image, pixr* target, uint32_t targetRow, uint32_t firstRow,
                               uint32_t* rowCount, uint32_t* rowsDone);
uint32_t wp_TfxDecodeStrip(IPWState* state, TfxImage* image, uint32_t firstRow, uint32_t rowCount,
                           pixr* target, uint32_t targetRow, uint32_t* rowsDone);
uint32_t wp_TfxCopyCachedRows(TfxImage* image, pixr* target, uint32_t* targetRow, uint32_t* row,
                              uint32_t* rowsDone, uint32_t* rowsLeft);
uint32_t wp_TfxClearPixrRegion(IPWState* state, pixr* p, uint32_t x, uint32_t y, uint32_t width,
                               uint32_t height);
uint32_t wp_TfxReadLayer(IPWState* state, TfxImage* image, pixr* target, uint32_t* rows);
// Frees the strip buffer, the strip cache (through the instance's library state) and the CCITT
// decoder state of an image; the first failure is returned, everything is freed all the same.
uint32_t wp_TfxFreeStripState(TfxImage* image);

// ---- colour (tfxcolor) ----
// Read-mode bits of TFX_ImageReadStart.
inline constexpr uint32_t kTfxReadReversed = 4;  // reverses the inversion rule of grey strips
inline constexpr uint32_t kTfxReadPlanar = 8;    // asks for planar RGB

inline constexpr uint32_t kTfxColorInvert = 0x1;
inline constexpr uint32_t kTfxColorPlanesToChunky = 0x10;
inline constexpr uint32_t kTfxColorChunkyToPlanes = 0x20;
inline constexpr uint32_t kTfxColorSwapNoRestore = 0x100;
inline constexpr uint32_t kTfxColorSwapWords = 0x200;
inline constexpr uint32_t kTfxColorLabGroup = 0xF000;
inline constexpr uint32_t kTfxColorRgbToCieLab = 0x1000;
inline constexpr uint32_t kTfxColorRgbToIccLab = 0x2000;
inline constexpr uint32_t kTfxColorRgbToItuLab = 0x3000;
inline constexpr uint32_t kTfxColorCieLabToRgb = 0x4000;
inline constexpr uint32_t kTfxColorIccLabToRgb = 0x5000;
inline constexpr uint32_t kTfxColorItuLabToRgb = 0x6000;
uint32_t wp_TfxConvertColor(TfxImage* image, pixr* target, uint32_t flags, uint32_t firstRow,
                            uint32_t rowCount);
// variant 1 CIELab, 2 ICCLab, 3 ITULab; decode: 12 int32 (the image's Decode) or NULL.
uint32_t wp_TfxConvertLabToRgb(TfxImage* image, pixr* target, uint32_t variant,
                               const int32_t* decode, uint32_t decodeCount, uint32_t firstRow,
                               uint32_t rowCount);
uint32_t wp_TfxLabToRgbRows(IPWState* state, uint8_t* const* channels, uint32_t width,
                            uint32_t rows, uint64_t bytesPerRow, uint32_t variant,
                            const int32_t* decode, uint32_t decodeCount);
uint32_t wp_TfxLabToGreyRows(IPWState* state, uint8_t* channel, uint32_t width, uint32_t rows,
                             uint64_t bytesPerRow, const int32_t* decode, uint32_t decodeCount);
// The inverse Lab function (1025 u32, 14 fraction bits) and the sRGB transfer table (1024 u8).
void wp_TfxBuildSrgbGammaTable(const uint32_t** inverse, const uint8_t** srgb);
uint32_t wp_TfxReverseBits(uint8_t* buffer, uint64_t count);
uint32_t wp_TfxSwapRows32(uint8_t* row, int64_t count);
// Packs the bytes of each row of p's geometry four at a time into 32-bit words, the first byte
// most significant, the last word padded with 0: kIoOk, or kIoBadParam for rows shorter than p's.
uint32_t wp_TfxPackRowsBigEndian(pixr* p, const uint8_t* src, uint64_t srcBytesPerRow, uint8_t* dst,
                                 uint64_t dstBytesPerRow);
// The L*, a*, b* ranges of a Lab variant (1 CIELab, 2 ICCLab, 3 ITULab) or of a Decode field:
// kIoOk; kIoBadParam for a Decode pair whose minimum exceeds its maximum; kIoNotSupported for
// another variant without Decode.
struct TfxLabRange {
  float min, max;
};
uint32_t tfxLabRanges(uint32_t variant, const int32_t* decode, uint32_t decodeCount,
                      TfxLabRange* ranges);
// The L range of a one-channel Lab image: Decode's first pair when both its denominators are not
// 0 (an equal pair leaves *lo and *hi as they are); false for a pair out of order.
bool tfxGreyLabRange(const int32_t* decode, uint32_t decodeCount, float* lo, float* hi);
// Replaces every 8-bit sample of the rows through a 256-entry table.
void tfxMapSamples(uint8_t* channel, uint32_t width, uint32_t rows, uint64_t bytesPerRow,
                   const uint8_t* map);
// Rows firstRow to firstRow + rowCount - 1 (cut at the height) of an 8-bit target through the
// row converter of its channel count: kIoOk, or kIoNotSupported for another depth or channel count
// or a first row past the height.  The converters' own answers (a Decode pair out of order) are not
// passed on.
using TfxLabRowsFn = uint32_t (*)(IPWState* state, uint8_t* const* channels, uint32_t width,
                                  uint32_t rows, uint64_t bytesPerRow, uint32_t variant,
                                  const int32_t* decode, uint32_t decodeCount);
using TfxGreyRowsFn = uint32_t (*)(IPWState* state, uint8_t* channel, uint32_t width, uint32_t rows,
                                   uint64_t bytesPerRow, const int32_t* decode,
                                   uint32_t decodeCount);
uint32_t tfxConvertLabPlanes(pixr* target, TfxLabRowsFn three, TfxGreyRowsFn one, uint32_t variant,
                             const int32_t* decode, uint32_t decodeCount, uint32_t firstRow,
                             uint32_t rowCount);

// ---- colour towards the Lab encodings (colour_to_lab) ----
// As wp_TfxConvertLabToRgb and its row converters, from sRGB or grey to the Lab bytes.
uint32_t wp_TfxConvertRgbToLab(TfxImage* image, pixr* target, uint32_t variant,
                               const int32_t* decode, uint32_t decodeCount, uint32_t firstRow,
                               uint32_t rowCount);
uint32_t wp_TfxRgbToLabRows(IPWState* state, uint8_t* const* channels, uint32_t width,
                            uint32_t rows, uint64_t bytesPerRow, uint32_t variant,
                            const int32_t* decode, uint32_t decodeCount);
uint32_t wp_TfxGreyToLabRows(IPWState* state, uint8_t* channel, uint32_t width, uint32_t rows,
                             uint64_t bytesPerRow, const int32_t* decode, uint32_t decodeCount);
// The forward Lab function at i / 4095 (4097 u32, 14 fraction bits), built on first call.
const uint32_t* wp_TfxBuildLabForwardTable();

// ---- JPEG strips before decoding (jpeg_info) ----
struct TfxJpegInfo {
  const uint8_t* buffer;
  uint32_t length;
  uint32_t width;   // out
  uint32_t height;  // out
};
// The glue's output mode for the strips of an image type: kIoJpegRgb for three channels,
// kIoJpegGray8 for the one-channel 8-bit types, kIoJpegGray4 for the 4-bit ones, else 0.
int32_t tfxJpegModeOf(uint32_t channels, uint32_t type);
// Reads a JPEG stream's header only, for its width and height: kIoOk; kIoBadParam without a stream;
// kIoCorrupt for a
// header that cannot be read (the size is then 0).
uint32_t wp_TfxGetJpegInfo(IPWState* state, uint32_t type, TfxJpegInfo* info);

// ---- shared objects and annotations (tfxshare) ----
uint32_t wp_TfxLoadObjectTableBlock(TfxDoc* doc, uint32_t objectId, TfxObjectBlock** block);
uint32_t wp_TfxGetObjectEntry(TfxDoc* doc, uint32_t objectId, uint32_t* offset, uint32_t* length,
                              uint16_t* type, uint16_t* value16, uint32_t* value32);
uint32_t wp_TfxReadAnnotation(TfxPage* page, uint32_t index, TfxAnnotationBlock** block);
uint32_t wp_TfxGetAnnotationData(TfxPage* page, uint32_t index, uint32_t size, uint8_t* buffer);
void wp_TfxFreeObjectBlocks(TfxDoc* doc);
void wp_TfxFreeAnnotationBlocks(TfxPage* page);

#endif  // MRC_DOCLAYER_TFXINT_H_
