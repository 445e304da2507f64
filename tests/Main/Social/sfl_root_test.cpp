// The card game's shuffle root over the kernel's task system and stand-in engine memory, with
// recording stand-ins for its modules and services: creation and its module order, the per-frame
// and draw orders, the hand-over's start flag, the phases frame by frame (lay-out, tutorial, start,
// shuffle and its skip, selection, the pick with its rolls, the last-selection offer, registration,
// further rounds, the reward and the end), shut-down, and the round operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "../../Kernel/engine_standin.h"
#include "../../platform/guestlib/decimal_fixture.h"
#include "../dat_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Main/Battle/Result/br_root.h"
#include "Main/Social/sfl_ground.h"
#include "Main/Social/sfl_ground_fx.h"
#include "Main/Social/sfl_psel.h"
#include "Main/Social/sfl_result.h"
#include "Main/Social/sfl_root.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/update_rate.h"

namespace sfl_root_test {
namespace {

constexpr GuestAddress kTaskArena = 0x1800000;
constexpr uint32_t kTaskArenaSize = 640 * 1024;
// One node stands for every card: the one under the cursor and those the add calls return. Its
// fields decide what the root sees as the picked card.
constexpr GuestAddress kNode = 0x1C00000;          // the card under the cursor
constexpr GuestAddress kMessageData = 0x1C10000;   // the base archive's message data
constexpr GuestAddress kTutorial = 0x1C10100;      // tutorial file n at + 0x100 n
constexpr GuestAddress kScratchWork = 0x1C20000;   // a root work without a task pass

struct Rec {
  std::vector<std::string> log;
  // Since 0 is the default, each poll reports that nothing is pending, running or open. A state
  // machine with no answers set moves on at every pass, and a test sets an answer to hold it at
  // one step.
  std::map<std::string, int32_t> answer;  // poll results by name (0 when not given)
  std::deque<uint32_t> draws;             // the random generator's next values
  int32_t drawsTaken = 0;
  // The slot is the position in the vector. This list feeds only the root's stock calls; code that
  // reads the game data's stock needs the same ids planted there too.
  std::vector<int32_t> stock;             // hero stock ids by slot (-1 empty)
  std::map<int32_t, int32_t> flags, aux;
  std::vector<uint16_t> released;
  std::vector<int> asserts;
  std::vector<float> window;
  const int32_t* registered = nullptr;
  SflShuffleRate rate{};
  SflShuffleSpeed speed{};
  // The card set's tables.
  std::map<int32_t, std::array<uint8_t, 14>> semblans;  // base rows by id
  uint32_t scenario = 0;
  SflCardRankRow ranks[2] = {};  // the encounter uses row 1
  SflActionRows actions{};
  SflRewardRows rewards{};
  SflBlankRange range{};
  int8_t spans[16] = {};
  std::vector<int32_t> held;  // Semblan ids the reward holds
  int32_t cupUseful = 1;
  int32_t nodes = 0;
};
Rec& rec() {
  static Rec r;
  return r;
}
int32_t hero_ = 10;
std::string n(int64_t v) { return std::to_string(v); }
// Only a repeat of the last line is dropped, and only for window updates. Two equal updates with
// another line between them both stay. Each pass clears the log, so a window open for three passes
// still gives one line in each of them.
void note(const std::string& s) {
  // A message window that runs for several frames is one line.
  if (s.rfind("update ", 0) == 0 && !rec().log.empty() && rec().log.back() == s) return;
  rec().log.push_back(s);
}
// Looks the name up without inserting it, so asking does not change the map.
int32_t ask(const std::string& name) {
  auto it = rec().answer.find(name);
  return it == rec().answer.end() ? 0 : it->second;
}
// A draw from an empty queue gives 0 but is still counted. Tests can therefore leave trailing
// rolls unplanned and yet check through drawsTaken that no roll was added or lost.
uint32_t draw() {
  ++rec().drawsTaken;
  if (rec().draws.empty()) return 0;
  const uint32_t v = rec().draws.front();
  rec().draws.pop_front();
  return v;
}
// Turns a pointer into its distance from the root's work, which is what offsetof gives for the
// member. Expected lines can so name the block a module receives although the work's address is
// only known at run time. The work's global must already be set when this runs.
std::string offset(const void* p) { return n(qz_h2g(p) - sfl_root_work_global()); }
SflCardNode* node() { return qz_guest_ptr<SflCardNode>(kNode); }
SflRootWork* work() { return qz_guest_ptr<SflRootWork>(sfl_root_work_global()); }
void on_assert(const char* source, int line) {
  if (std::string(source) == "Main/Battle/Result/sfl_root") rec().asserts.push_back(line);
}

#define V(field) t.field = [] { note(#field); }
#define W(field) t.field = [](void* p) { note(std::string(#field " ") + offset(p)); }
#define P(field) t.field = [] { return static_cast<decltype(t.field())>(ask(#field)); }
#define Q(field) t.field = [] {}

SflRootCalls make_calls() {
  // The table starts with null pointers. A field added to SflRootCalls and used by the root needs
  // an entry here, or the first call through it goes to address 0.
  SflRootCalls t{};
  V(panel_open);
  W(gc_res_init); W(res_init); W(ground_init); W(panel_init); W(camera_init); W(script_init); W(reward_init);
  W(psel_init); W(psel_overlay_init); W(count_init); W(semblan_init);
  t.pose_init = [](GcPoseWork* p) {
    note("pose_init " + offset(p));
    gcPoseInit(p);
  };
  t.card_init = [](SflCardWork* p) { note("card_init " + offset(p)); };
  t.cursor_init = [](SflCursorWork* p) { note("cursor_init " + offset(p)); };
  V(semblan_shutdown); V(count_shutdown); V(reward_shutdown); V(psel_shutdown); V(psel_overlay_shutdown);
  V(cursor_shutdown); V(script_clear); V(card_shutdown); V(camera_shutdown);
  t.pose_shutdown = [] {
    note("pose_shutdown");
    gcPoseShutdown();
  };
  V(panel_close); V(panel_shutdown); V(ground_shutdown); V(gc_res_release); V(res_shutdown);
  // The per-frame updates are noted only with the "frame" answer set.
#define U(field) t.field = [] { if (ask("frame")) note(#field); }
  // These run at each pass, so logging them unconditionally would bury the lines of the phase.
  // Only the test of the frame order switches them on.
  U(gc_res_update); U(res_update); U(psel_update); U(reward_update); U(count_update); U(cursor_update);
  U(panel_update); U(pose_advance); U(pose_evaluate); U(camera_update); U(card_update); U(ground_update);
  U(semblan_update);
  // The draws likewise only with the "draws" answer set.
#define D(field) t.field = [] { if (ask("draws")) note(#field); }
  D(ground_draw); D(card_draw); D(count_draw); D(cursor_draw); D(reward_draw); D(psel_draw); D(panel_draw);
  V(res_request_ground); V(res_request_base); V(res_request_effect); V(res_request_tutorial);
  V(res_request_change_sprite);
  P(res_base_pending); P(res_ground_pending); P(res_effect_pending); P(res_tutorial_pending);
  P(res_change_sprite_pending);
  t.res_message_data = []() -> const void* { return qz_g2h(kMessageData); };
  t.res_tutorial_file = [](int32_t k) -> const void* { return qz_g2h(kTutorial + 0x100 * static_cast<uint32_t>(k)); };
  V(res_destroy_tutorial);
  V(ground_start_intro); P(ground_intro_running); V(ground_start_layout); P(ground_layout_running);
  V(ground_burst_a); V(ground_burst_b); P(ground_burst_a_running); P(ground_burst_b_running);
  V(panel_card_count); V(panel_result_a); V(panel_result_b); P(panel_animating); V(panel_clear);
  P(card_pending); V(card_begin_render); V(card_end_render); V(card_reset); V(card_layout); P(card_layout_running);
  P(card_busy); V(card_skip); P(card_skip_running); V(card_start_selection); V(card_stop_selection); V(card_lock);
  // The node is returned unless the answer "no card" is set, so phases that need a card under the
  // cursor find one by default.
  t.card_current = []() -> SflCardNode* { return ask("no card") ? nullptr : node(); };
  V(card_reveal); V(card_quiet_reveal); V(card_spin); P(card_spin_running); V(card_return); P(card_return_running);
  t.card_marker = [](SflCardNode* k) { return static_cast<int32_t>(k->flags & kSflNodeMarker); };
  t.card_shining = [](SflCardNode* k) { return static_cast<int32_t>(k->flags & kSflNodeShining); };
  V(script_start); V(script_dispatch); P(script_running); V(cursor_start); V(cursor_hide); V(count_start);
  V(count_fade_out); P(count_active); V(reward_start); P(reward_active);
  // Keeps the pointer as well as the log line, so that a test can check that the root passes the
  // node's own words and not a copy.
  t.reward_register = [](const int32_t* e) {
    note("reward_register");
    rec().registered = e;
    return 1;
  };
  V(reward_clear_suits);
  t.reward_released = [](uint16_t* ids, int32_t* count) {
    *count = static_cast<int32_t>(rec().released.size());
    for (size_t i = 0; i < rec().released.size(); ++i) ids[i] = rec().released[i];
  };
  // Leaves the state where the real round builder leaves it, at 1. Without that the phases after
  // creation would not start.
  t.build_round = [](KwlnTask*) {
    note("build_round");
    work()->state = 1;
  };
  // Mirrors what the real shuffle builder leaves behind, the built flag and state 7, without
  // writing any script commands.
  t.build_shuffle = [] {
    note("build_shuffle");
    work()->flags |= kSflRootShuffleBuilt;
    work()->state = 7;
  };
  // The real message code runs here. It sets state 17 and the pending flag, and the registration
  // phase depends on both.
  t.card_message = [](KwlnTask* task) {
    note("card_message");
    func_001f4750(task);
  };
  // The name includes the round, so a test gives a chance to one round only; the others answer 0
  // and cannot win.
  t.double_chance = [](int32_t round) { return ask("chance " + n(round)); };
  t.window_open = [](const void* f) {
    note("window_open " + n(qz_h2g(f)));
    return 1;
  };
  t.window_message = [](int32_t m) {
    note("message " + n(m));
    return 1;
  };
  t.window_choice = [](int32_t m) {
    note("choice " + n(m));
    return 1;
  };
  t.window_update = [](int32_t close) { note("update " + n(close)); };
  P(window_state);
  t.window_close = [](int32_t close) {
    note("close " + n(close));
    return 1;
  };
  t.window_destroy = [] {
    note("window_destroy");
    return 1;
  };
  P(window_latch); P(window_get_choice);
  t.window_value = [](int32_t slot, int32_t kind, int32_t v) { note("value " + n(slot) + " " + n(kind) + " " + n(v)); };
  t.window_string = [](int32_t slot, const char* s) { note("string " + n(slot) + " " + s); };
  t.assist_open = [](const void* f) { note("assist_open " + n(qz_h2g(f))); };
  t.assist_message = [](int32_t m) { note("assist_message " + n(m)); };
  t.cue = [](int32_t a, int32_t b, int32_t c, int32_t d) { note("cue " + n(a) + " " + n(b) + " " + n(c) + " " + n(d)); };
  t.view_window = [](const float* w) { rec().window = {w[0], w[1]}; };
  t.near_clip = [](float d) { note("near_clip " + n(static_cast<int64_t>(d))); };
  V(request_misc_texture);
  t.camera_init_node = [](void* k) { note("camera_init_node " + offset(k)); };
  t.camera_register_node = [](int32_t id, void* k) { note("camera_register_node " + n(id) + " " + offset(k)); };
  t.camera_position_pose = [](void*, GcPose* p) { note("camera_position_pose " + offset(p)); };
  t.camera_target_pose = [](void*, GcPose* p) { note("camera_target_pose " + offset(p)); };
  t.camera_set_camera = [](void*, void*) { note("camera_set_camera"); };
  t.camera_activate = [](int32_t id) { note("camera_activate " + n(id)); };
  t.random = draw;
  t.get_flag = [](int32_t f) { return rec().flags[f]; };
  t.set_flag = [](int32_t f, int32_t v) {
    note("set_flag " + n(f) + " " + n(v));
    rec().flags[f] = v;
  };
  t.get_aux = [](int32_t k) { return rec().aux[k]; };
  t.set_aux = [](int32_t k, int32_t v) { rec().aux[k] = v; };
  t.hero_level = [] { return hero_; };
  t.stock_count = [] { return static_cast<int32_t>(rec().stock.size()); };
  t.stock_id = [](int32_t slot) { return rec().stock[static_cast<size_t>(slot)]; };
  t.stock_remove = [](int32_t id) { note("stock_remove " + n(id)); };
  t.semblan_name = [](int32_t id) -> const char* { return id == 46 ? "Pyxie" : "other"; };
  P(card_root_count);
  V(card_prepare);
  t.shuffle_rate = [](int32_t) -> const SflShuffleRate* { return &rec().rate; };
  t.shuffle_speed = [](int32_t) -> const SflShuffleSpeed* { return &rec().speed; };
  // Ids that no test has planted have no row. The round builder gets null for them and has to pass
  // over them.
  t.semblan_row = [](int32_t id) -> const uint8_t* {
    auto it = rec().semblans.find(id);
    return it == rec().semblans.end() ? nullptr : it->second.data();
  };
  t.encounter_card_set = [](int32_t) { return 1; };
  t.scenario_mode = [] { return rec().scenario; };
  t.rank_rows = []() -> const SflCardRankRow* { return rec().ranks; };
  t.action_rows = []() -> const SflActionRows* { return &rec().actions; };
  t.reward_rows = []() -> const SflRewardRows* { return &rec().rewards; };
  t.blank_ranges = []() -> const SflBlankRange* { return &rec().range; };
  t.span_weights = []() -> const int8_t* { return rec().spans; };
  // Takes the id from the low 16 bits of the card's second word, as the real query does, and
  // answers how often it is in the held list.
  t.reward_has = [](const int32_t* card) {
    const int32_t id = static_cast<int16_t>(card[1] & 0xFFFF);
    return static_cast<int32_t>(std::count(rec().held.begin(), rec().held.end(), id));
  };
  t.cup_useful = [](int32_t) { return rec().cupUseful; };
  // Each add call returns the same shared node. The cards of a round can be told apart only by the
  // log, and marking or shining one leaves a line but sets no flag on the node.
  t.add_semblan = [](int16_t id) {
    note("add_semblan " + n(id));
    return node();
  };
  t.add_suit = [](int32_t suit, int32_t value) {
    note("add_suit " + n(suit) + " " + n(value));
    return node();
  };
  t.add_blank = [] {
    note("add_blank");
    return node();
  };
  t.mark = [](SflCardNode*) { note("mark"); };
  t.shine = [](SflCardNode*) { note("shine"); };
  V(finish_streams);
  t.suit_name = [](int32_t suit) -> const char* {
    // Suit numbers follow this order: 0 Sword, 1 Coin, 2 Wand, 3 Cup. The blank ranges used by the
    // card tests list the suits in a different order.
    static const char* names[4] = {"Sword", "Coin", "Wand", "Cup"};
    return suit >= 0 && suit < 4 ? names[suit] : "";
  };
  return t;
}
const SflRootCalls kRec = make_calls();

// Only the lines that start with one of the prefixes.
std::vector<std::string> only(const std::vector<std::string>& log, std::initializer_list<const char*> prefixes) {
  // Keeps the log's order, whatever the order of the prefixes. Leaving the inner loop at the first
  // match keeps a line from being taken twice when two prefixes fit it.
  std::vector<std::string> out;
  for (const std::string& s : log)
    for (const char* p : prefixes)
      if (s.rfind(p, 0) == 0) {
        out.push_back(s);
        break;
      }
  return out;
}
using Lines = std::vector<std::string>;

class SflRoot : public dat_test::DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    // The kernel's state lives in guest memory and would outlast a test. It is cleared, and the
    // pads with it, before the heap is set up and the first task is made.
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    H_Malloc_Init(qz_g2h(kTaskArena), kTaskArenaSize);
    // One tick per pass, so that a pass counts as one frame. The frame numbers expected further
    // down rest on it.
    qz_dt_ticks = 1;
    engine_standin::install();
    // The record is replaced before the observer and the calls are installed, so nothing from an
    // earlier test can end up in this one's log or assert list.
    rec() = Rec{};
    hero_ = 10;
    std::memset(node(), 0, sizeof(SflCardNode));
    Q_AssertObserve(on_assert);
    sflRootUseCalls(&kRec);
  }
  void TearDown() override {
    // Tests that destroy the task themselves set task_ to null first, so this line does not touch
    // it again. The passes after it let the kernel finish the destruction while the calls are
    // still installed, since the shut-down goes through them.
    if (task_ && kwlnTaskExists(task_)) kwlnTaskDestroyWithHierarchy(task_);
    for (int i = 0; i < 4; ++i) kwlnTaskMain();
    sflRootUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    DatTest::TearDown();
  }
  void create(int32_t encounter = 321) {
    // The last two numbers are the highest and the average level, 14 and 11, and come back in
    // highestLevel and averageLevel. The encounter is the one part that tests vary, because it
    // selects the mode.
    hand_ = BrRootHandOver{1, encounter, 3, 14, 11};
    task_ = brRootCreateShuffleRootTask(&hand_);
    ASSERT_NE(task_, nullptr);
    // The global holds the work's address only once the task exists, so the pointer is taken here
    // and is good until the task is destroyed.
    w_ = work();
  }
  // One kernel pass; what was logged during it and the game printf's lines.
  Lines pass() {
    // The log is cleared first, so the result holds this pass alone, and lines from calls made
    // between two passes are lost unless read before. Standard output can have only one capture at
    // a time: a test must not hold its own across a pass, though it may capture standard error.
    rec().log.clear();
    testing::internal::CaptureStdout();
    kwlnTaskMain();
    stdout_ = testing::internal::GetCapturedStdout();
    return rec().log;
  }
  // Port 0 as the pad service leaves it for the next pass.
  static void press(uint16_t pressed, uint16_t held = 0) {
    // Writes the work pads and not the ones the code reads; the kernel pass carries the words
    // over. Buttons set here therefore take effect in the next pass, and a test calls this again
    // with 0 to let go.
    auto* p = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
    p->pressed = pressed;
    p->held = held;
  }
  // The card game created, handed over and in the given state, with the first frame behind it.
  void at(int32_t state, int32_t round = 0) {
    // The pass lets the new root spend its first frame in state 1, where it waits because the
    // start flag is still 0. Only then is the state forced. Since no hand-over is made, a test
    // that starts in state 1 has to set startFlag itself.
    create();
    pass();
    w_->state = state;
    w_->round = round;
    w_->flags &= ~kSflRootFirstFrame;
  }
  void card(int32_t kind, uint32_t flags = 0, int32_t a = 0, int32_t b = 0) {
    node()->kind = kind;
    node()->flags = flags;
    node()->valueA = a;
    node()->valueB = b;
  }

  BrRootHandOver hand_{};
  KwlnTask* task_ = nullptr;
  SflRootWork* w_ = nullptr;
  std::string stdout_;
};

// ---- A whole card game ----

TEST_F(SflRoot, ACardGameRunsFromTheHandOverThroughOneRoundToItsEnd) {
  create();
  card(kSflCardSuit, 0, 1, 4);
  // Key 56 is the pick counter's target. With a target of 30 the counter only steps up, and the
  // pick takes no random draw for it.
  rec().aux[56] = 30;
  std::vector<int32_t> states;
  Lines steps;
  const auto run = [&](int passes) {
    for (int i = 0; i < passes; ++i) {
      // Records a state only when it differs from the last one, and only as it stands at the end
      // of a pass. A state entered and left within one pass would not appear in the list.
      for (const std::string& l : only(pass(), {"build_", "card_message", "reward_register", "reward_start"}))
        steps.push_back(l);
      if (states.empty() || states.back() != w_->state) states.push_back(w_->state);
    }
  };
  // Two passes without the hand-over show that the game stays in state 1. The three after it go
  // through 2 to 3, where the root waits for a button.
  run(2);
  func_001f30f0(task_);  // the result screen hands over
  run(3);
  press(0x40);  // the player starts the round
  run(1);
  press(0);
  run(3);  // the script ends at once; the selection starts
  press(0x40);  // the pick
  run(1);
  press(0);
  // One pass clears the pending message, the next registers the card and starts the reward in
  // state 22, the third moves to 23 and the fourth ends in state 0. With fewer passes the running
  // flag would still be set.
  run(4);  // message, registration, reward, end
  EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 7, 8, 10, 11, 17, 22, 23, 0}));
  EXPECT_EQ(steps, (Lines{"build_shuffle", "card_message", "reward_register", "reward_start"}));
  EXPECT_EQ(func_001f30b0(task_), 0);
  EXPECT_EQ(w_->round, 0);
}

// ---- A whole card game with the real reward and Semblan selection ----

// The root's stand-ins with the reward and the selection (and its overlay) in their place; the
// reward's and the selection's own neighbours report into the same log.
SflRootCalls whole_game_calls() {
  SflRootCalls t = make_calls();
  // Replaces the log-only reward by the real functions. Those whose order matters to the tests,
  // the start and the registration, keep a log line around the real call.
  t.reward_init = brRewardInit;
  t.reward_shutdown = brRewardShutdown;
  t.reward_update = brRewardUpdate;
  t.reward_draw = brRewardDraw;
  t.reward_start = [] {
    note("reward_start");
    brRewardStart();
  };
  t.reward_active = brRewardIsActive;
  t.reward_register = [](const int32_t* e) {
    note("reward_register");
    return brRewardRegisterEntry(e);
  };
  t.reward_clear_suits = sflResult001f9630;
  t.reward_released = sflResult001f9770;
  t.reward_has = brRewardHasEntry;
  t.cup_useful = brRewardCupCardIsUseful;
  t.psel_init = sflPselInit;
  t.psel_shutdown = sflPselShutdown;
  t.psel_update = sflPselUpdate;
  t.psel_draw = sflPselDraw;
  t.psel_overlay_init = sflPselOverlayInit;
  t.psel_overlay_shutdown = sflPselOverlayShutdown;
  return t;
}
const SflRootCalls kWholeGame = whole_game_calls();

BrRewardFlowCalls reward_flow() {
  BrRewardFlowCalls c{};
  c.request_suit = [](int32_t, int32_t) { note("request texture"); };
  c.request_semblan = [](int32_t) { note("request texture"); };
  // The polls for textures and returning cards answer 0 at once, so the reward does not wait for
  // files or movement and the pass counts of the tests stay small.
  c.textures_pending = [] { return 0; };
  c.cards_return = [] { note("cards return"); };
  c.cards_returning = [] { return 0; };
  c.cards_reset = [] {};
  c.cards_end_render = [] {};
  c.set_up_card = [](BrRewardEntry*) {};
  c.turn_card = [](BrRewardEntry*) {};
  c.place_card = [](BrRewardEntry*, float) {};
  c.move_card = [](BrRewardEntry*, float) {};
  c.show_card = [](BrRewardEntry*, int32_t) {};
  c.message_data = []() -> const void* { return qz_g2h(kMessageData); };
  c.window_open = [](void* f) {
    note("window_open " + n(qz_h2g(f)));
    return 1;
  };
  c.window_message = [](int32_t m) {
    note("message " + n(m));
    return 1;
  };
  c.window_update = [](int32_t close) { note("update " + n(close)); };
  c.window_state = [] { return ask("window_state"); };
  c.window_close = [](int32_t close) {
    note("close " + n(close));
    return 1;
  };
  c.window_destroy = [] {
    note("window_destroy");
    return 1;
  };
  c.window_string = [](int32_t slot, const char*) { note("string " + n(slot)); };
  c.window_value = [](int32_t slot, int32_t, int32_t v) { note("value " + n(slot) + " " + n(v)); };
  // No script process is made: the start gives null and the trace answers 2 each time. The reward
  // has to come to its end without a script.
  c.script_start = [](void*, uint32_t) -> ScrProcessRecord* { return nullptr; };
  c.script_trace = [](ScrProcessRecord*) { return 2; };
  c.packs_loaded = [] { return 1; };
  c.destroy_archives = [] { note("destroy archives"); };
  // These entries lead into the real selection, so the reward and the selection run together: the
  // won Semblan goes in here, and the kept and released ones come back through the queries below.
  c.psel_add = sflPselAddIncomingSemblan;
  c.psel_open = [] {
    note("psel open");
    sflPselOpen();
  };
  c.psel_running = func_002168a0;
  c.psel_kept = func_00217410;
  c.psel_released = func_002174d0;
  c.psel_close = [] {
    note("psel close");
    sflPselClose();
  };
  c.cup_create = [] { return GuestAddress{0}; };
  c.cup_place = [](GuestAddress) {};
  c.cup_destroy = [](GuestAddress) {};
  c.equip_rolled = [](int32_t, DatEquipEntry*) { return 1; };
  c.equip_ranked = [](int32_t, int32_t, int32_t, DatEquipEntry*) { return 1; };
  c.cue = [](int32_t a, int32_t b, int32_t cc, int32_t d) { note("cue " + n(a) + " " + n(b) + " " + n(cc) + " " + n(d)); };
  c.random = draw;
  return c;
}
const BrRewardFlowCalls kRewardFlow = reward_flow();

SflPselCalls psel_calls() {
  SflPselCalls c{};
  // Reads the pads as the kernel pass has left them, while the tests write the work pads. A button
  // so needs a pass before the selection can see it.
  c.pad = []() -> const HPadRecord* { return qz_guest_ptr<HPadRecord>(kwln::kPads); };
  c.cue = [](int32_t k) { note("psel cue " + n(k)); };
  c.window_message = [](int32_t m) {
    note("message " + n(m));
    return 1;
  };
  c.window_choice = [](int32_t m) {
    note("choice " + n(m));
    return 1;
  };
  c.window_update = [](int32_t close) { note("update " + n(close)); };
  c.window_state = [] { return ask("window_state"); };
  c.window_close = [](int32_t close) {
    note("close " + n(close));
    return 1;
  };
  c.window_latch = [] { return ask("window_latch"); };
  c.window_get_choice = [] { return ask("window_get_choice"); };
  c.window_string = [](int32_t slot, const char*) { note("string " + n(slot)); };
  c.preview_load = [](int32_t) {};
  c.preview_loading = [] { return 0; };
  c.preview_fading = [] { return 0; };
  c.preview_exit = [] {};
  c.preview_set = [](int32_t) {};
  c.preview_destroy = [] {};
  // The list logic is the real one, so cursor moves in a test come from the pad and not from a
  // planted answer.
  c.list_update = bpListUpdate;
  c.text_create = [](const char*, uint8_t, uint8_t) { return GuestAddress{0}; };
  c.text_position = [](GuestAddress, int32_t, int32_t) {};
  c.text_color = [](GuestAddress, uint32_t) {};
  c.text_depth = [](GuestAddress, float) {};
  c.text_draw = [](GuestAddress, int32_t) { return 0; };
  c.text_release = [](GuestAddress) { return GuestAddress{0}; };
  c.font_set = [](uint16_t) { return uint16_t{0}; };
  c.font_clear = [](uint16_t) { return uint16_t{0}; };
  c.render_state = [](uint32_t, uint32_t) {};
  c.gs_state = [](int32_t, uint32_t) { return 0; };
  c.triangle = [](SgIm2DVertex*, int32_t, int32_t, int32_t, int32_t) { note("psel triangle"); };
  return c;
}
const SflPselCalls kPselCalls = psel_calls();
const SflPselOverlayCalls kOverlayCalls = {[](uint32_t, uint32_t) {}, [](int32_t, uint32_t) { return 0; },
                                           [](SgIm2DVertex*, int32_t, int32_t, int32_t, int32_t) {}};

class SflRootWholeGame : public SflRoot {
 protected:
  void SetUp() override {
    SflRoot::SetUp();
    std::memset(&datGameData(), 0, sizeof(DatGameData));
    // The hero holds 4 Semblans in a stock of 4, Semblan 5 equipped.
    const uint16_t held[4] = {5, 11, 12, 13};
    // The stock is planted twice because two readers use different sources: the selection looks at
    // the game data, while the root asks through its stock calls, which read the record. If the
    // two disagreed, the root could remove an id that the selection never offered.
    for (int slot = 0; slot < 4; ++slot) {
      datGameData().stock[slot].flags = 1;
      datGameData().stock[slot].id = held[slot];
      datGameData().stock[slot].level = 12;
      rec().stock.push_back(held[slot]);
    }
    datGameData().equippedStockSlot = 0;
    // The base SetUp has installed the log-only table. It is replaced before a task exists, so
    // that creation already runs the real modules and shut-down meets the same ones.
    sflRootUseCalls(&kWholeGame);
    brRewardUseFlowCalls(&kRewardFlow);
    brRewardUseScriptImage(nullptr, 0);
    sflPselUseCalls(&kPselCalls);
    sflPselOverlayUseCalls(&kOverlayCalls);
  }
  void TearDown() override {
    SflRoot::TearDown();  // destroys the task: the modules shut down through the calls above
    sflGroundFxUseCalls(nullptr);
    sflPselOverlayUseCalls(nullptr);
    sflPselUseCalls(nullptr);
    brRewardUseScriptImage(nullptr, 0);
    brRewardUseFlowCalls(nullptr);
  }
};

// Stock is full with four Semblans and 46 is won. The equipped Semblan 5 cannot be given up, so
// the list shows the incoming one and three others. Giving up 11 leaves three held plus one new,
// which fits again. The stock itself loses 11 only when the root ends the game.
TEST_F(SflRootWholeGame, AWonSemblanFindsTheStockFullOpensTheSelectionAndTheReleasedOneLeavesTheStockAtTheEnd) {
  create();
  card(kSflCardSemblan, 0, 46, 0);
  rec().aux[56] = 30;
  std::vector<int32_t> states;
  Lines log;
  const auto run = [&](int passes) {
    for (int i = 0; i < passes; ++i) {
      for (const std::string& l : pass()) log.push_back(l);
      if (states.empty() || states.back() != w_->state) states.push_back(w_->state);
    }
  };
  // This capture of standard error spans all the passes. That works because each pass captures
  // standard output only, which is held separately.
  testing::internal::CaptureStderr();
  run(2);
  func_001f30f0(task_);  // the result screen hands over
  run(3);
  press(0x40);  // the player starts the round
  run(1);
  press(0);
  run(3);  // the script ends at once; the selection starts
  press(0x40);  // the pick
  run(1);
  press(0);
  run(5);  // message, registration, reward: its Semblan message, then the selection opens
  const SflPselWork* psel = qz_guest_ptr<SflPselWork>(qz_h2g(w_->psel));
  ASSERT_TRUE(func_002168a0());
  EXPECT_EQ(psel->displayCount, 4);  // 46 incoming, then 11, 12, 13
  // The screen reads the pad's repeat word.
  const auto repeat = [](uint16_t buttons) { qz_guest_ptr<HPadRecord>(kwln::kWorkPads)->repeat = buttons; };
  run(6);  // the list fades in
  // The repeat word is set for exactly one pass and cleared again. Left in place, it would move
  // the cursor on in the passes that follow.
  repeat(kPadDown);
  run(1);
  repeat(0);
  EXPECT_EQ(psel->list.cursor, 1);
  run(1);
  // The cursor stands on index 1, and index 0 is the incoming Semblan, so Cross asks about 11. The
  // question's answer is 0, the default of the map, which means yes.
  repeat(kPadCross);  // the question for 11
  run(1);
  repeat(0);
  run(2);  // yes (choice 0): 11 released, 3 + 1 fits the stock
  EXPECT_EQ(psel->displayCount, 3);
  run(16);  // the overlay closes; the reward announces the released and the added Semblan and ends
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(w_->state, 0);
  EXPECT_FALSE(w_->flags & kSflRootRunning);
  EXPECT_EQ(func_001f30b0(task_), 0);
  // The log spans the whole game, so the order across modules is checked: the card is registered
  // and the reward started before the selection opens, the selection closes before the released
  // and added Semblans are announced, and the stock changes last.
  EXPECT_EQ(only(log, {"reward_", "message", "psel open", "psel close", "choice", "window_destroy", "window_open",
                       "stock_remove"}),
            (Lines{"window_open " + n(kMessageData), "message 1", "reward_register", "reward_start", "message 9", "psel open", "message 46",
                   "choice 48", "message 47", "psel close", "message 14", "message 16", "window_destroy",
                   "window_open " + n(kMessageData), "stock_remove 11"}));
  uint16_t ids[8] = {};
  int32_t count = 0;
  sflResult001f9800(ids, &count);  // what the result screen adds to the stock
  ASSERT_EQ(count, 1);
  EXPECT_EQ(ids[0], 46);
  EXPECT_EQ(brRewardIsActive(), 0);
  EXPECT_NE(said.find("jqpc: card game closing script: its place in the executable's data is not known; using no script"),
            std::string::npos);
}

// The whole game with the card table ground in its place too: its bursts start, run and draw.
SflRootCalls whole_game_with_ground_calls() {
  // Builds on the table with the real reward and selection and swaps in the ground. The two burst
  // starts keep their log line, so a test can find the point from which the ground's rolls begin.
  SflRootCalls t = whole_game_calls();
  t.ground_init = sflGroundInit;
  t.ground_shutdown = sflGroundShutdown;
  t.ground_update = sflGroundUpdate;
  t.ground_draw = sflGroundDraw;
  t.ground_burst_a = [] {
    note("ground_burst_a");
    func_0023ca10();
  };
  t.ground_burst_b = [] {
    note("ground_burst_b");
    func_0023cda0();
  };
  t.ground_burst_a_running = sflGround0023cd50;
  t.ground_burst_b_running = sflGround0023d0e0;
  return t;
}
const SflRootCalls kWholeGameWithGround = whole_game_with_ground_calls();

TEST_F(SflRootWholeGame, AWonDoubleBurstsOnTheTableAndTheDeclinedFurtherRoundTakesTheReward) {
  // The ground's rolls come from the same generator as the round's.
  SflGroundFxCalls fx = sflGroundFxOwnCalls();
  // Ground and root draw from the same queue. The extra line marks which draws belong to the
  // ground, so the 14 rolls of a burst can be counted apart from those of the root.
  fx.random = [] {
    note("roll");
    return draw();
  };
  sflGroundFxUseCalls(&fx);
  sflRootUseCalls(&kWholeGameWithGround);
  rec().flags[4888] = 1;  // the double rolls
  create();
  card(kSflCardSuit, 0, 2, 1);  // a Wand card of value 1
  rec().aux[56] = 30;
  const auto run = [&](int passes) {
    Lines log;
    for (int i = 0; i < passes; ++i)
      for (const std::string& l : pass()) log.push_back(l);
    return log;
  };
  run(2);
  func_001f30f0(task_);
  run(3);
  press(0x40);
  run(1);
  press(0);
  run(3);
  // The pick: the double roll wins (139 % 100 < the chance); the message, then the registration.
  rec().answer["chance 0"] = 50;
  // 139 % 100 is 39, which is below the chance of 50, so the double is won. That uses up the
  // queue, and the rolls of the burst after it read 0.
  rec().draws = {139};
  press(0x40);
  run(1);
  press(0);
  const int32_t rollsBefore = rec().drawsTaken;
  // Registration, then burst A with result panel A: its seven columns take two values each.
  Lines log = run(3);
  EXPECT_EQ(w_->state, 19);
  EXPECT_EQ(std::count(log.begin(), log.end(), "ground_burst_a"), 1);
  SflGroundWork* ground = sflGroundWork();
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->mode, kSflGroundBurstA);
  const auto burst = std::find(log.begin(), log.end(), "ground_burst_a");
  EXPECT_EQ(std::count(burst, log.end(), "roll"), 14 + 0);  // no other roll this pass
  EXPECT_GE(rec().drawsTaken - rollsBefore, 14);
  EXPECT_TRUE(sflGround0023cd50());
  // The root waits the burst's 30 counted frames; the streaks and bands run and draw meanwhile.
  int waited = 0;
  // The upper bound of 40 only keeps a burst that never ends from hanging the test. The exact
  // count is checked below: 30 counted frames and one more pass in which the root sees that the
  // burst is over.
  while (w_->state == 19 && waited < 40) {
    run(1);
    ++waited;
  }
  EXPECT_EQ(waited, 31);
  EXPECT_FALSE(sflGround0023cd50());
  // The second band pair shows from the first update, the third only after 41.
  EXPECT_EQ(ground->flags & (kSflGroundBandPair2Hidden | kSflGroundBandPair3Hidden), kSflGroundBandPair3Hidden);
  EXPECT_EQ(ground->streaks[0].streaks[0].v[0].a, 89.0f);  // the streaks' alpha from frame 30
  // The player declines the further round (choice 1): the reward grants the Wand card.
  rec().answer["window_get_choice"] = 1;
  const SflStatRow& row = func_00209cc0()[1];
  int32_t before = 0;
  // The row holds pairs of weight and result. The sum of the first five weights is the smallest
  // roll that passes all five pairs and lands on the sixth, whose result is values[11]. Computing
  // the roll from the table keeps the test valid when the weights change.
  for (int k = 0; k < 5; ++k) before += row.values[2 * k];
  rec().draws = {static_cast<uint32_t>(before)};
  testing::internal::CaptureStderr();
  log = run(8);
  // Ends the capture and drops the text. Nothing on standard error is checked in this test.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(only(log, {"reward_start", "message 30", "window_destroy", "stock_remove"}),
            (Lines{"reward_start", "message 30", "window_destroy"}));
  EXPECT_EQ(brRewardGetExpPercent(), row.values[11]);
  EXPECT_EQ(w_->state, 0);
  EXPECT_FALSE(w_->flags & kSflRootRunning);
}

// ---- Creation, order of the modules, shut-down ----

TEST_F(SflRoot, CreationMakesTheTaskAndItsDrawTasksAndInitialisesTheModulesInOrderOnTheirBlocks) {
  // Creation calls each init with its own block of the work, and the round is built only after the
  // last module. The expected lines compare offsets, so a module handed its neighbour's block
  // fails even when the order is right.
  create();
  const auto at = [](size_t off) { return n(static_cast<int64_t>(off)); };
  EXPECT_EQ(rec().log, (Lines{"gc_res_init " + at(offsetof(SflRootWork, gcRes)),
                              "res_init " + at(offsetof(SflRootWork, res)),
                              "ground_init " + at(offsetof(SflRootWork, ground)),
                              "panel_init " + at(offsetof(SflRootWork, panel)), "panel_open",
                              "pose_init " + at(offsetof(SflRootWork, pose)),
                              "camera_init " + at(offsetof(SflRootWork, camera)),
                              "card_init " + at(offsetof(SflRootWork, card)),
                              "script_init " + at(offsetof(SflRootWork, script)),
                              "cursor_init " + at(offsetof(SflRootWork, cursor)),
                              "reward_init " + at(offsetof(SflRootWork, reward)),
                              "psel_init " + at(offsetof(SflRootWork, psel)),
                              "psel_overlay_init " + at(offsetof(SflRootWork, pselOverlay)),
                              "count_init " + at(offsetof(SflRootWork, count)),
                              "semblan_init " + at(offsetof(SflRootWork, semblan)), "build_round"}));
  EXPECT_EQ(std::string(task_->name), "shuffle root");
  EXPECT_EQ(task_->work, sfl_root_work_global());
  const KwlnTask* d0 = qz_guest_ptr<KwlnTask>(w_->drawTask0);
  const KwlnTask* d1 = qz_guest_ptr<KwlnTask>(w_->drawTask1);
  EXPECT_EQ(std::string(d0->name), "shuffle root draw 0");
  EXPECT_EQ(std::string(d1->name), "shuffle root draw 1");
  // The draws run in two tasks of their own, with two priorities, and not in the root's update.
  EXPECT_EQ(d0->priority, 4207u);
  EXPECT_EQ(d1->priority, 6310u);
  EXPECT_EQ(rec().window, (std::vector<float>{0.6666667f, 0.5f}));
  EXPECT_EQ(w_->flags, kSflRootRunning | kSflRootFirstFrame);
  EXPECT_EQ(w_->state, 1);
  EXPECT_EQ(w_->round, 0);
  EXPECT_EQ(w_->startFlag, 0);
  EXPECT_EQ(w_->highestLevel, 14);
  EXPECT_EQ(w_->averageLevel, 11);
  EXPECT_EQ(w_->encounter, 321);
  // The battle result reads the running flag through the task.
  EXPECT_EQ(func_001f30b0(task_), 1);
}

// Encounter 468 gives mode 0. Encounter 469 gives mode 1 as long as the stock lacks Semblan 46,
// and mode 2 once it is held: stock 3, 14 gives 1, stock 3, 46 gives 2. Other encounters give 2,
// with the neighbouring 470 as the boundary case.
TEST_F(SflRoot, TheModeComesFromTheEncounterAndTheHerosStock) {
  struct Case {
    int32_t encounter;
    std::vector<int32_t> stock;
    int32_t mode;
  } cases[] = {{468, {}, 0}, {469, {}, 1}, {469, {3, 14}, 1}, {469, {3, 46}, 2}, {321, {}, 2}, {470, {}, 2}};
  for (const Case& c : cases) {
    rec().stock = c.stock;
    auto& scratch = *qz_guest_ptr<SflRootWork>(kScratchWork);
    std::memset(&scratch, 0, sizeof scratch);
    // The function needs only a task with a work pointer, so a bare record is enough here and no
    // task has to be created or destroyed per case.
    KwlnTask fake{};
    fake.work = kScratchWork;
    const BrRootHandOver h{1, c.encounter, 2, 20, 18};
    EXPECT_EQ(func_001f4650(&fake, &h), c.mode) << c.encounter;
    EXPECT_EQ(scratch.mode, c.mode);
  }
}

// With the lay-out held back the phase makes no call, which leaves the bare module order. Once it
// is released, the phase's calls must fall between the updates of the reward and the countdown.
// Each draw comes after all the updates of the same pass.
TEST_F(SflRoot, AnUpdateRunsTheModulesAroundThePhaseInOrderAndTheDrawTasksDrawAfterIt) {
  create();
  rec().answer["frame"] = 1;
  rec().answer["draws"] = 1;
  rec().answer["card_pending"] = 1;  // state 1 waits: the phase calls nothing
  EXPECT_EQ(pass(), (Lines{"gc_res_update", "res_update", "psel_update", "reward_update", "count_update",
                           "cursor_update", "panel_update", "pose_advance", "pose_evaluate", "camera_update",
                           "card_update", "ground_update", "semblan_update", "ground_draw", "card_draw",
                           "count_draw", "cursor_draw", "reward_draw", "psel_draw", "panel_draw"}));
  EXPECT_FALSE(w_->flags & kSflRootFirstFrame);
  // The phase runs between the reward's update and the countdown's.
  rec().answer["card_pending"] = 0;
  // Sets the flag directly instead of making the hand-over, so the camera set-up it would do stays
  // out of the log.
  w_->startFlag = 1;
  const Lines log = pass();
  const auto pos = [&](const char* s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
  EXPECT_LT(pos("reward_update"), pos("card_begin_render"));
  EXPECT_LT(pos("card_layout"), pos("count_update"));
}

TEST_F(SflRoot, DestroyingTheTaskShutsTheModulesDownInOrderAndFreesTheWork) {
  create();
  // The address is saved beforehand because destruction sets the global back to 0. Without the
  // copy the freed block could not be looked for in the heap's list.
  const GuestAddress block = sfl_root_work_global();
  rec().log.clear();
  kwlnTaskDestroyWithHierarchy(task_);
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  EXPECT_EQ(only(rec().log, {"semblan", "count", "reward", "psel", "cursor", "script", "card", "camera", "pose",
                             "panel", "ground", "gc_res", "res", "window"}),
            (Lines{"semblan_shutdown", "count_shutdown", "reward_shutdown", "psel_shutdown", "psel_overlay_shutdown",
                   "cursor_shutdown", "script_clear", "card_shutdown", "camera_shutdown", "pose_shutdown",
                   "panel_close", "panel_shutdown", "ground_shutdown", "gc_res_release", "res_shutdown",
                   "window_destroy"}));
  EXPECT_EQ(sfl_root_work_global(), 0u);
  const auto& freed = engine_standin::state().freed;
  EXPECT_NE(std::find(freed.begin(), freed.end(), block), freed.end());
  // The task is gone, so TearDown must not ask the kernel about it or destroy it a second time.
  task_ = nullptr;
}

// ---- Hand-over and lay-out ----

TEST_F(SflRoot, TheLayOutWaitsForTheHandOverEvenWithEveryFileLoadedThenSetsUpRoundZero) {
  create();
  // The polls answer 0, so every file counts as loaded. The root stays in state 1 for the start
  // flag alone, which the call after these passes sets.
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_EQ(w_->state, 1);
  func_001f30f0(task_);
  // The camera set-up happens inside the hand-over call and not in the next pass. The log was
  // cleared at the start of the last idle pass, so it holds exactly these lines.
  EXPECT_EQ(rec().log, (Lines{"near_clip 1", "request_misc_texture",
                              "camera_init_node " + n(offsetof(SflRootWork, cameraNode)),
                              "camera_register_node 0 " + n(offsetof(SflRootWork, cameraNode)),
                              "camera_position_pose " + n(offsetof(SflRootWork, cameraPosition)),
                              "camera_target_pose " + n(offsetof(SflRootWork, cameraTarget)), "camera_set_camera",
                              "camera_activate 0"}));
  float p[3];
  gcPoseGetPosition(&w_->cameraTarget, p);
  EXPECT_EQ(p[0], 0.0f);
  EXPECT_EQ(p[1], 100.0f);
  EXPECT_EQ(p[2], 200.0f);
  EXPECT_EQ(w_->startFlag, 1);
  Lines log = pass();
  EXPECT_EQ(only(log, {"card_", "window", "ground", "res_", "panel"}),
            (Lines{"card_begin_render", "window_open " + n(kMessageData), "ground_start_layout", "res_request_effect",
                   "res_request_change_sprite", "panel_card_count", "card_layout"}));
  EXPECT_EQ(w_->state, 2);
}

// In round 0 the lay-out also opens the message window, starts the ground's lay-out and requests
// two archives. These serve the whole game, so in round 2 just the card calls remain.
TEST_F(SflRoot, ALaterRoundLaysItsCardsOutWithoutTheFirstRoundsSetUp) {
  at(1, 2);
  w_->startFlag = 1;
  Lines log = pass();
  EXPECT_EQ(only(log, {"card_begin", "window", "ground_start", "res_", "panel_card", "card_layout"}),
            (Lines{"card_begin_render", "panel_card_count", "card_layout"}));
}

// The first tutorial file plays in the message window and the second in the assist window. Each
// waits until the window's state is 0 again. Afterwards the window is opened again on the base
// archive's messages, because the phases that follow take their texts from there.
TEST_F(SflRoot, AfterTheLayOutTheTutorialEncounterPlaysItsTwoTutorialFilesBeforeThePlayerStarts) {
  create(468);
  pass();
  w_->state = 2;
  rec().answer["card_layout_running"] = 1;
  pass();
  EXPECT_EQ(w_->state, 2);
  rec().answer["card_layout_running"] = 0;
  EXPECT_EQ(only(pass(), {"res_request"}), Lines{"res_request_tutorial"});
  EXPECT_EQ(w_->state, 4);
  rec().answer["res_tutorial_pending"] = 1;
  pass();
  EXPECT_EQ(w_->state, 4);
  rec().answer["res_tutorial_pending"] = 0;
  Lines all;
  // The note function joins repeated updates only within one pass, since each pass clears the log.
  // This helper does the same across passes, so the expected list does not depend on how many
  // frames a window stays open.
  const auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i)
      for (const std::string& s : only(pass(), {"window", "message", "update", "close", "assist", "res_destroy"}))
        if (all.empty() || s != all.back() || s.rfind("update ", 0) != 0) all.push_back(s);
  };
  rec().answer["window_state"] = 1;
  run(3);
  rec().answer["window_state"] = 0;
  run(1);
  EXPECT_EQ(w_->state, 6);
  rec().answer["window_state"] = 1;
  run(2);
  rec().answer["window_state"] = 0;
  run(1);
  EXPECT_EQ(w_->state, 3);
  EXPECT_EQ(all, (Lines{"window_destroy", "window_open " + n(kTutorial), "message 0", "update 1", "close 1",
                        "window_destroy", "assist_open " + n(kTutorial + 0x100), "assist_message 0", "update 1",
                        "close 1", "window_destroy", "res_destroy_tutorial", "window_open " + n(kMessageData)}));
}

// ---- Start and shuffle ----

TEST_F(SflRoot, ThePlayerStartsTheShuffleWithAnyFaceShoulderSelectOrStartButtonOrAHeldTriangle) {
  // Pressed and held are separate conditions. Cross starts the shuffle as a new press but not
  // while it is merely held (0x40), whereas Triangle starts it when held (0x10). A press of 0x1000
  // does nothing.
  struct Case {
    uint16_t pressed, held;
    bool starts;
  } cases[] = {{0, 0, false}, {0x40, 0, true}, {0x800, 0, true}, {0x1, 0, true}, {0x1000, 0, false},
               {0, 0x10, true}, {0, 0x40, false}};
  for (const Case& c : cases) {
    at(3);
    press(c.pressed, c.held);
    const Lines log = pass();
    EXPECT_EQ(!only(log, {"build_shuffle"}).empty(), c.starts) << c.pressed << " " << c.held;
    // Each case makes its own task, so the old one is destroyed and given its passes before the
    // next. The pointer is set to null after the loop because the last task is already gone when
    // TearDown runs.
    kwlnTaskDestroyWithHierarchy(task_);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
  task_ = nullptr;
}

// Frames 1 to 14 only dispatch the script, even with Cross pressed. From the fifteenth, Cross or a
// held Triangle skips, and that frame calls the skip in place of the dispatch. State 9 then waits
// until the skip has finished moving the cards and starts the selection in that same pass.
TEST_F(SflRoot, TheScriptStartsOnceNoCardMovesAndCanBeSkippedOnlyFromItsFifteenthFrame) {
  at(7);
  rec().answer["card_busy"] = 1;
  pass();
  EXPECT_EQ(w_->state, 7);
  rec().answer["card_busy"] = 0;
  rec().answer["script_running"] = 1;
  EXPECT_EQ(only(pass(), {"script"}), Lines{"script_start"});
  EXPECT_EQ(w_->state, 8);
  EXPECT_EQ(w_->shuffleFrames, 0);
  press(0x40);
  for (int frame = 1; frame < 15; ++frame) {
    EXPECT_EQ(only(pass(), {"script", "card_skip"}), Lines{"script_dispatch"}) << frame;
    EXPECT_EQ(w_->shuffleFrames, frame);
  }
  press(0, 0x10);
  EXPECT_EQ(only(pass(), {"script", "card_skip"}), Lines{"card_skip"});
  EXPECT_EQ(w_->state, 9);
  rec().answer["card_skip_running"] = 1;
  pass();
  EXPECT_EQ(w_->state, 9);
  rec().answer["card_skip_running"] = 0;
  EXPECT_EQ(only(pass(), {"card_start", "cursor_start", "count_start"}),
            (Lines{"card_start_selection", "cursor_start", "count_start"}));
  EXPECT_EQ(w_->state, 11);
}

TEST_F(SflRoot, AShuffleThatEndsOnItsOwnStartsTheSelectionTheFrameAfter) {
  at(8);
  rec().answer["script_running"] = 1;
  for (int i = 0; i < 20; ++i) pass();
  // The frame count stops at 15, the first frame that allows a skip, although 20 passes have run.
  // It marks that the skip is open and is no measure of the shuffle's length.
  EXPECT_EQ(w_->shuffleFrames, 15);
  EXPECT_EQ(w_->state, 8);
  rec().answer["script_running"] = 0;
  pass();
  EXPECT_EQ(w_->state, 10);
  EXPECT_EQ(w_->selectionDelay, 0);
  pass();
  EXPECT_EQ(w_->state, 11);
  // A negative delay counts up to 0 first.
  w_->state = 10;
  // The pass that finds -2 makes it -1 and the next makes it 0, both staying in state 10. The
  // third finds 0 and starts the selection.
  w_->selectionDelay = -2;
  pass();
  pass();
  EXPECT_EQ(w_->state, 10);
  pass();
  EXPECT_EQ(w_->state, 11);
}

// ---- The pick ----

TEST_F(SflRoot, ThePickWaitsForTheCountdownUnlessCrossIsPressedOrTriangleHeld) {
  // While the countdown runs the root stays in state 11. Cross picks at once, and so does a held
  // Triangle; once the countdown is over the card under the cursor is picked without a button.
  at(11);
  card(kSflCardSuit, 0, 2, 7);
  rec().answer["count_active"] = 1;
  pass();
  EXPECT_EQ(w_->state, 11);
  press(0x40);
  rec().draws = {50};
  const Lines log = pass();
  EXPECT_EQ(only(log, {"count_fade", "cursor_hide", "card_lock", "panel_clear", "close", "cue", "card_message",
                       "card_reveal"}),
            (Lines{"count_fade_out", "cursor_hide", "card_lock", "panel_clear", "close 0", "cue 1 0 6 1",
                   "card_message", "card_reveal"}));
  EXPECT_EQ(w_->state, 17);
}

// The double rolls first, and only when its event flag is set and the round is below 7. If it is
// not kept, a second roll decides on the offer: below 10 for a blank or shining card (109 % 100 is
// 9 and wins, 110 loses), below 3 for a Semblan above the hero. A plain suit card takes the roll
// but gets no offer. Blank cards and Semblans above the hero lose a won double.
TEST_F(SflRoot, ThePicksRollsDecideBetweenAFurtherRoundTheLastSelectionOfferAndTheCardsMessage) {
  enum Outcome { kMessage, kOffer, kDouble };
  struct Case {
    const char* what;
    int32_t kind;
    uint32_t flags;
    int32_t round;
    bool doubleRolls;  // event flag 4888
    std::deque<uint32_t> draws;
    Outcome outcome;
    int32_t drawsTaken;
  } cases[] = {
      {"suit, double won", kSflCardSuit, 0, 0, true, {139}, kDouble, 1},
      {"suit, double lost", kSflCardSuit, 0, 0, true, {140, 5}, kMessage, 2},
      {"double rolls off", kSflCardSuit, 0, 0, false, {5}, kMessage, 1},
      {"round 7: no double roll", kSflCardSuit, 0, 7, true, {5}, kMessage, 1},
      {"round 6 still rolls", kSflCardSuit, 0, 6, true, {1, 5}, kDouble, 1},
      {"blank never keeps the double", kSflCardBlank, 0, 0, true, {1, 10}, kMessage, 2},
      {"blank, offer", kSflCardBlank, 0, 0, false, {9}, kOffer, 1},
      {"shining suit, offer", kSflCardSuit, kSflNodeShining, 0, false, {109}, kOffer, 1},
      {"shining suit, no offer", kSflCardSuit, kSflNodeShining, 0, false, {110}, kMessage, 1},
      {"plain suit below 10", kSflCardSuit, 0, 0, false, {0}, kMessage, 1},
      {"Semblan above, offer", kSflCardSemblan, kSflNodeMarker, 0, false, {2}, kOffer, 1},
      {"Semblan above, no offer", kSflCardSemblan, kSflNodeMarker, 0, false, {3}, kMessage, 1},
      {"Semblan above drops the double", kSflCardSemblan, kSflNodeMarker, 1, true, {0, 2}, kOffer, 2},
  };
  for (const Case& c : cases) {
    at(11, c.round);
    card(c.kind, c.flags, 46, 3);
    rec().flags[kSflFlagDoubleRolls] = c.doubleRolls;
    rec().answer["chance " + n(c.round)] = 40;  // r % 100 < 40 wins
    rec().draws = c.draws;
    rec().drawsTaken = 0;
    // The counter steps up once per case and is not reset between cases. Thirteen cases stay below
    // 30, so it takes no draw; with many more cases the target would have to grow, or the draw
    // counts would be off by one.
    rec().aux[56] = 30;  // the pick counter takes no draw
    const Lines log = only(pass(), {"cue", "card_message", "card_reveal", "card_quiet"});
    EXPECT_EQ(rec().drawsTaken, c.drawsTaken) << c.what;
    EXPECT_EQ(!!(w_->flags & kSflRootDouble), c.outcome == kDouble) << c.what;
    if (c.outcome == kOffer) {
      EXPECT_EQ(log, (Lines{"cue 1 0 6 1", "card_quiet_reveal"})) << c.what;
      EXPECT_EQ(w_->state, 13) << c.what;
    } else {
      EXPECT_EQ(log[0], "cue 1 0 6 1") << c.what;
      EXPECT_EQ(only(log, {"card_message", "card_reveal"}), (Lines{"card_message", "card_reveal"})) << c.what;
      EXPECT_EQ(w_->state, 17) << c.what;
    }
    // The roll is printed exactly when it is made, so the text also shows that round 7 and a
    // cleared flag skip it altogether and do not merely lose it.
    EXPECT_EQ(stdout_.find("double : [") != std::string::npos, c.doubleRolls && c.round < 7) << c.what;
    kwlnTaskDestroyWithHierarchy(task_);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
  task_ = nullptr;
}

TEST_F(SflRoot, TheDoubleRollPrintsItsRollAndTheRoundsChance) {
  at(11, 3);
  card(kSflCardSuit);
  rec().flags[kSflFlagDoubleRolls] = 1;
  rec().answer["chance 3"] = 25;
  // 224 % 100 is 24, and 24 is below 25, so the last winning value is used. The printed roll is
  // the reduced one and not the raw draw.
  rec().draws = {224, 0};
  rec().aux[56] = 30;  // the pick counter takes no draw
  press(0x40);
  pass();
  EXPECT_NE(stdout_.find("double : [24<25]\n"), std::string::npos) << stdout_;
  EXPECT_TRUE(w_->flags & kSflRootDouble);
}

// ---- The last-selection offer ----

TEST_F(SflRoot, TheLastSelectionOfferSpinsAgainOnTheFirstAnswerAndKeepsTheCardOnTheSecond) {
  // State 13 waits for the effect archive, 14 for the message window, and 15 for the window's
  // latch before the answer is read. Answer 0 spins the cards in state 16 and announces the card
  // afterwards; answer 1 announces it at once. Both ways end in state 17.
  for (int32_t choice : {0, 1}) {
    at(13);
    card(kSflCardSuit, kSflNodeShining, 1, 4);
    rec().answer["res_effect_pending"] = 1;
    pass();
    EXPECT_EQ(w_->state, 13);
    rec().answer["res_effect_pending"] = 0;
    EXPECT_EQ(only(pass(), {"cue", "panel_result", "ground_burst", "message", "choice"}),
              (Lines{"cue 1 15 6 13", "panel_result_b", "ground_burst_b", "message 5", "choice 8"}));
    EXPECT_EQ(w_->state, 14);
    rec().answer["window_state"] = 1;
    pass();
    EXPECT_EQ(w_->state, 14);
    rec().answer["window_state"] = 0;
    pass();
    EXPECT_EQ(w_->state, 15);
    rec().answer["window_latch"] = 1;
    pass();
    EXPECT_EQ(w_->state, 15);
    rec().answer["window_latch"] = 0;
    rec().answer["window_get_choice"] = choice;
    // Set before the answer is read, so that the spin is already running in the pass after it
    // starts. The second answer never polls it.
    rec().answer["card_spin_running"] = 1;
    const Lines log = only(pass(), {"close", "card_spin", "card_message"});
    EXPECT_NE(stdout_.find("+------------- SFL_MODE_LAST_SEL -------------+\n"), std::string::npos);
    if (choice == 0) {
      EXPECT_EQ(log, (Lines{"close 0", "card_spin"}));
      EXPECT_EQ(w_->state, 16);
      pass();
      EXPECT_EQ(w_->state, 16);
      rec().answer["card_spin_running"] = 0;
      EXPECT_EQ(only(pass(), {"card_message"}), Lines{"card_message"});
    } else {
      EXPECT_EQ(log, (Lines{"close 0", "card_message"}));
    }
    EXPECT_EQ(w_->state, 17);
    kwlnTaskDestroyWithHierarchy(task_);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
  task_ = nullptr;
}

// ---- The picked card's message and its registration ----

TEST_F(SflRoot, ThePickedCardsMessageNamesTheCard) {
  // For a Semblan the flag is looked at first: one above the hero gets message 2, whatever the
  // stock holds. Otherwise the stock decides between message 1 for a new one and 3 for one already
  // held. Numbers and names must be set before the message that shows them.
  struct Case {
    const char* what;
    int32_t kind;
    uint32_t flags;
    int32_t a, b;
    std::vector<int32_t> stock;
    Lines lines;
  } cases[] = {
      {"blank", kSflCardBlank, 0, 0, 0, {}, {"message 4", "cue 1 15 6 11"}},
      {"suit", kSflCardSuit, 0, 2, 7, {}, {"value 0 0 7", "string 1 Wand", "message 0"}},
      {"suit Cup", kSflCardSuit, 0, 3, 1, {}, {"value 0 0 1", "string 1 Cup", "message 0"}},
      {"Semblan above", kSflCardSemblan, kSflNodeMarker, 46, 0, {}, {"message 2", "cue 1 15 6 11"}},
      {"Semblan new", kSflCardSemblan, 0, 46, 0, {3}, {"string 0 Pyxie", "message 1"}},
      {"Semblan held", kSflCardSemblan, 0, 46, 0, {3, 46}, {"string 0 Pyxie", "message 3"}},
  };
  for (const Case& c : cases) {
    at(11);
    card(c.kind, c.flags, c.a, c.b);
    rec().stock = c.stock;
    // The passes that led to this state have left lines behind. The message code is called
    // directly here, so the log must start empty.
    rec().log.clear();
    func_001f4750(task_);
    EXPECT_EQ(rec().log, c.lines) << c.what;
    EXPECT_EQ(w_->state, 17) << c.what;
    EXPECT_TRUE(w_->flags & kSflRootMessagePending) << c.what;
    kwlnTaskDestroyWithHierarchy(task_);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
  task_ = nullptr;
}

// Registration takes two passes after the panel has come to rest. The first only closes the row
// and clears the pending bit, the second registers. A held Semblan and one above the hero register
// nothing, and a blank clears the suit list, yet the reward starts in each case.
TEST_F(SflRoot, AfterItsMessageThePickedCardIsRegisteredByKindAndTheRoundGoesToTheReward) {
  struct Case {
    const char* what;
    int32_t kind;
    uint32_t flags;
    std::vector<int32_t> stock;
    Lines reward;
  } cases[] = {
      {"blank empties the suit list", kSflCardBlank, 0, {}, {"reward_clear_suits"}},
      {"suit", kSflCardSuit, 0, {}, {"reward_register"}},
      {"new Semblan", kSflCardSemblan, 0, {5}, {"reward_register"}},
      {"held Semblan", kSflCardSemblan, 0, {5, 46}, {}},
      {"Semblan above", kSflCardSemblan, kSflNodeMarker, {}, {}},
  };
  for (const Case& c : cases) {
    at(11);
    card(c.kind, c.flags, 46, 6);
    rec().stock = c.stock;
    func_001f4750(task_);
    rec().answer["panel_animating"] = 1;
    pass();
    EXPECT_EQ(w_->state, 17);
    rec().answer["panel_animating"] = 0;
    // The message just requested keeps the phase one more round.
    EXPECT_EQ(only(pass(), {"update", "close", "reward"}), (Lines{"update 0", "close 0"})) << c.what;
    EXPECT_FALSE(w_->flags & kSflRootMessagePending);
    EXPECT_EQ(only(pass(), {"reward", "card_stop"}),
              [&] {
                Lines l = c.reward;
                l.push_back("card_stop_selection");
                l.push_back("reward_start");
                return l;
              }())
        << c.what;
    if (c.kind != kSflCardBlank && !c.reward.empty()) {
      // The reward receives the address of the node's kind word and reads the card's two values
      // from the words behind it. Those three fields of the node must stay together and in this
      // order.
      EXPECT_EQ(rec().registered, &node()->kind);
    }
    EXPECT_EQ(w_->state, 22) << c.what;
    kwlnTaskDestroyWithHierarchy(task_);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
  task_ = nullptr;
}

TEST_F(SflRoot, AShiningCardPickedShowsItsOwnMessageBeforeTheRewardAndMarksTheEnd) {
  // The state is forced without the pending bit, so the first pass registers the card at once. A
  // shining card then takes a detour through state 24 for message 50, and the reward starts only
  // when that window is done.
  at(17);
  card(kSflCardSuit, kSflNodeShining, 0, 9);
  const Lines log = pass();
  EXPECT_EQ(only(log, {"reward", "message", "cue"}), (Lines{"reward_register", "message 50", "cue 1 15 6 12"}));
  EXPECT_TRUE(w_->flags & kSflRootShiningPicked);
  EXPECT_EQ(w_->state, 24);
  rec().answer["window_state"] = 1;
  pass();
  EXPECT_EQ(w_->state, 24);
  rec().answer["window_state"] = 0;
  EXPECT_EQ(only(pass(), {"close", "reward"}), (Lines{"close 0", "reward_start"}));
  EXPECT_EQ(w_->state, 22);
}

// ---- Further rounds ----

TEST_F(SflRoot, AWonDoubleOffersAFurtherRoundWhichReturnsTheCardsAndBuildsTheNextRound) {
  // A won double goes through states 18, 19 and 21 to the question, then 25 while the cards
  // return. The round number rises only after they are back, and the builder runs after the old
  // cards are reset, so the next round starts again from state 1.
  at(17);
  card(kSflCardSuit, 0, 1, 2);
  w_->flags |= kSflRootDouble;
  // Window and row close with the frame when a further round is offered.
  EXPECT_EQ(only(pass(), {"update", "close", "reward"}), (Lines{"update 1", "close 1", "reward_register"}));
  EXPECT_EQ(w_->state, 18);
  EXPECT_EQ(only(pass(), {"panel", "cue", "ground_burst"}),
            (Lines{"panel_result_a", "cue 1 2 6 13", "ground_burst_a"}));
  EXPECT_EQ(w_->state, 19);
  rec().answer["ground_burst_a_running"] = 1;
  pass();
  EXPECT_EQ(w_->state, 19);
  rec().answer["ground_burst_a_running"] = 0;
  // The first offer shows message 7 and sets its flag, so that later offers can show the shorter
  // way with message 6. The wait for burst A comes before the message.
  EXPECT_EQ(only(pass(), {"message", "set_flag", "choice"}), (Lines{"message 7", "set_flag 5142 1", "choice 8"}));
  pass();
  EXPECT_EQ(w_->state, 21);
  rec().answer["window_get_choice"] = 0;
  rec().answer["card_return_running"] = 1;
  EXPECT_EQ(only(pass(), {"close", "card_return"}), (Lines{"close 1", "card_return"}));
  EXPECT_EQ(w_->state, 25);
  pass();
  EXPECT_EQ(w_->state, 25);
  rec().answer["card_return_running"] = 0;
  EXPECT_EQ(only(pass(), {"card_stop", "card_end", "card_reset", "build_round"}),
            (Lines{"card_stop_selection", "card_end_render", "card_reset", "build_round"}));
  EXPECT_EQ(w_->round, 1);
  EXPECT_EQ(w_->state, 1);
}

// The seen flag suppresses burst A and picks message 6, and it is not set a second time. With
// answer 1 the further round is declined and the reward starts with what has been registered so
// far.
TEST_F(SflRoot, ALaterOfferShowsTheSeenMessageWithoutBurstAAndTheSecondAnswerTakesTheReward) {
  at(18, 2);
  rec().flags[kSflFlagOfferSeen] = 1;
  EXPECT_TRUE(only(pass(), {"ground_burst"}).empty());
  EXPECT_EQ(only(pass(), {"message", "set_flag"}), Lines{"message 6"});
  pass();
  rec().answer["window_get_choice"] = 1;
  EXPECT_EQ(only(pass(), {"close", "reward"}), (Lines{"close 1", "reward_start"}));
  EXPECT_EQ(w_->state, 22);
}

// ---- The end ----

TEST_F(SflRoot, TheEndWaitsForTheRewardAndTheEffectArchiveThenRemovesTheReleasedSemblans) {
  at(22);
  // Planted because the flag that marks a shining pick, 5137, is set only at the end of the game
  // and only when this bit is there.
  w_->flags |= kSflRootShiningPicked;
  rec().released = {12, 40};
  rec().answer["reward_active"] = 1;
  pass();
  EXPECT_EQ(w_->state, 22);
  rec().answer["reward_active"] = 0;
  rec().answer["res_effect_pending"] = 1;
  // The first of the two passes leaves state 22, the second shows that state 23 holds while the
  // effect archive is pending. The released Semblans leave the stock only after both waits, in the
  // order the reward lists them.
  pass();
  pass();
  EXPECT_EQ(w_->state, 23);
  rec().answer["res_effect_pending"] = 0;
  EXPECT_EQ(only(pass(), {"set_flag", "stock_remove"}),
            (Lines{"set_flag 5137 1", "stock_remove 12", "stock_remove 40"}));
  EXPECT_EQ(w_->state, 0);
  EXPECT_FALSE(w_->flags & kSflRootRunning);
  EXPECT_EQ(func_001f30b0(task_), 0);
}

// Only states 17, 21 and 24 may step into the reward: after registration, after a declined round
// and after the shining message. From any other tested state the call raises an assert and leaves
// the state as it was.
TEST_F(SflRoot, TheStepIntoTheRewardIsAFaultOutsideItsThreePhases) {
  for (int32_t state : {11, 17, 21, 24, 3}) {
    at(state);
    rec().asserts.clear();
    func_001f53a0();
    const bool allowed = state == 17 || state == 21 || state == 24;
    EXPECT_EQ(w_->state, allowed ? 22 : state) << state;
    EXPECT_EQ(rec().asserts, allowed ? std::vector<int>{} : std::vector<int>{2371}) << state;
    kwlnTaskDestroyWithHierarchy(task_);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
  task_ = nullptr;
}

// ---- Round operations ----

TEST_F(SflRoot, TheGroundArchiveAndIntroFlagsClearWhenTheirWaitIsOver) {
  create();
  sflRootRequestGroundArchive(task_);
  EXPECT_EQ(rec().log.back(), "res_request_ground");
  // The query reads a flag and not the archive. It still answers 1 although the poll already
  // reports nothing pending, because only an update clears the flag. The intro flag works the same
  // way.
  EXPECT_EQ(func_001f4910(task_), 1);
  rec().answer["res_ground_pending"] = 1;
  pass();
  EXPECT_EQ(func_001f4910(task_), 1);
  rec().answer["res_ground_pending"] = 0;
  pass();
  EXPECT_EQ(func_001f4910(task_), 0);
  func_001f4930(task_);
  EXPECT_EQ(rec().log.back(), "ground_start_intro");
  rec().answer["ground_intro_running"] = 1;
  pass();
  EXPECT_EQ(func_001f4970(task_), 1);
  rec().answer["ground_intro_running"] = 0;
  pass();
  EXPECT_EQ(func_001f4970(task_), 0);
}

// Ready needs all of it at once: no state 1, no pending ground flag and none of the four polls
// pending. Each case after the first breaks one condition alone, or in the third only the ground
// flag, since state 3 itself is allowed.
TEST_F(SflRoot, TheRoundIsReadyOnlyWithTheGroundInAndEveryFileAndCardTextureLoadedOutsideTheLayOutWait) {
  struct Case {
    const char* pending;  // the poll that reports pending, or null
    int32_t state;
    bool ground;
    int32_t ready;
  } cases[] = {{nullptr, 2, false, 1}, {nullptr, 1, false, 0}, {nullptr, 3, true, 0},
               {"res_base_pending", 2, false, 0}, {"card_pending", 2, false, 0},
               {"res_effect_pending", 2, false, 0}, {"res_change_sprite_pending", 2, false, 0}};
  create();
  for (const Case& c : cases) {
    rec().answer.clear();
    if (c.pending) rec().answer[c.pending] = 1;
    w_->state = c.state;
    // Overwrites all flags, the running bit included. This is possible because the query is called
    // directly and no pass runs within the loop.
    w_->flags = c.ground ? kSflRootGroundPending : 0;
    EXPECT_EQ(func_001f5810(task_), c.ready) << (c.pending ? c.pending : "none") << " " << c.state;
  }
}

// Below the target the count steps up and takes no draw. At the target it returns to 0 and the new
// target is 24 + draw % 5: 7 gives 26, 4 gives 28, and the largest draw, 0x7FFFFFFF, also leaves 2
// and gives 26.
TEST_F(SflRoot, ThePickCounterCountsUpToItsTargetThenDrawsANewTargetOf24To28) {
  struct Case {
    int32_t count, target;
    uint32_t draw;
    int32_t countAfter, targetAfter, draws;
  } cases[] = {{3, 26, 0, 4, 26, 0}, {26, 26, 7, 0, 26, 1}, {25, 25, 0x7FFFFFFF, 0, 26, 1}, {0, 0, 4, 0, 28, 1}};
  create();
  for (const Case& c : cases) {
    rec().aux[57] = c.count;
    rec().aux[56] = c.target;
    rec().draws = {c.draw};
    rec().drawsTaken = 0;
    func_001f56b0();
    EXPECT_EQ(rec().aux[57], c.countAfter);
    EXPECT_EQ(rec().aux[56], c.targetAfter);
    EXPECT_EQ(rec().drawsTaken, c.draws);
  }
}

// The empty slot lies before the wanted id, so the search must report it and still go on to find
// 46 in the last slot. An empty stock is no fault and answers 0 without a further assert.
TEST_F(SflRoot, TheStockLookUpAssertsOnAnEmptySlotAndLooksPastIt) {
  rec().stock = {3, -1, 46};
  EXPECT_EQ(func_001f5760(46), 1);
  EXPECT_EQ(rec().asserts, std::vector<int>{2460});
  rec().stock = {};
  EXPECT_EQ(func_001f5760(46), 0);
}

TEST_F(SflRoot, TheTutorialRunsOnlyInRoundZeroOfItsEncounter) {
  // Encounter and round are changed one at a time, so each of the two conditions is seen to fail
  // by itself.
  create(468);
  EXPECT_EQ(func_001f4990(), 1);
  w_->round = 1;
  EXPECT_EQ(func_001f4990(), 0);
  w_->round = 0;
  w_->encounter = 469;
  EXPECT_EQ(func_001f4990(), 0);
}

// ---- The card set of a round ----

class SflRootCards : public SflRoot {
 protected:
  void SetUp() override {
    SflRoot::SetUp();
    // One layout row (0) for every action row and column: 3 cards, rate row 4, speed row 5.
    rec().rewards.rows[0] = {3, 3, {{4, 1}}, {{5, 1}}};
    rec().ranks[1].layoutColumn = 1;
    // Each range holds one value, so a suit card takes no roll for its value and the draw lists
    // stay short. The ranges are listed Sword, Wand, Cup, Coin, unlike the suit numbers: suit 1
    // (Coin) gets 8 and suit 2 (Wand) gets 6.
    rec().range = {{5, 5}, {6, 6}, {7, 7}, {8, 8}};  // Sword 5, Wand 6, Cup 7, Coin 8
  }
  static void semblan(int32_t id, uint8_t level, uint8_t flags = 0) {
    // Only byte 0, the flags, and byte 3, the level, are filled in; the rest of the row stays 0.
    std::array<uint8_t, 14> row{};
    row[0] = flags;
    row[3] = level;
    rec().semblans[id] = row;
  }
  // Builds the card set of a round; the node calls made.
  Lines deal(int32_t mode, int32_t round, int32_t top, std::deque<uint32_t> draws, uint32_t flags = 0) {
    create();
    w_->mode = mode;
    w_->round = round;
    w_->highestLevel = top;
    w_->flags |= flags;
    rec().draws = std::move(draws);
    rec().drawsTaken = 0;
    rec().log.clear();
    testing::internal::CaptureStdout();
    func_001f3270(task_);
    stdout_ = testing::internal::GetCapturedStdout();
    return only(rec().log, {"add_", "mark", "shine", "res_request_base", "finish"});
  }
  void next() {
    kwlnTaskDestroyWithHierarchy(task_);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
    // Only the Semblan rows are dropped. Held ids, flags, ranges and rank rows carry over to the
    // next deal of the same test.
    rec().semblans.clear();
  }
};

// For scenario 0, hero 9 has limit 7 from the table and hero 10 has 10 - 5 = 5. For scenario 1,
// hero 34 has 30 and hero 35 has 35 - 5 = 30. Each limit is tried with a Semblan one level below,
// which is dealt, and one exactly at it, which is not, so suit cards take its place.
TEST_F(SflRootCards, TheSemblanLevelLimitFollowsTheScenarioTablesAndIsTheLevelLessFiveElsewhere) {
  // A Semblan at the limit is no candidate; one below is dealt (twice: round 1 deals 3 cards, 1 blank).
  struct Case {
    uint32_t scenario;
    int32_t hero, limit;
  } cases[] = {{0, 9, 7}, {0, 10, 5}, {0, 5, 5}, {1, 34, 30}, {1, 35, 30}, {1, 24, 19}, {1, 25, 24}};
  for (const Case& c : cases) {
    for (int32_t b : {c.limit - 1, c.limit}) {
      rec().scenario = c.scenario;
      hero_ = c.hero;
      semblan(7, static_cast<uint8_t>(b));
      const Lines log = deal(kSflModeNormal, 1, b + 2, {});
      const bool dealt = b < c.limit;
      EXPECT_EQ(log, dealt ? (Lines{"add_semblan 7", "add_semblan 7", "add_blank", "finish_streams"})
                           : (Lines{"add_blank", "add_suit 0 5", "add_suit 0 5", "finish_streams"}))
          << c.scenario << " " << c.hero << " " << b;
      next();
    }
  }
}

// The tutorial deals Semblan 46 and the layout row's three suit cards, four in all. The other mode
// deals 46 and 14 and no suit card. Three equal Swords are left alone in the tutorial because the
// Semblan already makes the cards differ.
TEST_F(SflRootCards, TheTutorialAndFirstSemblanRoundsDealTheirOwnSemblans) {
  hero_ = 3;
  semblan(46, 2);
  semblan(14, 2);
  EXPECT_EQ(deal(kSflModeTutorial, 0, 5, {}),
            (Lines{"add_semblan 46", "res_request_base", "add_suit 0 5", "add_suit 0 5", "add_suit 0 5",
                   "finish_streams"}));
  EXPECT_NE(stdout_.find("card num 4\n"), std::string::npos);
  EXPECT_EQ(w_->state, 1);
  next();
  semblan(46, 2);
  semblan(14, 2);
  EXPECT_EQ(deal(kSflModeFirstSemblan, 0, 5, {}),
            (Lines{"add_semblan 46", "add_semblan 14", "res_request_base", "finish_streams"}));
  EXPECT_NE(stdout_.find("card num 2\n"), std::string::npos);
}

// Three Coins of value 8 would make the pick pointless. The extra roll of 2 chooses the third
// card, which becomes a Sword but keeps the value 8 instead of taking 5 from the Sword's range.
// That roll is taken only in this situation and is the eighth draw.
TEST_F(SflRootCards, ARoundWhoseCardsWouldAllBeTheSameGetsOneReplacedSuitAtARandomSlot) {
  // Round 0, no Semblans: draws first-draw 0, shining 0, rate 0, speed 0, suits 1 1 1 (Coin 8),
  // then the slot roll 2.
  EXPECT_EQ(deal(kSflModeNormal, 0, 5, {0, 0, 0, 0, 1, 1, 1, 2}),
            (Lines{"res_request_base", "add_suit 1 8", "add_suit 1 8", "add_suit 0 8", "finish_streams"}));
  EXPECT_EQ(rec().drawsTaken, 8);
}

// The value is found by walking the weights 1, 2, 3: a roll of 4 is past the running sums 1 and 3
// and below 6, so it stops at index 2, and 2 + 2 gives Wand 4. A span of 3 uses the weights from
// index 4 on, the second row of four.
TEST_F(SflRootCards, AUselessCupIsRerolledAmongTheOtherSuitsAndSpansTakeTheirWeights) {
  rec().cupUseful = 0;
  rec().range.wand[0] = 2, rec().range.wand[1] = 4;  // Wand 2..4: span 3, weights row 1
  rec().spans[4] = 1, rec().spans[5] = 2, rec().spans[6] = 3;
  // Suits: Cup (3) -> reroll 2 % 3 = Wand; the span roll 4 % 6 = 4 -> j 2 -> 4. Then Sword, Sword.
  EXPECT_EQ(deal(kSflModeNormal, 0, 5, {0, 0, 0, 0, 3, 2, 4, 0, 0}),
            (Lines{"res_request_base", "add_suit 2 4", "add_suit 0 5", "add_suit 0 5", "finish_streams"}));
  EXPECT_NE(stdout_.find("num 3\n1,2,3,\nrnd 4\nj 2\n"), std::string::npos) << stdout_;
}

// The number of blanks is the round number, but at most one less than the cards dealt. With three
// cards, rounds 1, 2 and 5 give 1, 2 and 2 blanks, and a card worth picking remains.
TEST_F(SflRootCards, LaterRoundsDealABlankCardPerRoundButAlwaysOneOtherCard) {
  for (int32_t round : {1, 2, 5}) {
    const Lines log = deal(kSflModeNormal, round, 5, {});
    EXPECT_EQ(std::count(log.begin(), log.end(), "add_blank"), std::min(round, 2)) << round;
    EXPECT_EQ(std::count(log.begin(), log.end(), "add_suit 0 5"), 3 - std::min(round, 2)) << round;
    next();
  }
}

// A won shining roll gives the first suit card its shine without a further roll. The others roll
// against the second chance: 29 is below 30 and shines, 30 does not. With flag 5155 set neither
// kind of roll is taken, and the six draws left show it.
TEST_F(SflRootCards, AShiningRoundShinesTheFirstSuitCardAndLaterOnesByTheirRoll) {
  rec().ranks[1].shining = 50;
  rec().ranks[1].furtherShining = 30;
  // first draw 0 (no), shining 10 < 50, rate, speed, suits 0 1 2, then the later rolls 29 and 30.
  EXPECT_EQ(deal(kSflModeNormal, 0, 5, {99, 10, 0, 0, 0, 1, 2, 29, 30}),
            (Lines{"res_request_base", "add_suit 0 5", "shine", "add_suit 1 8", "shine", "add_suit 2 6",
                   "finish_streams"}));
  // A flag that keeps shining cards away takes no roll.
  next();
  rec().flags[5155] = 1;
  EXPECT_EQ(deal(kSflModeNormal, 0, 5, {99, 0, 0, 0, 1, 2}),
            (Lines{"res_request_base", "add_suit 0 5", "add_suit 1 8", "add_suit 2 6", "finish_streams"}));
  EXPECT_EQ(rec().drawsTaken, 6);
}

// Level 12 is above hero level 10, so Semblan 30 is no normal candidate but can replace them all
// through its own roll, and it is marked on both cards. In the second deal the only candidate is
// already held by the reward, so no Semblan is dealt.
TEST_F(SflRootCards, ASemblanAboveTheHeroIsMarkedAndTheRewardsSemblansAreNotDealtAgain) {
  hero_ = 10;
  semblan(30, 12);  // above the hero: a next Semblan and no candidate (limit 5)
  semblan(31, 4);   // a candidate
  // Round 1 (no first-draw rolls): next-Semblan roll 5 (<= 9): the candidates become Semblan 30.
  const Lines log = deal(kSflModeNormal, 1, 14, {0, 5});
  EXPECT_EQ(only(log, {"add_semblan", "mark"}), (Lines{"add_semblan 30", "mark", "add_semblan 30", "mark"}));
  next();
  semblan(31, 4);
  rec().held = {31};
  EXPECT_EQ(only(deal(kSflModeNormal, 1, 14, {}), {"add_semblan"}), Lines{});
}

// ---- The shuffle script's builder ----

class SflRootScript : public SflRoot {
 protected:
  // Builds the script of a round with `roots` stacks from the given rows and draws.
  Lines build(int32_t roots, SflShuffleRate rate, SflShuffleSpeed speed, std::deque<uint32_t> draws) {
    // The report prints floats: the guest library's heap, reentrancy record and decimal tables.
    decimal_fixture::write_tables();
    qz_guest_write32(kGuestReentWord, decimal_fixture::kRecord);
    create();
    // The table's script_init only writes a log line, so the script block is prepared here for
    // real. The builder needs its write position, and the decoding below uses the same one as its
    // end.
    sflScriptInit(&w_->script);
    rec().answer["card_root_count"] = roots;
    rec().rate = rate;
    rec().speed = speed;
    rec().draws = std::move(draws);
    rec().drawsTaken = 0;
    rec().log.clear();
    testing::internal::CaptureStdout();
    sflRootCreateShuffleCommand();
    stdout_ = testing::internal::GetCapturedStdout();
    log_ = rec().log;
    Lines out;
    // The position in this array is the command's id, so the order must match the script's command
    // numbers.
    const char* names[] = {"END", "SWAP", "WAIT", "CLOSE", "OPEN", "WAIT_ACT", "START_ACT", "SET_CARD_VALUE",
                           "SHUFFLE"};
    GuestAddress a = qz_h2g(w_->commands);
    while (a < w_->script.write) {
      uint16_t id;
      std::memcpy(&id, qz_g2h(a), 2);
      std::string line = names[id];
      const int32_t len = sflScriptArgumentLength(id);
      if (!len) {
        a += 2;
      } else {
        // A command is a two-byte id, and its arguments start at the next multiple of 4 behind it.
        // For an id at 2 they start at (2 + 5) & ~3 = 4, for one at 4 they start at 8. The next
        // command begins at the following even address. Decoding with other rounding would read
        // padding as ids.
        const GuestAddress args = (a + 5) & ~3u;
        for (int32_t k = 0; k < len / 2; ++k) {
          int16_t v;
          std::memcpy(&v, qz_g2h(args + 2 * static_cast<uint32_t>(k)), 2);
          line += " " + n(v);
        }
        a = (args + static_cast<uint32_t>(len) + 1) & ~1u;
      }
      out.push_back(line);
    }
    // Clears the script only after it has been decoded, because the loop reads the commands and
    // the write position from it.
    sflScriptClearWork();
    return out;
  }
  Lines log_;
};

// The frame value falls from the first speed towards the last in step with the actions done: 20 +
// (8 - 20) x 1 / 2 gives 14 for the second action. The builder stops once the action count passes
// the number of actions less a half, here 1.5. Seven draws are the discarded one and three for
// each swap.
TEST_F(SflRootScript, ARateRowWithOnlyACloseWeightStillSwapsWhenTwoStacksLeaveNoRoomForACloseAndRunsToEnd) {
  // Rates {swap 0, out 0, close 20}: the swap weight becomes 1; with 2 stacks no close is drawn.
  // Speeds: 20 frames first, 8 last, 2 actions. Draws: the discarded one, then per action u, a, b.
  const Lines script = build(2, {0, 0, 20, {}}, {20, 8, 2}, {7, 0, 1, 0, 0, 0, 0});
  EXPECT_EQ(script, (Lines{"WAIT 10", "SET_CARD_VALUE 20", "SWAP 0 1", "START_ACT", "WAIT_ACT", "SET_CARD_VALUE 14",
                           "SWAP 0 1", "START_ACT", "WAIT_ACT", "END"}));
  EXPECT_EQ(rec().drawsTaken, 7);
  EXPECT_EQ(only(log_, {"card_prepare", "cue"}), (Lines{"card_prepare", "cue 1 0 6 1"}));
  EXPECT_EQ(w_->state, 7);
  EXPECT_TRUE(w_->flags & kSflRootShuffleBuilt);
  EXPECT_NE(stdout_.find("rate\nswap  : 0.000000\nclose : 1.000000\nout   : 0.000000\n\nvalue\n"), std::string::npos)
      << stdout_;
  EXPECT_NE(stdout_.find("act: 1.000000\ncnt_act: 2\n"), std::string::npos);
  EXPECT_NE(stdout_.find("max_act: 1.500000\n"), std::string::npos);
}

// Frame values follow 30 x (1 - v / 3), so 30, 20 and 10; the reopening adds nothing to v, which
// is why 10 appears twice. The last close is still closed when the limit is passed, so an OPEN
// comes before END. The draws add up to 1 + 3 + 3 + 1 + 3 = 11.
TEST_F(SflRootScript, ACloseIsNeverFollowedByAReopenAndUnreopenedClosesAreOpenedBeforeEnd) {
  // Rates {swap 10, out 0, close 10}; 5 stacks; 3 actions (limit 2.5).
  // Action 1: u 10 -> close (range 10..19); k 2 % 3 = 2: size 4, n 5 - 3 = 2; s 1 % 2 = 1.
  // Action 2: n 2, after a close: total 10 (swap only): u 5 -> swap a 1 % 2, b 0 % 1 -> SWAP 0 1.
  // Action 3: n 2, reopen allowed: total 10 + 10; u 15 -> reopen: OPEN 0, n 2 + 4 - 1 = 5; v stays 2.
  // Action 4: n 5, total 10 + 10 + 0: u 12 -> close: k 0: size 2, n 4, s 3 % 4 = 3; v 3 > 2.5.
  const Lines script = build(5, {10, 0, 10, {}}, {30, 0, 3},
                             {0, 10, 2, 1, 5, 1, 0, 15, 12, 0, 3});
  EXPECT_EQ(script, (Lines{"WAIT 10", "SET_CARD_VALUE 30", "CLOSE 1 4", "START_ACT", "WAIT_ACT", "SET_CARD_VALUE 20",
                           "SWAP 0 1", "START_ACT", "WAIT_ACT", "SET_CARD_VALUE 10", "OPEN 0", "START_ACT", "WAIT_ACT",
                           "SET_CARD_VALUE 10", "CLOSE 3 2", "START_ACT", "WAIT_ACT", "OPEN 0", "START_ACT",
                           "WAIT_ACT", "END"}));
  EXPECT_EQ(rec().drawsTaken, 11);
}

// The second stack is drawn from one fewer, and a result at or above the first moves up by one, so
// the two never coincide. Draws 2 and 2 give 2 and 3, draws 0 and 0 give 0 and 1. Draws 3 and 1
// stay 3 and 1 and are written in ascending order.
TEST_F(SflRootScript, ASwapTakesTwoDifferentStacksTheSmallerFirst) {
  struct Case {
    uint32_t a, b;  // the draws, taken % 4 and % 3
    const char* swap;
  } cases[] = {{2, 2, "SWAP 2 3"}, {3, 1, "SWAP 1 3"}, {0, 0, "SWAP 0 1"}, {1, 2, "SWAP 1 3"}, {7, 4, "SWAP 1 3"}};
  for (const Case& c : cases) {
    const Lines script = build(4, {5, 0, 0, {}}, {10, 10, 1}, {0, 0, c.a, c.b});
    ASSERT_GE(script.size(), 3u);
    EXPECT_EQ(script[2], c.swap) << c.a << " " << c.b;
    kwlnTaskDestroyWithHierarchy(task_);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
  task_ = nullptr;
}

// After the first out the count is 3, still below the limit of 3.5; the second makes it 6 and ends
// the loop. An out needs one draw, so three are taken with the discarded one. It is written as
// SHUFFLE, without the START_ACT and WAIT_ACT pair of a swap.
TEST_F(SflRootScript, AnOutShufflesEveryCardAndCountsThreeActions) {
  // Rates {swap 0, out 5, close 0}: only outs; 4 actions (limit 3.5): two outs reach 6.
  const Lines script = build(3, {0, 5, 0, {}}, {10, 10, 4}, {0, 1, 2});
  EXPECT_EQ(script, (Lines{"WAIT 10", "SET_CARD_VALUE 10", "SHUFFLE", "SET_CARD_VALUE 10", "SHUFFLE", "END"}));
  EXPECT_EQ(rec().drawsTaken, 3);
}

// Each build leaves one kind of row empty, and each raises its own assert. With no actions the
// script is the opening wait and END, so the interpreter still finds a proper end and the shuffle
// phase can go on.
TEST_F(SflRootScript, RowsWithoutWeightsOrActionsAreReportedAndStillEndTheScript) {
  build(3, {0, 0, 0, {}}, {10, 10, 2}, {});
  EXPECT_EQ(rec().asserts, std::vector<int>{2187});
  rec().asserts.clear();
  const Lines script = build(3, {5, 0, 0, {}}, {10, 10, 0}, {});
  EXPECT_EQ(script, (Lines{"WAIT 10", "END"}));
  EXPECT_EQ(rec().asserts, std::vector<int>{2161});
}

}  // namespace
}  // namespace sfl_root_test
