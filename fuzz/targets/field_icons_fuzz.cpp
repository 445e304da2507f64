// The field icon archive ("field/icon/ficon.bin"): the bytes as the read pump leaves a loaded
// archive (fenced behind), parsed into the file cache as the request's archive option does, then
// the nine icon textures read by name through a reader that takes each image from the cache (every
// image must lie inside the archive), and the archive's entries removed again.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Harlow/Field/q_support_icon.h"
#include "Kernel/h_cdvd.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kRequest = 0x1300000;
constexpr GuestAddress kImageEnd = 0x1800000;  // the archive ends here, guard bytes behind it
constexpr size_t kGuard = 0x10000;
constexpr size_t kMaxImage = 0x400000;

const uint8_t* sImage = nullptr;
size_t sSize = 0;

void* cache_read(const char* name) {
  uint32_t size = 0;
  auto* data = static_cast<uint8_t*>(H_Cdvd_CacheFindFile(name, &size));
  if (!data) return nullptr;
  if (data < sImage || data + size > sImage + sSize) abort();
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum = sum + data[i];  // the reader takes the whole image
  (void)sum;
  return data;
}

FldSupportIconCalls calls() {
  FldSupportIconCalls c = fld_support_icon_default_calls();
  c.texture_read = cache_read;
  return c;
}

void clear_cache() { std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = qz_guest_init() == 0;
  if (!ready) abort();
  static const FldSupportIconCalls reader = calls();
  if (size > kMaxImage) return 0;
  auto* image = static_cast<uint8_t*>(qz_g2h(kImageEnd)) - size;
  std::memcpy(image, data, size);
  FUZZ_POISON(qz_g2h(kImageEnd), kGuard);
  sImage = image;
  sSize = size;

  clear_cache();
  auto* r = qz_guest_ptr<HCdvdRequest>(kRequest);
  std::memset(r, 0, sizeof *r);
  std::strcpy(r->name, "VOL:\\FIELD\\ICON\\FICON.BIN");
  std::strcpy(r->directory, "VOL:\\FIELD\\ICON\\");
  r->archive = 1;
  r->data = qz_h2g(image);
  r->size = r->size2 = static_cast<uint32_t>(size);
  H_Cdvd_ParseArchive(&r->caller_buffer);
  Q_Support_UseIconCalls(&reader);
  fld_icon_read_textures();
  Q_Support_UseIconCalls(nullptr);
  const GuestAddress lo = qz_h2g(image);
  for (int i = 0; i < kFldIconTextureCount; ++i) {
    const GuestAddress t = fld_icon_textures()[i];
    if (t && (t < lo || t > lo + size)) abort();  // an empty last member's data is the archive's end
    fld_icon_textures()[i] = 0;
  }
  H_Cdvd_CacheRemove(qz_h2g(&r->caller_buffer));
  clear_cache();

  FUZZ_UNPOISON(qz_g2h(kImageEnd), kGuard);
  return 0;
}
