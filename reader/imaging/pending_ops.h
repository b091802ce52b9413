// TEMPORARY (never lands): declarations of the band-path library operations until the image
// library provides them in imagelib/pixr.h.
#ifndef MRC_READER_PENDING_OPS_H_
#define MRC_READER_PENDING_OPS_H_
#include <cstdint>
#include "imagelib/pixr.h"
// Declares the rescaling, reduction, mask, conversion and dither operations that the reader calls
// on pixel records. The table types stay incomplete, so callers hold them by pointer and pass them
// from a make call to the drawing calls and on to a free call. Callers take a return of 0 as
// success and any other value as a library error code.
struct RescaleTables;
struct AreaMapTable;
struct ScaleToGrayArbTable;
uint32_t w_rescalePixr(IPWState*, pixr* src, int32_t w, int32_t h, pixr** out);
uint32_t w_rescalePixrGray(IPWState*, pixr* src, int32_t w, int32_t h, pixr** out);
// ScaleState passes a null table pointer and keeps the result for several renderings.
uint32_t w_makeRescaleTables(IPWState*, pixr* src, int32_t w, int32_t h, RescaleTables** t);
uint32_t w_freeRescaleTables(IPWState*, RescaleTables** t);
uint32_t w_rescaleWithTables(IPWState*, pixr* src, IPRect* rect, RescaleTables* t, pixr** out);
// ScaleState passes the output size as the numerators and the source size as the denominators, so
// 500 over 2000 reduces to a quarter.
uint32_t w_makeAreaMapTable(IPWState*, int32_t xNum, int32_t xDen, int32_t yNum, int32_t yDen,
                            int32_t bits, int32_t maxW, int32_t maxH, AreaMapTable** out);
// first and count are columns of the destination, and targetWidth is the full output width they
// are cut from. The area map must be built first and must be the one this table is used with.
uint32_t w_makeScaleToGrayArbTable(IPWState*, AreaMapTable* a, int32_t first, int32_t count,
                                   int32_t targetWidth, pixr* src, ScaleToGrayArbTable** out);
uint32_t w_scaleToGrayArbBand(IPWState*, pixr* src, int32_t firstRow, int32_t rowCount,
                              AreaMapTable* a, ScaleToGrayArbTable* c, pixr* dst);
uint32_t w_scaleToGrayArb(IPWState*, pixr* src, int32_t firstRow, AreaMapTable* a,
                          ScaleToGrayArbTable* c, pixr* dst);
// Takes the address of the pointer. Free the scale-to-grey table built on the map before the map
// itself.
uint32_t w_freeAreaMapTable(IPWState*, AreaMapTable** a);
uint32_t w_freeScaleToGrayArbTable(IPWState*, ScaleToGrayArbTable** c);
uint32_t w_grayBinarySelBand(IPWState*, pixr* bg, pixr* fg, pixr* mask, int32_t first,
                             int32_t count, pixr** out);
uint32_t w_grayBinaryOp(IPWState*, pixr* image, pixr* mask, uint32_t op, pixr** out);
uint32_t w_pasteThroughMask(IPWState*, int32_t sx, int32_t sy, pixr* src, int32_t mx, int32_t my,
                            pixr* mask, int32_t dx, int32_t dy, int32_t w, int32_t h, pixr* dst);
uint32_t w_applyLut(IPWState*, pixr* src, const uint8_t* table, pixr** out);
uint32_t w_convert1To8bpp(IPWState*, pixr* src, int32_t invert, pixr** out);
uint32_t w_convert4To8bpp(IPWState*, pixr* src, pixr** out);
uint32_t w_convert8To4bpp(IPWState*, pixr* src, pixr** out);
uint32_t w_rgbToGray(IPWState*, pixr* rgb, pixr** out);
uint32_t w_expandColormap(IPWState*, pixr* src, IPRect* rect, PixrColormap* cmap, pixr** out);
struct OrderedDitherTables;
// The levels are per channel, 2 or 6 in ScaleState. No matching free call is declared here;
// ScaleState releases the tables with ip_freeHeader.
uint32_t w_makeOrderedDitherTables(IPWState*, int32_t levelsR, int32_t levelsG, int32_t levelsB,
                                   const uint8_t* mapR, const uint8_t* mapG, const uint8_t* mapB,
                                   OrderedDitherTables** tables);
uint32_t w_orderedDitherTo8bpp(IPWState*, pixr* src, IPRect* rect, int32_t dx, int32_t dy,
                               OrderedDitherTables* tables, pixr* target);
// Unlike the 8-bit form, this one also takes an index table.
uint32_t w_orderedDitherTo4bpp(IPWState*, pixr* src, IPRect* rect, int32_t dx, int32_t dy,
                               OrderedDitherTables* tables, const uint8_t* indexTable,
                               pixr* target);
uint32_t w_expandBinary(IPWState*, pixr* src, int32_t factor, pixr** out);
uint32_t w_subsample(IPWState*, pixr* src, int32_t factor, pixr** out);
#endif
