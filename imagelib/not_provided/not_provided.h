// not_provided.h: the operations of the image library that this system does not provide.
//
// Each exists under its name so that its callers build and run, and answers kIpNotImplemented
// (6, "Function is not implemented") and does nothing else; the row functions (names ending in
// Line) return nothing and do nothing, so their callers carry on with whatever the output rows
// held.  A caller that receives 6 treats it as any failure.  The bodies live in this folder,
// one file per topic (README.md); a function that does real work and then stops with 6 stays
// with its topic.

#ifndef MRC_IMAGELIB_NOT_PROVIDED_NOT_PROVIDED_H_
#define MRC_IMAGELIB_NOT_PROVIDED_NOT_PROVIDED_H_

#include <cstdint>

#include "imagelib/iperr.h"
#include "imagelib/ipwstate.h"

struct pixr;
struct PixrColormap;
struct Strel;

// ---- threshold (threshold.cpp) ----
// Thresholding and error diffusion of grey and colour images (unit thresh).
uint32_t w_threshold(IPWState* state, pixr* src, uint32_t low, uint32_t high, uint32_t scale,
                     pixr** out);
uint32_t w_thresholdByPixel(IPWState* state, pixr* src, pixr* thresholds, pixr** out);
uint32_t w_ditherFloyd(IPWState* state, pixr* src, uint32_t flags, const uint8_t* table,
                       pixr** out);
uint32_t w_ditherFloyd4To1(IPWState* state, pixr* src, uint32_t flags, const uint8_t* table,
                           pixr** out);
uint32_t w_ditherFloyd24ToCMap(IPWState* state, pixr* src, uint32_t flags, const uint8_t* tableR,
                               const uint8_t* tableG, const uint8_t* tableB, PixrColormap* colormap,
                               const uint8_t* colorTable, uint32_t options, int32_t outputDepth,
                               pixr** out);
uint32_t w_ditherFloyd24To8Init(IPWState* state, pixr* src, const uint8_t* tableR,
                                const uint8_t* tableG, const uint8_t* tableB, int32_t stepRows,
                                void** context);
uint32_t w_ditherFloyd24To8Process(IPWState* state, int32_t index, pixr* src, int32_t row,
                                   void* context, pixr* target);
uint32_t w_ditherFloyd24To8Finish(IPWState* state, void** context);
uint32_t w_ditherFloyd24ToCMapInit(IPWState* state, pixr* src, PixrColormap* colormap,
                                   const uint8_t* colorTable, int32_t stepRows, void** context);
uint32_t w_ditherFloyd24ToCMapProcess(IPWState* state, int32_t index, pixr* src, int32_t row,
                                      void* context, pixr* target);
uint32_t w_ditherFloyd24ToCMapFinish(IPWState* state, void** context);
uint32_t w_ditherFloydInit(IPWState* state, pixr* src, int32_t a, int32_t b, int32_t targetWidth,
                           const uint8_t* levels, int32_t stepRows, void** context);
uint32_t w_ditherFloydProcess(IPWState* state, int32_t index, pixr* src, int32_t a, int32_t row,
                              void* context, pixr* target);
uint32_t w_ditherFloydSingleProcess(IPWState* state, int32_t index, pixr* src, int32_t a,
                                    int32_t row, void* context, pixr* target);
uint32_t w_ditherFloydFinish(IPWState* state, int32_t width, int32_t height, void* context,
                             pixr* target);

// ---- binarize (binarize.cpp) ----
// Binarization (unit binarize).  The band drivers of the reader: Init yields a context and the
// result image; Band takes one band of source rows; Finish ends the context.  Row functions
// (names ending in Line) return nothing and do nothing; their arguments: source line,
// destination line, the byte offsets of the last destination word, of the last source group
// that fills one destination word and of the last source word, the four placement tables,
// packed values.
uint32_t w_binarizeInit(IPWState* state, int32_t width, int32_t height, int32_t depth, int32_t mode,
                        const uint8_t* table, uint32_t resolution, void** context, pixr** out);
uint32_t w_binarizeBand(IPWState* state, void* context, pixr* band, int32_t firstRow,
                        int32_t rowCount);
uint32_t w_binarizeFinish(IPWState* state, void** context);
uint32_t w_binarize2Init(IPWState* state, int32_t width, int32_t height, int32_t depth,
                         int32_t mode, int32_t parameter, uint32_t resolution, void** context,
                         pixr** out);
uint32_t w_binarize2Band(IPWState* state, void* context, pixr* band, int32_t firstRow,
                         int32_t rowCount);
uint32_t w_binarize2Finish(IPWState* state, void** context);
uint32_t w_binarize(IPWState* state, pixr* src, int32_t mode, pixr** out);
uint32_t w_binarize3(IPWState* state, pixr* src, int32_t mode, pixr** out);
uint32_t w_binarizeGetCurImgH(IPWState* state, void* context, int32_t* height);
uint32_t wp_setBin2StateEdgeMap(IPWState* state, void* context, pixr* edgeMap);
uint32_t w_Bin2StateTerm(IPWState* state, void** context);
void ip_toBinary128Line(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                        int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                        const uint32_t* t1, const uint32_t* t2, const uint32_t* t3);
void ip_toBinaryFrom2bppLine(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                             int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                             const uint32_t* t1, const uint32_t* t2, const uint32_t* t3);
void ip_toBinaryFrom4bppLine(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                             int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                             const uint32_t* t1, const uint32_t* t2, const uint32_t* t3);
void ip_toTwoBitsPerPixelLine(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                              int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                              const uint32_t* t1, const uint32_t* t2, const uint32_t* t3);
void ip_toBinaryThreshLine(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                           int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                           const uint32_t* t1, const uint32_t* t2, const uint32_t* t3,
                           uint32_t packedThreshold);
void ip_toBinaryBandPassLine(IPWState* state, const void* src, void* dst, int32_t lastDstOffset,
                             int32_t lastGroupOffset, int32_t lastSrcOffset, const uint32_t* t0,
                             const uint32_t* t1, const uint32_t* t2, const uint32_t* t3,
                             uint32_t packedLow, uint32_t packedBand);
void ip_toBinaryFrom4bppThreshLine(IPWState* state, const void* src, void* dst,
                                   int32_t lastDstOffset, int32_t lastGroupOffset,
                                   int32_t lastSrcOffset, const uint32_t* t0, const uint32_t* t1,
                                   const uint32_t* t2, const uint32_t* t3, uint32_t packedThreshold,
                                   uint32_t lowBits);
uint32_t i_getBinarizationTableSizes(IPWState* state, uint32_t* size);
uint32_t i_makeBinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1, uint32_t** t2,
                                  uint32_t** t3);
uint32_t i_makeInvBinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1, uint32_t** t2,
                                     uint32_t** t3);
uint32_t i_make2To1BinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1, uint32_t** t2,
                                      uint32_t** t3);
uint32_t i_make2To1InvBinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1,
                                         uint32_t** t2, uint32_t** t3);
uint32_t i_make4To1BinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1, uint32_t** t2,
                                      uint32_t** t3);
uint32_t i_make4To1InvBinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1,
                                         uint32_t** t2, uint32_t** t3);
uint32_t i_make2bppBinarizationTables(IPWState* state, uint32_t** t0, uint32_t** t1, uint32_t** t2,
                                      uint32_t** t3);
uint32_t i_make4To2bppBinarizationTable(IPWState* state, uint32_t** table);

// ---- lut builders (lut_builders.cpp) ----
// Lookup and permutation tables (unit lutgen).
uint32_t w_cMapToLut(IPWState* state, PixrColormap* colormap, uint32_t flags, uint8_t** table);
uint32_t w_makeBrightnessContrastTable(IPWState* state, float brightness, float contrast,
                                       int32_t inputLevels, int32_t outputLevels, uint32_t flags,
                                       uint8_t** table);
uint32_t w_makeLinearTable(IPWState* state, int32_t inputLevels, int32_t outputLevels,
                           uint8_t** table);
uint32_t ip_makeRedLUT2(IPWState* state, uint8_t** table);
uint32_t ip_makeRedLUT4(IPWState* state, uint8_t** table);
uint32_t ip_makePermuteLUT(IPWState* state, uint8_t** table);
uint32_t ip_makeInvPermuteLUT(IPWState* state, uint8_t** table);
uint32_t ip_make4PermuteLUT(IPWState* state, uint8_t** table);
uint32_t ip_makeNoInterpRotTable(IPWState* state, int32_t width, int32_t height, int32_t angle,
                                 int32_t** table);

// ---- resolution convert (resolution_convert.cpp) ----
// Resolution conversion, ladder rescaling, depth conversion, runs (unit resconv).
uint32_t w_resConv(IPWState* state, pixr* src, int32_t fromResolution, int32_t toResolution,
                   pixr** out);
uint32_t w_resConvBand(IPWState* state, pixr* src, int32_t fromResolution, int32_t toResolution,
                       int32_t firstRow, int32_t rowCount, pixr** out);
uint32_t w_resConvAndBinarize(IPWState* state, pixr* src, int32_t fromResolution,
                              int32_t toResolution, pixr** out);
uint32_t w_scaleDownBy2(IPWState* state, pixr* src, pixr** out);
uint32_t w_rescaleOnLadder(IPWState* state, pixr* src, int32_t step, pixr** out);
uint32_t w_isOnRescaleLadder(IPWState* state, int32_t numerator, int32_t denominator,
                             int32_t* onLadder);
uint32_t w_getLadderValue(IPWState* state, int32_t index, int32_t* numerator, int32_t* denominator);
uint32_t w_depthConvertGray(IPWState* state, pixr* src, int32_t depth, pixr** out);
uint32_t i_findAllRunsInLineArray(IPWState* state, const uint8_t* line, int32_t width,
                                  int32_t* runs, int32_t maxRuns, int32_t* runCount);

// ---- rescale tables (rescale_tables.cpp) ----
// Table builders of interpolating rescaling, grey rotation and resolution conversion.
uint32_t ip_make8bppRescaleTable(IPWState* state);
uint32_t ip_make8bppAreaMapTable(IPWState* state);
uint32_t ip_makeGrayRotationTable(IPWState* state);
uint32_t i_getResconTableSize(IPWState* state);
uint32_t i_make1To2ResconTable(IPWState* state);
uint32_t i_make2To3ResconTable(IPWState* state);

// ---- rescale lines (rescale_lines.cpp) ----
// The line functions of interpolating and area-map rescaling of 8-bit images: each returns
// nothing and does nothing (their table builders answer kIpNotImplemented first, so no caller
// reaches them with a table).
// Interpolating rescaling of one output row, or of four rows at once, of an 8-bit channel.
void ip_arbRescale8bppOneLine(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine,
                              uint8_t* dst, int32_t width, const void* table);
void ip_arbRescale8bppFourLines(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine,
                                uint8_t* dst, int32_t dstBytesPerLine, int32_t width,
                                const void* table);
// Area-map rescaling of one output row of an 8-bit channel.
void ip_areaMap8bppLine(IPWState* state, const uint8_t* src, int32_t srcBytesPerLine, uint8_t* dst,
                        int32_t width, const void* table);

// ---- scale to grey cores (scale_to_grey_cores.cpp) ----
// Fixed-factor scale-to-grey of 1-bit images to 4 bits (units reduce4, i_scgarb): the cores
// and their tables.
uint32_t i_scaleToGray4bpp1_5x(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                               int32_t srcFramedHeight, int32_t srcBytesPerLine, uint8_t* dstData,
                               int32_t dstFramedWidth, int32_t dstFramedHeight,
                               int32_t dstBytesPerLine, const uint8_t* table);
uint32_t i_scaleToGray4bpp2x(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                             int32_t srcFramedHeight, int32_t srcBytesPerLine, uint8_t* dstData,
                             int32_t dstFramedWidth, int32_t dstFramedHeight,
                             int32_t dstBytesPerLine, const uint8_t* table);
uint32_t i_scaleToGray4bpp4x(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                             int32_t srcFramedHeight, int32_t srcBytesPerLine, uint8_t* dstData,
                             int32_t dstFramedWidth, int32_t dstFramedHeight,
                             int32_t dstBytesPerLine, const uint8_t* table);
uint32_t i_scaleToGray4bpp8x(IPWState* state, const uint8_t* srcData, int32_t srcFramedWidth,
                             int32_t srcFramedHeight, int32_t srcBytesPerLine, uint8_t* dstData,
                             int32_t dstFramedWidth, int32_t dstFramedHeight,
                             int32_t dstBytesPerLine, const uint8_t* table);
uint32_t i_getSizeOfScaleToGray4bpp1_5xTab(IPWState* state, uint32_t* size);
uint32_t i_getSizeOfScaleToGray4bpp2xTab(IPWState* state, uint32_t* size);
uint32_t i_getSizeOfScaleToGray4bpp4xTab(IPWState* state, uint32_t* size);
uint32_t i_getSizeOfScaleToGray4bpp8xTab(IPWState* state, uint32_t* size);
uint32_t i_fillScaleToGray4bpp1_5xTab(IPWState* state, uint8_t* table, uint32_t size);
uint32_t i_fillScaleToGray4bpp2xTab(IPWState* state, uint8_t* table, uint32_t size);
uint32_t i_fillScaleToGray4bpp4xTab(IPWState* state, uint8_t* table, uint32_t size);
uint32_t i_fillScaleToGray4bpp8xTab(IPWState* state, uint8_t* table, uint32_t size);

// ---- histogram and line cores (histogram_and_line_cores.cpp) ----
// Histogram cores and the line cores (units i_histo, rast1).  Data pointers are the top-left
// of the framed area unless the line says otherwise; i_histoSubSampled8/4 take the framed data
// moved by the rectangle's first row and byte.
uint32_t i_histoRect(IPWState* state, const uint8_t* data, int32_t bytesPerLine, int32_t x,
                     int32_t y, int32_t width, int32_t height, uint32_t* counts);
uint32_t i_histoRect4(IPWState* state, const uint8_t* data, int32_t bytesPerLine, int32_t x,
                      int32_t y, int32_t width, int32_t height, uint32_t* counts);
uint32_t i_histoSubSampled8(IPWState* state, const uint8_t* data, int32_t framedWidth,
                            int32_t framedHeight, int32_t bytesPerLine, int32_t step,
                            uint32_t* counts);
uint32_t i_histoSubSampled4(IPWState* state, const uint8_t* data, int32_t framedWidth,
                            int32_t framedHeight, int32_t bytesPerLine, int32_t step,
                            uint32_t* counts);
uint32_t i_histoMaskRect(IPWState* state, const uint8_t* data, int32_t x, int32_t y, int32_t width,
                         int32_t height, int32_t bytesPerLine, int32_t depth,
                         const uint8_t* maskData, int32_t maskBytesPerLine, uint32_t* counts);
uint32_t i_rasterHorizLine(IPWState* state, uint8_t* data, int32_t framedWidth,
                           int32_t framedHeight, int32_t depth, int32_t bytesPerLine, int32_t x0,
                           int32_t x1, int32_t y, uint32_t value);
uint32_t i_rasterLine(IPWState* state, uint8_t* data, int32_t framedWidth, int32_t framedHeight,
                      int32_t depth, int32_t bytesPerLine, int32_t xoff, int32_t yoff, int32_t x0,
                      int32_t y0, int32_t x1, int32_t y1, uint32_t value);

// ---- cutting (cutting.cpp) ----
// Cutting and cropping (unit prxform1).
uint32_t w_cutRectIP(IPWState* state, int32_t x, int32_t y, int32_t width, int32_t height,
                     pixr* image);
uint32_t w_crop5(IPWState* state);
uint32_t w_cropPhoto(IPWState* state);
uint32_t w_cropAndRotate(IPWState* state);
uint32_t w_documentBoundingBox(IPWState* state);
uint32_t w_scale(IPWState* state);

// ---- frames (frames.cpp) ----
// Frames and borders added or removed (unit props4).
uint32_t w_addFrame(IPWState* state, pixr* src, pixr** out);
uint32_t w_removeFrame(IPWState* state, pixr* src, pixr** out);
uint32_t w_addBorder(IPWState* state, pixr* src, int32_t border, pixr** out);

// ---- compose long rows (compose_long_rows.cpp) ----
// The 64-bit-word ("Long") rows of MRC composition (unit grbinop): never selected.
void ip_grayBinarySelLineLong(IPWState* state, const uint8_t* bg, const uint8_t* fg,
                              const uint8_t* mask, uint8_t* out, int32_t width,
                              const uint32_t* table);
void ip_grayBinarySelLineLongNoFG(IPWState* state, const uint8_t* bg, const uint8_t* mask,
                                  uint8_t* out, int32_t width, const uint32_t* table);
void ip_grayBinarySelLineLongNoBG(IPWState* state, const uint8_t* fg, const uint8_t* mask,
                                  uint8_t* out, int32_t width, const uint32_t* table);
void ip_grayBinarySelLineLongNoFGNoBG(IPWState* state, const uint8_t* mask, uint8_t* out,
                                      int32_t width, const uint32_t* table);
void ip_gray4bppSelLineLong(IPWState* state, const uint8_t* bg, const uint8_t* fg,
                            const uint8_t* mask, uint8_t* out, int32_t width);
void ip_gray4bppSelLineLongNoFG(IPWState* state, const uint8_t* bg, const uint8_t* mask,
                                uint8_t* out, int32_t width);
void ip_gray4bppSelLineLongNoBG(IPWState* state, const uint8_t* fg, const uint8_t* mask,
                                uint8_t* out, int32_t width);
void ip_gray4bppSelLineLongNoFGNoBG(IPWState* state, const uint8_t* mask, uint8_t* out,
                                    int32_t width);

// ---- morphology (morphology.cpp) ----
// Morphology operations and structuring-element tools (unit morph1).
uint32_t w_rectDilate(IPWState* state, pixr* src, int32_t width, int32_t height, pixr** out);
uint32_t w_makeBrickStrel(IPWState* state, int32_t width, int32_t height, int32_t originX,
                          int32_t originY, Strel** out);
uint32_t w_makeParityStrel(IPWState* state, int32_t width, int32_t height, Strel** out);
uint32_t w_maxExtentStrel(IPWState* state, Strel* strel, int32_t* left, int32_t* top,
                          int32_t* right, int32_t* bottom);
uint32_t w_strelToPixr(IPWState* state, Strel* strel, pixr** out);
uint32_t w_pixrToStrel(IPWState* state, pixr* src, int32_t originX, int32_t originY, Strel** out);
uint32_t w_strelType(IPWState* state, Strel* strel, uint32_t* type);
uint32_t w_strelSeparation(IPWState* state, Strel* strel, Strel** horizontal, Strel** vertical);
uint32_t i_countBits(IPWState* state, const uint8_t* data, int32_t framedWidth,
                     int32_t framedHeight, int32_t bytesPerLine, uint32_t* count);

// ---- morph code generators (morph_code_generators.cpp) ----
// Row-code generators of dilation and erosion (unit wmorph).  The erosion generators clear
// the code pointer and the scratch word first.
uint32_t i_getDilateAsmSize(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                            int32_t originX, int32_t originY, uint32_t* size);
uint32_t i_getLongDilateAsmSize(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                                int32_t originX, int32_t originY, uint32_t* size);
uint32_t i_genDilateAsm(IPWState* state, int32_t strelWidth, int32_t strelHeight, int32_t originX,
                        int32_t originY, const uint8_t* elements, uint32_t* codeStep, void** code,
                        uint32_t* scratch);
uint32_t i_genLongDilateAsm(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                            int32_t originX, int32_t originY, const uint8_t* elements,
                            uint32_t* codeStep, void** code, uint32_t* scratch);
uint32_t i_getErodeCodeSize(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                            int32_t originX, int32_t originY, uint32_t* size);
uint32_t i_getLongErodeCodeSize(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                                int32_t originX, int32_t originY, uint32_t* size);
uint32_t i_genErodeCode(IPWState* state, int32_t strelWidth, int32_t strelHeight, int32_t originX,
                        int32_t originY, const uint8_t* elements, uint32_t* codeStep, void** code,
                        uint32_t* scratch);
uint32_t i_genLongErodeCode(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                            int32_t originX, int32_t originY, const uint8_t* elements,
                            uint32_t* codeStep, void** code, uint32_t* scratch);
uint32_t ip_getLongDilateSEParms(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                                 const uint8_t* elements, int32_t* parm0, int32_t* parm1,
                                 int32_t* parm2, void* work);
uint32_t ip_getLongErodeParms(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                              const uint8_t* elements, int32_t* parm0, int32_t* parm1,
                              int32_t* parm2, void* work);

#endif  // MRC_IMAGELIB_NOT_PROVIDED_NOT_PROVIDED_H_
