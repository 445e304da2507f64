// Card game Semblan preview (see sfl_semblan.h).
#include "Main/Social/sfl_semblan.h"

#include <cstring>

#include "Event/Fcl/ps_status.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat_record.h"

namespace {

// Runs a Semblan status panel as a small state machine kept in the flags of one bound work. Init
// binds the work, Load starts the panel, and Update turns the loading bit into a counted entering
// fade once the panel reports its data loaded. The exit fade is counted the same way, but its end
// destroys nothing: the panel goes through Destroy, which Shutdown calls if it is still created.
// Calls to other subsystems pass through a replaceable table.
constexpr const char* kSource = "Main/Social/sfl_semblan";
constexpr int kBoundLine = 41, kFreeLine = 48, kSameLine = 107;
constexpr int32_t kBattleLayout = 0, kFadeFrames = 5, kLastCounted = 4;
constexpr uint32_t kPanelFadeIn = 8, kPanelFadeOut = 16;

const SflSemblanCalls kOwn = {datSemblanGetHeroSemblanById, datSemblanInit,         psStatusStart,
                              psStatusSetPreview,           psStatusSetSemblanTint, psStatusSetStateON,
                              psStatusSetLabelMode,         psStatusIsLoaded,       kwlnTaskDestroyWithHierarchy};
const SflSemblanCalls* sCalls = &kOwn;

GuestAddress sWork = 0;

// The bound work; the check is reported and the operation goes on (null when none is bound).
SflSemblanWork* bound() {
  if (!sWork) Q_Assert(kSource, kBoundLine);
  return sWork ? qz_guest_ptr<SflSemblanWork>(sWork) : nullptr;
}

KwlnTask* panel(const SflSemblanWork* w) { return w->panel ? qz_guest_ptr<KwlnTask>(w->panel) : nullptr; }

// The hero's own record of the Semblan, or its base record in `base` when the stock lacks it.
const DatSemblan* record_of(SflSemblanWork* w, int32_t id, DatSemblan* base) {
  // The id is narrowed to 16 bits and stored first, so the lookup and the fallback both use the
  // stored value.
  w->semblanId = static_cast<int16_t>(id);
  if (const DatSemblan* own = sCalls->hero_semblan(w->semblanId)) return own;
  std::memset(base, 0, sizeof *base);
  sCalls->semblan_init(base, w->semblanId);
  // This points into the caller's local, so the result must not be kept after the caller returns.
  return base;
}

// One update of a fade's count: the bit clears once the count is past 4.
void count_fade(SflSemblanWork* w, uint32_t bit) {
  if (!(w->flags & bit)) return;
  // From a count of 0, five updates raise it to 5 and the sixth clears the bit.
  if (w->frames > kLastCounted)
    w->flags &= ~bit;
  else
    ++w->frames;
}

}  // namespace

// The pointer itself is kept, so a replacement table must outlive its use.
void sflSemblanUseCalls(const SflSemblanCalls* calls) { sCalls = calls ? calls : &kOwn; }

void sflSemblanInit(void* work) {
  if (sWork) Q_Assert(kSource, kFreeLine);
  auto* w = static_cast<SflSemblanWork*>(work);
  w->flags = 0;
  sWork = qz_h2g(w);
}

void sflSemblanShutdown() {
  SflSemblanWork* w = bound();
  // Destroy finds the work through sWork, so unbinding has to come last.
  if (w && (w->flags & kSflSemblanCreated)) sflSemblanDestroy();
  sWork = 0;
}

void sflSemblanDestroy() {
  SflSemblanWork* w = bound();
  if (!w) return;
  if (KwlnTask* p = panel(w)) sCalls->destroy(p);
  w->panel = 0;
  w->flags &= ~kSflSemblanCreated;
}

void sflSemblanLoad(int32_t semblanId) {
  SflSemblanWork* w = bound();
  if (!w) return;
  DatSemblan base;
  const DatSemblan* record = record_of(w, semblanId, &base);
  KwlnTask* p = sCalls->start(nullptr, kBattleLayout, kFadeFrames, kFadeFrames);
  w->panel = p ? qz_h2g(p) : 0;
  sCalls->preview(p, record, nullptr);
  sCalls->tint(p, -1);
  sCalls->state_on(p, kPanelFadeIn);
  sCalls->label_mode(p, 1);
  w->flags |= kSflSemblanCreated | kSflSemblanLoading;
}

void sflSemblanSetSemblan(int32_t semblanId) {
  SflSemblanWork* w = bound();
  if (!w) return;
  if (w->semblanId == static_cast<int16_t>(semblanId)) Q_Assert(kSource, kSameLine);
  DatSemblan base;
  sCalls->preview(panel(w), record_of(w, semblanId, &base), nullptr);
  // Loading again makes Update replay the entering count for the new Semblan.
  w->flags |= kSflSemblanLoading;
}

void sflSemblanUpdate() {
  SflSemblanWork* w = bound();
  if (!w || !(w->flags & kSflSemblanCreated)) return;
  if ((w->flags & kSflSemblanLoading) && sCalls->is_loaded(panel(w))) {
    w->flags = (w->flags & ~kSflSemblanLoading) | kSflSemblanEntering;
    // Reset before count_fade runs, so this same update already counts as the first.
    w->frames = 0;
  }
  count_fade(w, kSflSemblanEntering);
  count_fade(w, kSflSemblanExiting);
}

int32_t sflSemblanIsLoading() {
  SflSemblanWork* w = bound();
  // Yields the bit's value, 2, while loading, not 1.
  return w ? static_cast<int32_t>(w->flags & kSflSemblanLoading) : 0;
}

void sflSemblanStartExitTransition() {
  SflSemblanWork* w = bound();
  if (!w) return;
  sCalls->state_on(panel(w), kPanelFadeOut);
  w->frames = 0;
  w->flags |= kSflSemblanExiting;
}

int32_t sflSemblanIsTransitioning() {
  SflSemblanWork* w = bound();
  // Still 0 while the panel loads, since entering starts afterwards; sflSemblanIsLoading covers
  // that wait.
  return w && (w->flags & (kSflSemblanEntering | kSflSemblanExiting)) ? 1 : 0;
}
