// The field's event table file ("field/table/h%03d_%03d.bin"): the bytes are installed as the
// install copies them (count = size / 44), then every hit id a resource can carry is looked up
// as the field event task looks it up (entries past the count refused), its flags, names and
// transition read and its target point taken from a planted hit area; then the table is released.
#include <cstring>

#include "../fuzz_target.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_event.h"
#include "Kernel/game_heap.h"
#include "platform/runtime/guest_memory.h"

namespace {

// Above the guest library's heap (which ends at 0x1EC0000): the game heap, the file, a record.
constexpr GuestAddress kInput = 0x1F40000;  // the file's bytes, fenced behind
constexpr uint32_t kInputMax = 0x40000;
constexpr GuestAddress kArena = 0x1EC0000;  // the game heap under the engine allocator
constexpr uint32_t kArenaSize = 0x80000;
constexpr GuestAddress kHit = 0x1F90000;  // a type-13 record

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  static const bool heap = [] {
    H_Malloc_Init(qz_g2h(kArena), kArenaSize);
    H_ChkMem_InstallSgMemoryFunctions();
    return true;
  }();
  (void)heap;
  if (size > kInputMax) size = kInputMax;
  FUZZ_UNPOISON(qz_g2h(kInput), kInputMax + 64);
  if (size) std::memcpy(qz_g2h(kInput), data, size);
  FUZZ_POISON(static_cast<uint8_t*>(qz_g2h(kInput)) + size, 64);
  std::memset(qz_g2h(kHit), 0, 400);
  for (int i = 0; i < 15; ++i) {
    const float v = static_cast<float>(i * 10);
    std::memcpy(qz_g2h(kHit + 260 + 4 * i), &v, 4);  // the position and the four corners
  }
  Q_FldEvent_InstallTableImage(qz_g2h(kInput), static_cast<uint32_t>(size));
  const FldState* f = fld_state();
  if (f->eventTableCount != static_cast<int32_t>(size / 44)) __builtin_trap();
  volatile uint32_t sink = 0;
  for (int32_t id = 0; id <= 0x3FF; ++id) {
    const FldEventTableEntry* e = fld_event_table_entry(id);
    if (!e) {
      if (id < f->eventTableCount) __builtin_trap();
      continue;
    }
    float point[3];
    fld_event_target_point(e, kHit, point);
    for (int32_t flag : e->flags) sink = sink + static_cast<uint32_t>(flag);
    sink = sink + e->facing + e->button + e->areaName + static_cast<uint16_t>(e->procedure) + e->major +
           e->minor + e->third + static_cast<uint16_t>(e->modelId) + e->animId + static_cast<uint32_t>(e->sound) +
           static_cast<uint32_t>(point[0] + point[1] + point[2]);
  }
  Q_FldEvent_ReleaseTableData();
  if (f->eventTable != 0 || f->eventTableCount != 0) __builtin_trap();
  return static_cast<int>(sink & 0);
}
