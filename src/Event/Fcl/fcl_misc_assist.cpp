// The message assist: the "MsgAssist" task working off the queue of assist requests strictly in
// order, the speaker sprite slots with their pending loads and releases, and the drawing of a
// slot's sprite for the message layer's assist panel.
#include <cstring>

#include "Event/Fcl/fcl_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Presentation/spr_set.h"
#include "Text/nm_list.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Works through queued requests one at a time, each with its own message window and needing two
// sprite sets, slot 0's and its slot's. A task step starts the head request when idle, steps it
// until it reports 1, removes it, and then advances slot loads and releases. Requests, pending
// loads and slots hang off one state block found through a fixed memory word, so the create call
// must come before queuing. Flags in the request and in the block carry progress between steps.
const FclMiscServices& svc() { return fclMiscServices(); }

FclMiscState* state_at(GuestAddress state) { return state ? qz_guest_ptr<FclMiscState>(state) : nullptr; }
GuestAddress state_address() { return qz_guest_read32(kFclMiscStateWord); }
FclMiscRequest* request_of(GuestAddress node) {
  return qz_guest_ptr<FclMiscRequest>(qz_guest_read32(node + kNmNodeData));
}
GuestAddress head_of(GuestAddress list) { return list ? qz_guest_read32(list + kNmListHead) : 0; }
uint16_t count_of(GuestAddress list) { return list ? *qz_guest_ptr<uint16_t>(list + kNmListCount) : 0; }
GuestAddress request_address(FclMiscRequest* r) { return qz_h2g(r); }

// The slot record, or null for a slot number outside the table.
// Mend: numbers outside 0..10 reach nothing (the console indexed past the table).
FclMiscSlot* slot_at(FclMiscState* s, int32_t n) {
  return n >= 0 && n < kFclMiscSlotCount ? &s->slots[n] : nullptr;
}
bool slot_loaded(FclMiscState* s, int32_t n) {
  const FclMiscSlot* sl = slot_at(s, n);
  return sl && (sl->flags & kFclMiscSlotLoaded);
}
// Only sets the mark; fclMiscUpdateSlotLoads destroys the set once its load has completed.
void mark_release(FclMiscState* s, int32_t n) {
  if (FclMiscSlot* sl = slot_at(s, n)) sl->flags |= kFclMiscSlotRelease;
}

void close_request_window(NmMesWindowState* w) {
  svc().setRowState(w->handle, 0);
  svc().closeWindow(w->handle);
  svc().releaseRowText(w->handle, 0);
  w->state = 0;
}

// The sprite file of a slot id, into a 32-character buffer.
void slot_file_name(int32_t id, char* out) {
  if (id == 0) {
    std::strncpy(out, qz_guest_ptr<char>(kFclMiscSlot0Name), kFclMiscNameBytes - 1);
    out[kFclMiscNameBytes - 1] = 0;
    return;
  }
  GuestAddress format = kFclMiscSlotFormat;
  if (svc().scenarioMode() != 0) {
    if (id == 1) format = kFclMiscSlot1EpilogueFormat;
    if (id == 9) format = kFclMiscSlot9EpilogueFormat;
  }
  // Bounded to the buffer, with the id as a console value (the console's sprintf was unbounded).
  qzpf_snprintf(out, kFclMiscNameBytes, qz_guest_ptr<char>(format), 1, id);
}

GuestAddress msg_assist_task(KwlnTask*) { return static_cast<GuestAddress>(fclMiscUpdateMsgAssistTask()); }

}  // namespace

FclMiscState* fclMiscGetState() { return state_at(state_address()); }

void fclMiscCreateMsgAssistTask() {
  const GuestAddress requests = nmListAllocContext(sizeof(FclMiscState), 0, 0, 0);
  if (!requests) return;
  const GuestAddress block = qz_guest_read32(requests + kNmListExtra);
  FclMiscState* s = state_at(block);
  s->requests = requests;
  s->loads = nmListAllocContext(0, 0, 0, 0);
  s->flags |= kFclMiscIdle;
  // The task finds the block through this word, so it is written before the task is created.
  qz_guest_write32(kFclMiscStateWord, block);
  nmMesWindowInitRecord(kFclMiscSpareWindow);
  kwlnTaskInit("MsgAssist", kFclMiscTaskPriority, msg_assist_task, nullptr, nullptr);
}

// Returns 0 on every path, so the result does not tell whether a request was queued. The window
// record is left alone until the request starts.
int32_t fclMiscQueueRequest(int32_t slot, int32_t message, int32_t value, int32_t extra) {
  FclMiscState* s = fclMiscGetState();
  if (!s) {
    Q_Assert("src/Event/Fcl/fclMisc.c", 0);
    return 0;
  }
  if (!s->bmd) Q_Assert("src/Event/Fcl/fclMisc.c", 0);
  const GuestAddress node =
      nmListAppendNewNode(s->requests, static_cast<int32_t>(count_of(s->requests)) + 1, sizeof(FclMiscRequest));
  if (!node) return 0;
  FclMiscRequest* r = request_of(node);
  r->node = node;
  r->flags = 0;
  r->slot = slot;
  r->message = message;
  r->value = value;
  r->extra = static_cast<int16_t>(extra);
  // Taken at queue time: a later fclMiscSetBmdSource affects only requests queued after it.
  r->bmd = s->bmd;
  return 0;
}

void fclMiscSetBmdSource(GuestAddress image) {
  if (FclMiscState* s = fclMiscGetState()) s->bmd = image;
}
// Despite the name, the bits go into the keep mask and leave the idle and finish flags alone.
void fclMiscOrStateFlags(uint32_t bits) {
  if (FclMiscState* s = fclMiscGetState()) s->keepSlots |= bits;
}
void fclMiscSetStateFlags(uint32_t bits) {
  if (FclMiscState* s = fclMiscGetState()) s->keepSlots = bits;
}
// Takes effect once the service is idle, so an active request runs to its end first.
void fclMiscSetDoneFlag() {
  if (FclMiscState* s = fclMiscGetState()) s->flags |= kFclMiscFinish;
}

int32_t fclMiscGetRecordCount() {
  const FclMiscState* s = fclMiscGetState();
  return s ? count_of(s->requests) : 0;
}

int32_t fclMiscHasEntry(int32_t slot, int32_t message) {
  const FclMiscState* s = fclMiscGetState();
  if (!s) return 0;
  for (GuestAddress n = head_of(s->requests); n; n = qz_guest_read32(n + kNmNodeNext)) {
    const FclMiscRequest* r = request_of(n);
    if (r->slot == slot && r->message == message) return 1;
  }
  return 0;
}

int32_t fclMiscPendingIsEmpty() {
  const FclMiscState* s = fclMiscGetState();
  return !s || head_of(s->loads) == 0 ? 1 : 0;
}

void FUN_003c8f40() { fclMiscPruneLists(state_address()); }

// Drops what has not begun: loads without a sprite set and requests not yet active. A load in
// progress keeps its node, because fclMiscUpdateSlotLoads needs it to notice completion and mark
// the slot loaded.
int32_t fclMiscPruneLists(GuestAddress state) {
  FclMiscState* s = state_at(state);
  if (!s) return 0;
  for (GuestAddress n = head_of(s->loads); n;) {
    const FclMiscSlot* sl = qz_guest_ptr<FclMiscSlot>(qz_guest_read32(n + kNmNodeData));
    n = sl->set ? qz_guest_read32(n + kNmNodeNext) : nmListRemoveAndFreeNode(s->loads, s->loads + kNmListHeader, n);
  }
  for (GuestAddress n = head_of(s->requests); n;) {
    const bool active = request_of(n)->flags & kFclMiscRequestActive;
    n = active ? qz_guest_read32(n + kNmNodeNext)
               : nmListRemoveAndFreeNode(s->requests, s->requests + kNmListHeader, n);
  }
  return 0;
}

// Ends an active head request early, even while it waits for its sprites: fclMiscUpdateRequest
// tests the finished flag first, and destroys the handle there. Returns 0 for an empty queue.
uint32_t fclMiscCloseActiveHandle() {
  const FclMiscState* s = fclMiscGetState();
  const GuestAddress head = s ? head_of(s->requests) : 0;
  if (!head) return 0;
  FclMiscRequest* r = request_of(head);
  if (r->flags & kFclMiscRequestActive) {
    if (r->window.handle >= 0) close_request_window(&r->window);
    r->flags |= kFclMiscRequestFinished;
  }
  return r->flags;
}

void FUN_003c8f70() {
  svc().stopChannel(2, 0);
  fclMiscCloseActiveHandle();
}

// Returns 1 only when a new load was queued. For a slot already loaded or pending it just
// withdraws a release mark, so the existing set is used again.
int32_t fclMiscRequestSlotLoad(GuestAddress state, int32_t slot) {
  FclMiscState* s = state_at(state);
  FclMiscSlot* sl = s ? slot_at(s, slot) : nullptr;
  if (!sl) return 0;
  const GuestAddress address = qz_h2g(sl);
  bool pending = false;
  for (GuestAddress n = head_of(s->loads); n && !pending; n = qz_guest_read32(n + kNmNodeNext))
    pending = qz_guest_read32(n + kNmNodeData) == address;
  if ((sl->flags & kFclMiscSlotLoaded) || pending) {
    sl->flags &= ~kFclMiscSlotRelease;
    return 0;
  }
  sl->id = slot;
  const GuestAddress node = nmListAppendNewNode(s->loads, 0, 0);
  if (!node) return 0;
  // The node borrows the slot record in the state block; the duplicate search compares this
  // address.
  qz_guest_write32(node + kNmNodeData, address);
  return 1;
}

int32_t fclMiscMarkSlotForRelease(GuestAddress state, int32_t slot) {
  if (FclMiscState* s = state_at(state)) mark_release(s, slot);
  return 0;
}

// Steps the head load alone, and each set takes at least two calls: one to create it, one to see
// it loaded. For slots 0 and 5, calls 1 and 2 serve slot 0 at best, calls 3 and 4 slot 5, and the
// request can show its message in call 5.
int32_t fclMiscUpdateSlotLoads(GuestAddress state) {
  FclMiscState* s = state_at(state);
  if (!s) return 0;
  if (const GuestAddress n = head_of(s->loads)) {
    FclMiscSlot* sl = qz_guest_ptr<FclMiscSlot>(qz_guest_read32(n + kNmNodeData));
    if (sl->set) {
      if (svc().spriteSetLoaded(sl->set)) {
        sl->flags |= kFclMiscSlotLoaded;
        nmListRemoveAndFreeNode(s->loads, s->loads + kNmListHeader, n);
      }
    } else {
      char name[kFclMiscNameBytes];
      slot_file_name(sl->id, name);
      sl->set = svc().createSpriteSet(name);
    }
  }
  for (FclMiscSlot& sl : s->slots) {
    // A set still loading keeps its mark and is tried again in the next call.
    if (!(sl.flags & kFclMiscSlotRelease)) continue;
    if (!sl.set) {
      sl.flags &= ~(kFclMiscSlotLoaded | kFclMiscSlotRelease);
    } else if (svc().spriteSetLoaded(sl.set)) {
      sl.flags &= ~(kFclMiscSlotLoaded | kFclMiscSlotRelease);
      svc().destroySpriteSet(sl.set);
      sl.set = 0;
    }
  }
  return 0;
}

// Returns 1 when the request can be removed. Setting the finished flag here and acting on it fall
// in separate calls.
int32_t fclMiscUpdateRequest(GuestAddress state, GuestAddress request) {
  FclMiscState* s = state_at(state);
  auto* r = qz_guest_ptr<FclMiscRequest>(request);
  NmMesWindowState* w = &r->window;
  if (r->flags & kFclMiscRequestFinished) {
    if (w->handle >= 0 && (svc().getFlags(w->handle) & 0x3300)) return 0;
    if (w->handle >= 0) {
      close_request_window(w);
      svc().destroyHandle(w->handle);
      w->handle = -1;
      w->state = 0;
      w->held = 0;
    }
    // Every request loads slot 0 as well, so its keep bit is tested separately. With keepSlots
    // 0x20 and a request for slot 5, slot 0 is marked and slot 5 stays; with 0 both are marked.
    if (!(s->keepSlots & 1)) mark_release(s, 0);
    if (r->slot >= 0 && r->slot < 32 && (s->keepSlots & (1u << r->slot))) return 1;
    mark_release(s, r->slot);
    return 1;
  }
  if (r->flags & kFclMiscRequestWaiting) {
    if (!slot_loaded(s, 0) || !slot_loaded(s, r->slot)) return 0;
    r->flags &= ~kFclMiscRequestWaiting;
    FUN_003c9290(qz_h2g(w), r->slot, r->message);
  }
  fclMiscUpdateHandle(qz_h2g(w));
  // Without a handle, as for an image of 0, nothing can be shown and the request ends here.
  if (w->handle < 0) {
    r->flags |= kFclMiscRequestFinished;
  } else if (w->state == 0 || (w->state == 2 && w->held)) {
    close_request_window(w);
    r->flags |= kFclMiscRequestFinished;
  }
  return 0;
}

int32_t fclMiscUpdateMsgAssistTask() {
  const GuestAddress state = state_address();
  FclMiscState* s = state_at(state);
  if (!s) {
    Q_Assert("src/Event/Fcl/fclMisc.c", 0);
    return 0;  // Mend: nothing to step before the service exists.
  }
  if (s->flags & kFclMiscIdle) {
    // Finishing takes priority over starting requests. While a load is in progress the flag stays
    // set and this repeats each step, as the slot update below advances the load.
    if (s->flags & kFclMiscFinish) {
      fclMiscPruneLists(state);
      if (fclMiscPendingIsEmpty()) {
        s->flags &= ~kFclMiscFinish;
        s->keepSlots = 0;
        nmListClear(s->requests, s->requests + kNmListHeader);
        for (int32_t i = 0; i < kFclMiscSlotCount; ++i) mark_release(s, i);
      }
    } else if (const GuestAddress head = head_of(s->requests)) {
      FclMiscRequest* r = request_of(head);
      s->flags &= ~kFclMiscIdle;
      // The window record is set up before the request becomes active, because
      // fclMiscUpdateRequest reads its handle in this same step.
      FUN_003c91b0(qz_h2g(&r->window), r->bmd);
      fclMiscRequestSlotLoad(state, 0);
      fclMiscRequestSlotLoad(state, r->slot);
      r->flags |= kFclMiscRequestWaiting | kFclMiscRequestActive;
    }
  }
  // The head is read again because the branch above may have emptied the list.
  if (const GuestAddress head = head_of(s->requests)) {
    FclMiscRequest* r = request_of(head);
    if ((r->flags & kFclMiscRequestActive) && fclMiscUpdateRequest(state, request_address(r)) == 1) {
      s->flags |= kFclMiscIdle;
      nmListRemoveAndFreeNode(s->requests, s->requests + kNmListHeader, head);
    }
  }
  fclMiscUpdateSlotLoads(state);
  return 0;
}
QZ_NATIVE(0x3C89A0, fclMiscUpdateMsgAssistTask, "i");

void FUN_003c9000(int32_t x, int32_t y, int32_t depth, int32_t alpha, int32_t slot, int32_t frame, float scaleX,
                  float scaleY) {
  FclMiscState* s = fclMiscGetState();
  if (!s || !slot_loaded(s, slot)) return;
  const GuestAddress sprite = svc().makeSprite(0, s->slots[slot].set, frame);
  if (!sprite) return;
  auto* sp = qz_guest_ptr<CampD8Sprite>(sprite);
  const bool wide = svc().widescreen() != 0;
  // As the console does it: in the widescreen layout only the horizontal scale changes and the
  // x position is not set (it stays 0).
  if (!wide) sp->x = static_cast<float>(x);
  sp->y = static_cast<float>(y);
  sp->depth = static_cast<float>(depth);
  sp->fade = static_cast<uint8_t>(255 - (alpha & 0xFF));
  // Scales have 12 fractional bits, so 1.0 becomes 4096; widescreen narrows the width to three
  // quarters, 3072.
  sp->scaleX = static_cast<uint16_t>(qzpc_ee_ftoi(scaleX * (wide ? 3072.0f : 4096.0f)));
  sp->scaleY = static_cast<uint16_t>(qzpc_ee_ftoi(scaleY * 4096.0f));
  svc().setSprite(sprite, 1);
  svc().submitSprite(sprite);
}
