// Frame synchronisation: the dirty-frame list walk that brings world matrices and the objects
// attached to frames up to date, world matrices on demand, and the object-to-frame link.
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_frame.h"

namespace {

SgFrame* at(GuestAddress a) { return a ? qz_guest_ptr<SgFrame>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }


// Calls the sync callback of every object attached to the frame, in list order.
void sync_objects(SgFrame* f) {
  const GuestAddress head = g(f) + offsetof(SgFrame, objectsNext);
  for (GuestAddress link = qz_guest_read32(head); link != head;) {
    const GuestAddress n = qz_guest_read32(link);
    auto* o = qz_guest_ptr<SgObjectHasFrame>(link - offsetof(SgObjectHasFrame, linkNext));
    if (o->sync) qz_fn_call_target<void*(void*)>(o->sync, qz_fn_sig_parse("pp"))(o);
    link = n;
  }
}

// World matrices below a root, depth first; `zero_parent`: a frame without parent multiplies by
// the all-zero matrix (the game-reached body), otherwise the parent is taken as present.
alignas(16) const SgMatrix kZeroMatrix{};

void ltm_recurse(SgFrame* f, uint32_t inherited, bool zero_parent) {
  for (; f; f = at(f->next)) {
    const uint32_t b = inherited | f->privateFlags;
    if (b & kSgFrameSubtreeLtm) {
      const SgMatrix* parent = f->parent || !zero_parent ? &at(f->parent)->ltm : &kZeroMatrix;
      qzsg_SgMatrixMultiply(&f->ltm, &f->modelling, parent);
      f->privateFlags &= static_cast<uint8_t>(~kSgFrameSubtreeLtm);
    }
    ltm_recurse(at(f->child), b, zero_parent);
  }
}

void sync_ltm(SgFrame* root, bool zero_parent) {
  const uint8_t f = root->privateFlags;
  if (f & kSgFrameSubtreeLtm) root->ltm = root->modelling;
  ltm_recurse(at(root->child), f & kSgFrameSubtreeLtm, zero_parent);
  root->privateFlags = f & 0xFA;
}

SgMatrix* get_ltm(void* frame, bool zero_parent) {
  auto* f = static_cast<SgFrame*>(frame);
  // The world matrix of no frame: an all-zero matrix, as the console's low memory reads.
  if (!f) return const_cast<SgMatrix*>(&kZeroMatrix);
  if (SgFrame* root = at(f->root); root && (root->privateFlags & kSgFrameRootLtm)) sync_ltm(root, zero_parent);
  return &f->ltm;
}

}  // namespace

int qzsg__sgFrameSyncDirty() {
  const GuestAddress head = kSgDirtyFrameList;
  GuestAddress link = qz_guest_read32(head);
  // Mended: the list is emptied before its roots are visited, and each root counts as off the
  // list while it is synchronised, so a root that an object callback marks again is queued
  // afresh for the next synchronisation instead of keeping its flags off the list.
  sg_link_init(head);
  while (link != head) {
    SgFrame* root = at(link - offsetof(SgFrame, dirtyNext));
    link = root->dirtyNext;
    qzsg_FrameSyncHierarchy(root);
  }
  return 1;
}

void qzsg_FrameSyncHierarchy(SgFrame* root) {
  const uint8_t f = root->privateFlags;
  root->privateFlags = f & 0xF0;  // the flags as the end of the walk leaves them, set up front
  if (f & kSgFrameRootLtm) {
    if (f & kSgFrameSubtreeLtm) root->ltm = root->modelling;
    sync_objects(root);
    qzsg_FrameSyncHierarchyRecurse(at(root->child), f & kSgFrameSubtreeLtm);
  } else {
    sync_objects(root);
    qzsg_FrameSyncHierarchyRecurseNoLTM(at(root->child));
  }
}

void qzsg_FrameSyncHierarchyRecurse(SgFrame* f, uint32_t inherited) {
  for (; f; f = at(f->next)) {
    const uint32_t b = inherited | f->privateFlags;
    if (b & kSgFrameSubtreeLtm) qzsg_SgMatrixMultiply(&f->ltm, &f->modelling, &at(f->parent)->ltm);
    sync_objects(f);
    f->privateFlags &= 0xF3;
    qzsg_FrameSyncHierarchyRecurse(at(f->child), b);
  }
}

void qzsg_FrameSyncHierarchyRecurseNoLTM(SgFrame* f) {
  for (; f; f = at(f->next)) {
    sync_objects(f);
    f->privateFlags &= 0xF7;
    qzsg_FrameSyncHierarchyRecurseNoLTM(at(f->child));
  }
}

SgMatrix* qzsg_SgFrameGetLTM(void* frame) { return get_ltm(frame, true); }
SgMatrix* qzsg_func_003ed960(void* frame) { return get_ltm(frame, true); }

SgFrame* qzsg__sgFrameSyncHierarchyLTM(SgFrame* root) {
  sync_ltm(root, false);
  return root;
}
SgFrame* func_004cf4c0(SgFrame* root) { return qzsg__sgFrameSyncHierarchyLTM(root); }
QZ_NATIVE(0x4CF4C0, func_004cf4c0, "pp");

// ---- Objects attached to frames ----

static void unlink_object(const SgObjectHasFrame* o) {
  qz_guest_write32(o->linkPrev, o->linkNext);
  qz_guest_write32(o->linkNext + 4, o->linkPrev);
}

void* qzsg__sgObjectHasFrameSetFrame(void* object, void* frame) {
  auto* o = static_cast<SgObjectHasFrame*>(object);
  const GuestAddress link = g(o) + offsetof(SgObjectHasFrame, linkNext);
  if (o->frame) unlink_object(o);
  auto* f = static_cast<SgFrame*>(frame);
  o->frame = g(f);
  if (!f) return object;
  const GuestAddress head = g(f) + offsetof(SgFrame, objectsNext);
  o->linkNext = f->objectsNext;
  o->linkPrev = head;
  qz_guest_write32(f->objectsNext + 4, link);
  f->objectsNext = link;
  qzsg_SgFrameUpdateObjects(f);
  return object;
}

void* qzsg__sgObjectHasFrameReleaseFrame(void* object) {
  auto* o = static_cast<SgObjectHasFrame*>(object);
  if (o->frame) unlink_object(o);
  return object;
}

// A camera's begin-update and end-update callbacks (the words after its projection type), for a
// camera given by guest address.
static GuestAddress camera_callback(GuestAddress camera, uint32_t offset) {
  const GuestAddress fn = qz_guest_read32(camera + offset);
  return qz_h2g(qz_fn_call_target<void*(void*)>(fn, qz_fn_sig_parse("pp"))(qz_g2h(camera)));
}
GuestAddress qzsg_func_003e8120(GuestAddress camera) { return camera_callback(camera, 24); }
GuestAddress qzsg_func_003e8110(GuestAddress camera) { return camera_callback(camera, 28); }
