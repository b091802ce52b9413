// TEMPORARY (never lands): stubs answering 6 until the library provides these.
#include "reader/imaging/pending_ops.h"
// Fallback definitions that let the reader link before the library has these operations. They
// ignore their arguments, touch no output and answer 6, so a caller sees an ordinary library
// failure. Being weak, each gives way at link time to a normal definition with the same name and
// parameter types.
__attribute__((weak)) uint32_t w_rescalePixr(IPWState*, pixr*, int32_t, int32_t, pixr**) { return 6; }
__attribute__((weak)) uint32_t w_rescalePixrGray(IPWState*, pixr*, int32_t, int32_t, pixr**) { return 6; }
__attribute__((weak)) uint32_t w_makeRescaleTables(IPWState*, pixr*, int32_t, int32_t, RescaleTables**) { return 6; }
// The pointer is not cleared here; ScaleState::FreeRescaleTables nulls its member itself and
// ignores the answer.
__attribute__((weak)) uint32_t w_freeRescaleTables(IPWState*, RescaleTables**) { return 6; }
__attribute__((weak)) uint32_t w_rescaleWithTables(IPWState*, pixr*, IPRect*, RescaleTables*, pixr**) { return 6; }
__attribute__((weak)) uint32_t w_makeAreaMapTable(IPWState*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, AreaMapTable**) { return 6; }
// The out pointer stays as it was, so a caller must not read it after a 6 unless it set it
// beforehand.
__attribute__((weak)) uint32_t w_makeScaleToGrayArbTable(IPWState*, AreaMapTable*, int32_t, int32_t, int32_t, pixr*, ScaleToGrayArbTable**) { return 6; }
// The destination record is left unchanged, so its earlier pixels remain.
__attribute__((weak)) uint32_t w_scaleToGrayArbBand(IPWState*, pixr*, int32_t, int32_t, AreaMapTable*, ScaleToGrayArbTable*, pixr*) { return 6; }
__attribute__((weak)) uint32_t w_scaleToGrayArb(IPWState*, pixr*, int32_t, AreaMapTable*, ScaleToGrayArbTable*, pixr*) { return 6; }
// ScaleState reaches this only with a non-null map, which the stub above cannot have produced.
__attribute__((weak)) uint32_t w_freeAreaMapTable(IPWState*, AreaMapTable**) { return 6; }
__attribute__((weak)) uint32_t w_freeScaleToGrayArbTable(IPWState*, ScaleToGrayArbTable**) { return 6; }
__attribute__((weak)) uint32_t w_grayBinarySelBand(IPWState*, pixr*, pixr*, pixr*, int32_t, int32_t, pixr**) { return 6; }
__attribute__((weak)) uint32_t w_grayBinaryOp(IPWState*, pixr*, pixr*, uint32_t, pixr**) { return 6; }
__attribute__((weak)) uint32_t w_pasteThroughMask(IPWState*, int32_t, int32_t, pixr*, int32_t, int32_t, pixr*, int32_t, int32_t, int32_t, int32_t, pixr*) { return 6; }
__attribute__((weak)) uint32_t w_applyLut(IPWState*, pixr*, const uint8_t*, pixr**) { return 6; }
__attribute__((weak)) uint32_t w_convert1To8bpp(IPWState*, pixr*, int32_t, pixr**) { return 6; }
__attribute__((weak)) uint32_t w_convert4To8bpp(IPWState*, pixr*, pixr**) { return 6; }
__attribute__((weak)) uint32_t w_convert8To4bpp(IPWState*, pixr*, pixr**) { return 6; }
__attribute__((weak)) uint32_t w_rgbToGray(IPWState*, pixr*, pixr**) { return 6; }
__attribute__((weak)) uint32_t w_expandColormap(IPWState*, pixr*, IPRect*, PixrColormap*, pixr**) { return 6; }
// A C++ linker name includes the parameter types, so changing one here or in the header without
// the other leaves the call unresolved.
__attribute__((weak)) uint32_t w_makeOrderedDitherTables(IPWState*, int32_t, int32_t, int32_t, const uint8_t*, const uint8_t*, const uint8_t*, OrderedDitherTables**) { return 6; }
__attribute__((weak)) uint32_t w_orderedDitherTo8bpp(IPWState*, pixr*, IPRect*, int32_t, int32_t, OrderedDitherTables*, pixr*) { return 6; }
__attribute__((weak)) uint32_t w_orderedDitherTo4bpp(IPWState*, pixr*, IPRect*, int32_t, int32_t, OrderedDitherTables*, const uint8_t*, pixr*) { return 6; }
__attribute__((weak)) uint32_t w_expandBinary(IPWState*, pixr*, int32_t, pixr**) { return 6; }
__attribute__((weak)) uint32_t w_subsample(IPWState*, pixr*, int32_t, pixr**) { return 6; }
