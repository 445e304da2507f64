// AI script commands that write the acting action's command: the action word setters, items,
// summons, skills, the Semblan child, the command-override pair, the explicit target, the hero's
// target, the default picker, the affinity row and the down and slip guards; and the commands of
// particular boss encounters. Also the helpers the command groups share.
#include "Battle/btl_ai_script.h"

#include "Battle/btl_ai_script_parts.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_target.h"
#include "Battle/btl_target_select.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"

using namespace btl_ai_script;

namespace {

// The calls that depend on the encounter go through this table, so btlAiScriptUseCalls can swap
// them as a whole. It starts out with the defaults.
BtlAiScriptCalls sCalls = btlAiScriptDefaultCalls();

constexpr int32_t kSummonSkill = 0x155;
constexpr int16_t kKindBoss = 8;  // the command kind the boss commands write
constexpr int32_t kPickerMyAi = 8, kPickerAppoint = 18;
constexpr uint16_t kDataFlagDownGuard = 0x10, kDataFlagSlipGuard = 0x20;
constexpr uint16_t kEncounterNoReanalyse = 436;

// The pointer leads into the action itself, so writes through it change the acting command at
// once. Address 0 gives null, which callers must test unless they have already checked the action.
BtlCommand* command_of(GuestAddress a) { return a ? &btl_action_at(a)->command : nullptr; }
void set_word(GuestAddress a, int32_t word) {
  if (BtlCommand* c = command_of(a)) func_002c6a00(a, c, word);
}
// Every setter: the acting action's command through the action word.
int32_t set_acting(int32_t word) {
  // set_word ignores address 0, so no check is needed here. The 1 is the command's own result; no
  // return value is set for the script.
  set_word(acting(), word);
  return 1;
}
// The caller must have checked the action, since the command pointer is used without a test. Just
// the first summon id is written; func_002c75d0 adds the second afterwards.
void summon(GuestAddress a, int32_t id) {
  BtlCommand* c = command_of(a);
  c->kind = kBtlCommandSummon;
  c->skillId = kSummonSkill;
  c->summonIds[0] = static_cast<int16_t>(id);
}
void guard_flag(uint16_t bit) {
  DatUnit* d = data_of(acting());
  // Mend: an action without a data unit has no flags to change.
  if (!d) return;
  // A nonzero argument clears the bit and 0 sets it. For bit 0x10 and flags 0x30, argument 1
  // leaves 0x20 and argument 0 leaves 0x30.
  if (arg(0) != 0) d->flags = static_cast<uint16_t>(d->flags & ~bit);
  else d->flags = static_cast<uint16_t>(d->flags | bit);
}

}  // namespace

// ---- Shared helpers ----

namespace btl_ai_script {

bool living(GuestAddress a) {
  const BtlAction* r = btl_action_at(a);
  const BtlUnit* u = unit_of(a);
  // Both battle bits must be set, hence the comparison with the whole mask. The data unit is
  // tested before the two death checks that use it, and either check alone is enough to rule the
  // unit out.
  return r && (r->flagsB & kInBattle) == kInBattle && u && u->datUnit && !datCalcIsDead(u->datUnit, 0) &&
         !datCalcChkBadStatus(qz_guest_ptr<DatUnit>(u->datUnit), kDead);
}
int32_t side_of(GuestAddress a) {
  const BtlUnit* u = unit_of(a);
  return u ? u->side : -1;
}
// A picker reports failure with 0, and an index without a picker is treated the same way. The
// fallback's result is dropped, so callers cannot learn whether a target was found.
void pick_or_default(GuestAddress action, int32_t k, int32_t parameter) {
  const BtlAiPickerFn picker = btlAiPickerByIndex(k);
  if (!picker || picker(action, parameter) == 0) btlAICommandPickAi(action, 0);
}
// With one candidate no random number is used up. The result is an index counted from 0, and n
// must be at least 1, as 0 would go on to the roll.
int32_t one_of(int32_t n) { return n == 1 ? 0 : btlAiCalls().rand(n); }

}  // namespace btl_ai_script

BtlAiScriptCalls btlAiScriptDefaultCalls() {
  // The braces zero the table first, so a member without an assignment below is null.
  BtlAiScriptCalls c{};
  c.encounter = btlGetEncountId;
  c.voice_104 = func_002efc90;
  c.voice_307 = func_002efcd0;
  c.voice_a = func_002eab70;
  c.voice_b = func_002eabb0;
  c.store_436 = func_002f6bf0;
  c.store_421 = func_002ec560;
  c.read_436 = func_002f6c20;
  c.read_421 = func_002ec590;
  c.word_432 = func_002f5320;
  c.change_432 = func_002f5030;
  c.store_flag = func_002ecb30;
  c.boss_flag = btlGetBossFlag;
  return c;
}
// The table is copied, so the caller's struct need not outlive the call. Null brings the defaults
// back.
void btlAiScriptUseCalls(const BtlAiScriptCalls* calls) { sCalls = calls ? *calls : btlAiScriptDefaultCalls(); }

// ---- Command setters ----
// A script without an acting action (no user data) changes nothing: every setter checks it.

int32_t btlAICommandScriptSetDefaultAction() { return set_acting(0x8000); }
int32_t btlAICommandScriptSetActionParam() {
  const int32_t w = arg(0);
  // 0 becomes word 0x8000 and a negative value 0x8002; other values keep their low 16 bits, so 294
  // stays 294.
  return set_acting(w == 0 ? 0x8000 : w < 0 ? 0x8002 : (w & 0xFFFF));
}
int32_t btlAICommandScriptSetAction8001() { return set_acting(0x8001); }
int32_t btlAICommandScriptSetAction8002() { return set_acting(0x8002); }
int32_t btlAICommandScriptSetAction8007() { return set_acting(0x8007); }
int32_t func_002c74e0() {
  const GuestAddress a = acting();
  if (!a) return 1;
  // The message id goes into the action's result, not into its command, and is cut to 16 bits. The
  // action word 0x8002 follows.
  btl_action_at(a)->result.messageId = static_cast<int16_t>(arg(0));
  set_word(a, 0x8002);
  return 1;
}
int32_t btlAICommandScriptSetItemAction() {
  const GuestAddress a = acting();
  const int32_t item = arg(0);
  if (!a) return 1;
  // A negative item, such as the -1 the item chooser gives for no find, turns into action word
  // 0x8002 and the item fields are left alone.
  if (item < 0) {
    set_word(a, 0x8002);
    return 1;
  }
  BtlCommand* c = command_of(a);
  c->kind = kBtlCommandItem;
  c->itemId = static_cast<uint16_t>(item);
  // The command carries the skill that belongs to the item beside the item id. No picker runs
  // here, so the targets stay as they were.
  c->skillId = static_cast<uint16_t>(datCalcGetSkillCardSkillId(item));
  return 1;
}
int32_t func_002c7540() {
  const GuestAddress a = acting();
  if (!a) return 1;
  summon(a, arg(0));
  // The command is filled in before the picker runs, because the picker receives nothing but the
  // action and a parameter.
  pick_or_default(a, kPickerMyAi, 0);
  return 1;
}
int32_t func_002c75d0() {
  const GuestAddress a = acting();
  if (!a) return 1;
  summon(a, arg(0));
  // This has to follow summon, which writes the first id, and precede the picker, so that the
  // picker meets a complete command.
  command_of(a)->summonIds[1] = static_cast<int16_t>(arg(1));
  pick_or_default(a, kPickerMyAi, 0);
  return 1;
}
int32_t func_002d0a30() {
  const GuestAddress a = acting();
  const int32_t skill = arg(0);
  if (!a) return 1;
  // The command is already written when the skill is checked. In that check the range and table
  // tests come before the row is read, because datCalcSkillRow's result is used without a null
  // test.
  BtlCommand* c = command_of(a);
  c->kind = kBtlCommandAttack;
  c->skillId = static_cast<uint16_t>(skill);
  // Mend: a skill id past the skill table has no record to test; it fails the check.
  if (skill < 0 || skill >= kDatSkillRows || qz_guest_read32(kDatSkillRowsWord) == 0 ||
      !(datCalcSkillRow(skill)->flags & 0x02))
    Q_Assert(kSource, 4491);
  return 1;
}
int32_t btlAICommandScriptSpawnChild() {
  const GuestAddress a = acting();
  BtlUnit* u = unit_of(a);
  const int32_t semblan = arg(0), word = arg(1);
  // Mend: an action without a unit has no owner for the Semblan; only the action word is set.
  if (u) btlUnitInitSemblan(u, semblan);
  set_word(a, word);
  return 1;
}
int32_t btlAICommandScriptSetCommandOverride() {
  BtlCommand* c = command_of(acting());
  const int32_t first = arg(0), second = arg(1);
  if (!c) return 1;
  // Both values are cut to 16 bits. The rest of the command is untouched, so the pair can be set
  // beside a command that is already chosen.
  c->overrideItem = static_cast<uint16_t>(first);
  c->overrideChance = static_cast<uint16_t>(second);
  return 1;
}
int32_t btlAICommandSetTarget() {
  const GuestAddress a = acting();
  const int32_t h = arg(0);
  if (!a) return 1;
  BtlAction* r = btl_action_at(a);
  // The collection works from the command's skill id, so the skill must be set before this command
  // runs. A nonzero result drops the handle and leaves the choice to the default picker.
  if (btlAiCalls().collect_for_skill(a, &r->selection, r->command.skillId, 0) != 0) {
    pick_or_default(a, 0, 0);
    return 1;
  }
  // Choice: a handle of no unit leaves the target list as it is.
  if (const GuestAddress t = from_handle(h)) {
    // The single target replaces the list: with the count at 1, entries left from an earlier
    // choice no longer count.
    r->command.targets[0] = t;
    r->command.targetCount = 1;
  }
  return 1;
}
int32_t func_002cd4e0() {
  const GuestAddress a = acting();
  const BtlWork* w = btlWork();
  if (!a || !w || !w->heroAction) return 1;
  // The function takes guest addresses, so the selection is reached by adding its offset to the
  // action's address. The copy comes before picker 18, which then runs with the hero's selection
  // in place.
  btlFormationEntryCopySelected(a + offsetof(BtlAction, selection), w->heroAction + offsetof(BtlAction, selection));
  pick_or_default(a, kPickerAppoint, 0);
  return 1;
}
int32_t btlAICommandScriptRunAi() {
  const GuestAddress a = acting();
  if (a) pick_or_default(a, 0, 0);
  return 1;
}
int32_t func_002cd7f0() {
  DatUnit* d = data_of(acting());
  const int32_t row = arg(0);
  // Mend: an action without a data unit has no affinity row to change.
  if (!d) return 1;
  // In encounter 436 the bit for this character id is kept; elsewhere it is cleared along with the
  // change of row.
  if (sCalls.encounter() != kEncounterNoReanalyse) datClearCharIdBit(d->charId);
  // Buffs 13 to 16, both ends included, are removed so that they do not carry over to the new row.
  for (int32_t b = 13; b <= 16; ++b) datCalcClearBuff(d, b);
  d->secondId = static_cast<int16_t>(row);
  return 1;
}
int32_t func_002cd8c0() {
  guard_flag(kDataFlagDownGuard);
  return 1;
}
int32_t func_002cd940() {
  guard_flag(kDataFlagSlipGuard);
  return 1;
}

// ---- Encounter-specific commands ----

int32_t func_002d05c0() {
  const GuestAddress a = acting();
  const int32_t skill = arg(0), first = arg(1), second = arg(2), third = arg(3);
  if (!a) return 1;
  BtlCommand* c = command_of(a);
  c->skillId = static_cast<uint16_t>(skill);
  // Skills 104 and 306 share one voice call and 307 has its own; these three get the boss kind.
  // Other skills become a summon that keeps the script's skill id, unlike summon(), which writes
  // 0x155.
  if (skill == 104 || skill == 306) {
    c->kind = kKindBoss;
    sCalls.voice_104(a);
  } else if (skill == 307) {
    c->kind = kKindBoss;
    sCalls.voice_307(a);
  } else {
    c->kind = kBtlCommandSummon;
  }
  c->summonIds[0] = static_cast<int16_t>(first);
  c->summonIds[1] = static_cast<int16_t>(second);
  c->summonIds[2] = static_cast<int16_t>(third);
  pick_or_default(a, kPickerMyAi, 0);
  return 1;
}
int32_t func_002d06e0() {
  const GuestAddress a = acting();
  // The voice call runs even without an acting action; just the write of the kind depends on one.
  sCalls.voice_a();
  if (BtlCommand* c = command_of(a)) c->kind = kKindBoss;
  return 1;
}
int32_t func_002d0720() {
  const GuestAddress a = acting();
  sCalls.voice_b();
  if (BtlCommand* c = command_of(a)) c->kind = kKindBoss;
  return 1;
}
int32_t func_002d0760() {
  const GuestAddress a = acting();
  const int32_t value = arg(0);
  if (!a) return 1;
  const uint16_t e = sCalls.encounter();
  // Encounter 436 pairs word 294 with its own store, and 421 pairs word 363 with another. In other
  // encounters the value is dropped.
  if (e == 436) {
    set_word(a, 294);
    sCalls.store_436(value);
  } else if (e == 421) {
    set_word(a, 363);
    sCalls.store_421(value);
  }
  // Choice: the picker runs in every encounter, as the last step of the command.
  pick_or_default(a, kPickerMyAi, 0);
  return 1;
}
int32_t func_002d0860() {
  const uint16_t e = sCalls.encounter();
  // The script's return value is set in encounters 436 and 421 alone; elsewhere it is left as it
  // was.
  if (e == 436) scrSetIntReturnVal(sCalls.read_436() != 0 ? 1 : 0);
  else if (e == 421) scrSetIntReturnVal(sCalls.read_421() != 0 ? 1 : 0);
  return 1;
}
// Outside encounter 432 the answer is a fixed 7 and word_432 is not called.
int32_t func_002d0970() { return ret(sCalls.encounter() == 432 ? sCalls.word_432() : 7); }
int32_t func_002d09d0() {
  const GuestAddress a = acting();
  if (!a) return 1;
  // The change runs before the kind is written, so the Semblan kind stands whatever the change
  // does to the command.
  if (sCalls.encounter() == 432) sCalls.change_432(a);
  command_of(a)->kind = kBtlCommandSemblan;
  return 1;
}
int32_t func_002d0ac0() { return ret(sCalls.boss_flag() != 0 ? 1 : 0); }
int32_t func_002d0af0() {
  const GuestAddress a = acting();
  const int32_t value = arg(0);
  if (!a) return 1;
  // A false result leaves the command and its targets as they were, and no picker runs.
  if (sCalls.store_flag(a, value)) {
    command_of(a)->kind = kKindBoss;
    pick_or_default(a, kPickerMyAi, 0);
  }
  return 1;
}

// The command table's entries of these commands.
QZ_PATCH(0x7B9630, btlAICommandScriptSetDefaultAction, "i");
QZ_PATCH(0x7B9638, btlAICommandScriptSetActionParam, "i");
QZ_PATCH(0x7B9640, btlAICommandScriptSetAction8001, "i");
QZ_PATCH(0x7B9648, btlAICommandScriptSetAction8002, "i");
QZ_PATCH(0x7B9730, btlAICommandScriptSetAction8007, "i");
QZ_PATCH(0x7BA140, func_002c74e0, "i");
QZ_PATCH(0x7B9A08, btlAICommandScriptSetItemAction, "i");
QZ_PATCH(0x7B9650, func_002c7540, "i");
QZ_PATCH(0x7B97D8, func_002c75d0, "i");
QZ_PATCH(0x7B9EB8, func_002d0a30, "i");
QZ_PATCH(0x7B9E68, btlAICommandScriptSpawnChild, "i");
QZ_PATCH(0x7BA218, btlAICommandScriptSetCommandOverride, "i");
QZ_PATCH(0x7B9A98, btlAICommandSetTarget, "i");
QZ_PATCH(0x7B9850, func_002cd4e0, "i");
// The lines follow the order of the definitions, not of the addresses; this entry directly follows
// 0x7B95A0, the last turn query in btl_ai_script_query.cpp.
QZ_PATCH(0x7B95A8, btlAICommandScriptRunAi, "i");
QZ_PATCH(0x7B9BA0, func_002cd7f0, "i");
QZ_PATCH(0x7B9C20, func_002cd8c0, "i");
QZ_PATCH(0x7B9C28, func_002cd940, "i");
QZ_PATCH(0x7B9CC8, func_002d05c0, "i");
QZ_PATCH(0x7B9CF8, func_002d06e0, "i");
QZ_PATCH(0x7B9D00, func_002d0720, "i");
QZ_PATCH(0x7B9E58, func_002d0760, "i");
QZ_PATCH(0x7B9E60, func_002d0860, "i");
QZ_PATCH(0x7BA210, func_002d0970, "i");
QZ_PATCH(0x7BA1A8, func_002d09d0, "i");
QZ_PATCH(0x7B9E80, func_002d0ac0, "i");
QZ_PATCH(0x7B9E90, func_002d0af0, "i");
