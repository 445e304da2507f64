// Engine skin and interpolator shims.
#include "platform/guestlib/skin_shims.h"

#include <cstring>

#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

void copy_in(GuestAddress to, GuestAddress from, uint32_t n) {
  if (n) std::memmove(qz_g2h(to), qz_g2h(from), n);
}
// A float pattern is zero under the console rules when its exponent field is 0.
bool console_zero(uint32_t bits) { return (bits & 0x7F800000u) == 0; }

constexpr uint32_t kHeaderSize = sizeof(SgtAnimInterpolator);
GuestAddress node_frame(GuestAddress interpolator, const SgtAnimInterpolator& r, int32_t i) {
  return interpolator + kHeaderSize + static_cast<uint32_t>(i) * static_cast<uint32_t>(r.slot_size);
}

}  // namespace

int32_t func_00489550(GuestAddress skin, uint32_t bone_count, uint32_t bone_list_length, uint32_t vertex_count,
                      GuestAddress bone_list, GuestAddress weights, GuestAddress indices, GuestAddress matrices) {
  SgSkinData* s = qz_guest_ptr<SgSkinData>(skin);
  const uint32_t size = bone_list_length + 64 * bone_count + 20 * vertex_count + 15;
  const GuestAddress block = sg_malloc_guest(size, 0x30116);
  s->data_block = block;
  if (!block) return 0;
  std::memset(qz_g2h(block), 0, size);
  s->bone_count = bone_count;
  s->used_bone_count = bone_list_length;
  s->used_bones = block;
  s->inverse_bind_matrices = (block + bone_list_length + 15) & ~15u;
  s->vertex_bone_indices = s->inverse_bind_matrices + 64 * bone_count;
  s->vertex_weights = s->vertex_bone_indices + 4 * vertex_count;
  if (bone_list) copy_in(block, bone_list, bone_list_length);
  if (matrices && bone_count) copy_in(s->inverse_bind_matrices, matrices, 64 * bone_count);
  if (indices) copy_in(s->vertex_bone_indices, indices, 4 * vertex_count);
  if (weights) copy_in(s->vertex_weights, weights, 16 * vertex_count);
  return 1;
}
// Eight arguments: more than a signature string describes.
QZ_NATIVE_NOSIG(0x489550, func_00489550);

GuestAddress func_0048a4b0(GuestAddress geometry) {
  if (qz_guest_read32(geometry + kSgGeometryFlags) & (1u << 24)) return geometry;
  // The skin data lies at the skin plug-in's offset in the geometry; without one there is nothing to pack.
  const GuestAddress skin = qz_guest_read32(geometry + qz_guest_read32(kSgSkinPluginOffsetWord));
  if (!skin) return geometry;
  SgSkinData* s = qz_guest_ptr<SgSkinData>(skin);
  for (uint32_t& count : s->weight_counts) count = 0;
  const uint32_t vertices = qz_guest_read32(geometry + kSgGeometryVertexCount);
  const uint8_t* remap = s->mesh_count ? static_cast<const uint8_t*>(qz_g2h(s->bone_remap)) : nullptr;
  const uint32_t bones = s->bone_count;
  for (uint32_t v = 0; v < vertices; ++v) {
    const uint8_t* index = static_cast<const uint8_t*>(qz_g2h(s->vertex_bone_indices + 4 * v));
    const GuestAddress w = s->vertex_weights + 16 * v;
    auto packed = [&](uint32_t bits, int k) {
      // The remap table has B entries: an index outside it (only with a zero weight, which the
      // readers allow) is packed unmapped rather than read past the table.
      const uint32_t bone = remap && index[k] < bones ? remap[index[k]] : index[k];
      return (bits & 0xFFFFFC00u) | (4 * bone + 4);
    };
    qz_guest_write32(w, packed(qz_guest_read32(w), 0));
    uint32_t extra = 0;
    for (int k = 1; k < 4; ++k) {
      const uint32_t bits = qz_guest_read32(w + 4 * k);
      if (console_zero(bits)) {
        qz_guest_write32(w + 4 * k, 0);
      } else {
        qz_guest_write32(w + 4 * k, packed(bits, k));
        ++extra;
      }
    }
    ++s->weight_counts[extra];
  }
  return geometry;
}
QZ_NATIVE(0x48A4B0, func_0048a4b0, "ii");

GuestAddress func_004b6e10(int32_t node_count, int32_t frame_size) {
  const uint32_t size = kHeaderSize + static_cast<uint32_t>(node_count) * static_cast<uint32_t>(frame_size);
  const GuestAddress a = sg_malloc_guest(size, 0x3001B);
  // The callers use the result at once; a failed allocation gives 0 and writes nothing.
  if (!a) return 0;
  SgtAnimInterpolator* r = qz_guest_ptr<SgtAnimInterpolator>(a);
  std::memset(r, 0, kHeaderSize);
  r->callback_time = -1.0f;
  r->max_slot_size = frame_size;
  r->slot_size = frame_size;
  r->keyframe_size = -1;
  r->node_count = node_count;
  r->parent = a;
  return a;
}
QZ_NATIVE(0x4B6E10, func_004b6e10, "iii");

int32_t func_004b7020(GuestAddress destination, GuestAddress source) {
  const SgtAnimInterpolator* d = qz_guest_ptr<SgtAnimInterpolator>(destination);
  copy_in(destination + kHeaderSize, source + kHeaderSize,
          static_cast<uint32_t>(d->node_count) * static_cast<uint32_t>(d->slot_size));
  return 1;
}
QZ_NATIVE(0x4B7020, func_004b7020, "iii");

int32_t func_004b7510(GuestAddress destination, GuestAddress first, GuestAddress second, float blend) {
  const SgtAnimInterpolator& d = *qz_guest_ptr<SgtAnimInterpolator>(destination);
  const SgtAnimInterpolator& a = *qz_guest_ptr<SgtAnimInterpolator>(first);
  const SgtAnimInterpolator& b = *qz_guest_ptr<SgtAnimInterpolator>(second);
  // Without a blend callback there is nothing to call.
  if (d.node_count <= 0 || d.blend == 0) return 1;
  using Blend = void(void*, void*, void*, float);
  Blend* fn = qz_fn_call_target<Blend>(d.blend, qz_fn_sig_parse("vpppx"));
  for (int32_t i = 0; i < d.node_count; ++i)
    fn(qz_g2h(node_frame(destination, d, i)), qz_g2h(node_frame(first, a, i)), qz_g2h(node_frame(second, b, i)),
       blend);
  return 1;
}
QZ_NATIVE(0x4B7510, func_004b7510, "iiiix");

int32_t func_003d5e40_typed(float time, SgtAnimInterpolator* interpolator) {
  // The engine's time setter at guest 0x4B74C0 takes the interpolator first.
  return qz_fn_call_target<int32_t(GuestAddress, float)>(0x4B74C0, qz_fn_sig_parse("iix"))(qz_h2g(interpolator), time);
}
QZ_HOSTFN(func_003d5e40_typed, "ixp");

int32_t func_004ca510() { return 0x37002; }
QZ_HOSTFN(func_004ca510, "i");

int32_t func_0048a790() { return 0; }
QZ_HOSTFN(func_0048a790, "i");
