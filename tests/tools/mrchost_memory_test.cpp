// What mrchost holds at its peak (the child's maximum resident set, from wait4):
//  - info --decode of a page near the page cap stays within 512 MiB and twice the file's size,
//    whether the page decodes or is refused; the cap counts the decoders' working memory and
//    the process's share, so a page whose images alone take just under 512 MiB is refused;
//  - a layer cut to the page counts the document layer's strip image of the stored width;
//  - render's own band buffer stays within 4 MiB unless --band asks for more: a page a million
//    pixels wide holds one band of the library and one row of the tool, not 64 of each.
// The documents are a few hundred bytes: a JPEG whose frame announces the size and whose
// entropy data ends at once (libjpeg fills the rest of the page), and a G4 page of white rows.
// Sanitizer builds keep memory of their own, so the figures are checked in plain builds only.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "faxenc.h"
#include "tests/support/tempdir.h"
#include "tools/docwriter/docwriter.h"

namespace {

namespace dw = docwriter;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kBoundKiB = 512 * 1024;  // 512 MiB

void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

void segment(Bytes& b, uint8_t marker, const Bytes& data) {
  b.push_back(0xFF);
  b.push_back(marker);
  put16(b, static_cast<uint32_t>(data.size() + 2));
  b.insert(b.end(), data.begin(), data.end());
}

// A baseline JPEG of width x height and 1 or 3 components (no subsampling) whose scan holds a
// few flat blocks and ends: a decoder fills the rest of the frame.
Bytes announcedJpeg(uint32_t width, uint32_t height, uint8_t components) {
  Bytes b = {0xFF, 0xD8};
  Bytes dqt = {0};
  dqt.insert(dqt.end(), 64, 1);
  segment(b, 0xDB, dqt);
  Bytes sof = {8};
  put16(sof, height);
  put16(sof, width);
  sof.push_back(components);
  for (uint8_t c = 1; c <= components; ++c) sof.insert(sof.end(), {c, 0x11, 0});
  segment(b, 0xC0, sof);
  Bytes dht = {0x00, 1};  // DC: one code of one bit, category 0
  dht.insert(dht.end(), 15, 0);
  dht.push_back(0);
  dht.push_back(0x10);  // AC: one code of one bit, end of block
  dht.push_back(1);
  dht.insert(dht.end(), 15, 0);
  dht.push_back(0);
  segment(b, 0xC4, dht);
  Bytes sos = {components};
  for (uint8_t c = 1; c <= components; ++c) sos.insert(sos.end(), {c, 0});
  sos.insert(sos.end(), {0, 63, 0});
  segment(b, 0xDA, sos);
  b.insert(b.end(), 16, 0);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

std::string jpegTiff(const TempDir& dir, const char* name, uint32_t side, uint8_t components) {
  dw::Document doc;
  doc.kind = dw::Kind::kTiff;
  dw::Page page;
  page.image.width = page.image.height = side;
  page.image.bitsPerSample = 8;
  page.image.samplesPerPixel = components;
  page.image.photometric =
      components == 3 ? dw::kTiffPhotometricYCbCr : dw::kTiffPhotometricBlackIsZero;
  page.image.compression = dw::kTiffCompressionJpeg;
  page.image.rowsPerStrip = side;
  page.image.strips = {announcedJpeg(side, side, components)};
  doc.pages = {page};
  const Bytes bytes = dw::write(doc).bytes;
  return dir.write(name, std::string(bytes.begin(), bytes.end()));
}

struct ChildRun {
  int status = -1;
  uint64_t peakKiB = 0;
};

// Runs mrchost with args (standard output and error to /dev/null); its exit status and peak.
ChildRun mrchost(const std::vector<std::string>& args) {
  std::vector<std::string> all = {std::string(MRC_BINARY_DIR) + "/bin/mrchost"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (freopen("/dev/null", "w", stdout) == nullptr ||
        freopen("/dev/null", "w", stderr) == nullptr) {
      _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  ChildRun run;
  int status = 0;
  struct rusage usage {};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKiB = static_cast<uint64_t>(usage.ru_maxrss);
  }
  return run;
}

uint64_t fileKiB(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fclose(f);
  return size > 0 ? static_cast<uint64_t>(size + 1023) / 1024 : 0;
}

class MrchostMemory : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef MRC_SANITIZED
    GTEST_SKIP() << "sanitizer builds keep memory of their own";
#endif
  }
  TempDir dir_;
};

// Pages whose decoded image, frames included, takes about 481 MiB (decoded) and just under
// 512 MiB (refused: with the decoder's rows and the process's share there is no room), grey
// and colour.
TEST_F(MrchostMemory, DecodingAPageStaysWithinTheBound) {
  struct Case {
    const char* name;
    uint32_t side;
    uint8_t components;
    int status;  // 0 decoded, 1 refused (ZK_RESULT_OUTOFMEMORY)
  } const cases[] = {
      {"grey-22400.tif", 22400, 1, 0},
      {"grey-23104.tif", 23104, 1, 1},
      {"rgb-12900.tif", 12900, 3, 0},
      {"rgb-13310.tif", 13310, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = jpegTiff(dir_, c.name, c.side, c.components);
    const ChildRun run = mrchost({"info", "--decode", file});
    EXPECT_EQ(run.status, c.status);
    EXPECT_GT(run.peakKiB, 0u);
    EXPECT_LE(run.peakKiB, kBoundKiB + 2 * fileKiB(file));
    if (c.status == 0) {
      EXPECT_GT(run.peakKiB, 400u * 1024);  // the page was decoded whole
    }
  }
}

// A TIFF-FX foreground two million pixels wide on a page of 64: the reader's image is cut to
// the page, but the document layer decodes each strip whole, two million pixels wide (about
// 500 MB for a strip of 12 rows, and a copy of its rows for the colour), from a file of 2.5 KB.
// The page cap counts that strip image (it was 569 MB at the peak).
TEST_F(MrchostMemory, ALayerCutToThePageCountsItsStripImage) {
  dw::Document doc = dw::sampleDocument(dw::Kind::kTiffFx, false);
  dw::Image& fg = doc.pages[0].layers[1];
  fg.width = 2097168;
  fg.strips = {Bytes(48, 1)};  // a raw strip far too short: decoding it fails, after the strip
                               // image is made
  const Bytes bytes = dw::write(doc).bytes;
  const std::string file = dir_.write("cut.tif", std::string(bytes.begin(), bytes.end()));
  const ChildRun run = mrchost({"info", "--decode", file});
  EXPECT_EQ(run.status, 1);  // page 0 refused, out of memory; page 1 shown
  EXPECT_GT(run.peakKiB, 0u);
  EXPECT_LE(run.peakKiB, kBoundKiB + 2 * fileKiB(file));
}

// A bilevel page of 1,000,000 x 64 pixels rendered as RGB: rows of 3 MB.  The library's band
// holds 64 of them; by default the tool reads one row at a time, with --band 64 all 64.
TEST_F(MrchostMemory, RenderBandBufferStaysWithinFourMiB) {
  constexpr int32_t kWidth = 1000000, kHeight = 64;
  dw::Document doc;
  doc.kind = dw::Kind::kTiff;
  dw::Page page;
  page.image.width = kWidth;
  page.image.height = kHeight;
  page.image.compression = dw::kTiffCompressionG4;
  page.image.rowsPerStrip = kHeight;
  page.image.strips = {faxenc::encodeT6(faxenc::Bitmap(kWidth, kHeight))};
  doc.pages = {page};
  const Bytes bytes = dw::write(doc).bytes;
  const std::string file = dir_.write("wide.tif", std::string(bytes.begin(), bytes.end()));
  const ChildRun byDefault = mrchost({"render", file, "--type", "rgb", "-o", dir_.file("a.png")});
  const ChildRun banded =
      mrchost({"render", file, "--type", "rgb", "--band", "64", "-o", dir_.file("b.png")});
  ASSERT_EQ(byDefault.status, 0);
  ASSERT_EQ(banded.status, 0);
  // The tool's 64 rows are 192 MB: the default run holds all but one of them less.
  EXPECT_GE(banded.peakKiB, byDefault.peakKiB + 150 * 1024);
}

}  // namespace
