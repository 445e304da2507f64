// The flash kind on the real engine: its slots reached through the kind table, rows 7 (box) and 8
// (aged box) of the flash variant table bound through the program's patch rows, the ring life
// cycle (spawn budget, pre-warm, repeat or once), the blades' and quads' shapes and colours, the
// shared queue draw, refused nodes, and plots of both variants at their peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Graphics/Effect/eff_boot.h"
#include "effect_queue_walk.h"
#include "Graphics/Effect/eff_flash.h"
#include "Graphics/Effect/eff_flash_box.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree.h"
#include "effect_engine_fixture.h"
#include "effect_plot.h"
#include "epl_builder.h"
#include "flash_console.h"
#include "platform/guestlib/engine_shims.h"
#include "sg/sg_frame.h"
#include "sg/sg_material.h"
#include "sg/sg_texture.h"
#include "test_picture.h"
#include "tmx_builder.h"

namespace {

using sgtest::arena;
using namespace flashtest;

// An effect file with one flash node of the variant, its parameter block after the image.
std::vector<uint8_t> tree_image(uint16_t variant) {
  // The node's data refers to its parameters by an offset, so the block can be appended behind the
  // finished image and linked afterwards.
  epltest::EplImage image;
  image.nodes.resize(1);
  image.nodes[0].kind = kFlashKind, image.nodes[0].variant = int16_t(variant);
  std::vector<uint8_t> bytes = image.build();
  const FlashBoxParams box = box_params();
  const FlashAgedBoxParams aged = aged_params();
  const uint8_t* p = variant == 8 ? reinterpret_cast<const uint8_t*>(&aged) : reinterpret_cast<const uint8_t*>(&box);
  const size_t n = variant == 8 ? sizeof aged : sizeof box;
  // Rounds the block's position up to a multiple of 16: an image of 100 bytes puts it at 112.
  const uint32_t params_at = uint32_t(bytes.size() + 15) & ~15u;
  bytes.resize(params_at + n);
  std::memcpy(bytes.data() + params_at, p, n);
  const uint32_t data = epltest::epl_data_offset(1, 0);
  // The offset counts from the start of the node's data, not from the start of the file.
  const uint32_t offset = params_at - data;
  std::memcpy(bytes.data() + data + 16, &offset, 4);
  return bytes;
}


// Guest addresses 0x400 bytes apart for the parameter block, the node data and the resource image.
// A larger parameter block would run into the node data.
constexpr GuestAddress kParams = 0x6B9000;
constexpr GuestAddress kNodeData = 0x6B9400;
constexpr GuestAddress kResource = 0x6B9800;

// Fixture for variants 7 and 8. Tests write a node with put_node, make a record with create and
// run frames with tick, then look at the record's arrays in guest memory.
class Flash : public efftest::EffEngine {
 public:
  void SetUp() override {
    EffEngine::SetUp();
    flashtest::plant_console_data();
    // The fixed seed makes runs repeatable, and the pre-warm test replays the same sequence from a
    // copy of the state.
    effMiscRandInit(nullptr, 0x2468ACE1);
    kwlnSetDrawLayer(2);
    effQueueClearAll();
  }
  // Node data naming the block at kParams through reference A and, with `resource`, kResource
  // through reference B with the given resource type.
  template <class P>
  static void put_node(const P& params, uint16_t variant, bool resource = false, int16_t type = 1) {
    std::memcpy(qz_g2h(kParams), &params, sizeof params);
    // Zeroing the node leaves reference B empty unless a resource is asked for.
    std::memset(qz_g2h(kNodeData), 0, 44);
    EffNodeKind* n = qz_guest_ptr<EffNodeKind>(kNodeData);
    n->variant = int16_t(variant);
    n->refA = kParams, n->ownedA = 1;
    n->subtype = type;
    if (resource) n->refB = kResource, n->ownedB = 1;
  }
  static GuestAddress create() { return eff_kind_create(kFlashKind, qz_g2h(kNodeData)); }
  // The engine's free lists take and give back whole pages; one record made and freed first
  // settles them, so that the arena's live count before and after a sequence can be compared.
  static uint32_t settled_live() {
    // Needs a node that can be created; a refused one would settle nothing.
    eff_kind_free(kFlashKind, create());
    return arena().live;
  }
  static FlashQuadInstance* at(GuestAddress a) { return qz_guest_ptr<FlashQuadInstance>(a); }
  static EffFlashBlock* block(GuestAddress a) { return effFlashBlockOf(at(a)); }
  static EffGeometryBlock* geo_block(GuestAddress a) { return qz_guest_ptr<EffGeometryBlock>(block(a)->geometry); }
  static SgpGeometry* geo(GuestAddress a) { return geometry_of(geo_block(a)->atomic); }
  static const SgV3d* verts(GuestAddress a) {
    return qz_guest_ptr<SgV3d>(qz_guest_ptr<SgpMorphTarget>(geo(a)->morphTarget)->verts);
  }
  static const uint8_t* colours(GuestAddress a) { return qz_guest_ptr<uint8_t>(geo(a)->preLitLum); }
  template <class E>
  static E* elements(GuestAddress a) {
    return qz_guest_ptr<E>(block(a)->elements);
  }
  // Looks in layer 2, the draw layer chosen in SetUp, so a record queued in another layer would
  // count as not drawn.
  static std::vector<GuestAddress> queued(uint32_t slot) {
    return queued_atomics(2, slot);
  }
  // Clearing the queue first means that queued() afterwards shows this frame's draws alone.
  static void tick(GuestAddress a) {
    effQueueClearAll();
    FlashQuadAdvanceAndUpdate(a);
  }
};

TEST_F(Flash, TheKindSlotsBuildAndDriveABoxRecord) {
  FlashBoxParams p = flashtest::box_params();
  p.ring.head.elementCount = 3;
  put_node(p, 7);
  const uint32_t live = settled_live();
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  FlashQuadInstance* r = at(a);
  // The parameter copy follows the 80-byte record directly, which is why the test's own block can
  // change later without touching the record.
  EXPECT_EQ(r->params, a + 80);
  EXPECT_EQ(r->variant, 7);
  EXPECT_EQ(r->frameCounter, 0);
  EXPECT_EQ(r->packedColor, 0xFFFFFFFFu);
  EXPECT_EQ(std::vector<float>(r->position, r->position + 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(std::vector<float>(r->rotation, r->rotation + 4), (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(std::memcmp(r->scale, qz_g2h(kFlashUnitVector), 16), 0) << "seeded from the unit vector";
  EXPECT_EQ(std::memcmp(qz_g2h(r->params), &p, sizeof p), 0);
  EXPECT_EQ(block(a)->self, r->block);
  EXPECT_EQ(block(a)->elements, r->block + 16);
  // Three blades of five vertices and three triangles each.
  EXPECT_EQ(geo_block(a)->vertexCount, 15);
  EXPECT_EQ(geo_block(a)->triangleCount, 9);
  EXPECT_EQ(geo_block(a)->formatFlags & 0xFF, 72u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(elements<FlashBoxElement>(a)[i].age, -1) << "reset at creation";

  // Update alone on a fresh record draws nothing; advance and update emits and draws at once.
  eff_kind_queue(kFlashKind, a);
  EXPECT_TRUE(queued(0).empty());
  eff_kind_advance(kFlashKind, a);  // through slot 1's sibling: counter 0 -> 1
  EXPECT_EQ(r->frameCounter, 1);
  // Reset puts the counter back to 0, so the tick below is the record's first frame again and
  // brings it to 1.
  eff_kind_reset(kFlashKind, a);
  EXPECT_EQ(r->frameCounter, 0);
  tick(a);
  EXPECT_EQ(r->frameCounter, 1);
  EXPECT_EQ(queued(2).size(), 1u) << "at the parameters' queue slot";

  // The setters.
  const float pos[4] = {1, 2, 3, 4}, rot[4] = {0.5f, 0.5f, 0.5f, 0.5f}, vec[3] = {2, 3, 4};
  eff_kind_set_position(kFlashKind, a, pos, nullptr);
  eff_kind_set_rotation(kFlashKind, a, rot);
  EXPECT_EQ(std::vector<float>(r->position, r->position + 4), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<float>(r->rotation, r->rotation + 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  // The fourth scale component is kept aside because both scale setters must leave it as it was.
  const float w = r->scale[3];
  eff_kind_set_scale(kFlashKind, a, 2.5f);
  EXPECT_EQ(std::vector<float>(r->scale, r->scale + 4), (std::vector<float>{2.5f, 2.5f, 2.5f, w}));
  eff_kind_set_scale_vector(kFlashKind, a, vec, nullptr);
  EXPECT_EQ(std::vector<float>(r->scale, r->scale + 4), (std::vector<float>{2, 3, 4, w}));
  eff_kind_set_color(kFlashKind, a, 0x80402010u, nullptr);
  EXPECT_EQ(r->packedColor, 0x80402010u);

  // A shared copy of a box (no clone handler) makes a new block from the source's copy.
  at(a)->frameCounter = 5;
  const GuestAddress c = eff_kind_clone(kFlashKind, a);
  ASSERT_NE(c, 0u);
  EXPECT_NE(at(c)->block, r->block);
  EXPECT_EQ(at(c)->frameCounter, 0);
  EXPECT_EQ(at(c)->packedColor, 0xFFFFFFFFu);
  EXPECT_EQ(geo_block(c)->vertexCount, 15);
  eff_kind_free(kFlashKind, c);
  eff_kind_free(kFlashKind, a);
  EXPECT_EQ(arena().live, live) << "clone, reset and free give every block back";
}

TEST_F(Flash, RefusedNodesGiveRecordZeroAndLeaveNothing) {
  struct Case {
    const char* name;
    uint16_t variant;
    int32_t count;
  };
  // Unbound rows and a row far outside the table come first, then bad counts. 20000 blades would
  // need 100000 vertices, more than a 16-bit index can reach. 0xFFFD is -3 when its low 16 bits
  // are read as signed, though the count field here holds 65533.
  const Case cases[] = {{"row 0", 0, 4},          {"row 9 (not bound here)", 9, 4}, {"row 10", 10, 4},
                        {"row 0xFFFF", 0xFFFF, 4}, {"count -1", 7, -1},             {"count 20000 blades", 7, 20000},
                        {"aged count -3", 8, 0xFFFD}};
  for (const Case& k : cases) {
    FlashBoxParams p = flashtest::box_params();
    p.ring.head.elementCount = k.count;
    put_node(p, k.variant);
    // Taken after the node is written and before the refused creation, so a block left behind
    // would raise the count.
    const uint32_t live = arena().live;
    EXPECT_EQ(create(), 0u) << k.name;
    EXPECT_EQ(arena().live, live) << k.name;
  }
  // Record 0 reaches no row.
  eff_kind_advance(kFlashKind, 0);
  eff_kind_queue(kFlashKind, 0);
  eff_kind_reset(kFlashKind, 0);
  EXPECT_EQ(FlashQuadAdvanceAndUpdate(0), 0);
  EXPECT_EQ(eff_kind_clone(kFlashKind, 0), 0u);
  // A missing node is refused even for a row that is bound.
  EXPECT_EQ(FlashQuadAllocInstance(7, nullptr), 0u);
}

// Every allocation of a creation or a shared copy failing in turn: record 0, nothing left behind.
TEST_F(Flash, FailedAllocationsGiveRecordZero) {
  for (uint16_t variant : {7, 8}) {
    if (variant == 7) put_node(flashtest::box_params(), 7);
    else put_node(flashtest::aged_params(), 8);
    // The count is taken again for each variant, after its node is written, because the two make
    // blocks of different sizes.
    const uint32_t live = settled_live();
    int refused = 0;
    for (int64_t n = 0; n < 40; ++n) {
      // Allocation n fails, for n from 0 to 39. Low values hit the creation, later ones the copy.
      arena().fail_after = n;
      const GuestAddress a = create();
      const GuestAddress c = a ? eff_kind_clone(kFlashKind, a) : 0;
      // Failing must be off before the frees and the next round's node, or they would run under
      // the same limit.
      arena().fail_after = -1;
      refused += a == 0 || c == 0;
      if (c) eff_kind_free(kFlashKind, c);
      if (a) eff_kind_free(kFlashKind, a);
      EXPECT_EQ(arena().live, live) << "variant " << variant << ", failing after " << n;
    }
    // More than two refusals show that the failures really reached the allocations.
    EXPECT_GT(refused, 2) << variant;
  }
}

TEST_F(Flash, TheSharedQueueDrawColoursPlacesAndStopsAfterTheDuration) {
  FlashBoxParams p = flashtest::box_params();
  // The counter rises before the draw, so with a duration of 3 the frames with counter 1, 2 and 3
  // draw and those with 4 and 5 do not.
  p.ring.head.duration = 3;
  p.ring.depthTest = 1;
  put_node(p, 7);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  const auto* m = qz_guest_ptr<SgpMaterial>(geo_block(a)->material);
  for (uint32_t f = 1; f <= 5; ++f) {
    tick(a);
    ASSERT_EQ(at(a)->frameCounter, int32_t(f));
    EXPECT_EQ(queued(2).size(), f <= 3 ? 1u : 0u) << "counter " << f << ": the counter d still draws";
    if (f == 1) {
      // White times white gives 255 in the colour channels, but a full alpha is stored as 254.
      EXPECT_EQ(std::vector<uint8_t>(m->colour, m->colour + 4), (std::vector<uint8_t>{255, 255, 255, 254}))
          << "white x white";
      EXPECT_EQ(geo_block(a)->drawFlags & 1, 1) << "depth test from byte 86";
    }
  }
  // A dimmer record colour is multiplied in; the frame takes position and scale.
  at(a)->frameCounter = 0;
  // The lowest byte is red: 0x80FF8000 is red 0, green 0x80, blue 0xFF and alpha 0x80, as checked
  // below.
  at(a)->packedColor = 0x80FF8000u;
  const float pos[4] = {10, 20, 30, 1};
  FlashQuadSetFirstQuad(at(a), pos);
  FlashQuadSetUniformScale(at(a), 2.0f);
  tick(a);
  EXPECT_EQ(m->colour[0], 0);
  EXPECT_EQ(m->colour[1], 0x80);
  EXPECT_EQ(m->colour[2], 255);
  EXPECT_EQ(m->colour[3], 0x80);
  const SgMatrix* ltm = &qz_guest_ptr<SgFrame>(geo_block(a)->frame)->modelling;
  EXPECT_FLOAT_EQ(ltm->pos.x, 10.0f);
  EXPECT_FLOAT_EQ(ltm->pos.z, 30.0f);
  // The rotation is still the identity, so the scale of 2 appears unmixed in the right axis.
  EXPECT_FLOAT_EQ(ltm->right.x, 2.0f);
  FlashQuadDestroy(at(a));
}

// One blade at a time (count 2, one spawn a frame, life 3, repeat off): spawned on a frame, shaped
// from the next with ages 0 to L - 1, cleared and finished at age L.
TEST_F(Flash, BoxBladesLiveTheirLifeOnceWithoutRepeat) {
  FlashBoxParams p = flashtest::box_params();
  p.ring.head.elementCount = 2;
  p.ring.spawnPerFrame = 1;
  p.ring.life = 3;
  p.ring.repeat = 0;
  put_node(p, 7);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  auto* e = elements<FlashBoxElement>(a);
  // Ages of both blades after each tick. -1 is a blade waiting to spawn, -2 one that is finished
  // for good. Blade 1 runs one frame behind, as one blade may spawn per frame.
  const int32_t ages[][2] = {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {-2, 3}, {-2, -2}, {-2, -2}};
  for (int f = 0; f < 7; ++f) {
    tick(a);
    EXPECT_EQ(e[0].age, ages[f][0]) << "frame " << f;
    EXPECT_EQ(e[1].age, ages[f][1]) << "frame " << f;
    if (f == 1) {
      // Vertex 3 is the middle of the blade's base. Its distance from the axis is about 0 until
      // the blade is shaped and the ring's radius afterwards.
      EXPECT_GT(std::hypot(verts(a)[3].x, verts(a)[3].z), 5.0f) << "first shaped a frame after its spawn";
    }
    if (f == 4) {
      // A finished blade stays in the mesh, so its vertices are collapsed and its alpha set to 0
      // to keep it from showing.
      for (int v = 0; v < 5; ++v) EXPECT_EQ(verts(a)[v].x, 0.0f) << "cleared at age L";
      EXPECT_EQ(colours(a)[3 * 4 + 3], 0);
    }
  }
  // With repeat set, a finished blade spawns again.
  FlashBoxParams q = p;
  q.ring.repeat = 1;
  put_node(q, 7);
  const GuestAddress b = create();
  ASSERT_NE(b, 0u);
  for (int f = 0; f < 5; ++f) tick(b);
  // The fifth tick ends blade 0 as before, but with repeat it goes back to waiting (-1) instead of
  // finished (-2), and the next tick can spawn it.
  EXPECT_EQ(elements<FlashBoxElement>(b)[0].age, -1);
  tick(b);
  EXPECT_EQ(elements<FlashBoxElement>(b)[0].age, 0) << "respawned";
  FlashQuadDestroy(at(a));
  FlashQuadDestroy(at(b));
}

TEST_F(Flash, PreWarmSpawnsEveryBladeAtARandomAgeOnTheFirstEmitOnly) {
  FlashBoxParams p = flashtest::box_params();
  p.ring.head.elementCount = 4;
  p.ring.spawnPerFrame = 1;
  p.ring.life = 10;
  p.ring.prewarm = 1;
  // From 1 to 11 over a life of 10 the height grows by 1 a frame, so a blade pre-warmed to age k
  // must have height 1 + k.
  p.heightStart = {1.0f, 0.0f}, p.heightEnd = {11.0f, 0.0f};
  put_node(p, 7);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  // A copy of the generator's state, taken between creation and the first emit. Drawing from it
  // repeats the emit's sequence without disturbing the engine.
  EffRandState replay = *qz_guest_ptr<EffRandState>(kEffRandGlobalState);
  tick(a);
  auto* e = elements<FlashBoxElement>(a);
  for (int i = 0; i < 4; ++i) {
    for (int d = 0; d < 9; ++d) effMiscRand(&replay);  // the spawn's nine draws
    // The tenth draw picks the age, 0 to 9, below the life of 10. A change in the number or order
    // of the spawn's draws breaks this replay for every later blade.
    const uint32_t k = effMiscRand(&replay) % 10;
    EXPECT_EQ(e[i].age, int32_t(k)) << i;
    EXPECT_FLOAT_EQ(e[i].height, 1.0f + float(k)) << i << ": advanced by k steps";
  }
  // Later frames spawn only the per-frame budget (all are alive now: none).
  const int32_t before = e[0].age;
  tick(a);
  // One step more than before: a second pre-warm would have drawn a new age. Even age 9 simply
  // becomes 10, as clearing follows a frame later.
  EXPECT_EQ(e[0].age, before + 1);
  FlashQuadDestroy(at(a));
}

TEST_F(Flash, BoxBladeShapeAndColours) {
  flashtest::set_angle_range(0.0f);  // every blade at angle 0
  FlashBoxParams p = flashtest::box_params();
  p.ring.head.elementCount = 2;
  // Both blades spawn on the first tick, so the second one shapes them together.
  p.ring.spawnPerFrame = 2;
  p.ring.life = 4;
  p.ring.fadeIn = 0.0f, p.ring.fadeOut = 1.0f;  // a = 1 throughout
  p.colorA = 0x00FF8040u, p.colorB = 0x00204080u;
  // Equal start and end values with no spread take the random draws and the age out of the result.
  p.heightStart = p.heightEnd = {5.0f, 0.0f};
  p.radiusStart = p.radiusEnd = {10.0f, 0.0f};
  p.tiltStart = p.tiltEnd = {0.0f, 0.0f};
  p.baseHalfWidth = 1.0f, p.tipHalfWidth = 2.0f, p.widthSpread = 0.0f;
  p.angularSpeed = {0.0f, 0.0f}, p.angularAccel = 0.0f;
  put_node(p, 7);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  // The first tick spawns the blades, the second gives them their shape.
  tick(a);
  tick(a);
  const SgV3d* v = verts(a);
  // Cb = (10, 0, 0), N = (0, 1, 0), T = (0, 0, -1).
  const float want[5][3] = {{10, 5, -2}, {10, 5, 2}, {10, 0, -1}, {10, 0, 0}, {10, 0, 1}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(v[k].x, want[k][0]) << k;
    EXPECT_FLOAT_EQ(v[k].y, want[k][1]) << k;
    EXPECT_FLOAT_EQ(v[k].z, want[k][2]) << k;
  }
  const uint8_t* c = colours(a);
  auto rgba = [&](int element, int vertex) {
    // Five vertices to a blade and four bytes to a colour, so blade 1 starts at byte 20.
    const uint8_t* q = c + 4 * (5 * element + vertex);
    return std::vector<int>{q[0], q[1], q[2], q[3]};
  };
  for (int el = 0; el < 2; ++el) {
    // Even and odd blades differ in alpha alone. Both colours have an alpha of 0 here, so the
    // values checked below come from the blade's position in the ring.
    const bool even = el == 0;
    EXPECT_EQ(rgba(el, 0), (std::vector<int>{0x80, 0x40, 0x20, 0})) << "tips: colour B, alpha 0";
    EXPECT_EQ(rgba(el, 1), rgba(el, 0));
    EXPECT_EQ(rgba(el, 3), (std::vector<int>{0x40, 0x80, 0xFF, even ? 0x80 : 0xFF})) << "centre";
    EXPECT_EQ(rgba(el, 2), (std::vector<int>{0, 0, 0, even ? 255 : 128})) << "edges";
    EXPECT_EQ(rgba(el, 4), rgba(el, 2));
  }
  FlashQuadDestroy(at(a));
}

TEST_F(Flash, AgedBoxQuadsFlyOutStopAndRunBackwards) {
  flashtest::set_angle_range(0.0f);
  FlashAgedBoxParams p = flashtest::aged_params();
  p.ring.head.elementCount = 1;
  p.ring.spawnPerFrame = 1;
  p.ring.life = 40;
  p.ring.fadeIn = 0.25f, p.ring.fadeOut = 0.5f;
  p.tilt = {0.0f, 0.0f};  // straight up
  p.speed = {3.0f, 0.0f};
  // Distance is 3t - 0.25t², which peaks at t = 6 with 18 - 9 = 9.
  p.accel = -0.5f;  // stops at t = 6, at 9
  p.radiusStart = p.radiusEnd = {0.0f, 0.0f};
  put_node(p, 8);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  auto* e = elements<FlashAgedBoxElement>(a);
  tick(a);  // spawn
  EXPECT_EQ(e[0].counter, 0);
  // Runs far past the stopping point. Without the stop the formula would give 87 - 210.25 =
  // -123.25 at t = 29, so a centre at 9 shows that the quad stays where it came to rest.
  for (int f = 0; f < 30; ++f) tick(a);
  EXPECT_EQ(e[0].counter, 30);
  // The quad's vertices surround its centre, so the mean height of vertices 0 and 2 is the
  // centre's height.
  const float centre = (verts(a)[0].y + verts(a)[2].y) / 2;
  EXPECT_NEAR(centre, 9.0f, 1e-4f) << "speed^2 / (2 |A|)";
  // Fade: counter 29 lies past FO = 20: (40 - 29) / (40 - 20).
  EXPECT_EQ(colours(a)[3], uint8_t(qzpc_ee_ftoi(float(p.colorB >> 24) * kEffColorScale * 1.0f *
                                                qzpc_ee_div(11.0f, 20.0f) * 255.0f)));
  FlashQuadDestroy(at(a));

  // Reversed: from L down to 0, faded by the fade-in fraction at the start.
  p.reverse = 1;
  p.ring.repeat = 1;
  p.ring.life = 4;
  put_node(p, 8);
  const GuestAddress b = create();
  ASSERT_NE(b, 0u);
  auto* f = elements<FlashAgedBoxElement>(b);
  // The counter starts at the life of 4 and falls by 1 a tick. After 0 it becomes -1, waiting to
  // spawn again, because repeat is set.
  const int32_t counters[] = {4, 3, 2, 1, 0, -1};
  for (int32_t want : counters) {
    tick(b);
    EXPECT_EQ(f[0].counter, want);
  }
  FlashQuadDestroy(at(b));
}

TEST_F(Flash, AgedBoxTexturesCoordinatesAndSharedCopies) {
  // A 4 x 4 image of 64 bytes, four to a pixel, all with the same value; the test looks at which
  // texture is used, not at its contents.
  const std::string tmx = TmxBuilder(0, 4, 4).pixels(std::string(64, '\x11')).build();
  std::memcpy(qz_g2h(kResource), tmx.data(), tmx.size());
  FlashAgedBoxParams p = flashtest::aged_params();
  p.ring.head.elementCount = 2;
  put_node(p, 8, true, 1);
  const uint32_t live = settled_live();
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  const GuestAddress texture = qz_guest_ptr<SgpMaterial>(geo_block(a)->material)->texture;
  EXPECT_NE(texture, 0u) << "the resource's TMX image";
  const float* uv = qz_guest_ptr<float>(geo(a)->texCoords[0]);
  // Quad 0 shows the right half of the texture, u from 0.5 to 1, and quad 1 the left half. Within
  // a quad the order is upper left, upper right, lower left, lower right.
  const float want[16] = {0.5f, 0, 1, 0, 0.5f, 1, 1, 1, 0, 0, 0.5f, 0, 0, 1, 0.5f, 1};
  EXPECT_EQ(std::vector<float>(uv, uv + 16), std::vector<float>(want, want + 16));
  const GuestAddress c = eff_kind_clone(kFlashKind, a);
  ASSERT_NE(c, 0u);
  EXPECT_NE(at(c)->block, at(a)->block);
  EXPECT_EQ(qz_guest_ptr<SgpMaterial>(geo_block(c)->material)->texture, texture) << "the copy shares it";
  // The copy has its own geometry, so its coordinates must be written again and not merely shared.
  const float* uv2 = qz_guest_ptr<float>(geo(c)->texCoords[0]);
  EXPECT_EQ(std::vector<float>(uv2, uv2 + 16), std::vector<float>(want, want + 16));
  eff_kind_reset(kFlashKind, c);
  eff_kind_free(kFlashKind, c);
  // The copy goes first and the source after it. The live count below then shows that the shared
  // texture was given back as well.
  eff_kind_free(kFlashKind, a);
  EXPECT_EQ(arena().live, live);

  // Resource type 4: the built-in effect texture 19, even with a resource named.
  SgTexture* t = qzsg_SgTextureCreate(static_cast<SgRaster*>(qzsg_SgRasterCreate(8, 8, 32, 0x9004)));
  // The table is emptied so that entry 19 is the one texture a record could find there.
  std::memset(qz_g2h(kEffTextureTable), 0, 4 * kEffTextureCount);
  qz_guest_write32(kEffTextureTable + 4 * 19, qz_h2g(t));
  put_node(p, 8, true, 4);
  const GuestAddress d = create();
  ASSERT_NE(d, 0u);
  EXPECT_EQ(qz_guest_ptr<SgpMaterial>(geo_block(d)->material)->texture, qz_h2g(t));
  eff_kind_free(kFlashKind, d);
  // The table entry is cleared before the texture is destroyed, so the table is not left naming
  // freed memory.
  qz_guest_write32(kEffTextureTable + 4 * 19, 0);
  qzsg_SgTextureDestroy(t);
}

// An effect file with a box node: the tree's advance and queue reach row 7 through the kind table.
TEST_F(Flash, AnEffectTreeRunsABoxFlash) {
  // Gives the tree's loader a 64 KiB scratch range, from 0x6C0000 up to 0x6D0000, clear of the
  // fixture's own addresses below it.
  qz_guest_write32(engine_words::kScratchTop, 0x6D0000);
  qz_guest_write32(engine_words::kScratchBottom, 0x6C0000);
  const std::vector<uint8_t> bytes = tree_image(7);
  constexpr GuestAddress kImage = 0x500000;
  std::memcpy(qz_g2h(kImage), bytes.data(), bytes.size());
  const uint32_t live = arena().live;
  const GuestAddress root = effTreeInstance(kImage, uint32_t(bytes.size()));
  ASSERT_NE(root, 0u);
  size_t drawn = 0;
  for (int f = 0; f < 6; ++f) {
    effQueueClearAll();
    FUN_003257a0(root);
    // The queue is emptied at the start of each frame, so the sum of 6 means one draw in each of
    // the six frames, the first included.
    drawn += queued(2).size();
  }
  EXPECT_EQ(drawn, 6u) << "queued on every frame";
  FUN_003257e0(root);
  // An upper bound instead of equality: the free lists were not settled beforehand, so pages held
  // earlier may be given back too.
  EXPECT_LE(arena().live, live);
}

// ---- Pictures ----

// A box and an aged box flash with every element alive, plotted in the XZ plane (box, from above)
// and obliquely from the side (aged box, y + 0.4 z up) with their vertex colours times the material colour:
// "flash-box.png" and "flash-aged-box.png" at 640 x 448.
TEST_F(Flash, PicturesOfTheBoxAndAgedBoxAtTheirPeak) {
  // A range of a full turn spreads the elements around the whole ring, where the shape tests hold
  // them at angle 0.
  flashtest::set_angle_range(6.2831855f);
  struct Case {
    const char* file;
    uint16_t variant;
    bool side;
  };
  for (const Case& k : {Case{"flash-box.png", 7, false}, Case{"flash-aged-box.png", 8, true}}) {
    if (k.variant == 7) {
      FlashBoxParams p = flashtest::box_params();
      p.ring.head.elementCount = 24, p.ring.prewarm = 1, p.ring.life = 30, p.ring.repeat = 1;
      put_node(p, 7);
    } else {
      FlashAgedBoxParams p = flashtest::aged_params();
      p.ring.head.elementCount = 24, p.ring.prewarm = 1, p.ring.life = 30, p.ring.repeat = 1;
      put_node(p, 8);
    }
    const GuestAddress a = create();
    ASSERT_NE(a, 0u) << k.file;
    // Pre-warming fills all 24 elements on the first tick; the further ticks shape and move them.
    for (int f = 0; f < 3; ++f) tick(a);
    const int32_t per = k.variant == 7 ? 5 : 4;
    const int16_t* idx = qz_guest_ptr<int16_t>(k.variant == 7 ? kFlashBoxIndices : kFlashAgedBoxIndices);
    const int tris = k.variant == 7 ? 3 : 2;
    const SgV3d* v = verts(a);
    const uint8_t* c = colours(a);
    const uint8_t* m = qz_guest_ptr<SgpMaterial>(geo_block(a)->material)->colour;
    std::vector<effplot::Vertex> all;
    for (int j = 0; j < geo(a)->numVertices; ++j) {
      // Seen from above, a vertex keeps x and z. From the side, 0.4 of its depth is added to the
      // height so that the quads do not all fall on one line.
      effplot::Vertex q{v[j].x, k.side ? v[j].y + 0.4f * v[j].z : v[j].z, {}};
      for (int s = 0; s < 4; ++s) q.rgba[s] = uint8_t(c[4 * j + s] * m[s] / 255);
      all.push_back(q);
    }
    const float w = k.side ? 30.0f : 45.0f;
    // The height of the window is 0.7 of its width, as 448 is of 640, so both axes have the same
    // scale.
    effplot::Plot plot(640, 448, -w, -w * 0.7f, w, w * 0.7f);
    // The index table describes a single element, so its vertices are offset by the element's
    // number times its vertex count: blade 2 uses vertices 10 to 14.
    for (int e = 0; e < 24; ++e)
      for (int t = 0; t < tris; ++t)
        plot.triangle(all[per * e + idx[3 * t]], all[per * e + idx[3 * t + 1]], all[per * e + idx[3 * t + 2]]);
    EXPECT_GT(plot.lit(), 1500u) << k.file << ": the elements cover part of the picture";
    EXPECT_TRUE(put_test_png(k.file, plot.rgba().data(), plot.width(), plot.height(), true));
    FlashQuadDestroy(at(a));
  }
}

}  // namespace
