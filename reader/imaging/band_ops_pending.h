// band_ops_pending.h: the band-path operations of the image library that the render path
// calls and that the library does not provide yet.  Until it does, each answers 6 ("Function
// is not implemented"), which the reader reports as ZK_RESULT_NOTIMPLEMENTED; with the library's
// own operations in place this header goes and the calls take the library's names.

#ifndef MRC_READER_BAND_OPS_PENDING_H_
#define MRC_READER_BAND_OPS_PENDING_H_

#include <cstdint>

#include "imagelib/pixr.h"

struct RescaleTables;
struct AreaMapTable;
struct ScaleToGrayArbTable;
struct OrderedDitherTables;

namespace pending {

inline constexpr uint32_t kNotProvided = 6;

inline uint32_t w_rescalePixr(IPWState*, pixr*, int32_t, int32_t, pixr**) {
  return kNotProvided;
}
inline uint32_t w_rescalePixrGray(IPWState*, pixr*, int32_t, int32_t, pixr**) {
  return kNotProvided;
}
inline uint32_t w_makeRescaleTables(IPWState*, pixr*, int32_t, int32_t, RescaleTables**) {
  return kNotProvided;
}
inline uint32_t w_freeRescaleTables(IPWState*, RescaleTables**) {
  return kNotProvided;
}
inline uint32_t w_rescaleWithTables(IPWState*, pixr*, IPRect*, RescaleTables*, pixr**) {
  return kNotProvided;
}
inline uint32_t w_makeAreaMapTable(IPWState*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                   int32_t, AreaMapTable**) {
  return kNotProvided;
}
inline uint32_t w_makeScaleToGrayArbTable(IPWState*, AreaMapTable*, int32_t, int32_t, int32_t,
                                          pixr*, ScaleToGrayArbTable**) {
  return kNotProvided;
}
inline uint32_t w_scaleToGrayArbBand(IPWState*, pixr*, int32_t, int32_t, AreaMapTable*,
                                     ScaleToGrayArbTable*, pixr*) {
  return kNotProvided;
}
inline uint32_t w_scaleToGrayArb(IPWState*, pixr*, int32_t, AreaMapTable*, ScaleToGrayArbTable*,
                                 pixr*) {
  return kNotProvided;
}
inline uint32_t w_freeAreaMapTable(IPWState*, AreaMapTable**) {
  return kNotProvided;
}
inline uint32_t w_freeScaleToGrayArbTable(IPWState*, ScaleToGrayArbTable**) {
  return kNotProvided;
}
inline uint32_t w_grayBinarySelBand(IPWState*, pixr*, pixr*, pixr*, int32_t, int32_t, pixr**) {
  return kNotProvided;
}
inline uint32_t w_grayBinaryOp(IPWState*, pixr*, pixr*, uint32_t, pixr**) {
  return kNotProvided;
}
inline uint32_t w_pasteThroughMask(IPWState*, int32_t, int32_t, pixr*, int32_t, int32_t, pixr*,
                                   int32_t, int32_t, int32_t, int32_t, pixr*) {
  return kNotProvided;
}
inline uint32_t w_applyLut(IPWState*, pixr*, const uint8_t*, pixr**) {
  return kNotProvided;
}
inline uint32_t w_convert1To8bpp(IPWState*, pixr*, int32_t, pixr**) {
  return kNotProvided;
}
inline uint32_t w_convert4To8bpp(IPWState*, pixr*, pixr**) {
  return kNotProvided;
}
inline uint32_t w_convert8To4bpp(IPWState*, pixr*, pixr**) {
  return kNotProvided;
}
inline uint32_t w_rgbToGray(IPWState*, pixr*, pixr**) {
  return kNotProvided;
}
inline uint32_t w_expandColormap(IPWState*, pixr*, IPRect*, PixrColormap*, pixr**) {
  return kNotProvided;
}
inline uint32_t w_makeOrderedDitherTables(IPWState*, int32_t, int32_t, int32_t, const uint8_t*,
                                          const uint8_t*, const uint8_t*, OrderedDitherTables**) {
  return kNotProvided;
}
inline uint32_t w_orderedDitherTo8bpp(IPWState*, pixr*, IPRect*, int32_t, int32_t,
                                      OrderedDitherTables*, pixr*) {
  return kNotProvided;
}
inline uint32_t w_orderedDitherTo4bpp(IPWState*, pixr*, IPRect*, int32_t, int32_t,
                                      OrderedDitherTables*, const uint8_t*, pixr*) {
  return kNotProvided;
}
inline uint32_t w_expandBinary(IPWState*, pixr*, int32_t, pixr**) {
  return kNotProvided;
}
inline uint32_t w_subsample(IPWState*, pixr*, int32_t, pixr**) {
  return kNotProvided;
}

}  // namespace pending

#endif  // MRC_READER_BAND_OPS_PENDING_H_
