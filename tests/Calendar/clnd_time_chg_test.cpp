// The slot-change display and the 25th-hour scene, run by the kernel's task pass under a parent
// task standing for the day-parts display. The archive is a .pak built by the test's builder,
// read through the file service's own member lookup; the sprite set, the one-shot draws, the
// animation player, the fade and the sound are recording stand-ins.
#include "Calendar/clnd_time_chg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Calendar/clnd_condition.h"
#include "Kernel/h_cdvd.h"
#include "clnd_fixture.h"
#include "pak_builder.h"
#include "platform/runtime/ee_float.h"

namespace clnd_time_chg_test {

using namespace clnd_test;

constexpr GuestAddress kRequest = 0x1B00000;  // the archive's request record
constexpr GuestAddress kPakData = 0x1B01000;  // its loaded image
constexpr GuestAddress kSet = 0x1B40000;      // the stand-in sprite set
// Tolerance for caption positions, which come from sines and so are compared as near, while frames
// and fades are whole numbers and must match exactly.
constexpr float kNear = 1e-3f;

// One recorded draw. fade is a reduction of alpha, so 0 is the full caption and 255 is one that
// has faded out completely.
struct Sprite {
  int32_t frame;
  float x, y;
  int32_t fade;
};
struct Seen {
  std::vector<std::string> calls;
  std::vector<Sprite> sprites;
  std::string pak = PakBuilder().member("i_time_chg.spr", "SPRFILE0-caption frames").build();
  bool request_fails = false;
  bool set_loaded = false;
  bool holding = false;
  std::map<KwlnTask*, bool> ready, at_end;
  std::vector<KwlnTask*> anims;
  std::vector<std::pair<KwlnTask*, float>> alphas;
  int anim_fails_at = -1;  // the creation that fails (0 first, 1 second)
  int texts = 0;           // condition message draws
};
Seen& seen() {
  static Seen s;
  return s;
}
void call(const std::string& s) { seen().calls.push_back(s); }
// rfind with position 0 matches at the start of the string only, so this is a prefix test. A short
// prefix also catches the variants that report a wrong argument: "drop" finds both "drop request"
// and "drop ?", so a list compared with one exact entry exposes either mistake.
std::vector<std::string> calls_like(const std::string& prefix) {
  std::vector<std::string> r;
  for (const std::string& c : seen().calls)
    if (c.rfind(prefix, 0) == 0) r.push_back(c);
  return r;
}

HCdvdRequest* request(const char* path, int32_t mode) {
  call("request " + std::string(path) + " " + std::to_string(mode));
  if (seen().request_fails) return nullptr;
  auto* r = qz_guest_ptr<HCdvdRequest>(kRequest);
  *r = HCdvdRequest{};
  // The image is in guest memory as soon as the request is made, but the state says kCdvdWait. A
  // display that read the data without waiting for the state would therefore make its sprite set
  // too early, and the test would see it.
  std::memcpy(qz_g2h(kPakData), seen().pak.data(), seen().pak.size());
  r->data = kPakData;
  r->size = r->size2 = static_cast<uint32_t>(seen().pak.size());
  r->archive = 1;
  r->state = kCdvdWait;
  for (uint32_t i = 0;; ++i) {  // the member count, as the archive parse leaves it
    // members is raised to i + 1 before entry i is looked up, so that the entry lies within the
    // count. With one member, entry 0 is found, entry 1 is not, and members is set back to 1; an
    // archive without members ends at 0.
    r->members = static_cast<int16_t>(i + 1);
    if (!H_Cdvd_ArchiveEntryName(r, static_cast<int32_t>(i))) {
      r->members = static_cast<int16_t>(i);
      break;
    }
  }
  return r;
}
void archive_arrives(uint32_t state = kCdvdDone) { qz_guest_ptr<HCdvdRequest>(kRequest)->state = state; }

GuestAddress make_set(GuestAddress image) {
  // The first eight bytes of the image go into the log, which shows which member the set was made
  // from. A member used here must therefore hold at least eight bytes.
  call("set from " + std::string(static_cast<const char*>(qz_g2h(image)), 8));
  return kSet;
}
void sprite(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth) {
  EXPECT_EQ(unused, 0);
  EXPECT_EQ(set, kSet);
  EXPECT_EQ(depth, 50.0f);
  seen().sprites.push_back({frame, x, y, fade});
}
KwlnTask* anim_create(KwlnTask* parent, uint32_t priority, const char* path) {
  call("anim " + std::string(path) + " " + std::to_string(priority) + (parent ? " child" : " top"));
  // The size before the push is the number of this creation, so anim_fails_at 1 makes the second
  // one fail. A null is pushed for a failed creation to keep the positions: index 0 stays the
  // first animation and index 1 the second.
  if (static_cast<int>(seen().anims.size()) == seen().anim_fails_at) {
    seen().anims.push_back(nullptr);
    return nullptr;
  }
  // The task is made without a parent whatever the caller passed; the argument shows up in the log
  // alone, as child or top. Ending the scene through the hierarchy thus does not reach the
  // animations, and the scene has to end them itself.
  KwlnTask* t = kwlnTaskCreate(nullptr, path, priority, idle_update, nullptr, nullptr);
  seen().anims.push_back(t);
  return t;
}
std::string anim_name(KwlnTask* t) {
  for (size_t i = 0; i < seen().anims.size(); ++i)
    if (seen().anims[i] == t) return i == 0 ? "a" : "b";
  return "?";
}

const ClndTimeChgCalls kStandIns = {
    request,
    H_Cdvd_IsFileLoaded,
    H_Cdvd_ArchiveGetFile,
    [](HCdvdRequest* r) {
      call(r == qz_guest_ptr<HCdvdRequest>(kRequest) ? "drop request" : "drop ?");
      return int32_t{1};
    },
    make_set,
    [](GuestAddress set) { return set == kSet && seen().set_loaded ? 1 : 0; },
    [](GuestAddress set) { call(set == kSet ? "~set" : "~set ?"); },
    sprite,
    [] { call("stop music"); },
    [](int32_t channel, const char* path) {
      call("play " + std::to_string(channel) + " " + path);
      return int32_t{1};
    },
    [](int32_t channel, int32_t second) {
      call("stop channel " + std::to_string(channel) + " " + std::to_string(second));
      return int32_t{1};
    },
    [](int16_t type) { call("fade type " + std::to_string(type)); },
    [](int16_t frames) { call("fade duration " + std::to_string(frames)); },
    [] {
      call("fade out");
      return int32_t{1};
    },
    [] { return int32_t{seen().holding}; },
    anim_create,
    [](KwlnTask* t) { return seen().ready[t] ? 1 : 0; },
    [](KwlnTask* t, int32_t stop) { call("stop at end " + anim_name(t) + " " + std::to_string(stop)); },
    [](KwlnTask* t) { call("play " + anim_name(t)); },
    [](KwlnTask* t) { return seen().at_end[t] ? 1 : 0; },
    [](KwlnTask* t, float m) { seen().alphas.push_back({t, m}); },
};

int32_t count_text(float, float, float, uint32_t, int32_t, int32_t, const char*, int32_t) {
  ++seen().texts;
  return 0;
}
const ClndConditionCalls kConditionStandIns = {[] { return 0u; }, count_text};

class ClndTimeChg : public ClndTest {
 protected:
  // The base fixture is set up first, and the recordings are reset before the tables are put in
  // place, so nothing from an earlier test is seen. The parent comes last, as a task that the
  // displays can hang under. TearDown takes the tables out before the base fixture goes.
  void SetUp() override {
    ClndTest::SetUp();
    seen() = Seen{};
    clndUseTimeChgCalls(&kStandIns);
    clndUseConditionCalls(&kConditionStandIns);
    parent_ = make("H_DayPartsDraw", 7381);
  }
  void TearDown() override {
    clndUseConditionCalls(nullptr);
    clndUseTimeChgCalls(nullptr);
    ClndTest::TearDown();
  }

  // The cast is unchecked: w is for the slot-change display and w25 for the scene, and giving one
  // the other's task would read the wrong layout.
  static ClndTimeChgWork* w(KwlnTask* t) { return static_cast<ClndTimeChgWork*>(kwlnTaskGetWorkData(t)); }
  static ClndTime25ChgWork* w25(KwlnTask* t) { return static_cast<ClndTime25ChgWork*>(kwlnTaskGetWorkData(t)); }
  // One task pass; the sprites drawn in it.
  static std::vector<Sprite> frame() {
    seen().sprites.clear();
    pass();
    return seen().sprites;
  }
  // A display from old to new with its archive and sprite set loaded, on its first caption update.
  KwlnTask* loaded(int32_t old_slot, int32_t new_slot) {
    KwlnTask* t = clndCreateTimeChgDrawTask(parent_, old_slot, new_slot);
    EXPECT_NE(t, nullptr);
    archive_arrives();
    seen().set_loaded = true;
    // One pass finds the archive and makes the set, the next finds the set loaded and enters
    // kOldIn without drawing. The next call of frame() is therefore caption update 0, which the
    // tests with numbered updates count on.
    for (int i = 0; i < 10 && w(t)->state != clnd_time_chg::kOldIn; ++i) frame();
    EXPECT_EQ(w(t)->state, clnd_time_chg::kOldIn);
    return t;
  }
  // Passes until the display's state is `state`; the sprites of every pass on the way.
  static std::vector<std::vector<Sprite>> run_until(KwlnTask* t, int32_t state, int limit = 200) {
    // The state is checked before each pass, so the last entry is the pass that made the change,
    // drawn still in the old state. If the state is never reached the limit ends the loop and the
    // expectation fails. The result may be empty when the display is already there.
    std::vector<std::vector<Sprite>> frames;
    while (w(t)->state != state && static_cast<int>(frames.size()) < limit) frames.push_back(frame());
    EXPECT_EQ(w(t)->state, state);
    return frames;
  }
  KwlnTask* parent_ = nullptr;
};

// A task told to end passes through kKwlnTaskEnding before it reports 0, so a check made at either
// moment has to accept both.
bool ended(KwlnTask* t) {
  const int s = kwlnTaskGetState(t);
  return s == static_cast<int>(kKwlnTaskEnding) || s == 0;
}

void expect_sprite(const Sprite& s, int32_t frame, float x, float y, int32_t fade) {
  EXPECT_EQ(s.frame, frame);
  EXPECT_NEAR(s.x, x, kNear);
  EXPECT_NEAR(s.y, y, kNear);
  EXPECT_EQ(s.fade, fade);
}

TEST_F(ClndTimeChg, CreationMakesTheTaskUnderItsParentAndRequestsTheArchive) {
  KwlnTask* t = clndCreateTimeChgDrawTask(parent_, 6, 7);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "h_TimeChgDraw");
  EXPECT_EQ(t->priority, 6335u);
  EXPECT_EQ(kwlnTaskGetTaskByName("h_TimeChgDraw"), t);
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"request camp/time_chg.pak 1"}));
  const ClndTimeChgWork* k = w(t);
  EXPECT_EQ(k->state, 0);
  EXPECT_EQ(k->oldSlot, 6);
  EXPECT_EQ(k->newSlot, 7);
  EXPECT_EQ(k->request, kRequest);
  EXPECT_EQ(k->spriteSet, 0u);
  // Children end with their parent: ending the day-parts display ends this one.
  kwlnTaskDestroyWithHierarchy(parent_);
  EXPECT_EQ(kwlnTaskGetState(t), static_cast<int>(kKwlnTaskEnding));
}

TEST_F(ClndTimeChg, NoWorkMeansNoTaskAndNoRequest) {
  engine_standin::state().fail = true;
  EXPECT_EQ(clndCreateTimeChgDrawTask(parent_, 6, 7), nullptr);
  EXPECT_EQ(clndCreateTime25ChgDrawTask(parent_), nullptr);
  engine_standin::state().fail = false;
  // The empty call list shows that neither creation got as far as its first outside call: no
  // archive was requested and, for the scene, no music was stopped. The flag must stay 0 for the
  // same reason.
  EXPECT_TRUE(seen().calls.empty());
  EXPECT_EQ(datGetFlag(kClndTime25Flag), 0);
}

TEST_F(ClndTimeChg, ItWaitsForTheArchiveThenForTheSpriteSetMadeFromItsFirstMember) {
  // The second member has contents of its own, so a set made from the wrong one would show up in
  // the log as OTHERMEM.
  seen().pak = PakBuilder().member("caption.spr", "CAPTIONS.....").member("other.bin", "OTHERMEM").build();
  KwlnTask* t = clndCreateTimeChgDrawTask(parent_, 6, 7);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(frame().empty());
  EXPECT_EQ(w(t)->state, clnd_time_chg::kLoadArchive);
  EXPECT_TRUE(calls_like("set").empty());
  archive_arrives();
  frame();
  EXPECT_EQ(calls_like("set"), (std::vector<std::string>{"set from CAPTIONS"}));
  EXPECT_EQ(w(t)->spriteSet, kSet);
  EXPECT_EQ(w(t)->state, clnd_time_chg::kLoadSprites);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame().empty());
  seen().set_loaded = true;
  EXPECT_TRUE(frame().empty());  // the update that finds the set loaded draws nothing yet
  EXPECT_EQ(w(t)->state, clnd_time_chg::kOldIn);
  EXPECT_EQ(w(t)->shownSlot, 6);
  EXPECT_EQ(w(t)->counter, 0);
  EXPECT_EQ(frame().size(), 2u);
}

TEST_F(ClndTimeChg, ASixToSevenChangeRunsItsStatesInFiftyFiveUpdatesAndEnds) {
  KwlnTask* t = loaded(6, 7);
  const GuestAddress work = qz_h2g(w(t));
  std::vector<int32_t> states;  // the state of each update, as it began
  // A state of 2 is a running task, so the loop ends with the pass that ends the display. The
  // limit of 100 is well above the 5 + 5 + 10 + 10 + 20 + 5 = 55 updates expected.
  while (kwlnTaskGetState(t) == 2 && states.size() < 100) {
    states.push_back(w(t)->state);
    frame();
  }
  std::vector<int32_t> expected;
  for (auto [state, updates] : {std::pair{2, 5}, {3, 5}, {4, 10}, {5, 10}, {6, 20}, {7, 5}})
    expected.insert(expected.end(), updates, state);
  EXPECT_EQ(states, expected);
  EXPECT_EQ(kwlnTaskGetState(t), static_cast<int>(kKwlnTaskEnding));
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(kwlnTaskGetState(t), 0);
  EXPECT_EQ(calls_like("~set"), (std::vector<std::string>{"~set"}));
  EXPECT_EQ(calls_like("drop"), (std::vector<std::string>{"drop request"}));
  const auto& freed = engine_standin::state().freed;
  EXPECT_NE(std::find(freed.begin(), freed.end(), work), freed.end());
  EXPECT_EQ(kwlnTaskGetState(parent_), 2);  // the day-parts display goes on
}

TEST_F(ClndTimeChg, EachStateDrawsTheCaptionAtItsOffsetsAndAlphaReductions) {
  // Slot 6 is captioned by frames 5 and 15, slot 7 by 6 and 16 (a Monday).
  KwlnTask* t = loaded(6, 7);
  std::vector<std::vector<Sprite>> f;
  for (int i = 0; i < 55; ++i) f.push_back(frame());
  ASSERT_EQ(kwlnTaskGetState(t), static_cast<int>(kKwlnTaskEnding));
  struct Case {
    int update;  // from 0, the first caption update
    std::vector<Sprite> sprites;
  };
  // Whole-number division cuts the fractions off, and it matters on which side. The name at update
  // 20 has 9 x 255 / 10 = 229, while the subtitle at update 30 has 230, which is 255 less 1 x 255
  // / 10 = 25. Frame B, the subtitle, is left out at 255, so updates 19 and 54 list one sprite.
  const Case cases[] = {
      // Old caption fades in: r = (4 - n) x 255 / 5.
      {0, {{5, 207.0f, 183.0f, 204}, {15, 207.0f, 211.0f, 204}}},
      {3, {{5, 207.0f, 183.0f, 51}, {15, 207.0f, 211.0f, 51}}},
      {4, {{5, 207.0f, 183.0f, 0}, {15, 207.0f, 211.0f, 0}}},
      // Hold.
      {9, {{5, 207.0f, 183.0f, 0}, {15, 207.0f, 211.0f, 0}}},
      // Swing away: dx = 300 sin 9m degrees, r = m x 255 / 10.
      {10, {{5, 207.0f + 46.93033f, 183.0f, 25}, {15, 207.0f + 46.93033f, 211.0f, 25}}},
      {14, {{5, 207.0f + 212.13203f, 183.0f, 127}, {15, 207.0f + 212.13203f, 211.0f, 127}}},
      {19, {{5, 507.0f, 183.0f, 255}}},  // B is not drawn at 255
      // The new name swings in alone: dx = -300 sin 9(9 - n) degrees, r = (9 - n) x 255 / 10.
      {20, {{6, 207.0f - 296.30650f, 183.0f, 229}}},
      {28, {{6, 207.0f - 46.93033f, 183.0f, 25}}},
      {29, {{6, 207.0f, 183.0f, 0}}},
      // Its subtitle fades in over ten updates and holds.
      {30, {{6, 207.0f, 183.0f, 0}, {16, 207.0f, 211.0f, 230}}},
      {38, {{6, 207.0f, 183.0f, 0}, {16, 207.0f, 211.0f, 26}}},
      {39, {{6, 207.0f, 183.0f, 0}, {16, 207.0f, 211.0f, 0}}},
      {49, {{6, 207.0f, 183.0f, 0}, {16, 207.0f, 211.0f, 0}}},
      // Leave towards the panel: sin 18m degrees, r = m x 255 / 5.
      {50, {{6, 207.0f + 56.65311f, 183.0f - 19.57108f, 51}, {16, 207.0f + 56.65311f, 211.0f - 19.57108f, 51}}},
      {53, {{6, 207.0f + 174.36036f, 183.0f - 60.23358f, 204}, {16, 207.0f + 174.36036f, 211.0f - 60.23358f, 204}}},
      {54, {{6, 207.0f + 183.33333f, 183.0f - 63.333332f, 255}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.update);
    // The count is asserted before the loop because the loop indexes the recorded sprites; it also
    // catches a subtitle drawn at a moment when the name should stand alone.
    ASSERT_EQ(f[k.update].size(), k.sprites.size());
    for (size_t i = 0; i < k.sprites.size(); ++i)
      expect_sprite(f[k.update][i], k.sprites[i].frame, k.sprites[i].x, k.sprites[i].y, k.sprites[i].fade);
  }
}

TEST_F(ClndTimeChg, CaptionFramesFollowTheSlotAndTodaysSundayOrHolidayRule) {
  struct Case {
    int32_t day, slot, a, b;
  };
  // On a weekday slots 1 to 7 use frames 0 to 6 and slot 8 uses 8; frame 7 is kept for the caption
  // shared on a Sunday or holiday. B is A + 10 for the slots 0 to 8. Slot 0 shows the caption of
  // slot 7, and slots outside the range, -1 and 9, give 0 for both.
  const Case cases[] = {
      // Monday 6 April.
      {1, 0, 6, 16}, {1, 1, 0, 10}, {1, 2, 1, 11}, {1, 3, 2, 12}, {1, 4, 3, 13}, {1, 5, 4, 14},
      {1, 6, 5, 15}, {1, 7, 6, 16}, {1, 8, 8, 18}, {1, 9, 0, 0}, {1, -1, 0, 0},
      // Sunday 5 April and the 29 April holiday: slots 2 to 5 share one caption.
      {0, 1, 0, 10}, {0, 2, 7, 17}, {0, 5, 7, 17}, {0, 6, 5, 15}, {24, 3, 7, 17}, {24, 8, 8, 18},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.day) + " " + std::to_string(k.slot));
    datSetDaysSinceApr5(static_cast<uint16_t>(k.day));
    EXPECT_EQ(clndTimeChgCaptionFrameA(k.slot), k.a);
    EXPECT_EQ(clndTimeChgCaptionFrameB(k.slot), k.b);
  }
}

TEST_F(ClndTimeChg, OnASundayAChangeBetweenSchoolSlotsShowsTheSameCaptionTwice) {
  datSetDaysSinceApr5(0);
  // Slots 2 and 4 share frames 7 and 17 on this day, but the display does not shorten the change:
  // the caption still swings out and back in. The first pass shows the old caption, and the last
  // before leaving shows the new one.
  KwlnTask* t = loaded(2, 4);
  const auto before = run_until(t, clnd_time_chg::kSwingIn);
  const auto after = run_until(t, clnd_time_chg::kLeave);
  EXPECT_EQ(before.front().front().frame, 7);
  EXPECT_EQ(before.front().back().frame, 17);
  EXPECT_EQ(after.back().front().frame, 7);
  EXPECT_EQ(after.back().back().frame, 17);
}

TEST_F(ClndTimeChg, AChangeToThe25thHourFadesTheCaptionAndWaitsForTheScene) {
  KwlnTask* t = loaded(7, 8);
  // With 8 as the new slot the hold leads to kFadeTo25 and not to the swing, since the caption
  // gives way to the scene instead of to a new name.
  const auto in = run_until(t, clnd_time_chg::kFadeTo25);
  EXPECT_EQ(in.size(), 10u);  // 2 and 3, five updates each
  const auto fade = run_until(t, clnd_time_chg::kStart25);
  ASSERT_EQ(fade.size(), 10u);
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    // n + 1 runs from 1 to 10, so the reduction goes from 25 up to 255, and in the last pass the
    // subtitle is no longer drawn.
    const int32_t r = (n + 1) * 255 / 10;
    ASSERT_EQ(fade[n].size(), r == 255 ? 1u : 2u);
    expect_sprite(fade[n][0], 6, 207.0f, 183.0f, r);  // the late night's caption
  }
  EXPECT_TRUE(calls_like("stop music").empty());
  EXPECT_TRUE(frame().empty());  // state 9 draws nothing: it starts the scene
  KwlnTask* scene = kwlnTaskGetTaskByName("h_Time25ChgDraw");
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->priority, 6336u);
  EXPECT_EQ(w(t)->time25Task, qz_h2g(scene));
  EXPECT_EQ(w(t)->state, clnd_time_chg::kWait25);
  EXPECT_EQ(calls_like("stop music").size(), 1u);
  EXPECT_EQ(datGetFlag(kClndTime25Flag), 1);
  // The display stays as long as the scene: ending its parent ends the scene with it.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(frame().empty());
  // No animation was marked ready, so the scene is still waiting and the display waits with it.
  // Destroying the scene by hand then frees the display on its next update.
  EXPECT_EQ(kwlnTaskGetState(t), 2);
  kwlnTaskDestroyWithHierarchy(scene);
  frame();
  EXPECT_EQ(kwlnTaskGetState(t), static_cast<int>(kKwlnTaskEnding));
}

TEST_F(ClndTimeChg, TheMorningCaptionWaitsForTheConditionMessageAfterTheNightlyUpdate) {
  struct Case {
    const char* what;
    bool updated;
    int32_t message_flag;  // 0: none
    bool message_task;
    int shown_for;  // message draws
  };
  // Two flags decide the case: 5148 tells that the nightly update ran, and 2715 stands for a
  // message. Without 5148 no message task is made, even with a message flag set. With it the task
  // is made in any case and just finds nothing to show when no message flag is up.
  const Case cases[] = {
      {"no nightly update: no message task", false, 2715, false, 0},
      {"the update ran without a message: the task ends at once", true, 0, true, 0},
      {"the update ran with a message: it is shown for 90 updates", true, 2715, true, 90},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The flags are cleared for each case, since flag 5148 of one case would otherwise carry over
    // and change the path of the next.
    datClearFlagAll();
    seen().texts = 0;
    if (k.updated) datSetFlag(5148, 1);
    if (k.message_flag) datSetFlag(k.message_flag, 1);
    KwlnTask* t = loaded(0, 1);
    run_until(t, clnd_time_chg::kSubtitleIn);
    for (int i = 0; i < 19; ++i) frame();
    EXPECT_EQ(w(t)->state, clnd_time_chg::kSubtitleIn);
    frame();  // the 20th
    KwlnTask* message = kwlnTaskGetTaskByName("h_ConditionHelpDraw");
    EXPECT_EQ(message != nullptr, k.message_task);
    if (!k.message_task) {
      EXPECT_EQ(w(t)->state, clnd_time_chg::kLeave);
      EXPECT_EQ(datGetFlag(k.message_flag), 1);  // left for the day-change display
    } else {
      EXPECT_EQ(w(t)->conditionTask, qz_h2g(message));
      EXPECT_EQ(w(t)->state, clnd_time_chg::kWaitMessage);
      const auto waiting = run_until(t, clnd_time_chg::kLeave);
      ASSERT_FALSE(waiting.empty());
      for (const auto& f : waiting) {
        ASSERT_EQ(f.size(), 2u);
        expect_sprite(f[0], 0, 207.0f, 183.0f, 0);
        expect_sprite(f[1], 10, 207.0f, 211.0f, 0);
      }
      // The counter must be back at 0 when leaving starts. The updates spent waiting for the
      // message would otherwise count towards the five of kLeave, and the caption would not move
      // away in full.
      EXPECT_EQ(w(t)->counter, 0);
    }
    EXPECT_EQ(seen().texts, k.shown_for);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(kwlnTaskGetState(t), 2);
    frame();  // the fifth update of leaving ends it
    EXPECT_EQ(kwlnTaskGetState(t), static_cast<int>(kKwlnTaskEnding));
    for (int i = 0; i < 4; ++i) frame();
  }
}

TEST_F(ClndTimeChg, ItsDestroyGivesBackWhatItHolds) {
  struct Case {
    const char* what;
    bool archive, set;
    std::vector<std::string> calls;
  };
  // The first case has no set yet, so the request is the one thing to give back. In the second the
  // set goes first, as it was made from the image that belongs to the request.
  const Case cases[] = {
      {"ended while the archive loads", false, false, {"drop request"}},
      {"ended with its sprite set", true, true, {"~set", "drop request"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    KwlnTask* t = clndCreateTimeChgDrawTask(parent_, 6, 7);
    const GuestAddress work = qz_h2g(w(t));
    if (k.archive) archive_arrives();
    // With the archive done this one pass makes the set; set_loaded is still false, so the display
    // stops there, holding both resources but not yet drawing.
    frame();
    seen().calls.clear();
    kwlnTaskDestroyWithHierarchy(t);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(kwlnTaskGetState(t), 0);
    EXPECT_EQ(seen().calls, k.calls);
    const auto& freed = engine_standin::state().freed;
    EXPECT_NE(std::find(freed.begin(), freed.end(), work), freed.end());
  }
}

TEST_F(ClndTimeChg, AnArchiveThatCannotBeReadEndsTheDisplayWithoutDrawing) {
  struct Case {
    const char* what;
    bool no_request;
    uint32_t state;
    std::string pak;
  };
  // Three ways to have nothing to read: no request record at all, a read that ends in kCdvdFailed,
  // and a finished archive with no first member. An empty pak string here means that the image in
  // Seen stays as it was.
  const Case cases[] = {
      {"no request", true, kCdvdDone, ""},
      {"the read failed", false, kCdvdFailed, ""},
      {"no member in it", false, kCdvdDone, PakBuilder().end_header().build()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    seen().calls.clear();
    seen().request_fails = k.no_request;
    if (!k.pak.empty()) seen().pak = k.pak;
    KwlnTask* t = clndCreateTimeChgDrawTask(parent_, 6, 7);
    // The creation succeeds even without a request; the failure is noticed on the first update.
    // That is why the capture of stderr encloses that single pass.
    ASSERT_NE(t, nullptr);
    if (!k.no_request) archive_arrives(k.state);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(kwlnTaskGetState(t), static_cast<int>(kKwlnTaskEnding));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("camp/time_chg.pak cannot be read"), std::string::npos);
    EXPECT_TRUE(calls_like("set").empty());
    for (int i = 0; i < 4; ++i) frame();
  }
}

// ---- The 25th-hour scene ----

class ClndTime25Chg : public ClndTimeChg {
 protected:
  // The scene with both animations made and ready; the pass that starts the first has run.
  KwlnTask* playing() {
    KwlnTask* s = clndCreateTime25ChgDrawTask(parent_);
    EXPECT_NE(s, nullptr);
    frame();
    EXPECT_EQ(seen().anims.size(), 2u);
    // The first pass made both animations, and marking them ready lets the second start the first
    // one. The recordings are cleared afterwards, so a test's next pass is update 1 of kFirst,
    // with no calls or multipliers from the start mixed in.
    for (KwlnTask* a : seen().anims) seen().ready[a] = true;
    frame();
    EXPECT_EQ(w25(s)->state, clnd_time25::kFirst);
    seen().calls.clear();
    seen().alphas.clear();
    return s;
  }
  // at() throws when the animation has not been created yet, so these are usable after the scene's
  // first update.
  KwlnTask* a() { return seen().anims.at(0); }
  KwlnTask* b() { return seen().anims.at(1); }
  // The multipliers given to one animation since the last clear.
  static std::vector<float> alphas_of(KwlnTask* anim) {
    std::vector<float> r;
    for (const auto& [t, m] : seen().alphas)
      if (t == anim) r.push_back(m);
    return r;
  }
};

TEST_F(ClndTime25Chg, CreationStopsTheMusicSetsItsFlagAndMakesBothAnimationsOnItsFirstUpdate) {
  KwlnTask* s = clndCreateTime25ChgDrawTask(parent_);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "h_Time25ChgDraw");
  EXPECT_EQ(s->priority, 6336u);
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"stop music"}));
  EXPECT_EQ(datGetFlag(5138), 1);
  frame();
  EXPECT_EQ(calls_like("anim"), (std::vector<std::string>{"anim camp/if_t25_5a.anm 7378 top",
                                                          "anim camp/if_t25_5b.anm 7378 top"}));
  EXPECT_EQ(w25(s)->first, qz_h2g(a()));
  EXPECT_EQ(w25(s)->second, qz_h2g(b()));
  // It waits until both have finished their initialisation.
  seen().ready[a()] = true;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(w25(s)->state, clnd_time25::kWaitReady);
  EXPECT_TRUE(calls_like("play").empty());
  seen().calls.clear();
  seen().ready[b()] = true;
  frame();
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"stop at end a 1", "play a"}));
  // The multiplier is set to 0 in the same update that starts playing, so the first animation
  // begins invisible and is faded in from there.
  EXPECT_EQ(alphas_of(a()), std::vector<float>{0.0f});
  EXPECT_EQ(w25(s)->state, clnd_time25::kFirst);
  EXPECT_EQ(w25(s)->counter, 0);
  EXPECT_EQ(w25(s)->alpha, 0);
}

TEST_F(ClndTime25Chg, TheFirstAnimationFadesInTheScreenFadesOutAndTheSoundFollowsFiveUpdatesLater) {
  struct Case {
    bool holding;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {false, {"fade type 5", "fade out", "play 3 SOUND2/EVENT/EVE_138.ADX"}},
      {true, {"play 3 SOUND2/EVENT/EVE_138.ADX"}},  // a fade already holds: no new fade-out
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.holding);
    // Each round needs a fresh Seen, because the animations are told apart by their position in
    // anims and those of the round before would shift it.
    seen() = Seen{};
    seen().holding = k.holding;
    KwlnTask* s = playing();
    std::vector<std::string> at;
    for (int u = 1; u <= 30; ++u) {
      seen().calls.clear();
      frame();
      for (const std::string& c : seen().calls) at.push_back(c);
      // 19 and 24 are the updates just before the fade and the sound, so their empty lists pin
      // both events to 20 and 25. The sound keeps its place even when a held fade leaves update 20
      // without calls.
      if (u == 19 || u == 24) {
        EXPECT_TRUE(seen().calls.empty()) << u;
      } else if (u == 20) {
        EXPECT_EQ(seen().calls.size(), k.holding ? 0u : 2u);
      } else if (u == 25) {
        EXPECT_EQ(seen().calls, (std::vector<std::string>{"play 3 SOUND2/EVENT/EVE_138.ADX"}));
      }
    }
    EXPECT_EQ(at, k.calls);
    const std::vector<float> m = alphas_of(a());
    ASSERT_EQ(m.size(), 30u);
    // The multiplier is the update number over 20: 1 / 20 = 0.05 at first, 10 / 20 = 0.5 at the
    // tenth update and 1 from the twentieth on.
    EXPECT_FLOAT_EQ(m[0], 0.05f);
    EXPECT_FLOAT_EQ(m[9], 0.5f);
    EXPECT_EQ(m[19], 1.0f);
    EXPECT_EQ(m[29], 1.0f);  // the counter stops at 20
    EXPECT_EQ(w25(s)->state, clnd_time25::kFirst);
    // The scene goes with its parent, so the next round needs a new one; the four passes let the
    // old tasks finish before it is made.
    kwlnTaskDestroyWithHierarchy(parent_);
    for (int i = 0; i < 4; ++i) frame();
    parent_ = make("H_DayPartsDraw", 7381);
  }
}

TEST_F(ClndTime25Chg, TheSecondAnimationTakesOverAndFadesFromItsFortyFirstUpdate) {
  KwlnTask* s = playing();
  for (int i = 0; i < 3; ++i) frame();
  // playing() marked both animations ready, so this is taken back to make the scene wait in
  // kSwitch. During that wait the log stays empty: the fade back in and the second animation start
  // together once it is ready.
  seen().ready[b()] = false;  // the second is not ready yet
  seen().at_end[a()] = true;
  frame();
  EXPECT_EQ(w25(s)->state, clnd_time25::kSwitch);
  seen().calls.clear();
  for (int i = 0; i < 2; ++i) frame();
  EXPECT_TRUE(seen().calls.empty());
  EXPECT_EQ(w25(s)->state, clnd_time25::kSwitch);
  seen().ready[b()] = true;
  frame();
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"fade type 7", "fade duration 40", "play b"}));
  EXPECT_EQ(w25(s)->first, 0u);
  EXPECT_EQ(w25(s)->alpha, 0);
  EXPECT_EQ(w25(s)->state, clnd_time25::kSecond);
  EXPECT_TRUE(ended(a()));  // the first is ended
  frame();

  seen().alphas.clear();
  for (int i = 0; i < 39; ++i) frame();  // 40 updates in all
  EXPECT_TRUE(alphas_of(b()).empty());
  struct Case {
    int update;  // of state 4, from 1
    float multiplier;
  };
  // The multiplier is (100 - u) / 100 for update u: 59 / 100 at 41, 0 at 100 and -39 / 100 at 139.
  // After 139 no value is given any more, while the scene itself runs on until the second
  // animation ends.
  const Case cases[] = {{41, 0.59f}, {42, 0.58f}, {100, 0.0f}, {101, -0.01f}, {139, -0.39f}};
  for (int u = 41; u <= 145; ++u) frame();
  const std::vector<float> m = alphas_of(b());
  ASSERT_EQ(m.size(), 99u);  // updates 41 to 139 only
  for (const Case& k : cases) EXPECT_NEAR(m[k.update - 41], k.multiplier, 1e-6f) << k.update;
  EXPECT_FLOAT_EQ(m[0], qzpc_ee_div(59.0f, 100.0f));
  EXPECT_EQ(kwlnTaskGetState(s), 2);

  // It ends with the second animation and stops the sound channel at once.
  seen().calls.clear();
  kwlnTaskDestroyWithHierarchy(b());
  frame();
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"stop channel 3 0"}));
  EXPECT_EQ(w25(s)->second, 0u);
  EXPECT_EQ(kwlnTaskGetState(s), static_cast<int>(kKwlnTaskEnding));
}

TEST_F(ClndTime25Chg, EndingTheSceneEndsTheAnimationsItStillNames) {
  KwlnTask* s = playing();
  const GuestAddress work = qz_h2g(w25(s));
  EXPECT_EQ(kwlnTaskGetState(a()), 2);
  EXPECT_EQ(kwlnTaskGetState(b()), 2);
  kwlnTaskDestroyWithHierarchy(parent_);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(kwlnTaskGetState(s), 0);
  EXPECT_TRUE(ended(a()));
  EXPECT_TRUE(ended(b()));
  const auto& freed = engine_standin::state().freed;
  EXPECT_NE(std::find(freed.begin(), freed.end(), work), freed.end());
}

TEST_F(ClndTime25Chg, AnAnimationThatCannotBeMadeEndsTheSceneAndTheOther) {
  for (int fails : {0, 1}) {
    SCOPED_TRACE(fails);
    seen() = Seen{};
    seen().anim_fails_at = fails;
    KwlnTask* s = clndCreateTime25ChgDrawTask(parent_);
    testing::internal::CaptureStderr();
    frame();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("h_Time25ChgDraw"), std::string::npos);
    EXPECT_EQ(kwlnTaskGetState(s), static_cast<int>(kKwlnTaskEnding));
    for (int i = 0; i < 4; ++i) frame();
    // 1 - fails is the position of the animation that was made. With fails 0 that is index 1, so
    // the second creation must be tried even after the first has failed, and the animation it made
    // must not outlive the scene.
    KwlnTask* other = seen().anims[1 - fails];
    EXPECT_TRUE(ended(other));
  }
}

}  // namespace clnd_time_chg_test
