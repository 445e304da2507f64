// What every fuzz target shares: the libFuzzer entry, the one-time guest set-up, a scratch file
// for parsers that read a path or a FILE, and the marking of guest bytes past an input as
// unreadable so that AddressSanitizer catches a parser reading beyond it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/guestlib/reent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define FUZZ_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define FUZZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#endif
#endif
#ifndef FUZZ_POISON
#define FUZZ_POISON(p, n) ((void)(p), (void)(n))
#define FUZZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace fuzz {

// Guest memory, the guest heap, the library's reentrancy record and the console tables that the
// decimal conversion reads; set up once per process. Gives the record.
GuestReent* guest_library();

// A scratch file in the temporary folder that holds `data` (rewritten on every call); its path.
// It is removed at exit, or by scratch_remove (the next call makes a new one).
const std::string& scratch_file(const uint8_t* data, size_t size);
void scratch_remove();

// An empty folder `name` in this process's temporary folder (emptied on every call; the whole
// temporary folder goes at exit); its path.
std::string fresh_folder(const std::string& name);
// Files in a folder from a file list: records {name length (1 byte), name, data length (2 bytes,
// little-endian), data} until the bytes run out; a name that is not a plain file name is skipped.
// Gives the bytes the list used.
size_t write_files(const std::string& folder, const uint8_t* data, size_t size);

}  // namespace fuzz
