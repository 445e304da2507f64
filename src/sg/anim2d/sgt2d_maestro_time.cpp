// The maestro's time advance: every visible node moves by the same time, in steps cut at the
// reference node's keyframe-list boundaries, with messages and buttons re-evaluated per boundary.
#include <cstdio>
#include <unordered_set>

#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/anim2d/sgt2d_anim.h"
#include "sg/anim2d/sgt2d_maestro.h"
#include "sg/sg_base.h"

namespace {

// Advances a maestro's animation nodes by dt. func_004b5000 takes clock, boundary and period from
// the first unpaused node that can give them, cuts dt where that clock meets a boundary, and hands
// each piece to func_004b4d70 through func_004b4a70. After each piece func_004b4eb0 rewinds
// finished nodes together with their child nodes. A rewind only sets kSgt2dNodeEntered; the next
// func_004b4d70 pass over that node clears the flag and posts the first list's messages. The step
// itself travels in the maestro's spare word.
SgSList* list_at(GuestAddress a) { return qz_guest_ptr<SgSList>(a); }
int32_t entries_in(GuestAddress list) { return list ? qzsg__sgSListGetNumEntries(list_at(list)) : 0; }
Sgt2dAnimNode* node_at(GuestAddress a) { return qz_guest_ptr<Sgt2dAnimNode>(a); }
// Times at or below this count as no time, for dt, for the leftover of a step and for the period.
constexpr float kZeroTime = 0.0001f;  // bits 0x38D1B717
constexpr int kMaxCycles = 64;

// Posts nothing when the node has no frame table, the cue has no entry, or the entry's messageList
// is negative.
void post_entry_list(GuestAddress at, const Sgt2dAnimNode* n, int32_t cue) {
  const GuestAddress e = n->frameTable ? FUN_004b6000(n->frameTable, cue) : 0;
  if (e && qz_guest_ptr<Sgt2dFrameEntry>(e)->messageList >= 0)
    func_004b39f0(at, qz_guest_ptr<Sgt2dFrameEntry>(e)->messageList);
}

void process_and_rebutton(GuestAddress at) {
  func_004b3cc0(at);
  func_004b5380(at, at + offsetof(Sgt2dMaestro, cursorX));
}

// The reference node's clock, boundary and period; false when the node gives no boundary.
bool reference(Sgt2dAnimNode* n, GuestAddress anim, float* clock, float* boundary, float* period) {
  // With a next cue the interval is the one now playing: its end is the boundary, its length the
  // period.
  Sgt2dAnim* a = &n->anim;
  if (a->nextCue) {
    *clock = Sgt2dAnimGetCurrentTime(a);
    *boundary = func_004b1b60(a);
    *period = qzpc_ee_sub(*boundary, FUN_004b1ae0(anim));
    return true;
  }
  // Without a next cue the last interval is taken to repeat, with the clock set back by one
  // period. With lists at 2 and 3 and the time at 3.25, period is 1, boundary 3 and clock 2.25, so
  // 0.75 remains.
  const int32_t prev = func_004b1a80(a);
  // The first list has none before it, so there is no interval to measure.
  if (prev < 1) return false;
  const float t1 = FUN_004b1ae0(anim);
  const float t0 = qz_guest_ptr<Sgt2dKeyFrameList>(FUN_004b1a40(a, prev - 1))->time;
  *period = qzpc_ee_sub(t1, t0);
  *boundary = t1;
  *clock = qzpc_ee_sub(Sgt2dAnimGetCurrentTime(a), *period);
  return true;
}

std::unordered_set<GuestAddress>& logged() {
  static std::unordered_set<GuestAddress> seen;
  return seen;
}
// The key is the address alone, so a maestro's first message also silences the other kind until
// anim2d_time_forget.
void log_once(GuestAddress at, const char* what) {
  if (logged().insert(at).second) std::fprintf(stderr, "2d anim: maestro 0x%08x: %s\n", at, what);
}

}  // namespace

void anim2d_time_forget(GuestAddress at) { logged().erase(at); }

GuestAddress func_004b4d70(GuestAddress at, GuestAddress node, GuestAddress stepAt) {
  const float step = *qz_guest_ptr<float>(stepAt);
  Sgt2dAnimNode* n = node_at(node);
  const GuestAddress props = node + offsetof(Sgt2dAnimNode, props);
  // Read before the advance, so that a change of list can be seen afterwards.
  const int32_t old = func_004b1a80(&n->anim);
  // This comes before the visibility and pause test, so a rewound node posts its list even when it
  // is hidden or paused.
  if (n->flags & kSgt2dNodeEntered) {
    n->flags &= ~kSgt2dNodeEntered;
    if (old >= 0) post_entry_list(at, n, old);
    process_and_rebutton(at);
  }
  if (FUN_004ae010(n->props.root) && !(n->flags & kSgt2dNodePaused)) {
    if (!func_004b14c0(&n->anim, props, step)) return 0;
    const int32_t now = func_004b1a80(&n->anim);
    // Compares only the end points: a step from list 2 to list 5 posts list 5 here, not 3 or 4.
    if (now != old) post_entry_list(at, n, now);
  }
  return at;
}
// func_004b5000 passes this same address to func_004b4a70, so the two must stay equal.
QZ_NATIVE(0x4B4D70, func_004b4d70, "iiii");

GuestAddress func_004b4eb0(GuestAddress at, GuestAddress node, int32_t force) {
  Sgt2dAnimNode* n = node_at(node);
  const GuestAddress anim = node + offsetof(Sgt2dAnimNode, anim);
  // A forced call skips these tests, so children rewind even when paused or in mid-animation.
  if (!force) {
    if (n->flags & kSgt2dNodePaused) return at;
    if (!n->anim.finalCue) return at;
    if (Sgt2dAnimGetCurrentTime(&n->anim) < Sgt2dAnimGetFinalKeyFrameListTime(anim)) return at;
  }
  Sgt2dAnimGotoKeyFrameListByIndex(&n->anim, node + offsetof(Sgt2dAnimNode, props), 0);
  n->flags |= kSgt2dNodeEntered;
  const Sgt2dMaestro* m = maestro_at(at);
  // The node's index from its distance to node 0, which needs the nodes to lie in one contiguous
  // array.
  const int32_t self = int32_t((node - FUN_004b4a60(at, 0)) / sizeof(Sgt2dAnimNode));
  // Searches later indices only, so a child must be stored after its parent; this also bounds the
  // recursion.
  for (int32_t j = self + 1; j < entries_in(m->nodes); ++j) {
    const GuestAddress child = FUN_004b4a60(at, j);
    if (node_at(child)->parent != self) continue;
    const GuestAddress object = func_004b5270(at, j);
    func_004b4eb0(at, child, 1);
    if (object) func_004adfd0(object, 0);
  }
  return at;
}
QZ_NATIVE(0x4B4EB0, func_004b4eb0, "iiii");

GuestAddress func_004b5000(GuestAddress at, float dt) {
  Sgt2dMaestro* m = maestro_at(at);
  const int32_t count = entries_in(m->nodes);
  float clock = 0, boundary = 0, period = 0;
  bool found = false;
  for (int32_t i = 0; i < count && !found; ++i) {
    const GuestAddress node = FUN_004b4a60(at, i);
    Sgt2dAnimNode* n = node_at(node);
    if (n->flags & kSgt2dNodePaused) continue;
    found = reference(n, node + offsetof(Sgt2dAnimNode, anim), &clock, &boundary, &period);
  }
  // Returning at means nothing had to move; 0 is kept for a failed node pass.
  if (!found || dt <= kZeroTime || period == 0.0f) return at;
  // Mend: a period of 0.0001 or less (falling or unlike cue times) gives no boundary, and one
  // advance runs at most 64 cycles; either would otherwise hang or run dt/period cycles.
  const bool noBoundary = period <= kZeroTime;
  if (noBoundary) log_once(at, "reference period of 0.0001 s or less; stepping without boundaries");
  // The step reaches the per-node pass through a guest address; the maestro's spare word holds it
  // (the game used a stack local, which native code has no guest address for).
  const GuestAddress stepAt = at + offsetof(Sgt2dMaestro, spare);
  float* step = qz_guest_ptr<float>(stepAt);
  // With clock 0.8, boundary 1, period 1 and dt 1.5 the steps are 0.2, 1 and 0.3.
  for (int cycles = 0;; ++cycles) {
    if (cycles == kMaxCycles) {
      log_once(at, "advance cut at 64 boundary cycles");
      break;
    }
    const float remaining = qzpc_ee_sub(boundary, clock);
    // Strictly less: a step that ends exactly on the boundary is not a crossing.
    const bool crossed = !noBoundary && remaining < dt;
    float rest = 0;
    if (!crossed) {
      *step = dt;
    } else {
      *step = remaining;
      rest = qzpc_ee_sub(dt, remaining);
      clock = qzpc_ee_add(clock, remaining);
      // The same period is added each time; the reference node is not read again during the
      // advance.
      boundary = qzpc_ee_add(boundary, period);
    }
    if (!func_004b4a70(at, 0x4B4D70, stepAt)) return 0;
    // Runs after the nodes have moved, so it sees their state at the boundary.
    if (crossed) process_and_rebutton(at);
    for (int32_t j = 0; j < entries_in(m->nodes); ++j) {
      m->currentNode = j;
      func_004b4eb0(at, FUN_004b4a60(at, j), 0);
    }
    m->currentNode = -1;
    dt = rest;
    // Drops a leftover too small to count; the negated test also ends the loop on NaN.
    if (!(rest > kZeroTime)) break;
  }
  return at;
}
QZ_NATIVE(0x4B5000, func_004b5000, "iix");
