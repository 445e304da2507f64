// Middleware and system-library stand-ins: the audio server's work-size formula in each of its
// branches, the stream work sizes, the movie handle's parameter words, the bind and the
// sound-processor request; and the extension hooks' registration as guest handles.
#include "platform/guestlib/stubs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/guestlib/gport.h"
#include "platform/guestlib/hooks.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"
#include "platform/sound/sound.h"

namespace {

// ---- Audio server work size ----

struct WorkCase {
  const char* name;
  int32_t w[10];
  int32_t expect;
};
void PrintTo(const WorkCase& c, std::ostream* os) { *os << c.name; }
class AudioServerWork : public ::testing::TestWithParam<WorkCase> {};

TEST_P(AudioServerWork, FollowsTheFormulaOfItsBranch) {
  const WorkCase& c = GetParam();
  EXPECT_EQ(ACSSVR_CalcWorkCprm(0xDEADBEEF, c.w), c.expect);
}

// Worked by hand; words not read by a branch hold values that would change the result if they were.
INSTANTIATE_TEST_SUITE_P(
    Branches, AudioServerWork,
    ::testing::Values(
        // w7 = w9 = 0: r = 48, Q(96) = 54,545, A(109,090) = 110,592,
        // b = 110,628 x 1 + 33,152 + 76 = 143,856; c = 143,856 + 68 + 464.
        WorkCase{"neither", {1, 2, 48000, 5, 1, 999, 0, 0, 0, 0}, 144388},
        // w7, w9 set: r = 44, Q(44) = 25,000, A(4 x 25,000) = 100,352,
        // b = (100,352 + 34,212) x 2 + 80 = 269,208; c = b + 12,356 (w8) + 464 + 4 x 2.
        WorkCase{"both", {3, 7, 44100, 2, 9, 999, 0, 1, 1, 1}, 282036},
        // w7 only: r = 32, Q(64) = 36,363, A(36,363) = 36,864,
        // b = (36,864 + 33,152 + 36) x 1 + 80 = 70,132; c = (b + 68) x 2 (w6) + 464 + 4 x 1.
        WorkCase{"w7_only", {0, 2, 32000, 1, 3, 999, 1, 1, 0, 0}, 140868},
        // w9 only: r = 22, Q(22) = 12,500, A(25,000) = 26,624,
        // b = (26,624 + 36) x 3 + 34,252 = 114,232; c = (b + 12,356) x 2 + 464.
        WorkCase{"w9_only", {1, 5, 22050, 100, 3, 999, 1, 0, 1, 1}, 253640},
        // Divisions truncate toward zero: r = -6, Q(-6) = -3,409, A(-3,409) = 0,
        // b = 36 + 16,576 + 76 = 16,688; c = 16,688 + 68 + 464 (flooring would give 15,172).
        WorkCase{"negative_rate", {0, 1, -6500, 0, 1, 0, 0, 0, 0, 0}, 17220}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Stream work sizes ----

TEST(StreamWorkSizes, WrittenEvenWhenOnlyTheSumIsWanted) {
  struct Case {
    int32_t (*fn)(int32_t*, int32_t*, int32_t*);
    int32_t a, b, c;
  };
  for (const Case& k : {Case{MWSST_CalcAdxWorkSize, 149988, 40000, 2048}, Case{MWSST_CalcAixWorkSize, 431404, 81000, 8192}}) {
    int32_t a = -1, b = -1, c = -1;
    const int32_t sum = k.fn(&a, &b, &c);
    EXPECT_EQ(a, k.a);
    EXPECT_EQ(b, k.b);
    EXPECT_EQ(c, k.c);
    EXPECT_EQ(sum, a + b + c);
    EXPECT_EQ(k.fn(nullptr, nullptr, nullptr), sum) << "missing outs are skipped";
  }
  int32_t a, b, c;
  EXPECT_EQ(MWSST_CalcAdxWorkSize(&a, &b, &c), 192036);
  EXPECT_EQ(MWSST_CalcAixWorkSize(&a, &b, &c), 520596);
}

// ---- Records in guest memory ----

class GuestRecords : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(qz_guest_init(), 0); }
  // A guest record of n words, each holding `fill`.
  GuestAddress record(uint32_t words, uint32_t fill) {
    GuestAddress g = qz_gport_alloc(words * 4, 16);
    EXPECT_NE(g, 0u);
    for (uint32_t i = 0; i < words; ++i) qz_guest_write32(g + 4 * i, fill);
    return g;
  }
  static std::vector<uint32_t> words(GuestAddress g, uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(qz_guest_read32(g + 4 * i));
    return v;
  }
};

TEST_F(GuestRecords, LuminanceParametersLiveInWordsThreeFourAndTwo) {
  const uint32_t S = 0x5A5A5A5A;
  GuestAddress h = record(6, S);
  SFXA_SetLumiPrm(h, 10, -20, 30);
  EXPECT_EQ(words(h, 6), (std::vector<uint32_t>{S, 1, 30, 10, static_cast<uint32_t>(-20), S}));
  int32_t a = 0, b = 0, c = 0;
  SFXA_GetLumiPrm(h, &a, &b, &c);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, -20);
  EXPECT_EQ(c, 30);

  qz_guest_write32(h + 8, 7);
  qz_guest_write32(h + 12, 8);
  qz_guest_write32(h + 16, 9);
  SFXA_GetLumiPrm(h, &a, &b, &c);
  EXPECT_EQ(a, 8);
  EXPECT_EQ(b, 9);
  EXPECT_EQ(c, 7);
  EXPECT_EQ(words(h, 6)[1], 1u) << "reading does not touch the changed flag";

  a = b = c = 99;
  SFXA_GetLumiPrm(0, &a, &b, &c);  // no record: nothing to read
  EXPECT_EQ(a | b | c, 0);
}

TEST_F(GuestRecords, EntryInUseIsANonZeroWordEverySixtyEightBytes) {
  GuestAddress h = record((7996 + 68 * 5) / 4, 0);
  qz_guest_write32(h + 7996 + 68 * 2, 5);
  *static_cast<uint8_t*>(qz_g2h(h + 7996 + 68 * 4 + 3)) = 1;  // any byte of the word counts
  const int want[] = {0, 0, 1, 0, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(func_0059bcd0(h, i), want[i]) << "entry " << i;
  EXPECT_EQ(func_0059bcd0(0, 2), 0);
}

TEST_F(GuestRecords, BindStoresTheValueTheCallerPollsFor) {
  GuestAddress g = record(12, 0);
  auto* client = qz_guest_ptr<uint32_t>(g);
  EXPECT_EQ(func_00507050(client, 0x80000001u, 0), 0);
  std::vector<uint32_t> want(12, 0);
  want[9] = 0x80000001u;
  EXPECT_EQ(words(g, 12), want);
}

TEST(SoundProcessorMemory, RequestGoesToTheProcessorRamAllocator) {
  // Forwarded to the processor-RAM allocator: blocks from 0x100000, rounded up to 16 bytes.
  const uint32_t first = func_0050b620(64);
  EXPECT_EQ(first, 0x100000u);
  EXPECT_EQ(func_0050b620(1), first + 64);
  EXPECT_EQ(func_0050b620(0x100001), 0u);
  EXPECT_EQ(func_0050b710(first), 0);
  EXPECT_EQ(func_0050b710(first + 64), 0);
}

// ---- Extension hooks ----

TEST(ExtensionHooks, AreReachableAsGuestHandlesWithSignatures) {
  const struct {
    const char* name;
    QzFnPtr fn;
  } hooks[] = {
#define HOOK(f) {#f, reinterpret_cast<QzFnPtr>(&f)}
      HOOK(qz_game_mode), HOOK(qz_sunvel_debug_require_entry), HOOK(qz_sunvel_debug_policy),
      HOOK(qz_sunvel_debug_omit_fixup), HOOK(qz_sunvel_movie_open), HOOK(qz_sunvel_movie_info),
      HOOK(qz_sunvel_movie_next), HOOK(qz_sunvel_movie_audio), HOOK(qz_sunvel_movie_rgba),
      HOOK(qz_sunvel_movie_close), HOOK(qz_sunvel_ai_native_seed), HOOK(qz_sunvel_ai_native_random),
      HOOK(qzpc_align_rng_call), HOOK(qz_game_skill_active), HOOK(qz_game_passive_enemy_has),
      HOOK(qz_battle_sim_graphics_open), HOOK(qz_battle_live_before_present), HOOK(qzpc_battle_harness_frame),
      HOOK(qzpc_menu_harness_frame), HOOK(qzpc_title_driver_frame), HOOK(qzpc_battle_driver_frame),
      HOOK(qzpc_newgame_gate_frame), HOOK(qzpc_lockstep_frame), HOOK(qzpc_lockstep_presented),
      HOOK(qzpc_lockstep_draw_active), HOOK(qzpc_lockstep_drawline), HOOK(qzpc_lockstep_disc_poll),
#undef HOOK
  };
  for (const auto& h : hooks) {
    const QzHostFnRow* row = nullptr;
    for (size_t i = 0; i < qzpc_hostfn_count; ++i)
      if (qzpc_hostfn_table[i]->host == h.fn) row = qzpc_hostfn_table[i];
    ASSERT_NE(row, nullptr) << h.name;
    EXPECT_NE(row->signature, nullptr) << h.name;
  }
}

}  // namespace
