// The wavelet decoder: streams worked out bit by bit from the format's rules (the lowest band's
// JPEG DC codes and byte stuffing, symbol nibbles, descendant orders, zerotrees, continue
// nibbles, the 16-bit bounds), pictures through the test encoder compared with a plain
// transcription of the inverse transform, the conversion's corner values, and every refusal:
// versions, headers that contradict the image or themselves, truncation, memory, yield.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/wavelet/wavelet.h"
#include "imagelib/pixr.h"
#include "tests/support/jpegfixture.h"
#include "tests/support/wavelet_reference.h"
#include "tools/waveenc/waveenc.h"

namespace {

struct Source {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

// The stream in memory; a read past its end is a truncated stream.
uint32_t readMemory(IPWState*, void* handle, void* buffer, uint32_t count) {
  auto* s = static_cast<Source*>(handle);
  if (count > s->bytes->size() - s->at) return kIpDecodeError;
  memcpy(buffer, s->bytes->data() + s->at, count);
  s->at += count;
  return kIpOk;
}

struct Decoded {
  uint32_t code = 0;
  pixr* image = nullptr;
  size_t consumed = 0;
};

Decoded decode(CountedState& state, const std::vector<uint8_t>& bytes, pixr* given = nullptr) {
  Source s{&bytes};
  Decoded d;
  d.image = given;
  d.code = iw_dwaveDecodeToPixr(state, readMemory, &s, &d.image);
  d.consumed = s.at;
  return d;
}

// The code of a decode whose image is not looked at.
uint32_t codeOf(CountedState& state, const std::vector<uint8_t>& bytes) {
  Decoded d = decode(state, bytes);
  w_destroyPixr(state, &d.image);
  return d.code;
}

uint8_t pixelOf(pixr* image, int32_t c, int32_t x, int32_t y) {
  pixr* ch = image->channelCount == 1 ? image : image->channels[c];
  const uint8_t* start = ch->data + int64_t{ch->frame} * ch->bytesPerLine + ch->frame;
  return start[int64_t{y} * ch->bytesPerLine + (x ^ 3)];
}

using waveref::huffmanBytes;

// Bytes from bits in the order the symbol reader takes them: each byte from its least
// significant bit up, the last byte padded with 0 bits.
std::vector<uint8_t> symbolBytes(const std::string& bits) {
  std::vector<uint8_t> out;
  uint32_t acc = 0, n = 0;
  for (char ch : bits) {
    if (ch != '0' && ch != '1') continue;
    acc |= uint32_t(ch == '1') << n;
    if (++n == 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc = n = 0;
    }
  }
  if (n != 0) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

const std::vector<uint8_t> kSeparator = {0xF3, 0xF3, 0xF3, 0x00};

// An 80-byte strip header; sizes[c] lists W and H of each level.
struct StripFields {
  int32_t planes = 1;
  int32_t levels[3] = {1, 1, 1};
  int32_t lowest[3] = {};
  std::vector<std::pair<int32_t, int32_t>> sizes[3];
  int32_t dc[3] = {};
  int32_t threshold[3] = {};
};

std::vector<uint8_t> stripHeader(const StripFields& f) {
  std::vector<uint8_t> b(80, 0);
  b[0] = static_cast<uint8_t>(f.planes);
  for (int32_t c = 0; c < 3; ++c) {
    b[2 + c] = static_cast<uint8_t>(f.levels[c]);
    b[5 + c] = static_cast<uint8_t>(f.lowest[c]);
    for (size_t l = 0; l < f.sizes[c].size(); ++l) {
      b[8 + 5 * c + l] = f.sizes[c][l].first & 0xFF;
      b[23 + 5 * c + l] = (f.sizes[c][l].first >> 8) & 0xFF;
      b[38 + 5 * c + l] = f.sizes[c][l].second & 0xFF;
      b[53 + 5 * c + l] = (f.sizes[c][l].second >> 8) & 0xFF;
    }
    b[68 + c] = f.dc[c] & 0xFF;
    b[71 + c] = (f.dc[c] >> 8) & 0xFF;
    b[74 + c] = f.threshold[c] & 0xFF;
    b[77 + c] = (f.threshold[c] >> 8) & 0xFF;
  }
  return b;
}

// Expected grey pixels of one strip's coefficient plane through the plain transcription.
waveref::Pixels expectedGrey(const waveenc::Plane& plane, int32_t levels) {
  waveenc::PictureStream s;
  s.strips.push_back({{}, {plane}});
  s.levels.push_back({levels});
  return waveref::decodeReference(s, plane.width, plane.height, 1);
}

void expectImage(pixr* image, const waveref::Pixels& want, int32_t rows, const char* what) {
  ASSERT_NE(image, nullptr) << what;
  for (int32_t c = 0; c < want.channels; ++c) {
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < want.width; ++x) {
        ASSERT_EQ(pixelOf(image, c, x, y), want.at(c, x, y))
            << what << ": channel " << c << " at " << x << "," << y;
      }
    }
  }
}

// ---- streams worked out by hand ----

// 8 x 8, one level, the lowest band all 64: the low bytes are 64 (category 7, "11110", extra
// bits 1000000) then fifteen differences 0 ("00"); the high bytes are 0 (difference -64,
// category 7, extra bits 0111111) then fifteen 0.  Each pass of the synthesis has a gain of
// 23171 / 32768 for a constant low band, so every pixel is 32.
TEST(WaveletHandStreams, ConstantLowBandHalvesThroughOneLevel) {
  std::vector<uint8_t> s = waveenc::streamHeader(8, 8, 1, 1);
  StripFields f;
  f.sizes[0] = {{8, 8}};
  append(s, stripHeader(f));
  std::string bits = "11110 1000000";
  for (int i = 0; i < 15; ++i) bits += " 00";
  bits += " 11110 0111111";
  for (int i = 0; i < 15; ++i) bits += " 00";
  append(s, huffmanBytes(bits));
  append(s, kSeparator);
  CountedState state;
  Decoded d = decode(state, s);
  ASSERT_EQ(d.code, 0u);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(pixelOf(d.image, 0, x, y), 32) << x << "," << y;
  }
  EXPECT_EQ(d.consumed, s.size());
  w_destroyPixr(state, &d.image);
  EXPECT_EQ(state.liveBlocks(), 0);
}

// The lowest band of an 8 x 8 one-level plane holds 255 at (1, 0): difference 0 ("00"), then
// 255 (category 8, "111110", extra 11111111), so the second byte is 0xFF and must come
// stuffed; a run of 0xFF fill bytes before the stuffing zero is the same data byte.
TEST(WaveletHandStreams, StuffedFfBytesInTheLowBand) {
  std::string bits = "00 111110 11111111 111110 00000000";
  for (int i = 0; i < 13; ++i) bits += " 00";
  for (int i = 0; i < 16; ++i) bits += " 00";
  std::vector<uint8_t> ll = huffmanBytes(bits);
  ASSERT_EQ(ll[1], 0xFF);
  ASSERT_EQ(ll[2], 0x00);
  waveenc::Plane plane{8, 8, std::vector<int16_t>(64, 0)};
  plane.at(1, 0) = 255;
  const waveref::Pixels want = expectedGrey(plane, 1);
  for (int fills : {0, 1, 3}) {
    std::vector<uint8_t> data = ll;
    data.insert(data.begin() + 1, fills, 0xFF);
    std::vector<uint8_t> s = waveenc::streamHeader(8, 8, 1, 1);
    StripFields f;
    f.sizes[0] = {{8, 8}};
    append(s, stripHeader(f));
    append(s, data);
    append(s, kSeparator);
    CountedState state;
    Decoded d = decode(state, s);
    ASSERT_EQ(d.code, 0u) << fills;
    expectImage(d.image, want, 8, "stuffed");
    w_destroyPixr(state, &d.image);
  }
}

// A marker (0xFF, more 0xFF perhaps, then a byte neither 0 nor 0xFF) before the lowest band's
// codes of an 8 x 8 one-level plane is dropped, and eight zero bits stand in for it: four
// codes "00" (difference 0).  Twelve more finish the low bytes; the high bytes are fifteen 0
// and then +1 ("010", extra 1), so the band is 0 but for 256 at (3, 3): had the marker given
// more or fewer bits, or been taken as data, the 1 would land elsewhere.  The codes take two
// bits or little more, so the decode must read no byte beyond them ahead: the marker's bytes
// give fewer bits than data would.
TEST(WaveletHandStreams, MarkerInTheLowBandStandsForZeros) {
  std::string bits;
  for (int i = 0; i < 12 + 15; ++i) bits += " 00";
  bits += " 010 1";
  waveenc::Plane plane{8, 8, std::vector<int16_t>(64, 0)};
  plane.at(3, 3) = 256;
  const waveref::Pixels want = expectedGrey(plane, 1);
  const std::vector<std::vector<uint8_t>> markers = {{0xFF, 0xD0}, {0xFF, 0xFF, 0xFF, 0xD9}};
  for (const std::vector<uint8_t>& marker : markers) {
    std::vector<uint8_t> s = waveenc::streamHeader(8, 8, 1, 1);
    StripFields f;
    f.sizes[0] = {{8, 8}};
    append(s, stripHeader(f));
    append(s, marker);
    append(s, huffmanBytes(bits));
    append(s, kSeparator);
    CountedState state;
    Decoded d = decode(state, s);
    ASSERT_EQ(d.code, 0u) << marker.size();
    EXPECT_EQ(d.consumed, s.size()) << marker.size();
    expectImage(d.image, want, 8, "marker");
    w_destroyPixr(state, &d.image);
    EXPECT_EQ(state.liveBlocks(), 0);
  }
}

// The coefficients of the stream below.
waveenc::Plane zerotreeLuma() {
  waveenc::Plane p{4, 4, std::vector<int16_t>(16, 0)};
  p.at(0, 0) = 100;
  p.at(1, 0) = 16;
  p.at(1, 1) = -16;
  p.at(2, 0) = -16;
  p.at(3, 1) = 16;
  p.at(2, 2) = 16;
  p.at(3, 2) = -16;
  p.at(3, 3) = 16;
  return p;
}

// The lowest band of a 4 x 4 grey plane of two levels is one value, 100 (category 7, extra
// 1100100; then 0: difference -100, extra 0011011).  One pass at T = 16:
//   band 1 (0,1): nibble 1 + 3<<2 = 13 ("0 1011"): +16; the second symbol lies outside the
//     one-wide band and is dropped; its descendants (0,2) (1,2) (0,3) (1,3) column by column
//     get 3, 0, 2, 1 (nibbles 3 "0 1100" and 6 "0 0110"): -16, 0, 0, +16;
//   band 2 (1,0): a single 1 bit, two zerotrees: nothing below it is read;
//   band 3 (1,1): nibble 3 + 1<<2 = 7 ("0 1110"): -16; its descendants in zigzag order,
//     (x, y) = (2,2) (3,2) (2,3) (3,3), get 1, 3, 0, 1 (nibbles 13 "0 1011", 4 "0 0010");
//   continue nibble 0 ("0 0000"): no second pass.
TEST(WaveletHandStreams, ZerotreeSymbolsAndDescendantOrders) {
  std::vector<uint8_t> s = waveenc::streamHeader(4, 4, 1, 1);
  StripFields f;
  f.levels[0] = 2;
  f.sizes[0] = {{4, 4}, {2, 2}};
  f.threshold[0] = 16;
  append(s, stripHeader(f));
  append(s, huffmanBytes("11110 1100100 11110 0011011"));
  append(s, kSeparator);
  append(s, symbolBytes("0 1011  0 1100  0 0110  1  0 1110  0 1011  0 0010  0 0000"));
  const waveenc::Plane plane = zerotreeLuma();
  CountedState state;
  Decoded d = decode(state, s);
  ASSERT_EQ(d.code, 0u);
  EXPECT_EQ(d.consumed, s.size());
  expectImage(d.image, expectedGrey(plane, 2), 4, "zerotrees");
  w_destroyPixr(state, &d.image);
  EXPECT_EQ(state.liveBlocks(), 0);
}

// Colour, 4 x 4: Y as above but its bit planes end after one pass with a continue 0 in the
// middle of a byte; Cb (2 x 2, one level, lowest band 128 + 10) starts with the next bit: T = 8,
// band 1 +8 (nibble 1 + 2<<2 = 9, "0 1001"), band 2 -8 (3 + 2<<2 = 11, "0 1101"), band 3 a 1
// bit, continue 0; Cr has T = 2 and no pass at all.
TEST(WaveletHandStreams, ComponentsShareTheSymbolBits) {
  std::vector<uint8_t> s = waveenc::streamHeader(4, 4, 3, 1);
  StripFields f;
  f.planes = 3;
  f.levels[0] = 2;
  f.sizes[0] = {{4, 4}, {2, 2}};
  f.sizes[1] = {{2, 2}};
  f.sizes[2] = {{2, 2}};
  f.threshold[0] = 16;
  f.threshold[1] = 8;
  f.threshold[2] = 2;
  f.dc[1] = 10;  // added to Cb's lowest band
  append(s, stripHeader(f));
  // Y: 100 as above.  Cb: 128 (category 8, extra 10000000), then 0 (difference -128, extra
  // 01111111).  Cr: 120 (category 7, 1111000), then 0 (-120, extra 0000111).  The chroma
  // tables: category 7 is "1111110", category 8 "11111110".
  append(s, huffmanBytes("11110 1100100 11110 0011011  11111110 10000000 11111110 01111111"
                         "  1111110 1111000 1111110 0000111"));
  append(s, kSeparator);
  append(s, symbolBytes("0 1011  0 1100  0 0110  1  0 1110  0 1011  0 0010  0 0000"
                        "  0 1001  0 1101  1  0 0000"));
  waveenc::PictureStream ps;
  const waveenc::Plane y = zerotreeLuma();
  waveenc::Plane cb{2, 2, {138, 8, -8, 0}};
  waveenc::Plane cr{2, 2, {120, 0, 0, 0}};
  ps.strips.push_back({{}, {y, cb, cr}});
  ps.levels.push_back({2, 1, 1});
  CountedState state;
  Decoded d = decode(state, s);
  ASSERT_EQ(d.code, 0u);
  EXPECT_EQ(d.consumed, s.size());
  expectImage(d.image, waveref::decodeReference(ps, 4, 4, 3), 4, "colour");
  w_destroyPixr(state, &d.image);
}

// A 2 x 2 plane of one level whose lowest band is 100.  A DC offset of 32700 would carry it
// past 32767; a band-1 coefficient given +32767 and then +16383 would too.  Both stop at
// 32767 instead of wrapping round to a negative value.
TEST(WaveletHandStreams, CoefficientsStopAtTheEndsOfSixteenBits) {
  struct Case {
    int32_t dc, threshold;
    const char* symbols;
    std::vector<int16_t> plane;
  } cases[] = {
      {32700, 0, "", {32767, 0, 0, 0}},
      // Two passes: band 1 +T (nibble 1 + 2<<2 = 9), bands 2 and 3 a 1 bit each, then continue
      // (a 1 bit, nibble 1010), and after the second pass a continue 0.
      {0, 32767, "0 1001 1 1 1  0 1001 1 1 0 0000", {100, 32767, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> s = waveenc::streamHeader(2, 2, 1, 1);
    StripFields f;
    f.sizes[0] = {{2, 2}};
    f.threshold[0] = c.threshold;
    f.dc[0] = c.dc;
    append(s, stripHeader(f));
    append(s, huffmanBytes("11110 1100100 11110 0011011"));  // 100
    append(s, kSeparator);
    append(s, symbolBytes(c.symbols));
    CountedState state;
    Decoded d = decode(state, s);
    ASSERT_EQ(d.code, 0u);
    expectImage(d.image, expectedGrey(waveenc::Plane{2, 2, c.plane}, 1), 2, "saturated");
    w_destroyPixr(state, &d.image);
  }
}

TEST(WaveletHandStreams, VersionAndStripCount) {
  CountedState state;
  std::vector<uint8_t> v2 = waveenc::streamHeader(8, 8, 1, 1, 2);
  Decoded d = decode(state, v2);
  EXPECT_EQ(d.code, kIpIllegalVersion);
  EXPECT_EQ(d.image, nullptr);  // refused before anything was made

  // Strip count 0x80 is negative: nothing to decode, the new image is all that happens.
  std::vector<uint8_t> none = waveenc::streamHeader(8, 8, 3, -128);
  d = decode(state, none);
  EXPECT_EQ(d.code, 0u);
  ASSERT_NE(d.image, nullptr);
  EXPECT_EQ(d.image->channelCount, 3);
  EXPECT_EQ(d.image->channels[0]->width, 8);
  EXPECT_EQ(d.image->channels[0]->xRes, kWaveResolution);
  w_destroyPixr(state, &d.image);
  EXPECT_EQ(state.liveBlocks(), 0);
}

// ---- pictures through the test encoder ----

struct PictureCase {
  const char* name;
  int32_t width, height, channels, levels, stripRows;
};

const PictureCase kPictures[] = {
    {"grey one strip", 37, 29, 1, 3, 64},
    {"grey five levels", 70, 41, 1, 5, 64},
    {"grey strips of 16", 33, 28, 1, 2, 16},  // rows 12-15 shared: 28 rows from two strips
    {"grey many strips", 21, 50, 1, 4, 9},
    {"colour odd", 45, 23, 3, 3, 64},
    {"colour strips", 64, 40, 3, 4, 15},
    {"one column", 1, 12, 1, 2, 64},
    {"one row", 19, 1, 3, 1, 64},
};

class WaveletPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(WaveletPictures, DecodeAsThePlainTranscription) {
  const PictureCase& c = GetParam();
  waveenc::Picture pic = waveenc::testPicture(c.width, c.height, c.channels);
  waveenc::PictureStream ps = waveenc::encodePicture(pic, c.levels, c.stripRows);
  int32_t rows = 0;
  waveref::Pixels want = waveref::decodeReference(ps, c.width, c.height, c.channels, &rows);
  ASSERT_EQ(rows, c.height);
  CountedState state;
  Decoded d = decode(state, ps.bytes);
  ASSERT_EQ(d.code, 0u);
  EXPECT_EQ(d.consumed, ps.bytes.size());
  expectImage(d.image, want, rows, c.name);
  // The coder is lossy but close: the picture comes back within a few levels on average.
  double error = 0;
  for (int32_t ch = 0; ch < c.channels; ++ch) {
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) error += std::abs(want.at(ch, x, y) - pic.at(ch, x, y));
    }
  }
  EXPECT_LT(error / (double(c.width) * c.height * c.channels), 12.0) << c.name;
  // Into given images, framed and unframed, larger than the stream, as the document readers
  // decode.
  for (int32_t frame : {32, 0}) {
    pixr* given = nullptr;
    if (c.channels == 1) {
      ASSERT_EQ(w_createPixr(state, c.width + 5, c.height, 8, 0, 0, frame, &given), 0u);
    } else {
      ASSERT_EQ(
          w_createMultiPixr(state, c.width, c.height + 2, 8, 0, 0, frame, 3, 1, nullptr, &given),
          0u);
    }
    Decoded g = decode(state, ps.bytes, given);
    ASSERT_EQ(g.code, 0u);
    expectImage(g.image, want, rows, c.name);
    w_destroyPixr(state, &g.image);
  }
  w_destroyPixr(state, &d.image);
  EXPECT_EQ(state.liveBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(All, WaveletPictures, ::testing::ValuesIn(kPictures), waveref::CaseName());

TEST(WaveletPictures, TheFileReaderDecodesTheSame) {
  waveenc::Picture pic = waveenc::testPicture(50, 30, 3);
  waveenc::PictureStream ps = waveenc::encodePicture(pic, 3, 16);
  waveref::Pixels want = waveref::decodeReference(ps, 50, 30, 3);
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  fwrite(ps.bytes.data(), 1, ps.bytes.size(), f);
  rewind(f);
  CountedState state;
  pixr* image = nullptr;
  ASSERT_EQ(iw_dwaveDecodeFile(state, f, &image), 0u);
  expectImage(image, want, 30, "file");
  w_destroyPixr(state, &image);
  // The same file cut short.
  rewind(f);
  ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(ps.bytes.size() - 3)), 0);
  EXPECT_EQ(iw_dwaveDecodeFile(state, f, &image), kIpDecodeError);
  w_destroyPixr(state, &image);
  fclose(f);
  EXPECT_EQ(state.liveBlocks(), 0);
}

// ---- the conversion and the transform on their own ----

TEST(WaveletOutput, GreyClampsAndColourOfNeutralChroma) {
  CountedState state;
  alignas(4) uint8_t grey[4] = {};
  uint8_t* out[3] = {grey};
  const int16_t values[3] = {300, -5, 77};
  const int16_t* coef[3] = {values};
  ASSERT_EQ(i_wdWriteRows(state, 1, 4, 0, 0, 3, 1, out, coef), 0u);
  EXPECT_EQ(grey[0 ^ 3], 255);
  EXPECT_EQ(grey[1 ^ 3], 0);
  EXPECT_EQ(grey[2 ^ 3], 77);

  alignas(4) uint8_t rgb[3][4] = {};
  uint8_t* planes[3] = {rgb[0], rgb[1], rgb[2]};
  const int16_t y[2] = {100, 100}, neutral[1] = {128}, strong[1] = {400};
  const int16_t* ycc[3] = {y, neutral, neutral};
  ASSERT_EQ(i_wdWriteRows(state, 3, 4, 0, 0, 2, 1, planes, ycc), 0u);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(rgb[c][0 ^ 3], 100) << c;
  // Chroma is clamped to 255 before use: Cr 400 acts as 255 (R = 100 + 178).
  const int16_t* hot[3] = {y, neutral, strong};
  ASSERT_EQ(i_wdWriteRows(state, 3, 4, 0, 0, 2, 1, planes, hot), 0u);
  EXPECT_EQ(rgb[0][1 ^ 3], 255);
  EXPECT_EQ(rgb[1][1 ^ 3], 100 + ((-23400 * 127 + 16384) >> 15));
  state.failAllocation(1);
  EXPECT_EQ(i_wdWriteRows(state, 3, 4, 0, 0, 2, 1, planes, ycc), kIpNoMemory);
  EXPECT_EQ(state.liveBlocks(), 0);
}

// Every size from 1 to 9 in both directions (odd lengths end on a low-pass sample; lines
// shorter than 5 reflect more than once), with values that make the 16-bit pair sums wrap.
TEST(WaveletOutput, OneLevelAgreesWithThePlainTranscription) {
  CountedState state;
  uint32_t seed = 12345;
  for (int32_t w = 1; w <= 9; ++w) {
    for (int32_t h = 1; h <= 9; ++h) {
      const int32_t stride = w + 3;
      std::vector<int16_t> plane(size_t(stride) * h), want;
      for (int16_t& v : plane) {
        seed = seed * 1103515245 + 12345;
        v = static_cast<int16_t>((seed >> 8) % 5 == 0 ? (seed >> 12) : (seed >> 16) % 512);
      }
      want = plane;
      waveref::synthesiseLevel(want, stride, w, h);
      std::vector<int16_t> line(size_t(std::max(w, h)) + 32), scratch(size_t(w) * h);
      ASSERT_EQ(i_wdInverseTransform(state, w, h, stride, kWaveOddTaps, kWaveEvenTaps, line.data(),
                                     scratch.data(), plane.data()),
                0u);
      ASSERT_EQ(plane, want) << w << " x " << h;
    }
  }
}

// ---- refusals ----

struct BadHeader {
  const char* name;
  void (*change)(StripFields&);
  int32_t height = 8;  // the stream header's image height
};

StripFields goodColour() {
  StripFields f;
  f.planes = 3;
  f.levels[0] = 2;
  f.sizes[0] = {{8, 8}, {4, 4}};
  f.sizes[1] = {{4, 4}};
  f.sizes[2] = {{4, 4}};
  return f;
}

const BadHeader kBadHeaders[] = {
    {"fewer planes than components", [](StripFields& f) { f.planes = 1; }},
    {"more planes than components", [](StripFields& f) { f.planes = 4; }},
    {"no levels", [](StripFields& f) { f.levels[1] = 0; }},
    {"six levels", [](StripFields& f) { f.levels[0] = 6; }},
    {"lowest level at the top", [](StripFields& f) { f.lowest[0] = 2; }},
    {"negative lowest level", [](StripFields& f) { f.lowest[0] = -1; }},
    {"a level that does not halve",
     [](StripFields& f) {
       f.sizes[0][1] = {3, 4};
     }},
    {"a level taller than its parent",
     [](StripFields& f) {
       f.sizes[0][1] = {4, 9};
     }},
    {"luma narrower than the image",
     [](StripFields& f) {
       f.sizes[0] = {{6, 8}, {3, 4}};
     }},
    {"luma wider than the image",
     [](StripFields& f) {
       f.sizes[0] = {{10, 8}, {5, 4}};
     }},
    {"chroma too wide",
     [](StripFields& f) {
       f.sizes[1] = {{5, 4}};
     }},
    {"chroma too short",
     [](StripFields& f) {
       f.sizes[2] = {{4, 3}};
     }},
    {"chroma taller than luma",
     [](StripFields& f) {
       f.sizes[2] = {{4, 9}};
     }},
    {"a zero size",
     [](StripFields& f) {
       f.sizes[0] = {{8, 0}, {4, 0}};
     }},
    {"rows beyond the image", [](StripFields&) {}, 7},
};

class WaveletRefusals : public ::testing::TestWithParam<BadHeader> {};

TEST_P(WaveletRefusals, HeadersThatContradictAnswer12) {
  StripFields f = goodColour();
  GetParam().change(f);
  std::vector<uint8_t> s = waveenc::streamHeader(8, GetParam().height, 3, 1);
  append(s, stripHeader(f));
  s.resize(s.size() + 64, 0);  // plenty of coded data: it must not be looked at
  CountedState state;
  Decoded d = decode(state, s);
  EXPECT_EQ(d.code, kIpInternal) << GetParam().name;
  EXPECT_EQ(d.consumed, 8u + 80u) << GetParam().name;
  w_destroyPixr(state, &d.image);
  EXPECT_EQ(state.liveBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(All, WaveletRefusals, ::testing::ValuesIn(kBadHeaders),
                         waveref::CaseName());

TEST(WaveletRefusals, StreamHeadersAndJoins) {
  CountedState state;
  for (int32_t comps : {0, 2, 4, -1}) {
    std::vector<uint8_t> s = waveenc::streamHeader(8, 8, comps, 1);
    EXPECT_EQ(codeOf(state, s), kIpInternal) << comps;
  }
  for (auto [w, h] : {std::pair{0, 8}, {8, 0}, {-3, 8}}) {
    EXPECT_EQ(codeOf(state, waveenc::streamHeader(w, h, 1, 1)), kIpInternal) << w << h;
  }
  // A second strip needs four rows to share: a first strip of 3 rows cannot be joined, and
  // a second strip of 3 rows cannot join.
  for (auto [first, second] : {std::pair{3, 8}, {8, 3}}) {
    std::vector<uint8_t> s = waveenc::streamHeader(8, 12, 1, 2);
    for (int32_t rows : {first, second}) {
      waveenc::StripPlan strip;
      waveenc::ComponentPlan c;
      c.levels = 1;
      c.coefficients = waveenc::Plane{8, rows, std::vector<int16_t>(size_t(8) * rows)};
      strip.components.push_back(c);
      append(s, waveenc::encodeStrip(strip).bytes);
    }
    EXPECT_EQ(codeOf(state, s), kIpInternal) << first << " " << second;
  }
  EXPECT_EQ(state.liveBlocks(), 0);
}

TEST(WaveletRefusals, GivenImagesThatCannotTakeTheStream) {
  waveenc::Picture pic = waveenc::testPicture(20, 10, 1);
  waveenc::PictureStream ps = waveenc::encodePicture(pic, 2, 64);
  CountedState state;
  struct Given {
    int32_t width, height, depth, frame, channels;
    uint32_t code;
  } cases[] = {
      {19, 10, 8, 32, 1, kIpInternal},   // narrower than the stream
      {20, 9, 8, 32, 1, kIpInternal},    // shorter
      {20, 10, 4, 32, 1, kIpPixrDepth},  // not 8 bits
      {20, 10, 8, 32, 3, kIpPixrChannels},
  };
  for (const Given& g : cases) {
    pixr* image = nullptr;
    if (g.channels == 1) {
      ASSERT_EQ(w_createPixr(state, g.width, g.height, g.depth, 0, 0, g.frame, &image), 0u);
    } else {
      ASSERT_EQ(w_createMultiPixr(state, g.width, g.height, g.depth, 0, 0, g.frame, 3, 1, nullptr,
                                  &image),
                0u);
    }
    Decoded d = decode(state, ps.bytes, image);
    EXPECT_EQ(d.code, g.code) << g.width << "x" << g.height;
    EXPECT_EQ(d.image, image);
    w_destroyPixr(state, &image);
  }
  Source src{&ps.bytes};
  EXPECT_EQ(iw_dwaveDecodeToPixr(state, readMemory, &src, nullptr), kIpNullPointer);
  pixr* out = nullptr;
  EXPECT_EQ(iw_dwaveDecodeToPixr(state, nullptr, &src, &out), kIpNullPointer);
  EXPECT_EQ(state.liveBlocks(), 0);
}

// Cut anywhere, a stream fails with the reader's code and frees what it made; the image it
// made is handed out (it keeps the rows written so far).
TEST(WaveletRefusals, TruncatedStreamsFailAtEveryCut) {
  waveenc::Picture pic = waveenc::testPicture(24, 20, 3);
  waveenc::PictureStream ps = waveenc::encodePicture(pic, 3, 12);
  CountedState state;
  for (size_t keep = 0; keep < ps.bytes.size(); keep += (keep < 120 ? 1 : 7)) {
    std::vector<uint8_t> cut(ps.bytes.begin(), ps.bytes.begin() + static_cast<long>(keep));
    Decoded d = decode(state, cut);
    EXPECT_EQ(d.code, kIpDecodeError) << keep;
    EXPECT_EQ(d.image != nullptr, keep >= 8) << keep;
    w_destroyPixr(state, &d.image);
    ASSERT_EQ(state.liveBlocks(), 0) << keep;
  }
}

// A code of 17 bits and more (the all-ones code that the DC tables leave unused) is corrupt.
TEST(WaveletRefusals, HuffmanCodesLongerThanSixteenBits) {
  std::vector<uint8_t> s = waveenc::streamHeader(2, 2, 1, 1);
  StripFields f;
  f.sizes[0] = {{2, 2}};
  append(s, stripHeader(f));
  append(s, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00});
  append(s, kSeparator);
  CountedState state;
  Decoded d = decode(state, s);
  EXPECT_EQ(d.code, kIpDecodeError);
  w_destroyPixr(state, &d.image);
  EXPECT_EQ(state.liveBlocks(), 0);
}

TEST(WaveletRefusals, MemoryAndYield) {
  waveenc::Picture pic = waveenc::testPicture(30, 30, 3);
  waveenc::PictureStream ps = waveenc::encodePicture(pic, 3, 16);
  for (long n = 1; n <= 40; ++n) {
    CountedState state;
    state.failAllocation(n);
    Decoded d = decode(state, ps.bytes);
    EXPECT_TRUE(d.code == kIpNoMemory || d.code == 0) << n;
    w_destroyPixr(state, &d.image);
    EXPECT_EQ(state.liveBlocks(), 0) << n;
  }
  for (uint32_t at : {1u, 2u, 50u, 500u}) {
    CountedState state;
    state.abortYieldAt(at, 77);
    Decoded d = decode(state, ps.bytes);
    EXPECT_EQ(d.code, 77u) << at;
    w_destroyPixr(state, &d.image);
    EXPECT_EQ(state.liveBlocks(), 0) << at;
  }
}

}  // namespace
