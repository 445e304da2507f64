// The Semblan growth preview over a status preview panel: open with the fade-in, the load wait,
// the values hidden and shown, the fade out and in.
#include "Main/OpEd/brp_semblan.h"

#include "Event/Fcl/ps_status.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "src/Main/OpEd/brp_semblan";
// The assertion lines are not known for this unit: every report carries line 0.
constexpr int kLine = 0;

const BrpSemblanCalls kOwn = {datSemblanGetHeroSemblanById, psStatusSetPreviewSemblan, psStatusSetStateON,
                              psStatusSetStateOFF,          psStatusSetSemblanTint,    psStatusIsLoaded};
const BrpSemblanCalls* sCalls = &kOwn;

GuestAddress sWork = 0;  // the module pointer

BrpSemblanPreviewWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kLine);
    return nullptr;
  }
  return qz_guest_ptr<BrpSemblanPreviewWork>(sWork);
}
KwlnTask* panel_of(const BrpSemblanPreviewWork* w) { return w->panel ? qz_guest_ptr<KwlnTask>(w->panel) : nullptr; }

// The open preview, or null after reporting one that is not open.
// Mend: a preview that is not open has no panel of its own to switch (its panel word is whatever
// the record held), so nothing is switched.
BrpSemblanPreviewWork* open_preview() {
  BrpSemblanPreviewWork* w = bound();
  if (!w) return nullptr;
  if (!(w->flags & kBrpSemblanOpen)) {
    Q_Assert(kSource, kLine);
    return nullptr;
  }
  return w;
}

}  // namespace

const BrpSemblanCalls& brp_semblan_default_calls() { return kOwn; }
void brpSemblanUseCalls(const BrpSemblanCalls* calls) { sCalls = calls ? calls : &kOwn; }
BrpSemblanPreviewWork* brpSemblanGetWork() { return sWork ? qz_guest_ptr<BrpSemblanPreviewWork>(sWork) : nullptr; }

void brpSemblanInit(BrpSemblanPreviewWork* w) {
  w->flags = 0;
  sWork = qz_h2g(w);
}

void brpSemblanShutdown() {
  if (bound()) sWork = 0;
}

void brpSemblanOpen(KwlnTask* panel, uint32_t semblanId) {
  BrpSemblanPreviewWork* w = bound();
  if (!w) return;
  sCalls->preview(panel, sCalls->hero_semblan(static_cast<int32_t>(semblanId)));
  sCalls->state_on(panel, kPsStatusFadeIn);
  sCalls->tint(panel, -1);
  w->panel = panel ? qz_h2g(panel) : 0;
  w->semblanId = semblanId;
  w->flags |= kBrpSemblanOpen | kBrpSemblanLoading;
}
QZ_HOSTFN(brpSemblanOpen, "vpi");

void brpSemblanUpdate() {
  BrpSemblanPreviewWork* w = bound();
  if (!w) return;
  const uint32_t waiting = kBrpSemblanOpen | kBrpSemblanLoading;
  if ((w->flags & waiting) == waiting && sCalls->is_loaded(panel_of(w))) w->flags &= ~kBrpSemblanLoading;
}

int32_t brpSemblanIsLoading() {
  const BrpSemblanPreviewWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kBrpSemblanLoading) : 0;
}

void func_00276ba0() {
  if (BrpSemblanPreviewWork* w = open_preview()) {
    sCalls->state_on(panel_of(w), kPsStatusNoValues);
    w->flags |= kBrpSemblanNoValues;
  }
}
QZ_NATIVE(0x276BA0, func_00276ba0, "v");

void func_00276c30() {
  if (BrpSemblanPreviewWork* w = open_preview()) {
    sCalls->state_off(panel_of(w), kPsStatusNoValues);
    w->flags &= ~kBrpSemblanNoValues;
  }
}
QZ_NATIVE(0x276C30, func_00276c30, "v");

void func_00276a80() {
  if (BrpSemblanPreviewWork* w = open_preview()) {
    sCalls->state_on(panel_of(w), kPsStatusFadeOut);
    w->flags |= kBrpSemblanFadedOut;
  }
}
QZ_NATIVE(0x276A80, func_00276a80, "v");

void func_00276b10() {
  if (BrpSemblanPreviewWork* w = open_preview()) {
    sCalls->state_on(panel_of(w), kPsStatusFadeIn);
    w->flags &= ~kBrpSemblanFadedOut;
  }
}
QZ_NATIVE(0x276B10, func_00276b10, "v");
