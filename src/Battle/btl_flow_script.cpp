// Battle flow-script commands: boss hooks, scripted camera work from a clean formation, delayed
// battle messages, the rush mode, the battle script variables, a random roll, the AI record path
// and a no-op, each bound to its entry of the script command table.
#include "Battle/btl_flow_script.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_ai.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "sg/sg_memory.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

BtlFlowScriptCalls sCalls = btlFlowScriptDefaultCalls();

// The action the running procedure decides for (the script process's user data); 0 for none.
// Mend: also 0 while no battle runs (a script outside a battle holds no action of one).
GuestAddress acting() {
  if (!btlWork()) return 0;
  void* a = scrGetUserData();
  return a ? qz_h2g(a) : 0;
}

GuestAddress hero_action() {
  const BtlWork* w = btlWork();
  return w ? w->heroAction : 0;
}

// Registers a packet on a list with a start delay; a creator that is still a trap gives none.
void put(BtlPacket* p, uint8_t list, int16_t delay = 0) {
  if (!p) return;
  // Mend: outside a battle there are no packet lists; a script's battle command there queues
  // nothing and the packet goes back (the console registered it through a null list).
  if (!btlWork()) {
    sg_free(p);
    return;
  }
  p->startDelay = delay;
  btlPacketRegister(p, list);
}

// The scripted camera work starts from a clean formation: the hero's action's pending resets are
// flushed and every unit goes back to its home placement. The hero's action, or 0 without one.
GuestAddress reset_formation() {
  const GuestAddress hero = hero_action();
  // Mend: without a battle or its hero's action there is no action to act through; the camera
  // commands do nothing (the flush would read the action's record through 0).
  if (!hero) return 0;
  sCalls.flush_resets(hero);
  put(sCalls.formation_reset(3, 0xFFF), 0);
  return hero;
}

int32_t reset_with_camera_state(uint16_t state) {
  if (const GuestAddress hero = reset_formation()) put(sCalls.camera_state(hero, state), 0);
  return 1;
}

// Three floats of the script's arguments from argument `first` into guest memory at `to`.
void store_vector(GuestAddress to, int32_t first) {
  float v[3];
  for (int i = 0; i < 3; ++i) v[i] = scrGetFloatPara(first + i);
  std::memcpy(qz_g2h(to), v, sizeof v);
}

const float* vector_at(GuestAddress a) { return qz_guest_ptr<const float>(a); }

void set_result(bool b) { scrSetIntReturnVal(b ? 1 : 0); }

}  // namespace

BtlFlowScriptCalls btlFlowScriptDefaultCalls() {
  BtlFlowScriptCalls c{};
  c.boss_store_turn = func_002f2450;
  c.boss_scene = func_002f2490;
  c.boss_turns_since = func_002f2510;
  c.boss_buff_up = func_002f24d0;
  c.boss_hero_hook = func_002f39b0;
  c.flush_resets = btlActionFlushPendingResets;
  c.formation_reset = btlFormationCreateResetPacket;
  c.camera_state = btlCameraCreateSetStatePacket;
  c.camera_move = btlCameraCreateMoveToPacket;
  c.message_clear = btlTargetCreateEmptyPacket;
  c.message = btlTargetCreateSimplePacket;
  c.panel_show = FUN_001FF3B0;
  c.panel_hide = FUN_001FF390;
  c.rush_unhide = bpRootClearRushSecondaryHideRequest;
  c.rush_hide = bpRootRequestRushSecondaryHide;
  c.rand = datCalcRand;
  return c;
}

void btlFlowScriptUseCalls(const BtlFlowScriptCalls* calls) { sCalls = calls ? *calls : btlFlowScriptDefaultCalls(); }

// ---- Boss hooks ----

int32_t func_002d0b90() {
  // Mend (here and in the commands below that need it): a procedure without an acting action
  // has no command to write and no action to hand on; the command does nothing.
  if (BtlAction* a = btl_action_at(acting())) {
    a->command.kind = kBtlCommandWaitSilent;
    sCalls.boss_store_turn(acting());
  }
  return 1;
}
QZ_PATCH(0x7B9EA8, func_002d0b90, "i");

int32_t func_002d0bd0() {
  if (BtlAction* a = btl_action_at(acting())) {
    a->command.kind = kBtlCommandWaitSilent;
    sCalls.boss_scene(acting());
  }
  return 1;
}
QZ_PATCH(0x7B9EB0, func_002d0bd0, "i");

int32_t func_002d0c10() {
  const GuestAddress a = acting();
  scrSetIntReturnVal(a ? sCalls.boss_turns_since(a) : 0);
  return 1;
}
QZ_PATCH(0x7BA0D8, func_002d0c10, "i");

int32_t func_002d0c50() {
  set_result(sCalls.boss_buff_up() != 0);
  return 1;
}
QZ_PATCH(0x7B9EC0, func_002d0c50, "i");

int32_t func_002d0c80() {
  // Mend: without the hero's action the hook has nothing to look at; it is not called.
  if (const GuestAddress hero = hero_action()) sCalls.boss_hero_hook(hero);
  return 1;
}
QZ_PATCH(0x7BA0D0, func_002d0c80, "i");

int32_t func_002d0cb0() {
  // Mend: without a battle or an encounter table there is no row to read; the answer is 0.
  const bool bit = btlWork() && qz_guest_read32(kDatEncountTableWord) != 0 &&
                   (datUnitEncountRow(btlGetEncountId())->flags & 0x20u) != 0;
  set_result(bit);
  return 1;
}
QZ_PATCH(0x7B9F98, func_002d0cb0, "i");

// ---- Camera ----

int32_t func_002d0d00() { return reset_with_camera_state(kBtlCameraStateCommand); }
QZ_PATCH(0x7BA030, func_002d0d00, "i");

int32_t func_002d0d70() { return reset_with_camera_state(kBtlCameraStateAll); }
QZ_PATCH(0x7BA038, func_002d0d70, "i");

int32_t func_002d0de0() {
  float a[3], b[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = scrGetFloatPara(i);
    b[i] = scrGetFloatPara(3 + i);
  }
  if (const GuestAddress hero = reset_formation()) put(sCalls.camera_move(hero, a, b, a, b, 1.0f), 0);
  return 1;
}
QZ_PATCH(0x7BA040, func_002d0de0, "i");

int32_t func_002d0ef0() {
  store_vector(kBtlScriptPoseStartA, 0);
  store_vector(kBtlScriptPoseStartB, 3);
  return 1;
}
QZ_PATCH(0x7BA048, func_002d0ef0, "i");

int32_t func_002d0f90() {
  store_vector(kBtlScriptPoseEndA, 0);
  store_vector(kBtlScriptPoseEndB, 3);
  return 1;
}
QZ_PATCH(0x7BA050, func_002d0f90, "i");

int32_t func_002d1030() {
  const float seconds = qzpc_ee_div(static_cast<float>(scrGetIntPara(0)), 30.0f);
  if (const GuestAddress hero = reset_formation())
    put(sCalls.camera_move(hero, vector_at(kBtlScriptPoseStartA), vector_at(kBtlScriptPoseStartB),
                           vector_at(kBtlScriptPoseEndA), vector_at(kBtlScriptPoseEndB), seconds),
        0);
  return 1;
}
QZ_PATCH(0x7BA058, func_002d1030, "i");

// ---- Messages ----

int32_t btlTargetScriptEnqueue() {
  const int32_t message = scrGetIntPara(0);
  const auto delay = static_cast<int16_t>(scrGetIntPara(1));
  // Mend (here and below): outside a battle no message packet is made at all.
  if (!btlWork()) return 1;
  put(sCalls.message_clear(), 1, delay);
  put(sCalls.message(kBtlScriptMessageSubKind, message), 1, delay);
  return 1;
}
QZ_PATCH(0x7BA060, btlTargetScriptEnqueue, "i");

int32_t btlTargetScriptEnqueueS32() {
  if (!btlWork()) return 1;
  put(sCalls.message_clear(), 1, static_cast<int16_t>(scrGetIntPara(0)));
  return 1;
}
QZ_PATCH(0x7BA0B8, btlTargetScriptEnqueueS32, "i");

// ---- Rush ----

int32_t func_002d11d0() {
  if (FUN_002d1a70()) btlWork()->flags |= kBtlFlagRushAvailable;
  return 1;
}
QZ_PATCH(0x7BA068, func_002d11d0, "i");

int32_t func_002d1210() {
  if (FUN_002d1a70()) {
    btlWork()->flags &= ~kBtlFlagRushAvailable;
    btlTargetStopRush();
  }
  return 1;
}
QZ_PATCH(0x7BA070, func_002d1210, "i");

int32_t func_002d1260() {
  sCalls.panel_show();
  if (FUN_002d1a70()) sCalls.rush_unhide();
  return 1;
}
QZ_PATCH(0x7BA078, func_002d1260, "i");

int32_t func_002d12a0() {
  sCalls.panel_hide();
  if (FUN_002d1a70()) sCalls.rush_hide();
  return 1;
}
QZ_PATCH(0x7BA080, func_002d12a0, "i");

// ---- Queries, AI, variables ----

int32_t func_002d12e0() {
  const int32_t side = scrGetIntPara(0), id = scrGetIntPara(1);
  const BtlAction* a = btl_action_at(btlOrderGetActionPlaying());
  const BtlUnit* u = a ? btl_unit_at(a->unit) : nullptr;
  set_result((side == kBtlSideParty || side == kBtlSideEnemy) && u && u->side == side && u->charId == id);
  return 1;
}
QZ_PATCH(0x7BA098, func_002d12e0, "i");

int32_t btlTargetAIPickAction() {
  const GuestAddress a = acting();
  if (BtlAction* act = btl_action_at(a)) btlAiDecideByRecord(a, &act->command);
  return 1;
}
QZ_PATCH(0x7B9658, btlTargetAIPickAction, "i");

int32_t btlScrCmd_AI_RND() {
  const int32_t n = scrGetIntPara(0);
  // Choice: a roll over fewer than one value (the caller's error) draws nothing and gives 0.
  scrSetIntReturnVal(n >= 1 ? sCalls.rand(n) : 0);
  return 1;
}
QZ_PATCH(0x7B9C48, btlScrCmd_AI_RND, "i");

namespace {
// Mend: an index outside 0..15 would reach past the battle work record; it names no variable.
int32_t* script_var(int32_t index) {
  BtlWork* w = btlWork();
  return w && index >= 0 && index < 16 ? &w->scriptVars[index] : nullptr;
}
}  // namespace

int32_t func_002d14d0() {
  const int32_t* v = script_var(scrGetIntPara(0));
  scrSetIntReturnVal(v ? *v : 0);
  return 1;
}
QZ_PATCH(0x7B9F40, func_002d14d0, "i");

int32_t func_002d1510() {
  if (int32_t* v = script_var(scrGetIntPara(0))) *v = scrGetIntPara(1);
  return 1;
}
QZ_PATCH(0x7B9F48, func_002d1510, "i");

int32_t btlScrCmd_NO_OP() { return 1; }
QZ_PATCH(0x7BA018, btlScrCmd_NO_OP, "i");
