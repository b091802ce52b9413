// strel_sets.h: the shared driver of the two predefined element sets (strel1, strel11).

#ifndef MRC_IMAGELIB_STRELSETS_H_
#define MRC_IMAGELIB_STRELSETS_H_

#include <cstddef>
#include <cstdint>

#include "imagelib/strel.h"

// Takes one reference to each id of the set, once per state (flag); on a failure after the
// first id drops the references taken so far.  Reports under unitFile.
uint32_t wp_makeStrelSet(IPWState* state, const int32_t* ids, size_t count,
                         uint32_t StrelMgr::*flag, const char* unitFile);
// Drops one reference to each id of the set, stopping at the first failure; clears the flag.
uint32_t wp_freeStrelSet(IPWState* state, const int32_t* ids, size_t count,
                         uint32_t StrelMgr::*flag, const char* unitFile);

#endif  // MRC_IMAGELIB_STRELSETS_H_
