// The countdown time limit: the clock task, its operations and its script commands.
#include "Pennick/w_time_limit.h"

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_misc_disp.h"
#include "Presentation/spr_set.h"
#include "Script/scrTraceCode.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr int16_t kGrowFrames = 10;
constexpr float kGrowFrom = 0.1f, kGrowTo = 1.0f;
constexpr float kPanelX = 16.0f, kPanelY = 140.0f;
constexpr float kPanelDepth = 5.0f, kDigitDepth = 4.0f, kMarkerDepth = 3.0f;
constexpr float kDigitsY = 20.0f;
constexpr float kColonX = 67.0f;
constexpr float kDigitX[4] = {8.0f, 38.0f, 76.0f, 106.0f};
constexpr float kMarkerPhase = 0.10471976f;  // pi / 30: one sine hump a second
constexpr int32_t kLargestShown = 99 * 60 + 59;

TimeLimitWork* clock() {
  const GuestAddress task = qz_guest_read32(kTimeLimitTaskWord);
  return task ? static_cast<TimeLimitWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(task))) : nullptr;
}

uint32_t frame_counter() { return qz_guest_read32(kwln::kFrameCounter); }

void set_digits(TimeLimitWork* w) {
  // Choice: 6,000 seconds or more, beyond the two minute digits, show as 99:59.
  const int32_t shown = w->seconds < kLargestShown ? w->seconds : kLargestShown;
  const auto minutes = static_cast<uint8_t>(shown / 60);
  const int32_t seconds = shown % 60;
  w->digits[0] = static_cast<uint8_t>(minutes / 10);
  w->digits[1] = static_cast<uint8_t>(minutes % 10);
  w->digits[2] = static_cast<uint8_t>(seconds / 10);
  w->digits[3] = static_cast<uint8_t>(seconds % 10);
}

// A sprite record of the clock's set placed, drawn and freed; scale words 0 keep the frame's size.
void draw_made(GuestAddress s, float x, float y, float depth, uint8_t fade, uint16_t scale) {
  auto* sp = qz_guest_ptr<CampD8Sprite>(s);
  sp->x = x;
  sp->y = y;
  sp->depth = depth;
  sp->fade = fade;
  sp->scaleX = sp->scaleY = scale;
  campD8SetSprite(s, 1);
  campD8SubmitSprite(s);
}

void draw_sprite(const TimeLimitWork* w, int32_t frame, float x, float y, float depth, uint8_t fade,
                 uint16_t scale) {
  // Mend: no sprite record (the heap is exhausted) draws nothing.
  if (const GuestAddress s = campD8MakeSprite(0, w->spriteSet, frame)) draw_made(s, x, y, depth, fade, scale);
}

}  // namespace

// ---- The task ----

KwlnTask* W_StParts_CreateTimeLimitDrawTask(KwlnTask* parent, int32_t seconds) {
  auto* w = static_cast<TimeLimitWork*>(sg_calloc(1, sizeof(TimeLimitWork), kAllocHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kTimeLimitBasePriority, kTimeLimitTaskName,
                                                  W_StParts_UpdateTimeLimitDrawTask,
                                                  W_StParts_DestroyTimeLimitDrawTask, w);
  if (!task) {
    sg_free(w);  // Mend: no task record to own the work, so it is freed and nothing changes.
    return nullptr;
  }
  // Choice: a clock made while another exists replaces it; the earlier one, unpaused, ends at its
  // next update.
  if (TimeLimitWork* earlier = clock()) {
    earlier->state = kTimeLimitEnd;
    earlier->paused = 0;
  }
  qz_guest_write32(kTimeLimitTaskWord, qz_h2g(task));
  w->state = kTimeLimitCreate;
  w->startRequest = 0;
  w->scale = 0.0f;
  w->easeCounter = 0;
  w->markerIndex = 0;
  w->elapsed = 0;
  w->frozen = 1;
  // Mend: a negative time (which would count away from zero for ever, and read as no clock at -1)
  // starts at zero.
  w->seconds = seconds < 0 ? 0 : seconds;
  set_digits(w);
  w->heldFrames = 0;
  w->paused = 0;
  return task;
}

GuestAddress W_StParts_UpdateTimeLimitDrawTask(KwlnTask* task) {
  auto* w = static_cast<TimeLimitWork*>(kwlnTaskGetWorkData(task));
  if (w->paused == 1) return 0;
  switch (w->state) {
    case kTimeLimitCreate:
      w->spriteSet = func_00112370(kTimeLimitSpriteFile);
      w->state = kTimeLimitLoading;
      [[fallthrough]];
    case kTimeLimitLoading:
      if (H_Maestro_00111f30(w->spriteSet)) w->state = kTimeLimitReady;
      return 0;
    case kTimeLimitReady:
      if (w->startRequest == 1) {
        w->state = kTimeLimitGrowIn;
        w->easeCounter = 0;
      }
      return 0;
    case kTimeLimitGrowIn:
      w->scale = fclEaseInterpolate(1, kGrowFrom, kGrowTo, static_cast<float>(w->easeCounter),
                                    static_cast<float>(kGrowFrames));
      if (w->easeCounter >= kGrowFrames) {
        w->scale = kGrowTo;
        w->state = kTimeLimitRunning;
      } else {
        ++w->easeCounter;
      }
      W_TimeLimit_DrawClock();
      return 0;
    case kTimeLimitRunning:
      W_TimeLimit_DrawClock();
      W_TimeLimit_UpdateCountdown();
      return 0;
    case kTimeLimitEnd:
      return kKwlnTaskEnd;
    default:
      return 0;
  }
}
QZ_HOSTFN(W_StParts_UpdateTimeLimitDrawTask, "ip");

void W_StParts_DestroyTimeLimitDrawTask(KwlnTask* task) {
  auto* w = static_cast<TimeLimitWork*>(kwlnTaskGetWorkData(task));
  if (w && w->spriteSet) func_001124b0(w->spriteSet);
  sg_free(w);
  // Departure: only the clock the word names clears it, so a replaced clock leaves its successor's.
  if (qz_guest_read32(kTimeLimitTaskWord) == qz_h2g(task)) qz_guest_write32(kTimeLimitTaskWord, 0);
}
QZ_HOSTFN(W_StParts_DestroyTimeLimitDrawTask, "vp");

// ---- Operations ----

int32_t FUN_0045a3b0() {
  const TimeLimitWork* w = clock();
  return w && w->state >= kTimeLimitReady ? 1 : 0;
}

void W_StParts_RequestTimeLimitStart() {
  if (TimeLimitWork* w = clock()) w->startRequest = 1;
}

void W_TimeLimit_Stop() {
  if (TimeLimitWork* w = clock()) w->state = kTimeLimitEnd;
}

void W_TimeLimit_SetFrozen(int32_t flag) {
  TimeLimitWork* w = clock();
  if (!w) return;
  w->frozen = static_cast<uint8_t>(flag);
  if (w->frozen)
    w->heldFrames = static_cast<int8_t>(frame_counter() - w->secondStart);
  else
    w->secondStart = frame_counter() - static_cast<uint32_t>(int32_t{w->heldFrames});
}

void W_TimeLimit_SetPaused(int32_t flag) {
  if (TimeLimitWork* w = clock()) w->paused = static_cast<uint8_t>(flag);
}

int32_t W_TimeLimit_GetSeconds() {
  const TimeLimitWork* w = clock();
  return w ? w->seconds : -1;
}

void W_TimeLimit_DrawClock() {
  const TimeLimitWork* w = clock();
  if (!w) return;
  const float s = w->scale;
  const auto scale = static_cast<uint16_t>(qzpc_ee_ftoi(s * 4096.0f));
  const auto fade = static_cast<uint8_t>(w->fade);
  // The panel's own size: its new record measures the frame unscaled.
  const GuestAddress panel = campD8MakeSprite(0, w->spriteSet, kTimeLimitFramePanel);
  if (!panel) return;  // Mend: no sprite record (the heap is exhausted) draws nothing.
  const float halfW = qzpc_ee_div(func_001126b0(panel), 2.0f), halfH = qzpc_ee_div(func_00112740(panel), 2.0f);
  // The clock scales about the panel's centre; at full size the corner is (16, 140).
  const float x = qzpc_ee_add(qzpc_ee_sub(kPanelX, halfW * s), halfW);
  const float y = qzpc_ee_add(qzpc_ee_sub(kPanelY, halfH * s), halfH);
  const float digitsY = qzpc_ee_add(y, kDigitsY * s);
  draw_made(panel, x, y, kPanelDepth, fade, scale);
  draw_sprite(w, kTimeLimitFrameColon, qzpc_ee_add(x, kColonX * s), digitsY, kDigitDepth, fade, scale);
  for (int i = 0; i < 4; ++i)
    draw_sprite(w, kTimeLimitFrameDigit0 + w->digits[i], qzpc_ee_add(x, kDigitX[i] * s), digitsY, kDigitDepth,
                fade, scale);
}

void W_TimeLimit_UpdateCountdown() {
  TimeLimitWork* w = clock();
  if (!w) return;
  const bool counting = !w->frozen && w->seconds != 0;
  if (counting) w->elapsed = static_cast<int8_t>(frame_counter() - w->secondStart);
  const int16_t* m = qz_guest_ptr<int16_t>(kTimeLimitMarkers) + 3 * w->markerIndex;
  const float lit = func_0052e878(static_cast<float>(w->elapsed) * kMarkerPhase) * 255.0f;
  const auto fade = static_cast<uint8_t>(qzpc_ee_ftoi(qzpc_ee_sub(255.0f, lit)));
  draw_sprite(w, static_cast<int8_t>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]), kMarkerDepth, fade,
              0);
  if (!counting || w->elapsed < kTimeLimitFramesPerSecond) return;
  // A second has passed; the frames beyond it are dropped.
  w->secondStart = frame_counter();
  w->markerIndex = static_cast<int8_t>(w->markerIndex >= kTimeLimitMarkerCount - 1 ? 0 : w->markerIndex + 1);
  --w->seconds;
  set_digits(w);
}

// ---- Script commands ----

int32_t W_Misc_ScrCmd_CREATE_TIME_LIMIT() {
  W_StParts_CreateTimeLimitDrawTask(nullptr, scrGetIntPara(0));
  return 1;
}
// Command 418 of the script command table.
QZ_PATCH(0x7B9FC0, W_Misc_ScrCmd_CREATE_TIME_LIMIT, "i");

int32_t FUN_004254c0() {
  scrSetIntReturnVal(FUN_0045a3b0() == 1 ? 1 : 0);
  return 1;
}
// Command 419.
QZ_PATCH(0x7B9FC8, FUN_004254c0, "i");

int32_t FUN_00425530() {
  W_StParts_RequestTimeLimitStart();
  scrSetIntReturnVal(0);
  return 1;
}
// Command 420.
QZ_PATCH(0x7B9FD0, FUN_00425530, "i");

int32_t FUN_00425580() {
  W_TimeLimit_Stop();
  scrSetIntReturnVal(0);
  return 1;
}
// Command 421.
QZ_PATCH(0x7B9FD8, FUN_00425580, "i");

int32_t W_Misc_ScrCmd_FREEZE_TIME_LIMIT() {
  W_TimeLimit_SetFrozen(static_cast<uint8_t>(scrGetIntPara(0)));
  scrSetIntReturnVal(0);
  return 1;
}
// Command 422.
QZ_PATCH(0x7B9FE0, W_Misc_ScrCmd_FREEZE_TIME_LIMIT, "i");

int32_t W_Misc_ScrCmd_GET_TIME_LIMIT_SECONDS() {
  scrSetIntReturnVal(W_TimeLimit_GetSeconds());
  return 1;
}
// Command 423.
QZ_PATCH(0x7B9FE8, W_Misc_ScrCmd_GET_TIME_LIMIT_SECONDS, "i");
