// The root task's states and the frame's drawing phases, each run in a fresh process of this
// binary where every engine and subsystem call not built yet reports its trap and continues.
#include "Kernel/root_task.h"

#include <gtest/gtest.h>

#include "Kernel/gm_root.h"
#include "Kernel/h_snd.h"
#include "Kernel/hsfd_async.h"

#include "Kernel/main.h"
#include "Kernel/mc.h"
#include "Main/dat.h"
#include "Presentation/spr_set.h"
#include "fresh_process.h"
#include "kernel_main_fixture.h"
#include "sg/sg.h"
#include "spr_builder.h"

namespace {

using namespace kernel_main_test;
using Events = std::vector<std::string>;

KwlnRootWork* work_of(KwlnTask* root) { return static_cast<KwlnRootWork*>(kwlnTaskGetWorkData(root)); }

std::string pass_events() {
  return stderr_of([] { kwlnTaskMain(); });
}

// All the phases but the three camera begins (whose begin fails without a drawing device),
// created from the last to the first so that only their priorities can give the order.
void create_phases_without_begins() {
  kwlnRootCreateShowRasterTask();
  kwlnRootCreateEtcDrawEndTask();
  kwlnRootCreateEtcDrawTask();
  kwlnRootCreateDrawBustupTask();
  kwlnRootCreate3DOn2DDrawEndTask();
  kwlnRootCreate3DOn2DZClearTask();
  kwlnRootCreate2DDrawEndTask();
  kwlnRootCreate2DDrawBeginPreEndTask();
}

void RunInPriorityOrderFromThe2DEndThroughTheEtcPhasesToTheRasterShow() {
  start_kernel();
  kwln::set_word(kwln::kMainCamera, kFakeCamera);
  kwln::set_word(kwln::kFogOn, 1);
  kwln::set_word(kwln::kFogR, 0x111);  // only the low byte counts
  kwln::set_word(kwln::kFogG, 0x22);
  kwln::set_word(kwln::kFogB, 0x33);
  kwln::set_word(kwln::kFogA, 0x44);
  create_phases_without_begins();
  qz_guest_write32(kwln::kTimer0Count, 1234);
  // A request for the asynchronous worker, which the raster show's queue step hands over.
  const GuestAddress request = hsfdAsyncRequest(kHsfdAsyncReadTexture, "a.tmx", nullptr, 0, nullptr, nullptr, 0,
                                                nullptr, nullptr, nullptr, "test", 1);
  const Events got = events(pass_events());
  const Events want = {
      "sg camera end",  // 2D Draw End (5241)
      "sg camera clear",      // 3D on 2D Zclear (5243)
      // drawBustupProc (5276): the portraits' render states; no slot holds a portrait.
      "rs 6 1", "rs 7 2", "rs 8 1", "rs 11 6", "rs 10 5", "rs 9 1", "rs 12 1", "rs 2 4",
      "rs 14 1", "rs 15 44112233", "rs 16 1", "sg camera end",  // 3D on 2D Draw End (6320): fog, then the end
      // etc Draw (6335): the fade's render states (no fade exists), then the debug print.
      "rs 6 1", "rs 7 2", "rs 8 1", "rs 10 5", "rs 11 6", "rs 9 2", "rs 12 1",
      // The debug print's states and font (no raster without its start-up); nothing printed.
      "rs 6 1", "rs 7 2", "rs 8 1", "rs 9 1", "rs 12 1", "rs 1 0", "rs 1 0",
      "rs 14 1", "rs 15 44112233", "rs 16 1", "sg camera end",  // etc Draw End (7379)
      // <<< show raster >>> (7396): flip, auto-update off, then the tick's worker step (below),
      // middleware step (a body, no trap) and random step.
      "sg raster show", "qzsg_SgpRandom"};
  KERNEL_CHILD_EXPECT_EVENTS(got, want);
  CHILD_CHECK(qz_guest_ptr<SfdAsyncRecord>(request)->state == kHsfdWithWorker);
  CHILD_CHECK(qz_guest_read32(kwln::kTimer0Count) == 0);
  _exit(0);
}
TEST(RootPhases, RunInPriorityOrderFromThe2DEndThroughTheEtcPhasesToTheRasterShow) { expect_child_passes(RunInPriorityOrderFromThe2DEndThroughTheEtcPhasesToTheRasterShow); }

void EveryPhaseIsAChildOfTheRootInTheRunningListInPriorityOrder() {
  start_kernel();
  struct Creator {
    KwlnTask* (*create)();
    const char* name;
    uint32_t priority;
  };
  const Creator creators[] = {
      {kwlnRootCreate2DDrawBeginTask, "2D Draw Begin", 4196},
      {kwlnRootCreate2DDrawBeginPreEndTask, "2D Draw Pre End", 5231},
      {kwlnRootCreate2DDrawEndTask, "2D Draw End", 5241},
      {kwlnRootCreate3DOn2DZClearTask, "3D on 2D Zclear", 5243},
      {kwlnRootCreate3DOn2DDrawBeginTask, "3D on 2D Draw Begin", 5245},
      {kwlnRootCreateDrawBustupTask, "drawBustupProc", 5276},
      {kwlnRootCreate3DOn2DDrawEndTask, "3D on 2D Draw End", 6320},
      {kwlnRootCreateEtcDrawBeginTask, "etc Draw Begin", 6323},
      {kwlnRootCreateEtcDrawTask, "etc Draw", 6335},
      {kwlnRootCreateEtcDrawEndTask, "etc Draw End", 7379},
      {kwlnRootCreateShowRasterTask, "<<< show raster >>>", 7396},
  };
  for (const Creator& c : creators) {
    KwlnTask* t = c.create();
    CHILD_CHECK(t != nullptr);
    CHILD_CHECK(strcmp(t->name, c.name) == 0);
    CHILD_CHECK(t->priority == c.priority);
    CHILD_CHECK(t->parent == 0 && t->destroy == 0 && t->work == 0);
    CHILD_CHECK(kwlnTaskGetState(t) == kKwlnTaskRunning);
  }
  // Running list order is priority order (the table is in that order).
  size_t i = 0;
  for (GuestAddress a = kwln::word(kwln::kRunningHead); a; a = qz_guest_ptr<KwlnTask>(a)->next, ++i) {
    CHILD_CHECK(i < std::size(creators));
    CHILD_CHECK(strcmp(qz_guest_ptr<KwlnTask>(a)->name, creators[i].name) == 0);
  }
  CHILD_CHECK(i == std::size(creators));
  _exit(0);
}
TEST(RootPhases, EveryPhaseIsAChildOfTheRootInTheRunningListInPriorityOrder) { expect_child_passes(EveryPhaseIsAChildOfTheRootInTheRunningListInPriorityOrder); }

void AFailedCameraBeginSkipsTheRestOfTheUpdateUntilTheNextUpdate() {
  start_kernel();
  kwln::set_word(kwln::kMainCamera, kFakeCamera);
  kwlnRootCreate2DDrawBeginTask();
  create_phases_without_begins();
  kwlnTaskCreate(nullptr, "after the frame", 7398, noting_update, nullptr, nullptr);
  qz_guest_write32(kwln::kTimer0Count, 1234);
  // The depth clear, the begin (which fails), then only tasks above the skipped range.
  const Events want = {"sg camera clear", "sg camera begin", "task after the frame"};
  KERNEL_CHILD_EXPECT_EVENTS(events(pass_events()), want);
  CHILD_CHECK((kwlnGetFlags() & kwln::kFlagCameraFailed) != 0);
  CHILD_CHECK(qz_guest_read32(kwln::kTimer0Count) == 1234);  // no raster show
  _exit(0);
}
TEST(RootPhases, AFailedCameraBeginSkipsTheRestOfTheUpdateUntilTheNextUpdate) { expect_child_passes(AFailedCameraBeginSkipsTheRestOfTheUpdateUntilTheNextUpdate); }

void WithoutAMainCameraTheBeginFailsWithoutCallingTheEngine() {
  start_kernel();
  kwlnRootCreateEtcDrawBeginTask();
  kwlnRootCreateShowRasterTask();
  KERNEL_CHILD_EXPECT_EVENTS(events(pass_events()), Events{});
  CHILD_CHECK((kwlnGetFlags() & kwln::kFlagCameraFailed) != 0);
  _exit(0);
}
TEST(RootPhases, WithoutAMainCameraTheBeginFailsWithoutCallingTheEngine) { expect_child_passes(WithoutAMainCameraTheBeginFailsWithoutCallingTheEngine); }

void FogOffLeavesTheFogStatesAlone() {
  start_kernel();
  kwln::set_word(kwln::kMainCamera, kFakeCamera);
  kwln::set_word(kwln::kFogOn, 2);  // only 1 turns fog on
  kwlnRootCreate3DOn2DDrawEndTask();
  kwlnRootCreateEtcDrawEndTask();
  // Both phases end the camera's update; neither sets fog.
  KERNEL_CHILD_EXPECT_EVENTS(events(pass_events()), (Events{"sg camera end", "sg camera end"}));
  _exit(0);
}
TEST(RootPhases, FogOffLeavesTheFogStatesAlone) { expect_child_passes(FogOffLeavesTheFogStatesAlone); }

void AnUpdateWithoutTicksShowsTheRasterButLeavesWorkerMiddlewareAndRandomAlone() {
  start_kernel();
  kwln::set_word(kwln::kMainCamera, kFakeCamera);
  qz_dt_ticks = 0;
  qz_guest_write32(kwln::kTimer0Count, 99);
  qz_guest_write32(0x7CDD60, 1);
  const Events got = events(stderr_of([] { kwlnRootUpdateShowRasterTask(nullptr); }));
  KERNEL_CHILD_EXPECT_EVENTS(got, (Events{"sg raster show"}));
  CHILD_CHECK(qz_guest_read32(0x7CDD60) == 0);  // frames streamed in meanwhile are linked without updates
  CHILD_CHECK(qz_guest_read32(kwln::kTimer0Count) == 0);
  _exit(0);
}
TEST(RootPhases, AnUpdateWithoutTicksShowsTheRasterButLeavesWorkerMiddlewareAndRandomAlone) { expect_child_passes(AnUpdateWithoutTicksShowsTheRasterButLeavesWorkerMiddlewareAndRandomAlone); }

void TheStartUpGateSkipsTheRasterShowUntilItOpens() {
  start_kernel();
  kwln::set_word(kwln::kMainCamera, kFakeCamera);
  kwlnSetFlags(kwln::kFlagStartupGate, 1);
  kwlnRootCreateShowRasterTask();
  qz_guest_write32(kwln::kTimer0Count, 5);
  KERNEL_CHILD_EXPECT_EVENTS(events(pass_events()), Events{});
  CHILD_CHECK(qz_guest_read32(kwln::kTimer0Count) == 5);
  kwlnSetFlags(kwln::kFlagStartupGate, 0);
  const Events got = events(pass_events());
  CHILD_CHECK(!got.empty() && got[0] == "sg raster show");
  CHILD_CHECK(qz_guest_read32(kwln::kTimer0Count) == 0);
  _exit(0);
}
TEST(RootPhases, TheStartUpGateSkipsTheRasterShowUntilItOpens) { expect_child_passes(TheStartUpGateSkipsTheRasterShowUntilItOpens); }

// A camera begin that succeeds, and the engine's 2D primitive: "sg im2d <type> <count> <x of vertex 0>".
void* camera_begin_opens(void* camera) {
  fprintf(stderr, "sg camera begin\n");
  return camera;
}
int32_t note_primitive(int32_t type, SgIm2DVertex* v, int32_t count) {
  fprintf(stderr, "sg im2d %d %d %g\n", type, count, double(v[0].x));
  return 1;
}

void The2DDrawBeginPhaseStepsTheSpriteSetsThenDrawsTheQueuedSprites() {
  start_kernel();
  kwln::set_word(kwln::kMainCamera, kFakeCamera);
  kwln::set_word(kFakeCamera + 24, qz_fn_h2g_sig(reinterpret_cast<const void*>(&camera_begin_opens), "pp"));
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&note_primitive), "iipi"));
  sprResetLists();
  // A set over an .spr image without textures: its frames come at its second step.
  SprFrame frame = spr_frame(0, 0, 8, 4);
  frame.flags = kSprUntextured;
  const std::string file = spr_file({}, {frame});
  void* image = engine_malloc(uint32_t(file.size()), 0);
  memcpy(image, file.data(), file.size());
  const GuestAddress set = func_00112420(qz_h2g(image));
  qz_guest_ptr<CampD8Sprite>(campD8MakeSprite(0, set, 0))->x = 33;
  kwlnRootCreate2DDrawBeginTask();
  const Events first = events(pass_events());
  CHILD_CHECK(qz_guest_ptr<SprSet>(set)->state == 4);
  CHILD_CHECK(std::find(first.begin(), first.end(), "sg im2d 4 4 33") == first.end());
  const Events second = events(pass_events());
  CHILD_CHECK(H_Maestro_00111f30(set) == 1);
  // The phase opens the camera and turns fog off; then the queue's states, the drawer's, the raster
  // slot (none: untextured) and the strip.
  const Events want = {"sg camera clear", "sg camera begin", "rs 6 1", "rs 8 1", "rs 14 0",
                       "rs 6 1", "rs 7 2", "rs 8 1", "rs 9 1", "rs 12 1", "rs 11 6", "rs 10 5",
                       "rs 6 1", "rs 7 2", "rs 8 1", "rs 9 2", "rs 12 1", "rs 11 6", "rs 10 5", "rs 2 4", "rs 14 0",
                       "rs 1 0", "sg im2d 4 4 33"};
  KERNEL_CHILD_EXPECT_EVENTS(second, want);
  _exit(0);
}
TEST(RootPhases, The2DDrawBeginPhaseStepsTheSpriteSetsThenDrawsTheQueuedSprites) {
  expect_child_passes(The2DDrawBeginPhaseStepsTheSpriteSetsThenDrawsTheQueuedSprites);
}

// ---- The root task ----

void IsCreatedWithZeroedWorkAndAsksForTheFirstTwoSoundBanks() {
  start_kernel();
  KwlnTask* root = nullptr;
  const Events got = events(stderr_of([&] { root = kwlnRootCreateTask(); }));
  CHILD_CHECK(root != nullptr);
  CHILD_CHECK(strcmp(root->name, "rootProc") == 0 && root->priority == 0);
  CHILD_CHECK(root->work != 0 && work_of(root)->state == 0 && work_of(root)->tracked == 0);
  CHILD_CHECK(root->destroy != 0);
  KERNEL_CHILD_EXPECT_EVENTS(got, Events{});
  // Banks of rows 1 and 2 asked for in slots 0 and 1.
  CHILD_CHECK(sSlotWork[0].state == kSndFrontPending && sSlotWork[0].row == 1 && sSlotWork[0].fromMemory == 0);
  CHILD_CHECK(sSlotWork[1].state == kSndFrontPending && sSlotWork[1].row == 2 && sSlotWork[1].slot == 1);
  _exit(0);
}
TEST(RootTask, IsCreatedWithZeroedWorkAndAsksForTheFirstTwoSoundBanks) { expect_child_passes(IsCreatedWithZeroedWorkAndAsksForTheFirstTwoSoundBanks); }

void WithoutEngineMemoryThereIsNoRoot() {
  start_kernel();
  kwln::set_word(kSgCallocWord, 0);
  CHILD_CHECK(kwlnRootCreateTask() == nullptr);
  CHILD_CHECK(kwln::word(kwln::kRunningHead) == 0);
  _exit(0);
}
TEST(RootTask, WithoutEngineMemoryThereIsNoRoot) { expect_child_passes(WithoutEngineMemoryThereIsNoRoot); }

void WaitsForTheFirstBankThenOpensTheGateAndCreatesTheGameRoot() {
  start_kernel();
  plant_new_game_stock();
  kwlnSetFlags(kwln::kFlagStartupGate, 1);
  KwlnTask* root = kwlnRootCreateTask();
  CHILD_CHECK(root != nullptr);
  // Sound-bank slot 0 never becomes ready here (the sound service does not run): the root stays
  // in state 0 and makes no phases, however many updates pass.
  const Events first = events(pass_events());
  KERNEL_CHILD_EXPECT_EVENTS(first, (Events{}));
  CHILD_CHECK(H_Snd_IsBankSlotReady(0) == 0);
  for (int i = 0; i < 5; ++i) kwlnTaskMain();
  CHILD_CHECK(work_of(root)->state == 0 && root->child == 0);

  work_of(root)->state = kKwlnRootPadStep;
  kwlnTaskMain();
  CHILD_CHECK(work_of(root)->state == kKwlnRootStartGame);
  CHILD_CHECK((kwlnGetFlags() & kwln::kFlagStartupGate) != 0);
  const Events start = events(pass_events());
  // The game root starts the boot card check under itself, which makes its memory-card window
  // with its panel stream in its first update; finding the check alive, the game root waits with
  // the opening.
  KERNEL_CHILD_EXPECT_EVENTS(start, (Events{}));
  CHILD_CHECK(work_of(root)->state == kKwlnRootRunning);
  KwlnTask* gameRoot = kwlnTaskGetTaskByName("game root");
  CHILD_CHECK(gameRoot != nullptr && gameRoot->parent == qz_h2g(root) && gameRoot->priority == 10);
  KwlnTask* check = kwlnTaskGetTaskByName("BootupCheckMemcard");
  CHILD_CHECK(check != nullptr && check->parent == qz_h2g(gameRoot) && check->priority == 4207);
  KwlnTask* window = kwlnTaskGetTaskByName("mcWNDProc");
  CHILD_CHECK(window != nullptr && window->parent == qz_h2g(check));
  CHILD_CHECK(static_cast<McWindowWork*>(kwlnTaskGetWorkData(window))->stream != 0);
  const auto* game = qz_guest_ptr<GmRootWork>(gmRootWork());
  CHILD_CHECK(game->state == kGmRootStateCardCheck && game->cardCheck == qz_h2g(check));
  CHILD_CHECK((kwlnGetFlags() & kwln::kFlagStartupGate) == 0);
  // The game root is not tracked: the root stays in state 3.
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  CHILD_CHECK(work_of(root)->state == kKwlnRootRunning);
  _exit(0);
}
TEST(RootTask, WaitsForTheFirstBankThenOpensTheGateAndCreatesTheGameRoot) { expect_child_passes(WaitsForTheFirstBankThenOpensTheGateAndCreatesTheGameRoot); }

void ATrackedTaskThatEndsSendsTheRootBackToStartTheGame() {
  start_kernel();
  KwlnTask* root = kwlnRootCreateTask();
  KwlnTask* tracked = kwlnTaskInit("tracked", 10, noting_update, nullptr, nullptr);
  work_of(root)->state = kKwlnRootRunning;
  work_of(root)->tracked = qz_h2g(tracked);
  kwlnTaskMain();
  CHILD_CHECK(work_of(root)->state == kKwlnRootRunning);
  kwlnTaskDestroy(tracked);
  for (int i = 0; i < 3 && kwlnTaskExists(tracked); ++i) kwlnTaskMain();
  CHILD_CHECK(!kwlnTaskExists(tracked));
  kwlnTaskMain();
  CHILD_CHECK(work_of(root)->state == kKwlnRootStartGame && work_of(root)->tracked == 0);
  _exit(0);
}
TEST(RootTask, ATrackedTaskThatEndsSendsTheRootBackToStartTheGame) { expect_child_passes(ATrackedTaskThatEndsSendsTheRootBackToStartTheGame); }

void TheDataSetChoiceOpensTheGateAndEndsWithANewGame() {
  start_kernel();
  plant_new_game_stock();
  kwlnSetFlags(kwln::kFlagStartupGate, 1);
  KwlnTask* root = kwlnRootCreateTask();
  work_of(root)->state = kKwlnRootChooseData;
  pass_events();
  CHILD_CHECK((kwlnGetFlags() & kwln::kFlagStartupGate) == 0);
  CHILD_CHECK(work_of(root)->state == kKwlnRootWaitChoice);
  KwlnTask* choice = kwlnTaskGetTaskByName("ChoiceDataFileSetup");
  CHILD_CHECK(choice != nullptr && work_of(root)->tracked == qz_h2g(choice));
  // While the choice lives the root waits; once it has gone the new game follows.
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  CHILD_CHECK(work_of(root)->state == kKwlnRootWaitChoice);
  kwlnTaskDestroyWithHierarchy(choice);
  Events got;
  for (int i = 0; i < 4 && got.empty(); ++i) got = events(pass_events());
  KERNEL_CHILD_EXPECT_EVENTS(got, new_game_events());
  CHILD_CHECK(work_of(root)->state == kKwlnRootStartGame && work_of(root)->tracked == 0);
  // The card game's pick counter starts at 0 with its target in 24..28 (24 here: the draw's trap
  // gives 0).
  CHILD_CHECK(datGetAuxData(57) == 0 && datGetAuxData(56) == 24);
  _exit(0);
}
TEST(RootTask, TheDataSetChoiceOpensTheGateAndEndsWithANewGame) { expect_child_passes(TheDataSetChoiceOpensTheGateAndEndsWithANewGame); }

void StateFourEndsTheRootWithItsChildrenAndFreesTheWork() {
  start_kernel();
  KwlnTask* root = kwlnRootCreateTask();
  const GuestAddress work = root->work;
  KwlnTask* child = kwlnTaskCreate(root, "child", 100, noting_update, nullptr, nullptr);
  work_of(root)->state = kKwlnRootReset;
  sChannels[0].active = 1;  // a BGM plays
  sChannels[0].id = 20;
  kwlnTaskMain();
  CHILD_CHECK(kwlnTaskGetState(root) == kKwlnTaskEnding);
  CHILD_CHECK(kwlnTaskGetState(child) == kKwlnTaskEnding);
  std::string err = stderr_of([] {
    kwlnTaskMain();
    kwlnTaskMain();
  });
  CHILD_CHECK(!kwlnTaskExists(root) && !kwlnTaskExists(child));
  // The BGM's handle is stopped (the stop has a body: no trap line); the scene teardown reaches
  // the field (and purges the engine's free lists, which are built).
  // (The per-field pack, scripts and event table are released by bodies: no trap line.)
  KERNEL_CHILD_EXPECT_EVENTS(events(err), (Events{}));
  CHILD_CHECK(sChannels[0].active == 0 && H_Snd_GetCurrentBgmId() == -1);
  CHILD_CHECK(engine().freed.size() == 1 && engine().freed[0] == work);
  _exit(0);
}
TEST(RootTask, StateFourEndsTheRootWithItsChildrenAndFreesTheWork) { expect_child_passes(StateFourEndsTheRootWithItsChildrenAndFreesTheWork); }

}  // namespace
