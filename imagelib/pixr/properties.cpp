// properties.cpp: properties, channels, validation and geometry of pixr records.
//
// Every image operation validates its records first with wp_checkPixr.  Getters validate (any
// byte order, any depth the validator knows, 1 or 3 channels, either frame) and read the
// one-channel record or the representative channel of a multi-channel one; setters validate and
// write the record or every channel.
//
//   wp_checkPixr, wp_getRefChannel, w_getPixrRefChannel, w_getPixrChannelCount,
//   w_setPixrChannelCount, w_getPixrChannel, w_setPixrChannel,
//   w_getPixrWidth ... w_setPixrBuffer (the property pairs), w_getPixrImageStart,
//   w_getPixrFramedWidth, w_getPixrFramedHeight, w_getPixrNaturalBytesPerLine,
//   w_getPixrBufferSize, w_getPixrImageInfo, w_getPixrRowAddress, wp_calcLineSizes,
//   wp_calcDataOffset
//
// Notes:
//  1. The representative channel of a three-channel record is channel 1 when channel 0 holds
//     red (colour space 1 or 2), else channel 0: for RGB the green plane carries the geometry.
//  2. The validator also refuses a multi-channel record with a null channel pointer (1003), so
//     that operations may walk every channel it admits.

#include "imagelib/pixr.h"

namespace {

// Functions here check a record's header and then read or write its fields. Getters go through
// fieldsOf, which polls for an abort, validates and picks one channel to speak for all; most
// setters go through setField, which writes every channel so that they stay alike. In a
// multi-channel record the outer header supplies only the channel count and pointers, and the
// geometry lives in the channels. Setters change the named field alone, so after a change of size,
// depth or frame the buffer, data pointer and line length stay stale until w_resizePixr recomputes
// them.
const char kUnitFile[] = IP_UNIT_FILE("props2");

constexpr uint32_t kAnyByteOrder = kPixrAnyByteOrder;

// Validates p for a property function and picks the record that holds its fields.  Part of
// its caller's level: the caller reports what this answers.
uint32_t fieldsOf(IPWState* state, pixr* p, pixr** fields) {
  // The poll comes first, so a pending abort is answered even when p is null or malformed.
  uint32_t rc = ip_yieldCheck(state);
  if (rc == kIpOk) {
    rc = wp_checkPixr(state, p, kAnyByteOrder, kPixrAnyDepth, kPixrAnyChannels, kPixrAnyFrame);
  }
  if (rc != kIpOk) return rc;
  *fields = p;
  // wp_getRefChannel refuses one-channel records, so it is called only for the others; a
  // one-channel record is its own field holder.
  if (p->channelCount != 1) {
    rc = ip_yieldCheck(state);
    if (rc == kIpOk) rc = wp_getRefChannel(state, p, fields);
  }
  return rc;
}

// Runs fieldsOf and reports its failure once, under the calling line.
#define IP_FIELDS(state, p, f)                               \
  do {                                                       \
    uint32_t ipFieldsCode_ = fieldsOf((state), (p), (f));    \
    if (ipFieldsCode_ != 0) IP_FAIL((state), ipFieldsCode_); \
  } while (0)

// A getter: null output 118, then validation, then the read.
template <typename T, typename Read>
uint32_t getField(IPWState* state, pixr* p, T* out, Read read) {
  if (out == nullptr) IP_FAIL(state, kIpNullPointer);
  pixr* f = nullptr;
  IP_FIELDS(state, p, &f);
  *out = read(f);
  return kIpOk;
}

// A setter: validation, then the write to the record or to each of its channels.
template <typename Write>
uint32_t setField(IPWState* state, pixr* p, Write write) {
  // Validation judges the record as it stands before the write. The new value is first seen by the
  // validator on the next call.
  IP_CALL(state,
          wp_checkPixr(state, p, kAnyByteOrder, kPixrAnyDepth, kPixrAnyChannels, kPixrAnyFrame));
  if (p->channelCount == 1) {
    write(p);
  } else {
    // No null test is needed in the loop: the validator has already refused a record with a null
    // channel.
    for (int32_t c = 0; c < p->channelCount; ++c) write(p->channels[c]);
  }
  return kIpOk;
}

// A depth outside this list gives 0, which wp_checkPixr refuses whatever mask the caller passed.
uint32_t depthBit(int32_t depth) {
  switch (depth) {
    case 1:
      return kPixrDepth1;
    case 2:
      return kPixrDepth2;
    case 4:
      return kPixrDepth4;
    case 8:
      return kPixrDepth8;
    case 10:
      return kPixrDepth10;
    case 12:
      return kPixrDepth12;
    case 16:
      return kPixrDepth16;
    default:
      return 0;
  }
}

}  // namespace

// ---- validation and channels ----

uint32_t wp_checkPixr(IPWState* state, pixr* p, uint32_t byteOrderMask, uint32_t depthMask,
                      uint32_t channelMask, uint32_t frameMask) {
  // The tests run in a fixed order: null, channel count, channel pointers, depth, frame, byte
  // order. A record with several mismatches answers the code of the first.
  if (p == nullptr) IP_FAIL(state, kIpPixrNull);
  // Only counts 1 and 3 have a bit. A two-channel record, which w_combineChannels can build, is
  // therefore refused by every function that validates.
  const uint32_t channelBit = p->channelCount == 1   ? kPixrOneChannel
                              : p->channelCount == 3 ? kPixrThreeChannels
                                                     : 0;
  if (channelBit == 0 || (channelMask & channelBit) == 0) IP_FAIL(state, kIpPixrChannels);
  pixr* c = p;
  if (p->channelCount != 1) {
    for (int32_t i = 0; i < p->channelCount; ++i) {
      if (p->channels[i] == nullptr) IP_FAIL(state, kIpPixrNull);
    }
    IP_CALL(state, wp_getRefChannel(state, p, &c));
    if (c == nullptr) IP_FAIL(state, kIpPixrNull);
  }
  // Depth, frame and byte order are tested on the representative channel only. Code that attaches
  // channels one by one must keep the others equal to it.
  const uint32_t d = depthBit(c->depth);
  if (d == 0 || (depthMask & d) == 0) IP_FAIL(state, kIpPixrDepth);
  const uint32_t f = c->frame == 0 ? kPixrUnframed : c->frame == kPixrFrame ? kPixrFramed : 0;
  // The same code is answered whether a frame is missing or present but unwanted.
  if (f == 0 || (frameMask & f) == 0) IP_FAIL(state, kIpPixrNeedsFrame);
  const uint32_t b = c->byteOrder == 0 ? kPixrByteOrder0 : c->byteOrder == 1 ? kPixrByteOrder1 : 0;
  if (b == 0 || (byteOrderMask & b) == 0) IP_FAIL(state, kIpPixrByteOrder);
  return kIpOk;
}

// This must not call wp_checkPixr, which itself calls it and would recurse without end. It can
// answer a null channel, so callers that have not validated the record must test the result.
uint32_t wp_getRefChannel(IPWState* state, pixr* p, pixr** channel) {
  if (channel == nullptr) IP_FAIL(state, kIpNullPointer);
  if (p == nullptr) IP_FAIL(state, kIpPixrNull);
  if (p->channelCount <= 1 || p->channelCount > kPixrMaxChannels) IP_FAIL(state, kIpInternal);
  const pixr* first = p->channels[0];
  // A null channel 0 selects index 0, so the null is handed back rather than read through.
  const int32_t index =
      first != nullptr && (first->colorSpace == 1 || first->colorSpace == 2) ? 1 : 0;
  if (index >= p->channelCount) IP_FAIL(state, kIpInternal);
  *channel = p->channels[index];
  return kIpOk;
}

// The answer points into p, or is p itself for one channel; it is not a new record and must not be
// destroyed separately.
uint32_t w_getPixrRefChannel(IPWState* state, pixr* p, pixr** channel) {
  if (channel == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state,
          wp_checkPixr(state, p, kAnyByteOrder, kPixrAnyDepth, kPixrAnyChannels, kPixrAnyFrame));
  if (p->channelCount == 1) {
    *channel = p;
    return kIpOk;
  }
  IP_CALL(state, wp_getRefChannel(state, p, channel));
  return kIpOk;
}

// The count is read without validation, so it can also be asked of a record the validator would
// refuse.
uint32_t w_getPixrChannelCount(IPWState* state, pixr* p, int32_t* count) {
  if (p == nullptr) IP_FAIL(state, kIpPixrNull);
  if (count == nullptr) IP_FAIL(state, kIpNullPointer);
  *count = p->channelCount;
  return kIpOk;
}

// Only the count changes; channel pointers are neither cleared nor released. When a record is put
// together by hand the count comes first, because w_setPixrChannel checks its index against it,
// and the record passes validation only once each slot is filled.
uint32_t w_setPixrChannelCount(IPWState* state, pixr* p, int32_t count) {
  if (p == nullptr) IP_FAIL(state, kIpPixrNull);
  if (count < 1 || count > kPixrMaxChannels) IP_FAIL(state, kIpBadParam);
  p->channelCount = static_cast<uint16_t>(count);
  return kIpOk;
}

uint32_t w_getPixrChannel(IPWState* state, pixr* p, int32_t index, pixr** channel) {
  if (channel == nullptr) IP_FAIL(state, kIpNullPointer);
  if (p == nullptr) IP_FAIL(state, kIpPixrNull);
  if (index < 0 || index >= p->channelCount) IP_FAIL(state, kIpBadParam);
  *channel = p->channelCount == 1 ? p : p->channels[index];
  return kIpOk;
}

// The old pointer in the slot is overwritten without being released, so fetch it first if it is
// still needed. Null is accepted and empties the slot, after which the validator refuses the
// record.
uint32_t w_setPixrChannel(IPWState* state, pixr* p, int32_t index, pixr* channel) {
  if (p == nullptr) IP_FAIL(state, kIpPixrNull);
  // A one-channel record has no slots to set, since it is its own channel. The second upper bound
  // keeps the index inside the array even if the stored count is larger.
  if (p->channelCount == 1 || index < 0 || index >= p->channelCount || index >= kPixrMaxChannels) {
    IP_FAIL(state, kIpBadParam);
  }
  p->channels[index] = channel;
  return kIpOk;
}

// ---- property pairs ----

uint32_t w_getPixrWidth(IPWState* state, pixr* p, int32_t* width) {
  return getField(state, p, width, [](pixr* f) { return f->width; });
}
// Neither the buffer nor the line length follows the new width. Call w_resizePixr afterwards,
// which reads the new value and reallocates.
uint32_t w_setPixrWidth(IPWState* state, pixr* p, int32_t width) {
  if (width < 0) IP_FAIL(state, kIpBadParam);
  return setField(state, p, [=](pixr* f) { f->width = width; });
}
uint32_t w_getPixrHeight(IPWState* state, pixr* p, int32_t* height) {
  return getField(state, p, height, [](pixr* f) { return f->height; });
}
uint32_t w_setPixrHeight(IPWState* state, pixr* p, int32_t height) {
  if (height < 0) IP_FAIL(state, kIpBadParam);
  return setField(state, p, [=](pixr* f) { f->height = height; });
}
uint32_t w_getPixrDepth(IPWState* state, pixr* p, int32_t* depth) {
  return getField(state, p, depth, [](pixr* f) { return f->depth; });
}
uint32_t w_setPixrDepth(IPWState* state, pixr* p, int32_t depth) {
  if (depth < 1) IP_FAIL(state, kIpBadParam);
  return setField(state, p, [=](pixr* f) { f->depth = depth; });
}
uint32_t w_getPixrFrame(IPWState* state, pixr* p, int32_t* frame) {
  return getField(state, p, frame, [](pixr* f) { return f->frame; });
}
// data stays where it was, so the image start computed from it moves by the change in frame until
// w_resizePixr lays the buffer out again.
uint32_t w_setPixrFrame(IPWState* state, pixr* p, int32_t frame) {
  if (frame < 0) IP_FAIL(state, kIpBadParam);
  return setField(state, p, [=](pixr* f) { f->frame = frame; });
}
uint32_t w_getPixrBytesPerLine(IPWState* state, pixr* p, int32_t* bytesPerLine) {
  return getField(state, p, bytesPerLine, [](pixr* f) { return f->bytesPerLine; });
}
// Row addressing uses this stored length at once, while w_getPixrNaturalBytesPerLine keeps
// answering the one computed from the geometry.
uint32_t w_setPixrBytesPerLine(IPWState* state, pixr* p, int32_t bytesPerLine) {
  return setField(state, p, [=](pixr* f) { f->bytesPerLine = bytesPerLine; });
}
uint32_t w_getPixrResolution(IPWState* state, pixr* p, uint32_t* xRes, uint32_t* yRes) {
  // Both outputs are required, even from a caller that wants just one of the two.
  if (xRes == nullptr || yRes == nullptr) IP_FAIL(state, kIpNullPointer);
  pixr* f = nullptr;
  IP_FIELDS(state, p, &f);
  *xRes = f->xRes;
  *yRes = f->yRes;
  return kIpOk;
}
uint32_t w_setPixrResolution(IPWState* state, pixr* p, uint32_t xRes, uint32_t yRes) {
  return setField(state, p, [=](pixr* f) {
    f->xRes = xRes;
    f->yRes = yRes;
  });
}
uint32_t w_getPixrColorSpace(IPWState* state, pixr* p, uint32_t* colorSpace) {
  return getField(state, p, colorSpace, [](pixr* f) { return f->colorSpace; });
}
// On a three-channel record this can also change the representative channel: going from 3 to 1
// moves it from channel 0 to channel 1.
uint32_t w_setPixrColorSpace(IPWState* state, pixr* p, uint32_t colorSpace) {
  return setField(state, p, [=](pixr* f) { f->colorSpace = colorSpace; });
}
uint32_t w_getPixrByteOrder(IPWState* state, pixr* p, uint32_t* byteOrder) {
  return getField(state, p, byteOrder, [](pixr* f) { return f->byteOrder; });
}
// Only the flag changes; the pixel bytes are not reordered. A record set to 1 is then refused by
// w_checkPixrReuse.
uint32_t w_setPixrByteOrder(IPWState* state, pixr* p, uint32_t byteOrder) {
  if (byteOrder > 1) IP_FAIL(state, kIpBadParam);
  return setField(state, p, [=](pixr* f) { f->byteOrder = byteOrder; });
}
// No hold is taken for the caller: the pointer is good only while the record, or another holder,
// keeps the colormap.
uint32_t w_getPixrColormap(IPWState* state, pixr* p, PixrColormap** colormap) {
  return getField(state, p, colormap, [](pixr* f) { return f->colormap; });
}

uint32_t w_setPixrColormap(IPWState* state, pixr* p, PixrColormap* colormap) {
  IP_CALL(state,
          wp_checkPixr(state, p, kAnyByteOrder, kPixrAnyDepth, kPixrAnyChannels, kPixrAnyFrame));
  const int32_t n = p->channelCount == 1 ? 1 : p->channelCount;
  pixr** records = p->channelCount == 1 ? &p : p->channels;
  // All channels are tested before any is written, so a refusal leaves the record and the hold
  // count unchanged. An existing colormap is never replaced.
  for (int32_t c = 0; c < n; ++c) {
    if (records[c]->colormap != nullptr) IP_FAIL(state, kIpPixrColormap);
  }
  // Null does not detach anything: it succeeds only on a record that has no colormap already.
  if (colormap == nullptr) return kIpOk;
  // One hold per channel, so a three-channel record adds 3. Destruction drops one per channel,
  // which brings the count back level.
  for (int32_t c = 0; c < n; ++c) {
    records[c]->colormap = colormap;
    i_holdColormap(colormap);
  }
  return kIpOk;
}

uint32_t w_getPixrData(IPWState* state, pixr* p, uint8_t** data) {
  return getField(state, p, data, [](pixr* f) { return f->data; });
}
uint32_t w_setPixrData(IPWState* state, pixr* p, uint8_t* data) {
  // One pointer cannot serve several planes, so a multi-channel record is refused; set each
  // channel's record instead. Other records in the same ring keep their old pointer.
  IP_CALL(state,
          wp_checkPixr(state, p, kAnyByteOrder, kPixrAnyDepth, kPixrOneChannel, kPixrAnyFrame));
  p->data = data;
  return kIpOk;
}
uint32_t w_getPixrBuffer(IPWState* state, pixr* p, uint8_t** buffer) {
  return getField(state, p, buffer, [](pixr* f) { return f->buffer; });
}
// The previous buffer is not freed, and neither data nor the ring is adjusted. Once the record is
// alone in its ring, w_destroyPixr frees whatever pointer is stored here.
uint32_t w_setPixrBuffer(IPWState* state, pixr* p, uint8_t* buffer) {
  IP_CALL(state,
          wp_checkPixr(state, p, kAnyByteOrder, kPixrAnyDepth, kPixrOneChannel, kPixrAnyFrame));
  p->buffer = buffer;
  return kIpOk;
}

// ---- geometry ----

uint32_t w_getPixrImageStart(IPWState* state, pixr* p, uint8_t** start) {
  return getField(state, p, start, [](pixr* f) {
    // Skips the top frame rows and then the left frame, the reverse of the step by which a new
    // header derives data. Multiplying before dividing matters below 8 bits, where depth / 8 alone
    // would be 0 and lose the left frame. Without a frame the result is data itself.
    return f->data + int64_t{f->frame} * f->bytesPerLine + int64_t{f->frame} * f->depth / 8;
  });
}
uint32_t w_getPixrFramedWidth(IPWState* state, pixr* p, int32_t* framedWidth) {
  return getField(state, p, framedWidth, [](pixr* f) { return f->width + 2 * f->frame; });
}
uint32_t w_getPixrFramedHeight(IPWState* state, pixr* p, int32_t* framedHeight) {
  return getField(state, p, framedHeight, [](pixr* f) { return f->height + 2 * f->frame; });
}

uint32_t w_getPixrNaturalBytesPerLine(IPWState* state, pixr* p, int32_t* bytesPerLine) {
  if (bytesPerLine == nullptr) IP_FAIL(state, kIpNullPointer);
  pixr* f = nullptr;
  IP_FIELDS(state, p, &f);
  uint32_t size = 0;
  // The length is worked out afresh from the geometry and can differ from the stored one, for
  // instance in a reference record that copied its source's rows.
  IP_CALL(state,
          wp_calcLineSizes(state, f->width, f->height, f->depth, f->frame, bytesPerLine, &size));
  return kIpOk;
}

uint32_t w_getPixrBufferSize(IPWState* state, pixr* p, uint32_t* size) {
  if (size == nullptr) IP_FAIL(state, kIpNullPointer);
  pixr* f = nullptr;
  IP_FIELDS(state, p, &f);
  int32_t line = 0;
  uint32_t whole = 0;
  IP_CALL(state, wp_calcLineSizes(state, f->width, f->height, f->depth, f->frame, &line, &whole));
  // Fits: the natural line times the framed height is below the whole buffer's size.
  *size = static_cast<uint32_t>(int64_t{line} * (int64_t{f->height} + 2 * f->frame));
  return kIpOk;
}

uint32_t w_getPixrImageInfo(IPWState* state, pixr* p, uint8_t** starts, int32_t* bytesPerLine,
                            int32_t* width, int32_t* height) {
  pixr* f = nullptr;
  IP_FIELDS(state, p, &f);
  // Each output is optional. starts needs room for one entry per channel, so 3 for a three-channel
  // record, while the other values come from the representative channel alone.
  if (starts != nullptr) {
    const int32_t n = p->channelCount;
    for (int32_t c = 0; c < n; ++c) {
      pixr* ch = n == 1 ? p : p->channels[c];
      IP_CALL(state, w_getPixrImageStart(state, ch, &starts[c]));
    }
  }
  if (bytesPerLine != nullptr) *bytesPerLine = f->bytesPerLine;
  if (width != nullptr) *width = f->width;
  if (height != nullptr) *height = f->height;
  return kIpOk;
}

uint32_t w_getPixrRowAddress(IPWState* state, pixr* p, int32_t row, uint8_t** address) {
  if (p == nullptr || address == nullptr) IP_FAIL(state, kIpNullPointer);
  pixr* f = nullptr;
  IP_FIELDS(state, p, &f);
  // Rows count from the first image row, so frame rows cannot be addressed and an image of height
  // 0 has no valid row.
  if (row < 0 || row >= f->height) IP_FAIL(state, kIpRangeError);
  uint8_t* start = nullptr;
  IP_CALL(state, w_getPixrImageStart(state, p, &start));
  if (start == nullptr) IP_FAIL(state, kIpNoImageData);
  *address = start + int64_t{row} * f->bytesPerLine;
  return kIpOk;
}

// Allocation, header filling, resizing and the size queries all take their layout from here. They
// must keep doing so, or a header would describe rows its buffer was not sized for.
uint32_t wp_calcLineSizes(IPWState* state, int32_t width, int32_t height, int32_t depth,
                          int32_t frame, int32_t* bytesPerLine, uint32_t* bufferSize) {
  if (bytesPerLine == nullptr || bufferSize == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, i_calcLineSizes(state, width, height, depth, frame, bytesPerLine, bufferSize));
  return kIpOk;
}

// The offset runs from the buffer's start to the first image pixel, and callers step back over the
// frame to get data. The buffer address is an input, so w_resizePixr asks again after reallocating
// instead of keeping the old offset.
uint32_t wp_calcDataOffset(IPWState* state, const void* buffer, int32_t bytesPerLine, int32_t depth,
                           int32_t frame, int32_t* offset) {
  if (offset == nullptr) IP_FAIL(state, kIpNullPointer);
  IP_CALL(state, i_calcDataOffset(state, buffer, bytesPerLine, depth, frame, offset));
  return kIpOk;
}
