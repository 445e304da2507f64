// Intrusive lists in guest memory: contexts with a doubly linked chain of nodes, a cursor with the
// one-wrap walk, three callbacks and an owner area; and the toolkit's key hash and slerp.
#include "Text/nm_list.h"

#include <cstring>
#include <vector>

#include "Kernel/process.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/qsort.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr const char kUnit[] = "nmlist";

uint32_t rd(GuestAddress a) { return qz_guest_read32(a); }
void wr(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }
uint16_t count_of(GuestAddress header) { return *qz_guest_ptr<uint16_t>(header + kNmHeaderCount); }
void set_count(GuestAddress header, uint16_t n) { *qz_guest_ptr<uint16_t>(header + kNmHeaderCount) = n; }
uint8_t& walk_flags(GuestAddress header) { return *qz_guest_ptr<uint8_t>(header + kNmHeaderWalkFlags); }

// Callers depend on the zeroing: links, keys and optional pointers count as absent until something
// is written to them.
GuestAddress alloc_zeroed(uint32_t size) {
  const GuestAddress a = sg_malloc_guest(size, kAllocHint);
  if (a) memset(qz_g2h(a), 0, size);
  return a;
}

// The context's callback in slot `offset`, called with (context, node).
int32_t call_callback(GuestAddress context, uint32_t offset, GuestAddress node) {
  const GuestAddress fn = rd(context + offset);
  if (!fn) return 0;
  return qz_fn_call_target<int32_t(GuestAddress, GuestAddress)>(fn, qz_fn_sig_parse("iii"))(context, node);
}

GuestAddress noop_address(int32_t (*fn)(GuestAddress, GuestAddress)) {
  return qz_fn_h2g_sig(reinterpret_cast<const void*>(fn), "iii");
}

// Unlink with the cursor fix of a removal: the cursor follows to the unlink's result.
GuestAddress unlink_fixing_cursor(GuestAddress header, GuestAddress node) {
  const bool was_cursor = rd(header + kNmHeaderCursor) == node;
  const GuestAddress next = nmListUnlinkNode(header, node);
  if (was_cursor) wr(header + kNmHeaderCursor, next);
  return next;
}

// The comparison of the sort in progress: a guest function taking the addresses of two array words.
thread_local GuestAddress tSortCompare = 0;
// The guest function receives the addresses of two words and has to read each one to get its node.
// Converting the pointers back to guest addresses only works because the array lies in guest
// memory.
int32_t compare_words(const void* a, const void* b) {
  return qz_fn_call_target<int32_t(GuestAddress, GuestAddress)>(tSortCompare, qz_fn_sig_parse("iii"))(
      qz_h2g(a), qz_h2g(b));
}

// Relinks the nodes in array order after an emptied header; the cursor becomes the first node.
void relink(GuestAddress header, const GuestAddress* nodes, int32_t n) {
  // This also clears the count and the walk mark. The nodes' old links need no cleaning, as
  // nmListInsertAfter resets them. A node left out of the array is no longer linked, but it is not
  // freed.
  memset(qz_g2h(header), 0, kNmHeaderSize);
  for (int32_t i = 0; i < n; ++i) nmListInsertAfter(header, rd(header + kNmHeaderTail), nodes[i]);
  wr(header + kNmHeaderCursor, rd(header + kNmHeaderHead));
}

}  // namespace

// ---- Contexts and nodes ----

GuestAddress nmListAllocContext(uint32_t extra_size, GuestAddress create, GuestAddress destroy, GuestAddress check) {
  const GuestAddress c = alloc_zeroed(kNmListContextSize + extra_size);
  if (!c) {
    Q_Assert(kUnit, 55);
    return 0;
  }
  wr(c + kNmListCreateFn, create ? create : noop_address(nmListNoopCreateCallback));
  wr(c + kNmListDestroyFn, destroy ? destroy : noop_address(nmListNoopDestroyCallback));
  wr(c + kNmListCheckFn, check ? check : noop_address(nmListNoopCheckCallback));
  wr(c + kNmListExtraSize, extra_size);
  wr(c + kNmListExtra, extra_size ? c + kNmListContextSize : 0);
  return c;
}

// The nodes are cleared first because their destroy callbacks are given the context and may read
// its extra area.
void nmListDestroyContext(GuestAddress context) {
  if (!context) return;
  nmListClear(context, context + kNmListHeader);
  sg_free_guest(context);
}

void nmListClear(GuestAddress context, GuestAddress header) {
  if (!context || !header) {
    Q_Assert(kUnit, 277);
    return;
  }
  for (GuestAddress n = rd(header + kNmHeaderHead); n;) {
    // The next link is read first, since the node is wiped and freed before the loop goes on.
    const GuestAddress next = rd(n + kNmNodeNext);
    // The nodes are not unlinked one by one, and the header is only reset after the loop. A
    // destroy callback must not walk the list from its head here, because nodes before this one
    // are already freed.
    call_callback(context, kNmListDestroyFn, n);
    nmListFreeNode(n);
    n = next;
  }
  memset(qz_g2h(header), 0, kNmHeaderSize);
}

GuestAddress nmListAllocNode(uint32_t data_size) {
  const uint32_t size = kNmNodeHeaderSize + data_size;
  const GuestAddress n = alloc_zeroed(size);
  if (!n) {
    Q_Assert(kUnit, 96);
    return 0;
  }
  // The total size is kept in the node so that nmListFreeNode knows how much to wipe.
  wr(n + kNmNodeSize, size);
  wr(n + kNmNodeData, data_size ? n + kNmNodeHeaderSize : 0);
  return n;
}

GuestAddress nmListAllocNodeWithId(GuestAddress, uint32_t id, uint32_t data_size) {
  const GuestAddress n = nmListAllocNode(data_size);
  // An id of 0 becomes the node's own address, which differs from that of every other live node.
  if (n) wr(n + kNmNodeId, id ? id : n);
  return n;
}

// The node is linked before the create callback runs, so the callback finds it already at the tail
// and counted. Its result is ignored.
GuestAddress nmListAppendNewNode(GuestAddress context, int32_t id, uint32_t data_size) {
  const GuestAddress n = nmListAllocNodeWithId(context, static_cast<uint32_t>(id), data_size);
  if (!n) return 0;
  nmListInsertAfter(context + kNmListHeader, rd(context + kNmListTail), n);
  call_callback(context, kNmListCreateFn, n);
  return n;
}

// Only wipes and frees. The node has to be unlinked already, unless the whole list is being torn
// down as in nmListClear.
void nmListFreeNode(GuestAddress node) {
  if (!node) return;
  memset(qz_g2h(node), 0, rd(node + kNmNodeSize));
  sg_free_guest(node);
}

// ---- Linking ----

void nmListInsertAfter(GuestAddress header, GuestAddress after, GuestAddress node) {
  if (!header || !node) {
    Q_Assert(kUnit, 381);
    return;
  }
  set_count(header, static_cast<uint16_t>(count_of(header) + 1));
  wr(node + kNmNodePrev, 0);
  wr(node + kNmNodeNext, 0);
  if (after) {
    // Has to be read before the link of `after` is overwritten, or the rest of the chain would be
    // lost.
    const GuestAddress next = rd(after + kNmNodeNext);
    wr(node + kNmNodePrev, after);
    wr(node + kNmNodeNext, next);
    wr(after + kNmNodeNext, node);
    if (next) wr(next + kNmNodePrev, node);
    if (rd(header + kNmHeaderTail) == after) wr(header + kNmHeaderTail, node);
  } else {
    const GuestAddress head = rd(header + kNmHeaderHead);
    wr(node + kNmNodeNext, head);
    if (head) wr(head + kNmNodePrev, node);
    else wr(header + kNmHeaderTail, node);
    wr(header + kNmHeaderHead, node);
  }
  if (!rd(header + kNmHeaderCursor)) wr(header + kNmHeaderCursor, node);
}

// Returns the next node, or the previous one if the tail was taken out, or 0 when the list is now
// empty. The node's memory is left to the caller, and a cursor on it is not moved.
GuestAddress nmListUnlinkNode(GuestAddress header, GuestAddress node) {
  if (!header) Q_Assert(kUnit, 329);
  if (!node) Q_Assert(kUnit, 330);
  if (!header || !node) return 0;
  set_count(header, static_cast<uint16_t>(count_of(header) - 1));
  const GuestAddress prev = rd(node + kNmNodePrev), next = rd(node + kNmNodeNext);
  if (prev) wr(prev + kNmNodeNext, next);
  else wr(header + kNmHeaderHead, next);
  if (next) wr(next + kNmNodePrev, prev);
  else wr(header + kNmHeaderTail, prev);
  wr(node + kNmNodePrev, 0);
  wr(node + kNmNodeNext, 0);
  return next ? next : prev;
}

GuestAddress nmListRemoveAndFreeNode(GuestAddress context, GuestAddress header, GuestAddress node) {
  if (!context || !header || !node) {
    Q_Assert(kUnit, 455);
    return 0;
  }
  // The destroy callback that follows sees a node whose links are already 0 but whose data is
  // intact.
  const GuestAddress next = unlink_fixing_cursor(header, node);
  call_callback(context, kNmListDestroyFn, node);
  nmListFreeNode(node);
  return next;
}

// Visits every node with the check callback and removes those that answer non-zero. After a
// removal the walk goes on from the unlink's result, so when the tail is removed its predecessor
// is checked a second time.
int32_t nmListRemoveCheckedNodes(GuestAddress context) {
  if (!context) return 0;
  const GuestAddress header = context + kNmListHeader;
  for (GuestAddress n = rd(header + kNmHeaderHead); n;) {
    if (call_callback(context, kNmListCheckFn, n)) {
      const GuestAddress after = unlink_fixing_cursor(header, n);
      call_callback(context, kNmListDestroyFn, n);
      nmListFreeNode(n);
      n = after;
    } else {
      n = rd(n + kNmNodeNext);
    }
  }
  return 0;
}

// ---- Search and the cursor ----

GuestAddress nmListFindNodeById(GuestAddress, GuestAddress header, uint32_t id) {
  if (!header) return 0;
  for (GuestAddress n = rd(header + kNmHeaderHead); n; n = rd(n + kNmNodeNext))
    if (rd(n + kNmNodeId) == id) return n;
  return 0;
}

GuestAddress nmListFindNodeByKey(GuestAddress, GuestAddress header, uint32_t key) {
  if (!header) return 0;
  for (GuestAddress n = rd(header + kNmHeaderHead); n; n = rd(n + kNmNodeNext))
    if (rd(n + kNmNodeKey) == key) return n;
  return 0;
}

namespace {
// One cursor step along `link`, wrapping to `wrap_end` once per walk.
GuestAddress step_cursor(GuestAddress header, uint32_t link, uint32_t wrap_end) {
  if (!header) return 0;
  const GuestAddress cursor = rd(header + kNmHeaderCursor);
  if (!cursor) return 0;
  GuestAddress to = rd(cursor + link);
  if (!to) {
    // Every step sets the mark, not only a wrap, so wrapping is possible only on the first step
    // after a reset. With three nodes and the cursor on the third, the first step forward goes to
    // node 1, two more reach node 3, and the next returns 0 until nmListResetCursorWalk is called.
    // A single node wraps to itself and counts as a step.
    if (walk_flags(header) & kNmListStepped) return 0;
    to = rd(header + wrap_end);
  }
  wr(header + kNmHeaderCursor, to);
  walk_flags(header) |= kNmListStepped;
  return to;
}
}  // namespace

GuestAddress nmListStepCursorForward(GuestAddress, GuestAddress header) {
  return step_cursor(header, kNmNodeNext, kNmHeaderHead);
}
GuestAddress nmListStepCursorBackward(GuestAddress, GuestAddress header) {
  return step_cursor(header, kNmNodePrev, kNmHeaderTail);
}
void nmListResetCursorWalk(GuestAddress, GuestAddress header) {
  if (header) walk_flags(header) &= static_cast<uint8_t>(~kNmListStepped);
}
// Stores the node without checking that it belongs to the list, and leaves the walk mark as it
// was.
int32_t nmListSetCursor(GuestAddress, GuestAddress header, GuestAddress node) {
  if (header) wr(header + kNmHeaderCursor, node);
  return 0;
}

// Moves the cursor to the node at index n, counted from 0, so 2 is the third node. An index past
// the end returns 0 and leaves the cursor alone. For -1 the tail is returned, but the cursor does
// not move.
GuestAddress FUN_003c4df0(GuestAddress, GuestAddress header, int32_t n) {
  if (!header) return 0;
  if (n == -1) return rd(header + kNmHeaderTail);
  GuestAddress node = rd(header + kNmHeaderHead);
  for (int32_t i = 0; node && i < n; ++i) node = rd(node + kNmNodeNext);
  // With a negative n the loop never runs and `node` is still the head, so the sign has to be
  // tested separately.
  if (n < 0 || !node) return 0;
  wr(header + kNmHeaderCursor, node);
  return node;
}

GuestAddress nmListCursorToHead(GuestAddress, GuestAddress header) {
  if (!header) return 0;
  wr(header + kNmHeaderCursor, rd(header + kNmHeaderHead));
  return rd(header + kNmHeaderCursor);
}
GuestAddress nmListCursorToTail(GuestAddress, GuestAddress header) {
  if (!header) return 0;
  wr(header + kNmHeaderCursor, rd(header + kNmHeaderTail));
  return rd(header + kNmHeaderCursor);
}

// ---- Sorting and rebuilding ----

void nmListSort(GuestAddress context, GuestAddress compare, int32_t) {
  if (!context || !compare) return;
  const GuestAddress header = context + kNmListHeader;
  const uint16_t n = count_of(header);
  if (n == 0 || !rd(header + kNmHeaderHead)) return;
  const GuestAddress array = sg_malloc_guest(4u * n, kAllocHint);
  if (!array) return;
  uint32_t i = 0;
  // The bound on i keeps the writes inside the array, which was sized from the stored count.
  for (GuestAddress node = rd(header + kNmHeaderHead); node && i < n; node = rd(node + kNmNodeNext))
    wr(array + 4 * i++, node);
  // The previous comparison is put back afterwards, so a comparison function may itself sort
  // another list.
  const GuestAddress outer = tSortCompare;
  tSortCompare = compare;
  func_005225f8(qz_g2h(array), static_cast<int32_t>(i), 4, compare_words);
  tSortCompare = outer;
  std::vector<GuestAddress> nodes(i);
  for (uint32_t k = 0; k < i; ++k) nodes[k] = rd(array + 4 * k);
  relink(header, nodes.data(), static_cast<int32_t>(i));
  sg_free_guest(array);
}

// The array must hold each node once and no null address: inserting a node twice resets its links
// and breaks the chain. The addresses are copied out before the header is cleared. A refused call
// returns 0 and changes nothing.
int32_t nmListRebuildFromArray(GuestAddress context, GuestAddress array, int32_t n) {
  if (!context || !array || n <= 0) return 0;
  std::vector<GuestAddress> nodes(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) nodes[static_cast<size_t>(k)] = rd(array + 4 * static_cast<uint32_t>(k));
  relink(context + kNmListHeader, nodes.data(), n);
  return n;
}

int32_t nmListNoopCreateCallback(GuestAddress, GuestAddress) { return 0; }
int32_t nmListNoopDestroyCallback(GuestAddress, GuestAddress) { return 0; }
// Returning 0 keeps every node in nmListRemoveCheckedNodes.
int32_t nmListNoopCheckCallback(GuestAddress, GuestAddress) { return 0; }
QZ_HOSTFN(nmListNoopCreateCallback, "iii");
QZ_HOSTFN(nmListNoopDestroyCallback, "iii");
QZ_HOSTFN(nmListNoopCheckCallback, "iii");

// For a command-list menu this is the menu record itself, not the owner's area behind it.
GuestAddress nmListGetUserData(GuestAddress context) { return context ? rd(context + kNmListExtra) : 0; }
GuestAddress nmListGetHead(GuestAddress context) { return context ? rd(context + kNmListHead) : 0; }
GuestAddress nmListGetNext(GuestAddress node) { return node ? rd(node + kNmNodeNext) : 0; }

// ---- Toolkit ----

int32_t nmCalcKeyHash(const char* text) {
  int32_t sum = 0;
  if (text)
    for (; *text; ++text) sum += static_cast<int8_t>(*text);
  return sum;
}

GuestAddress nmStepDone(GuestAddress, GuestAddress) { return 0; }
QZ_HOSTFN(nmStepDone, "iii");

// In both branches an element of `out` is written only after the inputs for it have been read, so
// `out` may be the same array as q1 or q2.
void nmQuatSlerp(float* out, const float* q1, const float* q2, float t) {
  const float d = qzpc_ee_add(qzpc_ee_add(qzpc_ee_add(q1[0] * q2[0], q1[1] * q2[1]), q1[2] * q2[2]), q1[3] * q2[3]);
  if (d <= -0.95f || d >= 0.95f) {
    const float u = qzpc_ee_sub(1.0f, t);
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = q1[i] * u;
    float len = qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_add(qzpc_ee_add(v[0] * v[0], v[1] * v[1]), v[2] * v[2]), v[3] * v[3]));
    if (len == 0.0f) {
      // Mend: t = 1 scales q1 to zero (the console divided by that zero length): q1 normalised.
      for (int i = 0; i < 4; ++i) v[i] = q1[i];
      len = qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_add(qzpc_ee_add(v[0] * v[0], v[1] * v[1]), v[2] * v[2]), v[3] * v[3]));
    }
    for (int i = 0; i < 4; ++i) out[i] = qzpc_ee_div(v[i], len);
    return;
  }
  // Here d lies strictly between -0.95 and 0.95, since the branch above has returned for the rest.
  // The two weights share the divisor s, so at t = 0 the weight of q1 is s / s = 1, and at t = 1
  // the same holds for q2.
  const float theta = func_0052e9e8(d);
  const float s0 = func_0052e878(qzpc_ee_sub(1.0f, t) * theta);
  const float s1 = func_0052e878(t * theta);
  const float s = func_0052e878(theta);
  for (int i = 0; i < 4; ++i) out[i] = qzpc_ee_div(qzpc_ee_add(q1[i] * s0, q2[i] * s1), s);
}
