// The middleware's file-read layer: whole-file, sector-granular reads into the caller's buffer
// without waiting, each handle owning a stream controller and, for one read, a ring joint over
// the buffer; and the file-system server pass that drives devices, controllers and handles.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct AdxfFile {
  uint8_t in_use, status, caller_joint, stop_req;
  GuestAddress stm;
  GuestAddress joint;
  int32_t size_sectors, size_bytes, position, start_sector, asked, delivered;
  GuestAddress buffer;
  int32_t buffer_bytes, max_request, first_offset;
  GuestAddress dir, name;
  int32_t cleared, bind_sectors;
};
static_assert(sizeof(AdxfFile) == 68 && offsetof(AdxfFile, size_bytes) == 16 && offsetof(AdxfFile, buffer) == 36 &&
              offsetof(AdxfFile, dir) == 52 && offsetof(AdxfFile, bind_sectors) == 64);

constexpr GuestAddress kAdxfHandles = 0x784A60, kAdxfInitCount = 0x784A58, kAdxfLibraryId = 0x997028,
                       kAdxfCacheFlag = 0x7852A0, kAdxfPassGuard = 0x787538;
constexpr GuestAddress kAdxfLibraryIdValue = 0x7C1A88;
constexpr int kAdxfHandleCount = 16;
constexpr uint32_t kAdxfHandleArea = 2112;
// The middleware's pending file request: a record at 0x7A08F0 whose first byte (the state) lies
// inside the stage-1 lock flag word; the stage-2 flag word follows.
constexpr GuestAddress kAdxfPendingRequest = 0x7A08F0, kAdxfPendingStage2Flag = 0x7A08F4,
                       kAdxfPendingGuard = 0x7A08EC;
enum : uint8_t { kAdxfStopped = 1, kAdxfStReading = 2, kAdxfEnded = 3, kAdxfStError = 4 };

int32_t func_0053b080();  // initialisation (counted)
GuestAddress func_0053c958(GuestAddress name, GuestAddress dir);  // open: the handle or 0
void ADXF_Close(GuestAddress handle);
// Read without waiting: sectors asked, 0 while a read runs, -1/-2/-3 on errors.
int32_t func_0053d3d8(GuestAddress handle, int32_t sectors, GuestAddress buffer);
int32_t func_0053cf40(GuestAddress handle, int32_t sectors);  // the read start
int32_t ADXF_Stop(GuestAddress handle);  // the position in sectors
int32_t func_0053d418(GuestAddress handle);
int32_t func_0053da18(GuestAddress handle);  // size in bytes
int32_t func_0053d9a0(GuestAddress handle);  // size in sectors, rounded up
void ADXF_Ocbi(GuestAddress buffer, int32_t bytes);
void func_0053d640(GuestAddress handle);  // server of one handle
void nadx_adxf_exec_server();
int32_t func_0053d730();
// The file-system server pass: 0 when a pass is already running, else 1.
int32_t func_0053e0e0();
int32_t func_0053e0b8();
int32_t func_00558500();  // the pending-request step: 0, or 1 when busy

// ---- The game file service's entries (guest addresses it calls) ----
// Open by name ("VOL:" or "BTL:" + file name, relative to the selected directory slot) with a
// directory record (0 for a plain name): the handle (its word at +16 is the size in bytes, its
// byte at +1 the status), or null when the file cannot be opened.
AdxfFile* func_0053c910(const char* name, GuestAddress dir);
// Close: stops a running read, releases the controller and frees the handle; 0.
int32_t func_0053cdd0(AdxfFile* handle);
// Starts the read of `sectors` sectors into the 64-byte-aligned guest `buffer` without waiting:
// the sectors asked (0 when refused or while a read runs).
int32_t func_0053d380(AdxfFile* handle, int32_t sectors, void* buffer);
// The file size in sectors, rounded up (negative on errors).
int32_t func_0053d968(AdxfFile* handle);
