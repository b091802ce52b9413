// decompressor.h: the decompressor interface over libjpeg that every JPEG decode goes through.
//
// The jdx_ layer owns the error record (the library's error manager, the message text, the
// recovery point of the entry in progress and the smoothing data kept beside the decompressor)
// and the callback source manager.  Every library failure comes back as a returned code in the
// message numbering of the version 6 interface (see jdxTranslateMessage); the fatal path
// releases the decompressor's memory before it returns.  Nothing here reports through
// wp_reportError: the glue above does that.
//
// Units: jdxapi (creation, settings, decompression, the error record), jdatasrc (the source
// manager), jdsdct (block smoothing and the library pieces this system leaves out).

#ifndef MRC_CODECS_JDXAPI_H_
#define MRC_CODECS_JDXAPI_H_

#include <csetjmp>
#include <cstdint>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "imagelib/ipwstate.h"

// Read callback of the source manager: copies up to count bytes into buffer, stores how many in
// bytesRead (0 means the data has ended) and answers 0; a non-zero answer aborts the decode with
// that code.  Called only when the library needs more data; never asked to seek.
using IwJpegReadFn = uint32_t (*)(IPWState* state, void* handle, void* buffer, uint32_t count,
                                  uint32_t* bytesRead);

// Compressed bytes in memory: up to two pieces read as one stream (a TIFF-FX strip after its
// image's JPEGTables stream); an absent piece has size 0.
struct JdxMemoryStream {
  const uint8_t* piece[2];
  uint64_t size[2];
};

// Sixteen processors for APP0 to APP15; a null entry keeps the library's own.
using JdxMarkerTable = const jpeg_marker_parser_method*;

// Result codes of this layer that name a fixed message of the version 6 numbering.
inline constexpr uint32_t kJdxArithmetic = 1;          // arithmetic-coded stream refused
inline constexpr uint32_t kJdxInvalidRecord = 5;       // call on a destroyed decompressor
inline constexpr uint32_t kJdxNotProvided = 6;         // a left-out library piece
inline constexpr uint32_t kJdxBadState = 19;           // call in the wrong library state
inline constexpr uint32_t kJdxCantSuspend = 22;        // the library stopped without finishing
inline constexpr uint32_t kJdxEmptyInput = 41;         // no byte before the first header
inline constexpr uint32_t kJdxNoErrorRecord = 43;      // error record could not be allocated
inline constexpr uint32_t kJdxNoImage = 51;            // tables only, where an image must follow
inline constexpr uint32_t kJdxOutOfMemory = 54;        // the library's memory manager failed
inline constexpr uint32_t kJdxTooFewScanlines = 67;    // finish before the last row
inline constexpr uint32_t kJdxPrematureEnd = 117;      // warning: input ended, EOI supplied
inline constexpr uint32_t kJdxTooManyScanlines = 120;  // a read of more rows than remain
inline constexpr uint32_t kJdxMessageLength = JMSG_LENGTH_MAX;  // 200

// Library states of the decompressor, as the version 6 interface numbers them.
inline constexpr int kJdxStateStart = 200;
inline constexpr int kJdxStateReady = 202;
inline constexpr int kJdxStateScanning = 205;
inline constexpr int kJdxStateRaw = 206;
inline constexpr int kJdxStateBufImage = 207;
inline constexpr int kJdxStateReadCoefs = 209;

// Thresholds of the block smoothing for one component of the current scan.
struct JdxSmoothThresholds {
  uint16_t multiplier[64];  // dequantisation multipliers in natural (row-major) order
  int32_t a20, a50, a7, a12;
  int32_t b20, b50, b7, b12;
};

// One inverse transform of the library (its per-component method).
using JdxIdctFn = void (*)(j_decompress_ptr cinfo, jpeg_component_info* component,
                           JCOEFPTR coefficients, JSAMPARRAY outputRows, JDIMENSION outputColumn);

// Kept beside the decompressor: the switch, the per-pass thresholds and the library's own
// inverse transforms that the smoothing step wraps.
struct JdxSmoothing {
  uint32_t on;
  JdxSmoothThresholds component[3];
  JdxIdctFn libraryIdct[MAX_COMPONENTS];
};

// The library's working-memory limit, which it applies to each whole-image coefficient buffer
// (one per component of a multi-scan stream): a stream that needs a larger one fails with
// "Backing store not supported" (49).  A 600 dpi A4 page needs 70 MB per component.
inline constexpr long kJdxMemoryLimit = 128L << 20;

// The error record: the library's error manager first, so the library's pointer to it is ours.
struct JdxErrorRecord {
  jpeg_error_mgr pub;
  char message[kJdxMessageLength];
  jpeg_progress_mgr progress;  // bounds the scans of a sequential stream
  jmp_buf recovery;            // armed by every jdx_ entry before it calls the library
  uint32_t code;               // the code the fatal path hands to the entry
  IPWState* state;
  JdxSmoothing smoothing;
};

// ---- the error record and the fatal path (jdxapi) ----
// The record of a decompressor, or null when it has none.
inline JdxErrorRecord* jdxRecord(j_decompress_ptr cinfo) {
  return reinterpret_cast<JdxErrorRecord*>(cinfo->err);
}
// Translates a message of the installed library into the version 6 numbering.
uint32_t jdxTranslateMessage(int installedCode);
// Whether a failing entry's code is the message the library raised last (a fatal error of the
// library's own, or a refusal this layer raises through it) rather than a code of this layer
// that shares its number: kIpNoMemory and the arithmetic-coding refusal are both 1, a left-out
// piece (kJdxNotProvided) and "Invalid component ID" in a scan header both 6.  False for a
// decompressor without its error record.
bool jdxLibraryRaised(j_decompress_ptr cinfo, uint32_t code);
// Ends the library call in progress with code: releases the decompressor's memory and returns
// to the recovery point of the jdx_ entry that made the call.
[[noreturn]] void jdxFail(j_decompress_ptr cinfo, uint32_t code);

// ---- the decompressor interface (jdxapi) ----
uint32_t jdx_create(IPWState* state, j_decompress_ptr cinfo, IwJpegReadFn readFn, void* handle,
                    uint32_t keep, JdxMarkerTable markers);
// jdx_create over bytes in memory, which must stay in place until the decompressor is destroyed.
uint32_t jdx_createFromMemory(IPWState* state, j_decompress_ptr cinfo,
                              const JdxMemoryStream& stream, uint32_t keep, JdxMarkerTable markers);
uint32_t jdx_setScale(IPWState* state, j_decompress_ptr cinfo, double scale, uint32_t* width,
                      uint32_t* height);
uint32_t jdx_forceGray(IPWState* state, j_decompress_ptr cinfo);
uint32_t jdx_setColorSpaces(IPWState* state, j_decompress_ptr cinfo, int32_t space);
uint32_t jdx_setSmoothing(IPWState* state, j_decompress_ptr cinfo, uint32_t on);
uint32_t jdx_bufferedImage(IPWState* state, j_decompress_ptr cinfo, uint32_t request,
                           uint32_t* multiScan);
// Asks for the components' rows as the inverse transform leaves them (before the library's
// upsampling and colour conversion), read with jdx_readRawData; before the start.  After
// jdx_forceGray only the first component is decoded and transformed (the rows of the others
// are left as they are).
uint32_t jdx_setRawOutput(IPWState* state, j_decompress_ptr cinfo);
uint32_t jdx_startDecompress(IPWState* state, j_decompress_ptr cinfo);
uint32_t jdx_getRowsAvailable(IPWState* state, j_decompress_ptr cinfo, uint32_t* rows);
uint32_t jdx_readScanlines(IPWState* state, j_decompress_ptr cinfo, JSAMPARRAY rows,
                           uint32_t count);
// Reads the next row of MCUs into planes[c][row] (the component's rows of one MCU row);
// lines is 8 times the largest vertical sampling factor.
uint32_t jdx_readRawData(IPWState* state, j_decompress_ptr cinfo, JSAMPIMAGE planes,
                         uint32_t lines);
uint32_t jdx_startOutput(IPWState* state, j_decompress_ptr cinfo, int32_t scan);
uint32_t jdx_finishOutput(IPWState* state, j_decompress_ptr cinfo);
uint32_t jdx_inputComplete(IPWState* state, j_decompress_ptr cinfo, uint32_t* done);
uint32_t jdx_getWidth(IPWState* state, j_decompress_ptr cinfo, uint32_t* value);
uint32_t jdx_getHeight(IPWState* state, j_decompress_ptr cinfo, uint32_t* value);
uint32_t jdx_getComponents(IPWState* state, j_decompress_ptr cinfo, uint32_t* value);
uint32_t jdx_getDensity(IPWState* state, j_decompress_ptr cinfo, uint32_t* x, uint32_t* y,
                        uint32_t* unit);
uint32_t jdx_getOutputPosition(IPWState* state, j_decompress_ptr cinfo, uint32_t* scan,
                               uint32_t* scanline);
uint32_t jdx_getMessageText(IPWState* state, j_decompress_ptr cinfo, const char** address);
uint32_t jdx_finish(IPWState* state, j_decompress_ptr cinfo);
uint32_t jdx_destroy(IPWState* state, j_decompress_ptr cinfo);
uint32_t jdx_free(IPWState* state, void** block);

// ---- the source manager (jdatasrc) ----
uint32_t jdx_setCallbackSource(IPWState* state, j_decompress_ptr cinfo, void* handle,
                               IwJpegReadFn readFn);
uint32_t jdx_setSourceHandle(IPWState* state, j_decompress_ptr cinfo, void* handle);
uint32_t jdx_setMemorySource(IPWState* state, j_decompress_ptr cinfo,
                             const JdxMemoryStream& stream);

// ---- block smoothing and the left-out library pieces (jdsdct) ----
uint32_t jdx_initSmoothing(IPWState* state, j_decompress_ptr cinfo);
uint32_t jdx_smoothBlock(IPWState* state, j_decompress_ptr cinfo, int32_t component, JCOEFPTR block,
                         JSAMPARRAY outputRows, uint32_t outputColumn);
uint32_t jdx_buildEdgeMap(IPWState* state, const uint8_t* block, uint8_t* map, int32_t threshold,
                          uint32_t vertical, uint32_t mode);
uint32_t jdx_smoothRows(IPWState* state, const uint8_t* source, uint8_t* destination,
                        const uint8_t* map, uint32_t weighted);
uint32_t jdx_smoothColumns(IPWState* state, const uint8_t* source, uint8_t* destination,
                           const uint8_t* map, uint32_t weighted);
// Sets up the smoothing of an output pass that has just started: the thresholds always, and the
// wrapping of the library's inverse transforms when the switch is on.
uint32_t jdxStartPassSmoothing(IPWState* state, j_decompress_ptr cinfo);
// Routes every block of the current pass through the smoothing step (which looks at the switch
// each time); nothing before the library's transform module exists.
void jdxWrapInverseTransforms(j_decompress_ptr cinfo);

#endif  // MRC_CODECS_JDXAPI_H_
