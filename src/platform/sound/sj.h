// Stream joints: the queues through which middleware components hand each other chunks of guest
// memory. Line 0 holds free space, line 1 data (a unified joint has four lines). Three kinds: a
// memory joint over a finished buffer, a ring-buffer joint with a mirror area behind its end, and
// a unified joint that keeps chunks in record lists. Every joint starts with the guest address of
// its kind's interface table, so callers dispatch through it (`sj_put`, `sj_unget`).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SjChunk {
  GuestAddress data;
  int32_t length;
};
static_assert(sizeof(SjChunk) == 8);

// Interface table slots (byte offsets).
constexpr uint32_t kSjSlotDestroy = 12, kSjSlotIdentity = 16, kSjSlotReset = 20, kSjSlotGet = 24,
                   kSjSlotUnget = 28, kSjSlotPut = 32, kSjSlotBytes = 36, kSjSlotIsGet = 40, kSjSlotSetErr = 44;
constexpr int32_t kSjError = -3;  // the code the error callback receives

struct SjMemJoint {
  GuestAddress table;
  uint8_t in_use, pad[3];
  GuestAddress identity;
  int32_t left;   // data bytes left in line 1
  int32_t taken;  // read offset
  GuestAddress buffer;
  int32_t size;
  GuestAddress err_fn, err_obj;
};
static_assert(sizeof(SjMemJoint) == 36 && offsetof(SjMemJoint, err_fn) == 28);

struct SjRingJoint {
  GuestAddress table;
  uint8_t in_use, pad[3];
  GuestAddress identity;
  int32_t data, free;
  int32_t free_pos, data_pos;
  GuestAddress buffer;
  int32_t size, extra;
  int32_t taken0, put0, taken1, put1;
  GuestAddress err_fn, err_obj;
};
static_assert(sizeof(SjRingJoint) == 64 && offsetof(SjRingJoint, taken0) == 40 && offsetof(SjRingJoint, err_fn) == 56);

struct SjUniJoint {
  GuestAddress table;
  uint8_t in_use, mode, pad[2];
  GuestAddress identity;
  GuestAddress pool;
  int32_t records;
  GuestAddress free_head;
  GuestAddress lines[4];
  GuestAddress err_fn, err_obj;
};
static_assert(sizeof(SjUniJoint) == 48 && offsetof(SjUniJoint, lines) == 24 && offsetof(SjUniJoint, err_fn) == 40);

struct SjUniRecord {
  GuestAddress next;
  uint32_t reserved;
  SjChunk chunk;
};
static_assert(sizeof(SjUniRecord) == 16);

constexpr GuestAddress kSjMemTable = 0x7AC780, kSjMemJoints = 0x7AC7B8, kSjMemIdentity = 0x7C67F0;
constexpr GuestAddress kSjRingTable = 0x7ACC68, kSjRingJoints = 0x7ACCA0, kSjRingIdentity = 0x7C6950;
constexpr GuestAddress kSjUniTable = 0x7B0CA0, kSjUniIdentity = 0x7C6AA8;
constexpr int kSjMemCount = 32, kSjRingCount = 256, kSjUniCount = 64;
constexpr GuestAddress kSjMemDefaultErr = 0x561808;

// ---- Memory joint ----
int32_t func_00561870();  // SJMEM_Init
GuestAddress func_005619b8(GuestAddress buffer, int32_t size);
void func_00561ca8(GuestAddress joint);  // reset
void func_00561ab0(GuestAddress joint);  // destroy
GuestAddress func_00561b70(GuestAddress joint);  // identity
void func_00561c18(GuestAddress joint, GuestAddress function, GuestAddress object);
void func_00561db8(GuestAddress joint, int32_t line, int32_t wanted, SjChunk* out);
void func_00561ee8(GuestAddress joint, int32_t line, SjChunk* chunk);
void func_00561fd8(GuestAddress joint, int32_t line, SjChunk* chunk);
int32_t func_00562140(GuestAddress joint, int32_t line, int32_t bytes, int32_t* length);
int32_t func_005620d8(GuestAddress joint, int32_t line, int32_t bytes, int32_t* length);
void func_00561808(GuestAddress object, int32_t code);  // default error callback

// ---- Ring-buffer joint ----
int32_t func_00562288();  // SJRBF_Init
// The joint, or 0 (none free; size below 1, extra below 0 or the buffer outside guest memory).
GuestAddress func_005623e0(GuestAddress buffer, int32_t size, int32_t extra);
GuestAddress func_00562388(GuestAddress buffer, int32_t size, int32_t extra);
void func_005625b0(GuestAddress joint);
void func_005624e0(GuestAddress joint);
int32_t func_00562630(GuestAddress joint, int32_t line);
void func_005626e0(GuestAddress joint, int32_t line, int32_t wanted, SjChunk* out);
void func_005628d0(GuestAddress joint, int32_t line, SjChunk* chunk);
void func_00562aa0(GuestAddress joint, int32_t line, SjChunk* chunk);
void sjrbf_default_err(GuestAddress object, int32_t code);

// ---- Unified joint ----
int32_t jqdup_SJUNI_Init();
int32_t jqdup_SJUNI_Finish();
int32_t func_00562e90();  // SJUNI_Init
GuestAddress SJUNI_Create(int32_t mode, GuestAddress pool, int32_t pool_bytes);
void sjuni_reset(GuestAddress joint);
void sjuni_destroy(GuestAddress joint);
GuestAddress sjuni_identity(GuestAddress joint);
void sjuni_set_err(GuestAddress joint, GuestAddress function, GuestAddress object);
int32_t sjuni_bytes(GuestAddress joint, int32_t line);
void sjuni_get(GuestAddress joint, int32_t line, int32_t wanted, SjChunk* out);
void sjuni_put(GuestAddress joint, int32_t line, SjChunk* chunk);
void sjuni_unget(GuestAddress joint, int32_t line, SjChunk* chunk);
int32_t func_00563968(GuestAddress joint, int32_t line, int32_t bytes, int32_t* length);
void sjuni_default_err(void* object, int32_t code);
// The guest address of the unified joints' handle block (0 before the first create).
GuestAddress sjuni_block();

void SJ_SplitChunk(const SjChunk* chunk, int32_t n, SjChunk* first, SjChunk* rest);

// Dispatch through a joint's interface table.
// Destroys a joint, or resets its lines, through its interface table.
void sj_destroy_obj(GuestAddress joint);
void sj_reset(GuestAddress joint);
void sj_put(GuestAddress joint, int32_t line, SjChunk* chunk);
void sj_unget(GuestAddress joint, int32_t line, SjChunk* chunk);
int32_t sj_num(GuestAddress joint, int32_t line);
void sj_get(GuestAddress joint, int32_t line, int32_t wanted, SjChunk* out);
