// Battle tables of the data store's tests: zeroed tables laid out in the battle table arena and
// named by their slot words, with setters for the rows a test needs.
#pragma once
#include <cstring>
#include <initializer_list>

#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "platform/runtime/guest_memory.h"

namespace dat_test {

// Construction lays zeroed tables end to end from one fixed guest address and writes each table's
// start into its slot word. The setters then write rows straight into guest memory by id. They
// check no range, so an id outside a table lands in its neighbour. A second instance clears and
// reuses the same memory, and destruction leaves the slot words set.
struct SkillListEntry {
  uint8_t learnLevel;
  uint8_t kind;
  int16_t skill;
};

class SemblanTables {
 public:
  static constexpr GuestAddress kArena = 0x875D00;

  SemblanTables() {
    GuestAddress next = kArena;
    const auto take = [&next](GuestAddress word, uint32_t bytes) {
      const GuestAddress a = next;
      std::memset(qz_g2h(a), 0, bytes);
      qz_guest_write32(word, a);
      // Rounds up to the next 16-byte boundary: the 85 bytes of the 17 * 5 table take up 96.
      next = (a + bytes + 15) & ~15u;
      return a;
    };
    base_ = take(kDatSemblanBaseRowsWord, 256 * kDatSemblanBaseRowBytes);
    affinity_ = take(kDatSemblanAffinityRowsWord, 256 * 32);
    growth_ = take(kDatSemblanGrowthRowsWord, 256 * kDatSemblanGrowthRowBytes);
    party_ = take(kDatPartySemblanRowsWord, 32 * kDatPartySemblanRowBytes);
    exp_ = take(kDatPartyExpTableWord, 9 * 98 * 4);
    names_ = take(kDatSemblanNamesWord, 256 * kDatSemblanNameBytes);
    skills_ = take(kDatSkillRowsWord, 464 * 44);
    classes_ = take(kDatSkillClassRowsWord, 624 * 2);
    special_ = take(kDatSpecialIdRowsWord, 17 * 5);
    flags_ = take(kDatSemblanFlagRowsWord, 256 * 88);
    end_ = next;
  }

  GuestAddress end() const { return end_; }
  uint8_t* base_row(int id) { return at(base_ + kDatSemblanBaseRowBytes * id); }
  // A base row: flags byte, base level, natural stats and byte 9.
  void set_base(int id, uint8_t level, std::initializer_list<uint8_t> stats, uint8_t flags = 0, uint8_t byte9 = 0) {
    uint8_t* r = base_row(id);
    r[0] = flags;
    r[3] = level;
    int s = 0;
    // Stats start at byte 4, so five fit; a sixth would be overwritten by byte 9 below.
    for (uint8_t v : stats) r[4 + s++] = v;
    r[9] = byte9;
  }
  void set_affinity(int id, int attribute, int16_t packed) { put16(affinity_ + 32 * id + 2 * attribute, packed); }
  void set_growth(int id, std::initializer_list<uint8_t> weights, std::initializer_list<SkillListEntry> skills = {}) {
    const GuestAddress r = growth_ + kDatSemblanGrowthRowBytes * id;
    int s = 0;
    // Six weights fit before the skill list at byte 6.
    for (uint8_t w : weights) at(r)[s++] = w;
    put_skills(r + 6, skills);
  }
  void set_party(int id, uint16_t owner, std::initializer_list<SkillListEntry> skills = {}) {
    const GuestAddress r = party_row(id);
    put16(r, static_cast<int16_t>(owner));
    put_skills(r + 4, skills);
  }
  // Gains start at level 2, five bytes per level: level 3, stat 1 is byte 132 + 5 + 1 = 138. Level
  // 1 would fall into the skill list, which has room for 32 entries.
  void set_party_gain(int id, int level, int stat, uint8_t gain) { at(party_row(id) + 132 + 5 * (level - 2))[stat] = gain; }
  void set_party_exp(int character, int level, uint32_t total) {
    // Characters count from 2 and levels from 2 to 99, so character 3 at level 2 is entry 98.
    qz_guest_write32(exp_ + 4 * (98 * (character - 2) + (level - 2)), total);
  }
  // The copy includes the terminator, so a name longer than 16 characters spills into the next
  // row.
  void set_name(int id, const char* name) { std::strcpy(reinterpret_cast<char*>(at(names_ + 17 * id)), name); }
  uint8_t* skill_row(int skill) { return at(skills_ + 44 * skill); }
  uint8_t* class_row(int skill) { return at(classes_ + 2 * skill); }
  uint8_t* special_row(int id) { return at(special_ + 5 * (id - 447)); }
  void set_semblan_flags(int id, uint16_t flags) { std::memcpy(at(flags_ + 88 * id), &flags, 2); }

 private:
  static uint8_t* at(GuestAddress a) { return static_cast<uint8_t*>(qz_g2h(a)); }
  static void put16(GuestAddress a, int16_t v) { std::memcpy(at(a), &v, 2); }
  GuestAddress party_row(int id) const { return party_ + kDatPartySemblanRowBytes * (id - 192); }
  static void put_skills(GuestAddress a, std::initializer_list<SkillListEntry> skills) {
    // No end marker is written; the list ends at the zeroed bytes, and a shorter second list
    // leaves old entries behind it.
    for (const SkillListEntry& e : skills) {
      at(a)[0] = e.learnLevel;
      at(a)[1] = e.kind;
      put16(a + 2, e.skill);
      a += 4;
    }
  }
  GuestAddress base_, affinity_, growth_, party_, exp_, names_, skills_, classes_, special_, flags_, end_;
};

}  // namespace dat_test
