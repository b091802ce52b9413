// The host tool on VUDA documents written by docwriter: `mrchost info --json` reports pages,
// sizes, resolutions, layer image counts and annotation counts as written.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/mrchost_run.h"
#include "tools/docwriter/docwriter.h"

namespace {

std::string run(const std::string& command) {
  return commandOutput(command);
}

std::string writeTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
  std::string path = std::string(MRC_BINARY_DIR) + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return "";
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

TEST(MrchostJson, ReportsVudaDocumentsAsWritten) {
  struct Case {
    docwriter::Kind kind;
    bool mm;
    const char* name;
    const char* expected;
  } cases[] = {
      {docwriter::Kind::kVuda2, false, "json_kind2.vud",
       "{\"fileType\":0,\"fileTypeName\":\"VUDA kind "
       "2\",\"pageCount\":2,\"pages\":[{\"page\":0,\"width\":64,\"height\":48,\"xResolution\":"
       "300,\"yResolution\":300,\"imageCounts\":[0,1,0,0,2],\"annotationCount\":2},{\"page\":1,"
       "\"width\":80,"
       "\"height\":40,\"xResolution\":200,\"yResolution\":200,\"imageCounts\":[0,1,0,0,0],"
       "\"annotationCount\":0}]}\n"},
      {docwriter::Kind::kVuda3, true, "json_kind3_mm.vud",
       "{\"fileType\":7,\"fileTypeName\":\"VUDA kind "
       "3\",\"pageCount\":2,\"pages\":[{\"page\":0,\"width\":64,\"height\":48,\"xResolution\":"
       "300,\"yResolution\":300,\"imageCounts\":[1,1,1,0,1],\"annotationCount\":2},{\"page\":1,"
       "\"width\":80,"
       "\"height\":40,\"xResolution\":200,\"yResolution\":200,\"imageCounts\":[0,1,0,0,0],"
       "\"annotationCount\":0}]}\n"},
  };
  for (const Case& c : cases) {
    std::string path =
        writeTemp(docwriter::write(docwriter::sampleDocument(c.kind, c.mm)).bytes, c.name);
    ASSERT_FALSE(path.empty());
    std::string out = run(std::string(MRC_BINARY_DIR) + "/bin/mrchost info --json " + path);
    EXPECT_EQ(out, c.expected) << c.name;
  }

  // A document of three pages whose sizes, resolutions and annotations differ.
  docwriter::Document doc;
  doc.kind = docwriter::Kind::kVuda3;
  doc.pagesPerBlock = 2;
  for (uint32_t p = 0; p < 3; ++p) {
    docwriter::Page page;
    page.image.width = 100 + p;
    page.image.height = 50 + p;
    page.image.xResolution = {200 + 100 * p, 1};
    page.image.yResolution = {100 + 100 * p, 1};
    page.image.strips = docwriter::rawStrips(100 + p, 50 + p, 1, 1, 0,
                                             [](uint32_t, uint32_t) -> uint8_t { return 0; });
    page.annotations.resize(p);
    doc.pages.push_back(page);
  }
  std::string path = writeTemp(docwriter::write(doc).bytes, "json_three.vud");
  std::string out = run(std::string(MRC_BINARY_DIR) + "/bin/mrchost info --json " + path);
  EXPECT_EQ(out,
            "{\"fileType\":7,\"fileTypeName\":\"VUDA kind "
            "3\",\"pageCount\":3,\"pages\":[{\"page\":0,\"width\":100,\"height\":50,"
            "\"xResolution\":200,\"yResolution\":100,\"imageCounts\":[0,1,0,0,0],"
            "\"annotationCount\":0},{\"page\":1,\"width\":101,\"height\":51,\"xResolution\":300,"
            "\"yResolution\":200,\"imageCounts\":[0,1,0,0,0],\"annotationCount\":1},{\"page\":2,"
            "\"width\":"
            "102,\"height\":52,\"xResolution\":400,\"yResolution\":300,\"imageCounts\":[0,1,0,0,"
            "0],\"annotationCount\":2}]}\n");
}

// The host tool decodes wavelet-coded layers; a cut stream answers as a damaged file.
TEST(MrchostDecode, WaveletLayers) {
  docwriter::Document doc = docwriter::waveletDocument(false);
  std::string good = writeTemp(docwriter::write(doc).bytes, "decode_wavelet.vud");
  auto& stream = doc.pages[0].layers[1].strips[0];
  stream.resize(stream.size() / 2);
  std::string cut = writeTemp(docwriter::write(doc).bytes, "decode_wavelet_cut.vud");
  ASSERT_FALSE(good.empty() || cut.empty());
  const std::string tool = std::string(MRC_BINARY_DIR) + "/bin/mrchost info --json --decode ";
  EXPECT_NE(
      run(tool + good)
          .find("\"decode\":[{\"layer\":0,\"layerName\":\"background\",\"image\":0,"
                "\"result\":\"ZK_RESULT_OK\"},{\"layer\":1,\"layerName\":\"mask\",\"image\":0,"
                "\"result\":\"ZK_RESULT_OK\"},{\"layer\":2,\"layerName\":\"foreground\","
                "\"image\":0,\"result\":\"ZK_RESULT_OK\"}]"),
      std::string::npos);
  EXPECT_NE(run(tool + cut + " 2>/dev/null")
                .find("{\"layer\":2,\"layerName\":\"foreground\",\"image\":0,"
                      "\"result\":\"ZK_RESULT_BADFILEFORMAT\"}"),
            std::string::npos);
}

}  // namespace
