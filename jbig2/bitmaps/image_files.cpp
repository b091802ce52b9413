// image_files.cpp: image files of VekImage (Netpbm headers and formats of the library's own).
//
// A file starts with its magic ("P1" to "P6", "Q1" to "Q5"), then width, height and for grey
// and colour the largest sample value, as white-space separated numbers among which comment
// lines may stand; the pixels follow.  Headers are read and written here; the pixel bodies are
// not provided (not_provided/image_bodies.cpp), so no file is read or written in full.
// Nothing in the decoder calls these.  Files are reached only through the platform layer.
//
//   imLoad, imRead, imWrite, imSave, imReadPlainPBM, imReadPlainPGM, imReadPlainPPM,
//   imReadRawPBM, imReadRawPGM, imReadRawPPM, imReadFloatImage, imReadDoubleImage,
//   imReadLongImage, imReadShortImage, imReadRGBFloatImage, imReadRawPBMPacked,
//   imReadPlainPBMPacked, VekImage_pbmGetToken, VekImage_pbmGetPBMToken
//
// Notes
//   1. A header is checked against the file before its image is made: width and height must be
//      positive 31-bit numbers and the bytes left in the file must hold the body (one byte per
//      sample at least for the plain formats), else kJb2FileError; the image itself is bounded
//      by kMaxBufferBytes.
//   2. A file of another tag than asked for is converted when that is a promotion and refused
//      with kJb2BadTag when it is not; a packed image (tag 100) is read from "P4" and "P1" only.
//   3. Comment lines longer than 70 characters are written as several lines, each cut at the
//      last white space before the 70th character (or at the 70th when there is none).

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "jbig2/jb2.h"
#include "jbig2/not_provided/not_provided.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kCommentLineMax = 70;

void addComment(ImComment* comment, char c) {
  if (comment != nullptr && comment->length < kImCommentMax) {
    comment->text[comment->length++] = c;
    comment->text[comment->length] = 0;
  }
}

// The rest of a comment line, after its "#", into comment (lines joined by line feeds).
int collectComment(PlatFile* stream, ImComment* comment) {
  if (comment != nullptr && comment->length > 0) addComment(comment, '\n');
  int c = plat_fileGetc(stream);
  while (c >= 0 && c != '\n') {
    addComment(comment, static_cast<char>(c));
    c = plat_fileGetc(stream);
  }
  return c < 0 ? c : plat_fileGetc(stream);
}

struct Body {
  uint16_t tag;
  uint32_t samplesPerPixel;
  uint32_t bytesPerSample;  // 0: plain (text) samples
  bool bits;                // raw bilevel: 8 pixels a byte
  bool maxValue;            // the header holds the largest sample value
  ImBodyReadFn read;
};

int32_t number(const char* token, uint32_t low, uint32_t high, uint32_t* out) {
  uint64_t v = 0;
  if (*token == 0) return kJb2FileError;
  for (const char* p = token; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return kJb2FileError;
    v = v * 10 + static_cast<uint32_t>(*p - '0');
    if (v > high) return kJb2FileError;
  }
  if (v < low) return kJb2FileError;
  *out = static_cast<uint32_t>(v);
  return kJb2Ok;
}

int32_t readWith(VekState* state, PlatFile* stream, const Body& body, VekImage** out) {
  auto token = body.tag == kImTagBilevelBytes || body.tag == kImTagPacked ? VekImage_pbmGetPBMToken
                                                                          : VekImage_pbmGetToken;
  ImComment comment{};
  char text[16];
  uint32_t width = 0, height = 0, maxValue = 0;
  int32_t rc = token(stream, text, sizeof text, &comment);
  if (rc == kJb2Ok) rc = number(text, 1, INT32_MAX, &width);
  if (rc == kJb2Ok) rc = token(stream, text, sizeof text, &comment);
  if (rc == kJb2Ok) rc = number(text, 1, INT32_MAX, &height);
  if (rc == kJb2Ok && body.maxValue) {
    rc = token(stream, text, sizeof text, &comment);
    if (rc == kJb2Ok) rc = number(text, 1, 255, &maxValue);
  }
  if (rc != kJb2Ok) return vekReport(state, kJb2FileError, "bad image file header");
  const uint64_t rowBytes = body.bits ? (uint64_t{width} + 7) / 8
                                      : uint64_t{width} * body.samplesPerPixel *
                                            (body.bytesPerSample ? body.bytesPerSample : 1);
  const uint64_t remaining = plat_fileRemaining(stream);
  if (rowBytes > remaining || height > remaining / (rowBytes ? rowBytes : 1)) {
    return vekReport(state, kJb2FileError, "image file shorter than its header says");
  }
  VekImage* image = nullptr;
  rc = imNew(state, body.tag, static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 0,
             &image);
  if (rc != kJb2Ok) return rc;
  if (comment.length > 0 && (rc = imSetComment(image, comment.text)) != kJb2Ok) {
    imFree(image);
    return rc;
  }
  if ((rc = body.read(image, stream)) != kJb2Ok) {
    imFree(image);
    return rc;
  }
  *out = image;
  return kJb2Ok;
}

struct Magic {
  const char* text;
  ImReadFn read;
};

constexpr Magic kMagics[] = {
    {"P1", imReadPlainPBM},   {"P2", imReadPlainPGM},      {"P3", imReadPlainPPM},
    {"P4", imReadRawPBM},     {"P5", imReadRawPGM},        {"P6", imReadRawPPM},
    {"Q1", imReadFloatImage}, {"Q2", imReadDoubleImage},   {"Q3", imReadLongImage},
    {"Q4", imReadShortImage}, {"Q5", imReadRGBFloatImage},
};

// The magic of each tag a file can hold (NULL: none).
const char* magicOf(uint16_t tag) {
  switch (tag) {
    case kImTagGrey:
      return "P5";
    case kImTagFloat:
      return "Q1";
    case kImTagRgb:
      return "P6";
    case kImTagDouble:
      return "Q2";
    case kImTagBilevelBytes:
      return "P4";
    case kImTagLong:
      return "Q3";
    case kImTagShort:
      return "Q4";
    case kImTagRgbFloat:
      return "Q5";
    case kImTagPacked:
      return "P4";
    default:
      return nullptr;
  }
}

ImBodyWriteFn bodyWriterOf(uint16_t tag) {
  switch (tag) {
    case kImTagGrey:
      return VekImage_saveGrayRaw;
    case kImTagFloat:
      return VekImage_saveFloatRaw;
    case kImTagRgb:
      return VekImage_saveRGBRaw;
    case kImTagDouble:
      return VekImage_saveDoubleRaw;
    case kImTagBilevelBytes:
      return VekImage_saveBinaryRaw;
    case kImTagLong:
      return VekImage_saveLongRaw;
    case kImTagShort:
      return VekImage_saveShortRaw;
    case kImTagRgbFloat:
      return VekImage_saveRGBFloatRaw;
    default:
      return VekImage_savePackedRaw;
  }
}

// The comment as "#" lines, each at most kCommentLineMax characters, appended to out.
void commentLines(const char* text, std::string* out) {
  const char* line = text;
  for (;;) {
    const char* end = std::strchr(line, '\n');
    size_t left = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
    const char* p = line;
    while (left > kCommentLineMax) {
      size_t cut = kCommentLineMax - 1;
      while (cut > 0 && p[cut] != ' ' && p[cut] != '\t') --cut;
      const bool atSpace = cut > 0;
      if (!atSpace) cut = kCommentLineMax;
      out->push_back('#');
      out->append(p, cut);
      out->push_back('\n');
      const size_t used = atSpace ? cut + 1 : cut;
      p += used;
      left -= used;
    }
    out->push_back('#');
    out->append(p, left);
    out->push_back('\n');
    if (end == nullptr) break;
    line = end + 1;
  }
}

}  // namespace

int32_t VekImage_pbmGetToken(PlatFile* stream, char* token, uint32_t size, ImComment* comment) {
  int c = plat_fileGetc(stream);
  for (;;) {
    while (c >= 0 && std::isspace(c)) c = plat_fileGetc(stream);
    if (c != '#') break;
    c = collectComment(stream, comment);
  }
  if (c < 0) return kJb2FileError;
  uint32_t n = 0;
  while (c >= 0 && !std::isspace(c) && c != '#') {
    if (n + 1 >= size) return kJb2FileError;
    token[n++] = static_cast<char>(c);
    c = plat_fileGetc(stream);
  }
  token[n] = 0;
  // The character that ended the token is used up; a comment right after it runs to its line end.
  if (c == '#') collectComment(stream, comment);
  return kJb2Ok;
}

int32_t VekImage_pbmGetPBMToken(PlatFile* stream, char* token, uint32_t size, ImComment* comment) {
  return VekImage_pbmGetToken(stream, token, size, comment);
}

int32_t imReadPlainPBM(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagBilevelBytes, 1, 0, false, false, VekImage_loadRaw}, out);
}
int32_t imReadPlainPGM(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagGrey, 1, 0, false, true, VekImage_loadRaw}, out);
}
int32_t imReadPlainPPM(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagRgb, 3, 0, false, true, VekImage_loadRaw}, out);
}
int32_t imReadRawPBM(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagBilevelBytes, 1, 1, true, false, VekImage_loadRawF}, out);
}
int32_t imReadRawPGM(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagGrey, 1, 1, false, true, VekImage_readGrayRaw}, out);
}
int32_t imReadRawPPM(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagRgb, 3, 1, false, true, VekImage_readRGBRaw}, out);
}
int32_t imReadFloatImage(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagFloat, 1, 4, false, false, VekImage_readFloatRaw}, out);
}
int32_t imReadDoubleImage(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagDouble, 1, 8, false, false, VekImage_readDoubleRaw}, out);
}
int32_t imReadLongImage(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagLong, 1, 4, false, false, VekImage_readLongRaw}, out);
}
int32_t imReadShortImage(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagShort, 1, 2, false, false, VekImage_readShortRaw}, out);
}
int32_t imReadRGBFloatImage(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagRgbFloat, 3, 4, false, false, VekImage_readRGBFloatRaw}, out);
}
int32_t imReadRawPBMPacked(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagPacked, 1, 1, true, false, VekImage_readPackedRaw}, out);
}
int32_t imReadPlainPBMPacked(VekState* s, PlatFile* f, VekImage** out) {
  return readWith(s, f, {kImTagPacked, 1, 0, false, false, VekImage_loadRaw}, out);
}

int32_t imRead(VekState* state, uint16_t tag, PlatFile* stream, VekImage** out) {
  tag = static_cast<uint16_t>(tag & ~kImTagNotCleared);
  char magic[3] = {};
  int c = plat_fileGetc(stream);
  uint32_t n = 0;
  while (c >= 0 && !std::isspace(c)) {
    if (n == 2) return vekReport(state, kJb2FileError, "unknown image file magic");
    magic[n++] = static_cast<char>(c);
    c = plat_fileGetc(stream);
  }
  if (n == 0) return vekReport(state, kJb2FileError, "unknown image file magic");
  if (tag == kImTagPacked) {
    if (std::strcmp(magic, "P4") == 0) return imReadRawPBMPacked(state, stream, out);
    if (std::strcmp(magic, "P1") == 0) return imReadPlainPBMPacked(state, stream, out);
    return vekReport(state, kJb2BadTag);
  }
  for (const Magic& m : kMagics) {
    if (std::strcmp(magic, m.text) != 0) continue;
    VekImage* image = nullptr;
    const int32_t rc = m.read(state, stream, &image);
    if (rc != kJb2Ok) return rc;
    if (image->tag == tag) {
      *out = image;
      return kJb2Ok;
    }
    if (!imIsPromotion(image->tag, tag)) {
      imFree(image);
      return vekReport(state, kJb2BadTag);
    }
    const int32_t crc = imConvert(image, tag, out);
    imFree(image);
    return crc;
  }
  return vekReport(state, kJb2FileError, "unknown image file magic");
}

int32_t imLoad(VekState* state, uint16_t tag, const char* path, VekImage** out) {
  PlatFile* stream = plat_fileOpen(path, "rb");
  if (stream == nullptr) return vekReport(state, kJb2NullPointer);
  VekImage* image = nullptr;
  int32_t rc = imRead(state, tag, stream, &image);
  if (plat_fileClose(stream) != 0 && rc == kJb2Ok) {
    imFree(image);
    return vekReport(state, kJb2FileError);
  }
  if (rc == kJb2Ok) *out = image;
  return rc;
}

int32_t imWrite(const VekImage* image, PlatFile* stream) {
  const char* magic = magicOf(image->tag);
  if (magic == nullptr) return vekReport(image->state, kJb2BadTag);
  char line[64];
  std::string header;
  if (image->tag == kImTagPacked) {
    snprintf(line, sizeof line, "%s\n%d %d\n", magic, image->width, image->height);
    header = line;
  } else {
    header.append(magic);
    header.push_back('\n');
    if (image->comment != nullptr) commentLines(image->comment, &header);
    if (image->tag == kImTagGrey || image->tag == kImTagRgb) {
      snprintf(line, sizeof line, "%d %d %d\n", image->width, image->height, 255);
    } else {
      snprintf(line, sizeof line, "%d %d\n", image->width, image->height);
    }
    header += line;
  }
  if (plat_fileWrite(stream, header.data(), header.size()) != header.size()) {
    return vekReport(image->state, kJb2FileError, "image file write failed");
  }
  return kJb2Ok;
}

int32_t imSave(const VekImage* image, PlatFile* stream) {
  const int32_t rc = imWrite(image, stream);
  return rc != kJb2Ok ? rc : bodyWriterOf(image->tag)(image, stream);
}
