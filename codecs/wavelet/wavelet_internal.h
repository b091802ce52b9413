// wavelet_internal.h: the Huffman layer of the wavelet decoder (unit miwdhuff), as the strip
// decoder uses it; the line mirror the synthesis routines share.
//
// The bit reader lives in the decode that uses it (one per decode, reset for every strip), so
// two decodes never share reading state; the derived tables are built once and only read.

#ifndef MRC_CODECS_WAVELET_WAVELET_INTERNAL_H_
#define MRC_CODECS_WAVELET_WAVELET_INTERNAL_H_

#include <cstdint>

#include "codecs/wavelet/wavelet.h"
#include "codecs/wavelet/wavelet_tables.h"

// A table derived for decoding: an 8-bit look-ahead (code length in the high byte, 0 for a
// longer code, and the symbol) and the lowest code, highest code and first value index of
// each length; maxCode[17] is 0xFFFFF so that every search ends.
struct WdHuffTable {
  uint16_t lookahead[256];
  int32_t minCode[18];
  int32_t maxCode[18];
  int32_t valPtr[18];
  uint8_t values[kWaveHuffMaxSymbols];
};

// The Huffman reader of one decode: the stream's read callback, the buffered bits (the next
// bit is bit 31), the DC predictor and the selected table pair; and, where its user lends it
// a buffer (ip_wdLendBuffer), the stream's bytes read ahead there, from next to end, and how
// many more may be read ahead (see ip_wdPromiseBits).
struct WdHuffReader {
  IPWState* state = nullptr;
  IwWaveReadFn readFn = nullptr;
  void* handle = nullptr;
  uint32_t bits = 0;
  int32_t count = 0;
  int16_t predictor = 0;
  const WdHuffTable* table = nullptr;    // DC
  const WdHuffTable* acTable = nullptr;  // AC
  uint8_t* buffer = nullptr;
  int32_t bufferSize = 0;
  const uint8_t* next = nullptr;
  const uint8_t* end = nullptr;
  int64_t allowance = 0;
};

// Resets the reader (no bits, predictor 0) over a strip's stream, the luminance pair selected
// (the tables themselves are derived once, at compile time).  The i_wd form passes the ip_wd
// form's code on, as do the two below.
uint32_t ip_wdHuffInit(WdHuffReader* reader, IPWState* state, IwWaveReadFn readFn, void* handle);
uint32_t i_wdHuffInit(WdHuffReader* reader, IPWState* state, IwWaveReadFn readFn, void* handle);
// Selects the luminance DC and AC tables (component 0) or the chrominance ones, and resets
// the predictor.
uint32_t ip_wdSelectTables(WdHuffReader* reader, int32_t component);
uint32_t i_wdSelectHuffTables(WdHuffReader* reader, int32_t component);
// Lends the reader a buffer of `size` bytes for reading ahead (it reads one byte a call
// without one).
void ip_wdLendBuffer(WdHuffReader* reader, uint8_t* buffer, int32_t size);
// Says that at least `bits` more bits of codes follow, so that the bytes holding them, which
// the reader is certain to take, may be read ahead in one call: every code is two bits at
// least, and no byte gives more than eight bits (a stuffed 0xFF takes two bytes, a marker two
// or more for at most sixteen bits of zeros).  Fewer bytes are never read than a reader of
// single bytes takes.
void ip_wdPromiseBits(WdHuffReader* reader, int64_t bits);
// Decodes the next DC value (predictor + difference, in 16 bits).  Answers 0, 15 (a code
// longer than 16 bits) or the read callback's code.
uint32_t ip_wdDecodeDC(WdHuffReader* reader, int16_t* value);
uint32_t i_wdDecodeDC(WdHuffReader* reader, int16_t* value);
// Decodes the next AC code of the selected pair: *run is the symbol's high nibble and *value
// the signed value of as many bits as its low nibble says; a size of 0 is an end of block,
// answered as run 1024, unless the run is 15 (fifteen zeros and a zero value).  Answers as
// i_wdDecodeDC.  Nothing in a stream is coded this way; the codec keeps it with its tables.
uint32_t ip_wdDecodeAC(WdHuffReader* reader, int32_t* run, int16_t* value);

// The position inside a line of n samples that position k mirrors to, without repeating the
// edge sample and as often as a short line needs (the mirror keeps a position's parity); -1
// for a high-pass neighbour of a one-sample line, which has none.
inline int32_t wdMirrored(int32_t k, int32_t n) {
  if (n == 1) return (k & 1) != 0 ? -1 : 0;
  const int32_t period = 2 * (n - 1);
  k %= period;
  if (k < 0) k += period;
  return k < n ? k : period - k;
}

#endif  // MRC_CODECS_WAVELET_WAVELET_INTERNAL_H_
