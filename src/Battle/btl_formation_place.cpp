// Enemy formation selection and placement: the enemies' size classes choose an entry of the
// formation table; the party and the enemies stand on its spots, snapped to the route grid, and
// face each other.
#include <cstdio>

#include "Battle/btl_action.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_route.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr uint32_t kStatusDead = 0x80000;
constexpr int kPartySpots = 4, kEnemySpots = 5;

const BtlFormationCalls& calls() { return btl_formation_calls(); }

const BtlFormationEntry* entry_at(int32_t i) {
  return qz_guest_ptr<BtlFormationEntry>(kBtlFormationTable + static_cast<GuestAddress>(i) * sizeof(BtlFormationEntry));
}

bool dead(const BtlUnit* u) { return calls().is_dead(u->datUnit, 0) != 0; }

GuestAddress hero_unit(const BtlWork* w) {
  const BtlAction* a = btl_action_at(w->heroAction);
  return a ? a->unit : 0;
}

float scaled_radius(const BtlUnit* u) { return u->radius * u->scale; }
float scaled_height(const BtlUnit* u) { return u->height * u->scale; }

// Puts the unit on the spot: its cell, the cell's centre as position, the spot taken.
void place_on(BtlUnit* u, const BtlFormationSlot* spot, int32_t index) {
  // Choice: a spot number beyond the entry's spots (no spot was available) leaves the unit where
  // it stands; only its spot number is kept.
  if (spot) {
    const float p[3] = {spot->x, 0.0f, spot->z};
    btlTargetPositionToCell(&u->cellX, &u->cellZ, p);
    const float at[3] = {static_cast<float>(u->cellX * 25 - 1750), 0.0f, static_cast<float>(u->cellZ * 25 - 1750)};
    btlUnitSetPos(qz_h2g(u), at);
  }
  btlFormationSetSlotOccupancy(qz_h2g(u), index, 1);
  u->formationSlot = static_cast<int8_t>(index);
}

void face_point(BtlUnit* u, const float* target) {
  float from[3], q[4];
  calls().sphere_center(qz_h2g(u), from);
  calls().face(q, from, target);
  btlUnitSetRot(qz_h2g(u), q);
}

void enemy_centre(float* e) {
  e[0] = e[1] = e[2] = 0.0f;
  calls().group_bounds(0x2, 0x1, e, nullptr, nullptr, 0x1);
}

// Entry selection without the boss rule's question.
int32_t select_by_sizes() {
  BtlFormationSizeCounts c{};
  btlFormationCountEnemySizes(&c);
  const bool odd = c.large >= 4 || (c.large == 3 && (c.small || c.medium)) ||
                   (c.large == 2 && (c.medium >= 2 || c.small >= 3));
  if (odd) {
    // Linux form: formatted on the host; the hook receives the same line.
    char line[64];
    std::snprintf(line, sizeof line, "FORM:%X[L:%d M:%d S:%d]\n", static_cast<unsigned>(btlGetEncountId()), c.large,
                  c.medium, c.small);
    calls().report(line, "btlFormation", 366);
  }
  return btlFormationFindEntryIndex(&c);
}

}  // namespace

void btlFormationCountEnemySizes(BtlFormationSizeCounts* counts) {
  *counts = BtlFormationSizeCounts{};
  const BtlWork* w = btlWork();
  if (!w) return;
  for (const BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    if (dead(u)) continue;
    const float h = scaled_height(u), r = scaled_radius(u);
    if (h <= 200.0f) {
      if (r <= 75.0f)
        ++counts->small;
      else if (r <= 125.0f)
        ++counts->medium;
      else if (r <= 200.0f)
        ++counts->large;
    } else if (h <= 300.0f) {
      if (r <= 125.0f)
        ++counts->medium;
      else if (r <= 200.0f)
        ++counts->large;
    } else {
      ++counts->large;
    }
    ++counts->total;
  }
}

int32_t btlFormationFindEntryIndex(const BtlFormationSizeCounts* c) {
  for (int32_t i = 0; i < kBtlFormationEntries; ++i) {
    const BtlFormationEntry* e = entry_at(i);
    if (e->smallCap >= c->small && e->mediumCap >= c->medium && e->largeCap >= c->large) return i;
  }
  return kBtlFormationEntries - 1;
}

int16_t btlFormationSelectEnemyEntry() {
  if (calls().boss_place() == 1) return -1;
  return static_cast<int16_t>(select_by_sizes());
}

void btlFormationPlaceUnits() {
  BtlWork* w = btlWork();
  if (!w) return;
  w->reinforceEntry = -1;
  if (calls().boss_place() == 1) return;
  const int32_t a = select_by_sizes();
  const BtlFormationEntry* entry = entry_at(a);
  for (int32_t& s : w->partySlotUsed) s = 0;
  for (int32_t& s : w->enemySlotUsed) s = 0;

  // The party, newest first: the hero on spot 0, the others on the next available spots.
  const GuestAddress hero = hero_unit(w);
  int32_t n = 1;
  for (BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideParty].newest); u; u = btl_unit_at(u->prev)) {
    if (qz_h2g(u) == hero) {
      place_on(u, &entry->partySlots[0], 0);
      continue;
    }
    int32_t k = n;
    if (n < kPartySpots) {
      k = kPartySpots;
      for (int32_t i = n; i < kPartySpots; ++i)
        if (entry->partySlots[i].available) {
          k = i;
          break;
        }
    }
    place_on(u, k < kPartySpots ? &entry->partySlots[k] : nullptr, k);
    n = k + 1;
  }

  // The living enemies, newest first, each on the free spot that fits it most tightly.
  bool taken[kEnemySpots] = {};
  for (BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    if (dead(u)) continue;
    const float r = scaled_radius(u), h = scaled_height(u);
    int32_t best = kEnemySpots;
    float bestDr = 1e8f, bestDh = 1e8f;
    for (int32_t i = 0; i < kEnemySpots; ++i) {
      const BtlFormationSlot& s = entry->enemySlots[i];
      if (!s.available || taken[i]) continue;
      const float dr = qzpc_ee_sub(s.radiusCap, r), dh = qzpc_ee_sub(s.heightCap, h);
      if (dr < bestDr || dh < bestDh) {
        best = i;
        bestDr = dr;
        bestDh = dh;
      }
    }
    if (best < kEnemySpots) taken[best] = true;
    place_on(u, best < kEnemySpots ? &entry->enemySlots[best] : nullptr, best);
  }

  // The party faces the enemy group, the enemies the hero.
  float e[3];
  enemy_centre(e);
  for (BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideParty].oldest); u; u = btl_unit_at(u->next)) face_point(u, e);
  // Mend: without a hero unit the enemies keep their facing.
  if (BtlUnit* h = btl_unit_at(hero)) {
    float hc[3];
    calls().sphere_center(qz_h2g(h), hc);
    for (BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideEnemy].oldest); u; u = btl_unit_at(u->next)) face_point(u, hc);
  }

  w->reinforceEntry = static_cast<int16_t>(a);
  w->reinforceCount = static_cast<int16_t>(calls().count_living(2, kStatusDead));
}

void btlFormationSetSlotOccupancy(GuestAddress unit, int32_t slot, int32_t value) {
  const BtlUnit* u = btl_unit_at(unit);
  BtlWork* w = btlWork();
  if (!u || !w) return;
  // Mend: spot numbers outside the occupancy words (no spot, or one beyond the entry) write nothing.
  if (u->side == kBtlSideParty && slot >= 0 && slot < kPartySpots) w->partySlotUsed[slot] = value;
  if (u->side == kBtlSideEnemy && slot >= 0 && slot < kEnemySpots) w->enemySlotUsed[slot] = value;
}

void func_002b77c0(GuestAddress unit) {
  BtlUnit* u = btl_unit_at(unit);
  BtlWork* w = btlWork();
  if (!u || !w || u->formationSlot >= 0 || u->side != kBtlSideParty) return;
  // Mend: without a placed entry (a boss placement) there is no spot to take.
  if (w->reinforceEntry < 0 || w->reinforceEntry >= kBtlFormationEntries) return;
  const BtlFormationEntry* entry = entry_at(w->reinforceEntry);
  int32_t k = kPartySpots;
  for (int32_t i = 0; i < kPartySpots; ++i)
    if (entry->partySlots[i].available && w->partySlotUsed[i] != 1) {
      k = i;
      break;
    }
  place_on(u, k < kPartySpots ? &entry->partySlots[k] : nullptr, k);
  float e[3];
  enemy_centre(e);
  face_point(u, e);
}
