// Navigator comment selectors: for each situation, the comment that fits the moment, or -1.
// Selectors take the raising BtlAction and the request's two arguments; the selector table of
// the executable binds them by situation (slots 14 and 25 have none).
#include <initializer_list>

#include "Battle/btl_action.h"
#include "Battle/btl_navi.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_voice_select.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"

// Turns the current battle state into a comment number, declining with -1. Selectors read the
// raising action, its unit's data and the battle work, then pick a number from a per-character
// table or from a run of numbers indexed by the enemies left. Living counts, levels, buffs and
// dice go through a replaceable call table, so tests can fix them. Situations 22 and 29 also store
// what they last saw or said, so asking either twice can give different answers.
const BtlNaviCalls& btl_navi_calls();

namespace {

constexpr int32_t kNone = -1;
constexpr uint32_t kStatusDead = 0x80000;
constexpr int32_t kSidesEnemy = 2, kSidesParty = 1;
constexpr int32_t kNavigator = 6, kHero = 1;
constexpr uint16_t kEncounterSpecial = 417;
constexpr uint16_t kEnemyRowFlag80 = 0x80, kEnemyRowFlag40 = 0x40;
constexpr uint16_t kChainComment = 0x40;  // flags word B: the chain comment was given this turn
constexpr uint16_t kSkipSummary = 0x20;   // flags word A: the unit leaves the battle
constexpr uint16_t kResultCritical = 0x0800, kResultHit = 0x1000;  // flags word A, high byte 0x08 and 0x10

const BtlNaviCalls& calls() { return btl_navi_calls(); }

// The summary's status comments, the first status present speaks.
struct StatusComment {
  uint32_t status;
  int32_t comment;
};
// Table order is priority: a unit with both 0x4 and 0x20 gets 410. Except for 399, each number is
// the first of nine, one per character, so the summary can add a step of 0 to 8 (410 to 418, then
// 419 to 427).
constexpr StatusComment kStatusComments[6] = {{0x1, 399}, {0x4, 410}, {0x8, 419}, {0x10, 428}, {0x20, 445}, {0x40, 454}};

BtlUnit* unit_of(const BtlAction* a) { return a ? btl_unit_at(a->unit) : nullptr; }
DatUnit* data_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
DatUnit* data_of(const BtlAction* a) { return data_of(unit_of(a)); }

// The party unit's character id, or 0 when the action's unit is not on the party side.
int32_t party_char(const BtlAction* a) {
  // A missing action or unit also gives 0, which lies below the first id of the character tables,
  // so by_char then declines without a separate check.
  const BtlUnit* u = unit_of(a);
  return u && u->side == kBtlSideParty ? u->charId : 0;
}
bool is_hero_action(const BtlAction* a) {
  const BtlWork* w = btlWork();
  return a && w && w->heroAction == qz_h2g(a);
}
DatUnit* hero_data() {
  // During battle the data comes from the hero's own action; without one it falls back to the
  // stored record of character 1.
  const BtlWork* w = btlWork();
  DatUnit* d = w ? data_of(btl_action_at(w->heroAction)) : nullptr;
  return d ? d : datGetUnit(kHero);
}

int32_t enemies_left() { return calls().living(kSidesEnemy, kStatusDead); }

// A comment table by character id, starting at `first`; 0 in the table (the navigator) is none.
int32_t by_char(int32_t charId, int32_t first, std::initializer_list<int32_t> comments) {
  // The lists are positional. With first 2, character 7 reads index 5, and the hero (1) gives
  // index -1 and declines. The 0 placeholder for character 6 must stay, or later characters shift
  // by one.
  const int32_t i = charId - first;
  if (i < 0 || i >= static_cast<int32_t>(comments.size())) return kNone;
  const int32_t c = comments.begin()[i];
  return c ? c : kNone;
}

uint16_t encounter() { return btlGetEncountId(); }

// Integer division rounds down, so 61 of 200 HP counts as 30 percent and still passes a limit of
// 30.
int32_t hp_percent(int32_t hp, int32_t maxHp) { return maxHp > 0 ? hp * 100 / maxHp : 0; }

// Flags of the enemy-table rows of all enemy units.
uint16_t enemy_row_flags() {
  const BtlWork* w = btlWork();
  uint16_t f = 0;
  if (!w || !qz_guest_read32(kDatEnemyTableWord)) return 0;
  // The flags are OR-ed, so one matching enemy is enough and list order does not matter. Units
  // with no health left count too while they are still listed. The id check keeps the row lookup
  // inside the enemy table.
  for (const BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev))
    if (u->charId < kDatEnemyIds) f = static_cast<uint16_t>(f | datUnitEnemyRow(u->charId)->flags);
  return f;
}

bool some_enemy_has_status(uint32_t status) {
  const BtlWork* w = btlWork();
  if (!w) return false;
  for (const BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev))
    if (DatUnit* d = data_of(u); d && datCalcChkBadStatus(d, status)) return true;
  return false;
}

}  // namespace

// 0: the battle starts.
int32_t FUN_002d8390(BtlAction*, int32_t, int32_t, int32_t) {
  const BtlWork* w = btlWork();
  if (!w) return kNone;
  const int32_t n = enemies_left();
  // The number runs below hold five entries each, for one to five enemies; a sixth would run into
  // the next run.
  if (n >= 6) return kNone;
  const int32_t A = calls().average_level(kSidesEnemy, kStatusDead);
  const int32_t L = datCalcGetLevel(hero_data());
  const uint16_t rows = enemy_row_flags();
  const bool r80 = rows & kEnemyRowFlag80, r40 = rows & kEnemyRowFlag40;
  const bool s = some_enemy_has_status(0x2);
  // Strong means the enemy average is at least 4 levels above the hero: 14 against 10 counts, 13
  // does not. Both levels are signed here, so a weaker enemy side gives a negative difference.
  const bool strong = A - L >= 4;
  switch (w->openingSide) {
    case 0:
      // Normal runs are 0 to 4 and strong ones 5 to 9, so three enemies give 2 or 7. With no
      // enemies the normal case gives -1, which declines.
      return r80 ? 10 : r40 ? 11 : strong ? n + 4 : n - 1;
    case 1:
      // Four runs of five lie back to back: 60 to 64, with the status 65 to 69, strong 70 to 74,
      // both 75 to 79. Two strong enemies with the status give 2 + 5 + 69 = 76.
      return r80 ? 80 : r40 ? 81 : n + (s ? 5 : 0) + (strong ? 69 : 59);
    case 2:
      // Normal runs from 82 to 86 and strong from 87 to 91, just below the two row-flag comments.
      return r80 ? 92 : r40 ? 93 : strong ? n + 86 : n + 81;
    default:
      return kNone;
  }
}

// 1: AUTO.
int32_t FUN_002d8610(BtlAction*, int32_t, int32_t, int32_t) {
  const BtlWork* w = btlWork();
  if (!w) return kNone;
  // The line needs company, and it declines when it was also the last comment given.
  return calls().living(kSidesParty, kStatusDead) >= 2 && w->navi.lastComment != 94 ? 94 : kNone;
}

// 2: ESCAPE, before the roll.
int32_t func_002D8680(BtlAction*, int32_t a, int32_t, int32_t) { return a == 0 ? 95 : kNone; }

// 3: ESCAPE.
int32_t btlEfficacyGetResultIndexOnEscape(BtlAction* action, int32_t, int32_t, int32_t) {
  return by_char(party_char(action), 2, {96, 97, 98, 99, 0, 100, 101, 102, 103});
}

// 4: ESCAPE, by the enemies left.
int32_t btlEfficacyGetResultIndexForOneToFourEnemies(BtlAction*, int32_t, int32_t, int32_t) {
  const int32_t n = enemies_left();
  // The numbers run backwards: one enemy gives 107, four give 104.
  return n >= 1 && n <= 4 ? 108 - n : kNone;
}

// 5: SUMMON.
int32_t btlEfficacyGetResultIndexForTwoToFiveEnemies(BtlAction*, int32_t, int32_t, int32_t) {
  const int32_t n = enemies_left();
  return n >= 2 && n <= 5 ? 114 - n : kNone;
}

// 6: REINFORCE.
int32_t FUN_002d8850(BtlAction* action, int32_t, int32_t, int32_t) {
  const int32_t c = by_char(party_char(action), 2, {113, 115, 117, 119, 0, 121, 123, 125, 127});
  // Must come before the + 1 below: -1 + 1 would be 0, a valid comment number. The table steps by
  // two to leave room for that second variant, so character 3 gets 115, or 116 when a reserve
  // group can join.
  if (c == kNone) return kNone;
  return FUN_002db480() == 0 ? c + 1 : c;
}

// 7: the reinforcement timer found a member (a: its character id).
int32_t func_002d89e0(BtlAction*, int32_t a, int32_t, int32_t) {
  // The character comes from the argument, since the member found is not the unit of the raising
  // action.
  return by_char(a, 2, {191, 192, 193, 194, 0, 195, 196, 197, 198});
}

int32_t func_002d8a80(BtlAction*, int32_t, int32_t, int32_t) { return encounter() == kEncounterSpecial ? 136 : 135; }
int32_t func_002d8ac0(BtlAction*, int32_t, int32_t, int32_t) { return encounter() == kEncounterSpecial ? 132 : 131; }
int32_t func_002d8b00(BtlAction*, int32_t, int32_t, int32_t) { return 143; }
int32_t func_002d8b10(BtlAction*, int32_t, int32_t, int32_t) { return 182; }
int32_t func_002d8b20(BtlAction*, int32_t, int32_t, int32_t) { return 177; }
int32_t func_002d8b30(BtlAction*, int32_t, int32_t, int32_t) { return 178; }

// 15: the battle is won.
int32_t FUN_002d8b40(BtlAction* action, int32_t, int32_t, int32_t) {
  const BtlWork* w = btlWork();
  if (!w || !is_hero_action(action)) return kNone;
  if (datGetFlag(4962) && datGetFlag(4961)) return 442;
  if (datGetFlag(4962) && datGetFlag(4960)) return 444;
  if (w->enemiesDefeated == 0) return 108;
  DatUnit* d = data_of(action);
  // Mend: a hero without a data unit or maximum HP counts as 0 percent (no division by zero).
  const int32_t pct = d ? hp_percent(datCalcGetHp(d), datCalcGetMaxHp(d)) : 0;
  int32_t c;
  // Both conditions are needed for 206: 80 percent HP on turn 3 falls through to 207.
  if (pct >= 71 && static_cast<int32_t>(action->turnCount) <= 2)
    c = 206;
  else if (pct >= 31)
    c = 207;
  else
    c = 208;
  // The event flag selects a parallel set, 209 to 211, in the same order.
  return btlSupportIsCharEventFlagSet(kNavigator) ? c + 3 : c;
}

// 16: physical condition 4 or 5 after the battle.
int32_t func_002d8cf0(BtlAction* action, int32_t, int32_t, int32_t) {
  return by_char(party_char(action), 1, {212, 213, 214, 215, 216, 0, 217, 218, 219, 220});
}
int32_t func_002d8db0(BtlAction*, int32_t, int32_t, int32_t) { return kNone; }
// 18: physical condition 3 after the battle.
int32_t func_002d8dc0(BtlAction* action, int32_t, int32_t, int32_t) {
  return by_char(party_char(action), 1, {221, 222, 223, 224, 225, 0, 226, 227, 228, 229});
}

// 19: the hero went down (a: 1 for a death status).
int32_t btlEfficacyGetResultIndexOnLeaderDown(BtlAction* action, int32_t a, int32_t, int32_t) {
  // A death status outranks the hit flags, and those outrank the event-flag variants.
  if (a != 0) return 232;
  if (action && (action->flagsA & (kResultCritical | kResultHit))) return 233;
  return btlSupportIsCharEventFlagSet(kNavigator) ? 231 : 230;
}

// 20: BAD.
int32_t btlEfficacyGetResultIndexOnBad(BtlAction* action, int32_t, int32_t, int32_t) {
  if (is_hero_action(action)) return 234;
  const BtlUnit* u = unit_of(action);
  return u && u->side == kBtlSideEnemy ? 235 : kNone;
}
// 21: BAD, staying down.
int32_t FUN_002d8f40(BtlAction* action, int32_t, int32_t, int32_t) { return is_hero_action(action) ? 398 : kNone; }

// 22: a knock-down chain.
int32_t FUN_002d8f70(BtlAction* action, int32_t, int32_t, int32_t) {
  const int32_t ch = party_char(action);
  if (!ch) return kNone;
  const int32_t n = enemies_left();
  // Read the old bit before setting it; the other way round, the first chain comment of the turn
  // would look like a repeat. The bit is set even when no comment fits.
  const bool was = action->flagsB & kChainComment;
  action->flagsB = static_cast<uint16_t>(action->flagsB | kChainComment);
  const int32_t c = action->extraTurns;
  if (ch == kHero) {
    // With two or more extra turns but no earlier chain comment, the hero still starts with the
    // opening run below. The runs join up: 236 to 239, then 240 to 242, 243 to 244, and 245. Two
    // enemies at two extra turns give 241.
    if (c >= 2 && was) {
      if (c == 2 && n >= 1 && n <= 3) return 243 - n;
      if (c == 3 && n >= 1 && n <= 2) return 245 - n;
      if (c == 4 && n == 1) return 245;
      return kNone;
    }
    return n >= 1 && n <= 4 ? 240 - n : kNone;
  }
  // Each base sits inside a block of eleven, from B - 4 to B + 6. For character 2 that is 247 to
  // 257, and character 3 starts at 258. Character 2 with three extra turns and two enemies left
  // gets 251 + 5 - 2 = 254.
  const int32_t B = by_char(ch, 2, {251, 262, 273, 284, 0, 295, 306, 317, 328});
  if (B == kNone) return kNone;
  if (c <= 1 && n >= 1 && n <= 4) return B - n;
  if (c == 2 && n >= 1 && n <= 3) return B + 3 - n;
  if (c == 3 && n >= 1 && n <= 2) return B + 5 - n;
  if (c == 4 && n == 1) return B + 5;
  // The block's last comment requires that no enemy is left, unlike the others, which need at
  // least one.
  if (c == 5 && n == 0) return B + 6;
  return kNone;
}

// 23: a critical or weak-spot hit (a: the target's hit kind).
int32_t FUN_002d9aa0(BtlAction* action, int32_t a, int32_t, int32_t) {
  if (!party_char(action) || !is_hero_action(action)) return kNone;
  // Bit 0x2 wins when both are set, so a value of 6 gives 336.
  if (a & 0x2) return 336;
  if (a & 0x4) return 335;
  return kNone;
}

// 24: ATTACK.
int32_t FUN_002d9b20(BtlAction* action, int32_t, int32_t, int32_t) {
  return by_char(party_char(action), 1, {337, 338, 339, 340, 341, 0, 342, 343, 344, 345});
}
// 26: below 26% HP.
int32_t FUN_002d9be0(BtlAction* action, int32_t, int32_t, int32_t) {
  return by_char(party_char(action), 1, {346, 347, 348, 349, 350, 0, 351, 352, 353, 354});
}
// 27: a member other than the hero died.
int32_t FUN_002d9ca0(BtlAction* action, int32_t, int32_t, int32_t) {
  return by_char(party_char(action), 2, {355, 357, 359, 361, 0, 363, 365, 367, 369});
}
int32_t FUN_002d9d60(BtlAction*, int32_t, int32_t, int32_t) { return kNone; }

// 29: the situation summary when COMMAND opens.
int32_t FUN_002d9d70(BtlAction* action, int32_t, int32_t, int32_t) {
  BtlWork* w = btlWork();
  if (!w || !party_char(action)) return kNone;
  // A nonzero charId marks a base number still to be shifted for that character; 0 marks a final
  // number.
  struct Candidate {
    int32_t comment, charId;
  };
  Candidate list[64];
  int32_t count = 0;
  const auto add = [&](int32_t comment, int32_t charId) {
    // Candidates beyond the array's 64 entries are dropped.
    if (count < static_cast<int32_t>(sizeof list / sizeof list[0])) list[count++] = {comment, charId};
  };
  int32_t low = 0;
  for (const BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideParty].newest); u; u = btl_unit_at(u->prev)) {
    DatUnit* d = data_of(u);
    if (!d || datCalcIsDead(u->datUnit, 0)) continue;
    const BtlAction* a = btl_action_at(btlActionFindByUnit(qz_h2g(u)));
    if (a && (a->flagsA & kSkipSummary)) continue;
    const int32_t ch = u->charId;
    // Low HP and a bad status are added separately, so a unit with both has two entries in the
    // draw.
    if (datCalcIsLowHp(d)) {
      add(372, ch);
      ++low;
    }
    for (const StatusComment& sc : kStatusComments)
      if (datCalcChkBadStatus(d, sc.status)) {
        add(sc.comment, ch);
        // One status entry per unit, even if it suffers several.
        break;
      }
    if (ch == kHero && datGetTotalBtl() < 2) {
      const int32_t cond = datGetPhysicalCondition(kHero);
      if (cond == 2) add(390, 0);
      if (cond == 3) add(391, 0);
      if (cond == 5) add(392, 0);
    }
    if (ch == 3 && datCalcChkBadStatus(d, 0x200)) add(437, 0);
  }
  // The group comment joins the individual low-HP ones from three members up; it does not replace
  // them.
  if (low > 2) add(381, 0);
  // Groups already named in the current request; the loop below leaves their members out of the
  // remarks on absent members.
  const GuestAddress groups[7] = {w->request.hero,         w->request.members[0],   w->request.members[1],
                                  w->request.members[2],   w->request.absent[0].genus, w->request.absent[1].genus,
                                  w->request.absent[2].genus};
  for (int32_t slot = 0; slot < 4; ++slot) {
    const int32_t id = datGetPartyId(slot);
    // Only party members without a unit on the field are considered here.
    if (id < 1 || id > 10 || btlUnitFindByGenusAndCharId(kBtlSideParty, id)) continue;
    DatUnit* d = datGetUnit(id);
    bool grouped = false;
    for (GuestAddress g : groups)
      if (g && qz_guest_ptr<DatUnitGenus>(g)->unit == qz_h2g(d)) grouped = true;
    if (grouped || datCalcChkBadStatus(d, kStatusDead)) continue;
    const int32_t hp = datGetHp(id);
    // The maximum is checked as well because hp_percent answers 0 for a missing maximum, which
    // would pass as low HP.
    if (hp > 0 && hp_percent(hp, datGetMaxHp(id)) <= 30 && datGetMaxHp(id) > 0) {
      const int32_t c = by_char(id, 2, {382, 383, 384, 385, 0, 386, 387, 388, 389});
      if (c != kNone) add(c, 0);
    }
  }
  if (enemy_row_flags() & kEnemyRowFlag40) add(397, 0);
  const int32_t e = enemies_left();
  // A changed enemy count is only recorded; the count comment becomes a candidate when a later
  // summary finds the same number. The low three bits of 0x188 (392) are clear, so OR acts as
  // addition and one to four enemies give 393 to 396.
  if (e != w->navi.summaryEnemyCount)
    w->navi.summaryEnemyCount = static_cast<int16_t>(e);
  else if (e >= 1 && e <= 4)
    add(0x188 | e, 0);
  if (DatUnit* h = hero_data()) {
    if (calls().buff_state(h, 0xA)) add(438, 0);
    if (calls().buff_state(h, 0x80)) add(439, 0);
    if (calls().buff_state(h, 0x220)) add(440, 0);
  }
  // Leave before the draw, which needs at least one candidate to choose from.
  if (count == 0) return kNone;
  const Candidate pick = list[calls().rand(count)];
  // The comparison uses the base number, before the character shift. Low HP of one member right
  // after low HP of another therefore stays silent.
  if (pick.comment == w->navi.lastSummaryPick) return kNone;
  // Stored before the hero check below, so a pick declined there still blocks the same pick next
  // time.
  w->navi.lastSummaryPick = pick.comment;
  if (!pick.charId) return pick.comment;
  int32_t c = pick.comment;
  // Base 399 is the exception in the status table: the hero declines, and the others count from
  // 401, so character 2 gets 402 and character 10 gets 409.
  if (c == 399) {
    if (pick.charId == kHero) return kNone;
    c = 401;
  }
  // The steps close the gap left by character 6: character 7 adds 5, so base 410 becomes 415. Ids
  // outside 1 to 10 keep the base.
  static constexpr int32_t kCharStep[11] = {0, 0, 1, 2, 3, 4, 0, 5, 6, 7, 8};
  return pick.charId >= 1 && pick.charId <= 10 ? c + kCharStep[pick.charId] : c;
}

// 30: a charmed hero's command.
int32_t btlEfficacyGetResultIndexOnCharm(BtlAction* action, int32_t, int32_t, int32_t) {
  if (!is_hero_action(action)) return kNone;
  DatUnit* d = data_of(action);
  if (!d || !datCalcChkBadStatus(d, 0x1)) return kNone;
  const BtlCommand& cmd = action->command;
  // The mask must be exactly the party side; a command whose mask also holds the enemy side does
  // not match.
  if (cmd.kind == kBtlCommandAttack && btlTargetGetGenusMask(&cmd) == 1) return 399;
  if (cmd.kind == kBtlCommandSkill && btlTargetGetGenusMask(&cmd) == 2 && cmd.skillId >= 192 && cmd.skillId <= 197)
    return 400;
  if (cmd.kind == 11 && datGetScenarioMode() == 0) return 401;
  return kNone;
}

// 31: a boss rule's comment (a), with the speaker of comments 463 to 471.
int32_t FUN_002da930(BtlAction*, int32_t a, int32_t, int32_t) {
  // Indexed by comment minus 463: 463 is spoken by 2, 467 by 7 and 471 by 6.
  static constexpr int16_t kSpeakers[9] = {2, 3, 4, 5, 7, 8, 9, 10, 6};
  BtlWork* w = btlWork();
  if (w && a >= 463 && a <= 471) w->supportKind = kSpeakers[a - 463];
  // The argument is returned even without a battle work, and a negative one declines. Outside 463
  // to 471 the speaker stays as it was.
  return a;
}

// The selector table's slots (14 and 25 have none).
QZ_PATCH(0x6978F0, FUN_002d8390, "ipiii");
QZ_PATCH(0x6978F4, FUN_002d8610, "ipiii");
QZ_PATCH(0x6978F8, func_002D8680, "ipiii");
QZ_PATCH(0x6978FC, btlEfficacyGetResultIndexOnEscape, "ipiii");
QZ_PATCH(0x697900, btlEfficacyGetResultIndexForOneToFourEnemies, "ipiii");
QZ_PATCH(0x697904, btlEfficacyGetResultIndexForTwoToFiveEnemies, "ipiii");
QZ_PATCH(0x697908, FUN_002d8850, "ipiii");
QZ_PATCH(0x69790C, func_002d89e0, "ipiii");
QZ_PATCH(0x697910, func_002d8a80, "ipiii");
QZ_PATCH(0x697914, func_002d8ac0, "ipiii");
QZ_PATCH(0x697918, func_002d8b00, "ipiii");
QZ_PATCH(0x69791C, func_002d8b10, "ipiii");
QZ_PATCH(0x697920, func_002d8b20, "ipiii");
QZ_PATCH(0x697924, func_002d8b30, "ipiii");
// Slot 14 at 0x697928 is skipped: situation 15 belongs at 0x6978F0 + 4 * 15 = 0x69792C. A wrong
// address would bind the selector to another situation.
QZ_PATCH(0x69792C, FUN_002d8b40, "ipiii");
QZ_PATCH(0x697930, func_002d8cf0, "ipiii");
QZ_PATCH(0x697934, func_002d8db0, "ipiii");
QZ_PATCH(0x697938, func_002d8dc0, "ipiii");
QZ_PATCH(0x69793C, btlEfficacyGetResultIndexOnLeaderDown, "ipiii");
QZ_PATCH(0x697940, btlEfficacyGetResultIndexOnBad, "ipiii");
QZ_PATCH(0x697944, FUN_002d8f40, "ipiii");
QZ_PATCH(0x697948, FUN_002d8f70, "ipiii");
QZ_PATCH(0x69794C, FUN_002d9aa0, "ipiii");
QZ_PATCH(0x697950, FUN_002d9b20, "ipiii");
// Slot 25 at 0x697954 is skipped in the same way, so 26 lands at 0x697958.
QZ_PATCH(0x697958, FUN_002d9be0, "ipiii");
QZ_PATCH(0x69795C, FUN_002d9ca0, "ipiii");
QZ_PATCH(0x697960, FUN_002d9d60, "ipiii");
QZ_PATCH(0x697964, FUN_002d9d70, "ipiii");
QZ_PATCH(0x697968, btlEfficacyGetResultIndexOnCharm, "ipiii");
QZ_PATCH(0x69796C, FUN_002da930, "ipiii");
