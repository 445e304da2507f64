// The colour packets: the common fade (start on the first update, N + 1 updates, end values on the
// last), the light-packet gate, the skill's stage colour and character colours with the effect
// lights and unit shadows, the return to the battle's base values with its modes, and the overlay
// fades. The scene's colours are recording stand-ins; work record, units and models are planted.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_color_packet.h"
#include "Battle/btl_light.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_target_select.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Model/mdl_model.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "sg/sg_math.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
// Unit i and model i use the same index, and models begin 0x10000 after units, so an index of 16
// would put a unit on top of model 0.
constexpr GuestAddress kUnits = 0x1E10000;   // 0x1000 apart
constexpr GuestAddress kModels = 0x1E20000;  // 0x1000 apart

float fldAmb[4], fldDir[4], scale[4];
int scaleCalls = 0;

// Starts from the default table and replaces three entries. The lambdas capture nothing, so what
// they record has to live in the variables above.
BtlLightCalls standins() {
  BtlLightCalls c = btlLightDefaultCalls();
  c.fld_amb = [] { return fldAmb; };
  c.fld_dir = [] { return fldDir; };
  c.field_scale = [](const float* s) {
    // Copies the four floats at the time of the call, so a later change to the caller's buffer
    // cannot alter what was recorded.
    std::memcpy(scale, s, 16);
    ++scaleCalls;
  };
  return c;
}

void set4(float* d, float r, float g, float b, float a) { d[0] = r, d[1] = g, d[2] = b, d[3] = a; }

class BtlColorPacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    w = qz_guest_ptr<BtlWork>(kWork);
    w->flags = kBtlFlagLightsOn | kBtlFlagColourPackets;
    // The effect lights' hand-over word is a global the colour work sets: each test starts without one.
    qz_guest_write32(kEffLightPending, 0);
    // Static, so the address handed to btlLightUseCalls stays valid after SetUp returns.
    static const BtlLightCalls c = standins();
    btlLightUseCalls(&c);
    set4(fldAmb, 0.8f, 0.8f, 0.8f, 1.0f);
    set4(fldDir, 0.5f, 0.5f, 0.5f, 0.5f);
    std::memset(scale, 0, sizeof scale);
    scaleCalls = 0;
  }
  void TearDown() override {
    btlLightUseCalls(nullptr);
    // Only one test plants skill rows, but the word is cleared after each test so that no later
    // one reads rows left in guest memory.
    qz_guest_write32(kDatSkillRowsWord, 0);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  // A unit of the side's list with a shown model whose shadow opacity is `strength`.
  BtlUnit* add_unit(int side, int i, uint8_t strength) {
    const GuestAddress a = kUnits + 0x1000 * i, m = kModels + 0x1000 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(m), 0, sizeof(MdlModel));
    BtlUnit* u = qz_guest_ptr<BtlUnit>(a);
    u->side = static_cast<uint8_t>(side);
    // The model address must be stored before the model(u) calls below, which resolve it.
    u->model = m;
    model(u)->shadow.strength = strength;
    model(u)->shadow.elevation_target = 0.9f;
    // The new unit goes in at the head and links to the former head. Adding the same slot twice
    // without emptying the list would link the unit to itself, and a walk of the list would never
    // end.
    u->next = w->unitLists[side].oldest;
    w->unitLists[side].oldest = a;
    return u;
  }
  static MdlModel* model(BtlUnit* u) { return qz_guest_ptr<MdlModel>(u->model); }
  // Runs the packet's update until it finishes; the number of updates it took.
  template <typename F>
  static int run(BtlPacket* p, int32_t (*update)(void*), F&& each) {
    // Confirms that the packet was created with this very update function, because the loop below
    // calls the function directly and not through the packet.
    EXPECT_EQ(p->update, qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip"));
    // The limit turns a packet that never finishes into a result of -1, which fails the caller's
    // count. The callback also runs after the finishing update, so recorded lists hold one entry
    // per update.
    for (int n = 1; n < 100; ++n) {
      const int32_t done = update(qz_g2h(p->payload));
      each(n);
      if (done) return n;
    }
    return -1;
  }
  // As a member it is in force from before SetUp until after TearDown, so the exact float
  // comparisons are all made under it.
  QzpcEeFloatModeScope mode;
  BtlWork* w = nullptr;
};

TEST_F(BtlColorPacketTest, ColourLerpStartsAtTheSceneAndEndsOnTheFactoredGoalAfterNPlusOneUpdates) {
  BtlPacket* p = btlMainCreateColorLerpPacket(0xFF808080u, 0xFFFFFFFFu, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kindId, kBtlPacketColorLerp);
  std::vector<float> red;
  const int updates = run(p, btlMainFieldColorFadePacketUpdate, [&](int) { red.push_back(fldAmb[0]); });
  EXPECT_EQ(updates, 17);
  EXPECT_EQ(red.front(), 0.8f);  // the first update writes the start again
  // The goal is the starting ambient times the factor: 0.8 x 128 / 255 = 0.4016.
  EXPECT_NEAR(fldAmb[0], 0.4016f, 1e-4f);
  EXPECT_EQ(fldAmb[0], fldAmb[2]);
  EXPECT_EQ(fldAmb[3], 1.0f);
  EXPECT_EQ(fldDir[0], 0.5f);  // a white factor keeps the directional colour
  for (size_t i = 1; i < red.size(); ++i) EXPECT_LE(red[i], red[i - 1]) << i;
}

TEST_F(BtlColorPacketTest, LightPacketsFinishAtOnceAndTouchNothingWhileTheBossHoldsTheColours) {
  // Assigned before the packets are created, so both their creation and their updates see the
  // lights on and the colour bit clear.
  w->flags = kBtlFlagLightsOn;  // colour packets bit cleared by the boss code
  // A value that neither the fixture nor the requested colours would produce, so any write to the
  // stage colour shows.
  set4(w->fieldColorScale, 0.3f, 0.3f, 0.3f, 1.0f);
  const struct {
    BtlPacket* p;
    int32_t (*update)(void*);
  } cases[] = {{btlMainCreateColorLerpPacket(0xFF000000u, 0xFF000000u, 4), btlMainFieldColorFadePacketUpdate},
               {btlCreateTimingPacket(4), FUN_0029f760},
               {btlMainCreateColorWorkPacket(0xFF0000FFu, 0, 0, 4, 0), btlMainUpdateColorWorkPacket},
               {btlMainCreateFadePacket(4, 0), btlMainUpdateFadePacket}};
  for (const auto& c : cases) {
    // An ungated four-frame fade takes five updates. The count matters because a first update that
    // only rewrites the start value would pass the colour checks below.
    EXPECT_EQ(run(c.p, c.update, [](int) {}), 1);
    EXPECT_EQ(fldAmb[0], 0.8f);
    EXPECT_EQ(w->fieldColorScale[0], 0.3f);
    EXPECT_EQ(scaleCalls, 0);
  }
  EXPECT_EQ(qz_guest_read32(kEffLightPending), 0u);
}

TEST_F(BtlColorPacketTest, ColourWorkScalesTheStageHandsTheEffectLightsAndPreparesShadowsByItsFlags) {
  auto* f = reinterpret_cast<BtlLightSet*>(w->fieldLightSet);
  set4(f->ambient, 0.1f, 0.2f, 0.3f, 1.0f);
  // An identity quaternion, which is why the matrix checked below has ones on its diagonal.
  set4(f->rotation, 0.0f, 0.0f, 0.0f, 1.0f);
  // With kBtlColorWorkKeepShadows the zeros are just what add_unit left, meaning untouched. With
  // kBtlColorWorkShadowsOut the target of 0 is a real goal, told apart by its step of 6.
  const struct {
    uint16_t flags;
    uint8_t flagsAfter, target, step;
  } cases[] = {{0, 0x16, 80, 4}, {kBtlColorWorkShadowsOut, 0x16, 0, 6}, {kBtlColorWorkKeepShadows, 0x00, 0, 0}};
  for (const auto& c : cases) {
    // Empties the list first, since every case reuses slot 0 and would otherwise link the unit to
    // itself.
    w->unitLists[0].oldest = 0;
    BtlUnit* u = add_unit(0, 0, 160);
    // The previous case left the stage colour at its goal, so it is set back to white to give the
    // fade its full distance again.
    set4(w->fieldColorScale, 1.0f, 1.0f, 1.0f, 1.0f);
    qz_guest_write32(kEffLightPending, 0);
    // The lowest byte is red and the highest alpha. The stage goal is red with alpha 0, the
    // character ambient green and the directional blue, so each colour can be recognised by its
    // own component.
    BtlPacket* p = btlMainCreateColorWorkPacket(0x000000FFu, 0xFF00FF00u, 0xFFFF0000u, 2, c.flags);
    std::vector<float> green;
    EXPECT_EQ(run(p, btlMainUpdateColorWorkPacket, [&](int) { green.push_back(scale[1]); }), 3);
    // Green runs from 1 to 0 over two frames, so the three updates sit at 0/2, 1/2 and 2/2 of the
    // way.
    EXPECT_EQ(green, (std::vector<float>{1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(scale[3], 1.0f);  // the stage colour's alpha is forced to 1
    EXPECT_EQ(w->fieldColorScale[0], 1.0f);
    auto* ch = reinterpret_cast<BtlLightSet*>(w->charLightSet);
    EXPECT_EQ(ch->ambient[1], 1.0f);
    EXPECT_EQ(ch->directional[2], 1.0f);
    EXPECT_EQ(model(u)->shadow.flags, c.flagsAfter) << c.flags;
    EXPECT_EQ(model(u)->shadow.strength_target, c.target) << c.flags;
    EXPECT_EQ(model(u)->shadow.strength_step, c.step) << c.flags;
    EXPECT_EQ(qz_guest_read32(kEffLightPending), 1u);
    const SgMatrix* m = qz_guest_ptr<SgMatrix>(kEffLightMatrix);
    EXPECT_EQ(m->right.x, 1.0f);
    EXPECT_EQ(m->up.y, 1.0f);
    EXPECT_EQ(m->at.z, 1.0f);
    EXPECT_EQ(m->flags, 3u);
    EXPECT_EQ(0, std::memcmp(qz_g2h(kEffLightAmbient), f->ambient, 16));
  }
}

TEST_F(BtlColorPacketTest, ReturnToBaseRestoresTheBattlesBaseValuesWithTheModesLeavingUnitsAlone) {
  qz_guest_write32(kBtlBaseSceneColour, 0xFF808080u);
  qz_guest_write32(kBtlBaseOverlayColour, 0x80000000u);
  auto* f = reinterpret_cast<BtlLightSet*>(w->fieldLightSet);
  // The character lights come back from this backup and the scene's from the field set. Their
  // values, 0.75 and 0.25, differ so that a swapped source is noticed.
  auto* backup = reinterpret_cast<BtlLightSet*>(w->charLightBackup);
  set4(f->ambient, 0.25f, 0.25f, 0.25f, 1.0f);
  set4(backup->directional, 0.75f, 0.75f, 0.75f, 1.0f);
  const struct {
    int32_t frames;
    uint16_t mode;
    int updates;
    uint8_t stepAfterStart;  // shadow step set by the first update (160 / N)
    bool coloursBack, shadowsBack;
  } cases[] = {{16, 0, 17, 10, true, true},
               {0, 0, 1, 160, true, true},
               {4, kBtlFadeKeepUnitColours, 5, 40, false, true},
               {4, kBtlFadeKeepShadows, 5, 0, true, false}};
  for (const auto& c : cases) {
    w->unitLists[1].oldest = 0;
    BtlUnit* u = add_unit(1, 1, 160);
    std::memcpy(u->effectColor, "\x10\x20\x30\x40", 4);
    set4(u->lightColor, 1.0f, 1.0f, 1.0f, 1.0f);
    // No uint8_t step can be -1, so this value remains only if the callback never saw a first
    // update.
    int step = -1;
    BtlPacket* p = btlMainCreateFadePacket(c.frames, c.mode);
    EXPECT_EQ(run(p, btlMainUpdateFadePacket,
                  [&](int n) {
                    if (n == 1) step = model(u)->shadow.strength_step;
                  }),
              c.updates);
    // With 0 frames the first update is also the last, so the step read there is already the final
    // 6 and the row's 160 is not compared.
    if (c.frames) {
      EXPECT_EQ(step, c.stepAfterStart) << c.frames << " " << c.mode;
    }
    EXPECT_EQ(btl_pack_colour(scale), 0xFF808080u);
    EXPECT_EQ(btl_pack_colour(w->fieldColorScale), 0xFF808080u);
    EXPECT_EQ(fldAmb[0], 0.25f);
    EXPECT_EQ(reinterpret_cast<BtlLightSet*>(w->charLightSet)->directional[0], 0.75f);
    uint32_t tint;
    std::memcpy(&tint, u->effectColor, 4);
    // The bytes 10 20 30 40 planted above read as 0x40302010 in little-endian order, so that value
    // means the tint was left alone.
    EXPECT_EQ(tint, c.coloursBack ? 0xFF808080u : 0x40302010u) << c.mode;
    // 0x3B808081 is the bit pattern of the float nearest 1/255. Multiplying by it, rather than
    // dividing by 255, gives the exact bits this comparison needs.
    EXPECT_EQ(u->lightColor[3], c.coloursBack ? 128.0f * qzpc_ee_float(0x3B808081u) : 1.0f) << c.mode;
    EXPECT_EQ(model(u)->shadow.strength_target, c.shadowsBack ? 160 : 0) << c.mode;
    EXPECT_EQ(model(u)->shadow.strength_step, c.shadowsBack ? 6 : 0) << c.mode;
    EXPECT_EQ(model(u)->shadow.flags, c.shadowsBack ? 0x02 : 0x00) << c.mode;
    if (c.shadowsBack) {
      EXPECT_EQ(model(u)->shadow.elevation, 1.0f);  // 0.9 x 1.25, at most 1
    }
  }
}

TEST_F(BtlColorPacketTest, OverlayTintAndReturnFadeAllFourComponents) {
  qz_guest_write32(kBtlBaseOverlayColour, 0x00000000u);
  BtlPacket* p = btlMainCreateTintPacket(0xFF0000FFu, 2);
  std::vector<float> alpha;
  EXPECT_EQ(run(p, btlMainUpdateTintPacket, [&](int) { alpha.push_back(w->overlayColor[3]); }), 3);
  EXPECT_EQ(alpha, (std::vector<float>{0.0f, 0.5f, 1.0f}));
  EXPECT_EQ(w->overlayColor[0], 1.0f);
  alpha.clear();
  // Starts from the overlay the tint packet left, so the two packets must run in this order for
  // alpha to begin at 1.
  p = btlMainCreateColorFadePacket(4);
  EXPECT_EQ(run(p, btlMainUpdateColorFadePacket, [&](int) { alpha.push_back(w->overlayColor[3]); }), 5);
  EXPECT_EQ(alpha, (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f, 0.0f}));
  EXPECT_EQ(btl_pack_colour(w->overlayColor), 0u);
}

}  // namespace

namespace {

TEST_F(BtlColorPacketTest, UnitFadeInRaisesFadedUnitsStepByStepAndNeverLowersAMoreVisibleOne) {
  BtlUnit* faded = add_unit(0, 2, 0);
  BtlUnit* half = add_unit(1, 3, 0);
  BtlUnit* dead = add_unit(1, 4, 0);
  BtlUnit* semblan = add_unit(2, 5, 0);
  BtlUnit* noModel = add_unit(0, 6, 0);
  for (BtlUnit* u : {faded, half, dead, semblan, noModel}) {
    // The fourth byte is the opacity being faded. The first three are distinct so that a write to
    // the colour itself would show.
    std::memcpy(u->baseColor, "\x11\x22\x33\x00", 4);
    u->modelRes = 100;
  }
  // This and the two changes below must follow the loop, which gives every unit the same opacity
  // and model resource.
  half->baseColor[3] = 100;
  dead->options |= kBtlUnitOptDead;
  noModel->modelRes = 0;
  BtlPacket* p = btlMainCreateUnitFadeInPacket(8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kindId, kBtlPacketUnitFadeIn);
  std::vector<int> seen, seenHalf;
  EXPECT_EQ(run(p, btlMainUpdateUnitFadeInPacket,
                [&](int) {
                  seen.push_back(faded->baseColor[3]);
                  seenHalf.push_back(half->baseColor[3]);
                }),
            9);
  // Each value is 255 x k / 8 with the fraction dropped: k = 1 gives 31.875, stored as 31, and k =
  // 8 gives 255.
  EXPECT_EQ(seen, (std::vector<int>{0, 31, 63, 95, 127, 159, 191, 223, 255}));
  // The fade value is applied only once it exceeds the unit's own opacity: 95 is below 100 and is
  // ignored, 127 is the first to count.
  EXPECT_EQ(seenHalf, (std::vector<int>{100, 100, 100, 100, 127, 159, 191, 223, 255}));
  EXPECT_EQ(faded->baseColor[0], 0x11);
  // Three separate reasons to be skipped: the dead option, membership of side 2, and a model
  // resource of 0.
  for (BtlUnit* u : {dead, semblan, noModel}) EXPECT_EQ(u->baseColor[3], 0);

  // A pending fade-in reset: the flush makes its own, so this one ends at once.
  w->flags |= kBtlFlagResetsPending;
  w->pendingResets = kBtlResetUnitFadeIn;
  faded->baseColor[3] = 0;
  p = btlMainCreateUnitFadeInPacket(0);
  // Both this run and the 0-frame run below take one update, so the opacity is what tells skipping
  // from showing at once.
  EXPECT_EQ(run(p, btlMainUpdateUnitFadeInPacket, [](int) {}), 1);
  EXPECT_EQ(faded->baseColor[3], 0);
  // Without it, 0 frames shows every unit at once.
  w->flags &= ~kBtlFlagResetsPending;
  // pendingResets still holds the fade-in bit here, so clearing the flag alone is enough to let
  // the packet work.
  p = btlMainCreateUnitFadeInPacket(0);
  EXPECT_EQ(run(p, btlMainUpdateUnitFadeInPacket, [](int) {}), 1);
  EXPECT_EQ(faded->baseColor[3], 255);
}

TEST_F(BtlColorPacketTest, OtherUnitsFadeOutOverTheirFramesKeepTheTargetsAndComeBackWithTheFadeIn) {
  constexpr GuestAddress kActions = 0x1E30000, kSkillRows = 0x1E40000;
  // Skill 5 selects a target group, skill 6 is one the fade leaves alone (row byte 17 is 16).
  std::memset(qz_g2h(kSkillRows), 0, 44 * 8);
  qz_guest_ptr<uint8_t>(kSkillRows + 44 * 5)[kBtlSkillTargetClass] = 1;
  qz_guest_ptr<uint8_t>(kSkillRows + 44 * 6)[kBtlSkillTargetClass] = 1;
  qz_guest_ptr<uint8_t>(kSkillRows + 44 * 6)[17] = 16;
  qz_guest_write32(kDatSkillRowsWord, kSkillRows);
  BtlUnit* actor = add_unit(0, 2, 0);
  BtlUnit* member = add_unit(0, 3, 0);
  BtlUnit* target = add_unit(1, 4, 0);
  BtlUnit* other = add_unit(1, 5, 0);
  BtlUnit* dead = add_unit(1, 6, 0);
  for (BtlUnit* u : {actor, member, target, other, dead}) {
    std::memcpy(u->baseColor, "\x11\x22\x33\xFF", 4);
    u->modelRes = 100;
  }
  dead->options |= kBtlUnitOptDead;
  target->baseColor[3] = 40;  // a target is made fully visible
  // Plants an action in slot i and one further action per target, because a command's targets are
  // addresses of actions, not of units. Target slots start at 10 with four per action. Slot 32
  // falls on kSkillRows, so action 5 may have at most two targets before it overwrites the rows.
  const auto action = [&](int i, BtlUnit* u, std::vector<BtlUnit*> targets, uint16_t skill) {
    const GuestAddress a = kActions + 0x800 * i;
    std::memset(qz_g2h(a), 0, sizeof(BtlAction));
    BtlAction* x = btl_action_at(a);
    x->unit = qz_h2g(u);
    x->command.skillId = skill;
    for (size_t k = 0; k < targets.size(); ++k) {
      const GuestAddress t = kActions + 0x800 * (10 + i * 4 + static_cast<int>(k));
      std::memset(qz_g2h(t), 0, sizeof(BtlAction));
      btl_action_at(t)->unit = qz_h2g(targets[k]);
      x->command.targets[k] = t;
    }
    x->command.targetCount = static_cast<uint16_t>(targets.size());
    return a;
  };
  const GuestAddress attack = action(0, actor, {target}, 5);
  BtlPacket* p = btlMainCreateOtherUnitsFadeOutPacket(attack, 5, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kindId, kBtlPacketOtherUnitsFadeOut);
  std::vector<int> seen, seen_member;
  EXPECT_EQ(run(p, btlMainUpdateOtherUnitsFadeOutPacket,
                [&](int) {
                  seen.push_back(other->baseColor[3]);
                  seen_member.push_back(member->baseColor[3]);
                  // Checked after every update: the target jumps from 40 to 255 on the first one
                  // instead of easing up.
                  EXPECT_EQ(target->baseColor[3], 255);
                }),
            9);
  // The opacity is 255 x (8 - k) / 8 with the fraction dropped, so the first update still shows
  // 255 and the ninth reaches 0.
  EXPECT_EQ(seen, (std::vector<int>{255, 223, 191, 159, 127, 95, 63, 31, 0}));
  EXPECT_EQ(seen_member, seen) << "both sides fade for a skill on a group";
  EXPECT_EQ(actor->baseColor[3], 255);
  EXPECT_EQ(dead->baseColor[3], 255);
  EXPECT_EQ(other->baseColor[0], 0x11);
  // ... and the fade-in brings them back.
  BtlPacket* in = btlMainCreateUnitFadeInPacket(8);
  EXPECT_EQ(run(in, btlMainUpdateUnitFadeInPacket, [](int) {}), 9);
  for (BtlUnit* u : {actor, member, target, other}) EXPECT_EQ(u->baseColor[3], 255);

  // Nothing fades: an enemy acting on one target, a party member healing its own side, a skill
  // marked to keep the units, and an encounter that keeps every unit shown.
  struct Case {
    GuestAddress action;
    uint16_t skill;
    uint32_t encounter_flags;
    const char* why;
  };
  // Every case relies on the fade-in above having brought all living units back to 255, and
  // differs from the fading attack in what its text names.
  const Case none[] = {
      {action(1, other, {actor}, 5), 5, 0, "an enemy with one target"},
      {action(2, actor, {member}, 5), 5, 0, "a party member on its own side"},
      {action(3, actor, {}, 5), 5, 0, "a party member without targets"},
      {action(4, actor, {target}, 6), 6, 0, "a skill that keeps the units"},
      {action(5, actor, {target}, 5), 5, 0x8, "an encounter that keeps them shown"},
  };
  for (const Case& k : none) {
    w->encounterFlags = k.encounter_flags;
    // Eight frames are requested, so finishing on the first update instead of the ninth shows that
    // the fade was refused.
    BtlPacket* q = btlMainCreateOtherUnitsFadeOutPacket(k.action, k.skill, 8);
    EXPECT_EQ(run(q, btlMainUpdateOtherUnitsFadeOutPacket, [](int) {}), 1) << k.why;
    for (BtlUnit* u : {actor, member, other}) EXPECT_EQ(u->baseColor[3], 255) << k.why;
  }
  // The last case left its encounter flag set, which would also stop the fade below.
  w->encounterFlags = 0;
  // A single-target skill of a party member fades only its own side.
  const GuestAddress single = action(6, actor, {target}, 3);
  EXPECT_EQ(run(btlMainCreateOtherUnitsFadeOutPacket(single, 3, 0), btlMainUpdateOtherUnitsFadeOutPacket,
                [](int) {}),
            1);
  // A refused fade also ends after one update, so it is this 0 that proves the 0-frame fade took
  // effect.
  EXPECT_EQ(member->baseColor[3], 0);
  EXPECT_EQ(other->baseColor[3], 255);
}

}  // namespace
