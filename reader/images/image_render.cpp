// image_render.cpp: rendering one image into another: windows of a scaled image, reduction of
// bilevel images to grey, ordered dithering, masks, MRC composition of a band, and placing one
// image into another under a blit operation code (see image.h).
//
//   Image::PaletteSize, Image::RescaleWithTables, Image::ScaleToGray, Image::OrderedDither,
//   Image::ApplyMask, Image::Blit, Image::FillRect, Image::FillWhite, Image::CombineMaskLayers
//
// Notes
//   1. Blit codes work in brightness: s is the source (6, not S, for a bilevel source, whose set
//      bits are black; 24, S, otherwise), d the destination likewise (10 or 20), c all ones;
//      a bilevel destination's result is complemented when it depends on both, so that code 1
//      keeps black from either image at every depth.
//   2. A bilevel source on a grey or colour destination is combined through the grey and mask
//      operation of the library, channel by channel: code 2 paints its black pixels black,
//      code 3 keeps the destination under black pixels and makes it white elsewhere.
//   3. The paper is white: FillWhite writes 255 (15 at 4 bits, clear bits bilevel) and the
//      white index of the default palettes (215 and 15).

#include <cstring>
#include <initializer_list>

#include "imagelib/pixr.h"
#include "reader/images/image.h"

namespace {

constexpr uint32_t kRopS = kRopSrc, kRopNotS = 6, kRopD = 20, kRopNotD = 10, kRopAllOnes = kRopSet;
// Blit operation codes, by what each makes of destination d and source s in brightness (note 1).
enum BlitCode : uint32_t {
  kBlitAnd = 1,            // d and s: black from either
  kBlitThroughMask = 2,    // not (d and s)
  kBlitOr = 3,             // d or s
  kBlitNor = 4,            // not (d or s)
  kBlitXor = 5,            // d xor s
  kBlitXnor = 6,           // not (d xor s)
  kBlitAndNotSource = 7,   // d and not s
  kBlitNandNotSource = 8,  // not (d and not s)
  kBlitAndNotDest = 9,     // not d and s
  kBlitNandNotDest = 10,   // not (not d and s)
  kBlitCopy = 11,          // s
  kBlitCopyInverted = 12,  // not s
  kBlitInvertDest = 13,    // not d
  kBlitBlack = 14,         // black
  kBlitWhite = 15,         // white
};

// The 8-entry index table of the two-level colour cube in the 16-colour palette.
constexpr uint8_t kTwoLevelIndex[8] = {0, 12, 10, 14, 9, 13, 11, 15};

// The raster code of a blit code, or 0xFFFFFFFF for an unknown code.
uint32_t rasterCodeOf(uint32_t code, bool bilevelSource, bool hasSource, bool bilevelDest) {
  const uint32_t s = !hasSource ? 0 : bilevelSource ? kRopNotS : kRopS;
  const uint32_t d = bilevelDest ? kRopNotD : kRopD;
  const uint32_t c = kRopAllOnes;
  uint32_t r = 0;
  switch (code) {
    case kBlitAnd:
      r = d & s;
      break;
    case kBlitThroughMask:
      r = (d & s) ^ c;
      break;
    case kBlitOr:
      r = d | s;
      break;
    case kBlitNor:
      r = (d | s) ^ c;
      break;
    case kBlitXor:
      r = d ^ s;
      break;
    case kBlitXnor:
      r = (d ^ s) ^ c;
      break;
    case kBlitAndNotSource:
      r = d & (s ^ c);
      break;
    case kBlitNandNotSource:
      r = (d & (s ^ c)) ^ c;
      break;
    case kBlitAndNotDest:
      r = (d ^ c) & s;
      break;
    case kBlitNandNotDest:
      r = ((d ^ c) & s) ^ c;
      break;
    case kBlitCopy:
      return kRopS;
    case kBlitCopyInverted:
      return kRopNotS;
    case kBlitInvertDest:
      return kRopNotD;
    case kBlitBlack:
      return bilevelDest ? kRopAllOnes : 0;
    case kBlitWhite:
      return bilevelDest ? 0 : kRopAllOnes;
    default:
      return 0xFFFFFFFFu;
  }
  if (bilevelDest) {
    // Truth table bits (S, D): bit 4 (1, 1), bit 3 (1, 0), bit 2 (0, 1), bit 1 (0, 0).
    const uint32_t t = r >> 1;
    const bool onD = ((t >> 3) & 1) != ((t >> 2) & 1) || ((t >> 1) & 1) != (t & 1);
    const bool onS = ((t >> 3) & 1) != ((t >> 1) & 1) || ((t >> 2) & 1) != (t & 1);
    if (onD && onS) r ^= c;
  }
  return r;
}

// Combines every channel of image with the bilevel mask in place (grey and mask operation op).
uint32_t grayBinaryOpInPlace(IPWState* state, pixr* image, pixr* mask, uint32_t op) {
  int32_t channels = 1;
  uint32_t rc = w_getPixrChannelCount(state, image, &channels);
  if (rc != 0) return rc;
  if (channels > 1) return w_grayBinaryOpChannels(state, image, mask, op, image);
  return w_grayBinaryOp(state, image, mask, op, &image);
}

}  // namespace

uint32_t Image::PaletteSize() const {
  return PaletteEntries(type_);
}

int32_t Image::RescaleWithTables(uint32_t width, uint32_t height, const VuRect& window, Image** out,
                                 const SampleRatio* ratio) {
  if (out == nullptr || foreground_ != nullptr || background_ != nullptr) {
    return Record(ZK_RESULT_NOTIMPLEMENTED);
  }
  *out = nullptr;
  if (pixr_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  Image* scaledMask = nullptr;
  if (mask_ != nullptr &&
      IsFailureResult(mask_->RescaleWithTables(width, height, window, &scaledMask, ratio)) != 0) {
    return instance()->GetError();
  }
  if (IsFailureResult(scaleState_.MakeRescaleTables(this, width, height, ratio)) != 0) {
    delete scaledMask;
    return instance()->GetError();
  }
  IPRect rect = ToLibraryRect(window);
  pixr* result = nullptr;
  uint32_t rc = w_rescaleWithTables(state(), pixr_, &rect, scaleState_.rescaleTables(), &result);
  if (rc == 0) rc = w_setPixrResolution(state(), result, XResolution(), YResolution());
  if (rc != 0) {
    if (result != nullptr) w_destroyPixr(state(), &result);
    delete scaledMask;
    return Record(MapLibraryResult(rc));
  }
  Image* image = AdoptLibraryImage(this, result, 0);
  if (image == nullptr) {
    delete scaledMask;
    return instance()->GetError();
  }
  image->SetLink(LinkRole::kMask, scaledMask);
  image->ApplyMask();
  *out = image;
  return instance()->GetError();
}

bool Image::RescaleWithTablesInto(uint32_t width, uint32_t height, const VuRect& window,
                                  Image** target, uint32_t xDpi, uint32_t yDpi,
                                  const SampleRatio* ratio) {
  if (pixr_ == nullptr || mask_ != nullptr || foreground_ != nullptr || background_ != nullptr) {
    return false;
  }
  if (IsFailureResult(scaleState_.MakeRescaleTables(this, width, height, ratio)) != 0) {
    return false;
  }
  if (*target == nullptr) {
    *target = new (instance()) Image(instance(), type_, window.width, window.height, xDpi, yDpi);
    if (*target == nullptr || (*target)->library() == nullptr) {
      delete *target;
      *target = nullptr;
      return false;
    }
  }
  Image* t = *target;
  if (t->type() != type_ || t->Width() != window.width || t->Height() != window.height) {
    return false;
  }
  IPRect rect = ToLibraryRect(window);
  // The library keeps the target when it agrees with the window; when it refuses, nothing is
  // recorded and the caller makes the window the ordinary way.
  const uint32_t rc =
      w_rescaleWithTables(state(), pixr_, &rect, scaleState_.rescaleTables(), &t->pixr_);
  if (rc != 0) return false;
  w_setPixrResolution(state(), t->pixr_, xDpi << 16, yDpi << 16);
  return true;
}

int32_t Image::ScaleToGray(uint32_t width, uint32_t height, Image** out) {
  if (out != nullptr) *out = nullptr;
  if (type_ != kImageBilevel || pixr_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  const uint32_t xRes = XResolution(), yRes = YResolution();
  // The links first, held apart for a copy.
  Image* scaled[3] = {};
  auto dropScaled = [&scaled]() {
    for (Image*& s : scaled) {
      delete s;
      s = nullptr;
    }
  };
  if (IsFailureResult(ScaleLinks(width, height, 3, 0, out != nullptr, scaled)) != 0) {
    return instance()->GetError();
  }
  AreaMapTable* areaMap = nullptr;
  ScaleToGrayArbTable* columns = nullptr;
  pixr* grey = nullptr;
  const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  uint32_t rc = w_makeAreaMapTable(state(), w, static_cast<int32_t>(Width()), h,
                                   static_cast<int32_t>(Height()), 4, 8, 3, &areaMap);
  if (rc == 0) rc = w_makeScaleToGrayArbTable(state(), areaMap, 0, w, w, pixr_, &columns);
  if (rc == 0) rc = w_createPixr(state(), w, h, 4, xRes, yRes, kPixrFrame, &grey);
  if (rc == 0) rc = w_scaleToGrayArb(state(), pixr_, 0, areaMap, columns, grey);
  if (columns != nullptr) w_freeScaleToGrayArbTable(state(), &columns);
  if (areaMap != nullptr) w_freeAreaMapTable(state(), &areaMap);
  if (rc != 0) {
    if (grey != nullptr) w_destroyPixr(state(), &grey);
    dropScaled();
    return Record(MapLibraryResult(rc));
  }
  if (out == nullptr) {
    cache_.Reset();
    ReplaceLibrary(grey, kImageGray4);
    return instance()->GetError();
  }
  Image* image = AdoptLibraryImage(this, grey, kImageGray4);
  if (image == nullptr) {
    dropScaled();
    return instance()->GetError();
  }
  for (int k = 0; k < 3; ++k) {
    image->SetLink(kLinkRoles[k], scaled[k]);
    scaled[k] = nullptr;
  }
  *out = image;
  return instance()->GetError();
}

int32_t Image::OrderedDither(uint32_t width, uint32_t height, uint32_t type, uint32_t ditherX,
                             uint32_t ditherY, Image** out) {
  if (out != nullptr) *out = nullptr;
  if (type_ != kImageRgb24 || pixr_ == nullptr ||
      (type != kImagePalette4 && type != kImagePalette8)) {
    return Record(ZK_RESULT_INTERNALERROR);
  }
  const uint32_t xRes = XResolution(), yRes = YResolution();
  Image* scaledMask = nullptr;
  if (mask_ != nullptr && IsFailureResult(mask_->ScaleToSize(
                              width, height, 3, out != nullptr ? &scaledMask : nullptr)) != 0) {
    return instance()->GetError();
  }
  uint8_t identity[256];
  for (uint32_t i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  const int32_t levels = type == kImagePalette4 ? 2 : 6;
  uint8_t* tables = nullptr;
  pixr* result = nullptr;
  uint32_t rc = w_makeOrderedDitherTables(state(), levels, levels, levels, identity, identity,
                                          identity, &tables);
  if (rc == 0) {
    rc = w_createPixr(state(), static_cast<int32_t>(width), static_cast<int32_t>(height),
                      static_cast<int32_t>(ImageTypeBits(type)), xRes, yRes, kPixrFrame, &result);
  }
  if (rc == 0) {
    rc = type == kImagePalette4
             ? w_orderedDitherTo4bpp(state(), pixr_, nullptr, static_cast<int32_t>(ditherX),
                                     static_cast<int32_t>(ditherY), tables, kTwoLevelIndex, result)
             : w_orderedDitherTo8bpp(state(), pixr_, nullptr, static_cast<int32_t>(ditherX),
                                     static_cast<int32_t>(ditherY), tables, result);
  }
  if (tables != nullptr) ip_freeHeader(state(), tables);
  if (rc != 0) {
    if (result != nullptr) w_destroyPixr(state(), &result);
    delete scaledMask;
    return Record(MapLibraryResult(rc));
  }
  if (out == nullptr) {
    cache_.Reset();
    SetLink(LinkRole::kForeground, nullptr);
    SetLink(LinkRole::kBackground, nullptr);
    ReplaceLibrary(result, type);
    return instance()->GetError();
  }
  Image* image = AdoptLibraryImage(this, result, type);
  if (image == nullptr) {
    delete scaledMask;
    return instance()->GetError();
  }
  image->SetLink(LinkRole::kMask, scaledMask);
  *out = image;
  return instance()->GetError();
}

int32_t Image::ApplyMask() {
  if (mask_ == nullptr) return instance()->GetError();
  if (mask_->type() != kImageBilevel || mask_->XResolution() != XResolution() ||
      mask_->YResolution() != YResolution() || pixr_ == nullptr) {
    return Record(ZK_RESULT_INTERNALERROR);
  }
  uint32_t rc = 0;
  if (type_ == kImageBilevel) {
    rc = w_rasterop(state(), 0, 0, mask_->library(), kRopAnd, 0, 0, static_cast<int32_t>(Width()),
                    static_cast<int32_t>(Height()), pixr_);
  } else {
    rc = grayBinaryOpInPlace(state(), pixr_, mask_->library(), kRopAnd);
    if (rc == 0 && PaletteEntries(type_) != 0) MapWhiteToPaletteIndex(pixr_);
  }
  return Record(MapLibraryResult(rc));
}

int32_t Image::Blit(const VuRect* rect, Image* source, uint32_t srcX, uint32_t srcY,
                    uint32_t operation) {
  const bool needsSource =
      operation != kBlitInvertDest && operation != kBlitBlack && operation != kBlitWhite;
  if ((needsSource && (source == nullptr || source->library() == nullptr)) || pixr_ == nullptr) {
    return Record(ZK_RESULT_INTERNALERROR);
  }
  for (uint32_t& w : cache_.words) w = 0;
  const VuRect r = rect != nullptr ? *rect : VuRect{0, 0, Width(), Height()};
  const uint32_t dstBits = ImageTypeBits(type_);
  if (dstBits == 8 && operation == kBlitThroughMask && source->Link(LinkRole::kMask) == nullptr) {
    operation = kBlitCopy;
  }
  IPWState* st = state();
  const auto sx = static_cast<int32_t>(srcX), sy = static_cast<int32_t>(srcY);
  const auto rx = static_cast<int32_t>(r.x), ry = static_cast<int32_t>(r.y);
  const auto rw = static_cast<int32_t>(r.width), rh = static_cast<int32_t>(r.height);
  if (!needsSource || ImageTypeBits(source->type()) == dstBits) {
    Image* mask = needsSource ? source->Link(LinkRole::kMask) : nullptr;
    if (mask != nullptr && operation == kBlitThroughMask) {
      if (source->type() != kImageBilevel) {
        return Record(MapLibraryResult(w_pasteThroughMask(st, sx, sy, source->library(), sx, sy,
                                                          mask->library(), rx, ry, rw, rh, pixr_)));
      }
      // A bilevel source keeps its black pixels under the mask, ORed into the destination.
      pixr* temp = nullptr;
      uint32_t rc = w_createPixr(st, rw, rh, 1, XResolution(), YResolution(), kPixrFrame, &temp);
      if (rc == 0) rc = w_rasterop(st, sx, sy, mask->library(), kRopS, 0, 0, rw, rh, temp);
      if (rc == 0) rc = w_rasterop(st, sx, sy, source->library(), kRopAnd, 0, 0, rw, rh, temp);
      if (rc == 0) rc = w_rasterop(st, 0, 0, temp, kRopOr, rx, ry, rw, rh, pixr_);
      if (temp != nullptr) w_destroyPixr(st, &temp);
      return Record(MapLibraryResult(rc));
    }
    const uint32_t code = rasterCodeOf(operation, needsSource && source->type() == kImageBilevel,
                                       needsSource, type_ == kImageBilevel);
    if (code == 0xFFFFFFFFu) return Record(ZK_RESULT_INTERNALERROR);
    return Record(MapLibraryResult(w_rasterop(st, sx, sy, needsSource ? source->library() : nullptr,
                                              code, rx, ry, rw, rh, pixr_)));
  }
  // A bilevel source on a grey or colour destination.
  if (source->type() != kImageBilevel || (operation != kBlitThroughMask && operation != kBlitOr)) {
    return Record(ZK_RESULT_INTERNALERROR);
  }
  const uint32_t op = operation == kBlitThroughMask ? kRopOr : kRopAnd;
  IPRect srcRect = {};
  srcRect.x = sx;
  srcRect.y = sy;
  srcRect.width = rw;
  srcRect.height = rh;
  IPRect dstRect = ToLibraryRect(r);
  pixr* cutSource = nullptr;
  pixr* cutDest = nullptr;
  uint32_t rc = w_cutRects(st, source->library(), &srcRect, &cutSource);
  if (rc == 0) rc = w_cutRects(st, pixr_, &dstRect, &cutDest);
  // The source takes the destination's resolution for the combination.
  if (rc == 0) rc = w_setPixrResolution(st, cutSource, XResolution(), YResolution());
  if (rc == 0) rc = grayBinaryOpInPlace(st, cutDest, cutSource, op);
  if (rc == 0) rc = w_rasterop(st, 0, 0, cutDest, kRopS, rx, ry, rw, rh, pixr_);
  if (cutSource != nullptr) w_destroyPixr(st, &cutSource);
  if (cutDest != nullptr) w_destroyPixr(st, &cutDest);
  return Record(MapLibraryResult(rc));
}

int32_t Image::FillRect(const VuRect* rect, const uint8_t* colour, Image** out) {
  uint32_t operation = 15;
  if (colour != nullptr && !(colour[0] == 255 && colour[1] == 255 && colour[2] == 255)) {
    if (colour[0] != 0 || colour[1] != 0 || colour[2] != 0) {
      return Record(ZK_RESULT_NOTIMPLEMENTED);
    }
    operation = 14;
  }
  if (out == nullptr) {
    cache_.Reset();
    return Blit(rect, nullptr, 0, 0, operation);
  }
  *out = nullptr;
  Image* copy = nullptr;
  if (IsFailureResult(Clone(&copy)) != 0) return instance()->GetError();
  if (IsFailureResult(copy->Blit(rect, nullptr, 0, 0, operation)) != 0) {
    delete copy;
    return instance()->GetError();
  }
  *out = copy;
  return instance()->GetError();
}

int32_t Image::FillWhite() {
  if (pixr_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  uint8_t white[3] = {255, 255, 255};
  if (type_ == kImageBilevel) white[0] = 0;
  if (type_ == kImageGray4 || type_ == kImagePalette4) white[0] = 15;
  if (type_ == kImagePalette8) white[0] = 215;
  return Record(MapLibraryResult(w_fillRect(state(), pixr_, nullptr, white)));
}

int32_t Image::CombineMaskLayers(uint32_t first, uint32_t count, Image* target) {
  if (foreground_ == nullptr && background_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  if (target == nullptr || target->library() == nullptr || pixr_ == nullptr) {
    return Record(ZK_RESULT_BADPARAM);
  }
  const uint32_t maskWidth = Width();
  for (Image* layer : {foreground_, background_}) {
    if (layer == nullptr) continue;
    if (layer->type() == kImageBilevel) return Record(ZK_RESULT_NOTIMPLEMENTED);
    if (layer->type() == kImageGray4 || layer->type() == kImagePalette4 ||
        layer->Width() < maskWidth) {
      return Record(ZK_RESULT_BADPARAM);
    }
  }
  ImagingInstance* in = instance();
  const uint32_t t = GetImagePlanes(in, target->library());
  const uint32_t f = foreground_ != nullptr ? GetImagePlanes(in, foreground_->library()) : 0;
  const uint32_t b = background_ != nullptr ? GetImagePlanes(in, background_->library()) : 0;
  const bool allowed = (t == 3 && f == 3) || (t == 3 && f <= 1 && b == 3) ||
                       (t == 1 && f == 1 && b <= 1) || (t == 1 && f == 0 && b == 1);
  if (!allowed) return Record(ZK_RESULT_NOTIMPLEMENTED);
  auto channel = [&](Image* image, uint32_t planes, uint32_t i) -> pixr* {
    if (image == nullptr) return nullptr;
    if (planes != 3) return image->library();
    pixr* ch = nullptr;
    w_getPixrChannel(state(), image->library(), static_cast<int32_t>(i), &ch);
    return ch;
  };
  for (uint32_t i = 0; i < t; ++i) {
    pixr* out = channel(target, t, i);
    const uint32_t rc =
        w_grayBinarySelBand(state(), channel(background_, b, i), channel(foreground_, f, i), pixr_,
                            static_cast<int32_t>(first), static_cast<int32_t>(count), &out);
    if (rc != 0) return Record(MapLibraryResult(rc));
  }
  return Record(0);
}
