// The path chunk reader: a head subpath with each following subpath in a nested path chunk, read
// into packed records.
#include <cstdint>

#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_path_nodes.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_stream.h"

using namespace t2dpath;

namespace {

constexpr uint32_t kNodesHint = 0x301A1;
constexpr uint32_t kClosed = 1, kFlat = 2, kMore = 4;
// Nested subpaths are read one after the other, never deeper than this.
constexpr int kMaxSubpaths = 4096;

// Whether `count` nodes can be what the stream holds (a memory stream knows its end).
bool count_fits(GuestAddress stream, int32_t count) {
  if (count < 0 || count > INT32_MAX / int32_t(sizeof(PathNode2d))) return false;
  const auto* s = qz_guest_ptr<SgStream>(stream);
  if (s->type != kSgStreamMemory) return true;
  const uint32_t left = s->kind[1] > s->kind[0] ? s->kind[1] - s->kind[0] : 0;
  return uint32_t(count) <= left / sizeof(PathNode2d);
}

// A move comes first, node types are known and curves come in whole triples after a node.
bool nodes_sound(const PathNode2d* n, int32_t count) {
  for (int32_t i = 0; i < count;) {
    if (n[i].type < 0 || n[i].type > 2 || (i == 0 && n[i].type != 0)) return false;
    if (n[i].type == 2) {
      if (i + 2 >= count || n[i + 1].type != 2 || n[i + 2].type != 2) return false;
      i += 3;
    } else {
      ++i;
    }
  }
  return true;
}

void release_nodes(Path2d* r) {
  if (r->nodeCount < 0) {
    if (r->nodes) qzsg__sgSListDestroy(list_of(r));
  } else if (r->nodes) {
    sg_free_guest(r->nodes);
  }
  r->nodes = 0;
  r->nodeCount = 0;
}

// Steps of the body read on one record (its own nodes, no next): false on failure.
bool read_nodes(Path2d* r, const PathChunkHeader& h, GuestAddress stream) {
  release_nodes(r);
  if (r->next) {
    func_004ac410(path_at(r->next));
    func_004ac390(path_at(r->next));
    r->next = 0;
  }
  r->current = qz_h2g(r);
  r->closed = int32_t(h.flags & kClosed);
  r->flat = (h.flags & kFlat) ? 1 : 0;
  r->inset = h.inset;
  // Counts the stream cannot hold (negative, or whose byte size overflows) are refused.
  if (!count_fits(stream, h.nodeCount)) return false;
  const uint32_t bytes = uint32_t(h.nodeCount) * sizeof(PathNode2d);
  const GuestAddress block = sg_malloc_guest(bytes, kNodesHint);
  // A zero-size request may give no block: that is no failure, the record has no nodes.
  if (!block && bytes) return false;
  if (bytes && (qzsg_SgStreamRead(qz_g2h(stream), qz_g2h(block), bytes) < bytes ||
                !nodes_sound(qz_guest_ptr<PathNode2d>(block), h.nodeCount))) {
    sg_free_guest(block);
    return false;
  }
  r->nodeCount = h.nodeCount;
  r->nodes = block;
  return true;
}

bool read_header(GuestAddress stream, PathChunkHeader* h) {
  return qzsg_SgStreamRead(qz_g2h(stream), h, sizeof *h) >= sizeof *h;
}

}  // namespace

GuestAddress func_004acb10(GuestAddress path, GuestAddress stream) {
  const GuestAddress header = sg_malloc_guest(sizeof(PathChunkHeader), kNodesHint);
  if (!header) return 0;
  GuestAddress result = 0;
  if (read_header(stream, qz_guest_ptr<PathChunkHeader>(header)))
    result = qz_guest_ptr<PathChunkHeader>(header)->version != 1 ? path
                                                                 : func_004ac920(path_at(path), header, stream);
  sg_free_guest(header);
  return result;
}
QZ_NATIVE(0x4ACB10, func_004acb10, "iii");

GuestAddress func_004acb90(GuestAddress stream) {
  const GuestAddress path = func_004ac570();
  if (!path) return 0;
  const GuestAddress header = sg_malloc_guest(sizeof(PathChunkHeader), kNodesHint);
  GuestAddress result = 0;
  if (header && read_header(stream, qz_guest_ptr<PathChunkHeader>(header)))
    result = qz_guest_ptr<PathChunkHeader>(header)->version != 1 ? path
                                                                 : func_004ac920(path_at(path), header, stream);
  if (header) sg_free_guest(header);
  if (!result) func_004ac390(path_at(path));
  return result;
}
QZ_NATIVE(0x4ACB90, func_004acb90, "ii");

GuestAddress func_004ac920(void* path, GuestAddress header, GuestAddress stream) {
  auto* head = static_cast<Path2d*>(path);
  PathChunkHeader h = *qz_guest_ptr<PathChunkHeader>(header);
  if (!read_nodes(head, h, stream)) return 0;
  // The following subpaths are read in turn (not by recursion, which nested chunks could drive
  // arbitrarily deep); a failed one ends the chain and the read still succeeds.
  Path2d* last = head;
  Path2d* before = nullptr;
  for (int n = 1; (h.flags & kMore) && n < kMaxSubpaths; ++n) {
    if (!qzsg_SgStreamFindChunk(qz_g2h(stream), kPathChunk, nullptr, nullptr)) {
      if (last == head) return 0;
      // The subpath that announced a missing one fails: the chain ends before it.
      func_004ac390(last);
      before->next = 0;
      break;
    }
    const GuestAddress sub = func_004ac570();
    if (!sub) break;
    if (!read_header(stream, &h)) {
      func_004ac390(path_at(sub));
      break;
    }
    if (h.version != 1) {
      last->next = sub;  // an empty, editable subpath, as the nested read gives it
      break;
    }
    if (!read_nodes(path_at(sub), h, stream)) {
      func_004ac390(path_at(sub));
      break;
    }
    last->next = sub;
    before = last;
    last = path_at(sub);
  }
  for (Path2d* r = path_at(head->next); r; r = path_at(r->next)) r->current = qz_h2g(head);
  return qz_h2g(head);
}
QZ_NATIVE(0x4AC920, func_004ac920, "ipii");

int func_004ac410(void* record) {
  auto* r = static_cast<Path2d*>(record);
  release_nodes(r);
  func_004ac390(path_at(r->next));
  r->next = 0;
  return 0;
}
QZ_NATIVE(0x4AC410, func_004ac410, "ip");
