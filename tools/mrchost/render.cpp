// render.cpp: mrchost render, a page of a document into an image file, through the public
// interface only, as a host does.
//
//   kRenderCommand; private: OutputType, kTypes, RenderRequest, parseU32, parseList,
//   readRequest, renderNeed, decodePage, renderPage, runRender
//
//   mrchost render FILE [--page N] [--type bilevel|gray4|gray8|pal4|pal8|rgb] [--size WxH]
//                  [--clip X,Y,W,H] [--layers FLAGS] [--mode 0|1|2] [--band ROWS] -o OUT
//
// The session opens the document (FILE '-': standard input); the reader opens the page,
// decodes every layer image, takes the output type, the view (size and clip) and the layer
// flags, and delivers the composed page in bands of ROWS lines; each band goes to the file as
// it comes, so no whole page is ever held.
//
// Notes
//   1. OUT's extension chooses the format (image_writer.h): bilevel .pbm or .png; gray4, gray8
//      and pal4 .pgm or .png; pal8 .png (indexed, the reader's palette) or .ppm; rgb .ppm or
//      .png.
//   2. The image is written beside OUT and put in its place only when the whole page was
//      written (output_file.h): a failed render leaves no file, and an OUT that was there stays.
//   3. Every failure is reported through the session, as info reports it, with the same
//      meaning for the same answer.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tools/mrchost/commands.h"
#include "tools/mrchost/image_writer.h"
#include "tools/mrchost/output_file.h"
#include "tools/mrchost/session.h"

namespace {

// Lines read per band unless --band says otherwise: 64, or as many as keep the band's buffer
// within 4 MiB (at least one) for rows wider than 64 KiB.
constexpr uint32_t kDefaultBandRows = 64;
constexpr uint64_t kDefaultBandBytes = uint64_t{4} << 20;

uint32_t defaultBandRows(uint64_t stride) {
  const uint64_t fit = stride != 0 ? kDefaultBandBytes / stride : kDefaultBandRows;
  return fit == 0 ? 1 : fit < kDefaultBandRows ? static_cast<uint32_t>(fit) : kDefaultBandRows;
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
constexpr size_t kRgbType = 5;

// What the command line asks for.
struct RenderRequest {
  std::string out;
  uint32_t page = 0, mode = 0, band = kDefaultBandRows;
  bool haveBand = false;  // --band given: its rows, whatever the band's buffer takes
  uint32_t layers = MRC_LAYER_BACKGROUND | MRC_LAYER_FOREGROUND | MRC_LAYER_EXTRA_IMAGES;
  uint32_t size[2] = {}, clip[4] = {};
  bool haveSize = false, haveClip = false;
  const OutputType* type = &kTypes[kRgbType];
  ImageFormat format = ImageFormat::kPng;
};

bool parseU32(const std::string& s, uint32_t* out) {
  if (s.empty() || s[0] < '0' || s[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = strtoull(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// "A<sep>B<sep>...": count numbers.
bool parseList(const std::string& text, char sep, uint32_t* out, int count) {
  size_t start = 0;
  for (int i = 0; i < count; ++i) {
    const size_t end = i + 1 < count ? text.find(sep, start) : text.size();
    if (end == std::string::npos) return false;
    if (!parseU32(text.substr(start, end - start), &out[i])) return false;
    start = end + 1;
  }
  return true;
}

int usageError(const std::string& why) {
  fprintf(stderr, "mrchost render: %s\n(see mrchost render --help)\n", why.c_str());
  return kStatusUsage;
}

// Reads the options into *r; answers -1 when they are complete, else the exit status.
int readRequest(const Options& o, RenderRequest* r) {
  if (o.has("page") && !parseU32(o.value("page"), &r->page)) {
    return usageError("--page takes a page number");
  }
  if (o.has("type")) {
    r->type = nullptr;
    for (const OutputType& t : kTypes) {
      if (o.value("type") == t.name) r->type = &t;
    }
    if (r->type == nullptr)
      return usageError("--type takes bilevel, gray4, gray8, pal4, pal8 or rgb");
  }
  if (o.has("size")) {
    if (!parseList(o.value("size"), 'x', r->size, 2) || r->size[0] == 0 || r->size[1] == 0) {
      return usageError("--size takes WxH, both above 0");
    }
    r->haveSize = true;
  }
  if (o.has("clip")) {
    if (!parseList(o.value("clip"), ',', r->clip, 4)) return usageError("--clip takes X,Y,W,H");
    if (r->clip[2] == 0 || r->clip[3] == 0) return usageError("--clip needs W and H above 0");
    r->haveClip = true;
  }
  if (o.has("layers") && !parseU32(o.value("layers"), &r->layers)) {
    return usageError("--layers takes a number");
  }
  if (o.has("mode") && (!parseU32(o.value("mode"), &r->mode) || r->mode > 2)) {
    return usageError("--mode takes 0, 1 or 2");
  }
  if (o.has("band") && (!parseU32(o.value("band"), &r->band) || r->band == 0)) {
    return usageError("--band takes ROWS > 0");
  }
  r->haveBand = o.has("band");
  r->out = o.value("output");
  if (r->out.empty()) return usageError("no -o OUT");
  if (!formatForName(r->out, r->type->publicType, &r->format)) {
    return usageError("OUT's extension does not fit the output type " + std::string(r->type->name) +
                      " (.pbm bilevel; .pgm gray4, gray8, pal4; .ppm rgb, pal8; .png any)");
  }
  if (r->format == ImageFormat::kPng && !pngWriterBuilt()) {
    return usageError(
        "PNG output is not built into this mrchost (it has no zlib); write "
        ".pbm, .pgm or .ppm");
  }
  return -1;
}

// What a band that fails to render most likely needed ("" when nothing more is known).
std::string renderNeed(uint32_t type, uint32_t mode) {
  if (mode != 0) {
    return "render modes 1 and 2 need interpolating rescaling of grey and colour layers, which "
           "the library does not provide; mode 0 renders";
  }
  if (type == MRC_IMAGE_BILEVEL) {
    return "bilevel output of a page with grey or colour layers, or of a bilevel page shown "
           "smaller, needs thresholding or dithering, which the library does not provide";
  }
  return "";
}

// Opens page p and decodes every layer image; false after a reported failure.
bool decodePage(Session& s, uint32_t p) {
  IMrcReader* r = s.reader();
  if (p >= s.pageCount()) {
    s.fail({"OpenPage", ZK_RESULT_BADPARAM, p, -1, -1,
            "past the last page (" + std::to_string(s.pageCount()) + " pages)"});
    return false;
  }
  if (!s.check(r->OpenPage(p), "OpenPage", p)) return false;
  for (uint32_t layer = 0; layer < kLayerCount; ++layer) {
    for (uint32_t i = 0; i < r->GetImageCount(layer); ++i) {
      if (!s.check(r->DecodeImage(layer, i), "DecodeImage", p, layer, i)) return false;
    }
  }
  return true;
}

// Sets up the view and the layers and writes the page to OUT band by band; the exit status.
int renderPage(Session& s, const RenderRequest& q) {
  IMrcReader* r = s.reader();
  const uint32_t t = q.type->publicType;
  const int64_t p = q.page;
  uint32_t pageW = 0, pageH = 0, xRes = 0, yRes = 0;
  if (!s.check(r->GetPageSize(&pageH, &pageW, &xRes, &yRes), "GetPageSize", p)) return s.status();
  const uint32_t viewW = q.haveSize ? q.size[0] : pageW, viewH = q.haveSize ? q.size[1] : pageH;
  uint32_t x = 0, y = 0, w = viewW, h = viewH;
  if (q.haveClip) {
    if (uint64_t{q.clip[0]} + q.clip[2] > viewW || uint64_t{q.clip[1]} + q.clip[3] > viewH) {
      return usageError("--clip must lie inside the view (" + std::to_string(viewW) + " x " +
                        std::to_string(viewH) + ")");
    }
    x = q.clip[0];
    y = q.clip[1];
    w = q.clip[2];
    h = q.clip[3];
  }
  if (!s.check(r->SetOutputType(t), "SetOutputType", p)) return s.status();
  uint32_t clipRect[4] = {x, y, w, h};
  if (!s.check(r->SetView(viewH, viewW, 0, 0, q.haveClip ? clipRect : nullptr), "SetView", p)) {
    return s.status();
  }
  LayerFlagsOption option = {sizeof(LayerFlagsOption), q.mode, 0, 0};
  if (!s.check(r->SetLayerFlagsEx(q.layers, &option, 0), "SetLayerFlags", p)) return s.status();
  const uint64_t stride = (uint64_t{w} * q.type->bits + 7) / 8;
  const uint32_t band = q.haveBand ? q.band : defaultBandRows(stride);
  if (stride == 0 || stride > 0x7FFFFFFFu || stride * band > 0x7FFFFFFFu) {
    s.fail({"allocate the band", ZK_RESULT_OUTOFMEMORY, p, -1, -1,
            "a band of " + std::to_string(band) + " rows of " + std::to_string(stride) +
                " bytes is more than 2 GiB; give a smaller --band"});
    return s.status();
  }
  uint8_t palette[768] = {};
  if (t == MRC_IMAGE_PALETTE8 && !s.check(r->GetPalette(palette), "GetPalette", p)) {
    return s.status();
  }
  std::vector<uint8_t> rows;
  try {
    rows.resize(static_cast<size_t>(stride * band));
  } catch (const std::bad_alloc&) {
    s.fail({"allocate the band", ZK_RESULT_OUTOFMEMORY, p});
    return s.status();
  }
  OutputFile file;
  std::string error;
  if (!file.open(q.out, &error)) {
    s.fail({"write OUT", ZK_RESULT_FILEERROR, -1, -1, -1, "cannot write " + q.out + ": " + error});
    return s.status();
  }
  const ImageLayout layout = {t, w, h, palette};
  std::unique_ptr<ImageWriter> writer = makeImageWriter(q.format, file.file(), layout);
  if (writer == nullptr) {
    s.fail({"write OUT", ZK_RESULT_FILEERROR, -1, -1, -1, "cannot write " + q.out});
    return s.status();
  }
  if (!s.check(r->StartRender(static_cast<uint32_t>(stride)), "StartRender", p)) {
    return s.status();
  }
  bool ok = true;
  for (uint32_t done = 0; ok && done < h;) {
    const uint32_t n = h - done < band ? h - done : band;
    if (!s.check(r->ReadBand(rows.data(), 0, n), "ReadBand", p, -1, -1, renderNeed(t, q.mode))) {
      ok = false;
      break;
    }
    for (uint32_t k = 0; ok && k < n; ++k) {
      if (!writer->writeRow(rows.data() + k * stride)) {
        s.fail({"write OUT", ZK_RESULT_FILEERROR, -1, -1, -1,
                "cannot write " + q.out + ": " + strerror(errno)});
        ok = false;
      }
    }
    done += n;
  }
  const int32_t end = r->EndRender();
  if (ok && !s.check(end, "EndRender", p)) ok = false;
  if (ok && !writer->finish()) {
    s.fail({"write OUT", ZK_RESULT_FILEERROR, -1, -1, -1, "cannot write " + q.out});
    ok = false;
  }
  writer.reset();
  if (ok && !file.commit(&error)) {
    s.fail({"write OUT", ZK_RESULT_FILEERROR, -1, -1, -1, "cannot write " + q.out + ": " + error});
  }
  return s.status();
}

int runRender(Session& s, const Options& options) {
  RenderRequest request;
  const int status = readRequest(options, &request);
  if (status >= 0) return status;
  if (!s.openDocument(options.operands[0]) || !decodePage(s, request.page)) return s.status();
  return renderPage(s, request);
}

}  // namespace

const Command kRenderCommand = {
    "render",
    "FILE -o OUT",
    "renders a page through the public interface into a PBM, PGM, PPM or PNG file",
    {
        {"output", 'o', "OUT",
         "the image file to write; its extension chooses the format: .pbm (bilevel), .pgm "
         "(gray4, gray8, pal4 indices), .ppm (rgb, pal8), .png (any)"},
        {"page", 'p', "N", "the page to render, from 0 (default 0)"},
        {"type", 't', "TYPE",
         "output type: bilevel, gray4, gray8, pal4, pal8 or rgb (default rgb)"},
        {"size", 's', "WxH", "output size in pixels (default the page size)"},
        {"clip", 'c', "X,Y,W,H",
         "the part of the output to render, in output pixels (default all)"},
        {"layers", 0, "FLAGS", "1 background, 2 foreground, 4 placed images (default 7)"},
        {"mode", 'm', "0|1|2", "0 point sampling, 1 and 2 smoothing (default 0)"},
        {"band", 'b', "ROWS", "lines read per band (default 64, fewer when 64 rows pass 4 MiB)"},
    },
    runRender,
    "OUT is written beside its name and takes its place only when the whole page was written: a\n"
    "render that fails leaves no file behind, and an OUT that was there stays as it was.\n"
    "Exit status: 0 success, 1 a failure to read or write, 2 a usage error.\n",
};
