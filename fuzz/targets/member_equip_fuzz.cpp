// The members' equipment tables (rows of the battle tables loaded at start): any rows for all
// eight members' tables, then the starting equipment, the equipment window and the renewal of
// every member from the input's level, preset level and worn entries. Nothing past a table's end
// row may be read.
#include <cstring>

#include "../fuzz_target.h"
#include "Main/Battle/Result/br_friend.h"
#include "Main/dat.h"
#include "platform/runtime/guest_fence.h"

namespace {

constexpr GuestAddress kTable = 0x1E10000;
constexpr uint32_t kMaxRows = 512;
constexpr uint32_t kHead = 4;  // level, preset level, worn-slot bits, given-mark bits

uint8_t sLevel = 0;
int32_t level_of(DatUnit*) { return sLevel; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  if (size < kHead) return 0;
  const uint8_t preset = data[1], worn = data[2], given = data[3];
  sLevel = data[0];
  data += kHead;
  size -= kHead;
  uint32_t rows = static_cast<uint32_t>(size / sizeof(BrMemberEquipRow));
  if (rows > kMaxRows) rows = kMaxRows;
  const uint32_t bytes = rows * static_cast<uint32_t>(sizeof(BrMemberEquipRow));
  // The rows as loaded, an end row after them and a fence after that.
  std::memcpy(qz_g2h(kTable), data, bytes);
  std::memset(qz_g2h(kTable + bytes), 0, sizeof(BrMemberEquipRow));
  const uint32_t used = bytes + static_cast<uint32_t>(sizeof(BrMemberEquipRow));
  qz_fence_unpoison(qz_g2h(kTable), used);
  qz_fence_poison(qz_g2h(kTable + used), 64);
  for (uint32_t k = 0; k < 8; ++k) qz_guest_write32(kBrMemberEquipTableWords + 4 * k, kTable);
  for (GuestAddress w = 0x7CDFB4; w <= 0x7CDFE4; w += 4) qz_guest_write32(w, 0);  // no item tables

  DatOutsideCalls calls{};
  calls.calc_get_level = level_of;
  datUseOutsideCalls(&calls);
  datSetScenarioMode(0);
  for (int32_t m = 2; m <= 10; ++m) {
    DatMemberRecord& r = datGameData().members[m - 2];
    for (int k = 0; k < 4; ++k) {
      // Bit k: slot k worn, from entry k (bit 7: from entry 3 - k).
      r.equipIdx[k] = static_cast<int16_t>((worn >> k) & 1 ? ((worn & 0x80) ? 3 - k : k) : -1);
      r.equipped[k] = DatEquipEntry{};
      r.playerEquipped[k] = (given >> k) & 1;
    }
    r.presetLevel = 0;
  }
  func_001fa0d0();
  int32_t start = 0, count = 0;
  func_001fb3f0(brfMemberEquipTable(2), preset, sLevel - preset, &start, &count);
  for (int32_t m = 2; m <= 10; ++m) {
    if (m != 6) datSetEquipPresetLevel(m, preset);
    if (m != 6) func_001fa4f0(m);
  }
  qz_fence_unpoison(qz_g2h(kTable + used), 64);
  datUseOutsideCalls(nullptr);
  return start >= 0 && count >= 0 ? 0 : 0;
}
