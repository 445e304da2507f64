// Pak archives and the file cache: members of a loaded archive are used in place, and every
// loaded file or member is entered under its full name in request form into a fixed table of
// 256 entries in guest memory.
#include <cstdio>
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr uint32_t kHeaderBytes = 256;
constexpr uint32_t kMemberNameBytes = 252;
constexpr size_t kDirectoryMax = 252;
constexpr size_t kConvertedMax = 255;

HCdvdCacheEntry* entry(int i) {
  return qz_guest_ptr<HCdvdCacheEntry>(kCdvdCache + static_cast<GuestAddress>(i) * sizeof(HCdvdCacheEntry));
}

uint32_t round64(uint32_t n) { return (n + 63u) & ~63u; }

uint32_t member_size(const uint8_t* header) {
  uint32_t size;
  std::memcpy(&size, header + kMemberNameBytes, 4);
  return size;
}

// A full name: the prefix (at most 252 characters) and the member name, "a" to "z" raised and
// '/' turned into '\\' over the first 255 characters. `out` holds 512 bytes.
void full_name(const char* prefix, const uint8_t* header, char* out) {
  const size_t p = strnlen(prefix, kDirectoryMax);
  std::memcpy(out, prefix, p);
  const size_t m = strnlen(reinterpret_cast<const char*>(header), kMemberNameBytes);
  std::memcpy(out + p, header, m);
  out[p + m] = 0;
  for (size_t i = 0; i < kConvertedMax && out[i]; ++i) {
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    else if (out[i] == '/') out[i] = '\\';
  }
}

// Enters every member of the archive image of `image_size` bytes under prefix + member name,
// owned by `owner`; the walk ends at an empty header or at the end of the image (a member whose
// header or bytes would reach past the end is not entered). Returns the members walked.
int enter_members(const char* prefix, uint8_t* image, GuestAddress owner, uint32_t image_size) {
  int count = 0;
  for (uint64_t offset = 0; offset < image_size;) {
    const uint8_t* header = image + offset;
    if (header[0] == 0) break;
    // The size word is read only once the whole header lies inside the image.
    const uint64_t left = image_size - offset;
    if (left < kHeaderBytes || member_size(header) > left - kHeaderBytes) {
      fprintf(stderr, "jqpc: cdvd: archive member %.*s at offset %u reaches past the end of its archive\n",
              static_cast<int>(left < 64 ? left : 64), reinterpret_cast<const char*>(header),
              static_cast<unsigned>(offset));
      break;
    }
    const uint32_t size = member_size(header);
    ++count;
    char name[kDirectoryMax + kMemberNameBytes + 8];
    full_name(prefix, header, name);
    H_Cdvd_CacheAdd(owner, image + offset + kHeaderBytes, size, name);
    offset += kHeaderBytes + round64(size);
  }
  return count;
}

// The header of member `index` of a loaded request's archive, walking within the file; null
// when the walk would leave it, or (with `stop_at_end`) when an empty header comes first.
// Mend: every header read lies whole inside the file, so an index at or past the end gives null
// rather than a header read from the bytes behind the data.
const uint8_t* member_header(const HCdvdRequest* r, int32_t index, bool stop_at_end) {
  if (!r || !r->data || index < 0) return nullptr;
  const auto* data = static_cast<const uint8_t*>(qz_g2h(r->data));
  uint32_t offset = 0;
  for (int32_t i = 0;; ++i) {
    if (uint64_t{offset} + kHeaderBytes > r->size2) return nullptr;
    if (i == index) return data + offset;
    if (stop_at_end && data[offset] == 0) return nullptr;
    const uint64_t next = uint64_t{offset} + kHeaderBytes + round64(member_size(data + offset));
    if (next > r->size2) return nullptr;
    offset = static_cast<uint32_t>(next);
  }
}

}  // namespace

void H_Cdvd_CacheAdd(GuestAddress owner, void* data, uint32_t size, const char* name) {
  if (!name) return;
  if (strnlen(name, kCdvdCacheNameMax) >= kCdvdCacheNameMax) {
    // The entry could not keep the name's terminator.
    fprintf(stderr, "jqpc: cdvd: cache name of %zu or more characters not entered: %.64s...\n",
            kCdvdCacheNameMax, name);
    return;
  }
  for (int i = 0; i < kCdvdCacheEntries; ++i) {
    HCdvdCacheEntry* e = entry(i);
    if (e->in_use) continue;
    e->in_use = 1;
    e->owner = owner;
    e->data = data ? qz_h2g(data) : 0;
    e->size = size;
    e->position = 0;
    std::memset(e->name, 0, sizeof e->name);
    std::strcpy(e->name, name);
    return;
  }
  // A full cache drops the entry: the file stays reachable through its request, not by name.
}
QZ_NATIVE(0x102650, H_Cdvd_CacheAdd, "vipip");

void func_00102030(GuestAddress owner, void* data, uint32_t size, const char* name) {
  H_Cdvd_CacheAdd(owner, data, size, name);
}
QZ_NATIVE(0x102030, func_00102030, "vipip");

const HCdvdCacheEntry* H_Cdvd_CacheHolding(GuestAddress a, uint32_t* left) {
  const HCdvdCacheEntry* best = nullptr;
  uint64_t best_end = 0;
  for (int i = 0; a && i < kCdvdCacheEntries; ++i) {
    const HCdvdCacheEntry* e = entry(i);
    const uint64_t end = uint64_t(e->data) + e->size;
    if (!e->in_use || !e->data || a < e->data || a >= end) continue;
    if (!best || end < best_end) best = e, best_end = end;
  }
  if (left) *left = best ? static_cast<uint32_t>(best_end - a) : 0;
  return best;
}

uint32_t H_Cdvd_CacheBytesFrom(GuestAddress a, uint32_t otherwise) {
  uint32_t left = 0;
  return H_Cdvd_CacheHolding(a, &left) ? left : otherwise;
}

void H_Cdvd_ParseArchive(void* file_part) {
  auto* r = reinterpret_cast<HCdvdRequest*>(static_cast<uint8_t*>(file_part) - offsetof(HCdvdRequest, caller_buffer));
  const GuestAddress owner = qz_h2g(file_part);
  if (!r->archive) {
    H_Cdvd_CacheAdd(owner, qz_g2h(r->data), r->size2, r->name);
    r->members = 1;
    return;
  }
  char dir[sizeof r->name];
  std::memset(dir, 0, sizeof dir);
  if (const char* slash = std::strrchr(r->name, '\\'))
    std::memcpy(dir, r->name, static_cast<size_t>(slash - r->name) + 1);
  r->members = static_cast<int16_t>(enter_members(dir, static_cast<uint8_t*>(qz_g2h(r->data)), owner, r->size2));
}
QZ_NATIVE(0x101E30, H_Cdvd_ParseArchive, "vp");

void* H_Cdvd_CacheFindFile(const char* path, uint32_t* size_out) {
  if (!path || path == qz_g2h(1)) return nullptr;  // guest address 1 names nothing
  char name[256], key[256];
  if (!H_Cdvd_MakeRequestName(path, name)) return nullptr;
  std::memset(key, 0, sizeof key);
  H_Cdvd_NormalizePath(name, key);
  for (int i = 0; i < kCdvdCacheEntries; ++i) {
    const HCdvdCacheEntry* e = entry(i);
    if (!e->in_use) continue;
    char stored[kCdvdCacheNameMax + 1], normalised[256];
    std::memcpy(stored, e->name, kCdvdCacheNameMax);
    stored[kCdvdCacheNameMax] = 0;
    std::memset(normalised, 0, sizeof normalised);
    H_Cdvd_NormalizePath(stored, normalised);
    if (std::strcmp(normalised, key) != 0) continue;
    if (size_out) *size_out = e->size;
    return qz_g2h(e->data);
  }
  return nullptr;
}
QZ_NATIVE(0x1021C0, H_Cdvd_CacheFindFile, "ppp");

const char* H_Cdvd_CacheNameAt(GuestAddress at) {
  const HCdvdCacheEntry* best = nullptr;
  for (int i = 0; i < kCdvdCacheEntries; ++i) {
    const HCdvdCacheEntry* e = entry(i);
    if (!e->in_use || at < e->data || at - e->data >= e->size) continue;
    if (!best || e->size < best->size) best = e;
  }
  if (!best) return nullptr;
  thread_local char name[kCdvdCacheNameMax + 1];
  std::memcpy(name, best->name, kCdvdCacheNameMax);
  name[kCdvdCacheNameMax] = 0;
  return name;
}

void* H_Cdvd_ArchiveGetFile(HCdvdRequest* request, int32_t index, uint32_t* size_out) {
  // Mend: an index at or past the archive's member count is refused (the console walked on).
  if (!request || index >= static_cast<uint16_t>(request->members)) return nullptr;
  const uint8_t* header = member_header(request, index, false);
  if (!header) return nullptr;
  if (size_out) *size_out = member_size(header);
  return const_cast<uint8_t*>(header + kHeaderBytes);
}
QZ_NATIVE(0x102100, H_Cdvd_ArchiveGetFile, "ppip");

void* H_Cdvd_ArchiveEntryName(HCdvdRequest* request, int32_t index) {
  const uint8_t* header = member_header(request, index, true);
  return header && header[0] ? const_cast<uint8_t*>(header) : nullptr;
}
QZ_NATIVE(0x1022E0, H_Cdvd_ArchiveEntryName, "ppi");

// Mend: the image's size is passed (the console walked an image of unknown size until an empty
// header, so a member size jumping past it read beyond the image); the walk stops at its end.
void H_Cdvd_CacheAddArchiveEntries(const char* dir_path, void* image, uint32_t image_size) {
  if (!dir_path || !image) return;
  char prefix[256];
  if (!H_Cdvd_MakeRequestName(dir_path, prefix)) return;
  enter_members(prefix, static_cast<uint8_t*>(image), qz_h2g(image), image_size);
}
QZ_NATIVE(0x102720, H_Cdvd_CacheAddArchiveEntries, "vppi");

void H_Cdvd_CacheRemove(GuestAddress owner) {
  for (int i = 0; i < kCdvdCacheEntries; ++i) {
    HCdvdCacheEntry* e = entry(i);
    if (e->in_use && e->owner == owner) e->in_use = 0;
  }
}
QZ_NATIVE(0x102870, H_Cdvd_CacheRemove, "vi");
