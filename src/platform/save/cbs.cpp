// CBS containers: "CFU", a header with the directory's name and times, and an RC4-enciphered
// zlib stream of file records.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/save/container_util.h"
#include "platform/save/import.h"

using qzsave::fail;
using qzsave::get16;
using qzsave::get32;
using qzsave::time_at;

namespace {

// Decodes one CBS container into an archive. qzsave_decode_cbs checks the header, deciphers a
// private copy of the stream with cbs_crypt, inflates it in one call and walks the resulting
// records, each a 64-byte header followed directly by its data. Names pass through cbs_name, and
// append copies the contents, so the archive keeps no pointer into the input or the temporary
// buffers. Any failure empties the archive.
constexpr uint64_t kHeader = 124;
constexpr uint64_t kExpandedMax = 8392704;
constexpr uint64_t kStreamMax = 8458240;
constexpr size_t kRecord = 64;

// A CBS name: up to 32 bytes until the first NUL, no control character, DEL, "/", ":" or "\",
// not empty, "." or "..". A name filling all 32 bytes is taken whole.
bool cbs_name(const uint8_t* field, char* out) {
  size_t n = 0;
  while (n < 32 && field[n]) ++n;
  // The caller's buffer needs 33 bytes, because a name filling the field gets its NUL after the
  // 32nd.
  memcpy(out, field, n);
  out[n] = 0;
  if (n == 0 || strcmp(out, ".") == 0 || strcmp(out, "..") == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = field[i];
    // Bytes from 0x80 up are accepted, unlike in field_name, which takes printable ASCII alone.
    if (c < 0x20 || c == 0x7F || c == '/' || c == ':' || c == '\\') return false;
  }
  return true;
}

}  // namespace

namespace qzsave {

// Works in place, and the same call enciphers and deciphers because the key stream is XORed in.
// Every call restarts from the initial state, so a stream must be passed whole and not in pieces.
void cbs_crypt(uint8_t* data, size_t length) {
  uint8_t s[256];
  memcpy(s, cbs_rc4_state, sizeof s);
  uint8_t i = 0, j = 0;
  for (size_t n = 0; n < length; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    const uint8_t t = s[i];
    s[i] = s[j];
    s[j] = t;
    data[n] ^= s[static_cast<uint8_t>(s[i] + s[j])];
  }
}

}  // namespace qzsave

// Returns 1 for success and 0 for failure, the reverse sense of the 0 or -1 used by the PSU, PSV
// and SharkPort readers.
int qzsave_decode_cbs(const void* data, size_t length, SaveArchive* out, char* msg, size_t size) {
  const auto* d = static_cast<const uint8_t*>(data);
  auto failed = [&](const char* text) {
    if (out) qzsave_archive_free(out);
    fail(msg, size, "%s", text);
    return 0;
  };
  if (!d || !out) return failed("Invalid CBS arguments");
  memset(out, 0, sizeof *out);
  if (length < kHeader) return failed("Truncated CBS header");
  if (memcmp(d, "CFU\0", 4) != 0) return failed("Bad CBS magic");
  const uint64_t offset = get32(d + 8);
  if (offset < kHeader || offset > length) return failed("Invalid CBS data offset");
  const uint64_t packed = get32(d + 16);
  const uint64_t stream = length - offset;
  // The header may count the stream alone or the whole file. With length 1000 and offset 128, both
  // 872 and 1000 are accepted.
  if (packed != stream && packed != length) return failed("CBS compressed size mismatch");
  const uint64_t expanded = get32(d + 12);
  if (expanded < 1 || expanded > kExpandedMax || stream < 1 || stream > kStreamMax)
    return failed("CBS size exceeds output/input limit");
  if (!cbs_name(d + 20, out->name)) return failed("Invalid CBS directory name");
  out->created = time_at(d + 52);
  out->modified = time_at(d + 60);
  std::unique_ptr<uint8_t, decltype(&free)> plain(static_cast<uint8_t*>(malloc(stream)), free);
  std::unique_ptr<uint8_t, decltype(&free)> body(static_cast<uint8_t*>(malloc(expanded)), free);
  if (!plain || !body) return failed("Out of memory decoding CBS");
  memcpy(plain.get(), d + offset, stream);
  qzsave::cbs_crypt(plain.get(), stream);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return failed("Out of memory decoding CBS");
  z.next_in = plain.get();
  z.avail_in = static_cast<uInt>(stream);
  z.next_out = body.get();
  z.avail_out = static_cast<uInt>(expanded);
  const int rc = inflate(&z, Z_FINISH);
  // All three tests are needed: the stream must end with its checksum verified by zlib, leave no
  // input over and fill exactly the announced size.
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == expanded;
  inflateEnd(&z);
  if (!whole) return failed("CBS zlib size, stream or Adler-32 integrity failure");
  const uint8_t* p = body.get();
  uint64_t pos = 0, total = 0;
  while (pos < expanded) {
    // A remainder shorter than a record header is an error, so the loop ends normally just when
    // pos equals expanded.
    if (out->file_count >= kImportFiles || expanded - pos < kRecord)
      return failed("CBS file count limit or truncated record");
    const uint8_t* r = p + pos;
    if ((r[20] & 0x30) != 0x10) return failed("CBS record is not a regular file");
    const uint64_t file_size = get32(r + 16);
    total += file_size;
    // The check above guarantees 64 bytes, so this subtraction cannot wrap. With 100 bytes left, a
    // file may hold at most 36.
    if (file_size > expanded - pos - kRecord || total > kImportSaveBytes)
      return failed("CBS record size exceeds data or output limit");
    char name[33];
    if (!cbs_name(r + 32, name)) return failed("Invalid CBS file name");
    // append checks neither duplicates nor room, so both are settled in this loop before the call.
    for (uint64_t i = 0; i < out->file_count; ++i)
      if (strcmp(out->files[i].name, name) == 0) return failed("Duplicate CBS file name");
    if (qzsave::append(out, name, r + kRecord, file_size, time_at(r), time_at(r + 8)) != 0)
      return failed("Out of memory copying CBS file");
    pos += kRecord + file_size;
  }
  if (msg && size) msg[0] = 0;
  return 1;
}
