// host_documents.cpp: the library loaded by path, the byte stream, the PackBits host codec, the
// documents of every kind, the failing documents and the walk (see host_documents.h).

#include "tests/host/host_documents.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "faxenc.h"
#include "jb2enc.h"
#include "tests/host/mutations.h"
#include "tools/docwriter/codec_images.h"
#include "tools/docwriter/docwriter.h"
#include "tools/jpegenc/jpegenc.h"

namespace hostdocs {

// ---- the library ----

HostLibrary::HostLibrary(const std::string& path) {
#ifdef _WIN32
  HMODULE module = LoadLibraryA(path.c_str());
  handle_ = reinterpret_cast<void*>(module);
  if (module == nullptr) {
    error_ = "cannot load " + path;
    return;
  }
  create_ = reinterpret_cast<CreateMrcReaderFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateMrcReader")));
#else
  // RTLD_NOW resolves the undefined symbols during the load, so a missing one is reported through
  // error_ here instead of stopping a later call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    error_ = dlerror();
    return;
  }
  create_ = reinterpret_cast<CreateMrcReaderFn>(dlsym(handle_, "CreateMrcReader"));
#endif
  // The handle stays set when the entry point is missing: the destructor still unloads the
  // library, and Create answers null.
  if (create_ == nullptr) error_ = "no CreateMrcReader in " + path;
}

// Readers run code inside the library, so each must be released before this object goes.
HostLibrary::~HostLibrary() {
  if (handle_ == nullptr) return;
#ifdef _WIN32
  FreeLibrary(reinterpret_cast<HMODULE>(handle_));
#else
  dlclose(handle_);
#endif
}

// The entry point reports success as 1; a missing entry point or another answer gives null. The
// caller owns the reader and gives it back with Release.
IMrcReader* HostLibrary::Create() const {
  IMrcReader* reader = nullptr;
  if (create_ == nullptr || create_(&reader) != 1) return nullptr;
  return reader;
}

// ---- the stream ----

uint32_t BytesStream::Read(uint8_t* buffer, uint32_t size) {
  // Each call counts, even one that gets nothing. With failAfter_ at 2 the first two calls are
  // served and the third and later ones return 0; a failAfter_ of 0 turns this off.
  ++reads_;
  if (failAfter_ != 0 && reads_ > failAfter_) return 0;
  // Seek takes positions past the end, so this check also keeps the subtraction below from
  // wrapping.
  if (position_ >= bytes_.size()) return 0;
  const size_t left = bytes_.size() - position_;
  const uint32_t n = size < left ? size : static_cast<uint32_t>(left);
  memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

uint32_t BytesStream::Seek(uint32_t position) {
  position_ = position;
  return position_;
}

// ---- the PackBits host codec ----

namespace {

// One object behind both interfaces the reader asks for; the last Release deletes it (the
// reader releases the decoder and then the strip decoder it obtained from it).
class PackBitsDecoder final : public ICodecDecoder, public IStripDecoder {
 public:
  // The strip decoder is this same object, so handing it out adds a reference that the caller must
  // release. For another id the out pointer is left untouched.
  int32_t MRC_CALL QueryInterface(uint32_t id, void** out) override {
    if (id != kStripDecoderInterfaceId) return ZK_RESULT_NOSUPPORT;
    ++references_;
    *out = static_cast<IStripDecoder*>(this);
    return 0;
  }
  int32_t MRC_CALL AddRef() override {
    ++references_;
    return 0;
  }
  int32_t MRC_CALL Release() override {
    // The count goes from 1 at creation to 2 after QueryInterface, so the second Release deletes
    // the object. No member may be used after the delete.
    if (--references_ == 0) delete this;
    return 0;
  }
  int32_t MRC_CALL Begin(uint32_t, uint32_t, uint32_t bytesPerLine, void*, CodecParams*,
                         uint32_t) override {
    // DecodeStrip divides by the row size, so a zero is refused here.
    rowBytes_ = bytesPerLine;
    return rowBytes_ == 0 ? ZK_RESULT_BADPARAM : 0;
  }
  int32_t MRC_CALL Reserved3() override { return 0; }
  int32_t MRC_CALL Reserved4() override { return 0; }
  int32_t MRC_CALL Reserved5() override { return 0; }
  int32_t MRC_CALL End() override { return 0; }

  // Runs beyond the strip's rows, or data that ends inside a run or before the strip's rows
  // are filled, are damaged data: the rows decoded so far and ZK_RESULT_BADFILEFORMAT, as a
  // codec of a real host would answer.
  int32_t MRC_CALL DecodeStrip(uint8_t* out, uint32_t, uint32_t rows, uint32_t* rowsDecoded,
                               const uint8_t* in, uint32_t inSize, uint32_t) override {
    // The product is taken in 64 bits because rows and rowBytes_ are both 32-bit and could wrap.
    const uint64_t capacity = uint64_t{rows} * rowBytes_;
    uint64_t written = 0;
    uint32_t at = 0;
    while (at < inSize && written < capacity) {
      // The control byte is read as signed: 0 to 127 means that many plus one literal bytes, -1 to
      // -127 means one byte repeated 1 - n times, and -128 is skipped. So 0x02 copies three bytes
      // and 0xFE (-2) repeats the next byte three times.
      const int8_t n = static_cast<int8_t>(in[at++]);
      if (n >= 0) {
        const uint32_t count = static_cast<uint32_t>(n) + 1;
        // A run that does not fit is dropped whole, so the output holds complete runs and is never
        // written past capacity.
        if (at + count > inSize || written + count > capacity) break;
        memcpy(out + written, in + at, count);
        at += count;
        written += count;
      } else if (n != -128) {
        const uint32_t count = 1 - n;
        if (at >= inSize || written + count > capacity) break;
        memset(out + written, in[at++], count);
        written += count;
      }
    }
    *rowsDecoded = static_cast<uint32_t>(written / rowBytes_);
    // The division above drops a partial row: 750 bytes written at 300 a row report 2 rows. Input
    // left over once the strip is full is ignored and still counts as success.
    return written == capacity ? 0 : ZK_RESULT_BADFILEFORMAT;
  }

 private:
  // Private, so the object cannot live on the stack or be deleted from outside; Release ends its
  // life.
  ~PackBitsDecoder() = default;
  int references_ = 1;
  uint32_t rowBytes_ = 0;
};

// Its value is never used. The address is the token that CreateDecoder compares to recognise what
// FindCodec gave out.
int gPackBitsInfo;  // the codec information FindCodec hands out

}  // namespace

int32_t PackBitsFactory::FindCodec(int32_t, uint32_t tiffCompression, void** codecInfo) {
  if (tiffCompression != kTiffCompressionPackBits) return ZK_RESULT_NOSUPPORT;
  *codecInfo = &gPackBitsInfo;
  return 0;
}

// The new decoder starts with one reference, which passes to the caller.
int32_t PackBitsFactory::CreateDecoder(void* codecInfo, uint32_t, ICodecDecoder** decoder) {
  if (codecInfo != &gPackBitsInfo) return ZK_RESULT_NOSUPPORT;
  *decoder = new PackBitsDecoder();
  return 0;
}

// ---- documents ----

namespace {

namespace dw = docwriter;

// PackBits of one row: runs of three or more equal bytes as repeats, the rest as literals.
void packRow(const uint8_t* row, uint32_t n, Bytes& out) {
  // Packs one row and appends it to out. Runs never cross a row's end, because the caller packs
  // each row by itself.
  uint32_t i = 0;
  while (i < n) {
    uint32_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      // A run of 3 is stored as -2 (0xFE) and the longest, 128, as -127 (0x81), so the skipped
      // code -128 is never produced.
      out.push_back(static_cast<uint8_t>(1 - static_cast<int32_t>(run)));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // Literals are gathered up to 128 bytes or until three equal bytes begin; pairs stay inside
    // the literal. The run here is shorter than three, so the first pass always takes a byte:
    // count is at least 1 and the outer loop advances.
    uint32_t start = i, count = 0;
    while (i < n && count < 128) {
      if (i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
      ++i;
      ++count;
    }
    out.push_back(static_cast<uint8_t>(count - 1));
    out.insert(out.end(), row + start, row + start + count);
  }
}

// A JPEG stream of a picture of width x height samples of components channels (1 or 3).
Bytes jpegStream(uint32_t width, uint32_t height, int components, uint32_t seed) {
  Bytes samples(size_t{width} * height * components);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (int k = 0; k < components; ++k) {
        // A slope that differs per channel, plus 90 on alternate 16 x 16 squares. The cast keeps
        // the low 8 bits, so the values wrap, and the same arguments always give the same picture.
        const uint32_t v = (x * (3 + k) + y * (5 - k) + seed * 17 + ((x / 16 + y / 16) & 1) * 90);
        samples[(size_t{y} * width + x) * components + k] = static_cast<uint8_t>(v);
      }
    }
  }
  return components == 3 ? encodeRgbJpeg(samples, width, height, 85)
                         : encodeGreyJpeg(samples, width, height, 85);
}

// A bilevel picture: text-like bars and a diagonal.
faxenc::Bitmap maskPicture(int32_t width, int32_t height) {
  faxenc::Bitmap b(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const bool bar = (y / 12) % 3 == 1 && (x / 9) % 4 != 3;
      // Adding 1000 keeps the left side of the remainder positive where x is less than y; the
      // lowest difference on the 800 x 600 page is -599. The result is a diagonal three pixels
      // wide, repeated every 97 columns.
      b.at(x, y) = bar || (x - y + 1000) % 97 < 3 ? 1 : 0;
    }
  }
  return b;
}

// The three layers differ in resolution: the mask has the full 800 x 600, the grey background half
// of that and the colour foreground a quarter. If the document cannot be built, the result is
// empty and the error text is dropped.
Bytes mrcPage() {
  const int32_t w = 800, h = 600;
  const Bytes mask = faxenc::encodeT6(maskPicture(w, h));
  const Bytes background = jpegStream(400, 300, 1, 1);
  const Bytes foreground = jpegStream(200, 150, 3, 2);
  dw::Document doc;
  std::string error;
  if (!dw::mrcDocument(mask, w, h, background, foreground, &doc, &error)) return {};
  return dw::write(doc).bytes;
}

Bytes jpegTiffPage() {
  dw::Document doc;
  doc.kind = dw::Kind::kTiff;
  dw::Page page;
  dw::Image& im = page.image;
  im.width = 480;
  im.height = 320;
  im.bitsPerSample = 8;
  im.samplesPerPixel = 3;
  im.photometric = dw::kTiffPhotometricYCbCr;
  im.compression = dw::kTiffCompressionJpeg;
  // The whole picture is one JPEG stream, so a single strip must cover all the rows.
  im.rowsPerStrip = im.height;
  im.strips = {jpegStream(im.width, im.height, 3, 3)};
  doc.pages = {page};
  return dw::write(doc).bytes;
}

Bytes packBitsPage() {
  dw::Document doc;
  doc.kind = dw::Kind::kTiff;
  dw::Page page;
  dw::Image& im = page.image;
  im.width = 300;
  im.height = 200;
  im.bitsPerSample = 8;
  im.photometric = dw::kTiffPhotometricBlackIsZero;
  im.compression = static_cast<uint16_t>(kTiffCompressionPackBits);
  im.rowsPerStrip = 64;
  std::vector<uint8_t> row(im.width);
  // 200 lines at 64 a strip give strips of 64, 64, 64 and 8 lines; the inner loop's first test
  // ends the last one at the image's height.
  for (uint32_t top = 0; top < im.height; top += im.rowsPerStrip) {
    Bytes strip;
    for (uint32_t y = top; y < im.height && y < top + im.rowsPerStrip; ++y) {
      for (uint32_t x = 0; x < im.width; ++x) {
        // Squares of 20 pixels alternate between a flat 200, which packs as repeats, and a slope
        // that changes at each pixel, which packs as literals. A decoder thus meets both kinds of
        // run.
        row[x] = static_cast<uint8_t>((x / 20 + y / 20) % 2 ? x + y : 200);
      }
      packRow(row.data(), im.width, strip);
    }
    im.strips.push_back(strip);
  }
  doc.pages = {page};
  return dw::write(doc).bytes;
}

// The one flag chooses both the byte order and MMR coding, so the two calls cover both codings.
// The size passed to jbig2Document repeats the one in the options; change them together.
Bytes jbig2Page(bool bigEndian) {
  jb2enc::TextPageOptions o;
  o.width = 1200;
  o.height = 800;
  o.instances = 1500;
  o.mmr = bigEndian;
  const jb2enc::TextPage page = jb2enc::textPage(o);
  return dw::write(
             dw::jbig2Document(1200, 800, {page.dictionary}, page.page, !bigEndian, bigEndian))
      .bytes;
}

// A file that cannot be opened reads as empty, which the caller takes as absent.
Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Flips a few bytes at places spread over the second half of the file, where docwriter puts
// the coded data after the directories of the first pages.
Bytes flipped(const Bytes& bytes, uint32_t seed) {
  Bytes out = bytes;
  // Very short files come back unchanged.
  if (out.size() < 16) return out;
  uint32_t state = seed * 2654435761u + 1;
  for (int k = 0; k < 6; ++k) {
    // A fixed generator in wrapping 32-bit arithmetic: one seed always damages the same places of
    // the same bytes, so a failure can be repeated.
    state = state * 1103515245u + 12345u;
    const size_t half = out.size() / 2;
    // The mask lies between 1 and 255, never 0, so each step really changes the byte it picks.
    out[half + (state >> 8) % (out.size() - half)] ^= static_cast<uint8_t>(1 + (state >> 3) % 255);
  }
  return out;
}

}  // namespace

// The names serve as keys: the damaged-document tests look documents up by them, and
// failingDocuments builds its own names from them. Renaming one here breaks the cases that refer
// to it.
std::vector<NamedDocument> everyKindOfDocument(const std::string& samplesDir) {
  std::vector<NamedDocument> docs;
  const struct {
    dw::Kind kind;
    const char* name;
  } kinds[] = {{dw::Kind::kVuda2, "kind2"},
               {dw::Kind::kVuda3, "kind3"},
               {dw::Kind::kTiff, "tiff"},
               {dw::Kind::kTiffFx, "tiffx"}};
  for (const auto& k : kinds) {
    for (bool mm : {false, true}) {
      docs.push_back({std::string(k.name) + (mm ? "-mm" : "-ii"),
                      dw::write(dw::sampleDocument(k.kind, mm)).bytes});
    }
  }
  for (bool mm : {false, true}) {
    const char* order = mm ? "-mm" : "-ii";
    docs.push_back({std::string("wavelet") + order, dw::write(dw::waveletDocument(mm)).bytes});
    docs.push_back({std::string("owncodecs") + order, dw::write(dw::ownCodecsDocument(mm)).bytes});
    docs.push_back({std::string("jbig2") + order, jbig2Page(mm)});
  }
  docs.push_back({"mrc-page", mrcPage()});
  docs.push_back({"jpeg-tiff", jpegTiffPage()});
  docs.push_back({"packbits-host-codec", packBitsPage()});
  // Sample files are optional. An empty directory name or an absent file just shortens the list.
  if (!samplesDir.empty()) {
    for (const char* name :
         {"kind2.vud", "kind3.vud", "kind3-mm.vud", "wavelet.vud", "g4-page.tif", "mrc-page.tif"}) {
      Bytes bytes = readFile(std::filesystem::path(samplesDir) / name);
      if (!bytes.empty()) docs.push_back({std::string("samples/") + name, std::move(bytes)});
    }
  }
  return docs;
}

std::vector<NamedDocument> failingDocuments(const std::vector<NamedDocument>& good) {
  std::vector<NamedDocument> docs;
  const std::string text = "This is not a document, only a line of text.\n";
  docs.push_back({"not-a-document", Bytes(text.begin(), text.end())});
  docs.push_back({"nothing", {}});
  const dw::Fault faults[] = {
      dw::Fault::kPageTableCycle,  dw::Fault::kObjectTableCycle, dw::Fault::kHeaderDirLoop,
      dw::Fault::kLayerChainCycle, dw::Fault::kMaskChainCycle,   dw::Fault::kLayerCountLie,
      dw::Fault::kStripPastEnd,    dw::Fault::kPageIfdBeyondEnd, dw::Fault::kAnnotationBlockCycle};
  for (dw::Kind kind : {dw::Kind::kVuda2, dw::Kind::kVuda3, dw::Kind::kTiff, dw::Kind::kTiffFx}) {
    int n = 0;
    for (dw::Fault f : faults) {
      // The document is written afresh for each fault, so that faults do not pile up in one file.
      dw::Written w = dw::write(dw::sampleDocument(kind, false));
      if (dw::applyFault(w, f)) {
        docs.push_back(
            {"fault" + std::to_string(n) + "-kind" + std::to_string(static_cast<int>(kind)),
             w.bytes});
      }
      // Counted even when the fault could not be applied, so a number means the same fault for
      // each kind: fault3 is the layer chain cycle throughout.
      ++n;
    }
  }
  // The first page's XResolution read from the file's first bytes (its value offset 0): a
  // resolution far from the page's, which the view scales to nothing; the render's image
  // library reports it (through the reader's log dispatcher when the log is on).
  for (bool mm : {false, true}) {
    Bytes bytes = dw::write(dw::sampleDocument(dw::Kind::kTiff, mm)).bytes;
    const std::vector<mutations::IfdAt> ifds = mutations::scanIfds(bytes);
    for (uint32_t k = 0; !ifds.empty() && k < ifds[0].entries; ++k) {
      // An IFD starts with a 2-byte count followed by 12-byte entries, so entry 2 begins 26 bytes
      // in. The tag is an entry's first two bytes, in the file's byte order, and the value or
      // offset field starts at its byte 8.
      const uint32_t e = ifds[0].offset + 2 + 12 * k;
      const uint32_t tag =
          mm ? uint32_t{bytes[e]} << 8 | bytes[e + 1] : bytes[e + 1] << 8 | bytes[e];
      if (tag == 282)
        bytes = mutations::apply(bytes, {mutations::Mutation::Kind::kPut32, e + 8, 0, ""});
    }
    docs.push_back({std::string("xresolution-at-0") + (mm ? "-mm" : "-ii"), bytes});
  }
  for (const NamedDocument& d : good) {
    for (int part : {1, 2}) {
      // Integer arithmetic rounds down: a file of 1000 bytes is cut to 333 and to 666.
      Bytes cut(d.bytes.begin(),
                d.bytes.begin() + static_cast<ptrdiff_t>(d.bytes.size() * part / 3));
      docs.push_back({d.name + "-cut" + std::to_string(part) + "/3", cut});
    }
    for (uint32_t seed : {1u, 2u}) {
      docs.push_back({d.name + "-flipped" + std::to_string(seed), flipped(d.bytes, seed)});
    }
  }
  return docs;
}

// ---- the walk ----

uint64_t fnv1a(const uint8_t* data, size_t size, uint64_t hash) {
  // Passing an earlier result as hash continues it, so a picture hashed band by band gives the
  // same digest as one hashed in a single call.
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

namespace {

void line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void line(std::string& out, const char* format, ...) {
  // Longer text is cut to 255 characters; vsnprintf never writes past the buffer.
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out += text;
  out += '\n';
}

// Bits per pixel of an output type, from which the walk computes its stride. Types not named here
// count as 8.
uint32_t bitsOf(uint32_t type) {
  switch (type) {
    case MRC_IMAGE_BILEVEL:
      return 1;
    case MRC_IMAGE_GRAY4:
    case MRC_IMAGE_PALETTE4:
      return 4;
    case MRC_IMAGE_RGB24:
      return 24;
    default:
      return 8;
  }
}

}  // namespace

Walker::Walker(IMrcReader* reader, const Bytes& bytes, const WalkOptions& options)
    : reader_(reader), options_(options), stream_(bytes, options.failAfterReads) {}

// Does one piece of the walk a call and returns false once the document is closed. A page goes
// through its images, then for each output type view, bands and end of render. Failures are
// written down and steer the next state instead of ending the walk. The tests match lines by their
// beginning and by " = ", so the wording of the transcript is part of the contract.
bool Walker::Step() {
  IMrcReader* r = reader_;
  switch (at_) {
    case At::kOpen: {
      if (options_.factory != nullptr) {
        line(out_, "SetCodecFactory = %d", r->SetCodecFactory(options_.factory));
      }
      const int32_t open = r->OpenDocument(&stream_, &pages_, 0);
      int32_t type = 0;
      const int32_t typeRc = r->GetFileType(&type);
      line(out_, "OpenDocument = %d pages %u", open, pages_);
      line(out_, "GetFileType = %d type %d", typeRc, type);
      // A document that did not open still goes through CloseDocument.
      at_ = open == ZK_RESULT_OK ? At::kPage : At::kClose;
      return true;
    }
    case At::kPage: {
      if (page_ >= pages_ || page_ >= options_.maxPages) {
        at_ = At::kClose;
        return true;
      }
      const int32_t rc = r->OpenPage(page_);
      line(out_, "OpenPage(%u) = %d", page_, rc);
      // The state stays kPage, so the next call tries the following page; FreeImages is not called
      // for a page that did not open.
      if (rc != ZK_RESULT_OK) {
        ++page_;
        return true;
      }
      uint32_t xRes = 0, yRes = 0, notes = 0;
      const int32_t size = r->GetPageSize(&height_, &width_, &xRes, &yRes);
      line(out_, "GetPageSize = %d %ux%u %ux%u", size, width_, height_, xRes, yRes);
      const int32_t count = r->GetAnnotationCount(&notes);
      line(out_, "GetAnnotationCount = %d count %u", count, notes);
      // At most 8 annotations are read, and none when the count itself failed.
      for (uint32_t i = 0; count == ZK_RESULT_OK && i < notes && i < 8; ++i) {
        uint32_t type = 0, v[5] = {}, length = 0;
        const int32_t info =
            r->GetAnnotationInfo(i, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &length);
        line(out_, "GetAnnotationInfo(%u) = %d type %u %u %u %u %u %u length %u", i, info, type,
             v[0], v[1], v[2], v[3], v[4], length);
        // The length comes from a possibly damaged document, so one above 1 MiB is not allocated.
        if (info != ZK_RESULT_OK || length > (1u << 20)) continue;
        // The extra byte gives a length of 0 a real buffer. The vector starts zeroed, so the
        // digest does not depend on stray memory when the call fills less than length.
        std::vector<uint8_t> data(length + 1);
        const int32_t got = r->GetAnnotationData(i, length, data.data());
        line(out_, "GetAnnotationData(%u) = %d data %016llx", i, got,
             static_cast<unsigned long long>(fnv1a(data.data(), length)));
      }
      images_.clear();
      // Layers 0 to 4 are asked, with at most 16 images taken from each, which bounds the work a
      // false count can cause.
      for (uint32_t layer = 0; layer < 5; ++layer) {
        const uint32_t n = r->GetImageCount(layer);
        for (uint32_t i = 0; i < n && i < 16; ++i) images_.push_back({layer, i});
      }
      next_ = 0;
      at_ = At::kDecode;
      return true;
    }
    case At::kDecode:
      if (next_ < images_.size()) {
        const auto [layer, i] = images_[next_++];
        line(out_, "DecodeImage(%u, %u) = %d", layer, i, r->DecodeImage(layer, i));
        return true;
      }
      next_ = 0;  // the output type
      // A page with a zero side or one above 20000 is not rendered, which bounds the buffers a
      // damaged size could ask for.
      at_ = width_ == 0 || height_ == 0 || width_ > 20000 || height_ > 20000 ? At::kNextPage
                                                                             : At::kView;
      return true;
    case At::kView: {
      if (next_ >= options_.outputTypes.size()) {
        at_ = At::kNextPage;
        return true;
      }
      const uint32_t type = options_.outputTypes[next_];
      // The view is half the page, rounded down but at least 1: a width of 801 gives 400 and a
      // width of 1 stays 1.
      viewWidth_ = width_ / 2 > 0 ? width_ / 2 : 1;
      viewHeight_ = height_ / 2 > 0 ? height_ / 2 : 1;
      r->SetOutputType(type);
      line(out_, "SetView(%u, %u) = %d", viewHeight_, viewWidth_,
           r->SetView(viewHeight_, viewWidth_, 0, 0, nullptr));
      line(out_, "SetLayerFlags(7) = %d",
           r->SetLayerFlags(MRC_LAYER_BACKGROUND | MRC_LAYER_FOREGROUND | MRC_LAYER_EXTRA_IMAGES));
      // Bits are rounded up to whole bytes: 401 bilevel pixels need 51 bytes, 400 RGB24 pixels
      // need 1200.
      stride_ = (viewWidth_ * bitsOf(type) + 7) / 8;
      const int32_t start = r->StartRender(stride_);
      line(out_, "StartRender(%u) = %d", stride_, start);
      // A render that did not start gets no EndRender; the walk moves on to the next output type.
      if (start != ZK_RESULT_OK) {
        ++next_;
        return true;
      }
      band_.assign(size_t{stride_} * options_.bandLines, 0);
      // Hashing no bytes returns the starting value, on which each band then builds.
      digest_ = fnv1a(nullptr, 0);
      linesDone_ = 0;
      at_ = At::kBand;
      return true;
    }
    case At::kBand: {
      if (linesDone_ >= viewHeight_) {
        at_ = At::kEndRender;
        return true;
      }
      const uint32_t left = viewHeight_ - linesDone_;
      // The last band may be shorter: 300 lines in bands of 64 end with one of 44.
      const uint32_t n = left < options_.bandLines ? left : options_.bandLines;
      const int32_t rc = r->ReadBand(band_.data(), 0, n);
      // A failed band is left out of the digest, but the render has started and is still ended.
      // The pixels line then covers the bands before the failure.
      if (rc != ZK_RESULT_OK) {
        line(out_, "ReadBand(line %u) = %d", linesDone_, rc);
        at_ = At::kEndRender;
        return true;
      }
      // Must come before the next ReadBand, which overwrites the same buffer.
      digest_ = fnv1a(band_.data(), size_t{stride_} * n, digest_);
      linesDone_ += n;
      return true;
    }
    case At::kEndRender:
      line(out_, "pixels %016llx", static_cast<unsigned long long>(digest_));
      line(out_, "EndRender = %d", r->EndRender());
      ++next_;
      at_ = At::kView;
      return true;
    case At::kNextPage:
      r->FreeImages();
      ++page_;
      at_ = At::kPage;
      return true;
    case At::kClose:
      r->CloseDocument();
      at_ = At::kDone;
      return true;
    case At::kDone:
      break;
  }
  return false;
}

// Runs until the walker is done, so the document is closed before the walker and the stream it
// holds are destroyed.
std::string walkDocument(IMrcReader* reader, const Bytes& bytes, const WalkOptions& options) {
  Walker w(reader, bytes, options);
  while (w.Step()) {
  }
  return w.transcript();
}

// Collects the number after each " = ". "OpenDocument = 0 pages 3" gives 0, as strtol stops at the
// space; a "pixels" line has no " = " and gives nothing.
std::vector<int32_t> answersOf(const std::string& transcript) {
  std::vector<int32_t> codes;
  size_t at = 0;
  while ((at = transcript.find(" = ", at)) != std::string::npos) {
    at += 3;
    codes.push_back(static_cast<int32_t>(strtol(transcript.c_str() + at, nullptr, 10)));
  }
  return codes;
}

}  // namespace hostdocs
