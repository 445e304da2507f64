// The effect random generator: seeding, the value sequence, the float and range forms, the
// global state behind a null state, and the report of every draw to the random-number log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Graphics/Effect/eff_misc.h"
#include "fresh_process.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"

namespace {

class EffRand : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(qz_guest_init(), 0); }
  QzpcEeFloatModeScope mode_;
};

// Worked out by hand from the shift-and-xor rule.
constexpr uint32_t kDraws1234[8] = {0xE925A4B7, 0x06D9B465, 0x4CA72044, 0x2AD4497C,
                                    0xE0D7C87E, 0xA6E24D39, 0x1A116172, 0xCE21A61D};

TEST_F(EffRand, SeedsGiveTheirStatesAndSequences) {
  EffRandState st;
  effMiscRandInit(&st, 0x12345678);
  EXPECT_EQ(st.s[0], 0x18D94C74u);
  EXPECT_EQ(st.s[1], 0x7418D94Cu);
  EXPECT_EQ(st.s[2], 0xB2DE42DBu);
  EXPECT_EQ(st.s[3], 0x1CA360C3u);
  for (uint32_t want : kDraws1234) EXPECT_EQ(effMiscRand(&st), want);

  effMiscRandInit(&st, 0);
  const uint32_t want_state[4] = {0x0AED1A0C, 0x0C0AED1A, 0xE4A650EF, 0x28F518D1};
  EXPECT_EQ(std::memcmp(st.s, want_state, 16), 0);
  for (uint32_t want : {0x61C185CBu, 0xE2F8C9EFu, 0x9F13CD1Bu}) EXPECT_EQ(effMiscRand(&st), want);

  EffRandState zero{};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(effMiscRand(&zero), 0u) << "an all-zero state stays zero";
}

TEST_F(EffRand, FloatAndRangeFormsTakeOneDrawEach) {
  EffRandState st;
  effMiscRandInit(&st, 0x12345678);
  for (uint32_t want : {0x3E1692DCu, 0x3F59B465u, 0x3F272044u, 0x3F54497Cu})
    EXPECT_EQ(qzpc_ee_bits(effMiscRandFloat(&st)), want);
  // The next draw continues the same sequence.
  EXPECT_EQ(effMiscRand(&st), kDraws1234[4]);

  effMiscRandInit(&st, 0x12345678);
  for (uint32_t want : {7u, 9u, 8u, 6u, 0u, 1u, 4u, 9u}) EXPECT_EQ(effMiscRandRange(&st, 10), want);

  // n = 0 draws once and gives 0; n = 1 always 0.
  effMiscRandInit(&st, 0x12345678);
  EXPECT_EQ(effMiscRandRange(&st, 0), 0u);
  EXPECT_EQ(effMiscRandRange(&st, 1), 0u);
  EXPECT_EQ(effMiscRand(&st), kDraws1234[2]);

  // The largest float: a value whose low 24 bits are all set.
  EffRandState top{{0, 0x3FFFFFFF, 0, 0}};  // v = (s1 << 2) = 0xFFFFFFFC; then 0x00FFFFFC
  const float f = effMiscRandFloat(&top);
  EXPECT_LT(f, 1.0f);
  EXPECT_EQ(qzpc_ee_bits(f), 0x3F7FFFFCu);
}

TEST_F(EffRand, ANullStateIsTheGlobalStateInGuestMemory) {
  effMiscRandInit(nullptr, 0x12345678);
  const auto* global = qz_guest_ptr<EffRandState>(kEffRandGlobalState);
  EXPECT_EQ(global->s[0], 0x18D94C74u);
  EXPECT_EQ(effMiscRand(nullptr), kDraws1234[0]);
  EXPECT_EQ(qzpc_ee_bits(effMiscRandFloat()), 0x3F59B465u) << "the table's form draws from it too";
  EXPECT_EQ(global->s[0], kDraws1234[1]);
}

TEST(EffRandLog, EveryDrawIsReportedInAFreshProcess) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        setenv("QZPC_LOG_EFFRNG", "3", 1);
        unsetenv("QZPC_LOG_RNG");
        if (qz_guest_init() != 0) _exit(2);
        QzpcEeFloatModeScope mode;
        effMiscRandInit(nullptr, 0x12345678);
        effMiscRand(nullptr);
        effMiscRandFloat(nullptr);
        effMiscRandRange(nullptr, 0);
        effMiscRand(nullptr);  // beyond the limit: not logged
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^qzpc: EffRng 1 e925a4b7 flip=0\nqzpc: EffRng 2 06d9b465 flip=0\nqzpc: EffRng 3 4ca72044 flip=0\n$");
}

}  // namespace
