// The field enemy table file ("field/table/enemy.bin"): the bytes are installed as the loader
// does it (a file shorter than the think parameters and one weapon record, or longer than the
// image buffer, is refused and the installed table stays), then every think parameter record's
// territory radius and every weapon record the file held are read where the field reads them.
#include <cstring>
#include <vector>

#include "../fuzz_target.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "platform/runtime/guest_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  const uint8_t* image = qz_guest_ptr<uint8_t>(kFldEnemyTableImage);
  const std::vector<uint8_t> before(image, image + kFldEnemyTableImageSize);
  const uint32_t wordsBefore[3] = {qz_guest_read32(kFldEnemyTable), qz_guest_read32(kFldEnemyWeaponRecords),
                                   qz_guest_read32(kFldEnemyWeaponRecordCount)};
  const uint32_t n = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  const bool installed = Q_FldEnemy_InstallTableImage(data, n);
  const bool fits = size >= 384 + kFldEnemyWeaponRecordSize && size <= kFldEnemyTableImageSize;
  if (installed != fits) __builtin_trap();
  if (!installed) {
    if (std::memcmp(image, before.data(), before.size()) != 0) __builtin_trap();
    if (qz_guest_read32(kFldEnemyTable) != wordsBefore[0] || qz_guest_read32(kFldEnemyWeaponRecords) != wordsBefore[1] ||
        qz_guest_read32(kFldEnemyWeaponRecordCount) != wordsBefore[2])
      __builtin_trap();
    return 0;
  }
  const GuestAddress table = qz_guest_read32(kFldEnemyTable);
  const GuestAddress weapons = qz_guest_read32(kFldEnemyWeaponRecords);
  const uint32_t count = qz_guest_read32(kFldEnemyWeaponRecordCount);
  if (table != kFldEnemyTableImage || weapons != table + 384) __builtin_trap();
  if (count != (n - 384) / kFldEnemyWeaponRecordSize) __builtin_trap();
  if (std::memcmp(qz_g2h(table), data, n) != 0) __builtin_trap();
  volatile uint32_t sink = 0;
  for (uint32_t kind = 0; kind < 6; ++kind) sink = sink + qz_guest_read32(table + 64 * kind);
  for (int32_t type = 0; type <= static_cast<int32_t>(count); ++type) {
    const GuestAddress r = Q_FldEnemy_WeaponRecord(type);
    if (type == static_cast<int32_t>(count)) {
      if (r != 0) __builtin_trap();
      break;
    }
    if (r != weapons + kFldEnemyWeaponRecordSize * static_cast<uint32_t>(type) ||
        r + kFldEnemyWeaponRecordSize > table + n)
      __builtin_trap();
    for (uint32_t w = 0; w < kFldEnemyWeaponRecordSize; w += 4) sink = sink + qz_guest_read32(r + w);
  }
  for (uint32_t k = n; k < kFldEnemyTableImageSize; ++k)
    if (*qz_guest_ptr<uint8_t>(table + k) != 0) __builtin_trap();
  return static_cast<int>(sink & 0);
}
