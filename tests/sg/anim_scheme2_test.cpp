// The compressed bone keyframe scheme (id 2) and the slerp set-up's sine: decompression, the
// interpolate and blend callbacks against the console-float model (tests/platform/guestlib/
// fmath_model.py scheme2), chunk 27 with scheme 2 and its hostile forms.
#include <gtest/gtest.h>

#include <bit>
#include <optional>

#include "platform/guestlib/fmath.h"
#include "platform/guestlib/skin_shims.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_anim.h"
#include "sg/sg_anim_compressed.h"
#include "sg/sg_engine.h"
#include "sg/sg_hanim.h"
#include "sg/sg_math.h"
#include "sg_anim_fixture.h"
#include "sg_objects_fixture.h"

namespace {

using namespace sgtest;

uint32_t B(float f) { return std::bit_cast<uint32_t>(f); }
float F(uint32_t u) { return std::bit_cast<float>(u); }

class Scheme2 : public Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    open_streams();
    qz_guest_write32(kSgAnimSchemeCount, 0);
    ASSERT_EQ(qzsg_func_00417470(), 1);
  }
  // A keyframe in guest memory.
  static GuestAddress key(float time, std::array<uint16_t, 4> q, std::array<uint16_t, 3> t) {
    const GuestAddress a = block(24);
    SgpCompressedKey k{a, time, {q[0], q[1], q[2], q[3]}, {t[0], t[1], t[2]}, 0xABAB};
    std::memcpy(qz_g2h(a), &k, sizeof k);
    return a;
  }
  static GuestAddress custom(std::array<float, 3> offset, std::array<float, 3> scale) {
    const GuestAddress a = block(24);
    SgpCompressedCustom c{{offset[0], offset[1], offset[2]}, {scale[0], scale[1], scale[2]}};
    std::memcpy(qz_g2h(a), &c, sizeof c);
    return a;
  }
  static std::vector<uint32_t> slot_bits(GuestAddress slot) {
    std::vector<uint32_t> v(7);
    std::memcpy(v.data(), qz_g2h(slot + 8), 28);
    return v;
  }
  QzpcEeFloatModeScope mode_;
};

TEST_F(Scheme2, TheRegistryHoldsTheSchemeWithItsSizesAndASecondRegistrationIsRefused) {
  const GuestAddress entry = qzsg_func_003d5130(2);
  ASSERT_NE(entry, 0u);
  const SgtAnimScheme& s = *qz_guest_ptr<SgtAnimScheme>(entry);
  EXPECT_EQ(s.slot_size, 36);
  EXPECT_EQ(s.keyframe_size, 24);
  EXPECT_EQ(s.custom_size, 24);
  for (GuestAddress cb : {s.apply, s.blend, s.interpolate, s.add, s.auxiliary, s.stream_read, s.stream_write,
                          s.stream_size})
    EXPECT_NE(cb, 0u);
  EXPECT_EQ(qzsg_func_00417470(), 0);
  EXPECT_TRUE(error_is(take_error(), 439, 0));
  EXPECT_EQ(arena_live_with_hint(kSgAnimHint), 0);  // the record's block is gone again
}

TEST_F(Scheme2, CompressedValuesExpandByTheRule) {
  const struct {
    uint16_t h;
    uint32_t f;
  } cases[] = {{0x0000, 0x00000000}, {0x8000, 0x80000000}, {0x7800, 0x3F800000}, {0x7FFF, 0x3FFFF000},
               {0x0001, 0x38001000}, {0xF800, 0xBF800000}, {0x8001, 0xB8001000}};
  for (const auto& c : cases) EXPECT_EQ(B(sg_anim_expand(c.h)), c.f) << std::hex << c.h;
  // Compression (the auxiliary's): 1.0, 2.5 saturates, 0.00001 is below the range, a half rounds away.
  EXPECT_EQ(sg_anim_compress(1.0f), 0x7800);
  EXPECT_EQ(sg_anim_compress(2.5f), 0x7FFF);
  EXPECT_EQ(sg_anim_compress(-2.5f), 0xFFFF);
  EXPECT_EQ(sg_anim_compress(0.00001f), 0x0000);
  EXPECT_EQ(sg_anim_compress(F(0x3F800800)), 0x7801);
  EXPECT_EQ(sg_anim_compress(F(0x3F8007FF)), 0x7800);
  for (uint16_t h : {0x0001, 0x1234, 0x7FFF, 0x8765}) EXPECT_EQ(sg_anim_compress(sg_anim_expand(h)), h);
}

TEST_F(Scheme2, InterpolateMatchesTheModelAndNegatesOnlyTheCopy) {
  // fmath_model.py scheme2: "quarter turn about z" and "negative dot".
  const GuestAddress out = block(36);
  const GuestAddress k1 = key(0, {0, 0, 0, 0x7800}, {0, 0, 0});
  const GuestAddress k2 = key(2, {0, 0, 0x76A1, 0x76A1}, {0x7800, 0x7C00, 0xF800});
  qzsg_func_00415bc0(out, k1, k2, 0.5f, custom({10, 0, -1}, {2, 1, 0.5f}));
  EXPECT_EQ(slot_bits(out), (std::vector<uint32_t>{0, 0, 0x3E708CCB, 0x3F7E9C2F, 0x41280000, 0x3EC00000, 0xBF900000}));
  const GuestAddress n2 = key(1, {0, 0, 0xF6A1, 0xF6A1}, {0x7800, 0, 0});
  qzsg_func_00415bc0(out, k1, n2, 0.25f, custom({0, 0, 0}, {1, 1, 1}));
  EXPECT_EQ(slot_bits(out), (std::vector<uint32_t>{0, 0, 0x3E708CCB, 0x3F7E9C2F, 0x3E800000, 0, 0}));
  const SgpCompressedKey kept = *qz_guest_ptr<SgpCompressedKey>(n2);
  EXPECT_EQ(kept.q[2], 0xF6A1);
  EXPECT_EQ(kept.q[3], 0xF6A1);
  EXPECT_EQ(kept.pad, 0xABAB);
}

TEST_F(Scheme2, ScaleOneOffsetZeroIsThePlainInterpolationOfTheDecompressedValues) {
  const GuestAddress out = block(36);
  const GuestAddress k1 = key(1, {0, 0, 0, 0x7800}, {0x7800, 0x0001, 0xF800});
  const GuestAddress k2 = key(3, {0, 0, 0, 0x7800}, {0x7C00, 0x7FFF, 0x0000});
  qzsg_func_00415bc0(out, k1, k2, 1.5f, custom({0, 0, 0}, {1, 1, 1}));
  const float s = qzpc_ee_div(qzpc_ee_sub(1.5f, 1.0f), qzpc_ee_sub(3.0f, 1.0f));
  const uint16_t a[3] = {0x7800, 0x0001, 0xF800}, b[3] = {0x7C00, 0x7FFF, 0x0000};
  for (int i = 0; i < 3; ++i) {
    const float x = sg_anim_expand(a[i]), y = sg_anim_expand(b[i]);
    EXPECT_EQ(slot_bits(out)[4 + i], B(qzpc_ee_add(x, qzpc_ee_sub(y, x) * s))) << i;
  }
  EXPECT_EQ(slot_bits(out)[3], 0x3F800000u);
}

TEST_F(Scheme2, TheBlendIsLinearFromACosineOf0999AndSphericalBelowIt) {
  // fmath_model.py scheme2: weights of (1,0,0,0) and (0,1,0,0) at s = 0.3.
  const float a[4] = {1, 0, 0, 0}, b[4] = {0, 1, 0, 0};
  float q[4];
  qz_anim_slerp(q, a, b, F(0x3F7FBE77), 0.3f);
  EXPECT_EQ(B(q[0]), 0x3F333333u);
  EXPECT_EQ(B(q[1]), 0x3E99999Au);
  qz_anim_slerp(q, a, b, F(0x3F7FBE76), 0.3f);
  EXPECT_EQ(B(q[0]), 0x3F333AFFu);
  EXPECT_EQ(B(q[1]), 0x3E99A587u);
}

TEST_F(Scheme2, BlendFlipsTheSignBitsOfSlotTwoInPlace) {
  const GuestAddress s1 = block(36), s2 = block(36), out = block(36);
  const float v1[7] = {0, 0, 0, 1, 1, 2, 3}, v2[7] = {0, 0, F(0x80000000), -1, 3, 2, 1};
  std::memcpy(qz_g2h(s1 + 8), v1, 28);
  std::memcpy(qz_g2h(s2 + 8), v2, 28);
  qzsg_func_004165a0(out, s1, s2, 0.5f);
  // The zeros of slot 2 become -0, its -0 +0, its -1 +1; the result is q.
  EXPECT_EQ(slot_bits(s2), (std::vector<uint32_t>{0x80000000, 0x80000000, 0, 0x3F800000, B(3), B(2), B(1)}));
  EXPECT_EQ(slot_bits(out)[3], 0x3F800000u);
  EXPECT_EQ(slot_bits(out)[4], B(2.0f));
}

TEST_F(Scheme2, ApplyAndAddAreTheStandardSchemesOnTheSameSlotLayout) {
  const GuestAddress slot = block(36), m1 = block(64), m2 = block(64), out1 = block(36), out2 = block(36);
  const float v[7] = {0, 0, F(0x3F3504F3), F(0x3F3504F3), 4, 5, 6};
  std::memcpy(qz_g2h(slot + 8), v, 28);
  std::memset(qz_g2h(m1), 0, 64);
  std::memset(qz_g2h(m2), 0, 64);
  qzsg_func_00415ad0(m1, slot);
  qzsg_func_003954b0(m2, slot);
  EXPECT_EQ(std::memcmp(qz_g2h(m1), qz_g2h(m2), 64), 0);
  EXPECT_EQ(qz_guest_read32(m1 + 12), 3u);
  qzsg_func_00417310(out1, slot, slot);
  qzsg_func_00396520(out2, slot, slot);
  EXPECT_EQ(slot_bits(out1), slot_bits(out2));
}

// ---- Chunk 27 with scheme 2 ----

struct Key2 {
  float time;
  std::array<uint16_t, 7> values;
  uint32_t previous;
};
std::vector<uint8_t> clip2(const std::vector<Key2>& keys, std::optional<uint32_t> count = std::nullopt,
                           std::optional<size_t> cut = std::nullopt) {
  ChunkBuilder b;
  b.begin(27).u32(0x100).u32(2).u32(count.value_or(static_cast<uint32_t>(keys.size()))).u32(0).f32(3.0f);
  for (const Key2& k : keys) {
    b.f32(k.time);
    for (uint16_t v : k.values) b.u16(v);
    b.u32(k.previous);
  }
  for (float f : {1.0f, 2.0f, 3.0f, 0.5f, 0.25f, 2.0f}) b.f32(f);
  b.end();
  return b.build(cut);
}

const std::vector<Key2> kKeys = {{0, {0, 0, 0, 0x7800, 0x7800, 0, 0}, 0},
                                 {0, {0, 0, 0, 0x7800, 0, 0x7800, 0}, 0},
                                 {1, {0, 0, 0x76A1, 0x76A1, 0x7C00, 0, 0x8000}, 0},
                                 {2, {0, 0, 0, 0x7800, 0, 0, 0x7800}, 50}};

TEST_F(Scheme2, Chunk27ReadsTheKeyframesAndCustomDataAndWritesTheSameBytes) {
  const std::vector<uint8_t> golden = clip2(kKeys);
  EXPECT_EQ(golden.size(), 12u + 22 * 4 + 44);
  SgStream* s = read_stream(golden);
  uint32_t length = 0, version = 0;
  ASSERT_TRUE(qzsg_SgStreamFindChunk(s, 27, &length, &version));
  const GuestAddress a = qzsg_func_003d53c0(s);
  qzsg_SgStreamClose(s, nullptr);
  ASSERT_NE(a, 0u);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  EXPECT_EQ(c.keyframe_count, 4);
  // Stored offset 50 reads as 48: keyframe 2.
  EXPECT_EQ(qz_guest_read32(c.keyframes + 3 * 24), c.keyframes + 48);
  const SgpCompressedKey k2 = *qz_guest_ptr<SgpCompressedKey>(c.keyframes + 48);
  EXPECT_EQ(k2.q[2], 0x76A1);
  EXPECT_EQ(k2.t[2], 0x8000);
  const SgpCompressedCustom cu = *qz_guest_ptr<SgpCompressedCustom>(c.custom);
  EXPECT_EQ(cu.offset[2], 3.0f);
  EXPECT_EQ(cu.scale[0], 0.5f);
  EXPECT_EQ(qzsg_func_00416df0(a), 22 * 4 + 24);
  EXPECT_EQ(qzsg_func_003d5710(a), 22 * 4 + 44);
  SgStream* w = writer();
  ASSERT_EQ(qzsg_func_003d5600(a, qz_h2g(w)), 1);
  std::vector<uint8_t> want = golden;
  want[12 + 20 + 3 * 22 + 18] = 48;  // the link written is the keyframe's own offset
  EXPECT_EQ(bytes_of(w), want);
  // Through an interpolator: keyframes 0 and 1 start it, both with the custom data applied.
  const GuestAddress interp = func_004b6e10(2, 36);
  ASSERT_NE(interp, 0u);
  ASSERT_EQ(qzsg_func_003d5840(interp, a), 1);
  const float* slot0 = qz_guest_ptr<float>(sg_anim_slot(interp, 0) + 8);
  EXPECT_EQ(slot0[4], qzpc_ee_add(1.0f * 0.5f, 1.0f));  // t 1.0 scaled by 0.5 plus offset 1
}

TEST_F(Scheme2, HostileChunk27BodiesReadNoFurtherThanTheirKeyframesAndLeakNothing) {
  auto read = [&](const std::vector<uint8_t>& bytes, GuestAddress* animation) {
    SgStream* s = read_stream(bytes);
    uint32_t length = 0, version = 0;
    EXPECT_TRUE(qzsg_SgStreamFindChunk(s, 27, &length, &version));
    *animation = qzsg_func_003d53c0(s);
    uint64_t at = 0;
    sg_stream_tell(s, &at);
    qzsg_SgStreamClose(s, nullptr);
    return at;
  };
  GuestAddress a = 0;
  // A previous-keyframe link at the keyframe count: refused, the rest self-linked and harmless.
  std::vector<Key2> bad = kKeys;
  bad[2].previous = 24 * 4;
  const std::vector<uint8_t> linkBody = clip2(bad);
  read(linkBody, &a);
  ASSERT_NE(a, 0u);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  for (uint32_t j = 2; j < 4; ++j) {
    const SgpCompressedKey k = *qz_guest_ptr<SgpCompressedKey>(c.keyframes + 24 * j);
    EXPECT_EQ(k.previous, c.keyframes + 24 * j);
    EXPECT_EQ(k.q[3], 0x7800);
  }
  EXPECT_TRUE(arena_intact());
  qzsg_func_003d5750(a);
  // Huge and wrapping counts create nothing; truncated bodies read no more than the stream holds.
  for (uint32_t count : {0x07FFFFFFu, 0xFFFFFFFFu, 0x80000000u, 6u}) {
    const int before = arena_live_with_hint(kSgAnimHint);
    const std::vector<uint8_t> body = clip2(kKeys, count);
    read(body, &a);
    if (a == 0) {
      EXPECT_EQ(arena_live_with_hint(kSgAnimHint), before) << count;
    }
  }
  const std::vector<uint8_t> whole = clip2(kKeys);
  for (size_t cut : {size_t{12 + 20 + 5}, size_t{12 + 20 + 22 * 4 + 10}}) {
    const uint64_t at = read(clip2(kKeys, std::nullopt, cut), &a);
    EXPECT_LE(at, cut);
    EXPECT_TRUE(arena_intact()) << cut;
  }
  EXPECT_EQ(read(whole, &a), whole.size());  // the stream ends at the sub-chunk's end
}

// ---- The slerp set-up's sine and the two arc cosine roads ----

TEST(SlerpSine, BothEntryShapesAndBothArcCosineRoadsMatchTheModel) {
  QzpcEeFloatModeScope mode;
  // fmath_model.py scheme2: x -> set-up shape x + ((z x) s), the standard scheme's (x + 0) + ((z x) s).
  const struct {
    uint32_t x, setUp, standard;
  } sines[] = {{0x3F000000, 0x3EF57744, 0x3EF57744}, {0x3FC90FDB, 0x3F800000, 0x3F800000},
               {0x3B92A47D, 0x3B92A45D, 0x3B92A45D}, {0x00000001, 0, 0},
               {0x80000001, 0, 0},                   {0x007FFFFF, 0, 0},
               {0x807FFFFF, 0, 0},                   {0x80000000, 0, 0}};
  for (const auto& c : sines) {
    EXPECT_EQ(B(qz_anim_sin(F(c.x))), c.setUp) << std::hex << c.x;
    EXPECT_EQ(B(qz_sin_poly_003955a0(F(c.x))), c.standard) << std::hex << c.x;
  }
  EXPECT_EQ(B(qz_anim_sin(0.0f)), 0u);
  EXPECT_EQ(B(qz_anim_asin_ratio(0.0f)), 0u);
  // m -> the set-up's arc cosine, the library's: they part only at the tiny arguments.
  const struct {
    uint32_t m, setUp, library;
  } acoses[] = {{0x00000000, 0x3FC90FDB, 0x3FC90FDA}, {0x23000000, 0x3FC90FDB, 0x3FC90FDA},
                {0x23000001, 0x3FC90FDA, 0x3FC90FDA}, {0x3E800000, 0x3FA8B807, 0x3FA8B807},
                {0x3F000000, 0x3F860A91, 0x3F860A91}, {0x3F400000, 0x3F39051C, 0x3F39051C},
                {0x3F7FBE76, 0x3D3732BF, 0x3D3732BF}, {0x3F7FFFFF, 0x39B504F3, 0x39B504F3}};
  for (const auto& c : acoses) {
    EXPECT_EQ(B(sg_slerp_acos(F(c.m))), c.setUp) << std::hex << c.m;
    EXPECT_EQ(B(func_0052abd8(F(c.m))), c.library) << std::hex << c.m;
  }
}

TEST(SlerpSetUp, NanEndsBlendLinearlyAndOppositeEndsFlip) {
  QzpcEeFloatModeScope mode;
  SgtQuatSlerpState st{};
  const SgtQuat id{0, 0, 0, 1}, nan{0, 0, 0, F(0x7FC00000)}, opposite{0, 0, 0, -1};
  EXPECT_EQ(qzsg_SgtQuatPrepareSlerp(&id, &nan, &st), 1);
  EXPECT_EQ(st.smallAngle, 1);
  EXPECT_EQ(B(st.angle), 0u);
  EXPECT_EQ(B(st.from.w), 0x3F800000u);  // undivided
  const SgtQuat nnan{F(0xFFC00000), 0, 0, 0};
  st = {};
  qzsg_SgtQuatPrepareSlerp(&nnan, &id, &st);
  EXPECT_EQ(st.smallAngle, 1);
  EXPECT_EQ(B(st.angle), 0u);
  st = {};
  qzsg_SgtQuatPrepareSlerp(&id, &opposite, &st);
  EXPECT_EQ(st.smallAngle, 1);
  EXPECT_EQ(B(st.to.w), 0x3F800000u);
  // 90 degrees: the half pi of the tiny-argument road, near 0.
  const SgtQuat k{0, 0, 1, 0};
  st = {};
  EXPECT_EQ(qzsg_SgtQuatPrepareSlerp(&id, &k, &st), 0);
  EXPECT_EQ(B(st.angle), 0x3FC90FDBu);
}

}  // namespace
