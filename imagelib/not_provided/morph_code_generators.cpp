// morph_code_generators.cpp: the generators of row code for dilation and erosion, which this
// system does not provide.  The size and generator hooks answer kIpNotImplemented (the erosion
// generators after clearing the code pointer and the scratch word), so the code preparation of
// morph/dilate_erode.cpp attaches no code and the portable cores run.
//
//   i_getDilateAsmSize, i_getLongDilateAsmSize, i_genDilateAsm, i_genLongDilateAsm,
//   i_getErodeCodeSize, i_getLongErodeCodeSize, i_genErodeCode, i_genLongErodeCode,
//   ip_getLongDilateSEParms, ip_getLongErodeParms

#include "imagelib/not_provided/not_provided.h"

uint32_t i_getDilateAsmSize(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                            int32_t originX, int32_t originY, uint32_t* size) {
  return kIpNotImplemented;
}

uint32_t i_getLongDilateAsmSize(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                                int32_t originX, int32_t originY, uint32_t* size) {
  return kIpNotImplemented;
}

uint32_t i_genDilateAsm(IPWState* state, int32_t strelWidth, int32_t strelHeight, int32_t originX,
                        int32_t originY, const uint8_t* elements, uint32_t* codeStep, void** code,
                        uint32_t* scratch) {
  return kIpNotImplemented;
}

uint32_t i_genLongDilateAsm(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                            int32_t originX, int32_t originY, const uint8_t* elements,
                            uint32_t* codeStep, void** code, uint32_t* scratch) {
  return kIpNotImplemented;
}

uint32_t i_getErodeCodeSize(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                            int32_t originX, int32_t originY, uint32_t* size) {
  if (size != nullptr) *size = 0;
  return kIpNotImplemented;
}

uint32_t i_getLongErodeCodeSize(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                                int32_t originX, int32_t originY, uint32_t* size) {
  if (size != nullptr) *size = 0;
  return kIpNotImplemented;
}

uint32_t i_genErodeCode(IPWState* state, int32_t strelWidth, int32_t strelHeight, int32_t originX,
                        int32_t originY, const uint8_t* elements, uint32_t* codeStep, void** code,
                        uint32_t* scratch) {
  if (code != nullptr) *code = nullptr;
  if (scratch != nullptr) *scratch = 0;
  return kIpNotImplemented;
}

uint32_t i_genLongErodeCode(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                            int32_t originX, int32_t originY, const uint8_t* elements,
                            uint32_t* codeStep, void** code, uint32_t* scratch) {
  if (code != nullptr) *code = nullptr;
  if (scratch != nullptr) *scratch = 0;
  return kIpNotImplemented;
}

uint32_t ip_getLongDilateSEParms(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                                 const uint8_t* elements, int32_t* parm0, int32_t* parm1,
                                 int32_t* parm2, void* work) {
  return kIpNotImplemented;
}

uint32_t ip_getLongErodeParms(IPWState* state, int32_t strelWidth, int32_t strelHeight,
                              const uint8_t* elements, int32_t* parm0, int32_t* parm1,
                              int32_t* parm2, void* work) {
  return kIpNotImplemented;
}
