// The cut-in frame drawing "H_CutInDraw": each update it sets up the 2D device and, while playing,
// turns every layer's current frame of the script into 2D toolkit paths, filled with a flat colour,
// outlined, or filled with one of two textures (optionally through an earlier mask layer's shape).
#include <cstring>

#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Presentation/cutin.h"
#include "Presentation/uttmx.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

namespace {

int own_render_state(uint32_t s, uint32_t v) {
  kwln::set_render_state(s, v);
  return 1;
}
void render_state(uint32_t s, uint32_t v) { own_render_state(s, v); }

// Choice: the outline is the toolkit's path drawing bound at the outline's address (it fills
// through the platform path fill, so one- and two-point sub-paths leave no area).
const CutInDrawServices kOwn = {render_state,   SgpGsRenderStateSet, func_004aa390, func_004aa3d0, func_004a9f20,
                                func_004aa410,  func_004aaa60,       func_004aad50, func_004a9bf0, func_004aae00,
                                func_004a5470,  func_004a5540,       func_004a5dd0, func_004a6200, func_004a62e0,
                                func_004a6600,  thunk_FUN_0046bab0,  func_004ac570, func_004ac390, func_004ac5f0,
                                func_004ab1b0,  func_004ac710,       func_004ab200, func_004ab2c0, func_004ab410,
                                func_004ab6a0,  func_004ac120};
const CutInDrawServices* sServices = &kOwn;
const CutInDrawServices& t() { return *sServices; }

constexpr uint32_t kRsZTest = 6, kRsZWrite = 8;
constexpr int32_t kGsAlphaBlend = 2, kGsTest = 3;
constexpr uint32_t kBlendNormal = 0x44, kBlendAdditive = 0x48, kTestNormal = 0x717FB, kTestAdditive = 0x71801;
constexpr uint32_t kWorkHint = 0x40000;
// Choice: the console's default brush colour; every frame that draws sets its own.
constexpr uint8_t kDefaultColour[4] = {255, 255, 255, 255};
// The fixed corner texture coordinates of a textured layer without a mask.
constexpr float kTexelEdge = 1.001953125f;
constexpr float kFixedUv[4][2] = {{0.0f, kTexelEdge}, {kTexelEdge, kTexelEdge}, {kTexelEdge, 0.0f}, {0.0f, 0.0f}};
constexpr float kScreenHeight = 448.0f;

CutInDrawWork* work_of(KwlnTask* task) {
  return task ? static_cast<CutInDrawWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}

int32_t layers_of(const CutInDrawWork* w) {
  return w->layerCount < 0 ? 0 : w->layerCount > kCutInLayers ? kCutInLayers : w->layerCount;
}

// The entry at a script address; false when it does not lie wholly in the memory region that
// holds the script's start.
// Mend: a script is disc data: a walk that would run past its region stops there as at an end.
bool read_entry(const CutInDrawWork* w, GuestAddress a, CutInScriptEntry* e) {
  if (a < w->script || a - w->script > uttmxReadableBytes(w->script) ||
      uttmxReadableBytes(w->script) - (a - w->script) < sizeof *e)
    return false;
  std::memcpy(e, qz_g2h(a), sizeof *e);
  return true;
}

uint8_t channel(uint16_t value, int16_t offset) {
  int32_t v = (value > 255 ? 255 : value) + offset;
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void set_colour(GuestAddress brush, const uint8_t* c) { t().brush_colours(brush, c, c, c, c); }

// Closes the sub-path of three or more points, finishes the path and fills or outlines it.
void draw_subpath(GuestAddress path, GuestAddress brush, int32_t k) {
  if (k >= 3) t().close(qz_g2h(path));
  t().path_finish(path);
  t().push();
  t().translate(0.0f, 0.0f);
  if (k >= 3)
    t().fill(path, brush);
  else
    t().outline(path, brush);
  t().pop();
}

void set_up(const CutInDrawWork* w) {
  t().render_state(kRsZWrite, 0);
  t().render_state(kRsZTest, 0);
  t().tolerance(0.5f);
  // Mend: without a main camera there is no near plane to take the depth from, and nothing to bind.
  if (void* camera = kwlnGetMainCamera()) {
    float near_clip;
    std::memcpy(&near_clip, static_cast<const uint8_t*>(camera) + kSgCameraNearClip, 4);
    t().flat_depth(near_clip * 1.01f);
    t().metric(0.0f, 0.0f, 640.0f, kScreenHeight);
    t().bind_camera(camera);
  } else {
    t().metric(0.0f, 0.0f, 640.0f, kScreenHeight);
  }
  t().gs_state(kGsAlphaBlend, w->additive ? kBlendAdditive : kBlendNormal);
  t().gs_state(kGsTest, w->additive ? kTestAdditive : kTestNormal);
}

void draw_frame(CutInDrawWork* w) {
  const int32_t ox = qzpc_ee_ftoi(w->x), oy = qzpc_ee_ftoi(w->y);
  int32_t slot = 0;
  float prev_x = 0.0f, prev_y = 0.0f;  // the last point placed in this frame, across layers
  const int32_t n = layers_of(w);
  for (int32_t i = 0; i < n; ++i) {
    const GuestAddress path = w->path[i], brush = w->brush[i];
    t().path_empty(path);
    t().path_open(path);
    int32_t k = 0;
    bool coloured = false, textured = false, drawn = false;
    uint8_t colour[4] = {};
    CutInScriptEntry e;
    for (GuestAddress a = w->layerStart[i] + uint32_t(w->position[i]) * sizeof e;
         read_entry(w, a, &e) && e.command != kCutInFrameEnd; a += sizeof e) {
      if (!coloured) {
        colour[0] = channel(e.red, w->redOffset[i]);
        colour[1] = channel(e.green, w->greenOffset[i]);
        colour[2] = channel(e.blue, w->blueOffset[i]);
        colour[3] = channel(e.alpha, 0);
        coloured = true;
      }
      if (e.kind == kCutInTextured && !textured) {
        t().brush_texture(brush, w->texture[slot]);
        t().brush_uvs(qz_g2h(brush), kFixedUv[0], kFixedUv[1], kFixedUv[2], kFixedUv[3]);
        textured = true;
      }
      const float px = float(ox + e.x), py = float(448 - (oy + e.y));
      switch (e.command) {
        case kCutInMove:
          if (k != 0) {
            draw_subpath(path, brush, k);
            t().path_empty(path);
            t().path_open(path);
          }
          t().move(qz_g2h(path), px, py);
          k = 1;
          prev_x = px, prev_y = py;
          break;
        case kCutInLine:
          if (k != 0)
            t().line(qz_g2h(path), px, py);
          else
            t().move(qz_g2h(path), px, py);
          ++k;
          prev_x = px, prev_y = py;
          break;
        case kCutInCurve: {
          const float ex = float(ox + e.x2), ey = float(448 - (oy + e.y2));
          t().curve(qz_g2h(path), prev_x, prev_y, px, py, ex, ey);
          ++k;
          prev_x = ex, prev_y = ey;
          break;
        }
        default: continue;  // any other command is skipped
      }
      w->layerKind[i] = e.kind;
      set_colour(brush, colour);
      drawn = true;
    }
    if (!drawn) {
      t().path_finish(path);
    } else {
      if (k >= 3) t().close(qz_g2h(path));
      t().path_finish(path);
      t().push();
      t().translate(0.0f, 0.0f);
      if (w->layerKind[i] == kCutInColoured) {
        if (k >= 3)
          t().fill(path, brush);
        else
          t().outline(path, brush);
      } else if (w->layerKind[i] == kCutInTextured) {
        int32_t m = i - 1;
        while (m >= 0 && w->layerKind[m] != kCutInMask) --m;
        if (m >= 0) {
          func_00110650(w, m, i);
          if (k >= 3) t().fill(w->path[m], brush);
        } else if (k >= 3) {
          t().fill(path, brush);
        }
      }
      t().pop();
    }
    if (textured) slot = 1;
  }
}

void draw_now(CutInDrawWork* w) {
  t().push();
  t().identity();
  t().push();
  draw_frame(w);
  t().pop();
  t().pop();
}

// Layer i's position one frame on; false (and no change) at its layer end.
bool advance_layer(CutInDrawWork* w, int32_t i) {
  CutInScriptEntry e;
  for (int32_t j = w->position[i];; ++j) {
    if (!read_entry(w, w->layerStart[i] + uint32_t(j) * sizeof e, &e)) return false;
    if (e.command == kCutInLayerEnd) return false;
    if (e.command == kCutInFrameEnd) {
      w->position[i] = j + 1;
      ++w->framesAdvanced;
      return true;
    }
  }
}

void build(CutInDrawWork* w) {
  const int32_t n = layers_of(w);
  for (int32_t i = 0; i < n; ++i) {
    w->brush[i] = t().brush_create();
    set_colour(w->brush[i], kDefaultColour);
    w->layerKind[i] = -1;
  }
  for (int32_t i = 0; i < n; ++i) {
    w->path[i] = t().path_create();
    t().path_empty(w->path[i]);
    t().path_open(w->path[i]);
    t().path_empty(w->path[i]);
    w->position[i] = 0;
  }
  // One scan over the script: each layer starts after the previous layer's end.
  GuestAddress a = w->script;
  CutInScriptEntry e;
  if (n > 0) w->layerStart[0] = a;
  for (int32_t i = 1; i < n; ++i) {
    while (read_entry(w, a, &e) && e.command != kCutInLayerEnd) a += sizeof e;
    a += sizeof e;
    w->layerStart[i] = a;
  }
}

}  // namespace

void cutinUseDrawServices(const CutInDrawServices* services) { sServices = services ? services : &kOwn; }

KwlnTask* uttmxCreateCutInDrawTask(KwlnTask* parent, uint32_t priority, GuestAddress script, int32_t layerCount) {
  auto* w = static_cast<CutInDrawWork*>(kwln::sg_calloc(1, sizeof(CutInDrawWork), kWorkHint));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, "H_CutInDraw", priority, uttmxUpdateCutInDrawTask,
                                  uttmxDestroyCutInDrawTask, w);
  if (!task) {
    kwln::sg_free(w);  // Mend: the record is not left behind when no task takes it.
    return nullptr;
  }
  w->script = script;
  // Mend: the layer words hold 40; a larger count from the script is cut to them.
  w->layerCount = layerCount > kCutInLayers ? kCutInLayers : layerCount;
  return task;
}

GuestAddress uttmxUpdateCutInDrawTask(KwlnTask* task) {
  CutInDrawWork* w = work_of(task);
  if (!w) return 0;
  set_up(w);
  switch (w->state) {
    case kCutInDrawCreated:
      build(w);
      w->state = kCutInDrawBuilt;
      break;
    case kCutInDrawBuilt: w->state = kCutInDrawReady; break;
    case kCutInDrawPlaying:
      if (!w->hidden) draw_now(w);
      break;
    default: break;
  }
  return 0;
}

void uttmxDestroyCutInDrawTask(KwlnTask* task) {
  CutInDrawWork* w = work_of(task);
  if (!w) return;
  const int32_t n = layers_of(w);
  // Mend: layers never built (a task ended before its first update) hold nothing to destroy.
  for (int32_t i = 0; i < n; ++i) {
    if (w->path[i] && !t().path_destroy(qz_g2h(w->path[i]))) func_005225a8(" destroy error \n");
    w->path[i] = 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (w->brush[i] && !t().brush_destroy(qz_g2h(w->brush[i]))) func_005225a8(" destroy error \n");
    w->brush[i] = 0;
  }
  kwlnTaskSetWorkData(task, nullptr);
  kwln::sg_free(w);
}

void func_001105d0(KwlnTask* task, int32_t slot, GuestAddress texture) {
  CutInDrawWork* w = work_of(task);
  if (!w || slot < 0 || slot >= kCutInLayers) return;
  w->texture[slot] = texture;
  if (texture) {
    SgTexture* tx = qz_guest_ptr<SgTexture>(texture);
    tx->filterAddressing = (tx->filterAddressing & ~0xFFu) | 2u;  // linear filtering
  }
}

void uttmxSetCutInColorOffset(KwlnTask* task, int32_t layer, int16_t red, int16_t green, int16_t blue) {
  CutInDrawWork* w = work_of(task);
  if (!w || layer < 0 || layer >= kCutInLayers) return;
  w->redOffset[layer] = red;
  w->greenOffset[layer] = green;
  w->blueOffset[layer] = blue;
}

int32_t uttmxIsCutInLoaded(KwlnTask* task) {
  const CutInDrawWork* w = work_of(task);
  return w && w->state >= kCutInDrawReady ? 1 : 0;
}

int32_t uttmxStartCutIn(KwlnTask* task) {
  CutInDrawWork* w = work_of(task);
  if (!w || w->state != kCutInDrawReady) return 0;
  w->state = kCutInDrawPlaying;
  return 1;
}

int32_t uttmxAdvanceCutInFrame(KwlnTask* task) {
  CutInDrawWork* w = work_of(task);
  if (!w || w->state != kCutInDrawPlaying) return 1;
  const int32_t n = layers_of(w);
  for (int32_t i = 0; i < n; ++i)
    if (!advance_layer(w, i)) return 0;
  return 1;
}

void uttmxDrawCutInFrame(KwlnTask* task) {
  CutInDrawWork* w = work_of(task);
  if (!w || w->state != kCutInDrawPlaying) return;
  set_up(w);
  draw_now(w);
}

void func_00110650(CutInDrawWork* w, int32_t m, int32_t i) {
  float a[4], b[4];  // x, y, width, height
  t().bounds(qz_g2h(w->path[m]), a);
  t().bounds(qz_g2h(w->path[i]), b);
  if (!w->brush[i]) return;
  const auto* brush = qz_guest_ptr<Brush2d>(w->brush[i]);
  if (!brush->texture) return;
  const GuestAddress raster_address = qz_guest_ptr<SgTexture>(brush->texture)->raster;
  // Mend: a texture without a raster has no size to map with.
  if (!raster_address) return;
  const SgRaster* raster = qz_guest_ptr<SgRaster>(raster_address);
  const float W = float(raster->width), H = float(raster->height);
  auto add = qzpc_ee_add;
  auto sub = qzpc_ee_sub;
  auto div = qzpc_ee_div;
  const float top_a = sub(kScreenHeight, add(a[1], a[3])), top_b = sub(kScreenHeight, add(b[1], b[3]));
  const float left = div(sub(a[0], b[0]) * W, b[2]);
  const float upper = div(sub(top_a, top_b) * H, b[3]);
  const float right = add(div(sub(add(a[0], a[2]), b[0]) * W, b[2]), 1.0f);
  const float lower = add(div(sub(add(top_a, a[3]), top_b) * H, b[3]), 1.0f);
  const float t0[2] = {div(left, W), div(lower, H)}, t1[2] = {div(right, W), div(lower, H)},
              t2[2] = {div(right, W), div(upper, H)}, t3[2] = {div(left, W), div(upper, H)};
  t().brush_uvs(qz_g2h(w->brush[i]), t0, t1, t2, t3);
}

QZ_HOSTFN(uttmxUpdateCutInDrawTask, "ip");
QZ_HOSTFN(uttmxDestroyCutInDrawTask, "vp");
