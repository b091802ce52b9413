// The profile reader: case-insensitive names, defaults, truncation, blanks and quotes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "tests/support/tempdir.h"

namespace {

// Checks profile lookups against a small file in a temporary directory, then the directory and
// word-size hooks of the platform layer. The second test overrides values through the hooks and
// gives them back with null or 0 before it ends.
TEST(Profile, ReadsKeysWithProfileSemantics) {
  TempDir dir;
  std::string path = dir.write("p.ini",
                               "; comment\n[Other]\nLOG=9\n[mrcDecoder]\n  log = 2 \r\n"
                               "LogFile=\"my file.log\"\nEmpty=\nLong=abcdefghij\n");
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    size_t size;
    const char* expected;
  };
  // The size includes the terminator: 5 leaves room for four characters, so abcdefghij comes back
  // as abcd, and a default is cut the same way. A key with an empty value counts as present and
  // does not fall back to dflt.
  const Case cases[] = {
      {"mrcdecoder", "LOG", "", 20, "2"},      {"MRCDECODER", "logfile", "", 40, "my file.log"},
      {"mrcDecoder", "Empty", "dflt", 20, ""}, {"mrcDecoder", "Missing", "dflt", 20, "dflt"},
      {"Nowhere", "LOG", "", 20, ""},          {"Other", "log", "", 20, "9"},
      {"mrcDecoder", "Long", "", 5, "abcd"},   {"mrcDecoder", "Missing", "longdefault", 5, "long"},
  };
  for (const Case& c : cases) {
    char buf[64];
    size_t n = plat_getProfileString(c.section, c.key, c.def, buf, c.size, path.c_str());
    EXPECT_STREQ(buf, c.expected) << c.section << "." << c.key;
    EXPECT_EQ(n, strlen(c.expected));
  }
  char buf[8];
  plat_getProfileString("mrcDecoder", "LOG", "none", buf, sizeof buf,
                        dir.file("absent.ini").c_str());
  // An absent file answers like an absent key, with the default.
  EXPECT_STREQ(buf, "none");
}

TEST(Platform, DirectoriesAndWordSizeHooks) {
  char buf[kPlatMaxPath];
  ASSERT_GT(plat_moduleDirectory(buf, sizeof buf), 0u);
  EXPECT_EQ(buf[strlen(buf) - 1], kPlatPathSeparator);
  plat_setModuleDirectoryForTest("/some/where");
  plat_moduleDirectory(buf, sizeof buf);
  EXPECT_EQ(std::string(buf), std::string("/some/where") + kPlatPathSeparator);
  EXPECT_EQ(plat_moduleDirectory(buf, 5), 0u);  // does not fit: nothing handed out
  plat_setModuleDirectoryForTest(nullptr);
  plat_setSystemDirectoryForTest("/sys/dir/");
  plat_systemDirectory(buf, sizeof buf);
  // The trailing separator is dropped here, while the module directory above gains one.
  EXPECT_STREQ(buf, "/sys/dir");
  plat_setSystemDirectoryForTest(nullptr);
  plat_forceWordSize(4);
  EXPECT_FALSE(plat_hasMultimediaWords());
  plat_forceWordSize(8);
  EXPECT_TRUE(plat_hasMultimediaWords());
  plat_forceWordSize(0);
}

}  // namespace
