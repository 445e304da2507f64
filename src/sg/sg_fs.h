// The engine's file-system manager and file interface: registered file systems chosen by the
// device prefix of a path, generic file slots and the engine's fopen family over them. The records
// (SgFileSystem, SgFile) are declared in sg/sg.h.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"

struct SgFileSystemManager {
  GuestAddress first;      // newest first, linked through each record's first word
  int32_t maximum;         // 0 or less: no limit
  uint32_t count;
  uint32_t open;
  uint32_t lastError;      // 8 when no file slot was free
  GuestAddress errorCallback;  // guest function (code), or 0
  uint32_t reserved[2];
  uint32_t semaphore[3];   // {count, maximum 1, initial 1}
};
static_assert(sizeof(SgFileSystemManager) == 44);

constexpr GuestAddress kSgFsManager = 0x95FF10;
constexpr GuestAddress kSgFsSemaphoreWord = 0x7CE8C0;
constexpr GuestAddress kSgFsDefaultWord = 0x7CE8BC;
constexpr GuestAddress kSgFsModeTokens = 0x7CDD14;  // five 4-byte texts of the game's data

// Open flags.
constexpr uint32_t kSgFileRead = 1, kSgFileWrite = 2, kSgFileCreate = 4, kSgFileAppend = 8, kSgFileAsync = 0x10;
// Error codes.
constexpr int32_t kSgFsFull = 2, kSgFsRefused = 3, kSgFsNullFs = 4, kSgFsLimit = 5, kSgFsNotFound = 6,
                  kSgFsNameTaken = 7, kSgFsNoSlot = 8;

int32_t qzsg_FsManagerCanAdd();
SgFileSystemManager* qzsg_FsManagerGet();
void* qzsg_FsManagerFindForPath(const char* path);
int32_t qzsg_FsNameTaken(const char* name);
SgFile* qzsg_FsOpenFile(void* fs, const char* path, uint32_t flags, GuestAddress callback, GuestAddress data);
int32_t qzsg_FsFileExists(void* fs, const char* path);
void qzsg_FsNotify(void* fs, int32_t kind);
void qzsg_FsFileComplete(SgFile* file);
SgFile* qzsg_SgFopen(const char* path, const char* mode);
int32_t qzsg_SgFclose(SgFile* file);
int32_t qzsg_SgFread(void* buffer, uint32_t size, uint32_t count, SgFile* file);
int32_t SgFwrite(const void* buffer, uint32_t size, uint32_t count, SgFile* file);
inline constexpr auto& func_004c0420 = SgFwrite;  // its guest entry
int32_t qzsg_SgFseek(SgFile* file, int32_t offset, int32_t origin);
int32_t qzsg_SgFeof(SgFile* file);
int32_t qzsg_SgFexist(const char* path);
// The game build's open of an engine file by name and mode (the engine's fopen).
SgFile* func_004c0240(const char* name, const char* mode);
// Reads one text line into the guest buffer (at most capacity - 1 bytes, 0-terminated, CR LF
// given as LF, the line feed kept); the buffer, or 0 when nothing was read.
GuestAddress func_004c0550(GuestAddress buffer, int32_t capacity, SgFile* file);
int32_t qzsg__rwpathisabsolute(const char* path);
