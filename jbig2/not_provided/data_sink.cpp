// data_sink.cpp: the data sink of the encoder side, which the library does not provide.
//
// Segment writers, the writing bit file and the memory sink of streamed generic regions move
// bytes to a sink through these functions; each ignores its arguments and does nothing, so
// every write fails with kJb2NotProvided at its first sink operation.
//
//   _dsPutc, dsWrite, dsMark, dsFillMark, dsResetCount, dsCount, dsAdjustCount,
//   jb2SimpleDataSinkMark, jb2SimpleDataSinkFillmark, jb2NewMemoryDataSink,
//   jb2CloseMemoryDataSink

#include "jbig2/not_provided/not_provided.h"

int32_t _dsPutc(DataSink*, uint8_t) {
  return kJb2NotProvided;
}
int32_t dsWrite(DataSink*, uint32_t, const uint8_t*) {
  return kJb2NotProvided;
}
int32_t dsMark(DataSink*, uint32_t, uint32_t*) {
  return kJb2NotProvided;
}
int32_t dsFillMark(DataSink*, uint32_t, uint32_t, const uint8_t*) {
  return kJb2NotProvided;
}
void dsResetCount(DataSink*) {}
int32_t dsCount(DataSink*, uint32_t*) {
  return kJb2NotProvided;
}
void dsAdjustCount(DataSink*, int32_t) {}
int32_t jb2SimpleDataSinkMark(DataSink*, uint32_t, uint32_t*) {
  return kJb2NotProvided;
}
int32_t jb2SimpleDataSinkFillmark(DataSink*, uint32_t, uint32_t, const uint8_t*) {
  return kJb2NotProvided;
}
int32_t jb2NewMemoryDataSink(VekState*, DataSink**) {
  return kJb2NotProvided;
}
int32_t jb2CloseMemoryDataSink(DataSink*, uint8_t**, uint32_t*) {
  return kJb2NotProvided;
}
