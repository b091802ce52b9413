// mrchost render: its exit status and failure lines, that a failure leaves OUT as it was, and
// what it writes: the same page in PBM and PNG (read back by ImageMagick), a clip that is the
// crop of the whole page, and a document read from standard input.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/mrchost_run.h"
#include "tests/support/tempdir.h"
#include "tools/docwriter/docwriter.h"

namespace {

class MrchostRender : public ::testing::Test {
 protected:
  void SetUp() override {
    const docwriter::Written w =
        docwriter::write(docwriter::sampleDocument(docwriter::Kind::kVuda2, false));
    doc_ = dir_.write("doc.vud", std::string(w.bytes.begin(), w.bytes.end()));
  }
  TempDir dir_;
  std::string doc_;
};

// Every case runs twice: into a directory without OUT, and over an OUT that is already there.
// A refused or failed render leaves no file behind (no partial file either) and an existing
// OUT as it was.
TEST_F(MrchostRender, UsageErrorsAndFailuresLeaveOutAsItWas) {
  struct Case {
    const char* args;
    int status;
    const char* err;  // a part of standard error
  };
  const Case cases[] = {
      {"DOC", 2, "no -o OUT"},
      {"DOC --type bilevel -o OUT.ppm", 2, "extension"},
      {"DOC --type rgb -o OUT.pbm", 2, "extension"},
      {"DOC --type pal8 -o OUT.pgm", 2, "extension"},
      {"DOC --type grey -o OUT.png", 2, "--type"},
      {"DOC --type bilevel --clip 0,0,0,5 -o OUT.pbm", 2, "above 0"},
      {"DOC --type bilevel --clip 60,0,5,5 -o OUT.pbm", 2, "inside the view"},
      {"DOC --size 0x10 -o OUT.png", 2, "--size"},
      {"DOC --mode 3 -o OUT.png", 2, "--mode"},
      {"DOC --band 0 -o OUT.png", 2, "--band"},
      {"DOC --frobnicate -o OUT.png", 2, "mrchost render: unknown argument --frobnicate"},
      {"DOC DOC -o OUT.png", 2, "mrchost render: takes one FILE"},
      {"--page 2 --type bilevel DOC -o OUT.pbm", 1,
       "page 2: ZK_RESULT_BADPARAM (past the last page"},
      {"NOFILE --type bilevel -o OUT.pbm", 1, "ZK_RESULT_FILEERROR (cannot open the file"},
      {"DIR --type bilevel -o OUT.pbm", 1, "ZK_RESULT_FILEERROR (a directory"},
      {"FIFO -o OUT.png", 1, "ZK_RESULT_FILEERROR (a stream that cannot seek: give it as -"},
      {"TEXT -o OUT.png", 1, "ZK_RESULT_BADFILEFORMAT (not a TIFF"},
      {"- -o OUT.png < TEXT", 1, "mrchost: -: ZK_RESULT_BADFILEFORMAT (not a TIFF"},
      // Bilevel output of a bilevel page shown smaller needs thresholding: refused at ReadBand.
      {"DOC --type bilevel --size 32x24 -o OUT.pbm", 1, "needs thresholding or dithering"},
      {"DOC --type bilevel --size 32x24 -o OUT.png", 1, "ZK_RESULT_INTERNALERROR"},
      {"DOC --lib LIB -o OUT.png", 1,
       "ZK_RESULT_FILEERROR (cannot load libc.so.6: it has no export CreateMrcReader)"},
      {"DOC --lib NOFILE -o OUT.png", 1, "ZK_RESULT_FILEERROR (cannot load"},
  };
  const std::string text = dir_.write("text.txt", "not a document\n");
  // A named pipe nobody writes: refused before it is opened, so nothing waits for a writer.
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TempDir outDir;
  for (const Case& c : cases) {
    for (bool existing : {false, true}) {
      std::string args = c.args;
      std::string out;
      for (auto [from, to] : {std::pair<std::string, std::string>{"NOFILE", dir_.file("none.vud")},
                              {"DOC", doc_},
                              {"DIR", dir_.path()},
                              {"FIFO", fifo},
                              {"TEXT", text},
                              {"LIB", "libc.so.6"},
                              {"OUT", outDir.file("out")}}) {
        for (size_t at = args.find(from); at != std::string::npos; at = args.find(from)) {
          args.replace(at, from.size(), to);
        }
      }
      const size_t o = args.find(outDir.file("out"));
      if (o != std::string::npos) out = args.substr(o, args.find(' ', o) - o);
      if (!out.empty() && existing) outDir.write(out.substr(outDir.path().size() + 1), "kept");
      const RenderRun r = renderWithMrchost(dir_, args);
      EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
      size_t files = 0;
      for (const auto& entry : std::filesystem::directory_iterator(outDir.path())) {
        ++files;
        EXPECT_EQ(entry.path().string(), out) << c.args << ": a file left behind";
      }
      EXPECT_EQ(files, existing && !out.empty() ? 1u : 0u) << c.args;
      if (!out.empty() && existing) {
        EXPECT_EQ(outDir.read(out.substr(outDir.path().size() + 1)), "kept") << c.args;
        std::filesystem::remove(out);
      }
    }
  }
  const RenderRun help = renderWithMrchost(dir_, "--help");
  EXPECT_EQ(help.status, 0);
}

// A render that succeeds replaces an OUT that was there, reading the document from a file or
// from standard input alike.
TEST_F(MrchostRender, ASuccessReplacesOutAndADashReadsStandardInput) {
  const std::string named = dir_.file("named.pbm"), piped = dir_.write("piped.pbm", "old");
  ASSERT_EQ(renderWithMrchost(dir_, doc_ + " --type bilevel -o " + named).status, 0);
  const RenderRun r = renderWithMrchost(dir_, "- --type bilevel -o " + piped + " < " + doc_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir_.read("piped.pbm"), dir_.read("named.pbm"));
  EXPECT_EQ(greyPixels(piped).size(), 64u * 48);
}

TEST_F(MrchostRender, ThePageInPbmAndPngAndAClipOfIt) {
  const std::string pbm = dir_.file("page.pbm"), png = dir_.file("page.png");
  const std::string clip = dir_.file("clip.pbm");
  ASSERT_EQ(renderWithMrchost(dir_, doc_ + " --type bilevel --band 7 -o " + pbm).status, 0);
  ASSERT_EQ(renderWithMrchost(dir_, doc_ + " --type bilevel -o " + png).status, 0);
  ASSERT_EQ(
      renderWithMrchost(dir_, doc_ + " --type bilevel --clip 5,9,30,20 --band 1 -o " + clip).status,
      0);
  const std::string page = greyPixels(pbm);
  ASSERT_EQ(page.size(), 64u * 48);
  EXPECT_EQ(greyPixels(png), page);
  EXPECT_EQ(greyPixels(clip), greyPixels(pbm, "30x20+5+9"));
  // Black ink is black: the page image's first byte holds set (black) pixels.
  EXPECT_NE(page.find('\0'), std::string::npos);
}

}  // namespace

namespace {

// Files ImageMagick and libtiff write, rendered at their size, equal ImageMagick's own reading.
TEST(MrchostRenderTools, FilesWrittenByImagemagickAndLibtiff) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string make;
  };
  const std::string rgb = dir.file("rgb.tif");
  const Case cases[] = {
      {"rgb.tif", "convert rose: -resize 90x70! " + rgb},
      {"grey.tif", "convert rose: -colorspace gray " + dir.file("grey.tif")},
      {"g4.tif", "convert rose: -monochrome -compress Group4 " + dir.file("g4.tif")},
      {"jpeg.tif", "convert rose: -compress jpeg " + dir.file("jpeg.tif")},
      {"g3.tif", "convert rose: -monochrome -depth 1 -compress none " + dir.file("bw.tif") +
                     " && tiffcp -c g3:2d " + dir.file("bw.tif") + " " + dir.file("g3.tif")},
      {"strips.tif", "tiffcp -r 7 " + rgb + " " + dir.file("strips.tif")},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(system((c.make + " 2>/dev/null").c_str()), 0) << c.make;
    const std::string in = dir.file(c.name), out = dir.file(std::string(c.name) + ".ppm");
    EXPECT_EQ(renderWithMrchost(dir, in + " --type rgb --band 5 -o " + out).status, 0) << c.name;
    const std::string ours = greyPixels(out), peer = greyPixels(in);
    ASSERT_FALSE(peer.empty()) << c.name;
    EXPECT_EQ(ours, peer) << c.name;
  }
}

}  // namespace
