// The disc index: every file of the image's three CVM archives (DATA, BGM, BTL) and of the
// image's own root tree in one array sorted by name, and the identity of the indexed image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/os/files.h"

constexpr int kArchiveData = 0, kArchiveBgm = 1, kArchiveBtl = 2, kArchiveRoot = 3;
constexpr size_t kDiscPathMax = 1199;   // bytes of the image path
constexpr size_t kFullKeyMax = 517;     // characters of a full key

struct DiscIndexEntry {
  char* name;       // path inside its tree: upper case, '/' between folders, no version
  int32_t archive;  // kArchiveData .. kArchiveRoot
  int64_t offset;   // byte offset of the data from the start of the image
  int64_t size;     // bytes
};

// Opens the image and builds the index; with `with_identity` the image's identity is kept and
// must be the same after indexing. 0, or -1 with one line on stderr (none for a failed identity
// or a changed image) and no index and no open image left behind. Image files that are not
// regular files (folders, pipes, devices) are refused as unopenable. Once an index is built,
// the same path answers 0 and any other path -1, and the index stays as it is.
int index_disc(const char* image_path, int with_identity);

// Index order: names as unsigned bytes (a prefix first), then DATA, BGM, BTL, root.
int cmp_entry(const DiscIndexEntry* a, const DiscIndexEntry* b);

// 1 when the open file's current identity equals `identity`; 0 otherwise or when it cannot be
// taken.
int same_identity(FILE* file, const DiscIdentity* identity);

// "DATA/<name>", "BGM/<name>", "BTL/<name>" or the bare name of a root entry, into `buffer`.
// -1 for a null argument, a bad archive or a key that does not fit.
int full_key(const DiscIndexEntry* entry, char* buffer, size_t size);
// "DATA", "BGM", "BTL" for archives 0 to 2, else null.
const char* archive_volume_name(int archive);

// The index as built (empty until a build succeeds).
const DiscIndexEntry* disc_index_entries();
size_t disc_index_count();
// First entry whose name is not below `name` (the count when none).
size_t disc_index_lower_bound(const char* name);
FILE* disc_index_image();                    // the open image, or null
const char* disc_index_path();               // the indexed image's path ("" when none)
const DiscIdentity* disc_index_identity();   // kept by an indexing with identity

// Forbids the disc: a later build fails. Set by the path space.
void disc_index_set_forbidden(bool forbidden);
bool disc_index_forbidden();

// Frees the index and closes the image. The program never calls it (a built index lives until
// the process ends); tests do, between cases.
void disc_index_clear();
