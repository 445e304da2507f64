// The link controller's server and the AIX players' server.
#include "platform/sound/lsc.h"

#include <cstring>
#include <mutex>

#include "platform/runtime/bindings.h"

namespace {

// Steps fixed arrays of guest-memory records, one pass per server call. The link server visits
// each object and runs the stages its current entry's state word asks for, while the AIX server
// steps the players in use. Both call through replaceable function pointers that start out as the
// middleware's own bodies.
constexpr LscStages kOwnStages = {lsc_stage_start, lsc_stage_reading, lsc_stage_next};
LscStages sStages = kOwnStages;
void (*sAixStep)(GuestAddress) = aix_player_step;
std::mutex sLock;  // the link controller's lock

GuestAddress object_at(int i) { return kLscObjects + kLscObjectBytes * static_cast<uint32_t>(i); }
uint8_t byte_at(GuestAddress a) { return *qz_guest_ptr<uint8_t>(a); }
int32_t s32_at(GuestAddress a) { return static_cast<int32_t>(qz_guest_read32(a)); }

}  // namespace

// The table is copied, so the caller's may go away; its three pointers are called without a null
// test.
void lsc_use_stages(const LscStages* stages) { sStages = stages ? *stages : kOwnStages; }
void aix_use_step(void (*step)(GuestAddress)) { sAixStep = step ? step : aix_player_step; }

// Does not mark the object, so a second call returns the same one until its in-use byte is set.
GuestAddress lsc_SearchFreeObj() {
  for (int i = 0; i < kLscObjectCount; ++i)
    if (byte_at(object_at(i) + kLscInUse) == 0) return object_at(i);
  return 0;
}
QZ_NATIVE(0x55D240, lsc_SearchFreeObj, "i");

void func_0055e0c0(GuestAddress o) {
  if (!byte_at(o + kLscInUse) || byte_at(o + kLscPaused) || byte_at(o + kLscStatus) != kLscRunning ||
      s32_at(o + kLscQueued) < 1)
    return;
  // The current entry's state word, read again after each stage.
  auto state = [o] {
    const int32_t i = s32_at(o + kLscCurrent);
    return qz_guest_read32(o + kLscEntryState + kLscEntryBytes * static_cast<uint32_t>(i));
  };
  // The tests are in sequence, not exclusive: an entry whose start stage sets state 2 is also read
  // in this pass. A state set back to 1 by the last stage waits for the next pass.
  if (state() == kLscStateStart) sStages.start(o);
  if (state() == kLscStateReading) sStages.reading(o);
  if (state() == kLscStateNext) sStages.next(o);
}
QZ_NATIVE(0x55E0C0, func_0055e0c0, "vi");

void func_0055d730() {
  for (int i = 0; i < kLscObjectCount; ++i) func_0055e0c0(object_at(i));
}
QZ_NATIVE(0x55D730, func_0055d730, "v");

// Returns the new count. Only the call that raises it to 1 clears the objects, so later calls
// leave active ones intact.
int32_t func_0055dc88() {
  std::lock_guard<std::mutex> lock(sLock);
  const int32_t n = s32_at(kLscInitCount) + 1;
  qz_guest_write32(kLscInitCount, static_cast<uint32_t>(n));
  if (n == 1) std::memset(qz_g2h(kLscObjects), 0, kLscObjectBytes * kLscObjectCount);
  return n;
}
QZ_NATIVE(0x55DC88, func_0055dc88, "i");

void func_00553fa8() {
  for (int i = 0; i < kAixPlayerCount; ++i) {
    const GuestAddress p = kAixPlayers + kAixPlayerBytes * static_cast<uint32_t>(i);
    // Only the exact value 1 in the record's first byte counts as in use.
    if (byte_at(p) == 1) sAixStep(p);
  }
}
QZ_NATIVE(0x553FA8, func_00553fa8, "v");
