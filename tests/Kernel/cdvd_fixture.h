// Guest state for the file service's tests: guest memory with the guest library's heap, the
// game's engine memory functions in the engine's words, an empty request queue and file cache,
// and trap calls that continue (the game printf asks the input layer whether a script runs).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "middleware_files.h"
#include "platform/disc/middleware_fs.h"
#include "platform/sound/adxf.h"
#include "platform/sound/adxstm.h"
#include "platform/sound/cvfs.h"
#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"

namespace cdvd_test {

constexpr GuestAddress kReentRecord = 0x1FA3000;

inline void traps_continue(bool on) {
  if (on) setenv("QZPC_TRAP_CONTINUE", "1", 1);
  else unsetenv("QZPC_TRAP_CONTINUE");
  qzpc_trap_configure();
}

// The guest library's reentrancy record and its heap, once guest memory is there: false when the
// heap cannot be set up.
inline bool set_up_guest_library() {
  if (qz_guest_read32(kGuestReentWord) != kReentRecord) {
    std::memset(qz_g2h(kReentRecord), 0, sizeof(GuestReent));
    qz_guest_write32(kGuestReentWord, kReentRecord);
  }
  GuestAddress start, end;
  return !(qzpc_heap_guest_span(&start, &end) != 0 && qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) != 0);
}

// Returns false when guest memory cannot be had.
inline bool set_up_memory() {
  traps_continue(true);
  if (qz_guest_init() != 0) return false;
  if (!set_up_guest_library()) return false;
  H_ChkMem_InstallSgMemoryFunctions();
  return true;
}

// The queue and the cache as H_Cdvd_Init leaves them, without the disc calls.
inline void clear_service() {
  std::memset(qz_g2h(kCdvdListHead), 0, sizeof(HCdvdRequest));
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
}

// The service started on the mounted disc with the middleware's file reads beneath it, as the
// boot leaves them (H_Cdvd_Init mounts the selected disc).
inline void start_service() {
  clear_service();
  H_Cdvd_Init();
  start_middleware_files();
}

// Fails the device read in flight under a request's file handle: the disc's read window reports
// an error. The stream controller counts it; more errors in a row than its retry limit (0 here:
// the second) end the handle's read in error.
inline void fail_device_read(const HCdvdRequest* r) {
  if (!r->handle) return;
  const AdxStm* s = qz_guest_ptr<AdxStm>(qz_guest_ptr<AdxfFile>(r->handle)->stm);
  if (!s->reading || !s->file) return;
  qz_guest_ptr<AdxfHandle>(qz_guest_ptr<CvfsFile>(s->file)->handle)->state = kAdxfError;
}

inline HCdvdRequest* head() { return qz_guest_ptr<HCdvdRequest>(kCdvdListHead); }
inline HCdvdRequest* at(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
inline HCdvdCacheEntry* cache(int i) {
  return qz_guest_ptr<HCdvdCacheEntry>(kCdvdCache + static_cast<GuestAddress>(i) * sizeof(HCdvdCacheEntry));
}

// The request names of the queue in order; checks the back links on the way.
inline std::vector<std::string> queue() {
  std::vector<std::string> names;
  GuestAddress prev = kCdvdListHead;
  for (HCdvdRequest* r = at(head()->next); r; r = at(r->next)) {
    EXPECT_EQ(r->prev, prev) << r->name;
    names.push_back(r->name);
    prev = qz_h2g(r);
  }
  return names;
}

inline int cache_in_use() {
  int n = 0;
  for (int i = 0; i < kCdvdCacheEntries; ++i) n += cache(i)->in_use != 0;
  return n;
}

// A copy of `bytes` in a fresh engine block at a 64-byte-aligned guest address, followed by 256
// zero bytes (as the request service leaves a loaded archive).
inline uint8_t* guest_copy(const std::string& bytes) {
  auto* block = static_cast<uint8_t*>(kwln::sg_malloc(static_cast<uint32_t>(bytes.size()) + 320, kCdvdAllocHint));
  if (!block) return nullptr;
  const GuestAddress data = (qz_h2g(block) + 63u) & ~63u;
  auto* p = qz_guest_ptr<uint8_t>(data);
  std::memcpy(p, bytes.data(), bytes.size());
  std::memset(p + bytes.size(), 0, 256);
  return p;
}

class CdvdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(set_up_memory());
    clear_service();
  }
  void TearDown() override {
    clear_service();
    traps_continue(false);
  }
};

}  // namespace cdvd_test
