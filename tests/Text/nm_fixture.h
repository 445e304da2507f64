// Lists, menus and sequences over guest memory: the engine's memory words on the test arena, the
// native bodies bound, and a few helpers to read lists back.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Kernel/Kwln/kwln_task.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg_test_arena.h"

namespace nmtest {

class Guest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    sgtest::open_engine_base(false);
    live_at_start = sgtest::arena().live;
  }
  void TearDown() override { sgtest::close_engine_base(false); }
  static uint32_t live() { return sgtest::arena().live; }
  uint32_t live_at_start = 0;
};

inline uint32_t rd(GuestAddress a) { return qz_guest_read32(a); }
inline GuestAddress guest_fn(const void* fn, const char* sig) { return qz_fn_h2g_sig(fn, sig); }
// Node ids from head to tail.
inline std::vector<uint32_t> ids(GuestAddress context) {
  std::vector<uint32_t> out;
  for (GuestAddress n = rd(context + kNmListHead); n && out.size() < 1000; n = rd(n + kNmNodeNext))
    out.push_back(rd(n + kNmNodeId));
  return out;
}
inline uint16_t count(GuestAddress context) { return *qz_guest_ptr<uint16_t>(context + kNmListCount); }
// A guest string in a scratch area.
inline GuestAddress guest_text(const char* s, GuestAddress at = 0x01C80000) {
  std::strcpy(qz_guest_ptr<char>(at), s);
  return at;
}

}  // namespace nmtest
