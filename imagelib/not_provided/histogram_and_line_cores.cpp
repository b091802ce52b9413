// histogram_and_line_cores.cpp: the counting cores of the histograms and the line cores.  This
// system does not provide them: each answers kIpNotImplemented and does nothing else, so every
// histogram request and every line drawn by w_rasterLine that passes its checks ends with
// kIpNotImplemented.
//
//   i_histoRect, i_histoRect4, i_histoSubSampled8, i_histoSubSampled4, i_histoMaskRect,
//   i_rasterHorizLine, i_rasterLine

#include "imagelib/not_provided/not_provided.h"

uint32_t i_histoRect(IPWState* state, const uint8_t* data, int32_t bytesPerLine, int32_t x,
                     int32_t y, int32_t width, int32_t height, uint32_t* counts) {
  return kIpNotImplemented;
}

uint32_t i_histoRect4(IPWState* state, const uint8_t* data, int32_t bytesPerLine, int32_t x,
                      int32_t y, int32_t width, int32_t height, uint32_t* counts) {
  return kIpNotImplemented;
}

uint32_t i_histoSubSampled8(IPWState* state, const uint8_t* data, int32_t framedWidth,
                            int32_t framedHeight, int32_t bytesPerLine, int32_t step,
                            uint32_t* counts) {
  return kIpNotImplemented;
}

uint32_t i_histoSubSampled4(IPWState* state, const uint8_t* data, int32_t framedWidth,
                            int32_t framedHeight, int32_t bytesPerLine, int32_t step,
                            uint32_t* counts) {
  return kIpNotImplemented;
}

uint32_t i_histoMaskRect(IPWState* state, const uint8_t* data, int32_t x, int32_t y, int32_t width,
                         int32_t height, int32_t bytesPerLine, int32_t depth,
                         const uint8_t* maskData, int32_t maskBytesPerLine, uint32_t* counts) {
  return kIpNotImplemented;
}

uint32_t i_rasterHorizLine(IPWState* state, uint8_t* data, int32_t framedWidth,
                           int32_t framedHeight, int32_t depth, int32_t bytesPerLine, int32_t x0,
                           int32_t x1, int32_t y, uint32_t value) {
  return kIpNotImplemented;
}

uint32_t i_rasterLine(IPWState* state, uint8_t* data, int32_t framedWidth, int32_t framedHeight,
                      int32_t depth, int32_t bytesPerLine, int32_t xoff, int32_t yoff, int32_t x0,
                      int32_t y0, int32_t x1, int32_t y1, uint32_t value) {
  return kIpNotImplemented;
}
