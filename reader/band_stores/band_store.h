// band_store.h: band stores, a band of image rows that callers fill and read in their own row
// format.
//
// A caller row is stride bytes.  The flags say how caller rows relate to the store: inverted,
// byte streams (each 32-bit word byte-reversed between caller and store) or library words,
// three-byte pixels in channel order 0, 1, 2 or 2, 1, 0, and bottom-up.  PixrBandStore keeps the
// band in a framed library image; MemoryBandStore keeps it in a block of its own, stride bytes a
// row.  The virtual operations are the family's slots in their fixed order.
//
//   BandStoreResult, BandStoreFlag, RowBytes, MapLibraryCode, ReverseRows, BandStore,
//   PixrBandStore, MemoryBandStore
//
// Notes
//   1. Rows are clipped to the band in every slot: a first row at or past the height does
//      nothing and answers success; a count that runs past the last row is cut there.
//   2. Sizes are 64-bit: a store of stride x height bytes never wraps.
//   3. PutRowsChecked takes the caller's stride as its key: rows laid out for another stride
//      are refused (kBandBadArgument) rather than silently dropped.

#ifndef MRC_READER_BAND_STORES_BAND_STORE_H_
#define MRC_READER_BAND_STORES_BAND_STORE_H_

#include <cstdint>

#include "imagelib/ipwstate.h"

struct pixr;

enum BandStoreResult : uint32_t {
  kBandOk = 0,
  kBandLibraryError = 1,  // the image library failed (also: not supported)
  kBandNoMemory = 2,
  kBandBadArgument = 3,  // bad argument or unsupported format
};

enum BandStoreFlag : uint32_t {
  kBandInvert = 1,
  kBandByteStream = 2,    // caller rows are byte streams; clear: library words
  kBandChannelOrder = 4,  // three-byte pixels in channel order 0, 1, 2 (else 2, 1, 0)
  kBandBottomUp = 8,
};

// Bytes of a row of width pixels of bits each, rounded up to a multiple of align bytes.
uint64_t RowBytes(uint32_t width, uint32_t bits, uint32_t align);
// The family's code for an image-library code: kIpOk to kBandOk, kIpNoMemory to kBandNoMemory, any
// other to kBandLibraryError.
uint32_t MapLibraryCode(uint32_t code);
// Swaps rows i and count - 1 - i of count rows stride bytes apart; kBandNoMemory when the temporary
// row cannot be allocated.
uint32_t ReverseRows(uint8_t* rows, uint32_t count, uint64_t stride);

class BandStore {
 public:
  BandStore() = default;
  BandStore(const BandStore&) = delete;
  BandStore& operator=(const BandStore&) = delete;

  // slot 0
  virtual ~BandStore();
  // slot 1: takes a caller's buffer as the store; the base stores the sizes and flags
  // (kBandLibraryError when width, height, bits, stride or buffer is 0).
  virtual uint32_t Attach(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride,
                          uint32_t xRes, uint32_t yRes, void* buffer, uint32_t flags);
  // slot 2: makes a store of its own; the base stores the sizes and flags (kBandLibraryError when
  // any of the first four is 0).
  virtual uint32_t Create(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride,
                          uint32_t flags);
  // slot 3
  virtual uint32_t Free();
  // slot 4: PutRows when key is the store's stride.
  virtual uint32_t PutRowsChecked(const uint8_t* rows, uint32_t first, uint32_t count,
                                  uint32_t key) = 0;
  // slot 5: count caller rows into the band from row first on.
  virtual uint32_t PutRows(const uint8_t* rows, uint32_t first, uint32_t count) = 0;
  // slot 6: count band rows from row first on into the caller's rows.
  virtual uint32_t GetRows(uint8_t* rows, uint32_t first, uint32_t count) = 0;
  // slot 7
  virtual uint32_t ClearRows(uint32_t first, uint32_t count) = 0;
  // slot 8: the first image pixel of every channel.
  virtual uint32_t GetPlaneStarts(uint8_t** out) = 0;
  // slot 9
  virtual uint64_t BytesPerLine() = 0;
  // slot 10
  virtual uint64_t BandBytes() = 0;
  // slot 11
  virtual void SetInvert(bool on) = 0;
  // slot 12: the memory block of a memory store, else NULL.
  virtual uint8_t* StoreMemory() = 0;
  // slot 13: the library image of an image store, else NULL.
  virtual pixr* StoreImage() = 0;

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t bitsPerPixel() const { return bitsPerPixel_; }
  uint32_t stride() const { return stride_; }
  uint32_t flags() const { return flags_; }
  bool allocated() const { return allocated_; }

 protected:
  void ClearSettings();
  // Stores the sizes and flags; kBandLibraryError when width, height, bits or stride is 0.
  uint32_t StoreSettings(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride,
                         uint32_t flags);
  // The rows of [first, first + count) that lie in the band.
  uint32_t ClippedCount(uint32_t first, uint32_t count) const;

  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t bitsPerPixel_ = 0;
  uint32_t stride_ = 0;
  bool allocated_ = false;
  uint32_t flags_ = 0;
};

// The band in a framed library image: one channel of 1, 4 or 8 bits, or three 8-bit channels
// for 24 bits per pixel.
class PixrBandStore : public BandStore {
 public:
  explicit PixrBandStore(IPWState* state) : state_(state) {}
  ~PixrBandStore() override;

  uint32_t Attach(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride, uint32_t xRes,
                  uint32_t yRes, void* buffer, uint32_t flags) override;
  uint32_t Create(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride,
                  uint32_t flags) override;
  uint32_t Free() override;
  uint32_t PutRowsChecked(const uint8_t* rows, uint32_t first, uint32_t count,
                          uint32_t key) override;
  uint32_t PutRows(const uint8_t* rows, uint32_t first, uint32_t count) override;
  uint32_t GetRows(uint8_t* rows, uint32_t first, uint32_t count) override;
  uint32_t ClearRows(uint32_t first, uint32_t count) override;
  uint32_t GetPlaneStarts(uint8_t** out) override;
  uint64_t BytesPerLine() override;
  uint64_t BandBytes() override;
  void SetInvert(bool on) override;
  uint8_t* StoreMemory() override { return nullptr; }
  pixr* StoreImage() override { return image_; }

 private:
  // The image row that caller row k of a call from row first stands for.
  int64_t ImageRow(uint32_t first, uint32_t k) const;
  uint32_t Planes(uint8_t** starts, int32_t* bytesPerLine);

  IPWState* state_;
  pixr* image_ = nullptr;
  uint8_t* bounce_ = nullptr;  // one natural row, for caller rows converted outside their place
};

// The band in a block of stride x height bytes of its own.
class MemoryBandStore : public BandStore {
 public:
  MemoryBandStore() = default;
  ~MemoryBandStore() override;

  uint32_t Attach(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride, uint32_t xRes,
                  uint32_t yRes, void* buffer, uint32_t flags) override;
  uint32_t Create(uint32_t width, uint32_t height, uint32_t bits, uint32_t stride,
                  uint32_t flags) override;
  uint32_t Free() override;
  uint32_t PutRowsChecked(const uint8_t* rows, uint32_t first, uint32_t count,
                          uint32_t key) override;
  uint32_t PutRows(const uint8_t* rows, uint32_t first, uint32_t count) override;
  uint32_t GetRows(uint8_t* rows, uint32_t first, uint32_t count) override;
  uint32_t ClearRows(uint32_t first, uint32_t count) override;
  uint32_t GetPlaneStarts(uint8_t** out) override;
  uint64_t BytesPerLine() override { return stride_; }
  uint64_t BandBytes() override { return uint64_t{stride_} * height_; }
  void SetInvert(bool) override {}
  uint8_t* StoreMemory() override { return memory_; }
  pixr* StoreImage() override { return nullptr; }

  // slot 14: copies count rows (clipped to the band) between caller rows stride bytes apart and
  // the store, into the store when in is set; the flags act on the stored rows when storing and
  // on the caller's rows when fetching.
  virtual uint32_t CopyRows(uint8_t* rows, uint32_t first, uint32_t count, uint64_t stride,
                            bool in);

 private:
  uint8_t* memory_ = nullptr;
};

#endif  // MRC_READER_BAND_STORES_BAND_STORE_H_
