// The skill screen's slides and fades: the list and the target list opening and closing, and the
// target highlight moving between party rows.
#include "Camp/h_camp_skill.h"
#include "Presentation/mix_transition.h"
#include "platform/runtime/bindings.h"

namespace {

using W = CampSkillWork;

// Sets up the timed moves and fades of the skill screen's elements by filling their transition
// slots; the drawing code later takes position, depth and fade from those slots. The four list
// functions resolve the slot table from the work record, start one transition per visible element
// and switch off what the new view does not show. Opening and closing the target list mirror each
// other, so the end places of one are the start places of the other. The party size and the target
// cursor must be set before any of these calls, because they decide which rows exist and which
// stand out.
constexpr int32_t kCurve = 2, kNone = 0, kIn = 1, kOut = 2, kAll = -2;
constexpr float kDepth = 100.0f;
// Heights of a target row's name, HP, SP and level elements, and of its plate and highlight.
constexpr int32_t kRowOffsets[4] = {8, 31, 45, 64};

MixTransition* slots(const W* w) { return w->slots ? qz_guest_ptr<MixTransition>(w->slots) : nullptr; }
// Rows are 85 pixels apart, starting at 42: the HP element (j = 1) of row 2 lies at 170 + 42 + 31
// = 243.
float row_y(int32_t k, int32_t j) { return static_cast<float>(85 * k + 42) + static_cast<float>(kRowOffsets[j]); }
float plate_y(int32_t k) { return static_cast<float>(85 * k + 42) + 2.0f; }
// Clamped to 0 to 4, because a count above four would run the row loops past slot 49 into the
// elements from 50 on.
int32_t rows(const W* w) { return w->targetCount < 0 ? 0 : w->targetCount > 4 ? 4 : w->targetCount; }
// With the all-targets cursor (-2) each row counts as highlighted.
bool lit(const W* w, int32_t k) { return k == w->targetCursor || w->targetCursor == kAll; }

void go(MixTransition* s, int32_t n, int32_t fade, MixVec2 from, MixVec2 to, int32_t start, int32_t end) {
  h_sbnmixefcStartTransition(&s[n], 0, kCurve, fade, from, to, 0, 0, kDepth, start, end);
}
void off(MixTransition* s, int32_t n) { s[n].active = 0; }

// The row slots beyond the party, and (when given) 15 + 10k of every row.
void off_unused(const W* w, MixTransition* s) {
  // With a party of two, r takes 2 and 3, which switches off slots 30 to 36 and 40 to 46.
  for (int32_t r = rows(w); r < 4; ++r)
    for (int32_t n = 10 + 10 * r; n <= 16 + 10 * r; ++n) off(s, n);
}

// The four row elements of row k sliding horizontally from a to b.
void row_slide(MixTransition* s, int32_t k, int32_t fade, float a, float b, int32_t start, int32_t end) {
  for (int32_t j = 0; j < 4; ++j) go(s, 10 + 10 * k + j, fade, {a, row_y(k, j)}, {b, row_y(k, j)}, start, end);
}

// The target list opening (forward) or closing: every row to or from its target-list place.
void target_rows(W* w, MixTransition* s, bool forward) {
  for (int32_t k = 0; k < rows(w); ++k) {
    const float y = plate_y(k);
    // A highlighted row stands 21 pixels further right than the others, text (113 against 92) and
    // plate (62 against 41) alike.
    const float row_to = lit(w, k) ? 113.0f : 92.0f, plate_to = lit(w, k) ? 62.0f : 41.0f;
    if (forward) {
      if (lit(w, k)) go(s, 16 + 10 * k, kIn, {14.0f, y}, {62.0f, y}, 0, 10);
      row_slide(s, k, kNone, 65.0f, row_to, 0, 10);
      go(s, 14 + 10 * k, kNone, {14.0f, y}, {plate_to, y}, 0, 10);
    } else {
      if (lit(w, k)) go(s, 16 + 10 * k, kOut, {62.0f, y}, {14.0f, y}, 0, 10);
      row_slide(s, k, kNone, row_to, 65.0f, 0, 10);
      go(s, 14 + 10 * k, kNone, {plate_to, y}, {14.0f, y}, 0, 10);
    }
    off(s, 15 + 10 * k);
    // A row that is not highlighted got no transition above, so its highlight slot is switched off
    // here; otherwise one left from an earlier cursor position would stay active.
    if (!lit(w, k)) off(s, 16 + 10 * k);
  }
  off_unused(w, s);
}

// Switches off what belongs to the target list alone: its title, its guide and the row highlights.
// It touches none of the slots the callers have just started.
void list_off(const W* w, MixTransition* s) {
  off(s, 2);
  off(s, 51);
  for (int32_t k = 0; k < rows(w); ++k) off(s, 15 + 10 * k), off(s, 16 + 10 * k);
  off_unused(w, s);
}

}  // namespace

void h_campSkillOpenListRecords(CampSkillWork* w) {
  MixTransition* s = w ? slots(w) : nullptr;
  if (!s) return;
  go(s, 1, kIn, {79.0f, 22.0f}, {29.0f, 22.0f}, 6, 13);
  go(s, 0, kIn, {0.0f, 0.0f}, {0.0f, 0.0f}, 6, 13);
  go(s, 3, kIn, {497.0f, 411.0f}, {447.0f, 411.0f}, 6, 13);
  go(s, 4, kIn, {197.0f, 24.0f}, {247.0f, 24.0f}, 8, 13);
  for (int32_t k = 0; k < rows(w); ++k) {
    row_slide(s, k, kIn, 15.0f, 65.0f, 6, 13);
    // The plates start at 3, ahead of their text at 6, so the text slides in over a plate already
    // on its way.
    go(s, 14 + 10 * k, kIn, {-36.0f, plate_y(k)}, {14.0f, plate_y(k)}, 3, 10);
  }
  go(s, 50, kIn, {-33.0f, 415.0f}, {17.0f, 415.0f}, 8, 13);
  go(s, 52, kIn, {438.0f, 415.0f}, {488.0f, 415.0f}, 8, 13);
  list_off(w, s);
}

void h_campSkillCloseListRecords(CampSkillWork* w) {
  MixTransition* s = w ? slots(w) : nullptr;
  if (!s) return;
  // The same point is given as start and end, so the element fades where it stands.
  auto fade_out = [&](int32_t n, MixVec2 at) { go(s, n, kOut, at, at, 0, 10); };
  fade_out(1, {29.0f, 22.0f});
  fade_out(0, {0.0f, 0.0f});
  fade_out(3, {447.0f, 411.0f});
  fade_out(4, {247.0f, 24.0f});
  for (int32_t k = 0; k < rows(w); ++k) {
    row_slide(s, k, kOut, 65.0f, 65.0f, 0, 10);
    fade_out(14 + 10 * k, {14.0f, plate_y(k)});
  }
  fade_out(50, {17.0f, 415.0f});
  go(s, 52, kOut, {488.0f, 415.0f}, {538.0f, 415.0f}, 0, 10);
  list_off(w, s);
}

void h_campSkillOpenTargetList(CampSkillWork* w) {
  MixTransition* s = w ? slots(w) : nullptr;
  if (!s) return;
  go(s, 1, kOut, {29.0f, 22.0f}, {79.0f, 22.0f}, 3, 10);
  go(s, 2, kIn, {27.0f, 22.0f}, {77.0f, 22.0f}, 3, 10);
  go(s, 3, kNone, {447.0f, 411.0f}, {504.0f, 402.0f}, 3, 7);
  go(s, 4, kNone, {247.0f, 24.0f}, {280.0f, 24.0f}, 0, 10);
  target_rows(w, s, true);
  // Slots 50 and 51 share one place and fade in opposite directions, which makes one guide turn
  // into the other without moving.
  go(s, 50, kOut, {17.0f, 415.0f}, {17.0f, 415.0f}, 0, 10);
  go(s, 51, kIn, {17.0f, 415.0f}, {17.0f, 415.0f}, 0, 10);
  go(s, 52, kNone, {488.0f, 415.0f}, {488.0f, 415.0f}, 0, 10);
}

// Rows start from the places their highlight gives them, so the cursor must still match what is on
// screen; a cursor changed without h_campSkillMoveTargetHighlight would make rows jump.
void h_campSkillCloseTargetList(CampSkillWork* w) {
  MixTransition* s = w ? slots(w) : nullptr;
  if (!s) return;
  go(s, 1, kIn, {79.0f, 22.0f}, {29.0f, 22.0f}, 0, 10);
  go(s, 2, kOut, {77.0f, 22.0f}, {27.0f, 22.0f}, 0, 10);
  go(s, 3, kNone, {504.0f, 402.0f}, {447.0f, 411.0f}, 3, 7);
  go(s, 4, kNone, {280.0f, 24.0f}, {247.0f, 24.0f}, 0, 10);
  target_rows(w, s, false);
  go(s, 50, kIn, {17.0f, 415.0f}, {17.0f, 415.0f}, 0, 10);
  go(s, 51, kOut, {17.0f, 415.0f}, {17.0f, 415.0f}, 0, 10);
  go(s, 52, kNone, {488.0f, 415.0f}, {488.0f, 415.0f}, 0, 10);
}

// Expects the cursor in the work record to hold the new row already, and takes the row it left as
// p. A p outside 0 to 3 leaves no row to dim.
void h_campSkillMoveTargetHighlight(CampSkillWork* w, int32_t p) {
  MixTransition* s = w ? slots(w) : nullptr;
  const int32_t t = w ? w->targetCursor : -1;
  auto row = [](int32_t k) { return k >= 0 && k < 4; };
  if (!s) return;
  if (row(t)) {  // Mend: only rows 0 to 3 have slots (the all-targets cursor moves nothing)
    const float y = plate_y(t);
    go(s, 16 + 10 * t, kIn, {41.0f, y}, {62.0f, y}, 0, 2);
    for (int32_t j = 0; j < 4; ++j) {
      MixTransition& e = s[10 + 10 * t + j];
      // Starts from where the element is now instead of from 92, so a second move made before the
      // first has ended carries on smoothly.
      go(s, 10 + 10 * t + j, kNone, e.pos, {113.0f, row_y(t, j)}, 0, 2);
    }
    go(s, 14 + 10 * t, kNone, s[14 + 10 * t].pos, {62.0f, y}, 0, 2);
  }
  // The row left behind goes back to the unlit places, 92 for its text and 41 for its plate, the
  // same ones target_rows uses.
  if (row(p)) {
    const float y = plate_y(p);
    go(s, 16 + 10 * p, kOut, s[16 + 10 * p].pos, {41.0f, y}, 0, 2);
    for (int32_t j = 0; j < 4; ++j) {
      MixTransition& e = s[10 + 10 * p + j];
      go(s, 10 + 10 * p + j, kNone, e.pos, {92.0f, row_y(p, j)}, 0, 2);
    }
    go(s, 14 + 10 * p, kNone, s[14 + 10 * p].pos, {41.0f, y}, 0, 2);
  }
}

QZ_NATIVE(0x15DA70, h_campSkillOpenListRecords, "vp");
QZ_NATIVE(0x15E150, h_campSkillCloseListRecords, "vp");
QZ_NATIVE(0x15E6E0, h_campSkillOpenTargetList, "vp");
QZ_NATIVE(0x15F320, h_campSkillCloseTargetList, "vp");
QZ_NATIVE(0x15EE40, h_campSkillMoveTargetHighlight, "vpi");
