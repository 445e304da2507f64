// Engine core tests: guest memory, a small guest arena of the test's own behind the engine's
// memory words, and the engine modules opened at fixed data offsets in the engine's global record.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/kernel_internal.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_plugin.h"
#include "sg/sg_resources.h"
#include "sg/sg_stream.h"
#include "sg_test_arena.h"

namespace sgtest {

inline SgError take_error() {
  SgError e{};
  qzsg_SgErrorGet(&e);
  return e;
}
inline bool error_is(const SgError& e, int32_t plugin, uint32_t code) {
  return e.plugin == plugin && static_cast<uint32_t>(e.code) == code;
}

// The console kernel's semaphores a case makes (the file-system manager makes one at each open),
// deleted when the case ends: the kernel's table holds 64 for the whole process, and the next
// case, or the next repetition, finds it as this case did.
class CaseSemaphores {
 public:
  CaseSemaphores() {
    for (int id = 1; id <= kKtMaxSemas; ++id) before_[id] = kt_semas[id].used != 0;
  }
  ~CaseSemaphores() {
    for (int id = 1; id <= kKtMaxSemas; ++id)
      if (kt_semas[id].used && !before_[id]) func_00503170(id);
  }
  CaseSemaphores(const CaseSemaphores&) = delete;
  CaseSemaphores& operator=(const CaseSemaphores&) = delete;

 private:
  bool before_[kKtMaxSemas + 1] = {};
};

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    // The native bodies at their guest addresses (the guest library's string functions).
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    open_engine_base(false);
    ASSERT_EQ(qz_guest_read32(kSgMemoryOpenWord), 1u);
  }
  void TearDown() override {
    if (streams_open_) qzsg__sgStreamModuleClose(globals(), kStreamOffset, 4);
    if (resources_open_) qzsg__sgResourcesClose(globals(), kResourcesOffset, 40);
    // Whoever opened the registry system, its close resets every registry that got entries: the
    // entries are in the arena, which the next case empties and carves again.
    qzsg__sgPluginRegistryClose();
    qzsg__sgErrorClose(globals(), kErrorOffset, 8);
    qzsg__sgMemoryClose();
  }
  static void* globals() { return qz_g2h(kSgEngineGlobals); }
  void open_streams() {
    ASSERT_NE(qzsg__sgStreamModuleOpen(globals(), kStreamOffset, 4), nullptr);
    streams_open_ = true;
  }
  void open_resources(uint32_t size) {
    qzsg_SgResourcesSetArenaSize(size);
    ASSERT_NE(qzsg__sgResourcesOpen(globals(), kResourcesOffset, 40), nullptr);
    resources_open_ = true;
  }
  void open_registry() {
    ASSERT_EQ(qzsg__sgPluginRegistryOpen(), 1);
  }
  // A guest block of n bytes from the arena (for buffers the engine reads or writes).
  static GuestAddress block(uint32_t n) { return qz_h2g(arena_alloc(n, 0)); }
  // A memory stream over a copy of the bytes (kept in the arena).
  SgStream* read_stream(const std::vector<uint8_t>& bytes) {
    const GuestAddress b = block(static_cast<uint32_t>(bytes.size()) + 1);
    if (!bytes.empty()) std::memcpy(qz_g2h(b), bytes.data(), bytes.size());
    const SgMemory m{b, static_cast<uint32_t>(bytes.size())};
    return static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m));
  }
  bool streams_open_ = false, resources_open_ = false;

 private:
  CaseSemaphores semaphores_;
};

}  // namespace sgtest
