// Field world files: the input is a world file in the file cache, as the loaded .fpc leaves it.
// The record's chunk scan queues its world and clump reads; a stand-in worker runs the engine's
// clump reader at once on each stream (worlds give none), then the placement over the clumps'
// frame user data, the object frame search, the finish with stand-in models and effect trees,
// and the destroy. Nothing the record made may stay allocated. The object modules (the texture
// dictionaries' among them) and the user-data plug-in are opened over the test arena for each
// input and closed after it.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_fldrc.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_clump.h"
#include "sg/sg_memory.h"
#include "sg/sg_userdata.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {

constexpr GuestAddress kArchiveMarker = 0x3F80000;
constexpr int kMaxReads = 64;
struct Read {
  void* stream;
  int32_t kind;
};
Read sReads[kMaxReads];
int sReadCount;
int sLiveDoubles;

// Clumps still in use in the clump free list.
int used_clumps() {
  static int n;
  n = 0;
  void (*cb)(void*, void*) = [](void*, void*) { ++n; };
  qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(qz_guest_read32(kSgEngineGlobals + kClumpOffset + 4)),
                            fn(cb, "vpp"), nullptr);
  return n;
}

GuestAddress double_block() {
  ++sLiveDoubles;
  return qz_h2g(arena_alloc(16, 0));
}
void free_double(GuestAddress a) {
  --sLiveDoubles;
  arena_free(qz_g2h(a));
}

const FldRcCalls kCalls = {
    [](int32_t kind, void* stream, const char*, int32_t) -> GuestAddress {
      if (sReadCount >= kMaxReads) abort();  // the record's reader slots are capped below this
      sReads[sReadCount] = Read{stream, kind};
      return static_cast<GuestAddress>(0x100 + 16 * sReadCount++);
    },
    [](GuestAddress record, int32_t* done, uint32_t* stream) -> GuestAddress {
      Read& r = sReads[(record - 0x100) / 16];
      *done = 1;
      if (!r.stream) abort();  // taken twice
      *stream = qz_h2g(r.stream);
      void* s = r.stream;
      r.stream = nullptr;
      return r.kind == kHsfdAsyncReadClump ? qz_h2g(qzsg_SgpClumpStreamRead(s)) : 0;
    },
    [](GuestAddress, GuestAddress) {},
    [](GuestAddress) { abort(); },  // no world is ever read here
    [](uint16_t, int16_t, const char*) { return double_block(); },
    [](uint16_t, int16_t, GuestAddress, uint32_t) { return double_block(); },
    [](GuestAddress) { return 1; },
    [](GuestAddress, GuestAddress, int32_t) {},
    free_double,
    [](GuestAddress) { return double_block(); },
    [](GuestAddress, const float*) {},
    free_double,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClumpFuzzEngine engine(size, qzsg_func_003bd160);  // with the user-data plug-in on frames and materials
  if (!engine.globals) return 0;
  // The texture dictionaries a world file's dictionary chunks are read into, opened as the game's
  // start-up opens them.
  if (!open_texture_objects()) abort();
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  qz_guest_write32(kFldFpcRequest, kArchiveMarker);
  sReadCount = 0;
  sLiveDoubles = 0;
  FldRc_UseCalls(&kCalls);

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!input) abort();
  if (size) std::memcpy(input, data, size);
  char name[256];
  if (!H_Cdvd_MakeRequestName("field/pack/f001_001.rws", name)) abort();
  H_Cdvd_CacheAdd(kArchiveMarker, input, static_cast<uint32_t>(size), name);
  const GuestAddress rc = FldRc_CreateResourceFromPath("field/pack/f001_001.rws");
  if (rc) {
    FldRc_QueuePackChunks(rc);
    if (FldRc_PollPayloadReaders(rc) != 1) abort();  // every read is done at its first take
    FldRc_CreateObjectModels(rc);
    int32_t collision = 0;
    FldRc_FindObjectFrame(rc, 1, &collision);
    if (FldRc_FinishModelLoad(rc) != 1) abort();
    FldRc_Destroy(qz_g2h(rc));
  }
  if (sLiveDoubles != 0 || used_clumps() != 0) abort();

  FldRc_UseCalls(nullptr);
  qz_guest_write32(kFldFpcRequest, 0);
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  close_texture_objects();
  engine.finish(false);
  return 0;
}
