// fakedoc.cpp: the tests' document layer and recording codec factory (see fakedoc.h).

#include "tests/reader/host/fakedoc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The document that the fake layer answers from; the latest FakeDoc constructed sets it. The
// handles given to the reader are plain pointers to FakeDoc, FakePage and FakeImage cast to the
// opaque types, and each function casts them back, so the document must outlive them. Calls that
// matter for order go into its log, mostly before any check, so refused calls show up too. The
// result fields make a chosen call fail, and the recording codec objects below write to the log
// they are constructed with.
FakeDoc* gDoc = nullptr;
// Only the address matters: it gives the reader an instance handle that is not null.
int gInstanceToken = 0;

template <typename... Args>
std::string fmt(const char* f, Args... args) {
  // Text beyond 159 characters is cut off by snprintf; the log lines built here are far shorter.
  char s[160];
  snprintf(s, sizeof s, f, args...);
  return s;
}

FakeImage* img(IoImage* p) {
  return reinterpret_cast<FakeImage*>(p);
}

// Writes a pattern row into a library row (byte x of a row lies at x ^ 3).
void putRow(uint8_t* row, uint32_t bytes, uint32_t r, uint32_t salt) {
  // The exclusive or reverses the bytes in each group of four: 0, 1, 2, 3 go to 3, 2, 1, 0. A row
  // of 5 bytes therefore writes index 7, so the buffer must hold whole groups of four.
  for (uint32_t x = 0; x < bytes; ++x)
    row[x ^ 3] = static_cast<uint8_t>(FakeImage::Pattern(r, x) + salt);
}

uint32_t bitsOf(uint32_t type) {
  return DocTypeBits(type);
}

void writeRows(const FakeImage& im, uint32_t first, uint32_t rows, uint8_t** planes, uint32_t bpl,
               uint32_t targetRow) {
  const bool rgb = im.type == kDocRgb24;
  // RGB rows are split into three planes of one byte per pixel. Other types use one packed plane
  // rounded up to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2 bytes.
  const uint32_t bytes = rgb ? im.width : (im.width * bitsOf(im.type) + 7) / 8;
  for (uint32_t k = 0; k < rows; ++k) {
    for (uint32_t c = 0; c < (rgb ? 3u : 1u); ++c) {
      // The pattern follows the source row, while the position follows the target row. The salts
      // 0, 50 and 100 make swapped planes visible, and the 64-bit product keeps the offset from
      // wrapping.
      putRow(planes[c] + uint64_t{targetRow + k} * bpl, bytes, first + k, 50 * c);
    }
  }
}

uint32_t fInit(void*, IoInstance** out) {
  *out = reinterpret_cast<IoInstance*>(&gInstanceToken);
  return 0;
}
uint32_t fEnd(IoInstance*) {
  return 0;
}
uint32_t fFree(IoInstance*, void** block) {
  gDoc->log.push_back("FreeMemory");
  // A null block is logged but not counted, so the counter matches only blocks that were really
  // handed out. The caller's pointer is then cleared, and a second call cannot free it twice.
  if (*block != nullptr) --gDoc->outstandingBuffers;
  free(*block);
  *block = nullptr;
  return 0;
}
uint32_t fFileType(IoInstance*, void*, IoReadFn, IoSeekFn, IoTellFn, int32_t* type, uint8_t*,
                   uint8_t*, uint32_t* aux) {
  *type = gDoc->fileType;
  *aux = 0;
  // The type is stored even when the answer is a failure.
  return gDoc->fileTypeResult;
}
uint32_t fOpen(IoInstance*, void*, uint32_t, IoReadFn, IoWriteFn, IoSeekFn, IoTellFn, IoOp4Fn,
               IoDoc** out) {
  // Two different outcomes can be set up: an error that leaves the output untouched, or success
  // with a null document through openNothing.
  if (gDoc->openResult != 0) return gDoc->openResult;
  *out = gDoc->openNothing ? nullptr : reinterpret_cast<IoDoc*>(gDoc);
  gDoc->closed = false;
  return 0;
}
uint32_t fDocInfo(IoDoc*, uint8_t*, uint8_t*, uint16_t* pages) {
  if (gDoc->docInfoResult != 0) return gDoc->docInfoResult;
  *pages = static_cast<uint16_t>(gDoc->pages.size());
  return 0;
}
uint32_t fPageInfo(IoDoc*, int32_t index, uint32_t** counts, uint32_t* layerCount,
                   uint16_t* annotations, IoPage** out) {
  if (gDoc->pageInfoResult != 0) return gDoc->pageInfoResult;
  if (index < 0 || static_cast<size_t>(index) >= gDoc->pages.size()) return kIoBadParam;
  FakePage& p = gDoc->pages[index];
  // The counts are rebuilt on each call, and the caller gets a pointer into this vector. It holds
  // until the page's information is asked for again.
  p.counts.clear();
  for (auto& l : p.layers) p.counts.push_back(static_cast<uint32_t>(l.size()));
  *counts = p.counts.data();
  *layerCount = static_cast<uint32_t>(p.layers.size());
  *annotations = static_cast<uint16_t>(p.annotations.size());
  *out = reinterpret_cast<IoPage*>(&p);
  return 0;
}
uint32_t fImageInfo(IoPage* page, uint32_t layer, uint32_t index, uint32_t* x, uint32_t* y,
                    uint32_t* xRes, uint32_t* yRes, uint32_t* w, uint32_t* h, uint32_t* rps,
                    uint32_t* comp, uint32_t* type, uint8_t* palette, uint32_t* masks,
                    IoImage** out) {
  auto* p = reinterpret_cast<FakePage*>(page);
  // Layers count from 1 and images from 0, so layer 1, index 0 is layers[0][0]. Layer 0 must be
  // refused before the subtraction, which would wrap.
  if (p == nullptr || layer == 0 || layer > p->layers.size() ||
      index >= p->layers[layer - 1].size()) {
    return kIoBadParam;
  }
  FakeImage& im = p->layers[layer - 1][index];
  if (im.infoResult != 0) return im.infoResult;
  *x = im.x;
  *y = im.y;
  *xRes = im.xRes;
  *yRes = im.yRes;
  *w = im.width;
  *h = im.height;
  *rps = im.rowsPerStrip;
  *comp = im.compression;
  *type = im.type;
  // The full 768 bytes are copied whatever the image type, so the caller's buffer must have room
  // for them.
  memcpy(palette, im.palette, 768);
  *masks = im.maskCount;
  *out = reinterpret_cast<IoImage*>(&im);
  return 0;
}
uint32_t fSubInfo(IoImage* image, uint32_t, int32_t* x, int32_t* y, int32_t* xRes, int32_t* yRes,
                  int32_t* w, int32_t* h, int32_t* rps, int32_t* comp, IoImage** out) {
  FakeImage* im = img(image);
  // The hasMask flag alone is not enough: the mask record exists only after Wire has run.
  if (im->mask == nullptr) return kIoBadParam;
  FakeImage* m = im->mask;
  *x = static_cast<int32_t>(m->x);
  *y = static_cast<int32_t>(m->y);
  *xRes = static_cast<int32_t>(m->xRes);
  *yRes = static_cast<int32_t>(m->yRes);
  *w = static_cast<int32_t>(m->width);
  *h = static_cast<int32_t>(m->height);
  *rps = static_cast<int32_t>(m->rowsPerStrip);
  *comp = static_cast<int32_t>(m->compression);
  *out = reinterpret_cast<IoImage*>(m);
  return 0;
}
uint32_t fLayerInfo(IoPage* page, uint32_t, uint32_t* x, uint32_t* y, uint32_t* xRes,
                    uint32_t* yRes, uint32_t* w, uint32_t* h, uint32_t* comp, uint32_t* type,
                    uint8_t*, IoImage** out) {
  auto* p = reinterpret_cast<FakePage*>(page);
  // The type answered below comes from layerType, while fLayer writes its rows by the type in
  // whole; a test sets the two separately.
  if (p->layerInfoResult != 0) return p->layerInfoResult;
  *x = p->whole.x;
  *y = p->whole.y;
  *xRes = p->whole.xRes;
  *yRes = p->whole.yRes;
  *w = p->whole.width;
  *h = p->whole.height;
  *comp = p->whole.compression;
  *type = p->layerType;
  *out = reinterpret_cast<IoImage*>(&p->whole);
  return 0;
}
uint32_t fStart(IoImage* image, uint32_t) {
  FakeImage* im = img(image);
  gDoc->log.push_back("ImageReadStart");
  if (im->startResult != 0) return im->startResult;
  // A second start without a finish in between is a sequence error. A start that fails through
  // startResult leaves the image unstarted.
  if (im->reading) return kIoSequence;
  im->reading = true;
  return 0;
}
uint32_t fStrip(IoImage* image, uint32_t first, uint32_t count, uint8_t** planes, uint32_t bpl,
                uint32_t targetRow, uint32_t* rowsRead) {
  FakeImage* im = img(image);
  gDoc->log.push_back(fmt("ImageReadStrip %u %u", first, count));
  *rowsRead = 0;
  if (!im->reading) return kIoSequence;
  if (im->stripResult != 0) return im->stripResult;
  if (im->deliverNothing) return 0;
  // The last strip is cut to the rows left: height 10, first 8, count 4 gives 2. Testing first
  // against the height keeps the unsigned subtraction from wrapping.
  const uint32_t rows = first >= im->height ? 0 : std::min(count, im->height - first);
  writeRows(*im, first, rows, planes, bpl, targetRow);
  *rowsRead = rows;
  return 0;
}
uint32_t fLayer(IoImage* image, uint32_t count, uint8_t** planes, uint32_t bpl, uint32_t* rows) {
  FakeImage* im = img(image);
  gDoc->log.push_back(fmt("ImageReadLayer %u", count));
  *rows = 0;
  // Unlike the strip calls, this one needs no start before it. The count is only logged: all rows
  // of the image are written, so the planes must hold its full height.
  if (im->stripResult != 0) return im->stripResult;
  if (im->deliverNothing) return 0;
  writeRows(*im, 0, im->height, planes, bpl, 0);
  *rows = im->height;
  return 0;
}
uint32_t fCompressed(IoImage* image, uint32_t row, uint32_t count, uint8_t** buffer,
                     uint32_t* capacity, uint32_t* bytes) {
  FakeImage* im = img(image);
  gDoc->log.push_back(fmt("CompressedReadStrip %u %u", row, count));
  if (!im->reading) return kIoSequence;
  if (im->stripResult != 0) return im->stripResult;
  if (*buffer != nullptr || *capacity != 0) return kIoBadParam;  // the reader starts with none
  if (im->compression == kCompressionJbig2) {
    // The JBIG2 strip: the fake's strip header is the segment data itself (see fParseHeader).
    const size_t n = im->jbig2Data.size();
    // At least one byte is allocated, so empty data still gives a real buffer that is counted and
    // has to be freed.
    auto* b = static_cast<uint8_t*>(malloc(n ? n : 1));
    if (n != 0) memcpy(b, im->jbig2Data.data(), n);
    *buffer = b;
    *capacity = *bytes = static_cast<uint32_t>(n);
    ++gDoc->outstandingBuffers;
    return 0;
  }
  // The made-up compressed strip is just its first row and its row count, 4 bytes each.
  // RecordingStripDecoder::DecodeStrip reads the row back from it to produce the matching pattern.
  auto* b = static_cast<uint8_t*>(malloc(8));
  memcpy(b, &row, 4);
  memcpy(b + 4, &count, 4);
  *buffer = b;
  *capacity = 8;
  *bytes = 8;
  ++gDoc->outstandingBuffers;
  return 0;
}
uint32_t fFinish(IoImage* image) {
  // Finishing is accepted even when no read was started; it clears the flag that openImages
  // counts.
  img(image)->reading = false;
  gDoc->log.push_back("ImageReadFinish");
  return 0;
}
uint32_t fAnnInfo(IoPage* page, uint32_t index, uint16_t* type, uint32_t* v1, uint32_t* v2,
                  uint32_t* v3, uint32_t* v4, uint32_t* v5, uint32_t* length) {
  auto* p = reinterpret_cast<FakePage*>(page);
  if (p == nullptr || index >= p->annotations.size()) return kIoBadParam;
  const auto& a = p->annotations[index];
  *type = a.type;
  *v1 = a.values[0];
  *v2 = a.values[1];
  *v3 = a.values[2];
  *v4 = a.values[3];
  *v5 = a.values[4];
  *length = static_cast<uint32_t>(a.data.size());
  return 0;
}
uint32_t fAnnData(IoPage* page, uint32_t index, uint32_t size, uint8_t* buffer) {
  auto* p = reinterpret_cast<FakePage*>(page);
  if (p == nullptr || index >= p->annotations.size()) return kIoBadParam;
  const auto& a = p->annotations[index];
  // The size must be exactly the length that fAnnInfo reported; a larger buffer is refused as
  // well.
  if (size != a.data.size() || buffer == nullptr) return kIoBadParam;
  memcpy(buffer, a.data.data(), size);
  return 0;
}
uint32_t fClose(IoDoc*) {
  gDoc->closed = true;
  return 0;
}
uint32_t fCompression(IoImage* image, uint16_t* value, uint32_t* present) {
  FakeImage* im = img(image);
  gDoc->log.push_back("GetCompression");
  if (im->compressionResult != 0) return im->compressionResult;
  *value = im->tiffCompression;
  *present = im->present;
  return 0;
}

// The data pointer returned is the strip itself, not a copy, so the strip must stay allocated
// while the data is in use. The id list is a separate block that the caller has to free too.
uint32_t fParseHeader(IoImage* image, const uint8_t* strip, uint32_t size, uint16_t* idCount,
                      uint32_t** ids, const uint8_t** data, uint32_t* dataLength) {
  FakeImage* im = img(image);
  gDoc->log.push_back(fmt("ParseStripHeader %u", size));
  if (im->headerResult != 0) return im->headerResult;
  const size_t n = im->jbig2Ids.size();
  *idCount = static_cast<uint16_t>(n);
  *ids = nullptr;
  // Without ids the list stays null and nothing is counted, so there is nothing to free.
  if (n != 0) {
    *ids = static_cast<uint32_t*>(malloc(4 * n));
    memcpy(*ids, im->jbig2Ids.data(), 4 * n);
    ++gDoc->outstandingBuffers;
  }
  *data = strip;
  *dataLength = size;
  return 0;
}
uint32_t fDictionary(IoDoc*, uint32_t id, uint8_t** buffer, uint32_t* dataLength,
                     uint32_t* bufferSize, uint16_t* value16, uint32_t* value32) {
  gDoc->log.push_back(fmt("ReadDictionaryBlock %u", id));
  *buffer = nullptr;
  // Ids are positions in the objects list. An unknown one fails with a null buffer and adds
  // nothing to the counter.
  if (id >= gDoc->objects.size()) return kIoInternal;
  const auto& o = gDoc->objects[id];
  *buffer = static_cast<uint8_t*>(malloc(o.empty() ? 1 : o.size()));
  if (!o.empty()) memcpy(*buffer, o.data(), o.size());
  ++gDoc->outstandingBuffers;
  *dataLength = *bufferSize = static_cast<uint32_t>(o.size());
  // The list may be shorter than the objects; ids beyond its end, or with a 0 entry, keep the real
  // size.
  if (id < gDoc->claimedLengths.size() && gDoc->claimedLengths[id] != 0) {
    *dataLength = *bufferSize = gDoc->claimedLengths[id];
  }
  *value16 = static_cast<uint16_t>(id);
  *value32 = 0;
  return 0;
}

// The entries are matched by position, so their order must follow the members of DocLayerOps.
// Exchanging two with the same signature would still compile.
const DocLayerOps kFakeOps = {fInit,       fEnd,      fFree,      fFileType,    fOpen,
                              fDocInfo,    fPageInfo, fImageInfo, fSubInfo,     fLayerInfo,
                              fStart,      fStrip,    fLayer,     fCompressed,  fFinish,
                              fAnnInfo,    fAnnData,  fClose,     fCompression, fParseHeader,
                              fDictionary, nullptr};

}  // namespace

FakeImage imageAt(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t type) {
  // Fields not set below keep their defaults, such as a resolution of 300 and no mask.
  FakeImage im;
  im.x = x;
  im.y = y;
  im.width = w;
  im.height = h;
  im.rowsPerStrip = h;
  im.type = type;
  return im;
}

FakeDoc::FakeDoc() {
  gDoc = this;
}

FakeDoc::~FakeDoc() {
  for (auto& p : pages) {
    for (auto& l : p.layers) {
      // The masks were allocated by Wire and are owned by the document. Copying an image copies
      // only the pointer, so a wired image must not appear twice in the pages.
      for (auto& im : l) delete im.mask;
    }
  }
  // A document constructed later may have taken over the pointer, and it must then stay current.
  if (gDoc == this) gDoc = nullptr;
}

const DocLayerOps* FakeDoc::ops() {
  return &kFakeOps;
}

FakeDoc* FakeDoc::current() {
  return gDoc;
}

int FakeDoc::openImages() const {
  int n = 0;
  for (auto& p : pages) {
    for (auto& l : p.layers) {
      // One image can add 2, once for itself and once for its mask. The whole-layer image of a
      // page is not counted.
      for (auto& im : l) n += (im.reading ? 1 : 0) + (im.mask != nullptr && im.mask->reading);
    }
  }
  return n;
}

FakeImage& FakeDoc::OneImage(uint32_t width, uint32_t height, uint32_t rowsPerStrip, uint32_t type,
                             uint32_t compression) {
  pages.resize(1);
  FakeImage im;
  im.width = width;
  im.height = height;
  im.rowsPerStrip = rowsPerStrip;
  im.type = type;
  im.compression = compression;
  // This replaces all layers of the page, but its annotations stay. The reference returned is
  // valid until the pages or layers are changed again.
  pages[0].layers = {{im}};
  return pages[0].layers[0][0];
}

void FakeDoc::Wire() {
  for (auto& p : pages) {
    for (auto& l : p.layers) {
      for (auto& im : l) {
        // Images that already have a mask are skipped, so a repeated call allocates nothing new
        // and only fills in images added since.
        if (!im.hasMask || im.mask != nullptr) continue;
        im.mask = new FakeImage();
        im.mask->width = im.maskWidth;
        im.mask->height = im.maskHeight;
        // The mask is a single strip, as its strip height equals its height. It takes the image's
        // resolution as it stands at this moment.
        im.mask->rowsPerStrip = im.maskHeight;
        im.mask->xRes = im.xRes;
        im.mask->yRes = im.yRes;
        im.mask->compression = 1;
        im.mask->type = kDocBilevel;
      }
    }
  }
}

// ---- recording codec objects ----

int32_t RecordingStripDecoder::Release() {
  log_->push_back("Release strip");
  // Only a flag is set, because the object is a member of the recording decoder and lives as long
  // as that does.
  released = true;
  return 0;
}

int32_t RecordingStripDecoder::DecodeStrip(uint8_t* out, uint32_t zero, uint32_t rows,
                                           uint32_t* rowsDecoded, const uint8_t* in,
                                           uint32_t inSize, uint32_t last) {
  uint32_t first = 0;
  // The first four bytes are the row number that fCompressed stored. Missing or shorter input
  // counts as row 0.
  if (in != nullptr && inSize >= 4) memcpy(&first, in, 4);
  log_->push_back(fmt("DecodeStrip %u %u last %u zero %u in %u", first, rows, last, zero, inSize));
  for (uint32_t k = 0; k < rows; ++k) {
    // Bytes go out in plain left-to-right order, without the reversal in groups of four that
    // putRow applies.
    for (uint32_t x = 0; x < rowBytes; ++x)
      out[uint64_t{k} * rowBytes + x] = FakeImage::Pattern(first + k, x);
  }
  *rowsDecoded = reportRows < 0 ? rows : static_cast<uint32_t>(reportRows);
  // The rows are written even when a failure is returned. With rows 8 and reportRows 5, all 8 are
  // filled but 5 are reported.
  return stripResult;
}

int32_t RecordingCodecDecoder::QueryInterface(uint32_t id, void** out) {
  log_->push_back(fmt("QueryInterface %u", id));
  // Only results from -9999 to -667 count as failures and leave the output alone. Another value,
  // even -1, still hands out the strip decoder.
  if (queryResult >= -9999 && queryResult <= -667) return queryResult;
  *out = static_cast<IStripDecoder*>(&strip_);
  return queryResult;
}

int32_t RecordingCodecDecoder::Release() {
  log_->push_back("Release decoder");
  released = true;
  return 0;
}

int32_t RecordingCodecDecoder::Begin(uint32_t width, uint32_t height, uint32_t bytesPerLine, void*,
                                     CodecParams* p, uint32_t mode) {
  log_->push_back(fmt("Begin %u %u %u mode %u", width, height, bytesPerLine, mode));
  // The parameters are copied so that a test can inspect them after the caller's structure is
  // gone.
  params = *p;
  // DecodeStrip takes its row length from here. Before Begin it is 0, and no pixels would be
  // written.
  strip_.rowBytes = bytesPerLine;
  return beginResult;
}

int32_t RecordingCodecDecoder::End() {
  log_->push_back("End");
  return 0;
}

int32_t RecordingCodecFactory::FindCodec(int32_t fileType, uint32_t tiffCompression,
                                         void** codecInfo) {
  log_->push_back(fmt("FindCodec %d %u", fileType, tiffCompression));
  *codecInfo = nullInfo ? nullptr : &info_;
  // The codec information is set even when the result is a failure, and nullInfo can pair a
  // success with a null pointer.
  return findResult;
}

int32_t RecordingCodecFactory::CreateDecoder(void*, uint32_t one, ICodecDecoder** decoder) {
  log_->push_back(fmt("CreateDecoder %u", one));
  // This uses the same failure range as QueryInterface above. Each success gives the same member
  // object, so its released flag and parameters carry over from one creation to the next.
  if (createResult >= -9999 && createResult <= -667) return createResult;
  *decoder = &decoder_;
  return createResult;
}
