// Save sidecars, commit markers, metadata, custody markers and generation checks.
#include "platform/save/sidecar.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "platform/os/files.h"
#include "platform/runtime/bindings.h"

// Verifies that a save folder holds exact, known bytes, and writes or looks for the small marker
// files that accompany saves. Generation checks run from the slot name through the game image's
// size and digest to the sidecar and then the commit marker, stopping at the first mismatch. The
// marker repeats both sizes and digests and ends in a digest of itself, so it can be made only
// once both files' digests are known. Custody checks climb from a path to the root looking for
// witness markers, and treat a doubtful answer as an error, not as absence. Time stamps are kept
// apart, in a metadata file that the binding does not cover.
const char kQzSaveWitnessMark[kQzSaveWitnessMarkSize + 1] =
    "{\"schema\":1,\"run_mode\":\"mod-witness\",\"mod_witness\":true,\"reference_eligible\":false}\n";

using qzsave::binding_sizes_ok;
using qzsave::get32;
using qzsave::get64;
using qzsave::put32;
using qzsave::put64;

namespace {

constexpr size_t kBlock = 16384;
// Longest path in bytes, leaving room for the terminating zero in buffers of kQzHostPathMax; the
// strcpy calls below rely on it.
constexpr size_t kPathMax = kQzHostPathMax - 1;
// Four bytes of magic, a 4-byte version, then two 8-byte card times (created, modified).
constexpr size_t kMetaHeader = 24;
// A 33-byte zero-terminated name followed by two 8-byte card times: 33 + 8 + 8 = 49.
constexpr size_t kMetaRecord = 49;
// Each folder level costs one round and so do a starting file and the root, so a path may have at
// most 127 components.
constexpr int kAncestryRounds = 128;

// "folder/name", or false when it would not fit a host path.
bool join(std::string* out, const std::string& folder, const char* name) {
  *out = folder;
  // A folder that already ends in a separator gets no second one; an empty folder yields "/name".
  if (out->empty() || (out->back() != '/' && out->back() != '\\')) *out += '/';
  *out += name;
  return out->size() <= kPathMax;
}

// Whole-file read of at most `limit` bytes; reading stops one byte past it.
bool read_bounded(const char* path, size_t limit, std::vector<uint8_t>* out) {
  FILE* f = qz_os_fopen_regular_rb(path);
  if (!f) return false;
  // The extra byte lets the caller tell an oversized file from one of exactly `limit` bytes: with
  // a limit of 128, a longer file comes back as 129 bytes and fails the caller's size test.
  out->assign(limit + 1, 0);
  const size_t n = fread(out->data(), 1, limit + 1, f);
  const bool bad = ferror(f) != 0;
  if (fclose(f) != 0 || bad) return false;
  out->resize(n);
  return true;
}

// 1 when `path` is a regular file, 0 when it is certainly absent, -1 when it is anything else
// or cannot be told.
int marker(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link in the marker's place gives -1, not 1.
  if (lstat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? 1 : -1;
  if (errno != ENOENT && errno != ENOTDIR) return -1;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return -1;
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  // A failed lstat is not taken as proof of absence: the parent must also be listable and lack the
  // name. If the listing fails, or shows the name after all, the answer is -1.
  const int found = qzsave::has_entry(parent.c_str(), path.c_str() + slash + 1);
  return found == 0 ? 0 : -1;
}

// The parent of "/a" and of "/" is "/", so climbing ends at the root instead of at an empty
// string.
std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// Returns 1 at the first marker found, 0 once the root has been passed without one, and -1 on any
// doubt. For the file "/a/s.bin" it looks for "/a/s.bin.qzpc-mode.json", "/a.qzpc-mode.json",
// "/a/qzpc-run-mode.json" and last "/qzpc-run-mode.json".
int ancestry(std::string path, bool is_folder, char* message, size_t size) {
  if (path.empty() || path[0] != '/')
    return qzsave::fail(message, size, "Save input custody has no absolute root");
  for (int round = 0; round < kAncestryRounds; ++round) {
    // The root has no name to add a suffix to, so it is checked for the inner marker alone.
    if (path != "/") {
      const std::string portable = path + kQzSaveWitnessSuffix;
      if (portable.size() > kPathMax) return qzsave::fail(message, size, "Save custody path is too long");
      const int m = marker(portable);
      if (m < 0) return qzsave::fail(message, size, "Cannot inspect portable save custody marker");
      if (m == 1) return 1;
    }
    // A file cannot contain a marker, so after its sibling check the climb moves to its folder;
    // from there on every path is a folder.
    if (!is_folder) {
      path = parent_of(path);
      is_folder = true;
      continue;
    }
    std::string inner;
    if (!join(&inner, path, kQzSaveWitnessName))
      return qzsave::fail(message, size, "Save custody path is too long");
    const int m = marker(inner);
    if (m < 0) return qzsave::fail(message, size, "Cannot inspect ancestor save custody marker");
    if (m == 1) return 1;
    // This test must come after the inner check, or a marker directly in the root would be missed.
    if (path == "/") return 0;
    path = parent_of(path);
  }
  return qzsave::fail(message, size, "Save input custody ancestry exceeds supported depth");
}

}  // namespace

namespace qzsave {

// Each byte is widened to unsigned 32 bits before shifting, so a top byte of 0x80 or more does not
// shift into a sign bit, and the result does not depend on host byte order or alignment.
uint32_t get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t get64(const uint8_t* p) { return uint64_t{get32(p)} | uint64_t{get32(p + 4)} << 32; }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
  put32(p, static_cast<uint32_t>(v));
  put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Both limits are inclusive, and a sidecar size of 0 is accepted as "no sidecar"; sizes 1 to 127
// are refused.
bool binding_sizes_ok(uint64_t game, uint64_t sidecar) {
  return game >= kQzSaveGameMin && game <= kQzSaveGameMax &&
         (sidecar == 0 || (sidecar >= kQzSaveSidecarMin && sidecar <= kQzSaveSidecarMax));
}

// The constant -1 lets callers report and leave in one statement. vsnprintf cuts a long message to
// the buffer and still terminates it.
int fail(char* message, size_t message_size, const char* format, ...) {
  if (message && message_size) {
    va_list args;
    va_start(args, format);
    vsnprintf(message, message_size, format, args);
    va_end(args);
  }
  return -1;
}

// Sorting compares bytes, so the order does not depend on the file system or locale, and "Save10"
// comes before "Save2". After a failure the list may hold part of the names.
int list_sorted(const char* folder, std::vector<std::string>* names) {
  names->clear();
  auto add = [](const char* name, void* user) {
    if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
      static_cast<std::vector<std::string>*>(user)->emplace_back(name);
    return 0;
  };
  if (qz_os_list_dir(folder, add, names) != 0) return -1;
  std::sort(names->begin(), names->end());
  return 0;
}

int has_entry(const char* folder, const char* name) {
  struct Find {
    const char* name;
    bool found;
  } find{name, false};
  auto look = [](const char* entry, void* user) {
    auto* f = static_cast<Find*>(user);
    if (strcmp(entry, f->name) == 0) f->found = true;
    // A nonzero return asks the listing to end early. The test below takes any nonzero result of
    // the listing itself as failure, so an early end has to be reported there as 0.
    return f->found ? 1 : 0;
  };
  if (qz_os_list_dir(folder, look, &find) != 0) return -1;
  return find.found ? 1 : 0;
}

// Compares the open file's identity before and after reading, so a file altered in between is
// rejected even if its length stays the same. `out` is written only on success.
int hash_file(const char* path, uint64_t expected, uint8_t* out) {
  if (!qz_os_is_file_nofollow(path)) return -1;
  FILE* f = qz_os_fopen_regular_rb(path);
  if (!f) return -1;
  QzFileIdentity before{}, after{};
  bool ok = qz_os_file_identity(f, &before) == 0 && before.size == expected;
  QzSaveHash state;
  qz_save_hash_init(&state);
  uint64_t total = 0;
  if (ok) {
    // Static storage keeps the 16 KiB buffer off the stack, and thread_local gives each thread its
    // own, so parallel hashes do not mix.
    static thread_local uint8_t block[kBlock];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) {
      total += n;
      // Stops as soon as the file proves longer than expected, so a file that keeps growing cannot
      // hold the loop; a shorter one is caught by the total == expected test after it.
      if (total > expected) {
        ok = false;
        break;
      }
      qz_save_hash_update(&state, block, n);
    }
    ok = ok && ferror(f) == 0 && total == expected && qz_os_file_identity(f, &after) == 0 &&
         memcmp(&before, &after, sizeof before) == 0;
  }
  if (fclose(f) != 0) ok = false;
  if (!ok) return -1;
  qz_save_hash_final(&state, out);
  return 0;
}

int verify_generation(const char* card, const char* folder, const char* game_name,
                      const SaveBinding* binding, char* message, size_t size) {
  // Keeps a null folder from reaching the "%s" of the messages.
  const char* shown = folder ? folder : "(null)";
  std::string dir, game;
  uint8_t digest[32];
  // The order matters: the null tests guard the reads of `binding` and the joins, and the digest
  // is compared only after hash_file has filled it.
  if (!card || !folder || !game_name || !binding ||
      !binding_sizes_ok(binding->game_size, binding->sidecar_size) || !join(&dir, card, folder) ||
      !qz_os_is_dir_nofollow(dir.c_str()) || !join(&game, dir, game_name) ||
      hash_file(game.c_str(), binding->game_size, digest) != 0 ||
      memcmp(digest, binding->game_digest, 32) != 0)
    return fail(message, size, "Save generation's retail image is missing/changed: %s", shown);
  // An untagged generation must have neither sidecar nor marker. has_entry's -1 is refused as
  // well, so a folder that cannot be listed does not pass as untagged.
  if (binding->sidecar_size == 0) {
    const int sidecar = has_entry(dir.c_str(), kQzSaveSidecarName);
    const int marker_found = has_entry(dir.c_str(), kQzSaveMarkerName);
    if (sidecar != 0 || marker_found != 0)
      return fail(message, size, "Untagged save generation contains unbound/unreadable mod metadata");
    return 0;
  }
  // The sidecar is matched by size and digest alone; its envelope fields are not parsed here,
  // which is the job of qz_save_sidecar_verify.
  std::string sidecar, mark;
  if (!join(&sidecar, dir, kQzSaveSidecarName) ||
      hash_file(sidecar.c_str(), binding->sidecar_size, digest) != 0 ||
      memcmp(digest, binding->sidecar_digest, 32) != 0)
    return fail(message, size, "Save generation's sidecar is missing/changed: %s", shown);
  if (!join(&mark, dir, kQzSaveMarkerName) || !qz_os_is_file_nofollow(mark.c_str()))
    return fail(message, size, "Save generation lacks its commit marker");
  std::vector<uint8_t> bytes;
  if (!read_bounded(mark.c_str(), kQzSaveMarkerSize, &bytes))
    return fail(message, size, "Cannot read mod-save commit marker");
  if (bytes.size() != kQzSaveMarkerSize)
    return fail(message, size, "Truncated/oversized mod-save commit marker");
  // Matching files are not enough: the marker must name this same pair, so one left from another
  // generation fails here.
  return qz_save_marker_verify(binding->game_size, binding->game_digest, binding->sidecar_size,
                               binding->sidecar_digest, bytes.data(), bytes.size(), message, size);
}

// The file is a header followed by records up to its end, with no stored count. The card times are
// copied as raw structs, so their year field is in host byte order, unlike the version word.
int metadata(const char* folder, SaveArchive* archive, const char* destination) {
  std::string path;
  if (!folder || !archive || !join(&path, folder, kQzSaveMetaName)) return -1;
  if (destination) {
    std::vector<uint8_t> out(kMetaHeader, 0);
    memcpy(out.data(), "QZSM", 4);
    put32(out.data() + 4, 1);
    memcpy(out.data() + 8, &archive->created, 8);
    memcpy(out.data() + 16, &archive->modified, 8);
    // Caps the count at the size of the `files` array, whatever file_count says.
    const size_t count = std::min<uint64_t>(archive->file_count, 64);
    for (size_t i = 0; i < count; ++i) {
      const SaveArchiveFile& file = archive->files[i];
      uint8_t record[kMetaRecord] = {};
      // The game file is the one named like the archive; it is recorded under its name in the
      // destination folder, so a later read there can match it.
      const char* name = strcmp(file.name, archive->name) == 0 ? destination : file.name;
      // At most 32 bytes are copied into a zeroed record, so byte 32 stays zero and the name is
      // terminated, as the reading side demands.
      strncpy(reinterpret_cast<char*>(record), name, 32);
      memcpy(record + 33, &file.created, 8);
      memcpy(record + 41, &file.modified, 8);
      out.insert(out.end(), record, record + kMetaRecord);
    }
    // The old file is removed before the new one is written; finding none is not an error.
    if (qz_os_remove_utf8(path.c_str()) != 0 && errno != ENOENT) return -1;
    return qz_os_write_new_file(path.c_str(), out.data(), out.size(), false);
  }
  // A metadata file that is no regular file (a pipe, a device) cannot be read: its open never waits.
  FILE* f = qz_os_fopen_regular_rb(path.c_str());
  // A missing file counts as success and leaves the archive's times as they were; other open
  // failures give -1.
  if (!f) return errno == ENOENT ? 0 : -1;
  uint8_t header[kMetaHeader];
  bool ok = fread(header, 1, sizeof header, f) == sizeof header && memcmp(header, "QZSM", 4) == 0 &&
            get32(header + 4) == 1;
  if (ok) {
    // The times go straight into the archive, so a damaged record further on returns -1 with the
    // folder's times, and perhaps some files' times, already replaced.
    memcpy(&archive->created, header + 8, 8);
    memcpy(&archive->modified, header + 16, 8);
    uint8_t record[kMetaRecord];
    size_t n;
    while ((n = fread(record, 1, sizeof record, f)) > 0) {
      // A partial last record is an error, and the name must end within its 33 bytes before strcmp
      // may read it.
      if (n != sizeof record || !memchr(record, 0, 33)) {
        ok = false;
        break;
      }
      const size_t count = std::min<uint64_t>(archive->file_count, 64);
      for (size_t i = 0; i < count; ++i) {
        SaveArchiveFile& file = archive->files[i];
        // Records that match no file are skipped; if a name is recorded twice, the later record
        // wins.
        if (strcmp(file.name, reinterpret_cast<const char*>(record)) != 0) continue;
        memcpy(&file.created, record + 33, 8);
        memcpy(&file.modified, record + 41, 8);
      }
    }
    if (ferror(f)) ok = false;
  }
  if (fclose(f) != 0) ok = false;
  return ok ? 0 : -1;
}

}  // namespace qzsave

// `out` is written only after the conversion and year test succeed. Second 0 in UTC gives tm_year
// 70 and tm_mon 0, stored as year 1970 and month 1.
int qz_mc_datetime(int64_t seconds, int local, McDateTime* out) {
  if (!out) return -1;
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts;
  if (!(local ? localtime_r(&t, &parts) : gmtime_r(&t, &parts))) return -1;
  const long year = static_cast<long>(parts.tm_year) + 1900;
  // The card's year field has 16 bits, so a year outside 0 to 65535 is refused instead of being
  // cut.
  if (year < 0 || year > 65535) return -1;
  out->zero = 0;
  out->second = static_cast<uint8_t>(parts.tm_sec);
  out->minute = static_cast<uint8_t>(parts.tm_min);
  out->hour = static_cast<uint8_t>(parts.tm_hour);
  out->day = static_cast<uint8_t>(parts.tm_mday);
  out->month = static_cast<uint8_t>(parts.tm_mon + 1);
  out->year = static_cast<uint16_t>(year);
  return 0;
}

// Accepts one spelling per slot: after the prefix "7" gives 7 and "12" gives 10 + 2 = 12, while
// "05", "16" and an empty number give -1. Each character is read only after the one before it has
// matched, so short names are not overrun.
int qz_save_slot_index(const char* name) {
  constexpr size_t kPrefix = sizeof kQzSaveSlotPrefix - 1;
  if (!name || strncmp(name, kQzSaveSlotPrefix, kPrefix) != 0) return -1;
  const char* d = name + kPrefix;
  if (d[0] >= '0' && d[0] <= '9' && d[1] == 0) return d[0] - '0';
  if (d[0] == '1' && d[1] >= '0' && d[1] <= '5' && d[2] == 0) return 10 + (d[1] - '0');
  return -1;
}

void qz_save_hash_init(QzSaveHash* state) { qz_content_digest_begin(state); }
void qz_save_hash_update(QzSaveHash* state, const void* data, size_t length) {
  qz_content_digest_update(state, data, length);
}
void qz_save_hash_final(QzSaveHash* state, uint8_t* out) { qz_content_digest_end_bytes(state, out); }
void qz_save_hash(const void* data, size_t length, uint8_t* out) {
  QzSaveHash state;
  qz_save_hash_init(&state);
  qz_save_hash_update(&state, data, length);
  qz_save_hash_final(&state, out);
}

int qz_save_sidecar_verify(uint64_t game_size, const uint8_t* game_digest, const void* envelope,
                           size_t envelope_size, char* message, size_t size) {
  const auto* e = static_cast<const uint8_t*>(envelope);
  static const uint8_t kMagic[8] = {'Q', 'Z', 'M', 'O', 'D', 'S', 0, 0};
  // The size test comes first: it keeps the fixed offsets inside the buffer and stops
  // envelope_size - 128 from wrapping. The 128 is the 96 bytes of fixed fields plus the 32-byte
  // digest at the end, so a 128-byte envelope must store a length of 0 at offset 72.
  if (!e || envelope_size < kQzSaveSidecarMin || envelope_size > kQzSaveSidecarMax ||
      memcmp(e, kMagic, 8) != 0 || get32(e + 8) != 1 || get32(e + 12) != 96 ||
      get32(e + 56) > 1024 || get32(e + 60) > 4096 || get32(e + 64) > 4096 ||
      get32(e + 68) > 1 || get64(e + 72) != envelope_size - 128 || get64(e + 80) != 0 ||
      get64(e + 88) != 0)
    return qzsave::fail(message, size, "Unsupported or malformed .qzmods envelope");
  uint8_t digest[32];
  // The envelope's last 32 bytes are the digest of everything before them. Checking it before the
  // game binding lets the messages tell damage from a sidecar that belongs to another save.
  qz_save_hash(e, envelope_size - 32, digest);
  if (memcmp(digest, e + envelope_size - 32, 32) != 0)
    return qzsave::fail(message, size, "Save sidecar integrity mismatch");
  if (!game_digest || get64(e + 16) != game_size || memcmp(e + 24, game_digest, 32) != 0)
    return qzsave::fail(message, size, "Save sidecar belongs to different retail data");
  return 0;
}

// `out` must hold 128 bytes. Sizes lie at 16 and 56, digests at 24 and 64, and bytes 96 to 127
// hold the digest of the first 96. Both input digests must be non-null.
void qz_save_marker_make(uint64_t game_size, const uint8_t* game_digest, uint64_t sidecar_size,
                         const uint8_t* sidecar_digest, uint8_t* out) {
  // Clearing first also supplies the two zero bytes that follow the six letters; the verifier
  // compares all eight.
  memset(out, 0, kQzSaveMarkerSize);
  memcpy(out, "QZMCMT", 6);
  put32(out + 8, 1);
  put32(out + 12, kQzSaveMarkerSize);
  put64(out + 16, game_size);
  memcpy(out + 24, game_digest, 32);
  put64(out + 56, sidecar_size);
  memcpy(out + 64, sidecar_digest, 32);
  qz_save_hash(out, 96, out + 96);
}

int qz_save_marker_verify(uint64_t game_size, const uint8_t* game_digest, uint64_t sidecar_size,
                          const uint8_t* sidecar_digest, const void* marker_bytes,
                          size_t marker_size, char* message, size_t size) {
  const auto* m = static_cast<const uint8_t*>(marker_bytes);
  static const uint8_t kMagic[8] = {'Q', 'Z', 'M', 'C', 'M', 'T', 0, 0};
  if (!m || marker_size != kQzSaveMarkerSize || memcmp(m, kMagic, 8) != 0 || get32(m + 8) != 1 ||
      get32(m + 12) != kQzSaveMarkerSize)
    return qzsave::fail(message, size, "Malformed or missing mod-save commit marker");
  uint8_t digest[32];
  qz_save_hash(m, 96, digest);
  // The marker's own digest is tested first, then the caller's pointers before they are read, then
  // both halves of the binding.
  if (memcmp(digest, m + 96, 32) != 0 || !game_digest || !sidecar_digest ||
      get64(m + 16) != game_size || memcmp(m + 24, game_digest, 32) != 0 ||
      get64(m + 56) != sidecar_size || memcmp(m + 64, sidecar_digest, 32) != 0)
    return qzsave::fail(message, size,
                        "Mod-save commit marker belongs to an incomplete/different generation");
  return 0;
}

int qz_save_pair_verify(const char* card, const char* folder, const SaveBinding* binding,
                        char* message, size_t size) {
  // Also rejects a null folder. In a slot folder the game file bears the folder's own name, hence
  // `folder` is passed twice below.
  if (qz_save_slot_index(folder) < 0) return qzsave::fail(message, size, "Invalid save slot");
  return qzsave::verify_generation(card, folder, folder, binding, message, size);
}

// An unset variable means off. Once set, any value but "1", even "0" or an empty one, is an error,
// as is "1" without scripted input.
int qz_save_witness_mode(char* message, size_t size) {
  const char* witness = getenv("QZPC_MOD_WITNESS");
  if (!witness) return 0;
  const char* input = getenv("QZPC_INPUT");
  if (strcmp(witness, "1") == 0 && input && strcmp(input, "script") == 0) return 1;
  return qzsave::fail(message, size,
                      "Save mod-witness requires exactly QZPC_MOD_WITNESS=1 and QZPC_INPUT=script");
}

int qz_save_witness_name(const char* name) {
  if (!name) return 0;
  if (strcmp(name, kQzSaveWitnessName) == 0) return 1;
  const size_t n = strlen(name), k = sizeof kQzSaveWitnessSuffix - 1;
  // The length test keeps the pointer from moving before the start of the name; a name that is
  // just the suffix counts as a marker.
  return n >= k && strcmp(name + n - k, kQzSaveWitnessSuffix) == 0 ? 1 : 0;
}

// Checks the path as given and, where links make it differ, its resolved form, because a marker
// may lie along either route. Gives 1 for marked, 0 for unmarked and -1 when it cannot tell.
int qz_save_witness_input(const char* path, int is_folder, char* message, size_t size) {
  if (!path) return qzsave::fail(message, size, "Cannot resolve save input custody path");
  // Names starting with "fd:" are answered with 0 before any path handling.
  if (strncmp(path, "fd:", 3) == 0) return 0;
  char full[kQzHostPathMax];
  // The length must be tested before strcpy fills the fixed buffer.
  if (strlen(path) > kPathMax) return qzsave::fail(message, size, "Cannot resolve save input custody path");
  strcpy(full, path);
  if (qz_os_extended_path(full, sizeof full) != 0)
    return qzsave::fail(message, size, "Cannot resolve save input custody path");
  // Trailing slashes are dropped so that the suffix attaches to the name: "/a/b/" must lead to
  // "/a/b.qzpc-mode.json", not to a file inside b.
  std::string p(full);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  char resolved[kQzHostPathMax];
  std::string final_form;
  if (qz_os_resolved_path(p.c_str(), resolved, sizeof resolved) == 0) {
    final_form = resolved;
  } else {
    // Only a file may be absent, as when it is yet to be created; a folder must resolve. errno has
    // to be read before another call can change it.
    if (is_folder || errno != ENOENT)
      return qzsave::fail(message, size, "Cannot inspect resolved save custody scope");
    const size_t slash = p.rfind('/');
    if (p == "/" || slash == std::string::npos)
      return qzsave::fail(message, size, "Cannot inspect save custody parent");
    const std::string parent = slash == 0 ? "/" : p.substr(0, slash);
    if (qz_os_resolved_path(parent.c_str(), resolved, sizeof resolved) != 0)
      return qzsave::fail(message, size, "Cannot inspect save custody parent");
    // The resolved parent takes the unresolved last name: if "/link" leads to "/data",
    // "/link/new.bin" becomes "/data/new.bin".
    final_form = resolved;
    if (final_form.back() != '/') final_form += '/';
    final_form += p.substr(slash + 1);
    if (final_form.size() > kPathMax)
      return qzsave::fail(message, size, "Resolved save custody path is too long");
    // Works on a copy, as the call may rewrite its buffer; only its verdict is used.
    char check[kQzHostPathMax];
    strcpy(check, final_form.c_str());
    if (qz_os_extended_path(check, sizeof check) != 0)
      return qzsave::fail(message, size, "Resolved save custody path is invalid");
  }
  const int first = ancestry(p, is_folder != 0, message, size);
  // A marker or an error on the given path settles the answer; the second climb is skipped when
  // both forms are equal.
  if (first != 0 || final_form == p) return first;
  return ancestry(final_form, is_folder != 0, message, size);
}

// Writes the marker under a temporary name and then moves it into place, so the final name does
// not show a half-written file.
int qz_save_witness_mark(const char* folder, char* message, size_t size) {
  std::string temp, target;
  if (!folder || !join(&temp, folder, ".qzpc-mode-write.tmp") ||
      !join(&target, folder, kQzSaveWitnessName) || qz_host_wide(temp.c_str(), nullptr) != 0 ||
      qz_host_wide(target.c_str(), nullptr) != 0)
    return qzsave::fail(message, size, "Save witness marker path is too long");
  // "x" makes the open fail if the temporary file already exists, and that exit leaves the
  // existing file alone. "b" keeps the newline one byte, so the marker is exactly 84 bytes.
  FILE* f = qz_os_fopen_utf8(temp.c_str(), "wbx");
  if (!f) return qzsave::fail(message, size, "Cannot create save witness marker");
  const bool wrote = fwrite(kQzSaveWitnessMark, 1, kQzSaveWitnessMarkSize, f) == kQzSaveWitnessMarkSize;
  // Closing is its own step so that it happens even after a short write, and before the file is
  // moved or removed; a close error also counts as a failed write.
  const bool closed = fclose(f) == 0;
  // Mend: a move whose folder commit failed has put the marker in place: it is published.
  if (!wrote || !closed || qz_os_replace_file_durable(temp.c_str(), target.c_str()) < 0) {
    qz_os_remove_utf8(temp.c_str());
    return qzsave::fail(message, size, "Cannot publish non-reference save custody marker");
  }
  return 0;
}

// In these strings the first letter is the return type and each further one a parameter: v for
// void, i for an integer, p for a pointer. "vpip" is qz_save_hash(data, length, out). A changed
// parameter list needs its string changed too.
QZ_HOSTFN(qz_save_slot_index, "ip");
QZ_HOSTFN(qz_save_hash_init, "vp");
QZ_HOSTFN(qz_save_hash_update, "vppi");
QZ_HOSTFN(qz_save_hash_final, "vpp");
QZ_HOSTFN(qz_save_hash, "vpip");
QZ_HOSTFN(qz_save_sidecar_verify, "iippipi");
QZ_HOSTFN(qz_save_marker_make, "vipipp");
QZ_HOSTFN_NOSIG(qz_save_marker_verify);
QZ_HOSTFN(qz_save_pair_verify, "ippppi");
QZ_HOSTFN(qz_save_witness_mode, "ipi");
QZ_HOSTFN(qz_save_witness_name, "ip");
QZ_HOSTFN(qz_save_witness_input, "ipipi");
QZ_HOSTFN(qz_save_witness_mark, "ippi");
