// vek_image.cpp: the image type of the JBIG2 library.
//
// The decoder uses packed bilevel bitmaps only (tag 100): the page, region bitmaps and symbol
// bitmaps.  Tags 1 to 9 (one to twelve bytes a pixel) get plain byte rows; conversions between
// the tags are in image_convert.cpp and image files in image_files.cpp.
//
//   imNew, imNewAt0, imFree, imWrapPacked, imUnwrapPacked, imAllocPacked, imMakeRowPointers,
//   imAllocRows, imFreePixels, imBytesPerPixel, imGetInfo, imSetOrigin, imSetComment,
//   imUnpackBits, imPackBits
//
// Notes
//   1. rows[0] is the row of y0 for every tag, and a row of tags 1 to 9 starts at its column
//      x0 (no row pointer is shifted by the origin, so moving the origin moves no pointer); a
//      packed image holds height * ceil(width / 32) words in one block, row y + 1 directly
//      after row y.
//   2. Sizes are computed in 64 bits and refused above kMaxBufferBytes before anything is
//      allocated (kJb2NoPixelMemory, as for a failed allocation).

#include <cstring>

#include "jbig2/jb2.h"

namespace {

constexpr int32_t kBytesPerPixel[10] = {0, 1, 4, 3, 8, 1, 4, 4, 2, 12};

bool knownTag(uint16_t tag) {
  return tag == kImTagPacked || (tag >= 1 && tag <= 9);
}

// The row array over a block: height entries, stride bytes apart.  rows[0] is the block also
// when there are no rows, so that the block can always be found again.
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

// A block of height rows, stride bytes each, cleared unless notCleared, with its row array;
// NULL (nothing kept) when either cannot be had or the block would pass kMaxBufferBytes.
uint32_t** allocBlock(VekState* state, int32_t height, uint64_t stride, bool notCleared) {
  const uint64_t count = static_cast<uint64_t>(height > 0 ? height : 0);
  // A stride of up to 12 * 2^31 bytes times 2^31 rows would wrap 64 bits: divide instead.
  if (stride > kMaxBufferBytes || (count != 0 && stride > kMaxBufferBytes / count)) {
    return nullptr;
  }
  const uint64_t bytes = stride * count;
  auto* block = static_cast<uint8_t*>(notCleared ? vekAlloc(state, bytes ? bytes : 4)
                                                 : vekAllocZeroed(state, bytes ? bytes : 4));
  if (block == nullptr) return nullptr;
  uint32_t** rows = makeRows(state, block, height, stride);
  if (rows == nullptr) state->free(block);
  return rows;
}

}  // namespace

uint32_t** imAllocPacked(int32_t width, int32_t height, int32_t, int32_t, uint8_t notCleared,
                         VekState* state) {
  if (width < 0 || height < 0) return nullptr;
  return allocBlock(state, height, (static_cast<uint64_t>(width) + 31) / 32 * 4, notCleared != 0);
}

uint32_t** imMakeRowPointers(int32_t, int32_t height, uint32_t* block, int32_t wordsPerRow, int32_t,
                             int32_t, VekState* state) {
  if (height < 0 || wordsPerRow < 0) return nullptr;
  return makeRows(state, reinterpret_cast<uint8_t*>(block), height,
                  static_cast<uint64_t>(wordsPerRow) * 4);
}

uint32_t** imAllocRows(VekState* state, int32_t width, int32_t height, int32_t, int32_t,
                       int32_t bytesPerPixel, uint8_t notCleared) {
  if (width < 0 || height < 0 || bytesPerPixel <= 0) return nullptr;
  return allocBlock(state, height, static_cast<uint64_t>(width) * bytesPerPixel, notCleared != 0);
}

void imFreePixels(VekState* state, uint32_t** rows, int32_t, int32_t, int32_t) {
  if (rows == nullptr) return;
  state->free(rows[0]);
  state->free(rows);
}

int32_t imBytesPerPixel(const VekImage* image, int32_t* bytesPerPixel) {
  if (image->tag < 1 || image->tag > 9) {
    return vekReport(image->state, kJb2Internal, "bad image tag");
  }
  *bytesPerPixel = kBytesPerPixel[image->tag];
  return kJb2Ok;
}

int32_t imGetInfo(const VekImage* image, VekImageInfo* out) {
  *out = VekImageInfo{image->width, image->height, image->bytesPerRow,
                      image->x0,    image->y0,     image->tag};
  return kJb2Ok;
}

int32_t imNew(VekState* state, uint16_t tag, int32_t width, int32_t height, int32_t x0, int32_t y0,
              VekImage** out) {
  const bool notCleared = (tag & kImTagNotCleared) != 0;
  const auto bare = static_cast<uint16_t>(tag & ~kImTagNotCleared);
  if (!knownTag(bare)) return vekReport(state, kJb2BadTag);
  if (width < 0 || height < 0) return vekReport(state, kJb2BadParam);
  auto* image = static_cast<VekImage*>(state->malloc(sizeof(VekImage)));
  if (image == nullptr) return vekReport(state, kJb2NoMemory);
  uint32_t** rows = bare == kImTagPacked ? imAllocPacked(width, height, x0, y0, notCleared, state)
                                         : imAllocRows(state, width, height, x0, y0,
                                                       kBytesPerPixel[bare], notCleared);
  if (rows == nullptr) {
    state->free(image);
    return vekReport(state, kJb2NoPixelMemory);
  }
  const uint64_t wordsPerRow = (static_cast<uint64_t>(width) + 31) / 32;
  *image = VekImage{rows,    width, height, static_cast<int32_t>(wordsPerRow * 4), x0, y0, bare,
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
  state->free(image);  // every tag: one block and its row array
  return kJb2Ok;
}

int32_t imWrapPacked(VekState* state, uint32_t* words, int32_t width, int32_t height,
                     int32_t wordsPerRow, VekImage** out) {
  auto* image = static_cast<VekImage*>(state->malloc(sizeof(VekImage)));
  if (image == nullptr) return vekReport(state, kJb2NoMemory);
  uint32_t** rows =
      imMakeRowPointers(width, height > 0 ? height : 1, words, wordsPerRow, 0, 0, state);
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

VekImage* imUnpackBits(const VekImage* image) {
  VekImage* out = nullptr;
  if (image->tag != kImTagPacked || imNew(image->state, kImTagBilevelBytes, image->width,
                                          image->height, image->x0, image->y0, &out) != kJb2Ok) {
    return nullptr;
  }
  const int32_t words = (image->width + 31) / 32;
  for (int32_t y = 0; y < image->height; ++y) {
    const uint32_t* row = image->rows[y];
    auto* bytes = reinterpret_cast<uint8_t*>(out->rows[y]);
    for (int32_t w = 0; w < words; ++w) {
      // Only the set bits are visited: the rest of the row is already 0.
      uint32_t word = row[w];
      if (w == words - 1 && image->width % 32 != 0) word &= ~0u << (32 - image->width % 32);
      while (word != 0) {
        const int32_t k = __builtin_clz(word);
        bytes[w * 32 + k] = 1;
        word &= ~(0x80000000u >> k);
      }
    }
  }
  return out;
}

VekImage* imPackBits(const VekImage* image) {
  VekImage* out = nullptr;
  if ((image->tag != kImTagBilevelBytes && image->tag != kImTagGrey) ||
      imNew(image->state, kImTagPacked | kImTagNotCleared, image->width, image->height, image->x0,
            image->y0, &out) != kJb2Ok) {
    return nullptr;
  }
  const int32_t words = (image->width + 31) / 32;
  for (int32_t y = 0; y < image->height; ++y) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(image->rows[y]);
    uint32_t* row = out->rows[y];
    for (int32_t w = 0; w < words; ++w) {
      const int32_t n = w == words - 1 && image->width % 32 != 0 ? image->width % 32 : 32;
      uint32_t word = 0;
      for (int32_t k = 0; k < n; ++k) word |= uint32_t{bytes[w * 32 + k] != 0} << (31 - k);
      row[w] = word;  // the padding bits are 0
    }
  }
  return out;
}
