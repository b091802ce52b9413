// cielab.h: single colours between 8-bit sRGB and ITU-T T.42 Lab (the TIFF-FX ITULab encoding),
// with the D65 white point, and the iterative cube root the Lab tables use.
//
// The T.42 encoding maps L*, a* and b* linearly onto 0 to 255 over a range per component: by
// default L* 0 to 100, a* -85.333336 to 84.666664, b* -75.29412 to 124.70588, or the six signed
// rationals of an image's Decode field (numerator, denominator each; L minimum, L maximum, a
// minimum, a maximum, b minimum, b maximum).
//
//   LabCubeRoot, ItuLabToSrgb, SrgbToItuLab

#ifndef MRC_DOCLAYER_CIELAB_H_
#define MRC_DOCLAYER_CIELAB_H_

#include <cstdint>

// The cube root of x by Newton steps until |r^3 - x| is below tolerance (at most 25 steps).
float LabCubeRoot(float x, float tolerance);

// decode: 12 int32 (six rationals) or NULL for the default ranges.  Both answer 0, or 2 for a
// Decode denominator of 0 (nothing is written then).
uint32_t ItuLabToSrgb(uint16_t l, uint16_t a, uint16_t b, uint8_t* red, uint8_t* green,
                      uint8_t* blue, const int32_t* decode);
uint32_t SrgbToItuLab(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, uint16_t* a,
                      uint16_t* b, const int32_t* decode);

#endif  // MRC_DOCLAYER_CIELAB_H_
