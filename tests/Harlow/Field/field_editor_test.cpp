// The field editor's tasks run by the kernel's task pass with pad 0 planted: the menu, the save
// number and the save's name, EXIT, the position editor with its steering, the NPC editor's
// STATIC and VIRTUAL forms, the NPC list and the bounded model-load wait.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../Kernel/cdvd_fixture.h"
#include "../../sg/sg_objects_fixture.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/q_devtools.h"
#include "Harlow/Field/q_fldEdit.h"
#include "Harlow/Field/q_fldFBN.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_pad.h"
#include "Scene/mt_scene.h"
#include "field_builders.h"
#include "temp_dir.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg_clump_modules.h"

namespace field_editor_test {

using namespace field_test;

// Plants a scene and pad words in guest memory, runs kernel task passes and reads back the
// editor's work records, list boxes and record lists. The fixture replaces the call tables of the
// editor and the drawing tools with simple functions, several of which log to sLog, while the
// tasks, list boxes and collision controllers are real. A test opens the editor, chooses a menu
// item, then alternates pad words with passes. After a new box comes up it has to settle, because
// the box takes no pad until its window is open.
constexpr GuestAddress kGameArena = 0x1EC0000;
// The arena ends at 0x1EC0000 + 0xA0000 = 0x1F60000, below the scene at 0x1F68000, so heap blocks
// cannot run into the planted records.
constexpr uint32_t kGameArenaSize = 640 * 1024;
constexpr GuestAddress kScene = 0x1F68000, kManager = 0x1F68040;
// The gap up to kModels is 0xF000 bytes, room for 80 resources of 0x300 each.
constexpr GuestAddress kResources = 0x1F69000;  // 0x300 per resource
constexpr GuestAddress kModels = 0x1F78000;     // 0x500 per model

// Besides recording calls, the log steers them: clearing ready holds a model back, and noResource
// makes create_npc return 0. Destroyed ids are kept apart from lines, so a test can compare either
// on its own.
struct Log {
  std::vector<std::string> lines;
  int resources = 0, models = 0;
  bool ready = true;
  bool noResource = false;  // the scene gives no NPC resource
  std::vector<uint32_t> destroyed;
  std::vector<std::vector<float>> placed;
} sLog;

GuestAddress new_res(uint32_t type, uint32_t index) {
  return plant_scene_res(kManager, kResources + 0x300u * uint32_t(sLog.resources++), type, index);
}
GuestAddress new_model() { return plant_model(kModels + 0x500u * uint32_t(sLog.models++), 0, 0, 0); }

// An NPC resource with its model and a real collision controller.
uint32_t create_npc(uint32_t index, int32_t shadow, void* model) {
  sLog.lines.push_back("npc " + std::to_string(index) + " shadow " + std::to_string(shadow));
  // The request is logged before it is refused, so the log shows that the editor asked.
  if (sLog.noResource) return 0;
  const GuestAddress r = new_res(kResModelNpc, index);
  qz_guest_write32(r + scene_res::kModelCharNpc, qz_h2g(model));
  // The shift binds tighter than the or: the type stands above bit 10 and the index below it, so
  // index 4 gives 0xC04.
  const uint32_t id = kResModelNpc << 10 | index;
  // The controller starts with radius 60, the value the STATIC test reads back from it and from
  // the new record.
  KwlnTask* ctl = Q_FldFrame_CreateCtlTask(nullptr, int32_t(id), 0, 60.0f);
  qz_guest_write32(r + scene_res::kNpcCtlTask, qz_h2g(ctl));
  return id;
}
uint32_t create_point(uint32_t index) {
  sLog.lines.push_back("point " + std::to_string(index));
  new_res(kResPoint, index);
  return kResPoint << 10 | index;
}
// Only the id is noted. The planted resource stays where it is, so a test judges a deletion by
// this list and by the editor's own records.
void destroy_res(uint32_t id) { sLog.destroyed.push_back(id); }
void place(uint32_t id, const float* p, const float* r) {
  sLog.placed.push_back({float(id), p[0], p[1], p[2], r[0], r[1], r[2]});
}
GuestAddress model_create(uint16_t type, int16_t id, uint32_t flags) {
  sLog.lines.push_back("model " + std::to_string(type) + "/" + std::to_string(id) + " " + std::to_string(flags));
  return new_model();
}
GuestAddress model_create_path(uint16_t type, int16_t id, const char* path, uint32_t) {
  sLog.lines.push_back("model " + std::to_string(type) + "/" + std::to_string(id) + " " + path);
  return new_model();
}
// The flag is read at each call, so a test can hold a model back after the form is already open.
int32_t model_ready(GuestAddress) { return sLog.ready ? 1 : 0; }
void model_destroy(void* m) { sLog.lines.push_back("destroy model " + std::to_string(qz_h2g(m))); }
KwlnTask* free_camera(KwlnTask*, void*) {
  sLog.lines.push_back("free camera");
  return nullptr;
}

void* some_pipeline() { return qz_g2h(0x100); }
void* draw(void*, void* object, int32_t) { return object; }
void* camera_update(void* c) { return c; }
int32_t set_state(int32_t, int32_t) { return 1; }
void screen(int32_t* w, int32_t* h) { *w = 640, *h = 448; }
void sphere(const float*, float, const uint8_t*, int32_t) {}
void cylinder(const float*, float, float, const uint8_t*, int32_t) {}
void axes(const SgMatrix*, float, int32_t) {}
// Reports that no ground was found and leaves the caller's height untouched.
int32_t no_ground(const float*, float*) { return 0; }
GuestAddress no_bmp(GuestAddress, const char*) { return 0; }

// Tables and guest words changed in SetUp are put back in TearDown. Tasks made at the top level go
// into tasks_, so that those still alive at the end of a test can be ended.
class FieldEditor : public sgtest::Objects {
 protected:
  void SetUp() override {
    Objects::SetUp();
    ASSERT_TRUE(sgtest::open_clump_objects());
    sLog = Log{};
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    H_Malloc_Init(qz_g2h(kGameArena), kGameArenaSize);
    qz_dt_ticks = 1;
    ASSERT_TRUE(cdvd_test::set_up_guest_library());
    savedAtomic_ = sg_atomic_services();
    sg_atomic_services().pipelineExecute = draw;
    sg_atomic_services().defaultPipeline = some_pipeline;
    savedSetter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&set_state), "iii"));
    savedTools_ = q_devtool_calls();
    // Filled by position, so the order must match the members of QDevToolCalls; the same holds for
    // fld_edit_calls() below.
    q_devtool_calls() = {screen, sphere, cylinder, axes, no_ground, no_bmp};
    savedCalls_ = fld_edit_calls();
    fld_edit_calls() = {create_npc,        create_point, destroy_res,   place,       model_create,
                        model_create_path, model_ready,  model_destroy, free_camera};
    camera_ = qz_guest_ptr<SgCamera>(block(sizeof(SgCamera)));
    std::memset(camera_, 0, sizeof(SgCamera));
    // The camera needs a frame of its own, because a new NPC is placed from that frame's position
    // and view direction.
    camera_->frame = qz_h2g(qzsg_SgFrameCreate());
    camera_->nearPlane = 10.0f;
    camera_->farPlane = 1000.0f;
    camera_->viewWindow = SgV2d{0.5f, 0.25f};
    camera_->beginUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&camera_update), "pp");
    camera_->endUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&camera_update), "pp");
    qz_guest_write32(kwln::kMainCamera, qz_h2g(camera_));
    kwlnTaskSetPriorityGateB(1);
    std::memset(qz_g2h(kHrlStyleColours), 0x40, 32);
    qz_guest_write32(kHrlQuadPrelitColour, 0xFFFFFFFFu);
    qz_guest_write32(kHrlCursorMaterialColour, 0xFF8080FFu);
    std::strcpy(static_cast<char*>(qz_g2h(kHrlToggleLabel)), "FALSE");
    // Two strings in one 8-byte block: "NO" at offset 0 and "YES" at offset 4. A string copy would
    // stop at the first zero and lose the second.
    std::memcpy(qz_g2h(kFldEditNoText), "NO\0\0YES\0", 8);
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    pad(0);
    H_Dbprt_Flush();
    // Field 5, 3 with placement file 250, nothing substituted.
    plant_scene(kScene, kManager, 5, 3);
    // The editor takes this as its first save number, which is why the save dialog opens on 250.
    qz_guest_ptr<SceneInfo>(kScene)->npcSet = 250;
    qz_guest_write32(kFbnSubstitutedWord, 0);
    qz_guest_write32(kFldEditNpcHead, 0);
    qz_guest_write32(kFldEditPosHead, 0);
    // The editor's saves go into a folder of the test's own, under TMPDIR.
    folder_ = std::make_unique<TempDir>();
    dir_ = folder_->path();
    setenv("QZPC_FIELD_EDIT_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    // A test may have ended its editor already, as the EXIT test does, so existence is checked
    // before destroying. This comes before the call tables are put back, while the tasks can still
    // use the test's functions.
    for (KwlnTask* t : tasks_)
      if (kwlnTaskExists(t)) kwlnTaskDestroyWithHierarchy(t);
    func_001e2930(0);
    func_001e2b10(0);
    // An ended task goes at a later pass, so a few passes run here while the fixture's memory and
    // tables are still in place.
    pass(4);
    H_Dbprt_Flush();  // the editor's 3D texts, whose blocks go with this test's memory
    unsetenv("QZPC_FIELD_EDIT_DIR");
    folder_.reset();
    fld_edit_calls() = savedCalls_;
    q_devtool_calls() = savedTools_;
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSetter_);
    sg_atomic_services() = savedAtomic_;
    qz_guest_write32(kwln::kMainCamera, 0);
    qz_guest_write32(kSceneInfoWord, 0);
    sgtest::close_clump_objects();
    Objects::TearDown();
  }

  // Pad 0's words for the next pass (the pass gives every task the work pads); the sticks at rest
  // unless given.
  static void pad(uint16_t pressed, uint16_t repeat = 0, uint16_t held = 0, uint8_t lx = 128, uint8_t ly = 128,
                  uint8_t rx = 128) {
    // All three button words and the sticks are written each time, so nothing is left over from
    // the previous call. 128 is a stick's rest position.
    auto* p = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
    p->pressed = pressed;
    p->repeat = repeat;
    p->held = held;
    p->leftX = lx, p->leftY = ly, p->rightX = rx, p->rightY = 128;
  }
  static void pass(int n = 1) {
    // The passes run in the EE's float mode; the bit-exact positions checked in these tests depend
    // on it.
    QzpcEeFloatModeScope mode;
    for (int i = 0; i < n; ++i) kwlnTaskMain();
  }
  // One pass with the buttons down, then the pad at rest.
  static void press(uint16_t pressed, uint16_t repeat = 0, uint16_t held = 0) {
    // The words stay in guest memory until rewritten. Without the reset after the pass, the next
    // pass would see the same button as pressed again.
    pad(pressed, repeat, held);
    pass();
    pad(0);
  }
  // Frames enough for new list boxes to open their windows and take the pad.
  static void settle() { pass(40); }
  static KwlnTask* at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
  static HrlListBoxWork* lbox(KwlnTask* box) { return static_cast<HrlListBoxWork*>(kwlnTaskGetWorkData(box)); }
  // Moves a shown box's cursor down until the entry is selected.
  static void select(KwlnTask* box, int32_t id) {
    // A failed ASSERT here returns from this helper and not from the test, which then goes on with
    // the wrong entry selected.
    ASSERT_NE(box, nullptr);
    // Twenty steps bound the loop, so an entry that cannot be reached ends in the check below and
    // not in an endless run.
    for (int i = 0; i < 20 && sdkLboxGetSelectedId(box) != id; ++i) press(0, kPadDown);
    ASSERT_EQ(sdkLboxGetSelectedId(box), id) << "box state " << lbox(box)->state << " request " << lbox(box)->request << " window " << lbox(box)->window;
  }
  KwlnTask* editor() {
    KwlnTask* t = Q_VPad_CreateFieldEditorTask(nullptr);
    // ASSERT needs a function that returns void, so a missing editor is reported with EXPECT and
    // the null task is returned all the same.
    EXPECT_NE(t, nullptr);
    tasks_.push_back(t);
    pass(2);
    settle();
    return t;
  }
  static FldEditorWork* ew(KwlnTask* t) { return static_cast<FldEditorWork*>(kwlnTaskGetWorkData(t)); }
  // Reads the list head afresh at each call and gives the newest record, or null for an empty
  // list. A pointer kept from before a deletion must not be used.
  static FldEditNpcNode* npcs() {
    const GuestAddress a = qz_guest_read32(kFldEditNpcHead);
    return a ? qz_guest_ptr<FldEditNpcNode>(a) : nullptr;
  }
  static FldEditPosNode* positions() {
    const GuestAddress a = qz_guest_read32(kFldEditPosHead);
    return a ? qz_guest_ptr<FldEditPosNode>(a) : nullptr;
  }
  // Chooses a menu item with cross; the sub-task's box comes up.
  static void menu(KwlnTask* t, int32_t id) {
    // The menu has to hold the pad when this is called. After closing a dialog, a test settles
    // first.
    select(at(ew(t)->menuBox), id);
    press(kPadCross);
    settle();
  }
  std::unique_ptr<TempDir> folder_;
  std::string dir_;
  std::vector<KwlnTask*> tasks_;
  SgCamera* camera_ = nullptr;

 private:
  SgAtomicServices savedAtomic_{};
  GuestAddress savedSetter_ = 0;
  QDevToolCalls savedTools_{};
  FldEditCalls savedCalls_{};
};

TEST_F(FieldEditor, OpensOnlyOnALoadedSceneAndMirrorsItsNpcsAndPositions) {
  qz_guest_ptr<SceneInfo>(kScene)->major = -1;
  EXPECT_EQ(Q_VPad_CreateFieldEditorTask(nullptr), nullptr);
  // The major is put back before the manager is cleared, so each refusal has one cause.
  qz_guest_ptr<SceneInfo>(kScene)->major = 5;
  qz_guest_ptr<SceneInfo>(kScene)->manager = 0;
  EXPECT_EQ(Q_VPad_CreateFieldEditorTask(nullptr), nullptr);
  qz_guest_ptr<SceneInfo>(kScene)->manager = kManager;
  // One NPC (model 2/10, radius 45, separate light, byte A 6, word B 0x77) and one position.
  void* model = qz_g2h(new_model());
  static_cast<MdlModel*>(model)->type = 2;
  static_cast<MdlModel*>(model)->id = 10;
  mdlGetMatrix(model)->pos = SgV3d{7, 8, 9};
  const uint32_t npc = create_npc(4, 3, model);
  SceneRes* r = MT_Scene_GetRes(npc);
  // 45 differs from the 60 given by create_npc, so finding it in the record shows that the editor
  // read the controller.
  Q_FldFrame_CtlSetSphereCollisRadius(static_cast<KwlnTask*>(res_object(r, scene_res::kNpcCtlTask)), 45.0f);
  r->flags |= kFbnResSeparateLight;
  res_byte(r, fbn_res::kKind) = 6;
  res_word(r, fbn_res::kLink) = 0x77;
  SceneRes* p = MT_Scene_GetRes(create_point(9));
  p->pos[0] = 100, p->pos[1] = 0, p->pos[2] = -30;
  p->rot[0] = 90.0f;  // about x, then about y: the order shows in every row
  p->rot[1] = 90.0f;
  KwlnTask* t = editor();
  EXPECT_STREQ(t->name, "field editor");
  FldEditNpcNode* n = npcs();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->next, 0u);
  EXPECT_EQ(n->resId, 0xC04);
  EXPECT_EQ(n->modelType, 2);
  EXPECT_EQ(n->modelId, 10);
  EXPECT_EQ(n->radius, 45.0f);
  EXPECT_EQ(n->flags, 1);
  EXPECT_EQ(n->byteA, 6);
  EXPECT_EQ(n->wordB, 0x77u);
  EXPECT_EQ(n->matrix.pos.z, 9.0f);
  FldEditPosNode* pos = positions();
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos->resId, 0x2009);
  ASSERT_NE(pos->marker, 0u);
  EXPECT_EQ(pos->matrix.pos.x, 100.0f);
  EXPECT_EQ(pos->matrix.pos.z, -30.0f);
  // Row vectors: Rx(90) = rows (1,0,0), (0,0,1), (0,-1,0); Ry(90) = rows (0,0,-1), (0,1,0), (1,0,0);
  // their product Rx Ry has rows (0,0,-1), (1,0,0), (0,-1,0). Ry Rx would give (0,1,0), (0,0,1), (1,0,0).
  const SgV3d rows[3] = {pos->matrix.right, pos->matrix.up, pos->matrix.at};
  const float want[3][3] = {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(rows[i].x, want[i][0], 1e-5) << i;
    EXPECT_NEAR(rows[i].y, want[i][1], 1e-5) << i;
    EXPECT_NEAR(rows[i].z, want[i][2], 1e-5) << i;
  }
  EXPECT_EQ(std::memcmp(&pos->matrix, Q_Draw_GetPositionMatrix(at(pos->marker)), sizeof(SgMatrix)), 0);
  // Counts the lines without an action too, such as the one with id 1 tried below.
  EXPECT_EQ(lbox(at(ew(t)->menuBox))->count, 11);
  EXPECT_EQ(ew(t)->saveNumber, 250);
  // An empty line does nothing.
  select(at(ew(t)->menuBox), 1);
  press(kPadCross);
  EXPECT_EQ(ew(t)->state, 2u);
  // The menu box's request is 1 while the menu has the pad and 0 while a dialog has it. Here it
  // shows that the empty line opened nothing.
  EXPECT_EQ(lbox(at(ew(t)->menuBox))->request, 1u);
}

TEST_F(FieldEditor, TheSaveNumberWrapsAndTheSaveIsNamedByFieldAndNumber) {
  KwlnTask* t = editor();
  menu(t, 8);
  ASSERT_EQ(ew(t)->state, 6u);
  KwlnTask* box = at(ew(t)->dialogBox);
  EXPECT_STREQ(sdkLboxGetEntryName(box, 0), "SAVEFILE = f005_003_250.FBN");
  EXPECT_EQ(lbox(at(ew(t)->menuBox))->request, 0u);
  press(0, kPadR1);
  // From 250 the R1 step passes 255 and lands on 0, and L1 from 0 lands on 255, so the number
  // stays within 0 to 255 and the file name keeps three digits.
  EXPECT_EQ(ew(t)->saveNumber, 0);
  press(0, kPadL1);
  EXPECT_EQ(ew(t)->saveNumber, 255);
  EXPECT_STREQ(sdkLboxGetEntryName(box, 0), "SAVEFILE = f005_003_255.FBN");
  // The rows depend on their order: the number enters at 255, and each pair takes it to 0 and back
  // to 255.
  const struct {
    uint16_t button;
    int32_t after;
  } steps[] = {{kPadUp, 0}, {kPadDown, 255}, {kPadLeft, 0}, {kPadRight, 255}, {kPadR2, 0}, {kPadL2, 255}};
  for (const auto& s : steps) {
    press(0, s.button);
    EXPECT_EQ(ew(t)->saveNumber, s.after) << s.button;
  }
  press(0, kPadUp);  // 0
  press(kPadCross);  // the question
  ASSERT_EQ(ew(t)->state, 7u);
  settle();
  // Entry 0 is "NO" and comes up selected, so YES has to be reached before the cross.
  select(at(ew(t)->dialogBox), 1);
  press(kPadCross);
  EXPECT_EQ(ew(t)->state, 2u);
  EXPECT_EQ(access((dir_ + "/f005_003_000.FBN").c_str(), F_OK), 0);
  // A substituted field refuses: nothing written.
  qz_guest_write32(kFbnSubstitutedWord, 1);
  settle();
  menu(t, 8);
  // Moves the number from 0 to 1, so that a file written in spite of the refusal would have a name
  // not yet in the folder. The state returns to 2 in both cases, so the missing file is the real
  // evidence.
  press(0, kPadUp);
  press(kPadCross);
  settle();
  select(at(ew(t)->dialogBox), 1);
  press(kPadCross);
  EXPECT_EQ(ew(t)->state, 2u);
  EXPECT_NE(access((dir_ + "/f005_003_001.FBN").c_str(), F_OK), 0);
}

TEST_F(FieldEditor, ExitAnsweredNoReturnsToTheMenuAndYesEndsKeepingTheScene) {
  create_point(3);
  KwlnTask* t = editor();
  ASSERT_NE(positions(), nullptr);
  // Taken now because the record that holds the address is gone once the editor has ended.
  KwlnTask* marker = at(positions()->marker);
  menu(t, 10);
  ASSERT_EQ(ew(t)->state, 5u);
  press(kPadCross);  // "NO" is selected first
  EXPECT_EQ(ew(t)->state, 2u);
  EXPECT_EQ(lbox(at(ew(t)->menuBox))->request, 1u);
  press(kPadCircle);  // circle asks the same question
  ASSERT_EQ(ew(t)->state, 5u);
  settle();
  select(at(ew(t)->dialogBox), 1);
  press(kPadCross);
  pass(6);
  EXPECT_FALSE(kwlnTaskExists(t));
  EXPECT_FALSE(kwlnTaskExists(marker));
  EXPECT_EQ(qz_guest_read32(kFldEditNpcHead), 0u);
  EXPECT_EQ(qz_guest_read32(kFldEditPosHead), 0u);
  // Leaving the editor frees its markers and records, but must not ask the scene to destroy a
  // resource.
  EXPECT_TRUE(sLog.destroyed.empty());
}

TEST_F(FieldEditor, CreatePosMakesResource0x2005SteersAndRefusesTheSameIdAgain) {
  KwlnTask* t = editor();
  menu(t, 4);
  ASSERT_EQ(ew(t)->state, 3u);
  KwlnTask* sub = at(ew(t)->subTask);
  ASSERT_NE(sub, nullptr);
  EXPECT_STREQ(sub->name, "create Pos");
  auto* w = static_cast<FldPosEditWork*>(kwlnTaskGetWorkData(sub));
  *sdkLboxGetValuePtr(at(w->box), 0) = 5;
  select(at(w->box), 1);
  press(kPadCross);
  ASSERT_EQ(w->state, 2u);
  EXPECT_EQ(w->resId, 0x2005);
  KwlnTask* marker = at(w->marker);
  ASSERT_NE(marker, nullptr);
  // Full deflection right: 7.68 a frame along x (negated direction); the dead zone moves nothing.
  SgMatrix* m = Q_Draw_GetPositionMatrix(marker);
  // 48 off the rest position on both axes, 176 and 80, still lies in the dead zone.
  pad(0, 0, 0, 128 + 48, 128 - 48);
  pass();
  EXPECT_EQ(m->pos.x, 0.0f);
  EXPECT_EQ(m->pos.z, 0.0f);
  pad(0, 0, kPadRight);
  pass();
  EXPECT_EQ(qzpc_ee_bits(m->pos.x), qzpc_ee_bits(-7.68f));
  EXPECT_EQ(m->pos.z, 0.0f);
  const SgV3d before = m->pos;
  // Two directions at once give a step of 15.36, twice the single one, so each axis moves about
  // 10.86 and not 7.68.
  pad(0, 0, kPadRight | kPadDown);
  pass();
  const float dx = m->pos.x - before.x, dz = m->pos.z - before.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 15.36f, 1e-4);
  EXPECT_NEAR(dx, dz, 1e-5);
  // L1 with square lowers it and does not drop it.
  const float y = m->pos.y;
  pad(0, 0, kPadL1 | kPadSquare);
  pass();
  // L1 lowers the marker by 10 in one pass. The square held with it has its own meaning without
  // L1, which must not win here.
  EXPECT_EQ(m->pos.y, y - 10.0f);
  pad(0);
  press(kPadCross);
  ASSERT_NE(positions(), nullptr);
  EXPECT_EQ(positions()->resId, 0x2005);
  EXPECT_EQ(positions()->marker, qz_h2g(marker));
  // The record copies the marker's matrix when the position is set down, so later steering does
  // not reach it by itself.
  EXPECT_EQ(positions()->matrix.pos.x, m->pos.x);
  ASSERT_EQ(sLog.placed.size(), 1u);
  EXPECT_EQ(sLog.placed[0][0], float(0x2005));
  // The same id again is refused while its record lives.
  settle();
  *sdkLboxGetValuePtr(at(w->box), 0) = 5;
  select(at(w->box), 1);
  press(kPadCross);
  // The state stays at the form and the log still holds a single "point 5", so the id is refused
  // before the scene is asked for a resource.
  EXPECT_EQ(w->state, 1u);
  EXPECT_EQ(sLog.lines, (std::vector<std::string>{"point 5"}));
  // Circle leaves; the menu takes the pad again.
  press(kPadCircle);
  // The sub-task needs some passes to end before the editor gives the pad back to its menu.
  pass(4);
  EXPECT_EQ(ew(t)->state, 2u);
  EXPECT_EQ(lbox(at(ew(t)->menuBox))->request, 1u);
}

TEST_F(FieldEditor, ThePositionListIsNamedAsItsCreatorNamesItAndEndsAtOnceWithoutPositions) {
  KwlnTask* t = editor();
  menu(t, 5);
  EXPECT_EQ(ew(t)->state, 2u);  // the list ended at once and the menu is back
  KwlnTask* list = Q_FldPosEdit_CreateCreateNpcListTask(nullptr);
  // This task has no parent and so would not go with the editor; the list lets TearDown end it.
  tasks_.push_back(list);
  EXPECT_STREQ(list->name, "create Npc list");
}

TEST_F(FieldEditor, StaticAndVirtualNpcsTakeTheirDefaultsAndRefuseAUsedId) {
  KwlnTask* t = editor();
  menu(t, 2);
  KwlnTask* sub = at(ew(t)->subTask);
  ASSERT_NE(sub, nullptr);
  EXPECT_STREQ(sub->name, "create Npc");
  auto* w = static_cast<FldNpcEditWork*>(kwlnTaskGetWorkData(sub));
  press(kPadCross);  // STATIC
  settle();
  ASSERT_EQ(w->state, 2u);
  KwlnTask* box = at(w->box);
  EXPECT_EQ(lbox(box)->count, 8);
  *sdkLboxGetValuePtr(box, 3) = 1;  // separate light
  select(box, 7);
  press(kPadCross);
  ASSERT_EQ(w->state, 4u);
  // State 4 waits for the model. It is reported ready, so the next pass creates the NPC and goes
  // on to steering in state 5.
  pass();
  ASSERT_EQ(w->state, 5u);
  EXPECT_EQ(sLog.lines, (std::vector<std::string>{"model 0/0 0", "npc 0 shadow 3"}));
  KwlnTask* ctl = at(w->controller);
  EXPECT_EQ(fld_ctl(ctl)->radius, 60.0f);
  EXPECT_TRUE(fld_ctl(ctl)->flags & CTL_SHOW_SPHERE);
  float p[3];
  Q_FldFrame_CtlGetPos(p, ctl);
  // The camera's frame is at its starting place with the view along z, so a distance of 1000 ahead
  // shows up as z = 1000.
  EXPECT_EQ(p[2], 1000.0f);  // in front of the camera
  pad(0, 0, kPadL2);  // rises by 10
  pass();
  Q_FldFrame_CtlGetPos(p, ctl);
  EXPECT_EQ(p[1], 10.0f);
  press(kPadCross);
  FldEditNpcNode* n = npcs();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->resId, 0xC00);
  EXPECT_EQ(n->radius, 60.0f);
  EXPECT_EQ(n->shadowType, 3);
  EXPECT_EQ(n->ringRadius, 30.0f);
  EXPECT_EQ(n->isVirtual, 0);
  EXPECT_EQ(n->flags, 1);
  EXPECT_EQ(n->matrix.pos.y, 10.0f);
  // The collision sphere is shown while the NPC is steered and must be switched off once it is set
  // down.
  EXPECT_FALSE(fld_ctl(ctl)->flags & CTL_SHOW_SPHERE);
  EXPECT_TRUE(MT_Scene_GetRes(0xC00)->flags & kFbnResSeparateLight);

  // VIRTUAL with RESID 7, twice.
  for (int round = 0; round < 2; ++round) {
    settle();
    select(at(w->box), 1);
    press(kPadCross);
    settle();
    ASSERT_EQ(w->state, 3u);
    *sdkLboxGetValuePtr(at(w->box), 0) = 7;
    select(at(w->box), 1);
    press(kPadCross);
    // The second round ends right after its cross, since a refused id never reaches the steering
    // state that the lines below expect.
    if (round == 1) break;
    pass();
    ASSERT_EQ(w->state, 5u);
    press(kPadCross);
  }
  EXPECT_EQ(w->state, 3u);  // refused: the box stays
  ASSERT_NE(npcs(), nullptr);
  n = npcs();
  EXPECT_EQ(n->resId, 0xC07);
  EXPECT_EQ(n->modelType, 4);
  // The id -1 seen in the log as "4/-1", held in an unsigned 16-bit field.
  EXPECT_EQ(n->modelId, 0xFFFF);
  EXPECT_EQ(n->radius, 30.0f);
  EXPECT_EQ(n->shadowType, 3);
  EXPECT_EQ(n->ringRadius, 60.0f);
  EXPECT_EQ(n->isVirtual, 1);
  EXPECT_EQ(n->flags, 1);  // left by the previous NPC of the task
  // Two lines for the STATIC NPC and two for the first VIRTUAL one. The refused round added none,
  // so no model was loaded for it.
  EXPECT_EQ(sLog.lines.size(), 4u);
  EXPECT_EQ(sLog.lines[2], "model 4/-1 field/editor.RMD");
  EXPECT_EQ(sLog.lines[3], "npc 7 shadow 3");
}

// A new NPC comes 1000 ahead along the camera's normalised at-vector from the camera's place. The
// camera looks along (1, 2, 2) (length 3) from (100, -50, 20): the unit vector is (k, 2k, 2k) with
// k = 1/3 to nearest (0x3EAAAAAB); 1000 k truncates to 10922666 x 2^-15 and 2000 k to 10922666 x
// 2^-14, and the sums with the camera's place are exact: 14199466 x 2^-15, 10103466 x 2^-14 and
// 11250346 x 2^-14.
TEST_F(FieldEditor, ANewNpcComesAThousandAheadAlongTheCamerasView) {
  KwlnTask* t = editor();
  menu(t, 2);
  auto* w = static_cast<FldNpcEditWork*>(kwlnTaskGetWorkData(at(ew(t)->subTask)));
  press(kPadCross);  // STATIC
  settle();
  select(at(w->box), 7);
  press(kPadCross);
  ASSERT_EQ(w->state, 4u);
  SgMatrix view{};
  view.right = {0, 0, 0}, view.up = {0, 1, 0}, view.at = {1, 2, 2}, view.pos = {100, -50, 20};
  // The camera is turned after the form is accepted and before the pass that leaves state 4, as
  // the place is worked out in that pass. The expected sums use the at and position rows alone.
  qzsg_SgFrameTransform(qz_g2h(camera_->frame), &view, CombineReplace);
  pass();
  ASSERT_EQ(w->state, 5u);
  float p[3];
  Q_FldFrame_CtlGetPos(p, at(w->controller));
  EXPECT_EQ(qzpc_ee_bits(p[0]), 0x43D8AAAAu);  // 433.33331
  EXPECT_EQ(qzpc_ee_bits(p[1]), 0x441A2AAAu);  // 616.66663
  EXPECT_EQ(qzpc_ee_bits(p[2]), 0x442BAAAAu);  // 686.66663
}

TEST_F(FieldEditor, AModelThatNeverLoadsIsGivenUpAfterTheFrameLimit) {
  KwlnTask* t = editor();
  menu(t, 2);
  auto* w = static_cast<FldNpcEditWork*>(kwlnTaskGetWorkData(at(ew(t)->subTask)));
  press(kPadCross);
  settle();
  select(at(w->box), 7);
  // Cleared before the cross, because a ready model would let the task leave state 4 in the next
  // pass.
  sLog.ready = false;
  press(kPadCross);
  ASSERT_EQ(w->state, 4u);
  testing::internal::CaptureStderr();
  // The pass inside press comes on top of these, so the wait is still just under the limit here
  // and the two passes below carry it over.
  pass(kFldEditModelWaitFrames - 2);
  EXPECT_EQ(w->state, 4u);
  pass(2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(w->state, 0u);
  // One newline means one message: the give-up is reported once and not again in each later frame.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("did not load"), std::string::npos) << err;
  // Searching backwards from position 0 can match only at the start, so this asks whether the last
  // line begins with the text. The abandoned model must not be kept.
  EXPECT_EQ(sLog.lines.back().rfind("destroy model", 0), 0u);
  EXPECT_EQ(npcs(), nullptr);
}

TEST_F(FieldEditor, AnNpcResourceThatCannotBeMadeEndsTheWaitWithOneLine) {
  KwlnTask* t = editor();
  menu(t, 2);
  auto* w = static_cast<FldNpcEditWork*>(kwlnTaskGetWorkData(at(ew(t)->subTask)));
  press(kPadCross);
  settle();
  select(at(w->box), 7);
  sLog.noResource = true;
  testing::internal::CaptureStderr();
  // This pass accepts the form and the next finds the model ready, asks for the NPC and gets 0.
  // The model already made then has to be destroyed.
  press(kPadCross);
  pass();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(w->state, 0u);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("gave no scene resource"), std::string::npos) << err;
  EXPECT_EQ(sLog.lines.back().rfind("destroy model", 0), 0u);
  EXPECT_EQ(npcs(), nullptr);
}

TEST_F(FieldEditor, TheNpcListShowsAWideRadiusWrapsItAndDeletes) {
  KwlnTask* t = editor();
  // An NPC record of radius 500.
  void* model = qz_g2h(new_model());
  const uint32_t id = create_npc(2, 1, model);
  // The NPC was made after the editor had copied the scene, so its record has to be added by hand
  // for the list to show it.
  FldEditNpcNode* n = Q_VPad_AllocFieldResourceNode();
  n->resId = uint16_t(id);
  n->model = qz_h2g(model);
  n->radius = 500.0f;
  n->ringRadius = 25.0f;
  n->shadowType = 2;
  menu(t, 3);
  KwlnTask* sub = at(ew(t)->subTask);
  ASSERT_NE(sub, nullptr);
  EXPECT_STREQ(sub->name, "create Npc list");
  auto* w = static_cast<FldNpcEditWork*>(kwlnTaskGetWorkData(sub));
  // The line shows the id without its type bits: 0xC02 appears as 0002.
  EXPECT_STREQ(sdkLboxGetEntryName(at(w->box), 0), "ResID=0002 Major=0 Minor=000");
  KwlnTask* ctl = static_cast<KwlnTask*>(res_object(MT_Scene_GetRes(id), scene_res::kNpcCtlTask));
  EXPECT_TRUE(fld_ctl(ctl)->flags & CTL_SHOW_SPHERE);  // the selected NPC's sphere
  press(kPadCross);
  settle();
  ASSERT_EQ(w->state, 3u);
  KwlnTask* box = at(w->box);
  std::vector<std::string> names;
  // Entries are asked for by their id and not by their row. The ids have a gap at 7, so 8 and 9
  // are the fifth and sixth rows.
  for (int32_t e : {3, 4, 5, 6, 8, 9}) names.push_back(sdkLboxGetEntryName(box, e));
  EXPECT_EQ(names, (std::vector<std::string>{"SEPARATE LIGHT", "COLLIS RADIUS", "SHADOW TYPE", "SHADOW RADIUS",
                                             "MOVE NPC", "DELETE NPC"}));
  EXPECT_EQ(lbox(box)->count, 6);
  EXPECT_EQ(*sdkLboxGetValuePtr(box, 4), 500);
  EXPECT_EQ(*sdkLboxGetValuePtr(box, 6), 25);
  select(box, 4);
  press(0, kPadR1);  // 510 is past 300: wraps to 0, and the sphere follows at once
  EXPECT_EQ(*sdkLboxGetValuePtr(box, 4), 0);
  pass();  // the next frame reads it back
  EXPECT_EQ(fld_ctl(ctl)->radius, 0.0f);
  select(box, 6);
  press(0, kPadRight);
  EXPECT_EQ(n->ringRadius, 25.0f);  // recorded only when the NPC is left
  press(kPadCircle);
  // Right adds 1 to the 25 shown in the box, and circle writes it to the record: leaving keeps the
  // changes and does not drop them.
  EXPECT_EQ(n->ringRadius, 26.0f);
  EXPECT_EQ(n->radius, 0.0f);
  EXPECT_FALSE(fld_ctl(ctl)->flags & CTL_SHOW_SPHERE);
  ASSERT_EQ(sLog.placed.size(), 1u);
  // Deleting removes NPC and record.
  settle();
  ASSERT_EQ(w->state, 1u);
  press(kPadCross);
  settle();
  select(at(w->box), 9);
  press(kPadCross);
  settle();
  ASSERT_EQ(w->state, 5u);
  select(at(w->confirm), 1);
  press(kPadCross);
  EXPECT_EQ(npcs(), nullptr);
  EXPECT_EQ(sLog.destroyed, (std::vector<uint32_t>{id}));
}

TEST_F(FieldEditor, AllClearAnsweredYesRemovesEveryPlacementAndTheNextSaveIsTheHeaderAlone) {
  // The point and the NPC are made before the editor opens, so that its start-up copies both into
  // its lists.
  create_point(3);
  create_npc(1, 3, qz_g2h(new_model()));
  KwlnTask* t = editor();
  ASSERT_NE(npcs(), nullptr);
  ASSERT_NE(positions(), nullptr);
  menu(t, 7);
  ASSERT_EQ(ew(t)->state, 4u);
  press(kPadCross);  // no: nothing goes
  EXPECT_EQ(ew(t)->state, 2u);
  EXPECT_NE(npcs(), nullptr);
  settle();
  menu(t, 7);
  select(at(ew(t)->dialogBox), 1);
  press(kPadCross);
  EXPECT_EQ(npcs(), nullptr);
  EXPECT_EQ(positions(), nullptr);
  // The NPC is destroyed before the position, and each resource once.
  EXPECT_EQ(sLog.destroyed, (std::vector<uint32_t>{0xC01, 0x2003}));
  qz_guest_ptr<SceneInfo>(kScene)->npcSet = 0;
  EXPECT_EQ(func_001e2bd0("f005_003_000.FBN"), 1);
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/f005_003_000.FBN").c_str(), &st), 0);
  // With both lists empty there is just the 24-byte header, without a record behind it.
  EXPECT_EQ(st.st_size, 24);
}

TEST_F(FieldEditor, ThePositionListMovesAPositionEvenOnCancelAndDeletesItOnYes) {
  create_point(4);
  create_point(6);
  KwlnTask* t = editor();
  menu(t, 5);
  KwlnTask* sub = at(ew(t)->subTask);
  ASSERT_NE(sub, nullptr);
  auto* w = static_cast<FldPosEditWork*>(kwlnTaskGetWorkData(sub));
  ASSERT_EQ(w->state, 1u);
  KwlnTask* box = at(w->box);
  // Newest record first: the scene's last point heads the list.
  EXPECT_STREQ(sdkLboxGetEntryName(box, 0), "ResID=0004");
  EXPECT_STREQ(sdkLboxGetEntryName(box, 1), "ResID=0006");
  select(box, 1);
  pass();
  // The records are looked up by full id, 0x2000 over the index, so these pointers hold whatever
  // order the list shows.
  FldEditPosNode* six = Q_VPad_FindFieldTaskNode(0x2006);
  FldEditPosNode* four = Q_VPad_FindFieldTaskNode(0x2004);
  // Reads the first colour byte of the record's marker, which differs between the picked position
  // and the others.
  const auto colour = [](FldEditPosNode* n) {
    return static_cast<DrawPositionWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(n->marker)))->colour[0];
  };
  EXPECT_EQ(colour(six), 0x00);  // picked
  EXPECT_EQ(colour(four), 0xA8);
  press(kPadCross);
  settle();
  ASSERT_EQ(w->state, 3u);
  press(kPadCross);  // MOVE POS
  ASSERT_EQ(w->state, 4u);
  pad(0, 0, kPadLeft);
  pass();
  pad(0);
  press(kPadCircle);  // a cancel writes the place like cross
  EXPECT_EQ(w->state, 3u);
  // Left moves towards positive x, the opposite of the -7.68 that right gives. The record already
  // holds it although circle was pressed.
  EXPECT_EQ(qzpc_ee_bits(six->matrix.pos.x), qzpc_ee_bits(7.68f));
  ASSERT_EQ(sLog.placed.size(), 1u);
  EXPECT_EQ(sLog.placed[0][0], float(0x2006));
  select(at(w->box), 1);
  press(kPadCross);  // DELETE POS
  settle();
  ASSERT_EQ(w->state, 5u);
  select(at(w->confirm), 1);
  press(kPadCross);
  // The record must be gone as well as the resource. The pointer six is stale from here on.
  EXPECT_EQ(Q_VPad_FindFieldTaskNode(0x2006), nullptr);
  EXPECT_EQ(sLog.destroyed, (std::vector<uint32_t>{0x2006}));
  EXPECT_EQ(w->state, 0u);
}

TEST_F(FieldEditor, CircleWithTheCrossThatAsksDeleteLeavesTheQuestionOpen) {
  create_point(4);
  KwlnTask* t = editor();
  menu(t, 5);
  auto* w = static_cast<FldPosEditWork*>(kwlnTaskGetWorkData(at(ew(t)->subTask)));
  press(kPadCross);
  settle();
  ASSERT_EQ(w->state, 3u);
  select(at(w->box), 1);  // DELETE POS
  // Cross opens the question and circle would leave the action box. With both in one frame the
  // question has to win, and the box behind it must survive to be returned to.
  press(kPadCross | kPadCircle);
  ASSERT_EQ(w->state, 5u);
  EXPECT_TRUE(kwlnTaskExists(at(w->box)));
  // Kept in a local before the answer, so that the old question's end can be checked after the
  // work record has moved on.
  KwlnTask* confirm = at(w->confirm);
  EXPECT_TRUE(kwlnTaskExists(confirm));
  settle();
  press(kPadCross);  // "NO": back to the action box, the position kept
  EXPECT_EQ(w->state, 3u);
  pass(2);  // an ended task goes at the next pass
  EXPECT_FALSE(kwlnTaskExists(confirm));
  EXPECT_NE(Q_VPad_FindFieldTaskNode(0x2004), nullptr);
}

}  // namespace field_editor_test
