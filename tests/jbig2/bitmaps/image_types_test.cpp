// The pixel types of VekImage beyond packed rows: packing and unpacking, the conversions
// between tags, and image file headers (the bodies are not provided).

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "jbig2/jb2.h"
#include "platform/platform.h"
#include "tests/jbig2/support/page_decoders.h"
#include "tests/support/tempdir.h"

namespace {

struct Lib {
  std::vector<std::string> reports;
  VekState* state = jb2test::newState(&reports);
  ~Lib() { VekState_destroy(&state); }
};

int bit(const VekImage* im, int x, int y) {
  return (im->rows[y][x / 32] >> (31 - x % 32)) & 1;
}

TEST(PackAndUnpack, RoundTripPaddingAndOrigin) {
  Lib lib;
  std::mt19937 rng(7);
  for (int w : {1, 31, 32, 33, 70}) {
    VekImage* packed = nullptr;
    ASSERT_EQ(imNew(lib.state, kImTagPacked, w, 5, 5, 3, &packed), kJb2Ok);
    const int words = (w + 31) / 32;
    for (int y = 0; y < 5; ++y) {
      for (int k = 0; k < words; ++k) packed->rows[y][k] = rng();
    }
    VekImage* bytes = imUnpackBits(packed);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->tag, kImTagBilevelBytes);
    EXPECT_EQ(bytes->x0, 5);
    EXPECT_EQ(bytes->y0, 3);
    for (int y = 0; y < 5; ++y) {
      const auto* row = reinterpret_cast<const uint8_t*>(bytes->rows[y]);
      for (int x = 0; x < w; ++x) ASSERT_EQ(row[x], bit(packed, x, y)) << w << " " << x;
    }
    // Packing again gives the pixels back with the padding (random above) cleared.
    VekImage* again = imPackBits(bytes);
    ASSERT_NE(again, nullptr);
    for (int y = 0; y < 5; ++y) {
      for (int k = 0; k < words; ++k) {
        uint32_t expected = packed->rows[y][k];
        if (k == words - 1 && w % 32 != 0) expected &= ~0u << (32 - w % 32);
        ASSERT_EQ(again->rows[y][k], expected) << w;
      }
    }
    imFree(again);
    imFree(bytes);
    imFree(packed);
  }
  // A 33-pixel row whose only non-zero byte is pixel 32 (any non-zero byte is a set bit).
  VekImage* one = nullptr;
  ASSERT_EQ(imNew(lib.state, kImTagBilevelBytes, 33, 1, 0, 0, &one), kJb2Ok);
  reinterpret_cast<uint8_t*>(one->rows[0])[32] = 7;
  VekImage* p = imPackBits(one);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->rows[0][0], 0u);
  EXPECT_EQ(p->rows[0][1], 0x80000000u);
  imFree(p);
  EXPECT_EQ(imUnpackBits(one), nullptr);  // not a packed image
  imFree(one);
}

// One pixel row of any tag, as bytes.
template <typename T>
std::vector<uint8_t> raw(std::initializer_list<T> values) {
  std::vector<uint8_t> b(values.size() * sizeof(T));
  std::memcpy(b.data(), std::data(values), b.size());
  return b;
}

TEST(Conversions, ValuesByPair) {
  struct Case {
    const char* name;
    uint16_t from;
    int32_t width;  // pixels of the one row
    std::vector<uint8_t> in;
    uint16_t to;
    std::vector<uint8_t> out;
  };
  const Case cases[] = {
      {"bilevel to grey: black 0, white 255", 5, 2, raw<uint8_t>({1, 0}), 1,
       raw<uint8_t>({0, 255})},
      {"bilevel to float keeps 1 and 0", 5, 2, raw<uint8_t>({1, 0}), 2, raw<float>({1, 0})},
      {"bilevel to RGB", 5, 2, raw<uint8_t>({1, 0}), 3, raw<uint8_t>({0, 0, 0, 255, 255, 255})},
      {"bilevel to short", 5, 2, raw<uint8_t>({1, 0}), 8, raw<int16_t>({0, 255})},
      {"grey to bilevel: 0 is black", 1, 2, raw<uint8_t>({0, 7}), 5, raw<uint8_t>({1, 0})},
      {"float to bilevel: non-zero is black", 2, 2, raw<float>({0, 0.5f}), 5, raw<uint8_t>({0, 1})},
      {"RGB to bilevel: all channels 0", 3, 2, raw<uint8_t>({0, 0, 0, 0, 1, 0}), 5,
       raw<uint8_t>({1, 0})},
      {"RGB to grey by luminance", 3, 1, raw<uint8_t>({100, 50, 200}), 1, raw<uint8_t>({82})},
      {"grey to RGB repeats", 1, 1, raw<uint8_t>({9}), 3, raw<uint8_t>({9, 9, 9})},
      {"long to short: low bytes", 6, 2, raw<int32_t>({70000, -1}), 8, raw<int16_t>({4464, -1})},
      {"long to grey: low byte", 6, 2, raw<int32_t>({300, -1}), 1, raw<uint8_t>({44, 255})},
      {"float to grey: toward zero, low byte", 2, 3, raw<float>({-3.7f, 2.9f, 1e30f}), 1,
       raw<uint8_t>({253, 2, 255})},
      {"short to long", 8, 1, raw<int16_t>({-5}), 6, raw<int32_t>({-5})},
      {"float to double", 2, 1, raw<float>({0.25f}), 4, raw<double>({0.25})},
      {"RGB float to double", 9, 1, raw<float>({1, 1, 1}), 4, raw<double>({0.299 + 0.587 + 0.114})},
      {"RGB to RGB float", 3, 1, raw<uint8_t>({1, 2, 3}), 9, raw<float>({1, 2, 3})},
      {"grey to packed: 0 is a set bit", 1, 3, raw<uint8_t>({0, 5, 0}), 100,
       raw<uint32_t>({0xA0000000u})},
      {"packed to grey", 100, 3, raw<uint32_t>({0xA0000000u}), 1, raw<uint8_t>({0, 255, 0})},
  };
  for (const Case& c : cases) {
    Lib lib;
    VekImage* in = nullptr;
    ASSERT_EQ(imNew(lib.state, c.from, c.width, 1, 2, 4, &in), kJb2Ok) << c.name;
    std::memcpy(in->rows[0], c.in.data(), c.in.size());
    VekImage* out = nullptr;
    ASSERT_EQ(imConvert(in, c.to, &out), kJb2Ok) << c.name;
    EXPECT_EQ(out->tag, c.to) << c.name;
    EXPECT_EQ(out->x0, 2);
    EXPECT_EQ(out->y0, 4);
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(out->rows[0]),
                                   reinterpret_cast<uint8_t*>(out->rows[0]) + c.out.size()),
              c.out)
        << c.name;
    imFree(out);
    imFree(in);
  }
}

TEST(Conversions, TableRefusalsAndCopies) {
  const uint16_t tags[] = {1, 2, 3, 4, 5, 6, 8, 9};
  int promotions = 0;
  for (uint16_t f : tags) {
    for (uint16_t t : tags) promotions += imIsPromotion(f, t);
  }
  EXPECT_EQ(promotions, 21);  // of the 56 pairs
  EXPECT_TRUE(imIsPromotion(5, 9));
  EXPECT_FALSE(imIsPromotion(9, 5));

  Lib lib;
  VekImage* grey = nullptr;
  ASSERT_EQ(imNew(lib.state, kImTagGrey, 3, 2, 0, 0, &grey), kJb2Ok);
  reinterpret_cast<uint8_t*>(grey->rows[1])[2] = 77;
  VekImage* out = nullptr;
  // A demotion asked of imPromote is refused and reported; the process goes on.
  EXPECT_EQ(imPromote(grey, kImTagBilevelBytes, &out), kJb2Internal);
  EXPECT_EQ(lib.reports.back(), "10006: non-promotion request made to imPromote()");
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(imConvert(grey, kImTagFourBytes, &out), kJb2BadTag);
  EXPECT_EQ(imConvert(grey, 0, &out), kJb2BadTag);
  ASSERT_EQ(imConvert(grey, kImTagGrey, &out), kJb2Ok);  // the same tag: a copy
  EXPECT_NE(out->rows[0], grey->rows[0]);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(out->rows[1])[2], 77);
  imFree(out);
  imFree(grey);
}

std::string fileText(const TempDir& dir, const std::string& name) {
  return dir.read(name);
}

TEST(ImageFiles, HeadersWritten) {
  Lib lib;
  TempDir dir;
  struct Case {
    uint16_t tag;
    const char* comment;
    const char* header;
  };
  const std::string longWords(
      "one two three four five six seven eight nine ten eleven twelve thirteen fourteen");
  const std::string unbroken(75, 'x');
  const std::string unbrokenHeader = "Q1\n#" + unbroken.substr(0, 70) + "\n#xxxxx\n3 2\n";
  const Case cases[] = {
      {kImTagGrey, "made here\nsecond line", "P5\n#made here\n#second line\n3 2 255\n"},
      {kImTagRgb, nullptr, "P6\n3 2 255\n"},
      {kImTagLong, nullptr, "Q3\n3 2\n"},
      {kImTagBilevelBytes, "c", "P4\n#c\n3 2\n"},
      {kImTagPacked, "not written", "P4\n3 2\n"},
      {kImTagShort, longWords.c_str(),
       "Q4\n#one two three four five six seven eight nine ten eleven twelve\n#thirteen "
       "fourteen\n3 2\n"},
      {kImTagFloat, unbroken.c_str(), unbrokenHeader.c_str()},
  };
  for (const Case& c : cases) {
    VekImage* im = nullptr;
    ASSERT_EQ(imNew(lib.state, c.tag, 3, 2, 0, 0, &im), kJb2Ok);
    if (c.comment != nullptr) {
      ASSERT_EQ(imSetComment(im, c.comment), kJb2Ok);
    }
    const std::string path = dir.file("h.img");
    PlatFile* f = plat_fileOpen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(imWrite(im, f), kJb2Ok);
    // Saving writes the header again and stops at the body, which is not provided.
    EXPECT_EQ(imSave(im, f), kJb2NotProvided);
    ASSERT_EQ(plat_fileClose(f), 0);
    EXPECT_EQ(fileText(dir, "h.img"), std::string(c.header) + c.header) << c.tag;
    imFree(im);
  }
  VekImage* four = nullptr;
  ASSERT_EQ(imNew(lib.state, kImTagFourBytes, 1, 1, 0, 0, &four), kJb2Ok);
  PlatFile* f = plat_fileOpen(dir.file("four.img").c_str(), "wb");
  EXPECT_EQ(imWrite(four, f), kJb2BadTag);
  plat_fileClose(f);
  EXPECT_EQ(fileText(dir, "four.img"), "");
  imFree(four);
}

TEST(ImageFiles, HeadersReadAndRefused) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    uint16_t tag;
    int32_t answer;
  };
  const Case cases[] = {
      // A good header reaches the body, which is not provided.
      {"raw grey", "P5\n# a comment\n3 2\n255\n" + std::string(6, 'a'), kImTagGrey,
       kJb2NotProvided},
      {"raw bilevel, packed asked", "P4 9 2\n" + std::string(4, 'a'), kImTagPacked,
       kJb2NotProvided},
      {"plain bilevel, packed asked", "P1\n2 2\n0101", kImTagPacked, kJb2NotProvided},
      {"long image", "Q3\n2 2\n" + std::string(16, 'a'), kImTagLong, kJb2NotProvided},
      // Header faults and short bodies are refused before an image is made.
      {"body short of the header", "P5\n3 2\n255\n" + std::string(5, 'a'), kImTagGrey,
       kJb2FileError},
      {"width 0", "P5\n0 2\n255\n", kImTagGrey, kJb2FileError},
      {"sample value above 255", "P5 1 1 256\nx", kImTagGrey, kJb2FileError},
      {"not a number", "P6 3x 2 255\n", kImTagRgb, kJb2FileError},
      {"width beyond 31 bits", "P5 2147483648 1 255\n", kImTagGrey, kJb2FileError},
      // 12 * 842443544 * 1824726041 bytes are 32 once wrapped to 64 bits.
      {"body size beyond 64 bits", "Q5 842443544 1824726041\n" + std::string(64, 'a'),
       kImTagRgbFloat, kJb2FileError},
      {"header cut", "P5\n3", kImTagGrey, kJb2FileError},
      {"unknown magic", "P7\n1 1\n", kImTagGrey, kJb2FileError},
      {"long magic", "P55\n1 1\n", kImTagGrey, kJb2FileError},
      {"empty file", "", kImTagGrey, kJb2FileError},
      {"packed asked of grey", "P5\n1 1\n255\nx", kImTagPacked, kJb2BadTag},
  };
  for (const Case& c : cases) {
    Lib lib;
    const std::string path = dir.write("in.img", c.bytes);
    VekImage* im = nullptr;
    EXPECT_EQ(imLoad(lib.state, c.tag, path.c_str(), &im), c.answer) << c.name;
    EXPECT_EQ(im, nullptr) << c.name;
  }
  Lib lib;
  VekImage* im = nullptr;
  EXPECT_EQ(imLoad(lib.state, kImTagGrey, dir.file("missing.img").c_str(), &im), kJb2NullPointer);
}

TEST(ImageFiles, TokensCollectComments) {
  TempDir dir;
  const std::string path = dir.write("t.img", "  # first\n12#second\n\t34 # third\n");
  PlatFile* f = plat_fileOpen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ImComment comment{};
  char token[8];
  ASSERT_EQ(VekImage_pbmGetToken(f, token, sizeof token, &comment), kJb2Ok);
  EXPECT_STREQ(token, "12");
  ASSERT_EQ(VekImage_pbmGetToken(f, token, sizeof token, &comment), kJb2Ok);
  EXPECT_STREQ(token, "34");
  EXPECT_EQ(VekImage_pbmGetToken(f, token, sizeof token, &comment), kJb2FileError);
  EXPECT_STREQ(comment.text, " first\nsecond\n third");
  plat_fileClose(f);
  // A token longer than its buffer is refused.
  const std::string longPath = dir.write("l.img", "123456789");
  f = plat_fileOpen(longPath.c_str(), "rb");
  EXPECT_EQ(VekImage_pbmGetToken(f, token, sizeof token, nullptr), kJb2FileError);
  plat_fileClose(f);
}

}  // namespace
