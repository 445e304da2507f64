// The atomic instancing cache: one GL copy (44-byte vertices, 32-bit indices grouped by material
// bucket) per geometry or world sector in a 512-slot ring, found by a hash of its source arrays
// and rebuilt when the engine locks the geometry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/atomic.h"
#include "platform/gl/gl_api.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sg/sg_world.h"

namespace {

// Turns a geometry or world sector into vertex and index buffers once and hands the same entry
// back on later draws. A view function first flattens the object into one view, with host pointers
// for reading and guest addresses for the key. qzgl_cache_find_or_build then walks a hash chain
// and, on a miss, empties the next ring slot and builds there. The ring, the chain heads and two
// pools of vertex array names are shared state; a slot must leave its chain before its keys are
// cleared, since hashing those keys is how the chain is found.
QzglAtomicEntry sCache[kQzglCacheSlots];
int sCacheNext = 0;
// Heads and hash_next links hold slot + 1, so that 0 can end a chain; slot 4 is stored as 5.
uint16_t sCacheHash[kQzglCacheHashHeads];
std::vector<uint32_t> sVaoPool, sGVaoPool;

template <class T>
const T* host(GuestAddress a) {
  return a ? static_cast<const T*>(qz_g2h(a)) : nullptr;
}

const SgpMesh* first_mesh(const SgpMeshHeader* h) {
  return reinterpret_cast<const SgpMesh*>(reinterpret_cast<const uint8_t*>(h) + sizeof(SgpMeshHeader) +
                                          h->firstMeshOffset);
}

uint32_t hash_of(GuestAddress positions, GuestAddress triangle_source, int32_t vertex_count) {
  const uint64_t h = (uint64_t(positions) * 0x379B97F4A7C15ull) ^ (uint64_t(triangle_source) * 0x2AE3D27D4EB4Full) ^
                     (uint64_t(uint32_t(vertex_count)) * 0x267B19E3779F9ull);
  // The head is taken from bit 40 up, where the multiplications have mixed in the lower address
  // bits. The mask reaches every head only while their count is a power of two.
  return uint32_t(h >> 40) & (kQzglCacheHashHeads - 1);
}

bool entry_matches(const QzglAtomicEntry& e, const QzglGeometryView& v) {
  // The lock flags are part of the key. A built entry is stamped 0, so while the engine's flags
  // are nonzero nothing matches and the geometry is built again.
  return e.valid && e.positions == v.key_positions && e.normals == v.key_normals && e.prelit == v.key_prelit &&
         e.uv0 == v.key_uv0 && e.uv1 == v.key_uv1 && e.triangle_source == v.triangle_source &&
         e.vertex_count == v.vertex_count && e.triangle_count == v.triangle_count &&
         e.bucket_count == v.bucket_count && e.object == v.object && e.serial == v.serial &&
         e.lock_stamp == v.lock_flags;
}

void unlink(int slot) {
  QzglAtomicEntry& e = sCache[slot];
  // The entry must still hold the keys it was linked under. Walking by the address of each link
  // lets a head and a middle link be patched the same way.
  uint16_t* link = &sCacheHash[hash_of(e.positions, e.triangle_source, e.vertex_count)];
  while (*link) {
    if (*link == slot + 1) {
      *link = sCache[slot].hash_next;
      return;
    }
    link = &sCache[*link - 1].hash_next;
  }
}

// Frees an entry's host allocations and clears it (its GL names are the caller's business).
void entry_free(QzglAtomicEntry& e) {
  std::free(e.ranges);
  std::free(e.alpha);
  std::free(e.near_copy);
  std::free(e.skin);
  std::free(e.skin_static);
  e = QzglAtomicEntry{};
}

void evict(int slot) {
  QzglAtomicEntry& e = sCache[slot];
  if (!e.valid) return;
  unlink(slot);
  // The vertex array is kept for a later build, which points it at new buffers. The buffers are
  // deleted, and GL ignores a name of 0.
  if (e.vao && sVaoPool.size() < size_t(kQzglCacheSlots)) sVaoPool.push_back(e.vao);
  const GLuint buffers[2] = {e.vbo, e.ibo};
  qzgl_glDeleteBuffers(2, buffers);
  // The GPU skin record's buffer and vertex array (skinning fills the record; its first two
  // words are the buffer and the vertex array).
  if (e.skin) {
    const uint32_t* rec = static_cast<const uint32_t*>(e.skin);
    if (rec[0]) qzgl_glDeleteBuffers(1, &rec[0]);
    if (rec[1] && sGVaoPool.size() < size_t(kQzglCacheSlots)) sGVaoPool.push_back(rec[1]);
  }
  entry_free(e);
}

bool sNativeSaid = false;

// Mend: an object in the console's native form (its vertices only in the console's own packets,
// which this renderer does not read) draws nothing; the first one says so once, naming its file.
void say_native(GuestAddress object) {
  if (sNativeSaid) return;
  sNativeSaid = true;
  const char* file = sg_native_source(object);
  const std::string name = file && *file ? file : "a file whose name is not known";
  std::fprintf(stderr,
               "qzgl: %s: a model in the console's native geometry form, which this renderer does not draw; "
               "it draws nothing\n",
               name.c_str());
}

// For a sector with nothing to draw: whether its world is in the native form (asked only of
// sectors whose native data was read, so that the walk over the worlds stays rare).
bool native_sector(const SgpWorldSector* s) {
  const GuestAddress a = qz_h2g(const_cast<SgpWorldSector*>(s));
  if (sNativeSaid || !sg_native_source(a)) return false;
  const SgpWorld* w = qzsg_SgpWorldSectorGetWorld(s);
  if (w && (w->worldFlags & kSgpWorldNative)) return true;
  sg_native_forget(a);
  return false;
}

}  // namespace

void qzgl_native_said_reset_for_test() { sNativeSaid = false; }

void view_of_geometry(QzglGeometryView* view, SgpGeometry* g, const void* morph_target) {
  const auto* mt = static_cast<const SgpMorphTarget*>(morph_target);
  *view = QzglGeometryView{};
  view->vertex_count = g->numVertices;
  view->triangle_count = g->numTriangles;
  view->bucket_count = g->matList.count;
  view->triangle_source = g->triangles;
  view->prelit = host<uint8_t>(g->preLitLum);
  // A texture address counts only when numTexCoordSets covers it. Otherwise the pointer and the
  // key are both 0, so a leftover address cannot cause a miss.
  view->uv0 = g->numTexCoordSets > 0 ? host<float>(g->texCoords[0]) : nullptr;
  view->uv1 = g->numTexCoordSets > 1 ? host<float>(g->texCoords[1]) : nullptr;
  view->positions = host<float>(mt->verts);
  view->normals = host<float>(mt->normals);
  view->flags = g->flags;
  view->lock_flags = g->lockedSinceLastInst;
  // The address lets the cache clear the engine's own flags after a successful build; the copy
  // above is what the lookup compares.
  view->lock_flags_at = &g->lockedSinceLastInst;
  view->material_base = host<uint8_t>(g->matList.materials);
  view->material_stride = 4;
  view->material_offset = 0;
  view->object = qz_h2g(g);
  view->key_positions = mt->verts;
  view->key_normals = mt->normals;
  view->key_prelit = g->preLitLum;
  view->key_uv0 = view->uv0 ? g->texCoords[0] : 0;
  view->key_uv1 = view->uv1 ? g->texCoords[1] : 0;
}

bool view_of_sector(QzglGeometryView* view, SgpWorldSector* s) {
  *view = QzglGeometryView{};
  const auto* h = host<SgpMeshHeader>(s->mesh);
  if (!h || !s->numVertices || !s->vertices || !h->numMeshes) {
    if (native_sector(s)) say_native(qz_h2g(s));
    return false;
  }
  view->vertex_count = s->numVertices;
  view->triangle_count = s->numTriangles;
  view->bucket_count = h->numMeshes;
  view->triangle_source = s->mesh;
  view->mesh_header = h;
  view->prelit = host<uint8_t>(s->preLit);
  view->uv0 = host<float>(s->texCoords[0]);
  view->uv1 = host<float>(s->texCoords[1]);
  view->positions = host<float>(s->vertices);
  view->normals = host<float>(s->normals);
  // Each mesh is one bucket and holds its own material address, so the stride is the record's size
  // and the offset that of the material field.
  view->material_base = reinterpret_cast<const uint8_t*>(first_mesh(h));
  view->material_stride = sizeof(SgpMesh);
  view->material_offset = offsetof(SgpMesh, material);
  // Mend: sectors have no lock flags; the sector's address and the mesh header's serial number
  // keep a freed world's entries from matching a new world loaded at the same addresses.
  view->object = qz_h2g(s);
  view->serial = h->serialNum;
  view->key_positions = s->vertices;
  view->key_normals = s->normals;
  view->key_prelit = s->preLit;
  view->key_uv0 = s->texCoords[0];
  view->key_uv1 = s->texCoords[1];
  return true;
}

SgpMaterial* view_material(const QzglGeometryView& v, int32_t bucket) {
  // The extra bucket numbered bucket_count, which collects triangles with an unusable material
  // index, falls outside this range and gives null.
  if (bucket < 0 || bucket >= v.bucket_count || !v.material_base) return nullptr;
  GuestAddress m;
  std::memcpy(&m, v.material_base + size_t(bucket) * v.material_stride + v.material_offset, 4);
  return m ? qz_guest_ptr<SgpMaterial>(m) : nullptr;
}

// The cache runs this twice: with a null out it only counts, then it fills an array of that size.
// Both runs must skip the same triangles, or the count would not fit.
int32_t qzgl_view_triangles(const QzglGeometryView& v, QzglCacheTriangle* out) {
  int32_t n = 0;
  const uint32_t vc = uint32_t(v.vertex_count);
  if (v.mesh_header) {
    const auto* h = static_cast<const SgpMeshHeader*>(v.mesh_header);
    const bool strip = h->flags & 1, fan = !strip && (h->flags & 2);
    const SgpMesh* meshes = first_mesh(h);
    for (uint32_t m = 0; m < h->numMeshes; ++m) {
      const uint32_t count = meshes[m].numIndices;
      const uint16_t* idx = host<uint16_t>(meshes[m].indices);
      if (count < 3 || !idx) continue;
      const uint32_t step = strip || fan ? 1 : 3;
      // Strips and fans advance by one index, so 5 indices give up to 3 triangles. A plain list
      // advances by three, so 7 indices give at most 2 and the last index is unused.
      for (uint32_t i = 0; i + 2 < count; i += step) {
        uint32_t a = idx[i], b = idx[i + 1], c = idx[i + 2];
        if (fan) a = idx[0];
        // Every second strip triangle runs the other way round, and swapping two corners gives all
        // of them one winding: 0 1 2 3 becomes (0,1,2) and (1,3,2).
        if (strip && (i & 1)) std::swap(b, c);
        // Triangles with a repeated index have no area. The range test matters to the build, which
        // uses these values to index its vertex array.
        if (a == b || b == c || a == c || a >= vc || b >= vc || c >= vc) continue;
        if (out) out[n] = QzglCacheTriangle{{a, b, c}, m};
        ++n;
      }
    }
    return n;
  }
  const auto* tris = host<SgpTriangle>(v.triangle_source);
  if (!tris) return 0;
  for (int32_t t = 0; t < v.triangle_count; ++t) {
    const SgpTriangle& tr = tris[t];
    if (tr.vertIndex[0] >= vc || tr.vertIndex[1] >= vc || tr.vertIndex[2] >= vc) continue;
    const int32_t m = int16_t(tr.matIndex);
    // The index is read as signed, so 0xFFFF is -1. With 3 materials, -1 and 7 both go to bucket
    // 3, one past the last material.
    const uint32_t bucket = m < 0 || m > v.bucket_count ? uint32_t(v.bucket_count) : uint32_t(m);
    if (out) out[n] = QzglCacheTriangle{{tr.vertIndex[0], tr.vertIndex[1], tr.vertIndex[2]}, bucket};
    ++n;
  }
  return n;
}

void qzgl_view_colour(const QzglGeometryView& v, int32_t i, uint8_t out[4]) {
  // With both bits of 0x30 set and normals present, the prelit colour is passed on unscaled, or
  // black with alpha 255 when there is none.
  const bool lit = (v.flags & 0x30) == 0x30 && v.normals;
  if (lit) {
    if (v.prelit) std::memcpy(out, v.prelit + 4 * i, 4);
    else out[0] = out[1] = out[2] = 0, out[3] = 255;
  } else if (v.prelit) {
    // The console's colour range: 128 is full intensity.
    for (int c = 0; c < 3; ++c) {
      // 64 gives (64 * 255 + 64) >> 7 = 128, 128 gives 255, and 255 gives 508, which is clamped.
      // Alpha is copied below without this scaling.
      const uint32_t x = (uint32_t(v.prelit[4 * i + c]) * 255 + 64) >> 7;
      out[c] = uint8_t(x > 255 ? 255 : x);
    }
    out[3] = v.prelit[4 * i + 3];
  } else {
    std::memset(out, 255, 4);
  }
}

void qzgl_view_vertices(const QzglGeometryView& v, QzglAtomicVertex* out) {
  for (int32_t i = 0; i < v.vertex_count; ++i) {
    QzglAtomicVertex& o = out[i];
    o = QzglAtomicVertex{};
    std::memcpy(o.pos, v.positions + 3 * i, 12);
    if (v.normals) std::memcpy(o.nrm, v.normals + 3 * i, 12);
    if (v.uv0) std::memcpy(o.uv, v.uv0 + 2 * i, 8);
    // Without a second set the first is repeated, so uv has to be filled before this line.
    std::memcpy(o.uv2, v.uv1 ? v.uv1 + 2 * i : o.uv, 8);
    qzgl_view_colour(v, i, o.col);
  }
}

// A counting sort that keeps the triangles' order inside each bucket. Three triangles in buckets
// 1, 0, 1 give counts 3 and 6 and starts 0 and 3, and their indices land at 3, 0 and 6. Each
// bucket number must be below buckets.
void qzgl_group_by_bucket(const QzglCacheTriangle* triangles, int32_t count, size_t buckets, QzglBucketRange* ranges,
                          uint32_t* indices) {
  for (size_t b = 0; b < buckets; ++b) ranges[b] = QzglBucketRange{0, 0};
  for (int32_t t = 0; t < count; ++t) ranges[triangles[t].bucket].count += 3;
  std::vector<uint32_t> cursor(buckets);
  uint32_t first = 0;
  for (size_t b = 0; b < buckets; ++b) {
    ranges[b].first = cursor[b] = first;
    first += ranges[b].count;
  }
  for (int32_t t = 0; t < count; ++t)
    for (uint32_t k : triangles[t].v) indices[cursor[triangles[t].bucket]++] = k;
}

uint32_t qzgl_cache_hash(const QzglGeometryView& v) {
  return hash_of(v.key_positions, v.triangle_source, v.vertex_count);
}

// The vertex buffer must already be bound, because GL records the current GL_ARRAY_BUFFER with
// each pointer. The second texture set starts at byte 36 and takes 8, which ends the vertex at 44.
void entry_attribs_at(size_t base) {
  const struct {
    GLint size;
    GLenum type;
    GLboolean norm;
    size_t offset;
  } a[5] = {{3, GL_FLOAT, GL_FALSE, 0}, {3, GL_FLOAT, GL_FALSE, 12}, {2, GL_FLOAT, GL_FALSE, 24},
            {4, GL_UNSIGNED_BYTE, GL_TRUE, 32}, {2, GL_FLOAT, GL_FALSE, 36}};
  for (GLuint i = 0; i < 5; ++i)
    qzgl_glVertexAttribPointer(i, a[i].size, a[i].type, a[i].norm, GLsizei(sizeof(QzglAtomicVertex)),
                               reinterpret_cast<const void*>(base + a[i].offset));
}
void entry_attribs() { entry_attribs_at(0); }

// A hit does not move the entry in the ring, so slots are reused in build order however often they
// are drawn. Null means the view could not be built. A returned entry lasts until the ring comes
// round to its slot.
QzglAtomicEntry* qzgl_cache_find_or_build(const QzglGeometryView& v) {
  const uint32_t head = qzgl_cache_hash(v);
  for (uint16_t s = sCacheHash[head]; s; s = sCache[s - 1].hash_next)
    if (entry_matches(sCache[s - 1], v)) return &sCache[s - 1];

  const int slot = sCacheNext;
  sCacheNext = (sCacheNext + 1) % kQzglCacheSlots;
  // The slot is emptied before the view is checked, so a rejected view also uses up a turn of the
  // ring.
  evict(slot);
  if (v.vertex_count <= 0 || v.bucket_count > kQzglMaxBuckets || v.bucket_count < 0 || !v.positions) {
    if (!v.mesh_header && (v.flags & kSgGeometryNative)) say_native(v.object);
    return nullptr;
  }

  // Mend: sized by the triangles the rebuild gives, not the view's count (a sector's strips and
  // fans give more triangles than its polygon count).
  const int32_t tcount = qzgl_view_triangles(v, nullptr);
  std::vector<QzglCacheTriangle> tris(size_t(tcount) + 1);
  qzgl_view_triangles(v, tris.data());
  std::vector<QzglAtomicVertex> verts(size_t(v.vertex_count));
  qzgl_view_vertices(v, verts.data());

  QzglAtomicEntry& e = sCache[slot];
  const size_t buckets = size_t(v.bucket_count) + 1;
  e.ranges = static_cast<QzglBucketRange*>(std::calloc(buckets, sizeof(QzglBucketRange)));
  e.alpha = static_cast<uint8_t(*)[2]>(std::malloc(buckets * 2));
  // malloc(0) may return null, which the check below would take for a failure; the 4 spare bytes
  // prevent that when there are no triangles.
  uint32_t* indices = static_cast<uint32_t*>(std::malloc(size_t(tcount) * 12 + 4));
  if (!e.ranges || !e.alpha || !indices) {
    std::free(indices);
    entry_free(e);
    return nullptr;
  }
  // A minimum above the maximum marks a bucket that no vertex has touched; qzgl_passcull answers
  // such a range with both passes.
  for (size_t b = 0; b < buckets; ++b) e.alpha[b][0] = 255, e.alpha[b][1] = 0;
  for (int c = 0; c < 3; ++c) e.box_min[c] = 1e30f, e.box_max[c] = -1e30f;
  for (const QzglAtomicVertex& p : verts)
    for (int c = 0; c < 3; ++c) {
      if (p.pos[c] < e.box_min[c]) e.box_min[c] = p.pos[c];
      if (p.pos[c] > e.box_max[c]) e.box_max[c] = p.pos[c];
    }
  for (int32_t t = 0; t < tcount; ++t) {
    const QzglCacheTriangle& tr = tris[size_t(t)];
    for (uint32_t k : tr.v) {
      const uint8_t a = verts[k].col[3];
      if (a < e.alpha[tr.bucket][0]) e.alpha[tr.bucket][0] = a;
      if (a > e.alpha[tr.bucket][1]) e.alpha[tr.bucket][1] = a;
    }
  }
  qzgl_group_by_bucket(tris.data(), tcount, buckets, e.ranges, indices);

  if (qzgl_atomic_vao_on()) {
    if (!sVaoPool.empty()) {
      e.vao = sVaoPool.back();
      sVaoPool.pop_back();
    } else {
      qzgl_glGenVertexArrays(1, &e.vao);
    }
    // This comes before the index buffer is bound, because GL keeps the GL_ELEMENT_ARRAY_BUFFER
    // binding in the current vertex array.
    qzgl_glBindVertexArray(e.vao);
  }
  qzgl_glGenBuffers(1, &e.vbo);
  qzgl_glGenBuffers(1, &e.ibo);
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, e.vbo);
  qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(QzglAtomicVertex)), verts.data(),
                    GL_STATIC_DRAW);
  qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.ibo);
  qzgl_glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(tcount) * 12 + 4), indices, GL_STATIC_DRAW);
  std::free(indices);
  if (e.vao) {
    for (GLuint i = 0; i < 5; ++i) qzgl_glEnableVertexAttribArray(i);
    entry_attribs();
  }

  e.valid = 1;
  // The stamp is 0 rather than v.lock_flags, to match the engine's flags once they are cleared
  // below.
  e.lock_stamp = 0;
  e.positions = v.key_positions;
  e.normals = v.key_normals;
  e.prelit = v.key_prelit;
  e.uv0 = v.key_uv0;
  e.uv1 = v.key_uv1;
  e.triangle_source = v.triangle_source;
  e.vertex_count = v.vertex_count;
  e.triangle_count = v.triangle_count;
  e.bucket_count = v.bucket_count;
  e.object = v.object;
  e.serial = v.serial;
  // Linking at the head matters. After a lock the outdated entry can remain in the chain with the
  // same keys and match again once the flags are 0, so the newer one has to be met first.
  e.hash_next = sCacheHash[head];
  sCacheHash[head] = uint16_t(slot + 1);
  if (v.lock_flags_at) *v.lock_flags_at = 0;
  return &e;
}

QzglAtomicEntry* qzgl_cache_slots() { return sCache; }
int qzgl_cache_next() { return sCacheNext; }
int qzgl_cache_vao_pool_size() { return int(sVaoPool.size()); }
// The name comes back to this pool only if it stands in the second word of the entry's skin record
// when evict runs.
uint32_t qzgl_cache_take_skin_vao() {
  GLuint vao = 0;
  if (!sGVaoPool.empty()) {
    vao = sGVaoPool.back();
    sGVaoPool.pop_back();
  } else {
    qzgl_glGenVertexArrays(1, &vao);
  }
  return vao;
}

// The GL names went with their context, so none is deleted here. The pools are emptied too, since
// an old name could mean another object in a new context.
void qzgl_cache_context_lost() {
  for (QzglAtomicEntry& e : sCache) entry_free(e);
  sCacheNext = 0;
  std::memset(sCacheHash, 0, sizeof sCacheHash);
  sVaoPool.clear();
  sGVaoPool.clear();
}
