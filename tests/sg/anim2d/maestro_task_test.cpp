// The 2D animation player task "H_DrawMaestro" under the kernel's task pass: an animated fade
// (left-right kind) asked through the fade service plays its fade-out and fade-in files, which a
// memory file system serves by name, from the root's late draw phase; each shape of the played
// scene paints onto a canvas, and the middle frame is checked by pixels and written as a PNG. Then
// the task's own rules: its states, the end test, hold, loop, stay-at-end and rewind-at-end,
// the alpha, and the files it cannot open or read.
#include "Kernel/h_cdvd.h"
#include "maestro_task_fixture.h"

namespace anim2dtest {
namespace {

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

// An animated fade whose files are not there: each task ends at its open, and the fade goes on
// without its animation (covered, then clear and ended), saying once which file it could not play,
// where it waited for the task's set-up for ever.
TEST_F(MaestroTask, AnAnimatedFadeWhoseFilesAreMissingGoesOnWithoutThem) {
  ASSERT_NE(kwlnRootCreateEtcDrawTask(), nullptr);
  ASSERT_EQ(H_Fade_FadeOut(), 1);
  testing::internal::CaptureStderr();
  for (int p = 0; p < 6 && !H_Fade_IsHolding(); ++p) pass();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(H_Fade_IsHolding(), 1) << "the fade-out waits for a task that has ended";
  EXPECT_EQ(H_Fade_Work()->outTask, 0u);
  EXPECT_NE(err.find("jqpc: fade: camp/fade/if_lr_0a.anm could not be played; the fade goes on without it\n"),
            std::string::npos)
      << err;
  ASSERT_EQ(H_Fade_FadeIn(), 1);
  testing::internal::CaptureStderr();
  for (int p = 0; p < 8 && H_Fade_Work()->active; ++p) pass();
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(H_Fade_Work()->active, 0u) << "the fade-in waits for a task that has ended";
  EXPECT_EQ(H_Fade_Work()->inTask, 0u);
  EXPECT_NE(err.find("jqpc: fade: camp/fade/if_lr_0b.anm could not be played; the fade goes on without it\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(maestro_task(), nullptr);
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

// A task that requests its file through the file service first, whose request fails, goes on to
// the open, whose failure ends the task, where it waited for the request for ever.
TEST_F(MaestroTask, AFileRequestThatFailsEndsTheTaskAtTheOpen) {
  KwlnTask* t = H_Maestro_CreateTask(nullptr, 100, "gone.anm");
  ASSERT_NE(t, nullptr);
  work(t)->loadFlag = 1;
  pass();  // the request, then its poll
  ASSERT_NE(work(t)->fileRequest, 0u);
  auto* r = qz_guest_ptr<HCdvdRequest>(work(t)->fileRequest);
  EXPECT_EQ(kwlnTaskGetState(t), int(kKwlnTaskRunning));
  r->state = kCdvdFailed;
  testing::internal::CaptureStdout();
  pass();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(kwlnTaskGetState(t), int(kKwlnTaskEnding));
  EXPECT_NE(out.find("STREAM OPEN ERROR MAESTRO \n"), std::string::npos) << out;
  pass();
  EXPECT_EQ(maestro_task(), nullptr);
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

namespace anim2dtest {
namespace {

TEST_F(MaestroTask, AMaestroChunkThatReadsNothingAndAMissingCameraStopNothing) {
  // A maestro chunk whose content the reader refuses: the task is built with nothing to draw,
  // and once asked to play it ends (there is nothing to reach the end of).
  file("empty.anm", text_of(ChunkBuilder().begin(0x1B1).u32(0).end().build()));
  KwlnTask* t = H_Maestro_CreateTask(nullptr, 100, "empty.anm");
  ASSERT_NE(t, nullptr);
  pass();
  pass();
  EXPECT_EQ(work(t)->maestro, 0u);
  EXPECT_EQ(H_Maestro_FinishedInit(t), 1);
  EXPECT_EQ(H_Maestro_00111cb0(t), 1);
  H_Maestro_RequestDraw(t);
  EXPECT_EQ(H_Maestro_00111cb0(t), 1);
  EXPECT_EQ(pass(), 0);
  EXPECT_EQ(kwlnTaskGetState(t), int(kKwlnTaskEnding));
  pass();
  // Without a main camera the task waits where it is.
  file("sq.anm", text_of(square_anm()));
  qz_guest_write32(kwln::kMainCamera, 0);
  KwlnTask* u = H_Maestro_CreateTask(nullptr, 100, "sq.anm");
  ASSERT_NE(u, nullptr);
  for (int k = 0; k < 3; ++k) pass();
  EXPECT_EQ(work(u)->state, kMaestroCreated);
  qz_guest_write32(kwln::kMainCamera, qz_h2g(camera_));
  pass();
  pass();
  EXPECT_EQ(H_Maestro_FinishedInit(u), 1);
}

}  // namespace
}  // namespace anim2dtest
