// image_task.cpp: the task base, the line reader, the line writer, the region reader and the
// row transforms (see image_task.h).
//
//   SwapRowWordsRounded, SwapRowWords, InvertRowWords, SwapAndInvertRow, ChooseRowTransform,
//   ResolveChannelArgument, ImageTask, PixrLineReader, PlaneLineWriter, RegionReader, FindTask
//
// Notes
//   1. Rows are converted one at a time straight into the caller's buffer; only a stride that
//      is not a multiple of 4 (and, for a writer, a row transform, which must not touch the
//      caller's rows) goes through the bounce row.
//   2. Interleaved conversion picks the byte order of the packed pixels (red first with
//      kTaskKeepOrder) instead of exchanging the image's channel records, so the image is never
//      modified by a read.

#include "reader/render/image_task.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imagelib/pixr.h"
#include "imagelib/wordio.h"

namespace {

// Bytes of one delivered row and of one converted (word-rounded) row.
struct RowGeometry {
  uint64_t delivered;
  uint64_t converted;
};

RowGeometry rowGeometry(bool interleaved, uint32_t width, uint32_t depth) {
  // Interleaved rows count 24 bits a pixel whatever depth says. 13 such pixels deliver 39 bytes
  // and convert to 40; 10 one-bit pixels deliver 2 and convert to 4.
  const uint64_t bits = interleaved ? 24 * uint64_t{width} : uint64_t{width} * depth;
  return RowGeometry{interleaved ? 3 * uint64_t{width} : (bits + 7) / 8, (bits + 31) / 32 * 4};
}

// The channel record idx of p (p itself for a one-channel record).
pixr* channelRecord(ImagingInstance* owner, pixr* p, int32_t idx) {
  pixr* ch = nullptr;
  uint32_t rc = w_getPixrChannel(owner->state(), p, idx, &ch);
  // The error is recorded on the instance and the caller tests the returned pointer for null.
  if (rc != 0) owner->SetLibraryError(rc);
  return ch;
}

uint32_t rowStride(ImagingInstance* owner, pixr* p) {
  int32_t line = 0;
  uint32_t rc = w_getPixrBytesPerLine(owner->state(), p, &line);
  if (rc != 0) owner->SetLibraryError(rc);
  return static_cast<uint32_t>(line);
}

// The bounce row: word-aligned, at least the converted row, zero-filled.
bool makeBounce(ImagingInstance* owner, uint64_t size, uint32_t stride, uint8_t** bounce,
                uint32_t* bounceSize, uint32_t* copyBytes) {
  // Setup can run again on the same task, as RegionReader does after each band, so an earlier
  // bounce row is released first.
  free(*bounce);
  *bounce = nullptr;
  *bounceSize = *copyBytes = 0;
  size = (size + 3) / 4 * 4;
  // The limit keeps the size within a signed 32-bit value before it is narrowed.
  if (size > 0x7FFFFFFFull) {
    owner->SetError(ZK_RESULT_BADPARAM, 0, 0);
    return false;
  }
  *bounce = static_cast<uint8_t*>(calloc(static_cast<size_t>(size), 1));
  if (*bounce == nullptr) {
    owner->SetError(ZK_RESULT_OUTOFMEMORY, 0, 0);
    return false;
  }
  *bounceSize = static_cast<uint32_t>(size);
  *copyBytes = std::min(stride, *bounceSize);
  return true;
}

// Whether count lines from row stay inside an image of height rows.
bool lineRangeInside(int64_t row, uint32_t count, uint32_t height, bool bottomUp) {
  // Bottom-up, row is the first row read and the others lie below it in number: in 10 rows, row 9
  // allows 10 lines and row 4 allows 5. A count of 0 also passes for a cursor that has run off the
  // end, at -1 here or at height in the other direction.
  if (bottomUp) return row < int64_t{height} && row + 1 >= int64_t{count};
  return row >= 0 && row + count <= int64_t{height};
}

// The image row of line first, counted in the reading direction (bottom-up, line 0 is the last
// row), or -1 when first lies past the image.  Top-down, first may be the height itself.
int64_t rowOfLine(uint32_t first, uint32_t height, bool bottomUp) {
  // Bottom-up, line height would work out as row -1, which is the refusal value itself, so it is
  // refused outright.
  if (first > height || (bottomUp && first == height)) return -1;
  return bottomUp ? int64_t{height} - 1 - first : int64_t{first};
}

}  // namespace

// ---- row transforms ----

void SwapRowWordsRounded(uint8_t* row, uint32_t bytes) {
  // Works on whole words and so may touch up to 3 bytes past the given length: 39 bytes are
  // swapped as 40. The buffer must have room for that.
  const uint32_t words = (bytes + 3) / 4;
  for (uint32_t i = 0; i < words; ++i) store32(row + 4 * i, __builtin_bswap32(load32(row + 4 * i)));
}

// Stays within length. Whole words are reversed, and a tail of 2 or 3 bytes is reversed on its own
// by exchanging its ends: with 7 bytes, bytes 4 and 6 change places and byte 5 stays.
void SwapRowWords(uint8_t* row, uint32_t length) {
  const uint32_t words = length / 4;
  for (uint32_t i = 0; i < words; ++i) store32(row + 4 * i, __builtin_bswap32(load32(row + 4 * i)));
  const uint32_t tail = length % 4;
  if (tail >= 2) {
    uint8_t* t = row + 4 * words;
    const uint8_t first = t[0];
    t[0] = t[tail - 1];
    t[tail - 1] = first;
  }
}

void InvertRowWords(uint8_t* row, uint32_t bytes) {
  const uint32_t words = bytes / 4;
  for (uint32_t i = 0; i < words; ++i) store32(row + 4 * i, ~load32(row + 4 * i));
  // The last 1 to 3 bytes are inverted singly, so nothing past the given length changes.
  for (uint32_t i = 4 * words; i < bytes; ++i) row[i] = static_cast<uint8_t>(~row[i]);
}

void SwapAndInvertRow(uint8_t* row, uint32_t bytes) {
  // After the swap the row's bytes are spread over its whole words (the last byte of a
  // 39-byte row lies at 36), so the inversion covers the whole words too.
  SwapRowWordsRounded(row, bytes);
  InvertRowWords(row, (bytes + 3) / 4 * 4);
}

// Inversion is chosen here for interleaved rows alone. For single-plane rows the library's
// converters are told to invert, and doing it here as well would cancel that.
RowTransformFn ChooseRowTransform(uint32_t flags, bool interleaved, bool inverted) {
  const bool invertHere = interleaved && inverted;
  if ((flags & kTaskSwapWords) != 0) return invertHere ? SwapAndInvertRow : SwapRowWordsRounded;
  return invertHere ? InvertRowWords : nullptr;
}

// Turns the caller's channel number, counted from 1, into an index from 0. Interleaved and
// one-plane images have a single cursor, so there the number is ignored and the index is 0.
// Otherwise channel 3 of three planes gives 2, while 0 or 4 records a bad parameter and gives -1.
int32_t ResolveChannelArgument(ImagingInstance* owner, bool interleaved, pixr* image,
                               uint32_t channel) {
  const uint32_t planes = GetImagePlanes(owner, image);
  if (interleaved || planes == 1) return 0;
  if (channel >= 1 && channel <= 3 && channel <= planes) return static_cast<int32_t>(channel - 1);
  owner->SetError(ZK_RESULT_BADPARAM, 0, 0);
  return -1;
}

// ---- ImageTask ----

int32_t ImageTask::NotImplemented() {
  return instance()->SetError(ZK_RESULT_NOTIMPLEMENTED, 0, 0);
}

// The base class refuses all transfers; a task that overrides just the reading calls answers a
// write with this refusal, and the other way round.
int32_t ImageTask::ReadLines(uint8_t*, uint32_t, uint32_t) {
  return NotImplemented();
}

int32_t ImageTask::ReadLinesAt(uint8_t*, uint32_t, uint32_t, uint32_t) {
  return NotImplemented();
}

int32_t ImageTask::WriteLines(const uint8_t*, uint32_t, uint32_t) {
  return NotImplemented();
}

int32_t ImageTask::WriteLinesAt(const uint8_t*, uint32_t, uint32_t, uint32_t) {
  return NotImplemented();
}

int32_t ImageTask::GetImage(pixr** out) {
  // The output is cleared before the refusal, so the caller is not left with a stale pointer.
  if (out != nullptr) *out = nullptr;
  return NotImplemented();
}

ImageTask* FindTask(uint32_t id) {
  return FindHandleAs<ImageTask>(id);
}

// ---- PixrLineReader ----

PixrLineReader::PixrLineReader(ImagingInstance* owner, Image* image, uint32_t flags,
                               uint32_t stride)
    : ImageTask(owner) {
  Setup(image, flags, stride);
}

PixrLineReader::~PixrLineReader() {
  free(bounce_);
}

// Derives the reading state from the image and flags and puts the cursors at the first line. It
// can be called again for another image or for new content of the same one.
void PixrLineReader::Setup(Image* image, uint32_t flags, uint32_t stride) {
  ImagingInstance* owner = instance();
  stride_ = stride;
  // An image without a pixel record is held in its plain form; the flags have no effect on it and
  // ReadLines copies its bytes as they are.
  if (image->library() == nullptr) {
    plain_ = image;
    return;
  }
  source_ = image->library();
  const uint32_t planes = GetImagePlanes(owner, source_);
  const uint32_t depth = GetImageDepth(owner, source_);
  const uint32_t width = GetImageWidth(owner, source_);
  const uint32_t height = GetImageHeight(owner, source_);
  interleaved_ = planes > 1 && (flags & kTaskPlanar) == 0;
  rgbOrder_ = interleaved_ && (flags & kTaskKeepOrder) != 0;
  // An exclusive or: one-bit images are inverted unless kTaskPolarity is set, and deeper images
  // are inverted only when it is set.
  invert_ = (depth == 1) != ((flags & kTaskPolarity) != 0);
  bottomUp_ = (flags & kTaskBottomUp) != 0;
  swapWords_ = (flags & kTaskSwapWords) != 0;
  // Bottom-up reading starts at the last row and counts down to -1.
  for (int64_t& c : cursors_) c = bottomUp_ ? int64_t{height} - 1 : 0;
  transform_ = ChooseRowTransform(flags, interleaved_, invert_);
  const RowGeometry g = rowGeometry(interleaved_, width, depth);
  // A stride that is a multiple of 4 and holds the delivered bytes also holds the whole converted
  // words: 39 bytes need a stride of at least 40, which is the converted size. Other strides could
  // be overrun by the converter, so those rows take the detour.
  if (stride % 4 != 0) {
    const uint64_t aligned = AlignedRowBytes(width, ImageTypeBits(image->type()), 4);
    makeBounce(owner, std::max(aligned, g.converted), stride, &bounce_, &bounceSize_, &copyBytes_);
  }
}

// Reads on from where the channel's last call ended. The channel is resolved here to find its
// cursor, and the shared core does the rest.
int32_t PixrLineReader::ReadLines(uint8_t* buffer, uint32_t channel, uint32_t count) {
  ImagingInstance* owner = instance();
  if (plain_ != nullptr) {
    // The plain-buffer form is copied whole, but never past the lines the caller asked for.
    const uint64_t room = uint64_t{count} * stride_;
    // A plain buffer has no cursor, so each call copies from its beginning.
    const uint64_t n = std::min<uint64_t>(plain_->plainSize(), room);
    if (n != 0 && buffer == nullptr) return owner->SetError(ZK_RESULT_BADPARAM, 0, 0);
    if (n != 0) memcpy(buffer, plain_->plainData(), static_cast<size_t>(n));
    return owner->GetError();
  }
  if (source_ == nullptr) return owner->SetError(ZK_RESULT_INTERNALERROR, 0, 0);
  const int32_t idx = ResolveChannelArgument(owner, interleaved_, source_, channel);
  if (idx < 0) return owner->GetError();
  return ReadLinesCore(buffer, channel, cursors_[idx], count);
}

// Reads from a given line and leaves the cursor after the lines read, so a following ReadLines
// goes on from there. A plain buffer has no pixel record and is refused with an internal error.
int32_t PixrLineReader::ReadLinesAt(uint8_t* buffer, uint32_t channel, uint32_t first,
                                    uint32_t count) {
  ImagingInstance* owner = instance();
  if (source_ == nullptr) return owner->SetError(ZK_RESULT_INTERNALERROR, 0, 0);
  const int64_t row = rowOfLine(first, GetImageHeight(owner, source_), bottomUp_);
  if (row < 0) return owner->SetError(ZK_RESULT_BADPARAM, 0, 0);
  return ReadLinesCore(buffer, channel, row, count);
}

// The common end of both reading calls. It checks the line range and the stride, then converts row
// by row, moving the channel's cursor as it goes. On a library error the rows before it have been
// delivered and the cursor stays on the row that failed.
int32_t PixrLineReader::ReadLinesCore(uint8_t* buffer, uint32_t channel, int64_t row,
                                      uint32_t count) {
  ImagingInstance* owner = instance();
  IPWState* st = owner->state();
  const int32_t idx = ResolveChannelArgument(owner, interleaved_, source_, channel);
  if (idx < 0) return owner->GetError();
  const uint32_t height = GetImageHeight(owner, source_);
  if (!lineRangeInside(row, count, height, bottomUp_) || (count != 0 && buffer == nullptr)) {
    return owner->SetError(ZK_RESULT_BADPARAM, 0, 0);
  }
  const int64_t step = bottomUp_ ? -1 : 1;
  int64_t& cursor = cursors_[idx];
  // The reference ties the loop below to the stored cursor, so progress is kept even when the loop
  // breaks off.
  cursor = row;
  const uint32_t width = GetImageWidth(owner, source_);
  // The interleaved converter takes the whole image and a single plane is its own record; a planar
  // image needs the record of the chosen channel.
  pixr* channelImage = interleaved_ || GetImagePlanes(owner, source_) == 1
                           ? source_
                           : channelRecord(owner, source_, idx);
  if (channelImage == nullptr) return owner->GetError();
  const RowGeometry g = rowGeometry(interleaved_, width, GetImageDepth(owner, channelImage));
  // A stride shorter than one delivered row (whole words when they are swapped) is refused
  // before anything is read.
  if (count != 0 && stride_ < (swapWords_ ? g.converted : g.delivered)) {
    return owner->SetError(ZK_RESULT_BADPARAM, 0, 0);
  }
  const auto rowBytes = static_cast<uint32_t>(g.delivered);
  const uint32_t order = rgbOrder_ ? kPcOrderRgb : kPcOrderBgr;
  uint32_t rc = 0;
  for (uint32_t k = 0; k < count; ++k) {
    // Without a bounce row the conversion and the transform work directly in the caller's buffer.
    uint8_t* dst = bounce_ != nullptr ? bounce_ : buffer;
    const auto r = static_cast<int32_t>(cursor);
    // The interleaved call has no inversion argument, so transform_ does that afterwards; the
    // single-plane call inverts by itself.
    rc = interleaved_ ? w_pixr3ToPcOrdered(st, source_, r, 1, order, dst)
                      : w_pixrToPc(st, channelImage, invert_ ? 1 : 0, r, 1, dst);
    if (rc != 0) break;
    if (transform_ != nullptr) transform_(dst, rowBytes);
    // Copies the smaller of stride and bounce size. With a stride of 39 and a bounce row of 40
    // bytes, 39 are copied and the start of the caller's next row is left alone.
    if (bounce_ != nullptr) memcpy(buffer, bounce_, copyBytes_);
    cursor += step;
    buffer += stride_;
  }
  owner->SetLibraryError(rc);
  return owner->GetError();
}

// ---- PlaneLineWriter ----

PlaneLineWriter::PlaneLineWriter(ImagingInstance* owner, Image* image, uint32_t flags,
                                 uint32_t stride)
    : ImageTask(owner) {
  Setup(image, flags, stride);
}

// The frame is filled here, after the last row write, so the target image must still exist when
// the writer is destroyed.
PlaneLineWriter::~PlaneLineWriter() {
  FillFrame();
  free(bounce_);
}

void PlaneLineWriter::FillFrame() {
  if (!clearFrame_ || target_ == nullptr) return;
  uint32_t rc = w_fillFrame(state(), target_, 0);
  if (rc != 0) instance()->SetLibraryError(rc);
}

// Mirrors the reader's setup for writing: it picks the row converters and decides whether the
// caller's rows need a working copy. The target is borrowed from the image.
void PlaneLineWriter::Setup(Image* image, uint32_t flags, uint32_t stride) {
  ImagingInstance* owner = instance();
  stride_ = stride;
  target_ = image->library();
  if (target_ == nullptr) {
    owner->SetError(ZK_RESULT_INTERNALERROR, 0, 0);
    return;
  }
  const uint32_t planes = GetImagePlanes(owner, target_);
  const uint32_t depth = GetImageDepth(owner, target_);
  const uint32_t width = GetImageWidth(owner, target_);
  interleaved_ = planes > 1 && (flags & kTaskPlanar) == 0;
  rgbOrder_ = interleaved_ && (flags & kTaskKeepOrder) != 0;
  invert_ = (depth == 1) != ((flags & kTaskPolarity) != 0);
  bottomUp_ = (flags & kTaskBottomUp) != 0;
  // The swap flag also asks for the frame fill that the destructor carries out.
  clearFrame_ = (flags & kTaskSwapWords) != 0;
  swapWords_ = clearFrame_;
  // Has to come after target_ and bottomUp_ are set, since both decide where the cursors start.
  ResetCursors();
  transform_ = ChooseRowTransform(flags, interleaved_, invert_);
  // Inversion is requested for single-plane rows alone; for interleaved rows transform_ has it.
  // The three one-plane outputs go to the same member, and the interleaved converter to its own.
  const uint32_t rc =
      w_getPcRowConverter(state(), invert_ && !interleaved_ ? 1 : 0, 0, interleaved_ ? 1 : 0,
                          &oneRow_, &oneRow_, &oneRow_, &threeRow_);
  if (rc != 0) {
    owner->SetLibraryError(rc);
    return;
  }
  const RowGeometry g = rowGeometry(interleaved_, width, depth);
  // A transform changes the row in place, and the caller's rows are const, so it needs the bounce
  // row even when the stride is aligned.
  if (stride % 4 != 0 || transform_ != nullptr) {
    const uint64_t aligned = AlignedRowBytes(width, ImageTypeBits(image->type()), 4);
    makeBounce(owner, std::max(aligned, g.converted), stride, &bounce_, &bounceSize_, &copyBytes_);
  }
}

void PlaneLineWriter::ResetCursors() {
  const uint32_t height = target_ != nullptr ? GetImageHeight(instance(), target_) : 0;
  for (int64_t& c : cursors_) c = bottomUp_ ? int64_t{height} - 1 : 0;
}

// Judges by the cursors: in an image of 100 rows a channel is done at 100 top-down or at -1
// bottom-up. A planar image needs all three channels done, an interleaved one has a single cursor.
// The position decides, so a WriteLinesAt that ends on the last line counts as well.
int32_t PlaneLineWriter::IsComplete() const {
  if (target_ == nullptr) return 0;
  const uint32_t height = GetImageHeight(instance(), target_);
  const int n = interleaved_ || GetImagePlanes(instance(), target_) == 1 ? 1 : 3;
  for (int c = 0; c < n; ++c) {
    if (bottomUp_ ? cursors_[c] >= 0 : cursors_[c] < int64_t{height}) return 0;
  }
  return 1;
}

int32_t PlaneLineWriter::WriteLines(const uint8_t* buffer, uint32_t channel, uint32_t count) {
  ImagingInstance* owner = instance();
  if (target_ == nullptr) return owner->SetError(ZK_RESULT_INTERNALERROR, 0, 0);
  const int32_t idx = ResolveChannelArgument(owner, interleaved_, target_, channel);
  if (idx < 0) return owner->GetError();
  return WriteLinesCore(buffer, channel, cursors_[idx], count);
}

// Moves the channel's cursor to the given line; a following WriteLines goes on after the lines
// written here.
int32_t PlaneLineWriter::WriteLinesAt(const uint8_t* buffer, uint32_t channel, uint32_t first,
                                      uint32_t count) {
  ImagingInstance* owner = instance();
  if (target_ == nullptr) return owner->SetError(ZK_RESULT_INTERNALERROR, 0, 0);
  const int64_t row = rowOfLine(first, GetImageHeight(owner, target_), bottomUp_);
  if (row < 0) return owner->SetError(ZK_RESULT_BADPARAM, 0, 0);
  return WriteLinesCore(buffer, channel, row, count);
}

// The common end of both writing calls. It finds the start address and stride of the planes, then
// converts the caller's rows straight into the image's memory and moves the cursor one row at a
// time.
int32_t PlaneLineWriter::WriteLinesCore(const uint8_t* buffer, uint32_t channel, int64_t row,
                                        uint32_t count) {
  ImagingInstance* owner = instance();
  IPWState* st = owner->state();
  const int32_t idx = ResolveChannelArgument(owner, interleaved_, target_, channel);
  if (idx < 0) return owner->GetError();
  const uint32_t height = GetImageHeight(owner, target_);
  if (!lineRangeInside(row, count, height, bottomUp_) || (count != 0 && buffer == nullptr)) {
    return owner->SetError(ZK_RESULT_BADPARAM, 0, 0);
  }
  const int64_t step = bottomUp_ ? -1 : 1;
  int64_t& cursor = cursors_[idx];
  cursor = row;
  const uint32_t width = GetImageWidth(owner, target_);
  const bool single = GetImagePlanes(owner, target_) == 1;
  // The channel rows written: three for an interleaved image, else the chosen one.
  uint8_t* starts[3] = {};
  uint32_t lines[3] = {};
  const int n = interleaved_ ? 3 : 1;
  // The addresses are collected for all planes before the first row is written, so a plane that
  // cannot be reached leaves the image unchanged.
  for (int c = 0; c < n; ++c) {
    pixr* ch = single ? target_ : channelRecord(owner, target_, interleaved_ ? c : idx);
    if (ch == nullptr) return owner->GetError();
    starts[c] = GetPixrStartAddress(owner, ch);
    lines[c] = rowStride(owner, ch);
    if (starts[c] == nullptr) return owner->GetError();
  }
  const uint32_t depth = GetImageDepth(owner, target_);
  const RowGeometry g = rowGeometry(interleaved_, width, interleaved_ ? 8 : depth);
  // A stride shorter than one row (whole words when they are swapped) is refused before
  // anything is written.
  if (count != 0 && stride_ < (swapWords_ ? g.converted : g.delivered)) {
    return owner->SetError(ZK_RESULT_BADPARAM, 0, 0);
  }
  // The single-plane converter counts in 32-bit words: a row of 10 one-bit pixels is 1 word.
  const auto words = static_cast<int32_t>(g.converted / 4);
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* src = buffer;
    if (bounce_ != nullptr) {
      // At most one stride is read from the caller, so the last row is not read past its end.
      memcpy(bounce_, buffer, copyBytes_);
      if (transform_ != nullptr) transform_(bounce_, static_cast<uint32_t>(g.delivered));
      src = bounce_;
    }
    uint8_t* rows[3] = {};
    // The offset is formed in 64 bits, since row times stride can pass 32 bits in a large image.
    for (int c = 0; c < n; ++c) rows[c] = starts[c] + cursor * int64_t{lines[c]};
    if (interleaved_) {
      // The packed converter puts byte 0 of a pixel into its third plane.
      if (rgbOrder_) {
        // Reversing the planes sends byte 0 to the first plane, for pixels packed red first; the
        // other order sends it to the third.
        threeRow_(st, const_cast<uint8_t*>(src), rows[2], rows[1], rows[0],
                  static_cast<int32_t>(width));
      } else {
        threeRow_(st, const_cast<uint8_t*>(src), rows[0], rows[1], rows[2],
                  static_cast<int32_t>(width));
      }
    } else {
      oneRow_(st, src, rows[0], words);
    }
    cursor += step;
    buffer += stride_;
  }
  return owner->GetError();
}

// Hands out the target while the image keeps it. A null out is answered with the code alone and is
// not recorded on the instance.
int32_t PlaneLineWriter::GetImage(pixr** out) {
  if (out == nullptr) return ZK_RESULT_BADPARAM;
  *out = target_;
  return 0;
}

// ---- RegionReader ----

RegionReader::RegionReader(ImagingInstance* owner, Image* image, uint32_t flags, uint32_t stride,
                           uint32_t bandLines, const RenderOptions& options)
    : PixrLineReader(owner), source_(image), options_(options), flags_(flags), stride_(stride) {
  // The source rectangle is taken in output coordinates, and an empty one stands for the whole
  // output. It is clipped to the output: with 100 columns, x 90 and width 20 leave 10. The start
  // is tested first so that the unsigned subtraction cannot wrap.
  const uint32_t outW = options_.outputWidth, outH = options_.outputHeight;
  const VuRect& s = options_.sourceRect;
  if (s.width == 0 || s.height == 0) {
    region_ = VuRect{0, 0, outW, outH};
  } else {
    region_.x = s.x;
    region_.y = s.y;
    region_.width = s.x >= outW ? 0 : std::min(s.width, outW - s.x);
    region_.height = s.y >= outH ? 0 : std::min(s.height, outH - s.y);
  }
  bool keepPalette = false;
  if (options_.palette != nullptr) {
    if (options_.outputType != kImagePalette4 && options_.outputType != kImagePalette8) {
      failed_ = true;
      owner->SetError(ZK_RESULT_BADPARAM, 0, 0);
      return;
    }
    // A palette matters if the source has palette entries of its own or the given palette differs
    // from the default; otherwise it is dropped below and does not force a conversion.
    keepPalette = PaletteEntries(image->type()) != 0 ||
                  IsDefaultPalette(options_.outputType, options_.palette) == 0;
  }
  if (options_.colorManagement != 0) {
    failed_ = true;
    owner->SetError(ZK_RESULT_COLORDLLNOTFOUND, 0, 0);
    return;
  }
  if (!keepPalette) options_.palette = nullptr;
  // With nothing to convert, scale or crop, the reader works on the image directly and no band
  // image is made.
  converting_ = options_.valueTable != nullptr || keepPalette ||
                options_.outputType != image->type() || outW != image->Width() ||
                outH != image->Height() || region_.x != 0 || region_.y != 0 ||
                region_.width != outW || region_.height != outH;
  if (!converting_) {
    Setup(image, flags, stride);
    return;
  }
  // A region that starts outside the output, or an empty one, renders nothing.
  if (region_.width == 0 || region_.height == 0 || ImageTypeBits(options_.outputType) == 0) {
    failed_ = true;
    owner->SetError(ZK_RESULT_BADPARAM, 0, 0);
    return;
  }
  // Bands have 16 lines unless the caller asks otherwise, and no more than the region has.
  bandLines_ = std::min(bandLines != 0 ? bandLines : 16u, region_.height);
  // Estimates the band at 3 bytes a pixel with a margin of 64 on both sides and refuses more than
  // 2^31 bytes. A width of 10000 with 16 lines gives 10064 x 80 x 3 = 2415360. The factors are
  // widened so that the sums cannot wrap.
  if ((uint64_t{region_.width} + 64) * (uint64_t{bandLines_} + 64) * 3 > (uint64_t{1} << 31)) {
    failed_ = true;
    owner->SetError(ZK_RESULT_OUTOFMEMORY, 0, 0);
    return;
  }
  work_ = new (owner) Image(owner, options_.outputType, region_.width, bandLines_,
                            RoundedDpi(image->XResolution()), RoundedDpi(image->YResolution()));
  if (work_ == nullptr || work_->library() == nullptr) {
    delete work_;
    work_ = nullptr;
    failed_ = true;
    owner->SetError(ZK_RESULT_OUTOFMEMORY, 0, 0);
    return;
  }
  // bandY_ is the output row of the next band and rowsLeft_ the rows still owed to the caller.
  bandY_ = region_.y;
  rowsLeft_ = region_.height;
  Setup(work_, flags, stride);
}

// The base destructor runs afterwards and frees the bounce row without using the pointer into the
// deleted image.
RegionReader::~RegionReader() {
  delete work_;
}

// Renders the next band of the region into work_ and sets the reader up on it again. The counters
// move only after the rendering has succeeded.
int32_t RegionReader::ReadRegionLines() {
  ImagingInstance* in = instance();
  const uint64_t end = uint64_t{region_.y} + region_.height;
  // The last band takes what is left: 40 rows in bands of 16 go as 16, 16 and 8.
  const auto rows = static_cast<uint32_t>(std::min<uint64_t>(bandLines_, end - bandY_));
  const uint32_t outW = options_.outputWidth, outH = options_.outputHeight;
  // The part of the source the window covers (point-sampling positions).
  const uint64_t sw = source_->Width(), sh = source_->Height();
  // Scales output positions to source positions, rounding down. With 250 source columns for 100
  // output columns, x 10 and width 20 cover source columns 25 up to 75.
  const uint64_t x0 = uint64_t{region_.x} * sw / outW, y0 = bandY_ * sh / outH;
  const uint64_t x1 = (uint64_t{region_.x} + region_.width) * sw / outW;
  const uint64_t y1 = (bandY_ + rows) * sh / outH;
  // When enlarging, both ends can fall on the same source pixel: output row 16 alone, at 100
  // source rows for 400, gives 4 and 4. The minimum of 1 keeps the part from being empty.
  const VuRect part{static_cast<uint32_t>(x0), static_cast<uint32_t>(y0),
                    static_cast<uint32_t>(std::max<uint64_t>(x1 - x0, 1)),
                    static_cast<uint32_t>(std::max<uint64_t>(y1 - y0, 1))};
  // source_ is this class's own member, the image given to the constructor; the base reader keeps
  // its own pointer to the band image's pixels.
  source_->RenderRegion(part, work_, region_.x, static_cast<uint32_t>(bandY_), outW, outH,
                        options_.flags, options_.valueTable, options_.palette);
  if (IsFailureResult(in->GetError()) != 0) return in->GetError();
  rowsLeftInBand_ = rows;
  bandY_ += rows;
  // Puts the cursors back to their start, as they stand at the end of the previous band.
  Setup(work_, flags_, stride_);
  return in->GetError();
}

// Delivers up to count rows, rendering a new band whenever the current one is used up. From a
// region of 40 rows in bands of 16, a first call for 20 takes 16 and then 4, leaving 12 in the
// second band. A count beyond the region gets the rows that remain.
int32_t RegionReader::ReadLines(uint8_t* buffer, uint32_t channel, uint32_t count) {
  ImagingInstance* in = instance();
  // The constructor has already recorded the particular reason; later calls report an internal
  // error.
  if (failed_) return in->SetError(ZK_RESULT_INTERNALERROR, 0, 0);
  if (!converting_) return PixrLineReader::ReadLines(buffer, channel, count);
  if (rowsLeft_ == 0 || count == 0) return in->SetError(ZK_RESULT_ENDOFDATA, 0, 0);
  uint32_t copied = 0;
  while (copied < count && rowsLeft_ > 0) {
    if (rowsLeftInBand_ == 0 && IsFailureResult(ReadRegionLines()) != 0) return in->GetError();
    // Limited by the band, the region and the caller's request, so the base read stays within the
    // rendered rows.
    const auto n = static_cast<uint32_t>(
        std::min<uint64_t>({rowsLeftInBand_, rowsLeft_, uint64_t{count - copied}}));
    if (IsFailureResult(PixrLineReader::ReadLines(buffer, channel, n)) != 0) {
      return in->GetError();
    }
    // Widened to 64 bits before the product, as rows times stride can pass 32 bits.
    buffer += uint64_t{n} * stride_;
    copied += n;
    rowsLeftInBand_ -= n;
    rowsLeft_ -= n;
  }
  return in->GetError();
}
