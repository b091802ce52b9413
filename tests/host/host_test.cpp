// Host test: loads the library by its path, as a host does (dlopen, or LoadLibraryW of
// mrcreader.dll), and checks what every slot of a reader answers before any document is open,
// that a profile beside the library, also in a directory whose name is not ASCII, starts its log
// there, and on Windows that loading and freeing the DLL again and again leaves nothing behind.

#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "mrc/mrc_reader.h"

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
using Library = HMODULE;
Library openLibrary(const fs::path& path = fs::path(MRC_LIBRARY_PATH)) {
  return LoadLibraryW(path.c_str());
}
void* symbol(Library lib, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(lib, name));
}
void closeLibrary(Library lib) {
  FreeLibrary(lib);
}
std::string loadError() {
  return "LoadLibraryW failed: " + std::to_string(GetLastError());
}
#else
using Library = void*;
Library openLibrary(const fs::path& path = fs::path(MRC_LIBRARY_PATH)) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void* symbol(Library lib, const char* name) {
  return dlsym(lib, name);
}
void closeLibrary(Library lib) {
  dlclose(lib);
}
std::string loadError() {
  return dlerror();
}
#endif

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = openLibrary();
    ASSERT_NE(lib_, nullptr) << loadError();
    create_ = reinterpret_cast<CreateMrcReaderFn>(symbol(lib_, "CreateMrcReader"));
    create2_ = reinterpret_cast<CreateMrcReaderFn>(symbol(lib_, "CreateMrcReader2"));
    ASSERT_NE(create_, nullptr);
    ASSERT_NE(create2_, nullptr);
  }
  void TearDown() override {
    if (lib_ != nullptr) closeLibrary(lib_);
  }
  Library lib_ = nullptr;
  CreateMrcReaderFn create_ = nullptr;
  CreateMrcReaderFn create2_ = nullptr;
};

// A factory that records nothing: the reader must never call it without a document.
class NullFactory final : public ICodecFactory {
 public:
  int32_t MRC_CALL QueryInterface(uint32_t, void**) override { return 0; }
  int32_t MRC_CALL AddRef() override { return 0; }
  int32_t MRC_CALL Release() override { return 0; }
  int32_t MRC_CALL FindCodec(int32_t, uint32_t, void**) override { return ZK_RESULT_NOSUPPORT; }
  int32_t MRC_CALL Reserved4() override { return 0; }
  int32_t MRC_CALL Reserved5() override { return 0; }
  int32_t MRC_CALL CreateDecoder(void*, uint32_t, ICodecDecoder**) override {
    return ZK_RESULT_NOSUPPORT;
  }
};

TEST_F(HostTest, EverySlotAnswersWithoutADocument) {
  for (CreateMrcReaderFn factory : {create_, create2_}) {
    IMrcReader* r = nullptr;
    ASSERT_EQ(factory(&r), 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Init(), 1);

    int32_t fileType = 12345;
    EXPECT_EQ(r->GetFileType(&fileType), 0);
    EXPECT_EQ(fileType, -1);

    uint32_t a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(r->OpenPage(0), ZK_RESULT_BADSEQUENCE);
    EXPECT_EQ(r->GetPageSize(&a, &b, &c, &d), ZK_RESULT_BADSEQUENCE);
    EXPECT_EQ(r->GetImageCount(0), 0u);
    EXPECT_EQ(r->GetImageCount(1), 0u);
    EXPECT_EQ(r->HasImageType(1), 0);
    EXPECT_EQ(r->HasImageType(99), 0);
    EXPECT_EQ(r->GetAnnotationCount(&a), ZK_RESULT_BADSEQUENCE);
    uint32_t v[7] = {};
    EXPECT_EQ(r->GetAnnotationInfo(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]),
              ZK_RESULT_BADSEQUENCE);
    uint8_t buf[768] = {};
    EXPECT_EQ(r->GetAnnotationData(0, 4, buf), ZK_RESULT_BADSEQUENCE);
    EXPECT_EQ(r->DecodeImage(1, 0), ZK_RESULT_BADSEQUENCE);
    EXPECT_EQ(r->SetOutputType(6), 0);
    EXPECT_EQ(r->SetOutputType(99), 0);
    EXPECT_EQ(r->SetView(100, 200, 0, 0, nullptr), ZK_RESULT_OK);
    uint32_t clipOk[4] = {0, 0, 201, 100};
    uint32_t clipBad[4] = {0, 0, 202, 100};
    uint32_t clipZeroAt0[4] = {0, 0, 0, 10};
    uint32_t clipZeroAt5[4] = {5, 0, 0, 10};
    EXPECT_EQ(r->SetView(100, 200, 0, 0, clipOk), ZK_RESULT_OK);
    EXPECT_EQ(r->SetView(100, 200, 0, 0, clipBad), ZK_RESULT_BADPARAM);
    EXPECT_EQ(r->SetView(100, 200, 0, 0, clipZeroAt0), ZK_RESULT_BADPARAM);
    EXPECT_EQ(r->SetView(100, 200, 0, 0, clipZeroAt5), ZK_RESULT_OK);
    EXPECT_EQ(r->SetLayerFlags(7), ZK_RESULT_BADSEQUENCE);
    LayerFlagsOption option{16, 2, 0, 0};
    EXPECT_EQ(r->SetLayerFlagsEx(7, &option, 0), ZK_RESULT_INTERNALERROR);
    EXPECT_EQ(r->StartRender(100), ZK_RESULT_BADSEQUENCE);
    EXPECT_EQ(r->StartRenderEx(100, 1, 2), ZK_RESULT_BADSEQUENCE);
    EXPECT_EQ(r->ReadBand(buf, 0, 1), ZK_RESULT_BADSEQUENCE);
    EXPECT_EQ(r->ReadBandEx(buf, 0, 1, 3, 4), ZK_RESULT_BADSEQUENCE);
    EXPECT_EQ(r->EndRender(), ZK_RESULT_BADSEQUENCE);
    EXPECT_EQ(r->EndRenderEx(1, 2), ZK_RESULT_BADSEQUENCE);
    EXPECT_EQ(r->GetPalette(buf), ZK_RESULT_BADSEQUENCE);
    EXPECT_EQ(r->GetPaletteEx(buf, 1, 2), ZK_RESULT_BADSEQUENCE);
    EXPECT_EQ(r->SetCodecFactory(nullptr), ZK_RESULT_BADPARAM);
    NullFactory factoryObject;
    EXPECT_EQ(r->SetCodecFactory(&factoryObject), ZK_RESULT_OK);
    EXPECT_EQ(r->SetCodecFactory(nullptr), ZK_RESULT_BADPARAM);
    r->FreeViewImage();
    r->FreeImages();
    r->CloseDocument();
    EXPECT_EQ(r->OpenPage(0), ZK_RESULT_BADSEQUENCE);
    r->Release();
  }
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A copy of the library in a directory of its own with a profile beside it: Init of a reader
// of that copy starts the log file the profile names.  Answers the log's content.
std::string logOfCopyIn(const fs::path& dir, const std::string& profile, const fs::path& log) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path copy = dir / fs::path(MRC_LIBRARY_PATH).filename();
  fs::copy_file(fs::path(MRC_LIBRARY_PATH), copy);
  std::ofstream(dir / "DOROVEVO.INI", std::ios::binary) << profile;
  Library lib = openLibrary(copy);
  EXPECT_NE(lib, nullptr) << loadError();
  if (lib == nullptr) return "";
  auto create = reinterpret_cast<CreateMrcReaderFn>(symbol(lib, "CreateMrcReader"));
  IMrcReader* r = nullptr;
  EXPECT_EQ(create(&r), 1);
  EXPECT_EQ(r->Init(), 1);
  r->Release();
  closeLibrary(lib);
  const std::string text = readAll(log);
  fs::remove_all(dir);
  return text;
}

TEST(HostProfile, AProfileBesideTheLibraryStartsItsLogThere) {
  // A name of its own: ctest runs this test beside its valgrind run, and other trees' suites
  // may run at the same time.
  const fs::path base =
      fs::temp_directory_path() /
      ("mrc-profile-test-" + std::to_string(std::random_device()()) + "-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  const std::string profile = "[mrcDecoder]\r\nLOG=1\r\nLOGFILE=reader.log\r\n";
  const fs::path plain = base / "plain";
  EXPECT_EQ(logOfCopyIn(plain, profile, plain / "reader.log"), "Logger Initialized\r\n");
  // A directory named in Cyrillic, CJK and Latin-1 letters.
  const fs::path wide =
      base / fs::path(u8"\u041f\u0440\u043e\u0444\u0438\u043b\u044c-\u76ee\u5f55-\u00fc\u00df");
  EXPECT_EQ(logOfCopyIn(wide, profile, wide / "reader.log"), "Logger Initialized\r\n");
  // Without LOGFILE: ZkApi.log beside the library.
  EXPECT_EQ(logOfCopyIn(wide, "[mrcDecoder]\r\nLOG=1\r\n", wide / "ZkApi.log"),
            "Logger Initialized\r\n");
  fs::remove_all(base);
}

#if defined(_WIN32)
// One round of a host's life: load the DLL, make a reader, Init it (which reads the profile),
// release it and free the DLL, which is then gone from the process.
void loadUseAndFree() {
  Library lib = openLibrary();
  ASSERT_NE(lib, nullptr) << loadError();
  auto create = reinterpret_cast<CreateMrcReaderFn>(symbol(lib, "CreateMrcReader"));
  ASSERT_NE(create, nullptr);
  IMrcReader* r = nullptr;
  ASSERT_EQ(create(&r), 1);
  EXPECT_EQ(r->Init(), 1);
  r->Release();
  closeLibrary(lib);
  EXPECT_EQ(GetModuleHandleW(L"mrcreader.dll"), nullptr);
}

// Bytes of busy blocks in every heap of the process.
size_t heapBytesInUse() {
  HANDLE heaps[64];
  const DWORD count = GetProcessHeaps(64, heaps);
  size_t bytes = 0;
  for (DWORD i = 0; i < count && i < 64; ++i) {
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry) != 0) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) bytes += entry.cbData;
    }
  }
  return bytes;
}

TEST(HostLoadAndFree, RepeatedRoundsLeaveNoHandleAndNoMemoryBehind) {
  for (int i = 0; i < 3; ++i) loadUseAndFree();  // the loader's and the heap's own first uses
  DWORD handlesBefore = 0, handlesAfter = 0;
  ASSERT_NE(GetProcessHandleCount(GetCurrentProcess(), &handlesBefore), 0);
  const size_t before = heapBytesInUse();
  constexpr int kRounds = 40;
  for (int i = 0; i < kRounds; ++i) loadUseAndFree();
  const size_t after = heapBytesInUse();
  ASSERT_NE(GetProcessHandleCount(GetCurrentProcess(), &handlesAfter), 0);
  EXPECT_EQ(handlesAfter, handlesBefore);
  // The linked-in C++ and thread runtimes keep some 370 bytes a load (their thread registry and
  // a mutex); the exception allocator's pool (19 KB) or a reader's objects would show at once.
  EXPECT_LT(after, before + kRounds * 1024);
}
#endif

}  // namespace
