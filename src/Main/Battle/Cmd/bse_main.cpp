// Selection request: idle, pending, then completed with a unit or cancelled. The menu reads the
// result or the cancelled bit only once pending has cleared.
#include "Main/Battle/Cmd/bse_main.h"

#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bs_root.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "bse_main";
constexpr int kRecordLine = 30, kCancelledLine = 71, kResultLine = 79;

const BseCalls kOwnCalls = {bpRoot001fe510, sdkSndStartStream};
const BseCalls* sCalls = &kOwnCalls;
const BseCalls& c() { return *sCalls; }

// The record, checked through the assertion hook.
// Mend (every operation): with no record the operation does nothing and gives 0; the console went
// on through the null record.
BseWork* bound() {
  BseWork* w = bseWork();
  if (!w) Q_Assert(kSource, kRecordLine);
  return w;
}

}  // namespace

void bseUseCalls(const BseCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

BseWork* bseWork() {
  const GuestAddress a = qz_guest_read32(kBseWorkPointer);
  return a ? qz_guest_ptr<BseWork>(a) : nullptr;
}

void bseInit(void* work) {
  auto* w = static_cast<BseWork*>(work);
  w->flags = 0;
  qz_guest_write32(kBseWorkPointer, qz_h2g(w));
}
QZ_HOSTFN(bseInit, "vp");

void bseShutdown() { qz_guest_write32(kBseWorkPointer, 0); }
QZ_HOSTFN(bseShutdown, "v");

void bseRequestSelection(int32_t kind) {
  BseWork* w = bound();
  if (!w) return;
  w->kind = kind;
  c().post(kind);
  w->flags = (w->flags & ~(kBsePending | kBseCancelled)) | kBsePending;
}
QZ_HOSTFN(bseRequestSelection, "vi");

int32_t bseIsSelectionPending() {
  const BseWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kBsePending) : 0;
}
QZ_HOSTFN(bseIsSelectionPending, "i");

int32_t bseWasSelectionCancelled() {
  const BseWork* w = bound();
  if (!w) return 0;
  if (w->flags & kBsePending) Q_Assert(kSource, kCancelledLine);
  return static_cast<int32_t>(w->flags & kBseCancelled);
}
QZ_HOSTFN(bseWasSelectionCancelled, "i");

int32_t bseGetSelectionResult() {
  const BseWork* w = bound();
  if (!w) return 0;
  if (w->flags & kBsePending) Q_Assert(kSource, kResultLine);
  return w->result;
}
QZ_HOSTFN(bseGetSelectionResult, "i");

void bseCancelSelection() {
  BseWork* w = bound();
  if (!w) return;
  c().cue(0, 0, 0, 2);
  w->flags = (w->flags & ~(kBsePending | kBseCancelled)) | kBseCancelled;
}
QZ_HOSTFN(bseCancelSelection, "v");

void bseCompleteSelection(int32_t unitId) {
  BseWork* w = bound();
  if (!w) return;
  w->result = unitId;
  w->flags &= ~kBsePending;
}
QZ_HOSTFN(bseCompleteSelection, "vi");
