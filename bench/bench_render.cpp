// bench_render: the reader's render of an MRC page, an A4 page at 300 dpi (2480 x 3508): a
// Group 4 text mask at 300 dpi with JPEG background and foreground at 100 dpi (827 x 1170), in
// a TIFF-FX file written by docwriter from strips libtiff coded.  Two renders, each beside the
// sum of the decode times of the page's three layers (DecodeImage of each), in interleaved
// rounds (ours / peer = render time / decode time):
//   - 8-bit grey at 100 dpi (827 x 1170): scale-to-grey of the mask with the layers;
//   - RGB at 1:1 (2480 x 3508).
// With --write-files DIR it writes the document and its layers (mask.pbm, bg.jpg, fg.jpg) for
// the whole-process figures beside ImageMagick (bench/render_figures.sh) and exits.

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/colour_page.h"
#include "bench/support/memory_stream.h"
#include "bench/support/pair.h"
#include "bench/support/text_page.h"
#include "mrc/mrc_reader.h"
#include "reader/host/mrc_reader.h"
#include "tools/docwriter/docwriter.h"
#include "tools/memtiff/memtiff.h"

namespace {

constexpr uint32_t kLayerWidth = 827, kLayerHeight = 1170;  // the page at 100 dpi

// The colour page sampled to 100 dpi, shifted in colour for the foreground.
std::vector<uint8_t> layerPixels(bool foreground) {
  static const std::vector<uint8_t> page = makeColourPage();
  std::vector<uint8_t> out(size_t{kLayerWidth} * kLayerHeight * 3);
  for (uint32_t y = 0; y < kLayerHeight; ++y) {
    for (uint32_t x = 0; x < kLayerWidth; ++x) {
      const uint32_t sx = std::min(3 * x, kPageWidth - 1), sy = std::min(3 * y, kPageHeight - 1);
      for (uint32_t c = 0; c < 3; ++c) {
        uint8_t v = page[(size_t{sy} * kPageWidth + sx) * 3 + c];
        if (foreground) v = static_cast<uint8_t>(v / 3);
        out[(size_t{y} * kLayerWidth + x) * 3 + c] = v;
      }
    }
  }
  return out;
}

// One strip of a TIFF libtiff writes, as stored, with the JPEG tables when there are any.
struct CodedStrip {
  std::vector<uint8_t> strip;
  std::vector<uint8_t> tables;
};

CodedStrip rawStripOf(std::vector<uint8_t> file) {
  MemFile f;
  f.data = std::move(file);
  TIFF* tif = openMem(&f, "r");
  CodedStrip out;
  const tmsize_t size = TIFFRawStripSize(tif, 0);
  out.strip.resize(static_cast<size_t>(size));
  TIFFReadRawStrip(tif, 0, out.strip.data(), size);
  uint32_t count = 0;
  void* tables = nullptr;
  if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &tables) != 0 && count != 0) {
    const auto* b = static_cast<const uint8_t*>(tables);
    out.tables.assign(b, b + count);
  }
  TIFFClose(tif);
  return out;
}

std::vector<uint8_t> jpegLayerTiff(const std::vector<uint8_t>& rgb) {
  return writeRgbJpegTiff(rgb, kLayerWidth, kLayerHeight, kLayerHeight, 0);
}

docwriter::Image jpegLayer(const CodedStrip& coded, uint32_t layer) {
  docwriter::Image im;
  im.width = kLayerWidth;
  im.height = kLayerHeight;
  im.bitsPerSample = 8;
  im.samplesPerPixel = 3;
  im.compression = docwriter::kTiffCompressionJpeg;
  im.photometric = docwriter::kTiffPhotometricYCbCr;
  im.rowsPerStrip = kLayerHeight;
  im.xResolution = {100, 1};
  im.yResolution = {100, 1};
  im.strips = {coded.strip};
  im.layer = layer;
  if (!coded.tables.empty()) {
    docwriter::Tag tables;
    tables.tag = 347;  // JPEGTables
    tables.type = 7;
    tables.count = static_cast<uint32_t>(coded.tables.size());
    tables.values.assign(coded.tables.begin(), coded.tables.end());
    im.extraTags.push_back(tables);
  }
  return im;
}

// The MRC page and the files of its layers.
struct Fixture {
  std::vector<uint8_t> document;
  std::vector<uint8_t> backgroundTiff, foregroundTiff;

  Fixture() {
    docwriter::Image mask;
    mask.width = kPageWidth;
    mask.height = kPageHeight;
    mask.compression = docwriter::kTiffCompressionG4;
    mask.photometric = docwriter::kTiffPhotometricWhiteIsZero;
    mask.rowsPerStrip = kPageHeight;
    mask.strips = {rawStripOf(writeTextPageG4(kPageHeight)).strip};
    backgroundTiff = jpegLayerTiff(layerPixels(false));
    foregroundTiff = jpegLayerTiff(layerPixels(true));
    docwriter::Document doc;
    doc.kind = docwriter::Kind::kTiffFx;
    docwriter::Page p;
    p.image = mask;
    p.layers = {jpegLayer(rawStripOf(backgroundTiff), 1), jpegLayer(rawStripOf(foregroundTiff), 3)};
    doc.pages = {p};
    document = docwriter::write(doc).bytes;
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void check(int32_t rc, const char* what) {
  if (rc != ZK_RESULT_OK) {
    std::fprintf(stderr, "%s failed: %d\n", what, rc);
    std::exit(1);
  }
}

// The reader with the page open and its layers decoded.
struct Reader {
  MemoryStream stream{fixture().document};
  IMrcReader* reader = NewMrcReader();
  std::vector<uint8_t> rows;

  Reader() {
    uint16_t pages = 0;
    if (reader == nullptr || reader->Init() != 1) std::exit(1);
    check(reader->OpenDocument(&stream, &pages, 0), "OpenDocument");
    check(reader->OpenPage(0), "OpenPage");
    decode();
  }
  ~Reader() { reader->Release(); }
  void decode() {
    for (uint32_t layer : {0u, 1u, 2u}) check(reader->DecodeImage(layer, 0), "DecodeImage");
  }
  void render(uint32_t type, uint32_t width, uint32_t height, uint32_t bits) {
    const uint32_t stride = (width * bits + 7) / 8;
    rows.resize(size_t{stride} * 64);
    reader->SetOutputType(type);
    check(reader->SetView(height, width, 0, 0, nullptr), "SetView");
    check(reader->SetLayerFlags(7), "SetLayerFlags");
    check(reader->StartRender(stride), "StartRender");
    for (uint32_t y = 0; y < height; y += 64) {
      check(reader->ReadBand(rows.data(), 0, std::min(64u, height - y)), "ReadBand");
    }
    check(reader->EndRender(), "EndRender");
    benchmark::DoNotOptimize(rows.data());
  }
};

Reader& reader() {
  static Reader r;
  return r;
}

void BM_RenderGrey100Dpi(benchmark::State& st) {
  Reader& r = reader();
  runPair(
      st, [&] { r.render(MRC_IMAGE_GRAY8, kLayerWidth, kLayerHeight, 8); }, [&] { r.decode(); });
  st.SetLabel("8-bit grey 827 x 1170 beside the layers' decode");
}
BENCHMARK(BM_RenderGrey100Dpi)
    ->Iterations(kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_RenderRgbOneToOne(benchmark::State& st) {
  Reader& r = reader();
  runPair(
      st, [&] { r.render(MRC_IMAGE_RGB24, kPageWidth, kPageHeight, 24); }, [&] { r.decode(); });
  st.SetLabel("RGB 2480 x 3508 beside the layers' decode");
}
BENCHMARK(BM_RenderRgbOneToOne)
    ->Iterations(kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// The document, the mask as PBM and the two layers as JPEG files (their strips are whole
// JPEG streams once the tables are put back in front).
int writeFiles(const std::string& dir) {
  const Fixture& f = fixture();
  std::vector<uint8_t> page = renderPage();
  std::string pbm = "P4\n" + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) + "\n";
  std::vector<uint8_t> mask(pbm.begin(), pbm.end());
  mask.insert(mask.end(), page.begin(), page.end());
  bool ok = writeFile(dir + "/page.tif", f.document) && writeFile(dir + "/mask.pbm", mask) &&
            writeFile(dir + "/bg.tif", f.backgroundTiff) &&
            writeFile(dir + "/fg.tif", f.foregroundTiff);
  if (!ok) std::fprintf(stderr, "cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--write-files") == 0) return writeFiles(argv[i + 1]);
  }
  benchmark::Initialize(&argc, argv);
  std::printf("MRC page renders beside the decode of its layers; ours/peer = render / decode\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
