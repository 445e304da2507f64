// The battle AI's and the battle flow's script commands reached while no battle runs (a field or event script calling
// one of their ids): with no battle work each finishes, answers 0 (or no unit) and changes
// nothing in guest memory, whatever the script's user data holds. The few answers that read no
// battle state (the average level of no units, one encounter's constant) stay what they are.
#include <cstring>
#include <vector>

#include "Battle/btl_flow_script.h"
#include "btl_ai_script_fixture.h"

namespace {

using namespace ai_script_test;

#define BTL_AI_NO_BATTLE_ID(id, ...) id,
constexpr uint32_t kCommands[] = {
    BTL_AI_SCRIPT_CONDITION_QUERIES(BTL_AI_NO_BATTLE_ID) BTL_AI_SCRIPT_SIDE_ID_QUERIES(BTL_AI_NO_BATTLE_ID)
        BTL_AI_SCRIPT_OPP_SIDE_ID_QUERIES(BTL_AI_NO_BATTLE_ID) BTL_AI_SCRIPT_PICKERS(BTL_AI_NO_BATTLE_ID)
    // Setters and the encounter-specific commands.
    0x70, 0x71, 0x72, 0x73, 0x90, 0x1d2, 0xeb, 0x74, 0xa5, 0x181, 0x177, 0x1ed, 0xfd, 0xb4, 0x5f, 0x11e, 0x12e,
    0x12f, 0x143, 0x149, 0x14a, 0x175, 0x176, 0x1ec, 0x1df, 0x17a, 0x17c,
    // Queries about other units, counts, averages and finders.
    0x1ae, 0x1be, 0x1af, 0x1da, 0x1db, 0x1dc, 0xf8, 0x148, 0xf9, 0xec, 0x1de, 0x188, 0x189, 0x13e, 0x113, 0x1cb,
    0x10d, 0xfa, 0xfb, 0xfc, 0x109, 0x10a, 0x10b, 0x195, 0x196, 0x197, 0x198, 0x199, 0x1c8, 0x1c9, 0x1ca, 0x1e5,
    0x101, 0x102, 0x110, 0x111, 0x112, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108, 0x100, 0x1cc, 0x1cd, 0x1ce,
    0x19a, 0x19b, 0x19c, 0xfe, 0xff, 0x140, 0x10c, 0x10e, 0x10f, 0x157,
    // The battle flow's commands: the AI decision, the boss hooks, the scripted camera and
    // messages, the rush, the queries and the battle's script variables.
    0x75, 0x17f, 0x180, 0x1c5, 0x182, 0x1c4, 0x19d, 0x1b0, 0x1b1, 0x1b2, 0x1b3, 0x1b4, 0x1b5, 0x1b6, 0x1c1, 0x1b7,
    0x1b8, 0x1b9, 0x1ba, 0x1bd, 0x192, 0x193, 0x1ad};
#undef BTL_AI_NO_BATTLE_ID

// The script's user data: none, or a block that looks like an action of the last battle.
enum class UserData { None, StaleAction };

class AiScriptNoBattle : public AiScriptTest, public testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    AiScriptTest::SetUp();
    // The real boss rules, as a script meets them.
    btlAiScriptUseCalls(nullptr);
  }
  // Runs the command with no battle work and checks it finishes, answers 0 or no unit, and
  // leaves guest RAM as it was but for the script's record.
  void run_without_battle(UserData data) {
    const GuestAddress stale = data == UserData::StaleAction ? action(0, 1) : 0;
    if (stale) action(1, 0);
    qz_guest_write32(kBtlWorkPointer, 0);
    const uint32_t id = GetParam();
    const auto* ram = static_cast<const uint8_t*>(qz_g2h(1));
    const size_t bytes = kGuestRamEnd - 1;
    std::vector<uint8_t> before(ram, ram + bytes);
    const int32_t done = run(id, stale, {1, 1, 1, 1});
    EXPECT_NE(done, 0) << "the command finishes";
    const int32_t answer = result();
    if (id == 0x1c9 || id == 0x1ca) EXPECT_EQ(answer, 1) << "the average level of no units";
    else if (id == 0x1ec) EXPECT_EQ(answer, 7) << "the answer of every encounter but 432";
    else EXPECT_TRUE(answer == kUnset || answer == 0 || answer == -1) << "answer " << answer;
    // The script record (its stack and result word) is the command's to change.
    std::memcpy(&before[kRecord - 1], record(), sizeof(ScrProcessRecord));
    // The scripted camera's pose commands keep their vectors in fixed words of their own.
    if (id == 0x1b3 || id == 0x1b4) std::memcpy(&before[kBtlScriptPoseEndB - 1], qz_g2h(kBtlScriptPoseEndB), 64);
    if (std::memcmp(ram, before.data(), bytes) == 0) return;
    size_t first = 0;
    while (ram[first] == before[first]) ++first;
    ADD_FAILURE() << "guest RAM changed at 0x" << std::hex << first + 1;
    std::memcpy(qz_g2h(1), before.data(), bytes);
  }
};

TEST_P(AiScriptNoBattle, WithoutUserDataTheCommandAnswersNoneAndChangesNothing) {
  run_without_battle(UserData::None);
}

TEST_P(AiScriptNoBattle, AStaleActionAsUserDataIsNotReadOrWritten) { run_without_battle(UserData::StaleAction); }

INSTANTIATE_TEST_SUITE_P(EveryCommand, AiScriptNoBattle, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<uint32_t>& i) {
                           char name[16];
                           std::snprintf(name, sizeof name, "cmd_%03x", i.param);
                           return std::string(name);
                         });

}  // namespace
