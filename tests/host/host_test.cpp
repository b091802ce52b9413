// Host test: loads libmrcreader.so with dlopen, as a host does, and checks what every slot of
// a reader answers before any document is open.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "mrc/mrc_reader.h"

namespace {

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib_ = dlopen(MRC_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    create_ = reinterpret_cast<CreateMrcReaderFn>(dlsym(lib_, "CreateMrcReader"));
    create2_ = reinterpret_cast<CreateMrcReaderFn>(dlsym(lib_, "CreateMrcReader2"));
    ASSERT_NE(create_, nullptr);
    ASSERT_NE(create2_, nullptr);
  }
  void TearDown() override {
    if (lib_ != nullptr) dlclose(lib_);
  }
  void* lib_ = nullptr;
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

}  // namespace
