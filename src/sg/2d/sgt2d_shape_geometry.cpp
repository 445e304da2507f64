// Shared shape geometry: styled path nodes read from a scene's stream and tessellated once into
// one engine geometry that every shape of the file using it draws; shared by reference count.
#include <algorithm>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/2d/sgt2d_path_nodes.h"
#include "sg/sg_base.h"
#include "sg/sg_geometry.h"
#include "sg/sg_stream.h"

using namespace t2dpath;

namespace {

constexpr uint32_t kPieceHint = 0x30190;

Sgt2dShapePiece* piece_at(GuestAddress a) { return qz_guest_ptr<Sgt2dShapePiece>(a); }
SgSList* nodes_of(const Sgt2dShapePiece* p) { return p->nodes ? qz_guest_ptr<SgSList>(p->nodes) : nullptr; }
int32_t node_count(const Sgt2dShapePiece* p) {
  const SgSList* l = nodes_of(p);
  return l ? l->numElementsFilled : 0;
}
Sgt2dShapeNode* node_of(const Sgt2dShapePiece* p, int32_t i) {
  return static_cast<Sgt2dShapeNode*>(qzsg__sgSListGetEntry(nodes_of(p), i));
}
void* host(GuestAddress a) { return qz_g2h(a); }

// A temporary copy of one subpath for the build: the subpath's own points when they are flat
// (borrowed: the copy's flat flag 0 marks them), else a flattened copy. 0 when no record is left.
GuestAddress prepare(Path2d* sub) {
  const GuestAddress t = func_004ac570();
  if (!t) return 0;
  Path2d* r = path_at(t);
  if (sub->flat) {
    if (r->nodeCount < 0 && r->nodes) qzsg__sgSListDestroy(list_of(r));
    r->nodes = sub->nodes;
    r->nodeCount = sub->nodeCount;
    r->closed = sub->closed;
    r->flat = 0;
  } else {
    func_004abd50(t, qz_h2g(sub));
  }
  r->inset = sub->inset;
  return t;
}

// Destroys a chain of temporaries ending in 0, keeping the borrowed points.
void drop_chain(GuestAddress first) {
  for (GuestAddress r = first; r; r = path_at(r)->next)
    if (!path_at(r)->flat) path_at(r)->nodes = 0;
  func_004ac390(path_at(first));
}

}  // namespace

GuestAddress func_004af760(GuestAddress stream) {
  uint32_t head[2];
  if (qzsg_SgStreamRead(host(stream), head, 8) != 8) return 0;
  // The count is taken as signed: a negative one reads no node, as 0 does. Mend: no entries are
  // appended for it either (the game appended the negative count as it stood, N x 12 overflowing).
  const int32_t n = std::max(static_cast<int32_t>(head[1]), 0);
  // Mend: a count the rest of the stream cannot hold (a flags word per node) is refused.
  if (!t2d_count_fits(stream, uint32_t(n), 4, sizeof(Sgt2dShapeNode))) return 0;
  const GuestAddress piece = sg_malloc_guest(sizeof(Sgt2dShapePiece), kPieceHint);
  if (!piece) return 0;
  Sgt2dShapePiece* p = piece_at(piece);
  SgSList* list = qzsg__sgSListCreate(sizeof(Sgt2dShapeNode), kShapeNodeHint);
  *p = Sgt2dShapePiece{list ? qz_h2g(list) : 0, 1, 0};
  // Mend: a failed read gives the piece and what it holds back (release), instead of leaking it.
  auto fail = [&] {
    func_004af130(piece);
    return GuestAddress{0};
  };
  if (!list) return fail();
  if (n) {
    const GuestAddress first = func_004c1f70(p->nodes, n, kShapeNodeHint);
    if (!first) return fail();  // Mend: a count the list cannot take fails the read.
    std::memset(host(first), 0, size_t(n) * sizeof(Sgt2dShapeNode));
  }
  for (int32_t i = 0; i < n; ++i) {
    uint32_t flags = 0;
    if (qzsg_SgStreamRead(host(stream), &flags, 4) != 4) return fail();
    if (!(flags & kShapeNodeHasPath)) continue;  // an empty node: path and brush stay 0
    Sgt2dShapeNode* node = node_of(p, i);
    uint16_t style[2];
    if (!qzsg_SgStreamReadInt16(qz_guest_ptr<SgStream>(stream), style, 4)) return fail();
    std::memcpy(node->style, style, sizeof style);
    if (!qzsg_SgStreamFindChunk(host(stream), kPathChunk, nullptr, nullptr)) return fail();
    node->path = func_004ac570();
    if (!node->path) return fail();
    func_004ac710(node->path);
    func_004acb10(node->path, stream);
    if (!qzsg_SgStreamFindChunk(host(stream), kBrushChunk, nullptr, nullptr)) return fail();
    node->brush = func_004a5470();
    if (!node->brush) return fail();
    func_004a6530(node->brush, stream);
  }
  p->geometry = func_004af340(piece);
  return piece;
}
QZ_NATIVE(0x4AF760, func_004af760, "ii");

GuestAddress func_004af340(GuestAddress piece) {
  Sgt2dShapePiece* p = piece_at(piece);
  const int32_t k = node_count(p);
  // The build record lives in the console's stack frame; here it is one block with the entries.
  const GuestAddress work = sg_malloc_guest(sizeof(Sgt2dShapeBuild) + uint32_t(k) * sizeof(Sgt2dNodeBuild), kPieceHint);
  if (!work) return 0;
  auto* build = qz_guest_ptr<Sgt2dShapeBuild>(work);
  const GuestAddress entries = work + sizeof(Sgt2dShapeBuild);
  *build = Sgt2dShapeBuild{entries, k, 0, 0};
  auto* e = qz_guest_ptr<Sgt2dNodeBuild>(entries);
  for (int32_t i = 0; i < k; ++i) {
    const Sgt2dShapeNode* node = node_of(p, i);
    Sgt2dNodeBuild& b = e[i];
    b = Sgt2dNodeBuild{0, 0, 0, 0, node->style[0], node->brush};
    const bool fill = (node->style[0] & 1) != 0;
    for (GuestAddress s = node->path; s; s = path_at(s)->next) {
      Path2d* sub = path_at(s);
      if (fill && !sub->closed) continue;
      const GuestAddress t = prepare(sub);
      if (!t) continue;
      const int32_t n = nodes_in(path_at(t));
      // Mend: fill outlines under 3 points and empty stroke subpaths would count negative
      // triangles; they are left out, as the fill and stroke builders skip them.
      if (n < (fill ? 3 : 1)) {
        path_at(t)->next = 0;
        drop_chain(t);
        continue;
      }
      b.vertices += fill ? n : 2 * n;
      b.triangles += fill ? n - 3 : 2 * n - 2;
      Path2d* r = path_at(t);
      if (!b.ring) {
        r->next = t;
      } else {
        r->next = path_at(b.ring)->next;
        path_at(b.ring)->next = t;
      }
      b.ring = t;
    }
    b.indices = 3 * b.triangles;
    build->triangles += b.triangles;
    build->vertices += b.vertices;
  }
  const GuestAddress geometry = func_004af210(build, entries, k, kShapeFormat);
  for (int32_t i = 0; i < k; ++i) {
    if (!e[i].ring) continue;
    Path2d* head = path_at(e[i].ring);
    const GuestAddress first = head->next;
    head->next = 0;
    drop_chain(first);
  }
  sg_free_guest(work);
  p->geometry = geometry;
  return geometry;
}
QZ_NATIVE(0x4AF340, func_004af340, "ii");

GuestAddress func_004af210(void* build, GuestAddress entries, int32_t count, uint32_t format) {
  if (!entries) return 0;
  const auto* b = static_cast<const Sgt2dShapeBuild*>(build);
  const GuestAddress geometry = func_00493710(b->vertices, b->triangles, format);
  if (!geometry) return 0;
  // The two cursors live in the console's stack frame; here they are a block for the call.
  const GuestAddress cursors = sg_malloc_guest(8, kPieceHint);
  if (!cursors) {
    func_00493b60(geometry);
    return 0;
  }
  qz_guest_write32(cursors, 0);
  qz_guest_write32(cursors + 4, 0);
  const auto* e = qz_guest_ptr<Sgt2dNodeBuild>(entries);
  for (int32_t i = 0; i < count; ++i) {
    if (!e[i].ring || !e[i].brush) continue;
    const GuestAddress first = path_at(e[i].ring)->next;
    if (e[i].style & 1) func_004a6630(first, host(e[i].brush), geometry, cursors, cursors + 4);
    else func_004ace80(first, host(e[i].brush), geometry, cursors, cursors + 4);
  }
  sg_free_guest(cursors);
  auto* g = qz_guest_ptr<SgpGeometry>(geometry);
  const GuestAddress target = g->morphTarget;
  func_00492e20(target, target + offsetof(SgpMorphTarget, boundingSphere));
  qzsg_func_003c22f0(g);
  return geometry;
}
QZ_NATIVE(0x4AF210, func_004af210, "ipiii");

int func_004af130(GuestAddress piece) {
  Sgt2dShapePiece* p = piece_at(piece);
  if (p->refCount-- != 1) return 0;
  for (int32_t i = 0, n = node_count(p); i < n; ++i) {
    Sgt2dShapeNode* node = node_of(p, i);
    if (node->path) func_004ac390(host(node->path));
    // Mend (guard): the brush is released on its own, so a node whose read stopped between its
    // path and its brush gives back what it holds.
    if (node->brush) func_004a5540(host(node->brush));
  }
  if (SgSList* l = nodes_of(p)) qzsg__sgSListDestroy(l);
  if (p->geometry) {
    func_00493b60(p->geometry);
    p->geometry = 0;
  }
  sg_free_guest(piece);
  return 1;
}
QZ_NATIVE(0x4AF130, func_004af130, "ii");
