// The debug list box "hrl list box": a framed list of named entries (labels, texts, toggles,
// integers, floats) that pad 0 scrolls and edits, with a callback on the cross button.
#include <cstring>

#include "Harlow/Field/q_devtools.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kSource = __FILE__;
constexpr int32_t kAddEntryLine = 795;
constexpr int32_t kRowHeight = 12, kCharWidth = 12;
constexpr int32_t kBoostHold = 150;

template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
// A null box gives null work. Apart from the destroy function, the functions below use the result
// without a test, so they need a live box.
HrlListBoxWork* work_of(KwlnTask* box) { return box ? static_cast<HrlListBoxWork*>(kwlnTaskGetWorkData(box)) : nullptr; }
HrlLboxEntry* next_of(const HrlLboxEntry* e) { return at<HrlLboxEntry>(e->next); }
const HPadRecord* pad0() { return qz_guest_ptr<HPadRecord>(kwln::kPads); }
float f(int32_t v) { return static_cast<float>(v); }
// Counts at most 255 characters, which is also the longest text that copy_text stores.
int32_t vlen(const char* s) { return static_cast<int32_t>(strnlen(s, 255)); }
int32_t toggle_label_length() { return vlen(static_cast<const char*>(qz_g2h(kHrlToggleLabel))); }
void copy_text(char* dst, const char* src) {
  // strncpy writes no terminator when the source has 255 characters or more, so the last byte is
  // set by hand. The target must hold 256 bytes.
  std::strncpy(dst, src, 255);
  dst[255] = 0;
}

// Characters an entry needs: its name and its value.
int32_t entry_chars(const HrlLboxEntry* e) {
  // The counts must match the formats in Q_SceneDraw_DrawHrlListBoxEntries, leading space
  // included: " %8d" takes 9, " 0x%08X" takes 11, and 8 are kept for a float. Otherwise names and
  // values would overlap in the fitted frame.
  int32_t n = vlen(e->name);
  switch (e->kind) {
    case kLboxText: n += vlen(e->text) + 1; break;
    case kLboxToggle: n += toggle_label_length() + 1; break;
    case kLboxInt: n += e->hex ? 11 : 9; break;
    case kLboxFloat: n += 8; break;
    default: break;
  }
  return n;
}

HrlLboxEntry* plain_entry(KwlnTask* box, int32_t id) {
  // An entry can be given a kind only once. On an entry that already has one, or an unknown id,
  // the setters below get null and do nothing.
  HrlLboxEntry* e = sdkLboxFindEntry(box, id);
  return e && e->kind == kLboxPlain ? e : nullptr;
}

void step_value(KwlnTask* box, int32_t step, float floatStep) {
  HrlLboxEntry* e = sdkLboxFindEntry(box, sdkLboxGetSelectedId(box));
  if (!e) return;
  switch (e->kind) {
    case kLboxInt: {
      int32_t v = e->value + step;
      // Passing a limit wraps to the other end and drops the excess: in a range of 0 to 10, a
      // value of 9 stepped by 10 goes to 0.
      if (v > e->maximum) v = e->minimum;
      else if (v < e->minimum) v = e->maximum;
      e->value = v;
      break;
    }
    case kLboxFloat: {
      // The limits are whole numbers even for floats, so they are converted for the comparison.
      // Wrapping works as it does for integers.
      float v = qzpc_ee_add(e->floatValue, floatStep);
      if (v > f(e->maximum)) v = f(e->minimum);
      else if (v < f(e->minimum)) v = f(e->maximum);
      e->floatValue = v;
      break;
    }
    // Both directions and all step sizes just flip a toggle; a value other than 1 becomes 1.
    case kLboxToggle: e->value = e->value == 1 ? 0 : 1; break;
    default: break;
  }
}

void call_back(KwlnTask* box) {
  HrlLboxEntry* e = sdkLboxFindEntry(box, sdkLboxGetSelectedId(box));
  if (!e || !e->callback) return;
  // The callback gets a pointer into the entry itself, so it can read or change the value in
  // place. A plain entry passes null.
  void* value = nullptr;
  switch (e->kind) {
    case kLboxText: value = e->text; break;
    case kLboxToggle:
    case kLboxInt: value = &e->value; break;
    case kLboxFloat: value = &e->floatValue; break;
    default: break;
  }
  // The signature "vp" means no result and one pointer argument, and must match the call's type.
  // The entry is not used after the call.
  qz_fn_call_target<void(void*)>(e->callback, qz_fn_sig_parse("vp"))(value);
}

void handle_pad(KwlnTask* box, HrlListBoxWork* w) {
  const uint16_t repeat = pad0()->repeat;
  // The number of rows really in view, which is smaller than w->rows while the list is short. The
  // buttons below form one chain, so an update performs a single action and Up wins over the rest.
  const int32_t v = w->count < w->rows ? w->count : w->rows;
  const int32_t holdL2 = static_cast<int32_t>(qz_guest_read32(kHrlHoldL2));
  const int32_t holdR2 = static_cast<int32_t>(qz_guest_read32(kHrlHoldR2));
  if (repeat & kPadUp) {
    // The cursor moves first, then the list scrolls, then both wrap to the end. With 20 entries
    // and 8 rows in view, Up on the first entry gives row 7 and scroll 12, which is entry 19.
    if (--w->cursorRow < 0) {
      w->cursorRow = 0;
      if (--w->scroll < 0) {
        w->cursorRow = v - 1;
        w->scroll = w->count - v;
      }
    }
  } else if (repeat & kPadDown) {
    // The mirror of Up: with 20 entries and 8 rows, Down from row 7 at scroll 12 makes the scroll
    // 13, and as 8 + 13 is more than 20 both return to 0.
    if (++w->cursorRow >= v) {
      w->cursorRow = v - 1;
      ++w->scroll;
      if (v + w->scroll > w->count) w->cursorRow = 0, w->scroll = 0;
    }
  } else if (repeat & kPadRight) {
    step_value(box, 1, 0.01f);
  } else if (repeat & kPadLeft) {
    step_value(box, -1, -0.01f);
  } else if (repeat & kPadR1) {
    step_value(box, 10, 0.1f);
  } else if (repeat & kPadL1) {
    step_value(box, -10, -0.1f);
  } else if (repeat & kPadR2) {
    // Once R2 has been held for kBoostHold updates the step grows tenfold. The count comes from
    // advance_hold, which runs earlier in the same update.
    const bool boost = holdR2 >= kBoostHold;
    step_value(box, boost ? 1000 : 100, boost ? 10.0f : 1.0f);
  } else if (repeat & kPadL2) {
    const bool boost = holdL2 >= kBoostHold;
    step_value(box, boost ? -1000 : -100, boost ? -10.0f : -1.0f);
  } else if (pad0()->pressed & kPadCross) {
    call_back(box);
  }
}

// Adds one for each update with the button down and falls back to 0 as soon as it is up. The
// counters are fixed guest words and not part of a box's work.
void advance_hold(GuestAddress counter, bool held) { qz_guest_write32(counter, held ? qz_guest_read32(counter) + 1 : 0); }

void draw_cursor(HrlListBoxWork* w) {
  SgpAtomic* atomic = at<SgpAtomic>(w->cursorAtomic);
  if (!atomic) return;
  SgpGeometry* geometry = at<SgpGeometry>(atomic->geometry);
  const HrlRect& r = w->rect;
  const int32_t top = r.y + kRowHeight * w->cursorRow;
  qzsg_SgpGeometryLock(geometry, 2);
  // The bar covers top + 2 to top + 14, exactly one row height, and starts at the same y as the
  // row's text.
  hrl_put_quad(atomic, 0, f(r.x + 2), f(top + 2), f(r.x + r.width - 2), f(top + 14), kHrlDepthEdge);
  qzsg_SgpGeometryUnlock(geometry);
  hrl_draw_atomic(atomic, 0);
}

void build(KwlnTask* box, HrlListBoxWork* w) {
  // A style takes 8 bytes: two colours of 4 bytes each, passed separately to the window.
  const GuestAddress colours = kHrlStyleColours + 8 * w->style;
  KwlnTask* window = Q_SceneDraw_CreateHrlWindowTask(box, &w->rect, static_cast<const uint8_t*>(qz_g2h(colours)),
                                                     static_cast<const uint8_t*>(qz_g2h(colours + 4)));
  w->window = window ? qz_h2g(window) : 0;
  const uint32_t bar = w->style == 1 ? 0xFF000054u : w->style == 3 ? 0xFF404040u : 0xFF004AE3u;
  // The colour goes through a fixed guest word, which is read back below for the cursor's four
  // vertices.
  qz_guest_write32(kHrlCursorBarColour, bar);
  // If no atomic is made, cursorAtomic stays 0 and draw_cursor returns at once; the box still
  // works, without its bar.
  if (SgpAtomic* atomic = func_001e78c0(1, kHrlQuadFormat)) {
    w->cursorAtomic = qz_h2g(atomic);
    auto* material = static_cast<SgpMaterial*>(qzsg_SgpMaterialCreate());
    if (material) {
      const uint32_t colour = qz_guest_read32(kHrlCursorMaterialColour);
      std::memcpy(material->colour, &colour, 4);
      w->cursorMaterial = qz_h2g(material);
      func_001e7aa0(atomic, 0, material);
    }
    SgpGeometry* geometry = at<SgpGeometry>(atomic->geometry);
    uint32_t* prelit = at<uint32_t>(geometry->preLitLum);
    for (int i = 0; i < 4; ++i) prelit[i] = qz_guest_read32(kHrlCursorBarColour);
    // The quad starts with no area. draw_cursor sets its real corners on each update that shows
    // the bar.
    hrl_put_quad(atomic, 0, 0.0f, 0.0f, 0.0f, 0.0f, kHrlDepthEdge);
    qzsg_SgpGeometryUnlock(geometry);
  }
  w->state = 2;
}

}  // namespace

// ---- Creation and control ----

KwlnTask* Q_SceneDraw_CreateHrlListBoxTask(KwlnTask* parent, int32_t x, int32_t y, uint32_t style) {
  auto* w = static_cast<HrlListBoxWork*>(sg_calloc(1, sizeof(HrlListBoxWork), kDevAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kHrlBasePriority, "hrl list box",
                                                  Q_SceneDraw_UpdateHrlListBoxTask, Q_SceneDraw_DestroyHrlListBoxTask, w);
  if (!task) {
    // Until the task exists nothing else will free the work block. Afterwards the destroy function
    // does so.
    sg_free(w);
    return nullptr;
  }
  w->rect = HrlRect{x, y, kLboxSide, kLboxSide};
  w->rows = kLboxRows;
  w->style = style;
  return task;
}

KwlnTask* sdkLboxCreate(KwlnTask* parent, int32_t x, int32_t y) { return Q_SceneDraw_CreateHrlListBoxTask(parent, x, y, 0); }

void sdkLboxSetRequest(KwlnTask* box, int32_t value) {
  HrlListBoxWork* w = work_of(box);
  // A value of 1 lets a new box build itself and a finished one draw and take input. Other values
  // hide it but keep its entries and cursor.
  w->request = static_cast<uint32_t>(value);
  if (w->window) Q_SceneDraw_SetHrlWindowRequest(qz_guest_ptr<KwlnTask>(w->window), value);
}

// Bit 0 hides the cursor bar; the entries are still drawn and the pad still works.
void func_001a3be0(KwlnTask* box, uint32_t flags) { work_of(box)->flags = flags; }
QZ_NATIVE(0x1A3BE0, func_001a3be0, "vpi");

void sdkLboxFitToEntries(KwlnTask* box) {
  HrlListBoxWork* w = work_of(box);
  int32_t widest = 0;
  for (HrlLboxEntry* e = at<HrlLboxEntry>(w->first); e; e = next_of(e)) {
    const int32_t n = entry_chars(e);
    if (n > widest) widest = n;
  }
  // Four more than the text for the 2-unit margin on each side. A five-letter name with a decimal
  // integer needs 14 characters, so 12 x 14 + 4 = 172 wide; three visible rows make 12 x 3 + 4 =
  // 40 high.
  w->rect.width = kCharWidth * widest + 4;
  w->rect.height = kRowHeight * (w->count < w->rows ? w->count : w->rows) + 4;
  // Before the window exists only the rectangle is updated; the task lays the window out from it
  // later.
  if (w->window) Q_SceneDraw_LayoutHrlWindow(qz_guest_ptr<KwlnTask>(w->window), &w->rect);
}

// ---- Entries ----

int32_t sdkLboxAddEntry(KwlnTask* box, const char* name) {
  HrlListBoxWork* w = work_of(box);
  auto* e = static_cast<HrlLboxEntry*>(sg_calloc(1, sizeof(HrlLboxEntry), kDevAllocHint));
  if (!e) {
    Q_Assert(kSource, kAddEntryLine);
    // Mended: the failed entry is not linked in; its id reads -1, which every operation ignores.
    return -1;
  }
  copy_text(e->name, name);
  e->kind = kLboxPlain;
  // Ids come from a counter that removing and clearing leave alone, so an old id does not come to
  // name a newer entry.
  e->id = w->nextId++;
  // New entries go at the tail, so the list shows them in the order in which they were added.
  if (HrlLboxEntry* last = at<HrlLboxEntry>(w->first)) {
    while (last->next) last = next_of(last);
    last->next = qz_h2g(e);
    e->previous = qz_h2g(last);
  } else {
    w->first = qz_h2g(e);
  }
  ++w->count;
  sdkLboxFitToEntries(box);
  return e->id;
}

void sdkLboxSetEntryText(KwlnTask* box, int32_t id, const char* text) {
  HrlLboxEntry* e = plain_entry(box, id);
  if (!e) return;
  e->kind = kLboxText;
  // A null text leaves the buffer as allocated, all zero, so the value is shown as empty.
  if (text) copy_text(e->text, text);
  sdkLboxFitToEntries(box);
}

void sdkLboxSetEntryToggle(KwlnTask* box, int32_t id, int32_t value) {
  HrlLboxEntry* e = plain_entry(box, id);
  if (!e) return;
  e->kind = kLboxToggle;
  e->value = value;
  e->minimum = 0;
  e->maximum = 1;
  sdkLboxFitToEntries(box);
}

void sdkLboxSetEntryInt(KwlnTask* box, int32_t id, int32_t value, int32_t minimum, int32_t maximum, uint32_t hex) {
  HrlLboxEntry* e = plain_entry(box, id);
  if (!e) return;
  e->kind = kLboxInt;
  e->value = value;
  e->minimum = minimum;
  e->maximum = maximum;
  e->hex = hex;
  sdkLboxFitToEntries(box);
}

void sdkLboxSetEntryFloat(KwlnTask* box, int32_t id, int32_t value, int32_t minimum, int32_t maximum) {
  HrlLboxEntry* e = plain_entry(box, id);
  if (!e) return;
  e->kind = kLboxFloat;
  // The starting value is a whole number like the limits; fractions come from the pad steps or
  // from writes through sdkLboxGetFloatValuePtr.
  e->floatValue = f(value);
  e->minimum = minimum;
  e->maximum = maximum;
  sdkLboxFitToEntries(box);
}

void sdkLboxSetCallback(KwlnTask* box, int32_t id, GuestAddress function) {
  if (HrlLboxEntry* e = sdkLboxFindEntry(box, id)) e->callback = function;
}

void sdkLboxAddDescriptors(KwlnTask* box, const HrlLboxDescriptor* table, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const HrlLboxDescriptor& d = table[i];
    const char* name = d.name ? static_cast<const char*>(qz_g2h(d.name)) : "";
    // If the entry could not be made the id is -1, and the setters and sdkLboxSetCallback below
    // then do nothing.
    const int32_t id = sdkLboxAddEntry(box, name);
    switch (d.kind) {
      case kLboxText: sdkLboxSetEntryText(box, id, d.text ? static_cast<const char*>(qz_g2h(d.text)) : nullptr); break;
      case kLboxToggle: sdkLboxSetEntryToggle(box, id, d.value); break;
      case kLboxInt: sdkLboxSetEntryInt(box, id, d.value, d.minimum, d.maximum, d.hex); break;
      case kLboxFloat: sdkLboxSetEntryFloat(box, id, d.value, d.minimum, d.maximum); break;
      default: break;
    }
    if (d.callback) sdkLboxSetCallback(box, id, d.callback);
  }
}

// Mended: an id that names no entry finds nothing (as -1 does) instead of walking past the list.
HrlLboxEntry* sdkLboxFindEntry(KwlnTask* box, int32_t id) {
  if (id == -1) return nullptr;
  for (HrlLboxEntry* e = at<HrlLboxEntry>(work_of(box)->first); e; e = next_of(e))
    if (e->id == id) return e;
  return nullptr;
}

char* sdkLboxGetEntryName(KwlnTask* box, int32_t id) {
  HrlLboxEntry* e = sdkLboxFindEntry(box, id);
  // Points into the entry itself, so it is good only until the entry is removed or the box is
  // cleared.
  return e ? e->name : nullptr;
}
int32_t* sdkLboxGetValuePtr(KwlnTask* box, int32_t id) {
  HrlLboxEntry* e = sdkLboxFindEntry(box, id);
  // The kind is not checked; the caller must know that the entry holds an integer or a toggle.
  return e ? &e->value : nullptr;
}
float* sdkLboxGetFloatValuePtr(KwlnTask* box, int32_t id) {
  HrlLboxEntry* e = sdkLboxFindEntry(box, id);
  return e ? &e->floatValue : nullptr;
}

int32_t sdkLboxGetSelectedId(KwlnTask* box) {
  const HrlListBoxWork* w = work_of(box);
  const int32_t position = w->scroll + w->cursorRow;
  // Covers the empty box too: position 0 is not below a count of 0, so the answer is -1 and the
  // pad actions find no entry.
  if (position >= w->count) return -1;
  const HrlLboxEntry* e = at<HrlLboxEntry>(w->first);
  for (int32_t i = 0; e && i < position; ++i) e = next_of(e);
  return e ? e->id : -1;
}

void sdkLboxRemoveEntry(KwlnTask* box, int32_t id) {
  HrlListBoxWork* w = work_of(box);
  HrlLboxEntry* e = sdkLboxFindEntry(box, id);
  if (!e) return;
  // The first entry has no previous one, so removing it moves the head of the list. The next
  // entry's back link is mended below, before the memory is freed.
  if (HrlLboxEntry* p = at<HrlLboxEntry>(e->previous)) p->next = e->next;
  else w->first = e->next;
  if (HrlLboxEntry* n = next_of(e)) n->previous = e->previous;
  sg_free(e);
  if (--w->count == 0) {
    w->first = 0;
    w->cursorRow = 0;
    w->scroll = 0;
  } else if (w->count < w->rows && w->scroll + w->cursorRow >= w->count) {
    // The list no longer fills the rows and the cursor would point past its end. For example,
    // removing the last of four entries from row 3 leaves three, and the cursor goes to row 2 with
    // nothing scrolled away.
    w->cursorRow = w->count - 1;
    w->scroll = 0;
  }
  sdkLboxFitToEntries(box);
}

void sdkLboxClearEntries(KwlnTask* box) {
  HrlListBoxWork* w = work_of(box);
  for (HrlLboxEntry* e = at<HrlLboxEntry>(w->first); e;) {
    // The link must be read before the entry that holds it is freed.
    HrlLboxEntry* next = next_of(e);
    sg_free(e);
    e = next;
  }
  w->first = 0;
  w->count = 0;
  w->cursorRow = 0;
  w->scroll = 0;
}

// ---- The task ----

void Q_SceneDraw_DrawHrlListBoxEntries(KwlnTask* box) {
  const HrlListBoxWork* w = work_of(box);
  const HrlRect& r = w->rect;
  const int32_t right = r.x + r.width;
  int32_t index = 0;
  for (const HrlLboxEntry* e = at<HrlLboxEntry>(w->first); e && index < w->scroll + w->rows; e = next_of(e), ++index) {
    // The list can only be walked from its head, so entries above the view are counted but not
    // drawn.
    if (index < w->scroll) continue;
    const float y = f(r.y + 2 + kRowHeight * (index - w->scroll));
    // The name is passed as an argument to "%s", so a percent sign in it is printed and not taken
    // as a format.
    H_Dbprt_Fmt3D(f(r.x + 2), y, "%s", e->name);
    switch (e->kind) {
      case kLboxText:
        // Values end 2 units inside the right edge: 12 units for each character, and 12 more for
        // the leading space in the format.
        H_Dbprt_FmtCol3D(f(right - 2 - kCharWidth * vlen(e->text) - 12), y, kLboxValueColour, " %s", e->text);
        break;
      case kLboxToggle:
        // Both labels are padded to six characters, so TRUE and FALSE end at the same place.
        H_Dbprt_FmtCol3D(f(right - 2 - kCharWidth * toggle_label_length() - 12), y, kLboxValueColour,
                         e->value == 1 ? "  TRUE" : " FALSE");
        break;
      case kLboxInt:
        // The offsets are the margin plus the characters at 12 units each: 134 = 2 + 11 x 12 for
        // hex, 110 = 2 + 9 x 12 for decimal, and 98 = 2 + 8 x 12 for the float below.
        if (e->hex) H_Dbprt_FmtCol3D(f(right - 134), y, kLboxValueColour, " 0x%08X", e->value);
        else H_Dbprt_FmtCol3D(f(right - 110), y, kLboxValueColour, " %8d", e->value);
        break;
      case kLboxFloat:
        H_Dbprt_FmtCol3D(f(right - 98), y, kLboxValueColour, " %4.2f", static_cast<double>(e->floatValue));
        break;
      default: break;
    }
  }
}

GuestAddress Q_SceneDraw_UpdateHrlListBoxTask(KwlnTask* task) {
  HrlListBoxWork* w = work_of(task);
  switch (w->state) {
    case 0:
      // The box moves through states 0 to 3: wait for the first request, build the window and
      // cursor, wait for the window, run. Nothing here moves it back.
      if (w->request == 1) w->state = 1;
      break;
    case 1: build(task, w); break;
    case 2: {
      KwlnTask* window = at<KwlnTask>(w->window);
      // While the window reports non-zero the box waits and draws nothing. Without a window it
      // goes straight on.
      if (window && func_001a2390(window)) break;
      // Entries may have been added since the window was made, so it gets the present rectangle
      // before the first draw.
      if (window) Q_SceneDraw_LayoutHrlWindow(window, &w->rect);
      w->state = 3;
      break;
    }
    default: {
      const uint16_t held = pad0()->held;
      // The holds are counted before the test below, so a release is noticed even while the box is
      // hidden or empty.
      advance_hold(kHrlHoldL2, held & kPadL2);
      advance_hold(kHrlHoldR2, held & kPadR2);
      // An empty list must not reach handle_pad: with no rows in view, Up would set the cursor to
      // row -1.
      if (w->request != 1 || w->count == 0) break;
      if (!(w->flags & 1)) draw_cursor(w);
      // The text follows the bar so that it is drawn over it. The pad comes last, so a change
      // shows at the next update, and a callback may alter the list after drawing is done.
      Q_SceneDraw_DrawHrlListBoxEntries(task);
      handle_pad(task, w);
      break;
    }
  }
  return 0;
}
QZ_HOSTFN(Q_SceneDraw_UpdateHrlListBoxTask, "ip");

void Q_SceneDraw_DestroyHrlListBoxTask(KwlnTask* task) {
  HrlListBoxWork* w = work_of(task);
  if (!w) return;
  // The entries are reachable only through the work block, so they are freed before it. The window
  // is a task of its own, created with this box as its parent, and is not touched here.
  sdkLboxClearEntries(task);
  if (auto* m = at<SgpMaterial>(w->cursorMaterial)) qzsg_SgpMaterialDestroy(m);
  func_001e7a60(at<SgpAtomic>(w->cursorAtomic));
  sg_free(w);
}
QZ_HOSTFN(Q_SceneDraw_DestroyHrlListBoxTask, "vp");
