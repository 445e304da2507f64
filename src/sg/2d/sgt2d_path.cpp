// Paths: the records, the module's free list and scratch path, and the construction operations.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_path_nodes.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"

namespace {

// Builds chains of subpaths for the 2D toolkit. A path is its head record, linked through next,
// and the head's current names the record that construction calls append to. The sign of nodeCount
// tells how nodes is held: negative means a growable list, zero or more a plain array of that many
// nodes, and the two conversions walk a chain between these forms. Lines, curves and closing also
// keep a normal and a running length in each node. Records come from one free list in the toolkit
// state, which must be opened before a path is made.
constexpr uint32_t kPathListHint = 0x401A1, kPathHint = 0x301A1, kNodeHint = 0x30190;

using namespace t2dpath;

// Takes a record from the free list and sets it up as a fresh, empty, editable path.
Path2d* new_record() {
  const GuestAddress list = t2d().pathFreeList;
  if (!list) return nullptr;
  auto* r = static_cast<Path2d*>(sg_free_list_entry_alloc(qz_g2h(list), kPathHint));
  if (!r) return nullptr;
  *r = Path2d{0, 0, 0, 1, 0.0f, 0, qz_h2g(r)};
  // The record still has nodeCount 0 here, so the conversion gives it an empty list and sets
  // nodeCount to -1.
  func_004ac5f0(qz_h2g(r));
  return r;
}

// The normal of the segment P to N and N's length along the subpath.
void segment(const PathNode2d* p, PathNode2d* n) {
  // From (0,0) to (3,4) the distance is 5, the normal (0.8, -0.6), and N's length is P's plus 5.
  // Coincident points give a zero normal instead of a division by zero.
  const float dx = sgf::sub(n->x, p->x), dy = sgf::sub(n->y, p->y);
  const float d = sgf::root(sgf::add(dx * dx, dy * dy));
  const float r = d > 0.0f ? sgf::div(1.0f, d) : d;
  n->normalX = dy * r;
  n->normalY = sgf::neg(dx) * r;
  n->length = sgf::add(p->length, d);
}

// The segment P to N, then P's join (or a copy of N's normal when P is the move node).
void join(PathNode2d* p, PathNode2d* n, int32_t countBefore) {
  segment(p, n);
  // With two or more nodes before N, P already holds the normal of the segment that ends at it.
  // The two normals are then merged into a mitre vector whose dot product with each is 1, so an
  // offset along it moves both edges equally: (1,0) and (0,1) give sum (1,1), k = 1 and mitre
  // (1,1).
  if (countBefore >= 2) {
    const float sx = sgf::add(p->normalX, n->normalX), sy = sgf::add(p->normalY, n->normalY);
    const float k = sgf::div(1.0f, sgf::add(p->normalX * sx, p->normalY * sy));
    p->normalX = sx * k;
    p->normalY = sy * k;
  } else {
    p->normalX = n->normalX;
    p->normalY = n->normalY;
  }
}

Path2d* current_of(Path2d* head) { return path_at(head->current); }

// Type 0 is a move, 1 a line end and 2 a curve point. Normal and length start at zero until
// segment or join fills them in.
PathNode2d* append(Path2d* r, int32_t type, float x, float y) {
  auto* n = static_cast<PathNode2d*>(qzsg__sgSListGetNewEntry(list_of(r), kNodeHint));
  if (n) *n = PathNode2d{type, x, y, 0.0f, 0.0f, 0.0f};
  return n;
}

// A line or curve on a record without a move node would read the node before the first: it acts
// as a move to its end point.
bool has_move(Path2d* r) { return count_of(r) > 0; }

}  // namespace

// Only stores the sizes; they take effect when func_004ac870 next creates the free list.
int func_004ac860(int32_t entriesPerBlock, int32_t preallocBlocks) {
  t2d().pathEntriesPerBlock = entriesPerBlock;
  t2d().pathPreallocBlocks = preallocBlocks;
  return 0;
}
QZ_NATIVE(0x4AC860, func_004ac860, "iii");

int func_004ac870() {
  Toolkit2dState& s = t2d();
  void* list = qzsg_SgFreeListCreateAndPreallocateSpace(28, s.pathEntriesPerBlock, 4, s.pathPreallocBlocks,
                                                        &s.pathFreeListHeader, kPathListHint);
  s.pathFreeList = list ? qz_h2g(list) : 0;
  Path2d* scratch = new_record();
  s.scratchPath = scratch ? qz_h2g(scratch) : 0;
  return 1;
}
QZ_NATIVE(0x4AC870, func_004ac870, "i");

int func_004ac7f0() {
  Toolkit2dState& s = t2d();
  // The scratch chain goes back to the free list, so it must be released before that list is
  // destroyed.
  func_004ac390(path_at(s.scratchPath));
  s.scratchPath = 0;
  if (s.pathFreeList) qzsg_SgFreeListDestroy(qz_guest_ptr<SgFreeList>(s.pathFreeList));
  s.pathFreeList = 0;
  return 1;
}
QZ_NATIVE(0x4AC7F0, func_004ac7f0, "i");

GuestAddress func_004ac570() {
  Path2d* r = new_record();
  return r ? qz_h2g(r) : 0;
}
QZ_NATIVE(0x4AC570, func_004ac570, "i");

GuestAddress func_004ab0e0(void* record) {
  auto* r = static_cast<Path2d*>(record);
  // The sign of nodeCount picks the matching release for nodes. The next link is read before the
  // record is given back and is returned, so callers can walk or unlink a chain with it.
  if (r->nodeCount < 0) {
    if (r->nodes) qzsg__sgSListDestroy(list_of(r));
  } else if (r->nodes) {
    sg_free_guest(r->nodes);
  }
  r->nodes = 0;
  const GuestAddress next = r->next;
  sg_free_list_entry_free(qz_g2h(t2d().pathFreeList), r);
  return next;
}
QZ_NATIVE(0x4AB0E0, func_004ab0e0, "ip");

int func_004ac390(void* path) {
  if (!path) return 0;
  GuestAddress r = qz_h2g(path);
  while (r) r = func_004ab0e0(qz_g2h(r));
  return 1;
}
QZ_NATIVE(0x4AC390, func_004ac390, "ip");

GuestAddress func_004ab1b0(GuestAddress path) {
  Path2d* head = path_at(path);
  GuestAddress r = head->next;
  while (r) r = func_004ab0e0(qz_g2h(r));
  head->next = 0;
  FUN_004ab170(head);
  // current may have named one of the records just released, so it must return to the head.
  head->current = path;
  return path;
}
QZ_NATIVE(0x4AB1B0, func_004ab1b0, "ii");

// There is one shared scratch path, and each call empties it, so an earlier result lasts only
// until the next call.
GuestAddress func_004ab8c0() { return func_004ab1b0(t2d().scratchPath); }
QZ_NATIVE(0x4AB8C0, func_004ab8c0, "i");

int FUN_004ab170(void* record) {
  auto* r = static_cast<Path2d*>(record);
  if (r->nodes) FUN_004c1e60(r->nodes);
  r->closed = 0;
  r->flat = 1;
  return 1;
}
QZ_NATIVE(0x4AB170, FUN_004ab170, "ip");

GuestAddress func_004ac5f0(GuestAddress path) {
  // Stops at the first record already in list form; records behind it are not looked at.
  for (Path2d* r = path_at(path); r && r->nodeCount >= 0; r = path_at(r->next)) {
    SgSList* list = qzsg__sgSListCreate(sizeof(PathNode2d), kPathHint);
    if (!list) return 0;
    if (r->nodeCount > 0) {
      const GuestAddress at = func_004c1f70(qz_h2g(list), r->nodeCount, kPathHint);
      void* room = at ? qz_g2h(at) : nullptr;
      if (room) std::memcpy(room, qz_g2h(r->nodes), size_t(r->nodeCount) * sizeof(PathNode2d));
      sg_free_guest(r->nodes);
    }
    r->nodeCount = -1;
    r->nodes = qz_h2g(list);
  }
  return path;
}
QZ_NATIVE(0x4AC5F0, func_004ac5f0, "ii");

GuestAddress func_004ac710(GuestAddress path) {
  for (Path2d* r = path_at(path); r && r->nodeCount < 0; r = path_at(r->next)) {
    // The count is taken while nodes still refers to the list; storing it as zero or more then
    // marks the array form.
    const int32_t count = count_of(r);
    r->nodes = r->nodes ? func_004c2130(r->nodes) : 0;
    r->nodeCount = count;
  }
  return path;
}
QZ_NATIVE(0x4AC710, func_004ac710, "ii");

GuestAddress func_004ac240(GuestAddress path) {
  Path2d* r = path_at(path);
  if (!r) return 0;
  // The tail is pruned first, then this record is dropped if it holds a lone node: records of 5, 1
  // and 4 nodes become 5 and 4. The head itself may go, so callers must continue with the returned
  // address.
  r->next = func_004ac240(r->next);
  if (nodes_in(r) == 1) return func_004ab0e0(r);
  return path;
}
QZ_NATIVE(0x4AC240, func_004ac240, "ii");

GuestAddress func_004ab200(void* path, float x, float y) {
  auto* head = static_cast<Path2d*>(path);
  Path2d* r = current_of(head);
  // An empty current record is reused, so the first move of a fresh or reset path lands in the
  // head itself.
  if (count_of(r) > 0) {
    // A move whose new record cannot be allocated keeps the current record (the nodes join it).
    if (Path2d* fresh = new_record()) {
      r->next = qz_h2g(fresh);
      head->current = qz_h2g(fresh);
      r = fresh;
    }
  }
  append(r, 0, x, y);
  return qz_h2g(path);
}
QZ_NATIVE(0x4AB200, func_004ab200, "ipxx");

GuestAddress func_004ab2c0(void* path, float x, float y) {
  auto* head = static_cast<Path2d*>(path);
  Path2d* r = current_of(head);
  if (!has_move(r)) return func_004ab200(path, x, y);
  const int32_t c = count_of(r);
  // The previous node is looked up after the append, since growing the list may move its entries.
  // c is the count before the append, which is what join expects.
  if (PathNode2d* n = append(r, 1, x, y)) join(node(r, c - 1), n, c);
  return qz_h2g(path);
}
QZ_NATIVE(0x4AB2C0, func_004ab2c0, "ipxx");

GuestAddress func_004ab410(void* path, float x1, float y1, float x2, float y2, float x3, float y3) {
  auto* head = static_cast<Path2d*>(path);
  Path2d* r = current_of(head);
  if (!has_move(r)) return func_004ab200(path, x3, y3);
  const int32_t c = count_of(r);
  const GuestAddress at = r->nodes ? func_004c1f70(r->nodes, 3, kNodeHint) : 0;
  auto* n = at ? qz_guest_ptr<PathNode2d>(at) : nullptr;
  if (n) {
    n[0] = PathNode2d{2, x1, y1, 0.0f, 0.0f, 0.0f};
    n[1] = PathNode2d{2, x2, y2, 0.0f, 0.0f, 0.0f};
    n[2] = PathNode2d{2, x3, y3, 0.0f, 0.0f, 0.0f};
    // Only the curve's start point gets a join; the two control points keep plain segment normals.
    // Length therefore follows the control polygon, not the curve.
    join(node(r, c - 1), &n[0], c);
    segment(&n[0], &n[1]);
    segment(&n[1], &n[2]);
    // A cleared flat makes the fill flatten the path into the scratch path first.
    r->flat = 0;
  }
  return qz_h2g(path);
}
QZ_NATIVE_NOSIG(0x4AB410, func_004ab410);

GuestAddress func_004ab6a0(void* path) {
  auto* head = static_cast<Path2d*>(path);
  Path2d* r = current_of(head);
  const int32_t c = count_of(r);
  if (c == 0) return qz_h2g(path);
  PathNode2d* f = node(r, 0);
  PathNode2d* l = node(r, c - 1);
  const float ex = sgf::sub(l->x, f->x), ey = sgf::sub(f->y, l->y);
  // If the end is not exactly on the start, a closing line is added, so a square drawn with four
  // nodes ends with five, the last repeating the first.
  if (!(ex == 0.0f) || !(ey == 0.0f)) {
    const float fx = f->x, fy = f->y;
    if (PathNode2d* n = append(r, 1, fx, fy)) {
      f = node(r, 0);  // the list may have moved
      join(node(r, c - 1), n, c);
      l = n;
    }
  }
  // The first node holds the first segment's normal and the last node the last segment's. Both
  // receive the same mitre, so the seam matches: (0,-1) and (-1,0) give (-1,-1).
  const float sx = sgf::add(f->normalX, l->normalX), sy = sgf::add(f->normalY, l->normalY);
  const float k = sgf::div(1.0f, sgf::add(f->normalX * sx, f->normalY * sy));
  l->normalX = sx * k;
  l->normalY = sy * k;
  f->normalX = l->normalX;
  f->normalY = l->normalY;
  r->closed = 1;
  return qz_h2g(path);
}
QZ_NATIVE(0x4AB6A0, func_004ab6a0, "ip");
