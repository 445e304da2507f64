// The geometry chunk (type 15): the struct with counts, prelit colours, texture coordinates,
// triangles and morph targets, then the material list and the plug-in extension.
#include "sg/sg_base.h"
#include "sg/sg_geometry.h"

namespace {

constexpr uint32_t kStructHeader = 16;
constexpr uint32_t kTargetRecord = 24;  // sphere, has positions, has normals

bool version_ok(uint32_t version) { return version >= kSgOldestVersion && version <= kSgLibraryVersion; }

// Stored triangles are two words each, (vertex 0 << 16 | vertex 1) and (vertex 2 << 16 | material);
// swapping the halves of every word turns them into the record's order and back.
void swap_halves(uint32_t* words, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) words[i] = (words[i] << 16) | (words[i] >> 16);
}

struct TargetRecord {
  SgSphere sphere;
  int32_t hasVerts;
  int32_t hasNormals;
};
static_assert(sizeof(TargetRecord) == kTargetRecord);

// Corrupt data in a read: the engine's read error, and nothing of the geometry stays allocated.
SgpGeometry* refuse(SgpGeometry* geo) {
  sg_error(kSgWorldErrorPlugin, kSgErrRead);
  if (geo) qzsg_SgpGeometryDestroy(geo);
  return nullptr;
}
SgpGeometry* fail(SgpGeometry* geo) {
  qzsg_SgpGeometryDestroy(geo);
  return nullptr;
}

// The struct body the counts announce at the least (every target without arrays), in 64 bits.
uint64_t least_struct_size(const SgpGeometryChunkInfo& h, uint32_t sets) {
  const bool native = h.format & kSgGeometryNative;
  const uint64_t v = static_cast<uint32_t>(h.numVertices), t = static_cast<uint32_t>(h.numTriangles);
  uint64_t size = kStructHeader + kTargetRecord * uint64_t(h.numMorphTargets > 1 ? h.numMorphTargets : 1);
  if (!native && v > 0) size += ((h.format & kSgGeometryPrelit) ? 4 * v : 0) + 8 * v * sets + 8 * t;
  return size;
}

}  // namespace

int32_t qzsg_func_003c2bd0(const SgpGeometry* geo) {
  // Every morph-target record of a native geometry is counted (the writer writes them all).
  if (geo->flags & kSgGeometryNative) return static_cast<int32_t>(kStructHeader + kTargetRecord * geo->numMorphTargets);
  const int32_t v = geo->numVertices;
  int32_t size = kStructHeader;
  if (v > 0)
    size += ((geo->flags & kSgGeometryPrelit) ? 4 * v : 0) + 8 * (v * geo->numTexCoordSets + geo->numTriangles);
  for (int32_t i = 0; i < geo->numMorphTargets; ++i) {
    const SgpMorphTarget* t = sg_geometry_morph_target(const_cast<SgpGeometry*>(geo), i);
    size += kTargetRecord + (t->verts ? 12 * v : 0) + (t->normals ? 12 * v : 0);
  }
  return size;
}

int32_t qzsg_SgpGeometryStreamGetSize(const SgpGeometry* geo) {
  return qzsg_func_003c2bd0(geo) + static_cast<int32_t>(qzsg__sgpMaterialListStreamGetSize(&geo->matList)) +
         qzsg__sgPluginRegistryGetSize(sg_geometry_registry(), geo) + 3 * static_cast<int32_t>(kSgChunkHeaderSize);
}

SgpGeometry* qzsg_SgpGeometryStreamRead(SgStream* s) {
  uint32_t length = 0, version = 0;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, &version)) return nullptr;
  if (!version_ok(version)) {
    sg_error(kSgWorldErrorPlugin, kSgErrBadVersion);
    return nullptr;
  }
  SgpGeometryChunkInfo h;
  if (!qzsg_SgStreamReadInt32(s, &h, sizeof h)) return nullptr;
  // Mend: the counts are checked before anything is made from them: at most eight coordinate
  // sets, no negative target count, and arrays that fit the struct chunk that carries them.
  const uint32_t sets = (h.format >> 16) & 0xFF;
  if (sets > kSgGeometryMaxTexCoordSets || h.numMorphTargets < 0 || h.numTriangles < 0 || h.numVertices < 0 ||
      least_struct_size(h, sets) > length)
    return refuse(nullptr);
  SgpGeometry* geo = qzsg_SgpGeometryCreate(h.numVertices, h.numTriangles, h.format);
  if (!geo) return nullptr;
  if (h.numMorphTargets >= 2 && qzsg_func_003c1ea0(geo, h.numMorphTargets - 1) < 0) return fail(geo);
  const uint32_t v = static_cast<uint32_t>(geo->numVertices);
  if (!(geo->flags & kSgGeometryNative) && v > 0) {
    if ((geo->flags & kSgGeometryPrelit) && qzsg_SgStreamRead(s, qz_g2h(geo->preLitLum), 4 * v) != 4 * v)
      return fail(geo);
    // Mend: a short texture-coordinate read fails the read.
    for (int32_t i = 0; i < geo->numTexCoordSets; ++i)
      if (!qzsg_SgStreamReadInt32(s, qz_g2h(geo->texCoords[i]), 8 * v)) return fail(geo);
    if (geo->numTriangles > 0) {
      const uint32_t bytes = 8 * static_cast<uint32_t>(geo->numTriangles);
      if (qzsg_SgStreamRead(s, qz_g2h(geo->triangles), bytes) != bytes) return fail(geo);
      swap_halves(qz_guest_ptr<uint32_t>(geo->triangles), bytes / 4);
      // Mend: every vertex index must name a vertex of the geometry.
      const SgpTriangle* tri = sg_geometry_triangles(geo);
      for (int32_t i = 0; i < geo->numTriangles; ++i)
        for (uint16_t index : tri[i].vertIndex)
          if (index >= v) return refuse(geo);
    }
  }
  for (int32_t i = 0; i < geo->numMorphTargets; ++i) {
    SgpMorphTarget* t = sg_geometry_morph_target(geo, i);
    TargetRecord r;
    if (!qzsg_SgStreamReadInt32(s, &r, sizeof r)) return fail(geo);
    t->boundingSphere = r.sphere;
    // Mend: a target may announce only the arrays the geometry holds (none without vertices,
    // for a native geometry, or normals without the normals flag).
    if (v > 0 && ((r.hasVerts && !t->verts) || (r.hasNormals && !t->normals))) return refuse(geo);
    if (v == 0) continue;
    if (r.hasVerts && r.hasNormals) {
      if (!qzsg_SgStreamReadReal(s, qz_g2h(t->verts), 24 * v)) return fail(geo);
      continue;
    }
    if (r.hasVerts && !qzsg_SgStreamReadReal(s, qz_g2h(t->verts), 12 * v)) return fail(geo);
    if (r.hasNormals && !qzsg_SgStreamReadReal(s, qz_g2h(t->normals), 12 * v)) return fail(geo);
  }
  if (!qzsg_SgStreamFindChunk(s, kSgChunkMaterialList, nullptr, &version)) return fail(geo);
  if (!version_ok(version)) {
    qzsg_SgpGeometryDestroy(geo);
    sg_error(kSgWorldErrorPlugin, kSgErrBadVersion);
    return nullptr;
  }
  if (!qzsg__sgpMaterialListStreamRead(s, &geo->matList)) return fail(geo);
  // Mend: every triangle must name a material of the list (or none while the list is empty).
  if (const SgpTriangle* tri = sg_geometry_triangles(geo); tri && v > 0)
    for (int32_t i = 0; i < geo->numTriangles; ++i)
      if (geo->matList.count > 0 ? tri[i].matIndex >= geo->matList.count : tri[i].matIndex != kSgNoMaterial)
        return refuse(geo);
  if (!qzsg__sgPluginRegistryReadDataChunks(sg_geometry_registry(), s, geo)) return fail(geo);
  if (!qzsg_SgpGeometryUnlock(geo)) return fail(geo);
  return geo;
}

const SgpGeometry* qzsg_SgpGeometryStreamWrite(const SgpGeometry* geo, SgStream* s) {
  const uint32_t structSize = static_cast<uint32_t>(qzsg_func_003c2bd0(geo));
  if (!qzsg__sgStreamWriteVersionedChunkHeader(s, kSgChunkGeometry,
                                               static_cast<uint32_t>(qzsg_SgpGeometryStreamGetSize(geo)),
                                               kSgLibraryVersion, kSgLibraryBuild) ||
      !qzsg__sgStreamWriteVersionedChunkHeader(s, kSgChunkStruct, structSize, kSgLibraryVersion, kSgLibraryBuild))
    return nullptr;
  const SgpGeometryChunkInfo h{geo->flags | ((static_cast<uint32_t>(geo->numTexCoordSets) & 0xFF) << 16),
                               geo->numTriangles, geo->numVertices, geo->numMorphTargets};
  if (!qzsg_SgStreamWriteInt32(s, &h, sizeof h)) return nullptr;
  const bool native = geo->flags & kSgGeometryNative;
  const uint32_t v = static_cast<uint32_t>(geo->numVertices);
  if (!native && v > 0) {
    if ((geo->flags & kSgGeometryPrelit) && !qzsg_SgStreamWrite(s, qz_g2h(geo->preLitLum), 4 * v)) return nullptr;
    for (int32_t i = 0; i < geo->numTexCoordSets; ++i)
      if (!qzsg_SgStreamWriteReal(s, qz_g2h(geo->texCoords[i]), 8 * v)) return nullptr;
    const SgpTriangle* tri = sg_geometry_triangles(const_cast<SgpGeometry*>(geo));
    for (int32_t i = 0; tri && i < geo->numTriangles; ++i) {
      const uint32_t words[2] = {uint32_t{tri[i].vertIndex[0]} << 16 | tri[i].vertIndex[1],
                                 uint32_t{tri[i].vertIndex[2]} << 16 | tri[i].matIndex};
      if (!qzsg_SgStreamWriteInt32(s, words, sizeof words)) return nullptr;
    }
  }
  for (int32_t i = 0; i < geo->numMorphTargets; ++i) {
    const SgpMorphTarget* t = sg_geometry_morph_target(const_cast<SgpGeometry*>(geo), i);
    const TargetRecord r{t->boundingSphere, !native && t->verts ? 1 : 0, !native && t->normals ? 1 : 0};
    if (!qzsg_SgStreamWriteInt32(s, &r, sizeof r)) return nullptr;
    if (r.hasVerts && !qzsg_SgStreamWriteReal(s, qz_g2h(t->verts), 12 * v)) return nullptr;
    if (r.hasNormals && !qzsg_SgStreamWriteReal(s, qz_g2h(t->normals), 12 * v)) return nullptr;
  }
  if (!qzsg__sgpMaterialListStreamWrite(&geo->matList, s) ||
      !qzsg__sgPluginRegistryWriteDataChunks(sg_geometry_registry(), s, geo))
    return nullptr;
  return geo;
}

SgpGeometryChunkInfo* qzsg__sgpGeometryChunkInfoRead(SgStream* s, SgpGeometryChunkInfo* info, int32_t* bytesRead) {
  uint32_t length = 0;
  if (!qzsg_SgStreamFindChunk(s, kSgChunkStruct, &length, nullptr)) return nullptr;
  *info = SgpGeometryChunkInfo{};
  // Mend: a struct shorter than its 16-byte header is refused rather than read past its end.
  if (length < kStructHeader) {
    sg_error(kSgWorldErrorPlugin, kSgErrRead);
    return nullptr;
  }
  // Mend: so is one longer than the stream.
  if (!sg_stream_struct_fits(s, length, kSgWorldErrorPlugin)) return nullptr;
  if (qzsg_SgStreamRead(s, info, sizeof *info) != sizeof *info) return nullptr;
  if (length > kStructHeader && !qzsg_SgStreamSkip(s, length - kStructHeader)) return nullptr;
  *bytesRead = static_cast<int32_t>(length + kSgChunkHeaderSize);
  return info;
}
