// The status panels that event scripts open over the field. A display task owns a panel's life and
// loads; a root runs the pages (member page, Semblan page, the party's paging); a page draws and
// reads the pad and reports the choice to its root; a flash task plays the panel's clips. The
// pause menu's sprite set-up task, stat panel controls, Semblan display control and status page
// drawers serve them; the equipment exchange is the trade panels' own.
#include "Camp/h_camp_fr_status.h"

#include <cstring>

#include "Camp/camp_one_shot.h"
#include "Camp/camp_picture.h"
#include "Camp/camp_target_row.h"
#include "Camp/h_camp.h"
#include "Camp/h_camp_item.h"
#include "Camp/h_camp_trade.h"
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
#include "Script/scrTraceCode.h"
#include "Text/fr_font_draw.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"

namespace {

// Fixed name tag for this module's texture requests, so the service table can offer a call that
// takes just the picture's name and a line number.
GuestAddress own_texture_request(const char* name, int32_t line) {
  return camp_picture::texture_request(name, "_h_camp_fr_status", line);
}
// The table is filled by position, so its order must match the fields of CampFrStatusServices. Two
// neighbours with the same signature could be swapped without a compile error, so insert a new
// service at the same place in both.
const CampFrStatusServices kOwn = {sdkSndStartStream,
                                   H_Cdvd_Request,
                                   H_Cdvd_IsFileLoaded,
                                   H_Cdvd_ArchiveGetFile,
                                   H_Cdvd_Destroy,
                                   func_00112420,
                                   H_Maestro_00111f30,
                                   func_001124b0,
                                   own_texture_request,
                                   camp_picture::take_result,
                                   qzsg_SgTextureDestroy,
                                   H_Maestro_CreateTask,
                                   H_Maestro_FinishedInit,
                                   H_Maestro_RequestDraw,
                                   H_Maestro_00111f20,
                                   H_Maestro_00111cb0,
                                   H_Maestro_SetAlphaMult,
                                   jqws_active,
                                   camp_one_shot::sprite,
                                   camp_one_shot::tinted,
                                   camp_one_shot::rotated,
                                   func_001140d0,
                                   frFontDrawText,
                                   frFontDrawTextWidthScaled,
                                   nmHelpMessageDraw,
                                   datGetItemName,
                                   h_campDrawSpriteNumber,
                                   h_campStatusDrawTransition,
                                   h_campStatusDrawSteady,
                                   h_campStatusDrawEntering,
                                   h_campSemblanDispCtlDraw,
                                   h_campSemblanCreateDispCtlFreeTask};
// Outside calls for sound, files, clips and drawing go through this pointer. It is never null,
// because h_campUseFrStatusServices falls back to kOwn.
const CampFrStatusServices* sv = &kOwn;

constexpr uint32_t kDispPriority = 100, kChildPriority = 6335, kPagePriority = 6334, kClipPriority = 6333;
constexpr int32_t kTextureLine = 1036;
constexpr float kScale = 100.0f;
// kEnd is the default last frame of a slot transition, and kSlots is the number of slots allocated
// for each array. kListPage must agree with the five rows that the change list draws, or the
// cursor could leave the visible window.
constexpr int32_t kCurve = 2, kFadeIn = 1, kFadeOut = 2, kEnd = 10, kSlots = 10, kListPage = 5;
constexpr int32_t kCueCursor = 0, kCueDecide = 1, kCueBack = 2, kCueClip = 5, kCueExchange = 7;
using camp_row::kWhite;

// Work structures keep tasks and requests as guest addresses, with 0 for none. These helpers turn
// 0 into a null pointer and back, so a stored address can be passed on without a test at each use.
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
HCdvdRequest* request_at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
// The cast is unchecked, so the caller must name the type the task was made with. A null task
// gives null, which is why the callers test the work pointer and not the task.
template <class W>
W* work_of(KwlnTask* task) {
  return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr;
}
template <class W>
W* work_at(GuestAddress a) {
  return work_of<W>(task_at(a));
}
void cue(int32_t n) { sv->cue(0, 0, 0, n); }
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
// Fade runs the opposite way to alpha: fade 0 gives an alpha byte of 255, fade 55 gives 200 and
// fade 255 gives 0. The alpha sits in the lowest byte of the colour.
uint32_t colour_of(int32_t fade) { return kWhite | static_cast<uint8_t>(255 - fade); }
// Sprite sets are numbered from 1 here, while the table of addresses starts at 0. status_set(10)
// therefore reads the word 36 bytes into kCampResources.
GuestAddress status_set(int32_t k) { return qz_guest_read32(kCampResources + 4 * static_cast<uint32_t>(k - 1)); }
using camp_row::trunc;

// A task that a parent waits on has ended: ending, or already gone.
bool ended(GuestAddress task) {
  const int s = kwlnTaskGetState(task_at(task));
  // Mend: a task already destroyed reads as state 0; it has ended too, so no waiter hangs.
  return s == static_cast<int>(kKwlnTaskEnding) || s == 0;
}

template <class Update>
KwlnTask* make(KwlnTask* parent, const char* name, uint32_t priority, uint32_t size, Update update,
               KwlnTaskDestroyFn destroy) {
  return h_campMakeTask(parent, name, priority, size, update, destroy);
}
// Releases just the work block. Anything the work still owns, such as a request or a list, must be
// released before this call.
void free_work(KwlnTask* task) {
  if (void* w = task ? kwlnTaskGetWorkData(task) : nullptr) kwln::sg_free(w);
}

// ---- The flash task's clips ----

constexpr const char* kClips[4] = {"camp/status/anm/if_c_sta_nakama01.anm", "camp/status/anm/if_c_sta_nakama07.anm",
                                   "camp/status/anm/if_c_sta_nakama09.anm", "camp/status/anm/if_c_equ_trade01.anm"};
// Turns a ten-frame counter into an alpha: 10 gives 1.0 and 3 gives 0.3. The division goes through
// the console float helper instead of the plain operator.
float tenth(int32_t counter) { return qzpc_ee_div(static_cast<float>(counter), 10.0f); }
void clip_alpha(GuestAddress clip, float alpha) {
  if (KwlnTask* c = task_at(clip)) sv->clip_alpha(c, alpha);
}
// Takes the address of the field so that the stored handle is cleared together with the task. A
// later fade or a second call then finds 0 and does nothing.
void end_clip(GuestAddress* clip) {
  if (KwlnTask* c = task_at(*clip)) kwlnTaskDestroyWithHierarchy(c);
  *clip = 0;
}
KwlnTask* flash_task() { return task_at(qz_guest_read32(kFrStatusFlashWord)); }
// Does nothing once the flash task has gone, because its destroy function clears the shared word.
// Pages may therefore ask for a mode without checking first.
void flash_request(int32_t mode) {
  if (KwlnTask* f = flash_task()) FUN_001685e0(f, mode);
}

// ---- Stat panel controls ----

void make_controls(KwlnTask* root, int32_t member) {
  KwlnTask* p = h_campCreatePcKaniControlTask(root);
  if (p) work_of<CampPcKaniWork>(p)->member = static_cast<uint16_t>(member);
  gCampPcKaniControlTask = g(p);
  KwlnTask* s = h_campSemblanCreateKaniControlTask(root, datSemblanGetByPcId(member));
  if (s) work_of<CampSemblanKaniWork>(s)->member = static_cast<int16_t>(member);
  gCampSemblanKaniControlTask = g(s);
}
void member_control(int32_t mode) { h_campRequestMenuTransition(task_at(gCampPcKaniControlTask), mode); }
void semblan_control(int32_t mode) { FUN_00122710(task_at(gCampSemblanKaniControlTask), mode); }

// ---- Roots ----

// The fields both roots share, at the same offsets up to the page task.
struct RootView {
  // These are pointers into the root's live work, so the helpers below can change either kind of
  // root. A view is built afresh in each update and must not be kept after it.
  int32_t* state;
  int32_t* page;
  int32_t* bgCounter;
  GuestAddress* pageTask;
  float *bgX, *bgY;
  int32_t* shown;
};

// Steady is passed as 0, so the page comes in through its 20-step counter. The party value decides
// whether the page also answers L1 and R1.
KwlnTask* new_semblan_page(KwlnTask* root, int32_t member, int16_t party) {
  return h_campFrStatusCreateSemblanDrawTask(root, kPagePriority, 0, static_cast<int16_t>(member), 0, party);
}
bool page_is_semblan(const RootView& r) { return *r.page == 1; }

// Page results read in state 2; returns the result acted on (0 none).
int32_t read_result(const RootView& r) {
  // Neither page clears its result after it is read. The root must therefore leave state 2 in the
  // same update that acts on a result, or it would act on it again in the next frame.
  KwlnTask* page = task_at(*r.pageTask);
  return page_is_semblan(r) ? FUN_00167f30(page) : FUN_00166c00(page);
}
// Asks the current page to end; the page then plays its own exit and ends itself. For the member
// page, close picks the fade in place and otherwise the page slides out to the left. The Semblan
// page has one exit for both cases.
void make_page_leave(const RootView& r, bool close) {
  KwlnTask* page = task_at(*r.pageTask);
  if (page_is_semblan(r)) FUN_00167ef0(page);
  else if (close) FUN_00166c30(page);
  else FUN_00166c50(page);
}
// Swaps the member page and the Semblan page. The old page is only told to leave and goes on
// playing its exit while the new one is already being made, so both live for a while. From here on
// the root follows just the new page.
void toggle(KwlnTask* root, const RootView& r, int32_t member, int32_t partyMode, int16_t party) {
  KwlnTask* page = task_at(*r.pageTask);
  if (page_is_semblan(r)) {
    // The exit has to be started before pageTask is overwritten below, since that field is the
    // root's only handle to the old page.
    FUN_00167f10(page);
    *r.page = 0;
    *r.pageTask = g(h_campFrStatusCreatePartyStatusDrawTask(root, kPagePriority, member, partyMode, 1));
  } else {
    // State 6 is the slide to the left. The member page made in the other branch gets reentry 1
    // and so comes back in from that same side.
    if (auto* w = work_of<PartyStatusDrawWork>(page)) w->state = 6;
    *r.page = 1;
    *r.pageTask = g(new_semblan_page(root, member, party));
  }
}
void draw_background(const RootView& r) {
  // The background's fade counter and scroll advance inside the draw call, so both stand still
  // while shown is 0.
  if (*r.shown) h_campFrStatusDrawBackground(r.bgCounter, r.bgX, *r.bgY);
}
// States 1 (wait for the first clip) and 5 (wait for the page to end) of both roots.
bool common_state(const RootView& r) {
  // The flash mode leaves 0 when the member page has finished loading and asks for mode 1. Until
  // then the root draws no background. Clearing the counter here starts the background's fade-in
  // at that moment. State 5 is handled in each root's own switch, and the callers ignore the
  // return value.
  if (*r.state == 1) {
    if (FUN_001685d0(flash_task()) != 0) *r.bgCounter = 0, *r.shown = 1, *r.state = 2;
    return true;
  }
  return false;
}

RootView view(FrStatusRootWork* w) {
  return {&w->state, &w->page, &w->bgCounter, &w->pageTask, &w->bgX, &w->bgY, &w->shown};
}
RootView view(PartyStatusRootWork* w) {
  return {&w->state, &w->page, &w->bgCounter, &w->pageTask, &w->bgX, &w->bgY, &w->shown};
}

// ---- Member page ----

MixTransition* slots(GuestAddress a) { return a ? qz_guest_ptr<MixTransition>(a) : nullptr; }
// Starts one slot on a move and a fade together. Equal from and to positions give a pure fade. The
// first and last frames let a caller stagger several slots, and a null slot is ignored.
void start(MixTransition* s, int32_t fade, MixVec2 from, MixVec2 to, int32_t first = 0, int32_t last = kEnd) {
  if (s) h_sbnmixefcStartTransition(s, 0, kCurve, fade, from, to, 0, 0, kScale, first, last);
}
float x0() { return sv->widescreen() ? 408.0f : 188.0f; }
float x7() { return sv->widescreen() ? 432.0f : 358.0f; }
// Resting positions of the member page's elements. The default case serves the four equipment
// rows, elements 2 to 5, which are 36 apart: element 2 rests at y 47 and element 5 at 155.
MixVec2 shown_at(int32_t e) {
  switch (e) {
    case 0: return {x0(), 0.0f};
    case 6: return {400.0f, 0.0f};
    case 7: return {x7(), 36.0f};
    case 8: return {0.0f, 415.0f};
    default: return {15.0f, 47.0f + 36.0f * static_cast<float>(e - 2)};
  }
}
// Slots 1 and 9 of the ten are not used by this page.
constexpr int32_t kPageElements[8] = {0, 2, 3, 4, 5, 6, 7, 8};

// Brings the page in. A first opening rises from 300 below, while a page reached by paging or from
// the Semblan page slides in from 300 to the left. Element 6 stays in place and just fades.
void entry_set(PartyStatusDrawWork* w) {
  MixTransition* a = slots(w->pageSlots);
  if (!a) return;
  for (int32_t e : kPageElements) {
    const MixVec2 to = shown_at(e);
    MixVec2 from = to;
    if (e != 6) {
      if (w->reentry) from.x -= 300.0f;
      else from.y += 300.0f;
    }
    // The rows start two frames apart: element 2 runs frames 0 to 10, element 3 runs 2 to 12 and
    // element 5 runs 6 to 16. Input waits for the last of them.
    const bool row = e >= 2 && e <= 5;
    start(&a[e], kFadeIn, from, to, row ? 2 * (e - 2) : 0, row ? 2 * (e - 2) + kEnd : kEnd);
  }
}
// Sends the elements 300 to the left while they fade out, without the stagger used on entry.
// Element 6 again fades where it is.
void leave_set(PartyStatusDrawWork* w) {
  MixTransition* a = slots(w->pageSlots);
  if (!a) return;
  for (int32_t e : kPageElements) {
    // Drawing element 0 scrolls its target height, so the exit must start from the height it has
    // reached. Taking y from shown_at would make the tall picture jump back to 0.
    const MixVec2 from = e == 0 ? MixVec2{x0(), a[0].to.y} : shown_at(e);
    MixVec2 to = from;
    if (e != 6) to.x -= 300.0f;
    start(&a[e], kFadeOut, from, to);
  }
}
// Fades one array without moving it, used for closing the page and for changing between the page
// and the equipment list. The list flag chooses which layout the slots belong to.
void in_place_set(GuestAddress array, int32_t fade, bool list) {
  MixTransition* a = slots(array);
  if (!a) return;
  if (!list) {
    // Element 0 is left out, so the tall picture's transition is not restarted and its scrolled
    // height is kept.
    for (int32_t e = 2; e <= 8; ++e) start(&a[e], fade, shown_at(e), shown_at(e));
    return;
  }
  constexpr MixVec2 kList[8] = {{19, 36}, {419, 37}, {0, 60}, {117, 108}, {484, 364}, {0, 0}, {182, 242}, {28, 421}};
  // Index 5 is skipped: its entry in the table is a filler that keeps the other positions at their
  // slot numbers, and the list drawer has no case for it.
  for (int32_t e : {0, 1, 2, 3, 4, 6, 7}) start(&a[e], fade, kList[e], kList[e]);
}

// Steps every active slot and draws those it reports visible.
void step_and_draw(PartyStatusDrawWork* w, GuestAddress array, bool list) {
  // The slot's index is also the element number given to the drawer. States that wait on
  // all_finished must call this each frame, because the stepping is what moves the counters
  // towards their end frames.
  MixTransition* a = slots(array);
  if (!a) return;
  for (int32_t i = 0; i < kSlots; ++i) {
    if (!a[i].active) continue;
    if (!h_sbnmixefcStepTransition(&a[i])) continue;
    if (list) h_campDrawFrStatusChangeListRecord(&a[i], i, w);
    else h_campDrawFrStatusEquipmentRecord(&a[i], i, w);
  }
}
// Inactive slots are ignored, and an array that was never allocated counts as finished, so a page
// without slots can still move on and end.
bool all_finished(GuestAddress array) {
  const MixTransition* a = slots(array);
  if (!a) return true;
  for (int32_t i = 0; i < kSlots; ++i)
    if (a[i].active && a[i].counter != a[i].endFrame) return false;
  return true;
}
void parent_shown(KwlnTask* page, int32_t shown) {
  // The member page writes its parent's background shown flag (byte 44 of the member status root).
  KwlnTask* parent = page ? task_at(page->parent) : nullptr;
  // The cast fits just the member status root. Calls come from states 9 and 13, which are reached
  // only when partyMode is 0, so the parent is that kind of root. Calling this under a party root
  // would write through the wrong work type.
  if (auto* r = work_of<FrStatusRootWork>(parent)) r->shown = shown;
}

// Handles at most one action a frame, tested in the order Cross, Circle, Right, then the cursor or
// the paging buttons. A result is left together with state 8 for the root to read: -1 closes, 1
// opens the Semblan page, 2 and 3 page to the next and previous member.
void member_page_input(PartyStatusDrawWork* w) {
  const HPadRecord& p = pad();
  const uint16_t fresh = p.pressed, repeat = p.repeat, stick = p.dirRepeat, stickFresh = p.dirPressed;
  const bool member = w->partyMode == 0;
  if (fresh & kPadCross) {
    // Changing equipment is offered just in the one-member panel. In the party panel Cross has no
    // effect of its own but still ends the input for this frame.
    if (member) cue(kCueDecide), w->state = 9;
    return;
  }
  if (fresh & kPadCircle) {
    cue(kCueBack), w->result = -1, w->state = 8;
    return;
  }
  if ((repeat | stick) & kPadRight) {
    cue(kCueCursor), w->result = 1, w->state = 8;
    return;
  }
  if (member) {
    if ((repeat | stick) & kPadUp) {
      // Holding the button moves the cursor by repeats but stops at the end; wrapping needs a new
      // press. Held Up goes 2, 1, 0 and stays there, and the next fresh press goes to 3. Down
      // mirrors this at 3.
      if (w->cursor > 0) cue(kCueCursor), --w->cursor;
      else if ((fresh | stickFresh) & kPadUp) cue(kCueCursor), w->cursor = 3;
      return;
    }
    if ((repeat | stick) & kPadDown) {
      if (w->cursor < 3) cue(kCueCursor), ++w->cursor;
      else if ((fresh | stickFresh) & kPadDown) cue(kCueCursor), w->cursor = 0;
      return;
    }
    return;
  }
  // The paging buttons are read from the repeat field, so holding one can go on turning pages,
  // once for each page that has finished coming in.
  if (repeat & kPadL1) cue(kCueCursor), w->result = 3, w->state = 8;
  else if (repeat & kPadR1) cue(kCueCursor), w->result = 2, w->state = 8;
}

// Runs while the list is fully shown. Circle and Cross both lead to state 12, which closes the
// list, and the cursor moves only in a frame where neither was pressed.
void change_list_input(PartyStatusDrawWork* w) {
  CampEquipList* l = w->list ? qz_guest_ptr<CampEquipList>(w->list) : nullptr;
  const uint16_t fresh = pad().pressed;
  if (fresh & kPadCircle) {
    cue(kCueBack), w->state = 12;
    return;
  }
  if (fresh & kPadCross) {
    cue(kCueExchange);
    // The chosen row is the window's first row plus the cursor's place in it: top 3 with cursor 1
    // is row 4. Row 0 closes the list without an exchange, as does any row at or beyond the count.
    const int32_t row = l ? l->topRow + l->cursorRow : 0;
    if (row > 0 && row < l->count) {
      const int32_t d = static_cast<int16_t>(datGetEquipmentIdx(w->member, w->cursor));
      const int32_t bag = l->rows[row].source;
      // Mend: a slot that names no entry of the member, or a row without a bag entry, exchanges nothing.
      if (d >= 0 && d < 4 && bag >= 0 && bag < 300) h_campTradeExchangeEquipment(w->member, d, bag);
    }
    w->state = 12;
    return;
  }
  if (l) h_campUpdatePagedCursor(l->count, kListPage, &l->topRow, &l->cursorRow);
}

// Called twice for a page. At creation it starts the archive request; in the page's state 0 the
// request is already set, so that call serves only to build the texture name again, which is not
// stored in the work.
void request_member_files(PartyStatusDrawWork* w, char (&texture)[256]) {
  char archive[256];
  const uint32_t mode = datGetScenarioMode();
  const int32_t m = w->member;
  // With a non-zero scenario mode, members 1 and 3 share one pair of files and member 9 has its
  // own pair. Anyone else, and everyone in mode 0, uses the numbered files, so member 5 loads
  // camp_fr05.pak.
  if (mode != 0 && (m == 1 || m == 3)) {
    std::strcpy(archive, "camp/AGS_camp_fr03.pak");
    std::strcpy(texture, "camp/chara/AGS_i_camp_hum_blue_03.tmx");
  } else if (mode != 0 && m == 9) {
    qzpf_snprintf(archive, sizeof archive, "camp/AGS_camp_fr%02d.pak", 1, 9);
    qzpf_snprintf(texture, sizeof texture, "camp/chara/AGS_i_camp_hum_blue_%02d.tmx", 1, 9);
  } else {
    qzpf_snprintf(archive, sizeof archive, "camp/camp_fr%02d.pak", 1, m);
    qzpf_snprintf(texture, sizeof texture, "camp/chara/i_camp_hum_blue_%02d.tmx", 1, m);
  }
  if (w->request == 0) w->request = g(sv->request(archive, 1));
}

void item_name(char (&buffer)[256], int32_t id, int32_t rank) {
  camp_row::format_name(buffer, sv->item_name(id, rank & 0xFF));
}
void number(int32_t set, float x, float y, float s, uint8_t r, uint8_t gr, uint8_t b, int32_t fade, int32_t v) {
  sv->number(H_Maestro_001120a0(set), 11, x, y, static_cast<int32_t>(s), r, gr, b,
                         static_cast<uint8_t>(fade), v, 3);
}
// Each equipment type has two neighbouring icons: index 3 gives sprite 6, or 7 when plain. The
// callers draw the first with a tint and the plain one as it is.
uint32_t type_icon(uint32_t type, bool plain) {
  return static_cast<uint32_t>(2 * h_campGetEquipmentTypeIconIndex(type) + (plain ? 1 : 0));
}

// Draws one of the four equipment rows. Row 0 shows attack and accuracy, row 1 defense, row 2
// evasion and row 3 just its name. The cursor's row uses a second set of sprites and colours.
void equipment_row(const MixTransition* slot, int32_t i, const PartyStatusDrawWork* w) {
  const float x = slot->pos.x, y = slot->pos.y, s = slot->depth;
  const int32_t f = slot->fadeLevel;
  // The party panel has no cursor, so none of its rows is highlighted.
  const bool high = w->partyMode == 0 && w->cursor == i;
  const int32_t m = w->member;
  // The index is narrowed to signed 16 bits, so a value such as 0xFFFF becomes -1 and fails the
  // range test on the next line.
  const int32_t d = static_cast<int16_t>(datGetEquipmentIdx(m, i));
  const bool has = d >= 0 && d < 4;  // Choice: an empty slot draws its frame only
  sv->sprite(status_set(10), 36, x - 15.0f, y + 4.0f, f, s);
  if (high) sv->sprite(status_set(10), 42, x - 15.0f, y - 3.0f, f, s);
  if (!has) return;
  const uint32_t type = datGetEquipmentType(m, d);
  if (high) sv->tinted(status_set(1), static_cast<int32_t>(type_icon(type, false)), x, y, f, 32, 67, 120, s);
  else sv->sprite(status_set(1), static_cast<int32_t>(type_icon(type, true)), x, y, f, s);
  char name[256];
  item_name(name, datGetEquipmentId(m, d), datGetEquipmentRank(m, d));
  sv->text_scaled(trunc(x + 40.0f), trunc(y + 11.0f), s, colour_of(f), high ? 10 : 6, 1, name, 0x10, 118);
  if (i == 3) return;
  const int32_t label = i == 0 ? 32 : i == 1 ? 34 : 35;
  // A highlighted label lies six sprites after its normal form: 32 becomes 38, 34 becomes 40 and
  // 35 becomes 41. The accuracy label below keeps the same distance with 33 and 39.
  sv->sprite(status_set(10), label + (high ? 6 : 0), x + 247.0f, y + 7.0f, f, s);
  const int32_t first = i == 0 ? datGetEquipmentAttack(m, d) : i == 1 ? datGetEquipmentDefense(m, d)
                                                                      : datGetEquipmentEvasion(m, d);
  number(high ? 2 : 1, x + 284.0f, y + 14.0f, s, 255, 255, 255, f, first);
  if (i != 0) return;
  sv->sprite(status_set(10), high ? 39 : 33, x + 348.0f, y + 7.0f, f, s);
  number(high ? 2 : 1, x + 385.0f, y + 14.0f, s, 255, 255, 255, f, datGetEquipmentAccuracy(m, d));
}

// One value of a candidate row compared with the member's current piece.
void compared(const PartyStatusDrawWork* w, int32_t v, int32_t current, float vx, float vy, bool high, float s,
              int32_t f) {
  // Equal values get no mark. Against a current value of 100 on the highlighted row, 120 draws
  // sprite 30 and a tinted number, while 80 draws sprite 32 and a white one. The early return
  // keeps the better value from being drawn a second time in white.
  if (v > current) {
    sv->sprite(w->setB, high ? 30 : 31, vx + 49.0f, vy - 3.0f, f, s);
    if (high) return number(1, vx, vy, s, 243, 179, 189, f, v);
  } else if (v < current) {
    sv->sprite(w->setB, high ? 32 : 33, vx + 49.0f, vy - 3.0f, f, s);
  }
  number(high ? 1 : 2, vx, vy, s, 255, 255, 255, f, v);
}

}  // namespace

// The table is kept by pointer and not copied, so it must outlive its use here. Null restores the
// module's own services.
void h_campUseFrStatusServices(const CampFrStatusServices* services) { sv = services ? services : &kOwn; }

// ---- Script commands ----

namespace {
// Starts a panel and leaves its display task in the shared word that the wait command polls. Kind
// 0 is the one-member panel and kind 1 the party panel. The command itself returns 1 on each path,
// so waiting is left to the separate command.
int32_t open_panel(int32_t kind) {
  const int16_t member = static_cast<int16_t>(scrGetIntPara(0));
  // Mend: the member panel of an id outside 2 to 10 would read and exchange records outside the
  // party's; no panel opens and the wait returns at once.
  if (kind == 0 && (member < 2 || member > 10)) {
    qzpf_printf("OPEN_MEMBER_STATUS: member %d is not 2 to 10; no panel\n", 1, static_cast<int32_t>(member));
    qz_guest_write32(kFrStatusDispWord, 0);
    return 1;
  }
  KwlnTask* t = make(nullptr, "H_FRStatusDisp", kDispPriority, sizeof(FrStatusDispWork),
                     h_campFrStatusUpdateFrStatusDispTask, h_campFrStatusDestroyFrStatusDispTask);
  if (auto* w = work_of<FrStatusDispWork>(t)) w->member = member, w->kind = kind;
  qz_guest_write32(kFrStatusDispWord, g(t));
  return 1;
}
}  // namespace

int32_t h_campFrStatusScrCmd_OPEN_MEMBER_STATUS() { return open_panel(0); }
int32_t h_campFrStatusScrCmd_OPEN_PARTY_STATUS() { return open_panel(1); }
// Gives 0 while the display task is alive and 1 once it has ended. The word is cleared at that
// point, so the address of a finished task is not looked at again.
int32_t h_campFrStatusScrCmd_WAIT_STATUS_CLOSED() {
  const GuestAddress t = qz_guest_read32(kFrStatusDispWord);
  // Mend: with no panel made (or one already gone) the script goes on instead of waiting for ever.
  if (!ended(t)) return 0;
  qz_guest_write32(kFrStatusDispWord, 0);
  return 1;
}
// In the signature string the first letter is the result and the others are the arguments, so a
// change to a function's parameters has to be made here too.
QZ_NATIVE(0x168040, h_campFrStatusScrCmd_OPEN_MEMBER_STATUS, "i");
QZ_NATIVE(0x168100, h_campFrStatusScrCmd_OPEN_PARTY_STATUS, "i");
QZ_NATIVE(0x1681D0, h_campFrStatusScrCmd_WAIT_STATUS_CLOSED, "i");
QZ_PATCH(0x7B9C50, h_campFrStatusScrCmd_OPEN_MEMBER_STATUS, "i");  // command 308
QZ_PATCH(0x7B9C58, h_campFrStatusScrCmd_OPEN_PARTY_STATUS, "i");   // command 309
QZ_PATCH(0x7B9C60, h_campFrStatusScrCmd_WAIT_STATUS_CLOSED, "i");  // command 310

// ---- Display task ----

static GuestAddress disp_update(KwlnTask* task) {
  // The panel's life in three steps: start the loads, wait for them and make the root, then wait
  // for the root to end. Returning -1 ends this task, which is what the script's wait command
  // looks for.
  auto* w = work_of<FrStatusDispWork>(task);
  if (!w) return 0;
  switch (w->state) {
    case 0: {
      // The flag is raised before anything is loaded and lowered in the destroy function, so it
      // covers the panel's whole life.
      datSetFlag(kCampFlagMenuOpen, 1);
      KwlnTask* setup = nullptr;
      // The set-up task is shared through a global. If one already exists no second one is made,
      // setupTask stays 0, and state 1 waits on the shared one instead.
      if (qz_guest_read32(kCampSprSetupTask) == 0) {
        setup = make(task, "H_CampStatusSprSetupFile", kChildPriority, sizeof(CampSprSetupWork),
                     h_campUpdateSpriteSetupTask, h_campDestroySpriteSetupTask);
        if (setup) {
          qz_guest_write32(kCampSprSetupTask, g(setup));
          work_of<CampSprSetupWork>(setup)->archive = g(sv->request("camp/camp_status.pak", 1));
        }
      }
      w->setupTask = g(setup);
      KwlnTask* flash = h_campFrStatusCreateFrStatusFlashDrawTask(task, kChildPriority);
      // The child field is used twice: it holds the flash task while loading and the root
      // afterwards. The shared word keeps the flash reachable after that change.
      w->child = g(flash);
      qz_guest_write32(kFrStatusFlashWord, g(flash));
      w->state = 1;
      return 0;
    }
    case 1: {
      // A missing task counts as ready in both tests, so a set-up or flash task that could not be
      // made does not hold the panel back.
      const auto* s = work_at<CampSprSetupWork>(qz_guest_read32(kCampSprSetupTask));
      if (s && s->state != kCampSetupDone) return 0;
      const auto* f = work_at<FrStatusFlashWork>(w->child);
      if (f && f->state != 2) return 0;
      // The root comes last because its pages draw from the shared sprite sets and ask the flash
      // task for clips, which needs that task idle in state 2 with its archive loaded.
      KwlnTask* root =
          w->kind == 0 ? make(task, "H_CampFrStatusRoot", kPagePriority, sizeof(FrStatusRootWork),
                              h_campSystemUpdateFrStatusRootTask, h_campSystemDestroyFrStatusRootTask)
                       : make(task, "H_CampPartyStatusRoot", kPagePriority, sizeof(PartyStatusRootWork),
                              h_campFrStatusUpdatePartyStatusRootTask, h_campFrStatusDestroyPartyStatusRootTask);
      // The member id has to be in place before the root's first update, where the member root
      // builds its controls and first page from it. The party root gathers its own members from
      // flags.
      if (root) reinterpret_cast<int32_t*>(kwlnTaskGetWorkData(root))[3] = w->member;
      w->child = g(root);
      w->state = 2;
      // Mend: a root that could not be made closes the panel instead of leaving the script waiting.
      return root ? 0 : static_cast<GuestAddress>(-1);
    }
    default: return ended(w->child) ? static_cast<GuestAddress>(-1) : 0;
  }
}

// The word naming the display task is not cleared here; the wait command does that after it has
// seen the end.
void h_campFrStatusDestroyFrStatusDispTask(KwlnTask* task) {
  qz_guest_write32(kFrStatusFlashWord, 0);
  datSetFlag(kCampFlagMenuOpen, 0);
  free_work(task);
}
void* h_campFrStatusUpdateFrStatusDispTask(KwlnTask* task) { return h_campTaskResult(disp_update(task)); }
QZ_NATIVE(0x1675E0, h_campFrStatusUpdateFrStatusDispTask, "pp");
// Departure: "vp" for "ip": a task destroy is given no result and the kernel reads none.
QZ_NATIVE(0x1678E0, h_campFrStatusDestroyFrStatusDispTask, "vp");

// ---- Member status root ----

static GuestAddress member_root_update(KwlnTask* task) {
  // State 0 builds the controls and the first page, 1 waits for the flash, 2 reads the page, 3
  // swaps pages and 5 waits for the page's exit. Swapping returns to state 2, so the player can go
  // back and forth freely.
  auto* w = work_of<FrStatusRootWork>(task);
  if (!w) return 0;
  const RootView r = view(w);
  const int32_t member = static_cast<int16_t>(w->member);
  GuestAddress result = 0;
  switch (w->state) {
    case 0:
      make_controls(task, member);
      w->page = 0;
      w->pageTask = g(h_campFrStatusCreatePartyStatusDrawTask(task, kPagePriority, member, 0, 0));
      w->bgX = 320.0f, w->bgY = 0.0f;
      w->state = 1;
      break;
    case 1: common_state(r); break;
    case 2:
      switch (read_result(r)) {
        case 1: w->state = 3; break;
        case -1:
          // Closing starts the page's exit, the flash's fade-out and the end of the background in
          // one frame. The root then waits for the page alone; the flash task ends itself after
          // its own fade.
          make_page_leave(r, true);
          flash_request(3);
          w->shown = 0;
          w->state = 5;
          break;
        default: break;
      }
      break;
    case 3:
      toggle(task, r, member, 0, 0);
      w->state = 2;
      break;
    case 5:
      if (ended(w->pageTask)) result = static_cast<GuestAddress>(-1);
      break;
    default: break;
  }
  // Drawn after the switch, so a change of shown takes effect in the same frame.
  draw_background(r);
  return result;
}
void h_campSystemDestroyFrStatusRootTask(KwlnTask* task) { free_work(task); }
void* h_campSystemUpdateFrStatusRootTask(KwlnTask* task) { return h_campTaskResult(member_root_update(task)); }
QZ_NATIVE(0x1618A0, h_campSystemUpdateFrStatusRootTask, "pp");
// Departure: "vp" for "ip": a task destroy is given no result and the kernel reads none.
QZ_NATIVE(0x161D60, h_campSystemDestroyFrStatusRootTask, "vp");

// ---- Party status root ----

static GuestAddress party_root_update(KwlnTask* task) {
  auto* w = work_of<PartyStatusRootWork>(task);
  if (!w) return 0;
  const RootView r = view(w);
  // Count and member are read before the switch. State 0 therefore cannot use them, as it is still
  // building the list, and takes party[0] directly. State 6 runs in a later frame than the change
  // of index and so sees the new member.
  const int32_t count = w->count;
  const int32_t member = w->party[w->index >= 0 && w->index < 10 ? w->index : 0];
  GuestAddress result = 0;
  switch (w->state) {
    case 0: {
      // Flags 322 to 330 stand for these members in this order, so 322 gives member 2 and 330
      // gives member 6. The table sets the paging order, and its length must match the loop below.
      constexpr int16_t kMembers[9] = {2, 3, 4, 5, 7, 8, 9, 10, 6};
      w->count = 0;
      for (int32_t k = 0; k < 9; ++k)
        if (datGetFlag(322 + k)) w->party[w->count++] = kMembers[k];
      w->index = 0;
      make_controls(task, w->party[0]);
      w->page = 0;
      w->pageTask = g(h_campFrStatusCreatePartyStatusDrawTask(task, kPagePriority, w->party[0], 1, 0));
      w->bgX = 320.0f, w->bgY = 0.0f;
      w->state = 1;
      break;
    }
    case 1: common_state(r); break;
    case 2: {
      const int32_t res = read_result(r);
      if (res == 1) {
        w->state = 3;
      } else if (res == -1) {
        make_page_leave(r, true);
        flash_request(3);
        w->shown = 0;
        w->state = 5;
      } else if (res == 2 || res == 3) {
        make_page_leave(r, false);
        // Choice: an empty party list keeps index 0.
        if (count > 0) w->index = static_cast<int16_t>(res == 2 ? (w->index + 1) % count : (w->index + count - 1) % count);
        w->state = 6;
      }
      break;
    }
    case 3:
      toggle(task, r, member, 1, 1);
      w->state = 2;
      break;
    case 5:
      if (ended(w->pageTask)) result = static_cast<GuestAddress>(-1);
      break;
    case 6:
      // The new member's page is made only after the old one has ended, because the controls the
      // old page uses are replaced here.
      if (!ended(w->pageTask)) break;
      // The globals are the handles to the old controls and make_controls overwrites them, so the
      // old pair must be destroyed first or it would stay alive beside the new one.
      if (KwlnTask* p = task_at(gCampPcKaniControlTask)) kwlnTaskDestroyWithHierarchy(p);
      if (KwlnTask* s = task_at(gCampSemblanKaniControlTask)) kwlnTaskDestroyWithHierarchy(s);
      make_controls(task, member);
      // Paging lands on the member page even when it began on the Semblan page. The state goes
      // straight to 2, since the background is already up and there is no first clip to wait for.
      w->page = 0;
      w->pageTask = g(h_campFrStatusCreatePartyStatusDrawTask(task, kPagePriority, member, 1, 1));
      w->changed = 30;
      w->state = 2;
      break;
    default: break;
  }
  draw_background(r);
  return result;
}
void h_campFrStatusDestroyPartyStatusRootTask(KwlnTask* task) { free_work(task); }
void* h_campFrStatusUpdatePartyStatusRootTask(KwlnTask* task) { return h_campTaskResult(party_root_update(task)); }
QZ_NATIVE(0x166C70, h_campFrStatusUpdatePartyStatusRootTask, "pp");
// Departure: "vp" for "ip": a task destroy is given no result and the kernel reads none.
QZ_NATIVE(0x1675B0, h_campFrStatusDestroyPartyStatusRootTask, "vp");

// Draws and advances the scrolling background in one call, so it must run once a frame to keep its
// speed. The counter stops at 10: at 1 the fade is 255 - 25 = 230, and at 10 it is 0, fully shown.
void h_campFrStatusDrawBackground(int32_t* counter, float* x, float y) {
  *counter = *counter + 1 > 10 ? 10 : *counter + 1;
  const int32_t fade = 255 - *counter * 255 / 10;
  sv->sprite(status_set(12), 0, *x, y, fade, kScale);
  // Once the picture has moved past the left edge a second copy follows 640 to its right: x -200
  // is joined by one at 440. The wrap below adds the same 640, so the seam does not jump.
  if (*x < 0.0f) sv->sprite(status_set(12), 0, *x + 640.0f, y, fade, kScale);
  *x -= 1.0f;
  if (*x < -640.0f) *x += 640.0f;
}

// ---- Root operations ----

int32_t FUN_001685e0(KwlnTask* flash, int32_t mode) {
  // Turns a change of mode into work for the flash task. Mode is the look asked for last, while
  // state is the step now running. Going 0 to 1 plays clip 0, 1 to 2 clip 1, 2 to 1 clip 2 and 1
  // to 4 clip 3. Asking for mode 1 again in mode 1 plays nothing, so paging between members does
  // not replay the opening.
  auto* f = work_of<FrStatusFlashWork>(flash);
  if (!f) return 0;
  const auto clip = [&](int32_t n) { f->clip = n, f->state = 3; };
  const auto fade = [&](int32_t state) { f->counter = 10, f->state = state; };
  switch (f->mode) {
    case 0:
      // Before the opening clip, requests other than mode 1 are ignored and the mode stays 0,
      // which also keeps the root waiting in its state 1.
      if (mode == 1) clip(0), f->mode = 1;
      break;
    case 1:
      if (mode == 2) clip(1);
      else if (mode == 3) fade(6);
      else if (mode == 4) clip(3);
      f->mode = mode;
      break;
    case 2:
      if (mode == 1) clip(2);
      else if (mode == 3) fade(6);
      f->mode = mode;
      break;
    // Mode 3 is the closing fade and is final, so a late request from a page cannot start a clip
    // again.
    case 3: break;
    default:
      // Reached from mode 4, the equipment list's look. It fades back to the clip kept underneath
      // instead of loading a new one.
      fade(7);
      f->mode = mode;
      break;
  }
  return f->mode;
}
int32_t FUN_001685d0(KwlnTask* flash) {
  const auto* f = work_of<FrStatusFlashWork>(flash);
  return f ? f->mode : 0;
}
int32_t FUN_001685b0(KwlnTask* flash) {
  const auto* f = work_of<FrStatusFlashWork>(flash);
  return f && f->state == 2 ? 1 : 0;
}
// The result field keeps its old value in other states, so it counts only in state 8, where the
// page holds still for its root.
int32_t FUN_00166c00(KwlnTask* page) {
  const auto* w = work_of<PartyStatusDrawWork>(page);
  return w && w->state == 8 ? w->result : 0;
}
int32_t FUN_00166c30(KwlnTask* page) {
  if (auto* w = work_of<PartyStatusDrawWork>(page)) w->state = 4;
  return 0;
}
int32_t FUN_00166c50(KwlnTask* page) {
  if (auto* w = work_of<PartyStatusDrawWork>(page)) w->state = 6;
  return 0;
}
int32_t FUN_00167f30(KwlnTask* page) {
  const auto* w = work_of<FrStatusSemblanDrawWork>(page);
  return w ? w->result : 0;
}
int32_t FUN_00167ef0(KwlnTask* page) {
  if (auto* w = work_of<FrStatusSemblanDrawWork>(page)) w->leave = 255, w->state = 3;
  return 0;
}
int32_t FUN_00167f10(KwlnTask* page) {
  if (auto* w = work_of<FrStatusSemblanDrawWork>(page)) w->counter = 0, w->state = 4;
  return 0;
}
QZ_NATIVE(0x1685E0, FUN_001685e0, "ipi");
QZ_NATIVE(0x1685D0, FUN_001685d0, "ip");
QZ_NATIVE(0x1685B0, FUN_001685b0, "ip");
QZ_NATIVE(0x166C00, FUN_00166c00, "ip");
QZ_NATIVE(0x166C30, FUN_00166c30, "ip");
QZ_NATIVE(0x166C50, FUN_00166c50, "ip");
QZ_NATIVE(0x167F30, FUN_00167f30, "ip");
QZ_NATIVE(0x167EF0, FUN_00167ef0, "ip");
QZ_NATIVE(0x167F10, FUN_00167f10, "ip");

// ---- Flash task ----

KwlnTask* h_campFrStatusCreateFrStatusFlashDrawTask(KwlnTask* parent, uint32_t priority) {
  return make(parent, "H_FrStatusFlashDraw", priority, sizeof(FrStatusFlashWork),
              h_campFrStatusUpdateFrStatusFlashDrawTask, h_campFrStatusDestroyFrStatusFlashDrawTask);
}
QZ_NATIVE(0x168770, h_campFrStatusCreateFrStatusFlashDrawTask, "ppi");

// State 2 is the idle state that FUN_001685e0 moves away from. States 3 to 5 make a clip, wait for
// it and play it through; 6 fades out and ends the task; 7 fades from the list's clip back to the
// one beneath. Shown is the clip on display and incoming the one taking over.
static GuestAddress flash_update(KwlnTask* task) {
  auto* f = work_of<FrStatusFlashWork>(task);
  if (!f) return 0;
  switch (f->state) {
    case 0:
      f->request = g(sv->request("camp/anm_status.pak", 1));
      f->state = 1;
      break;
    case 1:
      // Mend: a failed request ends the run in order (the console waited for ever).
      if (f->request && cdvd::loaded_or_stop(request_at(f->request), sv->is_loaded(request_at(f->request))) == 1)
        f->state = 2;
      break;
    case 3:
      // The mask keeps the index inside the four-entry table.
      f->incoming = g(sv->clip_create(task, kClipPriority, kClips[f->clip & 3]));
      f->counter = 0, f->state = 4;
      break;
    case 4:
      // If the clip could not be made there is nothing to wait for or play, and the state moves on
      // at once.
      if (KwlnTask* c = task_at(f->incoming)) {
        if (sv->clip_ready(c) != 1) break;
        cue(kCueClip);
        sv->clip_play(c);
        sv->clip_stop_at_end(c, 1);
      }
      f->state = 5;
      break;
    case 5: {
      // Clip 3 is laid over the shown clip instead of replacing it. The shown clip fades out over
      // ten frames, with counter 3 giving alpha 0.7.
      if (f->clip == 3) {
        f->counter = f->counter + 1 > 10 ? 10 : f->counter + 1;
        clip_alpha(f->shown, 1.0f - tenth(f->counter));
      }
      KwlnTask* c = task_at(f->incoming);
      // Choice: a clip that could not be made counts as played to its end.
      if (c && !sv->clip_at_end(c)) break;
      // After clip 3 both handles are kept, with the shown clip at alpha 0, so that state 7 can
      // bring it back. For the other clips the old one is destroyed only after the new one has
      // played to its end, which leaves no gap between them.
      if (f->clip == 3) {
        clip_alpha(f->shown, 0.0f);
      } else {
        end_clip(&f->shown);
        f->shown = f->incoming;
        f->incoming = 0;
      }
      f->state = 2;
      break;
    }
    case 6:
      // The counter starts at 10 and is lowered first, so the alphas run from 0.9 down to 0.1 and
      // the tenth frame ends the task.
      if (--f->counter <= 0) return static_cast<GuestAddress>(-1);
      clip_alpha(f->shown, tenth(f->counter));
      break;
    case 7:
      // The two alphas add up to 1 during the cross-fade: counter 9 gives 0.9 and 0.1. At the end
      // the list's clip is destroyed and the shown one is set to exactly 1.
      if (--f->counter <= 0) {
        end_clip(&f->incoming);
        clip_alpha(f->shown, 1.0f);
        f->state = 2;
        break;
      }
      clip_alpha(f->incoming, tenth(f->counter));
      clip_alpha(f->shown, 1.0f - tenth(f->counter));
      break;
    default: break;
  }
  return 0;
}

void h_campFrStatusDestroyFrStatusFlashDrawTask(KwlnTask* task) {
  if (auto* f = work_of<FrStatusFlashWork>(task)) {
    if (f->request) sv->drop(request_at(f->request));
    f->request = 0;
  }
  // Mend: a flash task that ends itself after its fade-out no longer stays named in the shared
  // word, so a later mode request cannot reach its freed work.
  if (qz_guest_read32(kFrStatusFlashWord) == g(task)) qz_guest_write32(kFrStatusFlashWord, 0);
  free_work(task);
}
void* h_campFrStatusUpdateFrStatusFlashDrawTask(KwlnTask* task) { return h_campTaskResult(flash_update(task)); }
QZ_NATIVE(0x168220, h_campFrStatusUpdateFrStatusFlashDrawTask, "pp");
// Departure: "vp" for "ip": a task destroy is given no result and the kernel reads none.
QZ_NATIVE(0x168720, h_campFrStatusDestroyFrStatusFlashDrawTask, "vp");

// ---- Member page ----

KwlnTask* h_campFrStatusCreatePartyStatusDrawTask(KwlnTask* parent, uint32_t priority, int32_t member,
                                                  int32_t party_mode, int32_t reentry) {
  KwlnTask* t = make(parent, "H_CampPartyStatusDraw", priority, sizeof(PartyStatusDrawWork),
                     h_campFrStatusUpdatePartyStatusDrawTask, h_campFrStatusDestroyPartyStatusDrawTask);
  auto* w = work_of<PartyStatusDrawWork>(t);
  if (!w) return nullptr;
  w->partyMode = party_mode;
  w->member = static_cast<int16_t>(member);
  w->reentry = reentry;
  char texture[256];
  // The archive load starts at creation, before the first update. The texture name built here is
  // dropped, and state 0 makes it again when it is needed.
  request_member_files(w, texture);
  return t;
}
QZ_NATIVE(0x166A50, h_campFrStatusCreatePartyStatusDrawTask, "ppiiii");

// States 0 and 1 load, 2 starts the entry and 3 takes input. States 4 and 5 close in place, 6 and
// 7 slide out, and 8 holds a result for the root. States 9 to 13 open, run and close the equipment
// list and then return to 3. The root drives the exits by writing state from outside.
static GuestAddress member_page_update(KwlnTask* task) {
  auto* w = work_of<PartyStatusDrawWork>(task);
  if (!w) return 0;
  switch (w->state) {
    case 0: {
      HCdvdRequest* r = request_at(w->request);
      if (!r || cdvd::loaded_or_stop(r, sv->is_loaded(r)) != 1) break;  // mend: as the flash's wait
      char texture[256];
      request_member_files(w, texture);
      w->load = sv->texture_request(texture, kTextureLine);
      // Members 0 and 1 of the archive become setA and setB. A missing member leaves 0, which
      // state 1 does not wait for.
      for (int32_t i = 0; i < 2; ++i) {
        uint32_t size = 0;
        void* m = sv->member(r, i, &size);
        (i == 0 ? w->setA : w->setB) = m ? sv->make_set(qz_h2g(m)) : 0;
      }
      w->state = 1;
      break;
    }
    case 1:
      // The picture's load is polled once a frame. Clearing load when it is done marks it as
      // settled, so the destroy function does not hand it over for a delayed release.
      if (w->texture == 0 && w->load) {
        int32_t done = 0;
        w->texture = sv->take_result(w->load, &done);
        if (done) w->load = 0;
      }
      // Choice: a picture whose load finished without a texture is not waited for.
      if ((w->texture == 0 && w->load) || (w->setA && !sv->set_loaded(w->setA)) || (w->setB && !sv->set_loaded(w->setB)))
        break;
      // This request does more than play a clip: the change of mode is what lets the root leave
      // its state 1 and start the background.
      flash_request(1);
      w->pageSlots = g(h_sbnmixefcAllocTransitions(kSlots));
      w->listSlots = g(h_sbnmixefcAllocTransitions(kSlots));
      w->state = 2;
      break;
    case 2:
      member_control(2);
      semblan_control(2);
      entry_set(w);
      w->state = 3;
      break;
    case 3:
      step_and_draw(w, w->pageSlots, false);
      // Input is taken only after the slots have reached their end frames, which is frame 16 on
      // entry because of the staggered rows.
      if (all_finished(w->pageSlots)) member_page_input(w);
      break;
    case 4:
    case 6:
      // These two states last one frame each. They draw the page as it stands, restart the slots
      // as a fade-out and step on to 5 or 7, so the frame of the change is not left blank.
      step_and_draw(w, w->pageSlots, false);
      if (w->state == 4) in_place_set(w->pageSlots, kFadeOut, false);
      else leave_set(w);
      member_control(0);
      ++w->state;
      break;
    case 5:
    case 7:
      step_and_draw(w, w->pageSlots, false);
      // Ending the task here is what the root waits for in its states 5 and 6.
      if (all_finished(w->pageSlots)) return static_cast<GuestAddress>(-1);
      break;
    // The page goes on drawing here so that it stays on screen until the root has read the result
    // and written the next state.
    case 8: step_and_draw(w, w->pageSlots, false); break;
    case 9: {
      parent_shown(task, 0);
      CampEquipList* l = h_campNewEquipmentList();
      // Mend: without a list there is nothing to change; the page stays as it is.
      if (!l) {
        parent_shown(task, 1);
        w->state = 3;
        break;
      }
      w->list = g(l);
      // Mode 4 lays the list's clip over the page's clip. The background was turned off above and
      // comes back when the list closes.
      flash_request(4);
      FUN_0013c240(l, w->member, w->cursor);
      member_control(0);
      step_and_draw(w, w->pageSlots, false);
      // The page fades out while the list fades in, over the same ten frames. Both arrays are
      // drawn in state 10 until the page has gone.
      in_place_set(w->pageSlots, kFadeOut, false);
      in_place_set(w->listSlots, kFadeIn, true);
      w->state = 10;
      break;
    }
    case 10:
      step_and_draw(w, w->pageSlots, false);
      step_and_draw(w, w->listSlots, true);
      if (all_finished(w->pageSlots)) w->state = 11;
      break;
    case 11:
      step_and_draw(w, w->listSlots, true);
      if (all_finished(w->listSlots)) change_list_input(w);
      break;
    // Undoes the opening in a single frame: control and flash return to their page modes and the
    // two arrays swap fade directions.
    case 12:
      member_control(2);
      flash_request(1);
      step_and_draw(w, w->listSlots, true);
      in_place_set(w->pageSlots, kFadeIn, false);
      in_place_set(w->listSlots, kFadeOut, true);
      w->state = 13;
      break;
    case 13:
      step_and_draw(w, w->listSlots, true);
      step_and_draw(w, w->pageSlots, false);
      // The list is freed only after its slots have faded out, since its drawer reads the rows
      // from it in each frame. Clearing the field keeps the destroy function from freeing it
      // again.
      if (all_finished(w->listSlots)) {
        parent_shown(task, 1);
        kwln::sg_free(qz_g2h(w->list));
        w->list = 0;
        w->state = 3;
      }
      break;
    default: break;
  }
  return 0;
}

void h_campFrStatusDestroyPartyStatusDrawTask(KwlnTask* task) {
  auto* w = work_of<PartyStatusDrawWork>(task);
  if (!w) return;
  // Mend: a picture still loading when the page ends is released once it has arrived.
  if (w->load) sv->free_later(w->load, nullptr);
  if (w->texture) sv->destroy_texture(qz_g2h(w->texture));
  // The sprite sets were made from data inside the requested archive, so they are destroyed before
  // the request is dropped.
  if (w->setA) sv->destroy_set(w->setA);
  if (w->setB) sv->destroy_set(w->setB);
  if (w->request) sv->drop(request_at(w->request));
  // The list is still set if the page ends while it is open. Zero entries, such as slots never
  // allocated, are skipped.
  for (GuestAddress a : {w->pageSlots, w->listSlots, w->list})
    if (a) kwln::sg_free(qz_g2h(a));
  kwln::sg_free(w);
}
void* h_campFrStatusUpdatePartyStatusDrawTask(KwlnTask* task) { return h_campTaskResult(member_page_update(task)); }
QZ_NATIVE(0x164920, h_campFrStatusUpdatePartyStatusDrawTask, "pp");
// Departure: "vp" for "ip": a task destroy is given no result and the kernel reads none.
QZ_NATIVE(0x1669B0, h_campFrStatusDestroyPartyStatusDrawTask, "vp");

// Draws one slot of the member page. Elements without a case here, such as 6, draw nothing, though
// their slots still run and count towards all_finished.
int32_t h_campDrawFrStatusEquipmentRecord(MixTransition* slot, int32_t element, PartyStatusDrawWork* w) {
  if (!slot || !w) return 0;
  const float x = slot->pos.x, y = slot->pos.y, s = slot->depth;
  const int32_t f = slot->fadeLevel;
  switch (element) {
    case 0:
      sv->picture(s, colour_of(f), x, y, 512, 1024, w->texture);
      // The picture repeats every 1064: it is 1024 high with a gap of 40. The second copy is added
      // once the first has risen far enough.
      if (y < -616.0f) sv->picture(s, colour_of(f), x, y + 1064.0f, 512, 1024, w->texture);
      // The scroll moves the transition's target, not the position just drawn. leave_set reads the
      // same field to start the exit from there. The wrap to 0 matches the 1064 period, so the
      // change is not seen.
      slot->to.y -= 1.0f;
      if (slot->to.y < -1064.0f) slot->to.y = 0.0f;
      break;
    case 2: case 3: case 4: case 5: equipment_row(slot, element - 2, w); break;
    case 7: sv->sprite(w->setA, 1, x, y, f, s); break;
    case 8:
      if (w->partyMode == 0) {
        sv->sprite(status_set(13), 4, x + 232.0f, y, f, s);
        sv->sprite(status_set(13), 2, x + 451.0f, y, f, s);
      } else {
        sv->sprite(status_set(13), 8, x + 182.0f, y, f, s);
        sv->sprite(status_set(13), 4, x + 342.0f, y, f, s);
      }
      sv->sprite(status_set(13), 1, x + 561.0f, y, f, s);
      break;
    default: break;
  }
  return 0;
}
QZ_NATIVE(0x161D90, h_campDrawFrStatusEquipmentRecord, "ipip");

// Draws one slot of the equipment list. The slot being changed is the member page's cursor, which
// stays fixed while the list is open. The columns depend on it: two values for slot 0, one for
// slots 1 and 2 and none for slot 3.
int32_t h_campDrawFrStatusChangeListRecord(MixTransition* slot, int32_t element, PartyStatusDrawWork* w) {
  if (!slot || !w) return 0;
  const float x = slot->pos.x, y = slot->pos.y, s = slot->depth;
  const int32_t f = slot->fadeLevel, slotNo = w->cursor, m = w->member;
  const CampEquipList* l = w->list ? qz_guest_ptr<CampEquipList>(w->list) : nullptr;
  const int32_t d = static_cast<int16_t>(datGetEquipmentIdx(m, slotNo));
  const bool has = d >= 0 && d < 4;
  // Numbered 0 attack, 1 accuracy, 2 defense and 3 evasion. With no piece in the slot it gives 0,
  // so any candidate value above 0 shows as better.
  const auto current = [&](int32_t k) {
    if (!has) return 0;
    switch (k) {
      case 0: return datGetEquipmentAttack(m, d);
      case 1: return datGetEquipmentAccuracy(m, d);
      case 2: return datGetEquipmentDefense(m, d);
      default: return datGetEquipmentEvasion(m, d);
    }
  };
  switch (element) {
    case 0: sv->sprite(w->setB, 23, x, y, f, s); break;
    case 1:
      if (slotNo == 0) sv->sprite(w->setB, 18, x, y, f, s), sv->sprite(w->setB, 21, x + 89.0f, y, f, s);
      else if (slotNo == 1) sv->sprite(w->setB, 19, x + 4.0f, y, f, s);
      else if (slotNo == 2) sv->sprite(w->setB, 20, x + 4.0f, y, f, s);
      break;
    case 2: {
      sv->sprite(w->setB, 24, x, y, f, s);
      sv->sprite(w->setB, 2 * (slotNo & 3), x + 19.0f, y + 6.0f, f, s);
      if (!has) break;
      sv->sprite(status_set(1), static_cast<int32_t>(type_icon(datGetEquipmentType(m, d), true)), x + 130.0f, y + 1.0f,
                 f, s);
      char name[256];
      item_name(name, datGetEquipmentId(m, d), datGetEquipmentRank(m, d));
      sv->text(trunc(x + 170.0f), trunc(y + 10.0f), s, colour_of(f), 6, 1, name, 0x10);
      if (slotNo == 0) {
        number(1, x + 434.0f, y + 15.0f, s, 255, 255, 255, f, current(0));
        number(1, x + 525.0f, y + 15.0f, s, 255, 255, 255, f, current(1));
      } else if (slotNo == 1 || slotNo == 2) {
        // Slot 1 asks for value 2, defense, and slot 2 for value 3, evasion, in the order of the
        // lambda above.
        number(1, x + 434.0f, y + 15.0f, s, 255, 255, 255, f, current(slotNo + 1));
      }
      break;
    }
    case 3: {
      if (!l) break;
      const int32_t n = l->count, top = l->topRow, c = l->cursorRow;
      sv->sprite(w->setB, 39, x + 483.0f, y + 1.0f, f, s);
      // The bar's mark travels 90 over the possible first rows. With 10 rows and top 2 it sits at
      // 2 * 90 / 5 = 36, and at top 5 it reaches 90. Lists of five or fewer stay at 0, which also
      // avoids dividing by zero.
      const int32_t k = n >= 6 ? top * 90 / (n - 5) : 0;
      sv->sprite(w->setB, 40, x + 483.0f, y + 3.0f + static_cast<float>(k), f, s);
      for (int32_t i = 0; i < 5 && top + i < n; ++i) {
        // Checks against the size of the row array itself, apart from the count tested in the
        // loop.
        if (top + i < 0 || top + i >= kCampEquipListRows) continue;
        const CampEquipListRow& r = l->rows[top + i];
        const float yi = y + 26.0f * static_cast<float>(i);
        const bool h = i == c;
        // The icons are the other way round from the member page: here the highlighted row has the
        // plain icon and the remaining rows the tinted one.
        if (h) {
          sv->sprite(w->setB, 37, x, yi, f, s);
          sv->sprite(w->setB, 38, x + 470.0f, yi, f, s);
          sv->sprite(status_set(1), static_cast<int32_t>(type_icon(static_cast<uint32_t>(r.kind), true)), x + 13.0f,
                     yi - 5.0f, f, s);
        } else {
          sv->tinted(status_set(1), static_cast<int32_t>(type_icon(static_cast<uint32_t>(r.kind), false)), x + 13.0f,
                     yi - 5.0f, f, 32, 67, 120, s);
        }
        char name[256];
        item_name(name, r.itemId, r.rank);
        sv->text(trunc(x + 53.0f), trunc(yi + 9.0f), s, colour_of(f), h ? 6 : 10, 1, name, 0x10);
        if (slotNo == 0) {
          compared(w, r.attack, current(0), x + 317.0f, yi + 9.0f, h, s, f);
          compared(w, r.accuracy, current(1), x + 408.0f, yi + 9.0f, h, s, f);
        } else if (slotNo == 1) {
          compared(w, r.defense, current(2), x + 317.0f, yi + 9.0f, h, s, f);
        } else if (slotNo == 2) {
          compared(w, r.evasion, current(3), x + 317.0f, yi + 9.0f, h, s, f);
        }
      }
      break;
    }
    case 4: sv->rotated(w->setB, 27, x, y, f, s, -45.0f); break;
    case 6: {
      if (!l) break;
      const int32_t row = l->topRow + l->cursorRow;
      // The cursor can point at no row when the list is empty, so the row is tested before the
      // help text is looked up.
      if (row < 0 || row >= l->count || row >= kCampEquipListRows) break;
      const CampEquipListRow& r = l->rows[row];
      sv->help(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(s), colour_of(f), 1, 10, 1,
               static_cast<int32_t>((static_cast<uint32_t>(r.effect) << 16) | static_cast<uint16_t>(r.itemId)));
      break;
    }
    case 7:
      sv->sprite(w->setB, 36, x, y, f, s);
      sv->sprite(w->setB, 35, x + 15.0f, y - 5.0f, f, s);
      break;
    default: break;
  }
  return 0;
}
QZ_NATIVE(0x163330, h_campDrawFrStatusChangeListRecord, "ipip");

// ---- Semblan page ----

KwlnTask* h_campFrStatusCreateSemblanDrawTask(KwlnTask* parent, uint32_t priority, uint64_t word, int16_t member,
                                              int16_t steady, int16_t party) {
  KwlnTask* t = make(parent, "H_CampFrStatusSemblanDraw", priority, sizeof(FrStatusSemblanDrawWork),
                     h_campFrStatusUpdateSemblanDrawTask, h_campFrStatusDestroySemblanDrawTask);
  auto* w = work_of<FrStatusSemblanDrawWork>(t);
  if (!w) return nullptr;
  std::memcpy(w->word, &word, sizeof word);
  w->one = 1;
  // Steady chooses which of the two fade-ins state 2 runs, and party turns on the L1 and R1 paging
  // there.
  w->member = member, w->steady = steady, w->party = party;
  return t;
}
QZ_NATIVE_NOSIG(0x167F40, h_campFrStatusCreateSemblanDrawTask);

// State 0 makes the display task, 1 switches the two controls, 2 fades in and then takes input,
// and 5 plays the exit and ends the task. As on the member page, the root starts the exit by
// writing the state from outside.
static GuestAddress semblan_page_update(KwlnTask* task) {
  auto* w = work_of<FrStatusSemblanDrawWork>(task);
  if (!w) return 0;
  DatSemblan* semblan = datSemblanGetByPcId(w->member);
  switch (w->state) {
    case 0:
      // Mode 2 makes the flash task play the clip that leads from the member page's look to this
      // one. The member page asks for mode 1 again when it returns.
      flash_request(2);
      w->display = g(h_campSemblanCreateDispCtlDrawTask(task, kChildPriority, kScale,
                                                        static_cast<uint32_t>(datGetSemblanId(w->member)), 0xFFFFFFFFu));
      w->state = 1;
      break;
    case 1:
      w->counter = 0;
      member_control(3);
      semblan_control(3);
      w->state = 2;
      break;
    case 2: {
      if (KwlnTask* d = task_at(w->display)) sv->semblan_picture(d);
      bool complete;
      if (!w->steady) {
        // Completeness is tested before the counter moves, so step 20 is drawn once before the pad
        // is read in the following frame.
        complete = w->counter >= 20;
        if (!complete) ++w->counter;
        sv->semblan_transition(0.0f, 0.0f, kScale, semblan, w->counter);
      } else {
        complete = w->leave >= 255;
        // Here leave counts the fade-in upwards in tens and is capped: 250 goes to 255, not 260.
        // The fade passed on is what remains, so leave 100 gives 155.
        if (!complete) w->leave = static_cast<int16_t>(w->leave + 10 > 255 ? 255 : w->leave + 10);
        sv->semblan_steady(0.0f, 0.0f, kScale, semblan, w->leave >= 255 ? 0 : 255 - w->leave);
      }
      if (!complete) break;
      const uint16_t fresh = pad().pressed, stick = pad().dirPressed;
      // One result a frame, with Circle first. Left leads back because Right opened this page, and
      // the numbers have the same meaning for the root as those of the member page.
      if (fresh & kPadCircle) cue(kCueBack), w->result = -1;
      else if ((fresh | stick) & kPadLeft) cue(kCueCursor), w->result = 1;
      else if (w->party && (fresh & kPadR1)) cue(kCueCursor), w->result = 2;
      else if (w->party && (fresh & kPadL1)) cue(kCueCursor), w->result = 3;
      break;
    }
    case 3: {
      const int32_t before = w->leave;
      w->leave = static_cast<int16_t>(w->leave - 25);
      if (w->leave < 0) return static_cast<GuestAddress>(-1);
      sv->semblan_steady(0.0f, 0.0f, kScale, semblan, 280 - before);
      [[fallthrough]];
    }
    case 4:
      sv->semblan_steady(0.0f, 0.0f, kScale, semblan, 0);
      w->counter = 0;
      w->state = 5;
      break;
    case 5:
      // The exit draws steps 1 to 10 and ends the task in the frame after that.
      if (w->counter >= 10) return static_cast<GuestAddress>(-1);
      ++w->counter;
      sv->semblan_entering(0.0f, 0.0f, kScale, semblan, w->counter);
      break;
    default: break;
  }
  return 0;
}

void h_campFrStatusDestroySemblanDrawTask(KwlnTask* task) { free_work(task); }
void* h_campFrStatusUpdateSemblanDrawTask(KwlnTask* task) { return h_campTaskResult(semblan_page_update(task)); }
QZ_NATIVE(0x167930, h_campFrStatusUpdateSemblanDrawTask, "pp");
// Departure: "vp" for "ip": a task destroy is given no result and the kernel reads none.
QZ_NATIVE(0x167EC0, h_campFrStatusDestroySemblanDrawTask, "vp");
