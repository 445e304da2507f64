// A player's field encounter on the synthetic disc, played by the program: the play-through's road
// to its return from the script's battle (the hero then holds the battle's experience), a walk
// into the town field's gate to the town's other street (field 36/1) with its enemy unit, a walk
// away from the street's start marker, the enemy's touch (the field's encounter check), the
// encounter's fade, the battle from the field's enemy with a refused escape and the hero's attacks
// chosen on the command menu (its help line read back as the wheel turns, the skill list's row
// with the skill's name and cost), its result with the hero's level-up
// screen (the second battle's experience takes him past level 2's total), the Semblan's growth,
// and the return to the street where the encounter happened.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_game_disc.h"
#include "test_game_disc_battle.h"
#include "test_game_disc_battle_texts.h"
#include "test_game_disc_encounter.h"
#include "test_game_disc_semblan.h"
#include "test_game_disc_texts.h"
#include "test_game_run.h"

using namespace test_game_run;

namespace {

using ::testing::HasSubstr;

// The road's stages after the play-through's return to the field.
constexpr Stage kEncounterStages[] = {
    // Left on the pad from the return marker into the gate: its procedure takes the hero to the
    // town's other street, field 36/1, where the pop scheduler places the enemy unit at its spawn
    // marker.
    {"field_enemy", "hold left until nocontrol timeout=400\n"
                    "wait field=f36_1 timeout=1800\n"
                    "wait control timeout=1800\n"
                    "wait enemy timeout=600\n"
                    "sleep 10\n"},
    // Down on the pad walks the hero toward the camera, 205 units from the street's start marker
    // (-500, 300), before the enemy (400 units beyond the marker) reaches him; he stays in its sight.
    {"walk_away", "hold down 15\n"
                  "assert near=-500,95,20\n"
                  "assert !near=-500,300,100\n"},
    // The enemy sees the hero in front of it, notices him, runs to him and touches him: the field
    // event task starts the encounter and its fade covers the field.
    {"encounter_fade", "wait task=battle_encount_fade timeout=900\n"
                       "sleep 6\n"},
    // The battle from the field's enemy: its command menu once the fade's flash is over.
    {"field_battle", "wait battle=command timeout=1200\n"
                     "wait notask=battle_encount_fade timeout=300\n"
                     "assert efoe1\n"
                     "sleep 16\n"},
    // Down turns the wheel to Skill: its help line replaces Attack's.
    {"help_skill", "press down\nsleep 20\n"},
    // Cross opens the skill list: its one row the hero's Semblan's skill, usable, with its cost.
    {"skill_list", "press cross\n"
                   "wait bstate=1 timeout=300\n"
                   "wait skill=10 skillok timeout=60\n"
                   "sleep 20\n"},
    // Circle closes the list; down four times turns the wheel from Skill to Escape, and cross
    // tries it: the field's enemy is not to be escaped, and the panel's message strip shows the
    // battle message file's refusal.
    {"escape_refused", "press circle\nsleep 20\n"
                       "press down\nsleep 20\npress down\nsleep 20\npress down\nsleep 20\npress down\nsleep 20\n"
                       "press cross\nsleep 30\n"},
    // Three plain attacks take the enemy's HP (up five times turns the wheel back to Attack); the
    // result follows the victory.
    {"attacks", "sleep 30\n"
                "press up\nsleep 20\npress up\nsleep 20\npress up\nsleep 20\npress up\nsleep 20\npress up\nsleep 20\n"
                "press cross\nwait battle=target timeout=300\npress cross\n"
                "wait efhp1<30 timeout=600\nwait battle=command timeout=900\nsleep 10\n"
                "press cross\nwait battle=target timeout=300\npress cross\n"
                "wait efhp1<20 timeout=600\nwait battle=command timeout=900\nsleep 10\n"
                "press cross\nwait battle=target timeout=300\npress cross\n"
                "wait result=7 timeout=1200\n"},
    // Cross through the experience: the hero's level-up.
    {"level_up", "spam cross every=20 until result=8 timeout=600\n"
                 "sleep 60\n"},
    // Cross on: the hero's Semblan's level-up, its growth behind a left-right fade, and the end of
    // the battle; the field comes back, the street where the enemy touched the hero, the pad his.
    // Up on the pad for 12 frames (the hero's position is known to the script once he moves) walks
    // him 179 units from where he stood when the enemy touched him (z 69, where the walk away left
    // him) to z 248; from the street's start marker (z 300) the same walk would end near z 480.
    {"back_on_street", "spam cross every=20 until nobattle timeout=3000\n"
                       "wait field=f36_1 timeout=1800\n"
                       "wait control timeout=1800\n"
                       "sleep 30\n"
                       "hold up 12\n"
                       "sleep 1\n"
                       "assert near=-500,248,30\n"
                       "assert !near=-500,480,100\n"
                       "sleep 20\n"},
};

// Pixels of a colour (within 6 levels) inside the picture.
int count_near(const Picture& p, Rgb want) {
  int n = 0;
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 640; ++x) n += within(p.at(x, y), want, 6);
  return n;
}
// Pixels where `is` holds.
template <class Is>
int count_where(const Picture& p, Is is) {
  int n = 0;
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 640; ++x) n += is(p.at(x, y));
  return n;
}

TEST(TestGameEncounter, TheFieldsEnemyTouchesTheHeroAndAfterTheLevelUpTheHeroIsBackWhereItHappened) {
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
  const Rgb street = prelit(kStreetFloorColour);
  // The street with its enemy: its floor over most of the picture, the enemy's symbol box on it.
  if (const Picture* p = road.shot("field_enemy")) {
    EXPECT_GT(count_near(*p, street), 640 * 448 / 2);
    // The symbol box is lit as a character model: its orange drawn a strong yellow.
    EXPECT_GT(count_where(*p, [](Rgb c) { return c.r > 200 && c.g > 180 && c.b < 100; }), 300) << "the enemy's symbol";
  }
  // The encounter's fade covers the street.
  if (const Picture* p = road.shot("encounter_fade")) {
    EXPECT_LT(count_near(*p, street), 640 * 448 / 10);
  }
  // The battle from the field's enemy: its stage's floor and the enemy's battle model.
  if (const Picture* p = road.shot("field_battle")) {
    EXPECT_GT(count_near(*p, prelit(Rgb{kBattleFloorColour[0], kBattleFloorColour[1], kBattleFloorColour[2]})), 640 * 448 / 4);
    // The enemy's box (its cyan lit brighter).
    EXPECT_GT(count_where(*p, [](Rgb c) { return c.r < 120 && c.g > 200 && c.b > 200; }), 300) << "the enemy's battle model";
  }
  // The command menu's help line, from the root help file on the help bar: Attack's under the
  // cursor at first, Skill's once the wheel turned; its first glyph at the root's upper line.
  for (const auto& [stage, help] : {std::pair{"field_battle", kRootHelpTexts[0]}, std::pair{"help_skill", kRootHelpTexts[1]}}) {
    SCOPED_TRACE(stage);
    const Picture* p = road.shot(stage);
    if (!p) continue;
    const std::vector<FoundGlyph> glyphs = glyphs_in(*p, 0, kRootHelpY - 4, 640, kRootHelpY + 8, is_help_text);
    EXPECT_EQ(row_text(glyphs, kRootHelpY + kGlyphBar.y, kTextPitch), help);
    if (!glyphs.empty()) {
      EXPECT_NEAR(glyphs[0].x, kRootHelpX + kGlyphBar.x, 1);
      EXPECT_NEAR(glyphs[0].y, kRootHelpY + kGlyphBar.y, 1);
    }
  }
  // The skill list: the Semblan's skill by its name on the first row, its SP cost beside it, its
  // description on the help bar.
  if (const Picture* p = road.shot("skill_list")) {
    const auto rows = text_rows(*p, 0, 200, 640, 379, kTextPitch);
    EXPECT_EQ(rows.size(), 1u);
    if (!rows.empty()) {
      EXPECT_EQ(rows[0].second, kSemblanSkillName);
    }
    EXPECT_EQ(number_font_text(*p, kSkillCostX, kSkillCostY, 3, kSkillCostFont), std::to_string(kSemblanSkillCost));
    // The skill list's description line on the help bar: the skill help file's record of the
    // cursor's skill.
    const std::vector<FoundGlyph> help = glyphs_in(*p, 0, kRootHelpY - 4, 640, kRootHelpY + 8, is_help_text);
    EXPECT_EQ(row_text(help, kSkillHelpGlyphY, kTextPitch), kSemblanSkillHelp);
    if (!help.empty()) {
      EXPECT_NEAR(help[0].x, kSkillHelpGlyphX, 1);
      EXPECT_NEAR(help[0].y, kSkillHelpGlyphY, 1);
    }
  }
  // The refused escape: the battle message file's message on the panel's message strip.
  if (const Picture* p = road.shot("escape_refused")) {
    const auto rows = text_rows(*p, 0, 40, 640, 120, kTextPitch, is_strip_text);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].second, kEscapeRefusedText);
  }
  // The level-up: the hero's page (its middle and bottom bands), the banner's two titles, and the
  // level-up message in the window.
  if (const Picture* p = road.shot("level_up")) {
    EXPECT_TRUE(same(p->at(300, 100), Rgb{0, 40, 63})) << text(p->at(300, 100));
    EXPECT_TRUE(same(p->at(300, 250), Rgb{13, 138, 235})) << text(p->at(300, 250));
    for (int f : {0, 1}) {
      const LevelFrame l = level_icon_frame(f);
      EXPECT_GT(count_near(*p, Rgb{l.r, l.g, l.b}), l.w * l.h / 2) << "title " << f;
    }
    // The page's level, 2, in the number font (camp font set 2): its one digit centred in a field
    // of two from (118, 218), at 118 + 15 - 7.
    EXPECT_EQ(number_font_text(*p, 126, 218, 1, 2), "2");
    const auto rows = text_rows(*p, 0, 300, 640, 448, kTextPitch);
    ASSERT_FALSE(rows.empty());
    EXPECT_THAT(rows[0].second, HasSubstr("LEVEL UP")) << rows[0].second;
    EXPECT_THAT(rows[0].second, HasSubstr("2")) << rows[0].second;
  }
  // Back on the street: its floor again, without the beaten enemy's symbol.
  if (const Picture* p = road.shot("back_on_street")) {
    EXPECT_GT(count_near(*p, street), 640 * 448 / 2);
    EXPECT_LT(count_where(*p, [](Rgb c) { return c.r > 200 && c.g > 180 && c.b < 100; }), 20) << "the beaten enemy's symbol";
  }
  // The street's enemy came from its encounter row's weighted pick (band 1), not the fallback.
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("field enemy: encounter")));
  // The growth's fade played its animations (the disc holds them).
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("jqpc: fade: ")));
}

}  // namespace
