// not_provided.cpp: the segment handlers of codings the library does not provide.
//
// Pattern dictionaries, halftone regions and generic refinement regions answer
// kJb2NotProvided and draw nothing; so do arithmetic-coded generic regions, symbol
// dictionaries and text regions, in their own handlers.
//
//   jb2DecodeHTDict, jb2DecodeHTReg, jb2RenderHTReg, jb2RenderHTRegIntoPage,
//   jb2DecodeGenRefReg, jb2RenderGenRefReg, jb2RenderGenRefRegIntoPage

#include "jbig2/jb2.h"

int32_t jb2DecodeHTDict(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**) {
  return kJb2NotProvided;
}
int32_t jb2DecodeHTReg(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**) {
  return kJb2NotProvided;
}
int32_t jb2RenderHTReg(Jb2File*, Jb2Segment*) { return kJb2NotProvided; }
int32_t jb2RenderHTRegIntoPage(Jb2File*, Jb2Segment*, VekImage*) { return kJb2NotProvided; }
int32_t jb2DecodeGenRefReg(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**) {
  return kJb2NotProvided;
}
int32_t jb2RenderGenRefReg(Jb2File*, Jb2Segment*) { return kJb2NotProvided; }
int32_t jb2RenderGenRefRegIntoPage(Jb2File*, Jb2Segment*, VekImage*) { return kJb2NotProvided; }
