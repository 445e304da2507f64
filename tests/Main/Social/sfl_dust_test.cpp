// Card table dust: the tank's creation settings and the motes' first places, the wrap around
// the cube in front of the camera, the fades by camera-space place, and the draw and teardown,
// over a planted tank record and recording stand-ins of the engine.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Main/Social/sfl_dust.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_atomic.h"
#include "sg/sg_math.h"
#include "sg/sg_ptank.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace sfl_dust_test {

// SetUp clears 0x4000 bytes from here, which covers the structures below and the mote data: 128
// motes of 16 bytes end at kData + 0x800. A structure that grows past the next address would
// overlap its neighbour.
constexpr GuestAddress kWork = 0x1D00000;
constexpr GuestAddress kAtomic = 0x1D01000;
constexpr GuestAddress kRecord = 0x1D01100;
constexpr GuestAddress kFrame = 0x1D01300;
constexpr GuestAddress kTexture = 0x1D01400;
constexpr GuestAddress kRaster = 0x1D01500;
constexpr GuestAddress kData = 0x1D02000;  // one 16-byte structure per mote: position, colour
constexpr uint32_t kStride = 16;

std::vector<std::string> gLog;
std::vector<uint32_t> gRandom;
size_t gNextRandom = 0;
SgMatrix gCamera, gScratch;
bool gHaveCamera = true;
SgV3d gTranslated;

SflEffWork* dust() { return qz_guest_ptr<SflEffWork>(kWork); }
SgpAtomic* atomic() { return qz_guest_ptr<SgpAtomic>(kAtomic); }
SgpPTankRecord* record() { return qz_guest_ptr<SgpPTankRecord>(kRecord); }
float* position(int i) { return qz_guest_ptr<float>(kData + kStride * uint32_t(i)); }
uint8_t* colour(int i) { return qz_guest_ptr<uint8_t>(kData + kStride * uint32_t(i) + 12); }
uint32_t bits(float f) { return qzpc_ee_bits(f); }

SgpAtomic* tank_create(int32_t max, uint32_t flags, uint32_t platform) {
  char b[48];
  std::snprintf(b, sizeof b, "create %d %X %u", max, flags, platform);
  gLog.push_back(b);
  record()->maxParticles = max;
  record()->dataFlags = flags;
  return atomic();
}
// Hands out one component per lock: positions start at kData and colours 12 bytes further on, both
// with a stride of 16, so mote 2 has its position at kData + 32 and its colour at kData + 44.
int32_t lock(SgpAtomic* a, void* out, uint32_t component, uint32_t lock_flags) {
  EXPECT_EQ(a, atomic());
  EXPECT_EQ(lock_flags, kPTankLockWrite);
  gLog.push_back(component == kPTankColours ? "lock colours" : "lock positions");
  *static_cast<SgPTankDescriptor*>(out) = {component == kPTankColours ? kData + 12 : kData, kStride};
  return 1;
}
void unlock(SgpAtomic*) { gLog.push_back("unlock"); }
int destroy(SgpAtomic* a) {
  gLog.push_back(a == atomic() ? "destroy atomic" : "destroy ?");
  return 1;
}
SgpPTankRecord* tank_record(const SgpAtomic*) { return record(); }
void set_frame(SgpAtomic* a, void* frame) {
  a->frame = qz_h2g(frame);
  gLog.push_back("set frame");
}
void* frame_create() { return qz_g2h(kFrame); }
int frame_destroy(void* frame) {
  gLog.push_back(qz_h2g(frame) == kFrame ? "destroy frame" : "destroy frame ?");
  return 1;
}
void frame_translate(void* frame, const SgV3d* v, int32_t combine) {
  EXPECT_EQ(qz_h2g(frame), kFrame);
  EXPECT_EQ(combine, 0);
  gTranslated = *v;
  gLog.push_back("translate");
}
GuestAddress effect_texture(uint16_t n) { return n == 1 ? kTexture : 0; }
void material_texture(SgpAtomic*, GuestAddress t) { gLog.push_back(t == kTexture ? "texture 1" : "texture ?"); }
// Once the scripted draws run out, 0x800 puts the remaining motes near the cube's centre: 0x800 /
// 0xFFF * 300 - 150 is about 0.04.
uint32_t random() { return gNextRandom < gRandom.size() ? gRandom[gNextRandom++] : 0x800u; }
const SgMatrix* camera() { return gHaveCamera ? &gCamera : nullptr; }
SgMatrix* matrix_create() {
  gLog.push_back("matrix create");
  return &gScratch;
}
void matrix_destroy(SgMatrix* m) { gLog.push_back(m == &gScratch ? "matrix destroy" : "matrix destroy ?"); }
// The cameras here only move: their matrices are pure translations.
SgMatrix* invert(SgMatrix* out, const SgMatrix* in) {
  *out = *in;
  // Negating the position inverts the matrix only while its axes are those of the identity, and
  // transform likewise adds the position alone. A test with a turned camera would need the full
  // calculation in both.
  out->pos = SgV3d{-in->pos.x, -in->pos.y, -in->pos.z};
  return out;
}
SgV3d* transform(SgV3d* out, const SgV3d* in, const SgMatrix* m) {
  *out = SgV3d{in->x + m->pos.x, in->y + m->pos.y, in->z + m->pos.z};
  return out;
}
void render_state(uint32_t s, uint32_t v) { gLog.push_back("state " + std::to_string(s) + "=" + std::to_string(v)); }
void render(SgpAtomic* a) { gLog.push_back(a == atomic() ? "render" : "render ?"); }

// The entries are matched by position, so their order must be that of the members of SflDustCalls.
const SflDustCalls kCalls = {tank_create, lock,          unlock,           destroy,       tank_record,
                             set_frame,   frame_create,  frame_destroy,    frame_translate, effect_texture,
                             material_texture, random,   camera,           matrix_create, matrix_destroy,
                             invert,      transform,     render_state,     render};

void place_camera(float x, float y, float z) {
  gCamera = SgMatrix{};
  gCamera.right = {1, 0, 0}, gCamera.up = {0, 1, 0}, gCamera.at = {0, 0, 1};
  gCamera.pos = {x, y, z};
}

class SflDust : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(kWork), 0, 0x4000);
    gLog.clear();
    gRandom.clear();
    gNextRandom = 0;
    gHaveCamera = true;
    place_camera(0, 0, 0);
    qz_guest_ptr<SgTexture>(kTexture)->raster = kRaster;
    qz_guest_ptr<SgRaster>(kRaster)->width = 64;
    qz_guest_ptr<SgRaster>(kRaster)->height = 32;
    sflDustUseCalls(&kCalls);
  }
  void TearDown() override { sflDustUseCalls(nullptr); }

  // An active dust record with the motes at the given offsets (the rest far behind the camera).
  void plant(const std::vector<std::array<float, 3>>& offsets, uint8_t alpha) {
    SflEffWork* d = dust();
    for (int i = 0; i < 128; ++i) {
      const std::array<float, 3> o = i < int(offsets.size()) ? offsets[i] : std::array<float, 3>{0, 0, -100};
      for (int k = 0; k < 3; ++k) d->offsets[i][k] = o[k];
    }
    d->tank = kAtomic;
    atomic()->frame = kFrame;
    d->flags = 1;
    // The anchor lies 100 units ahead of the camera, where an update would put it, so an update
    // without a camera move shifts nothing. The filler motes at z = -100 then have depth 0.
    d->anchor[0] = gCamera.pos.x, d->anchor[1] = gCamera.pos.y, d->anchor[2] = gCamera.pos.z + 100.0f;
    const uint8_t rgba[4] = {10, 20, 30, alpha};
    func_0024a230(d, rgba);
  }
};

TEST_F(SflDust, CreationSetsTheTankAndScattersTheMotes) {
  // A leftover bit shows that func_00249680 clears the whole word and not just bit 0.
  dust()->flags = 0x10;
  func_00249680(dust());
  EXPECT_EQ(dust()->flags, 0u);
  // Only the low 12 bits count: 0 is the cube's near face, 0xFFF its far face.
  gRandom = {0x7FFFF000u, 0x12345FFFu, 0, 0xFFF, 0xFFF, 0x1000};
  // The camera has to stand in place before creation, since the anchor is taken from it: z = 30 +
  // 100 = 130.
  place_camera(10, 20, 30);
  func_002496e0(dust());
  const std::vector<std::string> want = {"create 128 20080003 0", "set frame", "texture 1", "lock colours",
                                         "lock positions", "unlock"};
  EXPECT_EQ(gLog, want);
  EXPECT_EQ(dust()->tank, kAtomic);
  EXPECT_EQ(dust()->flags, 1u);
  const SgpPTankRecord* t = record();
  // The texture inset by one texel: 1/64, 1/32, 63/64, 31/32.
  EXPECT_EQ(bits(t->constUVs[0][0]), 0x3C800000u);
  EXPECT_EQ(bits(t->constUVs[0][1]), 0x3D000000u);
  EXPECT_EQ(bits(t->constUVs[1][0]), 0x3F7C0000u);
  EXPECT_EQ(bits(t->constUVs[1][1]), 0x3F780000u);
  EXPECT_EQ(t->constSize[0], 20.0f);
  EXPECT_EQ(t->constSize[1], 20.0f);
  for (const auto& c : t->constVertexColours) EXPECT_EQ(c[0] & c[1] & c[2] & c[3], 255);
  EXPECT_EQ(t->activeParticles, 128);
  EXPECT_EQ(t->srcBlend, 3u);
  EXPECT_EQ(t->dstBlend, 9u);
  EXPECT_EQ(t->blendFlag, 1u);
  // The draws go to x, y and z of mote 0 and then of mote 1. 0x12345FFF keeps 0xFFF and gives 150,
  // while 0x1000 keeps 0 and gives -150.
  const float want0[3] = {-150, 150, -150}, want1[3] = {150, 150, -150};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(bits(dust()->offsets[0][k]), bits(want0[k])) << k;
    EXPECT_EQ(bits(dust()->offsets[1][k]), bits(want1[k])) << k;
    // Creation stores the bare offset as the mote's position; an update stores the offset plus the
    // anchor.
    EXPECT_EQ(bits(position(0)[k]), bits(want0[k])) << k;
  }
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(colour(i)[3], 128) << i;
    EXPECT_EQ(colour(i)[0] & colour(i)[1] & colour(i)[2], 255) << i;
  }
  EXPECT_EQ(gNextRandom, 6u);  // and the rest drawn afterwards
  EXPECT_EQ(dust()->anchor[0], 10.0f);
  EXPECT_EQ(dust()->anchor[1], 20.0f);
  EXPECT_EQ(dust()->anchor[2], 130.0f);
}

TEST_F(SflDust, StillCameraKeepsTheMotesAndFadesThemByPlace) {
  place_camera(1, 2, 3);
  // The alphas fit two linear ramps on the base of 128. Depth rises from 0 at 40 to full at 100,
  // so 70 gives 30 / 60 and alpha 64. Distance from the centre falls from full at 100 to 0 at 150,
  // so (75, 0, 100) lies at 125 and also gives 64.
  struct Case {
    std::array<float, 3> offset;
    uint8_t alpha;
  };
  // Offsets from the cube's centre; the camera stands 100 units behind it.
  const std::vector<Case> cases = {
      {{0, 0, 0}, 128},      // straight ahead at depth 100: full
      {{0, 0, -30}, 64},     // depth 70: half
      {{0, 0, -60}, 0},      // depth 40: the ramp's foot
      {{0, 0, -61}, 0},      // nearer than 40
      {{99, 0, 0}, 128},     // inside the sphere
      {{75, 0, 100}, 64},    // r = 125 from the centre
      {{150, 0, 0}, 0},      // on the sphere's rim
      {{0, 125, 0}, 64},     // half way through the rim's ramp
      {{-150, -150, -150}, 0},  // on the cube's corner: only below -150 gains 300
  };
  std::vector<std::array<float, 3>> offsets;
  for (const Case& c : cases) offsets.push_back(c.offset);
  // plant reads gCamera for the anchor, so it must come after place_camera here, or the update
  // would see a move and shift the offsets.
  plant(offsets, 128);
  func_00249c10(dust());
  // One unlock closes both locks, and the scratch matrix is destroyed only after the tank is
  // released.
  const std::vector<std::string> want = {"matrix create", "translate", "lock colours", "lock positions", "unlock",
                                         "matrix destroy"};
  EXPECT_EQ(gLog, want);
  EXPECT_EQ(gTranslated.x, 1.0f);
  EXPECT_EQ(gTranslated.z, 103.0f);
  for (size_t i = 0; i < cases.size(); ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(dust()->offsets[i][k], offsets[i][k]) << i;
    EXPECT_EQ(position(int(i))[0], offsets[i][0] + 1.0f) << i;
    EXPECT_EQ(position(int(i))[2], offsets[i][2] + 103.0f) << i;
    EXPECT_EQ(colour(int(i))[3], cases[i].alpha) << i;
    EXPECT_EQ(colour(int(i))[0], 10) << i;
    EXPECT_EQ(colour(int(i))[2], 30) << i;
  }
  // The motes behind the camera (offset z -100, depth 0) are transparent.
  EXPECT_EQ(colour(127)[3], 0);
}

TEST_F(SflDust, MovingCameraWrapsMotesAcrossTheCube) {
  plant({{150, 0, 0}, {149.5f, -150, 0}, {-150, 149.75f, 10}}, 255);
  // Planting first leaves the anchor at the old place. Offsets move against the anchor, by (0.5,
  // -0.5, 0): mote 0 goes from x = 150 to 150.5, passes the face and lands at -149.5, while mote 1
  // reaches exactly 150 in x and stays, and its y of -150.5 gains 300.
  place_camera(-0.5f, 0.5f, 0);  // the anchor moves by (-0.5, 0.5, 0)
  func_00249c10(dust());
  const float want[3][3] = {{-149.5f, -0.5f, 0}, {150, -150.5f + 300, 0}, {-149.5f, 149.25f, 10}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(dust()->offsets[i][k]), bits(want[i][k])) << i << " " << k;
  // The stored position is the wrapped offset plus the new anchor: -149.5 - 0.5 = -150 for mote 0
  // and 149.5 + 0.5 = 150 for mote 1.
  EXPECT_EQ(bits(position(0)[0]), bits(-150.0f));
  EXPECT_EQ(bits(position(1)[1]), bits(150.0f));
  EXPECT_EQ(dust()->anchor[0], -0.5f);
  EXPECT_EQ(dust()->anchor[1], 0.5f);
  EXPECT_EQ(dust()->anchor[2], 100.0f);
}

TEST_F(SflDust, ZeroAlphaHidesEveryMote) {
  // The first mote sits where the fades are full, so a zero there shows that they scale the base
  // alpha and do not replace it.
  plant({{0, 0, 0}, {10, 10, 10}}, 0);
  func_00249c10(dust());
  for (int i = 0; i < 128; ++i) EXPECT_EQ(colour(i)[3], 0) << i;
}

TEST_F(SflDust, DrawAndTeardownOnlyWhileActive) {
  plant({}, 128);
  // plant sets the flag, so it is cleared afterwards. With flags at 0 the update, the draw and the
  // teardown must return before their first engine call.
  dust()->flags = 0;
  func_00249c10(dust());
  func_0024a180(dust());
  FUN_00249690(dust());
  EXPECT_TRUE(gLog.empty());

  dust()->flags = 1;
  func_0024a180(dust());
  FUN_00249690(dust());
  // The four states must be set before the tank is rendered, and the frame is destroyed before the
  // atomic that refers to it.
  const std::vector<std::string> want = {"state 9=2", "state 20=2", "state 6=0", "state 8=0", "render",
                                         "destroy frame", "destroy atomic"};
  EXPECT_EQ(gLog, want);
  EXPECT_EQ(dust()->flags, 1u);  // the ground's next binding clears it
}

}  // namespace sfl_dust_test
