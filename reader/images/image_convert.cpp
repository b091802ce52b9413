// image_convert.cpp: operations that change an image's pixels as a whole: copying, value
// tables, scaling to a size, and conversion between the six image types (see image.h).
//
//   CommonImageType, MakeColormap, FreeColormap, MatchPaletteColors, FillParameterRecord,
//   SwapRedBlueChannels,
//   CombineThreeChannels, Image::ReplaceLibrary, Image::TakeLibrary, Image::DestroyPixrChecked,
//   Image::ReportLibraryResult, Image::Clone, Image::ApplyLut, Image::MapWhiteToPaletteIndex,
//   Image::ScaleToSize, Image::SampleToSize, Image::ConvertGrayDepth, Image::ConvertType; its
//   steps Image::FinishConversion, FailConversion, ConvertPaletteToPalette, DitherRgbToPalette,
//   GreyToRgb, ConvertPaletteToGrey, ConvertRgbToGrey8
//
// Notes
//   1. Every operation works in place (out NULL: the image's library image, type and palette
//      change) or into a new image of the same owner handed out through out; a copy never
//      changes the source.  A new library image is installed only after it exists, so a
//      failure never leaves an image without pixels.
//   2. "Via u" conversions convert to u first (in place, or into the new image) and then that
//      result in place from u to the target; the first failure ends them and a half-made copy
//      is deleted.
//   3. Conversions to bilevel from any other type need thresholding or dithering, which the
//      library does not provide: they end in ZK_RESULT_NOTIMPLEMENTED.

#include <cstring>
#include <initializer_list>

#include "imagelib/not_provided/not_provided.h"
#include "imagelib/pixr.h"
#include "reader/images/image.h"

namespace {

constexpr uint32_t kRopCopy = kRopSrc;
constexpr uint32_t kRopInvert = 6;  // not S
constexpr uint32_t kRopSetAll = kRopSet;
constexpr uint32_t kRopClearAll = kRopClear;

bool isPalette(uint32_t type) {
  return type == kImagePalette4 || type == kImagePalette8;
}

bool isValidType(uint32_t type) {
  return ImageTypeBits(type) != 0;
}

// The common types of unequal pairs other than those with 0 or RGB.
struct CommonEntry {
  uint32_t a, b, common;
};
constexpr CommonEntry kCommonTypes[] = {
    {kImageBilevel, kImageGray4, kImageGray4},
    {kImageBilevel, kImageGray8, kImageGray8},
    {kImageBilevel, kImagePalette4, kImagePalette4},
    {kImageBilevel, kImagePalette8, kImagePalette8},
    {kImageGray4, kImageGray8, kImageGray8},
    {kImageGray4, kImagePalette4, kImagePalette8},
    {kImageGray4, kImagePalette8, kImagePalette8},
    {kImagePalette4, kImagePalette8, kImagePalette8},
};

// The palette a conversion to palette type t stores: the caller's, or the type's default.
void targetPalette(uint32_t t, const uint8_t* palette, uint8_t* out) {
  if (palette != nullptr) {
    memcpy(out, palette, 3 * size_t{PaletteEntries(t)});
  } else {
    BuildDefaultPalette(ImageTypeBits(t), out);
  }
}

}  // namespace

uint32_t CommonImageType(uint32_t a, uint32_t b) {
  if (a == b) return a;
  if (a == 0) return b;
  if (b == 0) return a;
  for (const CommonEntry& e : kCommonTypes) {
    if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) return e.common;
  }
  return kImageRgb24;
}

PixrColormap* MakeColormap(ImagingInstance* owner, const uint8_t* rgb, uint32_t count,
                           uint32_t entries) {
  PixrColormap* map = nullptr;
  if (w_createColormap(owner->state(), entries, &map) != 0 || map == nullptr) {
    owner->SetError(ZK_RESULT_OUTOFMEMORY, 0, 0);
    return nullptr;
  }
  memset(map->entries, 0, 4 * size_t{entries});
  for (uint32_t i = 0; i < count && i < entries; ++i) {
    map->entries[4 * i] = rgb[3 * i];
    map->entries[4 * i + 1] = rgb[3 * i + 1];
    map->entries[4 * i + 2] = rgb[3 * i + 2];
  }
  return map;
}

void FreeColormap(ImagingInstance* owner, PixrColormap* colormap) {
  if (colormap != nullptr) w_destroyColormap(owner->state(), &colormap);
}

void MatchPaletteColors(const uint8_t* colours, uint32_t n, const uint8_t* palette, uint32_t m,
                        uint8_t* out) {
  for (uint32_t c = 0; c < n; ++c) {
    uint32_t best = 0xFFFFFFFFu, index = 0;
    for (uint32_t p = 0; p < m && best != 0; ++p) {
      const int32_t dr = colours[3 * c] - palette[3 * p];
      const int32_t dg = colours[3 * c + 1] - palette[3 * p + 1];
      const int32_t db = colours[3 * c + 2] - palette[3 * p + 2];
      const auto d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
      if (d < best) {
        best = d;
        index = p;
      }
    }
    out[c] = static_cast<uint8_t>(index);
  }
}

int32_t FillParameterRecord(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4,
                            uint32_t a5, uint32_t a6, uint32_t a7, ParameterRecord* record,
                            int32_t n) {
  record->turn = n * 0.001 * 32768.0 / 360.0;
  record->word = 100;
  const uint32_t words[8] = {a0, a1, a2, a3, a6, a7, a4, a5};
  std::memcpy(record->words, words, sizeof words);
  return ZK_RESULT_OK;
}

uint32_t SwapRedBlueChannels(IPWState* state, pixr* image) {
  pixr* red = nullptr;
  pixr* blue = nullptr;
  uint32_t rc = w_getPixrChannel(state, image, 0, &red);
  if (rc == 0) rc = w_getPixrChannel(state, image, 2, &blue);
  if (rc == 0) rc = w_setPixrChannel(state, image, 0, blue);
  if (rc == 0) rc = w_setPixrChannel(state, image, 2, red);
  return rc;
}

uint32_t CombineThreeChannels(IPWState* state, pixr* c0, pixr* c1, pixr* c2, pixr** out) {
  pixr* channels[3] = {c0, c1, c2};
  *out = nullptr;
  return w_combineChannels(state, channels, 3, kPixrColorRgb, out);
}

// ---- library image swaps ----

void Image::ReplaceLibrary(pixr* p, uint32_t type) {
  if (pixr_ != nullptr && pixr_ != p) DestroyPixrChecked(&pixr_);
  pixr_ = p;
  if (PaletteEntries(type) != PaletteEntries(type_)) SetPalette(nullptr);
  type_ = type;
}

pixr* Image::TakeLibrary() {
  pixr* p = pixr_;
  pixr_ = nullptr;
  return p;
}

void Image::DestroyPixrChecked(pixr** p) {
  if (p == nullptr || *p == nullptr) return;
  const uint32_t rc = w_destroyPixr(state(), p);
  if (rc != 0) instance()->SetLibraryError(rc);
  *p = nullptr;
}

Image* AdoptLibraryImage(Image* source, pixr* p, uint32_t type) {
  ImagingInstance* in = source->instance();
  Image* image = type == 0 ? new (in) Image(source, p) : new (in) Image(in, type, p);
  if (image == nullptr || image->library() == nullptr) {
    delete image;  // it did not take p
    w_destroyPixr(in->state(), &p);
    in->SetError(ZK_RESULT_OUTOFMEMORY, 0, 0);
    return nullptr;
  }
  return image;
}

int32_t Image::ReportLibraryResult(uint32_t code) {
  return Record(MapLibraryResult(code));
}

namespace {

// Copies of the links of source in roles, linked to target; false when a copy failed.
bool copyLinks(Image* source, Image* target, std::initializer_list<LinkRole> roles) {
  for (LinkRole role : roles) {
    Image* link = source->Link(role);
    if (link == nullptr) continue;
    Image* copy = nullptr;
    if (IsFailureResult(link->Clone(&copy)) != 0 || copy == nullptr) {
      delete copy;
      return false;
    }
    target->SetLink(role, copy);
  }
  return true;
}

}  // namespace

// ---- copies and tables ----

int32_t Image::Clone(Image** out) {
  if (out == nullptr) return Record(0);
  *out = nullptr;
  if (pixr_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  pixr* copy = nullptr;
  const uint32_t rc = w_copyPixrFramed(state(), pixr_, &copy);
  if (rc != 0) return Record(MapLibraryResult(rc));
  Image* image = AdoptLibraryImage(this, copy, 0);
  if (image == nullptr) return instance()->GetError();
  image->placeX_ = placeX_;
  image->placeY_ = placeY_;
  image->placed_ = placed_;
  if (!copyLinks(this, image, {LinkRole::kMask, LinkRole::kForeground, LinkRole::kBackground})) {
    delete image;
    return instance()->GetError();
  }
  *out = image;
  return instance()->GetError();
}

int32_t Image::ApplyLut(const uint8_t* table, Image** out) {
  if (out != nullptr) *out = nullptr;
  if (table == nullptr || pixr_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  if (out == nullptr) cache_.Reset();
  pixr* result = nullptr;
  uint32_t rc = 0;
  if (type_ == kImageBilevel) {
    // Entry 0 is the value of black pixels, entry 1 that of white ones; 0 means black.
    const uint32_t op = table[0] == 0 ? (table[1] == 0 ? kRopSetAll : kRopCopy)
                                      : (table[1] == 0 ? kRopInvert : kRopClearAll);
    const auto w = static_cast<int32_t>(Width()), h = static_cast<int32_t>(Height());
    if (out != nullptr) {
      rc = w_createPixr(state(), w, h, 1, XResolution(), YResolution(), kPixrFrame, &result);
      if (rc == 0) rc = w_rasterop(state(), 0, 0, pixr_, op, 0, 0, w, h, result);
    } else {
      rc = w_rasterop(state(), 0, 0, pixr_, op, 0, 0, w, h, pixr_);
    }
  } else {
    rc = w_applyLut(state(), pixr_, table, out != nullptr ? &result : &pixr_);
  }
  if (rc != 0) {
    if (result != nullptr) w_destroyPixr(state(), &result);
    return Record(MapLibraryResult(rc));
  }
  if (out == nullptr) return instance()->GetError();
  Image* image = AdoptLibraryImage(this, result, 0);
  if (image == nullptr) return instance()->GetError();
  if (!copyLinks(this, image, {LinkRole::kMask, LinkRole::kForeground, LinkRole::kBackground})) {
    delete image;
    return instance()->GetError();
  }
  *out = image;
  return instance()->GetError();
}

int32_t Image::MapWhiteToPaletteIndex(pixr* p) {
  const uint32_t bits = ImageTypeBits(type_);
  if (!isPalette(type_) || p == nullptr) return instance()->GetError();
  uint32_t white = 215;
  if (palette_ != nullptr) {
    uint32_t best = 0;
    white = 0;
    for (uint32_t i = 0; i < (1u << bits); ++i) {
      const uint32_t sum = palette_[3 * i] + 2u * palette_[3 * i + 1] + palette_[3 * i + 2];
      if (sum > best) {
        best = sum;
        white = i;
      }
    }
  } else if (bits == 4) {
    return instance()->GetError();
  }
  uint8_t table[256];
  for (uint32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  table[(1u << bits) - 1] = static_cast<uint8_t>(white);
  return ReportLibraryResult(w_applyLut(state(), p, table, &p));
}

// ---- scaling to a size ----

int32_t Image::ScaleToSize(uint32_t width, uint32_t height, uint32_t mode, Image** out) {
  if ((mode & 3) == 0 || type_ == kImageBilevel || isPalette(type_)) {
    return SampleToSize(width, height, mode, out);
  }
  if (out != nullptr) *out = nullptr;
  if (pixr_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  if (out == nullptr) cache_.InvalidateForRect(VuRect{0, 0, width, height});
  pixr* result = nullptr;
  const uint32_t rc = w_rescalePixrGray(state(), pixr_, static_cast<int32_t>(width),
                                        static_cast<int32_t>(height), &result);
  if (rc != 0) return Record(MapLibraryResult(rc));
  // Past the interpolation (which the library does not provide) the result is handled as a
  // sampled one is.
  Image* image = AdoptLibraryImage(this, result, 0);
  if (image == nullptr) return instance()->GetError();
  if (out != nullptr) {
    *out = image;
  } else {
    ReplaceLibrary(image->TakeLibrary(), type_);
    delete image;
  }
  return instance()->GetError();
}

int32_t Image::SampleToSize(uint32_t width, uint32_t height, uint32_t mode, Image** out) {
  if (out != nullptr) *out = nullptr;
  if (pixr_ == nullptr || width == 0 || height == 0) return Record(ZK_RESULT_INTERNALERROR);
  if (out == nullptr) cache_.InvalidateForRect(VuRect{0, 0, width, height});
  const uint32_t xRes = XResolution(), yRes = YResolution();
  const uint32_t w = Width(), h = Height();
  const float fx = width > w ? static_cast<float>(width) / static_cast<float>(w)
                             : -(static_cast<float>(w) / static_cast<float>(width));
  const float fy = height > h ? static_cast<float>(height) / static_cast<float>(h)
                              : -(static_cast<float>(h) / static_cast<float>(height));
  pixr* result = nullptr;
  uint32_t rc = 0;
  auto power = [](float f) { return f == 2 || f == 4 || f == 8 || f == 16 || f == 32; };
  if (fx == fy && power(fx)) {
    rc = w_expandBinary(state(), pixr_, static_cast<int32_t>(fx), &result);
  } else if (fx == fy && power(-fx)) {
    rc = w_subsample(state(), pixr_, static_cast<int32_t>(-fx), &result);
  } else {
    rc = w_rescalePixr(state(), pixr_, static_cast<int32_t>(width), static_cast<int32_t>(height),
                       &result);
  }
  if (rc != 0) return Record(MapLibraryResult(rc));
  w_setPixrResolution(state(), result, xRes, yRes);
  // The links follow: the mask to the new size, the layers to the size mapped into them.
  Image* scaled[3] = {};
  if (IsFailureResult(ScaleLinks(width, height, mode, mode, out != nullptr, scaled)) != 0) {
    w_destroyPixr(state(), &result);
    return instance()->GetError();
  }
  if (out == nullptr) {
    ReplaceLibrary(result, type_);
    return instance()->GetError();
  }
  Image* image = AdoptLibraryImage(this, result, 0);
  if (image == nullptr) {
    for (Image* s : scaled) delete s;
    return instance()->GetError();
  }
  for (int k = 0; k < 3; ++k) image->SetLink(kLinkRoles[k], scaled[k]);
  *out = image;
  return instance()->GetError();
}

int32_t Image::ScaleLinks(uint32_t width, uint32_t height, uint32_t maskMode, uint32_t layerMode,
                          bool copies, Image* scaled[3]) {
  for (int k = 0; k < 3; ++k) {
    Image* link = Link(kLinkRoles[k]);
    if (link == nullptr) continue;
    uint32_t lw = width, lh = height;
    if (k != 0) {
      RectObject mapped;
      MapRectToImage(&mapped, RectObject(0, 0, width, height), link, this);
      lw = mapped.width;
      lh = mapped.height;
    }
    if (IsFailureResult(link->ScaleToSize(lw, lh, k == 0 ? maskMode : layerMode,
                                          copies ? &scaled[k] : nullptr)) != 0) {
      for (int j = 0; j < 3; ++j) {
        delete scaled[j];
        scaled[j] = nullptr;
      }
      return instance()->GetError();
    }
  }
  return instance()->GetError();
}

// ---- conversions among bilevel and grey ----

int32_t Image::ConvertGrayDepth(uint32_t target, uint32_t flags, Image** out) {
  if (out != nullptr) *out = nullptr;
  if (pixr_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  const uint32_t s = type_;
  pixr* result = nullptr;
  uint32_t rc = 0;
  if (s == kImageBilevel && target == kImageGray4) {
    rc = w_createPixr(state(), static_cast<int32_t>(Width()), static_cast<int32_t>(Height()), 4,
                      XResolution(), YResolution(), kPixrFrame, &result);
    if (rc == 0) rc = w_grayBinaryOp(state(), result, pixr_, 16, &result);
  } else if (s == kImageBilevel && target == kImageGray8) {
    rc = w_convert1To8bpp(state(), pixr_, 1, &result);
  } else if ((s == kImageGray4 || s == kImageGray8) && target == kImageBilevel) {
    const int32_t levels = s == kImageGray4 ? 16 : 256;
    if ((flags & 12) == 8) {
      uint8_t* table = nullptr;
      rc = w_makeBrightnessContrastTable(state(), 1.1f, 0.0f, levels, 256, 0, &table);
      if (rc == 0) {
        rc = s == kImageGray4 ? w_ditherFloyd4To1(state(), pixr_, 0, table, &result)
                              : w_ditherFloyd(state(), pixr_, 0, table, &result);
      }
      if (table != nullptr) instance()->Free(table);
    } else {
      rc = w_threshold(state(), pixr_, 0, s == kImageGray4 ? 7 : 127, 1000, &result);
    }
  } else if (s == kImageGray4 && target == kImageGray8) {
    rc = w_convert4To8bpp(state(), pixr_, &result);
  } else if (s == kImageGray8 && target == kImageGray4) {
    rc = w_convert8To4bpp(state(), pixr_, &result);
  } else {
    return ZK_RESULT_BADPARAM;
  }
  if (rc != 0 || result == nullptr) {
    if (result != nullptr) w_destroyPixr(state(), &result);
    return Record(rc != 0 ? MapLibraryResult(rc) : ZK_RESULT_OUTOFMEMORY);
  }
  const bool keepLayers = target == kImageBilevel || target == kImageGray4;
  if (out == nullptr) {
    if (!keepLayers) {
      SetLink(LinkRole::kForeground, nullptr);
      SetLink(LinkRole::kBackground, nullptr);
    }
    ReplaceLibrary(result, target);
    return instance()->GetError();
  }
  Image* image = AdoptLibraryImage(this, result, target);
  if (image == nullptr) return instance()->GetError();
  if (keepLayers && !copyLinks(this, image, {LinkRole::kForeground, LinkRole::kBackground})) {
    delete image;
    return instance()->GetError();
  }
  *out = image;
  return instance()->GetError();
}

// ---- conversion to any type ----

// Hands a new library image of type t over, in place or as a copy keeping the mask (and the
// layers for a bilevel or 4-bit grey result); resultPalette is the palette of a palette type.
int32_t Image::FinishConversion(uint32_t t, Image** out, pixr* result,
                                const uint8_t* resultPalette) {
  const bool layersStay = t == kImageBilevel || t == kImageGray4;
  if (out == nullptr) {
    ReplaceLibrary(result, t);
    SetPalette(isPalette(t) ? resultPalette : nullptr);
    return instance()->GetError();
  }
  Image* image = AdoptLibraryImage(this, result, t);
  if (image == nullptr) return instance()->GetError();
  bool ok = copyLinks(this, image, {LinkRole::kMask});
  if (ok && layersStay) ok = copyLinks(this, image, {LinkRole::kForeground, LinkRole::kBackground});
  if (!ok) {
    delete image;
    return instance()->GetError();
  }
  image->SetPalette(isPalette(t) ? resultPalette : nullptr);
  *out = image;
  return instance()->GetError();
}

// A conversion step failed with the library's rc (0: no image came back): result is destroyed.
int32_t Image::FailConversion(uint32_t rc, pixr* result) {
  if (result != nullptr) w_destroyPixr(state(), &result);
  return Record(rc != 0 ? MapLibraryResult(rc) : ZK_RESULT_OUTOFMEMORY);
}

// A palette image (own: its palette of n entries) to the other palette type, or to a caller
// palette of its own type: every colour matched to the nearest of the target palette.
int32_t Image::ConvertPaletteToPalette(uint32_t t, const uint8_t* palette, const uint8_t* own,
                                       uint32_t n, Image** out) {
  const uint32_t s = type_;
  uint8_t table[256];
  IPWState* st = state();
  const uint32_t m = PaletteEntries(t);
  uint8_t target[768];
  targetPalette(t, palette, target);
  pixr* result = nullptr;
  uint32_t rc = 0;
  if (s == kImagePalette4 && t == kImagePalette8) {
    rc = w_convert4To8bpp(st, pixr_, &result);
    for (uint32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i & 15);
    if (rc == 0) rc = w_applyLut(st, result, table, &result);
    for (uint32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    MatchPaletteColors(own, 16, target, 256, table);
    if (rc == 0) rc = w_applyLut(st, result, table, &result);
  } else if (s == kImagePalette8 && t == kImagePalette4) {
    MatchPaletteColors(own, 256, target, 16, table);
    for (uint8_t& v : table) v = static_cast<uint8_t>(v << 4);
    pixr* shifted = nullptr;
    rc = w_applyLut(st, pixr_, table, &shifted);
    if (rc == 0) rc = w_convert8To4bpp(st, shifted, &result);
    if (shifted != nullptr) w_destroyPixr(st, &shifted);
  } else {
    MatchPaletteColors(own, n, target, m, table);
    rc = w_applyLut(st, pixr_, table, &result);
  }
  if (rc != 0 || result == nullptr) return FailConversion(rc, result);
  if (out == nullptr && PaletteEntries(t) > n) SetPalette(nullptr);
  return FinishConversion(t, out, result, target);
}

// RGB to a palette type by Floyd-Steinberg error diffusion to a colormap (the caller's palette,
// else the default one): the library makes no colour table for it.
int32_t Image::DitherRgbToPalette(uint32_t t, const uint8_t* palette, Image** out) {
  uint8_t table[256];
  IPWState* st = state();
  const uint32_t m = PaletteEntries(t);
  uint8_t target[768];
  targetPalette(t, palette, target);
  PixrColormap* map = MakeColormap(instance(), target, m, m);
  if (map == nullptr) return instance()->GetError();
  uint8_t* colourTable = nullptr;
  uint32_t rc = w_cMapToLut(st, map, 1, &colourTable);
  pixr* result = nullptr;
  if (rc == 0) {
    for (uint32_t i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    rc = w_ditherFloyd24ToCMap(st, pixr_, 0, table, table, table, map, colourTable, 0,
                               static_cast<int32_t>(ImageTypeBits(t)), &result);
  }
  if (colourTable != nullptr) instance()->Free(colourTable);
  FreeColormap(instance(), map);
  if (rc != 0 || result == nullptr) return FailConversion(rc, result);
  return FinishConversion(t, out, result, target);
}

// A grey library image (taken over) as RGB: three copies of its channel as red, green and blue.
int32_t Image::GreyToRgb(pixr* grey, Image** out) {
  IPWState* st = state();
  pixr* a = nullptr;
  pixr* b = nullptr;
  pixr* rgb = nullptr;
  uint32_t rc = w_copyPixrFramed(st, grey, &a);
  if (rc == 0) rc = w_copyPixrFramed(st, grey, &b);
  if (rc == 0) rc = CombineThreeChannels(st, a, grey, b, &rgb);
  if (rc != 0) {
    if (a != nullptr) w_destroyPixr(st, &a);
    if (b != nullptr) w_destroyPixr(st, &b);
    return FailConversion(rc, grey);
  }
  return FinishConversion(kImageRgb24, out, rgb, nullptr);
}

// A palette image (own: its palette of n entries) to grey of the palette's depth (a 4-bit
// palette that is the grey ramp is copied as it is) or of the other depth: every colour
// matched to the nearest grey.
int32_t Image::ConvertPaletteToGrey(uint32_t t, const uint8_t* own, uint32_t n, Image** out) {
  const uint32_t s = type_;
  uint8_t table[256];
  IPWState* st = state();
  uint8_t ramp[768];
  BuildGreyRamp(ImageTypeBits(s), ramp);
  pixr* result = nullptr;
  uint32_t rc = 0;
  if (s == kImagePalette4 && memcmp(own, ramp, 48) == 0) {
    rc = w_copyPixrFramed(st, pixr_, &result);
  } else {
    MatchPaletteColors(own, n, ramp, n, table);
    rc = w_applyLut(st, pixr_, table, &result);
  }
  if (rc != 0 || result == nullptr) return FailConversion(rc, result);
  return FinishConversion(t, out, result, nullptr);
}

// RGB to 8-bit grey: the green channel alone with flag 4, else the library's luminance.
int32_t Image::ConvertRgbToGrey8(uint32_t flags, Image** out) {
  IPWState* st = state();
  pixr* result = nullptr;
  uint32_t rc = 0;
  if ((flags & 4) != 0) {
    pixr* green = nullptr;
    rc = w_getPixrChannel(st, pixr_, 1, &green);
    if (rc == 0) rc = w_copyPixrFramed(st, green, &result);
    if (rc == 0) rc = w_setPixrColorSpace(st, result, kPixrColorSingle);
  } else {
    rc = w_rgbToGray(st, pixr_, &result);
  }
  if (rc != 0 || result == nullptr) return FailConversion(rc, result);
  return FinishConversion(kImageGray8, out, result, nullptr);
}

int32_t Image::ConvertType(uint32_t t, uint32_t flags, uint32_t ditherX, uint32_t ditherY,
                           const uint8_t* palette, Image** out) {
  if (out != nullptr) *out = nullptr;
  if (pixr_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  const uint32_t s = type_;
  const bool layersStay = t == kImageBilevel || t == kImageGray4;
  if (out == nullptr) {
    cache_.Reset();
    if (!layersStay) {
      SetLink(LinkRole::kForeground, nullptr);
      SetLink(LinkRole::kBackground, nullptr);
    }
  }
  const bool samePaletted = s == t && isPalette(t) && palette != nullptr;
  if ((s == t && !samePaletted) || !isValidType(t)) {
    return out == nullptr ? instance()->GetError() : Record(ZK_RESULT_BADPARAM);
  }
  // Bilevel and grey images take no caller palette for a palette result.
  if (palette != nullptr && isPalette(t) && !isPalette(s) && s != kImageRgb24) {
    return ZK_RESULT_NOTIMPLEMENTED;
  }
  const uint32_t quality = flags & 3;
  IPWState* st = state();
  // Via u: to u (in place or into the copy), then that result in place to t.
  auto via = [&](uint32_t u) {
    if (IsFailureResult(ConvertType(u, flags, ditherX, ditherY, nullptr, out)) != 0) {
      return instance()->GetError();
    }
    Image* step = out != nullptr ? *out : this;
    if (IsFailureResult(step->ConvertType(t, flags, ditherX, ditherY, palette, nullptr)) != 0 &&
        out != nullptr) {
      delete *out;
      *out = nullptr;
    }
    return instance()->GetError();
  };
  uint8_t defaultPalette[768];
  uint8_t table[256];
  switch (s) {
    case kImageBilevel:
      if (t == kImageGray4 || t == kImageGray8) return ConvertGrayDepth(t, flags, out);
      if (t == kImagePalette4) return via(kImageGray4);
      if (t == kImagePalette8) return via(kImageGray8);
      if (t == kImageRgb24) {
        pixr* grey = nullptr;
        const uint32_t rc = w_convert1To8bpp(st, pixr_, 1, &grey);
        if (rc != 0 || grey == nullptr) return FailConversion(rc, grey);
        return GreyToRgb(grey, out);
      }
      break;
    case kImageGray4:
    case kImageGray8:
      if (t == kImageBilevel) {
        if (quality == 3 && (flags & 4) != 0) return Binarize(flags, 0, out);
        return ConvertGrayDepth(kImageBilevel, flags, out);
      }
      if (t == kImageGray4 || t == kImageGray8) return ConvertGrayDepth(t, flags, out);
      if (t == kImagePalette4 && s == kImageGray8) return via(kImageGray4);
      if (t == kImagePalette8 && s == kImageGray4) return via(kImageGray8);
      if (t == kImagePalette4 || t == kImagePalette8) {
        GetGreyIndexTable(table, ImageTypeBits(s));
        pixr* result = nullptr;
        const uint32_t rc = w_applyLut(st, pixr_, table, &result);
        if (rc != 0 || result == nullptr) return FailConversion(rc, result);
        BuildDefaultPalette(ImageTypeBits(t), defaultPalette);
        return FinishConversion(t, out, result, defaultPalette);
      }
      if (t == kImageRgb24) {
        pixr* grey = nullptr;
        const uint32_t rc = s == kImageGray4 ? w_convert4To8bpp(st, pixr_, &grey)
                                             : w_copyPixrFramed(st, pixr_, &grey);
        if (rc != 0 || grey == nullptr) return FailConversion(rc, grey);
        return GreyToRgb(grey, out);
      }
      break;
    case kImagePalette4:
    case kImagePalette8: {
      const uint32_t n = PaletteEntries(s);
      uint8_t own[768];
      GetPalette(own);
      if (t == kImageBilevel) return via(s == kImagePalette4 ? kImageGray4 : kImageGray8);
      if ((t == kImageGray4 && s == kImagePalette8) || (t == kImageGray8 && s == kImagePalette4)) {
        return via(s == kImagePalette4 ? kImageGray4 : kImageGray8);
      }
      if (t == kImageGray4 || t == kImageGray8) return ConvertPaletteToGrey(t, own, n, out);
      if (t == kImageRgb24) {
        PixrColormap* map = MakeColormap(instance(), own, n, n);
        if (map == nullptr) return instance()->GetError();
        pixr* result = nullptr;
        const uint32_t rc = w_expandColormap(st, pixr_, nullptr, map, &result);
        FreeColormap(instance(), map);
        if (rc != 0 || result == nullptr) return FailConversion(rc, result);
        return FinishConversion(t, out, result, nullptr);
      }
      // Palette to palette.
      if (quality == 3) return via(kImageRgb24);
      return ConvertPaletteToPalette(t, palette, own, n, out);
    }
    case kImageRgb24:
      if (t == kImageBilevel || t == kImageGray4) return via(kImageGray8);
      if (t == kImageGray8) return ConvertRgbToGrey8(flags, out);
      if (t == kImagePalette4 || t == kImagePalette8) {
        if (quality != 3 && palette == nullptr) {
          return OrderedDither(Width(), Height(), t, ditherX, ditherY, out);
        }
        return DitherRgbToPalette(t, palette, out);
      }
      break;
    default:
      break;
  }
  return out == nullptr ? instance()->GetError() : Record(ZK_RESULT_BADPARAM);
}
