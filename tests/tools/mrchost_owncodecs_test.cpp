// The host tool decodes a docwriter VUDA document whose images use the system's own codecs.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/docwriter/codec_images.h"

namespace {

TEST(MrchostOwnCodecs, InfoDecodeAnswersOk) {
  for (bool mm : {false, true}) {
    const std::string path =
        std::string(MRC_BINARY_DIR) + "/own_codecs" + (mm ? "_mm" : "") + ".vud";
    const std::vector<uint8_t> bytes = docwriter::write(docwriter::ownCodecsDocument(mm)).bytes;
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    std::string out;
    FILE* p =
        popen((std::string(MRC_BINARY_DIR) + "/bin/mrchost info --decode " + path).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_NE(out.find("layer 1 (mask) image 0: ZK_RESULT_OK"), std::string::npos) << out;
    EXPECT_EQ(out.find("image 0: ZK_RESULT_NO"), std::string::npos) << out;
  }
}

}  // namespace
