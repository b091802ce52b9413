// docwriter.h: writes VUDA documents (kinds 2 and 3, "II" and "MM"), plain TIFF documents and
// TIFF-FX Mixed Raster Content documents from a description in code, for tests, samples and
// fuzz seeds.
//
// A Document holds pages; a page holds its page image, its layer images (each with optional
// mask sub-images), page-image masks (kind 3) and annotations; the document holds the
// information blob, the default page and the shared objects.  In a TIFF-FX document a bilevel
// page image is the mask layer (NewSubfileType 16, ImageLayer (2, 1)) and any other page image
// a plain grey or colour page; layer images are SubIFDs
// with NewSubfileType 16 and ImageLayer (layer, order + 1), and the global parameters become
// a GlobalParametersIFD of the first page; annotations are written as in kind 3 (tag 34730) and
// the shared objects as the TIFF-FX shared-object table (tag 34689 of the first page image, each
// entry of type 1 with its index as the u16 value).  write() lays the file out and
// records where each structure went (Layout), so a test can damage any field afterwards;
// applyFault() makes the common kinds of damage (cycles, lying counts, bad offsets,
// truncation).
//
//   Rational, Tag, Image, Annotation, Page, Document, Layout, Written, Fault, write,
//   applyFault, patch16, patch32, rawStrips, jbig2Strip, jbig2Object, jbig2Document,
//   sampleDocument, waveletImage, waveletDocument, jpegFrame, mrcDocument

#ifndef MRC_TOOLS_DOCWRITER_DOCWRITER_H_
#define MRC_TOOLS_DOCWRITER_DOCWRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/docwriter/tiff_numbers.h"
#include "tools/waveenc/waveenc.h"

namespace docwriter {

struct Rational {
  uint32_t num = 0;
  uint32_t den = 0;
};

// A TIFF tag written as given: type and count, and the value bytes in little-endian order for
// each element (the writer puts them into the file's byte order).
struct Tag {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint32_t> values;  // one per element (RATIONAL: two per element)
};

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bitsPerSample = 1;
  uint16_t samplesPerPixel = 1;
  uint16_t compression = kTiffCompressionNone;
  uint16_t photometric = kTiffPhotometricWhiteIsZero;
  uint32_t rowsPerStrip = 0;  // 0: tag not written
  Rational xResolution{300, 1};
  Rational yResolution{300, 1};
  bool hasPosition = false;
  Rational xPosition{0, 1};
  Rational yPosition{0, 1};
  uint32_t newSubfileType = 0;
  std::vector<uint16_t> colorMap;            // written when not empty
  std::vector<std::vector<uint8_t>> strips;  // stored bytes of each strip
  std::vector<Image> masks;                  // mask sub-images (bilevel)
  std::vector<Tag> extraTags;                // written beside the standard ones
  // Layer images of kind-3 and TIFF-FX documents (tag 34732): the document layer 1 to 5 and
  // the order.
  uint32_t layer = 5;
  uint32_t order = 0;
  bool writeImageLayer = true;  // TIFF-FX: false leaves tag 34732 out
};

struct Annotation {
  uint16_t type = 0;
  uint32_t values[5] = {};
  std::vector<uint8_t> data;
};

struct Page {
  Image image;                   // the page image (document layer 2)
  std::vector<Image> layers;     // kind 2: the SubIFD chain (layer 5); kind 3: SubIFDs
  std::vector<Image> pageMasks;  // kind 3: transparency masks of the page image
  std::vector<Annotation> annotations;
  uint16_t annotationRecordSize = 28;  // kind 3: 28 or 32
  uint16_t annotationsPerBlock = 20;   // kind 3
  bool writeLayerCounts = true;        // kind 3: tag 34733 from the layers
  bool layersInOneChain = false;       // TIFF-FX: one SubIFD whose IFDs chain the layers
};

enum class Kind { kVuda2, kVuda3, kTiff, kTiffFx };

struct Document {
  Kind kind = Kind::kVuda3;
  bool bigEndian = false;
  uint8_t version = 0;
  std::vector<Page> pages;
  uint16_t pagesPerBlock = 8;
  std::vector<uint8_t> infoBlob;              // written with a type-2 entry when not empty
  bool writeBlobEntry = false;                // write the type-2 entry even for an empty blob
  uint32_t defaultPage = 0;                   // 1-based; 0: no type-3 entry
  bool writeDefaultPageEntry = false;         // write the type-3 entry even when defaultPage is 0
  std::vector<std::vector<uint8_t>> objects;  // shared objects
  uint16_t objectsPerBlock = 8;
  uint32_t headerDirDepth = 0;  // continuation directories (type 4) before the real entries
  // TIFF and TIFF-FX: the tags of a GlobalParametersIFD named by the first page image (tag
  // 400); none is written when empty.
  std::vector<Tag> globalParameters;
};

// Where write() put each structure (file offsets).
struct Layout {
  uint32_t headerDir = 0;
  std::vector<uint32_t> continuationDirs;
  uint32_t pageTable = 0;
  std::vector<uint32_t> pageTableBlocks;
  uint32_t objectTable = 0;
  std::vector<uint32_t> objectTableBlocks;
  uint32_t blob = 0;
  uint32_t defaultPage = 0;
  struct ImageAt {
    uint32_t ifd = 0;
    uint32_t nextField = 0;                   // position of the next-IFD offset
    std::vector<uint32_t> stripOffsetValues;  // positions of the StripOffsets values
    std::vector<uint32_t> stripCountValues;   // positions of the StripByteCounts values
    std::vector<ImageAt> masks;
  };
  struct PageAt {
    ImageAt image;
    std::vector<ImageAt> layers;
    std::vector<ImageAt> pageMasks;
    uint32_t layerCountValues = 0;  // position of tag 34733's first value
    uint32_t annotationDir = 0;
    std::vector<uint32_t> annotationBlocks;   // kind 3
    std::vector<uint32_t> annotationRecords;  // kind 2
    uint32_t globalParameters = 0;            // the GlobalParametersIFD
  };
  std::vector<PageAt> pages;
};

struct Written {
  std::vector<uint8_t> bytes;
  Layout at;
  bool bigEndian = false;
};

Written write(const Document& doc);

enum class Fault {
  kPageTableCycle,        // the last page-table block points back to the first
  kObjectTableCycle,      // the same for the shared-object table
  kHeaderDirLoop,         // a continuation directory that continues with itself
  kLayerChainCycle,       // kind 2: the last chain image of page 0 points back to the first
  kMaskChainCycle,        // the last mask of page 0's first layer image points back to the first
  kLayerCountLie,         // tag 34733 of page 0 claims one more image in its last layer
  kStripPastEnd,          // page 0's first strip byte count reaches past the end of the file
  kPageIfdBeyondEnd,      // page 0's IFD offset points past the end of the file
  kAnnotationBlockCycle,  // kind 3: page 0's last annotation block points to the first
};

// Damages a written document; false when the document has no such structure.
bool applyFault(Written& w, Fault fault);

void patch16(Written& w, uint32_t offset, uint16_t value);
void patch32(Written& w, uint32_t offset, uint32_t value);

// Raw (uncompressed) strips of an image: bytes per row = ceil(width * bits * samples / 8) per
// channel, rows split every rowsPerStrip; fill(row, byte index) gives each byte.  Channels of
// multi-sample images are stored one after another within each strip.
std::vector<std::vector<uint8_t>> rawStrips(uint32_t width, uint32_t height, uint32_t bits,
                                            uint32_t channels, uint32_t rowsPerStrip,
                                            uint8_t (*fill)(uint32_t row, uint32_t byte));

// JBIG2-coded TIFF-FX images (Compression 34715).  A strip is a header naming the shared
// objects the strip uses, then its own segments: layout A is a flag byte, the u16 id count, the
// u32 ids and the u32 data length; layout B a flag byte, the u32 data length, the u16 id count
// and the ids.  A shared object of JBIG2 segments is a 0 byte, its u32 data length and the
// data.  Numbers are in the document's byte order.
std::vector<uint8_t> jbig2Strip(const std::vector<uint32_t>& ids,
                                const std::vector<uint8_t>& segments, bool layoutA, bool bigEndian);
std::vector<uint8_t> jbig2Object(const std::vector<uint8_t>& segments, bool bigEndian);
// A one-page TIFF-FX document whose mask (the bilevel page image) is JBIG2-coded: the shared
// objects hold sharedSegments, and the strip names all of them, in order, before its own
// segments.
Document jbig2Document(uint32_t width, uint32_t height,
                       const std::vector<std::vector<uint8_t>>& sharedSegments,
                       const std::vector<uint8_t>& stripSegments, bool layoutA, bool bigEndian);

// A small MRC document: 2 pages, a bilevel mask page image, a grey background and an RGB
// foreground (kind 3; kind 2 has extra images in layer 5), annotations and a blob.  The
// TIFF-FX sample has the same layers, global parameters (FaxProfile 6, VersionYear "1998"),
// a DefaultImageColor on the foreground, and no annotations, blob or shared objects.
Document sampleDocument(Kind kind, bool bigEndian);

// An image coded with the wavelet codec (TIFF compression 34668) by the test encoder: 8-bit
// grey (BlackIsZero) or RGB, the whole stream in one strip.
Image waveletImage(const waveenc::Picture& picture, int32_t levels, int32_t stripRows);

// A kind-3 page: a bilevel page image, a grey wavelet background (70 x 50, 150 dpi) and an RGB
// wavelet foreground (45 x 31, 100 dpi).
Document waveletDocument(bool bigEndian);

// The size and component count a JPEG stream's frame header gives; false when it has none.
bool jpegFrame(const std::vector<uint8_t>& stream, uint32_t* width, uint32_t* height,
               uint32_t* components);

// A one-page TIFF-FX MRC document from coded layers: the mask a raw T.6 stream of width x
// height at 300 dpi (the page image), the background (layer 1) and foreground (layer 3) JPEG
// streams (JFIF, grey or YCbCr), each at 300 dpi scaled by its width over the mask's, so a
// half-wide background is 150 dpi.  False, with the reason in error, when a stream has no
// frame header, or its width does not divide the page's into a ratio that divides 300, or at
// that ratio its rows do not just cover the page.
bool mrcDocument(const std::vector<uint8_t>& mask, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& background, const std::vector<uint8_t>& foreground,
                 Document* out, std::string* error);

}  // namespace docwriter

#endif  // MRC_TOOLS_DOCWRITER_DOCWRITER_H_
