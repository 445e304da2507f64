// The 2D animation player task "H_DrawMaestro" under the kernel's task pass: an animated fade
// (left-right kind) asked through the fade service plays its fade-out and fade-in files, which a
// memory file system serves by name, from the root's late draw phase; each shape of the played
// scene paints onto a canvas, and the middle frame is checked by pixels and written as a PNG. Then
// the task's own rules: its states, the end test, hold, loop, stay-at-end and rewind-at-end,
// the alpha, and the files it cannot open or read.
#include <gtest/gtest.h>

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
std::vector<uint8_t> square_anm() {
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
std::string text_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct Draws {
  static int& count() { static int n = 0; return n; }
};
void* counting_paint(void* atomic) {
  ++Draws::count();
  return t2dtest::paint_render(atomic);
}

std::string output(const std::string& name) {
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
    plant_dispatch();
    ASSERT_TRUE(t2dtest::open_shape_modules(globals()));
    for (int c = 0; c < 4; ++c) {
      qz_guest_ptr<float>(kRootColourMult)[c] = 1;
      qz_guest_ptr<float>(kRootColourOffset)[c] = 0;
    }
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
  // Every shape of a built task's scene paints through the counting canvas callback.
  static void paint_shapes(KwlnTask* t) {
    if (!t || work(t)->state < kMaestroBuilt || !work(t)->scene) return;
    std::vector<GuestAddress> stack{work(t)->scene};
    while (!stack.empty()) {
      const GuestAddress o = stack.back();
      stack.pop_back();
      for (int32_t i = 0, n = FUN_004ae8f0(o); i < n; ++i) {
        const GuestAddress c = FUN_004ae900(o, i);
        if (t2d_object(c)->kind == kSgt2dScene) stack.push_back(c);
        if (t2d_object(c)->kind == kSgt2dShape)
          qz_guest_ptr<SgpAtomic>(t2d_object(c)->shape.atomic)->renderCallBack = fn(&counting_paint, "pp");
      }
    }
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

TEST_F(MaestroTask, AnAnimatedFadePlaysBothFilesToTheEndFromTheLateDrawPhase) {
  file("camp/fade/if_lr_0a.anm", text_of(square_anm()));
  file("camp/fade/if_lr_0b.anm", text_of(square_anm()));
  ASSERT_NE(kwlnRootCreateEtcDrawTask(), nullptr);
  ASSERT_EQ(H_Fade_FadeOut(), 1);

  // Pass 1: the fade creates the fade-out task (stay at end); pass 2 reads it; pass 3 places
  // it and the fade asks it to play; it draws from pass 4.
  EXPECT_EQ(pass(), 0);
  KwlnTask* out = maestro_task();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(work(out)->stayAtEnd, 1);
  EXPECT_EQ(work(out)->loop, 0);
  EXPECT_EQ(pass(), 0);
  EXPECT_EQ(work(out)->state, kMaestroRead);
  EXPECT_EQ(pass(), 0);
  EXPECT_EQ(work(out)->state, kMaestroPlaying);
  // Eight updates advance it to 8/30 s; after the eighth its next step passes the final time,
  // the fade covers the screen and ends the task.
  std::vector<int> drawn;
  for (int u = 0; u < 8 && !H_Fade_IsHolding(); ++u) drawn.push_back(pass());
  EXPECT_EQ(drawn, std::vector<int>(8, 1));
  EXPECT_EQ(H_Fade_IsHolding(), 1);
  pass();  // the destroy delay runs out
  EXPECT_EQ(maestro_task(), nullptr) << "the fade ended the fade-out task";

  // The fade-in: its task plays without stay-at-end, so it ends itself after its last frame.
  ASSERT_EQ(H_Fade_FadeIn(), 1);
  EXPECT_EQ(pass(), 0);
  KwlnTask* in = maestro_task();
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(std::string(work(in)->fileName), "camp/fade/if_lr_0b.anm");
  EXPECT_EQ(work(in)->stayAtEnd, 0);
  pass();
  pass();
  ASSERT_EQ(work(in)->state, kMaestroPlaying);
  drawn.clear();
  for (int frame = 1; frame <= 9; ++frame) {
    t2dtest::Canvas c;
    if (frame == 5) t2dtest::canvas() = &c;
    drawn.push_back(pass());
    t2dtest::canvas() = nullptr;
    if (frame != 5) continue;
    // The middle frame: 5/30 s, past cue 1 (4.2 updates), before cue 2.
    EXPECT_TRUE(write_rgba_png(output("maestro_task_fade_in_frame5.png"), c.rgba.data(), t2dtest::Canvas::kW,
                               t2dtest::Canvas::kH));
    EXPECT_TRUE(red_at_cue(c, 1));
    EXPECT_FALSE(red_at_cue(c, 0));
    EXPECT_FALSE(red_at_cue(c, 2));
    EXPECT_EQ(c.at(20, 20), (std::array<int, 3>{0, 0, 0}));
  }
  // Nine frames: the ninth advances by 0, still draws, and ends the task.
  EXPECT_EQ(drawn, std::vector<int>(9, 1));
  EXPECT_EQ(kwlnTaskGetState(in), int(kKwlnTaskEnding));
  pass();
  EXPECT_EQ(maestro_task(), nullptr) << "the fade-in task is gone after its last frame";
  EXPECT_EQ(H_Fade_Work()->active, 0u) << "the fade ended with it";
  EXPECT_EQ(H_Fade_Work()->inTask, 0u);
}

TEST_F(MaestroTask, ItDrawsOnlyOncePlayingAndEndsAtTheFinalTimeWithEveryFlagOff) {
  KwlnTask* t = built_task();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(H_Maestro_00111cb0(t), 1) << "built, not playing";
  EXPECT_EQ(pass(), 0) << "built: nothing drawn";
  H_Maestro_RequestDraw(t);
  EXPECT_EQ(work(t)->alpha, 1.0f);
  for (int u = 1; u <= 8; ++u) {
    EXPECT_EQ(H_Maestro_00111cb0(t), 0) << u;
    EXPECT_EQ(pass(), 1) << u;
    EXPECT_EQ(work(t)->frameCounter, float(u));
  }
  const float at8 = now(t);
  EXPECT_EQ(H_Maestro_00111cb0(t), 1) << "the next step reaches the final time";
  EXPECT_EQ(pass(), 1) << "the last update still draws";
  EXPECT_EQ(now(t), at8) << "and advances by 0";
  EXPECT_EQ(work(t)->frameCounter, 8.0f);
  EXPECT_EQ(kwlnTaskGetState(t), int(kKwlnTaskEnding));
  // The camera's near clip distance is its own again after every update.
  EXPECT_EQ(camera_->nearPlane, 7.0f);
}

TEST_F(MaestroTask, HoldLoopStayAndRewindDecideWhatTheEndDoes) {
  struct Case {
    const char* what;
    void (*set)(KwlnTask*);
    int updates;
    bool alive;
    int32_t state;
    float frames;
  } cases[] = {
      {"hold", [](KwlnTask* t) { func_00111f10(t, 1); }, 20, true, kMaestroPlaying, 0.0f},
      {"loop", [](KwlnTask* t) { H_Maestro_SetShouldLoop(t, 1); }, 20, true, kMaestroPlaying, 20.0f},
      {"stay", [](KwlnTask* t) { H_Maestro_00111f20(t, 1); }, 20, true, kMaestroPlaying, 8.0f},
      {"rewind", [](KwlnTask* t) { func_00111ca0(t, 1); }, 9, true, kMaestroBuilt, 8.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KwlnTask* t = built_task();
    ASSERT_NE(t, nullptr);
    c.set(t);
    H_Maestro_RequestDraw(t);
    for (int u = 0; u < c.updates; ++u) pass();
    EXPECT_EQ(kwlnTaskGetState(t) != int(kKwlnTaskEnding), c.alive);
    EXPECT_EQ(work(t)->state, c.state);
    EXPECT_EQ(work(t)->frameCounter, c.frames);
    if (c.state == kMaestroBuilt) {
      EXPECT_EQ(now(t), 0.0f) << "rewound to key frame list 0";
      EXPECT_EQ(pass(), 0) << "waits built";
      H_Maestro_RequestDraw(t);
      EXPECT_EQ(pass(), 1) << "and plays again";
    }
    if (std::string(c.what) == "hold") {
      EXPECT_EQ(now(t), 0.0f);
    }
    kwlnTaskDestroyWithHierarchy(t);
    pass();
  }
}

TEST_F(MaestroTask, TheAlphaMultipliesTheWholeScene) {
  KwlnTask* t = built_task();
  ASSERT_NE(t, nullptr);
  H_Maestro_SetAlphaMult(t, 0.5f);
  H_Maestro_RequestDraw(t);
  pass();
  EXPECT_EQ(t2d_object(work(t)->scene)->colourMult[3], 0.5f);
  EXPECT_EQ(t2d_object(work(t)->scene)->colourMult[0], 1.0f);
}

TEST_F(MaestroTask, AFileThatCannotBeOpenedOrHasNoMaestroChunkEndsTheTask) {
  file("nochunk.anm", text_of(ChunkBuilder().chunk(1, std::string("pad!")).build()));
  for (const char* name : {"missing.anm", "nochunk.anm"}) {
    SCOPED_TRACE(name);
    KwlnTask* t = H_Maestro_CreateTask(nullptr, 100, name);
    ASSERT_NE(t, nullptr);
    testing::internal::CaptureStdout();
    pass();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(kwlnTaskGetState(t), int(kKwlnTaskEnding));
    EXPECT_NE(out.find(std::string(name) == "missing.anm" ? "STREAM OPEN ERROR MAESTRO \n" : "FIND CHUMK ERROR MAESTRO \n"),
              std::string::npos)
        << out;
    EXPECT_EQ(H_Maestro_FinishedInit(t), 0);
    pass();
    EXPECT_EQ(maestro_task(), nullptr);
  }
}

TEST_F(MaestroTask, TheDestroyReleasesTheMaestroAndTheWork) {
  const uint32_t live = arena().live;
  for (int i = 0; i < 3; ++i) {
    KwlnTask* t = built_task();
    ASSERT_NE(t, nullptr);
    H_Maestro_RequestDraw(t);
    pass();
    kwlnTaskDestroyWithHierarchy(t);
    pass();
  }
  // The first task's read leaves the engine's free lists grown; later ones come back to that.
  const uint32_t after_first = arena().live;
  KwlnTask* t = built_task();
  ASSERT_NE(t, nullptr);
  kwlnTaskDestroyWithHierarchy(t);
  pass();
  EXPECT_EQ(arena().live, after_first);
  EXPECT_GE(after_first, live);
}

}  // namespace
}  // namespace anim2dtest
