// Further bodies of the collision module's range: the texel density of a sector's triangles for one
// texture, the collision extension read from a stream, and the records of a morph animation.
#include <cstring>

#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"
#include "sg/collision/coll.h"
#include "sg/collision/coll_bounds.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_coll_plugin.h"
#include "sg/sg_float.h"
#include "sg/sg_memory.h"
#include "sg/sg_raster.h"
#include "sg/sg_stream.h"
#include "sg/sg_texture.h"

// Holds two separate jobs besides a stream read. func_004bca00 picks a sector's triangles by the
// context's material test, and func_004bc830 adds each one's world length per texel to the
// context's sum and count. The other job builds a record: func_00464280 allocates the header with
// an empty entry table, and func_004643b0 then attaches a frame array to one entry at a time. Both
// builders report failure through sg_error and return null.
int32_t func_004bc830(const float* uv, const float* pos, int32_t i0, int32_t i1, int32_t i2,
                      TexelDensityContext* ctx) {
  using namespace sgf;
  const float u0 = uv[2 * i0], v0 = uv[2 * i0 + 1], u1 = uv[2 * i1], v1 = uv[2 * i1 + 1], u2 = uv[2 * i2],
              v2 = uv[2 * i2 + 1];
  // Twice the signed area in texture space. Corners (0,0), (1,0), (0,1) give 1, so half of it,
  // 0.5, on a 64 by 64 raster covers 2048 texels.
  const float e = sub(add(sub(add(sub(u0 * v1, u1 * v0), u1 * v2), u2 * v1), u2 * v0), u0 * v2);
  const float* p0 = pos + 3 * i0;
  const float* p1 = pos + 3 * i1;
  const float* p2 = pos + 3 * i2;
  const float e1[3] = {sub(p1[0], p0[0]), sub(p1[1], p0[1]), sub(p1[2], p0[2])};
  const float e2[3] = {sub(p2[0], p0[0]), sub(p2[1], p0[1]), sub(p2[2], p0[2])};
  const SgV3d c{sub(e1[1] * e2[2], e2[1] * e1[2]), sub(e1[2] * e2[0], e1[0] * e2[2]), sub(e1[0] * e2[1], e1[1] * e2[0])};
  const float worldArea = qzsg_SgV3dLength(&c) * 0.5f;
  // A triangle with no area in the world adds nothing to the sum or the count.
  if (worldArea <= 0.0f) return 0;
  const auto* texture = qz_guest_ptr<SgTexture>(ctx->texture);
  const auto* raster = qz_guest_ptr<SgRaster>(texture->raster);
  const float texels = static_cast<float>(raster->width * raster->height);
  const float texelArea = texels * coll_magnitude(e * 0.5f);
  // Skips triangles of a texel or less, which also keeps the division below away from zero.
  if (texelArea <= 1.0f) return 0;
  // The root turns an area ratio into a length: world area 8, scale 1 and 2048 texels give 0.0625
  // per texel.
  const float d = root(coll_magnitude(div(worldArea * ctx->scale, texelArea)));
  ctx->sum = add(ctx->sum, d);
  ctx->count += 1;
  return 0;
}
QZ_NATIVE(0x4BC830, func_004bc830, "ippiiip");

SgpWorldSector* func_004bca00(SgpWorldSector* sector, TexelDensityContext* ctx) {
  const auto* world = qz_guest_ptr<SgpWorld>(ctx->world);
  // Resolved once here, then called for each triangle.
  auto* test = qz_fn_call_target<int32_t(GuestAddress, GuestAddress)>(ctx->materialTest, 0x80000200);
  for (int32_t i = 0; i < sector->numTriangles; ++i) {
    const auto& t = qz_guest_ptr<SgpWorldTriangle>(sector->triangles)[i];
    // The material list holds 4-byte guest addresses, indexed by the triangle's material number.
    const GuestAddress material = qz_guest_read32(world->materials + 4u * t.material);
    if (test(material, ctx->texture) != 0)
      func_004bc830(qz_guest_ptr<float>(sector->texCoords[0]), qz_guest_ptr<float>(sector->vertices), t.vertex[0],
                    t.vertex[1], t.vertex[2], ctx);
  }
  return sector;
}
QZ_NATIVE(0x4BCA00, func_004bca00, "ppp");

// The same read as the collision plug-in's read callback.
int32_t func_0045f600(GuestAddress stream, int32_t length, void* object, int32_t offset) {
  // Success is reported as the stream's own address, failure as 0.
  return qzsg_func_00390350(qz_guest_ptr<SgStream>(stream), length, object, offset, 4) ? static_cast<int32_t>(stream) : 0;
}
QZ_NATIVE(0x45F600, func_0045f600, "iiipi");

// Layout: the entry count, the guest address of the entries, then n entries of 8 bytes. For n = 3
// that is 32 bytes, with the entries starting at byte 8.
void* func_00464280(int32_t n) {
  // Mend: a negative count or one whose size overflows is refused like a failed allocation.
  const int64_t size = int64_t{n} * 8 + 8;
  void* record = n >= 0 && size <= INT32_MAX ? sg_malloc(static_cast<uint32_t>(size), 0x3001E) : nullptr;
  if (!record) {
    sg_error(kCollAnimPlugin, static_cast<int32_t>(0x80000013));
    return nullptr;
  }
  auto* words = static_cast<uint32_t*>(record);
  words[0] = static_cast<uint32_t>(n);
  words[1] = qz_h2g(record) + 8;
  // Zeroed entries read as no frames until func_004643b0 fills them.
  func_00521408(words + 2, 0, static_cast<uint32_t>(n) * 8);
  return record;
}
QZ_NATIVE(0x464280, func_00464280, "pi");

void* func_004643b0(void* record, int32_t k, int32_t m) {
  auto* words = static_cast<uint32_t*>(record);
  const int32_t n = static_cast<int32_t>(words[0]);
  // Mend: an entry outside the record, or a frame count whose size overflows, is refused.
  const int64_t size = int64_t{m} * 20;
  if (k < 0 || k >= n || m < 0 || size > INT32_MAX) {
    sg_error(kCollAnimPlugin, static_cast<int32_t>(0x80000013));
    return nullptr;
  }
  // Entry k lies 8 * k bytes into the table; its first word is the frame count, its second the
  // address of the frames.
  const GuestAddress entry = words[1] + 8u * static_cast<uint32_t>(k);
  void* frames = sg_malloc(static_cast<uint32_t>(size), 0x30122);
  qz_guest_write32(entry + 4, qz_h2g(frames));
  if (!frames) {
    sg_error(kCollAnimPlugin, static_cast<int32_t>(0x80000013));
    return nullptr;
  }
  func_00521408(frames, 0, static_cast<uint32_t>(size));
  // Each frame is five words; the last one starts at -1 and the other four stay zero.
  for (int32_t f = 0; f < m; ++f) static_cast<int32_t*>(frames)[5 * f + 4] = -1;
  // The count is written last, when the frames it covers are already set up.
  qz_guest_write32(entry, static_cast<uint32_t>(m));
  return record;
}
QZ_NATIVE(0x4643B0, func_004643b0, "ppii");
