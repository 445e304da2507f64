// Field skirmishes and the followers' condition lists.
#include "Harlow/Field/q_encount_battle.h"

#include <cstring>

#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_support.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kTaskName = "battle(harlow)";
constexpr uint32_t kTaskPriority = 10;
// Counted in updates, not seconds. The first action waits longer than the later ones; fight()
// lowers the limit after it.
constexpr int32_t kFirstWait = 120, kLaterWait = 22;
constexpr int32_t kReaperEncounterId = 506;
constexpr float kHeroHearing = 2400.0f;
constexpr float kFightEffectRaise = 3.0f, kDeathEffectRaise = 100.0f;
// These select the effect task, while kFightEffectStatus is a status value that merely shares the
// number 3.
constexpr int32_t kFightEffect = 3, kDeathEffect = 4, kHealEffect = 6;
constexpr int32_t kFightEffectStatus = 3;
constexpr int32_t kAnimIdle = 0, kAnimEnemyFight = 3, kAnimPartyFight = 4, kAnimDown = 21;
constexpr int32_t kPanelNormal = 0, kPanelFighting = 1, kPanelDefeated = 2, kPanelLevelUp = 3;
constexpr int32_t kLevelUpProcedure = 8;
constexpr int32_t kFlagNoFatigue = 3106;
// The stride between two member records of a unit group.
constexpr uint32_t kEnemyMemberSize = 60;
constexpr float kRadToDeg = 57.29578f;
// The forward and up vectors of the console executable's data that the start's facing uses.
constexpr GuestAddress kStartForward = 0x683B48, kStartUp = 0x683B38;
constexpr const char* kAssertSource = "src/Harlow/q_battle";
constexpr int kAssertSlotsFull = 668;

const FldSkirmishCalls* sCalls = nullptr;
// Looked up anew at each use, so a table set or removed by Q_Encount_UseSkirmishCalls takes effect
// at once, even in a running skirmish.
const FldSkirmishCalls& calls() { return sCalls ? *sCalls : fld_skirmish_default_calls(); }

// Address 0 stands for nothing and is turned into null here, before any translation to a host
// pointer.
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
FldUnit* row_at(GuestAddress a) { return a ? qz_guest_ptr<FldUnit>(a) : nullptr; }
uint16_t read16(GuestAddress a) {
  uint16_t v;
  std::memcpy(&v, qz_g2h(a), 2);
  return v;
}
// Returns a reference into guest memory, so callers both read a slot and assign to it. A slot
// holds the task's guest address, or 0 when free.
GuestAddress& slot_word(int k) { return fld_word<GuestAddress>(kFldSkirmishSlots + 4 * k); }

// The unit group's fields: u16 member count at 2, the members' address at 4, u16 encounter at 8.
uint16_t genus_u16(GuestAddress genus, uint32_t offset) { return genus ? read16(genus + offset) : 0; }
GuestAddress genus_members(GuestAddress genus) { return genus ? qz_guest_read32(genus + 4) : 0; }
int32_t unit_hp(GuestAddress dataUnit) { return dataUnit ? read16(dataUnit + 8) : 0; }

GuestAddress panel() { return fld_state()->partyPanelTask; }
// Does nothing while no party panel exists, so callers need not check for one.
void set_panel_mode(const FldUnit* u, int32_t mode) {
  if (panel() && u) calls().panel_mode(panel(), u->charId, mode);
}

void position_of(const FldUnit* u, float* out) { calls().model_position(u->model, out); }
bool near_hero(GuestAddress row) { return row && calls().near_hero(row, kHeroHearing) != 0; }

// Turns u's model to face target's: the yaw between forward and the direction, about up.
void face(const FldUnit* u, const FldUnit* target, const SgV3d& forward, const SgV3d& up) {
  // Either side may be missing or without a model, in which case u keeps its present facing.
  if (!u || !target || !u->model || !target->model) return;
  float a[3], b[3];
  position_of(u, a);
  position_of(target, b);
  SgV3d d{qzpc_ee_sub(b[0], a[0]), qzpc_ee_sub(b[1], a[1]), qzpc_ee_sub(b[2], a[2])};
  const SgV3d v = d;
  // The source is a separate copy, so input and output never share storage.
  qzsg_SgV3dNormalize(&d, &v);
  const float dot = qzpc_ee_add(qzpc_ee_add(d.x * forward.x, d.y * forward.y), d.z * forward.z);
  float yaw = func_0052abd8(dot) * kRadToDeg;
  // The angle from a dot product runs only from 0 to 180 degrees, so the side comes from the sign
  // of x. With forward (0, 0, 1), a target at +x gives a dot of 0 and a yaw of 90; a target at -x
  // gives -90.
  if (d.x < 0.0f) yaw = -yaw;
  // Built up from the identity, so the result is an absolute facing and does not add to the turn
  // the model already has.
  SgMatrix m;
  std::memset(&m, 0, sizeof m);
  m.right.x = m.up.y = m.at.z = 1.0f;
  qzsg_SgMatrixRotate(&m, &up, yaw, CombinePostConcat);
  calls().turn_model(u->sceneRes, &m);
}
SgV3d guest_v3(GuestAddress a) {
  SgV3d v;
  std::memcpy(&v, qz_g2h(a), sizeof v);
  return v;
}

// Must run after each change to either list. A follower counts once, but an enemy unit counts by
// its group's members: two followers against groups of 3 and 2 make 7 combatants.
void recount(FldSkirmish* w) {
  w->partyCopy = w->partyCount;
  int32_t members = 0;
  for (int i = 0; i < w->enemyCount && i < kSkirmishListSize; ++i)
    if (const FldUnit* e = row_at(w->enemies[i])) members += genus_u16(e->genus, 2);
  w->enemyMembers = members;
  w->combatants = w->partyCount + members;
}

// The combatant numbering: the party units, then every enemy unit's members with an id.
struct Combatant {
  GuestAddress dataUnit = 0, row = 0;
};
// Turns a number into a data unit and its field row. With two followers and enemy groups of 3 and
// 2, numbers 0 and 1 are the followers, 2 to 4 the first group and 5 and 6 the second. Numbers
// shift when a unit joins or leaves, so they must not be kept across a recount.
Combatant combatant(const FldSkirmish* w, int32_t n) {
  if (n < 0) return {};
  if (n < w->partyCount) {
    const GuestAddress row = w->party[n];
    const FldUnit* u = row_at(row);
    // A follower is represented by the first member of its own group.
    return {u ? genus_members(u->genus) : 0, row};
  }
  int32_t k = n - w->partyCount;
  for (int i = 0; i < w->enemyCount && i < kSkirmishListSize; ++i) {
    const FldUnit* e = row_at(w->enemies[i]);
    if (!e || !e->genus) continue;
    const GuestAddress members = genus_members(e->genus);
    const int count = genus_u16(e->genus, 2);
    for (int j = 0; j < count && members; ++j) {  // the members the group counts
      const GuestAddress m = members + kEnemyMemberSize * j;
      // Members with id 0 take no number, although recount() includes them in the total. The
      // highest numbers may then name nobody, and dead() makes the turn order pass over them.
      if (read16(m + 2) == 0) continue;
      // For n = 5 with two followers, k starts at 3. The three members of the first group bring it
      // to 0, and the second group's first member is the match.
      if (k-- == 0) return {m, w->enemies[i]};
    }
  }
  return {};
}

// Mend: a number with no data unit behind it counts as dead, so a stale number is never read.
bool dead(const FldSkirmish* w, int32_t n) {
  const GuestAddress d = combatant(w, n).dataUnit;
  return !d || calls().is_dead(d, 0) != 0;
}
// Advances from n (wrapping) while the combatant is dead. Mend: at most one round, so a side
// with nobody alive cannot hang the update.
int32_t skip_dead(const FldSkirmish* w, int32_t n) {
  // Past the last number the search goes on at 0. When everybody is dead the result still names a
  // dead combatant, so callers must not take it as proof of life.
  for (int32_t tries = 0; tries < w->combatants && dead(w, n); ++tries) n = n + 1 >= w->combatants ? 0 : n + 1;
  return n;
}

// Draws targets base + random % span until one has HP. Mend: when none in the range has HP the
// draw is not made (it could never end); the answer is then -1.
int32_t draw_target(const FldSkirmish* w, int32_t base, int32_t span) {
  if (span <= 0) return -1;
  bool any = false;
  // Looks for one target with HP before drawing, which is what guarantees that the loop below can
  // finish.
  for (int32_t t = 0; t < span && !any; ++t) any = unit_hp(combatant(w, base + t).dataUnit) != 0;
  if (!any) return -1;
  for (;;) {
    // With base 2 and span 5, a random value of 13 gives 13 % 5 + 2 = 5. A target without HP is
    // thrown away and drawn again, rather than moved on to its neighbour.
    const int32_t t = static_cast<int32_t>(calls().random() % static_cast<uint32_t>(span)) + base;
    if (unit_hp(combatant(w, t).dataUnit) != 0) return t;
  }
}

// Entries 4 (party) and 3 (enemy) and the return to 0 loop; entry 21 (down) plays once.
void add_party(FldSkirmish* w, GuestAddress row) {
  FldUnit* u = row_at(row);
  // A fifth unit has no place in the list: it is left out of the fight altogether.
  if (w->partyCount >= kSkirmishListSize) return;
  w->party[w->partyCount++] = row;
  calls().anim_set(u->model, kAnimPartyFight, 1);
  // Drops the path the unit was walking, so that it stays at the fight.
  calls().clear_move_points(u->moverTask);
  // A unit that joins turns to the first enemy in the list, whichever one it will strike later.
  // The caller recounts afterwards.
  face(u, row_at(w->enemies[0]), {0, 0, 1}, {0, 1, 0});
  set_panel_mode(u, kPanelFighting);
}
void add_enemy(FldSkirmish* w, GuestAddress row) {
  FldUnit* u = row_at(row);
  if (w->enemyCount >= kSkirmishListSize) return;  // as for the party list
  w->enemies[w->enemyCount++] = row;
  calls().anim_set(u->model, kAnimEnemyFight, 1);
  calls().clear_move_points(u->moverTask);
  // The counterpart of add_party: the newcomer faces the first follower. Enemies have no panel
  // entry to change.
  face(u, row_at(w->party[0]), {0, 0, 1}, {0, 1, 0});
}

// Runs on the first unpaused update, not at creation. It places the effect, turns the two openers
// to each other and picks who acts first.
void start(FldSkirmish* w) {
  FldUnit* p = row_at(w->party[0]);
  FldUnit* e = row_at(w->enemies[0]);
  float a[3], b[3];
  position_of(p, a);
  position_of(e, b);
  // The point halfway between the two, raised a little: units at (0, 0, 0) and (100, 0, 40) give
  // (50, 3, 20).
  const float mid[3] = {qzpc_ee_div(qzpc_ee_add(a[0], b[0]), 2.0f),
                        qzpc_ee_add(qzpc_ee_div(qzpc_ee_add(a[1], b[1]), 2.0f), kFightEffectRaise),
                        qzpc_ee_div(qzpc_ee_add(a[2], b[2]), 2.0f)};
  // The slot is kept because end() needs it to stop this very effect.
  w->effectSlot = calls().start_effect(kFightEffect, mid);
  calls().set_effect_status(kFightEffect, w->effectSlot, kFightEffectStatus);
  const SgV3d forward = guest_v3(kStartForward), up = guest_v3(kStartUp);
  face(p, e, forward, up);
  face(e, p, forward, up);
  calls().anim_set(p->model, kAnimPartyFight, 1);
  calls().anim_speed(p->model, 1.0f);
  calls().anim_set(e->model, kAnimEnemyFight, 1);
  calls().anim_speed(e->model, 1.0f);
  calls().clear_move_points(p->moverTask);
  calls().clear_move_points(e->moverTask);
  // Has to come before the draw below, which takes its range from the combatant count.
  recount(w);
  // Mend: no remainder by a count of 0.
  w->acting = w->combatants > 0 ? static_cast<int32_t>(calls().random() % static_cast<uint32_t>(w->combatants)) : 0;
  // The draw may land on a dead combatant, so the turn moves on to the next living one.
  w->acting = skip_dead(w, w->acting);
  set_panel_mode(p, kPanelFighting);
  w->state = kSkirmishFighting;
}

// The actions: false when the target draw found nobody with HP to strike.
bool party_action(FldSkirmish* w) {
  const Combatant me = combatant(w, w->acting);
  FldUnit* u = row_at(me.row);
  // A heal uses up the whole turn: when it reports success, no target is drawn and no strike is
  // made.
  if (calls().heal(me.dataUnit)) {
    float at[3];
    position_of(u, at);
    calls().start_effect(kHealEffect, at);
    if (near_hero(me.row)) calls().sound(1, 8, 3, 1);
    return true;
  }
  if (near_hero(me.row)) calls().sound(1, 8, 3, 0);
  // Enemy numbers begin right after the party, so the range is partyCount up to partyCount +
  // enemyMembers - 1.
  const int32_t t = draw_target(w, w->partyCount, w->enemyMembers);
  if (t < 0) return false;
  calls().strike(me.dataUnit, combatant(w, t).dataUnit);
  // Compared with the level stored in the row to notice a rise after the strike. The new level is
  // stored even without a panel; the panel mode and the script need one.
  const int32_t level = calls().semblan_level(u->charId);
  if (level > u->level) {
    u->level = level;
    if (panel()) {
      set_panel_mode(u, kPanelLevelUp);
      calls().run_script(u->scriptImage, u->scriptSize, kLevelUpProcedure);
    }
  }
  return true;
}

bool enemy_action(FldSkirmish* w) {
  const Combatant me = combatant(w, w->acting);
  if (near_hero(w->enemies[0])) calls().sound(1, 8, 3, 0);
  // The followers hold the numbers from 0 to partyCount - 1, so the range starts at 0.
  const int32_t t = draw_target(w, 0, w->partyCount);
  if (t < 0) return false;
  calls().strike(me.dataUnit, combatant(w, t).dataUnit);
  return true;
}

// Only marks the skirmish as over. The next unpaused update returns the end code, and the destroy
// callback then releases the slot and the work.
void end(FldSkirmish* w) {
  calls().stop_effect(kFightEffect, w->effectSlot);
  w->state = kSkirmishOver;
}

// One turn: wait, let the acting combatant act, settle the defeated on both sides, then renumber
// and pick the next. Each way out that ends the skirmish returns before the renumbering.
void fight(FldSkirmish* w) {
  // The limit itself still waits: with 120 the counter climbs to 121 over 121 updates and the
  // action falls on the 122nd. With 22 it falls on the 24th.
  if (w->counter <= w->waitLimit) {
    w->counter += 1;
    return;
  }
  const bool partyActs = w->acting < w->partyCount;
  bool struck = true;
  if (partyActs) {
    // Against the reaper a follower's turn passes without an action, and struck stays true so that
    // the idle turn does not end the skirmish.
    if (!w->reaper) struck = party_action(w);
  } else {
    struck = enemy_action(w);
  }
  // Looked up before enemies are removed, since removal shifts the numbers and acting could then
  // name someone else.
  const GuestAddress actor = combatant(w, w->acting).row;

  bool partyStands = false;
  // Checks each follower, not just the one struck, because the loop also has to find out whether
  // anyone is left standing.
  for (int i = 0; i < w->partyCount; ++i) {
    FldUnit* u = row_at(w->party[i]);
    if (!calls().genus_defeated(u->genus)) {
      partyStands = true;
      continue;
    }
    set_panel_mode(u, kPanelDefeated);
    // This loop runs after every action, so without the test a fallen follower would start the
    // down motion again each turn.
    if (calls().anim_id(u->model) != kAnimDown) calls().anim_set(u->model, kAnimDown, 0);
  }
  if (!partyStands) {
    // The party has lost: the remaining enemies go back to idle and the followers stay down.
    for (int i = 0; i < w->enemyCount; ++i) calls().anim_set(row_at(w->enemies[i])->model, kAnimIdle, 1);
    end(w);
    return;
  }

  bool enemyStands = false;
  // The index moves on only past a survivor. When B leaves [A, B, C] the list becomes [A, C], and
  // i stays at 1 so that C is looked at too.
  for (int i = 0; i < w->enemyCount;) {
    FldUnit* e = row_at(w->enemies[i]);
    if (!calls().genus_defeated(e->genus)) {
      enemyStands = true;
      ++i;
      continue;
    }
    float at[3];
    // The position is read and the effect started while the unit still exists; destroy_unit comes
    // after both.
    position_of(e, at);
    at[1] = qzpc_ee_add(at[1], kDeathEffectRaise);
    calls().start_effect(kDeathEffect, at);
    if (near_hero(actor)) calls().sound(1, 8, 2, 8);
    calls().destroy_unit(w->enemies[i]);
    calls().rebuild_grid();
    for (int k = i; k + 1 < w->enemyCount; ++k) w->enemies[k] = w->enemies[k + 1];
    // Keeps the list packed and the freed entry at 0, so entries below enemyCount have no gaps.
    w->enemies[--w->enemyCount] = 0;
  }
  if (!enemyStands) {
    for (int i = 0; i < w->partyCount; ++i) {
      FldUnit* u = row_at(w->party[i]);
      // Only followers still standing return to idle; a defeated one keeps its down motion.
      if (!calls().genus_defeated(u->genus)) calls().anim_set(u->model, kAnimIdle, 1);
    }
    end(w);
    return;
  }
  // Mend: a side whose target draw found nobody with HP (a member at HP 0 whose group is not
  // defeated) was skipped and the skirmish ran on for ever; it ends here.
  if (!struck) {
    end(w);
    return;
  }
  // Mend: the numbering is counted anew after enemies left, so no number names a member gone.
  recount(w);
  // Wraps against the new count. If number 6 of 7 acted and a group of 3 fell, 4 combatants
  // remain, and 7 >= 4 sends the turn to 0.
  const int32_t next = w->acting + 1 >= w->combatants ? 0 : w->acting + 1;
  w->acting = skip_dead(w, next);
  // After the first action the limit falls from 120 to 22 and stays there.
  if (w->waitLimit > kLaterWait) w->waitLimit = kLaterWait;
  w->counter = 0;
}

using Test = bool (*)(const FldUnit* u, float ratio);
// Fills out with the character ids that pass the test and returns 1 if there are any, else 0. The
// list is cleared first, so old entries never survive.
int32_t list_followers(SupportMemberList* out, Test test) {
  std::memset(out, 0, sizeof *out);
  // Starts at row 1, so party row 0 is never listed.
  for (int m = 1; m < kFldPartyRowCount; ++m) {
    const FldUnit* u = fld_party_row(m);
    if (!u->genus || !u->sceneRes) continue;
    // Both values become floats before the division; as integers, any HP below the maximum would
    // give 0.
    const float ratio = qzpc_ee_div(static_cast<float>(calls().hp(u->charId)),
                                    static_cast<float>(calls().max_hp(u->charId)));
    if (test(u, ratio)) out->ids[out->count++] = u->charId;
  }
  return out->count > 0 ? 1 : 0;
}

}  // namespace

const FldSkirmishCalls& fld_skirmish_calls() { return calls(); }
// Keeps the pointer and not a copy, so the table must outlive its use.
void Q_Encount_UseSkirmishCalls(const FldSkirmishCalls* c) { sCalls = c; }

FldSkirmish* fld_skirmish(KwlnTask* task) {
  return task ? static_cast<FldSkirmish*>(kwlnTaskGetWorkData(task)) : nullptr;
}

// Starts a skirmish between one follower and one enemy. Returns null when the table is full, the
// allocation fails or the task cannot be made; in these cases no slot is taken.
KwlnTask* func_001d8b00(KwlnTask* parent, GuestAddress party, GuestAddress enemy) {
  // Mend: with the three slots taken a fourth skirmish ran outside the table (slot 255), where no
  // lookup or pause reached it; none is created.
  int32_t free = kSkirmishNoSlot;
  for (int k = 0; k < kFldSkirmishSlotCount && free == kSkirmishNoSlot; ++k)
    if (!slot_word(k)) free = k;
  if (free == kSkirmishNoSlot) {
    Q_Assert(kAssertSource, kAssertSlotsFull);
    return nullptr;
  }
  // Zeroed work means state kSkirmishStart, so the first update runs start(). The lists hold
  // nothing beyond the two openers set below.
  auto* w = static_cast<FldSkirmish*>(sg_calloc(1, sizeof(FldSkirmish), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kTaskPriority, kTaskName, Q_Encount_UpdateBattleTask,
                                                  Q_Encount_DestroyBattleTask, w);
  if (!task) {
    sg_free(w);  // no task to own the work
    return nullptr;
  }
  w->party[0] = party;
  w->enemies[0] = enemy;
  w->partyCount = w->enemyCount = 1;
  // The slot is claimed only once the task exists, so a failed creation leaves the table as it
  // was.
  slot_word(free) = qz_h2g(task);
  w->slot = free;
  w->waitLimit = kFirstWait;
  const FldUnit* e = row_at(enemy);
  // Decided once from the first enemy's encounter number; enemies that join later do not change
  // it.
  w->reaper = e && genus_u16(e->genus, 8) == kReaperEncounterId ? 1 : 0;
  return task;
}

// Adds a follower, an enemy or both to a running skirmish; address 0 means none for that side. The
// result 1 says the request was taken, not that there was room, since a full list turns the unit
// away silently.
int32_t func_001d8e60(KwlnTask* skirmish, GuestAddress party, GuestAddress enemy) {
  FldSkirmish* w = fld_skirmish(skirmish);
  if (!w || (!party && !enemy)) return 0;
  if (party) add_party(w, party);
  if (enemy) add_enemy(w, enemy);
  // Enemy numbers follow the party's, so a new follower moves each of them up by one and the
  // totals must be taken again.
  recount(w);
  return 1;
}

GuestAddress Q_Encount_UpdateBattleTask(KwlnTask* task) {
  FldSkirmish* w = fld_skirmish(task);
  // A pause freezes the whole task, the wait counter included, and the turn goes on from the same
  // count afterwards.
  if (!w || w->paused) return 0;
  switch (w->state) {
    case kSkirmishStart: start(w); break;
    case kSkirmishFighting: fight(w); break;
    default: return kKwlnTaskEnd;
  }
  return 0;
}

// Settles the followers' state after the fight, frees the slot and then the work.
void Q_Encount_DestroyBattleTask(KwlnTask* task) {
  FldSkirmish* w = fld_skirmish(task);
  if (!w) return;
  for (int i = 0; i < w->partyCount && i < kSkirmishListSize; ++i) {
    const FldUnit* u = row_at(w->party[i]);
    if (!u || !u->genus) continue;
    // The random number is drawn only when the flag and the scenario mode allow fatigue.
    // Remainders 0 to 49 out of 100 count, so the chance is one in two for each follower.
    if (!calls().flag(kFlagNoFatigue) && calls().scenario_mode() == 0 && calls().random() % 100 < 50)
      calls().fatigue(u->genus);
    // A defeated follower keeps the panel mode that fight() gave it.
    if (!calls().genus_defeated(u->genus)) set_panel_mode(u, kPanelNormal);
  }
  // Cleared so that lookups and pauses no longer reach the task and a new skirmish can use the
  // place.
  if (w->slot >= 0 && w->slot < kFldSkirmishSlotCount) slot_word(w->slot) = 0;
  sg_free(w);
  // From here on fld_skirmish() gives null for this task instead of a pointer to freed memory.
  kwlnTaskSetWorkData(task, nullptr);
}

// Finds the skirmish a unit takes part in, on either side, by comparing row addresses across the
// slots. Null means the unit is not fighting.
KwlnTask* func_001d8d80(GuestAddress unit) {
  for (int k = 0; k < kFldSkirmishSlotCount; ++k) {
    KwlnTask* t = task_at(slot_word(k));
    const FldSkirmish* w = fld_skirmish(t);
    if (!w) continue;
    for (int i = 0; i < w->partyCount && i < kSkirmishListSize; ++i)
      if (w->party[i] == unit) return t;
    for (int i = 0; i < w->enemyCount && i < kSkirmishListSize; ++i)
      if (w->enemies[i] == unit) return t;
  }
  return nullptr;
}

int32_t func_001d8d50(KwlnTask* skirmish) {
  const FldSkirmish* w = fld_skirmish(skirmish);
  return w ? w->partyCount : 0;
}
// An index outside the party list, or a null skirmish, gives 0.
GuestAddress func_001d8d60(KwlnTask* skirmish, int32_t i) {
  const FldSkirmish* w = fld_skirmish(skirmish);
  return w && i >= 0 && i < w->partyCount && i < kSkirmishListSize ? w->party[i] : 0;
}

// Takes the same numbers as acting, so a result holds only until units join or leave. Returns 0
// for a number that names nobody.
GuestAddress Q_Encount_GetCombatantUnit(KwlnTask* skirmish, int32_t n) {
  const FldSkirmish* w = fld_skirmish(skirmish);
  return w ? combatant(w, n).dataUnit : 0;
}
// Members of one enemy group share a field unit, so several numbers can give the same row.
GuestAddress Q_Encount_GetCombatantFldUnit(KwlnTask* skirmish, int32_t n) {
  const FldSkirmish* w = fld_skirmish(skirmish);
  return w ? combatant(w, n).row : 0;
}

// Reaches only skirmishes that exist now. One created later starts unpaused, because its work is
// zeroed.
void Q_Encount_SetPaused(int32_t paused) {
  for (int k = 0; k < kFldSkirmishSlotCount; ++k)
    if (FldSkirmish* w = fld_skirmish(task_at(slot_word(k)))) w->paused = paused;
}

// Leaves the slots alone here; Q_Encount_DestroyBattleTask clears each one.
void Q_Encount_DestroyTasks() {
  for (int k = 0; k < kFldSkirmishSlotCount; ++k)
    if (KwlnTask* t = task_at(slot_word(k))) kwlnTaskDestroyWithHierarchy(t);
}

// Forgets the slots without destroying anything. A skirmish still running would no longer be
// found, paused or destroyed through the table.
void func_001d8cb0() {
  for (int k = 0; k < kFldSkirmishSlotCount; ++k) slot_word(k) = 0;
  calls().reset_follower_and_smap();
}

// Leaves out the defeated, who would otherwise pass with a ratio of 0. A follower with 50 of 200
// HP has 0.25 and is listed.
int32_t Q_Encount_ListPartyBelow30PercentHp(SupportMemberList* out) {
  return list_followers(out, [](const FldUnit* u, float r) {
    return !fld_skirmish_calls().genus_defeated(u->genus) && r < 0.3f;
  });
}
// The lower bound keeps this list apart from the one below 30 percent, so no follower is in both
// for the same HP.
int32_t func_001d94d0(SupportMemberList* out) {
  return list_followers(
      out, [](const FldUnit* u, float r) { return (fld_skirmish_calls().bad_status(u->charId) & 0x80u) && r >= 0.3f; });
}
// Needs no test for defeat beyond the HP bound. At 90 of 200 HP the ratio is 0.45 and the follower
// is listed; if status bit 0x80 is set too, func_001d94d0 lists the same one.
int32_t Q_Encount_ListPartyBetween30And60PercentHp(SupportMemberList* out) {
  return list_followers(out, [](const FldUnit*, float r) { return r >= 0.3f && r < 0.6f; });
}
