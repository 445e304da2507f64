// The pause menu's root draw task: the opening with its Semblan picture and title, the pad
// reading with its cursor rules, the exits, the date, time and money panels and the ribbon; and
// the menu opened and closed through the root with the real draw and animation tasks. Drawing and
// cues are recording stand-ins; the date, time and money are planted in the data store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Calendar/calendar.h"
#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "camp_fixture.h"

namespace {

using namespace camp_test;

// Each camp resource gets a distinct address, so a recorded draw tells which sprite set it used:
// res(4) is 0x4004. The numbers serve as identities for comparison in these tests.
constexpr GuestAddress kSetBase = 0x4000;  // camp resource n is the set kSetBase + n
constexpr GuestAddress kDigits = 0x5001;
constexpr GuestAddress kTexture = 0x6000;

// One recorded draw call of any kind. The last two integers change meaning with the kind, so a
// check on a or b has to pick the kind first.
struct Draw {
  std::string kind;  // "sprite", "title", "picture", "number"
  GuestAddress set;
  int32_t frame;
  float x, y, depth;
  int32_t a, b;  // sprite: transparency, dim; title: dim, scale; picture: alpha, edge; number: alpha, flags
  std::string text;
};
// Draws pile up in call order over as many updates as run, so a test clears this before the update
// it wants to look at.
std::vector<Draw> gDraws;
bool gWide = false;

void si_sprite(GuestAddress set, int32_t frame, float x, float y, uint8_t t, uint8_t dim, float depth) {
  gDraws.push_back({"sprite", set, frame, x, y, depth, t, dim, ""});
}
void si_title(GuestAddress set, int32_t frame, float x, float y, uint8_t dim, uint16_t sx, uint16_t sy, float depth) {
  EXPECT_EQ(sx, sy);
  gDraws.push_back({"title", set, frame, x, y, depth, dim, sx, ""});
}
// The colour word carries alpha in its low byte and must be white above it; height and texture are
// the same for each picture, so they are checked here instead of being recorded.
void si_picture(float depth, uint32_t rgba, int32_t edge, float x, float y, int32_t, int32_t height, GuestAddress tex) {
  EXPECT_EQ(height, 640);
  EXPECT_EQ(tex, kTexture);
  EXPECT_EQ(rgba >> 8, 0xFFFFFFu);
  gDraws.push_back({"picture", 0, 0, x, y, depth, int32_t(rgba & 0xFF), edge, ""});
}
int32_t si_number(float x, float y, float depth, int32_t alpha, int32_t font, const char* text, int32_t flags) {
  EXPECT_EQ(font, 4);
  gDraws.push_back({"number", 0, 0, x, y, depth, alpha, flags, text});
  return 0;
}
int si_wide() { return gWide; }
const CampRootDrawServices kDrawStandIns = {si_sprite, si_title, si_picture, si_number, si_cue, si_wide};

// Filters the recorded draws and keeps their order, so back() is the latest match. A zero set or a
// negative frame matches everything; frame 0 is a real frame, which is why the default is -1.
std::vector<Draw> of(const std::string& kind, GuestAddress set = 0, int32_t frame = -1) {
  std::vector<Draw> r;
  for (const Draw& d : gDraws)
    if (d.kind == kind && (!set || d.set == set) && (frame < 0 || d.frame == frame)) r.push_back(d);
  return r;
}
GuestAddress res(int32_t n) { return kSetBase + n; }

// Runs the draw task against planted menu, picture and transition data, without the camp root
// task. The global handles that the root would otherwise supply are therefore written by hand in
// SetUp and in the tests.
class CampRootDrawTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUseRootDrawServices(&kDrawStandIns);
    gDraws.clear();
    gWide = false;
    // Scenario and widescreen live in globals that some tests change, so they are put back here
    // before each test.
    datSetScenarioMode(0);
    slots_ = h_sbnmixefcAllocTransitions(kCampTransitionCount);
    // The table is published through its guest word, while slots_ keeps the host pointer so that
    // tests can read a slot's target directly.
    qz_guest_write32(kCampTransitionSlots, qz_h2g(slots_));
    for (int n = 0; n < kCampResourceSlots; ++n) h_sbnefect2SetCampResource(n, res(n));
    qz_guest_write32(kCampSharedSprSets + 4, kDigits);
    // The hero's Semblan picture, loaded.
    auto* tex = static_cast<CampSemblanTexWork*>(sgtest::arena_calloc(1, sizeof(CampSemblanTexWork), 0));
    // State 3 is what makes the picture drawable: with state 2 the draw task leaves the picture
    // out and draws the rest.
    tex->state = 3, tex->texture = kTexture;
    sCampSemblanControlTask = qz_h2g(kwlnTaskCreate(root_, "CampSemblanTexControl", kCampRootPriority,
                                                    task_test::logging_update, nullptr, tex));
    menu_ = h_campCreateMenuTask(root_);
    sCampMenuTask = qz_h2g(menu_);
    pad_ = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);  // what each task's update reads
  }
  void TearDown() override {
    h_campUseRootDrawServices(nullptr);
    CampTest::TearDown();
  }
  CampMenuAnimWork* menu() { return work<CampMenuAnimWork>(menu_); }
  // Looks the task up through the global handle on each call, so sCampRootDrawTask must be set
  // first, and the pointer must not be kept past the task's destroy, which zeroes that handle.
  static CampRootDrawWork* draw() { return work<CampRootDrawWork>(task_at(sCampRootDrawTask)); }
  // A root draw task past its announcement, its slots placed for the return and fully shown.
  CampRootDrawWork* interactive(int32_t cursor) {
    // Skips the opening by creating the task in its return form. The cursor is set before the
    // slots are placed, then ten updates in state 10 let the ten-frame slots run out. Only then is
    // state 6 forced, and the draws and cues of the set-up are dropped so that a test sees just
    // its own.
    sCampRootDrawTask = qz_h2g(h_campCreateRootDrawTask(root_, menu_, 1));
    pass();
    CampRootDrawWork* w = draw();
    w->cursor = cursor;
    h_campDrawRootMenuEntriesAlternate(w, 100.0f);
    w->state = 10;
    for (int i = 0; i < 10; ++i) pass();
    w->state = 6, w->inputEnabled = 1;
    gDraws.clear(), calls().clear();
    return w;
  }
  // Gives the pad words to exactly one update and then clears them, so two calls in a row are two
  // separate inputs. The stick's words are left alone; a test that sets them has to clear them
  // itself if it goes on.
  void press(uint16_t repeat, uint16_t fresh = 0, uint16_t held = 0) {
    pad_->repeat = repeat, pad_->pressed = fresh, pad_->held = held;
    pass();
    pad_->repeat = pad_->pressed = pad_->held = 0;
  }

  MixTransition* slots_ = nullptr;
  KwlnTask* menu_ = nullptr;
  HPadRecord* pad_ = nullptr;
};

// Follows the opening update by update. Update a counts from 1 after state 4 is reached: labels
// start at 5, the title at 12, the picture at 16, and state 6 is reached at 21.
TEST_F(CampRootDrawTest, OpeningWaitsForTheBackgroundThenAnimatesInOverTwentyOneUpdates) {
  gCampRootEntry = 0;
  KwlnTask* t = h_campCreateRootDrawTask(root_, menu_, 0);
  ASSERT_NE(t, nullptr);
  sCampRootDrawTask = qz_h2g(t);
  EXPECT_STREQ(t->name, "H_CampRootDraw");
  EXPECT_EQ(t->priority, 6335u);
  EXPECT_EQ(draw()->result, -1);
  EXPECT_EQ(draw()->menuTask, qz_h2g(menu_));
  // The bound keeps a task that never reaches state 3 from hanging the test; the assertion after
  // it reports the failure.
  for (int i = 0; i < 5 && draw()->state != 3; ++i) pass();
  ASSERT_EQ(draw()->state, 3);  // screen 1 asked of the background
  EXPECT_EQ(menu()->state, 1);
  EXPECT_EQ(menu()->screen, kCampScreenRoot);
  EXPECT_EQ(draw()->ribbonScroll, 200);
  menu()->state = 0;  // the clip is held back: the entries wait for it
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_EQ(draw()->state, 3);
  // The shown flag of the menu's work is what releases the entries: the next update goes from
  // state 3 to 4.
  menu()->shown = 1;
  pass();
  EXPECT_EQ(draw()->state, 4);

  // Zero means the label has not been drawn yet, which works because updates are counted from 1.
  // Each entry keeps the first update in which its label appeared.
  std::vector<int> first_label(7, 0);
  for (int a = 1; a <= 21; ++a) {
    gDraws.clear();
    pass();
    SCOPED_TRACE(a);
    for (int i = 0; i < 7; ++i)
      if (!first_label[i] && !of("sprite", res(4), i).empty()) first_label[i] = a;
    const auto pictures = of("picture");
    const auto titles = of("title");
    EXPECT_TRUE(of("sprite", res(7), 3).empty());  // no ribbon
    if (a < 16) {
      EXPECT_TRUE(pictures.empty());
    } else {
      // Positions for updates 16 to 21, indexed by a - 16. The moving picture is the last one
      // drawn; from update 20 a second one, fading in at x 0, is drawn ahead of it.
      static const float kPos[6][2] = {{50, -162}, {42, -150}, {34, -138}, {25, -124}, {17, -112}, {9, -100}};
      const Draw& p = pictures.back();
      EXPECT_EQ(p.depth, 104.0f);
      EXPECT_EQ(p.a, 127);
      EXPECT_EQ(p.b, 25);
      EXPECT_EQ(p.x, kPos[a - 16][0]);
      EXPECT_EQ(p.y, kPos[a - 16][1]);
      ASSERT_EQ(pictures.size(), a >= 20 ? 2u : 1u);
      if (a >= 20) {
        EXPECT_EQ(pictures[0].a, a == 20 ? 41 : 84);
        EXPECT_EQ(pictures[0].depth, 105.0f);
        EXPECT_EQ(pictures[0].x, 0.0f);
      }
    }
    if (a < 12) {
      EXPECT_TRUE(titles.empty());
    } else {
      // The moving title slides 10 pixels left per update and shrinks by about a tenth of 2048. At
      // update 12 it is at x 528, y -123, scale 6144; at update 21 it is at x 438, y 12, scale
      // 4301. From update 18 the settled title, at scale 4096, is drawn before it.
      const int u = a - 12;
      const Draw& ghost = titles.back();
      EXPECT_EQ(ghost.depth, 102.0f);
      EXPECT_EQ(ghost.a, 128);
      EXPECT_EQ(ghost.b, 6144 - (u * 2048 * 26215) / 262144);
      EXPECT_EQ(ghost.x, 428.0f + 100 - 10 * u);
      EXPECT_EQ(ghost.y, 27.0f + 1.5f * (10 * u - 100));
      ASSERT_EQ(titles.size(), a >= 18 ? 2u : 1u);
      if (a >= 18) {
        static const int kDim[] = {231, 205, 180, 154};
        EXPECT_EQ(titles[0].a, kDim[a - 18]);
        EXPECT_EQ(titles[0].b, 4096);
      }
    }
  }
  EXPECT_EQ(first_label, (std::vector<int>{5, 6, 7, 8, 9, 10, 11}));  // after the slot's first frame
  EXPECT_EQ(draw()->state, 6);
  // Fully in: the entries at x 46, the title at its place.
  gDraws.clear();
  pass();
  EXPECT_EQ(of("sprite", res(4), 0).back().x, 46.0f);
  EXPECT_EQ(of("title").back().x, 428.0f);
  EXPECT_EQ(of("picture").back().a, 255);
}

// Cross is read from the held word, not from a fresh press, so a button kept down through the
// opening chooses as soon as state 6 runs. The result is 3 because gCampRootEntry gave the
// starting cursor.
TEST_F(CampRootDrawTest, HoldingCrossAsTheOpeningEndsSelectsOnTheFirstInteractiveUpdate) {
  gCampRootEntry = 3;
  sCampRootDrawTask = qz_h2g(h_campCreateRootDrawTask(root_, menu_, 0));
  for (int i = 0; i < 5 && draw()->state != 3; ++i) pass();
  menu()->state = 0, menu()->shown = 1;
  pad_->held = kPadCross;  // held all along, pressed long ago
  pass();
  EXPECT_EQ(draw()->state, 4);
  for (int i = 0; i < 21; ++i) pass();
  EXPECT_EQ(draw()->state, 6);
  calls().clear();
  pass();
  EXPECT_EQ(draw()->result, 3);
  EXPECT_EQ(draw()->state, 10);
  EXPECT_EQ(calls(), std::vector<std::string>{"cue 0001"});
}

// One pad input and what a single update should make of it. A result of -1 means nothing chosen,
// -2 means circle, and 0 or more is the chosen entry; a null cue means that no sound may play.
struct PadCase {
  const char* name;
  uint32_t scenario;
  int32_t cursor, enabled;
  uint16_t repeat, fresh, held, stick;
  int32_t cursorAfter, result, state;
  const char* cue;
};
class CampRootPadTest : public CampRootDrawTest, public ::testing::WithParamInterface<PadCase> {};

TEST_P(CampRootPadTest, ThePadMovesTheCursorOrChooses) {
  const PadCase& c = GetParam();
  datSetScenarioMode(c.scenario);
  CampRootDrawWork* w = interactive(c.cursor);
  // The flag blocks moves but not choices: both cross and circle are tried with it at 0 and still
  // end in state 10.
  w->inputEnabled = c.enabled;
  // The stick goes into the repeat word alone, so it acts like a held direction and not like a
  // fresh press.
  pad_->dirRepeat = c.stick;
  press(c.repeat, c.fresh, c.held);
  EXPECT_EQ(w->cursor, c.cursorAfter);
  EXPECT_EQ(w->result, c.result);
  EXPECT_EQ(w->state, c.state);
  // The whole list is compared, so an extra cue fails as surely as a missing one.
  EXPECT_EQ(calls(), c.cue ? std::vector<std::string>{c.cue} : std::vector<std::string>{});
  const bool moved = c.state == 6 && c.cue;  // while interactive a cue means a move
  if (c.state == 6 && c.enabled) {
    EXPECT_EQ(w->inputEnabled, moved ? 0 : 1);
    // Slot 11 aims at the cursor's row, 19 pixels apart from 59: entry 3 gives 116. It holds for
    // the cases without a move too.
    EXPECT_EQ(slots_[11].to.y, float(c.cursorAfter * 19 + 59));
  }
}

// In the second scenario the cursor steps over entry 5 both ways, 4 to 6 and 6 to 4. Names must be
// unique and made of letters and digits, since they become the test names.
INSTANTIATE_TEST_SUITE_P(
    Pad, CampRootPadTest,
    ::testing::Values(
        PadCase{"CircleBeforeCross", 0, 2, 0, 0, 0, kPadCircle | kPadCross, 0, 2, -2, 10, "cue 0002"},
        PadCase{"CrossWhileMovesAreBlocked", 0, 2, 0, 0, 0, kPadCross, 0, 2, 2, 10, "cue 0001"},
        PadCase{"Down", 0, 2, 1, kPadDown, 0, 0, 0, 3, -1, 6, "cue 0000"},
        PadCase{"StickDown", 0, 2, 1, 0, 0, 0, kPadDown, 3, -1, 6, "cue 0000"},
        PadCase{"DownBlocked", 0, 2, 0, kPadDown, kPadDown, 0, 0, 2, -1, 6, nullptr},
        PadCase{"RepeatStopsAtTheLast", 0, 6, 1, kPadDown, 0, 0, 0, 6, -1, 6, nullptr},
        PadCase{"FreshDownWraps", 0, 6, 1, kPadDown, kPadDown, 0, 0, 0, -1, 6, "cue 0000"},
        PadCase{"Up", 0, 3, 1, kPadUp, 0, 0, 0, 2, -1, 6, "cue 0000"},
        PadCase{"RepeatStopsAtTheFirst", 0, 0, 1, kPadUp, 0, 0, 0, 0, -1, 6, nullptr},
        PadCase{"FreshUpWraps", 0, 0, 1, kPadUp, kPadUp, 0, 0, 6, -1, 6, "cue 0000"},
        PadCase{"SecondScenarioSkipsDown", 1, 4, 1, kPadDown, 0, 0, 0, 6, -1, 6, "cue 0000"},
        PadCase{"SecondScenarioSkipsUp", 1, 6, 1, kPadUp, 0, 0, 0, 4, -1, 6, "cue 0000"}),
    [](const auto& info) { return std::string(info.param.name); });

// A move clears inputEnabled, and the next update spends itself setting it again. Three presses in
// a row therefore give two moves: 1 to 2, none, 2 to 3.
TEST_F(CampRootDrawTest, AfterAMoveTheBarMovesAtOnceAndTheNextUpdateIgnoresDirections) {
  CampRootDrawWork* w = interactive(1);
  press(kPadDown);
  EXPECT_EQ(w->cursor, 2);
  EXPECT_EQ(of("sprite", res(4), 14).back().y, 57.0f + 19 * 2);  // the cursor bar
  EXPECT_EQ(of("sprite", res(4), 9).back().y, 59.0f + 19 * 2);   // the highlighted label
  press(kPadDown);
  EXPECT_EQ(w->cursor, 2);
  EXPECT_EQ(w->inputEnabled, 1);
  press(kPadDown);
  EXPECT_EQ(w->cursor, 3);
}

// The exits: updates until the task ends, and the frames drawn meanwhile.
TEST_F(CampRootDrawTest, ExitsDrawTheirFramesAndEndTheTask) {
  // The counter is the value the state starts from; updates counts up to the one in which the task
  // is ending. In each case one ribbon fewer than that is drawn.
  struct Exit {
    int32_t state, counter, updates, frames;
  };
  for (const Exit& e : {Exit{7, 22, 22, 21}, Exit{8, 22, 6, 5}, Exit{9, 0, 14, 13}}) {
    SCOPED_TRACE(e.state);
    CampRootDrawWork* w = interactive(0);
    // The exit state is forced below, so the slots have to be placed for it by hand first: state 9
    // uses the fade-out layout, the other two the closing one.
    if (e.state == 9) h_campDrawRootMenuEntriesFadeOut(w, 100.0f);
    else h_campDrawRootMenuEntriesClosing(w, 100.0f);
    w->state = e.state, w->counter = e.counter;
    // The pointer is taken now because the global handle is cleared by the destroy, which runs in
    // the extra update after the loop.
    KwlnTask* t = task_at(sCampRootDrawTask);
    int updates = 0;
    while (kwlnTaskGetState(t) != int(kKwlnTaskEnding) && updates < 40) pass(), ++updates;
    EXPECT_EQ(updates, e.updates);
    pass();
    EXPECT_EQ(sCampRootDrawTask, 0u);  // its destroy
    EXPECT_EQ(of("sprite", res(7), 3).size(), size_t(e.frames));  // the ribbon, once a frame
  }
}

TEST_F(CampRootDrawTest, LeavingFadesThePictureAndSlidesTheRibbonRight) {
  CampRootDrawWork* w = interactive(0);
  h_campBeginRootScreenExit(task_at(sCampRootDrawTask));
  EXPECT_EQ(w->state, 7);
  pass();  // counter 21
  // Integer steps of 22: f is 5355 / 22 = 243, so the picture's alpha is 243 and the dim of title
  // and ribbon is 12. The ribbon has moved 200 / 22 = 9 pixels, to x 598.
  const int f = 21 * 255 / 22;
  EXPECT_EQ(of("picture").back().a, f);
  EXPECT_EQ(of("picture").back().b, 25);
  EXPECT_EQ(of("title").back().a, 255 - f);
  EXPECT_EQ(of("sprite", res(7), 3).back().x, 589.0f + 1 * 200 / 22);
  EXPECT_EQ(of("sprite", res(7), 3).back().b, 255 - f);
  EXPECT_EQ(of("sprite", res(4), 0).back().a, 25);  // fade 2, slot frame 1 of 10
}

// The date panel at rest (slot at x 41, y 11): time icon, month, separator, day and weekday.
TEST_F(CampRootDrawTest, TheDatePanelShowsTimeMonthDayAndWeekday) {
  // The icon depends on the day as well as the time: time 3 gives 35 on the Sunday and 31 on the
  // Monday.
  struct DateCase {
    int32_t days, time, icon;
  };
  CampRootDrawWork* w = interactive(0);
  // Day 0 is Sunday 5 April; day 1 a Monday; day 190 in October.
  for (const DateCase& c : {DateCase{0, 3, 35}, DateCase{0, 1, 28}, DateCase{0, 8, 36}, DateCase{1, 3, 31},
                            DateCase{1, 0, 34}, DateCase{190, 6, 33}, DateCase{190, 9, 0}}) {
    SCOPED_TRACE(std::to_string(c.days) + "/" + std::to_string(c.time));
    datSetDaysSinceApr5(c.days);
    datSetTime(c.time);
    if (c.days == 1) {
      ASSERT_EQ(clndIsHolidayOrSunday(), 0);
    }
    // State 10 goes on drawing the panels, so each case needs just one update after its date is
    // planted.
    w->state = 10;
    gDraws.clear();
    pass();
    const auto icon = of("sprite", res(5), c.icon);
    ASSERT_FALSE(icon.empty());
    EXPECT_EQ(icon[0].x, 41.0f + 279);
    EXPECT_EQ(icon[0].y, 17.0f);
    EXPECT_EQ(icon[0].b, 100);
    // Digits and icons after the time icon, left to right.
    std::vector<std::pair<int, float>> row;
    for (const Draw& d : gDraws)
      if (d.kind == "sprite" && d.y == 28.0f && (d.set == kDigits || d.set == res(5))) {
        EXPECT_EQ(d.b, 120);
        row.push_back({d.set == kDigits ? d.frame - 11 : 100 + d.frame, d.x});
      }
    const int month = clndGetCurrentMonth(), day = clndGetCurrentDay();
    std::vector<std::pair<int, float>> want;
    // Each optional tens digit pushes the rest right. Day 190 is 12 October: 1 at 320, 0 at 336,
    // separator at 353, 1 at 363, 2 at 378, weekday at 398. Day 0 has single digits and its
    // weekday at 367.
    float x = 320.0f;
    if (month > 9) want.push_back({month / 10, x}), x += 16;
    want.push_back({month % 10, x});
    want.push_back({145, x += 17});
    x += 10;
    if (day > 9) want.push_back({day / 10, x}), x += 15;
    want.push_back({day % 10, x});
    static const int kWeek[] = {27, 21, 22, 23, 24, 25, 26};
    want.push_back({100 + kWeek[clndGetCurrentWeekDay()], x + 20});
    // Exact float comparison works here because all the positions are whole numbers.
    EXPECT_EQ(row, want);
    if (c.days == 190) {
      EXPECT_EQ(want.size(), 6u);  // two-digit month and day
    }
  }
}

TEST_F(CampRootDrawTest, TheMoneyPanelPrintsTheMoneyAtItsIntegerPlace) {
  datSetMoney(12345);
  interactive(4);
  pass();
  const auto n = of("number");
  // The set-up's draws were cleared by interactive(), so the single update must print the money
  // exactly once.
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].text, "12345");
  EXPECT_EQ(n[0].x, 44.0f + 151);
  EXPECT_EQ(n[0].y, 398.0f);
  EXPECT_EQ(n[0].a, 255);
  EXPECT_EQ(n[0].b, 9);
  // The description bar names the cursor's entry.
  EXPECT_EQ(of("sprite", res(1), 5).back().x, 44.0f + 16);
}

TEST_F(CampRootDrawTest, TheRibbonScrollsAPixelAFrameAndWraps) {
  CampRootDrawWork* w = interactive(0);
  // The last value before the wrap. The second copy is drawn at y 129; the scroll then goes to 768
  // - 448 = 320, which puts the next frame's single ribbon at y 130, so the motion continues by
  // one pixel without a jump.
  w->ribbonScroll = 767;
  pass();
  auto r = of("sprite", res(7), 3);
  ASSERT_EQ(r.size(), 2u);  // above 448: drawn again 448 pixels higher
  EXPECT_EQ(r[0].y, 767.0f - 190);
  EXPECT_EQ(r[1].y, 767.0f - 190 - 448);
  EXPECT_EQ(of("sprite", res(7), 4)[0].y, 767.0f - 129 - 190);
  EXPECT_EQ(w->ribbonScroll, 320);
  gDraws.clear();
  pass();
  r = of("sprite", res(7), 3);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].y, 320.0f - 190);
  EXPECT_EQ(r[0].depth, 100.0f);
}

TEST_F(CampRootDrawTest, SecondScenarioDimsTheSocialLinkEntryAndWidescreenMovesTheTitle) {
  datSetScenarioMode(1);
  gWide = true;
  interactive(0);
  pass();
  // Entry 5 is the one the cursor skips in this scenario. Its neighbour is checked as well, to
  // show that the dimming does not spread.
  EXPECT_EQ(of("sprite", res(4), 5).back().b, 128);
  EXPECT_EQ(of("sprite", res(4), 4).back().b, 0);
  EXPECT_EQ(of("title").back().x, 480.0f);
}

TEST_F(CampRootDrawTest, WithoutAReadyPictureEverythingElseIsDrawn) {
  // Changed before interactive(), so that no update of the draw task sees the picture as ready.
  work<CampSemblanTexWork>(task_at(sCampSemblanControlTask))->state = 2;
  interactive(0);
  pass();
  EXPECT_TRUE(of("picture").empty());
  EXPECT_FALSE(of("title").empty());
  EXPECT_EQ(of("number").size(), 1u);
}

// The whole road: the root opens the menu with the real animation and draw tasks, the background
// clip starts, the entries animate in, circle closes the menu.
TEST_F(CampRootDrawTest, TheRootOpensAndClosesTheMenuThroughItsDrawAndAnimationTasks) {
  // The planted picture and menu tasks are removed because this test lets the root make its own.
  // From here on menu_ is stale and menu() must not be used.
  kwlnTaskDestroy(task_at(sCampSemblanControlTask));
  kwlnTaskDestroy(menu_);
  auto* setup = static_cast<CampSprSetupWork*>(sgtest::arena_calloc(1, sizeof(CampSprSetupWork), 0));
  // Planting the sprite set-up as already finished lets the root go on without an archive to load.
  setup->state = kCampSetupDone;
  KwlnTask* field = make("field event", 100);
  qz_guest_write32(kCampSprSetupTask, qz_h2g(kwlnTaskCreate(field, kCampSprSetupTaskName, kCampSprSetupPriority,
                                                            task_test::logging_update, nullptr, setup)));
  KwlnTask* camp = h_campCreateTask(field);
  int updates = 0;
  while (clips().empty() && updates < 20) pass(), ++updates;
  ASSERT_EQ(clips().size(), 1u);
  const GuestAddress c = clips().begin()->first;
  EXPECT_EQ(clip(c).path, "camp/main_all/if_c_mai01.anm");
  // The clip is held unready until now; marking it ready lets the menu show its background and the
  // draw task leave its wait.
  clip(c).ready = true;
  // The draw task may not exist yet, so the pointer is tested before its state. The update count
  // carries on from the loop above, and the limit of 60 covers both.
  while (!draw() || draw()->state != 6) {
    pass();
    ASSERT_LT(++updates, 60);
  }
  EXPECT_FALSE(of("sprite", res(4), 0).empty());
  pad_->held = kPadCircle;
  pass();
  pad_->held = 0;
  EXPECT_EQ(draw()->result, -2);
  // Circle was held for one update; the closing then has to run by itself until the root task is
  // gone, taking the draw task, the menu task and the clip with it.
  for (updates = 0; kwlnTaskExists(camp) && updates < 40; ++updates) pass();
  EXPECT_EQ(kwlnTaskExists(camp), 0);
  EXPECT_EQ(sCampRootDrawTask, 0u);
  EXPECT_EQ(sCampMenuTask, 0u);
  EXPECT_FALSE(alive(c));
}

}  // namespace
