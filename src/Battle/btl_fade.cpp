// The encounter fade task: the cover over the frozen screen, the white flash that dissolves it and
// the fade-in that ends it.
#include "Battle/btl_fade.h"

#include "Battle/btl_command_calc.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_light.h"
#include "Battle/btl_main_state_calls.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_misc.h"
#include "Kernel/h_fade.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// The task's work lives in the program image, which guest memory maps, so the task record can
// hold its guest address.
BtlFadeWork sBtlFadeWork{};

// Every draw, fade and console-state call below goes through this table, so replacing it redirects
// them all; the kwln render-state calls bypass it.
BtlFadeCalls sCalls = btlFadeDefaultCalls();

// Engine render states the update keeps: fog, vertex alpha, shade mode, cull mode, texture
// filter, depth test, depth write.
constexpr uint32_t kRsRaster = 1, kRsDepthTest = 6, kRsShade = 7, kRsDepthWrite = 8, kRsVertexAlpha = 12,
                   kRsFog = 14, kRsCull = 20;
// The raster state is not in this list: the update sets it to 0 at the end instead of putting a
// saved value back.
constexpr uint32_t kKeptStates[7] = {kRsFog, kRsVertexAlpha, kRsShade, kRsCull, 9, kRsDepthTest, kRsDepthWrite};
constexpr uint32_t kShadeGouraud = 2, kCullNone = 1;
// Console render states 2 and 3 as the rest of the frame expects them.
constexpr uint32_t kGsBlendDefault = 0x44, kGsTestDefault = 0x717FB;

const uint8_t* base_scene_colour() { return qz_guest_ptr<uint8_t>(kBtlBaseSceneColour); }

// Three layers of the same frame: one at scale 1.0, then two enlarged ones, the last with the
// additive blend word. In mode 0 the scale 1.025 makes the half width 328, so the quad runs from x
// = -8.5 to 647.5 and overhangs the screen.
void draw_cover(int16_t mode) {
  const float scale = mode == 0 ? 1.025f : 1.01f;
  const uint8_t glow[4] = {255, 255, 255, static_cast<uint8_t>(mode == 0 ? 24 : 16)};
  static constexpr uint8_t kHaze[4] = {255, 255, 255, 5};
  sCalls.quad(1.0f, base_scene_colour(), kBtlFadeBlendNormal, kBtlFadeTest, 1);
  sCalls.quad(scale, glow, kBtlFadeBlendNormal, kBtlFadeTest, 2);
  sCalls.quad(scale, kHaze, kBtlFadeBlendAdd, kBtlFadeTest, 2);
}

// Drops the fraction rather than rounding, then keeps the low byte, so fraction x full must stay
// within 0..255. For example 0.75 x 160 gives 120.
uint8_t trunc_alpha(float fraction, float full) {
  return static_cast<uint8_t>(qzpc_ee_ftoi(fraction * full) & 0xFF);
}

// The frame is counted before drawing, so t runs from 0.05 to 1 and never is 0. At frame 10, t is
// 0.5: the centre alpha is (1 - 0.25) x 160 = 120, the screen and rim alpha (1 - 0.015625) x 255 =
// 251, and the fan radius 1.0. The sixth power keeps the rim strong until late while the centre
// fades early.
void draw_flash(BtlFadeWork* w) {
  w->frame = static_cast<uint16_t>(w->frame + 1);
  const float t = qzpc_ee_div(static_cast<float>(w->frame), static_cast<float>(kBtlFadeFlashFrames));
  // Powers multiply left to right, as plain products in the console float mode.
  const float t2 = t * t;
  const float t6 = t2 * t * t * t * t;
  kwln::set_render_states({{kRsShade, kShadeGouraud},
                           {kRsCull, kCullNone},
                           {kRsFog, 0},
                           {kRsDepthTest, 0},
                           {kRsDepthWrite, 0},
                           {kRsVertexAlpha, 1},
                           {kRsRaster, 0}});
  sCalls.gs_state(2, kBtlFadeBlendNormal);
  sCalls.gs_state(3, kBtlFadeTest);
  sCalls.mask_pair();
  const uint8_t screen = trunc_alpha(qzpc_ee_sub(1.0f, t6), 255.0f);
  sCalls.screen_colour(255, 255, 255, screen, 0);
  const uint8_t centre[4] = {255, 255, 255, trunc_alpha(qzpc_ee_sub(1.0f, t2), 160.0f)};
  const uint8_t rim[4] = {255, 255, 255, screen};
  sCalls.fan(qzpc_ee_div(static_cast<float>(w->frame), 10.0f), centre, rim, kBtlFadeBlendNormal, kBtlFadeTest);
  sCalls.mask_restore();
  sCalls.quad(1.0f, base_scene_colour(), kBtlFadeBlendFlash, kBtlFadeTest, 1);
  // At frame 20 both alphas have reached 0, and the wait for the fade-in starts with the next
  // update.
  if (w->frame >= kBtlFadeFlashFrames) w->phase = kBtlFadeWaitFadeIn;
}

}  // namespace

BtlFadeCalls btlFadeDefaultCalls() {
  return {SgpGsRenderStateSet,    H_Fade_IsFadeOutDone,       H_Fade_FadeIn,
          FUN_002fe0b0,           FUN_002fe780,               effMiscDrawScreenColor,
          mdlEffectEmitMaskedTagPair, mdlFileRestoreFrame1Packet};
}

// The table is copied, so the caller's record need not outlive the call.
void btlFadeUseCalls(const BtlFadeCalls* calls) { sCalls = calls ? *calls : btlFadeDefaultCalls(); }

const BtlFadeCalls& btlFadeCalls() { return sCalls; }

BtlFadeWork* btlFadeWork() { return &sBtlFadeWork; }

// Phase and mode are written before the task exists, so its first update already finds them. Frame
// and delay are left to btlFadeStart.
KwlnTask* btlFadeCreateTask(int32_t mode) {
  if (KwlnTask* task = kwlnTaskGetTaskByName(kBtlFadeTaskName)) return task;
  sBtlFadeWork.phase = kBtlFadeCover;
  sBtlFadeWork.mode = static_cast<int16_t>(mode);
  return kwlnTaskCreate(nullptr, kBtlFadeTaskName, kBtlFadeTaskPriority, btlFadeUpdate, nullptr, &sBtlFadeWork);
}

// Only sets the work; the running task does the drawing. A delay of 3 gives three more cover
// frames and the first flash frame on the fourth update. Pass zero or more, as the countdown ends
// only at exactly 0.
void btlFadeStart(int16_t delay) {
  sBtlFadeWork.frame = 0;
  sBtlFadeWork.delay = delay;
  sBtlFadeWork.phase = kBtlFadeFlash;
}

void btlFadeStartImmediate() { btlFadeStart(0); }

int32_t btlFadeIsActive() { return sBtlFadeWork.phase != kBtlFadeIdle ? 1 : 0; }

int32_t btlFadeAllowsBattleTransition() { return 1; }

int32_t btlFadeSuppressesFormationUpdates() { return 0; }

GuestAddress btlFadeUpdate(KwlnTask*) {
  BtlFadeWork* w = &sBtlFadeWork;
  uint32_t kept[7];
  // Must come before the phase's drawing, which overwrites these states.
  for (int i = 0; i < 7; ++i) kept[i] = kwln::get_render_state(kKeptStates[i]);
  GuestAddress next = 0;
  switch (w->phase) {
    case kBtlFadeCover: draw_cover(w->mode); break;
    case kBtlFadeFlash:
      if (w->delay != 0) {
        w->delay = static_cast<int16_t>(w->delay - 1);
        draw_cover(w->mode);
      } else {
        draw_flash(w);
      }
      break;
    case kBtlFadeWaitFadeIn:
      // Polled once per update with nothing drawn meanwhile; leaving the phase ensures the fade-in
      // is requested only once.
      if (sCalls.fade_out_done()) {
        sCalls.fade_in();
        w->phase = kBtlFadeIdle;
        next = kKwlnTaskEnd;
      }
      break;
    default: break;
  }
  for (int i = 0; i < 7; ++i) kwln::set_render_state(kKeptStates[i], kept[i]);
  kwln::set_render_state(kRsRaster, 0);
  // The console states are not read back first, so they return to fixed defaults whatever they
  // held before.
  sCalls.gs_state(2, kGsBlendDefault);
  sCalls.gs_state(3, kGsTestDefault);
  return next;
}
QZ_HOSTFN(btlFadeUpdate, "ip");
