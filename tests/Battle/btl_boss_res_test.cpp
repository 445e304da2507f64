// Boss resources: the pack's path by encounter and its load packet through the packet scheduler,
// the formation states made from pack members and their release with the pack, the fetch of
// members by index, the boss camera entries and the boss camera condition. The pack is a real
// archive image (PakBuilder) behind a file request planted in guest memory; the file service's
// request, load and destroy calls and the formation calls are recording stand-ins.
#include "Battle/btl_boss_res.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Data/datUnit.h"
#include "pak_builder.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

// The pack has 0x10000 bytes before the units begin, ample for seven members of 70 bytes. Nothing
// in this test reads through the state addresses from 0xA000: they are numbers to log and compare,
// the second being 0xA100.
constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kGenus = 0x1C01000;
constexpr GuestAddress kRequest = 0x1C02000;
constexpr GuestAddress kPak = 0x1C10000;
constexpr GuestAddress kUnits = 0x1C20000;  // 0x1000 apart
constexpr GuestAddress kStates = 0xA000;    // the stand-in's states, 0x100 apart

// One list takes the entries of all the recording calls, so a comparison checks their order across
// calls as well as their number.
std::vector<std::string>& log() {
  static std::vector<std::string> l;
  return l;
}
// Formats up to two numbers. A format with one placeholder leaves b unused, and a line is cut at
// 127 characters.
void say(const char* fmt, uint32_t a = 0, uint32_t b = 0) {
  char line[128];
  std::snprintf(line, sizeof line, fmt, a, b);
  log().push_back(line);
}
bool sLoaded = false;
int sStates = 0;
// SetUp resets the two variables above but not this one, so a test that depends on the strength
// count sets it first.
int32_t sStrength = 1;

// Starts from the default calls and replaces just those listed, so member lookup really reads the
// archive image.
BtlBossResCalls recording_calls() {
  BtlBossResCalls c = btlBossResDefaultCalls();  // the real member fetch
  c.request = [](const char* path, int32_t mode) {
    log().push_back(std::string("request ") + path + " " + std::to_string(mode));
    // Whatever path is asked for, the answer is the one planted request. Tests check the path
    // through the log.
    return qz_guest_ptr<HCdvdRequest>(kRequest);
  };
  // Tests decide when the pack is in by setting sLoaded, which lets them hold the load packet in
  // its waiting state.
  c.loaded = [](HCdvdRequest*) { return int32_t{sLoaded}; };
  c.destroy = [](HCdvdRequest* q) {
    say("destroy %x", qz_h2g(q));
    return int32_t{0};
  };
  c.alloc_state = [](uint16_t kind) {
    say("alloc %u", kind);
    // States are numbered in the order of allocation, so the expected addresses follow from
    // sStates, which a test resets for each case.
    return GuestAddress{kStates + 0x100u * static_cast<uint32_t>(sStates++)};
  };
  c.set_slot = [](GuestAddress s, GuestAddress data) {
    // The member is named by its first byte.
    say("slot %x member %c", s, *qz_guest_ptr<uint8_t>(data));
  };
  c.release_state = [](GuestAddress s) { say("release %x", s); };
  c.strength_alive = [] { return sStrength; };
  return c;
}

class BtlBossResTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    auto* g = qz_guest_ptr<DatUnitGenus>(kGenus);
    std::memset(g, 0, sizeof *g);
    g->kind = kDatGenusEnemy;
    w()->request.enemies = kGenus;
    // Members 0 to 6, each named by its first byte '0' to '6'.
    PakBuilder p;
    // 70 is not a multiple of 64, so the members cannot simply follow one another if each is to
    // start on the 64-byte boundary that the fetch test checks.
    for (char m = '0'; m <= '6'; ++m) p.member(std::string("m") + m, std::string(70, m));
    const std::string image = p.build();
    std::memcpy(qz_g2h(kPak), image.data(), image.size());
    auto* q = qz_guest_ptr<HCdvdRequest>(kRequest);
    std::memset(q, 0, sizeof *q);
    // The request is filled in as a finished archive load. The member count of 7 is the limit for
    // the fetch by index, so it has to match the number of members built above.
    q->data = kPak;
    q->size = q->size2 = static_cast<uint32_t>(image.size());
    q->archive = 1;
    q->members = 7;
    static const BtlBossResCalls calls = recording_calls();
    btlBossResUseCalls(&calls);
    log().clear();
    sLoaded = false;
    sStates = 0;
  }
  void TearDown() override {
    btlBossResUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return btlWork(); }
  static BtlBossRecord* r() { return btlBossRecord(); }
  // Zeroes the boss record but leaves the work's unit lists alone. A test that changes encounters
  // must empty the enemy list itself.
  static void set_encounter(uint16_t id) {
    qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = id;
    std::memset(r(), 0, sizeof(BtlBossRecord));
  }
  // An enemy unit linked at the head of the enemy list (the newest).
  static void add_enemy(int n, uint16_t id, uint32_t options = 0) {
    const GuestAddress unit = kUnits + 0x1000u * static_cast<uint32_t>(n);
    std::memset(qz_g2h(unit), 0, sizeof(BtlUnit));
    BtlUnit* u = btl_unit_at(unit);
    u->side = kBtlSideEnemy;
    u->charId = id;
    u->options = options;
    auto& list = w()->unitLists[kBtlSideEnemy];
    u->prev = list.newest;
    if (BtlUnit* head = btl_unit_at(list.newest)) head->next = unit;
    list.newest = unit;
    if (!list.oldest) list.oldest = unit;
  }
};

TEST_F(BtlBossResTest, TheLoadPacketRequestsTheEncountersPackAndEndsOnceItIsIn) {
  struct Case {
    uint16_t id;
    const char* path;  // null: no pack
  };
  // The path carries the encounter in hex. The ids without a pack sit right at the edges, 0x19F
  // below 0x1A0 and 0x1B5 above 0x1B4, while 0x1C8 has one again.
  const Case cases[] = {{0x1A0, "snd_benc/boss/e1A0.pak"}, {0x1B4, "snd_benc/boss/e1B4.pak"},
                        {0x1C8, "snd_benc/boss/e1C8.pak"}, {0x19F, nullptr},
                        {0x1B5, nullptr},                  {0x010, nullptr}};
  for (const Case& c : cases) {
    set_encounter(c.id);
    log().clear();
    sLoaded = false;
    BtlPacket* p = btlBossCreateLoadPakPacket();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kindId, kBtlPacketKindBossPak);
    EXPECT_EQ(p->flags & kBtlPacketCancellable, 0) << "the load is not cancelled";
    // The request is made when the packet is registered.
    btlPacketRegister(p, 1);
    const std::vector<std::string> requested =
        c.path ? std::vector<std::string>{std::string("request ") + c.path + " 1"} : std::vector<std::string>{};
    EXPECT_EQ(log(), requested) << std::hex << c.id;
    EXPECT_EQ(r()->pakRequest, c.path ? kRequest : 0u) << std::hex << c.id;
    // Without a pack the packet has nothing to wait for and may end from here on. With one, it
    // must still be listed after two updates, as sLoaded is false.
    btlPacketUpdateList(1);
    if (c.path) {
      EXPECT_EQ(btlPacketCount(), 1) << "waits for the pack";
      btlPacketUpdateList(1);
      EXPECT_EQ(btlPacketCount(), 1);
      sLoaded = true;
    }
    // At most four more updates are allowed, so a packet that fails to end shows up in the count
    // below instead of hanging the test.
    for (int i = 0; i < 4 && btlPacketCount(); ++i) btlPacketUpdateList(1);
    EXPECT_EQ(btlPacketCount(), 0) << std::hex << c.id;
    btlPacketDestroyAll();
  }
}

TEST_F(BtlBossResTest, TheLoadedPackFillsTheEncountersFormationStatesAndTheReleaseEmptiesThem) {
  struct Case {
    uint16_t id;
    const char* members;  // pack members of scratch +48, +52, ...
    bool released;
  };
  // Each digit is a pack member, in scratch order. For 0x1A7, "456" means that +48 gets state
  // 0xA000 with member 4, +52 gets 0xA100 with member 5, and +56 gets 0xA200 with member 6. An
  // empty string means that no state is made.
  const Case cases[] = {{0x1A7, "456", true}, {0x1B2, "456", true}, {0x1AA, "345", true}, {0x1AF, "345", true},
                        {0x1AE, "3456", true}, {0x1B0, "3456", true}, {0x1AC, "2", true}, {0x1AD, "2", true},
                        {0x1B4, "5", true},    {0x1A0, "", false},    {0x1A6, "", false}, {0x1C8, "", false}};
  for (const Case& c : cases) {
    set_encounter(c.id);
    sStates = 0;
    log().clear();
    // Planted directly, as the load packet would leave it, so the test needs no packet scheduler.
    r()->pakRequest = kRequest;
    btlBossInitEncounterResources();
    std::vector<std::string> want;
    const size_t n = std::strlen(c.members);
    for (size_t i = 0; i < n; ++i) {
      char line[64];
      want.push_back("alloc 2");
      std::snprintf(line, sizeof line, "slot %x member %c", kStates + 0x100u * static_cast<uint32_t>(i), c.members[i]);
      want.push_back(line);
    }
    EXPECT_EQ(log(), want) << std::hex << c.id;
    // All four words from +48 to +60 are checked, so a state stored past the expected count is
    // noticed too.
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(btlBossScratch(r(), 48 + 4 * i), i < n ? kStates + 0x100u * i : 0u) << std::hex << c.id << " " << i;
    // At battle destruction the states go, then the request.
    log().clear();
    btlBossReleasePak();
    want.clear();
    for (size_t i = 0; i < n; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "release %x", kStates + 0x100u * static_cast<uint32_t>(i));
      want.push_back(line);
    }
    want.push_back("destroy 1c02000");
    EXPECT_EQ(log(), want) << std::hex << c.id;
    for (uint32_t pos = 48; pos <= 60; pos += 4) EXPECT_EQ(btlBossScratch(r(), pos), 0u) << std::hex << c.id;
    EXPECT_EQ(r()->pakRequest, 0u);
    log().clear();
    // The first release zeroed the scratch words and the request, and that is what makes a second
    // call do nothing.
    btlBossReleasePak();
    EXPECT_TRUE(log().empty()) << "nothing is left to release";
  }
}

TEST_F(BtlBossResTest, Encounter1A8ClearsItsRetainerCountAndKeepsItsScratchAtTheRelease) {
  set_encounter(0x1A8);
  r()->pakRequest = kRequest;
  // In this encounter the word at +48 is not a formation state. Handing it to release_state would
  // add a "release 1111" entry to the log, which the check after btlBossReleasePak rules out.
  btlBossScratch(r(), 48) = 0x1111;
  btlBossScratch(r(), 60) = 0xABCD0003;
  btlBossScratch(r(), 64) = 1;
  btlBossInitEncounterResources();
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(btlBossScratch(r(), 60), 0xABCD0000u) << "only the u16 at +60";
  EXPECT_EQ(btlBossScratch(r(), 64), 0u);
  btlBossReleasePak();
  EXPECT_EQ(log(), std::vector<std::string>{"destroy 1c02000"});
  EXPECT_EQ(btlBossScratch(r(), 48), 0x1111u);
}

TEST_F(BtlBossResTest, MembersAreFetchedByIndexFromTheLoadedPack) {
  set_encounter(0x1A0);
  EXPECT_EQ(btlBossGetPakFile(1), 0u) << "no pack requested";
  r()->pakRequest = kRequest;
  for (uint16_t m = 0; m < 7; ++m) {
    const GuestAddress data = btlBossGetPakFile(m);
    ASSERT_NE(data, 0u) << m;
    EXPECT_EQ(data % 64, 0u);
    EXPECT_EQ(*qz_guest_ptr<uint8_t>(data), '0' + m);
  }
  EXPECT_EQ(func_002f8810(), btlBossGetPakFile(0));
  // Valid indices are 0 to 6, so 7 is the first one past the end, and the result is 0 just as it
  // is without a pack.
  EXPECT_EQ(btlBossGetPakFile(7), 0u) << "the file service refuses an index past the members";
}

// Its address is all that counts here: it gives the registry a known function to find. The test
// compares entry addresses and does not call it.
int32_t camera_fn() { return 0; }

TEST_F(BtlBossResTest, TheCameraTakesABossEntryOnlyWhenItNamesAFunctionAndTheBattleIsABossBattle) {
  const GuestAddress fn = qz_fn_h2g_sig(reinterpret_cast<const void*>(&camera_fn), "i");
  // The sets' words are places the program's bindings patch: cleared again at the end, so that
  // a later binding pass does not take the words written here for the game's functions.
  struct SetsCleared {
    SetsCleared() { std::memset(qz_g2h(kBtlBossCameraSets), 0, 3 * kBtlBossCameraSetBytes); }
    ~SetsCleared() { std::memset(qz_g2h(kBtlBossCameraSets), 0, 3 * kBtlBossCameraSetBytes); }
  } sets_cleared;
  // The address must have no function behind it, or the case of state 11 in set 0 would prove
  // nothing.
  ASSERT_FALSE(qz_fn_known(0x1F0FFF0));
  // Sets lie one after another, each with one entry per state. The init word is at +0 of an entry
  // and the update word at +4.
  const auto entry = [](int set, int state) {
    return kBtlBossCameraSets + kBtlBossCameraSetBytes * static_cast<uint32_t>(set) +
           static_cast<uint32_t>(sizeof(BtlCameraStateEntry)) * static_cast<uint32_t>(state);
  };
  const auto got = [](int32_t state) {
    const BtlCameraStateEntry* e = btlBossGetCameraStateEntry(state);
    return e ? qz_h2g(e) : 0u;
  };
  qz_guest_write32(entry(0, 10), fn);      // init only
  qz_guest_write32(entry(1, 5) + 4, fn);   // update only
  qz_guest_write32(entry(2, 28), fn);
  qz_guest_write32(entry(2, 28) + 4, fn);
  qz_guest_write32(entry(0, 11), 0x1F0FFF0);  // a word no function answers to
  struct Case {
    int16_t set;
    int32_t state;
    GuestAddress want;
  };
  // One known function is enough, be it init or update. State 10 is filled in set 0 alone, so set
  // 1 gives nothing for it, and set 3 lies past the three sets.
  const Case cases[] = {{0, 10, entry(0, 10)}, {1, 10, 0}, {1, 5, entry(1, 5)}, {2, 28, entry(2, 28)},
                        {0, 28, 0},            {0, 11, 0}, {0, 40, 0},          {3, 10, 0}};
  w()->encounterFlags = kBtlBossCamera;
  for (const Case& c : cases) {
    r()->cameraSet = c.set;
    EXPECT_EQ(got(c.state), c.want) << c.set << " " << c.state;
  }
  // The same rows again, with other boss flags set but not the camera one: even the filled entries
  // must now give nothing.
  w()->encounterFlags = kBtlBossOpening | kBtlBossEnemyDead;
  for (const Case& c : cases) {
    r()->cameraSet = c.set;
    EXPECT_EQ(got(c.state), 0u) << "standard states " << c.set << " " << c.state;
  }
}

TEST_F(BtlBossResTest, TheBossCameraConditionFollowsEachEncountersUnits) {
  set_encounter(0x1A0);
  EXPECT_EQ(func_002f88c0(), 0);
  add_enemy(0, 256);
  EXPECT_EQ(func_002f88c0(), 0);
  add_enemy(1, 276);
  EXPECT_EQ(func_002f88c0(), 1);

  // 0x1A4: the first marked unit among 261, 262 and 277 decides, from the newest unit on.
  set_encounter(0x1A4);
  // The units of the encounter before are still linked, and both words must go to 0 together, or
  // the next add_enemy would link to an old unit.
  w()->unitLists[kBtlSideEnemy] = {0, 0};
  add_enemy(0, 261, 0x08);
  EXPECT_EQ(func_002f88c0(), 1);
  add_enemy(1, 277, 0x00);
  EXPECT_EQ(func_002f88c0(), 1) << "an unmarked 277 does not decide";
  // Now 277 is both marked and newest, so it decides with 0, although the marked 261 further back
  // would have given 1.
  add_enemy(2, 277, 0x08);
  EXPECT_EQ(func_002f88c0(), 0);
  w()->unitLists[kBtlSideEnemy] = {0, 0};
  add_enemy(0, 262, 0x00);
  EXPECT_EQ(func_002f88c0(), 0);

  set_encounter(0x1A6);
  // The result is 0 for exactly one alive and 1 for none or two, so the condition is a comparison
  // with 1 and not a test for zero.
  for (int32_t alive : {1, 0, 2}) {
    sStrength = alive;
    EXPECT_EQ(func_002f88c0(), alive != 1 ? 1 : 0) << alive;
  }
  set_encounter(0x1A8);
  EXPECT_EQ(func_002f88c0(), 0);
  btlBossScratch(r(), 64) = 1;
  EXPECT_EQ(func_002f88c0(), 1);
  set_encounter(0x1B4);
  // The same word that gives 1 in 0x1A8 has no effect here, so the scratch is read per encounter.
  btlBossScratch(r(), 64) = 1;
  EXPECT_EQ(func_002f88c0(), 0);
}

}  // namespace
