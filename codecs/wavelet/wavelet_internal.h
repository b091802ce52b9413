// wavelet_internal.h: the Huffman layer of the wavelet decoder (unit miwdhuff), as the strip
// decoder uses it.
//
// The bit reader lives in the decode that uses it (one per decode, reset for every strip), so
// two decodes never share reading state; the derived DC tables are built once and only read.

#ifndef MRC_CODECS_WAVELET_WAVELET_INTERNAL_H_
#define MRC_CODECS_WAVELET_WAVELET_INTERNAL_H_

#include <cstdint>

#include "codecs/wavelet/wavelet.h"

// A DC table derived for decoding: an 8-bit look-ahead (code length in the high byte, 0 for
// a longer code, and the category) and the lowest code, highest code and first value index
// of each length; maxCode[17] is 0xFFFFF so that every search ends.
struct WdHuffTable {
  uint16_t lookahead[256];
  int32_t minCode[18];
  int32_t maxCode[18];
  int32_t valPtr[18];
  uint8_t values[16];
};

// The Huffman reader of one decode: the stream's read callback, the buffered bits (the next
// bit is bit 31), the DC predictor and the selected table.
struct WdHuffReader {
  IPWState* state = nullptr;
  IwWaveReadFn readFn = nullptr;
  void* handle = nullptr;
  uint32_t bits = 0;
  int32_t count = 0;
  int16_t predictor = 0;
  const WdHuffTable* table = nullptr;
};

// Resets the reader (no bits, predictor 0) over a strip's stream.
uint32_t i_wdHuffInit(WdHuffReader* reader, IPWState* state, IwWaveReadFn readFn, void* handle);
// Selects the luminance DC table (component 0) or the chrominance one, and resets the
// predictor.
uint32_t i_wdSelectHuffTables(WdHuffReader* reader, int32_t component);
// Decodes the next DC value (predictor + difference, in 16 bits).  Answers 0, 15 (a code
// longer than 16 bits) or the read callback's code.
uint32_t i_wdDecodeDC(WdHuffReader* reader, int16_t* value);

#endif  // MRC_CODECS_WAVELET_WAVELET_INTERNAL_H_
