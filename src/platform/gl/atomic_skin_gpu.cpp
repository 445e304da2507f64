// GPU skinning of atomics: the bone palette computed on the CPU and bound as the std140 block
// QZBones (from the streaming ring or one of eight uniform buffers, reused while the pose is the
// same), and per cache entry a 64-byte-a-vertex buffer of bind pose, bone indices and weights,
// uploaded again only when its sources change.
#include <cstdlib>
#include <cstring>

#include "platform/gl/atomic.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/vertex_ring.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_geometry.h"

namespace {

constexpr int kPaletteSlots = 8;
// 256 bones of 16 floats each: 16384 bytes, the size of sGpuBones and of each slot's host copy.
constexpr size_t kPaletteBytes = 256 * 64;

// `host` mirrors the first `size` bytes uploaded to `buffer`, so a repeated pose is found by
// comparing memory on the CPU. `stamp` orders the slots by last use.
struct QzglPaletteSlot {
  GLuint buffer;
  float* host;
  size_t size;
  uint64_t stamp;
};
// Here the data lives in the ring, so `offset` means something only while the ring's generation
// equals the stored one.
struct QzglRingPaletteSlot {
  float* host;
  size_t size;
  uint64_t stamp;
  int64_t offset;
  uint64_t generation;
};

QzglPaletteSlot sPalette[kPaletteSlots];
QzglRingPaletteSlot sRingPalette[kPaletteSlots];
uint64_t sPaletteClock = 0;
// Together these three remember what uniform binding point 0 holds, to skip repeated binds. Values
// 0 to 7 name a slot of sPalette and -1 means nothing is known. Code that binds point 0 elsewhere
// would make them stale.
int sBoundSlot = -1;  // -2: a ring range is bound
int64_t sBoundRingOffset = -1;
size_t sBoundRingSize = 0;

int sGpuSwitch = -1;
int sGpuDraws = 0;
alignas(16) float sGpuBones[256 * 16];
uint8_t* sVerts = nullptr;
size_t sVertsBytes = 0;

// The 64-byte skinned vertex.
struct QzglSkinVertex {
  float pos[3];
  float nrm[3];
  float uv[2];
  uint8_t col[4];
  float uv2[2];
  uint8_t bone[4];
  float weight[4];
};
// skin_attribs spells these offsets out as plain numbers, so a change to the struct must be made
// there too.
static_assert(sizeof(QzglSkinVertex) == 64 && offsetof(QzglSkinVertex, bone) == 44 &&
              offsetof(QzglSkinVertex, weight) == 48);

// Needs the target VAO and vertex buffer bound already. Colour bytes are normalised to 0..1, while
// bone bytes are not, so bone 7 reaches the shader as 7.0.
void skin_attribs() {
  const struct {
    GLint size;
    GLenum type;
    GLboolean norm;
    size_t offset;
  } a[7] = {{3, GL_FLOAT, GL_FALSE, 0},  {3, GL_FLOAT, GL_FALSE, 12},         {2, GL_FLOAT, GL_FALSE, 24},
            {4, GL_UNSIGNED_BYTE, GL_TRUE, 32}, {2, GL_FLOAT, GL_FALSE, 36}, {4, GL_UNSIGNED_BYTE, GL_FALSE, 44},
            {4, GL_FLOAT, GL_FALSE, 48}};
  for (GLuint i = 0; i < 7; ++i)
    qzgl_glVertexAttribPointer(i, a[i].size, a[i].type, a[i].norm, GLsizei(sizeof(QzglSkinVertex)),
                               reinterpret_cast<const void*>(a[i].offset));
}

// The switch is read once, but the entry points and the shader program's state are tested on each
// call, so a program failure turns this road off even after it has been in use.
bool gpu_skin_on() {
  if (sGpuSwitch < 0) sGpuSwitch = qzgl_gl_feature("QZPC_GPU_SKIN");
  return sGpuSwitch && qzgl_glBindBufferRange && qzgl_glBindBufferBase && !qzgl_atomic_skin_program_failed();
}

// The slot to take when none holds the palette: an empty one, else the least recently used.
template <class Slot, class Empty>
int take_slot(Slot (&slots)[kPaletteSlots], Empty empty) {
  int lru = 0;
  for (int i = 0; i < kPaletteSlots; ++i) {
    if (empty(slots[i])) return i;
    if (slots[i].stamp < slots[lru].stamp) lru = i;
  }
  return lru;
}

// Looks for a live slot with the same pose, else copies sGpuBones into the ring and records it.
// Only the usable bones are compared, since entries past them can be left over from another model:
// 40 bones compare 2560 bytes. The slot's size must still cover `bytes`, or the bound range would
// run past its upload.
bool skin_palette_bind_ring(int32_t usable, size_t bytes) {
  const uint64_t gen = qzgl_ring_generation();
  const size_t same = size_t(usable) * 64;
  int slot = -1;
  for (int i = 0; i < kPaletteSlots && slot < 0; ++i) {
    const QzglRingPaletteSlot& s = sRingPalette[i];
    if (s.host && s.generation == gen && s.size >= bytes && std::memcmp(s.host, sGpuBones, same) == 0) slot = i;
  }
  if (slot < 0) {
    slot = take_slot(sRingPalette, [gen](const QzglRingPaletteSlot& s) { return !s.host || s.generation != gen; });
    QzglRingPaletteSlot& s = sRingPalette[slot];
    if (!s.host && !(s.host = static_cast<float*>(std::malloc(kPaletteBytes)))) return false;
    // glBindBufferRange accepts only offsets that are multiples of the driver's uniform alignment,
    // hence the aligned put.
    const int64_t offset = qzgl_ring_put_aligned(sGpuBones, bytes, 256);
    if (offset < 0) return false;
    // Recorded only after the put succeeds, so a failure leaves the slot describing its earlier
    // data.
    std::memcpy(s.host, sGpuBones, bytes);
    s.size = bytes;
    s.offset = offset;
    s.generation = gen;
  }
  QzglRingPaletteSlot& s = sRingPalette[slot];
  s.stamp = ++sPaletteClock;
  // The size is compared too, because the same offset can be wanted with a different range length.
  if (!(sBoundSlot == -2 && sBoundRingOffset == s.offset && sBoundRingSize == bytes)) {
    qzgl_glBindBufferRange(GL_UNIFORM_BUFFER, 0, qzgl_ring_buffer(), GLintptr(s.offset), GLsizeiptr(bytes));
    sBoundSlot = -2;
    sBoundRingOffset = s.offset;
    sBoundRingSize = bytes;
  }
  return true;
}

}  // namespace

// Tries the ring first, and falls back to the slots' own uniform buffers if the ring is unusable
// or the put fails. sGpuBones must already hold the palette.
int skin_palette_bind(int32_t usable, size_t bytes) {
  if (qzgl_ring_usable() && skin_palette_bind_ring(usable, bytes)) return 1;
  const size_t same = size_t(usable) * 64;
  int slot = -1;
  for (int i = 0; i < kPaletteSlots && slot < 0; ++i) {
    const QzglPaletteSlot& s = sPalette[i];
    if (s.buffer && s.host && s.size >= bytes && std::memcmp(s.host, sGpuBones, same) == 0) slot = i;
  }
  if (slot < 0) {
    slot = take_slot(sPalette, [](const QzglPaletteSlot& s) { return s.buffer == 0; });
    QzglPaletteSlot& s = sPalette[slot];
    if (!s.host && !(s.host = static_cast<float*>(std::malloc(kPaletteBytes)))) return 0;
    if (!s.buffer) qzgl_glGenBuffers(1, &s.buffer);
    qzgl_glBindBuffer(GL_UNIFORM_BUFFER, s.buffer);
    qzgl_glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(bytes), sGpuBones, GL_STREAM_DRAW);
    std::memcpy(s.host, sGpuBones, bytes);
    s.size = bytes;
  }
  sPalette[slot].stamp = ++sPaletteClock;
  // A slot refilled while bound needs no new bind: glBindBufferBase attaches the buffer object,
  // and glBufferData keeps that object.
  if (sBoundSlot != slot) {
    qzgl_glBindBufferBase(GL_UNIFORM_BUFFER, 0, sPalette[slot].buffer);
    sBoundSlot = slot;
  }
  return 1;
}

// Valid until the next skin_gpu_prepare gets as far as computing its bones, which overwrites the
// array.
const float* qzgl_skin_gpu_palette() { return sGpuBones; }

// Prepares a draw whose vertices are posed in the shader: palette, vertex buffer, bounds, then the
// bindings. The returns of 0 all come before the GL calls made here.
int skin_gpu_prepare(QzglAtomicEntry* entry, SgpGeometry* geometry, const void* morph_target, const void* skin,
                     const void* hierarchy) {
  if (!gpu_skin_on() || !qzgl_atomic_vao_on()) return 0;
  const QzglSkinInputs in = qzgl_skin_inputs(geometry, morph_target, skin, hierarchy);
  if (!in.ok || in.vertices != entry->vertex_count || !qzgl_skin_fast_on()) return 0;
  // Not capped at 256, unlike in.usable: 300 bones give bucket 4 with 256 usable.
  const int32_t n = in.bones < in.nodes ? in.bones : in.nodes;
  const int bucket = qzgl_skin_bucket(n);
  qzgl_skin_bones(in.skin_to_bone, in.node_matrices, in.usable, sGpuBones);

  QzglGeometryView view;
  view_of_geometry(&view, geometry, morph_target);
  bool rebuilt = false;
  const QzglSkinStatic* st = qzgl_skin_static(entry, view, &rebuilt);
  if (!st) return 0;

  const size_t nv = size_t(in.vertices);
  // 44 bytes a vertex follow the record: positions at 0, normals at 12n, weights at 24n, bone
  // indices at 40n. The block is allocated once, and the vertex count check above keeps later
  // calls within it.
  const size_t copy_bytes = nv * (12 + 12 + 16 + 4);
  auto* rec = static_cast<QzglSkinRecord*>(entry->skin);
  if (!rec) {
    rec = static_cast<QzglSkinRecord*>(std::calloc(1, sizeof(QzglSkinRecord) + copy_bytes));
    if (!rec) return 0;
    entry->skin = rec;
  }
  uint8_t* copy = reinterpret_cast<uint8_t*>(rec + 1);
  const int normals_present = in.normals != nullptr;
  // `rebuilt` counts because uv and colour share this buffer with the bind pose. These cheap tests
  // come first, so the byte comparison runs only over a copy of matching size.
  bool reuse = rec->vbo && rec->has_copy && rec->vertex_count == in.vertices &&
               rec->normals_present == normals_present && !rebuilt;
  if (reuse) {
    reuse = std::memcmp(copy, in.positions, nv * 12) == 0 &&
            (!in.normals || std::memcmp(copy + nv * 12, in.normals, nv * 12) == 0) &&
            std::memcmp(copy + nv * 24, in.weights, nv * 16) == 0 &&
            std::memcmp(copy + nv * 40, in.bone_indices, nv * 4) == 0;
  }
  if (!reuse) {
    const size_t bytes = nv * sizeof(QzglSkinVertex);
    if (sVertsBytes < bytes) {
      void* p = std::realloc(sVerts, bytes);
      if (!p) return 0;
      sVerts = static_cast<uint8_t*>(p);
      sVertsBytes = bytes;
    }
    auto* out = reinterpret_cast<QzglSkinVertex*>(sVerts);
    const QzglSkinStaticVertex* sv = qzgl_skin_static_vertices(st);
    for (size_t i = 0; i < nv; ++i) {
      QzglSkinVertex& o = out[i];
      std::memcpy(o.pos, in.positions + 3 * i, 12);
      if (in.normals) std::memcpy(o.nrm, in.normals + 3 * i, 12);
      else o.nrm[0] = o.nrm[1] = o.nrm[2] = 0;
      std::memcpy(o.uv, sv[i].uv, 8);
      std::memcpy(o.col, sv[i].col, 4);
      std::memcpy(o.uv2, sv[i].uv2, 8);
      // Copies the packed word as it is; its lowest byte lands in bone[0], which pairs with
      // weight[0].
      std::memcpy(o.bone, &in.bone_indices[i], 4);
      // Weights are filtered as on the CPU road, while the copy kept for comparison below stays
      // raw like its source.
      for (int k = 0; k < 4; ++k) o.weight[k] = qzgl_skin_weight(in.weights[4 * i + k]);
    }
    if (rec->vbo) {
      qzgl_glBindBuffer(GL_ARRAY_BUFFER, rec->vbo);
      qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), out, GL_STATIC_DRAW);
    } else {
      qzgl_glGenBuffers(1, &rec->vbo);
      // First use: the VAO is bound before the index buffer, because the element array binding
      // belongs to the VAO. Later uploads replace only the data and leave these attributes
      // standing.
      rec->vao = qzgl_cache_take_skin_vao();
      qzgl_glBindVertexArray(rec->vao);
      qzgl_glBindBuffer(GL_ARRAY_BUFFER, rec->vbo);
      qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, entry->ibo);
      for (GLuint i = 0; i < 7; ++i) qzgl_glEnableVertexAttribArray(i);
      qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), out, GL_STATIC_DRAW);
      skin_attribs();
    }
    std::memcpy(copy, in.positions, nv * 12);
    if (in.normals) std::memcpy(copy + nv * 12, in.normals, nv * 12);
    std::memcpy(copy + nv * 24, in.weights, nv * 16);
    std::memcpy(copy + nv * 40, in.bone_indices, nv * 4);
    rec->has_copy = 1;
    rec->vertex_count = in.vertices;
    rec->normals_present = normals_present;
    // in.usable is at least 1 here, so 0 never matches it and the bone boxes are rebuilt from the
    // new data.
    rec->box_bones = 0;
  }

  entry->model_alpha[0] = st->alpha[0], entry->model_alpha[1] = st->alpha[1];
  entry->skin_box_valid = 0;
  if (sSkinBoundsWanted) {
    // The boxes depend on the bind data and the usable count, not on the pose, so an animated
    // model reuses them from frame to frame.
    if (rec->box_bones != in.usable) {
      qzgl_skin_bind_boxes(&rec->boxes, in.positions, in.weights, in.bone_indices, in.usable, in.vertices);
      rec->box_bones = in.usable;
    }
    if (qzgl_skin_posed_bounds(&rec->boxes, sGpuBones, in.usable, entry->skin_box_min, entry->skin_box_max)) {
      entry->skin_box_valid = 1;
      if (qzgl_skin_diag_on())
        skin_bounds_diag(in.positions, in.weights, in.bone_indices, sGpuBones, in.usable, in.vertices,
                         entry->skin_box_min, entry->skin_box_max);
    }
  }
  // Binds the bucket's full array size rather than just the usable bones.
  skin_palette_bind(in.usable, size_t(kSkinBucketBones[bucket]) * 64);
  qzgl_glBindVertexArray(rec->vao);
  sSkinBucket = bucket;
  d_usable_bones() = float(in.usable);
  ++sGpuDraws;
  return 1;
}

// Overrides the feature switch for tests; the other conditions in gpu_skin_on still apply.
int qzgl_atomic_test_gpu_skin(int on) {
  sGpuSwitch = on != 0;
  return sGpuSwitch;
}

int qzgl_atomic_test_gpu_skin_draws() { return sGpuDraws; }

// The buffer names ended with the context, so they are dropped without GL calls and only the host
// copies are freed. Zeroed slots read as empty, and the next palette creates new buffers.
void qzgl_skin_context_lost() {
  for (QzglPaletteSlot& s : sPalette) std::free(s.host);
  for (QzglRingPaletteSlot& s : sRingPalette) std::free(s.host);
  std::memset(sPalette, 0, sizeof sPalette);
  std::memset(sRingPalette, 0, sizeof sRingPalette);
  sBoundSlot = -1;
  sBoundRingOffset = -1;
  sBoundRingSize = 0;
}

QZ_HOSTFN(qzgl_atomic_test_gpu_skin, "ii");
QZ_HOSTFN(qzgl_atomic_test_gpu_skin_draws, "i");
