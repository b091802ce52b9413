// docwalk.cpp: the document walk of the tests (see docwalk.h).

#include "tests/support/docwalk.h"

#include <cstdio>

namespace {

// Opens a document held in memory, visits its pages, layers, images, strips and annotations, and
// turns what it finds into text lines. OpenedDoc owns the stream, the instance and the document
// handle, and its constructor stops at the first step that fails. The walk sends results through
// one helper that keeps the first error, then skips only the item that failed. The document is
// closed before the instance ends, and the walk does this explicitly so that it can record the end
// code.
std::string fmt(const char* f, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0, uint64_t d = 0,
                uint64_t e = 0, uint64_t g = 0, uint64_t h = 0, uint64_t i = 0, uint64_t j = 0) {
  char s[256];
  snprintf(s, sizeof s, f, a, b, c, d, e, g, h, i, j);
  return s;
}

}  // namespace

// Each step needs the one before it: the file type call needs the instance, and the open call
// needs the aux value that the type call delivers. A failed step leaves the later fields at their
// defaults, so infoResult stays 0 when the open failed.
OpenedDoc::OpenedDoc(std::vector<uint8_t> bytes) : stream_(std::move(bytes)) {
  openResult_ = IO_InitInstance(nullptr, &instance_);
  if (openResult_ != 0) return;
  uint8_t kind = 0, version = 0;
  uint32_t aux = 0;
  openResult_ =
      IO_GetFileType(instance_, &stream_, ioRead, ioSeek, ioTell, &type_, &kind, &version, &aux);
  if (openResult_ != 0) return;
  openResult_ = IO_OpenDocumentRead(instance_, &stream_, aux, ioRead, nullptr, ioSeek, ioTell,
                                    nullptr, &doc_);
  if (openResult_ != 0 || doc_ == nullptr) return;
  infoResult_ = IO_GetDocInfo(doc_, &kind, &version, &pages_);
}

// Clearing both pointers makes a second call harmless: it closes nothing and answers 0. The
// destructor relies on this after an explicit finish, so the real end code comes from the first
// call only.
uint32_t OpenedDoc::finish() {
  if (doc_ != nullptr) IO_CloseDocument(doc_);
  doc_ = nullptr;
  uint32_t rc = instance_ != nullptr ? IO_EndInstance(instance_) : 0;
  instance_ = nullptr;
  return rc;
}

OpenedDoc::~OpenedDoc() {
  finish();
}

WalkResult walkDocument(const std::vector<uint8_t>& bytes) {
  WalkResult w;
  // Only the first failure is stored, but rc is passed back every time, so callers can branch on
  // later failures too.
  auto note = [&](uint32_t rc, const std::string& where) {
    if (rc != 0 && w.firstError == 0) {
      w.firstError = rc;
      w.where = where;
    }
    return rc;
  };
  OpenedDoc d(bytes);
  // The null check on the document stands before the info check, since an open may answer 0
  // without giving a document.
  if (note(d.openResult(), "open") != 0 || d.doc() == nullptr ||
      note(d.infoResult(), "docinfo") != 0) {
    w.endResult = d.finish();
    return w;
  }
  w.lines.push_back(fmt("type %llu pages %llu", d.type(), d.pages()));
  for (uint32_t p = 0; p < d.pages(); ++p) {
    uint32_t* counts = nullptr;
    uint32_t layers = 0;
    uint16_t annotations = 0;
    IoPage* page = nullptr;
    if (note(
            IO_GetPageInfo(d.doc(), static_cast<int32_t>(p), &counts, &layers, &annotations, &page),
            fmt("page %llu", p)) != 0) {
      continue;
    }
    std::string c;
    for (uint32_t l = 0; l < layers; ++l) c.append(" ").append(std::to_string(counts[l]));
    w.lines.push_back(fmt("page %llu layers %llu annotations %llu", p, layers, annotations) + c);
    for (uint32_t l = 0; l < layers; ++l) {
      for (uint32_t i = 0; i < counts[l]; ++i) {
        uint32_t v[9] = {}, masks = 0;
        uint8_t palette[768];
        IoImage* image = nullptr;
        std::string at = fmt("page %llu layer %llu image %llu", p, l + 1, i);
        // Layers are numbered from 1 in these calls and images from 0, hence l + 1 beside a plain
        // i; counts itself is indexed from 0.
        if (note(IO_GetImageInfo(page, l + 1, i, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                                 &v[7], &v[8], palette, &masks, &image),
                 at) != 0) {
          continue;
        }
        // v[0] and v[1] are printed as the position, v[4] and v[5] as the size, v[2] and v[3] as
        // the resolution and v[6] as rows per strip; the strip loop below uses v[5] and v[6].
        w.lines.push_back(at +
                          fmt(": %llu,%llu %llux%llu dpi %llux%llu rps %llu comp %llu", v[0], v[1],
                              v[4], v[5], v[2], v[3], v[6], v[7]) +
                          fmt(" type %llu masks %llu", v[8], masks));
        // Only sub-image 0 is asked for, however many masks the image reports.
        if (masks != 0) {
          int32_t m[8] = {};
          IoImage* sub = nullptr;
          if (note(IO_GetSubImageInfo(image, 0, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6],
                                      &m[7], &sub),
                   at + " mask") == 0) {
            // The casts keep a negative size from being sign-extended to 64 bits: -1 prints as
            // 4294967295.
            w.lines.push_back(at + fmt(" mask %llux%llu", static_cast<uint32_t>(m[4]),
                                       static_cast<uint32_t>(m[5])));
          }
        }
        if (note(IO_ImageReadStart(image, 0), at + " start") != 0) continue;
        // The same buffer and capacity go to every strip call of this image, so they must start as
        // null and 0 and be released once, after the loop.
        uint8_t* buffer = nullptr;
        uint32_t capacity = 0;
        // With 100 rows and 40 rows per strip, strips start at rows 0, 40 and 80. Zero rows per
        // strip would never advance, so it skips the loop, and the 64-bit row cannot wrap when a
        // huge strip height is added.
        for (uint64_t row = 0; v[6] != 0 && row < v[5]; row += v[6]) {
          uint32_t count = 0;
          if (note(IO_CompressedReadStrip(image, static_cast<uint32_t>(row), v[6], &buffer,
                                          &capacity, &count),
                   at + fmt(" strip %llu", row)) != 0) {
            // Leaves only the strip loop, so the buffer is still freed and the read still
            // finished.
            break;
          }
          uint32_t sum = 0;
          // The sum depends on byte order as well as values, modulo 2^32: bytes 1, 2 give 33 and
          // bytes 2, 1 give 63.
          for (uint32_t k = 0; k < count; ++k) sum = sum * 31 + buffer[k];
          w.lines.push_back(at + fmt(" strip %llu bytes %llu sum %llu", row, count, sum));
        }
        IO_FreeMemory(d.instance(), reinterpret_cast<void**>(&buffer));
        note(IO_ImageReadFinish(image), at + " finish");
      }
      uint32_t u[8] = {};
      uint8_t palette[768];
      IoImage* first = nullptr;
      // The union is asked for only when a layer has more than one image.
      if (counts[l] > 1 && note(IO_GetLayerInfo(page, l + 1, &u[0], &u[1], &u[2], &u[3], &u[4],
                                                &u[5], &u[6], &u[7], palette, &first),
                                fmt("page %llu layer %llu union", p, l + 1)) == 0) {
        w.lines.push_back(fmt("layer %llu union %llu,%llu %llux%llu comp %llu", l + 1, u[0], u[1],
                              u[4], u[5], u[6]));
      }
    }
    for (uint32_t a = 0; a < annotations; ++a) {
      uint16_t type = 0;
      uint32_t v[5] = {}, length = 0;
      std::string at = fmt("page %llu annotation %llu", p, a);
      if (note(IO_GetAnnotationInfo(page, a, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &length),
               at) != 0) {
        continue;
      }
      // The length from the info call sizes the buffer for the data call, so the info call has to
      // come first.
      std::vector<uint8_t> data(length);
      if (note(IO_GetAnnotationData(page, a, length, data.data()), at + " data") != 0) continue;
      std::string text(data.begin(), data.end());
      w.lines.push_back(at + fmt(": type %llu values %llu %llu %llu %llu %llu length %llu", type,
                                 v[0], v[1], v[2], v[3], v[4], length));
    }
  }
  // Must run before w is returned: the destructor also calls finish but drops the code.
  w.endResult = d.finish();
  return w;
}
