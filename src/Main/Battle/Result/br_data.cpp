// The battle result's rule functions (see br_data.h).
#include "Main/Battle/Result/br_data.h"

#include <cstring>

#include "Battle/dat_calc.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Result/br_friend.h"
#include "Main/dat_record.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_engine.h"

namespace {

// Works out the experience a battle gives, the skills a Semblan has still to learn, the Semblan or
// item it can be offered, and the outcome of a strike in the field skirmish. Most rules read rows
// from guest-memory tables, reached through a word that holds the table's address. The skill
// queries share one walk over the learn entries, and the item choice counts the rows covering a
// level before it picks one by number. Random choices go through a single replaceable source, so
// the order and number of draws are part of the behaviour. A strike that kills passes on to the
// kill experience rule.
constexpr const char* kSource = "src/Main/Battle/Result/br_data";
constexpr int32_t kExpCap = 65535;
constexpr int32_t kPartyLearnEntries = 32, kLearnEntries = 16;
constexpr uint32_t kPartyLearnHead = 4, kLearnHead = 6;
constexpr int32_t kSkillSlots = 8;

// Null selects the engine's generator. The result is unsigned, so the remainders taken from it
// below cannot be negative.
uint32_t (*sDraw)() = nullptr;
uint32_t draw() { return sDraw ? sDraw() : qzsg_SgpRandom(); }

// The address held by a table word; its rows start there (0 when the table was never loaded).
GuestAddress table(GuestAddress word) { return qz_guest_read32(word); }
template <typename T>
T guest_read(GuestAddress a) {
  // An address outside guest memory gives a zeroed value. For the learn lists that reads as kind
  // 0, which ends the list.
  T v{};
  if (qz_guest_range_ok(a, sizeof(T))) std::memcpy(&v, qz_g2h(a), sizeof(T));
  return v;
}

// The count is 1 to 4, so a party of 2 uses 0.73. Any other count is reported under the caller's
// line number and gives 0, which makes the whole award 0.
float party_multiplier(int32_t partyCount, int line) {
  static constexpr float kByCount[4] = {0.43f, 0.73f, 1.0f, 1.2f};
  if (partyCount < 1 || partyCount > 4) {
    Q_Assert(kSource, line);
    return 0.0f;
  }
  return kByCount[partyCount - 1];
}

// Bit 7 of the encounter row's flag word: its experience ignores the level difference.
bool encounter_fixed_exp(int32_t encounter) {
  const GuestAddress rows = table(kBrEncountTableWord);
  // A table that was never loaded has no rows: read no flags rather than low guest memory.
  if (rows == 0) return false;
  // Only the low 16 bits of the encounter number select the row.
  return guest_read<uint32_t>(rows + kBrEncountRowBytes * (static_cast<uint32_t>(encounter) & 0xFFFF)) & 0x80;
}

float level_rate(int32_t receiverLevel, int32_t referenceLevel) {
  // Positive when the reference level is above the receiver's. The clamp to -10..10 keeps the
  // index within the table's 21 floats: receiver 30 against reference 25 gives -5, which is entry
  // 5.
  int32_t d = referenceLevel - receiverLevel;
  if (d > 10) d = 10;
  if (d < -10) d = -10;
  return guest_read<float>(table(kBrExpLevelRateWord) + 4u * static_cast<uint32_t>(d + 10));
}

// Limits the top end only; a negative value passes through unchanged.
int32_t capped(float v) {
  const int32_t n = qzpc_ee_ftoi(v);
  return n > kExpCap ? kExpCap : n;
}

// Byte 3 of the base row is the level and byte 0 the flags. The id is cut to 8 bits, so it stays
// within 256 rows.
uint8_t base_level(uint32_t semblanId) {
  return guest_read<uint8_t>(table(kDatSemblanBaseRowsWord) + kDatSemblanBaseRowBytes * (semblanId & 0xFF) + 3);
}
uint8_t base_flags(uint32_t semblanId) {
  return guest_read<uint8_t>(table(kDatSemblanBaseRowsWord) + kDatSemblanBaseRowBytes * (semblanId & 0xFF));
}

// ---- Learn entries of a Semblan ----
struct LearnList {
  GuestAddress first;
  int32_t max;
  int32_t base;  // added to an entry's level for its absolute level
  // Does not check k against max; the walkers have to stop there themselves.
  SbnLearnEntry at(int32_t k) const { return guest_read<SbnLearnEntry>(first + 4u * static_cast<uint32_t>(k)); }
};
// Party Semblans have rows counted from id 192, and their entries hold absolute levels. All others
// are indexed by id, and their entries count from the base level: with base level 12, an entry of
// level 3 is learned at 15.
LearnList learn_list(const DatSemblan* record) {
  if (datSemblanIsPartySemblan(record))
    return {table(kDatPartySemblanRowsWord) + kDatPartySemblanRowBytes * (record->id - 192u) + kPartyLearnHead,
            kPartyLearnEntries, 0};
  return {table(kDatSemblanGrowthRowsWord) + kDatSemblanGrowthRowBytes * record->id + kLearnHead, kLearnEntries,
          base_level(record->id)};
}

bool holds_skill(DatSemblan* record, int16_t skill) {
  const int16_t* skills = datSemblanGetSkills(record);
  const int32_t n = datSemblanCountValidSkills(record);
  for (int32_t k = 0; k < n && k < kSkillSlots; ++k)
    if (skills[k] == skill) return true;
  return false;
}

// Calls `on_new(absolute level, skill)` for each new skill of the range of entries still to come,
// in entry order, until it returns false.
template <typename F>
void for_each_new_skill(DatSemblan* record, F on_new) {
  // Two passes: the first finds the range of entries still to come, the second reports from it.
  // The second does not test levels again, so it relies on the entries being in rising level
  // order.
  const LearnList list = learn_list(record);
  int32_t n = 0;
  while (n < list.max && list.at(n).kind != 0) ++n;
  int32_t first = -1, last = -1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t level = list.base + list.at(k).level;
    // An entry at exactly the current level counts as already passed.
    if (level <= record->level) continue;
    if (first < 0) first = k;
    // Entries above level 99 can never extend the range.
    if (level <= 99) last = k;
  }
  // Covers both a list with nothing left to learn and one whose remaining entries all lie above
  // 99.
  if (last < 0) return;
  for (int32_t k = first; k <= last; ++k) {
    const SbnLearnEntry e = list.at(k);
    // Kinds other than 0 and 1 keep the list going but are not reported as skills.
    if (e.kind == 1 && !holds_skill(record, e.skill) && !on_new(list.base + e.level, e.skill)) return;
  }
}

// ---- Growth offer ----
struct Owned {
  uint16_t ids[kDatStockSlots];
  int32_t count;
  bool has(uint32_t id) const {
    for (int32_t k = 0; k < count; ++k)
      if (ids[k] == id) return true;
    return false;
  }
};
// Takes a snapshot of the stock ids from slot 0 upward, with the count clamped so that the array
// cannot overflow.
Owned owned_ids() {
  Owned o{};
  o.count = datSemblanCountHeroSemblans();
  if (o.count > kDatStockSlots) o.count = kDatStockSlots;
  for (int32_t k = 0; k < o.count; ++k) o.ids[k] = datGameData().stock[k].id;
  return o;
}

int32_t stock_level(int32_t semblanId) {
  const DatSemblan* s = datSemblanGetHeroSemblanById(semblanId);
  // A Semblan outside the stock has no level of its own: the search starts from level 0.
  return s ? s->level : 0;
}

// The rows of the source in a BrEvoRow list: the first such row and their number.
struct EvoRows {
  GuestAddress first;
  int32_t count;
};
// Counts every matching row but keeps only the address of the first. Callers step on from there
// row by row, so the rows of one source must be adjacent in the table.
EvoRows evo_rows(GuestAddress word, int32_t source) {
  EvoRows r{0, 0};
  const GuestAddress rows = table(word);
  if (rows == 0) return r;
  static const uint8_t kZero[5] = {};
  for (GuestAddress a = rows; qz_guest_range_ok(a, sizeof(BrEvoRow)); a += sizeof(BrEvoRow)) {
    // Five zero bytes mark the end of the list; the loop also stops where guest memory ends.
    if (std::memcmp(qz_g2h(a), kZero, 5) == 0) break;
    if (guest_read<int16_t>(a) != static_cast<int16_t>(source)) continue;
    if (r.count++ == 0) r.first = a;
  }
  return r;
}

void trace(const char* text) { qzpf_printf("%s\n", 0, text); }

// The level-item rows covering the level, in table order; calls on_row(row) until it returns false.
template <typename F>
void for_each_covering_row(int32_t level, F on_row) {
  const GuestAddress rows = table(kBrLevelItemTableWord);
  if (rows == 0) return;
  for (GuestAddress a = rows; qz_guest_range_ok(a, sizeof(BrLevelItemRow)); a += sizeof(BrLevelItemRow)) {
    auto* row = qz_guest_ptr<BrLevelItemRow>(a);
    // An all-zero row ends the table, so it is tested before the level range.
    if (row->lowest == 0 && row->bound == 0 && row->item == 0) return;
    // The bound is exclusive: a row with lowest 10 and bound 20 covers levels 10 to 19.
    if (row->lowest <= level && level < row->bound && !on_row(row)) return;
  }
}

}  // namespace

// Passing null goes back to the engine's generator.
void brDataUseRandom(uint32_t (*d)()) { sDraw = d; }

int32_t brDataAdjustExperience(int32_t receiverLevel, int32_t referenceLevel, int32_t baseExp, int32_t encounter,
                               int32_t partyCount) {
  const float m = party_multiplier(partyCount, 542);
  float v = static_cast<float>(baseExp);
  // A fixed-experience encounter skips the level rate but not the party multiplier: base 60000
  // with a party of 4 comes to 72000 and is capped at 65535.
  if (!encounter_fixed_exp(encounter)) v = v * level_rate(receiverLevel, referenceLevel);
  return capped(m * v);
}

// Skills 553, 554 and 555 give a quarter, half or all of the experience; another skill is reported
// and gives 0. With fixed experience, base 400, skill 554 and a party of 3, the result is 200.
int32_t func_001fbfa0(int32_t receiverLevel, int32_t referenceLevel, int32_t baseExp, int32_t growthSkill,
                      int32_t encounter, int32_t partyCount) {
  const float rate = encounter_fixed_exp(encounter) ? 1.0f : level_rate(receiverLevel, referenceLevel);
  static constexpr float kShare[3] = {0.25f, 0.5f, 1.0f};
  float share = 0.0f;
  if (growthSkill >= 553 && growthSkill <= 555)
    share = kShare[growthSkill - 553];
  else
    Q_Assert(kSource, 579);
  const float m = party_multiplier(partyCount, 590);
  return capped(m * (share * (rate * static_cast<float>(baseExp))));
}
// The signature string has the return type first and then one letter per parameter, so it must
// change along with the function.
QZ_NATIVE(0x1FBFA0, func_001fbfa0, "iiiiiii");

// Finds the entries passed when going from level to level + gained. For entry levels 3, 5, 8, 12
// with level 4 and gained 4, start is 1 and count is 2. Levels are compared as stored, with no
// base level added. If no entry is passed, count is 0.
void func_001fb4b0(const SbnLearnEntry* entries, int32_t maxCount, int32_t level, int32_t gained, int32_t* start,
                   int32_t* count) {
  int32_t first = -1, last = -1;
  for (int32_t k = 0; k < maxCount && entries[k].kind != 0; ++k) {
    const int32_t l = entries[k].level;
    if (l <= level) continue;
    if (first < 0) first = k;
    if (l <= level + gained) last = k;
  }
  *start = first < 0 ? 0 : first;
  *count = last < 0 ? 0 : last - *start + 1;
}
QZ_NATIVE(0x1FB4B0, func_001fb4b0, "vpiiipp");

// The caller's array needs room for 8 ids, as the walk stops once 8 are stored. A skill listed in
// two entries is stored twice, since only skills the record already holds are filtered out.
void func_001fb1f0(DatSemblan* record, uint16_t* out, int32_t* count) {
  int32_t n = 0;
  for_each_new_skill(record, [&](int32_t, int16_t skill) {
    out[n++] = static_cast<uint16_t>(skill);
    return n < kSkillSlots;
  });
  *count = n;
}
QZ_NATIVE(0x1FB1F0, func_001fb1f0, "vppp");

int32_t func_001fc230(DatSemblan* record) {
  int32_t found = 0;
  // The assignment makes the comparison false, which ends the walk at the first new skill.
  for_each_new_skill(record, [&](int32_t, int16_t) { return (found = 1) == 0; });
  return found;
}
QZ_NATIVE(0x1FC230, func_001fc230, "ip");

int32_t func_001fc3c0(DatSemblan* record) {
  // Asked only after func_001fc230 found a skill; with none the answer is 0.
  int32_t level = 0;
  // Keeps the absolute level of the first new skill and stops there.
  for_each_new_skill(record, [&](int32_t l, int16_t) {
    level = l;
    return false;
  });
  return level;
}
QZ_NATIVE(0x1FC3C0, func_001fc3c0, "ip");

// Tries three sources in turn: the evolution rows of this Semblan, a random pick among Semblans of
// suitable level, and a fixed fallback list. Semblans already in the stock are passed over in all
// three.
uint16_t func_001fb560(int32_t semblanId) {
  const int32_t heroLevel = datLevelFromExp(static_cast<int32_t>(datGetExp(1)));
  const int32_t sourceLevel = stock_level(semblanId);
  const Owned owned = owned_ids();

  qzpf_printf("get shift id:%x\n", 0, semblanId);
  trace("check evo list");
  const EvoRows evo = evo_rows(kBrEvolutionListWord, semblanId);
  qzpf_printf("evo num : %d\n", 0, evo.count);
  for (int32_t k = 0; k < evo.count; ++k) {
    const auto row = guest_read<BrEvoRow>(evo.first + sizeof(BrEvoRow) * static_cast<uint32_t>(k));
    // Skipped before the draw, so an owned result uses up no random number.
    if (owned.has(row.result)) continue;
    const int32_t r = static_cast<int32_t>(draw() % 100u);
    qzpf_printf("id:%x\n", 0, row.result);
    qzpf_printf("r<p : %d<%d\n", 0, r, row.chance);
    // The roll is 0 to 99, so a chance of 30 hits on 0 to 29.
    if (r >= row.chance) {
      trace("through");
      continue;
    }
    trace("hit");
    const int32_t destLevel = base_level(row.result);
    qzpf_printf("lv_dest <= lv_player  : %d <= %d\n", 0, destLevel, heroLevel);
    if (destLevel <= heroLevel) {
      trace("hit");
      return row.result;
    }
    // A hit whose level is above the hero's ends the evolution stage; later rows are not tried and
    // the search below takes over.
    break;
  }
  trace("through");

  trace("search semblan");
  uint16_t candidates[256];
  int32_t k = 0;
  for (uint32_t id = 0; id < 256; ++id) {
    // Any one of these four flag bits keeps a Semblan out of the search.
    if (base_flags(id) & 0x1E) continue;
    const int32_t b = base_level(id);
    // The window runs from the source's level to 10 above it, cut off at the hero's level. Source
    // 12 with hero 20 allows 12 to 20; with hero 40 it allows 12 to 22.
    if (b < sourceLevel || b > sourceLevel + 10 || b > heroLevel || owned.has(id)) continue;
    candidates[k++] = static_cast<uint16_t>(id);
  }
  qzpf_printf("semblan num : %d\n", 0, k);
  if (k > 0) {
    trace("hit");
    trace("list dump");
    for (int32_t i = 0; i < k; ++i) qzpf_printf("[%d]%d\n", 0, i, candidates[i]);
    const int32_t pick = static_cast<int32_t>(draw() % static_cast<uint32_t>(k));
    qzpf_printf("rand : %d\n", 0, pick);
    return candidates[pick];
  }
  trace("through");

  // The first unowned id in list order is taken, without a draw. Owning all of them is reported
  // and gives 0.
  const GuestAddress fallback = table(kBrFallbackListWord);
  for (uint32_t i = 0; i < kBrFallbackCount; ++i) {
    const auto id = guest_read<uint16_t>(fallback + 2 * i);
    if (!owned.has(id)) return id;
  }
  Q_Assert(kSource, 361);
  return 0;
}
QZ_NATIVE(0x1FB560, func_001fb560, "ii");

// Rolls each item change row of the Semblan in order and takes the first hit. If none hits, it
// picks evenly among the level-item rows that cover the Semblan's stock level.
uint16_t func_001fba70(int32_t semblanId) {
  const EvoRows change = evo_rows(kBrItemChangeListWord, semblanId);
  qzpf_printf("dpeis num : %d\n", 0, change.count);
  for (int32_t k = 0; k < change.count; ++k) {
    const auto row = guest_read<BrEvoRow>(change.first + sizeof(BrEvoRow) * static_cast<uint32_t>(k));
    const int32_t r = static_cast<int32_t>(draw() % 100u);
    qzpf_printf("id:%x\n", 0, row.result);
    qzpf_printf("r<p : %d<%d\n", 0, r, row.chance);
    if (r < row.chance) {
      trace("hit");
      return row.result;
    }
    trace("through");
  }
  trace("through");

  const int32_t level = stock_level(semblanId);
  // The count and the pick below walk the same rows in the same order, so each index under n has a
  // row.
  const int32_t n = func_001fbca0(level);
  qzpf_printf("item num %d\n", 0, n);
  if (n == 0) {
    // No row covers the level: no draw (it needs a row), and no item.
    Q_Assert(kSource, 435);
    return 0;
  }
  const int32_t i = static_cast<int32_t>(draw() % static_cast<uint32_t>(n));
  qzpf_printf("rand %d\n", 0, i);
  const BrLevelItemRow* row = func_001fbd50(level, i);
  return row ? row->item : 0;
}
QZ_NATIVE(0x1FBA70, func_001fba70, "ii");

int32_t func_001fbca0(int32_t level) {
  int32_t n = 0;
  for_each_covering_row(level, [&](const BrLevelItemRow* row) {
    qzpf_printf("%d <= %d < %d\n", 0, row->lowest, level, row->bound);
    ++n;
    return true;
  });
  return n;
}
QZ_NATIVE(0x1FBCA0, func_001fbca0, "ii");

// Here n counts from 0 among the covering rows only. The result points into the guest table
// itself; it is null, after a report, when fewer rows cover the level.
BrLevelItemRow* func_001fbd50(int32_t level, int32_t n) {
  BrLevelItemRow* found = nullptr;
  int32_t seen = 0;
  for_each_covering_row(level, [&](BrLevelItemRow* row) {
    if (seen++ != n) return true;
    found = row;
    return false;
  });
  if (!found) Q_Assert(kSource, 499);
  return found;
}
QZ_NATIVE(0x1FBD50, func_001fbd50, "pii");

void func_001fc1f0() {
  DatSemblan* hero = datSemblanGetByPcId(1);
  // With no equipped Semblan (reported by the data store) there is nothing to give experience to.
  if (hero) datSemblanAddExp(hero, 24);
}
QZ_NATIVE(0x1FC1F0, func_001fc1f0, "v");

// ---- The field skirmish's strike ----

namespace {

// The kill experience's rates by the enemy's level less the member's Semblan level, -10..10.
constexpr float sPbLevelDiffRates[21] = {0.021f, 0.024f, 0.03f,  0.039f, 0.048f, 0.06f,  0.078f,
                                         0.096f, 0.12f,  0.15f,  0.3f,   0.36f,  0.396f, 0.435f,
                                         0.48f,  0.528f, 0.579f, 0.639f, 0.702f, 0.771f, 0.849f};
// A roll of 0 to 99 out of 500 succeeds, one strike in five.
constexpr uint32_t kStrikeRollRange = 500, kStrikeRollBelow = 100;
constexpr uint32_t kStatusDeadBits = 0x80000, kStatusClearedAtDeath = 0x80;

DatUnit* data_unit(GuestAddress a) { return a ? qz_guest_ptr<DatUnit>(a) : nullptr; }
bool is_enemy_unit(const DatUnit* u) { return (u->flags & kDatUnitEnemy) != 0; }

}  // namespace

// Scales the enemy's experience by the level difference, credits it to the member through
// brfAddFriendExperience and returns the same amount. Base 100 gives 30 at equal levels and 36
// when the enemy is one level higher.
int32_t func_001fc870(uint32_t member, uint32_t enemy) {
  DatUnit* m = data_unit(member);
  DatUnit* e = data_unit(enemy);
  if (!m || !e) return 0;  // Mend: no units, no experience.
  const int32_t id = static_cast<uint16_t>(m->charId);
  const uint32_t base = datCalcGetEnemyExperience(e);
  int32_t d = datCalcGetLevel(e) - datSemblanGetLevelByPcId(id);
  d = d < -10 ? -10 : d > 10 ? 10 : d;
  float x = static_cast<float>(base) * sPbLevelDiffRates[d + 10];
  // A kill is worth at least 1, even when the base is 0.
  if (x < 1.0f) x = 1.0f;
  const int32_t exp = qzpc_ee_ftoi(x);
  brfAddFriendExperience(id, exp);
  return exp;
}
QZ_NATIVE(0x1FC870, func_001fc870, "iii");

// Applies one strike to the target's HP and returns the experience earned, which is 0 unless a
// non-enemy attacker kills.
int32_t func_001fc590(uint32_t attacker, uint32_t target) {
  DatUnit* a = data_unit(attacker);
  DatUnit* t = data_unit(target);
  if (!a || !t) return 0;  // Mend: a strike needs both units.
  const int32_t damage = datCalcCalcDamage(datCalcGetAttackSkillId(a), a, t, 1, 1, 1, 0, 1);
  // Drawn for both sides, but with opposite effect: it cancels an enemy's strike and triples
  // anyone else's.
  const bool rolled = draw() % kStrikeRollRange < kStrikeRollBelow;
  const bool by_enemy = is_enemy_unit(a);
  int32_t value;
  if (by_enemy) {
    value = rolled ? 0 : qzpc_ee_ftoi(static_cast<float>(damage) * 0.5f);
  } else {
    // Converted to an integer before tripling, so the rolled value is an exact multiple of 3. A
    // damage of magnitude 40 becomes 60, or 180 when rolled; from an enemy it is 20 or 0.
    const int32_t t15 = qzpc_ee_ftoi(static_cast<float>(damage) * 1.5f);
    value = rolled ? 3 * t15 : t15;
  }
  datCalcAddHp(t, value);
  // Must follow the HP change, since it decides whether this strike killed.
  if (!datCalcIsDead(target, 0)) return 0;
  // Worked out before the target's status bits are changed below.
  const int32_t exp = by_enemy ? 0 : func_001fc870(attacker, target);
  datCalcClearBadStatus(t, kStatusClearedAtDeath);
  datCalcSetBadStatus(t, kStatusDeadBits);
  return exp;
}
QZ_NATIVE(0x1FC590, func_001fc590, "iii");
