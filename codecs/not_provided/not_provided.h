// not_provided.h: the operations of the layer codecs that this system does not provide.
//
// Each exists under its name so that its callers build and run, answers kIpNotImplemented (6,
// "Function is not implemented") and does nothing else.  The bodies live in this folder, one
// file per topic (README.md); a function that checks its arguments or does part of its work and
// then stops with 6 stays with its codec.

#ifndef MRC_CODECS_NOT_PROVIDED_NOT_PROVIDED_H_
#define MRC_CODECS_NOT_PROVIDED_NOT_PROVIDED_H_

#include <cstdint>

#include "imagelib/iperr.h"
#include "imagelib/ipwstate.h"

struct CCITTDecodeState;
struct LDEncodeState;
struct TCBlockHeader;
struct jpeg_decompress_struct;

// ---- CCITT (ccitt_mh_rows.cpp) ----
// Byte-aligned modified Huffman rows (TIFF compression 2), in the form of the CCITT strip
// decoders (codecs/ccitt/ccitt.h).
uint32_t i_decompressRowsMH(IPWState* state, CCITTDecodeState* decState, uint8_t* dstBase,
                            int32_t dstRow, uint32_t rows, uint32_t stride, uint32_t merge,
                            const uint8_t* src, uint32_t srcLen, uint32_t continueStrip,
                            uint32_t continueStream, uint32_t final, uint32_t* done,
                            uint32_t* inputUsedUp, uint32_t* percent, uint32_t* consumed);

// ---- JPEG (jpeg_library_pieces.cpp) ----
// The pieces of the JPEG library this system leaves out (codecs/jpeg/decompressor.h): the
// progressive decoder, the merged upsampler, the reduced inverse transforms, the forward
// transform.  cinfo is the library's j_decompress_ptr.
uint32_t jinit_phuff_decoder(IPWState* state, jpeg_decompress_struct* cinfo);
uint32_t jinit_merged_upsampler(IPWState* state, jpeg_decompress_struct* cinfo);
uint32_t jpeg_idct_4x4(IPWState* state, jpeg_decompress_struct* cinfo);
uint32_t jpeg_idct_2x2(IPWState* state, jpeg_decompress_struct* cinfo);
uint32_t jpeg_idct_1x1(IPWState* state, jpeg_decompress_struct* cinfo);
uint32_t jpeg_fdct_islow(IPWState* state, const uint8_t* block, int32_t* coefficients);

// ---- LD encoder (ld_encoder.cpp) ----
// The LD encoder's flush of its pending bits and its end-of-line code (codecs/ld/ld.h).
uint32_t ip_flushLD(IPWState* state, LDEncodeState* encState, uint8_t* dst, uint32_t dstLen,
                    uint32_t* written);
uint32_t ip_writeLDEOL(IPWState* state, LDEncodeState* encState, uint8_t* dst, uint32_t dstLen,
                       uint32_t* written);

// ---- token blocks (block_fixups.cpp) ----
// The fix-up functions of the token record's blocks (codecs/pools/block_ring.h, TCFixupFn).
uint32_t ip_fixupTCCompressionInfoPtrs(IPWState* state, TCBlockHeader* block);
uint32_t ip_fixupSymbolArrayPtrs(IPWState* state, TCBlockHeader* block);
uint32_t ip_fixupTCSymbolTablePtrs(IPWState* state, TCBlockHeader* block);
uint32_t ip_fixupScanLinePtrs(IPWState* state, TCBlockHeader* block);
uint32_t ip_fixupTCGroupRunPtrs(IPWState* state, TCBlockHeader* block);
uint32_t ip_fixupTCSymbolPtrs(IPWState* state, TCBlockHeader* block);
uint32_t ip_fixupTCScanLineArrayPtrs(IPWState* state, TCBlockHeader* block);
uint32_t ip_fixupCCSymbolPtrs(IPWState* state, TCBlockHeader* block);

// ---- wavelet (wavelet_arithmetic.cpp) ----
// Arithmetic decoding of bit planes: the entry points exist, the coder behind them does not.
uint32_t i_wdArithDecode(IPWState* state);
uint32_t ip_inputbits(IPWState* state);
uint32_t ip_arithDecodingInit(IPWState* state);
uint32_t ip_dataDecodingInit(IPWState* state);
uint32_t ip_arithDecoding(IPWState* state);
uint32_t ip_dataDecodingTerm(IPWState* state);
uint32_t ip_planetDecodingEnd(IPWState* state);

#endif  // MRC_CODECS_NOT_PROVIDED_NOT_PROVIDED_H_
