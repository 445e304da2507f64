// A player's field encounter on the synthetic disc, played by the program: the play-through's road
// to its return from the script's battle (the hero then holds the battle's experience), a walk
// into the hit area that lets the town field's enemies in, the field entered again with its enemy
// unit, the enemy's touch (the field's encounter check), the encounter's fade, the battle from the
// field's enemy with the hero's attacks chosen on the command menu, its result with the hero's
// level-up, and the field rebuilt where the encounter happened.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_game_disc.h"
#include "test_game_disc_battle.h"
#include "test_game_disc_encounter.h"
#include "test_game_run.h"

using namespace test_game_run;

namespace {

using ::testing::HasSubstr;

// The road's stages after the play-through's return to the field.
constexpr Stage kEncounterStages[] = {
    // Left on the pad from the return marker into the gate: its procedure takes the hero to the
    // town's other street, field 6/4, where the pop scheduler places the enemy unit at its spawn
    // marker.
    {"field_enemy", "hold left until nocontrol timeout=400\n"
                    "wait field=f6_4 timeout=1800\n"
                    "wait control timeout=1800\n"
                    "wait enemy timeout=600\n"
                    "sleep 10\n"},
    // The enemy sees the hero in front of it, notices him, runs to him and touches him: the field
    // event task starts the encounter and its fade covers the field.
    {"encounter_fade", "wait task=battle_encount_fade timeout=900\n"
                       "sleep 6\n"},
    // The battle from the field's enemy: its command menu once the fade's flash is over.
    {"field_battle", "wait battle=command timeout=1200\n"
                     "wait notask=battle_encount_fade timeout=300\n"
                     "assert efoe1\n"
                     "sleep 16\n"},
    // Three plain attacks take the enemy's HP; the result follows the victory.
    {"attacks", "press cross\nwait battle=target timeout=300\npress cross\n"
                "wait efhp1<30 timeout=600\nwait battle=command timeout=900\nsleep 10\n"
                "press cross\nwait battle=target timeout=300\npress cross\n"
                "wait efhp1<20 timeout=600\nwait battle=command timeout=900\nsleep 10\n"
                "press cross\nwait battle=target timeout=300\npress cross\n"
                "wait result=7 timeout=1200\n"},
    // Cross through the experience: the hero's level-up.
    {"level_up", "spam cross every=20 until result=8 timeout=600\n"
                 "sleep 60\n"},
    {"result_end", "spam cross every=20 until notask=battle timeout=900\n"},
    // The field rebuilt where the encounter happened: the pad the player's again.
    {"field_after", "wait control timeout=1800\n"
                    "sleep 30\n"},
};

TEST(TestGameEncounter, TheHeroWalksIntoTheFieldsEnemyWinsTheBattleLevelsUpAndIsBackWhereItBegan) {
  TempDir dir;
  const std::string iso = dir.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string script =
      dir.write("encounter.txt", script_through("back_in_field", kEncounterStages, std::size(kEncounterStages)));
  const RunResult r = run_game(dir, iso, script, "1", {"QZPC_TRAP_CONTINUE"}, 280000);
  expect_clean_run(r, "test_game_encounter.log");
  RoadFrames road;
  road.png_prefix = "test_game_encounter_";
  for (const Stage& st : kEncounterStages) road.add(dir, st.name, st.name);
  write_contact_sheet("test_game_encounter_contact_sheet.png", road.pictures);
}

}  // namespace
