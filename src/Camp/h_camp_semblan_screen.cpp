// The pause menu's Semblan screen "H_CampStatusSemblanDraw": the hero's stock as a sliding list with
// the picture of the Semblan under the cursor, a detail view with its stat panel, the release and
// equip prompts; and the Semblan cards that the facilities' status preview draws.
#include <cstring>

#include "Camp/h_camp.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "Presentation/mix_transition.h"
#include "Presentation/spr_set.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

// Fade runs opposite to alpha: 0 draws solid and 255 leaves nothing, as the text drawing shows by
// using 255 - fade. The cast keeps the low byte, so callers must stay within 0 to 255.
void own_sprite(GuestAddress set, int32_t frame, float x, float y, int32_t fade, float depth) {
  func_001159f0(0, set, frame, x, y, static_cast<uint8_t>(fade), depth);
}
int32_t own_queue_choice(int32_t record) { return nmMesWindowQueueCurrentChoice(record); }
// The table is filled by position, so its order must follow the members of
// CampSemblanScreenServices. Two entries with the same signature could be swapped without a
// compile error.
const CampSemblanScreenServices kOwn = {sdkSndStartStream,
                                        H_Cdvd_Request,
                                        H_Cdvd_IsFileLoaded,
                                        H_Cdvd_ArchiveGetFile,
                                        H_Cdvd_Destroy,
                                        func_00112420,
                                        H_Maestro_00111f30,
                                        func_001124b0,
                                        H_Maestro_001120a0,
                                        own_sprite,
                                        frFontDrawText,
                                        datSemblanGetRow,
                                        nmMesWindowRequestCurrentMessage,
                                        own_queue_choice,
                                        nmMesWindowSetCurrentDefaultChoice,
                                        nmMesWindowCurrentOpenState,
                                        nmMesWindowGetCurrentChoice,
                                        nmMesWindowReleaseCurrent};
const CampSemblanScreenServices* sv = &kOwn;

using W = CampSemblanScreenWork;

constexpr float kDepth = 100.0f;
constexpr int32_t kCurve = 2, kFadeNone = 0, kFadeIn = 1, kFadeOut = 2;
// The list's transition slots are laid out by index: 0 is the background, 1 to 12 the names, 14 to
// 25 the number plates, 27 the title and 28 the button guide. h_campStatusDrawSemblanListRecord
// picks what to draw from the same bases, so both must change together.
constexpr int32_t kNameSlot = 1, kPlateSlot = 14, kTitleSlot = 27, kGuideSlot = 28;
constexpr int32_t kCueCursor = 0, kCueDecide = 1, kCueBack = 2;
constexpr uint32_t kPriority = 6335;
constexpr uint32_t kWhite = 0xFFFFFFFF;

W* work_of(KwlnTask* task) { return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr; }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
MixTransition* slots_at(GuestAddress a) { return a ? qz_guest_ptr<MixTransition>(a) : nullptr; }
float f(int32_t v) { return static_cast<float>(v); }
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
void cue(int32_t n) { sv->cue(0, 0, 0, n); }

// The row under the cursor stands 21 pixels further right than the others, name and plate alike
// (119 to 140, -11 to 10). Rows are 29 pixels apart, so row 3 has its name at y 160 and its plate
// at y 150.
float name_x(bool under) { return under ? 140.0f : 119.0f; }
float plate_x(bool under) { return under ? 10.0f : -11.0f; }
float name_y(int32_t i) { return f(29 * i + 73); }
float plate_y(int32_t i) { return f(29 * i + 63); }

// Here the end frame comes before the delay, while h_sbnmixefcStartTransition takes the delay
// first. A null slot is skipped.
void slide(MixTransition* s, int32_t fade, MixVec2 from, MixVec2 to, int32_t end, int32_t delay = 0) {
  if (s) h_sbnmixefcStartTransition(s, 0, kCurve, fade, from, to, 0, 0, kDepth, delay, end);
}
// A fade in or out where the slot stands.
void fade_in_place(MixTransition* s, int32_t fade, int32_t end, int32_t delay = 0) {
  // The null test has to be here as well as in slide, because s->pos is read while the arguments
  // are built.
  if (s) slide(s, fade, s->pos, s->pos, end, delay);
}

// The Semblan of list entry i (none outside the list).
DatSemblan* entry(const uint16_t* stock, int32_t count, int32_t i) {
  // The stock array holds hero stock slot numbers, not Semblan ids. With valid slots 0, 2 and 5 it
  // reads {0, 2, 5}, and entry 1 is the Semblan in slot 2. The range is tested before the array is
  // read.
  return i >= 0 && i < count ? datSemblanGetHeroSemblan(stock[i]) : nullptr;
}
DatSemblan* entry(const W* w, int32_t i) { return entry(w->slots, w->count, i); }

// The menu animation task's request of a screen, made here with the screen's own table.
bool request_screen(int32_t screen) {
  // Returns false while the menu animation is busy or absent, and nothing is changed then, so
  // callers repeat the request each frame and start their own transitions once it is accepted.
  KwlnTask* menu = task_at(sCampMenuTask);
  auto* m = menu ? static_cast<CampMenuAnimWork*>(kwlnTaskGetWorkData(menu)) : nullptr;
  if (!m || m->state != 0) return false;
  m->shown = 0;
  if (screen == kCampScreenSemblan) {
    // The animation state depends on the screen being left, so m->screen must still hold the old
    // value here and is overwritten last. From any other screen the state stays 0 and the screen
    // changes without an animation.
    if (m->screen == kCampScreenRoot) m->state = 45;
    if (m->screen == kCampScreenSemblanDetail) m->state = 55;
  } else if (m->screen == kCampScreenSemblan) {
    m->state = 53;
  }
  m->screen = screen;
  return true;
}

// Packs the valid stock slots into two parallel arrays: ids[i] and slots[i] describe the same
// Semblan. It must run again whenever the stock changes, since a removed Semblan shifts the
// entries behind it.
void build_list(W* w) {
  w->count = 0;
  for (int32_t slot = 0; slot < kCampSemblanStock; ++slot) {
    if (!datSemblanHeroSemblanValid(slot)) continue;
    const DatSemblan* s = datSemblanGetHeroSemblan(slot);
    const uint16_t id = s ? s->id : 0;
    qzpf_printf("stock ID = %d\n", 0, int32_t{id});
    w->ids[w->count] = id;
    w->slots[w->count] = static_cast<uint16_t>(slot);
    ++w->count;
  }
}

// Every entry's name and plate slide in from the left.
void slide_in_rows(W* w, MixTransition* list) {
  // Each part starts 600 pixels left of its resting place. Plates end at frame 6 and names at
  // frame 10, so the plate arrives first. For row 0 under the cursor the name travels from -460 to
  // 140.
  for (int32_t i = 0; i < w->count; ++i) {
    const bool under = i == w->cursor;
    slide(&list[kNameSlot + i], kFadeIn, {name_x(under) - 600.0f, name_y(i)}, {name_x(under), name_y(i)}, 10);
    slide(&list[kPlateSlot + i], kFadeIn, {plate_x(under) - 600.0f, plate_y(i)}, {plate_x(under), plate_y(i)}, 6);
  }
}

// Moves one row between its plain and its indented place: with to_cursor true the name goes from
// 119 to 140, otherwise back. A cursor step needs two calls, one for the row left and one for the
// row reached.
void move_row(MixTransition* list, int32_t i, bool to_cursor) {
  slide(&list[kNameSlot + i], kFadeNone, {name_x(!to_cursor), name_y(i)}, {name_x(to_cursor), name_y(i)}, 2);
  slide(&list[kPlateSlot + i], kFadeNone, {plate_x(!to_cursor), plate_y(i)}, {plate_x(to_cursor), plate_y(i)}, 2);
}

// With an empty list there is no entry, so the display control is left untouched.
void follow_cursor(W* w) {
  if (const DatSemblan* s = entry(w, w->cursor)) h_campSemblanDispCtlSetSemblan(task_at(w->display), s->id, kWhite);
}

// The cursor's move on up and down (list view) or L1 and R1 (detail view): a step with the button's
// word; the wrap at either end only on a fresh press and with more than one entry.
bool move_cursor(W* w, bool back, bool forward, bool fresh_back, bool fresh_forward) {
  // An empty list gives last = -1, and then no branch can move the cursor from 0. With 5 entries
  // and the cursor on 4, holding down stays on 4, while a fresh press goes to 0. If both
  // directions are down, back wins.
  const int32_t last = w->count - 1;
  int32_t c = w->cursor;
  if (back) {
    if (c > 0)
      --c;
    else if (fresh_back && last > 0)
      c = last;
  } else if (forward) {
    if (c < last)
      ++c;
    else if (fresh_forward && last > 0)
      c = 0;
  }
  if (c == w->cursor) return false;
  cue(kCueCursor);
  w->cursor = c;
  return true;
}

void draw_display(W* w) { h_campSemblanDispCtlDraw(task_at(w->display)); }
int32_t step_list(W* w) {
  return h_campStatusUpdateSemblanListRecords(slots_at(w->listSlots), w->sets, w->slots, w->cursor);
}
int32_t step_detail(W* w) {
  return h_campStatusUpdateSemblanDetailRecords(slots_at(w->detailSlots), w->sets, w->slots, w->cursor, w->previous);
}

// Buttons are read only if the previous frame's step found the transitions finished, so the cursor
// cannot move while rows still slide. The settled flag is renewed at the end, after the input may
// have started new transitions.
void list_view(W* w) {
  MixTransition* list = slots_at(w->listSlots);
  if (w->settled) {
    const HPadRecord& p = pad();
    // Cursor movement merges the button and direction words of the pad record; the decide, release
    // and back buttons use the plain pressed word alone.
    const uint16_t repeat = p.repeat | p.dirRepeat, fresh = p.pressed | p.dirPressed;
    const int32_t from = w->cursor;
    if (p.pressed & kPadCross) {
      cue(kCueDecide);
      w->state = 7;
    } else if (p.pressed & kPadSquare) {
      cue(kCueDecide);
      w->state = 11;
    } else if (p.pressed & kPadCircle) {
      cue(kCueBack);
      // move_cursor stands before the test of list, so the cursor still moves when the slots could
      // not be allocated; just the row animation is dropped.
      w->state = 5;
    } else if (move_cursor(w, repeat & kPadUp, repeat & kPadDown, fresh & kPadUp, fresh & kPadDown) && list) {
      move_row(list, from, false);
      move_row(list, w->cursor, true);
    }
    follow_cursor(w);
  }
  draw_display(w);
  w->settled = step_list(w);
}

// Starts the fade-outs once and hands over to state 6, which keeps stepping until they have
// finished and then ends the task.
void close_list(W* w) {
  MixTransition* list = slots_at(w->listSlots);
  if (list) {
    fade_in_place(&list[0], kFadeOut, 5, 5);
    for (int32_t i = 0; i < w->count; ++i) {
      fade_in_place(&list[kNameSlot + i], kFadeOut, 10);
      fade_in_place(&list[kPlateSlot + i], kFadeOut, 6);
    }
    fade_in_place(&list[kTitleSlot], kFadeOut, 10);
    fade_in_place(&list[kGuideSlot], kFadeOut, 10);
  }
  step_list(w);
  w->state = 6;
}

void open_detail(W* w) {
  MixTransition* list = slots_at(w->listSlots);
  MixTransition* detail = slots_at(w->detailSlots);
  // Until the menu accepts the request, the state stays 7 and the list goes on being drawn. The
  // transitions are inside the branch so that waiting does not restart them every frame.
  if (request_screen(kCampScreenSemblanDetail)) {
    if (list) {
      fade_in_place(&list[0], kFadeOut, 5, 5);
      for (int32_t i = 0; i < w->count; ++i) {
        fade_in_place(&list[kNameSlot + i], kFadeOut, 10);
        fade_in_place(&list[kPlateSlot + i], kFadeOut, 10);
      }
      slide(&list[kTitleSlot], kFadeOut, {497.0f, 26.0f}, {597.0f, 26.0f}, 10);
      slide(&list[kGuideSlot], kFadeOut, {34.0f, 415.0f}, {-66.0f, 415.0f}, 10);
    }
    if (detail) {
      slide(&detail[0], kFadeIn, {300.0f, 0.0f}, {0.0f, 0.0f}, 10);
      // These are the places of detail slots 2 to 5: three sprites and the button guide. They fade
      // in where they stand, with a delay of 8, while the panel in slot 0 slides in from 300
      // pixels to the right.
      const MixVec2 at[4] = {{42.0f, 12.0f}, {519.0f, 12.0f}, {170.0f, 8.0f}, {34.0f, 415.0f}};
      for (int32_t i = 0; i < 4; ++i) slide(&detail[2 + i], kFadeIn, at[i], at[i], 8, 8);
    }
    // The flag still says that the list has settled. Clearing it keeps detail_view from taking
    // input before the detail slots have finished.
    w->settled = 0;
    w->state = 8;
  }
  draw_display(w);
  step_list(w);
}

void detail_view(W* w) {
  MixTransition* detail = slots_at(w->detailSlots);
  if (w->settled) {
    // The entry shown before a move is kept for the cross-fade. Going from entry 2 to 3 leaves
    // previous = 2, so slot 1 fades out panel 2 while slot 0 fades in panel 3. It is not renewed
    // until both have settled.
    w->previous = w->cursor;
    const HPadRecord& p = pad();
    if (p.pressed & kPadCross) {
      cue(kCueDecide);
      w->state = 14;
    } else if (p.pressed & kPadCircle) {
      cue(kCueBack);
      // The fresh press is passed for both the step and the wrap, so holding L1 or R1 does not
      // repeat, and a press at either end wraps.
      w->state = 9;
    } else if (move_cursor(w, p.pressed & kPadL1, p.pressed & kPadR1, p.pressed & kPadL1, p.pressed & kPadR1)) {
      if (detail) {
        slide(&detail[0], kFadeIn, {0.0f, 0.0f}, {0.0f, 0.0f}, 10);
        slide(&detail[1], kFadeOut, {0.0f, 0.0f}, {0.0f, 0.0f}, 10);
      }
      w->settled = 0;
    }
  }
  draw_display(w);
  // The list is still stepped here so that the fade-outs started by open_detail can run to their
  // end.
  step_list(w);
  w->settled = step_detail(w);
}

void back_to_list(W* w) {
  MixTransition* list = slots_at(w->listSlots);
  MixTransition* detail = slots_at(w->detailSlots);
  if (request_screen(kCampScreenSemblan)) {
    if (list) {
      slide(&list[0], kFadeIn, {0.0f, 0.0f}, {0.0f, 0.0f}, 5, 5);
      for (int32_t i = 0; i < w->count; ++i) {
        // Rows come back at places computed from the cursor, not from where their slots stand,
        // because L1 and R1 may have moved the cursor in the detail view.
        const bool under = i == w->cursor;
        const MixVec2 name = {name_x(under), name_y(i)}, plate = {plate_x(under), plate_y(i)};
        slide(&list[kNameSlot + i], kFadeIn, name, name, 10);
        slide(&list[kPlateSlot + i], kFadeIn, plate, plate, 10);
      }
      slide(&list[kTitleSlot], kFadeIn, {497.0f, 26.0f}, {497.0f, 26.0f}, 10);
      slide(&list[kGuideSlot], kFadeIn, {34.0f, 415.0f}, {34.0f, 415.0f}, 10);
    }
    if (detail) {
      slide(&detail[0], kFadeOut, {0.0f, 0.0f}, {0.0f, 0.0f}, 10);
      for (int32_t i = 2; i <= 4; ++i) fade_in_place(&detail[i], kFadeOut, 10);
      fade_in_place(&detail[5], kFadeOut, 8, 8);
    }
    w->state = 10;
  }
  // Cleared so that list_view takes no input on its first frame back; its own step sets the flag
  // again once the rows are in place.
  w->settled = 0;
  draw_display(w);
  step_detail(w);
}

// Opens a message with answer 0 preselected. Answer 0 is the one on which release_answer and
// equip_answer act; a different answer just closes the prompt.
void ask(int32_t message) {
  sv->request_message(message);
  sv->queue_choice(0);
  sv->default_choice(0);
}

void release_answer(W* w) {
  // A nonzero open state means the window is still busy, and the caller comes back next frame. The
  // choice is read before the window is released.
  if (sv->open_state() != 0) return;
  if (sv->choice() == 0) {
    // The slot number is taken before build_list rewrites the arrays. Releasing the last of 3
    // entries leaves count 2 and moves the cursor from 2 to 1; releasing an earlier one keeps the
    // cursor, which then points at the entry that moved up.
    const int32_t slot = w->slots[w->cursor];
    datSemblanRemoveHeroSemblan(slot);
    build_list(w);
    // Mend: an emptied list keeps the cursor at 0 (there is no entry to point at).
    if (w->cursor >= w->count) w->cursor = w->count > 0 ? w->count - 1 : 0;
    if (MixTransition* list = slots_at(w->listSlots)) {
      // The rows of the old, longer list are switched off first, or the slot past the new end
      // would go on drawing a stale entry. slide_in_rows then restarts the rows that remain.
      for (int32_t i = 0; i < kCampSemblanStock; ++i) list[kNameSlot + i].active = list[kPlateSlot + i].active = 0;
      slide_in_rows(w, list);
    }
  }
  sv->release();
  w->state = 4;
}

void equip_answer(W* w) {
  if (sv->open_state() != 0) return;
  if (sv->choice() == 0 && w->count > 0) {
    sv->cue(1, 0, 2, 4);
    // The equipped Semblan is set by stock slot, while the background picture is chosen by Semblan
    // id, so the two calls read different arrays at the same index.
    datSemblanSetEquippedHeroSemblan(w->slots[w->cursor]);
    h_campReplaceSemblanTextureControlResource(w->ids[w->cursor]);
  }
  sv->release();
  w->state = 8;
}

}  // namespace

// The pointer is kept, not the table's contents, so a table passed in must outlive its use. Null
// brings back the built-in one.
void h_campUseSemblanScreenServices(const CampSemblanScreenServices* services) { sv = services ? services : &kOwn; }

// One state runs per call: 0 to 3 request the screen, load the archive and slide the list in; 4 is
// the list; 5 and 6 close it. States 7 to 10 go to the detail view and back, 11 to 13 handle
// release, 14 and 15 equipping. The result is 0 to go on and kKwlnTaskEnd when the close has
// finished or there is no work.
GuestAddress h_campStatusUpdateSemblanDrawTask(KwlnTask* task) {
  W* w = work_of(task);
  if (!w) return kKwlnTaskEnd;
  // In these states list_view does not run, so the picture is brought in line with the cursor
  // here, before the state's own drawing.
  if ((w->state >= 7 && w->state <= 10) || w->state == 14 || w->state == 15) follow_cursor(w);
  switch (w->state) {
    case 0: {
      if (!request_screen(kCampScreenSemblan)) break;
      MixTransition* list = h_sbnmixefcAllocTransitions(kCampSemblanListSlots);
      MixTransition* detail = h_sbnmixefcAllocTransitions(kCampSemblanDetailSlots);
      w->listSlots = list ? qz_h2g(list) : 0;
      // A failed allocation is stored as 0. The step functions report a null slot array as
      // settled, so the states still advance and just draw no slots.
      w->detailSlots = detail ? qz_h2g(detail) : 0;
      HCdvdRequest* r = sv->request("camp/camp_sbn.pak", 1);
      w->request = r ? qz_h2g(r) : 0;
      build_list(w);
      w->state = 1;
      break;
    }
    case 1: {
      HCdvdRequest* r = w->request ? qz_guest_ptr<HCdvdRequest>(w->request) : nullptr;
      if (!r || cdvd::loaded_or_stop(r, sv->is_loaded(r)) != 1) break;
      for (int32_t i = 0; i < 3; ++i) {
        uint32_t size = 0;
        void* member = sv->member(r, i, &size);
        w->sets[i] = member ? sv->make_set(qz_h2g(member)) : 0;  // a missing member leaves its set empty
      }
      // Choice: an empty stock has no first Semblan to show, and the screen keeps no display control.
      if (w->count > 0) {
        KwlnTask* d = h_campSemblanCreateDispCtlDrawTask(task, kPriority, kDepth, w->ids[0], kWhite);
        w->display = d ? qz_h2g(d) : 0;
      }
      w->state = 2;
      break;
    }
    case 2: {
      bool loaded = true;
      // Empty sets are passed over; waiting for one would hold the screen in this state for good.
      for (GuestAddress s : w->sets)
        if (s && !sv->set_loaded(s)) loaded = false;
      if (loaded) w->state = 3;
      break;
    }
    case 3: {
      if (MixTransition* list = slots_at(w->listSlots)) {
        slide(&list[0], kFadeIn, {0.0f, 0.0f}, {0.0f, 0.0f}, 5, 5);
        slide_in_rows(w, list);
        // Title and guide enter from 600 pixels to the right, against the rows, which come from
        // the left.
        slide(&list[kTitleSlot], kFadeIn, {1097.0f, 26.0f}, {497.0f, 26.0f}, 10);
        slide(&list[kGuideSlot], kFadeIn, {634.0f, 415.0f}, {34.0f, 415.0f}, 10);
      }
      w->state = 4;
      break;
    }
    case 4:
      list_view(w);
      break;
    case 5:
      close_list(w);
      break;
    case 6:
      if (step_list(w)) return kKwlnTaskEnd;
      break;
    case 7:
      open_detail(w);
      break;
    case 8:
      detail_view(w);
      break;
    case 9:
      back_to_list(w);
      break;
    case 10:
      draw_display(w);
      // The return to the list waits for the list's slots alone. The detail slots are stepped in
      // the same frames so that their fade-out is drawn too.
      if (step_list(w)) w->state = 4;
      step_detail(w);
      break;
    case 11: {
      draw_display(w);
      step_list(w);
      // Choice: an empty list has nothing to release and goes back to the list.
      if (w->count == 0) {
        w->state = 4;
      } else if (w->slots[w->cursor] == datGetEquippedSemblan()) {
        sv->request_message(2);
        w->state = 13;
      } else {
        ask(1);
        w->state = 12;
      }
      break;
    }
    case 12:
      draw_display(w);
      step_list(w);
      release_answer(w);
      break;
    case 13:
      draw_display(w);
      step_list(w);
      // The comma makes both actions depend on the condition: the notice is released and the list
      // resumed once the window has closed.
      if (sv->open_state() == 0) sv->release(), w->state = 4;
      break;
    case 14:
      draw_display(w);
      step_detail(w);
      // The question is asked in a state of its own so that it is requested once; state 15 then
      // polls for the answer.
      ask(3);
      w->state = 15;
      break;
    case 15:
      draw_display(w);
      step_detail(w);
      equip_answer(w);
      break;
    default:
      break;
  }
  return 0;
}

void h_campStatusDestroySemblanDrawTask(KwlnTask* task) {
  W* w = work_of(task);
  if (!w) return;
  // The loop variable is a reference, so the zero is written back into the work. The sprite sets
  // were made from members of the archive, so they are destroyed before the request is dropped,
  // and the work itself is freed last.
  for (GuestAddress& s : w->sets) {
    if (s) sv->destroy_set(s);
    s = 0;
  }
  if (w->listSlots) kwln::sg_free(qz_g2h(w->listSlots));
  if (w->detailSlots) kwln::sg_free(qz_g2h(w->detailSlots));
  if (w->request) sv->drop(qz_guest_ptr<HCdvdRequest>(w->request));
  w->listSlots = w->detailSlots = w->request = 0;
  kwln::sg_free(w);
}

// ---- Slots ----

void h_campStatusDrawSemblanListRecord(MixTransition* slot, const GuestAddress* sets, const uint16_t* stock,
                                       int32_t index, int32_t cursor) {
  // Draws one list slot at its current place and fade; the index alone decides what it is. Indices
  // 13 and 26 match no branch and draw nothing.
  if (!slot) return;
  const float x = slot->pos.x, y = slot->pos.y, z = slot->depth;
  const int32_t fade = slot->fadeLevel;
  auto s = [&](GuestAddress set, int32_t frame, float px, float py) { sv->sprite(set, frame, px, py, fade, z); };
  if (index == 0) {
    // The two copies stand 750 pixels apart, the same distance as the wrap. When to.x steps from
    // -750 to -751 it becomes -1, where the second copy's picture is replaced by the first, so no
    // jump shows.
    s(sets[0], 0, x + 250.0f, y);
    s(sets[0], 0, x + 1000.0f, y);
    slot->to.x -= 1.0f;
    if (slot->to.x < -750.0f) slot->to.x += 750.0f;  // the background scrolls left one pixel a frame
  } else if (index >= kNameSlot && index < kNameSlot + kCampSemblanStock) {
    const DatSemblan* sem = datSemblanGetHeroSemblan(stock[index - kNameSlot]);
    const char* name = sem ? sv->semblan_name(sem->id) : nullptr;
    // The low byte of the colour is alpha: a fade of 55 gives 0xFFFFFFC8, white at 200.
    if (name) sv->text(x, y, 100.0f, 0xFFFFFF00u | static_cast<uint8_t>(255 - fade), 10, 1, name, 0x10);
  } else if (index >= kPlateSlot && index < kPlateSlot + kCampSemblanStock) {
    const int32_t i = index - kPlateSlot;
    // The cursor's plate takes precedence over the equipped mark, so the equipped Semblan shows
    // its own plate only while the cursor is elsewhere.
    const bool under = i == cursor;
    if (under)
      s(sets[1], 8, x + 60.0f, y + 3.0f);
    else if (stock[i] == datGetEquippedSemblan())
      s(sets[0], 5, x + 60.0f, y + 3.0f);
    else
      s(sets[1], 7, x + 60.0f, y + 3.0f);
    const DatSemblan* sem = datSemblanGetHeroSemblan(stock[i]);
    if (!sem) return;
    const GuestAddress digits = sv->font_set(under ? 1 : 2);
    const int32_t level = sem->level;
    // Digit frames start at 11 for 0. Level 37 draws frame 14 at x + 88 and frame 18 at x + 104;
    // level 7 leaves the tens place empty.
    if (level >= 10) s(digits, level / 10 % 10 + 11, x + 88.0f, y + 12.0f);
    s(digits, level % 10 + 11, x + 104.0f, y + 12.0f);
  } else if (index == kTitleSlot) {
    s(sets[0], 4, x, y);
  } else if (index == kGuideSlot) {
    s(sets[2], 0, x, y);
    s(sets[2], 1, x + 16.0f, y);
    const GuestAddress guide = h_sbnefect2GetCampResource(13);
    s(guide, 1, x + 431.0f, y);
    s(guide, 3, x + 527.0f, y);
    s(guide, 4, x + 336.0f, y);
  }
}

void h_campStatusDrawSemblanDetailRecord(MixTransition* slot, const GuestAddress* sets, int32_t index,
                                         const uint16_t* stock, int32_t cursor, int32_t previous) {
  if (!slot) return;
  const float x = slot->pos.x, y = slot->pos.y, z = slot->depth;
  const int32_t fade = slot->fadeLevel;
  auto s = [&](GuestAddress set, int32_t frame, float px, float py) { sv->sprite(set, frame, px, py, fade, z); };
  if (index == 0 || index == 1) {
    // Mend: the entry index is checked against the stock's 12 slots (the list never holds more).
    const int32_t i = index == 0 ? cursor : previous;
    DatSemblan* sem = i >= 0 && i < kCampSemblanStock ? datSemblanGetHeroSemblan(stock[i]) : nullptr;
    if (!sem) return;
    h_campStatusDrawSemblanStatPanel(x, y, z, nullptr, sem, fade);
    h_campStatusDrawSemblanSteady(x + 12.0f, y + 96.0f, z, sem, fade);
  } else if (index >= 2 && index <= 4) {
    // Slots 2, 3 and 4 use frames 2, 3 and 1, an order that follows the places given in
    // open_detail.
    static constexpr int32_t kFrames[3] = {2, 3, 1};
    s(sets[0], kFrames[index - 2], x, y);
  } else if (index == 5) {
    s(sets[2], 0, x, y);
    s(sets[2], 2, x + 16.0f, y);
    const GuestAddress guide = h_sbnefect2GetCampResource(13);
    s(guide, 2, x + 433.0f, y);
    s(guide, 3, x + 527.0f, y);
  }
}

namespace {
// Advances the active slots and draws those the step reports as visible. The result is 1 once no
// active slot is short of its end frame; a slot that is active but not yet drawn still counts as
// unfinished. A null array counts as settled.
template <class Draw>
int32_t step_all(MixTransition* slots, int32_t n, Draw draw) {
  if (!slots) return 1;
  int32_t settled = 1;
  for (int32_t i = 0; i < n; ++i) {
    MixTransition* s = &slots[i];
    if (!s->active) continue;
    if (h_sbnmixefcStepTransition(s)) draw(s, i);
    if (s->counter < s->endFrame) settled = 0;
  }
  return settled;
}
}  // namespace

int32_t h_campStatusUpdateSemblanListRecords(MixTransition* slots, const GuestAddress* sets, const uint16_t* stock,
                                             int32_t cursor) {
  return step_all(slots, kCampSemblanListSlots,
                  [&](MixTransition* s, int32_t i) { h_campStatusDrawSemblanListRecord(s, sets, stock, i, cursor); });
}
int32_t h_campStatusUpdateSemblanDetailRecords(MixTransition* slots, const GuestAddress* sets, const uint16_t* stock,
                                               int32_t cursor, int32_t previous) {
  return step_all(slots, kCampSemblanDetailSlots, [&](MixTransition* s, int32_t i) {
    h_campStatusDrawSemblanDetailRecord(s, sets, i, stock, cursor, previous);
  });
}

// ---- Semblan cards ----

void h_campStatusDrawSemblanCard(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* s,
                                 uint8_t alpha) {
  // Callers give alpha and the panels take fade, so the value is turned round: alpha 255 becomes
  // fade 0. The second part sits at a fixed offset of 12 and 96 from the panel's corner, as in the
  // detail view.
  h_campStatusDrawSemblanStatPanel(x, y, depth, preview, s, 255 - alpha);
  h_campStatusDrawSemblanSteady(x + 12.0f, y + 96.0f, depth, s, 255 - alpha);
}
void h_campStatusDrawSemblanCardNoValues(float x, float y, float depth, const CampStatPreview*, DatSemblan* s,
                                         uint8_t alpha) {
  // The preview argument is accepted to keep the same signature as the other cards, but null is
  // passed on.
  h_campStatusDrawSemblanStatPanelNoValues(x, y, depth, nullptr, s, 255 - alpha);
  h_campStatusDrawSemblanSteady(x + 12.0f, y + 96.0f, depth, s, 255 - alpha);
}
void FUN_00133460(float x, float y, float depth, const CampStatPreview* preview, DatSemblan* s, uint8_t alpha) {
  FUN_0012bfb0(x, y, depth, preview, s, 255 - alpha);
  h_campStatusDrawSemblanSteady(x + 12.0f, y + 96.0f, depth, s, 255 - alpha);
}

QZ_HOSTFN(h_campStatusUpdateSemblanDrawTask, "ip");
QZ_HOSTFN(h_campStatusDestroySemblanDrawTask, "vp");
