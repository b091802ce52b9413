// The format numbers of doclayer/format_codes.h held against libtiff's own (tiff.h): the
// document-layer tests build their fixtures with these names, so a wrong number here would
// otherwise go unseen, written and read back the same wrong way.

#include "doclayer/format_codes.h"

#include <gtest/gtest.h>
#include <tiff.h>

#include <cstdint>

namespace {

// Each row pairs one constant with the libtiff macro it has to equal. The rows are filled by
// position, so the fields must stay in the order name, ours, libtiff. Swapping the two numbers
// would still compile and still compare equal, but a failure would then print them under the wrong
// field names.
struct Number {
  // Used only in the failure message. The comparison never looks at it, so a wrong label would not
  // fail the test but would point to the wrong constant.
  const char* name;
  // Both numbers are held as uint32_t, so constants declared with different integer types compare
  // as one unsigned type. Brace initialisation rejects a constant that does not fit, such as a
  // negative one, at compile time.
  uint32_t ours;
  // Must come from a tiff.h macro, not a typed-in number; otherwise the row would lose its
  // independent reference.
  uint32_t libtiff;
};

// Nothing here walks the header, so a constant without a row goes unchecked and a new one needs
// its own row. Rows are independent and values may repeat between groups: SHORT as a field type
// and T.4 as a compression are both 3.
TEST(FormatCodes, TagsTypesCompressionsAndPhotometricsAreLibtiffs) {
  // Some pairs differ in name but mean the same number. libtiff's SUBFILETYPE is the new subfile
  // tag, 254, while the older tag, 255, is OSUBFILETYPE there; T4Options and T6Options are its
  // GROUP3OPTIONS and GROUP4OPTIONS. The flag rows compare mask values, not bit positions: T.4
  // fill bits must be 4, the value of bit 2, and not 2, which is the uncompressed flag.
  const Number numbers[] = {
      {"NewSubfileType", kTagNewSubfileType, TIFFTAG_SUBFILETYPE},
      {"ImageWidth", kTagImageWidth, TIFFTAG_IMAGEWIDTH},
      {"ImageLength", kTagImageLength, TIFFTAG_IMAGELENGTH},
      {"BitsPerSample", kTagBitsPerSample, TIFFTAG_BITSPERSAMPLE},
      {"Compression", kTagCompression, TIFFTAG_COMPRESSION},
      {"PhotometricInterpretation", kTagPhotometric, TIFFTAG_PHOTOMETRIC},
      {"Threshholding", kTagThreshholding, TIFFTAG_THRESHHOLDING},
      {"FillOrder", kTagFillOrder, TIFFTAG_FILLORDER},
      {"DocumentName", kTagDocumentName, TIFFTAG_DOCUMENTNAME},
      {"ImageDescription", kTagImageDescription, TIFFTAG_IMAGEDESCRIPTION},
      {"StripOffsets", kTagStripOffsets, TIFFTAG_STRIPOFFSETS},
      {"Orientation", kTagOrientation, TIFFTAG_ORIENTATION},
      {"SamplesPerPixel", kTagSamplesPerPixel, TIFFTAG_SAMPLESPERPIXEL},
      {"RowsPerStrip", kTagRowsPerStrip, TIFFTAG_ROWSPERSTRIP},
      {"StripByteCounts", kTagStripByteCounts, TIFFTAG_STRIPBYTECOUNTS},
      {"XResolution", kTagXResolution, TIFFTAG_XRESOLUTION},
      {"YResolution", kTagYResolution, TIFFTAG_YRESOLUTION},
      {"PlanarConfiguration", kTagPlanarConfig, TIFFTAG_PLANARCONFIG},
      {"XPosition", kTagXPosition, TIFFTAG_XPOSITION},
      {"YPosition", kTagYPosition, TIFFTAG_YPOSITION},
      {"T4Options", kTagT4Options, TIFFTAG_GROUP3OPTIONS},
      {"T6Options", kTagT6Options, TIFFTAG_GROUP4OPTIONS},
      {"ResolutionUnit", kTagResolutionUnit, TIFFTAG_RESOLUTIONUNIT},
      {"PageNumber", kTagPageNumber, TIFFTAG_PAGENUMBER},
      {"Software", kTagSoftware, TIFFTAG_SOFTWARE},
      {"DateTime", kTagDateTime, TIFFTAG_DATETIME},
      {"Artist", kTagArtist, TIFFTAG_ARTIST},
      {"HostComputer", kTagHostComputer, TIFFTAG_HOSTCOMPUTER},
      {"Predictor", kTagPredictor, TIFFTAG_PREDICTOR},
      {"ColorMap", kTagColorMap, TIFFTAG_COLORMAP},
      {"TileWidth", kTagTileWidth, TIFFTAG_TILEWIDTH},
      {"TileLength", kTagTileLength, TIFFTAG_TILELENGTH},
      {"TileOffsets", kTagTileOffsets, TIFFTAG_TILEOFFSETS},
      {"TileByteCounts", kTagTileByteCounts, TIFFTAG_TILEBYTECOUNTS},
      {"SubIFDs", kTagSubIfds, TIFFTAG_SUBIFD},
      {"TargetPrinter", kTagTargetPrinter, TIFFTAG_TARGETPRINTER},
      {"JPEGTables", kTagJpegTables, TIFFTAG_JPEGTABLES},
      {"GlobalParametersIFD", kTagGlobalParametersIfd, TIFFTAG_GLOBALPARAMETERSIFD},
      {"ProfileType", kTagProfileType, TIFFTAG_PROFILETYPE},
      {"FaxProfile", kTagFaxProfile, TIFFTAG_FAXPROFILE},
      {"CodingMethods", kTagCodingMethods, TIFFTAG_CODINGMETHODS},
      {"VersionYear", kTagVersionYear, TIFFTAG_VERSIONYEAR},
      {"ModeNumber", kTagModeNumber, TIFFTAG_MODENUMBER},
      {"Decode", kTagDecode, TIFFTAG_DECODE},
      {"DefaultImageColor", kTagDefaultImageColor, TIFFTAG_IMAGEBASECOLOR},
      {"YCbCrCoefficients", kTagYCbCrCoefficients, TIFFTAG_YCBCRCOEFFICIENTS},
      {"YCbCrSubSampling", kTagYCbCrSubSampling, TIFFTAG_YCBCRSUBSAMPLING},
      {"YCbCrPositioning", kTagYCbCrPositioning, TIFFTAG_YCBCRPOSITIONING},
      {"StripRowCounts", kTagStripRowCounts, TIFFTAG_STRIPROWCOUNTS},
      {"ImageLayer", kTagImageLayer, TIFFTAG_IMAGELAYER},
      {"BYTE", kTiffByte, TIFF_BYTE},
      {"ASCII", kTiffAscii, TIFF_ASCII},
      {"SHORT", kTiffShort, TIFF_SHORT},
      {"LONG", kTiffLong, TIFF_LONG},
      {"RATIONAL", kTiffRational, TIFF_RATIONAL},
      {"SBYTE", kTiffSByte, TIFF_SBYTE},
      {"UNDEFINED", kTiffUndefined, TIFF_UNDEFINED},
      {"SSHORT", kTiffSShort, TIFF_SSHORT},
      {"SLONG", kTiffSLong, TIFF_SLONG},
      {"SRATIONAL", kTiffSRational, TIFF_SRATIONAL},
      {"FLOAT", kTiffFloat, TIFF_FLOAT},
      {"DOUBLE", kTiffDouble, TIFF_DOUBLE},
      {"IFD", kTiffIfd, TIFF_IFD},
      {"no compression", kTiffCompressionNone, COMPRESSION_NONE},
      {"modified Huffman", kTiffCompressionMH, COMPRESSION_CCITTRLE},
      {"T.4", kTiffCompressionT4, COMPRESSION_CCITTFAX3},
      {"T.6", kTiffCompressionT6, COMPRESSION_CCITTFAX4},
      {"old JPEG", kTiffCompressionOldJpeg, COMPRESSION_OJPEG},
      {"JPEG", kTiffCompressionJpeg, COMPRESSION_JPEG},
      {"WhiteIsZero", kPhotometricWhiteIsZero, PHOTOMETRIC_MINISWHITE},
      {"BlackIsZero", kPhotometricBlackIsZero, PHOTOMETRIC_MINISBLACK},
      {"RGB", kPhotometricRgb, PHOTOMETRIC_RGB},
      {"palette", kPhotometricPalette, PHOTOMETRIC_PALETTE},
      {"separated", kPhotometricSeparated, PHOTOMETRIC_SEPARATED},
      {"YCbCr", kPhotometricYCbCr, PHOTOMETRIC_YCBCR},
      {"CIELab", kPhotometricCieLab, PHOTOMETRIC_CIELAB},
      {"ICCLab", kPhotometricIccLab, PHOTOMETRIC_ICCLAB},
      {"ITULab", kPhotometricItuLab, PHOTOMETRIC_ITULAB},
      {"MSB first", kFillOrderMsbFirst, FILLORDER_MSB2LSB},
      {"LSB first", kFillOrderLsbFirst, FILLORDER_LSB2MSB},
      {"chunky", kPlanarChunky, PLANARCONFIG_CONTIG},
      {"separate planes", kPlanarSeparate, PLANARCONFIG_SEPARATE},
      {"centimetre", kResolutionUnitCentimetre, RESUNIT_CENTIMETER},
      {"T.4 2-D", kT4TwoDimensional, GROUP3OPT_2DENCODING},
      {"T.4 uncompressed", kT4Uncompressed, GROUP3OPT_UNCOMPRESSED},
      {"T.4 fill bits", kT4FillBits, GROUP3OPT_FILLBITS},
      {"mask subfile", kSubfileMask, FILETYPE_MASK},
      {"TIFF version", kTiffMagic, TIFF_VERSION_CLASSIC},
  };
  // EXPECT_EQ rather than ASSERT_EQ lets the loop carry on after a mismatch, so one run reports
  // every wrong constant. The assertion text names only n.ours and n.libtiff, the same for each
  // row, so the streamed name is what identifies the failing one.
  for (const Number& n : numbers) EXPECT_EQ(n.ours, n.libtiff) << n.name;
}

}  // namespace
