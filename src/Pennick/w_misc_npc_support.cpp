// The followers' support choices: the curer, the poisoned and the fallen team-mate, the reviver,
// the cure and revive skills, the bad status count and the injured count near a unit.
#include "Pennick/w_misc_npc_support.h"

#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_fldSight.h"
#include "Pennick/w_stparts_npc_support_calls.h"
#include "Pennick/w_stparts_npc_think.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr int kFollowerCount = 3;
constexpr int kSkillSlots = 8;
constexpr float kNear = 500.0f;
constexpr int32_t kHeroCharacter = 1;
// The bad statuses that count: every bit of 0x01 to 0x80 but 0x10.
constexpr uint32_t kCountedBadStatuses = 0x01 | 0x02 | 0x04 | 0x08 | 0x20 | 0x40 | 0x80;

const NpcSupportCalls& c() { return npc_support_calls(); }

GuestAddress row_address(int32_t member) {
  const FldUnit* row = fld_party_row(member);
  return row ? qz_h2g(row) : 0;
}
bool present(int32_t member) {
  const FldUnit* row = fld_party_row(member);
  return row && row->genus && row->sceneRes;
}
bool near(int32_t a, int32_t b) { return Q_FldEvent_AreUnitsWithinDist(row_address(a), row_address(b), kNear) != 0; }
uint8_t mode_of(int32_t member) { return W_UnitRowMode(row_address(member)); }
uint32_t status_of(int32_t member) { return c().bad_status(npc_member_character(member)); }

// The eight skills of a member's Semblan; a character without one has none.
template <class F>
void each_skill(int32_t member, F f) {
  // Mend: a character without a Semblan has no skills instead of a read through a null record.
  const int16_t* skills = c().skills(npc_member_character(member));
  if (!skills) return;
  for (int k = 0; k < kSkillSlots; ++k) f(skills[k]);
}
bool usable(int32_t member, int16_t skill) { return c().skill_usability(npc_member_character(member), skill) == 0; }

// The reviver by one skill: the present follower other than `fallen`, within 500 of it, that can
// use the skill now and has the most SP (the first on equal SP).
int32_t find_reviver(int32_t fallen, int16_t skill) {
  int32_t best = 0, answer = 0;
  for (int32_t i = 1; i <= kFollowerCount; ++i) {
    if (i == fallen || !present(i) || !near(i, fallen)) continue;
    each_skill(i, [&](int16_t s) {
      if (s != skill || !usable(i, skill)) return;
      const int32_t sp = c().get_sp(npc_member_character(i));
      if (sp > best) {
        answer = i;
        best = sp;
      }
    });
  }
  return answer;
}

// Below the maximum HP (the maximum taken at 100 per cent).
bool injured(int32_t hp, int32_t maxHp) { return hp < maxHp * 100 / 100; }

}  // namespace

int32_t npc_member_character(int32_t member) {
  if (member == 0) return kHeroCharacter;
  const FldUnit* row = fld_party_row(member);
  return row ? row->charId : 0;
}

int32_t W_Misc_FindBestStatusCureMember() {
  int32_t best = 0, answer = -1;
  for (int32_t m = 1; m <= kFollowerCount; ++m) {
    if (!present(m) || mode_of(m) != kNpcFollow) continue;
    each_skill(m, [&](int16_t s) {
      if (s != kSkillCurePoison && s != kSkillCureStatus) return;
      const int32_t sp = c().get_sp(npc_member_character(m));
      if (sp > best) {
        answer = m;
        best = sp;
      }
    });
  }
  return answer;
}

int32_t W_Misc_FindPoisonedMemberNear(int32_t member) {
  if (member != 0 && present(0) && (status_of(0) & kBadStatusPoison) && near(0, member)) return 0;
  for (int32_t m = 1; m <= kFollowerCount; ++m) {
    if (m == member || !present(m) || mode_of(m) != kNpcFollow) continue;
    if ((status_of(m) & kBadStatusPoison) && near(m, member)) return m;
  }
  return -1;
}

int32_t W_FindNearbyFoe(int32_t member) {
  for (int32_t m = 1; m <= kFollowerCount; ++m)
    if (m != member && present(m) && mode_of(m) == kNpcIdle && near(m, member)) return m;
  return 0;
}

int32_t W_Misc_FindDaruroruruUser(int32_t member) { return find_reviver(member, kSkillDaruroruru); }
int32_t W_Misc_FindDozudiUser(int32_t member) { return find_reviver(member, kSkillDozudi); }

int16_t W_Misc_ChooseFollowerCureSkill(int32_t user, int32_t target) {
  const uint32_t status = status_of(target);
  const int32_t count = W_Misc_CountMemberBadStatuses(target);
  int16_t answer = kNoSkill;
  bool done = false;
  each_skill(user, [&](int16_t s) {
    if (done) return;
    if (s == kSkillCureStatus) {
      if (status != 0 && usable(user, s)) {
        answer = s;
        if (count > 1) done = true;
      }
    } else if (s == kSkillCurePoison) {
      if (status == kBadStatusPoison && usable(user, s)) {
        answer = s;
        done = true;
      } else if (count >= 1 && (status & kBadStatusPoison) && usable(user, s)) {
        answer = s;
      }
    }
  });
  return answer;
}

int32_t W_Misc_CountMemberBadStatuses(int32_t member) {
  return __builtin_popcount(status_of(member) & kCountedBadStatuses);
}

int16_t W_Misc_ChooseFollowerReviveSkill(int32_t user, int32_t) {
  int16_t answer = kNoSkill;
  bool done = false;
  each_skill(user, [&](int16_t s) {
    if (done) return;
    if (s == kSkillDaruroruru && usable(user, s)) {
      answer = s;
      done = true;
    } else if (s == kSkillDozudi && usable(user, s)) {
      answer = s;
    }
  });
  return answer;
}

int32_t FUN_00435440(int32_t unit) {
  int32_t count = 0;
  if (injured(c().get_hp(kHeroCharacter), c().max_hp(kHeroCharacter)) && near(0, unit)) ++count;
  for (int32_t m = 1; m <= kFollowerCount; ++m) {
    if (!present(m)) continue;
    if (injured(FUN_0043c910(m), c().max_hp(npc_member_character(m))) && near(m, unit)) ++count;
  }
  return count;
}
QZ_NATIVE(0x435440, FUN_00435440, "ii");
