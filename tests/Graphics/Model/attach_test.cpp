// Attached models and helper points: helper matrices and positions from the helper table (16-bit
// ids, the clump frame's own node) and from "tarnHelperId" frames, counts, attaching into slots
// (the helper id kept, slot 5 refused), destroying an attached model and the parent matrix.
#include <cstring>

#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_reader.h"
#include "draw_fixture.h"
#include "sg/sg_hanim.h"

namespace mdltest {
namespace {

class Attach : public Drawing {
 protected:
  // A ready model whose clump frame (node 1) has the child frames node 7 (moved up by 3) and node 9
  // (turned a quarter about z, x onto y, and moved up by 3); its helper table holds {id, node}
  // points with the offset (1, 0, 0).
  GuestAddress with_table(const std::vector<std::pair<uint32_t, uint32_t>>& points) {
    const GuestAddress model = ready_model();
    const GuestAddress root = qz_guest_ptr<SgpClump>(mdl_at(model)->clump)->frame;
    const GuestAddress a = frame(), b = frame();
    qzsg_SgFrameAddChild(&F(root), &F(a));
    qzsg_SgFrameAddChild(&F(root), &F(b));
    sg_hanim_ext(root)->node_id = 1;
    sg_hanim_ext(a)->node_id = 7;
    sg_hanim_ext(b)->node_id = 9;
    const SgV3d up{0, 3, 0};
    qzsg_SgFrameTranslate(&F(a), &up, 0);
    SgMatrix turned{};
    turned.right = {0, 1, 0};
    turned.up = {-1, 0, 0};
    turned.at = {0, 0, 1};
    turned.pos = {0, 3, 0};
    qzsg_SgFrameTransform(&F(b), &turned, 0);
    const uint32_t n = static_cast<uint32_t>(points.size());
    const GuestAddress p = gblock(80 * n), header = gblock(sizeof(MdlHelperTable));
    std::memset(qz_g2h(p), 0, 80 * n);
    for (uint32_t i = 0; i < n; ++i) {
      MdlHelperPoint& hp = *qz_guest_ptr<MdlHelperPoint>(p + 80 * i);
      hp.matrix.right = {1, 0, 0};
      hp.matrix.up = {0, 1, 0};
      hp.matrix.at = {0, 0, 1};
      hp.matrix.pos = {1, 0, 0};
      hp.helper = points[i].first;
      hp.node = points[i].second;
    }
    *qz_guest_ptr<MdlHelperTable>(header) = {static_cast<uint16_t>(n), 1, p};
    mdl_at(model)->helpers = header;
    return model;
  }
};

TEST_F(Attach, HelperPointsComeFromTheTableOn16BitIds) {
  const GuestAddress model = with_table({{0x10004, 7}, {4, 7}, {6, 1}, {8, 55}, {10, 9}});
  SgMatrix out{};
  out.pos.z = 42.0f;
  const SgMatrix untouched = out;
  for (uint16_t missing : {uint16_t{5}, uint16_t{8}}) {  // no such point; no frame with node 55
    EXPECT_EQ(mdlGetHelperMatrix(model, missing, &out), 0);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
  }
  float pos[3] = {-1, -1, -1};
  EXPECT_EQ(mdlGetHelperPosition(model, 5, pos), 0);
  EXPECT_EQ(pos[0], -1.0f);
  // Helper 4 skips the point 0x10004 and finds node 7 below the clump frame.
  ASSERT_EQ(mdlGetHelperMatrix(model, 4, &out), 1);
  EXPECT_EQ(out.pos.x, 1.0f);
  EXPECT_EQ(out.pos.y, 3.0f);
  ASSERT_EQ(mdlGetHelperPosition(model, 4, pos), 1);
  EXPECT_EQ(pos[1], 3.0f);
  ASSERT_EQ(mdlGetHelperMatrix(model, 6, &out), 1);  // the clump frame's own node
  EXPECT_EQ(out.pos.y, 0.0f);
  // Under the turned frame the point's offset turns with it (point x frame): (1, 0, 0) becomes
  // (0, 1, 0), then the frame's move; the axes are the frame's.
  ASSERT_EQ(mdlGetHelperMatrix(model, 10, &out), 1);
  const float turned[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 4, 0}};
  const SgV3d* rows[4] = {&out.right, &out.up, &out.at, &out.pos};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(rows[r]->x, turned[r][0]) << "row " << r;
    EXPECT_EQ(rows[r]->y, turned[r][1]) << "row " << r;
    EXPECT_EQ(rows[r]->z, turned[r][2]) << "row " << r;
  }
  ASSERT_EQ(mdlGetHelperPosition(model, 10, pos), 1);
  EXPECT_EQ(pos[0], 0.0f);
  EXPECT_EQ(pos[1], 4.0f);
  EXPECT_EQ(mdlGetHelperCount(model), 5);
  EXPECT_TRUE(seen().calls.empty());  // no "tarnHelperId" search with a table
  qzsg__sgFrameSyncDirty();
}

TEST_F(Attach, WithoutATableHelpersAreFramesWithTheirIdAsUserData) {
  const GuestAddress model = ready_model();
  const GuestAddress f = frame();
  const SgV3d t{2, 4, 6};
  qzsg_SgFrameTranslate(&F(f), &t, 0);
  helper_frames()[65535] = f;
  SgMatrix out{};
  out.pos.x = 42.0f;
  EXPECT_EQ(mdlGetHelperMatrix(model, 3, &out), 0);
  EXPECT_EQ(out.pos.x, 42.0f);
  ASSERT_EQ(mdlGetHelperMatrix(model, 0xFFFF, &out), 1);
  EXPECT_EQ(std::memcmp(&out, qzsg_SgFrameGetLTM(&F(f)), sizeof out), 0);
  float pos[3];
  ASSERT_EQ(mdlGetHelperPosition(model, 0xFFFF, pos), 1);
  EXPECT_EQ(pos[2], 6.0f);
  // The id reaches the user-data search as the whole unsigned value.
  EXPECT_EQ(seen().calls, (std::vector<std::string>{"helper frame 3", "helper frame 65535", "helper frame 65535"}));
  EXPECT_EQ(mdlGetHelperCount(model), 1);
}

TEST_F(Attach, AttachingKeepsTheSlotsHelperIdAndSlotFiveIsRefused) {
  const GuestAddress parent = ready_model(kMdlTypePlayer), source = ready_model(kMdlTypeWeapon);
  mdl003196d0(parent, 2, 5003);
  const GuestAddress a = func_003195f0(parent, 2, source);
  ASSERT_NE(a, 0u);
  const MdlAttachSlot& s = mdl_at(parent)->attach[2];
  EXPECT_EQ(s.model, a);
  EXPECT_EQ(s.flags & 1, 1);
  EXPECT_EQ(s.helper, 5003);
  EXPECT_EQ(mdl_at(a)->flags & (kMdlFlagOwnerUpdates | kMdlFlagAttached), kMdlFlagOwnerUpdates | kMdlFlagAttached);
  EXPECT_EQ(mdl_at(a)->type, kMdlTypeWeapon);
  EXPECT_EQ(mdl_at(parent)->attach[3].helper, -1);
  // Slot 5 lies over the helper table word: nothing is made and nothing written.
  const std::vector<uint8_t> before(static_cast<uint8_t*>(qz_g2h(parent)), static_cast<uint8_t*>(qz_g2h(parent)) + 1072);
  const GuestAddress newest = mdl_list_head(kMdlTypeWeapon);
  EXPECT_EQ(func_003195f0(parent, 5, source), 0u);
  EXPECT_EQ(func_00319390(parent, 5, kMdlTypeWeapon, 3, 0, 0, 0), 0u);
  EXPECT_EQ(func_00319490(parent, 7, kMdlTypeWeapon, 3, 0), 0u);
  EXPECT_EQ(func_003192a0(parent, 5, kMdlTypeWeapon, 3, "x.rmd", 0), 0u);
  mdl003196d0(parent, 5, 77);
  EXPECT_EQ(mdlDestroyAttachedWpn(parent, 5), 0);
  EXPECT_EQ(std::memcmp(before.data(), qz_g2h(parent), before.size()), 0);
  EXPECT_EQ(mdl_list_head(kMdlTypeWeapon), newest);
}

TEST_F(Attach, DestroyingAnAttachedModelEmptiesTheSlot) {
  const GuestAddress parent = ready_model(kMdlTypePlayer), source = ready_model(kMdlTypeWeapon);
  EXPECT_EQ(mdlDestroyAttachedWpn(parent, 1), 0);
  const GuestAddress a = func_003195f0(parent, 1, source);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(mdl_list_head(kMdlTypeWeapon), a);
  EXPECT_EQ(mdlDestroyAttachedWpn(parent, 1), 1);
  EXPECT_EQ(mdl_at(parent)->attach[1].model, 0u);
  EXPECT_EQ(mdl_at(parent)->attach[1].flags & 1, 0);
  EXPECT_EQ(mdl_list_head(kMdlTypeWeapon), source);
}

TEST_F(Attach, TheParentMatrixGoesToEveryHeldModelWithoutTheOwnershipBit) {
  const GuestAddress parent = ready_model(kMdlTypePlayer), a = ready_model(kMdlTypeWeapon), b = ready_model(kMdlTypeWeapon);
  attach(parent, 0, a);
  mdl_at(parent)->attach[4] = MdlAttachSlot{0, {}, b, -1};
  SgMatrix m{};
  m.pos = {1, 2, 3};
  mdlSetAttachedWpnParentMatrix(mdl_at(parent), &m);
  EXPECT_EQ(mdl_at(a)->parent.pos.z, 3.0f);
  EXPECT_EQ(mdl_at(b)->parent.pos.z, 3.0f);
}

}  // namespace
}  // namespace mdltest
