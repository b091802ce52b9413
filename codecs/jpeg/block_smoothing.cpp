// block_smoothing.cpp: block smoothing after the inverse transform.
//
// With the smoothing switch on, every 8 x 8 block the inverse transform writes is examined: a
// flat block stays as it is; any other block is edge-mapped and smoothed along rows and columns
// and would then be transformed forward again, but the forward transform is left out, so the
// step ends with kJdxNotProvided.  The thresholds are computed at the start of every output pass,
// switch on or off; they are kept with the decompressor.  The left-out pieces of the library
// (progressive decoder, merged upsampler, reduced inverse transforms, forward transform) are in
// codecs/not_provided/jpeg_library_pieces.cpp.
//
//   jdx_initSmoothing, jdx_smoothBlock, jdx_buildEdgeMap, jdx_smoothRows, jdx_smoothColumns,
//   jdxStartPassSmoothing, jdxWrapInverseTransforms; private: smoothedIdct

// The wrapping of the inverse transforms needs the library's record of its transform module.
#include <cstddef>
#include <cstdio>
#define JPEG_INTERNALS
#include <jpeglib.h>
#undef JPEG_INTERNALS

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codecs/jpeg/decompressor.h"
#include "codecs/not_provided/not_provided.h"

namespace {

// (1 - cos(k pi / 8)) / 2 for k = 0..7.
constexpr float kWeights[8] = {0.0f,     0.03806f,  0.146446f, 0.308658f,
                               0.49999f, 0.691341f, 0.853553f, 0.961939f};

int32_t roundedThreshold(long double s, int factor) {
  return static_cast<int32_t>(std::trunc(static_cast<long double>(factor) * s + 0.5L));
}

// Index of a component in the scan, which picks its thresholds.
int32_t scanPosition(j_decompress_ptr cinfo, const jpeg_component_info* component) {
  for (int i = 0; i < cinfo->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
    if (cinfo->cur_comp_info[i] == component) return i;
  }
  return std::min(component->component_index, 2);
}

// The library's transform, then the smoothing step; its failure ends the row read.
void smoothedIdct(j_decompress_ptr cinfo, jpeg_component_info* component, JCOEFPTR coefficients,
                  JSAMPARRAY outputRows, JDIMENSION outputColumn) {
  JdxErrorRecord* record = jdxRecord(cinfo);
  record->smoothing.libraryIdct[component->component_index](cinfo, component, coefficients,
                                                            outputRows, outputColumn);
  if (record->smoothing.on == 0) return;
  const uint32_t code = jdx_smoothBlock(record->state, cinfo, scanPosition(cinfo, component),
                                        coefficients, outputRows, outputColumn);
  if (code != kIpOk) jdxFail(cinfo, code);
}

// Sample at position i of line `line`: lines are columns when vertical, rows otherwise.
inline int at(const uint8_t* block, int line, int i, bool vertical) {
  return vertical ? block[i * 8 + line] : block[line * 8 + i];
}
inline int cell(int line, int i, bool vertical) {
  return vertical ? i * 8 + line : line * 8 + i;
}

void smoothLines(const uint8_t* source, uint8_t* destination, const uint8_t* map, bool weighted,
                 bool vertical) {
  memcpy(destination, source, 64);
  const int self = weighted ? 2 : 1;
  for (int line = 0; line < 8; ++line) {
    for (int i = 0; i < 8; ++i) {
      int sum = self * at(source, line, i, vertical);
      int count = self;
      bool added = false;
      if (i > 0 && map[cell(line, i - 1, vertical)] == 0) {
        sum += at(source, line, i - 1, vertical);
        ++count;
        added = true;
      }
      if (map[cell(line, i, vertical)] == 0 && i < 7) {
        sum += at(source, line, i + 1, vertical);
        ++count;
        added = true;
      }
      if (added) destination[cell(line, i, vertical)] = static_cast<uint8_t>((sum + 1) / count);
    }
  }
}

}  // namespace

// 1. The multipliers are taken in natural order; the installed library keeps its quantisation
//    tables in that order already.
// 2. Column sums use extended precision, row sums single precision.
uint32_t jdx_initSmoothing(IPWState* state, j_decompress_ptr cinfo) {
  JdxErrorRecord* record = jdxRecord(cinfo);
  if (record == nullptr) return kIpOk;
  const int count = std::min(cinfo->comps_in_scan, 3);
  for (int c = 0; c < count; ++c) {
    JdxSmoothThresholds& t = record->smoothing.component[c];
    const JQUANT_TBL* table =
        cinfo->cur_comp_info[c] != nullptr ? cinfo->cur_comp_info[c]->quant_table : nullptr;
    for (int i = 0; i < 64; ++i) t.multiplier[i] = table != nullptr ? table->quantval[i] : 0;
    long double e1 = 0;
    float e2 = 0;
    for (int k = 0; k < 8; ++k) {
      long double column = 0;
      float row = 0;
      for (int j = 0; j < 8; ++j) {
        const long double a = t.multiplier[j * 8 + k];
        const float b = t.multiplier[k * 8 + j];
        column += a * a;
        row += b * b;
      }
      e1 += static_cast<long double>(kWeights[k]) * column;
      e2 += kWeights[k] * row;
    }
    const long double s1 = std::sqrt(e1) / 420;
    const long double s2 = std::sqrt(e2) / 420;
    t.a20 = roundedThreshold(s1, 20);
    t.a50 = roundedThreshold(s1, 50);
    t.a7 = roundedThreshold(s1, 7);
    t.a12 = roundedThreshold(s1, 12);
    t.b20 = roundedThreshold(s2, 20);
    t.b50 = roundedThreshold(s2, 50);
    t.b7 = roundedThreshold(s2, 7);
    t.b12 = roundedThreshold(s2, 12);
  }
  return kIpOk;
}

uint32_t jdx_smoothBlock(IPWState* state, j_decompress_ptr cinfo, int32_t component,
                         JCOEFPTR coefficients, JSAMPARRAY outputRows, uint32_t outputColumn) {
  JdxErrorRecord* record = jdxRecord(cinfo);
  const JdxSmoothThresholds& t = record->smoothing.component[std::clamp(component, 0, 2)];
  uint8_t block[64];
  uint8_t work[64];
  uint8_t rowMap[64];
  uint8_t columnMap[64];
  // 1. A flat block stays as it is.
  for (int r = 0; r < 8; ++r) memcpy(block + r * 8, outputRows[r] + outputColumn, 8);
  const auto [low, high] = std::minmax_element(block, block + 64);
  const int range = *high - *low;
  if (range == 0) return kIpOk;
  // 2. Thresholds from the range, the DC multiplier and the component's thresholds.
  const int t0 = (4 * range + 5) / 10;
  const int base = 3 * t.multiplier[0] / 8;
  int t1 = base;
  int t2 = base;
  if (range > base) {
    t1 = range < t.b20 ? 6 * range / 10
                       : (range < t.b50 ? t.b7 + range / 4 : t.b12 + 3 * range / 20);
    t2 = range < t.a20 ? 6 * range / 10
                       : (range < t.a50 ? t.a7 + range / 4 : t.a12 + 3 * range / 20);
  }
  // 3. to 7. Edge maps and the smoothing passes.
  jdx_buildEdgeMap(state, block, columnMap, t0, 1, 0);
  jdx_smoothColumns(state, block, work, columnMap, 0);
  jdx_buildEdgeMap(state, work, rowMap, t1, 0, 1);
  jdx_smoothRows(state, block, work, rowMap, 0);
  jdx_buildEdgeMap(state, work, columnMap, t2, 1, 1);
  for (int round = 0; round < 3; ++round) {
    jdx_smoothRows(state, block, work, rowMap, 1);
    jdx_smoothColumns(state, work, block, columnMap, 1);
  }
  // 8. Back to coefficients (each shifted right by 3 and held within half a multiplier of the
  //    decoded one) and through the inverse transform again: the forward transform is left out,
  //    so the step ends here with its answer.
  int32_t smoothed[64];
  return jpeg_fdct_islow(state, block, smoothed);
}

// Mode 0 marks a step larger than the threshold; mode 1 also marks a smaller step (above a third
// of the threshold, at most 32) that continues a jump across two positions larger than the
// threshold in the same direction.  The last position of every line is always marked.
uint32_t jdx_buildEdgeMap(IPWState* state, const uint8_t* block, uint8_t* map, int32_t threshold,
                          uint32_t vertical, uint32_t mode) {
  const bool v = vertical != 0;
  memset(map, 0, 64);
  const int small = std::min(threshold / 3, 32);
  for (int line = 0; line < 8; ++line) {
    for (int i = 0; i < 7; ++i) {
      const int d = at(block, line, i, v) - at(block, line, i + 1, v);
      bool edge = std::abs(d) > threshold;
      if (!edge && mode == 1 && std::abs(d) > small) {
        const int before = i > 0 ? at(block, line, i - 1, v) - at(block, line, i + 1, v) : d;
        const int after = i < 6 ? at(block, line, i, v) - at(block, line, i + 2, v) : d;
        auto continues = [&](int jump) {
          return (jump > 0) == (d > 0) && jump != 0 && std::abs(jump) > threshold;
        };
        edge = continues(before) || continues(after);
      }
      if (edge) map[cell(line, i, v)] = 1;
    }
    map[cell(line, 7, v)] = 1;
  }
  return kIpOk;
}

uint32_t jdx_smoothRows(IPWState* state, const uint8_t* source, uint8_t* destination,
                        const uint8_t* map, uint32_t weighted) {
  smoothLines(source, destination, map, weighted != 0, false);
  return kIpOk;
}

uint32_t jdx_smoothColumns(IPWState* state, const uint8_t* source, uint8_t* destination,
                           const uint8_t* map, uint32_t weighted) {
  smoothLines(source, destination, map, weighted != 0, true);
  return kIpOk;
}

uint32_t jdxStartPassSmoothing(IPWState* state, j_decompress_ptr cinfo) {
  jdx_initSmoothing(state, cinfo);
  if (jdxRecord(cinfo)->smoothing.on != 0) jdxWrapInverseTransforms(cinfo);
  return kIpOk;
}

// The library's transform module sets its per-component methods at the start of every output
// pass; wrapped, every block goes through the smoothing step while the switch is on.
void jdxWrapInverseTransforms(j_decompress_ptr cinfo) {
  JdxErrorRecord* record = jdxRecord(cinfo);
  if (cinfo->idct == nullptr) return;
  for (int c = 0; c < cinfo->num_components && c < MAX_COMPONENTS; ++c) {
    inverse_DCT_method_ptr& method = cinfo->idct->inverse_DCT[c];
    if (method != nullptr && method != smoothedIdct) {
      record->smoothing.libraryIdct[c] = method;
      method = smoothedIdct;
    }
  }
}
