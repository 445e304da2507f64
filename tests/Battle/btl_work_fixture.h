// The start of a battle test: a fresh guest memory with the engine stand-ins, traps logged and
// gone on from, and a zeroed battle work at `work` with its unit-id counter at 1.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_work.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"

inline void btl_fresh_battle_work(GuestAddress work) {
  ASSERT_EQ(qz_guest_init(), 0);
  engine_standin::install();
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  qzpc_trap_configure();
  std::memset(qz_g2h(work), 0, sizeof(BtlWork));
  qz_guest_write32(kBtlWorkPointer, work);
  const uint64_t one = 1;
  std::memcpy(qz_g2h(kBtlUidCounter), &one, 8);
}
