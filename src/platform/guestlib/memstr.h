// The guest library's memory, string and integer-parsing functions, bound to their console
// addresses, and the byte-write observer that the fill and the two copies report to.
// Pointer arguments and results are host pointers (the call adapters convert guest addresses);
// pointers that the functions store into guest words (end positions, saved positions) are guest
// addresses.
#pragma once
#include <cstdint>

#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"

// Byte-write observer: (destination, source or null, length, phase): phase 0 before the write,
// phase 1 after it.
using QzBytesObserver = void (*)(void* dst, const void* src, uint32_t len, int phase);

// Installs the observer (null removes it). Returns 0, or -1 when a different observer is already
// installed (that one stays).
int qzpc_bytes_observer(QzBytesObserver fn);
// Tells the observer that `len` bytes at `p` no longer hold what it recorded: one call
// (p, null, len, 0). Returns 0 (also without an observer).
int qzpc_bytes_invalidate(void* p, uint32_t len);

void* func_00521408(void* dst, int32_t byte, uint32_t n);        // memset; observer before only
void* func_00521250(void* dst, const void* src, uint32_t n);     // memcpy; observer before and after
void* func_00521300(void* dst, const void* src, uint32_t n);     // memmove; observer before and after
int32_t func_005211b8(const void* a, const void* b, uint32_t n);  // memcmp (unsigned byte difference)
int32_t func_00524128(const char* a, const char* b);              // strcmp (unsigned byte difference)
int32_t func_00524670(const char* a, const char* b, uint32_t n);  // strncmp
uint32_t func_00524388(const char* s);                            // strlen
char* func_00524a50(const char* s, const char* sub);              // strstr: first occurrence or null
char* func_005244c0(char* dst, const char* src, uint32_t n);      // strncat
char* func_00524828(char* dst, const char* src, uint32_t n);      // strncpy (pads with zero bytes)

// String splitter (strtok): the saved position lives in the global reentrancy record.
char* qzonly_func_00443f18(char* s, const char* delims);
// String splitter with the caller's saved-position word (strtok_r); the word holds a guest address.
char* qzonly_func_00443f38(char* s, const char* delims, GuestAddress* saved);

// Integer parsing in 64 bits (the console's long). `end`, when not null, receives the guest
// address of the first unconverted character (the string itself when nothing was converted).
// Overflow stores ERANGE (34) in the record's error number and gives the limit. The entries
// without a record use the global one, and so do the others given a null record.
int64_t func_00525a10(GuestReent* record, const char* s, GuestAddress* end, int32_t base);   // strtol_r
uint64_t func_00525c80(GuestReent* record, const char* s, GuestAddress* end, int32_t base);  // strtoul_r
int64_t func_00525c50(const char* s, GuestAddress* end, int32_t base);                      // strtol
uint64_t func_00525e98(const char* s, GuestAddress* end, int32_t base);                     // strtoul
int64_t func_0051e0f0(const char* s);                                                        // atol

// The parser behind the five entries, for platform callers: `end` (when not null) receives a host
// pointer to the first unconverted character; a null record means the global one, which is only
// looked up when an overflow must be recorded. Signed results come back as their two's-complement
// bits.
uint64_t qz_parse_integer(GuestReent* record, const char* s, const char** end, int base, bool is_signed);

// Keyed sort of records in place, ascending by the unsigned 32-bit word at `key_offset` of each
// record, with the guest library's qsort. Does nothing unless records is not null,
// stride >= key_offset + 4, low_key < high_key and count >= 2.
void func_004f7080(void* records, int32_t count, uint32_t stride, uint32_t key_offset, uint32_t low_key,
                   uint32_t high_key);
