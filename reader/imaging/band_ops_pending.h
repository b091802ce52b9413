// band_ops_pending.h: the band-path operations of the image library that the render path
// calls and that the library does not provide yet.  Until it does, each answers 6 ("Function
// is not implemented"), which the reader reports as ZK_RESULT_NOTIMPLEMENTED; with the library's
// own operations in place this header goes and the calls take the library's names.

#ifndef MRC_READER_BAND_OPS_PENDING_H_
#define MRC_READER_BAND_OPS_PENDING_H_

#include <cstdint>

#include "imagelib/pixr.h"

struct OrderedDitherTables;

namespace pending {

inline constexpr uint32_t kNotProvided = 6;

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
