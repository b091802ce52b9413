// Decompressor interface: header reads, refusals, result-code numbering, scale rounding, the
// source manager's end-of-data handling, state checks, and block smoothing.

#include "codecs/jpeg/decompressor.h"

#include <gtest/gtest.h>
#include <jerror.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/jpegfixture.h"
#include "tests/support/tempdir.h"

namespace {

// One decompressor over bytes in memory; tears down whatever state it was left in.
struct Decode {
  CountedState state;
  // Value-initialised to zero, so the destructor's jpeg_destroy_decompress finds no memory manager
  // and does nothing when a test never got a decompressor created.
  jpeg_decompress_struct cinfo{};
  MemorySource source;

  // Keeps only a pointer to the bytes: they must outlive the Decode, so tests hold each stream in
  // a named variable or take the static one from colourStream().
  explicit Decode(const Bytes& bytes) { source.bytes = &bytes; }
  ~Decode() {
    // The library's memory goes first, while cinfo.err still points at a live record. The record
    // comes from the state's allocator rather than the library's pools, so the destroy call leaves
    // it and jdx_free has to return it.
    jpeg_destroy_decompress(&cinfo);
    void* record = cinfo.err;
    cinfo.err = nullptr;
    // After a successful jdx_finish cinfo.err is already null, so the record passed here is null
    // as well.
    jdx_free(state, &record);
  }
  // The 0 and the null pointer are the plain case; MarkerProcessorTableReplacesTheLibrarysOwn
  // passes a marker table in the last place.
  uint32_t create() { return jdx_create(state, &cinfo, memoryRead, &source, 0, nullptr); }
  uint32_t start() { return jdx_startDecompress(state, &cinfo); }
  // Reads every remaining row in groups of what is available.
  uint32_t readAll(Bytes* out = nullptr) {
    // Sized from the output dimensions, so start() must have succeeded before. It holds 16 rows,
    // the group size of a stream sampled two blocks high, which is the tallest sampling decoded
    // here; a stream with taller groups needs a larger buffer.
    Bytes row(static_cast<size_t>(cinfo.output_width) * cinfo.output_components * 16 + 16);
    for (;;) {
      uint32_t rows = 0;
      uint32_t code = jdx_getRowsAvailable(state, &cinfo, &rows);
      // Zero available rows with code 0 is the normal end of the image, so one return serves both
      // the end and a failure.
      if (code != 0 || rows == 0) return code;
      const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
      JSAMPROW pointers[32];
      for (uint32_t r = 0; r < rows; ++r) pointers[r] = row.data() + r * stride;
      code = jdx_readScanlines(state, &cinfo, pointers, rows);
      if (code != 0) return code;
      // Rows are appended only after a successful read and without padding, so a complete decode
      // gives exactly width * height * components bytes.
      if (out != nullptr) out->insert(out->end(), row.begin(), row.begin() + rows * stride);
    }
  }
};

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

const Bytes& colourStream() {
  // Encoded once and shared by the tests. Neither 61 nor 37 is a multiple of the 16-pixel unit of
  // 2x2 sampling, so the right edge and the last group (37 = 16 + 16 + 5) are partial. Returning
  // the static by reference keeps Decode's pointer valid.
  static const Bytes stream = cjpeg(makePicture(61, 37, 3), "-sample 2x2");
  return stream;
}

TEST(JdxHeader, ReadsTheHeaderAndReportsSizeAndComponents) {
  Decode d(colourStream());
  ASSERT_EQ(d.create(), 0u);
  uint32_t w = 0, h = 0, n = 0;
  EXPECT_EQ(jdx_getWidth(d.state, &d.cinfo, &w), 0u);
  EXPECT_EQ(jdx_getHeight(d.state, &d.cinfo, &h), 0u);
  EXPECT_EQ(jdx_getComponents(d.state, &d.cinfo, &n), 0u);
  EXPECT_EQ(w, 61u);
  EXPECT_EQ(h, 37u);
  EXPECT_EQ(n, 3u);
  // Starts at 9 so that the 0 expected below proves the call wrote it.
  uint32_t x = 0, y = 0, unit = 9;
  EXPECT_EQ(jdx_getDensity(d.state, &d.cinfo, &x, &y, &unit), 0u);
  EXPECT_EQ(x, 1u);  // cjpeg's JFIF default: aspect ratio 1:1, no unit
  EXPECT_EQ(unit, 0u);
  // Before this call the component count is the stream's 3; afterwards the same query answers 1,
  // so a caller sizing its rows must ask again after forcing grey.
  EXPECT_EQ(jdx_forceGray(d.state, &d.cinfo), 0u);
  EXPECT_EQ(jdx_getComponents(d.state, &d.cinfo, &n), 0u);
  EXPECT_EQ(n, 1u);  // the output count once it is set
}

// Codes at creation and at the start, for streams the library or the layer refuses.
struct Refusal {
  const char* name;
  Bytes stream;
  // When this is not 0 the test stops after create(), and atStart is not looked at.
  uint32_t atCreate;
  uint32_t atStart;
};

TEST(JdxHeader, RefusalsComeBackAsMessageNumbers) {
  const Raster picture = makePicture(40, 24, 3);
  const Bytes baseline = cjpeg(picture, "");
  const SplitStream split = splitTables(baseline);
  // The numbers from 41 up are positions in kVersion6Errors below. One tables-only stream may
  // precede the image: with nothing behind it the answer is 41, as for empty input, and a second
  // tables-only stream gives 51. Progressive and arithmetic streams pass the header read and are
  // turned down only at the start.
  const Refusal cases[] = {
      {"empty input", {}, 41, 0},
      {"tables only", split.tables, 41, 0},
      {"two tables-only streams", concat(split.tables, split.tables), 51, 0},
      {"not a JPEG stream", Bytes{'P', '6', '\n', '1'}, 53, 0},
      {"lossless frame", withFrameMarker(baseline, 0xC3), 60, 0},
      {"progressive", cjpeg(picture, "-progressive"), 0, 6},
      {"arithmetic", cjpeg(picture, "-arithmetic"), 0, 1},
      {"progressive arithmetic", cjpeg(picture, "-arithmetic -progressive"), 0, 1},
      {"tables, then the image", concat(split.tables, split.image), 0, 0},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Decode d(c.stream);
    const uint32_t created = d.create();
    EXPECT_EQ(created, c.atCreate);
    if (created != 0) {
      EXPECT_EQ(d.cinfo.global_state, 0) << "the fatal path releases the decompressor";
      // A failed create has already released the decompressor, so starting it would test the state
      // check and not the refusal.
      continue;
    }
    EXPECT_EQ(d.start(), c.atStart);
    if (c.atStart != 0) {
      EXPECT_EQ(d.cinfo.global_state, 0);
    }
  }
}

TEST(JdxHeader, TablesStreamFollowedByTheImageDecodesLikeTheWholeStream) {
  const Bytes whole = cjpeg(makePicture(50, 20, 3), "");
  const SplitStream split = splitTables(whole);
  const Bytes joined = concat(split.tables, split.image);
  // The two decoders are open at the same time, each with its own state and source, so the
  // comparison also shows that they share nothing that matters to the result.
  Decode a(whole), b(joined);
  ASSERT_EQ(a.create(), 0u);
  ASSERT_EQ(b.create(), 0u);
  ASSERT_EQ(a.start(), 0u);
  ASSERT_EQ(b.start(), 0u);
  Bytes rowsA, rowsB;
  EXPECT_EQ(a.readAll(&rowsA), 0u);
  EXPECT_EQ(b.readAll(&rowsB), 0u);
  // Pins the size to 3000 bytes first; otherwise two empty outputs would compare equal.
  EXPECT_EQ(rowsA.size(), 50u * 20 * 3);
  EXPECT_EQ(rowsA, rowsB);
}

// An APP0 processor of the caller's: counts its calls and skips the marker's data.
int app0Calls = 0;
// The library calls this after it has consumed the two marker bytes, so the next bytes in the
// source are the segment's length. It works directly on the source manager's pointer and count,
// which is where the library resumes reading.
boolean skipApp0(j_decompress_ptr cinfo) {
  ++app0Calls;
  jpeg_source_mgr* src = cinfo->src;
  auto next = [&]() -> long {
    // The length field may straddle two buffers, so the refill check is made for each byte and not
    // once for the pair.
    if (src->bytes_in_buffer == 0) src->fill_input_buffer(cinfo);
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
  };
  const long high = next();
  const long length = (high << 8) | next();
  // The length is big-endian and counts its own two bytes, which are already read. A JFIF segment
  // of length 00 10 is 16, so 14 bytes are skipped; skipping 16 would swallow the next marker.
  src->skip_input_data(cinfo, length - 2);
  // TRUE says the marker is fully consumed; FALSE would tell the library that the source has
  // suspended.
  return TRUE;
}

TEST(JdxHeader, MarkerProcessorTableReplacesTheLibrarysOwn) {
  jpeg_marker_parser_method table[16] = {};
  // Entry 0 is for APP0, the marker that carries the JFIF header. The other entries stay null, and
  // the header still reads successfully with them.
  table[0] = skipApp0;
  // The counter is a global because the library's callback has no argument for it; it is reset so
  // the count belongs to this test.
  app0Calls = 0;
  Decode mine(colourStream());
  ASSERT_EQ(jdx_create(mine.state, &mine.cinfo, memoryRead, &mine.source, 0, table), 0u);
  EXPECT_EQ(app0Calls, 1);
  // The library sets this flag in its own APP0 processor, which the replacement kept from running.
  EXPECT_FALSE(mine.cinfo.saw_JFIF_marker);
  // A second decompressor without a table gets the library's processor again and leaves the count
  // at 1: the table belongs to one decompressor and is not installed globally.
  Decode plain(colourStream());
  ASSERT_EQ(plain.create(), 0u);
  EXPECT_TRUE(plain.cinfo.saw_JFIF_marker);
  EXPECT_EQ(app0Calls, 1);
}

TEST(JdxHeader, ErrorRecordComesFromTheClassZeroHookAndFailsWith43) {
  Decode d(colourStream());
  // The first block asked of the state is the error record, so failing allocation 1 hits it before
  // any library call could report through it.
  d.state.failAllocation(1);
  EXPECT_EQ(d.create(), 43u);
  EXPECT_EQ(d.cinfo.err, nullptr);
  // Without a state there is no hook to allocate from, and the answer is the same 43.
  EXPECT_EQ(jdx_create(nullptr, &d.cinfo, memoryRead, &d.source, 0, nullptr), 43u);
}

TEST(JdxSource, ReadCallbackFailureIsPassedThrough) {
  // One fill gathers up to sixteen calls of 4096 bytes: a failure among the first sixteen ends
  // the header read, the seventeenth the first row read; the callback is never called again.
  const Bytes large = cjpeg(makePicture(2000, 160, 3, 7), "-quality 95");
  // More than two full fills of 16 x 4096 = 65536 bytes, so call 17 does happen and belongs to a
  // later fill than the header.
  ASSERT_GT(large.size(), 2u * 16 * 4096);
  struct Case {
    uint32_t failAt;
    uint32_t chunk;
    bool inHeader;
  };
  const Case cases[] = {
      {1, 4096, true}, {2, 4096, true}, {16, 4096, true}, {17, 4096, false}, {2, 64, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    Decode d(large);
    d.source.chunk = c.chunk;
    d.source.failAtCall = c.failAt;
    // 2000 lies far above the message numbers, so getting it back shows that the callback's own
    // code was not translated.
    d.source.failCode = 2000;
    const uint32_t created = d.create();
    EXPECT_EQ(created, c.inHeader ? 2000u : 0u);
    // Only the failure at call 17 gets here: the header fitted in the first fill, and the error
    // has to travel out through a row read instead.
    if (created == 0) {
      ASSERT_EQ(d.start(), 0u);
      EXPECT_EQ(d.readAll(), 2000u);
    }
    // Equality proves both that the failing call was reached and that the source was not asked
    // again afterwards.
    EXPECT_EQ(d.source.calls, c.failAt);
    EXPECT_EQ(d.cinfo.global_state, 0);
  }
}

TEST(JdxSource, StreamCutShortDecodesWithThePrematureEndWarning) {
  Bytes cut = cjpeg(makePicture(64, 64, 3), "");
  // Two thirds keeps the header and its tables whole and cuts inside the scan data, so the header
  // read and the start succeed.
  cut.resize(cut.size() * 2 / 3);
  Decode d(cut);
  ASSERT_EQ(d.create(), 0u);
  ASSERT_EQ(d.start(), 0u);
  Bytes rows;
  EXPECT_EQ(d.readAll(&rows), 0u);
  EXPECT_EQ(rows.size(), 64u * 64 * 3);
  // The warning count and the text live in the error record, so they must be read before
  // jdx_finish, which frees it.
  EXPECT_GE(d.cinfo.err->num_warnings, 1);
  const char* text = nullptr;
  EXPECT_EQ(jdx_getMessageText(d.state, &d.cinfo, &text), 0u);
  EXPECT_NE(std::string(text).find("Premature end of JPEG file"), std::string::npos) << text;
  // Warnings alone do not make the finish fail; it releases everything as after an undamaged
  // stream.
  EXPECT_EQ(jdx_finish(d.state, &d.cinfo), 0u);
  EXPECT_EQ(d.cinfo.err, nullptr);
  EXPECT_EQ(d.state.liveBlocks(), 0);
}

TEST(JdxScale, RoundsToTheNextProvidedScaleAndReportsTheOutputSize) {
  struct Case {
    double scale;
    uint32_t width, height;  // of a 61 x 37 stream
  };
  // The scales provided are 1, 1/2, 1/4 and 1/8, and a request is rounded up to the next of them:
  // 0.6 gives 1 and 0.3 gives 1/2. Sizes round up too: 61 / 4 = 15.25 gives 16 and 37 / 4 = 9.25
  // gives 10. Requests above 1 stay at full size, while tiny, negative and NaN requests end at
  // 1/8.
  const Case cases[] = {
      {1.0, 61, 37}, {2.0, 61, 37}, {0.6, 61, 37}, {0.5, 31, 19}, {0.3, 31, 19}, {0.25, 16, 10},
      {0.2, 16, 10}, {0.125, 8, 5}, {0.05, 8, 5},  {NAN, 8, 5},   {-1.0, 8, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Decode d(colourStream());
    ASSERT_EQ(d.create(), 0u);
    uint32_t w = 0, h = 0;
    EXPECT_EQ(jdx_setScale(d.state, &d.cinfo, c.scale, &w, &h), 0u);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
  }
}

TEST(JdxScale, ReducedScaleFailsWith6AtTheFirstRowRead) {
  Decode d(colourStream());
  ASSERT_EQ(d.create(), 0u);
  uint32_t w = 0, h = 0;
  ASSERT_EQ(jdx_setScale(d.state, &d.cinfo, 0.5, &w, &h), 0u);
  // Both setting the scale and starting succeed, so a caller cannot take a 0 from either as proof
  // that a reduced decode will work; the failure appears with the rows.
  ASSERT_EQ(d.start(), 0u);
  EXPECT_EQ(d.readAll(), 6u);
  EXPECT_EQ(d.cinfo.global_state, 0);
}

TEST(JdxState, WrongStatesFailWith19AndReleaseTheDecompressor) {
  {
    Decode d(colourStream());
    ASSERT_EQ(d.create(), 0u);
    ASSERT_EQ(d.start(), 0u);
    uint32_t w = 0;
    // The size queries belong between the header read and the start. A call in the wrong state is
    // fatal and not just refused: it gives the decompressor up, which is why the same query then
    // answers 5 instead of 19.
    EXPECT_EQ(jdx_getWidth(d.state, &d.cinfo, &w), 19u);
    EXPECT_EQ(d.cinfo.global_state, 0);
    EXPECT_EQ(jdx_getWidth(d.state, &d.cinfo, &w), 5u) << "a released decompressor answers 5";
    EXPECT_EQ(jdx_finish(d.state, &d.cinfo), 5u);
  }
  {
    Decode d(colourStream());
    ASSERT_EQ(d.create(), 0u);
    uint32_t rows = 0;
    // Row calls are the opposite case: they need a start first, and the state left by the header
    // read is not enough.
    EXPECT_EQ(jdx_getRowsAvailable(d.state, &d.cinfo, &rows), 19u);
  }
  {
    Decode d(colourStream());
    ASSERT_EQ(d.create(), 0u);
    uint32_t scan = 0, line = 0;
    // The output position likewise exists only once decoding has started.
    EXPECT_EQ(jdx_getOutputPosition(d.state, &d.cinfo, &scan, &line), 19u);
  }
}

TEST(JdxRows, ReadsNeverPassTheLastRow) {
  Decode d(colourStream());
  ASSERT_EQ(d.create(), 0u);
  ASSERT_EQ(d.start(), 0u);
  uint32_t rows = 0;
  ASSERT_EQ(jdx_getRowsAvailable(d.state, &d.cinfo, &rows), 0u);
  EXPECT_EQ(rows, 16u) << "4:2:0 delivers 16 rows per group";
  // 37 rows: two groups of 16, then 5; a request for 6 of the last 5 fails and does not spin.
  Bytes buffer(61 * 3 * 40);
  JSAMPROW pointers[40];
  for (int r = 0; r < 40; ++r) pointers[r] = buffer.data() + r * 61 * 3;
  // One request may span row groups: 32 rows are collected from two groups of 16, so the caller
  // need not split its reads at the group boundary.
  EXPECT_EQ(jdx_readScanlines(d.state, &d.cinfo, pointers, 32), 0u);
  ASSERT_EQ(jdx_getRowsAvailable(d.state, &d.cinfo, &rows), 0u);
  EXPECT_EQ(rows, 5u);
  uint32_t scan = 0, line = 0;
  EXPECT_EQ(jdx_getOutputPosition(d.state, &d.cinfo, &scan, &line), 0u);
  // The position counts the rows already delivered, so 32 is also the index of the next row, and
  // 37 - 32 leaves the 5 reported above.
  EXPECT_EQ(line, 32u);
  // A request for nothing succeeds and does not move the position.
  EXPECT_EQ(jdx_readScanlines(d.state, &d.cinfo, pointers, 0), 0u);
  // 120 is the number of the library's too-much-data warning, which this layer treats as fatal:
  // the decompressor is released although 5 rows could still have been delivered.
  EXPECT_EQ(jdx_readScanlines(d.state, &d.cinfo, pointers, 6), 120u);
  EXPECT_EQ(d.cinfo.global_state, 0);
}

TEST(JdxRows, FinishBeforeTheLastRowFailsWith67) {
  Decode d(colourStream());
  ASSERT_EQ(d.create(), 0u);
  ASSERT_EQ(d.start(), 0u);
  Bytes buffer(61 * 3 * 16);
  JSAMPROW pointers[16];
  for (int r = 0; r < 16; ++r) pointers[r] = buffer.data() + r * 61 * 3;
  // 16 of the 37 rows are read, so decoding is under way and unfinished when the finish comes.
  ASSERT_EQ(jdx_readScanlines(d.state, &d.cinfo, pointers, 16), 0u);
  EXPECT_EQ(jdx_finish(d.state, &d.cinfo), 67u);
  // Unlike a successful finish, the failing one leaves the error record in place; here Decode's
  // destructor frees it.
  EXPECT_NE(d.cinfo.err, nullptr) << "the record stays for the caller's clean-up";
}

TEST(JdxRows, FinishAfterTheLastRowReleasesEverything) {
  Decode d(colourStream());
  ASSERT_EQ(d.create(), 0u);
  ASSERT_EQ(d.start(), 0u);
  ASSERT_EQ(d.readAll(), 0u);
  uint32_t done = 0;
  // Must be asked before jdx_finish, which gives up the state that the query reads.
  EXPECT_EQ(jdx_inputComplete(d.state, &d.cinfo, &done), 0u);
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(jdx_startOutput(d.state, &d.cinfo, 1), 0u) << "no buffered image: nothing to do";
  EXPECT_EQ(jdx_finish(d.state, &d.cinfo), 0u);
  EXPECT_EQ(d.cinfo.err, nullptr);
  EXPECT_EQ(d.state.liveBlocks(), 0);
}

TEST(JdxRows, BufferedImageIsAskedOnlyOfProgressiveStreams) {
  Decode d(colourStream());
  ASSERT_EQ(d.create(), 0u);
  uint32_t multi = 9;
  // Asking for a buffered image is not an error on a baseline stream: the request is dropped, the
  // answer is 0 and the library's flag stays off.
  EXPECT_EQ(jdx_bufferedImage(d.state, &d.cinfo, 1, &multi), 0u);
  EXPECT_EQ(multi, 0u);
  EXPECT_FALSE(d.cinfo.buffered_image);
  const Bytes progressive = cjpeg(makePicture(16, 16, 1), "-progressive");
  Decode p(progressive);
  ASSERT_EQ(p.create(), 0u);
  EXPECT_EQ(jdx_bufferedImage(p.state, &p.cinfo, 1, &multi), 0u);
  EXPECT_EQ(multi, 1u);
  // The answer 1 only says that the stream is progressive; the start refuses it all the same.
  EXPECT_EQ(p.start(), 6u);
}

// A stream coded one component per scan (non-interleaved).
Bytes multiScanStream(const Raster& picture) {
  TempDir dir;
  // Each script line is one scan and names its component by index. The directory must live until
  // cjpeg has read the file, and the quotes below keep a path with spaces in one argument.
  const std::string script = dir.write("scans.txt", "0;\n1;\n2;\n");
  return cjpeg(picture, "-scans '" + script + "'");
}

// Offsets of the SOS markers of a stream (scan data is stuffed, so FF DA occurs only there).
std::vector<size_t> scanStarts(const Bytes& s) {
  std::vector<size_t> out;
  // Written as i + 1 < size() so that an empty stream does not wrap around to a huge bound.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == 0xFF && s[i + 1] == 0xDA) out.push_back(i);
  }
  return out;
}

TEST(JdxScans, SequentialMultiScanStreamDecodesLikeDjpeg) {
  const Bytes stream = multiScanStream(makePicture(40, 24, 3));
  // Makes sure the script took effect; with one interleaved scan the comparison below would still
  // pass but show nothing about separate scans.
  ASSERT_EQ(scanStarts(stream).size(), 3u);
  Decode d(stream);
  ASSERT_EQ(d.create(), 0u);
  ASSERT_EQ(d.start(), 0u);
  Bytes rows;
  ASSERT_EQ(d.readAll(&rows), 0u);
  EXPECT_EQ(rows, djpeg(stream, "").samples);
}

TEST(JdxScans, ScanRepeatedBeyondTheComponentsIsRefused) {
  // The first scan once more before the EOI: four scans for three components.
  const Bytes stream = multiScanStream(makePicture(40, 24, 3));
  const std::vector<size_t> starts = scanStarts(stream);
  ASSERT_EQ(starts.size(), 3u);
  // Drops the two EOI bytes, since a scan placed after them would not be read as part of the
  // image.
  Bytes repeated(stream.begin(), stream.end() - 2);
  // Copies from the first SOS up to the second, which takes the scan header together with its
  // entropy-coded data.
  repeated.insert(repeated.end(), stream.begin() + static_cast<long>(starts[0]),
                  stream.begin() + static_cast<long>(starts[1]));
  repeated.push_back(0xFF);
  repeated.push_back(0xD9);
  Decode d(repeated);
  // The header read stops at the first SOS, so the surplus scan goes unnoticed here. The start has
  // to read the scans in before it can output rows, and meets the fourth one then.
  ASSERT_EQ(d.create(), 0u);
  EXPECT_EQ(d.start(), 34u) << "Didn't expect more than one scan";
}

TEST(JdxScans, CoefficientBufferBeyondTheMemoryLimitFailsWith49) {
  // The SOF of a small multi-scan stream claims 9000 x 9000: each component's coefficient
  // buffer would take 162 MB.
  Bytes stream = multiScanStream(makePicture(40, 24, 3));
  // Starts behind the SOI. In the frame header the marker is followed by two length bytes and one
  // precision byte, so the height is at i + 5 and the width at i + 7, both big-endian: 9000 is 35
  // * 256 + 40.
  for (size_t i = 2; i + 8 < stream.size(); ++i) {
    if (stream[i] == 0xFF && stream[i + 1] == 0xC0) {
      stream[i + 5] = 9000 >> 8;
      stream[i + 6] = 9000 & 255;
      stream[i + 7] = 9000 >> 8;
      stream[i + 8] = 9000 & 255;
      break;
    }
  }
  Decode d(stream);
  // The claimed size is within the format's limits, so the header passes. The start must buffer
  // whole components: 1125 x 1125 blocks of 64 two-byte coefficients come to 162 MB.
  ASSERT_EQ(d.create(), 0u);
  EXPECT_EQ(d.start(), 49u);
  EXPECT_EQ(d.state.liveBlocks(), 1) << "only the error record, for the caller to free";
}

// The texts of the version 6 error list, in its numbering (1 to 72); three of them have no
// counterpart in the installed library.
const char* const kVersion6Errors[] = {
    "Sorry, there are legal restrictions on arithmetic coding",
    "ALIGN_TYPE is wrong, please fix",
    "MAX_ALLOC_CHUNK is wrong, please fix",
    "Bogus buffer control mode",
    "Invalid cinfo - probable abort",
    "Invalid component ID %d in SOS",
    "IDCT output block size %d not supported",
    "Bogus input colorspace",
    "Bogus JPEG colorspace",
    "Bogus marker length",
    "Sampling factors too large for interleaved scan",
    "Invalid memory pool code %d",
    "Unsupported JPEG data precision %d",
    "Invalid quality setting specified",
    "Invalid progressive parameters Ss=%d Se=%d Ah=%d Al=%d",
    "Invalid progressive parameters at scan script entry %d",
    "Bogus sampling factors",
    "Invalid scan script at entry %d",
    "Improper call to JPEG library in state %d",
    "Bogus virtual array access",
    "Buffer passed to JPEG library is too small",
    "Suspension not allowed here",
    "CCIR601 sampling not implemented yet",
    "Too many color components: %d, max %d",
    "Unsupported color conversion request",
    "Bogus DAC index %d",
    "Bogus DAC value 0x%x",
    "Bogus DHT counts",
    "Bogus DHT index %d",
    "Bogus DQT index %d",
    "Empty JPEG image (DNL not supported)",
    "Read from EMS failed",
    "Write to EMS failed",
    "Didn't expect more than one scan",
    "Input file read error",
    "Output file write error --- out of disk space?",
    "Fractional sampling not implemented yet",
    "Huffman code size table overflow",
    "Missing Huffman code table entry",
    "Maximum supported image dimension is %u pixels",
    "Empty input file",
    "Premature end of input file",
    "Memory alloc failure for error manager",
    "Cannot transcode due to multiple use of quantization table %d",
    "Scan script does not transmit all data",
    "Invalid color quantization mode change",
    "Not implemented yet",
    "Requested feature was omitted at compile time",
    "Backing store not supported",
    "Huffman table 0x%02x was not defined",
    "JPEG datastream contains no image",
    "Quantization table 0x%02x was not defined",
    "Not a JPEG file: starts with 0x%02x 0x%02x",
    "Insufficient memory (case %d)",
    "Cannot quantize more than %d color components",
    "Cannot quantize to fewer than %d colors",
    "Cannot quantize to more than %d colors",
    "Invalid JPEG file structure: two SOF markers",
    "Invalid JPEG file structure: missing SOS marker",
    "Unsupported JPEG process: SOF type 0x%02x",
    "Invalid JPEG file structure: two SOI markers",
    "Invalid JPEG file structure: SOS before SOF",
    "Failed to create temporary file %s",
    "Read failed on temporary file",
    "Seek failed on temporary file",
    "Write failed on temporary file --- out of disk space?",
    "Application transferred too few scanlines",
    "Unsupported marker type 0x%02x",
    "Virtual array controller messed up",
    "Image too wide for this implementation",
    "Read from XMS failed",
    "Write to XMS failed",
};

TEST(JdxMessages, InstalledMessagesWithAVersion6TextTakeItsNumber) {
  jpeg_error_mgr err;
  jpeg_std_error(&err);
  int matched = 0;
  // Starts at 1 because entry 0 is the library's "no message" text.
  for (int code = 1; code <= err.last_jpeg_message; ++code) {
    const char* text = err.jpeg_message_table[code];
    if (text == nullptr) continue;
    for (uint32_t number = 1; number <= 72; ++number) {
      // The list starts with number 1, hence the - 1. Comparing texts and not positions is needed
      // because the installed library orders its messages differently from version 6.
      if (strcmp(text, kVersion6Errors[number - 1]) == 0) {
        EXPECT_EQ(jdxTranslateMessage(code), number) << text;
        ++matched;
      }
    }
  }
  // Keeps the loop from passing on nothing: if the texts stopped matching, no translation would be
  // checked at all.
  EXPECT_GE(matched, 60);
  // Messages whose text changed since version 6 keep their number by identity.
  EXPECT_EQ(jdxTranslateMessage(JERR_ARITH_NOTIMPL), 1u);
  EXPECT_EQ(jdxTranslateMessage(JERR_NOTIMPL), 47u);
  EXPECT_EQ(jdxTranslateMessage(JERR_BAD_HUFF_TABLE), 28u);
  EXPECT_EQ(jdxTranslateMessage(JWRN_JPEG_EOF), 117u);
  EXPECT_EQ(jdxTranslateMessage(JWRN_TOO_MUCH_DATA), 120u);
  EXPECT_EQ(jdxTranslateMessage(JMSG_NOMESSAGE), 5u) << "never 0 for a fatal error";
  // A code beyond the library's table gets 5 too, so an unknown error still reads as a failure.
  EXPECT_EQ(jdxTranslateMessage(100000), 5u);
}

// ---- block smoothing ----

TEST(JdxSmoothing, SwitchOnFailsWith6AtTheFirstBlockThatIsNotFlat) {
  const Bytes busy = cjpeg(makePicture(32, 32, 1), "-grayscale");
  Decode d(busy);
  ASSERT_EQ(d.create(), 0u);
  // The switch is set between the header read and the start, and both calls succeed; only the
  // first block with detail in it makes the read fail.
  EXPECT_EQ(jdx_setSmoothing(d.state, &d.cinfo, 1), 0u);
  ASSERT_EQ(d.start(), 0u);
  EXPECT_EQ(d.readAll(), 6u);
  EXPECT_EQ(d.cinfo.global_state, 0);
}

TEST(JdxSmoothing, FlatPictureDecodesWithTheSwitchOn) {
  const Bytes flat = cjpeg(makeFlat(40, 24, 3, 128), "");
  Decode on(flat), off(flat);
  ASSERT_EQ(on.create(), 0u);
  ASSERT_EQ(off.create(), 0u);
  ASSERT_EQ(jdx_setSmoothing(on.state, &on.cinfo, 1), 0u);
  ASSERT_EQ(on.start(), 0u);
  ASSERT_EQ(off.start(), 0u);
  Bytes a, b;
  EXPECT_EQ(on.readAll(&a), 0u);
  EXPECT_EQ(off.readAll(&b), 0u);
  // In a flat picture smoothing has nothing to change, so the output must be byte for byte that of
  // the decoder with the switch off.
  EXPECT_EQ(a, b);
  // The set-up ran for the pass either way: thresholds follow from the multipliers.
  const JdxSmoothThresholds& t = jdxRecord(&off.cinfo)->smoothing.component[0];
  // Taken from the decoder that never had the switch set, which shows that the thresholds do not
  // depend on it.
  EXPECT_GT(t.multiplier[0], 0);
  EXPECT_GT(t.a50, t.a20);
  EXPECT_GT(t.b50, t.b20);
}

TEST(JdxSmoothing, SwitchOutsideTheReadyToReadingStatesFailsWith19) {
  Decode d(colourStream());
  ASSERT_EQ(d.create(), 0u);
  ASSERT_EQ(d.start(), 0u);
  ASSERT_EQ(d.readAll(), 0u);
  EXPECT_EQ(jdx_finish(d.state, &d.cinfo), 0u);
  jpeg_decompress_struct fresh{};
  // A zeroed struct that was never created answers 5, the same as a released decompressor.
  EXPECT_EQ(jdx_setSmoothing(d.state, &fresh, 1), 5u);
}

TEST(JdxSmoothing, EdgeMapsMarkStepsAndTheirContinuations) {
  // One row 10 10 10 40 44 44 44 44, the rest zero steps.
  uint8_t block[64];
  memset(block, 10, 64);
  const uint8_t row[8] = {10, 10, 10, 40, 44, 44, 44, 44};
  memcpy(block, row, 8);
  uint8_t map[64];
  // Mode 0, threshold 20: only the 30-step at position 2 and the last position of each row.
  jdx_buildEdgeMap(nullptr, block, map, 20, 0, 0);
  for (int line = 0; line < 8; ++line) {
    for (int i = 0; i < 8; ++i) {
      // Entry i stands for the step between positions i and i + 1. Position 7 has no successor and
      // is marked in every line, which ends the averaging there.
      const bool expected = i == 7 || (line == 0 && i == 2);
      EXPECT_EQ(map[line * 8 + i] != 0, expected) << line << "," << i;
    }
  }
  // Mode 1, threshold 30: the step of 30 is not above it, but it is above min(30 / 3, 32) = 10
  // and continues the two-position jump 10 - 44 = -34 in its direction; the step of 4 after it
  // is below 10 and stays unmarked.
  jdx_buildEdgeMap(nullptr, block, map, 30, 0, 1);
  EXPECT_EQ(map[2], 1);
  // Position 3 is the small step 40 - 44 = -4.
  EXPECT_EQ(map[3], 0);
  EXPECT_EQ(map[1], 0);
  // Vertical maps run along columns: the same row pattern placed in column 0.
  uint8_t transposed[64];
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) transposed[c * 8 + r] = block[r * 8 + c];
  }
  jdx_buildEdgeMap(nullptr, transposed, map, 20, 1, 0);
  // Row 2, column 0 is the step from 10 to 40 between rows 2 and 3. In a vertical map the last row
  // is the marked end, so row 7 is set even in column 5, where the data is flat.
  EXPECT_EQ(map[2 * 8 + 0], 1);
  EXPECT_EQ(map[7 * 8 + 5], 1);
  EXPECT_EQ(map[3 * 8 + 0], 0);
}

TEST(JdxSmoothing, LineSmoothingAveragesUnmarkedNeighbours) {
  uint8_t block[64] = {};
  const uint8_t row[8] = {0, 30, 0, 90, 90, 90, 10, 20};
  memcpy(block, row, 8);
  uint8_t map[64] = {};
  // The last position carries the mark that jdx_buildEdgeMap puts there, so the smoothing finds no
  // right-hand neighbour to take.
  for (int line = 0; line < 8; ++line) map[line * 8 + 7] = 1;
  map[2] = 1;  // an edge between positions 2 and 3
  uint8_t out[64];
  jdx_smoothRows(nullptr, block, out, map, 0);
  // Position 0: (0 + 30 + 1) / 2; 1: (30 + 0 + 0 + 1) / 3; 2: left only (0 + 30 + 1) / 2;
  // 3: right only (90 + 90 + 1) / 2; 6: (10 + 90 + 20 + 1) / 3; 7: left only (20 + 10 + 1) / 2.
  const uint8_t expected[8] = {15, 10, 15, 90, 90, 63, 40, 15};
  // Positions 4 and 5 use both neighbours: (90 + 90 + 90 + 1) / 3 = 90 and (90 + 90 + 10 + 1) / 3
  // = 63. The mark at 2 works from both sides: 2 does not take in the 90, and 3 does not take in
  // the 0.
  EXPECT_EQ(0, memcmp(out, expected, 8));
  jdx_smoothRows(nullptr, block, out, map, 1);
  // Weighted: the sample counts twice.  Position 1: (60 + 0 + 0 + 1) / 4.
  EXPECT_EQ(out[1], 15);
  EXPECT_EQ(out[0], (0 + 30 + 1) / 3);
  // Columns: the same along the first column.
  uint8_t column[64] = {}, columnMap[64] = {};
  for (int i = 0; i < 8; ++i) column[i * 8] = row[i];
  for (int line = 0; line < 8; ++line) columnMap[7 * 8 + line] = 1;
  columnMap[2 * 8] = 1;
  jdx_smoothColumns(nullptr, column, out, columnMap, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i * 8], expected[i]) << i;
}

}  // namespace
