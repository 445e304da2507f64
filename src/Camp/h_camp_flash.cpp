// The pause menu's animation task "h_camp_flash_control": one background clip per screen in ten
// clip slots (5 the root's background, 6 a screen's main clip, 7 a screen's page clip), started by
// screen requests, with sound cues, cross-fades between pages and fades back to the root.
#include "Camp/h_camp.h"

#include <cstdio>
#include <initializer_list>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Presentation/presentation.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"

namespace {

const CampMenuAnimServices kOwn = {H_Maestro_CreateTask,   H_Maestro_FinishedInit, H_Maestro_RequestDraw,
                                   H_Maestro_00111f20,     H_Maestro_00111cb0,     H_Maestro_SetAlphaMult,
                                   sdkSndStartStream,      H_Cdvd_Destroy};
const CampMenuAnimServices* sServices = &kOwn;

constexpr int32_t kFirstSlot = 5, kLastSlot = 14;
constexpr int32_t kClipFrames = 24;
constexpr int32_t kCueBackground = 3, kCueFade = 4, kCuePage = 5;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
CampMenuAnimWork* work_of(KwlnTask* t) { return t ? static_cast<CampMenuAnimWork*>(kwlnTaskGetWorkData(t)) : nullptr; }

GuestAddress& slot(CampMenuAnimWork* w, int32_t n) { return w->clips[n - kFirstSlot]; }
KwlnTask* clip_in(CampMenuAnimWork* w, int32_t n) { return task_at(slot(w, n)); }

void cue(int32_t number) { sServices->cue(0, 0, 0, number); }
// Choice: an empty slot has no clip to take an alpha.
void alpha(KwlnTask* clip, float a) {
  if (clip) sServices->clip_alpha(clip, a);
}
void alpha_range(CampMenuAnimWork* w, int32_t first, int32_t last, float a) {
  for (int32_t n = first; n <= last; ++n) alpha(clip_in(w, n), a);
}
// Ends the clip player of each non-empty slot in the range with its children.
void end_range(CampMenuAnimWork* w, int32_t first, int32_t last) {
  for (int32_t n = first; n <= last; ++n) {
    if (KwlnTask* c = clip_in(w, n)) kwlnTaskDestroyWithHierarchy(c);
    slot(w, n) = 0;
  }
}
// Moves the prepared clip into the slot.
void put(CampMenuAnimWork* w, int32_t n) {
  slot(w, n) = w->prepared;
  w->prepared = 0;
}
// The path of the clip last prepared, for the line of a clip that never comes.
char sPreparedPath[128];

void prepare(KwlnTask* t, CampMenuAnimWork* w, const char* path) {
  std::snprintf(sPreparedPath, sizeof sPreparedPath, "%s", path);
  w->prepared = g(sServices->clip_create(t, kCampClipPriority, path));
}
// Whether the prepared clip is loaded and built.
// Mend: a clip whose player could not be made, or whose player ended before it was built (its file
// could not be opened or read), is never ready: its step, the requests it refuses and the screens
// waiting for the shown flag waited for ever with nothing said. The run stops in order with a line
// naming the clip (exit code 4).
bool ready(CampMenuAnimWork* w) {
  KwlnTask* clip = task_at(w->prepared);
  const int state = clip ? kwlnTaskGetState(clip) : 0;
  if (state == 0 || state == static_cast<int>(kKwlnTaskEnding)) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "qzpc: stopped: the pause menu cannot go on without its clip %s, which could not be played "
                  "(exit code %d)\n",
                  sPreparedPath, kPendingStopExitCode);
    qzpc_stop_in_order(line);
  }
  return sServices->clip_ready(clip) != 0;
}
// Once the prepared clip is ready: plays it to its last key frame and plays the cue.
bool start(CampMenuAnimWork* w, int32_t number) {
  if (!ready(w)) return false;
  KwlnTask* clip = task_at(w->prepared);
  sServices->clip_play(clip);
  sServices->clip_stop_at_end(clip, 1);
  cue(number);
  return true;
}
bool at_end(CampMenuAnimWork* w) {
  KwlnTask* clip = task_at(w->prepared);
  return clip && sServices->clip_at_end(clip);
}
float ratio(int32_t num, int32_t den) { return qzpc_ee_div(static_cast<float>(num), static_cast<float>(den)); }

// ---- The four clip patterns ----

enum MainFlags : uint32_t {
  kAtEnd = 1,         // finishes at the clip's last key frame, not after 24 updates
  kAlphaAtStart = 2,  // the clip's alpha becomes 1.0 when it starts
  kClearsAfter = 4,   // the word after the prepared word is cleared at the finish
  kNoCounter = 8,     // the frame counter is not set
};

// A screen's main clip after `idle` idle updates.
void main_clip(KwlnTask* t, const char* path, int32_t idle, int32_t number, uint32_t flags) {
  CampMenuAnimWork* w = work_of(t);
  const int32_t s = w->step;
  if (s < idle) {
    ++w->step;
  } else if (s == idle) {
    prepare(t, w, path);
    ++w->step;
  } else if (s == idle + 1) {
    if (!start(w, number)) return;
    if (flags & kAlphaAtStart) alpha(task_at(w->prepared), 1.0f);
    if (!(flags & kNoCounter)) w->counter = kClipFrames;
    w->shown = 1;
    ++w->step;
  } else {
    if ((flags & kAtEnd) ? !at_end(w) : --w->counter > 0) return;
    // The root's background stays alive, invisible.
    alpha(clip_in(w, 5), 0.0f);
    end_range(w, 6, kLastSlot);
    put(w, 6);
    if (flags & kClearsAfter) w->afterPrepared = 0;
    w->step = kCampClipStepDone;
  }
}

// A screen's second page over its main clip.
void page_clip(KwlnTask* t, const char* path, int32_t number, bool social) {
  CampMenuAnimWork* w = work_of(t);
  if (w->step == 0) {
    prepare(t, w, path);
    w->step = 1;
  } else if (w->step == 1) {
    if (!start(w, number)) return;
    if (social) w->shown = 1;
    w->step = 2;
  } else {
    if (!at_end(w)) return;
    alpha(clip_in(w, 6), 0.0f);
    if (social) alpha(clip_in(w, 5), 0.0f);
    end_range(w, 7, kLastSlot);
    put(w, 7);
    if (!social) w->shown = 1;
    w->step = kCampClipStepDone;
  }
}

// A change between two pages of the item screen.
void page_change(KwlnTask* t, const char* path, bool shown_after_start) {
  CampMenuAnimWork* w = work_of(t);
  if (w->step == 0) {
    prepare(t, w, path);
    w->step = 1;
  } else if (w->step == 1) {
    if (!ready(w)) return;
    if (!shown_after_start) w->shown = 1;
    start(w, kCuePage);
    if (shown_after_start) w->shown = 1;
    w->step = 2;
  } else {
    if (!at_end(w)) return;
    end_range(w, 6, kLastSlot);
    put(w, 6);
    w->step = kCampClipStepDone;
  }
}

// From a page clip back to the main clip: the page fades out over four updates and ends on the fifth.
void blend_back(KwlnTask* t) {
  CampMenuAnimWork* w = work_of(t);
  static constexpr float kPageAlpha[] = {0.8f, 0.6f, 0.4f, 0.2f};
  if (w->step == 0) alpha(clip_in(w, 6), 1.0f);
  if (w->step < 4) {
    alpha(clip_in(w, 7), kPageAlpha[w->step]);
    ++w->step;
    return;
  }
  if (KwlnTask* page = clip_in(w, 7)) {
    alpha(page, 0.0f);
    kwlnTaskDestroyWithHierarchy(page);
  }
  slot(w, 7) = 0;
  w->shown = 1;
  w->step = kCampClipStepDone;
}

// ---- The step table ----

using StepFn = void (*)(KwlnTask*);
StepFn step_for(int32_t state) {
  switch (state) {
    case 2: return h_campUpdateMainMenuAnimation;
    case 4: return h_campUpdateStatusMainAnimation;
    case 8: return h_campUpdateStatusDetailAnimation;
    case 10: return h_campUpdateStatusSemblanAnimation;
    case 12: return h_campUpdateStatusExitTransition;
    case 14: return h_campUpdateStatusFadeTransition;
    case 16: return h_campUpdateItemMainAnimation;
    case 18: return h_campUpdateItemDetailAnimation;
    case 20: return h_campUpdateItemAnimationBlend;
    case 22: return h_campUpdateItemsToEquipmentAnimation;
    case 24: return h_campUpdateEquipmentToItemsAnimation;
    case 26: return h_campUpdateItemsToKeyItemsAnimation;
    case 28: return h_campUpdateEquipmentToKeyItemsAnimation;
    case 30: return h_campUpdateKeyItemsToItemsAnimation;
    case 32: return h_campUpdateKeyItemsToEquipmentAnimation;
    case 34: return h_campUpdateSocialMainAnimation;
    case 36: return h_campUpdateSocialDetailAnimation;
    case 38: return h_campUpdateSocialTransition;
    case 40: return h_campUpdateSkillMainAnimation;
    case 42: return h_campUpdateSkillDetailAnimation;
    case 44: return h_campUpdateSkillEquipBlend;
    case 46: return h_campUpdateEquipMainAnimation;
    case 48: return h_campUpdateEquipDetailAnimation;
    case 50: return h_campUpdateSkillEquipExitBlend;
    case 52: return h_campUpdateSemblanMainAnimation;
    case 54: return h_campUpdateSemblanDetailAnimation;
    case 56: return h_campUpdateSemblanBlend;
    case 58: return h_campUpdateSystemMainAnimation;
    default: return nullptr;
  }
}

// The request table: the state a request of `want` from `from` starts, kShown for the shown flag
// at once, or 0 for nothing.
constexpr int32_t kShown = -1;
bool one_of(int32_t v, std::initializer_list<int32_t> set) {
  for (int32_t s : set)
    if (s == v) return true;
  return false;
}
int32_t request_result(int32_t want, int32_t from) {
  switch (want) {
    case 0: return 13;
    case 1:
      if (from == 0) return 1;
      if (from == 1) return kShown;
      return one_of(from, {2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 15, 16}) ? 11 : 0;
    case 2:
      if (one_of(from, {0, 1})) return 3;
      if (one_of(from, {2, 9, 13})) return kShown;
      return from == 3 ? 9 : 0;
    case 3:
      if (one_of(from, {0, 1, 2, 3})) return 7;
      return one_of(from, {9, 13}) ? kShown : 0;
    case 4: return from == 1 ? 45 : from == 5 ? 55 : 0;
    case 5: return from == 4 ? 53 : 0;
    case 6: return from == 1 ? 57 : 0;
    case 7: return from == 1 ? 33 : from == 8 ? 37 : 0;
    case 8: return from == 7 ? 35 : 0;
    case 9:
      if (one_of(from, {0, 2, 3, 9, 13})) return kShown;
      if (from == 1) return 15;
      if (one_of(from, {10, 14})) return 19;
      return from == 11 ? 23 : from == 12 ? 29 : 0;
    case 10: return one_of(from, {9, 13}) ? 17 : 0;
    case 11: return from == 1 ? 15 : from == 9 ? 21 : from == 12 ? 31 : 0;
    case 12: return from == 1 ? 15 : from == 9 ? 25 : from == 11 ? 27 : 0;
    case 13:
      if (one_of(from, {0, 2, 3, 9, 10, 13})) return kShown;
      return from == 1 ? 39 : from == 14 ? 43 : 0;
    case 14: return from == 13 ? 41 : 0;
    case 15: return from == 1 ? 45 : from == 16 ? 49 : 0;
    case 16: return from == 15 ? 47 : 0;
    default: return 0;
  }
}

}  // namespace

void h_campUseMenuAnimServices(const CampMenuAnimServices* services) { sServices = services ? services : &kOwn; }

int32_t h_campRequestRootMenuTransition(KwlnTask* menu, int32_t screen) {
  CampMenuAnimWork* w = work_of(menu);
  // Choice: a menu animation task that was not made refuses, as a busy one does.
  if (!w || w->state != 0) return 0;
  w->shown = 0;
  if (static_cast<uint32_t>(screen) <= static_cast<uint32_t>(kCampScreenLast)) {
    const int32_t r = request_result(screen, w->screen);
    if (r == kShown) w->shown = 1;
    else if (r > 0) w->state = r;
  }
  w->screen = screen;
  return 1;
}

GuestAddress h_campUpdateMenuTask(KwlnTask* task) {
  CampMenuAnimWork* w = work_of(task);
  if (!w) return 0;
  const int32_t s = w->state;
  if (s == 6) return kKwlnTaskEnd;
  if (s >= 1 && s <= 57 && (s & 1)) {
    w->state = s + 1;
    w->step = 0;
    w->shown = 0;
    return 0;
  }
  if (StepFn fn = step_for(s)) {
    fn(task);
    if (w->step == kCampClipStepDone) w->state = 0;
  }
  return 0;
}

void h_campDestroyMenuTask(KwlnTask* task) {
  CampMenuAnimWork* w = work_of(task);
  if (!w) return;
  for (GuestAddress r : w->requests)
    if (r) sServices->destroy_request(qz_guest_ptr<HCdvdRequest>(r));
  kwln::sg_free(w);
}

QZ_HOSTFN(h_campUpdateMenuTask, "ip");
QZ_HOSTFN(h_campDestroyMenuTask, "vp");

// ---- Clip steps ----

// The root's background: played once per opening; when it is alive already it only shows again.
void h_campUpdateMainMenuAnimation(KwlnTask* task) {
  CampMenuAnimWork* w = work_of(task);
  if (w->step == 0) {
    if (KwlnTask* root = clip_in(w, 5)) {
      alpha(root, 1.0f);
      w->shown = 1;
      w->step = kCampClipStepDone;
      return;
    }
    prepare(task, w, "camp/main_all/if_c_mai01.anm");
    w->step = 1;
  } else if (w->step == 1) {
    if (!start(w, kCueBackground)) return;
    w->counter = kClipFrames;
    w->shown = 1;
    w->step = 2;
  } else {
    if (--w->counter > 0) return;
    end_range(w, 5, kLastSlot);
    put(w, 5);
    w->step = kCampClipStepDone;
  }
}

void h_campUpdateStatusMainAnimation(KwlnTask* t) {
  main_clip(t, "camp/status/anm/if_c_sta01.anm", 2, kCueBackground, kClearsAfter);
}
void h_campUpdateStatusDetailAnimation(KwlnTask* t) {
  main_clip(t, "camp/status/anm/if_c_sta07.anm", 0, kCuePage, kAlphaAtStart | kClearsAfter);
}
void h_campUpdateStatusSemblanAnimation(KwlnTask* t) {
  main_clip(t, "camp/status/anm/if_c_sta09.anm", 0, kCuePage, kAlphaAtStart | kClearsAfter);
}
void h_campUpdateItemMainAnimation(KwlnTask* t) { main_clip(t, "camp/item/anm/i_c_ite01.anm", 2, kCueBackground, kAtEnd); }
void h_campUpdateSkillMainAnimation(KwlnTask* t) {
  main_clip(t, "camp/skill/anm/if_c_skl01.anm", 2, kCueBackground, kAtEnd);
}
void h_campUpdateEquipMainAnimation(KwlnTask* t) {
  main_clip(t, "camp/EQUIP/anm/if_c_equ01.anm", 2, kCueBackground, kAtEnd);
}
void h_campUpdateSemblanMainAnimation(KwlnTask* t) {
  main_clip(t, "camp/semblan/anm/if_c_sbn01.anm", 2, kCueBackground, kAtEnd);
}
void h_campUpdateSystemMainAnimation(KwlnTask* t) {
  main_clip(t, "camp/system/anm/if_c_sys01.anm", 2, kCueBackground, kAtEnd);
}
void h_campUpdateSocialMainAnimation(KwlnTask* t) {
  main_clip(t, "camp/commu/anm/i_c_com01.anm", 0, kCueBackground, kAtEnd | kNoCounter);
}

void h_campUpdateItemDetailAnimation(KwlnTask* t) { page_clip(t, "camp/item/anm/i_c_ite02.anm", kCuePage, false); }
void h_campUpdateSkillDetailAnimation(KwlnTask* t) { page_clip(t, "camp/skill/anm/if_c_skl02.anm", kCuePage, false); }
void h_campUpdateEquipDetailAnimation(KwlnTask* t) { page_clip(t, "camp/EQUIP/anm/if_c_equ02.anm", kCuePage, false); }
void h_campUpdateSemblanDetailAnimation(KwlnTask* t) {
  page_clip(t, "camp/semblan/anm/if_c_sbn02.anm", kCuePage, false);
}
void h_campUpdateSocialDetailAnimation(KwlnTask* t) {
  page_clip(t, "camp/commu/anm/i_c_com02.anm", kCueBackground, true);
}

void h_campUpdateItemsToEquipmentAnimation(KwlnTask* t) { page_change(t, "camp/item/anm/i_c_ite03.anm", false); }
void h_campUpdateEquipmentToItemsAnimation(KwlnTask* t) { page_change(t, "camp/item/anm/i_c_ite08.anm", true); }
void h_campUpdateItemsToKeyItemsAnimation(KwlnTask* t) { page_change(t, "camp/item/anm/i_c_ite06.anm", false); }
void h_campUpdateEquipmentToKeyItemsAnimation(KwlnTask* t) { page_change(t, "camp/item/anm/i_c_ite04.anm", false); }
void h_campUpdateKeyItemsToItemsAnimation(KwlnTask* t) { page_change(t, "camp/item/anm/i_c_ite05.anm", false); }
void h_campUpdateKeyItemsToEquipmentAnimation(KwlnTask* t) { page_change(t, "camp/item/anm/i_c_ite07.anm", false); }

void h_campUpdateItemAnimationBlend(KwlnTask* t) { blend_back(t); }
void h_campUpdateSkillEquipBlend(KwlnTask* t) { blend_back(t); }
void h_campUpdateSkillEquipExitBlend(KwlnTask* t) { blend_back(t); }
void h_campUpdateSemblanBlend(KwlnTask* t) { blend_back(t); }

// Back to the root: the screen's clips stay while the root's background fades in over ten updates.
void h_campUpdateStatusExitTransition(KwlnTask* task) {
  CampMenuAnimWork* w = work_of(task);
  if (w->step == 0) {
    w->step = 1;
  } else if (w->step == 1) {
    w->counter = 10;
    w->shown = 1;
    kwlnTaskMoveBefore(clip_in(w, 5), task);
    cue(kCueFade);
    w->step = 2;
  } else if (--w->counter > 0) {
    alpha_range(w, 6, kLastSlot, 1.0f);
    alpha(clip_in(w, 5), ratio(10 - w->counter, 10));
  } else {
    for (int32_t n = 6; n <= kLastSlot; ++n) {
      if (KwlnTask* c = clip_in(w, n)) {
        kwlnTaskMoveAfter(clip_in(w, 5), c);
        break;
      }
    }
    end_range(w, 6, kLastSlot);
    w->prepared = 0;
    w->afterPrepared = 0;
    alpha(clip_in(w, 5), 1.0f);
    w->step = kCampClipStepDone;
  }
}

// Leaving the menu: the root's background fades out over 20 updates, the screens' clips in.
void h_campUpdateStatusFadeTransition(KwlnTask* task) {
  CampMenuAnimWork* w = work_of(task);
  constexpr int32_t kFrames = 20;
  if (w->step == 0) {
    w->step = 1;
  } else if (w->step == 1) {
    w->counter = 0;
    w->shown = 1;
    cue(kCueFade);
    w->step = 2;
  } else if (++w->counter < kFrames) {
    alpha_range(w, 6, kLastSlot, ratio(w->counter, kFrames));
    alpha(clip_in(w, 5), ratio(kFrames - w->counter, kFrames));
  } else {
    end_range(w, 6, kLastSlot);
    w->prepared = 0;
    w->afterPrepared = 0;
    alpha(clip_in(w, 5), 0.0f);
    w->step = kCampClipStepDone;
  }
}

// Social-link detail back to the social link: the main clip fades back in over five updates.
void h_campUpdateSocialTransition(KwlnTask* task) {
  CampMenuAnimWork* w = work_of(task);
  constexpr int32_t kFrames = 5;
  if (w->step == 0) {
    w->step = 1;
  } else if (w->step == 1) {
    w->counter = 0;
    kwlnTaskMoveBefore(clip_in(w, 6), task);
    cue(kCueFade);
    w->step = 2;
  } else if (++w->counter < kFrames) {
    alpha(clip_in(w, 6), ratio(w->counter, kFrames));
  } else {
    kwlnTaskMoveBefore(clip_in(w, 6), clip_in(w, 7));
    end_range(w, 7, kLastSlot);
    alpha(clip_in(w, 6), 1.0f);
    w->shown = 1;
    w->step = kCampClipStepDone;
  }
}
