// Targeting services around an action: target work, forced commands, the rush toggle, the AI
// script-procedure packet, side statistics and the battle-opening and shuffle rolls.
#include "Battle/btl_target.h"

#include <cstring>

#include "Battle/btl_light.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Script/scrScriptProcess.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

BtlTargetCalls sCalls = btlTargetDefaultCalls();

constexpr FnSignature kIii = qz_fn_sig_parse("iii");

BtlUnit* unit_of(const BtlAction* a) { return a ? btl_unit_at(a->unit) : nullptr; }
DatUnit* data_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
bool side_in(uint32_t mask, const BtlUnit* u) { return (mask >> u->side) & 1; }

// The running encounter's opening flags.
uint32_t opening_flags() {
  // Mend: without an encounter table (its word 0) there are no flags; nothing is read through 0.
  if (qz_guest_read32(kDatEncountTableWord) == 0) return 0;
  return datUnitEncountRow(btlGetEncountId())->flags;
}

// An AI function word of the console data, called with (action, argument).
int32_t call_ai(GuestAddress word_at, GuestAddress action, int32_t argument) {
  const GuestAddress fn = qz_guest_read32(word_at);
  if (!fn) return 0;
  return qz_fn_call_target<int32_t(int32_t, int32_t)>(fn, kIii)(static_cast<int32_t>(action), argument);
}

// One forced-command entry: {u8 weight, u8 pad, u16 action word, 24-bit argument, u8 picker}.
struct ForcedEntry {
  uint8_t weight;
  uint8_t pad1;
  uint16_t word;
  uint8_t argument[3];
  uint8_t picker;
};
static_assert(sizeof(ForcedEntry) == 8);
constexpr uint32_t kForcedRowBytes = 40;

// The weighted pick over a row's five entries; none when every weight is 0.
const ForcedEntry* pick_weighted(GuestAddress row) {
  const auto* e = qz_guest_ptr<ForcedEntry>(row);
  int32_t sum = 0;
  for (int i = 0; i < 5; ++i) sum += e[i].weight;
  // Choice: a row whose weights are all 0 selects no entry and draws no roll (a roll over 0
  // would divide by zero).
  if (sum == 0) return nullptr;
  const int32_t roll = sCalls.rand(sum);
  int32_t run = 0;
  for (int i = 0; i < 5; ++i) {
    run += e[i].weight;
    if (e[i].weight != 0 && run >= roll) return &e[i];
  }
  return nullptr;
}

bool is_hero(const BtlUnit* u) { return u->side == kBtlSideParty && u->charId == 1; }

}  // namespace

BtlTargetCalls btlTargetDefaultCalls() {
  BtlTargetCalls c{};
  c.rand = datCalcRand;
  c.start_cue = sdkSndStartStream;
  c.show_rush = bpRoot001ff310;
  c.hide_rush = bpRoot001ff330;
  c.encounter_allows_rush = FUN_002fd7c0;
  c.start_procedure = btlAICommandStartScriptProcedure;
  c.command_from_word = func_002c6a00;
  c.pick_ai = btlAICommandPickAi;
  return c;
}

void btlTargetUseCalls(const BtlTargetCalls* calls) { sCalls = calls ? *calls : btlTargetDefaultCalls(); }

// ---- Target work ----

void btlTargetInit(BtlCommand* work) { std::memset(work, 0, sizeof *work); }

void btlTargetReset(BtlCommand* work) {
  work->targetCount = 0;
  work->kind = 0;
  work->skillId = 0;
  work->itemId = 0;
  std::memset(&work->summonIds, 0, sizeof work->summonIds);
}

void btlTargetSavePair(BtlCommand* work) {
  work->savedKind = static_cast<uint16_t>(work->kind);
  work->savedSkill = work->skillId;
}

uint16_t btlTargetGetGenusMask(const BtlCommand* work) {
  uint16_t mask = 0;
  // Mend: a count above the twelve slots reads no further than the slots.
  for (uint32_t i = 0; i < work->targetCount && i < 12; ++i)
    if (const BtlUnit* u = unit_of(btl_action_at(work->targets[i]))) mask |= static_cast<uint16_t>(1u << u->side);
  return mask;
}

void btlTargetClearWork(void* resultBlock) { static_cast<BtlResultBlock*>(resultBlock)->messageId = 0; }

// ---- Statistics ----

uint16_t btlTargetGetAverageLevel(uint16_t sideMask, uint32_t status) {
  const BtlWork* w = btlWork();
  uint16_t sum = 0;
  int32_t count = 0;
  for (GuestAddress cur = w ? w->actionList : 0; cur; cur = btl_action_at(cur)->next) {
    const BtlAction* a = btl_action_at(cur);
    const BtlUnit* u = unit_of(a);
    // Mend: an action without a unit or data unit has no level to add (it would be read
    // through a null record).
    DatUnit* d = data_of(u);
    if (!(a->flagsB & kBtlActBHasUnit) || !d || !side_in(sideMask, u)) continue;
    if (status != 0 && datCalcChkBadStatus(d, status)) continue;
    sum = static_cast<uint16_t>(sum + datCalcGetLevel(d));
    ++count;
  }
  if (count == 0 || sum < count) return 1;
  return static_cast<uint16_t>(sum / count);
}

int32_t btlTargetCountUnitsWithoutBadStatus(int32_t sideMask, uint32_t status) {
  const BtlWork* w = btlWork();
  uint16_t count = 0;
  constexpr uint16_t kNeeded = kBtlActBHasUnit | kBtlActBInBattle;
  for (GuestAddress cur = w ? w->actionList : 0; cur; cur = btl_action_at(cur)->next) {
    const BtlAction* a = btl_action_at(cur);
    const BtlUnit* u = unit_of(a);
    DatUnit* d = data_of(u);  // mend as in the average: no data unit, nothing to test
    if ((a->flagsB & kNeeded) != kNeeded || !d || !side_in(static_cast<uint32_t>(sideMask), u)) continue;
    if (datCalcChkBadStatus(d, status)) continue;
    ++count;
  }
  return count;
}

uint16_t btlGetEncountId() {
  const BtlWork* w = btlWork();
  // Mend: a battle without an enemy group has no encounter; 0 rather than a read through 0.
  if (!w || !w->request.enemies) return 0;
  return qz_guest_ptr<DatUnitGenus>(w->request.enemies)->encounter;
}

// ---- Skills and units ----

int32_t btlSkillRollRandomVariant(int32_t skill) {
  static constexpr int32_t kVariants277[8] = {256, 257, 258, 259, 260, 261, 262, 265};
  if (skill == 274) return sCalls.rand(100) < 5 ? 290 : -1;
  if (skill == 277) return kVariants277[sCalls.rand(8) & 7];
  return -1;
}

int32_t btlSkillPickRandomOracle() { return 327 + sCalls.rand(5); }

int32_t FUN_002d5b50(int32_t skill) {
  if (skill >= 327 && skill <= 330) return 12;
  return skill == 331 ? 13 : -1;
}
QZ_NATIVE(0x2D5B50, FUN_002d5b50, "ii");

int32_t FUN_002d4cc0(int32_t skill) {
  // Mend: without the skill table (its word 0) the byte counts as 0; nothing is read through 0.
  if (qz_guest_read32(kBtlSkillPresentationWord) == 0) return 1;
  const auto* row = qz_guest_ptr<BtlSkillPresentation>(qz_guest_read32(kBtlSkillPresentationWord) +
                                                       static_cast<uint32_t>(skill) * sizeof(BtlSkillPresentation));
  return row->targetDelay != 0 ? row->targetDelay : 1;
}
QZ_NATIVE(0x2D4CC0, FUN_002d4cc0, "ii");

namespace {
int32_t scenario_party_unit_with_id(GuestAddress unit, int16_t id) {
  const BtlUnit* u = btl_unit_at(unit);
  if (datGetScenarioMode() == 0 || !u) return 0;
  const DatUnit* d = data_of(u);
  return d && d->charId == id && u->side == kBtlSideParty ? 1 : 0;
}
}  // namespace

int32_t FUN_002d5bf0(GuestAddress unit) { return scenario_party_unit_with_id(unit, 1); }
QZ_NATIVE(0x2D5BF0, FUN_002d5bf0, "ii");
int32_t FUN_002d5c70(GuestAddress unit) { return scenario_party_unit_with_id(unit, 9); }
QZ_NATIVE(0x2D5C70, FUN_002d5c70, "ii");

int32_t btlTargetIsHighCutArmorWearer(GuestAddress unit) {
  const BtlUnit* u = btl_unit_at(unit);
  const DatUnit* d = data_of(u);
  if (!d || u->side != kBtlSideParty || (d->charId != 4 && d->charId != 2)) return 0;
  const int32_t index = datGetEquipmentIdx(d->charId, 1);
  // Mend: an empty slot (index -1) wears nothing; its entry is not read.
  if (index < 0) return 0;
  return datGetEquipmentId(d->charId, index) == 1054 ? 1 : 0;
}

// ---- Forced command ----

void btlTargetPickBadStatusCommand(GuestAddress action, BtlCommand* work, uint32_t status) {
  btlTargetReset(work);
  const BtlAction* a = btl_action_at(action);
  const ForcedEntry* entry = nullptr;
  switch (status & 0xFFFFF) {
    case 0x1: {
      const int32_t e = call_ai(kBtlCondMyHrecWord, action, 0);
      const int32_t f = call_ai(kBtlCondFrCntWord, action, 1);
      const uint32_t row = e == 0 ? (f == 0 ? 2 : 3) : (e == 1 && f != 0 ? 1 : 0);
      entry = pick_weighted(kBtlForcedRowsConfusion + row * kForcedRowBytes);
      break;
    }
    case 0x8: {
      const BtlUnit* u = unit_of(a);
      const uint32_t row = (u && is_hero(u)) ? 1 : (call_ai(kBtlCondEscapeWord, action, 0) == 1 ? 0 : 1);
      entry = pick_weighted(kBtlForcedRowsFear + row * kForcedRowBytes);
      break;
    }
    case 0x10: entry = qz_guest_ptr<ForcedEntry>(kBtlForcedEntry10); break;
    case 0x20: entry = qz_guest_ptr<ForcedEntry>(kBtlForcedEntry20); break;
    case 0x40: entry = qz_guest_ptr<ForcedEntry>(kBtlForcedEntry40); break;
    case 0x200: entry = qz_guest_ptr<ForcedEntry>(kBtlForcedEntry200); break;
    // Choice: a status without a forced-command entry leaves the command cleared.
    default: break;
  }
  if (!entry) return;
  sCalls.command_from_word(action, work, entry->word);
  const int32_t argument = entry->argument[0] | (entry->argument[1] << 8) | (entry->argument[2] << 16);
  if (call_ai(kBtlAiPickerTable + 8u * entry->picker, action, argument) == 0) sCalls.pick_ai(action, 0);
}

// ---- Rush ----

namespace {
void rush_on(BtlWork* w) {
  w->flags |= kBtlFlagRushOn;
  sCalls.start_cue(0, 15, 0, 3);
  sCalls.show_rush();
}
void rush_off(BtlWork* w) {
  w->flags &= ~kBtlFlagRushOn;
  sCalls.start_cue(0, 15, 0, 4);
  sCalls.hide_rush();
}
}  // namespace

int32_t FUN_002d1a70() {
  const BtlWork* w = btlWork();
  return w && !(w->flags & kBtlFlagRushLocked) && sCalls.encounter_allows_rush() ? 1 : 0;
}

void btlTargetStartRush() {
  BtlWork* w = btlWork();
  if (w && !(w->flags & kBtlFlagRushOn)) rush_on(w);
}

void btlTargetStopRush() {
  BtlWork* w = btlWork();
  if (w && (w->flags & kBtlFlagRushOn)) rush_off(w);
}

void btlTargetUpdateRushToggle() {
  BtlWork* w = btlWork();
  // Choice: the two flag bits are tested before the encounter query, which reads nothing else.
  if (!w || (w->flags & kBtlFlagRushLocked) || !(w->flags & kBtlFlagRushAvailable)) return;
  if (!sCalls.encounter_allows_rush()) return;
  const auto* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
  if (!(w->flags & kBtlFlagRushOn)) {
    if ((pad->pressed & 0x10) || (pad->dirPressed & 0x10)) rush_on(w);
  } else if ((pad->pressed & 0x30) || (pad->dirPressed & 0x30)) {
    rush_off(w);
  }
}

// ---- Script procedures ----

BtlPacket* FUN_002d1d00(GuestAddress action, int32_t kind, const char* name) {
  BtlPacket* p = btlPacketCreate(kBtlPacketKindActionProc, sizeof(BtlActionProcPayload));
  p->flags &= static_cast<uint8_t>(~(kBtlPacketCancellable | kBtlPacketFlag10));
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlTargetSpawnActionProc), "ip");
  auto* pl = qz_guest_ptr<BtlActionProcPayload>(p->payload);
  pl->action = action;
  // Choice: a kind other than 1 or 2 names no script, and its procedure is not found (-1).
  pl->script = kind == 2 ? qz_guest_read32(kBtlEnemyAiScriptWord)
                         : kind == 1 ? qz_guest_read32(kBtlPartyAiScriptWord) : 0;
  // Linux form: the AI scripts carry no length; a script lies in the battle table arena, so the
  // look-up reads at most to the arena's end (a script outside it finds nothing).
  const GuestAddress s = pl->script;
  const uint32_t bytes = s >= kBtlTableArena && s < kBtlTableArenaEnd ? kBtlTableArenaEnd - s : 0;
  pl->procedure = bytes ? scrFindPrcdIdxByName(qz_g2h(s), bytes, name) : -1;
  return p;
}

int32_t btlTargetSpawnActionProc(void* payload) {
  auto* pl = static_cast<BtlActionProcPayload*>(payload);
  BtlAction* a = btl_action_at(pl->action);
  if (!pl->started) {
    sCalls.start_procedure(pl->action, &a->command, pl->script, pl->procedure);
    a->command.aiScriptPending = 1;
    pl->started = 1;
    return 0;
  }
  if (!a->command.aiScriptPending || a->command.aiScriptTask == 0) return 1;
  if (kwlnTaskExists(qz_guest_ptr<KwlnTask>(a->command.aiScriptTask))) return 0;
  a->command.aiScriptPending = 0;
  a->command.aiScriptTask = 0;
  return 1;
}
QZ_HOSTFN(btlTargetSpawnActionProc, "ip");

// ---- Battle opening and end ----

int32_t btlTargetGetOpeningSide() {
  const BtlWork* w = btlWork();
  const uint16_t encounter = btlGetEncountId();
  const bool flag4889 = datGetFlag(4889) != 0;
  if (encounter == 506 && flag4889) return 2;
  const uint32_t opening = opening_flags();
  if (opening & 0x8) return 0;
  if (opening & 0x10) return 2;
  if (opening & 0x800) return 1;
  const uint16_t start = static_cast<uint16_t>(w->request.flags);
  if (start & 0x4) return 0;
  bool skill560 = false;
  for (GuestAddress cur = w->unitLists[kBtlSideParty].oldest; cur; cur = btl_unit_at(cur)->next)
    if (DatUnit* d = data_of(btl_unit_at(cur)); d && datCalcHasSkill(d, 560)) skill560 = true;
  const uint16_t p = btlTargetGetAverageLevel(1, 0), e = btlTargetGetAverageLevel(2, 0);
  if (start & 0x1) {
    if (flag4889) return 2;
    int32_t chance = qzpc_ee_ftoi(qzpc_ee_div(static_cast<float>(p), static_cast<float>(e)) * 20.0f);
    if (skill560) chance = qzpc_ee_ftoi(static_cast<float>(chance) * 0.5f);
    return sCalls.rand(100) >= chance ? 2 : 0;
  }
  if (!(start & 0x2)) return 1;
  if (!flag4889 || (start & 0x8)) return 0;
  const int32_t chance = qzpc_ee_ftoi(qzpc_ee_div(static_cast<float>(e), static_cast<float>(p)) * 20.0f);
  return sCalls.rand(100) <= chance ? 2 : 0;
}

int32_t btlTargetRollShuffleTime(GuestAddress action) {
  const BtlWork* w = btlWork();
  const uint16_t encounter = btlGetEncountId();
  if (encounter == 468) return 1;
  if (encounter == 469) {
    const int32_t n = datSemblanCountHeroSemblans();
    for (int32_t i = 0; i < n; ++i)
      if (const DatSemblan* s = datSemblanGetHeroSemblan(i); s && s->id == 76) return 0;
    return 1;
  }
  const int32_t defeated = w->enemiesDefeated;
  if (defeated == 0) return 0;
  const uint32_t opening = opening_flags();
  if (opening & 0x2) return 0;
  if (opening & 0x4) return 1;
  if (action == w->heroAction) return 1;
  const GuestAddress table = qz_guest_read32(kBtlShuffleChanceWord);
  // Mend: without the chance table (its word 0) the chance is 0 (the roll is still drawn);
  // nothing is read through 0.
  if (table == 0) {
    sCalls.rand(100);
    return 0;
  }
  const auto at = [table](int32_t i) { return static_cast<int32_t>(*qz_guest_ptr<uint8_t>(table + static_cast<uint32_t>(i))); };
  // Mend: a negative count (never written by the result packets) reads entry 0, not before the table.
  const auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  int32_t chance = at(clamp(defeated - 1, 8));
  if (w->enemiesDefeatedByKind16 != 0) chance += at(9 + clamp(w->enemiesDefeatedByKind16 - 1, 5));
  return sCalls.rand(100) < chance ? 1 : 0;
}
