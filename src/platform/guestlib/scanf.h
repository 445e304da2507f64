// Formatted input of the game library: the scanf family over text in memory. Integers go through
// the library's integer parser, floating values through its strtod (narrowed to console singles
// by the software-double conversion when the destination is a float).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"

// Where the destinations come from: native pointer arguments when `ap` is set, else guest
// argument words (a 32-bit guest address in each 8-byte slot).
struct QzScanArgs {
  va_list* ap;
  const uint64_t* words;
};

// Console stream record in guest memory.
struct GuestScanStream {
  GuestAddress next;  // next character
  int32_t left;       // characters left
};
static_assert(sizeof(GuestScanStream) == 8);

// The host pointer of the next destination (null for a guest word 0).
void* scan_arg(QzScanArgs* source);

// Reads *input (at most *left characters) against `fmt`; both are advanced past what was
// consumed. Gives the number of assignments, or -1 on an input failure before the first one or
// a format that ends inside a conversion.
int scan(GuestReent* record, const char** input, uint64_t* left, const char* fmt, QzScanArgs* source);

// Guest entries.
int func_00523b40(const char* text, const char* fmt, ...);                          // sscanf
int func_00523bc8(GuestReent* record, const char* text, const char* fmt, ...);      // sscanf_r
int func_00527b48(GuestReent* record, GuestScanStream* stream, const char* fmt, const uint64_t* words);
