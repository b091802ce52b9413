// refinement.cpp: refinement, which the library does not provide.
//
// Generic refinement region segments (types 40, 42 and 43) have handlers of their own, and the
// symbol dictionary and the text region call the refinement functions when a segment asks for
// refinement or aggregation; each answers kJb2NotProvided and does nothing else, so such a
// segment is refused with kJb2NotProvided at its first refinement call and nothing is drawn.
//
//   jb2DecodeGenRefReg, jb2FreeGenRefRegSegment, jb2RenderGenRefReg, jb2RenderGenRefRegIntoPage,
//   jb2DecodeRABParams, jb2RABContextsNeeded, jb2ArithDecodeRefinement

#include "jbig2/not_provided/not_provided.h"

int32_t jb2DecodeGenRefReg(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**) {
  return kJb2NotProvided;
}
void jb2FreeGenRefRegSegment(Jb2Segment*, VekState*) {}
int32_t jb2RenderGenRefReg(Jb2File*, Jb2Segment*) {
  return kJb2NotProvided;
}
int32_t jb2RenderGenRefRegIntoPage(Jb2File*, Jb2Segment*, VekImage*) {
  return kJb2NotProvided;
}
int32_t jb2DecodeRABParams(Jb2File*, DataSource*, uint8_t*, uint32_t*) {
  return kJb2NotProvided;
}
int32_t jb2RABContextsNeeded(const uint8_t*) {
  return kJb2NotProvided;
}
int32_t jb2ArithDecodeRefinement(uint32_t*, int32_t, int32_t, int32_t, const Jb2Symbol*, int32_t,
                                 int32_t, const uint8_t*, uint8_t*, uint8_t, Jb2File*, MqDecoder*) {
  return kJb2NotProvided;
}
