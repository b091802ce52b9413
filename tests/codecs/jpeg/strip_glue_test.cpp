// JPEG strip glue: every output packing against djpeg over streams of every sampling, the row
// groups, the refusals, argument checks, yield aborts and allocation failures.

#include "codecs/jpeg/strip_glue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/jpegfixture.h"
#include "tests/support/tempdir.h"

namespace {

// Its low half, 5, is also expected in the output: mode 6 keeps the old low nibble of the last
// byte when the width is odd.
constexpr uint8_t kCanary = 0xA5;

// The caller's side of one strip decode, as the document readers do it.
struct Strip {
  uint32_t code = 0;  // first failing code, 0 on success
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t components = 0;
  uint32_t rowsPerRead = 0;
  std::vector<uint32_t> groups;  // rows delivered by each read
  std::vector<Bytes> planes;     // each plane's rows, stride bytes each, canary-filled first
  size_t stride = 0;
  long liveAfter = 0;  // class-0 blocks still held after the clean-up
};

size_t strideFor(int32_t mode, uint32_t width) {
  // Room beyond every packing's need, so writes past a row's end show up as lost canaries.
  return (3 * static_cast<size_t>(width) + 3) / 4 * 4 + 8;
}

// Where the glue reads the stream from: the read callback (chunk bytes per call at most), or
// memory (the stream as one piece, or split after `split` bytes into two).
struct Source {
  bool memory = false;
  // Matters only for the read callback.
  uint32_t chunk = 4096;
  // 0 means one piece, and so does a split at or beyond the stream's end.
  size_t split = 0;
};

// Runs the whole call sequence: set the buffered-image choice, start, allocate the row arrays, ask
// for the group size, read group by group, free the arrays, finish. A failure at a step goes
// through the fail lambda, so both outcomes end with a count of the blocks still held.
Strip decodeStrip(const Bytes& stream, int32_t mode, uint32_t flags = 0, Source from = {}) {
  const uint32_t chunk = from.chunk;
  Strip s;
  CountedState state;
  MemorySource source;
  source.bytes = &stream;
  source.chunk = chunk;
  IWJpegDecoder decoder;
  // The clean-up may run before the start has created anything, and on a zeroed struct it finds
  // nothing to release.
  memset(&decoder, 0, sizeof decoder);
  // Doubles as the record of whether row arrays are outstanding, which the failure path needs to
  // know.
  IwJpegRows rows = nullptr;
  // Releases in the readers' order: row arrays, then the library's memory, then the error record.
  // The live blocks are counted last, so a block that one of these steps missed shows up in
  // liveAfter.
  auto fail = [&](uint32_t code) {
    s.code = code;
    if (rows != nullptr) iw_djpegFreeRows(state, &decoder, 0, rows);
    jpeg_destroy_decompress(&decoder.cinfo);
    iw_djpegFreeErrorMgr(state, &decoder);
    s.liveAfter = state.liveBlocks();
    return s;
  };
  // Comes before the start, on a decoder that so far is only zeroed.
  uint32_t code = iw_djpegSetBufferedImage(state, &decoder, 0);
  if (code == 0 && !from.memory) {
    code = iw_djpegStart(state, &decoder, memoryRead, &source, 0, mode, 1.0, &s.width, &s.height,
                         &s.components, flags, 0, nullptr);
  } else if (code == 0) {
    const size_t first = from.split != 0 && from.split < stream.size() ? from.split : stream.size();
    // Without a split the second piece has length 0, so the glue must also accept an empty piece
    // at the end.
    const JdxMemoryStream pieces{{stream.data(), stream.data() + first},
                                 {first, stream.size() - first}};
    code = iw_djpegStartFromMemory(state, &decoder, pieces, 0, mode, 1.0, &s.width, &s.height,
                                   &s.components, flags);
  }
  if (code != 0) return fail(code);
  // The 0 asks for pointer arrays only, and the loop below aims them at the planes. Other tests
  // pass 1 and get the row memory too; the free call is given the same value as the allocation.
  if ((code = iw_djpegAllocRows(state, &decoder, 0, &rows)) != 0) return fail(code);
  if ((code = iw_djpegGetRowsPerRead(state, &decoder, &s.rowsPerRead)) != 0) return fail(code);
  const uint32_t planes = mode == 2 || mode == 3 ? 3 : 1;
  s.stride = strideFor(mode, s.width);
  s.planes.assign(planes, Bytes(s.stride * s.height, kCanary));
  for (uint32_t y = 0; y < s.height; y += s.rowsPerRead) {
    for (uint32_t p = 0; p < planes; ++p) {
      // In the last group the pointers beyond the height keep their targets from the group before.
      // If the glue wrote more rows than remain, it would spoil rows already delivered and the
      // comparison would show it.
      for (uint32_t r = 0; r < s.rowsPerRead && y + r < s.height; ++r) {
        rows[p][r] = s.planes[p].data() + (y + r) * s.stride;
      }
    }
    if ((code = iw_djpegReadRows(state, &decoder, rows)) != 0) return fail(code);
    // The decoder's count and not rowsPerRead, because the last group may be shorter.
    s.groups.push_back(decoder.rowsThisRead);
  }
  // A further read delivers nothing.
  if ((code = iw_djpegReadRows(state, &decoder, rows)) != 0) return fail(code);
  // 9999 is this helper's own code for rows delivered after the end; it differs from the codes
  // that the tests expect of the glue.
  if (decoder.rowsThisRead != 0) return fail(9999);
  iw_djpegFreeRows(state, &decoder, 0, rows);
  // Cleared so that a failing finish does not send the arrays through iw_djpegFreeRows a second
  // time.
  rows = nullptr;
  if ((code = iw_djpegFinish(state, &decoder)) != 0) return fail(code);
  // The readers' own clean-up after a finish is harmless.
  jpeg_destroy_decompress(&decoder.cinfo);
  iw_djpegFreeErrorMgr(state, &decoder);
  s.liveAfter = state.liveBlocks();
  return s;
}

// The row the packing should hold, from djpeg's decode, and which bytes it writes (the others
// must keep their canary).
struct Expected {
  Bytes bytes;
  // Only chooses the wording of a failure; the comparison itself covers every byte of the stride,
  // canaries included.
  std::vector<bool> written;
};

// Packs 8-bit grey into 4-bit pixels, byte k = pixels 2k and 2k + 1.
uint8_t nibbles(const uint8_t* grey, uint32_t width, uint32_t k, uint8_t previous) {
  // The even pixel gives the high half and the odd one the low half, each by its top four bits:
  // 0x1F and 0x2F become 0x12.
  const uint8_t left = grey[2 * k] & 0xF0;
  if (2 * k + 1 < width) return static_cast<uint8_t>(left | (grey[2 * k + 1] >> 4));
  // An odd width leaves the last low half without a pixel. With the grey 0xDF and a previous byte
  // of 0x0C the result is 0xDC, and with a previous byte of 0 it is 0xD0.
  return static_cast<uint8_t>(left | (previous & 0x0F));
}

// Builds one row of one plane from djpeg's interleaved samples. It starts as canaries throughout,
// so a byte that no case sets is a byte the glue must leave alone.
Expected expectedRow(int32_t mode, const Raster& oracle, uint32_t plane, uint32_t y,
                     size_t stride) {
  Expected e{Bytes(stride, kCanary), std::vector<bool>(stride, false)};
  const uint32_t w = oracle.width;
  const uint32_t n = oracle.channels;
  const uint8_t* row = oracle.samples.data() + static_cast<size_t>(y) * w * n;
  auto put = [&](size_t at, uint8_t value) {
    e.bytes[at] = value;
    e.written[at] = true;
  };
  switch (mode) {
    case 2:
    case 3:
      // x ^ 3 reverses the bytes within each group of four: 0, 1, 2, 3 go to 3, 2, 1, 0. At width
      // 5 the last pixel lands at byte 7, and bytes 4 to 6 must keep their canaries.
      for (uint32_t x = 0; x < w; ++x) put(mode == 2 ? x : x ^ 3, row[3 * x + plane]);
      break;
    case 4:
    case 5:
      for (uint32_t x = 0; x < w; ++x) put(mode == 4 ? x : x ^ 3, row[x]);
      break;
    case 6:
      // Mode 6 is expected to keep what was in the unfilled low half, so the canary is passed in
      // as the previous byte.
      for (uint32_t k = 0; k < (w + 1) / 2; ++k) put(k, nibbles(row, w, k, kCanary));
      break;
    case 7:
      // Mode 7 reverses the word as modes 3 and 5 do and clears the unfilled low half instead of
      // keeping it.
      for (uint32_t k = 0; k < (w + 1) / 2; ++k) put(k ^ 3, nibbles(row, w, k, 0));
      break;
    default:
      // Modes 0, 1 and 8 hold the samples as djpeg delivers them, one byte for each channel and
      // pixel.
      for (uint32_t i = 0; i < w * n; ++i) put(i, row[i]);
      break;
  }
  return e;
}

// Compares every row of every plane with the oracle, canaries included.
void expectMatches(const Strip& s, int32_t mode, const Raster& oracle) {
  ASSERT_EQ(s.code, 0u);
  // The sizes must agree before the loops, as the rows of the oracle are indexed with the strip's
  // height.
  ASSERT_EQ(s.width, oracle.width);
  ASSERT_EQ(s.height, oracle.height);
  EXPECT_EQ(s.liveAfter, 0);
  for (uint32_t p = 0; p < s.planes.size(); ++p) {
    for (uint32_t y = 0; y < s.height; ++y) {
      const Expected e = expectedRow(mode, oracle, p, y, s.stride);
      const uint8_t* got = s.planes[p].data() + y * s.stride;
      for (size_t i = 0; i < s.stride; ++i) {
        if (got[i] != e.bytes[i]) {
          // Stops at the first differing byte, since one misplaced row would otherwise report
          // thousands.
          FAIL() << "mode " << mode << " plane " << p << " row " << y << " byte " << i
                 << (e.written[i] ? " differs" : " written outside the packing") << ": got "
                 << int(got[i]) << " expected " << int(e.bytes[i]);
        }
      }
    }
  }
}

struct StreamCase {
  const char* name;
  uint32_t width, height, channels;
  const char* switches;
  // Eight times the largest vertical sampling factor: 8 for 2x1, 16 for 2x2, 32 for 1x4. A
  // sampling factor in a grey stream's header counts as well.
  uint32_t rowsPerRead;
};

// The sizes aim at the edges of the row loops: 147 = 2 x 64 + 16 + 3, widths below one block, a
// single row, a single pixel. A new case needs its group size worked out from the sampling, as the
// test checks it.
const StreamCase kStreams[] = {
    {"sampling 1x1", 61, 37, 3, "-sample 1x1", 8},
    {"sampling 2x1", 61, 37, 3, "-sample 2x1", 8},
    {"sampling 1x2", 61, 37, 3, "-sample 1x2", 16},
    {"sampling 2x2", 61, 37, 3, "-sample 2x2", 16},
    {"grey", 61, 37, 1, "-grayscale", 8},
    {"restart every row", 45, 30, 3, "-restart 1", 16},
    {"restart every 2 blocks", 45, 30, 1, "-grayscale -restart 2B", 8},
    {"optimised tables", 50, 17, 3, "-optimize", 16},
    {"quality 5", 33, 21, 3, "-quality 5", 16},
    {"RGB coded", 29, 19, 3, "-rgb", 8},
    {"width 64", 64, 20, 3, "", 16},
    {"width 147: 64-, 16- and 1-pixel splits in each row", 147, 23, 3, "", 16},
    {"width 13", 13, 9, 3, "", 16},
    {"width 5", 5, 3, 1, "-grayscale", 8},
    {"one pixel", 1, 1, 3, "", 16},
    // Chroma rows of 2 samples are repeated by the library, of 3 filtered.
    {"width 4, sampling 2x2", 4, 6, 3, "-sample 2x2", 16},
    {"width 5, sampling 2x2", 5, 6, 3, "-sample 2x2", 16},
    {"width 4, sampling 2x1", 4, 6, 3, "-sample 2x1", 8},
    {"width 6, sampling 2x1", 6, 7, 3, "-sample 2x1", 8},
    {"one row, sampling 2x2", 70, 1, 3, "-sample 2x2", 16},
    {"width 1000, sampling 2x1", 1000, 33, 3, "-sample 2x1", 8},
    {"width 999, 70 rows, sampling 2x2", 999, 70, 3, "-sample 2x2 -quality 95", 16},
    // Grey streams: mode 5 takes the library's component rows where it can.
    {"grey, width 1000", 1000, 33, 1, "-grayscale", 8},
    {"grey, one pixel", 1, 1, 1, "-grayscale", 8},
    {"grey, sampled 2x2 in the header", 67, 35, 1, "-grayscale -sample 2x2", 16},
    // A component sampled 3 or 4 blocks high: 24 or 32 rows an MCU row (grey from YCbCr too).
    {"grey, sampled 1x3 in the header", 67, 53, 1, "-grayscale -sample 1x3", 24},
    {"grey, sampled 2x4 in the header", 67, 70, 1, "-grayscale -sample 2x4", 32},
    {"sampling 1x4", 45, 70, 3, "-sample 1x4", 32},
    {"sampling 1x3, chroma 1x1", 45, 50, 3, "-sample 1x3,1x1,1x1", 24},
};

TEST(IwDjpegDjpeg, EveryPackingMatchesDjpegOnEveryStream) {
  for (const StreamCase& c : kStreams) {
    SCOPED_TRACE(c.name);
    const Bytes stream = cjpeg(makePicture(c.width, c.height, c.channels), c.switches);
    ASSERT_FALSE(stream.empty());
    const Raster plain = djpeg(stream, "");
    // The grey packings are held against djpeg's own grey output, so a colour stream needs both
    // oracles.
    const Raster grey = djpeg(stream, "-grayscale");
    ASSERT_EQ(plain.width, c.width);
    ASSERT_EQ(grey.channels, 1u);
    for (int32_t mode = 0; mode <= 8; ++mode) {
      SCOPED_TRACE(mode);
      const bool planes = mode == 2 || mode == 3;
      // Separate planes exist only for three-component streams; StreamsAndPackingsTheGlueRefuses
      // covers the grey ones.
      if (planes && c.channels != 3) continue;
      for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "from memory" : "through the read callback");
        const Strip s = decodeStrip(stream, mode, 0, Source{memory});
        // The count is the stream's own, so a colour stream reports 3 even when it is decoded into
        // a grey packing.
        EXPECT_EQ(s.components, c.channels);
        EXPECT_EQ(s.rowsPerRead, c.rowsPerRead);
        expectMatches(s, mode, mode >= 4 && mode <= 7 ? grey : plain);
      }
    }
  }
}

TEST(IwDjpegDjpeg, LastGroupDeliversOnlyTheRemainingRows) {
  const Bytes stream = cjpeg(makePicture(20, 37, 3), "-sample 2x2");
  const Strip s = decodeStrip(stream, 3);
  ASSERT_EQ(s.code, 0u);
  // 37 rows with 16 to a group leave 5 for the last read.
  EXPECT_EQ(s.groups, (std::vector<uint32_t>{16, 16, 5}));
}

TEST(IwDjpegDjpeg, DeliveredInSmallPiecesDecodesTheSame) {
  const Bytes stream = cjpeg(makePicture(90, 40, 3), "-restart 1");
  // Seven bytes a call make the source run dry again and again, in the headers as well as in the
  // scan data with its restart markers.
  expectMatches(decodeStrip(stream, 1, 0, Source{false, 7}), 1, djpeg(stream, ""));
}

TEST(IwDjpegDjpeg, TablesStreamBeforeTheStripDecodesAsOneImage) {
  const Bytes stream = cjpeg(makePicture(40, 24, 3), "");
  const SplitStream split = splitTables(stream);
  Bytes joined = split.tables;
  joined.insert(joined.end(), split.image.begin(), split.image.end());
  const Raster oracle = djpeg(stream, "");
  expectMatches(decodeStrip(joined, 3), 3, oracle);
  // From memory the tables and the strip are two pieces; a piece boundary anywhere else in the
  // stream (inside a marker, inside the entropy-coded data) reads the same.
  for (size_t at :
       {split.tables.size(), size_t{1}, size_t{3}, split.tables.size() + 5, joined.size() - 1}) {
    // Position 1 falls between the two bytes of the SOI, 3 inside the marker after it, and the
    // last one between the two bytes of the EOI.
    SCOPED_TRACE(at);
    expectMatches(decodeStrip(joined, 3, 0, Source{true, 4096, at}), 3, oracle);
  }
}

TEST(IwDjpegDjpeg, AStreamCutShortEndsAsTheReadCallbackEndsIt) {
  // The library's premature-end handling completes the image the same way whichever source
  // ran dry: the same rows, the same answer.
  const Bytes stream = cjpeg(makePicture(70, 48, 3), "-sample 2x2");
  const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
  const Strip callback = decodeStrip(cut, 3);
  const Strip memory = decodeStrip(cut, 3, 0, Source{true});
  // Running out of data is only a warning in the library, so half a stream still counts as a
  // success.
  ASSERT_EQ(callback.code, 0u);
  EXPECT_EQ(memory.code, callback.code);
  // Compares whole planes, so the rows filled in after the end of the data must be the same for
  // both sources as well.
  EXPECT_EQ(memory.planes, callback.planes);
  EXPECT_EQ(memory.liveAfter, 0);
}

TEST(IwDjpegDjpeg, NoColourConversionDeliversTheStoredSamples) {
  // An RGB-coded stream is stored as RGB: unconverted equals converted.
  const Bytes rgb = cjpeg(makePicture(29, 19, 3), "-rgb");
  expectMatches(decodeStrip(rgb, 1, 0x08), 1, djpeg(rgb, ""));
  // A YCbCr stream's first stored component is its luminance, which is djpeg's grey output;
  // the glue still reports three components.
  const Bytes ycc = cjpeg(makePicture(29, 19, 3), "-sample 2x2");
  // Plane 0 of the unconverted decode is the stored first component, which lets djpeg's grey
  // output serve as its oracle. Only the first width bytes of each row are compared.
  const Strip s = decodeStrip(ycc, 2, 0x10);
  ASSERT_EQ(s.code, 0u);
  EXPECT_EQ(s.components, 3u);
  const Raster grey = djpeg(ycc, "-grayscale");
  for (uint32_t y = 0; y < s.height; ++y) {
    EXPECT_EQ(0, memcmp(s.planes[0].data() + y * s.stride, grey.samples.data() + y * grey.width,
                        grey.width))
        << y;
  }
  // Grey streams may go unconverted into the grey packings.
  const Bytes g = cjpeg(makePicture(21, 9, 1), "-grayscale");
  // Both flag bits used above are set together here; for a grey stream there is no colour to
  // convert, so the result stays djpeg's grey.
  expectMatches(decodeStrip(g, 7, 0x18), 7, djpeg(g, "-grayscale"));
}

// ---- refusals ----

Bytes cmykStream() {
  TempDir dir;
  const Raster picture = makePicture(24, 16, 3);
  // The size in this header must follow makePicture's 24 x 16 above, or the samples would not
  // match what it announces.
  std::string header = "P6\n24 16\n255\n";
  std::string text = header + std::string(picture.samples.begin(), picture.samples.end());
  dir.write("in.ppm", text);
  // cjpeg does not write CMYK, so ImageMagick's convert makes this stream.
  const std::string command = "/usr/bin/convert '" + dir.file("in.ppm") + "' -colorspace CMYK '" +
                              dir.file("out.jpg") + "' 2>/dev/null";
  // A missing or failing tool gives an empty stream, which the caller asserts against; otherwise
  // the CMYK cases would be testing empty input.
  if (std::system(command.c_str()) != 0) return {};
  const std::string bytes = dir.read("out.jpg");
  return Bytes(bytes.begin(), bytes.end());
}

TEST(IwDjpegRefusals, StreamsAndPackingsTheGlueRefuses) {
  const Raster picture = makePicture(40, 24, 3);
  const Bytes baseline = cjpeg(picture, "");
  const SplitStream split = splitTables(baseline);
  Bytes twoTables = split.tables;
  twoTables.insert(twoTables.end(), split.tables.begin(), split.tables.end());
  const Bytes cmyk = cmykStream();
  ASSERT_FALSE(cmyk.empty());
  const Bytes grey = cjpeg(makePicture(16, 16, 1), "-grayscale");
  // 40000 pixels are within what the library itself accepts (65500), so the expected 2 is the
  // glue's own limit and not a library error.
  const Bytes wide = cjpeg(makeFlat(40000, 8, 1, 100), "-grayscale");
  ASSERT_FALSE(wide.empty());
  struct Case {
    const char* name;
    Bytes stream;
    int32_t mode;
    uint32_t flags;
    uint32_t code;
  };
  // The refusals of a packing, a colour model or a width share the code 2, while the stream errors
  // keep the numbers of the decompressor layer, such as 41, 51 and 53.
  const Case cases[] = {
      {"progressive", cjpeg(picture, "-progressive"), 3, 0, 6},
      {"arithmetic", cjpeg(picture, "-arithmetic"), 3, 0, 1},
      {"CMYK", cmyk, 1, 0, 2},
      {"CMYK in a grey packing", cmyk, 5, 0, 2},
      {"empty", {}, 3, 0, 41},
      {"tables only", split.tables, 3, 0, 41},
      {"two tables-only streams", twoTables, 3, 0, 51},
      {"not a JPEG stream", Bytes(100, 0x42), 3, 0, 53},
      {"40000 pixels wide", wide, 4, 0, 2},
      {"planes from a grey stream", grey, 3, 0, 2},
      {"byte planes from a grey stream", grey, 2, 0, 2},
      {"grey packing of unconverted colour", baseline, 5, 0x08, 2},
      {"4-bit packing of unconverted colour", baseline, 6, 0x10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool memory : {false, true}) {
      const Strip s = decodeStrip(c.stream, c.mode, c.flags, Source{memory});
      // The same code is required from both sources, so a reader can change its source without
      // changing its error handling.
      EXPECT_EQ(s.code, c.code) << (memory ? "from memory" : "through the read callback");
      EXPECT_EQ(s.liveAfter, 0);
    }
  }
}

TEST(IwDjpegRefusals, ReadCallbackFailureIsPassedThroughAndTheCleanUpLeavesNothing) {
  // Calls 1 and 16 fall in the first fill (the header), call 17 in a row read.  The readers'
  // clean-up (their row arrays, the library's destroy, iw_djpegFreeErrorMgr) releases all.
  const Bytes stream = cjpeg(makePicture(2000, 160, 3, 7), "-quality 95");
  for (uint32_t call : {1u, 16u, 17u}) {
    SCOPED_TRACE(call);
    CountedState state;
    MemorySource source;
    source.bytes = &stream;
    source.failAtCall = call;
    source.failCode = 2000;
    IWJpegDecoder decoder;
    memset(&decoder, 0, sizeof decoder);
    // Not initialised; h is read only after the start has succeeded and set it.
    uint32_t w, h, n;
    uint32_t code =
        iw_djpegStart(state, &decoder, memoryRead, &source, 0, 3, 1.0, &w, &h, &n, 0, 0, nullptr);
    // Calls 1 and 16 must already fail the start, and only call 17 may let it through to the rows.
    EXPECT_EQ(code == 0, call == 17);
    IwJpegRows rows = nullptr;
    if (code == 0) {
      ASSERT_EQ(iw_djpegAllocRows(state, &decoder, 1, &rows), 0u);
      while (code == 0 && decoder.cinfo.output_scanline < h) {
        code = iw_djpegReadRows(state, &decoder, rows);
      }
      // The glue's own rows (its interleaved rows, or the library's component rows) are
      // still held: the clean-up frees them.
      ASSERT_TRUE(decoder.rowBuffers != nullptr || decoder.componentRows != nullptr);
    }
    EXPECT_EQ(code, 2000u);
    // The failing call is also the last one: the glue does not try the source again.
    EXPECT_EQ(source.calls, call);
    if (rows != nullptr) iw_djpegFreeRows(state, &decoder, 1, rows);
    jpeg_destroy_decompress(&decoder.cinfo);
    iw_djpegFreeErrorMgr(state, &decoder);
    EXPECT_EQ(state.liveBlocks(), 0);
  }
}

TEST(IwDjpegRefusals, TruncatedStreamDecodesWithTheLibraryFill) {
  Bytes stream = cjpeg(makePicture(64, 48, 3), "");
  // Half of the bytes are gone, but the height still comes from the header and the strip is
  // delivered in full.
  stream.resize(stream.size() / 2);
  const Strip s = decodeStrip(stream, 3);
  EXPECT_EQ(s.code, 0u);
  EXPECT_EQ(s.height, 48u);
  // Stripped of its last byte only (the EOI marker's second byte), it decodes exactly.
  Bytes whole = cjpeg(makePicture(64, 48, 3), "");
  const Raster oracle = djpeg(whole, "");
  // The scan data is complete, so nothing has to be made up and the rows must equal those of the
  // whole stream.
  whole.pop_back();
  expectMatches(decodeStrip(whole, 1), 1, oracle);
}

// ---- entry contracts ----

TEST(IwDjpegEntries, NullArgumentsAre118AndReported) {
  CountedState state;
  IWJpegDecoder decoder;
  memset(&decoder, 0, sizeof decoder);
  const Bytes stream = cjpeg(makePicture(8, 8, 1), "-grayscale");
  MemorySource source;
  source.bytes = &stream;
  uint32_t w, h, n;
  EXPECT_EQ(iw_djpegStart(state, &decoder, nullptr, &source, 0, 1, 1.0, &w, &h, &n, 0, 0, nullptr),
            118u);
  EXPECT_EQ(
      iw_djpegStart(state, nullptr, memoryRead, &source, 0, 1, 1.0, &w, &h, &n, 0, 0, nullptr),
      118u);
  EXPECT_EQ(iw_djpegStart(state, &decoder, memoryRead, &source, 0, 1, 1.0, &w, nullptr, &n, 0, 0,
                          nullptr),
            118u);
  // The decoder pointer is itself checked, so even a call without one returns a code instead of
  // failing on the access.
  EXPECT_EQ(iw_djpegReadRows(state, nullptr, nullptr), 118u);
  EXPECT_EQ(iw_djpegFinish(state, nullptr), 118u);
  EXPECT_EQ(iw_djpegGetWidth(state, &decoder, nullptr), 118u);
  EXPECT_EQ(iw_djpegOpen(state, memoryRead, nullptr, &decoder), 118u);
  ASSERT_FALSE(state.reports().empty());
  // The state receives a report for the failure, with the name of the glue's function and the code
  // in its text.
  EXPECT_NE(state.reports()[0].find("iw_djpeg"), std::string::npos) << state.reports()[0];
  EXPECT_NE(state.reports()[0].find("Error: 118"), std::string::npos);
  // The arguments are checked before anything is allocated, so these calls need no clean-up.
  EXPECT_EQ(state.liveBlocks(), 0);
}

TEST(IwDjpegEntries, RowArraysFollowTheModeAndRefuseAFilledPointer) {
  CountedState state;
  const Bytes stream = cjpeg(makePicture(30, 20, 3), "-sample 2x2");
  MemorySource source;
  source.bytes = &stream;
  IWJpegDecoder decoder;
  memset(&decoder, 0, sizeof decoder);
  uint32_t w, h, n;
  ASSERT_EQ(
      iw_djpegStart(state, &decoder, memoryRead, &source, 0, 2, 1.0, &w, &h, &n, 0, 0, nullptr),
      0u);
  IwJpegRows rows = nullptr;
  ASSERT_EQ(iw_djpegAllocRows(state, &decoder, 1, &rows), 0u);
  for (int p = 0; p < 3; ++p) {
    // 16 rows a plane because of the 2x2 sampling. A row has three bytes a pixel rounded up to a
    // multiple of 4, also for a single plane: 3 * 30 = 90 gives 92.
    for (int r = 0; r < 16; ++r) {
      ASSERT_NE(rows[p][r], nullptr);
      for (int i = 0; i < 92; ++i) ASSERT_EQ(rows[p][r][i], 0) << "zero-filled, 92 bytes a row";
    }
  }
  // The pointer still holds the arrays from the call before. Overwriting it would lose them, so
  // the call is refused and the free below can still use it.
  EXPECT_EQ(iw_djpegAllocRows(state, &decoder, 1, &rows), 120u);
  EXPECT_EQ(iw_djpegFreeRows(state, &decoder, 1, rows), 0u);
  // Memory for the row arrays runs out on its third block: 1, and nothing is left behind.
  const long before = state.liveBlocks();
  rows = nullptr;
  state.failAllocation(3);
  EXPECT_EQ(iw_djpegAllocRows(state, &decoder, 1, &rows), 1u);
  EXPECT_EQ(rows, nullptr);
  // The two blocks obtained before the third one failed must have been given back.
  EXPECT_EQ(state.liveBlocks(), before);
  jpeg_destroy_decompress(&decoder.cinfo);
  iw_djpegFreeErrorMgr(state, &decoder);
  EXPECT_EQ(state.liveBlocks(), 0);
}

TEST(IwDjpegEntries, YieldAbortEndsStartAndReadWithTheCallbacksAnswer) {
  const Bytes stream = cjpeg(makePicture(40, 40, 3), "");
  for (uint32_t at : {1u, 3u, 9u, 14u, 16u}) {
    SCOPED_TRACE(at);
    CountedState state;
    // The yield callback answers 14 on its at-th call. That number has to reach the caller as it
    // is, whether the start or a row read is running at the time.
    state.abortYieldAt(at, 14);
    MemorySource source;
    source.bytes = &stream;
    IWJpegDecoder decoder;
    memset(&decoder, 0, sizeof decoder);
    uint32_t w = 0, h = 0, n = 0;
    uint32_t code =
        iw_djpegStart(state, &decoder, memoryRead, &source, 0, 3, 1.0, &w, &h, &n, 0, 0, nullptr);
    IwJpegRows rows = nullptr;
    if (code == 0) {
      code = iw_djpegAllocRows(state, &decoder, 1, &rows);
      // A failing allocation or read ends the loop by its code, so one check below serves an abort
      // in the start and one in the rows.
      while (code == 0 && decoder.cinfo.output_scanline < h) {
        code = iw_djpegReadRows(state, &decoder, rows);
      }
    }
    // If the decode made fewer than `at` yields, the code would be 0 and this would fail, so the
    // picture must stay large enough to reach 16.
    EXPECT_EQ(code, 14u);
    if (rows != nullptr) iw_djpegFreeRows(state, &decoder, 1, rows);
    jpeg_destroy_decompress(&decoder.cinfo);
    iw_djpegFreeErrorMgr(state, &decoder);
    EXPECT_EQ(state.liveBlocks(), 0);
  }
}

TEST(IwDjpegEntries, FinishBeforeTheLastRowIs67) {
  CountedState state;
  const Bytes stream = cjpeg(makePicture(30, 40, 1), "-grayscale");
  MemorySource source;
  source.bytes = &stream;
  IWJpegDecoder decoder;
  memset(&decoder, 0, sizeof decoder);
  uint32_t w, h, n;
  ASSERT_EQ(
      iw_djpegStart(state, &decoder, memoryRead, &source, 0, 4, 1.0, &w, &h, &n, 0, 0, nullptr),
      0u);
  uint32_t mcuRows = 0;
  EXPECT_EQ(iw_djpegGetMcuRows(state, &decoder, &mcuRows), 0u);
  // 40 rows of an unsampled grey stream are 40 / 8 = 5 MCU rows.
  EXPECT_EQ(mcuRows, 5u);
  // No row has been read at all. The finish fails with 67, and the caller still has to run the two
  // clean-up calls below.
  EXPECT_EQ(iw_djpegFinish(state, &decoder), 67u);
  EXPECT_EQ(decoder.rowBuffers, nullptr) << "the glue's rows are freed before the finish";
  jpeg_destroy_decompress(&decoder.cinfo);
  iw_djpegFreeErrorMgr(state, &decoder);
  EXPECT_EQ(state.liveBlocks(), 0);
}

TEST(IwDjpegEntries, PackersPlaceTheTailAsTheWordOrderSays) {
  // Width 13: pixels 8 to 12 in the second word.
  uint8_t grey[13];
  // Gives 0x1F, 0x2F and so on up to 0xDF: the high half numbers the pixel, and the low half is
  // all ones, so packing it by mistake would show.
  for (int i = 0; i < 13; ++i) grey[i] = static_cast<uint8_t>(0x10 * (i + 1) + 0x0F);
  uint8_t a[8], b[8];
  // The two buffers get different fills to tell what is kept from what is cleared.
  memset(a, 0x0C, sizeof a);
  memset(b, 0xEE, sizeof b);
  iw_djpegPackGray4A(grey, a, 13);
  iw_djpegPackGray4B(grey, b, 13);
  // Bytes run in pixel order. The thirteenth pixel, 0xDF, shares its byte with the old low half
  // 0xC, and the eighth byte is not touched.
  const uint8_t expectA[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDC, 0x0C};
  // The same bytes with each word reversed. The seventh byte moves to index 5 with its low half
  // cleared, and index 4, which belongs to no pixel, keeps its 0xEE.
  const uint8_t expectB[8] = {0x78, 0x56, 0x34, 0x12, 0xEE, 0xD0, 0xBC, 0x9A};
  EXPECT_EQ(0, memcmp(a, expectA, 8));
  EXPECT_EQ(0, memcmp(b, expectB, 8));
}

}  // namespace
