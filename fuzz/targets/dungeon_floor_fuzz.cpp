// The dungeon floor table ("field/table/dungeonAT.bin") as the dungeon task reads it: bytes 0 and
// 1 pick the entry floor (0 to 1023, so floors past the 512-record table are reached), bytes 2 to
// 9 the aux counters of the floor effect roll, the scenario mode and the party; the rest is the
// file, installed by the boot loader's bounded copy. The task then runs floor after floor over
// stand-in neighbours (its file requests read as failed), advancing as the script command does:
// every record it reads lies inside the table, the effect stays 0 to 4, and the run ends cleanly.
#include <cstring>

#include "../fuzz_target.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldDungeon.h"
#include "Harlow/Field/q_sequence.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"

namespace {

// The game heap under the engine allocator, above the guest library's heap (which ends at
// 0x1EC0000 and hands out the file service's blocks).
constexpr GuestAddress kArena = 0x1EC0000;
constexpr uint32_t kArenaSize = 0x100000;
constexpr int kHeader = 10;
constexpr int kUpdates = 96;

int32_t sAux[100];
int32_t sParty[4];
uint32_t sScenario = 0, sSeed = 1;

const FldDungeonTaskCalls kStandIns = {
    [](uint16_t, int16_t, const char*, uint32_t) -> GuestAddress { return 0; },
    [](GuestAddress) { return 1; },
    [](GuestAddress) {},
    [](KwlnTask*, const char*, uint32_t, GuestAddress) -> KwlnTask* { return nullptr; },
    [](GuestAddress) { return 1; },
    [](GuestAddress, const float*) { return -1; },
    [](GuestAddress, int32_t) {},
    [](GuestAddress) {},
    [](KwlnTask*, int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t) -> KwlnTask* { return nullptr; },
    [](KwlnTask*, int32_t) {},
    [](KwlnTask*, int32_t) {},
    [](KwlnTask*) -> KwlnTask* { return nullptr; },
    [](int32_t, int32_t) {},
    [](int32_t n) { return n >= 0 && n < 100 ? sAux[n] : 0; },
    [](int32_t n, int32_t v) {
      if (n >= 0 && n < 100) sAux[n] = v;
    },
    [] { return sScenario; },
    [](int32_t slot) { return slot >= 0 && slot < 4 ? sParty[slot] : 0; },
    [] {
      sSeed ^= sSeed << 13, sSeed ^= sSeed >> 17, sSeed ^= sSeed << 5;
      return sSeed >> 1;
    },
    [] { return 1; },
    [](GuestAddress) {},
    [] {},
};

// The run's file requests never load here: they end as failed reads.
void fail_requests(const FldDungeonWork* w) {
  for (GuestAddress a : {w->scriptRequest, qz_guest_read32(kFldBtlEffectArchive)})
    if (a) qz_guest_ptr<HCdvdRequest>(a)->state = kCdvdFailed;
}

void check(const FldDungeonWork* w) {
  const FldDungeonFloor* r = Q_FldDungeon_GetCurrentFloorData();
  const bool inside = w->floor >= 0 && w->floor < kFldDungeonFloorCount;
  if ((r != nullptr) != inside) __builtin_trap();
  if (r && (qz_h2g(r) < kFldFloorTable || qz_h2g(r) + sizeof *r > kFldFloorTable + kFldFloorTableSize))
    __builtin_trap();
  if (w->floorEffect < 0 || w->floorEffect > 4) __builtin_trap();
  const float m = Q_FldDungeon_GetExpMultiplier();
  if (m != 1.0f && m != 2.0f) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  static const bool ready = [] {
    qzpc_apply_patches();
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    H_Malloc_Init(qz_g2h(kArena), kArenaSize);
    H_ChkMem_InstallSgMemoryFunctions();
    Q_FldDungeon_UseCalls(&kStandIns);
    return true;
  }();
  (void)ready;
  if (size < kHeader) return 0;
  std::memset(qz_g2h(kCdvdListHead), 0, sizeof(HCdvdRequest));
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  Q_Field_Init();
  std::memset(qz_g2h(kFldTeleportPad), 0, kFldTeleportPadSize);
  std::memset(qz_g2h(kFldDungeonResources), 0, 4 * kFldDungeonResourceCount);
  for (GuestAddress a : {GuestAddress{kFldDungeonTaskWord}, GuestAddress{kFldBtlEffectArchive}, GuestAddress{kFldDungeonFloorModel}}) qz_guest_write32(a, 0);
  std::memset(qz_g2h(kFldFloorTable), 0, kFldFloorTableSize);
  Q_Data_InstallFloorTable(data + kHeader, static_cast<uint32_t>(size - kHeader), 170);

  const int32_t floor = (data[0] | data[1] << 8) & 0x3FF;
  std::memset(sAux, 0, sizeof sAux);
  sAux[12] = data[2] * 4;
  sAux[58] = data[3] & 7;
  sAux[59] = (data[3] >> 3) & 7;
  sAux[60] = data[4];
  sAux[61] = data[5] & 15, sAux[62] = data[5] >> 4, sAux[55] = data[6] & 15, sAux[54] = data[6] >> 4;
  sScenario = data[7] & 1;
  sParty[0] = data[8] & 3, sParty[1] = data[8] >> 2 & 3, sParty[2] = data[8] >> 4 & 3, sParty[3] = 0;
  sSeed = 1u + data[9];

  KwlnTask* task = Q_FldDungeon_CreateTask(nullptr, floor, data[9]);
  if (!task) return 0;
  for (int i = 0; i < kUpdates; ++i) {
    auto* w = static_cast<FldDungeonWork*>(kwlnTaskGetWorkData(task));
    fail_requests(w);
    if (Q_FldDungeon_UpdateTask(task) == kKwlnTaskEnd) break;
    check(w);
    if (w->state == kFldDungeonRunning) Q_FldDungeon_BeginNextFloor();
  }
  fail_requests(static_cast<FldDungeonWork*>(kwlnTaskGetWorkData(task)));
  kwlnTaskDestroyWithHierarchy(task);
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  if (qz_guest_read32(kFldDungeonTaskWord) != 0 || Q_FldDungeon_GetCurrentFloor() != 0) __builtin_trap();
  // The archive request of the last advance outlives the run (the next run takes it over); the
  // next input starts from an empty request queue, so it is released here. Every queued request
  // ends as a failed read and the file service's pump applies the releases.
  if (const GuestAddress a = qz_guest_read32(kFldBtlEffectArchive)) H_Cdvd_Destroy(qz_guest_ptr<HCdvdRequest>(a));
  qz_guest_write32(kFldBtlEffectArchive, 0);
  for (GuestAddress a = qz_guest_ptr<HCdvdRequest>(kCdvdListHead)->next; a; a = qz_guest_ptr<HCdvdRequest>(a)->next)
    qz_guest_ptr<HCdvdRequest>(a)->state = kCdvdFailed;
  H_Cdvd_Read();
  if (qz_guest_ptr<HCdvdRequest>(kCdvdListHead)->next != 0) __builtin_trap();  // a request still held
  return 0;
}
