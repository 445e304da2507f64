// The file service: game paths and volumes, the queue of whole-file requests pumped once per
// tick, the pak archives and the file cache, and the engine file systems over them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// A queued file request (868 bytes of guest memory). Game code keeps its guest address and reads
// the state and the data word directly. The part from `caller_buffer` on is the request's file
// part: the archive parser gets its address and the cache marks its entries with it.
constexpr uint32_t kCdvdOpen = 0, kCdvdRead = 1, kCdvdWait = 2, kCdvdParse = 3, kCdvdDone = 4;
// Mend: a request whose file cannot be opened, or fails to read kCdvdReadTries times, ends in
// this state (no data, a line naming the file) and the queue goes on; the console retried for ever.
constexpr uint32_t kCdvdFailed = 5;
constexpr int kCdvdReadTries = 3;
struct HCdvdRequest {
  GuestAddress prev;           // previous request (the list head for the first)
  GuestAddress next;           // 0 for the last
  uint32_t caller_buffer;      // not 0: the service never frees the data buffer
  uint32_t state;              // kCdvd*
  char name[256];              // request name: "VOL:\\" + the game path, upper case, '\\'
  GuestAddress data;           // first byte of the file, a multiple of 64
  GuestAddress buffer;         // the allocated block that holds the data
  uint32_t size;               // bytes
  uint8_t unused0[8];
  uint32_t size2;              // bytes (the archive parser and the end fill use this copy)
  uint8_t unused1[40];
  uint32_t archive;            // not 0: a ".pak" archive
  GuestAddress handle;         // middleware file handle, 0 while no file is open
  char open_name[256];         // "VOL:" or "BTL:" + the file name
  char directory[256];         // the request name up to and including its last '\\'
  int16_t members;             // 1 for a plain file, else the members entered
  int16_t references;
  int16_t releases_pending;    // releases received while the request was not in state 0
  int16_t polls;               // raised at every status poll
  int16_t failed_reads;        // short reads and read errors so far (kept in the unused bytes)
  uint8_t unused2[2];
};
static_assert(sizeof(HCdvdRequest) == 868);
static_assert(offsetof(HCdvdRequest, caller_buffer) == 8 && offsetof(HCdvdRequest, state) == 12 &&
              offsetof(HCdvdRequest, name) == 16 && offsetof(HCdvdRequest, data) == 272 &&
              offsetof(HCdvdRequest, size2) == 292 && offsetof(HCdvdRequest, archive) == 336 &&
              offsetof(HCdvdRequest, handle) == 340 && offsetof(HCdvdRequest, open_name) == 344 &&
              offsetof(HCdvdRequest, directory) == 600 && offsetof(HCdvdRequest, members) == 856);

namespace cdvd {
// Whether the pump is done with a request: its file loaded, or its request failed (no data).
inline bool request_ended(const HCdvdRequest* r) { return r && (r->state == kCdvdDone || r->state == kCdvdFailed); }
inline bool request_failed(const HCdvdRequest* r) { return r && r->state == kCdvdFailed; }
// Mend: for a wait that has no way on without its file. `loaded` is the wait's poll of the
// request; once the request has failed the run stops in order with a line naming the file (exit
// code 4) instead of waiting for ever.
int32_t loaded_or_stop(const HCdvdRequest* r, int32_t loaded);
}  // namespace cdvd

// A file cache entry (148 bytes; 256 entries at kCdvdCache).
struct HCdvdCacheEntry {
  uint32_t in_use;
  GuestAddress owner;  // the request's file part, or the archive image of whole-archive entries
  char name[128];      // full name in request form
  GuestAddress data;
  uint32_t size;
  uint32_t position;   // read position of the archive file system's open copy
};
static_assert(sizeof(HCdvdCacheEntry) == 148);

// Guest memory of the file service (statics of the executable).
constexpr GuestAddress kCdvdHddBuffers = 0x7CF780;   // 5 x 2,048 bytes
constexpr GuestAddress kCdvdPakBuffers = 0x7D1F80;   // 5 x 2,048 bytes
constexpr GuestAddress kCdvdHostBuffers = 0x7D4780;  // 5 x 2,048 bytes
constexpr GuestAddress kCdvdCache = 0x7D6F80;        // 256 x HCdvdCacheEntry
constexpr int kCdvdCacheEntries = 256;
constexpr GuestAddress kCdvdListHead = 0x7E0380;     // an HCdvdRequest used only for its links

// Engine allocation hint of the file service's records and buffers.
constexpr uint32_t kCdvdAllocHint = 0x40000;
// Game paths longer than this are refused (the request name with its terminator fills 256 bytes).
constexpr size_t kCdvdPathMax = 250;
// Full cache names of this many characters or more are not entered.
constexpr size_t kCdvdCacheNameMax = 128;
// H_Cdvd_ReadSync gives up after this many frames in which the queue could not move on (no
// memory for a buffer).
constexpr int kCdvdSyncStallFrames = 600;

// ---- Requests ----
void H_Cdvd_Init();
HCdvdRequest* H_Cdvd_Request(const char* path, int32_t archive);
void H_Cdvd_Read();
int32_t H_Cdvd_IsFileLoaded(HCdvdRequest* request);
void H_Cdvd_ReadSync(HCdvdRequest* request);
int32_t H_Cdvd_Destroy(HCdvdRequest* request);
void H_Cdvd_Noop();

// ---- Game paths, volumes and directory tables ----
int32_t H_Cdvd_FileExists(const char* path);
int32_t H_Cdvd_SplitPath(const char* name, char* file_out, char* dir_out);
int32_t H_Cdvd_BuildVolumePaths(const char* name, char* open_out, char* dir_out);
void H_Cdvd_SelectDirectory(const char* dir);
int32_t H_Cdvd_NormalizePath(const char* source, char* destination);
char* H_Cdvd_BuildPathUppercase(const char* path, char* destination);

// The volume prefixes and directory tables: words that hold guest addresses of strings of the
// program's own image (written once the guest memory exists; an empty string ends each table).
extern GuestAddress sCdvdVolumePrefix;   // "VOL:" for split paths and existence checks
extern GuestAddress sCdvdVolumePrefixB;  // "VOL:", the default prefix of an open name
extern GuestAddress sCdvdBattlePrefix;   // "BTL:", the prefix for battle directories
constexpr int kCdvdBattleDirs = 25, kCdvdGameDirs = 123;
extern GuestAddress sCdvdBtlDirectories[kCdvdBattleDirs + 1];  // decides the "BTL:" prefix
extern GuestAddress sBtlModelDirNames[28];                      // selects the battle slot
extern GuestAddress sGameDirNames[kCdvdGameDirs + 1];           // selects the data slot
// The request name of a game path into `out` (256 bytes): "VOL:\\" and the path in upper case
// with '\\' separators. A path longer than kCdvdPathMax is refused with a line on standard error:
// false, and `out` is left empty.
bool H_Cdvd_MakeRequestName(const char* path, char* out);

// ---- Pak archives and the file cache ----
void H_Cdvd_ParseArchive(void* file_part);
void H_Cdvd_CacheAdd(GuestAddress owner, void* data, uint32_t size, const char* name);
void func_00102030(GuestAddress owner, void* data, uint32_t size, const char* name);
void* H_Cdvd_CacheFindFile(const char* path, uint32_t* size_out);
// The name (request form) of the smallest cached file whose bytes hold the guest address, or null:
// the engine's namer of memory streams (installed with the file systems).
const char* H_Cdvd_CacheNameAt(GuestAddress at);
void* H_Cdvd_ArchiveGetFile(HCdvdRequest* request, int32_t index, uint32_t* size_out);
void* H_Cdvd_ArchiveEntryName(HCdvdRequest* request, int32_t index);
// The image's size in bytes bounds the walk over its members.
void H_Cdvd_CacheAddArchiveEntries(const char* dir_path, void* image, uint32_t image_size);
void H_Cdvd_CacheRemove(GuestAddress owner);
// The loaded file holding guest address `a`: of the cache's files and archive members whose bytes
// hold it, the one ending first (a member before its archive), with its bytes from `a` to its end
// in `left`. Null (and 0) when no cached file holds the address.
const HCdvdCacheEntry* H_Cdvd_CacheHolding(GuestAddress a, uint32_t* left);
// The bytes from `a` to the end of the loaded file holding it, or `otherwise` when no cached file
// holds it: the size of a file or member handed on without one (message files, sprite sets,
// effect files).
uint32_t H_Cdvd_CacheBytesFrom(GuestAddress a, uint32_t otherwise);

// ---- Engine file systems and middleware streams ----
// Mounts "hst:" (the engine's host file system), "pak:" (over the file cache; the default file
// system) and "hdd:" (the console's "pfs0:" partition).
void H_Cdvd_InitFileSystems();
// A new file-system record (engine memory) with `count` file objects over the buffers
// (buffers + i x buffer_size), or null when a file system of that name is registered already.
void* H_Cdvd_CreateArchiveFileSystem(int32_t count, void* buffers, int32_t buffer_size, const char* prefix,
                                     const char* name);
void* H_Cdvd_CreateHddFileSystem(int32_t count, void* buffers, int32_t buffer_size, const char* prefix,
                                 const char* name);

// File objects of the two file systems: the engine's header, then the file system's own data.
struct HCdvdPakFile {
  uint8_t engine[112];    // SgFile
  HCdvdCacheEntry entry;  // copy of the open file's cache entry; its position is the read position
  uint8_t unused[12];
};
static_assert(sizeof(HCdvdPakFile) == 272 && offsetof(HCdvdPakFile, entry) == 112);
struct HCdvdHddFile {
  uint8_t engine[112];    // SgFile
  uint32_t unused0;
  int32_t fd;             // console file descriptor
  uint8_t unused1[24];
};
static_assert(sizeof(HCdvdHddFile) == 144 && offsetof(HCdvdHddFile, fd) == 116);

// The engine's seek result: {new position, second word}.
struct HCdvdSeekResult {
  int64_t position;
  int64_t extra;
};
static_assert(sizeof(HCdvdSeekResult) == 16);

// Callbacks of "pak:" (called by the engine's file-system manager). A name is a guest address
// (1 stands for no name). Seek origins: 1 start, 2 current, 3 end.
void* H_Cdvd_StreamGetSlot(void* fs, int32_t index);
void H_Cdvd_StreamContextFree(void* fs);
int32_t H_Cdvd_StreamAttachCacheEntry(void* fs, void* file, GuestAddress name);  // 1 found, 2 not
void H_Cdvd_StreamNoop(void* file);
int32_t H_Cdvd_StreamReadChunk(void* file, void* destination, int32_t length);
HCdvdSeekResult* H_Cdvd_StreamSeek(HCdvdSeekResult* result, void* file, int32_t offset, int32_t origin);
int32_t H_Cdvd_StreamComplete(void* file);  // -1 at the end, else 0
int32_t H_Cdvd_IsCached(void* fs, GuestAddress name);
// Callbacks of "hdd:" ("hdd:" + rest is the console's "pfs0:" + rest).
void* H_Cdvd_FileContextSlot(void* fs, int32_t index);
void H_Cdvd_FileContextFree(void* fs);
int32_t H_Cdvd_HddFileOpen(void* fs, void* file, const char* name, int32_t mode);  // 1, or 3 refused
int32_t H_Cdvd_HddFileClose(void* file);
int32_t H_Cdvd_SlotRead(void* file, void* destination, int32_t length);
int32_t H_Cdvd_SlotWrite(void* file, const void* source, int32_t length);
HCdvdSeekResult* H_Cdvd_SlotSeek(HCdvdSeekResult* result, void* file, int32_t offset, int32_t origin);
int32_t func_001028d0(void* file);  // end of file: -1 at the end, else 0
int32_t H_Cdvd_HddFileExists(void* fs, const char* name);

// The console file calls of "hdd:"; tests put stand-ins in their place.
struct HCdvdConsoleFiles {
  int32_t (*open)(GuestAddress path, int32_t flags, int32_t mode);
  int32_t (*close)(int32_t fd);
  int32_t (*seek)(int32_t fd, int32_t offset, int32_t whence);
  int32_t (*read)(int32_t fd, GuestAddress buffer, int32_t length);
  int32_t (*write)(int32_t fd, GuestAddress buffer, int32_t length);
  int32_t (*fs_call)(GuestAddress path);
};
void H_Cdvd_UseConsoleFiles(const HCdvdConsoleFiles* files);  // null: the console's own calls
// The engine's file-system manager calls of the mounts; tests put a stand-in in their place.
struct HCdvdFsEngine {
  int32_t (*open_manager)(int32_t limit);
  void* (*host_create)(int32_t count, void* buffers, int32_t buffer_size, const char* prefix, const char* name);
  void* (*find)(const char* name);
  int32_t (*init)(void* fs, int32_t count, const char* name, const char* prefix);
  int32_t (*register_fs)(void* fs);
  int32_t (*set_default)(void* fs);
};
void H_Cdvd_UseFsEngine(const HCdvdFsEngine* engine);  // null: the engine's own calls

// Middleware entries by game path.
void H_Cdvd_StreamOpenByPath(void* sound, const char* path);
void H_Cdvd_StreamOpenHandle(void* sound, const char* path);
int32_t func_001024a0(int32_t partition, const char* path, int32_t ignored, void* info);
// 1 when a partition load of the game path (as func_001024a0 makes it) would find no file on the
// disc: the file stays missing, and asking again only repeats the failure.
int32_t H_Cdvd_PartitionFileMissing(const char* path);
// The file name ("VOL:" + name) of the last stream started or loaded by path: the player reads it
// until the file opens.
const char* H_Cdvd_StreamFileName();
int32_t H_Cdvd_StartPlayback(GuestAddress player, const char* name, int32_t loop);
