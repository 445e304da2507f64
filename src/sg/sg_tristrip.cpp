// The polygon-adjacency stripper: the generator, strip-mesh creation, the quick and tunnel strip
// methods with the default cost, strip following, and the output of strips as index lists.
#include "sg/sg_tristrip.h"

#include <cstddef>
#include <cstring>

#include "platform/guestlib/dmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_memory.h"
#include "sg/sg_mesh_generate.h"
#include "sg/sg_strip.h"

using namespace sgf;

namespace {

using Poly = SgpTriStripPolygon;
using Edge = SgpTriStripEdge;
using Link = SgpTriStripLink;

// The tunnel search's test frame, counted over the whole run of the program.
uint32_t gTunnelFrame = 1;

// Guest address 0 stands for null in both directions: the address-to-pointer helpers turn 0 into
// nullptr, and g turns nullptr into 0.
Link* link_at(GuestAddress a) { return a ? qz_guest_ptr<Link>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
Poly* poly_at(GuestAddress a) { return a ? qz_guest_ptr<Poly>(a) : nullptr; }
Edge* edge_at(GuestAddress a) { return a ? qz_guest_ptr<Edge>(a) : nullptr; }

// ---- Circular lists ----

void list_init(Link* head) { head->next = head->prev = g(head); }
bool list_empty(const Link* head) { return head->next == g(head); }
// Links node directly behind head. The old first node is reached through head->next, so that field
// is overwritten last; in an empty list it points at head itself, whose prev then becomes node.
void list_add_head(Link* head, Link* node) {
  node->next = head->next;
  node->prev = g(head);
  link_at(head->next)->prev = g(node);
  head->next = g(node);
}
// The node must be linked, as both neighbours are written through. Zeroing its links afterwards is
// what lets in_list tell a removed node from a linked one.
void list_remove(Link* node) {
  link_at(node->prev)->next = node->next;
  link_at(node->next)->prev = node->prev;
  node->next = node->prev = 0;
}
bool in_list(const Link* node) { return node->next != 0; }

// The links are embedded in the polygon, so its address is the link's address less the field's
// offset. A list head must not be passed, as it sits in no polygon.
Poly* from_end(GuestAddress link) { return poly_at(link - offsetof(Poly, endLink)); }
Poly* from_poly(GuestAddress link) { return poly_at(link - offsetof(Poly, polyLink)); }
Poly* from_bin(GuestAddress link) { return poly_at(link - offsetof(Poly, binLink)); }
Poly* first_end(SgpTriStripMesh* m) { return list_empty(&m->endList) ? nullptr : from_end(m->endList.next); }
// The end polygon after p, or null at the list's end.
Poly* next_end(SgpTriStripMesh* m, Poly* p) {
  // p must still be linked here, so a loop that unlinks polygons has to fetch the next one first.
  return p->endLink.next == g(&m->endList) ? nullptr : from_end(p->endLink.next);
}
// Does nothing for a polygon that is not in the end list, so callers need not know whether it was
// an end.
void end_remove(Poly* p) {
  if (in_list(&p->endLink)) list_remove(&p->endLink);
}

// The polygon on the other side of e from p, or null.
Poly* far_side(const Edge* e, const Poly* p) {
  // An open edge has poly2 0, which comes back as null, so callers can treat a border like a
  // missing neighbour.
  const GuestAddress self = g(p);
  if (e->poly1 == self) return poly_at(e->poly2);
  if (e->poly2 == self) return poly_at(e->poly1);
  return nullptr;
}
bool has_vertex(const Poly* p, uint32_t v) { return p->vertex[0] == v || p->vertex[1] == v || p->vertex[2] == v; }
// True while the polygon is filed in a bin of the quick method, that is, not yet taken into a
// strip.
bool waits(const Poly* p) { return p && in_list(&p->binLink); }
// The result tells the polygon's place: 0 is a strip of one, 1 an end of a longer strip, 2 an
// inner polygon.
uint32_t strip_edges(const Poly* p) {
  uint32_t n = 0;
  for (GuestAddress e : p->edges) n += edge_at(e)->strip ? 1 : 0;
  return n;
}
// The vertex two edges of one triangle share.
uint32_t shared_vertex(const Edge* a, const Edge* b) {
  // Relies on the edges really meeting: for 3-7 and 7-9, vertex 3 is not on the second edge, so
  // the answer is 7 without a further test.
  return a->vert1 == b->vert1 || a->vert1 == b->vert2 ? a->vert1 : a->vert2;
}

// The end of p's strip reached through p's first strip edge and onwards.
Poly* strip_end(Poly* p, uint32_t limit) {
  // From a true end this arrives at the opposite end, and a lone polygon returns itself. The limit
  // stops the walk if the strip is closed.
  Poly* prev = nullptr;
  for (uint32_t i = 0; i <= limit; ++i) {
    Poly* next = qzsg_SgpTriStripPolygonFollowStrip(p, prev);
    if (!next) break;
    prev = p;
    p = next;
  }
  return p;
}

void no_memory() { sg_error(kSgMeshGenPlugin, kSgErrNoMemory); }

}  // namespace

// ---- Strip following and queries ----

SgpTriStripPolygon* qzsg_SgpTriStripPolygonFollowStrip(SgpTriStripPolygon* polygon, SgpTriStripPolygon* previous) {
  // With previous null the first strip edge in edge order decides the direction. Passing the
  // polygon just left keeps the walk going forward, and null marks the strip's end.
  for (GuestAddress a : polygon->edges) {
    const Edge* e = edge_at(a);
    if (!e->strip) continue;
    Poly* other = far_side(e, polygon);
    if (other && other != previous) return other;
  }
  return nullptr;
}
QZ_HOSTFN(qzsg_SgpTriStripPolygonFollowStrip, "ppp");

// Chooses the edge by which a strip leaves polygon after entering by edge. An edge that avoids
// vertex continues the zigzag and wins at once; one that touches it turns the strip and is kept as
// second choice. Neighbours already stripped or already marked with testFrame are passed over.
SgpTriStripEdge* _sgpTriStripEdgeFindNext(SgpTriStripEdge* edge, SgpTriStripPolygon* polygon, uint32_t vertex,
                                          uint32_t testFrame) {
  Edge* fallback = nullptr;
  for (GuestAddress a : polygon->edges) {
    Edge* e = edge_at(a);
    if (e == edge) continue;
    const Poly* far = far_side(e, polygon);
    if (!far || far->testFrame == testFrame || !waits(far)) continue;
    if (e->vert1 != vertex && e->vert2 != vertex) return e;
    if (!fallback) fallback = e;
  }
  return fallback;
}

// The result, 0 to 3, is used directly as a bin index by the quick method.
uint32_t _sgpTriStripPolygonAdjCount(SgpTriStripPolygon* polygon) {
  uint32_t n = 0;
  for (GuestAddress a : polygon->edges) n += waits(far_side(edge_at(a), polygon)) ? 1 : 0;
  return n;
}

// ---- Strip mesh ----

SgpTriStripMesh* _sgpTriStripMeshCreate(const GuestAddress* triangles, uint32_t count) {
  uint32_t largest = 0;
  for (uint32_t i = 0; i < count; ++i)
    for (uint16_t v : qz_guest_ptr<const SgpBuildMeshTriangle>(triangles[i])->vertIndex)
      if (v > largest) largest = v;
  // The mesh, its polygons and its edges share one block, so a single free releases them all. Room
  // is kept for three edges a polygon, the case where no edge is shared. The sum is made in 64
  // bits so that a size too large for the allocator is noticed.
  const uint64_t size = sizeof(SgpTriStripMesh) + uint64_t{count} * (sizeof(Poly) + 3 * sizeof(Edge));
  if (size > 0xFFFFFFFFu) return nullptr;
  auto* mesh = static_cast<SgpTriStripMesh*>(sg_malloc(static_cast<uint32_t>(size), kSgMeshGenHintResult));
  // Per vertex below the largest, the edges filed under it as a singly linked list of nodes {next, edge}.
  auto* table = static_cast<GuestAddress*>(sg_calloc(largest ? largest : 1, 4, kSgMeshGenHintTemp));
  // A node is two 32-bit words, and a triangle files at most three new edges, hence 24 bytes a
  // triangle.
  auto* nodes = static_cast<GuestAddress*>(sg_malloc(count ? count * 3 * 8 : 8, kSgMeshGenHintTemp));
  if (!mesh || !table || !nodes) {
    sg_free(mesh);
    sg_free(table);
    sg_free(nodes);
    return nullptr;
  }
  mesh->numPolygons = count;
  list_init(&mesh->endList);
  list_init(&mesh->polygonList);
  list_init(&mesh->edgeList);
  Poly* polys = reinterpret_cast<Poly*>(mesh + 1);
  Edge* edges = reinterpret_cast<Edge*>(polys + count);
  uint32_t usedEdges = 0, usedNodes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const SgpBuildMeshTriangle* t = qz_guest_ptr<const SgpBuildMeshTriangle>(triangles[i]);
    Poly* p = polys + i;
    std::memset(p, 0, sizeof *p);
    list_add_head(&mesh->polygonList, &p->polyLink);
    // No edge is a strip edge yet, so each polygon starts as a strip of its own and belongs in the
    // end list.
    list_add_head(&mesh->endList, &p->endLink);
    p->numEdges = 3;
    std::memcpy(p->vertex, t->vertIndex, 6);
    for (int j = 0; j < 3; ++j) {
      const uint32_t a = p->vertex[j], b = p->vertex[(j + 1) % 3];
      // Ordering the vertices makes both directions of an edge meet: 5-9 in one triangle and 9-5
      // in its neighbour are both filed under 5. The lower vertex is less than the largest index
      // as long as the triangle's vertices differ, which the generator ensures, so the table needs
      // no entry for the largest.
      const uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
      Edge* found = nullptr;
      for (GuestAddress n = table[lo]; n && !found; n = qz_guest_read32(n)) {
        Edge* e = edge_at(qz_guest_read32(n + 4));
        // An edge joins two polygons at most. A third triangle on the same vertex pair finds poly2
        // taken and gets an edge record of its own.
        if (e->vert2 != hi || e->poly2) continue;
        const Poly* q = poly_at(e->poly1);
        // Exactly two shared vertices are required, so a triangle repeated with the same three
        // vertices, in whatever order, does not become its twin's neighbour.
        const int common = has_vertex(q, p->vertex[0]) + has_vertex(q, p->vertex[1]) + has_vertex(q, p->vertex[2]);
        if (common == 2) found = e;
      }
      if (found) {
        found->poly2 = g(p);
      } else {
        found = edges + usedEdges++;
        *found = Edge{{0, 0}, g(p), 0, static_cast<uint16_t>(lo), static_cast<uint16_t>(hi), 0};
        list_add_head(&mesh->edgeList, &found->edgeLink);
        const GuestAddress node = g(nodes) + 8 * usedNodes++;
        qz_guest_write32(node, table[lo]);
        qz_guest_write32(node + 4, g(found));
        table[lo] = node;
      }
      p->edges[j] = g(found);
    }
  }
  sg_free(nodes);
  sg_free(table);
  return mesh;
}

// ---- Quick strip method ----

namespace {

// The bin index is the number of a polygon's neighbours that still wait, so the polygons hardest
// to reach later are found in the lowest bins.
struct QuickBins {
  Link bin[4];
};

// The polygon must be out of its former bin, as the links are overwritten.
void bin_put(QuickBins* bins, Poly* p, uint32_t n) { list_add_head(&bins->bin[n], &p->binLink); }

// One walk from p across edge e with the pivot: marks the polygons entered with the frame and
// returns the length (p included). With commit set (frame 0) it makes the strip instead.
uint32_t walk(Poly* p, Edge* e, uint32_t pivot, uint32_t frame, bool commit) {
  // The committing walk retraces the trial. Polygons on the trial's path carry a nonzero frame,
  // and those already taken have left the bins, so _sgpTriStripEdgeFindNext makes the same choices
  // again under frame 0.
  uint32_t length = 1;
  Poly* cur = far_side(e, p);
  while (cur && cur->testFrame != frame) {
    if (commit) {
      e->strip = 1;
      list_remove(&cur->binLink);
    }
    cur->testFrame = frame;
    ++length;
    Edge* exit = _sgpTriStripEdgeFindNext(e, cur, pivot, frame);
    if (!exit) break;
    // A polygon with an exit lies inside the strip and stops being an end; the last one entered
    // breaks out above and stays in the end list.
    if (commit) end_remove(cur);
    // The pivot for the next polygon is where entry and exit meet. Entering by 1-2 with pivot 1
    // and leaving by 2-3 makes it 2, so the next preferred exit avoids 2, which gives the order 1,
    // 2, 3, 4.
    pivot = shared_vertex(e, exit);
    Poly* next = far_side(exit, cur);
    e = exit;
    cur = next;
  }
  return length;
}

}  // namespace

// Greedy: takes a polygon with the fewest waiting neighbours, tries the walks from it, commits the
// longest and refiles the neighbours, until the bins are empty. Null is returned only when the
// bins cannot be allocated, and the mesh then remains the caller's.
SgpTriStripMesh* qzsg_SgpTriStripMeshQuick(SgpTriStripMesh* mesh, void*) {
  auto* bins = static_cast<QuickBins*>(sg_malloc(sizeof(QuickBins), kSgMeshGenHintTemp));
  if (!bins) return nullptr;
  for (Link& b : bins->bin) list_init(&b);
  for (GuestAddress l = mesh->polygonList.next; l != g(&mesh->polygonList); l = link_at(l)->next) {
    Poly* p = from_poly(l);
    uint32_t n = 0;
    // Counts neighbours directly instead of through _sgpTriStripPolygonAdjCount, which would miss
    // those not filed yet.
    for (GuestAddress e : p->edges) n += far_side(edge_at(e), p) ? 1 : 0;
    bin_put(bins, p, n);
  }
  uint32_t frame = 0;
  for (;;) {
    Poly* p = nullptr;
    for (Link& b : bins->bin)
      if (!list_empty(&b)) {
        p = from_bin(b.next);
        break;
      }
    if (!p) break;
    uint32_t best = 0, bestLength = 0, bestPivot = 0;
    // Six trials: three edges, each with either end as pivot. For example d = 4 is edge 1 with
    // vert2.
    for (uint32_t d = 0; d < 6; ++d) {
      Edge* e = edge_at(p->edges[d % 3]);
      const uint32_t pivot = d < 3 ? e->vert1 : e->vert2;
      uint32_t length = 1;
      if (waits(far_side(e, p))) {
        // Frame 0 is reserved for committing, so the counter skips it when it wraps. A new frame
        // for each trial saves clearing the marks of the one before.
        if (++frame == 0) ++frame;
        p->testFrame = frame;
        length = walk(p, e, pivot, frame, false);
      }
      // The strict comparison keeps the first of equal trials, and as bestLength starts at 0 the
      // first trial is always recorded, even with no neighbour waiting.
      if (length > bestLength) {
        bestLength = length;
        best = d;
        bestPivot = pivot;
      }
    }
    // Has to come before the commit: once out of its bin, the start polygon no longer waits, so
    // the strip cannot run back into it.
    list_remove(&p->binLink);
    Edge* e = edge_at(p->edges[best % 3]);
    if (waits(far_side(e, p))) walk(p, e, bestPivot, 0, true);
    // The neighbours of the new strip move to the bins of their new counts.
    Poly* prev = nullptr;
    for (Poly* cur = p; cur;) {
      for (GuestAddress a : cur->edges) {
        Poly* n = far_side(edge_at(a), cur);
        if (!waits(n)) continue;
        // Only the count changes, so a neighbour touching the strip on two sides is simply refiled
        // twice.
        list_remove(&n->binLink);
        bin_put(bins, n, _sgpTriStripPolygonAdjCount(n));
      }
      Poly* next = qzsg_SgpTriStripPolygonFollowStrip(cur, prev);
      prev = cur;
      cur = next;
    }
  }
  sg_free(bins);
  return mesh;
}
QZ_HOSTFN(qzsg_SgpTriStripMeshQuick, "ppp");

// ---- Default cost ----

uint32_t qzsg_SgpTriStripDefaultCost(SgpTriStripPolygon* start, uint32_t testFrame, void*) {
  // The strip's polygons in order; windows of four slide over them.
  Poly* window[4] = {nullptr, nullptr, nullptr, nullptr};
  // count grows with the windows before the first turn, run with those since the latest turn; run
  // stays 0 while no turn has been met.
  uint32_t seen = 0, cost = 40000, count = 1, run = 0;
  Poly* prev = nullptr;
  for (Poly* cur = start; cur;) {
    // The mark is what lets Tunnel::cost skip the other path polygons of a strip already costed.
    cur->testFrame = testFrame;
    window[0] = window[1];
    window[1] = window[2];
    window[2] = window[3];
    window[3] = cur;
    if (++seen >= 4) {
      bool common = false;
      for (uint16_t v : window[0]->vertex)
        common = common || (has_vertex(window[1], v) && has_vertex(window[2], v) && has_vertex(window[3], v));
      // A vertex common to four successive polygons means the strip turns about it instead of
      // zigzagging, which costs 10000.
      if (common) {
        cost += 10000;
        run = 1;
      } else if (run == 0) {
        ++count;
      } else {
        ++run;
      }
    }
    Poly* next = qzsg_SgpTriStripPolygonFollowStrip(cur, prev);
    prev = cur;
    cur = next;
    if (cur == start) break;  // a closed strip is costed once round
  }
  if (seen < 4) return 40000;
  // The shorter of the two straight stretches at the strip's ends is added. Five polygons whose
  // first window is straight and whose second turns give count 2 and run 1, so 50000 + 1.
  return cost + (count < run ? count : run);
}
QZ_HOSTFN(qzsg_SgpTriStripDefaultCost, "ipip");

// ---- Tunnel strip method ----

namespace {

struct StackEntry {
  GuestAddress edge;
  GuestAddress polygon;
  uint32_t depth;
};

// Searches from strip ends for paths that alternate between non-strip and strip edges, then swaps
// the two kinds along a path. With three edges, off-on-off becomes on-off-on: one strip edge more,
// so one strip fewer. With two edges the number stays and only the layout changes.
struct Tunnel {
  SgpTriStripMesh* mesh;
  const SgpTriStripTunnelParam* param;
  GuestAddress* pathEdges;  // L
  GuestAddress* pathPolys;  // L + 1
  StackEntry* stack;        // 3L
  uint32_t capacity;
  uint32_t top = 0;

  // Its own inverse, so a second call with the same d restores the flags.
  void invert(uint32_t d) {
    for (uint32_t i = 0; i < d; ++i) edge_at(pathEdges[i])->strip ^= 1;
  }
  bool on_path(const Poly* q, uint32_t d) const {
    for (uint32_t i = 0; i <= d; ++i)
      if (pathPolys[i] == g(q)) return true;
    return false;
  }
  // Whether walking a strip from path polygon k + 1 away from k leads back to k.
  bool closes(uint32_t k) const {
    // Expects the edge between k and k + 1 to be a strip edge at the moment. The step limit ends a
    // walk that is caught in a ring not containing k.
    Poly* prev = poly_at(pathPolys[k]);
    Poly* cur = poly_at(pathPolys[k + 1]);
    for (uint32_t i = 0; cur && i <= mesh->numPolygons; ++i) {
      Poly* next = qzsg_SgpTriStripPolygonFollowStrip(cur, prev);
      if (next == poly_at(pathPolys[k])) return true;
      prev = cur;
      cur = next;
    }
    return false;
  }
  // The cost of the strips through path polygons 0 to d, each strip once.
  uint64_t cost(uint32_t d) {
    uint64_t sum = 0;
    const uint32_t frame = gTunnelFrame;
    for (uint32_t i = 0; i <= d; ++i) {
      Poly* p = poly_at(pathPolys[i]);
      if (p->testFrame == frame) continue;
      // The cost function is given a strip's end, as it follows the strip in one direction only.
      // It must mark the polygons with the frame, or a strip would be summed again for each of its
      // polygons on the path.
      Poly* end = strip_end(p, mesh->numPolygons);
      sum += qz_fn_call_target<uint32_t(Poly*, uint32_t, void*)>(param->cost, qz_fn_sig_parse("ipip"))(
          end, frame, param->costData ? qz_g2h(param->costData) : nullptr);
    }
    ++gTunnelFrame;
    return sum;
  }
  void push(GuestAddress e, GuestAddress q, uint32_t depth) {
    // A search starts with at most three entries, and each step takes one off and adds at most
    // two, so a path bound of b needs no more than b + 2 places, within the 3L provided.
    if (top < capacity) stack[top++] = StackEntry{e, q, depth};
  }
  // Pushes the search's first steps from P.
  void start(Poly* P) {
    top = 0;
    pathPolys[0] = g(P);
    for (GuestAddress a : P->edges) {
      const Edge* e = edge_at(a);
      if (e->strip) continue;
      if (const Poly* far = far_side(e, P)) push(a, g(far), 1);
    }
  }
  // One candidate path of d edges; true when it was accepted (the flags then stay inverted).
  bool try_path(uint32_t d) {
    invert(d);
    // The edges at even positions are the ones just switched on, and only a new join can close a
    // strip into a ring.
    for (uint32_t k = 0; k < d; k += 2)
      if (closes(k)) {
        invert(d);
        return false;
      }
    // A single edge joins two ends and removes a strip, so it is taken without asking the cost.
    if (d == 1) return true;
    const uint64_t fresh = cost(d);
    invert(d);
    const uint64_t old = cost(d);
    // An equal cost is refused, so a swap that merely rearranges strips cannot be accepted and
    // then undone for ever.
    if (fresh >= old) return false;
    invert(d);
    return true;
  }
  void settle(uint32_t d) {
    // Only polygons on the path had strip flags changed, so the end list is brought up to date by
    // looking at these alone.
    for (uint32_t i = 0; i <= d; ++i) {
      Poly* p = poly_at(pathPolys[i]);
      if (strip_edges(p) >= 2) end_remove(p);
      else if (!in_list(&p->endLink)) list_add_head(&mesh->endList, &p->endLink);
    }
  }
  // Depth-first search with paths of up to bound edges from each end in turn. After an accepted
  // path it starts again from the list's first end, because the stacked steps were chosen under
  // the old flags.
  uint32_t pass(uint32_t bound) {
    uint32_t accepted = 0;
    Poly* P = first_end(mesh);
    if (P) start(P);
    while (P) {
      if (!top) {
        P = next_end(mesh, P);
        if (P) start(P);
        continue;
      }
      const StackEntry s = stack[--top];
      const uint32_t d = s.depth;
      Poly* q = poly_at(s.polygon);
      // The stack is last in, first out, so the entries below this depth still describe the path
      // that led to s.
      pathEdges[d - 1] = s.edge;
      pathPolys[d] = s.polygon;
      // At odd depth q gains a strip edge, so it must be an end or it would have three. At even
      // depth q loses the one it was reached by, so no such test is needed.
      if ((d % 2 == 0 || in_list(&q->endLink)) && try_path(d)) {
        settle(d);
        ++accepted;
        P = first_end(mesh);
        if (P) start(P);
        continue;
      }
      if (d >= bound) continue;
      for (GuestAddress a : q->edges) {
        const Edge* e = edge_at(a);
        // After an odd number of steps the next edge must be a strip edge, after an even number a
        // non-strip one, which keeps the path alternating.
        if (e->strip != d % 2 || a == pathEdges[d - 1]) continue;
        const Poly* far = far_side(e, q);
        if (far && !on_path(far, d)) push(a, g(far), d + 1);
      }
    }
    return accepted;
  }
};

}  // namespace

SgpTriStripMesh* qzsg_SgpTriStripMeshTunnel(SgpTriStripMesh* mesh, void* data) {
  const auto* param = static_cast<const SgpTriStripTunnelParam*>(data);
  const uint32_t L = param->lengthLimit;
  // A limit of 0 leaves the strips as they are and still counts as success.
  if (!L) return mesh;
  if (uint64_t{L} * 3 * sizeof(StackEntry) > 0xFFFFFFFFu) return nullptr;
  auto* pathEdges = static_cast<GuestAddress*>(sg_malloc(L * 4, kSgMeshGenHintTemp));
  auto* pathPolys = static_cast<GuestAddress*>(sg_malloc((L + 1) * 4, kSgMeshGenHintTemp));
  auto* stack = static_cast<StackEntry*>(sg_malloc(3 * L * sizeof(StackEntry), kSgMeshGenHintTemp));
  if (!pathEdges || !pathPolys || !stack) {
    sg_free(pathEdges);
    sg_free(pathPolys);
    sg_free(stack);
    return nullptr;
  }
  Tunnel t{mesh, param, pathEdges, pathPolys, stack, 3 * L};
  // A larger factor lowers the threshold and allows more passes: 0 gives 1, and 1 gives 0.001.
  const float threshold = static_cast<float>(qzpc_ee_pow(static_cast<double>(0.001f), static_cast<double>(param->factor)));
  float rate = 0.0f;
  for (uint32_t bound = 1;;) {
    const uint32_t accepted = t.pass(bound);
    // Halving the old rate favours recent passes. With 200 polygons, 40 accepted paths give 0.2,
    // and 2 in the next pass give 0.1 + 0.01 = 0.11.
    rate = add(rate * 0.5f, div(static_cast<float>(accepted), static_cast<float>(mesh->numPolygons)));
    ++bound;
    // Tested after the increment, so a limit of 8 runs bounds 1 to 7 at most, while a limit of 1
    // still runs one pass.
    if (threshold > rate || bound >= L) break;
  }
  sg_free(stack);
  sg_free(pathPolys);
  sg_free(pathEdges);
  return mesh;
}
QZ_HOSTFN(qzsg_SgpTriStripMeshTunnel, "ppp");

// ---- Output ----

namespace {

// 1 when v follows u in p's cyclic vertex order, else 2.
uint32_t code(const Poly* p, uint32_t u, uint32_t v) {
  // For the triangle 4, 8, 6 the pair 4, 8 gives 1 and the pair 8, 4 gives 2.
  for (int i = 0; i < 3; ++i)
    if (p->vertex[i] == u) return p->vertex[(i + 1) % 3] == v ? 1 : 2;
  return 2;
}
uint32_t toggled(uint32_t f) { return f == 1 ? 2 : 1; }

struct Start {
  Poly* poly;
  Poly* second;
  Poly* third;
  uint32_t s[3];
};
Start strip_start(Poly* e) {
  Start st{};
  Poly* first = nullptr;
  _sgpTriStripGetStrip(e, &first, &st.second, &st.third, &st.s[0], &st.s[1], &st.s[2]);
  st.poly = e;
  return st;
}

struct Writer {
  uint16_t* out;
  uint32_t n = 0;
  uint32_t capacity;
  bool overflow = false;
  // The index area holds six indices a polygon, which the rules never exceed; a write past it is
  // dropped rather than let run over the header.
  void put(uint32_t v) {
    if (n < capacity) out[n++] = static_cast<uint16_t>(v);
    else overflow = true;
  }
  // At least k + 1 indices must have been written.
  uint32_t back(uint32_t k) const { return out[n - 1 - k]; }  // k = 0: the last written
};

}  // namespace

// Orders the end polygon's vertices so that the strip can go on from them: first the one the
// second polygon lacks, last one that the third also uses. For 1 2 3, then 3 2 4, then 3 4 5, this
// gives 1, 2, 3, and adding 4 and 5 draws the other two.
uint32_t _sgpTriStripGetStrip(SgpTriStripPolygon* end, SgpTriStripPolygon** first, SgpTriStripPolygon** second,
                              SgpTriStripPolygon** third, uint32_t* s0, uint32_t* s1, uint32_t* s2) {
  Poly* b = qzsg_SgpTriStripPolygonFollowStrip(end, nullptr);
  Poly* c = b ? qzsg_SgpTriStripPolygonFollowStrip(b, end) : nullptr;
  *first = end;
  *second = b;
  *third = c;
  const uint16_t* v = end->vertex;
  if (!b) {
    *s0 = v[0];
    *s1 = v[1];
    *s2 = v[2];
    return *s0;
  }
  int i2 = -1;
  for (int i = 0; i < 3 && i2 < 0; ++i)
    if (has_vertex(b, v[i]) && (!c || has_vertex(c, v[i]))) i2 = i;
  // Strips of distinct vertices always have one; otherwise the first vertex of the second polygon.
  for (int i = 0; i < 3 && i2 < 0; ++i)
    if (has_vertex(b, v[i])) i2 = i;
  if (i2 < 0) i2 = 2;
  int i1 = -1;
  for (int i = 0; i < 3 && i1 < 0; ++i)
    if (i != i2 && has_vertex(b, v[i])) i1 = i;
  if (i1 < 0) i1 = (i2 + 1) % 3;
  // The three positions add up to 3, so the remaining one follows by subtraction.
  const int i0 = 3 - i1 - i2;
  *s0 = v[i0];
  *s1 = v[i1];
  *s2 = v[i2];
  return *s0;
}

SgpMesh* _sgpTriStripMeshCreateOutput(SgpTriStripMesh* mesh, SgpMesh* out, uint32_t ignoreWinding) {
  Writer w{qz_guest_ptr<uint16_t>(out->indices), 0, 6 * mesh->numPolygons};
  // f is the code the next triangle needs if it starts at the next index written: 1 at even
  // positions, 2 at odd ones, as a triangle strip flips the facing at each step. It toggles when
  // an odd number of indices is added, and 0 turns the winding tests off.
  uint32_t f = ignoreWinding ? 0 : 1;
  Start st{};
  bool chained = false;
  while (!list_empty(&mesh->endList)) {
    if (w.n > 0) {
      // Chaining: a strip that starts where the output ends, with the facing wanted.
      chained = false;
      // 0x10000 cannot equal a 16-bit vertex index, so it matches nothing when there is no second
      // last index.
      const uint32_t last = w.back(0), second_last = w.n > 1 ? w.back(1) : 0x10000u;
      for (Poly* e = first_end(mesh); e && !chained; e = next_end(mesh, e)) {
        Start c = strip_start(e);
        if (c.s[0] == last && (!f || code(e, c.s[0], c.s[1]) == f)) {
          st = c;
          if (f) f = toggled(f);
          chained = true;
        }
      }
      // Here the facing is the wrong one, so the start vertex is written once more to shift the
      // strip by a position. Four indices are added in all, so f stays.
      for (Poly* e = first_end(mesh); f && e && !chained; e = next_end(mesh, e)) {
        Start c = strip_start(e);
        if (c.s[0] == last) {
          st = c;
          w.put(c.s[0]);
          chained = true;
        }
      }
      for (int k = 0; k < 2 && !chained; ++k)
        for (Poly* e = first_end(mesh); e && !chained; e = next_end(mesh, e)) {
          Start c = strip_start(e);
          // The repeated index joins the strips through triangles with two equal corners, which
          // draw nothing. After 7, 5 a strip 9 5 6 is written as 5, 9, 5, 6.
          const bool match = k == 0 ? c.s[0] == second_last : c.s[1] == last;
          if (match && (!f || code(e, c.s[0], c.s[1]) != f)) {
            st = c;
            w.put(k == 0 ? c.s[0] : c.s[1]);
            chained = true;
          }
        }
    }
    if (!chained) {
      // A strip from nothing.
      bool extra = false;
      if (!f) {
        st = strip_start(first_end(mesh));
      } else {
        bool found = false;
        for (Poly* e = first_end(mesh); e && !found; e = next_end(mesh, e)) {
          Start c = strip_start(e);
          if (code(e, c.s[0], c.s[1]) == f) {
            st = c;
            found = true;
          }
        }
        if (found) {
          f = toggled(f);
        } else {
          st = strip_start(first_end(mesh));
          extra = true;
        }
      }
      if (w.n > 0) {
        // Repeating the last index and the new first one bridges two unrelated strips with empty
        // triangles. These two indices leave the parity alone; the extra one below changes it when
        // no end has the wanted facing.
        w.put(w.back(0));
        w.put(st.s[0]);
      }
      if (extra) w.put(st.s[0]);
    }
    for (uint32_t v : st.s) w.put(v);
    // The strip's further polygons.
    Poly* prev = st.poly;
    Poly* P = st.second;
    while (P) {
      Poly* Q = qzsg_SgpTriStripPolygonFollowStrip(P, prev);
      Poly* R = Q ? qzsg_SgpTriStripPolygonFollowStrip(Q, P) : nullptr;
      // Takes out the strip's far end when the walk gets there. With the start polygon removed
      // after the loop, the end list shrinks each round and the outer loop finishes.
      end_remove(P);
      const uint32_t a = w.back(2), b = w.back(1), c = w.back(0);
      uint32_t x = a;
      for (uint16_t v : P->vertex)
        if (v != a && v != b && v != c) x = v;
      // P continues from the last two indices, so one new vertex is enough. With the wrong facing,
      // b, b, c go in first and move the pair b, c to a position of the other parity.
      if (has_vertex(P, b)) {
        if (f) {
          if (code(P, b, c) == f) f = toggled(f);
          else {
            w.put(b);
            w.put(b);
            w.put(c);
          }
        }
        w.put(x);
      } else if (!Q || has_vertex(Q, c)) {
        // P turns about a and c. Rewriting a b c as a b a c still draws the previous triangle, now
        // as b a c, and leaves a, c as the last pair: 1 2 3 followed by polygon 1 3 4 becomes 1 2
        // 1 3 4.
        w.out[w.n - 1] = static_cast<uint16_t>(a);
        w.put(c);
        if (f && code(P, a, c) != toggled(f)) {
          w.out[w.n - 1] = static_cast<uint16_t>(c);
          w.put(c);
          w.put(a);
          w.put(c);
          f = toggled(f);
        }
        w.put(x);
      } else if (!R || has_vertex(R, x)) {
        // The next polygon does not use c, so P is restarted from c and ends in a and x, the pair
        // it shares with Q. The order of the two puts last the one R needs: x here, a in the
        // branch below.
        w.put(c);
        if (f) {
          if (code(P, c, a) == f) f = toggled(f);
          else w.put(c);
        }
        w.put(a);
        w.put(x);
      } else {
        w.put(c);
        if (f) {
          if (code(P, c, x) == f) f = toggled(f);
          else w.put(c);
        }
        w.put(x);
        w.put(a);
      }
      prev = P;
      P = Q;
    }
    end_remove(st.poly);
  }
  out->numIndices = w.n;
  return out;
}

// ---- Generator ----

SgpMeshHeader* qzsg_SgpBuildMeshGenerateTriStrip(SgpBuildMesh* buildMesh, void* data) {
  const auto* settings = static_cast<const SgpTriStripSettings*>(data);
  if (!settings) return nullptr;  // no settings record: no method to run
  const SgpBuildMeshTriangle* tris = qz_guest_ptr<const SgpBuildMeshTriangle>(buildMesh->triangles);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < buildMesh->numTriangles; ++i) {
    const uint16_t* v = tris[i].vertIndex;
    // Triangles with a repeated vertex cover no area and are dropped; the edge table also depends
    // on all three being different.
    kept += v[0] != v[1] && v[1] != v[2] && v[0] != v[2];
  }
  // Mend: every allocation below is checked; on failure what was built is freed and the result is
  // null with E_RW_NOMEM, so the geometry or world unlock fails cleanly as with the bin stripper.
  auto* sorted = static_cast<GuestAddress*>(sg_malloc(kept ? kept * 4 : 4, kSgMeshGenHintTemp));
  if (!sorted) {
    no_memory();
    return nullptr;
  }
  kept = 0;
  for (uint32_t i = 0; i < buildMesh->numTriangles; ++i) {
    const uint16_t* v = tris[i].vertIndex;
    if (v[0] != v[1] && v[1] != v[2] && v[0] != v[2]) sorted[kept++] = buildMesh->triangles + i * sizeof *tris;
  }
  sg_mesh_sort_triangles(sorted, kept);
  const uint32_t runs = sg_mesh_count_runs(sorted, kept);
  if (!sg_mesh_count_fits(runs)) {
    sg_free(sorted);
    return nullptr;
  }
  // The runs' strip meshes (guest addresses, 0 for none yet).
  auto* meshes = static_cast<GuestAddress*>(sg_calloc(runs ? runs : 1, 4, kSgMeshGenHintTemp));
  // The sorted position where each run starts.
  auto* firsts = static_cast<uint32_t*>(sg_malloc(runs ? runs * 4 : 4, kSgMeshGenHintTemp));
  bool ok = meshes && firsts;
  const GuestAddress method = settings->method;
  for (uint32_t run = 0, first = 0; ok && run < runs; ++run) {
    const GuestAddress material = qz_guest_ptr<const SgpBuildMeshTriangle>(sorted[first])->material;
    uint32_t n = 1;
    while (first + n < kept && qz_guest_ptr<const SgpBuildMeshTriangle>(sorted[first + n])->material == material) ++n;
    firsts[run] = first;
    SgpTriStripMesh* m = _sgpTriStripMeshCreate(sorted + first, n);
    // The address is stored before the result is checked, so the cleanup at the end reaches
    // whatever was built.
    meshes[run] = g(m);
    ok = m != nullptr;
    // Departure: a null result of the strip method means it ran out of memory (the methods here
    // return the mesh otherwise), and fails the generator.
    if (ok)
      ok = qz_fn_call_target<SgpTriStripMesh*(SgpTriStripMesh*, void*)>(method, qz_fn_sig_parse("ppp"))(
               m, settings->methodData ? qz_g2h(settings->methodData) : nullptr) != nullptr;
    first += n;
  }
  // Six indices a triangle is the same allowance the writer has per polygon, so the runs together
  // fit the area.
  SgpMeshHeader* header = ok ? sg_mesh_header_new(kSgMeshTriStrip, runs, uint64_t{kept} * 6, false) : nullptr;
  if (header) {
    header->totalIndicesInMesh = 0;
    SgpMesh* records = sg_mesh_first(header);
    GuestAddress write = g(records + runs);
    for (uint32_t run = 0; run < runs; ++run) {
      records[run] = SgpMesh{write, 0, qz_guest_ptr<const SgpBuildMeshTriangle>(sorted[firsts[run]])->material};
      _sgpTriStripMeshCreateOutput(qz_guest_ptr<SgpTriStripMesh>(meshes[run]), records + run, settings->ignoreWinding);
      header->totalIndicesInMesh += records[run].numIndices;
      // The next run starts right behind the indices really written, two bytes each: 130 indices
      // move it on by 260 bytes, however much the run was allowed.
      write += records[run].numIndices * 2;
    }
    const uint32_t used = static_cast<uint32_t>(sizeof(SgpMeshHeader) + runs * sizeof(SgpMesh) +
                                                header->totalIndicesInMesh * 2);
    // A failed shrink keeps the larger block, which holds the same meshes.
    if (auto* shrunk = static_cast<SgpMeshHeader*>(sg_realloc(header, used, kSgMeshGenHintResult))) header = shrunk;
    // The block may have moved, so the record pointer and the index addresses are worked out again
    // from the new header; the counts came along with the contents.
    records = sg_mesh_first(header);
    write = g(records + runs);
    for (uint32_t run = 0; run < runs; ++run) {
      records[run].indices = write;
      write += records[run].numIndices * 2;
    }
  }
  if (!ok) no_memory();
  // The strip meshes are temporary even on success, since the output holds indices and no
  // reference to polygons or edges.
  if (meshes)
    for (uint32_t run = 0; run < runs; ++run) sg_free(meshes[run] ? qz_g2h(meshes[run]) : nullptr);
  sg_free(firsts);
  sg_free(meshes);
  sg_free(sorted);
  return header;
}
QZ_HOSTFN(qzsg_SgpBuildMeshGenerateTriStrip, "ppp");
