// The middleware's file-system layer: a table of named devices and a table of open files, with
// every open, seek, read request and status poll forwarded to the device's function table. A
// path names its device with a prefix and a colon; a path without one goes to the default device.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kCvfsDeviceTable = 0x997658, kCvfsFileTable = 0x997518;
constexpr GuestAddress kCvfsDefaultName = 0x997858, kCvfsNameBuffer = 0x997868;
constexpr GuestAddress kCvfsUserError = 0x7A08A8;  // {function, object} of the user error callback
constexpr int kCvfsDevices = 32, kCvfsFiles = 40;
constexpr uint32_t kCvfsDeviceNameSize = 12;  // 11 characters and a terminator
constexpr uint32_t kCvfsDefaultNameSize = 16;
constexpr uint32_t kCvfsNameSize = 298;  // path parts are cut at 297 characters

// Device function table slots (byte offsets).
constexpr uint32_t kCvfsServer = 0, kCvfsSetErr = 4, kCvfsFileSize = 8, kCvfsOpen = 16, kCvfsClose = 20,
                   kCvfsSeek = 24, kCvfsTell = 28, kCvfsRead = 32, kCvfsStatus = 44, kCvfsOption = 96;

struct CvfsDevice {
  GuestAddress table;
  char name[kCvfsDeviceNameSize];
};
static_assert(sizeof(CvfsDevice) == 16);
struct CvfsFile {
  GuestAddress table;
  uint32_t handle;  // the device's own handle; 0 while the entry is free
};
static_assert(sizeof(CvfsFile) == 8);

int32_t func_00555b10(const char* name, GuestAddress table_fn, int32_t argument);
GuestAddress func_00555ba0(const char* name, GuestAddress table_fn);
GuestAddress func_00556048(const char* path, int32_t mode, int32_t argument);
int32_t func_00556398(GuestAddress file);
int32_t func_00556410(GuestAddress file);
int32_t func_00556478(GuestAddress file, int32_t offset, int32_t origin);
int32_t func_005564e0(GuestAddress file, int32_t sectors, GuestAddress buffer);
int32_t func_00556668(GuestAddress file);
int32_t func_005566d0(const char* path);
// Splits `path` into device (upper-cased) and file name, each of kCvfsNameSize bytes.
void func_005561e8(char* device, char* file, const char* path);
// The device's function table for a split path (0 when there is none); may rewrite both names.
GuestAddress func_00555fa0(char* device, char* file, const char* path);
// The device-prefix rule: 1 when the file name was rewritten as "device:name", 0 when the device
// does not want it, -1 when the joined name would not fit (reported).
int32_t func_00557700(const char* device, char* file);
int32_t func_005576b0(const char* device);
GuestAddress func_00556170();
GuestAddress func_00555f90();
void func_00555918(const char* message);  // cvFsError
void cvFsExecServer();
// The user error callback with the user error object's {function, object}.
void cvFsCallUsrErrFn(GuestAddress user, const char* message);
