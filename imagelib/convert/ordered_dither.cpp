// ordered_dither.cpp: RGB images to colour-cube indices by ordered dithering.
//
// A 16 x 16 threshold matrix and a table set built once per cube fold the comparison and the
// cube arithmetic into three lookups per pixel: index = red[s] + green[s] + blue[s], each table
// indexed by (sample >> 2) x 32 + threshold.  The renderer builds 6 x 6 x 6 tables for 8-bit
// palette output and 2 x 2 x 2 ones for 4-bit palette output and passes the matrix phase of the
// band, so that bands join seamlessly.
//
//   w_makeOrderedDitherTables, w_orderedDitherToNew8bpp, w_orderedDitherTo8bpp,
//   w_orderedDitherTo4bpp, i_makeOrderedDitherTables, i_getOrderedDitherTablesSize,
//   ip_orderedDitherRow8, ip_orderedDitherRowScaled8, ip_orderedDitherRow4
//
// Notes:
//  1. level = min(n - 1, ((s + 1)(n - 1) + 2m) / 64) for s = sample >> 2 (through the channel's
//     level table when one is given) and m = matrix value >> 3; red varies slowest in the
//     index, as in the colour-cube fill.
//  2. The rows read the thresholds from the constant matrix itself, so dithering needs no
//     earlier table build and shares no process-wide copy.
//  3. A 4-bit value is the remap table's entry taken to 4 bits; rows are written in whole words
//     up to the word of the last pixel, the bits past it 0.

#include <algorithm>
#include <array>

#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("odither");

constexpr int32_t kFrame = 32;
constexpr uint32_t kTableBytes = 2048;

constexpr uint8_t kMatrix[16][16] = {
    {1, 235, 59, 219, 15, 231, 55, 215, 2, 232, 56, 216, 12, 228, 52, 212},
    {129, 65, 187, 123, 143, 79, 183, 119, 130, 66, 184, 120, 140, 76, 180, 116},
    {33, 193, 17, 251, 47, 207, 31, 247, 34, 194, 18, 248, 44, 204, 28, 244},
    {161, 97, 145, 81, 175, 111, 159, 95, 162, 98, 146, 82, 172, 108, 156, 92},
    {9, 225, 49, 209, 5, 239, 63, 223, 10, 226, 50, 210, 6, 236, 60, 220},
    {137, 73, 177, 113, 133, 69, 191, 127, 138, 74, 178, 114, 134, 70, 188, 124},
    {41, 201, 25, 241, 37, 197, 21, 255, 42, 202, 26, 242, 38, 198, 22, 252},
    {169, 105, 153, 89, 165, 101, 149, 85, 170, 106, 154, 90, 166, 102, 150, 86},
    {3, 233, 57, 217, 13, 229, 53, 213, 0, 234, 58, 218, 14, 230, 54, 214},
    {131, 67, 185, 121, 141, 77, 181, 117, 128, 64, 186, 122, 142, 78, 182, 118},
    {35, 195, 19, 249, 45, 205, 29, 245, 32, 192, 16, 250, 46, 206, 30, 246},
    {163, 99, 147, 83, 173, 109, 157, 93, 160, 96, 144, 80, 174, 110, 158, 94},
    {11, 227, 51, 211, 7, 237, 61, 221, 8, 224, 48, 208, 4, 238, 62, 222},
    {139, 75, 179, 115, 135, 71, 189, 125, 136, 72, 176, 112, 132, 68, 190, 126},
    {43, 203, 27, 243, 39, 199, 23, 253, 40, 200, 24, 240, 36, 196, 20, 254},
    {171, 107, 155, 91, 167, 103, 151, 87, 168, 104, 152, 88, 164, 100, 148, 84},
};

// The index of one pixel: its three samples and its threshold m (0 .. 31).
inline uint32_t cubeIndex(const uint8_t* tables, uint32_t r, uint32_t g, uint32_t b, uint32_t m) {
  return uint32_t{tables[(r & 0xFC) * 8 + m]} + tables[kTableBytes + (g & 0xFC) * 8 + m] +
         tables[2 * kTableBytes + (b & 0xFC) * 8 + m];
}

inline uint32_t threshold(int32_t row, int32_t column) {
  return kMatrix[row & 15][column & 15] >> 3;
}

// The three planes of the source at the framed corner.
struct Planes {
  const uint8_t* plane[3];
  int32_t bytesPerLine;
};

// The source sample of plane c at framed column x of framed row y.
inline uint32_t sample(const Planes& p, int32_t c, int64_t y, int64_t x) {
  return p.plane[c][y * p.bytesPerLine + (x ^ 3)];
}

}  // namespace

uint32_t i_getOrderedDitherTablesSize(IPWState*, uint32_t* size) {
  *size = 3 * kTableBytes;
  return kIpOk;
}

uint32_t i_makeOrderedDitherTables(IPWState*, int32_t levelsR, int32_t levelsG, int32_t levelsB,
                                   const uint8_t* tableR, const uint8_t* tableG,
                                   const uint8_t* tableB, uint8_t* tables) {
  const int32_t levels[3] = {levelsR, levelsG, levelsB};
  const int32_t weight[3] = {levelsG * levelsB, levelsB, 1};
  const uint8_t* lut[3] = {tableR, tableG, tableB};
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t n = levels[c];
    for (int32_t v = 0; v < 64; ++v) {
      const int32_t s = lut[c] != nullptr ? lut[c][4 * v] >> 2 : v;
      for (int32_t m = 0; m < 32; ++m) {
        const int32_t level = std::min(n - 1, ((s + 1) * (n - 1) + 2 * m) / 64);
        tables[c * kTableBytes + v * 32 + m] = static_cast<uint8_t>(level * weight[c]);
      }
    }
  }
  return kIpOk;
}

void ip_orderedDitherRow8(IPWState*, uint8_t* out, int32_t width, const Planes& p, int64_t row,
                          int32_t x0, int32_t px, int32_t py, const uint8_t* tables) {
  const int32_t words = (width + 3) / 4;
  for (int32_t k = 0; k < words; ++k) {
    uint32_t word = 0;
    for (int32_t i = 0; i < 4 && 4 * k + i < width; ++i) {
      const int32_t col = 4 * k + i;
      const int64_t x = x0 + col;
      word |= cubeIndex(tables, sample(p, 0, row, x), sample(p, 1, row, x), sample(p, 2, row, x),
                        threshold(py, px + col))
              << (24 - 8 * i);
    }
    store32(out + 4 * int64_t{k}, word);
  }
}

void ip_orderedDitherRowScaled8(IPWState*, uint8_t* out, int32_t width, const Planes& p,
                                int64_t row, const int32_t* columns, int32_t px, int32_t py,
                                const uint8_t* tables) {
  const int32_t words = (width + 3) / 4;
  const uint8_t* r = p.plane[0] + row * p.bytesPerLine;
  const uint8_t* g = p.plane[1] + row * p.bytesPerLine;
  const uint8_t* b = p.plane[2] + row * p.bytesPerLine;
  for (int32_t k = 0; k < words; ++k) {
    uint32_t word = 0;
    for (int32_t i = 0; i < 4 && 4 * k + i < width; ++i) {
      const int32_t col = 4 * k + i;
      const int32_t at = columns[col];
      word |= cubeIndex(tables, r[at], g[at], b[at], threshold(py, px + col)) << (24 - 8 * i);
    }
    store32(out + 4 * int64_t{k}, word);
  }
}

void ip_orderedDitherRow4(IPWState*, uint8_t* out, int32_t width, const Planes& p, int64_t row,
                          const int32_t* columns, int32_t px, int32_t py, const uint8_t* tables,
                          const uint8_t* remap) {
  const int32_t words = (width + 7) / 8;
  const uint8_t* r = p.plane[0] + row * p.bytesPerLine;
  const uint8_t* g = p.plane[1] + row * p.bytesPerLine;
  const uint8_t* b = p.plane[2] + row * p.bytesPerLine;
  for (int32_t k = 0; k < words; ++k) {
    uint32_t word = 0;
    for (int32_t i = 0; i < 8 && 8 * k + i < width; ++i) {
      const int32_t col = 8 * k + i;
      const int32_t at = columns[col];
      const uint32_t index = cubeIndex(tables, r[at], g[at], b[at], threshold(py, px + col));
      word |= (remap[index & 0xFF] & 15u) << (28 - 4 * i);
    }
    store32(out + 4 * int64_t{k}, word);
  }
}

uint32_t w_makeOrderedDitherTables(IPWState* state, int32_t levelsR, int32_t levelsG,
                                   int32_t levelsB, const uint8_t* mapR, const uint8_t* mapG,
                                   const uint8_t* mapB, uint8_t** tables) {
  if (mapR == nullptr || mapG == nullptr || mapB == nullptr || tables == nullptr) {
    IP_FAIL(state, kIpNullPointer);
  }
  if (*tables != nullptr) IP_FAIL(state, kIpExpectedNull);
  uint32_t size = 0;
  i_getOrderedDitherTablesSize(state, &size);
  auto* made = static_cast<uint8_t*>(ip_allocHeader(state, size));
  if (made == nullptr) IP_FAIL(state, kIpNoMemory);
  i_makeOrderedDitherTables(state, levelsR, levelsG, levelsB, mapR, mapG, mapB, made);
  *tables = made;
  return kIpOk;
}

namespace {

uint32_t checkSourceAndRect(IPWState* state, pixr* src, IPRect* rect, IPRect* region,
                            Planes* planes) {
  IP_CALL(state,
          wp_checkPixr(state, src, kPixrByteOrder0, kPixrDepth8, kPixrThreeChannels, kPixrFramed));
  int32_t w = 0, h = 0;
  IP_CALL(state, w_getPixrWidth(state, src, &w));
  IP_CALL(state, w_getPixrHeight(state, src, &h));
  *region = IPRect{nullptr, nullptr, 0, 0, w, h, 0};
  if (rect != nullptr) {
    uint8_t inside = 0;
    IP_CALL(state, i_isRectInImage(state, src, rect, &inside));
    if (inside == 0) IP_FAIL(state, kIpRangeError);
    *region = *rect;
  }
  for (int32_t c = 0; c < 3; ++c) {
    pixr* ch = nullptr;
    IP_CALL(state, w_getPixrChannel(state, src, c, &ch));
    IP_CALL(state, w_getPixrData(state, ch, const_cast<uint8_t**>(&planes->plane[c])));
    IP_CALL(state, w_getPixrBytesPerLine(state, ch, &planes->bytesPerLine));
  }
  return kIpOk;
}

// The scaled forms: the region scaled to the whole destination, at depth 8 or 4.
uint32_t ditherScaled(IPWState* state, pixr* src, IPRect* rect, int32_t px, int32_t py,
                      const uint8_t* tables, const uint8_t* remap, pixr* dst, int32_t depth) {
  if (src == nullptr || dst == nullptr || tables == nullptr) IP_FAIL(state, kIpNullPointer);
  if (depth == 4 && remap == nullptr) IP_FAIL(state, kIpNullPointer);
  IPRect region{};
  Planes planes{};
  IP_CALL(state, checkSourceAndRect(state, src, rect, &region, &planes));
  IP_CALL(state, wp_checkPixr(state, dst, kPixrByteOrder0, depth == 8 ? kPixrDepth8 : kPixrDepth4,
                              kPixrOneChannel, kPixrFramed));
  int32_t dw = 0, dh = 0, dbpl = 0;
  uint8_t* first = nullptr;
  IP_CALL(state, w_getPixrWidth(state, dst, &dw));
  IP_CALL(state, w_getPixrHeight(state, dst, &dh));
  IP_CALL(state, w_getPixrBytesPerLine(state, dst, &dbpl));
  IP_CALL(state, w_getPixrImageStart(state, dst, &first));
  if (dw < 1 || dh < 1) return kIpOk;
  auto* columns = static_cast<int32_t*>(ip_allocHeader(state, sizeof(int32_t) * size_t(dw)));
  if (columns == nullptr) IP_FAIL(state, kIpNoMemory);
  double pos = region.x + kFrame;
  const double xStep = double(region.width) / dw;
  for (int32_t i = 0; i < dw; ++i, pos += xStep) columns[i] = static_cast<int32_t>(pos) ^ 3;
  const double yStep = double(region.height) / dh;
  double rowPos = 0.0;
  for (int32_t j = 0; j < dh; ++j, rowPos += yStep) {
    const int64_t row = region.y + kFrame + static_cast<int64_t>(rowPos);
    uint8_t* out = first + int64_t{j} * dbpl;
    if (depth == 8) {
      ip_orderedDitherRowScaled8(state, out, dw, planes, row, columns, px, py + j, tables);
    } else {
      ip_orderedDitherRow4(state, out, dw, planes, row, columns, px, py + j, tables, remap);
    }
  }
  ip_freeHeader(state, columns);
  return kIpOk;
}

}  // namespace

uint32_t w_orderedDitherToNew8bpp(IPWState* state, pixr* src, IPRect* rect, int32_t px, int32_t py,
                                  const uint8_t* tables, pixr** out) {
  if (src == nullptr || out == nullptr || tables == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state,
          wp_checkPixr(state, src, kPixrByteOrder0, kPixrDepth8, kPixrThreeChannels, kPixrFramed));
  PixrGeometry g{};
  IP_CALL(state, wp_readPixrGeometry(state, src, &g));
  pixr* output = *out;
  int32_t dx = 0, dy = 0, created = 0;
  // A new output is zero-filled: the part the region does not cover holds 0.
  IP_CALL(state, w_createZeroedPixrOrReuse(state, g.width, g.height, 8, g.xRes, g.yRes, kFrame, 0,
                                           &output, &dx, &dy, &created));
  IPRect region{};
  Planes planes{};
  uint8_t* first = nullptr;
  int32_t obpl = 0, ow = 0, oh = 0;
  uint32_t rc = checkSourceAndRect(state, src, rect, &region, &planes);
  if (rc == kIpOk) rc = w_getPixrImageStart(state, output, &first);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, output, &obpl);
  if (rc == kIpOk) rc = w_getPixrWidth(state, output, &ow);
  if (rc == kIpOk) rc = w_getPixrHeight(state, output, &oh);
  if (rc == kIpOk) {
    // A kept output may be smaller than the source: the region is cut to it.
    const int32_t w = std::min(region.width, ow + kFrame), h = std::min(region.height, oh + kFrame);
    for (int32_t j = 0; j < h; ++j) {
      ip_orderedDitherRow8(state, first + int64_t{j} * obpl, w, planes, region.y + kFrame + j,
                           region.x + kFrame, px, py + j, tables);
    }
  }
  if (rc == kIpOk && (dx != 0 || dy != 0)) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearOutputFrame(state, output, dx, dy);
  }
  return IP_HAND_OVER(state, rc, output, created, out);
}

uint32_t w_orderedDitherTo8bpp(IPWState* state, pixr* src, IPRect* rect, int32_t px, int32_t py,
                               const uint8_t* tables, pixr* dst) {
  return ditherScaled(state, src, rect, px, py, tables, nullptr, dst, 8);
}

uint32_t w_orderedDitherTo4bpp(IPWState* state, pixr* src, IPRect* rect, int32_t px, int32_t py,
                               const uint8_t* tables, const uint8_t* remap, pixr* dst) {
  return ditherScaled(state, src, rect, px, py, tables, remap, dst, 4);
}
