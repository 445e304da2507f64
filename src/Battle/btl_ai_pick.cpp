// AI target pickers: the candidate selection with its filters, the default picker with its
// weighted HP choice, the HP-need choice, the 37 pickers and their table words.
#include <bit>

#include "Battle/btl_ai.h"
#include "Battle/btl_target_select.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Bound of the local arrays kept, found, order, ratio and score; the loops that fill them stop
// here.
constexpr int kSlots = 12;
// Serves three ways below: as a bad mask that drops candidates, as the status a gate requires, and
// as the parameter handed to btlCond_MYBAD.
constexpr uint32_t kDown = 0x100000;
// HP modes that damage (1, 3, 4, 8, 10, 12, 13, 14, 16).
constexpr uint32_t kDamageModes = 0x1751A;
// Both bits are needed, so the masked flags are compared with the whole value instead of being
// tested for non-zero.
constexpr uint16_t kInBattle = kBtlActBHasUnit | kBtlActBInBattle;

// Rolls, candidate collection, the element lookup and the attack-skill chooser go through this
// table; the datCalc reads are called directly.
const BtlAiCalls& calls() { return btlAiCalls(); }

// The result can be null, so callers test it before they read a side or a data unit.
BtlUnit* unit_of(GuestAddress a) {
  const BtlAction* r = btl_action_at(a);
  return r ? btl_unit_at(r->unit) : nullptr;
}
// Null as soon as one link of action, unit and data word is missing, so one test by the caller
// covers the whole chain.
DatUnit* data_of(GuestAddress a) {
  const BtlUnit* u = unit_of(a);
  return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
}
// Mend: a count above the twelve candidate slots reads no further than the slots.
int slots_in(const BtlTargetSelection& s) { return s.count < kSlots ? s.count : kSlots; }

// The HP mode of a skill; 0 (no HP change) for an id past the skill table or without a table.
uint8_t hp_mode(uint16_t skill) {
  // Both tests have to come before the row is fetched. The result 0 is not among the damage modes
  // (bit 0 of the mask is clear), so such a skill leads the default picker to its uniform roll.
  if (skill >= kDatSkillRows || qz_guest_read32(kDatSkillRowsWord) == 0) return 0;
  return datCalcSkillRow(skill)->hpMode;
}

// Slots after the first keep their old contents; the count is what ends the list.
void set_one(BtlCommand& c, GuestAddress target) {
  c.targets[0] = target;
  c.targetCount = 1;
}
// The clamped number is used for the copy and for the stored count, so the count does not run past
// the slots written.
void copy_all(BtlCommand& c, const BtlTargetSelection& s) {
  const int n = slots_in(s);
  for (int i = 0; i < n; ++i) c.targets[i] = s.candidates[i];
  c.targetCount = static_cast<uint16_t>(n);
}
// One of n: the only one without a roll, else a uniform roll.
int one_of(int n) { return n == 1 ? 0 : calls().rand(n); }

// Collects the candidates of the command's skill; 1 (all of them made targets) when it hits all.
bool collect_hits_all(BtlAction* a, int32_t extra) {
  // Even when this returns false the collection has run, and callers go on to read the action's
  // selection. The extra value is handed through unchanged.
  if (calls().collect_for_skill(qz_h2g(a), &a->selection, a->command.skillId, extra) == 0) return false;
  copy_all(a->command, a->selection);
  return true;
}

// Pickers 1 and 2: the candidate with the lowest value (first of equals).
int32_t pick_lowest(GuestAddress action, int32_t (*value)(DatUnit*)) {
  BtlAction* a = btl_action_at(action);
  if (!a) return 0;  // mend: no action, no target list to fill
  if (collect_hits_all(a, 0)) return 1;
  const BtlTargetSelection& s = a->selection;
  // The index -1 marks that nothing has been compared yet, so the first usable candidate is taken
  // whatever its value. The strict comparison then keeps the earlier of equals: values 40, 25, 25
  // choose index 1.
  int best = -1;
  int32_t low = 0;
  for (int i = 0; i < slots_in(s); ++i) {
    DatUnit* d = data_of(s.candidates[i]);
    if (!d) continue;  // mend: a candidate without a data unit has no value to compare
    const int32_t v = value(d);
    if (best < 0 || v < low) best = i, low = v;
  }
  // Choice: with no candidate the target count is 0 (no usable target).
  if (best < 0) a->command.targetCount = 0;
  else set_one(a->command, s.candidates[best]);
  // The result is 1 even when the target count was set to 0; callers tell that case by the count,
  // not by the result.
  return 1;
}

// Pickers 17 and 34: all when the skill hits all, else a random candidate.
int32_t pick_random(GuestAddress action, int32_t extra) {
  BtlAction* a = btl_action_at(action);
  if (!a) return 0;
  // The extra value changes only the collection: picker 17 passes 1 and picker 34 passes 0, and
  // the roll is the same for both.
  if (collect_hits_all(a, extra)) return 1;
  const int n = slots_in(a->selection);
  // Choice: with no candidate the target count is 0 and no roll is drawn.
  if (n == 0) a->command.targetCount = 0;
  else set_one(a->command, a->selection.candidates[one_of(n)]);
  return 1;
}

}  // namespace

// ---- Candidate selection ----

int32_t btlAICommandSelectCandidates(GuestAddress action, int32_t parameter, uint32_t badMask, uint32_t flags,
                                     int32_t reject, BtlAiCondFn predicate) {
  // Candidates are collected, thinned by the gates, the bad mask and the predicate, and then one
  // or all of the survivors become the targets. With no survivor the default picker takes over
  // unless the flags forbid it.
  BtlAction* a = btl_action_at(action);
  if (!a) return 0;  // mend: no action, no target list to fill
  BtlCommand& c = a->command;
  BtlTargetSelection& s = a->selection;
  // This path does not ask whether the skill hits all, so the opposing candidates still go through
  // the tests below. On the other path a skill that hits all takes its whole list at once, and
  // neither the gates nor the predicate are consulted.
  if (flags & kBtlAiSelOpposing) {
    calls().collect_units(action, &s, kBtlTargetOtherSide, 0, 0);
  } else if (collect_hits_all(a, 0)) {
    return 1;
  }
  // The low half holds the per-candidate gates; when it is 0 all three are skipped with one test.
  const uint32_t low = flags & 0xFFFF;
  GuestAddress kept[kSlots];
  int n = 0;
  for (int i = 0; i < slots_in(s) && n < kSlots; ++i) {
    const GuestAddress cand = s.candidates[i];
    const BtlAction* ca = btl_action_at(cand);
    const BtlUnit* u = unit_of(cand);
    DatUnit* d = data_of(cand);
    // Mend: a candidate without a data unit has nothing to test; it is not kept.
    if (!ca || !(ca->flagsB & kBtlActBHasUnit) || !d) continue;
    if (low) {
      // The down gate is the reverse of a bad mask with the same bit: here a candidate without the
      // status is dropped.
      if ((low & kBtlAiSelDown) && !datCalcChkBadStatus(d, kDown)) continue;
      // Only enemy-side candidates can fail this gate, and only when both sources say no: the
      // element is not known and the character id's bit is not set. One of the two is enough to
      // keep the candidate.
      if ((low & kBtlAiSelKnown) && u->side == kBtlSideEnemy && !calls().element_known(cand, parameter) &&
          !datIsCharIdBitSet(d->charId))
        continue;
      // Choice: the filter names no chooser mode; the chooser looks at all skills at once (mode
      // -1), physical and magic.
      if ((low & kBtlAiSelAttackSkill) && calls().attack_skill_for(action, cand, -1, 0) < 0) continue;
    }
    // This comes before the predicate, so a candidate with a masked status is dropped whichever
    // result the picker is looking for.
    if (datCalcChkBadStatus(d, badMask)) continue;
    // The predicate is asked about the candidate, not the asking action. Reject 0 keeps those for
    // which it is true, reject 1 those for which it returns 0. The comparison is exact, so a
    // predicate used with reject 1 must return exactly 1 for true; another non-zero value would be
    // kept.
    if (predicate(cand, parameter) == reject) continue;
    kept[n++] = cand;
  }
  if (n > 0) {
    // The kept list is compact and in candidate order. Without this flag one survivor is chosen
    // uniformly, and a lone survivor draws no roll.
    if (flags & kBtlAiSelKeepAll) {
      for (int i = 0; i < n; ++i) c.targets[i] = kept[i];
      c.targetCount = static_cast<uint16_t>(n);
    } else {
      set_one(c, kept[one_of(n)]);
    }
    return 1;
  }
  // On this exit the command's targets and count are still what they were before the call.
  if (flags & kBtlAiSelNoFallback) return 0;
  // The default picker collects again for the command's skill, so it replaces the selection,
  // including one gathered from the opposing side, and applies none of the filters above.
  btlAICommandPickAi(action, 0);
  return 1;
}

// ---- The default picker ----

int32_t btlAICommandPickAi(GuestAddress action, int32_t) {
  BtlAction* a = btl_action_at(action);
  if (!a) return 0;  // mend: no action, no target list to fill
  BtlCommand& c = a->command;
  if (collect_hits_all(a, 0)) return 1;
  const BtlTargetSelection& s = a->selection;
  const int n = slots_in(s);
  if (n == 0) {
    c.targetCount = 0;
    return 1;
  }
  // A single candidate needs neither weights nor a roll, so no random number is consumed.
  if (n == 1) {
    set_one(c, s.candidates[0]);
    return 1;
  }
  const uint8_t mode = hp_mode(c.skillId);
  const BtlUnit* me = unit_of(action);
  // The test against 32 keeps the shift within the width of the mask. The weighted choice is for
  // an enemy using a damaging skill on two to four candidates; other cases take the uniform roll.
  bool weighted = mode < 32 && ((kDamageModes >> mode) & 1) && n < 5 && me && me->side == kBtlSideEnemy;
  // One candidate that is not on the party side, or has no data unit, turns the whole choice into
  // the uniform roll. The loop also guarantees the data units that the ratio step reads without a
  // test.
  for (int i = 0; weighted && i < n; ++i) {
    const BtlUnit* u = unit_of(s.candidates[i]);
    weighted = u && u->side == kBtlSideParty && data_of(s.candidates[i]);
  }
  if (!weighted) {
    set_one(c, s.candidates[calls().rand(n)]);
    return 1;
  }
  GuestAddress order[kSlots];
  float ratio[kSlots];
  for (int i = 0; i < n; ++i) {
    DatUnit* d = data_of(s.candidates[i]);
    order[i] = s.candidates[i];
    // Current HP over maximum HP, so units with different maximums compare by how full they are:
    // 50 of 100 ranks above 80 of 400.
    ratio[i] = qzpc_ee_div(static_cast<float>(datCalcGetHp(d)), static_cast<float>(datCalcGetMaxHp(d)));
  }
  // Sorts with the fullest HP first and moves the addresses along with their ratios: 0.5, 1.0,
  // 0.25 becomes 1.0, 0.5, 0.25. The comparison must stay strict, since swapping equals would keep
  // the loop running forever.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < n; ++i) {
      if (ratio[i + 1] > ratio[i]) {
        std::swap(ratio[i], ratio[i + 1]);
        std::swap(order[i], order[i + 1]);
        swapped = true;
      }
    }
  }
  const int32_t roll = calls().rand(100);
  // Rows are four bytes long and indexed by the number of candidates, so three candidates read
  // from byte offset 12. Weight 0 belongs to the candidate with the highest HP ratio.
  const auto* weights = qz_guest_ptr<uint8_t>(kBtlAiHpWeightRows + 4u * static_cast<uint32_t>(n));
  uint16_t sum = 0;
  for (int i = 0; i < n; ++i) {
    sum = static_cast<uint16_t>(sum + weights[i]);
    // The running sum wins when it reaches the roll, not only when it passes it. With weights of
    // 50, 30 and 20, for example, rolls 0 to 50 take the first, 51 to 80 the second and 81 to 99
    // the third.
    if (sum >= roll) {
      set_one(c, order[i]);
      return 1;
    }
  }
  // Reached when the row's weights add up to less than the roll; a second, uniform roll then
  // decides.
  set_one(c, order[calls().rand(n)]);
  return 1;
}

// ---- The HP-need choice ----

GuestAddress func_002c65d0(GuestAddress action) {
  // Works on a selection that is already filled and returns the chosen address; it neither
  // collects candidates nor writes the command's targets.
  BtlAction* a = btl_action_at(action);
  if (!a) return 0;
  BtlTargetSelection& s = a->selection;
  const int n = slots_in(s);
  // Mend: with no candidate there is nobody to choose (and no weights to roll over).
  if (n == 0) return 0;
  if (n == 1) return s.candidates[0];
  // Indexed by the number of the status bit. Entry 0 is never read, because the range test below
  // starts at bit 1.
  static constexpr int16_t kBonus[7] = {0, 20, 30, 50, 30, 20, 20};
  int16_t score[kSlots] = {};
  int32_t sum = 0;
  const auto* weight = qz_guest_ptr<int32_t>(kBtlAiPositionWeights);
  for (int i = 0; i < n; ++i) {
    // Mend: a candidate without a data unit scores 0 (no HP to judge).
    if (DatUnit* d = data_of(s.candidates[i])) {
      const float part = qzpc_ee_div(100.0f * static_cast<float>(datCalcGetHp(d)),
                                     static_cast<float>(datCalcGetMaxHp(d)));
      // The score is the percentage of HP missing. With 30 of 120 HP the part is 25 and the score
      // 75; if bit 3 is the only status, its bonus of 50 raises that to 125.
      score[i] = static_cast<int16_t>(qzpc_ee_ftoi(qzpc_ee_sub(100.0f, part)));
      const uint32_t st = datCalcGetBadStatusNoDown(d);
      // The bonus needs exactly one status bit. Two statuses together add nothing, and neither
      // does a single bit outside 1 to 6.
      if (std::popcount(st) == 1) {
        const int bit = std::countr_zero(st);
        if (bit >= 1 && bit <= 6) score[i] = static_cast<int16_t>(score[i] + kBonus[bit]);
      }
    }
    // Weights belong to ranks, not to units, so they can be summed before the sort. A candidate
    // without a data unit still takes up a rank and its weight.
    sum += weight[i];
  }
  // Highest score first, with equals left in place. This reorders the action's own selection, so a
  // slot index taken before the call may name another candidate afterwards.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < n; ++i) {
      if (score[i + 1] > score[i]) {
        std::swap(score[i], score[i + 1]);
        std::swap(s.candidates[i], s.candidates[i + 1]);
        swapped = true;
      }
    }
  }
  // Mend: weights that sum to 0 or less leave nothing to roll over; the neediest is taken.
  if (sum <= 0) return s.candidates[0];
  const int32_t roll = calls().rand(sum);
  int32_t run = 0;
  for (int i = 0; i < n; ++i) {
    run += weight[i];
    // Strict, unlike the sum test in the default picker: with weights of 50, 30 and 20, for
    // example, rolls 0 to 49 take the first, 50 to 79 the second and 80 to 99 the third.
    if (roll < run) return s.candidates[i];
  }
  return s.candidates[0];  // reached only with negative weights: the neediest
}
QZ_NATIVE(0x2C65D0, func_002c65d0, "ii");

// ---- The pickers ----

int32_t btlAICommandPickHpMin(GuestAddress a, int32_t) { return pick_lowest(a, datCalcGetHp); }
int32_t btlAICommandPickLvMin(GuestAddress a, int32_t) { return pick_lowest(a, datCalcGetLevel); }
// Touches neither the selection nor the command, and gives the same 0 that the other pickers give
// when there is no action.
int32_t btlAICommandPickMpMax(GuestAddress, int32_t) { return 0; }
// The MY conditions are evaluated with the candidate as the asking unit, so here they describe the
// possible target and not the unit that is choosing.
int32_t btlAICommandPickMyBad(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 0, btlCond_MYBAD);
}
// Same test with reject 1: the candidates for which the condition returns 0 are kept.
int32_t btlAICommandPickNotMyBad(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 1, btlCond_MYBAD);
}
int32_t btlAICommandPickId(GuestAddress a, int32_t p) { return btlAICommandSelectCandidates(a, p, 0, 0, 0, btlCond_MYID); }
// No collection is made, so the skill's own target rules are not consulted.
int32_t btlAICommandPickMine(GuestAddress action, int32_t) {
  BtlAction* a = btl_action_at(action);
  if (!a) return 0;
  set_one(a->command, action);
  return 1;
}
// Chooses among the living units of the asker's side, without the asker, by walking the battle
// list itself. The selection and the command's skill play no part.
int32_t btlAICommandPickMyAi(GuestAddress action, int32_t) {
  BtlAction* a = btl_action_at(action);
  const BtlUnit* me = unit_of(action);
  if (!a) return 0;
  GuestAddress found[kSlots];
  int n = 0;
  const BtlWork* w = btlWork();
  // Without battle work or an own unit the walk starts at 0 and finds nobody, which leads to the
  // asker as the target. The test of me here is also what allows its side to be read inside the
  // loop.
  for (GuestAddress cur = w && me ? w->actionList : 0; cur && n < kSlots; cur = btl_action_at(cur)->next) {
    const BtlUnit* u = unit_of(cur);
    if (cur == action || (btl_action_at(cur)->flagsB & kInBattle) != kInBattle || !u || !u->datUnit ||
        u->side != me->side || datCalcIsDead(u->datUnit, 0))
      continue;
    found[n++] = cur;
  }
  // With no other living ally the asker targets itself, so this picker always leaves one target.
  set_one(a->command, n == 0 ? action : found[one_of(n)]);
  return 1;
}
int32_t btlAICommandPickMyHansya(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 0, btlCond_MYHANSYA);
}
int32_t btlAICommandPickMyKyusyu(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 0, btlCond_MYKYUSYU);
}
int32_t btlAICommandPickMyMukou(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 0, btlCond_MYMUKOU);
}
int32_t btlAICommandPickMyWeak(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 0, btlCond_MYWEAK);
}
int32_t btlAICommandPickNotMyHansya(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 1, btlCond_MYHANSYA);
}
int32_t btlAICommandPickNotMyKyusyu(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 1, btlCond_MYKYUSYU);
}
int32_t btlAICommandPickNotMyMukou(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 1, btlCond_MYMUKOU);
}
int32_t btlAICommandPickNotMyWeak(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 1, btlCond_MYWEAK);
}
int32_t btlAICommandPickAiRev(GuestAddress a, int32_t) { return pick_random(a, 1); }
// Prefers the candidate that the uid lookup marks as current. If the lookup fails or the slot lies
// outside the array, the default picker collects again and decides.
int32_t btlAICommandPickAppoint(GuestAddress action, int32_t) {
  BtlAction* a = btl_action_at(action);
  if (!a) return 0;
  if (collect_hits_all(a, 0)) return 1;
  BtlTargetSelection& s = a->selection;
  if (calls().select_by_uid(&s) && s.current < kSlots) {
    set_one(a->command, s.candidates[s.current]);
    return 1;
  }
  return btlAICommandPickAi(action, 0);
}
// The picker's own parameter is ignored; the down bit takes its place as the status that
// btlCond_MYBAD looks for. It is bit 20 and so fits the 24-bit parameter.
int32_t btlAICommandPickMyDown(GuestAddress a, int32_t) {
  return btlAICommandSelectCandidates(a, static_cast<int32_t>(kDown), 0, 0, 0, btlCond_MYBAD);
}
int32_t btlAICommandPickNotMyDown(GuestAddress a, int32_t) {
  return btlAICommandSelectCandidates(a, static_cast<int32_t>(kDown), 0, 0, 1, btlCond_MYBAD);
}
// The down bit goes in as the bad mask here, leaving the parameter free for the condition. If
// nobody passes, the default picker chooses without looking at down, so a downed unit can still
// become the target; the same holds for the other ExcludingDown pickers.
int32_t btlAICommandPickMyHansyaExcludingDown(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, kDown, 0, 0, btlCond_MYHANSYA);
}
int32_t btlAICommandPickMyKyusyuExcludingDown(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, kDown, 0, 0, btlCond_MYKYUSYU);
}
int32_t btlAICommandPickMyMukouExcludingDown(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, kDown, 0, 0, btlCond_MYMUKOU);
}
int32_t btlAICommandPickMyWeakExcludingDown(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, kDown, 0, 0, btlCond_MYWEAK);
}
// Two tests combine: the bad mask removes downed candidates, and reject 1 keeps those of the rest
// for which the condition returns 0.
int32_t btlAICommandPickNotMyHansyaExcludingDown(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, kDown, 0, 1, btlCond_MYHANSYA);
}
int32_t btlAICommandPickNotMyKyusyuExcludingDown(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, kDown, 0, 1, btlCond_MYKYUSYU);
}
int32_t btlAICommandPickNotMyMukouExcludingDown(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, kDown, 0, 1, btlCond_MYMUKOU);
}
int32_t btlAICommandPickNotMyWeakExcludingDown(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, kDown, 0, 1, btlCond_MYWEAK);
}
// The gate flag demands the down status, while the bad mask stays 0 because a mask with that bit
// would remove the very candidates wanted. With no match the fallback may choose a unit that is
// not down.
int32_t btlAICommandPickMyHansyaRequireDown(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, kBtlAiSelDown, 0, btlCond_MYHANSYA);
}
int32_t btlAICommandPickMyKyusyuRequireDown(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, kBtlAiSelDown, 0, btlCond_MYKYUSYU);
}
int32_t btlAICommandPickMyMukouRequireDown(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, kBtlAiSelDown, 0, btlCond_MYMUKOU);
}
int32_t btlAICommandPickMyWeakRequireDown(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, kBtlAiSelDown, 0, btlCond_MYWEAK);
}
int32_t btlAICommandPickNotId(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 1, btlCond_MYID);
}
// Unlike picker 0 this one never weighs HP, even for an enemy with a damaging skill.
int32_t btlAICommandPickRnd(GuestAddress a, int32_t) { return pick_random(a, 0); }
int32_t btlAICommandPickHojo(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 0, btlCond_MYHOJO);
}
int32_t btlAICommandPickNotHojo(GuestAddress a, int32_t p) {
  return btlAICommandSelectCandidates(a, p, 0, 0, 1, btlCond_MYHOJO);
}

// The order of this table is the picker numbering and must agree with the patched words below,
// which lie 8 bytes apart from 0x6975E0. Index 18, for example, is 0x6975E0 + 0x90 = 0x697670, the
// word of btlAICommandPickAppoint.
BtlAiPickerFn btlAiPickerByIndex(int32_t index) {
  static constexpr BtlAiPickerFn kTable[kBtlAiPickerCount] = {
      btlAICommandPickAi,
      btlAICommandPickHpMin,
      btlAICommandPickLvMin,
      btlAICommandPickMpMax,
      btlAICommandPickMyBad,
      btlAICommandPickNotMyBad,
      btlAICommandPickId,
      btlAICommandPickMine,
      btlAICommandPickMyAi,
      btlAICommandPickMyHansya,
      btlAICommandPickMyKyusyu,
      btlAICommandPickMyMukou,
      btlAICommandPickMyWeak,
      btlAICommandPickNotMyHansya,
      btlAICommandPickNotMyKyusyu,
      btlAICommandPickNotMyMukou,
      btlAICommandPickNotMyWeak,
      btlAICommandPickAiRev,
      btlAICommandPickAppoint,
      btlAICommandPickMyDown,
      btlAICommandPickNotMyDown,
      btlAICommandPickMyHansyaExcludingDown,
      btlAICommandPickMyKyusyuExcludingDown,
      btlAICommandPickMyMukouExcludingDown,
      btlAICommandPickMyWeakExcludingDown,
      btlAICommandPickNotMyHansyaExcludingDown,
      btlAICommandPickNotMyKyusyuExcludingDown,
      btlAICommandPickNotMyMukouExcludingDown,
      btlAICommandPickNotMyWeakExcludingDown,
      btlAICommandPickMyHansyaRequireDown,
      btlAICommandPickMyKyusyuRequireDown,
      btlAICommandPickMyMukouRequireDown,
      btlAICommandPickMyWeakRequireDown,
      btlAICommandPickNotId,
      btlAICommandPickRnd,
      btlAICommandPickHojo,
      btlAICommandPickNotHojo,
  };
  // Negative indexes and those from the picker count upward give null, so callers have to test the
  // result before calling it.
  return index >= 0 && index < kBtlAiPickerCount ? kTable[index] : nullptr;
}

// The native pickers bound to the picker table's function words (8-byte entries, word 0).
QZ_PATCH(0x6975E0, btlAICommandPickAi, "iii");
QZ_PATCH(0x6975E8, btlAICommandPickHpMin, "iii");
QZ_PATCH(0x6975F0, btlAICommandPickLvMin, "iii");
QZ_PATCH(0x6975F8, btlAICommandPickMpMax, "iii");
QZ_PATCH(0x697600, btlAICommandPickMyBad, "iii");
QZ_PATCH(0x697608, btlAICommandPickNotMyBad, "iii");
QZ_PATCH(0x697610, btlAICommandPickId, "iii");
QZ_PATCH(0x697618, btlAICommandPickMine, "iii");
QZ_PATCH(0x697620, btlAICommandPickMyAi, "iii");
QZ_PATCH(0x697628, btlAICommandPickMyHansya, "iii");
QZ_PATCH(0x697630, btlAICommandPickMyKyusyu, "iii");
QZ_PATCH(0x697638, btlAICommandPickMyMukou, "iii");
QZ_PATCH(0x697640, btlAICommandPickMyWeak, "iii");
QZ_PATCH(0x697648, btlAICommandPickNotMyHansya, "iii");
QZ_PATCH(0x697650, btlAICommandPickNotMyKyusyu, "iii");
QZ_PATCH(0x697658, btlAICommandPickNotMyMukou, "iii");
QZ_PATCH(0x697660, btlAICommandPickNotMyWeak, "iii");
QZ_PATCH(0x697668, btlAICommandPickAiRev, "iii");
QZ_PATCH(0x697670, btlAICommandPickAppoint, "iii");
QZ_PATCH(0x697678, btlAICommandPickMyDown, "iii");
QZ_PATCH(0x697680, btlAICommandPickNotMyDown, "iii");
QZ_PATCH(0x697688, btlAICommandPickMyHansyaExcludingDown, "iii");
QZ_PATCH(0x697690, btlAICommandPickMyKyusyuExcludingDown, "iii");
QZ_PATCH(0x697698, btlAICommandPickMyMukouExcludingDown, "iii");
QZ_PATCH(0x6976A0, btlAICommandPickMyWeakExcludingDown, "iii");
QZ_PATCH(0x6976A8, btlAICommandPickNotMyHansyaExcludingDown, "iii");
QZ_PATCH(0x6976B0, btlAICommandPickNotMyKyusyuExcludingDown, "iii");
QZ_PATCH(0x6976B8, btlAICommandPickNotMyMukouExcludingDown, "iii");
QZ_PATCH(0x6976C0, btlAICommandPickNotMyWeakExcludingDown, "iii");
QZ_PATCH(0x6976C8, btlAICommandPickMyHansyaRequireDown, "iii");
QZ_PATCH(0x6976D0, btlAICommandPickMyKyusyuRequireDown, "iii");
QZ_PATCH(0x6976D8, btlAICommandPickMyMukouRequireDown, "iii");
QZ_PATCH(0x6976E0, btlAICommandPickMyWeakRequireDown, "iii");
QZ_PATCH(0x6976E8, btlAICommandPickNotId, "iii");
QZ_PATCH(0x6976F0, btlAICommandPickRnd, "iii");
QZ_PATCH(0x6976F8, btlAICommandPickHojo, "iii");
// Index 36, the last entry: 0x6975E0 + 36 x 8 = 0x697700. A picker added or moved in the table
// above needs its word changed here as well.
QZ_PATCH(0x697700, btlAICommandPickNotHojo, "iii");
