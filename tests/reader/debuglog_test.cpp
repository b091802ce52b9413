// The debug log: profile lookup, level, log file placement, append, indentation, the reader's
// Init and the tracer.  Each case starts from the state at load (LogResetForTest) with its own
// temporary library and system directories.

#include "reader/debuglog.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "reader/mrcdecoder.h"
#include "tests/support/tempdir.h"

namespace {

// Checks the logger from the outside: profile text goes into one of two temporary directories,
// Init picks it up, and the resulting file is compared byte for byte. Logger and dispatcher are
// shared by the whole process, so the fixture resets them around each case. A case that wants a
// changed profile read must reset again before its next Init.
class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogResetForTest();
    plat_setModuleDirectoryForTest(libDir.path().c_str());
    plat_setSystemDirectoryForTest(sysDir.path().c_str());
  }
  void TearDown() override {
    LogResetForTest();
    plat_setModuleDirectoryForTest(nullptr);
    plat_setSystemDirectoryForTest(nullptr);
  }
  TempDir libDir;
  TempDir sysDir;
};

TEST_F(DebugLogTest, NoProfileOrLevelZeroWritesNothing) {
  for (const char* profile : {"", "[mrcDecoder]\nLOG=0\n", "[mrcDecoder]\nLOG=abc\n"}) {
    // Init takes the profile only once after a reset, so without this call the later rounds would
    // test nothing new.
    LogResetForTest();
    if (*profile) libDir.write("DOROVEVO.INI", profile);
    TheDebugLogger().Init("mrcDecoder");
    LogWriteLine("text\r\n", 1);
    EXPECT_EQ(LogGetLevel(), 0);
    EXPECT_FALSE(libDir.exists("ZkApi.log")) << profile;
    // Both directories are checked, because the log could be placed in either.
    EXPECT_FALSE(sysDir.exists("ZkApi.log")) << profile;
  }
}

TEST_F(DebugLogTest, SystemDirectoryProfileLogsThereAtItsLevel) {
  sysDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=1\nFLAGS1=0x10\n");
  TheDebugLogger().Init("mrcDecoder");
  EXPECT_EQ(LogGetLevel(), 1);
  EXPECT_EQ(LogGetFlags(), 0x10u);
  // A line is written when its level is not above the profile's: 1 passes at level 1, and 2 is
  // dropped.
  LogWriteLine("level one\r\n", 1);
  LogWriteLine("level two\r\n", 2);
  EXPECT_EQ(sysDir.read("ZkApi.log"), "Logger Initialized\r\nlevel one\r\n");
  TheDebugLogger().Init("mrcDecoder");  // read once per process
  EXPECT_EQ(sysDir.read("ZkApi.log"), "Logger Initialized\r\nlevel one\r\n");
}

TEST_F(DebugLogTest, LibraryDirectoryProfileWinsAndNamesTheFile) {
  TempDir other;
  // Section and key are in lower case here and must still match. The system directory's profile
  // asks for level 1, so reading back 3 tells which one won.
  libDir.write("DOROVEVO.INI", "[mrcdecoder]\nlog=3\nLOGFILE=" + other.file("full.log") + "\n");
  sysDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=1\n");
  TheDebugLogger().Init("mrcDecoder");
  EXPECT_EQ(LogGetLevel(), 3);
  EXPECT_EQ(other.read("full.log"), "Logger Initialized\r\n");

  LogResetForTest();
  // This bare name has no directory part, so the file is expected next to the library's profile.
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=2\nLOGFILE=bare.log\n");
  TheDebugLogger().Init("mrcDecoder");
  EXPECT_EQ(libDir.read("bare.log"), "Logger Initialized\r\n");
}

TEST_F(DebugLogTest, AppendKeepsAnExistingFileAndItsAbsenceTruncates) {
  // The old content must be there before Init, which opens the file and writes the greeting.
  libDir.write("ZkApi.log", "old\r\n");
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=1\nAPPEND=yes\n");
  TheDebugLogger().Init("mrcDecoder");
  EXPECT_EQ(libDir.read("ZkApi.log"), "old\r\nLogger Initialized\r\n");

  // Only the APPEND line is gone compared with the first half, so the truncation comes from its
  // absence alone.
  LogResetForTest();
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=1\n");
  TheDebugLogger().Init("mrcDecoder");
  EXPECT_EQ(libDir.read("ZkApi.log"), "Logger Initialized\r\n");
}

TEST_F(DebugLogTest, IndentationFollowsEndLine) {
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=2\n");
  DebugLogger& logger = TheDebugLogger();
  logger.Init("mrcDecoder");
  // Two of the three steps count at level 2. At 3 spaces a step, the line begun by the first
  // EndLine gets 6 spaces, and the one begun after IndentOut gets 3.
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
  int32_t before = logger.refCount();
  EXPECT_EQ(logger.QueryInterface(kLogIndenterId, &p), 0);
  EXPECT_EQ(p, &logger);
  // A successful query returns the logger itself and adds one reference.
  EXPECT_EQ(logger.refCount(), before + 1);
  EXPECT_EQ(logger.Reserved9(), -1011);
}

TEST_F(DebugLogTest, ReaderInitConnectsTheDispatcherAndTracerWritesNothing) {
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=2\n");
  {
    MrcDecoder decoder;
    ASSERT_EQ(decoder.Init(), 1);
    EXPECT_EQ(TheDebugLogger().IsInitialized(), 1);
    TheReaderDispatcher().WriteLine("via dispatcher", 1);
    decoder.Log("from decoder\r\n");
    TheReaderDispatcher().PushLevel(1);
    // No text is expected for -2000. The next code, -1019, appears by name and as the unsigned
    // 32-bit number 4294966277.
    TheReaderDispatcher().WriteResultName(-2000);
    TheReaderDispatcher().WriteResultName(-1019);
    TheReaderDispatcher().EndLineAt(0);
  }
  TraceScope scope;
  TraceEnter(&scope, "VU_GetFinishEx", 2);
  TraceExit(&scope, ZK_RESULT_BADPARAM);
  EXPECT_EQ(libDir.read("ZkApi.log"),
            "Logger Initialized\r\nvia dispatcher\r\nfrom decoder\r\n"
            "ZK_RESULT_BADFILEFORMAT 4294966277\r\n");
}

TEST_F(DebugLogTest, OverlongPathsLeaveLoggingOff) {
  std::string longName(600, 'n');
  libDir.write("DOROVEVO.INI", "[mrcDecoder]\nLOG=1\nLOGFILE=" + longName + "\n");
  // The path does not fit, so no log file is set; the later write must cope with that.
  TheDebugLogger().Init("mrcDecoder");
  EXPECT_STREQ(LogFilePath(), "");
  LogWriteLine("x", 1);
}

}  // namespace
