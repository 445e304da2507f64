// Boss event procedures and the kill and endure registration of voice scenes.
#include "Battle/btl_boss_event.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "Script/scrScriptProcess.h"
#include "Text/itfMesMng.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// Starts the script procedures of a boss encounter and queues its voice scenes. A procedure runs
// as a child task of the battle task, and the boss record remembers which action and turn last
// started each phase so that it does not start twice. The record also holds the task's address
// until a running check finds the task gone. The voice part picks a start and step pair by
// encounter and enemy id.
BtlBossEventCalls default_calls() {
  return {scrCreateTaskFromHeader, scrSetUserData, itfMesMngSetVariableText, datSemblanGetBattleName};
}
BtlBossEventCalls& calls() {
  static BtlBossEventCalls c = default_calls();
  return c;
}

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }

// Answers -1 for an unknown phase too, the same value that marks a phase without a procedure in
// the record.
int32_t procedure_of(const BtlBossRecord* r, int32_t phase) {
  switch (phase) {
    case kBtlBossPhaseBattleStart:
      return r->procBattleStart;
    case kBtlBossPhaseActionStart:
      return r->procActionStart;
    case kBtlBossPhaseActionEnd:
      return r->procActionEnd;
    default:
      return -1;
  }
}

using Start = void (*)(void*);
using Step = int32_t (*)(void*);

// The queue takes guest addresses, so both host functions are wrapped with their signatures: "vp"
// returns nothing, "ip" returns an int.
void queue(Start start, Step step, GuestAddress arg) {
  btlVoiceQueueScene(qz_fn_h2g_sig(reinterpret_cast<const void*>(start), "vp"),
                     qz_fn_h2g_sig(reinterpret_cast<const void*>(step), "ip"), arg);
}
bool free_slot() { return btlVoiceHasQueuedScene() == 0; }

}  // namespace

BtlBossEventCalls btlBossEventDefaultCalls() { return default_calls(); }
void btlBossEventUseCalls(const BtlBossEventCalls* c) { calls() = c ? *c : default_calls(); }

// ---- Event procedures ----

int32_t btlBossStartScriptProcedure(GuestAddress action, int32_t phase) {
  BtlWork* w = btlWork();
  BtlBossRecord* r = btlBossRecord();
  const BtlAction* a = btl_action_at(action);
  // Mend: an unknown phase, a missing action or no battle starts nothing (the console indexed the
  // phase pairs and read the action unchecked).
  if (!w || !r || !a || phase < 0 || phase > kBtlBossPhaseActionEnd) return 0;
  // Action id and turn together form the key: the same action passes again on a later turn, and
  // another action passes at once.
  if (r->phaseActionId[phase] == a->runningId && r->phaseActionTurn[phase] == static_cast<int32_t>(a->turnCount))
    return 0;
  const int32_t procedure = procedure_of(r, phase);
  if (procedure == -1) return 0;
  KwlnTask* battle = task_at(w->battleTask);
  const GuestAddress image = qz_guest_read32(kBtlEnemyScriptWord);
  const uint32_t bytes = btlBossEnemyScriptBytes(image);
  // Mend: without the battle task or a script image there is nothing to run the procedure in.
  if (!battle || bytes == 0) return 0;
  const BtlBossEventCalls& c = calls();
  KwlnTask* task = c.script_task(battle->priority - 1, qz_g2h(image), bytes, procedure);
  // Mend: a task that could not be made counts as not started.
  if (!task) return 0;
  c.set_user_data(task, w->heroAction ? qz_g2h(w->heroAction) : nullptr);
  // Only a script that owns a message handle gets the name; handle 0 is valid, negative means
  // none.
  if (const ScrProcessRecord* s = scrRecordAt(task->work); s && s->mesHandle >= 0)
    c.set_text(s->mesHandle, 0, c.battle_name(1));
  kwlnTaskAddChild(battle, task);
  // One address is kept, so a new start replaces the task watched until now.
  r->eventTask = qz_h2g(task);
  // Stored only once the task exists, so a failed attempt leaves the phase open for another try.
  r->phaseActionId[phase] = a->runningId;
  r->phaseActionTurn[phase] = static_cast<int32_t>(a->turnCount);
  return 1;
}

int32_t btlBossIsEventTaskRunning() {
  BtlBossRecord* r = btlBossRecord();
  if (!r || r->eventTask == 0) return 0;
  if (kwlnTaskExists(task_at(r->eventTask))) return 1;
  // Forgetting the ended task here is what makes btlBossHasEventTask answer 0 afterwards.
  r->eventTask = 0;
  return 0;
}

// Tests the stored address alone: it still answers 1 for an ended task until
// btlBossIsEventTaskRunning has cleared it.
int32_t btlBossHasEventTask() {
  const BtlBossRecord* r = btlBossRecord();
  return r && r->eventTask != 0 ? 1 : 0;
}

// ---- Voice scenes on a kill or an endure ----

void btlBossRegisterVoiceScene(GuestAddress action, int32_t endure) {
  const BtlAction* a = btl_action_at(action);
  if (!a || !(a->flagsB & kBtlActBHasUnit)) return;
  const BtlUnit* u = btl_unit_at(a->unit);
  if (!u || u->side != kBtlSideEnemy) return;
  const uint16_t enemy = u->charId;
  const bool endured = endure == 1, killed = endure == 0;
  BtlBossRecord* r = btlBossRecord();
  const int32_t id = btlBossEncounterId();
  switch (id) {
    case 0x1A1:
      if (endured && (enemy == 257 || enemy == 258)) queue(btlBossVoiceScene1A1Init, btlBossVoiceScene1A1Update, action);
      break;
    case 0x1A4:
      // The kill scene is queued even when another scene waits, but then with argument 0 instead
      // of the action.
      if (killed && (enemy == 261 || enemy == 262))
        queue(func_002eba50, func_002ebec0, free_slot() ? action : 0);
      else if (endured && enemy == 277)
        queue(func_002eabf0, func_002eb250, action);
      break;
    case 0x1A6:
      if (endured && (enemy == 265 || enemy == 266) && free_slot()) queue(func_002ee640, func_002eea10, action);
      break;
    case 0x1A7:
      if (endured && (enemy == 267 || enemy == 268) && free_slot()) queue(func_002ef000, func_002ef250, action);
      break;
    case 0x1A8:
      if (endured && enemy >= 278 && enemy <= 280) {
        // The retainers' list: their actions in +48, +52, +56, their count in the u16 at +60.
        uint32_t& count = btlBossScratch(r, 60);
        // With n = 1 the action goes to +52 and the count becomes 2; the upper halfword of the
        // count's word is kept.
        const uint32_t n = count & 0xFFFF;
        // Mend: only three retainers have places; a fourth would overwrite the count itself.
        if (n < 3) {
          btlBossScratch(r, 48 + 4 * n) = action;
          count = (count & 0xFFFF0000u) | (n + 1);
        }
        queue(func_002f0ea0, func_002f14a0, action);
      }
      break;
    case 0x1AC:
      if (free_slot()) {
        // Phase 2 reads the halfword 8 bytes into the table; a next phase of 0 selects the second
        // scene pair. Neither the enemy id nor `endure` matters in this encounter.
        const uint32_t phase = btlBossScratch(r, 52) & 0xFFFF;
        uint16_t next;
        std::memcpy(&next, qz_g2h(kBtlBoss1ACPhaseTable + 4 * phase), sizeof next);
        if (next != 0)
          queue(func_002f2b90, func_002f3190, action);
        else
          queue(func_002f3320, func_002f3520, action);
      }
      break;
    case 0x1B1:
    case 0x1B2:
    case 0x1B3:
      if (endured && enemy >= 235 && enemy <= 240 && free_slot()) queue(func_002f5660, func_002f5870, action);
      break;
    case 0x1B4:
      if (endured && enemy == 241 && free_slot()) {
        // Reset only when the scene is really queued; with the slot taken, +56 keeps its value.
        btlBossScratch(r, 56) = 0;
        queue(func_002f6840, func_002f6ab0, action);
      }
      break;
    default:
      break;
  }
}
