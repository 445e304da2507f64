// Model effect lists: effect trees instanced from effect files carried in the model file, posed on
// helper points every tick; the shared after-image wrappers; the effect texture helpers.
#include "Graphics/Model/mdl_effect_list.h"

#include <cstdio>
#include <cstring>

#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_memory.h"
#include "sg/sg_texture.h"

namespace {

MdlEffectNode* node_at(GuestAddress a) { return qz_guest_ptr<MdlEffectNode>(a); }
MdlEffectData* data_at(GuestAddress a) { return qz_guest_ptr<MdlEffectData>(a); }
void* tree(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }
GuestAddress tree_address(void* t) { return t ? qz_h2g(t) : 0; }

GuestAddress head(GuestAddress list) { return list ? qz_guest_read32(list) : 0; }

// Calls f on every node's instance, skipping nodes without one.
template <class F>
void for_instances(GuestAddress list, F f) {
  for (GuestAddress n = head(list); n; n = node_at(n)->next)
    if (node_at(n)->instance) f(node_at(n));
}

// Mend: a failed allocation gives 0 and leaves the list as it was (the console wrote through null).
GuestAddress push(GuestAddress list, GuestAddress data, uint16_t helper) {
  const GuestAddress n = sg_malloc_guest(sizeof(MdlEffectNode), kMdlHint);
  if (!n) return 0;
  MdlEffectNode* node = node_at(n);
  node->data = data;
  node->helper = helper;
  node->zero6 = 0;
  node->instance = 0;
  node->back = 0;
  const GuestAddress old = qz_guest_read32(list);
  node->next = old;
  if (old) node_at(old)->back = n;
  qz_guest_write32(list, n);
  return n;
}

void drop_instance(MdlEffectNode* node) {
  if (!node->instance) return;
  MdlEffectData* d = data_at(node->data);
  if (d->shared == node->instance) d->shared = 0;
  mdl_calls().tree_destroy(tree(node->instance));
}

inline float add(float a, float b) { return qzpc_ee_add(a, b); }
inline float sub(float a, float b) { return qzpc_ee_sub(a, b); }

// The pose of an effect: the helper's position with its rotation cleaned of scale and shear.
void clean_pose(const SgMatrix& m, SgMatrix* pose) {
  SgtQuat q{};
  qzsg_SgtQuatConvertFromMatrix(&q, &m);
  const float length = qzpc_ee_sqrt(add(add(add(q.x * q.x, q.y * q.y), q.z * q.z), q.w * q.w));
  if (qzpc_ee_bits(length) & 0x7FFFFFFFu) {
    q.x = qzpc_ee_div(q.x, length);
    q.y = qzpc_ee_div(q.y, length);
    q.z = qzpc_ee_div(q.z, length);
    q.w = qzpc_ee_div(q.w, length);
  }
  const float s = qzpc_ee_div(2.0f, add(add(add(q.x * q.x, q.y * q.y), q.z * q.z), q.w * q.w));
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  pose->right = {sub(1.0f, s * add(y * y, z * z)), s * add(x * y, w * z), s * sub(x * z, w * y)};
  pose->up = {s * sub(x * y, w * z), sub(1.0f, s * add(x * x, z * z)), s * add(y * z, w * x)};
  pose->at = {s * add(x * z, w * y), s * sub(y * z, w * x), sub(1.0f, s * add(x * x, y * y))};
  pose->pos = m.pos;
  pose->flags = 3;
}

}  // namespace

GuestAddress mdlEffectListCreate() {
  const GuestAddress l = sg_malloc_guest(4, kMdlHint);
  if (l) qz_guest_write32(l, 0);
  return l;
}

void mdlFileEffectListClear(GuestAddress list) { qz_guest_write32(list, 0); }

MdlEffectNode* mdlEffectListAddData(GuestAddress list, GuestAddress payload, uint32_t length, uint16_t helper,
                                    uint32_t flags) {
  const GuestAddress d = sg_malloc_guest(length + 16, kMdlHint);
  if (!d) return nullptr;
  *data_at(d) = {d + 16, 0, 1, flags};
  std::memcpy(qz_g2h(d + 16), qz_g2h(payload), length);
  const GuestAddress n = push(list, d, helper);
  if (!n) {
    sg_free_guest(d);
    return nullptr;
  }
  return node_at(n);
}

GuestAddress mdlEffectListAddSharedNode(GuestAddress list, const MdlEffectNode* node, uint16_t helper) {
  const GuestAddress n = push(list, node->data, helper);
  if (n) data_at(node->data)->count += 1;
  return n;
}

// A node that cannot be allocated stops the copy: the copy holds the nodes made before it.
GuestAddress mdlEffectListCopy(GuestAddress list) {
  const GuestAddress copy = mdlEffectListCreate();
  if (!copy) return 0;
  for (GuestAddress n = head(list); n; n = node_at(n)->next)
    if (!mdlEffectListAddSharedNode(copy, node_at(n), node_at(n)->helper)) break;
  return copy;
}

void mdlEffectListRefreshHandles(GuestAddress list) {
  for (GuestAddress n = head(list); n; n = node_at(n)->next) {
    MdlEffectNode* node = node_at(n);
    drop_instance(node);
    MdlEffectData* d = data_at(node->data);
    if (d->shared) {
      node->instance = tree_address(mdl_calls().tree_share(tree(d->shared)));
    } else {
      node->instance = tree_address(mdl_calls().tree_create(qz_g2h(d->payload)));
      data_at(node->data)->shared = node->instance;
    }
  }
}

void mdlEffectListReleaseHandles(GuestAddress list) {
  for (GuestAddress n = head(list); n; n = node_at(n)->next) {
    drop_instance(node_at(n));
    node_at(n)->instance = 0;
  }
}

void mdlEffectListUpdatePoses(GuestAddress list, GuestAddress model) {
  if (qz_dt_ticks == 0) return;  // advances the trees: game ticks only
  const MdlModel* m = mdl_at(model);
  for (GuestAddress n = head(list); n; n = node_at(n)->next) {
    MdlEffectNode* node = node_at(n);
    if (!node->instance) return;
    SgMatrix world{};
    if (!mdl_calls().helper_matrix(model, node->helper, &world)) world = m->matrix;
    SgMatrix pose{};
    if (m->type == kMdlTypeEnemy && m->id == 0xF1 && node->helper >= 5000 && node->helper <= 5004) {
      pose.right = {1.0f, 0.0f, 0.0f};
      pose.up = {0.0f, 1.0f, 0.0f};
      pose.at = {0.0f, 0.0f, 1.0f};
      pose.pos = world.pos;
      pose.flags = 0x20003;
    } else {
      clean_pose(world, &pose);
    }
    mdl_calls().tree_pose(tree(node->instance), &pose);
    mdl_calls().tree_step(tree(node->instance));
  }
}

void mdlEffectListSetUniformScale(GuestAddress list, const float* scale) {
  const float s = qzpc_ee_div(add(add(scale[0], scale[1]), scale[2]), 3.0f);
  for_instances(list, [s](MdlEffectNode* n) { mdl_calls().tree_scale(tree(n->instance), s); });
}

void mdlEffectListSetColor(GuestAddress list, const uint8_t* rgba) {
  for_instances(list, [rgba](MdlEffectNode* n) { mdl_calls().tree_colour(tree(n->instance), rgba); });
}

void func_0031dc80(GuestAddress list, int32_t layer) {
  for_instances(list, [layer](MdlEffectNode* n) { mdl_calls().tree_draw(tree(n->instance), layer); });
}

void mdlEffectListCallFlagged(GuestAddress list) {
  for_instances(list, [](MdlEffectNode* n) {
    if (data_at(n->data)->flags & 1) mdl_calls().tree_restart(tree(n->instance));
  });
}

void mdlEffectListReleaseNodes(GuestAddress list) {
  if (!list) return;
  mdlEffectListReleaseHandles(list);
  for (GuestAddress n = head(list); n;) {
    const GuestAddress next = node_at(n)->next;
    const GuestAddress d = node_at(n)->data;
    if (--data_at(d)->count == 0) sg_free_guest(d);
    sg_free_guest(n);
    n = next;
  }
  qz_guest_write32(list, 0);
}

void mdlEffectListDestroy(GuestAddress list) {
  if (!list) return;
  mdlEffectListReleaseNodes(list);
  sg_free_guest(list);
}

// ---- Shared wrappers ----

namespace {
MdlSharedWrapper* wrapper_at(GuestAddress a) { return qz_guest_ptr<MdlSharedWrapper>(a); }
MdlSharedBlock* block_at(GuestAddress a) { return qz_guest_ptr<MdlSharedBlock>(a); }
GuestAddress new_wrapper(GuestAddress block) {
  const GuestAddress w = sg_malloc_guest(sizeof(MdlSharedWrapper), kMdlHint);
  if (!w) return 0;  // Mend: a full heap gave a write through a null block; now no wrapper
  *wrapper_at(w) = {block, 0};
  return w;
}
void* pack_of(GuestAddress wrapper) { return tree(wrapper_at(wrapper)->pack); }
}  // namespace

GuestAddress mdlCreateSharedWrapper(GuestAddress payload, uint32_t length) {
  const GuestAddress b = sg_malloc_guest(length + 16, kMdlHint);
  if (!b) return 0;  // Mend: a full heap (many large shared chunks) wrote through a null block
  block_at(b)->payload = b + 16;
  block_at(b)->count = 1;
  block_at(b)->length = length;
  std::memcpy(qz_g2h(b + 16), qz_g2h(payload), length);
  return new_wrapper(b);
}

GuestAddress mdlCloneSharedWrapper(GuestAddress wrapper) {
  const GuestAddress b = wrapper_at(wrapper)->block;
  const GuestAddress w = new_wrapper(b);
  // Mend: a wrapper that could not be allocated took a count on the block all the same, so the
  // block was never freed; only a made wrapper holds one.
  if (w) block_at(b)->count += 1;
  return w;
}

void mdlReleaseSharedWrapper(GuestAddress wrapper) {
  MdlSharedWrapper* w = wrapper_at(wrapper);
  if (w->pack) mdl_calls().pack_release(pack_of(wrapper));
  if (w->block && --block_at(w->block)->count == 0) sg_free_guest(w->block);
  sg_free_guest(wrapper);
}

GuestAddress mdlSetWrapperValue(GuestAddress wrapper, GuestAddress owner) {
  MdlSharedWrapper* w = wrapper_at(wrapper);
  const MdlSharedBlock* b = block_at(w->block);
  w->pack = tree_address(mdl_calls().pack_create(qz_g2h(b->payload), b->length, owner));
  return w->pack;
}

void mdlClearWrapperHandle(GuestAddress wrapper) {
  if (!wrapper_at(wrapper)->pack) return;
  mdl_calls().pack_release(pack_of(wrapper));
  wrapper_at(wrapper)->pack = 0;
}

void mdlRefreshSecondaryEffect(GuestAddress wrapper) {
  if (wrapper_at(wrapper)->pack) mdl_calls().pack_refresh(pack_of(wrapper));
}
void mdlAttachmentMarkDirty(GuestAddress wrapper) {
  if (wrapper_at(wrapper)->pack) mdl_calls().pack_dirty(pack_of(wrapper));
}
void mdlAttachmentSetColor(GuestAddress wrapper, uint32_t colour) {
  if (wrapper_at(wrapper)->pack) mdl_calls().pack_colour(pack_of(wrapper), colour);
}
void func_0031e210(GuestAddress wrapper) {
  if (wrapper_at(wrapper)->pack) mdl_calls().pack_hook(pack_of(wrapper));
}
GuestAddress mdlReadResourceHeaderWord(GuestAddress wrapper) { return qz_guest_read32(wrapper_at(wrapper)->block); }

// Mend: the table holds 22 entries; an index past them names no texture instead of reading the
// effect globals that follow it.
GuestAddress mdlEffectGetTexture(uint16_t index) {
  return index < kMdlEffTextureCount ? qz_guest_read32(kMdlEffTextureTable + 4u * index) : 0;
}

GuestAddress mdlFileCreateTmxTexture(GuestAddress tmx) {
  const GuestAddress raster = mdl_calls().tmx_raster(tmx);
  SgTexture* t = qzsg_SgTextureCreate(raster ? qz_guest_ptr<SgRaster>(raster) : nullptr);
  if (!t) return 0;
  t->filterAddressing = 0x1102;  // linear filtering, wrap in U and V
  return qz_h2g(t);
}

// ---- The effect-data chunk ----

uint32_t mdl_read_effect_data(GuestAddress list, GuestAddress image, uint32_t remaining, bool* reported) {
  // Mend: the header's lengths come from the file; header + skip + data is checked in 64 bits
  // against what is left of the image, so a length that wraps or runs past the image is refused.
  if (remaining < kMdlEffectDataHeader) return 0;
  uint16_t first = 0, last = 0;
  std::memcpy(&first, qz_g2h(image), 2);
  std::memcpy(&last, qz_g2h(image + 2), 2);
  const uint32_t length = qz_guest_read32(image + 4), skip = qz_guest_read32(image + 8);
  const uint32_t kind = qz_guest_read32(image + 12);
  const uint64_t total = uint64_t(kMdlEffectDataHeader) + skip + length;
  if (total > remaining) {
    if (reported && *reported) return 0;
    if (reported) *reported = true;
    std::fprintf(stderr, "mdl: effect data of %u bytes (skip %u) runs past the model file; chunk skipped\n", length, skip);
    return 0;
  }
  const MdlEffectNode* node = mdlEffectListAddData(list, image + kMdlEffectDataHeader + skip, length, first, kind);
  for (uint32_t id = uint32_t(first) + 1; node && id <= last; ++id)
    if (!mdlEffectListAddSharedNode(list, node, uint16_t(id))) break;
  return static_cast<uint32_t>(total);
}
