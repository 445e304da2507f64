// Semblan selection overlay (see sfl_psel.h): the frame behind the selection screen, its opening
// and closing animation and the pieces it computes each frame.
#include <cstring>

#include "Kernel/process.h"
#include "Main/Social/sfl_psel.h"
#include "Main/Social/sfl_res.h"
#include "Main/Social/sfl_root.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_raster.h"

// Animates and draws the backdrop of the selection screen: a background picture, two slanted
// colour bands, a mask band, a corner triangle and three corner frames. Init stores the guest
// address of the work, and the other overlay calls reach the work through it. Open and close pick
// a direction and restart the counter. The advance call then steps the counter up to 10 and
// recomputes the geometry, and the draw call submits what was computed last. Closing leaves the
// active flag set so that the sweep out is still drawn; deactivating ends both advance and draw.
static_assert(sizeof(SflPselOverlayWork) <= sizeof(SflRootWork::pselOverlay));

namespace {

constexpr const char* kSource = "Main/Social/sfl_psel2";
constexpr int kBoundLine = 1;
constexpr uint32_t kLayerDimmer = 10, kLayerCorners = 30, kLayerBands = 35, kLayerBack = 50;
constexpr int32_t kCornerFrames[3] = {52, 53, 54};
constexpr int32_t kBackgroundFrame = 58;
// Resting top-left positions of the three corner frames, in pixels. corner_at adds its slide to
// these, so a changed value moves the whole path and not just the end pose.
constexpr float kRest[3][2] = {{6.0f, 6.0f}, {23.0f, 109.0f}, {116.0f, 22.0f}};
constexpr float kLeave = 150.0f, kSqrt2 = 1.41421356f;

constexpr uint32_t kRsTextureRaster = 1, kRsZTest = 6, kRsZWrite = 8, kRsFilter = 9;
constexpr uint32_t kFilterLinear = 2;
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kBlendAlpha = 0x44, kTestAlpha = 0x717FB;

void im2d_triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) { kwln::im2d_render_triangle(v, n, a, b, c); }
const SflPselOverlayCalls kOwn = {kwln::set_render_state, SgpGsRenderStateSet, im2d_triangle};
const SflPselOverlayCalls* sCalls = &kOwn;

GuestAddress sWork = 0;

// Asserts when no work is bound and then still returns null, so callers test the result before
// touching the work.
SflPselOverlayWork* bound() {
  if (!sWork) Q_Assert(kSource, kBoundLine);
  return sWork ? qz_guest_ptr<SflPselOverlayWork>(sWork) : nullptr;
}

const BpTexFrame* frame(int32_t n) { return sflPselFrame(n); }
float frame_h(int32_t n) { return sflPselFrameHeight(n); }
float frame_w(int32_t n) { return sflPselFrameWidth(n); }

void set_frame(BpQuad* q, int32_t n) {
  // A frame that is not available leaves the quad's raster and texture coordinates as they were.
  if (const BpTexFrame* f = frame(n)) bpTexSetQuadFrame(q, f);
}
void set_rect(BpQuad* q, float x, float y, float w, float h) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
}
void set_color(BpQuad* q, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t rgba[4] = {r, g, b, a};
  bpTexSetQuadColor(q, rgba);
}
void set_corners(BpQuad* q, const BpPoint (&c)[4]) { bpTexSetQuadCorners(q, c); }
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
// The share has to stay within 0 to 1, because the result is cast to a byte: 1 gives 255 and 0
// gives 0.
uint8_t alpha_of(float share) { return static_cast<uint8_t>(qzpc_ee_ftoi(share * 255.0f)); }

// Corner frame i at the overlay's counter: its top-left corner and its alpha (0..1).
void corner_at(const SflPselOverlayWork* w, int32_t i, float* x, float* y, float* alpha) {
  *x = kRest[i][0];
  *y = kRest[i][1];
  *alpha = 1.0f;
  // Opening slides a corner down and to the left until it reaches its rest position. Corner 0
  // arrives at counter 5 and the other two at counter 6; from then on the rest values set above
  // stand.
  if (w->direction == 0) {
    const int32_t span = i == 0 ? 5 : 6;
    if (w->counter >= span) return;
    const float t = qzpc_ee_div(static_cast<float>(w->counter), static_cast<float>(span));
    // The distance is the frame's height plus its resting y, so corners 0 and 1 start with y at
    // minus their height, just above the screen. Corner 2 borrows corner 1's distance, which keeps
    // the two moving in step.
    const float d = i == 0 ? add(frame_h(52), 6.0f) : add(frame_h(53), 109.0f);
    *x = sub(add(kRest[i][0], d), t * d);
    *y = add(sub(kRest[i][1], d), t * d);
    return;
  }
  // Closing moves a corner 150 pixels right and down in three frames while it fades: counter 1
  // gives a 50 pixel shift and two thirds alpha. From counter 3 on, t stays 1 and the corner is
  // fully transparent.
  const float t = w->counter < 3 ? qzpc_ee_div(static_cast<float>(w->counter), 3.0f) : 1.0f;
  *x = add(kRest[i][0], kLeave * t);
  *y = add(kRest[i][1], kLeave * t);
  *alpha = sub(1.0f, t);
}

void bands(SflPselOverlayWork* w) {
  const float n = static_cast<float>(w->counter);
  if (w->direction == 0) {
    if (w->counter < 8) {
      // The band grows from the line x + y = 0 through the top-left of the screen. Dividing by the
      // square root of 2 turns a length along the diagonal into an equal step on both axes: at
      // counter 4 the length is 544 and d is about 385. From counter 6 the far edge lies past the
      // bottom-right corner, so the band spans the whole screen.
      const float d = qzpc_ee_div(1088.0f * qzpc_ee_div(n, 8.0f), kSqrt2);
      set_corners(&w->maskBand, {{320, -320}, {-224, 224}, {add(-224, d), add(224, d)}, {add(320, d), add(-320, d)}});
    } else {
      set_corners(&w->maskBand, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    }
    // The visible bands stand still while opening. The dark one covers x + y from 0 to 216 and the
    // light one 0 to 256, so a strip of the light band reaches out beyond the dark one.
    set_corners(&w->darkBand, {{320, -320}, {-224, 224}, {-116, 332}, {428, -212}});
    set_color(&w->darkBand, 4, 41, 70, 255);
    set_corners(&w->lightBand, {{320, -320}, {-224, 224}, {-96, 352}, {448, -192}});
    return;
  }
  const float t = w->counter < kSflPselOverlayFrames ? qzpc_ee_div(n, 10.0f) : 1.0f;
  if (w->counter < kSflPselOverlayFrames) {
    // The far edge stays on x + y = 1088, the bottom-right corner of the screen, while the near
    // edge closes in on it. The second factor is about 535.5, so at counter 0 the near edge lies
    // near x + y = 17, and at counter 5 near 552.
    const float k = sub(1.0f, t) * sub(544.0f, qzpc_ee_div(sub(256.0f, 172.5f * kSqrt2), kSqrt2));
    set_corners(&w->maskBand, {{sub(320, k), sub(768, k)}, {sub(864, k), sub(224, k)}, {864, 224}, {320, 768}});
  } else {
    set_corners(&w->maskBand, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});  // Choice: the swept mask band collapses.
  }
  // Choice: the dark and light bands slide along the diagonal by up to 544 on both axes, the dark
  // band fading with the sweep.
  const float s = 544.0f * t;
  // At s = 544 the near edges lie on x + y = 1088, so both bands have just left the screen. At
  // counter 5 the shift is 272.
  set_corners(&w->darkBand, {{add(320, s), add(-320, s)}, {add(-224, s), add(224, s)}, {add(-116, s), add(332, s)},
                             {add(428, s), add(-212, s)}});
  set_color(&w->darkBand, 4, 41, 70, alpha_of(sub(1.0f, t)));
  set_corners(&w->lightBand, {{add(320, s), add(-320, s)}, {add(-224, s), add(224, s)}, {add(-96, s), add(352, s)},
                              {add(448, s), add(-192, s)}});
}

}  // namespace

const BpTexFrame* sflPselFrame(int32_t n) {
  // The set can be absent and n can be out of range. Both give null, and the two size functions
  // then answer 0, so the piece collapses to an empty rectangle.
  BpTexSet* set = sflResGetSemblanChangeSprite();
  if (!set || n < 0 || static_cast<uint32_t>(n) >= set->frameCount) return nullptr;
  return bpTexGetFrame(set, n);
}
float sflPselFrameWidth(int32_t n) {
  const BpTexFrame* f = sflPselFrame(n);
  return f ? static_cast<float>(f->width) : 0.0f;
}
float sflPselFrameHeight(int32_t n) {
  const BpTexFrame* f = sflPselFrame(n);
  return f ? static_cast<float>(f->height) : 0.0f;
}

// The work must lie in guest memory, since only its guest address is kept. The dimmer is placed
// and coloured here once, while the other pieces get their setup in sflPselOverlayOpen.
void sflPselOverlayInit(void* work) {
  auto* w = static_cast<SflPselOverlayWork*>(work);
  w->flags = 0;
  set_rect(&w->dimmer, 0.0f, 0.0f, 640.0f, 448.0f);
  set_color(&w->dimmer, 255, 255, 255, 0);
  bpTexSetQuadDepth(&w->dimmer, func_0021ea00(kLayerDimmer));
  sWork = qz_h2g(w);
}

void sflPselOverlayShutdown() {
  // Called just for its assert on an unbound work. The memory is not freed here; the binding is
  // dropped.
  bound();
  sWork = 0;
}

void sflPselOverlayOpen() {
  SflPselOverlayWork* w = bound();
  if (!w) return;
  for (int i = 0; i < 3; ++i) {
    set_frame(&w->corners[i], kCornerFrames[i]);
    bpTexSetQuadDepth(&w->corners[i], func_0021ea00(kLayerCorners));
  }
  set_frame(&w->background, kBackgroundFrame);
  bpTexSetQuadDepth(&w->background, func_0021ea00(kLayerBack));
  set_color(&w->maskBand, 0, 0, 0, 0);
  bpTexSetQuadDepth(&w->maskBand, func_0021ea00(kLayerBack));
  set_color(&w->darkBand, 4, 41, 70, 255);
  bpTexSetQuadDepth(&w->darkBand, func_0021ea00(kLayerBands));
  set_color(&w->lightBand, 79, 164, 255, 255);
  bpTexSetQuadDepth(&w->lightBand, func_0021ea00(kLayerBands));
  w->direction = 0;
  w->counter = 0;
  w->flags |= kSflPselOverlayAnimating;
  // Computes the pose for counter 0 now, so that a draw coming before the first advance finds
  // valid geometry.
  sflPselDrawFrame();
  w->flags |= kSflPselOverlayActive;
}

void sflPselOverlayClose() {
  SflPselOverlayWork* w = bound();
  if (!w) return;
  // The counter restarts instead of running backwards, so closing begins from its own first pose
  // even if the opening had not finished.
  w->direction = 1;
  w->counter = 0;
  w->flags |= kSflPselOverlayAnimating;
}

void sflPselOverlayDeactivate() {
  if (SflPselOverlayWork* w = bound()) w->flags &= ~kSflPselOverlayActive;
}

int32_t sflPselOverlayIsAnimating() {
  const SflPselOverlayWork* w = bound();
  return w && (w->flags & kSflPselOverlayAnimating) ? 1 : 0;
}

void sflPselAdvanceOpenFrames() {
  SflPselOverlayWork* w = bound();
  if (!w || !(w->flags & kSflPselOverlayActive)) return;
  if (w->direction == 0 || w->direction == 1) {
    // The tenth advance brings the counter to 10 and computes the final pose; the animating flag
    // falls on the eleventh.
    if (w->counter >= kSflPselOverlayFrames)
      w->flags &= ~kSflPselOverlayAnimating;
    else
      ++w->counter;
  }
  sflPselDrawFrame();
}

// Computes positions and colours from the direction and counter and submits nothing;
// sflPselDrawScreen does the drawing.
void sflPselDrawFrame() {
  SflPselOverlayWork* w = bound();
  if (!w) return;
  for (int32_t i = 0; i < 3; ++i) {
    float x = 0, y = 0, a = 0;
    corner_at(w, i, &x, &y, &a);
    set_rect(&w->corners[i], x, y, frame_w(kCornerFrames[i]), frame_h(kCornerFrames[i]));
    set_color(&w->corners[i], 255, 255, 255, alpha_of(a));
  }
  bands(w);
  set_rect(&w->background, 0.0f, 0.0f, 640.0f, 448.0f);
  set_color(&w->background, 255, 255, 255, 255);
  // A scratch quad lets the quad setters fill the vertices. Its fourth corner repeats the third,
  // and the first three are copied out as a triangle with 123 pixel legs in the bottom-right
  // corner of the screen. The depth is written separately because the scratch quad gets none.
  BpQuad tri;
  std::memset(&tri, 0, sizeof tri);
  set_corners(&tri, {{517, 448}, {640, 325}, {640, 448}, {640, 448}});
  set_color(&tri, 79, 164, 255, 255);
  const float z = func_0021ea00(kLayerBack);
  for (int i = 0; i < 3; ++i) {
    w->triangle[i] = tri.v[i];
    w->triangle[i].z = z;
  }
}

// The pointer is kept and not a copy, so the table must outlive its use.
void sflPselOverlayUseCalls(const SflPselOverlayCalls* calls) { sCalls = calls ? calls : &kOwn; }

namespace {

void texture_of(int32_t frameNumber) {
  const BpTexFrame* f = frameNumber < 0 ? nullptr : frame(frameNumber);
  void* raster = f ? bpTexGetFrameRaster(f) : nullptr;
  sCalls->render_state(kRsTextureRaster, raster ? qz_h2g(raster) : 0);
}

void draw_quad(BpQuad* q) {
  sCalls->triangle(q->v, 4, 0, 1, 2);
  sCalls->triangle(q->v, 4, 0, 2, 3);
}

}  // namespace

void sflPselDrawScreen() {
  SflPselOverlayWork* w = bound();
  if (!w || !(w->flags & kSflPselOverlayActive)) return;
  sCalls->render_state(kRsFilter, kFilterLinear);
  texture_of(-1);
  sCalls->render_state(kRsZWrite, 1);
  draw_quad(&w->dimmer);
  draw_quad(&w->maskBand);
  // The dimmer and mask band were drawn with depth writes on. From here the background is tested
  // against the depth they left and adds none of its own.
  sCalls->render_state(kRsZTest, 1);
  sCalls->render_state(kRsZWrite, 0);
  texture_of(kBackgroundFrame);
  draw_quad(&w->background);
  texture_of(-1);
  sCalls->triangle(w->triangle, 3, 0, 1, 2);
  sCalls->gs_state(kGsTest, kTestAlpha);
  sCalls->gs_state(kGsBlend, kBlendAlpha);
  draw_quad(&w->lightBand);  // Choice: the light band is drawn untextured, like the dark band.
  // The dark band is depth tested while opening but not while closing. The corner frames drawn
  // after it inherit the same setting.
  sCalls->render_state(kRsZTest, w->direction == 0 ? 1 : 0);
  draw_quad(&w->darkBand);
  for (int32_t i = 0; i < 3; ++i) {
    texture_of(kCornerFrames[i]);
    draw_quad(&w->corners[i]);
  }
}
