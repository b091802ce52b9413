// info.cpp: `mrchost info`, what a document holds: its file type and page count, and per page
// the size, resolution, annotation count and images per layer; with --decode every layer
// image of every page is decoded and its answer shown.
//
//   kInfoCommand; private: PageInfo, readPage, printText, printJson, runInfo
//
// A page that cannot be opened is reported as a failure and the next page is read; the exit
// status is 1 when anything failed, a layer image's decode included.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/mrchost/commands.h"
#include "tools/mrchost/session.h"

namespace {

struct Decode {
  uint32_t layer = 0, image = 0;
  int32_t result = 0;
};

struct PageInfo {
  uint32_t index = 0;
  uint32_t width = 0, height = 0, xRes = 0, yRes = 0;
  uint32_t counts[kLayerCount] = {};
  uint32_t annotations = 0;
  std::vector<Decode> decodes;
};

// Opens page p and reads what info shows; false after a reported failure.
bool readPage(Session& s, uint32_t p, bool decode, PageInfo* info) {
  IMrcReader* r = s.reader();
  info->index = p;
  if (!s.check(r->OpenPage(p), "OpenPage", p)) return false;
  if (!s.check(r->GetPageSize(&info->height, &info->width, &info->xRes, &info->yRes), "GetPageSize",
               p)) {
    return false;
  }
  for (uint32_t layer = 0; layer < kLayerCount; ++layer)
    info->counts[layer] = r->GetImageCount(layer);
  if (!s.check(r->GetAnnotationCount(&info->annotations), "GetAnnotationCount", p)) return false;
  if (!decode) return true;
  for (uint32_t layer = 0; layer < kLayerCount; ++layer) {
    for (uint32_t i = 0; i < info->counts[layer]; ++i) {
      int32_t rc = r->DecodeImage(layer, i);
      info->decodes.push_back({layer, i, rc});
      s.check(rc, "DecodeImage", p, layer, i);
    }
  }
  r->FreeImages();
  return true;
}

void printText(const Session& s, const std::vector<PageInfo>& pages) {
  printf("file type: %d (%s)\npages: %u\n", s.fileType(), fileTypeName(s.fileType()).c_str(),
         s.pageCount());
  for (const PageInfo& i : pages) {
    printf("page %u: %u x %u pixels, %u x %u dpi, %u annotation%s; images:", i.index, i.width,
           i.height, i.xRes, i.yRes, i.annotations, i.annotations == 1 ? "" : "s");
    for (uint32_t layer = 0; layer < kLayerCount; ++layer) {
      printf("%s %s %u", layer ? "," : "", layerName(layer), i.counts[layer]);
    }
    printf("\n");
    for (const Decode& d : i.decodes) {
      printf("  layer %u (%s) image %u: %s\n", d.layer, layerName(d.layer), d.image,
             resultName(d.result).c_str());
    }
  }
}

void printJson(const Session& s, const std::vector<PageInfo>& pages, bool decode) {
  std::string out = "{\"fileType\":" + std::to_string(s.fileType()) +
                    ",\"fileTypeName\":" + jsonString(fileTypeName(s.fileType())) +
                    ",\"pageCount\":" + std::to_string(s.pageCount()) + ",\"pages\":[";
  for (size_t k = 0; k < pages.size(); ++k) {
    const PageInfo& i = pages[k];
    char head[256];
    snprintf(head, sizeof head,
             "%s{\"page\":%u,\"width\":%u,\"height\":%u,\"xResolution\":%u,\"yResolution\":%u,"
             "\"imageCounts\":[%u,%u,%u,%u,%u],\"annotationCount\":%u",
             k ? "," : "", i.index, i.width, i.height, i.xRes, i.yRes, i.counts[0], i.counts[1],
             i.counts[2], i.counts[3], i.counts[4], i.annotations);
    out += head;
    if (decode) {
      out += ",\"decode\":[";
      for (size_t n = 0; n < i.decodes.size(); ++n) {
        const Decode& d = i.decodes[n];
        out += std::string(n ? "," : "") + "{\"layer\":" + std::to_string(d.layer) +
               ",\"layerName\":" + jsonString(layerName(d.layer)) +
               ",\"image\":" + std::to_string(d.image) +
               ",\"result\":" + jsonString(resultName(d.result)) + "}";
      }
      out += "]";
    }
    out += "}";
  }
  out += "]";
  if (!s.failures().empty()) out += ",\"failures\":" + s.failuresJson();
  printf("%s}\n", out.c_str());
}

int runInfo(Session& s, const Options& options) {
  const bool decode = options.has("decode");
  std::vector<PageInfo> pages;
  if (s.openDocument(options.operands[0])) {
    for (uint32_t p = 0; p < s.pageCount(); ++p) {
      PageInfo info;
      if (readPage(s, p, decode, &info)) pages.push_back(info);
    }
  }
  if (s.json()) {
    printJson(s, pages, decode);
  } else if (s.documentOpen()) {
    printText(s, pages);
  }
  return s.failures().empty() ? 0 : 1;
}

}  // namespace

const Command kInfoCommand = {
    "info",
    "FILE",
    "what a document holds: its file type, its pages with size, resolution, annotations and "
    "images per layer",
    {
        {"decode", 'd', nullptr,
         "also decode every layer image of every page and show each answer"},
        {"json", 'j', nullptr, "print the report as one JSON object (failures as JSON too)"},
    },
    runInfo,
    nullptr,
};
