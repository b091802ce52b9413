// vuda_internal.h: the VUDA reader's records and the private helpers its units share.
//
// Records are plain structs that start with a self pointer and the kind tag 0x56554400; all but
// the instance are allocated through the instance's IoMemFuncs (vudMalloc / vudFree).
//
//   records: VudInstance, VudFile, VudTableBlock, VudDoc, VudDesc, VudImage, VudAnnotRecord,
//            VudAnnotBlock, VudPage (the tag record VudTiffTags: common/tag_fields.h)
//   vudfile: vudMalloc, vudCalloc, vudFree, wp_VudLockFile, wp_VudUnlockFile, wp_VudSeek,
//            wp_VudReadBytes, wp_VudReadU8, wp_VudReadU16, wp_VudReadU32, wp_VudFileLength,
//            wp_VudCheckRange, wp_VudSwap16, wp_VudSwap32, wp_VudSwap64, wp_VudSwapValue,
//            wp_VudReadTiffHeader, wp_VudIsVud, wp_VudReadHeader, wp_VudReadHeaderDir,
//            wp_VudLoadDocument, wp_VudLoadPageTableBlock, wp_VudGetPageEntry,
//            wp_VudLoadObjectTableBlock, wp_VudGetObjectEntry, wp_VudFreeTables
//   vudifd:  vudMapCompression, wp_VudNewImage, wp_VudReadIfd, wp_VudReadIfdAt,
//            wp_VudDescribeImage, wp_VudLoadPageIfd, wp_VudLoadPageImages,
//            wp_VudBuildImageList, wp_VudLoadMaskImages, wp_VudAddLayerCount,
//            wp_VudFreeTagArrays, wp_VudFreeImage, wp_VudCheckDescription
//   vudrvud: wp_VudCheckHandle, wp_VudLoadAnnotationDir, wp_VudReadAnnotation
//   vudstrip: wp_VudIPWState, wp_VudFreeStripState, wp_VudReadLayer, wp_VudGetStripLocation,
//            wp_VudReadCompressedStrip, wp_VudClearPixrRegion, wp_VudReadTokenHeader,
//            wp_VudTokenAlloc, wp_VudTokenFree, wp_VudDropTokenDictionaries

#ifndef MRC_DOCLAYER_VUDINT_H_
#define MRC_DOCLAYER_VUDINT_H_

#include <cstdint>

#include "doclayer/common/tag_fields.h"
#include "doclayer/vuda/vuda.h"

struct TCCompressionInfo;

struct VudInstance {
  VudInstance* self;
  uint32_t tag;
  uint32_t docCounter;
  uint32_t id;
  void* arg;
  IoMemFuncs mem;
  IoDebugCounters* counters;
  IPWState* state;
  uint32_t madeState;
  IoDebugCounters debug;
};

// The stream record of a document (also built on the stack for detection).
struct VudFile {
  VudFile* self;
  uint32_t lock;
  void* stream;
  IoReadFn read;
  IoWriteFn write;
  IoSeekFn seek;
  IoTellFn tell;
  uint32_t swap;  // 1 for "MM" files
  VudInstance* instance;
  // The readable length of the stream, found once on first need (wp_VudFileLength).
  uint32_t lengthKnown;
  uint64_t length;
};

// A cached page-table or shared-object block: page table a = flag, b = IFD offset; shared-object
// table a = length, b = offset.
struct VudTableBlock {
  VudTableBlock* next;
  uint16_t number;
  uint32_t position;  // in the cached chain, from 0
  uint32_t* a;
  uint32_t* b;
  uint32_t nextOffset;
};

struct VudTableHeader {
  uint16_t count;
  uint16_t perBlock;
  uint16_t reserved;
  uint32_t firstBlock;
};

inline constexpr uint32_t kVudDocOpened = 0x10;
inline constexpr uint32_t kVudDocLoaded = 0x01;
inline constexpr uint32_t kVudDocTablesRead = 0x200;

struct VudDoc {
  VudDoc* self;
  uint32_t tag;
  uint32_t serial;
  VudFile* file;
  uint32_t flags;
  uint8_t kind;
  uint8_t version;
  uint16_t pageCount;
  uint8_t* blob;
  uint16_t blobLength;
  int32_t defaultPage;
  uint32_t entryPos[6];
  uint32_t pageTableOffset;
  uint32_t objectTableOffset;
  uint32_t blobOffset;
  uint32_t defaultPageOffset;
  VudTableHeader pageTable;
  VudTableBlock* pageBlocks;
  VudTableHeader objectTable;
  VudTableBlock* objectBlocks;
  VudPage* pages;       // the pages made, newest first
  VudPage** pageIndex;  // pageCount slots: the page of each number once made
  // The table blocks last found, where the next search starts (the chains are cached in
  // increasing block numbers).
  VudTableBlock* pageHint;
  VudTableBlock* objectHint;
  uint8_t readMode;
  // Token dictionaries loaded into the token decoder, in strip order.
  TCCompressionInfo* tokenInfo;
  uint32_t* dictIds;
  uint32_t dictCount;
};

// The two kinds of VUDA document (VudDoc::kind), by their signature.
inline constexpr uint8_t kVudKind2 = 2;  // "KELMO QUIM": masks from tag 34731, annotation records
inline constexpr uint8_t kVudKind3 = 3;  // " eXtended ": layers and masks from the SubIFDs

inline constexpr uint32_t kVudKindPage = 1;
inline constexpr uint32_t kVudKindLayer = 2;
inline constexpr uint32_t kVudKindMask = 3;

struct VudDesc {
  VudImage* image;
  uint32_t kind;
  uint32_t layer;
  uint32_t order;
  uint32_t x, y;
  uint32_t xRes, yRes;
  uint32_t width, height;
  uint32_t rowsPerStrip;
  uint32_t compression;
  uint32_t type;
  uint8_t palette[768];
};

inline constexpr uint32_t kVudImageRead = 0x01;
inline constexpr uint32_t kVudImageReading = 0x10;
inline constexpr uint32_t kVudImageStateMask = 0xf0;
inline constexpr uint32_t kVudImageMasksLoaded = 0x100;

// The decoder state of T.6 and LD strips; word holds the code it was made for.
struct VudDecoderState {
  void* link;
  uint32_t word;
  void* buffer;
};

struct VudImage {
  VudImage* self;
  uint32_t tag;
  VudImage* prev;
  VudImage* next;
  VudPage* page;
  uint32_t flags;
  uint32_t ifdOffset;
  VudDesc desc;
  uint32_t maskCount;
  VudImage* masks;
  VudTiffTags tags;
  uint32_t bytesPerRow;
  // Strip state.
  uint32_t mode;
  uint8_t* stripBuffer;
  uint32_t stripCapacity;
  uint32_t stripBytes;
  pixr* cache;
  uint32_t cacheFirstRow;
  uint32_t cacheRows;
  VudDecoderState* decoder;
  uint32_t tokenDictCount;
  uint32_t* statIds;
  uint32_t* statSizes;
  uint32_t statCount;
};

struct VudAnnotRecord {
  uint16_t index;
  uint16_t type;
  uint32_t value[5];
  uint32_t dataLength;
  uint32_t dataOffset;
};

struct VudAnnotBlock {
  VudAnnotBlock* next;
  uint16_t number;
  VudAnnotRecord* records;
  uint32_t nextOffset;
};

inline constexpr uint32_t kVudPageStarted = 0x10;
inline constexpr uint32_t kVudPageLoaded = 0x01;

struct VudPage {
  VudPage* self;
  uint32_t tag;
  VudPage* prev;
  VudPage* next;
  VudDoc* doc;
  uint32_t flags;
  uint32_t number;
  uint32_t* counts;
  uint32_t layerCount;
  uint16_t annotationCount;
  VudImage* pageImage;
  VudPage* handle;
  uint32_t* countCopy;
  VudImage* images;
  uint32_t imagesBuilt;
  // The annotation directory.
  uint32_t annotOffset;
  uint16_t annotCount;
  uint16_t annotPerBlock;
  uint16_t annotRecordSize;
  uint16_t annotExtra;
  uint32_t annotFirstBlock;
  VudAnnotBlock* annotBlocks;
};

// ---- vudfile ----
void* vudMalloc(VudInstance* instance, uint64_t size);
void* vudCalloc(VudInstance* instance, uint64_t size);
void vudFree(VudInstance* instance, void* block);

uint32_t wp_VudLockFile(uint32_t* lock);
uint32_t wp_VudUnlockFile(uint32_t* lock);
uint32_t wp_VudSeek(VudFile* file, uint64_t position);
uint32_t wp_VudReadBytes(VudFile* file, void* buffer, uint32_t count);
uint32_t wp_VudReadU8(VudFile* file, uint8_t* value);
uint32_t wp_VudReadU16(VudFile* file, uint16_t* value);
uint32_t wp_VudReadU32(VudFile* file, uint32_t* value);
uint64_t wp_VudFileLength(VudFile* file);
// kIoOk when [offset, offset + length) can be read from the stream, else kIoShortRead (a read there
// would come up short); used before any allocation sized by file data.
uint32_t wp_VudCheckRange(VudFile* file, uint64_t offset, uint64_t length);
uint16_t wp_VudSwap16(uint16_t v);
uint32_t wp_VudSwap32(uint32_t v);
uint64_t wp_VudSwap64(uint64_t v);
uint32_t wp_VudSwapValue(void* destination, const void* source, uint32_t type, uint32_t count,
                         uint32_t swap);
uint32_t vudTypeSize(uint32_t type);

uint32_t wp_VudReadTiffHeader(VudFile* file, uint32_t* firstIfd);
uint32_t wp_VudIsVud(VudFile* file, uint8_t* kind, uint8_t* version);
uint32_t wp_VudReadHeader(VudDoc* doc);
uint32_t wp_VudReadHeaderDir(VudDoc* doc, uint32_t depth, uint32_t position);
uint32_t wp_VudLoadDocument(VudDoc* doc);
uint32_t wp_VudLoadPageTableBlock(VudDoc* doc, uint32_t index, VudTableBlock** block);
uint32_t wp_VudGetPageEntry(VudDoc* doc, uint32_t page, uint8_t* flag, uint32_t* ifdOffset);
uint32_t wp_VudLoadObjectTableBlock(VudDoc* doc, uint32_t index, VudTableBlock** block);
uint32_t wp_VudGetObjectEntry(VudDoc* doc, int32_t id, uint32_t* offset, uint32_t* length);
void wp_VudFreeTables(VudDoc* doc);

// ---- vudifd ----
uint32_t vudMapCompression(uint32_t tiffCompression);
VudImage* wp_VudNewImage(VudPage* page, uint32_t ifdOffset, uint32_t kind, uint32_t layer,
                         uint32_t order);
uint32_t wp_VudReadIfd(VudImage* image);
uint32_t wp_VudReadIfdAt(VudFile* file, uint32_t offset, uint16_t* entryCount, uint32_t* next);
uint32_t wp_VudDescribeImage(VudImage* image);
uint32_t wp_VudLoadPageIfd(VudImage* image);
uint32_t wp_VudLoadPageImages(VudPage* page);
uint32_t wp_VudBuildImageList(VudPage* page);
uint32_t wp_VudLoadMaskImages(VudImage* image);
uint32_t wp_VudAddLayerCount(VudPage* page, uint32_t layer, int32_t delta);
void wp_VudFreeTagArrays(VudInstance* instance, VudTiffTags* tags);
uint32_t wp_VudFreeImage(VudInstance* instance, VudImage* image);
uint32_t wp_VudCheckDescription(VudImage* image);
uint32_t wp_VudMaxLinks(VudFile* file, uint64_t recordSize);

// ---- vudrvud ----
uint32_t wp_VudCheckHandle(const void* handle);
uint32_t wp_VudLoadAnnotationDir(VudPage* page);
uint32_t wp_VudReadAnnotation(VudPage* page, uint32_t index, VudAnnotRecord** record);

// ---- vudstrip ----
uint32_t wp_VudIPWState(VudDoc* doc, IPWState** state);
uint32_t wp_VudFreeStripState(VudImage* image);
uint32_t wp_VudReadLayer(IPWState* state, VudImage* image, pixr* target, uint32_t* rows);
uint32_t wp_VudGetStripLocation(VudImage* image, uint32_t row, uint32_t* offset,
                                uint32_t* byteCount);
uint32_t wp_VudReadCompressedStrip(VudImage* image, uint32_t row, uint8_t** buffer,
                                   uint32_t* capacity, uint32_t* byteCount);
uint32_t wp_VudClearPixrRegion(IPWState* state, pixr* p, uint32_t x, uint32_t y, uint32_t width,
                               uint32_t height);
uint32_t wp_VudReadTokenHeader(const uint8_t* data, uint32_t size, bool bigEndian,
                               uint16_t* idCount, const uint8_t** ids, const uint8_t** tokens,
                               uint32_t* tokenLength);
// The token decoder's allocator over the VUDA instance given as its user word.
void* wp_VudTokenAlloc(void* instance, IPWState* state, uint32_t size, uint32_t flag);
void wp_VudTokenFree(void* instance, IPWState* state, void* block, uint32_t size);
// Destroys a document's token decoder and empties its dictionary cache.
uint32_t wp_VudDropTokenDictionaries(IPWState* state, VudDoc* doc);

inline VudInstance* vudInstanceOf(const VudDoc* doc) {
  return doc->file->instance;
}

#endif  // MRC_DOCLAYER_VUDINT_H_
