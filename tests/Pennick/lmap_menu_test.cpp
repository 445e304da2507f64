// The town map's place menu inside a visit: the list it builds, the kept sprites made from
// archive entry 12, the slide-in and its fade, where each sprite stands with the cursor, the
// pad, the collapse onto the chosen plate, the frozen state, an empty list and the release.
#include <cmath>

#include "lmap_fixture.h"

namespace lmap_test {
namespace {

using namespace lmap_menu;

const CampD8Sprite& spr(GuestAddress a) { return *qz_guest_ptr<CampD8Sprite>(a); }

std::vector<GuestAddress> sprite_list() {
  std::vector<GuestAddress> all;
  for (GuestAddress a = sprSpriteListHead(); a; a = spr(a).next) all.push_back(a);
  return all;
}

class LmapMenu : public LmapTest {
 protected:
  // A visit whose menu has slid nothing yet: the process holds before the fade-in has ended.
  void to_slide_wait(uint8_t place, std::vector<int32_t> available) {
    visit(place, std::move(available));
    outside().fade_done = false;
    run_to(lmap_state::kFadeIn);
    frame();
    ASSERT_EQ(menu()->state, kSlideIn);
    outside().drawn.clear();
  }
  void press(uint16_t repeat, uint16_t dirRepeat = 0) {
    pad().repeat = repeat;
    pad().dirRepeat = dirRepeat;
    frame();
    pad().repeat = pad().dirRepeat = 0;
  }
  std::vector<std::string> cues() const {
    std::vector<std::string> c;
    for (const std::string& s : outside().calls)
      if (s.rfind("cue", 0) == 0) c.push_back(s);
    return c;
  }
};

struct ListCase {
  std::vector<uint8_t> available;
  uint8_t current;
  std::vector<int8_t> ids;
  int8_t cursor;
};

TEST_F(LmapMenu, TheListTakesThePlacesFlaggedExactlyOneInIdOrderWithTheCursorOnTheCurrentPlace) {
  const ListCase cases[] = {
      {{1, 0, 1, 0, 1, 0}, 4, {0, 2, 4}, 2},
      {{1, 0, 1, 0, 1, 0}, 3, {0, 2, 4}, 0},
      {{2, 1, 1, 1, 1, 1}, 0, {1, 2, 3, 4, 5}, 0},
      {{0, 0, 0, 0, 0, 0}, 0, {}, 0},
  };
  for (const ListCase& lc : cases) {
    KwlnTask* t = W_Misc_CreateLMapMenuProcTask(nullptr, lc.available.data(), lc.current);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, kLmapMenuTaskName);
    EXPECT_EQ(t->priority, 4207u);
    const LMapMenuWork* w = lmap_menu_work(t);
    EXPECT_EQ(w->state, kLoad);
    EXPECT_EQ(std::vector<int8_t>(w->placeIds, w->placeIds + w->placeCount), lc.ids);
    EXPECT_EQ(w->cursor, lc.cursor);
    kwlnTaskDestroyWithHierarchy(t);
  }
  engine_standin::state().fail = true;
  const uint8_t all[6] = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(W_Misc_CreateLMapMenuProcTask(nullptr, all, 0), nullptr);
  engine_standin::state().fail = false;
}

TEST_F(LmapMenu, ItsSpritesComeFromArchiveEntryTwelveAllHiddenAndTheBannerIsDrawnOnce) {
  outside().set_ready = false;
  visit(0);
  run_to(lmap_state::kReady);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(menu()->state, kSprites);
  EXPECT_TRUE(sprite_list().empty());
  const GuestAddress archive = qz_guest_ptr<HCdvdRequest>(outside().requests[kLmapArchiveFile])->data;
  PakBuilder p;
  for (int i = 0; i <= kLmapMenuArchiveEntry; ++i) p.member("m" + std::to_string(i), member_bytes(i));
  EXPECT_EQ(outside().set_image, archive + p.header_offset(kLmapMenuArchiveEntry) + PakBuilder::kHeader);
  EXPECT_EQ(menu()->spriteSet, outside().set);

  outside().set_ready = true;
  frame();
  EXPECT_EQ(menu()->state, kSlideSetUp);
  const std::vector<GuestAddress> all = sprite_list();
  EXPECT_EQ(all.size(), 21u + 12u);  // frames 1 to 23 but the plates, and six plates of each side
  for (GuestAddress a : all) EXPECT_EQ(spr(a).fade, 255) << "frame " << spr(a).frame;
  for (int slot : {0, 6, 7, 24}) EXPECT_EQ(menu()->sprites[slot], 0u) << slot;
  for (int n = 1; n <= 23; ++n) {
    if (n == 6 || n == 7) continue;
    EXPECT_EQ(spr(menu()->sprites[n]).frame, n);
  }
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(spr(menu()->leftPlates[r]).frame, 6);
    EXPECT_EQ(spr(menu()->rightPlates[r]).frame, 7);
    EXPECT_EQ(menu()->rows[r][0], -219.0f);
    EXPECT_EQ(menu()->rows[r][1], static_cast<float>(233 + 33 * r));
  }
  ASSERT_EQ(outside().drawn.size(), 1u);
  const Outside::Sprite& banner = outside().drawn[0];
  EXPECT_EQ(banner.frame, 24);
  EXPECT_EQ(banner.x, 81.0f);
  EXPECT_EQ(banner.y, 0.0f);
  EXPECT_EQ(banner.depth, 10.0f);
  EXPECT_EQ(banner.fade, 0);
  EXPECT_EQ(sprite_list().size(), all.size());  // the banner's record is released at once
}

TEST_F(LmapMenu, TheRowsSlideInFiveFramesApartAsTheFadeRisesOnceTheMenuIsActive) {
  to_slide_wait(0, {1, 0, 1, 0, 1, 0});
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(outside().drawn.size(), 5u);  // the banner, every frame
  EXPECT_EQ(menu()->rows[0][0], -219.0f);
  EXPECT_EQ(menu()->fadeCounter, 0);

  outside().fade_done = true;  // the process makes the menu active before its next update
  std::vector<std::vector<float>> xs(3);
  std::vector<int> large;
  int frames = 0;
  while (menu()->state == kSlideIn && frames < 60) {
    frame();
    ++frames;
    for (int r = 0; r < 3; ++r) xs[r].push_back(menu()->rows[r][0]);
    large.push_back(spr(menu()->sprites[kLargeFrame]).fade);
  }
  EXPECT_EQ(frames, 26);  // the last row starts 10 frames late and slides for 16
  EXPECT_EQ(menu()->state, kListed);
  for (int r = 0; r < 3; ++r) {
    const size_t start = static_cast<size_t>(5 * r);
    for (size_t k = 0; k < start; ++k) EXPECT_EQ(xs[r][k], -219.0f) << "row " << r << " frame " << k;
    EXPECT_EQ(xs[r][start], -219.0f);
    for (size_t k = start + 1; k < start + 15; ++k) EXPECT_GT(xs[r][k], xs[r][k - 1]) << "row " << r;
    EXPECT_LT(xs[r][start + 14], 19.0f);
    EXPECT_EQ(xs[r][start + 15], 19.0f) << "row " << r;
  }
  // Five frames into its slide a row stands at -219 + sin(pi / 6) x 238.
  EXPECT_NEAR(xs[0][5], -100.0f, 0.01f);
  // The large sprite shows 255 minus the fade of the frame before: 17 steps over 5 x 3 frames.
  EXPECT_EQ(large[0], 255);
  EXPECT_EQ(large[1], 255);
  EXPECT_EQ(large[2], 238);
  EXPECT_EQ(large[15], 17);
  EXPECT_EQ(large[16], 0);
  EXPECT_EQ(large.back(), 0);
  EXPECT_EQ(menu()->fade, 255);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(menu()->rowTimers[r], 0);
}

TEST_F(LmapMenu, TheCursorRowIsLitAndEverySpriteStandsAtItsRowsOffsets) {
  at_menu_input(2, {1, 0, 1, 0, 1, 0});
  ASSERT_EQ(menu()->cursor, 1);
  struct Want {
    GuestAddress sprite;
    float x, y, depth;
    int fade;
  };
  const LMapMenuWork* w = menu();
  const Want wants[] = {
      // The cursor row (place 2 at y 266): highlighted name shown, normal hidden, the four marks.
      {w->sprites[16], 32, 269, 10, 0},  {w->sprites[15], 32, 269, 10, 255}, {w->sprites[8], 19, 266, 11, 0},
      {w->sprites[9], 200, 266, 11, 0},  {w->sprites[4], 23, 285, 11, 0},    {w->sprites[5], 202, 285, 11, 0},
      // Place 0 on row 0 and place 4 on row 2: normal name shown, highlighted hidden.
      {w->sprites[11], 32, 236, 12, 0},  {w->sprites[12], 32, 236, 12, 255}, {w->sprites[19], 32, 302, 12, 0},
      {w->sprites[20], 32, 302, 12, 255},
      // Plates of the listed rows.
      {w->leftPlates[0], 19, 233, 12, 0}, {w->rightPlates[0], 200, 233, 12, 0}, {w->leftPlates[2], 19, 299, 12, 0},
      {w->rightPlates[2], 200, 299, 12, 0},
      {w->sprites[1], 426, 406, 10, 0},
  };
  for (const Want& want : wants) {
    const CampD8Sprite& s = spr(want.sprite);
    EXPECT_EQ(s.x, want.x) << "frame " << s.frame;
    EXPECT_EQ(s.y, want.y) << "frame " << s.frame;
    EXPECT_EQ(s.depth, want.depth) << "frame " << s.frame;
    EXPECT_EQ(s.fade, want.fade) << "frame " << s.frame;
  }
  // Rows that are not listed keep their plates hidden; names of unlisted places stay hidden.
  for (int r = 3; r < 6; ++r) EXPECT_EQ(spr(w->leftPlates[r]).fade, 255);
  for (int n : {13, 14, 17, 18, 21, 22, 2, 3, 10, 23}) EXPECT_EQ(spr(w->sprites[n]).fade, 255) << n;
  outside().drawn.clear();
  frame();
  ASSERT_EQ(outside().drawn.size(), 1u);
  EXPECT_EQ(outside().drawn[0].frame, 24);
}

struct PadCase {
  int8_t from;
  uint16_t repeat, dirRepeat;
  int8_t to;
  uint8_t state;
  const char* cue;  // null: none
};

TEST_F(LmapMenu, UpAndDownWrapAndCrossChooses) {
  const PadCase cases[] = {
      {0, 0x1000, 0, 2, kInput, "cue 000 0"},       // Up on row 0 goes to the last row
      {2, 0, 0x4000, 0, kInput, "cue 000 0"},       // Down on the last row (stick word) goes to row 0
      {1, 0x5000, 0, 0, kInput, "cue 000 0"},       // Up and Down together: up
      {1, 0, 0x1000, 0, kInput, "cue 000 0"},       // the stick's Up
      {1, 0x4000, 0, 2, kInput, "cue 000 0"},
      {1, 0x0040, 0, 1, kChosen, "cue 000 1"},      // Cross
      {1, 0, 0x0040, 1, kInput, nullptr},           // Cross is read in the buttons word only
      {1, 0x0020, 0, 1, kInput, nullptr},           // Circle does nothing here
  };
  for (const PadCase& pc : cases) {
    at_menu_input(0, {1, 0, 1, 0, 1, 0});
    menu()->cursor = pc.from;
    press(pc.repeat, pc.dirRepeat);
    EXPECT_EQ(menu()->cursor, pc.to) << pc.repeat << " " << pc.dirRepeat;
    EXPECT_EQ(menu()->state, pc.state) << pc.repeat << " " << pc.dirRepeat;
    EXPECT_EQ(cues(), pc.cue ? std::vector<std::string>{pc.cue} : std::vector<std::string>{});
    kwlnTaskDestroyWithHierarchy(proc());
    for (int i = 0; i < 4; ++i) pass();
  }
}

TEST_F(LmapMenu, NoKeyHasAnEffectWhileAnAutomaticChoiceIsPending) {
  at_menu_input(0, {1, 0, 1, 0, 1, 0});
  cmd()->autoRequest = 1;
  for (uint16_t key : {0x1000, 0x4000, 0x0040}) {
    press(key);
    EXPECT_EQ(menu()->cursor, 0);
    EXPECT_EQ(menu()->state, kInput);
    EXPECT_TRUE(cues().empty());
  }
}

TEST_F(LmapMenu, AChoiceCollapsesTheListOntoTheChosenPlateInElevenFramesAndFreezingKeepsItShown) {
  at_menu_input(2, {1, 0, 1, 0, 1, 0});
  press(0x40);
  ASSERT_EQ(menu()->state, kChosen);
  std::vector<float> top, bottom;
  int frames = 0;
  while (menu()->state == kChosen && frames < 40) {
    frame();
    ++frames;
    top.push_back(menu()->rows[0][1]);
    bottom.push_back(menu()->rows[2][1]);
    EXPECT_EQ(menu()->rows[1][1], 266.0f);
  }
  EXPECT_EQ(frames, 11);
  EXPECT_EQ(menu()->state, kCollapsed);
  EXPECT_EQ(top.front(), 233.0f);  // the first frame eases by sin 0
  for (size_t k = 1; k + 1 < top.size(); ++k) {
    EXPECT_GE(top[k], top[k - 1]);
    EXPECT_LE(bottom[k], bottom[k - 1]);
  }
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(menu()->rows[r][1], 266.0f);
    EXPECT_EQ(menu()->rowTimers[r], 0);
    EXPECT_EQ(spr(menu()->leftPlates[r]).y, 266.0f);
  }
  outside().drawn.clear();
  frame();
  EXPECT_EQ(outside().drawn.size(), 1u);  // the chosen display stays

  FUN_00423ba0(task_at(work()->menuTask));
  EXPECT_EQ(menu()->state, kFrozen);
  std::vector<CampD8Sprite> before;
  for (GuestAddress a : sprite_list()) before.push_back(spr(a));
  outside().drawn.clear();
  press(0x1000);
  press(0x40);
  EXPECT_TRUE(outside().drawn.empty());  // no banner in the frozen state
  const std::vector<GuestAddress> after = sprite_list();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(std::memcmp(&spr(after[i]), &before[i], sizeof before[i]), 0);
  EXPECT_EQ(menu()->state, kFrozen);
}

TEST_F(LmapMenu, WithNoPlaceListedTheFadeCompletesAtOnceAndNothingCanBeChosen) {
  to_slide_wait(0, {0, 0, 0, 0, 0, 0});
  outside().fade_done = true;
  frame();
  EXPECT_EQ(menu()->fade, 255);
  EXPECT_EQ(menu()->state, kListed);
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(spr(menu()->leftPlates[r]).fade, 255);
    EXPECT_EQ(spr(menu()->rightPlates[r]).fade, 255);
  }
  frame();
  ASSERT_EQ(menu()->state, kInput);
  for (uint16_t key : {0x1000, 0x4000, 0x0040}) press(key);
  EXPECT_EQ(menu()->state, kInput);
  EXPECT_EQ(menu()->cursor, 0);
  EXPECT_TRUE(cues().empty());
}

TEST_F(LmapMenu, ItsEndReleasesEveryKeptSpriteAndItsSpriteSet) {
  at_menu_input(0);
  ASSERT_EQ(sprite_list().size(), 33u);
  const GuestAddress work = qz_h2g(menu());
  kwlnTaskDestroyWithHierarchy(task_at(LmapTest::work()->menuTask));
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_TRUE(sprite_list().empty());
  EXPECT_EQ(outside().destroyed_sets, (std::vector<GuestAddress>{outside().set}));
  const auto& freed = engine_standin::state().freed;
  EXPECT_NE(std::find(freed.begin(), freed.end(), work), freed.end());
}

}  // namespace
}  // namespace lmap_test
