// The debug log: profile lookup, level, log file placement, append, indentation, the reader's
// Init and the tracer.  Each case starts from the state at load (LogResetForTest) with its own
// temporary library and system directories.

#include "reader/common/debug_log.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "reader/host/mrc_decoder.h"
#include "tests/support/tempdir.h"

namespace {

// Drives the process-wide logger through real files: a case writes a profile into a temporary
// directory, calls Init, writes text and compares the log file byte for byte. Level, flags, path
// and indentation live in that shared logger, so state left by one case would reach the next
// without the resets. Init reads the profile once, so a case that changes the profile must reset
// before calling Init again. The routing test at the end needs no files and connects a dispatcher
// to recording objects instead.
class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogResetForTest();
    plat_setModuleDirectoryForTest(libDir.path().c_str());
    plat_setSystemDirectoryForTest(sysDir.path().c_str());
  }
  void TearDown() override {
    // The directories are fixture members and are destroyed only after TearDown, so the logger is
    // reset and both overrides are replaced while they still exist.
    LogResetForTest();
    plat_setModuleDirectoryForTest(nullptr);
    plat_setSystemDirectoryForTest(nullptr);
  }
  TempDir libDir;
  TempDir sysDir;
};

TEST_F(DebugLogTest, NoProfileOrLevelZeroWritesNothing) {
  // A level that is not a number, as in LOG=abc, must give level 0, just like an explicit zero.
  for (const char* profile : {"", "[mrcDecoder]\nLOG=0\n", "[mrcDecoder]\nLOG=abc\n"}) {
    LogResetForTest();
    // Nothing removes the profile between rounds, so the entry that writes no file has to come
    // first in the list.
    if (*profile) libDir.write("DOROVEVO.INI", profile);
    TheDebugLogger().Init("mrcDecoder");
    LogWriteLine("text\r\n", 1);
    EXPECT_EQ(LogGetLevel(), 0);
    EXPECT_FALSE(libDir.exists("ZkApi.log")) << profile;
    EXPECT_FALSE(sysDir.exists("ZkApi.log")) << profile;
  }
}

TEST_F(DebugLogTest, SystemDirectoryProfileLogsThereAtItsLevel) {
  // The flags are given in hexadecimal, so the value read back is 16, not 10 or 0.
  sysDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=1\nFLAGS1=0x10\n");
  TheDebugLogger().Init("mrcDecoder");
  EXPECT_EQ(LogGetLevel(), 1);
  EXPECT_EQ(LogGetFlags(), 0x10u);
  LogWriteLine("level one\r\n", 1);
  // Level 2 is above the profile's level 1, so this text must be missing from the file.
  LogWriteLine("level two\r\n", 2);
  EXPECT_EQ(sysDir.read("ZkApi.log"), "Logger Initialized\r\nlevel one\r\n");
  TheDebugLogger().Init("mrcDecoder");  // read once per process
  // A second opening would show here, either as lost lines through truncation or as a second
  // greeting.
  EXPECT_EQ(sysDir.read("ZkApi.log"), "Logger Initialized\r\nlevel one\r\n");
}

TEST_F(DebugLogTest, LibraryDirectoryProfileWinsAndNamesTheFile) {
  TempDir other;
  // The lower-case section and key show that names match in any case. LOGFILE holds a path in a
  // third directory, so the log lands beside neither profile.
  libDir.write("DOROVEVO.INI", "[mrcdecoder]\nlog=3\nLOGFILE=" + other.file("full.log") + "\n");
  sysDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=1\n");
  TheDebugLogger().Init("mrcDecoder");
  // The two profiles give different levels, so 3 proves that the library directory's profile was
  // used and not the other one.
  EXPECT_EQ(LogGetLevel(), 3);
  EXPECT_EQ(other.read("full.log"), "Logger Initialized\r\n");

  LogResetForTest();
  // A LOGFILE without a directory is placed in the library directory, where this profile was
  // found.
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=2\nLOGFILE=bare.log\n");
  TheDebugLogger().Init("mrcDecoder");
  EXPECT_EQ(libDir.read("bare.log"), "Logger Initialized\r\n");
}

TEST_F(DebugLogTest, AppendKeepsAnExistingFileAndItsAbsenceTruncates) {
  libDir.write("ZkApi.log", "old\r\n");
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=1\nAPPEND=yes\n");
  TheDebugLogger().Init("mrcDecoder");
  EXPECT_EQ(libDir.read("ZkApi.log"), "old\r\nLogger Initialized\r\n");

  LogResetForTest();
  // The file still holds two lines from the first half. Without APPEND the next Init empties it,
  // so a single greeting remains.
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=1\n");
  TheDebugLogger().Init("mrcDecoder");
  EXPECT_EQ(libDir.read("ZkApi.log"), "Logger Initialized\r\n");
}

// Indentation is written by EndLine after the line break, not by Write. Two steps count at level
// 2, so the line after "a" starts with 2 x 3 = 6 spaces; one step out leaves 3 spaces before "c".
// The step out before the second EndLine does not move "b", whose spaces are already in the file.
TEST_F(DebugLogTest, IndentationFollowsEndLine) {
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=2\n");
  DebugLogger& logger = TheDebugLogger();
  logger.Init("mrcDecoder");
  logger.IndentIn(1);
  logger.IndentIn(2);
  logger.IndentIn(3);  // above the level: no step
  logger.Write("a", 1);
  logger.EndLine(1);
  logger.Write("b", 1);
  logger.IndentOut(1);
  logger.EndLine(1);
  logger.Write("c", 1);
  EXPECT_EQ(libDir.read("ZkApi.log"), "Logger Initialized\r\na\r\n      b\r\n   c");
  void* p = nullptr;
  // The count is taken just before the query because the logger is shared, so only the difference
  // of one is checked.
  int32_t before = logger.refCount();
  EXPECT_EQ(logger.QueryInterface(kLogIndenterId, &p), 0);
  EXPECT_EQ(p, &logger);
  EXPECT_EQ(logger.refCount(), before + 1);
  EXPECT_EQ(logger.Reserved9(), -1011);
}

TEST_F(DebugLogTest, ReaderInitConnectsTheDispatcherAndTracerWritesNothing) {
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=2\n");
  {
    MrcDecoder decoder;
    ASSERT_EQ(decoder.Init(), 1);
    EXPECT_EQ(TheDebugLogger().IsInitialized(), 1);
    // WriteLine adds the line break itself, while the text given to the decoder's Log brings its
    // own.
    TheReaderDispatcher().WriteLine("via dispatcher", 1);
    decoder.Log("from decoder\r\n");
    TheReaderDispatcher().PushLevel(1);
    TheReaderDispatcher().WriteResultName(-2000);
    // The number is printed unsigned: 4294967296 - 1019 = 4294966277. The code -2000 before it
    // adds nothing to the expected text.
    TheReaderDispatcher().WriteResultName(-1019);
    TheReaderDispatcher().EndLineAt(0);
  }
  // The tracer runs while the log is still on at level 2, so an unchanged file shows that it is
  // silent and not merely filtered out.
  TraceScope scope;
  TraceEnter(&scope, "VU_GetFinishEx", 2);
  TraceExit(&scope, ZK_RESULT_BADPARAM);
  EXPECT_EQ(libDir.read("ZkApi.log"),
            "Logger Initialized\r\nvia dispatcher\r\nfrom decoder\r\n"
            "ZK_RESULT_BADFILEFORMAT 4294966277\r\n");
}

TEST_F(DebugLogTest, OverlongPathsLeaveLoggingOff) {
  // A name of 600 characters is too long for the logger's path, which then stays empty. The write
  // at the end has no expectation; it only has to return.
  std::string longName(600, 'n');
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=1\nLOGFILE=" + longName + "\n");
  TheDebugLogger().Init("mrcDecoder");
  EXPECT_STREQ(LogFilePath(), "");
  LogWriteLine("x", 1);
}

// An indenter that records its steps as text ("+2" in, "-1" out, "/3" end of line).
class RecordingIndenter final : public ILogIndenter {
 public:
  int32_t QueryInterface(uint32_t id, void** out) override {
    // Both ids give the same object, since an indenter is also a writer. Another id returns 1 and
    // leaves the output untouched.
    if (id != kLogIndenterId && id != kLogWriterId) return 1;
    *out = this;
    return 0;
  }
  // The objects live on the test's stack, so references are not counted and Release frees nothing.
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  int32_t Write(const char* text, int32_t) override {
    steps += text;
    return 0;
  }
  int32_t GetLevel() override { return 3; }
  uint32_t GetFlags() override { return 0; }
  int32_t IndentIn(int32_t level) override { return note('+', level); }
  int32_t IndentOut(int32_t level) override { return note('-', level); }
  int32_t EndLine(int32_t level) override { return note('/', level); }
  std::string steps;

 private:
  int32_t note(char kind, int32_t level) {
    // The number becomes a string first, so the character is joined to it as text: '+' and 2 give
    // "+2".
    steps += kind + std::to_string(level);
    return 0;
  }
};

// Offers one borrowed object both as writer and as indenter; a null pointer makes a sink that has
// neither.
class Sink final : public ILogSink {
 public:
  explicit Sink(RecordingIndenter* indenter) : indenter_(indenter) {}
  ILogWriter* Writer() override { return indenter_; }
  ILogIndenter* Indenter() override { return indenter_; }

 private:
  RecordingIndenter* indenter_;
};

class SinkList final : public ILogSinkList {
 public:
  explicit SinkList(std::vector<ILogSink*> items) : items_(std::move(items)) {}
  int32_t Count() override { return static_cast<int32_t>(items_.size()); }
  // The index is not checked, so callers must stay below Count. A slot may hold null, which is
  // returned as it is.
  ILogSink* Item(int32_t index) override { return items_[static_cast<size_t>(index)]; }

 private:
  std::vector<ILogSink*> items_;
};

// Indentation goes to the connected indenter alone; without one, to every sink that has one
// (an empty slot and a sink without an indenter are passed over).
TEST(LogDispatcherRouting, IndentStepsReachTheIndenterOrEverySink) {
  RecordingIndenter first, second, own;
  Sink a(&first), none(nullptr), b(&second);
  // The null slot and the sink without an indenter stand between the two recorders, so the second
  // one gets its steps only if the walk goes on past both.
  SinkList sinks({&a, nullptr, &none, &b});
  LogDispatcher dispatcher;
  dispatcher.Connect(nullptr, nullptr, &sinks);
  dispatcher.IndentIn(2);
  dispatcher.IndentOut(1);
  dispatcher.EndLine(3);
  EXPECT_EQ(first.steps, "+2-1/3");
  EXPECT_EQ(second.steps, "+2-1/3");
  dispatcher.Connect(nullptr, &own, &sinks);
  dispatcher.IndentIn(1);
  dispatcher.IndentOut(2);
  EXPECT_EQ(own.steps, "+1-2");
  // The first recorder still holds only the earlier steps, although the same sinks are connected
  // again.
  EXPECT_EQ(first.steps, "+2-1/3");
}

}  // namespace
