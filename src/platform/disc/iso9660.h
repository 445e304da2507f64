// ISO 9660 reader: positioned reads of the image file and a walk over one directory tree.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t kIsoSector = 2048;
constexpr int kIsoMaxDepth = 16;      // directory levels below a tree's root
constexpr size_t kIsoPathMax = 511;   // characters of a path inside a tree
constexpr size_t kIsoMaxRecords = size_t{1} << 20;  // directory records of one tree

// Positioned read: (file, buffer, length, offset) → 0, -1 on failure, -2 when the file offers no
// positioned read.
using IsoPreadHook = int (*)(FILE* file, void* buffer, size_t length, uint64_t offset);
// Installs the positioned read for all later reads (null: seek and read).
void iso_set_pread(IsoPreadHook hook);

// Reads exactly `length` bytes at `offset`: 0, else -1 with errno set (EIO when nothing better).
int iso_read_at(FILE* file, uint64_t offset, void* buffer, size_t length);

// True when the image starting at byte `base` has its primary volume descriptor at sector 16
// (type 1, "CD001"): the file is an ISO 9660 image, whatever its tree holds.
bool iso_has_primary_descriptor(FILE* file, uint64_t base);

// Called for every file of a tree: path inside the tree (upper case, '/' between folders, no
// version suffix), byte offset of the file's data in the host file, size in bytes.
using IsoVisitor = void (*)(void* state, const char* path, uint64_t offset, uint64_t size);

// Walks the ISO 9660 tree whose image starts at byte `base` of the file. -1 when the volume
// descriptor is not a primary one with a directory root, a directory extent cannot be read or
// lies outside the file, the tree is deeper than 16 levels or a path is longer than 511
// characters. A malformed record (too short, past the extent's end or across a sector boundary)
// ends the scan of its directory; the walk still succeeds. A file whose data would end past the
// end of the host file is not visited; iso_walk_skipped() counts those of the last walk.
// Each directory extent is walked once: a folder record pointing at an extent already walked is
// skipped, and one line on standard error counts those of the walk. A tree of more than
// kIsoMaxRecords directory records fails the walk with one line.
int iso_walk(FILE* file, uint64_t base, IsoVisitor visitor, void* state);
// The same walk with another bound on the directory records.
int iso_walk_bounded(FILE* file, uint64_t base, IsoVisitor visitor, void* state, size_t max_records);
size_t iso_walk_skipped();
