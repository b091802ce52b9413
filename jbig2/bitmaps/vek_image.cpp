// vek_image.cpp: the image type of the JBIG2 library.
//
// The decoder uses packed bilevel bitmaps only (tag 100): the page, region bitmaps and symbol
// bitmaps.  Tags 1 to 9 (one to twelve bytes a pixel) are accepted and get plain byte rows;
// nothing in this system reads or writes image files or converts between tags.
//
//   imNew, imNewAt0, imFree, imWrapPacked, imUnwrapPacked, imSetOrigin, imSetComment
//
// Notes
//   1. rows[0] is the row of y0 for every tag; a packed image holds height * ceil(width / 32)
//      words in one block, row y + 1 directly after row y.
//   2. Sizes are computed in 64 bits and refused above kJb2MaxBitmapBytes before anything is
//      allocated (kJb2NoPixelMemory, as for a failed allocation).

#include <cstring>

#include "jbig2/jb2.h"

namespace {

constexpr int32_t kBytesPerPixel[10] = {0, 1, 4, 3, 8, 1, 4, 4, 2, 12};

bool knownTag(uint16_t tag) { return tag == kImTagPacked || (tag >= 1 && tag <= 9); }

// The row array over a block: height entries, stride bytes apart.
uint32_t** makeRows(VekState* state, uint8_t* block, int32_t height, uint64_t stride) {
  auto** rows = static_cast<uint32_t**>(
      vekAlloc(state, uint64_t{height > 0 ? static_cast<uint32_t>(height) : 1} * sizeof(void*)));
  if (rows == nullptr) return nullptr;
  rows[0] = reinterpret_cast<uint32_t*>(block);  // the block's owner, also without rows
  for (int32_t y = 0; y < height; ++y) {
    rows[y] = reinterpret_cast<uint32_t*>(block + static_cast<uint64_t>(y) * stride);
  }
  return rows;
}

}  // namespace

int32_t imNew(VekState* state, uint16_t tag, int32_t width, int32_t height, int32_t x0, int32_t y0,
              VekImage** out) {
  const bool notCleared = (tag & kImTagNotCleared) != 0;
  const auto bare = static_cast<uint16_t>(tag & ~kImTagNotCleared);
  if (!knownTag(bare)) return vekReport(state, kJb2BadTag);
  if (width < 0 || height < 0) return vekReport(state, kJb2BadParam);
  auto* image = static_cast<VekImage*>(state->malloc(sizeof(VekImage)));
  if (image == nullptr) return vekReport(state, kJb2NoMemory);
  const uint64_t wordsPerRow = (static_cast<uint64_t>(width) + 31) / 32;
  const uint64_t stride = bare == kImTagPacked ? wordsPerRow * 4
                                               : static_cast<uint64_t>(width) * kBytesPerPixel[bare];
  const uint64_t bytes = stride * static_cast<uint64_t>(height);
  uint8_t* block = nullptr;
  if (bytes <= kJb2MaxBitmapBytes) {
    block = static_cast<uint8_t*>(notCleared ? vekAlloc(state, bytes ? bytes : 4)
                                             : vekAllocZeroed(state, bytes ? bytes : 4));
  }
  uint32_t** rows = block != nullptr ? makeRows(state, block, height, stride) : nullptr;
  if (rows == nullptr) {
    if (block != nullptr) state->free(block);
    state->free(image);
    return vekReport(state, kJb2NoPixelMemory);
  }
  *image = VekImage{rows, width, height, static_cast<int32_t>(wordsPerRow * 4), x0, y0, bare,
                    nullptr, state, 0};
  *out = image;
  return kJb2Ok;
}

int32_t imNewAt0(VekState* state, uint16_t tag, int32_t width, int32_t height, VekImage** out) {
  return imNew(state, tag, width, height, 0, 0, out);
}

int32_t imFree(VekImage* image) {
  if (image == nullptr) return kJb2Ok;
  VekState* state = image->state;
  if (image->comment != nullptr) state->free(image->comment);
  if (image->wrapped == 0) state->free(image->rows[0]);
  state->free(image->rows);
  state->free(image);
  return kJb2Ok;
}

int32_t imWrapPacked(VekState* state, uint32_t* words, int32_t width, int32_t height,
                     int32_t wordsPerRow, VekImage** out) {
  auto* image = static_cast<VekImage*>(state->malloc(sizeof(VekImage)));
  if (image == nullptr) return vekReport(state, kJb2NoMemory);
  uint32_t** rows = makeRows(state, reinterpret_cast<uint8_t*>(words), height > 0 ? height : 1,
                             static_cast<uint64_t>(wordsPerRow) * 4);
  if (rows == nullptr) {
    state->free(image);
    return vekReport(state, kJb2NullPointer);
  }
  *image = VekImage{rows, width, height, wordsPerRow * 4, 0, 0, kImTagPacked, nullptr, state, 1};
  *out = image;
  return kJb2Ok;
}

int32_t imUnwrapPacked(VekImage* image, uint32_t** words) {
  *words = image->rows[0];
  VekState* state = image->state;
  if (image->comment != nullptr) state->free(image->comment);
  state->free(image->rows);
  state->free(image);
  return kJb2Ok;
}

int32_t imSetOrigin(VekImage* image, int32_t x0, int32_t y0) {
  if (!knownTag(image->tag)) return vekReport(image->state, kJb2BadTag);
  image->x0 = x0;
  image->y0 = y0;
  return kJb2Ok;
}

int32_t imSetComment(VekImage* image, const char* text) {
  VekState* state = image->state;
  char* copy = nullptr;
  if (text != nullptr) {
    const size_t n = std::strlen(text) + 1;
    copy = static_cast<char*>(vekAlloc(state, n));
    if (copy == nullptr) return vekReport(state, kJb2NoPixelMemory);
    std::memcpy(copy, text, n);
  }
  if (image->comment != nullptr) state->free(image->comment);
  image->comment = copy;
  return kJb2Ok;
}
