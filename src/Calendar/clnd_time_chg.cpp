// The slot-change display "h_TimeChgDraw": the old slot's caption in the middle of the screen
// swings away, the new one swings in, holds and leaves towards the corner panel. A change into
// the 25th hour fades the caption and hands over to "h_Time25ChgDraw"; the morning caption waits
// for the hero's condition message when the nightly condition update has run.
#include "Calendar/clnd_time_chg.h"

#include <cstdio>

#include "Calendar/calendar.h"
#include "Calendar/clnd_condition.h"
#include "Calendar/clnd_task.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_snd.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

using namespace clnd_time_chg;

namespace {

const ClndTimeChgCalls kModuleCalls = {
    H_Cdvd_Request,         H_Cdvd_IsFileLoaded,   H_Cdvd_ArchiveGetFile, H_Cdvd_Destroy,   func_00112420,
    H_Maestro_00111f30,     func_001124b0,         func_001159f0,         H_Snd_StopBgm,    H_Snd_PlayFile,
    func_00109f60,          H_Fade_SetType,        H_Fade_SetDuration,    H_Fade_FadeOut,   H_Fade_IsHolding,
    H_Maestro_CreateTask,   H_Maestro_FinishedInit, H_Maestro_00111f20,   H_Maestro_RequestDraw,
    H_Maestro_00111cb0,     H_Maestro_SetAlphaMult,
};
const ClndTimeChgCalls* sCalls = &kModuleCalls;

// Caption frames by slot 0 to 8; slots 2 to 5 of a Sunday or holiday share one caption.
constexpr int32_t kFramesA[9] = {6, 0, 1, 2, 3, 4, 5, 6, 8};
constexpr int32_t kFramesB[9] = {16, 10, 11, 12, 13, 14, 15, 16, 18};
constexpr int32_t kHolidayFrameA = 7, kHolidayFrameB = 17;
constexpr int32_t kMorningSlot = 1;
constexpr int32_t kHidden = 255;

int32_t caption_frame(int32_t slot, const int32_t (&frames)[9], int32_t holiday) {
  if (slot >= 2 && slot <= 5 && clndIsHolidayOrSunday()) return holiday;
  return slot >= 0 && slot <= 8 ? frames[slot] : 0;
}

ClndTimeChgWork* work_of(const KwlnTask* task) {
  return task ? static_cast<ClndTimeChgWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
HCdvdRequest* request_of(const ClndTimeChgWork* w) {
  return w->request ? qz_guest_ptr<HCdvdRequest>(w->request) : nullptr;
}

// sin of a whole number of degrees (0 to 90 here), in the console float rules.
float sin_degrees(int32_t degrees) {
  return func_0052e878(qzpc_ee_div(static_cast<float>(degrees) * 3.1415927f, 180.0f));
}

void draw_both(const ClndTimeChgWork* w, float dx, float dy, int32_t reduction) {
  func_00186a40(w->spriteSet, dx, dy, reduction, w->shownSlot);
  func_00186bd0(w->spriteSet, dx, dy, reduction, w->shownSlot);
}

// Counts one update of a state that lasts `updates`; true (the counter back at 0) after the last.
bool counted(ClndTimeChgWork* w, int32_t updates) {
  if (++w->counter < updates) return false;
  w->counter = 0;
  return true;
}

// After the new caption has held (or the condition message has ended): leave, or show again.
void after_hold(ClndTimeChgWork* w) {
  w->counter = 0;
  w->state = w->shownSlot == w->newSlot ? kLeave : kHold;
}

// State 0: the archive, then the sprite set from its first member.
GuestAddress load_archive(ClndTimeChgWork* w) {
  HCdvdRequest* r = request_of(w);
  // Mend: an archive that could not be requested or read, or that has no first member, ends the
  // display (it would wait for it for ever, and the calendar with it).
  const bool failed = !r || r->state == kCdvdFailed;
  if (!failed && !sCalls->is_loaded(r)) return 0;
  void* member = failed ? nullptr : sCalls->archive_member(r, 0, nullptr);
  if (!member) {
    std::fprintf(stderr, "h_TimeChgDraw: %s cannot be read; the slot change is not shown\n", kClndTimeChgArchive);
    return kKwlnTaskEnd;
  }
  w->spriteSet = sCalls->make_set(qz_h2g(member));
  w->state = kLoadSprites;
  return 0;
}

}  // namespace

void clndUseTimeChgCalls(const ClndTimeChgCalls* calls) { sCalls = calls ? calls : &kModuleCalls; }
const ClndTimeChgCalls& clndTimeChgCalls() { return *sCalls; }

bool clndTimeChgTaskEnded(GuestAddress task) {
  const int s = kwlnTaskGetState(task ? qz_guest_ptr<KwlnTask>(task) : nullptr);
  // Mend: a task already gone (state 0) has ended too; waiting for it would hang.
  return s == static_cast<int>(kKwlnTaskEnding) || s == 0;
}

int32_t clndTimeChgCaptionFrameA(int32_t slot) { return caption_frame(slot, kFramesA, kHolidayFrameA); }
int32_t clndTimeChgCaptionFrameB(int32_t slot) { return caption_frame(slot, kFramesB, kHolidayFrameB); }

void func_00186a40(GuestAddress set, float dx, float dy, int32_t reduction, int32_t slot) {
  sCalls->sprite(0, set, clndTimeChgCaptionFrameA(slot), qzpc_ee_add(kClndTimeChgCaptionX, dx),
                 qzpc_ee_add(kClndTimeChgCaptionAY, dy), static_cast<uint8_t>(reduction), kClndTimeChgCaptionDepth);
}

void func_00186bd0(GuestAddress set, float dx, float dy, int32_t reduction, int32_t slot) {
  if (reduction == kHidden) return;
  sCalls->sprite(0, set, clndTimeChgCaptionFrameB(slot), qzpc_ee_add(kClndTimeChgCaptionX, dx),
                 qzpc_ee_add(kClndTimeChgCaptionBY, dy), static_cast<uint8_t>(reduction), kClndTimeChgCaptionDepth);
}

KwlnTask* clndCreateTimeChgDrawTask(KwlnTask* parent, int32_t old_slot, int32_t new_slot) {
  auto* w = static_cast<ClndTimeChgWork*>(sg_calloc(1, sizeof(ClndTimeChgWork), kClndAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, "h_TimeChgDraw", kClndTimeChgPriority, clndUpdateTimeChgDrawTask,
                                  clndDestroyTimeChgDrawTask, w);
  if (!task) {
    sg_free(w);  // Mend: with no task to own it the work would be lost; it is given back.
    return nullptr;
  }
  w->oldSlot = old_slot;
  w->newSlot = new_slot;
  w->request = qz_h2g(sCalls->request(kClndTimeChgArchive, 1));
  return task;
}

GuestAddress clndUpdateTimeChgDrawTask(KwlnTask* task) {
  ClndTimeChgWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;  // Mend: a task without its work has nothing to show.
  const int32_t n = w->counter;
  switch (w->state) {
    case kLoadArchive:
      return load_archive(w);
    case kLoadSprites:
      if (!sCalls->set_loaded(w->spriteSet)) return 0;
      w->counter = 0;
      w->shownSlot = static_cast<int16_t>(w->oldSlot);
      w->state = kOldIn;
      return 0;
    case kOldIn:
      draw_both(w, 0.0f, 0.0f, (4 - n) * 255 / 5);
      if (counted(w, 5)) w->state = kHold;
      return 0;
    case kHold:
      draw_both(w, 0.0f, 0.0f, 0);
      if (counted(w, 5)) w->state = w->newSlot == kClndTime25Slot ? kFadeTo25 : kSwingOut;
      return 0;
    case kSwingOut: {
      const int32_t m = n + 1;
      draw_both(w, 300.0f * sin_degrees((90 * n + 90) / 10), 0.0f, m * 255 / 10);
      if (counted(w, 10)) {
        w->shownSlot = static_cast<int16_t>(w->newSlot);
        w->state = kSwingIn;
      }
      return 0;
    }
    case kSwingIn:
      func_00186a40(w->spriteSet, -300.0f * sin_degrees((9 - n) * 90 / 10), 0.0f, (9 - n) * 255 / 10, w->shownSlot);
      if (counted(w, 10)) w->state = kSubtitleIn;
      return 0;
    case kSubtitleIn: {
      const int32_t m = n + 1;
      func_00186a40(w->spriteSet, 0.0f, 0.0f, 0, w->shownSlot);
      func_00186bd0(w->spriteSet, 0.0f, 0.0f, m < 10 ? 255 - m * 255 / 10 : 0, w->shownSlot);
      if (!counted(w, 20)) return 0;
      if (w->shownSlot == kMorningSlot && datGetFlag(clnd_condition_flag::kUpdated)) {
        w->conditionTask = qz_h2g(clndCreateConditionHelpDrawTask(task));
        w->state = kWaitMessage;
        return 0;
      }
      after_hold(w);
      return 0;
    }
    case kLeave: {
      const int32_t m = n + 1;
      const float s = sin_degrees((90 * n + 90) / 5);
      draw_both(w, 183.33333f * s, -63.333332f * sin_degrees(90 * m / 5), m * 255 / 5);
      return counted(w, 5) ? kKwlnTaskEnd : 0;
    }
    case kFadeTo25:
      draw_both(w, 0.0f, 0.0f, (n + 1) * 255 / 10);
      if (counted(w, 10)) w->state = kStart25;
      return 0;
    case kStart25:
      w->time25Task = qz_h2g(clndCreateTime25ChgDrawTask(task));
      w->state = kWait25;
      return 0;
    case kWait25:
      return clndTimeChgTaskEnded(w->time25Task) ? kKwlnTaskEnd : 0;
    case kWaitMessage:
      draw_both(w, 0.0f, 0.0f, 0);
      if (clndTimeChgTaskEnded(w->conditionTask)) after_hold(w);
      return 0;
    default:
      return 0;
  }
}
QZ_HOSTFN(clndUpdateTimeChgDrawTask, "ip");

void clndDestroyTimeChgDrawTask(KwlnTask* task) {
  ClndTimeChgWork* w = work_of(task);
  if (!w) return;
  if (w->spriteSet) sCalls->destroy_set(w->spriteSet);
  if (HCdvdRequest* r = request_of(w)) sCalls->drop_request(r);
  sg_free(w);
}
QZ_HOSTFN(clndDestroyTimeChgDrawTask, "vp");
