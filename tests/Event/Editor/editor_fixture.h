// The event editor's test fixture: the stand-alone viewer of the viewer fixture (event 123, 45)
// with the play-mode bit cleared, a planted key column table, and the user's data folder (the
// "hdd:" folder of the editor's saves) in a temporary folder of the test's own. Helpers press
// pad buttons for one pass and read the cursor panels the pages placed.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../viewer_fixture.h"
#include "Event/evt_menu.h"
#include "Event/evt_menu_save.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/h_cursor.h"
#include "Kernel/h_dbprt.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "Scene/scene_calls.h"
#include "sg/sg.h"
#include "sg/sg_math.h"

namespace editor_test {

constexpr GuestAddress kColumnTable = 0x1E00000;  // 51 x 12 bytes, as the event fixture plants it

inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EditorTest : public viewer_test::ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    // In the test's own temporary folder (TMPDIR, removed with the test), not the system's.
    const char* tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/evt_editor_XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    root_ = dir;
    const char* old = getenv("QZPC_SAVE_DIR");
    hadRoot_ = old != nullptr;
    if (old) oldRoot_ = old;
    setenv("QZPC_SAVE_DIR", root_.c_str(), 1);
    std::memset(qz_g2h(kColumnTable), 0, kEvtKindCount * sizeof(EvtKeyColumns));
    gEvtKeyColumnTable = kColumnTable;
    savedSave_ = evt_save_calls();
    qzsg__sgVectorSetMultFn(nullptr, nullptr, nullptr, nullptr);  // the engine's vector products
  }
  void TearDown() override {
    H_Dbprt_Flush();  // the debug texts live in this test's arena
    qz_guest_write32(kSceneInfoWord, 0);
    evt_save_calls() = savedSave_;
    gEvtKeyColumnTable = 0;
    if (hadRoot_)
      setenv("QZPC_SAVE_DIR", oldRoot_.c_str(), 1);
    else
      unsetenv("QZPC_SAVE_DIR");
    std::filesystem::remove_all(root_);
    press(0);
    ViewerTest::TearDown();
  }

  // Gives node kind `kind` the listed column kinds.
  static void columns(int32_t kind, std::vector<uint8_t> kinds) {
    auto* r = qz_guest_ptr<EvtKeyColumns>(kColumnTable) + kind;
    *r = {};
    r->count = static_cast<uint16_t>(kinds.size());
    for (size_t i = 0; i < kinds.size() && i < 8; ++i) r->kinds[i] = kinds[i];
  }
  // The stand-alone viewer of event (123, 45) in its play state.
  KwlnTask* stand_alone_viewer() {
    KwlnTask* viewer = evtEventViewerCreateTask(nullptr, ready_reader());
    to_play();
    work(viewer)->flags &= ~kEvtPlayMode;
    return viewer;
  }
  // One pass; the debug texts the pages drew in it stay queued until the next (no draw pass runs).
  static void pass() {
    H_Dbprt_Flush();
    capture([] { kwlnTaskMain(); });
  }
  // One pass with the buttons newly pressed (and held), then one with none.
  static void tap(uint16_t buttons, uint16_t held = 0) {
    press(buttons, held);
    pass();
    press(0, held);
    pass();
  }
  // The texts drawn in the last pass.
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (int i = 0; const char* t = H_Dbprt_Text3D(i, nullptr, nullptr, nullptr); ++i) out.push_back(t);
    return out;
  }
  static bool drew(const std::string& text) {
    const auto t = texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  static bool in_editor(KwlnTask* viewer) {
    return viewer->update == qz_fn_h2g(reinterpret_cast<const void*>(evtMenuUpdateState));
  }
  // The cursor panel i as the pages placed it.
  static HCursorWork* panel(EvtWork* w, int i) {
    return static_cast<HCursorWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(w->panels[i])));
  }
  // A scene with a resource manager, and with the hero (resource 1024) at (100, 0, 50) when asked:
  // an event's tree then starts with the hero's unit node.
  static constexpr GuestAddress kSceneRecord = 0x1E01000;
  static void plant_scene(bool hero) {
    std::memset(qz_g2h(kSceneRecord), 0, sizeof(SceneInfo));
    auto* scene = qz_guest_ptr<SceneInfo>(kSceneRecord);
    scene->major = scene->minor = -1;
    scene->manager = qz_h2g(resrcMngCreate());
    qz_guest_write32(kSceneInfoWord, kSceneRecord);
    if (!hero) return;
    SceneRes* r = resrcMngCreateRes(qz_guest_ptr<ResrcManager>(scene->manager), 1024);
    r->pos[0] = 100.0f, r->pos[2] = 50.0f;
  }
  std::string hdd(const char* file) const { return root_ + "/events/E120/" + file; }

  // A main camera whose frame's axes, laid flat, are F = (0.6, 0, 0.8) forward and
  // R = (0.8, 0, -0.6) right (the scene calls give its frame's matrix). Returns the main camera it
  // replaces, which drop_flat_camera puts back with the real scene calls.
  static GuestAddress use_flat_camera() {
    static constexpr GuestAddress kCamera = 0x1E02000;  // the camera object (its frame word at 4)
    static constexpr GuestAddress kFrame = 0x1E02100;
    static SceneCalls calls;
    calls = scene_default_calls();
    calls.frame_get_ltm = [](void* frame) -> SgMatrix* {
      static SgMatrix ltm;
      ltm = SgMatrix{};
      ltm.at = SgV3d{3.0f, -1.0f, 4.0f};
      ltm.right = SgV3d{4.0f, 0.5f, -3.0f};
      return frame == qz_g2h(kFrame) ? &ltm : nullptr;
    };
    MT_Scene_UseCalls(&calls);
    std::memset(qz_g2h(kCamera), 0, 0x200);
    qz_guest_write32(kCamera + kSgObjectFrame, kFrame);
    const GuestAddress previous = qz_guest_read32(kwln::kMainCamera);
    qz_guest_write32(kwln::kMainCamera, kCamera);
    return previous;
  }
  static void drop_flat_camera(GuestAddress previous) {
    qz_guest_write32(kwln::kMainCamera, previous);
    MT_Scene_UseCalls(nullptr);
  }

  std::string root_;

 private:
  bool hadRoot_ = false;
  std::string oldRoot_;
  EvtSaveCalls savedSave_{};
};

}  // namespace editor_test
