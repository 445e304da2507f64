// The message assist: a request played from the queue to its end, the speaker slots kept or
// released between requests, the finish flag, pruning, a request without a window, the slot
// sprite names, the speaker's drawing, the window record steps and the shared assist window's
// placement; over a recording stand-in of the message manager and the sprite layer.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Event/Fcl/fcl_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Presentation/spr_set.h"
#include "Text/nm_list.h"
#include "fcl_fixture.h"

namespace {

// ---- The stand-in ----

struct WindowDouble {
  int preset = -1, record = -1, rowState = 0, closes = 0, releases = 0, assistSlot = -1, choiceState = 99;
  bool destroyed = false;
  uint32_t flags = 0;
  std::vector<int> glyph;
  std::vector<int> row, frame, marker;
};
struct MiscDouble {
  bool refuseHandles = false;
  std::map<int, WindowDouble> windows;
  int nextHandle = 0;
  std::vector<std::string> setNames;            // in creation order
  std::map<GuestAddress, bool> setLoaded;       // by set
  std::vector<GuestAddress> destroyedSets;
  int32_t tagArgs[4] = {0, 0, 0, 0};
  uint32_t scenario = 0;
  int wide = 0;
  std::vector<CampD8Sprite> drawn;
  int submitted = 0, stops = 0;
};
MiscDouble gM;

constexpr GuestAddress kSetBase = 0x01C00000;    // fake sprite set addresses, 16 apart
constexpr GuestAddress kSpriteAt = 0x01C10000;   // the one sprite record
constexpr GuestAddress kImage = 0x01C20000;      // a message file image (never read by the stand-in)

int32_t initialize(void* image) {
  if (gM.refuseHandles || image != qz_g2h(kImage)) return -1;
  gM.windows[gM.nextHandle] = WindowDouble{};
  return gM.nextHandle++;
}
WindowDouble& win(int32_t h) { return gM.windows.at(h); }
void destroy_handle(int32_t h) { win(h).destroyed = true; }
void apply_preset(int32_t h, int32_t p) { win(h).preset = p; }
int32_t request_message(int32_t h, int32_t r, int32_t) {
  win(h).record = r;
  return 1;
}
void set_flag_bits(int32_t h, uint32_t b) { win(h).flags |= b; }
uint32_t get_flags(int32_t h) { return win(h).flags; }
void set_row_state(int32_t h, int32_t v) { win(h).rowState = v; }
int32_t get_row_state(int32_t h) { return win(h).rowState; }
void close_window(int32_t h) { ++win(h).closes; }
void release_row_text(int32_t h, int32_t) { ++win(h).releases; }
void set_choice_state(int32_t h, int32_t v) { win(h).choiceState = v; }
void set_assist_slot(int32_t h, int32_t s) { win(h).assistSlot = s; }
void set_glyph(int32_t h, int32_t a, int32_t b, int32_t c, int32_t d) { win(h).glyph = {a, b, c, d}; }
void set_row_position(int32_t h, int32_t x, int32_t y) { win(h).row = {x, y}; }
void set_frame_position(int32_t h, int32_t x, int32_t y, int32_t d, int32_t w, int32_t hh) {
  win(h).frame = {x, y, d, w, hh};
}
void set_marker_position(int32_t h, int32_t x, int32_t y) { win(h).marker = {x, y}; }
int32_t tag_argument(int32_t k) { return gM.tagArgs[k]; }
GuestAddress create_set(const char* name) {
  const GuestAddress set = kSetBase + 16 * static_cast<uint32_t>(gM.setNames.size());
  gM.setNames.push_back(name);
  gM.setLoaded[set] = false;
  return set;
}
int set_loaded(GuestAddress set) { return gM.setLoaded.at(set) ? 1 : 0; }
void destroy_set(GuestAddress set) { gM.destroyedSets.push_back(set); }
GuestAddress make_sprite(GuestAddress, GuestAddress set, int32_t frame) {
  auto* s = qz_guest_ptr<CampD8Sprite>(kSpriteAt);
  std::memset(s, 0, sizeof *s);
  s->set = set;
  s->frame = frame;
  return kSpriteAt;
}
void set_sprite(GuestAddress sprite, int32_t states) {
  EXPECT_EQ(states, 1);
  gM.drawn.push_back(*qz_guest_ptr<CampD8Sprite>(sprite));
}
void submit_sprite(GuestAddress) { ++gM.submitted; }
int32_t stop_channel(int32_t channel, int32_t) {
  EXPECT_EQ(channel, 2);
  ++gM.stops;
  return 1;
}
uint32_t scenario_mode() { return gM.scenario; }
int widescreen() { return gM.wide; }

const FclMiscServices kMiscDoubles = {
    initialize,       destroy_handle,     apply_preset,        request_message, set_flag_bits,  get_flags,
    set_row_state,    get_row_state,      close_window,        release_row_text, set_choice_state,
    set_assist_slot,  set_glyph,          set_row_position,    set_frame_position, set_marker_position,
    tag_argument,     create_set,         set_loaded,          destroy_set,      make_sprite,    set_sprite,
    submit_sprite,    stop_channel,       scenario_mode,       widescreen};

void plant_text(GuestAddress at, const char* text) { std::strcpy(qz_guest_ptr<char>(at), text); }

class FclMiscAssist : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    gM = MiscDouble{};
    fclMiscUseServices(&kMiscDoubles);
    plant_text(kFclMiscSlot0Name, "facility/spr/assist_base.spr");
    plant_text(kFclMiscSlotFormat, "facility/spr/assist%02d.spr");
    plant_text(kFclMiscSlot1EpilogueFormat, "facility/spr/ags_a%02d.spr");
    plant_text(kFclMiscSlot9EpilogueFormat, "facility/spr/ags_b%02d.spr");
    nmMesWindowInitCurrent();
    fclMiscCreateMsgAssistTask();
    ASSERT_NE(fclMiscGetState(), nullptr);
    fclMiscSetBmdSource(kImage);
  }
  void TearDown() override {
    fclMiscUseServices(nullptr);
    Guest::TearDown();
  }
  void restart() {
    TearDown();
    SetUp();
  }
  static FclMiscState* st() { return fclMiscGetState(); }
  static void frame(int n = 1) {
    for (int i = 0; i < n; ++i) fclMiscUpdateMsgAssistTask();
  }
  // The set created for a name, 0 when none was.
  static GuestAddress set_named(const std::string& name) {
    for (size_t i = 0; i < gM.setNames.size(); ++i)
      if (gM.setNames[i] == name) return kSetBase + 16 * static_cast<uint32_t>(i);
    return 0;
  }
  static int created(const std::string& name) {
    int n = 0;
    for (const std::string& s : gM.setNames) n += s == name;
    return n;
  }
  static void load_all() {
    for (auto& [set, loaded] : gM.setLoaded) loaded = true;
  }
  static FclMiscRequest* head() {
    const GuestAddress n = qz_guest_read32(st()->requests + kNmListHead);
    return n ? qz_guest_ptr<FclMiscRequest>(qz_guest_read32(n + kNmNodeData)) : nullptr;
  }
  // Runs frames, loading every set made, until the head request shows its message.
  static void run_to_shown() {
    for (int i = 0; i < 10 && !(head() && head()->window.state == 1); ++i) {
      frame();
      load_all();
    }
    ASSERT_TRUE(head() && head()->window.state == 1);
  }
  // The text is shown: the window runs to its end and the request is removed.
  static void run_to_end() {
    const FclMiscRequest* r = head();
    win(r->window.handle).rowState = 0x80;
    for (int i = 0; i < 10 && head() == r; ++i) frame();
    ASSERT_NE(head(), r);
  }
};

constexpr const char* kBase = "facility/spr/assist_base.spr";

TEST_F(FclMiscAssist, TheStartMakesAnIdleServiceWhoseTaskStepsItInTheTaskPass) {
  const KwlnTask* t = kwlnTaskGetTaskByName("MsgAssist");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->priority, 6335u);
  EXPECT_EQ(t->destroy, 0u);
  EXPECT_EQ(t->work, 0u);
  EXPECT_EQ(st()->flags, kFclMiscIdle);
  EXPECT_EQ(qz_guest_read32(st()->requests + kNmListExtra), qz_h2g(st()));
  EXPECT_EQ(qz_guest_read32(kFclMiscSpareWindow), 0xFFFFFFFFu);
  fclMiscQueueRequest(2, 5, 0, 0);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  ASSERT_NE(head(), nullptr);
  EXPECT_EQ(head()->flags, kFclMiscRequestWaiting | kFclMiscRequestActive);  // started by the task
  EXPECT_EQ(gM.setNames.front(), kBase);
  EXPECT_EQ(kwlnTaskGetTaskByName("MsgAssist"), t);  // it never ends by itself
}

TEST_F(FclMiscAssist, ARequestLoadsItsSpeakerShowsItsMessageAndEndsReleasingTheSprites) {
  EXPECT_EQ(fclMiscQueueRequest(3, 7, 0, 0), 0);
  EXPECT_EQ(fclMiscGetRecordCount(), 1);
  EXPECT_EQ(fclMiscHasEntry(3, 7), 1);
  EXPECT_EQ(fclMiscHasEntry(3, 8), 0);
  frame();  // started: a window of preset 5 on the request's file, both slot loads queued
  FclMiscRequest* r = head();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(st()->flags & kFclMiscIdle, 0u);
  EXPECT_EQ(r->flags, kFclMiscRequestWaiting | kFclMiscRequestActive);
  EXPECT_EQ(r->bmd, kImage);
  const int32_t h = r->window.handle;
  EXPECT_EQ(win(h).preset, 5);
  EXPECT_EQ(gM.setNames, std::vector<std::string>{kBase});  // one load served a frame, head first
  EXPECT_EQ(fclMiscPendingIsEmpty(), 0);
  frame();  // slot 0 still loading: nothing more
  EXPECT_EQ(gM.setNames.size(), 1u);
  gM.setLoaded[set_named(kBase)] = true;
  frame();
  EXPECT_TRUE(st()->slots[0].flags & kFclMiscSlotLoaded);
  frame();
  EXPECT_EQ(gM.setNames.back(), "facility/spr/assist03.spr");
  EXPECT_EQ(win(h).record, -1);  // the speaker is not in yet
  load_all();
  frame(2);  // slot 3 loaded, then the message shows in the same frame as the wait ends
  EXPECT_EQ(r->window.state, 1);
  EXPECT_EQ(win(h).record, 7);
  EXPECT_EQ(win(h).flags, 0x200000u);
  EXPECT_EQ(win(h).glyph, (std::vector<int>{1, 5, 32, 0}));
  EXPECT_EQ(win(h).assistSlot, 3);
  EXPECT_EQ(r->flags, kFclMiscRequestActive);
  // The text is shown, the window steps to its close, the request waits for the window's busy
  // bits, then its handle is destroyed and both slots are released.
  win(h).rowState = 0x80;
  frame(3);
  EXPECT_EQ(r->flags, kFclMiscRequestActive | kFclMiscRequestFinished);
  win(h).flags |= 0x100;
  frame(2);
  EXPECT_FALSE(win(h).destroyed);
  win(h).flags = 0;
  frame();
  EXPECT_TRUE(win(h).destroyed);
  EXPECT_EQ(fclMiscGetRecordCount(), 0);
  EXPECT_EQ(fclMiscHasEntry(3, 7), 0);
  EXPECT_TRUE(st()->flags & kFclMiscIdle);
  EXPECT_EQ(gM.destroyedSets, (std::vector<GuestAddress>{set_named(kBase), set_named("facility/spr/assist03.spr")}));
  EXPECT_EQ(st()->slots[0].set, 0u);
  EXPECT_EQ(st()->slots[3].flags, 0u);
}

TEST_F(FclMiscAssist, TwoRequestsOfOneSlotKeepItsSpritesOnlyWithItsKeepBit) {
  const std::string speaker = "facility/spr/assist05.spr";
  for (uint32_t keep : {1u | 1u << 5, 0u}) {
    restart();
    fclMiscOrStateFlags(keep);
    fclMiscQueueRequest(5, 1, 0, 0);
    fclMiscQueueRequest(5, 2, 0, 0);
    run_to_shown();
    run_to_end();
    EXPECT_EQ(gM.destroyedSets.empty(), keep != 0) << keep;
    run_to_shown();
    EXPECT_EQ(head()->message, 2);
    EXPECT_EQ(created(speaker), keep ? 1 : 2) << keep;
    EXPECT_EQ(created(kBase), keep ? 1 : 2) << keep;
  }
  // A release still waiting for its load is cancelled by the next request's load instead.
  restart();
  fclMiscQueueRequest(5, 1, 0, 0);
  frame();
  gM.setLoaded[set_named(kBase)] = true;
  frame(3);  // slot 0 loaded; slot 5's set made and loading
  ASSERT_NE(set_named(speaker), 0u);
  FUN_003c8f70();  // the running request is closed before its speaker came in
  EXPECT_EQ(gM.stops, 1);
  frame();  // it ends: both slots marked; slot 0 is destroyed, slot 5 still loads
  EXPECT_EQ(gM.destroyedSets, std::vector<GuestAddress>{set_named(kBase)});
  EXPECT_TRUE(st()->slots[5].flags & kFclMiscSlotRelease);
  fclMiscQueueRequest(5, 2, 0, 0);
  frame();
  EXPECT_FALSE(st()->slots[5].flags & kFclMiscSlotRelease);
  load_all();
  run_to_shown();
  EXPECT_EQ(created(speaker), 1);
  EXPECT_EQ(gM.destroyedSets.size(), 1u);
}

TEST_F(FclMiscAssist, TheFinishFlagWaitsForTheRunningRequestThenDropsTheQueueAndReleasesEverySlot) {
  fclMiscOrStateFlags(1 | 1 << 2);
  fclMiscQueueRequest(2, 1, 0, 0);
  fclMiscQueueRequest(4, 1, 0, 0);
  run_to_shown();
  fclMiscSetDoneFlag();
  frame(3);
  EXPECT_EQ(fclMiscGetRecordCount(), 2);  // nothing while the request runs
  run_to_end();
  EXPECT_EQ(fclMiscGetRecordCount(), 1);
  EXPECT_TRUE(gM.destroyedSets.empty());  // kept
  frame();  // the finish: the queue is dropped and every slot released
  EXPECT_EQ(fclMiscGetRecordCount(), 0);
  EXPECT_EQ(st()->keepSlots, 0u);
  EXPECT_EQ(st()->flags, kFclMiscIdle);
  EXPECT_EQ(gM.destroyedSets.size(), 2u);  // slots 0 and 2
  for (const FclMiscSlot& s : st()->slots) EXPECT_EQ(s.flags & (kFclMiscSlotLoaded | kFclMiscSlotRelease), 0u);
  EXPECT_EQ(created("facility/spr/assist04.spr"), 0);
}

TEST_F(FclMiscAssist, PruningKeepsTheRunningRequestAndLoadsInProgress) {
  fclMiscQueueRequest(6, 1, 0, 0);
  fclMiscQueueRequest(7, 1, 0, 0);
  fclMiscQueueRequest(8, 1, 0, 0);
  frame();  // the first runs; slot 0's set is made, slot 6's load waits behind it
  FUN_003c8f40();
  EXPECT_EQ(fclMiscGetRecordCount(), 1);
  EXPECT_EQ(head()->slot, 6);
  const GuestAddress loads = st()->loads;
  ASSERT_NE(qz_guest_read32(loads + kNmListHead), 0u);
  EXPECT_EQ(qz_guest_read32(qz_guest_read32(loads + kNmListHead) + kNmNodeData), qz_h2g(&st()->slots[0]));
  EXPECT_EQ(qz_guest_read32(qz_guest_read32(loads + kNmListHead) + kNmNodeNext), 0u);
  // With slot 6's load gone the request waits until a caller closes it.
  load_all();
  frame(5);
  EXPECT_EQ(head()->window.state, 0);
  EXPECT_EQ(fclMiscCloseActiveHandle(), kFclMiscRequestWaiting | kFclMiscRequestActive | kFclMiscRequestFinished);
  frame();
  EXPECT_EQ(head(), nullptr);
  EXPECT_EQ(fclMiscCloseActiveHandle(), 0u);
}

TEST_F(FclMiscAssist, ARequestWithoutAWindowIsFinishedAndRemovedOnTheNextFrames) {
  gM.refuseHandles = true;
  fclMiscQueueRequest(1, 4, 0, 0);
  for (int i = 0; i < 6 && fclMiscGetRecordCount(); ++i) {
    frame();
    load_all();
  }
  EXPECT_EQ(fclMiscGetRecordCount(), 0);
  EXPECT_TRUE(gM.windows.empty());
  EXPECT_TRUE(st()->flags & kFclMiscIdle);
}

TEST_F(FclMiscAssist, SlotSpritesAreNamedBySlotAndScenario) {
  struct Case {
    uint32_t scenario;
    int32_t slot;
    const char* name;
  };
  const Case cases[] = {{0, 0, kBase},
                        {0, 1, "facility/spr/assist01.spr"},
                        {0, 10, "facility/spr/assist10.spr"},
                        {1, 0, kBase},
                        {1, 1, "facility/spr/ags_a01.spr"},
                        {1, 9, "facility/spr/ags_b09.spr"},
                        {1, 2, "facility/spr/assist02.spr"}};
  for (const Case& c : cases) {
    restart();
    gM.scenario = c.scenario;
    EXPECT_EQ(fclMiscRequestSlotLoad(qz_h2g(st()), c.slot), 1);
    EXPECT_EQ(fclMiscRequestSlotLoad(qz_h2g(st()), c.slot), 0);  // one pending load per slot
    frame();
    EXPECT_EQ(gM.setNames, std::vector<std::string>{c.name}) << c.scenario << " " << c.slot;
    EXPECT_EQ(st()->slots[c.slot].id, c.slot);
  }
  // Slots past the table are refused.
  EXPECT_EQ(fclMiscRequestSlotLoad(qz_h2g(st()), 11), 0);
}

TEST_F(FclMiscAssist, TheSpeakerIsDrawnFromALoadedSlotOnlyWithItsAlphaAndScales) {
  struct Case {
    int wide;
    float x;
    uint16_t scaleX;
  };
  for (const Case& c : {Case{0, 40, 5440}, Case{1, 0, 4080}}) {
    restart();
    gM.wide = c.wide;
    FUN_003c9000(40, 60, 0, 255, 3, 2, 1.328125f, 1.328125f);
    EXPECT_TRUE(gM.drawn.empty());  // not loaded: nothing
    fclMiscRequestSlotLoad(qz_h2g(st()), 3);
    frame();
    load_all();
    frame();
    FUN_003c9000(40, 60, 7, 0x1C0, 3, 2, 1.328125f, 1.328125f);
    ASSERT_EQ(gM.drawn.size(), 1u);
    const CampD8Sprite& s = gM.drawn[0];
    EXPECT_EQ(s.set, set_named("facility/spr/assist03.spr"));
    EXPECT_EQ(s.frame, 2);
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, 60.0f);
    EXPECT_EQ(s.depth, 7.0f);
    EXPECT_EQ(s.fade, 255 - 0xC0);
    EXPECT_EQ(s.scaleX, c.scaleX);
    EXPECT_EQ(s.scaleY, 5440);
    EXPECT_EQ(gM.submitted, 1);
  }
}

// ---- Window records ----

TEST_F(FclMiscAssist, AWindowRecordShowsStepsToItsCloseAndIsReleased) {
  const GuestAddress rec = 0x01C30000;
  EXPECT_EQ(FUN_003c91b0(rec, kImage), 1);
  const auto* w = qz_guest_ptr<NmMesWindowState>(rec);
  const int32_t h = w->handle;
  ASSERT_GE(h, 0);
  EXPECT_EQ(win(h).preset, 5);
  EXPECT_EQ(FUN_003c9290(rec, 4, 12), 0);
  EXPECT_EQ(win(h).record, 12);
  EXPECT_EQ(win(h).assistSlot, 4);
  EXPECT_EQ(fclMiscHandleState(rec), 1);
  fclMiscUpdateHandle(rec);
  EXPECT_EQ(w->state, 1);  // the text is not shown yet
  win(h).rowState = 0x80;
  fclMiscUpdateHandle(rec);
  EXPECT_EQ(w->state, 2);
  // Kept open it stays in 2 (reported as 0) and drops a pending choice.
  qz_guest_ptr<NmMesWindowState>(rec)->held = 1;
  qz_guest_ptr<NmMesWindowState>(rec)->pendingChoice = 3;
  fclMiscUpdateHandle(rec);
  EXPECT_EQ(w->state, 2);
  EXPECT_EQ(w->pendingChoice, -1);
  EXPECT_EQ(fclMiscHandleState(rec), 0);
  qz_guest_ptr<NmMesWindowState>(rec)->held = 0;
  fclMiscUpdateHandle(rec);
  EXPECT_EQ(w->state, 3);
  fclMiscUpdateHandle(rec);
  EXPECT_EQ(w->state, 0);
  EXPECT_EQ(win(h).closes, 1);
  EXPECT_EQ(win(h).releases, 1);
  EXPECT_EQ(fclMiscCloseHandle(rec), 1);
  EXPECT_EQ(fclMiscCloseHandle(0), 0);
  fclMiscReleaseHandle(rec);
  EXPECT_TRUE(win(h).destroyed);
  EXPECT_EQ(w->handle, -1);
  EXPECT_EQ(fclMiscCloseHandle(rec), 0);
  EXPECT_EQ(fclMiscHandleState(rec), 0);
  EXPECT_EQ(FUN_003c9290(rec, 4, 12), 0);  // no handle: nothing
}

TEST_F(FclMiscAssist, TheSharedAssistWindowIsPlacedByItsMessagesTagArguments) {
  struct Case {
    int32_t x, y, w, n;
    std::vector<int> row, frame, marker;
  };
  const Case cases[] = {
      {0, 0, 0xFFFF, 1, {1232, 1248}, {0, 1032, 0, 10240, 8 * 78}, {596, 191}},
      {0, 0, 0xFFFF, 2, {1232, 1248}, {0, 1032, 0, 10240, 8 * 178}, {596, 291}},
      {0xFFFF, 0xFFFF, 400, 4, {1920, 1392}, {1920, 1392, 0, 6400, 800}, {}},
      {30, 100, 200, 2, {480, 800}, {480, 800, 0, 3200, 400}, {}},
  };
  for (const Case& c : cases) {
    restart();
    EXPECT_EQ(func_003c9790(0), 0);  // no window yet
    EXPECT_EQ(func_003c94e0(kImage), 1);
    const auto* cur = qz_guest_ptr<NmMesWindowState>(kNmMesWindowCurrent);
    const int32_t h = cur->handle;
    ASSERT_GE(h, 0);
    EXPECT_EQ(win(h).preset, 6);
    gM.tagArgs[0] = c.x, gM.tagArgs[1] = c.y, gM.tagArgs[2] = c.w, gM.tagArgs[3] = c.n;
    EXPECT_EQ(func_003c9790(9), 1);
    EXPECT_EQ(win(h).record, 9);
    EXPECT_EQ(win(h).flags, 0x200000u);
    EXPECT_EQ(win(h).glyph, (std::vector<int>{0, 0, 32, 0}));
    EXPECT_EQ(win(h).choiceState, -1);
    EXPECT_EQ(cur->state, 1);
    EXPECT_EQ(win(h).row, c.row) << c.w << " " << c.n;
    EXPECT_EQ(win(h).frame, c.frame) << c.w << " " << c.n;
    EXPECT_EQ(win(h).marker, c.marker) << c.w << " " << c.n;
  }
}

}  // namespace
