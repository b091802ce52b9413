// page_decoders.cpp: the library's segment loop and jbig2dec's, each to a byte-per-pixel page.

#include "page_decoders.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <jbig2.h>
}

namespace jb2test {

namespace {

void record(void* user, int32_t code, const char* text) {
  auto* reports = static_cast<std::vector<std::string>*>(user);
  if (reports != nullptr) reports->push_back(std::to_string(code) + ": " + text);
}

}  // namespace

VekState* newState(std::vector<std::string>* reports) {
  VekState* state = nullptr;
  if (VekState_create(&state, nullptr, nullptr, reports, record, 0, 0) != 0) return nullptr;
  return state;
}

Page decodeWithLibrary(const std::vector<uint8_t>& stream, uint32_t fallbackHeight) {
  Page out;
  VekState* state = newState(&out.reports);
  Jb2File* file = nullptr;
  AdtList* retained = nullptr;
  jb2NewFile(nullptr, nullptr, state, &file);
  adtListNew(&retained, state);
  DataSource source{stream.data(), static_cast<uint32_t>(stream.size()), 0, nullptr, 0, state};
  VekImage* page = nullptr;
  uint32_t pageWidth = 0, pageHeight = 0;
  uint8_t defaultPixel = 0;
  bool havePageInfo = false;
  int32_t b = 0;
  while (out.rc == 0) {
    dsPeekByte(&source, &b);
    if (b < 0) break;
    auto* seg = static_cast<Jb2Segment*>(state->malloc(sizeof(Jb2Segment)));
    std::memset(seg, 0, sizeof *seg);
    Jb2Segment** referred = nullptr;
    int32_t rc = jb2ReadSegmentHeader(file, &source, seg);
    if (rc != 0) {
      state->free(seg);
      out.rc = rc;
      break;
    }
    rc = jb2ResolveReferredSegments(file, seg, retained, &referred);
    if (rc == 0) rc = jb2DecodeSegment(file, &source, seg, referred);
    if (referred != nullptr) state->free(referred);
    if (rc == 0 && seg->type == kJb2PageInformation && !havePageInfo) {
      havePageInfo = true;
      pageWidth = seg->typeData.pageInfo.width;
      pageHeight = seg->typeData.pageInfo.height;
      if (pageHeight == kJb2UnknownHeight) pageHeight = fallbackHeight;
      defaultPixel = seg->typeData.pageInfo.defaultPixel;
    }
    if (rc == 0 && jb2IsImmediateRegion(seg->type)) {
      if (page == nullptr) {
        if (!havePageInfo) {
          pageWidth = seg->regionInfo.width;
          pageHeight = seg->regionInfo.height;
        }
        rc = jb2CheckBitmapSize(state, pageWidth, pageHeight);
        if (rc == 0) {
          rc = imNew(state, kImTagPacked, static_cast<int32_t>(pageWidth),
                     static_cast<int32_t>(pageHeight), 0, 0, &page);
        }
        if (rc == 0 && defaultPixel != 0) imFillOnes(page);
      }
      if (rc == 0) rc = jb2RenderSegmentIntoPage(file, seg, page);
    }
    if (rc != 0 || seg->retain == 0) {
      jb2FreeSegment(seg, state);
      state->free(seg);
    } else {
      adtListAppend(retained, seg, nullptr);
    }
    out.rc = rc;
  }
  if (page != nullptr) {
    out.width = static_cast<uint32_t>(page->width);
    out.height = static_cast<uint32_t>(page->height);
    out.px.resize(static_cast<size_t>(out.width) * out.height);
    for (uint32_t y = 0; y < out.height; ++y) {
      const uint32_t* row = page->rows[y];
      for (uint32_t x = 0; x < out.width; ++x) {
        out.px[static_cast<size_t>(y) * out.width + x] = (row[x / 32] >> (31 - x % 32)) & 1;
      }
    }
  } else if (havePageInfo) {
    out.width = pageWidth;
    out.height = pageHeight;
    out.px.assign(static_cast<size_t>(pageWidth) * pageHeight, defaultPixel);
  }
  for (AdtListNode* n = retained->first; n != nullptr; n = n->next) {
    auto* seg = static_cast<Jb2Segment*>(n->data);
    jb2FreeSegment(seg, state);
    state->free(seg);
  }
  adtListFree(retained);
  imFree(page);
  jb2FreeFile(file);
  VekState_destroy(&state);
  return out;
}

Page decodeWithJbig2dec(const std::vector<uint8_t>& stream) {
  Page out;
  Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, nullptr, nullptr);
  if (ctx == nullptr) {
    out.rc = -1;
    return out;
  }
  if (jbig2_data_in(ctx, stream.data(), stream.size()) < 0) out.rc = -2;
  jbig2_complete_page(ctx);
  Jbig2Image* image = jbig2_page_out(ctx);
  if (image == nullptr) {
    if (out.rc == 0) out.rc = -1;
  } else {
    out.width = image->width;
    out.height = image->height;
    out.px.resize(static_cast<size_t>(out.width) * out.height);
    for (uint32_t y = 0; y < out.height; ++y) {
      const uint8_t* row = image->data + static_cast<size_t>(y) * image->stride;
      for (uint32_t x = 0; x < out.width; ++x) {
        out.px[static_cast<size_t>(y) * out.width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
      }
    }
    jbig2_release_page(ctx, image);
  }
  jbig2_ctx_free(ctx);
  return out;
}

}  // namespace jb2test
