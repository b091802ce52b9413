// host_documents.h: what the tests that drive the library as a host need beside the public
// header: the library loaded from a path, a document stream over bytes, a host codec factory,
// documents of every kind made in-process by docwriter and the test encoders, and the walk that
// reads a document through every slot a viewer uses and writes down each answer.
//
// Nothing here starts an outside program, so the tests run wherever the library does.
//
//   HostLibrary, BytesStream, PackBitsFactory, NamedDocument, everyKindOfDocument,
//   failingDocuments, WalkOptions, Walker, walkDocument, answersOf, fnv1a

#ifndef MRC_TESTS_HOST_HOST_DOCUMENTS_H_
#define MRC_TESTS_HOST_HOST_DOCUMENTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "mrc/mrc_reader.h"

namespace hostdocs {

using Bytes = std::vector<uint8_t>;

// The shared library, loaded by its path; unloaded on destruction.
class HostLibrary {
 public:
  explicit HostLibrary(const std::string& path);
  ~HostLibrary();
  HostLibrary(const HostLibrary&) = delete;
  HostLibrary& operator=(const HostLibrary&) = delete;

  bool loaded() const { return create_ != nullptr; }
  const std::string& error() const { return error_; }
  // A new reader, or NULL when the factory answers 0.
  IMrcReader* Create() const;

 private:
  void* handle_ = nullptr;
  CreateMrcReaderFn create_ = nullptr;
  std::string error_;
};

// A document stream over bytes the caller keeps.  failAfterReads > 0 makes every read after
// that many deliver nothing, as a stream whose medium goes away.
class BytesStream final : public IMrcStream {
 public:
  explicit BytesStream(const Bytes& bytes, uint32_t failAfterReads = 0)
      : bytes_(bytes), failAfter_(failAfterReads) {}
  uint32_t MRC_CALL Read(uint8_t* buffer, uint32_t size) override;
  uint32_t MRC_CALL Write(const uint8_t*, uint32_t) override { return 0; }
  uint32_t MRC_CALL Seek(uint32_t position) override;
  uint32_t MRC_CALL Tell() override { return position_; }
  uint32_t MRC_CALL Op4() override { return 0; }

 private:
  const Bytes& bytes_;
  uint32_t position_ = 0;
  uint32_t reads_ = 0;
  uint32_t failAfter_ = 0;
};

// TIFF Compression 32773 (PackBits), which the reader hands to the host.
inline constexpr uint32_t kTiffCompressionPackBits = 32773;

// A host codec factory that decodes PackBits strips.  It keeps no state of its own: each
// CreateDecoder makes a decoder that Release deletes, so one factory may serve readers on
// several threads at once.  Any other compression is not supported.
class PackBitsFactory final : public ICodecFactory {
 public:
  int32_t MRC_CALL QueryInterface(uint32_t, void**) override { return 0; }
  int32_t MRC_CALL AddRef() override { return 0; }
  int32_t MRC_CALL Release() override { return 0; }
  int32_t MRC_CALL FindCodec(int32_t fileType, uint32_t tiffCompression, void** codecInfo) override;
  int32_t MRC_CALL Reserved4() override { return 0; }
  int32_t MRC_CALL Reserved5() override { return 0; }
  int32_t MRC_CALL CreateDecoder(void* codecInfo, uint32_t one, ICodecDecoder** decoder) override;
};

struct NamedDocument {
  std::string name;
  Bytes bytes;
};

// One document of every kind the reader reads: VUDA kind 2 and kind 3 in both byte orders,
// wavelet and own-codec (LD, token) VUDA pages, plain TIFF, TIFF-FX, a TIFF-FX MRC page of a T.6
// mask and JPEG layers, a JBIG2 text page, a JPEG TIFF page and a PackBits page for the host
// codec; and the sample files of the tree (samplesDir; none when it is empty).
std::vector<NamedDocument> everyKindOfDocument(const std::string& samplesDir);

// Documents that fail: bytes of no document, nothing at all, truncations, the damage docwriter
// makes (cycles, lying counts, offsets past the end), and flipped bytes in coded data.
std::vector<NamedDocument> failingDocuments(const std::vector<NamedDocument>& good);

struct WalkOptions {
  uint32_t maxPages = 3;
  uint32_t failAfterReads = 0;       // see BytesStream
  ICodecFactory* factory = nullptr;  // set on the reader before the document opens
  uint32_t bandLines = 13;           // lines per ReadBand
  std::vector<uint32_t> outputTypes{MRC_IMAGE_RGB24, MRC_IMAGE_GRAY8};
};

// Reads a document on an initialised reader one slot call at a time, so that two readers can
// be walked in turn on one thread: opens it, and for each page decodes every layer image and
// renders the page at half its size in each output type, band by band; closes it.  The
// transcript holds one line per slot with its answer, and a digest of each render's pixels.
class Walker {
 public:
  Walker(IMrcReader* reader, const Bytes& bytes, const WalkOptions& options);
  // One step (one slot call, or a few that belong together); false once the walk is over.
  bool Step();
  const std::string& transcript() const { return out_; }

 private:
  enum class At { kOpen, kPage, kDecode, kView, kBand, kEndRender, kNextPage, kClose, kDone };
  struct LayerImage {
    uint32_t layer, image;
  };
  IMrcReader* reader_;
  WalkOptions options_;
  BytesStream stream_;
  std::string out_;
  At at_ = At::kOpen;
  uint16_t pages_ = 0;
  uint32_t page_ = 0;
  uint32_t width_ = 0, height_ = 0;
  std::vector<LayerImage> images_;
  size_t next_ = 0;  // the next image to decode, then the next output type
  uint32_t viewWidth_ = 0, viewHeight_ = 0, stride_ = 0, linesDone_ = 0;
  std::vector<uint8_t> band_;
  uint64_t digest_ = 0;
};

// The whole walk at once.
std::string walkDocument(IMrcReader* reader, const Bytes& bytes, const WalkOptions& options);

// Every public result code each slot answered in a walk, in order (for the damaged table).
std::vector<int32_t> answersOf(const std::string& transcript);

uint64_t fnv1a(const uint8_t* data, size_t size, uint64_t hash = 0xCBF29CE484222325ull);

}  // namespace hostdocs

#endif  // MRC_TESTS_HOST_HOST_DOCUMENTS_H_
