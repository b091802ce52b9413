// mrchost info --json on TIFF files written by ImageMagick and tiffcp reports the pages, sizes
// and resolutions that libtiff's tiffinfo shows, and the layer image counts of a plain page.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <regex>
#include <sstream>

#include "tests/support/tempdir.h"
#include "tests/support/tifftools.h"

namespace {

struct HostPage {
  uint32_t width = 0, height = 0, xRes = 0, yRes = 0;
  std::vector<uint32_t> counts;
};

std::vector<HostPage> parsePages(const std::string& json) {
  std::vector<HostPage> pages;
  std::regex page(
      "\\{\"page\":\\d+,\"width\":(\\d+),\"height\":(\\d+),\"xResolution\":(\\d+),\"yResolution\":("
      "\\d+),"
      "\"imageCounts\":\\[(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\]");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), page); it != std::sregex_iterator();
       ++it) {
    HostPage p;
    p.width = std::stoul((*it)[1]);
    p.height = std::stoul((*it)[2]);
    p.xRes = std::stoul((*it)[3]);
    p.yRes = std::stoul((*it)[4]);
    for (int k = 5; k <= 9; ++k) p.counts.push_back(std::stoul((*it)[k]));
    pages.push_back(p);
  }
  return pages;
}

// The recipes whose pages the reader's page model shows.
std::vector<ToolRecipe> shownRecipes() {
  std::vector<ToolRecipe> shown;
  for (const ToolRecipe& r : toolRecipes()) {
    if (r.opensInReader) shown.push_back(r);
  }
  return shown;
}

class MrchostTiffinfo : public ::testing::TestWithParam<ToolRecipe> {};

TEST_P(MrchostTiffinfo, ReportsWhatTiffinfoShows) {
  const ToolRecipe& recipe = GetParam();
  TempDir dir;
  std::string error;
  std::string path = makeToolTiff(dir.path(), recipe, &error);
  ASSERT_FALSE(path.empty()) << error;
  std::vector<TiffinfoPage> info = runTiffinfo(path);
  int status = 0;
  std::string json =
      runCommand(std::string(MRC_BINARY_DIR) + "/bin/mrchost info --json '" + path + "'", &status);
  ASSERT_EQ(status, 0) << json;
  EXPECT_NE(json.find("\"fileType\":60"), std::string::npos) << json;
  EXPECT_NE(json.find("\"pageCount\":" + std::to_string(info.size()) + ","), std::string::npos)
      << json;
  std::vector<HostPage> pages = parsePages(json);
  ASSERT_EQ(pages.size(), info.size()) << json;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    EXPECT_EQ(pages[p].width, info[p].width);
    EXPECT_EQ(pages[p].height, info[p].height);
    EXPECT_EQ(pages[p].xRes, expectedResolution(info[p], false));
    EXPECT_EQ(pages[p].yRes, expectedResolution(info[p], true));
    std::vector<uint32_t> counts = expectedLayerCounts(recipe, info[p]);
    counts.resize(5, 0);
    EXPECT_EQ(pages[p].counts, counts);
  }
}

// Every layer image of such a file decodes through the host tool: the codings the reader knows
// answer ZK_RESULT_OK, the ones it hands to a host codec answer ZK_RESULT_NOSUPPORT when the host
// registered none, and then the run exits with 1.
TEST_P(MrchostTiffinfo, DecodesEveryLayerImage) {
  const ToolRecipe& recipe = GetParam();
  TempDir dir;
  std::string error;
  std::string path = makeToolTiff(dir.path(), recipe, &error);
  ASSERT_FALSE(path.empty()) << error;
  std::vector<TiffinfoPage> info = runTiffinfo(path);
  int status = 0;
  std::string text = runCommand(
      std::string(MRC_BINARY_DIR) + "/bin/mrchost info --decode '" + path + "' 2>&1", &status);
  std::regex pageLine("^page (\\d+):");
  std::regex decodeLine("^  layer \\d+ \\(\\w+\\) image \\d+: (\\S+)");
  size_t page = 0;
  int decoded = 0;
  bool refused = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, pageLine)) {
      page = std::stoul(m[1]);
    } else if (std::regex_search(line, m, decodeLine)) {
      ASSERT_LT(page, info.size());
      const std::string& scheme = info[page].compression;
      bool hostCodec = scheme == "LZW" || scheme == "AdobeDeflate" || scheme == "Deflate";
      EXPECT_EQ(m[1].str(), hostCodec ? "ZK_RESULT_NOSUPPORT" : "ZK_RESULT_OK")
          << "page " << page << " (" << scheme << "): " << line;
      refused = refused || hostCodec;
      ++decoded;
    }
  }
  EXPECT_GT(decoded, 0) << text;
  // The failure line names the compression no host codec was found for.
  if (refused) {
    EXPECT_TRUE(std::regex_search(text, std::regex("ZK_RESULT_NOSUPPORT \\(the reader does not "
                                                   "decode TIFF compression \\d+ itself and no "
                                                   "host codec is registered\\)")))
        << text;
  }
  // A layer image that did not decode makes the run fail.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), refused ? 1 : 0) << text;
}

INSTANTIATE_TEST_SUITE_P(tiffinfo, MrchostTiffinfo, ::testing::ValuesIn(shownRecipes()),
                         [](const testing::TestParamInfo<ToolRecipe>& param) {
                           return recipeTestName(param.param);
                         });

}  // namespace
