// The Semblan preview slot: opens, switches and closes the status preview panel of one of the
// hero's Semblans for the command menu's Semblan list.
#include "Main/Battle/Panel/bp_semblan.h"

#include "Event/Fcl/ps_status.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "bp_semblan";
// The battle's preview: kind 0 (battle) with 5 fade-in frames and none to fade out, as the
// console's arguments (0, 0, 5, 0) read in the panel's own signature.
constexpr int16_t kPreviewFadeIn = 5;
constexpr uint32_t kPreviewState = 8;

// The registered slot; operations without one raise the assertion hook.
BpSemblanSlot* slot() {
  const GuestAddress a = qz_guest_read32(kBpSemblanSlot);
  if (!a) Q_Assert(kSource, 0);
  return a ? qz_guest_ptr<BpSemblanSlot>(a) : nullptr;
}

KwlnTask* panel_of(const BpSemblanSlot* s) {
  return s->panel ? qz_guest_ptr<KwlnTask>(s->panel) : nullptr;
}

}  // namespace

void bpSemblanInit(void* p) {
  if (qz_guest_read32(kBpSemblanSlot)) Q_Assert(kSource, 0);
  auto* s = static_cast<BpSemblanSlot*>(p);
  s->flags = 0;
  qz_guest_write32(kBpSemblanSlot, qz_h2g(s));
}
QZ_HOSTFN(bpSemblanInit, "vp");

void bpSemblanShutdown() {
  BpSemblanSlot* s = slot();
  if (s && (s->flags & kBpSemblanExists)) bpSemblanDestroy();
  qz_guest_write32(kBpSemblanSlot, 0);
}
QZ_HOSTFN(bpSemblanShutdown, "v");

// Mend (here and below): without a registered slot, the operation does nothing after the
// assertion hook; the console wrote through the null slot.
void bpSemblanLoad(int32_t id) {
  BpSemblanSlot* s = slot();
  if (!s) return;
  s->semblanId = static_cast<int16_t>(id);
  DatSemblan* record = datSemblanGetHeroSemblanById(id);
  KwlnTask* panel = psStatusStart(nullptr, 0, kPreviewFadeIn, 0);
  s->panel = panel ? qz_h2g(panel) : 0;
  psStatusSetPreview(panel, record, nullptr);
  psStatusSetSemblanTint(panel, -1);
  psStatusSetStateON(panel, kPreviewState);
  psStatusSetLabelMode(panel, datSemblanCountHeroSemblans() >= 2 ? 1 : 0);
  s->flags |= kBpSemblanExists | kBpSemblanLoading;
}
QZ_HOSTFN(bpSemblanLoad, "vi");

void bpSemblanSetSemblan(int32_t id) {
  BpSemblanSlot* s = slot();
  if (!s) return;
  if (static_cast<int16_t>(id) == s->semblanId) Q_Assert(kSource, 0);
  s->semblanId = static_cast<int16_t>(id);
  psStatusSetPreview(panel_of(s), datSemblanGetHeroSemblanById(id), nullptr);
  s->flags |= kBpSemblanLoading;
}
QZ_HOSTFN(bpSemblanSetSemblan, "vi");

void bpSemblanDestroy() {
  BpSemblanSlot* s = slot();
  if (!s) return;
  if (KwlnTask* panel = panel_of(s)) kwlnTaskDestroyWithHierarchy(panel);
  s->flags &= ~kBpSemblanExists;
}
QZ_HOSTFN(bpSemblanDestroy, "v");

void bpSemblanUpdate() {
  BpSemblanSlot* s = slot();
  if (!s) return;
  const uint32_t both = kBpSemblanExists | kBpSemblanLoading;
  if ((s->flags & both) == both && psStatusIsLoaded(panel_of(s))) s->flags &= ~kBpSemblanLoading;
}
QZ_HOSTFN(bpSemblanUpdate, "v");

int32_t bpSemblanIsLoading() {
  const BpSemblanSlot* s = slot();
  return s ? static_cast<int32_t>(s->flags & kBpSemblanLoading) : 0;
}
QZ_HOSTFN(bpSemblanIsLoading, "i");
