// Sequences of prioritised nodes: waiting until their start delay has passed, updated while
// active until they report done, kept for their end delay while finishing, then destroyed.
#include "Text/nm_sequence.h"

#include <cstring>

#include "Kernel/process.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr const char kUnit[] = "nmSequence";

uint32_t rd(GuestAddress a) { return qz_guest_read32(a); }
void wr(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }
uint16_t& rd16(GuestAddress a) { return *qz_guest_ptr<uint16_t>(a); }

GuestAddress record(GuestAddress seq) { return rd(seq + kNmListExtra); }
GuestAddress data(GuestAddress node) { return rd(node + kNmNodeData); }
GuestAddress hostfn(const void* fn, const char* sig) { return qz_fn_h2g_sig(fn, sig); }

// A node function ("ipp" or "ppp") called with (sequence, node).
uint32_t call_node_fn(GuestAddress fn, GuestAddress seq, GuestAddress node) {
  if (!fn) return 0;
  return qz_fn_call_target<uint32_t(GuestAddress, GuestAddress)>(fn, qz_fn_sig_parse("iii"))(seq, node);
}

// Removes and frees every node of a header (destroy functions run).
void release_all(GuestAddress seq, GuestAddress header) {
  while (const GuestAddress n = rd(header + kNmHeaderHead)) nmListRemoveAndFreeNode(seq, header, n);
}

}  // namespace

GuestAddress nmSeqAllocContext(GuestAddress handler, uint32_t owner_size) {
  const GuestAddress seq = nmListAllocContext(kNmSeqRecordSize + owner_size,
                                              hostfn(reinterpret_cast<const void*>(nmSeqNodeOnCreate), "iii"),
                                              hostfn(reinterpret_cast<const void*>(nmSeqNodeOnDestroy), "iii"),
                                              hostfn(reinterpret_cast<const void*>(nmSeqNodeRunUpdate), "iii"));
  if (!seq) return 0;
  const GuestAddress r = record(seq);
  wr(r + kNmSeqHandler, handler ? handler : hostfn(reinterpret_cast<const void*>(nmSeqDefaultHandler), "ii"));
  wr(r + kNmSeqOwner, owner_size ? r + kNmSeqRecordSize : 0);
  return seq;
}

void nmSeqDestroyContext(GuestAddress seq) {
  if (!seq) return;
  // Mend: the waiting and finishing nodes are released too, as the end of a sequence does (the
  // console released only the active list and leaked the others).
  const GuestAddress r = record(seq);
  release_all(seq, r + kNmSeqWaiting);
  release_all(seq, r + kNmSeqFinishing);
  nmListDestroyContext(seq);
}

GuestAddress nmSeqCreateNode(GuestAddress seq, uint32_t priority, GuestAddress tpl, uint16_t start_delay,
                             uint16_t end_delay) {
  if (!seq) Q_Assert(kUnit, 134);
  if (!tpl) Q_Assert(kUnit, 135);
  if (!priority) Q_Assert(kUnit, 140);
  if (!seq || !tpl || !priority) return 0;
  const uint32_t work = rd(tpl + kNmSeqTplWorkSize);
  const GuestAddress node = nmListAllocNodeWithId(seq, priority, kNmSeqNodeDataSize + work);
  if (!node) return 0;
  const GuestAddress d = data(node);
  char name[17] = {};
  memcpy(name, qz_g2h(tpl + kNmSeqTplName), 16);
  wr(d + kNmSeqNodeHash, static_cast<uint32_t>(nmCalcKeyHash(name)));
  memcpy(qz_g2h(d + kNmSeqNodeName), qz_g2h(tpl + kNmSeqTplName), 16);
  wr(d + kNmSeqNodeState, kNmSeqNodeWaiting);
  wr(d + kNmSeqNodeCreate, rd(tpl + kNmSeqTplCreate));
  wr(d + kNmSeqNodeDestroy, rd(tpl + kNmSeqTplDestroy));
  wr(d + kNmSeqNodeUpdate, rd(tpl + kNmSeqTplUpdate));
  wr(d + kNmSeqNodeDraw, rd(tpl + kNmSeqTplDraw));
  wr(d + kNmSeqNodeWork, work ? d + kNmSeqNodeDataSize : 0);
  rd16(d + kNmSeqNodeStartDelay) = start_delay;
  rd16(d + kNmSeqNodeEndDelay) = end_delay;
  nmSeqInsertNodeSorted(record(seq) + kNmSeqWaiting, priority, node);
  nmSeqNodeOnCreate(seq, node);
  return node;
}

void nmSeqInsertNodeSorted(GuestAddress header, uint32_t priority, GuestAddress node) {
  GuestAddress n = rd(header + kNmHeaderHead);
  while (n && rd(n + kNmNodeId) <= priority) n = rd(n + kNmNodeNext);
  // Before the first greater node, i.e. after its predecessor; at the end after the tail.
  nmListInsertAfter(header, n ? rd(n + kNmNodePrev) : rd(header + kNmHeaderTail), node);
}

int32_t nmSeqUpdate(GuestAddress seq) {
  if (!seq) return -1;
  const GuestAddress r = record(seq);
  const GuestAddress active = seq + kNmListHeader, waiting = r + kNmSeqWaiting, finishing = r + kNmSeqFinishing;
  // 1. Finishing nodes count down their end delay, then go.
  for (GuestAddress n = rd(finishing + kNmHeaderHead); n;) {
    uint16_t& delay = rd16(data(n) + kNmSeqNodeEndDelay);
    if (delay) {
      --delay;
      n = rd(n + kNmNodeNext);
    } else {
      const GuestAddress after = nmListRemoveAndFreeNode(seq, finishing, n);
      n = after ? rd(after + kNmNodeNext) : 0;
    }
  }
  // 2. Waiting nodes count down their start delay, then become active.
  for (GuestAddress n = rd(waiting + kNmHeaderHead); n;) {
    uint16_t& delay = rd16(data(n) + kNmSeqNodeStartDelay);
    if (delay) {
      --delay;
      n = rd(n + kNmNodeNext);
    } else {
      // The walk goes on with the node that followed, so that nodes of equal priority become
      // active in their order of creation (skipping it would start the later one first).
      const GuestAddress next = rd(n + kNmNodeNext);
      const GuestAddress after = nmListUnlinkNode(waiting, n);
      if (rd(waiting + kNmHeaderCursor) == n) wr(waiting + kNmHeaderCursor, after);
      nmSeqInsertNodeSorted(active, rd(n + kNmNodeId), n);
      wr(data(n) + kNmSeqNodeState, rd(data(n) + kNmSeqNodeState) & ~kNmSeqNodeWaiting);
      n = next;
    }
  }
  // 3. An ended sequence releases every node.
  if (rd(r + kNmSeqFlags) & kNmSeqEndRequested) {
    wr(r + kNmSeqFlags, rd(r + kNmSeqFlags) & ~kNmSeqEndRequested);
    nmListClear(seq, waiting);
    nmListClear(seq, finishing);
    nmListClear(seq, active);
    return 1;
  }
  // 4. The handler may end the sequence (from the next frame).
  const GuestAddress handler = rd(r + kNmSeqHandler);
  if (handler && qz_fn_call_target<int32_t(GuestAddress)>(handler, qz_fn_sig_parse("ii"))(seq))
    wr(r + kNmSeqFlags, rd(r + kNmSeqFlags) | kNmSeqEndRequested);
  // 5. Active nodes, in order; a done node moves to the finishing list.
  for (GuestAddress n = rd(active + kNmHeaderHead); n;) {
    wr(active + kNmHeaderCursor, n);
    const GuestAddress d = data(n);
    GuestAddress follow = nmSeqNodeRunUpdate(seq, n);
    const bool done = follow != 0 || (rd(d + kNmSeqNodeState) & kNmSeqNodeEnd);
    while (follow) follow = call_node_fn(follow, seq, n);
    const GuestAddress next = rd(n + kNmNodeNext);
    if (done) {
      wr(d + kNmSeqNodeState, (rd(d + kNmSeqNodeState) & ~(kNmSeqNodeWaiting | kNmSeqNodeFinished)) | kNmSeqNodeFinished);
      const GuestAddress after = nmListUnlinkNode(active, n);
      if (rd(active + kNmHeaderCursor) == n) wr(active + kNmHeaderCursor, after);
      nmSeqInsertNodeSorted(finishing, rd(n + kNmNodeId), n);
    }
    n = next;
  }
  return 0;
}

int32_t nmSeqDraw(GuestAddress seq) {
  if (!seq) {
    Q_Assert(kUnit, 462);
    return 0;
  }
  for (GuestAddress n = rd(seq + kNmListHead); n; n = rd(n + kNmNodeNext)) nmSeqNodeRunDraw(seq, n);
  return 0;
}

GuestAddress nmSeqGetExtra(GuestAddress seq) { return seq ? rd(record(seq) + kNmSeqOwner) : 0; }
GuestAddress nmSeqNodeGetWork(GuestAddress node) { return node ? rd(data(node) + kNmSeqNodeWork) : 0; }
GuestAddress nmSeqNodeGetWorkSlot(GuestAddress node) { return node ? data(node) + kNmSeqNodeWork : 0; }

int32_t nmSeqNodeOnCreate(GuestAddress seq, GuestAddress node) {
  call_node_fn(rd(data(node) + kNmSeqNodeCreate), seq, node);
  return 0;
}
int32_t nmSeqNodeOnDestroy(GuestAddress seq, GuestAddress node) {
  call_node_fn(rd(data(node) + kNmSeqNodeDestroy), seq, node);
  return 0;
}
GuestAddress nmSeqNodeRunUpdate(GuestAddress seq, GuestAddress node) {
  return call_node_fn(rd(data(node) + kNmSeqNodeUpdate), seq, node);
}
int32_t nmSeqNodeRunDraw(GuestAddress seq, GuestAddress node) {
  call_node_fn(rd(data(node) + kNmSeqNodeDraw), seq, node);
  return 0;
}
int32_t nmSeqDefaultHandler(GuestAddress) { return 0; }
QZ_HOSTFN(nmSeqNodeOnCreate, "iii");
QZ_HOSTFN(nmSeqNodeOnDestroy, "iii");
QZ_HOSTFN(nmSeqNodeRunUpdate, "iii");
QZ_HOSTFN(nmSeqNodeRunDraw, "iii");
QZ_HOSTFN(nmSeqDefaultHandler, "ii");
