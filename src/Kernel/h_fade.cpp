// The fade service: the fade-out, covered and fade-in phases of the one fade that may exist, drawn
// every frame as a full-screen colour quad, a pair of 2D animations, or the day fade's effect and
// growing image.
#include "Kernel/h_fade.h"

#include <cstdio>
#include <cstring>

#include "Graphics/Effect/mdl_effect.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "Kernel/main.h"
#include "Main/dat.h"
#include "Presentation/presentation.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"

namespace {

uint16_t sFadeState = kFadeOutAsked;

constexpr int16_t kDefaultDuration = 15;
constexpr int16_t kDayDuration = 40;
constexpr int32_t kDayTimeSlot = 8;
constexpr int32_t kFlagDayFade = 5138;
constexpr uint32_t kAnimPriority = 6325;
constexpr int32_t kDayEffectLayer = 7;

// The covering colour of the colour, animation and day kinds.
constexpr uint8_t kCoverR = 15, kCoverG = 31, kCoverB = 40;

struct AnimPair {
  const char* out;
  const char* in;
};
AnimPair anim_files(int16_t kind) {
  switch (kind) {
    case kFadeKindTime: return {"camp/fade/if_time_1a.anm", "camp/fade/if_time_1b.anm"};
    case kFadeKindArea: return {"camp/fade/if_area_2a.anm", "camp/fade/if_area_2b.anm"};
    case kFadeKindMove: return {"camp/fade/if_move_4a.anm", "camp/fade/if_move_4b.anm"};
    default: return {"camp/fade/if_lr_0a.anm", "camp/fade/if_lr_0b.anm"};
  }
}

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
void* object_at(GuestAddress a) { return a ? qz_g2h(a) : nullptr; }
GuestAddress guest_of(const void* p) { return p ? qz_h2g(p) : 0; }

// Ends the task of an animation word with its hierarchy and clears the word.
void end_task(GuestAddress& word) {
  if (!word) return;
  kwlnTaskDestroyWithHierarchy(task_at(word));
  word = 0;
}

// Mend: an animation task that ended before its set-up finished (its file could not be opened or
// held no maestro) never reports it finished; the fade says which file it could not play, drops
// the task's word and goes on without the animation, where it waited for ever.
bool ended_unbuilt(GuestAddress& word, const char* file) {
  const int state = kwlnTaskGetState(task_at(word));
  if (state != 0 && state != static_cast<int>(kKwlnTaskEnding)) return false;
  std::fprintf(stderr, "jqpc: fade: %s could not be played; the fade goes on without it\n", file);
  word = 0;
  return true;
}

bool fading_in() {
  return sFadeState == kFadeInAsked || sFadeState == kFadeInRunning || sFadeState == kFadeInLoading;
}

// counter x 255 / duration. A length of 0 frames or less has no steps: the fade-out side is
// covered at once and the fade-in side clear at once.
int32_t alpha_now(const HFadeWork* w) {
  if (w->duration <= 0) return fading_in() ? 0 : 255;
  return w->counter * 255 / w->duration;
}

// The full-screen quad, as a triangle strip through the engine's 2D primitive function.
void draw_quad(uint8_t r, uint8_t g, uint8_t b, int32_t alpha) {
  kwln::set_render_state(1, 0);
  auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  if (!camera) return;  // no camera, no depth to draw at
  float near_clip;
  std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
  const float z = qzpc_ee_sub(kwln::near_screen_z(), 100.0f);
  const float recip_z = qzpc_ee_div(1.0f, near_clip);
  static constexpr float kCorners[4][2] = {{0.0f, 0.0f}, {640.0f, 0.0f}, {0.0f, 448.0f}, {640.0f, 448.0f}};
  kwln::im2d_screen_strip(kCorners, z, recip_z, r, g, b, static_cast<float>(alpha));
}

// The fade-out phases shared by the colour, white and day kinds.
void step_fade_out(HFadeWork* w) {
  if (sFadeState == kFadeOutAsked) {
    w->counter = 1;
    sFadeState = kFadeOutRunning;
  } else {
    ++w->counter;
  }
  // Covered once the counter reaches the length (a length shortened meanwhile included).
  if (w->counter >= w->duration) {
    if (w->duration > 0) w->counter = w->duration;
    sFadeState = kFadeCovered;
  }
}

// Counts the fade-in down; the fade ends when it reaches 0.
void step_fade_in(HFadeWork* w) {
  --w->counter;
  if (w->counter <= 0) w->active = 0;
}

// Colour and white kinds.
void colour_step(uint8_t r, uint8_t g, uint8_t b, bool ends_animations) {
  HFadeWork* w = H_Fade_Work();
  switch (sFadeState) {
    case kFadeOutAsked:
    case kFadeOutRunning:
      step_fade_out(w);
      break;
    case kFadeCovered:
      if (ends_animations) {
        w->counter = w->duration;
        end_task(w->outTask);
        end_task(w->inTask);
      }
      break;
    case kFadeInAsked:
      if (ends_animations) {
        end_task(w->outTask);
        end_task(w->inTask);
      }
      w->counter = w->duration;
      sFadeState = kFadeInRunning;
      if (w->duration <= 0) w->active = 0;
      break;
    case kFadeInRunning:
      step_fade_in(w);
      break;
    default:
      break;
  }
  draw_quad(r, g, b, alpha_now(w));
}

// ---- The day fade's effect ----

void create_day_effect(HFadeWork* w) {
  if (w->effect) return;
  uint32_t size = 0;
  const void* image = H_Cdvd_CacheFindFile("camp/camp/I_25.EPL", &size);
  if (image) w->effect = guest_of(FUN_0034fcd0(image));
  w->ramp = 0;
}

// Places the effect at the origin, scale 1, and advances it one step.
void run_day_effect(HFadeWork* w) {
  void* e = object_at(w->effect);
  if (!e) return;
  static constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};
  mdlEffectSetChildPositionVec(e, kOrigin);
  FUN_0034ff70(e, 1.0f);
  FUN_0034fd30(e);
}

void show_day_effect(HFadeWork* w) {
  if (void* e = object_at(w->effect)) func_0034fd70(e, kDayEffectLayer);
}

void destroy_day_texture(HFadeWork* w) {
  if (w->texture) qzsg_SgTextureDestroy(object_at(w->texture));
  w->texture = 0;
}

// The day image grows about the screen centre while it fades.
void draw_day_image(const HFadeWork* w) {
  const int32_t k = (w->duration - w->counter) * 5000 / w->duration;
  const int32_t degrees = w->counter * 90 / w->duration;
  const float pi = 3.14159265358979f;
  const float s = func_0052e878(qzpc_ee_div(pi * static_cast<float>(degrees), 180.0f));
  const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>(s * 255.0f)) & 0xFF;
  const uint32_t rgba = (0x00u << 24) | (0x24u << 16) | (0x20u << 8) | alpha;
  func_001140d0(99.0f, rgba, static_cast<float>(-(k / 2)), static_cast<float>(-(k / 2) - 96), 640 + k, 640 + k,
                w->texture);
}

}  // namespace

void H_Fade_ReadPak() {
  HCdvdRequest* request = H_Cdvd_Request("camp/fade_pak.pak", 1);
  qz_guest_write32(kFadePakRequest, guest_of(request));
  if (request) H_Cdvd_ReadSync(request);
}
QZ_NATIVE(0x107020, H_Fade_ReadPak, "v");

int32_t H_Fade_FadeOut() {
  HFadeWork* w = H_Fade_Work();
  if (w->active) return 0;
  w->duration = kDefaultDuration;
  w->active = 1;
  sFadeState = kFadeOutAsked;
  w->red = w->green = w->blue = 0;
  w->kind = kFadeKindLeftRight;
  return 1;
}
QZ_NATIVE(0x108570, H_Fade_FadeOut, "i");

int32_t H_Fade_FadeIn() {
  HFadeWork* w = H_Fade_Work();
  if (!w->active || sFadeState != kFadeCovered) return 0;
  w->duration = kDefaultDuration;
  sFadeState = kFadeInAsked;
  if (datGetTime() == kDayTimeSlot && datGetFlag(kFlagDayFade)) {
    datSetFlag(kFlagDayFade, 0);
    w->duration = kDayDuration;
    w->counter = kDayDuration;
    w->kind = kFadeKindDay;
  }
  return 1;
}
QZ_NATIVE(0x1085C0, H_Fade_FadeIn, "i");

void H_Fade_SetType(int16_t kind) { H_Fade_Work()->kind = kind; }
QZ_NATIVE(0x108670, H_Fade_SetType, "vi");

void H_Fade_SetCustomColor(uint8_t red, uint8_t green, uint8_t blue) {
  HFadeWork* w = H_Fade_Work();
  w->red = red;
  w->green = green;
  w->blue = blue;
}
QZ_NATIVE(0x108680, H_Fade_SetCustomColor, "viii");

void H_Fade_SetDuration(int16_t frames) {
  HFadeWork* w = H_Fade_Work();
  w->duration = frames;
  if (w->counter > frames) w->counter = frames;
}
QZ_NATIVE(0x1086A0, H_Fade_SetDuration, "vi");

int32_t H_Fade_IsHolding() { return H_Fade_Work()->active && sFadeState == kFadeCovered ? 1 : 0; }
QZ_NATIVE(0x1086D0, H_Fade_IsHolding, "i");

int32_t H_Fade_IsFadeOutDone() { return !H_Fade_Work()->active || sFadeState == kFadeCovered ? 1 : 0; }
QZ_NATIVE(0x108710, H_Fade_IsFadeOutDone, "i");

void H_Fade_Clear() {
  HFadeWork* w = H_Fade_Work();
  if (!w->active) return;
  w->active = 0;
  end_task(w->outTask);
}
QZ_NATIVE(0x1071B0, H_Fade_Clear, "v");

int jqws_fade_active() { return H_Fade_Work()->active ? 1 : 0; }

void H_Fade_Main() {
  kwln::set_render_states({{6, 1}, {7, 2}, {8, 1}, {10, 5}, {11, 6}, {9, 2}, {12, 1}});
  const HFadeWork* w = H_Fade_Work();
  if (!w->active) return;
  switch (w->kind) {
    case kFadeKindLeftRight:
    case kFadeKindTime:
    case kFadeKindArea:
    case kFadeKindMove: H_Fade_Anim(); break;
    case kFadeKindColour:
    case kFadeKindColour2: H_Fade_Transition(); break;
    case kFadeKindWhite: H_Fade_White(); break;
    case kFadeKindDay: H_Fade_Day(); break;
    case kFadeKindCustom: H_Fade_Custom(); break;
    default: break;  // other kinds draw nothing
  }
}
QZ_NATIVE(0x107060, H_Fade_Main, "v");

void H_Fade_Transition() { colour_step(kCoverR, kCoverG, kCoverB, true); }
QZ_NATIVE(0x1075B0, H_Fade_Transition, "v");

void H_Fade_Custom() {
  const HFadeWork* w = H_Fade_Work();
  colour_step(w->red, w->green, w->blue, true);
}
QZ_NATIVE(0x1081E0, H_Fade_Custom, "v");

void H_Fade_White() { colour_step(255, 255, 255, false); }
QZ_NATIVE(0x1078A0, H_Fade_White, "v");

void H_Fade_Anim() {
  HFadeWork* w = H_Fade_Work();
  const AnimPair files = anim_files(w->kind);
  switch (sFadeState) {
    case kFadeOutAsked: {
      KwlnTask* t = H_Maestro_CreateTask(nullptr, kAnimPriority, files.out);
      w->outTask = guest_of(t);
      if (t) H_Maestro_00111f20(t, 1);
      sFadeState = kFadeOutLoading;
      [[fallthrough]];
    }
    case kFadeOutLoading: {
      KwlnTask* t = task_at(w->outTask);
      if (!t || ended_unbuilt(w->outTask, files.out)) {
        sFadeState = kFadeCovered;  // no animation to wait for
      } else if (H_Maestro_FinishedInit(t)) {
        H_Maestro_RequestDraw(t);
        sFadeState = kFadeOutRunning;
      }
      break;
    }
    case kFadeOutRunning: {
      KwlnTask* t = task_at(w->outTask);
      if (!t || H_Maestro_00111cb0(t)) {
        sFadeState = kFadeCovered;
        end_task(w->outTask);
      }
      break;
    }
    case kFadeCovered:
      draw_quad(kCoverR, kCoverG, kCoverB, 255);
      break;
    case kFadeInAsked: {
      KwlnTask* t = H_Maestro_CreateTask(nullptr, kAnimPriority, files.in);
      w->inTask = guest_of(t);
      if (t) H_Maestro_SetShouldLoop(t, 0);
      sFadeState = kFadeInLoading;
      draw_quad(kCoverR, kCoverG, kCoverB, 255);
      break;
    }
    case kFadeInLoading: {
      KwlnTask* t = task_at(w->inTask);
      if (!t || ended_unbuilt(w->inTask, files.in)) {
        end_task(w->outTask);
        sFadeState = kFadeInRunning;  // no animation to play: the fade ends below
      } else if (H_Maestro_FinishedInit(t)) {
        H_Maestro_RequestDraw(t);
        end_task(w->outTask);
        sFadeState = kFadeInRunning;
      }
      draw_quad(kCoverR, kCoverG, kCoverB, 255);
      break;
    }
    case kFadeInRunning: {
      // Ends with the fade-in animation's task (ending, or gone altogether).
      const int state = w->inTask ? kwlnTaskGetState(task_at(w->inTask)) : 0;
      if (state == static_cast<int>(kKwlnTaskEnding) || state == 0) {
        w->inTask = 0;
        w->active = 0;
      }
      break;
    }
    default:
      break;
  }
}
QZ_NATIVE(0x1071F0, H_Fade_Anim, "v");

void H_Fade_Day() {
  HFadeWork* w = H_Fade_Work();
  switch (sFadeState) {
    case kFadeOutAsked:
    case kFadeOutRunning:
      step_fade_out(w);
      break;
    case kFadeCovered: {
      create_day_effect(w);
      run_day_effect(w);
      if (void* e = object_at(w->effect)) {
        uint8_t rgba[4] = {255, 255, 255, 255};
        if (w->ramp <= 99) {
          ++w->ramp;
          rgba[3] = static_cast<uint8_t>(w->ramp * 255 / 100);
        }
        mdlEffectSetPackedColor(e, rgba);
      }
      show_day_effect(w);
      w->counter = w->duration;
      break;
    }
    case kFadeInAsked:
      end_task(w->outTask);
      end_task(w->inTask);
      w->counter = w->duration;
      create_day_effect(w);
      run_day_effect(w);
      show_day_effect(w);
      destroy_day_texture(w);
      w->loadRequest = hsfdAsyncRequest(kHsfdAsyncReadTexture, "camp/camp/i_time25_01.tmx", nullptr, 0, nullptr,
                                        nullptr, 0, nullptr, nullptr, nullptr, "h_fade.c", 547);
      sFadeState = kFadeInLoading;
      break;
    case kFadeInLoading: {
      run_day_effect(w);
      show_day_effect(w);
      int32_t finished = 0;
      w->texture = hsfdAsyncTakeResult(w->loadRequest, &finished, nullptr);
      if (finished) {
        w->loadRequest = 0;
        sFadeState = kFadeInRunning;
      } else {
        w->texture = 0;
      }
      break;
    }
    case kFadeInRunning:
      --w->counter;
      if (w->counter <= 0) {
        if (void* e = object_at(w->effect)) FUN_0034fcf0(e);
        w->effect = 0;
        w->active = 0;
        destroy_day_texture(w);
        break;  // the quad below, now clear
      }
      run_day_effect(w);
      draw_day_image(w);
      return;
    default:
      break;
  }
  draw_quad(kCoverR, kCoverG, kCoverB, alpha_now(w));
}
QZ_NATIVE(0x107B20, H_Fade_Day, "v");
