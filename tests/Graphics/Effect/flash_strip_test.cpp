// Flash variant 9, the textured strip, on the real engine: row 9 of the flash variant table bound
// through the program's patch rows, the strip mesh and its texture coordinates, strip positions
// and colours by bits against the console rules (twice, the second time with odd console data),
// the developer tuning hook on pad port 1 (dead in play: the pad service keeps port 1 neutral),
// and the debug text lines of the queue draw.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_flash_strip.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "Graphics/Effect/eff_tree.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_pad.h"
#include "effect_engine_fixture.h"
#include "effect_plot.h"
#include "test_picture.h"
#include "flash_console.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_material.h"

namespace {

using sgtest::arena;
using thunder::V3;

// Fixed guest addresses for the fixture's data. The node data starts 0x400 bytes after the
// parameter block, so a block of up to that size leaves it intact.
constexpr GuestAddress kParams = 0x6B9000;
constexpr GuestAddress kNodeData = 0x6B9400;
// A table row is seven words, 28 bytes, so row 9 starts 252 bytes into the table.
constexpr GuestAddress kRow9 = kFlashVariantTable + 28 * 9;

// Expected values are compared bit for bit, so sums and differences go through the emulated
// console arithmetic, whose rounding can differ from the host's.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
uint32_t fbits(float f) { return qzpc_ee_bits(f); }

// Base parameters for these tests, which change single fields on a copy. The tests that read
// elements 0 to 3 depend on the count of 4 set here.
FlashStripParams strip_params() {
  FlashStripParams p{};
  flashtest::white_head(p.ring);
  p.ring.head.elementCount = 4;
  p.width = {2.0f, 0.2f};
  p.lengthStart = {10.0f, 0.3f}, p.lengthEnd = {16.0f, 0.3f};
  p.radiusStart = {6.0f, 0.1f}, p.radiusEnd = {12.0f, 0.1f};
  p.tiltStart = {0.2f, 0.2f}, p.tiltEnd = {0.5f, 0.2f};
  p.angularSpeed = {0.03f, 0.5f};
  p.angularAccel = 0.001f;
  p.top = 0.3f, p.bottom = 0.7f;
  // The colours run from the tip (0) over the top and bottom rows (1, 2) to the ring (3). Alpha is
  // the highest byte and the lowest byte is channel 0, so 0xC0FFE080 is 0x80, 0xE0, 0xFF with
  // alpha 0xC0.
  p.colour[0] = 0x20FFFFFFu, p.colour[1] = 0xC0FFE080u, p.colour[2] = 0xFFFF8040u, p.colour[3] = 0x40FF2000u;
  return p;
}

// Fixture with row 9 bound, a fixed random seed and a camera in place. The strips take their width
// axis from the camera's position, so a record cannot be checked without one.
class FlashStrip : public efftest::EffEngine {
 public:
  void SetUp() override {
    EffEngine::SetUp();
    flashtest::plant_console_data();
    // Row 9 is filled before the patch rows are applied, so that what they write stays. The
    // seventh word is the size of the parameter block.
    for (uint32_t w = 0; w < 7; ++w) qz_guest_write32(kRow9 + 4 * w, w == 6 ? sizeof(FlashStripParams) : 0x33B300 + 4 * w);
    std::vector<const QzPatchRow*> rows;
    // Patch rows located outside the 28 bytes of row 9 are left out, so this fixture binds no
    // other variant.
    for (size_t i = 0; i < qzpc_patch_count; ++i) {
      const auto loc = static_cast<GuestAddress>(qzpc_patch_table[i]->location);
      if (loc >= kRow9 && loc < kRow9 + 28) rows.push_back(qzpc_patch_table[i]);
    }
    qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
    // Six triangles over one strip's eight vertices, two for each band: ring to bottom row, bottom
    // row to top row, top row to tip.
    const int16_t idx[18] = {2, 3, 0, 0, 3, 1, 0, 1, 4, 4, 1, 5, 4, 5, 6, 6, 5, 7};
    std::memcpy(qz_g2h(kFlashStripIndices), idx, sizeof idx);
    qz_guest_write32(kFlashDebugTextSwitch, 1);
    qz_guest_write32(kFlashTuningTask, 0);
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    // A fixed seed makes the random spawn values the same on every run.
    effMiscRandInit(nullptr, 0x2468ACE1);
    kwlnSetDrawLayer(2);
    effQueueClearAll();
    camera_ = static_cast<SgCamera*>(qzsg_SgCameraCreate());
    ASSERT_NE(camera_, nullptr);
    void* frame = qzsg_SgFrameCreate();
    SgMatrix m{};
    m.right.x = m.up.y = m.at.z = 1.0f;
    // From (3, 5, 4) the strips' width axis is (-4, 0, 3) / 5 = (-0.8, 0, 0.6); the eye's height
    // plays no part in it.
    m.pos = SgV3d{3.0f, 5.0f, 4.0f};
    qzsg_SgFrameTransform(frame, &m, 0);
    camera_->frame = qz_h2g(frame);
    kwln::set_word(kwln::kMainCamera, qz_h2g(camera_));
  }
  void TearDown() override {
    // The camera word is cleared before the engine goes down, so it does not outlive the camera it
    // names.
    kwln::set_word(kwln::kMainCamera, 0);
    EffEngine::TearDown();
  }
  // Writes the parameters and a node that refers to them. The node is zeroed first, which leaves
  // reference B empty. Parameters changed afterwards need another call before the next create.
  static void put_node(const FlashStripParams& p) {
    std::memcpy(qz_g2h(kParams), &p, sizeof p);
    std::memset(qz_g2h(kNodeData), 0, 44);
    auto* n = qz_guest_ptr<EffNodeKind>(kNodeData);
    n->variant = 9;
    n->refA = kParams, n->ownedA = 1;
    n->subtype = 4;  // no resource: effect texture 18
  }
  static GuestAddress create() { return eff_kind_create(kFlashKind, qz_g2h(kNodeData)); }
  // The accessors below follow guest addresses from the record to its block, geometry and arrays
  // on every call, so they hold no state and need a live, nonzero record.
  static FlashQuadInstance* at(GuestAddress a) { return qz_guest_ptr<FlashQuadInstance>(a); }
  static FlashStripParams* params(GuestAddress a) { return qz_guest_ptr<FlashStripParams>(at(a)->params); }
  static EffFlashBlock* block(GuestAddress a) { return effFlashBlockOf(at(a)); }
  static EffGeometryBlock* geo_block(GuestAddress a) { return qz_guest_ptr<EffGeometryBlock>(block(a)->geometry); }
  static SgpGeometry* geo(GuestAddress a) { return geometry_of(geo_block(a)->atomic); }
  static const V3* verts(GuestAddress a) {
    return qz_guest_ptr<V3>(qz_guest_ptr<SgpMorphTarget>(geo(a)->morphTarget)->verts);
  }
  static const uint8_t* colours(GuestAddress a) { return qz_guest_ptr<uint8_t>(geo(a)->preLitLum); }
  static const float* uvs(GuestAddress a) { return qz_guest_ptr<float>(geo(a)->texCoords[0]); }
  static FlashStripElement* elements(GuestAddress a) { return qz_guest_ptr<FlashStripElement>(block(a)->elements); }
  // Writes the held buttons straight into the second pad record, past the pad service, which would
  // clear them.
  static void set_port1(uint16_t held) {
    std::memcpy(qz_g2h(kwln::kPads + kwln::kPadRecordSize + offsetof(HPadRecord, held)), &held, 2);
  }
  SgCamera* camera_ = nullptr;
};

TEST_F(FlashStrip, RowNineBuildsTheStripMeshAndItsTextureCoordinates) {
  FlashStripParams p = strip_params();
  p.ring.head.elementCount = 2;
  // With two elements, mode 0 gives element 0 the u range 0 to 0.5 and element 1 the range 0.5 to
  // 1. Mode 1 gives both the whole range.
  for (uint8_t bg : {0, 1}) {
    p.bgMode = bg;
    put_node(p);
    const GuestAddress a = create();
    ASSERT_NE(a, 0u) << int(bg);
    EXPECT_EQ(geo_block(a)->vertexCount, 16);
    EXPECT_EQ(geo_block(a)->triangleCount, 12);
    EXPECT_EQ(geo_block(a)->formatFlags & 0xFF, 76u);
    for (int e = 0; e < 2; ++e) {
      EXPECT_EQ(elements(a)[e].age, -1) << "reset at creation";
      const float u0 = bg ? 0.0f : (e == 0 ? 0.0f : 0.5f), u1 = bg ? 1.0f : (e == 0 ? 0.5f : 1.0f);
      const float v[4] = {0.7f, 1.0f, 0.3f, 0.0f};  // bottom, base, top, tip rows
      for (int r = 0; r < 4; ++r) {
        // A strip has 16 floats, four rows of two vertices with u and v. Row 2 of element 1
        // therefore starts at float 24.
        const float* q = uvs(a) + 16 * e + 4 * r;
        EXPECT_EQ((std::vector<float>{q[0], q[1], q[2], q[3]}), (std::vector<float>{u0, v[r], u1, v[r]}))
            << "BgMode " << int(bg) << " element " << e << " row " << r;
      }
    }
    const GuestAddress c = eff_kind_clone(kFlashKind, a);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(std::memcmp(uvs(c), uvs(a), 16 * 8), 0) << "a clone writes its own coordinates";
    eff_kind_free(kFlashKind, c);
    eff_kind_free(kFlashKind, a);
  }
}

// The model of one shaped strip from the element's state before the emit.
struct Want {
  // Vertices 0 and 1 are the bottom row, 2 and 3 lie on the ring, 4 and 5 are the top row, 6 and 7
  // the tip. Even ones lie on the plus side of the width axis, odd ones on the minus side.
  V3 v[8];
  uint8_t rgba[8][4];
};
// Recomputes a strip independently. The order of the operations matters as much as the formula,
// because another grouping can round to different bits. The element must be in its state before
// the emit, which ages it and steps its length after shaping.
Want model(const FlashStripParams& p, const FlashStripElement& e, const V3& s, const float u[4], float a) {
  Want w{};
  const float t = float(e.age);
  // Angle under constant acceleration. With speed 0.03, acceleration 0.001 and age 10 it grows by
  // (0.03 + 0.005) x 10 = 0.35 radians.
  const float j = add(e.startAngle, add(e.angularSpeed, 0.5f * p.angularAccel * t) * t);
  const float c = func_0052e6d8(j), sn = func_0052e878(j);
  const V3 cb{e.radius * c, 0.0f, e.radius * sn};
  // Tilt blends the strip's direction from straight up at 0 to flat outwards at 1.
  const V3 n = thunder::normalise({e.tilt * c, sub(1.0f, e.tilt), e.tilt * sn});
  const V3 h = thunder::mul(s, e.width * 0.5f);
  w.v[2] = thunder::add(cb, h), w.v[3] = thunder::sub(cb, h);
  // With bottom 0.7 the bottom row lies 30% of the length from the ring. The top row follows 40%
  // further on and the tip takes the last 30%.
  const V3 m = thunder::add(cb, thunder::mul(n, e.length * sub(1.0f, p.bottom)));
  w.v[0] = thunder::add(m, h), w.v[1] = thunder::sub(m, h);
  const float up = e.length * sub(p.bottom, p.top), tip = e.length * p.top;
  // The direction is taken again from the two rounded points below, separately for either side.
  // Using n here could give other bits.
  w.v[4] = thunder::add(w.v[0], thunder::mul(thunder::normalise(thunder::sub(w.v[0], w.v[2])), up));
  w.v[5] = thunder::add(w.v[1], thunder::mul(thunder::normalise(thunder::sub(w.v[1], w.v[3])), up));
  w.v[6] = thunder::add(w.v[4], thunder::mul(thunder::normalise(thunder::sub(w.v[4], w.v[0])), tip));
  w.v[7] = thunder::add(w.v[5], thunder::mul(thunder::normalise(thunder::sub(w.v[5], w.v[1])), tip));
  const int colour_of_vertex[8] = {2, 2, 3, 3, 1, 1, 0, 0};
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 4; ++i) {
      const float x = float((p.colour[colour_of_vertex[k]] >> (8 * i)) & 0xFF) * kEffColorScale;
      // The product is truncated and cut to a byte. With a factor of 1.25 and a fade of 1, a
      // channel of 255 becomes 318, whose low 8 bits are 62.
      w.rgba[k][i] = uint8_t(qzpc_ee_ftoi(x * u[i] * a * 255.0f));
    }
  return w;
}

// Positions and colours by bits; the second pass uses odd console data (angle range, unit vector
// and a camera straight above the ring centre, whose side axis is the normalisation of zero).
TEST_F(FlashStrip, StripsByBitsAgainstTheConsoleRules) {
  struct Case {
    float q;
    float u[4];
    SgV3d eye;
  };
  for (const Case& k : {Case{6.2831855f, {1.0f, 1.0f, 1.0f, 1.0f}, {3.0f, 5.0f, 4.0f}},
                        Case{2.5f, {0.5f, 0.75f, 1.25f, 0.6f}, {0.0f, 9.0f, 0.0f}}}) {
    // Angle range and unit vector must be in place before the record is created and its elements
    // spawn.
    flashtest::set_angle_range(k.q);
    std::memcpy(qz_g2h(kFlashUnitVector), k.u, 16);
    SgMatrix m{};
    m.right.x = m.up.y = m.at.z = 1.0f;
    m.pos = k.eye;
    qzsg_SgFrameTransform(qz_g2h(camera_->frame), &m, 0);
    put_node(strip_params());
    const GuestAddress a = create();
    ASSERT_NE(a, 0u);
    FlashQuadAdvance(at(a));  // spawns two
    FlashQuadAdvance(at(a));  // shapes them, spawns two more
    const FlashStripParams& p = *params(a);
    // A copy, because the next advance changes the elements in place while the model needs the
    // values it started from.
    std::vector<FlashStripElement> before(elements(a), elements(a) + 4);
    FlashQuadAdvance(at(a));
    const V3 s = thunder::normalise({-k.eye.z, 0.0f, k.eye.x});
    // The fade fractions become whole frames of the life of 20 by truncation.
    int32_t fi = qzpc_ee_ftoi(p.ring.fadeIn * 20.0f), fo = qzpc_ee_ftoi(p.ring.fadeOut * 20.0f);
    for (int e = 0; e < 4; ++e) {
      // A negative age means a strip that is not alive and has no shape to compare.
      ASSERT_GE(before[e].age, 0) << e;
      const Want w = model(p, before[e], s, k.u, flashring::fade(before[e].age, fi, fo, 20));
      for (int v = 0; v < 8; ++v) {
        const V3& got = verts(a)[8 * e + v];
        EXPECT_EQ((std::vector<uint32_t>{fbits(got.x), fbits(got.y), fbits(got.z)}),
                  (std::vector<uint32_t>{fbits(w.v[v].x), fbits(w.v[v].y), fbits(w.v[v].z)}))
            << "q " << k.q << " element " << e << " vertex " << v;
        EXPECT_EQ(std::memcmp(colours(a) + 4 * (8 * e + v), w.rgba[v], 4), 0) << "element " << e << " vertex " << v;
      }
      EXPECT_EQ(elements(a)[e].age, before[e].age + 1);
      EXPECT_EQ(fbits(elements(a)[e].length), fbits(add(before[e].length, before[e].lengthStep)));
    }
    eff_kind_free(kFlashKind, a);
  }
}

// Port 1 as the pad service leaves it changes nothing; the hook itself is kept and, with the
// record's port-1 word written, applies the first rule whose bit is held.
TEST_F(FlashStrip, TheTuningHookOnPadPortOne) {
  // The vertex lines of bit 0x20 go through the game's printf: its reentrancy record and heap.
  constexpr GuestAddress kReentRecord = 0x1FA3000;
  std::memset(qz_g2h(kReentRecord), 0, sizeof(GuestReent));
  qz_guest_write32(kGuestReentWord, kReentRecord);
  GuestAddress start, end;
  // The heap is set up only if there is none yet.
  if (qzpc_heap_guest_span(&start, &end) != 0) {
    ASSERT_EQ(qzpc_heap_init(qz_g2h(0x1C00000), 0x200000), 0);
  }
  put_node(strip_params());
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  HPadRecord* work1 = qz_guest_ptr<HPadRecord>(kwln::kWorkPads + kwln::kPadRecordSize);
  // All buttons are held on port 1 before the pad service runs, so unchanged parameters show that
  // it cleared them.
  work1->held = 0xFFFF;
  H_Pad_Update();
  std::memcpy(qz_g2h(kwln::kPads), qz_g2h(kwln::kWorkPads), kwln::kPadArraySize);
  const FlashStripParams kept = *params(a);
  FlashQuadAdvance(at(a));
  EXPECT_EQ(std::memcmp(params(a), &kept, sizeof kept), 0) << "the pad service clears port 1";
  EXPECT_EQ(qz_guest_read32(kFlashDebugTextSwitch), 1u);

  struct Case {
    uint16_t held;
    float top, bottom;
    uint8_t bg;
    uint32_t debug;
  };
  const float t = 0.3f, b = 0.7f;
  // The expected values are computed with the same emulated sums as the hook's, since 0.3 - 0.01
  // on the host might differ in the last bit.
  for (const Case& k : {Case{0x40 | 0x80, t, b, 0, 0}, Case{0x10, t, b, 1, 1}, Case{0x1000, sub(t, 0.01f), b, 0, 1},
                        Case{0x4000, add(t, 0.01f), b, 0, 1}, Case{0x8000, t, sub(b, 0.01f), 0, 1},
                        Case{0x2000, t, add(b, 0.01f), 0, 1}, Case{0x20, t, b, 0, 1}}) {
    // Every case starts again from the same values; otherwise the steps of 0.01 would add up from
    // case to case.
    params(a)->top = t, params(a)->bottom = b, params(a)->bgMode = 0;
    qz_guest_write32(kFlashDebugTextSwitch, 1);
    set_port1(k.held);
    FlashQuadAdvance(at(a));
    EXPECT_EQ(fbits(params(a)->top), fbits(k.top)) << std::hex << k.held;
    EXPECT_EQ(fbits(params(a)->bottom), fbits(k.bottom)) << std::hex << k.held;
    EXPECT_EQ(params(a)->bgMode, k.bg) << std::hex << k.held;
    EXPECT_EQ(qz_guest_read32(kFlashDebugTextSwitch), k.debug) << std::hex << k.held;
  }
  // At 0.01 or less the top stays, and the coordinates are still rewritten.
  params(a)->top = 0.005f;
  set_port1(0x1000);
  FlashQuadAdvance(at(a));
  EXPECT_EQ(params(a)->top, 0.005f);
  // Row 2 is the top row, four floats to a row, and the second float is v.
  EXPECT_EQ(uvs(a)[4 * 2 + 1], 0.005f) << "top row v";
  set_port1(0);
  eff_kind_free(kFlashKind, a);
}

TEST_F(FlashStrip, RefusedCountsAndFailedAllocationsGiveRecordZero) {
  FlashStripParams p = strip_params();
  put_node(p);
  // One record made and freed first settles the engine's free lists, so the live count below is a
  // steady base.
  eff_kind_free(kFlashKind, create());
  const uint32_t live = arena().live;
  p.ring.head.elementCount = -2;
  put_node(p);
  EXPECT_EQ(create(), 0u);
  put_node(strip_params());
  int refused = 0;
  for (int64_t n = 0; n < 40; ++n) {
    // The allocation that fails moves on by one in each round, through creation first and then
    // through the clone.
    arena().fail_after = n;
    const GuestAddress a = create();
    const GuestAddress c = a ? eff_kind_clone(kFlashKind, a) : 0;
    // Failing is switched off before anything is freed or counted.
    arena().fail_after = -1;
    refused += a == 0 || c == 0;
    if (c) eff_kind_free(kFlashKind, c);
    if (a) eff_kind_free(kFlashKind, a);
    EXPECT_EQ(arena().live, live) << "failing after " << n;
  }
  // Guards against a loop in which the failures never reached a creation or clone.
  EXPECT_GT(refused, 2);
}

// ---- Picture ----

// A strip flash with every element alive, seen from the side (x across, y + 0.3 z up) with its
// vertex colours times the material colour: "flash-textured-strip.png" at 640 x 448.
TEST_F(FlashStrip, PictureOfAStripFlash) {
  FlashStripParams p = strip_params();
  // Pre-warming spawns all 16 strips on the first emit, so three frames are enough for a full
  // ring.
  p.ring.head.elementCount = 16, p.ring.prewarm = 1, p.ring.life = 30;
  put_node(p);
  const GuestAddress a = create();
  ASSERT_NE(a, 0u);
  for (int f = 0; f < 3; ++f) {
    effQueueClearAll();
    FlashQuadAdvanceAndUpdate(a);
  }
  const int16_t* idx = qz_guest_ptr<int16_t>(kFlashStripIndices);
  const uint8_t* c = colours(a);
  const uint8_t* m = qz_guest_ptr<SgpMaterial>(geo_block(a)->material)->colour;
  std::vector<effplot::Vertex> all;
  for (int j = 0; j < geo(a)->numVertices; ++j) {
    const V3& v = verts(a)[j];
    // Depth is added to the height as a slant, so the ring shows as an ellipse instead of a line.
    effplot::Vertex q{v.x, v.y + 0.3f * v.z, {}};
    // Both factors are bytes, so 200 x 128 / 255 gives 100.
    for (int s = 0; s < 4; ++s) q.rgba[s] = uint8_t(c[4 * j + s] * m[s] / 255);
    all.push_back(q);
  }
  // The window is 60 by 42 units on 640 by 448 pixels, the same scale on both axes, so nothing is
  // stretched.
  effplot::Plot plot(640, 448, -30.0f, -6.0f, 30.0f, 36.0f);
  for (int e = 0; e < 16; ++e)
    for (int t = 0; t < 6; ++t)
      plot.triangle(all[8 * e + idx[3 * t]], all[8 * e + idx[3 * t + 1]], all[8 * e + idx[3 * t + 2]]);
  EXPECT_GT(plot.lit(), 1500u) << "the strips cover part of the picture";
  EXPECT_TRUE(put_test_png("flash-textured-strip.png", plot.rgba().data(), plot.width(), plot.height(), true));
  eff_kind_free(kFlashKind, a);
}

}  // namespace
