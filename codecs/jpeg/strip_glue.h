// strip_glue.h: the JPEG strip decoding glue and the whole-image JPEG decoders.
//
// The document readers zero an IWJpegDecoder, start it on a strip's bytes (iw_djpegStart), read
// the rows one MCU row at a time into row pointers of their own (iw_djpegReadRows) in one of
// seven output packings, and finish it (iw_djpegFinish).  On a failure after the start they free
// their row arrays, call jpeg_destroy_decompress on the record and then iw_djpegFreeErrorMgr
// (which also frees the glue's own row buffers).
//
// Output modes (iw_djpegStart):
//   1 (and any value outside 1..7): the library's scanlines as decoded, into rows[0][r]
//   2: three planes in byte order             3: three planes in pixr word order (byte x at x^3)
//   4: 8-bit grey in byte order               5: 8-bit grey in pixr word order
//   6: 4-bit grey in byte order               7: 4-bit grey in pixr word order
// Modes 4 to 7 force grey output.  Flags 0x08 and 0x10 switch colour conversion off.
//
// Units: iw_djpeg (glue and whole-image decoders); below it jdxapi, jdatasrc, jdsdct.

#ifndef MRC_CODECS_IW_JPEG_H_
#define MRC_CODECS_IW_JPEG_H_

#include <cstdint>
#include <cstdio>

#include "codecs/jpeg/decompressor.h"
#include "imagelib/ipwstate.h"
#include "imagelib/rows.h"

struct IWJpegDecoder;
struct IwJpegComponentRows;
struct pixr;

// A row-buffer structure: rows[plane][row] is the first byte of that row of the plane.
using IwJpegRows = uint8_t***;
// Output converter of a mode: from the glue's rows into the caller's.
using IwJpegOutputFn = uint32_t (*)(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows);

// One decode, owned and zeroed by the caller.
struct IWJpegDecoder {
  jpeg_decompress_struct cinfo;  // the library's record; its error pointer is the error record
  IpSwapRowFn rowConverter;      // modes 3 and 5: the 32-bit word byte swap
  uint32_t reserved;             // the caller's word, stored and never read
  IwJpegOutputFn outputConverter;
  int32_t mode;
  uint32_t rowsThisRead;
  IwJpegRows rowBuffers;  // the glue's own rows, or null
  uint32_t rowBuffersOwned;
  uint32_t bufferedRequest;
  // Mode 3 over YCbCr: the library's component rows, converted into the planes by the glue
  // (null when the library's own conversion runs).
  IwJpegComponentRows* componentRows;
};

inline constexpr uint32_t kIwJpegNoColorConversion = 0x18;
inline constexpr uint32_t kIwJpegMaxSize = 32768;

// ---- strip glue ----
uint32_t iw_djpegStart(IPWState* state, IWJpegDecoder* decoder, IwJpegReadFn readFn, void* readArg,
                       uint32_t reserved, int32_t mode, double scale, uint32_t* width,
                       uint32_t* height, uint32_t* components, uint32_t flags, uint32_t keep,
                       JdxMarkerTable markers);
// iw_djpegStart over compressed bytes in memory (which stay in place until the decoder is
// finished or destroyed): the library reads them where they lie, no marker processors.
uint32_t iw_djpegStartFromMemory(IPWState* state, IWJpegDecoder* decoder,
                                 const JdxMemoryStream& stream, uint32_t reserved, int32_t mode,
                                 double scale, uint32_t* width, uint32_t* height,
                                 uint32_t* components, uint32_t flags);
uint32_t iw_djpegReadRows(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows);
uint32_t iw_djpegGetRowsPerRead(IPWState* state, IWJpegDecoder* decoder, uint32_t* rows);
uint32_t iw_djpegSetBufferedImage(IPWState* state, IWJpegDecoder* decoder, uint32_t request);
uint32_t iw_djpegAllocRows(IPWState* state, IWJpegDecoder* decoder, uint32_t withRows,
                           IwJpegRows* out);
uint32_t iw_djpegFreeRows(IPWState* state, IWJpegDecoder* decoder, uint32_t withRows,
                          IwJpegRows rows);
uint32_t iw_djpegFinish(IPWState* state, IWJpegDecoder* decoder);
uint32_t iw_djpegFreeErrorMgr(IPWState* state, IWJpegDecoder* decoder);

// ---- thin entry points ----
uint32_t iw_djpegOpen(IPWState* state, IwJpegReadFn readFn, void* readArg, IWJpegDecoder* decoder);
uint32_t iw_djpegOpenFile(IPWState* state, FILE* file, IWJpegDecoder* decoder);
uint32_t iw_djpegClose(IPWState* state, IWJpegDecoder* decoder);
uint32_t iw_djpegGetWidth(IPWState* state, IWJpegDecoder* decoder, uint32_t* value);
uint32_t iw_djpegGetHeight(IPWState* state, IWJpegDecoder* decoder, uint32_t* value);
uint32_t iw_djpegGetComponents(IPWState* state, IWJpegDecoder* decoder, uint32_t* value);
uint32_t iw_djpegGetDensity(IPWState* state, IWJpegDecoder* decoder, uint32_t* xDensity,
                            uint32_t* yDensity, uint32_t* unit);
uint32_t iw_djpegGetOutputPosition(IPWState* state, IWJpegDecoder* decoder, uint32_t* scan,
                                   uint32_t* scanline);
uint32_t iw_djpegGetMcuRows(IPWState* state, IWJpegDecoder* decoder, uint32_t* value);
uint32_t iw_djpegGetMessageText(IPWState* state, IWJpegDecoder* decoder, const char** address);
uint32_t iw_djpegSetSmoothing(IPWState* state, IWJpegDecoder* decoder, uint32_t on);
uint32_t iw_djpegStartOutputPass(IPWState* state, IWJpegDecoder* decoder, int32_t scan);
uint32_t iw_djpegFinishOutputPass(IPWState* state, IWJpegDecoder* decoder);
uint32_t iw_djpegInputComplete(IPWState* state, IWJpegDecoder* decoder, uint32_t* done);

// ---- output converters and packers (chosen by the mode) ----
uint32_t iw_djpegOutPlanes(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows);
uint32_t iw_djpegOutPlanesWordOrder(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows);
uint32_t iw_djpegOutGrayWordOrder(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows);
uint32_t iw_djpegOutGray4A(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows);
uint32_t iw_djpegOutGray4B(IPWState* state, IWJpegDecoder* decoder, IwJpegRows rows);
void iw_djpegPackGray4A(const uint8_t* source, uint8_t* destination, uint32_t width);
void iw_djpegPackGray4B(const uint8_t* source, uint8_t* destination, uint32_t width);

// ---- whole-image decoders ----
// Read callback over a C stream (the handle): bytesRead is what fread delivers.
uint32_t iw_djpegFileRead(IPWState* state, void* file, void* buffer, uint32_t count,
                          uint32_t* bytesRead);
uint32_t iw_djpegFileToGray8(IPWState* state, FILE* file, double scale, pixr** out);
uint32_t iw_djpegFileToGray4(IPWState* state, FILE* file, double scale, pixr** out);
uint32_t iw_djpegFileToColor(IPWState* state, FILE* file, double scale, pixr** out);
uint32_t iw_djpegReadGray8(IPWState* state, IwJpegReadFn readFn, void* readArg, double scale,
                           pixr** out);
uint32_t iw_djpegReadGray4(IPWState* state, IwJpegReadFn readFn, void* readArg, double scale,
                           pixr** out);
uint32_t iw_djpegReadColor(IPWState* state, IwJpegReadFn readFn, void* readArg, double scale,
                           pixr** out);
uint32_t iw_djpegReadGray8Smoothed(IPWState* state, IwJpegReadFn readFn, void* readArg,
                                   uint32_t smoothing, pixr** out);
uint32_t iw_djpegReadColorSmoothed(IPWState* state, IwJpegReadFn readFn, void* readArg,
                                   uint32_t smoothing, pixr** out);
uint32_t iw_djpegReadColorBuffered(IPWState* state, IwJpegReadFn readFn, void* readArg,
                                   double scale, pixr** out);

#endif  // MRC_CODECS_IW_JPEG_H_
