// The field enemy table file ("field/table/enemy.bin"): the bytes are installed as the loader
// copies them (bounded by the image buffer, the rest zeroed), then every think parameter record's
// territory radius and every held weapon type's record are read where the field reads them.
#include <cstring>

#include "../fuzz_target.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "platform/runtime/guest_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  Q_FldEnemy_InstallTableImage(data, static_cast<uint32_t>(size));
  const GuestAddress table = qz_guest_read32(kFldEnemyTable);
  const GuestAddress weapons = qz_guest_read32(kFldEnemyWeaponRecords);
  if (table != kFldEnemyTableImage || weapons != table + 384) __builtin_trap();
  const uint32_t kept = size < kFldEnemyTableImageSize ? static_cast<uint32_t>(size) : kFldEnemyTableImageSize;
  if (kept && std::memcmp(qz_g2h(table), data, kept) != 0) __builtin_trap();
  volatile uint32_t sink = 0;
  for (uint32_t kind = 0; kind < 6; ++kind) sink = sink + qz_guest_read32(table + 64 * kind);
  for (uint32_t type = 0; type < 256; ++type) {
    const GuestAddress r = weapons + 24 * type;
    if (r + 24 > table + kFldEnemyTableImageSize) __builtin_trap();
    for (uint32_t w = 0; w < 24; w += 4) sink = sink + qz_guest_read32(r + w);
  }
  for (uint32_t k = kept; k < kFldEnemyTableImageSize; ++k)
    if (*qz_guest_ptr<uint8_t>(table + k) != 0) __builtin_trap();
  return static_cast<int>(sink & 0);
}
