// The opening root: the "op" task and its "op draw" task, and the mode machine that runs the
// logos, the opening movie, the title screen, the story and main lists, the memory-card load, the
// configuration page and the idle restart.
#include "Main/OpEd/op_root.h"

#include "Camp/camp_menu.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/game_heap.h"
#include "Kernel/gm_root.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_sfdply.h"
#include "Kernel/h_snd.h"
#include "Kernel/hmalloc_import.h"
#include "Kernel/hmalloc_setup.h"
#include "Kernel/main.h"
#include "Kernel/mc.h"
#include "Kernel/new_game.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_engine.h"

namespace {

// Sequences the opening as a state machine held in one heap block, whose address sits in a global
// word that every entry point reads back. The update task steps the current mode once a frame,
// then updates resources, logo, title, wait, menu and fade, so what a step starts is first updated
// in that same frame. Modes run from logos through a movie and the title screen to the story list,
// the story set-up and the main list; idling there goes back to the logos. A new or loaded game
// clears the running flag, which ends the task. The draw task only reads the mode and flags.
constexpr const char* kSource = "src/Main/OpEd/op_root";

constexpr uint32_t kOpTaskPriority = 10;
constexpr uint32_t kOpDrawPriority = 4207;
constexpr int16_t kFadeType = 5;
constexpr int16_t kFadeInFrames = 10, kFadeFrames = 20;
// Sound cues of the lists: a decision and a cursor move.
constexpr int32_t kCueDecide = 1, kCueMove = 0;
// Button masks: any button but the sticks' L3 and R3, with or without the directions.
constexpr uint16_t kAnyButton = 0x09FF, kAnyInput = 0xF9FF;
constexpr int32_t kCardLoad = 0;
constexpr int32_t kMainItems = 4, kStoryItems = 2;
constexpr int32_t kMainLoad = 0, kMainNewGame = 1, kMainConfig = 2, kMainStoryList = 3;

// The initialisers are positional and must follow the field order of OpRootCalls. Many fields
// share a signature, so swapping, say, title_start and title_stop would still compile.
const OpRootCalls kOwn = {
    H_Fade_FadeIn, H_Fade_FadeOut, H_Fade_SetType, H_Fade_SetDuration, H_Fade_IsFadeOutDone,
    H_Snd_GetCurrentBgmId, H_Snd_PlayBgm, H_Snd_StopBgm, sdkSndStartStream, H_SfdPlay_CreateTask,
    mcCreateProcTask, h_campSystemCreateConfigMenuDrawTask, hmallocCreateHonpenFileSetupTask,
    hmallocCreateGojitudanFileSetupTask, kwlnInitGameData, gmRootSetResult, kwlnSetClearColor,
    opTitleInit, opTitleShutdown, opTitle002692d0, opTitle002694b0, opTitle00269550, opTitle002695b0,
    opTitleIsReady, opTitleUpdate, opTitleDraw,
    opWaitInit, opWaitShutdown, opWaitStart, opWaitStop, opWaitSkipIntro, opWaitBeginOutro,
    opWaitIsIntroRunning, opWaitIsTimerRunning, opWaitUpdate, opWaitDraw,
    opMenuInit, opMenuShutdown, opMenuStart, opMenuStop, opMenuSelectItem, opMenuSelectSecondItem,
    opMenuShowMainList, opMenuShowGameList, opMenuIsIntroPlaying, opMenuUpdate, opMenuDrawTitleRasters,
    opMenuDrawTitleSprite,
};
// Only the calls listed in OpRootCalls can be replaced; the resource, logo, fade and task
// functions are called directly.
const OpRootCalls* sCalls = &kOwn;

// Which movie the next pass plays; outlives the opening task.
uint8_t sMovieAlternation = 0;

OpWork* work() {
  const GuestAddress a = qz_guest_read32(kOpRootWorkWord);
  return a ? qz_guest_ptr<OpWork>(a) : nullptr;
}
// Reports a missing work but still returns null, so callers test the result as well. The number is
// only the tag handed to the assertion.
OpWork* bound(int line) {
  OpWork* w = work();
  if (!w) Q_Assert(kSource, line);
  return w;
}

// The work stores tasks as guest addresses, with 0 standing for a null task in both directions.
GuestAddress addr_of(KwlnTask* task) { return task ? qz_h2g(task) : 0; }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
// Asks the kernel whether the task exists instead of reading it, since a stored address may
// outlast its task.
bool task_lives(GuestAddress a) { return kwlnTaskExists(task_at(a)) != 0; }

// The pad words of the record the running task reads (port 0).
const HPadRecord& pad() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }

// This is the kernel's fade, separate from the opening's own opFade; the modes wait on each
// through its own poll.
void kernel_fade_in(int16_t frames) {
  sCalls->fade_in();
  sCalls->fade_type(kFadeType);
  sCalls->fade_duration(frames);
}
void kernel_fade_out() {
  sCalls->fade_out();
  sCalls->fade_type(kFadeType);
  sCalls->fade_duration(kFadeFrames);
}
void cue(int32_t n) { sCalls->cue(0, 0, 0, n); }

// Play is skipped when the menu track is already current, so coming back to a list does not start
// it again. The cursor is left alone, so the main list returns on the item last chosen.
void enter_list(int32_t mode) {
  if (sCalls->current_bgm() != kOpBgmMenu) sCalls->play_bgm(kOpBgmMenu);
  if (OpWork* w = bound(400)) {
    w->idleFrames = 0;
    w->mode = mode;
  }
}

void begin_idle_restart(OpWork* w) {
  const uint8_t black[4] = {0, 0, 0, 255};
  opFadeSetColor(black);
  opFadeStartIn();
  // The mode must be saved before it is overwritten: opRootRestartOpening picks the modules to
  // stop from it.
  w->restartMode = w->mode;
  w->mode = kOpModeIdleRestart;
}

void title_screen(OpWork* w) {
  const uint16_t triggered = pad().pressed;
  // While all three hold, a button only cuts the intro short; it cannot leave the screen, and no
  // idle frames are counted.
  if (sCalls->wait_intro_running() && sCalls->title_ready() && sCalls->wait_timer_running()) {
    if (triggered & kAnyButton) {
      sCalls->wait_skip();
      sCalls->title_skip();
    }
    return;
  }
  // The test comes before the count: from 0, 450 frames pass and the 451st restarts, even if a
  // button is pressed in that frame. Directions alone neither leave this screen nor reset the
  // count.
  if (w->idleFrames > kOpIdleLimit) {
    begin_idle_restart(w);
    return;
  }
  ++w->idleFrames;
  if (triggered & kAnyButton) {
    sCalls->menu_start();
    sCalls->wait_outro();
    sCalls->title_outro();
    w->cursor = 0;
    cue(kCueDecide);
    // The title leads to the story list first; the main list follows once the chosen story's
    // set-up has finished.
    opRootEnterGameSelectMenu();
  }
}

void decide_main(OpWork* w) {
  switch (w->cursor) {
    case kMainLoad:
      kernel_fade_out();
      sCalls->stop_bgm();
      // The card task starts only when mode_step sees the fade done.
      w->mode = kOpModeLoadFade;
      break;
    case kMainNewGame:
      // The result is set now, but the task keeps running until the fade is done, when mode 7
      // clears the running flag.
      sCalls->set_result(kGmRootNewGame);
      kernel_fade_out();
      w->mode = kOpModeNewGame;
      break;
    case kMainConfig:
      w->mode = kOpModeConfigStart;
      break;
    case kMainStoryList:
      w->cursor = 0;
      sCalls->menu_show_story();
      sCalls->menu_select_second(0);
      w->mode = kOpModeStoryList;
      break;
    default:
      break;
  }
}

void decide_story(OpWork* w) {
  KwlnTask* setup = w->cursor == 0 ? sCalls->main_story_setup() : sCalls->epilogue_setup();
  w->setupTask = addr_of(setup);
  w->mode = kOpModeStorySetup;
}

// One frame of the main list (mode 9) or the story list (mode 17).
void list(OpWork* w) {
  // Read once at the top because a decision below changes the mode.
  const bool main = w->mode == kOpModeMainList;
  if (sCalls->menu_intro_playing()) return;
  if (w->idleFrames > kOpIdleLimit) {
    begin_idle_restart(w);
    return;
  }
  ++w->idleFrames;
  const HPadRecord& p = pad();
  const bool cross = (p.pressed & kPadCross) != 0;
  if (cross) {
    cue(kCueDecide);
    if (main)
      decide_main(w);
    else
      decide_story(w);
  }
  // Held input counts, not just new presses, so the list does not time out while a button is kept
  // down.
  if ((p.held & kAnyInput) || (p.dir & kAnyInput)) w->idleFrames = 0;
  // After a step onto an end item the cursor stays there until up and down are both released.
  // Cross is handled earlier and still works meanwhile.
  if (w->flags & kOpRootCursorHold) {
    if ((p.held | p.dir) & (kPadUp | kPadDown)) return;
    w->flags &= ~kOpRootCursorHold;
  }
  // A decision may have changed the mode and cursor, so no movement is applied in the same frame.
  if (cross) return;
  const uint16_t repeat = p.repeat | p.dirRepeat;
  const int32_t last = (main ? kMainItems : kStoryItems) - 1;
  int32_t c = w->cursor;
  bool moved = false;
  if (repeat & kPadUp) {
    if (c == 0) {
      c = last;
    } else {
      --c;
      // Stops a held direction from running past the end. In the main list, holding down from 1
      // gives 2, then 3, and stays; after a release, the next down wraps to 0. The wrap itself
      // sets no hold.
      if (c == 0) w->flags |= kOpRootCursorHold;
    }
    moved = true;
  } else if (repeat & kPadDown) {
    if (c == last) {
      c = 0;
    } else {
      ++c;
      if (c == last) w->flags |= kOpRootCursorHold;
    }
    moved = true;
  }
  if (!moved) return;
  w->cursor = c;
  cue(kCueMove);
  if (main)
    sCalls->menu_select(c);
  else
    sCalls->menu_select_second(c);
}

void mode_step(OpWork* w) {
  switch (w->mode) {
    case kOpModeLogoLoad:
      // The pending bit drops only after opResUpdate has built the rasters, so a clear bit means
      // they can be drawn.
      if (sCalls->fade_out_done() && !opResCheckRequestLogo()) {
        opLogoStartRaster();
        w->mode = kOpModeLogos;
      }
      break;
    case kOpModeLogos:
      if (!opLogoIsRunning()) {
        opFadeOut();
        w->mode = kOpModeMovieStart;
      }
      break;
    case kOpModeMovieStart: {
      // Also clears the loaded bit, without which the logo request of a later restart would
      // assert.
      opResDestroyLogo();
      // Successive passes alternate: byte 0 plays movie 35 and becomes 1, the next pass plays
      // movie 1 and sets it back to 0.
      const int32_t movie = sMovieAlternation == 0 ? kOpMovieFirst : kOpMovieSecond;
      sMovieAlternation = sMovieAlternation == 0 ? 1 : 0;
      w->movieTask = addr_of(sCalls->movie(task_at(w->task), movie));
      w->mode = kOpModeMovie;
      break;
    }
    case kOpModeMovie:
      if (!task_lives(w->movieTask)) {
        opFadeIn();
        opResRequestTitle();
        w->mode = kOpModeTitleLoad;
      }
      break;
    case kOpModeTitleLoad:
      // The title and wait modules start only after the texture set and rasters exist.
      if (!opResCheckRequestTitle()) {
        opFadeOut();
        sCalls->title_start();
        sCalls->wait_start();
        sCalls->play_bgm(kOpBgmTitle);
        w->idleFrames = 0;
        w->mode = kOpModeTitle;
      }
      break;
    case kOpModeNewGame:
      if (sCalls->fade_out_done()) w->flags &= ~kOpRootRunning;
      break;
    case kOpModeTitle:
      title_screen(w);
      break;
    case kOpModeMainList:
    case kOpModeStoryList:
      list(w);
      break;
    case kOpModeIdleRestart:
      if (!opFadeIsRunning()) opRootRestartOpening();
      break;
    case kOpModeCard:
      // opRootUpdateMode clears this bit once the card task is gone; only then is the load's
      // outcome read.
      if (w->flags & kOpRootCardAlive) break;
      if (qz_guest_read32(kDatLoadSuccessWord) != 0) {
        sCalls->set_result(kGmRootLoadedGame);
        w->flags &= ~kOpRootRunning;
      } else {
        kernel_fade_in(kFadeFrames);
        w->mode = kOpModeBackFromCard;
      }
      break;
    case kOpModeLoadFade:
      if (sCalls->fade_out_done()) opRootStartLoadGame();
      break;
    case kOpModeBackFromCard:
      if (sCalls->fade_out_done()) opRootEnterMainMenu();
      break;
    case kOpModeConfig:
      if (!(w->flags & kOpRootConfigAlive)) w->mode = kOpModeBackFromConfig;
      break;
    case kOpModeConfigStart:
      opRootStartConfigMenu();
      break;
    case kOpModeBackFromConfig:
      opRootEnterMainMenu();
      break;
    case kOpModeStorySetup:
      // The main list opens only after the set-up task reaches its ending state and the game data
      // is initialised. The stored address is dropped here so that it is not used after the task
      // has gone.
      if (kwlnTaskGetState(task_at(w->setupTask)) == static_cast<int>(kKwlnTaskEnding)) {
        sCalls->init_game_data();
        w->cursor = 0;
        w->setupTask = 0;
        sCalls->menu_show_main();
        sCalls->menu_select(0);
        w->mode = kOpModeMainList;
      }
      break;
    default:
      break;
  }
}

}  // namespace

// The pointer is kept, not copied, so the table must outlive its use.
void opRootUseCalls(const OpRootCalls* calls) { sCalls = calls ? calls : &kOwn; }
const OpRootCalls& opRootOwnCalls() { return kOwn; }
OpWork* opRootWork() { return work(); }
uint8_t opRootMovieAlternation() { return sMovieAlternation; }
void opRootSetMovieAlternationForTest(uint8_t next) { sMovieAlternation = next; }

KwlnTask* opRootCreateTask(KwlnTask* parent) {
  auto* w = static_cast<OpWork*>(H_Malloc(sizeof(OpWork)));
  // Mend: no game-heap block, no opening (the allocator has reported it); the console went on
  // with a null work.
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kOpTaskPriority, "op", opRootUpdateTask,
                                                  opRootDestroyTask, w);
  KwlnTask* draw = kwlnTaskInitEx("op draw", kOpDrawPriority, 1, 2, opRootUpdateDrawTask, nullptr, nullptr);
  if (task && draw) kwlnTaskAddChild(task, draw);
  // The block is not zeroed, so the flags are cleared before any bit is set. The card, movie,
  // config and set-up words stay undefined until the modes that use them write them.
  w->flags = 0;
  w->task = addr_of(task);
  w->drawTask = addr_of(draw);
  opResInit(&w->res);
  opLogoInit(&w->logo);
  sCalls->title_init(w->title);
  sCalls->wait_init(w->wait);
  sCalls->menu_init(w->menu);
  opFadeInit(&w->fade);
  sCalls->clear_color(0, 0, 0, 255);
  // Departure: the near clip plane the start-up gave the main camera is put back (a field left its
  // own), so that the title's 2D draws take the same reciprocal depth at every showing.
  if (void* camera = kwlnGetMainCamera()) qzsg_SgCameraSetNearClipPlane(camera, kwln::kMainCameraNearClip);
  // The task callbacks ignore their argument and find the work through this word, so it must be
  // set before either task first runs.
  qz_guest_write32(kOpRootWorkWord, qz_h2g(w));
  w->cursor = 0;
  const uint8_t black[4] = {0, 0, 0, 255};
  opFadeSetColor(black);
  opFadeIn();
  kernel_fade_in(kFadeInFrames);
  opResRequestLogo();
  w->mode = kOpModeLogoLoad;
  w->flags |= kOpRootRunning;
  return task;
}

GuestAddress opRootUpdateTask(KwlnTask*) {
  opRootUpdateMode();
  const OpWork* w = bound(300);
  // The running flag may have been cleared by the step just made, so the task ends in that same
  // frame.
  return (w && (w->flags & kOpRootRunning)) ? 0 : kKwlnTaskEnd;
}

void opRootDestroyTask(KwlnTask*) {
  OpWork* w = bound(310);
  if (!w) return;
  opLogoShutdown();
  sCalls->title_shutdown();
  sCalls->wait_shutdown();
  sCalls->menu_shutdown();
  opFadeShutdown();
  // Must precede opResShutdown, which unbinds the resource part that this call needs. The block
  // holding all the parts is freed last.
  opResDestroyTitle();
  opResShutdown();
  qz_guest_write32(kOpRootWorkWord, 0);
  H_Free(w);
}

GuestAddress opRootUpdateDrawTask(KwlnTask*) {
  const OpWork* w = bound(330);
  // Nothing is drawn during the movie, nor after the opening has stopped running.
  if (!w || w->mode == kOpModeMovie || !(w->flags & kOpRootRunning)) return 0;
  // During the card load the menu and title are left out, while the logo, wait and fade parts
  // still draw.
  const bool card = w->mode == kOpModeCard;
  opLogoDraw();
  if (!card) sCalls->menu_draw_rasters();
  sCalls->wait_draw();
  if (!card) {
    sCalls->menu_draw_sprite();
    sCalls->title_draw();
  }
  opFadeDraw();
  return 0;
}

void opRootUpdateMode() {
  OpWork* w = bound(350);
  if (!w || !(w->flags & kOpRootRunning)) return;
  // Liveness is refreshed before the step, so a finished card or configuration task is acted on in
  // the same frame.
  if ((w->flags & kOpRootCardAlive) && !task_lives(w->cardTask)) w->flags &= ~kOpRootCardAlive;
  if ((w->flags & kOpRootConfigAlive) && !task_lives(w->configTask)) w->flags &= ~kOpRootConfigAlive;
  mode_step(w);
  opResUpdate();
  opLogoUpdate();
  sCalls->title_update();
  sCalls->wait_update();
  sCalls->menu_update();
  opFadeUpdate();
}

void opRootEnterMainMenu() { enter_list(kOpModeMainList); }
void opRootEnterGameSelectMenu() { enter_list(kOpModeStoryList); }

void opRootStartLoadGame() {
  OpWork* w = bound(420);
  if (!w) return;
  // Cleared before the card task starts, so a success left by an earlier load cannot be taken for
  // this one.
  qz_guest_write32(kDatLoadSuccessWord, 0);
  qz_guest_write32(kHmallocImportModeWord, 0);
  w->cardTask = addr_of(sCalls->card(task_at(w->task), kCardLoad));
  w->flags |= kOpRootCardAlive;
  w->mode = kOpModeCard;
}

void opRootStartConfigMenu() {
  OpWork* w = bound(440);
  if (!w) return;
  w->configTask = addr_of(sCalls->config(task_at(w->task)));
  w->flags |= kOpRootConfigAlive;
  w->mode = kOpModeConfig;
}

void opRootRestartOpening() {
  OpWork* w = bound(460);
  if (!w) return;
  sCalls->stop_bgm();
  // The title's loaded bit must be clear before the next pass requests the title again, or the
  // request asserts.
  opResDestroyTitle();
  // The menu is started only on leaving the title screen, so a restart from there has no menu to
  // stop.
  switch (w->restartMode) {
    case kOpModeTitle:
      sCalls->wait_stop();
      sCalls->title_stop();
      break;
    case kOpModeMainList:
    case kOpModeStoryList:
      sCalls->wait_stop();
      sCalls->title_stop();
      sCalls->menu_stop();
      break;
    default:
      Q_Assert(kSource, 480);
      break;
  }
  opResRequestLogo();
  w->mode = kOpModeLogoLoad;
}

QZ_HOSTFN(opRootUpdateTask, "ip");
QZ_HOSTFN(opRootDestroyTask, "vp");
QZ_HOSTFN(opRootUpdateDrawTask, "ip");
