// Wavelet-coded VUDA layers from docwriter, decoded through the reader as a host decodes them:
// the grey background and the RGB foreground equal the plain transcription of the decoder's
// last steps (grey 0 black, as the document layer's two inversions and the reader's leave it),
// and every kind of damage to the stream reaches the host as ZK_RESULT_BADFILEFORMAT.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imagelib/pixr.h"
#include "reader/host/mrc_decoder.h"
#include "reader/images/image.h"
#include "tests/support/memstream.h"
#include "tests/support/wavelet_reference.h"
#include "tools/docwriter/docwriter.h"

namespace {

// Reads through the image's memory layout: a one-channel image holds its samples itself, one of
// several channels keeps a separate image for each.
uint8_t sample(pixr* p, int32_t c, int32_t x, int32_t y) {
  pixr* ch = p->channelCount == 1 ? p : p->channels[c];
  // The frame is a border on every side, so the first sample lies that many rows down and that
  // many bytes in.
  const uint8_t* start = ch->data + int64_t{ch->frame} * ch->bytesPerLine + ch->frame;
  // Bytes lie in reverse order within each 32-bit word: x = 0 is at byte 3, x = 5 at byte 6.
  return start[int64_t{y} * ch->bytesPerLine + (x ^ 3)];
}

// A source picture with its encoder settings, kept together because the page and the reference
// must be encoded alike for their pixels to agree.
struct Layer {
  waveenc::Picture picture;
  int32_t levels;
  int32_t stripRows;
};

// Builds one page with an all-zero 128 x 96 page image between the two wavelet layers; mm selects
// big-endian output.
docwriter::Document pageOf(const Layer& back, const Layer& fore, bool mm) {
  docwriter::Document doc;
  doc.kind = docwriter::Kind::kVuda3;
  doc.bigEndian = mm;
  docwriter::Page p;
  p.image.width = 128;
  p.image.height = 96;
  p.image.rowsPerStrip = 96;
  p.image.strips =
      docwriter::rawStrips(128, 96, 1, 1, 96, [](uint32_t, uint32_t) -> uint8_t { return 0; });
  docwriter::Image bg = docwriter::waveletImage(back.picture, back.levels, back.stripRows);
  // Document layers count from 1 and the reader's from 0, so 1 and 3 here are decoded as 0 and 2.
  bg.layer = 1;
  bg.xResolution = bg.yResolution = {150, 1};
  docwriter::Image fg = docwriter::waveletImage(fore.picture, fore.levels, fore.stripRows);
  fg.layer = 3;
  fg.xResolution = fg.yResolution = {100, 1};
  // The damage test picks the foreground as layers[1], so this order matters.
  p.layers = {bg, fg};
  doc.pages = {p};
  return doc;
}

// Returns void because a failing ASSERT leaves only this function; callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void openFirstPage(MrcDecoder& reader, MemStream& stream) {
  ASSERT_EQ(reader.Init(), 1);
  uint16_t pages = 0;
  ASSERT_EQ(reader.OpenDocument(&stream, &pages), ZK_RESULT_OK);
  ASSERT_EQ(reader.OpenPage(0), ZK_RESULT_OK);
}

TEST(WaveletLayers, DecodeThroughTheReaderAsTheTranscription) {
  // Neither height is a multiple of its strip rows: 45 = 2 x 20 + 5 and 30 = 2 x 12 + 6.
  const Layer back{waveenc::testPicture(61, 45, 1), 4, 20};
  const Layer fore{waveenc::testPicture(39, 30, 3), 3, 12};
  for (bool mm : {false, true}) {
    MemStream stream(docwriter::write(pageOf(back, fore, mm)).bytes);
    MrcDecoder reader;
    ASSERT_NO_FATAL_FAILURE(openFirstPage(reader, stream));
    ASSERT_EQ(reader.DecodeImage(0, 0), ZK_RESULT_OK);
    ASSERT_EQ(reader.DecodeImage(2, 0), ZK_RESULT_OK);
    struct Want {
      uint32_t layer;
      const Layer& source;
    } wants[] = {{0, back}, {2, fore}};
    for (const Want& w : wants) {
      const waveenc::Picture& pic = w.source.picture;
      // The reference decodes a fresh encoding of the same picture, without the document around
      // it.
      waveref::Pixels ref =
          waveref::decodeReference(waveenc::encodePicture(pic, w.source.levels, w.source.stripRows),
                                   pic.width, pic.height, pic.channels);
      pixr* image =
          FindHandleAs<Image>(reader.GetLayerImageDesc(w.layer, 0, false)->image)->library();
      for (int32_t c = 0; c < pic.channels; ++c) {
        for (int32_t y = 0; y < pic.height; ++y) {
          for (int32_t x = 0; x < pic.width; ++x) {
            ASSERT_EQ(sample(image, c, x, y), ref.at(c, x, y))
                << "layer " << w.layer << " channel " << c << " at " << x << "," << y;
          }
        }
      }
    }
    // The compared pixels belong to the reader's images, so these are freed only after the last
    // comparison.
    reader.FreeImages();
  }
}

// Damage to the stream of the foreground image, each at the strip's own bytes.
struct Damage {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*apply)(std::vector<uint8_t>& stream);
};

const Damage kDamage[] = {
    {"cut short", [](std::vector<uint8_t>& s) { s.resize(s.size() * 2 / 3); }},
    {"cut inside the strip header", [](std::vector<uint8_t>& s) { s.resize(40); }},
    {"version 2", [](std::vector<uint8_t>& s) { s[0] = 2; }},
    {"two components", [](std::vector<uint8_t>& s) { s[6] = 2; }},
    {"wider than the image", [](std::vector<uint8_t>& s) { s[2] += 1; }},
    {"taller than the image", [](std::vector<uint8_t>& s) { s[4] += 1; }},
    {"luma width against the image", [](std::vector<uint8_t>& s) { s[8 + 8] -= 1; }},
    {"six levels", [](std::vector<uint8_t>& s) { s[8 + 2] = 6; }},
    {"a lowest band code of 17 bits",
     [](std::vector<uint8_t>& s) {
       // Bytes 88 to 95 become FF 00 four times over; the stream must have at least 96 bytes, and
       // its length stays the same.
       for (size_t i = 88; i < 96; ++i) s[i] = (i % 2 == 0) ? 0xFF : 0x00;
     }},
};

class WaveletDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(WaveletDamage, ReachesTheHostAsBadFileFormat) {
  const Layer back{waveenc::testPicture(30, 20, 1), 2, 64};
  const Layer fore{waveenc::testPicture(39, 30, 3), 3, 12};
  docwriter::Document doc = pageOf(back, fore, false);
  // Applied after encoding and before writing, so the document is built around the already damaged
  // strip.
  GetParam().apply(doc.pages[0].layers[1].strips[0]);
  MemStream stream(docwriter::write(doc).bytes);
  MrcDecoder reader;
  ASSERT_NO_FATAL_FAILURE(openFirstPage(reader, stream));
  // The undamaged background must still decode, which ties the failure below to the foreground
  // alone.
  EXPECT_EQ(reader.DecodeImage(0, 0), ZK_RESULT_OK);
  EXPECT_EQ(reader.DecodeImage(2, 0), ZK_RESULT_BADFILEFORMAT) << GetParam().name;
  reader.FreeImages();
}

// Each table entry becomes a test of its own, so a new kind of damage needs only a new entry.
INSTANTIATE_TEST_SUITE_P(All, WaveletDamage, ::testing::ValuesIn(kDamage), waveref::CaseName());

}  // namespace
