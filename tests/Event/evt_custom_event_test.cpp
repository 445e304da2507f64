// The custom events' shared services: the pack units' npc model numbers and their release.
#include "Event/evt_custom_event.h"

#include "Scene/mt_scene.h"
#include "event_fixture.h"

namespace {

using event_test::EventTest;

TEST_F(EventTest, ReleasingTheCustomEventResourcesDeletesThePackUnitsNpcModelsOnly) {
  with_resource_manager();
  const std::vector<uint32_t> packUnits = {910, 911, 913, 917};  // 912 and 914 to 916 do not exist
  for (uint32_t index : packUnits) ASSERT_NE(make_res(3, index), nullptr);
  ASSERT_NE(make_res(3, 909), nullptr);
  ASSERT_NE(make_res(3, 918), nullptr);
  ASSERT_NE(make_res(1, 910), nullptr);  // a character model of the same index
  evtCustomEventReleaseRes();
  for (uint32_t index : packUnits) EXPECT_EQ(MT_Scene_GetRes((3u << 10) | index), nullptr) << index;
  EXPECT_NE(MT_Scene_GetRes((3u << 10) | 909), nullptr);
  EXPECT_NE(MT_Scene_GetRes((3u << 10) | 918), nullptr);
  EXPECT_NE(MT_Scene_GetRes((1u << 10) | 910), nullptr);
  EXPECT_EQ(evtCustomEventResId(0), 910);
  EXPECT_EQ(evtCustomEventResId(7), 917);
  evtCustomEventReleaseRes();  // nothing left to delete
}

}  // namespace
