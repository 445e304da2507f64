// Formatted output of the game library: one formatter behind the library's printf family and the
// port's qzpf_* calls. Conversions follow the 4.4BSD vfprintf (flags # - + space 0, widths and
// precisions with *, lengths h l ll q L, conversions d i D u o O U x X p c s e E f g G n and
// any other character printed as itself); floating-point digits come from the game library's
// decimal conversion on its software doubles.
//
// Arguments are native variable arguments: integers and pointers one slot each, floating values
// as real doubles (read with va_arg(ap, double)). The argument-kinds mask, passed right after the
// format text, marks the arguments that are console values: bit i for the i-th argument the
// format consumes (widths and precisions from "*" count; arguments from the 33rd on are host
// values). A set bit makes %s and %n take a 32-bit guest address, %p print its 32-bit value
// unchanged, and integer conversions read a 64-bit slot cut to their width.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Where the formatter's characters go.
struct QzPrintSink {
  char* buffer;       // destination text, or null
  uint64_t capacity;  // buffer size; at most capacity - 1 characters and a terminator are stored
  uint64_t count;     // characters produced so far, stored or not
  FILE* stream;       // or null for a buffer sink
  int32_t error;      // set when a stream write is short
  int32_t line_end = 0;  // set when a stream write held a line feed
};

// Formats into the sink; gives the count, or -1 when a stream write failed (what could be
// written is written). A buffer sink is terminated at min(count, capacity - 1).
int format(QzPrintSink* sink, const char* fmt, uint32_t kinds, va_list ap);

int qzpc_ee_vsnprintf(char* buffer, uint64_t capacity, const char* fmt, uint32_t kinds, va_list ap);
int qzpc_ee_vfprintf(FILE* stream, const char* fmt, uint32_t kinds, va_list ap);
int qzpc_ee_snprintf(char* buffer, uint64_t capacity, const char* fmt, ...);  // kinds 0
int qzpf_sprintf(char* buffer, const char* fmt, uint32_t kinds, ...);         // capacity 0x7FFFFFFF
int qzpf_snprintf(char* buffer, uint64_t capacity, const char* fmt, uint32_t kinds, ...);
int qzpf_fprintf(FILE* stream, const char* fmt, uint32_t kinds, ...);
// Console output, then a copy of the text (at most 255 characters) to the input-script log while
// an input script runs.
int qzpf_printf(const char* fmt, uint32_t kinds, ...);
// Console output: standard output, flushed at the end of each line. With QZPC_TTY_FLIP set (non-empty,
// not beginning with "0"; read once) every line starts with "[f<frame count>] " and one call
// prints at most 8,191 characters.
int qzpc_tty_vprintf(const char* fmt, uint32_t kinds, va_list ap);

// Guest library entries (kinds 0).
int func_005225a8(const char* fmt, ...);                            // printf, with the script copy
int func_00505e48(const char* fmt, ...);                            // printf
int qzonly_func_00446e88(const char* fmt, va_list ap);              // vprintf, no frame prefix
int func_00523ac8(char* buffer, const char* fmt, ...);              // sprintf
int func_005288c8(char* buffer, const char* fmt, va_list ap);       // vsprintf
