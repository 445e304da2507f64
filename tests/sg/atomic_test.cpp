// Atomics: creation values, geometry references and bounding spheres, the interpolated sphere,
// both world bounding sphere bodies, the default render callback, both instancing bodies, clone
// and destroy.
#include "sg_clump_fixture.h"

namespace {

using namespace sgtest;

int renders = 0;
// Setting this to false makes the render callback report failure by returning null.
bool render_ok = true;
uint32_t flags_seen = 0;
void* recording_render(void* atomic) {
  ++renders;
  // The flags are taken while the callback runs, because instancing sets some of them only for the
  // length of the render and they cannot be seen afterwards.
  flags_seen = qz_guest_ptr<SgpGeometry>(static_cast<SgpAtomic*>(atomic)->geometry)->flags;
  return render_ok ? atomic : nullptr;
}
int copies = 0;
// Copies the plugin's own bytes at the same offset in both objects and counts the call, so a clone
// can be shown to have run it exactly once.
void* copy_plugin(void* d, const void* s, int32_t offset, int32_t size) {
  ++copies;
  std::memcpy(static_cast<uint8_t*>(d) + offset, static_cast<const uint8_t*>(s) + offset, static_cast<size_t>(size));
  return d;
}

// Fixture that puts the recording globals back to their starting values before each test, with
// rendering set to succeed.
class Atomics : public Clumps {
 protected:
  void SetUp() override {
    Clumps::SetUp();
    renders = copies = 0;
    render_ok = true;
    flags_seen = 0;
  }
  static void set_matrix(SgFrame* f, SgV3d right, SgV3d up, SgV3d at, SgV3d pos, uint32_t flags) {
    SgMatrix& m = f->modelling;
    m.right = right;
    m.up = up;
    m.at = at;
    m.pos = pos;
    m.flags = flags;
    // The matrix is written directly, so the frame has to be told that it changed. Without this
    // the atomics on it would keep their old world spheres.
    qzsg_SgFrameUpdateObjects(f);
  }
};

TEST_F(Atomics, CreateGivesTheCreationValues) {
  open_all();
  SgpAtomic* a = qzsg_func_003c00e0();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type, 1);
  EXPECT_EQ(a->subType, 0);
  EXPECT_EQ(a->flags, 5);
  EXPECT_EQ(a->privateFlags, 1);
  EXPECT_EQ(a->frame, 0u);
  EXPECT_EQ(a->geometry, 0u);
  EXPECT_EQ(a->clump, 0u);
  EXPECT_EQ(a->pipeline, 0u);
  EXPECT_EQ(a->resEntry, 0u);
  EXPECT_EQ(a->interpolator.flags, 3);
  EXPECT_EQ(a->interpolator.time, 1.0f);
  EXPECT_EQ(a->interpolator.recipTime, 1.0f);
  EXPECT_EQ(a->interpolator.position, 0.0f);
  EXPECT_EQ(a->sectorList[0], qz_h2g(a) + 100);
  EXPECT_EQ(a->sync, fn(&qzsg_AtomicSync, "pp"));
  EXPECT_EQ(a->renderCallBack, fn(&qzsg_AtomicDefaultRenderCallBack, "pp"));
  EXPECT_EQ(used_atomics(), 1);
  // Creating and destroying must balance: the count of atomics in use goes from 0 to 1 and back.
  EXPECT_EQ(qzsg_func_003c02e0(a), 1);
  EXPECT_EQ(used_atomics(), 0);
}

TEST_F(Atomics, SetGeometryMovesReferencesAndTakesMorphTargetZerosSphere) {
  open_all();
  SgpAtomic* a = qzsg_func_003c00e0();
  SgpGeometry* first = geometry(2.0f, {1, 2, 3});
  SgpGeometry* second = geometry(5.0f);
  qzsg_func_003c0210(a, first, 0);
  // The creator of the geometry holds one reference and the atomic adds the second.
  EXPECT_EQ(first->refCount, 2);
  EXPECT_EQ(a->boundingSphere.radius, 2.0f);
  EXPECT_EQ(a->boundingSphere.centre.z, 3.0f);
  // A value no geometry here has, so it shows whether a later call replaced the sphere or left it
  // alone.
  a->boundingSphere.radius = 9.0f;
  qzsg_func_003c0210(a, first, 0);  // the current one again: nothing changes
  EXPECT_EQ(first->refCount, 2);
  EXPECT_EQ(a->boundingSphere.radius, 9.0f);
  // With a last argument of 1 the references move to the new geometry but the radius stays 9
  // instead of becoming 5.
  qzsg_func_003c0210(a, second, 1);  // keep the sphere
  EXPECT_EQ(first->refCount, 1);
  EXPECT_EQ(second->refCount, 2);
  EXPECT_EQ(a->boundingSphere.radius, 9.0f);
  EXPECT_EQ(seen().worldQueries, 0);
  // With a frame, the world is asked; only an atomic in a world has its frame marked.
  SgFrame* f = frame();
  qzsg_SgpAtomicSetFrame(a, f);
  // Attaching the frame may leave it dirty. Synchronising first means that a mark seen later was
  // made by setting the geometry.
  qzsg__sgFrameSyncDirty();
  qzsg_func_003c0210(a, first, 0);
  EXPECT_EQ(seen().worldQueries, 1);
  EXPECT_EQ(qzsg_SgFrameDirty(f), 0u);
  // With a world to report, the same call now marks the frame dirty, so that the atomic's place in
  // the world is worked out again for its new sphere.
  seen().world = qz_g2h(0x3700200);
  qzsg_func_003c0210(a, second, 0);
  EXPECT_NE(qzsg_SgFrameDirty(f), 0u);
  EXPECT_EQ(a->boundingSphere.radius, 5.0f);
  qzsg_func_003c02e0(a);  // drops its reference
  EXPECT_EQ(second->refCount, 1);
  // The frame's object list points back into the frame itself, so it is empty: destroying the
  // atomic also took it off its frame.
  EXPECT_EQ(f->objectsNext, qz_h2g(f) + 144);
}

TEST_F(Atomics, InterpolatedSphereBetweenMorphTargets) {
  open_all();
  SgpGeometry* g = geometry(1.0f, {0, 0, 0});
  // Adds two morph targets to the one the geometry starts with, so the valid indices are 0 to 2.
  ASSERT_EQ(qzsg_func_003c1ea0(g, 2), 1);
  sg_geometry_morph_target(g, 1)->boundingSphere = SgSphere{{2, 4, 6}, 3.0f};
  sg_geometry_morph_target(g, 2)->boundingSphere = SgSphere{{8, 8, 8}, 7.0f};
  SgpAtomic* a = qzsg_func_003c00e0();
  qzsg_func_003c0210(a, g, 0);
  struct Case {
    int16_t start, end;
    float position;
    SgSphere want;
  };
  const Case cases[] = {
      {2, 2, 0.0f, {{8, 8, 8}, 7.0f}},       // the same target
      {0, 5, 0.5f, {{0, 0, 0}, 1.0f}},       // out of range: target 0
      {0, 1, 0.5f, {{1, 2, 3}, 2.0f}},       // half way
      {1, 2, 0.25f, {{3.5f, 5, 6.5f}, 4.0f}},
      {-1, 1, 0.5f, {{0, 0, 0}, 1.0f}},      // negative: target 0
  };
  for (const Case& c : cases) {
    a->interpolator.startMorphTarget = c.start;
    a->interpolator.endMorphTarget = c.end;
    a->interpolator.position = c.position;
    // Bit 2 asks for the sphere to be interpolated again, and the sync clears it, leaving 1. The
    // sync also sets bit 1 of privateFlags, which says the world sphere is out of date; it starts
    // at 0 here so the change shows.
    a->interpolator.flags = 3;
    a->privateFlags = 0;
    qzsg_AtomicSync(a);
    EXPECT_EQ(a->boundingSphere.radius, c.want.radius) << c.start << "->" << c.end;
    EXPECT_EQ(a->boundingSphere.centre.x, c.want.centre.x);
    EXPECT_EQ(a->boundingSphere.centre.z, c.want.centre.z);
    EXPECT_EQ(a->interpolator.flags, 1);
    EXPECT_EQ(a->privateFlags, 1);
  }
}

TEST_F(Atomics, WorldSphereFollowsTheFrameAndItsScale) {
  open_all();
  SgpAtomic* a = qzsg_func_003c00e0();
  qzsg_func_003c0210(a, geometry(1.5f, {1, 0, 0}), 0);
  SgFrame* f = frame();
  qzsg_SgpAtomicSetFrame(a, f);
  using Body = SgSphere* (*)(SgpAtomic*);
  // Both bodies have to agree for an atomic with a frame. They are told apart only by the tests
  // for one without a frame.
  for (Body body : {qzsg_SgpAtomicGetWorldBoundingSphere, qzsg_func_003bfae0}) {
    // Orthonormal flags keep the radius even with a scaled matrix.
    set_matrix(f, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {10, 0, 0}, kMatrixTypeOrthonormal);
    SgSphere* s = body(a);
    EXPECT_EQ(s, &a->worldBoundingSphere);
    EXPECT_EQ(s->radius, 1.5f);
    // The centre does go through the whole matrix: 1 * 3 + 10 = 13. Only the radius trusts the
    // orthonormal flag and stays 1.5.
    EXPECT_EQ(s->centre.x, 13.0f);
    EXPECT_EQ(a->privateFlags & 1, 0);
    // Without them the longest axis scales it: right of length 2 doubles the radius.
    set_matrix(f, {0, 2, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, 0);
    // The axes have lengths 2, 1 and 1, so the radius is 1.5 * 2 = 3.
    EXPECT_EQ(body(a)->radius, 3.0f);
    // Clean (the frames synchronised and the sphere taken once): the stored sphere comes back.
    qzsg__sgFrameSyncDirty();
    EXPECT_EQ(body(a)->radius, 3.0f);
    // Plants a radius that no calculation here would give. Getting 42 back shows the stored sphere
    // was returned without being worked out again.
    a->worldBoundingSphere.radius = 42.0f;
    EXPECT_EQ(body(a)->radius, 42.0f);
  }
}

TEST_F(Atomics, GuestWorldSphereOfAnAtomicWithoutFrameIsZero) {
  open_all();
  SgpAtomic* a = qzsg_func_003c00e0();
  qzsg_func_003c0210(a, geometry(4.0f, {1, 2, 3}), 0);
  a->worldBoundingSphere = SgSphere{{5, 5, 5}, 5};
  SgSphere* s = qzsg_func_003bfae0(a);
  EXPECT_EQ(s->centre.x, 0.0f);
  EXPECT_EQ(s->centre.z, 0.0f);
  EXPECT_EQ(s->radius, 0.0f);
  EXPECT_EQ(a->privateFlags & 1, 0);
  // The first call cleared the out-of-date bit even without a frame, so a second call returns the
  // stored sphere, planted radius included, instead of zeroing it again.
  a->worldBoundingSphere.radius = 6.0f;
  EXPECT_EQ(qzsg_func_003bfae0(a)->radius, 6.0f);
}

TEST_F(Atomics, GuestEntriesReachTheCreateSetGeometryAndWorldSphereBodies) {
  open_all();
  // Calls go through the guest addresses, with objects passed as guest addresses rather than host
  // pointers. This checks that the entries lead to the same bodies the other tests call directly.
  const GuestAddress atomic = qz_fn_call_target<GuestAddress()>(0x491880, qz_fn_sig_parse("i"))();
  ASSERT_NE(atomic, 0u);
  SgpAtomic* a = qz_guest_ptr<SgpAtomic>(atomic);
  EXPECT_EQ(a->renderCallBack, fn(&qzsg_AtomicDefaultRenderCallBack, "pp"));
  EXPECT_EQ(used_atomics(), 1);
  SgpGeometry* geo = geometry(4.0f, {1, 2, 3});
  const auto set_geometry =
      qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress, int32_t)>(0x4919B0, qz_fn_sig_parse("iiii"));
  EXPECT_EQ(set_geometry(atomic, qz_h2g(geo), 0), atomic);
  EXPECT_EQ(a->geometry, qz_h2g(geo));
  EXPECT_EQ(geo->refCount, 2);
  EXPECT_EQ(a->boundingSphere.radius, 4.0f);
  // The guest world sphere is the body that accepts an atomic without a frame: all zero.
  a->worldBoundingSphere = SgSphere{{5, 5, 5}, 5};
  const GuestAddress s = qz_fn_call_target<GuestAddress(GuestAddress)>(0x4912B0, qz_fn_sig_parse("ii"))(atomic);
  EXPECT_EQ(s, atomic + offsetof(SgpAtomic, worldBoundingSphere));
  EXPECT_EQ(a->worldBoundingSphere.radius, 0.0f);
  EXPECT_EQ(a->worldBoundingSphere.centre.x, 0.0f);
  // Still returns the atomic, and the geometry goes back to the single reference of its creator.
  EXPECT_EQ(set_geometry(atomic, 0, 0), atomic);  // a null geometry drops the reference
  EXPECT_EQ(geo->refCount, 1);
  EXPECT_EQ(qzsg_func_003c02e0(a), 1);
}

TEST_F(Atomics, DefaultRenderCallbackRunsItsOwnOrTheDefaultPipeline) {
  open_all();
  SgpAtomic* a = qzsg_func_003c00e0();
  // Calls through the address stored in the atomic, so the default set at creation is tested as
  // well. With no pipeline of its own, the atomic runs the default one.
  auto* render = qz_fn_call_target<void*(void*)>(a->renderCallBack, qz_fn_sig_parse("pp"));
  EXPECT_EQ(render(a), a);
  a->pipeline = kOwnPipeline;
  EXPECT_EQ(qzsg_AtomicDefaultRenderCallBack(a), a);
  seen().pipelineFails = true;
  EXPECT_EQ(qzsg_AtomicDefaultRenderCallBack(a), nullptr);
  // The failing run is recorded too, which is why the atomic's own pipeline is listed twice: the
  // failure comes from running it, not from skipping it.
  const std::vector<std::pair<GuestAddress, GuestAddress>> want = {
      {kDefaultPipeline, qz_h2g(a)}, {kOwnPipeline, qz_h2g(a)}, {kOwnPipeline, qz_h2g(a)}};
  EXPECT_EQ(seen().pipelines, want);
}

TEST_F(Atomics, InstancingSetsTheNativeFlagOnlyWhenTheRenderCallbackBuiltIt) {
  open_all();
  open_resources(0x10000);
  using Body = int (*)(SgpAtomic*);
  struct Case {
    Body body;
    // Tells how the body disposes of the geometry's earlier instanced data. True: it is handed to
    // the native free list and the geometry's resEntry stays set. False: the resource entry is
    // freed and resEntry becomes 0.
    bool nativeList;
  };
  for (const Case& c : {Case{qzsg_SgpAtomicInstance, false}, Case{qzsg_func_003c1bd0, true}}) {
    renders = 0;
    seen().nativeFrees.clear();
    SgpAtomic* a = qzsg_func_003c00e0();
    a->renderCallBack = fn(&recording_render, "pp");
    SgpGeometry* g = geometry(1.0f);
    qzsg_func_003c0210(a, g, 0);
    // Gives the geometry an existing resource entry, so that the way each body disposes of it can
    // be observed.
    qzsg_SgResourcesAllocateResEntry(g, &g->resEntry, 64, 0);
    ASSERT_NE(g->resEntry, 0u);
    // A failing render callback leaves the geometry as it was (mended).
    render_ok = false;
    EXPECT_EQ(c.body(a), 0);
    EXPECT_EQ(renders, 1);
    // The native-instance flag is set while the callback draws. After a failure neither flag may
    // remain, or the geometry would pass for native with no native data built.
    EXPECT_EQ(flags_seen & kSgGeometryNativeInstance, kSgGeometryNativeInstance);
    EXPECT_EQ(g->flags & (kSgGeometryNative | kSgGeometryNativeInstance), 0u);
    EXPECT_EQ(g->resEntry == 0, !c.nativeList);  // the first body frees the geometry's entry
    EXPECT_EQ(seen().nativeFrees.size(), c.nativeList ? 1u : 0u);
    render_ok = true;
    EXPECT_EQ(c.body(a), 1);
    EXPECT_EQ(renders, 2);
    // After a successful render only the native flag remains; the native-instance flag is dropped
    // again.
    EXPECT_EQ(g->flags & (kSgGeometryNative | kSgGeometryNativeInstance), kSgGeometryNative);
    // Already native: nothing more is drawn.
    EXPECT_EQ(c.body(a), 1);
    EXPECT_EQ(renders, 2);
    // Morphing geometries are not instanced.
    g->flags &= ~kSgGeometryNative;
    // The native flag was cleared first, because an already native geometry returns 1 at once. The
    // 0 below therefore comes from the second morph target, and the render count stays at 2.
    qzsg_func_003c1ea0(g, 1);
    EXPECT_EQ(c.body(a), 0);
    EXPECT_EQ(renders, 2);
  }
}

TEST_F(Atomics, CloneSharesTheGeometryAndCopiesTheRest) {
  // Registered before anything is opened or created, so that each atomic is allocated with room
  // for the 4 extra bytes. They come directly after the SgpAtomic itself.
  ASSERT_GE(qzsg_func_003c1ab0(4, 0x99, 0, 0, fn(&copy_plugin, "pppii")), 0);
  open_all();
  const int32_t offset = qzsg_func_003c1b80(0x99);
  EXPECT_EQ(offset, static_cast<int32_t>(sizeof(SgpAtomic)));
  SgpAtomic* a = qzsg_func_003c00e0();
  SgpGeometry* g = geometry(2.0f);
  qzsg_func_003c0210(a, g, 0);
  qzsg_SgpAtomicSetFrame(a, frame());
  a->flags = 0x41;
  a->boundingSphere.radius = 8.0f;
  a->renderCallBack = fn(&recording_render, "pp");
  a->pipeline = kOwnPipeline;
  a->interpolator = SgpInterpolator{2, 1, 0, 0.5f, 2.0f, 0.25f};
  // Fills the plugin's 4 bytes with a pattern that can only reach the clone through copy_plugin.
  qz_guest_write32(qz_h2g(a) + static_cast<uint32_t>(offset), 0x12345678);
  SgpAtomic* c = qzsg_SgpAtomicClone(a);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->flags, 0x41);
  // The source has a frame, but the clone starts without one and outside any clump; the caller has
  // to attach it.
  EXPECT_EQ(c->frame, 0u);
  EXPECT_EQ(c->clump, 0u);
  EXPECT_EQ(c->geometry, qz_h2g(g));
  // Three holders now: the creator, the source and the clone. Destroying the two atomics takes the
  // count to 2 and then 1, so each gives up only its own reference.
  EXPECT_EQ(g->refCount, 3);
  EXPECT_EQ(c->boundingSphere.radius, 8.0f);
  EXPECT_EQ(c->renderCallBack, a->renderCallBack);
  EXPECT_EQ(c->pipeline, kOwnPipeline);
  EXPECT_EQ(std::memcmp(&c->interpolator, &a->interpolator, sizeof a->interpolator), 0);
  EXPECT_EQ(c->privateFlags & 1, 1);
  EXPECT_EQ(qz_guest_read32(qz_h2g(c) + static_cast<uint32_t>(offset)), 0x12345678u);
  EXPECT_EQ(copies, 1);
  qzsg_func_003c02e0(a);
  EXPECT_EQ(g->refCount, 2);
  qzsg_func_003c02e0(c);
  EXPECT_EQ(g->refCount, 1);
}

TEST_F(Atomics, DestroyFreesTheInstancedData) {
  open_all();
  open_resources(0x10000);
  SgpAtomic* a = qzsg_func_003c00e0();
  // This entry belongs to the atomic and not to a geometry. Destroying the atomic must give its
  // memory back, so the arena usage has to fall.
  qzsg_SgResourcesAllocateResEntry(a, &a->resEntry, 32, 0);
  ASSERT_NE(a->resEntry, 0u);
  const uint32_t before = qzsg_SgResourcesGetArenaUsage();
  qzsg_func_003c02e0(a);
  EXPECT_LT(qzsg_SgResourcesGetArenaUsage(), before);
}

}  // namespace
