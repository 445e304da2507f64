// UV animation: the material chunk (mask, names, placeholders), the schemes' interpolation with
// the shorter arc, application into the channel matrices, channel-matrix creation and dropping,
// references, the reciprocal multiply, the material copy, the keyframe stream and the
// dictionary chunk 43, and hostile material chunks and dictionaries.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_geomanim.h"
#include "sg/sg_uvanim.h"
#include "sg_fx_skin_fixture.h"

namespace {

using namespace sgtest;

constexpr int32_t kLinearId = 0x135A, kParametricId = 0x135B;

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 are equal as floats but
// differ here, and a NaN can be matched.
uint32_t fbits(float f) { return qzpc_ee_bits(f); }

// Each test runs against a freshly planted plugin state. attach_more writes the guest data and
// attaches the plugin, SetUp opens it and takes two 64-byte scratch blocks, and TearDown closes it
// before the base fixture goes. name_ and map_ are shared by all calls of name() and anim(), so
// their contents last only until the next call.
class UVAnim : public FxSkin {
 protected:
  void attach_more() override {
    // The executable's data: the two scheme records, the kind's first words, pivots and axes.
    *qz_guest_ptr<SgtAnimScheme>(kSgUVAnimLinearScheme) = SgtAnimScheme{kLinearId, 32, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    *qz_guest_ptr<SgtAnimScheme>(kSgUVAnimParametricScheme) =
        SgtAnimScheme{kParametricId, 32, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    *qz_guest_ptr<SgtAnimDictKind>(kSgUVAnimDictKind) = SgtAnimDictKind{0, 0x135, 27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    set_vec(kSgUVAnimPivotA, 0, 0, 0);
    set_vec(kSgUVAnimPivotB, 0, 0, 0);
    // The apply axis points opposite to the from-matrix axis set next. The parametric apply test
    // relies on this sign: the same quarter turn gives right.y = -1 through the material and +1
    // through the direct apply.
    set_vec(kSgUVAnimApplyAxis, 0, 0, -1);
    set_vec(kSgUVAnimFromMatrixAxis, 0, 0, 1);
    qz_guest_write32(kSgUVAnimEntriesPerBlock, 8);
    qz_guest_write32(kSgUVAnimBlocksAtOnce, 1);
    qz_guest_write32(kSgUVAnimFreeListWord, 0);
    // Counting starts from zero, so after the single UVAnimOpen in SetUp the count is 1, which the
    // open test checks. A test that closes the plugin itself has to open it again before TearDown
    // closes it.
    qz_guest_write32(kSgUVAnimOpenCount, 0);
    ASSERT_EQ(qzsg_SgpUVAnimPluginAttach(), 1);
    ASSERT_EQ(qzsg_func_0039b380(), 1);
  }
  void SetUp() override {
    FxSkin::SetUp();
    ASSERT_NE(UVAnimOpen(globals(), 0, 0), nullptr);
    name_ = block(64);
    map_ = block(64);
  }
  void TearDown() override {
    UVAnimClose(globals(), 0, 0);
    FxSkin::TearDown();
  }
  static void destroy(GuestAddress m) { qzsg_SgpMaterialDestroy(qz_guest_ptr<SgpMaterial>(m)); }
  static void set_vec(GuestAddress a, float x, float y, float z) { *qz_guest_ptr<SgV3d>(a) = SgV3d{x, y, z}; }
  // The text goes into the shared 64-byte block without a length check, so it may have at most 63
  // characters. The returned address is the same for all calls, and a later call replaces the
  // text.
  GuestAddress name(const char* s) {
    std::strcpy(static_cast<char*>(qz_g2h(name_)), s);
    return name_;
  }
  // A linear (or parametric) animation of one keyframe pair per node, values v0 then v1.
  GuestAddress anim(const char* n, std::vector<uint32_t> channels, bool parametric = false,
                    std::array<float, 6> v0 = {1, 0, 0, 1, 0, 0}, std::array<float, 6> v1 = {1, 0, 0, 1, 0, 0}) {
    // One channel word per node goes into map_, whose 64 bytes have room for 16. Each node gets
    // two keyframes, so the clip is created with 2 * nodes of them and a duration of 1.0.
    const int32_t nodes = static_cast<int32_t>(channels.size());
    if (nodes) std::memcpy(qz_g2h(map_), channels.data(), 4 * channels.size());
    const GuestAddress a = qzsg_func_003d7b40(name(n), nodes, 2 * nodes, map_, parametric ? 1 : 0, 1.0f);
    if (!a) return 0;
    const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
    // Keyframes lie in time order: first all nodes at time 0, then all nodes at time 1. Each later
    // keyframe links to the same node's earlier one. With two nodes, keyframe 3 at byte 96 links
    // to keyframe 1 at byte 32, and keyframes 0 and 1 have no link.
    for (int32_t i = 0; i < 2 * nodes; ++i) {
      UVAnimKey* k = qz_guest_ptr<UVAnimKey>(c.keyframes + 32u * i);
      k->previous = i < nodes ? 0 : c.keyframes + 32u * (i - nodes);
      k->time = i < nodes ? 0.0f : 1.0f;
      std::memcpy(k->k, (i < nodes ? v0 : v1).data(), 24);
    }
    return a;
  }
  static UVAnimMaterialData& data(GuestAddress m) { return *qz_guest_ptr<UVAnimMaterialData>(sg_uvanim_data(m)); }
  // The name, channel map and reference count are kept in an entry beside the clip, reached
  // through its custom word. The reference is valid only until the last release of the animation.
  static UVAnimCustomData& custom(GuestAddress a) {
    return *qz_guest_ptr<UVAnimCustomData>(qz_guest_ptr<SgtAnimClip>(a)->custom);
  }
  // Counts the custom entries still in use. Each animation holds one, so a result of 0 at the end
  // of a test shows that all references, from creation, slots and dictionaries, were given back.
  static int used_custom() { return used(kSgUVAnimFreeListWord); }
  static SgMatrix& mat(GuestAddress m) { return *qz_guest_ptr<SgMatrix>(m); }
  // Calls the material read callback directly on the body, without a whole material stream around
  // it. The callback takes the plugin data as an offset from the material, hence the subtraction.
  // Tests pass extra so that a reader running beyond the body shows up in end.
  SgStream* read_uv(GuestAddress m, const std::vector<uint8_t>& body, uint64_t* end = nullptr, size_t extra = 0) {
    return read_body(
        body, [&](SgStream* s, int32_t n) { return qzsg_func_003d77f0(s, n, qz_g2h(m), sg_uvanim_data(m) - m, 48); },
        end, extra);
  }
  std::vector<uint8_t> write_uv(GuestAddress m) {
    return write_body([&](SgStream* w) { return qzsg_func_003d75b0(w, 0, qz_g2h(m), sg_uvanim_data(m) - m, 48); });
  }
  // A name takes a fixed field of 32 bytes padded with zeros. Longer text is cut at 32, and a text
  // of exactly 32 characters leaves no terminating NUL.
  static std::vector<uint8_t> name_bytes(const std::string& n) {
    std::vector<uint8_t> b(32, 0);
    std::memcpy(b.data(), n.data(), n.size() < 32 ? n.size() : 32);
    return b;
  }
  // Builds the body of one material: the mask word, then one 32-byte name for each set bit, lowest
  // slot first. The count of names is not checked against the mask, so the caller must keep them
  // in step.
  static std::vector<uint8_t> material_chunk(uint32_t mask, const std::vector<std::string>& names) {
    ChunkBuilder b;
    b.begin(1).u32(mask);
    for (const std::string& n : names) b.bytes(name_bytes(n));
    return b.end().build();
  }
  QzpcEeFloatModeScope mode_;
  GuestAddress name_ = 0, map_ = 0;
};

TEST_F(UVAnim, AMaskOf0x81WritesTwoNamesInSlotOrderIn80Bytes) {
  const GuestAddress m = material();
  // The second call overwrites the scratch name and map used by the first. The names compared
  // below can therefore both be right only if creation took copies. Slot 7 is also filled before
  // slot 0, so the written order cannot come from the order of attaching.
  const GuestAddress a7 = anim("seventh", {0}), a0 = anim("first", {1});
  ASSERT_EQ(qzsg_func_003d8070(m, a7, 7), m);
  ASSERT_EQ(qzsg_func_003d8070(m, a0, 0), m);
  // The size is 12 bytes of chunk header, 4 of mask and 2 x 32 of names: 80.
  EXPECT_EQ(UVAnimSize(qz_g2h(m), sg_uvanim_data(m) - m, 48), 80);
  const auto bytes = write_uv(m);
  ASSERT_EQ(bytes.size(), 80u);
  EXPECT_EQ(bytes, material_chunk(0x81, {"first", "seventh"}));
  EXPECT_EQ(qzsg_func_003d8150(m), 1);
  // Both animations: the creation's reference and the slot's.
  EXPECT_EQ(custom(a0).refs, 2);
  // This gives back only the creation's references. The slots still hold the animations, which go
  // when the material is destroyed, and used_custom() then falls to 0.
  qzsg_func_003d7c50(a0);
  qzsg_func_003d7c50(a7);
  destroy(m);
  EXPECT_EQ(used_custom(), 0);
}

TEST_F(UVAnim, ANameNotInTheCurrentDictionaryReadsAsAnIdentityPlaceholder) {
  const GuestAddress m = material();
  // The effect is set first because the check at the end of the test reads the base and dual
  // matrices back through the material effect, not only through the plugin data.
  ASSERT_NE(func_00468ea0(m, kSgMatFXUvTransform), 0u);
  uint64_t end = 0;
  const auto body = material_chunk(1, {"missing"});
  ASSERT_NE(read_uv(m, body, &end, 8), nullptr);
  EXPECT_EQ(end, body.size());
  const GuestAddress i = qzsg_func_003d8130(m, 0);
  ASSERT_NE(i, 0u);
  const GuestAddress a = qz_guest_ptr<SgtAnimInterpolator>(i)->current_animation;
  EXPECT_STREQ(custom(a).name, "missing");
  const UVAnimKey& slot = *qz_guest_ptr<UVAnimKey>(sg_anim_slot(i, 0));
  const float want[6] = {1, 0, 0, 1, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(fbits(slot.k[k]), fbits(want[k])) << k;
  ASSERT_NE(data(m).matrix[0], 0u);
  // The placeholder drives channel 0 alone, so the second channel gets no matrix and the dual
  // address read below is 0.
  EXPECT_EQ(data(m).matrix[1], 0u);
  EXPECT_EQ(func_004b9370(m), m);
  const SgMatrix& c0 = mat(data(m).matrix[0]);
  EXPECT_EQ(c0.right.x, 1.0f);
  EXPECT_EQ(c0.right.y, 0.0f);
  EXPECT_EQ(c0.up.y, 1.0f);
  EXPECT_EQ(c0.pos.x, 0.0f);
  // Both start at 1, which is neither 0 nor a matrix address, so the check of dual against 0
  // proves that the call wrote it.
  GuestAddress base = 1, dual = 1;
  ASSERT_EQ(qzsg_func_0039a760(m, &base, &dual), m);
  EXPECT_EQ(base, data(m).matrix[0]);
  EXPECT_EQ(dual, 0u);
  destroy(m);
  EXPECT_EQ(used_custom(), 0);
}

TEST_F(UVAnim, TheGameEntriesReadASlotAndAddAReferenceAtTheirGuestAddresses) {
  // These calls go through the guest address table and not the C++ names. In the signature strings
  // the first letter is the result and the others are the arguments: "iii" takes two, "ii" takes
  // one.
  const auto slot = qz_fn_call_target<GuestAddress(GuestAddress, int32_t)>(0x4B97B0, qz_fn_sig_parse("iii"));
  const auto add_ref = qz_fn_call_target<GuestAddress(GuestAddress)>(0x4B9350, qz_fn_sig_parse("ii"));
  const GuestAddress m = material();
  ASSERT_NE(func_00468ea0(m, kSgMatFXUvTransform), 0u);
  uint64_t end = 0;
  ASSERT_NE(read_uv(m, material_chunk(1, {"missing"}), &end, 8), nullptr);
  const GuestAddress i = slot(m, 0);
  ASSERT_NE(i, 0u);
  EXPECT_EQ(i, qzsg_func_003d8130(m, 0));
  EXPECT_EQ(slot(m, 1), 0u);
  destroy(m);
  const GuestAddress a = anim("g", {0});
  EXPECT_EQ(add_ref(a), a);
  EXPECT_EQ(custom(a).refs, 2);
  // The count is 2 here, from creation and add_ref. The first release brings it to 1 and the
  // second frees the animation, though both return 1.
  EXPECT_EQ(func_004b92d0(a), 1);
  EXPECT_EQ(func_004b92d0(a), 1);
  EXPECT_EQ(used_custom(), 0);
}

TEST_F(UVAnim, AMaterialReadTakesTheDictionarysAnimationByName) {
  // A dictionary chunk 43 body: the structure chunk with the count, then one animation chunk.
  const GuestAddress a = anim("water", {0}, false, {1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0.5f, 0});
  auto* w = writer();
  ASSERT_EQ(qzsg_func_003d5600(a, qz_h2g(w)), 1);
  const auto animChunk = bytes_of(w);
  // The source animation is released before the dictionary is read, so the "water" found later can
  // only be the one the dictionary read made.
  qzsg_func_003d7c50(a);
  ChunkBuilder dict;
  dict.begin(1).u32(1).end().bytes(animChunk);
  SgStream* s = read_stream(dict.build());
  const GuestAddress d = sg_anim_dict_read(kSgUVAnimDictKind, s);
  qzsg_SgStreamClose(s, nullptr);
  ASSERT_NE(d, 0u);
  // The material read looks names up in the kind's current dictionary, so this has to come before
  // read_uv. Without it "water" would become a placeholder and the comparison with found would
  // fail.
  sg_anim_dict_make_current(kSgUVAnimDictKind, d);
  const GuestAddress found = func_004b77f0(d, name("water"));
  ASSERT_NE(found, 0u);
  EXPECT_EQ(custom(found).refs, 1);  // the dictionary's
  const GuestAddress m = material();
  ASSERT_NE(read_uv(m, material_chunk(1, {"water"})), nullptr);
  EXPECT_EQ(qz_guest_ptr<SgtAnimInterpolator>(qzsg_func_003d8130(m, 0))->current_animation, found);
  EXPECT_EQ(custom(found).refs, 2);
  destroy(m);
  EXPECT_EQ(custom(found).refs, 1);
  // A name the current dictionary lacks gets a placeholder of its own.
  const GuestAddress other = material();
  // Mask 2 has only bit 1 set, so the one name in the chunk belongs to slot 1, and the
  // interpolator is fetched from there.
  ASSERT_NE(read_uv(other, material_chunk(2, {"lava"})), nullptr);
  const GuestAddress p = qz_guest_ptr<SgtAnimInterpolator>(qzsg_func_003d8130(other, 1))->current_animation;
  EXPECT_NE(p, found);
  EXPECT_STREQ(custom(p).name, "lava");
  EXPECT_EQ(qz_guest_ptr<UVAnimKey>(sg_anim_slot(qzsg_func_003d8130(other, 1), 0))->k[0], 1.0f);
  destroy(other);
  func_004b78b0(d);
  EXPECT_EQ(used_custom(), 0);
}

// From 3 to -3 the plain difference is -6; adding a full turn makes it about 0.2832, and half of
// that added to 3 gives pi, 0x40490FDB. The opposite direction gives -pi, so the result stays near
// the starting angle and is not brought back to one fixed sign.
TEST_F(UVAnim, ParametricAnglesInterpolateAlongTheShorterArc) {
  struct Case {
    float from, to, time;
    uint32_t angle;
  };
  const Case cases[] = {
      {3.0f, -3.0f, 0.5f, 0x40490FDB},   // d wraps to 0x3E90FDB0: through pi
      {-3.0f, 3.0f, 0.5f, 0xC0490FDB},
      {0.0f, 1.0f, 0.5f, 0x3F000000},    // no wrap
      {1.0f, 2.0f, 0.25f, 0x3FA00000},
  };
  // Three keyframes of 32 bytes: the two inputs and the output slot. The output is filled with
  // marker values first, so that a write to its header would be seen.
  const GuestAddress keys = block(96);
  for (const Case& c : cases) {
    UVAnimKey* k = qz_guest_ptr<UVAnimKey>(keys);
    k[0] = UVAnimKey{0, 0.0f, {c.from, 1, 2, 3, 4, 5}};
    k[1] = UVAnimKey{0, 1.0f, {c.to, 3, 2, 1, 0, -1}};
    k[2] = UVAnimKey{0xAAAA, 7.0f, {}};
    func_004b83d0(keys + 64, keys, keys + 32, c.time);
    EXPECT_EQ(fbits(k[2].k[0]), c.angle) << c.from << " " << c.to;
    EXPECT_EQ(k[2].previous, 0xAAAAu);  // the slot's header is not touched
    EXPECT_EQ(k[2].k[1], 1.0f + 2.0f * c.time);
    // The linear scheme goes the long way.
    func_004b7fd0(keys + 64, keys, keys + 32, c.time);
    // For 3 to -3 at 0.5 this gives 0, where the parametric scheme gave pi. The linear scheme
    // treats the first value as a plain matrix element, for which wrapping would be wrong.
    EXPECT_EQ(k[2].k[0], c.from + (c.to - c.from) * c.time);
  }
  // The blend wraps the same way.
  UVAnimKey* k = qz_guest_ptr<UVAnimKey>(keys);
  // After the loop the output slot still holds 1.25 from the last linear case, so the check below
  // cannot pass on an old result.
  k[0].k[0] = 3.0f;
  k[1].k[0] = -3.0f;
  func_004b8500(keys + 64, keys, keys + 32, 0.5f);
  EXPECT_EQ(fbits(k[2].k[0]), 0x40490FDBu);
}

TEST_F(UVAnim, TheLinearAddMultipliesAndTheReciprocalUndoesIt) {
  const GuestAddress keys = block(96);
  UVAnimKey* k = qz_guest_ptr<UVAnimKey>(keys);
  k[0] = UVAnimKey{0, 0, {2, 0, 0, 4, 1, 2}};
  k[1] = UVAnimKey{0, 0, {1, 3, 5, 1, 10, 20}};
  // The 2x2 parts are multiplied with the first operand on the left: rows (2, 0) and (0, 4) times
  // (1, 3) and (5, 1) give (2, 6) and (20, 4). The other order would give (2, 12) and (10, 4). The
  // offsets are only added: 1 + 10 and 2 + 20.
  SgpUVAnimLinearKeyFrameAdd(keys + 64, keys, keys + 32);
  const float added[6] = {2, 6, 20, 4, 11, 22};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(k[2].k[i], added[i]) << i;
  func_004b8120(keys + 64, keys);  // inverse of {2, 0, 0, 4} times the 2x2 part
  const float back[6] = {1, 3, 5, 1, 10, 20};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(k[2].k[i], back[i]) << i;
  // A zero determinant only subtracts the offsets.
  k[0] = UVAnimKey{0, 0, {1, 2, 2, 4, 1, 1}};
  // The determinant is 1 x 4 - 2 x 2 = 0, so there is no inverse to multiply by. The four matrix
  // values stay as they are, and the offsets 5 and 6 become 4 and 5.
  k[2] = UVAnimKey{0, 0, {7, 8, 9, 10, 5, 6}};
  func_004b8120(keys + 64, keys);
  const float kept[6] = {7, 8, 9, 10, 4, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(k[2].k[i], kept[i]) << i;
}

TEST_F(UVAnim, ApplyComposesEachNodeBeforeWhatTheChannelHolds) {
  const GuestAddress m = material();
  // Node 0 scales by 2, node 1 moves by (5, 0): the channel maps p to (p + (5, 0)) x 2.
  const GuestAddress a = anim("two", {0, 0});
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  const float scale[6] = {2, 0, 0, 2, 0, 0}, move[6] = {1, 0, 0, 1, 5, 0};
  // Even keyframes belong to node 0 and odd ones to node 1. Both times get the same values, so the
  // result does not depend on where between them the animation stands.
  for (int i = 0; i < 4; ++i) std::memcpy(qz_guest_ptr<UVAnimKey>(c.keyframes + 32u * i)->k, i % 2 ? move : scale, 24);
  ASSERT_EQ(func_004b96f0(m, a, 0), m);
  func_004b9370(m);
  const SgMatrix& t = mat(data(m).matrix[0]);
  EXPECT_EQ(t.right.x, 2.0f);
  EXPECT_EQ(t.up.y, 2.0f);
  // The move by 5 is doubled because the scale of node 0 is applied after it. With the nodes
  // composed the other way round this would be 5.
  EXPECT_EQ(t.pos.x, 10.0f);
  EXPECT_EQ(t.pos.y, 0.0f);
  EXPECT_EQ(t.flags & 0x20003, 0u) << std::hex << t.flags;  // no longer the identity
  qzsg_func_003d7c50(a);
  destroy(m);
}

TEST_F(UVAnim, TheParametricApplyTurnsAboutZAndTheMaterialApplyAboutItsAxis) {
  const float quarter = 1.5707964f;
  const GuestAddress keys = block(32);
  *qz_guest_ptr<UVAnimKey>(keys) = UVAnimKey{0, 0, {quarter, 1, 1, 0, 0, 0}};
  const GuestAddress t = block(64);
  func_004b82d0(t, keys);
  EXPECT_NEAR(mat(t).right.x, 0.0f, 1e-6);
  EXPECT_NEAR(mat(t).right.y, 1.0f, 1e-6);  // about (0, 0, 1)
  const GuestAddress m = material();
  // Both keyframes hold the same values, so no time needs to be added before applying. The node
  // drives channel 1, and therefore only the second matrix is expected.
  const GuestAddress a = anim("turn", {1}, true, {quarter, 1, 1, 0, 0, 0}, {quarter, 1, 1, 0, 0, 0});
  ASSERT_EQ(func_004b96f0(m, a, 2), m);
  EXPECT_EQ(data(m).matrix[0], 0u);
  ASSERT_NE(data(m).matrix[1], 0u);
  func_004b9370(m);
  EXPECT_NEAR(mat(data(m).matrix[1]).right.y, -1.0f, 1e-6);  // about the planted (0, 0, -1)
  qzsg_func_003d7c50(a);
  destroy(m);
}

TEST_F(UVAnim, ChannelMatricesFollowTheNodesThatDriveThem) {
  const GuestAddress m = material();
  // A node of channel 2 drives nothing and makes no matrix.
  const GuestAddress none = anim("none", {2}, false, {3, 0, 0, 3, 1, 1}, {3, 0, 0, 3, 1, 1});
  ASSERT_EQ(func_004b96f0(m, none, 0), m);
  EXPECT_EQ(data(m).matrix[0], 0u);
  EXPECT_EQ(data(m).matrix[1], 0u);
  const GuestAddress one = anim("one", {1});
  ASSERT_EQ(func_004b96f0(m, one, 1), m);
  ASSERT_NE(data(m).matrix[1], 0u);
  func_004b9370(m);
  EXPECT_EQ(mat(data(m).matrix[1]).right.x, 1.0f);  // the channel-2 node changed nothing
  // The model code's swap: release slot 1, clear it, set a channel-0 animation up elsewhere.
  func_004b92d0(one);
  // The line above gave back the creation's reference; this one gives back the slot's and frees
  // the animation. The animation's address is read out of the interpolator, so the interpolator
  // may be destroyed only afterwards, and its slot must then be cleared so that the material no
  // longer refers to it.
  func_004b92d0(qz_guest_ptr<SgtAnimInterpolator>(qzsg_func_003d8130(m, 1))->current_animation);
  qzsg_func_003d5830(qzsg_func_003d8130(m, 1));
  func_004b97d0(m, 0, 1);
  const GuestAddress zero = anim("zero", {0});
  ASSERT_EQ(func_004b96f0(m, zero, 3), m);
  // The matrix follows the channel in the node map, not the slot number: slot 3 with a channel 0
  // node makes matrix 0.
  EXPECT_NE(data(m).matrix[0], 0u);
  EXPECT_EQ(data(m).matrix[1], 0u);  // dropped with its last node
  qzsg_func_003d7c50(none);
  qzsg_func_003d7c50(zero);
  destroy(m);
  EXPECT_EQ(used_custom(), 0);
}

TEST_F(UVAnim, ReleasingAtTwoOnlyCountsDownAndAtOneFreesEverything) {
  const int live = arena_live_with_hint(kSgAnimHint);
  const GuestAddress a = anim("r", {0});
  qzsg_func_003d7cd0(a);
  EXPECT_EQ(custom(a).refs, 2);
  EXPECT_EQ(func_004b92d0(a), 1);
  EXPECT_EQ(custom(a).refs, 1);
  EXPECT_EQ(used_custom(), 1);
  EXPECT_EQ(func_004b92d0(a), 1);
  EXPECT_EQ(used_custom(), 0);
  EXPECT_EQ(arena_live_with_hint(kSgAnimHint), live);
}

TEST_F(UVAnim, CreateRefusesWhatItCannotHoldAndLosesNothing) {
  const int live = arena_live_with_hint(kSgAnimHint);
  // The nine nodes are refused whatever map_ holds. In the next call the refusal comes from the
  // scheme argument, where anim() uses 0 for linear and 1 for parametric and 2 names neither.
  EXPECT_EQ(qzsg_func_003d7b40(name("nine"), 9, 18, map_, 0, 1.0f), 0u);  // the map holds 8
  EXPECT_EQ(qzsg_func_003d7b40(name("s2"), 1, 2, map_, 2, 1.0f), 0u);
  // Without the free list the animation made for the entry goes again.
  UVAnimClose(globals(), 0, 0);
  EXPECT_EQ(qzsg_func_003d7b40(name("x"), 1, 2, map_, 0, 1.0f), 0u);
  EXPECT_EQ(arena_live_with_hint(kSgAnimHint), live);
  // Opened again so that the rest of the test can create an animation and TearDown has an open
  // plugin to close.
  ASSERT_NE(UVAnimOpen(globals(), 0, 0), nullptr);
  // A name of 40 characters keeps its first 31.
  const GuestAddress a = anim("0123456789012345678901234567890123456789", {0});
  EXPECT_EQ(std::string(custom(a).name), "0123456789012345678901234567890");
  qzsg_func_003d7c50(a);
}

TEST_F(UVAnim, TheCopyCopiesSlotsButNoMatricesTimeOrCursor) {
  const GuestAddress m = material();
  const GuestAddress a = anim("copy", {1}, false, {1, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 4, 0});
  ASSERT_EQ(func_004b96f0(m, a, 0), m);
  const GuestAddress si = qzsg_func_003d8130(m, 0);
  // Half of the way from offset 0 to offset 4 puts 2 into the source's node slot. The copy must
  // show this 2 although its own time is 0.
  ASSERT_EQ(qzsg_func_003d5bc0(si, 0.5f), 1);
  SgpMaterial* c = qzsg_SgpMaterialClone(qz_guest_ptr<SgpMaterial>(m));
  ASSERT_NE(c, nullptr);
  const GuestAddress cm = qz_h2g(c);
  const GuestAddress ci = qzsg_func_003d8130(cm, 0);
  ASSERT_NE(ci, 0u);
  ASSERT_NE(ci, si);
  const SgtAnimInterpolator& r = *qz_guest_ptr<SgtAnimInterpolator>(ci);
  EXPECT_EQ(r.current_animation, a);
  EXPECT_EQ(r.current_time, 0.0f);
  // One node uses two keyframes of 32 bytes at the start, so a cursor that has just been set
  // stands 64 bytes in, right after that pair.
  EXPECT_EQ(r.next_keyframe, qz_guest_ptr<SgtAnimClip>(a)->keyframes + 64);
  EXPECT_EQ(qz_guest_ptr<UVAnimKey>(sg_anim_slot(ci, 0))->k[4], 2.0f);  // the node slot, copied
  EXPECT_EQ(data(cm).matrix[0], 0u);
  EXPECT_EQ(data(cm).matrix[1], 0u);
  // The three references are the creation's, the source slot's and the copy's. Destroying the copy
  // takes away exactly one.
  EXPECT_EQ(custom(a).refs, 3);
  qzsg_SgpMaterialDestroy(c);
  EXPECT_EQ(custom(a).refs, 2);
  qzsg_func_003d7c50(a);
  destroy(m);
  EXPECT_EQ(used_custom(), 0);
}

TEST_F(UVAnim, TheKeyframeStreamRoundTripsAndRefusesOutsideLinks) {
  const GuestAddress a = anim("keys", {0, 1}, true, {0.5f, 1, 2, 3, 4, 5}, {1.5f, 6, 7, 8, 9, 10});
  auto* w = writer();
  ASSERT_EQ(qzsg_func_003d5600(a, qz_h2g(w)), 1);
  const auto bytes = bytes_of(w);
  // Chunk header 12, the toolkit's 20 bytes, then 68 + 32 x 4.
  ASSERT_EQ(bytes.size(), 12u + 20 + 68 + 128);
  EXPECT_EQ(qzsg_func_003d68b0(a), 68 + 128);
  // The animation reader starts after the chunk header, so its 12 bytes are cut off.
  std::vector<uint8_t> body(bytes.begin() + 12, bytes.end());
  SgStream* s = read_stream(body);
  const GuestAddress b = qzsg_func_003d53c0(s);
  qzsg_SgStreamClose(s, nullptr);
  ASSERT_NE(b, 0u);
  EXPECT_STREQ(custom(b).name, "keys");
  EXPECT_EQ(custom(b).channel[1], 1u);
  EXPECT_EQ(custom(b).refs, 1);
  const SgtAnimClip& cb = *qz_guest_ptr<SgtAnimClip>(b);
  // The stream stores the link as a keyframe index and the reader turns it into an address in the
  // new clip: index 1 becomes keyframes + 32.
  EXPECT_EQ(qz_guest_ptr<UVAnimKey>(cb.keyframes + 96)->previous, cb.keyframes + 32);
  EXPECT_EQ(qz_guest_ptr<UVAnimKey>(cb.keyframes + 64)->k[0], 1.5f);
  qzsg_func_003d7c50(b);
  // A previous index of 4 (of 4 keyframes) or -1 is refused: the keyframe keeps no link.
  for (const int32_t bad : {4, -1}) {
    std::vector<uint8_t> damaged = body;
    // Skips the toolkit's 20 bytes, the 68 custom bytes and two keyframes. In the stream the link
    // is the last word of a keyframe, at byte 28, while in memory it is the first. This hits
    // keyframe 2, whose correct index is 0.
    const size_t at = 20 + 68 + 32 * 2 + 28;
    std::memcpy(damaged.data() + at, &bad, 4);
    SgStream* d = read_stream(damaged);
    const GuestAddress x = qzsg_func_003d53c0(d);
    qzsg_SgStreamClose(d, nullptr);
    ASSERT_NE(x, 0u);  // the toolkit returns the animation whatever the keyframes did
    const SgtAnimClip& cx = *qz_guest_ptr<SgtAnimClip>(x);
    EXPECT_EQ(qz_guest_ptr<UVAnimKey>(cx.keyframes + 64)->previous, 0u) << bad;
    EXPECT_EQ(qz_guest_ptr<UVAnimKey>(cx.keyframes + 96)->previous, cx.keyframes + 32) << bad;  // read on
    qzsg_func_003d7c50(x);
  }
  // A 32-byte name without its NUL is ended at byte 31.
  std::vector<uint8_t> full = body;
  // The name starts at byte 24 of the body: the toolkit's 20 bytes and one word come before it.
  std::memset(full.data() + 24, 'n', 32);
  SgStream* f = read_stream(full);
  const GuestAddress y = qzsg_func_003d53c0(f);
  qzsg_SgStreamClose(f, nullptr);
  EXPECT_EQ(std::string(custom(y).name), std::string(31, 'n'));
  qzsg_func_003d7c50(y);
  qzsg_func_003d7c50(a);
  EXPECT_EQ(used_custom(), 0);
}

TEST_F(UVAnim, HostileMaterialChunksFailCleanly) {
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    bool ok;
  };
  ChunkBuilder noStruct;
  noStruct.chunk(2, std::vector<uint8_t>{0, 0, 0, 0});
  std::vector<uint8_t> shortName = material_chunk(3, {"a", "b"});
  // The whole chunk is 12 + 4 + 2 x 32 = 80 bytes. Cutting 10 leaves 22 bytes of the second name
  // while the header keeps its full length. The first name has been read by then, so its animation
  // has to be released on the failure path.
  shortName.resize(shortName.size() - 10);
  ChunkBuilder lying;  // the structure chunk claims more than the sub-chunk holds
  // The length is false but the mask asks for one name and that name is present, so the read
  // succeeds. It must still stop at the end of the sub-chunk and not follow the claimed 0x1000
  // bytes.
  lying.header(1, 0x1000).u32(1).bytes(name_bytes("a"));
  const Case cases[] = {
      {"no structure chunk", noStruct.build(), false},
      {"short name", shortName, false},
      {"length past the sub-chunk", lying.build(), true},
      {"bytes after the names", [] {
         auto b = material_chunk(1, {"p"});
         b.insert(b.end(), 8, 0x77);
         return b;
       }(), true},
      {"empty mask", material_chunk(0, {}), true},
  };
  for (const Case& c : cases) {
    const GuestAddress m = material();
    uint64_t end = 0;
    SgStream* r = read_uv(m, c.body, &end, 16);
    EXPECT_EQ(r != nullptr, c.ok) << c.what;
    if (r) {
      // A successful read has to leave the stream exactly at the end of the body, also when names
      // are followed by unused bytes. Otherwise the next reader would start in the wrong place.
      EXPECT_EQ(end, c.body.size()) << c.what;
    }
    EXPECT_LE(end, c.body.size() + 16) << c.what;
    destroy(m);
    EXPECT_EQ(used_custom(), 0) << c.what;
    EXPECT_EQ(arena_live_with_hint(kSgAnimHint), 0) << c.what;  // animations and interpolators
    EXPECT_TRUE(arena_intact()) << c.what;
    take_error();
  }
}

TEST_F(UVAnim, HostileDictionariesLeaveNothingBehind) {
  const GuestAddress a = anim("d", {0, 1}, true);
  auto* w = writer();
  ASSERT_EQ(qzsg_func_003d5600(a, qz_h2g(w)), 1);
  const auto animChunk = bytes_of(w);
  qzsg_func_003d7c50(a);
  ChunkBuilder dict;
  // Two entries let the cuts fall inside the second animation, when the first is complete and
  // already belongs to the half-built dictionary.
  dict.begin(1).u32(2).end().bytes(animChunk).bytes(animChunk);
  const auto full = dict.build();
  const int live = engine_blocks();
  // The stream has 16 + 2 x 228 = 472 bytes, so steps of 3 cut it at lengths from 0 to 471,
  // through headers, names and keyframes alike.
  for (size_t n = 0; n <= full.size(); n += 3) {
    SgStream* s = read_stream(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
    const GuestAddress d = sg_anim_dict_read(kSgUVAnimDictKind, s);
    qzsg_SgStreamClose(s, nullptr);
    if (d) func_004b78b0(d);
    EXPECT_EQ(used_custom(), 0) << n;
    EXPECT_EQ(engine_blocks(), live) << n;
    take_error();
  }
  EXPECT_TRUE(arena_intact());
}

TEST_F(UVAnim, OpenRegistersBothSchemesAndTheKindsCallbacks) {
  EXPECT_NE(qzsg_func_003d5130(kLinearId), 0u);
  EXPECT_NE(qzsg_func_003d5130(kParametricId), 0u);
  const SgtAnimDictKind& k = *qz_guest_ptr<SgtAnimDictKind>(kSgUVAnimDictKind);
  EXPECT_EQ(k.hint, 0x135u);  // the data's words stay
  EXPECT_NE(k.dictionaries, 0u);
  EXPECT_EQ(k.entry_read, 0x4B6A40u);
  EXPECT_EQ(qz_guest_read32(kSgUVAnimOpenCount), 1u);
  EXPECT_GE(qzsg_SgpMaterialGetPluginOffset(kSgUVAnimPluginId), 0);
  EXPECT_EQ(qz_guest_read32(kSgUVAnimMaterialOffsetWord),
            static_cast<uint32_t>(qzsg_SgpMaterialGetPluginOffset(kSgUVAnimPluginId)));
}

// Parametric values taken from a matrix undo the parametric apply: the angle is the plane angle of
// the right vector, and what remains are the scales, the skew and the offsets.
TEST_F(UVAnim, ParametricValuesFromAMatrixUndoTheApply) {
  const struct {
    float k[6];
  } cases[] = {{{0.5f, 2.0f, 3.0f, 0.0f, 0.25f, -0.5f}},
               {{-1.25f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f}},
               {{3.0f, 1.5f, 1.5f, 0.0f, 1.0f, 2.0f}},
               {{0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}}};
  // The six values are the angle, two scales, the skew and two offsets. The angles in the cases
  // lie between -pi and pi, the range an arc tangent can give back; an angle of 4 would return as
  // 4 - 2 pi.
  const GuestAddress keys = block(32), t = block(64), values = block(24);
  for (const auto& c : cases) {
    *qz_guest_ptr<UVAnimKey>(keys) = UVAnimKey{0, 0, {c.k[0], c.k[1], c.k[2], c.k[3], c.k[4], c.k[5]}};
    func_004b82d0(t, keys);
    ASSERT_EQ(qzsg_func_003d6fb0(values, t), values);
    const float* v = qz_guest_ptr<float>(values);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[i], c.k[i], 2e-6f) << c.k[0] << " value " << i;
  }
  // The angle itself is the guest library's two-argument arc tangent of the right vector.
  for (const auto& [y, x] : {std::pair{-1.0f, 0.0f}, std::pair{0.0f, -1.0f}, std::pair{0.25f, 0.75f}})
    EXPECT_EQ(qzpc_ee_bits(UVAnimParametricAngle(y, x)), qzpc_ee_bits(func_0052b380(-y, x))) << y << " " << x;
}

// A dictionary stream older than the kind's compatibility version goes to the kind's older-form
// reader, which this engine does not read: the read fails and leaves nothing behind.
TEST_F(UVAnim, ADictionaryOlderThanTheCompatibilityVersionIsRefused) {
  SgtAnimDictKind& k = *qz_guest_ptr<SgtAnimDictKind>(kSgUVAnimDictKind);
  const uint32_t saved = k.compat_version;
  k.compat_version = 0x37002;
  ChunkBuilder dict;
  dict.begin(1, ChunkBuilder::stamped(ChunkBuilder::stamp(0x36003, 0x37))).u32(0).end();
  SgStream* s = read_stream(dict.build());
  // Counted while the stream is open, and compared before it is closed, so the stream's own blocks
  // are on both sides.
  const int live = engine_blocks();
  EXPECT_EQ(sg_anim_dict_read(kSgUVAnimDictKind, s), 0u);
  EXPECT_EQ(engine_blocks(), live);
  qzsg_SgStreamClose(s, nullptr);
  // The same stream at the current version reads as an empty dictionary.
  ChunkBuilder now;
  now.begin(1).u32(0).end();
  s = read_stream(now.build());
  const GuestAddress d = sg_anim_dict_read(kSgUVAnimDictKind, s);
  qzsg_SgStreamClose(s, nullptr);
  // This is a non-fatal check on purpose of order: a fatal one would return here and skip
  // restoring compat_version below.
  EXPECT_NE(d, 0u);
  if (d) func_004b78b0(d);
  k.compat_version = saved;
  take_error();
}

// The model reader's entry points of the dictionary kind: read one from a stream at its guest
// address, and make it the kind's current dictionary.
TEST_F(UVAnim, TheGamesDictionaryEntryPointsReadAndMakeCurrent) {
  ChunkBuilder dict;
  dict.begin(1).u32(0).end();
  SgStream* s = read_stream(dict.build());
  const GuestAddress d =
      qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress)>(0x4B79D0, qz_fn_sig_parse("iii"))(kSgUVAnimDictKind,
                                                                                                  qz_h2g(s));
  qzsg_SgStreamClose(s, nullptr);
  ASSERT_NE(d, 0u);
  EXPECT_EQ(func_004b7760(kSgUVAnimDictKind, d), kSgUVAnimDictKind);
  EXPECT_EQ(qz_guest_ptr<SgtAnimDictKind>(kSgUVAnimDictKind)->current, d);
  EXPECT_EQ(qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress)>(0x4B7760, qz_fn_sig_parse("iii"))(
                kSgUVAnimDictKind, 0),
            kSgUVAnimDictKind);
  // Passing 0 clears the current dictionary. This happens before d is destroyed, so the kind does
  // not keep the address of a freed dictionary.
  EXPECT_EQ(qz_guest_ptr<SgtAnimDictKind>(kSgUVAnimDictKind)->current, 0u);
  EXPECT_EQ(func_004b79d0(kSgUVAnimDictKind, 0), 0u);
  func_004b78b0(d);
}

}  // namespace
