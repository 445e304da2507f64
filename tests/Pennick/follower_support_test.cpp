// The followers' support choices (curer, poisoned and fallen team-mates, revivers, cure and revive
// skills, the bad status count, the injured count) and their report requests and cure and revive
// actions (the every-second-call counter, the busy test, the 2400-unit sound rule, the revival
// effect point, costs, the recorded action), over planted party rows with real controllers,
// distances and think tasks; the data store, sound, effect queue, panel and models are a recorder.
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_mover.h"
#include "Pennick/w_misc_npc_support.h"
#include "Pennick/w_stparts_npc_report.h"
#include "Pennick/w_stparts_npc_support_calls.h"
#include "Pennick/w_stparts_npc_think.h"

namespace field_test {
namespace {

constexpr GuestAddress kDelayTask = 0x1F71000, kPanelTask = 0x1F71100;

struct Party {
  std::map<int32_t, std::array<int16_t, 8>> skills;  // by character
  std::set<std::pair<int32_t, int32_t>> unusable;    // character, skill
  std::map<int32_t, uint32_t> status;
  std::map<int32_t, int32_t> sp, hp, maxHp;
  std::map<int32_t, int32_t> costType, cost;  // by skill
  std::map<GuestAddress, std::array<float, 3>> helper;
  std::set<GuestAddress> defeated;
  std::vector<std::string> lines;
};
Party& pt() {
  static Party p;
  return p;
}
void say(const std::string& s) { pt().lines.push_back(s); }
std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
int32_t at(const std::map<int32_t, int32_t>& m, int32_t k) {
  auto it = m.find(k);
  return it == m.end() ? 0 : it->second;
}

const NpcSupportCalls& party_calls() {
  static const NpcSupportCalls calls = {
      [](int32_t ch) -> const int16_t* {
        auto it = pt().skills.find(ch);
        return it == pt().skills.end() ? nullptr : it->second.data();
      },
      [](int32_t ch, int32_t skill) { return pt().unusable.count({ch, skill}) ? 1 : 0; },
      [](int32_t ch) {
        auto it = pt().status.find(ch);
        return it == pt().status.end() ? 0u : it->second;
      },
      [](int32_t ch) { return at(pt().sp, ch); },
      [](int32_t ch, int32_t v) {
        say("sp " + num(ch) + " " + num(v));
        pt().sp[ch] = v;
      },
      [](int32_t ch) { return at(pt().hp, ch); },
      [](int32_t ch, int32_t v) {
        say("hp " + num(ch) + " " + num(v));
        pt().hp[ch] = v;
      },
      [](int32_t ch) { return at(pt().maxHp, ch); },
      [](int32_t u, int32_t t, int32_t s, int32_t extra) {
        say("apply " + num(u) + " " + num(t) + " " + num(s) + " " + num(extra));
        return 1;
      },
      [](int32_t, int32_t s) { return at(pt().costType, s); },
      [](int32_t, int32_t s) { return at(pt().cost, s); },
      [](int32_t slot, int32_t ch, int32_t set, int32_t n) {
        say("sound " + num(slot) + " " + num(ch) + " " + num(set) + " " + num(n));
      },
      [](GuestAddress delay, int32_t slot, const float* p, int32_t cue, int32_t par) {
        say("effect " + num(delay == kDelayTask) + " " + num(slot) + " " + num(p[0]) + " " + num(p[1]) + " " +
            num(p[2]) + " " + num(cue) + " " + num(par));
      },
      [](KwlnTask* panel, int32_t ch, int32_t mode) {
        say("panel " + num(panel && qz_h2g(panel) == kPanelTask) + " " + num(ch) + " " + num(mode));
      },
      [](GuestAddress model, uint16_t helper, float* out) {
        auto it = pt().helper.find(model);
        if (helper != 2 || it == pt().helper.end()) return 0;
        std::memcpy(out, it->second.data(), 12);
        return 1;
      },
      [](GuestAddress model, int32_t id, int32_t blend, int32_t loop) {
        int member = -1;
        for (int m = 0; m < 4; ++m)
          if (model && model == fld_party_row(m)->model) member = m;
        say("anim " + num(member) + " " + num(id) + " " + num(blend) + " " + num(loop));
      },
      [](int32_t ch) { return 100 + ch; },
      [](GuestAddress genus) { return pt().defeated.count(genus) ? 1 : 0; },
  };
  return calls;
}

// Follower m's character is 10 + m; the hero's is 1.
int32_t ch(int m) { return m == 0 ? 1 : 10 + m; }

class FollowerSupport : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    pt() = Party{};
    W_Misc_UseNpcSupportCalls(&party_calls());
    fld_state()->eplDelayTask = kDelayTask;
  }
  void TearDown() override {
    W_Misc_UseNpcSupportCalls(nullptr);
    FieldUnits::TearDown();
  }

  // Party row m on the field at (x, z) with its controller, a mover and (followers) a think task.
  void unit(int m, float x, float z, uint16_t unitHp = 50) {
    FldUnit* row = fld_party_row(m);
    const GuestAddress datUnit = zeroed(80);
    *qz_guest_ptr<uint16_t>(datUnit + 8) = unitHp;
    row->genus = zeroed(12);
    qz_guest_write32(row->genus + 4, datUnit);
    row->sceneRes = unit_res(kResModelChar, static_cast<uint32_t>(m), x, 0, z, &row->model);
    row->charId = static_cast<uint16_t>(ch(m));
    run([&] {
      KwlnTask* ctl = Q_FldFrame_CreateCtlTask(nullptr, static_cast<int32_t>(kResModelChar << 10 | m), 0, 30.0f);
      qz_guest_write32(row->sceneRes + scene_res::kCharCtlTask, qz_h2g(ctl));
      if (m == 0) return;
      row->moverTask = qz_h2g(Q_FldFrame_CreateCollisMoverTask(nullptr, row->sceneRes));
      row->thinkTask = qz_h2g(W_Misc_CreateNpcThinkProcTask(nullptr, m, qz_h2g(row)));
    });
  }
  static NpcThink* w(int m) { return npc_think_of_member(m); }
  static KwlnTask* task(int m) { return qz_guest_ptr<KwlnTask>(fld_party_row(m)->thinkTask); }
  static void skills(int m, std::array<int16_t, 8> s) { pt().skills[ch(m)] = s; }
  template <class F>
  static auto ask(F f) {
    decltype(f()) r{};
    run([&] { r = f(); });
    return r;
  }
  static void act(const std::function<void()>& f) {
    pt().lines.clear();
    run(f);
  }
  static std::vector<std::string> lines() { return pt().lines; }
};

TEST_F(FollowerSupport, TheCurerIsTheFollowingMemberWithACureSkillAndTheMostSp) {
  struct Case {
    uint8_t mode[3];
    int32_t sp[3];
    bool cureSkill[3];
    int32_t answer;
  };
  for (const Case& k : {
           Case{{1, 1, 1}, {10, 30, 20}, {true, true, true}, 2},
           Case{{1, 2, 5}, {10, 30, 20}, {true, true, true}, 1},    // exploring and fighting members ignored
           Case{{1, 1, 1}, {0, 0, 0}, {true, true, true}, -1},      // 0 SP never qualifies
           Case{{1, 1, 1}, {20, 20, 5}, {true, true, true}, 1},     // equal SP: the earlier stays
           Case{{1, 1, 1}, {10, 30, 20}, {true, false, true}, 3},   // no cure skill
           Case{{6, 1, 1}, {90, 0, 1}, {true, true, false}, -1},
       }) {
    clear_field_globals();
    pt() = Party{};
    fld_state()->eplDelayTask = kDelayTask;
    unit(0, 0, 0);
    for (int m = 1; m <= 3; ++m) {
      unit(m, 100.0f * m, 0);
      w(m)->mode = k.mode[m - 1];
      pt().sp[ch(m)] = k.sp[m - 1];
      skills(m, {1, 2, static_cast<int16_t>(k.cureSkill[m - 1] ? (m == 2 ? 202 : 203) : 204), 0, 0, 0, 0, 0});
    }
    EXPECT_EQ(ask([] { return W_Misc_FindBestStatusCureMember(); }), k.answer);
  }
  // An absent row is skipped.
  fld_party_row(3)->sceneRes = 0;
  pt().sp[ch(3)] = 99;
  w(3)->mode = 1;
  EXPECT_EQ(ask([] { return W_Misc_FindBestStatusCureMember(); }), -1);
}

TEST_F(FollowerSupport, PoisonedAndFallenTeamMatesAreLookedForWithin500) {
  unit(0, 0, 0);
  unit(1, 300, 0);
  unit(2, 300, 400);  // 400 from member 1, 500 from the hero
  unit(3, 800, 0);    // 500 from member 1
  for (int m = 1; m <= 3; ++m) w(m)->mode = 1;
  // Nobody poisoned.
  EXPECT_EQ(ask([] { return W_Misc_FindPoisonedMemberNear(1); }), -1);
  // The hero first (not for itself), then members 1 to 3, each only within 500 and, for followers,
  // only while following.
  pt().status[ch(0)] = 0x80;
  pt().status[ch(2)] = 0x81;
  pt().status[ch(3)] = 0x80;
  EXPECT_EQ(ask([] { return W_Misc_FindPoisonedMemberNear(1); }), 0);
  EXPECT_EQ(ask([] { return W_Misc_FindPoisonedMemberNear(0); }), -1);  // member 2 lies at 500: outside
  EXPECT_EQ(ask([] { return W_Misc_FindPoisonedMemberNear(2); }), -1);  // the hero at 500, member 3 at 640
  pt().status[ch(0)] = 0x01;
  EXPECT_EQ(ask([] { return W_Misc_FindPoisonedMemberNear(1); }), 2);
  w(2)->mode = 2;
  EXPECT_EQ(ask([] { return W_Misc_FindPoisonedMemberNear(1); }), -1);  // member 3 lies at 500
  pt().status[ch(1)] = 0x80;
  EXPECT_EQ(ask([] { return W_Misc_FindPoisonedMemberNear(2); }), 1);

  // Fallen: an idle follower other than the asker within 500; none answers 0.
  EXPECT_EQ(ask([] { return W_FindNearbyFoe(1); }), 0);
  w(3)->mode = 6;
  EXPECT_EQ(ask([] { return W_FindNearbyFoe(1); }), 0);  // at 500 exactly
  EXPECT_EQ(ask([] { return W_FindNearbyFoe(2); }), 0);
  w(2)->mode = 6;
  EXPECT_EQ(ask([] { return W_FindNearbyFoe(1); }), 2);
  EXPECT_EQ(ask([] { return W_FindNearbyFoe(2); }), 0);  // itself is skipped; member 3 is 640 away
}

TEST_F(FollowerSupport, TheReviverIsTheNearMemberThatCanUseTheSkillNowWithTheMostSp) {
  unit(0, 0, 0);
  unit(1, 0, 0);
  unit(2, 300, 0);
  unit(3, 0, 499);
  skills(1, {205, 0, 0, 0, 0, 0, 0, 0});
  skills(2, {1, 204, 2, 205, 0, 0, 0, 0});
  skills(3, {204, 0, 0, 0, 0, 0, 0, 0});
  pt().sp[ch(1)] = 5;
  pt().sp[ch(2)] = 40;
  pt().sp[ch(3)] = 90;
  EXPECT_EQ(ask([] { return W_Misc_FindDaruroruruUser(1); }), 2);   // the fallen one never revives itself
  EXPECT_EQ(ask([] { return W_Misc_FindDaruroruruUser(3); }), 1);   // member 2 is 583 from member 3
  EXPECT_EQ(ask([] { return W_Misc_FindDozudiUser(1); }), 3);
  EXPECT_EQ(ask([] { return W_Misc_FindDozudiUser(2); }), 0);       // member 3 is too far
  pt().unusable.insert({ch(2), 205});
  EXPECT_EQ(ask([] { return W_Misc_FindDaruroruruUser(3); }), 1);
  EXPECT_EQ(ask([] { return W_Misc_FindDaruroruruUser(1); }), 0);
  pt().sp[ch(3)] = 40;
  pt().sp[ch(2)] = 40;
  EXPECT_EQ(ask([] { return W_Misc_FindDozudiUser(1); }), 2);  // equal SP: the earlier member
  pt().sp[ch(2)] = 0;
  pt().sp[ch(3)] = 0;
  EXPECT_EQ(ask([] { return W_Misc_FindDozudiUser(1); }), 0);  // 0 SP never qualifies
  pt().skills.erase(ch(2));                                     // no Semblan: no skills
  pt().sp[ch(2)] = 40;
  EXPECT_EQ(ask([] { return W_Misc_FindDozudiUser(1); }), 0);
}

TEST_F(FollowerSupport, CureAndReviveSkillChoices) {
  unit(0, 0, 0);
  unit(1, 0, 0);
  struct Cure {
    std::array<int16_t, 8> skills;
    uint32_t status;
    std::set<int32_t> unusable;
    int16_t answer;
  };
  for (const Cure& k : {
           Cure{{203, 202, 0, 0, 0, 0, 0, 0}, 0x80, {}, 202},     // poison alone: 202 even after 203
           Cure{{203, 202, 0, 0, 0, 0, 0, 0}, 0x81, {}, 203},     // two statuses: 203 at once
           Cure{{202, 203, 0, 0, 0, 0, 0, 0}, 0x81, {}, 203},     // 202 remembered, 203 answered at once
           Cure{{203, 0, 0, 0, 0, 0, 0, 0}, 0x10, {}, 203},       // 0x10 counts 0 but is a bad status
           Cure{{203, 202, 0, 0, 0, 0, 0, 0}, 0x10, {}, 203},     // 202 needs a counted status with poison
           Cure{{203, 202, 0, 0, 0, 0, 0, 0}, 0x90, {}, 202},     // poison and 0x10: 202 remembered last
           Cure{{202, 0, 0, 0, 0, 0, 0, 0}, 0x01, {}, -1},        // 202 only cures poison
           Cure{{203, 202, 0, 0, 0, 0, 0, 0}, 0x00, {}, -1},      // nothing to cure
           Cure{{203, 202, 0, 0, 0, 0, 0, 0}, 0x80, {202}, 203},  // 202 not usable now
           Cure{{203, 202, 0, 0, 0, 0, 0, 0}, 0x81, {203}, 202},
           Cure{{1, 2, 3, 4, 5, 6, 7, 8}, 0x81, {}, -1},
       }) {
    pt().unusable.clear();
    skills(1, k.skills);
    for (int32_t s : k.unusable) pt().unusable.insert({ch(1), s});
    pt().status[ch(0)] = k.status;
    EXPECT_EQ(ask([] { return W_Misc_ChooseFollowerCureSkill(1, 0); }), k.answer) << std::hex << k.status;
  }
  for (auto [status, count] : std::vector<std::pair<uint32_t, int32_t>>{
           {0x00, 0}, {0x10, 0}, {0x80, 1}, {0xFF, 7}, {0xEF, 7}, {0x80011, 1}, {0x24, 2}}) {
    pt().status[ch(1)] = status;
    EXPECT_EQ(ask([] { return W_Misc_CountMemberBadStatuses(1); }), count) << std::hex << status;
  }
  struct Revive {
    std::array<int16_t, 8> skills;
    std::set<int32_t> unusable;
    int16_t answer;
  };
  for (const Revive& k : {
           Revive{{204, 205, 0, 0, 0, 0, 0, 0}, {}, 205},  // Daruroruru before Dozudi whatever the order
           Revive{{205, 204, 0, 0, 0, 0, 0, 0}, {}, 205},
           Revive{{1, 204, 0, 0, 0, 0, 0, 0}, {}, 204},
           Revive{{204, 205, 0, 0, 0, 0, 0, 0}, {205}, 204},
           Revive{{204, 205, 0, 0, 0, 0, 0, 0}, {204, 205}, -1},
           Revive{{203, 202, 0, 0, 0, 0, 0, 0}, {}, -1},
       }) {
    pt().unusable.clear();
    skills(1, k.skills);
    for (int32_t s : k.unusable) pt().unusable.insert({ch(1), s});
    EXPECT_EQ(ask([] { return W_Misc_ChooseFollowerReviveSkill(1, 2); }), k.answer);
  }
}

TEST_F(FollowerSupport, TheInjuredCountTakesMembersBelowTheirMaximumWithin500) {
  unit(0, 0, 0);
  unit(1, 300, 0, 40);
  unit(2, 700, 0, 10);  // 400 from member 1, 700 from the hero
  unit(3, 300, 300, 60);
  pt().hp[1] = 80;
  for (int m = 0; m <= 3; ++m) pt().maxHp[ch(m)] = 60;
  pt().maxHp[1] = 100;
  EXPECT_EQ(ask([] { return FUN_00435440(1); }), 3);  // the hero, itself, member 2; member 3 is full
  EXPECT_EQ(ask([] { return FUN_00435440(0); }), 2);  // itself and member 1
  EXPECT_EQ(ask([] { return FUN_00435440(2); }), 2);  // itself and member 1 (the hero lies 700 away)
  pt().hp[1] = 100;
  EXPECT_EQ(ask([] { return FUN_00435440(0); }), 1);
  fld_party_row(2)->sceneRes = 0;  // absent
  EXPECT_EQ(ask([] { return FUN_00435440(1); }), 1);
}

TEST_F(FollowerSupport, EachReportRequestMarksItsNumber) {
  unit(0, 0, 0);
  unit(2, 100, 0);
  void (*const requests[])(int32_t) = {W_StParts_RequestReportEndGather,  W_StParts_RequestReportFindStair,
                                       W_StParts_RequestReportFindEscape, W_StParts_RequestReportTired,
                                       W_StParts_RequestReportFindDeath,  W_StParts_RequestReportStartBattle,
                                       W_StParts_RequestReportCatchCold,  W_StParts_RequestReportOpenBox};
  for (int number = 0; number < 8; ++number) {
    w(2)->reportRequested = 0;
    w(2)->reportState = 1;
    run([&] { requests[number](2); });
    EXPECT_EQ(w(2)->reportNumber, number);
    EXPECT_EQ(w(2)->reportRequested, 1);
    EXPECT_EQ(w(2)->reportState, 0);
  }
  run([&] { W_StParts_RequestReportTired(1); });  // no think task: nothing happens
  EXPECT_EQ(w(2)->reportNumber, 7);
}

TEST_F(FollowerSupport, CuresActOnEverySecondCallAndMarkTheTarget) {
  unit(0, 0, 0);
  unit(1, 1000, 0);
  unit(2, 0, 2400);  // at 2400 exactly: far from the hero
  skills(1, {203, 202, 0, 0, 0, 0, 0, 0});
  pt().sp[ch(1)] = 30;
  pt().costType[202] = 2;
  pt().cost[202] = 8;
  pt().status[ch(1)] = 0x80;
  pt().status[ch(2)] = 0x80;
  // The first call with a fresh counter does nothing visible; the second cures.
  act([&] { W_StParts_FollowerCureSelf(task(1), 1); });
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(w(1)->actionPending, 0);
  act([&] { W_StParts_FollowerCureSelf(task(1), 1); });
  EXPECT_EQ(lines(), (std::vector<std::string>{"sound 1 8 3 1", "effect 1 6 1000 0 0 -1 -1", "apply 11 11 202 0",
                                               "sp 11 22"}));
  EXPECT_EQ(w(1)->cureCalls, 0);
  EXPECT_EQ(w(1)->actionPending, 1);
  EXPECT_EQ(w(1)->actionWait, 0);
  EXPECT_EQ(w(1)->actionKind, 2);
  EXPECT_EQ(w(1)->actionTarget, 1);
  // A team-mate at 2400: the effect carries the sound words, no cue starts directly.
  w(1)->actionKind = 0xFF;
  act([&] { W_StParts_FollowerCureMember(task(1), 1, 2); });
  EXPECT_TRUE(lines().empty());
  act([&] { W_StParts_FollowerCureMember(task(1), 1, 2); });
  EXPECT_EQ(lines(), (std::vector<std::string>{"effect 1 6 0 0 2400 3 1", "apply 11 12 202 0", "sp 11 14"}));
  EXPECT_EQ(w(1)->actionKind, 3);
  EXPECT_EQ(w(1)->actionTarget, 2);
  // No skill fits: nothing applied, paid, recorded or shown (the counter still turns).
  pt().status[ch(2)] = 0;
  w(1)->actionPending = 0;
  w(1)->actionKind = 0xFF;
  act([&] {
    W_StParts_FollowerCureMember(task(1), 1, 2);
    W_StParts_FollowerCureMember(task(1), 1, 2);
  });
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(w(1)->actionPending, 0);
  EXPECT_EQ(w(1)->cureCalls, 0);
}

TEST_F(FollowerSupport, ASecondFollowerDoesNotCureTheSameMemberUntilTheActionWaitHasEnded) {
  unit(0, 0, 0);
  for (int m = 1; m <= 3; ++m) {
    unit(m, 100.0f * m, 0);
    skills(m, {203, 0, 0, 0, 0, 0, 0, 0});
  }
  pt().status[ch(1)] = 0x01;
  act([&] {
    W_StParts_FollowerCureMember(task(2), 2, 1);
    W_StParts_FollowerCureMember(task(2), 2, 1);
  });
  ASSERT_EQ(w(2)->actionKind, 3);
  // Follower 3's calls for member 1 are dropped, a cure of member 1 by itself too (kind 3 is
  // looked for in both cures), while a cure of follower 3 goes ahead.
  act([&] {
    for (int k = 0; k < 4; ++k) W_StParts_FollowerCureMember(task(3), 3, 1);
    W_StParts_FollowerCureSelf(task(1), 1);
    W_StParts_FollowerCureSelf(task(1), 1);
  });
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(w(3)->actionPending, 0);
  EXPECT_EQ(w(1)->actionPending, 0);
  // A cure of oneself (kind 2) does not hold back others.
  pt().status[ch(3)] = 0x01;
  act([&] {
    W_StParts_FollowerCureSelf(task(3), 3);
    W_StParts_FollowerCureSelf(task(3), 3);
  });
  EXPECT_EQ(w(3)->actionKind, 2);
  act([&] {
    W_StParts_FollowerCureMember(task(1), 1, 3);
    W_StParts_FollowerCureMember(task(1), 1, 3);
  });
  EXPECT_EQ(w(1)->actionKind, 3);
  // Follower 2's action wait ends after three frames of its think task; then member 1 can be cured.
  for (int frame = 0; frame < 3; ++frame) run([] { W_Misc_UpdateNpcThinkProcTask(task(2)); });
  EXPECT_EQ(w(2)->actionKind, 0xFF);
  EXPECT_EQ(w(2)->actionTarget, -1);
  act([&] {
    W_StParts_FollowerCureMember(task(3), 3, 1);
    W_StParts_FollowerCureMember(task(3), 3, 1);
  });
  EXPECT_EQ(w(3)->actionKind, 3);
  EXPECT_EQ(w(3)->actionTarget, 1);
}

TEST_F(FollowerSupport, SkillCostsComeFromHpOrSpOrNothing) {
  unit(0, 0, 0);
  unit(1, 0, 0);
  skills(1, {203, 0, 0, 0, 0, 0, 0, 0});
  pt().status[ch(1)] = 0x02;
  pt().sp[ch(1)] = 20;
  pt().hp[ch(1)] = 70;
  pt().cost[203] = 6;
  const std::vector<std::pair<int32_t, std::string>> kinds = {{1, "hp 11 64"}, {2, "sp 11 14"}, {3, ""}, {0, ""}};
  for (const auto& [type, paid] : kinds) {
    pt().costType[203] = type;
    pt().sp[ch(1)] = 20;
    pt().hp[ch(1)] = 70;
    w(1)->actionKind = 0xFF;
    act([&] {
      W_StParts_FollowerCureSelf(task(1), 1);
      W_StParts_FollowerCureSelf(task(1), 1);
    });
    ASSERT_GE(lines().size(), 3u);
    EXPECT_EQ(lines().size(), paid.empty() ? 3u : 4u) << type;
    if (!paid.empty()) {
      EXPECT_EQ(lines().back(), paid);
    }
  }
}

TEST_F(FollowerSupport, TheReviveMarksTheMidpointRevivesAndPays) {
  struct Case {
    bool panel, staysDefeated, near;
  };
  for (const Case& k : {Case{true, false, true}, Case{false, true, false}}) {
    clear_field_globals();
    pt() = Party{};
    fld_state()->eplDelayTask = kDelayTask;
    fld_state()->partyPanelTask = k.panel ? kPanelTask : 0;
    unit(0, 0, 0);
    unit(1, 100, 0);
    const float tx = k.near ? 200.0f : 3000.0f;
    unit(2, tx, 400, 0);
    skills(1, {204, 205, 0, 0, 0, 0, 0, 0});
    pt().sp[ch(1)] = 50;
    pt().costType[205] = 2;
    pt().cost[205] = 20;
    pt().helper[fld_party_row(2)->model] = {tx + 40.0f, 200.0f, 380.0f};
    if (k.staysDefeated) pt().defeated.insert(fld_party_row(2)->genus);
    w(1)->actionTarget = 2;  // the walk's target
    act([&] { W_StParts_FollowerReviveMember(task(1), 1, 2); });
    std::vector<std::string> want;
    const std::string point = num(tx + 20.0f) + " 20 390";
    if (k.near) {
      want = {"sound 1 8 3 2", "effect 1 2 " + point + " -1 -1"};
    } else {
      want = {"effect 1 2 " + point + " 3 2"};
    }
    if (k.panel) want.push_back("panel 1 12 0");
    want.push_back("apply 11 12 205 0");
    if (!k.staysDefeated) want.push_back("anim 2 112 0 1");
    want.push_back("sp 11 30");
    EXPECT_EQ(lines(), want);
    EXPECT_EQ(w(1)->actionPending, 1);
    EXPECT_EQ(w(1)->actionKind, 4);
    EXPECT_EQ(w(1)->actionTarget, 2);
  }
  // A second follower is kept from reviving the same member; without a revive skill nothing happens.
  unit(3, 0, 400);
  skills(3, {205, 0, 0, 0, 0, 0, 0, 0});
  act([&] { W_StParts_FollowerReviveMember(task(3), 3, 2); });
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(w(3)->actionPending, 0);
  w(1)->actionKind = 0xFF;
  skills(3, {204, 0, 0, 0, 0, 0, 0, 0});
  pt().unusable.insert({ch(3), 204});
  act([&] { W_StParts_FollowerReviveMember(task(3), 3, 2); });
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(w(3)->actionPending, 0);
  // The recorded-action accessors.
  run([] { FUN_00457340(3, 4, 1); });
  EXPECT_EQ(w(3)->actionPending, 1);
  EXPECT_EQ(ask([] { return FUN_00457390(3); }), 4);
  EXPECT_EQ(ask([] { return FUN_004573d0(3); }), 1);
  EXPECT_EQ(ask([] { return FUN_004573d0(1); }), 2);
}

TEST_F(FollowerSupport, TheThinkTasksReviveWalkEndsInTheRevive) {
  unit(0, 0, 0);
  unit(1, 1000, 0);
  unit(3, 0, 0, 0);
  skills(1, {205, 0, 0, 0, 0, 0, 0, 0});
  w(1)->mode = 1;
  w(1)->reviveRequested = 1;
  w(1)->actionTarget = 3;
  run([] { W_Misc_UpdateNpcThinkProcTask(task(1)); });  // the walk starts
  ASSERT_EQ(w(1)->reviveState, 1);
  fld_mover(qz_guest_ptr<KwlnTask>(fld_party_row(1)->moverTask))->count = 0;  // arrived
  act([] { W_Misc_UpdateNpcThinkProcTask(task(1)); });
  EXPECT_EQ(lines(), (std::vector<std::string>{"sound 1 8 3 2", "effect 1 2 0 -80 0 -1 -1", "apply 11 13 205 0",
                                               "anim 3 113 0 1"}));
  EXPECT_EQ(w(1)->actionKind, 4);
  EXPECT_EQ(w(1)->actionTarget, 3);
  EXPECT_EQ(w(1)->actionPending, 1);
}

}  // namespace
}  // namespace field_test
