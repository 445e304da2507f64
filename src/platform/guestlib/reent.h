// The guest library's reentrancy record: the per-caller state of the game's standard library
// (its error number, the last decimal-conversion result, the big-integer free lists, the string
// splitter's saved position). The record lives in guest memory; the guest word at 0x782F30 of
// the executable's data holds the address of the global one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Guest word holding the guest address of the global reentrancy record.
constexpr GuestAddress kGuestReentWord = 0x782F30;

// Error numbers the library stores.
constexpr int32_t kGuestENOMEM = 12;
constexpr int32_t kGuestERANGE = 34;

// The leading part of the record, as far as this program reads or writes it. The console's record
// is larger; only these fields have a meaning here, the reserved words must be left alone.
struct GuestReent {
  int32_t err;                       // 0: errno
  uint32_t reserved_4[15];           // 4..63: streams, locale and other library state
  GuestAddress result;               // 64: big integer holding the last dtoa result, or 0
  int32_t result_k;                  // 68: size class of that big integer
  uint32_t reserved_72;              // 72
  GuestAddress freelist;             // 76: table of 16 free-list heads (size classes 0..15), or 0
  uint32_t reserved_80[3];           // 80..91
  GuestAddress strtok_last;          // 92: string splitter's next character, or 0
};
static_assert(sizeof(GuestReent) == 96);
static_assert(offsetof(GuestReent, err) == 0);
static_assert(offsetof(GuestReent, result) == 64);
static_assert(offsetof(GuestReent, result_k) == 68);
static_assert(offsetof(GuestReent, freelist) == 76);
static_assert(offsetof(GuestReent, strtok_last) == 92);

// Guest address of the global record (the word at 0x782F30). When that word is 0 (or guest memory
// is not set up) the program ends with the fatal line
// "qzpc: <what>: the guest library's reentrancy record (word 0x782F30) is not set" (exit code 3);
// it never returns 0.
GuestAddress qz_reent_global();
// The record at a guest address (host pointer into guest memory). A 0 address ends the process
// with the same kind of fatal line; `what` names the caller in it.
GuestReent* qz_reent_at(GuestAddress record, const char* what = "reentrancy record");
// The global record as a host pointer.
inline GuestReent* qz_reent() { return qz_reent_at(qz_reent_global()); }

// errno-style setters: store `value` in the error number of the given record or the global one.
void qz_reent_set_errno(GuestAddress record, int32_t value);
inline void qz_reent_set_errno(int32_t value) { qz_reent_set_errno(qz_reent_global(), value); }
// The global record's error number.
int32_t qz_reent_errno();
