// The steps every custom event kind shares: its work from the task, the play-mode test, the
// archive request and the message window opened over the archive's message file, and the release
// of both in the destroy function.
#pragma once
#include <cstdint>

#include "Event/evt_custom_event_calls.h"
#include "Event/evt_main.h"
#include "Event/evt_message_window.h"
#include "Event/evt_service.h"
#include "Event/evt_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"

// The Semblans of a list one by one in the shared assist window (state `show` shows the next one,
// state show + 1 waits for the window to close), then state `after`.
void evtCustomEventSemblanStep(int32_t* state, int32_t show, int32_t after, int32_t* index, int32_t count,
                               GuestAddress semblans, bool fixedTexts);
// Kind 2's name of stat kind 0 to 7 (none for another).
const char* evtCustomEventStatName(int32_t statKind);

namespace evt_custom {

constexpr const char* kSource = "mt_evtCustom";
constexpr int kNoLine = 0;  // the unit's assertion lines are not known to this build
constexpr int32_t kArchiveMode = 1;

template <class W>
W* work_of(KwlnTask* task) {
  return static_cast<W*>(kwlnTaskGetWorkData(task));
}
inline EvtWork* event_of(GuestAddress work) { return qz_guest_ptr<EvtWork>(work); }
inline EvtChild* key_of(GuestAddress key) { return qz_guest_ptr<EvtChild>(key); }
inline bool play_mode(GuestAddress work) { return (event_of(work)->flags & kEvtPlayMode) != 0; }
inline HCdvdRequest* request_at(GuestAddress request) {
  return request ? qz_guest_ptr<HCdvdRequest>(request) : nullptr;
}

// Requests the kind's archive.
inline void request(GuestAddress* request, const char* archive) {
  HCdvdRequest* r = evtCustomEventCalls().request(archive, kArchiveMode);
  *request = r ? qz_h2g(r) : 0;
}
// Once the archive is loaded: opens the window over its message file and answers true.
inline bool open_when_loaded(GuestAddress request, uint32_t* window, const char* messageFile,
                             GuestAddress* file = nullptr) {
  const EvtCustomCalls& c = evtCustomEventCalls();
  // Mend: a failed request ends the run in order (the console waited for ever).
  if (!cdvd::loaded_or_stop(request_at(request), c.is_loaded(request_at(request)))) return false;
  uint32_t size = 0;
  void* image = c.find(messageFile, &size);
  if (file) *file = image ? qz_h2g(image) : 0;
  evtMessageWindowOpenType0(window, image);
  return true;
}
// The destroy function's release of the archive request and the window.
inline void release(GuestAddress request, uint32_t* window) {
  if (request) evtCustomEventCalls().release(request_at(request));
  if (window) evtMessageWindowClose(window);
}
// The destroy of a kind whose work holds `request` and `window`: both released, the work freed.
template <class W>
void destroy_kind(KwlnTask* task, int32_t bytes) {
  W* w = work_of<W>(task);
  release(w->request, w->window);
  evtFreePooled(w, kEvtPoolCustom, bytes);
}
// The end of an update frame of a kind that goes on: its window's frame.
inline GuestAddress frame_end(uint32_t* window) {
  evtMessageWindowUpdate(window);
  return 0;
}
// A delay of n frames: counter 0, limit n. The state that waits counts one frame a call while the
// counter is below the limit; the delay has run out on the first call on which it is not.
inline void delay(int32_t* counter, int32_t* limit, int32_t frames) {
  *counter = 0;
  *limit = frames;
}
inline bool delay_over(int32_t* counter, const int32_t* limit) {
  if (*counter < *limit) {
    ++*counter;
    return false;
  }
  return true;
}
inline bool done(uint32_t* window) { return evtMessageWindowIsDone(window) != 0; }
inline void message(uint32_t* window, int32_t number, int32_t choice = -1) {
  evtMessageWindowRequest(window, number, choice, -1);
}

}  // namespace evt_custom
