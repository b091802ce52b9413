// docwriter.cpp: lays out VUDA and plain TIFF documents byte by byte.
//
//   Buffer, write (header, header directory, pages, page table, shared objects), applyFault,
//   rawStrips, sampleDocument
//
// Notes
//   1. Values of more than 4 bytes are written before the IFD that names them; IFD entries are
//      sorted by tag; every structure starts on an even offset.
//   2. Chains (kind-2 SubIFD chain, mask chains, table blocks) are written unlinked and linked
//      afterwards by patching each next field, so a fault can relink any of them.

#include "tools/docwriter/docwriter.h"

#include <algorithm>
#include <cstring>

namespace docwriter {

namespace {

// Collects the output bytes in the chosen byte order. Values are appended at the end or
// overwritten in place, so a position taken from size() stays valid while the file grows and can
// be patched later. The writers below depend on that for each forward offset.
class Buffer {
 public:
  explicit Buffer(bool bigEndian) : be_(bigEndian) {}
  uint32_t size() const { return static_cast<uint32_t>(b_.size()); }
  void u8(uint8_t v) { b_.push_back(v); }
  void u16(uint16_t v) {
    if (be_) {
      u8(v >> 8);
      u8(v & 0xFF);
    } else {
      u8(v & 0xFF);
      u8(v >> 8);
    }
  }
  // The half that goes first depends on the byte order, and u16 orders the bytes inside each half
  // the same way. Little-endian 0x01020304 is written as 04 03 02 01.
  void u32(uint32_t v) {
    if (be_) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  }
  void bytes(const uint8_t* p, size_t n) { b_.insert(b_.end(), p, p + n); }
  void bytes(const std::vector<uint8_t>& v) { b_.insert(b_.end(), v.begin(), v.end()); }
  // Adds one zero byte at an odd size. Take size() after this call, not before, or the recorded
  // offset may name the padding instead of the structure.
  void align() {
    if (b_.size() & 1) u8(0);
  }
  // Overwrites bytes that are already there. There is no bounds check, so both positions must have
  // been written before.
  void put16(uint32_t at, uint16_t v) {
    if (be_) {
      b_[at] = v >> 8;
      b_[at + 1] = v & 0xFF;
    } else {
      b_[at] = v & 0xFF;
      b_[at + 1] = v >> 8;
    }
  }
  // Fills in a field that was reserved with u32(0) once the offset it should hold is known.
  void put32(uint32_t at, uint32_t v) {
    if (be_) {
      put16(at, v >> 16);
      put16(at + 2, v & 0xFFFF);
    } else {
      put16(at, v & 0xFFFF);
      put16(at + 2, v >> 16);
    }
  }
  std::vector<uint8_t>& data() { return b_; }
  bool bigEndian() const { return be_; }

 private:
  std::vector<uint8_t> b_;
  bool be_;
};

// One IFD entry with its value as file bytes.
struct Entry {
  uint16_t tag;
  uint16_t type;
  // Counts elements, not bytes. For tags supplied by the caller it is copied from the Tag, so it
  // can differ from what data holds.
  uint32_t count;
  std::vector<uint8_t> data;
};

// Bytes per element, indexed by the TIFF field type. Type 0 and types above 12 give 0, which makes
// encode return no bytes at all.
uint32_t typeSize(uint16_t type) {
  static const uint8_t kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < 13 ? kSizes[type] : 0;
}

// Encodes elements of a type in the file's order.
std::vector<uint8_t> encode(uint16_t type, const std::vector<uint32_t>& values, bool be) {
  Buffer b(be);
  uint32_t size = typeSize(type);
  // An 8-byte type takes one u32 from each value, so numerator and denominator arrive as separate
  // values: {300, 1} becomes 8 bytes. Narrower types keep just the low bits of each value.
  for (uint32_t v : values) {
    if (size == 1) b.u8(static_cast<uint8_t>(v));
    if (size == 2) b.u16(static_cast<uint16_t>(v));
    if (size == 4 || size == 8) b.u32(v);  // RATIONAL: two values per element
  }
  return b.data();
}

// Builds an entry whose count follows from the values given, so the two cannot disagree.
Entry entry(uint16_t tag, uint16_t type, const std::vector<uint32_t>& values, bool be) {
  uint32_t count = static_cast<uint32_t>(values.size());
  // Two values make one rational, so {300, 1} has count 1.
  if (type == kTypeRational || type == kTypeSRational) count /= 2;
  return {tag, type, count, encode(type, values, be)};
}

// Positions inside a written IFD that are needed afterwards, for linking chains and for changing
// single values.
struct IfdResult {
  uint32_t ifd = 0;
  // Position of the 4-byte next-IFD offset. It holds 0, the end of a chain, until someone patches
  // it.
  uint32_t nextField = 0;
  std::vector<std::pair<uint16_t, uint32_t>> valuePos;  // tag, position of first value byte
};

// Works in two passes: values too long for an entry are written first, then the entry table that
// refers to them. The entries are taken by value because they are sorted here.
IfdResult writeIfd(Buffer& b, std::vector<Entry> entries) {
  // Sorting must come before the offsets are gathered, since offsets[i] belongs to entries[i] in
  // the sorted order. Entries with equal tags keep the order in which they were added.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& x, const Entry& y) { return x.tag < y.tag; });
  std::vector<uint32_t> offsets(entries.size(), 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].data.size() > 4) {
      b.align();
      offsets[i] = b.size();
      b.bytes(entries[i].data);
    }
  }
  b.align();
  IfdResult r;
  r.ifd = b.size();
  b.u16(static_cast<uint16_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    b.u16(e.tag);
    b.u16(e.type);
    b.u32(e.count);
    if (e.data.size() > 4) {
      r.valuePos.push_back({e.tag, offsets[i]});
      b.u32(offsets[i]);
    } else {
      // A short value lives inside the entry itself, so its position is the value field about to
      // be written.
      r.valuePos.push_back({e.tag, b.size()});
      // Short values are left-justified and padded with zeros. A SHORT of 1 becomes 01 00 00 00 in
      // little-endian and 00 01 00 00 in big-endian.
      uint8_t v[4] = {};
      memcpy(v, e.data.data(), e.data.size());
      b.bytes(v, 4);
    }
  }
  r.nextField = b.size();
  b.u32(0);
  return r;
}

// Returns the first match, or 0 when the tag is absent. 0 cannot be a real position because the
// file header occupies the start of the file.
uint32_t valuePos(const IfdResult& r, uint16_t tag) {
  for (auto& p : r.valuePos) {
    if (p.first == tag) return p.second;
  }
  return 0;
}

// Writes an image's strips and IFD (masks are the caller's).
Layout::ImageAt writeImage(Buffer& b, const Image& im, std::vector<Entry> extra) {
  // The strips go out first because their offsets are values in the IFD. Whatever else the IFD
  // must point to, such as masks or sub-images, has to be written by the caller beforehand and
  // passed in through extra.
  bool be = b.bigEndian();
  std::vector<uint32_t> offsets, counts;
  for (const auto& s : im.strips) {
    b.align();
    offsets.push_back(b.size());
    counts.push_back(static_cast<uint32_t>(s.size()));
    b.bytes(s);
  }
  std::vector<Entry> e;
  if (im.newSubfileType != 0)
    e.push_back(entry(kTagNewSubfileType, kTypeLong, {im.newSubfileType}, be));
  e.push_back(entry(kTagImageWidth, kTypeLong, {im.width}, be));
  e.push_back(entry(kTagImageLength, kTypeLong, {im.height}, be));
  // One value per sample: three 8-bit samples make 6 bytes, which no longer fit in the entry and
  // are stored ahead of the IFD.
  e.push_back(entry(kTagBitsPerSample, kTypeShort,
                    std::vector<uint32_t>(im.samplesPerPixel, im.bitsPerSample), be));
  e.push_back(entry(kTagCompression, kTypeShort, {im.compression}, be));
  e.push_back(entry(kTagPhotometric, kTypeShort, {im.photometric}, be));
  // An image without strips gets neither strip tag, and its position lists in the result stay
  // empty.
  if (!im.strips.empty()) {
    e.push_back(entry(kTagStripOffsets, kTypeLong, offsets, be));
    e.push_back(entry(kTagStripByteCounts, kTypeLong, counts, be));
  }
  e.push_back(entry(kTagSamplesPerPixel, kTypeShort, {im.samplesPerPixel}, be));
  if (im.rowsPerStrip != 0) e.push_back(entry(kTagRowsPerStrip, kTypeLong, {im.rowsPerStrip}, be));
  e.push_back(entry(kTagXResolution, kTypeRational, {im.xResolution.num, im.xResolution.den}, be));
  e.push_back(entry(kTagYResolution, kTypeRational, {im.yResolution.num, im.yResolution.den}, be));
  if (im.hasPosition) {
    e.push_back(entry(kTagXPosition, kTypeRational, {im.xPosition.num, im.xPosition.den}, be));
    e.push_back(entry(kTagYPosition, kTypeRational, {im.yPosition.num, im.yPosition.den}, be));
  }
  e.push_back(entry(kTagResolutionUnit, kTypeShort, {kResolutionUnitInch}, be));
  if (!im.colorMap.empty()) {
    std::vector<uint32_t> map(im.colorMap.begin(), im.colorMap.end());
    e.push_back(entry(kTagColorMap, kTypeShort, map, be));
  }
  // The count comes from the tag as given and is not derived from its values, so the caller has to
  // keep them in step.
  for (const Tag& t : im.extraTags) {
    Entry x{t.tag, t.type, t.count, encode(t.type, t.values, be)};
    e.push_back(x);
  }
  for (auto& x : extra) e.push_back(x);
  IfdResult r = writeIfd(b, e);
  Layout::ImageAt at;
  at.ifd = r.ifd;
  at.nextField = r.nextField;
  // These are positions of the offset and count values, not of the strip data. Both arrays are
  // LONG, so element k lies 4 * k bytes on. This holds for one strip, stored in the entry, and for
  // several, stored outside it.
  uint32_t so = valuePos(r, kTagStripOffsets), sc = valuePos(r, kTagStripByteCounts);
  for (size_t k = 0; k < offsets.size(); ++k) {
    at.stripOffsetValues.push_back(so + 4 * static_cast<uint32_t>(k));
    at.stripCountValues.push_back(sc + 4 * static_cast<uint32_t>(k));
  }
  return at;
}

// Writes a chain of images (masks), linked through their next fields.
std::vector<Layout::ImageAt> writeChain(Buffer& b, const std::vector<Image>& images) {
  std::vector<Layout::ImageAt> out;
  for (const Image& im : images) out.push_back(writeImage(b, im, {}));
  // An IFD's position is known only after its image is written, so linking waits until all are
  // out. Writing k + 1 < size() instead of k < size() - 1 keeps the loop from wrapping on an empty
  // list. The last next field stays 0.
  for (size_t k = 0; k + 1 < out.size(); ++k) b.put32(out[k].nextField, out[k + 1].ifd);
  return out;
}

// Writes the records one after another and notes where each annotation begins. The caller stores
// those positions in the annotations tag, so there is no directory and the result is 0.
uint32_t writeKind2Annotations(Buffer& b, const Page& p, Layout::PageAt& at) {
  for (const Annotation& a : p.annotations) {
    b.align();
    // One position per annotation. When the data is empty and two records follow, this is the
    // position of the first.
    at.annotationRecords.push_back(b.size());
    auto record = [&](uint32_t total) {
      b.u32(total);
      b.u16(a.type);
      for (int k = 0; k < 4; ++k) b.u32(a.values[k]);
    };
    if (a.data.empty()) {
      record(18);  // an empty record is followed by the real one
      record(22);
    } else {
      // The total covers the type (2 bytes), the four values (16) and the data, but not the length
      // word itself. Five data bytes give 23.
      record(18 + static_cast<uint32_t>(a.data.size()));
      b.bytes(a.data);
    }
  }
  return 0;
}

// Writes the data bytes first, then fixed-size blocks of records that point to them, then links
// the blocks, and last the directory that names the first block. Returns the directory's offset
// for the page's annotations tag.
uint32_t writeKind3Annotations(Buffer& b, const Page& p, Layout::PageAt& at) {
  std::vector<uint32_t> dataAt;
  for (const Annotation& a : p.annotations) {
    b.align();
    dataAt.push_back(b.size());
    b.bytes(a.data);
    if (a.data.empty()) b.u8(0);  // a data offset must name some byte
  }
  uint32_t perBlock = p.annotationsPerBlock ? p.annotationsPerBlock : 1;
  uint32_t n = static_cast<uint32_t>(p.annotations.size());
  // Rounds up: five annotations at two per block need three blocks.
  uint32_t blocks = (n + perBlock - 1) / perBlock;
  for (uint32_t k = 0; k < blocks; ++k) {
    b.align();
    at.annotationBlocks.push_back(b.size());
    // Blocks are numbered from 1, while the annotation index inside a record starts at 0.
    b.u16(static_cast<uint16_t>(k + 1));
    for (uint32_t i = 0; i < perBlock; ++i) {
      uint32_t idx = k * perBlock + i;
      // Slots past the last annotation are filled with zeros. Each block therefore has the same
      // length, and the position of its next field can be calculated when linking.
      const Annotation* a = idx < n ? &p.annotations[idx] : nullptr;
      b.u16(static_cast<uint16_t>(a ? idx : 0));
      b.u16(a ? a->type : 0);
      for (int v = 0; v < 4; ++v) b.u32(a ? a->values[v] : 0);
      b.u32(a ? static_cast<uint32_t>(a->data.size()) : 0);
      b.u32(a ? dataAt[idx] : 0);
      // The fields so far take 2 + 2 + 16 + 4 + 4 = 28 bytes; the fifth value makes 32.
      if (p.annotationRecordSize == 32) b.u32(a ? a->values[4] : 0);
    }
    b.u32(0);
  }
  for (uint32_t k = 0; k + 1 < blocks; ++k) {
    // Skips the block number and all record slots. With two 28-byte records the next field is 58
    // bytes into the block. The record size must be 28 or 32 to match what the loop above wrote.
    uint32_t nextField = at.annotationBlocks[k] + 2 + perBlock * p.annotationRecordSize;
    b.put32(nextField, at.annotationBlocks[k + 1]);
  }
  b.align();
  at.annotationDir = b.size();
  b.u16(static_cast<uint16_t>(n));
  b.u16(static_cast<uint16_t>(p.annotationsPerBlock));
  // applyFault reads the records per block at byte 2 and the record size at byte 4 of this
  // directory, so changes to its layout must be made there too.
  b.u16(p.annotationRecordSize == 32 ? 32 : 28);
  if (p.annotationRecordSize == 32) b.u16(0);
  b.u32(blocks ? at.annotationBlocks[0] : 0);
  return at.annotationDir;
}

// Writes all that the page refers to, collects the matching entries in extra, and writes the
// page's own IFD last. Kind 2 hangs its layers in one chain with a mask tag on each layer; the
// other kinds list layers and page masks in SubIFDs and put layer masks under the layer's own
// SubIFDs.
Layout::PageAt writePage(Buffer& b, const Document& doc, const Page& p, uint32_t fxObjectTable) {
  bool be = b.bigEndian();
  Layout::PageAt at;
  std::vector<Entry> extra;
  if (doc.kind == Kind::kVuda2) {
    for (const Image& layer : p.layers) {
      // The masks must come before their layer, because the layer's IFD holds the offset of the
      // first mask.
      std::vector<Layout::ImageAt> masks = writeChain(b, layer.masks);
      std::vector<Entry> e;
      if (!masks.empty()) e.push_back(entry(kTagMaskChain, kTypeLong, {masks[0].ifd}, be));
      Layout::ImageAt li = writeImage(b, layer, e);
      li.masks = masks;
      at.layers.push_back(li);
    }
    for (size_t k = 0; k + 1 < at.layers.size(); ++k) {
      b.put32(at.layers[k].nextField, at.layers[k + 1].ifd);
    }
    // Only the first layer is named here; the others are reached through the next fields linked
    // above.
    if (!at.layers.empty()) extra.push_back(entry(kTagSubIfds, kTypeLong, {at.layers[0].ifd}, be));
    writeKind2Annotations(b, p, at);
    if (!at.annotationRecords.empty())
      extra.push_back(entry(kTagAnnotations, kTypeLong, at.annotationRecords, be));
  } else {
    std::vector<uint32_t> subIfds;
    // Indexed by layer number, with slot 0 unused. Layer 2 starts at 1 before any given layer is
    // counted; for TIFF-FX the page image itself is tagged as layer 2 further down.
    uint32_t counts[6] = {0, 0, 1, 0, 0, 0};
    bool fx = doc.kind == Kind::kTiffFx;
    for (const Image& given : p.layers) {
      Image layer = given;
      if (fx) layer.newSubfileType |= kSubfileMrc;
      std::vector<Layout::ImageAt> masks = writeChain(b, layer.masks);
      std::vector<Entry> e;
      if (!masks.empty()) e.push_back(entry(kTagSubIfds, kTypeLong, {masks[0].ifd}, be));
      if (!fx || layer.writeImageLayer) {
        // The order is stored counting from 1, so order 0 is written as 1.
        e.push_back(entry(kTagImageLayer, kTypeLong, {layer.layer, layer.order + 1}, be));
      }
      Layout::ImageAt li = writeImage(b, layer, e);
      li.masks = masks;
      at.layers.push_back(li);
      // Normally each layer gets its own SubIFD entry. When TIFF-FX layers share one chain, just
      // the first is listed and the rest follow through their next fields.
      if (!(fx && p.layersInOneChain) || subIfds.empty()) subIfds.push_back(li.ifd);
      // Layer numbers outside 1 to 5 are left uncounted, which also keeps the index inside the
      // array.
      if (layer.layer >= 1 && layer.layer <= 5) ++counts[layer.layer];
    }
    if (fx && p.layersInOneChain) {
      for (size_t k = 0; k + 1 < at.layers.size(); ++k) {
        b.put32(at.layers[k].nextField, at.layers[k + 1].ifd);
      }
    }
    at.pageMasks = writeChain(b, p.pageMasks);
    // The page masks form one chain after the layers, so they add a single SubIFD entry however
    // many there are.
    if (!at.pageMasks.empty()) subIfds.push_back(at.pageMasks[0].ifd);
    if (!subIfds.empty()) extra.push_back(entry(kTagSubIfds, kTypeLong, subIfds, be));
    if (doc.kind == Kind::kVuda3 && p.writeLayerCounts) {
      // Drops trailing zero counts but keeps at least one value. With layers 1 and 3 the counts
      // are 1, 1, 1, 0, 0 and three of them are written.
      uint32_t top = 5;
      while (top > 1 && counts[top] == 0) --top;
      extra.push_back(entry(kTagLayerCounts, kTypeLong,
                            std::vector<uint32_t>(counts + 1, counts + 1 + top), be));
    }
    if ((doc.kind == Kind::kVuda3 || fx) && !p.annotations.empty()) {
      uint32_t dir = writeKind3Annotations(b, p, at);
      extra.push_back(entry(kTagAnnotations, kTypeLong, {dir}, be));
    }
    // The first page is recognised by its address, so p must be a reference into doc.pages; a copy
    // would lose the shared-object tag here and the global parameters below.
    if (fx && &p == &doc.pages.front() && fxObjectTable != 0) {
      extra.push_back(entry(kTagSharedObjects, kTypeLong, {fxObjectTable}, be));
    }
  }
  if (&p == &doc.pages.front() && !doc.globalParameters.empty()) {
    std::vector<Entry> g;
    for (const Tag& t : doc.globalParameters)
      g.push_back({t.tag, t.type, t.count, encode(t.type, t.values, be)});
    // This IFD stands alone: it belongs to no chain and is found only through the tag added next.
    at.globalParameters = writeIfd(b, g).ifd;
    extra.push_back(entry(kTagGlobalParametersIfd, kTypeLong, {at.globalParameters}, be));
  }
  Image pageImage = p.image;
  // Only a one-bit, one-sample page image is marked as an MRC layer. The flag is set on a copy
  // because the document is const.
  if (doc.kind == Kind::kTiffFx && p.image.bitsPerSample == 1 && p.image.samplesPerPixel == 1) {
    pageImage.newSubfileType |= kSubfileMrc;
    extra.push_back(entry(kTagImageLayer, kTypeLong, {2, 1}, be));
  }
  at.image = writeImage(b, pageImage, extra);
  // Find the layer counts' value position again from the written IFD: entries are sorted, so scan.
  std::vector<uint8_t>& d = b.data();
  // An IFD is a u16 entry count followed by 12-byte entries: tag at 0, type at 2, element count at
  // 4, value or offset at 8. The scan reads back the bytes just written.
  uint32_t ifd = at.image.ifd;
  auto rd16 = [&](uint32_t o) {
    return be ? static_cast<uint16_t>(d[o] << 8 | d[o + 1])
              : static_cast<uint16_t>(d[o + 1] << 8 | d[o]);
  };
  auto rd32 = [&](uint32_t o) {
    return be ? (uint32_t(rd16(o)) << 16 | rd16(o + 2)) : (uint32_t(rd16(o + 2)) << 16 | rd16(o));
  };
  uint16_t n = rd16(ifd);
  for (uint16_t i = 0; i < n; ++i) {
    uint32_t e = ifd + 2 + 12 * i;
    if (rd16(e) == kTagLayerCounts) {
      uint32_t count = rd32(e + 4);
      // A single count sits in the entry itself; two or more are stored elsewhere and the entry
      // holds their offset. With three counts the last one is 8 bytes after the first.
      at.layerCountValues = count * 4 > 4 ? rd32(e + 8) : e + 8;
      at.layerCountValues += (count - 1) * 4;  // the last value
    }
  }
  return at;
}

// Writes the linked blocks of a table and then its header, for both the page table and the VUDA
// object table. An entry is 5 bytes (u8 and u32) or 8 bytes (two u32), chosen by entryBytes. The
// header comes last because it holds the first block's offset; its position is returned through
// header and the block positions through blocksAt.
void writeTables(Buffer& b, uint16_t perBlock, uint32_t entryBytes,
                 const std::vector<std::pair<uint32_t, uint32_t>>& entries, uint32_t* header,
                 std::vector<uint32_t>* blocksAt) {
  uint32_t e = perBlock ? perBlock : 1;
  uint32_t n = static_cast<uint32_t>(entries.size());
  uint32_t blocks = (n + e - 1) / e;
  for (uint32_t k = 0; k < blocks; ++k) {
    b.align();
    blocksAt->push_back(b.size());
    b.u16(static_cast<uint16_t>(k + 1));
    // Unused slots are written as zeros, so the last block is as long as the others and the
    // linking below can calculate each next field.
    for (uint32_t i = 0; i < perBlock; ++i) {
      uint32_t idx = k * e + i;
      uint32_t a = idx < n ? entries[idx].first : 0, v = idx < n ? entries[idx].second : 0;
      if (entryBytes == 5) {
        b.u8(static_cast<uint8_t>(a));
      } else {
        b.u32(a);
      }
      b.u32(v);
    }
    b.u32(0);
  }
  for (uint32_t k = 0; k + 1 < blocks; ++k) {
    // The next field follows the 2-byte block number and the entries. With one 5-byte entry per
    // block it lies 7 bytes in.
    b.put32((*blocksAt)[k] + 2 + perBlock * entryBytes, (*blocksAt)[k + 1]);
  }
  b.align();
  *header = b.size();
  b.u16(static_cast<uint16_t>(n));
  b.u16(perBlock);
  b.u16(0);
  b.u32(blocks ? (*blocksAt)[0] : 0);
}

}  // namespace

// Builds the file front to back and returns it with the position of each structure. VUDA kinds get
// a signature and a header directory whose values are patched as each target is written; their
// tables follow the pages because they hold page IFD offsets. The TIFF-FX object table must
// precede the pages, since the first page names it. Other kinds chain their pages through the next
// fields.
Written write(const Document& doc) {
  Buffer b(doc.bigEndian);
  Written w;
  w.bigEndian = doc.bigEndian;
  b.u8(doc.bigEndian ? 'M' : 'I');
  b.u8(doc.bigEndian ? 'M' : 'I');
  b.u16(42);
  b.u32(0);  // first IFD, patched
  bool vuda = doc.kind == Kind::kVuda2 || doc.kind == Kind::kVuda3;
  // A header directory entry; at is the position of its 4-byte value, not the value itself.
  struct DirEntry {
    uint16_t type;
    uint32_t at;
  };
  std::vector<DirEntry> dir;
  if (vuda) {
    const char* sig = doc.kind == Kind::kVuda2 ? "KELMO QUIM" : " eXtended ";
    // Both signatures are exactly 10 characters, and the terminating zero is not copied. A
    // replacement must keep that length.
    b.bytes(reinterpret_cast<const uint8_t*>(sig), 10);
    b.u8(doc.kind == Kind::kVuda2 ? 2 : 3);
    b.u8(doc.version);
    // 8 bytes of TIFF header, 10 of signature and 2 of version data put the directory at offset
    // 20, which is even without padding.
    w.at.headerDir = b.size();
    std::vector<uint16_t> types = {kVudaDirPageTable};
    if (!doc.infoBlob.empty() || doc.writeBlobEntry) types.push_back(kVudaDirInfoBlob);
    if (doc.defaultPage != 0 || doc.writeDefaultPageEntry) types.push_back(kVudaDirDefaultPage);
    if (!doc.objects.empty()) types.push_back(kVudaDirObjectTable);
    // Puts a run of one-entry directories, 8 bytes each, before the real one, each pointing to the
    // next. A depth of 3 places them at 20, 28 and 36 and the real directory at 44;
    // continuationDirs then holds 28, 36 and 44.
    if (doc.headerDirDepth > 0) {
      b.u16(1);
      b.u16(kVudaDirContinuation);
      dir.push_back({kVudaDirContinuation, b.size()});
      b.u32(0);
      for (uint32_t k = 1; k < doc.headerDirDepth; ++k) {
        b.align();
        uint32_t here = b.size();
        b.put32(dir.back().at, here);
        w.at.continuationDirs.push_back(here);
        b.u16(1);
        b.u16(kVudaDirContinuation);
        dir.push_back({kVudaDirContinuation, b.size()});
        b.u32(0);
      }
      b.align();
      // The last entry in dir is still the latest continuation, so this must run before the real
      // entries are added.
      b.put32(dir.back().at, b.size());
      w.at.continuationDirs.push_back(b.size());
    }
    b.u16(static_cast<uint16_t>(types.size()));
    for (uint16_t t : types) {
      b.u16(t);
      dir.push_back({t, b.size()});
      b.u32(0);
    }
  }
  // Returns the position of an entry's value, or 0 if the directory has no such entry. The two
  // blocks below use that 0 to skip what was not requested.
  auto dirAt = [&](uint16_t type) -> uint32_t {
    for (auto& d : dir) {
      if (d.type == type) return d.at;
    }
    return 0;
  };
  if (vuda && dirAt(kVudaDirInfoBlob) != 0) {
    b.align();
    w.at.blob = b.size();
    b.put32(dirAt(kVudaDirInfoBlob), w.at.blob);
    // The length prefix is 16 bits, so a blob must stay below 65536 bytes for it to be right.
    b.u16(static_cast<uint16_t>(doc.infoBlob.size()));
    b.bytes(doc.infoBlob);
  }
  if (vuda && dirAt(kVudaDirDefaultPage) != 0) {
    b.align();
    w.at.defaultPage = b.size();
    b.put32(dirAt(kVudaDirDefaultPage), w.at.defaultPage);
    b.u32(doc.defaultPage);
  }
  std::vector<std::pair<uint32_t, uint32_t>> objectEntries;
  for (const auto& o : doc.objects) {
    b.align();
    // Each pair is length first, then offset, the order in which both table forms store them.
    objectEntries.push_back({static_cast<uint32_t>(o.size()), b.size()});
    b.bytes(o);
  }
  if (doc.kind == Kind::kTiffFx && !objectEntries.empty()) {
    // The TIFF-FX table: blocks of a u16 count, 16-byte entries (length, offset, type 1, u16
    // value = the object's index, u32 value = 0) and the next block's offset.
    uint32_t e = doc.objectsPerBlock ? doc.objectsPerBlock : 1;
    uint32_t n = static_cast<uint32_t>(objectEntries.size());
    // 0 means there is no earlier block to link. Otherwise it is the next field of the previous
    // block, patched as soon as the new block's position is known.
    uint32_t prevNext = 0;
    for (uint32_t first = 0; first < n; first += e) {
      b.align();
      uint32_t at = b.size();
      w.at.objectTableBlocks.push_back(at);
      if (prevNext != 0) b.put32(prevNext, at);
      if (first == 0) w.at.objectTable = at;
      // Unlike the blocks from writeTables, the last block here is not padded: five objects at two
      // per block give counts of 2, 2 and 1.
      uint32_t count = n - first < e ? n - first : e;
      b.u16(static_cast<uint16_t>(count));
      for (uint32_t i = first; i < first + count; ++i) {
        b.u32(objectEntries[i].first);
        b.u32(objectEntries[i].second);
        b.u16(1);
        b.u16(static_cast<uint16_t>(i));
        b.u32(0);
      }
      prevNext = b.size();
      b.u32(0);
    }
  }
  for (const Page& p : doc.pages) w.at.pages.push_back(writePage(b, doc, p, w.at.objectTable));
  // Offset 4 is the first-IFD field of the TIFF header. Without pages it keeps its 0.
  if (!w.at.pages.empty()) b.put32(4, w.at.pages[0].image.ifd);
  if (vuda) {
    std::vector<std::pair<uint32_t, uint32_t>> pageEntries;
    for (auto& p : w.at.pages) pageEntries.push_back({0, p.image.ifd});
    writeTables(b, doc.pagesPerBlock, 5, pageEntries, &w.at.pageTable, &w.at.pageTableBlocks);
    b.put32(dirAt(kVudaDirPageTable), w.at.pageTable);
    if (!doc.objects.empty()) {
      writeTables(b, doc.objectsPerBlock, 8, objectEntries, &w.at.objectTable,
                  &w.at.objectTableBlocks);
      b.put32(dirAt(kVudaDirObjectTable), w.at.objectTable);
    }
  } else {
    // VUDA pages keep a next field of 0 and are found through the page table; only here do pages
    // form a normal TIFF chain.
    for (size_t k = 0; k + 1 < w.at.pages.size(); ++k) {
      b.put32(w.at.pages[k].image.nextField, w.at.pages[k + 1].image.ifd);
    }
  }
  w.bytes = b.data();
  return w;
}

// Changes bytes of a finished file and leaves its length alone. A patch past the end is dropped,
// and the caller is not told.
void patch16(Written& w, uint32_t offset, uint16_t value) {
  if (offset + 2 > w.bytes.size()) return;
  w.bytes[offset] = w.bigEndian ? value >> 8 : value & 0xFF;
  w.bytes[offset + 1] = w.bigEndian ? value & 0xFF : value >> 8;
}

void patch32(Written& w, uint32_t offset, uint32_t value) {
  // Checking all four bytes first prevents a value from being half written at the end of the file.
  if (offset + 4 > w.bytes.size()) return;
  patch16(w, w.bigEndian ? offset : offset + 2, static_cast<uint16_t>(value >> 16));
  patch16(w, w.bigEndian ? offset + 2 : offset, static_cast<uint16_t>(value & 0xFFFF));
}

namespace {

// Has no bounds check, so use it only with positions taken from the layout. The unsigned 32-bit
// result can be shifted up by 16 to build a larger value.
uint32_t read16(const Written& w, uint32_t o) {
  return w.bigEndian ? (w.bytes[o] << 8 | w.bytes[o + 1]) : (w.bytes[o + 1] << 8 | w.bytes[o]);
}

}  // namespace

// Damages a written file in one chosen way by patching it at positions recorded in its layout.
// Returns false, with the bytes unchanged, when the document lacks the structure that the fault
// needs.
bool applyFault(Written& w, Fault fault) {
  Layout& at = w.at;
  uint32_t size = static_cast<uint32_t>(w.bytes.size());
  switch (fault) {
    case Fault::kPageTableCycle:
    case Fault::kObjectTableCycle: {
      bool pages = fault == Fault::kPageTableCycle;
      const auto& blocks = pages ? at.pageTableBlocks : at.objectTableBlocks;
      uint32_t header = pages ? at.pageTable : at.objectTable;
      if (blocks.empty()) return false;
      // The table header holds the entry count and then the entries per block; from these the last
      // block's next field is calculated just as writeTables does it.
      uint32_t perBlock = read16(w, header + 2);
      patch32(w, blocks.back() + 2 + perBlock * (pages ? 5 : 8), blocks.front());
      return true;
    }
    case Fault::kHeaderDirLoop:
      if (at.continuationDirs.empty()) return false;
      // After the entry count and type, byte 4 is the value of the only entry in the first
      // directory. The test above matters: without continuations the same bytes belong to an
      // ordinary entry.
      patch32(w, at.headerDir + 4, at.headerDir);
      return true;
    case Fault::kLayerChainCycle:
      if (at.pages.empty() || at.pages[0].layers.empty()) return false;
      // With a single layer, front and back are the same and the layer points to itself.
      patch32(w, at.pages[0].layers.back().nextField, at.pages[0].layers.front().ifd);
      return true;
    case Fault::kMaskChainCycle: {
      if (at.pages.empty() || at.pages[0].layers.empty()) return false;
      auto& masks = at.pages[0].layers[0].masks;
      if (masks.empty()) return false;
      patch32(w, masks.back().nextField, masks.front().ifd);
      return true;
    }
    case Fault::kLayerCountLie: {
      if (at.pages.empty() || at.pages[0].layerCountValues == 0) return false;
      uint32_t o = at.pages[0].layerCountValues;
      // Joins two halves into the 32-bit count. The high half comes first in big-endian files and
      // second in little-endian ones.
      uint32_t v = read16(w, w.bigEndian ? o + 2 : o) | read16(w, w.bigEndian ? o : o + 2) << 16;
      patch32(w, o, v + 1);
      return true;
    }
    case Fault::kStripPastEnd:
      if (at.pages.empty() || at.pages[0].image.stripCountValues.empty()) return false;
      // A count larger than the whole file runs past the end wherever the strip starts.
      patch32(w, at.pages[0].image.stripCountValues[0], size + 100);
      return true;
    case Fault::kPageIfdBeyondEnd:
      if (at.pageTableBlocks.empty()) return false;
      // Skips the 2-byte block number and the one-byte field of the first entry, which leaves the
      // first page's IFD offset.
      patch32(w, at.pageTableBlocks[0] + 3, size + 1000);
      return true;
    case Fault::kAnnotationBlockCycle: {
      if (at.pages.empty() || at.pages[0].annotationBlocks.empty()) return false;
      uint32_t dir = at.pages[0].annotationDir;
      uint32_t perBlock = read16(w, dir + 2);
      uint32_t recordSize = read16(w, dir + 4) == 32 ? 32 : 28;
      auto& blocks = at.pages[0].annotationBlocks;
      patch32(w, blocks.back() + 2 + perBlock * recordSize, blocks.front());
      return true;
    }
  }
  return false;
}

// Makes uncompressed strips in which the channels are stored one after another: all rows of
// channel 0, then all rows of channel 1. fill receives the row within the whole image and a byte
// index that runs on from one channel to the next.
std::vector<std::vector<uint8_t>> rawStrips(uint32_t width, uint32_t height, uint32_t bits,
                                            uint32_t channels, uint32_t rowsPerStrip,
                                            uint8_t (*fill)(uint32_t row, uint32_t byte)) {
  std::vector<std::vector<uint8_t>> strips;
  // Rows are padded to whole bytes: 10 pixels of 1 bit take 2 bytes.
  uint32_t rowBytes = (width * bits + 7) / 8;
  // 0 stands for a single strip. It also has to be replaced because the loop below advances by
  // this number.
  if (rowsPerStrip == 0) rowsPerStrip = height;
  for (uint32_t first = 0; first < height; first += rowsPerStrip) {
    // The last strip may be shorter: 40 rows at 16 per strip give 16, 16 and 8.
    uint32_t rows = std::min(rowsPerStrip, height - first);
    std::vector<uint8_t> s;
    for (uint32_t c = 0; c < channels; ++c) {
      for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t k = 0; k < rowBytes; ++k) {
          s.push_back(fill(first + r, c * rowBytes + k));
        }
      }
    }
    strips.push_back(std::move(s));
  }
  return strips;
}

namespace {

// Neighbouring bytes alternate between the two patterns, and the pattern swaps every four rows.
uint8_t stripes(uint32_t row, uint32_t byte) {
  return static_cast<uint8_t>((row / 4 + byte) & 1 ? 0xF0 : 0x0F);
}
uint8_t ramp(uint32_t row, uint32_t byte) {
  // The cast wraps at 256: row 23, byte 31 gives 184 + 124 = 308, stored as 52.
  return static_cast<uint8_t>(row * 8 + byte * 4);
}

// Sets only size and strips, so it relies on the defaults of Image describing one bit and one
// sample, as the strip data assumes.
Image bilevel(uint32_t w, uint32_t h, uint32_t rps) {
  Image im;
  im.width = w;
  im.height = h;
  im.rowsPerStrip = rps;
  im.strips = rawStrips(w, h, 1, 1, rps, stripes);
  return im;
}

}  // namespace

namespace {

void putNumber(std::vector<uint8_t>& out, uint32_t v, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) {
    // Picks the byte to emit next: the highest first for big-endian, the lowest first for
    // little-endian. With two bytes, 0x0102 comes out as 01 02 or 02 01.
    const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
    out.push_back(static_cast<uint8_t>(v >> shift));
  }
}

}  // namespace

// Builds strip data from a zero byte, a header and the segments. The two layouts hold the same
// fields in different order: count, ids, length, or length, count, ids. With two ids the segments
// start at byte 15 either way. The length covers the segments alone.
std::vector<uint8_t> jbig2Strip(const std::vector<uint32_t>& ids,
                                const std::vector<uint8_t>& segments, bool layoutA,
                                bool bigEndian) {
  std::vector<uint8_t> out = {0};
  const auto count = static_cast<uint32_t>(ids.size());
  const auto length = static_cast<uint32_t>(segments.size());
  if (layoutA) {
    putNumber(out, count, 2, bigEndian);
    for (uint32_t id : ids) putNumber(out, id, 4, bigEndian);
    putNumber(out, length, 4, bigEndian);
  } else {
    putNumber(out, length, 4, bigEndian);
    putNumber(out, count, 2, bigEndian);
    for (uint32_t id : ids) putNumber(out, id, 4, bigEndian);
  }
  out.insert(out.end(), segments.begin(), segments.end());
  return out;
}

// A shared object is a zero byte, a 4-byte length and the segments, so it is 5 bytes longer than
// its segments.
std::vector<uint8_t> jbig2Object(const std::vector<uint8_t>& segments, bool bigEndian) {
  std::vector<uint8_t> out = {0};
  putNumber(out, static_cast<uint32_t>(segments.size()), 4, bigEndian);
  out.insert(out.end(), segments.begin(), segments.end());
  return out;
}

// The strip and object headers are encoded here as plain bytes that write copies unchanged, so
// they must use the same byte order as the document.
Document jbig2Document(uint32_t width, uint32_t height,
                       const std::vector<std::vector<uint8_t>>& sharedSegments,
                       const std::vector<uint8_t>& stripSegments, bool layoutA, bool bigEndian) {
  Document doc;
  doc.kind = Kind::kTiffFx;
  doc.bigEndian = bigEndian;
  std::vector<uint32_t> ids;
  for (const auto& s : sharedSegments) {
    // Read before the push, the size is the index the object is about to get. write stores that
    // same index in the object table, which is how a strip's ids find their objects.
    ids.push_back(static_cast<uint32_t>(doc.objects.size()));
    doc.objects.push_back(jbig2Object(s, bigEndian));
  }
  Page p;
  p.image.width = width;
  p.image.height = height;
  p.image.compression = kTiffCompressionJbig2;
  p.image.rowsPerStrip = height;
  p.image.strips = {jbig2Strip(ids, stripSegments, layoutA, bigEndian)};
  doc.pages = {p};
  return doc;
}

// Builds a small two-page document for the given kind, with layers and masks suited to it. Kind 2
// gets two positioned bilevel layers, the others numbered layers with their own resolutions, and
// TIFF-FX leaves early with global parameters instead of annotations.
Document sampleDocument(Kind kind, bool bigEndian) {
  Document doc;
  doc.kind = kind;
  doc.bigEndian = bigEndian;
  // One page per block makes the two pages fill two page-table blocks, so the blocks are really
  // linked.
  doc.pagesPerBlock = 1;
  doc.infoBlob = {'s', 'a', 'm', 'p', 'l', 'e'};
  doc.defaultPage = 1;

  Page p0;
  p0.image = bilevel(64, 48, 16);
  if (kind == Kind::kVuda2) {
    Image a = bilevel(16, 8, 8);
    a.hasPosition = true;
    // The unit is the inch, so 8/300 is eight pixels at 300 per inch.
    a.xPosition = {8, 300};
    a.yPosition = {4, 300};
    a.masks.push_back(bilevel(16, 8, 8));
    Image b = bilevel(8, 8, 8);
    b.hasPosition = true;
    b.xPosition = {40, 300};
    b.yPosition = {32, 300};
    p0.layers = {a, b};
  } else {
    // The background is half the page's 64 by 48 pixels in each direction and the foreground a
    // quarter, and their resolutions, 150 and 75, differ by the same factor of two.
    Image bg;
    bg.width = 32;
    bg.height = 24;
    bg.bitsPerSample = 8;
    bg.photometric = kTiffPhotometricBlackIsZero;
    bg.rowsPerStrip = 24;
    bg.xResolution = {150, 1};
    bg.yResolution = {150, 1};
    bg.strips = rawStrips(32, 24, 8, 1, 24, ramp);
    bg.layer = 1;
    Image fg;
    fg.width = 16;
    fg.height = 12;
    fg.bitsPerSample = 8;
    fg.samplesPerPixel = 3;
    fg.photometric = kTiffPhotometricRgb;
    fg.rowsPerStrip = 12;
    fg.xResolution = {75, 1};
    fg.yResolution = {75, 1};
    fg.strips = rawStrips(16, 12, 8, 3, 12, ramp);
    fg.layer = 3;
    Image extra = bilevel(16, 8, 8);
    extra.hasPosition = true;
    extra.xPosition = {8, 300};
    extra.yPosition = {4, 300};
    extra.layer = 5;
    extra.masks.push_back(bilevel(16, 8, 8));
    p0.layers = {bg, fg, extra};
  }
  if (kind == Kind::kTiffFx) {
    // Index 1 is the foreground. The pop_back that follows removes the layer numbered 5, together
    // with its mask.
    p0.layers[1].extraTags.push_back({434, 3, 3, {65535, 32768, 32768}});
    p0.layers.pop_back();
    Page p1;
    p1.image = bilevel(80, 40, 40);
    p1.image.xResolution = {200, 1};
    p1.image.yResolution = {200, 1};
    doc.pages = {p0, p1};
    doc.infoBlob.clear();
    doc.defaultPage = 0;
    doc.globalParameters = {{kTagProfileType, kTypeLong, 1, {1}},
                            {kTagFaxProfile, kTypeByte, 1, {6}},
                            {kTagCodingMethods, kTypeLong, 1, {0x7E}},
                            {kTagVersionYear, kTypeByte, 4, {'1', '9', '9', '8'}},
                            {kTagModeNumber, kTypeByte, 1, {0}}};
    return doc;
  }
  Annotation note;
  note.type = 1;
  note.values[0] = 10;
  note.values[1] = 20;
  note.values[2] = 30;
  note.values[3] = 40;
  note.data = {'h', 'e', 'l', 'l', 'o'};
  Annotation mark;
  mark.type = 2;
  mark.values[0] = 5;
  mark.data = {1, 2, 3};
  p0.annotations = {note, mark};

  Page p1;
  p1.image = bilevel(80, 40, 40);
  p1.image.xResolution = {200, 1};
  p1.image.yResolution = {200, 1};
  doc.pages = {p0, p1};
  return doc;
}

// Wraps an encoded picture as one TIFF strip. stripRows goes to the encoder alone; rowsPerStrip is
// the full height because the file sees a single strip.
Image waveletImage(const waveenc::Picture& picture, int32_t levels, int32_t stripRows) {
  Image im;
  im.width = static_cast<uint32_t>(picture.width);
  im.height = static_cast<uint32_t>(picture.height);
  im.bitsPerSample = 8;
  im.samplesPerPixel = static_cast<uint16_t>(picture.channels);
  // Any channel count other than 1 is labelled RGB, so the picture should have one or three
  // channels.
  im.photometric = picture.channels == 1 ? kTiffPhotometricBlackIsZero : kTiffPhotometricRgb;
  im.compression = kTiffCompressionWavelet;
  im.rowsPerStrip = im.height;
  im.strips = {waveenc::encodePicture(picture, levels, stripRows).bytes};
  return im;
}

Document waveletDocument(bool bigEndian) {
  Document doc;
  doc.kind = Kind::kVuda3;
  doc.bigEndian = bigEndian;
  Page p;
  p.image = bilevel(140, 100, 100);
  // 70 by 50 pixels at 150 per inch cover the same area as the 140 by 100 page at 300.
  Image bg = waveletImage(waveenc::testPicture(70, 50, 1), 4, 24);
  bg.xResolution = {150, 1};
  bg.yResolution = {150, 1};
  bg.layer = 1;
  Image fg = waveletImage(waveenc::testPicture(45, 31, 3), 3, 16);
  fg.xResolution = {100, 1};
  fg.yResolution = {100, 1};
  fg.layer = 3;
  p.layers = {bg, fg};
  doc.pages = {p};
  return doc;
}

// Walks the JPEG segments from the start marker to the first frame header and reads the size and
// component count there. On false the three outputs are left untouched.
bool jpegFrame(const std::vector<uint8_t>& s, uint32_t* width, uint32_t* height,
               uint32_t* components) {
  if (s.size() < 4 || s[0] != 0xFF || s[1] != 0xD8) return false;
  for (size_t i = 2; i + 4 <= s.size() && s[i] == 0xFF;) {
    uint8_t marker = s[i + 1];
    size_t length = size_t{s[i + 2]} << 8 | s[i + 3];
    // SOF0 to SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    // The frame header holds marker, length and one precision byte before the height at 5, the
    // width at 7 and the component count at 9, so 10 bytes must be present.
    if (frame && i + 10 <= s.size()) {
      *height = uint32_t{s[i + 5]} << 8 | s[i + 6];
      *width = uint32_t{s[i + 7]} << 8 | s[i + 8];
      *components = s[i + 9];
      return true;
    }
    // After a start-of-scan marker comes coded data, not further segments. A length below 2 is
    // invalid, since the length counts its own two bytes.
    if (marker == 0xDA || length < 2) return false;
    // The length leaves out the two marker bytes, so they are added: a length of 16 moves on by
    // 18.
    i += 2 + length;
  }
  return false;
}

// Combines a G4 mask with a background and a foreground JPEG into a one-page TIFF-FX document. The
// JPEG headers are checked against the page size, but the mask is stored as given. On failure
// error is set and out is left alone.
bool mrcDocument(const std::vector<uint8_t>& mask, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& background, const std::vector<uint8_t>& foreground,
                 Document* out, std::string* error) {
  constexpr uint32_t kPageDpi = 300;
  Document doc = sampleDocument(Kind::kTiffFx, false);
  Page page;
  page.image.width = width;
  page.image.height = height;
  page.image.rowsPerStrip = height;
  page.image.compression = kTiffCompressionG4;
  page.image.strips = {mask};
  struct Layer {
    const std::vector<uint8_t>* stream;
    uint32_t number;
    const char* name;
  } const layers[] = {{&background, 1, "background"}, {&foreground, 3, "foreground"}};
  for (const Layer& l : layers) {
    Image im;
    uint32_t components = 0;
    if (!jpegFrame(*l.stream, &im.width, &im.height, &components) ||
        (components != 1 && components != 3)) {
      *error = std::string("the ") + l.name + " is not a grey or colour JPEG stream";
      return false;
    }
    // The page width must be an exact multiple of the layer width; otherwise the ratio becomes 0
    // and the layer is refused below.
    uint32_t ratio = im.width != 0 && width % im.width == 0 ? width / im.width : 0;
    // The ratio must divide 300 to give a whole resolution, and the layer must reach the page
    // bottom with no row wholly beyond it. For a page 99 wide and 100 high and a layer 33 wide,
    // the ratio is 3 and only a height of 34 passes: 33 rows reach 99, and with 35 the last row
    // would start at 102. The products are 64-bit so they cannot overflow.
    if (ratio == 0 || kPageDpi % ratio != 0 || uint64_t{im.height} * ratio < height ||
        uint64_t{im.height - 1} * ratio >= height) {
      *error = std::string("the ") + l.name + " does not cover the page at a whole ratio";
      return false;
    }
    uint32_t dpi = kPageDpi / ratio;
    im.xResolution = im.yResolution = {dpi, 1};
    im.bitsPerSample = 8;
    im.samplesPerPixel = static_cast<uint16_t>(components);
    im.photometric = components == 3 ? kTiffPhotometricYCbCr : kTiffPhotometricBlackIsZero;
    im.compression = kTiffCompressionJpeg;
    im.rowsPerStrip = im.height;
    im.strips = {*l.stream};
    im.layer = l.number;
    page.layers.push_back(im);
  }
  // Replaces the sample pages; what remains of the sample is its document-level settings, such as
  // the global parameters.
  doc.pages = {page};
  *out = doc;
  return true;
}

}  // namespace docwriter
