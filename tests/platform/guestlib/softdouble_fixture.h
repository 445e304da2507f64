// Guest memory exists, and the soft doubles' NaN record holds zeros (restored after each test).
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "platform/guestlib/softdouble.h"
#include "platform/runtime/guest_memory.h"

class SoftDoubleGuest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memcpy(saved_, qz_g2h(kDpNanRecord), sizeof saved_);
    std::memset(qz_g2h(kDpNanRecord), 0, sizeof saved_);
  }
  void TearDown() override { std::memcpy(qz_g2h(kDpNanRecord), saved_, sizeof saved_); }

 private:
  unsigned char saved_[sizeof(DpRecord)];
};
