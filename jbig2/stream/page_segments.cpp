// page_segments.cpp: page information, the end segments, profiles and extension segments.
//
// These segments describe the page or mark positions in the stream; none of them draws.
//
//   jb2DecodePageInfo, jb2DecodeEndOfPage, jb2DecodeEndOfStripe, jb2DecodeEndOfFile,
//   jb2DecodeProfiles, jb2DecodeExtension, jb2FreePageInfoSegment, jb2FreeEndOfPageSegment,
//   jb2FreeEndOfStripeSegment, jb2FreeEndOfFileSegment, jb2FreeProfilesSegment,
//   jb2FreeExtensionSegment
//
// The free handlers have nothing to free: these segments keep only what their header holds.
//
// Notes
//   1. An extension segment starts with its 32-bit type, whose bit 31 says that a decoder that
//      does not know it must not go on.  One without that bit (a comment, for example) is
//      skipped whole; one with it is refused as not provided.

#include "jbig2/jb2.h"

namespace {

constexpr uint32_t kExtensionNecessary = 0x80000000u;

int32_t refuseReferences(Jb2File* file, const Jb2Segment* segment, const char* text) {
  if (segment->referredCount > 0) return vekReport(jb2FileState(file), kJb2Corrupt, text);
  return kJb2Ok;
}

}  // namespace

int32_t jb2DecodePageInfo(Jb2File* file, DataSource* source, Jb2Segment* segment, Jb2Segment**) {
  int32_t rc = refuseReferences(file, segment, "page info segment referencing another segment");
  if (rc != kJb2Ok) return rc;
  Jb2PageInfo& info = segment->typeData.pageInfo;
  info = Jb2PageInfo{};
  if ((rc = dsGetU32(source, &info.width)) != kJb2Ok) return rc;
  if ((rc = dsGetU32(source, &info.height)) != kJb2Ok) return rc;
  if ((rc = dsGetU32(source, &info.xResolution)) != kJb2Ok) return rc;
  if ((rc = dsGetU32(source, &info.yResolution)) != kJb2Ok) return rc;
  uint8_t flags = 0;
  if ((rc = dsGetByte(source, &flags)) != kJb2Ok) return rc;
  info.eventuallyLossless = flags & 1;
  info.mightContainRefinements = (flags >> 1) & 1;
  info.defaultPixel = (flags >> 2) & 1;
  info.defaultCombOp = (flags >> 3) & 3;
  info.auxiliaryBuffers = (flags >> 5) & 1;
  info.combOpOverridden = (flags >> 6) & 1;
  if ((flags & 0x80) != 0) {
    return vekReport(jb2FileState(file), kJb2Corrupt, "reserved flag is 1 in page info segment");
  }
  uint16_t striping = 0;
  if ((rc = dsGetU16(source, &striping)) != kJb2Ok) return rc;
  if ((striping & 0x8000) != 0) {
    info.striped = 1;
    info.maxStripeSize = striping & 0x7FFF;
  }
  return kJb2Ok;
}

int32_t jb2DecodeEndOfPage(Jb2File* file, DataSource*, Jb2Segment* segment, Jb2Segment**) {
  const int32_t rc =
      refuseReferences(file, segment, "end of page segment referencing another segment");
  if (rc != kJb2Ok) return rc;
  if (segment->dataLength != 0) {
    return vekReport(jb2FileState(file), kJb2Corrupt, "end of page segment has data!");
  }
  return kJb2Ok;
}

int32_t jb2DecodeEndOfStripe(Jb2File* file, DataSource* source, Jb2Segment* segment, Jb2Segment**) {
  const int32_t rc =
      refuseReferences(file, segment, "end of stripe segment referencing another segment");
  if (rc != kJb2Ok) return rc;
  return dsGetU32(source, &segment->typeData.endRow);
}

int32_t jb2DecodeEndOfFile(Jb2File* file, DataSource*, Jb2Segment* segment, Jb2Segment**) {
  const int32_t rc =
      refuseReferences(file, segment, "end of file segment referencing another segment");
  if (rc != kJb2Ok) return rc;
  if (segment->dataLength != 0) {
    return vekReport(jb2FileState(file), kJb2Corrupt, "end of file segment has data!");
  }
  return kJb2Ok;
}

int32_t jb2DecodeProfiles(Jb2File*, DataSource* source, Jb2Segment* segment, Jb2Segment**) {
  return dsSkip(source, segment->dataLength);
}

int32_t jb2DecodeExtension(Jb2File*, DataSource* source, Jb2Segment* segment, Jb2Segment**) {
  if (segment->dataLength < 4) return dsSkip(source, segment->dataLength);
  const uint32_t start = source->pos;
  uint32_t kind = 0;
  const int32_t rc = dsGetU32(source, &kind);
  if (rc != kJb2Ok) return rc;
  if ((kind & kExtensionNecessary) != 0) return kJb2NotProvided;
  source->pos = start;
  return dsSkip(source, segment->dataLength);
}

void jb2FreePageInfoSegment(Jb2Segment*, VekState*) {}

void jb2FreeEndOfPageSegment(Jb2Segment*, VekState*) {}

void jb2FreeEndOfStripeSegment(Jb2Segment*, VekState*) {}

void jb2FreeEndOfFileSegment(Jb2Segment*, VekState*) {}

void jb2FreeProfilesSegment(Jb2Segment*, VekState*) {}

void jb2FreeExtensionSegment(Jb2Segment*, VekState*) {}
