// The CIELab single-colour variants: every encoding from sRGB and from linear RGB against a
// transcription of the formulas, and round trips back to RGB.

#include "doclayer/common/cielab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

struct Lab {
  double l, a, b;
};

double srgbToLinear(int v) {
  const double c = v / 255.0;
  return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

// L*, a*, b* of linear RGB with the D65 white (0.9505, 1.0, 1.089).
Lab labOf(double r, double g, double b) {
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.9505;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.089;
  return Lab{116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

int clampTo(double v, int lo, int hi) {
  return v < lo ? lo : v > hi ? hi : int(v);
}

const int kColours[][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                           {0, 0, 255},   {128, 128, 128}, {200, 30, 40}, {20, 160, 90},
                           {90, 90, 240}, {250, 240, 10},  {64, 0, 128},  {180, 200, 220}};

TEST(CieLabVariants, EncodingsFollowTheFormulas) {
  for (bool linear : {false, true}) {
    for (const auto& c : kColours) {
      SCOPED_TRACE(::testing::Message()
                   << (linear ? "linear " : "sRGB ") << c[0] << " " << c[1] << " " << c[2]);
      auto in = [&](int v) { return linear ? v / 255.0 : srgbToLinear(v); };
      const Lab want = labOf(in(c[0]), in(c[1]), in(c[2]));
      const uint8_t r = uint8_t(c[0]), g = uint8_t(c[1]), b = uint8_t(c[2]);

      uint16_t l8 = 0;
      int16_t a8 = 0, b8 = 0;
      ASSERT_EQ(0u, linear ? LinearRgbToCieLab8(r, g, b, &l8, &a8, &b8)
                           : SrgbToCieLab8(r, g, b, &l8, &a8, &b8));
      EXPECT_NEAR(l8, clampTo(want.l * 2.56, 0, 255), 1);
      EXPECT_NEAR(a8, clampTo(want.a, -128, 127), 1);
      EXPECT_NEAR(b8, clampTo(want.b, -128, 127), 1);

      uint16_t il = 0, ia = 0, ib = 0;
      ASSERT_EQ(0u, linear ? LinearRgbToIccLab(r, g, b, &il, &ia, &ib)
                           : SrgbToIccLab(r, g, b, &il, &ia, &ib));
      EXPECT_NEAR(il, clampTo(want.l * 2.56, 0, 255), 1);
      EXPECT_NEAR(ia, clampTo((want.a + 128) * 256 / 255, 0, 255), 1);
      EXPECT_NEAR(ib, clampTo((want.b + 128) * 256 / 255, 0, 255), 1);

      uint16_t tl = 0, ta = 0, tb = 0;
      ASSERT_EQ(0u, linear ? LinearRgbToItuLab(r, g, b, &tl, &ta, &tb, nullptr)
                           : SrgbToItuLab(r, g, b, &tl, &ta, &tb, nullptr));
      EXPECT_NEAR(tl, clampTo(want.l * 256 / 100, 0, 255), 1);
      EXPECT_NEAR(ta, clampTo((want.a + 85.333336) * 256 / 170, 0, 255), 1);
      EXPECT_NEAR(tb, clampTo((want.b + 75.29412) * 256 / 200, 0, 255), 1);
    }
  }
  // Black is L 0 with neutral a and b in every encoding.
  uint16_t l = 9, a = 9, b = 9;
  int16_t sa = 9, sb = 9;
  ASSERT_EQ(0u, SrgbToCieLab8(0, 0, 0, &l, &sa, &sb));
  EXPECT_EQ(0, l + sa + sb);
  ASSERT_EQ(0u, SrgbToIccLab(0, 0, 0, &l, &a, &b));
  EXPECT_EQ(0, l);
  EXPECT_EQ(128, a);
  EXPECT_EQ(128, b);
}

// Each encoding and its decoder: colours come back within the encoding's rounding (wider near
// black, where the sRGB curve is steep, and for the linear bytes, whose dark end is coarse).
TEST(CieLabVariants, RoundTripsBackToRgb) {
  for (const auto& c : kColours) {
    const uint8_t r = uint8_t(c[0]), g = uint8_t(c[1]), b = uint8_t(c[2]);
    struct Back {
      const char* name;
      uint8_t rgb[3];
      int tolerance;
    };
    Back backs[6] = {};
    uint16_t l = 0, ua = 0, ub = 0;
    int16_t sa = 0, sb = 0;
    SrgbToCieLab8(r, g, b, &l, &sa, &sb);
    backs[0] = {"CIELab8 sRGB", {}, 8};
    CieLab8ToSrgb(l, sa, sb, &backs[0].rgb[0], &backs[0].rgb[1], &backs[0].rgb[2]);
    LinearRgbToCieLab8(r, g, b, &l, &sa, &sb);
    backs[1] = {"CIELab8 linear", {}, 12};
    CieLab8ToLinearRgb(l, sa, sb, &backs[1].rgb[0], &backs[1].rgb[1], &backs[1].rgb[2]);
    SrgbToIccLab(r, g, b, &l, &ua, &ub);
    backs[2] = {"ICC sRGB", {}, 8};
    IccLabToSrgb(l, ua, ub, &backs[2].rgb[0], &backs[2].rgb[1], &backs[2].rgb[2]);
    LinearRgbToIccLab(r, g, b, &l, &ua, &ub);
    backs[3] = {"ICC linear", {}, 12};
    IccLabToLinearRgb(l, ua, ub, &backs[3].rgb[0], &backs[3].rgb[1], &backs[3].rgb[2]);
    SrgbToItuLab(r, g, b, &l, &ua, &ub, nullptr);
    backs[4] = {"ITU sRGB", {}, 8};
    ItuLabToSrgb(l, ua, ub, &backs[4].rgb[0], &backs[4].rgb[1], &backs[4].rgb[2], nullptr);
    LinearRgbToItuLab(r, g, b, &l, &ua, &ub, nullptr);
    backs[5] = {"ITU linear", {}, 12};
    ItuLabToLinearRgb(l, ua, ub, &backs[5].rgb[0], &backs[5].rgb[1], &backs[5].rgb[2], nullptr);
    // The T.42 default ranges do not reach the a* and b* of the purest greens and blues.
    const Lab lab = labOf(srgbToLinear(c[0]), srgbToLinear(c[1]), srgbToLinear(c[2]));
    const Lab labLinear = labOf(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
    auto inT42 = [](const Lab& v) {
      return v.a >= -85.333336 && v.a <= 84.666664 && v.b >= -75.29412 && v.b <= 124.70588;
    };
    for (const Back& back : backs) {
      if (back.name == backs[4].name && !inT42(lab)) continue;
      if (back.name == backs[5].name && !inT42(labLinear)) continue;
      for (int k = 0; k < 3; ++k) {
        const int tolerance = c[k] < 32 ? 2 * back.tolerance : back.tolerance;
        EXPECT_NEAR(back.rgb[k], c[k], tolerance)
            << back.name << " " << c[0] << " " << c[1] << " " << c[2] << " channel " << k;
      }
    }
  }
  // Linear and sRGB twins agree at the ends of the scale.
  uint8_t r = 0, g = 0, b = 0;
  ASSERT_EQ(0u, CieLab8ToLinearRgb(255, 0, 0, &r, &g, &b));
  EXPECT_GE(std::min({r, g, b}), 250);
  ASSERT_EQ(0u, IccLabToLinearRgb(0, 128, 128, &r, &g, &b));
  EXPECT_EQ(0, r + g + b);
  // A zero Decode denominator is refused by the linear ITU pair too.
  int32_t decode[12] = {0, 1, 100, 1, -100, 0, 100, 1, -100, 1, 100, 1};
  uint16_t l = 7, a = 7, bb = 7;
  EXPECT_EQ(2u, LinearRgbToItuLab(1, 2, 3, &l, &a, &bb, decode));
  EXPECT_EQ(21, l + a + bb);
  EXPECT_EQ(2u, ItuLabToLinearRgb(1, 2, 3, &r, &g, &b, decode));
}

}  // namespace
