// render.cpp: mrchost render, a page of a document into an image file, through the public
// interface only, as a host does.
//
//   RenderCommand; private: RenderArgs, parseRenderArgs, loadReader, openPage, renderToFile
//
//   mrchost render FILE [--page N] [--type bilevel|gray4|gray8|pal4|pal8|rgb] [--size WxH]
//                  [--clip X,Y,W,H] [--layers FLAGS] [--mode 0|1|2] [--band ROWS] -o OUT
//
// The reader opens the document and the page, decodes every layer image, takes the output
// type, the view (size and clip) and the layer flags, and delivers the composed page in bands
// of ROWS lines; each band goes to the file as it comes, so no whole page is ever held.
//
// Notes
//   1. OUT's extension chooses the format: bilevel .pbm or .png (1-bit grey); gray4 and gray8
//      .pgm or .png (8-bit grey, 4-bit values as v x 17); pal4 .pgm or .png as its indices in
//      8-bit grey (v x 17); pal8 .png (indexed, the reader's palette) or .ppm (through that
//      palette); rgb .ppm or .png.
//   2. The reader delivers bilevel rows with 0 = black; PBM stores 1 = black, so those rows are
//      inverted for PBM, and PNG takes them as they come.
//   3. Exit status: 0 success (and --help), 1 a failure to read or write, 2 a usage error.

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tools/mrchost/commands.h"
#include "tools/mrchost/host_common.h"
#include "tools/mrchost/png_writer.h"

namespace {

const char kUsage[] =
    "usage: mrchost render FILE [--page N] [--type bilevel|gray4|gray8|pal4|pal8|rgb]\n"
    "                      [--size WxH] [--clip X,Y,W,H] [--layers FLAGS] [--mode 0|1|2]\n"
    "                      [--band ROWS] [--lib PATH] -o OUT\n"
    "  Renders page N (from 0; default 0) of FILE into OUT, whose extension chooses the\n"
    "  format: .pbm (bilevel), .pgm (gray4, gray8, pal4 indices), .ppm (rgb, pal8), .png (any).\n"
    "  --type     output type (default rgb)\n"
    "  --size     output size in pixels (default the page size)\n"
    "  --clip     the part of the output to render, in output pixels (default all of it)\n"
    "  --layers   1 background, 2 foreground, 4 placed images (default 7)\n"
    "  --mode     0 point sampling, 1 and 2 smoothing (default 0)\n"
    "  --band     lines read per band (default 64)\n"
    "  Exit status: 0 success, 1 failure to read or write, 2 usage error.\n";

constexpr size_t kWriteBuffer = size_t{1} << 20;  // bytes of the output file's buffer

int usageError(const char* why) {
  fprintf(stderr, "mrchost: %s\n%s", why, kUsage);
  return 2;
}

struct OutputType {
  const char* name;
  uint32_t publicType;
  uint32_t bits;
};
constexpr OutputType kTypes[] = {
    {"bilevel", MRC_IMAGE_BILEVEL, 1}, {"gray4", MRC_IMAGE_GRAY4, 4},
    {"gray8", MRC_IMAGE_GRAY8, 8},     {"pal4", MRC_IMAGE_PALETTE4, 4},
    {"pal8", MRC_IMAGE_PALETTE8, 8},   {"rgb", MRC_IMAGE_RGB24, 24},
};

enum class Format { kPbm, kPgm, kPpm, kPng };

// What a result code means, for the failure line.
const char* meaning(int32_t code) {
  switch (code) {
    case ZK_RESULT_OUTOFMEMORY:
      return "out of memory";
    case ZK_RESULT_BADPARAM:
      return "a value the reader refuses";
    case ZK_RESULT_BADFILEFORMAT:
      return "not a document the reader knows";
    case ZK_RESULT_NOSUPPORT:
      return "a layer coding this reader does not decode";
    case ZK_RESULT_NOTIMPLEMENTED:
      return "an operation the library does not provide";
    case ZK_RESULT_INTERNALERROR:
      return "the render failed; this output type or mode may need an operation the library "
             "does not provide (thresholding, dithering to bilevel, smoothing)";
    case ZK_RESULT_BADSEQUENCE:
      return "no document open";
    case ZK_RESULT_FILEERROR:
      return "the file cannot be read";
    case ZK_RESULT_ENDOFDATA:
      return "past the end of the page";
    default:
      return "failure";
  }
}

int failure(const char* file, int page, int32_t code, const char* why = nullptr) {
  const char* name = ZkResultName(code);
  std::string n = name != nullptr ? name : std::to_string(code);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  const char* text = why != nullptr ? why : meaning(code);
  if (page >= 0) {
    fprintf(stderr, "mrchost: %s: page %d: %s (%s)\n", file, page, n.c_str(), text);
  } else {
    fprintf(stderr, "mrchost: %s: %s (%s)\n", file, n.c_str(), text);
  }
  return 1;
}

// What a band that fails to render most likely needed, for the failure line.
const char* renderNeed(uint32_t type, uint32_t mode) {
  if (mode != 0) {
    return "render modes 1 and 2 need interpolating rescaling of grey and colour layers, which "
           "the library does not provide; mode 0 renders";
  }
  if (type == MRC_IMAGE_BILEVEL) {
    return "bilevel output of a page with grey or colour layers, or of a bilevel page shown "
           "smaller, needs thresholding or dithering, which the library does not provide";
  }
  return meaning(ZK_RESULT_INTERNALERROR);
}

bool parseU32(const char* s, uint32_t* out) {
  if (s == nullptr || *s < '0' || *s > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = strtoull(s, &end, 10);
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// "A<sep>B<sep>...": count numbers.
bool parseList(const char* s, char sep, uint32_t* out, int count) {
  std::string text(s != nullptr ? s : "");
  size_t start = 0;
  for (int i = 0; i < count; ++i) {
    const size_t end = i + 1 < count ? text.find(sep, start) : text.size();
    if (end == std::string::npos) return false;
    if (!parseU32(text.substr(start, end - start).c_str(), &out[i])) return false;
    start = end + 1;
  }
  return true;
}

bool hasSuffix(const std::string& s, const char* suffix) {
  const size_t n = strlen(suffix);
  if (s.size() < n) return false;
  std::string tail = s.substr(s.size() - n);
  for (char& c : tail) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return tail == suffix;
}

// The image writer: PNM or PNG, rows as they come.
class ImageWriter {
 public:
  ~ImageWriter() {
    if (file_ != nullptr) fclose(file_);
  }
  bool Open(const std::string& path, Format format, const OutputType& type, uint32_t width,
            uint32_t height, const uint8_t* palette) {
    format_ = format;
    type_ = type;
    width_ = width;
    palette_ = palette;
    file_ = fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    // Rows go out in writes of a megabyte, not of the default buffer's few kilobytes (without
    // the memory, in those).
    buffer_.reset(new (std::nothrow) char[kWriteBuffer]);
    if (buffer_ != nullptr) setvbuf(file_, buffer_.get(), _IOFBF, kWriteBuffer);
    if (format == Format::kPng) return png_.Open(file_, PngKindOf(type), width, height, palette);
    const char* magic = format == Format::kPbm ? "P4" : format == Format::kPgm ? "P5" : "P6";
    if (format == Format::kPbm) {
      fprintf(file_, "%s\n%u %u\n", magic, width, height);
    } else {
      fprintf(file_, "%s\n%u %u\n255\n", magic, width, height);
    }
    return ferror(file_) == 0;
  }
  // One row of the reader's packed output.
  bool WriteRow(const uint8_t* row) {
    row_.clear();
    switch (type_.publicType) {
      case MRC_IMAGE_BILEVEL: {
        const size_t n = (size_t{width_} + 7) / 8;
        row_.assign(row, row + n);
        if (format_ == Format::kPbm) {
          for (uint8_t& b : row_) b = static_cast<uint8_t>(~b);
        }
        // The bits past the last pixel are 0 in both formats, whatever the band held.
        if (width_ % 8 != 0) row_[n - 1] &= static_cast<uint8_t>(0xFF << (8 - width_ % 8));
        break;
      }
      case MRC_IMAGE_GRAY4:
      case MRC_IMAGE_PALETTE4:
        for (uint32_t x = 0; x < width_; ++x) {
          const uint8_t v = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 15;
          row_.push_back(static_cast<uint8_t>(v * 17));
        }
        break;
      case MRC_IMAGE_PALETTE8:
        if (format_ == Format::kPpm) {
          for (uint32_t x = 0; x < width_; ++x) {
            const uint8_t* e = palette_ + 3 * size_t{row[x]};
            row_.insert(row_.end(), e, e + 3);
          }
        } else {
          return Put(row, width_);
        }
        break;
      case MRC_IMAGE_GRAY8:
        return Put(row, width_);
      default:
        return Put(row, 3 * size_t{width_});
    }
    return Put(row_.data(), row_.size());
  }
  bool Close() {
    bool ok = format_ != Format::kPng || png_.Finish();
    if (fflush(file_) != 0 || ferror(file_) != 0) ok = false;
    if (fclose(file_) != 0) ok = false;
    file_ = nullptr;
    return ok;
  }

 private:
  // A row in the file's pixels: to the PNG writer, or as it is.
  bool Put(const uint8_t* pixels, size_t size) {
    if (format_ == Format::kPng) return png_.WriteRow(pixels);
    return fwrite(pixels, 1, size, file_) == size;
  }
  // PNG pixels: bilevel as 1-bit grey, palette indices with the palette, 4-bit values and
  // indices as 8-bit grey (note 1).
  static PngKind PngKindOf(const OutputType& type) {
    switch (type.publicType) {
      case MRC_IMAGE_BILEVEL:
        return PngKind::kBilevel;
      case MRC_IMAGE_PALETTE8:
        return PngKind::kPalette;
      case MRC_IMAGE_RGB24:
        return PngKind::kRgb;
      default:
        return PngKind::kGrey;
    }
  }

  std::unique_ptr<char[]> buffer_;  // the file's buffer, freed after the file is closed
  FILE* file_ = nullptr;
  PngWriter png_;
  Format format_ = Format::kPpm;
  OutputType type_ = {};
  uint32_t width_ = 0;
  const uint8_t* palette_ = nullptr;
  std::vector<uint8_t> row_;
};

// The reader, released on every way out.
struct ReaderHandle {
  void* library = nullptr;
  IMrcReader* reader = nullptr;
  ~ReaderHandle() {
    if (reader != nullptr) {
      reader->EndRender();
      reader->CloseDocument();
      reader->Release();
    }
  }
};

// What the command line asks for.
struct RenderArgs {
  const char* file = nullptr;
  std::string out;
  std::string lib = defaultLibraryPath();
  uint32_t page = 0, mode = 0, band = 64;
  uint32_t layers = MRC_LAYER_BACKGROUND | MRC_LAYER_FOREGROUND | MRC_LAYER_EXTRA_IMAGES;
  uint32_t size[2] = {}, clip[4] = {};
  bool haveSize = false, haveClip = false;
  const OutputType* type = &kTypes[5];  // rgb
  Format format = Format::kPng;
};

// Reads the arguments into *args; answers -1 when they are complete, else the exit status
// (0 after --help, 2 after a usage error).
int parseRenderArgs(int argc, char** argv, RenderArgs* args) {
  const char*& file = args->file;
  std::string& out = args->out;
  std::string& lib = args->lib;
  uint32_t &page = args->page, &layers = args->layers, &mode = args->mode, &band = args->band;
  uint32_t* size = args->size;
  uint32_t* clip = args->clip;
  bool &haveSize = args->haveSize, &haveClip = args->haveClip;
  const OutputType*& type = args->type;
  Format& format = args->format;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
    auto needs = [&]() { return v != nullptr; };
    if (strcmp(a, "--page") == 0) {
      if (!needs() || !parseU32(v, &page)) return usageError("--page takes a page number");
      ++i;
    } else if (strcmp(a, "--type") == 0) {
      type = nullptr;
      for (const OutputType& t : kTypes) {
        if (v != nullptr && strcmp(v, t.name) == 0) type = &t;
      }
      if (type == nullptr)
        return usageError("--type takes bilevel, gray4, gray8, pal4, pal8 or rgb");
      ++i;
    } else if (strcmp(a, "--size") == 0) {
      if (!needs() || !parseList(v, 'x', size, 2) || size[0] == 0 || size[1] == 0) {
        return usageError("--size takes WxH, both above 0");
      }
      haveSize = true;
      ++i;
    } else if (strcmp(a, "--clip") == 0) {
      if (!needs() || !parseList(v, ',', clip, 4)) return usageError("--clip takes X,Y,W,H");
      haveClip = true;
      ++i;
    } else if (strcmp(a, "--layers") == 0) {
      if (!needs() || !parseU32(v, &layers)) return usageError("--layers takes a number");
      ++i;
    } else if (strcmp(a, "--mode") == 0) {
      if (!needs() || !parseU32(v, &mode) || mode > 2) return usageError("--mode takes 0, 1 or 2");
      ++i;
    } else if (strcmp(a, "--band") == 0) {
      if (!needs() || !parseU32(v, &band) || band == 0) return usageError("--band takes ROWS > 0");
      ++i;
    } else if (strcmp(a, "--lib") == 0) {
      if (!needs()) return usageError("--lib takes a path");
      lib = v;
      ++i;
    } else if (strcmp(a, "-o") == 0) {
      if (!needs()) return usageError("-o takes a file");
      out = v;
      ++i;
    } else if (a[0] == '-' || file != nullptr) {
      return usageError("unknown argument");
    } else {
      file = a;
    }
  }
  if (file == nullptr) return usageError("no FILE");
  if (out.empty()) return usageError("no -o OUT");
  const uint32_t t = type->publicType;
  if (hasSuffix(out, ".png")) {
    format = Format::kPng;
  } else if (hasSuffix(out, ".pbm") && t == MRC_IMAGE_BILEVEL) {
    format = Format::kPbm;
  } else if (hasSuffix(out, ".pgm") &&
             (t == MRC_IMAGE_GRAY4 || t == MRC_IMAGE_GRAY8 || t == MRC_IMAGE_PALETTE4)) {
    format = Format::kPgm;
  } else if (hasSuffix(out, ".ppm") && (t == MRC_IMAGE_RGB24 || t == MRC_IMAGE_PALETTE8)) {
    format = Format::kPpm;
  } else {
    return usageError("OUT's extension does not fit the output type");
  }
  if (haveClip && (clip[2] == 0 || clip[3] == 0)) return usageError("--clip needs W and H above 0");

  return -1;
}

// Loads the library and makes the reader in *h; answers -1 when it is ready, else the exit
// status.
int loadReader(const RenderArgs& args, ReaderHandle* h) {
  const char* file = args.file;
  h->library = dlopen(args.lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h->library == nullptr) {
    fprintf(stderr, "mrchost: cannot load %s: %s\n", args.lib.c_str(), dlerror());
    return 1;
  }
  auto create = reinterpret_cast<CreateMrcReaderFn>(dlsym(h->library, "CreateMrcReader"));
  if (create == nullptr || create(&h->reader) != 1) return failure(file, -1, ZK_RESULT_OUTOFMEMORY);
  if (h->reader->Init() != 1) return failure(file, -1, ZK_RESULT_INTERNALERROR);
  return -1;
}

// Opens the document on stream and the page, and decodes every layer image; answers -1 when
// the page is ready, else the exit status.
int openPage(const RenderArgs& args, IMrcReader* reader, FileStream* stream) {
  const char* file = args.file;
  const uint32_t page = args.page;
  uint16_t pages = 0;
  int32_t rc = reader->OpenDocument(stream, &pages, 0);
  if (rc != ZK_RESULT_OK) return failure(file, -1, rc);
  const int p = static_cast<int>(page);
  if (page >= pages) {
    fprintf(stderr, "mrchost: %s: page %u: past the last page (%u pages)\n", file, page, pages);
    return 1;
  }
  if ((rc = reader->OpenPage(page)) != ZK_RESULT_OK) return failure(file, p, rc);
  for (uint32_t layer = 0; layer < kLayerCount; ++layer) {
    for (uint32_t i = 0; i < reader->GetImageCount(layer); ++i) {
      rc = reader->DecodeImage(layer, i);
      if (rc != ZK_RESULT_OK) return failure(file, p, rc);
    }
  }
  return -1;
}

// Sets up the view and the layers and writes the page to OUT band by band; the exit status.
int renderToFile(const RenderArgs& args, IMrcReader* reader) {
  const char* file = args.file;
  const std::string& out = args.out;
  const uint32_t layers = args.layers, mode = args.mode, band = args.band;
  const uint32_t* size = args.size;
  const uint32_t* clip = args.clip;
  const bool haveSize = args.haveSize, haveClip = args.haveClip;
  const OutputType* type = args.type;
  const uint32_t t = type->publicType;
  const int p = static_cast<int>(args.page);
  int32_t rc = ZK_RESULT_OK;
  uint32_t pageW = 0, pageH = 0, xRes = 0, yRes = 0;
  if ((rc = reader->GetPageSize(&pageH, &pageW, &xRes, &yRes)) != ZK_RESULT_OK) {
    return failure(file, p, rc);
  }
  const uint32_t viewW = haveSize ? size[0] : pageW, viewH = haveSize ? size[1] : pageH;
  uint32_t x = 0, y = 0, w = viewW, hgt = viewH;
  if (haveClip) {
    if (uint64_t{clip[0]} + clip[2] > viewW || uint64_t{clip[1]} + clip[3] > viewH) {
      return usageError("--clip must lie inside the view");
    }
    x = clip[0];
    y = clip[1];
    w = clip[2];
    hgt = clip[3];
  }
  reader->SetOutputType(t);
  uint32_t clipRect[4] = {x, y, w, hgt};
  if ((rc = reader->SetView(viewH, viewW, 0, 0, haveClip ? clipRect : nullptr)) != 0) {
    return failure(file, p, rc);
  }
  LayerFlagsOption option = {sizeof(LayerFlagsOption), mode, 0, 0};
  if ((rc = reader->SetLayerFlagsEx(layers, &option, 0)) != 0) return failure(file, p, rc);
  const uint64_t stride = (uint64_t{w} * type->bits + 7) / 8;
  if (stride == 0 || stride > 0x7FFFFFFFu || stride * band > 0x7FFFFFFFu) {
    return failure(file, p, ZK_RESULT_OUTOFMEMORY);
  }
  uint8_t palette[768] = {};
  if (t == MRC_IMAGE_PALETTE8 && (rc = reader->GetPalette(palette)) != 0) {
    return failure(file, p, rc);
  }
  if ((rc = reader->StartRender(static_cast<uint32_t>(stride))) != ZK_RESULT_OK) {
    return failure(file, p, rc);
  }
  ImageWriter writer;
  if (!writer.Open(out, args.format, *type, w, hgt, palette)) {
    fprintf(stderr, "mrchost: %s: cannot write: %s\n", out.c_str(), strerror(errno));
    return 1;
  }
  std::vector<uint8_t> rows(static_cast<size_t>(stride * band));
  for (uint32_t done = 0; done < hgt;) {
    const uint32_t n = hgt - done < band ? hgt - done : band;
    if ((rc = reader->ReadBand(rows.data(), 0, n)) != ZK_RESULT_OK) {
      return failure(file, p, rc, renderNeed(t, mode));
    }
    for (uint32_t r = 0; r < n; ++r) {
      if (!writer.WriteRow(rows.data() + r * stride)) {
        fprintf(stderr, "mrchost: %s: cannot write\n", out.c_str());
        return 1;
      }
    }
    done += n;
  }
  if ((rc = reader->EndRender()) != ZK_RESULT_OK) return failure(file, p, rc);
  if (!writer.Close()) {
    fprintf(stderr, "mrchost: %s: cannot write\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int RenderCommand(int argc, char** argv) {
  RenderArgs args;
  int status = parseRenderArgs(argc, argv, &args);
  if (status >= 0) return status;
  ReaderHandle h;
  if ((status = loadReader(args, &h)) >= 0) return status;
  FILE* f = fopen(args.file, "rb");
  if (f == nullptr) return failure(args.file, -1, ZK_RESULT_FILEERROR);
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f, fclose);
  FileStream stream(f);
  if ((status = openPage(args, h.reader, &stream)) >= 0) return status;
  return renderToFile(args, h.reader);
}

const Command kRenderCommand = {
    "render",
    "FILE -o OUT",
    "renders a page through the public interface into a PBM, PGM, PPM or PNG file (its options: "
    "mrchost render --help)",
    {},
    nullptr,
    RenderCommand,
};
