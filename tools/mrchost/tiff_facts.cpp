// tiff_facts.cpp: the causes a file's own bytes give for what the reader refuses (see
// tiff_facts.h).
//
//   headerKind, tiffPageRefusal; private: TiffView, IfdFacts, readIfd, refusalOf

#include "tools/mrchost/tiff_facts.h"

#include <set>
#include <vector>

namespace {

// Puts words to a refusal from the bytes of the file itself. headerKind compares the first eight
// bytes with known signatures. tiffPageRefusal opens a TiffView, follows the chain of IFDs to the
// wanted page, has readIfd gather that page's tags into an IfdFacts, and lets refusalOf choose the
// phrase; the SubIFD chains are tried only when the page's own tags give none. All bytes come
// through the caller's ByteSource, and a failed read drops a value or ends the walk instead of
// raising an error.
constexpr uint8_t kJbig2Signature[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint16_t kTiffVersion = 42;
constexpr uint16_t kBigTiffVersion = 43;
constexpr uint32_t kMaxPages = 65536;   // steps of the page chain
constexpr uint32_t kMaxEntries = 4096;  // entries of one IFD looked at
constexpr uint32_t kMaxSubIfds = 64;    // SubIFD chains of a page, and IFDs in each

enum : uint16_t {
  kTagImageWidth = 256,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometric = 262,
  kTagSamplesPerPixel = 277,
  kTagPlanarConfiguration = 284,
  kTagTileWidth = 322,
  kTagTileOffsets = 324,
  kTagSubIfds = 330,
  kTagSampleFormat = 339,
};
enum : uint16_t { kTypeShort = 3, kTypeLong = 4, kTypeIfd = 13 };
constexpr uint16_t kCompressionJpeg = 7;
constexpr uint16_t kPlanarSeparate = 2;
constexpr uint16_t kPhotometricYCbCr = 6;
constexpr uint16_t kSampleFormatFloat = 3;

// Decodes numbers in the byte order of the file. open() must succeed first, because it sets big_,
// on which u16 and u32 depend.
class TiffView {
 public:
  explicit TiffView(const ByteSource& read) : read_(read) {}
  bool open() {
    uint8_t h[8];
    if (!read_(0, h, 8)) return false;
    if (h[0] == 'I' && h[1] == 'I') {
      big_ = false;
    } else if (h[0] == 'M' && h[1] == 'M') {
      big_ = true;
    } else {
      return false;
    }
    // A BigTIFF file stops here: its version is 43, and its wider offsets do not fit the 32-bit
    // layout read below.
    if (u16(h + 2) != kTiffVersion) return false;
    first_ = u32(h + 4);
    return true;
  }
  uint32_t first() const { return first_; }
  // The bytes 01 02 give 258 in an MM file and 513 in an II file.
  uint16_t u16(const uint8_t* p) const {
    return big_ ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
  }
  uint32_t u32(const uint8_t* p) const {
    return big_ ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
  bool read(uint64_t at, uint8_t* out, size_t n) const { return read_(at, out, n); }
  // The first value of a SHORT or LONG entry (12 bytes at e).
  bool firstValue(const uint8_t* e, uint32_t* out) const {
    const uint16_t type = u16(e + 2);
    const uint32_t count = u32(e + 4);
    if (count == 0 || (type != kTypeShort && type != kTypeLong && type != kTypeIfd)) return false;
    const size_t size = type == kTypeShort ? 2 : 4;
    uint8_t v[4];
    // Up to four bytes of values sit in the entry itself; beyond that the field holds an offset.
    // Two SHORTs are inline, three (8, 8, 8 for RGB) are not. The product is 64-bit so that a huge
    // count cannot wrap round to a small size.
    if (uint64_t{count} * size <= 4) {
      for (size_t k = 0; k < 4; ++k) v[k] = e[8 + k];
    } else if (!read_(u32(e + 8), v, size)) {
      return false;
    }
    *out = size == 2 ? u16(v) : u32(v);
    return true;
  }
  // The values of a LONG or IFD entry, at most max of them.
  std::vector<uint32_t> values(const uint8_t* e, uint32_t max) const {
    std::vector<uint32_t> out;
    const uint16_t type = u16(e + 2);
    const uint32_t count = u32(e + 4);
    if (type != kTypeLong && type != kTypeIfd) return out;
    // The count comes from the file, so it is capped before it sizes the buffer: with a max of 64
    // that is 256 bytes at most.
    const uint32_t n = count < max ? count : max;
    // One 4-byte value sits in the entry itself; two or more are at an offset.
    if (count == 1) {
      out.push_back(u32(e + 8));
      return out;
    }
    std::vector<uint8_t> bytes(4 * size_t{n});
    if (n == 0 || !read_(u32(e + 8), bytes.data(), bytes.size())) return out;
    for (uint32_t k = 0; k < n; ++k) out.push_back(u32(bytes.data() + 4 * k));
    return out;
  }

 private:
  // Held by reference, so the ByteSource must outlive the view.
  const ByteSource& read_;
  bool big_ = false;
  uint32_t first_ = 0;
};

// The tags of one IFD that name refusals.
struct IfdFacts {
  // The starting values stand for absent tags: one sample of one bit, uncompressed, not in
  // separate planes.
  uint32_t width = 0, bits = 1, samples = 1, compression = 1, planar = 1, sampleFormat = 1;
  uint32_t photometric = 0;
  uint32_t tileWidth = 0;
  bool tiled = false;
  std::vector<uint32_t> subIfds;
  uint32_t next = 0;
};

// False only when the offset is 0 or the entry table cannot be read. A tag whose value cannot be
// read leaves its field as it was, and a repeated tag overwrites the earlier one.
bool readIfd(const TiffView& v, uint32_t at, IfdFacts* f) {
  uint8_t c[2];
  if (at == 0 || !v.read(at, c, 2)) return false;
  const uint32_t count = v.u16(c);
  const uint32_t n = count < kMaxEntries ? count : kMaxEntries;
  std::vector<uint8_t> entries(12 * size_t{n});
  if (n != 0 && !v.read(uint64_t{at} + 2, entries.data(), entries.size())) return false;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* e = entries.data() + 12 * size_t{k};
    uint32_t value = 0;
    switch (v.u16(e)) {
      case kTagImageWidth:
        if (v.firstValue(e, &value)) f->width = value;
        break;
      case kTagBitsPerSample:
        if (v.firstValue(e, &value)) f->bits = value;
        break;
      case kTagCompression:
        if (v.firstValue(e, &value)) f->compression = value;
        break;
      case kTagPhotometric:
        if (v.firstValue(e, &value)) f->photometric = value;
        break;
      case kTagSamplesPerPixel:
        if (v.firstValue(e, &value)) f->samples = value;
        break;
      case kTagPlanarConfiguration:
        if (v.firstValue(e, &value)) f->planar = value;
        break;
      case kTagTileWidth:
        f->tiled = true;
        if (v.firstValue(e, &value)) f->tileWidth = value;
        break;
      case kTagTileOffsets:
        f->tiled = true;
        break;
      case kTagSubIfds:
        f->subIfds = v.values(e, kMaxSubIfds);
        break;
      case kTagSampleFormat:
        if (v.firstValue(e, &value)) f->sampleFormat = value;
        break;
      default:
        break;
    }
  }
  uint8_t next[4];
  // The link follows the last entry: an IFD at 8 with 10 entries has it at 8 + 2 + 120 = 130. If
  // it cannot be read, or the count is over the cap, next stays 0 and the chain ends, yet the tags
  // gathered still count.
  if (count <= kMaxEntries && v.read(uint64_t{at} + 2 + 12 * uint64_t{count}, next, 4)) {
    f->next = v.u32(next);
  }
  return true;
}

// The first match wins, so the order picks the phrase: 32-bit floating-point samples are named as
// floating-point, and 16-bit RGB with alpha as 16-bit. bits holds the first sample's depth only.
std::string refusalOf(const IfdFacts& f) {
  if (f.sampleFormat == kSampleFormatFloat) return "floating-point samples";
  if (f.bits > 8) return std::to_string(f.bits) + "-bit samples";
  if (f.tiled && f.tileWidth != f.width) {
    return "a tiled image whose tiles are not as wide as the image (tiles are not assembled)";
  }
  if (f.planar == kPlanarSeparate && f.compression == kCompressionJpeg) {
    return f.photometric == kPhotometricYCbCr ? "JPEG coded in separate YCbCr planes"
                                              : "JPEG coded in separate colour planes";
  }
  if (f.samples == 2) return "2 samples per pixel: grey with alpha";
  if (f.samples == 4) return "4 samples per pixel: RGB with alpha, or CMYK";
  if (f.samples > 4) return std::to_string(f.samples) + " samples per pixel";
  if (f.bits != 1 && f.bits != 4 && f.bits != 8) return std::to_string(f.bits) + "-bit samples";
  // Only depths 1, 4 and 8 get this far, so this catches three samples of 1 or 4 bits.
  if (f.samples == 3 && f.bits != 8) {
    return "3 samples of " + std::to_string(f.bits) + " bits per pixel";
  }
  return "";
}

}  // namespace

std::string headerKind(const ByteSource& read) {
  uint8_t h[8];
  if (!read(0, h, 8)) return "";
  bool jbig2 = true;
  for (size_t k = 0; k < 8; ++k) jbig2 = jbig2 && h[k] == kJbig2Signature[k];
  if (jbig2) {
    return "a raw JBIG2 file: the reader reads JBIG2 only as a layer of a TIFF-FX page";
  }
  // The version is compared in the file's own byte order: 43 0 after II, 0 43 after MM.
  const bool ii = h[0] == 'I' && h[1] == 'I' && h[2] == kBigTiffVersion && h[3] == 0;
  const bool mm = h[0] == 'M' && h[1] == 'M' && h[2] == 0 && h[3] == kBigTiffVersion;
  if (ii || mm) return "a BigTIFF file (TIFF version 43), which the reader does not read";
  return "";
}

// Pages count from 0, so page 2 is the third IFD of the chain.
std::string tiffPageRefusal(const ByteSource& read, uint32_t page) {
  TiffView v(read);
  if (!v.open()) return "";
  // Shared by the page chain and the SubIFD chains, so a SubIFD that points back to a visited page
  // is not entered.
  std::set<uint32_t> seen;
  uint32_t at = v.first();
  IfdFacts f;
  for (uint32_t k = 0;; ++k) {
    if (k >= kMaxPages || at == 0 || !seen.insert(at).second) return "";
    // readIfd sets only what it finds, so without this reset the tags and the next link of the
    // previous page would carry over.
    f = IfdFacts();
    if (!readIfd(v, at, &f)) return "";
    if (k == page) break;
    at = f.next;
  }
  std::string cause = refusalOf(f);
  for (uint32_t sub : f.subIfds) {
    // The first cause found ends this chain and keeps the later ones from being read.
    for (uint32_t step = 0; cause.empty() && step < kMaxSubIfds; ++step) {
      IfdFacts layer;
      if (sub == 0 || !seen.insert(sub).second || !readIfd(v, sub, &layer)) break;
      cause = refusalOf(layer);
      sub = layer.next;
    }
  }
  return cause;
}
