// image.cpp: image objects, palettes, links and resolution matching (see image.h).
//
//   ImageTypeBits, TypeForBits, PaletteEntries, AlignedRowBytes, RoundedDpi,
//   BuildDefaultPalette, BuildGreyRamp, IsDefaultPalette, GetImageWidth, GetImageHeight,
//   GetImageDepth, GetImagePlanes, GetPixrStartAddress, DitherFinisher, DerivedImageCache,
//   Image (constructors, destructor, accessors, palettes, resolution, cutting, links),
//   FindImage, MapRectToImage, RectFitsAtResolution, ImagesMatchAtResolution
//
// Notes
//   1. Every Image operation records its result on its owner's current error frame and answers
//      the frame's code, so the first failure of a chain of operations is what the caller sees.
//   2. Only palette types have a default palette to compare with; IsDefaultPalette of any other
//      type answers 0 without reading the caller's bytes.

#include "reader/images/image.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "imagelib/pixr.h"
#include "reader/images/rational_map.h"

namespace {

// The 16 colours of the 4-bit default palette.
constexpr uint8_t kPalette16[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// Grey levels 0 to 15 in groups of four: black, grey 128, grey 192, white.
constexpr uint8_t kGrey4ToIndex[4] = {0, 8, 7, 15};

// The last index of a run of extent pixels from first (extent 0 is one pixel).
uint64_t lastIndex(uint32_t first, uint32_t extent) {
  // The sum is made in 64 bits so that a rectangle near the top of the 32-bit range does not wrap.
  // Without the case for extent 0, first 0 would give a huge last index.
  return extent == 0 ? first : uint64_t{first} + extent - 1;
}

VuRect toRect(const RectObject& r) {
  return VuRect{r.x, r.y, r.width, r.height};
}

}  // namespace

// ---- types and sizes ----

uint32_t ImageTypeBits(uint32_t type) {
  // The answer 0 doubles as the mark of an unknown type: the constructor that adopts a library
  // image under a given type refuses the type on it.
  switch (type) {
    case kImageBilevel:
      return 1;
    case kImageGray4:
    case kImagePalette4:
      return 4;
    case kImageGray8:
    case kImagePalette8:
      return 8;
    case kImageRgb24:
      return 24;
    default:
      return 0;
  }
}

uint32_t TypeForBits(uint32_t bits) {
  // Bits alone cannot tell grey from palette, so 4 and 8 answer the grey types. Code that must
  // keep a palette type has to carry it separately, as the derived-image constructor does.
  switch (bits) {
    case 1:
      return kImageBilevel;
    case 4:
      return kImageGray4;
    case 8:
      return kImageGray8;
    case 24:
      return kImageRgb24;
    default:
      return 0;
  }
}

uint32_t PaletteEntries(uint32_t type) {
  if (type == kImagePalette4) return 16;
  if (type == kImagePalette8) return 256;
  return 0;
}

uint32_t AlignedRowBytes(uint32_t width, uint32_t bits, uint32_t alignment) {
  // Guards the division below, since alignment 0 would make unit 0.
  if (alignment == 0) return 0;
  // The alignment in bits. Ten bilevel pixels at alignment 4 give (10 + 31) / 32 = 1 unit, so 4
  // bytes; 33 pixels give 64 / 32 = 2 units, so 8 bytes.
  const uint64_t unit = 8 * uint64_t{alignment};
  const uint64_t bytes = (uint64_t{width} * bits + unit - 1) / unit * alignment;
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

uint32_t RoundedDpi(uint32_t fixed) {
  // 0x8000 is one half in 16.16: 300.5 dpi is 0x012C8000, and adding the half gives 0x012D0000, so
  // 301. The 64-bit sum keeps values near the top of the range from wrapping to 0.
  return static_cast<uint32_t>((uint64_t{fixed} + 0x8000) >> 16);
}

// ---- palettes ----

int32_t BuildDefaultPalette(uint32_t bits, uint8_t* out) {
  // The amount written depends on bits, so out must have room for 48 bytes here and for 768 bytes
  // on the path below.
  if (bits == 4) {
    memcpy(out, kPalette16, sizeof kPalette16);
    return 0;
  }
  // The cube takes entries 0 to 215 and the greys 216 to 247. The last eight entries are not
  // written again and stay white from this fill.
  memset(out, 255, 768);
  uint8_t* e = out;
  // Blue runs fastest, so a cube colour sits at index 36 x r + 6 x g + b. The steps (5, 5, 5) land
  // on 215, which is white because 51 x 5 is 255.
  for (uint32_t r = 0; r < 6; ++r) {
    for (uint32_t g = 0; g < 6; ++g) {
      for (uint32_t b = 0; b < 6; ++b) {
        *e++ = static_cast<uint8_t>(51 * r);
        *e++ = static_cast<uint8_t>(51 * g);
        *e++ = static_cast<uint8_t>(51 * b);
      }
    }
  }
  // Continues at entry 216 with greys 0, 8, 16 up to 248. GetGreyIndexTable relies on this
  // position and spacing.
  for (uint32_t k = 0; k < 32; ++k) {
    *e++ = static_cast<uint8_t>(8 * k);
    *e++ = static_cast<uint8_t>(8 * k);
    *e++ = static_cast<uint8_t>(8 * k);
  }
  return 0;
}

void BuildGreyRamp(uint32_t bits, uint8_t* out) {
  // Limits the ramp to 256 entries, so out needs at most 768 bytes.
  if (bits > 8) bits = 8;
  const uint32_t n = 1u << bits;
  for (uint32_t i = 0; i < n; ++i) {
    // The division alone would stop short of white: at 4 bits entry 1 is 16 and entry 15 would be
    // 240, so the last entry is forced to 255.
    const uint8_t v = i + 1 == n ? 255 : static_cast<uint8_t>(256 * i / n);
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = v;
  }
}

int32_t IsDefaultPalette(uint32_t type, const uint8_t* rgb) {
  // No palette means that the type's default is in use, whatever the type, so this test comes
  // before the one for palette types.
  if (rgb == nullptr) return 1;
  const uint32_t entries = PaletteEntries(type);
  if (entries == 0) return 0;
  uint8_t expected[768];
  // A 4-bit type fills just the first 48 bytes of expected, and the comparison below reads no more
  // than the type's entries.
  BuildDefaultPalette(ImageTypeBits(type), expected);
  return memcmp(expected, rgb, 3 * size_t{entries}) == 0 ? 1 : 0;
}

// ---- accessors ----

namespace {

// One property of an image read through the library; a library failure is recorded on the owner.
uint32_t imageProperty(ImagingInstance* owner, pixr* p,
                       uint32_t (*get)(IPWState*, pixr*, int32_t*)) {
  // Starts at 0 so that a getter that fails without writing v gives a defined value. A caller that
  // must tell a failure from a real 0 has to look at the owner's error.
  int32_t v = 0;
  const uint32_t rc = get(owner->state(), p, &v);
  if (rc != 0) owner->SetLibraryError(rc);
  return static_cast<uint32_t>(v);
}

}  // namespace

uint32_t GetImageWidth(ImagingInstance* owner, pixr* p) {
  return imageProperty(owner, p, w_getPixrWidth);
}

uint32_t GetImageHeight(ImagingInstance* owner, pixr* p) {
  return imageProperty(owner, p, w_getPixrHeight);
}

uint32_t GetImageDepth(ImagingInstance* owner, pixr* p) {
  return imageProperty(owner, p, w_getPixrDepth);
}

uint32_t GetImagePlanes(ImagingInstance* owner, pixr* p) {
  return imageProperty(owner, p, w_getPixrChannelCount);
}

uint8_t* GetPixrStartAddress(ImagingInstance* owner, pixr* p) {
  uint8_t* start = nullptr;
  uint32_t rc = w_getPixrImageStart(owner->state(), p, &start);
  if (rc != 0) owner->SetLibraryError(rc);
  return start;
}

// ---- finisher and cache ----

int32_t DitherFinisher::TakeResult(FloydDitherState* from) {
  // Having nothing to move counts as success; 0 is kept for the case where the receiver is busy.
  if (from->active == 0) return 1;
  // Overwriting an active state would lose its context pointer, so the move is refused and both
  // sides stay as they were.
  if (state_.active != 0) return 0;
  state_.context = from->context;
  state_.stepRows = from->stepRows;
  state_.active = 1;
  // The source is emptied so that just one state holds the context and counts as active.
  from->context = nullptr;
  from->stepRows = 0;
  from->active = 0;
  return 1;
}

// Mirrors TakeResult with the same rules: the finisher is emptied when the state has moved, and an
// active receiver is left untouched.
int32_t DitherFinisher::GiveResult(FloydDitherState* to) {
  if (state_.active == 0) return 1;
  if (to->active != 0) return 0;
  to->context = state_.context;
  to->stepRows = state_.stepRows;
  to->active = 1;
  state_.context = nullptr;
  state_.stepRows = 0;
  state_.active = 0;
  return 1;
}

void DerivedImageCache::Clear() {
  delete image;
  // Makes a second Clear harmless, which matters because Reset, InvalidateForRect and the
  // destructor of Image each call it.
  image = nullptr;
}

void DerivedImageCache::InvalidateForRect(const VuRect& r) {
  Clear();
  // True when r encloses the cached rect. For a rect of {10, 10, 20, 20}, r = {0, 0, 30, 30}
  // covers it, since both right edges are 30; with width 29 it does not. The edges are summed in
  // 64 bits to avoid wrapping.
  const bool covers = r.x <= rect.x && r.y <= rect.y &&
                      uint64_t{r.x} + r.width >= uint64_t{rect.x} + rect.width &&
                      uint64_t{r.y} + r.height >= uint64_t{rect.y} + rect.height;
  // A valid entry whose rect is covered loses just its valid mark and keeps words[0] and words[1].
  // Otherwise words[1] goes too, and words[0] when kind is 1.
  if (words[2] != 0 && covers) {
    words[2] = 0;
    return;
  }
  words[1] = 0;
  if (kind == 1) words[0] = 0;
  words[2] = 0;
}

void DerivedImageCache::Reset() {
  // Zeroes the four words, including the valid mark, but leaves kind and rect as they are.
  for (uint32_t& w : words) w = 0;
  Clear();
}

// ---- images ----

Image::Image(ImagingInstance* owner, uint32_t type, uint32_t width, uint32_t height, uint32_t xDpi,
             uint32_t yDpi, bool cleared)
    : ImageBase(owner), scaleState_(owner), ditherState_(owner) {
  // Turns whole dpi into the library's 16.16 form: 300 becomes 0x012C0000. Values of 65536 and
  // more lose their high bits in the shift.
  const uint32_t xRes = xDpi << 16, yRes = yDpi << 16;
  const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  uint32_t rc = 0;
  // RGB is made as three channels of 8 bits, while the other types have one channel whose depth is
  // the type's bits.
  if (type == kImageRgb24) {
    rc = cleared ? w_createMultiPixr(state(), w, h, 8, xRes, yRes, kPixrFrame, 3, kPixrColorRgb,
                                     nullptr, &pixr_)
                 : w_createMultiPixrNoInit(state(), w, h, 8, xRes, yRes, kPixrFrame, 3,
                                           kPixrColorRgb, nullptr, &pixr_);
  } else {
    const auto bits = static_cast<int32_t>(ImageTypeBits(type));
    rc = cleared ? w_createPixr(state(), w, h, bits, xRes, yRes, kPixrFrame, &pixr_)
                 : w_createPixrNoInit(state(), w, h, bits, xRes, yRes, kPixrFrame, &pixr_);
  }
  Record(MapLibraryResult(rc));
  if (rc == 0) type_ = type;
}

Image::Image(ImagingInstance* owner, uint32_t type, pixr* p)
    : ImageBase(owner), scaleState_(owner), ditherState_(owner) {
  // A null p gives 0 bits and so takes the same refusal path as a mismatch.
  const uint32_t bits = p != nullptr ? GetImageDepth(owner, p) * GetImagePlanes(owner, p) : 0;
  // This compares sizes, not meaning: an 8-bit library image is accepted as grey or as palette, as
  // the caller says. On refusal pixr_ stays null, so the destructor does not touch p.
  if (bits == 0 || bits != ImageTypeBits(type)) {
    Record(ZK_RESULT_INTERNALERROR);
    return;
  }
  pixr_ = p;
  type_ = type;
}

Image::Image(Image* source, pixr* p)
    : ImageBase(source->instance()), scaleState_(source->owner()), ditherState_(source->owner()) {
  // Ownership is taken before the type is worked out, so p is destroyed with this image even if
  // its type ends up 0.
  pixr_ = p;
  const uint32_t depth = GetImageDepth(instance(), p);
  const uint32_t planes = GetImagePlanes(instance(), p);
  // Equal bits keep the source's type, so an 8-bit cut of a palette image remains a palette image.
  // A one-channel 8-bit result from an RGB source falls through to grey.
  if (depth * planes == ImageTypeBits(source->type())) {
    type_ = source->type();
  } else if (planes == 3) {
    type_ = kImageRgb24;
  } else {
    type_ = depth == 1 || depth == 4 || depth == 8 ? TypeForBits(depth) : 0;
  }
  // Has to follow the choice of type_, because the palette is copied only when both types have the
  // same number of entries.
  CopyPaletteFrom(source);
}

Image::Image(Image* source)
    : ImageBase(source->instance()), scaleState_(source->owner()), ditherState_(source->owner()) {
  type_ = source->type();
  CopyPaletteFrom(source);
}

Image::Image(ImagingInstance* owner, uint32_t type, uint32_t width, uint32_t height, uint32_t xRes,
             uint32_t yRes, uint32_t extra, uint32_t size, const void* data)
    : ImageBase(owner), scaleState_(owner), ditherState_(owner) {
  type_ = type;
  plainWidth_ = width;
  plainHeight_ = height;
  plainChannels_ = type == kImageRgb24 ? 3 : 1;
  // Bits are kept per channel, so RGB is stored as 3 channels of 8 and not as 24.
  plainBits_ = type == kImageRgb24 ? 8 : ImageTypeBits(type);
  // Stored unshifted, unlike in the constructor that takes dpi: callers of XResolution and
  // YResolution treat the value as 16.16.
  plainXRes_ = xRes;
  plainYRes_ = yRes;
  plainExtra_ = extra;
  // Without data the sizes stay recorded, but Width, Height and the resolutions answer 0 because
  // they test plainData_. This is not recorded as an error.
  if (size == 0 || data == nullptr) return;
  plainData_ = static_cast<uint8_t*>(malloc(size));
  if (plainData_ == nullptr) {
    Record(ZK_RESULT_OUTOFMEMORY);
    return;
  }
  memcpy(plainData_, data, size);
  plainSize_ = size;
}

Image::~Image() {
  LeaveParent();
  if (pixr_ != nullptr) {
    uint32_t rc = w_destroyPixr(state(), &pixr_);
    if (rc != 0) instance()->SetLibraryError(rc);
    pixr_ = nullptr;
  }
  if (palette_ != nullptr) instance()->Free(palette_);
  palette_ = nullptr;
  for (LinkRole role : {LinkRole::kMask, LinkRole::kForeground, LinkRole::kBackground}) {
    // Unlink clears the child's parent pointer before the delete, so the child's destructor does
    // not reach back into this half-destroyed image.
    delete Unlink(role);
  }
  // The plain buffer comes from malloc and the palette from the instance's allocator, so each must
  // go back its own way.
  free(plainData_);
  plainData_ = nullptr;
  cache_.Clear();
}

int32_t Image::Record(int32_t code) {
  return instance()->SetError(code, 0, 0);
}

void Image::CopyPaletteFrom(const Image* source) {
  const uint32_t entries = PaletteEntries(type_);
  // With no stored palette, or with differing entry counts, this image gets none and falls back to
  // the default palette of its type.
  if (source->palette_ == nullptr || entries == 0 || entries != PaletteEntries(source->type_)) {
    return;
  }
  // Overwrites palette_ without freeing it, so the image must not hold a palette yet, as is the
  // case in the constructors.
  palette_ = static_cast<uint8_t*>(instance()->Alloc(3 * size_t{entries}));
  if (palette_ == nullptr) {
    Record(ZK_RESULT_OUTOFMEMORY);
    return;
  }
  memcpy(palette_, source->palette_, 3 * size_t{entries});
}

uint32_t Image::Width() {
  if (pixr_ != nullptr) return GetImageWidth(instance(), pixr_);
  return plainData_ != nullptr ? plainWidth_ : 0;
}

uint32_t Image::Height() {
  if (pixr_ != nullptr) return GetImageHeight(instance(), pixr_);
  return plainData_ != nullptr ? plainHeight_ : 0;
}

uint32_t Image::XResolution() {
  if (pixr_ != nullptr) {
    uint32_t x = 0, y = 0;
    uint32_t rc = w_getPixrResolution(state(), pixr_, &x, &y);
    if (rc != 0) instance()->SetLibraryError(rc);
    return x;
  }
  return plainData_ != nullptr ? plainXRes_ : 0;
}

uint32_t Image::YResolution() {
  if (pixr_ != nullptr) {
    uint32_t x = 0, y = 0;
    uint32_t rc = w_getPixrResolution(state(), pixr_, &x, &y);
    if (rc != 0) instance()->SetLibraryError(rc);
    return y;
  }
  return plainData_ != nullptr ? plainYRes_ : 0;
}

uint32_t Image::RowBytes(uint32_t alignment) {
  // Row sizes are given for library images alone; the plain-buffer form answers 0.
  if (pixr_ == nullptr) return 0;
  return AlignedRowBytes(Width(), ImageTypeBits(type_), alignment);
}

int32_t Image::GetPalette(uint8_t* out) {
  const uint32_t entries = PaletteEntries(type_);
  if (entries == 0) return Record(ZK_RESULT_BADIMGTYPE);
  if (out == nullptr) return Record(ZK_RESULT_BADPARAM);
  if (palette_ != nullptr) {
    memcpy(out, palette_, 3 * size_t{entries});
    return instance()->GetError();
  }
  return Record(BuildDefaultPalette(ImageTypeBits(type_), out));
}

int32_t Image::SetPalette(const uint8_t* rgb) {
  // Null drops the stored palette, and GetPalette then answers the default one.
  if (rgb == nullptr) {
    if (palette_ != nullptr) instance()->Free(palette_);
    palette_ = nullptr;
    return instance()->GetError();
  }
  // A non-palette image has no entries: its palette stays empty.
  const uint32_t entries = PaletteEntries(type_);
  if (entries == 0) return instance()->GetError();
  // An existing block can be reused because its size follows from the type, and SetType frees the
  // palette whenever it sets a type.
  if (palette_ == nullptr) {
    palette_ = static_cast<uint8_t*>(instance()->Alloc(3 * size_t{entries}));
    if (palette_ == nullptr) return Record(ZK_RESULT_OUTOFMEMORY);
  }
  memcpy(palette_, rgb, 3 * size_t{entries});
  return instance()->GetError();
}

int32_t Image::GetGreyIndexTable(uint8_t* out, uint32_t bits) {
  if (out == nullptr || (bits != 4 && bits != 8)) return Record(ZK_RESULT_INTERNALERROR);
  if (bits == 4) {
    // Four neighbouring levels share one entry: level 5 is in group 1 and gets index 8, grey 128.
    for (uint32_t level = 0; level < 16; ++level) out[level] = kGrey4ToIndex[level / 4];
    return instance()->GetError();
  }
  // Greys 216 to 246 of the default palette, one per 8 levels; the top 8 levels are the white
  // of the colour cube (215), not grey 248.
  for (uint32_t level = 0; level < 256; ++level) {
    // Level 100 gives 216 + 12 = 228, which holds grey 96.
    out[level] = level >= 248 ? 215 : static_cast<uint8_t>(216 + level / 8);
  }
  return instance()->GetError();
}

void Image::SetType(uint32_t type) {
  // Just the label changes, not the pixels. The palette is dropped because its length and meaning
  // belong to the old type.
  type_ = type;
  if (palette_ != nullptr) instance()->Free(palette_);
  palette_ = nullptr;
}

int32_t Image::ContainsPoint(uint32_t x, uint32_t y) {
  return x < Width() && y < Height() ? 1 : 0;
}

int32_t Image::SetResolution(uint32_t x, uint32_t y) {
  for (Image* image = this; image != nullptr; image = image->mask_) {
    // Read before the library call below changes them, since the links' new values are worked out
    // from the old ones.
    const uint32_t oldX = image->XResolution(), oldY = image->YResolution();
    for (Image* link : {image->foreground_, image->background_}) {
      if (link == nullptr) continue;
      uint32_t nx = 0, ny = 0;
      // Scales the link's resolution by new over old: when the image goes from 300 to 600 dpi, a
      // 100 dpi foreground goes to 200.
      PixelRangeForRatio(link->XResolution(), x, oldX, &nx, nullptr);
      PixelRangeForRatio(link->YResolution(), y, oldY, &ny, nullptr);
      // The call recurses, so links of the foreground or background follow in the same way.
      link->SetResolution(nx, ny);
    }
    const uint32_t rc = w_setPixrResolution(state(), image->pixr_, x, y);
    Record(MapLibraryResult(rc));
    if (rc != 0) break;
  }
  return instance()->GetError();
}

int32_t Image::CutRegion(const VuRect& rect, Image** out) {
  if (out == nullptr) {
    // In place: the links first, then the library image; the library does not cut in place.
    cache_.InvalidateForRect(rect);
    if (mask_ != nullptr) return mask_->CutRegion(rect, nullptr);
    for (Image* link : {foreground_, background_}) {
      if (link == nullptr) continue;
      RectObject mapped;
      MapRectToImage(&mapped, RectObject(rect.x, rect.y, rect.width, rect.height), link, this);
      return link->CutRegion(toRect(mapped), nullptr);
    }
    return Record(ZK_RESULT_NOTIMPLEMENTED);
  }
  *out = nullptr;
  if (pixr_ == nullptr) return Record(ZK_RESULT_INTERNALERROR);
  Image* cuts[3] = {};  // mask, foreground, background
  const LinkRole roles[3] = {LinkRole::kMask, LinkRole::kForeground, LinkRole::kBackground};
  // Until SetLink hands them over, the finished cuts belong to this function, so each failure exit
  // below must delete them.
  auto releaseCuts = [&cuts]() {
    for (Image*& c : cuts) {
      delete c;
      c = nullptr;
    }
  };
  for (int k = 0; k < 3; ++k) {
    Image* link = Link(roles[k]);
    if (link == nullptr) continue;
    VuRect r = rect;
    // The mask shares this image's pixel grid and takes rect unchanged. The other two may have
    // another resolution: for a 300 dpi image with a 100 dpi foreground, {300, 300, 600, 600}
    // becomes about {100, 100, 200, 200}.
    if (k != 0) {
      RectObject mapped;
      MapRectToImage(&mapped, RectObject(rect.x, rect.y, rect.width, rect.height), link, this);
      r = toRect(mapped);
    }
    // The code tested is that of the error frame, so a failure recorded earlier also stops the
    // cut, even if this link was cut; releaseCuts then deletes that piece as well.
    if (IsFailureResult(link->CutRegion(r, &cuts[k]))) {
      releaseCuts();
      return instance()->GetError();
    }
  }
  IPRect libRect = ToLibraryRect(rect);
  pixr* cut = nullptr;
  const uint32_t rc = w_cutRects(state(), pixr_, &libRect, &cut);
  if (rc != 0) {
    releaseCuts();
    return Record(MapLibraryResult(rc));
  }
  auto* image = new (instance()) Image(this, cut);
  if (image == nullptr || image->library() == nullptr) {
    // If the object could not be allocated, nobody has adopted cut and it must be destroyed here.
    // Otherwise the image owns it and the delete below covers it.
    if (image == nullptr) w_destroyPixr(state(), &cut);
    delete image;
    releaseCuts();
    return Record(ZK_RESULT_OUTOFMEMORY);
  }
  for (int k = 0; k < 3; ++k) {
    image->SetLink(roles[k], cuts[k]);
    cuts[k] = nullptr;
  }
  *out = image;
  return instance()->GetError();
}

// ---- links ----

Image*& Image::LinkSlot(LinkRole role) {
  // Answers a reference to the member, so that SetLink and Unlink can change a slot through the
  // same lookup that Link uses for reading.
  switch (role) {
    case LinkRole::kMask:
      return mask_;
    case LinkRole::kForeground:
      return foreground_;
    default:
      return background_;
  }
}

Image* Image::Link(LinkRole role) const {
  return const_cast<Image*>(this)->LinkSlot(role);
}

bool Image::CanLink(LinkRole role, const Image* other) const {
  if (other == nullptr) return true;
  if (other == this) return false;
  // Walking up the parents keeps the tree free of cycles; linking an ancestor would make the
  // deletion of images run in a circle.
  for (const Image* a = parent_; a != nullptr; a = a->parent_) {
    if (a == other) return false;
  }
  // An image already linked here in a different role is refused too, because it would then be
  // deleted through two slots.
  return other->parent_ == nullptr || (other->parent_ == this && Link(role) == other);
}

void Image::SetLink(LinkRole role, Image* other) {
  Image*& slot = LinkSlot(role);
  // Must come before the delete, which would otherwise destroy the very image being linked.
  // SetLink checks nothing else, so callers have to satisfy CanLink first.
  if (slot == other) return;
  delete Unlink(role);
  slot = other;
  if (other != nullptr) other->parent_ = this;
}

Image* Image::Unlink(LinkRole role) {
  Image*& slot = LinkSlot(role);
  Image* old = slot;
  slot = nullptr;
  // After this the caller owns the image and must delete it or link it again.
  if (old != nullptr) old->parent_ = nullptr;
  return old;
}

void Image::LeaveParent() {
  if (parent_ == nullptr) return;
  for (LinkRole role : {LinkRole::kMask, LinkRole::kForeground, LinkRole::kBackground}) {
    if (parent_->Link(role) == this) parent_->Unlink(role);
  }
  parent_ = nullptr;
}

Image* FindImage(ImagingInstance* instance, uint32_t id) {
  auto* image = FindHandleAs<Image>(id);
  // A valid handle of another instance is treated like an unknown one, and no error is recorded
  // here.
  return image != nullptr && image->owner() == instance ? image : nullptr;
}

// ---- resolution matching ----

IPRect ToLibraryRect(const VuRect& r) {
  IPRect out = {};
  out.x = static_cast<int32_t>(r.x);
  out.y = static_cast<int32_t>(r.y);
  out.width = static_cast<int32_t>(r.width);
  out.height = static_cast<int32_t>(r.height);
  return out;
}

void MapRectToImage(RectObject* out, const RectObject& rect, Image* target, Image* source) {
  // The result is collected in a local record and copied at the end, so out may be the same object
  // as rect.
  VuRect r = {};
  MapRectBetweenResolutions(&r, toRect(rect), RoundedDpi(target->XResolution()),
                            RoundedDpi(target->YResolution()), RoundedDpi(source->XResolution()),
                            RoundedDpi(source->YResolution()));
  out->x = r.x;
  out->y = r.y;
  out->width = r.width;
  out->height = r.height;
}

int32_t RectFitsAtResolution(RectObject* out, uint32_t x, uint32_t y, Image* base, Image* image) {
  const uint32_t baseX = RoundedDpi(base->XResolution()), baseY = RoundedDpi(base->YResolution());
  const uint32_t imageX = RoundedDpi(image->XResolution());
  const uint32_t imageY = RoundedDpi(image->YResolution());
  uint32_t px = 0, py = 0;
  // Takes (x, y) from base's grid to the image's own, so that the whole image rectangle can be
  // mapped back in one step. With base at 300 dpi and the image at 100, x = 300 becomes 100, and a
  // width of 200 there spans about 600 base pixels.
  PixelRangeForRatio(x, imageX, baseX, &px, nullptr);
  PixelRangeForRatio(y, imageY, baseY, &py, nullptr);
  MapRectToImage(out, RectObject(px, py, image->Width(), image->Height()), base, image);
  VuRect snapped = {};
  SnapRectToCoarserGrid(&snapped, VuRect{0, 0, base->Width(), base->Height()}, baseX, baseY, imageX,
                        imageY);
  // Checking the far edges is enough, because unsigned positions cannot lie before base's origin.
  return lastIndex(out->x, out->width) <= lastIndex(snapped.x, snapped.width) &&
                 lastIndex(out->y, out->height) <= lastIndex(snapped.y, snapped.height)
             ? 1
             : 0;
}

int32_t ImagesMatchAtResolution(Image* image, Image* other) {
  const uint32_t sizes[2][2] = {{image->Width(), other->Width()},
                                {image->Height(), other->Height()}};
  const uint32_t res[2][2] = {{RoundedDpi(image->XResolution()), RoundedDpi(other->XResolution())},
                              {RoundedDpi(image->YResolution()), RoundedDpi(other->YResolution())}};
  for (int d = 0; d < 2; ++d) {
    const uint32_t r1 = res[d][0], r2 = res[d][1];
    // Map the finer image's last pixel to the coarser grid; the other's size must lie within
    // one pixel of it.
    uint32_t m = 0;
    int64_t s = 0;
    if (r1 > r2) {
      PixelRangeForRatio(sizes[d][0] - 1, r2, r1, &m, nullptr);
      s = sizes[d][1];
    } else {
      // Also handles equal resolutions. If other is 900 wide, its last pixel 899 maps to itself,
      // so an image 898, 899 or 900 wide matches and one of 901 does not.
      PixelRangeForRatio(sizes[d][1] - 1, r1, r2, &m, nullptr);
      s = sizes[d][0];
    }
    // Signed 64-bit values keep m - 1 from wrapping when m is 0. One direction out of range is
    // enough to refuse the pair.
    if (s < int64_t{m} - 1 || s > int64_t{m} + 1) return 0;
  }
  return 1;
}
