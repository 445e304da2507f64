// Battle AI decision: the script road (an AI script procedure run as a child task of the battle
// task) and the record road (condition cascade, weighted choice, action word, picker).
#include "Battle/btl_ai.h"

#include <cstdio>

#include "Battle/btl_boss.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Script/scrScriptProcess.h"
#include "Text/itfMesMng.h"
#include "platform/runtime/bindings.h"

namespace {

BtlAiCalls sCalls = btlAiDefaultCalls();

constexpr uint32_t kEnemyNameBytes = 19;

BtlUnit* unit_of(GuestAddress a) {
  const BtlAction* r = btl_action_at(a);
  return r ? btl_unit_at(r->unit) : nullptr;
}
DatUnit* data_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }

// One condition word: false when empty; otherwise the table's condition reduced to 0 or 1.
bool holds(GuestAddress action, uint32_t word) {
  const int32_t index = static_cast<int32_t>(word >> 24);
  if (index == 0) return false;
  const BtlAiCondFn f = btlAiCondByIndex(index);
  // Mend: an index past the condition table names no test; it counts as false, as an empty slot.
  if (!f) return false;
  return f(action, static_cast<int32_t>(word & 0xFFFFFF)) != 0;
}

// The block's outcome, or kBtlAiNoOutcome when none applies.
uint8_t cascade(GuestAddress action, const BtlAiCondBlock& b) {
  const bool c1 = holds(action, b.conditions[0]), c2 = holds(action, b.conditions[1]),
             c3 = holds(action, b.conditions[2]);
  const bool applies[7] = {b.conditions[2] != 0 && c1 && c2 && c3, c1 && c2, c1 && c3, c2 && c3, c1, c2, c3};
  for (int i = 0; i < 7; ++i)
    if (applies[i] && b.outcomes[i] != kBtlAiNoOutcome) return b.outcomes[i];
  return b.outcomes[7];
}

// The name the script's message handle shows for the unit; null for none.
const char* unit_name(const BtlUnit* u) {
  if (u->side == kBtlSideParty) return sCalls.battle_name(u->charId);
  if (u->side != kBtlSideEnemy) return nullptr;
  const GuestAddress table = qz_guest_read32(kMesNames16);
  // Mend: without the enemy name table (its word 0) there is no name; nothing is read through 0.
  if (!table) return nullptr;
  return qz_guest_ptr<const char>(table + kEnemyNameBytes * u->charId);
}

}  // namespace

BtlAiCalls btlAiDefaultCalls() {
  BtlAiCalls c{};
  c.rand = datCalcRand;
  c.collect_for_skill = btlTargetSelectionCollectForSkill;
  c.collect_units = btlTargetSelectionCollectUnits;
  c.select_by_uid = btlTargetSelectionSelectByUid;
  c.element_known = btlAnalyzeIsElementKnown;
  c.attack_skill_for = func_002c5030;
  c.find_procedure = scrFindPrcdIdxByName;
  c.script_task = scrCreateTaskFromHeader;
  c.set_user_data = scrSetUserData;
  c.set_text = itfMesMngSetVariableText;
  c.battle_name = datSemblanGetBattleName;
  c.predict = datCalcCalcDamage;
  c.would_have_effect = datCalcWouldSkillHaveEffect;
  c.buff_state = FUN_00301ca0;
  return c;
}
void btlAiUseCalls(const BtlAiCalls* calls) { sCalls = calls ? *calls : btlAiDefaultCalls(); }
const BtlAiCalls& btlAiCalls() { return sCalls; }

BtlAiRecord* btlAiRecordFor(uint16_t id) {
  const GuestAddress table = qz_guest_read32(kBtlAiTableWord);
  return table ? qz_guest_ptr<BtlAiRecord>(table + static_cast<uint32_t>(sizeof(BtlAiRecord)) * id) : nullptr;
}

// ---- Decision ----

int32_t btlAICommandSetUnitAction(GuestAddress action, BtlCommand* command) {
  const BtlUnit* u = unit_of(action);
  btlTargetReset(command);
  // Mend: an action without a unit has no side and no record; it decides nothing (the command
  // stays as reset).
  if (!u) return 0;
  int32_t procedure = 0;
  GuestAddress script = 0;
  if (u->side == kBtlSideEnemy) {
    const BtlAiRecord* r = btlAiRecordFor(u->charId);
    procedure = r ? r->procedure : 0;
    script = qz_guest_read32(kBtlEnemyAiScriptWord);
  } else if (u->side == kBtlSideParty) {
    procedure = u->charId;
    script = qz_guest_read32(kBtlPartyAiScriptWord);
  }
  if (procedure != 0) {
    btlAICommandStartScriptProcedure(action, command, script, procedure);
    command->aiScriptPending = 1;
    return 1;
  }
  return btlAiDecideByRecord(action, command);
}

int32_t btlAiDecideByRecord(GuestAddress action, BtlCommand* command) {
  const uint8_t row = btlAICommandPickTableAction(action);
  const auto* entry = qz_guest_ptr<BtlAiWeightedEntry>(btlAISelectWeightedEntry(action, row));
  func_002c6a00(action, command, static_cast<int16_t>(entry->actionWord));
  const BtlAiPickerFn picker = btlAiPickerByIndex(static_cast<int32_t>(entry->pickerWord >> 24));
  // Mend: an index past the picker table names no picker; it finds nothing and picker 0 decides.
  const int32_t found = picker ? picker(action, static_cast<int32_t>(entry->pickerWord & 0xFFFFFF)) : 0;
  if (found == 0) return btlAICommandPickAi(action, 0);
  return found;
}

uint8_t btlAICommandPickTableAction(GuestAddress action) {
  const BtlUnit* u = unit_of(action);
  const BtlAiRecord* r = u ? btlAiRecordFor(u->charId) : nullptr;
  // Mend: without a unit or an AI table there are no conditions; row 0, as when nothing applies.
  if (!r) return 0;
  for (const BtlAiCondBlock& b : r->blocks) {
    const uint8_t row = cascade(action, b);
    if (row != kBtlAiNoOutcome) return row;
  }
  return 0;
}

GuestAddress btlAISelectWeightedEntry(GuestAddress action, int32_t row) {
  const BtlUnit* u = unit_of(action);
  BtlAiRecord* r = u ? btlAiRecordFor(u->charId) : nullptr;
  // Mend: a row outside 0..2 (data this part does not handle), no unit or no AI table: the
  // default entry, as for a row of zero weights.
  if (!r || row < 0 || row > 2) return kBtlAiDefaultEntry;
  const BtlAiWeightedEntry* e = r->rows[row];
  int32_t sum = 0;
  for (int i = 0; i < 5; ++i) sum += e[i].weight;
  if (sum == 0) return kBtlAiDefaultEntry;
  const uint16_t roll = static_cast<uint16_t>(sCalls.rand(sum));
  int32_t run = 0;
  for (int i = 0; i < 5; ++i) {
    run += e[i].weight;
    if (e[i].weight != 0 && roll <= run) return qz_h2g(&e[i]);
  }
  return kBtlAiDefaultEntry;  // not reached: the last non-zero entry's total is the sum
}

void func_002c6a00(GuestAddress action, BtlCommand* command, int32_t word) {
  const int32_t w = static_cast<int16_t>(word) & 0xFFFF;
  BtlAction* a = btl_action_at(action);
  DatUnit* d = data_of(unit_of(action));
  if (w >= 0x8000 && w <= 0x8FFF) {
    switch (w) {
      case 0x8000:
        command->kind = kBtlCommandAttack;
        // Mend: an action without a data unit has no attack skill of its own; skill 0.
        command->skillId = static_cast<uint16_t>(d ? datCalcGetAttackSkillId(d) : 0);
        return;
      case 0x8001: command->kind = kBtlCommandEscape; return;
      case 0x8002: command->kind = kBtlCommandWaitCaption; return;
      case 0x8003:
        command->kind = kBtlCommandSkill;
        command->skillId = 0x8003;
        return;
      case 0x8004:
        command->kind = kBtlCommandSkill;
        command->skillId = static_cast<uint16_t>(d ? FUN_00308a80(d) : 0);
        return;
      case 0x8005: return;
      case 0x8006: command->kind = kBtlCommandWaitSilentB; return;
      case 0x8007: command->kind = kBtlCommandWaitSilent; return;
      case 0x8008: command->kind = kBtlCommandEnemyEscape; return;
      default: break;  // the rest of 0x8000..0x8FFF: a skill id
    }
  } else if ((w & 0xF000) == 0x1000) {
    command->kind = kBtlCommandSummon;
    command->skillId = 0x155;
    command->summonIds[0] = static_cast<int16_t>(w & 0xFFF);
    return;
  } else if ((w & 0xF000) == 0x2000) {
    command->kind = kBtlCommandWaitCaption;
    if (a) a->result.messageId = static_cast<int16_t>(w & 0xFFF);
    return;
  }
  command->kind = kBtlCommandSkill;
  command->skillId = static_cast<uint16_t>(w);
}
QZ_NATIVE(0x2C6A00, func_002c6a00, "vipi");

void btlAICommandStartScriptProcedure(GuestAddress action, BtlCommand* command, GuestAddress script, int32_t index) {
  const BtlUnit* u = unit_of(action);
  const BtlWork* w = btlWork();
  KwlnTask* battle = w && w->battleTask ? qz_guest_ptr<KwlnTask>(w->battleTask) : nullptr;
  const uint32_t bytes = btlBossEnemyScriptBytes(script);
  // Mend: without the battle task, a script image or the action's unit there is nothing to run the
  // procedure in; no task is recorded and the decision completes with the command as reset.
  if (!u || !battle || bytes == 0) return;
  if (u->side == kBtlSideParty) {
    const DatUnit* d = data_of(u);
    char name[24];
    std::snprintf(name, sizeof name, "AI_PC_%03X_%03X", static_cast<unsigned>(u->charId),
                  static_cast<unsigned>(d ? d->aiTactic : 0));
    index = sCalls.find_procedure(qz_g2h(script), bytes, name);
  }
  KwlnTask* task = sCalls.script_task(battle->priority - 1, qz_g2h(script), bytes, index);
  // Mend: a script the service refused (an unknown procedure among them) leaves no task; the
  // decision completes with the command as reset.
  if (!task) return;
  sCalls.set_user_data(task, qz_g2h(action));
  if (const ScrProcessRecord* s = static_cast<const ScrProcessRecord*>(zebkGetProcessWorkData(task));
      s && s->mesHandle >= 0) {
    if (const char* text = unit_name(u)) sCalls.set_text(s->mesHandle, 0, text);
  }
  kwlnTaskAddChild(battle, task);
  command->aiScriptTask = qz_h2g(task);
}

int32_t func_002c7250(BtlCommand* command) {
  return command->aiScriptPending != 0 || command->aiScriptTask != 0 ? 1 : 0;
}
QZ_NATIVE(0x2C7250, func_002c7250, "ip");

int32_t btlAICommandTryReleaseProc(BtlCommand* command) {
  if (!command->aiScriptPending) return 1;
  if (command->aiScriptTask == 0) {
    // Mend: a pending flag without a task (a script that could not start) is cleared as well;
    // left set it would count as pending next turn and the unit would never decide again.
    command->aiScriptPending = 0;
    return 1;
  }
  if (kwlnTaskExists(qz_guest_ptr<KwlnTask>(command->aiScriptTask))) return 0;
  command->aiScriptPending = 0;
  command->aiScriptTask = 0;
  return 1;
}
