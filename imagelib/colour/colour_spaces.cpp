// colour_spaces.cpp: the validating colour-space operations (see colour_spaces.h): colour
// contexts, the chroma table and mask, and whole-image conversion between RGB and 8-bit
// L*a*b*, directly or through a prebuilt table with a selection mask.
//
//   w_createLuvContext, w_rgbToLuv, w_destroyColorContext, w_createLabContext, w_rgbToLab,
//   w_makeChromaTable, w_makeChromaMask, w_isChromaticColor, w_rgbToLabImage,
//   w_rgbToLabImageByTable, w_labToRgbImage, w_createRgbToLabTable, w_destroyRgbToLabTable
//
// Notes
//   1. The conversions read and write one byte per sample, so only 8-bit images are converted;
//      a 4-bit image passes the record check and is then refused with kIpBadParam.
//   2. An existing output is reused when it matches as an image of the source's colour space
//      (the form in which the output is first made) or already as one of the target's, so a
//      second call may write over the result of the first.
//   3. The three channels of an image must share one geometry: the cores step every channel by
//      one bytes-per-line.  A selection mask must be a 1-bit image at least the source's size.
//   4. A prebuilt table is used only when it carries its built mark.

#include "imagelib/colour_spaces.h"

#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("color");

constexpr int32_t kCubeStep = 16;

// The first image pixels of the three 8-bit channels of p and their bytes per line; 113 when a
// channel does not share the representative channel's geometry.
uint32_t threePlanes(IPWState* state, pixr* p, uint8_t** starts, int32_t* line) {
  int32_t width = 0, height = 0;
  IP_CALL(state, w_getPixrWidth(state, p, &width));
  IP_CALL(state, w_getPixrHeight(state, p, &height));
  IP_CALL(state, w_getPixrBytesPerLine(state, p, line));
  for (int32_t c = 0; c < 3; ++c) {
    pixr* ch = nullptr;
    IP_CALL(state, w_getPixrChannel(state, p, c, &ch));
    if (ch->width != width || ch->height != height || ch->bytesPerLine != *line || ch->depth != 8 ||
        ch->frame != kPixrFrame) {
      IP_FAIL(state, kIpDimensionsDiffer);
    }
    IP_CALL(state, w_getPixrImageStart(state, ch, &starts[c]));
  }
  return kIpOk;
}

// The checks every image conversion starts with: byte order 0, depth 4 or 8 (4 refused),
// three framed channels.
uint32_t checkColourImage(IPWState* state, pixr* image) {
  IP_CALL(state, wp_checkPixr(state, image, kPixrByteOrder0, kPixrDepth4 | kPixrDepth8,
                              kPixrThreeChannels, kPixrFramed));
  int32_t depth = 0;
  IP_CALL(state, w_getPixrDepth(state, image, &depth));
  if (depth != 8) IP_FAIL(state, kIpBadParam);
  return kIpOk;
}

enum class Conversion { kToLab, kToLabByTable, kToRgb };

struct ByTable {
  const RgbToLabTable* table;
  pixr* mask;
};

// The shared body of the three image conversions.
uint32_t convertImage(IPWState* state, Conversion kind, pixr* image, const ByTable* byTable,
                      pixr** out) {
  if (image == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkColourImage(state, image));
  PixrGeometry g{};
  IP_CALL(state, w_getPixrWidth(state, image, &g.width));
  IP_CALL(state, w_getPixrHeight(state, image, &g.height));
  IP_CALL(state, w_getPixrDepth(state, image, &g.depth));
  IP_CALL(state, w_getPixrResolution(state, image, &g.xRes, &g.yRes));
  const uint32_t from = kind == Conversion::kToRgb ? kPixrColorLab : kPixrColorRgb;
  const uint32_t to = kind == Conversion::kToRgb ? kPixrColorRgb : kPixrColorLab;
  uint32_t asked = from;
  if (*out != nullptr) {
    uint32_t existing = 0;
    IP_CALL(state, w_getPixrColorSpace(state, *out, &existing));
    if (existing == to) asked = to;
  }
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, w_createZeroedMultiPixrOrReuse(state, g.width, g.height, g.depth, g.xRes, g.yRes,
                                                kPixrFrame, 3, asked, nullptr, &output, &dx, &dy,
                                                &created));
  uint8_t* src[3] = {};
  uint8_t* dst[3] = {};
  int32_t srcLine = 0, dstLine = 0, maskLine = 0;
  const uint8_t* maskStart = nullptr;
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_setPixrColorSpace(state, output, to);
  if (rc == kIpOk) rc = threePlanes(state, image, src, &srcLine);
  if (rc == kIpOk) rc = threePlanes(state, output, dst, &dstLine);
  if (rc == kIpOk && byTable != nullptr) {
    // The mask is read for every pixel of the image: it must cover it.
    pixr* mask = byTable->mask;
    rc = wp_checkPixr(state, mask, kPixrByteOrder0, kPixrDepth1, kPixrOneChannel, kPixrAnyFrame);
    if (rc == kIpOk && (mask->width < g.width || mask->height < g.height)) rc = kIpBadDimensions;
    uint8_t* start = nullptr;
    if (rc == kIpOk) rc = w_getPixrImageStart(state, mask, &start);
    if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, mask, &maskLine);
    maskStart = start;
  }
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    switch (kind) {
      case Conversion::kToLab:
        rc = i_rgbToLabImage(state, src[0], src[1], src[2], srcLine, dstLine, g.width, g.height,
                             dst[0], dst[1], dst[2]);
        break;
      case Conversion::kToLabByTable:
        rc = i_rgbToLabImageByTable(state, byTable->table, src[0], src[1], src[2], maskStart,
                                    srcLine, dstLine, maskLine, g.width, g.height, dst[0], dst[1],
                                    dst[2]);
        break;
      case Conversion::kToRgb:
        rc = i_labToRgbImage(state, src[0], src[1], src[2], srcLine, dstLine, g.width, g.height,
                             dst[0], dst[1], dst[2]);
        break;
    }
  }
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}

// Bit (i & 31) of word i >> 5.
inline uint32_t chromaBit(const ChromaTable* table, uint32_t cell) {
  return (table->words[cell >> 5] >> (cell & 31)) & 1;
}

}  // namespace

// ---- colour contexts ----

namespace {

using CreateContextFn = uint32_t (*)(IPWState*, double, double, double, ColorContext**);
using RgbToFn = uint32_t (*)(IPWState*, int32_t, int32_t, int32_t, const ColorContext*, double*,
                             double*, double*);

// The checks of the context makers: a place to store the context that holds none yet.
uint32_t createContext(IPWState* state, double x, double y, double z, ColorContext** context,
                       CreateContextFn create) {
  if (context == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*context != nullptr) IP_FAIL(state, kIpExpectedNull);
  IP_CALL(state, create(state, x, y, z, context));
  return kIpOk;
}

// The checks of the one-colour conversions: a context and all three outputs.
uint32_t rgbTo(IPWState* state, int32_t r, int32_t g, int32_t b, ColorContext* context, double* c0,
               double* c1, double* c2, RgbToFn convert) {
  if (context == nullptr || c0 == nullptr || c1 == nullptr || c2 == nullptr) {
    IP_FAIL(state, kIpNullPointer);
  }
  IP_CALL(state, convert(state, r, g, b, context, c0, c1, c2));
  return kIpOk;
}

}  // namespace

uint32_t w_createLuvContext(IPWState* state, double x, double y, double z, ColorContext** context) {
  return createContext(state, x, y, z, context, i_createLuvContext);
}

uint32_t w_rgbToLuv(IPWState* state, int32_t r, int32_t g, int32_t b, ColorContext* context,
                    double* l, double* u, double* v) {
  return rgbTo(state, r, g, b, context, l, u, v, i_rgbToLuv);
}

uint32_t w_destroyColorContext(IPWState* state, ColorContext** context) {
  if (context == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, i_destroyColorContext(state, *context));
  *context = nullptr;
  return kIpOk;
}

uint32_t w_createLabContext(IPWState* state, double x, double y, double z, ColorContext** context) {
  return createContext(state, x, y, z, context, i_createLabContext);
}

uint32_t w_rgbToLab(IPWState* state, int32_t r, int32_t g, int32_t b, ColorContext* context,
                    double* l, double* a, double* bStar) {
  return rgbTo(state, r, g, b, context, l, a, bStar, i_rgbToLab);
}

// ---- chroma ----

uint32_t w_makeChromaTable(IPWState* state, double threshold, double lightWeight,
                           ChromaTable** table) {
  if (table == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*table != nullptr) IP_FAIL(state, kIpExpectedNull);
  *table = nullptr;
  auto* t = static_cast<ChromaTable*>(ip_allocHeader(state, sizeof(ChromaTable)));
  if (t == nullptr) IP_FAIL(state, kIpNoMemory);
  ColorContext* context = nullptr;
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_createLuvContext(state, 0.0, 0.0, 0.0, &context);
  uint32_t word = 0, cell = 0;
  for (int32_t r = 0; rc == kIpOk && r < 256; r += kCubeStep) {
    for (int32_t g = 0; rc == kIpOk && g < 256; g += kCubeStep) {
      for (int32_t b = 0; rc == kIpOk && b < 256; b += kCubeStep, ++cell) {
        double l = 0.0, u = 0.0, v = 0.0;
        rc = ip_yieldCheck(state);
        if (rc == kIpOk) rc = w_rgbToLuv(state, r, g, b, context, &l, &u, &v);
        if (rc != kIpOk) break;
        const double weight = (l * 0.01) * (l * 0.01) * lightWeight + (1.0 - lightWeight);
        if (weight * (u * u + v * v) > threshold) word |= 1u << (cell & 31);
        if ((cell & 31) == 31) {
          t->words[cell >> 5] = word;
          word = 0;
        }
      }
    }
  }
  if (context != nullptr) {
    const uint32_t yield = ip_yieldCheck(state);
    const uint32_t destroyed = w_destroyColorContext(state, &context);
    if (rc == kIpOk) rc = yield != kIpOk ? yield : destroyed;
  }
  if (rc != kIpOk) {
    ip_freeHeader(state, t);
    IP_FAIL(state, rc);
  }
  *table = t;
  return kIpOk;
}

uint32_t w_makeChromaMask(IPWState* state, const ChromaTable* table, pixr* image, pixr** out) {
  if (table == nullptr || image == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, checkColourImage(state, image));
  int32_t width = 0, height = 0;
  uint32_t xRes = 0, yRes = 0;
  IP_CALL(state, w_getPixrWidth(state, image, &width));
  IP_CALL(state, w_getPixrHeight(state, image, &height));
  IP_CALL(state, w_getPixrResolution(state, image, &xRes, &yRes));
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  IP_CALL(state, w_createPixrOrReuse(state, width, height, 1, xRes, yRes, kPixrFrame, &output, &dx,
                                     &dy, &created));
  uint8_t* src[3] = {};
  uint8_t* dst = nullptr;
  int32_t srcLine = 0, dstLine = 0;
  uint32_t rc = threePlanes(state, image, src, &srcLine);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrImageStart(state, output, &dst);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, output, &dstLine);
  for (int32_t y = 0; rc == kIpOk && y < height; ++y) {
    const int64_t s = int64_t{y} * srcLine;
    uint8_t* row = dst + int64_t{y} * dstLine;
    uint32_t word = 0;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t at = s + (x ^ 3);
      const uint32_t cell = (uint32_t{src[0][at]} >> 4 << 8) | (uint32_t{src[1][at]} >> 4 << 4) |
                            (uint32_t{src[2][at]} >> 4);
      word = word << 1 | chromaBit(table, cell);
      if ((x & 31) == 31) {
        store32(row + 4 * (x >> 5), word);
        word = 0;
      }
    }
    // A row that ends inside a word: its bits move to the top, those beyond the width 0.
    if ((width & 31) != 0) store32(row + 4 * (width >> 5), word << (32 - (width & 31)));
  }
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}

uint32_t w_isChromaticColor(IPWState* state, const ChromaTable* table, int32_t r, int32_t g,
                            int32_t b, int32_t* result) {
  if (table == nullptr || result == nullptr) IP_FAIL(state, kIpNullPointer);
  // Each component takes its cell from bits 4 to 7, so every value lands inside the cube.
  const uint32_t cell = ((static_cast<uint32_t>(r) & 0xF0) << 4) |
                        (static_cast<uint32_t>(g) & 0xF0) | ((static_cast<uint32_t>(b) >> 4) & 0xF);
  *result = static_cast<int32_t>(chromaBit(table, cell));
  return kIpOk;
}

// ---- images ----

uint32_t w_rgbToLabImage(IPWState* state, pixr* image, pixr** out) {
  IP_CALL(state, convertImage(state, Conversion::kToLab, image, nullptr, out));
  return kIpOk;
}

uint32_t w_rgbToLabImageByTable(IPWState* state, const RgbToLabTable* table, pixr* image,
                                pixr* mask, pixr** out) {
  if (table == nullptr || image == nullptr || out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (table->built != kRgbToLabTableBuilt) IP_FAIL(state, kIpBadParam);
  const ByTable byTable{table, mask};
  IP_CALL(state, convertImage(state, Conversion::kToLabByTable, image, &byTable, out));
  return kIpOk;
}

uint32_t w_labToRgbImage(IPWState* state, pixr* image, pixr** out) {
  IP_CALL(state, convertImage(state, Conversion::kToRgb, image, nullptr, out));
  return kIpOk;
}

uint32_t w_createRgbToLabTable(IPWState* state, RgbToLabTable** table) {
  if (table == nullptr) IP_FAIL(state, kIpNullPointer);
  if (*table != nullptr) IP_FAIL(state, kIpExpectedNull);
  IP_CALL(state, i_createRgbToLabTable(state, table));
  return kIpOk;
}

uint32_t w_destroyRgbToLabTable(IPWState* state, RgbToLabTable** table) {
  if (table == nullptr || *table == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, i_destroyRgbToLabTable(state, table));
  return kIpOk;
}
