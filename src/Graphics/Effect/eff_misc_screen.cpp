// The flat screen colour fill: one triangle strip over the 640 x 448 screen at the engine's near
// screen depth, optionally with the render states it needs set around it.
#include <cstring>

#include "Graphics/Effect/eff_misc.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"

namespace {

// {engine render state, value}: fog off, vertex alpha on, Gouraud shading, no culling, depth test
// on, depth write off.
constexpr uint32_t kEffRenderStates[6][2] = {{14, 0}, {12, 1}, {7, 2}, {20, 1}, {6, 1}, {8, 0}};

EffGsStateSet sGsStateSet = nullptr;

}  // namespace

void effMiscGsStateSet(int32_t state, uint32_t value) {
  if (sGsStateSet) sGsStateSet(state, value);
  else SgpGsRenderStateSet(state, value);
}

void effMiscUseGsStateSet(EffGsStateSet set) { sGsStateSet = set; }

void effMiscDrawScreenColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint32_t handle_states) {
  uint32_t saved[6] = {};
  if (handle_states) {
    for (int i = 0; i < 6; ++i) {
      saved[i] = kwln::get_render_state(kEffRenderStates[i][0]);
      kwln::set_render_state(kEffRenderStates[i][0], kEffRenderStates[i][1]);
    }
    kwln::set_render_state(1, 0);
    effMiscGsStateSet(2, 0x44);
    effMiscGsStateSet(3, 0x717FB);
  }
  // Departure: without a main camera there is no near plane to draw at, so nothing is drawn.
  if (const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera())) {
    float near_clip;
    std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
    const float z = kwln::near_screen_z();
    const float recip_z = qzpc_ee_div(1.0f, near_clip);
    static constexpr float kCorners[4][2] = {{0.0f, 0.0f}, {0.0f, 448.0f}, {640.0f, 0.0f}, {640.0f, 448.0f}};
    kwln::im2d_screen_strip(kCorners, z, recip_z, r, g, b, a);
  }
  if (handle_states)
    for (int i = 0; i < 6; ++i) kwln::set_render_state(kEffRenderStates[i][0], saved[i]);
}
