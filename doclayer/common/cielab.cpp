// cielab.cpp: single colours between 8-bit sRGB and ITU-T T.42 Lab, and the cube root of the
// Lab forward function.
//
//   LabCubeRoot, ItuLabToSrgb, SrgbToItuLab
//
// Notes
//   1. Everything is 32-bit floating point (the power function in double precision), so a colour
//      converts the same whichever caller asks.
//   2. Byte results are clamped before they are truncated; a value that is not a number (a
//      Decode range wide enough to overflow) clamps to 0.

#include "doclayer/common/cielab.h"

#include <cmath>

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
  LabRanges r;
  if (!rangesOf(decode, &r)) return 2;
  float lStar = l / 255.0f * (r.lMax - r.lMin) + r.lMin;
  float aStar = a / 255.0f * (r.aMax - r.aMin) + r.aMin;
  float bStar = b / 255.0f * (r.bMax - r.bMin) + r.bMin;
  float fy = (lStar + 16.0f) / 116.0f;
  float fx = fy + aStar / 500.0f;
  float fz = fy - bStar / 200.0f;
  float x = labInverse(fx) * kWhiteX;
  float y = labInverse(fy) * kWhiteY;
  float z = labInverse(fz) * kWhiteZ;
  float lr = 3.241f * x - 1.5374f * y - 0.4986f * z;
  float lg = -0.9692f * x + 1.876f * y + 0.0416f * z;
  float lb = 0.0556f * x - 0.204f * y + 1.057f * z;
  if (red != nullptr) *red = srgbEncode(lr);
  if (green != nullptr) *green = srgbEncode(lg);
  if (blue != nullptr) *blue = srgbEncode(lb);
  return 0;
}

uint32_t SrgbToItuLab(uint8_t red, uint8_t green, uint8_t blue, uint16_t* l, uint16_t* a,
                      uint16_t* b, const int32_t* decode) {
  LabRanges r;
  if (!rangesOf(decode, &r)) return 2;
  float lr = srgbDecode(red), lg = srgbDecode(green), lb = srgbDecode(blue);
  float x = (0.4124f * lr + 0.3576f * lg + 0.1805f * lb) * kInverseWhiteX;
  float y = 0.2126f * lr + 0.7152f * lg + 0.0722f * lb;
  float z = (0.0193f * lr + 0.1192f * lg + 0.9505f * lb) * kInverseWhiteZ;
  float fx = labForward(x), fy = labForward(y), fz = labForward(z);
  float lStar = 116.0f * fy - 16.0f;
  float aStar = 500.0f * (fx - fy);
  float bStar = 200.0f * (fy - fz);
  if (l != nullptr) *l = clampEncoded((lStar - r.lMin) * 256.0f / (r.lMax - r.lMin));
  if (a != nullptr) *a = clampEncoded((aStar - r.aMin) * 256.0f / (r.aMax - r.aMin));
  if (b != nullptr) *b = clampEncoded((bStar - r.bMin) * 256.0f / (r.bMax - r.bMin));
  return 0;
}
