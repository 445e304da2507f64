// Particle life on hand-built nodes: the emitter tick and restart, projection into the tank
// double and onto the draw queues, the angle wrap, per-point children, particle trails, the
// shape skeleton's spawn budget, prewarm, expiry and random draws, and the wave, motion and
// cone shapes' moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Graphics/Effect/eff_particle.h"
#include "Graphics/Effect/eff_sprite.h"
#include "emitter_fixture.h"
#include "platform/settings/jq_platform.h"

namespace {

using emittest::bits;
using emittest::f;
using epltest::EmitterParamsSpec;
using namespace emittest;

// Adds nothing to the shared Emitters fixture; it only gives these tests a suite name of their
// own.
class EmitterUpdate : public Emitters {};

// The live point's z of 3 plus the emitter's 5 must reach the tank as 8, while x and y pass
// through because the emitter has 0 there.
TEST_F(EmitterUpdate, LocalSpaceCarriesPointsThroughTheEmitterPositionIntoTheTank) {
  EmitterParamsSpec spec;
  spec.localSpace = 1, spec.queueSlot = 3;
  plant_params(spec);
  const float pos[4] = {0.0f, 0.0f, 5.0f, 0.0f};
  // The first argument picks the shape (1 is the wave, 2 the motion shape and 5 the cone in these
  // tests), the second the number of particle points.
  EffEmitter* e = make_emitter(1, 2);
  EffParticleNode* n = make_node(kEffVisualTankTexture, 0x80FFFFFFu);
  ParticleSetEmitterPosition(kNode, pos);
  // Projection writes nothing while the tick count is 0, so a test that fills points by hand must
  // also set the count.
  e->ticks = 1;
  point(0) = {{9, 9, 9, 1}, -1, 0, 1.0f, 0.0f};  // free: not written
  // Age 4 makes the point live. Its size 3 times the projection scale 2 gives 6, which the sprite
  // units then turn into 12 across and 3 down.
  point(1) = {{1, 2, 3, 1}, 4, 0x11223344u, 3.0f, 0.5f};
  ParticleProjectVertices(kNode, 2.0f);
  EXPECT_EQ(tank_log().nextBuffers, 1);
  EXPECT_EQ(tank_log().locked, (std::vector<uint32_t>{1, 2, 4, 0x20}));
  EXPECT_EQ(tank_log().unlocks, 1);
  // Live points are packed: point 1 lands at tank index 0 because the free point before it takes
  // no entry.
  EXPECT_EQ(tank_float(kEffTankPosition, 0, 0), 1.0f);
  EXPECT_EQ(tank_float(kEffTankPosition, 0, 1), 2.0f);
  EXPECT_EQ(tank_float(kEffTankPosition, 0, 2), 8.0f);
  // The node was made with the colour 0x80FFFFFF, so an unchanged value here shows that this
  // visual does not mix the node's colour into the tank.
  EXPECT_EQ(qz_guest_read32(tank_buffer(kEffTankColor)), 0x11223344u) << "the point's colour unchanged";
  EXPECT_EQ(tank_float(kEffTankSize, 0, 0), 12.0f) << "spriteUnitX x scale x size";
  EXPECT_EQ(tank_float(kEffTankSize, 0, 1), 3.0f) << "size x scale x spriteUnitY";
  EXPECT_EQ(qz_guest_read32(kAtomic + kTankPlugin + 4), 1u) << "one live point";
  EXPECT_TRUE(qz_guest_read32(kAtomic + kTankPlugin + 64) & kEffTankCountChanged);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueAtomic, 2, 3)), kBlock) << "queued at the parameters' slot of the current layer";
  (void)n;
}

// Visual 2: each live point shows the sprite track's frame at its age (age 13 on a key of five
// frames: frame 3), its size from the frame's half sizes, its colour composed with the frame's
// extra word, and its angle plus the frame's added angle (not stored back).
TEST_F(EmitterUpdate, TrackVisualsWriteEachPointsFrameAtItsAge) {
  plant_params({});
  EffEmitter* e = make_emitter(1, 2);
  EffParticleNode* n = make_node(kEffVisualTankUvTrack, 0xFFFFFFFFu);
  // The geometry block is cleared and tied to the atomic and the node by hand. It is the block,
  // not the node, that must appear in the atomic queue at the end.
  auto* b = qz_guest_ptr<EffGeometryBlock>(kBlock);
  *b = EffGeometryBlock{};
  b->atomic = kAtomic;
  n->geometry = kBlock;
  epltest::TrackSource src;
  src.keys.resize(1);
  // Every frame gets its own size and turn, so picking a wrong frame shows up in the results.
  // Frame 3 is 40 by 16 with a turn of 0.75, hence the half sizes 20 and 8 expected below.
  for (int16_t k = 0; k < 5; ++k) {
    epltest::TrackFrameSpec fr;
    fr.width = static_cast<int16_t>(10 * (k + 1)), fr.height = static_cast<int16_t>(4 * (k + 1));
    const float turn = 0.25f * static_cast<float>(k);
    // The turn travels as the raw bits of a float in the frame word, so it is copied bytewise
    // rather than converted.
    std::memcpy(&fr.frameWord, &turn, 4);
    src.keys[0].frames.push_back(fr);
    // Only frame 3 carries a colour that differs from all ones, so the composed colour also proves
    // which frame was read.
    src.keys[0].extras.push_back(k == 3 ? int32_t(0x80FFFFFF) : -1);
  }
  src.keys[0].flags = kEffKeyExtraWord;
  // The resource and the instance as the track builders lay them out (this fixture has no engine
  // allocator): the copied track data, no textures, and key 0 started.
  const std::vector<uint8_t> bytes = src.build();
  // The first word of the built data is its length in bytes. It bounds the copy below and also
  // decides where the texture table starts behind the data.
  int32_t t;
  std::memcpy(&t, bytes.data(), 4);
  constexpr GuestAddress kResource = 0x5A0000, kInstance = 0x5A8000;
  // The range runs from the resource up to the instance, 0x8000 bytes, plus 64 bytes of the
  // instance itself, so both start zeroed.
  std::memset(qz_g2h(kResource), 0, 0x8000 + 64);
  auto* r = qz_guest_ptr<EffTrackResource>(kResource);
  std::memcpy(qz_g2h(kResource + 28), bytes.data(), uint32_t(t));
  // The data is copied to 28 bytes into the resource and the keys start 8 bytes into that data,
  // hence 36. These offsets must stay in step with the copy above.
  r->data = kResource + 28, r->keys = kResource + 36, r->keyStates = 1, r->refCount = 1;
  r->textures = r->data + uint32_t(t) + 8, r->self = kResource;
  auto* track = qz_guest_ptr<EffTrackInstance>(kInstance);
  track->resource = kResource;
  track->states = kInstance + 24;
  // Starts key 0, which must happen before projection; the assertion after it stops the test if no
  // key state became active.
  FUN_003226b0(track, 0);
  ASSERT_EQ(track->activeStates, 1);
  n->uvTrack = kInstance;
  e->ticks = 1;
  // Age 13 runs through the five frames twice and lands on 13 - 10 = 3.
  point(0) = {{1, 2, 3, 1}, 13, 0xFF808080u, 2.0f, 1.0f};
  point(1) = {{0, 0, 0, 1}, -1, 0, 1.0f, 0.0f};  // free: not written
  ParticleProjectVertices(kNode, 0.5f);
  // Compared with the texture visual, the track visual locks one more stream, the second texture
  // coordinates.
  EXPECT_EQ(tank_log().locked, (std::vector<uint32_t>{1, 2, 4, 0x20, kEffTankUv2}));
  EXPECT_EQ(tank_float(kEffTankSize, 0, 0), 20.0f) << "frame 3's half width 20 x size 2 x scale 0.5";
  EXPECT_EQ(tank_float(kEffTankSize, 0, 1), 8.0f) << "size 2 x scale 0.5 x half height 8";
  EXPECT_EQ(tank_float(kEffTankRotation, 0, 0), 1.75f) << "the point's angle plus frame 3's 0.75";
  EXPECT_EQ(point(0).angle, 1.0f) << "not stored back";
  EXPECT_EQ(qz_guest_read32(tank_buffer(kEffTankColor)), effModulateColor(0xFF808080u, 0x80FFFFFFu));
  EXPECT_EQ(tank_float(kEffTankPosition, 0, 2), 3.0f);
  EXPECT_EQ(qz_guest_read32(kAtomic + kTankPlugin + 4), 1u) << "one live point";
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueAtomic, 2, 0)), kBlock);
}

// Two separate reasons for an unqueued tank: with no tick yet the buffers are not even touched,
// whereas after a tick they are locked and unlocked but hold no point.
TEST_F(EmitterUpdate, NoLivePointOrNoTickQueuesNoTank) {
  plant_params({});
  EffEmitter* e = make_emitter(1, 2);
  make_node(kEffVisualTankTexture);
  ParticleProjectVertices(kNode, 1.0f);
  EXPECT_EQ(tank_log().nextBuffers, 0) << "before the first tick nothing is written";
  e->ticks = 1;
  ParticleProjectVertices(kNode, 1.0f);
  EXPECT_EQ(tank_log().unlocks, 1);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueAtomic, 2, 0)), 0u) << "an empty tank is not queued";
}

// Angles of visual 1 are drawn and stored wrapped. Patterns from the console float model's scalar
// add (eff_math_model.py, sadd).
TEST_F(EmitterUpdate, AnglesAreWrappedIntoPlusMinusPiAndStoredBack) {
  // Inputs and results are bit patterns, so a difference in the last bit of the repeated 2 pi
  // steps fails the test, which a decimal tolerance would hide.
  const struct {
    uint32_t in, out;
  } cases[] = {
      {0x40800000, 0xC0121FB6},  // 4.0 - 2 pi
      {0xC0E00000, 0xBF378128},  // -7.0 + 2 pi
      {0x40490FDB, 0x40490FDB},  // pi stays
      {0xC0490FDB, 0xC0490FDB},  // -pi stays
      {0x41A00000, 0x3F9341C0},  // 20.0 takes three steps
      {0x7149F2CA, 0x7149F2CA},  // 1e30: a step changes nothing, so the wrap ends
      {0xF149F2CA, 0xF149F2CA},
  };
  plant_params({});
  for (const auto& c : cases) {
    EffEmitter* e = make_emitter(1, 1);
    make_node(kEffVisualTankTexture);
    e->ticks = 1;
    point(0) = {{0, 0, 0, 1}, 0, 0, 1.0f, f(c.in)};
    ParticleProjectVertices(kNode, 1.0f);
    EXPECT_EQ(bits(tank_float(kEffTankRotation, 0, 0)), c.out) << std::hex << c.in;
    EXPECT_EQ(bits(point(0).angle), c.out) << "stored back";
    // The wrap called directly must agree with what projection wrote to the tank and back to the
    // point.
    EXPECT_EQ(bits(effAngleWrap(f(c.in))), c.out);
  }
}

// Unlike a tank, a billboard node is queued itself, in the billboard queue, and the number of live
// points does not hold it back.
TEST_F(EmitterUpdate, BillboardNodesAreQueuedEvenWithNoLivePoint) {
  EmitterParamsSpec spec;
  spec.queueSlot = 5;
  plant_params(spec);
  EffEmitter* e = make_emitter(1, 2);
  make_node(kEffVisualBillboards);
  e->ticks = 1;
  ParticleProjectVerticesUnitScale(kNode);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueBillboard, 2, 5)), kNode);
}

// Update and projection split the work on child nodes: the update resets, scales, places and
// advances them, the projection colours and queues them. The order of the logged calls is part of
// what is checked.
TEST_F(EmitterUpdate, ChildrenAreRestartedPlacedScaledAdvancedAndColoured) {
  EmitterParamsSpec spec;
  spec.localSpace = 1;
  plant_params(spec);
  EffEmitter* e = make_emitter(1, 3);
  make_node(kEffVisualChildNodes, 0x80FFFFFFu);
  // The emitter position is the first 16 bytes of the parameters, so it can be written there
  // directly. It moves point 0 from x = 1 to 11.
  std::memcpy(qz_g2h(kParams), std::array<float, 4>{10, 0, 0, 0}.data(), 16);
  e->ticks = 1;
  point(0) = {{1, 2, 3, 1}, 0, 0xFFFFFFFFu, 2.0f, 0.0f};   // just born
  point(1) = {{0, 0, 0, 1}, -1, 0xFFFFFFFFu, 1.0f, 0.0f};  // free
  point(2) = {{4, 5, 6, 1}, 7, 0xFF0000FFu, 0.5f, 0.0f};
  ParticleUpdateScaled(kNode, 3.0f);
  // A reference to the log, not a copy: after the clear below, the same name shows the calls made
  // by projection.
  const std::vector<ChildCall>& c = child_calls();
  // Four calls for the newborn child 0 and three for child 2, which is past age 0 and so gets no
  // reset.
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(c[0].slot, kEffSlotReset);
  EXPECT_EQ(c[1].slot, kEffSlotSetScale);
  // Child scale is the point's size times the update's scale: 2 x 3 = 6 here, and 0.5 x 3 = 1.5
  // for child 2.
  EXPECT_EQ(c[1].value[0], 6.0f);
  EXPECT_EQ(c[2].slot, kEffSlotSetPosition);
  EXPECT_EQ(c[2].value[0], 11.0f) << "carried through the emitter position";
  EXPECT_EQ(c[2].word, kChildKinds) << "the child's kind object goes with the position";
  EXPECT_EQ(c[3].slot, kEffSlotAdvance);
  EXPECT_EQ(c[4].instance, 0x6F7820u) << "point 1 is free: child 1 untouched";
  EXPECT_EQ(c[4].value[0], 1.5f);
  child_calls().clear();
  ParticleProjectVertices(kNode, 1.0f);
  // Two calls for each live child, colour and then queue, so the colour of child 2 is the third
  // entry.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].slot, kEffSlotSetColor);
  EXPECT_EQ(c[0].word, 0x80FFFFFFu) << "alpha 128 from the node, 255 x 255 gives 255";
  EXPECT_EQ(c[1].slot, kEffSlotQueue);
  EXPECT_EQ(c[2].word, 0x800000FFu);
}

// The reset only sets the tick count back to 0. The points keep their old state until the next
// advance, which frees them all before it spawns, and projection draws nothing in between.
TEST_F(EmitterUpdate, RestartFreesEveryPointAtTheNextTick) {
  EmitterParamsSpec spec;
  spec.emitDuration = 0, spec.emitRate = 1, spec.lifetime = 50;
  plant_params(spec);
  EffEmitter* e = make_emitter(2, 3);
  make_node(kEffVisualBillboards);
  // One point is spawned per tick at age 0 and grows older by one on each later tick, so after
  // three ticks the ages are 2, 1 and 0.
  for (int t = 0; t < 3; ++t) ParticleAdvanceEmitterAndUpdate(kNode);
  EXPECT_EQ(e->ticks, 3);
  EXPECT_EQ(point(0).age, 2);
  EXPECT_EQ(point(2).age, 0);
  ParticleResetEmitterTicks(kNode);
  EXPECT_EQ(e->ticks, 0);
  ParticleProjectVerticesUnitScale(kNode);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueBillboard, 2, 0)), 0u) << "a queue call before the next advance draws nothing";
  ParticleAdvanceEmitterAndProject(kNode);
  EXPECT_EQ(point(0).age, 0) << "all freed, then one spawned again";
  EXPECT_EQ(point(1).age, -1);
  EXPECT_EQ(point(2).age, -1);
  EXPECT_EQ(qz_guest_read32(effQueueHead(kEffQueueBillboard, 2, 0)), kNode);
}

TEST_F(EmitterUpdate, ScaleRewritesTheShapesLengthsFromTheBaseCopy) {
  // Speed and gravity are lengths per tick, so they must grow with the radius or the motion would
  // no longer fit the scaled shape. The spread has no length in it and has to stay as planted.
  plant_params({}, {{0x64, 2.0f}, {0x84, 3.0f}, {0xC8, 5.0f}, {0xD0, 0.5f}, {0xD8, 4.0f}, {0xE4, 1.0f}});
  make_emitter(5, 1);
  make_node(kEffVisualBillboards);
  mdlEffectSetScaleAndNotify(kNode, 2.0f);
  auto at = [](uint32_t off) { return f(qz_guest_read32(kParams + off)); };
  EXPECT_EQ(qz_guest_ptr<EffParticleNode>(kNode)->scale, 2.0f);
  EXPECT_EQ(at(0x64), 4.0f);
  EXPECT_EQ(at(0x84), 6.0f);
  EXPECT_EQ(at(0xC8), 10.0f) << "cone radius";
  EXPECT_EQ(at(0xD0), 0.5f) << "cone spread is no length";
  EXPECT_EQ(at(0xD8), 8.0f) << "cone speed";
  EXPECT_EQ(at(0xE4), 2.0f) << "cone gravity";
}

// ---- Trails ----

class Trails : public Emitters {
 protected:
  // Sets up a single particle whose history has steps x per_step slots. The product is passed as
  // the slot count, so two negative sizes still allocate slots.
  EffEmitter* rig(int32_t steps, int32_t per_step) {
    EmitterParamsSpec spec;
    spec.trailSteps = steps, spec.pointsPerStep = per_step;
    plant_params(spec);
    return make_emitter(1, 1, steps * per_step);
  }
  // History slots lie directly behind the particle points. The offset of 1 holds only because the
  // rig makes exactly one particle.
  static EffParticlePoint& slot(int j) { return point(1 + j); }
};

// With three points per step, slots 0 and 3 head the two steps: slot 0 tracks the particle now,
// slot 3 holds where it was one tick earlier, and slots 1 and 2 fill the gap between them.
TEST_F(Trails, ThreePointsPerStepTwoStepsFadeAndFillOnAStraightLine) {
  EffEmitter* e = rig(2, 3);
  for (int j = 0; j < 6; ++j) slot(j) = {{7, 7, 7, 1}, 5, 0xFFFFFFFFu, 9, 9};  // a former particle's
  point(0) = {{0, 0, 0, 1}, 0, 0xFF102030u, 1.0f, 0.0f};
  mdlEffectUpdateParticleTrail(e, &point(0));
  for (int j = 0; j < 6; ++j) EXPECT_EQ(slot(j).age, -1) << "age 0 clears the whole history, slot " << j;
  point(0) = {{4, 8, 12, 1}, 1, 0xFF405060u, 2.0f, 1.0f};
  mdlEffectUpdateParticleTrail(e, &point(0));
  EXPECT_EQ(slot(0).age, -1);
  EXPECT_EQ(slot(0).position[0], 4.0f) << "slot 0 follows the particle";
  // Alpha fades by place in the history: slot 3 has two of the six slots behind it, so 2/6 of 255
  // is 85. Slot 4 gets 1/6, 42.5 cut to 42, and the last slot gets 0.
  EXPECT_EQ(slot(3).color >> 24, 85u);
  EXPECT_EQ(slot(4).color >> 24, 42u);
  EXPECT_EQ(slot(5).color >> 24, 0u);
  // The colour below the alpha is the one the particle had at age 0, not its current one.
  EXPECT_EQ(slot(3).color & 0xFFFFFFu, 0x102030u);
  EXPECT_EQ(slot(3).age, 0);
  // In-between: slot 2 at u = 1/4, slot 1 at u = 2/4 from slot 3 towards the particle.
  const float want[2][3] = {{2, 4, 6}, {1, 2, 3}};
  for (int j = 1; j <= 2; ++j) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(slot(j).position[c], want[j - 1][c]) << "slot " << j;
    EXPECT_EQ(slot(j).age, 1);
    EXPECT_EQ(slot(j).color >> 24, 85u) << "slot 3's faded alpha";
  }
  // Size and angle are blended with the same fractions as the position: 1 + 1/4 x (2 - 1) = 1.25
  // for slot 2, and half of 1.0 for the angle of slot 1.
  EXPECT_EQ(slot(2).size, 1.25f);
  EXPECT_EQ(slot(1).angle, 0.5f);
  EXPECT_EQ(slot(2).color & 0xFF, 0x3Cu) << "red a quarter of the way from 0x30 to 0x60";
}

// u = 1/3 (the console divide's 0x3EAAAAAB): the vector unit's truncating multiply-add gives
// 2.9999998 where round-to-nearest would give 3.0. Patterns from the console float model
// (eff_math_model.py: vmul, vmadd, vsub; fmath_model.py: div, mul).
TEST_F(Trails, InBetweenPointsMatchTheConsoleRuleModel) {
  // With two points per step, slot 1 is the only one in between. It sits a third of the way from
  // slot 2, the previous position, to the particle.
  EffEmitter* e = rig(2, 2);
  point(0) = {{1, 2, -1, 1}, 0, 0xFF000010u, 1.0f, 0.0f};
  mdlEffectUpdateParticleTrail(e, &point(0));
  point(0) = {{3, 5, 7, 1}, 1, 0xFF0000F0u, 1.0f, 0.0f};
  mdlEffectUpdateParticleTrail(e, &point(0));
  EXPECT_EQ(bits(slot(1).position[0]), 0x3FD55555u);
  // From 2 to 5 a third of the way would be exactly 3.0; the expected pattern is the value one bit
  // below it.
  EXPECT_EQ(bits(slot(1).position[1]), 0x403FFFFFu);
  EXPECT_EQ(bits(slot(1).position[2]), 0x3FD55555u);
  // Red goes from 16 to 240, so a third of the way is 16 + 74.67 = 90.67, and the fraction is
  // dropped.
  EXPECT_EQ(slot(1).color & 0xFF, 90u) << "trunc(90.666656)";
  EXPECT_EQ(slot(2).color >> 24, 63u) << "a quarter of 255";
  EXPECT_EQ(slot(1).color >> 24, 63u);
}

// With one point per step there is nothing to fill in, so each slot is simply a past position:
// after age 4, slot j holds the particle as it was at age 4 - j.
TEST_F(Trails, OnePointPerStepKeepsOneTwoAndThreeTicksAgo) {
  EffEmitter* e = rig(4, 1);
  for (int a = 0; a <= 4; ++a) {
    point(0) = {{float(a), 0, 0, 1}, a, 0xC8000000u, 1.0f, 0.0f};
    mdlEffectUpdateParticleTrail(e, &point(0));
    EXPECT_EQ(slot(0).age, -1) << "slot 0 never shows";
  }
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(slot(j).position[0], float(4 - j));
    EXPECT_EQ(slot(j).age, 4 - j);
  }
  EXPECT_EQ(slot(1).color >> 24, 100u) << "2/4 of 200";
  EXPECT_EQ(slot(2).color >> 24, 50u);
  EXPECT_EQ(slot(3).color >> 24, 0u);
}

// A trail of one step has no earlier step to draw towards, so only the hidden slot 0 changes and
// nothing of the trail shows.
TEST_F(Trails, OneStepWritesOnlySlotZeroAndThreeStepsCurveFromAgeTwo) {
  EffEmitter* e = rig(1, 3);
  point(0) = {{0, 0, 0, 1}, 0, 0xFFFFFFFFu, 1, 0};
  mdlEffectUpdateParticleTrail(e, &point(0));
  point(0) = {{5, 0, 0, 1}, 1, 0xFFFFFFFFu, 1, 0};
  mdlEffectUpdateParticleTrail(e, &point(0));
  for (int j = 0; j < 3; ++j) EXPECT_EQ(slot(j).age, -1);
  EXPECT_EQ(slot(0).position[0], 5.0f);

  e = rig(3, 2);
  // The path turns a corner, (0, 0) to (0, 2) to (2, 2), so that a curve and a straight line
  // between the last two points give different results.
  const float xs[3] = {0, 0, 2};
  const float ys[3] = {0, 2, 2};
  for (int a = 0; a < 3; ++a) {
    point(0) = {{xs[a], ys[a], 0, 1}, a, 0xFFFFFFFFu, 1, 0};
    mdlEffectUpdateParticleTrail(e, &point(0));
  }
  // Slot 1 lies between slot 2 (0, 2) and the particle (2, 2) at u = 1/3 on the Catmull-Rom
  // curve through (0, 0): it bulges above the straight line.
  EXPECT_EQ(slot(1).age, 2);
  // A straight blend would keep y at exactly 2, so anything above it can only come from the curve.
  EXPECT_GT(slot(1).position[1], 2.0f);
  EXPECT_GT(slot(1).position[0], 0.0f);
  EXPECT_LT(slot(1).position[0], 2.0f);
}

// Trail sizes come from effect data: negative ones, whose product looks like a trail, write nothing.
TEST_F(Trails, NegativeSizesRecordNoTrail) {
  // The product of -1 and -3 is 3, so three slots exist and could be written by mistake. They are
  // filled with age 5 first, and even the call at age 0, which normally clears the history, must
  // leave them alone.
  EffEmitter* e = rig(-1, -3);
  for (int j = 0; j < 3; ++j) slot(j) = {{7, 7, 7, 1}, 5, 0xFFFFFFFFu, 9, 9};
  for (int a = 0; a < 3; ++a) {
    point(0) = {{float(a), 0, 0, 1}, a, 0xFFFFFFFFu, 1, 0};
    mdlEffectUpdateParticleTrail(e, &point(0));
  }
  for (int j = 0; j < 3; ++j) EXPECT_EQ(slot(j).age, 5) << j;
}

// ---- Skeleton and wave ----

class Shapes : public Emitters {};

TEST_F(Shapes, TheAccumulatorKeepsOnlyTheFraction) {
  EmitterParamsSpec spec;
  spec.emitDuration = 0, spec.emitRate = 1, spec.lifetime = 50;
  plant_params(spec);
  EffEmitter* e = make_emitter(2, 4);
  // The shape's update is called directly here, not through the emitter advance, so the tick count
  // is set by hand.
  e->ticks = 1;
  e->spawnAccumulator = 0.25f;
  EffMotionEmitterUpdate(e);
  // 0.25 plus the rate of 1 makes 1.25: one point is spawned and 0.25 is carried to the next tick.
  EXPECT_EQ(e->spawnAccumulator, 0.25f);
  EXPECT_EQ(point(0).age, 0);
  EXPECT_EQ(point(1).age, -1);

  // 0.75 plus a randomised rate of 1 x (r x (U - f)) with U - f = 2.
  plant_params(spec, {{kEffParamsEmitRateRandom, 0.5f}});
  // With the planted 0.5, this base of 2.5 gives the difference of 2, so the rate for this tick is
  // 2r.
  put_float(kEffSpawnRandomBase, 2.5f);
  e = make_emitter(2, 4);
  e->ticks = 1;
  e->spawnAccumulator = 0.75f;
  // Looks ahead at the value the update is about to draw, so it has to be read before the update
  // runs. The bounds on it keep 0.75 + 2r between 1 and 1.75, which means exactly one spawn.
  const float r = as_float_draw(upcoming(1)[0]);
  ASSERT_GT(r, 0.125f) << "the seed's first draw makes the sum pass 1";
  ASSERT_LT(r, 0.5f) << "and stay below 2";
  EffMotionEmitterUpdate(e);
  EXPECT_EQ(point(0).age, 0);
  EXPECT_EQ(point(1).age, -1);
  // The expected remainder goes through the console add and subtract helpers in the same order,
  // because the comparison is exact and ordinary float rounding could differ.
  EXPECT_EQ(e->spawnAccumulator, qzpc_ee_sub(qzpc_ee_add(0.75f, r * 2.0f), 1.0f));
}

// Draws of one wave spawn: 8 of the wave, 1 for the size, 0, 1 or 3 for spin modes 2, 0 and 1,
// and 1 more for a prewarm age. Randomness fractions are 0: R(b, 0) still draws.
TEST_F(Shapes, OneWaveSpawnDrawsAFixedNumberOfTimes) {
  const struct {
    uint8_t spin, prewarm;
    int draws;
  } cases[] = {{2, 0, 9}, {0, 0, 10}, {1, 0, 12}, {2, 1, 10}, {0, 1, 11}, {1, 1, 13}};
  for (const auto& c : cases) {
    EmitterParamsSpec spec;
    spec.emitDuration = 0, spec.emitRate = 1, spec.lifetime = 10, spec.prewarm = c.prewarm;
    plant_params(spec, {{0xCC, 1.0f}});
    set_byte(kEffParamsSpinMode, c.spin);
    EffEmitter* e = make_emitter(1, 1);
    const EffRandState before = rand_state();
    // The expected values are taken from the generator state before the spawn. The last of them is
    // the prewarm draw where there is one.
    const std::vector<uint32_t> want = upcoming(c.draws);
    std::string log;
    qzpc_rng_log_set(1);
    // The random-number log goes to stderr, so the capture must surround the advance and end
    // before the text is parsed.
    testing::internal::CaptureStderr();
    mdlEffectAdvanceEmitter(e);
    log = testing::internal::GetCapturedStderr();
    qzpc_rng_log_set(0);
    EXPECT_TRUE(drew(before, c.draws)) << "spin " << int(c.spin) << " prewarm " << int(c.prewarm);
    // The random-number log names the same values in the same order.
    std::vector<uint32_t> seen;
    for (size_t at = log.find("EffRng "); at != std::string::npos; at = log.find("EffRng ", at + 1)) {
      unsigned n, v;
      if (std::sscanf(log.c_str() + at, "EffRng %u %x", &n, &v) == 2) seen.push_back(v);
    }
    EXPECT_EQ(seen, want);
    // A prewarmed age is the last draw modulo the lifetime of 10, plus 1, so it lies between 1 and
    // 10. Without prewarm a point is born at 0.
    EXPECT_EQ(point(0).age, c.prewarm ? int32_t(want.back() % 10u) + 1 : 0);
  }
}

// With a base of 0 and a randomness of 10 the random factor is r x (0 - 10), which is below -1
// once r exceeds 0.1. A budget below zero acts as no limit, so all five points are filled.
TEST_F(Shapes, ANegativePrewarmBudgetSpawnsEveryFreePoint) {
  EmitterParamsSpec spec;
  spec.emitDuration = 0, spec.lifetime = 30, spec.prewarm = 1;
  plant_params(spec, {{kEffParamsEmitRateRandom, 10.0f}});
  put_float(kEffSpawnRandomBase, 0.0f);
  ASSERT_GT(as_float_draw(upcoming(1)[0]), 0.1f) << "the budget is negative, not 0";
  EffEmitter* e = make_emitter(1, 5);
  mdlEffectAdvanceEmitter(e);
  for (int i = 0; i < 5; ++i) EXPECT_GE(point(i).age, 1) << i;
}

// Runs the same short life under endless and finite emission. A duration of 0 keeps spawning, so
// an expired point is used again at once; with a duration of 1 it is retired instead.
TEST_F(Shapes, ARetiredPointIsRebornInTheSameTickAndFiniteEmittersFallSilent) {
  EmitterParamsSpec spec;
  spec.emitDuration = 0, spec.emitRate = 1, spec.lifetime = 3, spec.trailSteps = 1, spec.pointsPerStep = 2;
  plant_params(spec, {{0xCC, 1.0f}});
  EffEmitter* e = make_emitter(1, 1, 2);
  // The first advance spawns at age 0 and the next three age the point to 3, so a lifetime of 3
  // still shows age 3 and the fifth advance is the one that ends it.
  for (int t = 0; t < 4; ++t) mdlEffectAdvanceEmitter(e);
  EXPECT_EQ(point(0).age, 3);
  const float y = point(0).position[1];
  mdlEffectAdvanceEmitter(e);
  EXPECT_EQ(point(0).age, 0) << "expired and spawned again in one tick";
  // The reborn point is back at the start of its path, below where the old one had climbed to.
  EXPECT_LT(point(0).position[1], y);

  spec.emitDuration = 1;
  plant_params(spec, {{0xCC, 1.0f}});
  e = make_emitter(1, 1, 2);
  for (int t = 0; t < 5; ++t) mdlEffectAdvanceEmitter(e);
  // -2 is distinct from the -1 of a free point: it marks one that will not be spawned again. The
  // trail slots go back to plain -1.
  EXPECT_EQ(point(0).age, -2) << "finished for good";
  EXPECT_EQ(point(1).age, -1);
  EXPECT_EQ(point(2).age, -1);
  spec.lifetime = 0;
  plant_params(spec);
  e = make_emitter(1, 1);
  const EffRandState before = rand_state();
  mdlEffectAdvanceEmitter(e);
  EXPECT_EQ(point(0).age, -1) << "a lifetime of 0 stops the shape";
  // The shape stops before it draws any random number, so the sequence seen by other emitters is
  // not shifted.
  EXPECT_TRUE(drew(before, 0));
}

// With local space the wave travels up its axis; a deceleration larger than the speed turns it
// back, and with no amplitude it keeps to the line.
TEST_F(Shapes, AWaveParticleDeceleratesAndTurnsBack) {
  EmitterParamsSpec spec;
  spec.emitDuration = 0, spec.emitRate = 1, spec.lifetime = 100, spec.localSpace = 1;
  plant_params(spec, {{0xCC, 1.0f}, {0xD4, 0.25f}, {0xE8, 0.3f}});
  EffEmitter* e = make_emitter(1, 1);
  mdlEffectAdvanceEmitter(e);
  EXPECT_EQ(point(0).position[1], 0.0f);
  // The spawn tick does not move the point. After it the speed starts at 1 and loses 0.25 a tick,
  // so the steps are 1, 0.75, 0.5, 0.25, 0 and -0.25.
  const float want[] = {1.0f, 1.75f, 2.25f, 2.5f, 2.5f, 2.25f};
  for (float y : want) {
    mdlEffectAdvanceEmitter(e);
    EXPECT_EQ(point(0).position[1], y);
    EXPECT_EQ(point(0).position[0], 0.0f);
    EXPECT_EQ(point(0).position[2], 0.0f);
  }
}

// ---- Motion and cone ----

TEST_F(Shapes, AConeParticleSlowedByAccelerationStopsAfterTenTicks) {
  // The steps shrink from 1.0 by 0.1 each tick down to 0.1, ten moves that add up to 5.5. The cone
  // then rests where the wave would turn back.
  EmitterParamsSpec spec;
  spec.emitDuration = 0, spec.emitRate = 1, spec.lifetime = 100;
  plant_params(spec, {{0xD8, 1.0f}, {0xE0, -0.1f}});
  EffEmitter* e = make_emitter(5, 1);
  mdlEffectAdvanceEmitter(e);  // spawn at the emitter, straight up the axis
  std::vector<float> ys;
  for (int t = 0; t < 12; ++t) {
    mdlEffectAdvanceEmitter(e);
    ys.push_back(point(0).position[1]);
  }
  EXPECT_LT(ys[8], ys[9]) << "the tenth move still goes up";
  EXPECT_EQ(ys[9], ys[10]) << "then it rests";
  EXPECT_EQ(ys[10], ys[11]);
  EXPECT_EQ(point(0).position[0], 0.0f);
  // A tolerance is needed because 0.1 has no exact float value and the error builds up over the
  // ten moves.
  EXPECT_NEAR(ys[9], 5.5f, 1e-5f);
}

TEST_F(Shapes, APrewarmedConeParticleStartsAlongItsPathAndLower) {
  // The prewarm age is the eighth draw modulo the lifetime: pick a lifetime that makes it 20.
  const uint32_t n = upcoming(8)[7];
  // A lifetime L leaves 20 as the remainder when it divides n - 20 and is larger than 20. The loop
  // tries divisors upwards and so keeps the largest L that fits a positive 32-bit integer. The
  // choice rests on the age being the eighth draw of a cone spawn.
  uint32_t L = 0;
  for (uint32_t d = 1; d < 1000 && !L; ++d)
    if ((n - 20) % d == 0 && (n - 20) / d <= 0x7FFFFFFFu && (n - 20) / d > 20) L = (n - 20) / d;
  ASSERT_NE(L, 0u);
  EmitterParamsSpec spec;
  spec.emitDuration = 0, spec.lifetime = L, spec.prewarm = 1;
  plant_params(spec, {{0xD8, 1.0f}, {0xE4, 0.01f}});
  EffEmitter* e = make_emitter(5, 1);
  mdlEffectAdvanceEmitter(e);
  // The drawn age of 20 places the point, and the stored age is already one further.
  EXPECT_EQ(point(0).age, 21);
  EXPECT_EQ(point(0).position[0], 0.0f);
  // Speed 1 over 20 ticks gives 20 along the axis, and gravity takes off half of 0.01 x 20 x 20,
  // which is 2.
  EXPECT_NEAR(point(0).position[1], 20.0f - 2.0f, 1e-5f) << "20 along the axis, 2 down";
}

// With a negative speed the radius of 5 is laid out on the opposite side, at y = -5, and the point
// moves inwards by 1 a tick. Six moves bring it through the emitter to y = 1.
TEST_F(Shapes, ANegativeSpeedSpawnsOnTheFarSideAndPassesThrough) {
  EmitterParamsSpec spec;
  spec.emitDuration = 0, spec.emitRate = 1, spec.lifetime = 100;
  plant_params(spec, {{0xC8, 5.0f}, {0xD8, -1.0f}});
  EffEmitter* e = make_emitter(5, 1);
  mdlEffectAdvanceEmitter(e);
  EXPECT_EQ(point(0).position[1], -5.0f);
  for (int t = 0; t < 6; ++t) mdlEffectAdvanceEmitter(e);
  EXPECT_EQ(point(0).position[1], 1.0f) << "inwards at speed 1, through the emitter";
}

// The rate of 4 fills all four points in the first tick. Once the emitter position is subtracted,
// each must be 2 away, the planted radius times a direction of length 1, whichever way the random
// draws point it.
TEST_F(Shapes, MotionDirectionsAreUnitAndTheEmitterPositionIsAdded) {
  EmitterParamsSpec spec;
  spec.emitDuration = 0, spec.emitRate = 4, spec.lifetime = 100;
  plant_params(spec, {{0xC8, 2.0f}});
  const float pos[4] = {10, 20, 30, 0};
  std::memcpy(qz_g2h(kParams), pos, 16);
  EffEmitter* e = make_emitter(2, 4);
  mdlEffectAdvanceEmitter(e);
  for (int i = 0; i < 4; ++i) {
    const float dx = point(i).position[0] - 10, dy = point(i).position[1] - 20, dz = point(i).position[2] - 30;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 2.0f, 1e-4f) << i;
  }
}

}  // namespace
