// Characters and party: unit records and their fields, levels and experience, social-stat
// levels, physical condition and fatigue, and the party line-up with its script commands.
#include <cstring>

#include "Kernel/process.h"
#include "Main/g_data_internal.h"
#include "platform/runtime/bindings.h"

namespace {

// The hero's id. Code below tests for it before any member lookup, because the hero's unit and
// equipment live outside the members array.
constexpr int32_t kHero = 1;
constexpr int kLevelMax = 99;
constexpr int32_t kFlagEventCondition = 2442;
constexpr uint16_t kStatPointLimit = 1000;

// Experience totals: entry L is the total needed for level L + 1. Entries 0, 1, 2, 19 and 98 are
// the game's; the others are a monotone curve through them (the game's own values are not known).
constexpr int32_t sPlayerExpThreshold[kLevelMax] = {
    0, 20, 47, 126, 254, 436, 680, 989, 1368,
    1822, 2354, 2968, 3667, 4455, 5335, 6309, 7381, 8554,
    9829, 11210, 13024, 15021, 17210, 19599, 22197, 25011, 28051,
    31324, 34838, 38603, 42626, 46916, 51480, 56327, 61466, 66903,
    72648, 78708, 85091, 91807, 98861, 106264, 114022, 122144, 130638,
    139511, 148772, 158429, 168489, 178960, 189851, 201170, 212923, 225120,
    237767, 250874, 264447, 278494, 293024, 308044, 323562, 339586, 356123,
    373181, 390769, 408893, 427562, 446783, 466564, 486913, 507838, 529346,
    551444, 574141, 597444, 621362, 645900, 671068, 696873, 723323, 750424,
    778185, 806614, 835718, 865504, 895980, 927155, 959034, 991627, 1024940,
    1058981, 1093758, 1129278, 1165549, 1202578, 1240373, 1278941, 1318290, 1358428,
};
constexpr int16_t academicLevelThreshold[6] = {0, 20, 80, 140, 200, 260};
constexpr int16_t courageLevelThreshold[6] = {0, 15, 30, 45, 60, 80};

// Looks at the low 16 bits of the id only, the same narrowing datGetUnit does, so both agree on
// who the hero is: 0x10001 counts as id 1.
bool is_hero(int32_t id) { return static_cast<int16_t>(id) == kHero; }

// The unit of a character; every field accessor goes through it and does nothing (reads 0)
// for an id without a record.
DatUnit* unit_of(int32_t id) { return datGetUnit(id); }

// Reads one field through a caller's lambda and widens it to 32 bits. A result of 0 can mean a
// stored zero or an id without a record; callers that must tell these apart need datGetUnit.
template <class F>
int32_t read_unit(int32_t id, F field) {
  const DatUnit* u = unit_of(id);
  return u ? static_cast<int32_t>(field(*u)) : 0;
}

// Points of a social stat: stored whatever their value; 1,000 or more is reported first.
void set_points(int32_t id, int32_t points, uint16_t DatUnit::*field, int line) {
  DatUnit* u = unit_of(id);
  if (!u) return;
  // The cast makes a negative value large, so -1 becomes 65535 and is reported as well. The store
  // below still takes place.
  if (static_cast<uint16_t>(points) >= kStatPointLimit) Q_Assert(dat::kSource, line);
  u->*field = static_cast<uint16_t>(points);
}

// Walks the thresholds from the highest down and returns the first one reached, as a level from 1
// to 6. With the academic table, 85 points fail 260, 200 and 140 but reach 80 at index 2, which
// gives level 3. Anything below the second entry is level 1, so entry 0 is never compared.
int32_t stat_level(const int16_t (&t)[6], int32_t points) {
  const auto p = static_cast<int16_t>(points);
  for (int i = 5; i > 0; --i)
    if (t[i] <= p) return i + 1;
  return 1;
}

// The one place where a condition changes, shared by datSetPhysicalCondition and the event path.
// It also keeps two aux data words per character in step: 15 + id and 25 + id, so 16 and 26 for
// the hero.
void set_condition(DatUnit* u, int32_t id, int32_t condition) {
  const uint16_t old = u->condition;
  const auto now = static_cast<uint16_t>(condition);
  // The aux words are written only on a real change. Setting the same condition again leaves them
  // as they are, so whatever they hold by then is not restarted.
  if (now != old) {
    const int32_t day = 15 + static_cast<int16_t>(id), second = 25 + static_cast<int16_t>(id);
    switch (now) {
      case 0: datSetAuxData(day, 0); break;
      case 2:
        datSetAuxData(day, 1);
        datSetAuxData(second, 0);
        break;
      case 3: datSetAuxData(day, 50); break;
      case 5: datSetAuxData(day, 60); break;
      default: break;
    }
  }
  // Leaving condition 3 puts the fatigue counter back to its old value. This relies on the
  // condition read at the top, so it has to stay apart from the store that follows.
  if (old == 3 && now != 3) u->fatigue = u->oldFatigue;
  u->condition = now;
}

// One unsigned comparison covers both ends: -1 becomes a huge number and fails just as 4 does.
// Equipment slots and party slots share this range.
bool slot_ok(int32_t slot) { return static_cast<uint32_t>(slot) < 4; }

int16_t* equipment_slot(int32_t id, int32_t slot) {
  if (!slot_ok(slot)) {
    dat::report("equipment slot %d of character %d is outside 0..3", slot, id);
    return nullptr;
  }
  if (is_hero(id)) return &datGameData().heroEquipIdx[slot];
  // This lookup is the range check for the member index used next. Without it an id such as 0
  // would index before the start of the array.
  if (!unit_of(id)) return nullptr;
  // A member's slots follow its unit (unit + 80).
  return &datGameData().members[static_cast<int16_t>(id) - 2].equipIdx[slot];
}

int16_t* party() { return datGameData().party; }

}  // namespace

// ---- Records ----

DatUnit* datGetUnit(int32_t id) {
  // Ids are 16-bit values in the game's data, so the upper half of the argument is dropped before
  // any test.
  const auto c = static_cast<int16_t>(id);
  if (c == kHero) return &datGameData().heroUnit;
  if (c > 10) Q_Assert(dat::kSource, 737);
  if (c < 2 || c > 11) {
    dat::report("character id %d has no unit record", c);
    return nullptr;
  }
  // Members start at id 2, so id 2 is members[0] and id 5 is members[3]. The pointer leads into
  // the live game data, and writes through it take effect at once.
  return &datGameData().members[c - 2].unit;
}

void datInitUnit(int32_t id) {
  DatUnit* u = unit_of(id);
  if (!u) return;
  // Clears the record only up to the academics field. The social-stat points from there on
  // survive, so this call does not give a completely blank unit.
  std::memset(u, 0, offsetof(DatUnit, academics));
  u->charId = static_cast<int16_t>(id);
  u->secondId = static_cast<int16_t>(id);
  u->aiTactic = 1;
}

// ---- Fields ----

int32_t datGetLevel(int32_t id) {
  DatUnit* u = unit_of(id);
  // The level comes from the outside calculation, not straight from the unit's field, and is cut
  // to one byte. An id without a record gives 0.
  return u ? dat::outside().calc_get_level(u) & 0xFF : 0;
}

// Only the hero's level can be set here. For another id the call reports and leaves the data
// unchanged.
void datSetLevel(int32_t id, int32_t level) {
  if (!is_hero(id)) {
    Q_Assert(dat::kSource, 770);
    return;
  }
  datGameData().heroUnit.level = static_cast<uint8_t>(level);
}

int32_t datGetHp(int32_t id) { return read_unit(id, [](const DatUnit& u) { return u.hp; }); }
// Stores the low 16 bits without comparing them with datGetMaxHp, so a caller that wants the
// maximum respected must clamp first.
void datSetHp(int32_t id, int32_t hp) {
  if (DatUnit* u = unit_of(id)) u->hp = static_cast<uint16_t>(hp);
}
int32_t datGetSp(int32_t id) { return read_unit(id, [](const DatUnit& u) { return u.sp; }); }
void datSetSp(int32_t id, int32_t sp) {
  if (DatUnit* u = unit_of(id)) u->sp = static_cast<uint16_t>(sp);
}

int32_t datGetMaxHp(int32_t id) {
  DatUnit* u = unit_of(id);
  return u ? dat::outside().calc_get_max_hp(u) & 0xFFFF : 0;
}
int32_t datGetMaxSp(int32_t id) {
  DatUnit* u = unit_of(id);
  return u ? dat::outside().calc_get_max_sp(u) & 0xFFFF : 0;
}

namespace {
// The base table's pair of the character at its current level: {max HP, max SP}.
const uint16_t* base_pair(int32_t id) {
  const auto c = static_cast<int16_t>(id);
  if (c < 0 || c > 10) {
    dat::report("character id %d has no base HP and SP", c);
    return nullptr;
  }
  const auto level = static_cast<GuestAddress>(datGetLevel(id));
  // A level's row is 44 bytes: eleven characters, ids 0 to 10, with two 16-bit words each. Level 5
  // and id 2 give the offset 220 + 8 = 228.
  return qz_guest_ptr<const uint16_t>(kDatBaseHpSpTable + 44 * level + 4 * static_cast<GuestAddress>(c));
}
}  // namespace

int32_t datGetBaseMaxHp(int32_t id) {
  const uint16_t* p = base_pair(id);
  return p ? p[0] : 0;
}
int32_t datGetBaseMaxSp(int32_t id) {
  const uint16_t* p = base_pair(id);
  return p ? p[1] : 0;
}

int32_t datGetAcademicPoint(int32_t id) { return read_unit(id, [](const DatUnit& u) { return u.academics; }); }
void datSetAcademicPoint(int32_t id, int32_t points) { set_points(id, points, &DatUnit::academics, 797); }
int32_t datGetCharmPoint(int32_t id) { return read_unit(id, [](const DatUnit& u) { return u.charm; }); }
void datSetCharmPoint(int32_t id, int32_t points) { set_points(id, points, &DatUnit::charm, 808); }
int32_t datGetCouragePoint(int32_t id) { return read_unit(id, [](const DatUnit& u) { return u.courage; }); }
void datSetCouragePoint(int32_t id, int32_t points) { set_points(id, points, &DatUnit::courage, 828); }

// The hero's total is kept in its unit, while another character's total comes from the semblan
// record found by character id. A missing record is reported and reads as 0.
uint32_t datGetExp(int32_t id) {
  if (is_hero(id)) return datGameData().heroUnit.exp;
  const DatSemblan* s = datSemblanGetByPcId(id);
  if (!s) {
    Q_Assert(dat::kSource, 622);
    return 0;
  }
  return datSemblanGetExp(s);
}

void datSetExp(int32_t id, uint32_t exp) {
  if (!is_hero(id)) {
    Q_Assert(dat::kSource, 858);
    return;
  }
  datGameData().heroUnit.exp = exp;
}

int32_t datGetPhysicalCondition(int32_t id) { return read_unit(id, [](const DatUnit& u) { return u.condition; }); }
void datSetPhysicalCondition(int32_t id, int32_t condition) {
  if (DatUnit* u = unit_of(id)) set_condition(u, id, condition);
}

int32_t datGetFatigueCounter(int32_t id) { return read_unit(id, [](const DatUnit& u) { return u.fatigue; }); }
void datSetFatigueCounter(int32_t id, int32_t n) {
  if (DatUnit* u = unit_of(id)) u->fatigue = static_cast<uint16_t>(n);
}
// Moves the counter by a signed 16-bit amount and keeps it between 0 and oldFatigue. With fatigue
// 8 and oldFatigue 10, a delta of 5 gives 13 and is stored as 10, while -9 is stored as 0. The sum
// is made in 32 bits so that a negative result can be seen before it is narrowed.
void datAddFatigueCounter(int32_t id, int32_t delta) {
  DatUnit* u = unit_of(id);
  if (!u) return;
  const int32_t now = u->fatigue + static_cast<int16_t>(delta);
  if (now < 0) u->fatigue = 0;
  else if (now > u->oldFatigue) u->fatigue = u->oldFatigue;
  else u->fatigue = static_cast<uint16_t>(now);
}
int32_t datGetOldFatigueCounter(int32_t id) { return read_unit(id, [](const DatUnit& u) { return u.oldFatigue; }); }
void datSetOldFatigueCounter(int32_t id, int32_t n) {
  if (DatUnit* u = unit_of(id)) u->oldFatigue = static_cast<uint16_t>(n);
}

uint32_t datGetBadStatusNoDown(int32_t id) {
  DatUnit* u = unit_of(id);
  return u ? dat::outside().calc_get_bad_status_no_down(u) : 0;
}
void datSetBadStatus(int32_t id, uint32_t bits) {
  if (DatUnit* u = unit_of(id)) dat::outside().calc_set_bad_status(u, bits);
}
void datClearBadStatus(int32_t id, uint32_t bits) {
  if (DatUnit* u = unit_of(id)) dat::outside().calc_clear_bad_status(u, bits);
}

int32_t datGetEquipmentIdx(int32_t id, int32_t slot) {
  const int16_t* s = equipment_slot(id, slot);
  // The index is returned unsigned, so a stored -1 and a slot that cannot be read both come back
  // as 0xFFFF.
  return s ? static_cast<uint16_t>(*s) : 0xFFFF;
}
void datSetEquipmentIdx(int32_t id, int32_t slot, int32_t index) {
  if (int16_t* s = equipment_slot(id, slot)) *s = static_cast<int16_t>(index);
}

int32_t datGetAiTactic(int32_t id) {
  return read_unit(id, [](const DatUnit& u) { return static_cast<int8_t>(u.aiTactic); });
}
void datSetAiTactic(int32_t id, int32_t tactic) {
  DatUnit* u = unit_of(id);
  if (!u) return;
  // A tactic of 11 or more is reported but its low byte is stored all the same. datGetAiTactic
  // reads that byte back with its sign.
  if (static_cast<int16_t>(tactic) >= 11) Q_Assert(dat::kSource, 999);
  u->aiTactic = static_cast<uint8_t>(tactic);
}

// ---- Levels and experience ----

int32_t datLevelFromExp(int32_t exp) {
  for (int i = 0; i < kLevelMax; ++i)
    if (sPlayerExpThreshold[i] > exp) return i;
  return kLevelMax;
}

int32_t datGetExpUntilNextLevel(int32_t id) {
  const auto exp = static_cast<int32_t>(datGetExp(id));
  const int32_t level = datLevelFromExp(exp);
  // At level 99 there is no further entry to read, so the answer is 0.
  if (level >= kLevelMax) return 0;
  // A negative total gives level 0: the next level's total is still entry 0.
  return sPlayerExpThreshold[level < 0 ? 0 : level] - exp;
}

int32_t datDidCharacterLevelUp(int32_t id, int32_t gain) {
  if (!is_hero(id)) {
    Q_Assert(dat::kSource, 901);
    return 0;
  }
  DatUnit& hero = datGameData().heroUnit;
  // The gain is added for good, not just tried out, so calling this twice for one reward counts it
  // twice.
  hero.exp += static_cast<uint32_t>(gain);
  // Compares the level due for the new total with the stored one, which stays unchanged. Until
  // datSetLevel brings it up to date, later calls keep returning 1.
  return datLevelFromExp(static_cast<int32_t>(hero.exp)) != hero.level ? 1 : 0;
}

int32_t datGetAcademicLevel(int32_t points) { return stat_level(academicLevelThreshold, points); }
int32_t datGetCharmLevel(int32_t points) { return stat_level(courageLevelThreshold, points); }
int32_t datGetCourageLevel(int32_t points) { return stat_level(courageLevelThreshold, points); }

// ---- Party line-up ----

int32_t datGetPartyId(int32_t slot) { return slot_ok(slot) ? static_cast<uint16_t>(party()[slot]) : 0; }
void datSetPartyId(int32_t slot, int32_t id) {
  if (slot_ok(slot)) party()[slot] = static_cast<int16_t>(id);
}

// Adds the character given as script parameter 1 to the first three places. One already there
// changes nothing; otherwise the first zero place is used, and with none free the third is
// replaced. So {2, 3, 0} plus 5 becomes {2, 3, 5}, and adding 7 then gives {2, 3, 7}.
int32_t func_0016ea80() {
  const auto c = static_cast<int16_t>(dat::outside().get_int_para(1));
  int16_t* p = party();
  if (p[2] == c || p[1] == c || p[0] == c) return 1;
  for (int i = 0; i < 3; ++i) {
    if (p[i] == 0) {
      p[i] = c;
      return 1;
    }
  }
  p[2] = c;
  return 1;
}
QZ_NATIVE(0x16EA80, func_0016ea80, "i");

int32_t datScrCmd_CLEAR_PARTY_ID() {
  const int32_t slot = dat::outside().get_int_para(0);
  // Mend: the slot comes from the script file; one outside 0..3 would write past the line-up.
  if (!slot_ok(slot)) {
    dat::report("CLEAR_PARTY_ID: slot %d is outside 0..3; nothing cleared", slot);
    return 1;
  }
  // Leaves a gap at this place; the later entries do not move up, unlike in func_0016ecd0.
  party()[slot] = 0;
  return 1;
}

int32_t datScrCmd_GET_PARTY_ID() {
  const int32_t slot = dat::outside().get_int_para(0);
  // Mend: as above, a slot outside 0..3 reads as 0 instead of past the line-up.
  if (!slot_ok(slot)) dat::report("GET_PARTY_ID: slot %d is outside 0..3; read as 0", slot);
  dat::outside().set_int_return(slot_ok(slot) ? party()[slot] : 0);
  return 1;
}

// Takes the character given as script parameter 0 out of the line-up and closes the first gap. {2,
// 3, 5, 0} without 3 is first {2, 0, 5, 0} and then {2, 5, 0, 0}.
int32_t func_0016ecd0() {
  const auto c = static_cast<int16_t>(dat::outside().get_int_para(0));
  int16_t* p = party();
  for (int i = 0; i < 4; ++i) {
    if (p[i] == c) {
      p[i] = 0;
      break;
    }
  }
  for (int i = 0; i < 3; ++i) {
    // This pass looks for any zero place, not just the one cleared above, so it also closes an
    // older gap when the character was not in the party.
    if (p[i] != 0) continue;
    for (int k = i; k < 3; ++k) p[k] = p[k + 1];
    break;
  }
  return 1;
}
QZ_NATIVE(0x16ECD0, func_0016ecd0, "i");

// There is a single saved line-up, so a second save replaces the first. RESTORE_PARTY copies it
// back whole and leaves the saved copy in place.
int32_t datScrCmd_SAVE_PARTY() {
  std::memcpy(qz_g2h(kDatSavedPartyWord), party(), sizeof datGameData().party);
  return 1;
}

int32_t datScrCmd_RESTORE_PARTY() {
  std::memcpy(party(), qz_g2h(kDatSavedPartyWord), sizeof datGameData().party);
  return 1;
}

// The party commands' slots in the script command table (133 and 213 are bound by address).
QZ_PATCH(0x7B96E0, datScrCmd_CLEAR_PARTY_ID, "i");
QZ_PATCH(0x7B9950, datScrCmd_GET_PARTY_ID, "i");
QZ_PATCH(0x7B9CE0, datScrCmd_SAVE_PARTY, "i");
QZ_PATCH(0x7B9CE8, datScrCmd_RESTORE_PARTY, "i");

// ---- Physical condition by events ----

void FUN_00172820(int32_t condition) {
  // The flag is raised on every call, even when the condition is the one the hero already has.
  // FUN_00172860 reads it back.
  datSetFlag(kFlagEventCondition, 1);
  set_condition(&datGameData().heroUnit, kHero, condition);
}
QZ_NATIVE(0x172820, FUN_00172820, "vi");

int32_t FUN_00172860() { return datGetFlag(kFlagEventCondition); }
QZ_NATIVE(0x172860, FUN_00172860, "i");
