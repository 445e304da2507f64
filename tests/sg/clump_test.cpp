// Clumps: the module and its extensions, list order, for-all walks that destroy, render of both
// bodies, callbacks, clone (with the frame-less atomic and the failed frame clone), destroy,
// create-space and close.
#include "sg_clump_fixture.h"

namespace {

using namespace sgtest;

// Puts clumps through creation, list membership, rendering, cloning, destruction and module close,
// and judges each step by list walks and by how many records remain in use. The callbacks handed
// to the library are plain functions or captureless lambdas, so they report through static
// variables; SetUp clears the three at namespace scope before each test. clump_of builds a frame
// hierarchy whose atomics carry their creation index as radius, and tags reads those indices back
// in list order. Plug-in registration and free-list settings come before open_all, which opens the
// module they shape.
std::vector<GuestAddress> drawn;
GuestAddress failing = 0;
// The atomic is logged before the failure check, so one that fails still counts as drawn. With
// failing at 0 no atomic matches and each call succeeds.
void* render_pp(void* atomic) {
  drawn.push_back(qz_h2g(atomic));
  return qz_h2g(atomic) == failing ? nullptr : atomic;
}
// Same drawing with an integer result, for the render body that calls its atomics through the "ip"
// signature.
int32_t render_ip(void* atomic) { return render_pp(atomic) ? 1 : 0; }
int clump_destructs = 0;
void* count_clump_destruct(void* object, int32_t, int32_t) {
  ++clump_destructs;
  return object;
}
// Does nothing but have an address of its own, so a test can tell it from the default callback.
void* user_callback(void* clump, void*) { return clump; }

class ClumpOps : public Clumps {
 protected:
  void SetUp() override {
    Clumps::SetUp();
    drawn.clear();
    failing = 0;
    clump_destructs = 0;
  }
  // A clump with a root frame and n atomics, each under its own child frame and sharing g.
  SgpClump* clump_of(int n, SgpGeometry* g = nullptr) {
    SgpClump* c = qzsg_SgpClumpCreate();
    SgFrame* root = frame();
    // The root goes straight into the clump's field, and the atomics' frames hang one level below
    // it. A clump of n atomics therefore owns n + 1 frames.
    c->frame = qz_h2g(root);
    for (int i = 0; i < n; ++i) {
      SgpAtomic* a = qzsg_func_003c00e0();
      SgFrame* f = frame();
      qzsg_SgFrameAddChild(root, f);
      qzsg_SgpAtomicSetFrame(a, f);
      // Without g the atomics stay without geometry. The radius tag is written after this call, so
      // it holds whatever the call does to the bounding sphere.
      if (g) qzsg_func_003c0210(a, g, 0);
      a->boundingSphere.radius = static_cast<float>(i);  // tells the atomics apart
      qzsg_SgpClumpAddAtomic(c, a);
    }
    return c;
  }
  // Small whole numbers survive the trip through float exactly, so clump_of(3) reads back as 2, 1,
  // 0.
  static std::vector<int> tags(SgpClump* c) {
    std::vector<int> out;
    for (SgpAtomic* a : atomics_of(c)) out.push_back(static_cast<int>(a->boundingSphere.radius));
    return out;
  }
};

TEST_F(ClumpOps, ModuleOpensWithExtensionsAndCreatesEmptyClumps) {
  open_all();
  EXPECT_EQ(qz_guest_read32(kSgClumpOpenCount), 1u);
  // Each extension begins right where the bare record ends, which makes the clump's link data the
  // first thing appended to lights and cameras.
  EXPECT_EQ(qz_guest_read32(kSgClumpLightExtOffset), sizeof(SgpLight));
  EXPECT_EQ(qz_guest_read32(kSgClumpCameraExtOffset), sizeof(SgCamera));
  for (SgpClump* c : {qzsg_SgpClumpCreate(), qzsg_func_003c0640()}) {
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, 2);
    EXPECT_EQ(c->frame, 0u);
    // An empty list is a head whose links point back at the head itself. The three heads are two
    // words each, at offsets 8, 16 and 24 of the clump.
    EXPECT_EQ(c->atomics[0], qz_h2g(c) + 8);
    EXPECT_EQ(c->lights[1], qz_h2g(c) + 16);
    EXPECT_EQ(c->cameras[0], qz_h2g(c) + 24);
    EXPECT_EQ(c->worldLink[0], 0u);
    // The getter reports 0 for the default callback, yet the field holds a callable function that
    // returns its clump, as the next two lines show.
    EXPECT_EQ(qzsg_SgpClumpGetCallBack(c), 0u);
    auto* cb = qz_fn_call_target<void*(void*, void*)>(c->callBack, qz_fn_sig_parse("ppp"));
    EXPECT_EQ(cb(c, nullptr), c);
    EXPECT_EQ(qzsg_SgpClumpGetNumAtomics(c), 0);
  }
  // A light made now carries a cleared extension.
  SgpLight* l = qzsg_SgpLightCreate(1);
  EXPECT_EQ(qzsg_SgpLightGetClump(l), nullptr);
}

TEST_F(ClumpOps, ListsRunNewestFirstAndForAllSurvivesDestruction) {
  open_all();
  SgpClump* c = clump_of(3);
  EXPECT_EQ(tags(c), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(qzsg_SgpClumpGetNumAtomics(c), 3);
  EXPECT_EQ(qzsg_func_003bfe60(c), 3);
  // A callback that removes and destroys every atomic it is given still sees all three.
  static int visits;
  visits = 0;
  qzsg_SgpClumpForAllAtomics(
      c,
      [](SgpAtomic* a, void* data) -> SgpAtomic* {
        ++visits;
        // Unlinking comes before destruction, so the clump's list never holds a freed atomic. The
        // walk must have taken its next link before the callback ran, since this one is gone
        // afterwards.
        qzsg_SgpClumpRemoveAtomic(static_cast<SgpClump*>(data), a);
        qzsg_func_003c02e0(a);
        return a;
      },
      c);
  EXPECT_EQ(visits, 3);
  EXPECT_EQ(qzsg_SgpClumpGetNumAtomics(c), 0);
  EXPECT_EQ(used_atomics(), 0);
  // A callback's null stops the walk.
  SgpClump* d = clump_of(3);
  visits = 0;
  // The non-null result here is address 1, which is no atomic at all: the walk may test the result
  // against null but must not follow it. Null on the second of three visits leaves the third
  // atomic unvisited.
  qzsg_SgpClumpForAllAtomics(
      d, [](SgpAtomic*, void*) -> SgpAtomic* { return ++visits == 2 ? nullptr : qz_guest_ptr<SgpAtomic>(1); }, nullptr);
  EXPECT_EQ(visits, 2);
}

TEST_F(ClumpOps, LightsAndCamerasJoinThroughTheirExtensions) {
  open_all();
  SgpClump* c = qzsg_SgpClumpCreate();
  SgpLight* a = qzsg_SgpLightCreate(1);
  auto* b = static_cast<SgpLight*>(qzsg_func_003c3d20(2));
  auto* camera = static_cast<SgCamera*>(qzsg_SgCameraCreate());
  qzsg_SgpClumpAddLight(c, a);
  qzsg_SgpClumpAddLight(c, b);
  qzsg_SgpClumpAddCamera(c, camera);
  EXPECT_EQ(qzsg_SgpLightGetClump(a), c);
  EXPECT_EQ(qzsg_SgCameraGetClump(camera), c);
  // New members go to the front here too, so the light added last comes first.
  EXPECT_EQ(lights_of(c), (std::vector<SgpLight*>{b, a}));
  EXPECT_EQ(qzsg_SgpClumpGetNumLights(c), 2);
  EXPECT_EQ(qzsg_SgpClumpGetNumCameras(c), 1);
  // The guest-form camera walk hands out guest addresses.
  static std::vector<GuestAddress> cams;
  cams.clear();
  // The parameters are raw guest addresses, not host pointers, matching the "iii" signature. The
  // data word 0x1234 must arrive unchanged.
  GuestAddress (*cb)(GuestAddress, GuestAddress) = [](GuestAddress cam, GuestAddress data) -> GuestAddress {
    cams.push_back(cam);
    cams.push_back(data);
    return cam;
  };
  EXPECT_EQ(qzsg_func_003bffc0(qz_h2g(c), fn(cb, "iii"), 0x1234), qz_h2g(c));
  EXPECT_EQ(cams, (std::vector<GuestAddress>{qz_h2g(camera), 0x1234}));
  qzsg_func_003c0880(c, a);
  EXPECT_EQ(qzsg_SgpLightGetClump(a), nullptr);
  EXPECT_EQ(lights_of(c), (std::vector<SgpLight*>{b}));
  qzsg_SgpClumpRemoveCamera(c, camera);
  EXPECT_EQ(qzsg_SgpClumpGetNumCameras(c), 0);
  EXPECT_EQ(qzsg_SgCameraGetClump(camera), nullptr);
}

TEST_F(ClumpOps, RenderDrawsFlaggedAtomicsAndReportsAnyFailure) {
  open_all();
  SgpClump* c = clump_of(3);
  std::vector<SgpAtomic*> all = atomics_of(c);  // newest first
  // Only the middle atomic loses its render flag, so a correct walk draws the first and the last
  // and steps over the gap.
  all[1]->flags &= static_cast<uint8_t>(~kSgpAtomicRender);
  using Body = SgpClump* (*)(SgpClump*);
  struct Case {
    Body body;
    GuestAddress callback;
  };
  // Each render body is paired with the callback whose return type it expects, pointer or integer.
  for (const Case& k : {Case{qzsg_SgpClumpRender, fn(&render_pp, "pp")}, Case{qzsg_func_003bfe90, fn(&render_ip, "ip")}}) {
    for (SgpAtomic* a : all) a->renderCallBack = k.callback;
    drawn.clear();
    failing = 0;
    // The frames are brought up to date on the way.
    const SgV3d step{1, 0, 0};
    // Moving the frame leaves its world matrix behind its local one until the render updates it.
    // Because the move is repeated for the second body, that body cannot pass on the first one's
    // update. The two positions compare equal since the parent is the unmoved root.
    qzsg_SgFrameTranslate(qz_guest_ptr<SgFrame>(all[0]->frame), &step, CombinePostConcat);
    EXPECT_EQ(k.body(c), c);
    EXPECT_EQ(drawn, (std::vector<GuestAddress>{qz_h2g(all[0]), qz_h2g(all[2])}));
    EXPECT_EQ(qz_guest_ptr<SgFrame>(all[0]->frame)->ltm.pos.x, qz_guest_ptr<SgFrame>(all[0]->frame)->modelling.pos.x);
    drawn.clear();
    // The atomic that fails is the first one drawn. Two entries in the log then prove that the
    // walk went on, while the null result still reports the failure.
    failing = qz_h2g(all[0]);
    EXPECT_EQ(k.body(c), nullptr);
    EXPECT_EQ(drawn.size(), 2u);  // the others still drawn
  }
}

TEST_F(ClumpOps, CallbackDefaultsToZero) {
  open_all();
  SgpClump* c = qzsg_SgpClumpCreate();
  const GuestAddress mine = fn(&user_callback, "ppp");
  qzsg_SgpClumpSetCallBack(c, mine);
  EXPECT_EQ(qzsg_SgpClumpGetCallBack(c), mine);
  qzsg_SgpClumpSetCallBack(c, 0);
  EXPECT_EQ(qzsg_SgpClumpGetCallBack(c), 0u);
  // Setting 0 stores the default function rather than a null word, so the field can be called
  // without a check.
  EXPECT_EQ(c->callBack, fn(&ClumpCallBack, "ppp"));
}

TEST_F(ClumpOps, CloneCopiesAtomicsUnderClonedFramesWithoutLights) {
  ASSERT_GE(qzsg_func_003c1ae0(4, 0x55, 0, 0, 0), 0);
  open_all();
  SgpGeometry* g = geometry(1.0f);
  SgpClump* c = clump_of(3, g);
  qzsg_SgpClumpAddLight(c, qzsg_SgpLightCreate(1));
  qzsg_SgpClumpAddLight(c, qzsg_SgpLightCreate(2));
  qzsg_SgpClumpSetCallBack(c, fn(&user_callback, "ppp"));
  const int framesBefore = used_frames();
  using Body = SgpClump* (*)(SgpClump*);
  // The model manager's copy enters the same clone at the game's entry point.
  const Body entry = [](SgpClump* c) {
    // The clone is called by guest address, with addresses in and out, so a result of 0 has to be
    // turned into a null pointer by hand.
    const GuestAddress k = qz_fn_call_target<GuestAddress(GuestAddress)>(0x491CC0, qz_fn_sig_parse("ii"))(qz_h2g(c));
    return k ? qz_guest_ptr<SgpClump>(k) : nullptr;
  };
  for (Body clone : {qzsg_SgpClumpClone, qzsg_func_003c0520, entry}) {
    SgpClump* k = clone(c);
    ASSERT_NE(k, nullptr);
    // The clone walks the source from its newest atomic and adds each copy at the front, which
    // turns 2, 1, 0 into 0, 1, 2.
    EXPECT_EQ(tags(k), (std::vector<int>{0, 1, 2}));  // reversed
    EXPECT_EQ(qzsg_SgpClumpGetNumLights(k), 0);
    EXPECT_EQ(qzsg_SgpClumpGetCallBack(k), fn(&user_callback, "ppp"));
    EXPECT_NE(k->frame, c->frame);
    for (SgpAtomic* a : atomics_of(k)) {
      EXPECT_EQ(a->clump, qz_h2g(k));
      EXPECT_EQ(qz_guest_ptr<SgFrame>(a->frame)->root, k->frame);  // under the cloned hierarchy
      EXPECT_EQ(a->geometry, qz_h2g(g));
    }
    // The source hierarchy names its own root again.
    EXPECT_EQ(qz_guest_ptr<SgFrame>(atomics_of(c)[0]->frame)->root, c->frame);
    // The root and its three children are all copied, so the frames in use double; destroying the
    // clone brings the count back.
    EXPECT_EQ(used_frames(), 2 * framesBefore);
    qzsg_SgpClumpDestroy(k);
    EXPECT_EQ(used_frames(), framesBefore);
  }
  // One reference is the test's own and three belong to the source's atomics. The nine that the
  // three clones took went back when they were destroyed.
  EXPECT_EQ(g->refCount, 4);
}

TEST_F(ClumpOps, CloneMeetingAFramelessAtomicFailsAndLeavesNothing) {
  open_all();
  SgpClump* c = clump_of(2);
  // The second atomic in list order (the first added) has no frame.
  SgpAtomic* second = atomics_of(c)[1];
  // The atomic with a frame comes first in the list, so the clone already has work to undo when it
  // meets this one. The detached frame stays in the hierarchy and is still counted below.
  qzsg_SgpAtomicSetFrame(second, nullptr);
  const int frames = used_frames(), atomics = used_atomics(), clumps = used_clumps();
  take_error();
  EXPECT_EQ(qzsg_SgpClumpClone(c), nullptr);  // mended: no partial clump
  EXPECT_TRUE(error_is(take_error(), 2, 5));
  EXPECT_EQ(used_frames(), frames);
  EXPECT_EQ(used_atomics(), atomics);
  EXPECT_EQ(used_clumps(), clumps);
  EXPECT_EQ(qz_guest_ptr<SgFrame>(c->frame)->root, c->frame);
}

TEST_F(ClumpOps, CloneWhoseFramesRunOutPurgesTheCloneLinks) {
  // Blocks of four frames are just enough for a root and three children, so the first frame of the
  // clone needs a new block.
  qzsg_SgFrameSetFreeListCreateParams(4, 1);
  open_all();
  SgpClump* c = clump_of(3);  // four frames: the whole first block
  arena().fail_after = 0;     // the clone's record comes from its block, the frames' next block cannot be had
  EXPECT_EQ(qzsg_SgpClumpClone(c), nullptr);
  arena().fail_after = -1;
  const GuestAddress root = c->frame;
  // Cloning borrows the root links of the source frames, so a failure halfway must still leave
  // each of them naming the source's root.
  EXPECT_EQ(qz_guest_ptr<SgFrame>(root)->root, root);
  for (SgpAtomic* a : atomics_of(c)) EXPECT_EQ(qz_guest_ptr<SgFrame>(a->frame)->root, root);
  EXPECT_EQ(used_clumps(), 1);
}

TEST_F(ClumpOps, DestroyTakesEverythingWithIt) {
  ASSERT_GE(qzsg_SgpClumpRegisterPlugin(4, 0x56, 0, fn(&count_clump_destruct, "ppii"), 0), 0);
  open_all();
  SgpGeometry* g = geometry(1.0f);
  SgpClump* c = clump_of(2, g);
  SgpLight* l = qzsg_SgpLightCreate(1);
  // The light sits on the clump's own root frame. Destroying both must free that frame once, which
  // the zero frame count below confirms.
  qzsg__sgObjectHasFrameSetFrame(l, qz_g2h(c->frame));
  qzsg_SgpClumpAddLight(c, l);
  qzsg_SgpClumpAddCamera(c, static_cast<SgCamera*>(qzsg_SgCameraCreate()));
  EXPECT_EQ(qzsg_func_003c0700(c), 1);
  EXPECT_EQ(clump_destructs, 1);
  EXPECT_EQ(used_clumps(), 0);
  EXPECT_EQ(used_atomics(), 0);
  EXPECT_EQ(used_lights(), 0);
  EXPECT_EQ(used_cameras(), 0);
  EXPECT_EQ(used_frames(), 0);
  // The two atomics gave up their references, and the one the test got on creating the geometry
  // remains.
  EXPECT_EQ(g->refCount, 1);
}

TEST_F(ClumpOps, CreateSpaceMakesAHiddenAtomicUnderAPlacedFrame) {
  open_all();
  const SgV3d at{1, 2, 3};
  SgpClump* c = qzsg_SgpClumpCreateSpace(&at, 4.0f);
  ASSERT_NE(c, nullptr);
  std::vector<SgpAtomic*> all = atomics_of(c);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]->flags & kSgpAtomicRender, 0);
  // The atomic uses the root frame itself, with no child frame as in clump_of.
  EXPECT_EQ(all[0]->frame, c->frame);
  EXPECT_EQ(qz_guest_ptr<SgFrame>(c->frame)->modelling.pos.z, 3.0f);
  SgpGeometry* g = qz_guest_ptr<SgpGeometry>(all[0]->geometry);
  EXPECT_EQ(g->refCount, 1);  // the atomic's only
  EXPECT_EQ(all[0]->boundingSphere.radius, 4.0f);
}

TEST_F(ClumpOps, CloseDestroysClumpsThenStrayAtomics) {
  open_all();
  clump_of(2);
  // This atomic belongs to no clump, so destroying the clumps alone would leave it; the pool holds
  // 2 + 1 = 3 at this point.
  qzsg_func_003c00e0();
  EXPECT_EQ(used_atomics(), 3);
  qzsg_func_003bfc40(globals(), kClumpOffset, 8);
  EXPECT_EQ(used_frames(), 0);
  EXPECT_EQ(qz_guest_read32(kSgClumpOpenCount), 0u);
  EXPECT_EQ(sg_clump_free_list(), nullptr);
  // Registries too small for the records open nothing.
  sg_atomic_registry()->sizeOfStruct = 100;
  EXPECT_EQ(qzsg__sgpClumpOpen(globals(), kClumpOffset, 8), nullptr);
  EXPECT_EQ(qzsg_func_003c00e0(), nullptr);
  EXPECT_EQ(qzsg_SgpClumpCreate(), nullptr);
  // With the size restored the same open call succeeds, which ties the refusal to the record size
  // alone and leaves the module open at the end.
  sg_atomic_registry()->sizeOfStruct = sizeof(SgpAtomic);
  ASSERT_NE(qzsg__sgpClumpOpen(globals(), kClumpOffset, 8), nullptr);
}

}  // namespace
