// The near-plane cut of atomics: geometry reaching nearer than the camera's near plane is cut on
// the CPU at a plane just beyond it (GL's own clip plane differs from the console's), and the cut
// copy is drawn through the streaming ring or two reusable stream buffers.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gl/atomic.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/vertex_ring.h"

namespace {

// These work arrays grow and are reused by later cuts. A cut entry's ranges point into
// sClipRanges, so they hold only until the next cut.
std::vector<QzglAtomicVertex> sClipVerts;
std::vector<QzglCacheTriangle> sClipIn, sClipOut;
std::vector<uint32_t> sClipIndices;
std::vector<QzglBucketRange> sClipRanges;
GLuint sClipVbo = 0, sClipIbo = 0, sClipVao = 0;
int sNearSwitch = -1, sNearCacheSwitch = -1;

// The fourth row of the clip matrix applied to a model position, which gives the clip w compared
// with the near plane.
float w_of(const float r[4], const float* p) { return r[0] * p[0] + r[1] * p[1] + r[2] * p[2] + r[3]; }

// Grows a vector to at least n elements; false when it cannot.
template <class T>
bool grow(std::vector<T>& v, size_t n) {
  try {
    if (v.size() < n) v.resize(n);
  } catch (...) {
    return false;
  }
  return true;
}

QzglAtomicVertex lerp(const QzglAtomicVertex& a, const QzglAtomicVertex& b, float s) {
  QzglAtomicVertex o;
  for (int c = 0; c < 3; ++c) {
    o.pos[c] = (b.pos[c] - a.pos[c]) * s + a.pos[c];
    o.nrm[c] = (b.nrm[c] - a.nrm[c]) * s + a.nrm[c];
  }
  for (int c = 0; c < 2; ++c) {
    o.uv[c] = (b.uv[c] - a.uv[c]) * s + a.uv[c];
    o.uv2[c] = (b.uv2[c] - a.uv2[c]) * s + a.uv2[c];
  }
  for (int c = 0; c < 4; ++c) {
    // The added 0.5 rounds to nearest when the value is truncated: 10 to 20 at s = 0.25 is 12.5,
    // which becomes 13. The clamp keeps the conversion to a byte within range.
    float x = (float(b.col[c]) - float(a.col[c])) * s + float(a.col[c]) + 0.5f;
    x = x < 0 ? 0 : x > 255 ? 255 : x;
    o.col[c] = uint8_t(x);
  }
  return o;
}

}  // namespace

// Tells whether any vertex lies nearer than the near plane. The bounding box is tried first
// because its eight corners settle most distant geometry without a walk over the vertices.
int draw_crosses_camera_plane(const QzglAtomicEntry& entry, const QzglGeometryView& view, const float clip[16],
                              float near_plane) {
  if (sNearSwitch < 0) sNearSwitch = qzgl_gl_feature("QZPC_NEARPLANE");
  if (!sNearSwitch || !view.positions || view.vertex_count <= 0) return 0;
  const float r[4] = {clip[3], clip[7], clip[11], clip[15]};
  // With no x, y or z part in the w row, w is the same everywhere, as in a parallel projection,
  // and there is nothing to cut.
  if (std::fabs(r[0]) + std::fabs(r[1]) + std::fabs(r[2]) < 1e-6f) return 0;
  float lo = 1e30f;
  for (int k = 0; k < 8; ++k) {
    // The three bits of k choose minimum or maximum per axis: k = 5 is maximum x, minimum y,
    // maximum z.
    const float p[3] = {k & 1 ? entry.box_max[0] : entry.box_min[0], k & 2 ? entry.box_max[1] : entry.box_min[1],
                        k & 4 ? entry.box_max[2] : entry.box_min[2]};
    const float w = w_of(r, p);
    if (w < lo) lo = w;
  }
  if (lo >= near_plane) return 0;
  // A box corner can be nearer than any real vertex, so the box alone cannot prove a crossing.
  for (int32_t i = 0; i < view.vertex_count; ++i)
    if (w_of(r, view.positions + 3 * i) < near_plane) return 1;
  return 0;
}

// Output arrays must have room for vertex_count plus two vertices per triangle, and for two
// triangles per input triangle. Returns the number of triangles written, which is 0 when all lie
// in front of the cut.
int32_t qzgl_near_cut_triangles(const QzglAtomicVertex* vertices, int32_t vertex_count,
                                const QzglCacheTriangle* triangles, int32_t triangle_count, const float w_row[4],
                                float near_plane, QzglAtomicVertex* out_vertices, int32_t* out_vertex_count,
                                QzglCacheTriangle* out_triangles) {
  // For a near plane of 1 the cut lies at 1.0011, so rounding in the new vertices does not put
  // them back on the near side.
  const float t0 = near_plane * 1.001f + 0.0001f;
  // The original vertices keep their places, so uncut triangles can keep their indices; new
  // vertices are appended after them.
  std::memcpy(out_vertices, vertices, size_t(vertex_count) * sizeof(QzglAtomicVertex));
  int32_t nv = vertex_count, nt = 0;
  for (int32_t t = 0; t < triangle_count; ++t) {
    const QzglCacheTriangle& tr = triangles[t];
    float w[3];
    int inside = 0;
    for (int k = 0; k < 3; ++k) {
      w[k] = w_of(w_row, vertices[tr.v[k]].pos);
      if (w[k] >= t0) ++inside;
    }
    if (inside == 0) continue;
    if (inside == 3) {
      out_triangles[nt++] = tr;
      continue;
    }
    uint32_t e[4];
    int ne = 0;
    // Walks the three edges in order, keeping inside corners and adding a vertex at each crossing.
    // One inside corner gives a triangle and two give a quad, and the winding is preserved.
    for (int k = 0; k < 3; ++k) {
      const int k2 = (k + 1) % 3;
      const bool in0 = w[k] >= t0, in1 = w[k2] >= t0;
      if (in0) e[ne++] = tr.v[k];
      if (in0 != in1) {
        // The ends lie on opposite sides of t0, so the divisor is not zero. With t0 = 1, w going
        // from 3 to -1 gives s = 0.5.
        const float s = (t0 - w[k]) / (w[k2] - w[k]);
        out_vertices[nv] = lerp(vertices[tr.v[k]], vertices[tr.v[k2]], s);
        e[ne++] = uint32_t(nv++);
      }
    }
    out_triangles[nt++] = QzglCacheTriangle{{e[0], e[1], e[2]}, tr.bucket};
    if (ne == 4) out_triangles[nt++] = QzglCacheTriangle{{e[0], e[2], e[3]}, tr.bucket};
  }
  *out_vertex_count = nv;
  return nt;
}

bool qzgl_near_cut(QzglAtomicEntry& entry, const QzglGeometryView& view, const float clip[16], float near_plane,
                   QzglAtomicEntry* cut, size_t* index_base) {
  if (sNearCacheSwitch < 0) sNearCacheSwitch = qzgl_gl_feature("QZPC_NEAR_CACHE");
  // Mend: sized by the rebuilt triangles, not the view's count (sector strips and fans give more).
  const int32_t tcount = qzgl_view_triangles(view, nullptr);
  const size_t vc = size_t(view.vertex_count), buckets = size_t(view.bucket_count) + 1;
  // Worst-case room for the cut: with 24 vertices and 10 triangles that is 45 vertices, 21
  // triangles and 61 indices, including the spare element.
  if (!grow(sClipIn, size_t(tcount) + 1) || !grow(sClipVerts, vc + 2 * size_t(tcount) + 1) ||
      !grow(sClipOut, 2 * size_t(tcount) + 1) || !grow(sClipIndices, 6 * size_t(tcount) + 1) ||
      !grow(sClipRanges, buckets))
    return false;
  qzgl_view_triangles(view, sClipIn.data());

  std::vector<QzglAtomicVertex> own;
  const QzglAtomicVertex* bind = entry.near_copy;
  if (!bind) {
    try {
      own.resize(vc);
    } catch (...) {
      return false;
    }
    qzgl_view_vertices(view, own.data());
    bind = own.data();
    if (sNearCacheSwitch) {
      // The copy is in model space, so it stays usable when the camera moves. It comes from malloc
      // and belongs to the entry; if the allocation fails, this cut still uses the local copy and
      // the next one tries again.
      entry.near_copy = static_cast<QzglAtomicVertex*>(std::malloc(vc * sizeof(QzglAtomicVertex)));
      if (entry.near_copy) std::memcpy(entry.near_copy, bind, vc * sizeof(QzglAtomicVertex));
    }
  }
  const float r[4] = {clip[3], clip[7], clip[11], clip[15]};
  int32_t nv = 0;
  const int32_t nt = qzgl_near_cut_triangles(bind, int32_t(vc), sClipIn.data(), tcount, r, near_plane,
                                             sClipVerts.data(), &nv, sClipOut.data());

  qzgl_group_by_bucket(sClipOut.data(), nt, buckets, sClipRanges.data(), sClipIndices.data());

  const size_t vbytes = size_t(nv) * sizeof(QzglAtomicVertex), ibytes = size_t(nt) * 12;
  // The vertex buffer name stands for all the objects: when it is zero, the buffers and, if in
  // use, the vertex array are created together.
  if (!sClipVbo) {
    qzgl_glGenBuffers(1, &sClipVbo);
    qzgl_glGenBuffers(1, &sClipIbo);
    if (qzgl_atomic_vao_on()) qzgl_glGenVertexArrays(1, &sClipVao);
  }
  *index_base = 0;
  bool ring = false;
  if (sClipVao) {
    qzgl_glBindVertexArray(sClipVao);
    if (qzgl_ring_usable() && ibytes) {
      const int64_t vo = qzgl_ring_put(sClipVerts.data(), vbytes);
      // Both uploads must succeed. If the indices do not fit, the vertices already put in the ring
      // are ignored and the stream buffers take over.
      const int64_t io = vo >= 0 ? qzgl_ring_put(sClipIndices.data(), ibytes) : -1;
      if (vo >= 0 && io >= 0) {
        qzgl_glBindBuffer(GL_ARRAY_BUFFER, qzgl_ring_buffer());
        qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, qzgl_ring_buffer());
        for (GLuint i = 0; i < 5; ++i) qzgl_glEnableVertexAttribArray(i);
        // Attributes start at the vertex data's ring offset, so indices still count from 0, while
        // the index data's own offset goes back to the caller through index_base.
        entry_attribs_at(size_t(vo));
        *index_base = size_t(io);
        ring = true;
      }
    }
  }
  if (!ring) {
    qzgl_glBindBuffer(GL_ARRAY_BUFFER, sClipVbo);
    qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbytes), sClipVerts.data(), GL_STREAM_DRAW);
    // The vertex array remembers its element buffer and may still refer to the ring from an
    // earlier cut, so the binding is made again.
    qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sClipIbo);
    // The extra 4 bytes keep the buffer from being empty when every triangle is cut away; the
    // spare index reserved above covers the read.
    qzgl_glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ibytes + 4), sClipIndices.data(), GL_STREAM_DRAW);
    if (sClipVao) {
      for (GLuint i = 0; i < 5; ++i) qzgl_glEnableVertexAttribArray(i);
      entry_attribs();
    }
  }
  *cut = entry;
  // The result is a shallow copy of the entry. Its buffers and ranges belong to this module, so it
  // must not be released as an entry of its own.
  cut->vbo = sClipVbo;
  cut->ibo = sClipIbo;
  cut->vao = sClipVao;
  cut->ranges = sClipRanges.data();
  return true;
}

// The names died with the context, so they are forgotten and not deleted; the next cut creates new
// ones.
void qzgl_near_context_lost() { sClipVbo = sClipIbo = sClipVao = 0; }
