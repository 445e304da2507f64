// The .anm maestro reader: the maestro chunk's content into a ready-to-play maestro.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/anim2d/sgt2d_anim.h"
#include "sg/anim2d/sgt2d_maestro.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_stream.h"

namespace {

SgSList* list_at(GuestAddress a) { return qz_guest_ptr<SgSList>(a); }
// A list address of 0 counts as empty, so a table that was never made has a size of 0 and every
// index into it fails the checks below.
int32_t entries_in(GuestAddress list) { return list ? qzsg__sgSListGetNumEntries(list_at(list)) : 0; }
Sgt2dAnimNode* node_at(GuestAddress a) { return qz_guest_ptr<Sgt2dAnimNode>(a); }
constexpr uint32_t kSceneChunk = 0x1A5;

// Mend: the limits a valid file keeps are checked once the whole file is read, so that no later
// pass reads or writes outside a table.
bool file_limits_hold(GuestAddress at) {
  const Sgt2dMaestro* m = maestro_at(at);
  // These counts cover whole tables, including entries a supplied maestro held before this read,
  // because the section readers append.
  const int32_t nodes = entries_in(m->nodes), buttons = entries_in(m->buttons);
  const int32_t lists = entries_in(m->messageListStarts);
  for (int32_t i = 0; i < nodes; ++i) {
    const GuestAddress node = FUN_004b4a60(at, i);
    Sgt2dAnimNode* n = node_at(node);
    // A parent must come earlier in the table: node 3 may name -1, 0, 1 or 2. This rules out
    // cycles, so a walk up the parents always ends at -1.
    if (n->parent < -1 || n->parent >= i || n->childIndex < -1) return false;
    // Node 0 and nodes marked (-1, -1) are exempt; any other node must resolve to an object.
    if (i > 0 && !(n->parent == -1 && n->childIndex == -1) && !func_004b5270(at, i)) return false;
    const GuestAddress entries = qz_guest_ptr<Sgt2dFrameTable>(n->frameTable)->entries;
    // The node set-up indexes entries by cue, so there must be at least one entry per cue; spare
    // entries are allowed and are checked below too.
    if (entries_in(entries) < FUN_004b1a30(&n->anim)) return false;
    for (int32_t k = 0; k < entries_in(entries); ++k) {
      const auto* e = static_cast<Sgt2dFrameEntry*>(qzsg__sgSListGetEntry(list_at(entries), k));
      // -1 means the entry has no message list. Only the list number is checked here;
      // func_004b39f0 checks the start stored under it when posting.
      if (e->messageList < -1 || e->messageList >= lists) return false;
      const int32_t nb = entries_in(e->buttonIndices);
      for (int32_t b = 0; b < nb; ++b) {
        const int32_t bi = *static_cast<int32_t*>(qzsg__sgSListGetEntry(list_at(e->buttonIndices), b));
        if (bi < 0 || bi >= buttons) return false;
      }
    }
  }
  return true;
}

}  // namespace

// Fills one entry in stream order: two extra words, the button count, that many indices, then the
// message list. With no buttons this takes 16 bytes, the minimum func_004b5ec0 uses for its count
// check.
GuestAddress func_004b5d80(GuestAddress entry, GuestAddress stream) {
  auto* e = qz_guest_ptr<Sgt2dFrameEntry>(entry);
  int32_t count = 0;
  if (!anim2d_read_i32(stream, &e->extra0) || !anim2d_read_i32(stream, &e->extra1)) return 0;
  if (!anim2d_read_count(stream, &count, 4, 4)) return 0;
  if (count > 0) {
    if (!e->buttonIndices) {
      SgSList* l = qzsg__sgSListCreate(4, kAnimListHint);
      if (!l) return 0;
      e->buttonIndices = qz_h2g(l);
    }
    // The list grows once and all indices are read straight into the new space, so 3 buttons take
    // one 12-byte read.
    const GuestAddress first = func_004c1f70(e->buttonIndices, count, kAnimListHint);
    if (!first || !anim2d_read_i32(stream, qz_g2h(first), 4 * uint32_t(count))) return 0;
  }
  if (!anim2d_read_i32(stream, &e->messageList)) return 0;
  return entry;
}
QZ_NATIVE(0x4B5D80, func_004b5d80, "iii");

// Appends the stream's entries to the given table, or to a new one when table is 0. A failure part
// way returns 0 and leaves the entries already appended in the table.
GuestAddress func_004b5ec0(GuestAddress, GuestAddress table, GuestAddress stream) {
  if (!table) {
    table = func_004b6040();
    if (!table) return 0;
    qz_guest_ptr<Sgt2dFrameTable>(table)->flags &= ~1u;
  }
  int32_t count = 0;
  if (!anim2d_read_count(stream, &count, 16, sizeof(Sgt2dFrameEntry))) return 0;
  if (!count) return table;
  const GuestAddress entries = qz_guest_ptr<Sgt2dFrameTable>(table)->entries;
  const GuestAddress first = func_004c1f70(entries, count, kAnimListHint);
  if (!first) return 0;
  // Mend: appended entries are cleared before they are filled.
  std::memset(qz_g2h(first), 0, sizeof(Sgt2dFrameEntry) * uint32_t(count));
  for (int32_t i = 0; i < count; ++i) {
    // Stepping from the first address is valid because nothing in this loop grows the entry list
    // itself.
    auto* e = qz_guest_ptr<Sgt2dFrameEntry>(first + sizeof(Sgt2dFrameEntry) * uint32_t(i));
    e->extra0 = e->extra1 = e->messageList = -1;
    SgSList* l = qzsg__sgSListCreate(4, kAnimListHint);
    // A failed creation leaves 0 here; func_004b5d80 tries again if the entry has any buttons.
    e->buttonIndices = l ? qz_h2g(l) : 0;
    if (!func_004b5d80(qz_h2g(e), stream)) return 0;
  }
  return table;
}
QZ_NATIVE(0x4B5EC0, func_004b5ec0, "iiii");

GuestAddress func_004b4cc0(GuestAddress at, GuestAddress stream) {
  int32_t flag = 0;
  if (!anim2d_read_i32(stream, &flag)) return 0;
  // A flag below 1 means no scene follows: the read succeeds and the maestro's scene field stays
  // as it was.
  if (flag < 1) return at;
  uint32_t length = 0, version = 0;
  if (!qzsg_SgStreamFindChunk(qz_g2h(stream), kSceneChunk, &length, &version)) return 0;
  const GuestAddress scene = func_004aeea0(stream);
  maestro_at(at)->scene = scene;
  return scene ? at : 0;
}
QZ_NATIVE(0x4B4CC0, func_004b4cc0, "iii");

GuestAddress func_004b4860(GuestAddress at, GuestAddress stream) {
  int32_t count = 0;
  // Each node takes at least its frame count, parent, child index and chunk header.
  if (!anim2d_read_count(stream, &count, 24, sizeof(Sgt2dAnimNode))) return 0;
  if (!count) return at;
  Sgt2dMaestro* m = maestro_at(at);
  if (!m->nodes && !func_004b47d0(at)) return 0;
  // New nodes go after existing ones, so i is an index into the whole table, not a position within
  // this section.
  const int32_t base = entries_in(m->nodes);
  const GuestAddress first = func_004c1f70(m->nodes, count, kAnimListHint);
  if (!first) return 0;
  // Mend: appended node records are cleared before they are filled.
  std::memset(qz_g2h(first), 0, sizeof(Sgt2dAnimNode) * uint32_t(count));
  for (int32_t i = base; i < base + count; ++i) {
    const GuestAddress node = FUN_004b4a60(at, i);
    Sgt2dAnimNode* n = node_at(node);
    n->flags = kSgt2dNodeEntered;
    // Both fields start at -1, the root marking, until the stream supplies them after the frame
    // table.
    n->parent = n->childIndex = -1;
    n->frameTable = func_004b6040();
    if (!n->frameTable) return 0;
    if (!func_004b5ec0(at, n->frameTable, stream)) return 0;
    if (!anim2d_read_i32(stream, &n->parent) || !anim2d_read_i32(stream, &n->childIndex)) return 0;
    uint32_t type = 0, length = 0, version = 0, build = 0;
    if (!qzsg_SgStreamReadChunkHeader(qz_guest_ptr<SgStream>(stream), &type, &length, &version, &build)) return 0;
    // The looked-up object is passed on unchecked; file_limits_hold later refuses a missing one
    // for nodes that need it.
    if (!func_004b2ad0(node + offsetof(Sgt2dAnimNode, props), func_004b5270(at, i))) return 0;
    if (!func_004b1290(node + offsetof(Sgt2dAnimNode, anim), stream)) return 0;
  }
  return at;
}
QZ_NATIVE(0x4B4860, func_004b4860, "iii");

// Per-node set-up, run by address from read_maestro: hides the node's object unless it is a root,
// resets its listed buttons, then starts the animation's properties.
GuestAddress func_004b4450(GuestAddress at, GuestAddress node, uint32_t) {
  Sgt2dAnimNode* n = node_at(node);
  // Node records are contiguous, so the distance from node 0 divided by the record size gives the
  // index: two records on gives 2.
  const int32_t index = int32_t((node - FUN_004b4a60(at, 0)) / sizeof(Sgt2dAnimNode));
  // Node 0 always animates the scene (the set-up's own (-1, -1) test is not used for it).
  const bool root = index == 0 || (n->parent == -1 && n->childIndex == -1);
  const GuestAddress object = func_004b5270(at, index);
  if (!root && object) func_004adfd0(object, 0);
  const GuestAddress entries = qz_guest_ptr<Sgt2dFrameTable>(n->frameTable)->entries;
  for (int32_t k = 0, cues = FUN_004b1a30(&n->anim); k < cues; ++k) {
    const auto* e = static_cast<Sgt2dFrameEntry*>(qzsg__sgSListGetEntry(list_at(entries), k));
    for (int32_t b = 0, nb = entries_in(e->buttonIndices); b < nb; ++b) {
      const int32_t bi = *static_cast<int32_t*>(qzsg__sgSListGetEntry(list_at(e->buttonIndices), b));
      // Neither k nor bi is checked here; file_limits_hold has already bounded both. A button
      // listed under several cues is reset repeatedly, which ends in the same appearance.
      func_004b3610(FUN_004b34d0(at, bi), object);
    }
  }
  const GuestAddress props = node + offsetof(Sgt2dAnimNode, props);
  func_004b1420(&n->anim, props);
  func_004b1500(&n->anim, props, 1);
  return at;
}
QZ_NATIVE(0x4B4450, func_004b4450, "iiii");

namespace {
GuestAddress read_maestro(GuestAddress at, GuestAddress stream) {
  uint32_t skipped = 0;
  if (!anim2d_read_i32(stream, &skipped)) return 0;
  if (!anim2d_read_i32(stream, maestro_at(at)->header, 16)) return 0;
  // The sections follow one another in the stream, so this order is fixed, and the first failure
  // stops the chain before a later reader starts at the wrong position.
  if (!func_004b2f10(at, stream) || !func_004b4cc0(at, stream) || !func_004b3160(at, stream) ||
      !func_004b3900(at, stream) || !func_004b3ac0(at, stream) || !func_004b4860(at, stream))
    return 0;
  // This must precede the set-up pass, which indexes the tables without checks of its own.
  if (!file_limits_hold(at)) return 0;
  // The set-up is passed as guest address 0x4B4450, under which func_004b4450 is registered above.
  func_004b4ba0(at, 0x4B4450, 0);
  return at;
}
}  // namespace

// Reads into the given maestro, or into a new one when it is 0. After a failure a supplied maestro
// stays with the caller and may be partly filled.
void* func_004b45b0(int32_t maestro, void* stream) {
  GuestAddress at = GuestAddress(maestro);
  const bool own = !at;
  if (own) {
    at = func_004b43c0();
    if (!at) return nullptr;
  }
  if (read_maestro(at, qz_h2g(stream))) return qz_g2h(at);
  // Mend: a maestro the read created itself is destroyed when the read fails.
  if (own) FUN_004b4410(at);
  return nullptr;
}
QZ_NATIVE(0x4B45B0, func_004b45b0, "pip");
