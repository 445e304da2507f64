// Message files as the game opens them: the input is a .bmd image between two fenced guard areas,
// entered in the file cache as a loaded file, and opened by the message window
// (nmMesWindowOpenCurrent), which binds it with the size of the loaded file holding it. A refused
// image must leave every byte as it was and give no handle; a bound one must keep the guards,
// and every page, option and speaker name of it must end inside it. A second handle over the same
// image changes nothing, and every handle is given back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "../message_image_check.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Text/itfMesMng.h"
#include "Text/itf_mes_bmd.h"
#include "Text/text.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kArea = 0x01C00000;
constexpr uint32_t kGuard = 64;
constexpr GuestAddress kHeap = 0x01B00000;
constexpr uint32_t kHeapSize = 0x80000;
constexpr GuestAddress kOwner = 0x01BF0000;  // the request's file part that owns the cache entry

bool set_up() {
  if (!fuzz::guest_library()) return false;
  std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel's words, its task lists among them
  std::memset(qz_g2h(kMesLiveHandles), 0, 0x20 + kMesHandleCount * sizeof(MesHandleEntry));
  H_Malloc_Init(qz_g2h(kHeap), kHeapSize);
  itfMesMngSetup();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = set_up();
  if (!ready || size > (1u << 20)) return 0;
  uint8_t* area = static_cast<uint8_t*>(qz_g2h(kArea));
  std::memset(area, 0xA5, size + 2 * kGuard);
  if (size) std::memcpy(area + kGuard, data, size);
  const GuestAddress image = kArea + kGuard;
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  H_Cdvd_CacheAdd(kOwner, qz_g2h(image), static_cast<uint32_t>(size), "VOL:\\EVENT\\FUZZ.BMD");

  nmMesWindowInitCurrent();
  const int32_t opened = nmMesWindowOpenCurrent(qz_g2h(image));
  const int32_t handle = qz_guest_ptr<NmMesWindowState>(nmMesWindowGetCurrent())->handle;
  for (uint32_t i = 0; i < kGuard; ++i)
    if (area[i] != 0xA5 || area[kGuard + size + i] != 0xA5) abort();
  if (!opened) {
    if (handle != -1 || (size && std::memcmp(area + kGuard, data, size) != 0)) abort();
  } else {
    const GuestAddress end = image + static_cast<GuestAddress>(size);
    fuzz::check_message_image_inside(image, end);
    // A second handle over the bound image leaves it as it is.
    const std::string once(static_cast<const char*>(qz_g2h(image)), size);
    const int32_t second = itfMesMngInitialize(qz_g2h(image), static_cast<uint32_t>(size));
    if (second < 0 || std::memcmp(qz_g2h(image), once.data(), size) != 0) abort();
    itfMesMngDestroyHandle(second);
    itfMesMngDestroyHandle(handle);
  }
  if (qz_guest_read32(kMesLiveHandles) != 0) abort();
  H_Cdvd_CacheRemove(kOwner);
  return 0;
}
