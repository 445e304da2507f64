// The battle effect formation archive: the input is the loaded archive (its end marked
// unreadable), parsed as the file service parses a requested archive; its 60 members are taken
// as the effect formation slots' load takes them (every member handed out lies inside the image)
// and bound to stand-in formation states through the load packet's update, then released.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_work.h"
#include "Kernel/h_cdvd.h"
#include "platform/runtime/guest_memory.h"

namespace {
constexpr GuestAddress kRequest = 0x1300000;   // the request record
constexpr GuestAddress kWork = 0x1301000;      // the battle work
constexpr GuestAddress kStates = 0x1310000;    // 60 stand-in formation states
constexpr GuestAddress kImageEnd = 0x1800000;  // the archive ends here, guard bytes behind it
constexpr size_t kGuard = 0x10000;
constexpr size_t kMaxImage = 0x400000;

GuestAddress image_lo, image_hi;
int states;

// Stand-in formation calls: a state is a fresh record; binding checks the member lies in the image.
BtlEffectCalls stand_ins() {
  BtlEffectCalls c = btlEffectDefaultCalls();
  c.alloc_state = [](uint16_t) -> GuestAddress {
    if (states >= kBtlEffectFormationSlots) abort();
    return kStates + 0x640u * static_cast<uint32_t>(states++);
  };
  c.set_slot = [](GuestAddress, GuestAddress member) {
    if (member < image_lo || member > image_hi) abort();
  };
  c.release_state = [](GuestAddress) { --states; };
  return c;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = qz_guest_init() == 0;
  if (!ready) abort();
  static const BtlEffectCalls calls = stand_ins();
  btlEffectUseCalls(&calls);
  if (size > kMaxImage) return 0;
  auto* image = static_cast<uint8_t*>(qz_g2h(kImageEnd)) - size;
  std::memcpy(image, data, size);
  FUZZ_POISON(qz_g2h(kImageEnd), kGuard);
  image_lo = qz_h2g(image);
  image_hi = kImageEnd;

  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  auto* r = qz_guest_ptr<HCdvdRequest>(kRequest);
  std::memset(r, 0, sizeof *r);
  std::strcpy(r->name, "VOL:\\SND_BENC\\BTLEFF.BIN");
  r->archive = 1;
  r->data = image_lo;
  r->size = r->size2 = static_cast<uint32_t>(size);
  H_Cdvd_ParseArchive(&r->caller_buffer);
  r->state = kCdvdDone;

  GuestAddress members[kBtlEffectFormationSlots];
  const int found = btl_effect_archive_members(kRequest, members);
  int counted = 0;
  for (int n = 0; n < kBtlEffectFormationSlots; ++n) {
    if (!members[n]) continue;
    ++counted;
    uint32_t bytes = 0;
    if (!H_Cdvd_ArchiveGetFile(r, n, &bytes)) abort();
    if (members[n] < image_lo || uint64_t{members[n]} + bytes > image_hi) abort();
  }
  if (counted != found) abort();

  // The load packet's update over the loaded archive, then the release of the slots.
  auto* w = qz_guest_ptr<BtlWork>(kWork);
  std::memset(w, 0, sizeof *w);
  w->effectArchive = kRequest;
  qz_guest_write32(kBtlWorkPointer, kWork);
  states = 0;
  if (btlEffectUpdateLoadPacket(nullptr) != 1 || states != found) abort();
  for (int n = 0; n < kBtlEffectFormationSlots; ++n)
    if ((w->formationSlots[n] != 0) != (members[n] != 0)) abort();
  w->effectArchive = 0;  // the request is the harness's own, not the file service's
  btlEffectReleaseFormationSlots();
  if (states != 0 || (w->flags & kBtlFlagEffectSlotsLoaded)) abort();
  qz_guest_write32(kBtlWorkPointer, 0);
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));

  FUZZ_UNPOISON(qz_g2h(kImageEnd), kGuard);
  return 0;
}
