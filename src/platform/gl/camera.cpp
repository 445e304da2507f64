// The camera standard functions of the device: a camera update makes its camera current (binding
// a camera-texture raster as the render target), the clear goes to that target or to the frame,
// and the current camera turns object matrices into the clip matrices GL drawing uploads.
#include "platform/gl/camera.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gl/aspect.h"
#include "platform/gl/camera_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/renderer_services.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "platform/settings/video.h"
#include "sg/sg_camera.h"

namespace {

constexpr int kDepth = 8;
constexpr uint8_t kCameraTextureRaster = 5;
constexpr uint32_t kRasterType = 32;

struct StackEntry {
  void* camera;
  void* target;
};
struct UpdateView {
  const void* camera;
  float w, h, ox, oy;
};
StackEntry sStack[kDepth];
UpdateView sUpdateView[kDepth];
int sDepth = 0;
void* sCurrentCamera = nullptr;
void* sTextureTarget = nullptr;
void* sSuppressedCamera = nullptr;
bool sSuppressNoted = false;
// The cameras whose degeneracy has been said: once per camera, not once a frame.
constexpr int kSaidCameras = 64;
const void* sSaidDegenerate[kSaidCameras];
int sSaidCount = 0;

// True the first time `camera` is found degenerate (and for no camera past the record's room).
bool first_degenerate(const void* camera) {
  for (int i = 0; i < sSaidCount; ++i)
    if (sSaidDegenerate[i] == camera) return false;
  if (sSaidCount == kSaidCameras) return false;
  sSaidDegenerate[sSaidCount++] = camera;
  return true;
}

void lift_suppression() {
  if (!sSuppressedCamera) return;
  sSuppressedCamera = nullptr;
  if (auto suppress = qzgl_camera_services().suppress_draw) suppress(0);
}

void gl_viewport(int32_t x, int32_t y, int32_t w, int32_t h) { qzgl_glViewport(x, y, w, h); }
void gl_clear_colour(float r, float g, float b, float a) { qzgl_glClearColor(r, g, b, a); }
void gl_clear(uint32_t mask) {
  qzgl_frame_hold_before_clear(mask);
  qzgl_glClear(mask);
}

const SgCamera* cam(const void* camera) { return static_cast<const SgCamera*>(camera); }

// The camera's frame-buffer raster when it is a camera-texture raster, else null.
void* texture_raster(const void* camera) {
  const GuestAddress raster = cam(camera)->frameBuffer;
  if (!raster) return nullptr;
  const uint8_t type = *static_cast<const uint8_t*>(qz_g2h(raster + kRasterType));
  return (type & 0xF) == kCameraTextureRaster ? qz_g2h(raster) : nullptr;
}

struct Window {
  float w, h, ox, oy, n, f;
};

// The view window and offset as they stood when the camera's innermost open update began, else
// the camera's own; false (with the line) for a degenerate camera.
bool camera_window(const void* camera, Window* out) {
  const SgCamera* c = cam(camera);
  *out = Window{c->viewWindow.x, c->viewWindow.y, c->viewOffset.x, c->viewOffset.y, c->nearPlane, c->farPlane};
  for (int i = sDepth - 1; i >= 0; --i) {
    if (sUpdateView[i].camera != camera) continue;
    out->w = sUpdateView[i].w;
    out->h = sUpdateView[i].h;
    out->ox = sUpdateView[i].ox;
    out->oy = sUpdateView[i].oy;
    break;
  }
  if (!(out->w > 0) || !(out->h > 0) || !(out->n > 0) || !(out->n < out->f)) {
    if (first_degenerate(camera))
      fprintf(stderr, "qzgl_camera: degenerate camera (view window %g x %g, near %g, far %g)\n", double(out->w),
              double(out->h), double(out->n), double(out->f));
    return false;
  }
  return true;
}

float dot(const SgV3d& a, const SgV3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool scene_fov_log() {
  static int on = -1;
  if (on < 0) {
    const char* v = getenv("QZPC_SCENE_FOV_LOG");
    on = v && *v && v[0] != '0';
  }
  return on == 1;
}

}  // namespace

QzglCameraServices& qzgl_camera_services() {
  static QzglCameraServices s{qzgl_raster_target_begin, qzgl_raster_target_end,   qzgl_raster_target_clear,
                              qzgl_target_override,     qzgl_target_size,         qzgl_target_pixel_size,
                              qzgl_layout_model_scale,  qzgl_im2d_flush,          gl_viewport,
                              gl_clear_colour,          gl_clear,                 qzgl_gl_suppress_draw};
  return s;
}

void qzgl_camera_reset() {
  // The gate a refused update closed opens with it: forgetting the camera alone left drawing off
  // for good, as no later begin could lift it.
  lift_suppression();
  sDepth = 0;
  sCurrentCamera = nullptr;
  sTextureTarget = nullptr;
  sSuppressedCamera = nullptr;
  sSuppressNoted = false;
  sSaidCount = 0;
}

int func_004d84c0(void*, void* camera, int32_t) {
  if (!camera || sDepth == kDepth) return 0;
  lift_suppression();
  void* target = texture_raster(camera);
  if (target) {
    uint32_t w = 0, h = 0;
    if (!qzgl_camera_services().target_begin(target, &w, &h)) {
      // Mended: without its target the update would draw into the visible frame; its drawing is
      // left out until the next camera call (its end update, or any camera's begin, end or clear).
      if (!sSuppressNoted) {
        sSuppressNoted = true;
        fprintf(stderr, "qzgl: camera update into a raster without a render target: its drawing is left out\n");
      }
      if (auto suppress = qzgl_camera_services().suppress_draw) suppress(1);
      sSuppressedCamera = camera;
      return 0;
    }
  }
  const SgCamera* c = cam(camera);
  sStack[sDepth] = StackEntry{sCurrentCamera, sTextureTarget};
  sUpdateView[sDepth] = UpdateView{camera, c->viewWindow.x, c->viewWindow.y, c->viewOffset.x, c->viewOffset.y};
  ++sDepth;
  sCurrentCamera = camera;
  sTextureTarget = target;
  return 1;
}
QZ_NATIVE(0x4d84c0, func_004d84c0, "ippi");

int func_004d8e80(void*, void* camera, int32_t) {
  if (camera && camera == sSuppressedCamera) {
    lift_suppression();
    return 0;  // its update never opened
  }
  // Mended: a caller that keeps to the begin's result never ends a refused update; the refused
  // span cannot outlast the level it was refused in.
  lift_suppression();
  if (!camera || sDepth == 0) return 0;
  QzglCameraServices& s = qzgl_camera_services();
  void* ending = sTextureTarget;
  --sDepth;
  sCurrentCamera = sStack[sDepth].camera;
  sTextureTarget = sStack[sDepth].target;
  if (ending) {
    s.target_override(0, 0, 0, 0);
    s.target_end(ending);
    uint32_t w = 0, h = 0;
    if (sTextureTarget) {
      s.target_begin(sTextureTarget, &w, &h);
    } else if (s.target_pixel_size(&w, &h)) {
      // Mended: out of the texture the frame's viewport is set again (a frame camera's begin sets
      // none); left at the texture's size, the next frame camera's drawing (a field's world after
      // its shadow textures) went into the frame's corner.
      s.viewport(0, 0, int32_t(w), int32_t(h));
    }
  } else {
    uint32_t w = 0, h = 0;
    if (s.target_pixel_size(&w, &h)) s.viewport(0, 0, int32_t(w), int32_t(h));
  }
  return 1;
}
QZ_NATIVE(0x4d8e80, func_004d8e80, "ippi");

int func_004d8f40(void* camera, void* colour, int32_t flags) {
  if (!camera) return 0;
  // Mended: a clear starts the next update's drawing (the engine clears before it begins), so a
  // refused update's span ends here; left open, it dropped the frame's own clear.
  lift_suppression();
  const bool clear_colour = flags & 1, clear_depth = flags & 2;
  if (!clear_colour && !clear_depth) return 1;
  float c[4] = {0, 0, 0, 0};
  if (colour)
    for (int i = 0; i < 4; ++i) c[i] = float(static_cast<const uint8_t*>(colour)[i]) / 255.0f;
  const uint32_t mask = (clear_colour ? GL_COLOR_BUFFER_BIT : 0u) | (clear_depth ? GL_DEPTH_BUFFER_BIT : 0u);
  QzglCameraServices& s = qzgl_camera_services();
  if (void* raster = texture_raster(camera)) {
    s.target_clear(raster, mask, c);
    return 1;
  }
  s.im2d_flush();
  if (clear_colour) s.clear_colour(c[0], c[1], c[2], c[3]);
  s.clear(mask);
  return 1;
}
QZ_NATIVE(0x4d8f40, func_004d8f40, "ippi");

void* qzgl_camera_current() { return sCurrentCamera; }

int qzgl_camera_object_matrix(const void* object_matrix, const void* camera, float view[16], float clip[16]) {
  Window win;
  if (!camera || !camera_window(camera, &win)) return 0;
  QzglCameraServices& s = qzgl_camera_services();
  const SgCamera* c = cam(camera);
  SgMatrix frame{};
  frame.right = {1, 0, 0};
  frame.up = {0, 1, 0};
  frame.at = {0, 0, 1};
  if (c->frame) std::memcpy(&frame, static_cast<const uint8_t*>(qz_g2h(c->frame)) + kSgFrameLtm, sizeof frame);
  SgMatrix obj{};
  obj.right = {1, 0, 0};
  obj.up = {0, 1, 0};
  obj.at = {0, 0, 1};
  if (object_matrix) std::memcpy(&obj, object_matrix, sizeof obj);
  const SgV3d d{obj.pos.x - frame.pos.x, obj.pos.y - frame.pos.y, obj.pos.z - frame.pos.z};
  const SgV3d* axes[3] = {&frame.right, &frame.up, &frame.at};
  float V[4][4];
  for (int i = 0; i < 3; ++i) {
    V[i][0] = dot(obj.right, *axes[i]);
    V[i][1] = dot(obj.up, *axes[i]);
    V[i][2] = dot(obj.at, *axes[i]);
    V[i][3] = dot(d, *axes[i]);
  }
  V[3][0] = V[3][1] = V[3][2] = 0;
  V[3][3] = 1;
  std::memcpy(view, V, sizeof V);

  const float scale = s.layout_model_scale();
  const float sx = -scale / win.w, sy = scale / win.h;
  const float n = win.n, f = win.f;
  float X[4], Y[4], Z[4], W[4];
  const bool perspective = c->projection == kSgPerspective;
  for (int j = 0; j < 4; ++j) {
    X[j] = sx * V[0][j];
    Y[j] = sy * V[1][j];
    if (perspective) {
      Z[j] = ((n + f) / (f - n)) * V[2][j] - (2 * f * n / (f - n)) * V[3][j];
      W[j] = V[2][j];
    } else {
      Z[j] = (2 / (f - n)) * V[2][j] - ((n + f) / (f - n)) * V[3][j];
      W[j] = V[3][j];
    }
  }
  if (perspective && (win.ox != 0 || win.oy != 0)) {
    const float kx = win.ox * scale / win.w, ky = win.oy * scale / win.h;
    for (int j = 0; j < 4; ++j) {
      X[j] += (V[2][j] - V[3][j]) * kx;
      Y[j] += (V[2][j] - V[3][j]) * ky;
    }
  }
  uint32_t tw = 0, th = 0;
  if (s.target_size(&tw, &th) && tw && th) {
    for (int j = 0; j < 4; ++j) {
      X[j] += W[j] / float(tw);
      Y[j] -= W[j] / float(th);
    }
  }
  for (int j = 0; j < 4; ++j) {
    clip[4 * j + 0] = X[j];
    clip[4 * j + 1] = Y[j];
    clip[4 * j + 2] = Z[j];
    clip[4 * j + 3] = W[j];
  }
  return 1;
}

int qzgl_camera_projection(const void* camera, QzglCameraProjection* out) {
  Window win;
  if (!camera || !out || !camera_window(camera, &win)) return 0;
  QzglCameraServices& s = qzgl_camera_services();
  const float n = win.n, f = win.f;
  *out = QzglCameraProjection{-1 / win.w, 1 / win.h, (n + f) / (f - n), -2 * f * n / (f - n), 0, 0};
  const float scale = s.layout_model_scale();
  if (scale != 1) {
    out->scale_x *= scale;
    out->scale_y *= scale;
  }
  uint32_t tw = 0, th = 0;
  if (s.target_size(&tw, &th) && tw && th) {
    out->shift_x = 1 / float(tw);
    out->shift_y = -1 / float(th);
  }
  return 1;
}

float qzgl_scene_fov(float fov) {
  const float factor = qzgl_aspect_width;
  float result = fov;
  if (fov > 0 && fov < 170 && factor > 1 && qzcfg_video()->narrow_scene_fov == 1) {
    const float shown = factor * (4.0f / 3.0f);
    const float diff = shown - 16.0f / 9.0f;
    if (diff <= 0.001f && diff >= -0.001f) {
      result = fov / 1.2578125f;
    } else {
      const float half = fov * 3.14159265f / 360.0f;
      const float t1 = func_0052e930(half);
      const float t2 = (16.0f / 9.0f) / shown * func_0052e930(half / 1.2578125f);
      result = t2 >= t1 ? fov : func_0052e408(t2) * 114.59155f;
    }
  }
  if (scene_fov_log()) {
    static float last_in = -1, last_out = -1;
    if (fov != last_in || result != last_out) {
      last_in = fov;
      last_out = result;
      fprintf(stderr, "qzgl: event camera fov %.4f -> %.4f (aspect %.4f)\n", double(fov), double(result),
              double(factor * (4.0f / 3.0f)));
    }
  }
  return result;
}
