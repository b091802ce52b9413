// cielab.cpp: single colours between 8-bit sRGB or linear RGB and the CIELab encodings (ITU-T
// T.42, 8-bit CIELab, ICC), and the cube root of the Lab forward function.
//
//   LabCubeRoot, ItuLabToSrgb, SrgbToItuLab, LinearRgbToItuLab, ItuLabToLinearRgb,
//   SrgbToCieLab8, CieLab8ToSrgb, LinearRgbToCieLab8, CieLab8ToLinearRgb, SrgbToIccLab,
//   IccLabToSrgb, LinearRgbToIccLab, IccLabToLinearRgb
//
// Notes
//   1. Everything is 32-bit floating point (the power function in double precision), so a colour
//      converts the same whichever caller asks.
//   2. Byte results are clamped before they are truncated; a value that is not a number (a
//      Decode range wide enough to overflow) clamps to 0.
//   3. Every variant is one RGB step (the sRGB curve or none) around one Lab step (linear RGB
//      to L*, a*, b* and back) and one encoding step.

#include "doclayer/common/cielab.h"

#include <cmath>

#include "doclayer/iomrc.h"

namespace {

constexpr float kWhiteX = 0.9505f;
constexpr float kWhiteY = 1.0f;
constexpr float kWhiteZ = 1.089f;
constexpr float kInverseWhiteX = 1.0520779f;
constexpr float kInverseWhiteZ = 0.9182736f;

struct LabRanges {
  float lMin, lMax, aMin, aMax, bMin, bMax;
};

constexpr LabRanges kT42Ranges = {0.0f, 100.0f, -85.333336f, 84.666664f, -75.29412f, 124.70588f};

// The ranges of an encoding: the T.42 defaults, or the six Decode rationals.
bool rangesOf(const int32_t* decode, LabRanges* r) {
  if (decode == nullptr) {
    *r = kT42Ranges;
    return true;
  }
  float v[6];
  for (int i = 0; i < 6; ++i) {
    if (decode[2 * i + 1] == 0) return false;
    v[i] = static_cast<float>(decode[2 * i]) / static_cast<float>(decode[2 * i + 1]);
  }
  *r = LabRanges{v[0], v[1], v[2], v[3], v[4], v[5]};
  return true;
}

uint8_t clampByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v > 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

uint16_t clampEncoded(float v) {
  return clampByte(v);
}

float labInverse(float t) {
  return t >= 0.20689303f ? t * t * t : (t - 0.13793103f) * 0.12841916f;
}

float labForward(float t) {
  return t > 0.008856f ? LabCubeRoot(t, 1e-5f) : 7.787f * t + 16.0f / 116.0f;
}

uint8_t srgbEncode(float c) {
  float v =
      c > 0.00313f ? 1.055f * static_cast<float>(std::pow(c, 1.0 / 2.4)) - 0.055f : 12.92f * c;
  return clampByte(v * 256.0f);
}

float srgbDecode(uint8_t byte) {
  float c = byte / 255.0f;
  return c > 0.04045f ? static_cast<float>(std::pow((c + 0.055f) / 1.055f, 2.4)) : c / 12.92f;
}

uint8_t linearEncode(float c) {
  return clampByte(c * 256.0f);
}

float linearDecode(uint8_t byte) {
  return byte / 255.0f;
}

struct Lab {
  float l, a, b;
};

// Linear RGB to L*, a*, b* (the cube root with tolerance 1e-5).
Lab labOfLinear(float lr, float lg, float lb) {
  float x = (0.4124f * lr + 0.3576f * lg + 0.1805f * lb) * kInverseWhiteX;
  float y = 0.2126f * lr + 0.7152f * lg + 0.0722f * lb;
  float z = (0.0193f * lr + 0.1192f * lg + 0.9505f * lb) * kInverseWhiteZ;
  float fx = labForward(x), fy = labForward(y), fz = labForward(z);
  return Lab{116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

struct LinearRgb {
  float r, g, b;
};

LinearRgb linearOfLab(Lab v) {
  float fy = (v.l + 16.0f) / 116.0f;
  float fx = fy + v.a / 500.0f;
  float fz = fy - v.b / 200.0f;
  float x = labInverse(fx) * kWhiteX;
  float y = labInverse(fy) * kWhiteY;
  float z = labInverse(fz) * kWhiteZ;
  return LinearRgb{3.241f * x - 1.5374f * y - 0.4986f * z, -0.9692f * x + 1.876f * y + 0.0416f * z,
                   0.0556f * x - 0.204f * y + 1.057f * z};
}

using Decoder = float (*)(uint8_t);
using Encoder = uint8_t (*)(float);

void writeRgb(LinearRgb c, Encoder encode, uint8_t* red, uint8_t* green, uint8_t* blue) {
  if (red != nullptr) *red = encode(c.r);
  if (green != nullptr) *green = encode(c.g);
  if (blue != nullptr) *blue = encode(c.b);
}

// ITU-T T.42: each component linear over its range.
uint32_t ituToRgb(uint16_t l, uint16_t a, uint16_t b, Encoder encode, uint8_t* red, uint8_t* green,
                  uint8_t* blue, const int32_t* decode) {
  LabRanges r;
  if (!rangesOf(decode, &r)) return kIoBadParam;
  Lab v{l / 255.0f * (r.lMax - r.lMin) + r.lMin, a / 255.0f * (r.aMax - r.aMin) + r.aMin,
        b / 255.0f * (r.bMax - r.bMin) + r.bMin};
  writeRgb(linearOfLab(v), encode, red, green, blue);
  return kIoOk;
}

uint32_t rgbToItu(uint8_t red, uint8_t green, uint8_t blue, Decoder decodeRgb, uint16_t* l,
                  uint16_t* a, uint16_t* b, const int32_t* decode) {
  LabRanges r;
  if (!rangesOf(decode, &r)) return kIoBadParam;
  Lab v = labOfLinear(decodeRgb(red), decodeRgb(green), decodeRgb(blue));
  if (l != nullptr) *l = clampEncoded((v.l - r.lMin) * 256.0f / (r.lMax - r.lMin));
  if (a != nullptr) *a = clampEncoded((v.a - r.aMin) * 256.0f / (r.aMax - r.aMin));
  if (b != nullptr) *b = clampEncoded((v.b - r.bMin) * 256.0f / (r.bMax - r.bMin));
  return kIoOk;
}

int16_t clampSigned(float v) {
  if (!(v > -128.0f)) return -128;
  if (v > 127.0f) return 127;
  return static_cast<int16_t>(v);
}

// 8-bit CIELab.
uint32_t rgbToCieLab8(uint8_t red, uint8_t green, uint8_t blue, Decoder decodeRgb, uint16_t* l,
                      int16_t* a, int16_t* b) {
  Lab v = labOfLinear(decodeRgb(red), decodeRgb(green), decodeRgb(blue));
  if (l != nullptr) *l = clampEncoded(v.l * 2.56f);
  if (a != nullptr) *a = clampSigned(v.a);
  if (b != nullptr) *b = clampSigned(v.b);
  return kIoOk;
}

uint32_t cieLab8ToRgb(uint16_t l, int16_t a, int16_t b, Encoder encode, uint8_t* red,
                      uint8_t* green, uint8_t* blue) {
  writeRgb(linearOfLab(Lab{l * 100.0f / 255.0f, static_cast<float>(a), static_cast<float>(b)}),
           encode, red, green, blue);
  return kIoOk;
}

// ICC Lab.
uint32_t rgbToIccLab(uint8_t red, uint8_t green, uint8_t blue, Decoder decodeRgb, uint16_t* l,
                     uint16_t* a, uint16_t* b) {
  Lab v = labOfLinear(decodeRgb(red), decodeRgb(green), decodeRgb(blue));
  if (l != nullptr) *l = clampEncoded(v.l * 2.56f);
  if (a != nullptr) *a = clampEncoded((v.a + 128.0f) * 256.0f / 255.0f);
  if (b != nullptr) *b = clampEncoded((v.b + 128.0f) * 256.0f / 255.0f);
  return kIoOk;
}

uint32_t iccLabToRgb(uint16_t l, uint16_t a, uint16_t b, Encoder encode, uint8_t* red,
                     uint8_t* green, uint8_t* blue) {
  writeRgb(linearOfLab(Lab{l * 100.0f / 255.0f, a - 128.0f, b - 128.0f}), encode, red, green, blue);
  return kIoOk;
}

}  // namespace

float LabCubeRoot(float x, float tolerance) {
  if (x == 0.0f) return 0.0f;
  bool negative = x < 0.0f;
  if (negative) x = -x;
  float r = (2.7777777f * x + 0.6f) * 0.5f;
  for (int step = 0; step < 25 && !(std::fabs(r * r * r - x) < tolerance); ++step) {
    r = (x / (r * r) + r) * 0.5f;
  }
  return negative ? -r : r;
}

uint32_t ItuLabToSrgb(uint16_t l, uint16_t a, uint16_t b, uint8_t* red, uint8_t* green,
                      uint8_t* blue, const int32_t* decode) {
  return ituToRgb(l, a, b, srgbEncode, red, green, blue, decode);
}

uint32_t SrgbToItuLab(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, uint16_t* a,
                      uint16_t* b, const int32_t* decode) {
  return rgbToItu(red, green, blue, srgbDecode, l, a, b, decode);
}

uint32_t LinearRgbToItuLab(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, uint16_t* a,
                           uint16_t* b, const int32_t* decode) {
  return rgbToItu(red, green, blue, linearDecode, l, a, b, decode);
}

uint32_t ItuLabToLinearRgb(uint16_t l, uint16_t a, uint16_t b, uint8_t* red, uint8_t* green,
                           uint8_t* blue, const int32_t* decode) {
  return ituToRgb(l, a, b, linearEncode, red, green, blue, decode);
}

uint32_t SrgbToCieLab8(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, int16_t* a,
                       int16_t* b) {
  return rgbToCieLab8(red, green, blue, srgbDecode, l, a, b);
}

uint32_t CieLab8ToSrgb(uint16_t l, int16_t a, int16_t b, uint8_t* red, uint8_t* green,
                       uint8_t* blue) {
  return cieLab8ToRgb(l, a, b, srgbEncode, red, green, blue);
}

uint32_t LinearRgbToCieLab8(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, int16_t* a,
                            int16_t* b) {
  return rgbToCieLab8(red, green, blue, linearDecode, l, a, b);
}

uint32_t CieLab8ToLinearRgb(uint16_t l, int16_t a, int16_t b, uint8_t* red, uint8_t* green,
                            uint8_t* blue) {
  return cieLab8ToRgb(l, a, b, linearEncode, red, green, blue);
}

uint32_t SrgbToIccLab(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, uint16_t* a,
                      uint16_t* b) {
  return rgbToIccLab(red, green, blue, srgbDecode, l, a, b);
}

uint32_t IccLabToSrgb(uint16_t l, uint16_t a, uint16_t b, uint8_t* red, uint8_t* green,
                      uint8_t* blue) {
  return iccLabToRgb(l, a, b, srgbEncode, red, green, blue);
}

uint32_t LinearRgbToIccLab(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, uint16_t* a,
                           uint16_t* b) {
  return rgbToIccLab(red, green, blue, linearDecode, l, a, b);
}

uint32_t IccLabToLinearRgb(uint16_t l, uint16_t a, uint16_t b, uint8_t* red, uint8_t* green,
                           uint8_t* blue) {
  return iccLabToRgb(l, a, b, linearEncode, red, green, blue);
}
