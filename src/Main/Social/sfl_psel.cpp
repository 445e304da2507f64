// Semblan selection screen (see sfl_psel.h): binding, the incoming Semblans, the results the reward
// reads, the arcana frames, and the frame and draw order around the open screen.
#include "Main/Social/sfl_psel.h"

#include "Kernel/process.h"
#include "Main/Social/sfl_root.h"

static_assert(sizeof(SflPselWork) <= sizeof(SflRootWork::psel));

namespace {

constexpr const char* kSource = "Main/Social/sfl_psel";
constexpr int kBoundLine = 1, kFreeLine = 2, kFullLine = 3, kArcanaLine = 4;

GuestAddress sWork = 0;

SflPselWork* bound() {
  if (!sWork) Q_Assert(kSource, kBoundLine);
  return sWork ? qz_guest_ptr<SflPselWork>(sWork) : nullptr;
}

// The ids of the entries whose released and incoming bits read `bits`, in entry order.
void collect(uint32_t bits, int16_t* ids, int32_t* count) {
  *count = 0;
  const SflPselWork* w = bound();
  if (!w) return;
  for (int32_t i = 0; i < w->entryCount && i < kSflPselEntries; ++i)
    if ((w->entries[i].flags & 3) == bits) ids[(*count)++] = static_cast<int16_t>(w->entries[i].semblanId);
}

}  // namespace

SflPselWork* sflPselBoundWork() { return bound(); }

void sflPselInit(void* work) {
  if (sWork) Q_Assert(kSource, kFreeLine);
  auto* w = static_cast<SflPselWork*>(work);
  w->flags = 0;
  w->entryCount = 0;
  sWork = qz_h2g(w);
}

void sflPselShutdown() {
  SflPselWork* w = bound();
  if (w && (w->flags & kSflPselOpen)) sflPselClose();
  sWork = 0;
}

void sflPselAddIncomingSemblan(int32_t semblanId) {
  SflPselWork* w = bound();
  if (!w) return;
  // Mend: the entries are never written past their 20 places.
  if (w->entryCount >= kSflPselEntries) {
    Q_Assert(kSource, kFullLine);
    return;
  }
  SflPselEntry& e = w->entries[w->entryCount++];
  e.flags = kSflPselIncoming;
  e.semblanId = static_cast<uint16_t>(semblanId);
  e.arcana = 0;
  e.level = 0;
}

void sflPselUpdate() {
  SflPselWork* w = bound();
  if (!w) return;
  sflPselAdvanceOpenFrames();
  if (w->flags & kSflPselOpen) sflPselRunScreen(w);
}

void sflPselDraw() {
  SflPselWork* w = bound();
  if (!w) return;
  sflPselDrawScreen();
  if (w->flags & kSflPselOpen) sflPselDrawList(w);
}

int32_t func_002168a0() {
  const SflPselWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kSflPselRunning) : 0;
}

void func_00217410(int16_t* ids, int32_t* count) { collect(kSflPselIncoming, ids, count); }
void func_002174d0(int16_t* ids, int32_t* count) { collect(kSflPselReleased, ids, count); }

int32_t sflPselGetArcanaFrame(int32_t arcana) {
  if (arcana >= 1 && arcana <= 12) return arcana + 9;
  if (arcana >= 13 && arcana <= 22) return arcana - 13;
  Q_Assert(kSource, kArcanaLine);
  return 0;
}
