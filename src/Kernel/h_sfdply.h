// The movie playback task "H_SfdPlay": one full-screen movie of the game's movie table at a time,
// in a one-shot form (ends with the movie) and an idle form that the script command CALL_MOVIE
// gives movies to; and the raster tile upload that hands its frames to the renderer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"

struct KwlnTask;

// Task states.
constexpr uint16_t kSfdIdle = 0, kSfdPrepare = 2, kSfdFadeIn = 3, kSfdPlaying = 4, kSfdFadeOut = 5, kSfdEnd = 6;

constexpr uint32_t kSfdTaskPriority = 7383;
constexpr int16_t kSfdIdleMovieId = 7;
constexpr uint32_t kSfdFrameCopySize = 0x118000;  // 640 x 448 pixels of 4 bytes
constexpr int32_t kSfdMaxFrameWidth = 640, kSfdMaxFrameHeight = 448;
// Event flags: a movie is playing; the task's large allocations may fail without an assertion.
constexpr int32_t kSfdFlagPlaying = 5127;
constexpr int32_t kSfdFlagQuietAlloc = 5146;
// The script command table entries of CALL_MOVIE (426) and MOVIE_SYNC (427).
constexpr int kSfdCmdCallMovie = 426, kSfdCmdMovieSync = 427;

// Creation parameters handed to the movie player (twelve words).
struct SfdPlayerParams {
  uint32_t words[12];
};
static_assert(sizeof(SfdPlayerParams) == 48);
constexpr int kSfdParamWork = 6, kSfdParamWorkSize = 7;

// The task's work block (544 bytes of engine memory).
struct SfdPlayWork {
  uint32_t player;
  SfdPlayerParams params;
  GuestAddress raster;
  uint32_t audioFlag;
  SgIm2DVertex vertices[4];
  GuestAddress workBuffer;
  uint16_t state;
  int16_t movieId;
  uint16_t step;
  uint8_t unused0[2];
  uint32_t oneShot;
  uint32_t toolkitsClosed;
  GuestAddress frameCopy;
  int32_t fadeOutCount;
  int32_t fadeInCount;
  int32_t frameWidth;
  int32_t frameHeight;
  uint8_t unused1[188];
};
static_assert(sizeof(SfdPlayWork) == 544);
static_assert(offsetof(SfdPlayWork, raster) == 52 && offsetof(SfdPlayWork, vertices) == 60 &&
              offsetof(SfdPlayWork, workBuffer) == 316 && offsetof(SfdPlayWork, state) == 320 &&
              offsetof(SfdPlayWork, oneShot) == 328 && offsetof(SfdPlayWork, frameCopy) == 336 &&
              offsetof(SfdPlayWork, frameHeight) == 352);

// A row of the movie table (40 bytes, in the executable's data at kSfdMovieTable).
struct SfdMovieEntry {
  uint16_t rasterType;  // 5: 640 x 448, full height; 6: 640 x 368, letterboxed; else no raster
  uint8_t unused0[2];
  GuestAddress name;
  uint8_t unused1[4];
  int32_t width;
  int32_t height;
  uint32_t audioFlag;
  uint8_t unused2[4];
  uint32_t fadeFlag;
  int16_t fadeOutStart;   // frame number
  int16_t fadeOutLength;  // frames
  int16_t fadeInLength;   // frames; 0: none
  uint8_t unused3[2];
};
static_assert(sizeof(SfdMovieEntry) == 40 && offsetof(SfdMovieEntry, width) == 12 &&
              offsetof(SfdMovieEntry, audioFlag) == 20 && offsetof(SfdMovieEntry, fadeFlag) == 28 &&
              offsetof(SfdMovieEntry, fadeOutStart) == 32);
constexpr GuestAddress kSfdMovieTable = 0x5D4B70;
// The rows that lie before the next table of the executable's data (the sound-bank paths at
// 0x5D53A0): movie ids from scripts are checked against them.
constexpr int32_t kSfdMovieRows = (0x5D53A0 - kSfdMovieTable) / sizeof(SfdMovieEntry);

// The player's description of the current frame (144 bytes).
struct SfdFrameInfo {
  GuestAddress pixels;  // 0: no frame
  uint32_t word1, word2;
  int32_t width, height;
  int32_t columns, rows;
  uint32_t word7, word8;
  int32_t frameNumber;
  uint32_t rest[26];
};
static_assert(sizeof(SfdFrameInfo) == 144 && offsetof(SfdFrameInfo, frameNumber) == 36);

// Static state shared by the task's frames and the commands.
extern GuestAddress sSfdFrameImage;  // the frame copy to upload, 0 when none
extern int32_t sSfdFrameColumns;
extern int32_t sSfdFrameRows;
extern GuestAddress sSfdPlayTask;    // the idle task, 0 when none

KwlnTask* H_SfdPlay_CreateTask(KwlnTask* parent, int32_t movieId);
KwlnTask* func_0010bce0(KwlnTask* parent, int32_t movieId);  // the staff roll's entry
KwlnTask* H_SfdPlay_CreateTaskIdle(KwlnTask* parent);
GuestAddress H_SfdPlay_UpdateTask(KwlnTask* task);
void H_SfdPlay_DestroyTask(KwlnTask* task);
void H_SfdPlay_Release(SfdPlayWork* work);
// Script commands: 1 to go on, 0 to run again on the next frame.
int32_t H_SfdPlayCmd_CALL_MOVIE();
int32_t H_SfdPlayCmd_MOVIE_SYNC();

// Forwards a movie frame (image guest address, column and row counts) to the renderer.
void gsUploadRasterTiles(void* raster, GuestAddress image, int32_t columns, int32_t rows);

// The calls of the movie task into the player, the engine and the game; tests put recording
// stand-ins in their place.
struct SfdPlayServices {
  int32_t (*work_size)(void* params);
  uint32_t (*create)(void* params);
  void (*set_sync)(uint32_t player, int32_t mode);
  void (*get_frame)(uint32_t player, void* frame);
  void (*release_frame)(uint32_t player);
  int32_t (*status)(uint32_t player);
  void (*close)(uint32_t player);
  void (*stop_audio)(uint32_t player);
  int32_t (*start_playback)(GuestAddress player, const char* name, int32_t audio);
  void (*upload)(void* raster, GuestAddress image, int32_t columns, int32_t rows);
  void* (*raster_create)(int32_t width, int32_t height, int32_t depth, int32_t flags);
  int (*raster_destroy)(void* raster);
  void* (*camera_begin)(void* camera);
  void* (*camera_end)(void* camera);
  int (*open_2d)(void* camera);
  int (*close_2d)();
  int (*open_anim)();
  int (*close_anim)();
  void* (*uv_list_create)(void* schema);
  void* (*uv_list_destroy)(void* schema);
  int32_t (*uv_dictionary_count)(void* schema);
  void (*scene_destroy)();
  void (*reset_pc_model_slots)();
  void (*admini_force_passed)();
  int (*widescreen)();
  int32_t (*fade_out_done)();
  void (*fade_set_type)(int16_t type);
  void (*fade_set_color)(uint8_t red, uint8_t green, uint8_t blue);
  void (*set_flag)(int32_t flag, int32_t value);
  int32_t (*int_param)(int32_t n);
};
void H_SfdPlay_UseServices(const SfdPlayServices* services);  // null: the real calls
