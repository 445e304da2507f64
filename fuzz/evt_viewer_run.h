// What the event viewer targets share: the set-up of the guest (the game heap over an arena, the
// engine's memory functions, the stand-ins of the file reader's services, of the message window
// and of the node calls, the viewer's calls with the target's tree build), the scene record the
// executable's data holds before the game starts, and the viewer run over a ready reader until it
// ends or for at most 96 passes, then ended by hand, and the reader ended after it.
#pragma once
#include <cstdint>
#include <cstring>

#include "fuzz_target.h"
#include "Event/evt_pm_file.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Scene/mt_scene.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"

namespace fuzz {

inline const EvtSceneCalls kEvtWindowStandIns = {
    [](uint32_t*, void*) { return 0; }, [](uint32_t*, void*) { return 0; }, [](uint32_t*) { return 0; },
    [](uint32_t*) {},                   [](GuestAddress) { return 1; },     [] { return 1; },
};

inline const EvtSceneNodeCalls kEvtNodeStandIns = {
    [](EvtWork*) {},
    [](EvtWork*) {},
    [](EvtWork*, int32_t, uint32_t*, int32_t*) -> GuestAddress { return 0; },
};

// The guest and the event module's calls, once per process.
inline void evt_viewer_set_up(GuestAddress arena, uint32_t arena_size, const EvtPMReaderCalls& reader,
                              int32_t (*load_nodes)(EvtSceneSource*, EvtWork*)) {
  guest_library();
  qzpc_apply_patches();
  std::memset(qz_g2h(0x7CE040), 0, 0x100);
  H_Malloc_Init(qz_g2h(arena), arena_size);
  H_ChkMem_InstallSgMemoryFunctions();
  evt_pm_reader_calls() = reader;
  evt_scene_calls() = kEvtWindowStandIns;
  evt_scene_node_calls() = kEvtNodeStandIns;
  gScrMemory = kScrGlobalArea;  // the cut flags' words
  evt_viewer_calls() = {load_nodes, [](int32_t, EvtWork*) {}, [](KwlnTask*) {}, [](EvtWork*) {}};
}

// The scene info word, as the executable's data sets it before the game starts: a scene record
// at `record` with no scene and no resource manager yet.
inline void evt_plant_scene_record(GuestAddress record) {
  auto* scene = qz_guest_ptr<SceneInfo>(record);
  std::memset(scene, 0, sizeof *scene);
  scene->major = -1;
  qz_guest_write32(kSceneInfoWord, record);
}

// The viewer over the ready `reader`, run until it ends or for at most 96 passes, then ended by
// hand; it must be gone after.
inline void evt_run_viewer(KwlnTask* reader) {
  KwlnTask* viewer = evtEventViewerCreateTask(nullptr, reader);
  if (!viewer) __builtin_trap();
  for (int i = 0; i < 96 && kwlnTaskExists(viewer); ++i) kwlnTaskMain();
  if (kwlnTaskExists(viewer)) {
    kwlnTaskDestroyWithHierarchy(viewer);
    for (int i = 0; i < 4 && kwlnTaskExists(viewer); ++i) kwlnTaskMain();
  }
  if (kwlnTaskExists(viewer)) __builtin_trap();
}

// The reader ended; it must be gone after.
inline void evt_end_reader(KwlnTask* reader) {
  kwlnTaskDestroyWithHierarchy(reader);
  for (int i = 0; i < 4 && kwlnTaskExists(reader); ++i) kwlnTaskMain();
  if (kwlnTaskExists(reader)) __builtin_trap();
}

}  // namespace fuzz
