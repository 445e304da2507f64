/*
 * Builds an in-memory list of the files on a disc image and answers lookups in it. index_disc
 * opens the image, walks the root tree to find the three archive containers, checks their headers,
 * walks the tree inside each, walks the root again to add its own files, and sorts the result. The
 * functions share file-level variables and take no lock; the open image doubles as the sign that
 * an index exists. A failed build goes through clean_up, so that a later attempt starts empty.
 */
#include "platform/disc/disc_index.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/disc/iso9660.h"
#include "platform/os/files.h"

namespace {
constexpr size_t kInitialEntries = 4096;
// The ISO image inside a container starts this many bytes into the container: one at byte 20480
// has its tree walked from base 26624.
constexpr uint64_t kCvmIsoOffset = 6144;
const char* const kArchiveFiles[3] = {"DATA.CVM", "BGM.CVM", "BTL.CVM"};
const char* const kVolumeNames[3] = {"DATA", "BGM", "BTL"};

DiscIndexEntry* entries = nullptr;
size_t n_entries = 0;
size_t cap_entries = 0;
FILE* image = nullptr;
char disc_path[kDiscPathMax + 1];
DiscIdentity identity;
bool forbidden = false;

struct RootScan {
  unsigned found = 0;  // bits 1, 2, 4: DATA, BGM, BTL
  uint64_t offset[3] = {};
  uint64_t size[3] = {};
};

struct AddState {
  int32_t archive;
  bool error = false;
};

// Compares whole paths inside the tree, so a DATA.CVM in a subfolder does not match. If a name
// occurs twice, the later record wins.
void root_visit(void* state, const char* path, uint64_t offset, uint64_t size) {
  auto* s = static_cast<RootScan*>(state);
  for (int i = 0; i < 3; ++i)
    if (strcmp(path, kArchiveFiles[i]) == 0) {
      s->found |= 1u << i;
      s->offset[i] = offset;
      s->size[i] = size;
    }
}

void add_visit(void* state, const char* path, uint64_t offset, uint64_t size) {
  auto* s = static_cast<AddState*>(state);
  // A visitor cannot stop the walk, so after a failure the remaining calls fall through here and
  // index_disc checks the flag afterwards.
  if (s->error) return;
  if (n_entries == cap_entries) {
    size_t cap = cap_entries ? cap_entries * 2 : kInitialEntries;
    // The result goes to a separate pointer first: when realloc fails, the old array is still
    // owned by `entries` and clean_up can free its names.
    auto* grown = static_cast<DiscIndexEntry*>(realloc(entries, cap * sizeof *entries));
    if (!grown) {
      s->error = true;
      return;
    }
    entries = grown;
    cap_entries = cap;
  }
  // The path lives in the walker's buffer, which the next record overwrites, so the entry owns a
  // copy that clean_up frees.
  char* name = strdup(path);
  if (!name) {
    s->error = true;
    return;
  }
  entries[n_entries++] = {name, s->archive, int64_t(offset), int64_t(size)};
}

// Files cut off by a truncated image are left out of the index; say so once per tree.
void report_skipped(const char* tree) {
  if (size_t n = iso_walk_skipped())
    fprintf(stderr, "qzpc: vfs: %zu file(s) of %s lie past the end of the image and are left out\n", n, tree);
}

// Keeps the array and its capacity for the next build and frees only the names. Returns -1 so that
// index_disc can fail in one statement.
int clean_up() {
  for (size_t i = 0; i < n_entries; ++i) free(entries[i].name);
  n_entries = 0;
  if (image) fclose(image);
  image = nullptr;
  disc_path[0] = 0;
  return -1;
}
}  // namespace

int cmp_entry(const DiscIndexEntry* a, const DiscIndexEntry* b) {
  int c = strcmp(a->name, b->name);  // compares as unsigned bytes
  if (c) return c < 0 ? -1 : 1;
  return a->archive < b->archive ? -1 : a->archive > b->archive ? 1 : 0;
}

int same_identity(FILE* file, const DiscIdentity* kept) {
  DiscIdentity now;
  if (!file || !kept || qz_os_file_identity(file, &now) != 0) return 0;
  return memcmp(&now, kept, sizeof now) == 0 ? 1 : 0;
}

const char* archive_volume_name(int archive) {
  return archive >= 0 && archive < 3 ? kVolumeNames[archive] : nullptr;
}

int full_key(const DiscIndexEntry* entry, char* buffer, size_t size) {
  if (!entry || !entry->name || !buffer || size == 0) return -1;
  int n;
  if (entry->archive == kArchiveRoot)
    n = snprintf(buffer, size, "%s", entry->name);
  else if (const char* vol = archive_volume_name(entry->archive))
    n = snprintf(buffer, size, "%s/%s", vol, entry->name);
  else
    return -1;
  // snprintf returns the length it needed, so a value of `size` or more means the key was cut, and
  // it is emptied rather than left usable. The longest walker path, 511 characters, makes 516 with
  // "DATA/" and still fits.
  if (n < 0 || size_t(n) >= size || size_t(n) > kFullKeyMax) {
    buffer[0] = 0;
    return -1;
  }
  return 0;
}

int index_disc(const char* path, int with_identity) {
  if (forbidden || !path || strlen(path) > kDiscPathMax) return -1;
  // A built index is never rebuilt: the same image is already indexed, another one is refused.
  if (image) return strcmp(path, disc_path) == 0 ? 0 : -1;
  snprintf(disc_path, sizeof disc_path, "%s", path);
  image = qz_os_fopen_regular_rb(path);  // no wait on a pipe or a device
  if (!image) {
    fprintf(stderr, "qzpc: vfs: cannot open disc image %s\n", qzdiag_escaped(path).c_str());
    disc_path[0] = 0;
    return -1;
  }
  // Taken before the first read and compared again after the sort, so an image replaced or altered
  // in between does not leave a mixed index.
  if (with_identity && qz_os_file_identity(image, &identity) != 0) return clean_up();

  RootScan scan;
  // 7 is bits 1, 2 and 4 together, so a single missing container fails the build.
  if (iso_walk(image, 0, root_visit, &scan) != 0 || scan.found != 7) {
    fprintf(stderr, "qzpc: vfs: %s is not a complete disc (missing CVM containers)\n", qzdiag_escaped(path).c_str());
    return clean_up();
  }
  for (int i = 0; i < 3; ++i) {
    char magic[4];
    if (scan.size[i] < 4 || iso_read_at(image, scan.offset[i], magic, 4) != 0 ||
        memcmp(magic, "CVMH", 4) != 0) {
      fprintf(stderr, "qzpc: vfs: %s has no CVMH header\n", kArchiveFiles[i]);
      return clean_up();
    }
  }
  for (int i = 0; i < 3; ++i) {
    AddState add{i};
    if (iso_walk(image, scan.offset[i] + kCvmIsoOffset, add_visit, &add) != 0 || add.error) {
      fprintf(stderr, "qzpc: vfs: cannot index %s\n", kArchiveFiles[i]);
      return clean_up();
    }
    // Must come before the next walk, which resets the skipped count.
    report_skipped(kArchiveFiles[i]);
  }
  AddState root{kArchiveRoot};
  if (iso_walk(image, 0, add_visit, &root) != 0 || root.error) {
    fprintf(stderr, "qzpc: vfs: cannot index the disc root\n");
    return clean_up();
  }
  report_skipped("the disc root");
  // Stable, so two records with the same name in the same archive keep the order in which the walk
  // met them.
  std::stable_sort(entries, entries + n_entries,
                   [](const DiscIndexEntry& a, const DiscIndexEntry& b) { return cmp_entry(&a, &b) < 0; });
  if (with_identity && !same_identity(image, &identity)) return clean_up();
  return 0;
}

const DiscIndexEntry* disc_index_entries() { return entries; }
size_t disc_index_count() { return n_entries; }
size_t disc_index_lower_bound(const char* name) {
  if (!name) return n_entries;
  // Only the name is compared, so the archive of the key does not matter and the result is the
  // first of several equal names. The cast is needed for the field's type; nothing writes through
  // it.
  DiscIndexEntry key{const_cast<char*>(name), -1, 0, 0};
  return size_t(std::lower_bound(entries, entries + n_entries, key,
                                 [](const DiscIndexEntry& a, const DiscIndexEntry& b) {
                                   return strcmp(a.name, b.name) < 0;
                                 }) - entries);
}
FILE* disc_index_image() { return image; }
const char* disc_index_path() { return disc_path; }
const DiscIdentity* disc_index_identity() { return &identity; }
void disc_index_set_forbidden(bool f) { forbidden = f; }
bool disc_index_forbidden() { return forbidden; }

// Pointers got from disc_index_entries are invalid after this. The forbidden flag is kept.
void disc_index_clear() {
  clean_up();
  free(entries);
  entries = nullptr;
  cap_entries = 0;
  memset(&identity, 0, sizeof identity);
}
