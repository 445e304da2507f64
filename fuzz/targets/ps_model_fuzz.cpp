// The Semblan model table ("facility/ps_model.bin"): load any bytes through a file stand-in,
// then look up every record the table says it has and some it does not.
#include <cstring>

#include "../fuzz_target.h"
#include "Kernel/h_cdvd.h"
#include "Main/dat.h"
#include "platform/runtime/guest_fence.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

constexpr GuestAddress kRequest = 0x1E00000;
constexpr GuestAddress kFile = 0x1E01000;
constexpr GuestAddress kArena = 0x1C00000;
constexpr GuestAddress kMallocFn = 0x1F02300;
constexpr uint32_t kMaxInput = 0xF0000;

// Blocks carved upwards, 16-byte aligned; in fuzz builds the rounding between blocks and the
// uncarved rest are fenced.
constexpr uint32_t kArenaSize = 0x200000;
GuestAddress arena_next = kArena;
void* arena_malloc(uint32_t size, uint32_t) {
  if (size > kArenaSize || arena_next + size > kArena + kArenaSize) return nullptr;
  void* p = qz_g2h(arena_next);
  arena_next += (size + 15) & ~15u;
  qz_fence_unpoison(p, size);
  return p;
}

uint32_t input_size = 0;
HCdvdRequest* request(const char*, int32_t) {
  auto* r = qz_guest_ptr<HCdvdRequest>(kRequest);
  std::memset(r, 0, sizeof *r);
  r->state = kCdvdDone;
  r->data = kFile;
  r->size = input_size;
  return r;
}
void read_sync(HCdvdRequest*) {}
int32_t destroy(HCdvdRequest*) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  static bool once = [] {
    qz_fn_register_sig(kMallocFn, reinterpret_cast<const void*>(&arena_malloc), "pii");
    qz_guest_write32(kSgMallocWord, kMallocFn);
    return true;
  }();
  (void)once;
  if (size > kMaxInput) size = kMaxInput;
  input_size = static_cast<uint32_t>(size);
  std::memcpy(qz_g2h(kFile), data, size);
  DatOutsideCalls calls{};
  calls.file_request = request;
  calls.file_read_sync = read_sync;
  calls.file_destroy = destroy;
  datUseOutsideCalls(&calls);
  arena_next = kArena;
  qz_fence_poison(qz_g2h(kArena), kArenaSize);
  qz_guest_write32(kDatPsModelTableWord, 0);
  datPsModelLoadTable();
  float sink = 0, colour[4], rotation[4];
  uint8_t record[32];
  for (int32_t set = 0; set < 3; ++set)
    for (int32_t index : {0, 1, 2, 255, 65535}) {
      sink += datPsModelGetScale(set, index) + datPsModelGetOffsetX(set, index);
      datPsModelGetAmbientColor(set, index, colour);
      datPsModelGetLightRotation(set, index, rotation);
      datPsModelGetRecord(set, index, record);
      sink += colour[0] + rotation[0] + record[0];
    }
  datUseOutsideCalls(nullptr);
  return sink == 12345.0f ? 0 : 0;
}
