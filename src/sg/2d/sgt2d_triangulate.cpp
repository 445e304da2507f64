// The polygon triangulator of filled outlines: diagonal splitting at convex corners, over rings of
// vertex nodes and polygons taken from two free lists, writing three vertex indices per triangle.
#include <cstdio>
#include <vector>

#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/2d/sgt2d_path_nodes.h"
#include "sg/sg_float.h"

namespace {

Sgt2dTriVertex* vnode(GuestAddress a) { return qz_guest_ptr<Sgt2dTriVertex>(a); }
Sgt2dTriPolygon* poly(GuestAddress a) { return qz_guest_ptr<Sgt2dTriPolygon>(a); }
SgFreeList* list(GuestAddress handle) { return handle ? qz_guest_ptr<SgFreeList>(handle) : nullptr; }

GuestAddress take(GuestAddress handle) {
  SgFreeList* l = list(handle);
  void* e = l ? sg_free_list_entry_alloc(l, kTriHint) : nullptr;
  return e ? qz_h2g(e) : 0;
}

GuestAddress new_node(int32_t index) {
  const GuestAddress n = take(t2d().triVertexList);
  if (n) *vnode(n) = Sgt2dTriVertex{0, index};
  return n;
}
void free_node(GuestAddress n) {
  *vnode(n) = Sgt2dTriVertex{0, -1};
  sg_free_list_entry_free(list(t2d().triVertexList), vnode(n));
}

GuestAddress new_polygon() {
  const GuestAddress p = take(t2d().triPolygonList);
  if (p) *poly(p) = Sgt2dTriPolygon{0, 0, 0, 0, 0};
  return p;
}

// Appends node `n` after `last` in a ring being built (the first links to itself).
GuestAddress append(GuestAddress last, GuestAddress n) {
  if (!last) {
    vnode(n)->next = n;
  } else {
    vnode(n)->next = vnode(last)->next;
    vnode(last)->next = n;
  }
  return n;
}

struct Coords {
  const float* v;
  float x(int32_t i) const { return v[2 * i]; }
  float y(int32_t i) const { return v[2 * i + 1]; }
};

// Side class of vertex a against the directed line b -> c.
int32_t side(const Coords& c, int32_t a, int32_t b, int32_t e) {
  const SgV2d line{sgf::sub(c.y(e), c.y(b)), sgf::sub(c.x(b), c.x(e))};
  SgV2d m;
  qzsg_SgV2dNormalize(&m, &line);
  const float s = sgf::add(m.x * sgf::sub(c.x(b), c.x(a)), m.y * sgf::sub(c.y(b), c.y(a)));
  return s > 0.0f ? kSideLeft : s < 0.0f ? kSideRight : kSideOn;
}

int32_t triangle_class(const Coords& c, int32_t p, int32_t k, int32_t m, int32_t n) {
  const int32_t a = side(c, p, k, m), b = side(c, p, m, n), d = side(c, p, n, k);
  if (a == kSideLeft && b == kSideLeft && d == kSideLeft) return kTriInside;
  if (a != kSideOn && b != kSideOn && d != kSideOn) return kTriOutside;
  return kTriOnLine;
}

void emit(const Sgt2dTriPolygon* p, int32_t index) {
  auto* out = qz_guest_ptr<Sgt2dTriOutput>(p->output);
  qz_guest_write32(out->indices + 4 * out->indexCount, uint32_t(index));
  ++out->indexCount;
}

// Splits P between nodes u and v: P keeps u .. (before v) and a copy of v, the new polygon gets
// v .. (before u) and a copy of u. 0 (P unchanged) when the new records cannot be had.
GuestAddress split(GuestAddress P, GuestAddress u, GuestAddress v) {
  const GuestAddress Q = new_polygon();
  if (!Q) return 0;
  // Mend: both copies are taken before the ring is cut, so a failed allocation leaves P whole.
  const GuestAddress copyV = new_node(vnode(v)->index), copyU = copyV ? new_node(vnode(u)->index) : 0;
  if (!copyU) {
    if (copyV) free_node(copyV);
    *poly(Q) = Sgt2dTriPolygon{};
    sg_free_list_entry_free(list(t2d().triPolygonList), poly(Q));
    return 0;
  }
  int32_t first = 0, second = 0;
  GuestAddress beforeV = u, beforeU = v;
  for (GuestAddress n = u; n != v; n = vnode(n)->next) beforeV = n, ++first;
  for (GuestAddress n = v; n != u; n = vnode(n)->next) beforeU = n, ++second;
  vnode(beforeV)->next = copyV;
  vnode(copyV)->next = u;
  vnode(beforeU)->next = copyU;
  vnode(copyU)->next = v;
  Sgt2dTriPolygon* p = poly(P);
  p->ring = copyV;
  p->vertexCount = first + 1;
  *poly(Q) = Sgt2dTriPolygon{0, copyU, p->output, second + 1, p->vertices};
  return Q;
}

enum class Step { Done, Split, Failed };

// One pass over a polygon: a triangle is emitted; otherwise a convex corner is found and the
// polygon split (the new half in *out); a polygon without a left turn gives nothing.
Step step(GuestAddress P, GuestAddress* out) {
  Sgt2dTriPolygon* p = poly(P);
  const GuestAddress head = p->ring;
  if (p->vertexCount == 3) {
    emit(p, vnode(head)->index);
    emit(p, vnode(vnode(head)->next)->index);
    emit(p, vnode(vnode(vnode(head)->next)->next)->index);
    return Step::Done;
  }
  if (!head) return Step::Done;
  const Coords c{qz_guest_ptr<float>(p->vertices)};
  GuestAddress prev = head, cur = vnode(head)->next, next = vnode(cur)->next;
  for (;;) {
    if (side(c, vnode(next)->index, vnode(prev)->index, vnode(cur)->index) == kSideLeft) break;
    if (cur == head) return Step::Done;
    prev = cur;
    cur = next;
    next = vnode(next)->next;
  }
  p->ring = prev;
  const int32_t k = vnode(prev)->index, m = vnode(cur)->index, n = vnode(next)->index;
  float best = 0.0f;
  GuestAddress bestNode = 0;
  SgV2d u{};
  bool normal = false;
  for (GuestAddress o = vnode(next)->next; o != prev; o = vnode(o)->next) {
    const int32_t oi = vnode(o)->index;
    if (triangle_class(c, oi, k, m, n) != kTriInside) continue;
    if (!normal) {
      const SgV2d chord{sgf::sub(c.y(k), c.y(n)), sgf::sub(c.x(n), c.x(k))};
      qzsg_SgV2dNormalize(&u, &chord);
      normal = true;
    }
    const float d = sgf::add(u.x * sgf::sub(c.x(n), c.x(oi)), u.y * sgf::sub(c.y(n), c.y(oi)));
    if (d > best) {
      best = d;
      bestNode = o;
    }
  }
  *out = bestNode ? split(P, cur, bestNode) : split(P, prev, next);
  return *out ? Step::Split : Step::Failed;
}

void release_split(GuestAddress Q) {
  poly(Q)->vertices = 0;  // shared with the polygon it came from
  func_004b0360(Q);
}

}  // namespace

int func_004b1090() {
  Toolkit2dState& s = t2d();
  auto make = [](SgFreeList* record, int32_t size, GuestAddress perBlock, GuestAddress blocks) -> GuestAddress {
    void* l = qzsg_SgFreeListCreateAndPreallocateSpace(size, static_cast<int32_t>(qz_guest_read32(perBlock)), 4,
                                                       static_cast<int32_t>(qz_guest_read32(blocks)), record,
                                                       kTriListHint);
    return l ? qz_h2g(l) : 0;
  };
  s.triVertexList = make(&s.triVertexListHeader, sizeof(Sgt2dTriVertex), kTriVertexEntriesPerBlockWord,
                         kTriVertexPreallocBlocksWord);
  s.triPolygonList = make(&s.triPolygonListHeader, sizeof(Sgt2dTriPolygon), kTriPolygonEntriesPerBlockWord,
                          kTriPolygonPreallocBlocksWord);
  return 1;
}
QZ_NATIVE(0x4B1090, func_004b1090, "i");

int FUN_004b1050() {
  Toolkit2dState& s = t2d();
  if (SgFreeList* l = list(s.triVertexList)) qzsg_SgFreeListDestroy(l);
  if (SgFreeList* l = list(s.triPolygonList)) qzsg_SgFreeListDestroy(l);
  s.triVertexList = s.triPolygonList = 0;
  return 1;
}
QZ_NATIVE(0x4B1050, FUN_004b1050, "i");

int32_t func_004b0430(void* polygon, int32_t a, void* b, void* c) {
  const Coords xy{qz_guest_ptr<float>(static_cast<Sgt2dTriPolygon*>(polygon)->vertices)};
  return side(xy, a, static_cast<Sgt2dTriVertex*>(b)->index, static_cast<Sgt2dTriVertex*>(c)->index);
}
QZ_NATIVE(0x4B0430, func_004b0430, "ipipp");

int32_t func_004b0560(void* polygon, int32_t p, void* k, void* m, int32_t n) {
  const Coords xy{qz_guest_ptr<float>(static_cast<Sgt2dTriPolygon*>(polygon)->vertices)};
  return triangle_class(xy, p, static_cast<Sgt2dTriVertex*>(k)->index, static_cast<Sgt2dTriVertex*>(m)->index, n);
}
QZ_NATIVE(0x4B0560, func_004b0560, "ipippi");

GuestAddress func_004b08c0(GuestAddress polygon, GuestAddress u, GuestAddress v) { return split(polygon, u, v); }
QZ_NATIVE(0x4B08C0, func_004b08c0, "iiii");

int func_004b0360(GuestAddress polygon) {
  Sgt2dTriPolygon* p = poly(polygon);
  if (const GuestAddress head = p->ring) {
    GuestAddress n = head;
    do {
      const GuestAddress next = vnode(n)->next;
      free_node(n);
      n = next;
    } while (n != head && n);
  }
  if (p->vertices) sg_free_guest(p->vertices);
  p->ring = p->vertices = 0;
  p->vertexCount = 0;
  p->reserved = 0;
  sg_free_list_entry_free(list(t2d().triPolygonList), p);
  return 1;
}
QZ_NATIVE(0x4B0360, func_004b0360, "ii");

GuestAddress func_004b0df0(void* subpath) {
  using namespace t2dpath;
  const GuestAddress P = new_polygon();
  if (!P) return 0;
  const auto* r = static_cast<const Path2d*>(subpath);
  const int32_t n = nodes_in(r) - 1;  // the last point repeats the first
  Sgt2dTriPolygon* p = poly(P);
  if (n < 1) return P;
  p->vertices = sg_malloc_guest(uint32_t(n) * 8, kTriHint);
  if (!p->vertices) return P;
  auto* v = qz_guest_ptr<float>(p->vertices);
  GuestAddress last = 0;
  for (int32_t i = 0; i < n; ++i) {
    const GuestAddress node = new_node(i);
    if (!node) {
      // Mend: a node that cannot be had fails the build (the game went on with a null node).
      p->ring = last;
      func_004b0360(P);
      return 0;
    }
    const PathNode2d* pt = node_any(r, i);
    v[2 * i] = pt->x;
    v[2 * i + 1] = pt->y;
    last = append(last, node);
  }
  p->ring = last;
  p->vertexCount = n;
  return P;
}
QZ_NATIVE(0x4B0DF0, func_004b0df0, "ip");

GuestAddress func_004b0b10(void* polygon) {
  // Mend: the game recursed once per split (depth up to the corner count, on whatever console
  // stack reads the file); an explicit work stack in host memory keeps the same output order:
  // the new half first, then the rest of the polygon.
  const GuestAddress top = qz_h2g(polygon);
  std::vector<GuestAddress> work{top};
  bool failed = false;
  while (!work.empty()) {
    const GuestAddress P = work.back();
    work.pop_back();
    GuestAddress Q = 0;
    const Step s = step(P, &Q);
    if (s == Step::Split) {
      work.push_back(P);
      work.push_back(Q);
      continue;
    }
    if (P != top) release_split(P);
    if (s == Step::Failed) {
      failed = true;
      break;
    }
  }
  for (GuestAddress P : work)
    if (P != top) release_split(P);
  // Mend: a failed allocation fails the whole triangulation with no triangles.
  if (failed) qz_guest_ptr<Sgt2dTriOutput>(poly(top)->output)->indexCount = 0;
  return top;
}
QZ_NATIVE(0x4B0B10, func_004b0b10, "ip");

GuestAddress func_004b0fa0(void* subpath, GuestAddress count, GuestAddress buffer) {
  const GuestAddress record = qz_h2g(subpath);
  // Departure: an outline of more than kTriMaxCorners corners is not filled: the index scratch holds no more.
  if (const int32_t corners = t2dpath::nodes_in(static_cast<const Path2d*>(subpath)) - 1; corners > kTriMaxCorners) {
    std::fprintf(stderr, "2d shapes: an outline of %d corners passes %d; it is not filled\n", int(corners),
                 int(kTriMaxCorners));
    qz_guest_write32(count, 0);
    return record;
  }
  const GuestAddress P = func_004b0df0(subpath);
  if (!P) {
    qz_guest_write32(count, 0);  // the polygon could not be built: no triangles
    return record;
  }
  constexpr GuestAddress kOutput = kToolkit2dState + offsetof(Toolkit2dState, triOutput);
  *qz_guest_ptr<Sgt2dTriOutput>(kOutput) = Sgt2dTriOutput{0, buffer};
  poly(P)->output = kOutput;
  func_004b0b10(poly(P));
  qz_guest_write32(count, qz_guest_ptr<Sgt2dTriOutput>(kOutput)->indexCount / 3);
  func_004b0360(P);
  return record;
}
QZ_NATIVE(0x4B0FA0, func_004b0fa0, "ipii");
