// The pause menu's status screen: the root "H_CampPcStatusRoot" with its scrolling banner watches
// one page at a time, the member page "H_CampStatusDraw" (the figure, the social panel and the
// header task) or the Semblan page "H_CampStatusSemblanDraw" (the Semblan's picture and its stat
// page), turns between them on right and left and closes on circle.
#include <cstdio>

#include "Camp/camp_card_draw.h"
#include "Camp/camp_picture.h"
#include "Camp/h_camp.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "platform/runtime/bindings.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"

namespace {

// Runs the status screen as a small tree of tasks, each stepping a state machine kept in its work
// data. The root polls the current page's result (0 nothing yet, 1 turn, -1 close), tells that
// page to leave and, on a turn, creates the other page at once, so the old and the new one overlap
// for a while. A page asks the menu for its screen, waits for that transition, shows itself and
// reads the pad, then plays its leaving animation and ends itself. The member page also owns the
// header task and switches its mode. Sounds, loads and most drawing go through the table sv, which
// can be swapped.
GuestAddress own_texture_request(const char* name, int32_t line) {
  return camp_picture::texture_request(name, "_h_camp_status", line);
}
// Turns points into a level: 0 is academics, 1 is charm, and any other number counts as courage.
int32_t own_level(int32_t stat, int32_t m) {
  switch (stat) {
    case 0:
      return datGetAcademicLevel(datGetAcademicPoint(m));
    case 1:
      return datGetCharmLevel(datGetCharmPoint(m));
    default:
      return datGetCourageLevel(datGetCouragePoint(m));
  }
}

// Filled by position, so the entries must stay in the field order of CampStatusServices.
const CampStatusServices kOwn = {sdkSndStartStream,
                                 jqws_active,
                                 own_texture_request,
                                 camp_picture::take_result,
                                 H_Cdvd_Destroy,
                                 qzsg_SgTextureDestroy,
                                 h_campSemblanCreateDispCtlFreeTask,
                                 func_00114450,
                                 h_campStatusDrawViewport,
                                 h_campStatusDrawPanelFrame,
                                 h_campStatusRenderMode,
                                 own_level,
                                 datGetExpUntilNextLevel};
const CampStatusServices* sv = &kOwn;

// Kept outside the root's work data, so it survives the task; the root sets it back to 320 when it
// starts.
int32_t sBannerScroll = 320;

constexpr uint32_t kPagePriority = 6334;
constexpr uint16_t kTriggerCircle = 0x20, kTriggerRight = 0x2000, kTriggerLeft = 0x8000;
constexpr int32_t kCueCursor = 0, kCueBack = 2;
constexpr float kPageDepth = 100.0f;

// The cast is unchecked: W must be the type whose size the task was created with. A null task
// gives null, which lets callers chain it with task_at.
template <class W>
W* work_of(KwlnTask* task) {
  return task ? static_cast<W*>(kwlnTaskGetWorkData(task)) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
float f(int32_t v) { return static_cast<float>(v); }
KwlnTask* menu() { return task_at(sCampMenuTask); }
// False while there is no menu task, so the states that wait on it simply keep waiting.
bool menu_shown() { return menu() && h_campGetRootMenuTransitionComplete(menu()); }
// A refused request returns false; callers stay in their state and ask again on the next update.
bool request_screen(int32_t screen) { return menu() && h_campRequestRootMenuTransition(menu(), screen); }
void request_panels(int32_t screen) {
  if (KwlnTask* pc = task_at(gCampPcKaniControlTask)) h_campRequestMenuTransition(pc, screen);
  if (KwlnTask* s = task_at(gCampSemblanKaniControlTask)) FUN_00122710(s, screen);
}
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }
void cue(int32_t n) { sv->cue(0, 0, 0, n); }
// Circle closes (tested first); the turn button (right or left) turns the page.
void read_input(int32_t* result, uint16_t turn) {
  // The result is written only on a press and is otherwise left as it was. When both buttons come
  // in one update, the close (-1) wins over the turn (1).
  const HPadRecord& p = pad();
  if (p.pressed & kTriggerCircle) {
    cue(kCueBack);
    *result = -1;
  } else if ((p.pressed | p.dirPressed) & turn) {
    cue(kCueCursor);
    *result = 1;
  }
}

// ---- Root ----

void banner(CampPcStatusRootWork* w) {
  const float x = f(sBannerScroll);
  camp_card::sprite(10, 30, x, 0.0f, w->bannerFade, 104.0f);
  camp_card::sprite(10, 30, x + 640.0f, 0.0f, w->bannerFade, 104.0f);
  // Moves left one pixel per update. After -400 comes 239 instead of -401: the right-hand copy,
  // last drawn at 240, is replaced by the left-hand one at 239, so the motion runs on evenly.
  sBannerScroll = sBannerScroll - 1 < -400 ? sBannerScroll + 639 : sBannerScroll - 1;
}

// Mode 0 is the first entry from the root menu, mode 1 the return from the Semblan page, which
// slides in.
KwlnTask* new_member_page(KwlnTask* root, uint16_t mode) {
  return h_campStatusCreatePartsTask(root, kPagePriority, 0.0f, 0, 1, mode);
}
KwlnTask* new_semblan_page(KwlnTask* root) { return h_campStatusCreatePanelTask(root, kPagePriority, 0.0f, 0, 1, 0); }

// The two pages have different work types, so w->page must always match the task in pageTask; the
// wrong getter would read the other layout.
int32_t page_result(const CampPcStatusRootWork* w) {
  KwlnTask* t = task_at(w->pageTask);
  return w->page == 0 ? h_campStatusGetResult(t) : h_campStatusGetPanelMode(t);
}

// ---- Member page ----

float figure_x() { return sv->widescreen() ? 304.0f : 188.0f; }
// Draws the figure shifted left by the given amount and advances its vertical scroll by one, so a
// state should call it once per update.
void figure(CampStatusMemberWork* w, float shift) {
  sv->figure(w->texture, figure_x() - shift, w->scroll, 105.0f, 255);
  w->scroll -= 1.0f;
  if (w->scroll < -1104.0f) w->scroll = 0.0f;  // the image repeats every 1,104 pixels
}
void social(float x, int32_t fade) { sv->social(1, x, 0.0f, fade); }
// The step goes back to 0 with the mode, because the header's fades count from there; without it a
// header already at its last step would skip the animation.
void header_mode(CampStatusMemberWork* w, int16_t mode) {
  if (auto* h = work_of<CampStatusHeaderWork>(task_at(w->header))) h->mode = mode, h->step = 0;
}

void member_enter(KwlnTask* task, CampStatusMemberWork* w) {
  w->step = 0;
  // Only the first entry still has the root menu's entries on screen. Coming back from the Semblan
  // page there is nothing to send away.
  if (w->mode == 0) {
    if (auto* d = work_of<CampRootDrawWork>(task_at(sCampRootDrawTask))) {
      h_campDrawRootMenuEntriesClosing(d, kPageDepth);
      d->state = 8;  // its quick leave
      d->counter = 22;
    }
  }
  KwlnTask* h = h_campMakeTask(task, "H_PcStatusParts00", kPagePriority, sizeof(CampStatusHeaderWork),
                               h_campStatusUpdatePcStatusPartsTask, h_campStatusDestroyPcStatusPartsTask);
  // The header starts in the page's own mode, so it plays the long opening on first entry and a
  // short fade after a turn.
  if (auto* hw = work_of<CampStatusHeaderWork>(h)) hw->mode = static_cast<int16_t>(w->mode);
  w->header = h ? qz_h2g(h) : 0;
  request_panels(kCampScreenStatusMember);
  w->state = 4;
}

void member_showing(CampStatusMemberWork* w) {
  w->fadeIn = static_cast<int16_t>(w->fadeIn + 10 > 255 ? 255 : w->fadeIn + 10);
  if (w->mode == 1) {
    // Slides in from the left over eight updates. At step 2 the figure is 6 * 25 = 150 pixels
    // short of its place, the panel lies at -375 and its fade is 255 - 63 = 192.
    if (w->step < 8) {
      figure(w, f((8 - w->step) * 25));
      social(f(-((8 - w->step) * 500 / 8)), 255 - w->step * 255 / 8);
      ++w->step;
      return;  // no input while the page slides in
    }
    figure(w, 0.0f);
    social(0.0f, 0);
  } else {
    // On first entry the figure is held back for eight updates while the header's opening runs;
    // the panel fades in from the start.
    if (w->step < 8)
      ++w->step;
    else
      figure(w, 0.0f);
    social(0.0f, 255 - w->fadeIn);
  }
  // Right is the turn button here and left on the Semblan page, so each page leads back to the
  // other.
  read_input(&w->result, kTriggerRight);
}

// ---- Semblan page ----

DatSemblan* hero_semblan() { return datSemblanGetByPcId(1); }
// Mode 0 plays the entrance by step, mode 1 the exit by step, and mode 2 holds the page still at
// the given fade.
void semblan_phase(int32_t mode, int32_t step, int32_t fade) {
  sv->semblan_page(0.0f, 0.0f, kPageDepth, hero_semblan(), mode, step, fade);
}

}  // namespace

// Null puts the program's own services back.
void h_campUseStatusServices(const CampStatusServices* services) { sv = services ? services : &kOwn; }
int32_t& h_campStatusBannerScroll() { return sBannerScroll; }

// State 0 makes the first page, 1 watches it, 2 swaps pages within a single update, and 4 waits
// for the closing page to end.
GuestAddress h_campStatusUpdatePcStatusRootTask(KwlnTask* task) {
  CampPcStatusRootWork* w = work_of<CampPcStatusRootWork>(task);
  if (!w) return kKwlnTaskEnd;
  switch (w->state) {
    case 0: {
      sBannerScroll = 320;
      w->page = 0;
      KwlnTask* page = new_member_page(task, 0);
      // Choice: without a page there is nothing to watch, and the screen ends at once.
      if (!page) return kKwlnTaskEnd;
      w->pageTask = qz_h2g(page);
      w->spare = 30;
      w->bannerFade = 0;
      w->state = 1;
      break;
    }
    case 1: {
      w->bannerFade = w->bannerFade > 5 ? w->bannerFade - 5 : 0;
      banner(w);
      // Each page keeps its own result and stops reading the pad once told to leave, so an answer
      // is acted on once and never needs clearing.
      const int32_t r = page_result(w);
      if (r == 1) {
        w->state = 2;
      } else if (r == -1) {
        KwlnTask* page = task_at(w->pageTask);
        if (w->page == 0)
          h_campStatusBeginClose(page);
        else
          h_campStatusBeginPanelClose(page);
        w->state = 4;
      }
      break;
    }
    case 2: {
      w->bannerFade = w->bannerFade > 5 ? w->bannerFade - 5 : 0;
      banner(w);
      // The old page gets its order to leave before pageTask is overwritten. After that the root
      // no longer holds it, and it finishes its animation and ends by itself.
      KwlnTask* old = task_at(w->pageTask);
      KwlnTask* next;
      if (w->page == 0) {
        h_campStatusBeginFade(old);
        w->page = 1;
        next = new_semblan_page(task);
      } else {
        h_campStatusBeginPanelFade(old);
        w->page = 0;
        next = new_member_page(task, 1);
      }
      if (!next) return kKwlnTaskEnd;  // choice, as at the start
      w->pageTask = qz_h2g(next);
      w->state = 1;
      break;
    }
    case 4: {
      w->bannerFade = w->bannerFade + 5 < 255 ? w->bannerFade + 5 : 255;
      banner(w);
      KwlnTask* page = task_at(w->pageTask);
      // The root stays until the page is gone, so the banner goes on fading under the page's own
      // leave. Existence is tested before the state, so that a task already removed is not asked
      // for its state.
      if (!page || !kwlnTaskExists(page) || kwlnTaskGetState(page) == int(kKwlnTaskEnding)) return kKwlnTaskEnd;
      break;
    }
    default:
      break;
  }
  return 0;
}

void h_campStatusDestroyPcStatusRootTask(KwlnTask* task) {
  if (void* w = task ? kwlnTaskGetWorkData(task) : nullptr) kwln::sg_free(w);
}

// ---- Member page ----

KwlnTask* h_campStatusCreatePartsTask(KwlnTask* parent, uint32_t priority, float, int32_t creation, int16_t half,
                                      uint16_t mode) {
  KwlnTask* t = h_campMakeTask(parent, "H_CampStatusDraw", priority, sizeof(CampStatusMemberWork),
                               h_campStatusUpdatePartsTask, h_campStatusDestroyPartsTask);
  if (!t) return nullptr;
  CampStatusMemberWork* w = work_of<CampStatusMemberWork>(t);
  w->creation = creation;
  w->half = half;
  w->mode = mode;
  w->creator = 1;
  // Clears the menu's shown mark at creation, before the page's first update asks for its own
  // screen.
  if (auto* m = work_of<CampMenuAnimWork>(menu())) m->shown = 0;
  return t;
}

// States 0 and 1 load the figure, 2 and 3 ask for the screen and wait for it, 4 shows the page, 5
// and 6 close it with a fade, and 7 and 8 slide it out for a turn. Any end goes through
// kKwlnTaskEnd, never by freeing the work here.
GuestAddress h_campStatusUpdatePartsTask(KwlnTask* task) {
  CampStatusMemberWork* w = work_of<CampStatusMemberWork>(task);
  if (!w) return kKwlnTaskEnd;
  switch (w->state) {
    case 0: {
      w->scroll = -20.0f;
      const bool other = datGetScenarioMode() != 0;
      w->pendingLoad = sv->texture_request(
          other ? "camp/status/AGS_i_camp_hum_blue_03.tmx" : "camp/status/i_camp_hum_blue.tmx", other ? 1775 : 1777);
      w->state = 1;
      break;
    }
    case 1: {
      int32_t done = 0;
      w->texture = sv->take_result(w->pendingLoad, &done);
      // pendingLoad must be cleared once the texture is taken over, because the destroy function
      // uses it to tell a running load from a finished one.
      if (done) w->pendingLoad = 0, w->state = 2;
      break;
    }
    case 2:
      if (request_screen(kCampScreenStatusMember)) w->state = 3;
      break;
    case 3:
      if (menu_shown()) member_enter(task, w);
      break;
    case 4:
      member_showing(w);
      break;
    case 5:
      // Asked again on each update until accepted. The page goes on drawing meanwhile, so nothing
      // blinks out.
      if (request_screen(kCampScreenRoot)) w->state = 6;
      figure(w, 0.0f);
      social(0.0f, 0);
      break;
    case 6:
      // From a full 255 the value falls to 5 after ten updates and the eleventh ends the page.
      // Closed early at 60, it ends on the third. The figure itself is not faded.
      w->fadeIn = static_cast<int16_t>(w->fadeIn - 25);
      if (w->fadeIn < 0) return kKwlnTaskEnd;
      figure(w, 0.0f);
      social(0.0f, 255 - w->fadeIn);
      break;
    case 7:
      figure(w, 0.0f);
      social(0.0f, 0);
      // The slide waits for the menu transition that the new page has asked for, so the old page
      // leaves as the new one comes in. The step still holds 8 from the entrance and has to
      // restart.
      if (menu_shown()) {
        w->step = 0;
        header_mode(w, 2);
        w->state = 8;
      }
      break;
    case 8: {
      // Counted before drawing, so steps 1 to 7 are shown and the eighth update ends the task.
      // Step 4 moves both parts 250 pixels left with the panel at fade 127.
      if (++w->step >= 8) return kKwlnTaskEnd;
      const int32_t d = w->step * 500 / 8;
      figure(w, f(d));
      social(f(-d), w->step * 255 / 8);
      break;
    }
    default:
      break;
  }
  return 0;
}

// Can run in any state: handles that are 0 are skipped, and pendingLoad decides whether the figure
// is released now or handed over for later.
void h_campStatusDestroyPartsTask(KwlnTask* task) {
  CampStatusMemberWork* w = work_of<CampStatusMemberWork>(task);
  if (!w) return;
  HCdvdRequest* request = camp_picture::host<HCdvdRequest>(w->request);
  if (w->pendingLoad) {
    // Mend: a figure still loading is handed to the deferred release (it would be left behind).
    sv->free_later(w->pendingLoad, request);
  } else {
    if (request) sv->destroy_request(request);
    if (w->texture) sv->destroy_texture(camp_picture::host<void>(w->texture));
  }
  w->request = w->pendingLoad = w->texture = 0;
  kwln::sg_free(w);
}

// A missing task reads as 0, the same as no button pressed.
int32_t h_campStatusGetResult(KwlnTask* member) {
  const CampStatusMemberWork* w = work_of<CampStatusMemberWork>(member);
  return w ? w->result : 0;
}
// Sets the state outright, whatever it was. The root calls it only after a result of -1, which the
// page writes only in state 4, when its loading is over.
void h_campStatusBeginClose(KwlnTask* member) {
  if (auto* w = work_of<CampStatusMemberWork>(member)) w->state = 5;
}
void h_campStatusBeginFade(KwlnTask* member) {
  if (auto* w = work_of<CampStatusMemberWork>(member)) w->state = 7;
}

// ---- Semblan page ----

KwlnTask* h_campStatusCreatePanelTask(KwlnTask* parent, uint32_t priority, float, int32_t creation, int16_t half,
                                      int16_t mode) {
  KwlnTask* t = h_campMakeTask(parent, "H_CampStatusSemblanDraw", priority, sizeof(CampStatusSemblanWork),
                               h_campStatusUpdatePanelTask, h_campStatusDestroyPanelTask);
  if (!t) return nullptr;
  CampStatusSemblanWork* w = work_of<CampStatusSemblanWork>(t);
  w->creation = creation;
  w->half = half;
  w->mode = mode;
  w->creator = 1;
  if (auto* m = work_of<CampMenuAnimWork>(menu())) m->shown = 0;
  return t;
}

// State 0 asks for the screen, 1 waits for it, 2 shows the page, 3 fades it out for a close, and 4
// and 5 play the exit for a turn.
GuestAddress h_campStatusUpdatePanelTask(KwlnTask* task) {
  CampStatusSemblanWork* w = work_of<CampStatusSemblanWork>(task);
  if (!w) return kKwlnTaskEnd;
  switch (w->state) {
    case 0:
      // The picture task is made in the same update that leaves this state, so repeated requests
      // do not create a second one.
      if (request_screen(kCampScreenStatusSemblan)) {
        KwlnTask* d = h_campSemblanCreateDispCtlDrawTask(task, kCampRootPriority, kPageDepth,
                                                         static_cast<uint32_t>(datGetSemblanId(1)), 0xFFFFFFFF);
        w->display = d ? qz_h2g(d) : 0;
        w->state = 1;
      }
      break;
    case 1:
      if (menu_shown()) {
        w->step = 0;
        request_panels(kCampScreenStatusSemblan);
        w->state = 2;
      }
      break;
    case 2:
      h_campSemblanDispCtlDraw(task_at(w->display));
      if (w->mode == 0) {
        // The entrance runs through steps 1 to 20 and then holds at 20; the pad is read only from
        // there on. The root creates this page with mode 0, so this is the branch it gets.
        if (w->step < 20) {
          semblan_phase(0, ++w->step, 0);
        } else {
          semblan_phase(0, 20, 0);
          read_input(&w->result, kTriggerLeft);
        }
      } else {
        // Any other mode fades the page in by 10 per update instead, and input waits until it
        // reaches 255.
        w->fade = static_cast<int16_t>(w->fade + 10 > 255 ? 255 : w->fade + 10);
        semblan_phase(2, 0, 255 - w->fade);
        if (w->fade == 255) read_input(&w->result, kTriggerLeft);
      }
      break;
    case 3:
      w->fade = static_cast<int16_t>(w->fade - 25);
      if (w->fade < 0) return kKwlnTaskEnd;
      semblan_phase(2, 0, 255 - w->fade);
      break;
    case 4:
      // Held fully shown until the menu transition is done; step then restarts, because the
      // entrance left it at 20.
      semblan_phase(2, 0, 0);
      if (menu_shown()) w->step = 0, w->state = 5;
      break;
    case 5:
      // Tested before drawing, so all ten exit steps are shown and the next update ends the task.
      if (w->step >= 10) return kKwlnTaskEnd;
      semblan_phase(1, ++w->step, 0);
      break;
    default:
      break;
  }
  return 0;
}

void h_campStatusDestroyPanelTask(KwlnTask* task) {
  if (void* w = task ? kwlnTaskGetWorkData(task) : nullptr) kwln::sg_free(w);
}

int32_t h_campStatusGetPanelMode(KwlnTask* semblan) {
  const CampStatusSemblanWork* w = work_of<CampStatusSemblanWork>(semblan);
  return w ? w->result : 0;
}
void h_campStatusBeginPanelClose(KwlnTask* semblan) {
  // The fade is set to 255 here because the mode 0 entrance never raises it. Left at 0, state 3
  // would go below zero at once and the page would vanish without fading.
  if (auto* w = work_of<CampStatusSemblanWork>(semblan)) w->fade = 255, w->state = 3;
}
// The exit's step counter is set again when state 4 ends, so the value given here only covers the
// wait.
void h_campStatusBeginPanelFade(KwlnTask* semblan) {
  if (auto* w = work_of<CampStatusSemblanWork>(semblan)) w->step = 0, w->state = 4;
}

// ---- Header ----

GuestAddress h_campStatusUpdatePcStatusPartsTask(KwlnTask* task) {
  // Mode 0 is the opening, shared with the figure's delay on the member page; mode 1 fades the
  // header in and mode 2 fades it out. The task does not end itself after mode 2: it stays and
  // draws nothing.
  CampStatusHeaderWork* w = work_of<CampStatusHeaderWork>(task);
  if (!w) return 0;
  if (w->state == 0) w->step = 0, w->state = 1;
  const bool wide = sv->widescreen() != 0;
  auto guide = [](int32_t fade) {
    camp_card::sprite(1, 0, 34.0f, 415.0f, fade, 100.0f);
    camp_card::sprite(1, 9, 50.0f, 415.0f, fade, 100.0f);
    camp_card::sprite(1, 11, 194.0f, 415.0f, fade, 100.0f);
    camp_card::sprite(12, 1, 561.0f, 415.0f, fade, 100.0f);
    camp_card::sprite(12, 4, 382.0f, 415.0f, fade, 100.0f);
  };
  if (w->mode == 0) {
    const int32_t s = w->step;
    const float base = wide ? 480.0f : 428.0f;
    const auto* tex = work_of<CampSemblanTexWork>(task_at(sCampSemblanControlTask));
    // The Semblan picture is drawn only when its own task has it loaded; the title and guide run
    // on the same steps without it.
    const bool ready = tex && tex->state == 3 && tex->texture != 0;
    if (s < 20 && ready) {
      // Still for five steps, then 800 pixels over fifteen: at step 11 d is 6 * 800 / 15 = 320,
      // which puts the picture at x -320 and y 233.
      const int32_t d = s < 5 ? 0 : (s - 5) * 800 / 15;  // the picture leaves down and to the left
      sv->picture(102.0f, 0xFFFFFFFF, 0x4FA4FF19, f(-d), f(d - 87), 640, 640, tex->texture);
    }
    if (s < 5) {
      camp_card::sprite(2, 0, base, 27.0f, 0, 101.0f);
    } else if (s < 15) {
      const float t = f(s - 5);
      // Over ten steps the title moves 21 right and 2 down while its scale drops by 472. At step
      // 10 that is an offset of 10.5 and 1 with scale 4096 - 236 = 3860; the last branch holds the
      // end values.
      const auto scale = static_cast<uint16_t>(4096 - (s - 5) * 472 / 10);
      camp_card::sprite(2, 0, base + 21.0f * t / 10.0f, 27.0f + 2.0f * t / 10.0f, 0, 101.0f, 0, scale);
    } else {
      camp_card::sprite(2, 0, base + 21.0f, 29.0f, 0, 101.0f, 0, 3624);
      // The console's fade for steps 15 to 19 is 14 - s as a byte (255 down to 251): kept.
      guide(s < 20 ? static_cast<uint8_t>(14 - s) : 0);
    }
    // Stops at 20, where the finished pose is drawn on each further update.
    if (w->step < 20) ++w->step;
    return 0;
  }
  int32_t fade = 0;
  if (w->mode == 1) {
    // The fade starts at 255, is 224 at step 1 and stays 0 once step has reached 8.
    if (w->step < 8) fade = 255 - w->step * 255 / 8, ++w->step;
  } else {
    if (w->step >= 8) return 0;  // gone
    fade = w->step * 255 / 8;
    ++w->step;
  }
  // Place and scale equal the end of the mode 0 opening (480 + 21 or 428 + 21), so the title
  // stands alike however the page was entered.
  camp_card::sprite(2, 0, wide ? 501.0f : 449.0f, 29.0f, fade, 101.0f, 0, 3624);
  guide(fade);
  return 0;
}

void h_campStatusDestroyPcStatusPartsTask(KwlnTask* task) {
  if (void* w = task ? kwlnTaskGetWorkData(task) : nullptr) kwln::sg_free(w);
}

// ---- Member page drawings ----

void h_campStatusDrawViewport(GuestAddress texture, float x, float y, float depth, int32_t alpha) {
  kwln::set_render_states({{6, 1}, {7, 2}, {8, 1}, {11, 6}, {10, 5}, {9, 2}, {12, 1}, {2, 4}});
  const bool wide = sv->widescreen() != 0;
  // Departure: the image clamps at the texture's edges over the Part's border addressing
  // (kwln::Im2dClampedEdges), so an enlarged one shows nothing beneath its edges; along u only
  // outside widescreen, where the top-right u reaches past the image into the border the Part
  // shows there.
  const kwln::Im2dClampedEdges clamped(!wide, true);
  // The texture's first word holds the raster's address; texture 0 gives raster 0.
  const GuestAddress raster = texture ? qz_guest_read32(texture) : 0;
  // Choice: in widescreen only the top-right corner's u widens; the bottom-right keeps 1.0.
  float u[4] = {0.0f, wide ? 1.3359375f : 1.0f, 0.0f, 1.0f}, v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // Departure: the coordinates move to GL's texel centres (kwln::im2d_texel_coord), so that the
  // image's first texel column and row show whole, not half blended with the transparent border.
  if (float W, H; kwln::im2d_raster_size(raster, &W, &H)) {
    for (float& c : u) c = kwln::im2d_texel_coord(c * W, W);
    for (float& c : v) c = kwln::im2d_texel_coord(c * H, H);
  }
  const int32_t a[4] = {alpha, alpha, alpha, alpha};
  // Two copies 1,104 pixels apart, each 1,024 high, leave a gap of 80. When the figure's scroll
  // reaches -1104 the lower copy stands at 0, which is where the wrap then puts the upper one.
  for (const float top : {y, y + 1104.0f}) {
    const float xs[4] = {x, x + 512.0f, x, x + 512.0f}, ys[4] = {top, top, top + 1024.0f, top + 1024.0f};
    im2dDrawStripQuad(xs, ys, u, v, 0xFFFFFF, a, depth, raster);
  }
}

void h_campStatusDrawPanelFrame(int32_t member, float x, float y, int32_t fade) {
  auto s = [&](int32_t set, int32_t frame, float dx, float dy) {
    camp_card::sprite(set, frame, x + dx, y + dy, fade, 100.0f);
  };
  struct Row {
    int32_t title, plate, firstName;
    float top;
  };
  const Row rows[3] = {{22, 25, -1, 49.0f}, {23, 26, 6, 97.0f}, {24, 27, 13, 147.0f}};
  const float offsets[3][2] = {{72.0f, 63.0f}, {120.0f, 111.0f}, {170.0f, 161.0f}};  // rank name and bar rows
  for (int32_t r = 0; r < 3; ++r) {
    // The row number doubles as the stat number of the level service, so the order of rows must
    // stay academics, charm, courage.
    const int32_t level = sv->level(r, member);
    s(9, rows[r].title, 21.0f, rows[r].top);
    s(9, rows[r].plate, 127.0f, rows[r].top);
    if (r == 0) s(9, rows[r].title, 21.0f, rows[r].top), s(9, rows[r].plate, 127.0f, rows[r].top);  // twice, as shown
    // Levels count from 1 and each stat has its own run of name frames: level 3 picks frame 2, 9
    // or 16.
    s(9, level + rows[r].firstName, 129.0f, offsets[r][0]);
    s(9, 28, 127.0f, offsets[r][1]);
    // The bar's mark moves 20 pixels per level from 128, so level 3 puts it at 168.
    s(9, 29, f(128 + 20 * (level - 1)), offsets[r][1]);
  }
  s(8, 17, 51.0f, 339.0f);
  s(8, 34, 305.0f, 339.0f);
  char text[16];
  std::snprintf(text, sizeof text, "%d", sv->exp_until_next(member));
  // The number takes an alpha where the sprites take a fade, hence 255 - fade. Its x is cut to a
  // whole pixel.
  camp_card::number(f(static_cast<int32_t>(x + 305.0f)), y + 341.0f, 100.0f, 255 - fade, text);  // right-aligned
}

// The letter strings give the result and then the task pointer: i for the guest address an update
// returns, v for the destroy functions, which return nothing.
QZ_HOSTFN(h_campStatusUpdatePcStatusRootTask, "ip");
QZ_HOSTFN(h_campStatusDestroyPcStatusRootTask, "vp");
QZ_HOSTFN(h_campStatusUpdatePartsTask, "ip");
QZ_HOSTFN(h_campStatusDestroyPartsTask, "vp");
QZ_HOSTFN(h_campStatusUpdatePanelTask, "ip");
QZ_HOSTFN(h_campStatusDestroyPanelTask, "vp");
QZ_HOSTFN(h_campStatusUpdatePcStatusPartsTask, "ip");
QZ_HOSTFN(h_campStatusDestroyPcStatusPartsTask, "vp");
