// jb2.h: records and entry points of the JBIG2 decoder library.
//
// The library decodes segment streams: Huffman-coded symbol dictionaries (raw or MMR-coded
// collective bitmaps), the text regions drawn from them, MMR-coded generic regions, tables
// segments, page information and the end segments.  Arithmetic coding, refinement, halftone
// and pattern segments are refused with kJb2NotProvided and draw nothing.
//
// Groups, in the order of the folders that hold them:
//   state/    VekState (memory functions, block allocator, reporter), AdtList
//   stream/   DataSource, Jb2File, Jb2Segment, the header reader, the handler tables,
//             page information and end segments, the handlers the library does not provide
//   bitmaps/  VekImage (packed bitmaps), blits, the generic region
//   huffman/  JBitFile, HuffTable and the standard tables, integer and symbol ID decoders, MMR
//   text/     symbol dictionaries, text regions and their drawing
//
// Notes
//   1. Every count, size and offset read from a stream is checked against the bytes that are
//      left before anything is allocated for it; size arithmetic is 64-bit, and no bitmap of
//      more than kMaxBufferBytes is made (kJb2NoMemory, before the allocation).
//   2. Every failure is reported once through the state's reporter, as (user, code, text),
//      before its code is returned; the text is VekErr_string(code) or the check's own literal.
//   3. Packed rows are native 32-bit words, leftmost pixel in the most significant bit, 1 black.

#ifndef MRC_JBIG2_JB2_H_
#define MRC_JBIG2_JB2_H_

#include <cstddef>
#include <cstdint>

#include "platform/limits.h"

// ---- result codes ----
inline constexpr int32_t kJb2Ok = 0;
inline constexpr int32_t kJb2NoMemory = 1;
inline constexpr int32_t kJb2BadParam = 2;
inline constexpr int32_t kJb2NotProvided = 6;
inline constexpr int32_t kJb2Corrupt = 107;
inline constexpr int32_t kJb2NullPointer = 118;
inline constexpr int32_t kJb2WriteFailed = 2001;
inline constexpr int32_t kJb2ShortRead = 2003;
inline constexpr int32_t kJb2ImageLibrary = 10002;
inline constexpr int32_t kJb2BadTag = 10004;
inline constexpr int32_t kJb2NoPixelMemory = 10005;
inline constexpr int32_t kJb2Internal = 10006;
inline constexpr int32_t kJb2Trace = -2;

// The most list steps one stream's lookups of referred-to segments take: thousands of
// referrals into a list of thousands of retained segments, each walked from its start, would
// otherwise take time in the square of the stream's length.
inline constexpr uint64_t kJb2MaxLookupSteps = uint64_t{1} << 26;
// The most symbol records one stream makes, its dictionaries' exports and its text regions'
// symbol lists together: far beyond a page's text, and well below what memory holds.
inline constexpr uint64_t kJb2MaxSymbolRecords = uint64_t{1} << 22;

// ---- state (state/vek_state.cpp) ----
struct VekState;

struct VekMemFuncs {
  void* (*malloc)(uint32_t size);
  void (*free)(void* block);
  void* (*calloc)(uint32_t count, uint32_t size);
  void* (*realloc)(void* block, uint32_t size);
};

struct VekSmFuncs {
  void* context;
  int32_t (*alloc)(void* context, int32_t cls, void** out);
  void (*free)(void* context, int32_t cls, void* block);
};

using VekErrorFn = void (*)(void* user, int32_t code, const char* text);

struct VekReporter {
  void* user;
  VekErrorFn fn;
};

inline constexpr int32_t kVekSmClasses = 8;

struct VekSmRecord {
  void* head;     // first free block; a free block holds the next one in its first word
  uint32_t size;  // block size of the record
};

struct VekSmAllocator {
  VekSmRecord* classList[kVekSmClasses];
  VekSmRecord records[kVekSmClasses];
  void* chunks;  // chunks taken from the state, linked through their first word
  uint32_t grownMask;
  VekState* state;
};

struct IPWState;

struct VekState {
  void* (*malloc)(uint32_t size);
  void (*free)(void* block);
  void* (*calloc)(uint32_t count, uint32_t size);
  void* (*realloc)(void* block, uint32_t size);
  void* smContext;
  int32_t (*smAlloc)(void* context, int32_t cls, void** out);
  void (*smFree)(void* context, int32_t cls, void* block);
  VekReporter* reporter;
  IPWState* ipwState;
  IPWState* ipwStateInPlace;
  uint32_t flags;  // kVekOwnBlockAllocator
};

inline constexpr uint32_t kVekOwnBlockAllocator = 1;
inline constexpr uint32_t kVekDefaultClassMask = 0xCB;
inline constexpr int32_t kVekListClass = 1;

int32_t VekState_create(VekState** out, const VekMemFuncs* mem, const VekSmFuncs* sm, void* user,
                        VekErrorFn fn, uint8_t withIpwState, uint8_t withIpwStateInPlace);
int32_t VekState_destroy(VekState** p);
int32_t VekState_createIpwState(VekState* state);
int32_t VekState_initIpwState(VekState* state);
int32_t VekState_destroyIpwState(VekState* state);
int32_t VekState_freeIpwStateInPlace(VekState* state);
int32_t VekState_setBlockClasses(VekState* state, uint32_t mask);
// The hooks of the image-library states a VekState makes: the user word is the VekState (its
// memory functions serve both hook sets), the flag is ignored.  The error callback's argument
// is the state's reporter: each text goes to it as code kJb2ImageLibrary.
void* vekIpwMalloc(size_t size, uint32_t flag, void* state);
void* vekIpwCalloc(size_t count, size_t size, uint32_t flag, void* state);
void* vekIpwRealloc(void* block, size_t size, uint32_t flag, void* state);
void vekIpwFree(void* block, uint32_t flag, void* state);
int32_t vekIpwReportError(void* reporter, const char* text);

int32_t VekSm_new(VekState* state, VekSmAllocator** out);
void VekSm_delete(VekSmAllocator** p);
int32_t VekSm_alloc(VekSmAllocator* sm, int32_t cls, void** out);
void VekSm_free(VekSmAllocator* sm, int32_t cls, void* block);
void VekSm_setClasses(VekSmAllocator* sm, uint32_t mask);
int32_t VekSm_classSize(int32_t cls);

int32_t VekAssert_init(VekReporter** out, const VekMemFuncs* mem, void* user, VekErrorFn fn);
void VekAssert_free(void** p, const VekMemFuncs* mem);

// Reports code through the state's reporter (text NULL: the code's message) and returns it.
int32_t vekReport(const VekState* state, int32_t code, const char* text = nullptr);
// One trace line of the arithmetic decoders, formatted, to the reporter as code kJb2Trace;
// nothing without a reporter.
void vekTrace(const VekState* state, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Memory of a size computed in 64 bits: NULL (and nothing allocated) above kMaxBufferBytes.
void* vekAlloc(VekState* state, uint64_t size);
void* vekAllocZeroed(VekState* state, uint64_t size);

// ---- lists (state/adt_list.cpp) ----
struct AdtList;
struct AdtListNode {
  AdtListNode* next;
  AdtListNode* prev;
  AdtList* owner;
  void* data;
};
struct AdtList {
  AdtListNode* first;
  AdtListNode* last;
  VekState* state;
  uint32_t count;
};

int32_t adtListNew(AdtList** out, VekState* state);
int32_t adtListFree(AdtList* list);
int32_t adtListClear(AdtList* list);
int32_t adtListAppend(AdtList* list, void* data, AdtListNode** out);
int32_t adtListInsert(AdtList* list, AdtListNode* after, void* data, AdtListNode** out);
int32_t adtListRemove(AdtListNode* node);
int32_t adtListRemoveNext(AdtListNode* node, AdtListNode** next);
int32_t adtListFind(AdtList* list, void* data, AdtListNode** out);
int32_t adtListConcat(AdtList* list, AdtList* other);

// ---- packed bitmaps (bitmaps/vek_image.cpp, bitmaps/blit.cpp) ----
inline constexpr uint16_t kImTagGrey = 1;  // one unsigned byte
inline constexpr uint16_t kImTagFloat = 2;
inline constexpr uint16_t kImTagRgb = 3;  // three unsigned bytes
inline constexpr uint16_t kImTagDouble = 4;
inline constexpr uint16_t kImTagBilevelBytes = 5;  // one byte a pixel, 1 black
inline constexpr uint16_t kImTagLong = 6;          // signed 32-bit
inline constexpr uint16_t kImTagFourBytes = 7;     // four bytes, no conversions
inline constexpr uint16_t kImTagShort = 8;         // signed 16-bit
inline constexpr uint16_t kImTagRgbFloat = 9;      // three floats
inline constexpr uint16_t kImTagPacked = 100;
inline constexpr uint16_t kImTagNotCleared = 0x80;

struct VekImage {
  uint32_t** rows;  // rows[0] is row y0; packed rows lie back to back in one block
  int32_t width;
  int32_t height;
  int32_t bytesPerRow;
  int32_t x0;
  int32_t y0;
  uint16_t tag;
  char* comment;
  VekState* state;
  uint8_t wrapped;  // the pixel block belongs to the caller
};

int32_t imNew(VekState* state, uint16_t tag, int32_t width, int32_t height, int32_t x0, int32_t y0,
              VekImage** out);
int32_t imNewAt0(VekState* state, uint16_t tag, int32_t width, int32_t height, VekImage** out);
int32_t imFree(VekImage* image);
int32_t imWrapPacked(VekState* state, uint32_t* words, int32_t width, int32_t height,
                     int32_t wordsPerRow, VekImage** out);
int32_t imUnwrapPacked(VekImage* image, uint32_t** words);
int32_t imSetOrigin(VekImage* image, int32_t x0, int32_t y0);
int32_t imSetComment(VekImage* image, const char* text);
// Row arrays (rows[0] the first row) over new or given blocks; NULL when they cannot be had.
uint32_t** imAllocPacked(int32_t width, int32_t height, int32_t x0, int32_t y0, uint8_t notCleared,
                         VekState* state);
uint32_t** imMakeRowPointers(int32_t width, int32_t height, uint32_t* block, int32_t wordsPerRow,
                             int32_t x0, int32_t y0, VekState* state);
uint32_t** imAllocRows(VekState* state, int32_t width, int32_t height, int32_t x0, int32_t y0,
                       int32_t bytesPerPixel, uint8_t notCleared);
void imFreePixels(VekState* state, uint32_t** rows, int32_t x0, int32_t y0, int32_t bytesPerPixel);
// Bytes per pixel of tags 1 to 9; kJb2Internal ("bad image tag", reported) for another tag.
int32_t imBytesPerPixel(const VekImage* image, int32_t* bytesPerPixel);
struct VekImageInfo {
  int32_t width;
  int32_t height;
  int32_t bytesPerRow;
  int32_t x0;
  int32_t y0;
  uint16_t tag;
};
int32_t imGetInfo(const VekImage* image, VekImageInfo* out);
// A packed image as bytes (tag 5, 1 for a set bit), and tag 5 (or 1) bytes packed (a non-zero
// byte a set bit); new images of the same size and origin, NULL when they cannot be made.
VekImage* imUnpackBits(const VekImage* image);
VekImage* imPackBits(const VekImage* image);

// ---- conversions and image files (bitmaps/image_convert.cpp, bitmaps/image_files.cpp) ----
// A new image of tag with image's pixels: a copy, a promotion or a demotion (tags 1 to 6, 8, 9
// and 100; tag 7 and unknown tags kJb2BadTag).
int32_t imConvert(const VekImage* image, uint16_t tag, VekImage** out);
int32_t imCopySame(const VekImage* image, VekImage** out);
// kJb2Internal ("non-promotion request made to imPromote()") for a pair that is no promotion.
int32_t imPromote(const VekImage* image, uint16_t tag, VekImage** out);
int32_t imDemote(const VekImage* image, uint16_t tag, VekImage** out);
// Whether tag from goes to tag to by promotion (tags 1 to 6, 8, 9).
bool imIsPromotion(uint16_t from, uint16_t to);

struct PlatFile;
inline constexpr int32_t kJb2FileError = 10000;
int32_t imLoad(VekState* state, uint16_t tag, const char* path, VekImage** out);
int32_t imRead(VekState* state, uint16_t tag, PlatFile* stream, VekImage** out);
int32_t imWrite(const VekImage* image, PlatFile* stream);
int32_t imSave(const VekImage* image, PlatFile* stream);
// The readers of the magics (after the magic): the header, a new image, its comment, its body.
using ImReadFn = int32_t (*)(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadPlainPBM(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadPlainPGM(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadPlainPPM(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadRawPBM(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadRawPGM(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadRawPPM(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadFloatImage(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadDoubleImage(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadLongImage(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadShortImage(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadRGBFloatImage(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadRawPBMPacked(VekState* state, PlatFile* stream, VekImage** out);
int32_t imReadPlainPBMPacked(VekState* state, PlatFile* stream, VekImage** out);
// Header tokens: white space and comment lines ("#" to the end of the line) are skipped, the
// comment text (lines joined by line feeds, at most kImCommentMax bytes) is collected.
inline constexpr uint32_t kImCommentMax = 1024;
struct ImComment {
  char text[kImCommentMax + 1];
  uint32_t length;
};
// kJb2FileError at the end of the file or for a token longer than size - 1 characters.
int32_t VekImage_pbmGetToken(PlatFile* stream, char* token, uint32_t size, ImComment* comment);
int32_t VekImage_pbmGetPBMToken(PlatFile* stream, char* token, uint32_t size, ImComment* comment);

// Pixel bodies of image files, not provided (jbig2/not_provided/not_provided.h): the forms the
// readers and writers hand the pixels to.
using ImBodyReadFn = int32_t (*)(VekImage* image, PlatFile* stream);
using ImBodyWriteFn = int32_t (*)(const VekImage* image, PlatFile* stream);
// The first word of a packed image's first row.
inline uint32_t* imFirstRow(const VekImage* image) {
  return image->rows[0];
}

// Blit operations: truth tables over (source 1100, destination 1010).
inline constexpr int32_t kBlitOr = 14;
inline constexpr int32_t kBlitAnd = 8;
inline constexpr int32_t kBlitXor = 6;
inline constexpr int32_t kBlitXnor = 9;
inline constexpr int32_t kBlitReplace = 12;
inline constexpr int32_t kJb2CombOpCount = 5;
extern const int32_t jb2ComboOpToBlitOp[kJb2CombOpCount];

void blitOrAligned(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src,
                   uint32_t srcWordsPerRow, int32_t width, int32_t height, int32_t dstX,
                   int32_t dstY, VekState* state);
void blitOr(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src, uint32_t srcWordsPerRow,
            int32_t srcX, int32_t width, int32_t height, int32_t dstX, int32_t dstY,
            VekState* state);
void blitReplace(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src,
                 uint32_t srcWordsPerRow, int32_t srcX, int32_t width, int32_t height, int32_t dstX,
                 int32_t dstY, VekState* state);
void blitAnd(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src, uint32_t srcWordsPerRow,
             int32_t srcX, int32_t width, int32_t height, int32_t dstX, int32_t dstY,
             VekState* state);
void blitXor(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src, uint32_t srcWordsPerRow,
             int32_t srcX, int32_t width, int32_t height, int32_t dstX, int32_t dstY,
             VekState* state);
void blitXnor(uint32_t* dst, uint32_t dstWordsPerRow, const uint32_t* src, uint32_t srcWordsPerRow,
              int32_t srcX, int32_t width, int32_t height, int32_t dstX, int32_t dstY,
              VekState* state);
// A whole source bitmap at (x, y), clipped to [clipX0, clipX1) x [clipY0, clipY1); positions
// are 64-bit so that no coordinate from a stream overflows before it is clipped.
void blitClipped(uint32_t* dst, uint32_t dstWordsPerRow, int64_t clipX0, int64_t clipY0,
                 int64_t clipX1, int64_t clipY1, const uint32_t* src, uint32_t srcWordsPerRow,
                 int32_t width, int32_t height, int64_t x, int64_t y, int32_t operation,
                 VekState* state);
void blitOrClipped(uint32_t* dst, uint32_t dstWordsPerRow, int64_t clipX0, int64_t clipY0,
                   int64_t clipX1, int64_t clipY1, const uint32_t* src, uint32_t srcWordsPerRow,
                   int32_t width, int32_t height, int64_t x, int64_t y, VekState* state);
// Answers kJb2Internal (reported, nothing drawn) for an operation other than the five.
int32_t imBlit(VekImage* dst, const VekImage* src, int64_t x, int64_t y, int32_t operation);
int32_t blitOrImage(VekImage* dst, const VekImage* src, int64_t x, int64_t y);
void imFillOnes(VekImage* image);

// ---- byte source (stream/data_source.cpp) ----
struct DataSource {
  const uint8_t* data;
  uint32_t end;
  uint32_t pos;
  int32_t (*refill)(DataSource* source);
  uint32_t reserved;
  VekState* state;
};

int32_t dsPeekByte(DataSource* source, int32_t* out);
int32_t _dsGetc(DataSource* source, uint8_t* out);
int32_t dsRead(DataSource* source, uint32_t n, uint8_t* buffer, uint32_t* got);
// Bytes of the window not yet read.
inline uint32_t dsLeft(const DataSource* source) {
  return source->end - source->pos;
}
// One byte, or a 2- or 4-byte big-endian field; a short field reports kJb2ShortRead.
int32_t dsGetByte(DataSource* source, uint8_t* out);
int32_t dsGetU16(DataSource* source, uint16_t* out);
int32_t dsGetU32(DataSource* source, uint32_t* out);
// Skips n bytes; fewer left: kJb2ShortRead.
int32_t dsSkip(DataSource* source, uint32_t n);

// ---- segments (stream/segment_header.cpp) ----
struct Jb2RegionInfo {
  uint32_t width;
  uint32_t height;
  uint32_t x;
  uint32_t y;
  uint8_t combOp;
};

struct Jb2PageInfo {
  uint32_t width;
  uint32_t height;
  uint32_t xResolution;
  uint32_t yResolution;
  uint8_t eventuallyLossless;
  uint8_t mightContainRefinements;
  uint8_t defaultPixel;
  uint8_t defaultCombOp;
  uint8_t auxiliaryBuffers;
  uint8_t combOpOverridden;
  uint8_t striped;
  uint16_t maxStripeSize;
};

inline constexpr uint32_t kJb2UnknownHeight = 0xFFFFFFFF;
inline constexpr uint32_t kJb2UnknownLength = 0xFFFFFFFF;

struct HuffLine {
  uint32_t code;
  int32_t RANGELOW;
  uint8_t PREFLEN;
  uint8_t RANGELEN;
};

inline constexpr int32_t kHuffMaxLength = 32;  // code lengths 0 to 31

// A Huffman table: its lines (ordinary lines, then the lower range, upper range and OOB lines
// that exist) and the canonical lookup.  Decoding gives the index of the matched line; the
// caller maps it to what the line stands for (a value range, a symbol, a run code).
struct HuffTable {
  uint8_t hasLow;
  uint8_t hasHigh;
  uint8_t hasOOB;
  uint32_t lineCount;
  const HuffLine* lines;
  uint32_t minLength;
  uint8_t lookupBuilt;
  uint32_t firstCode[kHuffMaxLength];  // the first code of each length
  uint32_t lengthCount[kHuffMaxLength];
  uint32_t offset[kHuffMaxLength];  // position in order of the first line of each length
  const uint32_t* order;            // line indices by length, then code
};

struct Jb2Symbol {
  int32_t width;
  int32_t height;
  uint32_t* bitmap;  // a symbol bitmap (jb2NewSymbolBitmap), shared by the symbols exporting it
  int32_t wordsPerRow;
  uint32_t reserved[2];
};

struct Jb2SymbolInstance {
  int64_t x;  // 64-bit: positions from the stream are clipped only when drawn
  int64_t y;
  const Jb2Symbol* symbol;
  Jb2Symbol* refined;
  uint32_t reserved;
};

struct Jb2SymDict {
  uint32_t exportCount;
  Jb2Symbol* exported;
  uint8_t* genericContexts;
  uint8_t* refinementContexts;
};

struct Jb2TextRegion {
  uint32_t instanceCount;
  Jb2SymbolInstance* instances;
  uint8_t SBCOMBOP;
  uint8_t SBDEFPIXEL;
};

struct Jb2GenericRegion {
  uint8_t MMR;
  uint8_t templateAndAT[9];  // GBTEMPLATE, GBATX[4], GBATY[4]
  uint8_t TPGDON;
  uint8_t* codedData;
  uint32_t codedLength;
};

struct Jb2TablesSegment {
  HuffTable table;  // its lookup allocated through the state
  HuffLine* lines;
};

struct Jb2Segment {
  int32_t number;
  uint32_t dataLength;
  uint32_t pageAssociation;
  int32_t referredCount;
  int32_t* referredNumbers;
  uint8_t* referredRetain;
  uint8_t type;
  uint8_t retain;
  uint8_t deferredNonRetain;
  Jb2RegionInfo regionInfo;
  uint8_t imageHeld;
  VekImage* image;
  union {
    Jb2PageInfo pageInfo;
    uint32_t endRow;
    Jb2SymDict symDict;
    Jb2TextRegion textRegion;
    Jb2GenericRegion generic;
    Jb2TablesSegment tables;
  } typeData;
};

struct DataSink;

struct Jb2File {
  uint32_t counter;
  DataSink* sink;
  DataSource* source;
  VekState* state;
  uint8_t encoderParams[28];
  // The page's size when the page bitmap holds only its top-left part (0: the bitmap is the
  // whole page).  Regions are checked against this size and drawn clipped to the bitmap.
  uint32_t pageWidth;
  uint32_t pageHeight;
  // Symbol records made so far (jb2TakeSymbolRecords).
  uint64_t symbolRecords;
  // List steps taken by jb2ResolveReferredSegments so far.
  uint64_t lookupSteps;
  uint32_t dataLengthMark;  // encoder side: the sink's mark of the data length being written
};

// Segment types.
inline constexpr uint8_t kJb2SymbolDictionary = 0;
inline constexpr uint8_t kJb2IntermediateTextRegion = 4;
inline constexpr uint8_t kJb2ImmediateTextRegion = 6;
inline constexpr uint8_t kJb2ImmediateLosslessTextRegion = 7;
inline constexpr uint8_t kJb2PatternDictionary = 16;
inline constexpr uint8_t kJb2IntermediateHalftoneRegion = 20;
inline constexpr uint8_t kJb2ImmediateHalftoneRegion = 22;
inline constexpr uint8_t kJb2ImmediateLosslessHalftoneRegion = 23;
inline constexpr uint8_t kJb2IntermediateGenericRegion = 36;
inline constexpr uint8_t kJb2ImmediateGenericRegion = 38;
inline constexpr uint8_t kJb2ImmediateLosslessGenericRegion = 39;
inline constexpr uint8_t kJb2IntermediateRefinementRegion = 40;
inline constexpr uint8_t kJb2ImmediateRefinementRegion = 42;
inline constexpr uint8_t kJb2ImmediateLosslessRefinementRegion = 43;
inline constexpr uint8_t kJb2PageInformation = 48;
inline constexpr uint8_t kJb2EndOfPage = 49;
inline constexpr uint8_t kJb2EndOfStripe = 50;
inline constexpr uint8_t kJb2EndOfFile = 51;
inline constexpr uint8_t kJb2Profiles = 52;
inline constexpr uint8_t kJb2Tables = 53;
inline constexpr uint8_t kJb2Extension = 62;
inline constexpr int32_t kJb2SegmentTypes = 64;

// Region types: bit 2 or bit 3 set, but not bits 4 and 5 together.
inline bool jb2IsRegionType(uint8_t type) {
  return (type & 0x0C) != 0 && (type & 0x30) != 0x30;
}
// The region types that the reader draws into its page.
inline bool jb2IsImmediateRegion(uint8_t type) {
  return type == kJb2ImmediateTextRegion || type == kJb2ImmediateLosslessTextRegion ||
         type == kJb2ImmediateGenericRegion || type == kJb2ImmediateLosslessGenericRegion;
}

using Jb2DecodeFn = int32_t (*)(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment** referred);
using Jb2FreeFn = void (*)(Jb2Segment*, VekState*);
using Jb2RenderFn = int32_t (*)(Jb2File*, Jb2Segment*);
using Jb2RenderIntoPageFn = int32_t (*)(Jb2File*, Jb2Segment*, VekImage* page);

int32_t jb2NewFile(DataSink* sink, DataSource* source, VekState* state, Jb2File** out);
void jb2FreeFile(Jb2File* file);
inline VekState* jb2FileState(const Jb2File* file) {
  return file->state;
}

int32_t jb2ReadSegmentHeader(Jb2File* file, DataSource* source, Jb2Segment* segment);
int32_t jb2DecodeSegment(Jb2File* file, DataSource* source, Jb2Segment* segment,
                         Jb2Segment** referred);
void jb2FreeSegment(Jb2Segment* segment, VekState* state);
int32_t jb2RenderSegment(Jb2File* file, Jb2Segment* segment);
int32_t jb2RenderSegmentIntoPage(Jb2File* file, Jb2Segment* segment, VekImage* page);
int32_t jb2ResolveReferredSegments(Jb2File* file, Jb2Segment* segment, AdtList* retained,
                                   Jb2Segment*** out);
int32_t jb2GetReferredTables(const HuffTable** slots, int32_t expected, Jb2Segment** referred,
                             int32_t referredCount, VekState* state);
int32_t jb2ReadRegionInfo(Jb2File* file, DataSource* source, Jb2RegionInfo* out);

// Encoder side (stream/segment_writer.cpp).  The writers go through the file's sink, whose
// operations are not provided: they answer kJb2NotProvided at their first write.
// The header's bytes without its data length (*out freed by the caller through the state).
int32_t jb2SegmentHeaderBytes(const Jb2Segment* seg, VekState* state, uint8_t** out,
                              uint32_t* length);
int32_t jb2WriteSegmentHeader(Jb2File* file, Jb2Segment* seg);
int32_t jb2WriteSegmentDataLength(Jb2File* file, Jb2Segment* seg);
int32_t jb2WriteRegionInfo(Jb2File* file, DataSink* sink, Jb2RegionInfo* info);
// Appends the numbers of n segments, with retain flags 0, to seg's referred segments.
int32_t jb2AppendReferredSegments(Jb2File* file, Jb2Segment* seg, Jb2Segment** add, int32_t n);
DataSink* jb2FileSink(const Jb2File* file);
uint32_t jb2FileGetCounter(const Jb2File* file);
void jb2FileSetCounter(Jb2File* file, uint32_t counter);
uint8_t* jb2FileEncoderParams(Jb2File* file);
void jb2FileSetEncoderParams(Jb2File* file, const uint8_t* params);
// A region of width x height: kJb2NoMemory (reported) when its bitmap would pass
// kMaxBufferBytes.
int32_t jb2CheckBitmapSize(VekState* state, uint64_t width, uint64_t height);
// Counts n more symbol records of the stream: kJb2NoMemory (reported, nothing counted) when
// they would pass kJb2MaxSymbolRecords.  An export or a symbol list costs a record per symbol
// however few bits name it, so without this budget a few hundred bytes of dictionaries that
// re-export each other's symbols would double the records with every link.
int32_t jb2TakeSymbolRecords(Jb2File* file, uint64_t n);
// A region drawn into the page: kJb2Corrupt ("region extends off page") when it reaches past
// the page; otherwise the width and height of its part that the page bitmap holds (0 when
// none of it lies there).
int32_t jb2RegionOnPage(Jb2File* file, const Jb2RegionInfo& info, const VekImage* page,
                        uint32_t* visibleWidth, uint32_t* visibleHeight);

// The whole stream decoded into its page (stream/page_decode.cpp): *out is the page, or NULL
// when the stream has neither page information nor an immediate region; the first failing
// segment's code otherwise.  The page bitmap holds at most visibleWidth x visibleHeight
// pixels of the page (its top-left part): a caller that shows no more than that gets it
// exactly, with work and memory that follow what it shows.
int32_t jb2DecodePage(VekState* state, const uint8_t* data, uint32_t length, uint32_t unknownHeight,
                      uint32_t visibleWidth, uint32_t visibleHeight, VekImage** out);

// ---- handlers (stream/page_segments.cpp, bitmaps/, text/; not provided: not_provided/) ----
int32_t jb2DecodePageInfo(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
int32_t jb2DecodeEndOfPage(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
int32_t jb2DecodeEndOfStripe(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
int32_t jb2DecodeEndOfFile(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
int32_t jb2DecodeProfiles(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
int32_t jb2DecodeExtension(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
void jb2FreePageInfoSegment(Jb2Segment*, VekState*);
void jb2FreeEndOfPageSegment(Jb2Segment*, VekState*);
void jb2FreeEndOfStripeSegment(Jb2Segment*, VekState*);
void jb2FreeEndOfFileSegment(Jb2Segment*, VekState*);
void jb2FreeProfilesSegment(Jb2Segment*, VekState*);
void jb2FreeExtensionSegment(Jb2Segment*, VekState*);
// The free entry of the types without a decoder.
void jb2FreeNothing(Jb2Segment*, VekState*);

int32_t jb2DecodeGenReg(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
void jb2FreeGenRegSegment(Jb2Segment*, VekState*);
int32_t jb2RenderGenReg(Jb2File*, Jb2Segment*);
int32_t jb2RenderGenRegIntoPage(Jb2File*, Jb2Segment*, VekImage*);
int32_t jb2DecodeGBATParams(Jb2File* file, DataSource* source, uint8_t* templateAndAT,
                            uint32_t* consumed);
bool jb2CheckGBATParams(const uint8_t* templateAndAT);
int32_t jb2GBContextsNeeded(const uint8_t* templateAndAT);

int32_t jb2DecodeHuffTable(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
void jb2FreeHuffTableSegment(Jb2Segment*, VekState*);
int32_t jb2DecodeSymDict(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
void jb2FreeSymDictSegment(Jb2Segment*, VekState*);
int32_t jb2DecodeSymReg(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
void jb2FreeSymRegSegment(Jb2Segment*, VekState*);
int32_t jb2RenderSymReg(Jb2File*, Jb2Segment*);
int32_t jb2RenderSymRegIntoPage(Jb2File*, Jb2Segment*, VekImage*);

// ---- bit reader (huffman/bit_reader.cpp) ----
struct JBitFile {
  const uint8_t* start;
  const uint8_t* cursor;  // next byte not yet loaded into bitBuffer
  uint32_t left;          // bytes from cursor on not yet loaded
  uint32_t written;
  int32_t bitCount;    // valid bits in bitBuffer
  uint32_t bitBuffer;  // right-aligned: the next bit is bit bitCount - 1
  int32_t (*refillWindow)(const uint8_t** start, uint32_t* left, void* context);
  void* refillContext;
  VekState* state;
  uint8_t writer;
};

int32_t jbfNew(const uint8_t* data, uint32_t length,
               int32_t (*refill)(const uint8_t**, uint32_t*, void*), void* context, uint8_t writer,
               VekState* state, JBitFile** out);
int32_t jbfNewFromSource(DataSource* source, JBitFile** out);
int32_t jbfSourceRefill(const uint8_t** start, uint32_t* left, void* source);
int32_t jbfReadBits(JBitFile* bits, int32_t n, uint32_t* value);
int32_t jbfPeekByte(JBitFile* bits);
void jbfAlignByte(JBitFile* bits);
int32_t jbfTell(JBitFile* bits, const uint8_t** position);
int32_t jbfCloseSource(JBitFile* bits);
int32_t jbfSyncSource(JBitFile* bits);
void jbfReset(JBitFile* bits);
// Internal to the reader: a new window from refillWindow (118 without one), and the next up to
// 4 bytes of the window into bitBuffer, big-endian in its low bits (a refill first when the
// window is used up; 2003 when the refill gives no byte).
int32_t jbfRefill(JBitFile* bits);
int32_t jbfLoadWord(JBitFile* bits);
// Writing bit files over a DataSink's window (huffman/bit_writer.cpp).
int32_t jbfNewForSink(DataSink* sink, JBitFile** out);
int32_t jbfSinkFlush(const uint8_t** start, uint32_t* left, void* sink);
int32_t jbfWriteBits(JBitFile* bits, int32_t n, uint32_t value);
int32_t jbfStoreWord(JBitFile* bits);
int32_t jbfFlushBytes(JBitFile* bits);
// Pads the byte in progress with 0 bits, writes what is held, records the sink's fill level.
int32_t jbfCloseSink(JBitFile* bits);
void jbfFree(JBitFile* bits);
// Whole bytes not yet read, held or in the window (refills not counted).
inline uint64_t jbfBytesLeft(const JBitFile* bits) {
  return uint64_t{bits->left} + static_cast<uint32_t>(bits->bitCount) / 8;
}

// ---- Huffman tables (huffman/huffman_tables.cpp) ----
inline constexpr int32_t kJb2StandardTables = 15;
// T.88 tables B.1 to B.15 at index 0 to 14, ready to decode.
extern const HuffTable* const jb2StandardHuffTables[kJb2StandardTables];
inline const HuffTable* jb2StandardTable(int32_t number) {
  return jb2StandardHuffTables[number - 1];
}

// A table is made in this order: lines filled, jb2AssignHuffCodes, jb2BuildHuffLookup, any
// number of jb2HuffDecode, jb2FreeHuffLookup (and the lines freed by their owner).
// Assigns the canonical codes (T.88 B.3) to lines and makes them the table's, its lookup not
// built.  kJb2BadParam (reported) when the lengths are no prefix code.
int32_t jb2AssignHuffCodes(HuffTable* table, HuffLine* lines, uint32_t lineCount, VekState* state);
// Allocates and fills the lookup of the lines by code; nothing when it is built already.
// kJb2NoMemory (reported).
int32_t jb2BuildHuffLookup(HuffTable* table, VekState* state);
// Frees a built lookup and clears the flag.
void jb2FreeHuffLookup(HuffTable* table, VekState* state);
// Frees the lookup, the line array and the record, all allocated through the state (nothing
// calls it).
void jb2FreeHuffTables(HuffTable* table, VekState* state);
// One code: the index of its line.  kJb2Corrupt (reported) when no line matches within 31
// bits; the bit reader's code when it runs out.
int32_t jb2HuffDecode(const HuffTable* table, JBitFile* bits, uint32_t* index);

// ---- integer and symbol ID decoders (huffman/int_decoder.cpp) ----
struct MqDecoder;

inline constexpr uint8_t kJb2HuffmanKind = 0;
inline constexpr uint8_t kJb2ArithKind = 1;
inline constexpr uint32_t kJb2IntContexts = 512;

struct IntDecoder {
  uint8_t kind;  // kJb2HuffmanKind or kJb2ArithKind
  const HuffTable* table;
  const HuffLine* lowLine;
  const HuffLine* highLine;
  const HuffLine* oobLine;
  uint32_t ordinaryCount;
  JBitFile* bits;
  MqDecoder* mq;      // arithmetic kind: borrowed
  uint8_t* contexts;  // arithmetic kind: kJb2IntContexts bytes, borrowed
  VekState* state;
};

// huffman non-zero: a Huffman decoder over table and bits; else an arithmetic one over mq and
// the caller's kJb2IntContexts context bytes, which are cleared.
int32_t jb2NewIntDecoder(uint8_t huffman, const HuffTable* table, JBitFile* bits, MqDecoder* mq,
                         uint8_t* contexts, VekState* state, IntDecoder** out);
int32_t jb2NewHuffIntDecoder(const HuffTable* table, JBitFile* bits, VekState* state,
                             IntDecoder** out);
int32_t jb2NewArithIntDecoder(MqDecoder* mq, uint8_t* contexts, VekState* state, IntDecoder** out);
// The next value; oob is 1 (value 0) when the table's OOB line was decoded.
int32_t jb2DecodeInt(IntDecoder* decoder, uint8_t* oob, int32_t* value);
void jb2FreeIntDecoder(IntDecoder* decoder);
int32_t jb2CeilLog2(int32_t n);

struct SymbolIDDecoder {
  uint8_t kind;  // kJb2HuffmanKind or kJb2ArithKind
  VekState* state;
  // Huffman kind
  HuffTable table;
  HuffLine* lines;
  const Jb2Symbol* const* symbols;  // Huffman: borrowed; arithmetic: symbolCopy
  uint32_t count;
  JBitFile* bits;
  // arithmetic kind
  const Jb2Symbol** symbolCopy;  // owned
  MqDecoder* mq;                 // borrowed
  int32_t codeLength;            // SBSYMCODELEN
  uint8_t* contexts;             // 2^(codeLength + 1) bytes, owned
};

// One line per symbol with its code length (0: the symbol cannot be decoded).
int32_t jb2NewHuffSymbolIDDecoder(const Jb2Symbol* const* symbols, uint32_t count, JBitFile* bits,
                                  const uint8_t* lengths, VekState* state, SymbolIDDecoder** out);
int32_t jb2NewArithSymbolIDDecoder(const Jb2Symbol* const* symbols, uint32_t count, MqDecoder* mq,
                                   VekState* state, SymbolIDDecoder** out);
// The next symbol; NULL when an arithmetic ID names none.
int32_t jb2DecodeSymbolID(SymbolIDDecoder* decoder, const Jb2Symbol** out);
void jb2FreeSymbolIDDecoder(SymbolIDDecoder* decoder);

// ---- symbol dictionaries and text regions (text/) ----
// Copies the width x height rectangle at column x of a collective bitmap (rows collectiveWords
// words apart) to word-aligned rows; the bits past width are cleared.
void jb2ExtractSymbolBitmap(const uint32_t* collective, int64_t x, int32_t collectiveWords,
                            int32_t height, uint32_t* out, int32_t width);
// n records, each taking one more use of its bitmap; answers kJb2Ok.
int32_t jb2CopySymbols(Jb2Symbol* dst, const Jb2Symbol* src, int32_t n, VekState* state);
// n records as they are: the bitmaps are shared, not taken.
void jb2CopySymbolRecords(Jb2Symbol* dst, const Jb2Symbol* src, int32_t n);
// The height classes of a Huffman dictionary into fresh[0 .. numNew): each class's height, its
// symbols' widths and its collective bitmap (uncompressed or MMR), cut into the symbols.
int32_t jb2DecodeHeightClasses(Jb2File* file, DataSource* source, JBitFile* bits, IntDecoder* dh,
                               IntDecoder* dw, IntDecoder* bmsizes, uint32_t numNew,
                               Jb2Symbol* fresh);
// A Huffman text region's symbol ID table: the run-code lengths, then one code length per
// symbol of symbols[0 .. count), into a symbol ID decoder.
int32_t jb2DecodeSymbolIDTable(VekState* state, JBitFile* bits, const Jb2Symbol* const* symbols,
                               uint32_t count, SymbolIDDecoder** out);
// The strips of a Huffman text region (T.88 6.4.5) into list[0 .. numInstances).
int32_t jb2DecodeSymbolInstances(Jb2File* file, JBitFile* bits, bool transposed, int32_t refCorner,
                                 int32_t logStrips, int32_t dsOffset, SymbolIDDecoder* ids,
                                 IntDecoder* fs, IntDecoder* ds, IntDecoder* dt,
                                 uint32_t numInstances, Jb2SymbolInstance* list);
// One symbol at (x + offsetX, y + offsetY) of target, clipped to the clipWidth x clipHeight
// rectangle at (offsetX, offsetY), combined by the combination operator.
void jb2BlitInstance(VekImage* target, const uint32_t* bitmap, int32_t width, int32_t height,
                     int32_t wordsPerRow, int64_t x, int64_t y, int64_t offsetX, int64_t offsetY,
                     int64_t clipWidth, int64_t clipHeight, uint8_t combOp);
// One symbol ORed into the page at (regionX + x, regionY + y), clipped to the region.
void jb2OrInstancesIntoPage(VekImage* page, const uint32_t* bitmap, int32_t width, int32_t height,
                            int32_t wordsPerRow, int64_t x, int64_t y, int64_t regionX,
                            int64_t regionY, int64_t regionWidth, int64_t regionHeight);
// The instances, in list order, into the bitmap of the given words by the combination
// operator; kJb2Corrupt (reported) when they cover it too many times over.
int32_t jb2BlitInstances(uint32_t* rows, int32_t width, int32_t height, int32_t wordsPerRow,
                         const Jb2SymbolInstance* list, uint32_t count, uint8_t combOp,
                         VekState* state);
// Symbol bitmaps: words 32-bit words with a use count of 1 (NULL when there is no memory);
// another use; the end of a use, the last one freeing the bitmap.
uint32_t* jb2NewSymbolBitmap(VekState* state, uint64_t words, bool zeroed);
void jb2RetainSymbolBitmap(uint32_t* bitmap);
void jb2ReleaseSymbolBitmap(VekState* state, uint32_t* bitmap);
void jb2FreeSymbolInstances(Jb2SymbolInstance* list, uint32_t count, VekState* state);

// ---- MMR (huffman/mmr_decode.cpp) ----
// A T.4 code: its bits right-aligned in length bits (length 0: no code).
struct MmrCode {
  uint16_t code;
  uint16_t length;
};
// The T.4 codes by run length: white terminating, black terminating (entry = run length 0 to
// 63), white make-up, black make-up (entry i = run length 64 i, the extended make-up codes in
// both).
extern const MmrCode (&mmrT4CodeTables)[4][64];
// A lookup table of one colour's run codes: entries run << 4 | code length (0: no code), for
// codes whose first four bits are not all 0 by the next 9 bits, for the others by the 9 bits
// after the four zeros.
struct MmrCodeTable {
  uint16_t shortCodes[512];
  uint16_t longCodes[512];
};
// The MMR decoder: a line is a run list of the shared row decoder (codecs/ccitt/mmr_core.h),
// two of them (the reference and the line being decoded) in one block.
struct MmrDecoder {
  int32_t width;
  const uint8_t* data;
  uint32_t length;
  uint32_t position;   // the next byte to take into the bit buffer
  uint32_t bitBuffer;  // the next bit in bit 31
  uint8_t bitCount;
  int32_t* lines;
  uint32_t capacity;  // runs each line holds
  uint32_t toggle;    // which list takes the next line
  int32_t K;          // -1: T.6
  uint8_t uncompressed;
  uint8_t oneDimensional;
  uint8_t colour;
  uint8_t ended;  // an EOFB was read: every later line is white
  // Where a suspended line would resume (the row decoder's fields; this decoder never waits).
  uint32_t resumePoint;
  int32_t resumePosition, resumePair, resumeRefPair;
  uint32_t reserved;
  uint32_t word;  // given at creation, not read
  VekState* state;
};
// The decoder object and its steps.  mmrNewDecoder builds the code tables on first use;
// mmrSetInput answers kJb2NotProvided for a K other than -1 (T.6 only), kJb2NoMemory; the
// line decoder kJb2Corrupt ("error in line transitions").
int32_t mmrNewDecoder(MmrDecoder** out, VekState* state, uint32_t word);
void mmrFreeDecoder(MmrDecoder** decoder);
int32_t mmrSetInput(MmrDecoder* decoder, const uint8_t* data, uint32_t length, int32_t width,
                    int32_t K);
int32_t mmrDecodeLine(MmrDecoder* decoder);
// ORs the black runs of the last decoded line, cut to columns [from, to), into row with column
// from at bit x0; mmrPaintRow writes both colours there, the bits before and after kept.
void mmrFillBlackRuns(const MmrDecoder* decoder, uint32_t* row, uint32_t x0, uint32_t from,
                      uint32_t to);
void mmrPaintRow(const MmrDecoder* decoder, uint32_t* row, uint32_t x0, uint32_t from, uint32_t to);
// Consumes the EOL codes at the current position (at most 2 for T.6) and answers how many.
int32_t mmrReadEOFB(MmrDecoder* decoder);
// mmrDecode on an existing decoder; notConsumed (may be NULL) receives the bytes not used.
int32_t mmrDecodeWith(MmrDecoder* decoder, uint32_t* firstRow, int32_t width, int32_t height,
                      int32_t wordsPerRow, int32_t x0, int32_t xMax, int32_t yMax,
                      const uint8_t* data, uint32_t length, uint8_t eofbExpected,
                      uint32_t* notConsumed);
// 32 for 0.
int32_t mmrCountLeadingZeros(uint32_t v);
// The code tables and the leading-zero table, built once for the process.
void mmrInitTables();
void mmrBuildCodeTable(MmrCodeTable* table, const MmrCode* terminating, const MmrCode* makeUp);
const MmrCodeTable* mmrCodeTable(int32_t black);
void mmrInitZeroRunTable(uint8_t* table);
// Decodes min(height, yMax + 1) lines of width pixels and ORs columns 0 to
// min(width + x0, xMax + 1) - x0 - 1 of each into the rows at column x0 on.  With
// eofbExpected an EOFB after the last line is consumed.  consumed (may be NULL) receives the
// bytes used.  Answers kJb2Ok, kJb2NoMemory or kJb2Corrupt.
int32_t mmrDecode(uint32_t* firstRow, int32_t width, int32_t height, int32_t wordsPerRow,
                  int32_t x0, int32_t xMax, int32_t yMax, const uint8_t* data, uint32_t length,
                  uint8_t eofbExpected, uint32_t* consumed, VekState* state);
int32_t jb2MMRDecodeGeneric(uint32_t* firstRow, int32_t width, int32_t height, int32_t wordsPerRow,
                            int32_t x0, int32_t xMax, int32_t yMax, const uint8_t* data,
                            uint32_t* length, VekState* state);
int32_t jb2MMRDecodeBitmap(uint32_t* firstRow, int32_t width, int32_t height, int32_t wordsPerRow,
                           int32_t x0, int32_t xMax, int32_t yMax, Jb2File* file,
                           DataSource* source, uint32_t byteCount);

// ---- arithmetic generic regions (bitmaps/arith_generic.cpp) ----
// templateAndAT: GBTEMPLATE, then the x offsets of A1 to A4, then their y offsets.  The
// decoders run over the MQ decoder, which is not provided (every decision is 6), so the
// segment handlers refuse arithmetic coding with kJb2NotProvided and never call them.
inline constexpr int32_t kJb2ArithTypicalPrediction = 1;  // mode bit: TPGDON
int32_t jb2ArithDecodeGeneric(uint32_t* words, int32_t width, int32_t height, int32_t wordsPerRow,
                              const uint8_t* templateAndAT, uint8_t* contexts, Jb2File* file,
                              MqDecoder* mq);
void jb2ArithDecodeGenericTemplate(VekImage* image, const uint8_t* templateAndAT, uint8_t* contexts,
                                   MqDecoder* mq, int32_t mode);
void jb2ArithDecodeGenericT0(VekImage* image, const uint8_t* templateAndAT, uint8_t* contexts,
                             MqDecoder* mq, int32_t mode);
void jb2ArithDecodeGenericT1(VekImage* image, const uint8_t* templateAndAT, uint8_t* contexts,
                             MqDecoder* mq, int32_t mode);
void jb2ArithDecodeGenericT2(VekImage* image, const uint8_t* templateAndAT, uint8_t* contexts,
                             MqDecoder* mq, int32_t mode);
void jb2ArithDecodeGenericT3(VekImage* image, const uint8_t* templateAndAT, uint8_t* contexts,
                             MqDecoder* mq, int32_t mode);

// ---- records of the facilities not provided ----
// The operations of refinement, halftones and patterns, the data sink and the MQ coder are
// declared in jbig2/not_provided/not_provided.h; their records are here, beside the code that
// holds them.

// The data sink an encoder writes through (operations: not_provided/data_sink.cpp): a window of
// free space (data, end, pos) like DataSource's.  Every operation that would move bytes to the
// sink answers kJb2NotProvided.
struct DataSink {
  uint8_t* data;
  uint32_t end;
  uint32_t pos;  // fill level: bytes of the window written
  uint32_t reserved;
  VekState* state;
};

// The MQ arithmetic coder (operations: not_provided/mq_coder.cpp).  The decoder's decision answers
// 6, which is no decision (0 or 1), and its second finishing form answers NULL: no handler of the
// library decodes with it (arithmetic coding is refused with kJb2NotProvided first).
using MqFillFn = int32_t (*)(const uint8_t** bytes, uint32_t* length, void* context);
struct MqDecoder {
  const uint8_t* data;
  uint32_t length;
  MqFillFn fill;
  void* fillContext;
  VekState* state;
};
struct MqEncoder {
  DataSink* sink;
  VekState* state;
};

inline constexpr uint8_t kJb2MqNotProvided = 6;  // the (byte) answer of the coder's stubs

// The MQ decoder's hand-over from and back to a byte source (stream/data_source.cpp).  The
// hand-back asks VekEncode_mqdFinishSW where the decoder stopped: NULL, so kJb2NullPointer.
void dsInitVekEncode_MQDecoder(DataSource* source, MqDecoder* decoder);
int32_t dsMQDecoderFill(const uint8_t** bytes, uint32_t* length, void* source);
int32_t dsFinalVekEncode_MQDecoder(DataSource* source, MqDecoder* decoder);

#endif  // MRC_JBIG2_JB2_H_
