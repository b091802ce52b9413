// output_reuse.cpp: output images of producing operations: create or reuse, and frame clearing.
//
// A producer takes a pointer to a pixr pointer: null there means create the output; a record
// there is reused when it matches the wanted geometry, within one frame width in size and within
// 8 dots per inch in resolution.  A reused image smaller than wanted receives the surplus in its
// right and bottom frame; w_clearOutputFrame sets those strips back to 0 afterwards.
//
//   w_createPixrOrReuse, w_createZeroedPixrOrReuse, w_createPixrLikeOrReuse,
//   w_createZeroedPixrLikeOrReuse, w_createMultiPixrOrReuse, w_createZeroedMultiPixrOrReuse,
//   w_checkPixrReuse, w_clearOutputFrame, wp_readPixrGeometry
//
// Notes:
//  1. Colormaps match by identity: two colormaps with equal entries are different colormaps.

#include "imagelib/pixr.h"

namespace {

// Each creating form goes through singleForm, multiForm or likeForm, which check the arguments,
// and then to createOrReuse; likeForm creates from its model directly and uses createOrReuse only
// for reuse. A new record always answers dx and dy as 0, while reuse takes them from
// w_checkPixrReuse. The caller writes its pixels and then passes the same dx and dy to
// w_clearOutputFrame. A reused record keeps its own size, resolution and buffer, so callers must
// not assume it has exactly the wanted geometry.
const char kUnitFile[] = IP_UNIT_FILE("props5");

// Fixed point with 16 fraction bits: 8 * 65536 = 524288. A wanted 300 (19660800) accepts an
// existing 306, which differs by 393216, but not 309, which differs by 589824.
constexpr int64_t kResolutionSlack = 0x80000;  // 8 dots per inch in 16.16

// The shared body of the six forms.  zeroed selects the zero-filling creator; clearReused asks
// for the image area of a reused record to be cleared.
uint32_t createOrReuse(IPWState* state, const PixrGeometry& g, bool zeroed, bool clearReused,
                       pixr** out, int32_t* dx, int32_t* dy, int32_t* created) {
  if (*out == nullptr) {
    IP_YIELD(state);
    const uint32_t rc =
        zeroed ? w_createMultiPixr(state, g.width, g.height, g.depth, g.xRes, g.yRes, g.frame,
                                   g.channels, g.colorSpace, g.colormap, out)
               : w_createMultiPixrNoInit(state, g.width, g.height, g.depth, g.xRes, g.yRes, g.frame,
                                         g.channels, g.colorSpace, g.colormap, out);
    // The creators store into *out only on success, so after a failure it is still null and dx, dy
    // and created are untouched.
    if (rc != kIpOk) IP_FAIL(state, rc);
    *dx = 0;
    *dy = 0;
    // created is optional, unlike dx and dy, which the forms refuse when null.
    if (created != nullptr) *created = 1;
    return kIpOk;
  }
  // From here on the record is the caller's existing one. A mismatch fails the call; it is never
  // replaced by a new record.
  IP_CALL(state, w_checkPixrReuse(state, g.width, g.height, g.depth, g.xRes, g.yRes, g.frame,
                                  g.channels, g.colorSpace, g.colormap, *out, dx, dy));
  if (created != nullptr) *created = 0;
  if (clearReused) {
    // The clear covers the record's own width and height, not the wanted ones: with 100 wanted and
    // 98 present, 98 columns are cleared here and the other 2 are left to w_clearOutputFrame.
    int32_t w = 0, h = 0;
    IP_CALL(state, w_getPixrWidth(state, *out, &w));
    IP_CALL(state, w_getPixrHeight(state, *out, &h));
    IP_CALL(state, w_rasterop(state, 0, 0, nullptr, kRopClear, 0, 0, w, h, *out));
  }
  return kIpOk;
}

uint32_t singleForm(IPWState* state, int32_t width, int32_t height, int32_t depth, uint32_t xRes,
                    uint32_t yRes, int32_t frame, bool zeroed, bool clearReused, pixr** out,
                    int32_t* dx, int32_t* dy, int32_t* created) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (dx == nullptr || dy == nullptr) IP_FAIL(state, kIpBadParam);
  // One channel, the single colour space and no colormap are fixed here, so an existing record
  // that holds a colormap is refused for reuse.
  const PixrGeometry g{width, height, depth, xRes, yRes, frame, 1, kPixrColorSingle, nullptr};
  IP_CALL(state, createOrReuse(state, g, zeroed, clearReused, out, dx, dy, created));
  return kIpOk;
}

uint32_t multiForm(IPWState* state, int32_t width, int32_t height, int32_t depth, uint32_t xRes,
                   uint32_t yRes, int32_t frame, int32_t channels, uint32_t colorSpace,
                   PixrColormap* colormap, bool zeroed, pixr** out, int32_t* dx, int32_t* dy,
                   int32_t* created) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  if (dx == nullptr || dy == nullptr) IP_FAIL(state, kIpBadParam);
  // The colour space is tested before the paths split, so a bad one fails alike for creation and
  // reuse. The channel count is left to the creator's range test or to the comparison with the
  // existing record.
  if (colorSpace < 1 || colorSpace > 6) IP_FAIL(state, kIpBadParam);
  const PixrGeometry g{width, height, depth, xRes, yRes, frame, channels, colorSpace, colormap};
  IP_CALL(state, createOrReuse(state, g, zeroed, false, out, dx, dy, created));
  return kIpOk;
}

uint32_t likeForm(IPWState* state, pixr* model, bool zeroed, pixr** out, int32_t* dx, int32_t* dy,
                  int32_t* created) {
  if (out == nullptr || model == nullptr) IP_FAIL(state, kIpNullPointer);
  if (dx == nullptr || dy == nullptr) IP_FAIL(state, kIpBadParam);
  // A new record is made straight from the model; the creator validates the model itself and
  // insists that *out is null.
  if (*out == nullptr) {
    IP_YIELD(state);
    const uint32_t rc =
        zeroed ? w_createPixrLike(state, model, out) : w_createPixrLikeNoInit(state, model, out);
    if (rc != kIpOk) IP_FAIL(state, rc);
    *dx = 0;
    *dy = 0;
    if (created != nullptr) *created = 1;
    return kIpOk;
  }
  PixrGeometry g{};
  // *out is known to be non-null here, so createOrReuse takes its reuse path and zeroed has no
  // effect.
  IP_CALL(state, wp_readPixrGeometry(state, model, &g));
  IP_CALL(state, createOrReuse(state, g, zeroed, false, out, dx, dy, created));
  return kIpOk;
}

// The 64-bit parameters hold both signed sizes and unsigned resolutions, so the subtraction cannot
// wrap as it would between two uint32_t values.
inline int64_t distance(int64_t a, int64_t b) {
  return a > b ? a - b : b - a;
}

}  // namespace

// Each getter validates p again and, for a three-channel record, reads the representative channel.
// A failure part way leaves g partly filled. The colormap is borrowed: no hold is taken, so g must
// not outlive the record's own hold.
uint32_t wp_readPixrGeometry(IPWState* state, pixr* p, PixrGeometry* g) {
  IP_CALL(state, w_getPixrWidth(state, p, &g->width));
  IP_CALL(state, w_getPixrHeight(state, p, &g->height));
  IP_CALL(state, w_getPixrDepth(state, p, &g->depth));
  IP_CALL(state, w_getPixrResolution(state, p, &g->xRes, &g->yRes));
  IP_CALL(state, w_getPixrFrame(state, p, &g->frame));
  IP_CALL(state, w_getPixrChannelCount(state, p, &g->channels));
  IP_CALL(state, w_getPixrColorSpace(state, p, &g->colorSpace));
  IP_CALL(state, w_getPixrColormap(state, p, &g->colormap));
  return kIpOk;
}

// A new record's image pixels are not initialised, though a framed one gets its frame cleared by
// the creator. Write every pixel before reading any.
uint32_t w_createPixrOrReuse(IPWState* state, int32_t width, int32_t height, int32_t depth,
                             uint32_t xRes, uint32_t yRes, int32_t frame, pixr** out, int32_t* dx,
                             int32_t* dy, int32_t* created) {
  return singleForm(state, width, height, depth, xRes, yRes, frame, false, false, out, dx, dy,
                    created);
}

uint32_t w_createZeroedPixrOrReuse(IPWState* state, int32_t width, int32_t height, int32_t depth,
                                   uint32_t xRes, uint32_t yRes, int32_t frame, uint32_t clearFlag,
                                   pixr** out, int32_t* dx, int32_t* dy, int32_t* created) {
  // clearFlag matters only for a reused record; a new one is zero-filled whatever the flag says.
  return singleForm(state, width, height, depth, xRes, yRes, frame, true, clearFlag != 0, out, dx,
                    dy, created);
}

uint32_t w_createPixrLikeOrReuse(IPWState* state, pixr* model, pixr** out, int32_t* dx, int32_t* dy,
                                 int32_t* created) {
  return likeForm(state, model, false, out, dx, dy, created);
}

// Zero-filling applies to a new record only. A reused one keeps its old pixels, and this form has
// no flag to ask for a clear.
uint32_t w_createZeroedPixrLikeOrReuse(IPWState* state, pixr* model, pixr** out, int32_t* dx,
                                       int32_t* dy, int32_t* created) {
  return likeForm(state, model, true, out, dx, dy, created);
}

uint32_t w_createMultiPixrOrReuse(IPWState* state, int32_t width, int32_t height, int32_t depth,
                                  uint32_t xRes, uint32_t yRes, int32_t frame, int32_t channels,
                                  uint32_t colorSpace, PixrColormap* colormap, pixr** out,
                                  int32_t* dx, int32_t* dy, int32_t* created) {
  return multiForm(state, width, height, depth, xRes, yRes, frame, channels, colorSpace, colormap,
                   false, out, dx, dy, created);
}

// As with the model form, a reused record is returned with its old pixels.
uint32_t w_createZeroedMultiPixrOrReuse(IPWState* state, int32_t width, int32_t height,
                                        int32_t depth, uint32_t xRes, uint32_t yRes, int32_t frame,
                                        int32_t channels, uint32_t colorSpace,
                                        PixrColormap* colormap, pixr** out, int32_t* dx,
                                        int32_t* dy, int32_t* created) {
  return multiForm(state, width, height, depth, xRes, yRes, frame, channels, colorSpace, colormap,
                   true, out, dx, dy, created);
}

uint32_t w_checkPixrReuse(IPWState* state, int32_t width, int32_t height, int32_t depth,
                          uint32_t xRes, uint32_t yRes, int32_t frame, int32_t channels,
                          uint32_t colorSpace, PixrColormap* colormap, pixr* existing, int32_t* dx,
                          int32_t* dy) {
  if (dx == nullptr || dy == nullptr) IP_FAIL(state, kIpBadParam);
  // Byte order 1 is refused here, although the getters that follow would accept it.
  IP_CALL(state, wp_checkPixr(state, existing, kPixrByteOrder0, kPixrAnyDepth, kPixrAnyChannels,
                              kPixrAnyFrame));
  PixrGeometry have{};
  IP_CALL(state, wp_readPixrGeometry(state, existing, &have));
  // With a frame of 0 the size must match exactly, so dx and dy come out 0. Otherwise neither can
  // exceed the frame, which is what w_clearOutputFrame relies on. Wanted width 100 against 98
  // gives dx 2; 98 against 100 gives 0.
  const bool fits = have.channels == channels && have.colorSpace == colorSpace &&
                    have.colormap == colormap && have.depth == depth && have.frame == frame &&
                    distance(have.xRes, xRes) <= kResolutionSlack &&
                    distance(have.yRes, yRes) <= kResolutionSlack &&
                    distance(have.width, width) <= frame && distance(have.height, height) <= frame;
  if (!fits) IP_FAIL(state, kIpBadDimensions);
  *dx = width > have.width ? width - have.width : 0;
  *dy = height > have.height ? height - have.height : 0;
  return kIpOk;
}

uint32_t w_clearOutputFrame(IPWState* state, pixr* p, int32_t dx, int32_t dy) {
  // This exit comes before validation, so unframed records, which the next check would refuse,
  // pass through when there is no surplus.
  if (dx < 1 && dy < 1) return kIpOk;
  IP_CALL(state,
          wp_checkPixr(state, p, kPixrByteOrder0, kPixrAnyDepth, kPixrAnyChannels, kPixrFramed));
  if (dx > kPixrFrame || dy > kPixrFrame) IP_FAIL(state, kIpBadParam);
  const int32_t n = p->channelCount;
  for (int32_t c = 0; c < n; ++c) {
    pixr* ch = n == 1 ? p : p->channels[c];
    const int32_t f = ch->frame;
    // data points at the top left corner of the frame, not of the image, so the sizes passed
    // include the frame on both sides.
    IP_CALL(state, i_fillFrameBuffer(state, ch->data, ch->width + 2 * f, ch->height + 2 * f,
                                     ch->bytesPerLine, ch->depth, dx, dy));
  }
  return kIpOk;
}
