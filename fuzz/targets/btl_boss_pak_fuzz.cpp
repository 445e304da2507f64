// The boss pack as the boss load packet takes it: the input's first byte picks one of the 22 boss
// encounters, the rest is the loaded archive (its end marked unreadable), parsed as the file
// service parses a requested archive. The load packet's update binds the encounter's formation
// members to stand-in states (each member handed out is 0 or lies inside the image), every member
// index a boss rule uses is fetched (each inside the image), and the battle's release frees every
// state and drops the request.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_res.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_work.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Data/datUnit.h"
#include "platform/runtime/guest_memory.h"

namespace {
constexpr GuestAddress kRequest = 0x1300000;   // the request record
constexpr GuestAddress kWork = 0x1301000;      // the battle work
constexpr GuestAddress kGenus = 0x1302000;     // the enemy genus naming the encounter
constexpr GuestAddress kStates = 0x1310000;    // stand-in formation states
constexpr GuestAddress kImageEnd = 0x1800000;  // the archive ends here, guard bytes behind it
constexpr size_t kGuard = 0x10000;
constexpr size_t kMaxImage = 0x400000;
constexpr int kMaxStates = 4;

GuestAddress image_lo, image_hi;
int states, destroyed;

bool inside(GuestAddress a) { return a >= image_lo && a <= image_hi; }

BtlBossResCalls stand_ins() {
  BtlBossResCalls c = btlBossResDefaultCalls();
  c.request = [](const char*, int32_t) { return qz_guest_ptr<HCdvdRequest>(kRequest); };
  c.loaded = [](HCdvdRequest*) { return int32_t{1}; };
  c.destroy = [](HCdvdRequest*) {
    ++destroyed;
    return int32_t{0};
  };
  c.alloc_state = [](uint16_t) -> GuestAddress {
    if (states >= kMaxStates) abort();
    return kStates + 0x640u * static_cast<uint32_t>(states++);
  };
  c.set_slot = [](GuestAddress, GuestAddress member) {
    if (member != 0 && !inside(member)) abort();
  };
  c.release_state = [](GuestAddress s) {
    if (s < kStates || s >= kStates + 0x640u * kMaxStates) abort();
    --states;
  };
  c.strength_alive = [] { return int32_t{0}; };
  return c;
}

uint16_t encounter_of(uint8_t pick) {
  const int n = pick % 22;
  return n == 21 ? kBtlBoss1C8 : static_cast<uint16_t>(kBtlBossFirst + n);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = qz_guest_init() == 0;
  if (!ready) abort();
  static const BtlBossResCalls calls = stand_ins();
  btlBossResUseCalls(&calls);
  if (size < 1 || size - 1 > kMaxImage) return 0;
  const uint16_t encounter = encounter_of(data[0]);
  ++data;
  --size;
  auto* image = static_cast<uint8_t*>(qz_g2h(kImageEnd)) - size;
  std::memcpy(image, data, size);
  FUZZ_POISON(qz_g2h(kImageEnd), kGuard);
  image_lo = qz_h2g(image);
  image_hi = kImageEnd;

  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  auto* r = qz_guest_ptr<HCdvdRequest>(kRequest);
  std::memset(r, 0, sizeof *r);
  std::strcpy(r->name, "VOL:\\SND_BENC\\BOSS\\E1A0.PAK");
  r->archive = 1;
  r->data = image_lo;
  r->size = r->size2 = static_cast<uint32_t>(size);
  H_Cdvd_ParseArchive(&r->caller_buffer);
  r->state = kCdvdDone;

  auto* w = qz_guest_ptr<BtlWork>(kWork);
  std::memset(w, 0, sizeof *w);
  auto* g = qz_guest_ptr<DatUnitGenus>(kGenus);
  std::memset(g, 0, sizeof *g);
  g->encounter = encounter;
  w->request.enemies = kGenus;
  qz_guest_write32(kBtlWorkPointer, kWork);
  states = destroyed = 0;

  btlBossInitLoadPakPacket(nullptr);
  if (btlBossRecord()->pakRequest != kRequest) abort();
  if (btlBossUpdateLoadPakPacket(nullptr) != 1) abort();
  for (uint16_t m = 0; m < 8; ++m) {
    const GuestAddress member = btlBossGetPakFile(m);
    uint32_t bytes = 0;
    if (member != 0 && (!inside(member) || !H_Cdvd_ArchiveGetFile(r, m, &bytes) ||
                        uint64_t{member} + bytes > image_hi))
      abort();
  }
  btlBossReleasePak();
  if (states != 0 || destroyed != 1 || btlBossRecord()->pakRequest != 0) abort();
  qz_guest_write32(kBtlWorkPointer, 0);
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));

  FUZZ_UNPOISON(qz_g2h(kImageEnd), kGuard);
  return 0;
}
