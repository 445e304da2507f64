// The slot-change display "h_TimeChgDraw" and the 25th-hour display it hands over to.
//
// When only the time slot changes, the day-parts display starts "h_TimeChgDraw" as its child: the
// old slot's caption fades in at the middle of the screen, swings away, the new slot's caption
// swings in, holds and leaves towards the corner panel. A change into the 25th hour fades the
// caption and plays "h_Time25ChgDraw" instead: two full-screen 2D animations one after the other,
// a screen fade, the music stopped and an event sound.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct HCdvdRequest;

// ---- The slot-change display ----
constexpr uint32_t kClndTimeChgPriority = 6335;
constexpr const char* kClndTimeChgArchive = "camp/time_chg.pak";  // member 0: the captions' sprite file
constexpr int32_t kClndTime25Slot = 8;
// Caption parts A (the slot's name) and B (its subtitle) stand at these points before any offset.
constexpr float kClndTimeChgCaptionX = 207.0f, kClndTimeChgCaptionAY = 183.0f, kClndTimeChgCaptionBY = 211.0f;
constexpr float kClndTimeChgCaptionDepth = 50.0f;

// States of the display's update.
namespace clnd_time_chg {
constexpr int32_t kLoadArchive = 0, kLoadSprites = 1, kOldIn = 2, kHold = 3, kSwingOut = 4, kSwingIn = 5,
                  kSubtitleIn = 6, kLeave = 7, kFadeTo25 = 8, kStart25 = 9, kWait25 = 10, kWaitMessage = 11;
}

// The display's work (36 bytes, zeroed, from the engine heap).
struct ClndTimeChgWork {
  int32_t state;
  GuestAddress spriteSet;  // made from the archive's member 0
  int32_t oldSlot;
  int16_t shownSlot;  // the slot whose caption is drawn (the word's low 16 bits)
  int16_t unused;
  int32_t newSlot;
  int32_t counter;  // updates in the current state
  GuestAddress time25Task;     // "h_Time25ChgDraw"
  GuestAddress conditionTask;  // "h_ConditionHelpDraw"
  GuestAddress request;        // HCdvdRequest of the archive
};
static_assert(sizeof(ClndTimeChgWork) == 36 && offsetof(ClndTimeChgWork, shownSlot) == 12 &&
              offsetof(ClndTimeChgWork, time25Task) == 24 && offsetof(ClndTimeChgWork, request) == 32);

// Starts the slot-change sequence from `old_slot` to `new_slot` under `parent` (the day-parts
// display); the task or null.
KwlnTask* clndCreateTimeChgDrawTask(KwlnTask* parent, int32_t old_slot, int32_t new_slot);
GuestAddress clndUpdateTimeChgDrawTask(KwlnTask* task);
// Destroys the sprite set, drops the archive request and frees the work.
void clndDestroyTimeChgDrawTask(KwlnTask* task);

// The caption frames of a slot (today's Sunday or holiday rule included), 0 for unknown slots.
int32_t clndTimeChgCaptionFrameA(int32_t slot);
int32_t clndTimeChgCaptionFrameB(int32_t slot);
// Caption part A, and part B (not drawn at the alpha reduction 255), of `slot` offset by (dx, dy).
void func_00186a40(GuestAddress set, float dx, float dy, int32_t reduction, int32_t slot);
void func_00186bd0(GuestAddress set, float dx, float dy, int32_t reduction, int32_t slot);

// ---- The 25th-hour display ----
constexpr uint32_t kClndTime25Priority = 6336, kClndTime25AnimPriority = 7378;
constexpr const char* kClndTime25AnimA = "camp/if_t25_5a.anm";
constexpr const char* kClndTime25AnimB = "camp/if_t25_5b.anm";
constexpr const char* kClndTime25Sound = "SOUND2/EVENT/EVE_138.ADX";
constexpr int32_t kClndTime25SoundChannel = 3;
constexpr int32_t kClndTime25Flag = 5138;  // set once the 25th-hour scene has started

namespace clnd_time25 {
constexpr int32_t kCreate = 0, kWaitReady = 1, kFirst = 2, kSwitch = 3, kSecond = 4;
}

// The 25th-hour display's work (24 bytes, zeroed, from the engine heap).
struct ClndTime25ChgWork {
  int32_t state;
  int32_t alpha;    // alpha counter
  int32_t counter;  // updates of the first animation
  GuestAddress first;   // animation task of "camp/if_t25_5a.anm"
  GuestAddress second;  // animation task of "camp/if_t25_5b.anm"
  int32_t unused;
};
static_assert(sizeof(ClndTime25ChgWork) == 24 && offsetof(ClndTime25ChgWork, second) == 16);

// Stops the music, starts "h_Time25ChgDraw" under `parent` and sets flag 5138; the task or null.
KwlnTask* clndCreateTime25ChgDrawTask(KwlnTask* parent);
GuestAddress clndUpdateTime25ChgDrawTask(KwlnTask* task);
// Ends the animation tasks still named in the work and frees it.
void clndDestroyTime25ChgDrawTask(KwlnTask* task);

// ---- Calls into other subsystems; tests put recording stand-ins in their place ----
struct ClndTimeChgCalls {
  HCdvdRequest* (*request)(const char* path, int32_t archive);            // H_Cdvd_Request
  int32_t (*is_loaded)(HCdvdRequest* request);                            // H_Cdvd_IsFileLoaded
  void* (*archive_member)(HCdvdRequest* request, int32_t index, uint32_t* size);  // H_Cdvd_ArchiveGetFile
  int32_t (*drop_request)(HCdvdRequest* request);                         // H_Cdvd_Destroy
  GuestAddress (*make_set)(GuestAddress image);                           // func_00112420
  int (*set_loaded)(GuestAddress set);                                    // H_Maestro_00111f30
  void (*destroy_set)(GuestAddress set);                                  // func_001124b0
  void (*sprite)(int32_t unused, GuestAddress set, int32_t frame, float x, float y, uint8_t fade,
                 float depth);                                            // func_001159f0
  void (*stop_music)();                                                   // H_Snd_StopBgm
  int32_t (*play_file)(int32_t channel, const char* path);                // H_Snd_PlayFile
  int32_t (*stop_channel)(int32_t channel, int32_t ignored);              // func_00109f60
  void (*fade_type)(int16_t type);                                        // H_Fade_SetType
  void (*fade_duration)(int16_t frames);                                  // H_Fade_SetDuration
  int32_t (*fade_out)();                                                  // H_Fade_FadeOut
  int32_t (*fade_holding)();                                              // H_Fade_IsHolding
  KwlnTask* (*anim_create)(KwlnTask* parent, uint32_t priority, const char* path);  // H_Maestro_CreateTask
  int (*anim_ready)(KwlnTask* task);                                      // H_Maestro_FinishedInit
  void (*anim_stop_at_end)(KwlnTask* task, int32_t stop);                 // H_Maestro_00111f20
  void (*anim_play)(KwlnTask* task);                                      // H_Maestro_RequestDraw
  int (*anim_at_end)(KwlnTask* task);                                     // H_Maestro_00111cb0
  void (*anim_alpha)(KwlnTask* task, float multiplier);                   // H_Maestro_SetAlphaMult
};
void clndUseTimeChgCalls(const ClndTimeChgCalls* calls);  // null: the program's own
const ClndTimeChgCalls& clndTimeChgCalls();
// 1 when the task named by the word has reached its ending state or is gone.
bool clndTimeChgTaskEnded(GuestAddress task);
