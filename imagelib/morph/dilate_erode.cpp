// dilate_erode.cpp: the drivers and cores of binary dilation and erosion, and the preparation of
// generated row code, which no element ever receives.
//
// A dilation is the OR of the source shifted to every hit of the element; an erosion is the AND
// of the source shifted back from every hit and of the inverted source shifted back from every
// miss.  Each shift is one raster operation over the whole image area, so whole rows are
// combined a word at a time; there is no per-pixel loop.
//
//   i_dilate, i_erode, ip_dilate, ip_erode, i_prepareDilateCode, i_prepareLongDilateCode,
//   i_prepareErodeCode, i_prepareLongErodeCode
//
// Notes:
//  1. Every pixel outside the image area counts as 0, for both operations: the destination strip
//     that a shifted source does not cover is cleared for a hit (of a dilation's first hit, of
//     every erosion hit) and set for an erosion's first element when it is a miss (a miss
//     outside the image always holds).  The frame is neither read nor written.
//  2. Element offsets are computed in 64 bits and every rectangle, strip and band is clamped to
//     the image area before the raster engine sees it, so no element size or origin reaches
//     outside an image; the engine also gets the framed sizes and would clip anything that did.
//  3. The cores check the geometry before anything else (framed sizes of at least the frames,
//     rows long enough for the framed width), both of them: a record whose rows are shorter than
//     its width says is refused with kIpBadParam rather than run past.
//  4. No row-code generator exists (its hooks: not_provided/morph_code_generators.cpp): the code
//     fields of an element stay empty, the cores ignore them, and the word size (4 or 8) changes
//     nothing but the probe's answer.

#include <algorithm>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "imagelib/rows.h"
#include "imagelib/strel.h"

namespace {

const char kUnitFile[] = IP_UNIT_FILE("wmorph");

constexpr int64_t kFrame = kPixrFrame;

// The raster codes of the cores: the function of source and destination, no clipping.
constexpr uint32_t kCopy = kRopSrc | kRopNoClip;             // 25
constexpr uint32_t kOr = kRopOr | kRopNoClip;                // 29
constexpr uint32_t kAnd = kRopAnd | kRopNoClip;              // 17
constexpr uint32_t kAndNot = kRopNotSrcAndDst | kRopNoClip;  // 5
constexpr uint32_t kCopyNot = kRopNotSrc | kRopNoClip;       // 7
constexpr uint32_t kClear = kRopClear | kRopNoClip;          // 1
constexpr uint32_t kSet = kRopSet | kRopNoClip;              // 31

// The two framed 1-bit buffers of one core call.
struct Planes {
  IPWState* state;
  uint8_t* dst;
  const uint8_t* src;
  int32_t framedWidth;
  int32_t framedHeight;
  int32_t srcBytesPerLine;
  int32_t dstBytesPerLine;
  int64_t width;  // image area
  int64_t height;
};

// op on the destination rectangle (x, y, width x height) of the image area, reading the source
// at (sx, sy) when a source is wanted.  An empty rectangle draws nothing.
uint32_t draw(const Planes& p, uint32_t op, int64_t x, int64_t y, int64_t width, int64_t height,
              bool withSource = false, int64_t sx = 0, int64_t sy = 0) {
  if (width <= 0 || height <= 0) return kIpOk;
  return i_rasterop(
      p.state, p.dst, p.framedWidth, p.framedHeight, kFrame, kFrame, static_cast<int32_t>(x),
      static_cast<int32_t>(y), static_cast<int32_t>(width), static_cast<int32_t>(height), 1,
      p.dstBytesPerLine, op, withSource ? p.src : nullptr, p.framedWidth, p.framedHeight,
      static_cast<int32_t>(sx), static_cast<int32_t>(sy), kFrame, kFrame, 1, p.srcBytesPerLine);
}

// A whole-image shift that moves source pixel (x, y) to destination pixel (x + tx, y + ty):
// the rectangle both images share, and the strip and band of the destination it leaves out.
struct Shift {
  int64_t srcX, srcY, dstX, dstY, width, height;
  int64_t stripX, stripWidth;  // full image height
  int64_t bandY, bandHeight;   // full image width
};

Shift shiftOf(int64_t tx, int64_t ty, int64_t w, int64_t h) {
  Shift s{};
  const int64_t ax = tx < 0 ? -tx : tx, ay = ty < 0 ? -ty : ty;
  s.width = w - ax;
  s.height = h - ay;
  s.srcX = std::max<int64_t>(0, -tx);
  s.srcY = std::max<int64_t>(0, -ty);
  s.dstX = std::max<int64_t>(0, tx);
  s.dstY = std::max<int64_t>(0, ty);
  s.stripWidth = std::min(ax, w);
  s.stripX = tx > 0 ? 0 : std::max<int64_t>(0, w - ax);
  s.bandHeight = std::min(ay, h);
  s.bandY = ty > 0 ? 0 : std::max<int64_t>(0, h - ay);
  return s;
}

uint32_t drawShift(const Planes& p, uint32_t op, const Shift& s) {
  return draw(p, op, s.dstX, s.dstY, s.width, s.height, true, s.srcX, s.srcY);
}

// Sets the strip and the band that the shift leaves out to the constant of op (clear or set).
uint32_t drawUncovered(const Planes& p, uint32_t op, const Shift& s) {
  uint32_t rc = draw(p, op, s.stripX, 0, s.stripWidth, p.height);
  if (rc == kIpOk) rc = draw(p, op, 0, s.bandY, p.width, s.bandHeight);
  return rc;
}

// The checks both cores make before they touch a buffer; 0 with the planes filled in.
uint32_t setUp(IPWState* state, uint8_t* dst, const uint8_t* src, int32_t framedWidth,
               int32_t framedHeight, int32_t srcBytesPerLine, int32_t dstBytesPerLine,
               int32_t strelWidth, int32_t strelHeight, const uint8_t* elements, Planes* p) {
  if (dst == nullptr || src == nullptr) return kIpNullPointer;
  if (framedWidth < 2 * kFrame || framedHeight < 2 * kFrame) return kIpBadParam;
  const int64_t rowBytes = (int64_t{framedWidth} + 31) / 32 * 4;
  if (srcBytesPerLine < rowBytes || dstBytesPerLine < rowBytes) return kIpBadParam;
  if (strelWidth < 1 || strelHeight < 1) return kIpBadParam;
  if (elements == nullptr) return kIpNullPointer;
  int32_t wordSize = 0;
  ip_getAlignedWordSize(state, src + kFrame * srcBytesPerLine + 4, srcBytesPerLine,
                        dst + kFrame * dstBytesPerLine + 4, dstBytesPerLine, &wordSize);
  if (wordSize != 4 && wordSize != 8) return kIpInternal;
  p->state = state;
  p->dst = dst;
  p->src = src;
  p->framedWidth = framedWidth;
  p->framedHeight = framedHeight;
  p->srcBytesPerLine = srcBytesPerLine;
  p->dstBytesPerLine = dstBytesPerLine;
  p->width = int64_t{framedWidth} - 2 * kFrame;
  p->height = int64_t{framedHeight} - 2 * kFrame;
  return kIpOk;
}

// The element list of an element: width x height low bytes, row-major, from the class-0 hooks.
// An element without rows or columns gives no list (and the cores refuse it).
uint32_t makeList(IPWState* state, const Strel* strel, uint8_t** list) {
  *list = nullptr;
  if (strel->width < 1 || strel->height < 1) return kIpOk;
  if (strel->rows == nullptr) return kIpNullPointer;
  const int64_t w = strel->width, h = strel->height;
  auto* bytes = static_cast<uint8_t*>(ip_allocHeader(state, static_cast<size_t>(w * h)));
  if (bytes == nullptr) return kIpNoMemory;
  for (int64_t i = 0; i < h; ++i) {
    const uint16_t* row = strel->rows[i];
    if (row == nullptr) {
      ip_freeHeader(state, bytes);
      return kIpNullPointer;
    }
    for (int64_t j = 0; j < w; ++j) bytes[i * w + j] = static_cast<uint8_t>(row[j] & 0xFF);
  }
  *list = bytes;
  return kIpOk;
}

// The shared driver: geometry of both images, the element list, the clear flag, the core.
uint32_t drive(IPWState* state, pixr* src, Strel* strel, pixr* dst, bool erode) {
  if (src == nullptr || strel == nullptr || dst == nullptr) IP_FAIL(state, kIpNullPointer);
  int32_t dstFh = 0, srcFh = 0, srcFw = 0, dstFw = 0;
  IP_CALL(state, w_getPixrFramedHeight(state, dst, &dstFh));
  IP_CALL(state, w_getPixrFramedHeight(state, src, &srcFh));
  IP_CALL(state, w_getPixrFramedWidth(state, src, &srcFw));
  IP_CALL(state, w_getPixrFramedWidth(state, dst, &dstFw));
  const int32_t fw = std::min(srcFw, dstFw), fh = std::min(srcFh, dstFh);

  uint8_t* list = nullptr;
  IP_CALL(state, makeList(state, strel, &list));
  uint32_t clearFlag = 0;
  uint8_t *dstData = nullptr, *srcData = nullptr;
  int32_t srcBpl = 0, dstBpl = 0;
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getMorphClearFlag(state, &clearFlag);
  if (rc == kIpOk && clearFlag != 0) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = w_clearPixr(state, dst);
  }
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrData(state, dst, &dstData);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrData(state, src, &srcData);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, src, &srcBpl);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) rc = w_getPixrBytesPerLine(state, dst, &dstBpl);
  if (rc == kIpOk) rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = erode ? ip_erode(state, dstData, srcData, strel->erodeCode, strel->longErodeCode, fw, fh,
                          srcBpl, dstBpl, strel->codeStep, strel->longCodeStep, strel->width,
                          strel->height, strel->originX, strel->originY, list)
               : ip_dilate(state, dstData, srcData, strel->dilateCode, strel->longDilateCode, fw,
                           fh, srcBpl, dstBpl, strel->codeStep, strel->longCodeStep, strel->width,
                           strel->height, strel->originX, strel->originY, list);
  }
  ip_freeHeader(state, list);
  if (rc != kIpOk) IP_FAIL(state, rc);
  return kIpOk;
}

// ---- code preparation ----

using CodeSizeFn = uint32_t (*)(IPWState*, int32_t, int32_t, int32_t, int32_t, uint32_t*);
using CodeGenFn = uint32_t (*)(IPWState*, int32_t, int32_t, int32_t, int32_t, const uint8_t*,
                               uint32_t*, void**, uint32_t*);

struct CodeKind {
  void* Strel::*field;
  uint32_t Strel::*step;
  CodeSizeFn size;
  CodeGenFn generate;
};

// kIpGeneralError and kIpNotImplemented from a hook mean "no code": not an error.
inline bool noCode(uint32_t rc) {
  return rc == kIpGeneralError || rc == kIpNotImplemented;
}

uint32_t prepare(IPWState* state, Strel* strel, uint32_t* scratch, const CodeKind& kind) {
  if (strel == nullptr || scratch == nullptr) IP_FAIL(state, kIpNullPointer);
  void*& field = strel->*kind.field;
  if (field != nullptr) {
    ip_freeHeader(state, field);
    field = nullptr;
  }
  uint8_t* list = nullptr;
  IP_YIELD(state);
  const uint32_t made = makeList(state, strel, &list);
  if (made != kIpOk) IP_FAIL(state, made);
  uint32_t size = 0;
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = kind.size(state, strel->width, strel->height, strel->originX, strel->originY, &size);
  }
  if (rc != kIpOk) {
    ip_freeHeader(state, list);
    if (noCode(rc)) return kIpOk;
    IP_FAIL(state, rc);
  }
  void* code = ip_callocHeader(state, size, 1);
  if (code == nullptr) {
    ip_freeHeader(state, list);
    IP_FAIL(state, kIpNoMemory);
  }
  field = code;
  rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = kind.generate(state, strel->width, strel->height, strel->originX, strel->originY, list,
                       &(strel->*kind.step), &field, scratch);
  }
  ip_freeHeader(state, list);
  if (rc == kIpOk) return kIpOk;
  // The buffer is freed through the pointer kept here: a hook may have cleared the field.
  ip_freeHeader(state, code);
  field = nullptr;
  if (noCode(rc)) return kIpOk;
  IP_FAIL(state, rc);
}

}  // namespace

// ---- drivers ----

uint32_t i_dilate(IPWState* state, pixr* src, Strel* strel, pixr* dst) {
  return drive(state, src, strel, dst, false);
}

uint32_t i_erode(IPWState* state, pixr* src, Strel* strel, pixr* dst) {
  return drive(state, src, strel, dst, true);
}

// ---- cores ----

uint32_t ip_dilate(IPWState* state, uint8_t* dst, const uint8_t* src, const void* code,
                   const void* longCode, int32_t framedWidth, int32_t framedHeight,
                   int32_t srcBytesPerLine, int32_t dstBytesPerLine, uint32_t codeStep,
                   uint32_t longCodeStep, int32_t strelWidth, int32_t strelHeight, int32_t originX,
                   int32_t originY, const uint8_t* elements) {
  Planes p{};
  const uint32_t rc0 = setUp(state, dst, src, framedWidth, framedHeight, srcBytesPerLine,
                             dstBytesPerLine, strelWidth, strelHeight, elements, &p);
  if (rc0 != kIpOk) return rc0;
  bool first = true;
  for (int64_t i = 0; i < strelHeight; ++i) {
    for (int64_t j = 0; j < strelWidth; ++j) {
      if (elements[i * strelWidth + j] != kStrelHit) continue;
      // D(x + dx, y + dy) |= S(x, y).
      const Shift s = shiftOf(j - originX, i - originY, p.width, p.height);
      uint32_t rc = kIpOk;
      if (first) {
        rc = drawShift(p, kCopy, s);
        if (rc == kIpOk) rc = drawUncovered(p, kClear, s);
        first = false;
      } else {
        rc = drawShift(p, kOr, s);
      }
      if (rc != kIpOk) return rc;
    }
  }
  if (first) return draw(p, kClear, 0, 0, p.width, p.height);
  return kIpOk;
}

uint32_t ip_erode(IPWState* state, uint8_t* dst, const uint8_t* src, const void* code,
                  const void* longCode, int32_t framedWidth, int32_t framedHeight,
                  int32_t srcBytesPerLine, int32_t dstBytesPerLine, uint32_t codeStep,
                  uint32_t longCodeStep, int32_t strelWidth, int32_t strelHeight, int32_t originX,
                  int32_t originY, const uint8_t* elements) {
  Planes p{};
  const uint32_t rc0 = setUp(state, dst, src, framedWidth, framedHeight, srcBytesPerLine,
                             dstBytesPerLine, strelWidth, strelHeight, elements, &p);
  if (rc0 != kIpOk) return rc0;
  bool first = true;
  for (int64_t i = 0; i < strelHeight; ++i) {
    for (int64_t j = 0; j < strelWidth; ++j) {
      const uint8_t e = elements[i * strelWidth + j];
      if (e != kStrelHit && e != kStrelMiss) continue;
      // D(x, y) needs S(x + dx, y + dy): the source moves by (-dx, -dy).
      const Shift s = shiftOf(originX - j, originY - i, p.width, p.height);
      uint32_t rc = kIpOk;
      if (e == kStrelHit) {
        rc = drawShift(p, first ? kCopy : kAnd, s);
        if (rc == kIpOk) rc = drawUncovered(p, kClear, s);
      } else if (first) {
        rc = drawShift(p, kCopyNot, s);
        if (rc == kIpOk) rc = drawUncovered(p, kSet, s);
      } else {
        rc = drawShift(p, kAndNot, s);
      }
      first = false;
      if (rc != kIpOk) return rc;
    }
  }
  if (first) return draw(p, kSet, 0, 0, p.width, p.height);
  return kIpOk;
}

// ---- code preparation ----

uint32_t i_prepareDilateCode(IPWState* state, Strel* strel, uint32_t* scratch) {
  static const CodeKind kind{&Strel::dilateCode, &Strel::codeStep, i_getDilateAsmSize,
                             i_genDilateAsm};
  return prepare(state, strel, scratch, kind);
}

uint32_t i_prepareLongDilateCode(IPWState* state, Strel* strel, uint32_t* scratch) {
  static const CodeKind kind{&Strel::longDilateCode, &Strel::longCodeStep, i_getLongDilateAsmSize,
                             i_genLongDilateAsm};
  return prepare(state, strel, scratch, kind);
}

uint32_t i_prepareErodeCode(IPWState* state, Strel* strel, uint32_t* scratch) {
  static const CodeKind kind{&Strel::erodeCode, &Strel::codeStep, i_getErodeCodeSize,
                             i_genErodeCode};
  return prepare(state, strel, scratch, kind);
}

uint32_t i_prepareLongErodeCode(IPWState* state, Strel* strel, uint32_t* scratch) {
  static const CodeKind kind{&Strel::longErodeCode, &Strel::longCodeStep, i_getLongErodeCodeSize,
                             i_genLongErodeCode};
  return prepare(state, strel, scratch, kind);
}
