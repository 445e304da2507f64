// Folder save sources: one save folder (of a console tool, of this system's own card folders,
// or of an emulator's folder memory card) read into an archive with the best time stamps
// available (".qzsave-meta", then the emulator's "_pcsx2_index", then the host's file times),
// and folders of such save folders.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/save/import.h"

using qzsave::fail;

namespace {

constexpr char kEmulatorPrefix[] = "_pcsx2_";
constexpr char kEmulatorIndex[] = "_pcsx2_index";
constexpr size_t kTokenMax = 64;
constexpr int64_t kRootShift = 32400;  // "%ROOT" indexes without "$ROOT" keep local time (UTC+9)

struct HostStat {
  uint64_t size;
  int64_t created;   // seconds since 1970
  int64_t modified;  // seconds since 1970
  int is_folder;
  int is_file;
};

// The status of a path, not following links. The creation time is the file system's birth time;
// Linux: where the file system keeps none, the modification time stands in.
int qz_host_stat(const char* path, HostStat* out) {
  if (qz_host_wide(path, nullptr) != 0) return -1;
  struct statx st;
  if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return -1;
  out->size = st.stx_size;
  out->modified = st.stx_mtime.tv_sec;
  out->created = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_mtime.tv_sec;
  out->is_folder = S_ISDIR(st.stx_mode) ? 1 : 0;
  out->is_file = S_ISREG(st.stx_mode) ? 1 : 0;
  return 0;
}

// The whole file in a new heap buffer (one byte for an empty file) when it holds at most
// `limit` bytes; null otherwise.
uint8_t* readfile(const char* path, uint64_t* length, uint64_t limit) {
  FILE* f = qz_os_fopen_regular_rb(path);  // a pipe or a device named as a save's file is none
  if (!f) return nullptr;
  std::vector<uint8_t> bytes;
  uint8_t block[16384];
  size_t n;
  bool ok = true;
  while ((n = fread(block, 1, sizeof block, f)) > 0) {
    if (bytes.size() + n > limit) {
      ok = false;
      break;
    }
    bytes.insert(bytes.end(), block, block + n);
  }
  if (ferror(f)) ok = false;
  if (fclose(f) != 0) ok = false;
  if (!ok) return nullptr;
  auto* out = static_cast<uint8_t*>(malloc(bytes.empty() ? 1 : bytes.size()));
  if (!out) return nullptr;
  if (!bytes.empty()) memcpy(out, bytes.data(), bytes.size());
  *length = bytes.size();
  return out;
}

void local_time(int64_t seconds, McDateTime* out) {
  if (qz_mc_datetime(seconds, 1, out) != 0) *out = McDateTime{};
}

struct Listing {
  std::string path;
  SaveArchive* archive;
  char* message;
  size_t size;
  uint64_t total;
  bool failed;
  bool has_index;
};

// Reads one entry of a save folder into the archive; the first failure stops the others.
void folder_file(const char* name, Listing* ctx) {
  if (ctx->failed) return;
  if (strncmp(name, kEmulatorPrefix, sizeof kEmulatorPrefix - 1) == 0) {
    if (strcmp(name, kEmulatorIndex) == 0) ctx->has_index = true;
    return;
  }
  if (strcmp(name, kQzSaveMetaName) == 0) return;
  auto stop = [&](const char* text) {
    ctx->failed = true;
    fail(ctx->message, ctx->size, "%s", text);
  };
  const std::string path = ctx->path + "/" + name;
  HostStat st;
  if (qz_host_stat(path.c_str(), &st) != 0 || !st.is_file) return stop("Invalid or linked folder memory-card file");
  SaveArchive* a = ctx->archive;
  if (qz_save_witness_name(name)) {
    a->witness = 1;
    return;
  }
  SaveArchiveFile* slot;
  uint64_t limit;
  const bool sidecar = strcmp(name, kQzSaveSidecarName) == 0;
  const bool marker = strcmp(name, kQzSaveMarkerName) == 0;
  if (sidecar || marker) {
    slot = sidecar ? &a->sidecar : &a->commit_marker;
    if (slot->data) return stop("Duplicate native save metadata");
    limit = sidecar ? kQzSaveSidecarMax : kQzSaveMarkerSize;
  } else {
    if (!qzsave::safe(name) || a->file_count >= kImportFiles)
      return stop("Invalid folder memory-card filename or count");
    if (st.size > kImportSaveBytes - ctx->total) return stop("Folder save exceeds 8 MiB");
    slot = &a->files[a->file_count];
    limit = kImportSaveBytes - ctx->total;
  }
  uint64_t length = 0;
  uint8_t* data = readfile(path.c_str(), &length, limit);
  if (!data) return stop("Cannot read bounded folder memory-card file");
  snprintf(slot->name, sizeof slot->name, "%s", name);
  slot->data = data;
  slot->size = length;
  local_time(st.created, &slot->created);
  local_time(st.modified, &slot->modified);
  if (!sidecar && !marker) {
    ctx->total += length;
    ++a->file_count;
  }
}

// One token of the index into `token` (65 bytes): 1, 0 at the end, -1 when malformed.
int index_token(const char** cursor, const char* end, char* token) {
  const char* p = *cursor;
  for (;;) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == 0)) ++p;
    if (p < end && *p == '#') {
      while (p < end && *p != '\n') ++p;
      continue;
    }
    break;
  }
  if (p >= end) {
    *cursor = p;
    return 0;
  }
  const char* start;
  size_t n;
  if (strchr("{}:,", *p)) {
    start = p++;
    n = 1;
  } else if (*p == '\'' || *p == '"') {
    const char quote = *p++;
    start = p;
    while (p < end && *p != quote) ++p;
    if (p >= end) return -1;
    n = static_cast<size_t>(p - start);
    ++p;
    if (n == 0) return -1;
  } else {
    start = p;
    while (p < end && !strchr("{}:, \t\r\n#", *p)) ++p;
    n = static_cast<size_t>(p - start);
  }
  if (n > kTokenMax || memchr(start, '\\', n)) return -1;
  memcpy(token, start, n);
  token[n] = 0;
  *cursor = p;
  return 1;
}

bool decimal(const char* text, int64_t* out) {
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (!*p) return false;
  int64_t v = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    const int digit = *p - '0';
    if (v > (INT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *out = negative ? -v : v;
  return true;
}

}  // namespace

namespace qzsave {

bool safe(const char* name) {
  if (!name) return false;
  const size_t n = strlen(name);
  if (n < 1 || n > 32 || name[0] == '.' || name[n - 1] == ' ' || name[n - 1] == '.') return false;
  for (size_t i = 0; i < n; ++i)
    if (name[i] < ' ' || name[i] > '~' || strchr("<>:\"/\\|?*", name[i])) return false;
  return true;
}

void note_profile_folder() {
  fprintf(stderr, "qzpc: skipping %s (the game's own profile folder, not a slot save)\n", kImportProfileFolder);
}

int pcsx2_index(const char* text, size_t length, SaveArchive* archive) {
  if (memchr(text, 0, length)) return -1;
  const std::string all(text, length);
  const int64_t shift =
      all.find("%ROOT") != std::string::npos && all.find("$ROOT") == std::string::npos ? kRootShift : 0;
  const char* cursor = text;
  const char* end = text + length;
  char token[kTokenMax + 1], colon[kTokenMax + 1], value[kTokenMax + 1];
  int depth = 0;
  McDateTime* created = nullptr;
  McDateTime* modified = nullptr;
  int rc;
  while ((rc = index_token(&cursor, end, token)) == 1) {
    if (strcmp(token, ",") == 0 || strcmp(token, "---") == 0 || strcmp(token, "...") == 0) continue;
    if (strcmp(token, "{") == 0) {
      if (++depth > 2) return -1;
      continue;
    }
    if (strcmp(token, "}") == 0) {
      if (--depth < 0) return -1;
      continue;
    }
    if (index_token(&cursor, end, colon) != 1 || strcmp(colon, ":") != 0) return -1;
    const bool is_created = strcmp(token, "timeCreated") == 0;
    if (is_created || strcmp(token, "timeModified") == 0 || strcmp(token, "order") == 0) {
      int64_t v;
      if (index_token(&cursor, end, value) != 1 || !decimal(value, &v)) return -1;
      McDateTime* target = is_created ? created : strcmp(token, "order") == 0 ? nullptr : modified;
      if (!target) continue;
      if ((shift > 0 && v > INT64_MAX - shift) || qz_mc_datetime(v + shift, 0, target) != 0) return -1;
      continue;
    }
    created = modified = nullptr;
    if (strcmp(token, "$ROOT") == 0 || strcmp(token, "%ROOT") == 0) {
      created = &archive->created;
      modified = &archive->modified;
      continue;
    }
    for (uint64_t i = 0; i < archive->file_count && i < kImportFiles; ++i) {
      if (strcmp(archive->files[i].name, token) == 0) {
        created = &archive->files[i].created;
        modified = &archive->files[i].modified;
        break;
      }
    }
  }
  return rc == 0 && depth == 0 ? 0 : -1;
}

int folder(const char* path, const char* name, SaveArchive* out, char* message, size_t size) {
  memset(out, 0, sizeof *out);
  if (!safe(name)) return fail(message, size, "Invalid save directory name");
  snprintf(out->name, sizeof out->name, "%s", name);
  HostStat st;
  if (qz_host_stat(path, &st) != 0) return fail(message, size, "Cannot read save folder metadata");
  const int custody = qz_save_witness_input(path, 1, message, size);
  if (custody < 0) return -1;
  if (custody == 1) out->witness = 1;
  local_time(st.created, &out->created);
  local_time(st.modified, &out->modified);
  Listing ctx{path, out, message, size, 0, false, false};
  std::vector<std::string> names;
  // Mend: entries are read in name order, so what an import does never depends on the disk's order.
  bool enumerated = list_sorted(path, &names) == 0;
  if (enumerated)
    for (const std::string& entry : names) folder_file(entry.c_str(), &ctx);
  if (enumerated && ctx.has_index) {
    const std::string index = std::string(path) + "/" + kEmulatorIndex;
    uint64_t length = 0;
    std::unique_ptr<uint8_t, decltype(&free)> text(readfile(index.c_str(), &length, kImportIndexMax), free);
    enumerated = text && pcsx2_index(reinterpret_cast<const char*>(text.get()), length, out) == 0;
  }
  if (enumerated && metadata(path, out, nullptr) != 0) enumerated = false;
  if (!enumerated) return fail(message, size, "Cannot enumerate save folder or read timestamps");
  return ctx.failed ? -1 : 0;
}

int folder_dir(const char* path, QzImportState* state) {
  std::vector<std::string> names;
  // Mend: save folders are taken in name order, so which save gets which slot never depends on
  // the disk's order.
  if (list_sorted(path, &names) != 0) return -1;
  for (const std::string& name : names) {
    if (name.compare(0, sizeof kQzSaveSlotPrefix - 1, kQzSaveSlotPrefix) != 0) continue;
    // Mend: the game's own profile folder is no slot save; skipping it lets real cards import.
    if (name == kImportProfileFolder) {
      note_profile_folder();
      continue;
    }
    const std::string child = std::string(path) + "/" + name;
    if (!qz_os_is_dir_nofollow(child.c_str())) return -1;
    auto archive = std::make_unique<SaveArchive>();
    char* message = nullptr;
    size_t size = 0;
    import_state_message(state, &message, &size);
    if (folder(child.c_str(), name.c_str(), archive.get(), message, size) != 0 ||
        collect(archive.get(), state) != 0) {
      qzsave_archive_free(archive.get());
      return -1;
    }
    qzsave_archive_free(archive.get());
  }
  return 0;
}

}  // namespace qzsave
