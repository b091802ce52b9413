// mq_coder.cpp: the MQ arithmetic encoder and decoder, which the library does not provide.
//
// Each function ignores its arguments and does nothing.  The decoder's decision answers 6,
// which a caller would take for a set bit, and its second finishing form answers NULL, which
// makes the hand-back to the byte source fail with kJb2NullPointer: so no segment handler
// decodes with it.  Arithmetic-coded regions and dictionaries are refused with
// kJb2NotProvided before a decoder is started, and nothing is drawn.
//
//   dsInitVekEncode_MQEncoder, dsFinalVekEncode_MQEncoder, VekEncode_mqeInit,
//   VekEncode_mqeEncode, VekEncode_mqeFlush, VekEncode_mqdInit, VekEncode_mqdDecode,
//   VekEncode_mqdEndSeen, VekEncode_mqdFinish, VekEncode_mqdInitSW, VekEncode_mqdDecodeSW,
//   VekEncode_mqdEndSeenSW, VekEncode_mqdFinishSW

#include "jbig2/not_provided/not_provided.h"

void dsInitVekEncode_MQEncoder(DataSink*, MqEncoder*) {}
int32_t dsFinalVekEncode_MQEncoder(DataSink*, MqEncoder*) {
  return kJb2NotProvided;
}
void VekEncode_mqeInit(MqEncoder*) {}
uint8_t VekEncode_mqeEncode(MqEncoder*, uint8_t*, int32_t) {
  return kJb2MqNotProvided;
}
uint8_t VekEncode_mqeFlush(MqEncoder*) {
  return kJb2MqNotProvided;
}
void VekEncode_mqdInit(MqDecoder*, const uint8_t*, uint32_t, MqFillFn, void*, VekState*) {}
int32_t VekEncode_mqdDecode(MqDecoder*, uint8_t*) {
  return kJb2NotProvided;
}
uint8_t VekEncode_mqdEndSeen(MqDecoder*) {
  return kJb2MqNotProvided;
}
int32_t VekEncode_mqdFinish(MqDecoder*) {
  return kJb2Ok;
}
void VekEncode_mqdInitSW(MqDecoder*, const uint8_t*, uint32_t, MqFillFn, void*, VekState*) {}
int32_t VekEncode_mqdDecodeSW(MqDecoder*, uint8_t*) {
  return kJb2NotProvided;
}
uint8_t VekEncode_mqdEndSeenSW(MqDecoder*) {
  return kJb2MqNotProvided;
}
const uint8_t* VekEncode_mqdFinishSW(MqDecoder*) {
  return nullptr;
}
