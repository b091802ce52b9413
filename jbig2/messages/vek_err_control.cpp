// vek_err_control.cpp: the message table behind VekErr_string.
//
// The table is one constant array per range of codes.  A code inside a range but past the
// texts of that range, and every code of a range that has none, answers "Invalid error code".
//
//   VekErr_string, VekAssert_report

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jbig2/messages/vek_err.h"

namespace {

const char kInvalid[] = "Invalid error code";
constexpr int32_t kInternalConsistency = 10006;
const char kBummer[] = "Internal error encountered, bummer";

const char* const kGeneral[] = {
    "No error",
    "Unable to allocate memory",
    "Invalid parameter",
    kBummer,
    kBummer,
    kBummer,
    "Function is not implemented",
    "Buffer overflow",
    "Operator does not support images with this number of bits/pixel",
    "Angle parameter is larger in absolute value than operator can handle",
    "No on pixels in this source word",
    "Two objects should have been the same length",
    "Internal error",
    "Client's callback routine returned error",
    "Yield procedure signaled abort",
    "Error during decode",
    "Image is too wide",
    "Out of bounds error",
    "Error during read",
    "Error during write",
    "Reading/scanning early end found",
    "No image data found",
    "Illegal type",
    "Error during seek",
    "Illegal version",
    "Error during de/compression",
    "Bad file length",
    "Couldn't open data pipe",
    "Bytes per line not a multiple of 4",
    "Multiple image planes not supported",
    "Type not supported",
    "Desired number of tiles not supported",
    "Desired de/compression type not supported",
    "Desired frame size not supported",
    "Desired number of channels not supported",
    "Dimensions required to be equal",
    "Depths required to be equal",
    "Channels required to be equal",
};

const char* const kImage[] = {
    "Out of bounds error",
    "No image data found",
    "Illegal type",
    "Illegal version",
    "Bytes per line not a multiple of 4",
    "Multiple image planes not supported",
    "Type not supported",
    "Error during de/compression",
    "Desired de/compression type not supported",
    "Desired frame size not supported",
    "Desired number of channels not supported",
    "Channels required to be equal",
    "Image Dimensions are incorrect",
    "Dimensions required to be equal",
    "Regression test failed",
    "Illegal reduction factor",
    "Image dimensions not correct ratio",
    "Desired expansion not supported",
    "Unexpected NULL pointer",
    "Fixed-length array is full",
    "Expected NULL pointer",
    "Pointer to pIPWState was NULL",
    "Pointer to pIPState was NULL",
};

const char* const kPixr[] = {
    "PIXR: Incorrect byte order",     "PIXR: Depth not supported",
    "PIXR: Wrong number of channels", "PIXR: NULL PIXR",
    "PIXR: Framed image required",    "PIXR: Resolution not set",
    "PIXR: Invalid colormap",
};

const char* const kFile[] = {
    "Error during read",
    "Error during write",
    "Error during seek",
    "Bad file length",
    "Couldn't open data pipe",
    "Reading/scanning early end found",
    "Desired number of tiles not supported",
    "File is not CCITT Group 4",
    "TIFF strip not filled",
};

const char* const kTessel[] = {
    "Tessel: Invalid error code",
    "Tessel: Unable to find center of glyph",
    "Tessel: Unable to find direction of glyph",
    "Tessel: Not enough glyphs horizontally",
    "Tessel: Not enough glyphs vertically",
    "Tessel: Expected glyph not found",
    "Tessel: Expected glyph rectangle not found",
    "Tessel: Unable to read data file",
    "Tessel: Data file corrupted",
    "Tessel: Insufficient synchronization bits found",
    "Tessel: Rotation angle too large",
    "Tessel: CRC incorrect",
    "Tessel: Decode failed",
    "Tessel: Unable to find vertical synch",
    "Tessel: Containing rectangle too small",
    "Tessel: Image too small",
    "Tessel: Image rotated 90 degrees",
    "Tessel: Image rotated 180 degrees",
    "Tessel: Image rotated 270 degrees",
    "Tessel: Rectangle supplied not found",
    "Tessel: Invalid layout handle",
    "Tessel: Invalid region handle",
    "Tessel: invalid ECC level",
    "Tessel: Occlusion already specified",
    "Tessel: Occlusion size too small",
    "Tessel: Occlusion spans rectangle",
    "Tessel: Required rectangle larger than given dimensions",
    "Tessel: Desired alignment not supported",
    "Tessel: Required rectangle too large",
    "Tessel: Client allocation region handle too small",
    "Tessel: Invalid byte count",
    "Tessel: Invalid glyph size",
    "Tessel: Too many occlusions",
    "Tessel: Occlusion not found",
    "Tessel: Multiple non-contiguous regions in glyph",
    "Tessel: Illegal glyph block dimensions",
};

const char* const kStrelMgr[] = {kBummer, kBummer, kBummer, kBummer, kBummer};

const char* const kSearch[] = {"Nothing found", "Not enough points"};

const char* const kRects[] = {"Invalid rectangle count"};

const char* const kReduce[] = {
    "Invalid error code",      "Bad reduction factor",       "Bad reduction", "Invalid resolution",
    "Reduction not supported", "Wrong dimensions specified", "Too much data",
};

const char* const kSupport[] = {
    "File not found",
    "Internal buffer overflow",
    "Error within Varado",
    "Vek assert failure",
    "Invalid command line",
    "Insufficient Memory",
    "Ostra! Internal consistency check failure",
    "ADT:  Null stack requested",
    "ADT:  Smaller stack requested",
    "Huesift:  x and y resolutions differ;  can't scale background.",
    "Huesift:  Call outside of initialization stage.",
    "Huesift:  Call outside of find text stage.",
    "Jpeg6b : Corrupt input data. ",
    "Jpeg6b : Out of Memory error. ",
    "Jpeg6b : Not a JPEG file at all.",
    "Jpeg6b : File IO Error. ",
};

// Document-layer codes raised by 11000: only these have texts.
struct DocText {
  int32_t code;
  const char* text;
};
const DocText kDocLayer[] = {
    {0, "Vud: No error"},
    {1, "Vud: Unable to allocate memory"},
    {2, "Vud: Invalid parameter"},
    {6, "Vud: Unsupported feature"},
    {7, "Vud: Buffer overflow"},
    {12, "Vud: Internal Error"},
    {14, "Vud: Client requested abort"},
    {18, "Vud: 0-page TIFF"},
    {19, "Vud: File does not comform to TIFF"},
    {20, "Vud: File does not comform to VUDA"},
    {21, "Vud: Function called out-of-sequence"},
    {22, "Vud: File not opened in BINARY/READ/WRITE"},
    {23, "Vud: File format/data is corrupted"},
};

template <size_t N>
const char* fromRange(const char* const (&texts)[N], int32_t code, int32_t first) {
  int32_t index = code - first;
  return index >= 0 && static_cast<size_t>(index) < N ? texts[index] : kInvalid;
}

}  // namespace

const char* VekErr_string(int32_t code) {
  if (code < 0) return code == -1 ? "Undefined error" : kInvalid;
  if (code < 100) return fromRange(kGeneral, code, 0);
  if (code < 1000) return fromRange(kImage, code, 100);
  if (code < 2000) return fromRange(kPixr, code, 1000);
  if (code < 3000) return fromRange(kFile, code, 2000);
  if (code < 4000) return fromRange(kTessel, code, 3000);
  if (code < 5000) return fromRange(kStrelMgr, code, 4000);
  if (code < 6000) return fromRange(kSearch, code, 5000);
  if (code < 7000) return fromRange(kRects, code, 6000);
  if (code < 8000) return fromRange(kReduce, code, 7000);
  if (code < 11000) return fromRange(kSupport, code, 10000);
  if (code < 12000) {
    for (const DocText& t : kDocLayer) {
      if (t.code == code - kVekDocLayerBase) return t.text;
    }
    return kInvalid;
  }
  if (code < 13000) return strerror(code - 12000);
  if (code < 14000) return "Win32 error";
  return kInvalid;
}

int32_t VekAssert_report(const char* expression, const char* file, int32_t line,
                         const char* message) {
  fprintf(stderr, "Assert Failure, \"%s\", line %d, %s -- (%s)\n", expression ? expression : "",
          static_cast<int>(line), file ? file : "", message ? message : "");
  return kInternalConsistency;
}
