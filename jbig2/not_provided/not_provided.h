// not_provided.h: the operations of the JBIG2 library that this system does not provide.
//
// Each keeps an interface of a facility the library does not provide: it ignores its arguments,
// does nothing and answers the value its comment gives (mostly kJb2NotProvided, 6).  Their
// records (DataSink, MqDecoder, MqEncoder) are in jb2.h.  The bodies live in this folder, one
// file per facility (README.md).

#ifndef MRC_JBIG2_NOT_PROVIDED_NOT_PROVIDED_H_
#define MRC_JBIG2_NOT_PROVIDED_NOT_PROVIDED_H_

#include <cstdint>

#include "jbig2/jb2.h"

// ---- refinement (refinement.cpp) ----
// Generic refinement region segments (types 40, 42, 43) and refinement in symbol dictionaries
// and text regions.  kJb2NotProvided.
int32_t jb2DecodeGenRefReg(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
void jb2FreeGenRefRegSegment(Jb2Segment*, VekState*);  // nothing
int32_t jb2RenderGenRefReg(Jb2File*, Jb2Segment*);
int32_t jb2RenderGenRefRegIntoPage(Jb2File*, Jb2Segment*, VekImage*);
int32_t jb2DecodeRABParams(Jb2File* file, DataSource* source, uint8_t* templateAndAT,
                           uint32_t* consumed);
int32_t jb2RABContextsNeeded(const uint8_t* templateAndAT);
int32_t jb2ArithDecodeRefinement(uint32_t* words, int32_t width, int32_t height,
                                 int32_t wordsPerRow, const Jb2Symbol* reference, int32_t dx,
                                 int32_t dy, const uint8_t* templateAndAT, uint8_t* contexts,
                                 uint8_t TPGRON, Jb2File* file, MqDecoder* mq);

// ---- halftones (halftone.cpp) ----
// Halftone regions (types 20, 22, 23) and pattern dictionaries (type 16).  kJb2NotProvided; the
// free handlers do nothing.
int32_t jb2DecodeHTDict(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
void jb2FreeHTDictSegment(Jb2Segment*, VekState*);
int32_t jb2DecodeHTReg(Jb2File*, DataSource*, Jb2Segment*, Jb2Segment**);
void jb2FreeHTRegSegment(Jb2Segment*, VekState*);
int32_t jb2RenderHTReg(Jb2File*, Jb2Segment*);
int32_t jb2RenderHTRegIntoPage(Jb2File*, Jb2Segment*, VekImage*);

// ---- the data sink (data_sink.cpp) ----
// Every operation that would move bytes to the sink answers kJb2NotProvided.
int32_t _dsPutc(DataSink* sink, uint8_t byte);  // the full-window path of one-byte writes
int32_t dsWrite(DataSink* sink, uint32_t n, const uint8_t* bytes);
int32_t dsMark(DataSink* sink, uint32_t n, uint32_t* mark);
int32_t dsFillMark(DataSink* sink, uint32_t mark, uint32_t n, const uint8_t* bytes);
void dsResetCount(DataSink* sink);                  // nothing
int32_t dsCount(DataSink* sink, uint32_t* count);   // kJb2NotProvided, count untouched
void dsAdjustCount(DataSink* sink, int32_t delta);  // nothing
int32_t jb2SimpleDataSinkMark(DataSink* sink, uint32_t n, uint32_t* mark);
int32_t jb2SimpleDataSinkFillmark(DataSink* sink, uint32_t mark, uint32_t n, const uint8_t* bytes);
int32_t jb2NewMemoryDataSink(VekState* state, DataSink** out);  // *out untouched
int32_t jb2CloseMemoryDataSink(DataSink* sink, uint8_t** bytes, uint32_t* length);

// ---- the MQ arithmetic coder (mq_coder.cpp) ----
// The decoder's decision answers 6, which is no decision (0 or 1), and its second finishing
// form answers NULL: no handler of the library decodes with it.
void dsInitVekEncode_MQEncoder(DataSink* sink, MqEncoder* encoder);      // nothing
int32_t dsFinalVekEncode_MQEncoder(DataSink* sink, MqEncoder* encoder);  // kJb2NotProvided
void VekEncode_mqeInit(MqEncoder* encoder);                              // nothing
uint8_t VekEncode_mqeEncode(MqEncoder* encoder, uint8_t* context, int32_t decision);
uint8_t VekEncode_mqeFlush(MqEncoder* encoder);
void VekEncode_mqdInit(MqDecoder* decoder, const uint8_t* data, uint32_t length, MqFillFn fill,
                       void* fillContext, VekState* state);         // nothing
int32_t VekEncode_mqdDecode(MqDecoder* decoder, uint8_t* context);  // 6
uint8_t VekEncode_mqdEndSeen(MqDecoder* decoder);
int32_t VekEncode_mqdFinish(MqDecoder* decoder);  // 0
void VekEncode_mqdInitSW(MqDecoder* decoder, const uint8_t* data, uint32_t length, MqFillFn fill,
                         void* fillContext, VekState* state);         // nothing
int32_t VekEncode_mqdDecodeSW(MqDecoder* decoder, uint8_t* context);  // 6
uint8_t VekEncode_mqdEndSeenSW(MqDecoder* decoder);
const uint8_t* VekEncode_mqdFinishSW(MqDecoder* decoder);  // NULL

// ---- pixel bodies of image files (image_bodies.cpp) ----
// Each answers kJb2NotProvided and does nothing, so no file is read or written in full.
int32_t VekImage_loadRaw(VekImage* image, PlatFile* stream);
int32_t VekImage_loadRawF(VekImage* image, PlatFile* stream);
int32_t VekImage_readGrayRaw(VekImage* image, PlatFile* stream);
int32_t VekImage_readFloatRaw(VekImage* image, PlatFile* stream);
int32_t VekImage_readRGBRaw(VekImage* image, PlatFile* stream);
int32_t VekImage_readDoubleRaw(VekImage* image, PlatFile* stream);
int32_t VekImage_readLongRaw(VekImage* image, PlatFile* stream);
int32_t VekImage_readShortRaw(VekImage* image, PlatFile* stream);
int32_t VekImage_readRGBFloatRaw(VekImage* image, PlatFile* stream);
int32_t VekImage_readPackedRaw(VekImage* image, PlatFile* stream);
int32_t VekImage_saveRaw_(const VekImage* image, PlatFile* stream);
int32_t VekImage_saveRawF_(const VekImage* image, PlatFile* stream);
int32_t VekImage_saveGrayRaw(const VekImage* image, PlatFile* stream);
int32_t VekImage_saveFloatRaw(const VekImage* image, PlatFile* stream);
int32_t VekImage_saveRGBRaw(const VekImage* image, PlatFile* stream);
int32_t VekImage_saveDoubleRaw(const VekImage* image, PlatFile* stream);
int32_t VekImage_saveBinaryRaw(const VekImage* image, PlatFile* stream);
int32_t VekImage_saveLongRaw(const VekImage* image, PlatFile* stream);
int32_t VekImage_saveShortRaw(const VekImage* image, PlatFile* stream);
int32_t VekImage_saveRGBFloatRaw(const VekImage* image, PlatFile* stream);
int32_t VekImage_savePackedRaw(const VekImage* image, PlatFile* stream);

#endif  // MRC_JBIG2_NOT_PROVIDED_NOT_PROVIDED_H_
