// JPEG layer images, which the reader makes without clearing their pixels first: with every
// newly allocated block filled with a marker byte, each decoded image holds libtiff's pixels
// and zero everywhere around them (frame, row padding, spare bytes), for one-strip and
// many-strip files, odd sizes, grey and colour, and a strip whose stream holds fewer rows than
// the strip (those rows come out cleared).
//
// Damaged JPEG strips: a stream the JPEG library refuses makes DecodeImage answer
// ZK_RESULT_BADFILEFORMAT, in a TIFF (as libtiff and ImageMagick refuse it), a VUDA layer and
// a TIFF-FX MRC layer (as djpeg refuses the stream); damage the library recovers from with a
// warning decodes to the picture libtiff (djpeg) shows; codings the reader leaves out answer
// ZK_RESULT_NOSUPPORT.

#include <gtest/gtest.h>
#include <malloc.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/host/mrc_decoder.h"
#include "reader/images/image.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/memstream.h"
#include "tests/support/tempdir.h"
#include "tests/support/tifftools.h"
#include "tools/docwriter/docwriter.h"

namespace {

// Fresh malloc blocks arrive filled with ~kPerturb (0xA5), freed ones with kPerturb, for the
// life of a test (calloc still clears).
constexpr int kPerturb = 0x5A;
class PerturbedHeap {
 public:
  PerturbedHeap() { mallopt(M_PERTURB, kPerturb); }
  ~PerturbedHeap() { mallopt(M_PERTURB, 0); }
};

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    uint8_t chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
      bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
  }
  return bytes;
}

// The sample of pixel (x, y) of channel c as the reader holds it (32-bit words, byte x at x ^ 3).
uint8_t sampleAt(pixr* p, uint32_t x, uint32_t y) {
  const uint8_t* first = p->data + int64_t{p->frame} * p->bytesPerLine + p->frame;
  return first[int64_t{y} * p->bytesPerLine + (x ^ 3)];
}

pixr* channelOf(pixr* p, uint32_t c) {
  return p->channelCount == 1 ? p : p->channels[c];
}

// Every byte of the channel's buffer that is not one of its pixels' samples is 0 (8-bit
// samples).
void expectClearAroundPixels(pixr* p) {
  // The buffer's size as the library laid it out (rows in 4-byte words; the height padded to
  // whole word blocks; 4 spare bytes).
  const int32_t line = p->bytesPerLine;
  const int64_t paddedHeight = (int64_t{p->height} * p->depth + 31) / 32 * 32 / p->depth;
  const auto size = static_cast<uint32_t>((paddedHeight + 2 * p->frame) * line + 4);
  const uint8_t* first = p->data + int64_t{p->frame} * line + p->frame;
  for (uint32_t i = 0; i < size; ++i) {
    const int64_t at = p->buffer + i - first;
    const int64_t row = at >= 0 ? at / line : -1;
    const int64_t byte = at >= 0 ? at % line : -1;
    // Samples sit at byte x ^ 3 of their row; the pad samples of the last word must be 0 too.
    const bool pixel =
        row >= 0 && row < p->height && byte < (p->width + 3) / 4 * 4 && (byte ^ 3) < p->width;
    if (!pixel && p->buffer[i] != 0) {
      FAIL() << "byte " << i << " (row " << row << ", byte " << byte << ") holds "
             << int(p->buffer[i]);
    }
  }
}

// Decodes the first layer image of a one-page file through the reader and hands its library
// image to check.
template <typename Check>
void decodeFirstImage(const std::vector<uint8_t>& file, Check check) {
  MemStream stream(file);
  MrcDecoder reader;
  ASSERT_EQ(reader.Init(), 1);
  uint16_t pages = 0;
  ASSERT_EQ(reader.OpenDocument(&stream, &pages), ZK_RESULT_OK);
  ASSERT_EQ(reader.OpenPage(0), ZK_RESULT_OK);
  uint32_t layer = 0;
  while (layer < 5 && reader.GetImageCount(layer) == 0) ++layer;
  ASSERT_LT(layer, 5u);
  ASSERT_EQ(reader.DecodeImage(layer, 0), ZK_RESULT_OK);
  LayerImageDesc* d = reader.GetLayerImageDesc(layer, 0, false);
  ASSERT_NE(d, nullptr);
  Image* image = FindHandleAs<Image>(d->image);
  ASSERT_NE(image, nullptr);
  check(image->library());
  reader.FreeImages();
}

struct ToolCase {
  const char* name;
  const char* commands;  // write out.tif
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.name;
}

const ToolCase kToolCases[] = {
    {"colour, one strip", "$C rgb.tif -compress JPEG -quality 80 out.tif"},
    {"colour, 16-row strips", "tiffcp -r 16 -c jpeg rgb.tif out.tif"},
    {"colour 61 x 37, 4:2:0, 16-row strips",
     "$C -seed 3 -size 61x37 plasma: -depth 8 -compress None odd.tif && "
     "tiffcp -r 16 -c jpeg odd.tif out.tif"},
    {"colour 61 x 37, one strip",
     "$C -seed 3 -size 61x37 plasma: -depth 8 -compress None odd.tif && "
     "$C odd.tif -compress JPEG out.tif"},
    {"colour stored as RGB", "tiffcp -r 8 -c jpeg:r:90 rgb.tif out.tif"},
    {"grey, one strip", "$C grey.tif -compress JPEG out.tif"},
    {"grey 33 x 19, 8-row strips",
     "$C -size 33x19 gradient: -depth 8 -compress None g.tif && tiffcp -r 8 -c jpeg g.tif out.tif"},
};

class JpegLayerImage : public ::testing::TestWithParam<ToolCase> {};

TEST_P(JpegLayerImage, HoldsLibtiffsPixelsAndZeroAroundThem) {
  const ToolCase& c = GetParam();
  TempDir dir;
  std::string error;
  const std::string path = makeToolTiff(dir.path(), ToolRecipe{c.name, c.commands}, &error);
  ASSERT_FALSE(path.empty()) << error;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, photometric = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  if (photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  std::vector<uint8_t> pixels(size_t{width} * height * samples);
  uint8_t* at = pixels.data();
  for (uint32_t k = 0; k < TIFFNumberOfStrips(tif); ++k) {
    const tmsize_t got = TIFFReadEncodedStrip(tif, k, at, -1);
    ASSERT_GT(got, 0);
    at += got;
  }
  TIFFClose(tif);

  PerturbedHeap heap;
  decodeFirstImage(readFile(path), [&](pixr* p) {
    ASSERT_EQ(uint32_t(p->channelCount == 1 ? 1 : p->channelCount), uint32_t{samples});
    for (uint32_t ch = 0; ch < samples; ++ch) {
      pixr* plane = channelOf(p, ch);
      ASSERT_EQ(uint32_t(plane->width), width);
      ASSERT_EQ(uint32_t(plane->height), height);
      expectClearAroundPixels(plane);
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          ASSERT_EQ(sampleAt(plane, x, y), pixels[(size_t{y} * width + x) * samples + ch])
              << "channel " << ch << " pixel " << x << "," << y;
        }
      }
    }
  });
}

// A case's name as a test name: its letters and digits.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
  std::string n;
  for (const char* s = param.param.name; *s != 0; ++s) {
    if (isalnum(static_cast<unsigned char>(*s))) n += *s;
  }
  return n;
}

INSTANTIATE_TEST_SUITE_P(Files, JpegLayerImage, ::testing::ValuesIn(kToolCases),
                         caseName<ToolCase>);

TEST(JpegLayerImageShortStrip, RowsTheStreamDoesNotHoldAreCleared) {
  // Two 16-row strips of a 40 x 32 colour image; the second strip's stream holds 8 rows.
  const uint32_t w = 40, h = 32, rps = 16;
  const Raster picture = makePicture(w, h, 3);
  auto crop = [&](uint32_t top, uint32_t rows) {
    Raster r{w, rows, 3, {}};
    r.samples.assign(picture.samples.begin() + ptrdiff_t{top} * w * 3,
                     picture.samples.begin() + ptrdiff_t{top + rows} * w * 3);
    return r;
  };
  const Bytes first = cjpeg(crop(0, rps), "-sample 2x2");
  const Bytes second = cjpeg(crop(rps, 8), "-sample 2x2");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  const Raster want0 = djpeg(first, "");
  const Raster want1 = djpeg(second, "");
  docwriter::Document doc;
  doc.kind = docwriter::Kind::kTiff;
  docwriter::Page page;
  docwriter::Image& im = page.image;
  im.width = w;
  im.height = h;
  im.bitsPerSample = 8;
  im.samplesPerPixel = 3;
  im.compression = COMPRESSION_JPEG;
  im.photometric = PHOTOMETRIC_RGB;
  im.rowsPerStrip = rps;
  im.strips = {first, second};
  doc.pages.push_back(page);

  PerturbedHeap heap;
  decodeFirstImage(docwriter::write(doc).bytes, [&](pixr* p) {
    for (uint32_t ch = 0; ch < 3; ++ch) {
      pixr* plane = channelOf(p, ch);
      expectClearAroundPixels(plane);
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t want = y < rps       ? want0.samples[(size_t{y} * w + x) * 3 + ch]
                               : y < rps + 8 ? want1.samples[(size_t{y - rps} * w + x) * 3 + ch]
                                             : 0;
          ASSERT_EQ(sampleAt(plane, x, y), want) << "channel " << ch << " pixel " << x << "," << y;
        }
      }
    }
  });
}

// ---- damaged JPEG strips ----

// Decodes, through the reader, image 0 of the first layer of a one-page file whose descriptor
// pick takes; answers DecodeImage's result (ZK_RESULT_INTERNALERROR, with a failure, when the
// file opens no such image) and hands a decoded image's library image to check.
int32_t decodeLayerImage(const Bytes& file, const std::function<bool(const LayerImageDesc&)>& pick,
                         const std::function<void(pixr*)>& check) {
  MemStream stream(file);
  MrcDecoder reader;
  uint16_t pages = 0;
  if (reader.Init() != 1 || reader.OpenDocument(&stream, &pages) != ZK_RESULT_OK ||
      reader.OpenPage(0) != ZK_RESULT_OK) {
    ADD_FAILURE() << "the document does not open";
    return ZK_RESULT_INTERNALERROR;
  }
  for (uint32_t layer = 0; layer < 5; ++layer) {
    LayerImageDesc* d =
        reader.GetImageCount(layer) != 0 ? reader.GetLayerImageDesc(layer, 0, false) : nullptr;
    if (d == nullptr || !pick(*d)) continue;
    const int32_t rc = reader.DecodeImage(layer, 0);
    if (rc == ZK_RESULT_OK) {
      Image* image = FindHandleAs<Image>(d->image);
      if (image == nullptr) {
        ADD_FAILURE() << "a decoded image without its library image";
      } else {
        check(image->library());
      }
    }
    reader.FreeImages();
    return rc;
  }
  ADD_FAILURE() << "no such layer image";
  return ZK_RESULT_INTERNALERROR;
}

bool anyImage(const LayerImageDesc&) {
  return true;
}

// Every sample of the decoded image equals the picture's (8-bit samples, channels interleaved).
void expectPicture(pixr* p, const Raster& want) {
  ASSERT_EQ(uint32_t(p->channelCount == 1 ? 1 : p->channelCount), want.channels);
  for (uint32_t ch = 0; ch < want.channels; ++ch) {
    pixr* plane = channelOf(p, ch);
    ASSERT_EQ(uint32_t(plane->width), want.width);
    ASSERT_EQ(uint32_t(plane->height), want.height);
    for (uint32_t y = 0; y < want.height; ++y) {
      for (uint32_t x = 0; x < want.width; ++x) {
        ASSERT_EQ(sampleAt(plane, x, y),
                  want.samples[(size_t{y} * want.width + x) * want.channels + ch])
            << "channel " << ch << " pixel " << x << "," << y;
      }
    }
  }
}

uint32_t loadLe(const Bytes& b, size_t at, uint32_t size) {
  uint32_t v = 0;
  for (uint32_t i = size; i-- > 0;) v = v << 8 | b.at(at + i);
  return v;
}

void storeLe(Bytes& b, size_t at, uint32_t size, uint32_t v) {
  for (uint32_t i = 0; i < size; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// The strips of the first directory of a classic little-endian TIFF (tiffcp's on this machine):
// where each strip's offset and byte count are stored, and where the JPEGTables bytes lie.
class StripFields {
 public:
  explicit StripFields(const Bytes& f) {
    const size_t ifd = loadLe(f, 4, 4);
    const uint32_t entries = loadLe(f, ifd, 2);
    for (uint32_t i = 0; i < entries; ++i) {
      const size_t e = ifd + 2 + 12 * size_t{i};
      const uint32_t tag = loadLe(f, e, 2), type = loadLe(f, e + 2, 2), count = loadLe(f, e + 4, 4);
      const uint32_t size = type == TIFF_SHORT ? 2 : 4;
      const size_t values = uint64_t{count} * size <= 4 ? e + 8 : loadLe(f, e + 8, 4);
      if (tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_STRIPBYTECOUNTS) {
        Field& field = tag == TIFFTAG_STRIPOFFSETS ? offsets_ : counts_;
        field.size = size;
        for (uint32_t k = 0; k < count; ++k) field.at.push_back(values + size_t{k} * size);
      } else if (tag == TIFFTAG_JPEGTABLES) {
        tablesAt_ = values;
        tablesLength_ = count;
      }
    }
  }
  size_t strips() const { return offsets_.at.size(); }
  uint32_t offset(const Bytes& f, size_t k) const { return get(f, offsets_, k); }
  uint32_t count(const Bytes& f, size_t k) const { return get(f, counts_, k); }
  void setOffset(Bytes& f, size_t k, uint32_t v) const {
    storeLe(f, offsets_.at.at(k), offsets_.size, v);
  }
  void setCount(Bytes& f, size_t k, uint32_t v) const {
    storeLe(f, counts_.at.at(k), counts_.size, v);
  }
  Bytes strip(const Bytes& f, size_t k) const {
    return Bytes(f.begin() + offset(f, k), f.begin() + offset(f, k) + count(f, k));
  }
  size_t tablesAt() const { return tablesAt_; }
  Bytes tables(const Bytes& f) const {
    return Bytes(f.begin() + static_cast<ptrdiff_t>(tablesAt_),
                 f.begin() + static_cast<ptrdiff_t>(tablesAt_ + tablesLength_));
  }

 private:
  struct Field {
    std::vector<size_t> at;
    uint32_t size = 4;
  };
  static uint32_t get(const Bytes& f, const Field& field, size_t k) {
    return loadLe(f, field.at.at(k), field.size);
  }
  Field offsets_, counts_;
  size_t tablesAt_ = 0;
  uint32_t tablesLength_ = 0;
};

// The offset of the first byte after the marker segment (SOS: the coded data), or 0.
size_t afterMarker(const Bytes& s, uint8_t wanted) {
  for (size_t i = 2; i + 4 <= s.size() && s[i] == 0xFF;) {
    const size_t end = i + 2 + (size_t{s[i + 2]} << 8 | s[i + 3]);
    if (s[i + 1] == wanted) return end;
    i = end;
  }
  return 0;
}

// What libtiff reads of a file (strip by strip, each into a cleared buffer: the rows a short
// stream does not reach libtiff leaves as the buffer held them), and whether it reads every
// strip without reporting an error.  (An error of the JPEG library at the end of a strip's
// stream, such as an unknown marker, reaches libtiff's error handler, but TIFFReadEncodedStrip
// still answers the strip's size: tiffcp copies such a file, while tiffinfo -D and ImageMagick
// refuse it.)
struct LibtiffRead {
  bool shown = false;
  Raster picture;
};

bool libtiffReportedAnError = false;

void noteLibtiffError(const char*, const char*, va_list) {
  libtiffReportedAnError = true;
}

LibtiffRead libtiffRead(const std::string& path) {
  LibtiffRead out;
  libtiffReportedAnError = false;
  TIFFErrorHandler errors = TIFFSetErrorHandler(noteLibtiffError);
  TIFFErrorHandler warnings = TIFFSetWarningHandler(nullptr);
  if (TIFF* tif = TIFFOpen(path.c_str(), "r")) {
    uint16_t samples = 1, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &out.picture.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &out.picture.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (photometric == PHOTOMETRIC_YCBCR) {
      TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    out.picture.channels = samples;
    const tmsize_t stripBytes = TIFFStripSize(tif);
    out.picture.samples.assign(size_t{out.picture.width} * out.picture.height * samples, 0);
    std::vector<uint8_t> buffer(static_cast<size_t>(stripBytes));
    out.shown = true;
    size_t at = 0;
    for (uint32_t k = 0; k < TIFFNumberOfStrips(tif) && out.shown; ++k) {
      std::fill(buffer.begin(), buffer.end(), 0);
      const tmsize_t got = TIFFReadEncodedStrip(tif, k, buffer.data(), stripBytes);
      out.shown = got > 0;
      const size_t n = std::min(static_cast<size_t>(std::max<tmsize_t>(got, 0)),
                                out.picture.samples.size() - at);
      std::copy(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n),
                out.picture.samples.begin() + static_cast<ptrdiff_t>(at));
      at += n;
    }
    TIFFClose(tif);
  }
  out.shown = out.shown && !libtiffReportedAnError;
  TIFFSetErrorHandler(errors);
  TIFFSetWarningHandler(warnings);
  return out;
}

bool imageMagickShows(const std::string& path) {
  int status = 0;
  runCommand("/usr/bin/convert '" + path + "' ppm:- >/dev/null 2>&1", &status);
  return status == 0;
}

// djpeg's view of a stream: the picture when djpeg decodes it with warnings at most (exit
// status 0, or 2 for warnings), else none.
bool djpegShows(const Bytes& stream, Raster* picture) {
  TempDir dir;
  const std::string in = dir.file("in.jpg"), out = dir.file("out.pnm");
  FILE* f = fopen(in.c_str(), "wb");
  if (f == nullptr) return false;
  fwrite(stream.data(), 1, stream.size(), f);
  fclose(f);
  int status = 0;
  const std::string code = runCommand(
      "djpeg -pnm -outfile '" + out + "' '" + in + "' >/dev/null 2>&1; echo $?", &status);
  if (code != "0\n" && code != "2\n") return false;
  const std::vector<uint8_t> pnm = readFile(out);
  const std::string text(pnm.begin(),
                         pnm.begin() + static_cast<ptrdiff_t>(std::min<size_t>(pnm.size(), 32)));
  unsigned w = 0, h = 0, maxval = 0;
  char kind = 0;
  int used = 0;
  if (sscanf(text.c_str(), "P%c %u %u %u%n", &kind, &w, &h, &maxval, &used) != 4) return false;
  picture->width = w;
  picture->height = h;
  picture->channels = kind == '6' ? 3 : 1;
  picture->samples.assign(pnm.begin() + used + 1, pnm.end());
  return picture->samples.size() == size_t{w} * h * picture->channels;
}

enum class Damage {
  kCut,          // the stream keeps its bytes up to `at` past the scan header (may be negative)
  kDropEoi,      // the stream loses its closing EOI marker
  kFlip,         // `count` bytes of coded data from `at` on are inverted
  kSet,          // coded data from `at` on takes `bytes`
  kBrokenTable,  // the first Huffman table (TIFF: of JPEGTables) claims 255 codes of one bit
  kFewerRows,    // TIFF: the strip holds an 8-row stream of the same tables
};

struct DamagedStrip {
  const char* name;
  Damage damage;
  uint32_t strip;
  int32_t at;
  uint32_t count;
  std::vector<uint8_t> bytes;
  bool shown;  // whether the oracle shows the picture (warnings at most) or refuses it
};

void PrintTo(const DamagedStrip& c, std::ostream* os) {
  *os << c.name;
}

// The stream with the damage of the case (any but kFewerRows); false when it has no such place.
bool damage(const DamagedStrip& c, Bytes* stream) {
  Bytes& s = *stream;
  const int64_t scan = static_cast<int64_t>(afterMarker(s, 0xDA));
  const int64_t at = scan + c.at;
  switch (c.damage) {
    case Damage::kCut:
      if (scan == 0 || at <= 0 || at >= static_cast<int64_t>(s.size())) return false;
      s.resize(static_cast<size_t>(at));
      return true;
    case Damage::kDropEoi:
      if (s.size() < 4 || s[s.size() - 2] != 0xFF || s.back() != 0xD9) return false;
      s.resize(s.size() - 2);
      return true;
    case Damage::kFlip:
    case Damage::kSet: {
      const size_t n = c.damage == Damage::kFlip ? c.count : c.bytes.size();
      if (scan == 0 || at + static_cast<int64_t>(n) + 2 > static_cast<int64_t>(s.size())) {
        return false;
      }
      for (size_t i = 0; i < n; ++i) {
        uint8_t& b = s[static_cast<size_t>(at) + i];
        b = c.damage == Damage::kFlip ? static_cast<uint8_t>(~b) : c.bytes[i];
      }
      return true;
    }
    case Damage::kBrokenTable: {
      // The count of 1-bit codes follows the DHT marker, its length and its class byte.
      size_t dht = 2;
      while (dht + 5 < s.size() && s[dht] == 0xFF && s[dht + 1] != 0xC4) {
        dht += 2 + (size_t{s[dht + 2]} << 8 | s[dht + 3]);
      }
      if (dht + 5 >= s.size() || s[dht + 1] != 0xC4) return false;
      s[dht + 5] = 0xFF;
      return true;
    }
    case Damage::kFewerRows:
      break;
  }
  return false;
}

void writeFile(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// tiffcp's JPEG TIFF of the tools' 64 x 48 colour picture: 16-row strips of YCbCr 2 x 2 with
// JPEGTables, each strip SOI, a frame header of 17 bytes and a scan header of 12 (its coded
// data starts at byte 35).  Each case damages one strip (or the tables).  The verdicts are
// what libtiff (TIFFReadEncodedStrip and its error handler, as tiffinfo -D) and ImageMagick's
// convert do with the file, written down from them and checked against them again here; where they
// show the file (with libjpeg's warning), the reader shows libtiff's pixels, else DecodeImage
// answers ZK_RESULT_BADFILEFORMAT.
const DamagedStrip kDamagedStrips[] = {
    {"cut in the coded data", Damage::kCut, 1, 150, 0, {}, true},
    {"cut right after the scan header", Damage::kCut, 1, 1, 0, {}, true},
    {"the last strip cut", Damage::kCut, 2, 60, 0, {}, true},
    {"cut in the scan header", Damage::kCut, 1, -5, 0, {}, false},
    {"the first strip cut in its scan header", Damage::kCut, 0, -5, 0, {}, false},
    {"cut in the frame header", Damage::kCut, 1, -25, 0, {}, false},
    {"cut after the start-of-image marker", Damage::kCut, 1, -33, 0, {}, false},
    {"no end-of-image marker", Damage::kDropEoi, 1, 0, 0, {}, true},
    {"inverted coded bytes", Damage::kFlip, 1, 20, 1, {}, true},
    {"a run of inverted coded bytes", Damage::kFlip, 1, 30, 40, {}, false},
    {"codes no table holds", Damage::kSet, 1, 10, 0, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}, true},
    {"an unknown marker in the coded data", Damage::kSet, 1, 5, 0, {0xFF, 0x5B}, false},
    {"a Huffman table with more codes than it holds", Damage::kBrokenTable, 0, 0, 0, {}, false},
    {"a stream of fewer rows than the strip", Damage::kFewerRows, 1, 0, 0, {}, true},
};

class DamagedJpegStrip : public ::testing::TestWithParam<DamagedStrip> {};

TEST_P(DamagedJpegStrip, ReadsAsLibtiffReadsIt) {
  const DamagedStrip& c = GetParam();
  TempDir dir;
  std::string error;
  const std::string base =
      makeToolTiff(dir.path(),
                   ToolRecipe{"base",
                              "tiffcp -r 16 -c jpeg rgb.tif out.tif && "
                              "$C rgb.tif -crop 64x8+0+16 +repage -compress None crop.tif && "
                              "tiffcp -r 16 -c jpeg crop.tif short.tif"},
                   &error);
  ASSERT_FALSE(base.empty()) << error;
  Bytes file = readFile(base);
  const StripFields fields(file);
  ASSERT_EQ(fields.strips(), 3u);
  ASSERT_EQ(afterMarker(fields.strip(file, c.strip), 0xDA), 35u);
  Bytes strip = fields.strip(file, c.strip);
  if (c.damage == Damage::kBrokenTable) {
    Bytes tables = fields.tables(file);
    ASSERT_TRUE(damage(c, &tables));
    std::copy(tables.begin(), tables.end(),
              file.begin() + static_cast<ptrdiff_t>(fields.tablesAt()));
  } else {
    if (c.damage == Damage::kFewerRows) {
      const Bytes other = readFile(dir.file("short.tif"));
      const StripFields otherFields(other);
      ASSERT_EQ(otherFields.tables(other), fields.tables(file));
      strip = otherFields.strip(other, 0);
    } else {
      ASSERT_TRUE(damage(c, &strip));
    }
    // The damaged strip goes to the end of the file.
    fields.setOffset(file, c.strip, static_cast<uint32_t>(file.size()));
    fields.setCount(file, c.strip, static_cast<uint32_t>(strip.size()));
    file.insert(file.end(), strip.begin(), strip.end());
  }
  const std::string path = dir.file("damaged.tif");
  writeFile(path, file);
  const LibtiffRead libtiff = libtiffRead(path);
  ASSERT_EQ(libtiff.shown, c.shown) << "libtiff";
  ASSERT_EQ(imageMagickShows(path), c.shown) << "ImageMagick";

  PerturbedHeap heap;
  const int32_t rc = decodeLayerImage(file, anyImage, [&](pixr* p) {
    expectPicture(p, libtiff.picture);
    for (uint32_t ch = 0; ch < 3; ++ch) expectClearAroundPixels(channelOf(p, ch));
  });
  EXPECT_EQ(rc, c.shown ? ZK_RESULT_OK : ZK_RESULT_BADFILEFORMAT);
}

INSTANTIATE_TEST_SUITE_P(Tiff, DamagedJpegStrip, ::testing::ValuesIn(kDamagedStrips),
                         caseName<DamagedStrip>);

// Damaged streams of VUDA and TIFF-FX MRC layers, whose files libtiff does not read: djpeg's
// verdict on the damaged stream decides (exit status 0, or 2 for warnings: shown).
const DamagedStrip kDamagedStreams[] = {
    {"cut in the coded data", Damage::kCut, 1, 150, 0, {}, true},
    {"cut in the scan header", Damage::kCut, 1, -5, 0, {}, false},
    {"no end-of-image marker", Damage::kDropEoi, 1, 0, 0, {}, true},
    {"codes no table holds", Damage::kSet, 1, 10, 0, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}, true},
    {"an unknown marker in the coded data", Damage::kSet, 1, 5, 0, {0xFF, 0x5B}, false},
    {"a Huffman table with more codes than it holds", Damage::kBrokenTable, 1, 0, 0, {}, false},
};

class DamagedJpegStream : public ::testing::TestWithParam<DamagedStrip> {};

// A VUDA grey page of two 16-row strips, each a whole JFIF stream; the second is damaged.
TEST_P(DamagedJpegStream, VudaLayerReadsAsDjpegReadsIt) {
  const DamagedStrip& c = GetParam();
  constexpr uint32_t kW = 64, kRows = 16;
  const Raster picture = makePicture(kW, 2 * kRows, 1);
  Raster top{kW, kRows, 1, {}}, bottom{kW, kRows, 1, {}};
  top.samples.assign(picture.samples.begin(), picture.samples.begin() + kW * kRows);
  bottom.samples.assign(picture.samples.begin() + kW * kRows, picture.samples.end());
  const Bytes first = cjpeg(top, "-grayscale");
  Bytes second = cjpeg(bottom, "-grayscale");
  ASSERT_FALSE(first.empty() || second.empty());
  ASSERT_TRUE(damage(c, &second));
  Raster want0, want1;
  ASSERT_TRUE(djpegShows(first, &want0));
  ASSERT_EQ(djpegShows(second, &want1), c.shown) << "djpeg";
  docwriter::Document doc;
  doc.kind = docwriter::Kind::kVuda3;
  docwriter::Page page;
  docwriter::Image& im = page.image;
  im.width = kW;
  im.height = 2 * kRows;
  im.bitsPerSample = 8;
  im.photometric = PHOTOMETRIC_MINISBLACK;
  im.compression = 6;  // JPEG in VUDA's numbering
  im.rowsPerStrip = kRows;
  im.strips = {first, second};
  doc.pages.push_back(page);
  Raster want{kW, 2 * kRows, 1, want0.samples};
  want.samples.insert(want.samples.end(), want1.samples.begin(), want1.samples.end());

  PerturbedHeap heap;
  const int32_t rc = decodeLayerImage(docwriter::write(doc).bytes, anyImage, [&](pixr* p) {
    expectPicture(p, want);
    expectClearAroundPixels(p);
  });
  EXPECT_EQ(rc, c.shown ? ZK_RESULT_OK : ZK_RESULT_BADFILEFORMAT);
}

// A TIFF-FX MRC page (a blank T.6 mask, a grey JPEG background at half the page's resolution,
// a flat colour foreground); the background's stream is damaged.
TEST_P(DamagedJpegStream, MrcLayerReadsAsDjpegReadsIt) {
  const DamagedStrip& c = GetParam();
  Bytes background = cjpeg(makePicture(100, 60, 1), "-grayscale");
  const Bytes foreground = cjpeg(makeFlat(50, 30, 3, 90), "");
  ASSERT_FALSE(background.empty() || foreground.empty());
  ASSERT_TRUE(damage(c, &background));
  Raster want;
  ASSERT_EQ(djpegShows(background, &want), c.shown) << "djpeg";
  // 120 white rows coded as one V0 each, then the end-of-block.
  Bytes mask(18, 0xFF);
  mask[15] = 0x00;
  mask[16] = 0x10;
  mask[17] = 0x01;
  docwriter::Document doc;
  std::string error;
  ASSERT_TRUE(docwriter::mrcDocument(mask, 200, 120, background, foreground, &doc, &error))
      << error;

  PerturbedHeap heap;
  auto isBackground = [](const LayerImageDesc& d) {
    return d.compression == kCompressionJpeg && d.width == 100;
  };
  const int32_t rc = decodeLayerImage(docwriter::write(doc).bytes, isBackground,
                                      [&](pixr* p) { expectPicture(p, want); });
  EXPECT_EQ(rc, c.shown ? ZK_RESULT_OK : ZK_RESULT_BADFILEFORMAT);
}

INSTANTIATE_TEST_SUITE_P(Streams, DamagedJpegStream, ::testing::ValuesIn(kDamagedStreams),
                         caseName<DamagedStrip>);

// Codings the reader leaves out (progressive and arithmetic-coded streams, which libtiff
// shows) are refused by name in TIFF and VUDA files alike, not shown blank or called a lack
// of memory.
TEST(JpegLeftOutCodings, AreNotSupported) {
  const Raster picture = makePicture(40, 16, 3);
  for (const char* switches : {"-progressive", "-arithmetic"}) {
    const Bytes stream = cjpeg(picture, switches);
    ASSERT_FALSE(stream.empty()) << switches;
    for (const docwriter::Kind kind : {docwriter::Kind::kTiff, docwriter::Kind::kVuda3}) {
      docwriter::Document doc;
      doc.kind = kind;
      docwriter::Page page;
      docwriter::Image& im = page.image;
      im.width = picture.width;
      im.height = picture.height;
      im.bitsPerSample = 8;
      im.samplesPerPixel = 3;
      im.compression = kind == docwriter::Kind::kTiff ? COMPRESSION_JPEG : 6;
      im.photometric = PHOTOMETRIC_RGB;
      im.rowsPerStrip = picture.height;
      im.strips = {stream};
      doc.pages.push_back(page);
      EXPECT_EQ(decodeLayerImage(docwriter::write(doc).bytes, anyImage, [](pixr*) {}),
                ZK_RESULT_NOSUPPORT)
          << switches << (kind == docwriter::Kind::kTiff ? " in TIFF" : " in VUDA");
    }
  }
}

}  // namespace
