// The ring kind on the real engine: its slots reached through the kind table, the variant rows
// bound through the program's patch rows, the circle's band and growth, the disc, the colour and
// queue step, the spokes around their own inner circle, hostile blocks, and plots of a disc and a
// spokes ring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "effect_queue_walk.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_ring.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "effect_engine_fixture.h"
#include "effect_plot.h"
#include "epl_builder.h"
#include "platform/runtime/bindings.h"
#include "ring_track_console.h"
#include "sg/sg_frame.h"
#include "sg/sg_material.h"
#include "test_picture.h"

namespace {

using epltest::RingHostile;
using epltest::RingParamsSpec;
using sgtest::arena;

// Drives ring instances through the kind functions and reads the results straight out of guest
// memory. A test fills a RingParamsSpec, put_block writes it with a node record that names the
// variant, and create turns that record into an instance. Advancing rebuilds the vertices for the
// current frame and then counts the frame, so positions are checked after an advance, while the
// queue step hands the finished geometry to a draw slot. The fixture's accessors follow guest
// addresses from the instance to its parameters, geometry and spokes. Console data has to be
// planted before create, and the guard words are checked after it.
constexpr GuestAddress kBlock = 0x6B9000;
constexpr GuestAddress kNodeData = 0x6B9800;
// Fill word written behind the parameter block; a changed copy shows that creation wrote past the
// block's end.
constexpr uint32_t kGuard = 0xA5A5A5A5;

// Keeps one parameter block and one node record at fixed guest addresses, so each put_block
// replaces the previous setup. Instances already created keep working from their own parameter
// copy.
class Rings : public efftest::EffEngine {
 public:
  void SetUp() override {
    EffEngine::SetUp();
    ringtest::plant_console_data(console_);
    // A fixed seed makes the random spike lengths repeat from run to run.
    effMiscRandInit(nullptr, 0x12345678);
    // Must agree with the layer that queued() reads, which is also 2; with another layer the queue
    // checks would look at the wrong lists.
    kwlnSetDrawLayer(2);
    effQueueClearAll();
  }
  // Writes console_ to guest memory again. A test that changes a field of console_ has to call
  // this before create, because SetUp has already planted the old values.
  void replant() { ringtest::plant_console_data(console_); }
  // Places the block, 16 guard words directly behind it and a cleared node record. The node record
  // begins 0x800 bytes after the block, so block and guards together must stay within 2048 bytes
  // or the memset below would wipe part of them.
  static void put_block(const RingParamsSpec& spec, uint16_t variant) {
    const std::vector<uint8_t> b = spec.build();
    std::memcpy(qz_g2h(kBlock), b.data(), b.size());
    size() = uint32_t(b.size());
    for (uint32_t i = 0; i < 16; ++i) qz_guest_write32(kBlock + size() + 4 * i, kGuard);
    std::memset(qz_g2h(kNodeData), 0, 64);
    // The node record carries the variant at offset 12 and the address of the parameter block at
    // offset 16; creation gets both from here.
    qz_guest_write32(kNodeData + 12, variant);
    qz_guest_write32(kNodeData + 16, kBlock);
    qz_guest_write32(kNodeData + 24, 1);
  }
  // Size of the block last written, held in a function static so that put_block and guards_intact
  // agree on where the guards start. It is 0 until put_block has run.
  static uint32_t& size() {
    static uint32_t s = 0;
    return s;
  }
  static bool guards_intact() {
    for (uint32_t i = 0; i < 16; ++i)
      if (qz_guest_read32(kBlock + size() + 4 * i) != kGuard) return false;
    return true;
  }
  static GuestAddress create() { return eff_kind_create(kRingKind, qz_g2h(kNodeData)); }
  static RingKindInstance* at(GuestAddress a) { return qz_guest_ptr<RingKindInstance>(a); }
  static RingParams* copy(GuestAddress a) { return qz_guest_ptr<RingParams>(at(a)->params); }
  // Circle and disc instances keep the address of their geometry block in the first word of their
  // state. A spokes instance holds a RingSpokeState there, so it has to be read through spokes()
  // instead.
  static EffGeometryBlock* band(GuestAddress a) { return qz_guest_ptr<EffGeometryBlock>(qz_guest_read32(at(a)->state)); }
  static RingSpokeState* spokes(GuestAddress a) { return qz_guest_ptr<RingSpokeState>(at(a)->state); }
  // Follows atomic, geometry and morph target to the vertex array. The result points into guest
  // memory, so a pointer taken once shows the new positions after later advances.
  static const SgV3d* verts(const EffGeometryBlock* b) {
    return qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(geometry_of(b->atomic)->morphTarget)->verts);
  }
  static const uint32_t* colours(const EffGeometryBlock* b) { return qz_guest_ptr<uint32_t>(geometry_of(b->atomic)->preLitLum); }
  // Copies the four colour bytes into one word, which puts alpha in the top byte on a
  // little-endian host.
  static uint32_t material(const EffGeometryBlock* b) {
    uint32_t c;
    std::memcpy(&c, qz_guest_ptr<SgpMaterial>(b->material)->colour, 4);
    return c;
  }
  static std::vector<GuestAddress> queued(uint32_t slot) {
    return queued_atomics(2, slot);
  }
  // At angle 0 the cosine is 1, so x alone is the radius of the innermost vertex. This holds for a
  // circle; a disc has its inner edge at the centre, so its radius must be taken from another
  // vertex.
  static float radius_now(GuestAddress a) { return verts(band(a))[0].x; }  // section 0 at angle 0
  ringtest::Console console_;
};

TEST_F(Rings, TheSlotsBuildACircleWhoseCopyKeepsTheFilesSegmentCount) {
  console_.fullTurn = 3.0f;  // an odd G shows the step is read from it
  console_.defaultColour = 0xFF203040u;
  replant();
  RingParamsSpec spec;
  spec.segmentCount = 2;
  spec.speed = 0.0f;
  spec.innerColor = 0x11111111u, spec.bandColor = 0x22222222u, spec.outerColor = 0x33333333u;
  put_block(spec, kRingCircle);
  // Taken before create, so the comparison at the end covers what the instance allocated.
  const uint32_t live = arena().live;
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  const RingKindInstance* r = at(a);
  // The parameter copy sits directly behind the instance's 80-byte header.
  EXPECT_EQ(r->params, a + 80);
  EXPECT_EQ(r->frame, 0);
  EXPECT_EQ(r->variant, 1u);
  EXPECT_EQ(r->packedColor, 0xFFFFFFFFu);
  EXPECT_EQ(std::vector<float>(r->scaleVector, r->scaleVector + 4), std::vector<float>(console_.scale, console_.scale + 4));
  EXPECT_EQ(std::vector<float>(r->position, r->position + 4), (std::vector<float>{0, 0, 0, 1}));
  // The order inside creation matters: the parameters are copied first, and the raised minimum
  // then goes into the file's block. The copy therefore still says 2 although the geometry is
  // built with 3 segments.
  EXPECT_EQ(qz_guest_ptr<RingParams>(kBlock)->segmentCount, 3u) << "3 written into the file's block";
  EXPECT_EQ(copy(a)->segmentCount, 2u) << "the copy was taken before";
  EXPECT_TRUE(guards_intact());
  const EffGeometryBlock* b = band(a);
  EXPECT_EQ(b->vertexCount, 16) << "4 sections of 4";
  // 3 segments, each with 3 strips between its 4 rows of vertices, at 2 triangles a strip, make
  // 18.
  EXPECT_EQ(b->triangleCount, 18);
  // The two middle vertices share the band colour, so the middle strip has one flat colour while
  // the strips on either side blend toward the inner and outer colours.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(colours(b)[4 * k], 0x11111111u);
    EXPECT_EQ(colours(b)[4 * k + 1], 0x22222222u);
    EXPECT_EQ(colours(b)[4 * k + 2], 0x22222222u);
    EXPECT_EQ(colours(b)[4 * k + 3], 0x33333333u);
  }
  // Alpha 0xFF is stored as 0xFE and the other three bytes pass through unchanged.
  EXPECT_EQ(material(b), 0xFE203040u) << "the default colour under the alpha rule";
  eff_kind_advance(kRingKind, a);
  EXPECT_EQ(r->frame, 1);
  // Step G / 3 = 1 radian: section k at angle k.
  const SgV3d* v = verts(b);
  // The four rows lie at radii 10, 12, 14 and 16. For k = 1 the cosine is about 0.5403, so the
  // inner vertex has x near 5.403 and the outer one x near 8.645. The ring lies flat, with y at 0.
  for (int k = 0; k < 4; ++k) {
    const float angle = float(k);
    EXPECT_NEAR(v[4 * k].x, 10.0f * std::cos(angle), 1e-4) << "section " << k;
    EXPECT_NEAR(v[4 * k].z, 10.0f * std::sin(angle), 1e-4);
    EXPECT_NEAR(v[4 * k + 1].x, 12.0f * std::cos(angle), 1e-4) << "inner width 2";
    EXPECT_NEAR(v[4 * k + 2].z, 14.0f * std::sin(angle), 1e-4);
    EXPECT_NEAR(v[4 * k + 3].x, 16.0f * std::cos(angle), 1e-4);
    EXPECT_EQ(v[4 * k].y, 0.0f);
  }
  eff_kind_free(kRingKind, a);
  EXPECT_LE(arena().live, live);
}

// The expected radii follow 10 + 2t - 0.25t². That gives 11.75 at t = 1, 13 at t = 2 and 14 at t =
// 4, where the speed 2 - 0.5t reaches 0. From then on the radius has to stay at 14; following the
// formula further would shrink the ring again.
TEST_F(Rings, TheRadiusGrowsWithSpeedAndAccelerationUntilTheSpeedIsSpent) {
  for (uint32_t variant : {kRingCircle, kRingDisc}) {
    RingParamsSpec spec;
    spec.layout = variant;
    spec.speed = -2.0f;  // its absolute value is used
    spec.acceleration = -0.5f;
    put_block(spec, uint16_t(variant));
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    std::vector<float> seen;
    for (int f = 0; f < 7; ++f) {
      eff_kind_advance(kRingKind, a);  // rebuilt for frame f
      // Vertex 1 lies one inner width of 2 outside the radius for both variants. Vertex 0 would
      // not serve here, because on the disc it belongs to the inner edge.
      seen.push_back(verts(band(a))[1].x - 2.0f);
    }
    // Exact comparison works because these radii are multiples of 0.25, which a float holds
    // without rounding.
    EXPECT_EQ(seen, (std::vector<float>{10.0f, 11.75f, 13.0f, 13.75f, 14.0f, 14.0f, 14.0f})) << "variant " << variant;
    if (variant == kRingDisc) EXPECT_EQ(verts(band(a))[4].x, 0.0f) << "the disc's inner edge at the centre";
    else EXPECT_EQ(radius_now(a), 14.0f);
    eff_kind_free(kRingKind, a);
  }
  // Reversed over 30 frames: frame 0 has time 30's radius, frame 30 the start radius.
  RingParamsSpec spec;
  spec.speed = 1.0f;
  spec.duration = 30;
  // Time runs backward from the duration: frame 0 is built for time 30, giving 10 + 30 x 1 = 40,
  // and frame 30 for time 0, giving 10.
  spec.reverse = 1;
  put_block(spec, kRingCircle);
  const GuestAddress a = create();
  eff_kind_advance(kRingKind, a);
  EXPECT_EQ(radius_now(a), 40.0f);
  // The advance above built frame 0, so these 30 calls build frames 1 to 30.
  for (int f = 1; f <= 30; ++f) eff_kind_advance(kRingKind, a);
  EXPECT_EQ(radius_now(a), 10.0f);
  eff_kind_free(kRingKind, a);
}

TEST_F(Rings, TheQueueStepColoursPlacesAndQueuesUntilTheDurationEnds) {
  RingParamsSpec spec;
  spec.duration = 10;
  spec.queueSlot = 3;
  spec.startColor = 0xFF808080u;
  put_block(spec, kRingCircle);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  // The instance is complete but its frame count is still 0, and the queue step has to skip it.
  eff_kind_queue(kRingKind, a);
  EXPECT_TRUE(queued(3).empty()) << "frame 0: not before the first advance";
  const float pos[4] = {3, 4, 5, 1};
  eff_kind_set_position(kRingKind, a, pos, nullptr);
  // The low byte 0x80 meets 0x80 in the start colour: 128 x 128 / 255 is about 64, or 0x40. In the
  // next byte 0xFF leaves the start colour's 0x80 as it is.
  eff_kind_set_color(kRingKind, a, 0xFFFFFF80u, nullptr);
  eff_kind_advance(kRingKind, a);
  eff_kind_queue(kRingKind, a);
  // The queue entry is the guest address of the geometry block itself, found in the slot named by
  // the parameters.
  ASSERT_EQ(queued(3), std::vector<GuestAddress>{qz_h2g(band(a))});
  const uint32_t m = material(band(a));
  EXPECT_EQ(m >> 24, 254u) << "alpha 255 reaches the material as 254";
  EXPECT_EQ(m & 0xFF, 0x40u) << "0x80 x 0x80";
  EXPECT_EQ((m >> 8) & 0xFF, 0x80u);
  EXPECT_EQ(band(a)->drawFlags & 1, 1) << "depth test";
  // The position given to the instance must have reached the geometry block's own frame by the
  // time it is queued.
  const SgMatrix* ltm = qzsg_SgFrameGetLTM(qz_g2h(band(a)->frame));
  EXPECT_EQ(ltm->pos.x, 3.0f);
  EXPECT_EQ(ltm->pos.z, 5.0f);
  // Starts at 1 for the draw already checked above; ticks 2 to 10 add nine more, and ticks 11 to
  // 14 must add none.
  int queues = 1;
  for (int tick = 2; tick <= 14; ++tick) {
    // Without clearing, an entry from an earlier tick would be counted again after the ring had
    // stopped drawing.
    effQueueClearAll();
    eff_kind_advance(kRingKind, a);
    eff_kind_queue(kRingKind, a);
    queues += queued(3).empty() ? 0 : 1;
  }
  EXPECT_EQ(queues, 10) << "drawn for frames 1 to 10";
  // Alpha 0 hides the ring without queueing it.
  eff_kind_reset(kRingKind, a);
  EXPECT_EQ(at(a)->frame, 0);
  eff_kind_set_color(kRingKind, a, 0x00FFFFFFu, nullptr);
  effQueueClearAll();
  // Moves the frame count off 0, so that the zero alpha, and not the rule for frame 0, is what
  // keeps the slot empty.
  eff_kind_advance(kRingKind, a);
  eff_kind_queue(kRingKind, a);
  EXPECT_TRUE(queued(3).empty());
  eff_kind_free(kRingKind, a);
}

TEST_F(Rings, SettersAndClones) {
  RingParamsSpec spec;
  put_block(spec, kRingCircle);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  eff_kind_set_scale(kRingKind, a, 2.0f);
  // A single factor goes to x, y and z, and the fourth component stays 1.
  EXPECT_EQ(std::vector<float>(at(a)->scaleVector, at(a)->scaleVector + 4), (std::vector<float>{2, 2, 2, 1}));
  const float s3[4] = {4, 5, 6, 7};
  eff_kind_set_scale_vector(kRingKind, a, s3, nullptr);
  // The 7 passed as the fourth component is dropped and 1 is kept in its place.
  EXPECT_EQ(std::vector<float>(at(a)->scaleVector, at(a)->scaleVector + 4), (std::vector<float>{4, 5, 6, 1}));
  // A quarter turn about z as a quaternion: the sine and cosine of 45 degrees in z and w.
  const float q[4] = {0, 0, 0.70710677f, 0.70710677f};
  eff_kind_set_rotation(kRingKind, a, q);
  EXPECT_EQ(at(a)->rotation[2], 0.70710677f);
  // Changes the instance's copy and leaves the file's block alone, so the clone's value tells
  // which of the two it was made from.
  copy(a)->startRadius = 33.0f;
  eff_kind_advance(kRingKind, a);
  // A clone takes over the parameters but starts with a fresh header: frame 0, scale 1 and no
  // rotation, although the source has been advanced, scaled and turned.
  const GuestAddress c = eff_kind_clone(kRingKind, a);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(copy(c)->startRadius, 33.0f) << "the source's current copy";
  EXPECT_EQ(at(c)->frame, 0);
  EXPECT_EQ(at(c)->scaleVector[0], 1.0f) << "default header values";
  EXPECT_EQ(at(c)->rotation[2], 0.0f);
  eff_kind_free(kRingKind, c);
  eff_kind_free(kRingKind, a);
}

TEST_F(Rings, HostileBlocksAndVariantsGiveInstanceZero) {
  const uint32_t live = arena().live;
  // The layout picks the shape of the block that is built and the variant picks the handler row.
  // The first five cases pair a matching variant with a bad segment count; the last three pair a
  // well-formed circle block with variants 0, 4 and 5, which have no ring to build.
  struct Case {
    RingHostile hostile;
    uint32_t layout;
    uint16_t variant;
  } cases[] = {{RingHostile::kSegments70000, 1, 1}, {RingHostile::kSegmentsMinus1, 1, 1},
               {RingHostile::kSegments70000, 3, 3}, {RingHostile::kSegments70000, 2, 2},
               {RingHostile::kSegmentsMinus1, 2, 2}, {RingHostile::kNone, 1, 0},
               {RingHostile::kNone, 1, 4},          {RingHostile::kNone, 1, 5}};
  for (const Case& c : cases) {
    RingParamsSpec spec;
    spec.layout = c.layout;
    spec.hostile = c.hostile;
    put_block(spec, c.variant);
    EXPECT_EQ(create(), 0u) << "variant " << c.variant << " hostile " << int(c.hostile);
    EXPECT_TRUE(guards_intact());
    // A refused creation must give back whatever it had allocated, so the count has to be equal
    // here and not merely no higher.
    EXPECT_EQ(arena().live, live);
  }
  // Every handler returns at once for instance 0.
  eff_kind_advance(kRingKind, 0);
  eff_kind_queue(kRingKind, 0);
  eff_kind_reset(kRingKind, 0);
  eff_kind_set_scale(kRingKind, 0, 2.0f);
  eff_kind_set_color(kRingKind, 0, 0, nullptr);
  EXPECT_EQ(eff_kind_clone(kRingKind, 0), 0u);
  EXPECT_TRUE(queued(0).empty());
}

// Each spike has four vertices: 0 is the tip, 2 its own base on the inner circle, and 1 and 3 the
// bases of the next and previous sections. The test checks this layout at frame 0 and again at
// half the duration.
TEST_F(Rings, SpokesGrowAcrossTheirInnerCircle) {
  RingParamsSpec spec;
  spec.layout = 2;
  spec.segmentCount = 2;  // 3 spikes
  spec.duration = 20;
  spec.speed = 0.0f;
  spec.innerColor = 0x00000000u, spec.bandColor = 0x02020202u;
  spec.spokeLength = 6.0f, spec.spokeSpread = 0.0f;
  put_block(spec, kRingSpokes);
  const uint32_t live = arena().live;
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  EXPECT_EQ(qz_guest_read32(kBlock + 56), 3u);
  // A spokes block holds a second set of parameters 92 bytes in, with its count at the same offset
  // 56. Here the minimum of 3 is written first, so both sets carry it, unlike the circle, whose
  // copy keeps the 2.
  EXPECT_EQ(qz_guest_read32(kBlock + 92 + 56), 3u) << "3 is written before the duplicate is made";
  EXPECT_TRUE(guards_intact());
  const RingSpokeState* s = spokes(a);
  // The lengths and the state record share one allocation that starts at the lengths. Three floats
  // take 12 bytes, so the record follows at offset 12.
  EXPECT_EQ(s->allocation, s->lengths);
  EXPECT_EQ(qz_h2g(s), s->lengths + 12) << "the record after 3 lengths";
  const auto* spikes = qz_guest_ptr<EffGeometryBlock>(s->spikes);
  const auto* inner = qz_guest_ptr<RingKindInstance>(s->inner);
  EXPECT_EQ(inner->variant, kRingCircle);
  EXPECT_EQ(spikes->vertexCount, 12);
  // Two triangles for each of the 3 spikes.
  EXPECT_EQ(spikes->triangleCount, 6);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(qz_guest_ptr<float>(s->lengths)[i], 6.0f) << "spread 0: the full length";
    EXPECT_EQ(colours(spikes)[4 * i + 2], 0x01010101u) << "the byte-wise mean of 0 and 0x02020202";
    EXPECT_EQ(colours(spikes)[4 * i], 0u);
  }
  const EffGeometryBlock* ib = qz_guest_ptr<EffGeometryBlock>(qz_guest_read32(inner->state));
  EXPECT_EQ(ib->vertexCount, 16) << "an inner circle of 3 segments";
  // f = 0: every tip on its base.
  eff_kind_advance(kRingKind, a);
  EXPECT_EQ(inner->frame, 1) << "the spokes advance their circle";
  // Both pointers stay in use across the advances below, since the vertices are rewritten in
  // place.
  const SgV3d* sv = verts(spikes);
  const SgV3d* iv = verts(ib);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sv[4 * i].x, sv[4 * i + 2].x);
    EXPECT_EQ(sv[4 * i].z, sv[4 * i + 2].z);
  }
  // Frame 10 of duration 20 gives a growth of one half, so a spike of full length 6 reaches 3 from
  // its base.
  for (int f = 1; f <= 10; ++f) eff_kind_advance(kRingKind, a);  // the last for f = 10: g = 1/2
  for (int i = 0; i < 3; ++i) {
    const SgV3d b = iv[4 * i + 1];
    EXPECT_EQ(sv[4 * i + 2].x, b.x) << "spike " << i;
    const float dx = sv[4 * i].x - b.x, dz = sv[4 * i].z - b.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 3.0f, 1e-4) << "half its length at f = duration / 2";
    EXPECT_LT(std::hypot(sv[4 * i].x, sv[4 * i].z), std::hypot(b.x, b.z)) << "toward the centre";
    // Spike 2 reads section 3 here. The inner circle has one section more than it has segments, so
    // this index stays within its 16 vertices.
    EXPECT_EQ(sv[4 * i + 1].x, iv[4 * (i + 1) + 1].x) << "the next section's base";
  }
  // Going back from spike 0 wraps to section 2, the base of the last spike, and not to the closing
  // section 3.
  EXPECT_EQ(sv[3].x, iv[4 * 2 + 1].x) << "spike 0's previous base: the section before the last";
  EXPECT_EQ(sv[4 + 3].x, iv[1].x);
  // The queue hands the transform on and queues the circle before the spikes.
  effQueueClearAll();
  eff_kind_set_color(kRingKind, a, 0xFF00FF00u, nullptr);
  eff_kind_queue(kRingKind, a);
  // The list walk yields the latest entry first, so the circle, queued before the spikes, comes
  // out second.
  EXPECT_EQ(queued(0), (std::vector<GuestAddress>{s->spikes, qz_h2g(ib)})) << "the spikes drawn first";
  // The colour set on the spokes instance has been handed on to its inner circle by the queue
  // step.
  EXPECT_EQ(inner->packedColor, 0xFF00FF00u);
  EXPECT_EQ(material(spikes) >> 24, 254u);
  eff_kind_free(kRingKind, a);
  EXPECT_LE(arena().live, live);
}

TEST_F(Rings, SpikeLengthsDrawOneRandomEachInOrder) {
  RingParamsSpec spec;
  spec.layout = 2;
  spec.segmentCount = 5;
  // With a spread of 1 the whole length is random: the length 4 times one draw from the generator.
  spec.spokeLength = 4.0f, spec.spokeSpread = 1.0f;
  put_block(spec, kRingSpokes);
  // Copied by value before create, so the test can repeat the same draws on its own state without
  // moving the engine's generator.
  EffRandState replay = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(qz_guest_ptr<float>(spokes(a)->lengths)[i], 4.0f * effMiscRandFloat(&replay)) << "spike " << i;
  // Equal states after five draws show that creation drew once per spike and took nothing else
  // from the generator.
  EXPECT_EQ(std::memcmp(&replay, qz_g2h(kEffRandGlobalState), 16), 0) << "five draws";
  eff_kind_free(kRingKind, a);
}

// A disc and a spokes ring plotted from above (x right, z up) with their vertex colours.
TEST_F(Rings, PlotsOfADiscAndASpokesRing) {
  struct Picture {
    uint32_t variant;
    const char* file;
  } pictures[] = {{kRingDisc, "ring_disc.png"}, {kRingSpokes, "ring_spokes.png"}};
  for (const Picture& p : pictures) {
    RingParamsSpec spec;
    spec.layout = p.variant;
    spec.segmentCount = 24;
    spec.duration = 20;
    spec.speed = 1.0f;
    spec.innerColor = 0xFFFFFFFFu, spec.bandColor = 0xFF40C0FFu, spec.outerColor = 0x00FF4000u;
    spec.spokeLength = 12.0f, spec.spokeSpread = 0.6f;
    put_block(spec, uint16_t(p.variant));
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    // The last of the 16 advances builds frame 15 of 20, when the ring has grown and the spikes
    // are at three quarters of their length.
    for (int i = 0; i < 16; ++i) eff_kind_advance(kRingKind, a);
    // 640 pixels over 100 units and 448 over 70 both give 6.4 pixels a unit, so circles stay round
    // in the picture.
    effplot::Plot plot(640, 448, -50, -35, 50, 35);
    std::vector<const EffGeometryBlock*> blocks;
    // A spokes ring has two geometry blocks to plot, its inner circle and its spikes, whereas the
    // disc has one.
    if (p.variant == kRingSpokes) {
      const auto* inner = qz_guest_ptr<RingKindInstance>(spokes(a)->inner);
      blocks = {qz_guest_ptr<EffGeometryBlock>(qz_guest_read32(inner->state)), qz_guest_ptr<EffGeometryBlock>(spokes(a)->spikes)};
    } else {
      blocks = {band(a)};
    }
    for (const EffGeometryBlock* b : blocks) {
      const SgpGeometry* g = geometry_of(b->atomic);
      const auto* tri = qz_guest_ptr<SgpTriangle>(g->triangles);
      // Takes x and z and leaves out y, which gives the view from above.
      auto vertex = [&](int i) {
        effplot::Vertex v{verts(b)[i].x, verts(b)[i].z, {}};
        std::memcpy(v.rgba, colours(b) + i, 4);
        return v;
      };
      for (int32_t i = 0; i < g->numTriangles; ++i)
        plot.triangle(vertex(tri[i].vertIndex[0]), vertex(tri[i].vertIndex[1]), vertex(tri[i].vertIndex[2]));
    }
    // A low bound out of 286720 pixels: it catches an empty or collapsed shape without fixing the
    // exact picture.
    EXPECT_GT(plot.lit(), 2000u) << p.file;
    EXPECT_TRUE(put_test_png(p.file, plot.rgba().data(), plot.width(), plot.height(), true));
    eff_kind_free(kRingKind, a);
  }
}

}  // namespace
