// The codec operations of codecs/not_provided/: each answers 6 (kIpNotImplemented) for any
// arguments and touches nothing: no allocation, no yield poll, no report.

#include "codecs/not_provided/not_provided.h"

#include <gtest/gtest.h>

#include "codecs/pools/block_ring.h"
#include "tests/support/jpegfixture.h"

namespace {

TEST(WaveletArithmeticDecoding, EveryEntryPointAnswersNotImplemented) {
  CountedState state;
  for (auto fn : {i_wdArithDecode, ip_inputbits, ip_arithDecodingInit, ip_dataDecodingInit,
                  ip_arithDecoding, ip_dataDecodingTerm, ip_planetDecodingEnd}) {
    EXPECT_EQ(fn(state), kIpNotImplemented);
  }
  EXPECT_EQ(state.yieldCalls(), 0u);
  EXPECT_EQ(state.liveBlocks(), 0);
}

TEST(PoolFixups, EveryFixupIsNotProvided) {
  for (TCFixupFn f : {ip_fixupTCCompressionInfoPtrs, ip_fixupSymbolArrayPtrs,
                      ip_fixupTCSymbolTablePtrs, ip_fixupScanLinePtrs, ip_fixupTCGroupRunPtrs,
                      ip_fixupTCSymbolPtrs, ip_fixupTCScanLineArrayPtrs, ip_fixupCCSymbolPtrs}) {
    EXPECT_EQ(f(nullptr, nullptr), 6u);
  }
}

TEST(JpegLibraryPieces, EveryPieceAnswersNotImplemented) {
  CountedState state;
  for (auto fn :
       {jinit_phuff_decoder, jinit_merged_upsampler, jpeg_idct_4x4, jpeg_idct_2x2, jpeg_idct_1x1}) {
    EXPECT_EQ(fn(state, nullptr), kIpNotImplemented);
  }
  const uint8_t block[64] = {};
  int32_t coefficients[64] = {};
  EXPECT_EQ(jpeg_fdct_islow(state, block, coefficients), kIpNotImplemented);
  for (int32_t c : coefficients) EXPECT_EQ(c, 0);
  EXPECT_EQ(state.yieldCalls(), 0u);
  EXPECT_EQ(state.liveBlocks(), 0);
  EXPECT_TRUE(state.reports().empty());
}

}  // namespace
