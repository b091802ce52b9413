// tag_table.cpp: the table of the tags the TIFF-FX and VUDA readers keep, sorted by tag.
//
//   ioFindTagRow, ioCountAccepted
//
// A row gives the TIFF-FX reader's rule, then the VUDA reader's.  Where the two differ the row
// shows it: the TIFF-FX reader keeps many more tags, marks present bits, skips entries of count
// 0 and accepts only the field types a slot can hold exactly; the VUDA reader reads empty
// entries too and takes any integer type.

#include "doclayer/common/tag_table.h"

#include <algorithm>
#include <iterator>

#include "doclayer/common/tag_fields.h"

namespace {

using F = TfxTiffFields;
using V = VudTiffTags;

constexpr uint16_t kTypesSRational = ioTypeBit(kTiffSRational);
constexpr uint16_t kTypesShort = ioTypeBit(kTiffShort);

// The VUDA reader keeps every entry it knows, empty ones included.
constexpr IoTagRule vud(IoTagRule r) {
  return r.empty();
}

constexpr IoTagRow kTags[] = {
    {kTagNewSubfileType, ioScalar<&F::newSubfileType>(), vud(ioScalar<&V::newSubfileType>())},
    {kTagImageWidth, ioScalar<&F::width>(), vud(ioScalar<&V::width>())},
    {kTagImageLength, ioScalar<&F::length>(), vud(ioScalar<&V::height>())},
    {kTagBitsPerSample, ioArray<&F::bitsPerSample, &F::bitsPerSampleCount>(kFBitsPerSample),
     vud(ioArray<&V::bitsPerSample, &V::bitsCount>())},
    {kTagCompression, ioScalar<&F::compression>(kFCompression), vud(ioScalar<&V::compression>())},
    {kTagPhotometric, ioScalar<&F::photometric>(kFPhotometric), vud(ioScalar<&V::photometric>())},
    {kTagThreshholding, ioScalar<&F::threshholding>(kFThreshholding), kIoNotKept},
    {kTagFillOrder, ioOwn(kFFillOrder), kIoNotKept},  // 1 or 2, else kIoNotSupported
    {kTagDocumentName, ioString<&F::documentName>(kFDocumentName), kIoNotKept},
    {kTagImageDescription, ioString<&F::imageDescription>(kFImageDescription), kIoNotKept},
    {kTagStripOffsets, ioOwn(), vud(ioOwn())},  // the strip-count rule of each format
    {kTagOrientation, ioScalar<&F::orientation>(kFOrientation), kIoNotKept},
    {kTagSamplesPerPixel, ioScalar<&F::samplesPerPixel>(kFSamplesPerPixel),
     vud(ioScalar<&V::samplesPerPixel>())},
    {kTagRowsPerStrip, ioScalar<&F::rowsPerStrip>(kFRowsPerStrip),
     vud(ioScalar<&V::rowsPerStrip>())},
    {kTagStripByteCounts, ioOwn(), vud(ioOwn())},
    {kTagXResolution, ioFixed<&F::xResolution>(), vud(ioRational<&V::xResolution>())},
    {kTagYResolution, ioFixed<&F::yResolution>(), vud(ioRational<&V::yResolution>())},
    {kTagPlanarConfig, ioScalar<&F::planarConfig>(kFPlanarConfig), vud(ioScalar<&V::planar>())},
    {kTagXPosition, ioFixed<&F::xPosition>(), vud(ioRational<&V::xPosition>())},
    {kTagYPosition, ioFixed<&F::yPosition>(), vud(ioRational<&V::yPosition>())},
    {kTagT4Options, ioScalar<&F::t4Options>(kFT4Options), kIoNotKept},
    {kTagT6Options, ioScalar<&F::t6Options>(kFT6Options), kIoNotKept},
    {kTagResolutionUnit, ioScalar<&F::resolutionUnit>(kFResolutionUnit), kIoNotKept},
    {kTagPageNumber, ioFixed<&F::pageNumber>(kFPageNumber), kIoNotKept},
    {kTagSoftware, ioString<&F::software>(kFSoftware), kIoNotKept},
    {kTagDateTime, ioString<&F::dateTime>(kFDateTime), kIoNotKept},
    {kTagArtist, ioString<&F::artistOrHost>(kFArtistOrHost), kIoNotKept},
    {kTagHostComputer, ioString<&F::artistOrHost>(kFArtistOrHost), kIoNotKept},
    {kTagPredictor, ioScalar<&F::predictor>(kFPredictor), kIoNotKept},
    {kTagColorMap, ioArray<&F::colorMap, &F::colorMapCount>().accept(kIoTypes16, kIoCorrupt),
     vud(ioArray<&V::colorMap, &V::colorMapCount>().accept(kTypesShort, kIoCorrupt))},
    {kTagTileWidth, ioScalar<&F::tileWidth>(), vud(ioScalar<&V::tileWidth>())},
    {kTagTileLength, ioScalar<&F::tileLength>(), vud(ioScalar<&V::tileLength>())},
    {kTagTileOffsets, ioOwn().empty(), vud(ioOwn())},  // the tile-count rule of each format
    {kTagTileByteCounts, ioOwn().empty(), vud(ioOwn())},
    {kTagSubIfds, ioArray<&F::subIfds, &F::subIfdCount>(), vud(ioOwn())},  // VUDA: and position
    {kTagTargetPrinter, ioString<&F::targetPrinter>(kFTargetPrinter), kIoNotKept},
    {kTagJpegTables, ioOwn(kFJpegTables).empty(), kIoNotKept},  // into the image
    {kTagGlobalParametersIfd, ioOwn(), kIoNotKept},             // an IFD chain into the same fields
    {kTagProfileType, ioScalar<&F::profileType>(kFProfileType), kIoNotKept},
    {kTagFaxProfile, ioScalar<&F::faxProfile>(kFFaxProfile), kIoNotKept},
    {kTagCodingMethods, ioScalar<&F::codingMethods>(), kIoNotKept},
    {kTagVersionYear, ioFixed<&F::versionYear, &F::versionYearCount>(kFVersionYear), kIoNotKept},
    {kTagModeNumber, ioScalar<&F::modeNumber>(), kIoNotKept},
    {kTag406, ioScalar<&F::tag406>(), kIoNotKept},
    {kTagDecode,
     ioFixed<&F::decode, &F::decodeCount>(kFDecode)
         .accept(kTypesSRational, kIoCorrupt)
         .count(kIoCountTwoOrSix, kIoCorrupt),
     kIoNotKept},
    {kTagDefaultImageColor,
     ioFixed<&F::defaultImageColor, &F::defaultImageColorCount>(kFDefaultImageColor)
         .accept(kTypesShort, kIoCorrupt)
         .count(kIoCountOneThreeOrFour, kIoCorrupt),
     kIoNotKept},
    {kTag435, ioScalar<&F::tag435>(), kIoNotKept},
    {kTag436, ioScalar<&F::tag436>(kFTag436), kIoNotKept},
    {kTag437, ioOwn(), kIoNotKept},  // the shared-object table, into the document
    {kTagYCbCrCoefficients,
     ioArray<&F::yCbCrCoefficients, &F::yCbCrCoefficientCount>(kFYCbCrCoefficients).per(2),
     kIoNotKept},
    {kTagYCbCrSubSampling, ioFixed<&F::yCbCrSubSampling>(kFYCbCrSubSampling), kIoNotKept},
    {kTagYCbCrPositioning, ioOwn(kFYCbCrPositioning), kIoNotKept},  // 1, else kIoWrongKind
    {kTagStripRowCounts, ioArray<&F::stripRowCounts, &F::stripRowCountCount>(), kIoNotKept},
    {kTag34687, ioScalar<&F::tag34687>(), kIoNotKept},
    {kTag34688, ioScalar<&F::tag406>(), kIoNotKept},
    {kTag34689, ioOwn(), kIoNotKept},  // as tag 437
    {kTag34690, ioScalar<&F::tag436>(kFTag436), kIoNotKept},
    {kTag34693, ioString<&F::tag34693>(kFTag34693), kIoNotKept},
    {kTagSubImageIfd, ioOwn(), kIoNotKept},       // marks sub-images from offset 8 on
    {kTagAnnotations, ioOwn(kFTag34730).empty(),  // TIFF-FX: the count cut to 16 bits
     vud(ioOwn().count(kIoCountU16, kIoCorrupt))},
    {kTagMaskIfd, ioScalar<&F::tag34731>(), vud(ioOwn())},  // VUDA: and position
    {kTagImageLayer, ioOwn().count(kIoCountTwo, kIoCorrupt), vud(ioOwn())},
    {kTagLayerCounts, kIoNotKept, vud(ioOwn())},          // at most 5 layers
    {kTagDefaultPage, ioOwn(kFDefaultPage), kIoNotKept},  // and the document's flag
};

constexpr bool sortedByTag() {
  for (size_t i = 1; i < std::size(kTags); ++i) {
    if (kTags[i - 1].tag >= kTags[i].tag) return false;
  }
  return true;
}
static_assert(sortedByTag(), "the tag table is searched by halves");

}  // namespace

const IoTagRow* ioFindTagRow(uint16_t tag) {
  const IoTagRow* end = std::end(kTags);
  const IoTagRow* row = std::lower_bound(std::begin(kTags), end, tag,
                                         [](const IoTagRow& r, uint16_t t) { return r.tag < t; });
  return row != end && row->tag == tag ? row : nullptr;
}

bool ioCountAccepted(IoCountRule rule, uint32_t count) {
  switch (rule) {
    case kIoCountTwo:
      return count == 2;
    case kIoCountTwoOrSix:
      return count == 2 || count == 6;
    case kIoCountOneThreeOrFour:
      return count == 1 || count == 3 || count == 4;
    case kIoCountU16:
      return count <= 0xFFFFu;
    default:
      return true;
  }
}
