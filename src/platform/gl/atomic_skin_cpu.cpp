// CPU skinning of atomics and the bounds of skinned draws: the bone palette and the posed
// vertices (4-wide vector arithmetic or plain, the same operations in the same order, so the
// same bits), the static attribute cache both skinning roads share, the per-bone bind-pose
// boxes with the conservative posed bounds, and the diagnostic that compares those bounds with
// the exact ones.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gl/atomic.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/vertex_ring.h"
#include "sg/sg_geometry.h"
#include "sg/sg_hanim.h"

namespace {

// Each switch starts at -1, meaning not read yet; the first call of its accessor below stores the
// answer, which then stands for the rest of the run.
int sSimdSwitch = -1, sFastSwitch = -1, sDiagSwitch = -1;
QzglSkinDiag sDiag;

// The palette of skin_upload (256 bones of 16 floats).
alignas(16) float sCpuBones[256 * 16];
// Staging vertices shared by restore_bind_pose and skin_upload. The block only grows, and each use
// overwrites it, so its contents mean nothing between calls.
QzglAtomicVertex* sScratch = nullptr;
int32_t sScratchCount = 0;
// Holds QzglAtomicVertex records in spite of the float type, and the count beside it is in
// vertices, not floats.
float* sDiagScratch = nullptr;
int32_t sDiagScratchCount = 0;

// A zero guest address becomes a null pointer, which lets qzgl_skin_inputs test for absent arrays.
template <class T>
const T* skin_host(GuestAddress a) {
  return a ? static_cast<const T*>(qz_g2h(a)) : nullptr;
}

// Counts are in elements of `each` bytes, and the block never shrinks: with 100 held, a request
// for 80 returns at once. When realloc fails, the old block and its count both stay valid.
template <class T>
bool skin_grow(T** p, int32_t* have, int32_t want, size_t each) {
  if (*have >= want) return true;
  void* q = std::realloc(*p, size_t(want) * each);
  if (!q) return false;
  *p = static_cast<T*>(q);
  *have = want;
  return true;
}

// A box is min x, y, z followed by max x, y, z. `first` seeds all six values from the point, so
// the box needs no initial value: (1,2,3) gives {1,2,3,1,2,3}, and (0,5,3) then makes it
// {0,2,3,1,5,3}.
void box_grow(float* box, const float* p, bool first) {
  for (int a = 0; a < 3; ++a) {
    if (first || p[a] < box[a]) box[a] = p[a];
    if (first || p[a] > box[3 + a]) box[3 + a] = p[a];
  }
}

// Puts the bind pose back in the entry's own buffer and points its attributes there again.
void restore_bind_pose(QzglAtomicEntry* entry, SgpGeometry* geometry, const void* morph_target) {
  // An entry that was never posed or streamed still holds its bind pose, so there is nothing to
  // undo.
  if (!entry->attribs_in_ring && !entry->vbo_posed) return;
  // Attribute pointers are stored in the bound VAO and capture the bound GL_ARRAY_BUFFER, so both
  // must be bound before entry_attribs_at below.
  if (entry->vao) qzgl_glBindVertexArray(entry->vao);
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, entry->vbo);
  if (entry->vbo_posed && geometry && morph_target) {
    QzglGeometryView view;
    view_of_geometry(&view, geometry, morph_target);
    // The upload must cover exactly the vertices the entry was built with. If the count differs or
    // the scratch cannot grow, vbo_posed stays set and a later call tries again.
    if (view.positions && view.vertex_count == entry->vertex_count &&
        skin_grow(&sScratch, &sScratchCount, view.vertex_count, sizeof(QzglAtomicVertex))) {
      qzgl_view_vertices(view, sScratch);
      qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(view.vertex_count) * sizeof(QzglAtomicVertex)), sScratch,
                        GL_STATIC_DRAW);
      entry->vbo_posed = 0;
    }
  }
  // Offset 0 refers to the entry's own buffer, bound above, and no longer to a place in the ring.
  if (entry->attribs_in_ring && entry->vao) entry_attribs_at(0);
  entry->attribs_in_ring = 0;
}

}  // namespace

int qzgl_skin_simd_on() {
  if (sSimdSwitch < 0) sSimdSwitch = qzgl_gl_feature("QZPC_SKIN_SIMD");
  return sSimdSwitch;
}
int qzgl_skin_fast_on() {
  if (sFastSwitch < 0) sFastSwitch = qzgl_gl_feature("QZPC_SKIN_FAST");
  return sFastSwitch;
}
int qzgl_skin_diag_on() {
  if (sDiagSwitch < 0) sDiagSwitch = qzgl_gl_opt_in("QZPC_GPU_SKIN_DIAG");
  return sDiagSwitch;
}
QzglSkinDiag& qzgl_skin_diag() { return sDiag; }

// Gathers the host pointers and counts that both skinning roads read. Callers must check `ok`
// before using the rest; if one of the four sources is null, the result is all zero and `ok` is
// false.
QzglSkinInputs qzgl_skin_inputs(SgpGeometry* geometry, const void* morph_target, const void* skin,
                                const void* hierarchy) {
  QzglSkinInputs in{};
  const auto* s = static_cast<const QzglSkinRecordView*>(skin);
  const auto* h = static_cast<const SgpHAnimHierarchy*>(hierarchy);
  const auto* mt = static_cast<const SgpMorphTarget*>(morph_target);
  if (!s || !h || !mt || !geometry) return in;
  in.bones = int32_t(s->bone_count);
  in.nodes = h->node_count;
  in.vertices = geometry->numVertices;
  in.skin_to_bone = skin_host<float>(s->skin_to_bone);
  in.node_matrices = skin_host<float>(h->matrices);
  in.bone_indices = skin_host<uint32_t>(s->bone_indices);
  in.weights = skin_host<float>(s->weights);
  in.positions = skin_host<float>(mt->verts);
  in.normals = skin_host<float>(mt->normals);
  // Normals are left out of the test on purpose of the callers: a null `normals` is valid input,
  // and both roads handle it.
  in.ok = in.positions && in.bones > 0 && in.nodes > 0 && in.vertices > 0 && in.skin_to_bone && in.bone_indices &&
          in.weights && in.node_matrices;
  // A bone is usable only if the skin has a matrix for it, the hierarchy has a node for it and the
  // 256-entry palette has room. With 40 skin bones and 36 nodes, 36 are usable.
  const int32_t n = in.bones < in.nodes ? in.bones : in.nodes;
  in.usable = n < 256 ? n : 256;
  return in;
}

// Upper limits are inclusive: 32 bones give bucket 1, 33 give 2, 128 give 3, and 129 or more give
// 4. The GPU road uses the result as an index into kSkinBucketBones.
int qzgl_skin_bucket(int32_t n) { return n <= 32 ? 1 : n <= 64 ? 2 : n <= 128 ? 3 : 4; }

// Zero and denormal floats have no exponent bits set, and both come back as plain 0, so 1e-40
// counts as no influence while 0.5 passes unchanged. Infinities and NaN pass through. The
// skinning, the bind boxes and the GPU vertices all filter weights here, so they agree on which
// influences count.
float qzgl_skin_weight(float w) {
  uint32_t bits;
  std::memcpy(&bits, &w, 4);
  return (bits & 0x7F800000u) == 0 ? 0.0f : w;
}

// Multiplies each skin-to-bone matrix by its node matrix as row-vector affine transforms, with the
// translation in floats 12 to 14. The fourth float of each input row is never used: rows 0 to 2
// act as if it were 0 and row 3 as if it were 1. With both rotations identity, translations
// (1,0,0) and (0,5,0) combine to (1,5,0).
void qzgl_skin_bones_scalar(const float* s, const float* nodes, int32_t count, float* out) {
  for (int32_t b = 0; b < count; ++b, s += 16, nodes += 16, out += 16) {
    const float* n = nodes;
    for (int k = 0; k < 4; ++k) {
      const float x = s[4 * k], y = s[4 * k + 1], z = s[4 * k + 2];
      for (int c = 0; c < 3; ++c) {
        // The sum is built in steps as ((x + y) + z) + translation. Float addition is not
        // associative, so another grouping could give bits that differ from the 4-wide version.
        float v = x * n[c] + y * n[4 + c];
        v = v + z * n[8 + c];
        if (k == 3) v = v + n[12 + c];
        out[4 * k + c] = v;
      }
      out[4 * k + 3] = 0;
    }
  }
}

void qzgl_skin_bones_simd(const float* s, const float* nodes, int32_t count, float* out) {
  // _mm_set_epi32 lists the highest lane first, so the 0 masks lane 3. The AND then clears the
  // fourth float of each row, as the scalar version does by storing 0.
  const __m128 keep_xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  for (int32_t b = 0; b < count; ++b, s += 16, nodes += 16, out += 16) {
    // Unaligned loads, because nothing here requires the caller's matrices to sit on 16-byte
    // boundaries.
    const __m128 r = _mm_loadu_ps(nodes), u = _mm_loadu_ps(nodes + 4), a = _mm_loadu_ps(nodes + 8),
                 p = _mm_loadu_ps(nodes + 12);
    for (int k = 0; k < 4; ++k) {
      __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(s[4 * k]), r), _mm_mul_ps(_mm_set1_ps(s[4 * k + 1]), u));
      v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(s[4 * k + 2]), a));
      if (k == 3) v = _mm_add_ps(v, p);
      _mm_storeu_ps(out + 4 * k, _mm_and_ps(v, keep_xyz));
    }
  }
}

void qzgl_skin_bones(const float* s, const float* nodes, int32_t count, float* out) {
  if (qzgl_skin_simd_on()) qzgl_skin_bones_simd(s, nodes, count, out);
  else qzgl_skin_bones_scalar(s, nodes, count, out);
}

// Poses each vertex as the weighted sum of its images under up to four bones, divided by the
// weights actually used. Only pos and nrm are written, so the uv and colour fields that
// skin_upload has already filled survive. Null normals read as zero; with skin_normals 0 the input
// normal is copied unposed.
void qzgl_skin_verts_scalar(QzglAtomicVertex* out, const float* positions, const float* normals, const float* weights,
                            const uint32_t* bone_indices, const float* palette, int32_t usable, int32_t count,
                            int skin_normals) {
  for (int32_t v = 0; v < count; ++v) {
    const float* p = positions + 3 * v;
    const float zero[3] = {0, 0, 0};
    const float* n = normals ? normals + 3 * v : zero;
    float sp[3] = {0, 0, 0}, sn[3] = {0, 0, 0}, sum = 0;
    for (int k = 0; k < 4; ++k) {
      const float w = qzgl_skin_weight(weights[4 * v + k]);
      // Four bone numbers are packed in one word, lowest byte first: 0x00000705 gives bone 5 for
      // influence 0 and bone 7 for influence 1.
      const uint32_t b = (bone_indices[v] >> (8 * k)) & 0xFF;
      // A skipped influence is also missing from `sum`, so the division below rescales the others.
      // With weights 0.75 and 0.25 and the second bone out of range, sum is 0.75 and the first
      // bone takes full effect.
      if (w == 0 || int32_t(b) >= usable) continue;
      const float* m = palette + 16 * b;
      for (int c = 0; c < 3; ++c) {
        float t = p[0] * m[c] + p[1] * m[4 + c];
        t = t + p[2] * m[8 + c];
        t = t + m[12 + c];
        sp[c] = sp[c] + w * t;
        if (skin_normals) {
          // Normals take only the upper three rows, since a translation must not move a direction.
          // The result is not brought back to unit length.
          float tn = n[0] * m[c] + n[1] * m[4 + c];
          tn = tn + n[2] * m[8 + c];
          sn[c] = sn[c] + w * tn;
        }
      }
      sum = sum + w;
    }
    QzglAtomicVertex& o = out[v];
    for (int c = 0; c < 3; ++c) {
      // With no usable influence, or a sum that is not above zero, the vertex keeps its bind pose,
      // which also avoids a division by zero.
      o.pos[c] = sum > 0 ? sp[c] / sum : p[c];
      o.nrm[c] = !skin_normals ? n[c] : sum > 0 ? sn[c] / sum : n[c];
    }
  }
}

// Must stay in step with qzgl_skin_verts_scalar: the same skips, the same order of additions and
// the same fallbacks. A change to one needs the same change in the other, or the two stop giving
// equal bits.
void qzgl_skin_verts_simd(QzglAtomicVertex* out, const float* positions, const float* normals, const float* weights,
                          const uint32_t* bone_indices, const float* palette, int32_t usable, int32_t count,
                          int skin_normals) {
  for (int32_t v = 0; v < count; ++v) {
    const float* p = positions + 3 * v;
    const float zero[3] = {0, 0, 0};
    const float* n = normals ? normals + 3 * v : zero;
    const __m128 px = _mm_set1_ps(p[0]), py = _mm_set1_ps(p[1]), pz = _mm_set1_ps(p[2]);
    const __m128 nx = _mm_set1_ps(n[0]), ny = _mm_set1_ps(n[1]), nz = _mm_set1_ps(n[2]);
    __m128 sp = _mm_setzero_ps(), sn = _mm_setzero_ps();
    float sum = 0;
    for (int k = 0; k < 4; ++k) {
      const float w = qzgl_skin_weight(weights[4 * v + k]);
      const uint32_t b = (bone_indices[v] >> (8 * k)) & 0xFF;
      if (w == 0 || int32_t(b) >= usable) continue;
      const float* m = palette + 16 * b;
      const __m128 r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8), r3 = _mm_loadu_ps(m + 12);
      const __m128 wv = _mm_set1_ps(w);
      __m128 t = _mm_add_ps(_mm_mul_ps(px, r0), _mm_mul_ps(py, r1));
      // Groups as ((x + y) + z) + translation, matching the three scalar statements.
      t = _mm_add_ps(_mm_add_ps(t, _mm_mul_ps(pz, r2)), r3);
      sp = _mm_add_ps(sp, _mm_mul_ps(wv, t));
      if (skin_normals) {
        __m128 tn = _mm_add_ps(_mm_mul_ps(nx, r0), _mm_mul_ps(ny, r1));
        tn = _mm_add_ps(tn, _mm_mul_ps(nz, r2));
        sn = _mm_add_ps(sn, _mm_mul_ps(wv, tn));
      }
      sum = sum + w;
    }
    QzglAtomicVertex& o = out[v];
    // Left unset when sum is not above zero; the loop below tests the same condition before
    // reading them.
    alignas(16) float rp[4], rn[4];
    if (sum > 0) {
      // A true division by sum, because multiplying by a reciprocal would round differently from
      // the scalar road.
      const __m128 s = _mm_set1_ps(sum);
      _mm_store_ps(rp, _mm_div_ps(sp, s));
      _mm_store_ps(rn, _mm_div_ps(sn, s));
    }
    for (int c = 0; c < 3; ++c) {
      o.pos[c] = sum > 0 ? rp[c] : p[c];
      o.nrm[c] = !skin_normals ? n[c] : sum > 0 ? rn[c] : n[c];
    }
  }
}

// Builds one bind-pose box per bone over the vertices it influences, so a vertex with three usable
// bones grows three boxes. The result depends on `usable` as well as on the arrays and must be
// rebuilt when either changes.
void qzgl_skin_bind_boxes(QzglSkinBoxes* boxes, const float* positions, const float* weights,
                          const uint32_t* bone_indices, int32_t usable, int32_t count) {
  std::memset(boxes->used, 0, sizeof boxes->used);
  boxes->unweighted_valid = 0;
  boxes->sane = 1;
  for (int32_t v = 0; v < count; ++v) {
    const float* p = positions + 3 * v;
    bool assigned = false;
    for (int k = 0; k < 4; ++k) {
      const float w = qzgl_skin_weight(weights[4 * v + k]);
      if (w == 0) continue;
      // Written as a negated test so that NaN fails too. The posed bounds rely on each vertex
      // being an average with positive weights; a negative weight could push it outside its bones'
      // boxes, so `sane` drops to 0 and qzgl_skin_posed_bounds declines.
      if (!(w > 0 && w < 1e30f)) boxes->sane = 0;
      const uint32_t b = (bone_indices[v] >> (8 * k)) & 0xFF;
      if (int32_t(b) >= usable) continue;
      box_grow(boxes->box[b], p, !boxes->used[b]);
      boxes->used[b] = 1;
      assigned = true;
    }
    // Skinning leaves these vertices in the bind pose, so they get a box that no bone moves.
    if (!assigned) {
      box_grow(boxes->unweighted, p, !boxes->unweighted_valid);
      boxes->unweighted_valid = 1;
    }
  }
}

// A posed vertex is a weighted average of its images under its bones, and each image lies within
// the transformed corners of that bone's box, so the union of those corners encloses it. The
// outputs count only when 1 is returned: a failure on a later axis can leave earlier axes already
// written.
int qzgl_skin_posed_bounds(const QzglSkinBoxes* boxes, const float* palette, int32_t usable, float out_min[3],
                           float out_max[3]) {
  if (!boxes->sane) return 0;
  float lo[3], hi[3], mag[3] = {0, 0, 0};
  bool any = false;
  if (boxes->unweighted_valid) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = boxes->unweighted[a], hi[a] = boxes->unweighted[3 + a];
      mag[a] = std::fmax(std::fabs(lo[a]), std::fabs(hi[a]));
    }
    any = true;
  }
  for (int32_t b = 0; b < usable && b < 256; ++b) {
    if (!boxes->used[b]) continue;
    const float* box = boxes->box[b];
    const float* m = palette + 16 * b;
    for (int k = 0; k < 8; ++k) {
      // Bits 0, 1 and 2 of k choose max over min for x, y and z: k = 5 takes max x, min y, max z.
      const float x = box[k & 1 ? 3 : 0], y = box[k & 2 ? 4 : 1], z = box[k & 4 ? 5 : 2];
      for (int a = 0; a < 3; ++a) {
        const float q = x * m[a] + y * m[4 + a] + z * m[8 + a] + m[12 + a];
        if (!any || q < lo[a]) lo[a] = q;
        if (!any || q > hi[a]) hi[a] = q;
        // Sums the sizes of the terms rather than taking the size of q, because large terms can
        // cancel to a small q and still leave a large rounding error.
        const float g = std::fabs(m[12 + a]) + std::fabs(m[8 + a] * z) + std::fabs(m[4 + a] * y) + std::fabs(m[a] * x);
        if (g > mag[a]) mag[a] = g;
      }
      any = true;
    }
  }
  if (!any) return 0;
  for (int a = 0; a < 3; ++a) {
    // Covers the rounding differences between this sum and the skinning itself. A magnitude of 100
    // widens each side by 0.001001.
    const float widen = mag[a] * 1e-5f + 1e-6f;
    lo[a] -= widen, hi[a] += widen;
    // The negated comparisons reject NaN as well as huge values.
    if (!(lo[a] > -1e30f) || !(hi[a] < 1e30f)) return 0;
    out_min[a] = lo[a], out_max[a] = hi[a];
  }
  return 1;
}

// Poses the vertices again on the scalar road and measures the true box. A draw counts as one
// violation however many vertices fall outside, and the extent and volume ratios are summed here
// for qzgl_skin_diag_report to average.
void skin_bounds_diag(const float* positions, const float* weights, const uint32_t* bone_indices,
                      const float* palette, int32_t usable, int32_t count, const float box_min[3],
                      const float box_max[3]) {
  if (count <= 0 || !skin_grow(&sDiagScratch, &sDiagScratchCount, count, sizeof(QzglAtomicVertex))) return;
  auto* out = reinterpret_cast<QzglAtomicVertex*>(sDiagScratch);
  qzgl_skin_verts_scalar(out, positions, nullptr, weights, bone_indices, palette, usable, count, 0);
  float ex[6];
  bool outside = false;
  for (int32_t v = 0; v < count; ++v) {
    box_grow(ex, out[v].pos, v == 0);
    for (int a = 0; a < 3; ++a)
      if (out[v].pos[a] < box_min[a] || out[v].pos[a] > box_max[a]) outside = true;
  }
  double exact[3];
  for (int a = 0; a < 3; ++a) {
    exact[a] = double(ex[3 + a]) - double(ex[a]);
    // The small constant keeps a flat mesh from dividing by zero. A bound 2.2 wide over an exact
    // 2.0 adds about 1.1.
    sDiag.extent[a] += (double(box_max[a]) - double(box_min[a])) / (exact[a] + 1e-6);
  }
  const double box_volume = (double(box_max[0]) - box_min[0]) * (double(box_max[1]) - box_min[1]) *
                            (double(box_max[2]) - box_min[2]);
  sDiag.volume += box_volume / ((exact[0] + 1e-9) * (exact[1] + 1e-9) * (exact[2] + 1e-9));
  sDiag.violations += outside ? 1 : 0;
  ++sDiag.draws;
}

void qzgl_skin_diag_report() {
  // Waits for 500 measured draws, then prints and resets, so each line describes its own batch.
  if (!qzgl_skin_diag_on() || sDiag.draws < 500) return;
  const double n = double(sDiag.draws);
  fprintf(stderr,
          "qzdiag: gpuskin bounds %llu draws, %llu outside the exact bounds, extent ratio x %.3f y %.3f z %.3f, volume "
          "ratio %.3f\n",
          sDiag.draws, sDiag.violations, sDiag.extent[0] / n, sDiag.extent[1] / n, sDiag.extent[2] / n,
          sDiag.volume / n);
  sDiag = QzglSkinDiag{};
}

// Returns the entry's cached uv, second uv and colour records, rebuilding them when the sources
// differ from the stored copies. One block, held by entry->skin_static, contains the header, n
// records and n * 20 bytes of raw source copies. Null means the allocation failed. `rebuilt` tells
// the GPU road that its vertex buffer is out of date.
const QzglSkinStatic* qzgl_skin_static(QzglAtomicEntry* entry, const QzglGeometryView& view, bool* rebuilt) {
  *rebuilt = false;
  const int32_t n = view.vertex_count;
  const uint8_t lit = (view.flags & 0x30) == 0x30 && view.normals, has_uv0 = view.uv0 != nullptr,
                has_uv1 = view.uv1 != nullptr, has_prelit = view.prelit != nullptr;
  auto* s = static_cast<QzglSkinStatic*>(entry->skin_static);
  auto* records = s ? reinterpret_cast<QzglSkinStaticVertex*>(s + 1) : nullptr;
  auto copies = [&](QzglSkinStatic* st) {
    uint8_t* c = reinterpret_cast<uint8_t*>(st + 1) + size_t(n) * sizeof(QzglSkinStaticVertex);
    return c;
  };
  // The count and the presence flags must match before any memcmp, since they decide how many
  // bytes exist on both sides.
  bool same = s && s->vertex_count == n && s->lit == lit && s->has_uv0 == has_uv0 && s->has_uv1 == has_uv1 &&
              s->has_prelit == has_prelit;
  if (same) {
    const uint8_t* c = copies(s);
    // Each copy has a fixed place whether or not the others are present: uv0 at 0, uv1 at 8n,
    // prelit at 16n. For 100 vertices these are 0, 800 and 1600.
    if (has_uv0 && std::memcmp(c, view.uv0, size_t(n) * 8) != 0) same = false;
    if (same && has_uv1 && std::memcmp(c + size_t(n) * 8, view.uv1, size_t(n) * 8) != 0) same = false;
    if (same && has_prelit && std::memcmp(c + size_t(n) * 16, view.prelit, size_t(n) * 4) != 0) same = false;
  }
  if (same) return s;
  // The block's size depends only on n, so other changes reuse it in place. If realloc fails, the
  // entry still owns the old block.
  if (!s || s->vertex_count != n) {
    void* block = std::realloc(s, sizeof(QzglSkinStatic) + size_t(n) * (sizeof(QzglSkinStaticVertex) + 20));
    if (!block) return nullptr;
    entry->skin_static = block;
    s = static_cast<QzglSkinStatic*>(block);
    records = reinterpret_cast<QzglSkinStaticVertex*>(s + 1);
  }
  s->vertex_count = n;
  s->lit = lit, s->has_uv0 = has_uv0, s->has_uv1 = has_uv1, s->has_prelit = has_prelit;
  // Starts as an inverted range so that the first vertex sets both ends; with no vertices it stays
  // at 255, 0.
  s->alpha[0] = 255, s->alpha[1] = 0;
  for (int32_t i = 0; i < n; ++i) {
    QzglSkinStaticVertex& r = records[i];
    r.uv[0] = r.uv[1] = 0;
    if (has_uv0) std::memcpy(r.uv, view.uv0 + 2 * i, 8);
    // Without a second uv set the first is repeated, or zeros if there is none either.
    std::memcpy(r.uv2, has_uv1 ? view.uv1 + 2 * i : r.uv, 8);
    qzgl_view_colour(view, i, r.col);
    if (r.col[3] < s->alpha[0]) s->alpha[0] = r.col[3];
    if (r.col[3] > s->alpha[1]) s->alpha[1] = r.col[3];
  }
  uint8_t* c = copies(s);
  if (has_uv0) std::memcpy(c, view.uv0, size_t(n) * 8);
  if (has_uv1) std::memcpy(c + size_t(n) * 8, view.uv1, size_t(n) * 8);
  if (has_prelit) std::memcpy(c + size_t(n) * 16, view.prelit, size_t(n) * 4);
  *rebuilt = true;
  return s;
}

// Poses the vertices on the CPU and leaves the entry's attributes pointing at them, in the ring or
// in the entry's own buffer. Returns 0 when it declines.
int skin_upload(QzglAtomicEntry* entry, SgpGeometry* geometry, const void* morph_target, const void* skin,
                const void* hierarchy) {
  const QzglSkinInputs in = qzgl_skin_inputs(geometry, morph_target, skin, hierarchy);
  // Mend: a decline after a posed (or ring-streamed) draw would draw stale or foreign vertices
  // as "the bind pose"; the entry's own buffer gets the bind pose back first.
  if (!in.ok || !skin_grow(&sScratch, &sScratchCount, in.vertices, sizeof(QzglAtomicVertex))) {
    restore_bind_pose(entry, geometry, morph_target);
    return 0;
  }
  if (entry->vao) qzgl_glBindVertexArray(entry->vao);
  qzgl_skin_bones(in.skin_to_bone, in.node_matrices, in.usable, sCpuBones);
  QzglGeometryView view;
  view_of_geometry(&view, geometry, morph_target);
  const QzglSkinStatic* st = nullptr;
  bool rebuilt = false;
  // A null result, whether from the switch, a differing vertex count or a failed allocation, only
  // means that the loop below derives the same fields afresh.
  if (qzgl_skin_fast_on() && in.vertices == entry->vertex_count) st = qzgl_skin_static(entry, view, &rebuilt);
  uint8_t alpha[2] = {255, 0};
  if (st) {
    const QzglSkinStaticVertex* r = qzgl_skin_static_vertices(st);
    for (int32_t i = 0; i < in.vertices; ++i) {
      std::memcpy(sScratch[i].uv, r[i].uv, 8);
      std::memcpy(sScratch[i].col, r[i].col, 4);
      std::memcpy(sScratch[i].uv2, r[i].uv2, 8);
    }
    alpha[0] = st->alpha[0], alpha[1] = st->alpha[1];
  } else {
    for (int32_t i = 0; i < in.vertices; ++i) {
      QzglAtomicVertex& o = sScratch[i];
      o.uv[0] = o.uv[1] = 0;
      if (view.uv0) std::memcpy(o.uv, view.uv0 + 2 * i, 8);
      std::memcpy(o.uv2, view.uv1 ? view.uv1 + 2 * i : o.uv, 8);
      qzgl_view_colour(view, i, o.col);
      if (o.col[3] < alpha[0]) alpha[0] = o.col[3];
      if (o.col[3] > alpha[1]) alpha[1] = o.col[3];
    }
  }
  if (qzgl_skin_simd_on())
    qzgl_skin_verts_simd(sScratch, in.positions, in.normals, in.weights, in.bone_indices, sCpuBones, in.usable,
                         in.vertices, in.normals != nullptr);
  else
    qzgl_skin_verts_scalar(sScratch, in.positions, in.normals, in.weights, in.bone_indices, sCpuBones, in.usable,
                           in.vertices, in.normals != nullptr);
  entry->model_alpha[0] = alpha[0], entry->model_alpha[1] = alpha[1];
  // Cleared first so that a box from an earlier pose is not taken for this one when bounds are not
  // wanted.
  entry->skin_box_valid = 0;
  if (sSkinBoundsWanted) {
    // These bounds are exact because the posed vertices are at hand; the GPU road has to estimate
    // from bone boxes.
    for (int32_t i = 0; i < in.vertices; ++i)
      for (int a = 0; a < 3; ++a) {
        const float p = sScratch[i].pos[a];
        if (i == 0 || p < entry->skin_box_min[a]) entry->skin_box_min[a] = p;
        if (i == 0 || p > entry->skin_box_max[a]) entry->skin_box_max[a] = p;
      }
    entry->skin_box_valid = 1;
  }
  const size_t bytes = size_t(in.vertices) * sizeof(QzglAtomicVertex);
  int64_t offset = -1;
  // The ring is used only with a VAO. A negative offset means the vertices were not placed there,
  // and the entry's own buffer is used instead.
  if (entry->vao && qzgl_ring_usable()) offset = qzgl_ring_put(sScratch, bytes);
  if (offset >= 0) {
    // The ring buffer must be bound before the attributes are set, because each pointer captures
    // the current binding. The entry's own buffer is not touched on this path, so vbo_posed keeps
    // its value.
    qzgl_glBindBuffer(GL_ARRAY_BUFFER, qzgl_ring_buffer());
    entry_attribs_at(size_t(offset));
    entry->attribs_in_ring = 1;
  } else {
    qzgl_glBindBuffer(GL_ARRAY_BUFFER, entry->vbo);
    qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), sScratch, GL_DYNAMIC_DRAW);
    // The upload above has replaced the bind pose; this flag makes restore_bind_pose put it back
    // when needed.
    entry->vbo_posed = 1;
    // An earlier draw left the attributes on the ring, so they return to the buffer bound just
    // above.
    if (entry->attribs_in_ring) {
      if (entry->vao) entry_attribs_at(0);
      entry->attribs_in_ring = 0;
    }
  }
  return 1;
}
