// The event viewer's scene read over the bytes of a scene file (the same bytes stand for each of
// the three files): a reader made ready over a file-service stand-in, then the viewer task run
// through the kernel's pass over its start, the binding, the effect files of file 1's file
// directory, the node tree (built from the files, the end frame then kept within 32 frames) and
// play, until it ends or for at most 96 passes, then ended by hand.
// Every effect entry the scene read appends lies inside file 1, and the event's end gives back
// the work, the scene source and the effect table.
#include <cstring>

#include "../evt_viewer_run.h"
#include "../fuzz_target.h"
#include "Event/evt_pm_file.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Scene/mt_scene.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kArena = 0x1EC0000;
constexpr uint32_t kArenaSize = 0x80000;
constexpr GuestAddress kInput = 0x1F40000;
constexpr uint32_t kInputMax = 0x40000;
constexpr GuestAddress kRequests = 0x1F90000;
constexpr GuestAddress kSceneRecord = 0x1F8F000;  // the scene record the executable's data holds

uint32_t sSize = 0;
int32_t sRequests = 0;
bool sEffectsChecked = false;

const EvtPMReaderCalls kReaderStandIns = {
    [](const char*, int32_t) { return qz_guest_ptr<HCdvdRequest>(kRequests + 868 * static_cast<uint32_t>(sRequests++ % 3)); },
    [](HCdvdRequest*) { return 1; },
    [](HCdvdRequest*) { return 1; },
    [](const char*, uint32_t* size) -> void* {
      *size = sSize;
      return sSize ? qz_g2h(kInput) : nullptr;
    },
    [](int32_t, int32_t) { return 0; },
    [](int32_t, int32_t, int32_t) { return -1; },
    [](int32_t, int32_t) {},
};

// The tree build, after a check of the effect entries the scene read appended before it; the
// end frame is kept within 32 frames.
int32_t load_nodes(EvtSceneSource* source, EvtWork* work) {
  if (const auto* table = work->effectTable ? qz_guest_ptr<EvtEffectTable>(work->effectTable) : nullptr) {
    if (table->count < 0 || table->count > kEvtEffectEntries) __builtin_trap();
    for (int32_t i = 0; i < table->count; ++i)
      if (table->entries[i].image < kInput || table->entries[i].image >= kInput + sSize) __builtin_trap();
    sEffectsChecked = true;
  }
  const int32_t built = evtLoadSceneNodes(source, work);
  if (built != 1) __builtin_trap();
  if (work->endFrame > 32) work->endFrame = 32;
  return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  static const bool ready = [] {
    fuzz::evt_viewer_set_up(kArena, kArenaSize, kReaderStandIns, load_nodes);
    return true;
  }();
  (void)ready;
  sSize = static_cast<uint32_t>(size > kInputMax ? kInputMax : size);
  // Every engine block the input takes is given back by its end (the light pool's counter only
  // counts up, by design: the engine's byte total is the measure).
  const uint32_t engine_bytes = qz_guest_read32(kSgByteTotal);
  sRequests = 0;
  sEffectsChecked = false;
  FUZZ_UNPOISON(qz_g2h(kInput), kInputMax + 64);
  if (sSize) std::memcpy(qz_g2h(kInput), data, sSize);
  FUZZ_POISON(static_cast<uint8_t*>(qz_g2h(kInput)) + sSize, 64);
  std::memset(gEvtPoolBytes, 0, sizeof gEvtPoolBytes);
  fuzz::evt_plant_scene_record(kSceneRecord);

  KwlnTask* reader = evtPMFileReaderCreateTask(123, 45, 0, 0);
  if (!reader) __builtin_trap();
  for (int i = 0; i < 8; ++i) kwlnTaskMain();
  if (!evtPMFileReaderIsReady(reader)) __builtin_trap();
  fuzz::evt_run_viewer(reader);
  // A file 1 of a header at least was bound and read to its node tree.
  if (sSize >= sizeof(EvtPMHeader) && !sEffectsChecked) __builtin_trap();
  if (gEvtPoolBytes[kEvtPoolWork] != 0 || gEvtPoolBytes[kEvtPoolEffect] != 0 || gEvtPoolBytes[kEvtPoolNode] != 0 ||
      gEvtPoolBytes[kEvtPoolChild] != 0 || gEvtPoolBytes[kEvtPoolPath] != 0)
    __builtin_trap();
  fuzz::evt_end_reader(reader);
  if (qz_guest_read32(kSgByteTotal) != engine_bytes) __builtin_trap();
  return 0;
}
