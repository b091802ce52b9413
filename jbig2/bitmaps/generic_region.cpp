// generic_region.cpp: generic region segments (intermediate, immediate, immediate lossless).
//
// The segment's data is parsed and kept; rendering decodes it into a region bitmap, and the
// immediate kinds are composed into the page like text regions.  MMR coding is decoded here;
// arithmetic coding (and a region whose data length is not given) is not provided.
//
//   jb2DecodeGenReg, jb2FreeGenRegSegment, jb2RenderGenReg, jb2RenderGenRegIntoPage,
//   jb2DecodeGBATParams, jb2CheckGBATParams, jb2GBContextsNeeded
//
// Notes
//   1. The region's size is checked before its data is kept, so a region whose bitmap could
//      not be made is refused (kJb2NoMemory) at its own segment.
//   2. A region reaching past the page is refused ("region extends off page"); the test is made
//      in 64 bits, so no position from the stream wraps.  When the page bitmap holds only part
//      of the page, only the region's part inside it is decoded (its top lines, cut to the
//      bitmap's width).

#include <cstring>

#include "jbig2/jb2.h"
#include "jbig2/not_provided/not_provided.h"

namespace {

constexpr int32_t kRegionInfoBytes = 17;
constexpr int32_t kContexts[4] = {65536, 8192, 1024, 1024};

}  // namespace

bool jb2CheckGBATParams(const uint8_t* t) {
  const uint8_t tmpl = t[0];
  if (tmpl > 3) return false;
  const int32_t pairs = tmpl == 0 ? 4 : 1;
  for (int32_t k = 0; k < 4; ++k) {
    const auto x = static_cast<int8_t>(t[1 + k]);
    const auto y = static_cast<int8_t>(t[5 + k]);
    if (k >= pairs) {
      if (x != 0 || y != 0) return false;
      continue;
    }
    if (y > 0 || (y == 0 && x >= 0)) return false;
  }
  return true;
}

int32_t jb2GBContextsNeeded(const uint8_t* t) {
  return kContexts[t[0] & 3];
}

int32_t jb2DecodeGBATParams(Jb2File* file, DataSource* source, uint8_t* t, uint32_t* consumed) {
  const int32_t pairs = t[0] == 0 ? 4 : 1;
  std::memset(t + 1, 0, 8);
  for (int32_t k = 0; k < pairs; ++k) {
    int32_t rc = dsGetByte(source, &t[1 + k]);
    if (rc == kJb2Ok) rc = dsGetByte(source, &t[5 + k]);
    if (rc != kJb2Ok) return rc;
    *consumed += 2;
  }
  if (!jb2CheckGBATParams(t)) return vekReport(jb2FileState(file), kJb2BadParam, "bad AT params");
  return kJb2Ok;
}

int32_t jb2DecodeGenReg(Jb2File* file, DataSource* source, Jb2Segment* segment, Jb2Segment**) {
  VekState* state = jb2FileState(file);
  Jb2GenericRegion& g = segment->typeData.generic;
  g = Jb2GenericRegion{};
  if (segment->referredCount > 0) {
    return vekReport(state, kJb2Corrupt, "generic region segment can't refer to anything");
  }
  int32_t rc = jb2ReadRegionInfo(file, source, &segment->regionInfo);
  if (rc != kJb2Ok) return rc;
  uint8_t flags = 0;
  if ((rc = dsGetByte(source, &flags)) != kJb2Ok) return rc;
  g.MMR = flags & 1;
  g.templateAndAT[0] = (flags >> 1) & 3;
  g.TPGDON = (flags >> 3) & 1;
  uint32_t parsed = kRegionInfoBytes + 1;
  if (g.MMR == 0) {
    if ((rc = jb2DecodeGBATParams(file, source, g.templateAndAT, &parsed)) != kJb2Ok) return rc;
  }
  if (segment->dataLength == kJb2UnknownLength) {
    if (segment->type == kJb2IntermediateGenericRegion) {
      return vekReport(state, kJb2Corrupt, "non-immediate streaming generic region");
    }
    // The data would be collected through a memory sink, which is not provided.
    DataSink* sink = nullptr;
    return jb2NewMemoryDataSink(state, &sink);
  }
  if (g.MMR == 0) return kJb2NotProvided;  // arithmetic coding
  if (segment->dataLength < parsed) return vekReport(state, kJb2Corrupt);
  if ((rc = jb2CheckBitmapSize(state, segment->regionInfo.width, segment->regionInfo.height)) !=
      kJb2Ok) {
    return rc;
  }
  const uint32_t length = segment->dataLength - parsed;
  if (dsLeft(source) < length) return vekReport(state, kJb2ShortRead);
  g.codedData = static_cast<uint8_t*>(state->malloc(length ? length : 1));
  if (g.codedData == nullptr) return vekReport(state, kJb2NoMemory);
  uint32_t got = 0;
  dsRead(source, length, g.codedData, &got);  // present: checked above
  g.codedLength = length;
  return kJb2Ok;
}

void jb2FreeGenRegSegment(Jb2Segment* segment, VekState* state) {
  Jb2GenericRegion& g = segment->typeData.generic;
  if (g.codedData != nullptr) state->free(g.codedData);
  g.codedData = nullptr;
}

namespace {

// The region's top-left width x height pixels, decoded into a new bitmap; the coded data must
// be used up exactly when the whole region is decoded.
int32_t renderPart(Jb2File* file, const Jb2Segment* segment, uint32_t width, uint32_t height,
                   VekImage** out) {
  VekState* state = jb2FileState(file);
  const Jb2GenericRegion& g = segment->typeData.generic;
  if (g.MMR == 0 || g.codedData == nullptr) return kJb2NotProvided;
  const Jb2RegionInfo& info = segment->regionInfo;
  VekImage* image = nullptr;
  int32_t rc = imNewAt0(state, kImTagPacked, static_cast<int32_t>(width),
                        static_cast<int32_t>(height), &image);
  if (rc != kJb2Ok) return rc;
  uint32_t left = g.codedLength;
  rc = jb2MMRDecodeGeneric(imFirstRow(image), static_cast<int32_t>(info.width),
                           static_cast<int32_t>(info.height), image->bytesPerRow / 4, 0,
                           image->width - 1, image->height - 1, g.codedData, &left, state);
  const bool whole = width == info.width && height == info.height;
  if (rc == kJb2Ok && left != 0 && whole) {
    rc = vekReport(state, kJb2Corrupt, "not all MMR-encoded data consumed");
  }
  if (rc != kJb2Ok) {
    imFree(image);
    return rc;
  }
  *out = image;
  return kJb2Ok;
}

}  // namespace

int32_t jb2RenderGenReg(Jb2File* file, Jb2Segment* segment) {
  if (segment->imageHeld != 0) return kJb2Ok;
  const Jb2RegionInfo& info = segment->regionInfo;
  VekImage* image = nullptr;
  const int32_t rc = renderPart(file, segment, info.width, info.height, &image);
  if (rc != kJb2Ok) return rc;
  segment->image = image;
  segment->imageHeld = 1;
  return kJb2Ok;
}

int32_t jb2RenderGenRegIntoPage(Jb2File* file, Jb2Segment* segment, VekImage* page) {
  const Jb2RegionInfo& info = segment->regionInfo;
  uint32_t width = 0, height = 0;
  int32_t rc = jb2RegionOnPage(file, info, page, &width, &height);
  if (rc != kJb2Ok || width == 0 || height == 0) return rc;
  const int32_t op = jb2ComboOpToBlitOp[info.combOp];
  if (width == info.width && height == info.height) {
    rc = jb2RenderGenReg(file, segment);
    return rc != kJb2Ok ? rc : imBlit(page, segment->image, info.x, info.y, op);
  }
  // Only the part the page bitmap holds is decoded and drawn.
  VekImage* part = nullptr;
  rc = renderPart(file, segment, width, height, &part);
  if (rc == kJb2Ok) rc = imBlit(page, part, info.x, info.y, op);
  imFree(part);
  return rc;
}
