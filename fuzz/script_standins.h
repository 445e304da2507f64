// What the script targets share: the guest set-up with stand-ins for the interpreter's callees
// in later subsystems (message windows, battle check, random numbers, event flags).
#pragma once
#include <cstdint>
#include <cstdlib>

#include "Script/scrScriptProcess.h"
#include "platform/runtime/trap.h"

namespace script_standins {

inline int32_t mes_init(void*, uint32_t) { return 1; }
inline void mes_window(int32_t, int32_t, int32_t) {}
inline void mes_destroy(int32_t) {}
inline int32_t not_battle(ScrProcessRecord*) { return 0; }
inline uint32_t no_random() { return 0; }
inline int32_t no_flag(int32_t) { return 0; }
inline void flag_change(int32_t) {}
inline const ScrCallees kStandIns = {mes_init, mes_window, mes_destroy, not_battle, no_random, no_flag, flag_change, flag_change};

// Guest memory and the callees, once per process.
inline void set_up() {
  setenv("QZPC_TRAP_CONTINUE", "1", 1);  // the game printf asks the input layer, which has no body yet
  qzpc_trap_configure();
  if (qz_guest_init() != 0) abort();
  scrUseCallees(&kStandIns);
}

}  // namespace script_standins
