// Guest state for task-system tests: guest memory, the kernel words cleared, the game heap over a
// test arena, and one logging update and destroy function registered at test guest addresses.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"

namespace task_test {

constexpr GuestAddress kArena = 0x1800000;
constexpr uint32_t kArenaSize = 640 * 1024;
constexpr GuestAddress kUpdateFn = 0x1F00000;
constexpr GuestAddress kDestroyFn = 0x1F00010;

// What each update and destroy did, in order: "name" for an update, "~name" for a destroy.
inline std::vector<std::string>& log() {
  static std::vector<std::string> l;
  return l;
}
// Per-task behaviour of the update (by task address); without one the update returns 0.
inline std::map<KwlnTask*, std::function<GuestAddress(KwlnTask*)>>& behaviour() {
  static std::map<KwlnTask*, std::function<GuestAddress(KwlnTask*)>> b;
  return b;
}

inline GuestAddress logging_update(KwlnTask* t) {
  log().push_back(t->name);
  auto it = behaviour().find(t);
  return it == behaviour().end() ? 0 : it->second(t);
}
inline void logging_destroy(KwlnTask* t) {
  log().push_back(std::string("~") + t->name);
  behaviour().erase(t);
}

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    H_Malloc_Init(qz_g2h(kArena), kArenaSize);
    qz_fn_register_sig(kUpdateFn, reinterpret_cast<const void*>(&logging_update), "ip");
    qz_fn_register_sig(kDestroyFn, reinterpret_cast<const void*>(&logging_destroy), "vp");
    qz_dt_ticks = 1;
    log().clear();
    behaviour().clear();
  }

  static KwlnTask* make(const char* name, uint32_t priority, KwlnTask* parent = nullptr) {
    return kwlnTaskCreate(parent, name, priority, logging_update, logging_destroy, nullptr);
  }
  static KwlnTask* make_ex(const char* name, uint32_t priority, int32_t start, int32_t destroy) {
    return kwlnTaskInitEx(name, priority, start, destroy, logging_update, logging_destroy, nullptr);
  }
  // One tick update's pass; returns what it logged.
  static std::vector<std::string> pass() {
    log().clear();
    kwlnTaskMain();
    return log();
  }
  static std::vector<std::string> running_names() {
    std::vector<std::string> names;
    for (GuestAddress a = kwln::word(kwln::kRunningHead); a; a = qz_guest_ptr<KwlnTask>(a)->next)
      names.push_back(qz_guest_ptr<KwlnTask>(a)->name);
    return names;
  }
};

using Names = std::vector<std::string>;

}  // namespace task_test
