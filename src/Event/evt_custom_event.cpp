// Custom events: the pack units' npc model resources.
#include "Event/evt_custom_event.h"

#include "Scene/mt_scene.h"

namespace {
constexpr int32_t kPackUnitBase = 910, kPackUnits = 8;
constexpr uint32_t kNpcType = 3;
}  // namespace

int32_t evtCustomEventResId(int32_t n) { return n + kPackUnitBase; }

void evtCustomEventReleaseRes() {
  for (int32_t n = 0; n < kPackUnits; ++n) {
    const uint32_t id = (kNpcType << 10) | static_cast<uint32_t>(evtCustomEventResId(n));
    if (MT_Scene_GetRes(id)) MT_Scene_DestroyRes(id);
  }
}
