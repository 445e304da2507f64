// The widescreen aspect factor from the aspect setting and the window, and the widening of
// perspective cameras by it during their updates. Where the game's own widescreen mode is in
// force the game widens its views itself and cameras are left alone.
#include "platform/gl/aspect.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gl/context_switches.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/guest_memory.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/jq_platform.h"
#include "platform/settings/video.h"
#include "sg/sg.h"
#include "sg/sg_frame.h"

// Keeps one horizontal factor and applies it to perspective cameras for the length of an update.
// updateAspect derives the factor from the mode and window, and qzgl_aspect_set stores it with the
// matching logical width. The begin call pushes the camera on a small stack and widens its view
// window in place; the end call pops the entry and puts the saved values back, so the calls must
// nest strictly. The two query functions at the end let other code ask for the unwidened width or
// the scale.
float qzgl_aspect_width = 1.0f;
uint32_t qzgl_aspect_native_width = 640;

namespace {

// Camera record fields the widening reads and writes.
constexpr uint32_t kProjection = 20;
constexpr uint32_t kViewWindow = 104;
constexpr uint32_t kRecipViewWindow = 112;
constexpr uint32_t kPerspective = 1;
constexpr uint8_t kCameraTextureRaster = 5;

struct AspectEntry {
  void* camera;
  float viewWidth;
  float recipViewWidth;
  int32_t adjusted;
};
constexpr int kDepth = 8;
AspectEntry sAspectStack[kDepth];
int sAspectDepth = 0;

uint8_t* rec(const void* camera) { return static_cast<uint8_t*>(const_cast<void*>(camera)); }
float read_f(const void* camera, uint32_t off) {
  float v;
  std::memcpy(&v, rec(camera) + off, 4);
  return v;
}
void write_f(void* camera, uint32_t off, float v) { std::memcpy(rec(camera) + off, &v, 4); }
uint32_t read_u(const void* camera, uint32_t off) {
  uint32_t v;
  std::memcpy(&v, rec(camera) + off, 4);
  return v;
}

// Whether the camera draws into a camera-texture raster (type nibble 5; the widening tests the
// low 3 bits of the raster's type byte).
bool draws_to_texture(const void* camera, uint8_t mask) {
  const GuestAddress raster = read_u(camera, kSgCameraRaster);
  if (!raster) return false;
  const uint8_t type = *static_cast<const uint8_t*>(qz_g2h(raster + 32));
  // With mask 7 the low nibbles 5 and 13 both match; with mask 0xF only 5 does.
  return (type & mask) == (kCameraTextureRaster & mask);
}

void mark_frame(void* camera) {
  if (const GuestAddress frame = read_u(camera, kSgObjectFrame))
    qzsg_SgFrameUpdateObjects(qz_guest_ptr<SgFrame>(frame));
}

// The answer must not change between a begin and its end: both skip the stack when it is true, so
// a change would leave an entry behind or make the end abort.
bool untouched() { return qzgl_aspect_width == 1.0f || jqws_active(); }

[[noreturn]] void fail(const char* line) {
  std::fputs(line, stderr);
  std::abort();
}

}  // namespace

// Adding 0.5 before truncation rounds positive values: 4/3 gives 853.33, so 853.
int32_t qzgl_aspect_frame_width(float factor) { return static_cast<int32_t>(factor * 640.0f + 0.5f); }

int32_t qzgl_aspect_set(float factor) {
  qzgl_aspect_width = factor;
  const int32_t width = qzgl_aspect_frame_width(factor);
  qzgl_aspect_native_width = static_cast<uint32_t>(width < 1 ? 1 : width);
  return width;
}

void updateAspect(SDL_Window* window) {
  float factor = 1.0f;
  if (sAspectMode == 1) {
    factor = 4.0f / 3.0f;
  } else if (sAspectMode == 2) {
    int w = 0, h = 0;
    // On failure the previous factor and width stay in force.
    if (!qz_sdl_drawable_size(window, &w, &h)) return;
    jqws_decide_auto(w, h);
    // Dividing by 4:3 makes the factor relative: 1920 x 1080 gives 1.778 * 0.75 = 1.333.
    factor = float(w) / float(h) * 0.75f;
  }
  // Tested after jqws_decide_auto, and replaces the window's own ratio in mode 2.
  if (sAspectMode != 0 && jqws_active()) factor = 4.0f / 3.0f;
  qzgl_aspect_set(factor);
}

void qzgl_aspect_camera_begin(void* camera) {
  if (untouched()) return;
  if (sAspectDepth == kDepth) fail("qzgl: widescreen camera nesting exceeds device stack\n");
  AspectEntry& e = sAspectStack[sAspectDepth++];
  // Pushed before the camera is tested, so that an unwidened camera also has an entry for its end
  // call to pop.
  e = AspectEntry{camera, 0.0f, 0.0f, 0};
  if (read_u(camera, kProjection) != kPerspective || draws_to_texture(camera, 7)) return;
  e.viewWidth = read_f(camera, kViewWindow);
  e.recipViewWidth = read_f(camera, kRecipViewWindow);
  const float wide = e.viewWidth * qzgl_aspect_width;
  write_f(camera, kViewWindow, wide);
  // The reciprocal must follow the width: 0.5 widened by 4/3 is 0.667, with reciprocal 1.5.
  write_f(camera, kRecipViewWindow, 1.0f / wide);
  e.adjusted = 1;
  mark_frame(camera);
}

void qzgl_aspect_camera_end(void* camera) {
  if (untouched()) return;
  if (sAspectDepth == 0 || sAspectStack[sAspectDepth - 1].camera != camera)
    fail("qzgl: unbalanced widescreen camera update\n");
  const AspectEntry e = sAspectStack[--sAspectDepth];
  if (!e.adjusted) return;
  // Restoring the saved floats avoids the rounding drift that dividing by the factor could leave.
  write_f(camera, kViewWindow, e.viewWidth);
  write_f(camera, kRecipViewWindow, e.recipViewWidth);
  mark_frame(camera);
}

float qzgl_camera_retail_view_x(const void* camera) {
  for (int i = sAspectDepth - 1; i >= 0; --i)
    if (sAspectStack[i].camera == camera && sAspectStack[i].adjusted) return sAspectStack[i].viewWidth;
  return read_f(camera, kViewWindow);
}

float qzgl_camera_wide_scale(const void* camera) {
  // Works from the camera record, not the stack, so it also answers outside a begin/end pair.
  if (!camera || read_u(camera, kProjection) != kPerspective || jqws_active() || draws_to_texture(camera, 0xF))
    return 1.0f;
  return qzgl_aspect_width;
}
