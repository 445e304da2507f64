// The battle debug command menu's pages: the root page that opens the command pages, the attack,
// escape and wait pages that decide at once, and the lists of every skill and every battle item.
// The page records are console data; these are the bodies their function words bind to. The calc
// and draw tasks of the command calculation drive them (only with the debug menu option set).
#include "Battle/btl_debug_menu.h"

#include <algorithm>
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_command_calc.h"
#include "Battle/btl_effect_gauge.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr FnSignature kInitSig = qz_fn_sig_parse("vp");
constexpr uint32_t kDebugMenuOption = 0x2000000;
constexpr int32_t kNothing = 0, kCancel = 1, kConfirm = 2, kMovedUp = 3, kMovedDown = 4;
// Results a page's update hands back. 0, returned when nothing was decided or opened, has no name
// here.
constexpr int32_t kPageBack = 1, kPageOpen = 2, kPageDecided = 3, kPageDecidedBack = 4, kPageNoTarget = 6;
constexpr int16_t kWaitCommand = 7;
constexpr int16_t kSkillRows = 623, kItemRows = 223;
constexpr int32_t kFirstItem = 4001;
// func_002bde10 drops ids above this, while the full list shown with the debug option runs on to
// 623.
constexpr int32_t kLastUsableSkill = 463;
constexpr uint32_t kSkillRowBytes = 44, kSkillNameBytes = 19;
constexpr uint8_t kSkillUsableInBattle = 0x02;
constexpr uint32_t kBoxColour = 0xC0C0C0C0u;
// Choice: the rows' text colour is not given; full white.
constexpr uint32_t kTextColour = 0xFFFFFFFFu;
constexpr int32_t kTextSize = 2;
constexpr int32_t kCellWidth = 19, kRowHeight = 18;

BtlDebugCommandPage* page_of(void* p) { return static_cast<BtlDebugCommandPage*>(p); }
BtlAction* action_of(void* a) { return static_cast<BtlAction*>(a); }

// False as well while no battle work exists, so the skill list then falls back to the unit's own
// skills.
bool option_set() {
  const BtlWork* w = btlWork();
  return w && (w->testFlags & kDebugMenuOption);
}

// Null if any link is absent: the action, its unit or that unit's game data. Callers must test the
// result.
DatUnit* dat_of(const BtlAction* a) {
  const BtlUnit* u = a ? btl_unit_at(a->unit) : nullptr;
  return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
}

// Keeps one row visible above the cursor: it moves alone down to top + 1, then the window scrolls
// with it, and row 0 is reached only once top is 0. From row 0 it wraps to the end: with 223
// entries and 10 rows, top becomes 213 and cursor 222.
void step_up(BtlDebugCommandPage* p) {
  if (p->cursor > p->top + 1) {
    p->cursor -= 1;
  } else if (p->top > 0) {
    p->top -= 1, p->cursor -= 1;
  } else if (p->cursor == 1) {
    p->cursor = 0;
  } else {
    // A list shorter than its window would give a negative top, so it is held at 0.
    p->top = static_cast<int16_t>(std::max(p->count - p->rows, 0));
    p->cursor = static_cast<int16_t>(p->count - 1);
  }
}

// Mirror of step_up, keeping one row visible below the cursor. With 10 rows and 223 entries the
// cursor moves alone to 8, then scrolls together with top until 221 and 213, steps to 222 by
// itself, and wraps to 0.
void step_down(BtlDebugCommandPage* p) {
  if (p->cursor < p->top + p->rows - 2 && p->cursor < p->count - 2) {
    p->cursor += 1;
  } else if (p->top < p->count - p->rows) {
    p->top += 1, p->cursor += 1;
  } else if (p->cursor < p->count - 1) {
    p->cursor += 1;
  } else {
    p->top = 0, p->cursor = 0;
  }
}

// The box reaches 2 units past the rows on every side, hence -2 on the origin and +4 on the size:
// width 10 and 10 rows give 194 by 184.
void draw_box(const BtlDebugCommandPage* p, int32_t x, int32_t y) {
  btlEffectDrawQuad2D(static_cast<float>(x + p->x - 2), static_cast<float>(y + p->y - 2),
                      static_cast<float>(p->width * kCellWidth + 4), static_cast<float>(p->rows * kRowHeight + 4),
                      0.0f, 0.0f, kBoxColour, nullptr);
}

void draw_row(const BtlDebugCommandPage* p, int32_t x, int32_t y, int32_t i, const char* text) {
  if (!text) return;
  // The cursor is an index into the whole list, not the window, so top is added before comparing.
  const int32_t style = p->top + i == p->cursor ? 1 : 0;
  frFontDrawText(static_cast<float>(x + p->x), static_cast<float>(y + p->y - 8 + kRowHeight * i), 0.0f, kTextColour,
                 style, kTextSize, text, 0);
}

const char* skill_name(int32_t skill) {
  const GuestAddress names = qz_guest_read32(kDatSkillNamesWord);
  // Names are fixed 19-byte records indexed directly by skill id, so id 0 takes the first record.
  return names ? static_cast<const char*>(qz_g2h(names + kSkillNameBytes * static_cast<uint32_t>(skill))) : nullptr;
}

// The skill list's row count and the skill of row i.
int32_t skill_count(const BtlAction* a) { return option_set() ? kSkillRows : func_002bde10(qz_h2g(a), nullptr); }
int32_t skill_at(const BtlAction* a, int32_t row) {
  // Rows count from 0 and skills from 1: row 0 is skill 1 and row 622 is skill 623.
  if (option_set()) return row + 1;
  uint16_t usable[8];
  func_002bde10(qz_h2g(a), usable);
  // The bounds test also covers the cursor of -1 that an empty list leaves. Rows past the usable
  // skills read the zero fill, so both cases give skill 0.
  return row >= 0 && row < 8 ? usable[row] : 0;
}

}  // namespace

int32_t func_002bdfb0(BtlDebugCommandPage* p) {
  // The count can shrink between calls, so the cursor is pulled back before any input is read. An
  // empty list gives cursor -1 and top 0.
  if (p->cursor >= p->count) {
    p->cursor = static_cast<int16_t>(p->count - 1);
    p->top = static_cast<int16_t>(std::max(p->count - p->rows, 0));
  }
  const HPadRecord* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
  const uint16_t pressed = pad->pressed | pad->dirPressed;
  // Buttons come before directions, and confirm wins if both buttons are pressed together.
  if (pressed & kPadCross) return kConfirm;
  if (pressed & kPadCircle) return kCancel;
  const uint16_t rep = pad->repeat, stick = pad->dirRepeat, both = rep | stick;
  int32_t steps = 0;
  bool up = true;
  if ((rep & kPadUp) || (stick & kPadUp)) {
    steps = 1;
  } else if (both & kPadLeft) {
    if (p->rows <= 0) return kMovedUp;
    steps = p->rows;
  } else if (both & kPadDown) {
    steps = 1, up = false;
  } else if (both & kPadRight) {
    if (p->rows <= 0) return kMovedDown;
    steps = p->rows, up = false;
  } else {
    return kNothing;
  }
  // Left and right move a page by repeating single steps, so scrolling and wrapping match up and
  // down. From the top of a 223-entry list with 10 rows, right ends at cursor 10 with top 2: eight
  // steps move the cursor alone and two scroll.
  for (int i = 0; i < steps; ++i) up ? step_up(p) : step_down(p);
  return up ? kMovedUp : kMovedDown;
}

int32_t func_002bde10(GuestAddress action, uint16_t* out) {
  DatUnit* d = dat_of(btl_action_at(action));
  // Mend: an action without a unit's game data has no usable skills.
  const uint16_t* slots = d ? datCalcGetUnitSkills(d) : nullptr;
  const GuestAddress rows = qz_guest_read32(kDatSkillRowsWord);
  uint16_t kept[8];
  int32_t n = 0;
  for (int i = 0; slots && rows && i < 8; ++i) {
    const uint16_t id = slots[i];
    // The range test must precede the row read, since the id is used as the index into the skill
    // rows.
    if (id < 1 || id > kLastUsableSkill) continue;
    if (*qz_guest_ptr<uint8_t>(rows + kSkillRowBytes * id + 1) & kSkillUsableInBattle) kept[n++] = id;
  }
  // Callers wanting only the count pass null and skip the sort.
  if (!out) return n;
  for (int i = 1; i < n; ++i)  // ascending; at most eight ids
    for (int j = i; j > 0 && kept[j - 1] > kept[j]; --j) std::swap(kept[j - 1], kept[j]);
  for (int i = 0; i < 8; ++i) out[i] = i < n ? kept[i] : 0;
  return n;
}

void FUN_002BE2E0(void*) {}

int32_t func_002be2f0(void* page, void*) {
  BtlDebugCommandPage* p = page_of(page);
  const int32_t step = func_002bdfb0(p);
  if (step == kCancel) {
    // Cancel on the root does not report a page back; it only returns the list to its first row.
    p->top = p->cursor = 0;
    return 0;
  }
  if (step != kConfirm) return 0;
  const GuestAddress child = qz_guest_read32(kBtlDebugChildTable + 4 * static_cast<uint32_t>(p->cursor));
  // Mend: a root row without a page opens nothing.
  if (!child) return 0;
  p->child = child;
  BtlDebugCommandPage* c = qz_guest_ptr<BtlDebugCommandPage>(child);
  // The parent link is set before init runs, so an init can already rely on it. A page with a null
  // init word is opened without one.
  c->parent = qz_h2g(p);
  if (c->init) qz_fn_call_target<void(void*)>(c->init, kInitSig)(c);
  return kPageOpen;
}

void func_002be390(void* page, int32_t x, int32_t y, void*) {
  const BtlDebugCommandPage* p = page_of(page);
  draw_box(p, x, y);
  // Runs over the window's rows without checking count; a null text word leaves its row blank.
  for (int i = 0; i < p->rows; ++i) {
    const GuestAddress text = qz_guest_read32(kBtlDebugRowTexts + 4 * static_cast<uint32_t>(p->top + i));
    draw_row(p, x, y, i, text ? static_cast<const char*>(qz_g2h(text)) : nullptr);
  }
}

int32_t func_002be580(void*, void* action) {
  BtlAction* a = action_of(action);
  // Mend: without the acting unit's game data no attack can be decided.
  DatUnit* d = dat_of(a);
  // Leaves before the command is touched, so it keeps its former contents.
  if (!d) return kPageBack;
  a->command.kind = kBtlCommandAttack;
  a->command.skillId = static_cast<uint16_t>(datCalcGetAttackSkillId(d));
  return kPageDecidedBack;
}

int32_t func_002BE5D0(void*, void* action) {
  action_of(action)->command.kind = kBtlCommandEscape;
  return kPageNoTarget;
}

int32_t func_002BE5F0(void*, void* action) {
  action_of(action)->command.kind = kWaitCommand;
  return kPageNoTarget;
}

// A starting value only: the update and draw bodies both recompute the count from the option and
// the unit.
void func_002BE610(void* page) { page_of(page)->count = kSkillRows; }

int32_t func_002be620(void* page, void* action) {
  BtlDebugCommandPage* p = page_of(page);
  BtlAction* a = action_of(action);
  // Must come before the cursor step, which clamps to it: with three usable skills, a cursor left
  // at 5 is pulled to 2.
  p->count = static_cast<int16_t>(skill_count(a));
  const int32_t step = func_002bdfb0(p);
  if (step == kCancel) return kPageBack;
  if (step != kConfirm) return 0;
  a->command.kind = kBtlCommandSkill;
  a->command.skillId = static_cast<uint16_t>(skill_at(a, p->cursor));
  return kPageDecided;
}

void func_002be720(void* page, int32_t x, int32_t y, void* action) {
  BtlDebugCommandPage* p = page_of(page);
  const BtlAction* a = action_of(action);
  draw_box(p, x, y);
  p->count = static_cast<int16_t>(skill_count(a));
  // Limits drawing to real entries when the unit has fewer skills than the window has rows.
  const int32_t shown = std::min<int32_t>(p->rows, p->count);
  for (int i = 0; i < shown; ++i) draw_row(p, x, y, i, skill_name(skill_at(a, p->top + i)));
}

void FUN_002BE9D0(void*) {}

int32_t func_002be9e0(void* page, void* action) {
  BtlDebugCommandPage* p = page_of(page);
  BtlAction* a = action_of(action);
  p->count = kItemRows;
  const int32_t step = func_002bdfb0(p);
  if (step == kCancel) return kPageBack;
  if (step != kConfirm) return 0;
  a->command.kind = kBtlCommandItem;
  // Row 0 is item 4001 and row 222 is item 4223. The next line reads this id back, so the order
  // matters.
  a->command.itemId = static_cast<uint16_t>(kFirstItem + p->cursor);
  a->command.skillId = static_cast<uint16_t>(datCalcGetSkillCardSkillId(a->command.itemId));
  return kPageDecided;
}

void func_002bea80(void* page, int32_t x, int32_t y, void*) {
  BtlDebugCommandPage* p = page_of(page);
  draw_box(p, x, y);
  p->count = kItemRows;
  const int32_t shown = std::min<int32_t>(p->rows, kItemRows);
  for (int i = 0; i < shown; ++i) draw_row(p, x, y, i, datGetItemName(kFirstItem + p->top + i, 0));
}

// The signature string gives the return type, then the parameters: v for void, i for int32_t, p
// for a pointer. It has to match the function, and page inits must stay "vp" because the root
// calls them through kInitSig.
QZ_NATIVE(0x2BE2E0, FUN_002BE2E0, "vp");
QZ_NATIVE(0x2BE2F0, func_002be2f0, "ipp");
QZ_NATIVE(0x2BE390, func_002be390, "vpiip");
QZ_NATIVE(0x2BE580, func_002be580, "ipp");
QZ_NATIVE(0x2BE5D0, func_002BE5D0, "ipp");
QZ_NATIVE(0x2BE5F0, func_002BE5F0, "ipp");
QZ_NATIVE(0x2BE610, func_002BE610, "vp");
QZ_NATIVE(0x2BE620, func_002be620, "ipp");
QZ_NATIVE(0x2BE720, func_002be720, "vpiip");
QZ_NATIVE(0x2BE9D0, FUN_002BE9D0, "vp");
QZ_NATIVE(0x2BE9E0, func_002be9e0, "ipp");
QZ_NATIVE(0x2BEA80, func_002bea80, "vpiip");
