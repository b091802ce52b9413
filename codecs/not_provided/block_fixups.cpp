// block_fixups.cpp: the fix-up functions of the token record's blocks, which would repair a
// block's internal pointers after its ring was moved.  Nothing in this system moves a ring, so
// none is provided: each answers kIpNotImplemented and does nothing else.  They exist so that
// every registered block can name one.
//
//   ip_fixupTCCompressionInfoPtrs, ip_fixupSymbolArrayPtrs, ip_fixupTCSymbolTablePtrs,
//   ip_fixupScanLinePtrs, ip_fixupTCGroupRunPtrs, ip_fixupTCSymbolPtrs,
//   ip_fixupTCScanLineArrayPtrs, ip_fixupCCSymbolPtrs

#include "codecs/not_provided/not_provided.h"

#define MRC_TC_FIXUP(name)                   \
  uint32_t name(IPWState*, TCBlockHeader*) { \
    return kIpNotImplemented;                \
  }
MRC_TC_FIXUP(ip_fixupTCCompressionInfoPtrs)
MRC_TC_FIXUP(ip_fixupSymbolArrayPtrs)
MRC_TC_FIXUP(ip_fixupTCSymbolTablePtrs)
MRC_TC_FIXUP(ip_fixupScanLinePtrs)
MRC_TC_FIXUP(ip_fixupTCGroupRunPtrs)
MRC_TC_FIXUP(ip_fixupTCSymbolPtrs)
MRC_TC_FIXUP(ip_fixupTCScanLineArrayPtrs)
MRC_TC_FIXUP(ip_fixupCCSymbolPtrs)
#undef MRC_TC_FIXUP
