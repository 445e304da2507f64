// The console's file-system and CD calls, served by the file layer. The entries are bound at
// their guest addresses (guest pointers arrive converted to host pointers); the sce* twins are
// offered to guest code through the host-function table. A CD read is accepted at once and
// completes at the next frame boundary.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Console status record (written by getstat and dread).
constexpr uint32_t kSceModeFolder = 0x1000, kSceModeFile = 0x2000;
struct SceStatus {
  uint32_t mode;
  uint32_t zero0;
  uint32_t size_low;
  uint8_t zero1[24];
  uint32_t size_high;
  uint8_t zero2[24];
};
static_assert(sizeof(SceStatus) == 64 && offsetof(SceStatus, size_low) == 8 &&
              offsetof(SceStatus, size_high) == 36);
// Console directory entry: the status record, then the name; 264 bytes from offset 64 are
// cleared before the name is written.
constexpr size_t kSceDirentNameClear = 264;
struct SceDirent {
  SceStatus status;
  char name[256];
  uint8_t rest[8];
};
static_assert(sizeof(SceDirent) == 64 + kSceDirentNameClear && offsetof(SceDirent, name) == 64);

// CD file record written by the search call (the date bytes are not touched).
struct SceCdFile {
  uint32_t sector;
  uint32_t size;
  char name[16];
  uint8_t date[8];
};
static_assert(sizeof(SceCdFile) == 32 && offsetof(SceCdFile, name) == 8);

// ---- File calls ----
int32_t qzpc_sce_open(const char* path, int32_t flags);       // handle, or -1
int32_t qzpc_sce_close(int32_t handle);                       // 0 or -1
int32_t qzpc_sce_read(int32_t handle, void* buffer, int32_t length);  // bytes, or -1
int32_t qzpc_sce_write(int32_t handle, const void* buffer, int32_t length);  // always -1
int32_t qzpc_sce_lseek(int32_t handle, int32_t offset, int32_t whence);     // position, or -1
int32_t qzpc_sce_lseek_alt(int32_t handle, int32_t offset, int32_t whence);
int32_t qzpc_sce_dopen(const char* path);                     // directory handle, or -1
int32_t qzpc_sce_dclose(int32_t handle);
int32_t qzpc_sce_dread(int32_t handle, SceDirent* entry);     // 1 item, 0 end, -1
int32_t qzpc_sce_getstat(const char* path, SceStatus* status);  // 0 or -1
int32_t qzpc_sce_path_request(const char* path, int32_t request);  // 0 only for 18 on a folder
int32_t qzpc_sce_ioctl(int32_t handle, int32_t request, void* out);
int32_t qzpc_sce_path_nop(const char* path);                  // 0
void qzpc_sce_io_nop();

int32_t sceOpen(const char* path, int32_t flags);
int32_t sceClose(int32_t handle);
int32_t sceRead(int32_t handle, void* buffer, int32_t length);
int32_t sceWrite(int32_t handle, const void* buffer, int32_t length);
int32_t sceLseek(int32_t handle, int32_t offset, int32_t whence);
int32_t sceDopen(const char* path);
int32_t sceDclose(int32_t handle);
int32_t sceDread(int32_t handle, SceDirent* entry);
int32_t sceGetstat(const char* path, SceStatus* status);
int32_t sceSync();  // 0

// ---- CD calls ----
int32_t sceCdInit(int32_t mode);       // mounts the selected sources: 1, or 0
int32_t sceCdMmode(int32_t media);     // 1
int32_t sceCdDiskReady(int32_t mode);  // 2
// Reads `count` sectors from `first` into `buffer`: 1 accepted, 0 refused. The read mode is
// ignored.
int32_t sceCdRead(uint32_t first, uint32_t count, void* buffer, GuestAddress mode);
int32_t qzpc_sce_cd_sync(int32_t mode);  // 1 while a read is pending (mode 0 waits), else 0
int32_t qzpc_sce_cd_break();             // ends a pending read with its bytes delivered: 1
int32_t qzpc_sce_cd_search_file(SceCdFile* record, const char* path);  // 1 found, 0 not
int32_t qzpc_sce_cd_stub_one(int32_t argument);                       // 1
int32_t qzpc_sce_cd_stub_zero();                                       // 0
int32_t sceCdSync(int32_t mode);
int32_t sceCdBreak();
int32_t sceCdSearchFile(SceCdFile* record, const char* path);
int32_t sceCdGetError();  // 0

// ---- The game's own names of these calls (guest addresses and guest pointers) ----
int32_t func_00508670(GuestAddress path, int32_t flags, int32_t mode);  // open
int32_t func_00508900(int32_t fd);                                      // close
int32_t func_00508a78(int32_t fd, int32_t offset, int32_t whence);      // seek (whence 0, 1, 2)
int32_t func_00508cb8(int32_t fd, GuestAddress buffer, int32_t length);  // read
int32_t func_00508f28(int32_t fd, GuestAddress buffer, int32_t length);  // write: -1
int32_t func_0050a888(GuestAddress path);                                // file-system call: 0
int32_t func_00510460(int32_t mode);                                     // sceCdInit
int32_t func_00510960(int32_t mode);                                     // sceCdDiskReady
