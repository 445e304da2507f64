// Atomic set-up (doubled bounds, skin and material-effect pipelines), material names, the
// material list's unique entries and the UV table's release, over stand-ins for the engine's
// skins and platform pipelines.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Graphics/Model/mdl_setup.h"
#include "model_fixture.h"
#include "sg/sg_base.h"

namespace mdltest {
namespace {

// Runs the atomic and material set-up functions, the material name and list helpers, the keyframe
// copy callbacks and the UV table release, with the engine's skin and pipeline calls replaced by
// lambdas. A test seeds the maps held in one static record, calls a set-up function, then reads
// back guest structures or the logged calls. The fixture empties that record before each test,
// because it would otherwise carry skins and effects from one test to the next.
struct EngineSeen {
  std::map<GuestAddress, uint32_t> skins;  // geometry -> bones
  std::map<GuestAddress, int32_t> effects, skin_types;
  std::vector<std::string> calls;
};
EngineSeen& eng() {
  static EngineSeen e;
  return e;
}

class Setup : public Models {
 protected:
  void SetUp() override {
    Models::SetUp();
    eng() = EngineSeen{};
    MdlCalls& c = mdl_calls();
    // The geometry's own address serves as its skin handle, so the bone count is looked up under
    // the same key; a geometry with no entry counts as unskinned.
    c.geometry_skin = [](GuestAddress g) -> GuestAddress { return eng().skins.count(g) ? g : 0; };
    c.skin_bones = [](GuestAddress skin) { return eng().skins[skin]; };
    c.skin_type = [](GuestAddress a) { return eng().skin_types[a]; };
    // The call is logged as well as stored, since storing a type equal to the current one would
    // leave no trace in the map.
    c.set_skin_type = [](GuestAddress a, int32_t t) {
      eng().calls.push_back("skin type " + std::to_string(t));
      eng().skin_types[a] = t;
      return a;
    };
    c.enable_matfx = [](GuestAddress a) {
      eng().calls.push_back("matfx");
      return a;
    };
    // The id stays readable in the result: 0x1001F comes back as 0x11001F, so a stored pipeline
    // shows which id was asked for.
    c.platform_pipeline = [](uint32_t id) -> GuestAddress { return 0x100000u + id; };
    c.matfx_effects = [](GuestAddress m) { return eng().effects[m]; };
  }
  SgpAtomic* atomic_of(GuestAddress geometry) {
    std::vector<GuestAddress> atomics;
    clump({geometry}, &atomics);
    return qz_guest_ptr<SgpAtomic>(atomics[0]);
  }
};

// The limit lies between 64 and 65 bones: at 64 the preset 0x77 and 0x66 must survive, at 65 the
// atomic and both materials are overwritten.
TEST_F(Setup, SixtyFourBonesKeepPipelinesSixtyFiveGetThePlatformOnes) {
  const GuestAddress m1 = material(), m2 = material();
  eng().effects[m2] = 6;
  for (uint32_t bones : {64u, 65u}) {
    const GuestAddress g = geometry({m1, m2});
    eng().skins[g] = bones;
    SgpAtomic* a = atomic_of(g);
    a->pipeline = 0x77;
    // Both rounds share these materials, so their pipelines are preset again before each call.
    qz_guest_ptr<SgpMaterial>(m1)->pipeline = 0x66;
    qz_guest_ptr<SgpMaterial>(m2)->pipeline = 0x66;
    mdlSetupAtomicMatFX(a, nullptr);
    if (bones == 64) {
      EXPECT_EQ(a->pipeline, 0x77u);
      EXPECT_EQ(qz_guest_ptr<SgpMaterial>(m1)->pipeline, 0x66u);
    } else {
      EXPECT_EQ(a->pipeline, 0x100000u + 0x1001F);
      EXPECT_EQ(qz_guest_ptr<SgpMaterial>(m1)->pipeline, 0x100000u + 0x10020);
      EXPECT_EQ(qz_guest_ptr<SgpMaterial>(m2)->pipeline, 0x100000u + 0x1002B);
    }
  }
  // The materials-only form leaves the atomic's pipeline.
  const GuestAddress g = geometry({m1});
  eng().skins[g] = 65;
  SgpAtomic* a = atomic_of(g);
  mdlSetupMatFXMaterials(a, nullptr);
  EXPECT_EQ(a->pipeline, 0u);
}

TEST_F(Setup, MaterialPipelinePerEffectType) {
  // Indexed by effect type; type 7 gets the same id as type 0.
  const uint32_t expected[] = {0x10020, 0x10021, 0x10022, 0x10023, 0x10024, 0x1002A, 0x1002B, 0x10020};
  for (int32_t e = 0; e < 8; ++e) {
    const GuestAddress m = material();
    eng().effects[m] = e;
    EXPECT_EQ(mdlSetupMatFXMaterial(m), 0x100000u + expected[e]) << e;
    EXPECT_EQ(qz_guest_ptr<SgpMaterial>(m)->pipeline, 0x100000u + expected[e]);
  }
}

TEST_F(Setup, SkinTypeFollowsTheMaterialsEffectsAndUnskinnedAtomicsGetMatFX) {
  struct Case {
    int32_t type, effect;
    const char* call;
  };
  // Starting type, effect of the second material, expected call. With types 0 and 3 nothing may be
  // set, even though the effect is the same 2 that gives a call for type 2.
  const Case cases[] = {{1, 0, "skin type 1"}, {2, 2, "skin type 2"}, {0, 2, nullptr}, {3, 2, nullptr}};
  for (const Case& k : cases) {
    eng().calls.clear();
    const GuestAddress m = material();
    eng().effects[m] = k.effect;
    const GuestAddress g = geometry({material(), m});
    eng().skins[g] = 10;
    SgpAtomic* a = atomic_of(g);
    eng().skin_types[qz_h2g(a)] = k.type;
    func_00314510(a, nullptr);
    EXPECT_EQ(eng().calls, k.call ? std::vector<std::string>{k.call} : std::vector<std::string>{}) << k.type;
  }
  eng().calls.clear();
  // No skin entry exists for this geometry, so only the material-effect call is expected.
  func_00314510(atomic_of(geometry({material()})), nullptr);
  EXPECT_EQ(eng().calls, (std::vector<std::string>{"matfx"}));
}

TEST_F(Setup, DoubledBoundsOfEveryMorphTarget) {
  const GuestAddress g = geometry({});
  SgpGeometry* p = qz_guest_ptr<SgpGeometry>(g);
  p->numMorphTargets = 2;
  p->morphTarget = block(2 * sizeof(SgpMorphTarget));
  std::memset(qz_g2h(p->morphTarget), 0, 2 * sizeof(SgpMorphTarget));
  qz_guest_ptr<SgpMorphTarget>(p->morphTarget)[0].boundingSphere.radius = 1.5f;
  qz_guest_ptr<SgpMorphTarget>(p->morphTarget)[1].boundingSphere.radius = 4.0f;
  SgpAtomic* a = atomic_of(g);
  mdlDoubleAtomicEntryW(a, nullptr);
  EXPECT_EQ(qz_guest_ptr<SgpMorphTarget>(p->morphTarget)[0].boundingSphere.radius, 3.0f);
  EXPECT_EQ(qz_guest_ptr<SgpMorphTarget>(p->morphTarget)[1].boundingSphere.radius, 8.0f);
  EXPECT_EQ(a->interpolator.flags & 2, 2);
  // An atomic without geometry has no spheres to double, yet it must not crash and still gets flag
  // 2.
  SgpAtomic* bare = atomic_of(0);
  mdlDoubleAtomicEntryW(bare, nullptr);
  EXPECT_EQ(bare->interpolator.flags & 2, 2);
}

TEST_F(Setup, MaterialNamesAndUniqueListEntries) {
  const GuestAddress named = material({"step_water", "other"});
  const GuestAddress name = mdlGetMaterialNameUserData(named);
  ASSERT_NE(name, 0u);
  EXPECT_STREQ(qz_guest_ptr<const char>(name), "step_water");
  EXPECT_EQ(mdlGetMaterialNameUserData(material()), 0u);
  SgSList* l = qzsg__sgSListCreate(4, kMdlHint);
  const GuestAddress list = qz_h2g(l);
  // The value is returned whether or not it was added: 5, 6, 5, 7, 6 leaves 5, 6, 7, with 7 at
  // byte 8.
  for (uint32_t v : {5u, 6u, 5u, 7u, 6u}) EXPECT_EQ(mdlAppendUniqueListEntry(v, list), v);
  ASSERT_EQ(l->numElementsFilled, 3);
  EXPECT_EQ(qz_guest_read32(l->entries + 8), 7u);
  qzsg__sgSListDestroy(l);
}

TEST_F(Setup, SteppedCopyTakesTheFirstKeysSixFloats) {
  const GuestAddress out = block(32), a = block(32), b = block(32);
  for (int i = 0; i < 8; ++i) {
    qz_guest_write32(out + 4u * i, 0);
    qz_guest_write32(a + 4u * i, 100u + i);
    qz_guest_write32(b + 4u * i, 200u + i);
  }
  // The 0.5 must have no effect: word 2 becomes 102, not a mix of 102 and 202. Words 0 and 1 of
  // the output are left alone.
  mdlKeyFrameBlendCopy(out, a, b, 0.5f);
  EXPECT_EQ(qz_guest_read32(out + 4), 0u);
  EXPECT_EQ(qz_guest_read32(out + 8), 102u);
  EXPECT_EQ(qz_guest_read32(out + 28), 107u);
  // The keys are swapped here, so 202 shows that the first key wins even at 0.9.
  func_00314060(out, b, a, 0.9f, 0);
  EXPECT_EQ(qz_guest_read32(out + 8), 202u);
  FUN_003140a0(out, a, b, 0.5f);
  FUN_003140b0(out, a, b, 0.5f, 0);
  EXPECT_EQ(qz_guest_read32(out + 8), 202u);  // frozen: unchanged
}

TEST_F(Setup, ASharedTableFreesItsDictionariesWithTheSecondReleaseAliasesNever) {
  // Static because the lambda below captures nothing; it therefore needs clearing by hand.
  static std::vector<GuestAddress> destroyed;
  destroyed.clear();
  mdl_calls().dict_destroy = [](GuestAddress d) {
    destroyed.push_back(d);
    return 1;
  };
  // One block holds the 16-byte header and three 8-byte entries, which is why the final release
  // lowers the live count by just one.
  const GuestAddress t = sg_malloc_guest(16 + 8 * 3, kMdlHint);
  *qz_guest_ptr<MdlUvAnimTable>(t) = {t + 16, 0xD00, 0, 3, 2};
  const uint32_t entries[6] = {0xD01, 0, 0xD01, 1, 0, 0};  // entry 1 aliases entry 0's dictionary
  std::memcpy(qz_g2h(t + 16), entries, sizeof entries);
  const uint32_t live = arena().live;
  mdlReleaseBlendTrack(t);
  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(arena().live, live);
  EXPECT_EQ(qz_guest_ptr<MdlUvAnimTable>(t)->refs, 1);
  mdlReleaseBlendTrack(t);
  // The table's own dictionary goes first, then entry 0's; the alias and the zero entry add no
  // call.
  EXPECT_EQ(destroyed, (std::vector<GuestAddress>{0xD00, 0xD01}));
  EXPECT_EQ(arena().live, live - 1);
}

}  // namespace
}  // namespace mdltest
