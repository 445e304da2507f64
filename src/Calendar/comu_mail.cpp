// The received-mail sequence "RevMailSeq", one state per update. It lists the links whose stored
// invitation date is today, loads its own message archive, shows the opening message, and for
// each link plays the mail's arrival on the scene model, shows the mail header and text and, when
// the link's days-to-reverse counter has run out, the reversal with the arcana card effect.
#include "Calendar/comu_mail.h"

#include "Battle/dat_calc.h"
#include "Calendar/clnd_task.h"
#include "Calendar/comu_table.h"
#include "Event/evt_work.h"
#include "Event/mt_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene_func.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kArchive = "event/sys/revmail.pak";
constexpr const char* kMessageFile = "event/sys/revmail.bmd";
constexpr int32_t kArchiveMode = 1;
// Messages of the file: the opening, the mail header, the reversal notice; a link's mail text is
// its id + 5.
constexpr int32_t kMessageOpening = 3, kMessageHeader = 0, kMessageReversal = 1, kMessageMailFirst = 5;
constexpr int32_t kMailIcon = 17, kMailVoice = 101, kMailVoiceChannel = 3;
constexpr int32_t kMotionArrive = 19, kMotionRead = 20, kMotionPutAway = 21, kMotionIdle = 0;
constexpr int32_t kArrivalFrames = 50, kPauseFrames = 30;
constexpr int32_t kCardEffectMode = 2;

int32_t task_exists(const KwlnTask* task) { return kwlnTaskExists(task); }

const ComuMailCalls kOwn = {
    H_Cdvd_Request,
    H_Cdvd_IsFileLoaded,
    H_Cdvd_Destroy,
    H_Cdvd_CacheFindFile,
    evtMessageWindowOpenType0,
    evtMessageWindowRequest,
    evtMessageWindowSetTextArg,
    evtMessageWindowUpdate,
    evtMessageWindowIsDone,
    evtMessageWindowClose,
    MT_Scene_SetModelIconById,
    MT_Scene_ChangeResMotionById,
    MT_Scene_QueueResMotionById,
    mtMiscPlayEventAdx,
    evtCardEffectCreateTask,
    task_exists,
    comuGetLinkShortName,
    datCalcGetArcanaName,
};
const ComuMailCalls* sCalls = &kOwn;
const ComuMailCalls& calls() { return *sCalls; }

constexpr GuestAddress kStay = 0;

RevMailWork* work_of(const KwlnTask* task) {
  return task ? static_cast<RevMailWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
template <class T>
T* host(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
GuestAddress guest(const void* p) { return p ? qz_h2g(p) : 0; }

// Counts the updates of a wait: true (with the wait reset) on the first update that finds it over.
bool waited(RevMailWork* w) {
  if (w->count < w->wait) {
    ++w->count;
    return false;
  }
  w->count = 0;
  w->wait = 0;
  return true;
}
void start_wait(RevMailWork* w, int32_t frames) {
  w->wait = frames;
  w->count = 0;
}

// The model's motion now, and the one to follow it.
void motions(const RevMailWork* w, int32_t now, int32_t next) {
  calls().change_motion(w->resourceId, 0, now, 0, 0, 0, 1.0f);
  calls().queue_motion(w->resourceId, 0, next, 0, 1, 0, 1.0f);
}

void message(RevMailWork* w, int32_t number) { calls().window_request(w->window, number, -1, -1); }
bool message_done(RevMailWork* w) { return calls().window_done(w->window) != 0; }

}  // namespace

void comuUseMailCalls(const ComuMailCalls* c) { sCalls = c ? c : &kOwn; }

KwlnTask* comuTimerCreateRevMailSeqTask(KwlnTask* parent, int32_t resourceId) {
  auto* w = static_cast<RevMailWork*>(sg_calloc(1, sizeof(RevMailWork), kClndAllocHint));
  if (!w) return nullptr;  // Mend: without its work there is no sequence to run
  w->resourceId = static_cast<uint16_t>(resourceId);
  KwlnTask* task = kwlnTaskCreate(parent, "RevMailSeq", kRevMailPriority, comuTimerUpdateRevMailSeqTask,
                                  comuTimerDestroyRevMailSeqTask, w);
  if (!task) sg_free(w);  // Mend: no task to own the work: give it back rather than lose it
  return task;
}

void comuTimerDestroyRevMailSeqTask(KwlnTask* task) {
  RevMailWork* w = work_of(task);
  if (!w) return;
  if (w->request) {
    calls().release(host<HCdvdRequest>(w->request));
    w->request = 0;
  }
  calls().window_close(w->window);
  sg_free(w);
}
QZ_HOSTFN(comuTimerDestroyRevMailSeqTask, "vp");

GuestAddress comuTimerUpdateRevMailSeqTask(KwlnTask* task) {
  RevMailWork* w = work_of(task);
  if (!w) return kKwlnTaskEnd;  // Mend: a sequence without its work has no mail to show
  const int32_t link = w->index >= 0 && w->index < w->linkCount ? w->links[w->index] : 0;
  switch (w->state) {
    case 0:
      w->linkCount = FUN_00172d70(w->links);
      w->state = w->linkCount == 0 ? 21 : 1;
      break;
    case 1:
      w->request = guest(calls().request(kArchive, kArchiveMode));
      w->state = 2;
      break;
    case 2:
      if (cdvd::loaded_or_stop(host<HCdvdRequest>(w->request), calls().is_loaded(host<HCdvdRequest>(w->request)))) {
        uint32_t size = 0;
        calls().window_open(w->window, calls().find(kMessageFile, &size));
        w->state = 3;
      }
      break;
    case 3:
      w->index = 0;
      w->state = 4;
      break;
    case 4:
      message(w, kMessageOpening);
      w->state = 5;
      break;
    case 5:
      if (message_done(w)) w->state = 6;
      break;
    case 6:
      w->state = w->index < w->linkCount ? 7 : 21;
      break;
    case 7:
      calls().set_icon(w->resourceId, kMailIcon);
      calls().play_voice(0, kMailVoice, kMailVoiceChannel);
      start_wait(w, kArrivalFrames);
      w->state = 8;
      break;
    case 8:
      if (waited(w)) {
        motions(w, kMotionArrive, kMotionRead);
        w->state = 9;
      }
      break;
    case 9:
      calls().window_text(w->window, 0, calls().short_name(link));
      calls().window_text(w->window, 1, calls().arcana_name(datGetSocialLinkArcana(link)));
      message(w, kMessageHeader);
      w->state = 10;
      break;
    case 10:
      if (message_done(w)) w->state = 11;
      break;
    case 11:
      message(w, link + kMessageMailFirst);
      w->state = 12;
      break;
    case 12:
      if (message_done(w)) {
        const bool keeps = static_cast<int16_t>(datGetSocialLinkDaysToReverse(link)) > 0 || FUN_001717c0(link) ||
                           FUN_00172160(link);
        w->state = keeps ? 19 : 13;
      }
      break;
    case 13:
      message(w, kMessageReversal);
      w->state = 14;
      break;
    case 14:
      if (message_done(w)) w->state = 15;
      break;
    case 15:
      w->cardTask = guest(calls().card_effect(task, link, kCardEffectMode, w->resourceId));
      w->state = 16;
      break;
    case 16:
      if (!calls().task_exists(host<KwlnTask>(w->cardTask))) {
        datSetSocialLinkReversedFlag(link, 1);
        w->state = 19;
      }
      break;
    case 19:
      motions(w, kMotionPutAway, kMotionIdle);
      start_wait(w, kPauseFrames);
      w->state = 20;
      break;
    case 20:
      if (waited(w)) {
        ++w->index;
        w->state = 6;
      }
      break;
    case 21:
      return kKwlnTaskEnd;
    default:
      break;
  }
  calls().window_update(w->window);
  return kStay;
}
QZ_HOSTFN(comuTimerUpdateRevMailSeqTask, "ip");
