// The town map's process through the kernel's task pass: the Map sequence's hooks, the loading of
// the script and the archive, the scene, camera and music, the children and the fade-in, a
// choice and the place's procedure, quitting and staying, automatic choices and the script
// commands bound to the command table.
#include "lmap_fixture.h"

#include "Calendar/calendar.h"
#include "Kernel/admini.h"

namespace lmap_test {
namespace {

using Calls = std::vector<std::string>;

// Command 119 takes place 3 and passes it on as byte 0 of the block, with the other four bytes
// zero. The call list is compared whole, so the channel has to stop before the sequence is asked
// for.
TEST_F(LmapTest, CallLmapStopsChannelFourAndAsksForTheMapSequenceWithAFiveByteBlock) {
  bind_commands();
  EXPECT_EQ(command(119, {3}), 1);
  EXPECT_EQ(outside().calls, (Calls{"stop channel 4", "seq 4 size 5 mark 0"}));
  EXPECT_EQ(outside().seq_block, (std::vector<uint8_t>{3, 0, 0, 0, 0}));
}

TEST_F(LmapTest, TheCallHookStartsATopLevelProcessAtTheStartingPlace) {
  // Place 4 sits in byte 0. The 9s in the other bytes would show up in the checks below if the
  // hook took the place from anywhere else.
  const uint8_t block[5] = {4, 9, 9, 9, 9};
  // A stale value in the slot must be overwritten by the new process's address.
  qz_guest_write32(kLmapProcTaskSlot, 0x1234);
  W_Misc_SeqCallMap(0, const_cast<uint8_t*>(block));
  KwlnTask* t = proc();
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, kLmapProcTaskName);
  EXPECT_EQ(t->priority, 4207u);
  EXPECT_EQ(t->parent, 0u);
  EXPECT_EQ(work()->state, lmap_state::kStart);
  EXPECT_EQ(work()->currentPlace, 4);
  EXPECT_EQ(W_Misc_SeqCheckMap(), 0);
}

TEST_F(LmapTest, TheExitHookWaitsInEveryStateButDoneThenDestroysTheProcess) {
  const uint8_t block[5] = {0, 0, 0, 0, 0};
  W_Misc_SeqCallMap(0, const_cast<uint8_t*>(block));
  KwlnTask* t = proc();
  // The loop writes each state below kDone by hand and asks the hook directly, with no pass in
  // between. A result of -1 means "wait", and neither the state nor the task in the slot may
  // change while waiting.
  for (uint32_t s = 0; s < lmap_state::kDone; ++s) {
    work()->state = s;
    EXPECT_EQ(W_Misc_SeqExitMap(), -1) << "state " << s;
    EXPECT_EQ(work()->state, s);
    EXPECT_EQ(proc(), t);
  }
  work()->state = lmap_state::kDone;
  EXPECT_EQ(W_Misc_SeqExitMap(), 0);
  // The slot is emptied inside the hook call itself, while the task goes later. That is why a few
  // passes run before the task's existence is checked.
  EXPECT_EQ(qz_guest_read32(kLmapProcTaskSlot), 0u);
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(kwlnTaskExists(t), 0);
  // An empty slot: nothing to wait for, and the sequence has ended.
  EXPECT_EQ(W_Misc_SeqExitMap(), 0);
  EXPECT_EQ(W_Misc_SeqCheckMap(), 1);
}

TEST_F(LmapTest, WithoutWorkNoProcessStartsAndTheSequenceEndsAtOnce) {
  // The allocation failure covers just the hook call and is lifted before the checks. An empty
  // slot then reads as an ended sequence (check gives 1) with nothing to wait for (exit gives 0).
  engine_standin::state().fail = true;
  const uint8_t block[5] = {2, 0, 0, 0, 0};
  W_Misc_SeqCallMap(0, const_cast<uint8_t*>(block));
  engine_standin::state().fail = false;
  EXPECT_EQ(qz_guest_read32(kLmapProcTaskSlot), 0u);
  EXPECT_EQ(W_Misc_SeqCheckMap(), 1);
  EXPECT_EQ(W_Misc_SeqExitMap(), 0);
  // A call without a block starts nothing either.
  W_Misc_SeqCallMap(0, nullptr);
  EXPECT_EQ(qz_guest_read32(kLmapProcTaskSlot), 0u);
}

TEST_F(LmapTest, LoadingTakesTheScriptThenTheArchiveAndRunsProcedureZeroFromItsOwnCopy) {
  // Both files are held back so that each wait can be seen as a frame of its own. The frames' call
  // lists are compared whole, so an empty list also proves that a waiting state does not repeat
  // its request.
  outside().loaded[kLmapScriptFile] = false;
  outside().loaded[kLmapArchiveFile] = false;
  const uint8_t block[5] = {1, 0, 0, 0, 0};
  W_Misc_SeqCallMap(0, const_cast<uint8_t*>(block));
  EXPECT_EQ(frame(), (Calls{"request field/script/lmap.bf 0"}));
  ASSERT_NE(cmd(), nullptr);
  // The command block exists from the first frame, and its eleven bytes start at zero before a
  // script command can write to them.
  for (uint8_t b : std::vector<uint8_t>(reinterpret_cast<uint8_t*>(cmd()), reinterpret_cast<uint8_t*>(cmd()) + 11))
    EXPECT_EQ(b, 0);
  EXPECT_EQ(frame(), Calls{});  // waits for the script file
  outside().loaded[kLmapScriptFile] = true;
  EXPECT_EQ(frame(), (Calls{"request lmap/lmap_dat 1"}));
  EXPECT_EQ(frame(), Calls{});  // waits for the archive
  outside().loaded[kLmapArchiveFile] = true;
  EXPECT_EQ(frame(), (Calls{"script 0 priority 10"}));
  // The script file's request is given back in the same frame that starts procedure 0. The script
  // therefore has to run from the work's copy, which the next checks show to hold the same bytes
  // at another address.
  EXPECT_EQ(outside().destroyed, (std::vector<std::string>{kLmapScriptFile}));
  EXPECT_EQ(outside().script_images.back(), script_bytes());
  EXPECT_EQ(work()->scriptSize, script_bytes().size());
  EXPECT_NE(work()->scriptCopy, qz_guest_ptr<HCdvdRequest>(outside().requests[kLmapScriptFile])->data);
  EXPECT_EQ(std::memcmp(qz_g2h(work()->scriptCopy), script_bytes().data(), script_bytes().size()), 0);
  EXPECT_EQ(work()->state, lmap_state::kPlaces);
  // The scene waits for procedure 0 to end.
  EXPECT_EQ(frame(), Calls{});
  end_script();  // gone once its destroy delay has run
  run_to(lmap_state::kScene);
  // With the scene held back, the request goes out once and the next frame stays silent. The
  // process moves on to the camera after the scene reports ready.
  outside().scene_ready = false;
  EXPECT_EQ(frame(), (Calls{"scene 1 1", "alt minor 107"}));
  EXPECT_EQ(frame(), Calls{});
  outside().scene_ready = true;
  frame();
  EXPECT_EQ(work()->state, lmap_state::kCamera);
}

TEST_F(LmapTest, TheSceneCameraAndTheChildrenComeBeforeTheFadeIn) {
  // Places 0, 2 and 4 are available, so the menu lists three entries. The starting place 2 is the
  // second of them, which puts the cursor at index 1: the cursor counts listed entries, not place
  // ids.
  visit(2, {1, 0, 1, 0, 1, 0});
  run_to(lmap_state::kCamera);
  const Calls camera = frame();
  ASSERT_GE(camera.size(), 3u);
  // Just the first three calls are compared, because the same frame also makes the child tasks and
  // may record more after them.
  EXPECT_EQ(Calls(camera.begin(), camera.begin() + 3), (Calls{"camera frame 7 mode 0", "fov 33.500000", "bgm 25"}));
  EXPECT_EQ(work()->state, lmap_state::kReady);
  KwlnTask* model = task_at(work()->modelTask);
  KwlnTask* menuTask = task_at(work()->menuTask);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(menuTask, nullptr);
  EXPECT_STREQ(model->name, kLmapModelTaskName);
  EXPECT_EQ(model->priority, 2097u);
  EXPECT_EQ(model->parent, qz_h2g(proc()));
  EXPECT_STREQ(menuTask->name, kLmapMenuTaskName);
  EXPECT_EQ(menuTask->parent, qz_h2g(proc()));
  EXPECT_EQ(menuTask->priority, 4208u);  // one above its parent's
  EXPECT_EQ(menu()->placeCount, 3);
  EXPECT_EQ(menu()->cursor, 1);
  EXPECT_EQ(models()->currentPlace, 2);

  // The fade-in waits for the models and for the menu's sprites.
  outside().set_ready = false;
  for (int i = 0; i < 5; ++i) {
    const Calls c = frame();
    EXPECT_EQ(std::count(c.begin(), c.end(), "fade in"), 0);
  }
  // The process names the hovered place to the model task even while it is still waiting for the
  // sprites.
  EXPECT_EQ(models()->hoveredPlace, 2);
  // The archive request is held for as long as the wait lasts. Once the process reaches the
  // fade-in, the work's handle is zero and the archive is the last file given back.
  EXPECT_EQ(work()->archiveRequest, outside().requests[kLmapArchiveFile]);
  outside().set_ready = true;
  // Holding the fade keeps the process in kFadeIn, so the menu can be seen inactive there. It
  // becomes active in the frame that finds the fade done.
  outside().fade_done = false;
  run_to(lmap_state::kFadeIn);
  EXPECT_EQ(work()->archiveRequest, 0u);
  EXPECT_EQ(outside().destroyed.back(), kLmapArchiveFile);
  EXPECT_EQ(menu()->active, 0);
  frame();
  EXPECT_EQ(work()->state, lmap_state::kFadeIn);
  outside().fade_done = true;
  frame();
  EXPECT_EQ(work()->state, lmap_state::kChoose);
  EXPECT_EQ(menu()->active, 1);
}

// A process ended before its models are ready (its hierarchy destroyed, as a teardown of every
// task does) gives back every file request it made, each once: the script's at once, the archive
// through the models' release, since models made from it may still read it. The request list is
// back where it began.
TEST_F(LmapTest, AProcessEndedBeforeItsModelsAreReadyGivesBackEveryFileRequest) {
  // Each row names the state to stop in and which files have loaded by then. An unloaded file is
  // what holds the process in the first two rows, a running script in the third and a slow model
  // in the fourth.
  struct Case {
    const char* name;
    uint32_t state;
    bool script_loaded, archive_loaded;
  } cases[] = {{"waiting for the script file", lmap_state::kScriptFile, false, false},
               {"waiting for the archive", lmap_state::kArchive, true, false},
               {"running procedure 0", lmap_state::kPlaces, true, true},
               {"waiting for the models", lmap_state::kReady, true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    outside() = Outside{};
    outside().loaded[kLmapScriptFile] = k.script_loaded;
    outside().loaded[kLmapArchiveFile] = k.archive_loaded;
    if (k.state == lmap_state::kReady) {
      // Model 3 never reports ready, so the loading poll cannot finish and the process stays in
      // kReady.
      outside().slow_model = 3;
      visit(0);
    } else {
      const uint8_t block[5] = {0, 0, 0, 0, 0};
      W_Misc_SeqCallMap(0, const_cast<uint8_t*>(block));
    }
    run_to(k.state);
    // Three more frames show that the process is really parked in this state and was not just
    // passing through it.
    for (int i = 0; i < 3; ++i) frame();
    ASSERT_EQ(work()->state, k.state);
    ASSERT_FALSE(outside().requests.empty());
    kwlnTaskDestroyWithHierarchy(proc());
    // Procedure 0 may still be running when the process is destroyed, so the script is ended
    // separately before the passes that complete the destruction.
    if (outside().script) end_script();
    for (int i = 0; i < 4; ++i) pass();
    std::vector<std::string> released;
    // The archive's release is recorded with a suffix, the script's without one. Cutting it off
    // lets both be matched by path; when the suffix is absent, find gives npos and the whole
    // string is kept.
    for (const std::string& d : outside().destroyed) released.push_back(d.substr(0, d.find(" once unread")));
    for (const auto& [path, request] : outside().requests)
      EXPECT_EQ(std::count(released.begin(), released.end(), path), 1) << path << " given back once";
    // One release per requested path together with equal totals rules out a release of something
    // that was not requested.
    EXPECT_EQ(released.size(), outside().requests.size()) << "the request list is back where it began";
    // The first case ends before the archive is asked for, so this check applies just to the later
    // ones.
    if (outside().requests.count(kLmapArchiveFile)) {
      EXPECT_EQ(std::count(outside().destroyed.begin(), outside().destroyed.end(),
                           std::string(kLmapArchiveFile) + " once unread"),
                1)
          << "the archive goes once no model made from it reads it";
    }
  }
}

struct MusicCase {
  int month, day;
  const char* music;  // null: no music request
};

TEST_F(LmapTest, TheMusicFollowsTheDate) {
  // The rows sit on both sides of the changes: 12/31 gives 25 and 1/1 gives 80, while 3/3 gives 25
  // and 3/6 makes no request.
  const MusicCase cases[] = {{3, 10, nullptr}, {2, 20, "bgm 80"}, {3, 3, "bgm 25"}, {5, 4, "bgm 25"},
                             {12, 31, "bgm 25"}, {1, 1, "bgm 80"}, {3, 6, nullptr}};
  for (const MusicCase& m : cases) {
    // The date has to be set before the visit reaches the camera step, since that is the frame
    // whose music request is examined.
    datSetDaysSinceApr5(clndGetDaysSinceStartFromDate(m.month, m.day));
    visit(0);
    run_to(lmap_state::kCamera);
    const Calls c = frame();
    int bgm = 0;
    // A prefix match adds 1 for each music request, whatever its number. A second request in the
    // frame would thus fail the count even if the right one were also there.
    for (const std::string& s : c) bgm += s.rfind("bgm", 0) == 0;
    if (m.music) {
      EXPECT_EQ(bgm, 1) << m.month << "/" << m.day;
      EXPECT_NE(std::find(c.begin(), c.end(), m.music), c.end()) << m.month << "/" << m.day;
    } else {
      EXPECT_EQ(bgm, 0) << m.month << "/" << m.day;
    }
    // The process is destroyed and given passes to disappear, so that the next date starts with a
    // fresh visit.
    kwlnTaskDestroyWithHierarchy(proc());
    for (int i = 0; i < 4; ++i) pass();
  }
}

TEST_F(LmapTest, AChoiceRunsThePlacesProcedureAndAQuitEndsTheVisit) {
  at_menu_input(1);
  EXPECT_EQ(menu()->cursor, 1);
  pad().repeat = 0x4000;  // down to place 2
  frame();
  pad().repeat = 0x40;  // Cross
  frame();
  pad().repeat = 0;
  EXPECT_EQ(models()->hoveredPlace, 2);
  // The process sees the choice on its next update.
  frame();
  EXPECT_EQ(work()->state, lmap_state::kRunPlace);
  // Procedure 0 is the opening one, so a place runs the procedure one above its id: place 2 runs
  // procedure 3.
  EXPECT_EQ(outside().procedures.back(), 3);
  EXPECT_EQ(models()->state, 3);  // the travel display
  // The current place stays 1 while the procedure runs and becomes 2 after it has ended.
  EXPECT_EQ(models()->currentPlace, 1);
  EXPECT_EQ(models()->destination, 2);
  EXPECT_EQ(lmap_model_index(), 1);
  // The procedure travels and asks to quit.
  EXPECT_EQ(command(188, {2}), 1);
  KwlnTask* travel = task_at(qz_guest_read32(kLmapMoveTaskSlot));
  ASSERT_NE(travel, nullptr);
  EXPECT_EQ(command(190), 1);
  run_to(lmap_state::kPlaceWait);
  frame();
  EXPECT_EQ(work()->state, lmap_state::kPlaceWait);
  KwlnTask* menuTask = task_at(work()->menuTask);
  KwlnTask* model = task_at(work()->modelTask);
  end_script();
  run_to(lmap_state::kLeaving);
  EXPECT_EQ(work()->currentPlace, 2);
  // The travel task has no parent, so it is outside the process's hierarchy and is checked beside
  // the two children.
  for (KwlnTask* t : {menuTask, model, travel}) EXPECT_EQ(kwlnTaskGetState(t), 3);
  frame();
  EXPECT_EQ(work()->state, lmap_state::kDone);
  // The address is read while the work still exists; after the exit hook the process and its work
  // go away.
  const GuestAddress copy = work()->scriptCopy;
  EXPECT_EQ(W_Misc_SeqExitMap(), 0);
  Calls after;
  for (int i = 0; i < 4; ++i)
    for (const std::string& s : frame()) after.push_back(s);
  EXPECT_EQ(std::count(after.begin(), after.end(), "scene destroy"), 1);
  EXPECT_EQ(qz_guest_read32(kLmapScrCmdStateWord), 0u);
  const auto& freed = engine_standin::state().freed;
  EXPECT_NE(std::find(freed.begin(), freed.end(), copy), freed.end());
  EXPECT_EQ(W_Misc_SeqCheckMap(), 1);
}

TEST_F(LmapTest, AProcedureEndingWithoutAQuitFreezesTheMenuAndTheProcessWaitsOn) {
  at_menu_input(0);
  // Cross chooses place 0, which runs procedure 1. No quit is requested, so the process returns to
  // kChoose instead of leaving.
  pad().repeat = 0x40;
  frame();
  pad().repeat = 0;
  run_to(lmap_state::kPlaceWait);
  end_script();
  run_to(lmap_state::kChoose);
  EXPECT_EQ(menu()->state, lmap_menu::kFrozen);
  EXPECT_EQ(models()->state, 1);  // polls its models again, and stands at the place
  frame();
  EXPECT_EQ(models()->state, 2);
  // Cross is held for ten frames against the frozen menu. The procedure list staying at 0 and 1
  // shows that no second choice got through.
  pad().repeat = 0x40;
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(work()->state, lmap_state::kChoose);
  EXPECT_EQ(outside().procedures, (std::vector<int>{0, 1}));
}

TEST_F(LmapTest, AnAutomaticChoiceOfAnAvailablePlaceIsMadeAsTheFadeInEnds) {
  // Places 0, 2 and 4 are listed, so the requested place 4 is the third entry and the cursor lands
  // on 2. Its procedure is 4 + 1 = 5.
  visit(0, {1, 0, 1, 0, 1, 0});
  EXPECT_EQ(command(206, {4}), 1);
  EXPECT_EQ(cmd()->autoRequest, 1);
  EXPECT_EQ(cmd()->autoPlace, 4);
  outside().fade_done = false;
  run_to(lmap_state::kFadeIn);
  outside().fade_done = true;
  frame();
  EXPECT_EQ(menu()->state, lmap_menu::kChosen);
  EXPECT_EQ(menu()->cursor, 2);
  EXPECT_EQ(cmd()->autoChosen, 1);
  frame();
  EXPECT_EQ(outside().procedures.back(), 5);
}

TEST_F(LmapTest, AnAutomaticChoiceOfAnUnavailablePlaceIsNotMadeAndInputStaysIgnored) {
  visit(0, {1, 0, 1, 0, 1, 0});
  // Place 3 is not in the list, so nothing is chosen. Cross then has no effect either, and the
  // menu stays in its input state.
  command(206, {3});
  to_menu_input();
  EXPECT_EQ(cmd()->autoChosen, 0);
  pad().repeat = 0x40;
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(menu()->state, lmap_menu::kInput);
  EXPECT_EQ(work()->state, lmap_state::kChoose);
}

TEST_F(LmapTest, TheCommandsWriteTheBlockAndTheQuitFlagOutlivesAVisit) {
  visit(0);
  // The six arguments are stored as given: the 2 is kept and not reduced to 1.
  EXPECT_EQ(command(189, {1, 0, 2, 1, 0, 1}), 1);
  EXPECT_EQ(std::vector<uint8_t>(cmd()->available, cmd()->available + 6), (std::vector<uint8_t>{1, 0, 2, 1, 0, 1}));
  // The wait holds while nothing has arrived (byte 8 is 0 from the start).
  EXPECT_EQ(command(191), 0);
  // The arrival byte is set by hand here, standing for a finished travel, and the wait command
  // then lets the script go on.
  cmd()->moveDone = 1;
  EXPECT_EQ(command(191), 1);
  // A travel: the destination is kept, byte 8 cleared and the top-level task kept in the slot.
  EXPECT_EQ(command(188, {5}), 1);
  EXPECT_EQ(cmd()->destination, 5);
  EXPECT_EQ(cmd()->moveDone, 0);
  KwlnTask* travel = task_at(qz_guest_read32(kLmapMoveTaskSlot));
  ASSERT_NE(travel, nullptr);
  EXPECT_STREQ(travel->name, kLmapMoveTaskName);
  EXPECT_EQ(travel->parent, 0u);
  EXPECT_EQ(travel->priority, 2097u);
  EXPECT_EQ(command(190), 1);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(kLmapQuitRequest), 1);
  kwlnTaskDestroyWithHierarchy(proc());
  // The travel task is top-level, so destroying the process does not take it along.
  kwlnTaskDestroyWithHierarchy(travel);
  for (int i = 0; i < 4; ++i) pass();
  // A new visit starts with the flag still set; procedure 0's declaration clears it.
  const uint8_t block[5] = {0, 0, 0, 0, 0};
  W_Misc_SeqCallMap(0, const_cast<uint8_t*>(block));
  run_to(lmap_state::kPlaces);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(kLmapQuitRequest), 1);
  command(189, {1, 1, 1, 1, 1, 1});
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(kLmapQuitRequest), 0);
}

TEST_F(LmapTest, CommandsOutsideAVisitTouchNoBlock) {
  bind_commands();
  EXPECT_EQ(command(189, {1, 1, 1, 1, 1, 1}), 1);
  EXPECT_EQ(command(206, {2}), 1);
  // With no block there is no travel to wait for, so the wait returns 1 and a script cannot hang
  // on it.
  EXPECT_EQ(command(191), 1);
  EXPECT_EQ(qz_guest_read32(kLmapScrCmdStateWord), 0u);
}

}  // namespace
}  // namespace lmap_test

namespace lmap_test {
namespace {

// The command table has 8 bytes per entry, so command 119's function is at 0x7B92B0 + 952 =
// 0x7B9668. The three sequence hooks are consecutive 4-byte words.
TEST_F(LmapTest, TheMapRowOfTheSequenceTableAndTheCommandSlotsAreTheTownMapsFunctions) {
  const struct {
    GuestAddress slot;
    const void* fn;
  } rows[] = {
      {0x68F050, reinterpret_cast<const void*>(&W_Misc_SeqCallMap)},
      {0x68F054, reinterpret_cast<const void*>(&W_Misc_SeqExitMap)},
      {0x68F058, reinterpret_cast<const void*>(&W_Misc_SeqCheckMap)},
      {0x7B92B0 + 8 * 119, reinterpret_cast<const void*>(&W_Misc_ScrCmd_CALL_LMAP)},
      {0x7B92B0 + 8 * 188, reinterpret_cast<const void*>(&W_Misc_ScrCmd_LMAP_START_MODEL_MOVE)},
      {0x7B92B0 + 8 * 189, reinterpret_cast<const void*>(&W_Misc_ScrCmd_LMAP_SET_AVAILABLE_PLACES)},
      {0x7B92B0 + 8 * 190, reinterpret_cast<const void*>(&W_Misc_ScrCmd_LMAP_REQUEST_QUIT)},
      {0x7B92B0 + 8 * 191, reinterpret_cast<const void*>(&W_Misc_ScrCmd_LMAP_WAIT_MODEL_MOVE)},
      {0x7B92B0 + 8 * 206, reinterpret_cast<const void*>(&W_Misc_ScrCmd_LMAP_PRESELECT_PLACE)},
  };
  // Each slot first gets a different filler value, so a match afterwards can come just from
  // applying the patches.
  for (size_t i = 0; i < std::size(rows); ++i) qz_guest_write32(rows[i].slot, 0x1F01000 + 8 * uint32_t(i));
  qzpc_apply_patches();
  for (const auto& r : rows)
    EXPECT_EQ(reinterpret_cast<const void*>(qz_fn_g2h(qz_guest_read32(r.slot))), r.fn) << std::hex << r.slot;
}

TEST_F(LmapTest, TheAdministratorStartsTheTownMapOnCallLmapAndLeavesItOnceItIsDone) {
  // The table is cleared and the Map row's three hooks get filler values before the commands are
  // bound.
  std::memset(qz_g2h(kAdminiSeqTable), 0, kAdminiSeqCount * kAdminiSeqEntrySize);
  for (uint32_t i = 0; i < 3; ++i) qz_guest_write32(0x68F050 + 4 * i, 0x1F01000 + 8 * i);
  bind_commands();
  // The fixture's recording version would merely log the request; the real function is needed for
  // the switch to reach the administrator.
  calls_.change_seq = lmap_default_calls().change_seq;  // the program's own administrator
  KwlnTask* admini = adminiCreateTask();
  ASSERT_NE(admini, nullptr);
  EXPECT_EQ(command(119, {5}), 1);
  outside().calls.clear();
  for (int i = 0; i < 10 && !proc(); ++i) pass();
  ASSERT_NE(proc(), nullptr);
  EXPECT_EQ(work()->currentPlace, 5);
  EXPECT_EQ(adminiGetNowSeqId(), kAdminiSeqMap);
  // A visit that quits at once: the administrator's switch waits for the process's end.
  run_to(lmap_state::kPlaces);
  // The order matters: declaring the places clears the quit flag, so the quit must be requested
  // after it. Place 5 is the sole available place and is preselected, so the visit runs its
  // procedure without pad input.
  command(189, {0, 0, 0, 0, 0, 1});
  command(206, {5});
  command(190);
  end_script();
  run_to(lmap_state::kChoose);
  run_to(lmap_state::kPlaceWait);
  KwlnTask* t = proc();
  // The switch is asked for while the place's procedure is still running. The exit hook answers -1
  // in that state, so the same process is still there five passes later.
  adminiChangeSeq(kAdminiSeqNone, nullptr, 0, 0);
  for (int i = 0; i < 5; ++i) pass();
  EXPECT_EQ(proc(), t);  // the exit hook holds the switch while the procedure runs
  // Once the procedure ends, the quit flag takes the process through leaving to done. The exit
  // hook can then empty the slot, and the extra passes let the task itself disappear.
  end_script();
  for (int i = 0; i < 10 && qz_guest_read32(kLmapProcTaskSlot); ++i) pass();
  EXPECT_EQ(qz_guest_read32(kLmapProcTaskSlot), 0u);
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(kwlnTaskExists(t), 0);
  adminiDestroyTask(admini);
}

}  // namespace
}  // namespace lmap_test
