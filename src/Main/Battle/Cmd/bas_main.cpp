// Analyze request: idle, pending until the facade's completion clears it.
#include "Main/Battle/Cmd/bas_main.h"

#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bs_root.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "bas_main";
constexpr int kRecordLine = 29;

const BasCalls kOwnCalls = {bpRootRequestAnalyze};
const BasCalls* sCalls = &kOwnCalls;

// The record, checked through the assertion hook.
// Mend (every operation): with no record the operation does nothing and gives 0; the console went
// on through the null record.
BasWork* bound() {
  BasWork* w = basWork();
  if (!w) Q_Assert(kSource, kRecordLine);
  return w;
}

}  // namespace

void basUseCalls(const BasCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

BasWork* basWork() {
  const GuestAddress a = qz_guest_read32(kBasWorkPointer);
  return a ? qz_guest_ptr<BasWork>(a) : nullptr;
}

void basInit(void* work) {
  auto* w = static_cast<BasWork*>(work);
  w->flags = 0;
  qz_guest_write32(kBasWorkPointer, qz_h2g(w));
}
QZ_HOSTFN(basInit, "vp");

void basShutdown() { qz_guest_write32(kBasWorkPointer, 0); }
QZ_HOSTFN(basShutdown, "v");

void basRequestAnalyze(int32_t unitId) {
  BasWork* w = bound();
  if (!w) return;
  sCalls->post(unitId);
  w->unitId = unitId;
  w->flags |= kBasPending;
}
QZ_HOSTFN(basRequestAnalyze, "vi");

int32_t basIsAnalyzePending() {
  const BasWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kBasPending) : 0;
}
QZ_HOSTFN(basIsAnalyzePending, "i");

void basClearAnalyzePending() {
  if (BasWork* w = bound()) w->flags &= ~kBasPending;
}
QZ_HOSTFN(basClearAnalyzePending, "v");
