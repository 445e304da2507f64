// Guest state for the field tests: guest memory with the guest library's heap and the engine
// memory functions, the game heap for tasks, an empty file service, the field's block cleared and
// the recording stand-ins of the field root's neighbours in force.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../Kernel/cdvd_fixture.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/field_calls.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Scene/mt_scene.h"
#include "field_builders.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/update_rate.h"

namespace field_test {

constexpr GuestAddress kGameArena = 0x1EC0000;  // above the guest library's heap
constexpr uint32_t kGameArenaSize = 640 * 1024;
constexpr GuestAddress kSceneRecord = 0x1F60000;  // an empty scene

class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cdvd_test::set_up_memory());
    static const bool bound = (qzpc_apply_patches(), true);
    (void)bound;
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    H_Malloc_Init(qz_g2h(kGameArena), kGameArenaSize);
    qz_dt_ticks = 1;
    cdvd_test::clear_service();
    Q_Field_Init();
    std::memset(qz_g2h(kFldScriptPhase), 0, kFldMemoryWord + 4 - kFldScriptPhase);
    std::memset(qz_g2h(kFldDungeonResources), 0, 4 * kFldDungeonResourceCount);
    qz_guest_write32(kFldDungeonFloorModel, 0);
    qz_guest_write32(kFldFogOnWord, 0);  // a field's initialisation turns the fog on
    std::memset(qz_g2h(kSceneRecord), 0, sizeof(SceneInfo));
    qz_guest_ptr<SceneInfo>(kSceneRecord)->major = -1;
    qz_guest_ptr<SceneInfo>(kSceneRecord)->minor = -1;
    qz_guest_write32(kSceneInfoWord, kSceneRecord);
    reset();
    Q_Field_UseCalls(&recording_calls());
  }
  void TearDown() override {
    Q_Field_UseCalls(nullptr);
    cdvd_test::clear_service();
    // The field's .pac and .fpc requests went with the queue: words naming them would send the
    // next test's reads (a camera file's) to a pack that is gone.
    qz_guest_write32(kFldPacRequest, 0);
    qz_guest_write32(kFldFpcRequest, 0);
    cdvd_test::traps_continue(false);
  }

  static FldState* state() { return fld_state(); }
  static FldRootWork* work(KwlnTask* root) { return static_cast<FldRootWork*>(kwlnTaskGetWorkData(root)); }
  static KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
  // A normal field root (the Field sequence's arguments).
  static KwlnTask* field_root(int32_t major, int32_t minor, int32_t start = 0) {
    return Q_Field_CreateRootTask(nullptr, major, minor, start, 0, 0, 0, 6, 128, 0, -1, 0, 0, 0);
  }
  static HCdvdRequest* pac() { return static_cast<HCdvdRequest*>(Q_Fldrc_GetFldPacCdvd()); }
  // Ends a stand-in task (a script, a viewer) named by a work word.
  static void end(GuestAddress word) {
    if (KwlnTask* t = task_at(word)) kwlnTaskDestroy(t);
  }
};

}  // namespace field_test
