// halftone.cpp: halftone regions and pattern dictionaries, which the library does not provide.
//
// The handlers of halftone region segments (types 20, 22 and 23) and pattern dictionaries
// (type 16) answer kJb2NotProvided and do nothing else; their free handlers do nothing.
//
//   jb2DecodeHTDict, jb2FreeHTDictSegment, jb2DecodeHTReg, jb2FreeHTRegSegment, jb2RenderHTReg,
//   jb2RenderHTRegIntoPage

#include "jbig2/not_provided/not_provided.h"

int32_t jb2DecodeHTDict(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**) {
  return kJb2NotProvided;
}
void jb2FreeHTDictSegment(Jb2Segment*, VekState*) {}
int32_t jb2DecodeHTReg(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**) {
  return kJb2NotProvided;
}
void jb2FreeHTRegSegment(Jb2Segment*, VekState*) {}
int32_t jb2RenderHTReg(Jb2File*, Jb2Segment*) {
  return kJb2NotProvided;
}
int32_t jb2RenderHTRegIntoPage(Jb2File*, Jb2Segment*, VekImage*) {
  return kJb2NotProvided;
}
