// Pak archives and the file cache: the input is a loaded archive (its end marked unreadable, so a
// walk past it is caught), parsed as a request's file, walked by member index, entered whole
// under a folder and looked up; every entry lies inside the archive.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Kernel/h_cdvd.h"
#include "platform/runtime/guest_memory.h"

namespace {
constexpr GuestAddress kRequest = 0x1300000;   // the request record
constexpr GuestAddress kImageEnd = 0x1800000;  // the archive ends here, guard bytes behind it
constexpr size_t kGuard = 0x10000;
constexpr size_t kMaxImage = 0x400000;

void check_entries(const uint8_t* image, size_t size) {
  const GuestAddress lo = qz_h2g(image);
  for (int i = 0; i < kCdvdCacheEntries; ++i) {
    const auto* e = qz_guest_ptr<HCdvdCacheEntry>(kCdvdCache + static_cast<GuestAddress>(i) * sizeof(HCdvdCacheEntry));
    if (e->in_use && (e->data < lo || uint64_t{e->data} + e->size > uint64_t{lo} + size)) abort();
  }
}
void clear_cache() { std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry)); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = qz_guest_init() == 0;
  if (!ready) abort();
  if (size > kMaxImage) return 0;
  auto* image = static_cast<uint8_t*>(qz_g2h(kImageEnd)) - size;
  std::memcpy(image, data, size);
  FUZZ_POISON(qz_g2h(kImageEnd), kGuard);

  clear_cache();
  auto* r = qz_guest_ptr<HCdvdRequest>(kRequest);
  std::memset(r, 0, sizeof *r);
  std::strcpy(r->name, "VOL:\\FUZZ\\A.PAK");
  r->archive = 1;
  r->data = qz_h2g(image);
  r->size = r->size2 = static_cast<uint32_t>(size);
  H_Cdvd_ParseArchive(&r->caller_buffer);
  check_entries(image, size);
  // Every member, and the indices just past the count, which must read nothing behind the file.
  for (int32_t i = 0; i < r->members + 2; ++i) {
    uint32_t member = 0;
    if (H_Cdvd_ArchiveGetFile(r, i, &member) && i >= r->members) abort();
    H_Cdvd_ArchiveEntryName(r, i);
  }
  uint32_t found = 0;
  H_Cdvd_CacheFindFile("fuzz/a.bin", &found);
  clear_cache();
  H_Cdvd_CacheAddArchiveEntries("fuzz/", image, static_cast<uint32_t>(size));
  check_entries(image, size);
  H_Cdvd_CacheRemove(qz_h2g(image));
  clear_cache();

  FUZZ_UNPOISON(qz_g2h(kImageEnd), kGuard);
  return 0;
}
