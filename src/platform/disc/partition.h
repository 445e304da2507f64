// The middleware's partition (AFS archive) loader over the file layer's windows: a load reads the
// archive's header into the caller's partition information record one buffer at a time, each
// read completing at a frame boundary, and the caller polls the status until the table is parsed
// (3) or the load failed (4). Members then open as windows by partition id and file id.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/disc/middleware_fs.h"
#include "platform/runtime/guest_memory.h"

constexpr int kAdxfPartitions = 256;
constexpr int32_t kAdxfMaxFiles = 4096;
constexpr int32_t kAdxfWholeFile = 0xFFFFF;  // sectors of a window over a whole file

// Load states.
constexpr int32_t kAdxfPtIdle = 1, kAdxfPtLoading = 2, kAdxfPtLoaded = 3, kAdxfPtError = 4,
                  kAdxfPtNoWindow = -3;

// Loader state in guest memory.
constexpr GuestAddress kAdxfPartitionTable = 0x784EA0;  // 256 guest addresses of records
constexpr GuestAddress kAdxfEntriesTaken = 0x7853CC;
constexpr GuestAddress kAdxfLoadWindow = 0x7853D0;
constexpr GuestAddress kAdxfLoadId = 0x7853D4;
constexpr GuestAddress kAdxfLoadState = 0x7853D8;
constexpr GuestAddress kAdxfLoadBuffer = 0x7853E0;
constexpr GuestAddress kAdxfLoadBufferSectors = 0x7853E4;

// The partition information record (guest memory, the caller's). The member table follows the
// fixed part: 16-bit sector counts from byte 282 (table type other than 1) or 32-bit ones from
// byte 284 (type 1). `needed` is the record size that the table needs.
struct AdxfPartitionInfo {
  uint32_t zero;
  uint32_t needed;
  uint32_t file_count;  // 0 until the header has been checked
  uint16_t file_count16;
  uint8_t zero14;
  uint8_t table_type;  // 1: 32-bit sector counts
  char name[256];
  GuestAddress image;
  int32_t first_sector;  // of the partition inside its file
  // byte 280: the base sector (16 or 32 bits), then the table
};
static_assert(sizeof(AdxfPartitionInfo) == 280);
constexpr size_t kAdxfInfoCleared = 284;
constexpr size_t kAdxfTable16 = 282, kAdxfTable32 = 284;

// Starts a load; 0, -1 (a load is running, or the file does not open) or a negative error.
int32_t qzpc_adxf_load_partition(int32_t ptid, int32_t source_ptid, int32_t source_flid,
                                 const char* name, const void* image, int32_t first_sector,
                                 int32_t sector_count, void* info, void* buffer,
                                 int32_t buffer_size, int32_t table_type);
int32_t qzpc_adxf_load_partition_ex(int32_t ptid, const char* name, const void* image, void* info,
                                    void* buffer, int32_t buffer_size);
int32_t qzpc_adxf_load_partition_tmp(int32_t ptid, const char* name, const void* image, void* info);
int32_t qzpc_adxf_load_partition_locked(int32_t ptid, const char* name, const void* image, void* info);

// Polls the load (reading further header buffers and parsing them); the load state.
int32_t qzpc_adxf_partition_status(int32_t ptid);
int32_t qzpc_adxf_partition_status_entry(int32_t ptid);

// A member's place: 0, or -3 (image 0, first sector and count -1) for a bad partition or file.
// The name and image come out as guest addresses (guest callers pass 4-byte slots).
int32_t qzpc_adxf_partition_file_info(int32_t ptid, int32_t flid, GuestAddress* name,
                                      GuestAddress* image, int32_t* first_sector,
                                      int32_t* sector_count);
AdxfHandle* qzpc_adxf_open_partition_file(int32_t ptid, int32_t flid);
void adxf_CloseLdptnwHn();
// Stops the partition load in progress (nothing without one): its window closes, the load is idle.
int32_t ADXF_StopPtLd();
// The name the partition was opened by, or null for an id without a record.
const char* qzpc_adxf_partition_name(int32_t ptid);
// A read with the middleware's argument checks; the read's result or -3.
int32_t qzpc_adxf_read_checked(AdxfHandle* handle, int32_t count, void* buffer);

// The last message the loader passed to the middleware's error report ("" when none).
const char* qzpc_adxf_last_error();
