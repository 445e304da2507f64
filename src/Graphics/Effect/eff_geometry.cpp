// Effect geometry blocks and the data references of effect records.
#include "Graphics/Effect/eff_geometry.h"

#include <cstring>

#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/vu0.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "sg/sg_ptank.h"

namespace {

// Departure: counts are checked before they are cut to the records' 16-bit fields; the console
// wrapped them and wrote past the arrays it had made.
constexpr uint64_t kMeshBytesCap = 0x1000000;  // 16 MiB of vertex and triangle arrays

// The size is in bytes, not elements, because a multipart record needs room beyond sizeof(T) for
// its material slots. No constructor runs here, so callers fill in the fields themselves.
template <class T>
T* alloc(uint32_t size) {
  return static_cast<T*>(sg_malloc(size, kSgHintEngine));
}

// Records store guest addresses while the engine calls take host pointers. These two helpers map 0
// to null and back, so an absent object never goes through the address mapping.
void* host(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }
GuestAddress guest(const void* p) { return p ? qz_h2g(p) : 0; }

SgpGeometry* block_geometry(GuestAddress atomic) {
  return atomic ? static_cast<SgpGeometry*>(host(qz_guest_ptr<SgpAtomic>(atomic)->geometry)) : nullptr;
}

// The tank plug-in's entry points, called as guest functions.
GuestAddress tank_create(int32_t max, uint32_t flags) {
  return qz_fn_call_target<GuestAddress(int32_t, uint32_t, uint32_t)>(0x474210, qz_fn_sig_parse("iiii"))(max, flags, 2);
}
void tank_destroy(GuestAddress atomic) {
  qz_fn_call_target<int32_t(GuestAddress)>(0x491A80, qz_fn_sig_parse("ii"))(atomic);
}

// The pieces of a mesh; any that could not be made is 0.
struct Mesh {
  void* frame = nullptr;
  SgpAtomic* atomic = nullptr;
  SgpGeometry* geometry = nullptr;
};

// An atomic that exists takes its geometry with it, so the geometry is released directly only when
// there is no atomic; doing both would release it twice. Resetting the pieces makes a second call
// harmless, which GeometryBlockCreate and GeometryCreateMultiPart rely on when make_mesh has
// already cleaned up.
void drop_mesh(Mesh& m) {
  if (m.atomic) qzsg_func_003c02e0(m.atomic);
  else if (m.geometry) func_00493b60(guest(m.geometry));
  if (m.frame) qzsg_SgFrameDestroy(m.frame);
  m = Mesh{};
}

// Frame, atomic and geometry, the atomic owning the geometry, whose one morph target never culls.
bool make_mesh(Mesh& m, int32_t vertices, int32_t triangles, uint32_t flags) {
  m.frame = qzsg_SgFrameCreate();
  m.atomic = qzsg_func_003c00e0();
  m.geometry = static_cast<SgpGeometry*>(host(func_00493710(vertices, triangles, flags)));
  // All three creations are tried before this one test, so any mixture of present and missing
  // pieces can arrive here. On success none of the three is null.
  if (!m.frame || !m.atomic || !m.geometry) {
    // Mend: the geometry is not the atomic's yet, so the atomic's destroy left it behind (a frame
    // that could not be allocated leaked the geometry and its morph target).
    if (m.geometry) func_00493b60(guest(m.geometry));
    m.geometry = nullptr;
    drop_mesh(m);
    return false;
  }
  qzsg_func_003c1b90(m.atomic, m.frame);
  auto* morph = static_cast<SgpMorphTarget*>(host(m.geometry->morphTarget));
  morph->boundingSphere.centre = SgV3d{0.0f, 0.0f, 0.0f};
  morph->boundingSphere.radius = qzpc_ee_float(kEffMeshRadiusBits);
  qzsg_func_003c0210(m.atomic, m.geometry, 0);
  // Gives up the creator's own hold on the geometry. It has to follow the call that hands the
  // geometry to the atomic, which from then on keeps it alive.
  func_00493b60(guest(m.geometry));
  return true;
}

// Triangles first..first+count-1 from consecutive pattern entries plus the base, with the material.
void write_pattern(SgpGeometry* geo, uint32_t first, int64_t count, const int16_t* pattern, int64_t base,
                   GuestAddress material) {
  // Pattern entries are relative to one strip, group or cell, and each call reads the pattern from
  // its start. With base 8, the entries 0, 1, 4 become vertices 8, 9, 12. The caller must make
  // sure that first + count stays within the geometry's triangles.
  SgpTriangle* tri = sg_geometry_triangles(geo);
  auto* mat = static_cast<SgpMaterial*>(host(material));
  for (int64_t j = 0; j < count; ++j) {
    const int32_t b = static_cast<int32_t>(base);
    qzsg_SgpGeometryTriangleSetVertexIndices(geo, &tri[first + j], pattern[3 * j] + b, pattern[3 * j + 1] + b,
                                             pattern[3 * j + 2] + b);
    qzsg_SgpGeometryTriangleSetMaterial(geo, &tri[first + j], mat);
  }
}

GuestAddress material_texture(GuestAddress material) {
  return material ? qz_guest_ptr<SgpMaterial>(material)->texture : 0;
}

// A block without a material is skipped, but a texture of 0 is still passed on, as null.
void set_texture(GuestAddress material, GuestAddress texture) {
  if (material) qzsg_SgpMaterialSetTexture(qz_guest_ptr<SgpMaterial>(material), host(texture));
}

// Copies the source geometry's triangle indices into `to` (locked for triangles around the copy),
// and gives triangle t the material material_of(t).
template <class MaterialOf>
void copy_triangles(SgpGeometry* from, SgpGeometry* to, int64_t count, MaterialOf material_of) {
  // The count is the caller's promise: both geometries must hold at least that many triangles,
  // because neither is measured here.
  if (!from || !to) return;
  qzsg_SgpGeometryLock(from, 1);
  const SgpTriangle* src = sg_geometry_triangles(from);
  SgpTriangle* dst = sg_geometry_triangles(to);
  for (int64_t t = 0; t < count; ++t) {
    qzsg_SgpGeometryTriangleSetVertexIndices(to, &dst[t], src[t].vertIndex[0], src[t].vertIndex[1], src[t].vertIndex[2]);
    qzsg_SgpGeometryTriangleSetMaterial(to, &dst[t], static_cast<SgpMaterial*>(host(material_of(t))));
  }
  qzsg_SgpGeometryUnlock(from);
}

void transform_frame(GuestAddress frame, const SgMatrix& m) {
  if (frame) qzsg_SgFrameTransform(qz_g2h(frame), &m, 0);
}

SgMatrix identity_rows(uint32_t flags) {
  SgMatrix m{};
  m.right.x = m.up.y = m.at.z = 1.0f;
  m.flags = flags;
  return m;
}

// A nonzero owned word returns ref unchanged, even when ref is 0. Otherwise ref is a byte offset:
// a record at guest address 0x100000 with ref 0x40 gives 0x100040. The words are copied out with
// memcpy because the record's type is not known here.
GuestAddress resolve(const void* record, int ref_offset, int owned_offset) {
  const auto* p = static_cast<const uint8_t*>(record);
  uint32_t ref, owned;
  std::memcpy(&ref, p + ref_offset, 4);
  std::memcpy(&owned, p + owned_offset, 4);
  if (owned != 0) return ref;
  if (ref == 0) return 0;
  return qz_h2g(record) + ref;
}

}  // namespace

// The parameters are 64-bit so that callers can multiply their 32-bit counts before the test
// without wrapping. The range test comes first, which keeps the unsigned conversions and the byte
// sum below from seeing a negative or huge value. Each vertex is counted as 24 bytes, so 1,000
// vertices add 24,000.
bool effGeometryCountsFit(int64_t vertices, int64_t triangles) {
  if (vertices < 0 || triangles < 0 || vertices > 0xFFFF || triangles > 0xFFFF) return false;
  const uint64_t bytes = uint64_t(vertices) * (12 + 4 + 8) + uint64_t(triangles) * sizeof(SgpTriangle);
  return bytes <= kMeshBytesCap;
}

EffGeometryBlock* GeometryBlockCreate(int32_t vertices, int32_t triangles, uint32_t flags) {
  if (!effGeometryCountsFit(vertices, triangles)) return nullptr;
  auto* b = alloc<EffGeometryBlock>(sizeof(EffGeometryBlock));
  if (!b) return nullptr;
  Mesh m;
  // The material is requested only once the mesh exists, so a material of 0 covers both kinds of
  // failure. If only the material failed, m still holds its pieces and drop_mesh releases them.
  const GuestAddress material = make_mesh(m, vertices, triangles, flags) ? func_00494be0() : 0;
  if (!material) {
    // Departure: a failed allocation frees what was made and gives no block.
    drop_mesh(m);
    sg_free(b);
    return nullptr;
  }
  *b = EffGeometryBlock{kEffBlockMesh, 0, flags, static_cast<uint16_t>(vertices), static_cast<uint16_t>(triangles),
                        guest(m.frame), guest(m.atomic), material, 0};
  return b;
}

// Neighbouring strips share a row of vertices, so n strips need n + 1 rows. With 3 strips and a
// row of 4 there are 16 vertices and 6 triangles per strip, 18 in all; the last strip starts at
// triangle 12 with base vertex 8.
EffGeometryBlock* mdlEffectCreateStripGeometry(int32_t strips, const int16_t* pattern, int32_t row, uint32_t flags) {
  const int64_t n = strips, a = row;
  if (!effGeometryCountsFit(a * (n + 1), (2 * a - 2) * n)) return nullptr;
  EffGeometryBlock* b = GeometryBlockCreate(static_cast<int32_t>(a * (n + 1)), static_cast<int32_t>((2 * a - 2) * n), flags);
  // A row of one vertex forms no triangles, so the block is returned without reading the pattern.
  if (!b || n == 0 || a <= 1) return b;
  SgpGeometry* geo = block_geometry(b->atomic);
  for (int64_t i = 0; i < n; ++i) write_pattern(geo, uint32_t((2 * a - 2) * i), 2 * a - 2, pattern, a * i, b->material);
  return b;
}

// Unlike strips, groups share no vertices. Three groups of 2 triangles and 4 vertices make 6
// triangles and 12 vertices, and the last group starts at triangle 4 with base vertex 8.
EffGeometryBlock* FUN_003233a0(int32_t groups, int32_t triangles_per_group, int32_t vertices_per_group,
                               const int16_t* pattern, uint32_t flags) {
  const int64_t n = groups, c = triangles_per_group, v = vertices_per_group;
  if (!effGeometryCountsFit(v * n, c * n)) return nullptr;
  EffGeometryBlock* b = GeometryBlockCreate(static_cast<int32_t>(v * n), static_cast<int32_t>(c * n), flags);
  if (!b || n == 0 || c == 0) return b;
  SgpGeometry* geo = block_geometry(b->atomic);
  for (int64_t i = 0; i < n; ++i) write_pattern(geo, uint32_t(c * i), c, pattern, v * i, b->material);
  return b;
}
QZ_NATIVE(0x3233A0, FUN_003233a0, "piiipi");

// The particle maximum is tested as a triangle count because it is stored in the block's 16-bit
// triangleCount, from which GeometryCloneBlock later reads it back.
EffGeometryBlock* FUN_003234f0(int32_t max_particles, uint32_t data_flags) {
  if (!effGeometryCountsFit(0, max_particles)) return nullptr;
  auto* b = alloc<EffGeometryBlock>(sizeof(EffGeometryBlock));
  if (!b) return nullptr;
  const GuestAddress atomic = tank_create(max_particles, data_flags);
  void* frame = atomic ? qzsg_SgFrameCreate() : nullptr;
  // Reached when either the tank or the frame could not be made. The frame is only tried after the
  // tank, so at most the tank needs destroying here.
  if (!frame) {
    if (atomic) tank_destroy(atomic);
    sg_free(b);
    return nullptr;
  }
  qzsg_SgpAtomicSetFrame(qz_guest_ptr<SgpAtomic>(atomic), frame);
  *b = EffGeometryBlock{kEffBlockTank, 0, data_flags, 0, static_cast<uint16_t>(max_particles), guest(frame), atomic, 0, 0};
  // The tank's data sits inside the atomic, at an offset that the engine keeps in a word, so the
  // offset is read at run time. The writes below are relative to this address, and the changes to
  // byte 66 are ORed in to keep its other bits.
  const GuestAddress data = atomic + qz_guest_read32(kEffTankPluginOffsetWord);
  qz_guest_write32(data + 180, 1);
  auto* byte66 = qz_guest_ptr<uint8_t>(data + 66);
  if (data_flags & kPTankConstTwoUVs) {
    std::memcpy(qz_g2h(data + 224), qz_g2h(kEffTankUvConstant), 16);
    *byte66 |= 0x08;
  }
  *byte66 |= 0x80;
  qz_guest_write32(data + 4, 0);
  return b;
}
QZ_NATIVE(0x3234F0, FUN_003234f0, "pii");

GuestAddress effGeometryBlockMaterial(const EffGeometryBlock* b) {
  // A material of the block's own wins. A mesh block without one gives 0, and only a tank goes on
  // to its geometry's list, which may be empty.
  if (b->material || !(b->drawFlags & 2)) return b->material;
  const SgpGeometry* g = block_geometry(b->atomic);
  if (!g || g->matList.count < 1) return 0;
  return guest(qzsg__sgpMaterialListGetMaterial(&g->matList, 0));
}

// A clone gets its own frame, atomic and material, but shares the source's texture. For a mesh the
// triangle indices are copied too; vertex data and frame placement are not, so the caller has to
// supply them.
EffGeometryBlock* GeometryCloneBlock(const EffGeometryBlock* src) {
  if (src->drawFlags & 2) {
    EffGeometryBlock* t = FUN_003234f0(src->triangleCount, src->formatFlags);
    if (t)
      if (const GuestAddress tex = material_texture(effGeometryBlockMaterial(src))) set_texture(effGeometryBlockMaterial(t), tex);
    return t;
  }
  EffGeometryBlock* b = GeometryBlockCreate(src->vertexCount, src->triangleCount, src->formatFlags);
  if (!b) return nullptr;
  if (const GuestAddress tex = material_texture(src->material)) set_texture(b->material, tex);
  const GuestAddress material = b->material;
  copy_triangles(block_geometry(src->atomic), block_geometry(b->atomic), src->triangleCount,
                 [&](int64_t) { return material; });
  return b;
}

// The draw flag picks the destroy call, since a tank's atomic was made by the plug-in and must go
// back through it. A multipart record needs mdlEffectDestroyMultipartGeometry instead: its head
// has material 0, so its part materials would be left behind here.
void GeometryBlockDestroy(EffGeometryBlock* b) {
  if (!b) return;
  if (b->atomic) {
    if (b->drawFlags & 2) tank_destroy(b->atomic);
    else qzsg_func_003c02e0(qz_guest_ptr<SgpAtomic>(b->atomic));
  }
  if (b->frame) qzsg_SgFrameDestroy(qz_g2h(b->frame));
  if (b->material) func_00494cc0(b->material);
  sg_free(b);
}

// Input and result pass through the shared VU0 registers: the quaternion goes in vf10, is
// normalised before the rotation is built, and the rows come back in vf28 to vf30. Only 12 bytes
// of each row are written, so out's flags keep whatever the caller put there.
void mdlEffectBuildBasisRows(SgMatrix* out, const float* q) {
  std::memcpy(qzpc_vu0.vf[10], q, 16);
  effMiscNormalizeVU();
  effMiscBuildRotationVU();
  std::memcpy(&out->right, qzpc_vu0.vf[28], 12);
  std::memcpy(&out->up, qzpc_vu0.vf[29], 12);
  std::memcpy(&out->at, qzpc_vu0.vf[30], 12);
  out->pos = SgV3d{0.0f, 0.0f, 0.0f};
}

void GeometryMatrixBuild(SgMatrix* out, const float* translation, const float* rotation, float scale) {
  if (rotation) {
    mdlEffectBuildBasisRows(out, rotation);
  } else {
    // The whole matrix is replaced, so the caller's flag bits are read first and carried over. The
    // rotation branch leaves them alone, which means out must have valid flags on entry in either
    // case.
    const uint32_t flags = out->flags;
    *out = identity_rows(flags | 0x20003);
  }
  if (scale != 1.0f) {
    const SgV3d s{scale, scale, scale};
    qzsg_SgMatrixScale(out, &s, 2);
  }
  if (translation) {
    const SgV3d t{translation[0], translation[1], translation[2]};
    qzsg_SgMatrixTranslate(out, &t, 2);
  }
}

// A per-axis scale does not commute with a rotation, so it gets its own matrix and stands as the
// left operand of the product. Swapping the operands would change the result. The uniform scale in
// GeometryMatrixBuild has no such constraint. A null scale means no scaling.
void GeometryMatrixBuildCombined(SgMatrix* out, const float* translation, const float* rotation, const float* scale) {
  SgMatrix s{};
  if (scale) {
    const SgV3d v{scale[0], scale[1], scale[2]};
    qzsg_SgMatrixScale(&s, &v, 0);
  } else {
    s = identity_rows(0x20003);
  }
  if (rotation) {
    SgMatrix r = identity_rows(0);
    mdlEffectBuildBasisRows(&r, rotation);
    qzsg_SgMatrixMultiply(out, &s, &r);
  } else {
    *out = s;
  }
  if (translation) {
    const SgV3d t{translation[0], translation[1], translation[2]};
    qzsg_SgMatrixTranslate(out, &t, 2);
  }
}

void GeometryBlockSetFrameMatrix(EffGeometryBlock* b, const float* translation, const float* rotation, float scale) {
  SgMatrix m = identity_rows(0);
  GeometryMatrixBuild(&m, translation, rotation, scale);
  transform_frame(b->frame, m);
}

void FUN_00324470(float scale, EffGeometryBlock* b, const float* translation, const float* rotation) {
  GeometryBlockSetFrameMatrix(b, translation, rotation, scale);
}
QZ_NATIVE(0x324470, FUN_00324470, "vxppp");

void FUN_003238d0(EffGeometryBlock* b, const float* translation, const float* rotation, const float* scale) {
  SgMatrix m = identity_rows(0);
  GeometryMatrixBuildCombined(&m, translation, rotation, scale);
  transform_frame(b->frame, m);
}
QZ_NATIVE(0x3238D0, FUN_003238d0, "vpppp");

void FUN_003244c0(EffGeometryBlock* b, const float* translation, const float* rotation, const float* scale) {
  FUN_003238d0(b, translation, rotation, scale);
}
QZ_NATIVE(0x3244C0, FUN_003244c0, "vpppp");

void GeometryBlockSetTextureFromHandle(EffGeometryBlock* b, GuestAddress tmx) {
  const GuestAddress tex = mdlFileCreateTmxTexture(tmx);
  // The texture must be set on the material before the destroy below, which gives up only this
  // function's hold on it.
  set_texture(b->material, tex);
  if (tex) qzsg_SgTextureDestroy(qz_g2h(tex));
}

int32_t GeometryBlockGetTextureInfo(const EffGeometryBlock* b, uint32_t* out) {
  const GuestAddress tex = material_texture(b->material);
  // out[2] is written every time, but out[0] and out[1] stay untouched when there is no texture or
  // no raster. Callers should test for a nonzero return before using the sizes.
  out[2] = tex;
  if (!tex) return 0;
  const GuestAddress raster = qz_guest_read32(tex);
  if (!raster) return 0;
  out[0] = qz_guest_read32(raster + 12);
  out[1] = qz_guest_read32(raster + 16);
  return static_cast<int32_t>(out[1]);
}

EffMultipartBlock* GeometryCreateMultiPart(int32_t parts, int32_t vertices_per_part, int32_t triangles_per_part,
                                           uint32_t flags) {
  const int64_t p = parts, v = int64_t(vertices_per_part) * p, t = int64_t(triangles_per_part) * p;
  // The signs are tested one by one because two negative factors would give a positive product and
  // pass the count test.
  if (p < 0 || vertices_per_part < 0 || triangles_per_part < 0 || !effGeometryCountsFit(v, t)) return nullptr;
  auto* b = alloc<EffMultipartBlock>(static_cast<uint32_t>(44 + 4 * p));
  if (!b) return nullptr;
  Mesh m;
  bool ok = make_mesh(m, static_cast<int32_t>(v), static_cast<int32_t>(t), flags);
  for (int64_t i = 0; i < p; ++i) {
    // After the first failure the remaining slots are set to 0 instead of being left
    // uninitialised, so the cleanup below can test every slot.
    b->partMaterial[i] = ok ? func_00494be0() : 0;
    ok = ok && b->partMaterial[i] != 0;
  }
  if (!ok) {
    // Departure: a failed allocation frees what was made and gives no record.
    for (int64_t i = 0; i < p; ++i)
      if (b->partMaterial[i]) func_00494cc0(b->partMaterial[i]);
    drop_mesh(m);
    sg_free(b);
    return nullptr;
  }
  b->head = EffGeometryBlock{kEffBlockMesh, 0, flags, static_cast<uint16_t>(vertices_per_part),
                             static_cast<uint16_t>(triangles_per_part), guest(m.frame), guest(m.atomic), 0, 0};
  b->partCount = static_cast<int16_t>(p);
  b->totalVertices = static_cast<int16_t>(v);
  b->totalTriangles = static_cast<int16_t>(t);
  b->unused[0] = b->unused[1] = -1;
  b->reserved = 0;
  // This address points into the record itself, so a bytewise copy of the record would still refer
  // to the original's materials.
  b->materials = qz_h2g(b) + offsetof(EffMultipartBlock, partMaterial);
  return b;
}

EffMultipartBlock* FUN_00323e10(int32_t parts, int32_t cells, int32_t triangles_per_cell, int32_t vertices_per_cell,
                                const int16_t* pattern, uint32_t flags) {
  const int64_t n = cells, a = triangles_per_cell, bv = vertices_per_cell;
  if (n < 0 || a < 0 || bv < 0) return nullptr;
  EffMultipartBlock* b = GeometryCreateMultiPart(parts, static_cast<int32_t>(n * bv), static_cast<int32_t>(n * a), flags);
  if (!b) return nullptr;
  SgpGeometry* geo = block_geometry(b->head.atomic);
  // Both counters run on across parts, so no two parts share vertices. With 3 cells of 2 triangles
  // and 4 vertices, part 1 starts at triangle 6 and vertex 12.
  int64_t base = 0, first = 0;
  for (int32_t i = 0; i < parts; ++i)
    for (int64_t cell = 0; cell < n; ++cell, base += bv, first += a)
      write_pattern(geo, uint32_t(first), a, pattern, base, b->partMaterial[i]);
  return b;
}
QZ_NATIVE(0x323E10, FUN_00323e10, "piiiipi");

EffMultipartBlock* mdlEffectCreateMultipartStripGeometry(int32_t parts, int32_t strips, const int16_t* pattern,
                                                         int32_t row, uint32_t flags) {
  const int64_t n = strips, a = row;
  if (n < 0 || a < 0) return nullptr;
  const int64_t per_strip = 2 * (a - 1);
  // The triangle count per part is cut to 15 bits before doubling, so it can be smaller than the
  // strips would need. With 200 strips and a row of 200, 39,800 becomes 7,032, giving 14,064
  // triangles.
  EffMultipartBlock* b = GeometryCreateMultiPart(parts, static_cast<int32_t>(a * (n + 1)),
                                                 static_cast<int32_t>(2 * ((n * (a - 1)) & 0x7FFF)), flags);
  if (!b || n == 0) return b;
  SgpGeometry* geo = block_geometry(b->head.atomic);
  const int64_t per_part = b->head.triangleCount;
  int64_t base = 0;
  for (int32_t i = 0; i < parts; ++i) {
    int64_t first = per_part * i;
    for (int64_t s = 0; s < n; ++s, first += per_strip) {
      // A strip is written only if it lies wholly inside its part's triangles, so it cannot spill
      // into the next part or past the array. In the case of 14,064 triangles and 398 per strip,
      // the first 35 strips are written. A row of 0 or 1 writes none.
      if (per_strip > 0 && first + per_strip <= per_part * (i + 1))
        write_pattern(geo, uint32_t(first), per_strip, pattern, base, b->partMaterial[i]);
      if (s + 1 < n) base += a;
    }
    // The last strip began at row n - 1, so two more rows reach the next part's first vertex. With
    // 2 strips and a row of 3, the bases are 0 and 3, and part 1 starts at 9.
    base += 2 * a;
  }
  return b;
}

EffMultipartBlock* mdlEffectCloneMultipartGeometry(const EffMultipartBlock* src) {
  EffMultipartBlock* b =
      GeometryCreateMultiPart(src->partCount, src->head.vertexCount, src->head.triangleCount, src->head.formatFlags);
  if (!b) return nullptr;
  for (int32_t i = 0; i < src->partCount; ++i)
    if (const GuestAddress tex = material_texture(src->partMaterial[i])) set_texture(b->partMaterial[i], tex);
  // Triangles are stored part after part, so dividing the index by this count finds the part: with
  // 4 per part, triangle 9 takes material 2.
  const int64_t per_part = src->head.triangleCount;
  copy_triangles(block_geometry(src->head.atomic), block_geometry(b->head.atomic),
                 int64_t(src->partCount) * per_part,
                 [&](int64_t t) { return per_part ? b->partMaterial[t / per_part] : 0; });
  return b;
}

void mdlEffectDestroyMultipartGeometry(EffMultipartBlock* b) {
  if (!b) return;
  if (b->head.atomic) qzsg_func_003c02e0(qz_guest_ptr<SgpAtomic>(b->head.atomic));
  if (b->head.frame) qzsg_SgFrameDestroy(qz_g2h(b->head.frame));
  for (int32_t i = 0; i < b->partCount; ++i)
    if (b->partMaterial[i]) func_00494cc0(b->partMaterial[i]);
  sg_free(b);
}

void mdlEffectSetGeometryTexture(EffMultipartBlock* b, GuestAddress texture) {
  for (int32_t i = 0; i < b->partCount; ++i) set_texture(b->partMaterial[i], texture);
}

// All parts share the one new texture, so it is released only after every part's material has been
// given it.
void mdlEffectUploadGeometryTexture(EffMultipartBlock* b, GuestAddress tmx) {
  const GuestAddress tex = mdlFileCreateTmxTexture(tmx);
  mdlEffectSetGeometryTexture(b, tex);
  if (tex) qzsg_SgTextureDestroy(qz_g2h(tex));
}

GuestAddress mdlEffectResolveRelPtrA(const void* record) { return resolve(record, 16, 24); }
GuestAddress mdlEffectResolveRelPtrB(const void* record) { return resolve(record, 32, 40); }
