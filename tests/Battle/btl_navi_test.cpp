// Navigator comments: a request reaches its situation's selector through the executable's table
// words; one comment plays at a time and is not repeated while it plays; an interrupting request
// stops it and starts after 2 frames; the encounter and the archive's restriction words silence
// comments; the comment packets retry, queue directly and stop; the reset and release of the
// comment state; the selectors' rules (battle start, win, knock-down chain, situation summary,
// charm, character tables) and the reserve availability.
#include "Battle/btl_navi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_voice_select.h"
#include "Battle/btl_work.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "battle_data_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace btl_navi_test {

constexpr GuestAddress kWork = 0x1B00000, kActions = 0x1B40000, kUnits = 0x1B80000, kDataUnits = 0x1BC0000,
                       kGroups = 0x1BE0000, kRequest = 0x1C00000, kArchive = 0x1C10000, kEnemyGroup = 0x1BF0000;
// The archive: the 12-byte table, then at kFiles + 8m the message file of comment m (its record
// count and, for the log, its comment number).
constexpr uint32_t kFiles = 0x2000, kComments = 512, kArchiveSize = kFiles + 8 * kComments;
constexpr int32_t kEventFlag6 = 4000;

std::vector<std::string> seen;
std::vector<int32_t> rolls;  // answers of the next rolls (0 when none is left)
int32_t queuedRecords = 1;
int32_t enemiesLeft = 3, partyLeft = 2;
uint16_t averageLevel = 0;
uint32_t heroBuffs = 0;

GuestAddress g(const void* p) { return qz_h2g(p); }
std::string str(int32_t v) { return std::to_string(v); }

class Navi : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    btlPacket0027edf0();
    std::memset(qz_g2h(kActions), 0, 4 * sizeof(BtlAction));
    std::memset(qz_g2h(kUnits), 0, 4 * sizeof(BtlUnit));
    std::memset(qz_g2h(kDataUnits), 0, 4 * 0x100);
    std::memset(qz_g2h(kGroups), 0, 0x100);
    seen.clear();
    rolls.clear();
    queuedRecords = 1;
    enemiesLeft = 3;
    partyLeft = 2;
    averageLevel = 0;
    heroBuffs = 0;
    BtlNaviCalls c = btlNaviDefaultCalls();
    c.rand = [](int32_t n) {
      seen.push_back("rand " + str(n));
      int32_t r = 0;
      if (!rolls.empty()) {
        r = rolls.front();
        rolls.erase(rolls.begin());
      }
      return r;
    };
    c.set_source = [](GuestAddress image) { seen.push_back("source " + str(qz_guest_read32(image + 4))); };
    c.queue = [](int32_t kind, int32_t record, int32_t v, int32_t x) {
      seen.push_back("queue " + str(kind) + " " + str(record) + " " + str(v) + " " + str(x));
      return int32_t{1};
    };
    c.queued_records = [] { return queuedRecords; };
    c.set_done = [] { seen.push_back("done"); };
    c.prune = [] { seen.push_back("prune"); };
    c.close_window = [] { seen.push_back("close"); };
    c.close_active = [] {
      seen.push_back("close active");
      return uint32_t{0};
    };
    c.record_count = [](GuestAddress image) { return static_cast<int32_t>(qz_guest_read32(image)); };
    c.destroy = [](HCdvdRequest* r) {
      seen.push_back("destroy " + str(static_cast<int32_t>(qz_h2g(r) - kRequest)));
      return int32_t{0};
    };
    c.living = [](int32_t sides, uint32_t) { return sides == 2 ? enemiesLeft : partyLeft; };
    c.average_level = [](uint16_t, uint32_t) { return averageLevel; };
    c.genus_defeated = [](uint32_t grp) { return int32_t{grp == kGroups + 0x40}; };
    c.buff_state = [](DatUnit*, uint32_t mask) { return int32_t{(heroBuffs & mask) == mask}; };
    btlNaviUseCalls(&c);
    bind_selectors();
    plant_archive();
    btlEfficacyReset();
    w()->supportArchive = kRequest;
    w()->flags |= kBtlFlagSupportLoaded;
    encounter_is(1, 0);
    qz_guest_write32(kBtlVoiceAltFlags + 4 * 6, kEventFlag6);
    // The hero (action 0, unit 0) and a member (action 1, unit 1) of the party, an enemy (2).
    fighter(0, kBtlSideParty, 1);
    fighter(1, kBtlSideParty, 3);
    fighter(2, kBtlSideEnemy, 20);
    w()->heroAction = g(act(0));
    datGameData().totalBattles = 5;
    for (int slot = 0; slot < 4; ++slot) datSetEquipmentIdx(1, slot, -1);  // the hero wears nothing
    // Every character at every level has 200 HP at most.
    for (GuestAddress level = 0; level < 100; ++level)
      for (GuestAddress c = 0; c <= 10; ++c) *qz_guest_ptr<uint16_t>(kDatBaseHpSpTable + 44 * level + 4 * c) = 200;
  }
  void TearDown() override { btlNaviUseCalls(nullptr); }

  // Console addresses in the table's words (none in slots 14 and 25), bound by the program's rows.
  static void bind_selectors() {
    std::vector<const QzPatchRow*> rows;
    for (int32_t s = 0; s < kBtlNaviSituations; ++s)
      qz_guest_write32(kBtlNaviSelectors + 4 * s, s == 14 || s == 25 ? 0 : 0x2D8000 + 0x40 * s);
    for (size_t i = 0; i < qzpc_patch_count; ++i) {
      const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
      if (loc >= kBtlNaviSelectors && loc < kBtlNaviSelectors + 4 * kBtlNaviSituations) rows.push_back(qzpc_patch_table[i]);
    }
    ASSERT_EQ(rows.size(), 30u);
    qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
  }
  static void plant_archive() {
    auto* r = qz_guest_ptr<HCdvdRequest>(kRequest);
    std::memset(r, 0, sizeof *r);
    r->data = kArchive;
    r->size = kArchiveSize;
    std::memset(qz_g2h(kArchive), 0, kArchiveSize);
    for (uint32_t m = 0; m < kComments; ++m) {
      entry(m).offset = kFiles + 8 * m;
      qz_guest_write32(kArchive + kFiles + 8 * m, 3);
      qz_guest_write32(kArchive + kFiles + 8 * m + 4, m);
    }
  }
  static BtlNaviArchiveEntry& entry(uint32_t m) {
    return *qz_guest_ptr<BtlNaviArchiveEntry>(kArchive + m * sizeof(BtlNaviArchiveEntry));
  }
  static void encounter_is(uint16_t id, uint8_t commentFlags) {
    auto* grp = qz_guest_ptr<DatUnitGenus>(kEnemyGroup);
    grp->encounter = id;
    w()->request.enemies = kEnemyGroup;
    EncountEntry& row = encounter(id);
    std::memset(&row, 0, sizeof row);
    row.flags = static_cast<uint32_t>(commentFlags) << 8;
  }
  static BtlWork* w() { return qz_guest_ptr<BtlWork>(kWork); }
  static BtlNaviWork& n() { return w()->navi; }
  static BtlAction* act(int i) { return qz_guest_ptr<BtlAction>(kActions + i * sizeof(BtlAction)); }
  static BtlUnit* unit(int i) { return qz_guest_ptr<BtlUnit>(kUnits + i * sizeof(BtlUnit)); }
  static DatUnit* data(int i) { return qz_guest_ptr<DatUnit>(unit(i)->datUnit); }
  // Party fighters use their character's record, enemies a data unit of their own; each unit is
  // linked as the newest of its side's list and its action as the newest of the action list.
  static void fighter(int i, uint8_t side, int16_t id) {
    DatUnit* du = side == kBtlSideParty ? datGetUnit(id) : qz_guest_ptr<DatUnit>(kDataUnits + i * 0x100);
    BtlUnit* u = unit(i);
    u->side = side;
    u->charId = static_cast<uint16_t>(id);
    u->id = 100 + i;
    u->options = kBtlUnitOptOnField;
    u->datUnit = g(du);
    du->flags = side == kBtlSideEnemy ? kDatUnitEnemy : 0;
    du->charId = id;
    du->hp = 500;
    auto& list = w()->unitLists[side];
    u->prev = list.newest;
    if (list.newest) btl_unit_at(list.newest)->next = g(u);
    if (!list.oldest) list.oldest = g(u);
    list.newest = g(u);
    act(i)->unit = g(u);
    act(i)->flagsB = kBtlActBHasUnit;
    act(i)->next = w()->actionList;
    w()->actionList = g(act(i));
  }
  static int32_t request(int situation, int a = 0, int flags = 0, int who = 0) {
    return btlSoundRequestRecord(g(act(who)), situation, a, 0, flags);
  }
  static int32_t select(int situation, int who, int a = 0) {
    const GuestAddress word = qz_guest_read32(kBtlNaviSelectors + 4 * situation);
    return qz_fn_call_target<int32_t(void*, int32_t, int32_t, int32_t)>(word, qz_fn_sig_parse("ipiii"))(
        who < 0 ? nullptr : act(who), a, 0, 0);
  }
  static void frame() { btlSoundUpdateRecords(); }
  static std::vector<std::string> take() {
    std::vector<std::string> s;
    s.swap(seen);
    return s;
  }
};

using Log = std::vector<std::string>;

TEST_F(Navi, OneCommentPlaysAtATimeAndIsNotRepeatedWhileItPlays) {
  w()->flags &= ~kBtlFlagSupportLoaded;
  EXPECT_EQ(request(10), 1);  // the archive is not in: nothing
  EXPECT_EQ(n().requestState, 0);
  w()->flags |= kBtlFlagSupportLoaded;

  EXPECT_EQ(request(10), 1);  // ANALYZE: comment 143
  EXPECT_EQ(n().requestState, 1);
  EXPECT_EQ(n().queuedComment, 143);
  EXPECT_EQ(request(11), 0);  // a comment is queued: retry later
  rolls = {2};
  frame();  // no delay: it starts in the same frame
  EXPECT_EQ(take(), (Log{"source 143", "rand 3", "queue 6 2 0 0"}));
  EXPECT_EQ(FUN_002dba60(), 1);
  EXPECT_EQ(n().lastComment, 143);
  EXPECT_EQ(n().lastSituation, 10);
  EXPECT_EQ(n().requestState, 0);

  EXPECT_EQ(request(11), 1);  // while it plays, only requests that allow it
  EXPECT_EQ(request(10, 0, kBtlNaviWhilePlaying), 1);  // the same situation: dropped
  EXPECT_EQ(n().requestState, 0);
  FUN_002db9f0(32, 143);  // the same comment: dropped
  EXPECT_EQ(n().requestState, 0);
  EXPECT_EQ(request(11, 0, kBtlNaviWhilePlaying), 1);  // ASSIST opens: 182, without a stop
  EXPECT_EQ(n().queuedComment, 182);
  frame();
  EXPECT_EQ(take(), (Log{"source 182", "rand 3", "queue 6 0 0 0"}));

  // An interrupting request stops the playing comment and starts 2 frames later.
  EXPECT_EQ(request(13, 0, kBtlNaviInterrupt), 1);
  EXPECT_EQ(take(), (Log{"prune", "close"}));
  EXPECT_EQ(FUN_002dba60(), 0);
  frame();
  frame();
  EXPECT_TRUE(seen.empty());
  frame();
  EXPECT_EQ(take(), (Log{"source 178", "rand 3", "queue 6 0 0 0"}));

  queuedRecords = 0;  // the assist layer has shown everything
  frame();
  EXPECT_EQ(FUN_002dba60(), 0);
  FUN_002dbac0();
  EXPECT_EQ(take(), (Log{"prune", "close active"}));
}

TEST_F(Navi, TheEncounterTheGameFlagAndTheArchiveSilenceComments) {
  struct Case {
    const char* what;
    uint16_t encounter;
    uint8_t rowFlags;
    uint32_t scenario;
    uint16_t restriction;  // of the comment the selector picks
    int situation, a;
    int32_t queued;  // -1 dropped
  };
  const Case cases[] = {
      {"an ordinary comment", 5, 0, 0, 0, 10, 0, 143},
      {"no comments in this encounter", 5, kBtlEncountNoComments, 0, 0, 10, 0, -1},
      {"... except a boss rule's", 5, kBtlEncountNoComments, 0, 0, 31, 143, 143},
      {"a restricted comment where they are skipped", 5, kBtlEncountRestricted, 0, 1, 10, 0, -1},
      {"a restricted comment elsewhere", 5, 0, 0, 1, 10, 0, 143},
      {"a scenario-restricted comment in encounter 433", 433, 0, 1, 0x100, 10, 0, -1},
      {"... outside the scenario", 433, 0, 0, 0x100, 10, 0, 143},
      {"... in encounter 432", 432, 0, 1, 0x100, 10, 0, 143},
      {"situation 14 has no selector", 5, 0, 0, 0, 14, 0, -1},
      {"a situation past the table", 5, 0, 0, 0, 32, 0, -1},
      {"a comment past the archive", 5, 0, 0, 0, 31, 2000, -1},
      {"a declining selector", 5, 0, 0, 0, 17, 0, -1},
  };
  for (const Case& c : cases) {
    encounter_is(c.encounter, c.rowFlags);
    datSetScenarioMode(c.scenario);
    entry(143).restriction = c.restriction;
    n().requestState = 0;
    n().queuedComment = -1;
    EXPECT_EQ(request(c.situation, c.a), 1) << c.what;
    EXPECT_EQ(n().queuedComment, c.queued) << c.what;
  }
  datSetScenarioMode(0);
  entry(143).restriction = 0;
  n().requestState = 0;
  datSetFlag(kBtlNaviSilentFlag, 1);
  EXPECT_EQ(request(10), 1);
  EXPECT_EQ(n().requestState, 0);
}

TEST_F(Navi, TheBossRulesCommentNamesItsSpeaker) {
  EXPECT_EQ(request(31, 465), 1);
  EXPECT_EQ(w()->supportKind, 4);
  frame();
  EXPECT_EQ(take(), (Log{"source 465", "rand 3", "queue 4 0 0 0"}));
  EXPECT_EQ(select(31, -1, 200), 200);
  EXPECT_EQ(w()->supportKind, 4);  // other comments keep the speaker
}

TEST_F(Navi, CommentPacketsRetryQueueDirectlyAndStop) {
  // 0x800 with flag 0x1: retries while another comment is queued, then waits for its own.
  FUN_002db9f0(12, 177);
  BtlPacket* p = btlTargetCreateTargetPacket(g(act(0)), 10, 0, 0, kBtlNaviWaitDone | kBtlNaviWhilePlaying);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kindId, kBtlPacketKindComment);
  btlPacketRegister(p, 1);
  btlPacketUpdateList(1);
  EXPECT_EQ(qz_guest_ptr<BtlNaviRequestPayload>(p->payload)->result, 0u);
  frame();  // 177 starts
  btlPacketUpdateList(1);  // accepted: 143 queued
  EXPECT_EQ(qz_guest_ptr<BtlNaviRequestPayload>(p->payload)->result, 1u);
  frame();  // 143 starts
  btlPacketUpdateList(1);
  EXPECT_EQ(btlPacketCount(), 1);  // still playing
  queuedRecords = 0;
  frame();
  for (int i = 0; i < 4; ++i) btlPacketUpdateList(1);
  EXPECT_EQ(btlPacketCount(), 0);
  EXPECT_EQ(take(), (Log{"source 177", "rand 3", "queue 6 0 0 0", "source 143", "rand 3", "queue 6 0 0 0"}));

  // 0x801: a direct comment, no selector; 0x802: a stop.
  queuedRecords = 1;
  BtlPacket* d = btlTargetCreateSimplePacket(32, 23);
  EXPECT_EQ(d->kindId, kBtlPacketKindDirectComment);
  EXPECT_EQ(btlTargetSimpleCommand(qz_g2h(d->payload)), 1);
  EXPECT_EQ(n().queuedComment, 23);
  EXPECT_EQ(n().queuedSituation, 32);
  frame();
  BtlPacket* e = btlTargetCreateEmptyPacket();
  EXPECT_EQ(e->kindId, kBtlPacketKindStopComment);
  EXPECT_EQ(qz_fn_call_target<int32_t(void*)>(e->update, qz_fn_sig_parse("ip"))(nullptr), 1);
  EXPECT_EQ(FUN_002dba60(), 0);
  EXPECT_EQ(take(), (Log{"source 23", "rand 3", "queue 6 0 0 0", "prune", "close"}));
}

TEST_F(Navi, TheResetStartsClearAndTheReleaseDropsTheArchive) {
  std::memset(&n(), 0x5A, sizeof n());
  w()->turnTimers = 0xFFFF;
  w()->turnTimerFlags = 1;
  w()->supportKind = 4;
  btlEfficacyReset();
  EXPECT_EQ(w()->turnTimers, 0);
  EXPECT_EQ(w()->turnTimerFlags, 0);
  EXPECT_EQ(w()->supportArchive, 0u);
  EXPECT_EQ(w()->supportKind, 6);
  EXPECT_EQ(n().timers[0].count + n().timers[2].length + n().watchedUnitId + n().chosenGroup, 0u);
  EXPECT_EQ(n().lastComment, -1);
  EXPECT_EQ(n().queuedComment, -1);
  EXPECT_EQ(n().lastSummaryPick, -1);
  EXPECT_EQ(n().lastSituation, -1);
  EXPECT_EQ(n().queuedSituation, -1);
  EXPECT_EQ(n().summaryEnemyCount, -1);
  EXPECT_EQ(n().requestState, 0);
  EXPECT_EQ(n().playing, 0);
  EXPECT_EQ(n().delay, 0);

  btlReleaseSoundBank();  // no archive: only the done mark
  EXPECT_EQ(take(), (Log{"done"}));
  w()->supportArchive = kRequest;
  n().playing = 1;
  btlReleaseSoundBank();
  EXPECT_EQ(take(), (Log{"destroy 0", "done"}));
  EXPECT_EQ(w()->supportArchive, 0u);
  EXPECT_EQ(w()->flags & kBtlFlagSupportLoaded, 0u);
  EXPECT_EQ(n().playing, 0);
}

TEST_F(Navi, SelectorsByCharacterAndByTheEnemiesLeft) {
  struct Case {
    const char* what;
    int situation;
    int16_t member;  // character id of the member's unit (action 1); 0 leaves it
    int who, a, enemies;
    int32_t comment;
  };
  const Case cases[] = {
      {"escape, character 2", 3, 2, 1, 0, 3, 96},
      {"escape, character 10", 3, 10, 1, 0, 3, 103},
      {"escape, the navigator", 3, 6, 1, 0, 3, -1},
      {"escape, an enemy", 3, 0, 2, 0, 3, -1},
      {"escape, four enemies left", 4, 0, 0, 0, 4, 104},
      {"escape, five left", 4, 0, 0, 0, 5, -1},
      {"summon, two left", 5, 0, 0, 0, 2, 112},
      {"reserve found, member 10", 7, 0, -1, 10, 3, 198},
      {"reserve found, the navigator", 7, 0, -1, 6, 3, -1},
      {"below 26% HP, the hero", 26, 0, 0, 0, 3, 346},
      {"a member died, character 9", 27, 9, 1, 0, 3, 367},
      {"after the battle, condition 3, character 7", 18, 7, 1, 0, 3, 226},
      {"attack, character 5", 24, 5, 1, 0, 3, 341},
      {"a critical hit by the hero", 23, 0, 0, 2, 3, 336},
      {"a weak-spot hit by the hero", 23, 0, 0, 4, 3, 335},
      {"a critical hit by a member", 23, 0, 1, 2, 3, -1},
      {"BAD, the hero", 20, 0, 0, 0, 3, 234},
      {"BAD, an enemy", 20, 0, 2, 0, 3, 235},
      {"BAD, a member", 20, 0, 1, 0, 3, -1},
      {"escape prompt, a = 0", 2, 0, 0, 0, 3, 95},
      {"escape prompt, a = 1", 2, 0, 0, 1, 3, -1},
  };
  for (const Case& c : cases) {
    if (c.member) unit(1)->charId = static_cast<uint16_t>(c.member);
    enemiesLeft = c.enemies;
    EXPECT_EQ(select(c.situation, c.who, c.a), c.comment) << c.what;
  }
  encounter_is(417, 0);
  EXPECT_EQ(select(8, 0), 136);
  EXPECT_EQ(select(9, 0), 132);
  encounter_is(416, 0);
  EXPECT_EQ(select(8, 0), 135);
  EXPECT_EQ(select(9, 0), 131);
  // AUTO: at least two living party units and not said last.
  EXPECT_EQ(select(1, 0), 94);
  n().lastComment = 94;
  EXPECT_EQ(select(1, 0), -1);
}

TEST_F(Navi, TheBattleStartCommentsOnTheOpeningAndTheOdds) {
  struct Case {
    const char* what;
    int16_t side;
    int enemies;
    uint16_t average;  // the hero's level is 10
    uint16_t rowFlags;
    uint32_t status;  // of the enemy
    int32_t comment;
  };
  const Case cases[] = {
      {"normal, 3 enemies", 0, 3, 13, 0, 0, 2},
      {"normal, stronger enemies", 0, 3, 14, 0, 0, 7},
      {"normal, flag 0x40", 0, 3, 14, 0x40, 0, 11},
      {"normal, flag 0x80 first", 0, 3, 14, 0xC0, 0, 10},
      {"party first", 1, 2, 0, 0, 0, 61},
      {"party first, stronger, an enemy with status 2", 1, 2, 20, 0, 0x2, 76},
      {"party first, flag 0x80", 1, 2, 0, 0x80, 0, 80},
      {"enemies first", 2, 4, 0, 0, 0, 85},
      {"enemies first, stronger", 2, 4, 14, 0, 0, 90},
      {"enemies first, flag 0x40", 2, 4, 14, 0x40, 0, 93},
      {"another opening", 3, 4, 0, 0, 0, -1},
      {"six enemies", 0, 6, 0, 0, 0, -1},
  };
  datGetUnit(1)->level = 10;
  for (const Case& c : cases) {
    w()->openingSide = c.side;
    enemiesLeft = c.enemies;
    averageLevel = c.average;
    enemy(20).flags = c.rowFlags;
    data(2)->badStatus = c.status;
    EXPECT_EQ(select(0, 0), c.comment) << c.what;
  }
}

TEST_F(Navi, TheWinCommentFollowsTheHerosHealth) {
  const int32_t max = datCalcGetMaxHp(datGetUnit(1));
  ASSERT_EQ(max, 200);
  struct Case {
    const char* what;
    int pct;
    uint32_t turns;
    bool navigatorFlag;
    int16_t defeated;
    int32_t comment;
  };
  const Case cases[] = {
      {"healthy and quick", 71, 2, false, 1, 206},
      {"healthy but slow", 71, 3, false, 1, 207},
      {"wounded", 31, 0, false, 1, 207},
      {"badly hurt", 30, 0, false, 1, 208},
      {"badly hurt, the navigator's flag", 30, 0, true, 1, 211},
      {"no enemy defeated", 90, 0, false, 0, 108},
  };
  for (const Case& c : cases) {
    datGetUnit(1)->hp = static_cast<uint16_t>((max * c.pct + 99) / 100);
    act(0)->turnCount = c.turns;
    datSetFlag(kEventFlag6, c.navigatorFlag);
    w()->enemiesDefeated = c.defeated;
    EXPECT_EQ(select(15, 0), c.comment) << c.what;
  }
  EXPECT_EQ(select(15, 1), -1);  // only for the hero's action
  datSetFlag(4962, 1);
  datSetFlag(4960, 1);
  EXPECT_EQ(select(15, 0), 444);
  datSetFlag(4961, 1);
  EXPECT_EQ(select(15, 0), 442);
}

TEST_F(Navi, TheLeaderDownAndCharmComments) {
  EXPECT_EQ(select(19, 0, 1), 232);
  act(0)->flagsA = kBtlActAHit;
  EXPECT_EQ(select(19, 0), 233);
  act(0)->flagsA = 0;
  EXPECT_EQ(select(19, 0), 230);
  datSetFlag(kEventFlag6, 1);
  EXPECT_EQ(select(19, 0), 231);

  BtlCommand& cmd = act(0)->command;
  cmd.kind = kBtlCommandAttack;
  cmd.targets[0] = g(act(1));
  cmd.targetCount = 1;
  EXPECT_EQ(select(30, 0), -1);  // not charmed
  datGetUnit(1)->badStatus = 0x1;
  EXPECT_EQ(select(30, 0), 399);
  cmd.targets[0] = g(act(2));
  EXPECT_EQ(select(30, 0), -1);
  cmd.kind = kBtlCommandSkill;
  cmd.skillId = 195;
  EXPECT_EQ(select(30, 0), 400);
  cmd.skillId = 198;
  EXPECT_EQ(select(30, 0), -1);
  cmd.kind = 11;
  EXPECT_EQ(select(30, 0), 401);
  datSetScenarioMode(1);
  EXPECT_EQ(select(30, 0), -1);
  datSetScenarioMode(0);  // the scenario mode is game state: the next test starts in the main story
}

TEST_F(Navi, TheKnockDownChainCommentDependsOnTheChainAndTheEnemiesLeft) {
  struct Case {
    int16_t member;  // 1: the hero's unit
    uint8_t chain;
    bool given;  // the chain comment was already given this turn
    int enemies;
    int32_t comment;
  };
  const Case cases[] = {
      {1, 0, false, 1, 239}, {1, 2, false, 3, 237}, {1, 2, true, 3, 240}, {1, 3, true, 2, 243},
      {1, 4, true, 1, 245},  {1, 4, true, 2, -1},   {1, 5, true, 0, -1},  {1, 1, false, 0, -1},
      {2, 0, false, 4, 247}, {2, 2, false, 1, 253}, {2, 3, false, 2, 254}, {2, 4, false, 1, 256},
      {2, 5, false, 0, 257}, {2, 5, false, 1, -1},  {10, 1, true, 1, 327}, {6, 0, false, 1, -1},
  };
  for (const Case& c : cases) {
    unit(1)->charId = static_cast<uint16_t>(c.member);
    act(1)->extraTurns = c.chain;
    act(1)->flagsB = static_cast<uint16_t>(kBtlActBHasUnit | (c.given ? 0x40 : 0));
    enemiesLeft = c.enemies;
    EXPECT_EQ(select(22, 1), c.comment) << c.member << " chain " << int{c.chain} << " given " << c.given << " n "
                                        << c.enemies;
    EXPECT_TRUE(act(1)->flagsB & 0x40);
  }
  EXPECT_EQ(select(22, 2), -1);  // an enemy's chain
}

TEST_F(Navi, TheSituationSummaryDrawsACandidateAndNeverRepeatsIt) {
  // The hero is low on HP, member 3 has status 0x4; two enemies left.
  datGetUnit(1)->hp = 1;
  datGetUnit(3)->badStatus = 0x4;
  enemiesLeft = 2;
  rolls = {0};
  EXPECT_EQ(select(29, 0), 412);  // newest first: (410, character 3) + 2
  EXPECT_EQ(take(), (Log{"rand 2"}));
  rolls = {0};
  EXPECT_EQ(select(29, 0), -1);  // the same pick again: nothing; the enemy count now speaks too
  EXPECT_EQ(take(), (Log{"rand 3"}));
  rolls = {2};
  EXPECT_EQ(select(29, 0), 394);
  rolls = {1};
  EXPECT_EQ(select(29, 0), 372);  // the hero's low HP, no step
  EXPECT_EQ(select(29, 2), -1);   // not for an enemy

  // A member that leaves the battle is not summed up; charm: 401 and the step, none for the hero.
  act(1)->flagsA = 0x20;
  datGetUnit(1)->hp = 500;
  datGetUnit(1)->badStatus = 0x1;
  unit(1)->charId = 2;
  take();
  rolls = {0};
  EXPECT_EQ(select(29, 0), -1);  // (399, hero) drawn
  EXPECT_EQ(take(), (Log{"rand 2"}));
  act(1)->flagsA = 0;
  datGetUnit(1)->badStatus = 0;
  data(1)->badStatus = 0x1;  // the member, now character 2
  rolls = {0};
  EXPECT_EQ(select(29, 0), -1);  // 399 again, if for another character: nothing
  rolls = {1};
  EXPECT_EQ(select(29, 0), 394);
  rolls = {0};
  EXPECT_EQ(select(29, 0), 402);

  // An absent member at 30% HP or below and the hero's buffs.
  data(1)->badStatus = 0;
  datSetPartyId(1, 5);
  datSetHp(5, 1);
  heroBuffs = 0x80;
  take();
  rolls = {0};
  EXPECT_EQ(select(29, 0), 385);
  EXPECT_EQ(take(), (Log{"rand 3"}));  // 385, the enemy count (394), 439
  rolls = {2};
  EXPECT_EQ(select(29, 0), 439);
  w()->request.absent[0].genus = kGroups;  // now a reserve group: not summed up
  qz_guest_ptr<DatUnitGenus>(kGroups)->unit = g(datGetUnit(5));
  rolls = {0};
  EXPECT_EQ(select(29, 0), 394);
}

TEST_F(Navi, TheReserveAvailability) {
  auto group = [](int i, bool joined) {
    const GuestAddress a = kGroups + 0x20 * static_cast<uint32_t>(i);
    *qz_guest_ptr<uint8_t>(a + 10) = joined ? 1 : 0;
    w()->request.absent[i].genus = a;
  };
  datSetPartyId(0, 1);
  EXPECT_EQ(FUN_002db480(), 1);  // no reserve, nobody absent
  datSetPartyId(2, 4);           // absent and dead
  datGetUnit(4)->badStatus = 0x80000;
  EXPECT_EQ(FUN_002db480(), 3);
  datSetPartyId(3, 5);  // absent and alive
  EXPECT_EQ(FUN_002db480(), 1);
  group(2, false);  // defeated (the stand-in's third group)
  EXPECT_EQ(FUN_002db480(), 1);
  group(0, true);
  EXPECT_EQ(FUN_002db480(), 2);
  group(1, false);
  EXPECT_EQ(FUN_002db480(), 0);
  // The reinforcement comment adds 1 while a group can join.
  unit(1)->charId = 7;
  EXPECT_EQ(select(6, 1), 122);
  w()->request.absent[1].genus = 0;
  EXPECT_EQ(select(6, 1), 121);
}

}  // namespace btl_navi_test
