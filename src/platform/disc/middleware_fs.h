// The audio middleware's read-only file-system device over the path space: volume-prefixed names
// ("VOL:", "BTL:", "BGM:", "ENV:") resolve to paths, files open as windows onto file handles and
// read in 2,048-byte sectors synchronously on the main thread, while the middleware sees each
// read as busy until a kernel alarm completes it at the next frame boundary.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// A read window (40 bytes of guest memory from the platform's guest heap, so that the
// middleware's file-system layer can hold its guest address): the device beneath the
// middleware's file-read handles.
constexpr uint8_t kAdxfOpen = 1, kAdxfReading = 2, kAdxfReadDone = 3, kAdxfError = 4;
struct AdxfHandle {
  uint8_t in_use;
  uint8_t state;
  uint8_t pad0[2];
  int32_t vfs;           // file-layer handle
  int64_t window_start;  // byte offset of the window in the file
  int64_t window_size;   // bytes
  int64_t position;      // bytes from the window start
  uint32_t alarm;        // pending completion alarm, 0 when none
  uint32_t pad1;
};
static_assert(sizeof(AdxfHandle) == 40);
static_assert(offsetof(AdxfHandle, state) == 1 && offsetof(AdxfHandle, window_size) == 16);

// ---- Names, windows, reads ----

// Resolves a volume-prefixed name ("VOL:", "BTL:", "BGM:", "ENV:" or none, which is a DATA name)
// into a path of the path space in `out` (`size` bytes). `image` (or null) is a loaded image whose
// directory the game's directory tables know. 0 when the path is an existing file, else -1.
int qzpc_adxf_resolve_name(const char* name, const void* image, char* out, size_t size);
// A window of `sector_count` sectors from `first_sector` of the named file (cut to the file's
// end), or null after printing "qzpc: ADXF partition open: <name> not found" (the first time
// that name is asked for: a missing file is reported once a run).
AdxfHandle* qzpc_rofs_open_window(const char* name, const void* image, int32_t first_sector,
                                  int32_t sector_count);
// 1 when the name (with `image` as for a window) names no file on the disc: such a file stays
// missing, so a caller need not ask again.
int qzpc_rofs_window_missing(const char* name, const void* image);
// Forgets which names were reported missing (a new disc is mounted; a test starts afresh).
void qzpc_rofs_forget_missing();
void qzpc_rofs_close_window(AdxfHandle* handle);
void qzpc_rofs_close(AdxfHandle* handle);
// Reads `count` sectors from the current position into `buffer` at once, zero-filling what lies
// beyond the window, and reports the read as busy until the next frame boundary. The count on
// acceptance, 0 while the previous read is still busy, -1 on error (the handle is then state 4).
int32_t qzpc_adxf_read(AdxfHandle* handle, int32_t count, void* buffer);
// The completion alarm's callback: the read is complete (state 3).
uint32_t adxf_read_complete(uint32_t alarm, void* handle);
// Drop a pending completion (a reading handle becomes state 3).
void qzpc_adxf_cancel(AdxfHandle* handle);
void qzpc_rofs_stop(AdxfHandle* handle);
// The handle's state (polling the devices once while it reads); 4 for null.
int32_t qzpc_adxf_status(AdxfHandle* handle);

// ---- Device entries (bound at the middleware's guest addresses) ----
AdxfHandle* qzpc_rofs_open(const char* name, const void* image);
int32_t qzpc_rofs_seek(AdxfHandle* handle, int32_t sectors, int32_t whence);  // -205: bad whence
int32_t qzpc_rofs_tell(AdxfHandle* handle);
int32_t qzpc_rofs_read(AdxfHandle* handle, int32_t sectors, void* buffer);
int32_t qzpc_rofs_status(AdxfHandle* handle);
int32_t qzpc_rofs_file_size(const char* name);
int32_t qzpc_rofs_get_file_size(const char* name, int32_t* out);
int32_t qzpc_rofs_exists(const char* name);
void* qzpc_rofs_default_device();
void* qzpc_rofs_volume_device();
void qzpc_rofs_nop();
int32_t qzpc_rofs_query_nop();
int32_t qzpc_rofs_answer_zero();
int32_t qzpc_rofs_answer_100(uint32_t handle, int32_t code);
// Stubs that answer 0 and do nothing else.
int32_t qzpc_rofs_init_nop(void* record);
int32_t qzpc_rofs_volume_nop(const char* volume, uint32_t buffer);
// Device options: type 1 and 2 set flag bits 0 and 1 to (value == 1); type 0 with value 1 sets
// bit 10, with value 0 answers -100 when bit 10 is set; other types answer -100.
int32_t qzpc_rofs_option(int32_t handle, int32_t type, int32_t value);
uint32_t qzpc_rofs_flags();
int32_t qzpc_adxf_bytes_to_sectors(int32_t bytes);

// ---- Volumes ----
// Registers the default device under the name held at guest 0x7C1AD8.
void cvFs_add_default_device_inner();
// Registers `volume` over the disc file named by `image`'s file name: 0; -3 for null arguments
// or the default device's name; -1 when the image is not on the disc (reported once per report
// flag) or the name is longer than 8 characters.
int32_t cvFs_open_image_and_add_volume(const char* volume, const char* image);
void qzpc_cvfs_nop(const char* volume);

// ---- Current directories, directory tables, command history ----
constexpr size_t kCdvdDirSize = 256;
void qzpc_cdvd_set_dir(const char* text, int32_t slot);  // slot non-zero: the BTL slot 1
const char* qzpc_cdvd_dir(int32_t slot);
// The directory of a loaded image from the game's tables (A: DATA, *table 0; B: BTL, 1), or null.
const char* qzpc_cdvd_dir_of_blob(const void* image, int32_t* table);

constexpr GuestAddress kDirTableANames = 0x5CE590, kDirTableAImages = 0x5CE780;
constexpr GuestAddress kDirTableBNames = 0x5CDD80, kDirTableBImages = 0x5CDDF0;
constexpr int kDirTableMaxSlots = 300;
constexpr GuestAddress kDefaultDeviceTable = 0x7B2810, kVolumeDeviceTable = 0x7B2878;
constexpr GuestAddress kDefaultDeviceName = 0x7C1AD8;

// The command history ring: 16 entries of {kind, phase, count, three arguments}, a 16-bit call
// counter per kind and the cursor.
struct AdxfHistoryEntry {
  uint8_t kind;
  uint8_t phase;  // 0 start, 1 end
  uint16_t count;
  uint32_t arg[3];
};
static_assert(sizeof(AdxfHistoryEntry) == 16);
constexpr GuestAddress kAdxfHistory = 0x7852A8, kAdxfHistoryCounters = 0x7853A8,
                       kAdxfHistoryCursor = 0x7853C8;
constexpr int kAdxfHistoryEntries = 16;
constexpr int kAdxfHistoryWindowOpen = 1, kAdxfHistoryMemberOpen = 2, kAdxfHistoryWindowClose = 3,
              kAdxfHistoryRead = 4;
void adxf_SetCmdHstry(int32_t kind, int32_t phase, uint32_t arg1, uint32_t arg2, uint32_t arg3);
// A pointer argument of the history: its guest address, or 0 for a pointer outside guest memory
// (a native caller's own text), which has none.
uint32_t adxf_history_word(const void* p);

// ---- Host functions for extensions (registered, wired to nothing) ----
AdxfHandle* qzpc_adxf_open(const char* name);
void qzpc_adxf_close(AdxfHandle* handle);
int32_t qzpc_adxf_size(AdxfHandle* handle);
int32_t qzpc_adxf_size_sectors(AdxfHandle* handle);
int32_t qzpc_adxf_read_sectors(AdxfHandle* handle, int32_t count, void* buffer);
