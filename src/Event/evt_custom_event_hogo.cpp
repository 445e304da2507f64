// The custom event of a broken holiday promise "HolyHogo" (kind 3): the link whose invitation the
// hero did not keep phones to say so.
#include "Event/evt_custom_event.h"
#include "Event/evt_custom_event_calls.h"
#include "Event/evt_main.h"
#include "Event/evt_message_window.h"
#include "Event/evt_service.h"
#include "Event/evt_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Main/g_data_comu.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kArchive = "event/sys/yakuhog.pak";
constexpr const char* kMessageFile = "event/sys/yakuhog.bmd";
constexpr int32_t kArchiveMode = 1;
constexpr int32_t kMotion = 3, kIcon = 17, kVoice = 101, kVoiceChannel = 3;
constexpr int32_t kEnd = 6;

// The pad brings the block to the 56 bytes that the destroy function gives back to the pool.
struct HolyHogoWork {
  int32_t state;
  GuestAddress work, key;
  GuestAddress request;
  uint32_t window[8];
  GuestAddress messageFile;
  int16_t link;
  uint8_t pad[2];
};
constexpr int32_t kHolyHogoBytes = 56;
static_assert(sizeof(HolyHogoWork) == kHolyHogoBytes);

HolyHogoWork* work_of(KwlnTask* task) { return static_cast<HolyHogoWork*>(kwlnTaskGetWorkData(task)); }
bool play_mode(const HolyHogoWork* w) { return (qz_guest_ptr<EvtWork>(w->work)->flags & kEvtPlayMode) != 0; }
// A zero guest address stands for no request and becomes a null host pointer.
HCdvdRequest* request_of(const HolyHogoWork* w) {
  return w->request ? qz_guest_ptr<HCdvdRequest>(w->request) : nullptr;
}

}  // namespace

// Plays two messages in turn, an opening one and then one chosen by link. Each is started in one
// state and waited for in the next.
GuestAddress evtCustomEventUpdateHolyHogoTask(KwlnTask* task) {
  HolyHogoWork* w = work_of(task);
  const EvtCustomCalls& c = evtCustomEventCalls();
  switch (w->state) {
    case 0: {
      int16_t link = 0;
      // FUN_00172c50 must run first because it fills in the link that the other two calls test.
      // Outside play mode the tests are skipped and link 0 is used.
      if (play_mode(w) && !(FUN_00172c50(&link) && (FUN_001717c0(link) || FUN_00172160(link)))) {
        w->state = kEnd;
        break;
      }
      w->link = link;
      const uint32_t resource = evt_body<uint16_t>(qz_guest_ptr<EvtChild>(w->key), 12);
      // Motion, icon and voice start before the archive is requested, so they do not wait for the
      // load.
      c.change_motion(resource, 0, kMotion, 0, 0, 0, 1.0f);  // Choice: played once, no loop being asked for
      c.set_icon(resource, kIcon);
      c.play_voice(0, kVoice, kVoiceChannel);
      HCdvdRequest* r = c.request(kArchive, kArchiveMode);
      w->request = r ? qz_h2g(r) : 0;
      w->state = 1;
      break;
    }
    case 1: {
      if (!cdvd::loaded_or_stop(request_of(w), c.is_loaded(request_of(w)))) break;
      uint32_t size = 0;
      void* file = c.find(kMessageFile, &size);
      // When the file is not found, the address stays 0 and the window is still opened, with a
      // null file.
      w->messageFile = file ? qz_h2g(file) : 0;
      evtMessageWindowOpenType0(w->window, file);
      w->state = 2;
      break;
    }
    case 2:
      evtMessageWindowRequest(w->window, 0, -1, -1);
      w->state = 3;
      break;
    case 3:
      if (evtMessageWindowIsDone(w->window)) w->state = 4;
      break;
    case 4:
      // The messages by link begin at number 3, so link 5 shows message 8.
      evtMessageWindowRequest(w->window, w->link + 3, -1, -1);
      w->state = 5;
      break;
    case 5:
      if (!evtMessageWindowIsDone(w->window)) break;
      // Called after the second message has finished, and in play mode only, so a run outside it
      // skips this call.
      if (play_mode(w)) FUN_00172b20();
      w->state = kEnd;
      break;
    case kEnd: return kKwlnTaskEnd;
    default: break;
  }
  // Runs on every frame that does not end the task, including those before state 1 opens the
  // window.
  evtMessageWindowUpdate(w->window);
  return 0;
}
QZ_HOSTFN(evtCustomEventUpdateHolyHogoTask, "ip");

// The request and the window are released first because both are reached through the work block,
// which is freed last.
void evtCustomEventDestroyHolyHogoTask(KwlnTask* task) {
  HolyHogoWork* w = work_of(task);
  if (w->request) evtCustomEventCalls().release(request_of(w));
  evtMessageWindowClose(w->window);
  evtFreePooled(w, kEvtPoolCustom, kHolyHogoBytes);
}
QZ_HOSTFN(evtCustomEventDestroyHolyHogoTask, "vp");
