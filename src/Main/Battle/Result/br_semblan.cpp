// The result Semblan model: a status preview panel showing one of the hero's stock Semblans.
#include "Main/Battle/Result/br_semblan.h"

#include "Event/Fcl/ps_status.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Result/br_semblan";

const BrSemblanServices kOwn = {datSemblanGetHeroSemblanById, psStatusStart,          psStatusSetPreview,
                                psStatusSetSemblanTint,       psStatusSetStateON,     kwlnTaskDestroyWithHierarchy};
const BrSemblanServices* sServices = &kOwn;

GuestAddress sWork = 0;  // the bound record

BrSemblanWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, 39);
    return nullptr;
  }
  return qz_guest_ptr<BrSemblanWork>(sWork);
}
KwlnTask* panel_of(const BrSemblanWork* w) { return w->panel ? qz_guest_ptr<KwlnTask>(w->panel) : nullptr; }

}  // namespace

void brSemblanUseServices(const BrSemblanServices* services) { sServices = services ? services : &kOwn; }

void brSemblanInit(BrSemblanWork* record) {
  if (sWork) Q_Assert(kSource, 45);
  if (!record) return;  // Mend: no record is bound.
  record->flags = 0;
  sWork = qz_h2g(record);
}

void brSemblanLoad(int32_t semblanId) {
  BrSemblanWork* w = bound();
  if (!w) return;
  w->semblanId = static_cast<uint16_t>(semblanId);
  const DatSemblan* semblan = sServices->hero_semblan(semblanId);
  KwlnTask* panel = sServices->start(nullptr, 0, 0, 0);
  w->panel = panel ? qz_h2g(panel) : 0;
  sServices->set_preview(panel, semblan, nullptr);
  sServices->set_tint(panel, -1);
  sServices->state_on(panel, kPsStatusFadeIn);
  w->flags |= kBrSemblanLoaded;
}

void brSemblanSetSemblan(int32_t semblanId) {
  BrSemblanWork* w = bound();
  if (!w) return;
  if (static_cast<uint16_t>(semblanId) == w->semblanId) Q_Assert(kSource, 89);
  sServices->set_preview(panel_of(w), sServices->hero_semblan(semblanId), nullptr);
}

KwlnTask* brSemblanGetResource() {
  const BrSemblanWork* w = bound();
  return w ? panel_of(w) : nullptr;
}

void brSemblanDestroy() {
  BrSemblanWork* w = bound();
  if (!w) return;
  // Mend: a panel that could not be made is not destroyed (the kernel reports a null task).
  if (KwlnTask* panel = panel_of(w)) sServices->destroy_task(panel);
  w->panel = 0;  // Mend: the ended task is not handed out afterwards.
  w->flags &= ~kBrSemblanLoaded;
}

void brSemblanShutdown() {
  BrSemblanWork* w = bound();
  if (!w) return;
  if (w->flags & kBrSemblanLoaded) brSemblanDestroy();
  sWork = 0;
}
