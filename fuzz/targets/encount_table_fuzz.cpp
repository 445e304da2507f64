// The floor encounter and floor object tables as the battle table file brings them: bytes 0 to 11
// are four queries (major, minor, floor), bytes 12 to 15 their floor effects and the draw seed; the rest is the file,
// distributed into the battle encounter table's word and the four words after it. Each query
// picks an encounter and an object and reads the counts: a pick is -1 or one band's flag with a
// non-zero id (band 3 under effect 3), an object is a non-empty entry of a set inside guest
// memory, and no read leaves the guest block.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "../fuzz_target.h"
#include "Battle/btl_table.h"
#include "Harlow/Field/q_encount_table.h"

namespace {

constexpr int kHeader = 16, kQueries = 4;
constexpr GuestAddress kSlots[] = {0x7CE4A8, kFldEncountSetsWord, kFldFloorEncountRowsWord, kFldFieldEncountRowsWord,
                                   kFldObjectSetsWord};

uint32_t sSeed = 1;
int32_t sEffect = 0;
const FldEncountCalls kCalls = {
    [] {
      sSeed ^= sSeed << 13, sSeed ^= sSeed >> 17, sSeed ^= sSeed << 5;
      return sSeed;
    },
    [] { return sEffect; },
};

bool distribute(const uint8_t* file, uint32_t size) {
  BtlTableDesc desc{};
  for (size_t i = 0; i < sizeof kSlots / sizeof *kSlots; ++i) desc.entries[i].slot = kSlots[i];
  // Refused files are reported with a line each: those lines go nowhere, so that the log keeps
  // only the fuzzer's own report.
  static const int quiet = open("/dev/null", O_WRONLY);
  const int saved = dup(2);
  fflush(stderr);
  dup2(quiet, 2);
  const bool kept = btl_table_distribute(desc, file, size, "fuzz");
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  if (size < kHeader) return 0;
  Q_Encount_UseTableCalls(&kCalls);
  qz_guest_write32(kBtlArenaOffsetWord, 0);
  for (GuestAddress w : kSlots) qz_guest_write32(w, 0);
  distribute(data + kHeader, static_cast<uint32_t>(size - kHeader));
  sSeed = 1u + (data[12] | data[13] << 8 | data[14] << 16 | static_cast<uint32_t>(data[15]) << 24);
  if (sSeed == 0) sSeed = 1;
  const GuestAddress objectSets = qz_guest_read32(kFldObjectSetsWord);
  for (int q = 0; q < kQueries; ++q) {
    const uint8_t* b = data + 3 * q;
    const int32_t major = b[0] % 80, minor = static_cast<int8_t>(b[1]);
    const int32_t floor = b[2] | (b[0] / 80) << 8;  // 0 to 1023: floors past any table
    sEffect = data[12 + q] % 5;
    const int32_t e = Q_Encount_PickEnemyEncounter(major, minor, floor);
    if (e != -1) {
      const int32_t band = e & ~0xFFFF;
      if (band != kFldEncountBand1 && band != kFldEncountBand2 && band != kFldEncountBand3) __builtin_trap();
      if ((e & 0xFFFF) == 0) __builtin_trap();
      if (sEffect == 3 && band != kFldEncountBand3) __builtin_trap();
    }
    if (const FldObjectEntry* o = Q_Encount_PickWeightedObjectEntry(major, minor, floor)) {
      const GuestAddress a = qz_h2g(o);
      if (!objectSets || a < objectSets || !qz_guest_range_ok(a, sizeof *o)) __builtin_trap();
      if ((a - objectSets) % sizeof(FldObjectSet) % sizeof *o != 0 || (a - objectSets) >= 0x10000u * sizeof(FldObjectSet))
        __builtin_trap();
      if (o->id == 0) __builtin_trap();
    }
    for (int32_t n : {Q_Encount_GetFloorEnemyCount(major, minor, floor), Q_Encount_001d76e0(major, minor, floor),
                      Q_Encount_GetFloorObjectCount(major, minor, floor)})
      if (n < 0 || n > 255) __builtin_trap();
  }
  Q_Encount_UseTableCalls(nullptr);
  return 0;
}
