// The configuration page: the game's seven options (event flags 387 to 393) edited as copies and
// written back by the exit row, its slides and its element drawer; shared by the system page and
// the title menu's own configuration task "H_ConfigMenuDraw", which loads what the page needs.
#include <initializer_list>

#include "Camp/camp_picture.h"
#include "Camp/h_camp_system.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/new_game.h"
#include "Main/dat.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

// Runs an options page as a set of transition slots whose index is also the element number, so
// stepping a slot tells the drawer what to draw. Opening copies the flags into the work and starts
// the slots; input changes only those copies and the cursor until the exit row saves them. The
// task waits for sprite set-up, then for files and sprite sets, before it opens the page. It takes
// input only once the slides have ended, then runs the closing transitions and ends. Begin must
// come before Open, because Open resets neither the cursor nor the settings record.
int32_t sJQCfg[4];

namespace {

using W = CampSystemWork;

constexpr float kDepth = 100.0f;
constexpr int32_t kCurve = 2, kFadeIn = 1, kFadeOut = 2, kExitRow = 7;
constexpr int32_t kCueCursor = 0, kCueDecide = 1, kCueCancel = 2, kCueChanged = 5;

const CampSystemServices& sv() { return h_campSystemServices(); }
W* work_of(KwlnTask* task) { return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr; }
// Turns a guest address into a host pointer, keeping 0 as null so that callers can test for an
// array or task that does not exist yet.
template <class T>
T* host(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
MixTransition* page_slots(W* w) { return host<MixTransition>(w->pageSlots); }
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
void cue(int32_t n) { sv().cue(0, 0, 0, n); }
bool pressed(uint16_t bit) { return pad().pressed & bit; }
// Also true on auto-repeat, so a held direction keeps moving the cursor; fresh() below answers
// only to new presses.
bool held(uint16_t bit) { return (pad().repeat | pad().dirRepeat) & bit; }
bool fresh(uint16_t bit) { return (pad().pressed | pad().dirPressed) & bit; }
float f(int32_t v) { return static_cast<float>(v); }
float add(float a, int32_t b) { return qzpc_ee_add(a, f(b)); }
// (a + b) - c in the console's float arithmetic.
float add_sub(float a, int32_t b, int32_t c) { return qzpc_ee_sub(qzpc_ee_add(a, f(b)), f(c)); }

void start(MixTransition* s, int32_t fade, MixVec2 from, MixVec2 to) {
  h_sbnmixefcStartTransition(s, 0, kCurve, fade, from, to, 0, 0, kDepth, 0, 10);
}

// Elements 0 to 6 and 99: their resting places and whether they slide (600 pixels from above)
// or only fade; element 6 comes in from 200 pixels to the right.
struct Element {
  int32_t slot;
  float x, y;
  bool slides;
};
constexpr Element kElements[7] = {{0, 21, 215, true},  {1, 51, 262, true},   {2, 87, 92, false}, {3, 87, 92, true},
                                  {4, 388, 92, false}, {5, 388, 92, true},   {6, 95, 93, false}};

// Steps each active slot and draws it if the step says it is visible. Returns true when every
// active slot has reached its end frame, and also when there is no slot array or no active slot.
bool step_page(W* w) {
  MixTransition* s = page_slots(w);
  if (!s) return true;
  bool done = true;
  for (int32_t k = 0; k < kCampSystemPageSlots; ++k) {
    if (!s[k].active) continue;
    if (h_sbnmixefcStepTransition(&s[k]))
      sv().draw_config(&s[k], w->sets, static_cast<uint32_t>(k), w->configCursor, w->values);
  }
  for (int32_t k = 0; k < kCampSystemPageSlots; ++k)
    if (s[k].active && s[k].counter != s[k].endFrame) done = false;
  return done;
}

void save(W* w, bool standalone) {
  cue(kCueDecide);
  const int32_t* v = w->values;
  datSetFlag(387, v[0]);
  datSetFlag(388, v[1]);
  // Option 2 depends on option 1: with v[1] = 0 and v[2] = 1, flag 389 is stored as 0, matching
  // the page, which shows no value for that row.
  datSetFlag(389, v[1] != 0 ? v[2] : 0);
  for (int32_t i = 3; i < kCampOptionCount; ++i) datSetFlag(kCampOptionFlag + i, v[i]);
  // Reads the flag just written, so this must follow the writes; switching option 0 off also ends
  // a vibration still running.
  if (datGetFlag(387) == 0) sv().stop_rumble();
  if (standalone) qz_guest_write32(kKwlnKeepFlagsWord, 1);
}

// The backdrop of the title menu's configuration: a pale blue rectangle at the backdrop step.
void backdrop(const W* w) {
  // Integer steps of opacity: step 5 gives 5 * 255 / 10 = 127, step 10 gives 255. The result goes
  // into the colour's low byte.
  const uint32_t alpha = static_cast<uint32_t>(w->backdrop * 255 / 10);
  sv().rect(kDepth, 0x72B5FF00u | (alpha & 0xFF), 0.0f, 20.0f, 640.0f, 410.0f);
}

// False while the set-up task or its work is absent, or its state is not yet done, so the caller
// simply asks again next frame.
bool sprite_setup_ready() {
  KwlnTask* t = host<KwlnTask>(qz_guest_read32(kCampSprSetupTask));
  const auto* s = t ? static_cast<const CampSprSetupWork*>(kwlnTaskGetWorkData(t)) : nullptr;
  return s && s->state == kCampSetupDone;
}

}  // namespace

void h_campSystemBeginConfigPage(W* w) {
  w->configCursor = 0;
  for (int32_t& v : sJQCfg) v = 0;
  if (sv().settings_enabled()) sv().settings_begin();
}

void h_campSystemOpenConfigPage(W* w) {
  if (MixTransition* s = page_slots(w)) {
    for (const Element& e : kElements) {
      // Sliding elements start 600 above their place: element 1 moves from y = -338 to 262.
      // Element 6 moves sideways instead, from x = 295 to 95.
      const float fromX = e.slot == 6 ? 295.0f : e.x, fromY = e.slides ? e.y - 600.0f : e.y;
      start(&s[e.slot], kFadeIn, {fromX, fromY}, {e.x, e.y});
    }
  }
  // The copies are refilled at each opening, so edits dropped by a cancel do not come back.
  for (int32_t i = 0; i < kCampOptionCount; ++i) w->values[i] = datGetFlag(kCampOptionFlag + i);
  if (MixTransition* s = page_slots(w)) start(&s[99], kFadeIn, {392, 385}, {392, 385});
  // Blocks input until a later step finds that all the opening transitions have ended.
  w->settled = 0;
}

void h_campSystemCloseConfigPage(W* w) {
  MixTransition* s = page_slots(w);
  if (!s) return;
  // Sliding elements leave downwards, on the far side from where they entered: element 1 goes from
  // y = 262 to 862. Element 6 only fades here, without a sideways move.
  for (const Element& e : kElements) start(&s[e.slot], kFadeOut, {e.x, e.y}, {e.x, e.slides ? e.y + 600.0f : e.y});
  start(&s[99], kFadeOut, {392, 385}, {392, 385});
}

// Handles at most one action a frame, in the order cross, circle, up, down, left or right. Leaving
// is signalled by writing state 9 straight into the work, so a task that calls this must use 9 as
// its closing state.
void h_campSystemConfigInput(W* w, bool standalone) {
  int32_t& c = w->configCursor;
  if (pressed(kPadCross)) {
    if (c == kExitRow) {
      save(w, standalone);
      w->state = 9;
    }
    // Cross on an option row still uses up the frame: it changes nothing and hides any direction
    // pressed with it.
    return;
  }
  // Leaves without saving, so the flags keep their old values.
  if (pressed(kPadCircle)) {
    cue(kCueCancel);
    w->state = 9;
    return;
  }
  if (held(kPadUp)) {
    // Wrapping needs a new press: a held direction stops at row 0 or at the exit row instead of
    // running round.
    if (c > 0) cue(kCueCursor), --c;
    else if (fresh(kPadUp)) cue(kCueCursor), c = kExitRow;
    return;
  }
  if (held(kPadDown)) {
    if (c < kExitRow) cue(kCueCursor), ++c;
    else if (fresh(kPadDown)) cue(kCueCursor), c = 0;
    return;
  }
  // The exit row has no value, so this also keeps the index below inside values[].
  if (c < 0 || c >= kCampOptionCount) return;
  int32_t& v = w->values[c];
  // Right chooses 0 and left chooses 1, matching the drawer, which puts the mark for 1 to the left
  // of the mark for 0. The cue sounds only when the value really changes.
  if (fresh(kPadRight)) {
    if (v != 0) cue(kCueChanged), v = 0;
  } else if (fresh(kPadLeft)) {
    if (v == 0) {
      cue(kCueChanged);
      // Switching option 0 on gives a short vibration at once, before anything is saved.
      if (c == 0) sv().rumble(10, 150, 10, 0);
    }
    v = 1;
  }
}

int32_t h_campSystemUpdateConfigRecords(MixTransition* slots, GuestAddress* sets, int32_t cursor, int32_t* values) {
  if (!slots) return 1;
  bool done = true;
  for (int32_t k = 0; k < kCampSystemPageSlots; ++k) {
    if (!slots[k].active) continue;
    if (h_sbnmixefcStepTransition(&slots[k]))
      h_campSystemDrawConfigRecord(&slots[k], sets, static_cast<uint32_t>(k), cursor, values);
    if (slots[k].counter != slots[k].endFrame) done = false;
  }
  return done;
}

int32_t h_campSystemDrawConfigRecord(MixTransition* slot, GuestAddress* sets, uint32_t element, int32_t c,
                                     int32_t* values) {
  if (!slot || !sets) return 0;
  // With the settings rows enabled, only elements 0, 1 and 2 are still drawn below.
  if (sv().settings_enabled() && ((element >= 3 && element <= 6) || element == 99))
    return sv().draw_config_settings(slot, sets, element, c, values);
  const float x = slot->pos.x, y = slot->pos.y, z = slot->depth;
  const int32_t fade = slot->fadeLevel;
  const GuestAddress a = sets[0], b = sets[1];
  auto sprite = [&](GuestAddress set, int32_t frame, float px, float py) { sv().sprite(set, frame, px, py, fade, z); };
  // Rows are 33 pixels apart and counted from the slot's current y, so they move with the slide:
  // at rest at y = 92, row 7 lies at 92 + 231 = 323.
  auto row = [&](int32_t k) { return add(y, 33 * k); };
  switch (element) {
    case 0:
      sv().turned(a, 30, x, y, fade, z);
      break;
    case 1:
      sv().turned(a, 20, x, y, fade, z);
      break;
    case 2:
      for (int32_t k = 0; k < 8; ++k) {
        sprite(a, 14, x, row(k));
        // The form x + place - rest keeps a second sprite in step with its slot: at rest x = 87,
        // so this lands on 379.
        sprite(a, 14, add_sub(x, 379, 87), row(k));
      }
      break;
    case 3:
      sprite(a, 153, x, row(c));
      break;
    case 4:
      // Row 2 gets a different frame while option 1 is 0, and element 5 then leaves out its mark;
      // the edited value itself is kept.
      for (int32_t k = 0; k < kCampOptionCount; ++k) sprite(a, k == 2 && values[1] == 0 ? 155 : 154, x, row(k));
      break;
    case 5:
      for (int32_t k = 0; k < kCampOptionCount; ++k) {
        if (k == 2 && values[1] == 0) continue;
        if (values[k] == 1) sprite(a, 156, x, row(k));
        else if (values[k] == 0) sprite(a, 157, add_sub(x, 432, 388), row(k));
      }
      sprite(a, c == kExitRow ? 166 : 165, x, add(y, 231));
      break;
    case 6:
      for (int32_t k = 0; k < 8; ++k) {
        const bool lit = k == c;
        static constexpr int32_t kFrame[8] = {135, 136, 137, 138, 139, 140, 142, 143};
        static constexpr int32_t kLit[8] = {144, 145, 146, 147, 148, 149, 151, 152};
        sprite(a, lit ? kLit[k] : kFrame[k], x, row(k));
        // Row 5 is made of two sprites, the second at x = 230 at rest, and both must change
        // together when the row is lit.
        if (k == 5) sprite(a, lit ? 150 : 141, add_sub(x, 230, 95), add(y, 165));
      }
      break;
    case 99: {
      sprite(b, 0, x, y);
      sprite(b, 13, add_sub(x, 408, 392), y);
      // One frame for each cursor row, 15 to 22, so the cursor must stay within 0 to 7.
      sprite(b, 15 + c, add_sub(x, 47, 392), y);
      const GuestAddress keys = h_sbnefect2GetCampResource(12);
      const float keyY = add_sub(y, 415, 385);
      sprite(keys, 0, add(x, 102), keyY);
      sprite(keys, 1, add_sub(x, 561, 392), keyY);
      break;
    }
    default:
      break;
  }
  return 0;
}

KwlnTask* h_campSystemCreateConfigMenuDrawTask(KwlnTask* parent) {
  KwlnTask* t = h_campMakeTask(parent, "H_ConfigMenuDraw", kCampScreenPriority, kCampSystemWorkSize,
                               h_campSystemUpdateConfigMenuDrawTask, h_campSystemDestroyMenuDrawTask);
  if (!t) return nullptr;
  // The set-up task is created with the new task as its parent; state 0 waits for it to finish
  // before loading starts.
  KwlnTask* setup = sv().spr_setup(t, 1);
  work_of(t)->sprSetupTask = setup ? qz_h2g(setup) : 0;
  return t;
}

GuestAddress h_campSystemUpdateConfigMenuDrawTask(KwlnTask* task) {
  W* w = work_of(task);
  if (!w) return 0;
  // Drawn before the state's own work, so the page's sprites are issued after it in each frame.
  backdrop(w);
  switch (w->state) {
    case 0:
      if (!sprite_setup_ready()) break;
      h_campSystemStartLoads(w);
      w->state = 1;
      break;
    case 1:
      if (h_campSystemCollectLoads(w)) w->state = 2;
      break;
    case 2:
      if (h_campSystemSetsLoaded(w)) w->state = 6;
      break;
    case 6:
      h_campSystemBeginConfigPage(w);
      h_campSystemOpenConfigPage(w);
      w->state = 7;
      break;
    case 7:
      w->state = 8;
      step_page(w);
      break;
    case 8:
      if (w->backdrop < 10) ++w->backdrop;
      // Uses the previous frame's settled result, and the settings rows get the input first; the
      // page's own handler runs only if they return 0.
      if (w->settled && sv().settings_input(w) == 0) h_campSystemConfigInput(w, true);
      w->settled = step_page(w);
      break;
    case 9:
      if (sv().settings_enabled()) sv().settings_end();
      // The page is drawn once more as it stood before the closing transitions replace its slots,
      // so no frame is left without it.
      step_page(w);
      h_campSystemCloseConfigPage(w);
      w->state = 10;
      break;
    case 10:
      if (w->backdrop > 0) --w->backdrop;
      // The task's end depends on the slots alone, not on the backdrop reaching 0.
      if (step_page(w)) return kKwlnTaskEnd;
      break;
    default:
      break;
  }
  return 0;
}

QZ_NATIVE(0x15C460, h_campSystemCreateConfigMenuDrawTask, "pp");
QZ_NATIVE(0x15B430, h_campSystemUpdateConfigMenuDrawTask, "ip");  // the kernel's task update type
QZ_NATIVE(0x155830, h_campSystemDrawConfigRecord, "ippiip");
QZ_NATIVE(0x156140, h_campSystemUpdateConfigRecords, "ippip");
