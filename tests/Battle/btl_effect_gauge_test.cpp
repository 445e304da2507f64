// HP gauges, captions and hit pop-ups: the gauge's 16-frame animation and 28-frame life (bit
// patterns from the rule's exact halvings), a restart mid-way, the draw-all skips, the quad's
// render states, vertices and texture mapping, the counter and ratio packets with their unit
// holds, the caption and cast packets, and the pop-up's numbers, labels and wait. Units and
// panel frames are planted in guest memory; the panel, data layer and engine are recording
// stand-ins, and packets run through the real scheduler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "btl_work_fixture.h"
#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_effect_gauge.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kUnits = 0x1E20000;  // 0x1000 apart
constexpr GuestAddress kDats = 0x1E30000;   // 0x100 apart
constexpr GuestAddress kFrames = 0x1E40000, kRaster = 0x1E41000, kCamera = 0x1E42000, kNames = 0x1E43000;
constexpr GuestAddress kSkillRows = 0x1E44000;

// A copy of one indexed draw. The vertices are copied during the call, so a later draw that reuses
// the caller's buffer cannot change an earlier record.
struct Quad {
  SgIm2DVertex v[4];
  uint16_t idx[6];
  int32_t type, count, numIndices;
};
std::vector<Quad> quads;
std::vector<std::pair<uint32_t, uint32_t>> states;
std::vector<std::string> shown;  // strip texts, messages and variable texts
std::vector<BpInfoRequest> popups;
struct Answers {
  // The defaults make easy ratios: HP 20 / 100 = 0.2 and SP 30 / 60 = 0.5. An anchor of 1 means
  // the unit has a screen position.
  int32_t hp = 20, maxHp = 100, sp = 30, maxSp = 60, anchor = 1, showing = 0;
  uint32_t element = 0;
} ans;

BtlEffectGaugeCalls standins() {
  // Starts from the default table, so a call that is not replaced below keeps its normal
  // behaviour.
  BtlEffectGaugeCalls c = btlEffectGaugeDefaultCalls();
  c.anchor = [](int32_t, float* p) {
    p[0] = 100.0f, p[1] = 50.0f;
    return ans.anchor;
  };
  c.texture_set = [](int32_t set) { return reinterpret_cast<BpTexSet*>(static_cast<uintptr_t>(set)); };
  // Set 1 frame 1: the 40 x 12 frame at (4, 6); set 5 frame 4: the 64 x 6 bar at (10, 20).
  c.frame = [](BpTexSet* set, int32_t index) {
    const auto s = reinterpret_cast<uintptr_t>(set);
    // Any other set and index pair gets the third frame, which SetUp leaves zeroed, so a wrong
    // lookup shows up as a quad of no size.
    return qz_guest_ptr<BpTexFrame>(kFrames) + (s == 1 && index == 1 ? 0 : s == 5 && index == 4 ? 1 : 2);
  };
  c.frame_raster = [](const BpTexFrame*) -> void* { return qz_g2h(kRaster); };
  c.strip_text = [](const char* t) { shown.push_back(std::string("text ") + t); };
  c.strip_message = [](int32_t h, int32_t id) { shown.push_back("message " + std::to_string(h) + " " + std::to_string(id)); };
  c.set_variable_text = [](int32_t, int32_t slot, const char* t) {
    shown.push_back("var " + std::to_string(slot) + " " + t);
  };
  c.popup = [](const BpInfoRequest* r) { popups.push_back(*r); };
  c.popup_showing = [](int32_t) { return ans.showing; };
  c.panel_show = [] { shown.push_back("panel shown"); };
  c.panel_hide = [] { shown.push_back("panel hidden"); };
  c.hp = [](DatUnit*) { return ans.hp; };
  c.max_hp = [](DatUnit*) { return ans.maxHp; };
  c.sp = [](DatUnit*) { return ans.sp; };
  c.max_sp = [](DatUnit*) { return ans.maxSp; };
  c.skill_name = [](int32_t s) {
    // The string is static so that the returned pointer outlives the call. It stays valid only
    // until the next skill name is asked for.
    static std::string name;
    name = "skill " + std::to_string(s);
    return name.c_str();
  };
  c.item_name = [](int32_t i, int32_t) {
    static std::string name;
    name = "item " + std::to_string(i);
    return name.c_str();
  };
  c.member_name = [](int32_t id) {
    static std::string name;
    name = "member " + std::to_string(id);
    return name.c_str();
  };
  c.skill_attribute = [](DatUnit*, int32_t) { return 11; };
  c.element_bit = [](int32_t) { return ans.element; };
  c.fade_holds = [] { return 0; };
  c.render_state = [](uint32_t s, uint32_t v) { states.emplace_back(s, v); };
  c.draw_indexed = [](int32_t type, SgIm2DVertex* v, int32_t n, uint16_t* idx, int32_t ni) {
    Quad q{};
    std::memcpy(q.v, v, sizeof q.v);
    std::memcpy(q.idx, idx, sizeof q.idx);
    q.type = type, q.count = n, q.numIndices = ni;
    quads.push_back(q);
    return 1;
  };
  return c;
}

uint32_t bits(float f) { return qzpc_ee_bits(f); }

class BtlEffectGauge : public ::testing::Test {
 protected:
  void SetUp() override {
    // The helper is wrapped so that a fatal failure inside it also ends this set-up.
    ASSERT_NO_FATAL_FAILURE(btl_fresh_battle_work(kWork));
    ans = Answers{};
    quads.clear(), states.clear(), shown.clear(), popups.clear();
    // Static because the gauge code is handed its address and uses it until TearDown. It is filled
    // anew for each test.
    static BtlEffectGaugeCalls c;
    c = standins();
    btlEffectGaugeUseCalls(&c);
    auto* f = qz_guest_ptr<BpTexFrame>(kFrames);
    std::memset(f, 0, 3 * sizeof *f);
    f[0].width = 40, f[0].height = 12, f[0].x = 4, f[0].y = 6;
    f[1].width = 64, f[1].height = 6, f[1].x = 10, f[1].y = 20;
    auto* r = qz_guest_ptr<SgRaster>(kRaster);
    std::memset(r, 0, sizeof *r);
    r->width = 128, r->height = 64;
    w()->flags = 0x800 | 0x200;  // the turn loop runs; captions shown
    w()->messageHandle = 9;
  }
  void TearDown() override {
    // Leftover packets go first, while the call table and the battle work they may refer to are
    // still in place.
    btlPacketDestroyAll();
    btlEffectGaugeUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
    qz_guest_write32(kwln::kMainCamera, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return btlWork(); }
  // Builds a unit in its slot and appends it at the newest end of its side's list. Use a slot once
  // per test: planting it again would zero a unit that is still linked. The character id is slot +
  // 2 and the id 100 + slot, so a test can tell which of the two a name was looked up with.
  static BtlUnit* plant(int slot, uint8_t side, bool data = true) {
    const GuestAddress u = kUnits + 0x1000 * slot;
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    BtlUnit* unit = btl_unit_at(u);
    unit->side = side;
    unit->id = 100 + slot;
    unit->charId = static_cast<uint16_t>(slot + 2);
    if (data) unit->datUnit = kDats + 0x100 * slot;
    // This must follow the memset, since an idle gauge is not all zeros: its target is -1 and its
    // shown value 1.
    btlEffectInitUnitGauges(u, unit->gauges);
    auto& list = w()->unitLists[side];
    unit->prev = list.newest;
    if (list.newest) btl_unit_at(list.newest)->next = u;
    list.newest = u;
    if (!list.oldest) list.oldest = u;
    return unit;
  }
  // The unit's gauge bytes hold the HP gauge at index 0 and the SP gauge at index 1.
  static BtlUnitGauge* hp(BtlUnit* u) { return reinterpret_cast<BtlUnitGauge*>(u->gauges); }
  // Registers and runs the packet until it is gone; returns the updates it took.
  static int run(BtlPacket* p) {
    btlPacketRegister(p, 1);
    for (int n = 1; n <= 100; ++n) {
      btlPacketUpdateList(1);
      if (btlPacketCount() == 0) return n;
    }
    return -1;
  }
};

TEST_F(BtlEffectGauge, AChangeAnimatesOverSixteenFramesAndShowsForTwentyEight) {
  BtlUnit* u = plant(0, 1);
  // A target of -1 stands for no pending change, which keeps it apart from 0, a real target for an
  // empty gauge.
  EXPECT_EQ(bits(hp(u)->target), bits(-1.0f));
  EXPECT_EQ(bits(hp(u)->shown), bits(1.0f));
  EXPECT_EQ(hp(u)->frames, kBtlGaugeIdle);
  btlEffectDrawUnitHpGauge(qz_h2g(u), 0, 0, 1, hp(u));
  EXPECT_TRUE(quads.empty()) << "idle: hidden";

  hp(u)->target = 0.5f;
  std::vector<uint32_t> got, want;
  for (int n = 0; n < 30; ++n) {
    btlEffectDrawUnitHpGauge(qz_h2g(u), 0, 0, 1, hp(u));
    got.push_back(bits(hp(u)->shown));
    // 1 - count / 32 for counts 0 to 15 (exact halvings), then 0.5.
    want.push_back(n < 16 ? bits(1.0f - static_cast<float>(n) / 32.0f) : bits(0.5f));
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(got[1], 0x3F780000u);  // 0.96875
  EXPECT_EQ(got[2], 0x3F700000u);  // 0.9375
  // Each drawn frame adds the gauge's frame and then its bar, so count n is found at quads[2n] and
  // quads[2n + 1].
  ASSERT_EQ(quads.size(), 56u) << "two quads a frame for counts 0 to 27, then nothing";
  // Thirty draws were made but the counter stops at 28, the end of the gauge's life.
  EXPECT_EQ(hp(u)->frames, 28);
  // The bar's width follows the shown value: trunc(64 x shown).
  EXPECT_EQ(quads[1].v[2].x - quads[1].v[0].x, 64.0f);
  // Count 1 shows 0.96875, and 64 x 0.96875 = 62.
  EXPECT_EQ(quads[3].v[2].x - quads[3].v[0].x, 62.0f);
  EXPECT_EQ(quads[31].v[2].x - quads[31].v[0].x, 34.0f);  // count 15: 0.53125
  EXPECT_EQ(quads[33].v[2].x - quads[33].v[0].x, 32.0f);
  // Frame at (100 - 20, 50); bar at (88, 54).
  EXPECT_EQ(quads[0].v[0].x, 80.0f);
  EXPECT_EQ(quads[0].v[0].y, 50.0f);
  EXPECT_EQ(quads[1].v[0].x, 88.0f);
  EXPECT_EQ(quads[1].v[0].y, 54.0f);
}

TEST_F(BtlEffectGauge, ASecondTargetRestartsFromTheValueShown) {
  BtlUnit* u = plant(0, 1);
  hp(u)->target = 0.5f;
  for (int n = 0; n < 10; ++n) btlEffectDrawUnitHpGauge(qz_h2g(u), 0, 0, 1, hp(u));
  // Ten draws cover counts 0 to 9, so the value shown is 1 - 9 / 32 = 0.71875.
  EXPECT_EQ(bits(hp(u)->shown), bits(0.71875f));
  hp(u)->target = 0.25f;
  btlEffectDrawUnitHpGauge(qz_h2g(u), 0, 0, 1, hp(u));
  // The new target restarts the count at 0, which still shows the old value, so the bar does not
  // jump.
  EXPECT_EQ(bits(hp(u)->shown), bits(0.71875f));
  btlEffectDrawUnitHpGauge(qz_h2g(u), 0, 0, 1, hp(u));
  EXPECT_EQ(bits(hp(u)->shown), bits(0.689453125f));  // 368/512 - 15/512
  // Off screen or not visible: it animates on but draws nothing.
  quads.clear();
  ans.anchor = 0;
  btlEffectDrawUnitHpGauge(qz_h2g(u), 0, 0, 1, hp(u));
  ans.anchor = 1;
  // 0x100 is nonzero but its low byte is 0, and it counts as not visible.
  btlEffectDrawUnitHpGauge(qz_h2g(u), 0, 0, 0x100, hp(u));
  EXPECT_TRUE(quads.empty());
  // Two drawn and two undrawn calls since the restart make 4, so a hidden gauge keeps its timing.
  EXPECT_EQ(hp(u)->frames, 4);
}

TEST_F(BtlEffectGauge, DrawingAllGaugesSkipsOutsideTheTurnLoopAndUnitsWithoutData) {
  BtlUnit* a = plant(0, 0);
  BtlUnit* b = plant(1, 1);
  BtlUnit* c = plant(2, 1, false);
  // Every unit gets a pending target, so a gauge that is still idle afterwards proves that the
  // draw was skipped.
  for (BtlUnit* u : {a, b, c}) u->hpGaugeVisible = 1, hp(u)->target = 0.5f;
  hp(b)->target = 0.25f;
  a->hpGaugeVisible = 0;
  const struct {
    int32_t state;
    uint32_t flags, testFlags;
  } skips[] = {{18, 0x800, 0}, {0, 0, 0}, {0, 0x800, 0x4}};
  for (const auto& s : skips) {
    w()->stateBlock.state = s.state, w()->flags = s.flags, w()->testFlags = s.testFlags;
    btlEffectDrawAllUnitHpGauges();
    EXPECT_EQ(hp(a)->frames, kBtlGaugeIdle) << s.state << " " << s.flags;
  }
  w()->stateBlock.state = 0, w()->flags = 0x800, w()->testFlags = 0;
  btlEffectDrawAllUnitHpGauges();
  EXPECT_EQ(hp(a)->frames, 1) << "animated, though hidden";
  EXPECT_EQ(hp(b)->frames, 1);
  EXPECT_EQ(hp(c)->frames, kBtlGaugeIdle) << "no data unit";
  ASSERT_EQ(quads.size(), 2u) << "only the visible unit with data";
  // The first drawn frame is count 0, which still shows the full gauge even though the target is
  // 0.25.
  EXPECT_EQ(bits(hp(b)->shown), bits(1.0f));
  EXPECT_EQ(reinterpret_cast<BtlUnitGauge*>(b->gauges)[1].frames, kBtlGaugeIdle) << "the SP gauge is not drawn";
}

TEST_F(BtlEffectGauge, TheQuadSetsItsStatesAndMapsItsPixelRectangle) {
  std::memset(qz_g2h(kCamera), 0, 0x100);
  // recipZ is the reciprocal of the near clip, 1 / 4 = 0.25, whereas z is copied from the near
  // screen depth. The two happen to be equal here but come from different places.
  const float nearClip = 4.0f, nearZ = 0.25f;
  std::memcpy(qz_g2h(kCamera + kSgCameraNearClip), &nearClip, 4);
  qz_guest_write32(kwln::kMainCamera, kCamera);
  std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &nearZ, 4);
  btlEffectDrawQuad2D(10, 20, 32, 16, 16, 8, 0x11223344u, qz_g2h(kRaster));
  // The vector comparison fixes the order as well as the values. The texture goes last, as the
  // guest address of the raster.
  EXPECT_EQ(states, (std::vector<std::pair<uint32_t, uint32_t>>{
                        {6, 0}, {7, 2}, {8, 0}, {10, 5}, {11, 6}, {9, 2}, {12, 1}, {1, kRaster}}));
  ASSERT_EQ(quads.size(), 1u);
  const Quad& q = quads[0];
  EXPECT_EQ(q.type, 3);
  EXPECT_EQ(q.count, 4);
  EXPECT_EQ(q.numIndices, 6);
  // Two triangles share the diagonal from corner 0 to corner 2, with the corners running top left,
  // bottom left, bottom right, top right.
  EXPECT_EQ(std::vector<uint16_t>(q.idx, q.idx + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  // Texture coordinates are pixels divided by the 128 x 64 raster: u runs from 16 / 128 = 0.125 to
  // (16 + 32) / 128 = 0.375, and v from 8 / 64 = 0.125 to (8 + 16) / 64 = 0.375.
  const float want[4][4] = {{10, 20, 0.125f, 0.125f}, {10, 36, 0.125f, 0.375f}, {42, 36, 0.375f, 0.375f},
                            {42, 20, 0.375f, 0.125f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q.v[i].x, want[i][0]) << i;
    EXPECT_EQ(q.v[i].y, want[i][1]) << i;
    EXPECT_EQ(q.v[i].u, want[i][2]) << i;
    EXPECT_EQ(q.v[i].v, want[i][3]) << i;
    EXPECT_EQ(q.v[i].z, nearZ);
    EXPECT_EQ(q.v[i].recipZ, 0.25f);
    // The colour is unpacked from the top byte down: 0x11 is red 17, and 0x44 is alpha 68.
    EXPECT_EQ(q.v[i].r, 17.0f);
    EXPECT_EQ(q.v[i].g, 34.0f);
    EXPECT_EQ(q.v[i].b, 51.0f);
    EXPECT_EQ(q.v[i].a, 68.0f);
  }
  states.clear(), quads.clear();
  btlEffectDrawQuad2D(0, 0, 8, 8, 5, 5, 0xFFFFFFFFu, nullptr);
  EXPECT_EQ(states.back(), (std::pair<uint32_t, uint32_t>{1, 0})) << "untextured";
  // Without a raster there is no size to divide by, and the source position of 5 is dropped in
  // favour of 0.
  EXPECT_EQ(quads[0].v[2].u, 0.0f);
}

TEST_F(BtlEffectGauge, CounterAndRatioPacketsSetTheGaugesAndHoldTheirUnit) {
  BtlUnit* u = plant(0, 1);
  const GuestAddress ug = qz_h2g(u);
  const struct {
    int32_t gauge, delta;
    // HP starts at 20 of 100, so -30 would give -0.1 and +200 would give 2.2; both are clamped to
    // the range 0 to 1. Gauge 1 selects SP, and gauge 2 touches neither.
    uint32_t hpTarget, spTarget;
  } cases[] = {{0, -30, bits(0.0f), bits(-1.0f)}, {0, 200, bits(1.0f), bits(-1.0f)},
               {0, 0, 0x3E4CCCCDu, bits(-1.0f)},  // 20 / 100 rounded to nearest
               {1, 0, bits(-1.0f), bits(0.5f)}, {2, -5, bits(-1.0f), bits(-1.0f)}};
  for (const auto& c : cases) {
    // Both gauges are reset for each case, so the one a packet should leave alone must still read
    // -1.
    btlEffectInitUnitGauges(ug, u->gauges);
    BtlPacket* p = btlPacketCreateUnitCounter(ug, c.gauge, c.delta);
    ASSERT_EQ(p->kindId, kBtlPacketUnitCounter);
    btlPacketRegister(p, 1);
    EXPECT_EQ(u->packetCount, 1);
    btlPacketUpdateList(1);
    EXPECT_EQ(u->packetCount, 0) << "released when done";
    EXPECT_EQ(bits(hp(u)[0].target), c.hpTarget) << c.gauge << " " << c.delta;
    EXPECT_EQ(bits(hp(u)[1].target), c.spTarget) << c.gauge << " " << c.delta;
  }
  // Plants an animation in progress. The ratio packet has to drop it, set the shown value at once
  // and leave both gauges idle.
  hp(u)[0].frames = 5, hp(u)[0].target = 0.75f;
  // Only the low 16 bits count, so the ratio is 15 / 60 = 0.25.
  ans.sp = 0x10000 + 15;  // SP read as u16
  btlPacketRegister(btlPacketCreateHpRatio(ug), 1);
  EXPECT_EQ(u->packetCount, 1);
  btlPacketUpdateList(1);
  EXPECT_EQ(u->packetCount, 0);
  EXPECT_EQ(bits(hp(u)[0].shown), 0x3E4CCCCDu);
  EXPECT_EQ(bits(hp(u)[1].shown), bits(0.25f));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(bits(hp(u)[i].target), bits(-1.0f));
    EXPECT_EQ(hp(u)[i].frames, kBtlGaugeIdle);
  }
}

TEST_F(BtlEffectGauge, CaptionsShowOnceAndLastTheirFramesAndThePanelPacketsActOnce) {
  BtlUnit* u = plant(0, 1);
  const GuestAddress ug = qz_h2g(u);
  EXPECT_EQ(run(btlEffectCreateSkillNameMessagePacket(ug, 57)), 45);
  EXPECT_EQ(run(btlEffectCreateTextMessagePacket(ug, 3)), 45);
  EXPECT_EQ(shown, (std::vector<std::string>{"text skill 57", "text item 3"}));
  shown.clear();
  // With captions off the packets finish on their first update instead of holding the queue for
  // 45.
  w()->flags &= ~0x200u;  // captions off
  EXPECT_EQ(run(btlEffectCreateSkillNameMessagePacket(ug, 57)), 1);
  EXPECT_EQ(run(btlEffectCreateCommandNameMessagePacket(ug, 0)), 1);
  EXPECT_TRUE(shown.empty());
  // A command name takes no caption option: the table's first string is id 1's.
  qz_guest_write32(kBtlCommandNameTable + 4, kNames);
  std::strcpy(qz_guest_ptr<char>(kNames), "Guard");
  EXPECT_EQ(run(btlEffectCreateCommandNameMessagePacket(ug, 2)), 45);
  EXPECT_EQ(shown, std::vector<std::string>{"text Guard"});
  // The party panel packets act once and are done.
  shown.clear();
  EXPECT_EQ(run(btlFormationCreateDefaultPacket()), 1);
  EXPECT_EQ(run(func_002bfae0()), 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"panel hidden", "panel shown"}));
}

TEST_F(BtlEffectGauge, TheCastMessageShowsASkillNameOrABattleMessageWithTheUnitsName) {
  BtlUnit* member = plant(0, 0);
  BtlUnit* enemy = plant(1, 1);
  qz_guest_write32(kBtlEnemyNamesWord, kNames);
  // Enemy names are records of 19 bytes indexed by character id. This enemy has id 3, so its name
  // starts at byte 57.
  std::strcpy(qz_guest_ptr<char>(kNames + 19 * enemy->charId), "Slime");
  // 4096 + 57 comes out as the name of skill 57, while a plain 205 is shown as a battle message on
  // handle 9. In both cases the unit's name is put into variable 0 first.
  EXPECT_EQ(run(btlPacketCreateCastMessage(qz_h2g(member), 4096 + 57)), 46);
  EXPECT_EQ(run(btlPacketCreateCastMessage(qz_h2g(enemy), 205)), 46);
  // Called directly and without a unit, so the message appears with no variable text before it.
  btlEffectShowSkillCastMessage(0, 206);
  EXPECT_EQ(shown, (std::vector<std::string>{"var 0 member 2", "text skill 57", "var 0 Slime", "message 9 205",
                                             "message 9 206"}));
}

TEST_F(BtlEffectGauge, ThePopUpGivesNumbersAndLabelsAndWaitsWhileItShows) {
  BtlUnit* src = plant(0, 0);
  BtlUnit* dst = plant(1, 1);
  qz_guest_write32(kDatSkillRowsWord, kSkillRows);
  // Skill rows are 44 bytes long. Rows 0 to 2 are cleared, which leaves skill 0 with no special
  // bits for the absorb cases further down.
  std::memset(qz_g2h(kSkillRows), 0, 44 * 3);
  *qz_guest_ptr<uint8_t>(kSkillRows + 44 * 1 + 8) = 2;     // skill 1: a group skill
  *qz_guest_ptr<uint8_t>(kSkillRows + 44 * 2) = 0x20;      // skill 2: no miss label
  // Returns the single request a packet makes. With ans.showing at 0 the packet does not wait, and
  // an empty request is returned if none came, so popups[0] is not read from an empty vector.
  const auto pop = [&](int32_t skill, int16_t outcome, int16_t kind, int32_t index, int32_t count,
                       const BtlResolution& r) {
    popups.clear();
    run(btlFormationCreate050aPacket(qz_h2g(src), qz_h2g(dst), skill, outcome, kind, index, count, &r));
    EXPECT_EQ(popups.size(), 1u);
    return popups.empty() ? BpInfoRequest{} : popups[0];
  };
  BtlResolution none{};
  BtlResolution hit{};
  hit.hpDelta = -5;
  BtlResolution down{};
  down.hpDelta = -5, down.spDelta = 3, down.inflicted = 0x100000;
  const struct {
    int32_t skill;
    int16_t outcome, kind;
    int32_t index, count;
    BtlResolution r;
    // The expected flags add up from parts. The weak hit's 0x72 is 0x02 for weak, 0x10 and 0x20
    // for its two numbers and 0x40 for the knock-down; the group skill's 0x84 is 0x80 plus the
    // miss label 0x04.
    uint32_t flags;
    int32_t first;
  } cases[] = {
      {-1, 4, 1, 0, 1, none, 0x04, 0},          // a miss without numbers
      {-1, 4, 1, 0, 1, hit, 0x14, -5},          // a miss that still carries its HP delta
      {-1, 1, 1, 0, 1, none, 0x04, 0},          // nothing at all counts as a miss
      {-1, 1, 2, 0, 3, hit, 0x10, -5},          // a critical's label waits for the last hit
      {-1, 1, 2, 2, 3, hit, 0x11, -5},
      {-1, 1, 4, 0, 1, down, 0x72, -5},         // weak, both numbers, knocked down
      {-1, 0x100, 1, 0, 1, hit, 0x18, -5},      // absorbed without a skill
      {1, 4, 1, 0, 1, none, 0x84, 0},           // a group skill
      {2, 4, 1, 0, 1, none, 0x00, 0},           // the skill hides the miss label
  };
  for (const auto& c : cases) {
    const BpInfoRequest r = pop(c.skill, c.outcome, c.kind, c.index, c.count, c.r);
    EXPECT_EQ(r.flags, c.flags) << c.skill << " " << c.outcome << " " << c.index;
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.target, dst->id);
    EXPECT_EQ(r.hitIndex, c.index);
    EXPECT_EQ(r.hitCount, c.count);
  }
  // Absorbed by a skill whose attribute bit lies within 0x1F800: the miss label.
  ans.element = 1u << 12;
  EXPECT_EQ(pop(0, 0x100, 1, 0, 1, hit).flags, 0x14u);
  ans.element = 1u << 2;
  EXPECT_EQ(pop(0, 0x100, 1, 0, 1, hit).flags, 0x18u);
  // The packet holds both units and stays while the target's pop-up shows in the turn loop.
  ans.showing = 1;
  BtlPacket* p = btlFormationCreate050aPacket(qz_h2g(src), qz_h2g(dst), -1, 1, 1, 0, 1, &hit);
  btlPacketRegister(p, 1);
  EXPECT_EQ(src->packetCount, 1);
  EXPECT_EQ(dst->packetCount, 1);
  // Updated by hand instead of through run(), because the test has to look at the packet while it
  // is still waiting.
  for (int n = 0; n < 3; ++n) btlPacketUpdateList(1);
  EXPECT_EQ(btlPacketCount(), 1);
  // Leaving the turn loop ends the wait although ans.showing is still 1, and both units are
  // released with the packet.
  w()->flags &= ~0x800u;
  btlPacketUpdateList(1);
  EXPECT_EQ(btlPacketCount(), 0);
  EXPECT_EQ(src->packetCount, 0);
  EXPECT_EQ(dst->packetCount, 0);
}

}  // namespace
