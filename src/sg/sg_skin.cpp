// The skin plug-in: skin records on geometries, hierarchies on atomics, the stream forms, the skin
// types and their pipelines, and the bone-matrix palette (see sg_skin.h).
#include "sg/sg_skin.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_geometry.h"
#include "sg/sg_hanim.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "sg/sg_pds_lookup.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_subchunk.h"

namespace {

// Both bounds are inclusive: native_read refuses a structure chunk whose version lies outside
// them.
constexpr uint32_t kNativeVersionLow = 0x35000, kNativeVersionHigh = 0x37002;
constexpr uint32_t kNativePlatform = 4;
// A byte count, in spite of the name: the split data opens with three 32-bit words, the bone
// limit, the mesh count and the run count.
constexpr uint32_t kSplitWords = 12;
constexpr uint32_t kMaxBones = 255;  // the streams carry B in a byte

uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
GuestAddress self_of(const void* object) { return qz_h2g(object); }
SkinRecord* rec(GuestAddress skin) { return qz_guest_ptr<SkinRecord>(skin); }
SgpGeometry* geo(GuestAddress geometry) { return qz_guest_ptr<SgpGeometry>(geometry); }
bool native(GuestAddress geometry) { return (geo(geometry)->flags & kSgGeometryNative) != 0; }
uint32_t vertices_of(GuestAddress geometry) {
  // A negative vertex count is taken as 0, so the size sums built on it cannot turn into huge
  // unsigned numbers.
  const int32_t v = geo(geometry)->numVertices;
  return v > 0 ? static_cast<uint32_t>(v) : 0;
}
// The skin address is kept in a word inside the geometry, at the offset qzsg_func_003b82d0 stored
// when it registered the extension. atomic_word does the same for an atomic's hierarchy.
GuestAddress geometry_word(GuestAddress geometry) { return geometry + word(kSgSkinGeometryOffsetWord); }
GuestAddress atomic_word(GuestAddress atomic) { return atomic + word(kSgSkinAtomicOffsetWord); }
bool engine_plugin(uint32_t id) { return qzsg_SgEngineGetPluginOffset(id) >= 0; }

// The atomic's material-effects flag byte; 0 while that plug-in has no atomic extension.
uint8_t matfx_flag(GuestAddress atomic) {
  const int32_t offset = qzsg_SgpAtomicGetPluginOffset(0x120);
  return offset >= 0 ? *static_cast<const uint8_t*>(qz_g2h(atomic + static_cast<uint32_t>(offset))) : 0;
}

// A zeroed record from the skin free list, or 0 when none can be taken.
GuestAddress take_record() {
  const GuestAddress list = word(kSgSkinFreeList);
  if (!list) return 0;
  void* entry = sg_free_list_entry_alloc(qz_g2h(list), kSgSkinRecordHint);
  if (!entry) return 0;
  // Entries are reused, so old addresses must go: qzsg_func_003b84a0 frees each block whose
  // address is not 0, and it may be called on a record that is only partly filled.
  std::memset(entry, 0, sizeof(SkinRecord));
  return qz_h2g(entry);
}

// Bone count in bits 0 to 7, used bones in bits 8 to 15, maximum weights in bits 16 to 23. With 40
// bones, 30 used and 4 weights the word is 0x041E28. Higher bits of a count are cut off.
uint32_t packed_word(const SkinRecord& s) {
  return (s.bone_count & 0xFF) | ((s.used_bone_count << 8) & 0xFFFF) | ((s.max_weights & 0xFF) << 16);
}

bool read_bytes(SgStream* s, GuestAddress to, uint32_t n) {
  // An empty run succeeds without a call to the stream, so a zero count is not mistaken for a
  // failed read.
  return n == 0 || qzsg_SgStreamRead(s, qz_g2h(to), n) == n;
}
bool write_bytes(SgStream* s, GuestAddress from, uint32_t n) {
  return n == 0 || qzsg_SgStreamWrite(s, qz_g2h(from), n) != nullptr;
}
bool read_u32(SgStream* s, uint32_t* v) { return qzsg_SgStreamReadInt32(s, v, 4) != nullptr; }
bool write_u32(SgStream* s, uint32_t v) { return qzsg_SgStreamWriteInt32(s, &v, 4) != nullptr; }

// Every weight in use (a non-zero bit pattern) names a bone below the bone count.
bool bones_in_range(const SkinRecord& s, uint32_t vertices) {
  const auto* index = static_cast<const uint8_t*>(qz_g2h(s.vertex_bone_indices));
  const auto* weight = static_cast<const uint32_t*>(qz_g2h(s.vertex_weights));
  // Each vertex has four index bytes and four weights, paired by position. With 30 bones, index 30
  // fails if its weight is non-zero, while index 200 beside a zero weight passes.
  for (uint32_t i = 0; i < 4 * vertices; ++i) {
    uint32_t w;
    std::memcpy(&w, weight + i, 4);
    if (w != 0 && index[i] >= s.bone_count) return false;
  }
  return true;
}

// The split data read bounded by the bytes its chunk still holds (`left`).
SgStream* read_split(SgStream* s, GuestAddress skin, uint64_t left) {
  int32_t head[3];
  if (!qzsg_SgStreamReadInt32(s, head, kSplitWords)) return nullptr;
  // Without meshes only the 12-byte head exists in the stream, and the record keeps the split
  // fields it had.
  if (head[1] <= 0) return s;
  SkinRecord* r = rec(skin);
  // A negative run count, or a block larger than what the chunk holds, is refused before anything
  // is allocated.
  if (head[2] < 0) return nullptr;
  // One byte per bone, two per mesh and two per run, summed in 64 bits so large counts cannot
  // wrap. With 40 bones, 3 meshes and 10 runs that is 66 bytes: the mesh entries start at 40 and
  // the runs at 46.
  const uint64_t size = uint64_t{r->bone_count} + 2 * uint64_t(head[1]) + 2 * uint64_t(head[2]);
  if (size > left || size > 0x7FFFFFFF) return nullptr;
  // Releases the split block the record may already hold, since its address is about to be
  // overwritten.
  qzsg_func_003b7150(skin);
  const GuestAddress block = sg_malloc_guest(static_cast<uint32_t>(size), kSgSkinRecordHint);
  if (!block) return nullptr;
  std::memset(qz_g2h(block), 0, static_cast<size_t>(size));
  // The fields are set before the bytes are read, so that on a short read qzsg_func_003b7150 finds
  // the new block and frees it.
  r->bone_limit = head[0];
  r->mesh_count = head[1];
  r->run_count = head[2];
  r->bone_remap = block;
  r->mesh_entries = block + r->bone_count;
  r->runs = r->mesh_entries + 2 * static_cast<uint32_t>(head[1]);
  if (!read_bytes(s, block, static_cast<uint32_t>(size))) {
    qzsg_func_003b7150(skin);
    return nullptr;
  }
  return s;
}

// Destroys a half-built record and fails the read.
SgStream* fail(GuestAddress skin) {
  // Callers use this before the record is attached to a geometry, so no geometry word is left
  // pointing at it.
  if (skin) qzsg_func_003b84a0(skin);
  return nullptr;
}

// A null chunk means the caller knows no outer bound, as when qzsg_func_003b8ad0 reads straight
// from a stream.
uint64_t left_or_all(const SgSubChunk* chunk) { return chunk ? chunk->left() : UINT64_MAX; }

SgStream* native_read(SgStream* s, GuestAddress geometry, const SgSubChunk* outer) {
  uint32_t length = 0, version = 0;
  if (!qzsg_SgStreamFindChunk(s, 1, &length, &version)) return nullptr;
  if (version < kNativeVersionLow || version > kNativeVersionHigh) {
    sg_error(kSgSkinPluginId, kSgSkinErrBadVersion);
    return nullptr;
  }
  // The structure chunk must lie inside the plug-in's chunk.
  if (length > left_or_all(outer)) return nullptr;
  uint32_t platform = 0;
  if (!read_u32(s, &platform) || platform != kNativePlatform) return nullptr;
  const GuestAddress skin = take_record();
  if (!skin) return nullptr;
  SkinRecord* r = rec(skin);
  uint32_t packed = 0;
  if (!read_u32(s, &packed)) return fail(skin);
  r->bone_count = packed & 0xFF;
  r->used_bone_count = (packed >> 8) & 0xFF;
  r->max_weights = (packed >> 16) & 0xFF;
  const uint32_t bytes = 64 * r->bone_count + r->used_bone_count;
  // The 24 bytes are the platform word, the packed word and 16 bytes of weight counts. With 40
  // bones and 30 used, the data is 2590 bytes and the least length is 2626. This check also keeps
  // the subtraction passed to read_split from going below zero.
  if (uint64_t{length} < 24 + uint64_t{bytes} + kSplitWords) return fail(skin);
  const GuestAddress block = sg_malloc_guest(bytes + 15, kSgSkinRecordHint);
  if (!block) return fail(skin);
  r->data_block = block;
  // The matrices start on a 16-byte boundary, for which the 15 spare bytes were requested: a block
  // at 0x1008 puts them at 0x1010. data_block keeps the unrounded address because that is the one
  // to free.
  r->inverse_bind_matrices = (block + 15) & ~15u;
  r->used_bones = r->inverse_bind_matrices + 64 * r->bone_count;
  // The stream holds the used-bone list before the matrices, the reverse of their order in memory,
  // so the two need separate reads.
  if (!read_bytes(s, r->used_bones, r->used_bone_count) ||
      !read_bytes(s, r->inverse_bind_matrices, 64 * r->bone_count) ||
      !qzsg_SgStreamReadInt32(s, r->weight_counts, 16))
    return fail(skin);
  if (!read_split(s, skin, length - 24 - bytes - kSplitWords)) return fail(skin);
  // Attached only once everything has been read, so a failed read leaves the geometry's earlier
  // skin in place.
  qzsg_func_003b8410(geometry, skin);
  return s;
}

SgStream* plain_read(SgStream* s, GuestAddress geometry, const SgSubChunk& chunk) {
  uint32_t packed = 0;
  if (!read_u32(s, &packed)) return nullptr;
  const uint32_t B = packed & 0xFF, U = (packed >> 8) & 0xFF, W = (packed >> 16) & 0xFF;
  const uint32_t V = vertices_of(geometry);
  // The record is sized from the geometry's vertex count: the chunk must hold all of it.
  const uint64_t need = uint64_t{U} + 20 * uint64_t{V} + 64 * uint64_t{B} + kSplitWords;
  if (need > chunk.left()) return nullptr;
  const GuestAddress skin = take_record();
  if (!skin) return nullptr;
  if (!func_00489550(skin, B, U, V, 0, 0, 0, 0)) return fail(skin);
  SkinRecord* r = rec(skin);
  if (!read_bytes(s, r->used_bones, U) || !read_bytes(s, r->vertex_bone_indices, 4 * V) ||
      !read_bytes(s, r->vertex_weights, 16 * V))
    return fail(skin);
  r->max_weights = W;
  if (!read_bytes(s, r->inverse_bind_matrices, 64 * B)) return fail(skin);
  // Tested while the record is still private, so a skin whose weights name a bone beyond its
  // matrices is destroyed and never reaches the geometry.
  if (!bones_in_range(*r, V)) return fail(skin);
  // A chunk without a usable maximum-weights byte gets it from its weights.
  if (W < 1 || W > 4) SkinFindMaxWeights(r, static_cast<const uint32_t*>(qz_g2h(r->vertex_weights)), V);
  // The remainder is passed without the 12-byte head, which read_split reads before it applies the
  // bound. The need check above kept room for those 12 bytes.
  if (!read_split(s, skin, chunk.left() - kSplitWords)) return fail(skin);
  qzsg_func_003b8410(geometry, skin);
  return s;
}

SgStream* write_split(SgStream* s, const SkinRecord& r) {
  const int32_t head[3] = {r.bone_limit, r.mesh_count, r.run_count};
  if (!qzsg_SgStreamWriteInt32(s, head, kSplitWords)) return nullptr;
  // The remap, mesh entries and runs lie one after another in a single block, so one write
  // starting at bone_remap covers all three. Without meshes only the head is written, as
  // read_split expects.
  if (r.mesh_count != 0 &&
      !write_bytes(s, r.bone_remap, r.bone_count + 2 * static_cast<uint32_t>(r.mesh_count) +
                                        2 * static_cast<uint32_t>(r.run_count)))
    return nullptr;
  return s;
}

}  // namespace

// ---- Records ----

GuestAddress qzsg_func_003b83f0(GuestAddress geometry) { return word(geometry_word(geometry)); }
GuestAddress sg_skin_atomic_hierarchy(GuestAddress atomic) { return word(atomic_word(atomic)); }
GuestAddress qzsg_func_003b83d0(GuestAddress atomic, GuestAddress hierarchy) {
  qz_guest_write32(atomic_word(atomic), hierarchy);
  return atomic;
}
uint32_t qzsg_func_003b8500(GuestAddress skin) { return rec(skin)->bone_count; }
// The game's own entries of the skin records.
GuestAddress func_0048a2c0(GuestAddress geometry) { return qzsg_func_003b83f0(geometry); }
GuestAddress FUN_0048a2a0(GuestAddress atomic, GuestAddress hierarchy) { return qzsg_func_003b83d0(atomic, hierarchy); }
uint32_t func_0048a3d0(GuestAddress skin) { return qzsg_func_003b8500(skin); }
GuestAddress qzsg_func_003b8510(GuestAddress skin) { return rec(skin)->inverse_bind_matrices; }

GuestAddress qzsg_func_003b8410(GuestAddress geometry, GuestAddress skin) {
  const GuestAddress at = geometry_word(geometry);
  // Setting the same skin again returns early and does not repeat the func_0048a4b0 step. Passing
  // 0 detaches the skin, also without that step.
  if (word(at) == skin) return geometry;
  // The previous skin is left to its owner: the release step here does nothing.
  func_0048a790();
  qz_guest_write32(at, skin);
  if (skin) func_0048a4b0(geometry);
  return geometry;
}

int32_t qzsg_func_003b7150(GuestAddress skin) {
  SkinRecord* r = rec(skin);
  // One free is enough, because mesh_entries and runs point into the block that starts at
  // bone_remap. With the addresses cleared, a second call frees nothing.
  if (r->bone_remap) sg_free_guest(r->bone_remap);
  r->bone_limit = r->mesh_count = r->run_count = 0;
  r->bone_remap = r->mesh_entries = r->runs = 0;
  return 1;
}

// Frees the record's blocks first and then gives the record itself back to the free list. The
// geometry's word is not cleared here, so a caller destroying an attached skin must do that
// itself.
int32_t qzsg_func_003b84a0(GuestAddress skin) {
  SkinRecord* r = rec(skin);
  if (r->data_block) sg_free_guest(r->data_block);
  qzsg_func_003b7150(skin);
  if (const GuestAddress list = word(kSgSkinFreeList)) sg_free_list_entry_free(qz_g2h(list), r);
  return 0;
}

// ---- Weights ----

void SkinFindMaxWeights(SkinRecord* skin, const uint32_t* weights, uint32_t vertices) {
  // The result starts at 1 and only grows. Each vertex is tested from the first slot beyond the
  // present maximum and stops at a zero weight: (0.5, 0.5, 0, 0) raises it to 2, then (0.4, 0.3,
  // 0.3, 0) to 3. Once it is 4, no further vertex can change it.
  uint32_t m = 1;
  skin->max_weights = m;
  for (uint32_t v = 0; v < vertices && m < 4; ++v) {
    while (m < 4) {
      uint32_t w;
      std::memcpy(&w, weights + 4 * v + m, 4);
      if (w == 0) break;
      skin->max_weights = ++m;
    }
  }
}

void SkinFindNumUsedBones(const SkinRecord* skin, const uint32_t* indices, const uint32_t* weights, uint8_t* out,
                          uint32_t* count, uint32_t vertices) {
  *count = 0;
  // Collects each weighted bone once, in order of first appearance. max_weights must be set
  // beforehand, since slots past it are ignored, and out needs room for every distinct bone.
  for (uint32_t v = 0; v < vertices; ++v) {
    uint32_t bones;
    std::memcpy(&bones, indices + v, 4);
    for (uint32_t k = 0; k < skin->max_weights && k < 4; ++k) {
      uint32_t w;
      std::memcpy(&w, weights + 4 * v + k, 4);
      if (w == 0) continue;
      // The lowest byte belongs to weight 0: an index word of 0x00050302 names bones 2, 3 and 5
      // for the first three weights.
      const uint8_t bone = static_cast<uint8_t>(bones >> (8 * k));
      if (std::find(out, out + *count, bone) == out + *count) out[(*count)++] = bone;
    }
  }
}

// ---- Skin types ----

GuestAddress _sgpSkinPipelinesAttach(GuestAddress atomic, int32_t type) {
  SgpAtomic* a = qz_guest_ptr<SgpAtomic>(atomic);
  // Chooses the two-UV variant when the geometry has the second texture flag. An atomic without a
  // geometry counts as having no flags and gets the plain one.
  const auto matfx = [&] {
    const uint32_t flags = a->geometry ? geo(a->geometry)->flags : 0;
    return (flags & kSgGeometryTextured2) ? kSgSkinMatFXUv2Pipeline : kSgSkinMatFXPipeline;
  };
  uint32_t id = kSgSkinPipeline;
  // Type 2 forces the material-effects pipeline, while type 0 takes it only if the atomic's effect
  // flag is set. Other types, 1 and 3 among them, get the ordinary skin pipeline.
  if (type == 2 || (type == 0 && matfx_flag(atomic))) id = matfx();
  a->pipeline = qzsg_func_0039b6e0(id);
  return atomic;
}

GuestAddress qzsg_func_003b8520(GuestAddress atomic, int32_t type) {
  // A type whose plug-in is not registered falls back to type 1, the ordinary skin. Type 0 goes
  // through unchanged and is settled by the effect flag.
  if (type == 2 && !engine_plugin(0x120))
    type = 1;
  else if (type == 3 && !engine_plugin(kSgSkinVariantPluginId))
    type = 1;
  return _sgpSkinPipelinesAttach(atomic, type);
}

int32_t qzsg_func_003b85b0(GuestAddress atomic) {
  const GuestAddress p = qz_guest_ptr<SgpAtomic>(atomic)->pipeline;
  if (!p) return 0;
  const SgxPipeline* pipe = qz_guest_ptr<SgxPipeline>(p);
  // pluginData is a skin type only in pipelines marked with the skin plug-in's id. For a pipeline
  // of another plug-in, or none, the answer is 0.
  return pipe->pluginId == kSgSkinPluginId ? static_cast<int32_t>(pipe->pluginData) : 0;
}
GuestAddress func_0048a3f0(GuestAddress atomic, int32_t type) { return qzsg_func_003b8520(atomic, type); }
int32_t func_0048a480(GuestAddress atomic) { return qzsg_func_003b85b0(atomic); }

int32_t qzsg_func_003b8d20(int32_t) { return 1; }
int32_t qzsg_func_003b8d30() { return 1; }

namespace {
GuestAddress atomic_skin(GuestAddress atomic) {
  const GuestAddress g = qz_guest_ptr<SgpAtomic>(atomic)->geometry;
  // Gives 0 both for an atomic without a geometry and for a geometry without a skin, so callers
  // need a single test.
  return g ? qzsg_func_003b83f0(g) : 0;
}
}  // namespace

int32_t SkinAtomicAlways(void* object, int32_t, int32_t) {
  const GuestAddress atomic = self_of(object);
  // The type is worked out from the atomic itself, 2 with active material effects and 1 otherwise.
  // SkinAtomicRights differs in taking the type from its extra argument. Atomics without a skin
  // keep their pipeline in both.
  const int32_t type = engine_plugin(0x120) && matfx_flag(atomic) ? 2 : 1;
  if (atomic_skin(atomic)) qzsg_func_003b8520(atomic, type);
  return 1;
}

int32_t SkinAtomicRights(void* object, int32_t, int32_t, uint32_t extra) {
  const GuestAddress atomic = self_of(object);
  if (atomic_skin(atomic)) qzsg_func_003b8520(atomic, static_cast<int32_t>(extra));
  return 1;
}

// ---- Streams ----

uint32_t _sgpSkinSplitDataStreamGetSize(const SkinRecord* r) {
  // Must agree with write_split byte for byte, because the result goes into chunk lengths written
  // ahead of the data.
  if (r->mesh_count == 0) return kSplitWords;
  return kSplitWords + r->bone_count + 2 * static_cast<uint32_t>(r->mesh_count) + 2 * static_cast<uint32_t>(r->run_count);
}
uint32_t _sgpSkinGeometryNativeSize(const SkinRecord* r) {
  // The 36 bytes are a 12-byte chunk header plus the 24 fixed bytes inside it. With 40 bones, 30
  // used and no meshes the total is 2638, which is 12 more than the length qzsg_func_003b8930 puts
  // in that header.
  return 36 + r->used_bone_count + 64 * r->bone_count + _sgpSkinSplitDataStreamGetSize(r);
}

SgStream* qzsg_func_003b8ad0(SgStream* s, GuestAddress geometry) { return native_read(s, geometry, nullptr); }
GuestAddress func_0048a9a0(GuestAddress stream, GuestAddress geometry) {
  return qz_h2g(qzsg_func_003b8ad0(qz_guest_ptr<SgStream>(stream), geometry));
}

// With no chunk to bound it, the split data is limited only by the largest size read_split
// accepts.
SgStream* qzsg_func_003b7290(SgStream* s, GuestAddress skin) { return read_split(s, skin, 0x7FFFFFFF); }
GuestAddress func_00489160(GuestAddress stream, GuestAddress skin) {
  return qz_h2g(qzsg_func_003b7290(qz_guest_ptr<SgStream>(stream), skin));
}
SgStream* qzsg_func_003b71b0(SgStream* s, GuestAddress skin) { return write_split(s, *rec(skin)); }

SgStream* qzsg_func_003b8930(SgStream* s, GuestAddress geometry) {
  // The geometry must have a skin: this is not tested here, and qzsg_func_003b7ca0 tests it before
  // calling. The fields go out in the order native_read takes them.
  const SkinRecord& r = *rec(qzsg_func_003b83f0(geometry));
  const uint32_t length = 24 + r.used_bone_count + 64 * r.bone_count + _sgpSkinSplitDataStreamGetSize(&r);
  if (!qzsg__sgStreamWriteVersionedChunkHeader(s, 1, length, kSgLibraryVersion, kSgLibraryBuild) ||
      !write_u32(s, kNativePlatform) || !write_u32(s, packed_word(r)) || !write_bytes(s, r.used_bones, r.used_bone_count) ||
      !write_bytes(s, r.inverse_bind_matrices, 64 * r.bone_count) || !qzsg_SgStreamWriteInt32(s, r.weight_counts, 16))
    return nullptr;
  return write_split(s, r);
}

int32_t qzsg_func_003b7c10(const void* object, int32_t, int32_t) {
  const GuestAddress geometry = self_of(object);
  const GuestAddress skin = qzsg_func_003b83f0(geometry);
  // A size of 0 goes with qzsg_func_003b7ca0 writing nothing for a geometry without a skin.
  if (!skin) return 0;
  const SkinRecord* r = rec(skin);
  if (native(geometry)) return static_cast<int32_t>(_sgpSkinGeometryNativeSize(r));
  // The same sum as in plain_read plus 4 for the packed word: with 40 bones, 30 used, 500 vertices
  // and no meshes it is 12606. Any change to the written fields must be made here too.
  return static_cast<int32_t>(4 + r->used_bone_count + 20 * vertices_of(geometry) + 64 * r->bone_count +
                              _sgpSkinSplitDataStreamGetSize(r));
}

SgStream* qzsg_func_003b7ca0(SgStream* s, int32_t, const void* object, int32_t, int32_t) {
  const GuestAddress geometry = self_of(object);
  const GuestAddress skin = qzsg_func_003b83f0(geometry);
  if (!skin) return s;
  if (native(geometry)) return qzsg_func_003b8930(s, geometry);
  const SkinRecord& r = *rec(skin);
  const uint32_t V = vertices_of(geometry);
  if (!write_u32(s, packed_word(r)) || !write_bytes(s, r.used_bones, r.used_bone_count) ||
      !qzsg_SgStreamWriteInt32(s, qz_g2h(r.vertex_bone_indices), 4 * V) ||
      !qzsg_SgStreamWriteInt32(s, qz_g2h(r.vertex_weights), 16 * V) ||
      !write_bytes(s, r.inverse_bind_matrices, 64 * r.bone_count))
    return nullptr;
  return write_split(s, r);
}

SgStream* qzsg_func_003b7e00(SgStream* s, int32_t length, void* object, int32_t, int32_t) {
  const SgSubChunk chunk(s, length);
  const GuestAddress geometry = self_of(object);
  // The geometry's native flag decides the layout for reading just as it does for writing and
  // sizing, so it must already be set when the extension is read.
  if (!(native(geometry) ? native_read(s, geometry, &chunk) : plain_read(s, geometry, chunk))) return nullptr;
  return chunk.finish();
}

// The older form carried by atomics.
SgStream* qzsg_func_003b8050(SgStream* s, int32_t length, void* object, int32_t, int32_t) {
  const SgSubChunk chunk(s, length);
  const GuestAddress atomic = self_of(object);
  const GuestAddress geometry = qz_guest_ptr<SgpAtomic>(atomic)->geometry;
  // A geometry with a skin of its own (or no geometry to take one) skips the atomic's data.
  if (!geometry || qzsg_func_003b83f0(geometry)) return chunk.finish();
  uint32_t B = 0;
  if (!read_u32(s, &B)) return nullptr;
  const uint32_t V = vertices_of(geometry);
  // The writer keeps B in a byte (76B would also overflow): more bones are refused.
  if (B > kMaxBones) return nullptr;
  // Each bone takes 76 bytes, 12 that are skipped and a 64-byte matrix. The 4 is a further skipped
  // word. With 40 bones and 500 vertices that makes 3040 + 10000 + 4 = 13044 bytes.
  if (uint64_t{B} * 76 + 20 * uint64_t{V} + 4 > chunk.left()) return nullptr;
  const GuestAddress skin = take_record();
  if (!skin) return nullptr;
  // This form carries no used-bone list, so room is made for all B bones and the real count is
  // filled in below.
  if (!func_00489550(skin, B, B, V, 0, 0, 0, 0)) return fail(skin);
  SkinRecord* r = rec(skin);
  if (!qzsg_SgStreamSkip(s, 4) || !read_bytes(s, r->vertex_bone_indices, 4 * V) ||
      !read_bytes(s, r->vertex_weights, 16 * V))
    return fail(skin);
  for (uint32_t i = 0; i < B; ++i)
    if (!qzsg_SgStreamSkip(s, 12) || !read_bytes(s, r->inverse_bind_matrices + 64 * i, 64)) return fail(skin);
  // Besides refusing bad indices, this keeps SkinFindNumUsedBones within its output: when every
  // weighted index is below B, no more than B distinct bones can be listed.
  if (!bones_in_range(*r, V)) return fail(skin);
  const auto* weights = static_cast<const uint32_t*>(qz_g2h(r->vertex_weights));
  // Must come before the used-bone search, which looks only at as many weights per vertex as
  // max_weights says.
  SkinFindMaxWeights(r, weights, V);
  SkinFindNumUsedBones(r, static_cast<const uint32_t*>(qz_g2h(r->vertex_bone_indices)), weights,
                       static_cast<uint8_t*>(qz_g2h(r->used_bones)), &r->used_bone_count, V);
  qzsg_func_003b8410(geometry, skin);
  return chunk.finish();
}

// Atomics write nothing and report a size of 0, so the older form can be read but is not produced.
SgStream* qzsg_func_003b82b0(SgStream* s, int32_t, const void*, int32_t, int32_t) { return s; }
int32_t qzsg_func_003b82c0(const void*, int32_t, int32_t) { return 0; }

// ---- Extensions ----

void* qzsg_func_003b7a90(void* atomic, int32_t, int32_t) {
  qz_guest_write32(atomic_word(self_of(atomic)), 0);
  return atomic;
}
void* qzsg_func_003b7ad0(void* atomic, int32_t, int32_t) {
  // The atomic only refers to its hierarchy and does not own it, so the word is cleared and
  // nothing is freed.
  qz_guest_write32(atomic_word(self_of(atomic)), 0);
  return atomic;
}
void* qzsg_func_003b7b00(void* destination, const void* source, int32_t, int32_t) {
  // The copy shares the source's hierarchy: the address is copied, not the hierarchy.
  qz_guest_write32(atomic_word(self_of(destination)), sg_skin_atomic_hierarchy(self_of(source)));
  return destination;
}
void* qzsg_func_003b79f0(void* geometry, int32_t, int32_t) {
  qz_guest_write32(geometry_word(self_of(geometry)), 0);
  return geometry;
}
void* qzsg_func_003b7a10(void* geometry, int32_t, int32_t) {
  const GuestAddress at = geometry_word(self_of(geometry));
  if (const GuestAddress skin = word(at)) {
    // The geometry owns its skin, so the record is destroyed along with it, unlike in
    // qzsg_func_003b8410, which leaves a replaced skin alone.
    qzsg_func_003b84a0(skin);
    qz_guest_write32(at, 0);
  }
  return geometry;
}
// A copied geometry does not take over the skin. If the address were shared, the destructor of
// each geometry would free the same record.
void* qzsg_func_003b7a80(void* destination, const void*, int32_t, int32_t) { return destination; }

// ---- Plug-in ----

void* qzsg_func_003b7970(void* instance, int32_t, int32_t) {
  const uint32_t opens = word(kSgSkinOpenCount);
  // Only the last close releases the free list and the palette block. Their words are cleared so
  // that take_record, for one, finds no list afterwards.
  if (opens == 1) {
    if (const GuestAddress list = word(kSgSkinFreeList)) qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(list));
    qz_guest_write32(kSgSkinFreeList, 0);
    if (const GuestAddress block = word(kSgSkinPaletteBlock)) sg_free_guest(block);
    qz_guest_write32(kSgSkinPaletteBlock, 0);
  }
  // A count of 0 stays 0 instead of wrapping round to 0xFFFFFFFF.
  if (opens) qz_guest_write32(kSgSkinOpenCount, opens - 1);
  return instance;
}

int qzsg_func_003b82d0() {
  // Each registration is checked: the first that fails fails the attach, and no negative offset
  // is stored.
  const int32_t engine = qzsg_SgEngineRegisterPlugin(0, kSgSkinPluginId, sg_host_fn(qzsg_func_003b7860, "ppii"),
                                                     sg_host_fn(qzsg_func_003b7970, "ppii"));
  if (engine < 0) return 0;
  qz_guest_write32(kSgSkinEngineOffsetWord, static_cast<uint32_t>(engine));
  // The extension is 4 bytes, a single guest address, and the geometry's below is the same size.
  // The offset is stored straight away because the callbacks find their word through it. A later
  // failure does not undo the registrations already made.
  const int32_t atomic = qzsg_SgpAtomicRegisterPlugin(4, kSgSkinPluginId, sg_host_fn(qzsg_func_003b7a90, "ppii"),
                                                      sg_host_fn(qzsg_func_003b7ad0, "ppii"),
                                                      sg_host_fn(qzsg_func_003b7b00, "pppii"));
  if (atomic < 0) return 0;
  qz_guest_write32(kSgSkinAtomicOffsetWord, static_cast<uint32_t>(atomic));
  if (qzsg_SgpAtomicRegisterPluginStream(kSgSkinPluginId, sg_host_fn(qzsg_func_003b8050, "ppipii"),
                                         sg_host_fn(qzsg_func_003b82b0, "ppipii"),
                                         sg_host_fn(qzsg_func_003b82c0, "ipii")) < 0 ||
      qzsg_SgpAtomicSetStreamAlwaysCallBack(kSgSkinPluginId, sg_host_fn(SkinAtomicAlways, "ipii")) < 0 ||
      qzsg_SgpAtomicSetStreamRightsCallBack(kSgSkinPluginId, sg_host_fn(SkinAtomicRights, "ipiii")) < 0)
    return 0;
  const int32_t geometry = qzsg_func_003c2b70(4, kSgSkinPluginId, sg_host_fn(qzsg_func_003b79f0, "ppii"),
                                              sg_host_fn(qzsg_func_003b7a10, "ppii"),
                                              sg_host_fn(qzsg_func_003b7a80, "pppii"));
  if (geometry < 0) return 0;
  qz_guest_write32(kSgSkinGeometryOffsetWord, static_cast<uint32_t>(geometry));
  return qzsg_func_003c2ba0(kSgSkinPluginId, sg_host_fn(qzsg_func_003b7e00, "ppipii"),
                            sg_host_fn(qzsg_func_003b7ca0, "ppipii"), sg_host_fn(qzsg_func_003b7c10, "ipii")) >= 0
             ? 1
             : 0;
}

// ---- The bone-matrix palette ----

namespace {

float el(const SgMatrix& m, int row, int column) {
  float v;
  // Goes by byte offset, 16 per row and 4 per column, so row 2, column 1 lies at byte 36. Copying
  // the bytes also lets the fourth column be handled as a float, whatever type the struct gives
  // it.
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&m) + 16 * row + 4 * column, 4);
  return v;
}
void set_el(SgMatrix& m, int row, int column, float v) {
  std::memcpy(reinterpret_cast<uint8_t*>(&m) + 16 * row + 4 * column, &v, 4);
}

// Row-vector 4x4 product over all four columns: ((a0 b0 + a1 b1) + a2 b2), plus b3 in row 3, with
// console adds.
SgMatrix product(const SgMatrix& a, const SgMatrix& b) {
  SgMatrix out;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float v = sgf::add3(el(a, i, 0) * el(b, 0, j), el(a, i, 1) * el(b, 1, j), el(a, i, 2) * el(b, 2, j));
      if (i == 3) v = sgf::add(v, el(b, 3, j));
      set_el(out, i, j, v);
    }
  return out;
}

void set_identity(SgMatrix& m) {
  // The old flags are read before the matrix is wiped, and the two identity bit groups are added
  // to them. identity() starts from zeros, so its flags are exactly 0x20003.
  const uint32_t flags = m.flags | 0x20003u;
  std::memset(&m, 0, sizeof m);
  m.right.x = m.up.y = m.at.z = 1.0f;
  m.flags = flags;
}

SgMatrix identity() {
  SgMatrix m{};
  set_identity(m);
  return m;
}

// The inverse of the atomic's frame LTM (the identity for an atomic without a frame).
SgMatrix inverse_ltm(const SgpAtomic& a) {
  if (!a.frame) return identity();
  SgMatrix out{};
  qzsg_SgMatrixInvert(&out, qzsg_SgFrameGetLTM(qz_g2h(a.frame)));
  return out;
}

}  // namespace

// Fills the palette with one matrix per bone and returns its guest address. Vectors are rows, so
// the leftmost factor acts first: the inverse bind matrix, then the node's matrix, then the
// inverse of the atomic's own. That last step brings the result back into the atomic's space.
GuestAddress func_0046b510(GuestAddress atomic, GuestAddress skin) {
  const GuestAddress palette = word(kSgSkinPalette);
  auto* out = static_cast<SgMatrix*>(qz_g2h(palette));
  const SkinRecord& r = *rec(skin);
  const auto* K = static_cast<const SgMatrix*>(qz_g2h(r.inverse_bind_matrices));
  const SgpAtomic& a = *qz_guest_ptr<SgpAtomic>(atomic);
  const GuestAddress h = sg_skin_atomic_hierarchy(atomic);
  // The palette holds 256 matrices: no more are posed, as GL drawing does.
  const uint32_t bones = std::min(r.bone_count, kSgSkinPaletteMatrices);
  // Without a hierarchy there is no pose, and identity matrices leave the vertices where the
  // geometry stores them.
  if (!h) {
    for (uint32_t i = 0; i < bones; ++i) set_identity(out[i]);
    return palette;
  }
  const SgpHAnimHierarchy& hier = *qz_guest_ptr<SgpHAnimHierarchy>(h);
  // The smaller count wins, and a negative node count is taken as 0. With 40 bones and 35 nodes
  // only entries 0 to 34 are written; the rest keep their earlier contents.
  const uint32_t n = std::min(bones, hier.node_count > 0 ? static_cast<uint32_t>(hier.node_count) : 0u);
  if (hier.flags & kSgHAnimNoMatrices) {
    // The hierarchy has no matrix array in this case, so each node's matrix comes from its frame.
    // The inverse is the same for all bones and is computed once, ahead of the loop.
    const SgMatrix L = inverse_ltm(a);
    const auto* nodes = qz_guest_ptr<SgpHAnimNodeEntry>(hier.nodes);
    for (uint32_t i = 0; i < n; ++i) {
      // A node without a frame poses its bone with the identity.
      if (!nodes[i].frame) {
        out[i] = identity();
        continue;
      }
      out[i] = product(product(K[i], *qzsg_SgFrameGetLTM(qz_g2h(nodes[i].frame))), L);
    }
    return palette;
  }
  const auto* A = static_cast<const SgMatrix*>(qz_g2h(hier.matrices));
  if (hier.flags & kSgHAnimLocalSpace) {
    // These matrices are used without the atomic's inverse, since in this mode the node matrices
    // are not in world space.
    for (uint32_t i = 0; i < n; ++i) out[i] = product(K[i], A[i]);
    return palette;
  }
  const SgMatrix L = inverse_ltm(a);
  for (uint32_t i = 0; i < n; ++i) out[i] = product(product(K[i], A[i]), L);
  return palette;
}

// The string gives the result first and then each argument, i for a 32-bit word and p for a
// pointer. It must be kept in step with the function's declaration.
QZ_NATIVE(0x46B510, func_0046b510, "iii");
QZ_NATIVE(0x48A9A0, func_0048a9a0, "iii");
QZ_NATIVE(0x489160, func_00489160, "iii");
QZ_NATIVE(0x48A2A0, FUN_0048a2a0, "iii");
QZ_NATIVE(0x48A2C0, func_0048a2c0, "ii");
QZ_NATIVE(0x48A3D0, func_0048a3d0, "ii");
QZ_NATIVE(0x48A3F0, func_0048a3f0, "iii");
QZ_NATIVE(0x48A480, func_0048a480, "ii");
// The strings here must match those given to sg_host_fn for the same functions in
// qzsg_func_003b82d0.
QZ_HOSTFN(qzsg_func_003b82d0, "i");
QZ_HOSTFN(qzsg_func_003b7970, "ppii");
QZ_HOSTFN(qzsg_func_003b7a90, "ppii");
QZ_HOSTFN(qzsg_func_003b7ad0, "ppii");
QZ_HOSTFN(qzsg_func_003b7b00, "pppii");
QZ_HOSTFN(qzsg_func_003b8050, "ppipii");
QZ_HOSTFN(qzsg_func_003b82b0, "ppipii");
QZ_HOSTFN(qzsg_func_003b82c0, "ipii");
QZ_HOSTFN(SkinAtomicAlways, "ipii");
QZ_HOSTFN(SkinAtomicRights, "ipiii");
QZ_HOSTFN(qzsg_func_003b79f0, "ppii");
QZ_HOSTFN(qzsg_func_003b7a10, "ppii");
QZ_HOSTFN(qzsg_func_003b7a80, "pppii");
QZ_HOSTFN(qzsg_func_003b7e00, "ppipii");
QZ_HOSTFN(qzsg_func_003b7ca0, "ppipii");
QZ_HOSTFN(qzsg_func_003b7c10, "ipii");
QZ_HOSTFN(qzsg_func_003b8d20, "ii");
QZ_HOSTFN(qzsg_func_003b8d30, "i");
