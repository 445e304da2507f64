// Card actions and shuffles: the queue of swaps, closes and opens that the shuffle script fills and
// starts at once, the settling of the other cards, the lift-and-drop shuffle and the instant
// shuffle of the skip.
#include <cstring>

#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Social/card_game.h"
#include "Main/Social/gc_res.h"
#include "Main/Social/sfl_card.h"
#include "Main/Social/sfl_cursor.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"

namespace {

constexpr const char* kSource = "Main/Social/sfl_card";
constexpr int32_t kSwap = 0, kClose = 1, kOpen = 2;
constexpr float kLift = 200.0f, kDropHeight = 400.0f;
constexpr int32_t kDropFrames = 10;

const SflCardPlayCalls kOwnCalls = {sdkSndStartStream, qzsg_SgpRandom, sflCursorMoveTo, sflCursor0025b3b0,
                                    gcResHasPendingRequests};
const SflCardPlayCalls* sCalls = &kOwnCalls;

SflCardWork* bound() {
  SflCardWork* w = sflCardWork();
  if (!w) Q_Assert(kSource, 0);
  return w;
}

SflCardNode* node_at(GuestAddress a) { return a ? qz_guest_ptr<SflCardNode>(a) : nullptr; }

// The slot position among `count` slots, from the node's first shown card.
void slot_position(SflCardNode* n, int32_t slot, int32_t count, float* out) {
  SflCardNode* shown[kSflCardLeaves] = {};
  int32_t c = 0;
  sflCardCollectLeaves(n, shown, &c);
  // Mend: a pile without a card (never made by the actions) is placed by its own model.
  sflCardBuildPosition(out, slot, c > 0 ? &shown[0]->model : &n->model, count);
}

// The move cue of an action of f frames: quicker moves play a sharper cue.
int32_t move_cue(int32_t f) { return f < 5 ? 4 : f < 10 ? 3 : 2; }

void cue(int32_t number) { sCalls->sound(1, 0, 6, number); }

// Queues an action; false (reported) when the queue is full.
bool queue_room(SflCardWork* w) {
  // Choice: a ninth action before START_ACT is reported and dropped, its cards left untouched.
  if (w->actionCount >= kSflCardActions) {
    Q_Assert(kSource, 0);
    return false;
  }
  return true;
}

SflCardAction& append(SflCardWork* w, int32_t kind) {
  SflCardAction& a = w->actions[w->actionCount++];
  std::memset(static_cast<void*>(&a), 0, sizeof a);
  a.kind = kind;
  a.frames = w->speed;
  return a;
}

// Links a free pool node at the end of the list.
void link_last(SflCardWork* w, SflCardNode* n) {
  const GuestAddress self = qz_h2g(n);
  n->next = 0;
  n->previous = w->tail;
  if (SflCardNode* t = node_at(w->tail)) t->next = self;
  else w->head = self;
  w->tail = self;
}

// The top-level nodes in slot order, at most six; their number.
int32_t top_level_nodes(SflCardNode** out) {
  const int32_t n = sflCardGetRootCount();
  if (n > kSflCardActionNodes) return n;
  for (int32_t i = 0; i < n; ++i) out[i] = sflCardFindNodeByIndex(i);
  return n;
}

// A random order of the n slots, `swaps` exchanges of two different places.
void shuffle_order(SflCardWork* w, int32_t n, uint32_t swaps) {
  for (int32_t i = 0; i < n; ++i) w->shuffleOrder[i] = i;
  // Mend: with fewer than two slots there is nothing to exchange (and no place to draw from).
  if (n < 2) return;
  for (uint32_t k = 0; k < swaps; ++k) {
    const uint32_t x = sCalls->random() % static_cast<uint32_t>(n);
    const uint32_t y = sCalls->random() % static_cast<uint32_t>(n - 1);
    int32_t& p = w->shuffleOrder[y >= x ? x : y];
    int32_t& q = w->shuffleOrder[y >= x ? y + 1 : x];
    std::swap(p, q);
  }
}

// The number of slots a permutation covers.
int32_t order_slots(SflCardWork* w) {
  // Mend: the order holds six slots; a larger table is reported and only its first six take part.
  if (w->slotCount > kSflCardPiles) {
    Q_Assert(kSource, 0);
    return kSflCardPiles;
  }
  return w->slotCount;
}

// Raises the node at slot j over the lift frames.
void lift(SflCardWork* w, SflCardNode* n, int32_t j) {
  float at[3];
  slot_position(n, j, w->slotCount, at);
  at[1] = qzpc_ee_add(at[1], kLift);
  gcPoseStartEaseInTranslation(&n->move, at, w->shuffleLiftFrames);
  cue(2);
  n->flags |= kSflNodeLifted | kSflNodeMoving;
}

void apply_open(SflCardNode* pile, int32_t f, int32_t m) {
  SflCardNode* children[kSflCardLeaves] = {};
  int32_t c = 0;
  sflCard00259190(pile, children, &c);
  sflCardExpandRootNode(pile);
  for (SflCardNode* child : children) {
    if (!child) continue;
    float at[3];
    slot_position(child, child->slot, m, at);
    gcPoseStartEaseOutTranslation(&child->move, at, f);
    sflCardStartFlip(child, 1, f);
  }
}

void apply_close(SflCardWork* w, const SflCardAction& a, int32_t f, int32_t m) {
  const int32_t c = a.nodeCount;
  SflCardNode* first = node_at(a.nodes[0]);
  SflCardNode* pile = sflCardFindFreeNode();
  // Mend: with the pool full (or the gathering lost) no pile is made and the cards stay where they are.
  if (!pile || !first || w->pileCount >= kSflCardPiles) {
    Q_Assert(kSource, 0);
    for (int32_t i = 0; i < c; ++i)
      if (SflCardNode* g = node_at(a.nodes[i])) g->flags &= ~kSflNodeMoving;
    return;
  }
  const int32_t s = first->slot;
  float at[3];
  slot_position(first, s, m, at);
  link_last(w, pile);
  pile->flags = kSflNodeInUse | kSflNodePile | kSflNodeSpread | kSflNodeMoving;
  pile->parent = 0;
  pile->slot = s;
  sflCardInitNodePose(pile);
  SgtQuat none{};
  const SgV3d up = {0.0f, 1.0f, 0.0f};
  qzsg_SgtQuatRotate(&none, &up, 0.0f, CombineReplace);
  float q[4];
  std::memcpy(q, &none, sizeof q);
  gcPoseSetRotation(&pile->turn, q);
  const GuestAddress self = qz_h2g(pile);
  for (int32_t i = 0; i < c; ++i) {
    SflCardNode* g = node_at(a.nodes[i]);
    g->parent = self;
    g->flags |= kSflNodeChild;
    g->slot -= s;
  }
  w->piles[w->pileCount++] = self;
  gcPoseSetPosition(&pile->move, at);
  for (int32_t i = 0; i < c; ++i) gcPoseStartEaseOutTranslation(&node_at(a.nodes[i])->move, at, f);
  for (SflCardNode* n = node_at(w->head); n; n = node_at(n->next))
    if (!(n->flags & kSflNodeChild) && n->slot > s) n->slot -= c - 1;
  sflCardStartFlip(pile, 0, f);
  w->slotCount = m;
}

void apply_swap(SflCardWork* w, const SflCardAction& a, int32_t f, int32_t m) {
  SflCardNode* na = node_at(a.nodes[0]);
  SflCardNode* nb = node_at(a.nodes[1]);
  if (!na || !nb) return;
  const int32_t sa = na->slot, sb = nb->slot;
  const float d = static_cast<float>(sa > sb ? sa - sb : sb - sa) * 100.0f;
  float to_b[3], to_a[3];
  slot_position(na, sb, m, to_b);
  slot_position(nb, sa, m, to_a);
  const float va[3] = {qzpc_ee_add(d, 100.0f), qzpc_ee_add(d, 400.0f), qzpc_ee_add(d, 200.0f)};
  const float vb[3] = {qzpc_ee_sub(-100.0f, d), qzpc_ee_sub(-400.0f, d), qzpc_ee_sub(-200.0f, d)};
  gcPoseStartDirectedTranslation(&na->move, to_b, f, va);
  gcPoseStartDirectedTranslation(&nb->move, to_a, f, vb);
  na->slot = sb;
  nb->slot = sa;
  w->slotCount = m;
}

}  // namespace

void sflCardStartFlip(SflCardNode* n, int32_t kind, int32_t length) {
  n->flipKind = kind;
  n->flipFrame = 0;
  n->flipLength = length;
  n->flags |= kSflNodeFlipping;
}

void sflCardUsePlayCalls(const SflCardPlayCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }
const SflCardPlayCalls& sflCardPlayCalls() { return *sCalls; }

void sflCardQueueNodePair(int32_t first, int32_t second) {
  SflCardWork* w = bound();
  if (!w) return;
  sflCardDumpNodes();
  SflCardNode* a = sflCardFindNodeByIndex(first);
  SflCardNode* b = sflCardFindNodeByIndex(second);
  if (!a || !b || !queue_room(w)) return;  // the lookup has reported a missing slot
  if (a->flags & kSflNodeMoving) Q_Assert(kSource, 0);
  if (b->flags & kSflNodeMoving) Q_Assert(kSource, 0);
  a->flags |= kSflNodeMoving;
  b->flags |= kSflNodeMoving;
  SflCardAction& act = append(w, kSwap);
  act.nodes[0] = qz_h2g(a);
  act.nodes[1] = qz_h2g(b);
}

void sflCardQueueNodeRange(int32_t first, int32_t count) {
  SflCardWork* w = bound();
  if (!w) return;
  SflCardNode* nodes[kSflCardActionNodes] = {};
  const int32_t n = top_level_nodes(nodes);
  // Mend: more than six cards, a run beyond the last slot or (an open choice) fewer than one card
  // is reported and queues nothing.
  if (n > kSflCardActionNodes || first < 0 || count < 1 || first + count > n) {
    Q_Assert(kSource, 0);
    return;
  }
  if (!queue_room(w)) return;
  SflCardAction& act = append(w, kClose);
  for (int32_t i = 0; i < count; ++i) {
    nodes[first + i]->flags |= kSflNodeMoving;
    act.nodes[i] = qz_h2g(nodes[first + i]);
  }
  act.nodeCount = count;
}

void sflCardRemoveNodeAt(int32_t pile) {
  SflCardWork* w = bound();
  if (!w) return;
  // Mend: a pile that does not exist is reported and nothing is queued.
  if (pile < 0 || pile >= w->pileCount) {
    Q_Assert(kSource, 0);
    return;
  }
  const int32_t entry = w->pileCount - 1 - pile;
  SflCardNode* p = node_at(w->piles[entry]);
  if (p->flags & kSflNodeChild) Q_Assert(kSource, 0);
  if (sflCardGetRootCount() > kSflCardActionNodes) Q_Assert(kSource, 0);
  if (!queue_room(w)) return;
  SflCardNode* children[kSflCardLeaves] = {};
  int32_t c = 0;
  sflCard00259190(p, children, &c);
  for (SflCardNode* child : children)
    if (child) child->flags |= kSflNodeMoving;
  for (int32_t i = entry; i + 1 < w->pileCount; ++i) w->piles[i] = w->piles[i + 1];
  w->piles[--w->pileCount] = 0;
  append(w, kOpen).nodes[0] = qz_h2g(p);
}

int32_t sflCardHasPendingNode() {
  SflCardWork* w = bound();
  if (!w) return 0;
  for (SflCardNode* n = node_at(w->head); n; n = node_at(n->next))
    if (n->flags & kSflNodeMoving) return 1;
  return 0;
}

void sflCard002584e0(int32_t frames) {
  if (SflCardWork* w = bound()) w->speed = frames;
}

void sflCardApplyActions() {
  SflCardWork* w = bound();
  if (!w) return;
  int32_t m = w->slotCount;
  for (int32_t i = 0; i < w->actionCount; ++i) {
    const SflCardAction& a = w->actions[i];
    if (a.kind == kOpen) {
      SflCardNode* children[kSflCardLeaves] = {};
      int32_t c = 0;
      sflCard00259190(node_at(a.nodes[0]), children, &c);
      m += c - 1;
    } else if (a.kind == kClose) {
      m -= a.nodeCount - 1;
    }
  }
  for (int32_t i = 0; i < w->actionCount; ++i) {
    const SflCardAction& a = w->actions[i];
    const int32_t f = a.frames;
    if (a.kind == kOpen) apply_open(node_at(a.nodes[0]), f, m);
    else if (a.kind == kClose) apply_close(w, a, f, m);
    else apply_swap(w, a, f, m);
    cue(move_cue(f));
  }
  const int32_t count = sflCardGetRootCount();
  for (SflCardNode* n = node_at(w->head); n; n = node_at(n->next)) {
    if ((n->flags & kSflNodeChild) || (n->flags & kSflNodeMoving)) continue;
    float at[3];
    slot_position(n, n->slot, count, at);
    gcPoseStartEaseOutTranslation(&n->move, at, w->speed);
  }
  w->actionCount = 0;
  qzpf_printf("speed: %d\n", 0, w->speed);
}

void sflCardShuffleNodes() {
  SflCardWork* w = bound();
  if (!w) return;
  qzpf_printf("speed:%d\n", 0, w->speed);
  const float t = qzpc_ee_div(static_cast<float>(w->speed - 4), 14.0f);
  w->shuffleSpan = qzpc_ee_ftoi(qzpc_ee_add(t * 10.0f, 3.0f));
  w->shuffleLiftFrames = qzpc_ee_ftoi(qzpc_ee_add(t * 3.0f, 5.0f));
  qzpf_printf("span :%d\n", 0, w->shuffleSpan);
  qzpf_printf("frame:%d\n", 0, w->shuffleLiftFrames);
  const int32_t n = order_slots(w);
  shuffle_order(w, n, (sCalls->random() & 1) | 0x100);
  for (int32_t j = 0; j < n; ++j) {
    if (w->shuffleOrder[j] != 0) continue;
    if (SflCardNode* node = sflCardFindNodeByIndex(j)) lift(w, node, j);
    break;
  }
  w->shuffleStep = 0;
  w->shufflePhase = 0;
  w->flags |= kSflCardShuffling;
}

int32_t sflCardIsShuffleActive() {
  SflCardWork* w = bound();
  return w && (w->flags & kSflCardShuffling) ? 1 : 0;
}

void sflCardStepShuffle() {
  SflCardWork* w = bound();
  if (!w) return;
  const int32_t n = order_slots(w);
  SflCardNode* nodes[kSflCardPiles] = {};
  for (int32_t j = 0; j < n; ++j) nodes[j] = sflCardFindNodeByIndex(j);
  w->shuffleStep += 1;
  if (w->shufflePhase == 0) {
    bool settled = true;
    for (int32_t j = 0; j < n; ++j) {
      SflCardNode* node = nodes[j];
      if (!node) continue;
      if (!(node->flags & kSflNodeLifted) && w->shuffleStep >= w->shuffleSpan * w->shuffleOrder[j]) {
        qzpf_printf("%d  i%d c%d\n", 0, j, w->shuffleOrder[j], w->shuffleStep);
        lift(w, node, j);
      }
      if (!(node->flags & kSflNodeLifted) || (node->flags & kSflNodeMoving)) settled = false;
    }
    if (!settled) return;
    for (int32_t j = 0; j < n; ++j)
      if (nodes[j]) nodes[j]->slot = w->shuffleOrder[j];
    for (int32_t j = 0; j < n; ++j) {
      if (!nodes[j]) continue;
      float at[3];
      slot_position(nodes[j], nodes[j]->slot, w->slotCount, at);
      at[1] = qzpc_ee_add(at[1], kDropHeight);
      gcPoseSetPosition(&nodes[j]->move, at);
    }
    w->shuffleStep = 0;
    w->shufflePhase = 1;
    return;
  }
  bool busy = false;
  for (int32_t i = 0; i < n; ++i) {
    SflCardNode* node = nodes[i];
    if (!node) continue;
    if ((node->flags & kSflNodeLifted) && w->shuffleStep >= 3 * i) {
      float at[3];
      slot_position(node, i, w->slotCount, at);
      gcPoseStartEaseOutTranslation(&node->move, at, kDropFrames);
      node->flags = (node->flags & ~kSflNodeLifted) | kSflNodeMoving;
    }
    if (node->flags & (kSflNodeLifted | kSflNodeMoving)) busy = true;
  }
  const int32_t since = w->shuffleStep - 6;
  if (since >= 0 && since % 3 == 0 && since / 3 < n) cue(2);
  if (!busy) w->flags &= ~kSflCardShuffling;
}

void sflCardShuffleCards() {
  SflCardWork* w = bound();
  if (!w) return;
  while (w->pileCount > 0) {
    SflCardNode* pile = node_at(w->piles[--w->pileCount]);
    w->piles[w->pileCount] = 0;
    if (pile) sflCardExpandRootNode(pile);
  }
  const int32_t n = order_slots(w);
  shuffle_order(w, n, (sCalls->random() & 0xF) | 0x400);
  SflCardNode* nodes[kSflCardPiles] = {};
  for (int32_t j = 0; j < n; ++j) nodes[j] = sflCardFindNodeByIndex(j);
  for (int32_t j = 0; j < n; ++j)
    if (nodes[j]) nodes[j]->slot = w->shuffleOrder[j];
  w->flags &= ~kSflCardShuffling;
  for (int32_t k = 0; k < n; ++k) {
    SflCardNode* node = sflCardFindNodeByIndex(k);
    if (!node) continue;
    gcPose00250480(&node->move);
    float at[3];
    slot_position(node, k, w->slotCount, at);
    gcPoseSetPosition(&node->move, at);
    gcPose00250c70(&node->turn);
    gcPose0024f410(&node->sway);
    gcPose0024ff10(&node->wobble);
    gcPose0024f2c0(&node->sway, 1.0f);
    gcPose00250ef0(&node->wobble, 1.0f);
  }
}
