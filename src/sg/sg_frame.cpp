// Frames: records from the frame free list, the hierarchy links, cloning, transforms and the
// dirty marking that queues a changed hierarchy's root on the engine's dirty-frame list.
#include "sg/sg_frame.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_engine.h"

namespace {

// Builds and edits trees of frame records held in guest memory, linked by guest addresses in which
// 0 means none. Opening the module makes the free list that frames are created and cloned from, so
// it comes before both. Edits to a matrix or to the links end in one marking routine, which flags
// the changed frame and puts its root on the shared dirty list; no world matrix is computed here,
// only by the later synchronisation. Each frame stores its root, so linking, detaching and cloning
// must rewrite that field through the whole subtree.
SgFrame* at(GuestAddress a) { return a ? qz_guest_ptr<SgFrame>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
SgPluginRegistry* registry() { return qz_guest_ptr<SgPluginRegistry>(kSgFrameRegistry); }
// The offset word locates the module's data inside the engine globals; the first word there holds
// the free list's address, 0 while there is no list.
GuestAddress globals() { return kSgEngineGlobals + qz_guest_read32(kSgFrameOffsetWord); }
SgFreeList* free_list() {
  const GuestAddress list = qz_guest_read32(globals());
  return list ? qz_guest_ptr<SgFreeList>(list) : nullptr;
}

// Writes only the four vectors; the matrix flags are left for the caller to set.
void set_identity(SgMatrix* m) {
  m->right = {1.0f, 0.0f, 0.0f};
  m->up = {0.0f, 1.0f, 0.0f};
  m->at = {0.0f, 0.0f, 1.0f};
  m->pos = {0.0f, 0.0f, 0.0f};
}

// 0x01 | 0x02 = 0x03. Either bit on a frame is taken to mean that its dirty link is in the list,
// so the bits and the membership must change together.
constexpr uint8_t kQueued = kSgFrameRootLtm | kSgFrameRootObjects;

// The dirty list links the roots' dirty links (addresses of the links, not of the frames).
void unlink_dirty(SgFrame* f) {
  qz_guest_write32(f->dirtyPrev, f->dirtyNext);
  // The previous address sits 4 bytes after the next one, in a frame's link and in the list head
  // alike, so a neighbour may be either. The frame's own link is left stale.
  qz_guest_write32(f->dirtyNext + 4, f->dirtyPrev);
}

// Inserts at the front; the root must not be queued already. On an empty list `first` is the head
// itself, so the last two writes set both of the head's words.
void queue_root(SgFrame* root) {
  const GuestAddress link = g(root) + offsetof(SgFrame, dirtyNext);
  const GuestAddress first = qz_guest_read32(kSgDirtyFrameList);
  qz_guest_write32(link, first);
  qz_guest_write32(link + 4, kSgDirtyFrameList);
  qz_guest_write32(first + 4, link);
  qz_guest_write32(kSgDirtyFrameList, link);
}

void free_record(SgFrame* f) { sg_free_list_entry_free(free_list(), f); }

// A clone whose constructors ran: its subtree's clones are destroyed with their plug-in data;
// clones are never queued, so no dirty link is followed.
void destroy_clones(SgFrame* f) {
  for (SgFrame* c = at(f->child); c;) {
    // Read before the call, since the record holding the link is freed by it.
    SgFrame* n = at(c->next);
    destroy_clones(c);
    c = n;
  }
  qzsg__sgPluginRegistryDeInitObject(registry(), f);
  free_record(f);
}

}  // namespace

// ---- Module and plug-ins ----

void* qzsg__sgFrameOpen(void* instance, int32_t offset, int32_t) {
  // Stored first because globals(), used below, reads this word.
  qz_guest_write32(kSgFrameOffsetWord, static_cast<uint32_t>(offset));
  // The list keeps the entry size the registry gives at this moment, rounded up to 16: a size of
  // 164 takes 176 bytes.
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(
      static_cast<int32_t>(registry()->sizeOfStruct), static_cast<int32_t>(qz_guest_read32(kSgFrameEntriesPerBlock)),
      16, static_cast<int32_t>(qz_guest_read32(kSgFrameBlocksAtOnce)), qz_g2h(kSgFrameFreeListRecord),
      kSgFrameListHint);
  qz_guest_write32(globals(), g(list));
  if (!list) return nullptr;
  sg_link_init(kSgDirtyFrameList);
  qz_guest_write32(kSgFrameOpenCount, qz_guest_read32(kSgFrameOpenCount) + 1);
  return instance;
}

void* qzsg__sgFrameClose(void* instance, int32_t, int32_t) {
  if (SgFreeList* list = free_list()) {
    // Frees every block, occupied or not, so frames still alive from this list become invalid.
    qzsg_SgFreeListDestroy(list);
    qz_guest_write32(globals(), 0);
  }
  qz_guest_write32(kSgFrameOpenCount, qz_guest_read32(kSgFrameOpenCount) - 1);
  return instance;
}

// Only stores the numbers; they take effect when the module is next opened.
void qzsg_SgFrameSetFreeListCreateParams(int32_t blockSize, int32_t blocks) {
  qz_guest_write32(kSgFrameEntriesPerBlock, static_cast<uint32_t>(blockSize));
  qz_guest_write32(kSgFrameBlocksAtOnce, static_cast<uint32_t>(blocks));
}

int qzsg__sgFrameSetStaticPluginsSize(int32_t size) {
  // Rounds up to a multiple of 16: 20 becomes 32, and 16 stays 16.
  return qzsg__sgPluginRegistrySetStaticPluginsSize(registry(), static_cast<uint32_t>((size + 15) & ~15));
}

int32_t qzsg_SgFrameRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(registry(), size, id, ctor, dtor, copy);
}

int32_t qzsg_SgFrameGetPluginOffset(uint32_t id) { return qzsg__sgPluginRegistryGetPluginOffset(registry(), id); }
int qzsg_SgFrameValidatePlugins() { return 1; }

// ---- Creation and destruction ----

void qzsg_func_003e9250(SgFrame* f) {
  // Clearing the private flags marks the frame as not queued, which is why the dirty link can stay
  // unwritten.
  f->type = f->subType = f->flags = f->privateFlags = 0;
  f->parent = 0;
  sg_link_init(g(f) + offsetof(SgFrame, objectsNext));
  set_identity(&f->modelling);
  f->modelling.flags = kMatrixTypeOrthonormal | kMatrixFlagIdentity;
  set_identity(&f->ltm);
  f->ltm.flags = kMatrixTypeOrthonormal | kMatrixFlagIdentity;
  f->child = f->next = 0;
  f->root = g(f);
  // Comes last, so that plug-in constructors find a complete frame that is its own root.
  qzsg__sgPluginRegistryInitObject(registry(), f);
}

void* qzsg_SgFrameCreate() {
  auto* f = static_cast<SgFrame*>(sg_free_list_entry_alloc(free_list(), kSgFrameHint));
  if (f) qzsg_func_003e9250(f);
  return f;
}

int qzsg__sgFrameInit(SgFrame* f) {
  qzsg_func_003e9250(f);
  // Set after the initialisation, which clears the private flags. Such a record is ended with
  // qzsg__sgFrameDeInit, which does not hand it to the free list.
  f->privateFlags |= kSgFrameStatic;
  return 1;
}

static void internal_deinit(SgFrame* f) {
  qzsg__sgPluginRegistryDeInitObject(registry(), f);
  // Detaching marks the frame as a root of its own and so queues it; the unlinking below must
  // therefore come after.
  if (f->parent) qzsg_func_003e99a0(f);
  if (f->privateFlags & kQueued) unlink_dirty(f);
  // The children outlive the frame, each as the root of its own subtree.
  for (SgFrame* c = at(f->child); c; c = at(c->next)) {
    c->parent = 0;
    qzsg_sgSetHierarchyRoot(c, c);
  }
}

int qzsg_SgFrameDestroy(void* frame) {
  auto* f = static_cast<SgFrame*>(frame);
  internal_deinit(f);
  free_record(f);
  return 1;
}

int qzsg__sgFrameDeInit(SgFrame* f) {
  internal_deinit(f);
  return 1;
}

// Frees the children before their parent and does not take the frame out of a parent's child list,
// so a frame that has a parent must be detached first.
int qzsg_SgFrameDestroyHierarchy(SgFrame* f) {
  if (!f) return 1;
  for (SgFrame* c = at(f->child); c;) {
    SgFrame* n = at(c->next);
    qzsg_SgFrameDestroyHierarchy(c);
    c = n;
  }
  qzsg__sgPluginRegistryDeInitObject(registry(), f);
  if (f->privateFlags & kQueued) unlink_dirty(f);
  free_record(f);
  return 1;
}

// ---- Hierarchy ----

void qzsg_sgSetHierarchyRoot(SgFrame* f, SgFrame* root) {
  f->root = g(root);
  for (SgFrame* c = at(f->child); c; c = at(c->next)) qzsg_sgSetHierarchyRoot(c, root);
}

SgFrame* qzsg_SgFrameAddChildNoUpdate(SgFrame* parent, SgFrame* child) {
  // Keeps a frame out of two sibling lists at once. The detaching queues the child as a root, even
  // though this function marks nothing itself.
  if (child->parent) qzsg_func_003e99a0(child);
  // Children go in at the front: adding A and then B gives the order B, A.
  child->next = parent->child;
  parent->child = g(child);
  child->parent = g(parent);
  qzsg_sgSetHierarchyRoot(child, at(parent->root));
  return parent;
}

SgFrame* qzsg_SgFrameAddChild(SgFrame* parent, SgFrame* child) {
  qzsg_SgFrameAddChildNoUpdate(parent, child);
  // The child is no longer a root. Left in the list, it would be synchronised as one, its world
  // matrix copied from its modelling matrix without the parent's.
  if (child->privateFlags & kQueued) {
    unlink_dirty(child);
    child->privateFlags &= static_cast<uint8_t>(~kQueued);
  }
  qzsg_SgFrameUpdateObjects(child);
  return parent;
}

// The frame must have a parent and be in that parent's child list, as the search has no end test.
void* qzsg_func_003e99a0(void* frame) {
  auto* q = static_cast<SgFrame*>(frame);
  SgFrame* p = at(q->parent);
  if (at(p->child) == q) {
    p->child = q->next;
  } else {
    SgFrame* c = at(p->child);
    while (at(c->next) != q) c = at(c->next);
    c->next = q->next;
  }
  q->parent = 0;
  q->next = 0;
  // Must precede the marking, which queues whatever root the frame names; otherwise the old
  // hierarchy would be queued instead.
  qzsg_sgSetHierarchyRoot(q, q);
  qzsg_SgFrameUpdateObjects(q);
  return q;
}

SgFrame* qzsg_SgFrameGetRoot(const SgFrame* f) { return at(f->root); }
GuestAddress qzsg_func_003e9750(GuestAddress frame) { return at(frame)->root; }

SgFrame* qzsg_SgFrameForAllChildren(SgFrame* f, SgFrameCallBack callback, void* data) {
  for (SgFrame* c = at(f->child); c;) {
    // Taken before the callback, so the callback may detach or destroy the child it is given. A
    // null result ends the walk.
    SgFrame* n = at(c->next);
    if (!callback(c, data)) break;
    c = n;
  }
  return f;
}

SgFrame* qzsg_SgFrameForAllObjects(SgFrame* f, SgObjectCallBack callback, void* data) {
  const GuestAddress head = g(f) + offsetof(SgFrame, objectsNext);
  for (GuestAddress link = qz_guest_read32(head); link != head;) {
    const GuestAddress n = qz_guest_read32(link);
    // Links hold the address of the object's link field, 8 bytes in, so a link at 0x1008 belongs
    // to the object at 0x1000.
    if (!callback(qz_g2h(link - offsetof(SgObjectHasFrame, linkNext)), data)) break;
    link = n;
  }
  return f;
}

int32_t qzsg_SgFrameCount(const SgFrame* f) {
  int32_t n = 1;
  for (SgFrame* c = at(f->child); c; c = at(c->next)) n += qzsg_SgFrameCount(c);
  return n;
}

// ---- Cloning ----

SgFrame* qzsg_sgFrameCloneRecurse(SgFrame* s, SgFrame* root) {
  auto* n = static_cast<SgFrame*>(sg_free_list_entry_alloc(free_list(), kSgFrameHint));
  if (!n) return nullptr;
  n->type = s->type;
  n->subType = s->subType;
  n->flags = s->flags;
  n->privateFlags = s->privateFlags;
  n->parent = 0;
  sg_link_init(g(n) + offsetof(SgFrame, objectsNext));
  // The world matrix is not copied; the marking after the cloning has it computed at the next
  // synchronisation.
  n->modelling = s->modelling;
  n->child = n->next = 0;
  n->root = root ? g(root) : g(n);
  // For the time being the source's root names its clone, so a clone can be found from its source
  // until qzsg__sgFramePurgeClone restores the field.
  s->root = g(n);
  for (SgFrame* c = at(s->child); c; c = at(c->next)) {
    SgFrame* cc = qzsg_sgFrameCloneRecurse(c, at(n->root));
    if (!cc) {
      // Mended: only the child clones have run their plug-in constructors; this record has not,
      // so it goes back to the free list without destructors.
      for (SgFrame* k = at(n->child); k;) {
        SgFrame* kn = at(k->next);
        destroy_clones(k);
        k = kn;
      }
      free_record(n);
      return nullptr;
    }
    // Prepending reverses the siblings: source children A, B become B, A in the clone.
    cc->next = n->child;
    n->child = g(cc);
    cc->parent = g(n);
  }
  qzsg__sgPluginRegistryInitObject(registry(), n);
  qzsg__sgPluginRegistryCopyObject(registry(), n, s);
  return n;
}

SgFrame* qzsg__sgFrameCloneAndLinkClones(SgFrame* root) {
  SgFrame* c = qzsg_sgFrameCloneRecurse(root, nullptr);
  if (!c) return nullptr;
  // The bits came over from the source, but the clone is in no list; if they stayed, the marking
  // would take it as queued and skip it.
  c->privateFlags &= static_cast<uint8_t>(~kQueued);
  qzsg_SgFrameUpdateObjects(c);
  return c;
}

SgFrame* qzsg__sgFramePurgeClone(SgFrame* f) {
  // A parent's root was not touched by cloning this subtree, so the right value can be read back
  // from there.
  qzsg_sgSetHierarchyRoot(f, f->parent ? at(at(f->parent)->root) : f);
  return f;
}

SgFrame* qzsg_SgFrameCloneHierarchy(SgFrame* f) {
  SgFrame* c = qzsg__sgFrameCloneAndLinkClones(f);
  // Also needed when cloning fails, since the source frames' roots have been overwritten by then.
  qzsg__sgFramePurgeClone(f);
  return c;
}

// ---- Transforms ----

SgFrame* qzsg_SgFrameTranslate(SgFrame* f, const SgV3d* v, int32_t combine) {
  qzsg_SgMatrixTranslate(&f->modelling, v, combine);
  return qzsg_SgFrameUpdateObjects(f);
}

void* qzsg_SgFrameRotate(void* frame, const void* axis, float angle, int32_t combine) {
  auto* f = static_cast<SgFrame*>(frame);
  qzsg_SgMatrixRotate(&f->modelling, static_cast<const SgV3d*>(axis), angle, combine);
  return qzsg_SgFrameUpdateObjects(f);
}

SgFrame* qzsg_func_003e9d50(SgFrame* f, const SgV3d* axis, float angle, int32_t combine) {
  return static_cast<SgFrame*>(qzsg_SgFrameRotate(f, axis, angle, combine));
}

SgFrame* qzsg_SgFrameScale(SgFrame* f, const SgV3d* v, int32_t combine) {
  qzsg_SgMatrixScale(&f->modelling, v, combine);
  return qzsg_SgFrameUpdateObjects(f);
}

void* qzsg_SgFrameTransform(void* frame, const SgMatrix* m, int32_t combine) {
  auto* f = static_cast<SgFrame*>(frame);
  qzsg_SgMatrixTransform(&f->modelling, m, combine);
  return qzsg_SgFrameUpdateObjects(f);
}
QZ_NATIVE(0x4CB7F0, qzsg_SgFrameTransform, "pppi");

SgFrame* qzsg_SgFrameOrthoNormalize(SgFrame* f) {
  qzsg_SgMatrixOrthoNormalize(&f->modelling, &f->modelling);
  return qzsg_SgFrameUpdateObjects(f);
}

void* qzsg_SgFrameSetIdentity(void* frame) {
  auto* f = static_cast<SgFrame*>(frame);
  set_identity(&f->modelling);
  // Adds to the flags already there, whereas the record initialisation replaces them.
  f->modelling.flags |= kMatrixTypeOrthonormal | kMatrixFlagIdentity;
  return qzsg_SgFrameUpdateObjects(f);
}

// ---- Dirty marking ----

SgFrame* qzsg_SgFrameUpdateObjects(SgFrame* f) {
  SgFrame* root = at(f->root);
  // Tested before the bits are set, so a root enters the list once however many of its frames
  // change. From clear flags, a changed child ends at 0x0C and its root at 0x03; a changed root
  // ends at 0x0F.
  if (!(root->privateFlags & kQueued)) queue_root(root);
  root->privateFlags |= kQueued;
  f->privateFlags |= kSgFrameSubtreeLtm | kSgFrameSubtreeObjects;
  return f;
}

void* qzsg_func_003e9680(void* frame) { return qzsg_SgFrameUpdateObjects(static_cast<SgFrame*>(frame)); }

// Answers for the whole hierarchy, not this frame alone: nonzero means that some change awaits
// synchronisation. A null frame or one without a root gives 0.
uint32_t qzsg_SgFrameDirty(const SgFrame* f) {
  if (!f || !f->root) return 0;
  return at(f->root)->privateFlags & kQueued;
}

