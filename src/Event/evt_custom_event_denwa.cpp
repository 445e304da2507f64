// The phone-call custom event "HanDenwa" (kind 4): the links that may call today ring the phone in
// turn; each invites the hero for the next holiday, and an accepted call plans that invitation.
#include <cstddef>
#include <cstring>

#include "Calendar/comu_sasoi.h"
#include "Calendar/comu_table.h"
#include "Event/Fcl/fcl_misc.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_custom_event_calls.h"
#include "Event/evt_custom_event_steps.h"
#include "Event/evt_message_window.h"
#include "Event/mt_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Battle/dat_calc.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene_func.h"
#include "Script/scrComuCommand.h"
#include "Text/itfMesMng.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kSource = "mt_evtCustom";
constexpr int kNoLine = 0;  // the unit's assertion lines are not known to this build
constexpr const char* kArchive = "event/sys/handen.pak";
constexpr const char* kMessageFile = "event/sys/handen.bmd";
constexpr const char* kAssistFile = "event/sys/tuto.bmd";
constexpr int32_t kArchiveMode = 1;
constexpr int32_t kRingIcon = 17, kRingVoice = 101, kRingChannel = 3;
constexpr int32_t kRingDelay = 50, kNextCallerDelay = 60;
constexpr int32_t kMaxRank = 10;
constexpr uint32_t kSemblanRowBytes = 14;
constexpr int32_t kSemblanIds = 256, kSkillListMax = 32;
constexpr int32_t kEnd = 33;

// The work (2,268 bytes, engine allocator). Choice: the fields keep their order packed from the
// start; the rest of the block stays unused.
struct HanDenwaWork {
  // Starts zeroed from sg_calloc, so the first update enters state 0. Only resource is filled in
  // beforehand, at byte 4, by evtCustomEventCreateHanDenwaTask.
  int32_t state;
  uint16_t resource;  // the phone
  uint8_t pad6[2];
  int32_t callerCount;
  int32_t callerIndex;
  int32_t callers[kComuPhoneCallersMax];
  int16_t earlierLink;  // the link of an invitation accepted before this call
  uint8_t pad146[2];
  int32_t delay, delayLimit;
  GuestAddress request;
  uint32_t window[8];
  GuestAddress messageFile;
  int32_t link;
  int32_t result;
  int32_t semblanCount, semblanIndex;
  GuestAddress semblans;  // 16-bit Semblan ids
  int32_t assistOpen;
};
static_assert(offsetof(HanDenwaWork, resource) == 4 && sizeof(HanDenwaWork) <= 2268);

// The handle is read from the current window at each call instead of being kept, so the text and
// number setters follow whichever window is current.
int32_t assist_handle() { return qz_guest_ptr<NmMesWindowState>(kNmMesWindowCurrent)->handle; }
// The entries are matched to EvtCustomCalls by position, so both must keep the same order.
const EvtCustomCalls kRealCalls = {
    H_Cdvd_Request,
    H_Cdvd_IsFileLoaded,
    H_Cdvd_Destroy,
    H_Cdvd_CacheFindFile,
    func_003c94e0,
    func_003c9790,
    nmMesWindowCurrentOpenState,
    nmMesWindowUpdateCurrentAndRelease,
    nmMesWindowReleaseCurrent,
    fclDestroyMessage,
    [](int32_t slot, int32_t value) { itfMesMngSetVariable(assist_handle(), slot, value, 0); },
    [](int32_t slot, const char* text) { itfMesMngSetVariableText(assist_handle(), slot, text); },
    MT_Scene_SetModelIconById,
    MT_Scene_ChangeResMotionById,
    MT_Scene_QueueResMotionById,
    mtMiscPlayEventAdx,
};
const EvtCustomCalls* sCalls = &kRealCalls;
const EvtCustomCalls& calls() { return *sCalls; }

HanDenwaWork* work_of(KwlnTask* task) { return static_cast<HanDenwaWork*>(kwlnTaskGetWorkData(task)); }
HCdvdRequest* request_of(const HanDenwaWork* w) {
  return w->request ? qz_guest_ptr<HCdvdRequest>(w->request) : nullptr;
}

void delay(HanDenwaWork* w, int32_t frames) { evt_custom::delay(&w->delay, &w->delayLimit, frames); }
bool delay_over(HanDenwaWork* w) { return evt_custom::delay_over(&w->delay, &w->delayLimit); }

// Plays the first motion once and queues the second to loop after it.
void phone_motion(const HanDenwaWork* w, int32_t now, int32_t next) {
  calls().change_motion(w->resource, 0, now, 0, 0, 0, 1.0f);
  calls().queue_motion(w->resource, 0, next, 0, 1, 0, 1.0f);
}

// A choice of -1 requests a plain message with no choice attached.
void message(HanDenwaWork* w, int32_t number, int32_t choice = -1) {
  evtMessageWindowRequest(w->window, number, choice, -1);
}
bool done(HanDenwaWork* w) { return evtMessageWindowIsDone(w->window) != 0; }

void link_args(HanDenwaWork* w, int32_t link) {
  evtMessageWindowSetLinkTitleArg(w->window, 0, link);
  evtMessageWindowSetLinkArcanaNameArg(w->window, 1, link);
  evtMessageWindowSetLinkLevelArg(w->window, 2, link);
}

void take_semblans(HanDenwaWork* w, int32_t link) {
  w->semblanIndex = 0;
  w->semblanCount = 0;
  // The count is written by the call itself. The index starts again at 0 so that a second request
  // for details shows the list from its beginning.
  w->semblans = FUN_003bee80(link, &w->semblanCount);
  if (!w->semblans) w->semblanCount = 0;  // Mend: no list, nothing to show
}

// Closes the Semblan list with message 8, whose text argument 5 depends on whether the link has
// reached rank 10.
void voice_line(HanDenwaWork* w, int32_t link) {
  evtMessageWindowSetTextArg(w->window, 5,
                             datGetSocialLinkLevel(link) == kMaxRank ? sSemblanVoiceFinished : sSemblanVoiceMore);
  message(w, 8);
}

// Starts the current caller's call: makes the link active, fills the message arguments, then sets
// the phone's icon and plays the ring. State 4 follows after a delay of 50. The arguments are set
// first because the call's messages are requested only in later states.
void ring(HanDenwaWork* w) {
  const int32_t link = w->callers[w->callerIndex];
  w->link = link;
  datSetActiveSocialLink(link);
  FUN_003beb70(link);
  const uint8_t* plan = FUN_003c2ee0(link);
  if (!plan) Q_Assert(kSource, kNoLine);
  link_args(w, link);
  if (plan) {  // Mend: without a plan there is no day or place to name
    const auto* p = reinterpret_cast<const ComuPlannedInvitation*>(plan);
    evtMessageWindowSetTextArg(w->window, 3, comuDataGetNextMeetingDayString(p->month, p->day));
    // Choice: the plan's place is byte 30 of its record, where the lunch invitation reads its place.
    evtMessageWindowSetEventPlaceArg(w->window, 4, reinterpret_cast<const uint8_t*>(&p->record)[30]);
  }
  int32_t semblan = 0;
  if (datFindHeroSemblanForSocialLink(link, &semblan))
    evtMessageWindowSetTextArg(w->window, 5, datSemblanGetRow(semblan));
  calls().set_icon(w->resource, kRingIcon);
  calls().play_voice(0, kRingVoice, kRingChannel);
  delay(w, kRingDelay);
  w->state = 4;
}

}  // namespace

// Shows Semblan `id` in the shared assist window: its base level, its name and its skills; with
// `fixedTexts` strings 2 to 4 first take the game data's fixed text.
static void show_semblan(int32_t id, bool fixedTexts) {
  // Fills the strings and the number first and requests message 0 last, so the message has its
  // values when it appears.
  const EvtCustomCalls& c = evtCustomEventCalls();
  const auto rows = *qz_guest_ptr<const GuestAddress>(kScrComuSemblanRowsWord);
  // Mend: the Semblan table has rows for ids 0..255 only.
  const bool rowOk = rows != 0 && id >= 0 && id < kSemblanIds;
  // Rows are 14 bytes long with the level in byte 3, so id 2 is read at offset 2 * 14 + 3 = 31.
  // Without a table or with an id out of range the level shows as 0.
  const int32_t level =
      rowOk ? *qz_guest_ptr<const uint8_t>(rows + kSemblanRowBytes * static_cast<uint32_t>(id) + 3) : 0;
  c.assist_number(0, level);
  c.assist_text(1, datSemblanGetRow(id));
  // Skill names are written from slot 2 on afterwards, so the fixed text stays only in those of
  // slots 2 to 4 that no skill fills.
  if (fixedTexts)
    for (int32_t slot = 2; slot <= 4; ++slot) c.assist_text(slot, FUN_003c43f0());
  int16_t skills[kSkillListMax] = {};
  int32_t n = 0;
  func_00176fb0(id, skills, &n);
  if (n > kSkillListMax) n = kSkillListMax;  // Mend: nothing is read past the list
  for (int32_t i = 0; i < n; ++i) c.assist_text(2 + i, datCalcGetSkillName(skills[i]));
  c.assist_message(0);
}

// Shows a list one entry at a time, using state show to open an entry and show + 1 to wait for its
// window to close. The state number after show must therefore be reserved for it. With two entries
// and show 19 the states run 19, 20, 19, 20, 19 and then after. An empty list goes straight to
// after without touching semblans.
void evtCustomEventSemblanStep(int32_t* state, int32_t show, int32_t after, int32_t* index, int32_t count,
                               GuestAddress semblans, bool fixedTexts) {
  const EvtCustomCalls& c = evtCustomEventCalls();
  if (*state == show) {
    if (*index < count) {
      show_semblan(qz_guest_ptr<const int16_t>(semblans)[*index], fixedTexts);
      *state = show + 1;
    } else {
      *state = after;
    }
    return;
  }
  // Any state other than show is treated as waiting, so callers may use this only in the pair's
  // two states.
  c.assist_update();
  if (c.assist_state() == 0) {
    c.assist_release();
    // The index moves on only once the window has closed and been released, so an entry is not
    // skipped while it is being read.
    ++*index;
    *state = show;
  }
}

// Runs one state per update. States 3 to 14 and 31 to 32 carry a call, 15 to 22 explain the
// caller's Semblans and 23 to 30 deal with an invitation already accepted. Each finished call
// returns to state 3 for the next caller.
GuestAddress evtCustomEventUpdateHanDenwaTask(KwlnTask* task) {
  HanDenwaWork* w = work_of(task);
  // Read before the switch, so it is the link that ring set on an earlier update.
  const int32_t L = w->link;
  switch (w->state) {
    case 0:
      w->callerIndex = 0;
      w->callerCount = FUN_003beca0(w->callers);
      // With nobody to call, the task ends before any file is requested or window opened.
      if (w->callerCount <= 0) {
        w->state = kEnd;
        break;
      }
      w->request = qz_h2g(calls().request(kArchive, kArchiveMode));
      w->state = 1;
      break;
    case 1:
      // Both message files are looked up only after the archive has loaded; until then the state
      // stays at 1.
      if (!cdvd::loaded_or_stop(request_of(w), calls().is_loaded(request_of(w)))) break;
      {
        uint32_t size = 0;
        void* file = calls().find(kMessageFile, &size);
        w->messageFile = file ? qz_h2g(file) : 0;
        evtMessageWindowOpenType0(w->window, file);
        void* assist = calls().find(kAssistFile, &size);
        calls().assist_open(assist ? qz_h2g(assist) : 0);
        w->assistOpen = 1;
      }
      w->state = 2;
      break;
    case 2: w->state = 3; break;
    case 3:
      // This is the only way out once calls have begun: the index has passed the last caller.
      if (w->callerIndex >= w->callerCount) {
        w->state = kEnd;
        break;
      }
      if (delay_over(w)) ring(w);
      break;
    case 4:
      if (!delay_over(w)) break;
      phone_motion(w, 22, 23);
      // Each link has a block of nine message numbers starting at 9 * L + 12. Link 1 opens with
      // message 21 and choice 22, and link 2 starts at 30.
      message(w, 9 * L + 12, 9 * L + 13);
      w->state = 5;
      break;
    case 5:
      if (!done(w)) break;
      w->result = evtMessageWindowGetResult(w->window);
      // Result 1 ends the call with the link's message 9 * L + 14. Any other result hears the
      // invitation, by way of state 10 if the hero has a Semblan for this link.
      if (w->result == 1) {
        w->state = 6;
      } else {
        int32_t semblan = 0;
        w->state = datFindHeroSemblanForSocialLink(L, &semblan) ? 10 : 8;
      }
      break;
    case 6:
      message(w, 9 * L + 14);
      w->state = 7;
      break;
    // The three ways a call can end share this step: move to the next caller, set a delay of 60
    // and play the phone's closing motion.
    case 7:
    case 14:
    case 32:
      if (!done(w)) break;
      ++w->callerIndex;
      delay(w, kNextCallerDelay);
      phone_motion(w, 24, 0);
      w->state = 3;
      break;
    case 8:
      message(w, 9 * L + 15, 9 * L + 16);
      w->state = 9;
      break;
    case 9:
      if (!done(w)) break;
      w->result = evtMessageWindowGetResult(w->window);
      // 0 accepts, 1 asks for the Semblan details and comes back to state 8, and 2 declines. Any
      // other result leaves the state at 9, so it is read again on the next update.
      if (w->result == 0) w->state = 12;
      else if (w->result == 1) w->state = 15;
      else if (w->result == 2) w->state = 13;
      break;
    // With a Semblan the invitation is shown alone, and the choice then comes with message 5
    // instead.
    case 10:
      message(w, 9 * L + 15);
      w->state = 11;
      break;
    case 11:
      if (!done(w)) break;
      message(w, 5, 9 * L + 16);
      w->state = 9;
      break;
    // Accepting has to check first for an invitation accepted earlier. If there is one, its link
    // is kept and the hero is asked about it before anything is planned.
    case 12: {
      int16_t earlier = -1;
      if (FUN_00172c50(&earlier)) {
        w->earlierLink = earlier;
        w->state = 23;
      } else {
        w->state = 31;
      }
      break;
    }
    case 13:
      message(w, 9 * L + 17);
      w->state = 14;
      break;
    case 15:
      link_args(w, L);
      // The explanation lines are numbered by link from 282, so link 4 uses message 286.
      message(w, L + 282);
      w->state = 16;
      break;
    case 16:
      if (!done(w)) break;
      take_semblans(w, L);
      w->state = 19;
      break;
    case 19:
    case 20: evtCustomEventSemblanStep(&w->state, 19, 21, &w->semblanIndex, w->semblanCount, w->semblans, false); break;
    case 21:
      voice_line(w, L);
      w->state = 22;
      break;
    case 22:
      if (done(w)) w->state = 8;
      break;
    case 23:
      message(w, 1, 2);
      w->state = 24;
      break;
    case 24:
      if (!done(w)) break;
      w->result = evtMessageWindowGetResult(w->window);
      // 2 turns down the new caller, 1 shows the earlier link's details and returns to this
      // question, and 0 gives up the earlier invitation.
      if (w->result == 2) {
        w->state = 13;
      } else if (w->result == 1) {
        w->state = 25;
      } else if (w->result == 0) {
        // The earlier link is dealt with before state 31 plans the new invitation. Its days to
        // reversal are reduced as part of the same answer.
        FUN_00172cc0(w->earlierLink);
        FUN_00172b20();
        datSubtractSocialLinkDaysToReverse(w->earlierLink, FUN_003bdbb0());
        w->state = 31;
      }
      break;
    case 25:
      link_args(w, w->earlierLink);
      message(w, w->earlierLink + 282);
      w->state = 28;
      break;
    // State 28 comes before 26 because evtCustomEventSemblanStep needs two neighbouring numbers,
    // here 26 and 27.
    case 28:
      if (!done(w)) break;
      take_semblans(w, w->earlierLink);
      w->state = 26;
      break;
    case 26:
    case 27: evtCustomEventSemblanStep(&w->state, 26, 29, &w->semblanIndex, w->semblanCount, w->semblans, false); break;
    case 29:
      voice_line(w, w->earlierLink);
      w->state = 30;
      break;
    case 30:
      if (done(w)) w->state = 23;
      break;
    // Both accepting paths meet here, with or without an earlier invitation. A planning result
    // other than 1 raises the assertion.
    case 31:
      if (FUN_003c30b0() != 1) Q_Assert(kSource, kNoLine);
      message(w, 9 * L + 18);
      w->state = 32;
      break;
    case kEnd: return kKwlnTaskEnd;
    default: break;
  }
  // The window is updated after the state's own step, so a message requested above gets its first
  // update in the same call. Only the end state returns without it.
  evtMessageWindowUpdate(w->window);
  return 0;
}
QZ_HOSTFN(evtCustomEventUpdateHanDenwaTask, "ip");

// The archive request is held until here. The window is closed on every path, even if state 0
// found no callers and never opened it, while the assist window is destroyed only if state 1
// reached it.
void evtCustomEventDestroyHanDenwaTask(KwlnTask* task) {
  HanDenwaWork* w = work_of(task);
  if (w->request) calls().release(request_of(w));
  evtMessageWindowClose(w->window);
  if (w->assistOpen) calls().assist_destroy();
  sg_free(w);
}
QZ_HOSTFN(evtCustomEventDestroyHanDenwaTask, "vp");

// The table is shared by every user of evtCustomEventCalls, and the pointer is kept rather than
// copied, so the caller's table must stay alive until null restores the real calls.
void evtCustomEventUseCalls(const EvtCustomCalls* c) { sCalls = c ? c : &kRealCalls; }
const EvtCustomCalls& evtCustomEventCalls() { return *sCalls; }
