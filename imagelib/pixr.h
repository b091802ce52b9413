// pixr.h: the image record pixr, its colormap and rectangle records, and the image operations.
//
// A pixr is one image: width x height pixels of 1, 2, 4, 8, 16 or 32 bits, stored row by row as
// 32-bit words in native word order with the leftmost pixel in the most significant bits, so
// that at 8 bits pixel x of a row is byte x ^ 3 on this machine (byte order 0).  A framed image
// carries 32 pixels of margin on every side inside the same buffer; operations keep the frame 0.
// A multi-channel image is one record holding pointers to its one-channel records.  Records
// over one pixel buffer form a ring; the last of them to go frees the buffer.
//
// The operations of the library that this system does not provide are declared in
// imagelib/not_provided/not_provided.h.
//
// Units: props3 (creation and destruction), props2 (properties, channels, validation,
// geometry), i_pixrbuf (line geometry, pad masks, frame clearing, framing of raw buffers),
// i_rast (the raster engine), rast1 (validating raster operation, pixels, lines, outlines),
// logicops (whole-image logic operations), rectops (rectangles), props5 (output images),
// props4 and props6 (frames, inversion, cutting, filling, framed copies), pcconv
// (pixel-interleaved buffers), color (colormap records).
//
// Sizes: every size is computed in 64 bits.  A width, height or depth that is negative, a row
// length that does not fit 32 bits or a buffer above 2^31 bytes is refused (2 for a negative
// value, 1 for a size too large), so a buffer is never smaller than its geometry.
//
// Colormaps: a record that receives a colormap pointer holds it; the colormap counts its
// holders and is freed when the last one is destroyed.  Records compare colormaps by identity.

#ifndef MRC_IMAGELIB_PIXR_H_
#define MRC_IMAGELIB_PIXR_H_

#include <cstdint>

#include "imagelib/ipwstate.h"
#include "imagelib/rows.h"

// ---- records ----

// The colour map of a palette image.  Record and entries are two class-0 blocks.
struct PixrColormap {
  uint32_t count;     // number of entries (the record keeps the whole count asked for)
  uint32_t constant;  // always 1
  uint8_t* entries;   // count entries of red, green, blue, 0
  int32_t holders;    // pixr records that hold this colormap; 0 for a colormap held by none
};

// A rectangle, optionally a member of a doubly linked list (class-0 block).
struct IPRect {
  IPRect* next;
  IPRect* prev;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  uint32_t reserved;
};

inline constexpr int32_t kPixrFrame = 32;        // the frame of a framed image
inline constexpr int32_t kPixrMaxChannels = 16;  // channel pointers a record has room for
inline constexpr int32_t kPixrMaxCreateChannels = 4;

// Colour-space codes.
inline constexpr uint32_t kPixrColorRgb = 1;
inline constexpr uint32_t kPixrColorLab = 3;
inline constexpr uint32_t kPixrColorSingle = 5;

// Validator masks (wp_checkPixr).
inline constexpr uint32_t kPixrDepth1 = 0x1;
inline constexpr uint32_t kPixrDepth2 = 0x2;
inline constexpr uint32_t kPixrDepth4 = 0x4;
inline constexpr uint32_t kPixrDepth8 = 0x8;
inline constexpr uint32_t kPixrDepth10 = 0x10;
inline constexpr uint32_t kPixrDepth12 = 0x20;
inline constexpr uint32_t kPixrDepth16 = 0x40;
inline constexpr uint32_t kPixrAnyDepth = 0x7F;
inline constexpr uint32_t kPixrOneChannel = 0x80;
inline constexpr uint32_t kPixrThreeChannels = 0x100;
inline constexpr uint32_t kPixrAnyChannels = 0x180;
inline constexpr uint32_t kPixrByteOrder0 = 0x200;
inline constexpr uint32_t kPixrByteOrder1 = 0x400;
inline constexpr uint32_t kPixrAnyByteOrder = 0x600;
inline constexpr uint32_t kPixrUnframed = 0x800;
inline constexpr uint32_t kPixrFramed = 0x1000;
inline constexpr uint32_t kPixrAnyFrame = 0x1800;

// The image record.  A one-channel record uses the fields from width to ringPrev; a record of
// several channels uses channelCount and channels[] only (its other fields stay 0), and its
// getters answer for the representative channel.
struct pixr {
  uint16_t channelCount;
  int32_t width;         // pixels, frame excluded
  int32_t height;        // rows, frame excluded
  int32_t depth;         // bits per pixel
  int32_t bytesPerLine;  // distance between rows, frames included
  int32_t frame;         // 0 or 32
  uint32_t byteOrder;    // 0 (the only order operations accept) or 1
  uint32_t xRes;         // dots per inch, 16.16 fixed point
  uint32_t yRes;
  uint32_t colorSpace;  // 1 to 6
  PixrColormap* colormap;
  uint32_t reserved1;
  uint32_t reserved2;
  uint8_t* buffer;  // the allocated pixel block
  uint8_t* data;    // top-left corner of the framed area
  pixr* ringNext;   // records sharing the buffer; a record alone links to itself
  pixr* ringPrev;
  pixr* channels[kPixrMaxChannels];
};

// ---- creation (props3) ----
// Frame must be 0 or 32 and depth 1, 2, 4, 8, 16 or 32 (else 2), checked in that order.  The
// NoInit creators leave the image's pixels as allocated and clear a frame of 32 (with whole-byte
// samples, every byte of the buffer around the pixels), for a writer that defines each pixel.
uint32_t w_createPixr(IPWState* state, int32_t width, int32_t height, int32_t depth, uint32_t xRes,
                      uint32_t yRes, int32_t frame, pixr** out);
uint32_t w_createPixrNoInit(IPWState* state, int32_t width, int32_t height, int32_t depth,
                            uint32_t xRes, uint32_t yRes, int32_t frame, pixr** out);
uint32_t w_createMultiPixr(IPWState* state, int32_t width, int32_t height, int32_t depth,
                           uint32_t xRes, uint32_t yRes, int32_t frame, int32_t nChannels,
                           uint32_t colorSpace, PixrColormap* colormap, pixr** out);
uint32_t w_createMultiPixrNoInit(IPWState* state, int32_t width, int32_t height, int32_t depth,
                                 uint32_t xRes, uint32_t yRes, int32_t frame, int32_t nChannels,
                                 uint32_t colorSpace, PixrColormap* colormap, pixr** out);
uint32_t w_createPixrLike(IPWState* state, pixr* src, pixr** out);
uint32_t w_createPixrLikeNoInit(IPWState* state, pixr* src, pixr** out);
uint32_t w_combineChannels(IPWState* state, pixr** channels, int32_t n, uint32_t colorSpace,
                           pixr** out);
uint32_t w_createPixrRef(IPWState* state, pixr* src, pixr** out);
uint32_t w_makePixrHeader(IPWState* state, int32_t width, int32_t height, int32_t depth,
                          uint32_t xRes, uint32_t yRes, int32_t frame, void* buffer, pixr** out);
uint32_t wp_makeMultiPixrHeader(IPWState* state, int32_t width, int32_t height, int32_t depth,
                                uint32_t xRes, uint32_t yRes, int32_t frame, int32_t nChannels,
                                uint32_t colorSpace, PixrColormap* colormap, void** buffers,
                                pixr** out);
// mode 0 alloc, 1 calloc (both need *buffer null), 2 realloc (needs *buffer set).
uint32_t wp_allocPixrBuffer(IPWState* state, int32_t width, int32_t height, int32_t depth,
                            int32_t frame, int32_t mode, void** buffer);
uint32_t w_resizePixr(IPWState* state, pixr* p);

// ---- destruction (props3) ----
uint32_t w_destroyPixr(IPWState* state, pixr** p);
uint32_t w_destroyPixrHeader(IPWState* state, pixr** p);
uint32_t w_destroyPixrArray(IPWState* state, pixr** pixrs, int32_t n);

// Colormap holders: a record that stores a colormap pointer takes a hold on it; dropping the
// last hold frees the entries and the record through the class-0 hooks.
void i_holdColormap(PixrColormap* colormap);
void i_dropColormap(IPWState* state, PixrColormap** colormap);

// ---- properties (props2) ----
// Getters validate the record with any byte order, depth, 1 or 3 channels, either frame.
uint32_t w_getPixrWidth(IPWState* state, pixr* p, int32_t* width);
uint32_t w_setPixrWidth(IPWState* state, pixr* p, int32_t width);
uint32_t w_getPixrHeight(IPWState* state, pixr* p, int32_t* height);
uint32_t w_setPixrHeight(IPWState* state, pixr* p, int32_t height);
uint32_t w_getPixrDepth(IPWState* state, pixr* p, int32_t* depth);
uint32_t w_setPixrDepth(IPWState* state, pixr* p, int32_t depth);
uint32_t w_getPixrFrame(IPWState* state, pixr* p, int32_t* frame);
uint32_t w_setPixrFrame(IPWState* state, pixr* p, int32_t frame);
uint32_t w_getPixrBytesPerLine(IPWState* state, pixr* p, int32_t* bytesPerLine);
uint32_t w_setPixrBytesPerLine(IPWState* state, pixr* p, int32_t bytesPerLine);
uint32_t w_getPixrResolution(IPWState* state, pixr* p, uint32_t* xRes, uint32_t* yRes);
uint32_t w_setPixrResolution(IPWState* state, pixr* p, uint32_t xRes, uint32_t yRes);
uint32_t w_getPixrColorSpace(IPWState* state, pixr* p, uint32_t* colorSpace);
uint32_t w_setPixrColorSpace(IPWState* state, pixr* p, uint32_t colorSpace);
uint32_t w_getPixrByteOrder(IPWState* state, pixr* p, uint32_t* byteOrder);
uint32_t w_setPixrByteOrder(IPWState* state, pixr* p, uint32_t byteOrder);
uint32_t w_getPixrColormap(IPWState* state, pixr* p, PixrColormap** colormap);
uint32_t w_setPixrColormap(IPWState* state, pixr* p, PixrColormap* colormap);
uint32_t w_getPixrData(IPWState* state, pixr* p, uint8_t** data);
uint32_t w_setPixrData(IPWState* state, pixr* p, uint8_t* data);
uint32_t w_getPixrBuffer(IPWState* state, pixr* p, uint8_t** buffer);
uint32_t w_setPixrBuffer(IPWState* state, pixr* p, uint8_t* buffer);

// ---- geometry (props2) ----
uint32_t w_getPixrImageStart(IPWState* state, pixr* p, uint8_t** start);
uint32_t w_getPixrFramedWidth(IPWState* state, pixr* p, int32_t* framedWidth);
uint32_t w_getPixrFramedHeight(IPWState* state, pixr* p, int32_t* framedHeight);
uint32_t w_getPixrNaturalBytesPerLine(IPWState* state, pixr* p, int32_t* bytesPerLine);
uint32_t w_getPixrBufferSize(IPWState* state, pixr* p, uint32_t* size);
uint32_t w_getPixrImageInfo(IPWState* state, pixr* p, uint8_t** starts, int32_t* bytesPerLine,
                            int32_t* width, int32_t* height);
uint32_t w_getPixrRowAddress(IPWState* state, pixr* p, int32_t row, uint8_t** address);
uint32_t wp_calcLineSizes(IPWState* state, int32_t width, int32_t height, int32_t depth,
                          int32_t frame, int32_t* bytesPerLine, uint32_t* bufferSize);
uint32_t wp_calcDataOffset(IPWState* state, const void* buffer, int32_t bytesPerLine, int32_t depth,
                           int32_t frame, int32_t* offset);

// ---- channels (props2) ----
uint32_t w_getPixrChannelCount(IPWState* state, pixr* p, int32_t* count);
uint32_t w_setPixrChannelCount(IPWState* state, pixr* p, int32_t count);
uint32_t w_getPixrChannel(IPWState* state, pixr* p, int32_t index, pixr** channel);
uint32_t w_setPixrChannel(IPWState* state, pixr* p, int32_t index, pixr* channel);
uint32_t w_getPixrRefChannel(IPWState* state, pixr* p, pixr** channel);
// The representative channel of a multi-channel record: channel 1 when channel 0's colour
// space is 1 or 2, else channel 0; kIpInternal for a one-channel record or an index beyond the
// count.
uint32_t wp_getRefChannel(IPWState* state, pixr* p, pixr** channel);

// ---- validation (props2) ----
// 0 when p passes every mask, else 1003 (null), 1002 (channels), 1001 (depth), 1004 (frame) or
// 1000 (byte order), each reported.  A multi-channel record is checked on its representative
// channel.
uint32_t wp_checkPixr(IPWState* state, pixr* p, uint32_t byteOrderMask, uint32_t depthMask,
                      uint32_t channelMask, uint32_t frameMask);

// ---- buffer utilities (i_pixrbuf): no validation, no yield check ----
// Row length and buffer size of an image; 1 when they do not fit, 2 for a null output or a
// negative size, 12 for a word size other than 4 or 8.
uint32_t i_calcLineSizes(IPWState* state, int32_t width, int32_t height, int32_t depth,
                         int32_t frame, int32_t* bytesPerLine, uint32_t* bufferSize);
// Offset of the first image pixel from the buffer start (8-byte aligned when words are 8).
uint32_t i_calcDataOffset(IPWState* state, const void* buffer, int32_t bytesPerLine, int32_t depth,
                          int32_t frame, int32_t* offset);
uint32_t i_maskLineEnds(IPWState* state, uint8_t* firstPixel, int32_t width, int32_t rows,
                        int32_t bytesPerLine, int32_t depth);
uint32_t i_clearFrame(IPWState* state, uint8_t* data, int32_t framedWidth, int32_t framedHeight,
                      int32_t bytesPerLine, int32_t depth);
uint32_t i_fillFrameBuffer(IPWState* state, uint8_t* data, int32_t framedWidth,
                           int32_t framedHeight, int32_t bytesPerLine, int32_t depth,
                           int32_t rightColumns, int32_t bottomRows);
uint32_t i_addFrameToBuffer(IPWState* state, const uint8_t* src, int32_t width, int32_t height,
                            int32_t depth, int32_t srcBytesPerLine, uint8_t* dst,
                            int32_t dstBytesPerLine);
uint32_t i_addFrameInPlace(IPWState* state, uint8_t* buffer, int32_t width, int32_t height,
                           int32_t depth, int32_t bytesPerLine);
uint32_t i_removeFrameFromBuffer(IPWState* state, const uint8_t* framedData, int32_t framedWidth,
                                 int32_t framedHeight, int32_t depth, int32_t framedBytesPerLine,
                                 uint8_t* dst, int32_t dstBytesPerLine);
uint32_t i_removeFrameInPlace(IPWState* state, uint8_t* framedData, int32_t framedWidth,
                              int32_t framedHeight, int32_t depth, int32_t framedBytesPerLine,
                              int32_t dstBytesPerLine);

// ---- the raster engine (i_rast) ----
// Operation codes: bits 1 to 4 hold the function f of source bit s and destination bit d (the
// result is bit 2s + d of f); bit 0 asks for no clipping; without a source, a non-zero value in
// bits 5 and up makes the source all ones, else all zeros.
inline constexpr uint32_t kRopNoClip = 1;
inline constexpr uint32_t kRopClear = 0;
inline constexpr uint32_t kRopNor = 2;
inline constexpr uint32_t kRopNotSrcAndDst = 4;
inline constexpr uint32_t kRopNotSrc = 6;
inline constexpr uint32_t kRopSrcAndNotDst = 8;
inline constexpr uint32_t kRopNotDst = 10;
inline constexpr uint32_t kRopXor = 12;
inline constexpr uint32_t kRopNand = 14;
inline constexpr uint32_t kRopAnd = 16;
inline constexpr uint32_t kRopXnor = 18;
inline constexpr uint32_t kRopDst = 20;
inline constexpr uint32_t kRopNotSrcOrDst = 22;
inline constexpr uint32_t kRopSrc = 24;
inline constexpr uint32_t kRopSrcOrNotDst = 26;
inline constexpr uint32_t kRopOr = 28;
inline constexpr uint32_t kRopSet = 30;
inline constexpr uint32_t kRopOnes = 32;  // a one-colour source of all ones

// Applies op to the width x height rectangle at (x, y) of the destination, with the source
// rectangle at (sx, sy) or the constant source.  Coordinates count from the image origin, which
// lies (xoff, yoff) pixels into each framed area; dstWidth/dstHeight and srcWidth/srcHeight are
// the framed sizes.  With clipping the rectangle is cut at the left and top of both image areas
// and at the right and bottom of both framed areas.  Without clipping it is cut at the edges of
// both framed areas only; framed sizes of 0 then mean that the caller keeps the rectangle inside
// the buffers.  Answers kIpBadDepth for a depth other than 1, 2, 4, 8, 16 or unequal depths,
// kIpBadParam for a negative size after the start clipping, else kIpOk (also when nothing is
// drawn).
uint32_t i_rasterop(IPWState* state, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                    int32_t dstXoff, int32_t dstYoff, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t depth, int32_t dstBytesPerLine, uint32_t op,
                    const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t sy,
                    int32_t srcXoff, int32_t srcYoff, int32_t srcDepth, int32_t srcBytesPerLine);

// ---- the validating raster operation and pixels (rast1) ----
// Validates dst and src (byte order 0, one or three channels, either frame) and runs the engine
// per channel with each channel's framed size as clip limits and its frame as offsets; unequal
// channel counts give kIpChannelsDiffer.  Zero width or height does nothing and answers kIpOk.
uint32_t w_rasterop(IPWState* state, int32_t sx, int32_t sy, pixr* src, uint32_t op, int32_t dx,
                    int32_t dy, int32_t width, int32_t height, pixr* dst);
uint32_t w_getPixel(IPWState* state, pixr* p, int32_t x, int32_t y, uint32_t* value);
// Writes the pixel in every channel (depth 1 or 8); 100 outside the image.
uint32_t w_setPixel(IPWState* state, pixr* p, int32_t x, int32_t y, uint32_t value);
uint32_t w_rasterLine(IPWState* state, pixr* p, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      uint32_t value);
uint32_t w_drawRectOutline(IPWState* state, pixr* p, IPRect* rect, int32_t thickness,
                           uint32_t value);

// ---- whole-image logic (logicops) ----
// dst = dst op src over the common size: 1 OR, 2 AND, 3 XOR, 4 dst AND NOT src, 5 copy with the
// rest of dst cleared, 6 NOT src.  Depths 1, 2, 4, 8, framed; 113 unequal depths, 111 unequal
// channel counts, 2 another op.
uint32_t w_logicOp(IPWState* state, pixr* src, uint32_t logicOp, pixr* dst);

// ---- rectangles (rectops) ----
uint32_t i_createRect(IPWState* state, int32_t x, int32_t y, int32_t width, int32_t height,
                      IPRect** out);
uint32_t i_initRect(IPWState* state, int32_t x, int32_t y, int32_t width, int32_t height,
                    IPRect* rect);
uint32_t i_destroyRect(IPWState* state, IPRect** rect);
uint32_t i_destroyRectList(IPWState* state, IPRect** head);
uint32_t i_unlinkRect(IPWState* state, IPRect* rect, IPRect** head);
// Copies x, y, width, height into *out (re-initialised, links cleared) or a new record.
uint32_t i_copyRect(IPWState* state, IPRect* src, IPRect** out);
uint32_t i_makeCentredRect(IPWState* state, IPRect* src, int32_t dw, int32_t dh, IPRect** out);
uint32_t i_shiftScaleRect(IPWState* state, int32_t dx, int32_t dy, float sx, float sy,
                          IPRect* rect);
uint32_t i_shiftScaleRectList(IPWState* state, int32_t dx, int32_t dy, float sx, float sy,
                              IPRect* first);
uint32_t i_shiftScaleRectCopy(IPWState* state, IPRect* src, int32_t dx, int32_t dy, float sx,
                              float sy, IPRect** out);
uint32_t i_clipRectCopy(IPWState* state, IPRect* src, int32_t width, int32_t height, IPRect** out);
uint32_t i_clipRect(IPWState* state, int32_t x0, int32_t y0, int32_t width, int32_t height,
                    IPRect* rect);
// A new record (*out must be null) holding src clipped to the image.
uint32_t i_makeImageRect(IPWState* state, pixr* image, IPRect* src, IPRect** out);
uint32_t i_unionRect(IPWState* state, IPRect* a, IPRect* b, IPRect* result);
// *inside = 1 when the rectangle lies wholly inside the image, else 0.
uint32_t i_isRectInImage(IPWState* state, pixr* image, IPRect* rect, uint8_t* inside);
uint32_t i_makeClippedImageRect(IPWState* state, IPRect* src, int32_t refWidth, int32_t refHeight,
                                IPRect* result, pixr* image, int32_t margin);

// ---- output images (props5) ----
// The geometry of an image as the property getters give it.
struct PixrGeometry {
  int32_t width, height, depth;
  uint32_t xRes, yRes;
  int32_t frame, channels;
  uint32_t colorSpace;
  PixrColormap* colormap;
};
// Reads the whole geometry of p through the property getters, each after a yield check, and
// reports its own failures: a caller may answer its result without a second report.
uint32_t wp_readPixrGeometry(IPWState* state, pixr* p, PixrGeometry* g);
// *out null: a new image of the wanted geometry (dx = dy = 0, *created = 1).  *out set: it is
// kept when it matches (else 112), dx and dy being how far it falls short of the wanted size,
// *created = 0.  created may be null.
uint32_t w_createPixrOrReuse(IPWState* state, int32_t width, int32_t height, int32_t depth,
                             uint32_t xRes, uint32_t yRes, int32_t frame, pixr** out, int32_t* dx,
                             int32_t* dy, int32_t* created);
uint32_t w_createZeroedPixrOrReuse(IPWState* state, int32_t width, int32_t height, int32_t depth,
                                   uint32_t xRes, uint32_t yRes, int32_t frame, uint32_t clearFlag,
                                   pixr** out, int32_t* dx, int32_t* dy, int32_t* created);
uint32_t w_createPixrLikeOrReuse(IPWState* state, pixr* model, pixr** out, int32_t* dx, int32_t* dy,
                                 int32_t* created);
uint32_t w_createZeroedPixrLikeOrReuse(IPWState* state, pixr* model, pixr** out, int32_t* dx,
                                       int32_t* dy, int32_t* created);
uint32_t w_createMultiPixrOrReuse(IPWState* state, int32_t width, int32_t height, int32_t depth,
                                  uint32_t xRes, uint32_t yRes, int32_t frame, int32_t channels,
                                  uint32_t colorSpace, PixrColormap* colormap, pixr** out,
                                  int32_t* dx, int32_t* dy, int32_t* created);
uint32_t w_createZeroedMultiPixrOrReuse(IPWState* state, int32_t width, int32_t height,
                                        int32_t depth, uint32_t xRes, uint32_t yRes, int32_t frame,
                                        int32_t channels, uint32_t colorSpace,
                                        PixrColormap* colormap, pixr** out, int32_t* dx,
                                        int32_t* dy, int32_t* created);
uint32_t w_checkPixrReuse(IPWState* state, int32_t width, int32_t height, int32_t depth,
                          uint32_t xRes, uint32_t yRes, int32_t frame, int32_t channels,
                          uint32_t colorSpace, PixrColormap* colormap, pixr* existing, int32_t* dx,
                          int32_t* dy);
// Clears the dx frame columns right of the image and the dy frame rows below it (each at most
// 32) in every channel of a framed image.
uint32_t w_clearOutputFrame(IPWState* state, pixr* p, int32_t dx, int32_t dy);
// The one way out of a call that made its output by create-or-reuse: on success the output is
// handed over in *out; on a failure rc is reported under the caller's unit and line, an output
// the call created is destroyed and *out is left as it was.  Answers rc.
inline uint32_t wp_handOverOutput(IPWState* state, uint32_t rc, pixr* output, int32_t created,
                                  pixr** out, const char* unitFile, long line) {
  if (rc != kIpOk) {
    wp_reportError(state, unitFile, line, rc);
    if (created != 0) w_destroyPixr(state, &output);
    return rc;
  }
  *out = output;
  return kIpOk;
}
#define IP_HAND_OVER(state, rc, output, created, out) \
  wp_handOverOutput((state), (rc), (output), (created), (out), kUnitFile, __LINE__)

// ---- frames, inversion, cutting, filling (props4, props6) ----
uint32_t w_fillFrame(IPWState* state, pixr* p, uint32_t value);
uint32_t w_fillFrameBytes(IPWState* state, uint8_t* buffer, int32_t framedWidth,
                          int32_t framedHeight, int32_t bytesPerLine, int32_t frame, uint8_t value);
// Every image pixel v becomes NOT v (depths 1, 2, 4, 8); in place when *dst is src.
uint32_t w_invertPixr(IPWState* state, pixr* src, pixr** dst);
uint32_t wp_invertInPlace(IPWState* state, pixr* p);
// A new framed image (*out must be null) holding rect of src, clipped to src; null rect: a
// framed copy of the whole image.
uint32_t w_cutRects(IPWState* state, pixr* src, IPRect* rect, pixr** out);
// Sets every pixel of rect (null: the whole image; clipped to the image) of channel c to
// values[c] (depth 1: set for a non-zero values[0], else clear).
uint32_t w_fillRect(IPWState* state, pixr* p, IPRect* rect, const uint8_t* values);
uint32_t w_clearPixr(IPWState* state, pixr* p);
// A framed copy of src (any frame) into *out, created when null, else reused.
uint32_t w_copyPixrFramed(IPWState* state, pixr* src, pixr** out);
uint32_t w_copyFrame(IPWState* state, pixr* src, pixr* dst);

// ---- pixel-interleaved buffers (pcconv) ----
// A pc buffer holds the converted rows bottom row first.  One channel: each row the image row's
// words with their bytes reversed (inverted when asked), (width x depth + 31) / 32 x 4 bytes.
// Three 8-bit channels: three bytes per pixel, (24 x width + 31) / 32 x 4 bytes per row.
// rowCount 0 converts the whole image; a range outside the image gives kIpRangeError.
inline constexpr uint32_t kPcOrderBgr = 0;  // byte 0 of a pixel is channel 2
inline constexpr uint32_t kPcOrderRgb = 1;  // byte 0 of a pixel is channel 0
uint32_t w_getPcRowConverter(IPWState* state, uint32_t invert, uint32_t direction,
                             uint32_t threeChannel, IpSwapRowFn* out0, IpSwapRowFn* out1,
                             IpSwapRowFn* out2, IpPlanesRowFn* outThree);
uint32_t w_pixrToPc(IPWState* state, pixr* p, uint32_t invert, int32_t firstRow, int32_t rowCount,
                    void* pc);
uint32_t w_pcToPixr(IPWState* state, void* pc, uint32_t invert, int32_t firstRow, int32_t rowCount,
                    pixr* p);
uint32_t w_pixr3ToPc(IPWState* state, pixr* p, int32_t firstRow, int32_t rowCount, void* pc);
uint32_t w_pc24ToPixr3(IPWState* state, void* pc, int32_t firstRow, int32_t rowCount, pixr* p);
uint32_t w_pixr3ToPcOrdered(IPWState* state, pixr* p, int32_t firstRow, int32_t rowCount,
                            uint32_t order, void* pc);
uint32_t w_pc24ToPixr3Ordered(IPWState* state, void* pc, int32_t firstRow, int32_t rowCount,
                              uint32_t order, pixr* p);

// ---- colormap records (color) ----
// A colormap of count zero-filled entries held by no image (*colormap must be null).
uint32_t w_createColormap(IPWState* state, uint32_t count, PixrColormap** colormap);
// Frees a colormap that no image holds; one that images hold goes with the last of them.
// *colormap is set to null either way.
uint32_t w_destroyColormap(IPWState* state, PixrColormap** colormap);

// ==== the band path: replication tables, depth conversion, rescaling, composition, grey and
//      mask operations, scale-to-grey by any factor, RGB to grey and colormap expansion ====
// Every output row these operations write is written in whole 32-bit words up to the word that
// holds the row's last pixel, never further, and the bits of that word past the last pixel are
// cleared: the same input gives the same bytes, and a reused output 32 pixels smaller than
// wanted is never written past its rows.

// ---- pixel-replication tables (i_replic) ----
// 256 entries, one per source byte of 1-, 2-, 4- or 8-bit pixels, each pixel written factor
// times, leftmost pixel in the most significant bits.  Factor 2: 16-bit entries; 4: 32-bit
// entries; 8: the left word of byte b at index 256 + b, the right word at b; 16: four words
// at 768 + b, 512 + b, 256 + b, b, left to right.  A null *table is allocated (class-0 calloc),
// a set one cleared and refilled; a depth other than 1, 2, 4, 8 frees it and answers kIpBadDepth.
uint32_t i_getReplTableSize(IPWState* state, int32_t factor, int32_t depth, uint32_t* size);
uint32_t i_makeReplTable2(IPWState* state, int32_t depth, void** table);
uint32_t i_makeReplTable4(IPWState* state, int32_t depth, void** table);
uint32_t i_makeReplTable8(IPWState* state, int32_t depth, void** table);
uint32_t i_makeReplTable16(IPWState* state, int32_t depth, void** table);

// ---- depth cores (i_depth): framed buffers (data at the framed corner, sizes with both
//      frames), image area only, no validation ----
uint32_t i_map4bppLut(IPWState* state, const uint8_t* src, int32_t framedWidth,
                      int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                      int32_t dstBytesPerLine, const uint8_t* table);
uint32_t i_map8bppLut(IPWState* state, const uint8_t* src, int32_t framedWidth,
                      int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                      int32_t dstBytesPerLine, const uint8_t* table);
uint32_t i_convert8To4bpp(IPWState* state, const uint8_t* src, int32_t framedWidth,
                          int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                          int32_t dstBytesPerLine);
// table: a factor-2 replication table of depth 4, or null to have one built for the call.
uint32_t i_convert4To8bpp(IPWState* state, const uint8_t* src, int32_t framedWidth,
                          int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                          int32_t dstBytesPerLine, const uint16_t* table);
// invert 1: set bits 0, clear bits all ones; any other value the reverse (the 4-bit form
// inverts for any non-zero value).
uint32_t i_expand1To8bpp(IPWState* state, const uint8_t* src, int32_t framedWidth,
                         int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                         int32_t dstBytesPerLine, int32_t invert);
uint32_t i_expand1To4bpp(IPWState* state, const uint8_t* src, int32_t framedWidth,
                         int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                         int32_t dstBytesPerLine, int32_t invert);
uint32_t i_expand1To16bpp(IPWState* state, const uint8_t* src, int32_t framedWidth,
                          int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                          int32_t dstBytesPerLine, int32_t invert);
uint32_t i_expand1To8bppValues(IPWState* state, const uint8_t* src, int32_t framedWidth,
                               int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                               int32_t dstBytesPerLine, uint8_t value0, uint8_t value1);
// Row primitives (offsets in bytes from the row's first image word).
void ip_mapBytesRow(IPWState* state, const void* src, void* dst, int32_t words,
                    const uint8_t* table);
void ip_8To4bppRow(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                   int32_t lastGroupOffset, int32_t lastSrcOffset);
void ip_4To2bppRow(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                   int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* table);
void ip_toBinaryCompareRow(IPWState* state, const void* rowA, const void* rowB, void* dst,
                           int32_t lastDstOffset, int32_t lastGroupOffset, int32_t lastSrcOffset,
                           const uint32_t* t0, const uint32_t* t1, const uint32_t* t2,
                           const uint32_t* t3);
void ip_4bppToBinaryRow(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                        int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                        const uint32_t* t1, const uint32_t* t2, const uint32_t* t3, uint32_t c1,
                        uint32_t c2, uint32_t mode);

// ---- lookup tables and depth conversion (prxform1) ----
// Sources are framed; *out follows the create-or-reuse rule and, for w_applyLut, may be the
// source itself (the mapping is then done in place).  A 4-bit table's entries are taken to 4
// bits.
uint32_t w_applyLut(IPWState* state, pixr* src, const uint8_t* table, pixr** out);
uint32_t w_convert8To4bpp(IPWState* state, pixr* src, pixr** out);
uint32_t w_convert4To8bpp(IPWState* state, pixr* src, pixr** out);
uint32_t w_convert1To8bpp(IPWState* state, pixr* src, int32_t invert, pixr** out);
uint32_t w_convert1To4bpp(IPWState* state, pixr* src, int32_t invert, pixr** out);
uint32_t w_convert1To16bpp(IPWState* state, pixr* src, int32_t invert, pixr** out);
uint32_t w_convert1To8bppByValues(IPWState* state, pixr* src, int32_t value0, int32_t value1,
                                  pixr** out);

// ---- rescaling by point sampling (rescale1, i_rescal) ----
// Output pixel k samples source pixel floor(k x source size / output size) on each axis.
// The index-table block: six header words (x entries, x bytes, y entries, y bytes, shift bytes
// twice), then the x table, the y table (byte offsets of source rows) and, at depth 4, one
// shift byte per column.
struct RescaleTables {
  int32_t xEntries, xBytes, yEntries, yBytes, shiftBytes, shiftBytesAgain;
};
uint32_t w_rescalePixr(IPWState* state, pixr* src, int32_t newWidth, int32_t newHeight, pixr** out);
// Output size ceil(width x xNum / xDen) by ceil(height x yNum / yDen); mode 0 point sampling,
// any other mode interpolation (not provided: 6, or 8 at depth 1).  A factor term below 1: 2.
uint32_t w_rescalePixrGeneral(IPWState* state, pixr* src, int32_t xNum, int32_t xDen, int32_t yNum,
                              int32_t yDen, int32_t mode, pixr** out);
uint32_t w_rescalePixrGray(IPWState* state, pixr* src, int32_t newWidth, int32_t newHeight,
                           pixr** out);
// A block already in *tables is released first.
uint32_t w_makeRescaleTables(IPWState* state, pixr* src, int32_t width, int32_t height,
                             RescaleTables** tables);
// Tables of width x height entries that sample by a ratio: output column k takes source
// column floor(k x xDen / xNum), row likewise; every entry must fall inside src (else 2).
uint32_t w_makeRatioRescaleTables(IPWState* state, pixr* src, int32_t xNum, int32_t xDen,
                                  int32_t yNum, int32_t yDen, int32_t width, int32_t height,
                                  RescaleTables** tables);
uint32_t w_freeRescaleTables(IPWState* state, RescaleTables** tables);
// The window rect of the image the tables scale src to; the output must be the window's size.
uint32_t w_rescaleWithTables(IPWState* state, pixr* src, IPRect* rect, RescaleTables* tables,
                             pixr** out);
uint32_t w_convertResolution(IPWState* state, pixr* src, int32_t xNum, int32_t xDen, int32_t yNum,
                             int32_t yDen, int32_t mode, pixr** out);
uint32_t i_rescaleFramed(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                         int32_t srcFramedHeight, int32_t srcBytesPerLine, int32_t srcDepth,
                         uint8_t* dstData, int32_t dstFramedWidth, int32_t dstFramedHeight,
                         int32_t dstBytesPerLine, int32_t dstDepth);
uint32_t i_rescale(IPWState* state, int32_t xNum, int32_t xDen, int32_t yNum, int32_t yDen,
                   const uint8_t* srcData, int32_t srcFramedWidth, int32_t srcFramedHeight,
                   int32_t srcBytesPerLine, int32_t srcDepth, uint8_t* dstData,
                   int32_t dstFramedWidth, int32_t dstFramedHeight, int32_t dstBytesPerLine,
                   int32_t dstDepth);
uint32_t i_getRescaleTableSize(IPWState* state, int32_t depth, int32_t width, int32_t height,
                               uint32_t* size);
uint32_t i_getRescaleTableParts(IPWState* state, int32_t depth, int32_t width, int32_t height,
                                uint32_t* xBytes, uint32_t* yBytes, uint32_t* shiftBytes);
uint32_t i_makeRescaleTables(IPWState* state, int32_t xNum, int32_t xDen, int32_t yNum,
                             int32_t yDen, int32_t srcBytesPerLine, int32_t depth, int32_t width,
                             int32_t height, uint32_t blockSize, RescaleTables* tables);
uint32_t i_getRescaleTableDims(IPWState* state, const RescaleTables* tables, int32_t* width,
                               int32_t* height);
uint32_t i_rescaleRowsByTable(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                              int32_t srcFramedHeight, int32_t srcBytesPerLine, int32_t srcDepth,
                              const RescaleTables* tables, uint8_t* dstData, int32_t x0, int32_t y0,
                              int32_t dstFramedWidth, int32_t dstFramedHeight,
                              int32_t dstBytesPerLine, int32_t dstDepth);
// Interpolating rescaling: not provided (6 after the depth check).
uint32_t i_rescaleGrayFramed(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                             int32_t srcFramedHeight, int32_t srcBytesPerLine, int32_t srcDepth,
                             uint8_t* dstData, int32_t dstFramedWidth, int32_t dstFramedHeight,
                             int32_t dstBytesPerLine, int32_t dstDepth);
uint32_t i_rescaleGray(IPWState* state, int32_t xNum, int32_t xDen, int32_t yNum, int32_t yDen,
                       const uint8_t* srcData, int32_t srcFramedWidth, int32_t srcFramedHeight,
                       int32_t srcBytesPerLine, int32_t srcDepth, uint8_t* dstData,
                       int32_t dstFramedWidth, int32_t dstFramedHeight, int32_t dstBytesPerLine,
                       int32_t dstDepth);
// Area-map rescaling of 8-bit images, no caller: its table builder answers kIpNotImplemented.
uint32_t i_rescaleAreaMap8bpp(IPWState* state, int32_t xNum, int32_t xDen, int32_t yNum,
                              int32_t yDen, const uint8_t* srcData, int32_t srcFramedWidth,
                              int32_t srcFramedHeight, int32_t srcBytesPerLine, uint8_t* dstData,
                              int32_t dstFramedWidth, int32_t dstFramedHeight,
                              int32_t dstBytesPerLine);

// ---- rescaling through a 1-bit mask (rescale1), no caller ----
// Only source pixels under set mask bits reach the output; mask column x maps to output
// column min(trunc(x x xScale), output width - 1), rows likewise.  Mode 0 keeps the smallest
// value, 1 the rounded average, 2 the largest.  The working functions stop with
// kIpNotImplemented at the run finder of the first mask row.
struct MaskRescaleBand {
  int32_t maskWidth, maskHeight;
  int32_t outWidth, outHeight, outFirstRow;
  int32_t channels;
  float xScale, yScale;
  int32_t* runs;    // mask width + 3 runs of (first, end)
  uint32_t* lineA;  // mask width + 3 words each
  uint32_t* lineB;
  int32_t* columnMap;  // output column of each mask column
  int32_t* rowMap;     // output row of each mask row, less the output's first row
  uint8_t* bytes;      // output width rounded up to 4 entries each
  uint16_t* counts;
  uint32_t* sums[3];  // one per channel
};
uint32_t w_rescaleUnderMask(IPWState* state, pixr* mask, int32_t maskFirstRow, pixr* source,
                            int32_t sourceFirstRow, pixr* selection, int32_t selectionFirstRow,
                            float xScale, float yScale, int32_t mode, pixr* out);
uint32_t w_createMaskRescaleBand(IPWState* state, pixr* mask, pixr* source, float xScale,
                                 float yScale, int32_t outFirstRow, pixr* out,
                                 MaskRescaleBand** band);
// Modes 0 and 2 need the selection image (else 118).
uint32_t w_rescaleUnderMaskBand(IPWState* state, MaskRescaleBand* band, pixr* mask, pixr* source,
                                int32_t sourceFirstRow, pixr* selection, int32_t selectionFirstRow,
                                int32_t mode, pixr* out);
uint32_t w_destroyMaskRescaleBand(IPWState* state, MaskRescaleBand** band);
// labels: one 16-bit label per mask pixel selecting a 10-byte colour record (red, green, blue at
// bytes 3, 4, 5) painted into a three-channel 8-bit output.
uint32_t w_paintLabelsUnderMask(IPWState* state, pixr* mask, int32_t maskFirstRow,
                                const uint16_t* labels, const uint8_t* colours, float xScale,
                                float yScale, pixr* out);
// The state's table of rounded means of 2 .. n pixels (n 2 to 64, else 2); created is 1 when
// no table existed before the call.
uint32_t i_makeAverageTable(IPWState* state, int32_t n, int32_t* created);
uint32_t i_freeAverageTable(IPWState* state);

// ---- MRC composition (grbinop) ----
// Where the mask (1-bit selector, or 4-bit background weight in fifteenths) selects the
// foreground its value is taken, elsewhere the background's; a missing foreground is black,
// a missing background white.  Foreground and background: 8 bits, one or three channels, at
// least the mask's size.  The output's channel count comes from the foreground, else the
// background, else the existing output, else 1; its colour space from the existing output when
// there is one.
uint32_t w_grayBinarySel(IPWState* state, pixr* background, pixr* foreground, pixr* mask,
                         pixr** out);
// Mask rows firstRow .. firstRow + rowCount - 1 into output rows 0 .. rowCount - 1.
uint32_t w_grayBinarySelBand(IPWState* state, pixr* background, pixr* foreground, pixr* mask,
                             int32_t firstRow, int32_t rowCount, pixr** out);
uint32_t i_grayBinarySel(IPWState* state, const uint8_t* bgData, const uint8_t* fgData,
                         int32_t framedWidth, int32_t framedHeight, int32_t bgBytesPerLine,
                         int32_t fgBytesPerLine, int32_t depth, const uint8_t* maskData,
                         int32_t maskBytesPerLine, int32_t maskDepth, uint8_t* outData,
                         int32_t outBytesPerLine);
// The composition rows, one row each, from each image's first pixel of the row; an absent
// image's row is left out of the arguments (a missing foreground counts as black, a missing
// background as white).  The 1-bit rows take an expansion table for the interface's sake and
// use the library's own constant expansion of mask bytes, which gives the same pixels.  (The
// 64-bit-word "Long" rows, which the kernel never selects: imagelib/not_provided/.)
void ip_grayBinarySelLine(IPWState* state, const uint8_t* bg, const uint8_t* fg,
                          const uint8_t* mask, uint8_t* out, int32_t width, const uint32_t* table);
void ip_grayBinarySelLineNoFG(IPWState* state, const uint8_t* bg, const uint8_t* mask, uint8_t* out,
                              int32_t width, const uint32_t* table);
void ip_grayBinarySelLineNoBG(IPWState* state, const uint8_t* fg, const uint8_t* mask, uint8_t* out,
                              int32_t width, const uint32_t* table);
void ip_grayBinarySelLineNoFGNoBG(IPWState* state, const uint8_t* mask, uint8_t* out, int32_t width,
                                  const uint32_t* table);
void ip_gray4bppSelLine(IPWState* state, const uint8_t* bg, const uint8_t* fg, const uint8_t* mask,
                        uint8_t* out, int32_t width);
void ip_gray4bppSelLineNoFG(IPWState* state, const uint8_t* bg, const uint8_t* mask, uint8_t* out,
                            int32_t width);
void ip_gray4bppSelLineNoBG(IPWState* state, const uint8_t* fg, const uint8_t* mask, uint8_t* out,
                            int32_t width);
void ip_gray4bppSelLineNoFGNoBG(IPWState* state, const uint8_t* mask, uint8_t* out, int32_t width);

// ---- grey and mask operations (grbinop), paste through a mask (appsutil) ----
// op 28: pixels under set mask bits become black; op 16: pixels under clear bits become white.
// The image has depth 1, 2, 4 or 8; the mask is 1-bit and within 32 pixels of its size.
uint32_t w_grayBinaryOp(IPWState* state, pixr* image, pixr* mask, uint32_t op, pixr** out);
uint32_t w_grayBinaryOpChannels(IPWState* state, pixr* image, pixr* mask, uint32_t op, pixr* out);
// In place: for the mask's rows from firstRow on, 8-bit pixels under set mask bits become 0.
// The band must lie inside the image and the mask be at least as wide (else 113).
uint32_t w_grayBinaryPaintBand(IPWState* state, pixr* image, int32_t firstRow, pixr* mask);
uint32_t w_grayBinaryPaintBandChannels(IPWState* state, pixr* image, int32_t firstRow, pixr* mask);
uint32_t w_grayFromMasks(IPWState* state, pixr** masks, const uint8_t* values, uint8_t finalValue,
                         int32_t count, pixr** out);
uint32_t w_thresholdLevels(IPWState* state, pixr* image, int32_t count, const uint8_t* levels,
                           pixr** outs);
// Where the mask rectangle is 1 the source rectangle shows in the destination rectangle; the
// source and the mask are only read.
uint32_t w_pasteThroughMask(IPWState* state, int32_t sx, int32_t sy, pixr* source, int32_t mx,
                            int32_t my, pixr* mask, int32_t dx, int32_t dy, int32_t width,
                            int32_t height, pixr* destination);
uint32_t i_grayBinaryOp(IPWState* state, const uint8_t* imageData, int32_t framedWidth,
                        int32_t framedHeight, int32_t imageBytesPerLine, int32_t depth,
                        const uint8_t* maskData, int32_t maskBytesPerLine, uint32_t op,
                        uint8_t* outData, int32_t outBytesPerLine);
uint32_t i_grayBinaryOpSmall(IPWState* state, uint8_t* imageData, int32_t framedWidth,
                             int32_t framedHeight, int32_t bytesPerLine, int32_t depth,
                             const uint8_t* maskData, int32_t maskBytesPerLine, uint32_t op);
uint32_t i_grayBinaryOp8(IPWState* state, const uint8_t* imageRow, int32_t width, int32_t rows,
                         int32_t imageBytesPerLine, int32_t depth, const uint8_t* maskRow,
                         int32_t maskBytesPerLine, uint8_t* outRow, int32_t outBytesPerLine);
// One row of rowBytes image bytes (the words that hold them) with the mask row expanded by the
// replication table of the depth: Or rows image OR NOT expanded mask (op 16), And rows image AND
// NOT expanded mask (op 28).
void ip_grayBinaryOrRow2bpp(const uint8_t* image, const uint8_t* mask, uint8_t* out,
                            int32_t rowBytes, const void* table);
void ip_grayBinaryAndRow2bpp(const uint8_t* image, const uint8_t* mask, uint8_t* out,
                             int32_t rowBytes, const void* table);
void ip_grayBinaryOrRow4bpp(const uint8_t* image, const uint8_t* mask, uint8_t* out,
                            int32_t rowBytes, const void* table);
void ip_grayBinaryAndRow4bpp(const uint8_t* image, const uint8_t* mask, uint8_t* out,
                             int32_t rowBytes, const void* table);
void ip_grayBinaryOrRow8bpp(const uint8_t* image, const uint8_t* mask, uint8_t* out,
                            int32_t rowBytes, const void* table);
void ip_grayBinaryAndRow8bpp(const uint8_t* image, const uint8_t* mask, uint8_t* out,
                             int32_t rowBytes, const void* table);

// ---- scale-to-grey of 1-bit images by any factor (reduce4, i_scgarb) ----
// Output pixel = floor(15 x white pixels / window pixels) over a box window; the window of
// output column x starts at source column floor(x x step - window width / 2 + 0.00001).
struct AreaMapTable {
  uint32_t phases;  // always 1
  double xRatio;    // output pixels per source pixel
  double yRatio;
  int32_t windowWidth, windowHeight;        // clamped to maxW, maxH
  int32_t unclampedWidth, unclampedHeight;  // ceil(1 / ratio)
  int32_t entries;                          // 2^windowWidth x windowHeight
  int32_t bits;                             // output bits the values are scaled to
  uint32_t values[1];                       // windowHeight rows of 2^windowWidth values
};
struct ScaleToGrayArbEntry {
  uint16_t shiftA;  // one word: right shift; two words: left shift of the first
  int16_t shiftB;   // -1 for one word; else right shift of the second
  uint32_t word;    // first word of the window from the start of the framed row
};
// The column table records the columns it holds and the source row it was built for.
struct ScaleToGrayArbTable {
  int32_t count;        // output columns held
  int32_t sourceWidth;  // width of the source it was built for
  int32_t windowWidth;  // window width of the area-map table it was built with
  int32_t reserved;
  ScaleToGrayArbEntry entries[1];
};
uint32_t w_makeAreaMapTable(IPWState* state, int32_t xNum, int32_t xDen, int32_t yNum, int32_t yDen,
                            int32_t bits, int32_t maxW, int32_t maxH, AreaMapTable** out);
uint32_t w_makeScaleToGrayArbTable(IPWState* state, AreaMapTable* areaMap, int32_t firstColumn,
                                   int32_t count, int32_t targetWidth, pixr* source,
                                   ScaleToGrayArbTable** out);
uint32_t w_freeAreaMapTable(IPWState* state, AreaMapTable** table);
uint32_t w_freeScaleToGrayArbTable(IPWState* state, ScaleToGrayArbTable** table);
// Output rows firstRow .. firstRow + rowCount - 1 into destination rows 0 .. rowCount - 1; the
// column table must cover the destination's width, the rows fit the destination and every
// window lie inside the framed source (else 2, nothing written); a table built for 8 bits: 2.
uint32_t w_scaleToGrayArbBand(IPWState* state, pixr* source, int32_t firstRow, int32_t rowCount,
                              AreaMapTable* areaMap, ScaleToGrayArbTable* columns,
                              pixr* destination);
uint32_t w_scaleToGrayArb(IPWState* state, pixr* source, int32_t firstRow, AreaMapTable* areaMap,
                          ScaleToGrayArbTable* columns, pixr* destination);
// Size of the area-map table for the ratios (2 when xNum > xDen, nothing stored).
uint32_t i_makeAreaMapTableV(IPWState* state, int32_t xNum, int32_t xDen, int32_t yNum,
                             int32_t yDen, int32_t maxW, int32_t maxH, uint32_t* size);
uint32_t i_getScaleToGrayArbTabSize(IPWState* state, int32_t count, uint32_t* size);
// The entries alone: 8 x count bytes (count 0: 12).
uint32_t ip_getScaleToGrayArbTabSize(IPWState* state, int32_t count, uint32_t* size);
// Fills count entries from output column firstColumn on: pos = firstColumn x step + 32 grows by
// step per column; the window starts at trunc(pos - windowWidth / 2 + 0.00001).
uint32_t ip_fillScaleToGrayArbTab(IPWState* state, int32_t windowWidth, int32_t firstColumn,
                                  int32_t count, double step, ScaleToGrayArbEntry* entries);
uint32_t i_scaleToGrayArb(IPWState* state, const uint8_t* srcData, int32_t srcBytesPerLine,
                          int32_t firstRow, int32_t rowCount, const AreaMapTable* areaMap,
                          const ScaleToGrayArbTable* columns, uint8_t* dstFirstPixel,
                          int32_t dstWidth, int32_t dstBytesPerLine);

// ---- RGB to grey and colormaps (color) ----
// Grey = the 8-bit sum of three per-channel tables: BT.601 floor(0.299 R) + floor(0.587 G) +
// floor(0.114 B) (white gives 254); the luminance weighting rounds its terms (white 255); the
// shift weighting is (R >> 2) + (G >> 1) + (G >> 3) + (B >> 3) (white 252).
uint32_t w_rgbToGray(IPWState* state, pixr* src, pixr** out);
uint32_t w_rgbToGrayAlt(IPWState* state, pixr* src, pixr** out);
uint32_t w_rgbToGrayFast(IPWState* state, pixr* src, pixr** out);
uint32_t w_rgbToGrayInPlace(IPWState* state, pixr* image);
// A palette image (4 or 8 bits) to three 8-bit channels; rect null for the whole image.  An
// index at or past the colormap's entry count reads entry 0.
uint32_t w_expandColormap(IPWState* state, pixr* src, IPRect* rect, PixrColormap* colormap,
                          pixr** out);
uint32_t w_fillColormapCube(IPWState* state, int32_t levelsR, int32_t levelsG, int32_t levelsB,
                            int32_t first, PixrColormap* colormap, const uint8_t* table);
// Cores: plane data at the framed corners, the sizes with both frames.
uint32_t i_planesToGray601(IPWState* state, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                           int32_t srcBytesPerLine, uint8_t* out, int32_t outBytesPerLine,
                           int32_t framedWidth, int32_t framedHeight);
uint32_t i_planesToGrayAlt(IPWState* state, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                           int32_t srcBytesPerLine, uint8_t* out, int32_t outBytesPerLine,
                           int32_t framedWidth, int32_t framedHeight);
// Asks the yield callback after every row; a non-zero answer stops it with kIpAborted.
uint32_t i_planesToGrayFast(IPWState* state, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                            int32_t srcBytesPerLine, int32_t outBytesPerLine, int32_t framedWidth,
                            int32_t framedHeight, uint8_t* out);
// src at the first image pixel, the planes at their first image pixels; region x, y, w, h.
void i_expandColorMap8(IPWState* state, const uint8_t* src, int32_t x, int32_t y, int32_t width,
                       int32_t height, int32_t srcBytesPerLine, uint8_t* red, uint8_t* green,
                       uint8_t* blue, int32_t outBytesPerLine, const uint8_t* entries,
                       uint32_t count);
void i_expandColorMap4(IPWState* state, const uint8_t* src, int32_t x, int32_t y, int32_t width,
                       int32_t height, int32_t srcBytesPerLine, uint8_t* red, uint8_t* green,
                       uint8_t* blue, int32_t outBytesPerLine, const uint8_t* entries,
                       uint32_t count);

// ---- expansion by replication (expand1, i_expand) ----
// Every pixel becomes a factor x factor block (2, 4, 8, 16 or 32; else 2); depths 1, 2, 4, 8;
// the resolutions are multiplied by the factor.
uint32_t w_expandBinary(IPWState* state, pixr* src, int32_t factor, pixr** out);
// Cores: data at the framed corners; the source's framed size.
uint32_t i_expandBinary2x(IPWState* state, uint8_t* outData, int32_t outBytesPerLine,
                          const uint8_t* srcData, int32_t srcFramedWidth, int32_t srcFramedHeight,
                          int32_t depth, int32_t srcBytesPerLine);
uint32_t i_expandBinary4x(IPWState* state, uint8_t* outData, int32_t outBytesPerLine,
                          const uint8_t* srcData, int32_t srcFramedWidth, int32_t srcFramedHeight,
                          int32_t depth, int32_t srcBytesPerLine);
uint32_t i_expandBinary8x(IPWState* state, uint8_t* outData, int32_t outBytesPerLine,
                          const uint8_t* srcData, int32_t srcFramedWidth, int32_t srcFramedHeight,
                          int32_t depth, int32_t srcBytesPerLine);
uint32_t i_expandBinary16x(IPWState* state, uint8_t* outData, int32_t outBytesPerLine,
                           const uint8_t* srcData, int32_t srcFramedWidth, int32_t srcFramedHeight,
                           int32_t depth, int32_t srcBytesPerLine);
// Rows from the first pixels; bits = width x depth of a source row.
void ip_expand2xRow(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine, uint8_t* dst,
                    int32_t dstBytesPerLine, int32_t bits, int32_t rows, const void* table);
void ip_expand4xRow(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine, uint8_t* dst,
                    int32_t dstBytesPerLine, int32_t bits, int32_t rows, const void* table);
void ip_expand8xRow(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine, uint8_t* dst,
                    int32_t dstBytesPerLine, int32_t bits, int32_t rows, const void* table);
void ip_expand16xRow(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine, uint8_t* dst,
                     int32_t dstBytesPerLine, int32_t bits, int32_t rows, const void* table);

// ---- subsampling (subsmpl3) ----
// Factor code 2, 4, 8, 16, 32: point sampling (1 bit by 16 and 32 from column f i + (i mod 8);
// 1 bit by 2 and 4 not provided: kIpNotImplemented); code 1: by 1.5 through the corner-and-edge
// filter (4 and 8 bits).  Another code, or 1 at 1 bit: 2.
uint32_t w_subsample(IPWState* state, pixr* src, int32_t factor, pixr** out);
// Cores over the output's framed size, reading the source from its first pixel.
uint32_t i_reduceBinaryByLUT(IPWState* state, uint8_t* outData, int32_t outFramedWidth,
                             int32_t outFramedHeight, int32_t outBytesPerLine,
                             const uint8_t* srcData, int32_t srcBytesPerLine, int32_t factor);
uint32_t i_subsample4bpp(IPWState* state, uint8_t* outData, int32_t outFramedWidth,
                         int32_t outFramedHeight, int32_t outBytesPerLine, const uint8_t* srcData,
                         int32_t srcBytesPerLine, int32_t factor);
uint32_t i_subsample8bpp(IPWState* state, uint8_t* outData, int32_t outFramedWidth,
                         int32_t outFramedHeight, int32_t outBytesPerLine, const uint8_t* srcData,
                         int32_t srcBytesPerLine, int32_t factor);
void ip_subsample4bppRow(IPWState* state, uint8_t* out, int32_t width, const uint8_t* mainRow,
                         int32_t sideOffset, uint32_t lastWordMask);
void ip_subsample8bppRow(IPWState* state, uint8_t* out, int32_t width, const uint8_t* mainRow,
                         int32_t sideOffset, uint32_t lastWordMask);

// ---- ordered dithering (odither) ----
// A table set is 6144 bytes: red, green and blue tables of 2048 entries indexed by
// (sample >> 2) x 32 + threshold, whose three bytes sum to the colour-cube index (red slowest).
// px, py: the column and row of the 16 x 16 matrix at the region's top-left pixel.
uint32_t w_makeOrderedDitherTables(IPWState* state, int32_t levelsR, int32_t levelsG,
                                   int32_t levelsB, const uint8_t* mapR, const uint8_t* mapG,
                                   const uint8_t* mapB, uint8_t** tables);
uint32_t w_orderedDitherToNew8bpp(IPWState* state, pixr* src, IPRect* rect, int32_t px, int32_t py,
                                  const uint8_t* tables, pixr** out);
// The region (null: the whole source) scaled to the whole destination.
uint32_t w_orderedDitherTo8bpp(IPWState* state, pixr* src, IPRect* rect, int32_t px, int32_t py,
                               const uint8_t* tables, pixr* dst);
uint32_t w_orderedDitherTo4bpp(IPWState* state, pixr* src, IPRect* rect, int32_t px, int32_t py,
                               const uint8_t* tables, const uint8_t* remap, pixr* dst);
uint32_t i_getOrderedDitherTablesSize(IPWState* state, uint32_t* size);
uint32_t i_makeOrderedDitherTables(IPWState* state, int32_t levelsR, int32_t levelsG,
                                   int32_t levelsB, const uint8_t* tableR, const uint8_t* tableG,
                                   const uint8_t* tableB, uint8_t* tables);

// ---- binarization drivers (i_binarize): framed buffers; t0 null builds the tables (not
//      provided: kIpNotImplemented); the drivers whose line routine is not provided answer
//      kIpNotImplemented ----
#define IP_BINARIZE_DRIVER(name)                                                                \
  uint32_t name(IPWState* state, const uint8_t* src, int32_t framedWidth, int32_t framedHeight, \
                int32_t srcBytesPerLine, uint8_t* dst, int32_t dstBytesPerLine, uint32_t* t0,   \
                uint32_t* t1, uint32_t* t2, uint32_t* t3)
#define IP_BINARIZE_THRESHOLD_DRIVER(name)                                                         \
  uint32_t name(IPWState* state, const uint8_t* src, int32_t framedWidth, int32_t framedHeight,    \
                int32_t srcBytesPerLine, int32_t threshold, uint8_t* dst, int32_t dstBytesPerLine, \
                uint32_t* t0, uint32_t* t1, uint32_t* t2, uint32_t* t3)
#define IP_BINARIZE_BAND_DRIVER(name)                                                           \
  uint32_t name(IPWState* state, const uint8_t* src, int32_t framedWidth, int32_t framedHeight, \
                int32_t srcBytesPerLine, int32_t low, int32_t high, uint8_t* dst,               \
                int32_t dstBytesPerLine, uint32_t* t0, uint32_t* t1, uint32_t* t2, uint32_t* t3)
IP_BINARIZE_DRIVER(i_toBinary128);
IP_BINARIZE_DRIVER(i_toBinary128Inv);
IP_BINARIZE_DRIVER(i_toBinaryFrom2bpp);
IP_BINARIZE_DRIVER(i_toBinaryFrom2bppInv);
IP_BINARIZE_DRIVER(i_toBinaryFrom4bpp);
IP_BINARIZE_DRIVER(i_toBinaryFrom4bppInv);
IP_BINARIZE_DRIVER(i_toTwoBitsPerPixel);
IP_BINARIZE_THRESHOLD_DRIVER(i_toBinaryThresh);
IP_BINARIZE_THRESHOLD_DRIVER(i_toBinaryThreshInv);
IP_BINARIZE_THRESHOLD_DRIVER(i_toBinaryFrom4bppThresh);
IP_BINARIZE_THRESHOLD_DRIVER(i_toBinaryFrom4bppThreshInv);
IP_BINARIZE_BAND_DRIVER(i_toBinaryBandPass);
IP_BINARIZE_BAND_DRIVER(i_toBinaryBandPassInv);
IP_BINARIZE_BAND_DRIVER(i_toBinaryFrom4bppBandPass);
IP_BINARIZE_BAND_DRIVER(i_toBinaryFrom4bppBandPassInv);
#undef IP_BINARIZE_DRIVER
#undef IP_BINARIZE_THRESHOLD_DRIVER
#undef IP_BINARIZE_BAND_DRIVER
// 4 to 2 bits through one table (null: built, not provided: 6).
uint32_t i_convert4To2bpp(IPWState* state, const uint8_t* src, int32_t framedWidth,
                          int32_t framedHeight, int32_t srcBytesPerLine, uint8_t* dst,
                          int32_t dstBytesPerLine, uint32_t* table);
// Against a second 8-bit image (flag 0: the inverted tables); one of another size is sampled
// to the source's size; an empty one: 2.
uint32_t i_toBinaryByImage(IPWState* state, const uint8_t* src, int32_t framedWidth,
                           int32_t framedHeight, int32_t srcBytesPerLine, const uint8_t* thresholds,
                           int32_t thresholdFramedWidth, int32_t thresholdFramedHeight,
                           int32_t thresholdBytesPerLine, int32_t flag, uint8_t* dst,
                           int32_t dstBytesPerLine, uint32_t* t0, uint32_t* t1, uint32_t* t2,
                           uint32_t* t3);

// ==== morphology, fixed-factor scale-to-grey, histograms ====
// (units morph1, wmorph, reduce4, i_scgarb, prxform1)

struct Strel;

// ---- dilation and erosion (morph1: validating; wmorph: drivers, cores, code preparation) ----
// Source and output are one-channel 1-bit framed images; *out is created or reused by the rule
// of w_createPixrOrReuse and may be the source itself.  Pixels outside the image area count as
// 0; the frame is neither read nor written.  Erosion honours misses (hit-or-miss transform).
uint32_t w_dilateBinary(IPWState* state, pixr* src, Strel* strel, pixr** out);
uint32_t w_erodeBinary(IPWState* state, pixr* src, Strel* strel, pixr** out);
uint32_t i_dilate(IPWState* state, pixr* src, Strel* strel, pixr* dst);
uint32_t i_erode(IPWState* state, pixr* src, Strel* strel, pixr* dst);
// Cores over framed buffers (data: top-left of the framed area; the sizes include both frames).
// The element list is width x height bytes, row-major, 0 don't care, 1 hit, 2 miss.
uint32_t ip_dilate(IPWState* state, uint8_t* dst, const uint8_t* src, const void* code,
                   const void* longCode, int32_t framedWidth, int32_t framedHeight,
                   int32_t srcBytesPerLine, int32_t dstBytesPerLine, uint32_t codeStep,
                   uint32_t longCodeStep, int32_t strelWidth, int32_t strelHeight, int32_t originX,
                   int32_t originY, const uint8_t* elements);
uint32_t ip_erode(IPWState* state, uint8_t* dst, const uint8_t* src, const void* code,
                  const void* longCode, int32_t framedWidth, int32_t framedHeight,
                  int32_t srcBytesPerLine, int32_t dstBytesPerLine, uint32_t codeStep,
                  uint32_t longCodeStep, int32_t strelWidth, int32_t strelHeight, int32_t originX,
                  int32_t originY, const uint8_t* elements);
// Row-code preparation: no generator exists, so no code is ever attached (answer kIpOk).
uint32_t i_prepareDilateCode(IPWState* state, Strel* strel, uint32_t* scratch);
uint32_t i_prepareLongDilateCode(IPWState* state, Strel* strel, uint32_t* scratch);
uint32_t i_prepareErodeCode(IPWState* state, Strel* strel, uint32_t* scratch);
uint32_t i_prepareLongErodeCode(IPWState* state, Strel* strel, uint32_t* scratch);

// ---- opening and closing (morph1) ----
uint32_t w_openBinary(IPWState* state, pixr* src, Strel* strel, pixr** out);
uint32_t w_closeBinary(IPWState* state, pixr* src, Strel* strel, pixr** out);
// Closing on a canvas enlarged by the element's size on every side, so the image border takes
// nothing away.  Without an element (a width x height brick) it answers kIpNotImplemented.
uint32_t w_closeBinarySafe(IPWState* state, pixr* src, Strel* strel, int32_t width, int32_t height,
                           pixr** out);
// Always 0: the 8-byte-word row functions are never used.
uint32_t ip_useLongRows(IPWState* state);

// ---- fixed-factor scale-to-grey of 1-bit images to 4 bits (reduce4, i_scgarb) ----
// Factor codes 15, 20, 40, 80 (ten times the factor); the cores are not provided, so every
// valid request ends with kIpNotImplemented.
uint32_t w_makeScaleToGray4bppTable(IPWState* state, int32_t factorCode, uint8_t** table);
uint32_t w_scaleToGray4bpp(IPWState* state, pixr* src, int32_t factorCode, uint8_t* table,
                           pixr** out);

// ---- histograms (prxform1) ----
// Counters: 2^depth 32-bit counts (depth 4 or 8), class-0 calloc, freed by the caller through
// the class-0 free hook.  The counting cores are not provided, so every valid request ends
// with kIpNotImplemented and *counts stays null.
uint32_t w_histoRect(IPWState* state, pixr* src, IPRect* rect, uint32_t** counts);
uint32_t w_histoSubSampled(IPWState* state, pixr* src, IPRect* rect, int32_t step,
                           uint32_t** counts);
uint32_t w_histoMaskRect(IPWState* state, pixr* src, pixr* mask, IPRect* rect, uint32_t** counts);

#endif  // MRC_IMAGELIB_PIXR_H_
