// The host tool decodes TIFF-FX pages whose mask is JBIG2-coded, and tells a coding the reader
// does not provide and a damaged stream from a good one.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "jb2enc.h"
#include "jbig2/jb2.h"
#include "tests/support/tempdir.h"
#include "tests/support/tifftools.h"
#include "tools/docwriter/docwriter.h"

namespace {

std::string decodeAnswer(const std::string& path) {
  int status = 0;
  const std::string text = runCommand(
      std::string(MRC_BINARY_DIR) + "/bin/mrchost info --decode '" + path + "'", &status);
  std::smatch m;
  static const std::regex line("layer 1[^:\n]* image 0: (\\S+)");
  // A failed decode makes the tool exit with 1; the line tells the code either way.
  if (!std::regex_search(text, m, line)) return "(" + text + ")";
  return m[1].str();
}

TEST(MrchostJbig2, DecodesJbig2MasksAndTellsFailuresApart) {
  jb2enc::TextPageOptions o;
  const jb2enc::TextPage page = jb2enc::textPage(o);
  jb2enc::Bytes arithmetic;
  {
    jb2enc::Bytes region;
    jb2enc::putRegionInfo(region, {16, 16, 0, 0, 0});
    region.insert(region.end(), {0x00, 0x00, 0, 0, 0, 0, 0, 1});
    jb2enc::putSegment(arithmetic, jb2enc::header(1, kJb2ImmediateTextRegion), region);
  }
  jb2enc::Bytes cut = page.page;
  cut.resize(cut.size() / 2);
  struct Case {
    const char* name;
    jb2enc::Bytes strip;
    const char* answer;
  };
  const Case cases[] = {
      {"text page", page.page, "ZK_RESULT_OK"},
      {"arithmetic text region", arithmetic, "ZK_RESULT_NOSUPPORT"},
      {"cut in the middle", cut, "ZK_RESULT_BADFILEFORMAT"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const docwriter::Document doc =
        docwriter::jbig2Document(static_cast<uint32_t>(o.width), static_cast<uint32_t>(o.height),
                                 {page.dictionary}, c.strip, false, false);
    const std::string path = dir.file(std::string(c.name) + ".tif");
    const docwriter::Written w = docwriter::write(doc);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(w.bytes.data()),
               static_cast<std::streamsize>(w.bytes.size()));
    EXPECT_EQ(decodeAnswer(path), c.answer) << c.name;
    if (std::string(c.answer) == "ZK_RESULT_NOSUPPORT") {
      // The reader decodes JBIG2 itself: the failure line says what it lacks, not a codec.
      int status = 0;
      const std::string text = runCommand(
          std::string(MRC_BINARY_DIR) + "/bin/mrchost info --decode '" + path + "' 2>&1", &status);
      EXPECT_NE(text.find("for a JBIG2 layer: arithmetic coding"), std::string::npos) << text;
      EXPECT_EQ(text.find("host codec"), std::string::npos) << text;
    }
  }
}

}  // namespace
