// Guest state for the field unit tests: guest memory with the engine base, the frame, geometry and
// clump modules and the collision offsets (the collision query fixture), the game heap for the
// task system, the field's fixed blocks zero-filled as the field globals' reset leaves them, an
// empty scene with its resource manager, the distance cap of the executable's data, and the
// recording stand-ins of the units' neighbours in force. Code under test runs on a guest stack in
// the console float mode (`run`); qz_dt and qz_dt_ticks are set per case (1 and 1 by default).
#pragma once
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <vector>

#include "../../sg/collision/coll_fixture.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Scene/mt_scene.h"
#include "field_builders.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"

namespace field_test {

class FieldUnits : public colltest::Coll {
 protected:
  static constexpr GuestAddress kGameArena = 0x1800000;
  static constexpr uint32_t kGameArenaSize = 640 * 1024;
  static constexpr GuestAddress kScene = 0x1F60000, kManager = 0x1F60040;

  void SetUp() override {
    Coll::SetUp();
    ASSERT_TRUE(sgtest::open_clump_objects());
    std::memset(qz_g2h(0x7CE040), 0, 0x100);  // the kernel words
    H_Malloc_Init(qz_g2h(kGameArena), kGameArenaSize);
    clear_field_globals();
    plant_scene(kScene, kManager, 1, 1);
    const float cap = FLT_MAX;
    std::memcpy(qz_g2h(kFldDistanceCap), &cap, 4);
    qz_dt = 1.0f;
    qz_dt_ticks = 1;
    reset_units();
    Q_FldUnit_UseCalls(&unit_recording_calls());
  }
  void TearDown() override {
    Q_FldUnit_UseCalls(nullptr);
    // The test's atomics are bare records: they leave their clumps before the module ends them.
    for (auto [clump, atomic] : atomics_) qzsg_SgpClumpRemoveAtomic(clump, atomic);
    atomics_.clear();
    qz_dt = 1.0f;
    qz_dt_ticks = 1;
    sgtest::close_clump_objects();
    Coll::TearDown();
  }

  // The zero-fill of the field globals, and the field state and the other unit blocks besides.
  static void clear_field_globals() {
    std::memset(qz_g2h(kFldStateAddress), 0, sizeof(FldState));
    std::memset(qz_g2h(kFldObjects), 0, kFldUnitBlockEnd - kFldObjects);
    std::memset(qz_g2h(kFldEnemyTableImage), 0, kFldBlocksEnd - kFldEnemyTableImage);
    std::memset(qz_g2h(kFldDungeonResources), 0, 64);
    qz_guest_write32(kFldEnemyCount, 0);
    qz_guest_write32(kFldDungeonFloorModel, 0);
  }

  // Runs the code under test on a guest stack in the console float mode.
  static void run(const std::function<void()>& body) { colltest::on_guest_stack(body); }
  static void pass() {
    run([] { kwlnTaskMain(); });
  }
  // The tasks of this name that are starting or running (not ending).
  static int task_count(const char* name) {
    int n = 0;
    for (GuestAddress head : {kwln::kStartingHead, kwln::kRunningHead})
      for (GuestAddress a = qz_guest_read32(head); a; a = qz_guest_ptr<KwlnTask>(a)->next)
        n += std::strncmp(qz_guest_ptr<KwlnTask>(a)->name, name, sizeof(KwlnTask::name)) == 0;
    return n;
  }

  // A zeroed guest block from the engine arena.
  static GuestAddress zeroed(uint32_t n) {
    const GuestAddress a = block(n);
    std::memset(qz_g2h(a), 0, n);
    return a;
  }
  // A scene resource of the type and index with its model (a planted model record at the position).
  GuestAddress unit_res(uint32_t type, uint32_t index, float x, float y, float z, GuestAddress* model = nullptr) {
    const GuestAddress m = plant_model(zeroed(layout::kModel), x, y, z);
    const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), type, index, 0x2);
    qz_guest_write32(r + layout::kResModel, m);
    if (model) *model = m;
    return r;
  }
  static SgMatrix* matrix(GuestAddress model) { return qz_guest_ptr<SgMatrix>(model); }

  // Quads facing up at height y over [x0, x1] x [z0, z1], as triangles (a downward line meets
  // their fronts).
  static void floor(std::vector<float>& v, float x0, float x1, float z0, float z1, float y) {
    v.insert(v.end(), {x0, y, z0, x0, y, z1, x1, y, z0, x1, y, z0, x0, y, z1, x1, y, z1});
  }
  static std::vector<colltree::Tri> tris_of(const std::vector<float>& v) {
    std::vector<colltree::Tri> t;
    for (uint16_t i = 0; 3u * (i + 3u) <= v.size(); i = static_cast<uint16_t>(i + 3))
      t.push_back({i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
    return t;
  }
  // A clump with one atomic per triangle soup (in world coordinates: identity frames); the atomics
  // are visited in the order given.
  GuestAddress clump_of(const std::vector<std::vector<float>>& soups) {
    SgpClump* c = qzsg_SgpClumpCreate();
    EXPECT_NE(c, nullptr);
    for (auto it = soups.rbegin(); it != soups.rend(); ++it) {  // atomics join at the list's head
      auto* a = qz_guest_ptr<SgpAtomic>(zeroed(sizeof(SgpAtomic)));
      a->type = 1;
      a->frame = qz_h2g(qzsg_SgFrameCreate());
      a->geometry = geometry({*it}, tris_of(*it), false);
      qzsg_SgpClumpAddAtomic(c, a);
      atomics_.push_back({c, a});
    }
    return qz_h2g(c);
  }
  // A sector world over the triangle soup.
  GuestAddress world_of(const std::vector<float>& v) {
    colltree::WorldSpec spec;
    spec.sectorDepth = 0;
    return colltree::write_world(v, tris_of(v), spec, alloc()).world;
  }
  // The field's geometry record (FldState's first resource record).
  static void field_geometry(uint32_t flags, GuestAddress clump, GuestAddress world) {
    fld_state()->worlds[0] = plant_geometry(zeroed(16), flags, clump, world);
  }
  // A type-12 resource whose field record holds the clump; returns its id.
  uint16_t room_res(uint32_t index, GuestAddress clump) {
    const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResFld, index);
    qz_guest_write32(r + layout::kResFldRecord, plant_geometry(zeroed(16), 0, clump, 0));
    return static_cast<uint16_t>(kResFld << 10 | index);
  }
  // Q_FldFrame_Raycast on the guest stack: the result, out into `out`.
  static int32_t raycast(const float* segment, float* out) {
    int32_t r = 0;
    run([&] {
      float seg[6], o[3];
      std::memcpy(seg, segment, sizeof seg);
      std::memcpy(o, out, sizeof o);
      r = Q_FldFrame_Raycast(seg, o);
      std::memcpy(out, o, sizeof o);
    });
    return r;
  }
  std::vector<std::pair<SgpClump*, SgpAtomic*>> atomics_;
};

}  // namespace field_test
