// The 2D animation player task's fixture: the maestro toolkit with its shape modules, a memory file
// system serving .anm files by name, the kernel's words and game heap for the task records, and a
// main camera; a square animation file, the task's built state, and per-shape render callbacks.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "../2d/toolkit2d_canvas.h"
#include "../2d/toolkit2d_scene_fixture.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_fade.h"
#include "Kernel/root_task.h"
#include "Presentation/presentation.h"
#include "maestro_fixture.h"
#include "platform/runtime/update_rate.h"
#include "png_write.h"
#include "sg_memory_files.h"

namespace anim2dtest {
namespace {

constexpr GuestAddress kHeapArena = 0x1800000;
constexpr uint32_t kHeapArenaSize = 640 * 1024;

// Node 0's cues in updates of 1/30 s, none on a whole update: the square at A, then B, then C.
constexpr float kCueUpdates[3] = {0, 4.2f, 8.5f};
constexpr float kAt[3][2] = {{100, -300}, {300, -250}, {500, -200}};
constexpr float kSide = 60;

// One red square moved by node 0 over three cues.
inline std::vector<uint8_t> square_anm() {
  using namespace t2dstream;
  ChunkBuilder s;
  object(s, Header{1});
  scene(s, 1, std::vector<Piece>{Piece{{fill({square(kSide)}, {255, 0, 0, 255})}}});
  Header mover{2, 5};
  mover.tx = kAt[0][0];
  mover.ty = kAt[0][1];
  object(s, mover);
  s.u32(0);
  AnmMaestroFile f;
  f.sceneFlag = 1;
  f.scene = s.build();
  AnmAnimation a;
  for (int k = 0; k < 3; ++k) a.cue(kCueUpdates[k] / 30).transform(0, {1, 0, 0, 0, 1, 0, 0, 0, 1, kAt[k][0], kAt[k][1], 0});
  AnmNode n;
  for (int k = 0; k < 3; ++k) n.frames.push_back(AnmFrameEntry{});
  n.anim = a;
  f.nodes = {n};
  ChunkBuilder b;
  b.begin(0x1B1).bytes(f.build()).end();
  return b.build();
}
inline std::string text_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The shapes' renders: counted, then drawn by the test's renderer (the canvas by default).
struct Draws {
  static int& count() { static int n = 0; return n; }
  using Renderer = void* (*)(void*);
  static Renderer& renderer() { static Renderer r = t2dtest::paint_render; return r; }
};
inline void* counting_paint(void* atomic) {
  ++Draws::count();
  return Draws::renderer()(atomic);
}

inline std::string output(const std::string& name) {
#ifdef VANTREL_TEST_OUTPUT_DIR
  return std::string(VANTREL_TEST_OUTPUT_DIR) + "/" + name;
#else
  return name;
#endif
}

class MaestroTask : public Maestro {
 protected:
  void SetUp() override {
    Maestro::SetUp();
    open_scenes();
    ASSERT_NE(sgtest::MemoryFiles::mount(), nullptr);
    // The kernel: its words cleared, the game heap for the task records, the main camera.
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    H_Malloc_Init(qz_g2h(kHeapArena), kHeapArenaSize);
    qz_dt_ticks = 1;
    qz_guest_write32(kwln::kMainCamera, qz_h2g(camera_));
    camera_->nearPlane = 7.0f;
    std::memset(H_Fade_Work(), 0, sizeof(HFadeWork));
    Draws::count() = 0;
    Draws::renderer() = t2dtest::paint_render;
    t2dtest::canvas() = nullptr;
  }
  void TearDown() override {
    t2dtest::canvas() = nullptr;
    for (KwlnTask* t = first(); t; t = first()) kwlnTaskDestroyWithHierarchy(t);
    kwlnTaskMain();
    qz_guest_write32(kwln::kMainCamera, 0);
    t2dtest::close_shape_modules(globals());
    Maestro::TearDown();
  }
  static void file(const std::string& name, const std::string& bytes) { sgtest::MemoryFiles::files()[name] = bytes; }
  static KwlnTask* first() {
    const GuestAddress a = kwln::word(kwln::kRunningHead);
    return a ? qz_guest_ptr<KwlnTask>(a) : nullptr;
  }
  static KwlnTask* maestro_task() { return kwlnTaskGetTaskByName("H_DrawMaestro"); }
  static HMaestroWork* work(KwlnTask* t) { return static_cast<HMaestroWork*>(kwlnTaskGetWorkData(t)); }
  // Every shape of a built task's scene renders through the counting callback.
  static void paint_shapes(KwlnTask* t) {
    if (t && work(t)->state >= kMaestroBuilt && work(t)->scene) render_shapes_with(work(t)->scene, &counting_paint);
  }
  // One tick pass of the kernel; the number of shapes drawn in it.
  static int pass() {
    paint_shapes(maestro_task());
    const int before = Draws::count();
    kwlnTaskMain();
    return Draws::count() - before;
  }
  static float now(KwlnTask* t) { return Sgt2dAnimGetCurrentTime(&node_of(work(t)->maestro, 0)->anim); }
  // A task made directly, built (two updates) with the square animation.
  KwlnTask* built_task() {
    file("sq.anm", text_of(square_anm()));
    KwlnTask* t = H_Maestro_CreateTask(nullptr, 100, "sq.anm");
    EXPECT_NE(t, nullptr);
    if (!t) return nullptr;
    EXPECT_EQ(H_Maestro_FinishedInit(t), 0);
    pass();
    EXPECT_EQ(H_Maestro_FinishedInit(t), 0) << "read, not yet placed";
    pass();
    EXPECT_EQ(H_Maestro_FinishedInit(t), 1);
    return t;
  }
  // The red square's pixel where cue k places it, and where no cue does.
  static bool red_at_cue(const t2dtest::Canvas& c, int k) {
    return c.at(int(kAt[k][0] + kSide / 2), int(kAt[k][1] + 448 + kSide / 2)) == std::array<int, 3>{255, 0, 0};
  }
};

}  // namespace
}  // namespace anim2dtest
