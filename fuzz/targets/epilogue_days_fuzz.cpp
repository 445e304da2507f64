// The epilogue's day table ("event/DEREZ_seq.bin") as the item-table loader installs it (a file of
// at most 4,096 bytes copied into the table's place, a larger one refused) and the epilogue
// calendar ("RurezCalenderTask") plays it: day after day each row sets the date, the time slot and
// its flags and starts its event or script (stand-ins that start nothing, so the day ends at
// once), with the reduced day panel drawn through stand-in drawers, until the table's days run out.
// After every update the time slot is one of the day's (0 to 8) and the day panel shows it.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Calendar/calendar.h"
#include "Calendar/clnd_day.h"
#include "Calendar/clnd_display.h"
#include "Calendar/clnd_rurez.h"
#include "Calendar/clnd_task.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/hmalloc_setup.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"

namespace {

// Above the guest library's heap (which ends at 0x1EC0000): the game heap, then the address of a
// stand-in sprite set.
constexpr GuestAddress kArena = 0x1EC0000;
constexpr uint32_t kArenaSize = 0x100000;
constexpr GuestAddress kFakeSet = kArena + kArenaSize;  // the day panel's sprite set, never drawn from

void quiet(const char*) {}

const ClndCalls kCalls = {
    [](int32_t, const void*, uint32_t) {},
    []() -> int32_t { return 0; },
    [](KwlnTask*) -> KwlnTask* { return nullptr; },
    [](KwlnTask*) -> KwlnTask* { return nullptr; },
    [](KwlnTask*, int32_t) {},
    [](KwlnTask*, int32_t) {},
    quiet,
    quiet,
    []() -> int32_t { return -1; },
    [](KwlnTask*, int32_t) -> KwlnTask* { return nullptr; },
    [](KwlnTask*, int32_t) -> KwlnTask* { return nullptr; },
    [](KwlnTask*, int32_t, int32_t) -> KwlnTask* { return nullptr; },
    [] {},
    [] {},
    [](KwlnTask*) -> KwlnTask* { return nullptr; },
    [] {},
    [] {},
    [] {},
};
const ClndDayCalls kDayCalls = {
    [](KwlnTask*) -> KwlnTask* { return nullptr; },
    [](int32_t, int32_t) -> KwlnTask* { return nullptr; },
    [](KwlnTask*, int32_t, int32_t, int32_t) -> KwlnTask* { return nullptr; },
    quiet,
    quiet,
};
const ClndDisplayCalls kDisplayCalls = {
    [](const char*) -> GuestAddress { return kFakeSet; },
    [](GuestAddress) -> int { return 1; },
    [](GuestAddress) {},
    [](int32_t, GuestAddress, int32_t, float, float, uint8_t, float) {},
    [](int32_t, GuestAddress, int32_t, float, float, uint8_t, uint8_t, float) {},
    [](int32_t, GuestAddress, int32_t, float, float, uint8_t, uint8_t, uint8_t, uint8_t, float) {},
    [](int32_t, GuestAddress, int32_t, float, float, uint8_t, uint8_t, uint8_t, uint8_t, float) {},
    [](float, uint32_t, float, float, float, float) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t) -> uint32_t { return 0; },
    [](int32_t, uint32_t) -> int { return 1; },
    []() -> bool { return false; },
    [] {},
    [](int16_t) {},
    quiet,
    [](KwlnTask*, int32_t, int32_t) -> KwlnTask* { return nullptr; },
    [](KwlnTask*) -> KwlnTask* { return nullptr; },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz::guest_library();
    qzpc_apply_patches();
    clndUseCalls(&kCalls);
    clndUseDayCalls(&kDayCalls);
    clndUseDisplayCalls(&kDisplayCalls);
    return true;
  }();
  (void)ready;
  std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel's words, its task lists among them
  H_Malloc_Init(qz_g2h(kArena), kArenaSize);
  H_ChkMem_InstallSgMemoryFunctions();
  qz_guest_write32(kClndHandleWord, 0);
  qz_guest_write32(kDatLoadSuccessWord, 0);
  datClearFlagAll();
  datSetScenarioMode(1);
  datSetTime(0);
  func_0017d820(0);
  // The loader's install: a file longer than the table's place is refused, the place kept.
  std::memset(qz_g2h(kHmallocSeqTable), 0, kHmallocSeqTableBytes);
  if (size <= kHmallocSeqTableBytes && size) std::memcpy(qz_g2h(kHmallocSeqTable), data, size);

  KwlnTask* calendar = clndCreateRurezCalendarTask(0);
  if (!calendar) abort();
  for (int update = 0; update < 4 * 128; ++update) {
    clndUpdateRurezCalendarTask(calendar);
    if (datGetTime() < 0 || datGetTime() > 8) abort();
  }
  kwlnTaskDestroyWithHierarchy(calendar);
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  return 0;
}
