// The maestro record: creation from its pool, construction with empty tables, teardown in a fixed
// order, its animation nodes and frame tables, the node walks, the state push and the draw.
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/anim2d/sgt2d_maestro.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"

GuestAddress anim2d_pool(int pool) { return anim_pool(pool); }

namespace {

constexpr int kButtonPool = 2, kMaestroPool = 3, kFrameTablePool = 10;
constexpr uint32_t kButtonSize = 144;

SgSList* list_at(GuestAddress a) { return qz_guest_ptr<SgSList>(a); }
int32_t entries_in(GuestAddress list) { return list ? qzsg__sgSListGetNumEntries(list_at(list)) : 0; }
Sgt2dAnimNode* node_at(GuestAddress a) { return qz_guest_ptr<Sgt2dAnimNode>(a); }

// Maestros whose push stop was logged; an address leaves the set when its record is built anew.
std::unordered_set<GuestAddress>& push_stop_logged() {
  static std::unordered_set<GuestAddress> s;
  return s;
}

// The node walks: every node, or (visibleOnly) the nodes whose object is visible, marking each
// node's `shown`. `currentNode` names the node being worked on, -1 after a full walk.
GuestAddress walk(GuestAddress at, GuestAddress fn, uint32_t data, bool visibleOnly) {
  auto* call = qz_fn_call_target<uint32_t(GuestAddress, GuestAddress, uint32_t)>(fn, qz_fn_sig_parse("iiii"));
  Sgt2dMaestro* m = maestro_at(at);
  for (int32_t i = 0; i < entries_in(m->nodes); ++i) {
    m->currentNode = i;
    const GuestAddress node = FUN_004b4a60(at, i);
    if (visibleOnly) {
      Sgt2dAnimNode* n = node_at(node);
      // Guard: a node bound to no object counts as hidden.
      if (!n->props.root || !FUN_004ae010(n->props.root)) {
        n->flags &= ~kSgt2dNodeShown;
        continue;
      }
      n->flags |= kSgt2dNodeShown;
    }
    if (call(at, node, data) != at) return 0;
  }
  m->currentNode = -1;
  return at;
}

}  // namespace

int32_t anim2d_node_count(const Sgt2dMaestro* m) { return entries_in(m->nodes); }

// ---- Construction and teardown ----

GuestAddress func_004b43c0() {
  void* r = sg_free_list_entry_alloc(qz_g2h(anim2d_pool(kMaestroPool)), kMaestroHint);
  if (!r) return 0;
  return func_004b4230(qz_h2g(r));
}
QZ_NATIVE(0x4B43C0, func_004b43c0, "i");

GuestAddress func_004b4230(GuestAddress at) {
  Sgt2dMaestro* m = maestro_at(at);
  m->flags = m->spare = 0;
  m->nodes = m->labels = m->labelText = m->scene = m->buttons = 0;
  m->currentNode = -1;
  // The record may come from the pool without the zeroed tail the pool's first use gave it.
  m->messages = m->messageListStarts = m->messageQueue = 0;
  func_004b47d0(at);
  FUN_004b2e20(at);
  FUN_004b3440(at);
  func_004b3730(at);
  func_004b40f0(at);
  m->labelText = FUN_004b2bc0();
  m->messageHandler = kSgt2dDefaultHandler;
  m->cursorX = m->cursorY = 4294967296.0f;
  m->mouseButton = 0;
  std::memset(m->header, 0, sizeof m->header);
  func_004b34e0(at + offsetof(Sgt2dMaestro, transitions));
  push_stop_logged().erase(at);
  return at;
}
QZ_NATIVE(0x4B4230, func_004b4230, "ii");

int func_004b42e0(GuestAddress at) {
  Sgt2dMaestro* m = maestro_at(at);
  if (m->nodes) func_004b4810(at);
  if (m->labels) func_004b2e70(at);
  if (m->buttons) func_004b3490(at);
  if (m->messageListStarts) func_004b3790(at);
  if (m->scene) func_004ae5a0(m->scene);
  if (m->messageQueue) func_004b41b0(at);
  if (m->labelText) func_004b2bd0(m->labelText);
  return 1;
}
QZ_NATIVE(0x4B42E0, func_004b42e0, "ii");

GuestAddress func_004b4810(GuestAddress at) {
  Sgt2dMaestro* m = maestro_at(at);
  if (!m->nodes) return at;
  func_004b4ba0(at, 0x4B4720, 0);
  qzsg__sgSListDestroy(list_at(m->nodes));
  m->nodes = 0;
  return at;
}
QZ_NATIVE(0x4B4810, func_004b4810, "ii");

int FUN_004b4410(GuestAddress at) {
  anim2d_time_forget(at);
  func_004b42e0(at);
  sg_free_list_entry_free(qz_g2h(anim2d_pool(kMaestroPool)), qz_g2h(at));
  return 1;
}
QZ_NATIVE(0x4B4410, FUN_004b4410, "ii");

// ---- The button table's life (buttons themselves are read and driven elsewhere) ----

GuestAddress FUN_004b3440(GuestAddress at) {
  SgSList* l = qzsg__sgSListCreate(kButtonSize, kButtonHint);
  maestro_at(at)->buttons = l ? qz_h2g(l) : 0;
  return l ? at : 0;
}
QZ_NATIVE(0x4B3440, FUN_004b3440, "ii");

GuestAddress func_004b3490(GuestAddress at) {
  const Sgt2dMaestro* m = maestro_at(at);
  if (m->buttons) qzsg__sgSListDestroy(list_at(m->buttons));
  return at;
}
QZ_NATIVE(0x4B3490, func_004b3490, "ii");

uint32_t func_004b34e0(GuestAddress transitions) {
  std::memcpy(qz_g2h(transitions), kSgt2dButtonTransitions, sizeof kSgt2dButtonTransitions);
  return transitions;
}
QZ_NATIVE(0x4B34E0, func_004b34e0, "ii");

// ---- Nodes ----

GuestAddress func_004b4ba0(GuestAddress at, GuestAddress fn, uint32_t data) { return walk(at, fn, data, false); }
QZ_NATIVE(0x4B4BA0, func_004b4ba0, "iiii");

GuestAddress func_004b5270(GuestAddress at, int32_t i) {
  const Sgt2dMaestro* m = maestro_at(at);
  if (i < 1) return m->scene;
  // Mend: the node must exist, its parent must be -1 or an earlier node (else the walk recurses
  // without end), and the child must exist in a scene base; otherwise there is no object.
  if (i >= anim2d_node_count(m)) return 0;
  const Sgt2dAnimNode* n = node_at(FUN_004b4a60(at, i));
  if (n->parent < -1 || n->parent >= i) return 0;
  const GuestAddress base = n->parent < 1 ? m->scene : func_004b5270(at, n->parent);
  if (!base || t2d_object(base)->kind != kSgt2dScene) return 0;
  if (n->childIndex < 0 || n->childIndex >= FUN_004ae8f0(base)) return 0;
  return FUN_004ae900(base, n->childIndex);
}
QZ_NATIVE(0x4B5270, func_004b5270, "iii");

GuestAddress func_004b47d0(GuestAddress at) {
  SgSList* l = qzsg__sgSListCreate(sizeof(Sgt2dAnimNode), kAnimListHint);
  maestro_at(at)->nodes = l ? qz_h2g(l) : 0;
  return l ? at : 0;
}
QZ_NATIVE(0x4B47D0, func_004b47d0, "ii");

GuestAddress func_004b4720(GuestAddress at, GuestAddress node, uint32_t) {
  Sgt2dAnimNode* n = node_at(node);
  const GuestAddress props = node + offsetof(Sgt2dAnimNode, props);
  func_004b1240(&n->anim, props);
  n->flags = 0;
  n->parent = n->childIndex = -1;
  if (n->frameTable) func_004b6190(n->frameTable);
  func_004b2b40(props);
  n->frameTable = 0;
  return at;
}
QZ_NATIVE(0x4B4720, func_004b4720, "iiii");

GuestAddress func_004b6040() {
  void* r = sg_free_list_entry_alloc(qz_g2h(anim2d_pool(kFrameTablePool)), kAnimListHint);
  if (!r) return 0;
  auto* t = static_cast<Sgt2dFrameTable*>(r);
  t->entries = 0;
  SgSList* l = qzsg__sgSListCreate(sizeof(Sgt2dFrameEntry), kAnimListHint);
  if (!l) {
    func_004b6190(qz_h2g(r));
    return 0;
  }
  t->entries = qz_h2g(l);
  t->flags = 1;
  return qz_h2g(r);
}
QZ_NATIVE(0x4B6040, func_004b6040, "i");

int func_004b6190(GuestAddress table) {
  auto* t = qz_guest_ptr<Sgt2dFrameTable>(table);
  if (t->entries) {
    const int32_t n = entries_in(t->entries);
    auto* e = n > 0 ? static_cast<Sgt2dFrameEntry*>(qzsg__sgSListGetEntry(list_at(t->entries), 0)) : nullptr;
    for (int32_t i = 0; i < n; ++i) {
      if (e[i].buttonIndices) qzsg__sgSListDestroy(list_at(e[i].buttonIndices));
      e[i].buttonIndices = 0;
      e[i].extra0 = e[i].extra1 = e[i].messageList = -1;
    }
    qzsg__sgSListDestroy(list_at(t->entries));
    t->entries = 0;
  }
  t->flags = 0;
  sg_free_list_entry_free(qz_g2h(anim2d_pool(kFrameTablePool)), t);
  return 1;
}
QZ_NATIVE(0x4B6190, func_004b6190, "ii");

// ---- Node passes, push and drawing ----

GuestAddress FUN_004b4a60(GuestAddress at, int32_t index) {
  return qz_h2g(qzsg__sgSListGetEntry(list_at(maestro_at(at)->nodes), 0)) + 60 * uint32_t(index);
}
QZ_NATIVE(0x4B4A60, FUN_004b4a60, "iii");

GuestAddress func_004b4a70(GuestAddress at, GuestAddress fn, uint32_t data) { return walk(at, fn, data, true); }
QZ_NATIVE(0x4B4A70, func_004b4a70, "iiii");

GuestAddress FUN_004b6000(GuestAddress table, int32_t cue) {
  const auto* t = qz_guest_ptr<Sgt2dFrameTable>(table);
  if (!t->entries) return 0;
  // Mend: a cue beyond the table's entries has no entry (the table may be shorter than the cues).
  if (cue < 0 || cue >= entries_in(t->entries)) return 0;
  return qz_h2g(qzsg__sgSListGetEntry(list_at(t->entries), cue));
}
QZ_NATIVE(0x4B6000, FUN_004b6000, "iii");

GuestAddress func_004b6270(GuestAddress table) {
  qz_guest_ptr<Sgt2dFrameTable>(table)->flags &= ~1u;
  return table;
}
QZ_NATIVE(0x4B6270, func_004b6270, "ii");

GuestAddress FUN_004b4790(GuestAddress at, GuestAddress node, uint32_t) {
  if (func_004b1620(node + offsetof(Sgt2dAnimNode, anim), node + offsetof(Sgt2dAnimNode, props))) return at;
  // The pass stops here and later nodes are not pushed this update (the console's rule); say so once.
  if (push_stop_logged().insert(at).second)
    std::fprintf(stderr, "2d anim: maestro 0x%08x: node %d has no next or final cue; the push stops there\n", at,
                 maestro_at(at)->currentNode);
  return 0;
}
QZ_NATIVE(0x4B4790, FUN_004b4790, "iiii");

GuestAddress func_004b4c70(GuestAddress at) {
  if (!maestro_at(at)->nodes) return at;
  return func_004b4a70(at, 0x4B4790, 0) ? at : 0;
}
QZ_NATIVE(0x4B4C70, func_004b4c70, "ii");

GuestAddress func_004b4d60(GuestAddress at) { return maestro_at(at)->scene; }
QZ_NATIVE(0x4B4D60, func_004b4d60, "ii");

GuestAddress func_004b5330(GuestAddress at) {
  const GuestAddress scene = maestro_at(at)->scene;
  if (!scene) return at;
  return func_004ae940(scene) ? at : 0;
}
QZ_NATIVE(0x4B5330, func_004b5330, "ii");
