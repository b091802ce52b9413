// page_reader.cpp: the render task (see page_reader.h).
//
//   PageReader (construction, ChooseBandPalette, ReadLines, ReadComposedLines, ComposeNextBand,
//   ComposeItem, SampleLayer, destruction)

#include "reader/render/page_reader.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "imagelib/pixr.h"
#include "platform/limits.h"
#include "platform/wide_arith.h"
#include "reader/images/rational_map.h"

namespace {

constexpr uint32_t kFlagForeground = 0x10;
constexpr uint32_t kFlagBackground = 0x20;
constexpr uint32_t kDefaultFlags = 0x3F;
constexpr uint32_t kDefaultBandLines = 16;
constexpr uint32_t kBlitThroughMask = 2;
constexpr uint32_t kBlitCopy = 11;

// The first output index that source index p covers, and the first beyond its last, when
// source extent den maps onto output extent num (exact; a quotient beyond 64 bits saturates).
uint64_t mapStart(uint64_t p, uint64_t num, uint64_t den) {
  uint64_t first = 0;
  if (den == 0) return 0;
  return mulAddDivU64(p, num, den - 1, den, &first) ? first : UINT64_MAX;
}

// Maps the half-open range [p, p + n) of a den-pixel extent onto a num-pixel extent: the output
// pixels whose sample position floor(q x den / num) falls into the range.
void mapRange(uint64_t p, uint64_t n, uint64_t num, uint64_t den, uint64_t* first,
              uint64_t* count) {
  const uint64_t a = mapStart(p, num, den), b = mapStart(p + n, num, den);
  *first = a;
  *count = b > a ? b - a : 0;
}

// num / den in lowest terms into *n / *d; false when a term is 0 or does not fit 31 bits.
bool reducedRatio(uint64_t num, uint64_t den, uint32_t* n, uint32_t* d) {
  if (num == 0 || den == 0) return false;
  const uint64_t g = std::gcd(num, den);
  num /= g;
  den /= g;
  if (num > 0x7FFFFFFFu || den > 0x7FFFFFFFu) return false;
  *n = static_cast<uint32_t>(num);
  *d = static_cast<uint32_t>(den);
  return true;
}

bool intersect(uint64_t ax, uint64_t aw, uint64_t bx, uint64_t bw, uint64_t* x, uint64_t* w) {
  const uint64_t lo = std::max(ax, bx), hi = std::min(ax + aw, bx + bw);
  if (hi <= lo) return false;
  *x = lo;
  *w = hi - lo;
  return true;
}

uint64_t packedRowBytes(uint32_t type, uint64_t width) {
  return (width * ImageTypeBits(type) + 7) / 8;
}

// A layer's composed type: RGB for colour and palette layers, 8-bit grey for 4-bit grey ones
// (the composition takes 8-bit layers only; level v becomes 17 x v, so nothing is lost), else
// the layer's own.
uint32_t composedTypeOf(uint32_t layerType) {
  if (layerType == kImageGray4) return kImageGray8;
  return layerType == kImageRgb24 || layerType == kImagePalette4 || layerType == kImagePalette8
             ? kImageRgb24
             : layerType;
}

// Brings grey layer windows to RGB when the other layer is in colour.  A kept window stays as
// it is; its colour copy is the item's own (kept is cleared).  False when a conversion fails.
bool layersToRgb(ImagingInstance* in, Image* layers[2], bool kept[2]) {
  for (int k = 0; k < 2; ++k) {
    Image*& layer = layers[k];
    if (layer == nullptr || layer->type() != kImageGray8) continue;
    Image* rgb = nullptr;
    layer->ConvertType(kImageRgb24, 0, 0, 0, nullptr, kept[k] ? &rgb : nullptr);
    if (IsFailureResult(in->GetError()) != 0) return false;
    if (kept[k]) {
      layer = rgb;
      kept[k] = false;
    }
  }
  return true;
}

}  // namespace

PageReader::PageReader(ImagingInstance* owner, const LayerList* list, uint32_t readerFlags,
                       uint32_t bytesPerLine, uint32_t bandLines, const RenderOptions* options)
    : PixrLineReader(owner), readerFlags_(readerFlags), stride_(bytesPerLine) {
  if (options == nullptr) {
    options_.size = kRenderOptionsSize;
    options_.flags = kDefaultFlags;
  } else if (options->size != kRenderOptionsSize) {
    Fail(ZK_RESULT_BADPARAM);
    return;
  } else {
    options_ = *options;
  }
  if (list == nullptr || list->count == 0 || list->entrySize != kLayerEntrySize) {
    Fail(ZK_RESULT_BADPARAM);
    return;
  }
  const uint32_t flags = options_.flags;
  // Content resolution and common type.
  uint32_t contentX = 0, contentY = 0, common = 0;
  for (uint32_t i = 0; i < list->count; ++i) {
    // An extra image that was never decoded (handle 0) draws nothing.
    if (i != 0 && list->entries[i].image == 0) continue;
    Image* image = FindImage(owner, list->entries[i].image);
    if (image == nullptr || !image->IsValid() || image->library() == nullptr) {
      Fail(ZK_RESULT_BADIMGHANDLE);
      return;
    }
    contentX = std::max(contentX, image->XResolution());
    contentY = std::max(contentY, image->YResolution());
    common = CommonImageType(common, image->type());
    Image* fg = image->Link(LinkRole::kForeground);
    Image* bg = image->Link(LinkRole::kBackground);
    if (fg != nullptr && (flags & kFlagForeground) != 0) {
      common = CommonImageType(common, composedTypeOf(fg->type()));
    }
    if (bg != nullptr && (flags & kFlagBackground) != 0) {
      common = CommonImageType(common, composedTypeOf(bg->type()));
    }
    items_.push_back(Item{image, list->entries[i].x, list->entries[i].y, 0, 0});
  }
  if (options_.outputType == 0) options_.outputType = common;
  if (ImageTypeBits(options_.outputType) == 0) {
    Fail(ZK_RESULT_BADPARAM);
    return;
  }
  bandType_ = common;
  // The content box: every image at its position, its size taken to the content resolution.
  const uint32_t cxDpi = RoundedDpi(contentX), cyDpi = RoundedDpi(contentY);
  uint64_t boxX = UINT64_MAX, boxY = UINT64_MAX, boxRight = 0, boxBottom = 0;
  for (Item& item : items_) {
    const uint64_t ix = RoundedDpi(item.image->XResolution());
    const uint64_t iy = RoundedDpi(item.image->YResolution());
    if (ix == 0 || iy == 0) {
      Fail(ZK_RESULT_BADPARAM);
      return;
    }
    uint64_t first = 0;
    mapRange(0, item.image->Width(), cxDpi, ix, &first, &item.outW);
    mapRange(0, item.image->Height(), cyDpi, iy, &first, &item.outH);
    boxX = std::min(boxX, item.outX);
    boxY = std::min(boxY, item.outY);
    boxRight = std::max(boxRight, item.outX + item.outW);
    boxBottom = std::max(boxBottom, item.outY + item.outH);
  }
  const uint64_t contentW = boxRight - boxX, contentH = boxBottom - boxY;
  if (contentW == 0 || contentH == 0 || contentW > 0xFFFFFFFFu || contentH > 0xFFFFFFFFu) {
    Fail(ZK_RESULT_BADPARAM);
    return;
  }
  outW_ = options_.outputWidth != 0 ? options_.outputWidth : static_cast<uint32_t>(contentW);
  outH_ = options_.outputHeight != 0 ? options_.outputHeight : static_cast<uint32_t>(contentH);
  // Each image's rectangle in output space.
  for (Item& item : items_) {
    uint64_t w = 0, h = 0;
    mapRange(item.outX - boxX, item.outW, outW_, contentW, &item.outX, &w);
    mapRange(item.outY - boxY, item.outH, outH_, contentH, &item.outY, &h);
    item.outW = w;
    item.outH = h;
  }
  // A palette band shows the palette images' own colours (note 6 of page_reader.h).
  if (PaletteEntries(bandType_) != 0) ChooseBandPalette();
  // The source rectangle, cut at the output's edges; one that starts outside renders nothing.
  const VuRect& s = options_.sourceRect;
  if (s.width == 0 || s.height == 0) {
    source_ = VuRect{0, 0, outW_, outH_};
  } else {
    if (s.x >= outW_ || s.y >= outH_) {
      Fail(ZK_RESULT_BADPARAM);
      return;
    }
    source_ = s;
    source_.width = static_cast<uint32_t>(std::min<uint64_t>(s.width, uint64_t{outW_} - s.x));
    source_.height = static_cast<uint32_t>(std::min<uint64_t>(s.height, uint64_t{outH_} - s.y));
  }
  if (options_.palette != nullptr) {
    if (options_.outputType != kImagePalette4 && options_.outputType != kImagePalette8) {
      Fail(ZK_RESULT_BADPARAM);
      return;
    }
    if (IsDefaultPalette(options_.outputType, options_.palette) == 0) {
      palette_ = true;
      memcpy(paletteRgb_, options_.palette, 3 * size_t{PaletteEntries(options_.outputType)});
    }
  }
  if (options_.colorManagement != 0) {
    Fail(ZK_RESULT_COLORDLLNOTFOUND);
    return;
  }
  rowsLeft_ = source_.height;
  bandY_ = source_.y;
  bandLines_ = bandLines != 0 ? bandLines : kDefaultBandLines;
  bandLines_ = std::min(bandLines_, source_.height);
  // The caller's rows hold one output row of the served width.
  const uint64_t row = options_.outputType == kImageRgb24
                           ? 3 * uint64_t{source_.width}
                           : packedRowBytes(options_.outputType, source_.width);
  if (stride_ < row) {
    Fail(ZK_RESULT_BADPARAM);
    return;
  }
  // Memory: the whole output (never held, but its size is bounded), one band in the band and
  // output types with frames, and the rescale tables of the output size.
  const uint64_t outputBytes = packedRowBytes(options_.outputType, outW_) * outH_;
  const uint64_t framedBand = (uint64_t{source_.width} + 64) * (uint64_t{bandLines_} + 64);
  const uint64_t bandBytes = framedBand * (24 + ImageTypeBits(options_.outputType)) / 8;
  const uint64_t tableBytes = 4 * (uint64_t{outW_} + outH_) * 3;
  if (outputBytes > kMaxByteCount || bandBytes + tableBytes > kMaxBufferBytes) {
    Fail(ZK_RESULT_OUTOFMEMORY);
    return;
  }
  xDpi_ = static_cast<uint32_t>(static_cast<double>(outW_) * cxDpi / static_cast<double>(contentW) +
                                0.5);
  yDpi_ = static_cast<uint32_t>(static_cast<double>(outH_) * cyDpi / static_cast<double>(contentH) +
                                0.5);
  xDpi_ = std::max<uint32_t>(1, std::min<uint32_t>(xDpi_, 0x7FFF));
  yDpi_ = std::max<uint32_t>(1, std::min<uint32_t>(yDpi_, 0x7FFF));
  // Scale-to-grey of a bilevel main image that fills the content box and shrinks without
  // growing in the other direction.
  const Item& main = items_[0];
  Image* mainImage = main.image;
  const bool fills = main.outX == 0 && main.outY == 0 && main.outW == outW_ && main.outH == outH_;
  const bool shrinks = (outW_ < mainImage->Width() || outH_ < mainImage->Height()) &&
                       outW_ <= mainImage->Width() && outH_ <= mainImage->Height();
  if (mainImage->type() == kImageBilevel && fills && shrinks) {
    reduction_ = NewImage(kImageGray4, source_.width, bandLines_);
    if (reduction_ == nullptr) return;
    if (IsFailureResult(mainImage->scaleState().MakeReduceTables(mainImage, reduction_, source_.x,
                                                                 source_.y, outW_, outH_)) != 0) {
      failed_ = true;
      return;
    }
    if (bandType_ == kImageBilevel) bandType_ = kImageGray4;
  }
  band_ = NewImage(bandType_, source_.width, bandLines_);
  if (band_ != nullptr && bandPalette_ &&
      IsFailureResult(band_->SetPalette(bandPaletteRgb_)) != 0) {
    Fail(ZK_RESULT_OUTOFMEMORY);
  }
}

void PageReader::ChooseBandPalette() {
  bool own = false, one = true;
  const uint32_t entries = PaletteEntries(bandType_);
  uint8_t rgb[768] = {};
  for (size_t i = 0; i < items_.size(); ++i) {
    Image* image = items_[i].image;
    if (image->type() != bandType_) {
      one = false;
      if (PaletteEntries(image->type()) == 0) continue;
    }
    image->GetPalette(rgb);
    if (IsDefaultPalette(image->type(), rgb) == 0) own = true;
    if (i == 0) {
      memcpy(bandPaletteRgb_, rgb, 3 * size_t{entries});
    } else if (image->type() == bandType_ && memcmp(rgb, bandPaletteRgb_, 3 * size_t{entries})) {
      one = false;
    }
  }
  if (!own) return;
  // The band's paper is the main image itself, so no default white index ever lands in it.
  const Item& main = items_[0];
  const bool fills = main.outX == 0 && main.outY == 0 && main.outW == outW_ && main.outH == outH_;
  if (one && fills) {
    bandPalette_ = true;
  } else {
    bandType_ = kImageRgb24;
  }
}

PageReader::~PageReader() {
  delete kept_[0];
  delete kept_[1];
  if (result_ != band_) delete result_;
  delete band_;
  delete reduction_;
}

int32_t PageReader::Fail(int32_t code) {
  failed_ = true;
  return instance()->SetError(code, 0, 0);
}

Image* PageReader::NewImage(uint32_t type, uint32_t width, uint32_t height) {
  ImagingInstance* in = instance();
  auto* image = new (in)
      Image(in, type, std::max<uint32_t>(width, 1), std::max<uint32_t>(height, 1), xDpi_, yDpi_);
  if (image == nullptr || !image->IsValid() || image->type() != type) {
    delete image;
    Fail(ZK_RESULT_OUTOFMEMORY);
    return nullptr;
  }
  return image;
}

int32_t PageReader::ReadLines(uint8_t* buffer, uint32_t channel, uint32_t count) {
  return instance()->SetError(ReadComposedLines(buffer, channel, 0, count), 0, 0);
}

int32_t PageReader::ReadComposedLines(uint8_t* buffer, uint32_t channel, uint32_t, uint32_t count) {
  ImagingInstance* in = instance();
  if (failed_ || band_ == nullptr) return in->SetError(ZK_RESULT_INTERNALERROR, 0, 0);
  if (rowsLeft_ == 0 || count == 0) return in->SetError(ZK_RESULT_ENDOFDATA, 0, 0);
  if (buffer == nullptr) return in->SetError(ZK_RESULT_BADPARAM, 0, 0);
  uint32_t copied = 0;
  while (copied < count && rowsLeft_ > 0) {
    if (rowsLeftInBand_ == 0) {
      const int32_t rc = ComposeNextBand();
      if (IsFailureResult(rc) != 0) return in->SetError(rc, 0, 0);
      rowsLeftInBand_ = bandRows_;
      bandY_ += bandRows_;
    }
    const auto n = static_cast<uint32_t>(
        std::min<uint64_t>({rowsLeftInBand_, rowsLeft_, uint64_t{count - copied}}));
    const int32_t rc = PixrLineReader::ReadLines(buffer, channel, n);
    if (IsFailureResult(rc) != 0) return in->SetError(rc, 0, 0);
    buffer += uint64_t{n} * stride_;
    copied += n;
    rowsLeftInBand_ -= n;
    rowsLeft_ -= n;
  }
  if (copied == 0) return in->SetError(ZK_RESULT_ENDOFDATA, 0, 0);
  return in->GetError();
}

int32_t PageReader::ComposeNextBand() {
  ImagingInstance* in = instance();
  const uint64_t end = uint64_t{source_.y} + source_.height;
  if (bandY_ >= end) return ZK_RESULT_ENDOFDATA;
  const auto rows = static_cast<uint32_t>(std::min<uint64_t>(bandLines_, end - bandY_));
  if (result_ != band_) delete result_;
  result_ = nullptr;
  // Paper white first, unless the first image covers the whole band.
  const Item& first = items_[0];
  const bool covered = first.outX <= source_.x &&
                       first.outX + first.outW >= uint64_t{source_.x} + source_.width &&
                       first.outY <= bandY_ && first.outY + first.outH >= bandY_ + rows;
  if (!covered && IsFailureResult(band_->FillWhite()) != 0) return in->GetError();
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    uint64_t px = 0, pw = 0, py = 0, ph = 0;
    if (!intersect(item.outX, item.outW, source_.x, source_.width, &px, &pw) ||
        !intersect(item.outY, item.outH, bandY_, rows, &py, &ph)) {
      continue;
    }
    const VuRect part{static_cast<uint32_t>(px), static_cast<uint32_t>(py),
                      static_cast<uint32_t>(pw), static_cast<uint32_t>(ph)};
    const int32_t rc = ComposeItem(item, i == 0 && reduction_ != nullptr, part);
    if (IsFailureResult(rc) != 0) return rc;
  }
  // The band in the output type; a band in its own palette goes to the output palette.
  result_ = band_;
  const bool ownToOutput = bandPalette_ && PaletteEntries(options_.outputType) != 0;
  if (options_.outputType != bandType_ || ownToOutput) {
    uint8_t defaultRgb[768];
    const uint8_t* target = palette_ ? paletteRgb_ : nullptr;
    if (target == nullptr && ownToOutput && options_.outputType == bandType_) {
      BuildDefaultPalette(ImageTypeBits(bandType_), defaultRgb);
      target = defaultRgb;
    }
    Image* converted = nullptr;
    band_->ConvertType(options_.outputType, options_.flags, source_.x % 16,
                       static_cast<uint32_t>(bandY_ % 16), target, &converted);
    if (converted == nullptr || IsFailureResult(in->GetError()) != 0) {
      delete converted;
      const int32_t rc = in->GetError();
      return IsFailureResult(rc) != 0 ? rc : ZK_RESULT_NOTIMPLEMENTED;
    }
    result_ = converted;
    if (options_.valueTable != nullptr &&
        IsFailureResult(result_->ApplyLut(options_.valueTable, nullptr)) != 0) {
      return in->GetError();
    }
  }
  bandRows_ = rows;
  Setup(result_, readerFlags_ & ~uint32_t{kTaskBottomUp}, stride_);
  return in->GetError();
}

int32_t PageReader::ComposeItem(const Item& item, bool isReductionSource, const VuRect& part) {
  ImagingInstance* in = instance();
  Image* image = item.image;
  const uint32_t flags = options_.flags;
  const uint32_t quality = flags & 3;
  const VuRect window{static_cast<uint32_t>(part.x - item.outX),
                      static_cast<uint32_t>(part.y - item.outY), part.width, part.height};
  // The layers stay out of the item's own scaling; they are restored on every way out.
  Image* fg = image->Unlink(LinkRole::kForeground);
  Image* bg = image->Unlink(LinkRole::kBackground);
  Image* scaled = nullptr;  // owned unless it is the reduction image
  Image* layers[2] = {};    // foreground and background windows
  bool kept[2] = {};        // a window in the reader's own kept layer image, not deleted
  Image* composed = nullptr;
  auto finish = [&](int32_t rc) {
    if (scaled != reduction_) delete scaled;
    if (reduction_ != nullptr) {
      reduction_->Unlink(LinkRole::kForeground);
      reduction_->Unlink(LinkRole::kBackground);
    }
    for (int k = 0; k < 2; ++k) {
      if (!kept[k]) delete layers[k];
    }
    delete composed;
    if (fg != nullptr) image->SetLink(LinkRole::kForeground, fg);
    if (bg != nullptr) image->SetLink(LinkRole::kBackground, bg);
    return rc;
  };
  // The item's window at the output scale.
  if (isReductionSource) {
    const uint32_t rc = w_scaleToGrayArbBand(
        state(), image->library(), static_cast<int32_t>(window.y),
        static_cast<int32_t>(window.height), image->scaleState().areaMapTable(),
        image->scaleState().scaleToGrayTable(), reduction_->library());
    if (rc != 0) return finish(in->SetError(MapLibraryResult(rc), 0, 0));
    scaled = reduction_;
  } else if (item.outW == image->Width() && item.outH == image->Height()) {
    image->CutRegion(window, &scaled);
  } else if (quality != 0 && image->type() != kImageBilevel && image->PaletteSize() == 0) {
    return finish(in->SetError(ZK_RESULT_NOTIMPLEMENTED, 0, 0));
  } else {
    image->RescaleWithTables(static_cast<uint32_t>(item.outW), static_cast<uint32_t>(item.outH),
                             window, &scaled);
  }
  if (scaled == nullptr || IsFailureResult(in->GetError()) != 0) {
    return finish(IsFailureResult(in->GetError()) != 0 ? in->GetError() : ZK_RESULT_OUTOFMEMORY);
  }
  // The scaled window lies on the output grid (composition checks that mask and target agree).
  if (scaled != reduction_ && IsFailureResult(scaled->SetResolution(xDpi_ << 16, yDpi_ << 16))) {
    return finish(in->GetError());
  }
  const bool useFg = fg != nullptr && (flags & kFlagForeground) != 0;
  const bool useBg = bg != nullptr && (flags & kFlagBackground) != 0;
  Image* toPlace = scaled;
  uint32_t operation = kBlitCopy;
  if (useFg || useBg) {
    // MRC composition: each layer sampled onto the part from its own extent.
    uint32_t type = kImageGray8;
    Image* used[2] = {useFg ? fg : nullptr, useBg ? bg : nullptr};
    for (int k = 0; k < 2; ++k) {
      if (used[k] == nullptr) continue;
      if (IsFailureResult(SampleLayer(item, used[k], k == 0, part, &layers[k])) != 0) {
        return finish(in->GetError());
      }
      kept[k] = layers[k] == kept_[k];
      if (layers[k]->type() == kImageRgb24) type = kImageRgb24;
    }
    if (type == kImageRgb24 && !layersToRgb(in, layers, kept)) return finish(in->GetError());
    // A part that is the whole band, in the band's type, is composed straight into the band.
    const bool intoBand = type == bandType_ && part.x == source_.x && part.y == bandY_ &&
                          part.width == source_.width && part.height == bandLines_;
    Image* target = band_;
    if (!intoBand) {
      composed = NewImage(type, part.width, part.height);
      if (composed == nullptr) return finish(in->GetError());
      target = composed;
    }
    scaled->SetLink(LinkRole::kForeground, layers[0]);
    scaled->SetLink(LinkRole::kBackground, layers[1]);
    const int32_t rc = scaled->CombineMaskLayers(0, part.height, target);
    scaled->Unlink(LinkRole::kForeground);  // still held in layers, deleted by finish
    scaled->Unlink(LinkRole::kBackground);
    if (IsFailureResult(rc) != 0) return finish(rc);
    if (intoBand) return finish(in->GetError());
    if (composed->type() != bandType_ &&
        IsFailureResult(composed->ConvertType(bandType_, flags, 0, 0, nullptr, nullptr)) != 0) {
      return finish(in->GetError());
    }
    toPlace = composed;
  } else {
    if (scaled == reduction_) {
      if (bandType_ != kImageGray4) {
        scaled->ConvertType(bandType_, flags, 0, 0, nullptr, &composed);
        if (composed == nullptr) return finish(in->GetError());
        toPlace = composed;
      }
    } else if (scaled->type() != bandType_) {
      scaled->ConvertType(bandType_, flags, 0, 0, nullptr, nullptr);
    }
    if (IsFailureResult(in->GetError()) != 0) return finish(in->GetError());
    if (toPlace->Link(LinkRole::kMask) != nullptr) {
      if (IsFailureResult(toPlace->ApplyMask()) != 0) return finish(in->GetError());
      operation = kBlitThroughMask;
    }
  }
  const VuRect at{part.x - source_.x, static_cast<uint32_t>(part.y - bandY_), part.width,
                  part.height};
  band_->Blit(&at, toPlace, 0, 0, operation);
  return finish(in->GetError());
}

int32_t PageReader::SampleLayer(const Item& item, Image* layer, bool foreground, const VuRect& part,
                                Image** out) {
  ImagingInstance* in = instance();
  *out = nullptr;
  Image* image = item.image;
  const uint32_t quality = options_.flags & 3;
  const uint32_t layerType = composedTypeOf(layer->type());
  // The layer's rectangle in output space and the ratio it is sampled by (note 3 of
  // page_reader.h): a layer pixel covers image dpi / layer dpi image pixels, and an image pixel
  // output extent / image extent output pixels.
  const uint64_t mw = image->Width(), mh = image->Height();
  const uint64_t mxDpi = RoundedDpi(image->XResolution()), myDpi = RoundedDpi(image->YResolution());
  const uint64_t lxDpi = RoundedDpi(layer->XResolution()), lyDpi = RoundedDpi(layer->YResolution());
  if (mw == 0 || mh == 0 || lxDpi == 0 || lyDpi == 0 || mxDpi == 0 || myDpi == 0) {
    return in->SetError(ZK_RESULT_BADPARAM, 0, 0);
  }
  SampleRatio ratio{};
  if (!reducedRatio(mxDpi * item.outW, lxDpi * mw, &ratio.xNum, &ratio.xDen) ||
      !reducedRatio(myDpi * item.outH, lyDpi * mh, &ratio.yNum, &ratio.yDen)) {
    return in->SetError(ZK_RESULT_OUTOFMEMORY, 0, 0);
  }
  // Positions and sizes are below 2^32 and the ratio's terms below 2^31: products fit 64 bits.
  const uint64_t lx = item.outX + uint64_t{layer->placeX()} * item.outW / mw;
  const uint64_t ly = item.outY + uint64_t{layer->placeY()} * item.outH / mh;
  // The output pixels whose sample falls inside the layer, cut to the image's extent.
  const uint64_t itemRight = item.outX + item.outW, itemBottom = item.outY + item.outH;
  uint64_t lw = (uint64_t{layer->Width()} * ratio.xNum + ratio.xDen - 1) / ratio.xDen;
  uint64_t lh = (uint64_t{layer->Height()} * ratio.yNum + ratio.yDen - 1) / ratio.yDen;
  lw = lx < itemRight ? std::min(lw, itemRight - lx) : 0;
  lh = ly < itemBottom ? std::min(lh, itemBottom - ly) : 0;
  const bool sameScale = ratio.xNum == ratio.xDen && ratio.yNum == ratio.yDen;
  uint64_t wx = 0, ww = 0, wy = 0, wh = 0;
  const bool covered = intersect(lx, lw, part.x, part.width, &wx, &ww) &&
                       intersect(ly, lh, part.y, part.height, &wy, &wh);
  const bool whole = covered && ww == part.width && wh == part.height;
  Image* band = nullptr;
  if (!whole) {
    band = NewImage(layerType, part.width, part.height);
    if (band == nullptr) return in->GetError();
    // Where the layer does not reach: a black foreground, a white background.
    static const uint8_t kBlack[3] = {0, 0, 0};
    if (foreground ? IsFailureResult(band->FillRect(nullptr, kBlack, nullptr)) != 0
                   : IsFailureResult(band->FillWhite()) != 0) {
      delete band;
      return in->GetError();
    }
  }
  if (covered) {
    const VuRect window{static_cast<uint32_t>(wx - lx), static_cast<uint32_t>(wy - ly),
                        static_cast<uint32_t>(ww), static_cast<uint32_t>(wh)};
    Image* sampled = nullptr;
    const int k = foreground ? 0 : 1;
    if (sameScale) {
      layer->CutRegion(window, &sampled);
    } else if (quality == 3 || (quality != 0 && !foreground)) {
      in->SetError(ZK_RESULT_NOTIMPLEMENTED, 0, 0);
    } else if (whole && layer->type() == layerType &&
               layer->RescaleWithTablesInto(static_cast<uint32_t>(lw), static_cast<uint32_t>(lh),
                                            window, &kept_[k], xDpi_, yDpi_, &ratio)) {
      // A whole window goes into the kept layer image: no band-sized image per band.
      *out = kept_[k];
      return in->GetError();
    } else {
      layer->RescaleWithTables(static_cast<uint32_t>(lw), static_cast<uint32_t>(lh), window,
                               &sampled, &ratio);
    }
    if (sampled != nullptr && sampled->type() != layerType) {
      sampled->ConvertType(layerType, 0, 0, 0, nullptr, nullptr);
    }
    if (whole && sampled != nullptr && IsFailureResult(in->GetError()) == 0) {
      *out = sampled;  // the window is the whole part
      return in->GetError();
    }
    if (sampled != nullptr && IsFailureResult(in->GetError()) == 0) {
      const VuRect at{static_cast<uint32_t>(wx - part.x), static_cast<uint32_t>(wy - part.y),
                      static_cast<uint32_t>(ww), static_cast<uint32_t>(wh)};
      band->Blit(&at, sampled, 0, 0, kBlitCopy);
    }
    delete sampled;
    if (IsFailureResult(in->GetError()) != 0) {
      delete band;
      return in->GetError();
    }
  }
  if (band == nullptr) return in->SetError(ZK_RESULT_OUTOFMEMORY, 0, 0);
  *out = band;
  return in->GetError();
}
