// page_decoders.cpp: the library's segment loop to a byte-per-pixel page, and a test state.

#include "page_decoders.h"

#include <cstdio>
#include <cstring>

namespace jb2test {

namespace {

// Runs the library's decoder and unpacks the page bitmap it returns into bytes. newState hands the
// caller's vector to the state as the user pointer of record, so decodeWithLibrary gathers reports
// straight into the Page it returns. That vector must outlive the state.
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

Page decodeWithLibrary(const std::vector<uint8_t>& stream, uint32_t fallbackHeight,
                       uint32_t visibleWidth, uint32_t visibleHeight) {
  Page out;
  VekState* state = newState(&out.reports);
  VekImage* page = nullptr;
  out.rc = jb2DecodePage(state, stream.data(), static_cast<uint32_t>(stream.size()), fallbackHeight,
                         visibleWidth, visibleHeight, &page);
  // Without a page, width and height stay 0 and px stays empty.
  if (page != nullptr) {
    out.width = static_cast<uint32_t>(page->width);
    out.height = static_cast<uint32_t>(page->height);
    out.px.resize(static_cast<size_t>(out.width) * out.height);
    for (uint32_t y = 0; y < out.height; ++y) {
      const uint32_t* row = page->rows[y];
      for (uint32_t x = 0; x < out.width; ++x) {
        // Rows are 32-bit words, leftmost pixel in the top bit: x = 33 reads bit 30 of word 1.
        out.px[static_cast<size_t>(y) * out.width + x] = (row[x / 32] >> (31 - x % 32)) & 1;
      }
    }
  }
  imFree(page);
  VekState_destroy(&state);
  return out;
}

}  // namespace jb2test
