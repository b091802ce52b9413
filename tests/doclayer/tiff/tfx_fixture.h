// tfx_fixture.h: helpers of the TIFF / TIFF-FX reader tests: a memory stream over bytes, an
// open document, and a builder of TIFF files byte by byte (either byte order, IFD chains,
// SubIFDs and values that point anywhere) for the cases no tool writes.

#ifndef MRC_TESTS_DOCLAYER_TFX_FIXTURE_H_
#define MRC_TESTS_DOCLAYER_TFX_FIXTURE_H_

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doclayer/tiff/tfx.h"
#include "doclayer/tiff/tfx_internal.h"

namespace tfxtest {

// A stream over bytes: reads stop at the end, a seek beyond it answers the end.
struct MemStream {
  std::vector<uint8_t> bytes;
  uint64_t pos = 0;
  uint32_t reads = 0;

  static uint32_t Read(void* h, void* buffer, uint32_t count) {
    auto* s = static_cast<MemStream*>(h);
    ++s->reads;
    uint64_t left = s->pos < s->bytes.size() ? s->bytes.size() - s->pos : 0;
    uint32_t n = count < left ? count : static_cast<uint32_t>(left);
    if (n != 0) memcpy(buffer, s->bytes.data() + s->pos, n);
    s->pos += n;
    return n;
  }
  static uint32_t Write(void*, const void*, uint32_t) { return 0; }
  static uint32_t Seek(void* h, uint32_t position) {
    auto* s = static_cast<MemStream*>(h);
    s->pos = position <= s->bytes.size() ? position : s->bytes.size();
    return static_cast<uint32_t>(s->pos);
  }
  static uint32_t Tell(void* h) { return static_cast<uint32_t>(static_cast<MemStream*>(h)->pos); }
  static uint32_t Op4(void*) { return 0; }
};

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An instance with one document open on bytes; the document information is asked at once.
struct Session {
  MemStream stream;
  TfxInstance* instance = nullptr;
  TfxDoc* doc = nullptr;
  uint32_t openResult = 0;
  uint32_t infoResult = 0;
  uint16_t pages = 0;

  explicit Session(std::vector<uint8_t> bytes, bool askInfo = true) {
    stream.bytes = std::move(bytes);
    TFX_InitInstance(nullptr, &instance);
    openResult = TFX_OpenDocumentRead(instance, &stream, 0, MemStream::Read, MemStream::Write,
                                      MemStream::Seek, MemStream::Tell, MemStream::Op4, &doc);
    if (openResult == 0 && askInfo) infoResult = TFX_GetDocInfo(doc, nullptr, nullptr, &pages);
  }
  ~Session() {
    if (doc != nullptr) TFX_CloseDocument(doc);
    TFX_EndInstance(instance);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The page and its layer counts (document layer k at index k - 1).
  uint32_t page(int32_t number, TfxPage** out, std::vector<uint32_t>* counts = nullptr) {
    uint32_t* c = nullptr;
    uint32_t n = 0;
    uint16_t annotations = 0;
    uint32_t rc = TFX_GetPageInfo(doc, number, &c, &n, &annotations, out);
    if (counts != nullptr) counts->assign(c, c + (c != nullptr ? n : 0));
    return rc;
  }
};

struct ImageDesc {
  uint32_t x = 0, y = 0, xRes = 0, yRes = 0, width = 0, height = 0, rows = 0, compression = 0,
           type = 0;
  uint8_t palette[768] = {};
  TfxImage* image = nullptr;
};

inline uint32_t describe(TfxPage* page, uint32_t layer, uint32_t index, ImageDesc* d) {
  return TFX_GetImageInfo(page, layer, index, &d->x, &d->y, &d->xRes, &d->yRes, &d->width,
                          &d->height, &d->rows, &d->compression, &d->type, d->palette, &d->image);
}

// TIFF field types.
enum : uint16_t {
  kByte = 1,
  kAscii = 2,
  kShort = 3,
  kLong = 4,
  kRational = 5,
  kSByte = 6,
  kUndefined = 7,
  kSShort = 8,
  kSLong = 9,
  kSRational = 10,
  kIfdType = 13,
};

// Builds a TIFF file: IFDs in order after the header, each followed by the values that do not
// fit their entries.  IFDs are named by index; offsets resolve when the file is built.
class TiffBuilder {
 public:
  explicit TiffBuilder(bool bigEndian = false) : big_(bigEndian) {}

  int addIfd() {
    ifds_.emplace_back();
    return static_cast<int>(ifds_.size()) - 1;
  }
  // Values of a numeric type (rationals as numerator, denominator pairs).
  void add(int ifd, uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
    Entry e{tag, type, 0, {}, {}, false, 0, false};
    uint32_t size = unitOf(type);
    uint32_t perValue = (type == kRational || type == kSRational) ? 2 : 1;
    e.count = static_cast<uint32_t>(values.size() / perValue);
    for (uint32_t v : values)
      appendValue(&e.data, v, type == kRational || type == kSRational ? 4 : size);
    ifds_[ifd].entries.push_back(e);
  }
  void addString(int ifd, uint16_t tag, const std::string& text) {
    Entry e{tag, kAscii, static_cast<uint32_t>(text.size() + 1), {}, {}, false, 0, false};
    e.data.assign(text.begin(), text.end());
    e.data.push_back(0);
    ifds_[ifd].entries.push_back(e);
  }
  void addBytes(int ifd, uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> data) {
    ifds_[ifd].entries.push_back(Entry{tag, type, count, std::move(data), {}, false, 0, false});
  }
  // An entry whose value field is written as given (an offset that points anywhere).
  void addRaw(int ifd, uint16_t tag, uint16_t type, uint32_t count, uint32_t valueField) {
    ifds_[ifd].entries.push_back(Entry{tag, type, count, {}, {}, true, valueField, false});
  }
  // An entry whose values are the offsets of other IFDs.
  void addIfdRefs(int ifd, uint16_t tag, std::vector<int> targets, uint16_t type = kLong) {
    Entry e{tag, type, static_cast<uint32_t>(targets.size()), {}, std::move(targets), false,
            0,   false};
    ifds_[ifd].entries.push_back(e);
  }
  // An entry whose values are the offsets of data blocks added with addData.
  // A count other than 0 is written in place of the number of blocks (a hostile count).
  void addDataRefs(int ifd, uint16_t tag, std::vector<int> blocks, uint16_t type = kLong,
                   uint32_t count = 0) {
    uint32_t n = count != 0 ? count : static_cast<uint32_t>(blocks.size());
    Entry e{tag, type, n, {}, std::move(blocks), false, 0, true};
    ifds_[ifd].entries.push_back(e);
  }
  void link(int from, int to) { ifds_[from].next = to; }
  void setFirst(int ifd) { first_ = ifd; }
  void setFirstRaw(uint32_t offset) { firstRaw_ = offset, hasFirstRaw_ = true; }
  // Bytes placed after the IFDs (strip data, directories); entries name them by index.
  int addData(std::vector<uint8_t> bytes) {
    data_.push_back(std::move(bytes));
    return static_cast<int>(data_.size()) - 1;
  }

  std::vector<uint8_t> build() {
    layout();
    std::vector<uint8_t> out(total_, 0);
    out[0] = out[1] = big_ ? 'M' : 'I';
    put16(&out, 2, 42);
    put32(&out, 4, hasFirstRaw_ ? firstRaw_ : (ifds_.empty() ? 0 : ifdOffsets_[first_]));
    for (size_t k = 0; k < ifds_.size(); ++k) {
      const Ifd& ifd = ifds_[k];
      uint32_t at = ifdOffsets_[k];
      put16(&out, at, static_cast<uint16_t>(ifd.entries.size()));
      uint32_t extra = at + 2 + 12 * static_cast<uint32_t>(ifd.entries.size()) + 4;
      for (size_t i = 0; i < ifd.entries.size(); ++i) {
        const Entry& e = ifd.entries[i];
        uint32_t p = at + 2 + 12 * static_cast<uint32_t>(i);
        put16(&out, p, e.tag);
        put16(&out, p + 2, e.type);
        put32(&out, p + 4, e.count);
        std::vector<uint8_t> data = e.data;
        if (!e.refs.empty()) {
          data.clear();
          for (int r : e.refs) {
            appendValue(&data, e.toData ? dataOffsets_[r] : ifdOffsets_[r],
                        e.type == kShort ? 2 : 4);
          }
        }
        if (e.rawValue) {
          put32(&out, p + 8, e.value);
        } else if (data.size() <= 4 && (e.count * unitOf(e.type) <= 4 || !e.refs.empty())) {
          memcpy(out.data() + p + 8, data.data(), data.size());
        } else {
          put32(&out, p + 8, extra);
          memcpy(out.data() + extra, data.data(), data.size());
          extra += static_cast<uint32_t>((data.size() + 1) & ~size_t{1});
        }
      }
      put32(&out, at + 2 + 12 * static_cast<uint32_t>(ifd.entries.size()),
            ifd.next >= 0 ? ifdOffsets_[ifd.next] : 0);
    }
    for (size_t k = 0; k < data_.size(); ++k) {
      memcpy(out.data() + dataOffsets_[k], data_[k].data(), data_[k].size());
    }
    return out;
  }

 private:
  struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> data;  // in file byte order
    std::vector<int> refs;
    bool rawValue;
    uint32_t value;
    bool toData;  // refs name data blocks, not IFDs
  };
  struct Ifd {
    std::vector<Entry> entries;
    int next = -1;
  };

  static uint32_t unitOf(uint16_t type) {
    static const uint32_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < 14 ? kSizes[type] : 1;
  }
  void appendValue(std::vector<uint8_t>* data, uint32_t v, uint32_t size) const {
    for (uint32_t b = 0; b < size; ++b) {
      uint32_t shift = big_ ? 8 * (size - 1 - b) : 8 * b;
      data->push_back(static_cast<uint8_t>(v >> shift));
    }
  }
  void put16(std::vector<uint8_t>* out, uint32_t at, uint16_t v) const {
    std::vector<uint8_t> b;
    appendValue(&b, v, 2);
    memcpy(out->data() + at, b.data(), 2);
  }
  void put32(std::vector<uint8_t>* out, uint32_t at, uint32_t v) const {
    std::vector<uint8_t> b;
    appendValue(&b, v, 4);
    memcpy(out->data() + at, b.data(), 4);
  }
  void layout() {
    ifdOffsets_.clear();
    dataOffsets_.clear();
    uint32_t at = 8;
    for (const Ifd& ifd : ifds_) {
      ifdOffsets_.push_back(at);
      at += 2 + 12 * static_cast<uint32_t>(ifd.entries.size()) + 4;
      for (const Entry& e : ifd.entries) {
        size_t size = e.refs.empty() ? e.data.size() : e.refs.size() * (e.type == kShort ? 2 : 4);
        if (!e.rawValue && size > 4) at += static_cast<uint32_t>((size + 1) & ~size_t{1});
      }
    }
    for (const auto& d : data_) {
      dataOffsets_.push_back(at);
      at += static_cast<uint32_t>(d.size());
    }
    total_ = at;
  }

  bool big_;
  std::vector<Ifd> ifds_;
  std::vector<std::vector<uint8_t>> data_;
  std::vector<uint32_t> ifdOffsets_, dataOffsets_;
  uint32_t total_ = 8;
  int first_ = 0;
  uint32_t firstRaw_ = 0;
  bool hasFirstRaw_ = false;
};

// A plain page IFD of the given geometry: one strip of made-up bytes.
inline int addPlainPage(TiffBuilder* b, uint32_t width, uint32_t height, uint32_t bits,
                        uint32_t samples = 1, uint32_t compression = 1, uint32_t photometric = 1) {
  int ifd = b->addIfd();
  b->add(ifd, kTagImageWidth, kLong, {width});
  b->add(ifd, kTagImageLength, kLong, {height});
  std::vector<uint32_t> bps(samples, bits);
  b->add(ifd, kTagBitsPerSample, kShort, bps);
  b->add(ifd, kTagCompression, kShort, {compression});
  b->add(ifd, kTagPhotometric, kShort, {photometric});
  b->add(ifd, kTagStripOffsets, kLong, {8});
  b->add(ifd, kTagSamplesPerPixel, kShort, {samples});
  b->add(ifd, kTagRowsPerStrip, kLong, {height});
  b->add(ifd, kTagStripByteCounts, kLong, {1});
  b->add(ifd, kTagXResolution, kRational, {300, 1});
  b->add(ifd, kTagYResolution, kRational, {300, 1});
  b->add(ifd, kTagResolutionUnit, kShort, {2});
  return ifd;
}

}  // namespace tfxtest

#endif  // MRC_TESTS_DOCLAYER_TFX_FIXTURE_H_
