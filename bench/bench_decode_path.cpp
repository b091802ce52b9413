// bench_decode_path: the reader's whole decode path, IMrcReader::DecodeImage of an A4 300 dpi
// page (2480 x 3508), beside a libtiff program that reads the same file's strips with
// TIFFReadEncodedStrip into one page buffer, in interleaved rounds (ours / libtiff).
//
// Four files, written here by libtiff: the page of text as Group 4, and the colour page as
// JPEG (YCbCr 4:2:0, quality 75, libtiff's colour conversion to RGB on reading), each as one
// strip (as ImageMagick and most scanners write them) and in strips of 128 rows.  Both sides
// read the file from memory; ours through the host stream interface, decoding into the layer
// image the renderer would use.

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/colour_page.h"
#include "bench/support/memory_stream.h"
#include "bench/support/pair.h"
#include "bench/support/text_page.h"
#include "mrc/mrc_reader.h"
#include "reader/host/mrc_reader.h"
#include "tools/memtiff/memtiff.h"

namespace {

constexpr uint32_t kOneStrip = kPageHeight;
constexpr uint32_t kStripRows = 128;

std::vector<uint8_t> writeJpeg(uint32_t rowsPerStrip) {
  return writeRgbJpegTiff(makeColourPage(), kPageWidth, kPageHeight, rowsPerStrip, 300.0);
}

// Both sides over one file: our reader with the page open, and libtiff with its page buffer.
struct Side {
  std::vector<uint8_t> bytes;
  std::unique_ptr<MemoryStream> stream;
  IMrcReader* reader = nullptr;
  uint32_t layer = 0;
  MemFile file;
  TIFF* tif = nullptr;
  std::vector<uint8_t> page;

  explicit Side(std::vector<uint8_t> b) : bytes(std::move(b)) {
    stream = std::make_unique<MemoryStream>(bytes);
    reader = NewMrcReader();
    uint16_t pages = 0;
    if (reader == nullptr || reader->Init() != 1 ||
        reader->OpenDocument(stream.get(), &pages, 0) != ZK_RESULT_OK ||
        reader->OpenPage(0) != ZK_RESULT_OK) {
      std::fprintf(stderr, "the reader cannot open the page\n");
      std::exit(1);
    }
    while (layer < 5 && reader->GetImageCount(layer) == 0) ++layer;
    file.data = bytes;
    tif = openMem(&file, "r");
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (photometric == PHOTOMETRIC_YCBCR)
      TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    page.resize(static_cast<size_t>(TIFFStripSize(tif)) * TIFFNumberOfStrips(tif));
  }
  ~Side() {
    if (reader != nullptr) reader->Release();
    if (tif != nullptr) TIFFClose(tif);
  }
  void ours() {
    if (reader->DecodeImage(layer, 0) != ZK_RESULT_OK) {
      std::fprintf(stderr, "DecodeImage failed\n");
      std::exit(1);
    }
  }
  // libtiff's strips into a page buffer: the one kept from the last round (the peer at its
  // best), or one allocated for this page as a program reading one page does (our DecodeImage
  // makes its image anew each time too).
  void peer(bool freshBuffer) {
    uint8_t* buffer = page.data();
    if (freshBuffer)
      buffer = static_cast<uint8_t*>(_TIFFmalloc(static_cast<tmsize_t>(page.size())));
    uint8_t* at = buffer;
    for (uint32_t k = 0, n = TIFFNumberOfStrips(tif); k < n; ++k) {
      const tmsize_t got = TIFFReadEncodedStrip(tif, k, at, -1);
      if (got < 0) std::exit(1);
      at += got;
    }
    benchmark::DoNotOptimize(buffer);
    if (freshBuffer) _TIFFfree(buffer);
  }
};

Side& side(int which) {
  static Side g4One(writeTextPageG4(kOneStrip));
  static Side g4Strips(writeTextPageG4(kStripRows));
  static Side jpegOne(writeJpeg(kOneStrip));
  static Side jpegStrips(writeJpeg(kStripRows));
  Side* all[] = {&g4One, &g4Strips, &jpegOne, &jpegStrips};
  return *all[which];
}

const char* const kFiles[] = {"G4, one strip", "G4, 128-row strips", "JPEG, one strip",
                              "JPEG, 128-row strips"};

// Ours beside libtiff with its page buffer kept from round to round.
void BM_DecodeImage(benchmark::State& st) {
  Side& s = side(static_cast<int>(st.range(0)));
  runPair(
      st, [&] { s.ours(); }, [&] { s.peer(false); });
  st.SetLabel(kFiles[st.range(0)]);
}
BENCHMARK(BM_DecodeImage)
    ->DenseRange(0, 3)
    ->Iterations(kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Ours beside libtiff with a page buffer allocated for each page.
void BM_DecodeImageFreshPeerBuffer(benchmark::State& st) {
  Side& s = side(static_cast<int>(st.range(0)));
  runPair(
      st, [&] { s.ours(); }, [&] { s.peer(true); });
  st.SetLabel(kFiles[st.range(0)]);
}
BENCHMARK(BM_DecodeImageFreshPeerBuffer)
    ->DenseRange(0, 3)
    ->Iterations(kPairRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf(
      "DecodeImage of an A4 300 dpi page beside a TIFFReadEncodedStrip loop; "
      "ours/peer = our time / libtiff's\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
