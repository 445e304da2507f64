// The field's per-field pack, the comu table and the dungeon floor table: the first byte picks
// the table, the rest is the file (its guest bytes fenced behind it). A pack is installed and its
// current record and talk groups looked up; a comu table is installed and every group's records
// walked; a floor table is copied into its fixed area (whose next bytes are fenced).
#include <cstring>

#include "../fuzz_target.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_data.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kInput = 0x1C00000;  // the file's bytes, fenced behind
constexpr uint32_t kInputMax = 0x40000;
constexpr GuestAddress kScene = 0x1BFF000;

int32_t in_range(int32_t m1, int32_t d1, int32_t m2, int32_t d2) { return (m1 * 31 + d1) <= (m2 * 31 + d2) ? 1 : 0; }
int32_t month() { return 6; }
int32_t day() { return 1; }
int32_t slot() { return 3; }
int32_t flag(int32_t f) { return f & 1; }
int32_t level(int32_t) { return 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  if (size < 1) return 0;
  const uint8_t which = data[0] % 3;
  ++data, --size;
  if (size > kInputMax) size = kInputMax;
  fld_data_calls() = FldDataCalls{in_range, month, day, slot, flag, level};
  std::memset(qz_g2h(kScene), 0, sizeof(SceneInfo));
  qz_guest_ptr<SceneInfo>(kScene)->major = 10;
  qz_guest_ptr<SceneInfo>(kScene)->minor = 3;
  qz_guest_write32(kSceneInfoWord, kScene);
  FUZZ_UNPOISON(qz_g2h(kInput), kInputMax + 64);
  if (size) std::memcpy(qz_g2h(kInput), data, size);
  FUZZ_POISON(static_cast<uint8_t*>(qz_g2h(kInput)) + size, 64);
  const uint32_t n = static_cast<uint32_t>(size);
  volatile uintptr_t sink = 0;
  FldState* f = fld_state();
  switch (which) {
    case 0:
      Q_Data_InstallPackImage(kInput, n);
      sink = sink + reinterpret_cast<uintptr_t>(Q_Data_FindCurrentPackRecord());
      for (int32_t g = 0; g < 4; ++g) {
        const uint8_t* e = Q_Data_GetNpcTalkGroup(g);
        if (e) sink = sink + e[0] + e[31];
      }
      f->pack = f->packRecords = f->talkGroups = 0;
      f->packRecordCount = 0;
      break;
    case 1:
      Q_Data_InstallComuTable(kInput, n);
      for (int32_t g = 0; g < 4; ++g) {
        const FldComuRecord* r = Q_Data_FindActiveComuRecord(g);
        if (r) sink = sink + r->major + r->reserved100[27];
      }
      Q_Data_InstallComuTable(0, 0);
      break;
    default:
      FUZZ_POISON(qz_g2h(kFldFloorTable + kFldFloorTableSize), 16);
      Q_Data_InstallFloorTable(data, n, 205);
      FUZZ_UNPOISON(qz_g2h(kFldFloorTable + kFldFloorTableSize), 16);
      break;
  }
  return static_cast<int>(sink & 0);
}
