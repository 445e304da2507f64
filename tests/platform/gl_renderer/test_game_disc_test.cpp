// The project's synthetic game disc (make_test_disc) and the program run on it, in its own
// process, through the logos and the title screen to the title menu, whose frame is checked by
// pixels against the places and colours the disc's pictures and the title menu's layout give.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "afs_builder.h"
#include "png_read.h"
#include "png_write.h"
#include "run_program.h"
#include "temp_dir.h"
#include "test_game_disc.h"
#include "test_game_disc_battle.h"
#include "test_game_disc_battle_texts.h"
#include "test_game_disc_formation.h"
#include "test_game_disc_panels.h"
#include "test_game_disc_result.h"
#include "test_game_disc_texts.h"
#include "test_game_disc_save.h"
#include "test_game_disc_camp.h"
#include "test_game_disc_pause.h"
#include "test_game_disc_battle.h"
#include "test_game_disc_return.h"
#include "test_game_disc_semblan.h"
#include "test_game_run.h"
#include "Main/g_data_name_texts.h"
#include "platform/save/import.h"

using namespace test_game_run;

namespace {

using ::testing::HasSubstr;

TEST(TestGameDisc, TheBuilderWritesTheSameImageOnEveryRun) {
  TempDir dir;
  const RunResult a = make_disc(dir.file("a.iso")), b = make_disc(dir.file("b.iso"));
  ASSERT_EQ(a.exit_code, 0) << a.err;
  ASSERT_EQ(b.exit_code, 0) << b.err;
  const std::string first = read_file(dir.file("a.iso"));
  EXPECT_GT(first.size(), 0u);
  EXPECT_EQ(first.size() % 2048, 0u);
  EXPECT_TRUE(first == read_file(dir.file("b.iso")));
  EXPECT_THAT(a.out, HasSubstr("make_test_disc: " + dir.file("a.iso") + ": " + std::to_string(first.size()) + " bytes"));
  // Without its one argument it says how it is used.
  const RunResult bare = run_program(MAKE_TEST_DISC_EXE, {});
  EXPECT_EQ(bare.exit_code, 2);
  EXPECT_THAT(bare.err, HasSubstr("usage: make_test_disc OUT.iso"));
}

// The player's way to the main list: the first logo, captured once its 20-frame fade-in is over
// (it shows for 75 frames, and the next presses wait until the capture is taken); start until the story list is up, the main story, then the main list
// with its cursor on its first item; once its items have faded to their states (16 frames) and
// its header in (8), the frame is captured and the run ends.
constexpr const char* kToTitleMenu =
    "wait title=1 stable=40 timeout=3000\n"
    "shot logo_0\n"
    "wait title=1 stable=45 timeout=300\n"
    "spam start every=30 until title=17 timeout=3000\n"
    "wait title=17 title_ready stable=3 timeout=900\n"
    "press cross\n"
    "wait title=9 title_ready title_cursor=0 stable=40 timeout=900\n"
    "shot title_menu\n"
    "exit 0\n";


// The title menu fades layers out over an alpha it has zeroed: the program draws the same menu,
// byte for byte, whether those layers are skipped or drawn (QZPC_ZEROALPHA=0).
TEST(TestGameDisc, TheTitleMenuIsTheSameWithItsZeroAlphaLayersSkippedOrDrawn) {
  TempDir dir;
  const std::string iso = dir.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  Picture menu[2];
  for (int skip = 0; skip < 2; ++skip) {
    TempDir run;
    auto env = run_env(run, iso, run.write("to_title_menu.txt", kToTitleMenu), "0");
    env.push_back({"QZPC_ZEROALPHA", skip ? "1" : "0"});
    const RunResult r = run_program(VANTREL_EXE, {}, env, {}, {"", 240000});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(read_rgba_png(run.file("shot_title_menu.png"), &menu[skip].width, &menu[skip].height, &menu[skip].rgba))
        << r.err;
  }
  EXPECT_TRUE(write_rgba_png("test_game_disc_title_menu_zero_alpha_drawn.png", menu[0].rgba.data(), menu[0].width,
                             menu[0].height));
  EXPECT_TRUE(write_rgba_png("test_game_disc_title_menu_zero_alpha_skipped.png", menu[1].rgba.data(), menu[1].width,
                             menu[1].height));
  EXPECT_EQ(menu[0].width, 640u);
  EXPECT_TRUE(menu[0].width == menu[1].width && menu[0].height == menu[1].height && menu[0].rgba == menu[1].rgba);
}

// The first logo, then the main list, its cursor on Load: Load shows its selected image, New game, Configuration and
// the story-list item their unselected images, each at its place (base x 20; y 298, 323, 346,
// 371; the frame's size), and the chosen story's header above the list.
TEST(TestGameDisc, TheProgramDrawsTheLogoAndTheTitleMenusItemsWithTheCursorOnTheFirst) {
  TempDir dir;
  const std::string iso = dir.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string script = dir.write("to_title_menu.txt", kToTitleMenu);
  const RunResult r = run_game(dir, iso, script, "0", {}, 240000);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The stages, by what the program prints: every step of the script passed in its order (the
  // logo, the story list, the main list with its cursor on Load), both frames were captured and
  // the script ended the run.
  size_t at = 0;
  for (int line = 1; line <= 8; ++line) {
    const size_t next = r.err.find("[input_script] line " + std::to_string(line) + " ok ", at);
    EXPECT_NE(next, std::string::npos) << "line " << line << "\n" << r.err;
    if (next != std::string::npos) at = next;
  }
  for (const char* shot : {"shot_logo_0.png", "shot_title_menu.png"})
    EXPECT_THAT(r.err, ::testing::ContainsRegex(std::string("qzgl: captured frame [0-9]+ \\(640x448\\) to .*") + shot))
        << r.err;
  EXPECT_THAT(r.err, HasSubstr("[input_script] exit 0 at flip=")) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("CRASH"))) << r.err;
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("TIMEOUT"))) << r.err;

  // The first logo fills the screen with texels (0, 0) to (40, 28) of its 64 x 32 picture, 16
  // pixels each: the block (texels 16 to 47 and 8 to 23) from x 256 and y 128 to 384. Half a
  // texel (8 pixels) at the block's edges and at the screen's top and left is filtered.
  Picture logo;
  ASSERT_TRUE(read_rgba_png(dir.file("shot_logo_0.png"), &logo.width, &logo.height, &logo.rgba)) << r.err;
  EXPECT_TRUE(write_rgba_png("test_game_disc_logo_0.png", logo.rgba.data(), logo.width, logo.height));
  ASSERT_EQ(logo.width, 640u);
  ASSERT_EQ(logo.height, 448u);
  Rgb other{};
  EXPECT_EQ(differing(logo, 6, 6, 238, 442, logo_field_colour(0), &other), 0) << text(other);
  EXPECT_EQ(differing(logo, 270, 6, 372, 110, logo_field_colour(0), &other), 0) << text(other);
  EXPECT_EQ(differing(logo, 270, 394, 372, 56, logo_field_colour(0), &other), 0) << text(other);
  EXPECT_EQ(differing(logo, 262, 134, 380, 244, logo_block_colour(0), &other), 0) << text(other);

  Picture p;
  ASSERT_TRUE(read_rgba_png(dir.file("shot_title_menu.png"), &p.width, &p.height, &p.rgba)) << r.err;
  // A person's look at the frame.
  EXPECT_TRUE(write_rgba_png("test_game_disc_title_menu.png", p.rgba.data(), p.width, p.height));
  ASSERT_EQ(p.width, 640u);
  ASSERT_EQ(p.height, 448u);

  struct Item {
    const char* what;
    int frame, y;
  };
  const Item items[] = {{"Load, selected", 0, 298},
                        {"New game, unselected", 7, 323},
                        {"Configuration, unselected", 8, 346},
                        {"Story list, unselected", 27, 371}};
  for (const Item& it : items) {
    SCOPED_TRACE(it.what);
    const TitleFrameSize s = title_frame_size(it.frame);
    Rgb first{};
    EXPECT_EQ(differing(p, 20, it.y, s.w, s.h, title_frame_colour(it.frame), &first), 0)
        << "want " << text(title_frame_colour(it.frame)) << ", first other " << text(first);
  }
  // Right of the list the background shows, in none of the items' colours.
  for (const Item& it : items) {
    const Rgb beside = p.at(20 + title_frame_size(it.frame).w + 20, it.y + 10);
    for (int f : {0, 2, 4, 25, 6, 7, 8, 27}) EXPECT_FALSE(same(beside, title_frame_colour(f))) << text(beside);
  }
  // The main story's header.
  Rgb first{};
  const TitleFrameSize h = title_frame_size(34);
  EXPECT_EQ(differing(p, 323, 115, h.w, h.h, title_frame_colour(34), &first), 0) << "first other " << text(first);
}

}  // namespace

namespace {

// ---- The play-through ----

// The road's stages from the card check through the battle and back into the field (kStages), by
// what the run `r` in `dir` printed and by the frames of `road`.
void expect_the_stages(const TempDir& dir, const RunResult& r, const RoadFrames& road) {
  const std::string all = r.out + r.err;
  // Every stage was reached in its order and captured.
  size_t at = 0;
  for (const Stage& st : kStages) {
    SCOPED_TRACE(st.name);
    const std::string shot = std::string("shot_") + st.name + ".png";
    const size_t found = r.err.find(shot, at);
    EXPECT_NE(found, std::string::npos) << r.err;
    if (found != std::string::npos) at = found;
  }
  auto shot = [&road](const char* name) { return road.shot(name); };

  // The run met no trap and no stop, and ended under the script's control with its log closed.
  EXPECT_THAT(r.err, HasSubstr("[input_script] exit 0 at flip=")) << r.err;
  for (const char* bad : {"qzpc: TRAP", "qzpc: stopped", "CRASH", "TIMEOUT", "no body yet"})
    EXPECT_THAT(all, ::testing::Not(HasSubstr(bad))) << bad;
  EXPECT_THAT(r.err, HasSubstr("\nqzdiag: summary run="));
  EXPECT_THAT(r.err, ::testing::EndsWith("qzdiag: clean exit\n"));

  // The card check made the card's folder.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("save/mc0"))) << r.err;
  // The movie's pictures fill the screen: the moving pattern, in many colours, not a fade's one.
  if (const Picture* movie = shot("movie")) {
    // (Its planes once reached the screen as the luma plane alone, in red: every channel shows.)
    std::set<uint32_t> colours;
    int green = 0, blue = 0, all = 0;
    for (int y = 0; y < 448; y += 7)
      for (int x = 0; x < 640; x += 7) {
        const Rgb c = movie->at(x, y);
        colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
        green += c.g > 100, blue += c.b > 100, ++all;
      }
    EXPECT_GT(colours.size(), 100u);
    EXPECT_GT(green * 5, all);
    EXPECT_GT(blue * 5, all);
  }
  // The movie ended by itself (the player does not loop it) and the title followed.
  EXPECT_THAT(r.out, HasSubstr("##### MOVIE START #####"));
  // The title menu: Load selected, New game unselected, at their places.
  if (const Picture* menu = shot("title_menu")) {
    Rgb first{};
    EXPECT_EQ(differing(*menu, 20, 298, 160, 20, title_frame_colour(0), &first), 0) << text(first);
    EXPECT_EQ(differing(*menu, 20, 323, 160, 20, title_frame_colour(7), &first), 0) << text(first);
  }
  // New Game: the calendar's first morning opened the day and ran its scheduled event, the
  // social-link script's procedure (the game's own console lines).
  const size_t morning = r.out.find("!!!!!!!asa seq");
  EXPECT_NE(morning, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("## EXEC EVENT = 0 ##", morning), std::string::npos) << r.out;
  EXPECT_THAT(r.out, HasSubstr("procedure start <first_morning>"));
  // The forenoon's scheduled event came after it.
  EXPECT_NE(r.out.find("## EXEC EVENT = 1 ##", morning), std::string::npos) << r.out;
  // The field: the after-school routine's field (the game's own console line of its scene load).
  EXPECT_NE(r.out.find("Scene data load...", r.out.find("!!!!!!!houkago seq")), std::string::npos) << r.out;
  // The hero's box on a frame: its pixels' count and rows (the red and blue of its own over its
  // green, in no other colour the field has).
  struct Box {
    int pixels = 0, top = 448, bottom = -1;
  };
  auto hero_box = [](const Picture& p) {
    Box b;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb c = p.at(x, y);
        if (c.r > c.g + 40 && c.b > c.g + 40) ++b.pixels, b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      }
    return b;
  };
  // The walk: the hero stands further from the camera, higher on the screen and smaller.
  if (shot("field") && shot("walk")) {
    const Box before = hero_box(*shot("field")), after = hero_box(*shot("walk"));
    EXPECT_GT(after.pixels, 100) << "the hero is still on the screen";
    EXPECT_LT(after.pixels, before.pixels);
    EXPECT_LT(after.bottom + 20, before.bottom) << "the hero's feet moved up the screen";
  }
  // At the NPC: the hero's feet (the bottom of its box, at its mean column) stand inside the hit
  // area on the floor before the NPC, where the camera shows the area's corners; the hero's box is
  // drawn over the NPC's (nearer the camera) in the NPC's columns.
  if (const Picture* at_npc = shot("to_npc")) {
    const Picture& p = *at_npc;
    int n = 0, npc = 0, bottom = -1, npc_bottom = -1;
    long sx = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb c = p.at(x, y);
        if (c.r > c.g + 40 && c.b > c.g + 40) ++n, sx += x, bottom = std::max(bottom, y);
        else if (c.r > 200 && c.g > 180 && c.b < 120) ++npc, npc_bottom = std::max(npc_bottom, y);
      }
    EXPECT_GT(n, 500) << "the hero is on the screen";
    EXPECT_GT(npc, 100) << "the NPC shows behind the hero";
    if (n > 0) {
      float left, right, top, low;
      area_screen_box(kFieldNpcHitCentre, kFieldNpcHitSize, &left, &right, &top, &low);
      const double feet_x = double(sx) / n;
      EXPECT_TRUE(feet_x > left && feet_x < right && bottom > top && bottom < low)
          << "the hero's feet (" << feet_x << ", " << bottom << ") outside the hit area (" << left << " to " << right
          << ", " << top << " to " << low << ")";
      float npc_left, npc_right, npc_top, npc_low;
      npc_screen_box(&npc_left, &npc_right, &npc_top, &npc_low);
      EXPECT_TRUE(feet_x > npc_left && feet_x < npc_right) << "the hero at column " << feet_x << ", not before the NPC";
      EXPECT_GT(bottom, npc_bottom) << "the hero stands nearer the camera than the NPC";
    }
  }
  // The town field: its world's floor fills the screen below the horizon in the floor's colour
  // (prelit on the console's scale, where 0x80 is full: doubled and clamped), black above it,
  // and the hero's box stands in the middle, in none of those colours, with the red and blue of
  // its own over its green.
  if (const Picture* field = shot("field")) {
    const Picture& p = *field;
    auto near = [](int a, int b) { return a - b <= 4 && b - a <= 4; };
    auto doubled = [](uint8_t c) { return std::min(255, 2 * int(c)); };
    // The NPC's box: its yellow doubled (red and green full, blue low).
    auto is_npc = [](Rgb c) { return c.r > 200 && c.g > 180 && c.b < 120; };
    auto npc_in = [&](const Picture& q, int x0, int y0, int x1, int y1) {
      int k = 0;
      for (int y = std::max(0, y0); y < std::min(448, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(640, x1); ++x) k += is_npc(q.at(x, y));
      return k;
    };
    auto floor = [&](Rgb c) {
      return near(c.r, doubled(kFieldFloorColour.r)) && near(c.g, doubled(kFieldFloorColour.g)) &&
             near(c.b, doubled(kFieldFloorColour.b));
    };
    int floors = 0, blacks = 0, hero = 0, npc = 0, others = 0;
    long hero_x = 0, npc_x = 0, npc_y = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb c = p.at(x, y);
        if (floor(c)) ++floors;
        else if (c.r < 8 && c.g < 8 && c.b < 8) ++blacks;
        else if (c.r > c.g + 40 && c.b > c.g + 40) ++hero, hero_x += x;
        else if (is_npc(c)) ++npc, npc_x += x, npc_y += y;
        else ++others;
      }
    // The camera looks down at the floor: the floor takes most of the screen, the sky above the
    // horizon the rest, the hero a small box.
    EXPECT_GT(floors, 640 * 448 / 2);
    EXPECT_GT(blacks, 640 * 20);
    EXPECT_GT(hero, 500);
    EXPECT_LT(others, 200) << "pixels of no colour the field has";
    if (hero > 0) {
      EXPECT_NEAR(double(hero_x) / hero, 320.0, 16.0) << "the hero stands where the camera aims";
    }
    // The NPC's pixels fill the box its corners make on the screen.
    EXPECT_GT(npc, 500) << "the NPC is on the screen";
    if (npc > 0) {
      float left, right, top, bottom;
      npc_screen_box(&left, &right, &top, &bottom);
      EXPECT_EQ(npc, npc_in(p, int(left) - 2, int(top) - 2, int(right) + 3, int(bottom) + 3)) << "the NPC outside its box";
      EXPECT_NEAR(double(npc_x) / npc, (left + right) / 2, 8.0) << "the NPC's column";
      EXPECT_NEAR(double(npc_y) / npc, (top + bottom) / 2, 8.0) << "the NPC's row";
    }
    // The bottom row is floor, the top row sky.
    EXPECT_TRUE(floor(p.at(320, 440))) << text(p.at(320, 440));
    EXPECT_TRUE(same(p.at(320, 4), Rgb{0, 0, 0})) << text(p.at(320, 4));
  }
  // ---- The battle stretch ----
  // The hit area's script called the battle: after the town field's scene the battle's stage was
  // loaded (the game's own line of a scene load), and the command menu listed its commands (the
  // game's own lines), Attack among them; the script's steps found the command menu offered to
  // the hero and the enemy alive at full HP, then its HP 10 lower after the attack (the program's
  // battle state).
  {
    const size_t field = r.out.find("Scene data load...", r.out.find("!!!!!!!houkago seq"));
    const size_t stage = field == std::string::npos ? field : r.out.find("Scene data load...", field + 1);
    EXPECT_NE(stage, std::string::npos) << r.out;
    if (stage != std::string::npos) {
      EXPECT_NE(r.out.find("ATTACK : ON", stage), std::string::npos) << r.out;
    }
    for (const char* step : {"wait task=battle", "wait battle=command", "assert efoe1", "assert !efhp1<30",
                             "wait efhp1<30", "assert !efhp1<20", "assert efhp1<21"}) {
      EXPECT_THAT(r.err, ::testing::ContainsRegex(std::string("\\[input_script\\] line [0-9]+ ok flip=[0-9]+ waited=[0-9]+: ") + step))
          << step;
    }
  }
  // ---- The Semblan skill ----
  // The skill menu opened on the hero's Semblan's skill, usable; the skill took its damage of the
  // enemy's HP (20 to 5) and its SP cost of the hero's (40 to 32) (the program's battle state).
  {
    static_assert(kBattleEnemyHp - kAttackDamage - kSemblanSkillDamage == 5 && kPartySp - kSemblanSkillCost == 32,
                  "the skill stage's steps name these sums");
    static_assert(kSemblanSkill == 10, "the skill menu's step names the skill");
    for (const char* step : {"wait wheel=1", "wait bstate=1", "wait skill=10 skillok", "wait efhp1<20", "assert !efhp1<5",
                             "assert efhp1<6", "assert herosp<33", "assert !herosp<32"}) {
      EXPECT_THAT(r.err, ::testing::ContainsRegex(std::string("\\[input_script\\] line [0-9]+ ok flip=[0-9]+ waited=[0-9]+: ") + step))
          << step;
    }
  }
  // ---- The enemy in view ----
  // The formation's entry 0 stands the hero and the enemy face to face near the stage's middle, so
  // the battle's camera shows the enemy: a box of its colour as the stage's lights draw it (the
  // colour doubled, clamped, at some brightness), its pixels in one box, beyond the hero in the
  // command views. After the skill and its colours the stage comes back at its brightness, and
  // during the skill its camera frames the Semblan with the enemy.
  {
    auto lit_as = [](Rgb c, const uint8_t colour[3]) {
      int ref[3], at[3] = {c.r, c.g, c.b}, top = 0;
      for (int k = 0; k < 3; ++k) ref[k] = std::min(255, 2 * int(colour[k])), top = ref[k] > ref[top] ? k : top;
      const double f = double(at[top]) / ref[top];
      if (f < 0.4) return false;
      for (int k = 0; k < 3; ++k)
        if (std::abs(at[k] - f * ref[k]) > 14) return false;
      return true;
    };
    struct Found {
      int count = 0, left = 640, right = -1, top = 448, bottom = -1;
    };
    auto find = [&](const Picture& p, const uint8_t colour[3]) {
      Found f;
      for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x)
          if (lit_as(p.at(x, y), colour))
            ++f.count, f.left = std::min(f.left, x), f.right = std::max(f.right, x), f.top = std::min(f.top, y),
                f.bottom = std::max(f.bottom, y);
      return f;
    };
    const uint8_t hero[3] = {kHeroColour.r, kHeroColour.g, kHeroColour.b};
    for (const char* name : {"battle", "attack", "skill_menu", "skill", "skill_semblan"}) {
      SCOPED_TRACE(name);
      const Picture* p = shot(name);
      if (!p) continue;
      const Found enemy = find(*p, kEnemyColour);
      EXPECT_GT(enemy.count, 500) << "the enemy is in view";
      if (enemy.count > 0) {
        // Its screen box filled by the enemy, or by the hero (or the Semblan) before it.
        int filled = 0;
        for (int y = enemy.top; y <= enemy.bottom; ++y)
          for (int x = enemy.left; x <= enemy.right; ++x) {
            const Rgb c = p->at(x, y);
            filled += lit_as(c, kEnemyColour) || lit_as(c, hero) || lit_as(c, kSemblanColour);
          }
        EXPECT_GT(10 * filled, 8 * (enemy.right - enemy.left + 1) * (enemy.bottom - enemy.top + 1)) << "one box";
        EXPECT_LT(enemy.bottom, 448 - 40) << "the enemy stands on the floor, not at the screen's foot";
      }
      if (std::string(name) == "skill_semblan") {
        EXPECT_GT(find(*p, kSemblanColour).count, 5000) << "the Semblan framed";
        continue;
      }
      const Found h = find(*p, hero);
      EXPECT_GT(h.count, 500) << "the hero is in view";
      if (enemy.count > 0 && h.count > 0) {
        EXPECT_LT(enemy.bottom, h.bottom) << "the enemy stands beyond the hero";
      }
    }
    // The stage drawn at its brightness once the skill's colours returned to the battle's base.
    for (const char* name : {"skill", "victory"}) {
      SCOPED_TRACE(name);
      if (const Picture* p = shot(name)) {
        EXPECT_GT(find(*p, kBattleFloorColour).count, 640 * 448 / 4) << "the stage's floor";
      }
    }
  }
  // ---- The stage during the Semblan skill ----
  // While the skill's camera frames the Semblan, the stage is drawn at the skill's stage colour:
  // the floor's prelit colour doubled on the console's scale (clamped at full) times each byte of
  // the presentation row's stage colour over 255 (0x80: half), within a few levels, over more
  // than half the screen (not black, as the stage once was drawn while the Semblan stood); and no
  // pixel of the floor at its brightness out of the skill: the whole stage takes the colour.
  if (const Picture* p = shot("skill_semblan")) {
    int lit[3], out[3];
    for (int k = 0; k < 3; ++k) {
      out[k] = std::min(255, 2 * int(kBattleFloorColour[k]));
      lit[k] = int(std::lround(out[k] * double((kSkillStageColour >> (8 * k)) & 0xFF) / 255));
    }
    auto near = [](Rgb c, const int ref[3]) {
      return std::abs(c.r - ref[0]) <= 4 && std::abs(c.g - ref[1]) <= 4 && std::abs(c.b - ref[2]) <= 4;
    };
    int floor = 0, bright = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) floor += near(p->at(x, y), lit), bright += near(p->at(x, y), out);
    EXPECT_GT(floor, 640 * 448 / 2) << "the stage's floor at the skill's stage colour (" << lit[0] << ", " << lit[1]
                                    << ", " << lit[2] << ")";
    EXPECT_EQ(bright, 0) << "the floor at its brightness out of the skill";
  }
  // ---- The victory stretch ----
  // One more attack took the enemy's HP to 0 (the program's battle state), the enemy's turns
  // played its attack's effect script, the battle played its ending, and the result screens' task
  // computed the experience.
  {
    for (const char* step : {"wait !efoe1", "assert battle"}) {
      EXPECT_THAT(r.err, ::testing::ContainsRegex(std::string("\\[input_script\\] line [0-9]+ ok flip=[0-9]+ waited=[0-9]+: ") + step))
          << step;
    }
    // The result screens' experience step: the game's own line of the units it counts.
    EXPECT_NE(r.out.find("num_unit_dead 1"), std::string::npos) << r.out;
    // Cross ended the result screens and the battle ended its task.
    for (const char* step : {"spam cross every=20 until notask=battle", "wait nobattle"}) {
      EXPECT_THAT(r.err, ::testing::ContainsRegex(std::string("\\[input_script\\] line [0-9]+ ok flip=[0-9]+ waited=[0-9]+: ") + step))
          << step;
    }
  }
  // ---- The result screens ----
  // Once the result waits for the confirmation, the panels have come in and rest (their
  // entrance's last frame): each element at its place in its base-archive frame's colour, the
  // three bands, the hero's adjusted experience in the digits' own colours, the spoils' row and
  // the hero's given name at its resting alpha. Cross then ended them under the fade's cover, and
  // the spoils went to the hero's bag.
  {
    for (const char* name : {"result", "result_end"})
      if (const Picture* p = shot(name))
        write_rgba_png(std::string("test_game_playthrough_") + name + ".png", p->rgba.data(), p->width, p->height);
  }
  if (const Picture* result = shot("result")) {
    const Picture& p = *result;
    Rgb first{};
    auto size0 = [](int f) { return result_set0_frame_size(f); };
    // A frame of base set 0 whose rectangle is {x, y} and the frame's size.
    auto expect_frame = [&](const char* what, int frame, float x, float y) {
      const ResultFrameSize s = size0(frame);
      const int x0 = int(std::ceil(x)), y0 = std::max(0, int(std::ceil(y)));
      EXPECT_EQ(differing(p, x0, y0, int(x + s.w) - x0, int(y + s.h) - y0, result_set0_colour(frame), &first), 0)
          << what << " " << text(first);
    };
    expect_frame("upper right", 0, 381, 55);
    expect_frame("lower right", 5, 397, 342);
    expect_frame("beside the level", 3, 413, 372);
    expect_frame("decoration 6", 6, 21, -12);
    expect_frame("decoration 8", 8, 158, 44);
    expect_frame("decoration 9", 9, 132, 136);
    // The hero's adjusted experience: the enemy's experience at the rate of a level difference of
    // 0 (the enemy's level and a new game's hero's are both 1: rate 10), times the multiplier of
    // one party unit, 0.43, truncated.
    constexpr int kHeroLevel = 1;
    const float rate = result_level_rate(kBattleEnemyLevel - kHeroLevel + 10);
    const int exp = int(0.43f * (float(kBattleEnemyExperience) * rate));
    const std::string digits = std::to_string(exp);
    // The hero was given that experience, and stays at level 1 (the game's own line).
    EXPECT_THAT(r.err, ::testing::ContainsRegex("\\[input_script\\] line [0-9]+ ok flip=[0-9]+ waited=[0-9]+: assert word=0x836268:" + digits + "\n"));
    EXPECT_THAT(r.out, HasSubstr("player lv 1 -> 1\n"));
    // The digits and their label, one group centred on x 304 with a 5-pixel gap: the digits
    // 23 pixels apart from x0, at y 154, the label at y 158.
    const int width = 23 * int(digits.size());
    const float x0 = 304.0f - float(width + 5 + size0(2).w) / 2;
    for (size_t i = 0; i < digits.size(); ++i) {
      SCOPED_TRACE(i);
      const float x = x0 + 23.0f * float(i);
      const int left = int(std::ceil(x));
      EXPECT_EQ(differing(p, left, 154, int(x + kResultExpDigitWidth) - left, kResultExpDigitHeight,
                          result_exp_digit_colour(digits[i] - '0'), &first),
                0)
          << "digit " << digits[i] << " " << text(first);
    }
    expect_frame("experience label", 2, x0 + float(width) + 5, 158);
    // Nothing of a digit's colour beyond the number's digits.
    for (int d = 0; d < 10; ++d) {
      if (digits.find(char('0' + d)) != std::string::npos) continue;
      int n = 0;
      for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) n += same(p.at(x, y), result_exp_digit_colour(d));
      EXPECT_EQ(n, 0) << "digit " << d << " drawn";
    }
    // The bar under the experience, the screen's whole width (right of the label, where nothing
    // covers it), at y 169.
    EXPECT_EQ(differing(p, 400, 169, 240, size0(4).h, result_set0_colour(4), &first), 0) << text(first);
    // The spoils: one drop row (row 0) at rest, the encounter's item: an ordinary item's mark
    // (frame 10 of set 1) at (142, 205), the count's mark at (373, 221), its one digit (frame
    // `count` of set 1) at (401, 221), the row's bar at y 233 (right of the item's name); the two
    // decorations drawn only with rows, 7 at (34, 180) and 9 at (8, 260).
    auto expect_set1 = [&](const char* what, int frame, int x, int y) {
      const ResultFrameRect f = result_set1_frame_rect(frame);
      EXPECT_EQ(differing(p, x, y, f.w, f.h, result_set1_colour(frame), &first), 0) << what << " " << text(first);
    };
    expect_set1("ordinary item", 10, 142, 205);
    expect_frame("count mark", 1, 373, 221);
    static_assert(kResultDropCount < 10, "one digit, at x 401");
    expect_set1("count digit", kResultDropCount, 401, 221);
    EXPECT_EQ(differing(p, 470, 233, 170, size0(4).h, result_set0_colour(4), &first), 0) << text(first);
    expect_frame("decoration 7", 7, 34, 180);
    expect_frame("decoration 9, the rows' own", 9, 8, 260);
    // The item's name (the program's own name of consumable 1), its glyphs from x 174 on the
    // row's line y 210 (the space between its words has no glyph); those left of the count's
    // mark, which is drawn over the rest of a long name.
    {
      std::vector<FoundGlyph> g = glyphs_in(p, 150, 200, 373 - kTextGlyphSize, 232);
      std::sort(g.begin(), g.end(), [](const FoundGlyph& a, const FoundGlyph& b) { return a.x < b.x; });
      std::string name;
      for (const FoundGlyph& f : g) name += glyph_char(f.index);
      std::string want = dat_names::kConsumableNamesTexts[kResultDropItem - 4000];
      want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
      EXPECT_GE(name.size(), 4u);
      EXPECT_EQ(name, want.substr(0, name.size()));
      if (!g.empty()) {
        EXPECT_NEAR(g[0].x, 174 + kGlyphBar.x, 2);
        EXPECT_NEAR(g[0].y, 210 + kGlyphBar.y, 2);
      }
    }
    // No key item's mark, and no second row (its item mark would stand 30 pixels lower and
    // further left).
    int key_marks = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) key_marks += same(p.at(x, y), result_set1_colour(11));
    EXPECT_EQ(key_marks, 0);
    EXPECT_FALSE(same(p.at(112 + 7, 235 + 7), result_set1_colour(10))) << "a second row's mark";
    // The bands: the dark one up to x + y = 283, the light one beyond it to x + y = 350, the
    // back band over the rest of the screen.
    const Rgb kBack = {14, 139, 236}, kDark = {4, 41, 70}, kLight = {79, 164, 255};
    for (int x = 0; x <= 60; x += 20) {
      EXPECT_TRUE(same(p.at(x, 140 - x), kDark)) << x << " " << text(p.at(x, 140 - x));
      EXPECT_TRUE(same(p.at(x, 316 - x), kLight)) << x << " " << text(p.at(x, 316 - x));
    }
    EXPECT_EQ(differing(p, 570, 250, 70, 80, kBack, &first), 0) << text(first);
    // The hero's given name (two glyphs of the name entry's first key): at x 427 and 40/6 pixels
    // right of it (its entrance's ramp stops at 5/6), y 389, white at alpha 212 over the back band.
    std::vector<FoundGlyph> name = glyphs_in(p, 400, 380, 640, 448);
    EXPECT_EQ(name.size(), 2u);
    if (name.size() != 2) name.clear();
    std::sort(name.begin(), name.end(), [](const FoundGlyph& a, const FoundGlyph& b) { return a.x < b.x; });
    const int given = text_glyph_index_wide(name_entry_glyph(0, 0));
    for (const FoundGlyph& g : name) {
      EXPECT_EQ(g.index, given);
      EXPECT_NEAR(g.y, 389 + kGlyphBar.y, 2);
    }
    if (!name.empty()) {
      EXPECT_NEAR(name[0].x, 433 + kGlyphBar.x, 2);
      const Rgb bar = p.at(name[0].x + 4, name[0].y + 1);
      auto blend = [](uint8_t back) { return double(back) + (255.0 - back) * 212 / 255; };
      EXPECT_NEAR(bar.r, blend(kBack.r), 1.5) << text(bar);
      EXPECT_NEAR(bar.g, blend(kBack.g), 1.5) << text(bar);
      EXPECT_NEAR(bar.b, blend(kBack.b), 1.5) << text(bar);
    }
  }
  // The drop reached the hero's bag only when the result ended (none before, kResultDropCount
  // after: the script's asserts).
  for (const std::string& step : {"assert !have=" + std::to_string(kResultDropItem),
                                 "assert have=" + std::to_string(kResultDropItem) + ":" + std::to_string(kResultDropCount),
                                 "assert !have=" + std::to_string(kResultDropItem) + ":" + std::to_string(kResultDropCount + 1)})
    EXPECT_THAT(r.err, ::testing::ContainsRegex("\\[input_script\\] line [0-9]+ ok flip=[0-9]+ waited=[0-9]+: " + step + "\n"))
        << step;
  // Cross ended the result: its fade-out covers the whole screen in the fade's colour, and
  // nothing of the panels shows.
  if (const Picture* end = shot("result_end")) {
    Rgb first{};
    EXPECT_EQ(differing(*end, -2, -2, 644, 452, Rgb{15, 31, 40}, &first), 0) << text(first);
  }
  // The encounter: the fade's cover hides the town field (none of its floor's pixels shows).
  if (const Picture* cover = shot("encounter")) {
    int floor = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb c = cover->at(x, y);
        floor += std::abs(c.r - std::min(255, 2 * kFieldFloorColour.r)) <= 4 &&
                 std::abs(c.g - std::min(255, 2 * kFieldFloorColour.g)) <= 4 &&
                 std::abs(c.b - std::min(255, 2 * kFieldFloorColour.b)) <= 4;
      }
    EXPECT_EQ(floor, 0) << "the town field's floor still shows";
  }
  // The name entry: its background, and its 24 key tiles at their places (four columns of six,
  // 148 and 25 pixels apart), below the labels drawn over their tops; the banner's two plates
  // meeting above the tiles; the grid cursor's ring round the first key (at 30, 229), where the
  // cursor starts, and within the reach of its idle pulse (the ring grown by half at most,
  // centred, at part opacity) the ring's colour blended over what lies there; left of the
  // banner and the cursor, the screen's left edge shows the background.
  if (const Picture* entry = shot("name_entry")) {
    const Picture& p = *entry;
    Rgb first{};
    EXPECT_EQ(differing(p, 400, 60, 150, 80, kNameEntryBackground, &first), 0) << text(first);
    const int ring_x = 30 - 12, ring_y = 229 - 12, side = kNameEntryCursorSide, line = kNameEntryCursorLine;
    const int reach = side / 4;  // the pulse's growth on each side
    const auto in_pulse = [&](int x, int y) {
      return x >= ring_x - reach && x < ring_x + side + reach && y >= ring_y - reach && y < ring_y + side + reach;
    };
    for (int tile = 0; tile < 24; ++tile) {
      SCOPED_TRACE(tile);
      const int x = 27 + 148 * (tile / 6), y = 229 + 25 * (tile % 6);
      int other = 0;
      for (int yy = y + 10; yy < y + kNameEntryTileHeight - 2; ++yy)
        for (int xx = x + 4; xx < x + kNameEntryTileWidth - 4; ++xx)
          if (!in_pulse(xx, yy) && !same(p.at(xx, yy), kNameEntryTile) && other++ == 0) first = p.at(xx, yy);
      EXPECT_EQ(other, 0) << text(first);
    }
    for (int n = 0; n < 2; ++n) {
      SCOPED_TRACE("banner " + std::to_string(n));
      EXPECT_EQ(differing(p, kNameEntryBannerX[n] - 2, kNameEntryBannerY - 2, kNameEntryBannerWidth[n] + 4,
                          kNameEntryBannerHeight + 4, kNameEntryBanner, &first),
                0)
          << text(first);
    }
    EXPECT_TRUE(same(p.at(kNameEntryBannerX[1] - 1, kNameEntryBannerY + 5), kNameEntryBanner) &&
                same(p.at(kNameEntryBannerX[1], kNameEntryBannerY + 5), kNameEntryBanner))
        << "the banner's plates do not meet";
    // (Its texels are sampled between their centres, so only the ring's outer line is its colour
    // alone.)
    int ring = 0;
    for (int k = line; k < side - line; ++k)
      ring += !same(p.at(ring_x, ring_y + k), kNameEntryCursor) + !same(p.at(ring_x + k, ring_y), kNameEntryCursor) +
              !same(p.at(ring_x + side - 1, ring_y + k), kNameEntryCursor);
    EXPECT_EQ(ring, 0) << "pixels of the cursor's ring (its left, top and right) that are not its colour";
    EXPECT_TRUE(same(p.at(ring_x + line + 1, ring_y + line + 1), kNameEntryBackground)) << "the ring is not open inside";
    // The left edge up to the cursor's ring, from above the banner to the tiles' foot, the
    // banner aside.
    int edge = 0;
    for (int y = kNameEntryBannerY - 8; y < 229 + 25 * 6; ++y)
      for (int x = 0; x < ring_x; ++x) {
        if (x >= kNameEntryBannerX[0] && y >= kNameEntryBannerY && y < kNameEntryBannerY + kNameEntryBannerHeight) continue;
        const Rgb c = p.at(x, y);
        if (!same(c, kNameEntryBackground) && !(in_pulse(x, y) && blend_of(c, kNameEntryCursor, kNameEntryBackground)) &&
            edge++ == 0)
          first = c;
      }
    EXPECT_EQ(edge, 0) << "pixels of the left edge that are not the background, first " << text(first);
  }

  // ---- The texts: the font's glyphs, the message window, the NPC's message, the name entry's
  // typed glyphs and its question ----
  // A dialogue window on a frame: its pieces close into the rectangle of its colour (the text's
  // glyphs aside; the first 24 columns are the frame's opening slide), and nothing of it shows
  // around it.
  auto expect_dialogue_window = [](const Picture& p) {
    // (The glyphs' cells aside: their edge pixels are filtered into the window's colour.)
    const std::vector<FoundGlyph> glyphs = glyphs_in(p, kMesWindowLeft, kMesWindowTop, kMesWindowRight, kMesWindowBottom);
    auto in_glyph = [&glyphs](int x, int y) {
      for (const FoundGlyph& g : glyphs)
        if (x >= g.x - kGlyphBar.x - 2 && x < g.x - kGlyphBar.x + kTextGlyphSize + 1 && y >= g.y - kGlyphBar.y - 2 &&
            y < g.y - kGlyphBar.y + kTextGlyphSize + 1)
          return true;
      return false;
    };
    int other = 0;
    Rgb first{};
    for (int y = kMesWindowTop + 2; y < kMesWindowBottom - 2; ++y)
      for (int x = kMesWindowLeft + 24; x < kMesWindowRight - 2; ++x) {
        const Rgb c = p.at(x, y);
        if (!same(c, kMesWindowColour) && !in_glyph(x, y) && other++ == 0) first = c;
      }
    EXPECT_EQ(other, 0) << "window pixels of neither the window's nor the text's colour, the first " << text(first);
    EXPECT_EQ(window_pixels(p, 0, kMesWindowTop - 30, 640, kMesWindowTop - 2), 0) << "the window above its place";
    EXPECT_EQ(window_pixels(p, 0, kMesWindowTop, kMesWindowLeft - 2, kMesWindowBottom), 0);
    EXPECT_EQ(window_pixels(p, kMesWindowRight + 2, kMesWindowTop, 640, kMesWindowBottom), 0);
    EXPECT_EQ(window_pixels(p, 0, kMesWindowBottom + 2, 640, 448), 0) << "the window below its place";
  };
  // The window's one row of text, read back glyph by glyph, starting at its place.
  auto expect_window_text = [](const Picture& p, const std::string& want) {
    const std::vector<FoundGlyph> glyphs =
        glyphs_in(p, kMesWindowLeft, kMesWindowTop, kMesWindowRight, kMesWindowBottom);
    const std::vector<std::pair<int, std::string>> rows =
        text_rows(p, kMesWindowLeft, kMesWindowTop, kMesWindowRight, kMesWindowBottom, kTextPitch);
    ASSERT_EQ(rows.size(), 1u) << glyphs.size() << " glyphs";
    EXPECT_EQ(rows[0].second, want);
    int x = -1;
    row_text(glyphs, rows[0].first, kTextPitch, &x);
    EXPECT_NEAR(x, kMesTextX + kGlyphBar.x, 2) << "the first glyph's column";
    EXPECT_NEAR(rows[0].first, kMesTextY + kGlyphBar.y, 2) << "the row's top";
  };
  // The glyph the name entry's first key types.
  const int typed = text_glyph_index_wide(name_entry_glyph(0, 0));
  // The event's message key: its window and its text, from the event's own message file, which
  // greets the hero by the family name the name entry stored when the player said yes: the eight
  // glyphs typed.
  if (const Picture* message = shot("event_message")) {
    SCOPED_TRACE("event_message");
    expect_dialogue_window(*message);
    expect_window_text(*message, kFirstEventGreeting + std::string(8, glyph_char(typed)) + kFirstEventGreetingEnd);
  }
  // Its camera key: the control camera moved (the game's own line of a direct move, with the key's
  // length) after the message. Where the event camera first stood (900 units back from the origin,
  // turned 45 degrees down) it draws the town field's floor over the whole view above the message's
  // window, with the NPC on it; moved, it shows the floor and the NPC from farther back and to the
  // side, the NPC elsewhere on the screen.
  auto floor_pixels = [](const Picture& p, int y1) {
    int n = 0;
    for (int y = 0; y < y1; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb c = p.at(x, y);
        n += c.g > 200 && c.r < 150 && c.b < 160;
      }
    return n;
  };
  // The NPC's pixels and their mean column.
  auto npc_pixels = [](const Picture& p, double* mean_x) {
    int n = 0;
    double sum = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb c = p.at(x, y);
        if (c.r > 200 && c.g > 180 && c.b < 120) ++n, sum += x;
      }
    *mean_x = n ? sum / n : -1;
    return n;
  };
  double npc_before = -1, npc_after = -1;
  if (const Picture* before = shot("event_message")) {
    EXPECT_GT(floor_pixels(*before, kMesWindowTop - 2), 640 * (kMesWindowTop - 2) / 2) << "the first view drawn";
    EXPECT_GT(npc_pixels(*before, &npc_before), 500) << "the NPC in the first view";
  }
  const size_t event_read = r.out.find("(zikki playmode process1)");
  const size_t event_message = r.out.find("itfMesMngRequestMessage() type=4", event_read);
  EXPECT_NE(event_message, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("move direct length=" + std::to_string(kFirstEventCameraFrames) + "\n", event_message),
            std::string::npos)
      << r.out;
  if (const Picture* camera = shot("event_camera")) {
    EXPECT_GT(floor_pixels(*camera, 448), 640 * 448 / 2);
    EXPECT_GT(npc_pixels(*camera, &npc_after), 500);
    EXPECT_EQ(window_pixels(*camera, 0, 0, 640, 448), 0) << "the message closed";
    if (npc_before >= 0 && npc_after >= 0) {
      EXPECT_GT(std::abs(npc_after - npc_before), 20) << "the camera moved";
    }
  }
  // Every camera the road drew through had a view: no degenerate camera on its log.
  const size_t degenerate = r.err.find("qzgl_camera: degenerate camera");
  EXPECT_EQ(degenerate, std::string::npos) << r.err.substr(degenerate, r.err.find('\n', degenerate) - degenerate);
  // The NPC's message: the window, and in it the NPC's own text from the field's message file.
  if (const Picture* talk = shot("npc_talk")) {
    SCOPED_TRACE("npc_talk");
    expect_dialogue_window(*talk);
    expect_window_text(*talk, kFieldNpcMessage);
    EXPECT_NE(r.out.find("itfMesMngRequestMessage() type=4"), std::string::npos) << r.out;
  }
  // Cross closed it: no window and no text; and the hero walks again, toward the camera.
  if (const Picture* closed = shot("npc_closed")) {
    EXPECT_EQ(window_pixels(*closed, 0, 0, 640, 448), 0);
    EXPECT_TRUE(glyphs_in(*closed, 0, 0, 640, 448).empty());
    if (const Picture* on = shot("npc_walk_on")) {
      const Box before = hero_box(*closed), after = hero_box(*on);
      EXPECT_GT(after.pixels, 500);
      EXPECT_GT(after.bottom, before.bottom + 10) << "the hero's feet moved down the screen";
    }
  }
  // The name entry: its fields blank at first; then the typed glyphs, eight of the first key's
  // glyph in the family name and two in the given name below it.
  if (const Picture* entry = shot("name_entry")) {
    EXPECT_TRUE(glyphs_in(*entry, 0, 0, 640, 220).empty());
  }
  if (const Picture* name = shot("name_typed")) {
    std::vector<FoundGlyph> g = glyphs_in(*name, 0, 0, 640, 220);
    EXPECT_EQ(g.size(), 10u);
    g.resize(std::min<size_t>(g.size(), 10));
    std::sort(g.begin(), g.end(), [](const FoundGlyph& a, const FoundGlyph& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    // The name entry draws glyph j of the family name at (230 + 28 j, 121), of the given name at
    // (230 + 28 j, 153).
    for (size_t i = 0; i < g.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(g[i].index, typed);
      const int j = int(i < 8 ? i : i - 8);
      EXPECT_NEAR(g[i].x, 230 + 28 * j + kGlyphBar.x, 2);
      EXPECT_NEAR(g[i].y, (i < 8 ? 121 : 153) + kGlyphBar.y, 2);
    }
  }
  // Start asked the question of the executable's message file, in a dialogue window, over the
  // name entry's backdrop of the question from the screen's left edge (the names drawn on it).
  if (const Picture* confirm = shot("name_confirm")) {
    SCOPED_TRACE("name_confirm");
    expect_dialogue_window(*confirm);
    expect_window_text(*confirm, kNameConfirmQuestion);
    Rgb first{};
    EXPECT_EQ(differing(*confirm, -2, kNameEntryQuestionBackdropY - 2, 224, kNameEntryQuestionBackdropHeight + 4,
                        kNameEntryQuestionBackdrop, &first),
              0)
        << "the question's backdrop left of the names: " << text(first);
  }
  // Its choices, Yes above No.
  if (const Picture* choice = shot("name_choice")) {
    const std::vector<std::pair<int, std::string>> rows = text_rows(*choice, 0, 200, 640, 320, kTextPitch);
    std::vector<std::string> texts;
    for (const auto& row : rows) texts.push_back(row.second);
    EXPECT_EQ(texts, (std::vector<std::string>{kNameConfirmYes, kNameConfirmNo}));
  }

  // ---- The return stretch ----
  // After the result screens the battle procedure's script went on: the field change loaded the
  // town field again (the game's own line of a scene load after the battle stage's) and the pad was
  // the player's again (the script's steps, after the battle's end).
  {
    size_t after = r.err.find("shot_result.png");
    for (const char* step : {"wait nobattle", "wait field=f6_3", "wait control", "assert nobattle"}) {
      const size_t next = after == std::string::npos ? after : r.err.find(std::string(": ") + step, after);
      EXPECT_NE(next, std::string::npos) << step << "\n" << r.err;
      if (next != std::string::npos) after = next;
    }
    size_t load = r.out.find("!!!!!!!houkago seq");
    for (const char* what : {"the town field's", "the battle stage's", "the town field's again"}) {
      load = load == std::string::npos ? load : r.out.find("Scene data load...", load + 1);
      EXPECT_NE(load, std::string::npos) << what << " scene load\n" << r.out;
    }
    EXPECT_NE(r.out.find("end <f006_battle>"), std::string::npos) << "the battle procedure ran to its end\n" << r.out;
  }
  // The town field drawn again: its floor below the horizon, the NPC at its place, and the hero's
  // feet (the bottom of his box, at its mean column) where the camera shows the start marker, on
  // the side of the battle's hit area he came from (left of its near edge on the screen).
  if (const Picture* back = shot("back_in_field")) {
    const Picture& p = *back;
    int floor = 0, hero = 0, npc = 0, bottom = -1;
    long hero_x = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb c = p.at(x, y);
        if (c.r > c.g + 40 && c.b > c.g + 40) ++hero, hero_x += x, bottom = std::max(bottom, y);
        else if (c.r > 200 && c.g > 180 && c.b < 120) ++npc;
        else if (floor_colour(c)) ++floor;
      }
    EXPECT_GT(floor, 640 * 448 / 2) << "the town field's floor";
    EXPECT_GT(npc, 500) << "the NPC";
    EXPECT_GT(hero, 500) << "the hero";
    if (hero > 0) {
      float mx, my;
      field_screen(kBattleReturnPosition, &mx, &my);
      const double feet_x = double(hero_x) / hero;
      EXPECT_NEAR(feet_x, mx, 12.0) << "the hero's column, the marker's at " << mx;
      EXPECT_NEAR(bottom, my, 16.0) << "the hero's feet, the marker's row at " << my;
      // The area's near edge (its largest x) at the marker's depth.
      const float edge[3] = {kBattleHitCentre[0] + kBattleHitSize / 2, 0, kBattleReturnPosition[2]};
      float ex, ey;
      field_screen(edge, &ex, &ey);
      EXPECT_LT(feet_x + 20, ex) << "the hero outside the battle's hit area (from column " << ex << ")";
    }
  }
  // ---- The battle panels ----
  // Pixels of the rectangle (its edges left out, as `differing`) not of `want`, leaving out the
  // cells of the glyphs found there: the bar's corner less three pixels to the cell's width.
  auto differing_outside = [](const Picture& p, int x, int y, int w, int h, Rgb want,
                              const std::vector<FoundGlyph>& glyphs, Rgb* first) {
    int n = 0;
    for (int yy = y + 2; yy < y + h - 2; ++yy)
      for (int xx = x + 2; xx < x + w - 2; ++xx) {
        bool in_glyph = false;
        for (const FoundGlyph& g : glyphs)
          in_glyph = in_glyph || (xx >= g.x - 3 && xx < g.x - 3 + kTextGlyphSize && yy >= g.y - 2 && yy < g.y - 2 + kTextGlyphSize);
        if (!in_glyph && !same(p.at(xx, yy), want) && n++ == 0) *first = p.at(xx, yy);
      }
    return n;
  };
  // The command menu at rest (its fade over), drawn from the panel archive's set 0: at the root
  // ("battle", and "attack" once the menu came back) the label of Attack at its place, the hub
  // disc, the help bar's three pieces in their frames' corner colours, the icon at the hub the
  // cursor's (pink, at the hub's depth shade 0.9 over whatever lies behind it) and of Attack's
  // size, the other six icons teal at their places on the wheel; in the skill list
  // ("skill_menu") Skill's list-mode label, the icon at the list's hub Skill's, and no other
  // command's label or icon, and the list window's cursor bar on its one row. In all three the
  // hero's plate in the party panel with his HP and SP.
  {
    for (const char* name : {"battle", "attack", "skill_menu"})
      if (const Picture* p = shot(name))
        write_rgba_png(std::string("test_game_playthrough_panels_") + name + ".png", p->rgba.data(), p->width, p->height);
    // The cursor's icon colour (255, 120, 175) at alpha 229 over any background, per channel.
    auto cursor_tint = [](Rgb c) {
      auto in = [](int v, int want) { return v >= want * 229 / 255 && v <= want * 229 / 255 + 27; };
      return in(c.r, 255) && in(c.g, 120) && in(c.b, 175);
    };
    // The run of cursor-tinted pixels through the hub, across and down.
    auto cursor_side = [&](const Picture& p, int hx, int hy, int* across, int* down) {
      *across = *down = 0;
      for (int x = hx - 20; x <= hx + 20; ++x) *across += cursor_tint(p.at(x, hy));
      for (int y = hy - 20; y <= hy + 20; ++y) *down += cursor_tint(p.at(hx, y));
    };
    auto count_of = [](const Picture& p, Rgb c) {
      int n = 0;
      for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) n += same(p.at(x, y), c);
      return n;
    };
    auto label = [](int f) { return battle_panel_colour(0, f); };
    const BattlePanelFrameSize label_size = battle_panel_frame_size(0, 0);
    for (const char* name : {"battle", "attack"}) {
      SCOPED_TRACE(name);
      const Picture* shot_at = shot(name);
      if (!shot_at) continue;
      const Picture& p = *shot_at;
      Rgb first{};
      EXPECT_EQ(differing(p, 14, 346, label_size.w, label_size.h, label(0), &first), 0) << "Attack's label " << text(first);
      const BattlePanelFrameSize disc = battle_panel_frame_size(0, 16);
      EXPECT_EQ(differing(p, 41, 299, disc.w - 1, disc.h - 1, battle_panel_colour(0, 16), &first), 0) << "the hub disc " << text(first);
      // The help bar's pieces: the corner colours on the 0..128 scale made 8-bit ((c * 255) >> 7).
      auto bar = [](int piece) {
        const Rgb c = battle_panel_help_bar_corner(piece);
        return Rgb{uint8_t((c.r * 255) >> 7), uint8_t((c.g * 255) >> 7), uint8_t((c.b * 255) >> 7)};
      };
      // The help line of the command under the cursor (Attack's, record 0 of the root help file) on
      // the bar from the root's upper line, read back in its glyphs.
      const std::vector<FoundGlyph> help = glyphs_in(p, 0, kRootHelpY - 4, 640, kRootHelpY + 8, is_help_text);
      EXPECT_EQ(row_text(help, kRootHelpY + kGlyphBar.y, kTextPitch), kRootHelpTexts[0]);
      EXPECT_FALSE(help.empty());
      if (!help.empty()) {
        EXPECT_NEAR(help[0].x, kRootHelpX + kGlyphBar.x, 1) << "the help line's first glyph";
        EXPECT_NEAR(help[0].y, kRootHelpY + kGlyphBar.y, 1) << "the help line's first glyph";
      }
      // The bar's pieces whole outside the cells of the help line's glyphs.
      EXPECT_EQ(differing_outside(p, 233, 379, battle_panel_frame_size(0, 62).w, 16, bar(0), help, &first), 0) << text(first);
      // (The left piece up to the wheel's icons below Attack's.)
      EXPECT_EQ(differing(p, 98, 379, 100, 16, bar(1), &first), 0) << text(first);
      EXPECT_EQ(differing_outside(p, 485, 379, battle_panel_frame_size(0, 64).w, 16, bar(2), help, &first), 0) << text(first);
      int across, down;
      cursor_side(p, 103, 361, &across, &down);
      const int side = battle_panel_icon_side(0);
      EXPECT_TRUE(across >= side - 1 && across <= side) << "the icon at the hub is " << across << " pixels wide";
      EXPECT_TRUE(down >= side - 1 && down <= side) << "the icon at the hub is " << down << " pixels high";
      // The other commands' icons on the wheel (centre 57 pixels right of the hub, radius 57):
      // teal where the command can be chosen, grey where not: Item (the bag holds nothing yet),
      // Tactics (no ally, so no operation row), Semblan (the hero has one Semblan, none to change
      // to) and Escape (the script's battle disables it: "ESCAPE : OFF").
      const bool usable[7] = {true, true, false, false, false, false, true};
      for (int i = 1; i < 7; ++i) {
        const float a = float(i) / 7.0f * 2.0f * 3.1415927f;
        const float ox = -57.0f * std::cos(a), oy = -57.0f * std::sin(a);
        const int s = battle_panel_icon_side(i);
        const int x = int(std::floor(ox - float(s / 2) + 160.0f)), y = int(std::floor(oy - float(s / 2) + 361.0f));
        const Rgb want = usable[i] ? Rgb{60, 94, 100} : Rgb{115, 116, 116};
        EXPECT_EQ(differing(p, x, y, s + 1, s + 1, want, &first), 0) << "icon " << i << " " << text(first);
      }
      // No list window: no cursor bar.
      EXPECT_EQ(count_of(p, battle_panel_colour(0, 35)), 0);
      // Skill's label and the list-mode labels are nowhere.
      for (int f = 1; f < 14; ++f) EXPECT_EQ(count_of(p, label(f)), 0) << "label " << f;
    }
    // The hero's plate in the party panel (the first plate: x 476, y 4), moved 30 to the left
    // while his command is chosen: its plate and name label from set 5, HP and SP in set 3's digits
    // right-aligned at (B + 104, B + 72) and 14 lower, three places 16 apart, and the two bars cut
    // to value / maximum of their width. The script asserted HP 60 of 60 and SP 40 of 40 at
    // these frames (the party's base values).
    // hp < 0: the HP not checked. Left of `covered_to` something else covers the plate and it is
    // not checked there.
    auto hero_plate = [&](const Picture& p, int hp, int sp, int covered_to = 0) {
      const int bx = 476 - 30, by = 4;
      Rgb first{};
      const BattlePanelFrameSize plate = battle_panel_frame_size(5, 1), name_label = battle_panel_frame_size(5, 0);
      // The part of [x, x + w) right of covered_to (differing leaves two pixels out at each edge).
      auto open = [&](int x, int w) { return std::pair<int, int>{std::max(x, covered_to - 2), x + w - std::max(x, covered_to - 2)}; };
      auto [lx, lw] = open(bx + 30, name_label.w);
      EXPECT_EQ(differing(p, lx, by + 15, lw, name_label.h, battle_panel_colour(5, 0), &first), 0)
          << "the name label " << text(first);
      EXPECT_EQ(differing(p, bx + 30 + name_label.w, by + 15, plate.w - name_label.w, plate.h, battle_panel_colour(5, 1), &first), 0)
          << "the plate " << text(first);
      auto [px, pw] = open(bx + 30, plate.w);
      EXPECT_EQ(differing(p, px, by + 15 + name_label.h, pw, plate.h - name_label.h, battle_panel_colour(5, 1), &first), 0)
          << "the plate " << text(first);
      // A number's three places read back by the digits' colours (blank: no digit's colour).
      auto number = [&](int x, int y) {
        std::string got;
        for (int k = 2; k >= 0; --k) {
          const Rgb c = p.at(x + 32 - 16 * k + kBattlePanelDigitW / 2, y + kBattlePanelDigitH / 2);
          for (int d = 0; d < 10; ++d)
            if (same(c, battle_panel_colour(3, d))) got += char('0' + d);
        }
        return got;
      };
      if (hp >= 0) {
        EXPECT_EQ(number(bx + 104, by + 72), std::to_string(hp));
      }
      EXPECT_EQ(number(bx + 104, by + 86), std::to_string(sp));
      // The SP's tens and units whole blocks of their digits' colours.
      for (int k = 0; k < 2; ++k) {
        const int d = k == 0 ? sp % 10 : sp / 10 % 10;
        const BattlePanelFrameSize s = battle_panel_frame_size(3, d);
        EXPECT_EQ(differing(p, bx + 104 + 32 - 16 * k, by + 86, s.w, s.h, battle_panel_colour(3, d), &first), 0)
            << "digit " << d << " " << text(first);
      }
      // The bars cut to value * width / maximum (in integers), each in its colour along its
      // middle row.
      for (int bar = 0; bar < 2; ++bar) {
        if (bar == 0 && hp < 0) continue;
        const int width = (bar == 0 ? hp : sp) * kBattlePanelBarW / (bar == 0 ? kPartyHp : kPartySp);
        int n = 0;
        const Rgb want = battle_panel_colour(5, 2 + bar);
        for (int x = bx + 40; x < bx + 140; ++x) n += same(p.at(x, by + 83 + 6 * bar + kBattlePanelBarH / 2), want);
        EXPECT_TRUE(n >= width - 1 && n <= width) << (bar ? "SP" : "HP") << " bar " << n << " pixels, not " << width;
        EXPECT_EQ(differing(p, bx + 65, by + 83 + 6 * bar, width, kBattlePanelBarH, want, &first), 0) << text(first);
      }
    };
    static_assert(kPartyHp == 60 && kPartySp == 40, "the battle stages' asserts name these");
    // In "attack" the message strip still shows the attack's caption, the plain attack's name from
    // the skill name table, over the left of the plate (the strip's right edge is at x 490).
    constexpr int kStripRight = 491;
    for (const char* name : {"battle", "attack", "skill_menu"}) {
      SCOPED_TRACE(name);
      const bool strip = std::string(name) == "attack";
      if (const Picture* p = shot(name)) hero_plate(*p, kPartyHp, kPartySp, strip ? kStripRight : 0);
    }
    if (const Picture* p = shot("attack")) {
      const auto rows = text_rows(*p, 0, 40, 640, 120, kTextPitch, is_strip_text);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].second, kAttackSkillName);
    }
    // The skill list's row: the Semblan's skill by its name in the skill name table.
    if (const Picture* p = shot("skill_menu")) {
      const auto rows = text_rows(*p, 0, 200, 640, 379, kTextPitch);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].second, kSemblanSkillName);
      // Its SP cost on the selected row, in full colour, the two upper places blank.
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
    // After the skill ("skill"): its cost off the SP (the script asserted 32), the bar cut to 28.
    if (const Picture* p = shot("skill")) {
      SCOPED_TRACE("skill");
      hero_plate(*p, -1, kPartySp - kSemblanSkillCost);
    }
    if (const Picture* skill_menu = shot("skill_menu")) {
      const Picture& p = *skill_menu;
      Rgb first{};
      EXPECT_EQ(differing(p, 82, 369, label_size.w, label_size.h, label(1 + 7), &first), 0) << "Skill's list label " << text(first);
      for (int f = 0; f < 14; ++f) {
        if (f == 8) continue;
        EXPECT_EQ(count_of(p, label(f)), 0) << "label " << f;
      }
      int across, down;
      cursor_side(p, 61, 388, &across, &down);
      const int side = battle_panel_icon_side(1);
      EXPECT_TRUE(across >= side - 1 && across <= side) << "the icon at the hub is " << across << " pixels wide";
      EXPECT_TRUE(down >= side - 1 && down <= side) << "the icon at the hub is " << down << " pixels high";
      // The list window's cursor bar (frame 35, its right half 312 wide) on the list's first row:
      // 24 rows above the first of the row stripes (frame 44), from the stripes' left edge.
      auto first_row = [&](Rgb c, int* left, int* right) {
        for (int y = 0; y < 448; ++y) {
          int n = 0, l = 640, r = -1;
          for (int x = 0; x < 640; ++x)
            if (same(p.at(x, y), c)) ++n, l = std::min(l, x), r = std::max(r, x);
          if (n >= 300) {
            *left = l, *right = r;
            return y;
          }
        }
        return -1;
      };
      int bar_left = 0, bar_right = 0, stripe_left = 0, stripe_right = 0;
      const int bar = first_row(battle_panel_colour(0, 35), &bar_left, &bar_right);
      const int stripe = first_row(battle_panel_colour(0, 44), &stripe_left, &stripe_right);
      EXPECT_GE(bar, 0) << "no cursor bar";
      EXPECT_EQ(stripe - bar, 24) << "the cursor bar at row " << bar << ", the first stripe at " << stripe;
      EXPECT_EQ(bar_left, stripe_left);
      EXPECT_EQ(bar_right - bar_left + 1, battle_panel_frame_size(0, 35).w + 312);
      // The other icons have faded out with the root: no teal and no grey.
      EXPECT_EQ(count_of(p, Rgb{60, 94, 100}), 0);
      EXPECT_EQ(count_of(p, Rgb{115, 116, 116}), 0);
    }
  }
}

}  // namespace

namespace {

// ---- The save and the load ----

// A save read back from its card file: checked whole by the save importer's own reader, then its
// summary's names and place and the records of the place it was made in.
struct SavedGame {
  bool valid = false;
  std::string message;
  uint32_t version = 0;
  std::string family, given;  // the hero's names, without their trailing zeros
  int summary_major = -1, summary_minor = -1;
  uint32_t field_major = 0xFFFFFFFF, field_minor = 0xFFFFFFFF, dungeon_floor = 0xFFFFFFFF;
};
SavedGame read_saved_game(const std::string& path) {
  SavedGame s;
  const std::string bytes = read_file(path);
  if (bytes.empty()) {
    s.message = path + ": no save";
    return s;
  }
  char message[256] = "";
  s.valid = qzsave_image_validate(bytes.data(), bytes.size(), message, sizeof message) == 0;
  s.message = message;
  if (!s.valid || bytes.size() < 56) return s;
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  auto text = [&](size_t at, size_t n) { return std::string(bytes.c_str() + at, strnlen(bytes.c_str() + at, n)); };
  s.version = u32(0);
  s.family = text(4 + 12, 18);
  s.given = text(4 + 30, 18);
  s.summary_major = uint8_t(bytes[4 + 48]), s.summary_minor = uint8_t(bytes[4 + 49]);
  // The records: {id, size, bytes}, the end sum's record 0x2000 last.
  for (size_t at = 56; at + 8 <= bytes.size();) {
    const uint32_t id = u32(at), size = u32(at + 4);
    if (id == 0x2000 || at + 8 + size > bytes.size()) break;
    if (size == 4 && id == 21) s.field_major = u32(at + 8);
    if (size == 4 && id == 22) s.field_minor = u32(at + 8);
    if (size == 4 && id == 23) s.dungeon_floor = u32(at + 8);
    at += 8 + size;
  }
  return s;
}

// A run's output beside the contact sheet (`log`, for a person to read), and what every run of the
// road must show: the script ended it, no trap or stop line, exit 0 and the log closed.

// The road's save stretch (kSaveStages: the save point, the save, the pause menu, the quit to the
// title and the title's Load, kLoadStages with kReturnPrefix) by what the run `r` in `dir` printed,
// wrote and showed; then the save imported into a fresh card folder and loaded by a second run on
// the disc `iso`, whose frames join `road`.
void expect_the_save_and_load(const TempDir& dir, const RunResult& r, const std::string& iso, RoadFrames& road) {
  // The save point's script opened the screen in save mode; the card was checked, the slot's
  // area too, and the save written (the flow's own console lines, in their order).
  size_t at = 0;
  // Then the save point's script ended (the interpreter's own line) and the field went on.
  for (const char* line : {"MEMCARD_CHECK\n", "MEMCARD_CHECK OK", "MEMCARD AREA OK", "MEMCARD_SAVE START", "MEMCARD_SAVE OK",
                           "end <save_point>"}) {
    const size_t next = r.out.find(line, at);
    EXPECT_NE(next, std::string::npos) << line << "\n" << r.out;
    if (next != std::string::npos) at = next;
  }
  // The quit question's yes: the field shut down and the calendar stopped (its next sequence -1),
  // the opening's movie again, and the title's Load: the card checked, the save read whole and
  // applied, and the saved field loaded again, all in the same run.
  const size_t save_size = read_file(dir.file("save/mc0/BASLUS-73018Save0/BASLUS-73018Save0")).size();
  for (const std::string& line :
       {std::string("shutdown field proc"), std::string("next seq--------------------->-1"), std::string("MOVIE START"),
        std::string("MEMCARD_CHECK OK"), std::string("MEMCARD_LOAD START"),
        "MEMCARD READ SIZE = " + std::to_string(save_size), std::string("MEMCARD_LOAD OK"),
        std::string("Scene data load...")}) {
    const size_t next = r.out.find(line, at);
    EXPECT_NE(next, std::string::npos) << line << "\n" << r.out;
    if (next != std::string::npos) at = next;
  }
  // The save in slot 0's folder, read back: a whole image (length, summary sum, records, end sum)
  // of version 3 whose summary holds the typed name (eight of the first key's glyph, then two)
  // and the town field's ids, and whose records hold the field the save was made in.
  const SavedGame saved = read_saved_game(dir.file("save/mc0/BASLUS-73018Save0/BASLUS-73018Save0"));
  ASSERT_TRUE(saved.valid) << saved.message;
  EXPECT_EQ(saved.version, 3u);
  const uint16_t glyph = name_entry_glyph(0, 0);
  const std::string g = {char(glyph >> 8), char(glyph & 0xFF)};
  std::string family, given;
  for (int i = 0; i < 8; ++i) family += g;
  given = g + g;
  EXPECT_EQ(saved.family, family);
  EXPECT_EQ(saved.given, given);
  EXPECT_EQ(saved.summary_major, 6);
  EXPECT_EQ(saved.summary_minor, 3);
  EXPECT_EQ(saved.field_major, 6u);
  EXPECT_EQ(saved.field_minor, 3u);
  EXPECT_EQ(saved.dungeon_floor, 0u);

  // The save imported into a fresh card folder by the program's own command line, then a second
  // run from a clean home on that card: the title's Load loads it.
  TempDir second;
  const std::vector<std::pair<std::string, std::string>> card = {{"HOME", second.path()},
                                                                  {"QZPC_SAVE_DIR", second.file("save")}};
  const RunResult imported =
      run_program(VANTREL_EXE, {"--import-save", dir.file("save/mc0/BASLUS-73018Save0")}, card, {}, {"", 60000});
  std::string listing;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("save/mc0/BASLUS-73018Save0")))
    listing += e.path().filename().string() + " " + std::to_string(e.is_regular_file() ? e.file_size() : 0) + "\n";
  EXPECT_EQ(imported.exit_code, 0) << imported.err << listing;
  const SavedGame copy = read_saved_game(second.file("save/mc0/BASLUS-73018Save0/BASLUS-73018Save0"));
  EXPECT_TRUE(copy.valid) << copy.message << "\n" << imported.err;
  std::string load_script;
  for (const Stage& st : kStages) {
    load_script += std::string(st.steps) + "shot " + st.name + "\nsleep 4\n";
    if (std::strcmp(st.name, "title_menu") == 0) break;
  }
  for (const Stage& st : kLoadStages) load_script += std::string(st.steps) + "shot " + st.name + "\nsleep 4\n";
  const RunResult l = run_game(second, iso, second.write("load.txt", load_script + "exit 0\n"), "1", {"QZPC_TRAP_CONTINUE"}, 170000);
  expect_clean_run(l, "test_game_load.log");
  // The title's Load: the card checked, the slot read whole, verified and applied; then the
  // calendar re-entered the saved field (its scene load after the load).
  at = 0;
  for (const std::string& line : {std::string("MEMCARD_CHECK OK"), std::string("MEMCARD_LOAD START"),
                                 "MEMCARD READ SIZE = " + std::to_string(read_file(dir.file(
                                                              "save/mc0/BASLUS-73018Save0/BASLUS-73018Save0")).size()),
                                 std::string("MEMCARD_LOAD OK"), std::string("Scene data load...")}) {
    const size_t next = l.out.find(line, at);
    EXPECT_NE(next, std::string::npos) << line << "\n" << l.out;
    if (next != std::string::npos) at = next;
  }

  // The second run's frames, by stage name, after the first run's.
  for (const Stage& st : kLoadStages) road.add(second, st.name, st.name);
  auto shot = [&road](const std::string& name) { return road.shot(name); };
  // The quit question in the pause menu's message window, its text drawn at half strength over
  // the window (the text's colour blended half and half with the window's) while its choices,
  // Yes above No, stand above it at full strength; moving the cursor changed no text.
  auto texts_of = [](const Picture& p) {
    std::vector<std::string> texts;
    for (const auto& row : text_rows(p, 0, 0, 640, kMesWindowTop, kTextPitch)) texts.push_back(row.second);
    return texts;
  };
  auto question_of = [](const Picture& p) {
    Picture lifted = p;
    const Rgb half = {uint8_t((kTextColour.r + kMesWindowColour.r) / 2), uint8_t((kTextColour.g + kMesWindowColour.g) / 2),
                      uint8_t((kTextColour.b + kMesWindowColour.b) / 2)};
    for (size_t i = 0; i + 3 < lifted.rgba.size(); i += 4) {
      uint8_t* c = &lifted.rgba[i];
      const bool text = std::abs(c[0] - half.r) <= 3 && std::abs(c[1] - half.g) <= 3 && std::abs(c[2] - half.b) <= 3;
      if (text) c[0] = kTextColour.r, c[1] = kTextColour.g, c[2] = kTextColour.b;
    }
    const auto rows = text_rows(lifted, kMesWindowLeft, kMesWindowTop, kMesWindowRight, kMesWindowBottom, kTextPitch);
    return rows.size() == 1 ? rows[0].second : std::to_string(rows.size()) + " rows";
  };
  if (const Picture* q = shot("quit_question")) {
    EXPECT_EQ(question_of(*q), kCampQuitQuestion);
    EXPECT_EQ(texts_of(*q), (std::vector<std::string>{"Yes", "No"}));
    if (const Picture* y = shot("quit_yes")) {
      EXPECT_EQ(question_of(*y), kCampQuitQuestion);
      EXPECT_EQ(texts_of(*y), texts_of(*q));
    }
  }
  // ---- The pause menu drawn ----
  // Each piece is the block of its frame (the disc's camp sets, test_game_disc_camp.h) at the
  // place the menus give it; only the frame the cursor picks is lit.
  {
    auto expect_piece = [](const Picture& p, const CampPiece& piece, int x, int y, const std::string& what) {
      Rgb first{};
      EXPECT_TRUE(piece.shown) << what;
      EXPECT_EQ(differing(p, x, y, piece.w, piece.h, piece.colour, &first), 0)
          << what << " at (" << x << ", " << y << "): want " << text(piece.colour) << ", first other " << text(first);
    };
    auto pixels_of = [](const Picture& p, Rgb c) {
      int n = 0;
      for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) n += same(p.at(x, y), c);
      return n;
    };
    auto entry = [](int set, int frame) { return camp_resource_piece(set, frame); };
    // The root menu, its opening over, the cursor on its first entry (skill): the seven entries
    // down from (46, 59), 19 pixels apart, each with its shadow 27 pixels to its left; the first
    // one lit over the highlight's back, the cursor bar at (181, 57); the description bar with the
    // first entry's description, its end pieces and the money panel; the date panel, the title.
    if (const Picture* p = shot("pause_menu")) {
      SCOPED_TRACE("pause_menu");
      expect_piece(*p, entry(4, 7), 46, 59, "the first entry lit");
      expect_piece(*p, entry(4, 17), 19, 59, "the highlight's back");
      for (int i = 1; i < 7; ++i) {
        expect_piece(*p, entry(4, i), 46, 59 + 19 * i, "entry " + std::to_string(i));
        expect_piece(*p, entry(4, 16), 19, 61 + 19 * i, "entry " + std::to_string(i) + "'s shadow");
      }
      for (int i = 1; i < 7; ++i) EXPECT_EQ(pixels_of(*p, entry(4, 7 + i).colour), 0) << "entry " << i << " lit";
      const CampPiece bar = entry(4, 14);
      expect_piece(*p, bar, 181, 57, "the cursor bar");
      EXPECT_EQ(pixels_of(*p, bar.colour), bar.w * bar.h) << "one cursor bar";
      expect_piece(*p, entry(1, 0), 44, 415, "the description bar");
      expect_piece(*p, entry(1, 1), 60, 415, "the first entry's description");
      for (int i = 2; i <= 7; ++i) EXPECT_EQ(pixels_of(*p, entry(1, i).colour), 0) << "description " << i;
      expect_piece(*p, entry(12, 0), 494, 415, "the description bar's end");
      expect_piece(*p, entry(12, 1), 561, 415, "the description bar's last piece");
      // (The money's digits are drawn over the panel's right end.)
      CampPiece money = entry(8, 2);
      money.w = 130;
      expect_piece(*p, money, 44, 395, "the money panel");
      expect_piece(*p, entry(7, 0), 41, 11, "the date panel");
      expect_piece(*p, entry(7, 1), 158, 11, "the date panel's middle");
      expect_piece(*p, entry(7, 2), 200, 11, "the date panel's end");
      expect_piece(*p, entry(2, 0), 428, 27, "the title");
      // The Semblan's picture behind the menu, over the black above the field: its 16 texel rows
      // drawn 640 pixels tall from y -87, 40 pixels a row, row k's centre at y -87 + 40k. Its last
      // transparent row's centre (the fourth's, y 33) shows nothing of it, its first opaque row's
      // (y 73) all of it, and between them the linear filter takes its share from the pixel's
      // distance to each. In the right half, where the picture's edge alpha has no part, at a
      // column clear of the menu's pieces down to the field: each row the picture's colour at its
      // share over the black.
      auto semblan_share = [](int y) {
        const double row = 640.0 / kPauseSemblanTexels, clear = -87 + row * (kPauseSemblanClearRows - 1);
        return std::clamp((y - clear) / row, 0.0, 1.0);
      };
      auto semblan_over_black = [&](int y, double k) { return k * semblan_share(y); };
      {
        constexpr int kColumn = 400;
        int off = 0;
        std::string where;
        for (int y = 0; y < 96; ++y) {
          const Rgb c = p->at(kColumn, y), w = kPauseSemblanPicture;
          const double want[3] = {semblan_over_black(y, w.r), semblan_over_black(y, w.g), semblan_over_black(y, w.b)};
          if (std::abs(c.r - want[0]) <= 2 && std::abs(c.g - want[1]) <= 2 && std::abs(c.b - want[2]) <= 2) continue;
          if (off++ < 6)
            where += " y " + std::to_string(y) + ": " + text(c) + " want about " + std::to_string(std::lround(want[0])) +
                     "," + std::to_string(std::lround(want[1])) + "," + std::to_string(std::lround(want[2]));
        }
        EXPECT_EQ(off, 0) << "rows of the Semblan's picture at x " << kColumn << " not at its share:" << where;
      }
      // The date: the month's and the day's digits (the camp font set 1's frames 11 to 20) on the
      // first day, April 7 (the social-link table's first morning), at their places after the time
      // icon, drawn with an alpha reduction of 120 over the black above the field and the
      // Semblan's picture as it rises there.
      const int month = 4, day = 7;
      for (const auto& [digit, x] : {std::pair<int, int>{month, 320}, std::pair<int, int>{day, 320 + 17 + 10}}) {
        const CampPiece d = camp_font_piece(1, 11 + digit);
        auto want = [&](int y, uint8_t v, uint8_t beneath) { return (v * (255 - 120) + semblan_over_black(y, beneath) * 120) / 255; };
        int off = 0;
        std::string where;
        for (int y = 30; y < 28 + d.h - 2; ++y)
          for (int xx = x + 2; xx < x + d.w - 2; ++xx) {
            const Rgb c = p->at(xx, y), s = kPauseSemblanPicture;
            const double w[3] = {want(y, d.colour.r, s.r), want(y, d.colour.g, s.g), want(y, d.colour.b, s.b)};
            if (std::abs(c.r - w[0]) <= 3 && std::abs(c.g - w[1]) <= 3 && std::abs(c.b - w[2]) <= 3) continue;
            if (off++ < 4)
              where += " (" + std::to_string(xx) + ", " + std::to_string(y) + ") " + text(c) + " want about " +
                       std::to_string(std::lround(w[0])) + "," + std::to_string(std::lround(w[1])) + "," +
                       std::to_string(std::lround(w[2]));
          }
        EXPECT_EQ(off, 0) << "the digit " << digit << " at (" << x << ", 28):" << where;
      }
    }
    // Down moved the cursor to the second entry (items): it is lit over the highlight's back, the
    // first entry is plain again, the cursor bar and the description followed.
    if (const Picture* p = shot("pause_cursor")) {
      SCOPED_TRACE("pause_cursor");
      expect_piece(*p, entry(4, 0), 46, 59, "the first entry");
      expect_piece(*p, entry(4, 8), 46, 78, "the second entry lit");
      expect_piece(*p, entry(4, 17), 19, 78, "the highlight's back");
      expect_piece(*p, entry(4, 16), 19, 61, "the first entry's shadow");
      for (int i : {0, 2, 3, 4, 5, 6}) EXPECT_EQ(pixels_of(*p, entry(4, 7 + i).colour), 0) << "entry " << i << " lit";
      const CampPiece bar = entry(4, 14);
      expect_piece(*p, bar, 181, 76, "the cursor bar");
      EXPECT_EQ(pixels_of(*p, bar.colour), bar.w * bar.h) << "one cursor bar";
      expect_piece(*p, entry(1, 2), 60, 415, "the second entry's description");
      EXPECT_EQ(pixels_of(*p, entry(1, 1).colour), 0) << "the first entry's description";
    }
    // The system page's menu, the cursor on its first entry (the calendar), then on its last (the
    // quit question): the six row plates from (394, 125) and the entries' labels from (402, 126),
    // 33 pixels apart, the entry under the cursor lit; the cursor mark at (590, 124 + 33 x
    // cursor); the two ornaments (turned a quarter to the left, so they stand up from their
    // places); the help caption of the entry under the cursor at (47, 385) and the footer.
    // (With the question's window open its top hides the second ornament's foot.)
    auto system_menu = [&](const Picture& p, int cursor, bool window) {
      // The menu's picture, 460 pixels wide from x -3, scrolling up (one colour: its scroll does
      // not show), above the help caption (and above the question's choices and window); the
      // field right of it.
      Rgb first{};
      EXPECT_EQ(differing(p, 18, 0, 300, window ? 254 : 383, kCampSystemPicture, &first), 0)
          << "the picture: want " << text(kCampSystemPicture) << ", first other " << text(first);
      // (Right of it, between x 464 and 480, no pixel of the picture's colour.)
      EXPECT_EQ(differing(p, 462, 160, 20, 200, kCampSystemPicture, &first), 16 * 196) << "right of the picture";
      for (int i = 0; i < 6; ++i) {
        const std::string row = "row " + std::to_string(i);
        const CampPiece plate = camp_system_piece(0, 14);
        // The plate shows right of and below the label drawn over it.
        CampPiece right = plate, below = plate;
        right.w = 12, below.h = 9;
        expect_piece(p, right, 542, 125 + 33 * i, row + "'s plate");
        expect_piece(p, below, 394, 144 + 33 * i, row + "'s plate below its label");
        expect_piece(p, camp_system_piece(0, i == cursor ? i : 6 + i), 402, 126 + 33 * i, row + "'s label");
        if (i != cursor) {
          EXPECT_EQ(pixels_of(p, camp_system_piece(0, i).colour), 0) << row << " lit";
        }
      }
      const CampPiece mark = camp_system_piece(0, 13);
      expect_piece(p, mark, 590, 124 + 33 * cursor, "the cursor mark");
      EXPECT_EQ(pixels_of(p, mark.colour), mark.w * mark.h) << "one cursor mark";
      CampPiece turned = camp_system_piece(0, 25);
      std::swap(turned.w, turned.h);
      expect_piece(p, turned, 321, 215 - turned.h, "the first ornament");
      turned = camp_system_piece(0, 15);
      std::swap(turned.w, turned.h);
      if (!window) expect_piece(p, turned, 355, 324 - turned.h, "the second ornament");
    };
    if (const Picture* p = shot("system_page")) {
      SCOPED_TRACE("system_page");
      system_menu(*p, 0, false);
      expect_piece(*p, camp_system_piece(1, 2), 47, 385, "the first entry's help");
      expect_piece(*p, camp_system_piece(1, 0), 392, 385, "the footer");
      expect_piece(*p, camp_system_piece(1, 1), 408, 385, "the footer's caption");
      expect_piece(*p, entry(12, 0), 494, 415, "the footer's first key");
      expect_piece(*p, entry(12, 1), 561, 415, "the footer's second key");
      // No piece of the root menu is left.
      EXPECT_EQ(pixels_of(*p, entry(4, 14).colour), 0) << "the root menu's cursor bar";
      for (int i = 0; i < 14; ++i) EXPECT_EQ(pixels_of(*p, entry(4, i).colour), 0) << "root entry frame " << i;
    }
    // Up took the cursor to the last entry, whose question is asked over the menu; the choice
    // cursor's two marks (the message window's frames 18 and 19) stand either side of the chosen
    // row, at x 225 and 561 and y (cursor x s x 8 + (s and not 1) x 4 + 1928) / 8 + 2, s the row
    // step of two choices (75 / 2, truncated): on No, the default, then on Yes.
    const std::pair<const char*, int> questions[] = {{"quit_question", 1}, {"quit_yes", 0}};
    for (const auto& [name, choice] : questions)
      if (const Picture* p = shot(name)) {
        SCOPED_TRACE(name);
        system_menu(*p, 5, true);
        const int step = 75 / 2, row_y = (choice * step * 8 + (step & ~1) * 4 + 1928) / 8 + 2;
        const CampPiece mark{kMesChoiceCursorSize, kMesChoiceCursorSize, kMesChoiceCursorColour, true};
        expect_piece(*p, mark, 225, row_y, "the choice cursor's left mark");
        expect_piece(*p, mark, 561, row_y, "the choice cursor's right mark");
        EXPECT_EQ(pixels_of(*p, kMesChoiceCursorColour), 2 * mark.w * mark.h) << "the cursor's two marks alone";
      }
  }
  // Back on the title's main list, the cursor on Load, drawn as the first time the run met it:
  // every pixel alike (the battle puts back the texture addressing it found, and the title the
  // main camera's near clip plane of the start-up, which the field changed).
  {
    Picture first;
    ASSERT_TRUE(read_rgba_png(dir.file("shot_title_menu.png"), &first.width, &first.height, &first.rgba));
    if (const Picture* again = shot("title_again")) {
      int differ = 0;
      std::string where;
      for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x)
          if (!same(first.at(x, y), again->at(x, y)) && differ++ < 8)
            where += " (" + std::to_string(x) + "," + std::to_string(y) + ") " + text(first.at(x, y)) + " " +
                     text(again->at(x, y));
      EXPECT_EQ(differ, 0) << "pixels of the title menu that differ from its first showing:" << where;
    }
  }
  // The memory-card screen, in save mode and in load mode, once its slots are listed: its backdrop
  // (the sprite pack's entry 20, the screen's under layer) around the list's panel (entry 18 of
  // that layer), and on the panel the list's four visible rows, a row plate each at the list's
  // corner and 90 pixels on, the first (the cursor's, slot 0) lit. Around the panel the screen's
  // pieces where the screen puts them: the heading of the screen's mode above it, the scroll
  // arrows right of the list (their lit marks pulse and fade: there the mark's colour blended over
  // the arrow), the mode's banner standing up along the left edge with its mark, and the card icon
  // below it (it drops away fading and comes back: along its way its colour blended over what lies
  // there). The save's card is empty, so no row holds text; on the load's card slot 0 holds the
  // save, whose row shows its place name and the hero's given name where the row puts them. Each
  // sprite is whole to its edges, all four of them (each stretched from its 16-texel texture):
  // nothing of what lies beneath (the field under the save screen) shows along its left and top.
  for (const std::string name : {"save_screen", "return_load_screen", "load_screen"})
    if (const Picture* p = shot(name)) {
      SCOPED_TRACE(name);
      const bool saved_slot = name != "save_screen", save = name == "save_screen";
      const auto in = [](const ScreenRect& r, int x, int y, int grow) {
        return x >= r.x - grow && x < r.x + r.w + grow && y >= r.y - grow && y < r.y + r.h + grow;
      };
      const auto row = [](int k) {
        return ScreenRect{kSaveScreenListX, kSaveScreenListY + kSaveScreenRowPitch * k, kSaveScreenRowSize[0],
                          kSaveScreenRowSize[1]};
      };
      const ScreenRect& panel = kSaveScreenListPanelRect;
      struct Piece {
        ScreenRect r;
        Rgb c;
      };
      const Piece pieces[] = {{kSaveScreenHeadingRect, save ? kSaveScreenHeadingSave : kSaveScreenHeadingLoad},
                              {kSaveScreenUpArrowRect, kSaveScreenArrow},
                              {kSaveScreenDownArrowRect, kSaveScreenArrow},
                              {kSaveScreenBannerRect, save ? kSaveScreenBannerSave : kSaveScreenBannerLoad},
                              {kSaveScreenBannerMarkRect, kSaveScreenBannerMark}};
      // What the screen shows at (x, y) outside the panel, the lit marks and the icon aside.
      const auto still = [&](int x, int y) {
        Rgb c = kSaveScreenBackdrop;
        for (const Piece& q : pieces)
          if (in(q.r, x, y, 0)) c = q.c;
        return c;
      };
      const ScreenRect& icon = kSaveScreenCardIconRect;
      const ScreenRect icon_way{icon.x, icon.y - 150, icon.w, 448};
      // The screen's left edge at its top, and beside the banner's foot (where the banner would
      // stand were it not turned), shows the backdrop.
      for (const ScreenRect& corner : {ScreenRect{0, 0, 8, 8}, ScreenRect{0, 242, 8, 8}}) {
        int other = 0;
        Rgb first{};
        for (int y = corner.y; y < corner.y + corner.h; ++y)
          for (int x = corner.x; x < corner.x + corner.w; ++x)
            if (!same(p->at(x, y), kSaveScreenBackdrop) && other++ == 0) first = p->at(x, y);
        EXPECT_EQ(other, 0) << "pixels of the left edge from (" << corner.x << "," << corner.y
                            << ") that are not the backdrop, first " << text(first);
      }
      // Every pixel by what lies there: the backdrop or a piece around the panel, the panel, a
      // row's plate or a text on it, up to the screen's and each sprite's edges.
      int backdrop = 0, on_panel = 0, text_off_row = 0;
      std::string where;
      const auto note = [&](int x, int y, const char* what) {
        if (where.size() < 400) where += std::string(" ") + what + " (" + std::to_string(x) + "," + std::to_string(y) + ") " + text(p->at(x, y));
      };
      for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) {
          const Rgb c = p->at(x, y);
          if (!in(panel, x, y, 0)) {
            const Rgb want = still(x, y);
            bool fits = same(c, want);
            if (in(kSaveScreenUpArrowLitRect, x, y, 0) || in(kSaveScreenDownArrowLitRect, x, y, 0))
              fits = fits || blend_of(c, kSaveScreenArrowLit, want);
            if (in(icon_way, x, y, 0)) fits = fits || blend_of(c, kSaveScreenCardIcon, want);
            if (!fits && backdrop++ < 4) note(x, y, "around the panel");
          } else {
            bool on_row = false;
            for (int k = 0; k < kSaveScreenVisibleRows; ++k) on_row = on_row || in(row(k), x, y, 0);
            if (!on_row && !same(c, kSaveScreenListPanel) && on_panel++ < 4) note(x, y, "panel");
            if (!on_row && is_text(c)) ++text_off_row;
          }
        }
      EXPECT_EQ(backdrop, 0) << "pixels around the list's panel that are neither the backdrop nor a piece there" << where;
      EXPECT_EQ(on_panel, 0) << "pixels of the list's panel between its rows that are not the panel" << where;
      EXPECT_EQ(text_off_row, 0);
      for (int k = 0; k < kSaveScreenVisibleRows; ++k) {
        SCOPED_TRACE("row " + std::to_string(k));
        const ScreenRect whole = row(k);
        const Rgb plate = k == 0 ? kSaveScreenRowLit : kSaveScreenRow;
        // The row's glyphs; outside their cells the row is its plate alone.
        const std::vector<FoundGlyph> glyphs = glyphs_in(*p, whole.x, whole.y, whole.x + whole.w, whole.y + whole.h);
        int off = 0;
        Rgb first{};
        for (int y = whole.y; y < whole.y + whole.h; ++y)
          for (int x = whole.x; x < whole.x + whole.w; ++x) {
            bool in_glyph = false;
            for (const FoundGlyph& g : glyphs)
              in_glyph = in_glyph || in({g.x - kGlyphBar.x, g.y - kGlyphBar.y, kTextGlyphSize, kTextGlyphSize}, x, y, 1);
            if (!in_glyph && !same(p->at(x, y), plate) && off++ == 0) first = p->at(x, y);
          }
        EXPECT_EQ(off, 0) << "pixels of the row that are neither its plate " << text(plate) << " nor a glyph, first "
                          << text(first);
        // Its left edge as sharp as its right: on each of its rows of pixels, the plate's first and
        // last column are the plate, the panel's columns beside them the panel.
        int left = 0, right = 0;
        for (int y = whole.y; y < whole.y + whole.h; ++y) {
          left += !same(p->at(whole.x, y), plate) || !same(p->at(whole.x - 1, y), kSaveScreenListPanel);
          right += !same(p->at(whole.x + whole.w - 1, y), plate) || !same(p->at(whole.x + whole.w, y), kSaveScreenListPanel);
        }
        EXPECT_EQ(left, 0) << "rows of pixels whose plate does not start sharply at x " << whole.x << ": at the left "
                           << text(p->at(whole.x - 1, whole.y + whole.h / 2)) << " "
                           << text(p->at(whole.x, whole.y + whole.h / 2)) << " "
                           << text(p->at(whole.x + 1, whole.y + whole.h / 2));
        EXPECT_EQ(right, 0) << "rows of pixels whose plate does not end sharply at x " << whole.x + whole.w - 1;
        if (k > 0 || !saved_slot) {
          EXPECT_TRUE(glyphs.empty()) << "an empty slot's row holds text";
          continue;
        }
        // The saved slot's row: the place name at (row + 244, row + 4), the given name (two of the
        // name entry's glyphs) at (row + 188, row + 31), each glyph's cell within a pixel of it.
        const auto rows = text_rows(*p, whole.x, whole.y, whole.x + whole.w, whole.y + whole.h, kTextPitch);
        ASSERT_EQ(rows.size(), 2u) << "the place name and the given name";
        const std::vector<FoundGlyph> place = glyphs_in(*p, whole.x, rows[0].first - 2, whole.x + whole.w, rows[0].first + 3);
        EXPECT_EQ(rows[0].second, kSaveScreenTownName);
        ASSERT_FALSE(place.empty());
        EXPECT_NEAR(place[0].x - kGlyphBar.x, whole.x + 244, 1);
        EXPECT_NEAR(place[0].y - kGlyphBar.y, whole.y + 4, 1);
        const std::vector<FoundGlyph> given = glyphs_in(*p, whole.x, rows[1].first - 2, whole.x + whole.w, rows[1].first + 3);
        ASSERT_EQ(given.size(), 2u) << rows[1].second;
        for (const FoundGlyph& g : given) EXPECT_EQ(g.index, text_glyph_index_wide(name_entry_glyph(0, 0)));
        EXPECT_NEAR(given[0].x - kGlyphBar.x, whole.x + 188, 1);
        EXPECT_NEAR(given[0].y - kGlyphBar.y, whole.y + 31, 1);
      }
    }
  // The memory-card screen's message after the save, and the load's question with its choices
  // after each Load: every row of text on the screen's message panel (the run of the panel's
  // colour, read at its middle on the row above the message) inside it, the message whole and
  // centred on it.
  for (const auto& [name, message] : {std::pair{"save_message", kSaveScreenSavedText},
                                      std::pair{"return_load_message", kSaveScreenLoadQuestion},
                                      std::pair{"load_message", kSaveScreenLoadQuestion}})
    if (const Picture* p = shot(name)) {
      SCOPED_TRACE(name);
      const auto rows = text_rows(*p, 0, kSaveScreenPanelTop, 640, 448, kTextPitch);
      const auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.second == message; });
      ASSERT_NE(at, rows.end()) << "the message " << message << " on the panel";
      const int y = at->first - 8;
      const Rgb panel = p->at(320, y);
      int left = 320, right = 320;
      while (left > 0 && same(p->at(left - 1, y), panel)) --left;
      while (right < 640 && same(p->at(right, y), panel)) ++right;
      EXPECT_GT(right - left, 400) << "the panel " << left << " to " << right << " in " << text(panel);
      for (const auto& [top, row] : rows) {
        const std::vector<FoundGlyph> glyphs = glyphs_in(*p, 0, top - 2, 640, top + 3);
        int first = 640, last = 0;
        for (const FoundGlyph& g : glyphs) first = std::min(first, g.x), last = std::max(last, g.x + kTextGlyphSize);
        EXPECT_GE(first, left) << row << ": from " << first << " to " << last << ", the panel " << left << " to " << right;
        EXPECT_LE(last, right) << row << ": from " << first << " to " << last << ", the panel " << left << " to " << right;
        if (top == at->first) {
          EXPECT_NEAR((first + last) / 2.0, (left + right) / 2.0, kTextPitch) << "the message centred on the panel";
        }
      }
    }
  // Back in the field: the town field drawn (its floor below the horizon), the NPC at its place and
  // the hero where the field puts the party when a loaded game re-enters it (its start position
  // 255, no marker: where the camera aims), not where the save point stands.
  for (const std::string name : {"return_load_field", "load_field"})
  if (const Picture* p = shot(name)) {
    SCOPED_TRACE(name);
    int floor = 0, hero = 0, npc = 0;
    long hero_x = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb c = p->at(x, y);
        if (c.r > c.g + 40 && c.b > c.g + 40) ++hero, hero_x += x;
        else if (c.r > 200 && c.g > 180 && c.b < 120) ++npc;
        else if (floor_colour(c)) ++floor;
      }
    EXPECT_GT(floor, 640 * 448 / 2);
    EXPECT_GT(npc, 500) << "the NPC";
    EXPECT_GT(hero, 500) << "the hero";
    if (hero > 0) {
      EXPECT_NEAR(double(hero_x) / hero, 320.0, 16.0) << "the hero stands where the camera aims";
    }
  }
  // Before the save the hero stood in the save point's area: his feet (the bottom of his box, at
  // its mean column) inside the area's corners as the field's camera shows them.
  if (const Picture* p = shot("save_point")) {
    int hero = 0, bottom = -1;
    long hero_x = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb c = p->at(x, y);
        if (c.r > c.g + 40 && c.b > c.g + 40) ++hero, hero_x += x, bottom = std::max(bottom, y);
      }
    EXPECT_GT(hero, 100);
    if (hero > 0) {
      float left, right, top, low;
      area_screen_box(kSavePointCentre, kSavePointSize, &left, &right, &top, &low);
      const double feet_x = double(hero_x) / hero;
      EXPECT_TRUE(feet_x > left && feet_x < right && bottom > top && bottom < low)
          << "the hero's feet (" << feet_x << ", " << bottom << ") outside the save point (" << left << " to " << right
          << ", " << top << " to " << low << ")";
    }
  }
}


// The synthetic game played as one road in one run, stage by stage: the card check, the logos, the
// movie, the title menu, New Game, the name entry, the event, the town field, the NPC, the battle
// of encounter 1 to its victory and result screens, back in the field, the save point, the save,
// the pause menu, the quit to the title and the title's Load back into the field; then the save
// imported by `vantrel --import-save` into a fresh card folder and loaded by a second run. One
// contact sheet of every stage's frame, the second run's last.
TEST(TestGamePlaythrough, TheProgramPlaysTheSyntheticGameFromTheTitleToTheSavedGameLoadedAgain) {
  TempDir dir;
  const std::string iso = dir.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string script = dir.write("playthrough.txt", script_through(std::end(kStages)[-1].name, kSaveStages,
                                                                         std::size(kSaveStages), kLoadStages,
                                                                         std::size(kLoadStages), kReturnPrefix));
  const RunResult r = run_game(dir, iso, script, "1", {"QZPC_TRAP_CONTINUE"}, 240000);
  expect_clean_run(r, "test_game_playthrough.log");
  RoadFrames road;
  for (const Stage& st : kStages) road.add(dir, st.name, st.name);
  for (const Stage& st : kSaveStages) road.add(dir, st.name, st.name);
  for (const Stage& st : kLoadStages) road.add(dir, std::string(kReturnPrefix) + st.name, std::string(kReturnPrefix) + st.name);
  expect_the_stages(dir, r, road);
  expect_the_save_and_load(dir, r, iso, road);
  write_contact_sheet("test_game_playthrough_contact_sheet.png", road.pictures);
}

// ---- The 2D layer at every render size ----
// The road's text stages (the name entry's question, the event's message, the NPC's message, the
// battle result's texts, the memory-card screen's message after the save) and the movie, played
// again at two render sizes a player meets: the player's default `native:3` in a 1280 x 960
// window (a frame of 1280 x 960, whose rows are not a whole multiple of the console's 448) and
// `scale:2` (1280 x 896). Each capture, brought down to 640 x 448 by the mean of the pixels each
// console pixel covers, is the console-size capture within a small tolerance: the message
// window's and the texts' pixels where they are at 640 x 448 (as the console-size capture shows
// them in the larger frame's pixels, so that an edge that falls inside a larger frame's pixel
// keeps its share), and the whole picture but the edges of the 3D scene's models, which the
// larger frames draw finer.
const char* const kSizedStages[] = {"movie", "name_confirm", "event_message", "npc_talk", "result", "save_message"};

// The mean of the pixels under each console pixel (area weights), or the picture itself at 640 x
// 448.
Picture to_console_size(const Picture& p) {
  Picture out;
  out.width = 640, out.height = 448;
  out.rgba.assign(size_t(640) * 448 * 4, 255);
  if (p.width == 0 || p.height == 0) return out;
  // The source pixels under console pixel i of n along an axis of `size` pixels, with their shares.
  auto spans = [](uint32_t size, uint32_t n) {
    std::vector<std::vector<std::pair<uint32_t, double>>> all(n);
    for (uint32_t i = 0; i < n; ++i) {
      const double a = double(i) * size / n, b = double(i + 1) * size / n;
      for (uint32_t j = uint32_t(a); j < size && double(j) < b; ++j) {
        const double share = (std::min(b, double(j + 1)) - std::max(a, double(j))) * n / size;
        if (share > 0) all[i].push_back({j, share});
      }
    }
    return all;
  };
  const auto xs = spans(p.width, 640), ys = spans(p.height, 448);
  for (uint32_t y = 0; y < 448; ++y)
    for (uint32_t x = 0; x < 640; ++x) {
      double sum[3] = {0, 0, 0};
      for (const auto& [sy, wy] : ys[y])
        for (const auto& [sx, wx] : xs[x]) {
          const uint8_t* c = &p.rgba[(size_t(sy) * p.width + sx) * 4];
          for (int k = 0; k < 3; ++k) sum[k] += c[k] * wx * wy;
        }
      for (int k = 0; k < 3; ++k) out.rgba[(size_t(y) * 640 + x) * 4 + k] = uint8_t(std::lround(std::min(255.0, sum[k])));
    }
  return out;
}

// The console-size picture in a frame of w x h: each frame pixel the console pixel under its
// centre, as a 2D layer of whole console pixels is drawn at that size. A console pixel whose edge
// falls inside a frame pixel (a frame of 960 rows has 15 for every 7 of the console's) thus shares
// that frame pixel with its neighbour.
Picture at_frame_size(const Picture& p, uint32_t w, uint32_t h) {
  Picture out;
  out.width = w, out.height = h;
  out.rgba.assign(size_t(w) * h * 4, 255);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t cx = uint32_t((x + 0.5) * p.width / w), cy = uint32_t((y + 0.5) * p.height / h);
      std::memcpy(&out.rgba[(size_t(y) * w + x) * 4], &p.rgba[(size_t(cy) * p.width + cx) * 4], 3);
    }
  return out;
}

TEST(TestGameDisc, TheTextStagesAndTheMovieCoverTheSameShareOfThePictureAtEveryRenderSize) {
  TempDir dir;
  const std::string iso = dir.file("game.iso");
  const RunResult made = make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // The road to the save's message, captured only at the stages compared (each stage's steps and
  // pause as the play-through has them, so that every capture is of the play-through's frame).
  std::string script;
  auto add = [&](const Stage& st) {
    script += st.steps;
    if (std::find_if(std::begin(kSizedStages), std::end(kSizedStages),
                     [&](const char* n) { return std::strcmp(n, st.name) == 0; }) != std::end(kSizedStages))
      script += std::string("shot ") + st.name + "\n";
    script += "sleep 4\n";
  };
  for (const Stage& st : kStages) add(st);
  for (const Stage& st : kSaveStages) {
    add(st);
    if (std::strcmp(st.name, "save_message") == 0) break;
  }
  script += "exit 0\n";
  struct Size {
    const char* name;
    const char* resolution;
    const char* window_w;
    const char* window_h;
    uint32_t frame_w, frame_h;
  };
  const Size sizes[] = {{"native1", "native:1", "640", "448", 640, 448},
                        {"native3", "native:3", "1280", "960", 1280, 960},
                        {"scale2", "scale:2", "640", "448", 1280, 896}};
  std::vector<std::vector<Picture>> shots;  // by size, by stage
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.name);
    TempDir run;
    auto env = run_env(run, iso, run.write("road.txt", script), "1");
    for (auto& [key, value] : env) {
      if (key == "QZPC_RESOLUTION") value = size.resolution;
      if (key == "QZPC_WINDOW_W") value = size.window_w;
      if (key == "QZPC_WINDOW_H") value = size.window_h;
      if (key == "QZPC_CAPTURE_WINDOW") value = "0";
    }
    game_video_driver();
    const RunResult r = run_program(VANTREL_EXE, {}, env, {"QZPC_TRAP_CONTINUE"}, {"", 240000});
    expect_clean_run(r, (std::string("test_game_render_size_") + size.name + ".log").c_str());
    EXPECT_THAT(r.err, HasSubstr("rendering " + std::to_string(size.frame_w) + "x" + std::to_string(size.frame_h)))
        << "the frame's size";
    shots.emplace_back();
    for (const char* stage : kSizedStages) {
      Picture p;
      EXPECT_TRUE(read_rgba_png(run.file(std::string("shot_") + stage + ".png"), &p.width, &p.height, &p.rgba)) << stage;
      EXPECT_TRUE(p.width == size.frame_w && p.height == size.frame_h) << stage << ": " << p.width << "x" << p.height;
      write_rgba_png(std::string("test_game_render_size_") + size.name + "_" + stage + ".png", p.rgba.data(), p.width,
                     p.height);
      shots.back().push_back(to_console_size(p));
      if (&size != &sizes[0])
        write_rgba_png(std::string("test_game_render_size_") + size.name + "_" + stage + "_at_640x448.png",
                       shots.back().back().rgba.data(), 640, 448);
    }
  }
  auto apart = [](Rgb a, Rgb b, int by) {
    return std::abs(a.r - b.r) > by || std::abs(a.g - b.g) > by || std::abs(a.b - b.b) > by;
  };
  auto near_colour = [](Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3; };
  for (size_t s = 0; s < std::size(kSizedStages); ++s) {
    const Picture& want = shots[0][s];
    const std::string stage = kSizedStages[s];
    // The 2D layer's pixels at the console's size: the message window's and the texts'.
    std::vector<std::pair<int, int>> layer;
    int window = 0;
    for (int y = 0; y < 448; ++y)
      for (int x = 0; x < 640; ++x) {
        const Rgb c = want.at(x, y);
        const bool in_window = near_colour(c, kMesWindowColour);
        window += in_window;
        if (in_window || is_text(c)) layer.push_back({x, y});
      }
    if (stage != "movie") {
      EXPECT_GT(layer.size(), 500u) << stage << ": the texts at 640 x 448";
    }
    if (stage == "name_confirm" || stage == "event_message" || stage == "npc_talk") {
      EXPECT_GT(window, (kMesWindowRight - kMesWindowLeft) * (kMesWindowBottom - kMesWindowTop) / 2)
          << stage << ": the message window at 640 x 448";
    }
    for (size_t z = 1; z < std::size(sizes); ++z) {
      SCOPED_TRACE(stage + " at " + sizes[z].name);
      const Picture& got = shots[z][s];
      const Picture shown = to_console_size(at_frame_size(want, sizes[z].frame_w, sizes[z].frame_h));
      int missing = 0, differ = 0;
      std::string where;
      for (const auto& [x, y] : layer)
        if (apart(shown.at(x, y), got.at(x, y), 48) && missing++ < 6)
          where += " (" + std::to_string(x) + "," + std::to_string(y) + ") " + text(want.at(x, y)) + " " +
                   text(shown.at(x, y)) + " " + text(got.at(x, y));
      for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) differ += apart(want.at(x, y), got.at(x, y), 48);
      std::printf("[ SIZES      ] %s at %s: %d of %zu window and text pixels apart, %d pixels of the picture\n",
                  stage.c_str(), sizes[z].name, missing, layer.size(), differ);
      // Every pixel of the window and its texts is there, as the larger frame shows the console's
      // (a few of the result's glyph pixels stand on the 3D scene's edges).
      EXPECT_LE(missing, int(layer.size()) / 50) << "of " << layer.size() << " window and text pixels:" << where;
      // The picture is the same but for the 3D models' edges.
      EXPECT_LE(differ, 640 * 448 * 3 / 100) << "pixels apart by more than 48 levels";
    }
  }
}

// The voice archives the battle asks for (the synthetic disc holds none of them). Its executable
// has no directory row for the partition loads' image, so a load resolves against the current
// directory, which the battle boot's effect files leave at EFFECT: the variant holds them there.
const char* const kBattleVoiceArchives[] = {"V450001.AFS", "V451001.AFS", "V452001.AFS"};

// The frames a run waited from the battle task's start to the hero's command menu (the input
// script's own count), or -1 when the run did not get there.
int frames_to_the_command_menu(const RunResult& r) {
  const std::string mark = "ok flip=";
  const size_t at = r.err.find("wait battle=command timeout=");
  if (at == std::string::npos) return -1;
  const size_t line = r.err.rfind('\n', at);
  const size_t waited = r.err.find("waited=", line == std::string::npos ? 0 : line);
  if (waited == std::string::npos || waited > at) return -1;
  return std::atoi(r.err.c_str() + waited + 7);
}

// A disc without the voice archives a battle asks for: the battle starts without its voice lines,
// as soon as the same road on a disc that holds them, and each missing archive is named once in
// the log, not once a try.
TEST(TestGameBattle, ABattleOnADiscWithoutItsVoiceArchivesReachesItsCommandMenuAsSoonAsWithThem) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> voices;
  for (const char* name : kBattleVoiceArchives)
    voices.push_back({std::string("EFFECT/") + name, AfsBuilder().member("voice a").member("voice b").build()});
  const std::string without = dir.write("without.iso", test_game_disc()),
                    with = dir.write("with.iso", test_game_disc_with(voices));
  const std::string script = dir.write("to_battle.txt", script_through("battle", nullptr, 0));
  TempDir run_with, run_without;
  const RunResult present = run_game(run_with, with, script, "0", {"QZPC_TRAP_CONTINUE"}, 240000);
  const RunResult missing = run_game(run_without, without, script, "0", {"QZPC_TRAP_CONTINUE"}, 240000);
  ASSERT_EQ(present.exit_code, 0) << present.err;
  ASSERT_EQ(missing.exit_code, 0) << missing.err;
  const int baseline = frames_to_the_command_menu(present), frames = frames_to_the_command_menu(missing);
  ASSERT_GT(baseline, 0) << present.err;
  ASSERT_GT(frames, 0) << missing.err;
  // With the archives the battle boot made their tables resident; without them each of the
  // battle's three archive loads ends in its first update (two frames at most each).
  std::printf("[ FRAMES     ] from the battle's start to its command menu: %d with the voice archives, %d without\n",
              baseline, frames);
  EXPECT_LE(frames, baseline + 3 * 2);
  // The lines that name a file, in either spelling ("V450001.AFS", "sound/v450001.afs").
  auto lines_naming = [](const std::string& log, std::string name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string lines;
    for (size_t from = 0; from < log.size();) {
      size_t end = log.find('\n', from);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(from, end - from);
      if (line.find(name) != std::string::npos || line.find(lower) != std::string::npos) lines += line + "\n";
      from = end + 1;
    }
    return lines;
  };
  auto count = [](const std::string& lines) { return std::count(lines.begin(), lines.end(), '\n'); };
  for (const char* name : kBattleVoiceArchives) {
    SCOPED_TRACE(name);
    const std::string with_lines = lines_naming(present.err, name), without_lines = lines_naming(missing.err, name);
    EXPECT_EQ(count(with_lines), 0) << with_lines;
    EXPECT_EQ(count(without_lines), 1) << without_lines;
  }
  // The field's archive is missing from both: said once in each run.
  for (const RunResult* r : {&present, &missing}) EXPECT_EQ(count(lines_naming(r->err, "V490001.AFS")), 1);
}

}  // namespace
