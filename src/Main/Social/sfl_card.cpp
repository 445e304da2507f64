// Card nodes: the pool of sixteen nodes in the card work, the node list in the order of adding,
// slots on the table, piles and the cards they show, opening a pile in place, the card textures
// of a round and the end of a round.
#include "Main/Social/sfl_card.h"

#include <initializer_list>

#include "Graphics/Effect/mdl_effect.h"
#include "Kernel/process.h"
#include "Main/Social/gc_res.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "Main/Social/sfl_card";

// The guest global word of the binding, in the program's data.
GuestAddress sSflCardWork = 0;

const SflCardCalls kOwnCalls = {gcPoseUnregister,
                                [](GuestAddress tree) { FUN_0034fcf0(qz_g2h(tree)); },
                                gcResRequestSuitCardTexture,
                                gcResRequestSemblanCardTexture,
                                gcResReleaseSuitCardTexture,
                                gcResReleaseSemblanCardTexture};
const SflCardCalls* sCalls = &kOwnCalls;

// The bound work; a failed check reaches the (empty) assertion hook.
SflCardWork* bound() {
  if (!sSflCardWork) {
    Q_Assert(kSource, 0);
    return nullptr;
  }
  return qz_guest_ptr<SflCardWork>(sSflCardWork);
}

SflCardNode* node_at(GuestAddress a) { return a ? qz_guest_ptr<SflCardNode>(a) : nullptr; }

bool top_level(const SflCardNode* n) { return !(n->flags & kSflNodeChild); }

// Takes down a node's poses (and its shine effect) when they are registered.
void take_down(SflCardNode* n) {
  if (!(n->flags & kSflNodePosed)) return;
  // Mend: a shining card whose effect was never made has none to destroy.
  if ((n->flags & kSflNodeShining) && n->shineEffect) sCalls->destroy_effect(n->shineEffect);
  for (GcPose* p : {&n->position, &n->move, &n->sway, &n->rotation, &n->turn, &n->wobble}) sCalls->unregister_pose(p);
  n->flags &= ~kSflNodePosed;
}

SflCardNode* add_node(int32_t kind) {
  SflCardWork* w = bound();
  if (!w) return nullptr;
  SflCardNode* n = sflCardFindFreeNode();
  if (!n) {
    Q_Assert(kSource, 0);
    return nullptr;  // Choice: with the pool full no node is added.
  }
  const GuestAddress self = qz_h2g(n);
  n->next = 0;
  if (!w->head) {
    w->head = w->tail = self;
    n->previous = 0;
  } else {
    n->previous = w->tail;
    node_at(w->tail)->next = self;
    w->tail = self;
  }
  n->flags |= kSflNodeInUse;
  n->kind = kind;
  n->slot = w->slotCount++;
  return n;
}

}  // namespace

void sflCardUseCalls(const SflCardCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

SflCardWork* sflCardWork() { return sSflCardWork ? qz_guest_ptr<SflCardWork>(sSflCardWork) : nullptr; }

void sflCardInit(SflCardWork* work) {
  work->flags = 0;
  work->slotCount = 0;
  work->pileCount = 0;
  work->head = work->tail = 0;
  work->actionCount = 0;
  for (int i = 0; i < kSflCardNodes; ++i) {
    work->nodes[i].flags = 0;
    work->nodes[i].poolIndex = i;
  }
  work->globalAlpha = kSflCardFullAlpha;
  sSflCardWork = qz_h2g(work);
}

void sflCardShutdown() {
  if (SflCardWork* w = bound()) {
    for (SflCardNode& n : w->nodes)
      if (n.flags & kSflNodeInUse) sflCardDestroyNode(&n);
  }
  sSflCardWork = 0;
}

void sflCardDestroyNode(SflCardNode* node) {
  if (!bound()) return;
  take_down(node);
}

SflCardNode* sflCardAddSuitNode(int32_t suit, int32_t rank) {
  SflCardNode* n = add_node(kSflCardSuit);
  if (n) n->valueA = suit, n->valueB = rank;
  return n;
}

SflCardNode* sflCardAddSemblanNode(int16_t id) {
  SflCardNode* n = add_node(kSflCardSemblan);
  if (n) n->valueA = id;
  return n;
}

SflCardNode* sflCardAddBlankNode() { return add_node(kSflCardBlank); }

SflCardNode* sflCardFindFreeNode() {
  SflCardWork* w = bound();
  if (!w) return nullptr;
  for (SflCardNode& n : w->nodes)
    if (!(n.flags & kSflNodeInUse)) return &n;
  return nullptr;
}

SflCardNode* sflCardFindNodeByIndex(int32_t slot) {
  SflCardWork* w = bound();
  if (!w) return nullptr;
  for (SflCardNode* n = node_at(w->head); n; n = node_at(n->next))
    if (top_level(n) && n->slot == slot) return n;
  Q_Assert(kSource, 0);
  return nullptr;
}
SflCardNode* sflCardFindNodeById(int32_t slot) { return sflCardFindNodeByIndex(slot); }

int32_t sflCardGetRootCount() {
  SflCardWork* w = bound();
  if (!w) return 0;
  int32_t count = 0;
  for (SflCardNode* n = node_at(w->head); n; n = node_at(n->next))
    if (top_level(n)) ++count;
  return count;
}
int32_t sflCardGetNodeCount() { return sflCardGetRootCount(); }

void sflCard00259190(SflCardNode* pile, SflCardNode** out, int32_t* count) {
  *count = 0;
  SflCardWork* w = bound();
  if (!w) return;
  const GuestAddress self = qz_h2g(pile);
  for (SflCardNode* n = node_at(w->head); n; n = node_at(n->next)) {
    if (!(n->flags & kSflNodeChild) || n->parent != self) continue;
    // Mend: a slot outside the six places of a pile is reported and not stored past the array.
    if (n->slot < 0 || n->slot >= kSflCardLeaves) {
      Q_Assert(kSource, 0);
      continue;
    }
    out[n->slot] = n;
    ++*count;
  }
}
QZ_NATIVE(0x259190, sflCard00259190, "vppp");

void sflCardCollectLeaves(SflCardNode* node, SflCardNode** out, int32_t* count) {
  if (!(node->flags & kSflNodePile)) {
    out[0] = node;
    *count = 1;
    return;
  }
  SflCardNode* children[kSflCardLeaves] = {};
  int32_t c = 0;
  sflCard00259190(node, children, &c);
  SflCardNode* stack[kSflCardLeaves];
  int depth = 0;
  for (int i = 0; i < c; ++i) stack[depth++] = children[i];
  // Taken off the end, the leaves come in the reverse order of the children's slots.
  SflCardNode* popped[kSflCardLeaves];
  int leaves = 0;
  // Mend: a pile nested in itself (or more levels than the pool holds) ends the walk.
  for (int steps = 0; depth > 0 && steps < kSflCardLeaves * kSflCardNodes; ++steps) {
    SflCardNode* top = stack[--depth];
    // Mend: a missing child (a pile without its first card) is reported and left out.
    if (!top) {
      Q_Assert(kSource, 0);
      continue;
    }
    if (!(top->flags & kSflNodePile)) {
      popped[leaves++] = top;
      continue;
    }
    SflCardNode* inner[kSflCardLeaves] = {};
    int32_t ic = 0;
    sflCard00259190(top, inner, &ic);
    stack[depth++] = inner[0];
  }
  if (leaves != c) Q_Assert(kSource, 0);
  for (int i = 0; i < leaves; ++i) out[i] = popped[leaves - 1 - i];
  *count = (node->flags & kSflNodeSpread) ? leaves : (leaves ? 1 : 0);
}

void sflCardCollectLeafPos(SflCardNode* node, GuestAddress* out, int32_t* count) {
  SflCardNode* leaves[kSflCardLeaves];
  sflCardCollectLeaves(node, leaves, count);
  for (int32_t i = 0; i < *count; ++i) out[i] = qz_h2g(&leaves[i]->model);
}

int32_t sflCardExpandRootNode(SflCardNode* pile) {
  SflCardWork* w = bound();
  if (!w) return 0;
  const int32_t s = pile->slot;
  SflCardNode* children[kSflCardLeaves] = {};
  int32_t c = 0;
  sflCard00259190(pile, children, &c);
  for (SflCardNode* n = node_at(w->head); n; n = node_at(n->next))
    if (top_level(n) && n->slot > s) n->slot += c - 1;
  float at[3];
  gcPoseGetPosition(&pile->move, at);
  for (int32_t i = 0; i < kSflCardLeaves; ++i) {
    SflCardNode* child = children[i];
    if (!child) continue;
    child->flags &= ~kSflNodeChild;
    child->slot += s;
    gcPoseSetPosition(&child->move, at);
  }
  // Unlinked, destroyed and freed.
  if (SflCardNode* p = node_at(pile->previous)) p->next = pile->next;
  else w->head = pile->next;
  if (SflCardNode* n = node_at(pile->next)) n->previous = pile->previous;
  else w->tail = pile->previous;
  sflCardDestroyNode(pile);
  pile->flags &= ~kSflNodeInUse;
  w->slotCount += c - 1;
  return w->slotCount;
}

void sflCardFinishNodeStreams() {
  SflCardWork* w = bound();
  if (!w) return;
  for (SflCardNode& n : w->nodes) {
    if (!(n.flags & kSflNodeInUse)) continue;
    if (n.flags & kSflNodePile) {
      Q_Assert(kSource, 0);
      continue;  // Mend: a pile requests nothing, as its release takes nothing back.
    }
    if (n.kind == kSflCardSuit) sCalls->request_suit(n.valueA, n.valueB);
    else if (n.kind == kSflCardSemblan) sCalls->request_semblan(n.valueA);
  }
  w->flags |= kSflCardTexturesPending | kSflCardTexturesHeld;
}

int32_t sflCardIsReady() {
  SflCardWork* w = bound();
  return w && (w->flags & kSflCardTexturesPending) ? 1 : 0;
}

void sflCardReleaseStreams() {
  SflCardWork* w = bound();
  if (!w) return;
  for (SflCardNode& n : w->nodes) {
    if (!(n.flags & kSflNodeInUse) || (n.flags & kSflNodePile)) continue;
    if (n.kind == kSflCardSuit) sCalls->release_suit(n.valueA, n.valueB);
    else if (n.kind == kSflCardSemblan) sCalls->release_semblan(n.valueA);
  }
  w->flags &= ~kSflCardTexturesHeld;
}

void sflCardResetAllNodes() {
  SflCardWork* w = bound();
  if (!w) return;
  for (SflCardNode& n : w->nodes)
    if (n.flags & kSflNodeInUse) take_down(&n);
  sflCardReleaseStreams();
  w->slotCount = 0;
  w->pileCount = 0;
  w->head = w->tail = 0;
  w->actionCount = 0;
  for (int i = 0; i < kSflCardNodes; ++i) {
    w->nodes[i].flags = 0;
    w->nodes[i].poolIndex = i;
  }
}

SflCardNode* sflCardGetCurrentNode() {
  SflCardWork* w = bound();
  return w ? sflCardFindNodeByIndex(w->cursor) : nullptr;
}

void sflCard00255170(SflCardNode* node) {
  if (bound()) node->flags |= kSflNodeMarker;
}
QZ_NATIVE(0x255170, sflCard00255170, "vp");

void sflCard00255190(SflCardNode* node) {
  if (!bound()) return;
  node->shinePhase = 0;
  node->flags |= kSflNodeShining;
}
QZ_NATIVE(0x255190, sflCard00255190, "vp");

int32_t sflCard002561c0(SflCardNode* node) {
  bound();
  return (node->flags & kSflNodeMarker) ? 1 : 0;
}
QZ_NATIVE(0x2561C0, sflCard002561c0, "ip");

int32_t sflCard002561d0(SflCardNode* node) {
  bound();
  return (node->flags & kSflNodeShining) ? 1 : 0;
}
QZ_NATIVE(0x2561D0, sflCard002561d0, "ip");

void sflCardDumpNodes() {
  SflCardWork* w = bound();
  if (!w) return;
  qzpf_printf("dump\n", 0);
  for (SflCardNode* n = node_at(w->head); n; n = node_at(n->next)) {
    qzpf_printf("%d", 0, n->poolIndex);
    if (n->flags & kSflNodeChild) qzpf_printf("c", 0);
    if (n->flags & kSflNodePile) qzpf_printf("n", 0);
    if (n->flags & kSflNodeMoving) qzpf_printf("a", 0);
    qzpf_printf(",", 0);
  }
  qzpf_printf("\n\n", 0);
}
