// mrchost as its users run it: help and version, usage errors, failures on standard error that
// name the file and the page while the other pages are still reported, JSON failures, the
// per-layer answers of --decode, a document read from standard input, and the samples.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "faxenc.h"
#include "tests/support/tempdir.h"
#include "tools/docwriter/docwriter.h"

namespace {

struct HostRun {
  int status = -1;  // the exit status
  std::string out, err;
};

// Runs mrchost with the arguments (already quoted as needed), standard input from input when
// it is not empty.
HostRun mrchost(const TempDir& dir, const std::string& args, const std::string& input = "") {
  std::string command = std::string(MRC_BINARY_DIR) + "/bin/mrchost " + args + " >'" +
                        dir.file("out") + "' 2>'" + dir.file("err") + "'";
  if (!input.empty()) command += " <'" + input + "'";
  HostRun r;
  int status = std::system(command.c_str());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = dir.read("out");
  r.err = dir.read("err");
  return r;
}

std::string writeDoc(const TempDir& dir, const std::string& name, const docwriter::Document& doc) {
  std::vector<uint8_t> bytes = docwriter::write(doc).bytes;
  return dir.write(name, std::string(bytes.begin(), bytes.end()));
}

docwriter::Image greyPage(uint16_t bits) {
  docwriter::Image im;
  im.width = 8;
  im.height = 4;
  im.bitsPerSample = bits;
  im.photometric = docwriter::kTiffPhotometricBlackIsZero;
  im.rowsPerStrip = 4;
  im.strips =
      docwriter::rawStrips(8, 4, bits, 1, 4, [](uint32_t, uint32_t) -> uint8_t { return 0x40; });
  return im;
}

// A TIFF file of three pages whose third page has 16-bit samples.
docwriter::Document thirdPageRefused() {
  docwriter::Document doc;
  doc.kind = docwriter::Kind::kTiff;
  for (uint16_t bits : {8, 8, 16}) {
    docwriter::Page p;
    p.image = greyPage(bits);
    doc.pages.push_back(p);
  }
  return doc;
}

TEST(MrchostCli, HelpVersionAndUsageErrors) {
  TempDir dir;
  HostRun help = mrchost(dir, "--help");
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"info FILE", "--decode", "--json", "--lib PATH", "--version",
                           "Exit status", "  1  ", "  2  ", "standard input"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word << " missing from\n" << help.out;
  }
  HostRun commandHelp = mrchost(dir, "info -h");
  EXPECT_EQ(commandHelp.status, 0);
  EXPECT_NE(commandHelp.out.find("usage: mrchost info [OPTIONS] FILE"), std::string::npos);

  HostRun version = mrchost(dir, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("mrchost 0.", 0), 0u) << version.out;

  struct Case {
    const char* args;
    const char* message;
  } const cases[] = {
      {"", "usage: mrchost"},
      {"frob x.tif", "unknown command frob"},
      {"--frob", "unknown option --frob"},
      {"info", "needs one FILE"},
      {"info a.tif b.tif", "takes one FILE (given: a.tif b.tif)"},
      {"info --frob a.tif", "unknown argument --frob"},
      {"info a.tif --lib", "--lib needs a value"},
  };
  for (const Case& c : cases) {
    HostRun r = mrchost(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST(MrchostCli, AFailureNamesFileAndPageAndTheOtherPagesAreShown) {
  TempDir dir;
  std::string path = writeDoc(dir, "three.tif", thirdPageRefused());
  HostRun r = mrchost(dir, "info '" + path + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "file type: 60 (TIFF / TIFF-FX)\n"
            "pages: 3\n"
            "page 0: 8 x 4 pixels, 300 x 300 dpi, 0 annotations; images: background 1, mask 0, "
            "foreground 0, hidden 0, extra 0\n"
            "page 1: 8 x 4 pixels, 300 x 300 dpi, 0 annotations; images: background 1, mask 0, "
            "foreground 0, hidden 0, extra 0\n");
  EXPECT_EQ(r.err.rfind("mrchost: " + path + ": page 2: ZK_RESULT_NOSUPPORT (", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("16-"), std::string::npos) << r.err;

  HostRun json = mrchost(dir, "info --json '" + path + "'");
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"pageCount\":3,\"pages\":[{\"page\":0,"), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("},{\"page\":1,"), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find("{\"page\":2,\"width\""), std::string::npos) << json.out;
  const std::string failure = "{\"file\":\"" + path +
                              "\",\"page\":2,\"call\":\"OpenPage\",\"result\":"
                              "\"ZK_RESULT_NOSUPPORT\",\"code\":-2004,\"meaning\":";
  EXPECT_NE(json.out.find(",\"failures\":[" + failure), std::string::npos) << json.out;
  EXPECT_EQ(json.err.rfind(failure, 0), 0u) << json.err;

  // A library without the reader's export fails to load, as it does for render.
  HostRun noExport = mrchost(dir, "info --lib libc.so.6 '" + path + "'");
  EXPECT_EQ(noExport.status, 1);
  EXPECT_EQ(noExport.err, "mrchost: " + path +
                              ": ZK_RESULT_FILEERROR (cannot load libc.so.6: it has no export "
                              "CreateMrcReader)\n");

  HostRun missing = mrchost(dir, "info --json '" + dir.file("none.tif") + "'");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("\"result\":\"ZK_RESULT_FILEERROR\""), std::string::npos)
      << missing.err;
  EXPECT_NE(missing.out.find("\"pages\":[],\"failures\":[{"), std::string::npos) << missing.out;
}

TEST(MrchostCli, DecodeShowsEveryLayersAnswerAndFailsOnADamagedOne) {
  TempDir dir;
  faxenc::Bitmap b(64, 16);
  for (int32_t y = 0; y < b.height; ++y) {
    for (int32_t x = 0; x < b.width; ++x) b.at(x, y) = (x + y) % 5 == 0;
  }
  docwriter::Document doc = docwriter::sampleDocument(docwriter::Kind::kTiffFx, false);
  docwriter::Image& mask = doc.pages[1].image;  // the bilevel page image of page 1
  mask.width = 64;
  mask.height = 16;
  mask.rowsPerStrip = 16;
  mask.compression = docwriter::kTiffCompressionG4;
  mask.strips = {faxenc::encodeT6BrokenAt(b, 6)};
  std::string path = writeDoc(dir, "damaged.tif", doc);

  HostRun r = mrchost(dir, "info --decode '" + path + "'");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("page 0: 64 x 48 pixels"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  layer 0 (background) image 0: ZK_RESULT_OK\n"
                       "  layer 1 (mask) image 0: ZK_RESULT_OK\n"
                       "  layer 2 (foreground) image 0: ZK_RESULT_OK\n"
                       "page 1:"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n  layer 1 (mask) image 0: ZK_RESULT_BADFILEFORMAT\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "mrchost: " + path +
                       ": page 1: layer 1 (mask) image 0: ZK_RESULT_BADFILEFORMAT (the image's "
                       "coded data is damaged)\n");
}

TEST(MrchostCli, ADashReadsTheDocumentFromStandardInput) {
  TempDir dir;
  std::string path =
      writeDoc(dir, "kind3.vud", docwriter::sampleDocument(docwriter::Kind::kVuda3, false));
  HostRun named = mrchost(dir, "info --json --decode '" + path + "'");
  HostRun piped = mrchost(dir, "info --json --decode -", path);
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(named.out.find("\"fileTypeName\":\"VUDA kind 3\""), std::string::npos) << named.out;
  EXPECT_EQ(piped.out, named.out);

  std::string empty = dir.write("empty", "");
  HostRun nothing = mrchost(dir, "info -", empty);
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err.rfind("mrchost: -: ZK_RESULT_BADFILEFORMAT (", 0), 0u) << nothing.err;
}

TEST(MrchostCli, EverySampleDocumentReadsWhole) {
  TempDir dir;
  int seen = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(MRC_SOURCE_DIR) + "/samples")) {
    std::string ext = entry.path().extension().string();
    if (ext != ".vud" && ext != ".tif") continue;
    ++seen;
    HostRun r = mrchost(dir, "info --decode '" + entry.path().string() + "'");
    EXPECT_EQ(r.status, 0) << entry.path() << "\n" << r.out << r.err;
    EXPECT_EQ(r.err, "") << entry.path();
    EXPECT_NE(r.out.find("ZK_RESULT_OK"), std::string::npos) << entry.path() << "\n" << r.out;
  }
  EXPECT_GE(seen, 5);
}

}  // namespace
