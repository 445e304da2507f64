// A lost battle on the synthetic disc, played by the program: the play-through's road to the town
// field, a walk up past the save point into the hit area whose procedure calls the battle of an
// enemy the hero cannot beat, an attack chosen on the command menu, the enemy's answer that takes
// all the hero's HP, and the game over: the battle's hero-death watch starts procedure 1 of the
// main field script, which stops the calendar, and the game root goes back to the opening and
// its title menu.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>

#include "test_game_disc.h"
#include "test_game_disc_defeat.h"
#include "test_game_run.h"

using namespace test_game_run;

namespace {

using ::testing::HasSubstr;

// One attack on the command menu and its target, and the menu back for the hero's next turn.
#define ATTACK_AND_BACK                  \
  "press cross\n"                        \
  "wait battle=target timeout=300\n"     \
  "press cross\n"                        \
  "wait battle=command timeout=1200\n" \
  "sleep 10\n"

constexpr Stage kDefeatStages[] = {
    // Up on the pad, past the save point, into the hit area: its procedure calls the battle.
    {"defeat_encounter", "hold up until nocontrol timeout=600\n"
                         "wait task=battle timeout=600\n"},
    // The command menu, the enemy (its unit numbered by its id) at its full HP.
    {"defeat_battle", "wait battle=command timeout=1200\n"
                      "wait notask=battle_encount_fade timeout=300\n"
                      "assert efoe2\n"
                      "assert !efhp2<9999\n"
                      "sleep 16\n"},
    // Attacks chosen on the command menu: the hero's blows barely scratch the enemy (the first is
    // the party's opening round); each of the enemy's answers takes a sixth of his HP, and the
    // seventh attack is his last: the lost battle ends.
    {"defeat_lost", ATTACK_AND_BACK ATTACK_AND_BACK ATTACK_AND_BACK ATTACK_AND_BACK ATTACK_AND_BACK ATTACK_AND_BACK
                    "press cross\n"
                    "wait battle=target timeout=300\n"
                    "press cross\n"
                    "wait herohp<1 timeout=1200\n"
                    "assert efoe2\n"
                    "wait nobattle timeout=1200\n"},
    // The game over: the calendar stops, and the opening starts again with its logos and movie,
    // then its title menu.
    {"defeat_title", "wait notask=CalenderDraw timeout=1200\n" TEST_GAME_OPENING_AGAIN},
};

TEST(TestGameDefeat, ALostBattleFromTheCommandMenuEndsInTheGameOverAndTheTitleMenu) {
  TempDir dir;
  const std::string iso = dir.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string script = dir.write("defeat.txt", script_through("field", kDefeatStages, std::size(kDefeatStages)));
  const RunResult r = run_game(dir, iso, script, "1", {"QZPC_TRAP_CONTINUE"}, 280000);
  expect_clean_run(r, "test_game_defeat.log");
  RoadFrames road;
  road.png_prefix = "test_game_defeat_";
  for (const Stage& st : kStages) {
    road.add(dir, st.name, st.name);
    if (std::string(st.name) == "field") break;
  }
  for (const Stage& st : kDefeatStages) road.add(dir, st.name, st.name);
  write_contact_sheet("test_game_defeat_contact_sheet.png", road.pictures);
  // The battle was lost (outcome 2), and the game over ran the main field script's procedure 1.
  EXPECT_THAT(r.out, HasSubstr("procedure start <game_over>")) << "the game over's procedure";
  // The title menu after it is the one the opening first showed.
  const Picture* first = road.shot("title_menu");
  const Picture* again = road.shot("defeat_title");
  ASSERT_TRUE(first && again);
  int differ = 0;
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 640; ++x) differ += !same(first->at(x, y), again->at(x, y));
  EXPECT_EQ(differ, 0) << "pixels of the title menu that differ from its first showing";
}

}  // namespace
