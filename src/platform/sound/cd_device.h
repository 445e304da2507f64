// The CD device's server step over its file objects in guest memory, and the second device's
// (empty) server pass. The file-system layer calls them through slot 0 of the devices' tables.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kCdBusyWord = 0x7A1D80, kCdDeviceTable = 0x7A1D88, kCdObjects = 0x7A1DF0;
constexpr GuestAddress kDev2Table = 0x7A79B0, kDev2Objects = 0x7A7A18;
constexpr int kCdObjectCount = 40, kDev2ObjectCount = 40;
constexpr uint32_t kDev2ObjectSize = 56;

struct CdFileObject {
  uint8_t open, pad1, state, pad3[9];
  uint32_t position;   // bytes
  uint32_t requested;  // bytes
  uint32_t completed;  // bytes
  uint32_t pad24;
  GuestAddress request;  // pending read request, 0 when none
  uint8_t rest[40];
};
static_assert(sizeof(CdFileObject) == 72 && offsetof(CdFileObject, state) == 2 &&
              offsetof(CdFileObject, position) == 12 && offsetof(CdFileObject, request) == 28);
// Object states and request statuses (the byte 2 bytes into a request).
constexpr uint8_t kCdIdle = 0, kCdDone = 1, kCdError = 3;
constexpr uint8_t kCdReqIdle = 0, kCdReqDone = 3, kCdReqError = 9;

void func_00559f48();  // the CD device's server step
void func_0055e320();  // the second device's server pass
void FUN_0055e318(GuestAddress object);
// The middleware helpers the step uses.
int32_t func_005655e8(GuestAddress busy_word);  // 1 (word set) when the word was not 1
int32_t func_005649a8();                        // disable interrupts
int32_t func_00564a20();                        // enable interrupts
int32_t FUN_00557d20(GuestAddress request);     // a request's status byte
void FUN_00557ae0(GuestAddress request);        // releases a request
