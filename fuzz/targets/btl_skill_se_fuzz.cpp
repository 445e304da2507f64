// The skill sound bank archive ("skill/%03X.se"): the input is the loaded archive (its end marked
// unreadable), parsed as the file service parses a requested archive; the skill sound packet's
// update takes its three parts and hands them to a stand-in bank load, which checks that each
// part lies inside the image; then the bank reports ready and the request is dropped.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Battle/btl_sound.h"
#include "Kernel/h_cdvd.h"
#include "platform/runtime/guest_memory.h"

namespace {
constexpr GuestAddress kRequest = 0x1300000;   // the request record
constexpr GuestAddress kPayload = 0x1301000;   // the packet's payload
constexpr GuestAddress kImageEnd = 0x1800000;  // the archive ends here, guard bytes behind it
constexpr size_t kGuard = 0x10000;
constexpr size_t kMaxImage = 0x400000;

GuestAddress image_lo, image_hi;
int loads, destroys;

HCdvdRequest* request() { return qz_guest_ptr<HCdvdRequest>(kRequest); }

void inside(GuestAddress part, uint32_t bytes) {
  if (part < image_lo || uint64_t{part} + bytes > image_hi) abort();
}

BtlSoundCalls stand_ins() {
  BtlSoundCalls c = btlSoundDefaultCalls();
  c.stop_cue = [](int32_t, int32_t) {};
  c.request = [](const char*, int32_t) { return request(); };
  c.loaded = [](HCdvdRequest* r) { return r == request() ? 1 : 0; };
  c.load_bank = [](int32_t bank, GuestAddress hd, uint32_t hs, GuestAddress bd, uint32_t bs, GuestAddress sq,
                   uint32_t ss) {
    if (bank != 2) abort();
    inside(hd, hs);
    inside(bd, bs);
    inside(sq, ss);
    ++loads;
    return 0;
  };
  c.bank_ready = [](int32_t) { return 1; };
  c.destroy = [](HCdvdRequest* r) {
    if (r != request()) abort();
    ++destroys;
    return 0;
  };
  return c;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = qz_guest_init() == 0;
  if (!ready) abort();
  static const BtlSoundCalls calls = stand_ins();
  btlSoundUseCalls(&calls);
  if (size > kMaxImage) return 0;
  auto* image = static_cast<uint8_t*>(qz_g2h(kImageEnd)) - size;
  std::memcpy(image, data, size);
  FUZZ_POISON(qz_g2h(kImageEnd), kGuard);
  image_lo = qz_h2g(image);
  image_hi = kImageEnd;

  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  HCdvdRequest* r = request();
  std::memset(r, 0, sizeof *r);
  std::strcpy(r->name, "VOL:\\SKILL\\0A5.SE");
  r->archive = 1;
  r->data = image_lo;
  r->size = r->size2 = static_cast<uint32_t>(size);
  H_Cdvd_ParseArchive(&r->caller_buffer);
  r->state = kCdvdDone;

  auto* s = qz_guest_ptr<BtlSoundSkillSEPayload>(kPayload);
  std::memset(s, 0, sizeof *s);
  s->sound = 0xA5;
  loads = destroys = 0;
  if (btlSoundInitSkillSEPacket(s) != 0 || s->request != kRequest) abort();
  // Step 1 loads the bank (or ends on a bank without its three parts); step 2 ends once ready.
  int32_t done = 0;
  for (int n = 0; n < 3 && !done; ++n) done = btlSoundUpdateSkillSEPacket(s);
  if (!done || destroys != 1 || loads > 1 || s->request != 0) abort();
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));

  FUZZ_UNPOISON(qz_g2h(kImageEnd), kGuard);
  btlSoundUseCalls(nullptr);
  return 0;
}
