// Hierarchical animation: the plug-in, the frame extension and its stream, hierarchies and
// sub-hierarchies, attaching them to frame trees and the matrix update.
#include "sg/sg_hanim.h"

#include <cstring>

#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_anim.h"
#include "sg/sg_base.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_memory.h"
#include "sg/sg_object_streams.h"

namespace {

SgpHAnimHierarchy* hier(GuestAddress a) { return qz_guest_ptr<SgpHAnimHierarchy>(a); }
SgpHAnimNodeEntry* node(const SgpHAnimHierarchy& h, int32_t i) {
  return qz_guest_ptr<SgpHAnimNodeEntry>(h.nodes + 16u * static_cast<uint32_t>(i));
}
SgFrame* frame_at(GuestAddress a) { return a ? qz_guest_ptr<SgFrame>(a) : nullptr; }
SgMatrix* matrix(const SgpHAnimHierarchy& h, int32_t i) {
  return qz_guest_ptr<SgMatrix>(h.matrices + 64u * static_cast<uint32_t>(i));
}
SgFreeList* free_list() {
  const GuestAddress l = qz_guest_read32(kSgHAnimFreeListWord);
  return l ? qz_guest_ptr<SgFreeList>(l) : nullptr;
}
GuestAddress take_record() {
  SgFreeList* l = free_list();
  void* r = l ? sg_free_list_entry_alloc(l, kSgHAnimHint) : nullptr;
  return r ? qz_h2g(r) : 0;
}
GuestAddress self_of(const void* p) { return qz_h2g(const_cast<void*>(p)); }

// The matrix block (none with flag 0x2) and the node table of a new hierarchy of n nodes.
bool allocate_arrays(SgpHAnimHierarchy* h, int32_t n) {
  const uint32_t count = static_cast<uint32_t>(n);
  if (!(h->flags & kSgHAnimNoMatrices)) {
    h->matrix_block = sg_malloc_guest(64 * count + 15, kSgHAnimHint);
    h->matrices = (h->matrix_block + 15) & ~15u;
  } else {
    h->matrix_block = h->matrices = 0;
  }
  h->nodes = sg_malloc_guest(16 * count, kSgHAnimHint);
  return (h->matrix_block || (h->flags & kSgHAnimNoMatrices)) && h->nodes;
}

void identity(SgMatrix* m) {
  *m = SgMatrix{};
  m->right.x = m->up.y = m->at.z = 1.0f;
  m->flags = 0x20003;
}

// The world matrix of the frame above `frame`: identity when either is missing; while the
// hierarchy waits on the dirty list, the product of the modelling matrices up to the root.
void world_above(GuestAddress frame, SgMatrix* out) {
  SgFrame* f = frame_at(frame);
  SgFrame* p = f ? frame_at(f->parent) : nullptr;
  if (!p) return identity(out);
  if (qzsg_SgFrameDirty(p)) {
    *out = p->modelling;
    for (SgFrame* a = frame_at(p->parent); a; a = frame_at(a->parent)) {
      SgMatrix product;
      qzsg_SgMatrixMultiply(&product, out, &a->modelling);
      *out = product;
    }
    return;
  }
  *out = *qzsg_SgFrameGetLTM(p);
}

// Node flags that an update and a sub-hierarchy walk can follow: no pop with nothing saved
// (except at the last node), and no more saved parents than `depth`.
bool balanced(const SgpHAnimHierarchy& h, int32_t depth) {
  int32_t saved = 0;
  for (int32_t i = 0; i < h.node_count; ++i) {
    const int32_t f = node(h, i)->flags & 3;
    if (f == kSgHAnimPush && ++saved > depth) return false;
    if (f == kSgHAnimPop && saved-- == 0 && i != h.node_count - 1) return false;
  }
  return true;
}

void free_hierarchy_parts(GuestAddress a) {
  SgpHAnimHierarchy* h = hier(a);
  if (h->interpolator) qzsg_func_003d5830(h->interpolator);
  if (h->matrix_block) sg_free_guest(h->matrix_block);
  if (h->nodes) sg_free_guest(h->nodes);
  sg_free_list_entry_free(free_list(), h);
}

bool read_i32(SgStream* s, int32_t* v) { return qzsg_SgStreamReadInt32(s, v, 4) != nullptr; }
bool write_i32(SgStream* s, int32_t v) { return qzsg_SgStreamWriteInt32(s, &v, 4) != nullptr; }

void matrix_product(SgMatrix* out, const SgMatrix* a, const SgMatrix* b) { qzsg_SgMatrixMultiply(out, a, b); }

}  // namespace

SgpHAnimFrameExt* sg_hanim_ext(GuestAddress frame) {
  return qz_guest_ptr<SgpHAnimFrameExt>(frame + qz_guest_read32(kSgHAnimFrameOffsetWord));
}

// ---- Plug-in ----

void* qzsg_func_00396750(void* instance, int32_t, int32_t) {
  // The free-list counts come with the executable's data; a program without them takes one block of 32.
  if (!qz_guest_read32(kSgHAnimEntriesPerBlock)) qz_guest_write32(kSgHAnimEntriesPerBlock, 32);
  const GuestAddress list = qzsg_func_003e1220(
      sizeof(SgpHAnimHierarchy), static_cast<int32_t>(qz_guest_read32(kSgHAnimEntriesPerBlock)), 0,
      static_cast<int32_t>(qz_guest_read32(kSgHAnimBlocksAtOnce)), 0, kSgHAnimListHint);
  if (!list) return nullptr;
  qz_guest_write32(kSgHAnimFreeListWord, list);
  const SgtAnimScheme scheme{1,
                             36,
                             36,
                             sg_host_fn(qzsg_func_003954b0, "vii"),
                             sg_host_fn(qzsg_func_00395bd0, "viiix"),
                             sg_host_fn(qzsg_func_003955a0, "viiix"),
                             sg_host_fn(qzsg_func_00396520, "viii"),
                             sg_host_fn(qzsg_func_003963c0, "vii"),
                             sg_host_fn(qzsg_func_003961f0, "iii"),
                             sg_host_fn(qzsg_func_003962e0, "iii"),
                             sg_host_fn(qzsg_func_003963b0, "ii"),
                             0};
  // The registration reads the record from guest memory: it is laid out in the module's word.
  std::memcpy(qz_g2h(kSgHAnimSchemeRecord), &scheme, sizeof scheme);
  qzsg_func_003d5000(kSgHAnimSchemeRecord);
  return instance;
}

void* HAnimClose(void* instance, int32_t, int32_t) {
  if (SgFreeList* l = free_list()) qzsg_SgFreeListDestroy(l);
  qz_guest_write32(kSgHAnimFreeListWord, 0);
  return instance;
}

int qzsg_func_00396f00() {
  if (qzsg_SgEngineRegisterPlugin(0, kSgHAnimPluginId, sg_host_fn(qzsg_func_00396750, "ppii"),
                                  sg_host_fn(HAnimClose, "ppii")) < 0)
    return 0;
  const int32_t offset = qzsg_SgFrameRegisterPlugin(8, kSgHAnimPluginId, sg_host_fn(HAnimConstructor, "ppii"),
                                                    sg_host_fn(HAnimDestructor, "ppii"),
                                                    sg_host_fn(qzsg_func_00396940, "pppii"));
  qz_guest_write32(kSgHAnimFrameOffsetWord, static_cast<uint32_t>(offset));
  if (qzsg_func_003e5520(kSgHAnimPluginId, sg_host_fn(qzsg_func_00396c00, "ppipii"),
                                       sg_host_fn(qzsg_func_00396a40, "ppipii"),
                                       sg_host_fn(qzsg_func_00396e80, "ipii")) < 0)
    return 0;
  return offset >= 0 ? 1 : 0;
}

// ---- Frame extension ----

void* HAnimConstructor(void* frame, int32_t, int32_t) {
  SgpHAnimFrameExt* e = sg_hanim_ext(self_of(frame));
  e->node_id = -1;
  e->hierarchy = 0;
  return frame;
}

void* HAnimDestructor(void* frame, int32_t, int32_t) {
  const GuestAddress self = self_of(frame);
  SgpHAnimFrameExt* e = sg_hanim_ext(self);
  if (e->hierarchy) {
    const GuestAddress h = e->hierarchy;
    for (int32_t i = 0; i < hier(h)->node_count; ++i) node(*hier(h), i)->frame = 0;
    if (hier(h)->parent_frame == self) qzsg_func_00397120(h);
    e->hierarchy = 0;
  }
  e->node_id = -1;
  return frame;
}

void* qzsg_func_00396940(void* destination, const void* source, int32_t, int32_t) {
  const GuestAddress dst = self_of(destination);
  const SgpHAnimFrameExt* s = sg_hanim_ext(self_of(source));
  SgpHAnimFrameExt* d = sg_hanim_ext(dst);
  d->node_id = s->node_id;
  if (s->hierarchy && !(hier(s->hierarchy)->flags & kSgHAnimSub)) {
    const SgpHAnimHierarchy& from = *hier(s->hierarchy);
    const int32_t m = qz_guest_ptr<SgtAnimInterpolator>(from.interpolator)->max_slot_size;
    const GuestAddress h = qzsg_func_00396fb0(from.node_count, 0, 0, from.flags, m);
    if (h) {
      for (int32_t i = 0; i < from.node_count; ++i) {
        const SgpHAnimNodeEntry& n = *node(from, i);
        *node(*hier(h), i) = SgpHAnimNodeEntry{n.id, n.index, n.flags, 0};
      }
      d->hierarchy = h;
      hier(h)->parent_frame = dst;
    }
  }
  return destination;
}
GuestAddress func_00465bf0(GuestAddress destination, GuestAddress source) {
  return self_of(qzsg_func_00396940(qz_g2h(destination), qz_g2h(source), 0, 0));
}

SgStream* qzsg_func_00396c00(SgStream* stream, int32_t, void* frame, int32_t, int32_t) {
  const GuestAddress self = self_of(frame);
  SgpHAnimFrameExt* e = sg_hanim_ext(self);
  int32_t version = 0, id = 0, n = 0, flags = 0, m = 0;
  if (!read_i32(stream, &version) || version != static_cast<int32_t>(kSgHAnimVersion)) return nullptr;
  if (!read_i32(stream, &id)) return nullptr;
  e->node_id = id;
  if (!read_i32(stream, &n)) return nullptr;
  if (n <= 0) return stream;
  if (!read_i32(stream, &flags) || !read_i32(stream, &m)) return nullptr;
  // The counts come from outside: at most 65535 nodes, slots of at least one byte, and an
  // interpolator block whose size stays within 32 bits.
  if (n > kSgHAnimMaxNodes || m < 1 || 76ull + uint64_t(n) * uint64_t(m) > 0xFFFFFFFFull) return nullptr;
  const GuestAddress a = take_record();
  if (!a) return nullptr;
  SgpHAnimHierarchy* h = hier(a);
  std::memset(h, 0, sizeof *h);
  h->interpolator = func_004b6e10(n, m);
  h->flags = flags;
  h->parent_frame = self;
  h->node_count = n;
  h->parent_hierarchy = a;
  bool ok = h->interpolator && allocate_arrays(h, n);
  for (int32_t i = 0; ok && i < n; ++i) {
    SgpHAnimNodeEntry* entry = node(*h, i);
    ok = read_i32(stream, &entry->id) && read_i32(stream, &entry->index) && read_i32(stream, &entry->flags);
    entry->frame = 0;
  }
  // The node flags must be a tree the update's stacks can hold.
  ok = ok && balanced(*h, (flags & kSgHAnimNoMatrices) ? kSgHAnimMatrixStack : kSgHAnimParentStack);
  if (!ok) {
    // A failed read gives back the hierarchy, its interpolator and both blocks.
    free_hierarchy_parts(a);
    return nullptr;
  }
  e->hierarchy = a;
  return stream;
}
GuestAddress func_00465eb0(GuestAddress stream, int32_t length, GuestAddress frame) {
  return self_of(qzsg_func_00396c00(qz_guest_ptr<SgStream>(stream), length, qz_g2h(frame), 0, 0));
}

SgStream* qzsg_func_00396a40(SgStream* stream, int32_t, const void* frame, int32_t, int32_t) {
  const SgpHAnimFrameExt* e = sg_hanim_ext(self_of(frame));
  if (!write_i32(stream, static_cast<int32_t>(kSgHAnimVersion)) || !write_i32(stream, e->node_id)) return nullptr;
  if (!e->hierarchy || (hier(e->hierarchy)->flags & kSgHAnimSub)) return write_i32(stream, 0) ? stream : nullptr;
  const SgpHAnimHierarchy& h = *hier(e->hierarchy);
  const int32_t m = qz_guest_ptr<SgtAnimInterpolator>(h.interpolator)->max_slot_size;
  if (!write_i32(stream, h.node_count) || !write_i32(stream, h.flags) || !write_i32(stream, m)) return nullptr;
  for (int32_t i = 0; i < h.node_count; ++i) {
    const SgpHAnimNodeEntry& n = *node(h, i);
    if (!write_i32(stream, n.id) || !write_i32(stream, n.index) || !write_i32(stream, n.flags)) return nullptr;
  }
  return stream;
}

int32_t qzsg_func_00396e80(const void* frame, int32_t, int32_t) {
  const SgpHAnimFrameExt* e = sg_hanim_ext(self_of(frame));
  if (!e->hierarchy) return e->node_id == -1 ? 0 : 12;
  if (hier(e->hierarchy)->flags & kSgHAnimSub) return 12;
  return 20 + 12 * hier(e->hierarchy)->node_count;
}

// ---- Hierarchies ----

GuestAddress SgpHAnimFrameGetHierarchy(GuestAddress frame) { return sg_hanim_ext(frame)->hierarchy; }
int32_t qzsg_func_00397470(GuestAddress frame) { return sg_hanim_ext(frame)->node_id; }
int32_t func_00466720(GuestAddress frame) { return qzsg_func_00397470(frame); }

GuestAddress qzsg_func_00396fb0(int32_t count, GuestAddress node_flags, GuestAddress node_ids, int32_t flags,
                                int32_t max_slot_size) {
  const GuestAddress a = take_record();
  if (!a) return 0;
  SgpHAnimHierarchy* h = hier(a);
  h->interpolator = func_004b6e10(count, max_slot_size);
  h->flags = flags;
  h->node_count = count;
  h->parent_frame = 0;
  allocate_arrays(h, count);
  for (int32_t i = 0; h->nodes && i < count; ++i) {
    SgpHAnimNodeEntry* n = node(*h, i);
    n->frame = 0;
    if (node_ids) n->id = static_cast<int32_t>(qz_guest_read32(node_ids + 4u * static_cast<uint32_t>(i)));
    n->index = i;
    if (node_flags) n->flags = static_cast<int32_t>(qz_guest_read32(node_flags + 4u * static_cast<uint32_t>(i)));
  }
  h->parent_hierarchy = a;
  return a;
}
GuestAddress func_00466260(int32_t count, GuestAddress node_flags, GuestAddress node_ids, int32_t flags, int32_t m) {
  return qzsg_func_00396fb0(count, node_flags, node_ids, flags, m);
}

int32_t qzsg_func_00397120(GuestAddress a) {
  SgpHAnimHierarchy* h = hier(a);
  if (!(h->flags & kSgHAnimSub)) {
    if (!(h->flags & kSgHAnimNoMatrices)) sg_free_guest(h->matrix_block);
    sg_free_guest(h->nodes);
  }
  h->matrices = h->matrix_block = h->nodes = 0;
  qzsg_func_003d5830(h->interpolator);
  const GuestAddress parent = h->parent_frame;
  sg_free_list_entry_free(free_list(), h);
  // Only the extension that holds this hierarchy lets go of it (a sub-hierarchy's first frame may
  // be the frame that owns the whole skeleton).
  if (parent && sg_hanim_ext(parent)->hierarchy == a) sg_hanim_ext(parent)->hierarchy = 0;
  return 0;
}
int32_t func_004663d0(GuestAddress hierarchy) { return qzsg_func_00397120(hierarchy); }

GuestAddress qzsg_func_003971d0(GuestAddress parent, int32_t first, int32_t flags, int32_t max_slot_size) {
  const SgpHAnimHierarchy& p = *hier(parent);
  int32_t count = 1;
  if (!(node(p, first)->flags & kSgHAnimPop)) {
    // The walk ends at the parent's last node whatever the flags say.
    for (int32_t i = first + 1, depth = 1; depth > 0 && i < p.node_count; ++i, ++count) {
      const int32_t f = node(p, i)->flags;
      if (f & kSgHAnimPush) ++depth;
      if (f & kSgHAnimPop) --depth;
    }
  }
  const GuestAddress a = take_record();
  if (!a) return 0;
  SgpHAnimHierarchy* h = hier(a);
  // A window on a hierarchy without matrices has none either.
  h->flags = flags | kSgHAnimSub | (p.flags & kSgHAnimNoMatrices);
  h->node_count = count;
  h->interpolator = qzsg_func_003d5f50(p.interpolator, first, count, max_slot_size);
  int32_t index = -1;
  if (first != 0) {
    int32_t stack[kSgHAnimIndexStack];
    int32_t top = 0;
    for (int32_t i = 0; i < first; ++i) {
      const int32_t f = node(p, i)->flags;
      if ((f & kSgHAnimPush) && top < kSgHAnimIndexStack) stack[top++] = index;
      index = (f & kSgHAnimPop) ? (top > 0 ? stack[--top] : -1) : i;
    }
  }
  h->root_parent_index = index;
  h->parent_frame = node(p, first)->frame;
  h->matrices = (h->flags & kSgHAnimNoMatrices) ? 0 : p.matrices + 64u * static_cast<uint32_t>(first);
  h->matrix_block = 0;
  h->nodes = p.nodes + 16u * static_cast<uint32_t>(first);
  h->parent_hierarchy = parent;
  return a;
}
GuestAddress func_00466480(GuestAddress parent, int32_t first, int32_t flags, int32_t m) {
  return qzsg_func_003971d0(parent, first, flags, m);
}

GuestAddress qzsg_func_00396680(GuestAddress frame, GuestAddress hierarchy) {
  const SgpHAnimHierarchy& h = *hier(hierarchy);
  const int32_t id = sg_hanim_ext(frame)->node_id;
  for (int32_t i = 0; i < h.node_count; ++i)
    if (node(h, i)->id == id) node(h, i)->frame = frame;
  qzsg_SgFrameUpdateObjects(frame_at(frame));
  for (GuestAddress c = frame_at(frame)->child; c; c = frame_at(c)->next) qzsg_func_00396680(c, hierarchy);
  return frame;
}
GuestAddress func_00465930(GuestAddress frame, GuestAddress hierarchy) { return qzsg_func_00396680(frame, hierarchy); }

GuestAddress qzsg_func_00397390(GuestAddress hierarchy) {
  if (const GuestAddress f = hier(hierarchy)->parent_frame) qzsg_func_00396680(f, hierarchy);
  return hierarchy;
}
GuestAddress func_00466640(GuestAddress hierarchy) { return qzsg_func_00397390(hierarchy); }

// ---- Matrix update ----

namespace {

// Queues the hierarchy's root frame for the engine's synchronisation unless it carries a dirty mark.
void mark_root(const SgpHAnimHierarchy& h) {
  SgFrame* f = frame_at(h.parent_frame);
  // Without a parent frame there is no root to mark.
  if (!f || !f->root) return;
  SgFrame* root = frame_at(f->root);
  if (root->privateFlags & 0x3) return;
  rwcLinkInsertHead(kSgDirtyFrameList, f->root + offsetof(SgFrame, dirtyNext));
  root->privateFlags |= 0x2;
}

// Recomputes the world matrices under the root of the frame's parent when that root waits for them.
void sync_above(const SgFrame* f) {
  const SgFrame* p = frame_at(f->parent);
  SgFrame* root = p ? frame_at(p->root) : nullptr;
  if (root && (root->privateFlags & kSgFrameRootLtm)) func_004cf4c0(root);
}

// The node walk of both updates: for each node L (the interpolator's apply into a guest scratch
// matrix, or scheme 1's own apply computed here), its world matrix L x P (into the matrix array
// when there is one), the frame writes, then the next parent by the node's push and pop flags on
// a stack of `depth` saved parents. `base`: frames with 0x2000 get the world matrix times it.
// `hook`: the node whose id it names gets its world matrix from the hook (given L, P and the root
// matrix `root`) instead of L x P.
void walk(const SgpHAnimHierarchy& h, const SgMatrix& p0, const SgMatrix* base, int32_t depth, bool own_apply,
          const SgHAnimNodeHook* hook, const SgMatrix& root) {
  const SgtAnimInterpolator& r = *qz_guest_ptr<SgtAnimInterpolator>(h.interpolator);
  const GuestAddress top = qz_guest_read32(0x7CEB38);
  const GuestAddress scratch = func_004f30e0(64 + 15);
  if (!scratch) return;
  const GuestAddress lm = (scratch + 15) & ~15u;
  const SgMatrix* l = qz_guest_ptr<SgMatrix>(lm);
  const bool world = h.flags & kSgHAnimWorldToFrame;
  SgMatrix stack[kSgHAnimParentStack];
  int32_t saved = 0;
  SgMatrix parent = p0, local;
  for (int32_t i = 0; i < h.node_count; ++i) {
    const GuestAddress slot = sg_anim_slot(h.interpolator, i);
    if (own_apply) {
      qzsg_func_003954b0(lm, slot);
    } else {
      qz_fn_call_target<void(GuestAddress, GuestAddress)>(r.apply, qz_fn_sig_parse("vii"))(lm, slot);
    }
    SgMatrix* m = h.matrices ? matrix(h, i) : &local;
    const SgpHAnimNodeEntry& n = *node(h, i);
    if (hook && hook->fn && n.id == hook->node_id) {
      hook->fn(hook->data, *l, parent, root, m);
    } else {
      matrix_product(m, l, &parent);
    }
    if (SgFrame* f = frame_at(n.frame)) {
      if (hook && hook->sync_frames) sync_above(f);
      if (h.flags & kSgHAnimLocalToFrame) {
        f->modelling = *l;
        if (!world) qzsg_SgFrameUpdateObjects(f);
      }
      if (world) {
        if (base) {
          matrix_product(&f->ltm, m, base);
        } else {
          f->ltm = *m;
        }
        f->privateFlags = static_cast<uint8_t>((f->privateFlags & 0xF3) | 0x08);
      }
    }
    switch (n.flags & 3) {
      case 0: parent = *m; break;
      case kSgHAnimPush:
        // Node tables read from streams are checked; a deeper one made in memory keeps its top parent.
        if (saved < depth) stack[saved++] = parent;
        parent = *m;
        break;
      case kSgHAnimPop: parent = saved > 0 ? stack[--saved] : p0; break;
      default: break;
    }
  }
  qz_guest_write32(0x7CEB38, top);
}

}  // namespace

int32_t qzsg_func_00397c40(GuestAddress a) { return sg_hanim_update(a, nullptr); }

int32_t func_00466ef0(GuestAddress a) {
  const SgHAnimNodeHook plain{0, nullptr, nullptr, true};
  return sg_hanim_update(a, &plain);
}

int32_t sg_hanim_update(GuestAddress a, const SgHAnimNodeHook* hook) {
  const SgpHAnimHierarchy& h = *hier(a);
  if (h.flags & kSgHAnimNoMatrices) {
    qzsg_func_00397480(a);
    return 1;
  }
  // The root matrix stays all zero where no frame below gives it (a hook sees it so).
  SgMatrix p0, base{};
  const bool world = h.flags & kSgHAnimWorldToFrame, local = h.flags & kSgHAnimLocalSpace;
  if ((h.flags & kSgHAnimSub) && h.root_parent_index != -1) {
    const SgpHAnimHierarchy& ph = *hier(h.parent_hierarchy);
    p0 = *matrix(ph, h.root_parent_index);
    if (world && local) world_above(ph.parent_frame, &base);
  } else if (local) {
    identity(&p0);
    if (world) world_above(h.parent_frame, &base);
  } else {
    world_above(h.parent_frame, &base);
    p0 = base;
  }
  if (world) mark_root(h);
  walk(h, p0, local ? &base : nullptr, kSgHAnimParentStack, false, hook, base);
  return 1;
}

int32_t qzsg_func_00397480(GuestAddress a) {
  SgpHAnimHierarchy h = *hier(a);
  SgMatrix p0;
  world_above(h.parent_frame, &p0);
  if (h.flags & kSgHAnimWorldToFrame) mark_root(h);
  h.matrices = 0;  // world matrices are kept by value only
  const GuestAddress apply = qz_guest_ptr<SgtAnimInterpolator>(h.interpolator)->apply;
  walk(h, p0, nullptr, kSgHAnimMatrixStack, apply == sg_host_fn(qzsg_func_003954b0, "vii"), nullptr, p0);
  return 1;
}

QZ_NATIVE(0x465BF0, func_00465bf0, "iii");
QZ_NATIVE(0x465EB0, func_00465eb0, "iiii");
QZ_NATIVE(0x466260, func_00466260, "iiiiii");
QZ_NATIVE(0x466480, func_00466480, "iiiii");
QZ_NATIVE(0x466640, func_00466640, "ii");
QZ_NATIVE(0x4663D0, func_004663d0, "ii");
QZ_NATIVE(0x466720, func_00466720, "ii");
QZ_NATIVE(0x465930, func_00465930, "iii");
QZ_HOSTFN(qzsg_func_00396750, "ppii");
QZ_HOSTFN(HAnimClose, "ppii");
QZ_HOSTFN(HAnimConstructor, "ppii");
QZ_HOSTFN(HAnimDestructor, "ppii");
QZ_HOSTFN(qzsg_func_00396940, "pppii");
QZ_HOSTFN(qzsg_func_00396c00, "ppipii");
QZ_HOSTFN(qzsg_func_00396a40, "ppipii");
QZ_HOSTFN(qzsg_func_00396e80, "ipii");
QZ_HOSTFN(qzsg_func_00397c40, "ii");
QZ_NATIVE(0x466EF0, func_00466ef0, "ii");
QZ_HOSTFN(qzsg_func_00397480, "ii");
QZ_HOSTFN(SgpHAnimFrameGetHierarchy, "ii");
QZ_HOSTFN(qzsg_func_00397470, "ii");
QZ_HOSTFN(qzsg_func_00397120, "ii");
