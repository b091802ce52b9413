// lut_builders.cpp: builders of lookup and permutation tables that this system does not provide:
// colormap-to-colour-cube tables, brightness-contrast and linear tables, the 1-bit reduction
// tables of the bilevel subsampling by 2 and 4, byte permutations and rotation tables.  Each
// answers kIpNotImplemented and does nothing else; no table is made.
//
//   w_cMapToLut, w_makeBrightnessContrastTable, w_makeLinearTable, ip_makeRedLUT2,
//   ip_makeRedLUT4, ip_makePermuteLUT, ip_makeInvPermuteLUT, ip_make4PermuteLUT,
//   ip_makeNoInterpRotTable

#include "imagelib/not_provided/not_provided.h"

uint32_t w_cMapToLut(IPWState* state, PixrColormap* colormap, uint32_t flags, uint8_t** table) {
  return kIpNotImplemented;
}

uint32_t w_makeBrightnessContrastTable(IPWState* state, float brightness, float contrast,
                                       int32_t inputLevels, int32_t outputLevels, uint32_t flags,
                                       uint8_t** table) {
  return kIpNotImplemented;
}

uint32_t w_makeLinearTable(IPWState* state, int32_t inputLevels, int32_t outputLevels,
                           uint8_t** table) {
  return kIpNotImplemented;
}

uint32_t ip_makeRedLUT2(IPWState* state, uint8_t** table) {
  return kIpNotImplemented;
}

uint32_t ip_makeRedLUT4(IPWState* state, uint8_t** table) {
  return kIpNotImplemented;
}

uint32_t ip_makePermuteLUT(IPWState* state, uint8_t** table) {
  return kIpNotImplemented;
}

uint32_t ip_makeInvPermuteLUT(IPWState* state, uint8_t** table) {
  return kIpNotImplemented;
}

uint32_t ip_make4PermuteLUT(IPWState* state, uint8_t** table) {
  return kIpNotImplemented;
}

uint32_t ip_makeNoInterpRotTable(IPWState* state, int32_t width, int32_t height, int32_t angle,
                                 int32_t** table) {
  return kIpNotImplemented;
}
