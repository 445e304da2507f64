// The engine random generator: seeding, drawing, the cursors' wrap, open and close, the state-less
// draw, and the diagnostics' logs (read once per process, so checked in fresh processes).
#include <cstdlib>
#include <string>

#include "fresh_process.h"
#include "platform/runtime/trap.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_random.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

constexpr int32_t kRandomOffset = 0x380;

class Random : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    qz_guest_write32(kSgRandomOffsetWord, kRandomOffset);
  }
  void TearDown() override {
    qzsg_func_003b6e00(globals(), kRandomOffset, 16);
    Engine::TearDown();
  }
  static SgpRandomGlobals& g() { return *qz_guest_ptr<SgpRandomGlobals>(kSgEngineGlobals + kRandomOffset); }
  static uint32_t word(uint32_t k) { return qz_guest_read32(g().state + 4 * k); }
  static uint32_t index_of(GuestAddress a) { return (a - g().state) / 4; }
  void open() { ASSERT_EQ(qzsg_func_003b6e70(globals(), kRandomOffset, 16), globals()); }
};

// Golden values from a short model of the generator (L(x) = 1103515245 x + 12345 fill, front three
// words ahead of rear, 310 warm-up draws, values shifted right by one).
struct Golden {
  uint32_t seed;
  uint32_t last_warm_up;
  std::vector<uint32_t> next;
};
const Golden kGolden[] = {
    {0x9A319039, 0x2F9E5809, {0x51D6AE49, 0x0F180C5A, 0x7FDB87BF, 0x359548E6, 0x0FDE8FA7}},
    {0, 0x2BEBBE32, {0x76A3063B, 0x743FE085}},
    {1, 0x4DB318C1, {0x7BE9C1BD, 0x088AA102}},
};

TEST_F(Random, SeedReturnsTheLastWarmUpDrawAndTheSequenceFollows) {
  open();
  for (const Golden& c : kGolden) {
    EXPECT_EQ(qzsg_SgpRandomSeed(c.seed), c.last_warm_up) << std::hex << c.seed;
    for (uint32_t v : c.next) EXPECT_EQ(qzsg_SgpRandom(), v) << std::hex << c.seed;
  }
  // The same seed again gives the same sequence.
  EXPECT_EQ(qzsg_SgpRandomSeed(0x9A319039), 0x2F9E5809u);
  EXPECT_EQ(qzsg_SgpRandom(), 0x51D6AE49u);
}

TEST_F(Random, OpenSeedsWithTheFixedSeedAndSetsTheCursors) {
  const uint32_t before = qzpc_rng_draws;
  open();
  EXPECT_EQ(qzpc_rng_draws - before, kSgRandomWarmUp);
  EXPECT_EQ(g().end, g().state + 124);
  EXPECT_EQ(index_of(g().front) - index_of(g().rear), 3u);
  EXPECT_EQ(qzsg_SgpRandom(), 0x51D6AE49u);
  EXPECT_EQ(arena().hints.back(), kSgRandomHint);
  EXPECT_EQ(arena().sizes.back(), 124u);
}

TEST_F(Random, CursorsWrapAtTheEndOfTheTable) {
  open();
  // Re-fill by hand to see the table before any draw: words 0..30 hold s, L(s), ...
  qzsg_SgpRandomSeed(7);
  g().front = g().state + 12;
  g().rear = g().state;
  uint32_t x = 7;
  for (uint32_t k = 0; k < 31; ++k, x = 1103515245u * x + 12345u) qz_guest_write32(g().state + 4 * k, x);
  EXPECT_EQ(word(1), 1103515245u * 7 + 12345u);
  for (int d = 1; d < 28; ++d) qzsg_SgpRandom();
  const uint32_t w27 = word(27), w30 = word(30);
  EXPECT_EQ(qzsg_SgpRandom(), (w30 + w27) >> 1);  // draw 28
  EXPECT_EQ(word(30), w30 + w27);
  EXPECT_EQ(index_of(g().front), 0u);
  EXPECT_EQ(index_of(g().rear), 28u);
  qzsg_SgpRandom();
  qzsg_SgpRandom();
  const uint32_t w2 = word(2), w30b = word(30);
  EXPECT_EQ(qzsg_SgpRandom(), (w2 + w30b) >> 1);  // draw 31
  EXPECT_EQ(word(2), w2 + w30b);
  EXPECT_EQ(index_of(g().rear), 0u);
  EXPECT_EQ(index_of(g().front), 3u);
}

TEST_F(Random, ValuesStayBelowTwoToThe31) {
  open();
  qz_guest_write32(g().front, 0xFFFFFFFF);
  qz_guest_write32(g().rear, 0);
  EXPECT_EQ(qzsg_SgpRandom(), 0x7FFFFFFFu);
  for (int i = 0; i < 2000; ++i) ASSERT_LE(qzsg_SgpRandom(), 0x7FFFFFFFu);
}

TEST_F(Random, FailedTableMakesOpenFailAndCloseFreesOnce) {
  const SgpRandomGlobals before{0, 0x111, 0x222, 0x333};
  g() = before;
  arena().fail_hint = kSgRandomHint;
  EXPECT_EQ(qzsg_func_003b6e70(globals(), kRandomOffset, 16), nullptr);
  arena().fail_hint = 0;
  EXPECT_EQ(g().state, 0u);
  EXPECT_EQ(g().front, 0x111u);
  EXPECT_EQ(g().rear, 0x222u);
  EXPECT_EQ(g().end, 0x333u);
  open();
  const uint32_t bad = arena().bad_frees;
  EXPECT_EQ(qzsg_func_003b6e00(globals(), kRandomOffset, 16), globals());
  EXPECT_EQ(g().state, 0u);
  EXPECT_EQ(qzsg_func_003b6e00(globals(), kRandomOffset, 16), globals());
  EXPECT_EQ(arena().bad_frees, bad);
}

TEST_F(Random, AttachRegistersUnderItsIdAndKeepsTheOffset) {
  open_registry();
  // An engine registry of its own: an earlier test's entries lived in an arena that is gone.
  *qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry) = SgPluginRegistry{0x12C, 0x12C, 0, 0, 0, 0};
  qz_guest_write32(kSgRandomOffsetWord, 0xFFFFFFFF);
  EXPECT_EQ(qzsg_func_003b7110(), 1);
  const int32_t offset = qzsg_SgEngineGetPluginOffset(kSgRandomPluginId);
  EXPECT_GE(offset, 0);
  EXPECT_EQ(qz_guest_read32(kSgRandomOffsetWord), static_cast<uint32_t>(offset));
  qz_guest_write32(kSgRandomOffsetWord, kRandomOffset);
}

// The engine's open and close reach the callbacks through the plug-in registry: the table lives
// from one to the other, and a second close frees nothing.
TEST_F(Random, EngineOpenAndCloseRunTheRegisteredCallbacks) {
  open_registry();
  *qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry) = SgPluginRegistry{0x12C, 0x12C, 0, 0, 0, 0};
  ASSERT_EQ(qzsg_func_003b7110(), 1);
  void* engine = qz_g2h(kSgEngineGlobals);
  ASSERT_EQ(qzsg__sgPluginRegistryInitObject(qz_g2h(kSgEngineRegistry), engine), qz_g2h(kSgEngineRegistry));
  const SgpRandomGlobals& r = *qz_guest_ptr<SgpRandomGlobals>(sg_random_globals());
  ASSERT_NE(r.state, 0u);
  EXPECT_EQ(r.front, r.state + 12);
  EXPECT_EQ(r.end, r.state + 124);
  EXPECT_EQ(qzsg_SgpRandom(), 0x51D6AE49u);  // seeded with 0x9A319039
  const uint32_t bad = arena().bad_frees, live = arena().live;
  qzsg__sgPluginRegistryDeInitObject(qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry), engine);
  EXPECT_EQ(r.state, 0u);
  EXPECT_EQ(arena().live, live - 1);
  qzsg__sgPluginRegistryDeInitObject(qz_guest_ptr<SgPluginRegistry>(kSgEngineRegistry), engine);
  EXPECT_EQ(arena().live, live - 1);
  EXPECT_EQ(arena().bad_frees, bad);
  qz_guest_write32(kSgRandomOffsetWord, kRandomOffset);
}

TEST_F(Random, DrawWithoutATableTrapsNamingTheGenerator) {
  EXPECT_DEATH(qzsg_SgpRandom(), "qzsg_SgpRandom .the engine random generator is not open");
  EXPECT_DEATH(qzsg_SgpRandomSeed(5), "qzsg_SgpRandomSeed .the engine random generator is not open");
}

// The first line of standard error of a fresh process that opens the generator (and draws n more).
void expect_first_line(const char* var, const char* value, const char* line) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv(var, value, 1);
        const std::string err = stderr_of([] {
          qzsg_func_003b6e70(qz_g2h(kSgEngineGlobals), kRandomOffset, 16);
          qzsg_SgpRandom();
        });
        const std::string first = err.substr(0, err.find('\n'));
        if (first != line) fprintf(stderr, "first line: %s\n", first.c_str());
        CHILD_CHECK(first == line);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Random, LogRandomShowsTheSeeding) {
  expect_first_line("QZPC_LOG_RANDOM", "1", "qzpc: RngSeed seed=9a319039 draws=0 since_last=0 flip=0");
}

TEST_F(Random, LogRngShowsEveryDraw) {
  expect_first_line("QZPC_LOG_RNG", "1", "qzpc: RngDraw 1 4bffc632 flip=0");
}

TEST_F(Random, LogRandomLimitShowsOnlyDrawsAfterTheWarmUp) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_LOG_RANDOM", "313", 1);
        const std::string err = stderr_of([] {
          qzsg_func_003b6e70(qz_g2h(kSgEngineGlobals), kRandomOffset, 16);
          for (int i = 0; i < 5; ++i) qzsg_SgpRandom();
        });
        CHILD_CHECK(err ==
                    "qzpc: RngSeed seed=9a319039 draws=0 since_last=0 flip=0\n"
                    "qzpc: RngDraw 311 51d6ae49 flip=0\n"
                    "qzpc: RngDraw 312 0f180c5a flip=0\n"
                    "qzpc: RngDraw 313 7fdb87bf flip=0\n");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
