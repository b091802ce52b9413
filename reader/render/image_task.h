// image_task.h: tasks through which rows leave or enter an image of the imaging API.
//
// A line reader delivers an image's rows into a caller's buffer in the caller's layout (stride,
// channel order, polarity, direction, byte order); a line writer takes rows from the caller
// into an image.  A task refers to its image without owning it: the image outlives the task.
//
//   TaskFlag, RowTransformFn, SwapRowWordsRounded, SwapRowWords, InvertRowWords, SwapAndInvertRow,
//   ChooseRowTransform, ResolveChannelArgument, ImageTask, PixrLineReader, PlaneLineWriter,
//   RegionReader, FindTask
//
// Notes
//   1. Interleaved RGB rows are red, green, blue with flag 1 (kTaskKeepOrder) and blue, green,
//      red without it, for readers and writers alike.
//   2. The caller's stride must hold one delivered row (whole words with kTaskSwapWords); a
//      read or write with a shorter one is refused before any row is touched.  A stride that is not
//      a multiple of 4 goes through a word-aligned bounce row (the library writes whole 32-bit
//      words) and exactly min(stride, bounce row) bytes are copied per line.
//   3. A line range outside the image is refused (ZK_RESULT_BADPARAM, recorded) before any row
//      is read or written.

#ifndef MRC_READER_IMAGETASK_H_
#define MRC_READER_IMAGETASK_H_

#include <cstdint>

#include "imagelib/rows.h"
#include "reader/common/vu_records.h"
#include "reader/images/image.h"
#include "reader/images/imaging_instance.h"

struct pixr;

// The flag word of readers and writers.
enum TaskFlag : uint32_t {
  kTaskKeepOrder = 1,   // interleaved rows red, green, blue (else blue, green, red)
  kTaskBottomUp = 2,    // the first line is the image's last row
  kTaskPolarity = 4,    // rows are inverted when exactly one of (depth 1) and (this bit) holds
  kTaskPlanar = 8,      // a multi-channel image is read channel by channel
  kTaskSwapWords = 16,  // byte-swap each 32-bit word; a writer also clears the frame at its end
};

// ---- row transforms (row, byte count) ----
using RowTransformFn = void (*)(uint8_t* row, uint32_t bytes);
// Reverses the bytes of each 32-bit word; the count is rounded up to whole words.
void SwapRowWordsRounded(uint8_t* row, uint32_t bytes);
// Reverses the bytes of every whole 32-bit word of the first length bytes; of a tail of 2 or 3
// bytes the first and the last are exchanged.
void SwapRowWords(uint8_t* row, uint32_t length);
// Complements count / 4 words, then the remaining bytes.
void InvertRowWords(uint8_t* row, uint32_t bytes);
// Swaps, then complements the whole words the swapped row occupies.
void SwapAndInvertRow(uint8_t* row, uint32_t bytes);
RowTransformFn ChooseRowTransform(uint32_t flags, bool interleaved, bool inverted);

// The channel record index a read or write addresses: 0 for interleaved or one-channel images,
// channel 1 to 3 as index 0 to 2 otherwise.  Another channel records ZK_RESULT_BADPARAM and
// answers -1.
int32_t ResolveChannelArgument(ImagingInstance* owner, bool interleaved, pixr* image,
                               uint32_t channel);

// ---- the task base ----

class ImageTask : public ApiObject {
 public:
  explicit ImageTask(ImagingInstance* owner) : ApiObject(owner) {}
  ~ImageTask() override = default;
  ImagingInstance* instance() const { return static_cast<ImagingInstance*>(owner()); }

  // The defaults record ZK_RESULT_NOTIMPLEMENTED and answer the frame's code.
  virtual int32_t ReadLines(uint8_t* buffer, uint32_t channel, uint32_t count);
  virtual int32_t ReadLinesAt(uint8_t* buffer, uint32_t channel, uint32_t first, uint32_t count);
  virtual int32_t WriteLines(const uint8_t* buffer, uint32_t channel, uint32_t count);
  virtual int32_t WriteLinesAt(const uint8_t* buffer, uint32_t channel, uint32_t first,
                               uint32_t count);
  // 1 for tasks whose work image carries a result (a dither state) for VU_GetFinishEx.
  virtual int32_t HasResult() { return 0; }
  // The library image a writer fills; other tasks record ZK_RESULT_NOTIMPLEMENTED.
  virtual int32_t GetImage(pixr** out);
  // The image whose dither state VU_GetFinishEx hands on; NULL when there is none.
  virtual Image* WorkImage() { return nullptr; }

 protected:
  int32_t NotImplemented();
};

// ---- the line reader ----

class PixrLineReader : public ImageTask {
 public:
  PixrLineReader(ImagingInstance* owner, Image* image, uint32_t flags, uint32_t stride);
  ~PixrLineReader() override;

  int32_t ReadLines(uint8_t* buffer, uint32_t channel, uint32_t count) override;
  int32_t ReadLinesAt(uint8_t* buffer, uint32_t channel, uint32_t first, uint32_t count) override;

  uint32_t bounceSize() const { return bounceSize_; }
  uint32_t copyBytes() const { return copyBytes_; }

 protected:
  // For derived readers that set themselves up later.
  explicit PixrLineReader(ImagingInstance* owner) : ImageTask(owner) {}
  void Setup(Image* image, uint32_t flags, uint32_t stride);
  // Reads count lines from row on (upwards when bottom-up); answers a result code, recording
  // failures.
  int32_t ReadLinesCore(uint8_t* buffer, uint32_t channel, int64_t row, uint32_t count);

 private:
  int64_t cursors_[3] = {};
  pixr* source_ = nullptr;
  RowTransformFn transform_ = nullptr;
  Image* plain_ = nullptr;  // a source in the plain-buffer form
  bool interleaved_ = false;
  bool rgbOrder_ = false;
  bool invert_ = false;
  bool bottomUp_ = false;
  bool swapWords_ = false;
  uint32_t stride_ = 0;
  uint8_t* bounce_ = nullptr;  // standard heap
  uint32_t bounceSize_ = 0;
  uint32_t copyBytes_ = 0;
};

// ---- the line writer ----

class PlaneLineWriter final : public ImageTask {
 public:
  PlaneLineWriter(ImagingInstance* owner, Image* image, uint32_t flags, uint32_t stride);
  ~PlaneLineWriter() override;

  int32_t WriteLines(const uint8_t* buffer, uint32_t channel, uint32_t count) override;
  int32_t WriteLinesAt(const uint8_t* buffer, uint32_t channel, uint32_t first,
                       uint32_t count) override;
  int32_t GetImage(pixr** out) override;

  // Every channel's cursor back to its start.
  void ResetCursors();
  // 1 when every row has been written.
  int32_t IsComplete() const;

 private:
  void Setup(Image* image, uint32_t flags, uint32_t stride);
  // With the clear-frame flag: the target's frame cleared to 0 (the destructor's last step).
  void FillFrame();
  int32_t WriteLinesCore(const uint8_t* buffer, uint32_t channel, int64_t row, uint32_t count);

  bool clearFrame_ = false;
  RowTransformFn transform_ = nullptr;
  IpSwapRowFn oneRow_ = nullptr;
  IpPlanesRowFn threeRow_ = nullptr;
  bool interleaved_ = false;
  bool rgbOrder_ = false;
  bool invert_ = false;
  bool bottomUp_ = false;
  bool swapWords_ = false;
  uint32_t stride_ = 0;
  int64_t cursors_[3] = {};
  pixr* target_ = nullptr;
  uint8_t* bounce_ = nullptr;  // standard heap
  uint32_t bounceSize_ = 0;
  uint32_t copyBytes_ = 0;
};

// ---- the region reader ----

// Reads a region of an image in the layout the options give.  When the options ask for the
// image as it is (same type and size, whole output, no value table or palette) it reads the
// image directly; otherwise it renders the region band by band into a work image of the output
// type (cut, scaled and converted) and reads the work image's rows.
class RegionReader final : public PixrLineReader {
 public:
  RegionReader(ImagingInstance* owner, Image* image, uint32_t flags, uint32_t stride,
               uint32_t bandLines, const RenderOptions& options);
  ~RegionReader() override;
  int32_t ReadLines(uint8_t* buffer, uint32_t channel, uint32_t count) override;
  int32_t HasResult() override { return 1; }
  Image* WorkImage() override { return source_; }
  // Renders the next band of the region into the work image.
  int32_t ReadRegionLines();
  bool converting() const { return converting_; }
  const VuRect& region() const { return region_; }

 private:
  Image* source_;
  Image* work_ = nullptr;  // owned
  RenderOptions options_;
  VuRect region_ = {};
  bool converting_ = false;
  bool failed_ = false;
  uint32_t flags_ = 0, stride_ = 0, bandLines_ = 16;
  uint64_t bandY_ = 0;
  uint32_t rowsLeftInBand_ = 0;
  uint64_t rowsLeft_ = 0;
};

// The task with that handle, or NULL.
ImageTask* FindTask(uint32_t id);

#endif  // MRC_READER_IMAGETASK_H_
