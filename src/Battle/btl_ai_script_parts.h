// What the AI script command groups share: the acting action a command decides for (the running
// script's user data), unit handles, arguments and results, and the picker-then-default step.
// Private to src/Battle/btl_ai_script_*.cpp.
#pragma once
#include <cstdint>

#include "Battle/btl_action.h"
#include "Battle/btl_ai.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/dat_record.h"
#include "Script/scrTraceCode.h"

namespace btl_ai_script {

constexpr const char* kSource = "src/Battle/btl_ai_script";
constexpr uint32_t kDead = 0x80000, kDown = 0x100000;
constexpr uint32_t kHandleBit = 0x80000000u, kHandleIdMask = 0x0FFFFFFF;
constexpr int32_t kNone = -1;
constexpr uint16_t kInBattle = kBtlActBHasUnit | kBtlActBInBattle;

// The acting action (the script's user data); 0 when the script has none.
// Mend: also 0 while no battle runs, so that a script outside a battle decides for no action
// (its user data is then no action of a battle).
inline GuestAddress acting() {
  if (!btlWork()) return 0;
  void* p = scrGetUserData();
  return p ? qz_h2g(p) : 0;
}
inline BtlUnit* unit_of(GuestAddress a) {
  const BtlAction* r = btl_action_at(a);
  return r ? btl_unit_at(r->unit) : nullptr;
}
inline DatUnit* data_of(GuestAddress a) {
  const BtlUnit* u = unit_of(a);
  return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
}
inline int32_t arg(int32_t n) { return scrGetIntPara(n); }
inline int32_t low24(int32_t v) { return v & 0xFFFFFF; }
inline int32_t ret(int32_t v) {
  scrSetIntReturnVal(v);
  return 1;
}

// The handle of an action: its running id with bit 31 set; -1 for none.
inline int32_t handle_of(GuestAddress a) {
  return a ? static_cast<int32_t>(static_cast<uint32_t>(btl_action_at(a)->runningId) | kHandleBit) : kNone;
}
// The action a handle names (its low 28 bits are the running id); 0 when none. Choice: the handle
// -1 (none) names no unit and is not looked up.
inline GuestAddress from_handle(int32_t h) {
  if (h == kNone) return 0;
  return btlActionFindById(static_cast<int32_t>(static_cast<uint32_t>(h) & kHandleIdMask));
}

// An action in the battle, with a data unit, that is not dead.
bool living(GuestAddress a);
// The unit's side, or -1 without a unit.
int32_t side_of(GuestAddress a);
// Picker k with the parameter; when it finds nothing, picker 0 with parameter 0.
void pick_or_default(GuestAddress action, int32_t k, int32_t parameter);
// One of n candidates: the only one without a draw, else the AI's random roll.
int32_t one_of(int32_t n);

}  // namespace btl_ai_script
