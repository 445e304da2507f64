// Save container formats: recognition, PSU, PSV and SharkPort, and the file list they share.
// Every field is checked before it is used; nothing in a container makes a read leave it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/save/container_util.h"
#include "platform/save/import.h"

using qzsave::fail;
using qzsave::get16;
using qzsave::get32;
using qzsave::time_at;

namespace {

// Recognises a container by its first bytes and decodes it into an archive. qzsave_decode clears
// the archive, lets kind_of choose a reader and frees the archive again if the reader fails, so
// the readers here return early without cleaning up. The PSU, PSV and SharkPort readers pass their
// files to add, which checks name, count, duplicates and total size before append makes the heap
// copy. In the PSU and SharkPort readers a position moves through the input and must land exactly
// on its end.
constexpr size_t kDecodeMax = 8454144;

// Both bits are compared, so a mode with 0x10 and 0x20 set together counts as neither folder nor
// file.
bool is_folder(uint32_t mode) { return (mode & 0x30) == 0x20; }
bool is_file(uint32_t mode) { return (mode & 0x30) == 0x10; }

// Directory name of PSU, PSV and SharkPort into the archive; false when it breaks the rule.
bool take_dir_name(SaveArchive* a, const uint8_t* field, size_t width) {
  char name[33];
  if (!qzsave::field_name(field, width, name)) return false;
  memcpy(a->name, name, sizeof name);
  return true;
}

// The three directory headers a PSU file begins with: the save's, "." and "..".
bool psu_headers(const uint8_t* d, size_t n) {
  return n >= 1536 && is_folder(get32(d)) && is_folder(get32(d + 512)) && is_folder(get32(d + 1024)) &&
         memcmp(d + 512 + 64, ".", 2) == 0 && memcmp(d + 1024 + 64, "..", 3) == 0;
}

// Also receives input of unknown kind, which the header test then refuses. The count includes "."
// and "..", so a count of 5 means three file entries after the three 512-byte headers.
int psu(const uint8_t* d, size_t n, SaveArchive* a, char* msg, size_t size) {
  if (!psu_headers(d, n)) return fail(msg, size, "Invalid PSU directory headers");
  const uint32_t count = get32(d + 4);
  if (count < 3 || count > 66 || !take_dir_name(a, d + 64, 32)) return fail(msg, size, "Invalid PSU directory");
  a->created = time_at(d + 8);
  a->modified = time_at(d + 24);
  size_t pos = 1536;
  for (uint32_t i = 0; i + 2 < count; ++i) {
    // pos never passes n, which keeps this subtraction from wrapping.
    if (n - pos < 512) return fail(msg, size, "Truncated PSU header");
    const uint8_t* e = d + pos;
    const uint64_t file_size = get32(e + 4);
    // File data is padded to 1024 bytes: 1500 becomes 2048 and 0 stays 0. The padding must be
    // present after the last file too.
    const uint64_t padded = (file_size + 1023) / 1024 * 1024;
    if (!is_file(get32(e)) || padded > n - pos - 512) return fail(msg, size, "Truncated PSU file");
    if (qzsave::add(a, e + 64, 32, e + 512, file_size, time_at(e + 8), time_at(e + 24), msg, size) != 0)
      return -1;
    pos += 512 + padded;
  }
  if (pos != n) return fail(msg, size, "Unexpected trailing PSU data");
  return 0;
}

// The file table starts at 160 with 60 bytes per entry, and data is found by absolute offset, so
// files may lie in any order and with gaps.
int psv(const uint8_t* d, size_t n, SaveArchive* a, char* msg, size_t size) {
  if (n < 160 || get32(d + 4) != 0 || get32(d + 56) != 44 || get32(d + 60) != 2)
    return fail(msg, size, "Invalid PS2 PSV header");
  const uint32_t count = get32(d + 100);
  const uint64_t table_end = 160 + uint64_t{count} * 60;
  // The limit of 64 also bounds the starts and ends arrays below.
  if (count < 1 || count > 64 || table_end > n || !is_folder(get32(d + 124)) || !take_dir_name(a, d + 128, 32))
    return fail(msg, size, "Invalid PSV directory table");
  a->created = time_at(d + 104);
  a->modified = time_at(d + 112);
  uint64_t starts[64], ends[64];
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = d + 160 + i * 60;
    const uint64_t file_size = get32(e + 16), offset = get32(e + 56);
    if (!is_file(get32(e + 20)) || offset < table_end || offset > n || file_size > n - offset)
      return fail(msg, size, "Invalid PSV file extent");
    starts[i] = offset;
    ends[i] = offset + file_size;
    // Extents are half-open, so 1000 to 1500 and 1500 to 1800 may touch. Empty files take no part
    // in the test.
    for (uint32_t k = 0; k < i && file_size; ++k)
      if (ends[k] > starts[k] && starts[i] < ends[k] && starts[k] < ends[i])
        return fail(msg, size, "Overlapping PSV file extents");
    if (qzsave::add(a, e + 24, 32, d + offset, file_size, time_at(e), time_at(e + 8), msg, size) != 0)
      return -1;
  }
  // The four icon extents are checked for range but not copied; a zero extent passes whatever its
  // offset is.
  for (int x = 0; x < 4; ++x) {
    const uint64_t offset = get32(d + 68 + 8 * x), extent = get32(d + 72 + 8 * x);
    if (extent && (offset < table_end || offset > n || extent > n - offset))
      return fail(msg, size, "Invalid PSV icon extent");
  }
  return 0;
}

// The SharkPort payload checksum: each byte shifted left by the running sum modulo 24.
uint32_t shark_sum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  // The bytes 1 and 2 give 1, then 1 + (2 << 1) = 5. The shift stays below 24, so no bits of a
  // byte are lost before the addition, which wraps at 32 bits.
  for (size_t i = 0; i < n; ++i) sum += uint32_t{p[i]} << (sum % 24);
  return sum;
}

int sharkport(const uint8_t* d, size_t n, SaveArchive* a, char* msg, size_t size) {
  if (n < 25 || get32(d + 17) != 0) return fail(msg, size, "Unsupported SharkPort save type");
  uint64_t pos = 21;
  // Three length-prefixed texts are stepped over; their contents are not used.
  for (int text = 0; text < 3; ++text) {
    if (n - pos < 4) return fail(msg, size, "Truncated SharkPort description");
    const uint64_t x = get32(d + pos);
    if (x > n - pos - 4) return fail(msg, size, "Truncated SharkPort description");
    pos += 4 + x;
  }
  if (n - pos < 4) return fail(msg, size, "Truncated SharkPort length");
  const uint64_t payload = get32(d + pos);
  const uint64_t start = pos + 4;
  // The length is compared before the sum is computed, since shark_sum reads payload bytes and the
  // stored sum comes right after them.
  if (n - start < 4 || payload != n - start - 4 ||
      shark_sum(d + start, payload) != get32(d + start + payload))
    return fail(msg, size, "SharkPort checksum or length mismatch");
  if (payload < 98) return fail(msg, size, "Truncated SharkPort directory");
  const uint8_t* h = d + start;
  const uint64_t end = start + payload;
  // Headers give their own length, at least 98. Data begins after that length, so a longer header
  // is accepted and its extra bytes ignored.
  const uint16_t dir_len = get16(h);
  const uint32_t count = get32(h + 66);
  if (dir_len < 98 || dir_len > payload || count < 3 || count > 66 || !is_folder(h[79]) ||
      !take_dir_name(a, h + 2, 64))
    return fail(msg, size, "Invalid SharkPort directory");
  a->created = time_at(h + 82);
  a->modified = time_at(h + 90);
  pos = start + dir_len;
  for (uint32_t i = 0; i + 2 < count; ++i) {
    if (end - pos < 98) return fail(msg, size, "Truncated SharkPort file header");
    const uint8_t* f = d + pos;
    const uint16_t len = get16(f);
    if (len < 98 || !is_file(f[79])) return fail(msg, size, "Invalid SharkPort file header");
    if (len > end - pos) return fail(msg, size, "Truncated SharkPort file header");
    const uint64_t file_size = get32(f + 66);
    if (file_size > end - pos - len) return fail(msg, size, "Truncated SharkPort file");
    if (qzsave::add(a, f + 2, 64, f + len, file_size, time_at(f + 82), time_at(f + 90), msg, size) != 0)
      return -1;
    pos += len + file_size;
  }
  if (pos != end) return fail(msg, size, "Unexpected SharkPort data");
  return 0;
}

}  // namespace

namespace qzsave {

bool field_name(const uint8_t* field, size_t width, char* out) {
  size_t n = 0;
  while (n < width && field[n]) ++n;
  // The field may be 64 bytes wide, as in SharkPort, so a name can be too long for the 33-byte
  // output even when it ends within its field.
  if (n < 1 || n > 32) return false;
  memcpy(out, field, n);
  out[n] = 0;
  if (strcmp(out, ".") == 0 || strcmp(out, "..") == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = out[i];
    // No NUL reaches strchr, which would otherwise match the terminator of its list. Bytes from
    // 0x80 up fail the range test whether char is signed or not.
    if (c < ' ' || c > '~' || strchr("<>:\"/\\|?*", c)) return false;
  }
  return out[n - 1] != ' ' && out[n - 1] != '.';
}

// The archive is left unchanged when any check fails, and a failure here makes the calling reader
// stop.
int add(SaveArchive* a, const uint8_t* name_field, size_t width, const uint8_t* data, uint64_t size,
        McDateTime created, McDateTime modified, char* msg, size_t msg_size) {
  if (size > kImportSaveBytes) return fail(msg, msg_size, "Save file exceeds 8 MiB");
  char name[33];
  if (!field_name(name_field, width, name) || a->file_count >= kImportFiles)
    return fail(msg, msg_size, "Invalid filename or too many files");
  uint64_t total = size;
  for (uint64_t i = 0; i < a->file_count; ++i) {
    if (strcmp(a->files[i].name, name) == 0) return fail(msg, msg_size, "Duplicate filename");
    total += a->files[i].size;
  }
  if (total > kImportSaveBytes) return fail(msg, msg_size, "Save exceeds 8 MiB");
  if (append(a, name, data, size, created, modified) != 0) return fail(msg, msg_size, "Out of memory");
  return 0;
}

// file_count rises last, so a failed allocation leaves no half-filled file for the archive's
// release to handle.
int append(SaveArchive* a, const char* name, const uint8_t* data, uint64_t size, McDateTime created,
           McDateTime modified) {
  SaveArchiveFile& f = a->files[a->file_count];
  f.data = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (!f.data) return -1;
  if (size) memcpy(f.data, data, size);
  snprintf(f.name, sizeof f.name, "%.32s", name);
  f.size = size;
  f.created = created;
  f.modified = modified;
  ++a->file_count;
  return 0;
}

}  // namespace qzsave

namespace {

// The order must match kNames in qzsave_container_format, which uses the value as an index.
enum class Kind { kPsv, kMax, kCbs, kSharkPort, kPsu, kUnknown };

// What a container's first bytes mark, in the order the decoder tries them; a file that marks none
// is read as a PSU (and refused there).
Kind kind_of(const uint8_t* d, size_t n) {
  // The four-byte comparisons rely on both callers having refused shorter input.
  if (memcmp(d, "\0VSP", 4) == 0) return Kind::kPsv;
  if (n >= 12 && memcmp(d, "Ps2PowerSave", 12) == 0) return Kind::kMax;
  if (memcmp(d, "CFU\0", 4) == 0) return Kind::kCbs;
  if (n >= 17 && get32(d) == 13 && memcmp(d + 4, "SharkPortSave", 13) == 0) return Kind::kSharkPort;
  return psu_headers(d, n) ? Kind::kPsu : Kind::kUnknown;
}

}  // namespace

// Looks at the leading bytes alone, so a name returned here does not mean the container will
// decode. Null, short or unrecognised input gives nullptr.
const char* qzsave_container_format(const void* data, size_t length) {
  const auto* d = static_cast<const uint8_t*>(data);
  if (!d || length < 4) return nullptr;
  static const char* const kNames[] = {"PSV", "MAX", "CBS", "SharkPort", "PSU", nullptr};
  return kNames[static_cast<int>(kind_of(d, length))];
}

int qzsave_decode(const void* data, size_t length, SaveArchive* out, char* msg, size_t size) {
  if (!out) return fail(msg, size, "Invalid container size");
  memset(out, 0, sizeof *out);
  const auto* d = static_cast<const uint8_t*>(data);
  int rc;
  if (!d || length < 4 || length > kDecodeMax) {
    rc = fail(msg, size, "Invalid container size");
  } else {
    switch (kind_of(d, length)) {
      case Kind::kPsv: rc = psv(d, length, out, msg, size); break;
      // The MAX and CBS decoders report success as non-zero, so their result is converted to 0 or
      // -1.
      case Kind::kMax: rc = qzsave_decode_max(d, length, out, msg, size) ? 0 : -1; break;
      case Kind::kCbs: rc = qzsave_decode_cbs(d, length, out, msg, size) ? 0 : -1; break;
      case Kind::kSharkPort: rc = sharkport(d, length, out, msg, size); break;
      default: rc = psu(d, length, out, msg, size); break;
    }
  }
  // The CBS decoder has already emptied the archive when it fails; a second release of an emptied
  // archive does nothing.
  if (rc != 0) qzsave_archive_free(out);
  return rc;
}
