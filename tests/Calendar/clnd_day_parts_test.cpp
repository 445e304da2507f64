// The calendar's corner panel: its creation with the position child, the sprite set's load, the
// reset and update requests over a table of date and slot changes, the hand-overs to the day-change
// and slot-change displays frame by frame, the position task's slide, and the panel's draws by
// value. The sprite service, the render states, the camera and the slot-change display are
// recording stand-ins; the date model and the day-change display are the real ones.
#include "Calendar/clnd_day_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Calendar/calendar.h"
#include "Calendar/clnd_day_chg.h"
#include "clnd_display_standin.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "platform/runtime/ee_float.h"

namespace {

using namespace clnd_display_test;
using namespace clnd_day_parts_flag;

// Drives the calendar's corner panel through its states and checks its work fields, the flags it
// leaves, the calls it makes and its draws. A request, func_00184c80 to reset or func_001848f0 to
// react to a new date or slot, only sets up the state, and the following updates carry it out. The
// position child shares nothing with the panel's drawing but one guest word, a float kept as raw
// bits, which the two helpers here read and write. Most tests call the update functions by hand,
// so a child task moves only when a test runs it; the last test uses the kernel's pass instead.
float offset_word() { return qzpc_ee_float(qz_guest_read32(kClndDayPartsOffsetWord)); }
void set_offset_word(float x) { qz_guest_write32(kClndDayPartsOffsetWord, qzpc_ee_bits(x)); }
bool flag(int32_t n) { return datGetFlag(n) != 0; }
// The panel reads the date and the slot from the data store, so tests change today first and then
// send a request or create the panel.
void today(int32_t days, int32_t slot) {
  datSetDaysSinceApr5(days);
  datSetTime(slot);
}

class DayParts : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    seen() = Seen{};
    datClearFlagAll();
    // These words lie at fixed guest addresses, outside the tasks' work blocks, so a glow count or
    // offset from an earlier case would otherwise carry over.
    for (GuestAddress a : {kClndDayPartsSetWord, kClndMoonGlowWord, kClndDayPartsOffsetWord}) qz_guest_write32(a, 0);
    // This has to follow datClearFlagAll(), because setting the day also sets the weekday and
    // holiday flags.
    today(1, 2);  // Monday 6 April, forenoon
    clndUseDisplayCalls(&kRecording);
    calendar_ = kwlnTaskCreate(nullptr, "CalenderDraw", 4207, resting, nullptr, nullptr);
  }
  void TearDown() override { clndUseDisplayCalls(nullptr); }

  KwlnTask* create() { return display_ = clndCreateDayPartsDrawTask(calendar_); }
  ClndDayPartsWork* work() const { return static_cast<ClndDayPartsWork*>(kwlnTaskGetWorkData(display_)); }
  // Both records are emptied, so the expectations cover one frame. The panel returns 0 from each
  // update, unlike the day-change display, which finishes by returning kKwlnTaskEnd.
  void update() {
    seen().draws.clear();
    seen().calls.clear();
    EXPECT_EQ(clndUpdateDayPartsDrawTask(display_), 0u);
  }
  // A panel with its sprite set loaded, showing today after a reset.
  void shown_panel() {
    ASSERT_NE(create(), nullptr);
    seen().loaded = true;
    update();
    update();
    func_00184c80(display_, 1);
    ASSERT_EQ(work()->state, kClndDayPartsIdle);
    set_offset_word(0.0f);  // slid in (the position task is not run here)
  }
  // The caption's draw (frame `frame`) of the last update.
  int32_t caption_fade(int32_t frame) const {
    const auto d = of_frame(frame);
    EXPECT_EQ(d.size(), 1u);
    return d.empty() ? -1 : d[0].fade;
  }

  KwlnTask* calendar_ = nullptr;
  KwlnTask* display_ = nullptr;
};

TEST_F(DayParts, CreationMakesThePanelAndItsHiddenPositionChildAndDestroyGivesEverythingBack) {
  // 1 May is day 26, so day 40 is 15 May.
  today(40, 5);  // 15 May, after school
  ASSERT_NE(create(), nullptr);
  EXPECT_STREQ(display_->name, "H_DayPartsDraw");
  EXPECT_EQ(display_->priority, kClndDayPartsPriority);
  EXPECT_EQ(display_->parent, qz_h2g(calendar_));
  EXPECT_EQ(work()->state, kClndDayPartsLoad);
  EXPECT_EQ(work()->month, 5);
  EXPECT_EQ(work()->day, 15);
  EXPECT_EQ(work()->slot, 5);
  EXPECT_EQ(work()->content, 0);

  const GuestAddress pos = display_->child;
  ASSERT_NE(pos, 0u);
  const auto* p = qz_guest_ptr<KwlnTask>(pos);
  EXPECT_STREQ(p->name, "H_DayPartsPos");
  EXPECT_EQ(p->priority, kClndDayPartsPriority);
  const auto* pw = static_cast<const ClndDayPartsPosWork*>(kwlnTaskGetWorkData(p));
  // The child starts off to the right with its target there too, and publishes the 400 at
  // creation, so the panel is out of view before the child's first update.
  EXPECT_EQ(pw->offset, 400.0f);
  EXPECT_EQ(pw->target, 400.0f);
  EXPECT_EQ(pw->shown, 0);
  EXPECT_EQ(offset_word(), 400.0f);

  seen().loaded = true;
  update();
  update();
  EXPECT_EQ(qz_guest_read32(kClndDayPartsSetWord), kSet);
  // Both work addresses have to be known before the destroy calls, since the check compares the
  // freed blocks by address and in order.
  const GuestAddress w = qz_h2g(work());
  clndDestroyDayPartsDrawTask(display_);
  EXPECT_EQ(seen().calls.back(), "~sprites");
  EXPECT_EQ(qz_guest_read32(kClndDayPartsSetWord), 0u);
  // The panel's destroy function gives back only its own work block. The child's block needs the
  // child's own destroy function, hence the two entries.
  clndDestroyDayPartsPosTask(qz_guest_ptr<KwlnTask>(pos));
  EXPECT_EQ(engine_standin::state().freed, (std::vector<GuestAddress>{w, qz_h2g(pw)}));
}

TEST_F(DayParts, TheSpriteSetLoadsBeforeThePanelRestsAndAnEmptyPanelOnlySaysNo) {
  ASSERT_NE(create(), nullptr);
  update();
  // A state's work is bracketed by the camera and by render state 14, which is 0 inside and set to
  // 7 before the camera ends.
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"camera begin", "rs 14=0", "sprites camp/i_moon_00.spr", "rs 14=7",
                                                    "camera end"}));
  // The work keeps the set as soon as it is requested, but the guest word is filled only once
  // loading is done, so a nonzero word means the set can be drawn.
  EXPECT_EQ(work()->spriteSet, kSet);
  update();  // not loaded yet
  EXPECT_EQ(work()->state, kClndDayPartsLoading);
  EXPECT_EQ(qz_guest_read32(kClndDayPartsSetWord), 0u);
  seen().loaded = true;
  update();
  EXPECT_EQ(work()->state, kClndDayPartsIdle);
  EXPECT_EQ(work()->fade, 60);
  EXPECT_EQ(qz_guest_read32(kClndDayPartsSetWord), kSet);
  EXPECT_EQ(clndDayPartsIsIdle(display_), 1);

  // Idle with nothing taken in: a console line and no draw; the running words are the calendar's.
  datSetFlag(kAnimating, 1);
  work()->active = 1;
  update();
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"camera begin", "rs 14=0", "console NO\n", "rs 14=7", "camera end"}));
  EXPECT_TRUE(seen().draws.empty());
  EXPECT_FALSE(flag(kAnimating));

  // Inactive and idle: the states rest, only the free-running counter moves (modulo 360).
  work()->active = 0;
  // From 359 the counter steps to 0. The empty call list above shows that an inactive idle panel
  // does not even begin the camera.
  work()->counter = 359;
  update();
  EXPECT_TRUE(seen().calls.empty());
  EXPECT_EQ(work()->counter, 0);

  // A camera that cannot begin its update runs no state that frame.
  work()->active = 1;
  // The reset gives the panel content, so the missing draws below come from the camera alone.
  func_00184c80(display_, 1);
  // When the camera cannot begin, neither the render state nor the camera's end is touched, so the
  // pair stays balanced.
  seen().camera = false;
  update();
  EXPECT_EQ(seen().calls, std::vector<std::string>{"camera begin"});
  EXPECT_TRUE(seen().draws.empty());
}

TEST_F(DayParts, TheResetShowsTodayAtOnceAndTheIdlePanelFadesItsCaptionBackIn) {
  struct Case {
    int32_t active, content, refresh;
  } cases[] = {{1, 1, 0}, {0, 0, 1}};
  for (const Case& c : cases) {
    SetUp();
    ASSERT_NE(create(), nullptr);
    today(9, 6);
    // The panel is put in the middle of a slot change, flag included, to show that the reset drops
    // it instead of letting it finish.
    datSetFlag(kSlotChanging, 1);
    work()->state = kClndDayPartsSlotChanging;
    func_00184c80(display_, c.active);
    EXPECT_EQ(work()->active, c.active);
    EXPECT_EQ(work()->state, kClndDayPartsIdle);
    // An active reset marks the content as taken in; an inactive one leaves it at 0 and asks for a
    // refresh, though both store today's date and slot.
    EXPECT_EQ(work()->content, c.content);
    EXPECT_EQ(work()->refresh, c.refresh);
    EXPECT_EQ(work()->month, 4);
    EXPECT_EQ(work()->day, 14);
    EXPECT_EQ(work()->slot, 6);
    EXPECT_FALSE(flag(kSlotChanging));
  }
  // The idle panel raises its fade level by one an update, up to 60.
  SetUp();
  today(9, 6);
  shown_panel();
  work()->fade = 58;
  update();
  EXPECT_EQ(work()->fade, 59);
  // The level is raised before the draw, so the caption already uses 59: 1 x 255 / 60 is 4 after
  // cutting. Frame 52 belongs to slot 6.
  EXPECT_EQ(caption_fade(52), (60 - 59) * 255 / 60);
  update();
  update();
  EXPECT_EQ(work()->fade, 60);
  EXPECT_EQ(caption_fade(52), 0);
}

TEST_F(DayParts, TheUpdateRequestChoosesTheAnimationByWhatChanged) {
  // A date one to five days later gets the day-change display, while a gap of six resets the
  // panel. On the same day what counts is whether the caption changes: day 7 is a Sunday, so slots
  // 4 and 5 look alike and today is taken in without a display, but slot 6 on a holiday has a
  // caption of its own.
  struct Case {
    const char* what;
    int32_t shown_day, shown_slot, day, slot, active;
    bool immediate;
    int32_t state;
    bool changing;   // flag 5136 afterwards
    bool take_new;   // words 6 to 8 show today afterwards
    // A day change drops the level to 0 at the request, while a slot change keeps 60 and lowers it
    // during the updates.
    int32_t fade;
  } cases[] = {
      {"inactive", 1, 2, 2, 0, 0, false, kClndDayPartsIdle, false, false, 60},
      {"flag 335 takes today in", 1, 2, 2, 0, 1, true, kClndDayPartsFadeBack, false, true, 60},
      {"nothing changed", 1, 2, 1, 2, 1, false, kClndDayPartsIdle, false, false, 60},
      {"slot only", 1, 2, 1, 3, 1, false, kClndDayPartsSlotChange, true, false, 60},
      {"next day", 1, 7, 2, 0, 1, false, kClndDayPartsDayChange, true, false, 0},
      {"five days on", 1, 2, 6, 2, 1, false, kClndDayPartsDayChange, true, false, 0},
      {"six days on resets", 1, 2, 7, 3, 1, false, kClndDayPartsIdle, false, true, 60},
      {"Sunday school hours share a caption", 7, 4, 7, 5, 1, false, kClndDayPartsIdle, false, true, 60},
      {"so do a holiday's (29 April)", 24, 4, 24, 5, 1, false, kClndDayPartsIdle, false, true, 60},
      {"a holiday's evening is a slot change", 24, 5, 24, 6, 1, false, kClndDayPartsSlotChange, true, false, 60},
      // This hand-over leaves flag 5136 as it was (clear here).
      {"Sunday to holiday in school hours", 28, 4, 29, 2, 1, false, kClndDayPartsDayChange, false, false, 0},
      {"Sunday to holiday, evening", 28, 6, 29, 2, 1, false, kClndDayPartsDayChange, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    today(c.shown_day, c.shown_slot);
    ASSERT_NE(create(), nullptr);
    // Only the immediate row expects this state afterwards, so in the other rows the expected
    // state must have been written by the request.
    work()->state = kClndDayPartsFadeBack;  // a state the request may leave as it is
    work()->fade = 60;
    today(c.day, c.slot);
    // The slot-changing flag below starts set where it must end clear, such as in the "nothing
    // changed" row, so a request that forgot to clear it would fail. For the day-change rows it
    // starts clear.
    datSetFlag(kImmediate, c.immediate);
    // The flag starts the other way round from what the request should leave.
    datSetFlag(kSlotChanging, !c.changing && c.state != kClndDayPartsDayChange);
    func_001848f0(display_, c.active);
    EXPECT_EQ(work()->active, c.active);
    EXPECT_EQ(work()->state, c.state);
    EXPECT_EQ(flag(kSlotChanging), c.changing);
    EXPECT_EQ(work()->fade, c.fade);
    // During a change the panel keeps the old date and slot as the shown ones. They move to today
    // only when the display has ended, or at once where no display is used.
    const int32_t days = c.take_new ? c.day : c.shown_day;
    EXPECT_EQ(work()->month, clndGetMonthFromDaysSinceApr5(days));
    EXPECT_EQ(work()->day, clndGetDayOfMonthFromDaysSinceApr5(days));
    EXPECT_EQ(work()->slot, c.take_new ? c.slot : c.shown_slot);
    // The two ends of the change are kept in fields apart from the shown date, since the display
    // is created by a later update and needs both.
    if (c.state == kClndDayPartsDayChange || c.state == kClndDayPartsSlotChange) {
      EXPECT_EQ(work()->changeMark, 640);
      EXPECT_EQ(work()->refresh, 1);
      EXPECT_EQ(work()->oldDay, clndGetDayOfMonthFromDaysSinceApr5(c.shown_day));
      EXPECT_EQ(work()->oldSlot, c.shown_slot);
      EXPECT_EQ(work()->newMonth, clndGetMonthFromDaysSinceApr5(c.day));
      EXPECT_EQ(work()->newDay, clndGetDayOfMonthFromDaysSinceApr5(c.day));
      EXPECT_EQ(work()->newSlot, c.slot);
    } else {
      // No display was asked for, so the mark keeps the 0 it has from creation.
      EXPECT_EQ(work()->changeMark, 0);
    }
  }
}

TEST_F(DayParts, ASlotChangeFadesThePanelOutWhileTheSlotDisplayRunsAndBackInAfterIt) {
  shown_panel();
  today(1, 3);
  func_001848f0(display_, 1);
  ASSERT_EQ(work()->state, kClndDayPartsSlotChange);

  update();
  EXPECT_TRUE(flag(kAnimating));
  // Slot 2 has frame 46 + 2 = 48. The update that creates the display does not lower the level
  // yet.
  EXPECT_EQ(caption_fade(48), 0);  // still the old slot's caption, fully shown
  EXPECT_NE(std::find(seen().calls.begin(), seen().calls.end(), "time chg 2 3"), seen().calls.end());
  ASSERT_NE(seen().child, nullptr);
  EXPECT_EQ(seen().child->parent, qz_h2g(display_));
  // The panel keeps the child's address in its work and waits on it in the next state.
  EXPECT_EQ(work()->change, qz_h2g(seen().child));
  EXPECT_EQ(work()->state, kClndDayPartsSlotChanging);

  std::vector<int32_t> fades;
  // The level falls by 6 an update and is drawn after the drop: 54 gives 6 x 255 / 60 = 25. Ten
  // updates reach 0, and the eleventh shows that it stops there.
  for (int i = 0; i < 11; ++i) {
    update();
    fades.push_back(work()->fade);
    EXPECT_EQ(caption_fade(48), (60 - work()->fade) * 255 / 60);
  }
  EXPECT_EQ(fades, (std::vector<int32_t>{54, 48, 42, 36, 30, 24, 18, 12, 6, 0, 0}));
  // Being fully faded out does not end the state. The panel waits for the display and keeps the
  // old slot until then.
  EXPECT_EQ(work()->state, kClndDayPartsSlotChanging);
  EXPECT_EQ(work()->slot, 2);

  // The test destroys the display in place of its own ending. The next update finds it gone, takes
  // in slot 3 and starts the fade back from 0.
  kwlnTaskDestroyWithHierarchy(seen().child);
  update();
  EXPECT_EQ(work()->state, kClndDayPartsFadeBack);
  EXPECT_EQ(work()->fade, 0);
  EXPECT_EQ(work()->slot, 3);
  EXPECT_EQ(work()->content, 1);

  // Back in by 20 an update with the new slot's caption; idle on the update after full level.
  std::vector<int32_t> back;
  for (int i = 0; i < 3; ++i) {
    update();
    // Levels 20, 40 and 60 give 40 x 255 / 60 = 170, then 85, then 0. Frame 49 is slot 3's
    // caption.
    back.push_back(caption_fade(49));
    EXPECT_TRUE(flag(kSlotChanging));
  }
  EXPECT_EQ(back, (std::vector<int32_t>{170, 85, 0}));
  update();
  EXPECT_EQ(caption_fade(49), 0);
  EXPECT_EQ(work()->state, kClndDayPartsIdle);
  // The two flags fall on different updates: the one for the slot change when the panel enters the
  // idle state, the animating one when that state first runs.
  EXPECT_FALSE(flag(kSlotChanging));
  EXPECT_TRUE(flag(kAnimating));
  update();
  EXPECT_FALSE(flag(kAnimating));
}

TEST_F(DayParts, ADateChangeHandsOverToTheDayChangeDisplayAndWaitsForItUndrawn) {
  shown_panel();
  today(3, 0);
  func_001848f0(display_, 1);
  ASSERT_EQ(work()->state, kClndDayPartsDayChange);

  update();
  EXPECT_TRUE(flag(kAnimating));
  EXPECT_TRUE(seen().draws.empty());
  // The display's fade type call lies inside the panel's camera bracket, so the child is created
  // by the state itself, and that same update draws nothing.
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"camera begin", "rs 14=0", "fade type 5", "rs 14=7", "camera end"}));
  ASSERT_NE(work()->change, 0u);
  auto* change = qz_guest_ptr<KwlnTask>(work()->change);
  EXPECT_STREQ(change->name, "h_DayChgDraw");
  EXPECT_EQ(change->priority, kClndDayChgPriority);
  EXPECT_EQ(change->parent, qz_h2g(display_));
  const auto* cw = static_cast<const ClndDayChgWork*>(kwlnTaskGetWorkData(change));
  EXPECT_EQ(cw->oldMonth, 4);
  EXPECT_EQ(cw->oldDay, 6);
  EXPECT_EQ(cw->newMonth, 4);
  EXPECT_EQ(cw->newDay, 8);

  // Only the panel is updated here. The day-change display does not advance, so the panel would
  // wait like this for as long as it exists.
  for (int i = 0; i < 5; ++i) update();
  EXPECT_EQ(work()->state, kClndDayPartsDayChanging);
  EXPECT_TRUE(seen().draws.empty());
  kwlnTaskDestroyWithHierarchy(change);
  update();
  EXPECT_EQ(work()->state, kClndDayPartsIdle);
  // After a day change the panel returns at full level straight away, with no fade back like the
  // one that follows a slot change.
  EXPECT_EQ(work()->fade, 60);
  EXPECT_EQ(work()->day, 8);
  EXPECT_EQ(work()->slot, 0);
  EXPECT_FALSE(flag(kSlotChanging));
}

TEST_F(DayParts, AChangeDisplayThatCannotBeMadeDoesNotHoldThePanelForEver) {
  shown_panel();
  // The recording service now makes no slot-change display, so the panel has no child to wait for.
  seen().make_children = false;
  today(1, 3);
  func_001848f0(display_, 1);
  update();  // state 6
  update();  // state 7: nothing to wait for
  // A display that could not be made counts as one that has ended: the new slot is taken in and
  // the panel fades back as usual.
  EXPECT_EQ(work()->state, kClndDayPartsFadeBack);
  EXPECT_EQ(work()->slot, 3);
}

TEST_F(DayParts, ThePanelSlidesFourHundredToTheRightIn10UpdatesWhileAHidingFlagIsSet) {
  ASSERT_NE(create(), nullptr);
  auto* pos = qz_guest_ptr<KwlnTask>(display_->child);
  // The child's own offset and the guest word are compared on each step, since the panel reads
  // only the word.
  auto slide = [&](int n) {
    std::vector<float> xs;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(clndUpdateDayPartsPosTask(pos), 0u);
      const auto* p = static_cast<const ClndDayPartsPosWork*>(kwlnTaskGetWorkData(pos));
      EXPECT_EQ(p->offset, offset_word());
      xs.push_back(offset_word());
    }
    return xs;
  };
  // No hiding flag is set, so the first update gives the child the target 0 and it slides in from
  // 400 at 40 an update. The eleventh update shows that it stays there.
  EXPECT_EQ(slide(11), (std::vector<float>{360, 320, 280, 240, 200, 160, 120, 80, 40, 0, 0}));
  for (int32_t hide : {kFullScreen, kStratum}) {
    datSetFlag(hide, 1);
    EXPECT_EQ(slide(11), (std::vector<float>{40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 400})) << hide;
    datSetFlag(hide, 0);
    EXPECT_EQ(slide(3), (std::vector<float>{360, 320, 280})) << hide;
    // Shown again part way: the slide back starts where the panel is.
    datSetFlag(hide, 1);
    // A slide takes ten updates whatever its length, so the step depends on where it starts: (400
    // - 280) / 10 = 12, which gives 292 first.
    EXPECT_EQ(slide(10), (std::vector<float>{292, 304, 316, 328, 340, 352, 364, 376, 388, 400})) << hide;
    datSetFlag(hide, 0);
    // Ten updates bring the panel back to 0, the position the next hiding flag's expectations
    // start from.
    slide(10);
  }

  // Every part of the panel moves with the offset.
  seen().loaded = true;
  update();
  update();
  func_00184c80(display_, 1);
  // The child is not run by update(), so the word keeps this value for the draws. The plate rests
  // at 514 and is expected at 514 + 120 = 634.
  set_offset_word(120.0f);
  update();
  const auto plate = of_frame(58);
  ASSERT_EQ(plate.size(), 1u);
  EXPECT_EQ(plate[0].x, 634.0f);
  // 390 is the x of the panel's leftmost part at rest, so a part that ignored the offset could
  // fall below this bound.
  for (const Draw& d : seen().draws) EXPECT_GE(d.x, 120.0f + 390.0f) << d.frame;
}

// Monday 6 April (moon phase 11), the forenoon, full fade level: every draw by value.
TEST_F(DayParts, ThePanelDrawsItsPlateMoonDateCaptionAndCountdownByValue) {
  shown_panel();
  // The expected moon frame and countdown depend on these two phases; if the date model changed,
  // these checks would fail first and name the cause.
  ASSERT_EQ(clndGetMoonPhase(1), 11);
  ASSERT_EQ(clndGetMoonPhase(4), 14);
  // The update adds one before it draws, so the glow is drawn from 5. It is written after
  // shown_panel() so that nothing can advance it in between.
  qz_guest_write32(kClndMoonGlowWord, 4);
  update();
  // The date and countdown digits are frame 35 + digit: 39 is the 4 and 41 the 6 of 4/6. The
  // countdown's 38 is a 3, the days from day 1 to the full moon on day 4.
  const std::vector<std::tuple<std::string, int32_t, float, float, int32_t, int32_t, int32_t, int32_t, int32_t>> want =
      {
          {"spr", 58, 514, 23, 0, 0, 255, 255, 255},   {"tint", 57, 390, -8, 0, 0, 76, 154, 255},
          {"spr", 46, 584, 57, 0, 0, 255, 255, 255},   {"spr", 8, 595, 67, 0, 0, 255, 255, 255},
          {"down", 65, 584, 57, 0, 63, 255, 255, 255},  // glow 5: 5 x 255 / 20
          {"tint", 39, 532, 15, 40, 0, 0, 14, 2},      {"tint", 45, 548, 15, 40, 0, 0, 14, 2},
          {"tint", 41, 574, 15, 40, 0, 0, 14, 2},      {"tint", 28, 592, 13, 40, 0, 50, 60, 66},
          {"spr", 48, 524, 29, 0, 0, 255, 255, 255},   {"spr", 76, 514, 66, 0, 0, 255, 255, 255},
          {"tint0", 38, 571, 67, 0, 0, 74, 154, 255},
      };
  ASSERT_EQ(seen().draws.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const Draw& d = seen().draws[i];
    const auto& [kind, frame, x, y, fade, down, r, g, b] = want[i];
    EXPECT_EQ(d.kind, kind) << i;
    EXPECT_EQ(d.frame, frame) << i;
    EXPECT_EQ(d.x, x) << i;
    EXPECT_EQ(d.y, y) << i;
    EXPECT_EQ(d.fade, fade) << i;
    EXPECT_EQ(d.down, down) << i;
    EXPECT_EQ(std::vector<int32_t>({d.r, d.g, d.b}), std::vector<int32_t>({r, g, b})) << i;
    EXPECT_EQ(d.depth, 50.0f) << i;
  }
  // The digits' render states come after the countdown's label, before the digits.
  EXPECT_EQ(std::vector<std::string>(seen().calls.begin() + 2, seen().calls.end() - 2),
            (std::vector<std::string>{"rs 6=1", "rs 7=2", "rs 8=1", "rs 9=2", "rs 12=1", "rs 11=6", "rs 10=5", "rs 2=4",
                                      "rs 14=0", "gs 2=72", "gs 3=464897"}));
}

TEST_F(DayParts, TheTwentyFifthHourTintsThePlateAndDigitsAndHasItsOwnCaption) {
  today(1, 8);
  shown_panel();
  update();
  EXPECT_EQ(of_frame(57).at(0).g, 255);
  EXPECT_EQ(of_frame(57).at(0).r, 124);
  const auto digit = of_kind("tint0").at(0);
  EXPECT_EQ(std::vector<int32_t>({digit.r, digit.g, digit.b}), std::vector<int32_t>({124, 255, 144}));
  // The caption is frame 55, not 46 + 8 = 54, because 54 is the caption shared by the school hours
  // of Sundays and holidays.
  const auto caption = of_frame(55).at(0);
  EXPECT_EQ(caption.x, 500.0f);
  EXPECT_EQ(caption.y, 26.0f);
}

TEST_F(DayParts, TheMoonShowsItsPhaseFrameGlowAndCaption) {
  struct Case {
    int32_t phase;
    int32_t frame;
    bool backdrop, glow;
    int32_t caption;  // -1 none
    float caption_y;
  } cases[] = {
      {14, 10, true, true, 1, 67},   {6, 6, true, true, 0, 80},     {22, 14, true, false, 0, 80},
      {29, 18, false, false, 2, 80}, {15, 11, true, false, -1, 0},  {0, 3, true, true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    // The search ends before day 361, because days 361 to 364 are 1 to 4 April, which turn back
    // into negative day counts when passed as a date.
    int32_t day = 0;
    while (day < 361 && clndGetMoonPhase(day) != c.phase) ++day;
    ASSERT_LT(day, 361);
    seen().draws.clear();
    clndDrawMoonPhase(kSet, 10.0f, 5.0f, 3, clndGetMonthFromDaysSinceApr5(day), clndGetDayOfMonthFromDaysSinceApr5(day));
    // The list is in drawing order, backdrop first and caption last. The glow frame is the moon's
    // frame + 57, so phase 14 gives 46, 10, 67 and 1.
    std::vector<int32_t> want;
    if (c.backdrop) want.push_back(46);
    want.push_back(c.frame);
    if (c.glow) want.push_back(c.frame + 57);
    if (c.caption >= 0) want.push_back(c.caption);
    EXPECT_EQ(frames(), want);
    EXPECT_EQ(of_frame(c.frame).at(0).x, 605.0f);
    EXPECT_EQ(of_frame(c.frame).at(0).y, 72.0f);
    for (const Draw& d : seen().draws) EXPECT_EQ(d.fade, 3);
    if (c.caption >= 0) {
      EXPECT_EQ(seen().draws.back().x, 550.0f);
      EXPECT_EQ(seen().draws.back().y, 5.0f + c.caption_y);
    }
  }
}

TEST_F(DayParts, TheGlowCountsOnGameTicksOnlyAndRisesAndFallsOver41Steps) {
  // The count runs from 0 to 40 and then wraps. It is raised before drawing, and the strength is
  // count x 255 / 20 up to 20 and (40 - count) x 255 / 20 above: 21 gives 19 x 255 / 20 = 242.
  // With no game tick the count rests but the glow is still drawn.
  struct Case {
    uint32_t before;
    int ticks;
    uint32_t after;
    int32_t down;
  } cases[] = {{0, 1, 1, 12}, {19, 1, 20, 255}, {20, 1, 21, 242}, {39, 1, 40, 0}, {40, 1, 0, 0}, {20, 0, 20, 255}};
  for (const Case& c : cases) {
    qz_guest_write32(kClndMoonGlowWord, c.before);
    qz_dt_ticks = c.ticks;
    seen().draws.clear();
    clndDrawMoonPhase(kSet, 0.0f, 0.0f, 0, 4, 9);  // phase 14
    EXPECT_EQ(qz_guest_read32(kClndMoonGlowWord), c.after) << c.before;
    EXPECT_EQ(of_kind("down").at(0).down, c.down) << c.before;
  }
}

TEST_F(DayParts, TheDateShowsTwoDigitMonthsAndDaysAndColoursTheWeekday) {
  // A month below 10 has no leading digit and starts at 532, while the other positions stay put.
  // Weekday frames run up to Saturday at 33 and Sunday at 34, and a holiday changes only the
  // colour: 23 December keeps its Wednesday frame 30.
  struct Case {
    int32_t month, day, fade;
    std::vector<int32_t> frames;
    std::vector<float> xs;
    int32_t r, g, b;
  } cases[] = {
      {12, 25, 0, {36, 37, 45, 37, 40, 32}, {515, 532, 548, 557, 574, 592}, 50, 60, 66},  // a Friday
      {12, 23, 0, {36, 37, 45, 37, 38, 30}, {515, 532, 548, 557, 574, 592}, 95, 42, 80},  // a holiday
      {4, 11, 100, {39, 45, 36, 36, 33}, {532, 548, 557, 574, 592}, 6, 78, 126},          // a Saturday
      {4, 12, 0, {39, 45, 36, 37, 34}, {532, 548, 557, 574, 592}, 95, 42, 80},            // a Sunday
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day));
    seen().draws.clear();
    clndDrawDateAndWeekday(kSet, 0.0f, 0.0f, c.fade, c.month, c.day);
    EXPECT_EQ(frames(), c.frames);
    for (size_t i = 0; i < seen().draws.size(); ++i) {
      const Draw& d = seen().draws[i];
      EXPECT_EQ(d.x, c.xs[i]);
      EXPECT_EQ(d.y, i + 1 == seen().draws.size() ? 13.0f : 15.0f);
      // The date's reduction has a floor of 40, so a passed 0 becomes 40 while 100 stays as it is.
      EXPECT_EQ(d.fade, c.fade < 40 ? 40 : c.fade);
      const bool weekday = i + 1 == seen().draws.size();
      EXPECT_EQ(std::vector<int32_t>({d.r, d.g, d.b}),
                weekday ? std::vector<int32_t>({c.r, c.g, c.b}) : std::vector<int32_t>({0, 14, 2}));
    }
  }
}

TEST_F(DayParts, TheCaptionFollowsTheSlotAndSundaysShareOneForSchoolHours) {
  // The usual frame is 46 + slot, as for slot 4 with 50. Slots 0 and 7 share 53, and on Sundays
  // (day 0) and holidays (day 24) slots 2 and 5 give 54 while 1 and 6 keep their own. Slot 9 has
  // no caption and draws nothing.
  struct Case {
    int32_t day, slot;
    int32_t frame;  // -1 nothing
    float x, y;
  } cases[] = {
      {1, 0, 53, 491, 29}, {1, 1, 47, 452, 29}, {1, 4, 50, 499, 29}, {1, 6, 52, 528, 29},
      {1, 7, 53, 491, 29}, {0, 1, 47, 452, 29}, {0, 2, 54, 525, 29}, {24, 5, 54, 525, 29},
      {0, 6, 52, 528, 29}, {1, 9, -1, 0, 0},
  };
  for (const Case& c : cases) {
    seen().draws.clear();
    clndDrawTimeOfDay(kSet, 0.0f, 0.0f, 7, clndGetMonthFromDaysSinceApr5(c.day), clndGetDayOfMonthFromDaysSinceApr5(c.day),
                      c.slot);
    if (c.frame < 0) {
      EXPECT_TRUE(seen().draws.empty()) << c.slot;
      continue;
    }
    ASSERT_EQ(seen().draws.size(), 1u);
    EXPECT_EQ(seen().draws[0].frame, c.frame) << c.day << " " << c.slot;
    EXPECT_EQ(seen().draws[0].x, c.x);
    EXPECT_EQ(seen().draws[0].y, c.y);
    EXPECT_EQ(seen().draws[0].fade, 7);
  }
}

TEST_F(DayParts, TheCountdownShowsTheDaysToTheNextFullMoonUnlessHidden) {
  ASSERT_EQ(clndGetMoonPhase(4), 14);
  ASSERT_EQ(clndGetMoonPhase(34), 14);
  struct Case {
    // Day 3 is one day before the full moon on day 4, so the digit is 35 + 1 = 36. On day 4 itself
    // nothing is shown. A second digit moves the label 17 to the left, from 514 to 497, and the
    // last digit stays at 571.
    int32_t day;
    bool hidden;
    std::vector<int32_t> frames;  // label, then digits
    std::vector<float> xs;
  } cases[] = {
      {3, false, {76, 36}, {514, 571}},
      {4, false, {}, {}},
      {5, false, {76, 37, 44}, {497, 554, 571}},  // 29 days to day 34
      {3, true, {}, {}},
      {360, false, {}, {}},  // no full moon left in the year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    SetUp();
    today(c.day, 3);
    shown_panel();
    // SetUp() clears the flags, so the hiding flag can only be set after it.
    datSetFlag(kNoCountdown, c.hidden);
    update();
    // The countdown's digits are the draws of kind tint0. They are appended after the label, so
    // index 0 is the label, which sits one higher than the digits.
    std::vector<Draw> got = of_frame(76);
    for (const Draw& d : of_kind("tint0")) got.push_back(d);
    ASSERT_EQ(got.size(), c.frames.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].frame, c.frames[i]);
      EXPECT_EQ(got[i].x, c.xs[i]);
      EXPECT_EQ(got[i].y, i == 0 ? 66.0f : 67.0f);
    }
  }
}

// Through the kernel's task pass: the panel, its position child and the real day-change display
// from a day change to the panel's rest on the new date.
TEST_F(DayParts, InTheTaskPassADayChangeRunsToItsEndAndThePanelComesBackIdleOnTheNewDate) {
  shown_panel();
  today(2, 0);
  func_001848f0(display_, 1);
  int passes = 0;
  bool child_seen = false;
  // The limit of 600 keeps a change that never finishes from hanging the test.
  while (passes < 600 && !(passes > 0 && work()->state == kClndDayPartsIdle)) {
    pass();
    ++passes;
    // The result is kept across passes, so the child is noticed even if the panel lets go of it
    // before the loop ends.
    child_seen = child_seen || work()->change != 0;
  }
  EXPECT_TRUE(child_seen);
  EXPECT_EQ(work()->state, kClndDayPartsIdle);
  EXPECT_EQ(work()->day, 7);
  EXPECT_FALSE(flag(kSlotChanging));
  // 1 + 1 + 61 + 30 + 60 + 15 + 20 + 1 + 15 updates of the child, then its ending delay.
  EXPECT_GT(passes, 204);
  // The bounds leave a few passes beyond the display's 204 updates for its ending and for the
  // panel to react, without fixing the exact number.
  EXPECT_LT(passes, 212);
  // shown_panel() wrote 0 to the word while the child's own offset was still 400. The child's
  // first pass overwrites that, so the 0 here comes from a completed slide.
  EXPECT_EQ(offset_word(), 0.0f);  // the position child slid the panel in meanwhile
}

}  // namespace
