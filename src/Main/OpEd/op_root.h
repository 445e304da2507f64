// Opening, title and ending: the opening task the game root starts, its draw task, the work that
// holds the parts of every opening module, and the mode machine that sequences logos, movie,
// title screen and the title lists.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Battle/Panel/op_title.h"
#include "Main/OpEd/op_fade.h"
#include "Main/OpEd/op_logo.h"
#include "Main/OpEd/op_menu.h"
#include "Main/OpEd/op_res.h"
#include "Main/OpEd/op_wait.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// The module global word of the opening's work (the scripted-input tooling reads it).
constexpr GuestAddress kOpRootWorkWord = 0x7CE388;

// The opening task's work (one game-heap block, not zeroed).
struct OpWork {
  uint32_t flags;  // kOpRoot* bits
  int32_t mode;    // kOpMode*
  GuestAddress task;
  GuestAddress drawTask;
  GuestAddress cardTask;
  GuestAddress movieTask;
  GuestAddress configTask;
  GuestAddress setupTask;  // story data set-up while it runs, else 0
  OpResWork res;
  OpLogoWork logo;
  uint8_t title[kOpTitleWorkSize];
  uint8_t wait[kOpWaitWorkSize];
  uint8_t menu[kOpMenuWorkSize];
  OpFadeWork fade;
  // The parts end before the three words the input tooling reads at fixed offsets.
  uint8_t reserve[2192];
  int32_t cursor;       // main list 0..3, story list 0..1
  int32_t idleFrames;   // frames without input on the title screen and the lists
  int32_t restartMode;  // the mode an idle restart began from (8, 9 or 17)
};
static_assert(offsetof(OpWork, mode) == 4 && offsetof(OpWork, cursor) == 17696 &&
              offsetof(OpWork, restartMode) == 17704 && sizeof(OpWork) == 17708);

constexpr uint32_t kOpRootRunning = 1u << 0;
constexpr uint32_t kOpRootCardAlive = 1u << 1;
constexpr uint32_t kOpRootConfigAlive = 1u << 2;
constexpr uint32_t kOpRootCursorHold = 1u << 3;

constexpr int32_t kOpModeLogoLoad = 0, kOpModeLogos = 1, kOpModeMovieStart = 4, kOpModeMovie = 5,
                  kOpModeTitleLoad = 6, kOpModeNewGame = 7, kOpModeTitle = 8, kOpModeMainList = 9,
                  kOpModeIdleRestart = 10, kOpModeCard = 11, kOpModeLoadFade = 12, kOpModeBackFromCard = 13,
                  kOpModeConfig = 14, kOpModeConfigStart = 15, kOpModeBackFromConfig = 16,
                  kOpModeStoryList = 17, kOpModeStorySetup = 18;

// Movies and BGM tracks (entries of the executable's tables).
constexpr int32_t kOpMovieFirst = 35, kOpMovieSecond = 1;
constexpr int32_t kOpBgmMenu = 54, kOpBgmTitle = 115;
constexpr int32_t kOpIdleLimit = 449;  // idle frames above this restart the opening

// Creates the opening task (maker logo, title menu) under `parent`; the opening ends its task once
// the title menu has decided, after handing the game root its result.
KwlnTask* opRootCreateTask(KwlnTask* parent);
GuestAddress opRootUpdateTask(KwlnTask* task);
void opRootDestroyTask(KwlnTask* task);
GuestAddress opRootUpdateDrawTask(KwlnTask* task);
void opRootUpdateMode();
void opRootEnterMainMenu();
void opRootEnterGameSelectMenu();
void opRootStartLoadGame();
void opRootStartConfigMenu();
void opRootRestartOpening();
// The bound work, null while no opening runs.
OpWork* opRootWork();
// The movie alternation byte: 0 at start-up; which of the two movies the next pass plays.
uint8_t opRootMovieAlternation();
// Test seam: puts the alternation byte back (0 as at start-up).
void opRootSetMovieAlternationForTest(uint8_t next);

// What the opening calls of the kernel, the memory card, the pause menu's configuration page and
// the title modules; tests put recording stand-ins in their place.
struct OpRootCalls {
  int32_t (*fade_in)();             // H_Fade_FadeIn
  int32_t (*fade_out)();            // H_Fade_FadeOut
  void (*fade_type)(int16_t type);  // H_Fade_SetType
  void (*fade_duration)(int16_t frames);
  int32_t (*fade_out_done)();       // H_Fade_IsFadeOutDone
  int32_t (*current_bgm)();         // H_Snd_GetCurrentBgmId
  int32_t (*play_bgm)(int32_t id);
  void (*stop_bgm)();
  void (*cue)(int32_t bank, int32_t slot, int32_t table, int32_t cue);  // sdkSndStartStream
  KwlnTask* (*movie)(KwlnTask* parent, int32_t movie);                  // H_SfdPlay_CreateTask
  KwlnTask* (*card)(KwlnTask* parent, int32_t operation);               // mcCreateProcTask
  KwlnTask* (*config)(KwlnTask* parent);  // h_campSystemCreateConfigMenuDrawTask
  KwlnTask* (*main_story_setup)();        // hmallocCreateHonpenFileSetupTask
  KwlnTask* (*epilogue_setup)();          // hmallocCreateGojitudanFileSetupTask
  void (*init_game_data)();               // kwlnInitGameData
  void (*set_result)(uint32_t result);    // gmRootSetResult
  void (*clear_color)(uint32_t r, uint32_t g, uint32_t b, uint32_t a);

  void (*title_init)(void* part);
  void (*title_shutdown)();
  void (*title_start)();         // opTitle002692d0
  void (*title_stop)();          // opTitle002694b0
  void (*title_outro)();         // opTitle00269550
  void (*title_skip)();          // opTitle002695b0
  uint32_t (*title_ready)();     // opTitleIsReady
  void (*title_update)();
  void (*title_draw)();

  void (*wait_init)(void* part);
  void (*wait_shutdown)();
  void (*wait_start)();
  void (*wait_stop)();
  void (*wait_skip)();
  void (*wait_outro)();
  uint32_t (*wait_intro_running)();
  uint32_t (*wait_timer_running)();
  void (*wait_update)();
  void (*wait_draw)();

  void (*menu_init)(void* part);
  void (*menu_shutdown)();
  void (*menu_start)();
  void (*menu_stop)();
  void (*menu_select)(int32_t n);
  void (*menu_select_second)(int32_t n);
  void (*menu_show_main)();
  void (*menu_show_story)();
  uint32_t (*menu_intro_playing)();
  void (*menu_update)();
  void (*menu_draw_rasters)();
  void (*menu_draw_sprite)();
};
void opRootUseCalls(const OpRootCalls* calls);  // null: the program's own
const OpRootCalls& opRootOwnCalls();
