// tifftools.cpp: TIFF files from ImageMagick and libtiff's tools, and tiffinfo's view of them.

#include "tests/support/tifftools.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace {

// The base files every recipe starts from.
const char kPrelude[] =
    "C=/usr/bin/convert; "
    "$C -size 200x100 xc:white -fill black -draw 'circle 50,50 20,20' -monochrome -depth 1 "
    "-compress None bw.tif && "
    "$C -size 64x48 gradient: -depth 8 -compress None grey.tif && "
    "$C -seed 7 -size 64x48 plasma: -depth 8 -compress None rgb.tif && "
    "$C -seed 7 -size 40x30 plasma: -colors 200 -type Palette pal.tif";

bool startsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

std::string after(const std::string& s, const char* key) {
  size_t at = s.find(key);
  return at == std::string::npos ? std::string() : s.substr(at + std::string(key).size());
}

}  // namespace

const std::vector<ToolRecipe>& toolRecipes() {
  static const std::vector<ToolRecipe> kRecipes = {
      // ImageMagick
      {"im-group4",
       "$C -size 300x200 xc:white -fill black -draw 'rectangle 10,10 100,100' -density 200 "
       "-monochrome -compress Group4 out.tif"},
      {"im-fax", "$C bw.tif -density 204x196 -units PixelsPerInch -compress Fax out.tif"},
      {"im-bilevel-none", "$C bw.tif -compress None out.tif"},
      {"im-grey", "$C grey.tif -density 150 -units PixelsPerInch -compress None out.tif"},
      {"im-rgb", "$C rgb.tif -density 72 -compress None out.tif"},
      {"im-palette", "$C rgb.tif -colors 100 -type Palette out.tif"},
      {"im-palette4", "$C rgb.tif -colors 16 -type Palette -depth 4 out.tif"},
      {"im-lab", "$C rgb.tif -colorspace Lab -depth 8 out.tif"},
      {"im-centimetres",
       "$C bw.tif -density 118 -units PixelsPerCentimeter -compress Group4 out.tif"},
      {"im-jpeg-grey", "$C grey.tif -compress JPEG out.tif"},
      {"im-jpeg-rgb", "$C rgb.tif -compress JPEG -quality 80 out.tif"},
      {"im-lzw", "$C rgb.tif -compress LZW out.tif"},
      {"im-multipage", "$C bw.tif grey.tif rgb.tif -compress LZW out.tif"},
      // libtiff's tiffcp
      {"cp-g3", "tiffcp -c g3 bw.tif out.tif"},
      {"cp-g3-2d", "tiffcp -c g3:2d bw.tif out.tif"},
      {"cp-g4", "tiffcp -c g4 bw.tif out.tif"},
      {"cp-jpeg-rgb", "tiffcp -r 16 -c jpeg rgb.tif out.tif"},
      {"cp-jpeg-grey", "tiffcp -r 16 -c jpeg grey.tif out.tif"},
      {"cp-lzw-grey", "tiffcp -c lzw grey.tif out.tif"},
      {"cp-lzw-palette", "tiffcp -c lzw pal.tif out.tif"},
      {"cp-big-endian-g4", "tiffcp -B -c g4 bw.tif out.tif"},
      {"cp-big-endian-rgb", "tiffcp -B rgb.tif out.tif"},
      {"cp-lsb2msb", "tiffcp -f lsb2msb -c g4 bw.tif out.tif"},
      {"cp-rows-per-strip", "tiffcp -r 7 grey.tif out.tif"},
      {"cp-multipage",
       "tiffcp -c g4 bw.tif t1.tif && tiffcp t1.tif grey.tif rgb.tif pal.tif out.tif"},
      // libtiff's tiffset with TIFF-FX tags
      {"set-imagelayer-without-subfile-type",
       "tiffcp grey.tif out.tif && tiffset -s 34732 3 1 out.tif"},
      {"set-imagelayer",
       "tiffcp grey.tif out.tif && tiffset -s 254 16 out.tif && "
       "tiffset -s 34732 3 1 out.tif",
       {0, 0, 1},
       false},
      {"set-decode-faxprofile",
       "tiffcp grey.tif out.tif && tiffset -s 433 2 0 100 out.tif && "
       "tiffset -s 402 2 out.tif"},
      {"set-position",
       "tiffcp -c g4 bw.tif out.tif && tiffset -s 286 0.5 out.tif && "
       "tiffset -s 287 0.25 out.tif"},
  };
  return kRecipes;
}

std::string runCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  *status = pclose(p);
  return out;
}

std::string makeToolTiff(const std::string& dir, const ToolRecipe& recipe, std::string* error) {
  std::string command = "( cd '" + dir + "' && " + kPrelude + " && " + recipe.commands + " ) 2>&1";
  int status = 0;
  std::string messages = runCommand(command, &status);
  if (status != 0) {
    *error = messages;
    return "";
  }
  return dir + "/out.tif";
}

std::vector<TiffinfoPage> runTiffinfo(const std::string& path) {
  int status = 0;
  std::string text = runCommand("tiffinfo '" + path + "' 2>/dev/null", &status);
  std::vector<TiffinfoPage> pages;
  std::istringstream in(text);
  std::string line;
  bool inSubIfd = false;
  while (std::getline(in, line)) {
    if (startsWith(line, "=== TIFF directory")) {
      pages.emplace_back();
      inSubIfd = false;
      continue;
    }
    if (startsWith(line, "--- SubIFD")) inSubIfd = true;
    if (pages.empty() || inSubIfd) continue;
    TiffinfoPage& p = pages.back();
    std::string v;
    if (!(v = after(line, "Image Width: ")).empty()) {
      sscanf(v.c_str(), "%u", &p.width);
      sscanf(after(line, "Image Length: ").c_str(), "%u", &p.height);
    } else if (!(v = after(line, "Resolution: ")).empty() &&
               line.find("Position") == std::string::npos) {
      char unit[64] = {};
      if (sscanf(v.c_str(), "%lf, %lf %63[^\n]", &p.xResolution, &p.yResolution, unit) >= 2) {
        p.hasResolution = true;
        p.resolutionUnit = unit;
      }
    } else if (!(v = after(line, "Bits/Sample: ")).empty()) {
      sscanf(v.c_str(), "%u", &p.bitsPerSample);
    } else if (!(v = after(line, "Samples/Pixel: ")).empty()) {
      sscanf(v.c_str(), "%u", &p.samplesPerPixel);
    } else if (!(v = after(line, "Compression Scheme: ")).empty()) {
      p.compression = v;
    } else if (!(v = after(line, "Photometric Interpretation: ")).empty()) {
      p.photometric = v;
    } else if (line.find("Color Map:") != std::string::npos) {
      p.colorMap = true;
    }
  }
  return pages;
}

uint32_t expectedResolution(const TiffinfoPage& page, bool vertical) {
  if (!page.hasResolution) return 300;
  double v = vertical ? page.yResolution : page.xResolution;
  if (page.resolutionUnit.find("cm") != std::string::npos) v *= 2.54;
  return static_cast<uint32_t>(std::floor(v + 0.5));
}

uint32_t expectedCompressionCode(const std::string& scheme) {
  if (scheme == "None") return 1;
  if (scheme == "CCITT modified Huffman RLE") return 2;
  if (scheme == "CCITT Group 3") return 4;
  if (scheme == "CCITT Group 4") return 8;
  if (scheme == "JPEG") return 16;
  return 32768;
}

uint32_t expectedImageType(const TiffinfoPage& page) {
  uint32_t bits = page.bitsPerSample;
  if (page.samplesPerPixel == 1) {
    if (bits == 1) return 1;
    if (bits == 4) return page.colorMap ? 4 : 2;
    if (bits == 8) return page.colorMap ? 5 : 3;
  }
  if (page.samplesPerPixel == 3 && bits == 8) return 7;
  return 0;
}

int expectedPhotometric(const std::string& name) {
  static const struct {
    const char* name;
    int value;
  } kNames[] = {{"min-is-white", 0}, {"min-is-black", 1},
                {"RGB color", 2},    {"palette color (RGB from colormap)", 3},
                {"separated", 5},    {"YCbCr", 6},
                {"CIE L*a*b*", 8}};
  for (const auto& n : kNames) {
    if (name == n.name) return n.value;
  }
  return -1;
}

std::vector<uint32_t> expectedLayerCounts(const ToolRecipe& recipe, const TiffinfoPage& page) {
  if (!recipe.counts.empty()) return recipe.counts;
  if (expectedImageType(page) == 1) return {0, 1};
  return {1};
}

void PrintTo(const ToolRecipe& recipe, std::ostream* os) {
  *os << recipe.name;
}

std::string recipeTestName(const ToolRecipe& recipe) {
  std::string name = recipe.name;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}
