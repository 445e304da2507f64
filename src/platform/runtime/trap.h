// The trap reporter: calls of guest functions without a native body, and of platform
// functions whose subsystem has no body yet, stop here with a line naming them.
#pragma once
#include <cstdint>
#include "platform/runtime/guest_memory.h"

void qzpc_trap_configure();
int qzpc_trap_args(const char* name, GuestAddress g, const void* caller, const uint32_t* words);
int qzpc_trap(const char* name, GuestAddress g, const void* caller);
// A trapped call's argument as a 32-bit word: a host pointer into the guest block becomes its
// guest address, any other value keeps its low 32 bits.
uint32_t qzpc_trap_word(uint64_t value);

// The body of a function whose subsystem is not built yet: reports "<name> (no body yet)"
// through the reporter and returns what the trap policy says (0 when traps continue).
#define QZPC_PENDING(name) qzpc_trap(name " (no body yet)", 0, __builtin_return_address(0))
