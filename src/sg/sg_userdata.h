// User data on engine objects: an 8-byte extension {slot count, slot table} of named arrays of
// integers, reals or strings on geometry, world sectors, frames, cameras, lights, materials and
// textures, with its plug-in callbacks and the attachment that registers them on the seven kinds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_stream.h"

constexpr uint32_t kSgUserDataPluginId = 287;

struct SgUserDataList {
  int32_t count;      // slots in the table
  GuestAddress slots; // SgUserDataArray[count], or 0
};
static_assert(sizeof(SgUserDataList) == 8);

struct SgUserDataArray {
  GuestAddress name;  // NUL-terminated, or 0
  int32_t format;     // 1 integers, 2 reals, 3 strings; 0 never set
  int32_t count;
  GuestAddress elements;  // count 4-byte elements (string addresses for format 3), or 0
};
static_assert(sizeof(SgUserDataArray) == 16);

constexpr uint32_t kSgUserDataHint = 0x3011F;
constexpr uint32_t kSgUserDataCopyHint = 0x30002;

// The module's words: its open count and the fourteen registration results of the attachment
// (for each kind the data offset, then the stream registration's result).
constexpr GuestAddress kSgUserDataOpenCount = 0x7CEC40;
constexpr GuestAddress kSgUserDataResults = 0x7CEC44;
constexpr int32_t kSgUserDataKinds = 7;

// Attaches the plug-in: TRUE when every registration succeeded, FALSE at the first that did not.
int qzsg_func_003bd160();

// Engine module open and close.
void* qzsg_func_003bbe60(void* instance, int32_t offset, int32_t size);
void* qzsg_func_003bbe80(void* instance, int32_t offset, int32_t size);
// Object constructor, destructor and copy.
void* qzsg_UserDataObjectConstruct(void* object, int32_t offset, int32_t size);
void* qzsg_func_003bcbe0(void* object, int32_t offset, int32_t size);
void* qzsg_func_003bcc80(void* destination, const void* source, int32_t offset, int32_t size);
// Stream read, write and size.
SgStream* qzsg_func_003bcd50(SgStream* stream, int32_t length, void* object, int32_t offset, int32_t size);
SgStream* qzsg_UserDataObjectStreamWrite(SgStream* stream, int32_t length, const void* object, int32_t offset,
                                         int32_t size);
int32_t qzsg_func_003bce50(const void* object, int32_t offset, int32_t size);
// Element size of a format: 4 for 1 to 3, else 0.
int32_t qzsg_func_003bd110(int32_t format);

// The kinds' places in the results (geometry 0, ..., frame 2, ..., material 5, texture 6).
constexpr int32_t kSgUserDataFrameKind = 2;
constexpr int32_t kSgUserDataMaterialKind = 5;

// Adds an array to an extension (name may be 0): its slot index, or -1.
int32_t qzsg_func_003bc9c0(GuestAddress extension, GuestAddress name, int32_t format, int32_t count);
// Materials and frames: add, count of slots in use, the array of a slot (0 past the slot count).
int32_t SgpMaterialAddUserDataArray(GuestAddress material, GuestAddress name, int32_t format, int32_t count);
int32_t SgpMaterialGetUserDataArrayCount(GuestAddress material);
GuestAddress SgpMaterialGetUserDataArray(GuestAddress material, int32_t index);
int32_t qzsg_func_003bcf10(GuestAddress frame);
GuestAddress qzsg_func_003bcf60(GuestAddress frame, int32_t index);
// Array accessors (arrays are the guest addresses of their records; elements are not checked).
GuestAddress SgpUserDataArrayGetName(GuestAddress array);
int32_t SgpUserDataArrayGetFormat(GuestAddress array);
int32_t qzsg_func_003bd060(GuestAddress array);
int32_t func_0048ef30(GuestAddress array);  // the element count, the game's entry
int32_t SgpUserDataArrayGetInt(GuestAddress array, int32_t index);
float qzsg_func_003bd090(GuestAddress array, int32_t index);
uint32_t func_0048ef80(GuestAddress array, int32_t index);  // a string element's address
void SgpUserDataArraySetInt(GuestAddress array, int32_t index, int32_t value);
void qzsg_func_003bd0f0(GuestAddress array, int32_t index, float value);
