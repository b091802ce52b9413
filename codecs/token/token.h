// token.h: the token codec: symbol dictionaries and the strips that place their symbols.
//
// A token-coded bilevel layer is a set of symbol bitmaps kept in dictionaries that the strips of
// a document share, and strips that place those symbols.  A TCCompressionInfo holds the
// symbols of every dictionary block decoded into it (i_decodeTokenDictionary); a strip
// (i_decodeTokenStrip) ORs its symbol instances into a framed 1-bit image.  Symbol codes are not
// stored: both sides derive them from the dictionaries' use counts.  Every block of a record
// lives in the record's block ring (codecs/pools/block_ring.h).
//
//   TCSymbol, TCSymbolTable, TCCompressionInfo, i_createTCCompressionInfo,
//   i_destroyTCCompressionInfo, i_decodeTokenDictionary, i_buildTCSymbolTable,
//   i_freeTCSymbolTable, i_unlinkTCSymbol, i_getTCSymbolSize, i_decodeTokenStrip,
//   ip_decodeTokenStripRows, i_decodeTokenStripResidual, i_parseTCStreamSignature,
//   i_getTCNameLength, i_parseTCStreamNameHeader, i_parseTCHeader, ip_getTCHeaderSize,
//   ip_freeTokenCodes

#ifndef MRC_CODECS_TOKEN_TOKEN_H_
#define MRC_CODECS_TOKEN_TOKEN_H_

#include <cstdint>

#include "codecs/pools/block_ring.h"
#include "imagelib/ipwstate.h"

// One symbol, an item of the symbol pool.  Its bitmap is the width x height area of a
// collective bitmap (all symbols of one height class side by side) from column on.
struct TCSymbol {
  TCSymbol* next;  // in its size class or the large-symbol list (first word: pool link)
  TCSymbol* prev;
  int32_t width;
  int32_t height;
  int32_t window[4];  // encoder side: 1 - width, 1 - height, width - 1, height - 1
  void* runList;      // encoder side
  uint32_t useCount;
  TCSymbol* nextAdded;  // order of addition
  TCSymbol* prevAdded;
  TCSymbol* nextInCode;  // code order
  int32_t orderPosition;
  uint32_t dictionaryId;
  uint32_t page;
  uint32_t codeLength;
  uint32_t code;
  uint32_t serial;
  int32_t column;
  uint32_t bytesPerRow;
  const uint8_t* bitmap;  // first row of the collective bitmap
};

struct TCSymbolTable {
  TCBlockHeader header;
  uint32_t count;
  TCSymbol* symbols[1];  // count entries, in order of addition
};

inline constexpr int32_t kTCSizeClassSide = 128;

struct TCSizeClasses {
  TCBlockHeader header;
  TCSymbol* heads[kTCSizeClassSide * kTCSizeClassSide];  // width * 128 + height
};

struct TCCompressionInfo {
  TCBlockHeader header;  // the owner of the record's block ring
  uint32_t flags;        // bit 0 set by every dictionary decode
  TCSizeClasses* sizeClasses;
  TCSymbolTable* symbolTable;
  TCSymbol* large;  // at least 128 wide or high, by height, then width
  TCSymbol* first;  // order of addition
  TCSymbol* last;
  TCSymbol* firstInCode;
  uint32_t currentDictionary;
  uint32_t highestDictionary;
  uint32_t encoderFields[12];
  uint8_t* keyBuffer;  // encoder-side key output
  uint32_t keyCapacity;
  uint32_t keyWritten;
  uint32_t keyRunning[2];
  uint32_t symbolCount;
  uint32_t nextSerial;
  void* encoderArrays[2];
  TCAllocFn alloc;
  TCFreeFn free;
  void* allocUser;     // passed back with every call of alloc and free
  uint32_t multiPage;  // cleared by any single-page dictionary block
  TCPoolChunk* runPool;
  TCPoolChunk* groupRunPool;
  TCPoolChunk* symbolPool;
  void* bitmapBlock;  // encoder side
  uint32_t bitmapBlockSize;
  TCSymbol* largeHint;        // the large symbol linked last (where the next search may start)
  uint32_t symbolGeneration;  // raised by every change of the symbols
  void* derivedCodes;         // the strips' codes for a generation (token_strip.cpp)
};

inline constexpr uint32_t kTCFlagDecoded = 1;

// Every block of the record comes from alloc and goes back through free, each called with
// allocUser.
uint32_t i_createTCCompressionInfo(IPWState* state, TCCompressionInfo** info, TCAllocFn alloc,
                                   TCFreeFn free, void* allocUser);
uint32_t i_destroyTCCompressionInfo(IPWState* state, TCCompressionInfo* info);
// Decodes one dictionary block.  Answers kIpOk, kIpNoMemory (also: the record would hold more
// than 2^20 symbols), kIpBadParam (NULL info or data), kIpNotImplemented (mode 0, or a record
// with an encoder's bitmap block), kTCShort (the block ends inside a field), kTCNoCode
// (colliding codes, an MMR bitmap that does not end on its byte count), kTCBadField (sizes the
// block cannot hold), or the MMR decoder's failure.  A height class that fails is dropped
// whole; the classes before it stay in the record.
uint32_t i_decodeTokenDictionary(IPWState* state, TCCompressionInfo* info, const uint8_t* data,
                                 uint32_t length, uint32_t dictionaryId, uint32_t mode);
uint32_t i_buildTCSymbolTable(IPWState* state, TCCompressionInfo* info);
uint32_t i_freeTCSymbolTable(IPWState* state, TCCompressionInfo* info);
uint32_t i_unlinkTCSymbol(IPWState* state, TCCompressionInfo* info, TCSymbol* symbol);
// Counting black pixels is not provided in this system: answers kIpNotImplemented with size 0.
uint32_t i_getTCSymbolSize(IPWState* state, const uint8_t* buffer, int32_t framedWidth,
                           int32_t framedHeight, int32_t depth, int32_t bytesPerLine,
                           uint32_t* size);

// Decodes one strip into the framed buffer at dstBase (32-pixel frame; framedWidth and
// framedHeight are the image's size + 64).  Answers kIpOk, kIpNoMemory, kIpBadParam, kTCShort (the
// data ends inside a field), kTCNoCode (a code that matches nothing), kTCBadField (a bad header
// field, a code longer than 31 bits, an instance count other than the strip's, instances that
// cover the image more than 64 times over), or a raster-operation failure.
uint32_t i_decodeTokenStrip(IPWState* state, TCCompressionInfo* info, const uint8_t* src,
                            uint32_t srcLen, uint8_t* dstBase, int32_t framedWidth,
                            int32_t framedHeight, uint32_t stride);
// The same, drawing only into the image pixels of the framed buffer rows [firstRow, firstRow +
// rowCount): symbols are placed as in an image of framedHeight - 64 rows and clipped to those
// rows and to the image's columns.
uint32_t ip_decodeTokenStripRows(IPWState* state, TCCompressionInfo* info, const uint8_t* src,
                                 uint32_t srcLen, uint8_t* dstBase, int32_t framedWidth,
                                 int32_t framedHeight, uint32_t stride, int32_t firstRow,
                                 int32_t rowCount);
uint32_t i_decodeTokenStripResidual(IPWState* state, TCCompressionInfo* info, const uint8_t* src,
                                    uint32_t srcLen, uint32_t merge, uint8_t* dstBase,
                                    int32_t framedWidth, int32_t framedHeight, uint32_t stride,
                                    int32_t x, int32_t y, int32_t w, int32_t h);

uint32_t i_parseTCStreamSignature(IPWState* state, uint32_t unused, const uint8_t* data,
                                  uint32_t length, uint32_t* version, uint32_t* consumed);
uint32_t i_getTCNameLength(IPWState* state, uint32_t unused, const uint8_t* data, uint32_t length,
                           uint32_t* n);
uint32_t i_parseTCStreamNameHeader(IPWState* state, const uint8_t* data, uint32_t length,
                                   char* name, uint32_t nameCapacity, uint16_t* a, uint16_t* b,
                                   uint32_t* c, uint32_t* consumed);
uint32_t i_parseTCHeader(IPWState* state, const uint8_t* data, uint32_t length, uint16_t* v,
                         uint32_t* last, uint32_t* consumed);
uint32_t ip_getTCHeaderSize(IPWState* state, uint32_t* size);
// Frees the codes the strips keep in the record (nothing when there are none).
void ip_freeTokenCodes(IPWState* state, TCCompressionInfo* info);

#endif  // MRC_CODECS_TOKEN_TOKEN_H_
