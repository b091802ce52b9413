// The arithmetic integer and symbol ID decoders over the MQ decoder of this library, which
// answers 6 to every decision: what they decode, and that they never leave their contexts.

#include <gtest/gtest.h>

#include <cstring>

#include "jbig2/jb2.h"
#include "tests/jbig2/support/page_decoders.h"

namespace {

struct Fixture {
  std::vector<std::string> reports;
  VekState* state = jb2test::newState(&reports);
  MqDecoder mq{};
  ~Fixture() { VekState_destroy(&state); }
};

TEST(ArithIntDecoder, DecodesMinus4434WithoutOob) {
  Fixture f;
  uint8_t contexts[kJb2IntContexts];
  std::memset(contexts, 0xEE, sizeof contexts);
  IntDecoder* d = nullptr;
  ASSERT_EQ(jb2NewIntDecoder(0, nullptr, nullptr, &f.mq, contexts, f.state, &d), kJb2Ok);
  EXPECT_EQ(d->kind, kJb2ArithKind);
  for (uint8_t c : contexts) ASSERT_EQ(c, 0);  // cleared at creation
  for (int round = 0; round < 2; ++round) {
    f.reports.clear();
    uint8_t oob = 9;
    int32_t value = 0;
    ASSERT_EQ(jb2DecodeInt(d, &oob, &value), kJb2Ok);
    EXPECT_EQ(value, -4434);
    EXPECT_EQ(oob, 0);
    // Sign, five prefix decisions and 32 value bits, each traced.
    ASSERT_EQ(f.reports.size(), 38u);
    for (const std::string& r : f.reports) EXPECT_EQ(r, "-2: 6");
  }
  jb2FreeIntDecoder(d);
  // The arithmetic kind needs its contexts.
  EXPECT_EQ(jb2NewIntDecoder(0, nullptr, nullptr, &f.mq, nullptr, f.state, &d), kJb2BadParam);
  EXPECT_EQ(d, nullptr);
}

TEST(ArithIntDecoder, HuffmanKindStillChosenByTheFlag) {
  Fixture f;
  IntDecoder* d = nullptr;
  ASSERT_EQ(jb2NewIntDecoder(1, jb2StandardTable(2), nullptr, &f.mq, nullptr, f.state, &d), kJb2Ok);
  EXPECT_EQ(d->kind, kJb2HuffmanKind);
  EXPECT_NE(d->oobLine, nullptr);
  jb2FreeIntDecoder(d);
}

TEST(ArithSymbolIDDecoder, IdsByCount) {
  Jb2Symbol symbols[5] = {};
  const Jb2Symbol* list[5] = {&symbols[0], &symbols[1], &symbols[2], &symbols[3], &symbols[4]};
  struct Case {
    uint32_t count;
    int32_t codeLength;
    bool named;  // 3 * 2^SBSYMCODELEN - 2 is never below the count; one symbol needs no decision
  };
  const Case cases[] = {{1, 0, true}, {2, 1, false}, {3, 2, false}, {4, 2, false}, {5, 3, false}};
  for (const Case& c : cases) {
    Fixture f;
    SymbolIDDecoder* d = nullptr;
    ASSERT_EQ(jb2NewArithSymbolIDDecoder(list, c.count, &f.mq, f.state, &d), kJb2Ok);
    EXPECT_EQ(d->codeLength, c.codeLength);
    EXPECT_NE(d->symbols, list);  // its own copy
    const Jb2Symbol* got = &symbols[4];
    ASSERT_EQ(jb2DecodeSymbolID(d, &got), kJb2Ok);
    EXPECT_EQ(got, c.named ? &symbols[0] : nullptr) << c.count;
    jb2FreeSymbolIDDecoder(d);
  }
}

TEST(ArithSymbolIDDecoder, ContextsBeyondTheLimitAreNotAllocated) {
  Fixture f;
  const Jb2Symbol* list[1] = {nullptr};
  SymbolIDDecoder* d = nullptr;
  // 2^31 symbols would need 2^32 context bytes: refused before anything is read from list.
  EXPECT_EQ(jb2NewArithSymbolIDDecoder(list, 0x80000000u, &f.mq, f.state, &d), kJb2NoMemory);
  EXPECT_EQ(d, nullptr);
}

}  // namespace
