// image.h: the image objects of the imaging API, their palettes and resolution matching.
//
// An Image wraps one library image (pixr) and carries what the record does not: the API's
// image type, a palette, the images linked to it as mask, foreground and background (which it
// owns), and the work states used when it is scaled or dithered.  Palettes are red, green,
// blue triples; an image without a stored palette uses the default palette of its type.
//
//   ImageTypeBits, TypeForBits, PaletteEntries, AlignedRowBytes, RoundedDpi, RectObject,
//   BuildDefaultPalette, BuildGreyRamp, IsDefaultPalette, GetImageWidth, GetImageHeight,
//   GetImageDepth, GetImagePlanes, GetPixrStartAddress, ScaleState, FloydDitherState,
//   ImageBase, DitherFinisher, DerivedImageCache, LinkRole, Image, MapRectToImage,
//   ToLibraryRect, RectFitsAtResolution, ImagesMatchAtResolution, FindImage
//
// Notes
//   1. Every image takes three consecutive handle ids: its own, then those of its embedded
//      scale and dither states.
//   2. Links form a tree: an image is linked into at most one parent, never to itself or to
//      one of its own ancestors, and an image that is destroyed leaves its parent first.  So
//      deleting an image deletes each linked image exactly once.

#ifndef MRC_READER_IMAGE_H_
#define MRC_READER_IMAGE_H_

#include <cstdint>

#include "reader/common/api_object.h"
#include "reader/common/vu_records.h"
#include "reader/images/imaging_instance.h"

struct pixr;
struct PixrColormap;
struct RescaleTables;
struct AreaMapTable;
struct ScaleToGrayArbTable;
struct IPRect;
class Image;

// ---- image types and sizes ----

// Bits per pixel of an ImageTypeFlag: 1, 4, 8, 4, 8, 24; 0 for any other value.
uint32_t ImageTypeBits(uint32_t type);
// The non-palette type of bits 1, 4, 8, 24; 0 for any other.
uint32_t TypeForBits(uint32_t bits);
// Palette entries of a type: 16 or 256 for the palette types, 0 for the others.
uint32_t PaletteEntries(uint32_t type);
// A row's bytes rounded up to the alignment: (width x bits + 8 x alignment - 1) /
// (8 x alignment) x alignment, in 64 bits and clamped to 32.
uint32_t AlignedRowBytes(uint32_t width, uint32_t bits, uint32_t alignment);
// A 16.16 resolution as whole dots per inch, rounded.
uint32_t RoundedDpi(uint32_t fixed);

// A rectangle object; its destructor clears it.
class RectObject {
 public:
  RectObject() = default;
  RectObject(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h)
      : x(x0), y(y0), width(w), height(h) {}
  virtual ~RectObject() { x = y = width = height = 0; }
  RectObject(const RectObject&) = default;
  RectObject& operator=(const RectObject&) = default;
  uint32_t x = 0, y = 0, width = 0, height = 0;
};

// ---- palettes ----

// The default palette of bits 4 (16 colours, 48 bytes) or of any other bits (the 6 x 6 x 6
// colour cube, 32 greys and white, 768 bytes).  Answers 0.
int32_t BuildDefaultPalette(uint32_t bits, uint8_t* out);
// 2^bits greys (256 x i) / n, the last one 255.
void BuildGreyRamp(uint32_t bits, uint8_t* out);
// 1 when rgb is NULL or equals the default palette of the type's bits, else 0.
int32_t IsDefaultPalette(uint32_t type, const uint8_t* rgb);

// ---- library-image accessors: failures are recorded on the instance, values returned ----
uint32_t GetImageWidth(ImagingInstance* owner, pixr* p);
uint32_t GetImageHeight(ImagingInstance* owner, pixr* p);
uint32_t GetImageDepth(ImagingInstance* owner, pixr* p);
uint32_t GetImagePlanes(ImagingInstance* owner, pixr* p);
uint8_t* GetPixrStartAddress(ImagingInstance* owner, pixr* p);

// ---- work states ----

// Builds the scaling and dithering tables of its image on demand and keeps them while the next
// request has the same key.  At most one of the two table groups (area map with scale-to-grey,
// or ordered dither) exists at a time; the rescale tables are independent of both.
// A sampling ratio: target column k takes source column floor(k x xDen / xNum), row likewise
// (all four at least 1).
struct SampleRatio {
  uint32_t xNum, xDen, yNum, yDen;
};

class ScaleState final : public ApiObject {
 public:
  explicit ScaleState(ApiInstance* owner) : ApiObject(owner) {}
  ~ScaleState() override { FreeAll(); }
  ScaleState(const ScaleState&) = delete;
  ScaleState& operator=(const ScaleState&) = delete;

  // Tables mapping a target of width x height onto the whole of source, or with a ratio, by
  // that ratio (the target then covers as much of source as the ratio reaches).  Answers the
  // frame's code.
  int32_t MakeRescaleTables(Image* source, uint32_t width, uint32_t height,
                            const SampleRatio* ratio = nullptr);
  // Tables reducing the bilevel source, scaled to outW x outH, to grey in destination, whose
  // first column is output column destX.  Answers the frame's code.
  int32_t MakeReduceTables(Image* source, Image* destination, uint32_t destX, uint32_t destY,
                           uint32_t outW, uint32_t outH);
  // Ordered-dither tables for a palette output type.  Answers the frame's code.
  int32_t MakeDitherTables(uint32_t outputType, const uint8_t* levels);
  void FreeRescaleTables();
  void FreeScaleToGrayTable();
  void FreeAreaMapTable();
  void FreeDitherTables();
  void FreeAll();

  RescaleTables* rescaleTables() const { return rescale_; }
  AreaMapTable* areaMapTable() const { return areaMap_; }
  ScaleToGrayArbTable* scaleToGrayTable() const { return scaleToGray_; }
  const uint8_t* ditherTables() const { return dither_; }

 private:
  AreaMapTable* areaMap_ = nullptr;
  uint32_t areaMapKey_[4] = {};  // source width, source height, output width, output height
  ScaleToGrayArbTable* scaleToGray_ = nullptr;
  uint32_t scaleToGrayKey_[4] = {};  // source width, output width, destination width, dest x
  uint8_t* dither_ = nullptr;        // the state's class-0 block
  uint32_t ditherKey_ = 0;           // the output type
  RescaleTables* rescale_ = nullptr;
  // source width, source height, target width, height, type, the ratio (0s: none)
  uint32_t rescaleKey_[9] = {};
};

// A running Floyd-Steinberg dither.  The library's dither functions are not provided, so the
// state never becomes active here; it can be handed to a DitherFinisher.
class FloydDitherState final : public ApiObject {
 public:
  explicit FloydDitherState(ApiInstance* owner) : ApiObject(owner) {}
  ~FloydDitherState() override;
  FloydDitherState(const FloydDitherState&) = delete;
  FloydDitherState& operator=(const FloydDitherState&) = delete;
  // Starts dithering source into target; records ZK_RESULT_INTERNALERROR when it is already
  // active or the library cannot start.  Answers the frame's code.
  int32_t Init(Image* source, Image* target, int32_t a, int32_t b, const uint8_t* levels);
  // Dithers the rows of source from row on into target; the mapped library result.
  int32_t Process(pixr* source, int32_t a, int32_t row, pixr* target);
  // Ends the dither (into a scratch image when there is no target).  Answers the frame's code.
  int32_t Finish();

  void* context = nullptr;
  int32_t active = 0;
  Image* target = nullptr;  // not owned
  int32_t stepRows = 0;
};

class ImageBase : public ApiObject {
 public:
  explicit ImageBase(ImagingInstance* owner) : ApiObject(owner) {}
  ImagingInstance* instance() const { return static_cast<ImagingInstance*>(owner()); }
};

// Takes over the dither state of a finished task's image (VU_GetFinishEx).
class DitherFinisher final : public ImageBase {
 public:
  explicit DitherFinisher(ImagingInstance* owner) : ImageBase(owner), state_(owner) {}
  // Moves an active state into the finisher: 1 done (or nothing to take), 0 when the finisher
  // already holds an active state.
  int32_t TakeResult(FloydDitherState* from);
  // The reverse.
  int32_t GiveResult(FloydDitherState* to);
  FloydDitherState& state() { return state_; }

 private:
  FloydDitherState state_;
};

// The cached derived image of an image; nothing in this system fills it, the image operations
// empty it.
struct DerivedImageCache {
  Image* image = nullptr;  // owned
  uint32_t kind = 0;
  VuRect rect = {};
  uint32_t words[4] = {};  // words[2] is the valid mark

  void Clear();
  void InvalidateForRect(const VuRect& r);
  void Reset();
  // Angle in tenths of a degree.
  void InvalidateForRotation(int32_t angle);
};

// ---- images ----

enum class LinkRole { kMask, kForeground, kBackground };
inline constexpr LinkRole kLinkRoles[3] = {LinkRole::kMask, LinkRole::kForeground,
                                           LinkRole::kBackground};

class Image final : public ImageBase {
 public:
  // A new zero-filled library image of the type with a 32-pixel frame; resolutions in whole
  // dots per inch.  A library failure is recorded and leaves the type 0.  With cleared false
  // only the frame is cleared (for 8-bit and RGB types every byte around the pixels), for a
  // writer that defines every pixel before the image is read.
  Image(ImagingInstance* owner, uint32_t type, uint32_t width, uint32_t height, uint32_t xDpi,
        uint32_t yDpi, bool cleared = true);
  // Adopts p when the type's bits equal its depth times its channels; else records
  // ZK_RESULT_INTERNALERROR and leaves p to the caller.
  Image(ImagingInstance* owner, uint32_t type, pixr* p);
  // A derived image of source's owner adopting p, with the type p implies and a copy of the
  // source's palette.
  Image(Image* source, pixr* p);
  // An image without pixels: source's type and a copy of its palette.
  explicit Image(Image* source);
  // The plain-buffer form: a copy of size bytes of data.
  Image(ImagingInstance* owner, uint32_t type, uint32_t width, uint32_t height, uint32_t xRes,
        uint32_t yRes, uint32_t extra, uint32_t size, const void* data);
  ~Image() override;

  // Exactly one pixel store: a library image or a plain buffer.
  bool IsValid() const { return (pixr_ != nullptr) != (plainData_ != nullptr); }
  pixr* library() const { return pixr_; }
  uint32_t type() const { return type_; }
  const uint8_t* palette() const { return palette_; }
  Image* parent() const { return parent_; }
  const uint8_t* plainData() const { return plainData_; }
  uint32_t plainSize() const { return plainSize_; }

  uint32_t Width();
  uint32_t Height();
  uint32_t XResolution();
  uint32_t YResolution();
  uint32_t RowBytes(uint32_t alignment);

  int32_t GetPalette(uint8_t* out);
  int32_t SetPalette(const uint8_t* rgb);
  int32_t GetGreyIndexTable(uint8_t* out, uint32_t bits);
  void SetType(uint32_t type);
  int32_t ContainsPoint(uint32_t x, uint32_t y);

  // Sets the resolution (16.16); linked foreground and background keep their ratio to it, the
  // mask takes it.  Answers the frame's code.
  int32_t SetResolution(uint32_t x, uint32_t y);
  // Cuts rect out into a new image in *out (with its links cut along), or in place for NULL
  // out, which the library does not provide (ZK_RESULT_NOTIMPLEMENTED).  Answers the frame's
  // code.
  int32_t CutRegion(const VuRect& rect, Image** out);

  // ---- buffers and derived images ----
  // The row layout a reader of this image (or of a rendering of it under options) needs.
  int32_t GetBufferLayout(const RenderOptions* options, uint32_t* rowBytes, uint32_t* form,
                          uint32_t flags, uint32_t* flagsOut);
  // A value table of the given brightness and contrast; the library does not make one.
  int32_t MakeBrightnessContrastLut(int32_t brightness, int32_t contrast, uint8_t** table);
  // 1 when an active dither was finished, else 0.
  int32_t FinishDither();
  // Band-wise binarisation of a grey image (mode 0, 1 or 2: width x 1, 3/2 or 2).
  int32_t Binarize(uint32_t flags, uint32_t mode, Image** out);
  int32_t BuildDerivedImage();

  // ---- pixels as a whole ----
  // A copy of the library image with copies of the links.  Answers the frame's code.
  int32_t Clone(Image** out);
  // Maps every pixel through table (2 entries bilevel, 16 at 4 bits, 256 at 8 bits).
  int32_t ApplyLut(const uint8_t* table, Image** out);
  // Remaps the top value of p (this image's type) to the palette's white.
  int32_t MapWhiteToPaletteIndex(pixr* p);
  // Scales to exactly width x height; mode bits 0-1 ask for smoothing of grey and colour.
  int32_t ScaleToSize(uint32_t width, uint32_t height, uint32_t mode, Image** out);
  int32_t SampleToSize(uint32_t width, uint32_t height, uint32_t mode, Image** out);
  int32_t ConvertGrayDepth(uint32_t target, uint32_t flags, Image** out);
  // Converts to any of the six types; palette is a caller palette (RGB triples) or NULL.
  int32_t ConvertType(uint32_t target, uint32_t flags, uint32_t ditherX, uint32_t ditherY,
                      const uint8_t* palette, Image** out);
  int32_t ReportLibraryResult(uint32_t code);
  // Destroys *p through the owner's state; a library failure is recorded.
  void DestroyPixrChecked(pixr** p);

  // ---- rendering ----
  uint32_t PaletteSize() const;
  // The window {x, y, width, height} of this image scaled to width x height (with a ratio: of
  // an extent of width x height sampled by it), through the prepared rescale tables, into *out
  // (with the mask rescaled and applied).
  int32_t RescaleWithTables(uint32_t width, uint32_t height, const VuRect& window, Image** out,
                            const SampleRatio* ratio = nullptr);
  // The same window into *target, reused when the library keeps it (same type, a size within
  // its frame of the window's, the resolution xDpi x yDpi), else made anew; false when the
  // window could not be made that way (nothing recorded then).
  bool RescaleWithTablesInto(uint32_t width, uint32_t height, const VuRect& window, Image** target,
                             uint32_t xDpi, uint32_t yDpi, const SampleRatio* ratio = nullptr);
  int32_t ScaleToGray(uint32_t width, uint32_t height, Image** out);
  // RGB to a palette type (8 or 16) at width x height by ordered dithering.
  int32_t OrderedDither(uint32_t width, uint32_t height, uint32_t type, uint32_t ditherX,
                        uint32_t ditherY, Image** out);
  int32_t ApplyMask();
  // Places source (from srcX, srcY) into rect of this image (NULL: the whole image) under a
  // blit operation code.  Answers the frame's code.
  int32_t Blit(const VuRect* rect, Image* source, uint32_t srcX, uint32_t srcY, uint32_t operation);
  // Fills rect white (colour NULL or 255, 255, 255) or black (0, 0, 0).
  int32_t FillRect(const VuRect* rect, const uint8_t* colour, Image** out);
  // Fills the whole image with paper white in its type.
  int32_t FillWhite();

  // ---- region rendering ----
  // The window {dstX, dstY, target width, target height} of this image scaled to outW x outH
  // and converted to target's type, into target; source is the window's part of this image.
  int32_t RenderRegion(VuRect source, Image* target, uint32_t dstX, uint32_t dstY, uint32_t outW,
                       uint32_t outH, uint32_t flags, const uint8_t* valueTable,
                       const uint8_t* palette);
  int32_t RenderRegionPlain(VuRect source, Image* target, uint32_t dstX, uint32_t dstY,
                            uint32_t outW, uint32_t outH, uint32_t flags, const uint8_t* valueTable,
                            const uint8_t* palette);
  int32_t RenderRegionComposite(VuRect source, Image* target, uint32_t dstX, uint32_t dstY,
                                uint32_t outW, uint32_t outH, uint32_t flags,
                                const uint8_t* valueTable, const uint8_t* palette);
  // The whole image at width x height in type, in place or into *out.
  int32_t RenderRegionAt(uint32_t width, uint32_t height, uint32_t type, uint32_t flags,
                         const uint8_t* palette, Image** out);
  int32_t RenderRegionAtPlain(uint32_t width, uint32_t height, uint32_t type, uint32_t flags,
                              const uint8_t* palette, Image** out);
  int32_t RenderRegionAtComposite(uint32_t width, uint32_t height, uint32_t type, uint32_t flags,
                                  const uint8_t* palette, Image** out);
  // Copies of one link to target, which must have this image's size.
  int32_t CopyMaskTo(Image* target);
  int32_t CopyForegroundTo(Image* target);
  int32_t CopyBackgroundTo(Image* target);
  // New size = size x new resolution / current resolution (16.16), per direction.
  int32_t RescaleToResolution(uint32_t xRes, uint32_t yRes, uint32_t flags, Image** out);
  int32_t RenderAtResolution(uint32_t xRes, uint32_t yRes, uint32_t type, uint32_t flags,
                             Image** out);
  // Stretches the levels low .. high to the whole range.
  int32_t StretchLevels(uint32_t low, uint32_t high, Image** out);
  int32_t IsColourPalette(uint32_t* out);
  int32_t CountGreyLevels(uint32_t* out);

  // ---- composition ----
  // The whole MRC image (this mask with its links) composed into target.
  int32_t CompositeWithBinaryOp(Image* target);
  // The mask type and the layer type in which an MRC image is rendered for a target type.
  int32_t LayerTypesForTarget(uint32_t reserved, uint32_t layerType, uint32_t targetType,
                              uint32_t* maskType, uint32_t* layerRenderType);
  // Pastes the images of list onto this target at its scale (the list's base image scaled to
  // this image's size).
  int32_t ComposeImageList(LayerList* list, uint32_t deleteSources, uint32_t pasteFlags);
  int32_t PasteScaled(Image* source, uint32_t x, uint32_t y, Image* base, uint32_t flags);
  // Composes rows first .. first + count - 1 of this MRC image (the mask) with its foreground
  // and background links into target.  Answers the frame's code.
  int32_t CombineMaskLayers(uint32_t first, uint32_t count, Image* target);

  // Placement of a linked foreground or background: its top-left pixel in the pixel grid of
  // the image it is linked to.  A placed layer may be smaller than that image.
  void SetPlacement(uint32_t x, uint32_t y) {
    placeX_ = x;
    placeY_ = y;
    placed_ = true;
  }
  bool placed() const { return placed_; }
  uint32_t placeX() const { return placeX_; }
  uint32_t placeY() const { return placeY_; }

  // Swaps in a new library image of the given type (the old one destroyed).
  void ReplaceLibrary(pixr* p, uint32_t type);
  // Hands the library image over to the caller; the image is left without one.
  pixr* TakeLibrary();

  // ---- links ----
  Image* Link(LinkRole role) const;
  // True when other may become this image's link in role: not this image, not one of its
  // ancestors, and linked nowhere else (or already this very link).
  bool CanLink(LinkRole role, const Image* other) const;
  // Stores other (or none); the image linked before is deleted unless it is other.
  void SetLink(LinkRole role, Image* other);
  // Forgets the link without deleting the linked image; answers it.
  Image* Unlink(LinkRole role);

  DerivedImageCache& cache() { return cache_; }
  ScaleState& scaleState() { return scaleState_; }
  FloydDitherState& ditherState() { return ditherState_; }

 private:
  // The parts of RenderRegionPlain: scale-to-grey into a 4-bit target, Floyd-Steinberg into a
  // bilevel one.
  int32_t ScaleToGrey4Into(Image* target, uint32_t dstX, uint32_t dstY, uint32_t outW,
                           uint32_t outH);
  int32_t FloydDitherInto(VuRect source, Image* target, uint32_t dstX, uint32_t dstY, uint32_t outW,
                          uint32_t outH, uint32_t flags, const uint8_t* valueTable);
  // Scales the mask to width x height (maskMode) and the layers to that size mapped into each
  // (layerMode), in place or as copies into scaled; copies made are deleted on a failure.
  int32_t ScaleLinks(uint32_t width, uint32_t height, uint32_t maskMode, uint32_t layerMode,
                     bool copies, Image* scaled[3]);
  int32_t CopyLinkTo(LinkRole role, Image* target);
  // The steps of ConvertType (image_convert.cpp).
  int32_t FinishConversion(uint32_t t, Image** out, pixr* result, const uint8_t* resultPalette);
  int32_t FailConversion(uint32_t rc, pixr* result);
  int32_t ConvertPaletteToPalette(uint32_t t, const uint8_t* palette, const uint8_t* own,
                                  uint32_t n, Image** out);
  int32_t DitherRgbToPalette(uint32_t t, const uint8_t* palette, Image** out);
  int32_t ConvertPaletteToGrey(uint32_t t, const uint8_t* own, uint32_t n, Image** out);
  int32_t ConvertRgbToGrey8(uint32_t flags, Image** out);
  int32_t GreyToRgb(pixr* grey, Image** out);
  bool UsesLinks(uint32_t flags) const {
    return (foreground_ != nullptr && (flags & 0x10) != 0) ||
           (background_ != nullptr && (flags & 0x20) != 0);
  }
  Image*& LinkSlot(LinkRole role);
  void LeaveParent();
  void CopyPaletteFrom(const Image* source);
  int32_t Record(int32_t code);

  ScaleState scaleState_;
  FloydDitherState ditherState_;
  pixr* pixr_ = nullptr;
  Image* mask_ = nullptr;
  Image* foreground_ = nullptr;
  Image* background_ = nullptr;
  Image* parent_ = nullptr;
  uint32_t placeX_ = 0, placeY_ = 0;
  bool placed_ = false;
  uint32_t type_ = 0;
  uint8_t* palette_ = nullptr;
  DerivedImageCache cache_;
  // The plain-buffer form.
  uint32_t plainWidth_ = 0, plainHeight_ = 0, plainChannels_ = 0, plainBits_ = 0;
  uint32_t plainXRes_ = 0, plainYRes_ = 0, plainExtra_ = 0;
  uint8_t* plainData_ = nullptr;
  uint32_t plainSize_ = 0;
};

// The image with that handle when it belongs to instance, else NULL.
Image* FindImage(ImagingInstance* instance, uint32_t id);

// The library's rectangle of an API rectangle (its list links cleared).
IPRect ToLibraryRect(const VuRect& r);
// Maps rect from source's pixel grid into target's (rounded dpi as the ratio).
void MapRectToImage(RectObject* out, const RectObject& rect, Image* target, Image* source);
// 1 when image, placed with its top-left pixel at (x, y) of base's grid, stays within base;
// the image's rectangle mapped into base's grid is left in out.
int32_t RectFitsAtResolution(RectObject* out, uint32_t x, uint32_t y, Image* base, Image* image);
// 1 when the two images' sizes agree under their resolution ratio (within one pixel).
int32_t ImagesMatchAtResolution(Image* image, Image* other);

// Wraps p in a new image of source's owner with the given type (0: the type p implies) and a
// copy of source's palette; NULL with ZK_RESULT_OUTOFMEMORY recorded, p destroyed.
Image* AdoptLibraryImage(Image* source, pixr* p, uint32_t type);
// The image type that can hold both a and b.
uint32_t CommonImageType(uint32_t a, uint32_t b);
// A colormap of entries entries, the first count copied from rgb; NULL with ZK_RESULT_OUTOFMEMORY
// recorded.
PixrColormap* MakeColormap(ImagingInstance* owner, const uint8_t* rgb, uint32_t count,
                           uint32_t entries);
void FreeColormap(ImagingInstance* owner, PixrColormap* colormap);
// Nearest palette entry of each colour (ties to the lower index); one byte each.
void MatchPaletteColors(const uint8_t* colours, uint32_t n, const uint8_t* palette, uint32_t m,
                        uint8_t* out);
// A parameter record of an angle and eight words (nothing calls it): turn is n thousandths of a
// degree in units of 1/32768 of a full turn, word is 100, and words are a0, a1, a2, a3, a6, a7,
// a4, a5 in this order.  Answers ZK_RESULT_OK.
struct ParameterRecord {
  double turn;
  uint32_t word;
  uint32_t words[8];
};
int32_t FillParameterRecord(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4,
                            uint32_t a5, uint32_t a6, uint32_t a7, ParameterRecord* record,
                            int32_t n);
// An image list of the older list layout: a header of three words, the count first, then
// entries of seven words of which only the position and the image handle are read.
struct ImageListEntry {
  uint32_t x;
  uint32_t y;
  uint32_t unused0[2];
  uint32_t image;
  uint32_t unused1[2];
};
struct ImageList {
  uint32_t count;
  uint32_t unused[2];
  ImageListEntry entries[];
};
static_assert(sizeof(ImageListEntry) == 28 && sizeof(ImageList) == 12);

// One image of a list as a library image: its own record sharing the image's pixels.
struct PixrArrayEntry {
  uint32_t x;
  uint32_t y;
  pixr* image;
};
// The list's images as an array of list->count entries from the instance's allocator, in
// *array and *count (both untouched on failure).  A null argument or a handle that names no
// image of the instance (or one without a library image): ZK_RESULT_BADPARAM; no memory:
// ZK_RESULT_OUTOFMEMORY; both recorded, success is not.
int32_t ListToPixrArray(ImagingInstance* instance, const ImageList* list, PixrArrayEntry** array,
                        uint32_t* count);
// Destroys the count entries' library images and frees the array (a null array: nothing).
void FreePixrArray(ImagingInstance* instance, PixrArrayEntry* array, uint32_t count);

// Exchanges channels 0 and 2 of a three-channel library image.
uint32_t SwapRedBlueChannels(IPWState* state, pixr* image);
// Three one-channel images as the channels of one RGB image in *out.
uint32_t CombineThreeChannels(IPWState* state, pixr* c0, pixr* c1, pixr* c2, pixr** out);

#endif  // MRC_READER_IMAGE_H_
