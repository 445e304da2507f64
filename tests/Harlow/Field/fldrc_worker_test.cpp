// Field resource records over the asynchronous file worker itself: the world reads queued by the
// chunk scan run on the worker thread while the game thread waits at frame boundaries, and each
// result is taken once, whether it finished before one poll or between two. The worker's world
// reader is a stand-in that reads the chunk body's key from the stream it was handed. Each
// scenario runs in a fresh process (the worker thread lives for the whole run).
#include <gtest/gtest.h>

#include <cstring>

#include "Harlow/Field/field.h"
#include "Harlow/Field/q_fldrc.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "chunk_builder.h"
#include "fresh_process.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/trap.h"
#include "sg/sg_stream.h"
#include "sg/sg_world.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kArchiveMarker = 0x3F80000;
GuestAddress sWorlds[3];
int sReaderThread = -1, sWorldReads = 0;

void* world_read(void* stream) {
  sReaderThread = func_00503050();
  ++sWorldReads;
  uint32_t key = 0;
  if (qzsg_SgStreamRead(stream, &key, 4) != 4 || key >= 3) return nullptr;
  return qz_g2h(sWorlds[key]);
}

void start() {
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  qzpc_trap_configure();
  CHILD_CHECK(qz_guest_init() == 0);
  sgtest::open_engine_base(true);
  static HsfdAsyncServices services;
  services = HsfdAsyncServices{};
  services.world_read = world_read;
  services.image_set_path = [](const char* p) { return p; };
  hsfdAsyncUseServices(&services);
  hsfdAsyncInit();
  static FldRcCalls calls;
  calls = fldrc_calls();
  calls.world_prepare = [](GuestAddress, GuestAddress) {};
  calls.world_destroy = [](GuestAddress w) { sgtest::arena_free(qz_g2h(w)); };
  FldRc_UseCalls(&calls);
  for (GuestAddress& w : sWorlds) {
    w = qz_h2g(sgtest::arena_alloc(sizeof(SgpWorld), 0));
    std::memset(qz_g2h(w), 0, sizeof(SgpWorld));
    qz_guest_ptr<SgpWorld>(w)->type = 7;
  }
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  qz_guest_write32(kFldFpcRequest, kArchiveMarker);
  ChunkBuilder b;
  b.chunk(11, std::vector<uint8_t>{0, 0, 0, 0}).chunk(11, std::vector<uint8_t>{1, 0, 0, 0});
  const std::vector<uint8_t> file = b.build();
  void* bytes = sgtest::arena_alloc(static_cast<uint32_t>(file.size()), 0);
  std::memcpy(bytes, file.data(), file.size());
  char name[256];
  CHILD_CHECK(H_Cdvd_MakeRequestName("field/pack/f010_001.rws", name));
  H_Cdvd_CacheAdd(kArchiveMarker, bytes, static_cast<uint32_t>(file.size()), name);
}

// One game frame: the queue step, then the wait in which the worker gets the processor.
void frame() {
  hsfdAsyncStepQueue();
  qzpc_wait_frame_boundary();
}

void run(void (*body)()) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        body();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

void WorldsAreReadOnTheWorkerAndTakenOnce() {
  start();
  const GuestAddress a = FldRc_CreateResourceFromPath("field/pack/f010_001.rws");
  CHILD_CHECK(a != 0);
  FldRc_QueuePackChunks(a);
  const FldRcPayload* p = qz_guest_ptr<FldRcPayload>(fldrc_at(a)->payload);
  CHILD_CHECK(p->worldReaderCount == 2);
  // Polled every frame: the first read is taken on the poll after the worker finished it.
  CHILD_CHECK(FldRc_PollPayloadReaders(a) == 0 && sWorldReads == 0);
  int frames = 0;
  while (!FldRc_PollPayloadReaders(a)) {
    CHILD_CHECK(++frames < 20);
    frame();
  }
  CHILD_CHECK(sWorldReads == 2);
  CHILD_CHECK(sReaderThread == sSfdThreadIds);
  const FldRc* rc = fldrc_at(a);
  CHILD_CHECK(rc->secondary == sWorlds[0] && rc->primary == sWorlds[1]);
  CHILD_CHECK(p->worldReaders[0] == 0 && p->worldReaders[1] == 0);
  CHILD_CHECK(sSfdQueueEntries.next == 0);  // both records taken and freed
  CHILD_CHECK(FldRc_PollPayloadReaders(a) == 1);
  FldRc_Destroy(qz_g2h(a));
  _exit(0);
}
TEST(FldRcWorker, WorldsAreReadOnTheWorkerAndTakenOnce) { run(WorldsAreReadOnTheWorkerAndTakenOnce); }

void ReadsThatFinishBetweenTwoPollsAreTakenTogether() {
  start();
  const GuestAddress a = FldRc_CreateResourceFromPath("field/pack/f010_001.rws");
  FldRc_QueuePackChunks(a);
  // No poll while the worker reads both worlds over several frames.
  for (int i = 0; i < 8; ++i) frame();
  CHILD_CHECK(sWorldReads == 2);
  CHILD_CHECK(FldRc_PollPayloadReaders(a) == 1);
  const FldRc* rc = fldrc_at(a);
  CHILD_CHECK(rc->secondary == sWorlds[0] && rc->primary == sWorlds[1]);
  CHILD_CHECK((rc->flags & kFldRcFlagHasWorld) != 0);
  CHILD_CHECK(sSfdQueueEntries.next == 0);
  for (const SfdAsyncEntry& e : sSfdEntries) CHILD_CHECK(e.used == 0);
  FldRc_Destroy(qz_g2h(a));
  _exit(0);
}
TEST(FldRcWorker, ReadsThatFinishBetweenTwoPollsAreTakenTogether) { run(ReadsThatFinishBetweenTwoPollsAreTakenTogether); }

}  // namespace
