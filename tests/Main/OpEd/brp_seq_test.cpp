// The Semblan growth sequence over planted game tables (Semblan rows, learn rows, skill and
// Semblan names, stat names, the power-up table) and a planted stock record, with recording
// stand-ins for the message window, the panels, the preview, the evolution scene, the fades,
// sound and the data store's rolls: stat messages, learning with the forget cursor, the change
// roll, the evolution offer and the rewards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Main/Battle/Result/br_data.h"
#include "Main/OpEd/brp_seq.h"
#include "platform/runtime/guest_memory.h"

namespace brp_seq_test {

constexpr GuestAddress kWork = 0x1D00000, kRecord = 0x1D01000, kBaseRows = 0x1D02000, kLearnRows = 0x1D04000;
constexpr GuestAddress kSkillNames = 0x1D08000, kSemblanNames = 0x1D0C000, kStatTexts = 0x1D0E000;
constexpr GuestAddress kPowerUps = 0x1D0F000, kGrowthFile = 0x1D10000, kAdded = 0x1D11000;
// Learn levels count from the base level, so an entry with level 3 falls due at 10 + 3 = 13.
constexpr int32_t kId = 5, kBase = 10;

// The defaults let a sequence run through unhindered: no message showing, nothing loading or
// fading, the fade done, room in the stock, and choice 0, which accepts.
struct State {
  std::vector<std::string> log;
  int asserts = 0;
  uint8_t levels = 1;
  uint8_t gains[5] = {};
  // At hero level 10 the change roll makes no offer, which keeps it out of the tests that are
  // about something else.
  int32_t heroLevel = 10;
  std::deque<uint32_t> randoms;  // then 0
  int draws = 0;
  int32_t choice = 0;
  int32_t mesState = 0;
  int32_t fading = 0, newSkillRunning = 0, previewLoading = 0;
  int32_t sceneLoading = 0, scenePlaying = 0, fadeDone = 1;
  int32_t equipments = 0, heldSemblans = 1, capacity = 8;
  int32_t category = 4, itemCount = 0;
  int8_t ranks[kBrpRankMapSkills] = {};
  bool haveRanks = true;
};
State* s = nullptr;
void rec(const std::string& l) { s->log.push_back(l); }
std::string n(int v) { return std::to_string(v); }

DatSemblan* record() { return qz_guest_ptr<DatSemblan>(kRecord); }
void set_skills(std::initializer_list<int16_t> skills) {
  // Clears the slots that the list does not fill, because a zero slot counts as empty.
  std::memset(record()->skills, 0, sizeof record()->skills);
  int i = 0;
  for (int16_t k : skills) record()->skills[i++] = k;
}
// Leaves out empty slots, so the comparisons see the skills in order without trailing zeros.
std::vector<int16_t> skills() {
  std::vector<int16_t> v;
  for (int16_t k : record()->skills)
    if (k) v.push_back(k);
  return v;
}
// The learn row of Semblan kId: {level above base, kind, skill}, ended by a zero entry.
void set_row(std::initializer_list<SbnLearnEntry> entries) {
  // Rows are indexed by Semblan id, and the entries begin 6 bytes into the row.
  auto* e = qz_guest_ptr<SbnLearnEntry>(kLearnRows + kDatSemblanGrowthRowBytes * kId + 6);
  // Clearing 16 entries wipes the previous row and supplies the zero entry that ends the new one,
  // so a test must pass fewer than 16.
  std::memset(e, 0, 16 * sizeof(SbnLearnEntry));
  int i = 0;
  for (const SbnLearnEntry& x : entries) e[i++] = x;
}

BrpSeqCalls make_calls() {
  BrpSeqCalls c{};
  c.mes_open = [](void* image) {
    // Logs whether the image is the growth file itself, so a wrong pointer would show as "open ?".
    rec(qz_h2g(image) == kGrowthFile ? "open growth" : "open ?");
    return 0;
  };
  c.mes_string = [](int32_t slot, const char* t) { rec("s" + n(slot) + " " + t); };
  c.mes_request = [](int32_t m) {
    rec("msg " + n(m));
    return 0;
  };
  c.mes_choice = [](int32_t r) {
    rec("choice " + n(r));
    return 0;
  };
  c.mes_default_choice = [](int32_t r) { rec("default " + n(r)); };
  c.mes_get_choice = [] { return s->choice; };
  c.mes_update = [](int32_t k) { rec("update " + n(k)); };
  c.mes_state = [] { return s->mesState; };
  c.mes_close = [](int32_t k) {
    rec("close " + n(k));
    return 0;
  };
  c.mes_destroy = [] {
    rec("destroy window");
    return 0;
  };
  c.growth_messages = [] { return kGrowthFile; };
  // Any other id is not in the stock; the misuse test relies on this with id 99.
  c.hero_semblan = [](int32_t id) { return id == kId ? record() : nullptr; };
  c.can_level_up = [](const DatSemblan*) { return 1; };
  // Hands out the levels and gains of the test in place of a random roll. The roll is zeroed first
  // so that no other field carries junk.
  c.roll_level_ups = [](const DatSemblan*, SemblanLevelUpRoll* r) {
    std::memset(r, 0, sizeof *r);
    r->levels = s->levels;
    std::memcpy(r->gains, s->gains, 5);
    return 0u;
  };
  // Really changes the record, because the sequence shows the new values afterwards: with gains[1]
  // = 2, stat 1 goes from 21 to 23.
  c.apply_level_ups = [](DatSemblan* d, const SemblanLevelUpRoll* r) {
    d->level = static_cast<uint8_t>(d->level + r->levels);
    for (int i = 0; i < 5; ++i) d->natural[i] = static_cast<uint8_t>(d->natural[i] + r->gains[i]);
  };
  c.level = [](int32_t id) {
    EXPECT_EQ(id, 1);
    return s->heroLevel;
  };
  c.count_equipments = [](int32_t owner) {
    EXPECT_EQ(owner, 1);
    return s->equipments;
  };
  c.count_hero_semblans = [] { return s->heldSemblans; };
  c.stock_capacity = [] { return s->capacity; };
  c.add_hero_semblan = [](int32_t id) {
    rec("add semblan " + n(id));
    return qz_guest_ptr<DatSemblan>(kAdded);
  };
  c.copy_bonus = [](DatSemblan* dst, const DatSemblan* src) {
    // The addresses tell the direction: the bonus must go from the old record to the newly added
    // one.
    rec(std::string("copy bonus ") + (qz_h2g(dst) == kAdded && qz_h2g(src) == kRecord ? "new <- old" : "?"));
    return 0;
  };
  c.item_category = [](int32_t) { return s->category; };
  c.roll_equipment = [](int32_t item, DatEquipEntry* out) {
    rec("roll " + n(item));
    std::memset(out, 0, sizeof *out);
    // Rank 3 marks an item that went through the roll; an unrolled item is named with rank 0.
    out->itemId = static_cast<uint16_t>(item);
    out->rank = 3;
    return 0;
  };
  c.item_name = [](int32_t item, int32_t rank) {
    // The text must outlive the call, as only its pointer is returned. The next call overwrites
    // it.
    static std::string t;
    t = "Item" + n(item) + "r" + n(rank);
    return t.c_str();
  };
  c.add_equipment = [](const DatEquipEntry* e) {
    rec("add equipment " + n(e->itemId) + " rank " + n(e->rank));
    return 1;
  };
  c.item_count = [](int32_t owner, int32_t) {
    EXPECT_EQ(owner, 1);
    return s->itemCount;
  };
  c.set_item_count = [](int32_t owner, int32_t item, int32_t count) {
    rec("count " + n(owner) + " " + n(item) + " = " + n(count));
  };
  c.evolution_target = [](int32_t id) -> uint16_t { return id == kId ? 60 : 0; };
  c.evolution_item = [](int32_t id) -> uint16_t { return id == kId ? 4321 : 0; };
  c.rank_map = []() -> const int8_t* { return s->haveRanks ? s->ranks : nullptr; };
  c.random = [] {
    ++s->draws;
    // An empty queue gives 0 but the draw is still counted, so a surplus draw shows in the count.
    if (s->randoms.empty()) return 0u;
    const uint32_t v = s->randoms.front();
    s->randoms.pop_front();
    return v;
  };
  c.panel_skill = [](int32_t k) { rec("panel skill " + n(k)); };
  c.panel_next_skill = [](int32_t k) { rec("panel next " + n(k)); };
  c.panel_release_skills = [] { rec("panel release skills"); };
  c.panel_release_next = [] { rec("panel release next"); };
  c.panel_next_level = [](int32_t l) { rec("panel level " + n(l)); };
  c.panel_markers = [](int32_t m) { rec("panel markers " + n(m)); };
  c.panel_stat_number = [](int32_t, int32_t) {};
  c.panel_stat_value = [](int32_t st, int32_t v) { rec("panel stat " + n(st) + " " + n(v)); };
  c.panel_stat_gain = [](int32_t st, int32_t g) {
    // Zero gains are not logged, which leaves one line for each stat that rose.
    if (g) rec("panel gain " + n(st) + " " + n(g));
  };
  c.panel_gains_on = [] { rec("gains on"); };
  c.panel_gain_fade = [] { rec("gain fade"); };
  c.panel_gain_fading = [] { return s->fading; };
  c.panel_new_skill = [] { rec("new skill"); };
  c.panel_new_skill_running = [] { return s->newSkillRunning; };
  c.panel_cursor_on = [] { rec("cursor on"); };
  c.panel_cursor_off = [] { rec("cursor off"); };
  c.panel_cursor = [](int32_t col, int32_t line) { rec("cursor " + n(col) + " " + n(line)); };
  c.panel_hide = [] { rec("panel hide"); };
  c.panel_help = [](int32_t k) { rec("help " + n(k)); };
  c.level_panel_entrance = [] { rec("entrance"); };
  c.level_panel_off = [] { rec("level panel off"); };
  c.level_panel_on = [] { rec("level panel on"); };
  c.preview_loading = [] { return s->previewLoading; };
  c.preview_out = [] { rec("preview out"); };
  c.preview_in = [] { rec("preview in"); };
  c.scene_block = [] {
    rec("scene block");
    return GuestAddress{0x1E00000};
  };
  c.scene_semblan = [](int32_t id) { rec("scene semblan " + n(id)); };
  c.scene_item = [] { rec("scene item"); };
  c.scene_loading = [] { return s->sceneLoading; };
  c.scene_start = [] { rec("scene start"); };
  c.scene_playing = [] { return s->scenePlaying; };
  c.scene_close = [] { rec("scene close"); };
  c.scene_shutdown = [] { rec("scene shutdown"); };
  c.scene_frame = [] { rec("scene frame"); };
  c.scene_draw = [] { rec("scene draw"); };
  c.fade_out = [] {
    rec("fade out");
    return 1;
  };
  c.fade_type = [](int16_t t) { rec("fade type " + n(t)); };
  c.fade_out_done = [] { return s->fadeDone; };
  c.cue = [](int32_t a, int32_t b, int32_t g, int32_t k) { rec("cue " + n(a) + " " + n(b) + " " + n(g) + " " + n(k)); };
  return c;
}
const BrpSeqCalls kCalls = make_calls();

// Tables are arrays of fixed-size names, so the text and its terminator must fit in one entry.
void name_at(GuestAddress table, uint32_t bytes, int id, const std::string& text) {
  std::strcpy(static_cast<char*>(qz_g2h(table + bytes * id)), text.c_str());
}

class GrowthSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // Several tests call SetUp again for each case, so all state has to start afresh here.
    state_ = State{};
    s = &state_;
    brpSeqUseCalls(&kCalls);
    // Counts only the reports that come from the sequence's own source.
    Q_AssertObserve([](const char* src, int) {
      if (std::string(src) == "src/Main/OpEd/brp_seq") ++s->asserts;
    });
    // The game finds its tables through these guest words, so they must be set before the sequence
    // starts.
    qz_guest_write32(kDatSemblanBaseRowsWord, kBaseRows);
    qz_guest_write32(kDatSemblanGrowthRowsWord, kLearnRows);
    qz_guest_write32(kBrpSkillNamesWord, kSkillNames);
    qz_guest_write32(kDatSemblanNamesWord, kSemblanNames);
    qz_guest_write32(kBrpPowerUpTableWord, kPowerUps);
    *static_cast<uint8_t*>(qz_g2h(kBaseRows + kDatSemblanBaseRowBytes * kId + 3)) = kBase;
    // The number in each name is its id, so a logged "SK21" tells which row was read.
    for (int k = 0; k < 100; ++k) name_at(kSkillNames, kBrpSkillNameBytes, k, "SK" + n(k));
    for (int k = 0; k < 100; ++k) name_at(kSemblanNames, kDatSemblanNameBytes, k, "Sem" + n(k));
    for (int st = 0; st < 5; ++st) {
      name_at(kStatTexts, 16, st, "Stat" + n(st));
      qz_guest_write32(kBrpStatNames + 4 * st, kStatTexts + 16 * st);
    }
    set_powerups({});
    std::memset(record(), 0, sizeof(DatSemblan));
    record()->flags = 1;
    record()->id = kId;
    // Two levels above the base; the default roll of one level brings the record to 13 and makes
    // level 3 entries due.
    record()->level = kBase + 2;
    for (int st = 0; st < 5; ++st) record()->natural[st] = static_cast<uint8_t>(20 + st);
    // Seven skills leave one of the eight slots free: a first new skill fits, a second one forces
    // a choice.
    set_skills({11, 12, 13, 14, 15, 16, 17});
    set_row({});
    std::memset(qz_g2h(kWork), 0xCD, sizeof(BrpSeqWork));  // hosts do not clear it
    brpSeqInit(qz_guest_ptr<BrpSeqWork>(kWork));
    w()->pause = 0;
    // Clears the buttons that an earlier test may have left pressed.
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
  }
  void TearDown() override {
    brpSeqShutdown();
    brpSeqUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    s = nullptr;
  }
  // Writes pairs of a skill and its powered-up form. The pair of zeros after them ends the table.
  static void set_powerups(std::initializer_list<std::pair<uint16_t, uint16_t>> pairs) {
    auto* p = qz_guest_ptr<uint16_t>(kPowerUps);
    for (const auto& [from, to] : pairs) *p++ = from, *p++ = to;
    *p++ = 0, *p++ = 0;
  }
  BrpSeqWork* w() { return qz_guest_ptr<BrpSeqWork>(kWork); }
  // Brings the sequence to the point where the level-up message is up. The first check sees it
  // waiting for the preview, one update lets it notice that the preview has loaded, and only then
  // is the message started. The log is not cleared, so lines from the start can still be looked
  // up.
  void start(uint32_t options = 0) {
    BrpSeqStartArgs a{options, static_cast<uint16_t>(kId), 0};
    brpSeqStart(&a);
    ASSERT_EQ(func_00275370(), 1);
    brpSeqUpdate();  // the preview has loaded
    ASSERT_EQ(func_00275370(), 0);
    brpSeqStartLevelUpMessage();
  }
  // The log of one frame.
  std::vector<std::string> frame() {
    // Clearing before the update limits the log to this frame. The copy returned stays valid while
    // later frames run.
    state_.log.clear();
    brpSeqUpdate();
    return state_.log;
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) brpSeqUpdate();
  }
  // Runs until the sequence ends (at most 50 frames).
  void run_out() {
    // The limit turns a sequence that never ends into a failed check instead of a hang.
    for (int i = 0; i < 50 && brpSeqIsRunning(); ++i) brpSeqUpdate();
    ASSERT_EQ(brpSeqIsRunning(), 0);
  }
  bool logged(const std::string& l) const {
    return std::find(state_.log.begin(), state_.log.end(), l) != state_.log.end();
  }
  // The buttons stay set over the following frames until the next call, so tests release them with
  // press(0, 0). Picking reads pressed, while cursor moves read repeat.
  void press(uint16_t pressed, uint16_t repeat) {
    auto* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
    pad->pressed = pressed;
    pad->repeat = repeat;
  }
  State state_;
};

TEST_F(GrowthSequence, StartFillsThePanelAndWaitsForTheLevelUpMessage) {
  // Two entries fall due at level 3: skill 21 and, as kind 4, the evolution mark. Of the later
  // ones, skill 12 is already held and must not be listed as upcoming.
  set_row({{3, 1, 21}, {3, 4, 0}, {9, 1, 25}, {9, 1, 12}, {12, 1, 26}});
  state_.gains[1] = 2;
  BrpSeqStartArgs a{0, static_cast<uint16_t>(kId), 0};
  brpSeqStart(&a);
  EXPECT_EQ(w()->windowStart, 0);
  EXPECT_EQ(w()->windowLength, 2);  // up to level 3 above the base: the skill and the mark
  EXPECT_EQ(w()->toLearn, 1);
  EXPECT_EQ(w()->upcomingCount, 3);  // 21, 25 and 26 (12 is held)
  EXPECT_EQ(w()->upcoming[1].skill, 25);
  EXPECT_EQ(w()->upcoming[1].level, kBase + 9);
  // The level and the gains are applied at the start, before a message has been shown.
  EXPECT_EQ(record()->level, kBase + 3);
  EXPECT_EQ(w()->stage, kBrpSeqIdle);
  const std::vector<std::string> want = {
      "open growth",   "gains on",      "panel skill 11", "panel skill 12", "panel skill 13", "panel skill 14",
      "panel skill 15", "panel skill 16", "panel skill 17", "panel next 21",  "panel level 13", "panel markers 2",
      "panel stat 0 20", "panel stat 1 23", "panel gain 1 2", "panel stat 2 22", "panel stat 3 23",
      "panel stat 4 24"};
  EXPECT_EQ(state_.log, want);
  EXPECT_EQ(brpSeqIsRunning(), 1);
  EXPECT_EQ(brpSeqHasUpcomingSkill(), 1);
  EXPECT_EQ(brpSeqGetUpcomingSkillId(), 21);
  EXPECT_EQ(brpSeqGetUpcomingSkillLevel(), 13);
  EXPECT_EQ(func_00274e90(), 2);
  // Stage 0 waits for the preview.
  state_.previewLoading = 1;
  frames(3);
  EXPECT_EQ(func_00275370(), 1);
  state_.previewLoading = 0;
  frame();
  EXPECT_EQ(func_00275370(), 0);
  EXPECT_EQ(w()->stage, kBrpSeqIdle);
  state_.log.clear();
  brpSeqStartLevelUpMessage();
  EXPECT_EQ(state_.log, (std::vector<std::string>{"entrance", "s0 Sem5", "msg 0"}));
  EXPECT_EQ(state_.asserts, 0);
}

TEST_F(GrowthSequence, NoStatGainGoesStraightOnToLearning) {
  set_row({{3, 1, 21}});
  start();
  EXPECT_FALSE(logged("gains on"));
  state_.mesState = 1;
  EXPECT_EQ(frame(), std::vector<std::string>{"update 0"});  // the message is still shown
  state_.mesState = 0;
  // With no gains, the frame that closes the level-up message already begins the learning; the
  // skill's own message follows one frame later.
  EXPECT_EQ(frame(), (std::vector<std::string>{"update 0", "close 1", "new skill", "cue 1 0 8 2"}));
  EXPECT_EQ(frame(), (std::vector<std::string>{"s0 Sem5", "s1 SK21", "msg 2"}));
  const std::vector<std::string> last = frame();
  // Only the first four lines are compared in order. The panel is then filled again, and its
  // important lines are looked up one by one.
  EXPECT_EQ(std::vector<std::string>(last.begin(), last.begin() + 4),
            (std::vector<std::string>{"update 1", "close 1", "panel release skills", "panel release next"}));
  EXPECT_TRUE(logged("panel skill 21"));
  EXPECT_TRUE(logged("panel markers 0"));
  EXPECT_TRUE(logged("cursor off"));
  EXPECT_FALSE(logged("gain fade"));
  EXPECT_EQ(brpSeqIsRunning(), 0);
  EXPECT_EQ(w()->stage, kBrpSeqFinished);
  // The new skill takes the free eighth slot, after those already held.
  EXPECT_EQ(skills(), (std::vector<int16_t>{11, 12, 13, 14, 15, 16, 17, 21}));
  EXPECT_EQ(state_.asserts, 0);
}

TEST_F(GrowthSequence, AnnouncesEachStatThatRose) {
  struct Case {
    std::vector<uint8_t> gains;
    std::vector<int> shown;
  };
  // Each case pairs the gains with the stats to be announced: gains {0, 2, 0, 4, 0} must give
  // messages for stats 1 and 3 and skip the rest.
  for (const Case& c : std::vector<Case>{{{0, 0, 3, 0, 0}, {2}}, {{0, 2, 0, 4, 0}, {1, 3}}, {{1, 1, 0, 0, 5}, {0, 1, 4}}}) {
    // Gives every case a clean state and record; the TearDown at the end of the loop matches it.
    SetUp();
    std::copy(c.gains.begin(), c.gains.end(), state_.gains);
    start();
    EXPECT_TRUE(logged("gains on"));
    std::vector<std::string> log = frame();
    // One frame closes the level-up message and shows the first stat. The argument 0 to close
    // keeps the frame on screen for the message that follows.
    EXPECT_EQ(log, (std::vector<std::string>{"update 0", "close 0", "s1 " + n(c.gains[c.shown[0]]),
                                             "s0 Stat" + n(c.shown[0]), "msg 1", "cue 1 0 8 1"}));
    for (size_t i = 1; i < c.shown.size(); ++i) {
      log = frame();  // keeps the frame for the next stat
      EXPECT_EQ(log, (std::vector<std::string>{"update 0", "close 0", "s1 " + n(c.gains[c.shown[i]]),
                                               "s0 Stat" + n(c.shown[i]), "msg 1", "cue 1 0 8 1"}));
    }
    // After the last message the gains fade out, and the sequence must keep running until that
    // fade has ended.
    state_.fading = 1;
    EXPECT_EQ(frame(), (std::vector<std::string>{"update 1", "close 1", "gain fade"}));  // closes with the last
    frames(3);
    EXPECT_EQ(brpSeqIsRunning(), 1);
    state_.fading = 0;
    frame();
    EXPECT_EQ(brpSeqIsRunning(), 0);
    TearDown();
  }
}

TEST_F(GrowthSequence, SecondNewSkillAsksWhichToForgetAndTheCursorWraps) {
  // Both skills fall due at once with one slot free: 21 becomes the eighth skill, and 22 has to
  // wait as the ninth entry of the working list for a choice.
  set_row({{3, 1, 21}, {3, 1, 22}});
  start();
  frames(3);  // level-up message, first skill's message, its close (eight now)
  EXPECT_EQ(w()->workingCount, 8);
  frame();    // the second skill's message
  EXPECT_EQ(w()->workingCount, 9);
  EXPECT_EQ(frame(), (std::vector<std::string>{"update 0", "close 0", "msg 3"}));
  EXPECT_EQ(frame(), (std::vector<std::string>{"update 1", "close 1", "cursor on", "cursor 0 0"}));
  // The moves build on each other: each row starts from the cursor that the row before it left.
  struct Move {
    uint16_t repeat;
    int column, line;
    std::string drawn;  // "" when the cursor does not move
    int help;
  };
  const Move moves[] = {
      {0x1000, 0, 3, "cursor 0 3", 14},  // up from line 0 wraps to 3
      {0x4000, 0, 0, "cursor 0 0", 11},  // down from 3 wraps to 0
      {0x8000, 2, 0, "cursor 2 1", 22},  // left from column 0 wraps to 2, drawn on line 1
      {0x1000, 2, 0, "", 22},            // up does nothing in column 2
      {0x4000, 2, 0, "", 22},
      {0x2000, 0, 0, "cursor 0 0", 11},  // right from column 2 wraps to 0
      {0x2000, 1, 0, "cursor 1 0", 15},
      {0x5000, 1, 1, "cursor 1 1", 16},  // down wins over up
      {0x0000, 1, 1, "", 16},
  };
  for (const Move& m : moves) {
    press(0, m.repeat);
    const std::vector<std::string> log = frame();
    EXPECT_EQ(w()->cursorColumn, m.column);
    EXPECT_EQ(w()->cursorLine, m.line);
    std::vector<std::string> want;
    // A move that changes nothing draws no cursor and plays no sound, but the help is sent in
    // every frame.
    if (!m.drawn.empty()) want = {m.drawn, "cue 0 0 0 0"};
    want.push_back("help " + n(m.help));
    EXPECT_EQ(log, want) << m.repeat;
  }
  // Pick the new skill, decline, pick it again and accept: message 6, the eight old skills stay.
  press(0, 0x2000);
  frame();  // column 2
  // Button 0x40 picks the skill under the cursor and brings up the question whether to forget it.
  press(0x40, 0);
  EXPECT_EQ(frame(), (std::vector<std::string>{"s0 SK22", "msg 4", "choice 5", "cue 0 0 0 1"}));
  press(0, 0);
  // Choice 1 declines. The sequence goes back to picking, with the cursor still on the new skill,
  // so the next press picks 22 again.
  state_.choice = 1;
  EXPECT_EQ(frame(), (std::vector<std::string>{"update 1", "close 1"}));
  EXPECT_EQ(w()->learnStep, 3);
  EXPECT_EQ(w()->cursorColumn, 2);
  press(0x40, 0);
  frame();
  state_.choice = 0;
  // Giving up the new skill has a message of its own, 6, and drops the ninth entry from the
  // working list.
  EXPECT_EQ(frame(), (std::vector<std::string>{"update 1", "close 1", "s0 Sem5", "s1 SK22", "msg 6"}));
  EXPECT_EQ(w()->workingCount, 8);
  frame();
  EXPECT_EQ(brpSeqIsRunning(), 0);
  EXPECT_EQ(skills(), (std::vector<int16_t>{11, 12, 13, 14, 15, 16, 17, 21}));
  EXPECT_EQ(state_.asserts, 0);
}

TEST_F(GrowthSequence, ForgettingAnOldSkillMakesRoomForTheNewOne) {
  // All eight slots are taken, so the very first new skill already needs a choice.
  set_skills({11, 12, 13, 14, 15, 16, 17, 18});
  set_row({{3, 1, 21}});
  start();
  // The first frame closes the level-up message and the second shows the new skill's message; the
  // third asks which skill to forget.
  frames(2);
  EXPECT_EQ(frame(), (std::vector<std::string>{"update 0", "close 0", "msg 3"}));
  frame();
  press(0, 0x4000);
  frame();  // line 1: skill 12
  press(0x40, 0);
  EXPECT_EQ(frame(), (std::vector<std::string>{"s0 SK12", "msg 4", "choice 5", "cue 0 0 0 1"}));
  press(0, 0);
  // Choice 0 accepts. Message 7 names the forgotten skill, unlike message 6 for giving up the new
  // one.
  EXPECT_EQ(frame(), (std::vector<std::string>{"update 1", "close 1", "s0 Sem5", "s1 SK12", "msg 7"}));
  frame();
  EXPECT_EQ(brpSeqIsRunning(), 0);
  // The skills after the forgotten one move up, and the new one goes to the end.
  EXPECT_EQ(skills(), (std::vector<int16_t>{11, 13, 14, 15, 16, 17, 18, 21}));
}

TEST_F(GrowthSequence, ChangeRollOffersAPowerUpOrAChange) {
  struct Case {
    const char* what;
    int32_t heroLevel;
    std::vector<uint32_t> randoms;
    bool nextRank;  // skills of rank 3 outside the exclusion list exist
    int kind;       // -1 no offer
    int oldSkill, newSkill;
  };
  // The first draw is taken modulo 100 against the hero's level: at level 11, 211 leaves 11 and
  // hits, while 112 leaves 12 and misses. The second draw decides which kind is tried first, 0 the
  // power-up and 7 the change. The remaining draws are indices: 1 picks the second power-up, 12 to
  // 32, and in a change 0 picks skill 11 and 1 the second new skill, 41.
  const Case cases[] = {
      {"level 10 ends the roll", 10, {5}, true, -1, 0, 0},
      {"12 in 100 misses", 11, {112}, true, -1, 0, 0},
      {"power-up first", 11, {211, 0, 1}, true, 0, 12, 32},
      {"change first", 11, {11, 7, 0, 1}, true, 1, 11, 41},
      {"change without a next-rank skill falls back to the power-up", 11, {11, 7, 0, 0}, false, 0, 11, 31},
  };
  for (const Case& c : cases) {
    SetUp();
    // Only 11 and 12 are usable here: 99 is not held, and 13 would turn into a skill of the learn
    // row.
    set_powerups({{11, 31}, {12, 32}, {99, 33}, {13, 21}});
    set_row({{20, 1, 21}});  // excluded, so 13's power-up is no candidate
    state_.heroLevel = c.heroLevel;
    state_.randoms.assign(c.randoms.begin(), c.randoms.end());
    const int draws = static_cast<int>(c.randoms.size());
    // Skill 11 has rank 2, so a change looks for rank 3.
    state_.ranks[11] = 2, state_.ranks[12] = 5, state_.ranks[13] = 3;  // 13 is held: excluded
    if (c.nextRank) state_.ranks[40] = 3, state_.ranks[41] = 3;
    start();
    frame();  // the level-up message closes; no learning: commit and roll
    // The count must match exactly, so a roll that stops early or draws once too often is noticed.
    EXPECT_EQ(state_.draws, draws) << c.what;
    if (c.kind < 0) {
      EXPECT_EQ(brpSeqIsRunning(), 0) << c.what;
      TearDown();
      continue;
    }
    EXPECT_EQ(w()->stage, kBrpSeqChange) << c.what;
    EXPECT_EQ(w()->changeKind, c.kind) << c.what;
    // Only the offer itself is compared, because the panel lines of the commit come before it in
    // the same frame.
    const std::vector<std::string> tail(state_.log.end() - 4, state_.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"s0 Sem5", "s1 SK" + n(c.oldSkill), "msg 13", "choice 9"})) << c.what;
    // The default choice 0 accepts the offer. Message 15 belongs to a power-up and 16 to a change.
    EXPECT_EQ(frame(), (std::vector<std::string>{"update 1", "close 1", "s0 SK" + n(c.oldSkill),
                                                 "s1 SK" + n(c.newSkill), "msg " + n(c.kind == 0 ? 15 : 16),
                                                 "cue 1 0 8 3"}))
        << c.what;
    frame();
    EXPECT_EQ(brpSeqIsRunning(), 0) << c.what;
    const std::vector<int16_t> got = skills();
    EXPECT_EQ(std::count(got.begin(), got.end(), c.oldSkill), 0) << c.what;
    // The replacement is not put into the old slot but at the end of the list.
    EXPECT_EQ(got.back(), c.newSkill) << c.what;
    TearDown();
  }
}

TEST_F(GrowthSequence, DecliningTheChangeKeepsTheSkills) {
  set_powerups({{11, 31}});
  state_.heroLevel = 30;
  // Three zeros give a hit, the power-up kind and its first candidate, 11 to 31; declining must
  // then leave 11 in place.
  state_.randoms = {0, 0, 0};
  start();
  frame();
  state_.choice = 1;
  EXPECT_EQ(frame(), (std::vector<std::string>{"update 1", "close 1", "s0 Sem5", "msg 14"}));
  frame();
  EXPECT_EQ(brpSeqIsRunning(), 0);
  EXPECT_EQ(skills(), (std::vector<int16_t>{11, 12, 13, 14, 15, 16, 17}));
}

TEST_F(GrowthSequence, EvolutionOfferIsDueOnlyWhenMarkedReachedAndThereIsRoom) {
  struct Case {
    const char* what;
    uint16_t marks;
    uint32_t options;
    uint8_t markLevel;
    int32_t equipments, held;
    bool due;
  };
  // Flag 0x4 marks the evolution and 0x8 turns its result into an item. A Semblan needs a free
  // place in the stock of 8, whereas an item needs fewer than 300 pieces of equipment and may come
  // with a full stock.
  const Case cases[] = {
      {"marked and reached", 0x4, 0, 3, 0, 1, true},
      {"fusion never offers", 0x4, kBrpSeqNoEvolution, 3, 0, 1, false},
      {"not marked", 0x0, 0, 3, 0, 1, false},
      {"mark level not reached", 0x4, 0, 4, 0, 1, false},
      {"full stock", 0x4, 0, 3, 0, 8, false},
      {"item with a full bag", 0xC, 0, 3, 300, 8, false},
      {"item with room in the bag", 0xC, 0, 3, 299, 8, true},
  };
  for (const Case& c : cases) {
    SetUp();
    record()->flags = static_cast<uint16_t>(1 | c.marks);
    // The mark's level is compared with the levels gained above the base: 3 is reached at level
    // 13, 4 is not.
    set_row({{c.markLevel, 4, 0}});
    state_.equipments = c.equipments;
    state_.heldSemblans = c.held;
    start(c.options);
    frame();
    EXPECT_EQ(w()->stage == kBrpSeqEvolution, c.due) << c.what;
    // An offer that is not due leaves the marks on the record and ends the sequence in this same
    // frame.
    if (!c.due) {
      EXPECT_EQ(brpSeqIsRunning(), 0) << c.what;
      EXPECT_EQ(record()->flags, 1 | c.marks) << c.what;  // the mark stays
    } else {
      const std::vector<std::string> tail(state_.log.end() - 5, state_.log.end());
      EXPECT_EQ(tail, (std::vector<std::string>{"s0 Sem5", "msg 8", "choice 9", "default 0", "cue 1 0 8 4"}));
    }
    TearDown();
  }
}

TEST_F(GrowthSequence, DecliningTheEvolutionClearsTheMarks) {
  // 0xD is the base flag 1 with both marks, 0x4 and 0x8. Declining must clear the two marks and
  // keep the 1.
  record()->flags = 0xD;
  set_row({{3, 4, 0}});
  start();
  frame();
  state_.choice = 1;
  EXPECT_EQ(frame(), (std::vector<std::string>{"update 0", "close 0", "s0 Sem5", "msg 10"}));
  EXPECT_EQ(record()->flags, 1);
  EXPECT_EQ(frame(), (std::vector<std::string>{"update 0", "close 0"}));
  EXPECT_EQ(brpSeqIsRunning(), 0);
  EXPECT_FALSE(logged("scene block"));
}

TEST_F(GrowthSequence, AcceptedEvolutionIntoASemblanPlaysTheSceneAndAddsIt) {
  // Without 0x8 the evolution leads to a Semblan, here number 60.
  record()->flags = 0x5;
  set_row({{3, 4, 0}});
  start();
  frame();
  // The scene waits for two things, its loading and the fade-out. They are released one after the
  // other to show that either one alone holds it back.
  state_.sceneLoading = 1;
  state_.fadeDone = 0;
  // Accepting prepares the scene under the fade-out and destroys the message window, which is why
  // the growth file is opened again for message 11.
  EXPECT_EQ(frame(), (std::vector<std::string>{"update 0", "close 1", "scene block", "scene semblan 60", "fade out",
                                               "fade type 2", "destroy window", "scene frame"}));
  // The mark goes as soon as the offer is accepted, well before the new Semblan is added.
  EXPECT_EQ(record()->flags, 1);
  EXPECT_EQ(frame(), std::vector<std::string>{"scene frame"});  // loading
  state_.sceneLoading = 0;
  EXPECT_EQ(frame(), std::vector<std::string>{"scene frame"});  // the fade-out still runs
  state_.fadeDone = 1;
  // Set before the scene starts, so that the frame after the start finds it playing and waits.
  state_.scenePlaying = 1;
  EXPECT_EQ(frame(), (std::vector<std::string>{"preview out", "panel hide", "level panel off", "scene start",
                                               "scene frame"}));
  EXPECT_EQ(frame(), std::vector<std::string>{"scene frame"});  // the opening plays
  state_.scenePlaying = 0;
  // The end of the opening brings the message, with the old name in slot 0 and the new one in slot
  // 1.
  EXPECT_EQ(frame(), (std::vector<std::string>{"open growth", "s0 Sem5", "s1 Sem60", "msg 11", "scene frame"}));
  state_.scenePlaying = 1;
  EXPECT_EQ(frame(), (std::vector<std::string>{"update 1", "close 1", "scene close", "scene frame"}));
  state_.log.clear();
  // Drawing reaches the scene while it exists; the same call after the scene's shutdown must draw
  // nothing.
  brpSeqDrawBirthScene();
  EXPECT_EQ(state_.log, std::vector<std::string>{"scene draw"});
  state_.scenePlaying = 0;
  state_.fadeDone = 0;
  // The scene is shut down and the panels return, but the reward waits until the fade is done.
  EXPECT_EQ(frame(), (std::vector<std::string>{"scene shutdown", "panel hide", "preview in", "level panel on"}));
  state_.log.clear();
  brpSeqDrawBirthScene();
  EXPECT_TRUE(state_.log.empty());
  EXPECT_EQ(frame(), std::vector<std::string>{});
  state_.fadeDone = 1;
  // The new Semblan has to be added first, since the bonus is copied into the record that the call
  // returns.
  EXPECT_EQ(frame(), (std::vector<std::string>{"add semblan 60", "copy bonus new <- old"}));
  EXPECT_EQ(brpSeqIsRunning(), 0);
  EXPECT_EQ(state_.asserts, 0);
}

TEST_F(GrowthSequence, AcceptedItemEvolutionGrantsTheItem) {
  struct Case {
    int32_t category, count;
    std::string name, grant;
  };
  // Category 4 is a counted item: 98 becomes 99, and 99 stays there as the limit. Category 1 is
  // equipment, which is rolled and added with its rank.
  const Case cases[] = {
      {4, 5, "Item4321r0", "count 1 4321 = 6"},
      {4, 98, "Item4321r0", "count 1 4321 = 99"},
      {4, 99, "Item4321r0", "count 1 4321 = 99"},
      {1, 0, "Item4321r3", "add equipment 4321 rank 3"},
  };
  for (const Case& c : cases) {
    SetUp();
    record()->flags = 0xD;
    set_row({{3, 4, 0}});
    state_.category = c.category;
    state_.itemCount = c.count;
    start();
    // The first frame makes the offer and the second accepts it with the default choice.
    frames(2);
    EXPECT_TRUE(logged("scene item"));
    frame();  // loaded, faded: the scene starts
    const std::vector<std::string> open = frame();
    EXPECT_EQ(std::count(open.begin(), open.end(), "s1 " + c.name), 1) << c.category;
    EXPECT_EQ(std::count(open.begin(), open.end(), "msg 12"), 1);
    // Equipment is rolled once, before the message, so the name shown and the piece granted share
    // the same rank.
    EXPECT_EQ(std::count(open.begin(), open.end(), "roll 4321"), c.category < 4 ? 1 : 0);
    // These updates do not clear the log, so the grant can still be found after the sequence has
    // ended.
    run_out();
    EXPECT_TRUE(logged(c.grant)) << c.grant;
    EXPECT_FALSE(logged("add semblan 60"));
    TearDown();
  }
}

TEST_F(GrowthSequence, ReportsMisuseAndShutsItsWindow) {
  // The window is opened before the stock is searched, so it stays open although this start is
  // turned down.
  BrpSeqStartArgs a{0, 99, 0};  // not in the stock
  brpSeqStart(&a);
  EXPECT_EQ(state_.asserts, 1);
  EXPECT_EQ(brpSeqIsRunning(), 0);
  EXPECT_EQ(state_.log, std::vector<std::string>{"open growth"});
  state_.log.clear();
  start();
  // The second start is reported, yet the sequence begins anew: the checks inside start find it
  // waiting for the preview again.
  start();  // again while running
  EXPECT_EQ(state_.asserts, 2);
  EXPECT_FALSE(logged("open growth"));  // the window stays the one opened first
  state_.log.clear();
  brpSeqShutdown();
  EXPECT_EQ(state_.log, std::vector<std::string>{"destroy window"});
  const int before = state_.asserts;
  // With the work block released, an update can only report.
  brpSeqUpdate();
  EXPECT_EQ(state_.asserts, before + 1);
  // TearDown shuts the sequence down once more and needs a bound block for that.
  brpSeqInit(w());
}

}  // namespace brp_seq_test
