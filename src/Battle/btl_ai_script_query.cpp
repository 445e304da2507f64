// AI script commands that ask: the conditions of the condition table for the acting unit, for a
// unit found by id on its own or the opposing side, on a named side, or by handle; the acting
// unit's side, id, place in the turn order, affinity row and attributes; a named unit's turn
// counter; whether a plain attack would finish a unit; and the skill and item choosers.
#include "Battle/btl_ai_script.h"

#include "Battle/btl_ai_script_parts.h"
#include "Battle/btl_order.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "platform/runtime/bindings.h"

using namespace btl_ai_script;

namespace {

// Bit 27 (0x08000000) of the word FUN_0030b4b0 gives for a unit and an attribute. func_002cffc0
// takes the attribute as a weakness when this bit is set and ignores the rest of the word.
constexpr uint32_t kAffWeak = 1u << 27;
// Inclusive bounds of the skill ids func_002cffc0 tries. A slot holding 0 or 464 falls outside and
// is passed over.
constexpr int32_t kFirstSkill = 1, kLastSkill = 463;
// Places in the condition table for the commands written out by hand below. The commands made from
// the list macros carry their own index in the list entry.
constexpr int32_t kCondMyHp = 1, kCondMyWeak = 25, kCondMyNomal = 63, kCondAnalyze = 67;
// Masks for an action's flagsA. The first is the union of the next two (0x1000 | 0x800), so a unit
// with just 0x800 set answers 1 to the hit query and 0 to the landed one.
constexpr uint16_t kFlagsHitAny = 0x1800, kFlagLanded = 0x1000, kFlagCritical = 0x800, kFlagDown = 0x2000;

// Condition k on an action, reduced to 0 or 1.
int32_t holds(int32_t k, GuestAddress a, int32_t parameter) {
  // An index without a condition function gives 0, the same answer as a condition that fails. A
  // nonzero result of either sign becomes 1, so scripts can compare with 1.
  const BtlAiCondFn f = btlAiCondByIndex(k);
  return f && f(a, parameter) != 0 ? 1 : 0;
}
// The body of the queries about the acting unit. With takes false the script's argument is not
// read and the condition gets parameter 0; otherwise the parameter keeps its low 24 bits, so -1
// arrives as 0xFFFFFF.
int32_t query(int32_t k, bool takes) {
  const GuestAddress a = acting();
  const int32_t p = takes ? low24(arg(0)) : 0;
  // Mend: a script without an acting action asks about no unit; the answer is 0.
  return ret(a ? holds(k, a, p) : 0);
}

// A same-side (opposite = false) or opposite-side id query: (unit id, parameter).
int32_t side_id_query(int32_t k, bool takes, bool opposite, bool deadToo) {
  // Finds the unit in three steps: the acting unit's side, a one-bit side mask, then a search by
  // id that leaves out units with the bad status bits. The script's arguments are the unit id and,
  // when takes is set, the parameter; a step that fails answers 0.
  const GuestAddress a = acting();
  const int32_t id = arg(0);
  const int32_t p = takes ? arg(1) : 0;
  const int32_t side = side_of(a);
  // This must come before the mask. A side of -1 would be a negative shift count, which is
  // undefined, and !side would turn it into side 0 and ask about the wrong units.
  if (side < 0) return ret(0);
  // Sides are 0 and 1, so !side is the other one: an acting unit on side 0 gives mask 1 for its
  // own side and mask 2 for the opposing side.
  const uint32_t mask = 1u << (opposite ? !side : side);
  // With deadToo, a parameter that contains the death bit drops that bit from the exclusion:
  // 0x80000 gives 0, so a dead unit can be found, while 0x100000 (down) gives 0x80000 and dead
  // units stay excluded. Without this a question about death could not be answered with 1.
  const uint32_t bad = deadToo ? ~static_cast<uint32_t>(p) & kDead : kDead;
  const GuestAddress found = btlActionFindByCharIdAndStatus(id, mask, bad);
  if (!found) return ret(0);
  // Index 0 stands for the buff state question here and is not looked up in the condition table.
  // The parameter goes through with its full 32 bits as a mask, whereas the table path below cuts
  // it to 24.
  if (k == 0) {
    DatUnit* d = data_of(found);
    return ret(d && btlAiCalls().buff_state(d, static_cast<uint32_t>(p)) != 0 ? 1 : 0);
  }
  return ret(holds(k, found, low24(p)));
}

// The living unit of side 0 or 1 with the id; 0 for any other side.
GuestAddress on_side(int32_t side, int32_t id) {
  // The side comes straight from the script, so it is checked before it serves as a shift count.
  // Sides 0 and 1 become masks 1 and 2.
  if (side != 0 && side != 1) return 0;
  return btlActionFindByCharIdAndStatus(id, 1u << side, kDead);
}
// Arguments are the side and the unit id. One set bit out of the mask is enough for 1; a unit that
// is missing or dead answers 0, just like a unit without the flags.
int32_t side_flags(uint16_t bits) {
  const int32_t side = arg(0), id = arg(1);
  const GuestAddress found = on_side(side, id);
  return ret(found && (btl_action_at(found)->flagsA & bits) ? 1 : 0);
}

// The unit a handle argument names and the acting action; both present or the answer is `none`.
bool handle_pair(int32_t h, GuestAddress* actor, GuestAddress* target) {
  *actor = acting();
  *target = from_handle(h);
  // Both outputs are written even when the answer is false, and one of them is then 0, so callers
  // test the result before they use either. Handle -1 gives a target of 0.
  return *actor && *target;
}

// The script gives a unit id, and the side is worked out from the acting unit as in side_id_query.
// An answer of 0 can mean no acting unit, no living unit with that id, or a counter that stands at
// 0.
int32_t turn_counter(bool opposite) {
  const GuestAddress a = acting();
  const int32_t id = arg(0);
  const int32_t side = side_of(a);
  if (side < 0) return ret(0);
  const GuestAddress found = btlActionFindByCharIdAndStatus(id, 1u << (opposite ? !side : side), kDead);
  // found must be tested first, since the counter is read through the action's address.
  return ret(found ? static_cast<int32_t>(btl_action_at(found)->turnCount) : 0);
}

}  // namespace

// The list macro applies this body to its entries, so an entry added there gains its function here
// without more code. The body does not use id, and the function still needs its own QZ_PATCH line
// below to be reachable from scripts.
#define BTL_AI_SCRIPT_QUERY_BODY(id, name, k, takes) \
  int32_t name() { return query(k, takes); }
BTL_AI_SCRIPT_CONDITION_QUERIES(BTL_AI_SCRIPT_QUERY_BODY)

// 0xaa and 0x15b (bad status) find a dead unit too when the parameter asks about death.
#define BTL_AI_SCRIPT_SIDE_BODY(id, name, k, takes) \
  int32_t name() { return side_id_query(k, takes, false, k == 11); }
#define BTL_AI_SCRIPT_OPP_BODY(id, name, k, takes) \
  int32_t name() { return side_id_query(k, takes, true, k == 11); }
BTL_AI_SCRIPT_SIDE_ID_QUERIES(BTL_AI_SCRIPT_SIDE_BODY)
BTL_AI_SCRIPT_OPP_SIDE_ID_QUERIES(BTL_AI_SCRIPT_OPP_BODY)

int32_t btlAICommandSideSwitchIdQueryMyWeak() {
  // The side is an absolute 0 or 1, not relative to the acting unit, so this command and the ones
  // below that go through on_side work without an acting action.
  const int32_t side = arg(0), id = arg(1), p = arg(2);
  const GuestAddress found = on_side(side, id);
  return ret(found ? holds(kCondMyWeak, found, low24(p)) : 0);
}
int32_t btlAICommandSideSwitchQueryAnalyze() {
  // This condition takes no parameter from the script, so a fixed 0 is passed.
  const int32_t side = arg(0), id = arg(1);
  const GuestAddress found = on_side(side, id);
  return ret(found ? holds(kCondAnalyze, found, 0) : 0);
}
int32_t btlScriptIsSideUnitHitFlagged() { return side_flags(kFlagsHitAny); }
int32_t btlScriptIsSideUnitLandedFlagged() { return side_flags(kFlagLanded); }
int32_t btlScriptIsSideUnitCriticalFlagged() { return side_flags(kFlagCritical); }
int32_t btlScriptIsSideUnitDownFlagged() { return side_flags(kFlagDown); }

// Choice: the handle queries given a handle of no unit answer 0.
int32_t btlAICommandActorQueryMyHp() {
  // The handle is decoded to a running id: 0x80000005 has bit 31 masked off and looks up id 5. No
  // death mask is passed, in contrast to the queries by side and id.
  const GuestAddress t = from_handle(arg(0));
  const int32_t p = arg(1);
  return ret(t ? holds(kCondMyHp, t, low24(p)) : 0);
}
int32_t btlAICommandActorQueryMyNomal() {
  const GuestAddress t = from_handle(arg(0));
  const int32_t p = arg(1);
  return ret(t ? holds(kCondMyNomal, t, low24(p)) : 0);
}
int32_t func_002ce010() {
  // The handle counterpart of the index 0 path in side_id_query: the parameter is again the full
  // 32-bit mask, not cut to 24 bits.
  DatUnit* d = data_of(from_handle(arg(0)));
  const int32_t p = arg(1);
  return ret(d && btlAiCalls().buff_state(d, static_cast<uint32_t>(p)) != 0 ? 1 : 0);
}

// ---- Other queries ----

int32_t btlAICommandScriptUnitIsIdOnSide() {
  const GuestAddress a = acting();
  const int32_t side = arg(0), id = arg(1);
  const DatUnit* d = data_of(a);
  // Both ids are cut to 16 bits before the comparison, so a difference in sign cannot spoil a
  // match; it also means that 0x10005 from a script matches id 5.
  return ret(d && side_of(a) == side && static_cast<uint16_t>(d->charId) == static_cast<uint16_t>(id) ? 1 : 0);
}
// Answers 1 when the acting action stands before the hero in the turn order. With places 1 to 3
// holding another unit, the acting action and the hero, the walk meets the acting action at place
// 2 and answers 1; with the last two swapped it stops at the hero and answers 0.
int32_t func_002cc330() {
  const GuestAddress a = acting();
  const BtlWork* w = btlWork();
  const GuestAddress hero = w ? w->heroAction : 0;
  for (uint16_t i = 1; a && i <= 11; ++i) {
    const GuestAddress slot = btlOrderGetActionByIdx(i);
    // The hero test comes before the match, so the hero asking about itself gets 0. An empty place
    // ends the walk, so actions after a gap are not seen.
    if (!slot || slot == hero) break;
    if (slot == a) return ret(1);
  }
  return ret(0);
}
int32_t btlScriptGetSameSideUnitValue() { return turn_counter(false); }
int32_t btlScriptGetOppositeSideUnitValue() { return turn_counter(true); }
int32_t func_002cda10() {
  const DatUnit* d = data_of(acting());
  // The cast makes the answer unsigned: a stored -1 reads as 65535. func_002cd7f0 in
  // btl_ai_script_set.cpp writes this field.
  return ret(d ? static_cast<uint16_t>(d->secondId) : 0);
}
int32_t btlAICommandScriptGetWeaponElement() {
  DatUnit* d = data_of(acting());
  // Skill 0 stands for the plain attack, as in func_002cffc0. Without a data unit the answer is
  // -1, because 0 could be read as an attribute.
  return ret(d ? datCalcGetSkillAttribute(d, 0) : kNone);
}
int32_t func_002cded0() {
  DatUnit* d = data_of(acting());
  const int32_t skill = arg(0);
  // The answer is set by hand because this command returns -1 to its caller where ret would return
  // 1. Replacing these lines with ret would change that result.
  scrSetIntReturnVal(d ? datCalcGetSkillAttribute(d, skill) : kNone);
  return -1;
}
// Looks for an attribute of the acting unit that the unit named by the handle is weak to. The
// answer is the attribute, not the skill that carries it, and -1 when nothing fits.
int32_t func_002cffc0() {
  DatUnit* me = data_of(acting());
  DatUnit* it = data_of(from_handle(arg(0)));
  // Choice: without both units there is no weakness to find.
  if (!me || !it) return ret(kNone);
  // The plain attack is tried first, so it wins over a skill that would also hit a weakness.
  const int32_t plain = datCalcGetSkillAttribute(me, 0);
  if (FUN_0030b4b0(it, plain) & kAffWeak) return ret(plain);
  if (const uint16_t* skills = datCalcGetUnitSkills(me)) {
    // The eight skill slots are tried in order and the first match ends the search, so the order
    // of the slots decides between several weaknesses.
    for (int k = 0; k < 8; ++k) {
      if (skills[k] < kFirstSkill || skills[k] > kLastSkill) continue;
      const int32_t attr = datCalcGetSkillAttribute(me, skills[k]);
      if (FUN_0030b4b0(it, attr) & kAffWeak) return ret(attr);
    }
  }
  return ret(kNone);
}
int32_t func_002ce090() {
  DatUnit* me = data_of(acting());
  DatUnit* it = data_of(from_handle(arg(0)));
  if (!me || !it) return ret(0);
  // The predicted change is signed and is added to the target's HP. With 30 HP left, -30 gives 0
  // and answers 1, while -29 leaves 1 HP and answers 0.
  const int32_t change = btlAiCalls().predict(0, me, it, 1, 1, 1, 0, 1);
  const int32_t finished = datCalcGetHp(it) + change < 1 ? 1 : 0;
  // The prediction must not leave queued buff changes behind, so both queues are emptied whatever
  // the answer. Entries queued before this command go as well.
  datCalcClearBuffQueue(me);
  datCalcClearBuffQueue(it);
  return ret(finished);
}
int32_t func_002ce170() {
  GuestAddress a, t;
  const bool ok = handle_pair(arg(0), &a, &t);
  const int32_t attr = arg(1);
  // The chooser runs with mode 0 and its result is reduced to yes or no. Results from 0 up count
  // as found, so 0 is a valid choice and must not be tested as false.
  return ret(ok && func_002c5fc0(a, t, attr, 0) >= 0 ? 1 : 0);
}
int32_t btlAICommandScriptHasCommandOfType() {
  GuestAddress a, t;
  const bool ok = handle_pair(arg(0), &a, &t);
  const int32_t attr = arg(1);
  // The item counterpart of func_002ce170: same arguments and same test, with the item chooser in
  // place of the skill chooser.
  return ret(ok && func_002c6300(a, t, attr, 0) >= 0 ? 1 : 0);
}
int32_t btlAICommandScriptFindSkillOfElement() {
  GuestAddress a, t;
  const bool ok = handle_pair(arg(0), &a, &t);
  const int32_t attr = arg(1), mode = arg(2);
  // Here the script supplies the mode and receives the chooser's own result, so it has to compare
  // with -1 and not with 0.
  return ret(ok ? func_002c5fc0(a, t, attr, mode) : kNone);
}
int32_t btlAICommandScriptFindItemOfElement() {
  GuestAddress a, t;
  const bool ok = handle_pair(arg(0), &a, &t);
  const int32_t attr = arg(1), mode = arg(2);
  return ret(ok ? func_002c6300(a, t, attr, mode) : kNone);
}
int32_t btlAICommandScriptCollectSkills() {
  GuestAddress a, t;
  const bool ok = handle_pair(arg(0), &a, &t);
  const int32_t mode = arg(1), magic = arg(2);
  // The chooser is reached through the btlAiCalls table, so a replaced table changes this command,
  // while the four above call their choosers directly.
  return ret(ok ? btlAiCalls().attack_skill_for(a, t, mode, magic) : kNone);
}

// The command table's entries of these commands.
QZ_PATCH(0x7B9448, btlAICommandScriptQueryMyHp, "i");
// Neighbouring entries lie 8 bytes apart, as 0x7B9448 and 0x7B9450 show.
QZ_PATCH(0x7B9450, btlAICommandScriptQueryMyMp, "i");
QZ_PATCH(0x7B9458, btlAICommandScriptQueryFrHp, "i");
QZ_PATCH(0x7B9460, btlAICommandScriptQueryEnHp, "i");
QZ_PATCH(0x7B9468, btlAICommandScriptQueryEnHpO, "i");
QZ_PATCH(0x7B9470, btlAICommandScriptQueryMyLvO, "i");
QZ_PATCH(0x7B9478, btlAICommandScriptQueryFrLvO, "i");
QZ_PATCH(0x7B9480, btlAICommandScriptQueryEnLvO, "i");
QZ_PATCH(0x7B9488, btlAICommandScriptQueryFrCnt, "i");
QZ_PATCH(0x7B9490, btlAICommandScriptQueryEnCnt, "i");
QZ_PATCH(0x7B9498, btlAICommandScriptQueryMyBad, "i");
QZ_PATCH(0x7B94A0, btlAICommandScriptQueryFrBad, "i");
QZ_PATCH(0x7B94A8, btlAICommandScriptQueryEnBad, "i");
QZ_PATCH(0x7B94B0, btlAICommandScriptQueryEnBadAll, "i");
QZ_PATCH(0x7B94B8, btlAICommandScriptQueryFrId, "i");
QZ_PATCH(0x7B94C0, btlAICommandScriptQueryEnId, "i");
QZ_PATCH(0x7B94C8, btlAICommandScriptQueryFrHojo, "i");
QZ_PATCH(0x7B94D0, btlAICommandScriptQueryEnHojo, "i");
QZ_PATCH(0x7B94D8, btlAICommandScriptQueryEscape, "i");
QZ_PATCH(0x7B94E0, btlAICommandScriptQuerySummon, "i");
QZ_PATCH(0x7B94E8, btlAICommandScriptQuerySensei, "i");
QZ_PATCH(0x7B94F0, btlAICommandScriptQueryMyHansya, "i");
QZ_PATCH(0x7B94F8, btlAICommandScriptQueryMyKyusyu, "i");
QZ_PATCH(0x7B9500, btlAICommandScriptQueryMyMukou, "i");
QZ_PATCH(0x7B9508, btlAICommandScriptQueryMyWeak, "i");
QZ_PATCH(0x7B9510, btlAICommandScriptQueryFrHansya, "i");
QZ_PATCH(0x7B9518, btlAICommandScriptQueryEnHansya, "i");
QZ_PATCH(0x7B9520, btlAICommandScriptQueryFrKyusyu, "i");
QZ_PATCH(0x7B9528, btlAICommandScriptQueryEnKyusyu, "i");
QZ_PATCH(0x7B9530, btlAICommandScriptQueryFrMukou, "i");
QZ_PATCH(0x7B9538, btlAICommandScriptQueryEnMukou, "i");
QZ_PATCH(0x7B9540, btlAICommandScriptQueryFrWeak, "i");
QZ_PATCH(0x7B9548, btlAICommandScriptQueryEnWeak, "i");
QZ_PATCH(0x7B9550, btlAICommandScriptQueryMyUseAttr, "i");
QZ_PATCH(0x7B9558, btlAICommandScriptQueryFrUseAttr, "i");
QZ_PATCH(0x7B9560, btlAICommandScriptQueryEnUseAttr, "i");
QZ_PATCH(0x7B9568, btlAICommandScriptQueryMyUseSkil, "i");
QZ_PATCH(0x7B9570, btlAICommandScriptQueryFrUseSkil, "i");
QZ_PATCH(0x7B9578, btlAICommandScriptQueryEnUseSkil, "i");
QZ_PATCH(0x7B9580, btlAICommandScriptQueryMyGroup, "i");
QZ_PATCH(0x7B9588, btlAICommandScriptQueryFrGroup, "i");
QZ_PATCH(0x7B9590, btlAICommandScriptQueryEnGroup, "i");
QZ_PATCH(0x7B9598, btlAICommandScriptQueryTurn, "i");
QZ_PATCH(0x7B95A0, btlAICommandScriptQueryTurnO, "i");
QZ_PATCH(0x7B9720, btlAICommandScriptQueryMyHrec, "i");
QZ_PATCH(0x7B9728, btlAICommandScriptQueryMore, "i");
QZ_PATCH(0x7B9798, btlAICommandScriptQueryFrHansyaSt, "i");
QZ_PATCH(0x7B97A0, btlAICommandScriptQueryEnHansyaSt, "i");
QZ_PATCH(0x7B97A8, btlAICommandScriptQueryFrKyusyuSt, "i");
QZ_PATCH(0x7B97B0, btlAICommandScriptQueryEnKyusyuSt, "i");
QZ_PATCH(0x7B97B8, btlAICommandScriptQueryFrMukouSt, "i");
QZ_PATCH(0x7B97C0, btlAICommandScriptQueryEnMukouSt, "i");
QZ_PATCH(0x7B97C8, btlAICommandScriptQueryFrWeakSt, "i");
QZ_PATCH(0x7B97D0, btlAICommandScriptQueryEnWeakSt, "i");
QZ_PATCH(0x7B9A18, btlAICommandScriptQueryFrAllHp, "i");
QZ_PATCH(0x7B9A20, btlAICommandScriptQueryEnAllHp, "i");
QZ_PATCH(0x7B9A28, btlAICommandScriptQueryMyAbleSkil, "i");
QZ_PATCH(0x7B9A30, btlAICommandScriptQueryEnWeakPai, "i");
QZ_PATCH(0x7B9A38, btlAICommandScriptQueryEnWeakStPai, "i");
QZ_PATCH(0x7B9A40, btlAICommandScriptQueryEnWeakDwPai, "i");
QZ_PATCH(0x7B9A48, btlAICommandScriptQueryMyAttrSkil, "i");
QZ_PATCH(0x7B9A50, btlAICommandScriptQueryMyNomal, "i");
QZ_PATCH(0x7B9A58, btlAICommandScriptQueryEnNomal, "i");
QZ_PATCH(0x7B9A60, btlAICommandScriptQueryEnNomalSt, "i");
QZ_PATCH(0x7B9A68, btlAICommandScriptQueryEnNomalDw, "i");
QZ_PATCH(0x7B9C08, btlAICommandScriptQueryAnalyze, "i");
QZ_PATCH(0x7B9C10, btlAICommandScriptQueryDown, "i");
QZ_PATCH(0x7B9C18, btlAICommandScriptQuerySlip, "i");
QZ_PATCH(0x7B9F50, btlAICommandScriptQueryEnOverlv, "i");
QZ_PATCH(0x7BA0E8, btlAICommandScriptQueryMyHojo, "i");
QZ_PATCH(0x7B97E8, btlAICommandSideIdQueryMyHp, "i");
QZ_PATCH(0x7B97F0, btlAICommandSideIdQueryMyMp, "i");
QZ_PATCH(0x7B97F8, btlAICommandSideIdQueryMyLvO, "i");
// The entry address follows from the command id as 0x7B92B0 + 8 * id: id 0xaa gives 0x7B9800 here,
// and id 0x15b gives 0x7B9D88 for the opposing side.
QZ_PATCH(0x7B9800, btlAICommandSideIdQueryMyBad, "i");
QZ_PATCH(0x7B9808, func_002c9ce0, "i");
QZ_PATCH(0x7B9810, btlAICommandSideIdQueryMyHansya, "i");
QZ_PATCH(0x7B9818, btlAICommandSideIdQueryMyKyusyu, "i");
QZ_PATCH(0x7B9820, btlAICommandSideIdQueryMyMukou, "i");
QZ_PATCH(0x7B9828, btlAICommandSideIdQueryMyWeak, "i");
QZ_PATCH(0x7B9830, btlAICommandSideIdQueryMyUseAttr, "i");
QZ_PATCH(0x7B9838, btlAICommandSideIdQueryMyUseSkil, "i");
QZ_PATCH(0x7B9840, btlAICommandSideIdQueryMyGroup, "i");
QZ_PATCH(0x7B9848, btlAICommandSideIdQueryMyHrec, "i");
QZ_PATCH(0x7BA0E0, btlAICommandSideIdQueryMyAbleSkil, "i");
QZ_PATCH(0x7BA128, btlAICommandSideIdQueryMyAttrSkil, "i");
// The opposing-side entries repeat the order of the own-side block at a distance of 0x588 bytes:
// 0x7B97E8 becomes 0x7B9D70, and 0x7B9848 becomes 0x7B9DD0.
QZ_PATCH(0x7B9D70, btlAICommandOppSideIdQueryMyHp, "i");
QZ_PATCH(0x7B9D78, btlAICommandOppSideIdQueryMyMp, "i");
QZ_PATCH(0x7B9D80, btlAICommandOppSideIdQueryMyLvO, "i");
QZ_PATCH(0x7B9D88, btlAICommandOppSideIdQueryMyBad, "i");
QZ_PATCH(0x7B9D90, func_002ca900, "i");
QZ_PATCH(0x7B9D98, btlAICommandOppSideIdQueryMyHansya, "i");
QZ_PATCH(0x7B9DA0, btlAICommandOppSideIdQueryMyKyusyu, "i");
QZ_PATCH(0x7B9DA8, btlAICommandOppSideIdQueryMyMukou, "i");
QZ_PATCH(0x7B9DB0, btlAICommandOppSideIdQueryMyWeak, "i");
QZ_PATCH(0x7B9DB8, btlAICommandOppSideIdQueryMyUseAttr, "i");
QZ_PATCH(0x7B9DC0, btlAICommandOppSideIdQueryMyUseSkil, "i");
QZ_PATCH(0x7B9DC8, btlAICommandOppSideIdQueryMyGroup, "i");
QZ_PATCH(0x7B9DD0, btlAICommandOppSideIdQueryMyHrec, "i");
QZ_PATCH(0x7BA020, btlAICommandSideSwitchIdQueryMyWeak, "i");
QZ_PATCH(0x7BA0A0, btlAICommandSideSwitchQueryAnalyze, "i");
QZ_PATCH(0x7BA028, btlScriptIsSideUnitHitFlagged, "i");
QZ_PATCH(0x7BA180, btlScriptIsSideUnitLandedFlagged, "i");
QZ_PATCH(0x7BA188, btlScriptIsSideUnitCriticalFlagged, "i");
QZ_PATCH(0x7BA190, btlScriptIsSideUnitDownFlagged, "i");
QZ_PATCH(0x7B9A70, btlAICommandActorQueryMyHp, "i");
QZ_PATCH(0x7B9CF0, btlAICommandActorQueryMyNomal, "i");
QZ_PATCH(0x7B9A78, func_002ce010, "i");
QZ_PATCH(0x7B9A10, btlAICommandScriptUnitIsIdOnSide, "i");
QZ_PATCH(0x7BA1A0, func_002cc330, "i");
QZ_PATCH(0x7B9EF0, btlScriptGetSameSideUnitValue, "i");
QZ_PATCH(0x7B9EF8, btlScriptGetOppositeSideUnitValue, "i");
QZ_PATCH(0x7B9CA0, func_002cda10, "i");
QZ_PATCH(0x7B9B48, btlAICommandScriptGetWeaponElement, "i");
QZ_PATCH(0x7BA108, func_002cded0, "i");
QZ_PATCH(0x7B9B18, func_002cffc0, "i");
QZ_PATCH(0x7B9A80, func_002ce090, "i");
QZ_PATCH(0x7B9A88, func_002ce170, "i");
QZ_PATCH(0x7B9A90, btlAICommandScriptHasCommandOfType, "i");
QZ_PATCH(0x7B9AF8, btlAICommandScriptFindSkillOfElement, "i");
QZ_PATCH(0x7B9B00, btlAICommandScriptFindItemOfElement, "i");
QZ_PATCH(0x7B9B08, btlAICommandScriptCollectSkills, "i");
