// Crash and abort reports: the fault handler, the abort handler and what feeds them.
#pragma once
#include <cstddef>
#include <cstdint>

// Called with the faulting data address of an access violation (guest memory installs its note).
extern void (*qz_os_fault_note)(uintptr_t address);
// Called once before the process ends after a crash or abort report.
extern void (*qz_os_crash_cleanup)();

void qz_os_init();
size_t qz_os_crash_build_set(const char* text);
void qz_os_crash_note_set(const char* text);
// Ends the process through the abort report (exit code 3), installing the handler if needed.
[[noreturn]] void qz_os_abort();
// Writes "0x%08llx (module+0x%llx)" or "0x%08llx" for an address, at most 160 bytes.
void describe(char* buffer, uintptr_t address);
