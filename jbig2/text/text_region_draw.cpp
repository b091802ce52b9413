// text_region_draw.cpp: drawing a decoded text region into its bitmap or into the page.
//
// The region bitmap starts at SBDEFPIXEL and takes every instance with SBCOMBOP, later ones
// over earlier ones; the region is then combined into the page at its position with its
// external combination operator.  When all three are OR over white, the instances go straight
// into the page, which gives the same page without the region bitmap.
//
//   jb2RenderSymReg, jb2RenderSymRegIntoPage, jb2BlitInstance, jb2OrInstancesIntoPage,
//   jb2BlitInstances
//
// Notes
//   1. Instance positions are 64-bit and every instance is clipped to the region (and the
//      region's rectangle on the page), so no position from the stream reaches outside a
//      bitmap.
//   2. When the page bitmap holds only part of the page, only the region's part inside it is
//      built; each of its pixels is the same as in the whole region bitmap.
//   3. An instance costs a few bits of the stream however large its symbol, so the pixels the
//      instances of a region cover (each clipped as it is drawn) are bounded: more than
//      kOverdraw times the region's visible part, plus kOverdrawAllowance, is corrupt.  Text
//      covers its region about once; a few kilobytes of instances of one page-sized symbol
//      would otherwise keep the decoder busy for minutes.

#include <algorithm>

#include "jbig2/jb2.h"

namespace {

constexpr uint64_t kOverdraw = 64;
constexpr uint64_t kOverdrawAllowance = uint64_t{1} << 24;

// The pixels a w x h symbol at (x, y) covers of the rectangle [0, width) x [0, height), added
// to drawn; false when the region's budget (note 3) is passed.
bool withinBudget(int64_t x, int64_t y, int64_t w, int64_t h, uint32_t width, uint32_t height,
                  uint64_t* drawn) {
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + w, width);
  const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + h, height);
  if (x1 > x0 && y1 > y0) *drawn += static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
  return *drawn <= kOverdraw * width * height + kOverdrawAllowance;
}

int32_t overdrawn(VekState* state) {
  return vekReport(state, kJb2Corrupt, "symbol instances cover their region too many times");
}

// The region's top-left width x height pixels: SBDEFPIXEL, then every instance with SBCOMBOP.
int32_t buildBitmap(Jb2File* file, const Jb2Segment* segment, uint32_t width, uint32_t height,
                    VekImage** out) {
  VekState* state = jb2FileState(file);
  const Jb2TextRegion& region = segment->typeData.textRegion;
  int32_t rc = jb2CheckBitmapSize(state, width, height);
  if (rc != kJb2Ok) return rc;
  VekImage* image = nullptr;
  rc = imNewAt0(state, kImTagPacked, static_cast<int32_t>(width), static_cast<int32_t>(height),
                &image);
  if (rc != kJb2Ok) return rc;
  if (region.SBDEFPIXEL != 0) imFillOnes(image);
  rc = jb2BlitInstances(imFirstRow(image), image->width, image->height, image->bytesPerRow / 4,
                        region.instances, region.instanceCount, region.SBCOMBOP, state);
  if (rc != kJb2Ok) {
    imFree(image);
    return rc;
  }
  *out = image;
  return kJb2Ok;
}

}  // namespace

int32_t jb2RenderSymReg(Jb2File* file, Jb2Segment* segment) {
  if (segment->imageHeld != 0) return kJb2Ok;
  const Jb2RegionInfo& info = segment->regionInfo;
  VekImage* image = nullptr;
  const int32_t rc = buildBitmap(file, segment, info.width, info.height, &image);
  if (rc != kJb2Ok) return rc;
  segment->image = image;
  segment->imageHeld = 1;
  return kJb2Ok;
}

int32_t jb2RenderSymRegIntoPage(Jb2File* file, Jb2Segment* segment, VekImage* page) {
  VekState* state = jb2FileState(file);
  const Jb2RegionInfo& info = segment->regionInfo;
  const Jb2TextRegion& region = segment->typeData.textRegion;
  uint32_t width = 0, height = 0;
  int32_t rc = jb2RegionOnPage(file, info, page, &width, &height);
  if (rc != kJb2Ok || width == 0 || height == 0) return rc;
  const int64_t rx = info.x, ry = info.y;
  if (info.combOp == 0 && region.SBCOMBOP == 0 && region.SBDEFPIXEL == 0) {
    uint64_t drawn = 0;
    for (uint32_t i = 0; i < region.instanceCount; ++i) {
      const Jb2SymbolInstance& inst = region.instances[i];
      const Jb2Symbol* s = inst.refined != nullptr ? inst.refined : inst.symbol;
      if (!withinBudget(inst.x, inst.y, s->width, s->height, width, height, &drawn)) {
        return overdrawn(state);
      }
      jb2OrInstancesIntoPage(page, s->bitmap, s->width, s->height, s->wordsPerRow, inst.x, inst.y,
                             rx, ry, width, height);
    }
    return kJb2Ok;
  }
  const int32_t op = jb2ComboOpToBlitOp[info.combOp];
  if (width == info.width && height == info.height) {
    rc = jb2RenderSymReg(file, segment);
    return rc != kJb2Ok ? rc : imBlit(page, segment->image, rx, ry, op);
  }
  // Only the part the page bitmap holds is built and drawn.
  VekImage* part = nullptr;
  rc = buildBitmap(file, segment, width, height, &part);
  if (rc == kJb2Ok) rc = imBlit(page, part, rx, ry, op);
  imFree(part);
  return rc;
}

void jb2BlitInstance(VekImage* target, const uint32_t* bitmap, int32_t width, int32_t height,
                     int32_t wordsPerRow, int64_t x, int64_t y, int64_t offsetX, int64_t offsetY,
                     int64_t clipWidth, int64_t clipHeight, uint8_t combOp) {
  blitClipped(imFirstRow(target), static_cast<uint32_t>(target->bytesPerRow / 4), offsetX, offsetY,
              offsetX + clipWidth, offsetY + clipHeight, bitmap, static_cast<uint32_t>(wordsPerRow),
              width, height, x + offsetX, y + offsetY,
              combOp < kJb2CombOpCount ? jb2ComboOpToBlitOp[combOp] : -1, target->state);
}

void jb2OrInstancesIntoPage(VekImage* page, const uint32_t* bitmap, int32_t width, int32_t height,
                            int32_t wordsPerRow, int64_t x, int64_t y, int64_t regionX,
                            int64_t regionY, int64_t regionWidth, int64_t regionHeight) {
  blitOrClipped(imFirstRow(page), static_cast<uint32_t>(page->bytesPerRow / 4), regionX, regionY,
                regionX + regionWidth, regionY + regionHeight, bitmap,
                static_cast<uint32_t>(wordsPerRow), width, height, regionX + x, regionY + y,
                page->state);
}

int32_t jb2BlitInstances(uint32_t* rows, int32_t width, int32_t height, int32_t wordsPerRow,
                         const Jb2SymbolInstance* list, uint32_t count, uint8_t combOp,
                         VekState* state) {
  // A view of the caller's words as a bitmap of its own.
  uint32_t* first = rows;
  VekImage view{&first, width, height, 4 * wordsPerRow, 0, 0, kImTagPacked, nullptr, state, 1};
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  uint64_t drawn = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Jb2SymbolInstance& inst = list[i];
    const Jb2Symbol* s = inst.refined != nullptr ? inst.refined : inst.symbol;
    if (!withinBudget(inst.x, inst.y, s->width, s->height, w, h, &drawn)) return overdrawn(state);
    jb2BlitInstance(&view, s->bitmap, s->width, s->height, s->wordsPerRow, inst.x, inst.y, 0, 0,
                    width, height, combOp);
  }
  return kJb2Ok;
}
