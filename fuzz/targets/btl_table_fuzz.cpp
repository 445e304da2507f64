// Battle table files: byte 0 gives the descriptor's slot count (0 to 20) and byte 1 a 16-byte
// step of the arena offset in use; the rest is the file, planned and distributed into the arena
// and the slot words.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "../fuzz_target.h"
#include "Battle/btl_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  if (size < 2) return 0;
  BtlTableDesc desc{};
  const int slots = data[0] % (kBtlTableDescSlots + 1);
  for (int i = 0; i < slots; ++i) desc.entries[i].slot = 0x7CE3F8 + 4u * i;
  // Near the arena's end as often as at its start, so that overflowing tables are found.
  const uint32_t offset = (data[1] & 0x80) ? kBtlTableArenaBytes - 16u * (data[1] & 0x7F) : 16u * data[1];
  qz_guest_write32(kBtlArenaOffsetWord, offset);
  const uint32_t n = static_cast<uint32_t>(size - 2);
  // Most inputs are refused with a line each: those lines go nowhere, so that the log keeps only
  // the fuzzer's own report.
  static const int quiet = open("/dev/null", O_WRONLY);
  const int saved = dup(2);
  fflush(stderr);
  dup2(quiet, 2);
  const bool kept = btl_table_distribute(desc, data + 2, n, "fuzz");
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  if (!kept) return 0;
  // Every filled slot names a table inside the arena, and the offset stayed within it.
  const uint32_t end = qz_guest_read32(kBtlArenaOffsetWord);
  if (end > kBtlTableArenaBytes || end < offset) __builtin_trap();
  for (int i = 0; i < slots; ++i) {
    const GuestAddress table = qz_guest_read32(desc.entries[i].slot);
    if (table < kBtlTableArena + offset || table > kBtlTableArena + end) __builtin_trap();
  }
  return 0;
}
