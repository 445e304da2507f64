// Custom events through which social links approach the hero: the daytime invitations at school
// (kind 0), the accepted invitation to a place (kind 1) and the partners who found out about each
// other (kind 5). Kinds 0 and 5 walk the link's character in along the key's path.
#include <cstring>
#include <initializer_list>

#include "Calendar/calendar.h"
#include "Calendar/comu_sasoi.h"
#include "Calendar/comu_table.h"
#include "Event/evt_card_effect.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_custom_event_steps.h"
#include "Event/evt_light.h"
#include "Graphics/Model/mdl_manager.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

using namespace evt_custom;

namespace {

constexpr uint16_t kLinkModelType = 5;
constexpr int32_t kNpcShadow = 3;  // Choice: the shadow mode the viewer gives an event's npcs
constexpr int32_t kWalkIcon = 17, kVoice = 101, kVoiceChannel = 3;

const EvtCustomNpcCalls kRealNpcCalls = {
    [](uint16_t type, int16_t id) { return mdlCreateAndResolvePath(type, id, 0); },
    mdlStreamRead,
    [](uint32_t index, void* model) { return MT_Scene_CreateResModelNpc(index, kNpcShadow, model); },
};
const EvtCustomNpcCalls* sNpcCalls = &kRealNpcCalls;

const EvtCustomCalls& calls() { return evtCustomEventCalls(); }

// The link character's model, once read, as npc model resource `index`, activated; 0 while the
// model is still being read. `stream` is cleared once it has been used.
uint32_t npc_when_read(GuestAddress* stream, uint32_t index, bool* ready) {
  *ready = false;
  if (!*stream) {  // Mend: a model that could not be requested gives no npc
    *ready = true;
    return 0;
  }
  // Asked once a frame by the waiting state; until the answer is 1 the stream word is kept, so the
  // next call polls the same read.
  if (sNpcCalls->read_model(*stream) != 1) return 0;
  *ready = true;
  const uint32_t id = sNpcCalls->create_npc(index, qz_g2h(*stream));
  *stream = 0;
  if (id == 0) Q_Assert(kSource, kNoLine);
  return id;
}

// Walks the npc along the key's path (reversed or not) at the speed of command value `speed`;
// false when the curve has no points.
bool walk(uint32_t npc, GuestAddress key, int32_t reverse, int32_t speed, int32_t footstepInterval,
          ScenePath* curveOut = nullptr) {
  // Zeroed so that a key without a path block leaves a count of 0 and ends in the false return
  // below, not in a walk along stack garbage.
  alignas(4) uint8_t curve[kEvtPathBlockBytes] = {};
  const EvtChild* k = key_of(key);
  if (k->pathBlock) evtBezierPathToCurve(qz_guest_ptr<EvtPathBlock>(k->pathBlock), curve, reverse);
  const auto* path = reinterpret_cast<const ScenePath*>(curve);
  // Copied before the count is tested, so the caller gets the curve even when it is empty and no
  // walk is begun.
  if (curveOut) std::memcpy(curveOut, curve, sizeof curve);
  if (path->count < 1) return false;
  MT_Scene_SetResFootsteps(npc, 1, 1, footstepInterval, 6);
  MT_Scene_BeginResPathAnimById(npc, path, evtCommandParamF32(speed), 0);
  calls().change_motion(npc, 0, 1, 0, 1, 0, 1.0f);
  return true;
}
// False for npc 0, so a state that waits for a walk to end passes at once when there is no npc.
bool moving(uint32_t npc) { return npc && MT_Scene_IsResMoving(npc); }
void delete_npc(uint16_t* npc) {
  // The handle may outlive its resource, so the scene is asked first. Clearing it afterwards makes
  // a second call harmless, which the daytime kind relies on: its state 21 and its destroy
  // function both come here.
  if (*npc && MT_Scene_GetRes(*npc)) MT_Scene_DestroyRes(*npc);
  *npc = 0;
}

}  // namespace

// Keeps the pointer, not a copy, so the table passed must live as long as it is in use. Null puts
// the real calls back.
void evtCustomEventUseNpcCalls(const EvtCustomNpcCalls* c) { sNpcCalls = c ? c : &kRealNpcCalls; }
const EvtCustomNpcCalls& evtCustomEventNpcCalls() { return *sNpcCalls; }

// ---- Kind 0: the daytime invitations ----

namespace {

constexpr uint32_t kHiruNpcIndex = 905;
// The link number is added to a base: link 11 sets flag 2491 and, in play mode, 2459 as well. The
// range 2480 to 2509 gives room for links 0 to 29.
constexpr int32_t kHiruFlagFirst = 2480, kHiruFlagLast = 2509, kHiruPlayFlag = 2448;
constexpr int32_t kCandidateBytes = 56;
constexpr int32_t kHiruEnd = 41;

// Choice: the event work and the key sit in the common head, where the start stores them for
// every kind; the other fields follow in their order.
struct HiruSasoiWork {
  int32_t state;
  GuestAddress work, key;
  int32_t candidate;
  uint16_t protagonist;
  uint8_t link;
  uint8_t pad15;
  GuestAddress candidates;
  GuestAddress request;
  uint32_t window[8];
  GuestAddress messageFile;
  int32_t result;
  GuestAddress row;  // the link's invitation row
  int32_t delay, delayLimit;
  float midpoint;
  uint16_t npc;
  uint8_t pad86[2];
  GuestAddress modelLoad;
};
// The block's full size, which the destroy function must hand back to the pool. The fields above
// fill just the first 92 bytes of it, so don't replace this with the struct's sizeof.
constexpr int32_t kHiruSasoiBytes = 156;
static_assert(sizeof(HiruSasoiWork) <= kHiruSasoiBytes);

// The offset is in bytes from the start of the row. The update reads the opening message at 4, its
// choice at 6 and the two replies at 8 and 10; without a row each of them becomes number 0.
uint16_t row_field(const HiruSasoiWork* w, uint32_t offset) {
  return w->row ? *qz_guest_ptr<const uint16_t>(w->row + offset) : 0;
}
int32_t candidate_count(const HiruSasoiWork* w) {
  return w->candidates ? qz_guest_ptr<const ComuSasoiCandidates>(w->candidates)->count : 0;
}
// The records follow a 4-byte head, so candidate 2 starts at byte 4 + 2 * 56 = 116. The index is
// not checked here; state 3 compares it with the count before calling.
const uint8_t* candidate(const HiruSasoiWork* w) {
  return qz_guest_ptr<const uint8_t>(w->candidates + 4 + kCandidateBytes * static_cast<uint32_t>(w->candidate));
}
void hiru_stand_alone_setup() {
  FUN_00172890();
  func_0016dfb0(11);
  func_0016dfb0(8);
  const int32_t k = datGetSocialLinkLevel(11) + 1;
  FUN_001723a0(11, k, 1);
  FUN_001723a0(8, k, 1);
  // Choice: the day's request words give the links to leave out (word 6 their count, at most 6).
  const auto* words = reinterpret_cast<const int32_t*>(FUN_00172e40());
  int32_t count = words[6];
  // A count out of range drops the whole list instead of being cut to fit: 7 gives 0, not 6.
  if (count < 0 || count > 6) count = 0;
  FUN_003c2630(1, words, count);
}
// Call it after the choice has closed and before another message is requested, as it reads the
// window's result first. Result 0 answers with the row's number at byte 8, any other with the one
// at byte 10.
void hiru_reply(HiruSasoiWork* w) {
  w->result = evtMessageWindowGetResult(w->window);
  message(w->window, row_field(w, w->result != 0 ? 10 : 8));
}

}  // namespace

// Runs one state a call and loops over the candidates from state 3. Links of type 2 walk in (5 to
// 9) and links of type 1 call by voice (22 to 26); both meet again at state 10, and state 21 moves
// on to the next candidate. Waiting states break rather than return, so the window still gets its
// frame.
GuestAddress evtCustomEventUpdateHiruSasoiTask(KwlnTask* task) {
  auto* w = work_of<HiruSasoiWork>(task);
  switch (w->state) {
    case 0:
      if (!play_mode(w->work)) hiru_stand_alone_setup();
      // Clears the flags of all links, so that after the run the ones set are those of the
      // candidates reached this time.
      for (int32_t f = kHiruFlagFirst; f <= kHiruFlagLast; ++f) datSetFlag(f, 0);
      w->candidates = comuSasoiGetCandidates();
      w->protagonist = evt_body<uint16_t>(key_of(w->key), 12);
      w->candidate = 0;
      w->state = 1;
      break;
    case 1:
      request(&w->request, "event/sys/hirusas.pak");
      w->state = 2;
      break;
    case 2:
      if (open_when_loaded(w->request, w->window, "event/sys/hiruSasoi.bmd", &w->messageFile)) w->state = 3;
      break;
    case 3: {
      if (w->candidate >= candidate_count(w)) {
        w->state = 40;
        break;
      }
      const uint8_t* c = candidate(w);
      const int32_t link = c[0];
      if (!datIsSocialLinkIdValid(link)) Q_Assert(kSource, kNoLine);
      w->link = static_cast<uint8_t>(link);
      datSetFlag(kHiruFlagFirst + link, 1);
      if (play_mode(w->work)) datSetFlag(kHiruPlayFlag + link, 1);
      const uint8_t* row = FUN_003c2780(link);
      w->row = row ? qz_h2g(row) : 0;
      // Byte 30 of the record is the place; a value above the maximum sets no argument in the
      // window.
      if (c[30] <= kComuPlaceMax) evtMessageWindowSetEventPlaceArg(w->window, 0, c[30]);
      w->state = 4;
      break;
    }
    case 4:
      switch (comuDataGetLinkType(w->link)) {
        case 2:
          w->modelLoad = sNpcCalls->load_model(kLinkModelType, static_cast<int16_t>(comuDataGetLinkResourceId(w->link)));
          w->state = 5;
          break;
        case 1: w->state = 22; break;
        default:
          Q_Assert(kSource, kNoLine);
          ++w->candidate;  // Mend: a link of another type has no way in; the next candidate follows
          w->state = 3;
          break;
      }
      break;
    case 5: {
      bool ready = false;
      const uint32_t npc = npc_when_read(&w->modelLoad, kHiruNpcIndex, &ready);
      if (!ready) break;
      w->npc = static_cast<uint16_t>(npc);
      alignas(4) ScenePath curve{};
      walk(npc, w->key, 0, 5, 13, &curve);
      // Measured once on the curve just walked and kept in the work, since the local curve is gone
      // by the next frame, when state 6 starts comparing against it.
      w->midpoint = FUN_003bc730(&curve, FUN_003bc8f0(&curve) / 2 + 1);
      func_005225a8("fusime kyori = %f\n", static_cast<double>(w->midpoint));
      MT_Scene_SetResActiveById(npc, 1);
      w->state = 6;
      break;
    }
    case 6: {
      const SceneRes* r = w->npc ? MT_Scene_GetRes(w->npc) : nullptr;
      float distance = 0.0f;
      // The progress is copied out bytewise because the field holds the bits of a float under
      // another type.
      if (r) std::memcpy(&distance, &r->moveProgress, sizeof distance);
      // Mend: an npc that is gone, or no longer walks, has passed the midpoint.
      if (r && (r->flags & kResFlagMoving) && distance < w->midpoint) break;
      func_005225a8("fusime over\n");
      // The path is not dropped at the midpoint. State 19 takes back this setting and the standing
      // motion, and state 20 then waits for the same path to end, so the second half is walked
      // after the reply.
      MT_Scene_SetResEnabledById(w->npc, 1);
      calls().change_motion(w->npc, 0, 0, 5, 1, 0, 1.0f);
      w->state = 7;
      break;
    }
    case 7:
    case 24:
      message(w->window, row_field(w, 4), row_field(w, 6));
      // The two ways in share these cases, and the state number itself remembers which one is
      // running: 7, 8, 9 for the npc and 24, 25, 26 for the voice.
      w->state = w->state == 7 ? 8 : 25;
      break;
    case 8:
    case 25:
      if (done(w->window)) w->state = w->state == 8 ? 9 : 26;
      break;
    case 9:
    case 26:
      hiru_reply(w);
      w->state = 10;
      break;
    case 10:
      if (done(w->window)) w->state = 19;
      break;
    case 19:
      MT_Scene_SetResEnabledById(w->npc, 0);
      calls().change_motion(w->npc, 0, 1, 0, 1, 0, 1.0f);
      w->state = 20;
      break;
    case 20:
      if (!moving(w->npc)) w->state = 21;
      break;
    case 21:
      // Also leaves the handle at 0 for the next candidate, which matters when that one comes by
      // voice and passes states 19 to 21 without an npc.
      delete_npc(&w->npc);
      ++w->candidate;
      w->state = 3;
      break;
    case 22:
      calls().set_icon(w->protagonist, kWalkIcon);
      calls().play_voice(0, kVoice, kVoiceChannel);
      // The counter takes 60 waiting calls of state 23, and the 61st lets it go on.
      delay(&w->delay, &w->delayLimit, 60);
      w->state = 23;
      break;
    case 23:
      if (delay_over(&w->delay, &w->delayLimit)) w->state = 24;
      break;
    case 40: w->state = kHiruEnd; break;
    case kHiruEnd: return kKwlnTaskEnd;
    default: break;
  }
  return frame_end(w->window);
}
QZ_HOSTFN(evtCustomEventUpdateHiruSasoiTask, "ip");

void evtCustomEventDestroyHiruSasoiTask(KwlnTask* task) {
  auto* w = work_of<HiruSasoiWork>(task);
  // Must come before the shared destroy, which frees the work holding the handle. It does
  // something when the task ends while an npc is still in the scene.
  delete_npc(&w->npc);
  destroy_kind<HiruSasoiWork>(task, kHiruSasoiBytes);
}
QZ_HOSTFN(evtCustomEventDestroyHiruSasoiTask, "vp");

// ---- Kind 1: the invitation to a place ----

namespace {
struct Basho2SasoiWork {
  int32_t state;
  GuestAddress work, key;
  GuestAddress request;
  uint32_t window[8];
  GuestAddress messageFile;
  int32_t result;
  int32_t place;
};
constexpr int32_t kBasho2SasoiBytes = 60;
static_assert(sizeof(Basho2SasoiWork) == kBasho2SasoiBytes);
}  // namespace

GuestAddress evtCustomEventUpdateBasho2SasoiTask(KwlnTask* task) {
  auto* w = work_of<Basho2SasoiWork>(task);
  switch (w->state) {
    case 0:
      w->place = 0;
      // The order counts: the place is filled in by the last call, reached when an event is
      // pending and the second test gives 0. If any of them fails the task ends before requesting
      // anything, and the destroy function finds a request of 0 to skip. Outside play mode the
      // place stays 0.
      if (play_mode(w->work) && !(datHasPendingComuEvent() && FUN_00172a10() == 0 && FUN_001729d0(&w->place)))
        return kKwlnTaskEnd;
      request(&w->request, "event/sys/basho2sa.pak");
      w->state = 1;
      break;
    case 1:
      if (!open_when_loaded(w->request, w->window, "event/sys/basho2sa.bmd", &w->messageFile)) break;
      if (w->place <= kComuPlaceMax) evtMessageWindowSetEventPlaceArg(w->window, 0, w->place);
      w->state = 2;
      break;
    case 2:
      message(w->window, play_mode(w->work) ? 1 : 0);
      w->state = 3;
      break;
    case 3:
      if (done(w->window)) w->state = 4;
      break;
    case 4:
      message(w->window, 2, 3);
      w->state = 5;
      break;
    case 5:
      if (!done(w->window)) break;
      // Stored here because the next state requests another message in the same window.
      w->result = evtMessageWindowGetResult(w->window);
      w->state = 6;
      break;
    case 6: {
      const bool accepted = w->result == 0;
      FUN_00172a20(accepted ? 1 : 0);
      // Two closing texts per link, starting after the shared numbers: link 1 uses 7 when accepted
      // and 8 when refused, link 11 uses 27 and 28.
      message(w->window, 2 * datGetActiveSocialLink() + (accepted ? 5 : 6));
      w->state = 7;
      break;
    }
    case 7:
      if (done(w->window)) w->state = 8;
      break;
    case 8: return kKwlnTaskEnd;
    default: break;
  }
  return frame_end(w->window);
}
QZ_HOSTFN(evtCustomEventUpdateBasho2SasoiTask, "ip");

void evtCustomEventDestroyBasho2SasoiTask(KwlnTask* task) {
  destroy_kind<Basho2SasoiWork>(task, kBasho2SasoiBytes);
}
QZ_HOSTFN(evtCustomEventDestroyBasho2SasoiTask, "vp");

// ---- Kind 5: partners confront the hero ----

namespace {
constexpr uint32_t kUwakiNpcIndex = 906;
constexpr int32_t kLostFlag = 2584;
constexpr int32_t kPartnersMax = 6;
constexpr int32_t kUwakiEnd = 15;

struct UwakiHakkakuWork {
  int32_t state;
  GuestAddress work, key;
  GuestAddress request;
  uint32_t window[8];
  GuestAddress messageFile;
  int32_t partnerIndex, partnerCount;
  int32_t partners[kPartnersMax];
  int32_t pairKind;
  int32_t day;
  int32_t partner;
  GuestAddress modelLoad;
  uint16_t npc;
  uint16_t protagonist;
  GuestAddress cardTask;
};
constexpr int32_t kUwakiHakkakuBytes = 108;
static_assert(sizeof(UwakiHakkakuWork) == kUwakiHakkakuBytes);

// Fills the list from the request words in play mode: 0 to 5 the partners, 6 their count, 7 the
// pair kind and 8 the day. Otherwise it sets up a fixed trio. A count of 0 makes the update end
// without loading anything.
void uwaki_partners(UwakiHakkakuWork* w) {
  std::memset(w->partners, 0, sizeof w->partners);
  w->partnerCount = 0;
  if (play_mode(w->work)) {
    const auto* words = reinterpret_cast<const int32_t*>(FUN_00172e40());
    int32_t count = words[6];
    if (count < 0) count = 0;
    if (count > kPartnersMax) count = kPartnersMax;  // Mend: no more partners than the list holds
    for (int32_t i = 0; i < count; ++i) w->partners[i] = words[i];
    w->partnerCount = count;
    w->pairKind = words[7];
    w->day = words[8];
    return;
  }
  for (const int32_t link : {6, 7, 11}) {
    func_0016dfb0(link);
    w->partners[w->partnerCount++] = link;
  }
  w->pairKind = 8;
  w->day = 40;
}
}  // namespace

GuestAddress evtCustomEventUpdateUwakiHakkakuTask(KwlnTask* task) {
  auto* w = work_of<UwakiHakkakuWork>(task);
  // Read before the switch, so in state 2 it still holds the previous partner; the states that use
  // it run on later calls and see the new one.
  const int32_t P = w->partner;
  switch (w->state) {
    case 0:
      uwaki_partners(w);
      if (w->partnerCount == 0) {
        w->state = kUwakiEnd;
        break;
      }
      w->partnerIndex = 0;
      w->protagonist = evt_body<uint16_t>(key_of(w->key), 12);
      request(&w->request, "event/sys/uwakiha.pak");
      w->state = 1;
      break;
    case 1:
      if (!open_when_loaded(w->request, w->window, "event/sys/uwakiha.bmd", &w->messageFile)) break;
      evtMessageWindowSetNumberArg(w->window, 0, clndGetDayOfMonthFromDaysSinceApr5(w->day));
      w->state = 2;
      break;
    case 2: {
      if (w->partnerIndex >= w->partnerCount) {
        w->state = kUwakiEnd;
        break;
      }
      // Cleared for each partner, so that a loss during one confrontation does not carry over to
      // the next. States 10 and 14 read it.
      datSetFlag(kLostFlag, 0);
      w->partner = w->partners[w->partnerIndex++];
      w->modelLoad =
          sNpcCalls->load_model(kLinkModelType, static_cast<int16_t>(comuDataGetLinkResourceId(w->partner)));
      const GuestAddress* entry = comuDataGetLinkPairEntry(w->pairKind, w->partner);
      // A pair entry that is absent or holds 0 passes null as the text, so the previous partner's
      // text is not left in place.
      evtMessageWindowSetTextArg(w->window, 1, entry && *entry ? qz_guest_ptr<const char>(*entry) : nullptr);
      w->state = 3;
      break;
    }
    case 3: {
      bool ready = false;
      const uint32_t npc = npc_when_read(&w->modelLoad, kUwakiNpcIndex, &ready);
      if (!ready) break;
      w->npc = static_cast<uint16_t>(npc);
      if (!walk(npc, w->key, 0, 5, 13)) Q_Assert(kSource, kNoLine);
      MT_Scene_SetResActiveById(npc, 1);
      w->state = 4;
      break;
    }
    case 4:
      if (moving(w->npc)) break;
      calls().change_motion(w->npc, 0, 0, 5, 1, 0, 1.0f);
      w->state = 5;
      break;
    case 5:
      // Each partner owns a block of 20 message numbers. For partner 6 the openings are 3 to 5,
      // the choice is 6 and the replies begin at 7; partner 7 starts at 23.
      message(w->window, 20 * P - 117 + evt_calls().random_below(3));
      w->state = 6;
      break;
    case 6:
      if (done(w->window)) w->state = 7;
      break;
    case 7:
      message(w->window, 0, 20 * P - 114);
      w->state = 8;
      break;
    case 8:
      if (!done(w->window)) break;
      calls().change_motion(w->protagonist, 0, 3, 0, 0, 0, 1.0f);
      // Queued behind motion 3, so the protagonist goes back to motion 0 afterwards without a
      // state having to wait for it.
      calls().queue_motion(w->protagonist, 0, 0, 0, 1, 0, 1.0f);
      w->state = 9;
      break;
    case 9: {
      const int32_t result = evtMessageWindowGetResult(w->window);
      // Four variants per answer: for partner 6, result 0 picks from 7 to 10 and result 1 from 11
      // to 14. Result 3 would end at 22, the last number of the block.
      message(w->window, 20 * P - 113 + 4 * result + evt_calls().random_below(4));
      w->state = 10;
      break;
    }
    case 10:
      if (done(w->window)) w->state = datGetFlag(kLostFlag) ? 11 : 13;
      break;
    case 11: {
      KwlnTask* card = evtCardEffectCreateTask(task, P, 2, w->protagonist);
      w->cardTask = card ? qz_h2g(card) : 0;
      w->state = 12;
      break;
    }
    case 12:
      // A card task that could not be created leaves 0 here and is passed over at once; otherwise
      // the state holds until the task no longer exists.
      if (!w->cardTask || !kwlnTaskExists(qz_guest_ptr<KwlnTask>(w->cardTask))) w->state = 13;
      break;
    case 13:
      // The same path backwards, at speed value 10 instead of 5. If it has no points nothing
      // moves, and state 14 goes on at its first call.
      walk(w->npc, w->key, 1, 10, 12);
      w->state = 14;
      break;
    case 14:
      if (moving(w->npc)) break;
      // The loss is applied once the partner has walked off, and before state 2 clears the flag
      // and picks the next one.
      if (datGetFlag(kLostFlag)) FUN_00171f50(P, 1);
      delete_npc(&w->npc);
      w->state = 2;
      break;
    case kUwakiEnd: return kKwlnTaskEnd;
    default: break;
  }
  return frame_end(w->window);
}
QZ_HOSTFN(evtCustomEventUpdateUwakiHakkakuTask, "ip");

void evtCustomEventDestroyUwakiHakkakuTask(KwlnTask* task) {
  destroy_kind<UwakiHakkakuWork>(task, kUwakiHakkakuBytes);
}
QZ_HOSTFN(evtCustomEventDestroyUwakiHakkakuTask, "vp");
