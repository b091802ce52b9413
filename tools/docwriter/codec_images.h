// codec_images.h: docwriter images coded with the system's own codecs, through the test
// encoders of tools/: LD cell images (TIFF compression 34672, VUDA 256).
//
//   ldImage, ownCodecsDocument

#ifndef MRC_TOOLS_DOCWRITER_CODEC_IMAGES_H_
#define MRC_TOOLS_DOCWRITER_CODEC_IMAGES_H_

#include "ldenc.h"
#include "tools/docwriter/docwriter.h"

namespace docwriter {

inline constexpr uint16_t kCompressionLD = 34672;

// A bilevel image of LD strips of rowsPerStrip rows (PhotometricInterpretation 0).
Image ldImage(const ldenc::CellImage& cells, uint32_t rowsPerStrip,
              const ldenc::Options& options = {});

// A kind-3 VUDA document of one page whose page image is LD-coded, for end-to-end runs.
Document ownCodecsDocument(bool bigEndian);
// The cell image of that page.
ldenc::CellImage ownCodecsCells();

}  // namespace docwriter

#endif  // MRC_TOOLS_DOCWRITER_CODEC_IMAGES_H_
