// The pause menu's system page "H_CampSystemMenuDraw": loads its picture, message files and
// sprite sets, runs its six-entry menu and the five pages the menu opens, each page's slides and
// input, the quit question with its fade-out, and the calendar's day predicate.
#include <initializer_list>

#include "Calendar/calendar.h"
#include "Camp/camp_picture.h"
#include "Camp/h_camp_system.h"
#include "Event/Fcl/fcl.h"
#include "Main/g_data_comu.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "platform/settings/settings_screen.h"
#include "sg/sg.h"

// Departure: the table's place in the executable's data is not known; an empty table.
GuestAddress h_campSystemGetOldDocumentTable() {
  qzpc_unknown_place("the old-document table (h_campSystemGetOldDocumentTable)", "an empty table");
  return 0;
}

namespace {

using W = CampSystemWork;

GuestAddress own_texture_request(const char* name) {
  return camp_picture::texture_request(name, "h_camp_system.cpp", __LINE__);
}
GuestAddress own_take_result(GuestAddress load, int32_t* done) { return camp_picture::take_result(load, done); }
// The fade is cut to its low byte, so callers must keep it within 0 to 255; 256 would come out as
// 0.
void own_sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  func_001159f0(0, set, frame, x, y, static_cast<uint8_t>(fade), depth);
}
void own_dimmed(GuestAddress set, int32_t frame, float x, float y, int32_t fade, int32_t multiply, float depth) {
  func_00115ad0(0, set, frame, x, y, static_cast<uint8_t>(fade), static_cast<uint8_t>(multiply), depth);
}
void own_turned(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  // A sprite turned by -90 degrees needs its own sprite record, whose fields must be filled in
  // before it is set and submitted. If no record can be made, nothing is drawn.
  const GuestAddress a = campD8MakeSprite(0, set, frame);
  if (!a) return;
  CampD8Sprite* s = qz_guest_ptr<CampD8Sprite>(a);
  s->x = x, s->y = y, s->fade = static_cast<uint8_t>(fade), s->depth = depth, s->angle = -90.0f;
  campD8SetSprite(a, 1);
  campD8SubmitSprite(a);
}
void own_tinted(GuestAddress set, int32_t frame, float x, float y, int32_t fade, int32_t r, int32_t g, int32_t b,
                float depth) {
  func_00115bc0(0, set, frame, x, y, static_cast<uint8_t>(fade), static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                static_cast<uint8_t>(b), depth);
}
int32_t own_rumble(int32_t a, int32_t b, int32_t c, int32_t d) { return H_Pad_StartRumblePattern(a, b, c, d); }

// The entries are positional: their order must match the fields of CampSystemServices, and a new
// field needs its entry at the same place.
const CampSystemServices kOwn = {sdkSndStartStream,
                                 H_Cdvd_Request,
                                 H_Cdvd_IsFileLoaded,
                                 H_Cdvd_ArchiveGetFile,
                                 H_Cdvd_Destroy,
                                 func_00112420,
                                 H_Maestro_00111f30,
                                 func_001124b0,
                                 own_texture_request,
                                 own_take_result,
                                 qzsg_SgTextureDestroy,
                                 nmMesWindowInstallHandle,
                                 nmMesWindowReleaseHandle,
                                 nmMesWindowRequestCurrentMessage,
                                 nmMesWindowQueueCurrentChoice,
                                 nmMesWindowSetCurrentDefaultChoice,
                                 nmMesWindowCurrentOpenState,
                                 nmMesWindowGetCurrentChoice,
                                 nmMesWindowReleaseCurrent,
                                 func_00113a30,
                                 clndReqStop,
                                 Q_Field_RequestShutdown,
                                 own_rumble,
                                 H_Pad_StopRumble,
                                 h_sbnefect2CreateCampSprSetupFileTask,
                                 jqcfg_enabled,
                                 jqcfg_begin,
                                 jqcfg_end,
                                 jqcfgInput,
                                 h_campSystemDrawMenuRecord,
                                 h_campSystemDrawOldDocumentRecord,
                                 h_campSystemDrawFusionSpellRecord,
                                 h_campSystemDrawConfigRecord,
                                 h_campSystemDrawQuestRecord,
                                 h_campSystemDrawCalendarRecord,
                                 own_sprite,
                                 own_turned,
                                 h_campSystemDrawConfigSettingsRecord,
                                 func_001140d0,
                                 own_dimmed,
                                 frFontDrawTextWidthScaled,
                                 h_campSystemGetOldDocumentTable,
                                 own_tinted,
                                 frFontDrawText,
                                 nmHelpMessageDraw,
                                 dat0017c6c0,
                                 dat0017c6e0,
                                 fclDrawNumber};
const CampSystemServices* sv = &kOwn;

constexpr float kDepth = 100.0f;
constexpr int32_t kCurve = 2, kFadeNone = 0, kFadeIn = 1, kFadeOut = 2;
constexpr int32_t kCueCursor = 0, kCueDecide = 1, kCueCancel = 2;
constexpr int32_t kQuitMessage = 7, kSpellLastTop = 10, kRows = 8;
constexpr int32_t kFirstMarker = 21, kLastMarker = 52, kDatedEntries = 9999, kInvitations = 256;
constexpr int32_t kFirstDay = 2, kLastReachableDay = 364;  // 7 April; the calendar's last day count

// The order is tied to kPageBase and page_of: page p owns the five states from 6 + 5 * p on.
enum Page : int32_t { kConfig, kDocuments, kSpells, kQuests, kCalendar };
// A page state is its base plus a phase: 0 opens, 1 waits for the menu to leave, 2 takes input, 3
// closes, 4 waits for the page to leave. State 18 is (18 - 6) / 5 = page 2, kSpells, in phase 2.
constexpr int32_t kPageBase[5] = {6, 11, 16, 21, 26};
// The page whose five states hold `state`; -1 for the others.
int32_t page_of(int32_t state) { return state >= 6 && state <= 30 ? (state - 6) / 5 : -1; }

W* work_of(KwlnTask* task) { return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr; }
template <class T>
T* host(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
MixTransition* menu_slots(W* w) { return host<MixTransition>(w->menuSlots); }
MixTransition* page_slots(W* w) { return host<MixTransition>(w->pageSlots); }
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
void cue(int32_t n) { sv->cue(0, 0, 0, n); }
float f(int32_t v) { return static_cast<float>(v); }

// Pad words: decide and cancel from the trigger word; a direction from the button or the analog
// repeat word, a fresh one from their trigger words.
bool pressed(uint16_t bit) { return pad().pressed & bit; }
// Lists step with held() and wrap round with fresh(), so a direction kept down stops at the end of
// a list and only a new press carries the cursor to the other end.
bool held(uint16_t bit) { return (pad().repeat | pad().dirRepeat) & bit; }
bool fresh(uint16_t bit) { return (pad().pressed | pad().dirPressed) & bit; }

// Without other values a slide runs from frame 0 to 10. A null slot is ignored.
void start(MixTransition* s, int32_t fade, MixVec2 from, MixVec2 to, int32_t first = 0, int32_t last = 10) {
  if (s) h_sbnmixefcStartTransition(s, 0, kCurve, fade, from, to, 0, 0, kDepth, first, last);
}

// One row of a page's slide table.
struct Slide {
  int32_t slot;
  float fromX, fromY, toX, toY;
  int32_t first, last;
};
// Starts just the slots named in the rows and leaves the others as they are. The slot numbers are
// not checked, so each must lie within the array.
void start_all(MixTransition* slots, int32_t fade, std::initializer_list<Slide> rows) {
  if (!slots) return;
  for (const Slide& r : rows) start(&slots[r.slot], fade, {r.fromX, r.fromY}, {r.toX, r.toY}, r.first, r.last);
}

// ---- Step and draw ----

bool finished(const MixTransition* slots, int32_t count) {
  // An absent array counts as finished, and so does an inactive slot; otherwise the states that
  // wait for the slides would never move on.
  if (!slots) return true;
  for (int32_t i = 0; i < count; ++i)
    if (slots[i].active && slots[i].counter != slots[i].endFrame) return false;
  return true;
}

// Advances and draws in one go, so it must run once per frame: a second call would move the slides
// twice as fast. The result tells whether the slides had all ended after this step.
bool step_menu(W* w) {
  MixTransition* s = menu_slots(w);
  if (!s) return true;
  for (int32_t k = 0; k < kCampSystemMenuSlots; ++k)
    if (s[k].active && h_sbnmixefcStepTransition(&s[k])) sv->draw_menu(&s[k], w->sets, k, host<void>(w->picture), w->cursor);
  return finished(s, kCampSystemMenuSlots);
}

// Anything but the four named pages draws as the calendar, so page must come from page_of.
void draw_page_slot(W* w, int32_t page, MixTransition* s, int32_t k) {
  switch (page) {
    case kConfig:
      sv->draw_config(s, w->sets, static_cast<uint32_t>(k), w->configCursor, w->values);
      break;
    case kDocuments:
      sv->draw_document(s, w->sets, k, w->documents, w->documentCount, w->documentTop, w->documentRow);
      break;
    case kSpells:
      sv->draw_spell(s, w->sets, k, w->spellTop, w->spellRow);
      break;
    case kQuests:
      sv->draw_quest(s, w->sets, static_cast<uint32_t>(k), w->questCursor);
      break;
    default:
      sv->draw_calendar(s, w->sets, static_cast<uint32_t>(k), w->month, w->day);
      break;
  }
}
// The same step and draw for the open page's slots; like step_menu it belongs in a frame once.
bool step_page(W* w, int32_t page) {
  MixTransition* s = page_slots(w);
  if (!s) return true;
  for (int32_t k = 0; k < kCampSystemPageSlots; ++k)
    if (s[k].active && h_sbnmixefcStepTransition(&s[k])) draw_page_slot(w, page, &s[k], k);
  return finished(s, kCampSystemPageSlots);
}

// ---- The menu's transitions ----

float cursor_y(const W* w) { return f(124 + 33 * w->cursor); }

// Leaving the system page: every element fades out where it stands.
void menu_closing(W* w) {
  MixTransition* s = menu_slots(w);
  if (!s) return;
  // Slot 0 fades at the end point its last slide recorded, while the others use the fixed places
  // below.
  start(&s[0], kFadeOut, s[0].to, s[0].to);
  // Entry k - 1 belongs to slot k. The places must equal the end points in h_campDrawItemFrame, or
  // the elements would jump as the fade begins.
  const MixVec2 at[7] = {{394, 125}, {590, cursor_y(w)}, {402, 126}, {321, 15}, {355, 124}, {47, 385}, {392, 385}};
  for (int32_t k = 1; k < 8; ++k) start(&s[k], kFadeOut, at[k - 1], at[k - 1]);
}

// ---- The pages' transitions ----

constexpr float kOff = 600.0f;

void page_opening(W* w, int32_t page);
void page_closing(W* w, int32_t page);

// One table serves both directions. Opening slides end at the resting place and closing slides
// start there: slot 3 comes from -259 down to 341 and leaves for 941. Slot 4 drops in by 600 but
// fades out where it stands.
void documents_slides(W* w, int32_t fade) {
  const bool in = fade == kFadeIn;
  start_all(page_slots(w), fade,
            {{0, in ? 121.0f : 21.0f, 66, 21, 66, 0, 10},
             {1, 36, 96, 36, 96, 0, 10},
             {2, 33, 134, 33, 134, 0, 10},
             {3, 305, in ? -259.0f : 341.0f, 305, in ? 341.0f : 941.0f, 0, 10},
             {4, 599, in ? -513.0f : 87.0f, 599, 87, 0, 10},
             {5, in ? 955.0f : 355.0f, 95, 355, 95, 0, 10},
             {6, 612, 262, 612, 262, 0, 10},
             {99, 31, 385, 31, 385, 0, 10}});
}
// Built like documents_slides: slot 3 passes from -232 through 368 to 968, while slots 0, 5 and 6
// slide in but only fade on the way out.
void spells_slides(W* w, int32_t fade) {
  const bool in = fade == kFadeIn;
  start_all(page_slots(w), fade,
            {{0, in ? 221.0f : 21.0f, 66, 21, 66, 0, 10},
             {1, 33, 90, 33, 90, 0, 10},
             {2, 33, 187, 33, 187, 0, 10},
             {3, 308, in ? -232.0f : 368.0f, 308, in ? 368.0f : 968.0f, 0, 10},
             {4, 341, 87, 341, 87, 0, 10},
             {5, 599, in ? -513.0f : 87.0f, 599, 87, 0, 10},
             {6, in ? 552.0f : 352.0f, 86, 352, 86, 0, 10},
             {99, 31, 385, 31, 385, 0, 10}});
}
// The differing frame ranges stagger the arrival: slots 3, 4 and 5 each come 300 from the right,
// starting at frames 0, 2 and 4, and slot 13 is last with 13 to 17.
void quests_opening(W* w) {
  start_all(page_slots(w), kFadeIn,
            {{0, 22, -102, 22, 198, 0, 10},
             {1, 25, 69, 25, 369, 0, 10},
             {2, 0, 49, 0, 49, 0, 3},
             {3, 361, 41, 61, 41, 0, 10},
             {4, 572, 41, 272, 41, 2, 12},
             {5, 853, 41, 553, 41, 4, 14},
             {6, 50, 93, 50, 93, 0, 10},
             {7, 51, -207, 51, 93, 0, 10},
             {8, 260, 108, 60, 108, 5, 10},
             {9, 50, 249, 50, 249, 0, 10},
             {10, 65, 256, 65, 256, 0, 10},
             {11, 619, 29, 619, 329, 0, 10},
             {12, 59, 340, 59, 340, 10, 15},
             {13, 119, 333, 119, 333, 13, 17},
             {99, 31, 385, 31, 385, 0, 10}});
}
// Each row starts where quests_opening left the slot. Slots 0, 1, 7 and 11 carry on down by 300;
// the rest fade in place.
void quests_closing(W* w) {
  start_all(page_slots(w), kFadeOut,
            {{0, 22, 198, 22, 498, 0, 10},
             {1, 25, 369, 25, 669, 0, 10},
             {2, 0, 49, 0, 49, 0, 3},
             {3, 61, 41, 61, 41, 0, 10},
             {4, 272, 41, 272, 41, 2, 12},
             {5, 553, 41, 553, 41, 4, 14},
             {6, 50, 93, 50, 93, 0, 10},
             {7, 51, 93, 51, 393, 0, 10},
             {8, 60, 108, 60, 108, 0, 10},
             {9, 50, 249, 50, 249, 0, 10},
             {10, 65, 256, 65, 256, 0, 10},
             {11, 619, 329, 619, 629, 0, 10},
             {12, 59, 340, 59, 340, 0, 10},
             {13, 119, 333, 119, 333, 0, 10},
             {99, 31, 385, 31, 385, 0, 10}});
}

// The calendar's day markers: one slot from 21 on per marked day of the month, standing at the
// day's cell; frames `first` + n to `last` + n for marker n.
void calendar_markers(W* w, int32_t first, int32_t last, int32_t step) {
  MixTransition* s = page_slots(w);
  // A month outside 1 to 12 would read past the table of month lengths.
  if (!s || w->month < 1 || w->month > 12) return;
  const int32_t weekday = clndGetWeekDay(clndGetDaysSinceStartFromDate(w->month, 1));
  int32_t n = 0;
  for (int32_t d = 1; d <= gNumOfDaysInMonths[w->month - 1] && kFirstMarker + n <= kLastMarker; ++d) {
    if (!h_campIsSocialLinkAvailable(w->month, d)) continue;
    // Counts cells from the month's first weekday, seven to a row. With weekday 3, day 10 is cell
    // 12, column 5 of row 1, at x = 327 + 205 = 532 and y = 103 + 44 = 147.
    const int32_t cell = weekday + d - 1;
    const MixVec2 at = {f(327 + 41 * (cell % 7)), f(103 + 44 * (cell / 7))};
    // A step of 1 makes the markers appear one after another; a step of 0 starts them together.
    start(&s[kFirstMarker + n], kFadeIn, at, at, first + step * n, last + step * n);
    ++n;
  }
}
void calendar_opening(W* w) {
  MixTransition* s = page_slots(w);
  start_all(s, kFadeIn,
            {{0, 291, 24, 291, 324, 0, 10},
             {1, 219, 65, 19, 65, 0, 10},
             {2, 19, 120, 19, 120, 0, 10},
             {3, 136, 98, 36, 98, 0, 10},
             {4, 142, 125, 42, 125, 0, 10},
             {5, 325, 50, 325, 50, 0, 10},
             {6, 494, 51, 394, 51, 0, 10},
             {7, 326, 85, 326, 85, 0, 10}});
  // start_all accepts a null array, but the direct indexing here does not.
  if (s)
    for (int32_t k = 0; k < 7; ++k) {
      // Seven slots, one for each column of the grid, spaced 41 like the markers. Each slides in
      // from 100 to the right, two frames after the one before: k = 3 ends at 458 and runs from
      // frame 16 to 21.
      const float x = f(335 + 41 * k);
      start(&s[8 + k], kFadeIn, {qzpc_ee_add(x, 100.0f), 80.0f}, {x, 80.0f}, 10 + 2 * k, 15 + 2 * k);
    }
  start_all(s, kFadeIn,
            {{15, 326, 102, 326, 102, 0, 10},
             {16, 327, 103, 327, 103, 0, 10},
             {17, 327, 103, 327, 103, 0, 10},
             {18, 327, -197, 327, 103, 0, 10},
             {19, 336, 106, 336, 106, 0, 10},
             {20, 336, 116, 336, 116, 0, 10}});
  calendar_markers(w, 10, 15, 1);
  start_all(s, kFadeIn, {{99, 31, 385, 31, 385, 0, 10}});
}
void calendar_closing(W* w) {
  MixTransition* s = page_slots(w);
  start_all(s, kFadeOut,
            {{0, 291, 324, 291, 624, 0, 10},
             {1, 19, 65, 19, 65, 0, 10},
             {2, 19, 120, 19, 120, 0, 10},
             {3, 36, 98, 36, 98, 0, 10},
             {4, 42, 125, 42, 125, 0, 10},
             {5, 325, 50, 325, 50, 0, 10},
             {6, 394, 51, 394, 51, 0, 10},
             {7, 326, 85, 326, 85, 0, 10}});
  // Needed before the direct indexing below; the call above has already skipped a null array by
  // itself.
  if (!s) return;
  for (int32_t k = 0; k < 7; ++k) start(&s[8 + k], kFadeOut, {f(335 + 41 * k), 80.0f}, {f(335 + 41 * k), 80.0f});
  start_all(s, kFadeOut,
            {{15, 326, 102, 326, 102, 0, 10},
             {16, 327, 103, 327, 103, 0, 10},
             {17, 327, 103, 327, 103, 0, 10},
             {18, 327, 103, 327, 403, 0, 10},
             {19, 336, 106, 336, 106, 0, 10},
             {20, 336, 116, 336, 116, 0, 10}});
  // Only slots in use are faded, since starting an idle one would bring up a marker for a day that
  // has none. Each fades at its own end point, as its cell depends on the month.
  for (int32_t k = kFirstMarker; k <= kLastMarker; ++k)
    if (s[k].active) start(&s[k], kFadeOut, s[k].to, s[k].to);
  start_all(s, kFadeOut, {{99, 31, 385, 31, 385, 0, 10}});
}

void page_opening(W* w, int32_t page) {
  switch (page) {
    case kConfig:
      break;  // started by the configuration page's set-up
    case kDocuments:
      documents_slides(w, kFadeIn);
      break;
    case kSpells:
      spells_slides(w, kFadeIn);
      break;
    case kQuests:
      quests_opening(w);
      break;
    default:
      calendar_opening(w);
      break;
  }
}
void page_closing(W* w, int32_t page) {
  switch (page) {
    case kConfig:
      h_campSystemCloseConfigPage(w);
      break;
    case kDocuments:
      documents_slides(w, kFadeOut);
      break;
    case kSpells:
      spells_slides(w, kFadeOut);
      break;
    case kQuests:
      quests_closing(w);
      break;
    default:
      calendar_closing(w);
      break;
  }
}

// ---- Entering ----

// The menu animation task's hand-over to the system page; false while it is busy.
bool take_menu_animation() {
  // The menu animation's work is shared with its own task, so it is changed only while that task
  // is at rest.
  KwlnTask* menu = host<KwlnTask>(sCampMenuTask);
  auto* m = menu ? static_cast<CampMenuAnimWork*>(kwlnTaskGetWorkData(menu)) : nullptr;
  if (!m) return true;  // Choice: without a menu animation task there is nothing to wait for
  if (m->state != 0) return false;
  m->shown = 0;
  // The old screen has to be tested before it is overwritten: state 57 is requested only when
  // coming from the root screen.
  if (m->screen == kCampScreenRoot) m->state = 57;
  m->screen = kCampScreenSystem;
  return true;
}

// ---- Input ----

void menu_input(W* w) {
  // In the second mode the cursor's upper end is row 4, so it moves between rows 4 and 5 only,
  // once it is there.
  const bool second = datGetScenarioMode() != 0;
  if (pressed(kPadCross)) {
    cue(kCueDecide);
    // The rows run opposite to the page order: row 0 opens the calendar at state 26, row 4 the
    // configuration at state 6. Row 5 asks the quit question instead.
    static constexpr int32_t kOpen[5] = {26, 21, 16, 11, 6};
    if (w->cursor >= 0 && w->cursor < 5) {
      w->state = kOpen[w->cursor];
    } else {
      sv->request_message(kQuitMessage);
      sv->queue_choice(0);
      // State 31 takes choice 0 as the wish to quit, so the default of 1 makes a mere confirmation
      // return to the menu.
      sv->default_choice(1);
      w->state = 31;
    }
    return;
  }
  if (pressed(kPadCircle)) {
    cue(kCueCancel);
    w->state = 4;
    return;
  }
  const int32_t before = w->cursor;
  const int32_t top = second ? 4 : 0;
  if (held(kPadUp)) {
    // Away from the ends a held direction is enough; at an end the cursor wraps only on a new
    // press.
    if (w->cursor != top && w->cursor > 0) --w->cursor;
    else if (fresh(kPadUp)) w->cursor = 5;
  } else if (held(kPadDown)) {
    if (w->cursor < 5) ++w->cursor;
    else if (fresh(kPadDown)) w->cursor = top;
  }
  // An unmoved cursor gives no cue and leaves the slide alone.
  if (w->cursor == before) return;
  cue(kCueCursor);
  if (MixTransition* s = menu_slots(w)) {
    const float y = cursor_y(w);
    // Slot 2 takes its height from its transition, so a moved cursor must start it again towards
    // the new row. Frames 0 to 0 leave the slide no length.
    start(&s[2], kFadeIn, {590.0f, y - 300.0f}, {590.0f, y}, 0, 0);
  }
}

// The chosen entry is t + r, the first visible entry plus the row within the eight shown. The list
// scrolls while the cursor stays one row from the edge, so rows 0 and 7 are reached only at the
// ends of a long list.
void documents_input(W* w) {
  int32_t &t = w->documentTop, &r = w->documentRow;
  const int32_t n = w->documentCount;
  if (pressed(kPadCircle)) {
    cue(kCueCancel);
    w->state = 14;
    return;
  }
  const int32_t t0 = t, r0 = r;
  if (held(kPadUp)) {
    // With t = 3 and r = 1 the list moves to t = 2 and the cursor keeps its row.
    if (r == 1 && t > 0) {
      --t;
    } else if (r > 0) {
      --r;
    } else if (fresh(kPadUp) && n > 0) {
      // Wraps to the last entry: 20 documents give t = 12 and r = 7, entry 19; five give t = 0 and
      // r = 4. An empty list never gets here.
      if (n > 7) r = 7, t = n - 8;
      else r = n - 1, t = 0;
    }
  } else if (held(kPadDown)) {
    // The end of the list is tested first, since a list of seven or fewer ends before the
    // scrolling rule applies. With no documents, none of these branches moves anything.
    if (t + r == n - 1) {
      if (fresh(kPadDown)) t = r = 0;
    } else if (r == 6) {
      // Scrolls while an entry lies beyond the eighth row: with 20 entries t rises to 12, and only
      // then does the cursor step to row 7.
      if (t + 7 < n - 1) ++t;
      else if (n - 1 > 6) ++r;
    } else if (r < 6 && r < n - 1) {
      ++r;
    }
  }
  if (t != t0 || r != r0) cue(kCueCursor);
}

// The scrolling rule of documents_input for a list of fixed length: the top goes up to 10 and
// eight rows show, so the last entry is 10 + 7 = 17.
void spells_input(W* w) {
  int32_t &t = w->spellTop, &r = w->spellRow;
  if (pressed(kPadCircle)) {
    cue(kCueCancel);
    w->state = 19;
    return;
  }
  const int32_t t0 = t, r0 = r;
  if (held(kPadUp)) {
    if (t > 0 && r == 1) --t;
    else if (r > 0) --r;
    else if (fresh(kPadUp)) t = kSpellLastTop, r = kRows - 1;
  } else if (held(kPadDown)) {
    if (t < kSpellLastTop && r == 6) ++t;
    else if (r < kRows - 1) ++r;
    else if (fresh(kPadDown)) t = r = 0;
  }
  if (t != t0 || r != r0) cue(kCueCursor);
}

// Three entries, 0 to 2, without scrolling; only a new press wraps.
void quests_input(W* w) {
  int32_t& c = w->questCursor;
  if (pressed(kPadCircle)) {
    cue(kCueCancel);
    w->state = 24;
    return;
  }
  const int32_t c0 = c;
  if (held(kPadUp)) {
    if (c > 0) --c;
    else if (fresh(kPadUp)) c = 2;
  } else if (held(kPadDown)) {
    if (c < 2) ++c;
    else if (fresh(kPadDown)) c = 0;
  }
  if (c != c0) cue(kCueCursor);
}

// Rebuilds the day markers of a new month, shown at once.
void rebuild_markers(W* w) {
  MixTransition* s = page_slots(w);
  if (!s) return;
  // All marker slots are cleared first, because a month with fewer marked days fills fewer slots
  // and would keep markers of the month before.
  for (int32_t k = kFirstMarker; k <= kLastMarker; ++k) s[k].active = 0;
  calendar_markers(w, 1, 1, 0);
}

void calendar_input(W* w) {
  if (pressed(kPadCircle)) {
    cue(kCueCancel);
    w->state = 29;
    return;
  }
  const int32_t month0 = w->month;
  const uint16_t repeat = pad().repeat;
  // The last selectable day is the end of March, as a day count; index 2 of the table is March.
  const int32_t last = clndGetDaysSinceStartFromDate(3, gNumOfDaysInMonths[2]);
  // The shoulder buttons change the month and go before the directions in the same frame; with
  // both down, R1 wins.
  if (repeat & (kPadR1 | kPadL1)) {
    if (repeat & kPadR1) {
      // The year runs from April to March, so R1 stops at 3 and L1 at 4. In between the number
      // wraps: 12 % 12 + 1 = 1.
      if (w->month != 3) cue(kCueCursor), w->month = w->month % 12 + 1;
    } else if (w->month != 4) {
      cue(kCueCursor), w->month = w->month == 1 ? 12 : w->month - 1;
    }
    // The day is kept across months where it exists; otherwise it drops to the new month's last
    // day, as from 31 May to 30 June.
    if (w->month >= 1 && w->month <= 12 && w->day > gNumOfDaysInMonths[w->month - 1])
      w->day = gNumOfDaysInMonths[w->month - 1];
    // Keeps the day from landing before 7 April, the day count kFirstDay.
    if (w->month == 4 && w->day < 7) w->day = 7;
  } else if (held(kPadUp | kPadDown | kPadLeft | kPadRight)) {
    // Directions work on the day count, so steps over the end of a month need no special case; the
    // count is turned back into month and day at the end.
    int32_t c = clndGetDaysSinceStartFromDate(w->month, w->day);
    if (held(kPadUp)) {
      // A week back, but not before the first day: count 12 becomes 5, while 8 would become 1 and
      // is held at 2. A count of 6 or less goes straight to 2.
      if (c > 6) cue(kCueCursor), c = c - 7 < kFirstDay ? kFirstDay : c - 7;
      else if (c != kFirstDay) cue(kCueCursor), c = kFirstDay;
    } else if (held(kPadDown)) {
      // Less than a week before the end, the cursor goes to the last day instead of staying put.
      if (c + 7 <= last) cue(kCueCursor), c += 7;
      else if (c != last) cue(kCueCursor), c = last;
    } else if (held(kPadLeft)) {
      // Choice: a date before the reachable range steps left only while it stays at day count 0 or later.
      if (c != kFirstDay && c > 0) cue(kCueCursor), --c;
    } else if (c != last && c < kLastReachableDay) {  // Choice: never past day count 364
      cue(kCueCursor), ++c;
    }
    w->month = clndGetMonthFromDaysSinceApr5(c);
    w->day = clndGetDayOfMonthFromDaysSinceApr5(c);
  }
  // Compared at the end, so a month changed by a shoulder button or by a direction rebuilds the
  // markers just once.
  if (w->month != month0) rebuild_markers(w);
}

void page_input(W* w, int32_t page) {
  switch (page) {
    case kConfig:
      // The settings input is asked first, and the page's own input runs only when it returns 0,
      // so one press is not handled twice.
      if (sv->settings_input(w) == 0) h_campSystemConfigInput(w, false);
      break;
    case kDocuments:
      documents_input(w);
      break;
    case kSpells:
      spells_input(w);
      break;
    case kQuests:
      quests_input(w);
      break;
    default:
      calendar_input(w);
      break;
  }
}

// ---- Pages: opening, waiting, input, closing, waiting ----

void page_open(W* w, int32_t page) {
  // On each page the menu is stepped and drawn before its fade-out is started, so the new slides
  // take their first step on the next frame. The page itself is not drawn yet.
  switch (page) {
    case kConfig:
      h_campSystemBeginConfigPage(w);
      step_menu(w);
      h_campDrawItemFrameSelected(w);
      h_campSystemOpenConfigPage(w);
      break;
    case kDocuments:
      step_menu(w);
      h_campDrawItemFrameSelected(w);
      w->documentTop = w->documentRow = 0;
      w->documentCount = 0;
      // Collects the numbers of the documents whose flag is set, in rising order: flags 2 and 5
      // give the list 2, 5 and a count of 2. The list needs room for all 64.
      for (int32_t d = 0; d < 64; ++d)
        if (datGetFlag(kCampFlagOldDocument + d)) w->documents[w->documentCount++] = d;
      page_opening(w, page);
      break;
    case kSpells:
      // The list position is not reset here, unlike that of the documents, so the page opens where
      // the cursor was left.
      step_menu(w);
      h_campDrawItemFrameSelected(w);
      page_opening(w, page);
      break;
    case kQuests:
      step_menu(w);
      w->questCursor = 0;
      h_campDrawItemFrameSelected(w);
      page_opening(w, page);
      break;
    default:
      // The date must be set before page_opening, which places the markers for w->month.
      w->month = clndGetCurrentMonth();
      w->day = clndGetCurrentDay();
      step_menu(w);
      h_campDrawItemFrameSelected(w);
      page_opening(w, page);
      break;
  }
}

void page_wait_menu(W* w, int32_t page) {
  bool menu_done;
  // The two orders decide which is drawn first: the quest and calendar pages go before the
  // departing menu, the other pages after it.
  if (page == kQuests || page == kCalendar) {
    step_page(w, page);
    menu_done = step_menu(w);
  } else {
    menu_done = step_menu(w);
    step_page(w, page);
  }
  // Only the menu's slides are waited for; the page's own may still be running. Clearing settled
  // keeps the input shut until step_page reports them finished.
  if (menu_done) {
    w->state = kPageBase[page] + 2;
    w->settled = 0;
  }
}

void page_close(W* w, int32_t page) {
  switch (page) {
    case kConfig:
      // Ends a settings session still in progress before the page starts to leave.
      if (sv->settings_enabled()) sv->settings_end();
      step_page(w, page);
      break;
    case kSpells:
      step_menu(w);
      step_page(w, page);
      break;
    case kCalendar:
      // The calendar starts the menu's return before its own step; the other pages step first.
      // Either way the menu slides in while the page leaves.
      h_campDrawItemFrame(w);
      step_page(w, page);
      page_closing(w, page);
      w->state = kPageBase[page] + 4;
      return;
    default:
      step_page(w, page);
      break;
  }
  h_campDrawItemFrame(w);
  page_closing(w, page);
  w->state = kPageBase[page] + 4;
}

void page_wait_page(W* w, int32_t page) {
  bool page_done;
  // The draw order here differs from the opening: configuration and documents are drawn before the
  // returning menu, the others after it.
  if (page == kConfig || page == kDocuments) {
    page_done = step_page(w, page);
    step_menu(w);
  } else {
    step_menu(w);
    page_done = step_page(w, page);
  }
  // Only the page's slides decide. The menu may still be sliding in, so settled is cleared for the
  // menu's input to wait; the configuration page leaves settled as it was.
  if (!page_done) return;
  w->state = 3;
  if (page != kConfig) w->settled = 0;
}

void run_page(W* w) {
  const int32_t page = page_of(w->state);
  switch (w->state - kPageBase[page]) {
    case 0:
      page_open(w, page);
      w->state = kPageBase[page] + 1;
      break;
    case 1:
      page_wait_menu(w, page);
      break;
    case 2:
      // Input comes before the step and relies on the settled value of the frame before, so a
      // press counts only once the slides have ended. If the input changes the state, the page is
      // still drawn this frame.
      if (w->settled) page_input(w, page);
      w->settled = step_page(w, page);
      break;
    case 3:
      page_close(w, page);
      break;
    default:
      page_wait_page(w, page);
      break;
  }
}

// ---- Quitting ----

void quit_fade(W* w) {
  step_menu(w);
  // Rises in tenths: quitFade 5 gives 1275 / 10 = 127. The alpha goes into the colour's low byte.
  const uint32_t alpha = static_cast<uint32_t>(w->quitFade * 255 / 10);
  sv->rect(0.0f, 0x0F1F2800u | (alpha & 0xFF), 0.0f, 0.0f, 640.0f, 448.0f);
  if (w->quitFade < 10) ++w->quitFade;
  // Reached in the frame that raises quitFade from 9 to 10. The counter then stays at 10, so the
  // opaque rectangle and both stop requests repeat on each further frame; they have to bear
  // repetition.
  if (w->quitFade >= 10) {
    sv->calendar_stop();
    sv->field_shutdown();
  }
}

}  // namespace

// ---- Loading, shared with the configuration task ----

// Starts the picture's background load, the slot arrays and the three file requests.
void h_campSystemStartLoads(W* w) {
  w->pictureLoad = sv->texture_request(datGetScenarioMode() != 0 ? "camp/status/AGS_i_camp_hum_blue_03.tmx"
                                                                 : "camp/status/i_camp_hum_blue.tmx");
  MixTransition* m = h_sbnmixefcAllocTransitions(kCampSystemMenuSlots);
  MixTransition* p = h_sbnmixefcAllocTransitions(kCampSystemPageSlots);
  // A failed allocation is stored as 0, which the slot users test for; the page then runs without
  // those slides.
  w->menuSlots = m ? qz_h2g(m) : 0;
  w->pageSlots = p ? qz_h2g(p) : 0;
  w->helpFile = camp_picture::g(sv->request("camp/datMixraidHelp.bmd", 0));
  w->questFile = camp_picture::g(sv->request("facility/msg_quest.bmd", 0));
  w->archive = camp_picture::g(sv->request("camp/camp_sys.pak", 1));
}

namespace {
bool loaded(GuestAddress request) {
  HCdvdRequest* r = host<HCdvdRequest>(request);
  return r && cdvd::loaded_or_stop(r, sv->is_loaded(r));
}
}  // namespace

// Collects the picture, waits for the files, installs the message slots and makes the sprite
// sets; true once done.
bool h_campSystemCollectLoads(W* w) {
  // Mend: a load that has finished is not asked again (its record is freed), also when it
  // delivered no texture or was refused; the page then goes on without its picture.
  if (w->picture == 0 && w->pictureLoad != 0) {
    int32_t done = 0;
    w->picture = sv->take_result(w->pictureLoad, &done);
    if (!done) return false;
    w->pictureLoad = 0;
  }
  // Nothing below runs until all three files are in. The true result moves the caller to its next
  // state, so the handles and sets are made only once.
  if (!loaded(w->helpFile) || !loaded(w->questFile) || !loaded(w->archive)) return false;
  // The handles are installed on data held by the requests, so the requests must be kept until the
  // handles are released in the destroy function.
  sv->install_handle(12, host<void>(host<HCdvdRequest>(w->helpFile)->data));
  sv->install_handle(8, host<void>(host<HCdvdRequest>(w->questFile)->data));
  HCdvdRequest* archive = host<HCdvdRequest>(w->archive);
  for (int32_t i = 0; i < 2; ++i) {
    uint32_t size = 0;
    void* member = sv->member(archive, i, &size);
    w->sets[i] = member ? sv->make_set(qz_h2g(member)) : 0;  // Mend: a missing member leaves its set empty
  }
  return true;
}

bool h_campSystemSetsLoaded(const W* w) {
  // An empty set is passed over; waiting for it would hold the page in state 2 for good.
  for (GuestAddress s : w->sets)
    if (s && !sv->set_loaded(s)) return false;
  return true;
}

void h_campUseSystemServices(const CampSystemServices* services) { sv = services ? services : &kOwn; }
const CampSystemServices& h_campSystemServices() { return *sv; }

// Draws nothing itself: it starts the slides that step_menu then advances and draws. Their end
// points are the resting places that menu_closing and h_campDrawItemFrameSelected start from, so
// the three must be changed together.
int32_t h_campDrawItemFrame(W* w) {
  MixTransition* s = menu_slots(w);
  if (!s) return 0;
  const float y = cursor_y(w);
  start(&s[0], kFadeIn, {47, -14}, {47, -14});
  start(&s[1], kFadeIn, {394, -475}, {394, 125});
  start(&s[2], kFadeIn, {590, y - 300.0f}, {590, y});
  start(&s[3], kFadeIn, {702, 126}, {402, 126});
  // Slot 4 waits until frame 4 and has no fade, coming in behind the other elements.
  start(&s[4], kFadeNone, {321, -285}, {321, 15}, 4, 7);
  start(&s[5], kFadeIn, {355, -176}, {355, 124}, 0, 7);
  start(&s[6], kFadeIn, {47, 385}, {47, 385});
  start(&s[7], kFadeIn, {392, 385}, {392, 385});
  return 0;
}

// The counterpart for opening a page: the elements fade where they rest, and slots 4 and 5 also
// drop by 600.
int32_t h_campDrawItemFrameSelected(W* w) {
  MixTransition* s = menu_slots(w);
  if (!s) return 0;
  const float y = cursor_y(w);
  start(&s[0], kFadeOut, s[0].to, s[0].to);
  start(&s[1], kFadeOut, {394, 125}, {394, 125});
  start(&s[2], kFadeOut, {590, y}, {590, y});
  start(&s[3], kFadeOut, {402, 126}, {402, 126});
  start(&s[4], kFadeOut, {321, 15}, {321, 615});
  start(&s[5], kFadeOut, {355, 124}, {355, 724});
  start(&s[6], kFadeOut, {47, 385}, {47, 385});
  start(&s[7], kFadeOut, {392, 385}, {392, 385});
  return 0;
}

// States 0 to 2 load, 3 is the menu, 4 and 5 leave, 6 to 30 belong to the pages and 31 to 33 to
// quitting. A state that waits simply leaves w->state alone and is tried again on the next frame.
static GuestAddress menu_update(KwlnTask* task) {
  W* w = work_of(task);
  if (!w) return 0;
  switch (w->state) {
    case 0:
      // The loads begin only after the hand-over, so a busy menu animation delays the whole page.
      if (!take_menu_animation()) break;
      h_campSystemStartLoads(w);
      w->state = 1;
      break;
    case 1:
      if (h_campSystemCollectLoads(w)) w->state = 2;
      break;
    case 2:
      if (!h_campSystemSetsLoaded(w)) break;
      h_campDrawItemFrame(w);
      // Replaces the slide h_campDrawItemFrame has just given slot 0, so it must come after that
      // call. It applies to the first entry only, not to the return from a page.
      if (MixTransition* s = menu_slots(w)) start(&s[0], kFadeIn, {47, -14}, {47, -14}, 5, 5);
      w->state = 3;
      break;
    case 3:
      // The settled value is from the frame before, so the menu takes no input while its slides
      // are running.
      if (w->settled) menu_input(w);
      w->settled = step_menu(w);
      break;
    case 4:
      menu_closing(w);
      step_menu(w);
      w->state = 5;
      break;
    case 5:
      // The only place that ends the task, once the fade-out has finished.
      if (step_menu(w)) return kKwlnTaskEnd;
      if (MixTransition* s = menu_slots(w)) s[0].from = s[0].to;
      break;
    case 31:
      step_menu(w);
      if (sv->open_state() != 0) break;
      // The answer is read before the message is released. Choice 0 goes on to quit, any other
      // returns to the menu, which kept its cursor.
      w->state = sv->choice() == 0 ? 32 : 3;
      sv->release();
      break;
    case 32:
      step_menu(w);
      // The counter has to be zero before state 33, as quit_fade only counts up.
      w->quitFade = 0;
      datSetFlag(kCampFlagQuitting, 1);
      w->state = 33;
      break;
    case 33:
      quit_fade(w);
      break;
    default:
      // States outside 6 to 30 that have no case above do nothing.
      if (page_of(w->state) >= 0) run_page(w);
      break;
  }
  return 0;
}

void h_campSystemDestroyMenuDrawTask(KwlnTask* task) {
  W* w = work_of(task);
  if (!w) return;
  // Each resource is tested by itself, because the task can be destroyed before its loads are
  // complete.
  if (w->picture) sv->destroy_texture(host<void>(w->picture));
  for (GuestAddress& s : w->sets) {
    if (s) sv->destroy_set(s);
    s = 0;
  }
  for (GuestAddress* a : {&w->menuSlots, &w->pageSlots}) {
    if (*a) kwln::sg_free(qz_g2h(*a));
    *a = 0;
  }
  // The message handles go before the file requests, since they were installed on the data those
  // requests hold. The work itself is freed last, as the steps above read it.
  sv->release_handle(8);
  sv->release_handle(12);
  for (GuestAddress* r : {&w->helpFile, &w->questFile, &w->archive}) {
    if (*r) sv->drop(host<HCdvdRequest>(*r));
    *r = 0;
  }
  kwln::sg_free(w);
}

// Returns 1 for a date that is marked in either of two lists, the dated entries or the
// invitations; the calendar puts its markers by this answer.
int32_t h_campIsSocialLinkAvailable(int32_t month, int32_t day) {
  struct Dated {
    int16_t month, day;
    int32_t flag;
    int16_t name, word;
  };
  // The table is read in steps of 12 bytes, so the struct must keep exactly that size.
  static_assert(sizeof(Dated) == 12);
  // The word holds the table's guest address; with 0 this list is passed over and only the
  // invitations count.
  if (const GuestAddress table = qz_guest_read32(kDatDatedEntryTableWord)) {
    for (int32_t i = 0; i < kDatedEntries; ++i) {
      const Dated e = *qz_guest_ptr<Dated>(table + 12u * static_cast<uint32_t>(i));
      // An entry with month 0 ends the table; kDatedEntries merely bounds the search.
      if (e.month == 0) break;
      if (e.month != month || e.day != day) continue;
      // Flag 0 means the entry needs no condition. If the flag is not set the search goes on, as a
      // later entry may mark the same day.
      if (e.flag == 0 || datGetFlag(e.flag)) return 1;
      // The one exception: a March entry with name 19 counts even when its flag is not set.
      if (e.month == 3 && e.name == 19) return 1;
    }
  }
  for (int32_t i = 0; i < kInvitations; ++i) {
    const uint8_t* e = FUN_0017ae30(i);
    // Byte 0 is the month and byte 1 the day; as in the dated table, a month of 0 ends the list.
    if (e[0] == 0) break;
    if (e[0] == month && e[1] == day) return 1;
  }
  return 0;
}

// The update's end value and the destroy's missing result are the kernel's task function types.
void* h_campSystemUpdateMenuDrawTask(KwlnTask* task) { return h_campTaskResult(menu_update(task)); }
QZ_NATIVE(0x14F7D0, h_campSystemUpdateMenuDrawTask, "pp");
// Departure: "vp" for "ip": a task destroy is given no result and the kernel reads none.
QZ_NATIVE(0x154770, h_campSystemDestroyMenuDrawTask, "vp");
QZ_NATIVE(0x1548A0, h_campSystemCreateMenuDrawTask, "ppi");
QZ_NATIVE(0x14F680, h_campIsSocialLinkAvailable, "iii");
QZ_NATIVE(0x14EF60, h_campDrawItemFrame, "ip");
QZ_NATIVE(0x14F320, h_campDrawItemFrameSelected, "ip");
