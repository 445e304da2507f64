// Card game countdown (see sfl_count.h): start, fade-out, the per-frame layout of the three
// images and their ghosts, and the draw.
#include "Main/Social/sfl_count.h"

#include "Kernel/h_snd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Social/sfl_res.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_engine.h"
#include "sg/sg_raster.h"

namespace {

// Runs one timed sequence on a single bound work block: three images appear in turn, each with a
// cue, a fade in and out, and a growing ghost. sflCountInit stores the work's guest address,
// sflCountStart resets the counters and sets Active, sflCountUpdate advances the frame and
// rewrites the quads, and sflCountDraw submits them. Start sets only texture rectangles, so an
// update has to come before the first draw to give positions and colours. Raster, quad and sound
// calls go through the table in sCalls.
constexpr const char* kSource = "Main/Social/sfl_count";
constexpr int kBoundLine = 1;
// Engine render states.
constexpr uint32_t kRsTextureRaster = 1, kRsZTest = 6, kRsZWrite = 8, kRsFilter = 9, kRsCull = 20;
// Console blend and test words.
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kBlendAlpha = 0x44, kBlendAdd = 0x48, kTestAlpha = 0x717FB, kTestNever = 0x71801;
constexpr float kLeft = 236.0f, kTop = 196.0f, kCentreX = 319.0f, kCentreY = 279.0f, kScale = 2.6f;
// Image 2 starts at frame 90, image 1 at 120 and image 0 at 150. The last is gone at 150 + 20 =
// 170, so kSflCountFrames (180) has to stay above that or the sequence is cut short.
constexpr int32_t kFirstStart = 90, kStep = 30, kGhostFrames = 20;

void texture(SgRaster* raster) { kwln::set_render_state(kRsTextureRaster, raster ? qz_h2g(raster) : 0); }
void triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) { kwln::im2d_render_triangle(v, n, a, b, c); }

const SflCountCalls kOwn = {sflResGetBaseSecondaryRaster, func_0021eb80, bpTexSetQuadRect, bpTexSetQuadCorners,
                            bpTexSetQuadColor, SgpGsRenderStateSet, texture, triangle, sdkSndStartStream};
const SflCountCalls* sCalls = &kOwn;

GuestAddress sWork = 0;

SflCountWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kBoundLine);
    return nullptr;
  }
  return qz_guest_ptr<SflCountWork>(sWork);
}

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

// The image's alpha (0..1) k frames after its start; the tick plays at k = 0.
float image_alpha(int32_t k) {
  if (k < 0) return 0.0f;
  if (k == 0) {
    // The cue sounds once per image because the frame grows by one per update; a second call for
    // the same frame would play it again.
    sCalls->cue(1, 1, 6, 5);
    return 0.0f;
  }
  if (k < 10) return div(float(k), 10.0f);
  if (k < 15) return 1.0f;
  // k = 15 still gives 1.0 and k = 19 gives 0.2, so zero is reached at k = 20.
  if (k < kGhostFrames) return sub(1.0f, div(float(k - 15), 5.0f));
  return 0.0f;
}

void set_color(BpQuad* quad, float alpha) {
  const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(qzpc_ee_ftoi(alpha))};
  sCalls->quad_color(quad, rgba);
}

void draw_quad(BpQuad* quad) {
  auto* v = reinterpret_cast<SgIm2DVertex*>(quad);
  sCalls->triangle(v, 4, 0, 1, 2);
  sCalls->triangle(v, 4, 0, 2, 3);
}

}  // namespace

void sflCountUseCalls(const SflCountCalls* calls) { sCalls = calls ? calls : &kOwn; }

void sflCountInit(void* work) {
  auto* w = static_cast<SflCountWork*>(work);
  w->flags = 0;
  sWork = qz_h2g(w);
}

void sflCountShutdown() {
  bound();
  sWork = 0;
}

void sflCountStart() {
  SflCountWork* w = bound();
  if (!w) return;
  const float full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    sCalls->quad_uv(&w->ghosts[i], full);
    sCalls->quad_uv(&w->images[i], full);
  }
  w->frame = 0;
  w->fade = 0;
  // Clearing Fading keeps an earlier fade-out request from dimming the new run.
  w->flags = (w->flags & ~kSflCountFading) | kSflCountActive;
}

void sflCountFadeOut() {
  SflCountWork* w = bound();
  if (!w) return;
  // A second request during a fade starts it again from full strength.
  w->fade = 0;
  w->flags |= kSflCountFading;
}

int32_t sflCountIsActive() {
  const SflCountWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kSflCountActive) : 0;
}

void sflCountUpdate() {
  SflCountWork* w = bound();
  if (!w || !(w->flags & kSflCountActive)) return;
  // The update that reaches the end still lays out the quads, but the draw then skips them because
  // Active is gone.
  if (++w->frame >= kSflCountFrames) w->flags &= ~(kSflCountActive | kSflCountFading);
  float fade = 1.0f;
  if (w->flags & kSflCountFading) {
    if (++w->fade >= kSflCountFadeFrames) w->flags &= ~(kSflCountActive | kSflCountFading);
    fade = sub(1.0f, div(float(w->fade), float(kSflCountFadeFrames)));
  }
  for (int i = 0; i < 3; ++i) {
    const int32_t k = w->frame - (kFirstStart + kStep * (2 - i));
    SgRaster* r = sCalls->raster(i);
    // Mend: an image not loaded has no size; its quads keep their layout.
    if (r) {
      // A 64 pixel raster becomes 166.4 wide, which puts its middle at 236 + 83.2 = 319.2, close
      // to kCentreX.
      const float W = float(r->width) * kScale, H = float(r->height) * kScale;
      const BpRect rect{kLeft, kTop, W, H};
      sCalls->quad_rect(&w->images[i], &rect);
      // The ghost grows from 0.5 at k = 0 through 1.0 at k = 10 to 1.45 at k = 19. At 0.5 the left
      // edge 236 moves to 319 - 41.5 = 277.5.
      const float g = (k >= 0 && k < kGhostFrames) ? add(0.5f, div(float(k), 20.0f)) : 1.0f;
      const float xs[4] = {kLeft, add(kLeft, W), add(kLeft, W), kLeft};
      const float ys[4] = {kTop, kTop, add(kTop, H), add(kTop, H)};
      BpPoint corners[4];
      for (int c = 0; c < 4; ++c)
        corners[c] = {add(kCentreX, sub(xs[c], kCentreX) * g), add(kCentreY, sub(ys[c], kCentreY) * g)};
      sCalls->quad_corners(&w->ghosts[i], corners);
    }
    const float a = image_alpha(k);
    set_color(&w->ghosts[i], a * 255.0f * fade * 0.25f);
    set_color(&w->images[i], a * 255.0f * fade);
  }
}

void sflCountDraw() {
  SflCountWork* w = bound();
  if (!w || !(w->flags & kSflCountActive)) return;
  kwln::set_render_states({{kRsFilter, 2}, {kRsCull, 2}, {kRsZWrite, 0}, {kRsZTest, 0}});
  sCalls->gs_state(kGsTest, kTestAlpha);
  sCalls->gs_state(kGsBlend, kBlendAlpha);
  sCalls->gs_state(kGsTest, kTestNever);
  sCalls->gs_state(kGsBlend, kBlendAdd);
  for (int i = 0; i < 3; ++i) {
    sCalls->texture(sCalls->raster(i));
    draw_quad(&w->ghosts[i]);
    draw_quad(&w->images[i]);
  }
}
