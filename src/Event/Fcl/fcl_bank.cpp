// Portrait banks: the manager's queue of portrait requests, the three banks that hold the portrait
// slots, the per-frame step of the "fclBank" task and the slide and fade of each portrait.
#include "Event/Fcl/fcl_bank.h"

#include "Event/Fcl/fcl.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "Text/nm_list.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

// The entries fill FclBankServices by position, so their order must follow the order of the
// struct's members.
const FclBankServices kBankOwn = {H_Chrdsp_RequestBust, H_Chrdsp_SetDrawMiddleLayer, H_Chrdsp_SetDrawTopLayer,
                                  H_Chrdsp_SetPosition,  H_Chrdsp_SetAlpha,           H_Chrdsp_Release,
                                  func_00106ff0,         func_00106f60,               datGetFlag};
// Never null: fclBankUseServices puts kBankOwn back when it is given null, so calls go through it
// unchecked.
const FclBankServices* sBank = &kBankOwn;

constexpr const char* kBankSource = "fclBankManager.c";
// The trace prefix and the bank-choice line (the console's own texts are game data; these stand
// in for them).
constexpr const char* kBankTracePrefix = "[%s:%d]";
constexpr const char* kBankChoiceLine = "fclBankManagerAllocBank:Bank[%d]\n";

// A trace line: to the console after the source prefix, and to the debug-print log without it.
template <class... A>
void bank_trace(int line, const char* format, A... args) {
  qzpf_printf(kBankTracePrefix, 0, kBankSource, line);
  qzpf_printf(format, 0, args...);
  H_Dbprt_FmtLog(format, args...);
}

GuestAddress bank_list() { return qz_guest_read32(kFclBankManagerWord); }
// Dereferences the manager without a test, so callers must first have seen fclBankManagerGet
// return non-null.
FclBank* bank_at(int i) { return &fclBankManagerGet()->banks[i]; }
bool in_use(const FclBank* b) { return b->flags & kFclBankInUse; }
bool side_of(const FclBank* b) { return (b->flags & kFclBankSide1) != 0; }
// An id packs the character in its upper 16 bits and two smaller numbers in the bytes below:
// 0x00020103 splits into 2, 1 and 3.
int32_t character_of(uint32_t id) { return static_cast<int32_t>(id) >> 16; }

// Banks that are loading or open get a close request. With the event flag clear, each used bank
// also gets an end request, which is served after the close and frees the bank; with the flag set
// the banks stay allocated.
void mark_close_all() {
  const bool inEvent = sBank->getFlag(kFclBankEventFlag) != 0;
  for (int i = 0; i < kFclBankCount; ++i) {
    FclBank* b = bank_at(i);
    if (!in_use(b)) continue;
    if (b->flags & (kFclBankLoading | kFclBankOpen)) b->flags |= kFclBankCloseRequest;
    if (!inEvent) b->flags |= kFclBankEndRequest;
  }
}

// The opening x position of a bank at its counter.
float opening_x(const FclBank* b) {
  // The counter runs from 1 to 5 and the division truncates. Side 1 moves from 32 / 5 - 158 = -152
  // to -126, the other side from 282 to 256. The in-place values equal these end points, so such a
  // portrait only fades in where the slide would have ended.
  const int32_t c = b->counter;
  int32_t x;
  if (b->flags & kFclBankInPlace)
    x = side_of(b) ? -126 : 256;
  else
    x = side_of(b) ? 32 * c / 5 - 158 : 288 - 32 * c / 5;
  return static_cast<float>(x);
}

void slide_in(FclBank* b) {
  const int16_t slot = static_cast<int16_t>(b->slot);
  sBank->setPosition(slot, opening_x(b), 0.0f);
  // Alpha rises by 51 a step, from 51 to exactly 255 at counter 5.
  sBank->setAlpha(slot, static_cast<uint8_t>(51 * b->counter));
  sBank->touch(slot, 0);
  // The end is tested by equality, so the counter must start at 1 and grow by one per update.
  // Settling here lets serve_requests look at the bank again.
  if (b->counter == 5) {
    b->counter = 0;
    b->flags = static_cast<uint16_t>((b->flags & ~(kFclBankSettled | kFclBankAnimating)) | kFclBankSettled);
    b->step = 3;
  }
}

void fade_out(FclBank* b) {
  const int16_t slot = static_cast<int16_t>(b->slot);
  // Alpha falls from 204 at counter 1 to 0 at counter 5; the position is not set, so the portrait
  // fades where it stands.
  sBank->setAlpha(slot, static_cast<uint8_t>(255 - 51 * b->counter));
  sBank->touch(slot, 0);
  if (b->counter == 5) {
    b->counter = 0;
    // The open flag drops only now, at the end of the fade. The bank stays in use, hidden and
    // settled, until an end or kill request releases it or another request takes it over.
    b->flags = static_cast<uint16_t>((b->flags & ~(kFclBankSettled | kFclBankOpen | kFclBankAnimating)) |
                                     kFclBankSettled);
    b->step = 0;
  }
}

void release_bank(FclBank* b, uint16_t request) {
  b->flags = static_cast<uint16_t>(b->flags & ~(request | kFclBankSettled | kFclBankInUse));
  sBank->release(static_cast<int16_t>(b->slot));
}

// Serves the first request of a settled bank.
void serve_requests(int i) {
  FclBank* b = bank_at(i);
  // At most one request is served per call, in the order open, close, end, kill; the others keep
  // their flags for a later frame.
  if (b->flags & kFclBankOpenRequest) {
    if (b->flags & kFclBankOpen) {
      b->flags &= static_cast<uint16_t>(~kFclBankOpenRequest);
    } else if (fclBankManagerCloseSameSide(i) == 1) {
      bank_trace(664, "OPEN\n");
      // Reached only once the open banks on this side are settled; until then the open request
      // stays set and is tried again each frame. Clearing the settled flag holds back further
      // requests until the slide ends.
      b->flags &= static_cast<uint16_t>(~(kFclBankOpenRequest | kFclBankSettled));
      b->step = 1;
      for (int j = 0; j < kFclBankCount; ++j) {
        const FclBank* o = bank_at(j);
        // The bank being replaced still has its open flag while it waits to fade or fades, so a
        // new portrait of the same character on the same side appears in place instead of sliding
        // in.
        if (j != i && in_use(o) && (o->flags & kFclBankOpen) && side_of(o) == side_of(b) &&
            character_of(o->id) == character_of(b->id))
          b->flags |= kFclBankInPlace;
      }
    }
  } else if (b->flags & kFclBankCloseRequest) {
    bank_trace(675, "CLOSE\n");
    b->flags &= static_cast<uint16_t>(~kFclBankCloseRequest);
    // A close request for a bank that is not open is simply dropped, with no fade.
    if (b->flags & kFclBankOpen) {
      b->flags &= static_cast<uint16_t>(~kFclBankSettled);
      b->step = 4;
    }
  } else if (b->flags & kFclBankEndRequest) {
    if (b->flags & kFclBankOpen) {
      // The end request stays set beside the new close request: the bank fades first, and the
      // release follows once it has settled again.
      b->flags |= kFclBankCloseRequest;
    } else {
      bank_trace(690, "END\n");
      release_bank(b, kFclBankEndRequest);
    }
  } else if (b->flags & kFclBankKillRequest) {
    bank_trace(699, "KILL\n");
    // Unlike an end request, this releases an open bank at once, without a fade.
    release_bank(b, kFclBankKillRequest);
  }
}

}  // namespace

void fclBankUseServices(const FclBankServices* services) { sBank = services ? services : &kBankOwn; }

// The manager is the extra block of the list context that also carries the request queue. The
// result is null before fclBankManagerCreate or after its allocation failed.
FclBankManager* fclBankManagerGet() {
  const GuestAddress list = bank_list();
  const GuestAddress block = list ? qz_guest_read32(list + kNmListExtra) : 0;
  return block ? qz_guest_ptr<FclBankManager>(block) : nullptr;
}

GuestAddress fclBankManagerCreate() {
  const GuestAddress list = nmListAllocContext(sizeof(FclBankManager), 0, 0, 0);
  qz_guest_write32(kFclBankManagerWord, list);
  return list ? qz_guest_read32(list + kNmListExtra) : 0;
}

// Returns 1 only when a new request was queued; a bank that already holds the id gives 0, as a
// failure does.
int32_t fclBankManager003cf160(int32_t id, int32_t flags) {
  bank_trace(102, "%x:%d:%d:%d\n", id, id >> 16, (id >> 8) & 0xFF, id & 0xFF);
  return fclBankManagerRequest(id, flags) ? 1 : 0;
}

GuestAddress fclBankManagerRequest(int32_t id, int32_t flags) {
  // Mend: without a manager there is nowhere to queue (the console went on through a null block).
  if (!fclBankManagerGet()) return 0;
  for (int i = 0; i < kFclBankCount; ++i) {
    FclBank* b = bank_at(i);
    if (in_use(b) && b->id == static_cast<uint32_t>(id)) {
      // The low byte keeps the bank's present state and the caller's upper byte replaces the old
      // one: 0x0103 with 0x0200 becomes 0x0203. Only banks are compared, not requests still in the
      // queue.
      b->flags = static_cast<uint16_t>((b->flags & 0x00FF) | (flags & 0xFF00));
      bank_trace(438, "fclBankManagerRequest:Bank Hit[%d]!!!\n", i);
      return 0;
    }
  }
  const GuestAddress node = nmListAppendNewNode(bank_list(), 0, sizeof(FclBankRequest));
  if (!node) return 0;
  auto* r = qz_guest_ptr<FclBankRequest>(qz_guest_read32(node + kNmNodeData));
  // The in-use and loading flags are set here already, because fclBankManagerAllocBank copies this
  // word whole into the bank.
  r->flags = static_cast<uint16_t>((flags & 0xFF00) | kFclBankInUse | kFclBankLoading);
  r->id = static_cast<uint32_t>(id);
  return node;
}

int32_t fclBankManagerSetState(int32_t id, int32_t state) {
  bank_trace(126, "%d:%d:%d:%d\n", id, id >> 16, (id >> 8) & 0xFF, id & 0xFF);
  if (!fclBankManagerGet()) return 0;
  for (int i = 0; i < kFclBankCount; ++i) {
    FclBank* b = bank_at(i);
    if (in_use(b) && b->id == static_cast<uint32_t>(id)) {
      // Adds to the flags already set, where fclBankManagerRequest replaces the upper byte.
      b->flags |= static_cast<uint16_t>(state & 0xFF00);
      bank_trace(131, "fclBankManagerSetState:Bank Hit[%d]!!!\n", i);
      return 1;
    }
  }
  return 0;
}

int16_t fclBankManager003cf8f0(int32_t id) {
  if (!fclBankManagerGet()) return -1;
  for (int i = 0; i < kFclBankCount; ++i)
    if (in_use(bank_at(i)) && bank_at(i)->id == static_cast<uint32_t>(id)) return static_cast<int16_t>(i);
  return -1;
}

int32_t fclBankManager003cf3a0(int32_t side) {
  if (!fclBankManagerGet()) return 0;
  for (int i = 0; i < kFclBankCount; ++i) {
    const FclBank* b = bank_at(i);
    // The open flag lasts through slide and fade, so while two portraits on one side change over,
    // the lower bank index wins.
    if ((b->flags & (kFclBankInUse | kFclBankOpen)) == (kFclBankInUse | kFclBankOpen) && side_of(b) == (side != 0))
      return static_cast<int32_t>(b->id);
  }
  return 0;
}

void fclBankManager003cf440() {
  if (!fclBankManagerGet()) return;
  mark_close_all();
  // Requests still waiting are dropped too; fclBankManager003cf520 marks the banks but leaves the
  // queue to be served.
  nmListClear(bank_list(), bank_list() + kNmListHeader);
}

void fclBankManager003cf520() {
  if (fclBankManagerGet()) mark_close_all();
}

void fclBankManager003cf5d0() {
  if (!fclBankManagerGet()) return;
  for (int i = 0; i < kFclBankCount; ++i) {
    FclBank* b = bank_at(i);
    // Only banks that are not open are marked, including those still loading, whose request waits
    // until the load is done.
    if ((b->flags & (kFclBankInUse | kFclBankOpen)) == kFclBankInUse) b->flags |= kFclBankEndRequest;
  }
}

int32_t fclBankManagerIsBusy() {
  if (!fclBankManagerGet()) return 0;
  if (qz_guest_read32(bank_list() + kNmListHead)) return 1;
  for (int i = 0; i < kFclBankCount; ++i) {
    const FclBank* b = bank_at(i);
    // A settled bank counts as idle even when a request flag is set on it.
    if (in_use(b) && (b->flags & (kFclBankLoading | kFclBankAnimating))) return 1;
  }
  return 0;
}

int32_t fclBankManagerAllocBank(GuestAddress node) {
  if (!fclBankManagerGet() || !node) return -1;
  int32_t chosen = -1;
  for (int i = 0; i < kFclBankCount && chosen < 0; ++i)
    if (!in_use(bank_at(i))) chosen = i;
  // With no free bank, the first one that is neither loading nor open is taken over. If there is
  // none, the result is -1 and the node stays queued.
  for (int i = 0; i < kFclBankCount && chosen < 0; ++i)
    if ((bank_at(i)->flags & (kFclBankInUse | kFclBankLoading | kFclBankOpen)) == kFclBankInUse) chosen = i;
  bank_trace(359, kBankChoiceLine, chosen);
  if (chosen < 0) return -1;
  const auto* r = qz_guest_ptr<FclBankRequest>(qz_guest_read32(node + kNmNodeData));
  FclBank* b = bank_at(chosen);
  b->id = r->id;
  b->flags = r->flags;
  b->slot = static_cast<uint16_t>(chosen);
  const int16_t slot = static_cast<int16_t>(chosen);
  const int32_t id = static_cast<int32_t>(b->id);
  sBank->requestBust(slot, id >> 16, (id >> 8) & 0xFF, id & 0xFF);
  sBank->setDrawMiddleLayer(slot, 1);
  sBank->setDrawTopLayer(slot, 0);
  // Must come last, since r points into the data of the node freed here.
  nmListRemoveAndFreeNode(bank_list(), bank_list() + kNmListHeader, node);
  return chosen;
}

int32_t fclBankManagerCloseSameSide(int32_t bank) {
  if (!fclBankManagerGet() || bank < 0 || bank >= kFclBankCount) return 1;
  const FclBank* self = bank_at(bank);
  int32_t result = 1;
  for (int i = 0; i < kFclBankCount; ++i) {
    FclBank* x = bank_at(i);
    if (i == bank || !in_use(x) || !(x->flags & kFclBankOpen) || side_of(x) != side_of(self)) continue;
    // A bank on this side that is still moving makes the caller wait, yet it is marked for closing
    // all the same.
    if (!(x->flags & kFclBankSettled)) result = 0;
    x->flags |= kFclBankCloseRequest;
  }
  return result;
}

void fclBankManagerUpdateSlots() {
  if (!fclBankManagerGet()) return;
  for (int i = 0; i < kFclBankCount; ++i) {
    FclBank* b = bank_at(i);
    if (!in_use(b)) continue;
    // Step 0 is hidden, 1 and 2 open, 3 is shown, 4 and 5 close. Steps 1 and 4 already draw the
    // first frame with counter 1, so either movement takes five updates.
    switch (b->step) {
      case 1:
        b->step = 2;
        b->flags = static_cast<uint16_t>((b->flags & ~(kFclBankSettled | kFclBankOpen | kFclBankAnimating)) |
                                         kFclBankOpen | kFclBankAnimating);
        b->counter = 1;
        slide_in(b);
        break;
      case 2:
        ++b->counter;
        slide_in(b);
        break;
      case 3:
        sBank->touch(static_cast<int16_t>(b->slot), 0);
        break;
      case 4:
        b->step = 5;
        b->flags = static_cast<uint16_t>((b->flags & ~(kFclBankSettled | kFclBankAnimating)) | kFclBankAnimating);
        b->counter = 1;
        fade_out(b);
        break;
      case 5:
        ++b->counter;
        fade_out(b);
        break;
      default:
        break;
    }
  }
}

GuestAddress fclBankManagerUpdateTask(KwlnTask*) {
  if (!fclBankManagerGet()) {
    Q_Assert("src/Event/Fcl/fclBankManager.c", 624);
    return 0;  // Mend: nothing to step without a manager (the console read through a null block).
  }
  const GuestAddress list = bank_list();
  for (GuestAddress n = qz_guest_read32(list + kNmListHead); n;) {
    // Read before the allocation, which frees the node when it succeeds. The first failure ends
    // the loop, so the remaining requests keep their order for the next frame.
    const GuestAddress next = qz_guest_read32(n + kNmNodeNext);
    if (fclBankManagerAllocBank(n) < 0) {
      bank_trace(633, "No Bank!!!\n");
      break;
    }
    n = next;
  }
  for (int i = 0; i < kFclBankCount; ++i) {
    FclBank* b = bank_at(i);
    if (!in_use(b)) continue;
    if ((b->flags & kFclBankLoading) && sBank->isShown(static_cast<int16_t>(b->slot))) {
      const bool closing = b->flags & kFclBankCloseRequest;
      b->flags = static_cast<uint16_t>((b->flags & ~(kFclBankLoading | kFclBankSettled)) | kFclBankSettled);
      // A close asked for during loading cancels the opening as well, so the portrait never
      // appears; an end request survives and releases the bank.
      if (closing) b->flags &= static_cast<uint16_t>(~(kFclBankOpenRequest | kFclBankCloseRequest));
    }
    if ((b->flags & (kFclBankLoading | kFclBankSettled)) == kFclBankSettled) serve_requests(i);
  }
  // Runs after the requests, so a slide or fade begun above draws its first step in the same
  // frame.
  fclBankManagerUpdateSlots();
  return 0;
}
QZ_NATIVE(0x3CFE50, fclBankManagerUpdateTask, "ip");
