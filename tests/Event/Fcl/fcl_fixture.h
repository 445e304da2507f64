// The facilities' tests over guest memory: the engine's memory words on the test arena and the
// native bodies bound.
#pragma once
#include <gtest/gtest.h>

#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg_test_arena.h"

namespace fcltest {

class Guest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    sgtest::open_engine_base(false);
  }
  void TearDown() override { sgtest::close_engine_base(false); }
};

}  // namespace fcltest
