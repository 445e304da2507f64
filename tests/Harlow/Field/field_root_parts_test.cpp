// The field root's own parts on its creation and destroy road: the hero's position from its unit
// row, the main camera reset at the default camera position (whose place in the executable's
// data is not known: the origin), and the clearing of the field's effect slots.
#include <cstring>

#include "Graphics/Effect/eff_layer.h"
#include "Harlow/Field/field.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "platform/runtime/trap.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

// Checks three pieces of the field root's set-up and tear-down by calling each directly, without a
// root task. Each test plants its own rows, camera or queue words in guest memory, makes one call
// and reads the memory back. The unit row, the camera word and the queue tables are shared state,
// so each test zeroes what it planted before it ends.
class FieldRootParts : public FieldUnits {};

TEST_F(FieldRootParts, TheHerosPositionIsItsRowModelsPositionAndNoneWithoutAModel) {
  float p[3] = {-1.0f, -1.0f, -1.0f};
  plant_unit_row(qz_h2g(fld_party_row(0)), 0, 0, 0);
  EXPECT_EQ(Q_FldUnit_GetHeroPosition(p), 0);
  EXPECT_EQ(p[0], -1.0f) << "nothing written without a hero model";
  GuestAddress model = 0;
  const GuestAddress res = unit_res(kResModelChar, 0, 12.5f, -3.0f, 700.0f, &model);
  // The same row now names a model, so the call returns 1 and copies 12.5, -3, 700. Three
  // different values would show swapped axes.
  plant_unit_row(qz_h2g(fld_party_row(0)), 0x100, model, res, 1);
  ASSERT_EQ(Q_FldUnit_GetHeroPosition(p), 1);
  EXPECT_EQ(p[0], 12.5f);
  EXPECT_EQ(p[1], -3.0f);
  EXPECT_EQ(p[2], 700.0f);
  plant_unit_row(qz_h2g(fld_party_row(0)), 0, 0, 0);
}

TEST_F(FieldRootParts, TheMainCameraIsResetToIdentityAtTheOrigin) {
  auto* camera = qz_guest_ptr<SgCamera>(zeroed(sizeof(SgCamera)));
  auto* frame = static_cast<SgFrame*>(qzsg_SgFrameCreate());
  ASSERT_NE(frame, nullptr);
  camera->frame = qz_h2g(frame);
  qz_guest_write32(kwln::kMainCamera, qz_h2g(camera));
  const SgV3d axis{0.0f, 1.0f, 0.0f};
  // The frame starts both turned and moved, so a reset that only replaced the position would leave
  // right.x at about 0.87 instead of 1.
  qzsg_SgFrameRotate(frame, &axis, 30.0f, CombineReplace);
  const SgV3d away{100.0f, 50.0f, -25.0f};
  qzsg_SgFrameTranslate(frame, &away, CombinePostConcat);
  Q_Field_ResetMainCamera();
  const SgMatrix& m = frame->modelling;
  EXPECT_EQ(m.right.x, 1.0f);
  EXPECT_EQ(m.right.z, 0.0f);
  EXPECT_EQ(m.up.y, 1.0f);
  EXPECT_EQ(m.at.x, 0.0f);
  EXPECT_EQ(m.at.z, 1.0f);
  EXPECT_EQ(m.pos.x, kFldDefaultCameraPosition[0]);
  EXPECT_EQ(m.pos.y, kFldDefaultCameraPosition[1]);
  EXPECT_EQ(m.pos.z, kFldDefaultCameraPosition[2]);
  EXPECT_EQ(m.pos.x, 0.0f);
  EXPECT_EQ(qzsg_SgFrameGetLTM(frame)->pos.x, 0.0f) << "the frame's objects follow";
  EXPECT_TRUE(qzpc_unknown_place_noted("the main camera's default position (Q_Field_ResetMainCamera)"));
  // The word is zeroed before the frame is destroyed, so it does not go on naming a camera whose
  // frame is gone.
  qz_guest_write32(kwln::kMainCamera, 0);
  Q_Field_ResetMainCamera();  // without a main camera: nothing to reset
  qzsg_SgFrameDestroy(frame);
}

TEST_F(FieldRootParts, ClearingTheFieldSlotsEmptiesLayersZeroTwoThreeAndFiveOnly) {
  // Every slot gets its own non-zero number, so a wrongly cleared or moved entry shows. Slots of
  // one layer lie together: layer 2, slot 1 is entry 2 * kEffQueueSlotCount + 1.
  for (uint32_t f = 0; f < kEffQueueFamilyCount; ++f)
    for (uint32_t i = 0; i < kEffLayerCount * kEffQueueSlotCount; ++i)
      qz_guest_write32(effQueueTable(f) + 4 * i, 0x1000 + i);
  Q_Eff_ClearFieldSlots();
  for (uint32_t f = 0; f < kEffQueueFamilyCount; ++f)
    for (uint32_t layer = 0; layer < kEffLayerCount; ++layer) {
      const bool cleared = layer == 0 || layer == 2 || layer == 3 || layer == 5;
      for (uint32_t s = 0; s < kEffQueueSlotCount; ++s) {
        const uint32_t i = layer * kEffQueueSlotCount + s;
        EXPECT_EQ(qz_guest_read32(effQueueTable(f) + 4 * i), cleared ? 0u : 0x1000 + i)
            << "family " << f << " layer " << layer << " slot " << s;
      }
    }
  // The planted numbers stand for no real effects, so they are wiped from every family.
  for (uint32_t f = 0; f < kEffQueueFamilyCount; ++f)
    std::memset(qz_g2h(effQueueTable(f)), 0, kEffQueueTableBytes);
}

}  // namespace
}  // namespace field_test
