// The host tool decodes a docwriter VUDA document whose images use the system's own codecs,
// and renders pages drawn by them: an LD page image and a token page image, each equal to its
// source, and a grey wavelet background under a blank page image, equal to the decoder's
// reference transcription.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/mrchost_run.h"
#include "tests/support/tempdir.h"
#include "tests/support/wavelet_reference.h"
#include "tools/docwriter/codec_images.h"
#include "tools/docwriter/docwriter.h"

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
    int status = -1;
    const std::string out =
        commandOutput(std::string(MRC_BINARY_DIR) + "/bin/mrchost info --decode " + path, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("layer 1 (mask) image 0: ZK_RESULT_OK"), std::string::npos) << out;
    EXPECT_EQ(out.find("image 0: ZK_RESULT_NO"), std::string::npos) << out;
  }
}

// A bilevel bitmap (1 black) as the grey bytes ImageMagick reads from a rendered page.
std::string greyOf(const faxenc::Bitmap& b) {
  std::string g(b.px.size(), '\0');
  for (size_t i = 0; i < b.px.size(); ++i) g[i] = b.px[i] != 0 ? '\0' : '\xff';
  return g;
}

TEST(MrchostOwnCodecs, RenderDrawsTheSourcePixels) {
  TempDir dir;
  for (bool mm : {false, true}) {
    // The LD page image alone.
    docwriter::Document ld = docwriter::ownCodecsDocument(mm);
    ld.pages[0].layers.clear();
    // The token image as the page image.
    docwriter::Document token = docwriter::ownCodecsDocument(mm);
    token.pages[0].image = token.pages[0].layers[0];
    token.pages[0].image.layer = 0;
    token.pages[0].layers.clear();
    const struct {
      const char* name;
      const docwriter::Document& doc;
      faxenc::Bitmap want;
    } cases[] = {{"ld", ld, ldenc::render(docwriter::ownCodecsCells(), 24)},
                 {"token", token, docwriter::ownCodecsTokens()}};
    for (const auto& c : cases) {
      const std::vector<uint8_t> bytes = docwriter::write(c.doc).bytes;
      const std::string in =
          dir.write(std::string(c.name) + ".vud", std::string(bytes.begin(), bytes.end()));
      const std::string out = dir.file(std::string(c.name) + ".pbm");
      const RenderRun r = renderWithMrchost(dir, in + " --type bilevel -o " + out);
      ASSERT_EQ(r.status, 0) << c.name << " " << r.err;
      EXPECT_EQ(greyPixels(out), greyOf(c.want)) << c.name << (mm ? " MM" : " II");
    }
  }
}

TEST(MrchostOwnCodecs, RenderDrawsAWaveletBackground) {
  TempDir dir;
  const waveenc::Picture picture = waveenc::testPicture(64, 40, 1);
  docwriter::Document doc;
  doc.kind = docwriter::Kind::kVuda3;
  docwriter::Page p;
  p.image.width = 64;
  p.image.height = 40;
  p.image.rowsPerStrip = 40;
  p.image.strips =
      docwriter::rawStrips(64, 40, 1, 1, 40, [](uint32_t, uint32_t) -> uint8_t { return 0; });
  docwriter::Image bg = docwriter::waveletImage(picture, 3, 16);
  bg.layer = 1;
  p.layers = {bg};
  doc.pages = {p};
  const std::vector<uint8_t> bytes = docwriter::write(doc).bytes;
  const std::string in = dir.write("wavelet.vud", std::string(bytes.begin(), bytes.end()));
  const std::string out = dir.file("wavelet.pgm");
  const RenderRun r = renderWithMrchost(dir, in + " --type gray8 -o " + out);
  ASSERT_EQ(r.status, 0) << r.err;
  // The page shows the layer's picture: the decoder's samples (the plain transcription of its
  // last steps), 0 black as the layer declares (BlackIsZero).
  const waveref::Pixels decoded =
      waveref::decodeReference(waveenc::encodePicture(picture, 3, 16), 64, 40, 1);
  EXPECT_EQ(greyPixels(out), std::string(decoded.samples.begin(), decoded.samples.end()));
}

}  // namespace
