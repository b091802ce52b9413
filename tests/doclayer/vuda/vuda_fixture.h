// vuda_fixture.h: a one-page VUDA document written by docwriter and opened through the dispatch
// layer, for the VUDA strip and codec tests.
//
//   pageWith, VudaPage

#ifndef MRC_TESTS_DOCLAYER_VUDA_VUDA_FIXTURE_H_
#define MRC_TESTS_DOCLAYER_VUDA_VUDA_FIXTURE_H_

#include <vector>

#include "tests/support/docwalk.h"
#include "tools/docwriter/docwriter.h"

// A kind-3 document of one page: its page image and layer images.
inline docwriter::Document pageWith(docwriter::Image pageImage,
                                    std::vector<docwriter::Image> layers = {}, bool mm = false) {
  docwriter::Document doc;
  doc.kind = docwriter::Kind::kVuda3;
  doc.bigEndian = mm;
  docwriter::Page p;
  p.image = std::move(pageImage);
  p.layers = std::move(layers);
  doc.pages.push_back(p);
  return doc;
}

// The document opened, with its first page.
struct VudaPage {
  explicit VudaPage(const docwriter::Document& doc) : d(docwriter::write(doc).bytes) {
    uint32_t* counts = nullptr;
    uint32_t layers = 0;
    uint16_t annotations = 0;
    pageResult = IO_GetPageInfo(d.doc(), 0, &counts, &layers, &annotations, &page);
  }
  // Image index of a layer; rc receives IO_GetImageInfo's answer when given.
  IoImage* image(uint32_t layer, uint32_t index = 0, uint32_t* rc = nullptr) {
    IoImage* im = nullptr;
    const uint32_t r =
        IO_GetImageInfo(page, layer, index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, &im);
    if (rc != nullptr) *rc = r;
    return im;
  }
  OpenedDoc d;
  uint32_t pageResult = 0;
  IoPage* page = nullptr;
};

#endif  // MRC_TESTS_DOCLAYER_VUDA_VUDA_FIXTURE_H_
