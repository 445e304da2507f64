// The 25th-hour display "h_Time25ChgDraw": the change into the 25th hour is a short scene of two
// full-screen 2D animations, one after the other, with a screen fade, the music stopped and an
// event sound.
#include <cstdio>

#include "Calendar/clnd_task.h"
#include "Calendar/clnd_time_chg.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

using namespace clnd_time25;

namespace {

constexpr int32_t kFadeOutUpdate = 20, kSoundUpdate = 25, kFirstFadeIn = 20;
constexpr int16_t kFadeOutType = 5, kSecondFadeType = 7, kSecondFadeDuration = 40;
// The second animation fades from the alpha counter's 41st update on.
constexpr int32_t kSecondFadeFrom = 40, kSecondFadeTo = 138;

ClndTime25ChgWork* work_of(const KwlnTask* task) {
  return task ? static_cast<ClndTime25ChgWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

void end_animation(GuestAddress* word) {
  // Mend: an animation task already gone is not ended again (the kernel stops on a dead task).
  if (KwlnTask* t = task_at(*word); t && kwlnTaskExists(t)) kwlnTaskDestroyWithHierarchy(t);
  *word = 0;
}

}  // namespace

KwlnTask* clndCreateTime25ChgDrawTask(KwlnTask* parent) {
  const ClndTimeChgCalls& c = clndTimeChgCalls();
  auto* w = static_cast<ClndTime25ChgWork*>(sg_calloc(1, sizeof(ClndTime25ChgWork), kClndAllocHint));
  if (!w) return nullptr;
  c.stop_music();
  KwlnTask* task = kwlnTaskCreate(parent, "h_Time25ChgDraw", kClndTime25Priority, clndUpdateTime25ChgDrawTask,
                                  clndDestroyTime25ChgDrawTask, w);
  if (!task) {
    sg_free(w);  // Mend: with no task to own it the work would be lost; it is given back.
    return nullptr;
  }
  datSetFlag(kClndTime25Flag, 1);
  return task;
}

GuestAddress clndUpdateTime25ChgDrawTask(KwlnTask* task) {
  const ClndTimeChgCalls& c = clndTimeChgCalls();
  ClndTime25ChgWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;  // Mend: a task without its work has nothing to play.
  KwlnTask* first = task_at(w->first);
  KwlnTask* second = task_at(w->second);
  switch (w->state) {
    case kCreate:
      w->first = qz_h2g(c.anim_create(nullptr, kClndTime25AnimPriority, kClndTime25AnimA));
      w->second = qz_h2g(c.anim_create(nullptr, kClndTime25AnimPriority, kClndTime25AnimB));
      // Mend: without both animations the scene cannot play; it ends (and the destroy ends the
      // other) where it would wait for them for ever.
      if (!w->first || !w->second) {
        std::fprintf(stderr, "h_Time25ChgDraw: its animations cannot be created; the scene is not played\n");
        return kKwlnTaskEnd;
      }
      w->state = kWaitReady;
      return 0;
    case kWaitReady:
      if (!c.anim_ready(first) || !c.anim_ready(second)) return 0;
      c.anim_stop_at_end(first, 1);
      c.anim_play(first);
      w->counter = 0;
      c.anim_alpha(first, 0.0f);
      w->alpha = 0;
      w->state = kFirst;
      return 0;
    case kFirst:
      ++w->counter;
      if (w->counter == kSoundUpdate) c.play_file(kClndTime25SoundChannel, kClndTime25Sound);
      if (w->counter == kFadeOutUpdate && !c.fade_holding()) {
        c.fade_type(kFadeOutType);
        c.fade_out();
      }
      if (w->alpha < kFirstFadeIn) ++w->alpha;
      c.anim_alpha(first, qzpc_ee_div(static_cast<float>(w->alpha), static_cast<float>(kFirstFadeIn)));
      if (c.anim_at_end(first)) w->state = kSwitch;
      return 0;
    case kSwitch:
      if (!c.anim_ready(second)) return 0;
      c.fade_type(kSecondFadeType);
      c.fade_duration(kSecondFadeDuration);
      end_animation(&w->first);
      c.anim_play(second);
      w->alpha = 0;
      w->state = kSecond;
      return 0;
    case kSecond: {
      const int32_t before = w->alpha++;
      if (before >= kSecondFadeFrom && before <= kSecondFadeTo)
        c.anim_alpha(second, qzpc_ee_div(static_cast<float>(100 - w->alpha), 100.0f));
      if (!clndTimeChgTaskEnded(w->second)) return 0;
      w->second = 0;
      c.stop_channel(kClndTime25SoundChannel, 0);
      return kKwlnTaskEnd;
    }
    default:
      return 0;
  }
}
QZ_HOSTFN(clndUpdateTime25ChgDrawTask, "ip");

void clndDestroyTime25ChgDrawTask(KwlnTask* task) {
  ClndTime25ChgWork* w = work_of(task);
  if (!w) return;
  end_animation(&w->first);
  end_animation(&w->second);
  sg_free(w);
}
QZ_HOSTFN(clndDestroyTime25ChgDrawTask, "vp");
