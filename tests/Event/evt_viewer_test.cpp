// The event viewer task through the kernel's task pass, over a reader task holding three scene
// files made by the test builder: the scene read, the frame stepped once per update with a wait
// holding it and a seek moving it, the end frame, the task ending and the key-free words the
// field root reads; the pad keys that play mode ignores; the failures of a reader without files.
// The node tree is built from the files; the frame evaluation is a stand-in here (not built yet)
// that records each frame and acts as a scene's wait, jump or key-free key would at chosen frames,
// and the custom events' model lists are stand-ins that do nothing.
#include "viewer_fixture.h"

namespace {

using namespace viewer_test;

TEST_F(ViewerTest, AnEventPlaysFrameByFrameThroughAWaitAndAJumpToItsEndAndTheTaskEnds) {
  out_.clear();
  const int32_t counted = func_0016de50(2);  // the events other tests played before
  KwlnTask* reader = ready_reader();
  GuestAddress movie = 0;
  // Frame 3 starts a movie and waits for it; frame 5 jumps to 8; frame 9 is a key-free key.
  world().at[3] = [&](EvtWork* w) {
    movie = qz_h2g(make("movie", 20));
    w->movieTask = movie;
    w->flags |= kEvtMovieWait;
  };
  world().at[5] = [](EvtWork* w) {
    w->seekFrame = 8;
    w->seekPending = 1;
  };
  world().at[9] = [](EvtWork*) {
    gEvtKeyfreeFlag = 1;
    gEvtKeyfreeStartPos = 2;
  };
  KwlnTask* viewer = fld_default_calls().event.create_viewer(nullptr, reader);
  ASSERT_NE(viewer, nullptr);
  EXPECT_STREQ(viewer->name, "(ZikkiPlayMode)EventVie");  // the kernel keeps 23 characters
  EXPECT_EQ(viewer->priority, kEvtViewerPriority);
  to_play();
  EvtWork* w = work(viewer);
  EXPECT_EQ(w->flags & kEvtPlayMode, kEvtPlayMode);
  EXPECT_STREQ(w->eventName, "E123_045");
  EXPECT_NE(w->sceneSource, 0u);
  // The tree of the files: every track, the effect track for the effect file, the message key.
  EXPECT_EQ(evtWorkCountNodes(w), 37);
  EXPECT_EQ(evtWorkCountNodesOfKind(37, w), 1);
  const EvtNode* message = evt_node_at(w->firstNode);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->kind, kEvtKindMessage);
  EXPECT_EQ(frames_of(message), std::vector<int>{4});
  EXPECT_EQ(w->totalFrames, 12);
  EXPECT_EQ(w->endFrame, 10);
  EXPECT_EQ(datGetFlag(kEvtFlagEventRunning), 1);
  EXPECT_NE(kwlnTaskGetTaskByName("FrameVar"), nullptr);

  // Held while the movie runs: the frame neither advances nor is evaluated again.
  capture([&] {
    for (int i = 0; i < 20 && w->currentFrame < 3; ++i) kwlnTaskMain();
    for (int i = 0; i < 5; ++i) kwlnTaskMain();
  });
  EXPECT_EQ(w->currentFrame, 3);
  EXPECT_EQ(w->stopped, 1);
  EXPECT_EQ(world().evaluated, (std::vector<int32_t>{0, 1, 2, 3}));
  kwlnTaskDestroy(qz_guest_ptr<KwlnTask>(movie));

  const int passes = run(viewer, 40);
  ASSERT_GT(passes, 0);
  EXPECT_EQ(world().evaluated, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 8, 9, 10}));
  EXPECT_EQ(world().calls, (std::vector<std::string>{"load nodes", "draw tasks"}));
  EXPECT_EQ(world().effects, (std::vector<uint32_t>{64}));  // only the effect file inside file 1
  // The field root learns from the words that the player takes over at start position 2.
  EXPECT_EQ(evtMainIsKeyfreeSet(), 1);
  EXPECT_EQ(evtMainGetKeyfreeStartPos(), 2);
  EXPECT_EQ(fld_default_calls().event.key_free_start(reader), 2);
  // The destroy counted the event (counter byte 3 is counter 2), freed the work and the tree.
  EXPECT_EQ(func_0016de50(2), counted + 1);
  EXPECT_EQ(datGetFlag(kEvtFlagEventRunning), 0);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolWork], 0);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolNode], 0);
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolChild], 0);
  EXPECT_EQ(kwlnTaskGetTaskByName("FrameVar"), nullptr);
  EXPECT_TRUE(kwlnTaskExists(reader));
  EXPECT_EQ(world().asserts, 0);

  size_t at = position(out_, "(zikki playmode process1)majorno = 123 minarno = 45\n");
  at = position(out_, "evt majorno=123 minorno=45\n", at);
  at = position(out_, "[evtEventViewerProcessSceneRead] data create!\n", at);
  at = position(out_, "(polygon movie start!! zikki load&datset complete)\n", at);
  at = position(out_, "stop manager exec\n", at);
  at = position(out_, "stop manager exec\n", at + 1);
  position(out_, "evt Shutdown\n", at);
}

// The event of the files played by the real frame evaluation: a jump node (frame 5 to 8) and a
// key-free node (frame 9, start position 2) stand where the first test's stand-ins acted.
// Played with a planted key column table (no kind has a condition column) and, as in a run, with
// none: the table's place is not known, every kind then has the column, and the keys' zeroed
// condition blocks (kind 0) leave them enabled.
TEST_F(ViewerTest, TheRealEvaluationPlaysTheJumpAndKeyFreeKeysOfThePlantedTree) {
  constexpr GuestAddress kColumns = 0x1E00000;
  for (const GuestAddress table : {kColumns, GuestAddress{0}}) {
    SCOPED_TRACE(table ? "a planted key column table" : "no key column table");
    world().evaluated.clear();
    std::memset(qz_g2h(kColumns), 0, kEvtKindCount * sizeof(EvtKeyColumns));
    gEvtKeyColumnTable = table;
    evt_viewer_calls().load_scene_nodes = [](EvtSceneSource* source, EvtWork* work) {
      EvtPMCutRecord cut;
      std::memcpy(&cut, qz_g2h(source->cutRecord), sizeof cut);
      work->totalFrames = cut.totalFrames;
      work->startFrame = work->currentFrame = cut.startFrame;
      work->endFrame = cut.endFrame;
      work->lastFrame = -1;
      const auto plant = [work](int32_t kind, int32_t frame, int offset, int16_t value) {
        EvtChild* k = evtNodeCreateChild(evtNodeCreate(kind, work), frame, work);
        std::memset(k->body, 0, sizeof k->body);
        std::memcpy(k->body + offset, &value, sizeof value);
        return k;
      };
      plant(kEvtKindJump, 5, 8, 8);
      plant(kEvtKindKeyfree, 9, 12, 2)->body[8] = 1;
      return 1;
    };
    evt_viewer_calls().evaluate_frame = [](int32_t frame, EvtWork* work) {
      world().evaluated.push_back(frame);
      evtMainEvaluateFrame(frame, work);
    };
    evtMainResetKeyfree();
    // The viewer's end counts the event in counter 2; the count is put back for the other tests.
    uint8_t& counter = reinterpret_cast<uint8_t*>(&datGameData().socialLink)[dat_comu::kEightCounters + 2];
    const uint8_t saved = counter;
    KwlnTask* viewer = evtEventViewerCreateTask(nullptr, ready_reader());
    ASSERT_GT(run(viewer, 60), 0);
    gEvtKeyColumnTable = 0;
    counter = saved;
    EXPECT_EQ(world().evaluated, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 8, 9, 10}));
    EXPECT_EQ(evtMainIsKeyfreeSet(), 1);
    EXPECT_EQ(evtMainGetKeyfreeStartPos(), 2);
    EXPECT_EQ(gEvtPoolBytes[kEvtPoolChild], 0);
    EXPECT_EQ(world().asserts, 0);
  }
  EXPECT_TRUE(qzpc_unknown_place_noted("the event keys' column table (gEvtKeyColumnTable)"));
}

TEST_F(ViewerTest, ACustomEventKeyHoldsTheFramesUntilItsTaskHasEnded) {
  constexpr GuestAddress kColumns = 0x1E00000;  // a planted key column table: no conditions
  std::memset(qz_g2h(kColumns), 0, kEvtKindCount * sizeof(EvtKeyColumns));
  gEvtKeyColumnTable = kColumns;
  evt_viewer_calls().load_scene_nodes = [](EvtSceneSource* source, EvtWork* work) {
    EvtPMCutRecord cut;
    std::memcpy(&cut, qz_g2h(source->cutRecord), sizeof cut);
    work->totalFrames = cut.totalFrames;
    work->startFrame = work->currentFrame = cut.startFrame;
    work->endFrame = cut.endFrame;
    work->lastFrame = -1;
    EvtChild* k = evtNodeCreateChild(evtNodeCreate(kEvtKindCustom, work), 3, work);
    std::memset(k->body, 0, sizeof k->body);
    k->body[8] = 6;  // receiving a present: it ends by itself after a few frames
    return 1;
  };
  evt_viewer_calls().evaluate_frame = [](int32_t frame, EvtWork* work) {
    world().evaluated.push_back(frame);
    evtMainEvaluateFrame(frame, work);
  };
  uint8_t& counter = reinterpret_cast<uint8_t*>(&datGameData().socialLink)[dat_comu::kEightCounters + 2];
  const uint8_t saved = counter;
  KwlnTask* viewer = evtEventViewerCreateTask(nullptr, ready_reader());
  std::vector<int32_t> heldFrames;  // the current frame on each pass while the custom event runs
  std::string taskName;
  ASSERT_GT(run(viewer, 80,
                [&](int) {
                  EvtWork* w = work(viewer);
                  if (!(w->flags & kEvtCustomRunning)) return;
                  heldFrames.push_back(w->currentFrame);
                  if (w->customTask && kwlnTaskExists(qz_guest_ptr<KwlnTask>(w->customTask)))
                    taskName = qz_guest_ptr<KwlnTask>(w->customTask)->name;
                }),
            0);
  gEvtKeyColumnTable = 0;
  counter = saved;
  EXPECT_EQ(world().evaluated, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(taskName, "CustomEvent Morau Prese");  // the kernel keeps the name's first 23 characters
  ASSERT_GE(heldFrames.size(), 3u);  // the task's frames
  EXPECT_EQ(std::count(heldFrames.begin(), heldFrames.end(), heldFrames[0]),
            static_cast<std::ptrdiff_t>(heldFrames.size()));  // the frame counter stood meanwhile
  EXPECT_EQ(gEvtPoolBytes[kEvtPoolCustom], 0);
  EXPECT_EQ(world().asserts, 0);
}

TEST_F(ViewerTest, TheEndFrameSetsTheExitBitAndTheTaskEndsOnTheNextUpdate) {
  KwlnTask* viewer = evtEventViewerCreateTask(nullptr, ready_reader());
  to_play();
  EvtWork* w = work(viewer);
  capture([&] {
    for (int i = 0; i < 20 && w->currentFrame < 10; ++i) kwlnTaskMain();
    kwlnTaskMain();  // evaluates frame 10, the end frame
  });
  EXPECT_EQ(w->currentFrame, 10);
  EXPECT_EQ(w->flags & kEvtExit, kEvtExit);
  EXPECT_EQ(world().evaluated.back(), 10);
  // The next play update goes to exit, which ends the task as no fade-out is running.
  capture([] {
    kwlnTaskMain();
    kwlnTaskMain();
  });
  EXPECT_EQ(kwlnTaskGetState(viewer), static_cast<int>(kKwlnTaskEnding));
  EXPECT_GT(run(viewer, 4), 0);
  EXPECT_EQ(evtMainIsKeyfreeSet(), 0);
  EXPECT_EQ(fld_default_calls().event.key_free_start(nullptr), -1);
}

TEST_F(ViewerTest, CreatingAViewerClearsTheKeyFreeWordsOfTheEventBefore) {
  gEvtKeyfreeFlag = 1;
  gEvtKeyfreeStartPos = 7;
  KwlnTask* viewer = evtEventViewerCreateTask(nullptr, ready_reader());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(evtMainIsKeyfreeSet(), 0);
  EXPECT_EQ(evtMainGetKeyfreeStartPos(), 0);
  gEvtKeyfreeFlag = 1;
  gEvtKeyfreeStartPos = 7;
  evtMainResetKeyfree();
  EXPECT_EQ(evtMainIsKeyfreeSet(), 0);
  EXPECT_EQ(evtMainGetKeyfreeStartPos(), 0);
}

TEST_F(ViewerTest, InPlayModeTheViewersPadKeysDoNothing) {
  struct Case {
    const char* name;
    uint16_t pressed, held;
  } cases[] = {{"R2", 0x2, 0}, {"start", 0x800, 0}, {"square", 0x80, 0}, {"L3", 0x200, 0},
               {"L2", 0x1, 0}, {"L1 + R1", 0, 0xC}, {"select", 0x100, 0}};
  KwlnTask* viewer = evtEventViewerCreateTask(nullptr, ready_reader());
  to_play();
  EvtWork* w = work(viewer);
  for (const Case& c : cases) {
    const int32_t before = w->currentFrame;
    press(c.pressed, c.held);
    capture([] { kwlnTaskMain(); });
    press(0);
    EXPECT_EQ(w->currentFrame, before + 1) << c.name;
    EXPECT_EQ(w->flags, kEvtPlayMode) << c.name;
    EXPECT_EQ(w->memoryDisplay, 0) << c.name;
    EXPECT_EQ(gEvtMemoryDisplay, 0) << c.name;
    EXPECT_EQ(kwlnTaskGetTaskByName("metrics draw"), nullptr) << c.name;
    EXPECT_EQ(kwlnTaskGetTaskByName("kill metrics"), nullptr) << c.name;
  }
}

TEST_F(ViewerTest, WithTheDebugSwitchOnL1AndR1EndTheEventInPlayMode) {
  KwlnTask* viewer = evtEventViewerCreateTask(nullptr, ready_reader());
  to_play();
  EvtWork* w = work(viewer);
  struct Restore {
    ~Restore() { gEvtDebugSwitch = 0; }
  } restore;
  gEvtDebugSwitch = 1;
  press(0, 0xC);
  capture([] { kwlnTaskMain(); });
  press(0);
  EXPECT_EQ(w->flags & kEvtExit, kEvtExit);
}

TEST_F(ViewerTest, StartSkipsEvent80_1FromFrame31Only) {
  pm_scene::Cut cut;
  cut.end = 100;
  cut.total = 101;
  pm_scene::disc_files().clear();
  const char* const paths[3] = {"event/E080/E080_001.PM1", "event/E080/E080_001.PM2", "event/E080/E080_001.PM3"};
  pm_scene::disc_files()[paths[0]] = pm_scene::file(1, {});
  pm_scene::disc_files()[paths[1]] = file2(cut);
  pm_scene::disc_files()[paths[2]] = pm_scene::file(3, {});
  KwlnTask* reader = evtPMFileReaderCreateTask(80, 1, 0, 0);
  capture([&] {
    for (int i = 0; i < 12 && !evtPMFileReaderIsReady(reader); ++i) kwlnTaskMain();
  });
  KwlnTask* viewer = evtEventViewerCreateTask(nullptr, reader);
  to_play();
  EvtWork* w = work(viewer);
  capture([&] {
    for (int i = 0; i < 40 && w->currentFrame < 30; ++i) kwlnTaskMain();
  });
  ASSERT_EQ(w->currentFrame, 30);
  press(0x800);
  capture([] { kwlnTaskMain(); });
  EXPECT_EQ(w->flags & kEvtExit, 0u);  // frame 30: nothing
  EXPECT_EQ(w->currentFrame, 31);
  capture([] { kwlnTaskMain(); });  // frame 31 with start: the event is skipped
  press(0);
  EXPECT_EQ(w->flags & kEvtExit, kEvtExit);
  EXPECT_EQ(w->currentFrame, 31);
  capture([] {
    kwlnTaskMain();
    kwlnTaskMain();
  });
  EXPECT_EQ(kwlnTaskGetState(viewer), static_cast<int>(kKwlnTaskEnding));
}

TEST_F(ViewerTest, AReaderWithoutItsFilesEndsTheViewerWithAClearLine) {
  struct Case {
    const char* name;
    int drop;          // the file the disc does not have, -1 none
    bool noReader;
    const char* line;  // on standard error
    bool loaded;       // the node tree was built
  } cases[] = {
      {"file 1 missing", 0, false, "event E123_045 is not played: scene file 1 could not be read", false},
      {"file 2 missing", 1, false, "event E123_045: scene file 2 could not be read; played without it", true},
      {"no reader", -1, true, "is not played: no scene file reader was given", false},
  };
  for (const Case& c : cases) {
    plant_files();
    world().calls.clear();
    world().asserts = 0;
    err_.clear();
    if (c.drop >= 0) pm_scene::disc_files().erase(kPaths[c.drop]);
    KwlnTask* reader = c.noReader ? nullptr : ready_reader();
    KwlnTask* viewer = evtEventViewerCreateTask(nullptr, reader);
    ASSERT_NE(viewer, nullptr) << c.name;
    EXPECT_GT(run(viewer, 30), 0) << c.name;
    EXPECT_NE(err_.find(c.line), std::string::npos) << c.name << ": " << err_;
    EXPECT_EQ(world().calls.size() > 0 && world().calls[0] == "load nodes", c.loaded) << c.name;
    EXPECT_EQ(world().asserts, c.noReader ? 1 : 0) << c.name;
    EXPECT_EQ(gEvtPoolBytes[kEvtPoolWork], 0) << c.name;
    EXPECT_EQ(datGetFlag(kEvtFlagEventRunning), 0) << c.name;
    EXPECT_EQ(evtMainIsKeyfreeSet(), 0) << c.name;
  }
}

}  // namespace

namespace {

// ---- Waits, seeks, the battle after the event and the stand-alone viewer's controls ----

TEST_F(ViewerTest, ASeekMovesTheFrameWhileAWaitHoldsItAndTheNewFrameIsEvaluated) {
  KwlnTask* viewer = evtEventViewerCreateTask(nullptr, ready_reader());
  to_play();
  EvtWork* w = work(viewer);
  KwlnTask* movie = make("movie", 20);
  w->movieTask = qz_h2g(movie);
  w->flags |= kEvtMovieWait;
  w->seekFrame = 7;
  w->seekPending = 1;
  capture([] { kwlnTaskMain(); });
  EXPECT_EQ(w->currentFrame, 7);
  EXPECT_EQ(w->seekPending, 0);
  EXPECT_EQ(w->stopped, 1);
  capture([] {
    kwlnTaskMain();
    kwlnTaskMain();
  });
  EXPECT_EQ(w->currentFrame, 7);
  EXPECT_EQ(world().evaluated.back(), 7);
  EXPECT_EQ(std::count(world().evaluated.begin(), world().evaluated.end(), 7), 1);
  kwlnTaskDestroy(movie);
  capture([&] {
    for (int i = 0; i < 6 && kwlnTaskExists(movie); ++i) kwlnTaskMain();
    kwlnTaskMain();
  });
  EXPECT_EQ(w->stopped, 0);
  EXPECT_EQ(w->movieTask, 0u);
  EXPECT_GT(w->currentFrame, 7);
}

TEST_F(ViewerTest, AnEventFollowedByABattleCreatesTheEncounterFadeAtItsEnd) {
  pm_scene::Cut cut;
  cut.end = 2;
  cut.total = 4;
  cut.flags = kEvtBattleAfter;
  pm_scene::disc_files()[kPaths[1]] = file2(cut);
  KwlnTask* viewer = evtEventViewerCreateTask(nullptr, ready_reader());
  to_play();
  EXPECT_EQ(kwlnTaskGetTaskByName("battle_encount_fade"), nullptr);
  EXPECT_GT(run(viewer, 10), 0);
  EXPECT_NE(kwlnTaskGetTaskByName("battle_encount_fade"), nullptr);
  EXPECT_EQ(world().evaluated, (std::vector<int32_t>{0, 1, 2}));
}

TEST_F(ViewerTest, TheReadersVariantRestartsTheEventWithItsDefaultNpcsOnlyInsideTheSequenceTable) {
  struct Case {
    int32_t variant;
    int32_t npcs;
  } cases[] = {{1, 3}, {2, 0}, {-1, 0}};
  // A sequence table of two entries; entry 1 names the default NPCs 11, 22 and 33.
  std::vector<uint8_t> sequence(16 + 2 * 140, 0);
  sequence[2] = 2;
  for (int k = 0; k < 3; ++k) sequence[16 + 140 + 10 + 4 * k] = static_cast<uint8_t>(11 * (k + 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    pm_scene::disc_files()[kPaths[0]] = pm_scene::file(1, {{27, 0, 1, sequence}});
    KwlnTask* reader = evtPMFileReaderCreateTask(kMajor, kMinor, c.variant, 0);
    capture([&] {
      for (int i = 0; i < 12 && !evtPMFileReaderIsReady(reader); ++i) kwlnTaskMain();
    });
    world().evaluated.clear();
    KwlnTask* viewer = evtEventViewerCreateTask(nullptr, reader);
    to_play();
    const EvtWork* w = work(viewer);
    EXPECT_EQ(w->sequenceIndex, c.variant);
    EXPECT_EQ(w->npcCount, c.npcs);
    if (c.npcs == 3) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(w->npcs[k].modelType, 5);
        EXPECT_EQ(w->npcs[k].modelId, 11 * (k + 1));
      }
      EXPECT_EQ(w->flags & kEvtNpcLoad, 0u);  // the NPC load ran and resumed play
    }
    EXPECT_EQ(world().evaluated.front(), 0);
    kwlnTaskDestroyWithHierarchy(viewer);
    capture([] {
      for (int i = 0; i < 3; ++i) kwlnTaskMain();
    });
  }
}

TEST_F(ViewerTest, OutsidePlayModeTheEndFrameTogglesThePauseInsteadOfEnding) {
  KwlnTask* viewer = evtEventViewerCreateTask(nullptr, ready_reader());
  to_play();
  EvtWork* w = work(viewer);
  w->flags &= ~kEvtPlayMode;
  w->currentFrame = w->endFrame;
  capture([] { kwlnTaskMain(); });
  EXPECT_EQ(w->flags & (kEvtPaused | kEvtExit), kEvtPaused);
  EXPECT_EQ(w->currentFrame, w->endFrame);
  capture([] { kwlnTaskMain(); });
  EXPECT_EQ(w->stopped, 1);
  EXPECT_EQ(w->currentFrame, w->endFrame);
  w->flags |= kEvtPlayMode;  // released as in play
}

TEST_F(ViewerTest, PausedFramesStepByThePad) {
  struct Case {
    const char* name;
    uint16_t repeat, held, pressed;
    int32_t current;
    int32_t seek;  // -1 none
  } cases[] = {
      {"right", 0x2000, 0, 0, 50, 51},          {"left", 0x8000, 0, 0, 50, 49},
      {"left at 0", 0x8000, 0, 0, 0, -1},       {"right at the last frame", 0x2000, 0, 0, 99, -1},
      {"L1", 0x4, 0, 0, 50, 40},                {"R1", 0x8, 0, 0, 95, 99},
      {"R1 with right", 0x8, 0x2000, 0, 50, 99}, {"L1 with left", 0x4, 0x8000, 0, 50, 0},
      {"R1 with right at 0", 0x8, 0x2000, 0, 0, -1},
      {"select", 0, 0, 0x100, 50, 10},          {"select at the start", 0, 0, 0x100, 10, -1},
      {"R2: next camera key", 0x2, 0, 0, 50, 70}, {"L2: previous camera key", 0x1, 0, 0, 50, 20},
      {"R2 past the last camera key", 0x2, 0, 0, 80, -1},
  };
  auto* w = static_cast<EvtWork*>(evtAllocPooled(kEvtWorkBytes, kEvtPoolWork));
  ASSERT_NE(w, nullptr);
  w->self = qz_h2g(w);
  w->totalFrames = 100;
  w->startFrame = 10;
  EvtNode* camera = evtNodeCreate(kEvtKindCamera, w);
  evtNodeCreateChild(camera, 20, w);
  evtNodeCreateChild(camera, 70, w);
  evtNodeCreate(kEvtKindMessage, w);  // a message track without choices
  for (const Case& c : cases) {
    world().calls.clear();
    w->currentFrame = c.current;
    w->seekPending = 0;
    w->seekFrame = -5;
    w->flags = kEvtPaused | kEvtMessageWait | kEvtAssistWait;
    for (GuestAddress a : {kwln::kPads, kwln::kWorkPads}) {
      HPadRecord* p = qz_guest_ptr<HPadRecord>(a);
      p->repeat = c.repeat;
      p->held = c.held;
      p->pressed = c.pressed;
    }
    evtSetCutFlag(0, 1);  // a choice answered before the seek, which no key of the track asks
    testing::internal::CaptureStdout();
    FUN_00362390(w);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w->seekPending, c.seek >= 0 ? 1 : 0) << c.name;
    EXPECT_EQ(w->seekFrame, c.seek >= 0 ? c.seek : -5) << c.name;
    EXPECT_EQ(evtGetCutFlag(0), c.seek >= 0 ? -1 : 1) << c.name;
    // Select back to the start also ends the message and assist waits.
    const uint32_t waits = std::string(c.name) == "select" ? 0u : kEvtMessageWait | kEvtAssistWait;
    EXPECT_EQ(w->flags & (kEvtMessageWait | kEvtAssistWait), waits) << c.name;
  }
  press(0);
}

}  // namespace

namespace {

TEST_F(ViewerTest, ASeekResetsTheCutFlagsOfTheChoicesNotYetAsked) {
  auto* w = static_cast<EvtWork*>(evtAllocPooled(kEvtWorkBytes, kEvtPoolWork));
  ASSERT_NE(w, nullptr);
  w->self = qz_h2g(w);
  EvtNode* message = evtNodeCreate(kEvtKindMessage, w);
  // Keys: a choice of branch position 2 at frame 50, one of position 4 at 150, one of position 5
  // at 60 that never shows (reference slot 6).
  const struct {
    int frame, branch, slot;
  } keys[] = {{50, 2, 0}, {150, 4, 0}, {60, 5, 6}};
  for (const auto& k : keys) {
    EvtChild* key = evtNodeCreateChild(message, k.frame, w);
    const uint16_t value = static_cast<uint16_t>(k.branch << 12 | 7);
    std::memcpy(key->body + 8, &value, 2);
    key->body[13] = static_cast<uint8_t>(k.slot);
  }
  for (int i = 0; i < kEvtCutFlagCount; ++i) evtSetCutFlag(i, i == 6 ? -1 : 0);
  testing::internal::CaptureStdout();
  FUN_0038c830(w, 100);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(evtGetCutFlag(1), 0);   // asked at frame 50
  EXPECT_EQ(evtGetCutFlag(3), -1);  // its choice comes at 150
  EXPECT_EQ(evtGetCutFlag(4), -1);  // a key that never shows does not count
  EXPECT_EQ(evtGetCutFlag(0), -1);
  EXPECT_EQ(out.find("initial cutflag[6]"), std::string::npos);  // already unset
  EXPECT_NE(out.find("initial cutflag[3] \n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(ViewerTest, AViewerWhoseWorkCouldNotBeTakenEndsAtItsFirstUpdate) {
  KwlnTask* reader = ready_reader();
  engine_standin::state().fail = true;
  KwlnTask* viewer = evtEventViewerCreateTask(nullptr, reader);
  engine_standin::state().fail = false;
  ASSERT_NE(viewer, nullptr);  // the task lives in the game heap, the work in the engine's memory
  EXPECT_EQ(kwlnTaskGetWorkData(viewer), nullptr);
  EXPECT_EQ(world().asserts, 1);
  EXPECT_GT(run(viewer, 5), 0);
  EXPECT_TRUE(world().calls.empty());
  EXPECT_EQ(datGetFlag(kEvtFlagEventRunning), 0);
}

}  // namespace
