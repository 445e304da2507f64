// File handles over the path space: 64 open-file slots with open, read, seek and close, file
// status, 64 directory handles, one read observer, origin records, and the sector services
// behind the console's CD reads. Everything runs on the main thread; the image file is shared by
// every disc handle and the disc worker and is only ever read with positioned reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int kVfsHandles = 64;
constexpr int kVfsDirHandles = 64;
constexpr size_t kVfsSector = 2048;

// Where a handle's bytes come from. Valid only during the call that hands it out (the observer)
// or while the handle stays open (`vfs_origin`).
constexpr int32_t kVfsOriginDisc = 0, kVfsOriginMod = 1, kVfsOriginDeveloper = 2,
                  kVfsOriginVirtual = 3;
struct VfsOrigin {
  int32_t kind;       // kVfsOrigin*
  int32_t index;      // root number + 1 for override folders; see the handle layer for plans
  const char* label;  // the root's label, "developer", "sunvel" or "disc"
  const char* key;    // the slot's key ("" when none)
  const char* virtual_name;  // the virtual source's name buffer, else null
  const void* virtual_info;  // the virtual source's 72-byte information block, else null
};

// Open, read, seek, close. -1 on every failure, with the handle's state unchanged.
int vfs_open(const char* path, int write);
int64_t vfs_read(int handle, void* buffer, int64_t length);  // bytes read, 0 at the end, or -1
int64_t vfs_seek(int handle, int64_t offset, int whence);    // whence 0 start, 1 current, 2 end
int vfs_close(int handle);
// Size of an open handle (its whole file), or -1 for a bad handle.
int64_t vfs_size(int handle);

// Status of a path: 0 with {is folder, size}, or -1.
int vfs_stat(const char* path, int* is_folder, int64_t* size);

// Directory handles: open a listing, take its items one by one (1 item, 0 end, -1 an item whose
// name does not fit `name_size`, which is passed over), close.
int vfs_dir_open(const char* path);
int vfs_dir_next(int handle, char* name, size_t name_size, int* is_folder, int64_t* size);
int vfs_dir_close(int handle);

// The read observer: (origin, data, length, file position or -1, image offset or -1, user).
using VfsReadObserver = void (*)(const VfsOrigin* origin, const void* data, size_t length,
                                 int64_t file_position, int64_t image_offset, void* user);
int vfs_read_observer_register(VfsReadObserver fn, void* user);
int vfs_read_observer_remove(VfsReadObserver fn, void* user);

int vfs_origin(int handle, VfsOrigin* out);
// 1 when the handle reads a host file or the virtual source; 0 otherwise and for a bad handle.
int vfs_is_override(int handle);
// 0 with the handle's index entry offset in the image and archive number (-1 for a root file),
// or -1 when the handle is bad, unused or has no entry.
int vfs_disc_extent(int handle, int64_t* image_offset, int* archive);

// Sector services of the console's CD reads.
int vfs_disc_locate(const char* path, int64_t* offset, int64_t* size);
int vfs_disc_sector_extent(uint32_t first_sector, uint32_t sector_count, FILE** file,
                           int64_t* offset, int64_t* length);
int vfs_disc_read_sectors(uint32_t first_sector, uint32_t sector_count, void* buffer);
void vfs_disc_read_delivered(uint32_t first_sector, uint32_t sector_count, const void* buffer,
                             uint64_t span_start);

// Closes every handle and directory handle and forgets the observer. The program never calls it;
// tests do, between cases (before pathspace_clear).
void vfs_handles_clear();
