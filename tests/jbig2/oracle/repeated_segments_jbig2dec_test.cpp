// Shared dictionaries repeated in a stream: the reader joins each shared object once, however
// often a strip names it.  jbig2dec is the witness that this keeps the stream's meaning: a
// stream whose dictionary segments stand several times under the same numbers draws the same
// page as the stream that holds each once, in jbig2dec and in the library alike.

#include <gtest/gtest.h>

#include "jb2enc.h"
#include "tests/jbig2/support/jbig2dec_page.h"
#include "tests/jbig2/support/page_decoders.h"
#include "tests/jbig2/support/random_content.h"

namespace {

using jb2enc::Bitmap;
using jb2enc::Bytes;

Bitmap checker(int32_t w, int32_t h, int phase) {
  Bitmap b(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) b.px[static_cast<size_t>(y) * w + x] = (x + y + phase) % 2;
  }
  return b;
}

TEST(RepeatedSegmentsJbig2dec, DictionariesNamedAgainDrawTheSamePage) {
  // Dictionary 1 holds two symbols; dictionary 2 re-exports them and adds one; the text region
  // refers to 2.
  const std::vector<Bitmap> first = {checker(5, 4, 0), checker(7, 4, 1)};
  Bytes dict1, dict2;
  jb2enc::putSegment(dict1, jb2enc::header(1, kJb2SymbolDictionary, true),
                     jb2enc::symbolDictionaryData({{first[0]}, {first[1]}}, {}));
  jb2enc::SymDictOptions second;
  second.inputCount = 2;
  second.exportFlags = {true, true, true};
  const Bitmap added = checker(3, 6, 0);
  jb2enc::putSegment(dict2, jb2enc::header(2, kJb2SymbolDictionary, true, {1}),
                     jb2enc::symbolDictionaryData({{added}}, second));
  jb2enc::PageInfo info;
  info.width = 48;
  info.height = 16;
  Bytes page;
  jb2enc::putSegment(page, jb2enc::header(3, kJb2PageInformation), jb2enc::pageInfoData(info));
  jb2enc::TextOptions o;
  jb2enc::putSegment(
      page, jb2enc::header(4, kJb2ImmediateTextRegion, false, {2}),
      jb2enc::textRegionData({48, 16, 0, 0, 0}, {{0, 2, 3}, {1, 12, 3}, {2, 24, 5}, {0, 33, 9}},
                             {first[0], first[1], added}, o));
  jb2enc::putSegment(page, jb2enc::header(5, kJb2EndOfPage), {});

  Bytes once = dict1;
  once.insert(once.end(), dict2.begin(), dict2.end());
  Bytes repeated = once;
  for (const Bytes* d : {&dict1, &dict2, &dict1, &dict2, &dict1}) {
    repeated.insert(repeated.end(), d->begin(), d->end());
  }
  once.insert(once.end(), page.begin(), page.end());
  repeated.insert(repeated.end(), page.begin(), page.end());

  const jb2test::Page peerOnce = jb2test::decodeWithJbig2dec(once);
  const jb2test::Page peerRepeated = jb2test::decodeWithJbig2dec(repeated);
  ASSERT_EQ(peerOnce.rc, 0);
  jb2test::expectSamePages(peerRepeated, peerOnce, "jbig2dec, repeated against once");
  jb2test::expectSamePages(jb2test::decodeWithLibrary(once), peerOnce, "library, once");
  jb2test::expectSamePages(jb2test::decodeWithLibrary(repeated), peerOnce, "library, repeated");
  int black = 0;
  for (uint8_t p : peerOnce.px) black += p;
  EXPECT_EQ(black, 10 + 14 + 9 + 10);
}

}  // namespace
