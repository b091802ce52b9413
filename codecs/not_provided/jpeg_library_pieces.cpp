// jpeg_library_pieces.cpp: the pieces of the JPEG library that this system leaves out: the
// progressive decoder, the merged upsampler, the reduced-size inverse transforms and the forward
// transform.  Each answers kIpNotImplemented (kJdxNotProvided) and does nothing else: a
// progressive stream fails at the start of decompression, a scaled output or a block smoothing
// step at its first block; the merged upsampler is never selected.
//
//   jinit_phuff_decoder, jinit_merged_upsampler, jpeg_idct_4x4, jpeg_idct_2x2, jpeg_idct_1x1,
//   jpeg_fdct_islow

#include "codecs/not_provided/not_provided.h"

uint32_t jinit_phuff_decoder(IPWState*, jpeg_decompress_struct*) {
  return kIpNotImplemented;
}
uint32_t jinit_merged_upsampler(IPWState*, jpeg_decompress_struct*) {
  return kIpNotImplemented;
}
uint32_t jpeg_idct_4x4(IPWState*, jpeg_decompress_struct*) {
  return kIpNotImplemented;
}
uint32_t jpeg_idct_2x2(IPWState*, jpeg_decompress_struct*) {
  return kIpNotImplemented;
}
uint32_t jpeg_idct_1x1(IPWState*, jpeg_decompress_struct*) {
  return kIpNotImplemented;
}
uint32_t jpeg_fdct_islow(IPWState*, const uint8_t*, int32_t*) {
  return kIpNotImplemented;
}
