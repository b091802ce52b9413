// rgb_to_grey.cpp: three-channel RGB images to 8-bit grey, and palette images to RGB.
//
//   w_rgbToGray, w_rgbToGrayAlt, w_rgbToGrayFast, w_rgbToGrayInPlace, w_expandColormap,
//   w_fillColormapCube, i_planesToGray601, i_planesToGrayAlt, i_planesToGrayFast,
//   i_expandColorMap8, i_expandColorMap4
//
// Notes:
//  1. Grey is the 8-bit sum of three per-channel tables of truncated products: BT.601
//     floor(0.299 v), floor(0.587 v), floor(0.114 v), so white gives 254 (stored pages and the
//     renderer rely on it); the luminance weighting rounds each term (white 255).  The shift
//     weighting works on four pixels of a word at once and no byte carries, the largest sum
//     being 252.
//  2. Rows are converted in whole words up to the word of the last pixel, the bytes past it
//     cleared afterwards.
//  3. Colormap expansion reads column x of the region from pixel x itself, also at 4 bits and
//     an odd x; an index at or past the colormap's entry count reads entry 0, never past the
//     entries.

#include <array>
#include <cmath>

#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("color");

constexpr int32_t kFrame = 32;

using Weights = std::array<std::array<uint8_t, 256>, 3>;
Weights makeWeights(const double (&w)[3], double bias) {
  Weights t{};
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) t[c][v] = static_cast<uint8_t>(std::floor(w[c] * v + bias));
  }
  return t;
}
const Weights& weights601() {
  static const Weights t = makeWeights({0.299, 0.587, 0.114}, 0.0);
  return t;
}
const Weights& weightsLuminance() {
  static const Weights t = makeWeights({0.252939, 0.684458, 0.062603}, 0.5);
  return t;
}

// Plane rows of a grey conversion, each at its first image pixel.
struct Planes {
  const uint8_t *r, *g, *b;
  int32_t srcBpl;
  uint8_t* out;
  int32_t outBpl;
  int32_t width, height;
};
Planes planesOf(const uint8_t* r, const uint8_t* g, const uint8_t* b, int32_t srcBpl, uint8_t* out,
                int32_t outBpl, int32_t framedWidth, int32_t framedHeight) {
  const int64_t s = int64_t{kFrame} * (srcBpl + 1), o = int64_t{kFrame} * (outBpl + 1);
  return Planes{r + s,
                g + s,
                b + s,
                srcBpl,
                out + o,
                outBpl,
                framedWidth - 2 * kFrame,
                framedHeight - 2 * kFrame};
}

uint32_t tableGrey(IPWState* state, const Planes& p, const Weights& t) {
  if (p.width < 1 || p.height < 1) return kIpOk;
  const int32_t bytes = 4 * ((p.width + 3) / 4);
  for (int32_t y = 0; y < p.height; ++y) {
    const int64_t s = int64_t{y} * p.srcBpl;
    uint8_t* o = p.out + int64_t{y} * p.outBpl;
    for (int32_t i = 0; i < bytes; ++i) {
      o[i] = static_cast<uint8_t>(t[0][p.r[s + i]] + t[1][p.g[s + i]] + t[2][p.b[s + i]]);
    }
  }
  return i_maskLineEnds(state, p.out, p.width, p.height, p.outBpl, 8);
}

}  // namespace

uint32_t i_planesToGray601(IPWState* state, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                           int32_t srcBytesPerLine, uint8_t* out, int32_t outBytesPerLine,
                           int32_t framedWidth, int32_t framedHeight) {
  return tableGrey(
      state, planesOf(r, g, b, srcBytesPerLine, out, outBytesPerLine, framedWidth, framedHeight),
      weights601());
}

uint32_t i_planesToGrayAlt(IPWState* state, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                           int32_t srcBytesPerLine, uint8_t* out, int32_t outBytesPerLine,
                           int32_t framedWidth, int32_t framedHeight) {
  return tableGrey(
      state, planesOf(r, g, b, srcBytesPerLine, out, outBytesPerLine, framedWidth, framedHeight),
      weightsLuminance());
}

uint32_t i_planesToGrayFast(IPWState* state, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                            int32_t srcBytesPerLine, int32_t outBytesPerLine, int32_t framedWidth,
                            int32_t framedHeight, uint8_t* out) {
  const Planes p =
      planesOf(r, g, b, srcBytesPerLine, out, outBytesPerLine, framedWidth, framedHeight);
  if (p.width < 1 || p.height < 1) return kIpOk;
  const int32_t words = (p.width + 3) / 4;
  for (int32_t y = 0; y < p.height; ++y) {
    const int64_t s = int64_t{y} * p.srcBpl;
    uint8_t* o = p.out + int64_t{y} * p.outBpl;
    for (int32_t i = 0; i < words; ++i) {
      const uint32_t rv = load32(p.r + s + 4 * i), gv = load32(p.g + s + 4 * i),
                     bv = load32(p.b + s + 4 * i);
      store32(o + 4 * i, ((rv >> 2) & 0x3F3F3F3Fu) + ((gv >> 1) & 0x7F7F7F7Fu) +
                             ((gv >> 3) & 0x1F1F1F1Fu) + ((bv >> 3) & 0x1F1F1F1Fu));
    }
    if (state != nullptr && state->yieldFn != nullptr && state->yieldFn(state->yieldArg) != 0) {
      return kIpAborted;
    }
  }
  return i_maskLineEnds(state, p.out, p.width, p.height, p.outBpl, 8);
}

namespace {

using GreyCore = uint32_t (*)(IPWState*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t,
                              uint8_t*, int32_t, int32_t, int32_t);

uint32_t fastCore(IPWState* state, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                  int32_t srcBpl, uint8_t* out, int32_t outBpl, int32_t fw, int32_t fh) {
  return i_planesToGrayFast(state, r, g, b, srcBpl, outBpl, fw, fh, out);
}

uint32_t checkRgb(IPWState* state, pixr* src) {
  IP_CALL(state, wp_checkPixr(state, src, kPixrByteOrder0, kPixrDepth4 | kPixrDepth8,
                              kPixrThreeChannels, kPixrFramed));
  int32_t depth = 0;
  IP_CALL(state, w_getPixrDepth(state, src, &depth));
  if (depth != 8) IP_FAIL(state, kIpBadDepth);
  return kIpOk;
}

// The three planes of an RGB image.
struct RgbPlanes {
  pixr* channel[3];
  uint8_t* data[3];
  int32_t bytesPerLine, framedWidth, framedHeight;
};
uint32_t readPlanes(IPWState* state, pixr* src, RgbPlanes* p) {
  for (int32_t c = 0; c < 3; ++c) {
    IP_CALL(state, w_getPixrChannel(state, src, c, &p->channel[c]));
    IP_CALL(state, w_getPixrData(state, p->channel[c], &p->data[c]));
  }
  IP_CALL(state, w_getPixrBytesPerLine(state, p->channel[0], &p->bytesPerLine));
  IP_CALL(state, w_getPixrFramedWidth(state, p->channel[0], &p->framedWidth));
  IP_CALL(state, w_getPixrFramedHeight(state, p->channel[0], &p->framedHeight));
  return kIpOk;
}

uint32_t rgbToGrey(IPWState* state, pixr* src, pixr** out, GreyCore core) {
  if (src == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkRgb(state, src));
  PixrGeometry g{};
  IP_CALL(state, wp_readPixrGeometry(state, src, &g));
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, w_createPixrOrReuse(state, g.width, g.height, 8, g.xRes, g.yRes, kFrame, &output,
                                     &dx, &dy, &created));
  RgbPlanes p{};
  uint8_t* odata = nullptr;
  int32_t obpl = 0;
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = readPlanes(state, src, &p);
  if (rc == kIpOk) rc = w_getPixrData(state, output, &odata);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, output, &obpl);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = core(state, p.data[0], p.data[1], p.data[2], p.bytesPerLine, odata, obpl, p.framedWidth,
              p.framedHeight);
  }
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}

}  // namespace

uint32_t w_rgbToGray(IPWState* state, pixr* src, pixr** out) {
  return rgbToGrey(state, src, out, i_planesToGray601);
}

uint32_t w_rgbToGrayAlt(IPWState* state, pixr* src, pixr** out) {
  return rgbToGrey(state, src, out, i_planesToGrayAlt);
}

uint32_t w_rgbToGrayFast(IPWState* state, pixr* src, pixr** out) {
  return rgbToGrey(state, src, out, fastCore);
}

uint32_t w_rgbToGrayInPlace(IPWState* state, pixr* image) {
  if (image == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkRgb(state, image));
  RgbPlanes p{};
  IP_CALL(state, readPlanes(state, image, &p));
  IP_CALL(state, i_planesToGray601(state, p.data[0], p.data[1], p.data[2], p.bytesPerLine,
                                   p.data[1], p.bytesPerLine, p.framedWidth, p.framedHeight));
  // The record becomes a one-channel header over the green plane; the channel records go,
  // and with them the red and blue planes.
  pixr* green = p.channel[1];
  IP_CALL(state, w_createPixrRef(state, green, &image));
  IP_CALL(state, w_setPixrColorSpace(state, image, kPixrColorSingle));
  for (pixr* c : p.channel) IP_CALL(state, w_destroyPixr(state, &c));
  return kIpOk;
}

void i_expandColorMap8(IPWState*, const uint8_t* src, int32_t x, int32_t y, int32_t width,
                       int32_t height, int32_t srcBytesPerLine, uint8_t* red, uint8_t* green,
                       uint8_t* blue, int32_t outBytesPerLine, const uint8_t* entries,
                       uint32_t count) {
  for (int32_t j = 0; j < height; ++j) {
    const uint8_t* s = src + int64_t{y + j} * srcBytesPerLine;
    const int64_t o = int64_t{j} * outBytesPerLine;
    for (int32_t i = 0; i < width; ++i) {
      uint32_t v = s[(x + i) ^ 3];
      if (v >= count) v = 0;
      const uint8_t* e = entries + 4 * v;
      const int32_t at = i ^ 3;
      red[o + at] = e[0];
      green[o + at] = e[1];
      blue[o + at] = e[2];
    }
  }
}

void i_expandColorMap4(IPWState*, const uint8_t* src, int32_t x, int32_t y, int32_t width,
                       int32_t height, int32_t srcBytesPerLine, uint8_t* red, uint8_t* green,
                       uint8_t* blue, int32_t outBytesPerLine, const uint8_t* entries,
                       uint32_t count) {
  for (int32_t j = 0; j < height; ++j) {
    const uint8_t* s = src + int64_t{y + j} * srcBytesPerLine;
    const int64_t o = int64_t{j} * outBytesPerLine;
    for (int32_t i = 0; i < width; ++i) {
      const int32_t column = x + i;
      const uint32_t b = s[(column / 2) ^ 3];
      uint32_t v = (column & 1) == 0 ? b >> 4 : b & 15u;
      if (v >= count) v = 0;
      const uint8_t* e = entries + 4 * v;
      const int32_t at = i ^ 3;
      red[o + at] = e[0];
      green[o + at] = e[1];
      blue[o + at] = e[2];
    }
  }
}

uint32_t w_expandColormap(IPWState* state, pixr* src, IPRect* rect, PixrColormap* colormap,
                          pixr** out) {
  if (src == nullptr || colormap == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, wp_checkPixr(state, src, kPixrByteOrder0, kPixrDepth4 | kPixrDepth8,
                              kPixrOneChannel | kPixrThreeChannels, kPixrFramed));
  PixrGeometry g{};
  IP_CALL(state, wp_readPixrGeometry(state, src, &g));
  int32_t x = 0, y = 0, w = g.width, h = g.height;
  if (rect != nullptr) {
    uint8_t inside = 0;
    IP_CALL(state, i_isRectInImage(state, src, rect, &inside));
    if (inside == 0) IP_FAIL(state, kIpBadParam);
    x = rect->x, y = rect->y, w = rect->width, h = rect->height;
  }
  if (w < 1 || h < 1) IP_FAIL(state, kIpRangeError);
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, w_createMultiPixrOrReuse(state, w, h, 8, g.xRes, g.yRes, kFrame, 3, kPixrColorRgb,
                                          nullptr, &output, &dx, &dy, &created));
  uint8_t* first = nullptr;
  int32_t sbpl = 0;
  RgbPlanes p{};
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrImageStart(state, src, &first);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, src, &sbpl);
  if (rc == kIpOk) rc = readPlanes(state, output, &p);
  if (rc == kIpOk) {
    uint8_t* starts[3];
    for (int32_t c = 0; c < 3; ++c) starts[c] = p.data[c] + int64_t{kFrame} * (p.bytesPerLine + 1);
    auto core = g.depth == 4 ? i_expandColorMap4 : i_expandColorMap8;
    core(state, first, x, y, w, h, sbpl, starts[0], starts[1], starts[2], p.bytesPerLine,
         colormap->entries, colormap->count);
    for (int32_t c = 0; c < 3 && rc == kIpOk; ++c) {
      rc = i_maskLineEnds(state, starts[c], w, h, p.bytesPerLine, 8);
    }
  }
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}

uint32_t w_fillColormapCube(IPWState* state, int32_t levelsR, int32_t levelsG, int32_t levelsB,
                            int32_t first, PixrColormap* colormap, const uint8_t* table) {
  if (colormap == nullptr) IP_FAIL(state, kIpNullPointer);
  if (levelsR < 1 || levelsG < 1 || levelsB < 1 || first < 0) IP_FAIL(state, kIpBadParam);
  if (int64_t{levelsR} * levelsG * levelsB + first > int64_t{colormap->count}) {
    IP_FAIL(state, kIpBadParam);
  }
  const float sR = levelsR > 1 ? 255.0f / float(levelsR - 1) : 0.0f;
  const float sG = levelsG > 1 ? 255.0f / float(levelsG - 1) : 0.0f;
  const double sB = levelsB > 1 ? 255.0 / (levelsB - 1) : 0.0;
  auto level = [&](double v) {
    const auto b = static_cast<uint8_t>(static_cast<int32_t>(v) & 0xFF);
    return table != nullptr ? table[b] : b;
  };
  int64_t k = first;
  float r = levelsR > 1 ? 0.5f : 0.0f;
  for (int32_t i = 0; i < levelsR; ++i, r += sR) {
    float gv = levelsG > 1 ? 0.5f : 0.0f;
    for (int32_t j = 0; j < levelsG; ++j, gv += sG) {
      double bv = levelsB > 1 ? 0.5 : 0.0;
      for (int32_t l = 0; l < levelsB; ++l, bv += sB, ++k) {
        uint8_t* e = colormap->entries + 4 * k;
        e[0] = level(r);
        e[1] = level(gv);
        e[2] = level(bv);
      }
    }
  }
  return kIpOk;
}
