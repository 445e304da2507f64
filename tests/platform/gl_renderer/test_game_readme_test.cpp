// The README's "Try it without a disc" followed as a player follows it: player runs on the
// synthetic disc (a first run of "./run.sh disc.iso" from the two-line settings file the README
// gives a machine without a GPU, and one road from no settings file at all, at the default render
// size; the real clock, no testing variable), every key pressed through the X server (XTEST) and
// held as a finger holds it,
// each step of the README's list as written: the main road from the opening through the town
// field, its battle, the save point and the pause menu to the title again, its Load and the
// street's enemy; the lost battle from a New Game and from the save; and the card game, each a run
// of its own. The input script presses nothing: it only says, on the log, what the screen shows a
// player (the title's lists, the name entry and the glyphs in its names, a message, the memory
// card screen's slots and messages, the battle's menus, the pause menu's rows, the card under the
// card game's cursor), and the player here waits for what a press brings, said after the press,
// before the next press, as a player waits to see it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/h_sfdply.h"
#include "Kernel/mc.h"
#include "Main/Social/sfl_root.h"
#include "Text/nm_list.h"
#include "platform/pad/pad_read.h"
#include "own_x_server.h"
#include "player_keys.h"
#include "temp_dir.h"
#include "test_game_run.h"
#include "text_match.h"
#include "x11_screen.h"

namespace {

using namespace player_keys;

// The card game's root ("shuffle root", its work the root's record): a word of it.
std::string card_word(size_t offset, const std::string& value) {
  return "\"tw=shuffle root:" + std::to_string(offset) + ":" + value + "\"";
}
const size_t kCardCursor = offsetof(SflRootWork, card) + offsetof(SflCardWork, cursor);
const size_t kCardCount = offsetof(SflRootWork, card) + offsetof(SflCardWork, slotCount);
constexpr int kCardsDealt = 3;      // the root's state while the laid-out cards wait for the round's start
constexpr int kCardSelecting = 11;  // the root's state while a card is to be picked
constexpr int kMostCards = 6;
constexpr const char kCardsNumber[] = "THE CARDS NUMBER ";
std::string card_count_line(int count) { return kCardsNumber + std::to_string(count); }
std::string card_cursor_line(int card) { return "THE CARD CURSOR ON " + std::to_string(card); }
std::string card_picked_line(int card) { return "THE CARD PICKED IS " + std::to_string(card); }

// What a player sees, as the script says it: each line is what the screen shows once the game has
// come to it. The opening, the title, the name entry and the event, to the town field's first walk.
std::string opening_script() {
  std::string s = test_game_run::stage_steps("card_check") + test_game_run::stage_steps("logo_0");
  s += wait("task=H_SfdPlay") + say("THE MOVIE PLAYS") + wait("notask=H_SfdPlay") + say("THE MOVIE ENDED");
  // The story list up, then standing still (its intro over: it takes input).
  s += wait("title=17") + say("THE STORY LIST COMES IN");
  s += wait("title=17 title_ready stable=3") + say("THE STORY LIST");
  s += wait("title=9 title_ready title_cursor=0 stable=40") + say("THE MAIN LIST");
  return s + new_game_script();
}

// A battle's attacks from its command menu (Attack under the cursor): `prefix` names its lines;
// `after` holds what the game shows after each attack but the last (the enemy's HP down by it).
std::string attacks_script(const std::string& prefix, const std::vector<std::string>& after) {
  std::string s = wait("battle=command") + wait("notask=battle_encount_fade") + say(prefix + "COMMAND MENU 1");
  for (size_t k = 0; k <= after.size(); ++k) {
    s += wait("battle=target") + say(prefix + "ATTACK " + std::to_string(k + 1) + ": ITS TARGET");
    if (k < after.size())
      s += wait(after[k]) + wait("battle=command") + say(prefix + "COMMAND MENU " + std::to_string(k + 2));
  }
  return s;
}

// The town field's figure and its battle, back to the field.
std::string town_battle_script() {
  std::string s = wait("prompt") + say("BEFORE THE FIGURE");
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
  return s + wait("nobattle") + wait("field=f6_3") + wait("control") + say("BACK IN THE FIELD");
}

// The movie's task at a state of its own (or gone).
std::string movie_state(std::initializer_list<int> states) {
  std::string s;
  for (int state : states)
    s += "tw16=H_SfdPlay:" + std::to_string(offsetof(SfdPlayWork, state)) + ":" + std::to_string(state) + " or ";
  return s + "notask=H_SfdPlay";
}

// The opening once more, after the game went back to it: the logos, the movie (its task started,
// playing, stopped and gone), the title.
std::string opening_again_script() {
  return wait("title=1 stable=40") + say("THE LOGOS AGAIN") + wait("task=H_SfdPlay") + say("THE MOVIE AGAIN") +
         wait(movie_state({kSfdFadeIn, kSfdPlaying, kSfdFadeOut, kSfdEnd})) + say("THE MOVIE RUNS") +
         wait(movie_state({kSfdEnd})) + say("THE MOVIE STOPS") + wait("notask=H_SfdPlay") + say("THE MOVIE IS OVER") +
         wait("title=17") + say("THE STORY LIST COMES IN AGAIN") + wait("title=17 title_ready stable=3") +
         say("THE STORY LIST AGAIN");
}

// The memory-card screen's own state: its slots listed, the list open and taking input (its
// window sequence at 6, the list's fade at its open state 5); and a message of its window, by its
// index in the message table, up and waiting for Cross (its node at phase 6).
std::string card_screen_listed() {
  return "tw16=mcProc:" + std::to_string(offsetof(McProcWork, seqState)) + ":6 tw16=mcProc:" +
         std::to_string(offsetof(McProcWork, list)) + ">" + std::to_string(kNmListExtra) + ">" +
         std::to_string(kNmCmdFadeState) + ":5";
}
std::string card_message_up(int index) {
  const std::string current = "tw=mcWNDProc:" + std::to_string(offsetof(McWindowWork, current)) + ">";
  return current + std::to_string(offsetof(McMessageNode, index)) + ":" + std::to_string(index) + " " + current +
         std::to_string(offsetof(McMessageNode, phase)) + ":6";
}
constexpr int kSavedMessage = 9, kLoadQuestion = 11, kLoadedMessage = 13;

// The save point, the save and the pause menu's way to the title.
std::string save_and_quit_script() {
  std::string s = wait("prompt") + say("AT THE SAVE POINT");
  s += wait("task=mcProc") + wait(card_screen_listed()) + say("THE CARD SCREEN");
  s += wait("log=MEMCARD_SAVE") + wait(card_message_up(kSavedMessage)) + say("THE SAVE MESSAGE");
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
  return s + wait("notask=H_CampSystemMenuDraw") + opening_again_script();
}

// The title's Load (the main list's first entry): the card screen in load mode, its question and
// its message, and the saved field.
std::string load_script() {
  std::string s = wait("title=9 title_ready title_cursor=0 stable=40") + say("THE MAIN LIST AGAIN");
  s += wait("task=mcProc") + wait(card_screen_listed()) + say("THE LOAD SCREEN");
  s += wait(card_message_up(kLoadQuestion)) + say("THE LOAD QUESTION");
  s += wait(card_message_up(kLoadedMessage)) + say("THE LOAD MESSAGE");
  return s + wait("notask=mcProc") + wait("field=f6_3") + wait("control") + say("THE SAVED FIELD");
}

// Where the hero's first steps of a walk start (a hero standing still reports no place): `line`
// when the first place he reports is where `cond` says, else a line that it is not; `label` names
// the script's labels of this check.
std::string first_steps_script(const std::string& cond, const std::string& line, const std::string& label) {
  return wait("near=0,0,100000") + "goto " + label + " if " + cond + "\n" + say("THE HERO WALKS FROM ELSEWHERE") +
         "goto " + label + "_said\nlabel " + label + "\n" + say(line) + "label " + label + "_said\n";
}

// The street's enemy after a Load: the first walk left from the field's start takes the hero out
// of the field and into the town again, the second to the gate on the field's far left, the
// street, its enemy's battle and the way back to the street.
std::string street_script() {
  // Where the hero stands before each walk: at the field's start in the middle of the picture, then
  // on its near side right of the middle (the world's x axis runs to the left).
  std::string s = first_steps_script("near=0,0,60", "THE HERO WALKS FROM THE START", "start") + wait("nocontrol") +
                  say("THE TOWN RELOADS") + wait("field=f6_3") + wait("control") + say("THE TOWN AGAIN");
  s += first_steps_script("near=-100,-460,60", "THE HERO WALKS FROM THE LOWER RIGHT", "lower_right");
  s += wait("nocontrol") + say("THE WAY TO THE STREET");
  s += wait("field=f36_1") + wait("control") + say("THE OTHER STREET");
  s += wait("task=battle_encount_fade") + say("THE ENEMY TOUCHES HIM");
  s += attacks_script("THE STREET'S ", {"efhp1<21", "efhp1<11"}) + wait("!efoe1") + say("THE STREET'S ENEMY IS DOWN");
  return s + wait("nobattle") + wait("field=f36_1") + wait("control") + say("BACK ON THE STREET");
}

// The main road: the town field, its battle, the save point, the pause menu's way to the title, the
// Load and the street.
std::string main_script() {
  return opening_script() + town_battle_script() + save_and_quit_script() + load_script() + street_script();
}

// The hero's HP as the script says it ("THE HERO'S HP IS n", to the ten), at the battle's start.
std::string hero_hp_script() {
  std::string s;
  for (int hp = 100; hp >= 10; hp -= 10)
    s += "goto hp" + std::to_string(hp) + " if herohp<" + std::to_string(hp + 1) + " !herohp<" + std::to_string(hp) +
         "\n";
  s += say("THE HERO'S HP IS ANOTHER") + "goto hp_said\n";
  for (int hp = 100; hp >= 10; hp -= 10)
    s += "label hp" + std::to_string(hp) + "\n" + say("THE HERO'S HP IS " + std::to_string(hp)) + "goto hp_said\n";
  return s + "label hp_said\n";
}
constexpr const char kHeroHp[] = "THE HERO'S HP IS ";

// A lost battle: up past the save point to the red enemy, whose turns fell the hero after
// `attacks` attacks; the game over goes back to the opening.
std::string lost_battle_script(int attacks) {
  std::string s = wait("task=battle") + say("THE RED ENEMY ATTACKS");
  s += wait("battle=command") + hero_hp_script();
  // (The red enemy is enemy 2, of 9,999 HP.)
  std::vector<std::string> after;
  for (int k = 1; k < attacks; ++k) after.push_back("efhp2<" + std::to_string(10000 - 10 * k));
  s += attacks_script("THE LOST BATTLE'S ", after);
  s += wait("herohp<1") + say("THE HERO FALLS") + wait("nobattle") + say("THE BATTLE IS OVER");
  return s + opening_again_script();
}
constexpr int kAttacksFromNewGame = 7, kAttacksFromTheSave = 6;
std::string lost_battle_new_game_script() { return opening_script() + lost_battle_script(kAttacksFromNewGame); }
std::string lost_battle_loaded_script() {
  return opening_script() + town_battle_script() + save_and_quit_script() + load_script() +
         lost_battle_script(kAttacksFromTheSave);
}

// The card game: from the town field's first walk down to its near side and left into the corner,
// where the free time ends; the evening's battle, its card game and the late night.
std::string card_game_script() {
  // The hero at the picture's lower edge: from there the walk left ends in the corner's hit areas
  // (a walk left from near the corner's upper edge, at a depth of -170, can miss them and leave the
  // field at its left side).
  std::string s = opening_script() + wait("near=0,-450,80") + say("THE FIELD'S NEAR SIDE");
  s += wait("nocontrol") + say("THE FREE TIME ENDS");
  s += wait("task=battle") + attacks_script("THE EVENING'S ", {"efhp1<21", "efhp1<11"}) + wait("!efoe1") + say("THE EVENING'S ENEMY IS DOWN");
  // The card game's cards dealt and laid out: the root waits for the press that starts the round
  // (its state 3); Cross starts it, and the shuffle script moves the cards.
  s += wait("log=sfl_eff") + wait("result=3") + wait(card_word(offsetof(SflRootWork, state), std::to_string(kCardsDealt))) +
       say("THE CARDS ARE DEALT");
  s += wait("log=sfl_root:") + say("THE CARDS MOVE");
  s += wait(card_word(offsetof(SflRootWork, state), std::to_string(kCardSelecting))) + say("THE CARDS HAVE MOVED");
  // The number of cards the cursor goes over.
  for (int n = 1; n <= kMostCards; ++n)
    s += "goto count" + std::to_string(n) + " if " + card_word(kCardCount, std::to_string(n)) + "\n";
  s += say(card_count_line(0)) + "goto counted\n";
  for (int n = 1; n <= kMostCards; ++n)
    s += "label count" + std::to_string(n) + "\n" + say(card_count_line(n)) + "goto counted\n";
  s += "label counted\n";
  // The cursor's card whenever it changes while a card is to be picked, then the card picked.
  const std::string selecting = card_word(offsetof(SflRootWork, state), std::to_string(kCardSelecting));
  s += "label cards\ngoto picked if " + card_word(offsetof(SflRootWork, state), "!" + std::to_string(kCardSelecting)) +
       "\ngoto picked if \"notask=shuffle root\"\n";
  for (int k = 0; k < kMostCards; ++k)
    s += "goto card" + std::to_string(k) + " if " + selecting + " " + card_word(kCardCursor, std::to_string(k)) + "\n";
  s += "sleep 1\ngoto cards\n";
  for (int k = 0; k < kMostCards; ++k)
    s += "label card" + std::to_string(k) + "\n" + say(card_cursor_line(k)) +
         wait(card_word(kCardCursor, "!" + std::to_string(k)) + " or " +
              card_word(offsetof(SflRootWork, state), "!" + std::to_string(kCardSelecting)) + " or \"notask=shuffle root\"") +
         "goto cards\n";
  s += "label picked\n";
  for (int k = 0; k < kMostCards; ++k)
    s += "goto picked" + std::to_string(k) + " if " + card_word(kCardCursor, std::to_string(k)) + "\n";
  s += "goto after_pick\n";
  for (int k = 0; k < kMostCards; ++k)
    s += "label picked" + std::to_string(k) + "\n" + say(card_picked_line(k)) + "goto after_pick\n";
  s += "label after_pick\n" + wait("nobattle") + say("THE CARD GAME ENDED");
  return s + wait("field=f7_1") + wait("control") + say("THE LATE NIGHT");
}

// A player's ways with the keys: a moment to see the screen before a press, and presses held
// from a quick tap to a fifth of a second (under the game's repeat delay of eight ticks).
constexpr int kLookMs = 350;
constexpr int kTapMs[] = {90, 140, 200, 110, 170};
// The frames a press may take to show its result, and a step the game paces itself (a load, the
// opening, a battle's turns).
constexpr int kGameFrames = 3600;

struct Key {
  const char* name;  // the X keysym
  uint16_t bit;      // the console button it is by default
};
constexpr Key kCross{"z", 0x4000}, kStart{"Return", kQzPadStart}, kTriangle{"c", kQzPadTriangle},
    kUp{"Up", kQzPadUp}, kDown{"Down", kQzPadDown}, kLeft{"Left", kQzPadLeft}, kRight{"Right", kQzPadRight};

// Follows the README's list: each step's words, its presses and what the game shows after them.
class ReadmePlayer : public Walker<Key> {
 public:
  ReadmePlayer(Player& p, const char* road) : Walker(p), road_(road) {}
  // The presses of each button, as made.
  const std::map<uint16_t, int>& presses() const { return presses_; }
  const std::vector<std::string>& steps() const { return steps_; }

  // The README's words for the presses that follow.
  void step(const std::string& words) {
    if (!ok_) return;
    words_ = words;
    steps_.push_back(words);
    std::printf("[ README     ] %s: %s\n", road_, words.c_str());
    std::fflush(stdout);
  }
  // The number the script said last on a line `prefix` and a number, after the last press began:
  // waits `frames` of the game's frames for the first; -1 when it said none.
  int see_number(const std::string& prefix, int frames = kPressFrames) {
    if (!ok_) return -1;
    const std::string line = "\\[input_script\\] log: flip=[0-9]+ " + prefix + "([0-9]+)$";
    auto last = [&] {
      const std::string log = read_file(p_.log_path());
      int n = -1;
      if (mark_ < log.size())
        for (const std::vector<std::string>& m : text_find_all(log.substr(mark_), line)) n = std::stoi(m[1]);
      return n;
    };
    const int from = p_.reads();
    while (last() < 0 && !p_.ended && p_.reads() - from < frames) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const int n = last();
    if (n < 0) {
      failed(never_showed(prefix + "...", frames));
      ok_ = false;
    }
    return n;
  }
  // A press, then the number it brings, as see_number.
  int tap_number(const Key& key, const std::string& prefix) {
    if (!ok_) return -1;
    press(key);
    return see_number(prefix);
  }
  // A key held until the game shows `then` (a walk), then let go.
  bool hold(const Key& key, const std::string& then, int frames) {
    if (!ok_) return false;
    look();
    const auto from = std::chrono::steady_clock::now();
    hold_key(key, true);
    const bool seen = see(then, frames);
    hold_key(key, false);
    // How long a player holds the key for this walk, for the README's words.
    const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    std::printf("[ README     ] %s: %s held %.1f s\n", road_, key.name, held);
    std::fflush(stdout);
    return seen;
  }

 private:
  void look() const { std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs)); }
  void failed(const std::string& why) override {
    ADD_FAILURE() << "the README's step \"" << words_ << "\" did not get through: " << why << "; the run's log is kept";
  }
  // A look, then the key held for the next of the press lengths.
  void press(const Key& key) override {
    look();
    hold_key(key, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(kTapMs[taps_++ % std::size(kTapMs)]));
    hold_key(key, false);
  }
  void hold_key(const Key& key, bool down) {
    if (down) mark_ = p_.mark();
    X11Screen x = p_.screen();
    x.focus_window("Vantrel");
    if (!x.key(key.name, down)) ADD_FAILURE() << "no key " << key.name;
    presses_[key.bit] += down;
  }

  const char* road_;
  std::string words_;
  std::vector<std::string> steps_;
  std::map<uint16_t, int> presses_;
  size_t taps_ = 0;
};

// The README's steps to the town field's first walk.
void follow_opening(ReadmePlayer& r) {
  r.step("the two logos and the opening movie play by themselves");
  r.see("THE MOVIE PLAYS", kGameFrames) && r.see("THE MOVIE ENDED", kGameFrames);
  r.step("the title screen: Return (Start) until the menu is up");
  r.tap_until(kStart, "THE STORY LIST COMES IN", 20);
  r.step("its first list slides in with the title: wait until the list stands still, then Z (Cross) takes the "
         "main story");
  r.see("THE STORY LIST") && r.tap(kCross, "THE MAIN LIST", kGameFrames);
  r.step("the main list comes a moment later: Down to New Game and Z");
  r.tap(kDown, "ON NEW GAME") && r.tap(kCross, "THE NAME ENTRY", kGameFrames);
  r.step("the name entry: once its keyboard shows, Z eight times types the first key's letter into the family name "
         "until it is full, and Z twice more into the given name");
  for (int typed = 1; typed <= kTyped; ++typed) r.tap(kCross, names_line(typed));
  r.step("Return ends the name once both hold a letter: a question comes in letter by letter");
  r.tap(kStart, "THE NAME QUESTION");
  r.step("Z turns its page, its answers open below it, and once they show Z says yes");
  r.tap(kCross, "THE NAME CHOICES") && r.tap(kCross, "THE NAME IS DONE");
  r.step("the event: Z closes its message");
  r.see("THE EVENT MESSAGE", kGameFrames) && r.tap(kCross, "THE EVENT MESSAGE CLOSED");
  r.see("THE TOWN FIELD", kGameFrames);
}

// Attacks from a battle's command menu, Z and Z each; the last downs the enemy (`down`).
void follow_attacks(ReadmePlayer& r, const std::string& prefix, int count, const std::string& down) {
  r.see(prefix + "COMMAND MENU 1", kGameFrames);
  for (int k = 1; k <= count; ++k)
    r.tap(kCross, prefix + "ATTACK " + std::to_string(k) + ": ITS TARGET") &&
        r.tap(kCross, k < count ? prefix + "COMMAND MENU " + std::to_string(k + 1) : down, kGameFrames);
}

// The town field's figure and its battle.
void follow_town_battle(ReadmePlayer& r) {
  r.step("the town field: the arrow keys walk; Z in front of the figure on the left talks to it");
  r.hold(kLeft, "BEFORE THE FIGURE", kPressFrames) && r.tap(kCross, "THE FIGURE TALKS");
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
  r.see("BACK IN THE FIELD", kGameFrames);
}

// The opening again, once the game went back to it: the movie skipped with a key this time.
void follow_opening_again(ReadmePlayer& r) {
  r.see("THE LOGOS AGAIN", kGameFrames);
  r.step("(any key skips the movie)");
  r.see("THE MOVIE AGAIN", kGameFrames) && r.tap(kCross, "THE MOVIE IS OVER");
  r.step("the title screen: Return (Start) until the menu is up");
  r.tap_until(kStart, "THE STORY LIST COMES IN AGAIN", 20) && r.see("THE STORY LIST AGAIN");
}

// The save point, the save, and the pause menu's way to the title.
void follow_save_and_quit(ReadmePlayer& r) {
  r.step("back in the field: walk up to the save point");
  r.hold(kUp, "AT THE SAVE POINT", kPressFrames);
  r.step("Z opens the memory card screen; it checks the card first, and once its slots are listed Z saves in the "
         "first slot and Z acknowledges the message");
  r.tap(kCross, "THE CARD SCREEN", kGameFrames) && r.tap(kCross, "THE SAVE MESSAGE", kGameFrames) &&
      r.tap(kCross, "THE FIELD AFTER THE SAVE", kGameFrames);
  r.step("C (Triangle) opens the pause menu");
  r.tap(kTriangle, "THE PAUSE MENU");
  r.step("Down six times to its last entry");
  for (int row = 1; row <= 6; ++row) r.tap(kDown, "THE PAUSE MENU'S ROW " + std::to_string(row));
  r.step("Z opens that page");
  r.tap(kCross, "THE SYSTEM PAGE");
  r.step("Up to its last row and Z asks whether to quit");
  r.tap(kUp, "THE SYSTEM PAGE'S LAST ROW") && r.tap(kCross, "THE QUIT QUESTION ON NO");
  r.step("Up to Yes and Z quits to the opening: the logos and the movie play again");
  r.tap(kUp, "THE QUIT QUESTION ON YES") && r.tap(kCross, "THE LOGOS AGAIN", kGameFrames);
  follow_opening_again(r);
}

// The title's Load, back to the town field's start.
void follow_load(ReadmePlayer& r) {
  r.step("Z on the main story once the list stands still");
  r.tap(kCross, "THE MAIN LIST AGAIN", kGameFrames);
  r.step("once the main list shows Z on its first entry, Load, opens the memory card screen; once its slots are "
         "listed, Z on the first slot asks whether to load it");
  r.tap(kCross, "THE LOAD SCREEN", kGameFrames) && r.tap(kCross, "THE LOAD QUESTION", kGameFrames);
  r.step("Z says yes and Z acknowledges the message: the town field comes in again, the hero at its start");
  r.tap(kCross, "THE LOAD MESSAGE", kGameFrames) && r.tap(kCross, "THE SAVED FIELD", kGameFrames);
}

void follow_main(ReadmePlayer& r) {
  follow_opening(r);
  follow_town_battle(r);
  follow_save_and_quit(r);
  follow_load(r);
  r.step("the street's enemy: from there walk left: the hero leaves at the picture's left side and the town is "
         "loaded again, with him at its lower right");
  r.hold(kLeft, "THE TOWN RELOADS", kPressFrames) && r.see("THE HERO WALKS FROM THE START", 0) &&
      r.see("THE TOWN AGAIN", kGameFrames);
  r.step("walk left again, to the picture's left edge: the hero goes to the town's other street, where an enemy walks "
         "up to him and touches him");
  r.hold(kLeft, "THE WAY TO THE STREET", kGameFrames) && r.see("THE HERO WALKS FROM THE LOWER RIGHT", 0);
  r.see("THE OTHER STREET", kGameFrames) && r.see("THE ENEMY TOUCHES HIM", kGameFrames);
  r.step("in its battle three attacks (Z and Z each) win");
  follow_attacks(r, "THE STREET'S ", 3, "THE STREET'S ENEMY IS DOWN");
  r.step("Z goes through the result and level-up screens and back to the street");
  r.tap_until(kCross, "BACK ON THE STREET", 40);
}

// The hero's HP when the red enemy's battle starts: all of it on a New Game's first walk, what the
// town's battle left him at the save.
constexpr int kHpOfANewGame = 60, kHpAtTheSave = 50;

// Up past the save point to the red enemy, `attacks` attacks and the game over.
void follow_lost_battle(ReadmePlayer& r, int hp, int attacks) {
  r.step("from the town field's start walk up past the save point to the field's far end: a red enemy that cannot "
         "be beaten attacks");
  r.hold(kUp, "THE RED ENEMY ATTACKS", kPressFrames);
  r.step("the battle opens with an extra turn of the hero's, then each of the enemy's turns takes 10 HP: he falls "
         "after attack " + std::to_string(attacks) + " (Z and Z each)");
  const int seen = r.see_number(kHeroHp, kGameFrames);
  if (r.ok()) {
    EXPECT_EQ(seen, hp) << "the hero's HP as the battle starts";
  }
  follow_attacks(r, "THE LOST BATTLE'S ", attacks, "THE HERO FALLS");
  r.step("the screen goes black for a few seconds, then the opening plays again (logos, movie)");
  r.see("THE BATTLE IS OVER", kGameFrames) && r.see("THE LOGOS AGAIN", kGameFrames) &&
      r.see("THE MOVIE AGAIN", kGameFrames) && r.see("THE MOVIE IS OVER", kGameFrames);
  r.step("and the title screen returns");
  r.tap_until(kStart, "THE STORY LIST COMES IN AGAIN", 20) && r.see("THE STORY LIST AGAIN");
}
void follow_lost_battle_new_game(ReadmePlayer& r) {
  follow_opening(r);
  r.step("a lost battle: from a New Game's first walk of the town field");
  follow_lost_battle(r, kHpOfANewGame, kAttacksFromNewGame);
}
void follow_lost_battle_loaded(ReadmePlayer& r) {
  follow_opening(r);
  follow_town_battle(r);
  follow_save_and_quit(r);
  follow_load(r);
  r.step("a lost battle: after the Load");
  follow_lost_battle(r, kHpAtTheSave, kAttacksFromTheSave);
}

void follow_card_game(ReadmePlayer& r) {
  follow_opening(r);
  r.step("the card game: on a New Game's first walk of the town field (before its battle), hold Down about a "
         "second, until the hero stands at the picture's lower edge, then hold Left into the picture's lower left "
         "corner: the free time ends and the evening's battle starts");
  r.hold(kDown, "THE FIELD'S NEAR SIDE", kPressFrames) && r.hold(kLeft, "THE FREE TIME ENDS", kPressFrames);
  r.step("three attacks (Z and Z each) win it");
  follow_attacks(r, "THE EVENING'S ", 3, "THE EVENING'S ENEMY IS DOWN");
  r.step("and the card game comes in: Z starts the round");
  r.see("THE CARDS ARE DEALT", kGameFrames) && r.tap(kCross, "THE CARDS MOVE");
  r.step("the cards swap places; the cursor comes up as soon as the swaps end, with no press: Left and Right move "
         "it and Z picks the card under it");
  // Right moves the cursor to the next card (from the last to the first), Left back, Right there
  // again, and Z picks the card under it: each move checked against the number of cards.
  r.see("THE CARDS HAVE MOVED", kGameFrames);
  const int count = r.see_number(kCardsNumber);
  const int first = r.see_number("THE CARD CURSOR ON ");
  if (!r.ok()) return;
  ASSERT_GT(count, 1) << "the card game has fewer than two cards to choose from";
  const int next = r.tap_number(kRight, "THE CARD CURSOR ON ");
  if (r.ok()) {
    EXPECT_EQ(next, (first + 1) % count) << "Right moved the card cursor from " << first << " of " << count;
  }
  r.tap(kLeft, card_cursor_line((next + count - 1) % count)) && r.tap(kRight, card_cursor_line(next)) &&
      r.tap(kCross, card_picked_line(next));
  r.step("Z goes through its messages and the card game ends");
  r.tap_until(kCross, "THE CARD GAME ENDED", 40);
  r.step("and the day goes on to the late night");
  r.see("THE LATE NIGHT", kGameFrames);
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

// Whether the key meant to skip the movie came while the movie played: the first read after the
// script said "THE MOVIE AGAIN" that saw Cross held (the only key the player presses then) was made
// in a frame whose update found the movie's task playing: at or after the flip at which the script
// saw it playing, before the one at which it saw it stopped. (The script reads the game's state at
// the pad read, before that frame's update.) On a loaded machine the movie can play out first.
struct SkipKey {
  uint32_t again = 0, runs = 0, stops = 0, key = 0;
  bool while_playing() const { return key != 0 && runs != 0 && runs <= key && key < stops; }
  std::string text() const {
    return "the movie's task from flip " + std::to_string(again) + ", playing from " + std::to_string(runs) +
           ", stopped at " + std::to_string(stops) + ", the key read at " + std::to_string(key);
  }
};
SkipKey skip_key(const std::string& log, const std::vector<TraceRow>& trace) {
  SkipKey k;
  k.again = flip_said(log, "THE MOVIE AGAIN");
  k.runs = flip_said(log, "THE MOVIE RUNS");
  k.stops = flip_said(log, "THE MOVIE STOPS");
  for (const TraceRow& r : trace)
    if (k.again && r.flip > k.again && (r.buttons & kCross.bit)) {
      k.key = r.flip;
      break;
    }
  return k;
}

// One playing of a movie, by its own pictures (the player's log of the game's picture requests):
// the highest picture number it handed out, and whether it played to its end.
struct Playing {
  int last_picture = -1;
  bool finished = false;
};
std::vector<Playing> playings(const std::string& movie_log) {
  std::vector<Playing> out;
  std::istringstream in(movie_log);
  long long before = -1;
  const std::string call = "^calls ([0-9]+) stat ([0-9]+)( frame index ([0-9]+) )?";
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> m;
    if (!text_contains(line, call, &m)) continue;
    const long long calls = std::stoll(m[1]);
    // (Each playing counts the game's calls from its start.)
    if (out.empty() || calls <= before) out.emplace_back();
    before = calls;
    if (!m[4].empty()) out.back().last_picture = std::max(out.back().last_picture, std::stoi(m[4]));
    out.back().finished = out.back().finished || m[2] == "3";
  }
  return out;
}

// The settings file the README has a player on a machine without a GPU write before the first run
// (its two lines, as the README gives them): the console's render size.
constexpr const char kNoGpuSettings[] = "[video]\nresolution = native:1\n";

// The README's roads, each a player run of its own: its name, what its screens say, the player's
// steps, and the settings file the run starts from (none: a first run with no settings file, a
// player with a GPU, whose run draws at the default render size).
struct Road {
  const char* name;
  std::string (*script)();
  void (*follow)(ReadmePlayer&);
  const char* settings;
};
constexpr Road kRoads[] = {
    {"main", main_script, follow_main, kNoGpuSettings},
    {"lost_battle", lost_battle_new_game_script, follow_lost_battle_new_game, nullptr},
    {"lost_battle_loaded", lost_battle_loaded_script, follow_lost_battle_loaded, kNoGpuSettings},
    {"card_game", card_game_script, follow_card_game, kNoGpuSettings},
};

// What a road's run came to.
struct RoadRun {
  std::string why_no_server;
  RunResult run{};
  std::string log, boxes, settings;
  bool through = false;
  std::map<uint16_t, int> presses;
  std::vector<TraceRow> trace;
  std::vector<Playing> movies;
  std::string log_path;
};

// One road from the opening to its end, on an X server of its own, in a fresh home; the player
// looks at the last screen a moment, then closes the window.
RoadRun play_road(const Road& road, const std::string& iso, RunLogs& logs) {
  RoadRun out;
  // A screen as small as the console's picture: the default window shrinks to it, and so does the
  // software renderer's work at the default render size, which four runs at once share with the
  // rest of a test run.
  OwnXServer server("640x480x24");
  if (!server.ok()) {
    out.why_no_server = server.why();
    return out;
  }
  TempDir home;
  out.run = player_run(
      home, iso, road.script(), road.settings ? road.settings : "", "",
      [&](Player& p) {
        ReadmePlayer r(p, road.name);
        road.follow(r);
        out.through = r.ok();
        out.presses = r.presses();
        p.wait_frames_after(now_ns(), 30);
        out.trace = read_trace(p.trace_path());
        if (!p.screen().close_window("Vantrel")) ADD_FAILURE() << road.name << ": no window to close";
      },
      // A first run of "./run.sh disc.iso" (after the settings file, when the road has one); no sound
      // device, since the null device's sound thread would take a core of its own in every run, and
      // the runs share the machine.
      // The movie player's log of the pictures it handed the game, which the test reads.
      PlayerMachine{server.display(), false, true, {{"QZPC_MOVIE_LOG", home.file("movie.log")}}});
  out.log = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.log"));
  out.boxes = read_file(home.file("zenity.log"));
  out.settings = read_file(home.file("data/Vantrel/DuskmereVell/vantrel.ini"));
  out.movies = playings(read_file(home.file("movie.log")));
  out.log_path = logs.write(std::string("test_game_readme_") + road.name, out.log);
  return out;
}

// The roads run at once, each on its own server (a player run waits on the game's real clock
// far more than it works).
TEST(TestGameReadme, TryItWithoutADiscAsWrittenRoadByRoad) {
  TempDir disc;
  const std::string iso = disc.file("disc.iso");
  const RunResult made = test_game_run::make_disc(iso);
  ASSERT_EQ(made.exit_code, 0) << made.err;

  RunLogs logs;
  std::vector<RoadRun> runs(std::size(kRoads));
  std::vector<std::thread> players;
  for (size_t i = 0; i < std::size(kRoads); ++i)
    players.emplace_back([&, i] { runs[i] = play_road(kRoads[i], iso, logs); });
  for (std::thread& t : players) t.join();

  for (size_t i = 0; i < std::size(kRoads); ++i) {
    const RoadRun& r = runs[i];
    SCOPED_TRACE(std::string("the road \"") + kRoads[i].name + "\" (its log: " + r.log_path + ")");
    ASSERT_EQ(r.why_no_server, "");
    EXPECT_TRUE(r.through) << "the README's steps did not get through";
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_NE(r.log.find("qzpc pad: window closed, exiting"), std::string::npos) << "the run did not end at the window's close";
    EXPECT_EQ(r.boxes, "") << "the run showed a box";
    EXPECT_NE(r.settings.find("iso = " + iso + "\n"), std::string::npos) << "the run did not remember the disc image:\n"
                                                                         << r.settings;
    // The README's settings file kept, and drawn at its render size, the console's; without it the
    // default (the window's size: the first run's window, shrunk to the screen's 640 x 480).
    if (kRoads[i].settings) {
      EXPECT_NE(r.settings.find("resolution = native:1\n"), std::string::npos) << r.settings;
      EXPECT_NE(r.log.find("qzgl: rendering 640x448 pixels"), std::string::npos) << "the frame's size";
    } else {
      EXPECT_NE(r.log.find("qzgl: rendering 640x480 pixels"), std::string::npos) << "the frame's size";
    }
    for (const char* bad : {"qzpc: TRAP", "qzpc: stopped", "CRASH", "no body yet"})
      EXPECT_EQ(r.log.find(bad), std::string::npos) << bad;
    // Every road starts the town field as a player's first run does: its first 3D views are
    // drawn before the field has set its view angle, through the view window the renderer's
    // start-up gave the main camera, which is never degenerate.
    EXPECT_NE(r.log.find("procedure start <f006_003>"), std::string::npos);
    EXPECT_EQ(r.log.find("degenerate camera"), std::string::npos)
        << r.log.substr(r.log.find("degenerate camera"), 100);
    if (!r.through) continue;
    // Every press the player made, the game saw once: none lost, none made two.
    for (const auto& [bit, count] : r.presses) {
      EXPECT_EQ(presses_seen(r.trace, bit), count) << "button 0x" << std::hex << bit;
    }
    // The first movie played to its end by itself; after the quit a key cut the next one short,
    // after a lost battle it played by itself again: compared by the movie's own pictures.
    const std::string name = kRoads[i].name;
    const bool quit = name == "main" || name == "lost_battle_loaded", lost = name.rfind("lost_battle", 0) == 0;
    ASSERT_EQ(r.movies.size(), 1u + quit + lost) << "the movie's playings";
    EXPECT_TRUE(r.movies[0].finished) << "the first movie did not play to its end";
    EXPECT_GT(r.movies[0].last_picture, 0);
    if (quit) {
      const SkipKey key = skip_key(r.log, r.trace);
      if (key.while_playing()) {
        EXPECT_FALSE(r.movies[1].finished) << "the key did not skip the movie: " << key.text();
        EXPECT_LT(r.movies[1].last_picture, r.movies[0].last_picture) << "the key did not skip the movie: " << key.text();
      } else {
        EXPECT_NE(key.key, 0u) << "the key meant to skip the movie was never read: " << key.text();
        std::printf("[ README     ] %s: the movie played out before the key reached the game (%s)\n", kRoads[i].name,
                    key.text().c_str());
        std::fflush(stdout);
      }
    }
    if (lost) {
      // (Its last pictures may be dropped to keep up with the clock on a loaded machine.)
      EXPECT_TRUE(r.movies.back().finished) << "the movie after the lost battle did not play out";
    }
  }
}

}  // namespace
