// The game's keyframe scheme: registration, interpolation, blend, compose, delta, matrices and the
// keyframe stream with its hostile links.
#include "Graphics/Model/mdl_prim_interp.h"

#include "model_fixture.h"
#include "platform/guestlib/fmath.h"
#include "sg/sg_anim.h"
#include "sg/sg_base.h"

namespace mdltest {
namespace {

// Builds single keys and whole clips of the 52-byte keyframe scheme in guest memory. The functions
// under test work on guest addresses, and some of them change their inputs, so the tests copy a
// key out again after each call.
class PrimInterp : public Models {
 protected:
  // Quaternions are given as x, y, z, w, so {0, 0, 0, 1} is no rotation. The link to the previous
  // key stays 0, since the functions on single keys are tested without a clip.
  static GuestAddress key(float time, std::array<float, 4> q, std::array<float, 3> t = {0, 0, 0},
                          std::array<float, 3> s = {1, 1, 1}, float weight = 1.0f) {
    const GuestAddress a = block(sizeof(MdlPrimKey));
    MdlPrimKey k{};
    k.time = time;
    std::memcpy(k.q, q.data(), 16);
    std::memcpy(k.t, t.data(), 12);
    std::memcpy(k.s, s.data(), 12);
    k.weight = weight;
    std::memcpy(qz_g2h(a), &k, sizeof k);
    return a;
  }
  // Returns a copy, so a key read before a call does not show what the call changed.
  static MdlPrimKey at(GuestAddress a) {
    MdlPrimKey k;
    std::memcpy(&k, qz_g2h(a), sizeof k);
    return k;
  }
  // An animation record over n keyframes of this scheme.
  static GuestAddress clip(int32_t n) {
    // The keyframes lie directly behind the clip record in the same block, and the record's
    // keyframe pointer leads there.
    const GuestAddress c = block(sizeof(SgtAnimClip) + kMdlPrimKeySize * static_cast<uint32_t>(n));
    *qz_guest_ptr<SgtAnimClip>(c) = {0, n, 0, 1.0f, c + static_cast<uint32_t>(sizeof(SgtAnimClip)), 0};
    return c;
  }
  static GuestAddress keyframe(GuestAddress clip, uint32_t i) {
    return qz_guest_ptr<SgtAnimClip>(clip)->keyframes + kMdlPrimKeySize * i;
  }
  // Closing the stream is what hands over the memory's start and length, so w must not be used
  // afterwards.
  static std::vector<uint8_t> bytes_of(SgStream* w) {
    SgMemory m{};
    qzsg_SgStreamClose(w, &m);
    const auto* p = static_cast<const uint8_t*>(qz_g2h(m.start));
    return std::vector<uint8_t>(p, p + m.length);
  }
};

// Since a quaternion holds half the turn, {0, kS45, 0, kS45} is a quarter turn about y.
const float kS45 = from_bits(0x3F3504F3);  // sin 45° = cos 45°

TEST_F(PrimInterp, RegistersItsSchemeOnceWithTheEngine) {
  ASSERT_EQ(PrimInterpRegister(), 1);
  const SgtAnimScheme& s = *qz_guest_ptr<SgtAnimScheme>(kSgAnimSchemeTable);
  EXPECT_EQ(static_cast<uint32_t>(s.id), 0x44A07195u);
  EXPECT_EQ(s.slot_size, 52);
  EXPECT_EQ(s.keyframe_size, 52);
  // The table stores handles and not host pointers. The signature string has to match the one used
  // at registration for the handles to compare equal.
  EXPECT_EQ(s.apply, sg_host_fn(PrimInterpToMatrix, "vii"));
  EXPECT_EQ(s.interpolate, sg_host_fn(PrimInterpByTime, "viiix"));
  EXPECT_EQ(s.stream_read, sg_host_fn(PrimDeserializeEntries, "iii"));
  EXPECT_EQ(s.custom_size, 0);
  EXPECT_NE(s.add, 0u);
  EXPECT_EQ(func_004b67b0(static_cast<int32_t>(kMdlPrimSchemeId)), kSgAnimSchemeTable);
  // The id is taken: a second registration is refused.
  EXPECT_EQ(PrimInterpRegister(), 0);
  // The refused second call must leave the count at 1.
  EXPECT_EQ(qz_guest_read32(kSgAnimSchemeCount), 1u);
}

TEST_F(PrimInterp, RotationsApartMoveTheTranslationByTheSphericalWeight) {
  const GuestAddress a = key(10.0f, {0, 0, 0, 1}, {0, 0, 0});
  const GuestAddress b = key(20.0f, {0, kS45, 0, kS45}, {1, 0, 0});
  const GuestAddress out = block(sizeof(MdlPrimKey));
  PrimInterpByTime(out, a, b, 15.0f);
  const MdlPrimKey o = at(out);
  // t = 0.5, θ = 45°: the weight is sin 22.5° / sin 45°, not t.
  EXPECT_NEAR(o.t[0], 0.5412f, 1e-4f);
  EXPECT_NE(o.t[0], 0.5f);
  // Formed as sin(tθ) / sin θ with the guest library's sine and arc cosine and the console divide.
  const float theta = func_0052abd8(kS45);
  EXPECT_EQ(bits(o.t[0]), bits(qzpc_ee_div(func_0052e878(0.5f * theta), func_0052e878(theta))));
  EXPECT_NEAR(o.q[1], 0.3827f, 1e-4f);  // sin 22.5°
  EXPECT_NEAR(o.q[3], 0.9239f, 1e-4f);  // cos 22.5°
}

TEST_F(PrimInterp, LayerWeightsMultiplyAtAnyTime) {
  // Both ends and a time between them give 0.5 × 0.5 = 0.25. An interpolated weight would have
  // stayed at 0.5.
  for (float time : {10.0f, 12.5f, 20.0f}) {
    const GuestAddress a = key(10.0f, {0, 0, 0, 1}, {}, {1, 1, 1}, 0.5f);
    const GuestAddress b = key(20.0f, {0, 0, 0, 1}, {}, {1, 1, 1}, 0.5f);
    const GuestAddress out = block(sizeof(MdlPrimKey));
    PrimInterpByTime(out, a, b, time);
    EXPECT_EQ(at(out).weight, 0.25f) << time;
  }
}

TEST_F(PrimInterp, OppositeQuaternionsNegateFrameBInPlaceAndBlendLinearly) {
  const GuestAddress a = key(0.0f, {0, 0, kS45, kS45}, {0, 0, 0}, {1, 1, 1});
  // This rotation is the exact negative of a's, which stands for the same turn but has a dot
  // product of -1. Flipping the sign makes the two equal, so the angle is zero and the linear
  // weight is used in place of a division by its sine.
  const GuestAddress b = key(1.0f, {0, 0, -kS45, -kS45}, {2, 4, 0}, {3, 1, 1});
  const GuestAddress out = block(sizeof(MdlPrimKey));
  // Zeroed first, so that the fields the function leaves alone can be told apart from written
  // ones.
  std::memset(qz_g2h(out), 0, sizeof(MdlPrimKey));
  PrimInterpSlerp(out, a, b, 0.25f);
  // The sign change goes into the caller's own frame b and not into a copy, so b differs after the
  // call.
  EXPECT_EQ(bits(at(b).q[2]), bits(kS45));
  EXPECT_EQ(bits(at(b).q[3]), bits(kS45));
  EXPECT_EQ(bits(at(b).q[0]), 0x80000000u);  // the sign bit of +0 flipped
  const MdlPrimKey o = at(out);
  EXPECT_EQ(o.t[0], 0.5f);  // linear weight 0.25
  EXPECT_EQ(o.t[1], 1.0f);
  EXPECT_EQ(o.s[0], 1.5f);
  EXPECT_EQ(bits(o.q[3]), bits(qzpc_ee_add(kS45 * 0.75f, kS45 * 0.25f)));
  // Time and layer weight of the output are not written.
  EXPECT_EQ(o.time, 0.0f);
  EXPECT_EQ(o.weight, 0.0f);
}

TEST_F(PrimInterp, ComposeMultipliesQuaternionsAndAddsTranslationAndScale) {
  const GuestAddress a = key(5.0f, {0, 0, 0, 1}, {1, 2, 3}, {1, 1, 1}, 0.5f);
  const GuestAddress b = key(6.0f, {0, kS45, 0, kS45}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, 0.25f);
  // The output starts with a time and weight of its own, which differ from both inputs, to show
  // that composing keeps them.
  const GuestAddress out = key(7.0f, {0, 0, 0, 0}, {}, {}, 0.75f);
  // No rotation times b leaves b's quaternion. Translation and scale are added, so z is 3 + 1 = 4
  // and the x scale is 1 + 0.5 = 1.5.
  PrimInterpCompose(out, a, b);
  const MdlPrimKey o = at(out);
  EXPECT_EQ(bits(o.q[1]), bits(kS45));
  EXPECT_EQ(bits(o.q[3]), bits(kS45));
  EXPECT_EQ(o.q[0], 0.0f);
  EXPECT_EQ(o.t[2], 4.0f);
  EXPECT_EQ(o.s[0], 1.5f);
  EXPECT_EQ(o.time, 7.0f);
  EXPECT_EQ(o.weight, 0.75f);
  // Two quarter turns about y make a half turn.
  PrimInterpCompose(out, b, b);
  EXPECT_NEAR(at(out).q[1], 1.0f, 1e-6f);
  EXPECT_NEAR(at(out).q[3], 0.0f, 1e-6f);
}

TEST_F(PrimInterp, DeltaAgainstAZeroStartQuaternionGivesAZeroQuaternion) {
  const GuestAddress f = key(1.0f, {0, kS45, 0, kS45}, {3, 3, 3}, {2, 2, 2});
  const GuestAddress start = key(0.0f, {0, 0, 0, 0}, {1, 2, 3}, {1, 1, 1});
  // The first key is both input and output: it loses the start key's translation and scale by
  // subtraction, 3 - 1 = 2 and 2 - 1 = 1, and keeps its time. A zero quaternion has no inverse,
  // and the result must be zeros and not NaN.
  PrimInterpDelta(f, start);
  const MdlPrimKey o = at(f);
  for (float c : o.q) EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(o.t[0], 2.0f);
  EXPECT_EQ(o.t[2], 0.0f);
  EXPECT_EQ(o.s[1], 1.0f);
  EXPECT_EQ(o.time, 1.0f);
  // Against itself a unit rotation leaves the identity.
  const GuestAddress g = key(1.0f, {0, kS45, 0, kS45});
  PrimInterpDelta(g, key(0.0f, {0, kS45, 0, kS45}));
  EXPECT_NEAR(at(g).q[3], 1.0f, 1e-6f);
  EXPECT_NEAR(at(g).q[1], 0.0f, 1e-6f);
}

TEST_F(PrimInterp, TheMatrixIsScaleThenRotationWithTheTranslation) {
  const GuestAddress f = key(0.0f, {0, kS45, 0, kS45}, {5, 6, 7}, {2, 3, 4});
  const GuestAddress m = block(sizeof(SgMatrix));
  std::memset(qz_g2h(m), 0, sizeof(SgMatrix));
  PrimInterpToMatrix(m, f);
  const SgMatrix& r = *qz_guest_ptr<SgMatrix>(m);
  // A quarter turn about y takes x to -z: the scaled right row is (0, 0, -2).
  EXPECT_NEAR(r.right.z, -2.0f, 1e-6f);
  EXPECT_NEAR(r.right.x, 0.0f, 1e-6f);
  EXPECT_NEAR(r.up.y, 3.0f, 1e-6f);
  // The z axis turns to +x and carries its own scale of 4. If the scale came after the rotation,
  // this element would have x's factor 2.
  EXPECT_NEAR(r.at.x, 4.0f, 1e-6f);
  EXPECT_EQ(r.pos.x, 5.0f);
  EXPECT_EQ(r.pos.z, 7.0f);
  EXPECT_EQ(r.flags & kMatrixFlagIdentity, 0u);
}

TEST_F(PrimInterp, ThreeKeyframesStreamAs156BytesAndReadBackEqual) {
  const GuestAddress c = clip(3);
  for (uint32_t i = 0; i < 3; ++i) {
    MdlPrimKey k{};
    // Keyframe 2 links to keyframe 1, and the first two link to keyframe 0. The links are guest
    // addresses while in memory.
    k.previous = keyframe(c, i == 2 ? 1 : 0);
    k.time = float(i);
    k.q[3] = 1.0f;
    k.t[0] = 0.5f * float(i);
    k.s[1] = 2.0f;
    k.weight = 0.125f;
    std::memcpy(qz_g2h(keyframe(c, i)), &k, sizeof k);
  }
  EXPECT_EQ(LAB_0035a850(c), 156);
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  ASSERT_EQ(PrimSerializeEntries(c, qz_h2g(w)), 1);
  const std::vector<uint8_t> bytes = bytes_of(w);
  ASSERT_EQ(bytes.size(), 156u);
  // The link of keyframe 2 is the byte offset of keyframe 1.
  uint32_t link;
  // In the stream the link is the last word of each 52-byte entry, at byte 48, while in memory it
  // is the first word of the keyframe.
  std::memcpy(&link, bytes.data() + 2 * 52 + 48, 4);
  EXPECT_EQ(link, 52u);
  const GuestAddress back = clip(3);
  SgStream* r = read_stream(bytes);
  ASSERT_EQ(PrimDeserializeEntries(qz_h2g(r), back), back);
  qzsg_SgStreamClose(r, nullptr);
  for (uint32_t i = 0; i < 3; ++i) {
    // Skips the link in the first 4 bytes, because the two clips lie at different addresses. The
    // other 48 bytes must match exactly.
    EXPECT_EQ(std::memcmp(qz_g2h(keyframe(c, i) + 4), qz_g2h(keyframe(back, i) + 4), 48), 0) << i;
    // The offsets have to be turned back into addresses inside the new clip, not the one that was
    // written.
    EXPECT_EQ(qz_guest_read32(keyframe(back, i)), keyframe(back, i == 2 ? 1 : 0)) << i;
  }
}

// Links from a file: each must be a keyframe offset of an earlier keyframe (keyframe 0: itself).
TEST_F(PrimInterp, HostileLinksAndShortStreamsAreRefusedAndLeaveHarmlessKeyframes) {
  struct Case {
    const char* what;
    uint32_t link_of_2;
    size_t cut;  // bytes kept, 0: all
  };
  // In a three-key clip 156 is 3 × 52, the first byte past the array, and 104 is keyframe 2
  // itself. 0xFFFFFF30 read as a signed number is -208, exactly four keyframes before the array.
  // The short stream has a good link but ends 6 bytes early.
  const Case cases[] = {{"not a multiple of 52", 50, 0}, {"past the array", 156, 0},  {"a later keyframe", 104, 0},
                        {"itself", 104, 0},              {"far away", 0xFFFFFF30, 0}, {"a short stream", 52, 150}};
  for (const Case& k : cases) {
    std::vector<uint8_t> bytes(156, 0);
    for (uint32_t i = 0; i < 3; ++i) {
      // Only keyframe 2 carries the link under test; the others hold 0, which is valid for both.
      const uint32_t link = i == 2 ? k.link_of_2 : 0;
      std::memcpy(bytes.data() + 52 * i + 48, &link, 4);
    }
    if (k.cut) bytes.resize(k.cut);
    const GuestAddress c = clip(3);
    SgStream* r = read_stream(bytes);
    EXPECT_EQ(PrimDeserializeEntries(qz_h2g(r), c), 0u) << k.what;
    qzsg_SgStreamClose(r, nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
      const GuestAddress p = qz_guest_read32(keyframe(c, i));
      // Even after a refusal each link must point at its own keyframe or an earlier one of this
      // clip, so that following it never leaves the array.
      EXPECT_TRUE(p >= keyframe(c, 0) && p <= keyframe(c, i)) << k.what << " " << i;
    }
    // The stream held only zeros for the rotation, so this 1 must come from the reader, which
    // leaves an identity rotation behind.
    EXPECT_EQ(at(keyframe(c, 2)).q[3], 1.0f) << k.what;
  }
  // A link to an earlier keyframe that is not the first is good.
  std::vector<uint8_t> good(156, 0);
  const uint32_t one = 52;
  std::memcpy(good.data() + 2 * 52 + 48, &one, 4);
  const GuestAddress c = clip(3);
  SgStream* r = read_stream(good);
  EXPECT_EQ(PrimDeserializeEntries(qz_h2g(r), c), c);
  qzsg_SgStreamClose(r, nullptr);
}

}  // namespace
}  // namespace mdltest
