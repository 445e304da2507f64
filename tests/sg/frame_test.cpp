// Frames: creation, hierarchy links, cloning (including a clone that runs out of records),
// transforms, dirty marking, the dirty-list synchronisation with attached objects and world
// matrices on demand.
#include <string>
#include <vector>

#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg_fixture.h"

namespace {

using namespace sgtest;

GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
SgFrame* F(void* p) { return static_cast<SgFrame*>(p); }

constexpr int32_t kFrameOffset = 0x100;

// An object attached to frames, with a sync callback that records the calls.
struct TestObject {
  SgObjectHasFrame head;
};
std::vector<GuestAddress>& sync_log() {
  static std::vector<GuestAddress> log;
  return log;
}
// A frame that the sync callback marks again, when set.
SgFrame*& remark_frame() {
  static SgFrame* f = nullptr;
  return f;
}
void* record_sync(void* object) {
  sync_log().push_back(g(object));
  if (SgFrame* f = remark_frame()) {
    remark_frame() = nullptr;
    qzsg_SgFrameUpdateObjects(f);
  }
  return object;
}

class Frames : public Engine {
 protected:
  void SetUp() override {
    Engine::SetUp();
    open_registry();
    *qz_guest_ptr<SgPluginRegistry>(kSgFrameRegistry) = SgPluginRegistry{kSgFrameRecordSize, kSgFrameRecordSize, 0, 0, 0, 0};
    qzsg_SgFrameSetFreeListCreateParams(8, 1);
    ASSERT_NE(qzsg__sgFrameOpen(globals(), kFrameOffset, 4), nullptr);
    sync_log().clear();
    remark_frame() = nullptr;
  }
  void TearDown() override {
    qzsg__sgFrameClose(globals(), kFrameOffset, 4);
    Engine::TearDown();
  }
  static SgFrame* make() { return F(qzsg_SgFrameCreate()); }
  // Records of the frame free list in use.
  static int used_frames() {
    static int n;
    n = 0;
    auto count = [](void*, void*) { ++n; };
    void (*cb)(void*, void*) = count;
    qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(qz_guest_read32(kSgEngineGlobals + kFrameOffset)),
                              fn(cb, "vpp"), nullptr);
    return n;
  }
  static std::vector<GuestAddress> dirty_roots() {
    std::vector<GuestAddress> out;
    for (GuestAddress l = qz_guest_read32(kSgDirtyFrameList); l != kSgDirtyFrameList; l = qz_guest_read32(l))
      out.push_back(l - 8);
    return out;
  }
  static std::vector<GuestAddress> children(const SgFrame* f) {
    std::vector<GuestAddress> out;
    for (GuestAddress c = f->child; c; c = qz_guest_ptr<SgFrame>(c)->next) out.push_back(c);
    return out;
  }
  TestObject* object() {
    auto* o = static_cast<TestObject*>(qz_g2h(block(sizeof(TestObject))));
    *o = TestObject{};
    o->head.sync = fn(&record_sync, "pp");
    return o;
  }
  static void translate(SgFrame* f, float x, float y, float z) {
    const SgV3d v{x, y, z};
    qzsg_SgFrameTranslate(f, &v, CombinePostConcat);
  }
  // A root whose child carries an object, synchronised once; then the child moved 3 along x.
  struct MovedChild {
    SgFrame *root, *child;
    TestObject* object;
  };
  MovedChild moved_child() {
    MovedChild m{make(), make(), object()};
    qzsg_SgFrameAddChildNoUpdate(m.root, m.child);
    qzsg__sgObjectHasFrameSetFrame(m.object, m.child);
    qzsg__sgFrameSyncDirty();
    sync_log().clear();
    translate(m.child, 3, 0, 0);
    return m;
  }
};

TEST_F(Frames, NewFrameIsCleanIdentityAndItsOwnRoot) {
  SgFrame* f = make();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->root, g(f));
  EXPECT_EQ(f->parent, 0u);
  EXPECT_EQ(f->modelling.flags, 0x20003u);
  EXPECT_EQ(f->ltm.flags, 0x20003u);
  EXPECT_EQ(f->modelling.right.x, 1.0f);
  EXPECT_EQ(f->modelling.at.z, 1.0f);
  EXPECT_EQ(f->objectsNext, g(f) + 144);
  EXPECT_EQ(qzsg_SgFrameDirty(f), 0u);
  EXPECT_TRUE(dirty_roots().empty());
  EXPECT_EQ(qzsg_SgFrameCount(f), 1);
  EXPECT_EQ(qzsg_SgFrameDirty(nullptr), 0u);
}

TEST_F(Frames, TransformingAChildQueuesItsRootOnce) {
  SgFrame* root = make();
  SgFrame* child = make();
  qzsg_SgFrameAddChildNoUpdate(root, child);
  translate(child, 1, 2, 3);
  translate(child, 1, 0, 0);
  EXPECT_EQ(dirty_roots(), std::vector<GuestAddress>{g(root)});
  EXPECT_EQ(root->privateFlags, 0x03);
  EXPECT_EQ(child->privateFlags, 0x0C);
  EXPECT_EQ(qzsg_SgFrameDirty(child), 3u);
  // A later root goes in front.
  SgFrame* other = make();
  translate(other, 0, 1, 0);
  EXPECT_EQ(dirty_roots(), (std::vector<GuestAddress>{g(other), g(root)}));
}

TEST_F(Frames, TheGuestTransformReplacesTheMatrixAndQueuesTheRoot) {
  SgFrame* root = make();
  SgFrame* child = make();
  qzsg_SgFrameAddChildNoUpdate(root, child);
  auto* m = static_cast<SgMatrix*>(qz_g2h(block(sizeof(SgMatrix))));
  *m = SgMatrix{{0, 1, 0}, 0, {-1, 0, 0}, 0, {0, 0, 1}, 0, {4, 5, 6}, 0};
  const auto transform =
      qz_fn_call_target<GuestAddress(GuestAddress, GuestAddress, int32_t)>(0x4CB7F0, qz_fn_sig_parse("iiii"));
  EXPECT_EQ(transform(g(child), qz_h2g(m), 0), g(child));
  EXPECT_EQ(child->modelling.right.y, 1.0f);
  EXPECT_EQ(child->modelling.up.x, -1.0f);
  EXPECT_EQ(child->modelling.pos.x, 4.0f);
  EXPECT_EQ(child->modelling.pos.z, 6.0f);
  EXPECT_EQ(dirty_roots(), std::vector<GuestAddress>{g(root)});
  EXPECT_EQ(qzsg_SgFrameDirty(child), 3u);
}

TEST_F(Frames, AddingAQueuedRootUnlinksItAndQueuesTheNewRoot) {
  SgFrame* p = make();
  SgFrame* q = make();
  translate(q, 1, 0, 0);
  ASSERT_EQ(dirty_roots(), std::vector<GuestAddress>{g(q)});
  qzsg_SgFrameAddChild(p, q);
  EXPECT_EQ(dirty_roots(), std::vector<GuestAddress>{g(p)});
  EXPECT_EQ(q->privateFlags, 0x0C);
  EXPECT_EQ(q->root, g(p));
  EXPECT_EQ(q->parent, g(p));
}

TEST_F(Frames, RemoveChildMakesItAQueuedRootOfItsOwn) {
  SgFrame* p = make();
  SgFrame* a = make();
  SgFrame* b = make();
  SgFrame* c = make();
  qzsg_SgFrameAddChildNoUpdate(p, a);
  qzsg_SgFrameAddChildNoUpdate(p, b);
  qzsg_SgFrameAddChildNoUpdate(b, c);
  EXPECT_EQ(children(p), (std::vector<GuestAddress>{g(b), g(a)}));
  EXPECT_EQ(c->root, g(p));
  qzsg_func_003e99a0(b);
  EXPECT_EQ(children(p), std::vector<GuestAddress>{g(a)});
  EXPECT_EQ(b->parent, 0u);
  EXPECT_EQ(b->root, g(b));
  EXPECT_EQ(c->root, g(b));
  EXPECT_EQ(dirty_roots(), std::vector<GuestAddress>{g(b)});
  // Removing a later sibling walks the child list.
  qzsg_SgFrameAddChildNoUpdate(p, b);
  qzsg_func_003e99a0(a);
  EXPECT_EQ(children(p), std::vector<GuestAddress>{g(b)});
}

TEST_F(Frames, DestroyLeavesChildrenAsRootsAndDestroyHierarchyFreesAll) {
  SgFrame* p = make();
  SgFrame* a = make();
  SgFrame* b = make();
  qzsg_SgFrameAddChild(p, a);
  qzsg_SgFrameAddChild(p, b);
  qzsg_SgFrameDestroy(p);
  EXPECT_EQ(a->parent, 0u);
  EXPECT_EQ(a->root, g(a));
  EXPECT_EQ(b->root, g(b));
  EXPECT_TRUE(dirty_roots().empty());  // the queued root left the list with its record
  SgFrame* r = make();
  qzsg_SgFrameAddChild(r, a);
  qzsg_SgFrameAddChild(a, b);
  EXPECT_EQ(qzsg_SgFrameCount(r), 3);
  EXPECT_EQ(used_frames(), 3);
  qzsg_SgFrameDestroyHierarchy(r);
  EXPECT_TRUE(dirty_roots().empty());
  EXPECT_EQ(used_frames(), 0);
  EXPECT_EQ(qzsg_SgFrameDestroyHierarchy(nullptr), 1);
}

TEST_F(Frames, CloneReversesChildrenLinksSourcesToClonesAndPurgeRestores) {
  SgFrame* s = make();
  SgFrame* a = make();
  SgFrame* b = make();
  qzsg_SgFrameAddChildNoUpdate(s, b);
  qzsg_SgFrameAddChildNoUpdate(s, a);  // children a then b
  translate(a, 5, 0, 0);
  s->flags = 0x42;
  SgFrame* c = qzsg__sgFrameCloneAndLinkClones(s);
  ASSERT_NE(c, nullptr);
  const auto kids = children(c);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0], b->root);  // b' then a'
  EXPECT_EQ(kids[1], a->root);
  EXPECT_EQ(s->root, g(c));
  EXPECT_EQ(c->flags, 0x42);
  EXPECT_EQ(qz_guest_ptr<SgFrame>(a->root)->modelling.pos.x, 5.0f);
  EXPECT_EQ(qz_guest_ptr<SgFrame>(kids[0])->root, g(c));
  EXPECT_EQ(qz_guest_ptr<SgFrame>(kids[1])->parent, g(c));
  EXPECT_EQ(c->privateFlags & 0x0F, 0x0F);  // queued through the update, subtree marked
  EXPECT_EQ(dirty_roots(), (std::vector<GuestAddress>{g(c), g(s)}));
  qzsg__sgFramePurgeClone(s);
  EXPECT_EQ(s->root, g(s));
  EXPECT_EQ(a->root, g(s));
  EXPECT_EQ(b->root, g(s));
}

// Counts the constructor and destructor calls of a frame plug-in.
int& constructed() {
  static int n = 0;
  return n;
}
void* count_ctor(void* object, int32_t, int32_t) {
  ++constructed();
  return object;
}
void* count_dtor(void* object, int32_t, int32_t) {
  --constructed();
  return object;
}

TEST_F(Frames, FailedCloneDestroysOnlyWhatWasConstructed) {
  ASSERT_GE(qzsg_SgFrameRegisterPlugin(4, 0x99, fn(&count_ctor, "ppii"), fn(&count_dtor, "ppii"),
                                       fn(&qzsg_rwcPluginDefaultCopy, "pppii")),
            0);
  qzsg__sgFrameClose(globals(), kFrameOffset, 4);
  qzsg_SgFrameSetFreeListCreateParams(4, 1);
  ASSERT_NE(qzsg__sgFrameOpen(globals(), kFrameOffset, 4), nullptr);
  // Root with two children, the second having a child: a clone needs four records.
  SgFrame* s = make();
  SgFrame* a = make();
  SgFrame* b = make();
  qzsg_SgFrameAddChildNoUpdate(s, a);
  qzsg_SgFrameAddChildNoUpdate(s, b);
  constructed() = 0;
  const uint32_t before = arena().live;
  arena().fail_after = 0;  // the one free record left is taken by the clone root
  EXPECT_EQ(qzsg_SgFrameCloneHierarchy(s), nullptr);
  EXPECT_EQ(constructed(), 0);  // no destructor ran on a frame whose constructor did not
  arena().fail_after = -1;
  EXPECT_EQ(arena().live, before);
  // The records came back: a clone of a single frame fits again, twice (the four-record block).
  EXPECT_NE(qzsg_SgFrameCloneHierarchy(a), nullptr);
  EXPECT_EQ(constructed(), 1);
  EXPECT_EQ(s->root, g(s));
}

TEST_F(Frames, SetIdentityKeepsOtherMatrixFlags) {
  SgFrame* f = make();
  f->modelling.flags = 0x100;
  f->modelling.pos = {1, 2, 3};
  qzsg_SgFrameSetIdentity(f);
  EXPECT_EQ(f->modelling.flags, 0x20103u);
  EXPECT_EQ(f->modelling.pos.y, 0.0f);
  EXPECT_EQ(qzsg_SgFrameDirty(f), 3u);
}

TEST_F(Frames, SyncComputesWorldMatricesOnceAndCallsEveryObjectOnce) {
  SgFrame* root = make();
  SgFrame* child = make();
  SgFrame* still = make();
  qzsg_SgFrameAddChildNoUpdate(root, child);
  qzsg_SgFrameAddChildNoUpdate(child, still);
  TestObject* o1 = object();
  TestObject* o2 = object();
  TestObject* o3 = object();
  qzsg__sgObjectHasFrameSetFrame(o1, child);
  qzsg__sgObjectHasFrameSetFrame(o2, child);  // most recent first
  qzsg__sgObjectHasFrameSetFrame(o3, still);
  EXPECT_EQ(o1->head.frame, g(child));
  ASSERT_EQ(qzsg__sgFrameSyncDirty(), 1);
  sync_log().clear();
  translate(root, 10, 0, 0);
  translate(child, 0, 1, 0);
  translate(child, 0, 1, 0);
  ASSERT_EQ(qzsg__sgFrameSyncDirty(), 1);
  EXPECT_EQ(sync_log(), (std::vector<GuestAddress>{g(o2), g(o1), g(o3)}));
  EXPECT_EQ(child->ltm.pos.x, 10.0f);
  EXPECT_EQ(child->ltm.pos.y, 2.0f);
  EXPECT_EQ(still->ltm.pos.x, 10.0f);
  EXPECT_EQ(root->privateFlags, 0);
  EXPECT_EQ(child->privateFlags, 0);
  EXPECT_TRUE(dirty_roots().empty());
  sync_log().clear();
  EXPECT_EQ(qzsg__sgFrameSyncDirty(), 1);  // empty list: nothing called
  EXPECT_TRUE(sync_log().empty());
}

TEST_F(Frames, GetLtmRecomputesMatricesButLeavesObjectsForTheNextSync) {
  const auto [root, child, o] = moved_child();
  EXPECT_EQ(qzsg_SgFrameGetLTM(child)->pos.x, 3.0f);
  EXPECT_EQ(root->privateFlags, 0x02);
  EXPECT_TRUE(sync_log().empty());
  child->modelling.pos.x = 99;  // not marked: the next sync must not recompute
  qzsg__sgFrameSyncDirty();
  EXPECT_EQ(sync_log(), std::vector<GuestAddress>{g(o)});
  EXPECT_EQ(child->ltm.pos.x, 3.0f);
  // A transformed root keeps its subtree bit for the objects pass.
  translate(root, 1, 0, 0);
  qzsg_SgFrameGetLTM(root);
  EXPECT_EQ(root->privateFlags, 0x0A);
  // No frame: a block of zeros.
  const SgMatrix* z = qzsg_SgFrameGetLTM(nullptr);
  EXPECT_EQ(z->right.x, 0.0f);
  EXPECT_EQ(z->flags, 0u);
}

TEST_F(Frames, TheGameEntryRecomputesWorldMatricesAndClearsTheMarksOnly) {
  const auto sync = qz_fn_call_target<SgFrame*(SgFrame*)>(0x4CF4C0, qz_fn_sig_parse("pp"));
  const auto [root, child, o] = moved_child();
  EXPECT_EQ(root->privateFlags & 0x01, 0x01);
  EXPECT_EQ(sync(root), root);
  EXPECT_EQ(child->ltm.pos.x, 3.0f);
  EXPECT_EQ(root->privateFlags, 0x02);  // still queued for its objects
  EXPECT_TRUE(sync_log().empty());
  qzsg__sgFrameSyncDirty();
  EXPECT_EQ(sync_log(), std::vector<GuestAddress>{g(o)});
}

TEST_F(Frames, AttachingMarksTheFrameAndUnmovedObjectsAreSynchronisedToo) {
  SgFrame* root = make();
  SgFrame* a = make();
  qzsg_SgFrameAddChildNoUpdate(root, a);
  root->modelling.pos = {4, 0, 0};
  root->ltm.pos = {0, 0, 0};
  TestObject* on_a = object();
  qzsg__sgObjectHasFrameSetFrame(on_a, a);  // marks a, queues root
  TestObject* on_root = object();
  qzsg__sgObjectHasFrameSetFrame(on_root, root);
  qzsg__sgFrameSyncDirty();
  EXPECT_EQ(root->ltm.pos.x, 4.0f);  // the root's own world matrix from its modelling matrix
  EXPECT_EQ(sync_log(), (std::vector<GuestAddress>{g(on_root), g(on_a)}));
  // Moving an object to another frame unlinks it from the first.
  qzsg__sgObjectHasFrameSetFrame(on_a, root);
  EXPECT_EQ(root->objectsNext, g(on_a) + 8);
  EXPECT_EQ(a->objectsNext, g(a) + 144);
  qzsg__sgObjectHasFrameReleaseFrame(on_a);
  EXPECT_EQ(root->objectsNext, g(on_root) + 8);
  EXPECT_EQ(on_a->head.frame, g(root));
}

TEST_F(Frames, RootMarkedDuringTheWalkIsQueuedAgain) {
  SgFrame* first = make();
  SgFrame* second = make();
  TestObject* o = object();
  qzsg__sgObjectHasFrameSetFrame(o, second);
  translate(first, 1, 0, 0);  // first is visited first (most recent), then second
  // second's callback marks first again after first was synchronised, and itself.
  remark_frame() = first;
  qzsg__sgFrameSyncDirty();
  EXPECT_EQ(dirty_roots(), std::vector<GuestAddress>{g(first)});
  EXPECT_EQ(qzsg_SgFrameDirty(first), 3u);
  first->modelling.pos.x = 7;
  qzsg__sgFrameSyncDirty();
  EXPECT_EQ(first->ltm.pos.x, 7.0f);
  EXPECT_TRUE(dirty_roots().empty());
  // A root whose own object marks it during its synchronisation stays queued too.
  remark_frame() = second;
  translate(second, 0, 1, 0);
  qzsg__sgFrameSyncDirty();
  EXPECT_EQ(dirty_roots(), std::vector<GuestAddress>{g(second)});
}

}  // namespace

namespace {

std::vector<std::string>& camera_calls() {
  static std::vector<std::string> v;
  return v;
}
void* camera_begin(void* camera) {
  camera_calls().push_back("begin");
  return camera;
}
void* camera_end(void*) {
  camera_calls().push_back("end");
  return nullptr;
}

TEST_F(Frames, CameraUpdateEntryPointsCallTheCamerasCallbacks) {
  camera_calls().clear();
  const GuestAddress camera = block(64);
  std::memset(qz_g2h(camera), 0, 64);
  qz_guest_write32(camera + 24, fn(&camera_begin, "pp"));
  qz_guest_write32(camera + 28, fn(&camera_end, "pp"));
  EXPECT_EQ(qzsg_func_003e8120(camera), camera);
  EXPECT_EQ(qzsg_func_003e8110(camera), 0u);
  EXPECT_EQ(camera_calls(), (std::vector<std::string>{"begin", "end"}));
}

}  // namespace
