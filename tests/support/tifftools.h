// tifftools.h: TIFF files made by independent tools (ImageMagick's convert, libtiff's tiffcp
// and tiffset) and what libtiff's tiffinfo says about them, for tests that check the reader's
// description of ordinary TIFF files against libtiff's.
//
//   TiffinfoPage, ToolRecipe, toolRecipes, PrintTo, recipeTestName, makeToolTiff, runTiffinfo,
//   expectedResolution, expectedCompressionCode, expectedImageType, expectedPhotometric,
//   expectedLayerCounts

#ifndef MRC_TESTS_SUPPORT_TIFFTOOLS_H_
#define MRC_TESTS_SUPPORT_TIFFTOOLS_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// One top-level directory as tiffinfo prints it.
struct TiffinfoPage {
  uint32_t width = 0;
  uint32_t height = 0;
  bool hasResolution = false;
  double xResolution = 0;
  double yResolution = 0;
  std::string resolutionUnit;  // "unitless", "pixels/inch" or "pixels/cm"
  uint32_t bitsPerSample = 1;
  uint32_t samplesPerPixel = 1;
  std::string compression;  // "Compression Scheme"
  std::string photometric;  // "Photometric Interpretation"
  bool colorMap = false;
};

// A file made by shell commands in a directory that already holds bw.tif (bilevel), grey.tif
// (8-bit grey), rgb.tif (24-bit RGB) and pal.tif (8-bit palette), all uncompressed; the
// commands write out.tif.
struct ToolRecipe {
  const char* name;
  const char* commands;
  // The layer counts the reader gives each page (document layer 1 first); empty: those of a
  // plain page (the bilevel image in layer 2, any other in layer 1).
  std::vector<uint32_t> counts = {};
  bool opensInReader = true;  // false: a page the reader's page model does not show
};

const std::vector<ToolRecipe>& toolRecipes();
// For test names in failure reports.
void PrintTo(const ToolRecipe& recipe, std::ostream* os);
// The recipe's name as a test name: '-' becomes '_'.
std::string recipeTestName(const ToolRecipe& recipe);

// Makes the base files and runs the recipe in dir; answers the path of out.tif, or "" with the
// tools' messages in *error when a command failed.
std::string makeToolTiff(const std::string& dir, const ToolRecipe& recipe, std::string* error);

// Runs a command; answers its standard output, and its exit status in *status.
std::string runCommand(const std::string& command, int* status);

std::vector<TiffinfoPage> runTiffinfo(const std::string& path);

// What the reader must report for what tiffinfo shows.
uint32_t expectedResolution(const TiffinfoPage& page, bool vertical);
uint32_t expectedCompressionCode(const std::string& scheme);
uint32_t expectedImageType(const TiffinfoPage& page);
int expectedPhotometric(const std::string& name);  // the TIFF value, -1 for an unknown name
std::vector<uint32_t> expectedLayerCounts(const ToolRecipe& recipe, const TiffinfoPage& page);

#endif  // MRC_TESTS_SUPPORT_TIFFTOOLS_H_
