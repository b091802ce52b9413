// page_decode.cpp: a whole segment stream decoded into its page.
//
// The segment loop every caller drives the same way: each header is read, its referred
// segments are found among the retained ones, its data is decoded, retained segments are kept
// for later ones, and the immediate regions are drawn into the page.
//
//   jb2DecodePage
//
// Notes
//   1. The page is the first page information's size (a height of 0xFFFFFFFF, a striped page
//      whose height comes later, takes unknownHeight), or without one the first immediate
//      region's; it starts filled with the page's default pixel.  It is made when the first
//      region is drawn, or at the end when page information came without regions.  Its bitmap
//      holds the visible part only; a bitmap above kMaxBufferBytes is refused (kJb2NoMemory)
//      before it is made.
//   2. Immediate text and generic regions are drawn with their combination operators;
//      intermediate regions are decoded and kept only.
//   3. The loop ends at the end of the data or at the first failure; retained segments live
//      until the end, so regions can use the dictionaries they refer to.

#include <algorithm>

#include "jbig2/jb2.h"

namespace {

struct Loop {
  VekState* state;
  Jb2File* file = nullptr;
  AdtList* retained = nullptr;

  explicit Loop(VekState* s) : state(s) {}
  ~Loop() {
    if (retained != nullptr) {
      for (AdtListNode* n = retained->first; n != nullptr; n = n->next)
        drop(static_cast<Jb2Segment*>(n->data));
      adtListFree(retained);
    }
    jb2FreeFile(file);
  }
  void drop(Jb2Segment* seg) const {
    jb2FreeSegment(seg, state);
    state->free(seg);
  }
};

// The page bitmap: the visible part of a width x height page.
int32_t makePage(Jb2File* file, uint32_t width, uint32_t height, uint32_t visibleWidth,
                 uint32_t visibleHeight, uint8_t defaultPixel, VekImage** page) {
  VekState* state = jb2FileState(file);
  file->pageWidth = width;
  file->pageHeight = height;
  width = std::min(width, visibleWidth);
  height = std::min(height, visibleHeight);
  int32_t rc = jb2CheckBitmapSize(state, width, height);
  if (rc == kJb2Ok) {
    rc = imNew(state, kImTagPacked, static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 0,
               page);
  }
  if (rc == kJb2Ok && defaultPixel != 0) imFillOnes(*page);
  return rc;
}

}  // namespace

int32_t jb2DecodePage(VekState* state, const uint8_t* data, uint32_t length, uint32_t unknownHeight,
                      uint32_t visibleWidth, uint32_t visibleHeight, VekImage** out) {
  *out = nullptr;
  Loop loop(state);
  int32_t rc = jb2NewFile(nullptr, nullptr, state, &loop.file);
  if (rc == kJb2Ok) rc = adtListNew(&loop.retained, state);
  if (rc != kJb2Ok) return rc;
  DataSource source{data, length, 0, nullptr, 0, state};
  VekImage* page = nullptr;
  uint32_t width = 0, height = 0;
  uint8_t defaultPixel = 0;
  bool pageInfo = false;
  for (;;) {
    int32_t next = 0;
    dsPeekByte(&source, &next);
    if (next < 0) break;
    auto* seg = static_cast<Jb2Segment*>(state->calloc(1, sizeof(Jb2Segment)));
    if (seg == nullptr) {
      rc = vekReport(state, kJb2NoMemory);
      break;
    }
    rc = jb2ReadSegmentHeader(loop.file, &source, seg);
    if (rc != kJb2Ok) {
      state->free(seg);
      break;
    }
    Jb2Segment** referred = nullptr;
    rc = jb2ResolveReferredSegments(loop.file, seg, loop.retained, &referred);
    if (rc == kJb2Ok) rc = jb2DecodeSegment(loop.file, &source, seg, referred);
    if (referred != nullptr) state->free(referred);
    if (rc == kJb2Ok && seg->type == kJb2PageInformation && !pageInfo) {
      pageInfo = true;
      width = seg->typeData.pageInfo.width;
      height = seg->typeData.pageInfo.height;
      if (height == kJb2UnknownHeight) height = unknownHeight;
      defaultPixel = seg->typeData.pageInfo.defaultPixel;
    }
    if (rc == kJb2Ok && jb2IsImmediateRegion(seg->type)) {
      if (!pageInfo) {
        width = seg->regionInfo.width;
        height = seg->regionInfo.height;
      }
      if (page == nullptr) {
        rc = makePage(loop.file, width, height, visibleWidth, visibleHeight, defaultPixel, &page);
      }
      if (rc == kJb2Ok) rc = jb2RenderSegmentIntoPage(loop.file, seg, page);
    }
    if (rc == kJb2Ok && seg->retain != 0) rc = adtListAppend(loop.retained, seg, nullptr);
    if (rc != kJb2Ok || seg->retain == 0) loop.drop(seg);
    if (rc != kJb2Ok) break;
  }
  if (rc == kJb2Ok && page == nullptr && pageInfo) {
    rc = makePage(loop.file, width, height, visibleWidth, visibleHeight, defaultPixel, &page);
  }
  if (rc != kJb2Ok) {
    imFree(page);
    return rc;
  }
  *out = page;
  return kJb2Ok;
}
