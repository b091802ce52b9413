// wavelet.h: the wavelet layer decoder: coded streams of one grey or colour image as horizontal
// strips, each a multi-level 9/7 wavelet pyramid, decoded into an 8-bit pixr.
//
// Stream: an 8-byte stream header (version 1, width, height, component count 1 or 3, strip
// count), then per strip an 80-byte strip header and the strip's coded data: the lowest band
// of every component as DC differences under the JPEG DC Huffman codes, a separator, and the
// detail bands as bit planes of two-bit symbols with zerotrees, read four bits at a time.
// Numbers are little-endian; Huffman data is read most significant bit first, symbol data
// least significant bit first.
//
// Units: iw_dwave (entry, strip loop, strip headers, coefficient bit planes; stream_decode),
// miwdhuff (Huffman tables, bit reader, DC and AC values; huffman), i_wdapi (inverse
// transform, conversion to pixels; inverse_transform; the other synthesis routines;
// synthesis_by_type; the arithmetic-decoding entry points, not provided:
// codecs/not_provided/wavelet_arithmetic).

#ifndef MRC_CODECS_WAVELET_WAVELET_H_
#define MRC_CODECS_WAVELET_WAVELET_H_

#include <cstdint>
#include <cstdio>

#include "imagelib/ipwstate.h"

struct pixr;

// Copies count bytes of the stream into buffer; any non-zero answer ends the decode with it.
using IwWaveReadFn = uint32_t (*)(IPWState* state, void* handle, void* buffer, uint32_t count);

inline constexpr uint8_t kWaveVersion = 1;
inline constexpr uint32_t kWaveStreamHeaderSize = 8;
inline constexpr uint32_t kWaveStripHeaderSize = 80;
inline constexpr int32_t kWaveMaxLevels = 5;
inline constexpr int32_t kWaveJoinRows = 4;            // rows a strip shares with the one before it
inline constexpr uint32_t kWaveResolution = 19660800;  // 300 dpi in 16.16

// Decodes one stream into *out: with *out null a new image of the stream's size (8 bits,
// 32-pixel frame, 300 dpi, uninitialised pixels; three channels RGB for colour); otherwise
// *out must be an 8-bit image of byte order 0 (framed or not) with the stream's channels and
// at least its size.  *out is set as soon as the image exists, also when the decode then fails.
// Answers kIpOk, kIpNullPointer (null handle or out), kIpIllegalVersion (version), kIpNoMemory
// (memory), kIpBadParam (a channel missing), kIpPixrByteOrder to kIpPixrNull (a given image of the
// wrong kind), kIpInternal (a header that contradicts the image, the planes or itself),
// kIpDecodeError (corrupt or truncated coded data), a read callback's code or the yield callback's
// answer.
uint32_t iw_dwaveDecodeToPixr(IPWState* state, IwWaveReadFn readFn, void* handle, pixr** out);

// The same over a C stream, read 1000 bytes at a time, into initialised new images.
uint32_t iw_dwaveDecodeFile(IPWState* state, FILE* file, pixr** out);

// ---- inverse transform and output (i_wdapi) ----

// Synthesis taps in Q15: odd positions (distances 0 to 4), even positions (0 to 3).
inline constexpr int32_t kWaveOddTaps[5] = {27941, 13700, -3624, -2114, 1239};
inline constexpr int32_t kWaveEvenTaps[4] = {25837, -12366, -1333, 781};

// One level of the inverse transform over the top-left width x height region of plane (row
// stride in values): every row, then every column.  line holds at least max(width, height) +
// 32 values; scratch at least width x height (the columns are synthesised a row at a time
// from a copy of the region).
uint32_t i_wdInverseTransform(IPWState* state, int32_t width, int32_t height, int32_t stride,
                              const int32_t* oddTaps, const int32_t* evenTaps, int16_t* line,
                              int16_t* scratch, int16_t* plane);

// Converts rows of coefficients into 8-bit output rows: one component clamped to 0..255, or
// Y, Cb, Cr (chroma at half size in both directions) to R, G, B.  Output row r of channel c
// starts at out[c] + (firstRow + r) * outStride, pixel x at byte (xOffset + x) ^ 3.  coef[c]
// is the coefficient row of luma row 0 (c = 0) or chroma row 0 (c = 1, 2); luma rows are width
// values apart, chroma rows (width + 1) / 2.  Answers kIpOk or kIpNoMemory (the colour tables).
uint32_t i_wdWriteRows(IPWState* state, int32_t components, int64_t outStride, int32_t xOffset,
                       int32_t firstRow, int32_t width, int32_t rows, uint8_t* const* out,
                       const int16_t* const* coef);

// Product tables of the synthesis taps: table k (k < 5: odd tap k, then even taps 0 to 3)
// holds tap x (i - 256) at entry i.
inline constexpr int32_t kWaveMulTables = 9;
inline constexpr int32_t kWaveMulTableSize = 513;

// Makes the product tables of the given taps (kWaveMulTables x kWaveMulTableSize values from
// the state's class-0 calloc hook; the caller frees them with ip_freeHeader).  Answers kIpOk or
// kIpNoMemory.
uint32_t i_wdMakeMulTables(IPWState* state, const int32_t* oddTaps, const int32_t* evenTaps,
                           int32_t** tables);

// i_wdInverseTransform with the products looked up in tables from i_wdMakeMulTables; the same
// result for every plane (values outside the tables are multiplied).
uint32_t i_wdInverseTransformLut(IPWState* state, int32_t width, int32_t height, int32_t stride,
                                 const int32_t* tables, int16_t* line, int16_t* scratch,
                                 int16_t* plane);

// Synthesis kinds of i_wdInverseTransformByType, by flag bit (tested in this order).
inline constexpr uint32_t kWaveSynthesis13x7 = 4;    // integer lifting, weights 9, -1 / 16, 32
inline constexpr uint32_t kWaveSynthesisD4 = 2;      // floating-point Daubechies 4-tap lifting
inline constexpr uint32_t kWaveSynthesisTwoTen = 8;  // integer lifting, weights 22, 3 / 64
// No flag: the 9/7 synthesis by lifting steps in Q15.

// One level of one of the other synthesis routines over the top-left width x height region of
// plane (row stride in values, the same layout as i_wdInverseTransform: each line's low-pass
// half, then its high-pass half): every row, then every column.  Its line memory comes from
// the state's class-0 calloc hook.  Answers kIpOk or kIpNoMemory.
uint32_t i_wdInverseTransformByType(IPWState* state, uint32_t flags, int32_t width, int32_t height,
                                    int32_t stride, int16_t* plane);

#endif  // MRC_CODECS_WAVELET_WAVELET_H_
