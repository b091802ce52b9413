// compose_long_rows.cpp: the 64-bit-word ("Long") rows of MRC composition, which this system does
// not provide.  They exist for the interface: each returns nothing and does nothing, and the
// composition kernel never selects them.
//
//   ip_grayBinarySelLineLong, ip_grayBinarySelLineLongNoFG, ip_grayBinarySelLineLongNoBG,
//   ip_grayBinarySelLineLongNoFGNoBG, ip_gray4bppSelLineLong, ip_gray4bppSelLineLongNoFG,
//   ip_gray4bppSelLineLongNoBG, ip_gray4bppSelLineLongNoFGNoBG

#include "imagelib/not_provided/not_provided.h"

void ip_grayBinarySelLineLong(IPWState*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*,
                              int32_t, const uint32_t*) {}

void ip_grayBinarySelLineLongNoFG(IPWState*, const uint8_t*, const uint8_t*, uint8_t*, int32_t,
                                  const uint32_t*) {}

void ip_grayBinarySelLineLongNoBG(IPWState*, const uint8_t*, const uint8_t*, uint8_t*, int32_t,
                                  const uint32_t*) {}

void ip_grayBinarySelLineLongNoFGNoBG(IPWState*, const uint8_t*, uint8_t*, int32_t,
                                      const uint32_t*) {}

void ip_gray4bppSelLineLong(IPWState*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*,
                            int32_t) {}

void ip_gray4bppSelLineLongNoFG(IPWState*, const uint8_t*, const uint8_t*, uint8_t*, int32_t) {}

void ip_gray4bppSelLineLongNoBG(IPWState*, const uint8_t*, const uint8_t*, uint8_t*, int32_t) {}

void ip_gray4bppSelLineLongNoFGNoBG(IPWState*, const uint8_t*, uint8_t*, int32_t) {}
