// Battle core: the battle's life (start, the battle task and its draw tasks, teardown) and the
// small services of the core: battle UIDs and the flag packets.
#include "Battle/btl_main.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_command_calc.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_main_state.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Event/evt_flags.h"
#include "Graphics/Effect/eff_layer.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/Battle/Result/btl_result.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Scene/mt_scene.h"
#include "Text/itfMesMng.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_engine.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint64_t kBtlUidMax = 0x3FFFFFFFFFFFFFFEull;

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

uint16_t read16(GuestAddress a) {
  uint16_t v;
  std::memcpy(&v, qz_g2h(a), 2);
  return v;
}
void write16(GuestAddress a, uint16_t v) { std::memcpy(qz_g2h(a), &v, 2); }

constexpr uint32_t kBattlePriority = 10;
constexpr uint32_t kDraw3DPriority = 2081;
constexpr uint32_t kDraw3DFrontPriority = 4169;
constexpr uint32_t kDraw2DPriority = 4207;
constexpr int32_t kStateInit = 2;
constexpr int32_t kStateTest = 18;
constexpr int32_t kStateMc = 19;
constexpr int32_t kFlagBattleExists = 5127;
constexpr int32_t kFlagMcStart = 5147;
constexpr int32_t kFirstBattleFlag = 5440;
constexpr int32_t kLastBattleFlag = 5631;

// Ends the "battle" task with its children when one exists.
void destroy_battle_task() {
  if (!kwlnTaskGetTaskByName("battle")) return;
  if (KwlnTask* t = btlGetTask()) kwlnTaskDestroyWithHierarchy(t);
}

void destroy_genus(GuestAddress genus) {
  if (genus) datUnitDestroyGenus(genus);
}

// The texture addressing states (both axes, U, V) found when the battle started: the screen
// crossfade sets U and V to clamp and nothing in the battle sets them back.
constexpr uint32_t kAddressingStates[3] = {2, 3, 4};
uint32_t sAddressingAtStart[3] = {};
bool sAddressingKept = false;

}  // namespace

void btlCreate() {
  const uint64_t one = 1;
  std::memcpy(qz_g2h(kBtlUidCounter), &one, 8);
  write16(kBtlCharResCounter, 256);
  auto* w = static_cast<BtlWork*>(sg_malloc(sizeof(BtlWork), kSgHintEvent));
  qz_guest_write32(kBtlWorkPointer, qz_h2g(w));
  std::memset(w, 0, sizeof(BtlWork));
  const GuestAddress image = qz_guest_read32(kBtlMessageImage);
  w->messageHandle = static_cast<uint32_t>(itfMesMngInitializeLoaded(image ? qz_g2h(image) : nullptr));
  func_0027ce50();
  btlTargetResetRouteSearch();
  btlPacket0027edf0();
  btlCameraInit();
  btlSoundReset();
  btlVoiceInit();
  btlFormation002bb760();
  btlOrderInit();
  btlMainSetStateNon();
  btlEfficacyReset();
  btlFormation002bf970();
  datSetFlag(kFlagBattleExists, 1);
  w->flags |= kBtlFlagsDefault;
}

KwlnTask* btlStart(void* request) {
  for (int i = 0; i < 3; ++i) sAddressingAtStart[i] = kwln::get_render_state(kAddressingStates[i]);
  sAddressingKept = true;
  btlCreate();
  BtlWork* w = btlWork();
  KwlnTask* battle = kwlnTaskCreate(nullptr, "battle", kBattlePriority, btlUpdateTask, btlDestroyTask, nullptr);
  w->battleTask = qz_h2g(battle);
  kwlnTaskCreate(battle, "battle_draw_3d", kDraw3DPriority, btlUpdateDraw3DTask, nullptr, nullptr);
  kwlnTaskCreate(battle, "battle_draw_3d_front", kDraw3DFrontPriority, btlUpdateDraw3DFrontTask, nullptr, nullptr);
  kwlnTaskCreate(battle, "battle_draw_2d", kDraw2DPriority, btlUpdateDraw2DTask, nullptr, nullptr);
  KwlnTask* panel = bpRootCreateTasks(battle);
  w->panelTask = panel ? qz_h2g(panel) : 0;
  bpRootRequestRushSecondaryHide();
  int32_t state;
  if (request) {
    w->noRequest = 0;
    std::memcpy(&w->request, request, sizeof(BtlRequest));
    w->stageMajor = static_cast<uint16_t>(w->request.stageMajor);
    w->stageMinor = static_cast<uint16_t>(w->request.stageMinor);
    state = kStateInit;
  } else {
    w->noRequest = 1;
    state = datGetFlag(kFlagMcStart) ? kStateMc : kStateTest;
  }
  btlMainSetState(state);
  w->flags |= kBtlFlagRunning;
  return battle;
}

void btlDestroy() {
  btlActionDestroyAll();
  btlUnitReleaseAll();
  btlMain0029e370();
  btlEffectReleaseAllNodes();
  btlVoiceFreePlaybackBuffers();
  func_002dcd20();
  btlCameraFreeCurveSpline();
  btlReleaseSoundBank();
  func_002bf980();
  btlBossReleasePak();
  btlPacketDestroyAll();
  BtlWork* w = btlWork();
  itfMesMngDestroyHandle(static_cast<int32_t>(w->messageHandle));
  datClearFlag(kFlagBattleExists);
  if (w->resultTask) func_001f1c20(task_at(w->resultTask));
  if (w->flags & kBtlFlagSequence) {
    const BtlRequest& r = w->request;
    destroy_genus(r.hero);
    for (GuestAddress m : r.members) destroy_genus(m);
    for (const BtlRequest::Absent& a : r.absent) destroy_genus(a.genus);
    datUnitDestroyGenus(r.enemies);
  }
  destroy_battle_task();
  sg_free(w);
  qz_guest_write32(kBtlWorkPointer, 0);
  // Departure: the addressing the battle found is put back, so no later screen samples clamped.
  if (sAddressingKept)
    for (int i = 0; i < 3; ++i) kwln::set_render_state(kAddressingStates[i], sAddressingAtStart[i]);
  sAddressingKept = false;
}

void btlDestroyTask(KwlnTask*) { btlDestroy(); }
QZ_HOSTFN(btlDestroyTask, "vp");

void btlStop() { destroy_battle_task(); }

GuestAddress btlUpdateTask(KwlnTask*) {
  BtlWork* w = btlWork();
  if (!(w->flags & kBtlFlagRunning)) {
    destroy_battle_task();
    return 0;
  }
  kwlnSetDrawLayer(2);
  btlTargetUpdateRushToggle();
  btlPacketUpdateList(0);
  btlMainUpdateState();
  btlActionUpdateAll();
  btlOrder0029ae40();
  btlMainUpdateSceneLights();
  btlUnitUpdateAll();
  btlSoundUpdateRecords();
  btlFormation002bf990();
  btlCameraMain();
  btlVoice002e2f20();
  btlSoundUpdate();
  btlPacketUpdateList(1);
  return 0;
}
QZ_HOSTFN(btlUpdateTask, "ip");

GuestAddress btlUpdateDraw3DTask(KwlnTask*) {
  void* camera = kwlnGetMainCamera();
  if (!qzsg_SgCameraBeginUpdate(camera)) return 0;
  kwlnSetDrawLayer(2);
  btlPacketUpdateList(2);
  btlUnitDrawAll();
  btlEffectDrawAll();
  btlCameraDebugDraw();
  qzsg_SgCameraEndUpdate(camera);
  return 0;
}
QZ_HOSTFN(btlUpdateDraw3DTask, "ip");

GuestAddress btlUpdateDraw3DFrontTask(KwlnTask*) {
  kwlnSetDrawLayer(3);
  btlUnitDrawFrontModels();
  return 0;
}
QZ_HOSTFN(btlUpdateDraw3DFrontTask, "ip");

GuestAddress btlUpdateDraw2DTask(KwlnTask*) {
  kwlnSetDrawLayer(5);
  btlPacketUpdateList(3);
  btlMainDrawColorOverlay();
  btlFormation002bf9a0();
  return 0;
}
QZ_HOSTFN(btlUpdateDraw2DTask, "ip");

void func_0027ce50() {
  for (int32_t f = kFirstBattleFlag; f <= kLastBattleFlag; ++f) datClearFlag(f);
}
QZ_NATIVE(0x27CE50, func_0027ce50, "v");

int32_t btlFindFreeCharResId() {
  uint16_t id = read16(kBtlCharResCounter);
  // Choice: when all 256 indices are in use the search stops after one round and hands out the
  // index it stands on, where the console would search for ever.
  for (int tries = 0; tries < 256; ++tries) {
    id = static_cast<uint16_t>(id + 1 >= 512 ? 256 : id + 1);
    write16(kBtlCharResCounter, id);
    if (!MT_Scene_GetRes(0x400u | id)) break;
  }
  return id;
}

uint64_t btlGetUID() {
  uint64_t uid;
  std::memcpy(&uid, qz_g2h(kBtlUidCounter), 8);
  uid = uid + 1 > kBtlUidMax ? 1 : uid + 1;
  std::memcpy(qz_g2h(kBtlUidCounter), &uid, 8);
  return uid;
}

KwlnTask* btlGetTask() {
  BtlWork* w = btlWork();
  return w ? task_at(w->battleTask) : nullptr;
}

void btl0027d8b0() { btlWork()->flags |= kBtlFlagSequence; }
QZ_NATIVE(0x27D8B0, btl0027d8b0, "v");

int32_t btlUpdateSetFlagsPacket(void* payload) {
  btlWork()->flags |= *static_cast<const uint32_t*>(payload);
  return 1;
}
QZ_HOSTFN(btlUpdateSetFlagsPacket, "ip");

int32_t btlUpdateRemoveFlagsPacket(void* payload) {
  btlWork()->flags &= ~*static_cast<const uint32_t*>(payload);
  return 1;
}
QZ_HOSTFN(btlUpdateRemoveFlagsPacket, "ip");

namespace {
BtlPacket* flag_packet(uint32_t kind, int32_t (*update)(void*), uint32_t mask) {
  BtlPacket* p = btlPacketCreate(kind, 4);
  std::memcpy(qz_g2h(p->payload), &mask, 4);
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  return p;
}
}  // namespace

BtlPacket* btlCreateSetFlagsPacket(uint32_t mask) {
  return flag_packet(kBtlPacketKindSetFlags, btlUpdateSetFlagsPacket, mask);
}

BtlPacket* btlCreateRemoveFlagsPacket(uint32_t mask) {
  return flag_packet(kBtlPacketKindClearFlags, btlUpdateRemoveFlagsPacket, mask);
}

// ---- The battle-end test ----

namespace {
int32_t (*sTimeLimitClock)() = func_002bfc90;
}  // namespace

void btlMainUseTimeLimitClock(int32_t (*clock)()) { sTimeLimitClock = clock ? clock : func_002bfc90; }

int32_t btlCheckBattleEnd() {
  BtlWork* w = btlWork();
  w->outcome = 0;
  if (sTimeLimitClock() == 0) {
    w->outcome = 2;
    return 1;
  }
  if (!w->actionList) {
    w->outcome = 3;
    return 1;
  }
  int32_t dead = 0, partyAlive = 0, enemiesAlive = 0;
  bool heroDead = false;
  for (GuestAddress cur = w->actionList; cur;) {
    const BtlAction* a = btl_action_at(cur);
    cur = a->next;
    // Taking part: a unit, and not leaving the battle (flags word A's 0x20).
    if (!(a->flagsB & kBtlActBHasUnit) || (a->flagsA & kBtlActALeaves)) continue;
    const BtlUnit* u = btl_unit_at(a->unit);
    // Mend: an action marked with a unit but holding none, or a unit without a data unit, has no
    // life to read and is not counted.
    if (!u || !u->datUnit) continue;
    if (datCalcIsDead(u->datUnit, 0)) {
      ++dead;
      if (u->side == kBtlSideParty && qz_guest_ptr<DatUnit>(u->datUnit)->charId == 1) heroDead = true;
    } else if (u->side == kBtlSideParty) {
      ++partyAlive;
    } else if (u->side == kBtlSideEnemy) {
      ++enemiesAlive;
    }
  }
  if (heroDead || (partyAlive == 0 && dead > 0)) {
    w->outcome = 2;
    return 1;
  }
  if (partyAlive == 0) {
    w->outcome = 3;
    return 1;
  }
  if (FUN_002fd660() || enemiesAlive == 0) {
    w->outcome = 1;
    return 1;
  }
  return 0;
}

// A lost battle may be retried: the retry flag (bit 23), seconds left on the time-limit clock and
// the revival item in the hero's bag.
int32_t btlCanReviveOnDefeat() {
  constexpr uint32_t kFlagRetry = 1u << 23;
  constexpr int32_t kRevivalItem = 4040;
  const BtlWork* w = btlWork();
  if (!w || !(w->flags & kFlagRetry) || sTimeLimitClock() == 0) return 0;
  const BtlAction* hero = btl_action_at(w->heroAction);
  const BtlUnit* u = hero ? btl_unit_at(hero->unit) : nullptr;
  // Mend: without a hero's unit or its data unit there is no bag to look in: no retry.
  if (!u || !u->datUnit) return 0;
  return datCalcUnitHasItem(qz_guest_ptr<DatUnit>(u->datUnit), kRevivalItem);
}
