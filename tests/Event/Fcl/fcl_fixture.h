// The facilities' tests over guest memory: the engine's memory words on the test arena, the game
// heap over an arena of its own (tasks), the kernel words cleared and the native bodies bound.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "Kernel/game_heap.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg_test_arena.h"

namespace fcltest {

constexpr GuestAddress kTaskArena = 0x1800000;
constexpr uint32_t kTaskArenaSize = 640 * 1024;

class Guest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    sgtest::open_engine_base(false);
    std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel words: no task lists
    H_Malloc_Init(qz_g2h(kTaskArena), kTaskArenaSize);
  }
  void TearDown() override { sgtest::close_engine_base(false); }
};

}  // namespace fcltest
