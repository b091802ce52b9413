// work_states.cpp: the scale and dither work states of an image, its derived-image cache, its
// band-wise binarisation and its buffer layout (see image.h).
//
//   ScaleState (MakeRescaleTables, MakeReduceTables, MakeDitherTables, the freers, FreeAll),
//   FloydDitherState (Init, Process, Finish, destructor), DerivedImageCache::
//   InvalidateForRotation, Image::GetBufferLayout, Image::MakeBrightnessContrastLut,
//   Image::FinishDither, Image::Binarize, Image::BuildDerivedImage
//
// Notes
//   1. A key is written only after its table was built, so a failed build leaves the table
//      absent and the next request builds it again.
//   2. The library's Floyd-Steinberg and binarisation functions are not provided: a dither
//      state never becomes active and Binarize ends at its start with ZK_RESULT_NOTIMPLEMENTED.
//      The steps past those starts are kept so that a library that provides them works.

#include <cstring>
#include <initializer_list>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "reader/images/image.h"

namespace {

// Keeps the scaling and dithering tables that repeated renderings can share, and carries out the
// whole-image steps around them. ScaleState compares a key of sizes, types and positions with that
// of the table it holds and rebuilds on a difference. Reduction and ordered dithering drop each
// other's tables, while the rescale tables live beside both. Image feeds its pixels to the
// binarisation in bands and puts the result either into a new image or into itself. Errors are
// recorded on the owning instance, which is why many methods end by reading the error back from
// there.
int32_t record(ApiObject* object, int32_t code) {
  return object->owner()->SetError(code, 0, 0);
}

}  // namespace

// ---- ScaleState ----

int32_t ScaleState::MakeRescaleTables(Image* source, uint32_t width, uint32_t height,
                                      const SampleRatio* ratio) {
  // A null ratio is stored as four zeros, so tables made for a plain size do not match a later
  // request that brings a nonzero ratio for the same width and height.
  const SampleRatio r = ratio != nullptr ? *ratio : SampleRatio{0, 0, 0, 0};
  // All nine values are 32-bit words, so the array has no padding and memcmp compares nothing but
  // values. The source counts by its size and type, not by its address.
  const uint32_t key[9] = {source->Width(), source->Height(), width,  height, source->type(),
                           r.xNum,          r.xDen,           r.yNum, r.yDen};
  if (rescale_ != nullptr && memcmp(key, rescaleKey_, sizeof key) == 0) {
    return owner()->GetError();
  }
  // The old tables go first, so rescale_ is null when the library is asked to fill it and two sets
  // are not held at once.
  FreeRescaleTables();
  const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  const uint32_t rc =
      ratio == nullptr
          ? w_makeRescaleTables(state(), source->library(), w, h, &rescale_)
          : w_makeRatioRescaleTables(state(), source->library(), static_cast<int32_t>(r.xNum),
                                     static_cast<int32_t>(r.xDen), static_cast<int32_t>(r.yNum),
                                     static_cast<int32_t>(r.yDen), w, h, &rescale_);
  if (rc != 0) {
    // The pointer must be null after a failure, because the test at the top takes a non-null
    // pointer with an equal key for a usable table.
    rescale_ = nullptr;
    return record(this, MapLibraryResult(rc));
  }
  memcpy(rescaleKey_, key, sizeof key);
  return owner()->GetError();
}

// Prepares two tables that depend on each other: the area map for the ratio of source to output
// size, then the scale-to-grey table for the destination's columns. They have separate keys, so a
// new destination column or width rebuilds the second alone. The destination's row is not named
// because neither table depends on it.
int32_t ScaleState::MakeReduceTables(Image* source, Image* destination, uint32_t destX, uint32_t,
                                     uint32_t outW, uint32_t outH) {
  FreeDitherTables();
  const uint32_t srcW = source->Width(), srcH = source->Height();
  const uint32_t areaKey[4] = {srcW, srcH, outW, outH};
  // Both sizes take part in the key: reducing 2000 x 3000 to 500 x 750 and then to 500 x 700 needs
  // a new map although the width is the same.
  if (areaMap_ == nullptr || memcmp(areaKey, areaMapKey_, sizeof areaKey) != 0) {
    FreeScaleToGrayTable();  // it was built on the old area map
    FreeAreaMapTable();
    const uint32_t rc = w_makeAreaMapTable(state(), static_cast<int32_t>(outW),
                                           static_cast<int32_t>(srcW), static_cast<int32_t>(outH),
                                           static_cast<int32_t>(srcH), 4, 8, 3, &areaMap_);
    if (rc != 0) {
      areaMap_ = nullptr;
      return record(this, MapLibraryResult(rc));
    }
    memcpy(areaMapKey_, areaKey, sizeof areaKey);
  }
  const uint32_t destW = destination->Width();
  // The output height is missing here on purpose: a change of it replaces the area map above, and
  // that has already freed this table.
  const uint32_t greyKey[4] = {srcW, outW, destW, destX};
  if (scaleToGray_ != nullptr && memcmp(greyKey, scaleToGrayKey_, sizeof greyKey) == 0) {
    return record(this, 0);
  }
  FreeScaleToGrayTable();
  const uint32_t rc = w_makeScaleToGrayArbTable(
      state(), areaMap_, static_cast<int32_t>(destX), static_cast<int32_t>(destW),
      static_cast<int32_t>(outW), source->library(), &scaleToGray_);
  if (rc == 0) {
    memcpy(scaleToGrayKey_, greyKey, sizeof greyKey);
  } else {
    scaleToGray_ = nullptr;
  }
  return record(this, MapLibraryResult(rc));
}

// Ordered dithering replaces the reduction tables, so those are freed even when the dither tables
// at hand can be kept. The tables are held for one output type at a time.
int32_t ScaleState::MakeDitherTables(uint32_t outputType, const uint8_t* levels) {
  FreeScaleToGrayTable();
  FreeAreaMapTable();
  if (dither_ != nullptr && ditherKey_ == outputType) return 0;
  FreeDitherTables();
  // Levels for each of the three channels: 2 x 2 x 2 = 8 combinations fit the 16 values of a 4-bit
  // pixel, and 6 x 6 x 6 = 216 fit the 256 values of an 8-bit pixel.
  const int32_t n = outputType == kImagePalette4 ? 2 : 6;
  const uint32_t rc = w_makeOrderedDitherTables(state(), n, n, n, levels, levels, levels, &dither_);
  if (rc == 0) {
    ditherKey_ = outputType;
  } else {
    dither_ = nullptr;
  }
  return record(this, MapLibraryResult(rc));
}

// The freers null the pointer themselves, whatever the library answers, so calling one twice is
// harmless and the next request builds anew.
void ScaleState::FreeRescaleTables() {
  if (rescale_ != nullptr) w_freeRescaleTables(state(), &rescale_);
  rescale_ = nullptr;
}

void ScaleState::FreeScaleToGrayTable() {
  if (scaleToGray_ != nullptr) w_freeScaleToGrayArbTable(state(), &scaleToGray_);
  scaleToGray_ = nullptr;
}

void ScaleState::FreeAreaMapTable() {
  if (areaMap_ != nullptr) w_freeAreaMapTable(state(), &areaMap_);
  areaMap_ = nullptr;
}

void ScaleState::FreeDitherTables() {
  // The dither tables are released as a plain library header; the call gets the pointer by value,
  // so the member has to be nulled here.
  if (dither_ != nullptr) ip_freeHeader(state(), dither_);
  dither_ = nullptr;
}

// The scale-to-grey table goes before the area map it was built on.
void ScaleState::FreeAll() {
  FreeScaleToGrayTable();
  FreeAreaMapTable();
  FreeDitherTables();
  FreeRescaleTables();
}

// ---- FloydDitherState ----

FloydDitherState::~FloydDitherState() {
  if (active != 0) Finish();
}

// Starts a dither into targetImage and keeps the library context until Finish. The target is
// remembered as a plain pointer and is used again in Finish, so it has to outlive the dither.
int32_t FloydDitherState::Init(Image* source, Image* targetImage, int32_t a, int32_t b,
                               const uint8_t* levels) {
  stepRows = static_cast<int32_t>(targetImage->Height());
  if (active != 0) return record(this, ZK_RESULT_INTERNALERROR);
  target = targetImage;
  const uint32_t rc =
      w_ditherFloydInit(state(), source->library(), a, b,
                        static_cast<int32_t>(targetImage->Width()), levels, stepRows, &context);
  if (rc != 0) {
    // A failed start leaves no context and no target, so Finish and the destructor have nothing to
    // close.
    context = nullptr;
    target = nullptr;
    return record(this, ZK_RESULT_INTERNALERROR);
  }
  active = 1;
  return owner()->GetError();
}

// Dithers the rows of source in blocks of stepRows and then the rest one by one. With stepRows 8
// and 20 source rows, blocks start at 0 and 8 and single rows follow at 16 to 19. i counts rows
// within source while row advances in step from the caller's start. A null source has no rows and
// gives the result for code 0; the first failing call ends both loops.
int32_t FloydDitherState::Process(pixr* source, int32_t a, int32_t row, pixr* targetPixr) {
  int32_t n = source != nullptr ? source->height : 0;
  int32_t i = 0;
  uint32_t rc = 0;
  while (stepRows > 0 && n >= stepRows && rc == 0) {
    rc = w_ditherFloydProcess(state(), i, source, a, row, context, targetPixr);
    n -= stepRows;
    row += stepRows;
    i += stepRows;
  }
  while (rc == 0 && n > 0) {
    rc = w_ditherFloydSingleProcess(state(), i, source, a, row, context, targetPixr);
    n -= 1;
    row += 1;
    i += 1;
  }
  return MapLibraryResult(rc);
}

int32_t FloydDitherState::Finish() {
  if (active == 0 || context == nullptr) return record(this, ZK_RESULT_INTERNALERROR);
  uint32_t rc = 0;
  if (target != nullptr && target->library() != nullptr) {
    rc = w_ditherFloydFinish(state(), static_cast<int32_t>(target->Width()),
                             static_cast<int32_t>(target->Height()), context, target->library());
  } else {
    // The library's finish call takes a pixel record even when no target is left, so a small 32 x
    // 8 one-bit record stands in and is destroyed afterwards.
    pixr* scratch = nullptr;
    rc = w_createPixr(state(), 32, 8, 1, 100u << 16, 100u << 16, kPixrFrame, &scratch);
    if (rc == 0) rc = w_ditherFloydFinish(state(), 32, 8, context, scratch);
    if (scratch != nullptr) w_destroyPixr(state(), &scratch);
  }
  // The members are cleared only after a successful finish; on failure the state stays active with
  // its context.
  if (rc != 0) return record(this, ZK_RESULT_INTERNALERROR);
  active = 0;
  context = nullptr;
  target = nullptr;
  return owner()->GetError();
}

// ---- derived-image cache ----

void DerivedImageCache::InvalidateForRotation(int32_t angle) {
  // After the clear, the angle decides which words are zeroed as well: 0, 900 or -1800 zeroes
  // words[2] alone, 30 zeroes words[1] and words[2], and 50 or -50 zeroes all three.
  Clear();
  if (angle % 900 == 0) {
    words[2] = 0;
    return;
  }
  words[1] = 0;
  words[2] = 0;
  if (angle >= 50 || angle <= -50) words[0] = 0;
}

// ---- Image: layout, tables, dither, binarisation ----

int32_t Image::GetBufferLayout(const RenderOptions* options, uint32_t* rowBytes, uint32_t* form,
                               uint32_t flags, uint32_t* flagsOut) {
  if (rowBytes == nullptr || form == nullptr || flagsOut == nullptr) {
    return Record(ZK_RESULT_BADPARAM);
  }
  // Plain data has no rows to describe, so its whole size stands in for the row length and the
  // options are not looked at.
  if (plainData_ != nullptr) {
    *rowBytes = plainSize_;
    *form = 1;
    *flagsOut = flags | 0x100;
    return instance()->GetError();
  }
  if (pixr_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  *flagsOut = flags & 8;
  *rowBytes = RowBytes(4);
  *form = 0;
  *flagsOut |= ImageTypeBits(type_) == 1 ? 5 : 1;
  if (options != nullptr) {
    // The product is formed in 64 bits because 24 bits times a large width passes 32 bits. The row
    // is rounded up to whole bytes, not words: 10 one-bit pixels give (10 + 7) / 8 = 2.
    const uint64_t bits = uint64_t{ImageTypeBits(options->outputType)} * options->sourceRect.width;
    const uint64_t bytes = (bits + 7) / 8;
    if (bytes > 0x7FFFFFFFull) return Record(ZK_RESULT_OUTOFMEMORY);
    *rowBytes = static_cast<uint32_t>(bytes);
    *form = 16;
  }
  return instance()->GetError();
}

int32_t Image::MakeBrightnessContrastLut(int32_t brightness, int32_t contrast, uint8_t** table) {
  // Until the checks have passed, *table keeps the caller's value; it is nulled just before the
  // build.
  if (table == nullptr) return Record(ZK_RESULT_BADPARAM);
  const uint32_t bits = ImageTypeBits(type_);
  int32_t entries = 0;
  if (bits == 4) {
    entries = 16;
  } else if (bits == 8 || bits == 24) {
    entries = 256;
  } else {
    return Record(ZK_RESULT_BADPARAM);
  }
  *table = nullptr;
  // Maps brightness to a factor that is 1.0 at 0. Upwards it grows by 0.03 a step, so 100 gives
  // 4.0; downwards it falls by 0.01, so -50 gives 0.5 and -100 gives 0.
  const double factor = brightness >= 0 ? brightness * 0.03 + 1.0 : (brightness + 100) * 0.01;
  const uint32_t rc =
      w_makeBrightnessContrastTable(state(), static_cast<float>(factor),
                                    static_cast<float>(contrast * 0.01), entries, 256, 0, table);
  return Record(MapLibraryResult(rc));
}

// The answer tells whether a dither was open, 1 or 0, not whether closing it succeeded; an error
// from Finish stays on the instance.
int32_t Image::FinishDither() {
  if (ditherState_.active == 0) return 0;
  ditherState_.Finish();
  return 1;
}

int32_t Image::Binarize(uint32_t flags, uint32_t mode, Image** out) {
  if ((type_ != kImageGray4 && type_ != kImageGray8) || mode > 2 || pixr_ == nullptr) {
    return Record(ZK_RESULT_INTERNALERROR);
  }
  const uint32_t width = Width(), height = Height();
  // Mode 0 keeps the width, mode 1 makes it one and a half times and mode 2 doubles it. The
  // division rounds down, so 1001 columns give 1501 in mode 1. The links are later brought to this
  // width.
  const uint64_t resultWidth = mode == 0   ? width
                               : mode == 1 ? uint64_t{width} * 3 / 2
                                           : uint64_t{width} * 2;
  const uint32_t xRes = XResolution(), yRes = YResolution();
  const uint32_t resolution = xRes > yRes ? xRes : yRes;
  const auto depth = static_cast<int32_t>(ImageTypeBits(type_));
  void* context = nullptr;
  pixr* result = nullptr;
  uint32_t rc = 0;
  // Both bits, 4 and 8, must be set; one alone does not choose the table.
  const bool tabled = (flags & 12) == 12;
  if (tabled || type_ == kImageGray4) {
    uint8_t table[256];
    // The table is the identity for 8-bit samples. For 4-bit samples the first 16 entries are
    // spread evenly over the byte range: 1 gives 17 and 15 gives 255.
    for (uint32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    if (type_ == kImageGray4) {
      for (uint32_t k = 0; k < 16; ++k) table[k] = static_cast<uint8_t>(k * 255 / 15);
    }
    rc = w_binarizeInit(state(), static_cast<int32_t>(width), static_cast<int32_t>(height), depth,
                        static_cast<int32_t>(mode), tabled ? table : nullptr, resolution, &context,
                        &result);
  } else {
    // 0xC80000 is 200 << 16, written in the same form as the 100 << 16 resolutions in
    // FloydDitherState::Finish.
    const int32_t parameter = resolution >= 0xC80000u ? 32 : 28;
    rc = w_binarize2Init(state(), static_cast<int32_t>(width), static_cast<int32_t>(height), depth,
                         static_cast<int32_t>(mode), parameter, resolution, &context, &result);
  }
  if (rc != 0) return Record(MapLibraryResult(rc));
  // Past a successful start: 128-row bands of a work copy go to the band function.
  const bool second = !(tabled || type_ == kImageGray4);
  pixr* work = nullptr;
  rc =
      w_createPixr(state(), static_cast<int32_t>(width), 128, depth, xRes, yRes, kPixrFrame, &work);
  for (uint32_t row = 0; rc == 0 && row < height; row += 128) {
    // The last band may be shorter: 300 rows go as 128, 128 and 44.
    const auto rows = static_cast<int32_t>(height - row < 128 ? height - row : 128);
    rc = w_rasterop(state(), 0, static_cast<int32_t>(row), pixr_, 24, 0, 0,
                    static_cast<int32_t>(width), rows, work);
    if (rc == 0) {
      rc = second ? w_binarize2Band(state(), context, work, static_cast<int32_t>(row), rows)
                  : w_binarizeBand(state(), context, work, static_cast<int32_t>(row), rows);
    }
  }
  if (work != nullptr) w_destroyPixr(state(), &work);
  // The finish call runs even after a failed band, because it takes the context back; the band's
  // error then wins over the finish code.
  const uint32_t end =
      second ? w_binarize2Finish(state(), &context) : w_binarizeFinish(state(), &context);
  if (rc == 0) rc = end;
  if (rc != 0 || result == nullptr) {
    if (result != nullptr) w_destroyPixr(state(), &result);
    return Record(rc != 0 ? MapLibraryResult(rc) : ZK_RESULT_OUTOFMEMORY);
  }
  // Read before result is handed to an image below.
  const uint32_t resultHeight = static_cast<uint32_t>(result->height);
  if (out != nullptr) {
    Image* image = AdoptLibraryImage(this, result, kImageBilevel);
    if (image == nullptr) return instance()->GetError();
    for (LinkRole role : {LinkRole::kMask, LinkRole::kForeground, LinkRole::kBackground}) {
      Image* link = Link(role);
      if (link == nullptr) continue;
      Image* copy = nullptr;
      // The new image gets its own copies of the links, scaled when the width changed and cloned
      // otherwise. A copy that could not be made leaves that role unset.
      if (resultWidth != width) {
        link->ScaleToSize(static_cast<uint32_t>(resultWidth), resultHeight, 0, &copy);
      } else {
        link->Clone(&copy);
      }
      if (copy != nullptr) image->SetLink(role, copy);
    }
    *out = image;
  } else {
    // The cached image was derived from the pixels that are about to be replaced.
    cache_.Reset();
    ReplaceLibrary(result, kImageBilevel);
    if (resultWidth != width) {
      for (LinkRole role : {LinkRole::kMask, LinkRole::kForeground, LinkRole::kBackground}) {
        if (Image* link = Link(role)) {
          link->ScaleToSize(static_cast<uint32_t>(resultWidth), resultHeight, 0, nullptr);
        }
      }
    }
  }
  return instance()->GetError();
}

// Fills an empty cache with a bilevel version of the image; an existing entry is refused rather
// than replaced. Images of up to 149 dpi are enlarged by one half, so 800 x 600 at 100 dpi becomes
// 1200 x 900 at 150 dpi.
int32_t Image::BuildDerivedImage() {
  if ((type_ != kImageGray4 && type_ != kImageGray8 && type_ != kImageRgb24) ||
      cache_.image != nullptr || pixr_ == nullptr) {
    return Record(ZK_RESULT_INTERNALERROR);
  }
  const uint32_t dpi = RoundedDpi(XResolution());
  const bool enlarge = dpi <= 149;
  const uint64_t w = enlarge ? uint64_t{Width()} * 3 / 2 : Width();
  const uint64_t h = enlarge ? uint64_t{Height()} * 3 / 2 : Height();
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return Record(ZK_RESULT_OUTOFMEMORY);
  // A bilevel rendering of the image (grey and colour images go through 8-bit grey).
  Image* derived = nullptr;
  ConvertType(kImageBilevel, 0, 0, 0, nullptr, &derived);
  if (derived != nullptr && enlarge) {
    derived->ScaleToSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0, nullptr);
    // The resolution grows with the pixels so that the physical size stays the same. Halving first
    // drops the lowest bit of an odd value.
    derived->SetResolution(XResolution() / 2 * 3, YResolution() / 2 * 3);
  }
  // The outcome of the scaling is seen through the instance's error, so a failure there discards
  // the image and the cache stays empty.
  if (derived == nullptr || IsFailureResult(instance()->GetError()) != 0) {
    delete derived;
    return instance()->GetError();
  }
  cache_.image = derived;
  return instance()->GetError();
}
