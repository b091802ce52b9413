// text_segments.cpp: symbol dictionaries, text regions and tables segments.
//
// Not decoded yet: each answers kJb2NotProvided.

#include "jbig2/jb2.h"

// Each decode and render entry point returns at once without touching its arguments, so the
// caller's output pointer keeps its old value and the page stays undrawn. The free functions are
// empty because nothing is allocated here.
int32_t jb2DecodeHuffTable(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**) {
  return kJb2NotProvided;
}
void jb2FreeHuffTableSegment(Jb2Segment*, VekState*) {}
int32_t jb2DecodeSymDict(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**) {
  return kJb2NotProvided;
}
void jb2FreeSymDictSegment(Jb2Segment*, VekState*) {}
int32_t jb2DecodeSymReg(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**) {
  return kJb2NotProvided;
}
void jb2FreeSymRegSegment(Jb2Segment*, VekState*) {}
int32_t jb2RenderSymReg(Jb2File*, Jb2Segment*) { return kJb2NotProvided; }
int32_t jb2RenderSymRegIntoPage(Jb2File*, Jb2Segment*, VekImage*) { return kJb2NotProvided; }
