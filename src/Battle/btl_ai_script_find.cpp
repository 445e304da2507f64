// AI script commands that choose: the script pickers (a target picker, then the default picker
// when it finds nothing) and the unit finders, which give a unit handle: weak and normal-hit
// candidates of the opposing side by single, random, lowest-HP, level and ailment rules, units
// failing a buff-state test, units by side and id, the lowest-HP living unit of a side, the
// remembered targets, the lowest-HP enemy an attack skill reaches, and party units in an HP band.
#include "Battle/btl_ai_script.h"

#include <vector>

#include "Battle/btl_action_command.h"
#include "Battle/btl_ai_script_parts.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "platform/runtime/bindings.h"

using namespace btl_ai_script;

namespace {

constexpr uint32_t kSelNormal = 44, kSelNormalDown = 45, kSelWeakKnown = 46, kSelWeakKnownDown = 47;

using List = std::vector<GuestAddress>;

// The candidates btlAICommandSelectCandidates keeps (in the command's target list); empty when
// it keeps none.
List candidates(GuestAddress a, int32_t p, uint32_t bad, uint32_t flags, int32_t reject, BtlAiCondFn test) {
  if (!a || btlAICommandSelectCandidates(a, p, bad, flags, reject, test) == 0) return {};
  const BtlCommand& c = btl_action_at(a)->command;
  return List(c.targets, c.targets + (c.targetCount < 12 ? c.targetCount : 12));
}
// Living actions of the battle list on one side (0 party, 1 enemies). Choice: "enemy" and
// "party" in the finders are these two sides, whichever side the acting unit is on.
List living_on(int32_t side) {
  List out;
  const BtlWork* w = btlWork();
  for (GuestAddress cur = w ? w->actionList : 0; cur; cur = btl_action_at(cur)->next)
    if (living(cur) && side_of(cur) == side) out.push_back(cur);
  return out;
}
int32_t hp(GuestAddress a) { return datCalcGetHp(data_of(a)); }
int32_t level(GuestAddress a) { return datCalcGetLevel(data_of(a)); }

// Choices over a list: a handle, or -1 when the list is empty.
int32_t single_or_random(const List& l) { return l.empty() ? kNone : handle_of(l[one_of(static_cast<int32_t>(l.size()))]); }
int32_t lowest_hp(const List& l) {
  GuestAddress best = 0;
  for (GuestAddress c : l)
    if (data_of(c) && (!best || hp(c) < hp(best))) best = c;
  return handle_of(best);
}
int32_t random_of_highest_level(const List& l) {
  List top;
  int32_t high = 0;
  for (GuestAddress c : l) {
    if (!data_of(c)) continue;
    const int32_t lv = level(c);
    if (top.empty() || lv > high) top.clear(), high = lv;
    if (lv == high) top.push_back(c);
  }
  return single_or_random(top);
}
int32_t from_list(int32_t mode, int32_t reject, BtlAiCondFn test, int32_t p, List* out) {
  GuestAddress found[12];
  const GuestAddress a = acting();
  const int32_t n = a ? func_002c0f40(a, p, kDead, mode, reject, test, found) : 0;
  out->assign(found, found + (n < 12 ? n : 12));
  return n;
}
// Choice: "all living opposing units" as the shared collection with a test every unit passes.
int32_t any_unit(GuestAddress, int32_t) { return 1; }

int32_t weak(uint32_t bad, uint32_t flags, int32_t (*choose)(const List&)) {
  const GuestAddress a = acting();
  const int32_t p = arg(0);
  return ret(choose(candidates(a, p, bad, flags, 0, btlCond_MYWEAK)));
}
int32_t normal(uint32_t bad, uint32_t flags, int32_t (*choose)(const List&)) {
  const GuestAddress a = acting();
  const int32_t p = arg(0);
  return ret(choose(candidates(a, p, bad, flags, 0, btlCond_MYNOMAL)));
}
// A remembered target when it is a living enemy, else a random living enemy.
int32_t remembered_or_random(GuestAddress owner) {
  const GuestAddress t = owner ? func_002c08c0(&btl_action_at(owner)->selection) : 0;
  if (t && living(t) && side_of(t) == kBtlSideEnemy) return handle_of(t);
  // Choice: with no living enemy there is nothing to draw from; -1 without a draw.
  return single_or_random(living_on(kBtlSideEnemy));
}

}  // namespace

// ---- Script pickers ----

#define BTL_AI_SCRIPT_PICKER_BODY(id, name, k, takes) \
  int32_t name() {                                    \
    const GuestAddress a = acting();                  \
    const int32_t p = takes ? low24(arg(0)) : 0;      \
    if (a) pick_or_default(a, k, p);                  \
    return 1;                                         \
  }
BTL_AI_SCRIPT_PICKERS(BTL_AI_SCRIPT_PICKER_BODY)

// ---- Unit finders ----
// Choice: a random choice over a single unit takes it without a draw, as the pickers do.

int32_t btlAICommandPickWeakCandidateGated() { return weak(kDown, kSelWeakKnown, single_or_random); }
int32_t btlAICommandPickWeakCandidate() { return weak(0, kSelWeakKnownDown, single_or_random); }
int32_t btlAICommandPickNormalCandidate() { return normal(0, kSelNormal, single_or_random); }
int32_t btlAICommandPickNormalCandidateGated() { return normal(kDown, kSelNormal, single_or_random); }
int32_t btlAICommandPickNormalCandidateAlt() { return normal(0, kSelNormalDown, single_or_random); }
int32_t func_002cf450() { return weak(0, kSelWeakKnown, lowest_hp); }
int32_t func_002cf580() { return weak(kDown, kSelWeakKnown, lowest_hp); }
int32_t func_002cf6b0() { return weak(0, kSelWeakKnownDown, lowest_hp); }
int32_t func_002cfb20() { return normal(0, kSelNormal, lowest_hp); }
int32_t func_002cfc50() { return normal(kDown, kSelNormal, lowest_hp); }
int32_t func_002cfd80() { return normal(0, kSelNormalDown, lowest_hp); }
int32_t func_002ce5c0() {
  const GuestAddress a = acting();
  const int32_t attr = arg(0);
  const List l = candidates(a, attr, 0, kSelWeakKnown, 0, btlCond_MYWEAK);
  if (l.size() > 1 && (attr & 0xE)) return ret(handle_of(func_002c65d0(a)));
  return ret(single_or_random(l));
}
int32_t func_002cef10() {
  const GuestAddress a = acting();
  const List l = candidates(a, arg(0), 0, kSelNormal, 0, btlCond_MYNOMAL);
  // Choice: the walk's HP choice is among every candidate that was a level holder when reached.
  GuestAddress best = 0;
  int32_t high = 0, bestHp = 0;
  for (GuestAddress c : l) {
    if (!data_of(c)) continue;
    const int32_t lv = level(c);
    if (lv < high) continue;
    high = lv;
    if (!best || hp(c) > bestHp) best = c, bestHp = hp(c);
  }
  scrSetIntReturnVal(handle_of(best));
  return -1;
}
int32_t func_002cf070() {
  const GuestAddress a = acting();
  List keep;
  for (GuestAddress c : candidates(a, arg(0), 0, kSelNormal, 0, btlCond_MYNOMAL))
    if (DatUnit* d = data_of(c); d && !(datCalcGetBadStatusNoDown(d) & ~kDown)) keep.push_back(c);
  scrSetIntReturnVal(single_or_random(keep));
  return -1;
}
int32_t func_002cf1d0() {
  const GuestAddress a = acting();
  scrSetIntReturnVal(random_of_highest_level(candidates(a, arg(0), 0, kSelNormal, 1, btlAICommandNomalCheckNoGate)));
  return -1;
}
int32_t func_002ceb20() {
  List l;
  from_list(1, 1, btlCond_MYHOJO, arg(0), &l);
  const BtlWork* w = btlWork();
  for (GuestAddress c : l)
    if (w && c == w->heroAction) return ret(handle_of(c));
  return ret(single_or_random(l));
}
int32_t func_002cec30() {
  List l;
  from_list(2, 1, btlCond_MYHOJO, arg(0), &l);
  GuestAddress last = 0;
  for (GuestAddress c : l)
    if (data_of(c) && level(c) > 0) last = c;
  return ret(last ? handle_of(last) : single_or_random(l));
}
int32_t func_002ced60() {
  List l;
  from_list(2, 0, any_unit, 0, &l);
  return ret(random_of_highest_level(l));
}
int32_t func_002ce440() {
  const int32_t side = arg(0), id = arg(1);
  return ret(handle_of(btlActionFindByCharIdAndStatus(id, side == 0 ? 1u : 2u, kDead)));
}
// Choice: with no living unit of the side the finders give -1.
int32_t btlAICommandScriptPickLowestHpEc() { return ret(lowest_hp(living_on(kBtlSideEnemy))); }
int32_t btlAICommandScriptPickLowestHpPc() { return ret(lowest_hp(living_on(kBtlSideParty))); }
int32_t func_002cfeb0() { return ret(remembered_or_random(acting())); }
int32_t func_002d0150() {
  const BtlWork* w = btlWork();
  return ret(remembered_or_random(w ? w->heroAction : 0));
}
int32_t func_002d0270() {
  const GuestAddress a = acting();
  const List all = living_on(kBtlSideEnemy);
  List reach;
  // Choice: the finder names no chooser mode; the chooser looks at all skills at once (mode -1).
  for (GuestAddress e : all)
    if (a && btlAiCalls().attack_skill_for(a, e, -1, 0) >= 0) reach.push_back(e);
  return ret(lowest_hp(reach.empty() ? all : reach));
}
int32_t func_002d03e0() {
  const int32_t minimum = arg(0), percent = arg(1);
  const uint32_t bad = static_cast<uint32_t>(arg(2));
  const BtlWork* w = btlWork();
  GuestAddress best = 0;
  for (GuestAddress cur = w ? w->actionList : 0; cur; cur = btl_action_at(cur)->next) {
    const BtlAction* r = btl_action_at(cur);
    DatUnit* d = data_of(cur);
    if ((r->flagsB & kInBattle) != kInBattle || !d || side_of(cur) != kBtlSideParty) continue;
    if (!(bad & kDead) && (datCalcIsDead(unit_of(cur)->datUnit, 0) || datCalcChkBadStatus(d, kDead))) continue;
    const int32_t h = datCalcGetHp(d);
    // Mend: the percent test in 64 bits, so that a large percent argument cannot overflow.
    if (h < minimum || int64_t{h} * 100 > int64_t{percent} * datCalcGetMaxHp(d)) continue;
    if (bad != 0 && !datCalcChkBadStatus(d, bad)) continue;
    if (!best || h < hp(best)) best = cur;
  }
  return ret(handle_of(best));
}

// The command table's entries of these commands.
QZ_PATCH(0x7B95B0, btlAICommandScriptPickHpMin, "i");
QZ_PATCH(0x7B95B8, btlAICommandScriptPickLvMin, "i");
QZ_PATCH(0x7B95C0, btlAICommandScriptPickMpMax, "i");
QZ_PATCH(0x7B95C8, btlAICommandScriptPickMyBad, "i");
QZ_PATCH(0x7B95D0, btlAICommandScriptPickNotMyBad, "i");
QZ_PATCH(0x7B95D8, btlAICommandScriptPickId, "i");
QZ_PATCH(0x7B95E0, btlAICommandScriptPickMine, "i");
QZ_PATCH(0x7B95E8, btlAICommandScriptPickMyAi, "i");
QZ_PATCH(0x7B95F0, btlAICommandScriptPickMyHansya, "i");
QZ_PATCH(0x7B95F8, btlAICommandScriptPickMyKyusyu, "i");
QZ_PATCH(0x7B9600, btlAICommandScriptPickMyMukou, "i");
QZ_PATCH(0x7B9608, btlAICommandScriptPickMyWeak, "i");
QZ_PATCH(0x7B9610, btlAICommandScriptPickNotMyHansya, "i");
QZ_PATCH(0x7B9618, btlAICommandScriptPickNotMyKyusyu, "i");
QZ_PATCH(0x7B9620, btlAICommandScriptPickNotMyMukou, "i");
QZ_PATCH(0x7B9628, btlAICommandScriptPickNotMyWeak, "i");
QZ_PATCH(0x7B9708, btlAICommandScriptPickAppoint, "i");
QZ_PATCH(0x7B9710, btlAICommandScriptPickMyDown, "i");
QZ_PATCH(0x7B9718, btlAICommandScriptPickNotMyDown, "i");
QZ_PATCH(0x7B9758, btlAICommandScriptPickMyHansyaExcludingDown, "i");
QZ_PATCH(0x7B9760, btlAICommandScriptPickMyKyusyuExcludingDown, "i");
QZ_PATCH(0x7B9768, btlAICommandScriptPickMyMukouExcludingDown, "i");
QZ_PATCH(0x7B9770, btlAICommandScriptPickMyWeakExcludingDown, "i");
QZ_PATCH(0x7B9778, btlAICommandScriptPickNotMyHansyaExcludingDown, "i");
QZ_PATCH(0x7B9780, btlAICommandScriptPickNotMyKyusyuExcludingDown, "i");
QZ_PATCH(0x7B9788, btlAICommandScriptPickNotMyMukouExcludingDown, "i");
QZ_PATCH(0x7B9790, btlAICommandScriptPickNotMyWeakExcludingDown, "i");
QZ_PATCH(0x7B9C98, btlAICommandScriptPickNotId, "i");
QZ_PATCH(0x7B9CA8, btlAICommandScriptPickRnd, "i");
QZ_PATCH(0x7BA088, btlAICommandScriptPickHojo, "i");
QZ_PATCH(0x7BA090, btlAICommandScriptPickNotHojo, "i");
QZ_PATCH(0x7B9AB8, btlAICommandPickWeakCandidateGated, "i");
QZ_PATCH(0x7B9AC0, btlAICommandPickWeakCandidate, "i");
QZ_PATCH(0x7B9B30, btlAICommandPickNormalCandidate, "i");
QZ_PATCH(0x7B9B38, btlAICommandPickNormalCandidateGated, "i");
QZ_PATCH(0x7B9B40, btlAICommandPickNormalCandidateAlt, "i");
QZ_PATCH(0x7B9AC8, func_002cf450, "i");
QZ_PATCH(0x7B9AD0, func_002cf580, "i");
QZ_PATCH(0x7B9AD8, func_002cf6b0, "i");
QZ_PATCH(0x7B9AE0, func_002cfb20, "i");
QZ_PATCH(0x7B9AE8, func_002cfc50, "i");
QZ_PATCH(0x7B9AF0, func_002cfd80, "i");
QZ_PATCH(0x7B9AB0, func_002ce5c0, "i");
QZ_PATCH(0x7BA110, func_002cef10, "i");
QZ_PATCH(0x7BA118, func_002cf070, "i");
QZ_PATCH(0x7BA120, func_002cf1d0, "i");
QZ_PATCH(0x7B9F80, func_002ceb20, "i");
QZ_PATCH(0x7B9F88, func_002cec30, "i");
QZ_PATCH(0x7B9F90, func_002ced60, "i");
QZ_PATCH(0x7B9AA0, func_002ce440, "i");
QZ_PATCH(0x7B9AA8, btlAICommandScriptPickLowestHpEc, "i");
QZ_PATCH(0x7B9CB0, btlAICommandScriptPickLowestHpPc, "i");
QZ_PATCH(0x7B9B10, func_002cfeb0, "i");
QZ_PATCH(0x7B9B20, func_002d0150, "i");
QZ_PATCH(0x7B9B28, func_002d0270, "i");
QZ_PATCH(0x7B9D68, func_002d03e0, "i");
