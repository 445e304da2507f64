// Maestro messages: the message table and the table of list starts with their stream sections,
// the per-type read hooks, and the message queue: posting with target resolution and set target,
// and processing through the maestro's handler.
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/anim2d/sgt2d_maestro.h"
#include "sg/sg_base.h"
#include "sg/sg_camera.h"
#include "sg/sg_memory.h"
#include "sg/sg_raster.h"
#include "sg/sg_stream.h"

namespace {

constexpr int kQueuePool = 6;

SgSList* list_at(GuestAddress a) { return qz_guest_ptr<SgSList>(a); }
int32_t entries_in(GuestAddress list) { return list ? qzsg__sgSListGetNumEntries(list_at(list)) : 0; }
SgStream* stream_at(GuestAddress a) { return qz_guest_ptr<SgStream>(a); }
Sgt2dMessageQueue* queue_at(GuestAddress a) { return qz_guest_ptr<Sgt2dMessageQueue>(a); }
Sgt2dMessage* message_at(GuestAddress a) { return qz_guest_ptr<Sgt2dMessage>(a); }

GuestAddress create_starts(Sgt2dMaestro* m) {
  SgSList* l = qzsg__sgSListCreate(4, kAnimListHint);
  m->messageListStarts = l ? qz_h2g(l) : 0;
  return m->messageListStarts;
}
GuestAddress create_messages(Sgt2dMaestro* m) {
  SgSList* l = qzsg__sgSListCreate(sizeof(Sgt2dMessage), kAnimListHint);
  m->messages = l ? qz_h2g(l) : 0;
  return m->messages;
}

// Maestros whose processing cap was logged; an address leaves the set when its queue is made anew.
std::unordered_set<GuestAddress>& cap_logged() {
  static std::unordered_set<GuestAddress> s;
  return s;
}

// Node arithmetic wraps in 32 bits as on the console.
int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

}  // namespace

bool anim2d_read_i32(GuestAddress stream, void* to, uint32_t bytes) {
  return qzsg_SgStreamReadInt16(stream_at(stream), to, bytes) != nullptr;
}

bool anim2d_read_count(GuestAddress stream, int32_t* count, uint32_t minBytes, uint32_t recordSize) {
  if (!anim2d_read_i32(stream, count)) return false;
  if (*count < 1) {
    *count = 0;
    return true;
  }
  return t2d_count_fits(stream, uint32_t(*count), minBytes, recordSize);
}

// ---- Tables and their sections ----

GuestAddress func_004b3730(GuestAddress at) {
  Sgt2dMaestro* m = maestro_at(at);
  if (!create_starts(m)) return 0;
  return create_messages(m) ? at : 0;
}
QZ_NATIVE(0x4B3730, func_004b3730, "ii");

GuestAddress func_004b3790(GuestAddress at) {
  Sgt2dMaestro* m = maestro_at(at);
  if (m->messageListStarts) qzsg__sgSListDestroy(list_at(m->messageListStarts));
  if (m->messages) {
    const int32_t n = entries_in(m->messages);
    for (int32_t i = 0; i < n; ++i) {
      Sgt2dMessage* e = static_cast<Sgt2dMessage*>(qzsg__sgSListGetEntry(list_at(m->messages), i));
      e->type = 0;
      e->target = -1;
      e->paramA = 0;
    }
    qzsg__sgSListDestroy(list_at(m->messages));
  }
  return at;
}
QZ_NATIVE(0x4B3790, func_004b3790, "ii");

GuestAddress func_004b3900(GuestAddress at, GuestAddress stream) {
  int32_t count = 0;
  if (!anim2d_read_count(stream, &count, 4, 4)) return 0;
  if (!count) return at;
  Sgt2dMaestro* m = maestro_at(at);
  if (!m->messageListStarts) func_004b3730(at);
  if (!m->messageListStarts) return 0;
  const GuestAddress first = func_004c1f70(m->messageListStarts, count, kAnimListHint);
  if (!first) return 0;
  if (!anim2d_read_i32(stream, qz_g2h(first), 4 * uint32_t(count))) return 0;
  return at;
}
QZ_NATIVE(0x4B3900, func_004b3900, "iii");

GuestAddress func_004b3ac0(GuestAddress at, GuestAddress stream) {
  int32_t count = 0;
  if (!anim2d_read_count(stream, &count, 16, sizeof(Sgt2dMessage))) return 0;
  if (!count) return at;
  Sgt2dMaestro* m = maestro_at(at);
  if (!m->messages) {
    if (!m->messageListStarts && !create_starts(m)) return 0;
    if (!create_messages(m)) return 0;
  }
  const int32_t base = entries_in(m->messages);
  if (!func_004c1f70(m->messages, count, kAnimListHint)) return 0;
  for (int32_t i = 0; i < count; ++i) {
    // A hook may grow other lists; the message's address is taken afresh each time.
    const GuestAddress msg = qz_h2g(qzsg__sgSListGetEntry(list_at(maestro_at(at)->messages), base + i));
    Sgt2dMessage* e = message_at(msg);
    e->target = -1;
    if (!anim2d_read_i32(stream, &e->type) || !anim2d_read_i32(stream, &e->target) || !anim2d_read_i32(stream, &e->paramA) ||
        !anim2d_read_i32(stream, &e->paramB))
      return 0;
    // Mend: a type without a row of the hook table fails the read (the row index would run past it).
    if (e->type < 0 || e->type >= kSgt2dMessageTypes) return 0;
    const GuestAddress hook = qz_guest_read32(kSgt2dMessageHookTable + 12 * uint32_t(e->type) + 4);
    auto* call = qz_fn_call_target<uint32_t(GuestAddress, GuestAddress, GuestAddress, int32_t)>(
        hook, qz_fn_sig_parse("iiiii"));
    if (!call(at, msg, stream, e->type)) return 0;
  }
  return at;
}
QZ_NATIVE(0x4B3AC0, func_004b3ac0, "iii");

// The read hook of the message types: accepts the message and reads nothing further. No type is
// known to carry more bytes; a file whose types do fails in the sections after the messages.
int func_004b3710(GuestAddress, GuestAddress, GuestAddress, int32_t) { return 1; }
QZ_NATIVE(0x4B3710, func_004b3710, "iiiii");

// ---- The queue ----

GuestAddress func_004b40f0(GuestAddress at) {
  Sgt2dMaestro* m = maestro_at(at);
  m->messageQueue = 0;
  void* r = sg_free_list_entry_alloc(qz_g2h(anim2d_pool(kQueuePool)), kAnimListHint);
  if (!r) return 0;
  const auto capacity = static_cast<int32_t>(qz_guest_read32(kSgt2dQueueCapacityWord));
  // Guard: a negative capacity word gives no queue.
  const GuestAddress block = capacity >= 0 ? sg_malloc_guest(16 * uint32_t(capacity), kAnimListHint) : 0;
  if (!block) {
    sg_free_list_entry_free(qz_g2h(anim2d_pool(kQueuePool)), r);
    return 0;
  }
  *static_cast<Sgt2dMessageQueue*>(r) = Sgt2dMessageQueue{block, 0, 0, capacity};
  m->messageQueue = qz_h2g(r);
  cap_logged().erase(at);
  return at;
}
QZ_NATIVE(0x4B40F0, func_004b40f0, "ii");

GuestAddress func_004b41b0(GuestAddress at) {
  const GuestAddress q = maestro_at(at)->messageQueue;
  if (!q) return at;
  if (queue_at(q)->entries) sg_free_guest(queue_at(q)->entries);
  sg_free_list_entry_free(qz_g2h(anim2d_pool(kQueuePool)), qz_g2h(q));
  return at;
}
QZ_NATIVE(0x4B41B0, func_004b41b0, "ii");

GuestAddress func_004b4090(GuestAddress queue) {
  Sgt2dMessageQueue* q = queue_at(queue);
  if (q->count == 0) return 0;
  const int32_t i = q->readIndex++;
  if (q->readIndex >= q->count) q->readIndex = q->count = 0;
  return q->entries + 16 * uint32_t(i);
}
QZ_NATIVE(0x4B4090, func_004b4090, "ii");

GuestAddress func_004b39f0(GuestAddress at, int32_t k) {
  const Sgt2dMaestro* m = maestro_at(at);
  // Guard: a maestro whose queue could not be made takes no post.
  if (!m->messageQueue) return 0;
  // Mend: a list number or start outside its table posts nothing and fails.
  if (k < 0 || k >= entries_in(m->messageListStarts)) return 0;
  const int32_t f = *static_cast<int32_t*>(qzsg__sgSListGetEntry(list_at(m->messageListStarts), k));
  const int32_t total = entries_in(m->messages);
  if (f < 0 || f >= total) return 0;
  const GuestAddress m0 = qz_h2g(qzsg__sgSListGetEntry(list_at(m->messages), f));
  if (message_at(m0)->type == kSgt2dMessageEnd) return at;
  // Mend: the count stops at the table's end as well as at a type 0.
  int32_t n = 1;
  while (f + n < total && message_at(m0 + 16 * uint32_t(n))->type != kSgt2dMessageEnd) ++n;
  return func_004b3f50(at, m->messageQueue, m0, n, m->currentNode) ? at : 0;
}
QZ_NATIVE(0x4B39F0, func_004b39f0, "iii");

GuestAddress func_004b3f50(GuestAddress at, GuestAddress queue, GuestAddress first, int32_t n, int32_t current) {
  Sgt2dMessageQueue* q = queue_at(queue);
  if (uint32_t(q->count) + uint32_t(n) > uint32_t(q->capacity)) return 0;
  // Host storage for the set-target result, with a guest address.
  static int32_t next;
  int32_t cur = current;
  for (int32_t i = 0; i < n; ++i) {
    const GuestAddress msg = first + 16 * uint32_t(i);
    if (message_at(msg)->type == kSgt2dMessageSetTarget) {
      next = cur;
      func_004b3de0(at, msg, cur, qz_h2g(&next));
      cur = next;
      continue;
    }
    Sgt2dMessage* slot = message_at(q->entries + 16 * uint32_t(q->count));
    *slot = *message_at(msg);
    ++q->count;
    if (slot->target < 0) {
      slot->target = cur;
    } else {
      // Mend: a label index outside the table takes the current node.
      const GuestAddress label = func_004b3030(at, slot->target);
      slot->target = label ? qz_guest_ptr<Sgt2dLabel>(label)->value : cur;
    }
  }
  return queue;
}
QZ_NATIVE(0x4B3F50, func_004b3f50, "iiiiii");

GuestAddress func_004b3de0(GuestAddress at, GuestAddress message, int32_t cur, GuestAddress result) {
  const Sgt2dMessage* msg = message_at(message);
  int32_t x = msg->paramB;
  if (msg->target >= 0) {
    const GuestAddress label = func_004b3030(at, msg->target);
    // Mend: a label outside the table leaves the current node as it is.
    if (!label) {
      qz_guest_write32(result, uint32_t(cur));
      return message;
    }
    x = qz_guest_ptr<Sgt2dLabel>(label)->value;
  }
  int32_t out = cur;
  if (msg->paramA >= 1) {
    // Mend: the walk stops at parent -1 (or a node outside the list) instead of reading before it.
    const int32_t count = anim2d_node_count(maestro_at(at));
    int32_t node = cur;
    for (int32_t i = 0; i < msg->paramA && node >= 0 && node < count; ++i)
      node = qz_guest_ptr<Sgt2dAnimNode>(FUN_004b4a60(at, node))->parent;
    out = wrap_add(node, x);
  } else if (msg->paramA == 0) {
    out = wrap_add(cur, x);
  } else if (msg->paramA == -1) {
    out = x;
  }
  qz_guest_write32(result, uint32_t(out));
  return message;
}
QZ_NATIVE(0x4B3DE0, func_004b3de0, "iiiii");

GuestAddress func_004b3cc0(GuestAddress at) {
  Sgt2dMaestro* m = maestro_at(at);
  if (m->flags & kSgt2dMaestroProcessing) return at;
  // Guard: a maestro whose queue could not be made has nothing to process.
  if (!m->messageQueue) return at;
  m->flags |= kSgt2dMaestroProcessing;
  const GuestAddress camera = FUN_004aa540();
  if (camera) {
    const SgCamera* c = qz_guest_ptr<SgCamera>(camera);
    const SgRaster* r = qz_guest_ptr<SgRaster>(c->frameBuffer);
    m->cursorScaleX = qzpc_ee_div(1.0f, float(r->width));
    m->cursorScaleY = qzpc_ee_div(1.0f, float(r->height));
    m->cursorAspect = qzpc_ee_div(c->viewWindow.x, c->viewWindow.y);
  } else {
    m->cursorScaleX = m->cursorScaleY = m->cursorAspect = 0.0f;
  }
  auto* handler = qz_fn_call_target<uint32_t(GuestAddress, GuestAddress)>(m->messageHandler, qz_fn_sig_parse("iii"));
  // Departure: one call hands out at most 4 x capacity messages, the rest waits: a self-posting list never ended.
  const Sgt2dMessageQueue* q = queue_at(m->messageQueue);
  const int64_t cap = 4 * int64_t(q->capacity);
  int64_t handled = 0;
  for (GuestAddress msg = func_004b4090(m->messageQueue); msg; msg = func_004b4090(m->messageQueue)) {
    if (handler(at, msg) != msg) {
      maestro_at(at)->flags &= ~kSgt2dMaestroProcessing;
      return 0;
    }
    if (++handled >= cap && q->count) {
      if (cap_logged().insert(at).second)
        std::fprintf(stderr, "2d anim: maestro 0x%08x: more than %lld messages in one processing; the rest waits\n",
                     at, static_cast<long long>(cap));
      break;
    }
  }
  maestro_at(at)->flags &= ~kSgt2dMaestroProcessing;
  return at;
}
QZ_NATIVE(0x4B3CC0, func_004b3cc0, "ii");
