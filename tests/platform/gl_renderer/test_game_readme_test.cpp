// The README's "Try it without a disc" followed as a player follows it: a player run on the
// synthetic disc (the default settings, the real clock, no testing variable), every key pressed
// through the X server (XTEST) and held as a finger holds it, each step of the README's list as
// written, from the opening to the title screen again. The input script presses nothing: it only
// says, on the log, what the screen shows a player (the title's lists, the name entry, a message,
// the battle's menus, the pause menu's rows), and the player here waits for that before the next
// press, as a player waits to see it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/pad/pad_read.h"
#include "player_keys.h"
#include "temp_dir.h"
#include "test_game_run.h"
#include "x11_screen.h"

namespace {

using namespace player_keys;

// The script's waits are the game's: they never end the run (a wait the game never meets is the
// player's step not getting through, which the player below reports).
constexpr const char* kNever = " timeout=100000000\n";

std::string wait(const std::string& conds) { return "wait " + conds + kNever; }
std::string say(const std::string& what) { return "log " + what + "\n"; }

// What a player sees, as the script says it: each line is what the screen shows once the game has
// come to it.
std::string readme_script() {
  std::string s = test_game_run::stage_steps("card_check") + test_game_run::stage_steps("logo_0");
  s += wait("task=H_SfdPlay") + say("THE MOVIE PLAYS") + wait("notask=H_SfdPlay") + say("THE MOVIE ENDED");
  s += wait("title=17 title_ready stable=3") + say("THE STORY LIST");
  s += wait("title=9 title_ready title_cursor=0 stable=40") + say("THE MAIN LIST");
  s += wait("title=9 title_ready title_cursor=1 stable=3") + say("ON NEW GAME");
  // The name entry's keyboard in: its phase word at its input phase, its labels faded in.
  s += wait("task=M_Name_KeyProc") + wait("tw=M_Name_KeyProc:4:2") + wait("tw=M_Name_KeyProc:820:3") +
       say("THE NAME ENTRY");
  s += wait("msg_ready") + say("THE NAME QUESTION") + wait("choice_ready") + say("THE NAME CHOICES");
  s += wait("notask=M_NameEntry") + say("THE NAME IS DONE");
  s += wait("task=(ZikkiPlayMode)EventVie") + wait("msg_ready") + say("THE EVENT MESSAGE");
  s += wait("msg_closed") + say("THE EVENT MESSAGE CLOSED");
  s += wait("notask=(ZikkiPlayMode)EventVie") + wait("field=f6_3") + wait("control") + say("THE TOWN FIELD");
  s += wait("prompt") + say("BEFORE THE FIGURE");
  s += wait("msg_ready") + say("THE FIGURE TALKS") + wait("msg_closed") + wait("control") + say("THE FIGURE IS DONE");
  s += wait("task=battle") + say("A BATTLE STARTS");
  s += wait("battle=command") + wait("notask=battle_encount_fade") + say("THE COMMAND MENU");
  s += wait("battle=target") + say("ATTACK: ITS TARGET");
  s += wait("efhp1<30") + wait("battle=command") + say("THE COMMAND MENU AFTER THE ATTACK");
  s += wait("wheel=1") + say("THE WHEEL ON SKILL");
  s += wait("bstate=1") + wait("skill=10 skillok") + say("THE SKILL MENU");
  s += wait("battle=target") + say("THE SKILL: ITS TARGET");
  s += wait("efhp1<20") + wait("battle=command") + say("THE COMMAND MENU AFTER THE SKILL");
  s += wait("wheel=0") + say("THE WHEEL ON ATTACK");
  s += wait("battle=target") + say("ATTACK AGAIN: ITS TARGET");
  s += wait("!efoe1") + say("THE ENEMY IS DOWN");
  s += wait("result=7") + say("THE RESULT WAITS");
  s += wait("notask=battle") + say("THE BATTLE ENDED");
  s += wait("nobattle") + wait("field=f6_3") + wait("control") + say("BACK IN THE FIELD");
  s += wait("prompt") + say("AT THE SAVE POINT");
  // The memory-card screen: its slots shown (the play-through's pictures of it are taken as late).
  s += wait("task=mcProc") + "sleep 90\n" + say("THE CARD SCREEN");
  s += wait("log=MEMCARD_SAVE") + "sleep 30\n" + say("THE SAVE MESSAGE");
  s += wait("notask=mcProc") + wait("control") + say("THE FIELD AFTER THE SAVE");
  // The pause menu's root at its input state (6) taking input (40), then each row its cursor (16)
  // comes to.
  s += wait("tw=H_CampRootDraw:0:6 tw=H_CampRootDraw:0x28:1") + say("THE PAUSE MENU");
  for (int row = 1; row <= 6; ++row)
    s += wait("tw=H_CampRootDraw:0x10:" + std::to_string(row) + " tw=H_CampRootDraw:0x28:1") +
         say("THE PAUSE MENU'S ROW " + std::to_string(row));
  // The system page at its input state (3), its menu settled (48); its cursor (4) on its last row.
  s += wait("tw=H_CampSystemMenuDraw:0:3 tw=H_CampSystemMenuDraw:0x30:1") + say("THE SYSTEM PAGE");
  s += wait("tw=H_CampSystemMenuDraw:4:5") + say("THE SYSTEM PAGE'S LAST ROW");
  s += wait("choice_ready choice_cursor=1") + say("THE QUIT QUESTION ON NO");
  s += wait("choice_ready choice_cursor=0") + say("THE QUIT QUESTION ON YES");
  s += wait("notask=H_CampSystemMenuDraw") + wait("title=1 stable=40") + say("THE LOGOS AGAIN");
  s += wait("task=H_SfdPlay") + say("THE MOVIE AGAIN") + wait("notask=H_SfdPlay") + say("THE MOVIE IS OVER");
  s += wait("title=17 title_ready stable=3") + say("THE STORY LIST AGAIN");
  return s;
}

// A player's ways with the keys: a moment to see the screen before a press, and presses held
// from a quick tap to a fifth of a second (under the game's repeat delay of eight ticks).
constexpr int kLookMs = 350;
constexpr int kTapMs[] = {90, 140, 200, 110, 170};
// The frames a press may take to show its result, and a step the game paces itself (a load, the
// opening, a battle's turns).
constexpr int kPressFrames = 300, kGameFrames = 3600;

struct Key {
  const char* name;  // the X keysym
  uint16_t bit;      // the console button it is by default
};
constexpr Key kCross{"z", 0x4000}, kStart{"Return", kQzPadStart}, kTriangle{"c", kQzPadTriangle},
    kUp{"Up", kQzPadUp}, kDown{"Down", kQzPadDown}, kLeft{"Left", kQzPadLeft}, kRight{"Right", kQzPadRight};

// Follows the README's list: each step's words, its presses and what the game shows after them.
class ReadmePlayer {
 public:
  explicit ReadmePlayer(Player& p) : p_(p) {}
  bool ok() const { return ok_; }
  // The presses of each button, as made.
  const std::map<uint16_t, int>& presses() const { return presses_; }
  const std::vector<std::string>& steps() const { return steps_; }

  // The README's words for the presses that follow.
  void step(const std::string& words) {
    if (!ok_) return;
    words_ = words;
    steps_.push_back(words);
    std::printf("[ README     ] %s\n", words.c_str());
    std::fflush(stdout);
  }
  // The game shows `what` within `frames` of its frames.
  bool see(const std::string& what, int frames = kPressFrames) {
    if (!ok_) return false;
    if (p_.see(what, frames)) return true;
    ADD_FAILURE() << "the README's step \"" << words_ << "\" did not get through: the game never showed " << what
                  << " (within " << frames << " frames" << (p_.ended ? "; the program ended" : "")
                  << "); the run's log is beside the test";
    return ok_ = false;
  }
  // A press, once the screen has been seen; then what it brings.
  bool tap(const Key& key, const std::string& then, int frames = kPressFrames) {
    if (!ok_) return false;
    look();
    hold_key(key, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(kTapMs[taps_++ % std::size(kTapMs)]));
    hold_key(key, false);
    return see(then, frames);
  }
  // A key held until the game shows `then` (a walk), then let go.
  bool hold(const Key& key, const std::string& then, int frames) {
    if (!ok_) return false;
    look();
    hold_key(key, true);
    const bool seen = see(then, frames);
    hold_key(key, false);
    return seen;
  }
  // Presses about once a second until the game shows `then` (at most `most` presses).
  bool tap_until(const Key& key, const std::string& then, int most) {
    for (int n = 0; ok_ && n < most; ++n) {
      look();
      hold_key(key, true);
      std::this_thread::sleep_for(std::chrono::milliseconds(kTapMs[taps_++ % std::size(kTapMs)]));
      hold_key(key, false);
      if (p_.see(then, 30)) return true;
    }
    return see(then, 0);
  }

 private:
  void look() const { std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs)); }
  void hold_key(const Key& key, bool down) {
    X11Screen x;
    x.focus_window("Vantrel");
    if (!x.key(key.name, down)) ADD_FAILURE() << "no key " << key.name;
    presses_[key.bit] += down;
  }

  Player& p_;
  bool ok_ = true;
  std::string words_;
  std::vector<std::string> steps_;
  std::map<uint16_t, int> presses_;
  size_t taps_ = 0;
};

// The README's list, its main road: from the opening through the town field, its battle and its
// save point to the pause menu's way back to the title.
void follow_readme(ReadmePlayer& r) {
  r.step("the two logos and the opening movie play by themselves");
  r.see("THE MOVIE PLAYS", kGameFrames) && r.see("THE MOVIE ENDED", kGameFrames);
  r.step("the title screen: Return (Start) until the menu is up");
  r.tap_until(kStart, "THE STORY LIST", 20);
  r.step("Z (Cross) for the main list");
  r.tap(kCross, "THE MAIN LIST");
  r.step("Down to New Game and Z");
  r.tap(kDown, "ON NEW GAME") && r.tap(kCross, "THE NAME ENTRY", kGameFrames);
  r.step("the name entry: Z eight times types the first key's letter into the family name until it is full, "
         "and Z twice more into the given name");
  for (int n = 0; n < 10; ++n) r.tap(kCross, "THE NAME ENTRY");
  r.step("Return ends the name once both hold a letter");
  r.tap(kStart, "THE NAME QUESTION");
  r.step("Z turns the question's page and Z says yes");
  r.tap(kCross, "THE NAME CHOICES") && r.tap(kCross, "THE NAME IS DONE");
  r.step("the event: Z closes its message");
  r.see("THE EVENT MESSAGE", kGameFrames) && r.tap(kCross, "THE EVENT MESSAGE CLOSED");
  r.step("the town field: the arrow keys walk; Z in front of the figure on the left talks to it");
  r.see("THE TOWN FIELD", kGameFrames) && r.hold(kLeft, "BEFORE THE FIGURE", kPressFrames) &&
      r.tap(kCross, "THE FIGURE TALKS");
  r.step("(Z closes the message)");
  r.tap(kCross, "THE FIGURE IS DONE");
  r.step("walking right into the other side starts a battle");
  r.hold(kRight, "A BATTLE STARTS", kPressFrames);
  r.step("Z and Z attack");
  r.see("THE COMMAND MENU", kGameFrames) && r.tap(kCross, "ATTACK: ITS TARGET") &&
      r.tap(kCross, "THE COMMAND MENU AFTER THE ATTACK", kGameFrames);
  r.step("Down and Z open the skill menu");
  r.tap(kDown, "THE WHEEL ON SKILL") && r.tap(kCross, "THE SKILL MENU");
  r.step("Z and Z use the skill");
  r.tap(kCross, "THE SKILL: ITS TARGET") && r.tap(kCross, "THE COMMAND MENU AFTER THE SKILL", kGameFrames);
  r.step("Up and then Z and Z attack once more, which wins");
  r.tap(kUp, "THE WHEEL ON ATTACK") && r.tap(kCross, "ATTACK AGAIN: ITS TARGET") &&
      r.tap(kCross, "THE ENEMY IS DOWN", kGameFrames);
  r.step("Z ends the result screens");
  r.see("THE RESULT WAITS", kGameFrames) && r.tap(kCross, "THE BATTLE ENDED", kGameFrames);
  r.step("back in the field: walk up to the save point");
  r.see("BACK IN THE FIELD", kGameFrames) && r.hold(kUp, "AT THE SAVE POINT", kPressFrames);
  r.step("Z opens the memory card screen, Z saves in the first slot and Z acknowledges the message");
  r.tap(kCross, "THE CARD SCREEN") && r.tap(kCross, "THE SAVE MESSAGE", kGameFrames) &&
      r.tap(kCross, "THE FIELD AFTER THE SAVE", kGameFrames);
  r.step("C (Triangle) opens the pause menu");
  r.tap(kTriangle, "THE PAUSE MENU");
  r.step("Down six times to its last entry");
  for (int row = 1; row <= 6; ++row) r.tap(kDown, "THE PAUSE MENU'S ROW " + std::to_string(row));
  r.step("Z opens that page");
  r.tap(kCross, "THE SYSTEM PAGE");
  r.step("Up to its last row and Z asks whether to quit");
  r.tap(kUp, "THE SYSTEM PAGE'S LAST ROW") && r.tap(kCross, "THE QUIT QUESTION ON NO");
  r.step("Up to Yes and Z returns to the title");
  r.tap(kUp, "THE QUIT QUESTION ON YES") && r.tap(kCross, "THE LOGOS AGAIN", kGameFrames);
  r.step("(any key skips the movie)");
  r.see("THE MOVIE AGAIN", kGameFrames) && r.tap(kCross, "THE MOVIE IS OVER");
  r.step("the title screen: Return (Start) until the menu is up");
  r.tap_until(kStart, "THE STORY LIST AGAIN", 20);
}

// How many times the game saw `bit` newly pressed, over the whole trace.
int presses_seen(const std::vector<TraceRow>& trace, uint16_t bit) {
  int n = 0;
  bool before = false;
  for (const TraceRow& r : trace) {
    const bool held = (r.buttons & bit) != 0;
    n += held && !before;
    before = held;
  }
  return n;
}

TEST(TestGameReadme, TryItWithoutADiscAsWrittenFromTheOpeningBackToTheTitle) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X server (the test_game_readme entry runs it under xvfb-run)";
  TempDir disc;
  const std::string iso = disc.file("disc.iso");
  const RunResult made = test_game_run::make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;

  TempDir home;
  std::map<uint16_t, int> made_presses;
  std::vector<TraceRow> trace;
  bool through = false;
  uint32_t movie = 0, movie_end = 0, movie_again = 0, movie_over = 0;
  const RunResult run = player_run(home, iso, readme_script(), "", 0, [&](Player& p) {
    ReadmePlayer r(p);
    follow_readme(r);
    through = r.ok();
    made_presses = r.presses();
    // The player looks at the title screen a moment, then closes the window.
    p.wait_frames_after(now_ns(), 30);
    trace = read_trace(p.trace_path());
    movie = p.said("THE MOVIE PLAYS"), movie_end = p.said("THE MOVIE ENDED");
    movie_again = p.said("THE MOVIE AGAIN"), movie_over = p.said("THE MOVIE IS OVER");
    if (!X11Screen().close_window("Vantrel")) ADD_FAILURE() << "no window to close";
  });
  const std::string log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
  write_log("test_game_readme.log", log);
  EXPECT_TRUE(through) << "the README's steps did not get through (test_game_readme.log is beside the test)";
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(log.find("qzpc pad: window closed, exiting"), std::string::npos) << "the run did not end at the window's close";
  EXPECT_EQ(read_file(home.file("zenity.log")), "") << "the run showed a box";
  for (const char* bad : {"qzpc: TRAP", "qzpc: stopped", "CRASH", "no body yet"})
    EXPECT_EQ(log.find(bad), std::string::npos) << bad;
  if (!through) return;

  // Every press the player made, the game saw once: none lost, none made two.
  for (const auto& [bit, count] : made_presses) {
    EXPECT_EQ(presses_seen(trace, bit), count) << "button 0x" << std::hex << bit;
  }
  // The first movie played to its end by itself; the second, a key cut short.
  ASSERT_GT(movie_end, movie);
  ASSERT_GT(movie_over, movie_again);
  EXPECT_LT(movie_over - movie_again, movie_end - movie - 20) << "the key did not skip the movie";
}

}  // namespace
