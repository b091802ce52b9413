// fuzz_doclayer: opens a document from the input through the dispatch layer and walks every
// page, image, mask sub-image, layer and annotation, reading every strip as stored (with its
// strip header and the dictionary blocks it names) and decoded, every layer whole, and an
// image's first strip again through the caller-supplied-bytes path.  The calls the reader
// makes to read a document must answer damage as damage (readsAsDamagedOrWhole).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "doclayer/iomrc.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

uint32_t inRead(void* h, void* buffer, uint32_t count) {
  auto* in = static_cast<Input*>(h);
  size_t left = in->pos < in->size ? in->size - in->pos : 0;
  size_t n = count < left ? count : left;
  if (n != 0) memcpy(buffer, in->data + in->pos, n);
  in->pos += n;
  return static_cast<uint32_t>(n);
}

uint32_t inSeek(void* h, uint32_t position) {
  static_cast<Input*>(h)->pos = position;
  return position;
}

uint32_t inTell(void* h) {
  return static_cast<uint32_t>(static_cast<Input*>(h)->pos);
}

// A damaged document reads as damaged: a call that reads the document with arguments taken from
// the document's own answers and answers a code the reader would report as its internal error
// (anything but success, out of memory, not supported, not a document, corrupt data, a short
// read or a failed seek) is a finding.
uint32_t readsAsDamagedOrWhole(uint32_t rc) {
  switch (rc) {
    case kIoOk:
    case kIoNoMemory:
    case kIoNotSupported:
    case kIoNotTiff:
    case kIoNotVuda:
    case kIoCorrupt:
    case kIoShortRead:
    case kIoSeekFailed:
      return rc;
    default:
      if (rc < kIoWrongKind) __builtin_trap();
      return rc;
  }
}

// Decoded strips are read only for images whose strip rows stay small: the harness asks for
// what a host could hold.  Every strip is read (as stored, with its strip header and the
// dictionary blocks it names, and decoded) up to kMaxStrips strips an image.
constexpr uint64_t kMaxStripBytes = 16u << 20;
constexpr uint64_t kMaxStrips = 1u << 16;

uint64_t channelsOf(uint32_t type);
uint64_t bitsOf(uint32_t type);

// What the document layer's own strip image of an image takes when it decodes strips wider than
// the image it reports (a layer cut to the page), for rows rows; 0 when it decodes straight.
uint64_t stripImageBytes(IoImage* image, uint32_t type, uint64_t rows) {
  uint32_t width = 0, present = 0;
  if (IO_GetStripWidth(image, &width, &present) != 0 || present == 0) return 0;
  return (uint64_t{width} + 64) * bitsOf(type) / 8 * (rows + 64) * channelsOf(type);
}

uint64_t bitsOf(uint32_t type) {
  return type == 1 ? 1 : (type == 2 || type == 4 || type == 6) ? 4 : 8;
}

uint64_t channelsOf(uint32_t type) {
  return type == 6 || type == 7 ? 3 : 1;
}

void walkImage(IoInstance* instance, IoDoc* doc, IoImage* image, uint32_t width, uint32_t height,
               uint32_t rps, uint32_t compression, uint32_t type) {
  uint32_t total = 0, idCount = 0;
  uint32_t* statIds = nullptr;
  uint32_t* statSizes = nullptr;
  IO_GetImageStats(image, &total, &idCount, &statIds, &statSizes);
  if (readsAsDamagedOrWhole(IO_ImageReadStart(image, 0)) != 0) return;
  uint32_t chunk = rps != 0 ? rps : 1;
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0, firstCount = 0;
  std::vector<uint8_t> first;
  for (uint64_t row = 0, n = 0; row < height && n < kMaxStrips; row += chunk, ++n) {
    uint32_t count = 0;
    if (IO_CompressedReadStrip(image, static_cast<uint32_t>(row), chunk, &buffer, &capacity,
                               &count) != 0) {
      continue;
    }
    if (row == 0) {
      first.assign(buffer, buffer + count);
      firstCount = count;
    }
    uint16_t ids = 0;
    uint32_t* list = nullptr;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    if (IO_ParseStripHeader(image, buffer, count, &ids, &list, &data, &length) == 0) {
      volatile uint8_t sink = 0;
      for (uint32_t k = 0; k < length; ++k) sink = sink ^ data[k];  // stays inside the strip
      for (uint32_t k = 0; k < ids && k < 64; ++k) {
        uint8_t* block = nullptr;
        uint32_t blockLength = 0, blockSize = 0, v32 = 0;
        uint16_t v16 = 0;
        IO_ReadDictionaryBlock(doc, list[k], &block, &blockLength, &blockSize, &v16, &v32);
        IO_FreeMemory(instance, reinterpret_cast<void**>(&block));
      }
      IO_FreeMemory(instance, reinterpret_cast<void**>(&list));
    }
  }
  IO_FreeMemory(instance, reinterpret_cast<void**>(&buffer));
  uint64_t channels = channelsOf(type);
  uint64_t rowBytes = (uint64_t{width} * bitsOf(type) + 31) / 32 * 4 + 8;
  if (rowBytes * chunk * channels <= kMaxStripBytes && type >= 1 && type <= 7 &&
      stripImageBytes(image, type, chunk) <= kMaxStripBytes) {
    std::vector<uint8_t> planes[3];
    uint8_t* p[3] = {};
    for (uint64_t c = 0; c < channels; ++c) {
      planes[c].resize(rowBytes * chunk);
      p[c] = planes[c].data();
    }
    for (uint64_t row = 0, n = 0; row < height && n < kMaxStrips; row += chunk, ++n) {
      uint32_t rows = 0;
      if (readsAsDamagedOrWhole(IO_ImageReadStrip(image, static_cast<uint32_t>(row), chunk, p,
                                                  static_cast<uint32_t>(rowBytes), 0, &rows)) !=
          0) {
        break;
      }
    }
    uint32_t rows = 0;
    IO_Decompress(image, compression, type, 0, first.data(), firstCount, 0, width, chunk, p,
                  static_cast<uint32_t>(rowBytes), &rows);
  }
  IO_ImageReadFinish(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size, 0};
  IoInstance* instance = nullptr;
  if (IO_InitInstance(nullptr, &instance) != 0) return 0;
  int32_t type = 0;
  uint8_t kind = 0, version = 0;
  uint32_t aux = 0;
  IoDoc* doc = nullptr;
  uint16_t pages = 0;
  if (IO_GetFileType(instance, &in, inRead, inSeek, inTell, &type, &kind, &version, &aux) == 0 &&
      readsAsDamagedOrWhole(IO_OpenDocumentRead(instance, &in, aux, inRead, nullptr, inSeek, inTell,
                                                nullptr, &doc)) == 0 &&
      doc != nullptr && readsAsDamagedOrWhole(IO_GetDocInfo(doc, &kind, &version, &pages)) == 0) {
    bool tiff = type >= 6;
    const uint8_t* blob = nullptr;
    uint16_t blobLength = 0;
    uint32_t present = 0;
    int32_t defaultPage = 0;
    IO_GetDocInfoBlob(doc, &blob, &blobLength, &present);
    IO_GetDefaultPage(doc, &defaultPage, &present);
    for (uint32_t p = 0; p < pages && p < 64; ++p) {
      uint32_t* counts = nullptr;
      uint32_t layers = 0;
      uint16_t annotations = 0;
      IoPage* page = nullptr;
      if (readsAsDamagedOrWhole(IO_GetPageInfo(doc, static_cast<int32_t>(p), &counts, &layers,
                                               &annotations, &page)) != 0) {
        continue;
      }
      std::vector<uint32_t> n(counts, counts + layers);
      for (uint32_t l = 0; l < n.size(); ++l) {
        for (uint32_t i = 0; i < n[l] && i < 256; ++i) {
          uint32_t v[9] = {}, masks = 0;
          uint8_t palette[768];
          IoImage* image = nullptr;
          if (readsAsDamagedOrWhole(IO_GetImageInfo(page, l + 1, i, &v[0], &v[1], &v[2], &v[3],
                                                    &v[4], &v[5], &v[6], &v[7], &v[8], palette,
                                                    &masks, &image)) != 0) {
            continue;
          }
          walkImage(instance, doc, image, v[4], v[5], v[6], v[7], v[8]);
          if (masks != 0) {
            int32_t m[8] = {};
            IoImage* sub = nullptr;
            if (IO_GetSubImageInfo(image, 0, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7],
                                   &sub) == 0) {
              walkImage(instance, doc, sub, static_cast<uint32_t>(m[4]),
                        static_cast<uint32_t>(m[5]), static_cast<uint32_t>(m[6]),
                        static_cast<uint32_t>(m[7]), 1);
            }
          }
        }
        uint32_t u[8] = {};
        uint8_t palette[768];
        IoImage* first = nullptr;
        // Every layer of a TIFF document reads whole, in the planes of its type; VUDA reads
        // its bilevel layers.
        bool readable = tiff || (l + 1) % 2 == 0;
        if (IO_GetLayerInfo(page, l + 1, &u[0], &u[1], &u[2], &u[3], &u[4], &u[5], &u[6], &u[7],
                            palette, &first) == 0 &&
            readable && u[4] < (1u << 20)) {
          uint64_t channels = channelsOf(u[7]);
          uint64_t bytesPerRow = (uint64_t{u[4]} * bitsOf(u[7]) + 31) / 32 * 4;
          if (bytesPerRow * u[5] * channels <= kMaxStripBytes &&
              stripImageBytes(first, u[7], u[5]) <= kMaxStripBytes) {
            std::vector<uint8_t> rows[3];
            uint8_t* planes[3] = {};
            for (uint64_t c = 0; c < channels; ++c) {
              rows[c].resize(bytesPerRow * u[5] + 4);
              planes[c] = rows[c].data();
            }
            uint32_t written = 0;
            IO_ImageReadLayer(first, u[5], planes, static_cast<uint32_t>(bytesPerRow), &written);
          }
        }
      }
      uint32_t strip = 0, firstRow = 0, rowCount = 0;
      IO_GetStripInfo(page, 0, &strip, &firstRow, &rowCount);
      for (uint32_t a = 0; a < annotations && a < 256; ++a) {
        uint16_t t = 0;
        uint32_t v[5] = {}, length = 0;
        if (readsAsDamagedOrWhole(IO_GetAnnotationInfo(page, a, &t, &v[0], &v[1], &v[2], &v[3],
                                                       &v[4], &length)) != 0) {
          continue;
        }
        if (length <= size) {
          std::vector<uint8_t> buffer(length + 1);
          readsAsDamagedOrWhole(IO_GetAnnotationData(page, a, length, buffer.data()));
        }
      }
    }
  }
  if (doc != nullptr) IO_CloseDocument(doc);
  if (IO_EndInstance(instance) != 0) __builtin_trap();  // memory left in use: a leak
  return 0;
}
