// Model icons: the preload, the two alternating slots with the delayed retirement, icon 10.
#include <gtest/gtest.h>

#include "scene_fixture.h"

using namespace scene_test;
using namespace scene_res;

namespace {

constexpr GuestAddress kPaths = 0x1F9D000;  // icon k's path text at kPaths + 32 * k
constexpr GuestAddress kImages = 0x1F9C000;  // icon k's cached file at kImages + 64 * k

class SceneIconTest : public SceneTest {
 protected:
  // The manager is opened after the base SetUp because npc() and the tests create their resources
  // in it.
  void SetUp() override {
    SceneTest::SetUp();
    open_manager();
    // Clearing the table first leaves the icons not listed below without a path, which is what
    // makes icon 4 unknown.
    std::memset(qz_g2h(kSceneIconTable), 0, 4 * kSceneIconCount);
    // The picks cover the edges: 24 is the last icon the preload requests, and 25 has a path but
    // is neither requested nor cached.
    for (uint32_t k : {0u, 3u, 5u, 10u, 24u, 25u}) {
      const GuestAddress path = kPaths + 32 * k;
      std::snprintf(static_cast<char*>(qz_g2h(path)), 32, "effect/icon%02u.epl", k);
      qz_guest_write32(kSceneIconTable + 4 * k, path);
      if (k != 25) state().cached.emplace_back(static_cast<char*>(qz_g2h(path)), kImages + 64 * k);
    }
    // With the words at zero, a nonzero word after the preload proves that a request was stored
    // there.
    std::memset(qz_g2h(kSceneIconRequests), 0, 4 * 25);
  }
  static std::string image(uint32_t k) { return hx(kImages + 64 * k); }
  // The tree created from icon k's image, as the stand-in logged it ("" when none).
  static std::vector<std::string> created() { return calls_of("effCreate"); }
  // Ids here are the type times 0x400 plus the index, so index 1 of the NPC type 3 is 0x0C00 + 1 =
  // 0x0C01.
  SceneRes* npc() {
    MT_Scene_CreateResModelNpc(1, 0, new_object());
    return MT_Scene_GetRes(0x0C01);
  }
};

TEST_F(SceneIconTest, PreloadRequestsEveryIconFileUpTo24AndKeepsTheRequests) {
  MT_SceneFunc_LoadIconEffects();
  EXPECT_EQ(calls_of("H_Cdvd_Request"),
            (std::vector<std::string>{"H_Cdvd_Request effect/icon00.epl 0", "H_Cdvd_Request effect/icon03.epl 0",
                                      "H_Cdvd_Request effect/icon05.epl 0", "H_Cdvd_Request effect/icon10.epl 0",
                                      "H_Cdvd_Request effect/icon24.epl 0"}));
  EXPECT_EQ(calls_of("H_Cdvd_ReadSync").size(), 5u);
  // Each request is waited for right after it is made.
  EXPECT_EQ(calls()[1], "H_Cdvd_ReadSync " + hx(qz_guest_read32(kSceneIconRequests)));
  // A word's place follows the icon number, not the request order: icon 24 is the fifth request
  // but lies at offset 96.
  for (uint32_t k = 0; k < 25; ++k) {
    const bool requested = k == 0 || k == 3 || k == 5 || k == 10 || k == 24;
    EXPECT_EQ(qz_guest_read32(kSceneIconRequests + 4 * k) != 0, requested) << k;
  }
  EXPECT_EQ(qz_guest_read32(kSceneIconRequests + 4 * 25), 0u);  // past the request words: untouched
}

TEST_F(SceneIconTest, FindGivesTheCachedFileOfAKnownIconOnly) {
  EXPECT_EQ(g(MT_Scene_FindIconEffectData(3)), kImages + 64 * 3);
  EXPECT_EQ(MT_Scene_FindIconEffectData(4), nullptr);   // no path
  EXPECT_EQ(MT_Scene_FindIconEffectData(25), nullptr);  // not cached
  EXPECT_EQ(MT_Scene_FindIconEffectData(26), nullptr);  // past the table
  EXPECT_EQ(MT_Scene_FindIconEffectData(0xFFFFFFFF), nullptr);
}

// The toggle names the slot for the next icon. Icon 3 goes to slot 0 and leaves the toggle at 1;
// icon 5 then goes to slot 1 and leaves it at 0. Slot 0 is emptied at once, while its tree lives
// on until the retirement task ends it.
TEST_F(SceneIconTest, ChangingTheIconShowsTheNewOneAtOnceAndRetiresTheOldOnTheThirdUpdate) {
  SceneRes* r = npc();
  ASSERT_EQ(MT_Scene_SetNpcModelIconById(0x401, 3), 1);
  ASSERT_EQ(created().size(), 1u);
  const GuestAddress icon3 = res_word(r, kIconSlot0);
  EXPECT_NE(icon3, 0u);
  EXPECT_EQ(res_byte(r, kIconToggle), 1);
  ASSERT_EQ(MT_Scene_SetModelIconById(0x0C01, 5), 1);
  const GuestAddress icon5 = res_word(r, kIconSlot1);
  EXPECT_NE(icon5, 0u);
  EXPECT_EQ(res_word(r, kIconSlot0), 0u);
  EXPECT_EQ(res_byte(r, kIconToggle), 0);
  KwlnTask* retire = kwlnTaskGetTaskByName("IconEplDestroyDell");
  ASSERT_NE(retire, nullptr);
  EXPECT_EQ(retire->priority, 7407u);
  EXPECT_EQ(retire->parent, 0u);
  calls().clear();
  // The check stands before the update, so it sees the log after zero, one and two updates; the
  // destruction must come from the third.
  for (int update = 1; update <= 3; ++update) {
    EXPECT_TRUE(calls_of("effDestroy").empty()) << update;
    kwlnTaskMain();
  }
  EXPECT_EQ(calls_of("effDestroy"), (std::vector<std::string>{"effDestroy " + hx(icon3)}));
  // The same icon again: the first icon 5 retires and a new one comes in the other slot.
  calls().clear();
  MT_Scene_SetModelIcon(r, 5);
  EXPECT_EQ(created().size(), 1u);
  EXPECT_NE(res_word(r, kIconSlot0), 0u);
  EXPECT_EQ(res_word(r, kIconSlot1), 0u);
  for (int i = 0; i < 5; ++i) kwlnTaskMain();
  EXPECT_EQ(calls_of("effDestroy"), (std::vector<std::string>{"effDestroy " + hx(icon5)}));
}

// The toggle goes 1, 0, 1, 0 over the three failed icons, and each call still returns 1. Only the
// first has a current icon to retire, so one destruction is logged at the end.
TEST_F(SceneIconTest, AnIconWithoutAFileOnlyRetiresTheCurrentOneAndTheToggleStillFlips) {
  SceneRes* r = npc();
  MT_Scene_SetModelIcon(r, 3);
  const GuestAddress icon3 = res_word(r, kIconSlot0);
  calls().clear();
  for (int icon : {99, 25, 4}) {
    const uint8_t before = res_byte(r, kIconToggle);
    EXPECT_EQ(MT_Scene_SetModelIcon(r, icon), 1);
    EXPECT_NE(res_byte(r, kIconToggle), before) << icon;
    EXPECT_EQ(res_word(r, kIconSlot0), 0u);
    EXPECT_EQ(res_word(r, kIconSlot1), 0u);
  }
  EXPECT_TRUE(created().empty());
  for (int i = 0; i < 5; ++i) kwlnTaskMain();
  EXPECT_EQ(calls_of("effDestroy"), (std::vector<std::string>{"effDestroy " + hx(icon3)}));
  // Icon 25 shows when another path has cached its file.
  state().cached.emplace_back("effect/icon25.epl", kImages + 64 * 25);
  // 25 + 256 is 281, or 0x119, whose low byte is 0x19 = 25. The toggle has already flipped when it
  // is read below, so a nonzero value means the new tree is in slot 0.
  MT_Scene_SetModelIcon(r, 25 + 256);  // the icon's low 8 bits count
  EXPECT_EQ(created(), (std::vector<std::string>{"effCreate " + image(25) + " -> " +
                                                 hx(res_word(r, res_byte(r, kIconToggle) ? kIconSlot0 : kIconSlot1))}));
}

// Icon 10 neither retires icon 3 nor flips the toggle. Its tree stays in its own word, and a
// second request restarts that tree instead of creating another.
TEST_F(SceneIconTest, IconTenIsCreatedOnceThenRestartedBesideTheOtherIcons) {
  MT_Scene_CreateResModelChar(0, 0, new_object());
  SceneRes* r = MT_Scene_GetRes(0x0400);
  MT_Scene_SetModelIcon(r, 3);
  const GuestAddress icon3 = res_word(r, kIconSlot0);
  std::string out = printed([&] { MT_Scene_SetModelIcon(r, 10); });
  EXPECT_EQ(out, "10ban icon create\n");
  const GuestAddress icon10 = res_word(r, kIcon10);
  EXPECT_NE(icon10, 0u);
  calls().clear();
  out = printed([&] { MT_Scene_SetModelIcon(r, 10); });
  EXPECT_EQ(out, "10ban icon reset\n");
  EXPECT_EQ(calls(), (std::vector<std::string>{"effRestart " + hx(icon10)}));
  EXPECT_EQ(res_word(r, kIconSlot0), icon3);
  EXPECT_EQ(res_byte(r, kIconToggle), 1);
  // Without the file, icon 10 is not created and nothing is printed.
  MT_Scene_CreateResModelChar(1, 0, new_object());
  // An empty cache makes the file lookup fail for a model that has no icon 10 yet.
  state().cached.clear();
  EXPECT_EQ(printed([] { MT_Scene_SetModelIconById(0x0401, 10); }), "");
  EXPECT_EQ(res_word(MT_Scene_GetRes(0x0401), kIcon10), 0u);
}

// The 0 results come from the wrong type (0x1C00 is type 7, 0x1800 type 6), from ids with no
// resource behind them, and from a null resource.
TEST_F(SceneIconTest, OnlyCharacterAndNpcModelsTakeIcons) {
  MT_Scene_CreateResType07(0);
  MT_Scene_CreateResType06(0, new_object(), 0);
  EXPECT_EQ(MT_Scene_SetModelIconById(0x1C00, 3), 0);
  EXPECT_EQ(MT_Scene_SetModelIconById(0x1800, 3), 0);
  EXPECT_EQ(MT_Scene_SetModelIconById(0x0400, 3), 0);
  EXPECT_EQ(MT_Scene_SetModelIcon(nullptr, 3), 0);
  EXPECT_EQ(MT_Scene_SetNpcModelIconById(9, 3), 0);
}

TEST_F(SceneIconTest, HeroIconCommandSetsCharacterModelZeroAndGoesOn) {
  MT_Scene_CreateResModelChar(0, 0, new_object());
  // Parameter 0 is read but does not choose the model: 77 is passed and model 0 still gets the
  // icon. Parameter 1 is the icon number.
  state().script_params = {77, 5};
  EXPECT_EQ(MT_SceneFunc_CmdSetHeroIcon(), 1);
  EXPECT_EQ(calls_of("scrGetIntPara"), (std::vector<std::string>{"scrGetIntPara 0", "scrGetIntPara 1"}));
  EXPECT_EQ(created().size(), 1u);
  // rfind with position 0 tests for a prefix, since the tree address at the end of the logged line
  // is not known here.
  EXPECT_EQ(calls_of("effCreate")[0].rfind("effCreate " + image(5), 0), 0u);
}

TEST_F(SceneIconTest, ARetirementEndedEarlyStillDestroysTheIconAndFreesItsWork) {
  SceneRes* r = npc();
  MT_Scene_SetModelIcon(r, 3);
  const GuestAddress icon3 = res_word(r, kIconSlot0);
  // Counted while icon 3 is showing, so the difference after the change is the retirement work
  // alone.
  const int64_t live = live_blocks();
  MT_Scene_SetModelIcon(r, 5);
  EXPECT_EQ(live_blocks(), live + 1);  // the retirement work
  KwlnTask* retire = kwlnTaskGetTaskByName("IconEplDestroyDell");
  ASSERT_NE(retire, nullptr);
  calls().clear();
  // The update that would destroy icon 3 never runs, so the task's destroy has to do it and also
  // free the work.
  kwlnTaskDestroy(retire);  // ended before its first update; its destroy runs two ticks later
  kwlnTaskMain();
  kwlnTaskMain();
  EXPECT_EQ(calls_of("effDestroy"), (std::vector<std::string>{"effDestroy " + hx(icon3)}));
  EXPECT_EQ(live_blocks(), live);
}

}  // namespace
