// colour_spaces.h: RGB through CIE XYZ to CIE 1976 L*u*v* and L*a*b*, whole three-channel
// images between RGB and an 8-bit L*a*b* encoding, and a chroma table over the RGB cube.
//
// RGB values are used as they are (no transfer curve): one matrix takes them to XYZ.  The
// single-colour conversions work through a context that holds the white point; the image
// conversions and the prebuilt table use the fixed white (0.964, 1.0, 0.824).  8-bit L*a*b*
// images are three-channel 8-bit records of colour-space code 3: L8 about 2.55 L*, a8 about
// a* + 128, b8 about b* + 128.  These formulas are the library's own colour facility; they are
// not the document layer's sRGB / D65 Lab conversions and share nothing with them.
//
// Unit: color (validating: w_), with the cores (i_, ip_) that report nothing.
//   i_createLuvContext, i_rgbToLuv, i_destroyColorContext, i_createLabContext, i_rgbToLab,
//   i_rgbToLabImage, i_labToRgbImage, ip_labToRgbPixel, i_createRgbToLabTable,
//   i_rgbToLabImageByTable, ip_rgbToLabPixelByTable, i_destroyRgbToLabTable,
//   w_createLuvContext, w_rgbToLuv, w_destroyColorContext, w_createLabContext, w_rgbToLab,
//   w_makeChromaTable, w_makeChromaMask, w_isChromaticColor, w_rgbToLabImage,
//   w_rgbToLabImageByTable, w_labToRgbImage, w_createRgbToLabTable, w_destroyRgbToLabTable

#ifndef MRC_IMAGELIB_COLOUR_SPACES_H_
#define MRC_IMAGELIB_COLOUR_SPACES_H_

#include <cstdint>

#include "imagelib/ipwstate.h"

struct pixr;

// A white point.  An L*a*b* context sets zn, xn and yn; an L*u*v* context sets yn, un and vn
// (u'n and v'n) and zeroes the rest.  One class-0 block.
struct ColorContext {
  double zn, xn, yn, un, vn;
};

inline constexpr int32_t kLabTableEntries = 2058;  // f-table and L-table rows
inline constexpr uint32_t kRgbToLabTableBuilt = 0x4C616254;

// A prebuilt RGB to 8-bit L*a*b* table: one class-0 block.
struct RgbToLabTable {
  int32_t contribution[9][256];  // XR, YR, ZR, XG, YG, ZG, XB, YB, ZB; 2048 x the white's share
  double f[kLabTableEntries];    // the L*a*b* f function at i / 2048 (entries 0 to 2052)
  int32_t l[kLabTableEntries];   // L8 of f[i] (entries 0 to 2052)
  uint32_t built;                // kRgbToLabTableBuilt once the parts above are filled
};

// One bit per cell of the RGB cube (4096 cells of 16 x 16 x 16 values): cell i = 256 (R >> 4) +
// 16 (G >> 4) + (B >> 4) is bit i & 31, counted from the least significant bit, of word i >> 5.
// One class-0 block; the caller frees it through the class-0 free hook.
struct ChromaTable {
  uint32_t words[128];
};

// ---- cores ----
uint32_t i_createLuvContext(IPWState* state, double xn, double yn, double zn, ColorContext** out);
uint32_t i_rgbToLuv(IPWState* state, int32_t r, int32_t g, int32_t b, const ColorContext* context,
                    double* l, double* u, double* v);
uint32_t i_destroyColorContext(IPWState* state, ColorContext* context);
// All three 0: the default white; one or two of them 0: 2 with the pointer untouched.
uint32_t i_createLabContext(IPWState* state, double xn, double yn, double zn, ColorContext** out);
uint32_t i_rgbToLab(IPWState* state, int32_t r, int32_t g, int32_t b, const ColorContext* context,
                    double* l, double* a, double* bStar);
// Channels are given by their first image pixel; 8-bit sample x of a row is byte x ^ 3.
uint32_t i_rgbToLabImage(IPWState* state, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                         int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t width,
                         int32_t height, uint8_t* l, uint8_t* a, uint8_t* bOut);
uint32_t i_labToRgbImage(IPWState* state, const uint8_t* l, const uint8_t* a, const uint8_t* b,
                         int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t width,
                         int32_t height, uint8_t* r, uint8_t* g, uint8_t* bOut);
uint32_t ip_labToRgbPixel(IPWState* state, uint8_t l, uint8_t a, uint8_t b, uint8_t* r, uint8_t* g,
                          uint8_t* bOut);
uint32_t i_createRgbToLabTable(IPWState* state, RgbToLabTable** out);
// mask: the first byte of a 1-bit row per image row, or NULL for every pixel.
uint32_t i_rgbToLabImageByTable(IPWState* state, const RgbToLabTable* table, const uint8_t* r,
                                const uint8_t* g, const uint8_t* b, const uint8_t* mask,
                                int32_t srcBytesPerLine, int32_t dstBytesPerLine,
                                int32_t maskBytesPerLine, int32_t width, int32_t height, uint8_t* l,
                                uint8_t* a, uint8_t* bOut);
uint32_t ip_rgbToLabPixelByTable(IPWState* state, const RgbToLabTable* table, uint8_t r, uint8_t g,
                                 uint8_t b, uint8_t* l, uint8_t* a, uint8_t* bOut);
uint32_t i_destroyRgbToLabTable(IPWState* state, RgbToLabTable** table);

// ---- validating ----
uint32_t w_createLuvContext(IPWState* state, double x, double y, double z, ColorContext** context);
uint32_t w_rgbToLuv(IPWState* state, int32_t r, int32_t g, int32_t b, ColorContext* context,
                    double* l, double* u, double* v);
uint32_t w_destroyColorContext(IPWState* state, ColorContext** context);
uint32_t w_createLabContext(IPWState* state, double x, double y, double z, ColorContext** context);
uint32_t w_rgbToLab(IPWState* state, int32_t r, int32_t g, int32_t b, ColorContext* context,
                    double* l, double* a, double* bStar);
uint32_t w_makeChromaTable(IPWState* state, double threshold, double lightWeight,
                           ChromaTable** table);
// A 1-bit image, set where the RGB image's cell is chromatic.
uint32_t w_makeChromaMask(IPWState* state, const ChromaTable* table, pixr* image, pixr** out);
uint32_t w_isChromaticColor(IPWState* state, const ChromaTable* table, int32_t r, int32_t g,
                            int32_t b, int32_t* result);
uint32_t w_rgbToLabImage(IPWState* state, pixr* image, pixr** out);
// Converts the pixels the 1-bit mask selects (at least the image's size).
uint32_t w_rgbToLabImageByTable(IPWState* state, const RgbToLabTable* table, pixr* image,
                                pixr* mask, pixr** out);
uint32_t w_labToRgbImage(IPWState* state, pixr* image, pixr** out);
uint32_t w_createRgbToLabTable(IPWState* state, RgbToLabTable** table);
uint32_t w_destroyRgbToLabTable(IPWState* state, RgbToLabTable** table);

#endif  // MRC_IMAGELIB_COLOUR_SPACES_H_
