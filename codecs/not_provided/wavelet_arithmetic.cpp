// wavelet_arithmetic.cpp: the arithmetic-decoding entry points of the wavelet codec.  Streams
// code their bit planes with the symbol nibbles of codecs/wavelet/stream_decode.cpp; the
// arithmetic coder these entry points would front is not part of the codec, so each answers
// "not implemented" (6) and touches nothing (i_wdArithDecode by handing on ip_arithDecoding's
// answer).
//
//   i_wdArithDecode; ip_inputbits, ip_arithDecodingInit, ip_dataDecodingInit,
//   ip_arithDecoding, ip_dataDecodingTerm, ip_planetDecodingEnd

#include "codecs/not_provided/not_provided.h"

uint32_t ip_inputbits(IPWState*) {
  return kIpNotImplemented;
}

uint32_t ip_arithDecodingInit(IPWState*) {
  return kIpNotImplemented;
}

uint32_t ip_dataDecodingInit(IPWState*) {
  return kIpNotImplemented;
}

uint32_t ip_arithDecoding(IPWState*) {
  return kIpNotImplemented;
}

uint32_t ip_dataDecodingTerm(IPWState*) {
  return kIpNotImplemented;
}

uint32_t ip_planetDecodingEnd(IPWState*) {
  return kIpNotImplemented;
}

uint32_t i_wdArithDecode(IPWState* state) {
  return ip_arithDecoding(state);
}
