// The pause menu's pages on the synthetic disc, played by the program: the play-through's road to
// the town field, the pause menu opened there, and each of its seven root entries chosen in turn
// (skill, items, Semblan, equipment, status, social link, system), each page opened and closed
// again back to the root entries.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "test_game_disc.h"
#include "test_game_disc_pause.h"
#include "test_game_run.h"

using namespace test_game_run;

namespace {

using ::testing::HasSubstr;

// The pause menu's root entries, each with the task of its page.
struct PausePage {
  const char* name;  // the stage's name
  int entry;         // its root entry
  const char* task;  // the page's task
};
constexpr PausePage kPausePages[] = {
    {"pause_skill", 0, "H_NewCampSkillDraw"},       {"pause_items", 1, "H_CampNewItem"},
    {"pause_equipment", 3, "H_CampSoubi1Draw"},     {"pause_status", 4, "H_CampPcStatusRoot"},
    {"pause_social_link", 5, "H_CampComuDraw"},     {"pause_system", 6, "H_CampSystemMenuDraw"},
    {"pause_semblan", 2, "H_CampStatusSemblanDraw"},
};

// For each page: triangle opens the pause menu on the field, its cursor on the first root entry;
// down takes it to the page's entry and cross opens the page; circle closes the page and the root
// entries come back, and circle closes the menu and the pad is the player's again.
std::string pause_road() {
  std::string s;
  for (const PausePage& p : kPausePages) {
    s += "wait control timeout=300\n"
         "press triangle\n"
         "wait task=H_CampDraw timeout=120\n"
         "sleep 60\n";
    for (int k = 0; k < p.entry; ++k) s += "press down\nsleep 12\n";
    s += std::string("press cross\n") + "wait task=" + p.task + " timeout=600\n" + "sleep 60\n" + "shot " + p.name +
         "\nsleep 4\n" + "spam circle every=20 until notask=" + p.task + " timeout=600\n" + "sleep 90\n" + "shot back_" +
         p.name + "\nsleep 4\n" + "spam circle every=30 until notask=H_CampDraw timeout=600\n";
  }
  return s;
}

TEST(TestGamePause, EveryPageOfThePauseMenuOpensOnTheSyntheticDisc) {
  TempDir dir;
  const std::string iso = dir.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  std::string script = script_through("field", nullptr, 0);
  script.erase(script.size() - std::string("exit 0\n").size());
  script += pause_road() + "exit 0\n";
  const RunResult r = run_game(dir, iso, dir.write("pause.txt", script), "1", {"QZPC_TRAP_CONTINUE"}, 280000);
  expect_clean_run(r, "test_game_pause.log");
  RoadFrames road;
  road.png_prefix = "test_game_pause_";
  for (const PausePage& p : kPausePages) {
    road.add(dir, p.name, p.name);
    road.add(dir, std::string("back_") + p.name, std::string("back_") + p.name);
  }
  write_contact_sheet("test_game_pause_contact_sheet.png", road.pictures);
  // Each page drew what its files hold: blocks of its sprite sets' colours (test_game_disc_pause.h),
  // the Semblan page its Semblan's picture too; the status page the hero's figure and the system
  // page its menu picture, both the camp archive's picture.
  auto count = [](const Picture& pic, Rgb c) {
    int n = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) n += same(pic.at(x, y), c);
    return n;
  };
  for (const PausePage& p : kPausePages) {
    SCOPED_TRACE(p.name);
    const Picture* pic = road.shot(p.name);
    if (!pic) continue;
    if (p.entry == 4 || p.entry == 6) {
      EXPECT_GT(count(*pic, kCampSystemPicture), 640 * 448 / 4);
      continue;
    }
    int sets = 0;
    for (int k = 0; k < pause_page_sets(p.entry); ++k) sets += count(*pic, pause_page_colour(p.entry, k));
    EXPECT_GT(sets, 500) << "the page's sprite sets";
    if (p.entry == 2) {
      EXPECT_GT(count(*pic, kPauseSemblanPicture), 640 * 448 / 8) << "the Semblan's picture";
    }
  }
  // Each page closed, the root entries are back with the cursor on the page's entry: its
  // highlighted label (the camp resources' set 4, frame 7 on) and no other entry's.
  for (const PausePage& p : kPausePages) {
    SCOPED_TRACE(std::string("back_") + p.name);
    const Picture* pic = road.shot(std::string("back_") + p.name);
    if (!pic) continue;
    for (int e = 0; e < 7; ++e) {
      const CampPiece lit = camp_resource_piece(4, 7 + e);
      if (e == p.entry) {
        EXPECT_GT(count(*pic, lit.colour), lit.w * lit.h / 2) << "entry " << e << " highlighted";
      } else {
        EXPECT_EQ(count(*pic, lit.colour), 0) << "entry " << e << " highlighted";
      }
    }
  }
}

}  // namespace
