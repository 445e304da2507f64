// The compressed rotation-translation keyframe scheme: compressed floats both ways, the
// spherical interpolation against patterns worked out from the console float rules
// (tests/platform/guestlib/fmath_model.py, mode scheme2), interpolation, blending, the product and
// the reciprocal, the keyframe stream (round trip, malformed offsets, short reads, through the
// toolkit's chunk and hostile chunk bodies) and registration.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include "sg/sg_anim.h"
#include "sg/sg_anim_compressed.h"
#include "sg/sg_engine.h"
#include "sg/sg_hanim.h"
#include "sg/sg_math.h"
#include "sg_anim_fixture.h"

namespace {

using namespace sgtest;

uint32_t B(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float F(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

class Compressed : public Anim {
 protected:
  void SetUp() override {
    Anim::SetUp();
    ASSERT_EQ(qzsg_func_00417470(), 1);
  }
  // An animation of the scheme with the given keyframes {time, q, t, previous index} and custom data.
  struct Key {
    float time;
    std::array<uint16_t, 4> q;
    std::array<uint16_t, 3> t;
    uint32_t previous;
  };
  static GuestAddress animation(const std::vector<Key>& keys, const SgpCompressedCustom& custom) {
    const GuestAddress a = qzsg_func_003d51c0(kSgCompressedSchemeId, static_cast<int32_t>(keys.size()), 0, 2.0f);
    EXPECT_NE(a, 0u);
    const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
    for (size_t i = 0; i < keys.size(); ++i) {
      SgpCompressedKey k{c.keyframes + 24 * keys[i].previous, keys[i].time, {}, {}, kPadMark};
      std::memcpy(k.q, keys[i].q.data(), 8);
      std::memcpy(k.t, keys[i].t.data(), 6);
      std::memcpy(qz_g2h(c.keyframes + 24 * static_cast<uint32_t>(i)), &k, sizeof k);
    }
    std::memcpy(qz_g2h(c.custom), &custom, sizeof custom);
    return a;
  }
  static SgpCompressedKey key(GuestAddress a, uint32_t i) {
    SgpCompressedKey k;
    std::memcpy(&k, qz_g2h(qz_guest_ptr<SgtAnimClip>(a)->keyframes + 24 * i), sizeof k);
    return k;
  }
  static GuestAddress slot() {
    const GuestAddress s = block(sizeof(SgpHAnimKey));
    std::memset(qz_g2h(s), 0, sizeof(SgpHAnimKey));
    return s;
  }
  static void set_slot(GuestAddress s, std::array<float, 4> q, std::array<float, 3> t) {
    SgpHAnimKey& k = *qz_guest_ptr<SgpHAnimKey>(s);
    std::memcpy(k.q, q.data(), 16);
    std::memcpy(k.t, t.data(), 12);
  }
  static const SgpHAnimKey& at(GuestAddress s) { return *qz_guest_ptr<SgpHAnimKey>(s); }
  // A slot's quaternion and translation as bit patterns.
  static std::vector<uint32_t> slot_bits(GuestAddress s) {
    std::vector<uint32_t> v(7);
    std::memcpy(v.data(), qz_g2h(s + offsetof(SgpHAnimKey, q)), 28);
    return v;
  }
  // An animation's chunk 27 as the toolkit writes it, chunk header included.
  static std::vector<uint8_t> chunk_of(GuestAddress a) { return written(a, qzsg_func_003d5600); }
  // The toolkit's read of a chunk-27 body; where the stream stood afterwards.
  uint64_t read_chunk(const std::vector<uint8_t>& bytes, GuestAddress* animation) {
    SgStream* s = read_stream(bytes);
    uint32_t length = 0, version = 0;
    EXPECT_TRUE(qzsg_SgStreamFindChunk(s, 27, &length, &version));
    *animation = qzsg_func_003d53c0(s);
    uint64_t at = 0;
    sg_stream_tell(s, &at);
    qzsg_SgStreamClose(s, nullptr);
    return at;
  }
  static constexpr uint16_t kPadMark = 0xABAB;  // the keyframes' last two bytes, which nothing touches
  // The scheme's stream of an animation (or what another writer makes of it), read back as bytes.
  static std::vector<uint8_t> written(GuestAddress a, int32_t (*write)(GuestAddress, GuestAddress) = qzsg_func_00416cf0) {
    auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
    EXPECT_EQ(write(a, qz_h2g(w)), 1);
    SgMemory out{};
    qzsg_SgStreamClose(w, &out);
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(qz_g2h(out.start)),
                               static_cast<const uint8_t*>(qz_g2h(out.start)) + out.length);
    sg_free_guest(out.start);
    return bytes;
  }
};

using StreamKeys = std::vector<std::tuple<float, std::array<uint16_t, 7>, uint32_t>>;

// Keyframe bytes of the scheme's stream: time, seven compressed values, previous offset.
std::vector<uint8_t> stream_keys(const StreamKeys& keys,
                                 const std::array<float, 6>& custom) {
  ChunkBuilder b;
  for (const auto& [time, values, offset] : keys) {
    b.f32(time);
    for (uint16_t v : values) b.u16(v);
    b.u32(offset);
  }
  for (float f : custom) b.f32(f);
  return b.build();
}

TEST(CompressedFloat, ExpandsByTheBitRule) {
  const struct {
    uint16_t h;
    uint32_t bits;
  } cases[] = {{0x7800, 0x3F800000}, {0x7FFF, 0x3FFFF000}, {0x0000, 0x00000000}, {0x8000, 0x80000000},
               {0x0001, 0x38001000}, {0xF800, 0xBF800000}, {0x6800, 0x3E800000}, {0x8001, 0xB8001000}};
  for (const auto& c : cases) EXPECT_EQ(B(sg_anim_expand(c.h)), c.bits) << std::hex << c.h;
  EXPECT_EQ(sg_anim_expand(0x7FFF), 1.99951171875f);
}

TEST(CompressedFloat, CompressesWithRoundingClampAndFlush) {
  QzpcEeFloatModeScope mode;
  const struct {
    uint32_t x;
    uint16_t h;
  } cases[] = {
      {0x3F800000, 0x7800},  // 1.0
      {0x40200000, 0x7FFF},  // 2.5 clamps to the largest
      {0xC0200000, 0xFFFF},  // -2.5
      {0x3727C5AC, 0x0000},  // 0.00001 flushes to zero
      {0xB727C5AC, 0x8000},  // with its sign
      {0x3F800800, 0x7801},  // 1 + 2^-12: the dropped half rounds away from zero
      {0xBF800800, 0xF801},
      {0x3F8007FF, 0x7800},  // just under half: dropped
      {0x3FFFF800, 0x7FFF},  // rounds up to 2, which clamps
      {0x38000000, 0x0000},  // 2^-15 exactly: low 15 bits zero, a zero
      {0x7F7FF800, 0x7FFF},  // exponent 254 with every kept bit set: no rounding step
  };
  for (const auto& c : cases) EXPECT_EQ(sg_anim_compress(F(c.x)), c.h) << std::hex << c.x;
  // Every value the format holds compresses back to itself.
  for (uint32_t h = 1; h < 0x8000; ++h) {
    ASSERT_EQ(sg_anim_compress(sg_anim_expand(static_cast<uint16_t>(h))), h) << std::hex << h;
    ASSERT_EQ(sg_anim_compress(sg_anim_expand(static_cast<uint16_t>(h | 0x8000))), h | 0x8000) << std::hex << h;
  }
}

TEST_F(Compressed, SlerpMatchesTheConsolePatterns) {
  // Worked out with the console float model of tests/platform/guestlib/fmath_model.py (console
  // add and divide, products toward zero), the sine and arc-sine ratio written from their constants.
  const struct {
    float q1[4], q2[4];
    uint32_t cosine, t;
    uint32_t out[4];
  } cases[] = {
      // Cosine 0: theta is half pi from the tiny-argument branch.
      {{0, 0, 0, 1}, {0, 0, 1, 0}, 0, 0x3E800000, {0, 0, 0x3EC3EF16, 0x3F6C835F}},
      // Cosine 0.25: the arc cosine through the rational kernel.
      {{0, 0, 0, 1}, {0, 0, 0.875f, 0.25f}, 0x3E800000, 0x3F000000, {0, 0, 0x3F0DAB87, 0x3F4A62C1}},
      // Cosine 0.999 and above: linear weights.
      {{0, 0, 0, 1}, {0, 0, 0.5f, 0.5f}, 0x3F7FBE77, 0x3F000000, {0, 0, 0x3E800000, 0x3F400000}},
      {{1, 0, 0, 0}, {0, 1, 0, 0}, 0x3F7FBE77, 0x3E99999A, {0x3F333333, 0x3E99999A, 0, 0}},
      // The float below 0.999: spherical, each sine times 1 / sin theta (two divisions would
      // give 0x3E99A588 for the second weight).
      {{1, 0, 0, 0}, {0, 1, 0, 0}, 0x3F7FBE76, 0x3E99999A, {0x3F333AFF, 0x3E99A587, 0, 0}},
  };
  for (const auto& c : cases) {
    float out[4];
    qz_anim_slerp(out, c.q1, c.q2, F(c.cosine), F(c.t));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(B(out[i]), c.out[i]) << std::hex << c.cosine << " component " << i;
  }
  // Just below 0.999 the weights are spherical, so they differ from the linear ones.
  float below[4], at[4];
  const float q1[4] = {0, 0, 0, 1}, q2[4] = {0, 0, 0.04f, 0.999f};
  qz_anim_slerp(below, q1, q2, F(0x3F7FBE76), 0.5f);
  qz_anim_slerp(at, q1, q2, F(0x3F7FBE77), 0.5f);
  EXPECT_NE(B(below[3]), B(at[3]));
  EXPECT_EQ(B(qz_anim_sin(0.0f)), 0u);
}

TEST_F(Compressed, InterpolatesTranslationThroughOffsetAndScale) {
  const GuestAddress a = animation({{0.0f, {0, 0, 0, 0x7800}, {0, 0, 0}, 0}, {2.0f, {0, 0, 0, 0x7800}, {0x7800, 0x7800, 0}, 0}},
                                   {{10, 10, 0}, {2, 3, 1}});
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  const GuestAddress out = slot();
  qzsg_func_00415bc0(out, c.keyframes, c.keyframes + 24, 1.0f, c.custom);
  EXPECT_EQ(at(out).t[0], 11.0f);
  EXPECT_EQ(at(out).t[1], 11.5f);
  EXPECT_EQ(at(out).t[2], 0.0f);
  EXPECT_EQ(at(out).q[3], 1.0f);
  EXPECT_EQ(at(out).q[0], 0.0f);
}

TEST_F(Compressed, InterpolatesRotationWithTheShorterArcAndKeepsTheKeyframes) {
  // q2 = (0, 0, 0.875, 0.25) as stored, and its negation: both give the same rotation.
  for (const uint16_t sign : {uint16_t{0}, uint16_t{0x8000}}) {
    const std::array<uint16_t, 4> q2 = {sign, sign, static_cast<uint16_t>(0x7600 | sign),
                                        static_cast<uint16_t>(0x6800 | sign)};
    const GuestAddress a = animation({{0.0f, {0, 0, 0, 0x7800}, {}, 0}, {2.0f, q2, {}, 0}}, {{0, 0, 0}, {1, 1, 1}});
    const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
    const GuestAddress out = slot();
    qzsg_func_00415bc0(out, c.keyframes, c.keyframes + 24, 1.0f, c.custom);
    EXPECT_EQ(B(at(out).q[2]), 0x3F0DAB87u) << sign;
    EXPECT_EQ(B(at(out).q[3]), 0x3F4A62C1u) << sign;
    EXPECT_EQ(key(a, 1).q[3], q2[3]);  // the keyframe keeps its values
  }
}

TEST_F(Compressed, InterpolateMatchesTheModelAndNegatesOnlyTheCopy) {
  // fmath_model.py scheme2: "quarter turn about z" and "negative dot".
  const struct {
    std::array<uint16_t, 4> q2;
    std::array<uint16_t, 3> t2;
    float time2, time;
    SgpCompressedCustom custom;
    std::vector<uint32_t> out;
  } cases[] = {
      {{0, 0, 0x76A1, 0x76A1}, {0x7800, 0x7C00, 0xF800}, 2, 0.5f, {{10, 0, -1}, {2, 1, 0.5f}},
       {0, 0, 0x3E708CCB, 0x3F7E9C2F, 0x41280000, 0x3EC00000, 0xBF900000}},
      {{0, 0, 0xF6A1, 0xF6A1}, {0x7800, 0, 0}, 1, 0.25f, {{0, 0, 0}, {1, 1, 1}},
       {0, 0, 0x3E708CCB, 0x3F7E9C2F, 0x3E800000, 0, 0}},
  };
  for (const auto& c : cases) {
    const GuestAddress a = animation({{0, {0, 0, 0, 0x7800}, {0, 0, 0}, 0}, {c.time2, c.q2, c.t2, 0}}, c.custom);
    const SgtAnimClip& clip = *qz_guest_ptr<SgtAnimClip>(a);
    const GuestAddress out = slot();
    qzsg_func_00415bc0(out, clip.keyframes, clip.keyframes + 24, c.time, clip.custom);
    EXPECT_EQ(slot_bits(out), c.out) << c.time;
    // The keyframe keeps its stored values, its last two bytes included.
    EXPECT_EQ(key(a, 1).q[2], c.q2[2]);
    EXPECT_EQ(key(a, 1).q[3], c.q2[3]);
    EXPECT_EQ(key(a, 1).pad, kPadMark);
  }
}

TEST_F(Compressed, ScaleOneOffsetZeroIsThePlainInterpolationOfTheExpandedValues) {
  const std::array<uint16_t, 3> t1 = {0x7800, 0x0001, 0xF800}, t2 = {0x7C00, 0x7FFF, 0x0000};
  const GuestAddress a = animation({{1, {0, 0, 0, 0x7800}, t1, 0}, {3, {0, 0, 0, 0x7800}, t2, 0}}, {{0, 0, 0}, {1, 1, 1}});
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  const GuestAddress out = slot();
  qzsg_func_00415bc0(out, c.keyframes, c.keyframes + 24, 1.5f, c.custom);
  const float f = qzpc_ee_div(qzpc_ee_sub(1.5f, 1.0f), qzpc_ee_sub(3.0f, 1.0f));
  for (int i = 0; i < 3; ++i) {
    const float x = sg_anim_expand(t1[i]), y = sg_anim_expand(t2[i]);
    EXPECT_EQ(B(at(out).t[i]), B(qzpc_ee_add(x, qzpc_ee_sub(y, x) * f))) << i;
  }
  EXPECT_EQ(B(at(out).q[3]), 0x3F800000u);
}

TEST_F(Compressed, BlendFlipsTheSecondFrameInPlaceAndYieldsItsRotation) {
  // q and -q: frame 2's sign bits are flipped in the slot itself (its zeros become -0, its -0 +0).
  const struct {
    std::array<float, 4> q1, q2;
    std::vector<uint32_t> q2After;
  } cases[] = {
      {{0, 0, 0.6f, 0.8f}, {-0.0f, -0.0f, -0.6f, -0.8f}, {0, 0, B(0.6f), B(0.8f)}},
      {{0, 0, 0, 1}, {0, 0, -0.0f, -1}, {0x80000000, 0x80000000, 0, 0x3F800000}},
  };
  for (const auto& c : cases) {
    const GuestAddress f1 = slot(), f2 = slot(), out = slot();
    set_slot(f1, c.q1, {1, 2, 3});
    set_slot(f2, c.q2, {3, 2, 1});
    qzsg_func_004165a0(out, f1, f2, 0.5f);
    const std::vector<uint32_t> after = slot_bits(f2);
    EXPECT_EQ(std::vector<uint32_t>(after.begin(), after.begin() + 4), c.q2After);
    EXPECT_EQ(std::vector<uint32_t>(after.begin() + 4, after.end()), (std::vector<uint32_t>{B(3), B(2), B(1)}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(B(at(out).q[i]), B(at(f1).q[i])) << i;
    EXPECT_EQ(at(out).t[0], 2.0f);
    EXPECT_EQ(at(out).t[1], 2.0f);
    EXPECT_EQ(at(out).t[2], 2.0f);
  }
}

TEST_F(Compressed, ApplyAndAddShareTheBoneSlotLayout) {
  const GuestAddress f1 = slot(), f2 = slot(), out = slot();
  set_slot(f1, {0, 0, 1, 0}, {1, 2, 3});
  set_slot(f2, {0, 0, 1, 0}, {4, 5, 6});
  qzsg_func_00417310(out, f1, f2);
  EXPECT_EQ(at(out).q[3], -1.0f);  // two half turns about z
  EXPECT_EQ(at(out).t[2], 9.0f);
  const GuestAddress m = block(sizeof(SgMatrix));
  qzsg_func_00415ad0(m, f1);
  const SgMatrix& r = *qz_guest_ptr<SgMatrix>(m);
  EXPECT_EQ(r.right.x, -1.0f);
  EXPECT_EQ(r.up.y, -1.0f);
  EXPECT_EQ(r.at.z, 1.0f);
  EXPECT_EQ(r.pos.y, 2.0f);
  EXPECT_EQ(r.flags, 3u);
  // Both are the standard scheme's bodies: the same matrix and sum, here of a quarter turn.
  const GuestAddress q = slot(), m1 = block(sizeof(SgMatrix)), m2 = block(sizeof(SgMatrix)), o1 = slot(), o2 = slot();
  set_slot(q, {0, 0, F(0x3F3504F3), F(0x3F3504F3)}, {4, 5, 6});
  std::memset(qz_g2h(m1), 0, sizeof(SgMatrix));
  std::memset(qz_g2h(m2), 0, sizeof(SgMatrix));
  qzsg_func_00415ad0(m1, q);
  qzsg_func_003954b0(m2, q);
  EXPECT_EQ(std::memcmp(qz_g2h(m1), qz_g2h(m2), sizeof(SgMatrix)), 0);
  qzsg_func_00417310(o1, q, q);
  qzsg_func_00396520(o2, q, q);
  EXPECT_EQ(slot_bits(o1), slot_bits(o2));
}

TEST_F(Compressed, ReciprocalExpressesAKeyframeRelativeToTheStart) {
  // Start: a half turn about z (0, 0, 1, 0), translation 0.5; key: the same rotation, translation 1.5.
  const GuestAddress a = animation({{0, {0, 0, 0x7800, 0}, {0x7000, 0, 0}, 0}, {1, {0, 0, 0x7800, 0}, {0x7C00, 0, 0}, 0}},
                                   {{0, 0, 0}, {1, 1, 1}});
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  qzsg_func_00416e10(c.keyframes + 24, c.keyframes);
  const SgpCompressedKey k = key(a, 1);
  EXPECT_EQ(k.q[3], 0x7800);  // the identity
  EXPECT_EQ(k.q[2] & 0x7FFF, 0);
  EXPECT_EQ(k.t[0], 0x7800);  // 1.5 - 0.5
  EXPECT_EQ(k.previous, c.keyframes);
  // A start of zero length leaves the rotation as it was.
  const GuestAddress z = animation({{0, {0, 0, 0, 0}, {}, 0}, {1, {0, 0, 0x7800, 0}, {}, 0}}, {{0, 0, 0}, {1, 1, 1}});
  qzsg_func_00416e10(qz_guest_ptr<SgtAnimClip>(z)->keyframes + 24, qz_guest_ptr<SgtAnimClip>(z)->keyframes);
  EXPECT_EQ(key(z, 1).q[2], 0x7800);
}

TEST_F(Compressed, StreamRoundTripsThreeKeyframesIn90Bytes) {
  const SgpCompressedCustom custom{{1, 2, 3}, {0.5f, 0.25f, 4}};
  const GuestAddress a = animation({{0, {1, 2, 3, 0x7800}, {4, 5, 6}, 0},
                                    {1, {0x8001, 0, 0x7FFF, 0x6800}, {7, 8, 9}, 0},
                                    {2, {0, 0x7800, 0, 0}, {0xFFFF, 0, 1}, 1}},
                                   custom);
  EXPECT_EQ(qzsg_func_00416df0(a), 90);
  EXPECT_EQ(qzsg_func_003d5710(a), 110);  // the chunk body: 20 bytes of header besides
  const std::vector<uint8_t> bytes = written(a);
  ASSERT_EQ(bytes.size(), 90u);
  const GuestAddress b = qzsg_func_003d51c0(kSgCompressedSchemeId, 3, 0, 2.0f);
  EXPECT_EQ(qzsg_func_00416bc0(qz_h2g(read_stream(bytes)), b), b);
  const SgtAnimClip& cb = *qz_guest_ptr<SgtAnimClip>(b);
  for (uint32_t i = 0; i < 3; ++i) {
    const SgpCompressedKey x = key(a, i), y = key(b, i);
    EXPECT_EQ(y.previous - cb.keyframes, x.previous - qz_guest_ptr<SgtAnimClip>(a)->keyframes) << i;
    EXPECT_EQ(y.time, x.time) << i;
    EXPECT_EQ(std::memcmp(x.q, y.q, 14), 0) << i;
  }
  EXPECT_EQ(std::memcmp(qz_g2h(cb.custom), &custom, sizeof custom), 0);
}

TEST_F(Compressed, ChunkRoundTripsThroughTheToolkit) {
  const GuestAddress a = animation({{0, {0, 0, 0, 0x7800}, {1, 2, 3}, 0}, {1, {0, 0, 0x7800, 0}, {4, 5, 6}, 0}},
                                   {{1, 2, 3}, {4, 5, 6}});
  const std::vector<uint8_t> bytes = chunk_of(a);
  ASSERT_EQ(bytes.size(), 12u + 20 + 2 * 22 + 24);
  GuestAddress b = 0;
  EXPECT_EQ(read_chunk(bytes, &b), bytes.size());
  ASSERT_NE(b, 0u);
  EXPECT_EQ(key(b, 1).q[2], 0x7800);
  EXPECT_EQ(key(b, 1).t[2], 6);
  EXPECT_EQ(qz_guest_ptr<SgpCompressedCustom>(qz_guest_ptr<SgtAnimClip>(b)->custom)->scale[2], 6.0f);
}

TEST_F(Compressed, AnimationsOfManyKeyframesReadThroughTheToolkit) {
  // 22 bytes a keyframe in the stream, 24 in memory: a long animation still fits its chunk.
  std::vector<Key> keys;
  for (uint32_t i = 0; i < 40; ++i) keys.push_back({float(i), {0, 0, 0, 0x7800}, {}, i < 2 ? 0 : i - 2});
  const GuestAddress a = animation(keys, {{0, 0, 0}, {1, 1, 1}});
  GuestAddress b = 0;
  read_chunk(chunk_of(a), &b);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(key(b, 39).time, 39.0f);
  EXPECT_EQ(key(b, 39).previous, qz_guest_ptr<SgtAnimClip>(b)->keyframes + 37 * 24);
}

// A chunk 27 of the scheme around the keyframes' stream: header {version, scheme 2, count, flags,
// duration 3}, keyframes, custom data; optionally a stated count of its own or cut short.
const std::array<float, 6> kChunkCustom = {1, 2, 3, 0.5f, 0.25f, 2};
std::vector<uint8_t> clip_chunk(const StreamKeys& keys, std::optional<uint32_t> count = std::nullopt,
                                std::optional<size_t> cut = std::nullopt) {
  ChunkBuilder b;
  b.begin(27).u32(0x100).u32(2).u32(count.value_or(static_cast<uint32_t>(keys.size()))).u32(0).f32(3.0f);
  b.bytes(stream_keys(keys, kChunkCustom)).end();
  return b.build(cut);
}
const StreamKeys kChunkKeys = {{0, {0, 0, 0, 0x7800, 0x7800, 0, 0}, 0},
                               {0, {0, 0, 0, 0x7800, 0, 0x7800, 0}, 0},
                               {1, {0, 0, 0x76A1, 0x76A1, 0x7C00, 0, 0x8000}, 0},
                               {2, {0, 0, 0, 0x7800, 0, 0, 0x7800}, 50}};

TEST_F(Compressed, Chunk27ReadsTheKeyframesAndCustomDataAndWritesTheSameBytes) {
  const std::vector<uint8_t> golden = clip_chunk(kChunkKeys);
  EXPECT_EQ(golden.size(), 12u + 22 * 4 + 44);
  GuestAddress a = 0;
  EXPECT_EQ(read_chunk(golden, &a), golden.size());  // the stream ends at the sub-chunk's end
  ASSERT_NE(a, 0u);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  EXPECT_EQ(c.keyframe_count, 4);
  // Stored offset 50 reads as 48: keyframe 2.
  EXPECT_EQ(key(a, 3).previous, c.keyframes + 48);
  EXPECT_EQ(key(a, 2).q[2], 0x76A1);
  EXPECT_EQ(key(a, 2).t[2], 0x8000);
  const SgpCompressedCustom& cu = *qz_guest_ptr<SgpCompressedCustom>(c.custom);
  EXPECT_EQ(cu.offset[2], 3.0f);
  EXPECT_EQ(cu.scale[0], 0.5f);
  EXPECT_EQ(qzsg_func_00416df0(a), 22 * 4 + 24);
  EXPECT_EQ(qzsg_func_003d5710(a), 22 * 4 + 44);
  std::vector<uint8_t> want = golden;
  want[12 + 20 + 3 * 22 + 18] = 48;  // the link written is the keyframe's own offset
  EXPECT_EQ(chunk_of(a), want);
  // Through an interpolator: keyframes 0 and 1 start it, both with the custom data applied.
  const GuestAddress interp = func_004b6e10(2, 36);
  ASSERT_NE(interp, 0u);
  ASSERT_EQ(qzsg_func_003d5840(interp, a), 1);
  const float* slot0 = qz_guest_ptr<float>(sg_anim_slot(interp, 0) + 8);
  EXPECT_EQ(slot0[4], qzpc_ee_add(1.0f * 0.5f, 1.0f));  // t 1.0 scaled by 0.5 plus offset 1
}

TEST_F(Compressed, HostileChunk27BodiesReadNoFurtherThanTheirKeyframesAndLeakNothing) {
  GuestAddress a = 0;
  // A previous-keyframe link at the keyframe count: refused, the rest self-linked and harmless.
  StreamKeys bad = kChunkKeys;
  std::get<2>(bad[2]) = 24 * 4;
  read_chunk(clip_chunk(bad), &a);
  ASSERT_NE(a, 0u);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  for (uint32_t j = 2; j < 4; ++j) {
    EXPECT_EQ(key(a, j).previous, c.keyframes + 24 * j);
    EXPECT_EQ(key(a, j).q[3], 0x7800);
  }
  EXPECT_TRUE(arena_intact());
  qzsg_func_003d5750(a);
  // Huge and wrapping counts create nothing; truncated bodies read no more than the stream holds.
  for (uint32_t count : {0x07FFFFFFu, 0xFFFFFFFFu, 0x80000000u, 6u}) {
    const int before = arena_live_with_hint(kSgAnimHint);
    read_chunk(clip_chunk(kChunkKeys, count), &a);
    if (a == 0) {
      EXPECT_EQ(arena_live_with_hint(kSgAnimHint), before) << count;
    }
  }
  for (size_t cut : {size_t{12 + 20 + 5}, size_t{12 + 20 + 22 * 4 + 10}}) {
    EXPECT_LE(read_chunk(clip_chunk(kChunkKeys, std::nullopt, cut), &a), cut);
    EXPECT_TRUE(arena_intact()) << cut;
  }
}

TEST_F(Compressed, PreviousOffsetsRoundDownAndStayInsideTheKeyframes) {
  const std::array<uint16_t, 7> v = {0, 0, 0, 0x7800, 0, 0, 0};
  const std::array<float, 6> custom = {0, 0, 0, 1, 1, 1};
  const struct {
    uint32_t offset;
    bool ok;
    uint32_t index;
  } cases[] = {{0, true, 0}, {50, true, 2}, {71, true, 2}, {72, false, 0}, {0xFFFFFFE8, false, 0}, {96, false, 0}};
  for (const auto& c : cases) {
    const GuestAddress a = qzsg_func_003d51c0(kSgCompressedSchemeId, 3, 0, 1.0f);
    const std::vector<uint8_t> bytes = stream_keys({{0.0f, v, 0}, {1.0f, v, 0}, {2.0f, v, c.offset}}, custom);
    const GuestAddress r = qzsg_func_00416bc0(qz_h2g(read_stream(bytes)), a);
    const GuestAddress keys = qz_guest_ptr<SgtAnimClip>(a)->keyframes;
    EXPECT_EQ(r, c.ok ? a : 0u) << c.offset;
    // A refused keyframe is left linked to itself.
    EXPECT_EQ(key(a, 2).previous, c.ok ? keys + 24 * c.index : keys + 48) << c.offset;
  }
}

TEST_F(Compressed, ShortReadsFailAndLeaveTheRestHarmless) {
  const std::array<uint16_t, 7> v = {1, 2, 3, 0x7800, 4, 5, 6};
  const std::vector<uint8_t> whole = stream_keys({{0.0f, v, 0}, {1.0f, v, 0}}, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(whole.size(), 68u);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    const GuestAddress a = qzsg_func_003d51c0(kSgCompressedSchemeId, 2, 0, 1.0f);
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(qzsg_func_00416bc0(qz_h2g(read_stream(bytes)), a), 0u) << cut;
    const GuestAddress keys = qz_guest_ptr<SgtAnimClip>(a)->keyframes;
    const uint32_t complete = static_cast<uint32_t>(cut / 22 < 2 ? cut / 22 : 2);
    for (uint32_t i = complete; i < 2; ++i) {
      EXPECT_EQ(key(a, i).previous, keys + 24 * i) << cut;
      EXPECT_EQ(key(a, i).q[3], 0x7800) << cut;
      EXPECT_EQ(key(a, i).t[0], 0) << cut;
    }
  }
}

TEST_F(Compressed, RegistersOnceWithItsRecord) {
  const GuestAddress e = qzsg_func_003d5130(kSgCompressedSchemeId);
  ASSERT_NE(e, 0u);
  const SgtAnimScheme& s = *qz_guest_ptr<SgtAnimScheme>(e);
  EXPECT_EQ(s.slot_size, 36);
  EXPECT_EQ(s.keyframe_size, 24);
  EXPECT_EQ(s.custom_size, 24);
  for (GuestAddress cb : {s.apply, s.blend, s.interpolate, s.add, s.auxiliary, s.stream_read, s.stream_write,
                          s.stream_size})
    EXPECT_NE(cb, 0u);
  EXPECT_EQ(arena_live_with_hint(kSgAnimHint), 0);  // the registration keeps no block
  // A second registration is refused (the id is taken), as is one into a full list.
  EXPECT_EQ(qzsg_func_00417470(), 0);
  EXPECT_TRUE(error_is(take_error(), kSgAnimPluginId, kSgAnimErrDuplicate));
  for (int32_t id = 100; qz_guest_read32(kSgAnimSchemeCount) < kSgAnimMaxSchemes; ++id)
    ASSERT_EQ(register_scheme(scheme(id)), 1);
  qz_guest_write32(kSgAnimSchemeCount, 0);
  for (int32_t id = 100; qz_guest_read32(kSgAnimSchemeCount) < kSgAnimMaxSchemes; ++id)
    ASSERT_EQ(register_scheme(scheme(id)), 1);
  EXPECT_EQ(qzsg_func_00417470(), 0);
  EXPECT_TRUE(error_is(take_error(), kSgAnimPluginId, kSgAnimErrFull));
}

}  // namespace
