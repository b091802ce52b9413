// image_region.cpp: region rendering of images and MRC images, whole-image composition, and
// the pasting of image lists onto a target (see image.h).
//
//   Image::RenderRegion, Image::RenderRegionPlain, Image::RenderRegionComposite,
//   Image::RenderRegionAt, Image::RenderRegionAtPlain, Image::RenderRegionAtComposite,
//   Image::CopyMaskTo, Image::CopyForegroundTo, Image::CopyBackgroundTo,
//   Image::RescaleToResolution, Image::RenderAtResolution, Image::StretchLevels,
//   Image::IsColourPalette, Image::CountGreyLevels, Image::CompositeWithBinaryOp,
//   Image::LayerTypesForTarget, Image::ComposeImageList, Image::PasteScaled, ListToPixrArray,
//   FreePixrArray
//
// Notes
//   1. A region is the window {dstX, dstY, target width, target height} of the image scaled to
//      outW x outH; the target receives it in its own type.  The plain path takes the first
//      fitting way: scale-to-grey of a bilevel image straight into a 4-bit target (only when the
//      image shrinks in both directions, so the scaler never enlarges), ordered dithering of an
//      RGB image into a palette target, Floyd-Steinberg into a bilevel target (not provided by
//      the library), else scaling and then conversion.
//   2. An MRC image (a mask whose used links hold the layers) renders its mask and its layers
//      separately in the types LayerTypesForTarget gives, and composes them.
//   3. Every image made on the way is deleted on every way out.

#include <algorithm>
#include <cstring>

#include "imagelib/pixr.h"
#include "reader/images/image.h"
#include "reader/images/rational_map.h"

namespace {

// PasteScaled picks this operation when the rendered source carries a mask link; the region
// renderers and the base image of a paste use the plain copy instead.
constexpr uint32_t kBlitThroughMask = 2;
constexpr uint32_t kBlitCopy = 11;
constexpr uint32_t kMethodFloyd = 8;
// Only the 4-bit ordered dither takes this table; the 8-bit one works from the dither tables
// alone.
constexpr uint8_t kTwoLevelIndex[8] = {0, 12, 10, 14, 9, 13, 11, 15};

// Bilevel and palette types are left out: Floyd-Steinberg dithering and level stretching work on
// the sample values themselves, so a sample has to be an intensity and not an index.
bool isGreyOrRgb(uint32_t type) {
  return type == kImageGray4 || type == kImageGray8 || type == kImageRgb24;
}

// Deletes what it holds on every way out.
struct Owned {
  Image* image = nullptr;
  ~Owned() { delete image; }
  // Hands the image to the caller, who must then delete it or pass it on. The destructor
  // afterwards sees null, and deleting null does nothing.
  Image* release() {
    Image* i = image;
    image = nullptr;
    return i;
  }
};

}  // namespace

// ---- region rendering ----

int32_t Image::RenderRegion(VuRect source, Image* target, uint32_t dstX, uint32_t dstY,
                            uint32_t outW, uint32_t outH, uint32_t flags, const uint8_t* valueTable,
                            const uint8_t* palette) {
  // The composite path calls the plain renderers directly for its mask and its layers, so this
  // choice is made once for the image as a whole.
  if (UsesLinks(flags)) {
    return RenderRegionComposite(source, target, dstX, dstY, outW, outH, flags, valueTable,
                                 palette);
  }
  return RenderRegionPlain(source, target, dstX, dstY, outW, outH, flags, valueTable, palette);
}

// Tries the ways in a fixed order, each returning when it applies, so a later way may rely on the
// earlier conditions having failed. In flags, bits 0 and 1 are the quality and bits 2 and 3 the
// method. Errors are recorded in the instance, and many exits simply return what it holds.
int32_t Image::RenderRegionPlain(VuRect source, Image* target, uint32_t dstX, uint32_t dstY,
                                 uint32_t outW, uint32_t outH, uint32_t flags,
                                 const uint8_t* valueTable, const uint8_t* palette) {
  if (target == nullptr || target->library() == nullptr || pixr_ == nullptr) {
    return Record(ZK_RESULT_INTERNALERROR);
  }
  ImagingInstance* in = instance();
  const uint32_t tType = target->type();
  const uint32_t tw = target->Width(), th = target->Height();
  const uint32_t quality = flags & 3, method = flags & 12;
  const uint32_t w = Width(), h = Height();
  // A. Scale-to-grey straight into a 4-bit target.
  if (type_ == kImageBilevel && tType == kImageGray4 && w > outW && h >= outH) {
    // The width has to shrink strictly while the height may stay equal: 1000x800 to 500x800 comes
    // here, but 1000x800 to 1000x400 does not and goes on to the scaling path.
    return ScaleToGrey4Into(target, dstX, dstY, outW, outH);
  }
  // B. Ordered dithering of an RGB image into a palette target.
  if (type_ == kImageRgb24 && PaletteEntries(tType) != 0 && quality != 3 && palette == nullptr) {
    // The table builder needs some value table, so a table mapping each value to itself stands in
    // when the caller gave none. The value table is thus built into the dither tables and needs no
    // pass of its own afterwards.
    uint8_t identity[256];
    for (uint32_t i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
    if (IsFailureResult(
            scaleState_.MakeDitherTables(tType, valueTable != nullptr ? valueTable : identity))) {
      return in->GetError();
    }
    IPRect rect = ToLibraryRect(source);
    const uint32_t rc =
        tType == kImagePalette4
            ? w_orderedDitherTo4bpp(state(), pixr_, &rect, static_cast<int32_t>(dstX),
                                    static_cast<int32_t>(dstY), scaleState_.ditherTables(),
                                    kTwoLevelIndex, target->library())
            : w_orderedDitherTo8bpp(state(), pixr_, &rect, static_cast<int32_t>(dstX),
                                    static_cast<int32_t>(dstY), scaleState_.ditherTables(),
                                    target->library());
    return Record(MapLibraryResult(rc));
  }
  // C. Floyd-Steinberg into a bilevel target.
  if (isGreyOrRgb(type_) && tType == kImageBilevel && method == kMethodFloyd) {
    return FloydDitherInto(source, target, dstX, dstY, outW, outH, flags, valueTable);
  }
  // D. Scaling, then conversion.
  Owned made;  // an intermediate of this function
  // The pointers image and result only borrow from these holders, which therefore have to live
  // until the final blit.
  Owned scaled;
  Image* image = this;
  // A bilevel source bound for an 8-bit, palette or RGB target goes through 4-bit grey first, so
  // that scaling down can yield grey steps. The nested call has a 4-bit target and cannot enter
  // this branch again.
  if (type_ == kImageBilevel && tType != kImageBilevel && tType != kImageGray4) {
    made.image = new (in) Image(in, kImageGray4, tw, th, RoundedDpi(target->XResolution()),
                                RoundedDpi(target->YResolution()));
    if (made.image == nullptr || made.image->library() == nullptr) {
      return Record(ZK_RESULT_OUTOFMEMORY);
    }
    if (IsFailureResult(
            RenderRegion(source, made.image, dstX, dstY, outW, outH, flags, nullptr, nullptr))) {
      return in->GetError();
    }
    image = made.image;
  } else {
    // True when the target shows the complete output, for example an 800x600 target at 0, 0 of an
    // 800x600 output. Nothing has to be cut out then, and any scaling is left to RenderRegionAt
    // below.
    const bool wholeWindow = dstX == 0 && dstY == 0 && outW == tw && outH == th;
    if (outW == w && outH == h) {
      if (!wholeWindow) {
        // The output is as large as the image, so the window can be cut out without resampling.
        CutRegion(source, &scaled.image);
        if (scaled.image == nullptr) return in->GetError();
        image = scaled.image;
      }
    } else if (!wholeWindow) {
      // With quality 3 the source rectangle is cut out first and scaled to the target's size by
      // RenderRegionAt below. Otherwise the tables produce just the wanted window of the scaled
      // image, already at the target's size.
      if (quality == 3) {
        CutRegion(source, &scaled.image);
      } else {
        RescaleWithTables(outW, outH, VuRect{dstX, dstY, tw, th}, &scaled.image);
      }
      // Failure shows in the missing image, since the result codes of both calls above are not
      // looked at.
      if (scaled.image == nullptr) return in->GetError();
      image = scaled.image;
    }
  }
  Owned converted;
  Image* result = image;
  // A given palette forces this step even when size and type already match, because the conversion
  // is what receives the palette.
  if (image->Width() != tw || image->Height() != th || image->type() != tType ||
      palette != nullptr) {
    image->RenderRegionAt(tw, th, tType, flags, palette, &converted.image);
    if (converted.image == nullptr) return in->GetError();
    result = converted.image;
  }
  if (valueTable != nullptr && IsFailureResult(result->ApplyLut(valueTable, nullptr))) {
    return in->GetError();
  }
  // The result has the target's size and type by now, so it is placed at 0, 0 whatever the
  // window's offset was.
  return target->Blit(nullptr, result, 0, 0, kBlitCopy);
}

// A bilevel image reduced by scale-to-grey straight into a 4-bit target (through a part
// image when the target reaches below the output window).
int32_t Image::ScaleToGrey4Into(Image* target, uint32_t dstX, uint32_t dstY, uint32_t outW,
                                uint32_t outH) {
  ImagingInstance* in = instance();
  const uint32_t tw = target->Width(), th = target->Height();
  // The tables must exist before either call of w_scaleToGrayArb below, as both read the area map
  // and the grey table from scaleState_.
  if (IsFailureResult(scaleState_.MakeReduceTables(this, target, dstX, dstY, outW, outH))) {
    return in->GetError();
  }
  // The sum is formed in 64 bits because a large dstY could wrap in 32 and look as if it fitted.
  // When the last target row lies inside the output, the library writes straight into the target.
  if (uint64_t{th} + dstY <= outH) {
    return Record(MapLibraryResult(
        w_scaleToGrayArb(state(), pixr_, static_cast<int32_t>(dstY), scaleState_.areaMapTable(),
                         scaleState_.scaleToGrayTable(), target->library())));
  }
  // A window that starts below the output has nothing to draw. Leaving here also keeps outH - dstY
  // from wrapping in the height of the part image.
  if (dstY >= outH) return in->GetError();
  Owned part;
  // Only the rows that exist are rendered: with outH 1000, dstY 900 and a target 200 rows high,
  // the part image gets 100 rows.
  part.image = new (in) Image(in, kImageGray4, tw, outH - dstY, RoundedDpi(target->XResolution()),
                              RoundedDpi(target->YResolution()));
  if (part.image == nullptr || part.image->library() == nullptr) {
    return Record(ZK_RESULT_OUTOFMEMORY);
  }
  const uint32_t rc =
      w_scaleToGrayArb(state(), pixr_, static_cast<int32_t>(dstY), scaleState_.areaMapTable(),
                       scaleState_.scaleToGrayTable(), part.image->library());
  if (rc != 0) return Record(MapLibraryResult(rc));
  return target->Blit(nullptr, part.image, 0, 0, kBlitCopy);
}

// Floyd-Steinberg dithering into a bilevel target, from a grey image of the target's size
// (rendered first unless this image is one).
int32_t Image::FloydDitherInto(VuRect source, Image* target, uint32_t dstX, uint32_t dstY,
                               uint32_t outW, uint32_t outH, uint32_t flags,
                               const uint8_t* valueTable) {
  ImagingInstance* in = instance();
  const uint32_t tw = target->Width(), th = target->Height();
  Owned grey;
  Image* src = this;
  // The dithering reads its source from 0, 0 at the target's size. Any other window, and any RGB
  // image, is therefore rendered into a grey image first; RGB becomes 8-bit grey, while a grey
  // image keeps its depth.
  if (type_ == kImageRgb24 || source.x != 0 || source.y != 0 || source.width != tw ||
      source.height != th) {
    grey.image =
        new (in) Image(in, type_ == kImageRgb24 ? kImageGray8 : type_, tw, th,
                       RoundedDpi(target->XResolution()), RoundedDpi(target->YResolution()));
    if (grey.image == nullptr || grey.image->library() == nullptr) {
      return Record(ZK_RESULT_OUTOFMEMORY);
    }
    if (IsFailureResult(
            RenderRegion(source, grey.image, dstX, dstY, outW, outH, flags, nullptr, nullptr))) {
      return in->GetError();
    }
    src = grey.image;
  }
  // Only an inactive state is initialised. An active one is kept and merely pointed at the new
  // target, so its contents carry over from one call to the next.
  if (ditherState_.active == 0) {
    uint8_t ramp[256];
    const uint32_t n = src->type() == kImageGray4 ? 16 : 256;
    // Spreads the levels over 0 to 255. For 4-bit grey the step is 255 / 15 = 17, so level 7 gives
    // 119 and level 15 gives 255; for 8-bit grey the step is 1 and each value maps to itself.
    for (uint32_t i = 0; i < n; ++i) ramp[i] = static_cast<uint8_t>(i * (255 / (n - 1)));
    if (IsFailureResult(
            ditherState_.Init(src, target, 0, 0, valueTable != nullptr ? valueTable : ramp))) {
      return in->GetError();
    }
  } else {
    ditherState_.target = target;
  }
  return Record(ditherState_.Process(src->library(), 0, 0, target->library()));
}

// Renders the whole image at width x height in the given type. With out the result is a new image;
// with a null out this image itself is changed.
int32_t Image::RenderRegionAt(uint32_t width, uint32_t height, uint32_t type, uint32_t flags,
                              const uint8_t* palette, Image** out) {
  if (UsesLinks(flags)) return RenderRegionAtComposite(width, height, type, flags, palette, out);
  return RenderRegionAtPlain(width, height, type, flags, palette, out);
}

int32_t Image::RenderRegionAtPlain(uint32_t width, uint32_t height, uint32_t type, uint32_t flags,
                                   const uint8_t* palette, Image** out) {
  // Cleared before anything can fail, because callers such as RenderRegionPlain and PasteScaled
  // recognise failure by a null image.
  if (out != nullptr) *out = nullptr;
  if (pixr_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  ImagingInstance* in = instance();
  const uint32_t w = Width(), h = Height();
  const uint32_t quality = flags & 3;
  // Two steps: the first into *out (or in place), the second in place on its result; a copy
  // is handed out only when both succeed.
  auto twoSteps = [&](auto first, auto second) {
    if (IsFailureResult(first()) != 0) return in->GetError();
    // With a null out the first step has already changed this image, so the second continues on
    // it.
    Image* step = out != nullptr ? *out : this;
    if (IsFailureResult(second(step)) != 0 && out != nullptr) {
      delete *out;
      *out = nullptr;
    }
    return in->GetError();
  };
  if (width == w && height == h && palette == nullptr) {
    // Nothing needs changing, so a copy is handed out, or in place nothing is done at all.
    if (type == type_) return out != nullptr ? Clone(out) : in->GetError();
    return ConvertType(type, flags, 0, 0, nullptr, out);
  }
  if (type == type_ && palette == nullptr) return ScaleToSize(width, height, flags, out);
  // Only the width decides here whether the image counts as reduced; the height is not compared.
  if (type_ == kImageBilevel && type == kImageGray4 && width < w) {
    return ScaleToGray(width, height, out);
  }
  if (type_ == kImageBilevel && width < w &&
      (type == kImageGray8 || type == kImagePalette8 || type == kImageRgb24)) {
    // Reduces to grey before converting, since scaling as bilevel would drop the intermediate
    // levels that the deeper target type can hold.
    return twoSteps([&] { return ScaleToGray(width, height, out); },
                    [&](Image* s) { return s->ConvertType(type, flags, 0, 0, palette, nullptr); });
  }
  if (type_ == kImageRgb24 && PaletteEntries(type) != 0 && quality != 3 && palette == nullptr) {
    // Scaling and dithering happen in one call here. Quality 3 or a given palette rules this out
    // and leads to scaling followed by conversion.
    return OrderedDither(width, height, type, 0, 0, out);
  }
  if (type_ == kImageRgb24 &&
      (type == kImageBilevel || type == kImageGray4 || type == kImageGray8)) {
    // Colour is dropped at the original size, so the scaling handles one channel instead of three.
    // The second step starts from 8-bit grey and thus cannot meet this branch again. No palette is
    // passed because none of the three target types uses one.
    return twoSteps(
        [&] { return ConvertType(kImageGray8, flags, 0, 0, nullptr, out); },
        [&](Image* s) { return s->RenderRegionAt(width, height, type, flags, nullptr, nullptr); });
  }
  if ((type_ == kImageGray4 || type_ == kImageGray8) && type == kImageBilevel && quality == 3 &&
      (flags & 4) != 0) {
    // Binarize does its own enlarging for two exact ratios, and both directions must match. From
    // 100x60, a size of 200x120 passes 2 and 150x90 passes 1. The variable half therefore means
    // one and a half times, rounded down: a width of 101 needs 151.
    const bool twice = uint64_t{width} == uint64_t{w} * 2 && uint64_t{height} == uint64_t{h} * 2;
    const bool half =
        uint64_t{width} == uint64_t{w} * 3 / 2 && uint64_t{height} == uint64_t{h} * 3 / 2;
    if (twice || half) return Binarize(flags, twice ? 2 : 1, out);
  }
  return twoSteps([&] { return ScaleToSize(width, height, flags, out); },
                  [&](Image* s) { return s->ConvertType(type, flags, 0, 0, palette, nullptr); });
}

// Chooses the types in which mask and layers are rendered before composition. A layer is only ever
// given as bilevel, 8-bit grey or RGB, because CompositeWithBinaryOp refuses 4-bit layers. For a
// 4-bit grey target the layer is thus 8-bit grey, and the caller converts after composing.
int32_t Image::LayerTypesForTarget(uint32_t, uint32_t layerType, uint32_t targetType,
                                   uint32_t* maskType, uint32_t* layerRenderType) {
  const bool layerColour =
      layerType == kImagePalette4 || layerType == kImagePalette8 || layerType == kImageRgb24;
  uint32_t mask = kImageGray4, layer = 0;
  switch (targetType) {
    case kImageBilevel:
      // With mask and layers all bilevel, the composition takes its raster operation branch, which
      // insists on a bilevel mask.
      mask = layer = kImageBilevel;
      break;
    case kImageGray4:
    case kImageGray8:
      layer = kImageGray8;
      break;
    case kImagePalette4:
      if (layerType == kImageBilevel || layerType == kImageGray4) layer = kImageGray8;
      if (layerColour) layer = kImageRgb24;
      break;
    case kImagePalette8:
    case kImageRgb24:
      layer = layerColour ? kImageRgb24 : kImageGray8;
      break;
    default:
      break;
  }
  // A layer type still at 0 means that no rule matched the pair. Both outputs are left untouched
  // in that case.
  if (layer == 0 || ImageTypeBits(layerType) == 0) return Record(ZK_RESULT_INTERNALERROR);
  if (maskType != nullptr) *maskType = mask;
  if (layerRenderType != nullptr) *layerRenderType = layer;
  return instance()->GetError();
}

// Renders the mask, then each selected layer, into images of the target's size, hangs the layers
// on the mask image as links and lets CompositeWithBinaryOp merge them. The image's own links are
// only borrowed and are back in place before the layers are rendered.
int32_t Image::RenderRegionComposite(VuRect source, Image* target, uint32_t dstX, uint32_t dstY,
                                     uint32_t outW, uint32_t outH, uint32_t flags,
                                     const uint8_t* valueTable, const uint8_t* palette) {
  ImagingInstance* in = instance();
  if (!UsesLinks(flags) || target == nullptr || target->library() == nullptr) {
    return Record(ZK_RESULT_INTERNALERROR);
  }
  // Bit 0x10 selects the foreground and bit 0x20 the background; an unselected layer is treated as
  // absent.
  Image* fg = (flags & 0x10) != 0 ? foreground_ : nullptr;
  Image* bg = (flags & 0x20) != 0 ? background_ : nullptr;
  uint32_t maskType = 0, layerType = 0;
  // The foreground decides the layer type when both layers are used. The dereference relies on
  // UsesLinks(flags) holding only if at least one selected link exists.
  if (IsFailureResult(LayerTypesForTarget(0, (fg != nullptr ? fg : bg)->type(), target->type(),
                                          &maskType, &layerType))) {
    return in->GetError();
  }
  const uint32_t tw = target->Width(), th = target->Height();
  const uint32_t tx = RoundedDpi(target->XResolution()), ty = RoundedDpi(target->YResolution());
  // The mask alone, in the mask type.
  Owned mask;
  mask.image = new (in) Image(in, maskType, tw, th, tx, ty);
  if (mask.image == nullptr || mask.image->library() == nullptr) {
    return Record(ZK_RESULT_OUTOFMEMORY);
  }
  // The links have to be off while the mask is rendered: RenderRegionPlain may call RenderRegion
  // on this same image, which would otherwise see them and start composing again.
  Image* savedFg = Unlink(LinkRole::kForeground);
  Image* savedBg = Unlink(LinkRole::kBackground);
  RenderRegionPlain(source, mask.image, dstX, dstY, outW, outH, flags, nullptr, nullptr);
  // The links go back before the error is examined, so a failed mask rendering does not cost the
  // image its layers.
  SetLink(LinkRole::kForeground, savedFg);
  SetLink(LinkRole::kBackground, savedBg);
  if (IsFailureResult(in->GetError())) return in->GetError();
  // Each used layer over the same window, in the layer type, dithered where it must be.
  const uint32_t layerFlags = (flags & ~uint32_t{4}) | 8;
  for (Image* layer : {fg, bg}) {
    if (layer == nullptr) continue;
    Owned rendered;
    rendered.image = new (in) Image(in, layerType, tw, th, tx, ty);
    if (rendered.image == nullptr || rendered.image->library() == nullptr) {
      return Record(ZK_RESULT_OUTOFMEMORY);
    }
    // The layer covers the same output: the window of it scaled to outW x outH.
    RectObject mapped;
    // A layer may have a pixel grid of its own, so the source rectangle is translated into it. The
    // output size and offset stay the same, which keeps layer and mask aligned.
    MapRectToImage(&mapped, RectObject(source.x, source.y, source.width, source.height), layer,
                   this);
    if (IsFailureResult(layer->RenderRegionPlain(
            VuRect{mapped.x, mapped.y, mapped.width, mapped.height}, rendered.image, dstX, dstY,
            outW, outH, layerFlags, nullptr, nullptr))) {
      return in->GetError();
    }
    // The mask image takes over the rendered layer, hence the release; otherwise the holder would
    // delete it at the end of this pass while the link still pointed to it.
    mask.image->SetLink(layer == fg ? LinkRole::kForeground : LinkRole::kBackground,
                        rendered.release());
  }
  // Composed in the layer type, then converted and placed.
  Owned composed;
  Image* into = target;
  // When the target already has the layer type, the composition writes straight into it and no
  // intermediate image is needed.
  if (target->type() != layerType) {
    composed.image = new (in) Image(in, layerType, tw, th, tx, ty);
    if (composed.image == nullptr || composed.image->library() == nullptr) {
      return Record(ZK_RESULT_OUTOFMEMORY);
    }
    into = composed.image;
  }
  if (IsFailureResult(mask.image->CompositeWithBinaryOp(into))) return in->GetError();
  if (into == target) return in->GetError();
  if (IsFailureResult(into->ConvertType(target->type(), flags, dstX, dstY, palette, nullptr))) {
    return in->GetError();
  }
  if (valueTable != nullptr && IsFailureResult(into->ApplyLut(valueTable, nullptr))) {
    return in->GetError();
  }
  return target->Blit(nullptr, into, 0, 0, kBlitCopy);
}

// The whole-image counterpart of RenderRegionComposite: mask and layers are each scaled to width x
// height, so no rectangle has to be mapped between their grids.
int32_t Image::RenderRegionAtComposite(uint32_t width, uint32_t height, uint32_t type,
                                       uint32_t flags, const uint8_t* palette, Image** out) {
  if (out != nullptr) *out = nullptr;
  ImagingInstance* in = instance();
  if (!UsesLinks(flags) || pixr_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  Image* fg = (flags & 0x10) != 0 ? foreground_ : nullptr;
  Image* bg = (flags & 0x20) != 0 ? background_ : nullptr;
  uint32_t maskType = 0, layerType = 0;
  if (IsFailureResult(
          LayerTypesForTarget(0, (fg != nullptr ? fg : bg)->type(), type, &maskType, &layerType))) {
    return in->GetError();
  }
  Owned mask;
  // The links are detached only for the mask rendering and put back whatever its outcome; the
  // error is examined afterwards.
  Image* savedFg = Unlink(LinkRole::kForeground);
  Image* savedBg = Unlink(LinkRole::kBackground);
  RenderRegionAtPlain(width, height, maskType, flags, nullptr, &mask.image);
  SetLink(LinkRole::kForeground, savedFg);
  SetLink(LinkRole::kBackground, savedBg);
  if (mask.image == nullptr || IsFailureResult(in->GetError())) return in->GetError();
  const uint32_t layerFlags = (flags & ~uint32_t{4}) | 8;
  for (Image* layer : {fg, bg}) {
    if (layer == nullptr) continue;
    Image* rendered = nullptr;
    layer->RenderRegionAtPlain(width, height, layerType, layerFlags, nullptr, &rendered);
    if (rendered == nullptr) return in->GetError();
    // For grey and RGB layers CompositeWithBinaryOp passes the images on with the resolutions they
    // have, so layer and mask are brought to the same one here.
    rendered->SetResolution(mask.image->XResolution(), mask.image->YResolution());
    mask.image->SetLink(layer == fg ? LinkRole::kForeground : LinkRole::kBackground, rendered);
  }
  Owned composed;
  composed.image = new (in)
      Image(in, layerType, width, height, RoundedDpi(XResolution()), RoundedDpi(YResolution()));
  if (composed.image == nullptr || composed.image->library() == nullptr) {
    return Record(ZK_RESULT_OUTOFMEMORY);
  }
  if (IsFailureResult(mask.image->CompositeWithBinaryOp(composed.image))) return in->GetError();
  if (composed.image->type() != type &&
      IsFailureResult(composed.image->ConvertType(type, flags, 0, 0, palette, nullptr))) {
    return in->GetError();
  }
  if (out != nullptr) {
    *out = composed.release();
    return in->GetError();
  }
  // In place, the layers are now part of the pixels, so the cache is reset and both links are
  // dropped before the new pixels move in. TakeLibrary moves them out of the composed image, whose
  // holder then deletes only the shell.
  cache_.Reset();
  SetLink(LinkRole::kForeground, nullptr);
  SetLink(LinkRole::kBackground, nullptr);
  ReplaceLibrary(composed.image->TakeLibrary(), type);
  return in->GetError();
}

// ---- link copies and resolution-driven sizes ----

int32_t Image::CopyLinkTo(LinkRole role, Image* target) {
  // A link is copied only between images of equal width and height, so that it fits the target as
  // it fitted this image.
  if (target == nullptr || target->Width() != Width() || target->Height() != Height()) {
    return Record(ZK_RESULT_INTERNALERROR);
  }
  Image* link = Link(role);
  // A missing link is no error; the target's own link of that role is left as it was.
  if (link == nullptr) return instance()->GetError();
  Image* copy = nullptr;
  // The target receives a clone, so the two images never share one link object and each can be
  // deleted on its own.
  if (IsFailureResult(link->Clone(&copy)) == 0 && copy != nullptr) target->SetLink(role, copy);
  return instance()->GetError();
}

int32_t Image::CopyMaskTo(Image* target) {
  return CopyLinkTo(LinkRole::kMask, target);
}

int32_t Image::CopyForegroundTo(Image* target) {
  return CopyLinkTo(LinkRole::kForeground, target);
}

int32_t Image::CopyBackgroundTo(Image* target) {
  return CopyLinkTo(LinkRole::kBackground, target);
}

namespace {

// size x new / current, rounded, in 64 bits; 0 when it does not fit or a resolution is 0.
uint32_t sizeAtResolution(uint32_t size, uint32_t newRes, uint32_t res) {
  if (res == 0 || newRes == 0) return 0;
  // Adding half the divisor rounds to the nearest pixel: 1000 pixels from 300 to 200 give (200000
  // + 150) / 300 = 667. The 64-bit product cannot overflow with 32-bit factors.
  const uint64_t v = (uint64_t{size} * newRes + res / 2) / res;
  return v > 0x7FFFFFFF ? 0 : static_cast<uint32_t>(v);
}

}  // namespace

int32_t Image::RescaleToResolution(uint32_t xRes, uint32_t yRes, uint32_t flags, Image** out) {
  const uint32_t w = sizeAtResolution(Width(), xRes, XResolution());
  const uint32_t h = sizeAtResolution(Height(), yRes, YResolution());
  // Besides bad resolutions this also catches a size that rounds away: 1 pixel from 600 to 200
  // gives (200 + 300) / 600 = 0. Nothing has been changed at this point.
  if (w == 0 || h == 0) return Record(ZK_RESULT_INTERNALERROR);
  if (IsFailureResult(ScaleToSize(w, h, flags, out)) != 0) return instance()->GetError();
  Image* result = out != nullptr ? *out : this;
  // The requested resolution is set as given and not worked back from the rounded pixel size,
  // which would differ slightly.
  return result->SetResolution(xRes, yRes);
}

// Works like RescaleToResolution but goes through RenderRegionAt, so it can also change the type
// and compose the linked layers when flags select them.
int32_t Image::RenderAtResolution(uint32_t xRes, uint32_t yRes, uint32_t type, uint32_t flags,
                                  Image** out) {
  const uint32_t w = sizeAtResolution(Width(), xRes, XResolution());
  const uint32_t h = sizeAtResolution(Height(), yRes, YResolution());
  if (w == 0 || h == 0) return Record(ZK_RESULT_INTERNALERROR);
  if (IsFailureResult(RenderRegionAt(w, h, type, flags, nullptr, out)) != 0) {
    return instance()->GetError();
  }
  Image* result = out != nullptr ? *out : this;
  return result->SetResolution(xRes, yRes);
}

int32_t Image::StretchLevels(uint32_t low, uint32_t high, Image** out) {
  // Equal limits would divide by zero in the table loop.
  if (!isGreyOrRgb(type_) || low == high) return Record(ZK_RESULT_INTERNALERROR);
  const int32_t n = type_ == kImageGray4 ? 16 : 256, max = n - 1;
  uint8_t table[256] = {};
  for (int32_t i = 0; i < n; ++i) {
    // Signed 64-bit arithmetic is needed because i - low is negative below the lower limit. With
    // low 50 and high 200 in 8-bit grey, level 125 gives 255 * 75 / 150 = 127, and levels under 50
    // are clamped to 0. With low above high both differences change sign and the scale is
    // inverted.
    const int64_t v = int64_t{max} * (i - int64_t{low}) / (int64_t{high} - int64_t{low});
    table[i] = static_cast<uint8_t>(std::clamp<int64_t>(v, 0, max));
  }
  return ApplyLut(table, out);
}

// Tells through out whether any palette entry has unequal red, green and blue: 1 for colour, 0 for
// a purely grey palette. For a type without a palette it returns the error without recording it
// and leaves out untouched.
int32_t Image::IsColourPalette(uint32_t* out) {
  const uint32_t n = PaletteEntries(type_);
  if (n == 0 || out == nullptr) return ZK_RESULT_BADIMGTYPE;
  uint8_t rgb[768];
  GetPalette(rgb);
  *out = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (rgb[3 * i] != rgb[3 * i + 1] || rgb[3 * i + 1] != rgb[3 * i + 2]) *out = 1;
  }
  return instance()->GetError();
}

// Counts distinct grey values, not entries: a palette holding 0, 0, 128 and 255 yields 3. The
// first coloured entry ends the count with 0 and a recorded error.
int32_t Image::CountGreyLevels(uint32_t* out) {
  const uint32_t n = PaletteEntries(type_);
  if (n == 0 || out == nullptr) return ZK_RESULT_BADIMGTYPE;
  uint8_t rgb[768];
  GetPalette(rgb);
  bool seen[256] = {};
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (rgb[3 * i] != rgb[3 * i + 1] || rgb[3 * i + 1] != rgb[3 * i + 2]) {
      *out = 0;
      return Record(ZK_RESULT_BADIMGTYPE);
    }
    // All three components are equal here, so the first one stands for the whole entry.
    if (!seen[rgb[3 * i]]) {
      seen[rgb[3 * i]] = true;
      ++count;
    }
  }
  *out = count;
  return instance()->GetError();
}

// ---- composition of whole images ----

int32_t Image::CompositeWithBinaryOp(Image* target) {
  // This image is the mask and its links are the layers. Either may be missing, but without both
  // there is nothing to compose.
  if (foreground_ == nullptr && background_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  if (target == nullptr || target->library() == nullptr || pixr_ == nullptr) {
    return Record(ZK_RESULT_BADPARAM);
  }
  ImagingInstance* in = instance();
  IPWState* st = state();
  // A plane count of 0 marks an absent layer in the tests below. Differing counts are accepted
  // only as a mix of 1 and 3, that is, one grey and one colour layer.
  const uint32_t f = foreground_ != nullptr ? GetImagePlanes(in, foreground_->library()) : 0;
  const uint32_t b = background_ != nullptr ? GetImagePlanes(in, background_->library()) : 0;
  if (f != 0 && b != 0 && f != b && ((f != 1 && f != 3) || (b != 1 && b != 3))) {
    return Record(ZK_RESULT_NOTIMPLEMENTED);
  }
  for (Image* layer : {foreground_, background_}) {
    if (layer != nullptr && (layer->type() == kImageGray4 || layer->type() == kImagePalette4)) {
      return Record(ZK_RESULT_BADPARAM);
    }
  }
  const bool bilevelLayer = (foreground_ != nullptr && foreground_->type() == kImageBilevel) ||
                            (background_ != nullptr && background_->type() == kImageBilevel);
  if (!bilevelLayer) {
    const uint32_t channels = f != 0 ? f : b;
    const uint32_t t = GetImagePlanes(in, target->library());
    // Gives the library image for one colour channel. An image without three planes answers with
    // itself for each i, so a grey layer feeds red, green and blue of a colour target alike; an
    // absent layer yields null.
    auto channel = [&](Image* image, uint32_t planes, uint32_t i) -> pixr* {
      if (image == nullptr) return nullptr;
      if (planes != 3) return image->library();
      pixr* ch = nullptr;
      w_getPixrChannel(st, image->library(), static_cast<int32_t>(i), &ch);
      return ch;
    };
    if (channels == 1 && t == 1) {
      pixr* o = target->library();
      return Record(MapLibraryResult(
          w_grayBinarySel(st, channel(background_, b, 0), channel(foreground_, f, 0), pixr_, &o)));
    }
    for (uint32_t i = 0; i < 3 && i < t; ++i) {
      pixr* o = channel(target, t, i);
      const uint32_t rc =
          w_grayBinarySel(st, channel(background_, b, i), channel(foreground_, f, i), pixr_, &o);
      if (rc != 0) return Record(MapLibraryResult(rc));
    }
    return Record(0);
  }
  // A bilevel layer: raster operations into the target's first channel.
  if (type_ != kImageBilevel) return Record(ZK_RESULT_BADPARAM);
  pixr* out = target->library();
  if (GetImagePlanes(in, out) == 3) w_getPixrChannel(st, target->library(), 0, &out);
  const uint32_t mx = XResolution(), my = YResolution();
  const auto w = static_cast<int32_t>(Width()), h = static_cast<int32_t>(Height());
  uint32_t rc = 0;
  if (background_ != nullptr) {
    const uint32_t bx = background_->XResolution(), by = background_->YResolution();
    // The background belongs where the mask is clear, so the mask is inverted for this one
    // operation. It is inverted back before the result is looked at, so a failing w_grayBinaryOp
    // still leaves the mask in its own polarity.
    rc = wp_invertInPlace(st, pixr_);
    // The background takes the mask's resolution for the operation and gets its own back below,
    // because the linked image itself must come out unchanged.
    w_setPixrResolution(st, background_->library(), mx, my);
    if (rc == 0) rc = w_grayBinaryOp(st, background_->library(), pixr_, 16, &out);
    wp_invertInPlace(st, pixr_);
    w_setPixrResolution(st, background_->library(), bx, by);
    if (rc != 0) return Record(MapLibraryResult(rc));
  }
  if (foreground_ != nullptr) {
    const uint32_t fx = foreground_->XResolution(), fy = foreground_->YResolution();
    w_setPixrResolution(st, foreground_->library(), mx, my);
    // The masked foreground goes into an image of its own since out may already hold the
    // background; the OR then adds it on top.
    pixr* combined = nullptr;
    rc = w_grayBinaryOp(st, foreground_->library(), pixr_, 16, &combined);
    w_setPixrResolution(st, foreground_->library(), fx, fy);
    if (rc == 0) rc = w_rasterop(st, 0, 0, combined, kRopOr, 0, 0, w, h, out);
    // Destroyed before the result is returned, so a failing raster operation does not leak it.
    if (combined != nullptr) w_destroyPixr(st, &combined);
  } else {
    // Without a foreground the mask itself is ORed in, so the pixels set in the mask are set in
    // the result.
    rc = w_rasterop(st, 0, 0, pixr_, kRopOr, 0, 0, w, h, out);
  }
  return Record(MapLibraryResult(rc));
}

// ---- image lists ----

int32_t Image::ComposeImageList(LayerList* list, uint32_t deleteSources, uint32_t pasteFlags) {
  ImagingInstance* in = instance();
  if (list == nullptr || list->count == 0) return Record(ZK_RESULT_BADPARAM);
  Image* base = FindImage(in, list->entries[0].image);
  if (base == nullptr) return Record(ZK_RESULT_BADIMGHANDLE);
  for (uint32_t i = 0; i < list->count; ++i) {
    LayerEntry& e = list->entries[i];
    Image* source = FindImage(in, e.image);
    // Handles that no longer resolve are skipped without an error, and so is the target itself,
    // which must not be pasted onto or deleted.
    if (source == nullptr || source == this) continue;
    if (IsFailureResult(PasteScaled(source, e.x, e.y, base, pasteFlags)) != 0) {
      return in->GetError();
    }
    if (deleteSources != 0) {
      if (source == base) base = nullptr;
      delete source;
      e.image = 0;
      if (base == nullptr) break;  // later entries are placed in the base's grid
    }
  }
  return Record(0);
}

int32_t Image::PasteScaled(Image* source, uint32_t x, uint32_t y, Image* base, uint32_t flags) {
  ImagingInstance* in = instance();
  if (source == nullptr || base == nullptr || pixr_ == nullptr) {
    return Record(ZK_RESULT_INTERNALERROR);
  }
  // The source's rectangle in the base's grid, then in this target's grid by the sizes.
  const uint32_t bx = RoundedDpi(base->XResolution()), by = RoundedDpi(base->YResolution());
  const uint32_t sx = RoundedDpi(source->XResolution()), sy = RoundedDpi(source->YResolution());
  uint32_t px = 0, py = 0;
  // The position is converted between the two resolutions separately from the size, which
  // MapRectBetweenResolutions handles together with it in the next step.
  PixelRangeForRatio(x, sx, bx, &px, nullptr);
  PixelRangeForRatio(y, sy, by, &py, nullptr);
  VuRect inBase = {}, inTarget = {};
  MapRectBetweenResolutions(&inBase, VuRect{px, py, source->Width(), source->Height()}, bx, by, sx,
                            sy);
  // Here pixel sizes take the place of resolutions, as only the ratio counts: with a base 2000
  // pixels wide and a target 1000 wide, positions and widths are halved.
  MapRectBetweenResolutions(&inTarget, inBase, Width(), Height(), base->Width(), base->Height());
  uint32_t renderFlags = 0;
  // Translates the paste flags into render flags: 2 selects the foreground (0x10) and 4 the
  // background (0x20).
  if ((flags & 2) != 0) renderFlags |= 0x10;
  if ((flags & 4) != 0) renderFlags |= 0x20;
  // The base is always rendered with method 4. Other sources get a method only for a bilevel
  // target, where paste flag 1 chooses 4 over dithering with 8.
  if (source == base) {
    renderFlags |= 4;
  } else if (type_ == kImageBilevel) {
    renderFlags |= (flags & 1) != 0 ? 4 : 8;
  }
  // A paste reaching past the target is cut at its edge.
  const uint32_t tw = Width(), th = Height();
  // A paste that starts outside the target counts as success with nothing drawn. It also
  // guarantees that the subtractions below cannot wrap.
  if (inTarget.x >= tw || inTarget.y >= th) return Record(0);
  inTarget.width = std::min<uint32_t>(inTarget.width, tw - inTarget.x);
  inTarget.height = std::min<uint32_t>(inTarget.height, th - inTarget.y);
  if (inTarget.width == 0 || inTarget.height == 0) return Record(0);
  Owned rendered;
  source->RenderRegionAt(inTarget.width, inTarget.height, type_, renderFlags, nullptr,
                         &rendered.image);
  if (rendered.image == nullptr) return in->GetError();
  rendered.image->SetResolution(XResolution(), YResolution());
  if (IsFailureResult(rendered.image->ApplyMask()) != 0) return in->GetError();
  // The base is copied as a whole even if it has a mask, as it lies at the bottom; later sources
  // go through their mask so that what is beneath shows where the mask leaves it.
  const uint32_t operation = source != base && rendered.image->Link(LinkRole::kMask) != nullptr
                                 ? kBlitThroughMask
                                 : kBlitCopy;
  const VuRect at{inTarget.x, inTarget.y, inTarget.width, inTarget.height};
  if (IsFailureResult(Blit(&at, rendered.image, 0, 0, operation)) != 0) return in->GetError();
  if (source == base) {
    // A palette target takes over the base's palette.
    if (PaletteEntries(type_) != 0 && rendered.image->palette() != nullptr) {
      SetPalette(rendered.image->palette());
    }
    // If the base was drawn without its layers (bits 2 and 4 clear) and bit 8 asks for them, they
    // are carried over as links instead of pixels. CopyLinkTo refuses this when base and target
    // differ in size.
    if (type_ == kImageBilevel && (flags & 6) == 0 && (flags & 8) != 0) {
      base->CopyBackgroundTo(this);
      base->CopyForegroundTo(this);
    }
  }
  return in->GetError();
}

// Builds an array of library references with positions for the images named in the list. On
// success the caller owns the array and gives it back through FreePixrArray; on failure neither
// array nor count is written.
int32_t ListToPixrArray(ImagingInstance* instance, const ImageList* list, PixrArrayEntry** array,
                        uint32_t* count) {
  if (instance == nullptr) return ZK_RESULT_BADPARAM;
  if (list == nullptr || array == nullptr || count == nullptr) {
    return instance->SetError(ZK_RESULT_BADPARAM, 0, 0);
  }
  const uint32_t n = list->count;
  auto* out =
      static_cast<PixrArrayEntry*>(instance->Calloc(n != 0 ? n : 1, sizeof(PixrArrayEntry)));
  if (out == nullptr) return instance->SetError(ZK_RESULT_OUTOFMEMORY, 0, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const ImageListEntry& e = list->entries[i];
    Image* image = FindImage(instance, e.image);
    const uint32_t rc = image != nullptr && image->library() != nullptr
                            ? w_createPixrRef(instance->state(), image->library(), &out[i].image)
                            : kIpBadParam;
    if (rc != 0) {
      // Entries 0 to i - 1 hold references and are released; entry i failed and is left out of the
      // count.
      FreePixrArray(instance, out, i);
      return instance->SetError(rc == kIpNoMemory ? ZK_RESULT_OUTOFMEMORY : ZK_RESULT_BADPARAM, 0,
                                0);
    }
    out[i].x = e.x;
    out[i].y = e.y;
  }
  *array = out;
  *count = n;
  return 0;
}

// Accepts a null array, and skips entries without an image, so a partly filled array can be passed
// too.
void FreePixrArray(ImagingInstance* instance, PixrArrayEntry* array, uint32_t count) {
  if (instance == nullptr || array == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (array[i].image != nullptr) w_destroyPixr(instance->state(), &array[i].image);
  }
  instance->Free(array);
}
