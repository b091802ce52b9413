// The functions that keep the interfaces of refinement, halftones, the data sink, the MQ
// coder and the pixel bodies of image files: each answers its code and has no effect; the
// byte source's MQ hand-over.

#include "jbig2/not_provided/not_provided.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "jbig2/jb2.h"
#include "tests/jbig2/support/page_decoders.h"

namespace {

// Everything a stub could touch, filled with a pattern; a stub must leave all of it as it was
// and report nothing.
struct World {
  // Declared before state because members are initialised in this order and the initialiser of
  // state takes this vector's address. The reports stay out of the snapshot and are checked on
  // their own.
  std::vector<std::string> reports;
  VekState* state = jb2test::newState(&reports);
  Jb2File* file = nullptr;
  uint8_t window[16];
  uint8_t bytes[16];
  uint32_t words[4];
  uint8_t contexts[64];
  DataSink sink{};
  DataSource source{};
  MqDecoder mq{};
  MqEncoder mqe{};
  Jb2Segment seg{};
  Jb2Symbol symbol{};
  VekImage* page = nullptr;
  DataSink* sinkOut = nullptr;
  uint8_t* bytesOut = nullptr;
  uint32_t count = 0;

  // mq, mqe, symbol and bytesOut are given pointers to other members of the same object. A World
  // must therefore stay where it was built: a copy would still point into the first one.
  World() {
    jb2NewFile(nullptr, nullptr, state, &file);
    imNewAt0(state, kImTagPacked, 40, 3, &page);
    // Each buffer gets a different non-zero byte, so clearing one shows up in the snapshot, and so
    // does copying one over another.
    std::memset(window, 0xA5, sizeof window);
    std::memset(bytes, 0x5A, sizeof bytes);
    std::memset(words, 0x3C, sizeof words);
    std::memset(contexts, 0x11, sizeof contexts);
    sink = DataSink{window, sizeof window, 3, 0, state};
    // The source starts at position 2 instead of 0, so a rewind to the start would show as well as
    // an advance.
    source = DataSource{bytes, sizeof bytes, 2, nullptr, 0, state};
    mq = MqDecoder{bytes, 7, nullptr, &source, state};
    mqe = MqEncoder{&sink, state};
    // Every field of the segment now holds this pattern and none has a meaningful value. It can
    // only be handed to functions that neither interpret nor follow what is in it.
    std::memset(&seg, 0x77, sizeof seg);
    symbol = Jb2Symbol{3, 3, words, 1, {0, 0}};
    sinkOut = reinterpret_cast<DataSink*>(&count);  // a value a stub must not overwrite
    // One past the start of bytes, so that setting the pointer to null and setting it to the start
    // of the buffer would both be seen as changes.
    bytesOut = bytes + 1;
    count = 0xC0FFEE;
  }
  // The state goes last because the page and the file were both created with it.
  ~World() {
    imFree(page);
    jb2FreeFile(file);
    VekState_destroy(&state);
  }
  // A copy of everything the stubs see.
  std::vector<uint8_t> snapshot() const {
    // Pointers are recorded by value and not followed, so for the file only the record itself is
    // compared. The page's pixels get an entry of their own, read as one block of bytesPerRow *
    // height bytes from rows[0]; this relies on the rows lying one after another in memory.
    const std::pair<const void*, size_t> parts[] = {
        {window, sizeof window},
        {bytes, sizeof bytes},
        {words, sizeof words},
        {contexts, sizeof contexts},
        {&sink, sizeof sink},
        {&source, sizeof source},
        {&mq, sizeof mq},
        {&mqe, sizeof mqe},
        {&seg, sizeof seg},
        {file, sizeof *file},
        {page, sizeof *page},
        {page->rows[0], static_cast<size_t>(page->bytesPerRow) * page->height},
        {&sinkOut, sizeof sinkOut},
        {&bytesOut, sizeof bytesOut},
        {&count, sizeof count},
    };
    // The first pass adds up the sizes and the second copies the parts one behind the other. The
    // order of the parts is fixed, so two snapshots of the same World can be compared byte by
    // byte.
    size_t total = 0;
    for (const auto& p : parts) total += p.second;
    std::vector<uint8_t> s(total);
    size_t at = 0;
    for (const auto& p : parts) {
      std::memcpy(s.data() + at, p.first, p.second);
      at += p.second;
    }
    return s;
  }
};

// Functions without a result are wrapped in lambdas that return this value themselves, so
// comparing the answer proves nothing for them. What counts there is the unchanged snapshot and
// the empty list of reports.
constexpr int32_t kNone = -1000;  // the function answers nothing

// One row per function: the name for failure messages, a call that takes its arguments from the
// given World, and the expected answer. Results of another type are turned into int32_t inside the
// lambda, so one loop can run all rows.
struct Stub {
  const char* name;
  std::function<int32_t(World&)> call;
  int32_t answer;
};

const Stub kStubs[] = {
    // refinement
    {"jb2DecodeGenRefReg",
     [](World& w) { return jb2DecodeGenRefReg(w.file, &w.source, &w.seg, nullptr); },
     kJb2NotProvided},
    {"jb2FreeGenRefRegSegment",
     [](World& w) {
       // The segment holds only the fill pattern and owns nothing, so a release that followed one
       // of its fields would work on a meaningless address.
       jb2FreeGenRefRegSegment(&w.seg, w.state);
       return kNone;
     },
     kNone},
    {"jb2RenderGenRefReg", [](World& w) { return jb2RenderGenRefReg(w.file, &w.seg); },
     kJb2NotProvided},
    {"jb2RenderGenRefRegIntoPage",
     [](World& w) { return jb2RenderGenRefRegIntoPage(w.file, &w.seg, w.page); }, kJb2NotProvided},
    {"jb2DecodeRABParams",
     [](World& w) { return jb2DecodeRABParams(w.file, &w.source, w.bytes, &w.count); },
     kJb2NotProvided},
    {"jb2RABContextsNeeded", [](World& w) { return jb2RABContextsNeeded(w.bytes); },
     kJb2NotProvided},
    {"jb2ArithDecodeRefinement",
     [](World& w) {
       return jb2ArithDecodeRefinement(w.words, 3, 3, 1, &w.symbol, 0, 0, w.bytes, w.contexts, 1,
                                       w.file, &w.mq);
     },
     kJb2NotProvided},
    // halftones and patterns
    {"jb2DecodeHTDict",
     [](World& w) { return jb2DecodeHTDict(w.file, &w.source, &w.seg, nullptr); }, kJb2NotProvided},
    {"jb2FreeHTDictSegment",
     [](World& w) {
       jb2FreeHTDictSegment(&w.seg, w.state);
       return kNone;
     },
     kNone},
    {"jb2DecodeHTReg", [](World& w) { return jb2DecodeHTReg(w.file, &w.source, &w.seg, nullptr); },
     kJb2NotProvided},
    {"jb2FreeHTRegSegment",
     [](World& w) {
       jb2FreeHTRegSegment(&w.seg, w.state);
       return kNone;
     },
     kNone},
    {"jb2RenderHTReg", [](World& w) { return jb2RenderHTReg(w.file, &w.seg); }, kJb2NotProvided},
    {"jb2RenderHTRegIntoPage",
     [](World& w) { return jb2RenderHTRegIntoPage(w.file, &w.seg, w.page); }, kJb2NotProvided},
    // the data sink
    {"_dsPutc", [](World& w) { return _dsPutc(&w.sink, 0x42); }, kJb2NotProvided},
    {"dsWrite", [](World& w) { return dsWrite(&w.sink, 4, w.bytes); }, kJb2NotProvided},
    {"dsMark", [](World& w) { return dsMark(&w.sink, 4, &w.count); }, kJb2NotProvided},
    {"dsFillMark", [](World& w) { return dsFillMark(&w.sink, 0, 4, w.bytes); }, kJb2NotProvided},
    {"dsResetCount",
     [](World& w) {
       dsResetCount(&w.sink);
       return kNone;
     },
     kNone},
    {"dsCount", [](World& w) { return dsCount(&w.sink, &w.count); }, kJb2NotProvided},
    {"dsAdjustCount",
     [](World& w) {
       // The adjustment is not zero, so a count that did move would differ in the snapshot.
       dsAdjustCount(&w.sink, -2);
       return kNone;
     },
     kNone},
    {"jb2SimpleDataSinkMark", [](World& w) { return jb2SimpleDataSinkMark(&w.sink, 4, &w.count); },
     kJb2NotProvided},
    {"jb2SimpleDataSinkFillmark",
     [](World& w) { return jb2SimpleDataSinkFillmark(&w.sink, 0, 4, w.bytes); }, kJb2NotProvided},
    {"jb2NewMemoryDataSink", [](World& w) { return jb2NewMemoryDataSink(w.state, &w.sinkOut); },
     kJb2NotProvided},
    {"jb2CloseMemoryDataSink",
     [](World& w) { return jb2CloseMemoryDataSink(&w.sink, &w.bytesOut, &w.count); },
     kJb2NotProvided},
    // the MQ coder
    {"dsInitVekEncode_MQEncoder",
     [](World& w) {
       dsInitVekEncode_MQEncoder(&w.sink, &w.mqe);
       return kNone;
     },
     kNone},
    {"dsFinalVekEncode_MQEncoder",
     [](World& w) { return dsFinalVekEncode_MQEncoder(&w.sink, &w.mqe); }, kJb2NotProvided},
    {"VekEncode_mqeInit",
     [](World& w) {
       VekEncode_mqeInit(&w.mqe);
       return kNone;
     },
     kNone},
    {"VekEncode_mqeEncode",
     [](World& w) { return int32_t{VekEncode_mqeEncode(&w.mqe, w.contexts, 1)}; },
     kJb2MqNotProvided},
    {"VekEncode_mqeFlush", [](World& w) { return int32_t{VekEncode_mqeFlush(&w.mqe)}; },
     kJb2MqNotProvided},
    {"VekEncode_mqdInit",
     [](World& w) {
       // The arguments differ from what mq already holds: window and 5 here against bytes and 7 in
       // the World. A start that stored them would change the record and fail the comparison.
       VekEncode_mqdInit(&w.mq, w.window, 5, dsMQDecoderFill, &w.source, w.state);
       return kNone;
     },
     kNone},
    {"VekEncode_mqdDecode", [](World& w) { return VekEncode_mqdDecode(&w.mq, w.contexts); }, 6},
    {"VekEncode_mqdEndSeen", [](World& w) { return int32_t{VekEncode_mqdEndSeen(&w.mq)}; },
     kJb2MqNotProvided},
    {"VekEncode_mqdFinish", [](World& w) { return VekEncode_mqdFinish(&w.mq); }, kJb2Ok},
    {"VekEncode_mqdInitSW",
     [](World& w) {
       // As with the other start function, window and 5 differ from the contents of mq, so storing
       // them would be noticed.
       VekEncode_mqdInitSW(&w.mq, w.window, 5, dsMQDecoderFill, &w.source, w.state);
       return kNone;
     },
     kNone},
    {"VekEncode_mqdDecodeSW", [](World& w) { return VekEncode_mqdDecodeSW(&w.mq, w.contexts); }, 6},
    {"VekEncode_mqdEndSeenSW", [](World& w) { return int32_t{VekEncode_mqdEndSeenSW(&w.mq)}; },
     kJb2MqNotProvided},
    {"VekEncode_mqdFinishSW",
     [](World& w) { return VekEncode_mqdFinishSW(&w.mq) == nullptr ? kJb2Ok : 1; }, kJb2Ok},
    // the pixel bodies of image files (the page stands for the image; no file is touched)
    {"VekImage_loadRaw", [](World& w) { return VekImage_loadRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_loadRawF", [](World& w) { return VekImage_loadRawF(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_readGrayRaw", [](World& w) { return VekImage_readGrayRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_readFloatRaw", [](World& w) { return VekImage_readFloatRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_readRGBRaw", [](World& w) { return VekImage_readRGBRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_readDoubleRaw", [](World& w) { return VekImage_readDoubleRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_readLongRaw", [](World& w) { return VekImage_readLongRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_readShortRaw", [](World& w) { return VekImage_readShortRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_readRGBFloatRaw", [](World& w) { return VekImage_readRGBFloatRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_readPackedRaw", [](World& w) { return VekImage_readPackedRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_saveRaw_", [](World& w) { return VekImage_saveRaw_(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_saveRawF_", [](World& w) { return VekImage_saveRawF_(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_saveGrayRaw", [](World& w) { return VekImage_saveGrayRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_saveFloatRaw", [](World& w) { return VekImage_saveFloatRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_saveRGBRaw", [](World& w) { return VekImage_saveRGBRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_saveDoubleRaw", [](World& w) { return VekImage_saveDoubleRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_saveBinaryRaw", [](World& w) { return VekImage_saveBinaryRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_saveLongRaw", [](World& w) { return VekImage_saveLongRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_saveShortRaw", [](World& w) { return VekImage_saveShortRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_saveRGBFloatRaw", [](World& w) { return VekImage_saveRGBFloatRaw(w.page, nullptr); },
     kJb2NotProvided},
    {"VekImage_savePackedRaw", [](World& w) { return VekImage_savePackedRaw(w.page, nullptr); },
     kJb2NotProvided},
};

TEST(NotProvided, EachAnswersItsCodeAndHasNoEffect) {
  for (const Stub& stub : kStubs) {
    // A fresh World for each row keeps an effect of one function from showing up under the name of
    // the next.
    World w;
    const std::vector<uint8_t> before = w.snapshot();
    EXPECT_EQ(stub.call(w), stub.answer) << stub.name;
    EXPECT_EQ(w.snapshot(), before) << stub.name << " changed what it was given";
    // front() is evaluated only when the expectation fails, because the macro skips the streamed
    // part on success. It is therefore never called on an empty vector.
    EXPECT_TRUE(w.reports.empty()) << stub.name << " reported " << w.reports.front();
  }
}

// One World serves all the steps, so the reports add up from step to step and the order of the
// calls matters.
TEST(NotProvided, MqHandOverOfTheByteSource) {
  World w;
  // The decoder's start does nothing, so the record stays as it was.
  const MqDecoder before = w.mq;
  dsInitVekEncode_MQDecoder(&w.source, &w.mq);
  EXPECT_EQ(std::memcmp(&before, &w.mq, sizeof before), 0);
  // The hand-back learns no position (the finishing form answers NULL): 118, reported, and
  // the source does not move.
  EXPECT_EQ(dsFinalVekEncode_MQDecoder(&w.source, &w.mq), kJb2NullPointer);
  // 2 is the position the World's constructor gave the source.
  EXPECT_EQ(w.source.pos, 2u);
  // An assertion that stops the test here, since the next line indexes the first report.
  ASSERT_EQ(w.reports.size(), 1u);
  EXPECT_EQ(w.reports[0], "118: Unexpected NULL pointer");

  // The fill callback: without a refill function 0 (and 118 reported); with one, the new
  // window from its start.
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  // The World builds its source without a refill function. The failure adds a second report to the
  // one made by the hand-back above.
  EXPECT_EQ(dsMQDecoderFill(&bytes, &length, &w.source), 0);
  EXPECT_EQ(w.reports.size(), 2u);
  // Static, so the lambda below can name the array without capturing it, and the window outlives
  // the call.
  static const uint8_t kNext[3] = {9, 8, 7};
  // The refill leaves pos at 1 on purpose. The callback still has to give the window from its
  // start, that is kNext with length 3 and not kNext + 1 with length 2.
  w.source.refill = [](DataSource* s) {
    s->data = kNext;
    s->end = 3;
    s->pos = 1;
    return kJb2Ok;
  };
  EXPECT_EQ(dsMQDecoderFill(&bytes, &length, &w.source), 1);
  EXPECT_EQ(bytes, kNext);
  EXPECT_EQ(length, 3u);
  // An error code from the refill function does not reach the caller as such: the callback answers
  // 0, the same as with no refill function at all.
  w.source.refill = [](DataSource*) { return kJb2ShortRead; };
  EXPECT_EQ(dsMQDecoderFill(&bytes, &length, &w.source), 0);
}

}  // namespace
