// codec_images.h: docwriter images coded with the system's own codecs, through the test
// encoders of tools/: LD cell images (TIFF compression 34672, VUDA 256) and token images
// (34667 and 34673, VUDA 64 and 128) with their dictionaries as shared objects.
//
//   ldImage, tokenImage, ownCodecsDocument, ownCodecsCells, ownCodecsTokens

#ifndef MRC_TOOLS_DOCWRITER_CODEC_IMAGES_H_
#define MRC_TOOLS_DOCWRITER_CODEC_IMAGES_H_

#include "ldenc.h"
#include "tokenenc.h"
#include "tools/docwriter/docwriter.h"

namespace docwriter {

inline constexpr uint16_t kCompressionLD = 34672;
inline constexpr uint16_t kCompressionToken1 = 34667;
inline constexpr uint16_t kCompressionToken2 = 34673;

// A bilevel image of LD strips of rowsPerStrip rows (PhotometricInterpretation 0).
Image ldImage(const ldenc::CellImage& cells, uint32_t rowsPerStrip,
              const ldenc::Options& options = {});

// A token image of width x height pixels and strips of rowsPerStrip rows: each dictionary is
// appended to doc.objects as a dictionary block (its id becomes its object index; the
// dictionaries' ids are set to match) and every strip names them all; the placements'
// y are image rows and each lies within one strip.
Image tokenImage(Document& doc, std::vector<tokenenc::Dictionary>& dicts,
                 const std::vector<tokenenc::Placement>& placements, uint32_t width,
                 uint32_t height, uint32_t rowsPerStrip, uint16_t compression = kCompressionToken1,
                 const tokenenc::StripOptions& options = {});

// A kind-3 VUDA document of one page whose page image is LD-coded and whose layer 1 (the
// foreground mask, document layer 4) is token-coded in two strips, for end-to-end runs.
Document ownCodecsDocument(bool bigEndian);
// The cell image of that page.
ldenc::CellImage ownCodecsCells();
// The pixels of its token image.
faxenc::Bitmap ownCodecsTokens();

}  // namespace docwriter

#endif  // MRC_TOOLS_DOCWRITER_CODEC_IMAGES_H_
