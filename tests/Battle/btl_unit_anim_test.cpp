// Battle unit animation: starting an animation (index, speed, loop bits, hold, return blend), the
// per-frame walk, stance, hold and follow-up step, the stance from the status, the timing answers
// and the animation packets. The animation map, tables and units are planted by the test; the
// model's animation calls and the data-unit questions are recording stand-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_work.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/registry.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kUnit = 0x1E10000;
constexpr GuestAddress kModel = 0x1E20000;
constexpr GuestAddress kTable = 0x1E30000;  // the unit's animation table
constexpr GuestAddress kRows = 0x1E40000;   // model table rows
constexpr GuestAddress kDat = 0x1E50000;
constexpr GuestAddress kGeometry = 0x1E60000;

std::vector<std::string> made;
float frame = 0.0f;
// boss_blend of -1 means the boss hook has no blend to offer; any test value from 0 up would be
// taken as a real one, which is why the reset value is not 0.
int weapon = 0, low_hp = 0, dead = 0, boss_blend = -1, scenario = 0;
uint32_t status = 0;
bool has_entry = true, placeholder = false;
GuestAddress geometry = 0;

void note(const std::string& s) { made.push_back(s); }
// %g drops trailing zeros, so 1.0f is logged as "1" and 8.5f as "8.5"; the expected strings depend
// on this short form.
std::string num(float f) {
  char s[32];
  std::snprintf(s, sizeof s, "%g", f);
  return s;
}

BtlUnitAnimCalls recording() {
  BtlUnitAnimCalls c{};
  // Only animation 22 gets an index from the hook, 3; the -1 for other ids sends the lookup on to
  // the animation map.
  c.boss_anim_index = [](BtlUnit*, int32_t a) { return a == 22 ? int32_t{3} : int32_t{-1}; };
  c.boss_return_blend = [](BtlUnit*, uint16_t*) { return int32_t{boss_blend}; };
  c.actor_geometry = [](BtlUnit*, int32_t) { return geometry; };
  c.held_weapon_type = [](DatUnit*) { return int32_t{weapon}; };
  c.is_low_hp = [](DatUnit*) { return int32_t{low_hp}; };
  c.chk_bad_status = [](DatUnit*, uint32_t mask) { return (status & mask) ? int32_t{1} : int32_t{0}; };
  c.is_dead = [](GuestAddress, int32_t) { return int32_t{dead}; };
  // Drops the bits from 0x100000 up, so status 0x100004 reads as 0x4 here while chk_bad_status
  // still sees the high bit.
  c.bad_status_no_down = [](DatUnit*) { return status & 0xFFFFF; };
  c.scenario_mode = [] { return static_cast<uint32_t>(scenario); };
  // Half the range makes the result predictable: a range of 42 answers 21. Logging the range lets
  // a test check which duration was passed in.
  c.rand = [](int32_t n) {
    note("rand " + std::to_string(n));
    return n / 2;
  };
  // The four logged numbers are slot, index, blend frames and options, in that order. The speed
  // and frame entries leave the slot out.
  c.anim_set = [](void*, int32_t slot, int32_t index, int32_t blend, int32_t options) {
    note("set " + std::to_string(slot) + " " + std::to_string(index) + " " + std::to_string(blend) + " " +
         std::to_string(options));
  };
  c.anim_set_speed = [](void*, int32_t, float s) { note("speed " + num(s)); };
  c.anim_frame = [](void*, int32_t) { return frame; };
  c.anim_set_frame = [](void*, int32_t, float f) { note("frame " + num(f)); };
  // The duration depends on the index, so a wrong index shows in the result: index 8 lasts 48
  // frames, index 2 lasts 42.
  c.anim_duration = [](void*, int32_t, int32_t index) { return 40.0f + static_cast<float>(index); };
  c.anim_has_entry = [](void*, int32_t, int32_t) { return has_entry ? int32_t{1} : int32_t{0}; };
  c.anim_is_placeholder = [](void*, int32_t, int32_t) { return placeholder ? int32_t{1} : int32_t{0}; };
  c.option_on = [](GuestAddress, int32_t k) { note("option on " + std::to_string(k)); };
  c.option_off = [](GuestAddress, int32_t k) { note("option off " + std::to_string(k)); };
  c.shake_packet = [](GuestAddress, float a) {
    note("shake " + num(a));
    return static_cast<BtlPacket*>(nullptr);
  };
  c.knock_back_packet = [](GuestAddress, int32_t f) {
    note("knock back " + std::to_string(f));
    return static_cast<BtlPacket*>(nullptr);
  };
  c.dodge_packet = [](GuestAddress) {
    note("dodge");
    return static_cast<BtlPacket*>(nullptr);
  };
  return c;
}

// Rows lie 10 bytes apart. `act` is the act frame, `pct` the speed in percent and `third` the
// number of hold frames, with -1 for none. The last value is the blend in frames.
void put_entry(uint32_t index, int16_t act, int16_t pct, int16_t third, uint16_t blend) {
  const BtlAnimEntry e{act, pct, third, 0, blend};
  std::memcpy(qz_g2h(kTable + 10 * index), &e, sizeof e);
}

// A party unit with a model, an identity animation map (index = id) and 26 entries of speed 100.
BtlUnit* set_up(uint8_t side = kBtlSideParty) {
  EXPECT_EQ(qz_guest_init(), 0);
  engine_standin::install();
  std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
  qz_guest_write32(kBtlWorkPointer, kWork);
  // static keeps the table alive after set_up() returns, as the animation code goes on using it
  // during the test. The lambdas capture nothing and read the file-level variables when called, so
  // one table serves all the cases.
  static const BtlUnitAnimCalls c = recording();
  btlUnitAnimUseCalls(&c);
  made.clear();
  frame = 0.0f;
  weapon = low_hp = dead = scenario = 0;
  boss_blend = -1;
  status = 0;
  has_entry = true;
  placeholder = false;
  geometry = 0;
  // With index equal to id, the index in a "set" string can be read as the animation id, apart
  // from the boss hook's 22.
  for (uint32_t row = 0; row < 3; ++row)
    for (uint32_t a = 0; a < kBtlAnimMapRow; ++a) *qz_guest_ptr<uint8_t>(kBtlAnimMap + kBtlAnimMapRow * row + a) = a;
  // The default entry is neutral: act frame 10, full speed, no hold and no blend. Tests overwrite
  // just the entries they care about, after set_up(), or this loop would erase them.
  for (uint32_t i = 0; i < 26; ++i) put_entry(i, 10, 100, -1, 0);
  auto* u = qz_guest_ptr<BtlUnit>(kUnit);
  std::memset(u, 0, sizeof *u);
  std::memset(qz_g2h(kModel), 0, sizeof(MdlModel));
  u->side = side;
  u->state = kBtlUnitStateModel;
  u->model = kModel;
  u->animTable = kTable;
  u->animCount = 26;
  u->animSpeed = 1.0f;
  u->idleSpeed = 1.0f;
  u->idleMode = 1;
  u->datUnit = kDat;
  return u;
}
GuestAddress g(const BtlUnit* u) { return qz_h2g(u); }
// set_up() zeroes the model, so an animation counts as still running until a test calls this with
// true.
void end_slot(bool ended) { *qz_guest_ptr<uint8_t>(kModel + kMdlAnimSlotEnded) = ended ? 1 : 0; }

// The stand-ins leave with each test.
struct BtlUnitAnim : ::testing::Test {
  void TearDown() override { btlUnitAnimUseCalls(nullptr); }
};

TEST_F(BtlUnitAnim, WithoutAModelOnlyTheModeIsKept) {
  BtlUnit* u = set_up();
  // Clearing the state removes the model bit while the model address stays set, so it is the state
  // that decides here.
  u->state = 0;
  u->animId = 5;
  btlUnitAnimate(g(u), 8, 3, 1.0f, 4);
  EXPECT_EQ(u->animMode, 4);
  EXPECT_EQ(u->animId, 5);
  EXPECT_TRUE(made.empty());
  // The unit's animId still holds 5, but the getter answers 0 while there is no model.
  EXPECT_EQ(btlUnitGetCurrentAnimId(u), 0);
  EXPECT_EQ(btlUnitGetModelAnimFrameCount(g(u), 8, 1.0f), 0);
  EXPECT_EQ(btlUnitGetAnimBlendFrames(u, 8), 6);
}

TEST_F(BtlUnitAnim, StartingSetsSpeedLoopBitsAndGeometry) {
  struct Case {
    int32_t anim, mode;
    float speed;
    int16_t pct;
    const char* want_set;
    float want_speed;
  };
  // The last number of each "set" is the options value. Modes 1 and 8 contribute 1, and animations
  // 5 and 11 contribute 96, so 11 in mode 1 gives 97. Animation 12 at factor 2 keeps 0, which
  // shows that the 96 follows the id and not the speed. The speed is the factor times the
  // percentage: 1.0 at 50 percent gives 0.5.
  const Case cases[] = {
      {12, 0, 1.0f, 50, "set 0 12 2 0", 0.5f},   {12, 1, 1.0f, 100, "set 0 12 2 1", 1.0f},
      {12, 2, 1.0f, 100, "set 0 12 2 0", 1.0f},  {12, 7, 1.0f, 100, "set 0 12 2 0", 1.0f},
      {12, 8, 1.0f, 100, "set 0 12 2 1", 1.0f},  {5, 0, 2.0f, 100, "set 0 5 2 96", 2.0f},
      {11, 1, 0.5f, 100, "set 0 11 2 97", 0.5f}, {12, 0, 2.0f, 100, "set 0 12 2 0", 2.0f},
  };
  for (const Case& c : cases) {
    BtlUnit* u = set_up();
    put_entry(static_cast<uint32_t>(c.anim), 10, c.pct, -1, 0);
    // The first three values are the sphere offset, then come height and radius. The address goes
    // into `geometry` after set_up(), which resets it to 0.
    const BtlGeometryBlock b{1, 2, 3, 140, 45};
    std::memcpy(qz_g2h(kGeometry), &b, sizeof b);
    geometry = kGeometry;
    btlUnitAnimate(g(u), c.anim, 2, c.speed, c.mode);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0], c.want_set) << c.anim << "/" << c.mode;
    EXPECT_EQ(made[1], "speed " + num(c.want_speed));
    EXPECT_EQ(u->animSpeed, c.want_speed);
    EXPECT_EQ(u->sphereOffset[2], 3.0f);
    EXPECT_EQ(u->height, 140.0f);
    EXPECT_EQ(u->radius, 45.0f);
  }
  // An index past the table plays at 1.0 whatever the factor, with no blend for its return.
  BtlUnit* u = set_up();
  // Valid ids are now 0 to 11. Entry 14 is still in memory at 100 percent, so reading it would
  // give speed 3.0; the expected 1.0 proves that the count is checked. idleBlend starts at 9 to
  // show that it is really cleared.
  u->animCount = 12;
  u->idleBlend = 9;
  btlUnitAnimate(g(u), 14, 2, 3.0f, 0);
  EXPECT_EQ(u->animSpeed, 1.0f);
  EXPECT_EQ(u->idleBlend, 0);
  EXPECT_EQ(btlUnitGetAnimFrameCount(u, 14, 1.0f), 0);
}

TEST_F(BtlUnitAnim, PlayOnceModeSetsTheBlendOfTheLaterReturn) {
  struct Case {
    uint8_t side;
    int32_t anim;
    int weapon;
    int16_t want;
  };
  // Only entry 12 is given a blend, 7, and it is passed on. The others hold 0, so the 5 expected
  // for party animation 4 cannot come from its entry.
  const Case cases[] = {{kBtlSideParty, 2, 0, 0},  {kBtlSideParty, 22, 0, 0},  {kBtlSideParty, 4, 0, 5},
                        {kBtlSideParty, 6, 6, 0},  {kBtlSideEnemy, 5, 0, 0},   {kBtlSideParty, 12, 0, 7}};
  for (const Case& c : cases) {
    BtlUnit* u = set_up(c.side);
    weapon = c.weapon;
    put_entry(12, 10, 100, -1, 7);
    btlUnitAnimate(g(u), c.anim, 0, 1.0f, 0);
    EXPECT_EQ(u->idleBlend, c.want) << int(c.side) << " " << c.anim;
  }
}

TEST_F(BtlUnitAnim, AHeldAnimationFreezesForItsHoldFramesThenContinues) {
  BtlUnit* u = set_up();
  // Act frame 5 becomes holdFrame and the third value, 3, becomes holdFrames.
  put_entry(7, 5, 100, 3, 0);
  btlUnitAnimate(g(u), 7, 0, 1.0f, 2);
  EXPECT_EQ(u->animFlags & 0x4, 0x4);
  EXPECT_EQ(u->holdFrame, 5);
  EXPECT_EQ(u->holdFrames, 3);
  std::vector<std::string> speeds;
  // The loop plays the model's part by hand: frames 3 and 4, then 5.2 three times while held, then
  // 8 and 9. The hold begins once frame 5 is reached, lasts three updates at speed 0, and must not
  // begin again although frames 8 and 9 are also past 5.
  for (int f = 0; f < 7; ++f) {
    frame = static_cast<float>(3 + f);  // the model runs on while not held
    if (f >= 2 && f <= 4) frame = 5.2f;  // held at the hold frame
    made.clear();
    btlUnitUpdateAnimation(u);
    speeds.push_back(made.at(0));
  }
  EXPECT_EQ(speeds, (std::vector<std::string>{"speed 1", "speed 1", "speed 0", "speed 0", "speed 0", "speed 1",
                                              "speed 1"}));
  // Any other id clears the hold.
  btlUnitAnimate(g(u), 12, 0, 1.0f, 2);
  EXPECT_EQ(u->animFlags & 0x4, 0);
}

TEST_F(BtlUnitAnim, TheWalkStartsOnceAndGivesWayToTheStance) {
  BtlUnit* u = set_up();
  u->motion = 0x1;
  u->moveOptions = 0x4;
  u->animMode = 2;
  btlUnitUpdateAnimation(u);
  // Each update first applies the speed the unit already has, here 1, and only then handles the
  // walk. The walk's own speed, 2, therefore comes last and is what the next update applies first.
  EXPECT_EQ(made, (std::vector<std::string>{"speed 1", "set 0 1 4 1", "speed 2"}));
  made.clear();
  btlUnitUpdateAnimation(u);  // already walking: not restarted
  EXPECT_EQ(made, (std::vector<std::string>{"speed 2"}));
  // Ending the motion is enough: the next update still applies the walk's speed 2, then starts
  // stance 0 with a blend of 6 and returns to speed 1.
  u->motion = 0;
  made.clear();
  btlUnitUpdateAnimation(u);
  EXPECT_EQ(made, (std::vector<std::string>{"speed 2", "set 0 0 6 1", "speed 1"}));
  // A Semblan that walks restarts the walk every frame.
  BtlUnit* s = set_up(kBtlSideSemblan);
  s->motion = 0x1;
  s->animMode = 1;
  btlUnitUpdateAnimation(s);
  btlUnitUpdateAnimation(s);
  // The log is not cleared between the two updates, so one start per frame adds up to 2, where the
  // party unit above would give 1.
  int walks = 0;
  for (const std::string& e : made) walks += e == "set 0 1 4 1";
  EXPECT_EQ(walks, 2);
  // An effect's animation this frame skips the walk logic once.
  s->animFlags = 0x8;
  made.clear();
  btlUnitUpdateAnimation(s);
  // The motion bit is still set, so it is flag 0x8 alone that keeps a new walk start out of the
  // log. The update clears the flag, which limits the skip to one frame.
  EXPECT_EQ(made, (std::vector<std::string>{"speed 1"}));
  EXPECT_EQ(s->animFlags, 0);
}

TEST_F(BtlUnitAnim, FinishedAnimationsReturnToTheStanceOrTheirFollowUp) {
  struct Case {
    const char* what;
    uint16_t mode, idle;
    int16_t idleBlend;
    int boss;
    bool idle_entry;
    const char* want;
  };
  // The cases show the order in which the blend is chosen: the boss hook's 9 wins over the unit's
  // idleBlend of 4, and the stance's entry is used only for an ailment stance with no idleBlend.
  // Modes 4 to 7 start a follow-up instead of the stance, and of these only 13 loops.
  const Case cases[] = {
      {"stance blend", 0, 0, 4, -1, true, "set 0 0 4 1"},
      {"boss blend first", 0, 0, 4, 9, true, "set 0 0 9 1"},
      {"ailment stance: its entry's blend", 0, 3, 0, -1, true, "set 0 3 7 1"},
      {"ailment stance without entry: 6", 0, 3, 0, -1, false, "set 0 3 6 1"},
      {"plain stance, no blend", 0, 0, 0, -1, true, "set 0 0 0 1"},
      {"mode 4 follows with 13", 4, 0, 0, -1, true, "set 0 13 0 1"},
      {"mode 5 follows with 15", 5, 0, 0, -1, true, "set 0 15 0 0"},
      {"mode 6 follows with 24", 6, 0, 0, -1, true, "set 0 24 0 0"},
      {"mode 7 follows with 25", 7, 0, 0, -1, true, "set 0 25 0 0"},
  };
  for (const Case& c : cases) {
    BtlUnit* u = set_up();
    put_entry(3, 10, 100, -1, 7);
    // Stance 0 also has 7 in its entry, yet the plain stance case expects 0, so the entry's blend
    // is shown to be ignored there.
    put_entry(0, 10, 100, -1, 7);
    // A count of 3 leaves ids 0 to 2 valid, which puts ailment stance 3 just past the table.
    if (!c.idle_entry) u->animCount = 3;
    u->animId = 12;
    u->animMode = c.mode;
    u->idleAnimId = c.idle;
    u->idleBlend = c.idleBlend;
    boss_blend = c.boss;
    end_slot(true);
    btlUnitUpdateAnimation(u);
    // made[0] is the speed applied at the start of the update, so the animation start is the
    // second entry; the size check guards that index.
    ASSERT_GE(made.size(), 2u) << c.what;
    EXPECT_EQ(made[1], c.want) << c.what;
  }
  // Not finished: nothing more than the speed.
  BtlUnit* u = set_up();
  u->animId = 12;
  u->animMode = 0;
  btlUnitUpdateAnimation(u);
  EXPECT_EQ(made, (std::vector<std::string>{"speed 1"}));
}

TEST_F(BtlUnitAnim, ModeThreeStopsOnTheActFrameOnceBlended) {
  BtlUnit* u = set_up();
  put_entry(12, 20, 100, -1, 0);
  u->animId = 12;
  u->animMode = 3;
  const float blended = 1.0f, blending = 0.5f;
  // The float at model offset 264 is the blend progress. At 0.5 the animation must keep running,
  // even though frame 25 is already past act frame 20.
  std::memcpy(qz_g2h(kModel + 264), &blending, 4);
  frame = 25.0f;
  btlUnitUpdateAnimation(u);
  EXPECT_EQ(made, (std::vector<std::string>{"speed 1"}));
  std::memcpy(qz_g2h(kModel + 264), &blended, 4);
  made.clear();
  // 19.9 and 20.0 lie on either side of act frame 20: the stop comes on reaching the frame, not
  // after passing it.
  frame = 19.9f;
  btlUnitUpdateAnimation(u);
  EXPECT_EQ(made, (std::vector<std::string>{"speed 1"}));
  made.clear();
  frame = 20.0f;
  btlUnitUpdateAnimation(u);
  EXPECT_EQ(made, (std::vector<std::string>{"speed 1", "speed 0"}));
}

TEST_F(BtlUnitAnim, TheStanceFollowsTheStatus) {
  struct Case {
    const char* what;
    uint32_t status;
    int low, dead, scenario;
    uint32_t options;
    bool entry;
    uint16_t want_idle;
    float want_speed;
    uint8_t want_mode;
  };
  // The rows fix the priority: down (9) wins over an ailment (3), and an ailment over low HP (17).
  // Slow takes the ailment stance at half speed, while haste keeps stance 0 and changes only its
  // speed. The death stance 18 needs both option 0x20 and a real entry, and is the one case that
  // plays in mode 2 instead of looping.
  const Case cases[] = {
      {"healthy", 0, 0, 0, 0, 0x20, true, 0, 1.0f, 1},
      {"low HP", 0, 1, 0, 0, 0x20, true, 17, 1.0f, 1},
      {"low HP without a real entry", 0, 1, 0, 0, 0x20, false, 0, 1.0f, 1},
      {"ailment", 0x4, 1, 0, 0, 0x20, true, 3, 1.0f, 1},
      {"down", 0x100004, 0, 0, 0, 0x20, true, 9, 1.0f, 1},
      {"slow", 0x20, 0, 0, 0, 0x20, true, 3, 0.5f, 1},
      {"haste, scenario 0", 0x100, 0, 0, 0, 0x20, true, 0, 3.0f, 1},
      {"haste, other scenario", 0x100, 0, 0, 1, 0x20, true, 0, 2.0f, 1},
      {"dead", 0, 0, 1, 0, 0x20, true, 18, 1.0f, 2},
      {"dead without a real entry", 0, 0, 1, 0, 0x20, false, 0, 1.0f, 1},
      {"dead without option 0x20", 0, 0, 1, 0, 0, true, 0, 1.0f, 1},
  };
  for (const Case& c : cases) {
    BtlUnit* u = set_up();
    status = c.status;
    low_hp = c.low;
    dead = c.dead;
    scenario = c.scenario;
    u->options = c.options;
    placeholder = !c.entry;
    u->idleBlend = 4;
    u->idleAnimId = 0;
    // The unit must be playing its old stance for a new one to start at once; idleBlend is set to
    // 4 above so that the reset to 0 for mode 2 can be seen.
    u->animId = 0;  // playing the old stance
    btlUnitUpdateIdleAnimFromStatus(g(u), 3);
    EXPECT_EQ(u->idleAnimId, c.want_idle) << c.what;
    EXPECT_EQ(u->idleSpeed, c.want_speed) << c.what;
    EXPECT_EQ(u->idleMode, c.want_mode) << c.what;
    EXPECT_EQ(u->idleBlend, c.want_mode == 2 ? 0 : 4) << c.what;
    // The new stance starts at once only when it differs from the old one.
    const bool started = !made.empty();
    // The haste cases log nothing although idleSpeed changes, because the stance stays 0. The
    // blend of 3 in the string below is the argument of the call, not the unit's idleBlend.
    EXPECT_EQ(started, c.want_idle != 0) << c.what;
    if (started) {
      EXPECT_EQ(made[0], "set 0 " + std::to_string(c.want_idle) + " 3 " + (c.want_mode == 2 ? "0" : "1"));
    }
  }
}

TEST_F(BtlUnitAnim, FrameCountsAndRandomFrames) {
  BtlUnit* u = set_up();
  // Frames are divided by the playing speed: act frame 30 at 50 percent takes 60 frames, and 30
  // with factor 2. The 12 hold frames stretch to 24 in the same way, and a hold of -1 counts as 0.
  put_entry(8, 30, 50, 12, 0);
  EXPECT_EQ(btlUnitGetAnimFrameCount(u, 8, 1.0f), 60);
  EXPECT_EQ(btlUnitGetAnimFrameCount(u, 8, 2.0f), 30);
  EXPECT_EQ(func_00283750(u, 8, 1.0f), 24);
  put_entry(8, 30, 50, -1, 0);
  EXPECT_EQ(func_00283750(u, 8, 1.0f), 0);
  EXPECT_EQ(btlUnitGetModelAnimFrameCount(g(u), 8, 1.0f), 96);  // duration 48 at half speed
  // A count of 8 makes id 8 the first one past the table, so the 50 percent no longer applies and
  // the 48 frames stay as they are.
  u->animCount = 8;
  EXPECT_EQ(btlUnitGetModelAnimFrameCount(g(u), 8, 1.0f), 48);  // no entry: the model's duration
  u->animId = 2;
  btlUnitSetRandomAnimFrame(g(u));
  EXPECT_EQ(made, (std::vector<std::string>{"rand 42", "frame 21"}));
  // The enemy map goes through the boss hook first.
  BtlUnit* e = set_up(kBtlSideEnemy);
  EXPECT_EQ(btlUnitGetAnimIndex(e, 22), 3);
  EXPECT_EQ(btlUnitGetAnimIndex(e, 21), 21);
  // Side 3 gets index 0 instead of the 21 that the identity map would give.
  e->side = 3;
  EXPECT_EQ(btlUnitGetAnimIndex(e, 21), 0);
}

TEST_F(BtlUnitAnim, AttackTimingByUnit) {
  BtlUnit* u = set_up();
  // The three tables are kept 0x2000 bytes apart, and the code finds them through the pointer
  // words written below.
  const GuestAddress member = kRows, hero = kRows + 0x2000, enemy = kRows + 0x4000;
  qz_guest_write32(kBtlMemberActorTableWord, member);
  qz_guest_write32(kBtlHeroActorTableWord, hero);
  qz_guest_write32(kBtlEnemyModelTableWord, enemy);
  auto w16 = [](GuestAddress a, uint16_t v) { std::memcpy(qz_g2h(a), &v, 2); };
  // A row holds a pair of 16-bit values per attack, hits at 24 and frames between hits at 26, each
  // pair 4 bytes after the last. Attack 5 adds 4 and attack 6 adds 8. Enemy rows have a single
  // pair, at 26 and 28, that serves attacks 4 and 6 alike.
  w16(member + kBtlMemberActorRowBytes * 2 + 24 + 4, 3);  // member 2, attack 5: 3 hits
  w16(member + kBtlMemberActorRowBytes * 2 + 26 + 4, 9);  // 9 frames apart
  w16(hero + kBtlHeroActorRowBytes * 1 + 24 + 8, 4);       // hero, weapon type 1, attack 6
  w16(hero + kBtlHeroActorRowBytes * 1 + 26 + 8, 11);
  w16(enemy + kBtlEnemyModelRowBytes * 7 + 26, 2);
  w16(enemy + kBtlEnemyModelRowBytes * 7 + 28, 13);
  // Member 4 takes its hit count from a separate list, where attack 5 is the second 16-bit value,
  // but its frame distance from the ordinary member row.
  w16(kBtlMember4HitCounts + 2, 6);
  w16(member + kBtlMemberActorRowBytes * 4 + 26 + 4, 8);
  u->charId = 2;
  EXPECT_EQ(func_00283c70(u, 5), 3);
  EXPECT_EQ(func_00283e40(u, 5), 9);
  // Attack 7 has no pair of its own and falls back to one hit with no distance.
  EXPECT_EQ(func_00283c70(u, 7), 1);
  EXPECT_EQ(func_00283e40(u, 7), 0);
  EXPECT_EQ(func_00283fe0(u, 5), 0u);
  u->charId = 1;
  weapon = 1;
  EXPECT_EQ(func_00283c70(u, 6), 4);
  EXPECT_EQ(func_00283e40(u, 6), 11);
  u->charId = 4;
  EXPECT_EQ(func_00283c70(u, 5), 6);
  EXPECT_EQ(func_00283e40(u, 5), 8);
  EXPECT_EQ(func_00283fe0(u, 5), kBtlMember4HitSchedule + 8);
  u->side = kBtlSideEnemy;
  u->charId = 7;
  EXPECT_EQ(func_00283c70(u, 4), 2);
  EXPECT_EQ(func_00283e40(u, 6), 13);
  // The same character id on the enemy side must not find member 4's schedule, so the side is
  // checked along with the id.
  u->charId = 4;
  EXPECT_EQ(func_00283fe0(u, 5), 0u);
}

// Runs a packet's callbacks as the scheduler does: init, update until finished (at most n), destroy.
int run(BtlPacket* p, int n = 5) {
  auto call = [](GuestAddress fn, GuestAddress payload) {
    return qz_fn_call_target<int32_t(void*)>(fn, qz_fn_sig_parse("ip"))(qz_g2h(payload));
  };
  call(p->init, p->payload);
  // Counts the updates that did not finish: 0 means the packet was done on its first update, and n
  // that it was still waiting when the limit stopped it. destroy runs in both cases, which keeps
  // the unit's packet count balanced.
  int frames = 0;
  while (frames < n && !call(p->update, p->payload)) ++frames;
  call(p->destroy, p->payload);
  return frames;
}

TEST_F(BtlUnitAnim, AnimationPackets) {
  BtlUnit* u = set_up();
  BtlPacket* p = btlUnitCreateAnimPacket(g(u), 12, 3, 1.0f, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kindId, kBtlPacketUnitAnim);
  auto call = [](GuestAddress fn, GuestAddress payload) {
    return qz_fn_call_target<int32_t(void*)>(fn, qz_fn_sig_parse("ip"))(qz_g2h(payload));
  };
  call(p->init, p->payload);
  EXPECT_EQ(u->packetCount, 1);
  EXPECT_EQ(call(p->update, p->payload), 1);
  EXPECT_EQ(u->animId, 12);
  call(p->destroy, p->payload);
  EXPECT_EQ(u->packetCount, 0);

  // -5 (stored as 65,535) and ids above 25 finish without touching the unit.
  for (int16_t id : {int16_t{-5}, int16_t{26}}) {
    made.clear();
    // Starting an animation stores its mode even without a model, so a 9 that survives proves that
    // btlUnitAnimate was not reached.
    u->animMode = 9;
    EXPECT_EQ(run(btlUnitCreateAnimPacket(g(u), id, 0, 1.0f, 0)), 0);
    EXPECT_TRUE(made.empty()) << id;
    EXPECT_EQ(u->animMode, 9);
  }
  // The other negative ids are motion packets.
  made.clear();
  for (int16_t id : {int16_t{-2}, int16_t{-3}, int16_t{-4}}) btlUnitCreateAnimPacket(g(u), id, 5, 2.0f, 1);
  EXPECT_EQ(made, (std::vector<std::string>{"shake 32", "knock back 6", "dodge"}));

  made.clear();
  run(btlUnitCreateSetAnimFramePacket(g(u), 17));
  EXPECT_EQ(made, (std::vector<std::string>{"frame 17"}));

  // The blend restart keeps the frame and the update option off around it.
  made.clear();
  frame = 8.5f;
  u->animId = 12;
  run(btlUnit00284f50(g(u), 4, 1.0f, 1));
  // The order matters: the frame is put back after the new start and its speed, and option 4 comes
  // on again only at the end. anim_frame is not logged, so the list does not show when 8.5 was
  // read.
  EXPECT_EQ(made, (std::vector<std::string>{"option off 4", "set 0 12 4 1", "speed 1", "frame 8.5", "option on 4"}));

  // Back to the stance only when another animation plays.
  made.clear();
  u->idleAnimId = 0;
  u->idleMode = 1;
  run(btlUnitCreateReturnToIdleAnimPacket(g(u), 5));
  EXPECT_EQ(made[0], "set 0 0 5 1");
  made.clear();
  // The first packet left the stance playing, so animId now equals idleAnimId and the second has
  // nothing to start.
  run(btlUnitCreateReturnToIdleAnimPacket(g(u), 5));
  EXPECT_TRUE(made.empty());

  // The wait runs while another animation plays and for sides past the enemies.
  u->animId = 12;
  EXPECT_EQ(run(btlUnitCreateWaitIdleAnimPacket(g(u)), 3), 3);
  u->animId = 0;
  EXPECT_EQ(run(btlUnitCreateWaitIdleAnimPacket(g(u)), 3), 0);
  // animId still matches the stance, so the side alone keeps this packet waiting until the limit
  // of 3.
  u->side = kBtlSideSemblan;
  EXPECT_EQ(run(btlUnitCreateWaitIdleAnimPacket(g(u)), 3), 3);
  EXPECT_EQ(u->packetCount, 0);
}

}  // namespace
