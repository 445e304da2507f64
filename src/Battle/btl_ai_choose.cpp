// AI skill and item choosers: which of a unit's skills or items to use on a target, by the data
// layer's prediction of each, and the skill usability checks by targets with their reason codes.
#include "Battle/btl_ai.h"

#include "Battle/btl_unit.h"
#include "Battle/dat_calc.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr uint32_t kBlocksSkill = 0x80274;
constexpr int32_t kFirstSkill = 1, kLastSkill = 463;
constexpr int32_t kFirstItem = 4001, kLastItem = 4223;
constexpr int kItemSlots = 12;
constexpr uint8_t kSkillFlagTargetCheck = 0x08;
constexpr uint8_t kEffectEscape = 6;
constexpr uint32_t kBuffSecondForm = 0x3000;
constexpr int32_t kNone = -1;

const BtlAiCalls& calls() { return btlAiCalls(); }

const BtlUnit* unit_of(GuestAddress a) {
  const BtlAction* r = btl_action_at(a);
  return r ? btl_unit_at(r->unit) : nullptr;
}
DatUnit* data_of(GuestAddress a) {
  const BtlUnit* u = unit_of(a);
  return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
}

// The skill's row; null for an id past the skill table or without a table.
const DatSkillRow* row_of(int32_t skill) {
  if (skill < 0 || skill >= kDatSkillRows || qz_guest_read32(kDatSkillRowsWord) == 0) return nullptr;
  return datCalcSkillRow(skill);
}
bool passes(int32_t skill, int32_t filter) {
  const DatSkillRow* r = row_of(skill);
  const uint8_t range = r ? r->target[0] : 0;
  if (filter == 0) return range == 1;
  if (filter == 1) return range == 0;
  return true;
}

bool usable(DatUnit* d, int32_t skill) {
  return !datCalcChkBadStatus(d, kBlocksSkill) && datCalcHasSkill(d, skill) && datCalcGetSkillUsability(d, skill) == 0;
}

// Rule K: a kill beats a non-kill, the least overkill among kills, the least HP left otherwise.
bool better(int32_t v, int32_t f) { return (v >= 1 && f >= 1 && v < f) || (v < 1 && (f > 0 || f < v)); }

// The member whose item slots an actor uses: its character 2..10 when it is a party unit, else 0.
int32_t item_member(GuestAddress actor) {
  const BtlUnit* u = unit_of(actor);
  DatUnit* d = data_of(actor);
  if (!u || !d || u->side != kBtlSideParty || d->charId < 2 || d->charId > 10) return 0;
  return d->charId;
}

// The item's skill when it is one of the usable skills 1..463, else -1.
int32_t item_skill(int32_t item) {
  const int32_t s = datCalcGetSkillCardSkillId(item);
  return s >= kFirstSkill && s <= kLastSkill ? s : kNone;
}

// Shared walk of the choosers: the best entry of the list by a value and a comparison.
// Items stand for their skills (which must be 1..463); `usableOnly` keeps skills 1..463 only.
template <typename Value, typename Better>
int32_t choose(GuestAddress actor, GuestAddress target, const int32_t* list, int32_t count, int32_t filter,
               bool items, bool usableOnly, Value value, Better wins, int32_t start) {
  DatUnit* me = data_of(actor);
  DatUnit* it = data_of(target);
  // Mend: without both data units there is nothing to predict; nothing fits.
  if (!me || !it) return kNone;
  int32_t best = kNone, f = start;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t skill = items ? item_skill(list[i]) : list[i];
    if (skill < 0 || (usableOnly && (skill < kFirstSkill || skill > kLastSkill)) || !passes(skill, filter)) continue;
    const int32_t v = value(me, it, skill, items ? 1u : 0u);
    if (wins(v, f)) f = v, best = list[i];
  }
  datCalcClearBuffQueue(me);
  datCalcClearBuffQueue(it);
  return best;
}
int32_t damage_choice(GuestAddress a, GuestAddress t, const int32_t* list, int32_t n, int32_t filter, bool items) {
  return choose(a, t, list, n, filter, items, false,
                [](DatUnit* me, DatUnit* it, int32_t s, uint32_t plain) {
                  return datCalcGetHp(it) + calls().predict(s, me, it, 1, 1, 1, plain, 1);
                },
                better, 0xFFFFFF);
}
int32_t heal_choice(GuestAddress a, GuestAddress t, const int32_t* list, int32_t n, int32_t filter, bool items) {
  return choose(a, t, list, n, filter, items, true,
                [](DatUnit* me, DatUnit* it, int32_t s, uint32_t plain) {
                  const int32_t m = datCalcGetMaxHp(it) - datCalcGetHp(it) - calls().predict(s, me, it, 1, 1, 1, plain, 1);
                  return m < 0 ? -m : m;
                },
                // Choice: the first candidate always replaces the start (no misfit to beat yet).
                [](int32_t v, int32_t f) { return f < 0 || v < f; }, -1);
}

// The mode cascade over one chooser.
template <typename F>
int32_t cascade(int32_t mode, F&& run) {
  if (mode == 1) {
    const int32_t r = run(1);
    return r != kNone ? r : run(0);
  }
  if (mode == 0) {
    const int32_t r = run(0);
    return r != kNone ? r : run(1);
  }
  return run(-1);
}

// One of a list at random; none from an empty list.
int32_t random_of(const int32_t* list, int n) {
  if (n == 0) return kNone;
  // Choice: a single candidate is taken without a roll, as the candidate selection does.
  return list[n == 1 ? 0 : calls().rand(n)];
}

// The actor's usable skills among ids first..last, in id order.
int collect_usable(DatUnit* d, int32_t first, int32_t last, int32_t* out) {
  int n = 0;
  for (int32_t s = first; s <= last; ++s)
    if (usable(d, s)) out[n++] = s;
  return n;
}

// Skills of the actor 1..463 that pass `keep`, after the plain attack when `attack` holds.
template <typename Keep>
int collect_skills(DatUnit* d, bool attack, Keep&& keep, int32_t* out) {
  int n = 0;
  if (attack) out[n++] = 0;
  const uint16_t* skills = datCalcGetUnitSkills(d);
  for (int k = 0; skills && k < 8; ++k) {
    const int32_t s = skills[k];
    if (s >= kFirstSkill && s <= kLastSkill && usable(d, s) && keep(s)) out[n++] = s;
  }
  return n;
}

bool above_60(DatUnit* t) {
  return static_cast<uint32_t>(datCalcGetMaxHp(t)) * 60u < static_cast<uint32_t>(datCalcGetHp(t)) * 100u;
}
bool full_hp(DatUnit* t) { return datCalcGetHp(t) >= datCalcGetMaxHp(t); }
bool dead(const BtlUnit* u) { return datCalcIsDead(u->datUnit, 0) != 0; }

// Slot items of the member with a count above 0 that pass `keep`, in slot order.
template <typename Keep>
int collect_items(int32_t member, Keep&& keep, int32_t* out) {
  int n = 0;
  for (int k = 0; k < kItemSlots; ++k) {
    const int32_t id = datGetItemSlotId(member, k);
    if (datGetItemSlotValue(member, k) > 0 && keep(id)) out[n++] = id;
  }
  return n;
}

// Every set bit of the mask is a state every listed unit already has.
bool all_in_place(uint32_t mask, DatUnit* const* units, int n) {
  for (int b = 0; b < 32; ++b) {
    const uint32_t bit = 1u << b;
    if (!(mask & bit)) continue;
    for (int i = 0; i < n; ++i)
      if (!units[i] || !calls().buff_state(units[i], bit)) return false;
  }
  return true;
}
int targets_of(GuestAddress action, DatUnit** out) {
  const BtlCommand& c = btl_action_at(action)->command;
  int n = 0;
  // Mend: a count above the twelve slots reads no further than the slots.
  for (int i = 0; i < c.targetCount && i < 12; ++i) out[n++] = data_of(c.targets[i]);
  return n;
}

}  // namespace

// ---- Choosers over lists ----

int32_t func_002c48a0(GuestAddress a, GuestAddress t, const int32_t* skills, int32_t n, int32_t filter) {
  return damage_choice(a, t, skills, n, filter, false);
}
int32_t func_002c4a90(GuestAddress a, GuestAddress t, const int32_t* items, int32_t n, int32_t filter) {
  return damage_choice(a, t, items, n, filter, true);
}
int32_t func_002c4c80(GuestAddress a, GuestAddress t, const int32_t* skills, int32_t n, int32_t filter) {
  return heal_choice(a, t, skills, n, filter, false);
}
int32_t func_002c4e50(GuestAddress a, GuestAddress t, const int32_t* items, int32_t n, int32_t filter) {
  return heal_choice(a, t, items, n, filter, true);
}

// ---- Choosers for a target ----

int32_t func_002c5030(GuestAddress actor, GuestAddress target, int32_t mode, int32_t magicOnly) {
  DatUnit* d = data_of(actor);
  if (!d || !data_of(target)) return kNone;  // mend: no units, nothing fits
  const uint32_t elements = magicOnly ? 0x1F0u : 0x1FEu;
  int32_t list[9];
  const bool attack = btlAICommandNomalCheck(target, datCalcGetSkillAttribute(d, 0), 1) != 0;
  const int n = collect_skills(d, attack, [&](int32_t s) {
    const int32_t attr = datCalcGetSkillAttribute(d, s);
    return (datCalcGetElementBit(attr) & elements) != 0 && btlAICommandNomalCheck(target, attr, 1) != 0;
  }, list);
  if (n == 0) return kNone;
  return cascade(mode, [&](int32_t f) { return func_002c48a0(actor, target, list, n, f); });
}

int32_t func_002c5fc0(GuestAddress actor, GuestAddress target, int32_t attribute, int32_t mode) {
  if (attribute == 16) return func_002c5380(actor, target, mode);
  DatUnit* d = data_of(actor);
  if (!d || !data_of(target)) return kNone;
  const bool normal = btlAICommandNomalCheck(target, attribute, 1) != 0;
  int32_t list[9];
  const int n = collect_skills(d, normal && datCalcGetSkillAttribute(d, 0) == attribute,
                               [&](int32_t s) { return normal && datCalcGetSkillAttribute(d, s) == attribute; }, list);
  if (n == 0) return kNone;
  return cascade(mode, [&](int32_t f) { return func_002c48a0(actor, target, list, n, f); });
}

int32_t func_002c6300(GuestAddress actor, GuestAddress target, int32_t attribute, int32_t mode) {
  if (attribute == 16) return func_002c59d0(actor, target, mode);
  const int32_t member = item_member(actor);
  DatUnit* d = data_of(actor);
  if (!member || !data_of(target)) return kNone;
  int32_t list[kItemSlots];
  const int n = collect_items(member, [&](int32_t id) {
    if (id < kFirstItem || id > kLastItem) return false;
    const int32_t s = item_skill(id);
    return s >= 0 && datCalcGetSkillAttribute(d, s) == attribute && btlAICommandNomalCheck(target, attribute, 1) != 0;
  }, list);
  if (n == 0) return kNone;
  return cascade(mode, [&](int32_t f) { return func_002c4a90(actor, target, list, n, f); });
}

int32_t func_002c5380(GuestAddress actor, GuestAddress target, int32_t mode) {
  DatUnit* d = data_of(actor);
  const BtlUnit* tu = unit_of(target);
  DatUnit* t = data_of(target);
  if (!d || !t) return kNone;
  int32_t list[8];
  if (dead(tu)) return random_of(list, collect_usable(d, 204, 205, list));
  if (above_60(t)) {
    if (datCalcChkBadStatus(t, 0xE)) return random_of(list, collect_usable(d, 199, 200, list));
    if (full_hp(t)) return kNone;
  }
  const int n = collect_usable(d, 192, 198, list);
  if (n == 0) return kNone;
  return cascade(mode, [&](int32_t f) { return func_002c4c80(actor, target, list, n, f); });
}

int32_t func_002c59d0(GuestAddress actor, GuestAddress target, int32_t mode) {
  const int32_t member = item_member(actor);
  const BtlUnit* tu = unit_of(target);
  DatUnit* t = data_of(target);
  if (!member || !t) return kNone;
  int32_t list[kItemSlots];
  if (dead(tu)) return random_of(list, collect_items(member, [](int32_t id) { return id == 4009 || id == 4010; }, list));
  if (above_60(t)) {
    const uint32_t st = datCalcGetBadStatus(t);
    if (st & 0xFFFFF) {
      const int n = collect_items(member, [st](int32_t id) {
        return (id == 4008 && (st & 0x80)) || (id == 4011 && (st & 0xE)) || (id == 4019 && (st & 0x10)) ||
               (id == 4020 && (st & 0x1));
      }, list);
      return random_of(list, n);
    }
    if (full_hp(t)) return kNone;
  }
  const int n = collect_items(member, [](int32_t id) { return id >= 4001 && id <= 4003; }, list);
  if (n == 0) return kNone;
  return cascade(mode, [&](int32_t f) { return func_002c4e50(actor, target, list, n, f); });
}

// ---- Usability by targets ----

int32_t func_002e4430(GuestAddress action, int32_t skill, int32_t) {
  const DatSkillRow* r = row_of(skill);
  if (skill <= 0 || !r || !(r->flags & kSkillFlagTargetCheck)) return 0;
  BtlTargetSelection s{};
  const int32_t found = calls().collect_units(action, &s, r->target[1], r->target[2],
                                              static_cast<int32_t>(r->target[4] | r->target[5] << 8));
  if (found == 0) return 2;
  if (r->condition == kEffectEscape && !btlCond_ESCAPE(action, 0)) return 6;
  return 0;
}

int32_t func_002e4520(GuestAddress action, int32_t skill, int32_t argument) {
  const DatSkillRow* r = row_of(skill);
  if (skill <= 0 || !r || !(r->flags & kSkillFlagTargetCheck)) return 0;
  DatUnit* units[12];
  const int n = targets_of(action, units);
  if (r->buffMask != 0 && all_in_place(r->buffMask, units, n)) return (r->buffMask & kBuffSecondForm) ? 5 : 3;
  if (n == 0) return 4;
  DatUnit* me = data_of(action);
  for (int i = 0; i < n; ++i) {
    // Mend: a target without a data unit can show no effect; it is passed over.
    if (!units[i]) continue;
    const int32_t e = calls().would_have_effect(skill, me, units[i], argument);
    if (e == 0 || e == 0xFFFF) return 0;
  }
  return 4;
}

int32_t func_002e47a0(GuestAddress action, int32_t skill) {
  const DatSkillRow* r = row_of(skill);
  if (!r || !(r->flags & kSkillFlagTargetCheck) || r->buffMask == 0) return 0;
  DatUnit* units[12];
  const int n = targets_of(action, units);
  if (!all_in_place(r->buffMask, units, n)) return 0;
  return (r->buffMask & kBuffSecondForm) ? 7 : 3;
}

int32_t func_002e4910(GuestAddress action, int32_t skill) {
  const DatSkillRow* r = row_of(skill);
  if (!r || !(r->flags & kSkillFlagTargetCheck) || r->buffMask == 0) return 0;
  DatUnit* me = data_of(action);
  if (!all_in_place(r->buffMask, &me, 1)) return 0;
  return (r->buffMask & kBuffSecondForm) ? 7 : 3;
}

