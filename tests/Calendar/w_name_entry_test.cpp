// The hero's name entry: the script commands and both tasks run by the kernel's task pass, the
// reveal's timing, the input over the name fields and the grid, the question, the stored names,
// and the screen's drawing (buttons, tiles, pulse, confirming). The glyph rows, the layout and the
// blank glyph are planted; the sprite set, the draws, the sounds and the message window are
// recording stand-ins; the time tracks are the real ones.
#include "Calendar/w_name_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "frame_bound.h"

extern "C" const QzPatchRow qz_patch_row_0x7BA0A8;
extern "C" const QzPatchRow qz_patch_row_0x7BA0B0;
extern "C" const QzPatchRow qz_patch_row_0x6B4E60;
extern "C" const QzPatchRow qz_patch_row_0x6B4E64;
extern "C" const QzPatchRow qz_patch_row_0x6B4E68;

namespace {

constexpr GuestAddress kSet = 0x1A20000;
constexpr GuestAddress kGlyphs = 0x1A10000;   // six rows of 20 glyphs
constexpr GuestAddress kSprites = 0x1A30000;  // the scaled-sprite records
constexpr float kFrameWidth = 40.0f, kFrameHeight = 20.0f;

// Our own glyphs: the blank is "--"; the key at row r, column c enters 'A' + r, 'a' + c.
std::string glyph(int r, int c) { return {char('A' + r), char('a' + c)}; }
// Holes: row 5 columns 16 to 19, column 7 of row 3, column 19 of row 2.
bool planted_hole(int r, int c) { return (r == 5 && c >= 16) || (r == 3 && c == 7) || (r == 2 && c == 19); }

struct Draw {
  std::string kind;  // "spr", "tint", "scaled", "rect", "text"
  int32_t frame;
  float x, y;
  int32_t fade;  // rect: colour
  int32_t r, g, b;
  uint16_t sx, sy;
  std::string text;
};
struct Seen {
  std::vector<Draw> draws;
  std::vector<std::string> calls;
  bool loaded = false;
  int32_t window_open = 0, latched = 0, cursor = 0;
  GuestAddress next_sprite = kSprites;
};
Seen& seen() {
  static Seen s;
  return s;
}
void note(const std::string& s) { seen().calls.push_back(s); }

GuestAddress si_create(const char* file) {
  note(std::string("sprites ") + file);
  return kSet;
}
int si_loaded(GuestAddress set) { return set == kSet && seen().loaded; }
void si_destroy(GuestAddress set) { note(set == kSet ? "~sprites" : "~?"); }
void si_sprite(int32_t, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, float depth) {
  EXPECT_EQ(set, kSet);
  EXPECT_EQ(depth, 0.0f);
  seen().draws.push_back({"spr", frame, x, y, fade, 255, 255, 255, 0, 0, ""});
}
void si_tint(int32_t, GuestAddress set, int32_t frame, float x, float y, uint8_t fade, uint8_t r, uint8_t g, uint8_t b,
             float depth) {
  EXPECT_EQ(set, kSet);
  EXPECT_EQ(depth, 0.0f);
  seen().draws.push_back({"tint", frame, x, y, fade, r, g, b, 0, 0, ""});
}
GuestAddress si_make(GuestAddress predecessor, GuestAddress set, int32_t frame) {
  EXPECT_EQ(predecessor, 0u);
  EXPECT_EQ(set, kSet);
  const GuestAddress a = seen().next_sprite;
  seen().next_sprite += sizeof(CampD8Sprite);
  auto* s = qz_guest_ptr<CampD8Sprite>(a);
  *s = CampD8Sprite{};
  s->set = set, s->frame = frame, s->red = s->green = s->blue = 255;
  return a;
}
float scaled(float size, uint16_t word) { return word ? size * static_cast<float>(word) / 4096.0f : size; }
float si_width(GuestAddress s) { return scaled(kFrameWidth, qz_guest_ptr<CampD8Sprite>(s)->scaleX); }
float si_height(GuestAddress s) { return scaled(kFrameHeight, qz_guest_ptr<CampD8Sprite>(s)->scaleY); }
void si_set(GuestAddress a, int32_t states) {
  EXPECT_EQ(states, 1);
  const auto* s = qz_guest_ptr<CampD8Sprite>(a);
  EXPECT_EQ(s->depth, 0.0f);
  seen().draws.push_back({"scaled", s->frame, s->x, s->y, s->fade, s->red, s->green, s->blue, s->scaleX, s->scaleY, ""});
}
void si_submit(GuestAddress a) { EXPECT_GE(a, kSprites); }
void si_rect(float depth, uint32_t colour, float x, float y, float w, float h) {
  EXPECT_EQ(depth, 0.0f);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(w, 640.0f);
  EXPECT_EQ(h, 480.0f);
  seen().draws.push_back({"rect", 0, x, y, static_cast<int32_t>(colour), 0, 0, 0, 0, 0, ""});
}
int32_t si_text(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot, const char* text,
                int32_t flags) {
  EXPECT_EQ(depth, 0.0f);
  EXPECT_EQ(colour, 0xFFFFFFFFu);
  EXPECT_EQ(palette, 5);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(text, qz_g2h(kNameEntryTextBuffer));
  seen().draws.push_back({"text", 0, x, y, 0, 0, 0, 0, 0, 0, text});
  return 0;
}
int32_t si_music(int32_t track) {
  note("music " + std::to_string(track));
  return 0;
}
void si_cue(int32_t slot, int32_t channel, int32_t set, int32_t cue) {
  EXPECT_EQ(slot | channel | set, 0);
  note("cue " + std::to_string(cue));
}
const WNameEntryCalls kStandIns = {
    si_create, si_loaded, si_destroy, si_sprite, si_tint, si_make, si_width, si_height, si_set, si_submit, si_rect,
    si_text, si_music, [] { note("stop music"); }, [](int32_t f) { note("fade music " + std::to_string(f)); }, si_cue,
    [] {
      note("destroy message");
      return 0;
    },
    [](void* image) {
      note(image == qz_g2h(kNameEntryMessages) ? "open" : "open ?");
      seen().window_open = 1;
      return 0;
    },
    [](int32_t n) {
      note("message " + std::to_string(n));
      return 0;
    },
    [](int32_t id) {
      note("queue " + std::to_string(id));
      return 0;
    },
    [](int32_t n) { note("default " + std::to_string(n)); }, [] { return seen().window_open; },
    [] { note("update window"); }, [] { return seen().latched; }, [] { return seen().cursor; }};

std::vector<Draw> of(const std::string& kind, int32_t frame) {
  std::vector<Draw> r;
  for (const Draw& d : seen().draws)
    if (d.kind == kind && d.frame == frame) r.push_back(d);
  return r;
}
std::vector<std::string> cues() {
  std::vector<std::string> r;
  for (const std::string& c : seen().calls)
    if (c.rfind("cue ", 0) == 0) r.push_back(c);
  return r;
}

class NameEntry : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    datClearFlagAll();
    seen() = Seen{};
    wNameEntryUseCalls(&kStandIns);
    *qz_guest_ptr<float>(kTimeTrackEaseConstant) = 1.5707964f;
    std::memcpy(qz_g2h(kNameEntryBlankGlyph), "--", 3);
    for (int r = 0; r < kNameEntryRows; ++r) {
      const GuestAddress row = kGlyphs + 64 * static_cast<uint32_t>(r);
      qz_guest_write32(kNameEntryGlyphRows + 4 * static_cast<uint32_t>(r), row);
      for (int c = 0; c < kNameEntryColumns; ++c) {
        std::memcpy(qz_g2h(row + 2 * static_cast<uint32_t>(c)), glyph(r, c).data(), 2);
        qz_guest_ptr<int16_t>(kNameEntryLayout)[r * 20 + c] = planted_hole(r, c) ? -1 : static_cast<int16_t>(r * 20 + c);
      }
    }
    std::memset(qz_g2h(kNameEntryTextBuffer), 0, 4);
    std::memset(&datGameData().heroNames, 0x55, sizeof(DatHeroNames));
    sTimeLimitTask = 0;
  }
  void TearDown() override { wNameEntryUseCalls(nullptr); }

  // Pad words the tasks read this frame (triggered words are also repeat words, as the pad service's).
  static void pad(uint16_t trig, uint16_t held_repeat = 0) {
    for (GuestAddress a : {kwln::kPads, kwln::kWorkPads}) {
      auto* p = qz_guest_ptr<HPadRecord>(a);
      p->pressed = static_cast<uint16_t>(trig & 0x0FFF);
      p->dirPressed = static_cast<uint16_t>(trig & 0xF000);
      p->repeat = static_cast<uint16_t>((trig | held_repeat) & 0x0FFF);
      p->dirRepeat = static_cast<uint16_t>((trig | held_repeat) & 0xF000);
    }
  }
  static KwlnTask* keyboard() { return kwlnTaskGetTaskByName("M_Name_KeyProc"); }
  static NameEntryWork* kw() { return static_cast<NameEntryWork*>(kwlnTaskGetWorkData(keyboard())); }
  // One task pass with the given pad; returns the draws it made.
  std::vector<Draw> frame(uint16_t trig = 0, uint16_t held = 0) {
    pad(trig, held);
    seen().draws.clear();
    pass();
    pad(0);
    return seen().draws;
  }
  // Opens the screen and runs it to the first frame of input.
  void open() {
    ASSERT_EQ(W_TimeLimit_CreateMNameEntryTask(), 1);
    seen().loaded = true;
    for (int i = 0; i < 200 && !(keyboard() && kw()->phase == kNamePhaseInput); ++i) frame();
    ASSERT_TRUE(keyboard() && kw()->phase == kNamePhaseInput);
    seen().calls.clear();
  }
  static std::string names() { return std::string(sNameEntryRow0, 16) + "|" + std::string(sNameEntryRow1, 16); }
  // Types the keys of row r, columns cs, with Cross (moving the grid cursor there directly).
  void type(int r, std::initializer_list<int> cs) {
    for (int c : cs) {
      kw()->row = r, kw()->column = c, kw()->cell = wNameEntryCell(c, r);
      frame(kPadCross);
    }
  }
};

TEST_F(NameEntry, TheCommandsAreBoundAndAFailedAllocationCompletesTheWaitAtOnce) {
  EXPECT_EQ(qz_patch_row_0x7BA0A8.location, 0x7B92B0u + 8 * 447);
  EXPECT_EQ(qz_patch_row_0x7BA0A8.native, reinterpret_cast<QzFnPtr>(&W_TimeLimit_CreateMNameEntryTask));
  EXPECT_EQ(qz_patch_row_0x7BA0B0.location, 0x7B92B0u + 8 * 448);
  EXPECT_EQ(qz_patch_row_0x7BA0B0.native, reinterpret_cast<QzFnPtr>(&W_TimeLimit_IsMNameEntryDone));
  EXPECT_EQ(qz_patch_row_0x6B4E60.native, reinterpret_cast<QzFnPtr>(&wTimeNameRevealBackground));
  EXPECT_EQ(qz_patch_row_0x6B4E64.native, reinterpret_cast<QzFnPtr>(&wTimeNameRevealOrigin));
  EXPECT_EQ(qz_patch_row_0x6B4E68.native, reinterpret_cast<QzFnPtr>(&wTimeNameRevealRows));
  EXPECT_EQ(W_TimeLimit_IsMNameEntryDone(), 1);  // nothing recorded
  engine_standin::state().fail = true;
  EXPECT_EQ(W_TimeLimit_CreateMNameEntryTask(), 1);
  EXPECT_EQ(sTimeLimitTask, 0u);
  EXPECT_EQ(datGetFlag(kNameEntryFlag), 0);
  EXPECT_EQ(W_TimeLimit_IsMNameEntryDone(), 1);
  EXPECT_EQ(kwlnTaskGetTaskByName("M_NameEntry"), nullptr);
  // Without a keyboard record the screen ends by itself and stores nothing.
  engine_standin::state().fail = false;
  ASSERT_EQ(W_TimeLimit_CreateMNameEntryTask(), 1);
  EXPECT_EQ(datGetFlag(kNameEntryFlag), 1);
  for (int i = 0; i < 3; ++i) frame();
  engine_standin::state().fail = true;
  seen().loaded = true;
  int waited = 0;
  while (W_TimeLimit_IsMNameEntryDone() == 0 && waited < 20) frame(), ++waited;
  EXPECT_LT(waited, 20);
  EXPECT_EQ(keyboard(), nullptr);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(kwlnTaskGetTaskByName("M_NameEntry"), nullptr);
  EXPECT_EQ(datGetFlag(kNameEntryFlag), 0);
  EXPECT_EQ(datGameData().heroNames.family[0], 0x55);
  // A wait that comes only after the task is gone completes as well.
  engine_standin::state().fail = false;
  ASSERT_EQ(W_TimeLimit_CreateMNameEntryTask(), 1);
  engine_standin::state().fail = true;  // no keyboard: the screen ends by itself
  const GuestAddress late = sTimeLimitTask;
  ASSERT_NE(late, 0u);
  for (int i = 0; i < 30; ++i) frame();
  ASSERT_EQ(kwlnTaskGetTaskByName("M_NameEntry"), nullptr);
  EXPECT_EQ(W_TimeLimit_IsMNameEntryDone(), 1);
  EXPECT_EQ(sTimeLimitTask, 0u);
}

TEST_F(NameEntry, AWholeEntryFromTheCommandToTheStoredNames) {
  ASSERT_EQ(W_TimeLimit_CreateMNameEntryTask(), 1);
  KwlnTask* task = kwlnTaskGetTaskByName("M_NameEntry");
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(qz_h2g(task), sTimeLimitTask);
  EXPECT_EQ(task->priority, 5256u);
  EXPECT_EQ(datGetFlag(kNameEntryFlag), 1);
  // The sprite set is asked for and waited on: no keyboard while it loads.
  for (int i = 0; i < 6; ++i) frame();
  EXPECT_EQ(keyboard(), nullptr);
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"music 79", "sprites camp/i_nameent01.spr"}));
  EXPECT_EQ(W_TimeLimit_IsMNameEntryDone(), 0);
  EXPECT_EQ(names(), std::string(16, '-') + "|" + std::string(16, '-'));
  EXPECT_EQ(sNameEntryCursor, 0);
  seen().loaded = true;
  ASSERT_GE(test_support::frames_until([&] { return keyboard() != nullptr; }, [&] { frame(); }, 200,
                                       "the keyboard task is made"),
            0);
  EXPECT_EQ(sTimeLimitMaestro, kSet);
  EXPECT_EQ(keyboard()->parent, qz_h2g(task));
  EXPECT_EQ(keyboard()->priority, 4207u);
  // Set-up, then the reveal: 84 frames before the input phase.
  ASSERT_GE(test_support::frames_until([&] { return kw()->phase == kNamePhaseReveal; }, [&] { frame(); }, 200,
                                       "the reveal starts"),
            0);
  const int reveal =
      test_support::frames_until([&] { return kw()->phase != kNamePhaseReveal; }, [&] { frame(); }, 200, "the reveal ends");
  EXPECT_EQ(reveal, 84);
  EXPECT_EQ(kw()->inputMode, kNameModeEditing);

  type(0, {0, 1});  // "Aa", "Ab"
  for (int i = 0; i < 6; ++i) frame(kPadR1);  // to position 8 (the given name)
  EXPECT_EQ(sNameEntryCursor, 8);
  type(1, {2});
  frame();  // the confirm slot is decided before the frame's key
  EXPECT_EQ(kw()->buttons[kNameButtonConfirm].state, kNameButtonAvailable);
  seen().calls.clear();
  frame(kPadStart);
  EXPECT_EQ(kw()->inputMode, kNameModeConfirming);
  EXPECT_EQ(cues(), std::vector<std::string>{"cue 1"});
  // The question: open, shown with the cursor on the second choice for a while, then the first.
  seen().calls.clear();
  frame();
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"destroy message", "open", "message 1", "queue 0", "default 0"}));
  EXPECT_EQ(of("spr", 172).size(), 1u);
  seen().cursor = 1;
  frame();
  seen().cursor = 0;
  frame();
  seen().latched = 1;
  seen().cursor = 1;  // latched: the cursor is no longer read
  frame();
  seen().window_open = 0;
  frame();  // closed
  EXPECT_EQ(kw()->stepFlag, 0);
  frame();  // stage 2: the answer, 0
  EXPECT_EQ(kw()->stepFlag, 1);
  EXPECT_EQ(std::string(datGameData().heroNames.family, 6), std::string("AaAb\0\0", 6));
  EXPECT_EQ(std::string(datGameData().heroNames.given, 4), std::string("Bc\0\0", 4));
  // The closing fade: 30 frames darkening, then a frame without drawing, then the end.
  seen().calls.clear();
  std::vector<int32_t> alphas;
  for (int i = 0; i < 30; ++i)
    for (const Draw& d : frame())
      if (d.kind == "rect") alphas.push_back(d.fade);
  EXPECT_EQ(seen().calls.front(), "fade music 30");
  ASSERT_EQ(alphas.size(), 30u);
  EXPECT_EQ(alphas[0], 8);
  EXPECT_EQ(alphas[14], 127);
  EXPECT_EQ(alphas[29], 255);
  EXPECT_TRUE(frame().empty());
  seen().calls.clear();
  int waited = 0;
  while (W_TimeLimit_IsMNameEntryDone() == 0 && waited < 20) frame(), ++waited;
  EXPECT_LT(waited, 20);
  EXPECT_EQ(sTimeLimitTask, 0u);
  EXPECT_EQ(sTimeLimitMaestro, 0u);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(kwlnTaskExists(task), 0);
  EXPECT_EQ(datGetFlag(kNameEntryFlag), 0);
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"~sprites", "stop music"}));
}

TEST_F(NameEntry, TheRevealStepsTakeThirtyElevenAndFortyThreeCallsAndRowsAppearEverySixFrames) {
  ASSERT_EQ(W_TimeLimit_CreateMNameEntryTask(), 1);
  seen().loaded = true;
  ASSERT_GE(test_support::frames_until([&] { return keyboard() && kw()->phase == kNamePhaseReveal; },
                                       [&] { frame(); }, 200, "the reveal starts"),
            0);
  std::vector<int> step_ends, tiles_per_frame;
  // Each reveal frame f (from 1) checked as it is drawn.
  int f = 0;
  const auto reveal_frame = [&] {
    ++f;
    const int before = kw()->revealStep;
    const std::vector<Draw> d = frame();
    if (kw()->revealStep != before || kw()->phase != kNamePhaseReveal) step_ends.push_back(f);
    if (f > 41) tiles_per_frame.push_back(static_cast<int>(of("spr", 27).size()));
    if (f == 1) {  // the background alone, fading in
      ASSERT_EQ(d.size(), 1u);
      EXPECT_EQ(d[0].frame, 164);
      EXPECT_EQ(d[0].fade, 242);  // 255 - 255 / 20, truncated
    }
    if (f == 30) {  // the background in full; the buttons start sliding up from y 426, slot 3 left out
      EXPECT_EQ(of("spr", 164)[0].fade, 0);
      std::vector<int> bases;
      for (const Draw& x : d)
        if (x.frame >= 8 && x.frame <= 13) {
          bases.push_back(x.frame);
          EXPECT_EQ(x.y, 426.0f);
          EXPECT_EQ(x.fade, 229);
        }
      EXPECT_EQ(bases, (std::vector<int>{8, 9, 11, 12, 13}));
      EXPECT_TRUE(of("spr", 0).empty());
    }
    if (f == 31 || f == 40) {  // the banner slides up from y 227 to 197
      ASSERT_EQ(of("spr", 0).size(), 1u);
      EXPECT_EQ(of("spr", 0)[0].y, f == 31 ? 227.0f : 197.0f);
      EXPECT_EQ(of("spr", 1)[0].x, 321.0f);
      EXPECT_EQ(of("spr", 8)[0].y, f == 31 ? 421.0f : 396.0f);  // 426 - 30 sin(K / 10), truncated
    }
    if (f == 42) {  // the first row: its key labels a little high, faded in from nothing
      const std::vector<Draw> labels = of("tint", 32);
      ASSERT_EQ(labels.size(), 1u);
      EXPECT_EQ(labels[0].y, 229.0f - 2.0f);
      EXPECT_EQ(labels[0].x, 30.0f);
      EXPECT_EQ(labels[0].r * 65536 + labels[0].g * 256 + labels[0].b, 46 * 65536 + 60 * 256 + 68);
    }
  };
  ASSERT_GE(test_support::frames_until([&] { return kw()->phase != kNamePhaseReveal; }, reveal_frame, 200,
                                       "the reveal ends"),
            0);
  EXPECT_EQ(step_ends, (std::vector<int>{30, 41, 84}));
  ASSERT_EQ(tiles_per_frame.size(), 43u);
  for (int call = 1; call <= 43; ++call)
    EXPECT_EQ(tiles_per_frame[call - 1], 4 * std::min(6, 1 + (call - 1) / 6)) << call;
  // The last frame: every row's labels in place at fade 25, the holes left out.
  const std::vector<Draw> labels = of("tint", 32 + 5 * 20 + 15);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].y, 229.0f + 125.0f);
  EXPECT_EQ(labels[0].fade, 25);
  EXPECT_TRUE(of("tint", 32 + 5 * 20 + 16).empty());
}

// Erasing, by what the field holds and where the text cursor stands.
struct EraseCase {
  const char* family;
  int cursor;
  const char* after;
  int16_t erase_state;
};
const EraseCase kErases[] = {
    {"AaAbAcAd--------", 1, "Aa--AcAd--------", 1},  // a filled position is blanked alone
    {"Aa--AcAd--------", 1, "AaAcAd----------", 1},  // a blank one pulls the rest forward
    {"AaAb------------", 4, "AaAb------------", 0},  // only blanks after it: nothing
    {"--------------Ah", 0, "------------Ah--", 1},
};

TEST_F(NameEntry, EraseClearsAFilledPositionPullsAtABlankOneAndNeverMovesTheCursor) {
  open();
  for (const EraseCase& e : kErases) {
    SCOPED_TRACE(e.family);
    std::memcpy(sNameEntryRow0, e.family, 16);
    sNameEntryCursor = e.cursor;
    seen().calls.clear();
    frame(kPadCircle);
    EXPECT_EQ(std::string(sNameEntryRow0, 16), e.after);
    EXPECT_EQ(sNameEntryCursor, e.cursor);
    EXPECT_EQ(kw()->buttons[kNameButtonErase].state, e.erase_state);
    EXPECT_EQ(cues(), e.erase_state ? std::vector<std::string>{"cue 2"} : std::vector<std::string>{});
  }
}

TEST_F(NameEntry, EnteringRunsThroughBothFieldsAndTheLastPositionIsOverwritten) {
  open();
  sNameEntryCursor = 7;
  type(2, {3});
  EXPECT_EQ(sNameEntryCursor, 8);
  EXPECT_EQ(std::string(sNameEntryRow0 + 14, 2), "Cd");
  EXPECT_EQ(kw()->fieldTransition, 1);
  EXPECT_EQ(kw()->fieldLabel.keys[0].y, 49.0f);
  EXPECT_EQ(kw()->fieldLabel.keys[0].targetY, 29.0f);
  sNameEntryCursor = 15;
  type(0, {4, 5});
  EXPECT_EQ(sNameEntryCursor, 15);
  EXPECT_EQ(std::string(sNameEntryRow1, 16), "--------------Af");
  // L1 at 0 and R1 at 15 do nothing and play no cue; L1 from 8 goes back to the family name.
  seen().calls.clear();
  frame(kPadR1);
  EXPECT_EQ(sNameEntryCursor, 15);
  sNameEntryCursor = 0;
  frame(kPadL1);
  EXPECT_EQ(sNameEntryCursor, 0);
  EXPECT_TRUE(cues().empty());
  sNameEntryCursor = 8;
  frame(kPadL1);
  EXPECT_EQ(sNameEntryCursor, 7);
  EXPECT_EQ(kw()->fieldTransition, 2);
  EXPECT_EQ(kw()->fieldLabel.keys[0].targetY, 49.0f);
  EXPECT_EQ(cues(), std::vector<std::string>{"cue 0"});
}

TEST_F(NameEntry, StartNeedsAGlyphInBothNamesAndTheSecondAnswerReturnsToEditing) {
  open();
  std::memcpy(sNameEntryRow1, "--Ba------------", 16);
  frame(kPadStart);  // the family name is blanks only
  EXPECT_EQ(kw()->inputMode, kNameModeEditing);
  EXPECT_EQ(kw()->buttons[kNameButtonConfirm].state, kNameButtonUnavailable);
  std::memcpy(sNameEntryRow0, "----Ac----------", 16);
  frame(kPadStart);
  ASSERT_EQ(kw()->inputMode, kNameModeConfirming);
  seen().cursor = 1;
  frame();  // opens
  frame();  // reads the cursor
  seen().window_open = 0;
  frame();
  frame();
  EXPECT_EQ(kw()->inputMode, kNameModeEditing);
  EXPECT_EQ(names(), "----Ac----------|--Ba------------");
  // The first answer: trailing blanks are cut, a leading blank stays.
  frame(kPadStart);
  seen().cursor = 0;
  frame();
  frame();
  seen().window_open = 0;
  frame();
  frame();
  EXPECT_EQ(std::string(datGameData().heroNames.family, 7), std::string("----Ac\0", 7));
  EXPECT_EQ(std::string(datGameData().heroNames.given, 5), std::string("--Ba\0", 5));
}

TEST_F(NameEntry, TheGridCursorStopsAtTheEdgeWhenHeldWrapsOnAPressAndSkipsHoles) {
  open();
  auto at = [&] { return std::to_string(kw()->column) + "," + std::to_string(kw()->row); };
  kw()->column = 19, kw()->row = 0, kw()->cell = wNameEntryCell(19, 0);
  frame(0, kPadRight);
  EXPECT_EQ(at(), "19,0");
  EXPECT_TRUE(cues().empty());
  frame(kPadRight);
  EXPECT_EQ(at(), "0,0");
  EXPECT_EQ(kw()->beforeCell, wNameEntryCell(19, 0));
  EXPECT_EQ(cues(), std::vector<std::string>{"cue 0"});
  // Row 2 has a hole at column 19: a wrap from column 18 going left lands on 18 again.
  kw()->column = 0, kw()->row = 2, kw()->cell = wNameEntryCell(0, 2);
  frame(kPadLeft);
  EXPECT_EQ(at(), "18,2");
  // Down over the hole at (7, 3), and held at the bottom row it stays.
  kw()->column = 7, kw()->row = 2, kw()->cell = wNameEntryCell(7, 2);
  frame(0, kPadDown);
  EXPECT_EQ(at(), "7,4");
  frame(0, kPadDown);
  frame(0, kPadDown);
  EXPECT_EQ(at(), "7,5");
  // Column 17 ends at row 4: held Down stays, a press wraps to row 0.
  kw()->column = 17, kw()->row = 4, kw()->cell = wNameEntryCell(17, 4);
  frame(0, kPadDown);
  EXPECT_EQ(at(), "17,4");
  frame(kPadDown);
  EXPECT_EQ(at(), "17,0");
  // Cross and an arrow together: the old key's glyph, and the cursor stays.
  frame(kPadCross | kPadRight);
  EXPECT_EQ(at(), "17,0");
  EXPECT_EQ(std::string(sNameEntryRow0, 2), "Ar");
  // A layout whose row holds no other key leaves the cursor where it is.
  for (int c = 0; c < 20; ++c) qz_guest_ptr<int16_t>(kNameEntryLayout)[c] = c == 17 ? 17 : -1;
  frame(kPadRight);
  frame(kPadLeft);
  EXPECT_EQ(at(), "17,0");
}

TEST_F(NameEntry, ButtonsDimWhenUnavailableAndFlashWhenPressedExceptEnter) {
  open();
  // At the start nothing can be erased: the erase button's lit overlay fades out over 10 frames
  // from half, the base staying.
  std::vector<int32_t> lit;
  for (int i = 0; i < 11; ++i) {
    frame();
    const std::vector<Draw> l = of("spr", 2);
    ASSERT_EQ(l.size(), 1u);
    lit.push_back(l[0].fade);
    EXPECT_EQ(of("spr", 8).size(), 1u);
  }
  EXPECT_EQ(lit[0], 255 - 114);  // (1 - 0.1) x 255 = 229.5, truncated and halved
  EXPECT_EQ(lit[9], 255);
  EXPECT_EQ(lit[10], 255);
  // The enter button is lit at once and stays; Cross plays no flash on it.
  EXPECT_EQ(of("spr", 3)[0].fade, 0);
  frame(kPadCross);
  EXPECT_TRUE(of("scaled", 3).empty());
  // R1 flashes the next-position button: a copy growing by a third and fading out from half.
  std::vector<Draw> flash;
  for (uint16_t trig : {kPadR1, uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0),
                        uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0)})
    for (const Draw& d : frame(trig))
      if (d.kind == "scaled") flash.push_back(d);
  ASSERT_EQ(flash.size(), 11u);
  for (const Draw& d : flash) EXPECT_EQ(d.frame, 6);
  // First frame: p = 0.1, scale 1 + 0.1 / 3, alpha 0.9 x 128 = 115.
  EXPECT_EQ(flash[0].sx, qzpc_ee_ftoi(qzpc_ee_add(1.0f, qzpc_ee_div(0.1f, 3.0f)) * 4096.0f));
  EXPECT_EQ(flash[0].fade, 255 - 115);
  EXPECT_EQ(flash[10].fade, 255);
  // Confirming: all five lose their lit overlay.
  std::memcpy(sNameEntryRow0, "Aa--------------", 16);
  std::memcpy(sNameEntryRow1, "Ba--------------", 16);
  frame(kPadStart);
  for (int i = 0; i < 11; ++i) frame();
  for (int f : {2, 3, 5, 6, 7}) EXPECT_EQ(of("spr", f)[0].fade, 255) << f;
  EXPECT_TRUE(of("spr", 4).empty());   // slot 3 is never drawn
  EXPECT_EQ(of("spr", 10).size(), 0u);
}

TEST_F(NameEntry, LeavingATileFadesItsHighlightOverTwentyFramesWhileTheNewOneLightsAtOnce) {
  open();
  frame(kPadRight);  // column 1: the same tile
  std::vector<Draw> lit = of("spr", 28);
  ASSERT_EQ(lit.size(), 1u);
  EXPECT_EQ(lit[0].x, 27.0f);
  for (int i = 0; i < 4; ++i) frame(kPadRight);  // column 5: block 1
  lit = of("spr", 28);
  ASSERT_EQ(lit.size(), 2u);
  EXPECT_EQ(lit[0].x, 27.0f);   // the left tile, fading out
  EXPECT_EQ(lit[0].fade, 12);  // 255 - (1 - 0.05) x 255 = 12.75, truncated
  EXPECT_EQ(lit[1].x, 175.0f);  // the new tile, lit
  EXPECT_EQ(lit[1].fade, 0);
  // Twenty frames of fading (the last at fade 255), then the track is done.
  for (int i = 0; i < 19; ++i) frame();
  ASSERT_EQ(of("spr", 28).size(), 2u);
  EXPECT_EQ(of("spr", 28)[0].fade, 255);
  frame();
  EXPECT_EQ(of("spr", 28).size(), 1u);
}

TEST_F(NameEntry, Resting90FramesStartsThePulseAndTheNextStarts90FramesLater) {
  QzpcEeFloatModeScope console_floats;
  open();
  std::vector<int> pulse_frames;
  std::vector<Draw> pulses;
  for (int f = 1; f <= 240; ++f)
    for (const Draw& d : frame())
      if (d.kind == "scaled" && d.frame == 15) pulse_frames.push_back(f), pulses.push_back(d);
  ASSERT_FALSE(pulse_frames.empty());
  // On the 90th frame of rest a pulse of 60 frames (61 calls of its track) starts; the next
  // starts 90 frames after it.
  EXPECT_EQ(pulse_frames.front(), 90);
  EXPECT_EQ(std::count(pulse_frames.begin(), pulse_frames.end(), 180), 1);
  EXPECT_EQ(std::count(pulse_frames.begin(), pulse_frames.end(), 151), 0);
  EXPECT_EQ(pulse_frames.size(), 2u * 61u);
  // Its 30th frame: p = 0.5, w = 0.5: scale 1.5, half opacity, moved by half the growth
  // ((60 - 40) + 0.5) / 2 = 10.25 from (18, 217).
  const Draw& mid = pulses[29];
  EXPECT_EQ(mid.sx, 6144);
  EXPECT_EQ(mid.sy, 6144);
  EXPECT_EQ(mid.fade, 255 - 127);
  EXPECT_EQ(qzpc_ee_bits(mid.x), 0x40F80000u);  // 7.75
  EXPECT_EQ(qzpc_ee_bits(mid.y), 0x4353C000u);  // 217 - ((30 - 20) + 0.5) / 2 = 211.75
}

TEST_F(NameEntry, TheFieldLabelFadesInAfterTheRevealAndSlidesBetweenTheFields) {
  open();
  auto fades = [&] {
    return std::to_string(of("spr", 17)[0].fade) + " " + std::to_string(of("spr", 18)[0].fade) + " " +
           std::to_string(of("spr", 23)[0].fade) + " @" + std::to_string(int(of("spr", 17)[0].y));
  };
  frame();
  EXPECT_EQ(fades(), "230 255 230 @49");  // v = 25: the family label and the fields fade in
  for (int i = 0; i < 9; ++i) frame();
  EXPECT_EQ(fades(), "0 255 0 @49");
  sNameEntryCursor = 7;
  frame(kPadR1);  // to the given name: its label fades in, the family label from a quarter out
  EXPECT_EQ(fades(), "198 230 0 @49");
  for (int i = 0; i < 9; ++i) frame();
  EXPECT_EQ(fades(), "255 0 0 @29");
  EXPECT_EQ(of("spr", 18)[0].y, 49.0f);
  EXPECT_EQ(of("spr", 19)[0].x, 237.0f);
  EXPECT_EQ(of("spr", 18)[0].x, 342.0f);
  EXPECT_EQ(of("spr", 24)[0].y, 183.0f);  // the text cursor on the given name's first position
  EXPECT_EQ(of("spr", 24)[0].x, 227.0f);
}

TEST_F(NameEntry, WhileConfirmingTheCursorsAndHighlightsAreHiddenAndTheQuestionBackdropShows) {
  open();
  std::memcpy(sNameEntryRow0, "AaAb------------", 16);
  std::memcpy(sNameEntryRow1, "Ba--------------", 16);
  frame();
  EXPECT_EQ(of("spr", 15).size(), 1u);
  EXPECT_EQ(of("spr", 24).size(), 1u);
  EXPECT_EQ(of("spr", 28).size(), 1u);
  EXPECT_EQ(of("tint", 32)[0].r, 224);
  // The names: one font draw per glyph at 28-pixel steps.
  std::vector<std::string> texts;
  for (const Draw& d : seen().draws)
    if (d.kind == "text") texts.push_back(d.text + "@" + std::to_string(int(d.x)) + "," + std::to_string(int(d.y)));
  EXPECT_EQ(texts.size(), 16u);
  EXPECT_EQ(texts[1], "Ab@258,121");
  EXPECT_EQ(texts[8], "Ba@230,153");
  frame(kPadStart);
  for (const Draw& d : seen().draws) EXPECT_FALSE(d.kind == "spr" && (d.frame == 15 || d.frame == 24 || d.frame == 28));
  EXPECT_EQ(of("tint", 32)[0].r, 46);
  const std::vector<Draw> backdrop = of("spr", 172);
  ASSERT_EQ(backdrop.size(), 1u);
  EXPECT_EQ(backdrop[0].y, 102.0f);
}

}  // namespace
