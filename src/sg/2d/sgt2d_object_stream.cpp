// The 2D object stream: object headers with their matrix chunks, bodies by kind, scene bodies with
// the top-level scene's shape piece table and their children read in place, shape bodies and pick
// region bodies; and the pick region's destroyer.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_stream.h"

namespace {

constexpr uint32_t kTableHint = 0x30190;
constexpr int32_t kToolkitPlugin = 0x190;
// What a child takes of the stream at the least: its header and its matrix chunk's header.
constexpr uint32_t kChildMinBytes = kSgt2dHeaderSize + kSgChunkHeaderSize;
// What a piece takes at the least: its two leading words.
constexpr uint32_t kPieceMinBytes = 8;

struct Header {
  uint32_t ignored;
  int32_t kind;
  int32_t depth;
  float colourMult[4];
  float colourOffset[4];
};
static_assert(sizeof(Header) == kSgt2dHeaderSize);

void* host(GuestAddress a) { return qz_g2h(a); }
SgSList* list_at(GuestAddress a) { return qz_guest_ptr<SgSList>(a); }
Sgt2dShapePieceTable* table_at(GuestAddress a) { return qz_guest_ptr<Sgt2dShapePieceTable>(a); }

bool read_exactly(GuestAddress stream, void* to, uint32_t n) { return qzsg_SgStreamRead(host(stream), to, n) == n; }

// The children present in place: the count, within the entries the list holds.
int32_t children_in(const Sgt2dObject* s) {
  if (!s->scene.children || (s->flags & kSgt2dChildRefs)) return 0;
  const int32_t n = list_at(s->scene.children)->numElementsFilled;
  return s->scene.childCount < n ? s->scene.childCount : n;
}
GuestAddress child_at(const Sgt2dObject* s, int32_t i) {
  return list_at(s->scene.children)->entries + uint32_t(i) * sizeof(Sgt2dObject);
}

enum class Start { kRead, kShort, kRefused };

// Steps 1 to 3 of a scene body: the child count, the reference list of zero references, and the
// compaction into unfilled in-place children with their order list.
Start start_scene(GuestAddress scene, GuestAddress stream) {
  uint32_t count = 0;
  if (!read_exactly(stream, &count, 4)) return Start::kShort;
  // Mend: the count is refused when the rest of the stream cannot hold that many children (the
  // game multiplied it by 4 and 272 unchecked).
  if (!t2d_count_fits(stream, count, kChildMinBytes, sizeof(Sgt2dObject))) return Start::kRefused;
  Sgt2dObject* s = t2d_object(scene);
  SgSList* refs = qzsg__sgSListCreate(4, kTableHint);
  if (!refs) return Start::kRefused;
  if (count) {
    const GuestAddress first = func_004c1f70(qz_h2g(refs), int32_t(count), kTableHint);
    if (!first) {
      qzsg__sgSListDestroy(refs);
      return Start::kRefused;
    }
    std::memset(host(first), 0, 4 * size_t(count));
  }
  s->scene.childCount = int32_t(count);
  s->scene.children = qz_h2g(refs);
  s->scene.orderList = 0;
  s->scene.orderStale = 0;
  s->flags |= kSgt2dChildRefs;
  func_004ae790(scene);
  // A compaction that could not make the in-place list leaves the references: nothing to fill.
  return (s->flags & kSgt2dChildRefs) ? Start::kRefused : Start::kRead;
}

// Step 6: the order list refers to the children in place, sorted by depth.
void finish_scene(GuestAddress scene) {
  Sgt2dObject* s = t2d_object(scene);
  if (s->scene.orderList) {
    const SgSList* order = list_at(s->scene.orderList);
    auto* e = qz_guest_ptr<Sgt2dOrderEntry>(order->entries);
    const int32_t n = children_in(s) < order->numElementsFilled ? children_in(s) : order->numElementsFilled;
    for (int32_t i = 0; i < n; ++i) e[i].object = child_at(s, i);
    func_004ae690(scene);
  }
  s->flags &= ~kSgt2dChildRefs;
}

// Step 4: the children of a started scene and of every scene nested in it, with the table.
// Mend: nested scenes are read with an explicit stack instead of recursion (a console thread's
// stack), and a scene nested deeper than kSgt2dMaxSceneDepth levels, counting `scene` as level
// `level`, fails the whole read: the transformation stack could not hold its children.
bool read_children(GuestAddress scene, GuestAddress stream, GuestAddress table, int32_t level) {
  struct Frame {
    GuestAddress scene;
    int32_t next;
  };
  Frame stack[kSgt2dMaxSceneDepth];
  int32_t top = 0;
  stack[0] = Frame{scene, 0};
  while (top >= 0) {
    Frame& f = stack[top];
    const Sgt2dObject* s = t2d_object(f.scene);
    if (f.next >= children_in(s)) {
      finish_scene(f.scene);
      --top;
      continue;
    }
    const GuestAddress child = child_at(s, f.next++);
    // Mend: every child is cleared before its header is read, so a child whose header fails, and
    // what a header does not set, hold no stale bytes.
    std::memset(host(child), 0, sizeof(Sgt2dObject));
    if (!func_004addb0(child, stream)) continue;
    if (t2d_object(child)->kind != kSgt2dScene) {
      func_004ade90(child, stream, table);
      continue;
    }
    if (level + top + 1 > kSgt2dMaxSceneDepth) {
      // The scenes still open keep their order lists as they stand.
      for (; top >= 0; --top) finish_scene(stack[top].scene);
      return false;
    }
    switch (start_scene(child, stream)) {
      case Start::kRead: stack[++top] = Frame{child, 0}; break;
      case Start::kShort: break;  // a failed body, ignored like every other
      case Start::kRefused:
        for (; top >= 0; --top) finish_scene(stack[top].scene);
        return false;
    }
  }
  return true;
}

// Drops the table's references and its array.
void release_table(Sgt2dShapePieceTable* t, int32_t read) {
  for (int32_t i = 0; i < read; ++i)
    if (const GuestAddress p = qz_guest_read32(t->pieces + 4 * uint32_t(i))) func_004af130(p);
  if (t->pieces) sg_free_guest(t->pieces);
  t->pieces = 0;
  t->count = 0;
}

}  // namespace

bool t2d_count_fits(GuestAddress stream, uint32_t count, uint32_t minBytes, uint32_t recordSize) {
  if (count > uint32_t(INT32_MAX) / recordSize) return false;
  uint64_t left = 0;
  return !sg_stream_left(qz_guest_ptr<SgStream>(stream), &left) || uint64_t(count) * minBytes <= left;
}

GuestAddress func_004addb0(GuestAddress object, GuestAddress stream) {
  Header h;
  if (!read_exactly(stream, &h, sizeof h)) return 0;
  if (!qzsg_SgStreamFindChunk(host(stream), kSgChunkMatrix, nullptr, nullptr)) return 0;
  Sgt2dObject* o = t2d_object(object);
  qzsg_SgMatrixStreamRead(qz_guest_ptr<SgStream>(stream), &o->localMatrix);
  o->kind = h.kind;
  o->depth = h.depth;
  std::memcpy(o->colourMult, h.colourMult, sizeof h.colourMult);
  std::memcpy(o->colourOffset, h.colourOffset, sizeof h.colourOffset);
  o->flags = kSgt2dVisible | kSgt2dMatrixDirty;
  return object;
}
QZ_NATIVE(0x4ADDB0, func_004addb0, "iii");

GuestAddress func_004ade90(GuestAddress object, GuestAddress stream, GuestAddress table) {
  switch (t2d_object(object)->kind) {
    case kSgt2dScene: func_004aebf0(object, stream, table); break;
    case kSgt2dShape: func_004affe0(object, stream, table); break;
    case kSgt2dRegion: func_004ae270(object, stream); break;
    case kSgt2dLabel: func_004ad940(object, stream); break;
    default: return 0;
  }
  return object;
}
QZ_NATIVE(0x4ADE90, func_004ade90, "iiii");

GuestAddress func_004aebf0(GuestAddress scene, GuestAddress stream, GuestAddress table) {
  if (start_scene(scene, stream) != Start::kRead) return 0;
  if (table) return read_children(scene, stream, table, 1) ? scene : 0;
  // The table record lives in the console reader's stack frame; here it is a block for the read.
  const GuestAddress own = sg_malloc_guest(sizeof(Sgt2dShapePieceTable), kTableHint);
  if (!own) {
    finish_scene(scene);
    return 0;
  }
  *table_at(own) = Sgt2dShapePieceTable{0, 0};
  if (!func_004ae3b0(own, stream)) {
    finish_scene(scene);
    sg_free_guest(own);
    return 0;
  }
  const bool read = read_children(scene, stream, own, 1);
  // Every shape that took a piece holds it through its own reference.
  release_table(table_at(own), table_at(own)->count);
  sg_free_guest(own);
  return read ? scene : 0;
}
QZ_NATIVE(0x4AEBF0, func_004aebf0, "iiii");

GuestAddress func_004ae3b0(GuestAddress table, GuestAddress stream) {
  uint16_t halves[2];
  if (!qzsg_SgStreamReadInt16(qz_guest_ptr<SgStream>(stream), halves, 4)) return 0;
  uint32_t count;
  std::memcpy(&count, halves, 4);
  Sgt2dShapePieceTable* t = table_at(table);
  // Mend: a count the rest of the stream cannot hold is refused (count x 4 overflowed).
  if (!t2d_count_fits(stream, count, kPieceMinBytes, 4)) return 0;
  t->count = int32_t(count);
  if (!count) {
    t->pieces = 0;
    return table;
  }
  t->pieces = sg_malloc_guest(4 * count, kTableHint);
  if (!t->pieces) {
    t->count = 0;
    sg_error(kToolkitPlugin, kSgErrNoMemory);
    return 0;
  }
  std::memset(host(t->pieces), 0, 4 * size_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    const GuestAddress piece = func_004af760(stream);
    qz_guest_write32(t->pieces + 4 * i, piece);
    if (!piece) {
      // Mend: the pieces read so far and the array are given back, not left to leak.
      release_table(t, int32_t(i));
      return 0;
    }
  }
  return table;
}
QZ_NATIVE(0x4AE3B0, func_004ae3b0, "iii");

GuestAddress func_004affe0(GuestAddress shape, GuestAddress stream, GuestAddress table) {
  uint32_t index = 0;
  if (!read_exactly(stream, &index, 4)) return 0;
  // Mend: an index outside the table (or a table without pieces) fails the body; the game took
  // the piece pointer past the array.
  const Sgt2dShapePieceTable* t = table ? table_at(table) : nullptr;
  if (!t || !t->pieces || index >= uint32_t(t->count)) return 0;
  const GuestAddress piece = qz_guest_read32(t->pieces + 4 * index);
  if (!piece) return 0;
  return t2d_shape_set_up(shape, piece);
}
QZ_NATIVE(0x4AFFE0, func_004affe0, "iiii");

GuestAddress func_004ae270(GuestAddress region, GuestAddress stream) {
  Sgt2dObject* o = t2d_object(region);
  o->region.path = func_004ac570();
  // Mend: the inverse matrix starts as identity; the game left it unset until the first draw.
  t2d_set_identity(&o->region.inverseMatrix);
  if (!o->region.path) return 0;
  if (!qzsg_SgStreamFindChunk(host(stream), kPathChunk, nullptr, nullptr)) return 0;
  return func_004acb10(o->region.path, stream) ? region : 0;
}
QZ_NATIVE(0x4AE270, func_004ae270, "iii");

int FUN_004ae1e0(GuestAddress region) {
  const GuestAddress path = t2d_object(region)->region.path;
  return func_004ac390(path ? qz_g2h(path) : nullptr) & 0xFF;
}
QZ_NATIVE(0x4AE1E0, FUN_004ae1e0, "ii");
