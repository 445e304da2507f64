// Target selection: collecting the candidates an action may aim at, the cursor over them, the
// remembered target and the cursor's start for healing and curing skills.
#include "Battle/btl_target_select.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_command.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_route.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr int kSlots = 12;
constexpr uint32_t kStatusDown = 0x100000;
// Pad direction bits, alike in the buttons and the stick words.
constexpr uint16_t kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000;
// HP and SP modes that heal (bits 2, 5, 9, 11 and 15).
constexpr uint32_t kHealModes = 0x8A24;
constexpr uint8_t kCureKindCure = 2;

BtlTargetSelectCalls sCalls = btlTargetSelectDefaultCalls();

BtlUnit* unit_of(const BtlAction* a) { return a ? btl_unit_at(a->unit) : nullptr; }
DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
// A unit without a data unit counts as alive (as the remembered-target search has it).
bool dead(const BtlUnit* u) { return u && u->datUnit && datCalcIsDead(u->datUnit, 0); }
uint32_t status_of(const BtlUnit* u) {
  DatUnit* d = dat_of(u);
  return d ? datCalcGetBadStatus(d) : 0;
}

// Mend: a count above the twelve slots reads no further than the slots.
int slots_in(const BtlTargetSelection* s) { return s->count < kSlots ? s->count : kSlots; }

// The skill-table row, or null without a table or for an id past it (read then as zeros).
const uint8_t* skill_row(int32_t skill) {
  const GuestAddress rows = qz_guest_read32(kDatSkillRowsWord);
  if (!rows || static_cast<uint32_t>(skill) >= static_cast<uint32_t>(kDatSkillRows)) return nullptr;
  return qz_guest_ptr<uint8_t>(rows + static_cast<uint32_t>(sizeof(DatSkillRow)) * static_cast<uint32_t>(skill));
}
uint8_t row_u8(const uint8_t* row, uint32_t at) { return row ? row[at] : 0; }
uint32_t row_u16(const uint8_t* row, uint32_t at) {
  uint16_t v = 0;
  if (row) std::memcpy(&v, row + at, 2);
  return v;
}
uint32_t row_u32(const uint8_t* row, uint32_t at) {
  uint32_t v = 0;
  if (row) std::memcpy(&v, row + at, 4);
  return v;
}

// Where the cursor goes in an order of candidate indices, from the current one's position n, one
// step forward or back, wrapping only when allowed. The current index when it is not in the order.
int step_in(const int* order, int count, int current, bool forward, bool wrap) {
  int n = -1;
  for (int i = 0; i < count; ++i)
    if (order[i] == current) n = i;
  if (n < 0) return current;
  if (forward) {
    if (n + 1 < count) return order[n + 1];
    return wrap ? order[0] : current;
  }
  if (n > 0) return order[n - 1];
  return wrap ? order[count - 1] : current;
}

// Bubble sort of candidate indices by key, largest first; swaps only on a strictly larger next
// key, so equal keys keep list order.
template <typename Key>
void sort_falling(int* order, int count, const Key* key) {
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < count; ++i) {
      if (key[order[i + 1]] > key[order[i]]) {
        const int t = order[i];
        order[i] = order[i + 1];
        order[i + 1] = t;
        swapped = true;
      }
    }
  }
}

float dot(const SgV2d& a, const SgV2d& b) { return qzpc_ee_add(a.x * b.x, a.y * b.y); }

// The lateral step: candidates ordered across the line of sight from their group to the actor.
int lateral(GuestAddress action, const BtlTargetSelection* s, bool right, bool wrap) {
  const BtlUnit* actor = unit_of(btl_action_at(action));
  // Mend: an actor without a unit has no line of sight to order by; the cursor stays.
  if (!actor) return s->current;
  const int count = slots_in(s);
  float a[3] = {}, gc[3] = {};
  btlUnitGetSphereWorldCenter(qz_h2g(actor), a);
  sCalls.group_bounds(btlEffectCollectGenusMask(s), 0, gc, nullptr, nullptr, 1);
  const SgV2d perp0{qzpc_ee_sub(a[2], gc[2]), -qzpc_ee_sub(a[0], gc[0])};
  SgV2d perp{};
  qzsg_SgV2dNormalize(&perp, &perp0);
  const float lineA[2] = {a[0], a[2]}, lineB[2] = {gc[0], gc[2]};
  float key[kSlots] = {};
  int order[kSlots];
  for (int i = 0; i < count; ++i) {
    order[i] = i;
    const BtlUnit* u = unit_of(btl_action_at(s->candidates[i]));
    if (!u) continue;  // Mend: a candidate without a unit sits on the line (key 0)
    float c[3] = {};
    btlUnitGetSphereWorldCenter(qz_h2g(u), c);
    const float p[2] = {c[0], c[2]};
    float foot[2] = {};
    const float d = btlTargetPointLineDistance(lineA, lineB, p, foot);
    const SgV2d off{qzpc_ee_sub(p[0], foot[0]), qzpc_ee_sub(p[1], foot[1])};
    SgV2d v{};
    qzsg_SgV2dNormalize(&v, &off);
    key[i] = dot(v, perp) > 0.0f ? -d : d;
  }
  sort_falling(order, count, key);
  return step_in(order, count, s->current, right, wrap);
}

// The vertical step among the party candidates, by their place in the party's creation order.
int vertical(const BtlTargetSelection* s, bool up, bool wrap) {
  const BtlWork* w = btlWork();
  const int count = slots_in(s);
  int order[kSlots], n = 0;
  int32_t rank[kSlots] = {};
  for (int i = 0; i < count; ++i) {
    const BtlAction* c = btl_action_at(s->candidates[i]);
    const BtlUnit* u = unit_of(c);
    if (!u || u->side != kBtlSideParty || !(c->flagsB & kBtlActBHasUnit)) continue;
    // Steps from the first-created party unit toward newer ones; a unit missing from the list
    // ranks past its end.
    int32_t r = 0;
    for (GuestAddress at = w ? w->unitLists[kBtlSideParty].oldest : 0; at && at != c->unit;
         at = btl_unit_at(at)->next)
      ++r;
    rank[i] = r;
    order[n++] = i;
  }
  if (n == 0) return s->current;
  sort_falling(order, n, rank);
  // Choice: with the cursor on a non-party candidate the position search finds nothing and the
  // cursor stays where it is (step_in returns the current index).
  return step_in(order, n, s->current, up, wrap);
}

}  // namespace

BtlTargetSelectCalls btlTargetSelectDefaultCalls() {
  BtlTargetSelectCalls c{};
  c.group_bounds = btlUnitGetGroupBounds;
  c.has_buff = FUN_00301ca0;
  return c;
}

void btlTargetSelectUseCalls(const BtlTargetSelectCalls* calls) {
  sCalls = calls ? *calls : btlTargetSelectDefaultCalls();
}

// ---- Collecting ----

int32_t btlTargetSelectionCollectUnits(GuestAddress action, BtlTargetSelection* s, int32_t sides, int32_t filter,
                                       int32_t statusMask) {
  std::memset(s->candidates, 0, sizeof s->candidates);
  s->count = 0;
  s->current = 0;
  const BtlAction* actor = btl_action_at(action);
  const BtlUnit* actorUnit = unit_of(actor);
  // An actor without a unit sides as a party actor does.
  const uint8_t actorSide = actorUnit ? actorUnit->side : kBtlSideParty;
  uint32_t own = 0, other = 0;
  if (actorSide == kBtlSideParty) own = 0x1, other = 0x2;
  else if (actorSide == kBtlSideEnemy) own = 0x2, other = 0x1;
  const uint32_t mask = (static_cast<uint32_t>(sides) & kBtlTargetSemblans) |
                        ((sides & kBtlTargetOwnSide) ? own : 0) | ((sides & kBtlTargetOtherSide) ? other : 0);
  if (filter & kBtlTargetSelfOnly) {
    // Mend: without an actor there is nobody to be the only candidate; the list stays empty.
    if (!actor) return 0;
    s->candidates[0] = action;
    s->count = 1;
    return 1;
  }
  const uint16_t needed = actor ? (kBtlActBHasUnit | kBtlActBInBattle) : kBtlActBHasUnit;
  const BtlWork* w = btlWork();
  for (GuestAddress at = w ? w->actionList : 0; at; at = btl_action_at(at)->next) {
    const BtlAction* c = btl_action_at(at);
    if ((c->flagsB & needed) != needed) continue;
    const BtlUnit* u = unit_of(c);
    if (!u) continue;  // Mend: flagged as having a unit but none linked; nothing to aim at
    if (u->side != kBtlSideSemblan && !(u->options & kBtlUnitOptOnField)) continue;
    if (u->side >= 32 || !((mask >> u->side) & 1)) continue;
    bool take;
    if (sides & kBtlTargetSemblans) {
      take = true;
    } else if ((filter & kBtlTargetNotSelf) && at == action) {
      take = false;
    } else if (!(filter & kBtlTargetDeadToo) && dead(u)) {
      take = false;
    } else if (filter & kBtlTargetDownOnly) {
      take = (status_of(u) & kStatusDown) != 0;
    } else if (statusMask == 0) {
      take = true;
    } else {
      const uint32_t st = status_of(u);
      take = (st & ~kStatusDown) != 0 && (st & static_cast<uint32_t>(statusMask)) == 0;
    }
    if (!take) continue;
    // Choice: candidates past the twelve slots are not kept (the list would run into the
    // remembered target).
    if (s->count >= kSlots) continue;
    s->candidates[s->count++] = at;
  }
  return s->count;
}

int32_t btlTargetSelectionCollectForSkill(GuestAddress action, BtlTargetSelection* s, int32_t skill, int32_t swap) {
  const uint8_t* row = skill_row(static_cast<uint16_t>(skill));
  const uint8_t cls = row_u8(row, kBtlSkillTargetClass);
  if (!s) return cls;
  uint32_t sides = row_u8(row, kBtlSkillTargetSides), filter = row_u8(row, kBtlSkillTargetFilter);
  if (swap) {
    if ((sides & kBtlTargetOwnSide) && !(sides & kBtlTargetOtherSide)) sides = (sides & ~3u) | kBtlTargetOtherSide;
    else if ((sides & 3u) == kBtlTargetOtherSide) sides = (sides & ~3u) | kBtlTargetOwnSide;
    if (filter & kBtlTargetSelfOnly) filter = (filter & ~3u) | kBtlTargetNotSelf;
  }
  btlTargetSelectionCollectUnits(action, s, static_cast<int32_t>(sides), static_cast<int32_t>(filter),
                                 static_cast<int32_t>(row_u16(row, kBtlSkillTargetStatus)));
  return cls;
}

// ---- The remembered target ----

int32_t btlTargetSelectionSelectByUid(BtlTargetSelection* s) {
  s->current = 0;
  if (s->rememberedUid == 0) return 0;
  for (int i = 0; i < slots_in(s); ++i) {
    const BtlAction* c = btl_action_at(s->candidates[i]);
    if (c && c->uid == s->rememberedUid) {
      s->current = static_cast<uint16_t>(i);
      return 1;
    }
  }
  return 0;
}

GuestAddress btlFormationCurrentEntry(BtlTargetSelection* s) {
  // Mend: a cursor past the twelve slots names no candidate.
  return s->current < kSlots ? s->candidates[s->current] : 0;
}

void btlFormationEntrySetSelected(BtlTargetSelection* s, GuestAddress action) {
  // Mend: with no action (an empty list) nothing is chosen and the remembered target stays.
  if (const BtlAction* a = btl_action_at(action)) s->rememberedUid = a->uid;
}

void btlFormationEntryCopySelected(GuestAddress destination, GuestAddress source) {
  qz_guest_ptr<BtlTargetSelection>(destination)->rememberedUid =
      qz_guest_ptr<BtlTargetSelection>(source)->rememberedUid;
}

GuestAddress func_002c08c0(BtlTargetSelection* s) {
  const BtlWork* w = btlWork();
  constexpr uint16_t kNeeded = kBtlActBHasUnit | kBtlActBInBattle;
  for (GuestAddress at = w ? w->actionList : 0; at; at = btl_action_at(at)->next) {
    const BtlAction* a = btl_action_at(at);
    if ((a->flagsB & kNeeded) != kNeeded || dead(unit_of(a))) continue;
    if (a->uid == s->rememberedUid) return at;
  }
  return 0;
}
QZ_NATIVE(0x2C08C0, func_002c08c0, "ip");

uint16_t btlEffectCollectGenusMask(const BtlTargetSelection* s) {
  uint16_t mask = 0;
  for (int i = 0; i < slots_in(s); ++i)
    if (const BtlUnit* u = unit_of(btl_action_at(s->candidates[i]))) mask |= static_cast<uint16_t>(1u << (u->side & 15));
  return mask;
}

void func_002c0a50(int32_t unitId, int32_t targetUnitId) {
  const GuestAddress actor = btlActionFindByUnit(btlUnitFindFromId(static_cast<uint32_t>(unitId)));
  const GuestAddress targetUnit = btlUnitFindFromId(static_cast<uint32_t>(targetUnitId));
  const GuestAddress target = targetUnit ? btlActionFindByUnit(targetUnit) : 0;
  // Mend: a unit id with no action (or no unit) leaves every remembered target as it is.
  if (!actor || !target) return;
  btl_action_at(actor)->selection.rememberedUid = btl_action_at(target)->uid;
}
QZ_NATIVE(0x2C0A50, func_002c0a50, "vii");

// ---- The cursor ----

void func_002c0070(GuestAddress action, BtlTargetSelection* s) {
  if (slots_in(s) < 2) return;
  const HPadRecord* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
  const uint16_t repeat = pad->repeat | pad->dirRepeat;
  const uint16_t fresh = pad->pressed | pad->dirPressed;
  uint16_t dir = 0;
  if (repeat & kRight) dir = kRight;
  else if (repeat & kLeft) dir = kLeft;
  else if (repeat & kUp) dir = kUp;
  else if (repeat & kDown) dir = kDown;
  else return;
  const bool wrap = (fresh & dir) != 0;
  const int next = (dir == kRight || dir == kLeft) ? lateral(action, s, dir == kRight, wrap)
                                                   : vertical(s, dir == kUp, wrap);
  s->current = static_cast<uint16_t>(next);
}
QZ_NATIVE(0x2C0070, func_002c0070, "vip");

void func_002c0ac0(GuestAddress action, BtlTargetSelection* s) {
  const BtlAction* a = btl_action_at(action);
  const int count = slots_in(s);
  if (!a || count < 2) return;
  if (a->command.kind < kBtlCommandAttack || a->command.kind > kBtlCommandItem) return;
  const uint8_t* row = skill_row(a->command.skillId);
  if (row_u8(row, kBtlSkillTargetClass) != 0) return;
  DatUnit* d[kSlots];
  for (int i = 0; i < count; ++i) d[i] = dat_of(unit_of(btl_action_at(s->candidates[i])));
  // Mend: candidates without a data unit have no status, buffs, HP or SP to judge; every rule
  // passes them by.
  auto first = [&](auto&& pick) -> int {
    for (int i = 0; i < count; ++i)
      if (d[i] && pick(d[i])) return i;
    return -1;
  };
  auto lowest = [&](int32_t (*value)(DatUnit*)) -> int {
    int best = -1;
    for (int i = 0; i < count; ++i)
      if (d[i] && (best < 0 || value(d[i]) < value(d[best]))) best = i;
    return best;
  };
  const uint32_t cured = row_u32(row, offsetof(DatSkillRow, ailmentMask));
  const uint32_t buffs = row_u32(row, offsetof(DatSkillRow, buffMask));
  const uint8_t hpMode = row_u8(row, offsetof(DatSkillRow, hpMode));
  const uint8_t spMode = row_u8(row, offsetof(DatSkillRow, spMode));
  int found = -1;
  if (row_u8(row, offsetof(DatSkillRow, ailmentMode)) == kCureKindCure && cured != 0)
    found = first([&](DatUnit* u) { return (datCalcGetBadStatus(u) & cured) != 0; });
  if (found < 0 && buffs != 0) found = first([&](DatUnit* u) { return sCalls.has_buff(u, buffs) == 0; });
  if (found < 0 && hpMode < 32 && ((kHealModes >> hpMode) & 1)) found = lowest(datCalcGetHp);
  if (found < 0 && spMode < 32 && ((kHealModes >> spMode) & 1)) found = lowest(datCalcGetSp);
  if (found >= 0) s->current = static_cast<uint16_t>(found);
}
QZ_NATIVE(0x2C0AC0, func_002c0ac0, "vip");
