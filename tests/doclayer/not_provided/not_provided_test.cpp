// The document-layer operations of doclayer/not_provided/: each answers kIoNotSupported (6)
// for any arguments, NULL ones included, and writes nothing through them.

#include "doclayer/not_provided/not_provided.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The locals below serve as outputs for the whole table. Each starts with a known value, so an
// operation that wrote through one of its pointers would be caught by the comparisons after its
// call.
TEST(DoclayerNotProvided, EveryOperationAnswersNotSupported) {
  uint32_t word = 7;
  uint16_t half = 7;
  uint8_t byte = 7;
  // The handle and pointer variables hold addresses of these same locals. An operation that
  // cleared or replaced an output pointer would show as a changed address, and one that wrote
  // through it as a changed 7.
  void* handle = &word;
  uint8_t* bytes = &byte;
  uint32_t* words = &word;
  // Not a real instance, only a non-null address for the calls that take one. It points at `word`,
  // so a write to the first bytes behind it would be seen there.
  MrcInstance* mrc = reinterpret_cast<MrcInstance*>(&word);
  // Pairs a call with the name printed when one of its checks fails. The operations have different
  // parameter lists, so each is wrapped in a closure without arguments that returns the answer.
  struct Case {
    const char* name;
    std::function<uint32_t()> call;
  };
  // The closures capture by reference: building the table calls nothing, and each call sees the
  // locals as they are when it runs. The locals must therefore outlive the table, which they do as
  // both belong to this test.
  const Case cases[] = {
      {"MRC_InitInstance", [&] { return MRC_InitInstance(nullptr, &mrc); }},
      {"MRC_SetMallocFuncs", [&] { return MRC_SetMallocFuncs(mrc, nullptr, nullptr, nullptr); }},
      {"MRC_GetInstance", [&] { return MRC_GetInstance(nullptr, &mrc); }},
      {"MRC_EndInstance", [&] { return MRC_EndInstance(mrc); }},
      {"MRC_IsMrc",
       [&] { return MRC_IsMrc(nullptr, nullptr, nullptr, nullptr, nullptr, &byte, &byte); }},
      {"MRC_OpenDocumentRead",
       [&] {
         return MRC_OpenDocumentRead(mrc, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &handle);
       }},
      {"MRC_GetDocInfo", [&] { return MRC_GetDocInfo(nullptr, &byte, &byte, &half); }},
      {"MRC_GetPageInfo",
       [&] { return MRC_GetPageInfo(nullptr, 0, &words, &word, &half, &handle); }},
      {"MRC_GetImageInfo",
       [&] {
         // One variable can stand for nine outputs because none of them may be written; a store
         // through any of these pointers that changed the value would break the check on `word`.
         return MRC_GetImageInfo(nullptr, 0, 0, &word, &word, &word, &word, &word, &word, &word,
                                 &word, &word, &byte, &handle);
       }},
      {"MRC_GetImageStats",
       [&] { return MRC_GetImageStats(nullptr, &word, &word, &words, &words); }},
      {"MRC_ImageReadStart", [&] { return MRC_ImageReadStart(nullptr, 0); }},
      {"MRC_GetCompressedStripSize", [&] { return MRC_GetCompressedStripSize(nullptr, 0, &word); }},
      {"MRC_CompressedReadStrip",
       [&] { return MRC_CompressedReadStrip(nullptr, 0, 1, &bytes, &word, &word); }},
      {"MRC_ImageReadStrip",
       [&] { return MRC_ImageReadStrip(nullptr, 0, 1, &bytes, 4, 0, &word); }},
      {"MRC_ImageReadFinish", [&] { return MRC_ImageReadFinish(nullptr); }},
      {"MRC_GetLayerInfo",
       [&] {
         return MRC_GetLayerInfo(nullptr, 0, &word, &word, &word, &word, &word, &word, &word, &word,
                                 &byte, &handle);
       }},
      {"MRC_ImageReadLayer", [&] { return MRC_ImageReadLayer(nullptr, 1, &bytes, 4, &word); }},
      {"MRC_GetAnnotationInfo",
       [&] {
         return MRC_GetAnnotationInfo(nullptr, 0, &half, &word, &word, &word, &word, &word, &word);
       }},
      {"MRC_GetAnnotationData", [&] { return MRC_GetAnnotationData(nullptr, 0, 1, &byte); }},
      {"MRC_CloseDocument", [&] { return MRC_CloseDocument(nullptr); }},
      {"MRC_Decompress",
       [&] { return MRC_Decompress(nullptr, 1, 1, 0, &byte, 1, 0, 8, 1, &bytes, 4, &word); }},
      {"w_MrcShareIPWState", [&] { return w_MrcShareIPWState(nullptr, nullptr); }},
      {"w_MrcReadStrip", [&] { return w_MrcReadStrip(nullptr, nullptr, nullptr); }},
      {"wp_MrcClearPixrRegion",
       [&] { return wp_MrcClearPixrRegion(nullptr, nullptr, 0, 0, 1, 1); }},
      {"w_MrcDecompress",
       [&] {
         return w_MrcDecompress(nullptr, nullptr, 1, 1, 0, &byte, 1, 0, 8, 1, nullptr, &word);
       }},
      {"wp_MrcUnpackImage", [&] { return wp_MrcUnpackImage(nullptr, nullptr, nullptr); }},
      {"w_MrcImageReadLayer",
       [&] { return w_MrcImageReadLayer(nullptr, nullptr, nullptr, &word); }},
      {"wp_MrcIPWState",
       [&] {
         // The shared locals include no pointer of this type, so the closure brings its own.
         IPWState* state = nullptr;
         return wp_MrcIPWState(nullptr, &state);
       }},
      {"wp_MrcDecompressStripMH",
       [&] { return wp_MrcDecompressStripMH(nullptr, nullptr, &byte, 1, nullptr); }},
      {"wp_MrcDecompressStripMMR",
       [&] { return wp_MrcDecompressStripMMR(nullptr, nullptr, &byte, 1, nullptr); }},
      {"wp_TfxDetokenizeImage",
       [&] { return wp_TfxDetokenizeImage(nullptr, nullptr, &byte, 1, nullptr, 0, 1); }},
      {"wp_TfxReadTokenDictionary", [&] { return wp_TfxReadTokenDictionary(nullptr, 3); }},
      {"w_VudConvertImage", [&] { return w_VudConvertImage(nullptr, nullptr, 1, 1); }},
      {"wp_VudPcToPixr", [&] { return wp_VudPcToPixr(nullptr, nullptr); }},
  };
  // The checks follow each call directly, so a stray write is reported under the name of the
  // operation that made it. The locals are not reset between rows and EXPECT does not stop the
  // loop, so after one such write the later rows fail as well: look at the first name reported.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), kIoNotSupported) << c.name;
    EXPECT_EQ(word, 7u) << c.name;
    EXPECT_EQ(half, 7u) << c.name;
    EXPECT_EQ(byte, 7u) << c.name;
    // These three compare the pointers themselves, not what they point at. They catch an operation
    // that sets its output handle to null when it refuses, as IO_OpenDocumentRead does.
    EXPECT_EQ(handle, &word) << c.name;
    EXPECT_EQ(words, &word) << c.name;
    EXPECT_EQ(bytes, &byte) << c.name;
  }
}

}  // namespace
