// Shape geometry: the fill builder (closed outlines as triangulated polygons) and the stroke
// builder (bands along every subpath), both writing into one SgpGeometry at running cursors.
#include <cstdio>
#include <cstring>

#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/2d/sgt2d_path_nodes.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"

using namespace t2dpath;

namespace {

constexpr uint32_t kScratchHint = 0x30190;
constexpr int32_t kMaxVertices = 65536;  // triangles keep 16-bit vertex indices

void log_once(bool& done, const char* what) {
  if (done) return;
  done = true;
  std::fprintf(stderr, "2d shapes: %s\n", what);
}

// The chain is a circle through `next`, walked from the given record's next round to the given
// record itself (a chain cut short at 0 goes on with the given record).
template <class Visit>
void walk(GuestAddress given, Visit visit) {
  Path2d* last = path_at(given);
  Path2d* r = path_at(last->next ? last->next : given);
  for (;;) {
    visit(r);
    if (r == last) return;
    r = path_at(r->next ? r->next : given);
  }
}

// The material for one build, holding the build's reference; 0 when none can be made.
SgpMaterial* take_material(Brush2d* b, GuestAddress colourWord) {
  if (!b->material) {
    const GuestAddress m = func_00494be0();
    if (!m) {
      static bool logged;
      log_once(logged, "no material for a brush; its triangles have none");
      return nullptr;
    }
    auto* mat = qz_guest_ptr<SgpMaterial>(m);
    if (b->texture) qzsg_SgpMaterialSetTexture(mat, qz_g2h(b->texture));
    if (b->flags & kBrush2dShaded) std::memcpy(mat->colour, qz_g2h(colourWord), 4);
    else std::memcpy(mat->colour, b->rgba, 4);
    // This first reference is the brush's own (released when the brush is destroyed).
    b->material = m;
  }
  auto* mat = qz_guest_ptr<SgpMaterial>(b->material);
  ++mat->refCount;
  return mat;
}

void drop_material(SgpMaterial* m) {
  if (m) func_00494cc0(qz_h2g(m));
}

// Running write positions into the geometry's arrays.
struct Writer {
  SgpGeometry* g;
  SgpMaterial* material;
  float z;
  int32_t vertex, colour, uv, triangle;
  void position(float x, float y) {
    float* v = qz_guest_ptr<float>(sg_geometry_morph_target(g, 0)->verts) + 3 * vertex++;
    v[0] = x;
    v[1] = y;
    v[2] = z;
  }
  void rgba(const uint8_t* c) { std::memcpy(qz_guest_ptr<uint8_t>(g->preLitLum) + 4 * colour++, c, 4); }
  void texcoord(float u, float v) {
    float* t = qz_guest_ptr<float>(g->texCoords[0]) + 2 * uv++;
    t[0] = u;
    t[1] = v;
  }
  void tri(int32_t a, int32_t b, int32_t c) {
    SgpTriangle* t = sg_geometry_triangles(g) + triangle++;
    qzsg_SgpGeometryTriangleSetVertexIndices(g, t, a & 0xFFFF, b & 0xFFFF, c & 0xFFFF);
    if (material) qzsg_SgpGeometryTriangleSetMaterial(g, t, material);
  }
};

const uint8_t kWhite[4] = {255, 255, 255, 255};

// start + t * change, the product first.
float along(float start, float t, float change) { return sgf::add(start, t * change); }

void finish(GuestAddress vcursor, GuestAddress tcursor, int32_t v, int32_t t) {
  qz_guest_write32(vcursor, qz_guest_read32(vcursor) + uint32_t(v));
  qz_guest_write32(tcursor, qz_guest_read32(tcursor) + uint32_t(t));
}

// Nodes that would take the geometry past 16-bit vertex indices are refused.
bool fits(GuestAddress vcursor, int32_t v) {
  if (int64_t(int32_t(qz_guest_read32(vcursor))) + v <= kMaxVertices) return true;
  static bool logged;
  log_once(logged, "a shape passes 65536 vertices; the node is not written");
  return false;
}

}  // namespace

GuestAddress func_004a6630(GuestAddress path, void* brush, GuestAddress geometry, GuestAddress vcursor,
                           GuestAddress tcursor) {
  auto* b = static_cast<Brush2d*>(brush);
  Toolkit2dState& s = t2d();
  SgpMaterial* material = take_material(b, kFillColourWord);
  // Records of fewer than three nodes outline no polygon: they are skipped here and in the
  // caller's count.
  int32_t V = 0, T = 0, m = 0;
  walk(path, [&](Path2d* r) {
    const int32_t n = nodes_in(r);
    if (n < 3) return;
    V += n;
    T += n - 3;
    if (n - 3 > m) m = n - 3;
  });
  GuestAddress buffer = 0;
  if (m) {
    if (s.indexScratchCapacity < 3 * m) {
      if (s.indexScratch) sg_free_guest(s.indexScratch);
      s.indexScratchCapacity = 0;
      s.indexScratch = sg_malloc_guest(uint32_t(12 * m), kScratchHint);
      if (!s.indexScratch) {
        drop_material(material);  // Mend: a failed scratch no longer keeps the build's material reference.
        return 0;
      }
      s.indexScratchCapacity = 3 * m;
    }
    buffer = s.indexScratch;
  }
  if (T && V && fits(vcursor, V)) {
    Writer w{qz_guest_ptr<SgpGeometry>(geometry), material, s.flatDepth, int32_t(qz_guest_read32(vcursor)), 0, 0,
             int32_t(qz_guest_read32(tcursor))};
    w.colour = w.uv = w.vertex;
    int32_t f = w.vertex;
    // The box and the triangulator's count word live in guest memory, where the calls read them.
    const GuestAddress words = sg_malloc_guest(20, kScratchHint);
    if (!words) {
      drop_material(material);  // Mend: as above, for the box and count words.
      return 0;
    }
    float* box = qz_guest_ptr<float>(words);
    const GuestAddress word = words + 16;
    walk(path, [&](Path2d* r) {
      const int32_t n = nodes_in(r);
      if (n < 3) return;
      const float inset = r->inset;
      const PathNode2d* first = node_any(r, 0);
      box[0] = box[2] = first->x;
      box[1] = box[3] = first->y;
      func_004ac020(r, words);
      const float sx = sgf::div(1.0f, sgf::sub(box[2], box[0]));
      const float sy = sgf::div(1.0f, sgf::sub(box[3], box[1]));
      for (int32_t i = 0; i < n; ++i) {
        const PathNode2d* p = node_any(r, i);
        const float vx = sgf::sub(p->x, inset * p->normalX), vy = sgf::sub(p->y, inset * p->normalY);
        w.position(vx, vy);
        const float P = sgf::sub(vx, box[0]) * sx, Q = sgf::sub(vy, box[1]) * sy;
        auto spread = [&](float loS, float loD, float hiS, float hiD) {
          const float lo = along(loS, P, loD), hi = along(hiS, P, hiD);
          return along(lo, Q, sgf::sub(hi, lo));
        };
        if (b->flags & kBrush2dShaded) {
          uint8_t c[4];
          for (int k = 0; k < 4; ++k)
            c[k] = brush_colour_byte(spread(b->colourB[k], b->colourDeltaB[k], b->colourA[k], b->colourDeltaA[k]));
          w.rgba(c);
        } else {
          w.rgba(kWhite);
        }
        if (b->texture)
          w.texcoord(spread(b->uvB[0], b->uvDeltaB[0], b->uvA[0], b->uvDeltaA[0]),
                     spread(b->uvB[1], b->uvDeltaB[1], b->uvA[1], b->uvDeltaA[1]));
      }
      // This record's triples are cleared first, so what the triangulator leaves unwritten is a
      // degenerate triangle at f, never an earlier record's indices.
      const int32_t tris = n - 3;
      if (tris) std::memset(qz_g2h(buffer), 0, size_t(12) * size_t(tris));
      qz_guest_write32(word, uint32_t(tris));
      func_004b0fa0(r, word, buffer);
      const uint32_t* idx = tris ? qz_guest_ptr<uint32_t>(buffer) : nullptr;
      for (int32_t k = 0; k < tris; ++k)
        w.tri(f + int32_t(idx[3 * k]), f + int32_t(idx[3 * k + 1]), f + int32_t(idx[3 * k + 2]));
      f += n;
    });
    sg_free_guest(words);
  }
  drop_material(material);
  finish(vcursor, tcursor, V, T);
  return path;
}
QZ_NATIVE(0x4A6630, func_004a6630, "iipiii");

GuestAddress func_004ace80(GuestAddress path, void* brush, GuestAddress geometry, GuestAddress vcursor,
                           GuestAddress tcursor) {
  auto* b = static_cast<Brush2d*>(brush);
  SgpMaterial* material = take_material(b, kStrokeColourWord);
  // Records without nodes make no band: they are skipped here and in the caller's count.
  int32_t V = 0, T = 0;
  walk(path, [&](Path2d* r) {
    const int32_t n = nodes_in(r);
    if (n < 1) return;
    V += 2 * n;
    T += 2 * n - 2;
  });
  const float halfWidth = b->halfWidth;
  if (T && V && fits(vcursor, V)) {
    Writer w{qz_guest_ptr<SgpGeometry>(geometry), material, t2d().flatDepth, int32_t(qz_guest_read32(vcursor)), 0,
             0, int32_t(qz_guest_read32(tcursor))};
    w.colour = w.uv = w.vertex;
    int32_t f = w.vertex;
    walk(path, [&](Path2d* r) {
      const int32_t n = nodes_in(r);
      if (n < 1) return;
      const float inset = r->inset;
      const float scale = sgf::div(1.0f, node_any(r, n - 1)->length);
      const float wo = sgf::add(halfWidth, inset), wi = sgf::sub(halfWidth, inset);
      for (int32_t i = 0; i < n; ++i) {
        const PathNode2d* p = node_any(r, i);
        const float t = p->length * scale;
        for (int side = 0; side < 2; ++side) {
          if (side == 0) w.position(sgf::sub(p->x, wo * p->normalX), sgf::sub(p->y, wo * p->normalY));
          else w.position(sgf::add(p->x, wi * p->normalX), sgf::add(p->y, wi * p->normalY));
          const float* colour = side == 0 ? b->colourA : b->colourB;
          const float* change = side == 0 ? b->colourDeltaA : b->colourDeltaB;
          if (b->flags & kBrush2dShaded) {
            uint8_t c[4];
            for (int k = 0; k < 4; ++k) c[k] = brush_colour_byte(along(colour[k], t, change[k]));
            w.rgba(c);
          } else {
            w.rgba(kWhite);
          }
          const float* uv = side == 0 ? b->uvA : b->uvB;
          const float* uvChange = side == 0 ? b->uvDeltaA : b->uvDeltaB;
          if (b->flags & kBrush2dTextured) w.texcoord(along(uv[0], t, uvChange[0]), along(uv[1], t, uvChange[1]));
        }
      }
      for (int32_t k = 0; k + 1 < n; ++k) {
        const int32_t base = f + 2 * k;
        w.tri(base, base + 1, base + 2);
        w.tri(base + 1, base + 3, base + 2);
      }
      f += 2 * n;
    });
  }
  drop_material(material);
  finish(vcursor, tcursor, V, T);
  return path;
}
QZ_NATIVE(0x4ACE80, func_004ace80, "iipiii");
