// The second story on the synthetic disc, played as a player plays it: a player run (the default
// settings, the real clock, a window on an X server of the test's own), every key pressed through
// the X server (XTEST) and held as a finger holds it. Return on the title screen opens the story
// list, Down takes its cursor to the second story and Z chooses it; on the main list Down and Z
// start its New Game, whose first day takes the party to the dungeon's first floor, drawn in the
// window; C (Triangle) there opens the pause menu. The input script presses nothing: it says on the
// log what the screen shows, and the player waits for what each press brings before the next.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/pad/pad_read.h"
#include "player_keys.h"
#include "png_write.h"
#include "temp_dir.h"
#include "test_game_disc_camp.h"
#include "test_game_disc_save.h"
#include "test_game_disc_second_story.h"
#include "test_game_run.h"
#include "x11_screen.h"

namespace {

using namespace player_keys;

std::string floor_field() {
  return "f" + std::to_string(kVellFloorMajor) + "_" + std::to_string(kVellFloorMinor);
}

// The opening, the story list and the second story chosen: its main list.
std::string to_the_second_storys_main_list() {
  std::string s = test_game_run::stage_steps("card_check") + test_game_run::stage_steps("logo_0");
  s += wait("task=H_SfdPlay") + wait("notask=H_SfdPlay") + say("THE MOVIE ENDED");
  s += wait("title=17 title_ready stable=3") + say("THE STORY LIST");
  s += wait("title=17 title_ready title_cursor=1 stable=3") + say("ON THE SECOND STORY");
  return s + wait("title=9 title_ready title_cursor=0 stable=40") + say("THE MAIN LIST");
}

std::string second_story_script() {
  std::string s = to_the_second_storys_main_list();
  s += wait("title=9 title_ready title_cursor=1 stable=3") + say("ON NEW GAME");
  s += wait("field=" + floor_field()) + wait("control") + "sleep 30\n" + say("THE FIRST FLOOR");
  // The pause menu's root at its input state (6), taking input (40).
  return s + wait("tw=H_CampRootDraw:0:6 tw=H_CampRootDraw:0x28:1") + "sleep 30\n" + say("THE PAUSE MENU");
}

// To the second story's main list, and its Load: the memory card screen checks the card.
std::string second_story_load_script() {
  return to_the_second_storys_main_list() + wait("log=MEMCARD_CHECK") + wait("log=OK") + "sleep 30\n" + say("THE CARD IS CHECKED");
}

// The frames a press may take to show what it brings, and a step the game paces itself (the
// opening, a new game's loads).
constexpr int kGameFrames = 3600;
// A look at the screen before each press, and how long a finger holds a key.
constexpr int kLookMs = 350, kTapMs = 120;

struct Key {
  const char* name;  // the X keysym
  uint16_t bit;      // the console button it is by default
};
constexpr Key kCross{"z", kQzPadCross}, kStart{"Return", kQzPadStart}, kTriangle{"c", kQzPadTriangle},
    kDown{"Down", kQzPadDown};

// A player who presses a key once he has seen the screen, and waits for what it brings.
class StoryPlayer : public Walker<Key> {
 public:
  explicit StoryPlayer(Player& p) : Walker(p) {}
  // The window as the player sees it now, a few frames on.
  bool look_at_window(ScreenPicture* out) {
    if (!ok_) return false;
    p_.wait_frames_after(now_ns(), kSettleFrames);
    if (p_.screen().window_picture("Vantrel", out)) return true;
    ADD_FAILURE() << "no window to look at";
    return ok_ = false;
  }

 private:
  void press(const Key& key) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
    mark_ = p_.mark();
    const PressSeen seen = p_.press(key.name, key.bit, kTapMs);
    EXPECT_EQ(seen.runs, 1) << seen.what << ": the game saw " << seen.runs << " presses";
  }
  void failed(const std::string& why) override { ADD_FAILURE() << why << "; the run's log is kept"; }
};

using test_game_run::prelit;
using test_game_run::within;

// The share of the picture's pixels that are black.
double black_share(const ScreenPicture& p) {
  const int all = p.width * p.height;
  return all > 0 ? double(pixels_near(p, {0, 0, 0}, 8)) / double(all) : 1;
}

void write_picture(const std::string& name, const ScreenPicture& p) {
  EXPECT_TRUE(write_rgba_png(name, p.rgba.data(), uint32_t(p.width), uint32_t(p.height))) << name;
}

TEST(TestGameSecondStory, ItsNewGameReachesTheFirstFloorWhereTriangleOpensThePauseMenu) {
  RunLogs logs;
  ScreenPicture floor, pause;
  bool seen_floor = false, seen_pause = false;
  const DiscPlayerRun run = disc_player_run(
      logs, "test_game_second_story", second_story_script(), "",
      [&](Player& p, const TempDir&) {
        StoryPlayer s(p);
        s.see("THE MOVIE ENDED", kGameFrames);
        s.tap_until(kStart, "THE STORY LIST", 20);
        s.tap(kDown, "ON THE SECOND STORY");
        s.tap(kCross, "THE MAIN LIST", kGameFrames);
        s.tap(kDown, "ON NEW GAME");
        seen_floor = s.tap(kCross, "THE FIRST FLOOR", kGameFrames) && s.look_at_window(&floor);
        seen_pause = s.tap(kTriangle, "THE PAUSE MENU", kGameFrames) && s.look_at_window(&pause);
      },
      PlayerMachine{"", false, false});
  SCOPED_TRACE("the run's log: " + run.kept);
  EXPECT_EQ(run.r.exit_code, 0) << run.r.err;
  // The second story's files were read, none missing.
  for (const char* file : {"DEREZ_ITEMTBL.BIN", "DEREZ_SEQ.BIN", "DUNGEONVELL.BIN", "ENEMY_DEREZ.BIN", "CAMP_ALL2.PAK"})
    EXPECT_EQ(run.log.find(std::string("VOL:") + file + " not found"), std::string::npos) << file;
  ASSERT_TRUE(seen_floor) << "the run never came to the second story's first floor";

  // The first floor: its square of floor under the camera fills the lower part of the window (no
  // black frame), with the hero's box standing on it.
  write_picture("test_game_second_story_first_floor.png", floor);
  ASSERT_GT(floor.width, 0);
  const Rgb ground = prelit(kVellFloorColour);
  EXPECT_GT(pixels_near(floor, ground, 6), floor.width * floor.height / 3) << "the floor at " << test_game_run::text(ground);
  EXPECT_LT(black_share(floor), 0.5);
  int floor_rows = 0;
  for (int y = floor.height * 3 / 4; y < floor.height; ++y) floor_rows += within(screen_pixel(floor, floor.width / 2, y), ground, 6);
  EXPECT_EQ(floor_rows, floor.height - floor.height * 3 / 4) << "the floor under the hero, to the window's bottom";
  EXPECT_GT(pixels_near(floor, prelit(kHeroColour), 12), 0) << "the hero";

  ASSERT_TRUE(seen_pause) << "Triangle did not open the pause menu on the first floor";
  // The pause menu: its entries' labels, the first highlighted (the cursor on it) and no other,
  // with the description bar and the date panel. The second story has no social links: that entry
  // (5) is dimmed, its label not drawn in its own colour.
  write_picture("test_game_second_story_pause_menu.png", pause);
  const double scale = double(pause.width) / 640.0 * double(pause.height) / 448.0;
  auto shows = [&](const CampPiece& c) { return double(pixels_near(pause, c.colour)) > c.w * c.h * scale / 2; };
  EXPECT_TRUE(shows(camp_resource_piece(4, 7))) << "the first entry highlighted";
  for (int e = 1; e < 7; ++e) {
    EXPECT_EQ(shows(camp_resource_piece(4, e)), e != 5) << "entry " << e << "'s label";
    EXPECT_EQ(pixels_near(pause, camp_resource_piece(4, 7 + e).colour), 0) << "entry " << e << " highlighted";
  }
  EXPECT_TRUE(shows(camp_resource_piece(1, 0))) << "the description bar";
  EXPECT_TRUE(shows(camp_resource_piece(7, 0))) << "the date panel";
  EXPECT_LT(black_share(pause), 0.5);
}

// The second story's Load, as a player chooses it: the memory card screen reads that story's icon
// archive ("camp/AGS_icon.bin"; without it the game stopped there), checks the card and shows the
// load screen: its backdrop, the load heading and not the save heading.
TEST(TestGameSecondStory, ItsLoadChecksTheCardAndShowsTheLoadScreen) {
  RunLogs logs;
  ScreenPicture screen;
  bool loaded = false;
  const DiscPlayerRun run = disc_player_run(
      logs, "test_game_second_story_load", second_story_load_script(), "",
      [&](Player& p, const TempDir&) {
        StoryPlayer s(p);
        s.see("THE MOVIE ENDED", kGameFrames);
        s.tap_until(kStart, "THE STORY LIST", 20);
        s.tap(kDown, "ON THE SECOND STORY");
        s.tap(kCross, "THE MAIN LIST", kGameFrames);
        loaded = s.tap(kCross, "THE CARD IS CHECKED", kGameFrames) && s.look_at_window(&screen);
      },
      PlayerMachine{"", false, false});
  SCOPED_TRACE("the run's log: " + run.kept);
  EXPECT_EQ(run.r.exit_code, 0) << run.r.err;
  EXPECT_EQ(run.log.find("VOL:AGS_ICON.BIN not found"), std::string::npos);
  ASSERT_TRUE(loaded) << "the second story's Load never checked the card";
  write_picture("test_game_second_story_load_screen.png", screen);
  ASSERT_GT(screen.width, 0);
  EXPECT_GT(pixels_near(screen, kSaveScreenBackdrop, 2), screen.width * screen.height / 10) << "the load screen's backdrop";
  EXPECT_GT(pixels_near(screen, kSaveScreenHeadingLoad, 2), 0) << "the load heading";
  EXPECT_EQ(pixels_near(screen, kSaveScreenHeadingSave, 2), 0) << "a save heading";
}

}  // namespace
