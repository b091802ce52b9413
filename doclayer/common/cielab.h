// cielab.h: single colours between 8-bit RGB (sRGB, or linear RGB without the transfer curve)
// and encoded CIELab, with the D65 white point, and the iterative cube root the Lab tables use.
//
// The T.42 encoding maps L*, a* and b* linearly onto 0 to 255 over a range per component: by
// default L* 0 to 100, a* -85.333336 to 84.666664, b* -75.29412 to 124.70588, or the six signed
// rationals of an image's Decode field (numerator, denominator each; L minimum, L maximum, a
// minimum, a maximum, b minimum, b maximum).  The 8-bit CIELab encoding holds L* x 2.56 and a*
// and b* as signed values; the ICC encoding L* x 2.56 and (a* + 128) x 256 / 255, (b* + 128) x
// 256 / 255.  Both decode L* as L x 100 / 255.
//
//   LabCubeRoot, ItuLabToSrgb, SrgbToItuLab, LinearRgbToItuLab, ItuLabToLinearRgb,
//   SrgbToCieLab8, CieLab8ToSrgb, LinearRgbToCieLab8, CieLab8ToLinearRgb, SrgbToIccLab,
//   IccLabToSrgb, LinearRgbToIccLab, IccLabToLinearRgb

#ifndef MRC_DOCLAYER_CIELAB_H_
#define MRC_DOCLAYER_CIELAB_H_

#include <cstdint>

// The cube root of x by Newton steps until |r^3 - x| is below tolerance (at most 25 steps).
float LabCubeRoot(float x, float tolerance);

// decode: 12 int32 (six rationals) or NULL for the default ranges.  Both answer kIoOk, or
// kIoBadParam for a Decode denominator of 0 (nothing is written then).
uint32_t ItuLabToSrgb(uint16_t l, uint16_t a, uint16_t b, uint8_t* red, uint8_t* green,
                      uint8_t* blue, const int32_t* decode);
uint32_t SrgbToItuLab(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, uint16_t* a,
                      uint16_t* b, const int32_t* decode);

// The same with linear RGB bytes (v / 255 in, c x 256 out, clamped).
uint32_t LinearRgbToItuLab(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, uint16_t* a,
                           uint16_t* b, const int32_t* decode);
uint32_t ItuLabToLinearRgb(uint16_t l, uint16_t a, uint16_t b, uint8_t* red, uint8_t* green,
                           uint8_t* blue, const int32_t* decode);

// 8-bit CIELab: L clamped to 0 to 255, a and b to -128 to 127.  All answer kIoOk.
uint32_t SrgbToCieLab8(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, int16_t* a,
                       int16_t* b);
uint32_t CieLab8ToSrgb(uint16_t l, int16_t a, int16_t b, uint8_t* red, uint8_t* green,
                       uint8_t* blue);
uint32_t LinearRgbToCieLab8(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, int16_t* a,
                            int16_t* b);
uint32_t CieLab8ToLinearRgb(uint16_t l, int16_t a, int16_t b, uint8_t* red, uint8_t* green,
                            uint8_t* blue);

// ICC Lab: the three values clamped to 0 to 255.  All answer kIoOk.
uint32_t SrgbToIccLab(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, uint16_t* a,
                      uint16_t* b);
uint32_t IccLabToSrgb(uint16_t l, uint16_t a, uint16_t b, uint8_t* red, uint8_t* green,
                      uint8_t* blue);
uint32_t LinearRgbToIccLab(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, uint16_t* a,
                           uint16_t* b);
uint32_t IccLabToLinearRgb(uint16_t l, uint16_t a, uint16_t b, uint8_t* red, uint8_t* green,
                           uint8_t* blue);

#endif  // MRC_DOCLAYER_CIELAB_H_
