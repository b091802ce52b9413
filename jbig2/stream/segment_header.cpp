// segment_header.cpp: segment headers, the handler tables and the lookups shared by handlers.
//
// A segment stream is a sequence of headers, each followed by its data.  The header reader
// fills a Jb2Segment; the decode handler of its type parses the data; region types have render
// handlers that make the region bitmap or compose it into a page.
//
//   jb2NewFile, jb2FreeFile, jb2ReadSegmentHeader, jb2DecodeSegment, jb2FreeSegment,
//   jb2RenderSegment, jb2RenderSegmentIntoPage, jb2ResolveReferredSegments,
//   jb2GetReferredTables, jb2ReadRegionInfo, jb2RegionOnPage, jb2CheckBitmapSize,
//   jb2TakeSymbolRecords
//
// Notes
//   1. Every one of the 64 types has an entry in each of the four tables: a type without a
//      decoder is refused as corrupt ("bad segment type"), its free entry does nothing, and a
//      render entry of a type that is no region answers kJb2Internal, so no segment can reach
//      an empty entry.
//   2. A decoded segment ends where its data length says: bits a handler leaves unread (export
//      run lengths past the last exported symbol, padding) are skipped, and a handler that
//      read past the data length makes the segment corrupt ("segment data overrun").
//   3. The referred-to count is bounded by the bytes left: each referred number takes at least
//      one byte, so a count that cannot be there is refused before anything is allocated.
//   4. Referred-to segments are found by walking the retained list; the steps of a stream's
//      walks together are bounded (kJb2MaxLookupSteps), so a stream of many retained segments
//      and many referrals to the last of them fails instead of taking minutes.

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "jbig2/jb2.h"
#include "jbig2/not_provided/not_provided.h"

namespace {

int32_t decodeUnknown(Jb2File* file, DataSource*, Jb2Segment*, Jb2Segment**) {
  return vekReport(jb2FileState(file), kJb2Corrupt, "bad segment type");
}
int32_t renderNone(Jb2File* file, Jb2Segment*) {
  return vekReport(jb2FileState(file), kJb2Internal, "render of a segment that is no region");
}
int32_t renderIntoPageNone(Jb2File* file, Jb2Segment*, VekImage*) {
  return vekReport(jb2FileState(file), kJb2Internal, "render of a segment that is no region");
}

struct Handlers {
  Jb2DecodeFn decode = decodeUnknown;
  Jb2FreeFn free = jb2FreeNothing;
  Jb2RenderFn render = renderNone;
  Jb2RenderIntoPageFn renderIntoPage = renderIntoPageNone;
};

struct HandlerTable {
  Handlers entry[kJb2SegmentTypes];

  constexpr HandlerTable() {
    auto region = [this](uint8_t t, Jb2DecodeFn d, Jb2FreeFn f, Jb2RenderFn r,
                         Jb2RenderIntoPageFn p) {
      entry[t] = Handlers{d, f, r, p};
    };
    auto plain = [this](uint8_t t, Jb2DecodeFn d, Jb2FreeFn f) {
      entry[t].decode = d;
      entry[t].free = f;
    };
    plain(kJb2SymbolDictionary, jb2DecodeSymDict, jb2FreeSymDictSegment);
    for (uint8_t t :
         {kJb2IntermediateTextRegion, kJb2ImmediateTextRegion, kJb2ImmediateLosslessTextRegion}) {
      region(t, jb2DecodeSymReg, jb2FreeSymRegSegment, jb2RenderSymReg, jb2RenderSymRegIntoPage);
    }
    plain(kJb2PatternDictionary, jb2DecodeHTDict, jb2FreeHTDictSegment);
    for (uint8_t t : {kJb2IntermediateHalftoneRegion, kJb2ImmediateHalftoneRegion,
                      kJb2ImmediateLosslessHalftoneRegion}) {
      region(t, jb2DecodeHTReg, jb2FreeHTRegSegment, jb2RenderHTReg, jb2RenderHTRegIntoPage);
    }
    for (uint8_t t : {kJb2IntermediateGenericRegion, kJb2ImmediateGenericRegion,
                      kJb2ImmediateLosslessGenericRegion}) {
      region(t, jb2DecodeGenReg, jb2FreeGenRegSegment, jb2RenderGenReg, jb2RenderGenRegIntoPage);
    }
    for (uint8_t t : {kJb2IntermediateRefinementRegion, kJb2ImmediateRefinementRegion,
                      kJb2ImmediateLosslessRefinementRegion}) {
      region(t, jb2DecodeGenRefReg, jb2FreeGenRefRegSegment, jb2RenderGenRefReg,
             jb2RenderGenRefRegIntoPage);
    }
    plain(kJb2PageInformation, jb2DecodePageInfo, jb2FreePageInfoSegment);
    plain(kJb2EndOfPage, jb2DecodeEndOfPage, jb2FreeEndOfPageSegment);
    plain(kJb2EndOfStripe, jb2DecodeEndOfStripe, jb2FreeEndOfStripeSegment);
    plain(kJb2EndOfFile, jb2DecodeEndOfFile, jb2FreeEndOfFileSegment);
    plain(kJb2Profiles, jb2DecodeProfiles, jb2FreeProfilesSegment);
    plain(kJb2Tables, jb2DecodeHuffTable, jb2FreeHuffTableSegment);
    plain(kJb2Extension, jb2DecodeExtension, jb2FreeExtensionSegment);
  }
};

const HandlerTable kHandlers;

void freeArrays(Jb2Segment* segment, VekState* state) {
  if (segment->referredNumbers != nullptr) state->free(segment->referredNumbers);
  if (segment->referredRetain != nullptr) state->free(segment->referredRetain);
  segment->referredNumbers = nullptr;
  segment->referredRetain = nullptr;
}

}  // namespace

void jb2FreeNothing(Jb2Segment*, VekState*) {}

int32_t jb2NewFile(DataSink* sink, DataSource* source, VekState* state, Jb2File** out) {
  auto* file = static_cast<Jb2File*>(state->malloc(sizeof(Jb2File)));
  if (file == nullptr) return vekReport(state, kJb2NoMemory);
  std::memset(file, 0, sizeof *file);
  file->sink = sink;
  file->source = source;
  file->state = state;
  *out = file;
  return kJb2Ok;
}

void jb2FreeFile(Jb2File* file) {
  if (file != nullptr) file->state->free(file);
}

int32_t jb2ReadSegmentHeader(Jb2File* file, DataSource* source, Jb2Segment* segment) {
  VekState* state = jb2FileState(file);
  segment->referredNumbers = nullptr;
  segment->referredRetain = nullptr;
  segment->referredCount = 0;
  segment->imageHeld = 0;
  segment->image = nullptr;
  uint32_t number = 0;
  int32_t rc = dsGetU32(source, &number);
  if (rc != kJb2Ok) return rc;
  segment->number = static_cast<int32_t>(number);
  uint8_t flags = 0;
  if ((rc = dsGetByte(source, &flags)) != kJb2Ok) return rc;
  segment->type = flags & 0x3F;
  segment->deferredNonRetain = flags >> 7;
  const bool longPage = (flags & 0x40) != 0;
  uint8_t first = 0;
  if ((rc = dsGetByte(source, &first)) != kJb2Ok) return rc;
  uint32_t count = first >> 5;
  const bool longForm = count == 7;
  if (longForm) {
    uint8_t rest[3] = {};
    uint32_t got = 0;
    if ((rc = dsRead(source, 3, rest, &got)) != kJb2Ok) return rc;
    count =
        (uint32_t{first} & 0x1F) << 24 | uint32_t{rest[0]} << 16 | uint32_t{rest[1]} << 8 | rest[2];
  }
  const uint32_t numberBytes = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
  // Retain flags and numbers of the referred segments must all be there.
  const uint64_t need = (longForm ? (uint64_t{count} + 8) / 8 : 0) + uint64_t{count} * numberBytes;
  if (need > dsLeft(source)) return vekReport(state, kJb2ShortRead);
  segment->referredCount = static_cast<int32_t>(count);
  segment->referredRetain = static_cast<uint8_t*>(state->malloc(count ? count : 1));
  if (segment->referredRetain == nullptr) return vekReport(state, kJb2NoMemory);
  if (longForm) {
    const uint32_t flagBytes = (count + 8) / 8;
    for (uint32_t b = 0; b < flagBytes; ++b) {
      uint8_t v = 0;
      dsGetByte(source, &v);  // present: checked above
      for (uint32_t bit = 0; bit < 8; ++bit) {
        const uint32_t index = b * 8 + bit;
        const uint8_t f = (v >> bit) & 1;
        if (index == 0) {
          segment->retain = f;
        } else if (index - 1 < count) {
          segment->referredRetain[index - 1] = f;
        }
      }
    }
  } else {
    segment->retain = first & 1;
    for (uint32_t i = 0; i < count; ++i) segment->referredRetain[i] = (first >> (1 + i)) & 1;
  }
  segment->referredNumbers = static_cast<int32_t*>(state->malloc(count ? 4 * count : 4));
  if (segment->referredNumbers == nullptr) {
    freeArrays(segment, state);
    return vekReport(state, kJb2NoMemory);
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = 0;
    if (numberBytes == 1) {
      uint8_t b = 0;
      rc = dsGetByte(source, &b);
      v = b;
    } else if (numberBytes == 2) {
      uint16_t h = 0;
      rc = dsGetU16(source, &h);
      v = h;
    } else {
      rc = dsGetU32(source, &v);
    }
    if (rc == kJb2Ok && v >= number)
      rc = vekReport(state, kJb2Corrupt, "bad referenced segment number");
    if (rc != kJb2Ok) {
      freeArrays(segment, state);
      return rc;
    }
    segment->referredNumbers[i] = static_cast<int32_t>(v);
  }
  if (longPage) {
    rc = dsGetU32(source, &segment->pageAssociation);
  } else {
    uint8_t b = 0;
    rc = dsGetByte(source, &b);
    segment->pageAssociation = b;
  }
  if (rc == kJb2Ok) rc = dsGetU32(source, &segment->dataLength);
  if (rc != kJb2Ok) {
    freeArrays(segment, state);
    return rc;
  }
  return kJb2Ok;
}

int32_t jb2DecodeSegment(Jb2File* file, DataSource* source, Jb2Segment* segment,
                         Jb2Segment** referred) {
  const uint32_t start = source->pos;
  const int32_t rc = kHandlers.entry[segment->type & 0x3F].decode(file, source, segment, referred);
  if (rc != kJb2Ok || segment->dataLength == kJb2UnknownLength) return rc;
  // The next header starts where the data length says, whatever the handler parsed.
  const uint32_t used = source->pos - start;
  if (used > segment->dataLength) {
    return vekReport(jb2FileState(file), kJb2Corrupt, "segment data overrun");
  }
  return dsSkip(source, segment->dataLength - used);
}

void jb2FreeSegment(Jb2Segment* segment, VekState* state) {
  freeArrays(segment, state);
  if (segment->imageHeld != 0 && segment->image != nullptr) imFree(segment->image);
  segment->imageHeld = 0;
  segment->image = nullptr;
  kHandlers.entry[segment->type & 0x3F].free(segment, state);
}

int32_t jb2RenderSegment(Jb2File* file, Jb2Segment* segment) {
  return kHandlers.entry[segment->type & 0x3F].render(file, segment);
}

int32_t jb2RenderSegmentIntoPage(Jb2File* file, Jb2Segment* segment, VekImage* page) {
  return kHandlers.entry[segment->type & 0x3F].renderIntoPage(file, segment, page);
}

int32_t jb2ResolveReferredSegments(Jb2File* file, Jb2Segment* segment, AdtList* retained,
                                   Jb2Segment*** out) {
  VekState* state = jb2FileState(file);
  *out = nullptr;
  if (segment->referredCount <= 0) return kJb2Ok;
  const uint32_t n = static_cast<uint32_t>(segment->referredCount);
  auto** array = static_cast<Jb2Segment**>(vekAlloc(state, uint64_t{n} * sizeof(Jb2Segment*)));
  if (array == nullptr) return vekReport(state, kJb2NoMemory);
  AdtListNode* node = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t wanted = segment->referredNumbers[i];
    if (i == 0 || wanted < segment->referredNumbers[i - 1] || node == nullptr) {
      node = retained->first;
    }
    while (node != nullptr && static_cast<Jb2Segment*>(node->data)->number != wanted) {
      node = node->next;
      if (++file->lookupSteps > kJb2MaxLookupSteps) {
        state->free(array);
        return vekReport(state, kJb2Corrupt, "too many referred-to segment lookups");
      }
    }
    if (node == nullptr) {
      state->free(array);
      return vekReport(state, kJb2NullPointer);
    }
    array[i] = static_cast<Jb2Segment*>(node->data);
  }
  *out = array;
  return kJb2Ok;
}

int32_t jb2GetReferredTables(const HuffTable** slots, int32_t expected, Jb2Segment** referred,
                             int32_t referredCount, VekState* state) {
  int32_t filled = 0;
  for (int32_t i = 0; i < referredCount; ++i) {
    if (referred[i]->type != kJb2Tables) continue;
    if (filled >= expected) return vekReport(state, kJb2BadParam);
    slots[filled++] = &referred[i]->typeData.tables.table;
  }
  return filled == expected ? kJb2Ok : vekReport(state, kJb2BadParam);
}

int32_t jb2ReadRegionInfo(Jb2File* file, DataSource* source, Jb2RegionInfo* out) {
  int32_t rc = dsGetU32(source, &out->width);
  if (rc == kJb2Ok) rc = dsGetU32(source, &out->height);
  if (rc == kJb2Ok) rc = dsGetU32(source, &out->x);
  if (rc == kJb2Ok) rc = dsGetU32(source, &out->y);
  uint8_t flags = 0;
  if (rc == kJb2Ok) rc = dsGetByte(source, &flags);
  if (rc != kJb2Ok) return rc;
  out->combOp = flags & 7;
  if (out->combOp >= kJb2CombOpCount) {
    return vekReport(jb2FileState(file), kJb2Corrupt, "bad combination operator");
  }
  if ((flags & 0xF8) != 0) return vekReport(jb2FileState(file), kJb2Corrupt, "bad region flags");
  return kJb2Ok;
}

int32_t jb2RegionOnPage(Jb2File* file, const Jb2RegionInfo& info, const VekImage* page,
                        uint32_t* visibleWidth, uint32_t* visibleHeight) {
  const uint64_t pageW =
      file->pageWidth != 0 ? file->pageWidth : static_cast<uint64_t>(page->width);
  const uint64_t pageH =
      file->pageHeight != 0 ? file->pageHeight : static_cast<uint64_t>(page->height);
  if (uint64_t{info.x} + info.width > pageW || uint64_t{info.y} + info.height > pageH) {
    return vekReport(jb2FileState(file), kJb2Corrupt, "region extends off page");
  }
  const auto bitmapW = static_cast<uint64_t>(page->width);
  const auto bitmapH = static_cast<uint64_t>(page->height);
  *visibleWidth = info.x >= bitmapW
                      ? 0
                      : static_cast<uint32_t>(std::min<uint64_t>(info.width, bitmapW - info.x));
  *visibleHeight = info.y >= bitmapH
                       ? 0
                       : static_cast<uint32_t>(std::min<uint64_t>(info.height, bitmapH - info.y));
  return kJb2Ok;
}

int32_t jb2CheckBitmapSize(VekState* state, uint64_t width, uint64_t height) {
  const uint64_t bytes = (width + 31) / 32 * 4 * height;
  if (width > INT32_MAX - 64 || height > INT32_MAX || bytes > kMaxBufferBytes) {
    return vekReport(state, kJb2NoMemory, "bitmap too large");
  }
  return kJb2Ok;
}

int32_t jb2TakeSymbolRecords(Jb2File* file, uint64_t n) {
  if (n > kJb2MaxSymbolRecords - file->symbolRecords) {
    return vekReport(jb2FileState(file), kJb2NoMemory, "too many symbols");
  }
  file->symbolRecords += n;
  return kJb2Ok;
}
