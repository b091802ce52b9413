// pixr.h: the image record pixr, its colormap and rectangle records, and the image operations.
//
// A pixr is one image: width x height pixels of 1, 2, 4, 8, 16 or 32 bits, stored row by row as
// 32-bit words in native word order with the leftmost pixel in the most significant bits, so
// that at 8 bits pixel x of a row is byte x ^ 3 on this machine (byte order 0).  A framed image
// carries 32 pixels of margin on every side inside the same buffer; operations keep the frame 0.
// A multi-channel image is one record holding pointers to its one-channel records.  Records
// over one pixel buffer form a ring; the last of them to go frees the buffer.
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
#include "imagelib/shrpixr.h"

// ---- records ----

// The colour map of a palette image.  Record and entries are two class-0 blocks.
struct PixrColormap {
  uint16_t count;     // number of entries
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
// Frame must be 0 or 32 and depth 1, 2, 4, 8, 16 or 32 (else 2), checked in that order.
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
// space is 1 or 2, else channel 0; 12 for a one-channel record or an index beyond the count.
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
// the buffers.  Answers 8 for a depth other than 1, 2, 4, 8, 16 or unequal depths, 2 for a
// negative size after the start clipping, else 0 (also when nothing is drawn).
uint32_t i_rasterop(IPWState* state, uint8_t* dst, int32_t dstWidth, int32_t dstHeight,
                    int32_t dstXoff, int32_t dstYoff, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t depth, int32_t dstBytesPerLine, uint32_t op,
                    const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t sy,
                    int32_t srcXoff, int32_t srcYoff, int32_t srcDepth, int32_t srcBytesPerLine);

// ---- the validating raster operation and pixels (rast1) ----
// Validates dst and src (byte order 0, one or three channels, either frame) and runs the engine
// per channel with each channel's framed size as clip limits and its frame as offsets; unequal
// channel counts give 111.  Zero width or height does nothing and answers 0.
uint32_t w_rasterop(IPWState* state, int32_t sx, int32_t sy, pixr* src, uint32_t op, int32_t dx,
                    int32_t dy, int32_t width, int32_t height, pixr* dst);
uint32_t w_getPixel(IPWState* state, pixr* p, int32_t x, int32_t y, uint32_t* value);
// Writes the pixel in every channel (depth 1 or 8); 100 outside the image.
uint32_t w_setPixel(IPWState* state, pixr* p, int32_t x, int32_t y, uint32_t value);
uint32_t w_rasterLine(IPWState* state, pixr* p, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      uint32_t value);
uint32_t w_drawRectOutline(IPWState* state, pixr* p, IPRect* rect, int32_t thickness,
                           uint32_t value);
// The line core: not provided, answers 6.
uint32_t i_rasterLine(IPWState* state, uint8_t* data, int32_t framedWidth, int32_t framedHeight,
                      int32_t depth, int32_t bytesPerLine, int32_t xoff, int32_t yoff, int32_t x0,
                      int32_t y0, int32_t x1, int32_t y1, uint32_t value);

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
// Not provided: answer 6.
uint32_t w_addFrame(IPWState* state, pixr* src, pixr** out);
uint32_t w_removeFrame(IPWState* state, pixr* src, pixr** out);
uint32_t w_addBorder(IPWState* state, pixr* src, int32_t border, pixr** out);

// ---- pixel-interleaved buffers (pcconv) ----
// A pc buffer holds the converted rows bottom row first.  One channel: each row the image row's
// words with their bytes reversed (inverted when asked), (width x depth + 31) / 32 x 4 bytes.
// Three 8-bit channels: three bytes per pixel, (24 x width + 31) / 32 x 4 bytes per row.
// rowCount 0 converts the whole image; a range outside the image gives 100.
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

#endif  // MRC_IMAGELIB_PIXR_H_
