// Message members that the battle result copies into engine blocks and opens in the message
// window: the input is one message member, laid three times into the result's level archive (the
// two result message files and the growth message), which is loaded against a fence and parsed as
// the file service does. The result's own update copies each member into an engine block of the
// game's memory functions (fenced around it in fuzz builds), and each copy is opened as the result
// and the growth sequence open theirs (nmMesWindowOpenCurrent over brRes002345d0 and
// brRes002347e0), with no size but the copy itself. A refused copy must stay the member it was and
// get no handle; a bound one must keep every text inside its block; no open may change a byte of
// another block nor any block's header (the other copies, a guard block), and the shutdown gives
// every block back.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../fuzz_target.h"
#include "../message_image_check.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Result/br_res.h"
#include "Text/itfMesMng.h"
#include "Text/itf_mes_bmd.h"
#include "Text/text.h"
#include "pak_builder.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_fence.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_memory.h"

namespace {

constexpr GuestAddress kRequest = 0x1EC0000;
constexpr GuestAddress kWork = 0x1EC0400;
constexpr GuestAddress kHeap = 0x1EC1000;  // the game heap, above the guest library's heap
constexpr uint32_t kHeapSize = 0x7F000;
constexpr GuestAddress kImageEnd = 0x1FF0000;  // the archive ends here, fenced bytes behind it
constexpr size_t kGuard = 0x10000;
constexpr size_t kMaxMember = 0x20000;
constexpr uint32_t kGuardBlockBytes = 0x400;
constexpr int kCopies = 3;  // the two result message files, then the growth message
constexpr GuestAddress kBlockHead = 32;  // an engine block's raw header and back-pointer lie within this

HCdvdRequest* request(const char* path, int32_t mode) {
  if (mode != 1 || std::strcmp(path, "battle/result/br_level.bin") != 0) abort();
  return qz_guest_ptr<HCdvdRequest>(kRequest);
}
int32_t loaded(HCdvdRequest*) { return 1; }
int32_t drop(HCdvdRequest*) { return 1; }
uint32_t scenario() { return 0; }
int32_t no_flag(int32_t) { return 0; }
// The archive holds no icon members, and no other content is requested.
BpTexSet* no_set(const void*, uint32_t) { abort(); }
void no_set_destroy(BpTexSet*) { abort(); }
void* no_raster(const void*, uint32_t) { abort(); }
int no_raster_destroy(void*) { abort(); }
const BrResServices kServices = {request, loaded,  H_Cdvd_ArchiveGetFile, drop,      scenario,
                                 no_flag, no_set, no_set_destroy,        no_raster, no_raster_destroy};

bool set_up() {
  if (!fuzz::guest_library()) return false;
  qzpc_apply_patches();
  std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel's words, its task lists among them
  H_Malloc_Init(qz_g2h(kHeap), kHeapSize);
  H_ChkMem_InstallSgMemoryFunctions();
  std::memset(qz_g2h(kMesLiveHandles), 0, 0x20 + kMesHandleCount * sizeof(MesHandleEntry));
  itfMesMngSetup();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  if (!ready || size > kMaxMember) return 0;
  const std::string member(reinterpret_cast<const char*>(data), size);
  PakBuilder pak;
  for (const char* name : {"br_mes0.bmd", "br_mes1.bmd", "br_growth.bmd"}) pak.member(name, member);
  const std::string archive = pak.build();
  const auto archive_size = static_cast<uint32_t>(archive.size());
  const GuestAddress image = kImageEnd - archive_size;
  FUZZ_UNPOISON(qz_g2h(image), archive_size);
  std::memcpy(qz_g2h(image), archive.data(), archive_size);
  FUZZ_POISON(qz_g2h(kImageEnd), kGuard);

  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  auto* r = qz_guest_ptr<HCdvdRequest>(kRequest);
  std::memset(r, 0, sizeof *r);
  std::strcpy(r->name, "VOL:\\BATTLE\\RESULT\\BR_LEVEL.BIN");
  r->archive = 1;
  r->data = image;
  r->size = r->size2 = archive_size;
  H_Cdvd_ParseArchive(&r->caller_buffer);
  const uint32_t engine_bytes = qz_guest_read32(kSgByteTotal);

  brResUseServices(&kServices);
  auto* work = qz_guest_ptr<BrResWork>(kWork);
  std::memset(work, 0xCD, sizeof *work);
  brResInit(work);
  brResRequestLevelArchive();
  brResUpdate();
  if (!(work->contentFlags & kBrResLevelBuilt) || !(work->contentFlags & kBrResGrowthMessage)) abort();
  void* copies[kCopies] = {brRes002345d0(0), brRes002345d0(1),
                           brRes002347e0() ? qz_g2h(brRes002347e0()) : nullptr};
  for (void* c : copies)
    if (!c || H_ChkMem_SgBlockBytes(c) != size || std::memcmp(c, data, size) != 0) abort();
  auto* guard = static_cast<uint8_t*>(sg_malloc(kGuardBlockBytes, 0));
  if (!guard) abort();
  std::memset(guard, 0x5A, kGuardBlockBytes);
  // The span of the four blocks with their headers, read by words past the fences of fuzz builds
  // (the engine's own memory functions are the only ones that allocate from it meanwhile: the
  // message manager's objects come from the game heap).
  GuestAddress lo = qz_h2g(guard), hi = qz_h2g(guard) + kGuardBlockBytes;
  for (void* c : copies) {
    lo = std::min(lo, qz_h2g(c));
    hi = std::max(hi, qz_h2g(c) + static_cast<GuestAddress>(size));
  }
  lo = (lo - kBlockHead) & ~15u;
  hi = (hi + 15u) & ~15u;
  auto span_words = [&] {
    std::vector<uint32_t> w((hi - lo) / 4);
    for (size_t k = 0; k < w.size(); ++k) w[k] = qz_fence_read32(qz_g2h(lo + 4 * static_cast<GuestAddress>(k)));
    return w;
  };

  for (int i = 0; i < kCopies; ++i) {
    const std::vector<uint32_t> before = span_words();
    nmMesWindowInitCurrent();
    const int32_t opened = nmMesWindowOpenCurrent(copies[i]);
    const int32_t handle = qz_guest_ptr<NmMesWindowState>(nmMesWindowGetCurrent())->handle;
    const GuestAddress copy = qz_h2g(copies[i]);
    if (!opened) {
      if (handle != -1 || std::memcmp(copies[i], data, size) != 0) abort();
    } else {
      fuzz::check_message_image_inside(copy, copy + static_cast<GuestAddress>(size));
      itfMesMngDestroyHandle(handle);
    }
    // Nothing outside the opened copy changed: the other copies, every header and slack, the guard.
    const std::vector<uint32_t> after = span_words();
    for (size_t k = 0; k < after.size(); ++k) {
      const GuestAddress at = lo + 4 * static_cast<GuestAddress>(k);
      if (after[k] != before[k] && (at + 4 <= copy || at >= copy + size)) abort();
    }
    for (void* c : copies)
      if (H_ChkMem_SgBlockBytes(c) != size) abort();
  }
  if (qz_guest_read32(kMesLiveHandles) != 0) abort();

  sg_free(guard);
  brResShutdown();
  if (brResGetWork() || qz_guest_read32(kSgByteTotal) != engine_bytes) abort();
  brResUseServices(nullptr);
  H_Cdvd_CacheRemove(qz_h2g(&r->caller_buffer));
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  FUZZ_UNPOISON(qz_g2h(kImageEnd), kGuard);
  return 0;
}
