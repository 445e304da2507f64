// The title intro and idle screen: layers cut from the title rasters and sprite set, two meshes
// of the title mesh service, and three drifting sprites, on an intro and an outro timeline.
#include "Main/OpEd/op_wait.h"

#include <cstring>

#include "Kernel/accessors.h"
#include "Kernel/process.h"
#include "Main/OpEd/op_draw.h"
#include "Main/OpEd/op_res.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/settings/jq_platform.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_raster.h"

namespace {

// Keeps one work record, whose address sits in sWork, and turns its counters into quad shapes,
// opacities and mesh vertices. opWaitInit binds the record, opWaitStart sets up texture
// coordinates, clocks and meshes, opWaitUpdate steps the counters and lays the picture out again,
// and opWaitDraw submits what the last layout stored. Intro and outro share one timer running from
// 0 to 220, and timerMode decides which curves read it. Update and Draw return at once unless
// kOpWaitRunning is set, so Start has to come before them.
constexpr const char* kSource = "src/Main/OpEd/op_wait";

// Console render states: the alpha test word with normal blending (source over the frame by the
// source alpha), and the second test word with additive blending (source x source alpha + frame).
constexpr uint32_t kGsTestNormal = 0x717FB, kGsBlendNormal = 0x44;
constexpr uint32_t kGsTestAdditive = 0x71801, kGsBlendAdditive = 0x48;

constexpr int32_t kMeshColumns = 12, kMeshRows = 9;
constexpr float kWideU = 1.3359375f;

// Single-precision pi, 2 pi and pi / 6 (nearest values).
const float kPi = qzpc_ee_float(0x40490FDBu);
const float kTwoPi = qzpc_ee_float(0x40C90FDBu);
const float kPiSixth = qzpc_ee_float(0x3F060A92u);

// Title sprite frames of the four sprite layers.
constexpr int32_t kFrame19 = 19, kFrame38 = 38, kFrame10 = 10, kFrame16 = 16;

// A straight path for one drifting sprite: start offset, end offset, quad height and the frames
// taken from one end to the other. The quad is 256 wide for all three tracks.
struct SpriteTrack {
  float duration, xs, ys, xe, ye, h;
};
// Indexed like OpWaitWork::sprites. The second track covers its path in 100 frames but stays
// visible up to age 160, so it travels past its end point.
constexpr SpriteTrack kTracks[3] = {
    {200, 196, 84, -115, 233, 128},
    {100, 123, 237, -123, 21, 128},
    {200, -77, 173, 271, 47, 256},
};

OpTitleMesh* own_create(int32_t layout, int32_t columns, int32_t rows) {
  return opTitleCreateMesh(layout, columns, rows);
}
const OpWaitCalls kOwn = {own_create, opTitleFreeMesh, opTitleDrawMesh, opTitle00269a10, qzsg_SgpRandom};
// Holds a table at all times: opWaitUseCalls puts kOwn back when it is given null, so callers use
// it without a test.
const OpWaitCalls* sCalls = &kOwn;

// The module global word of the bound record.
QzGuestWord sWork{0x7CE3B8};  // the title wait screen work word

// Gives the bound record, or null after the assertion hook. The line argument is only the number
// reported to the hook; callers test the result and back out.
OpWaitWork* bound(int line) {
  if (!sWork) {
    Q_Assert(kSource, line);
    return nullptr;
  }
  return qz_guest_ptr<OpWaitWork>(sWork);
}

// Address 0 and a null pointer map to each other here and in addr_of, so a mesh that could not be
// created is stored as 0 and comes back as null.
OpTitleMesh* mesh_at(GuestAddress a) { return a ? qz_guest_ptr<OpTitleMesh>(a) : nullptr; }
GuestAddress addr_of(void* p) { return p ? qz_h2g(p) : 0; }
float fl(int32_t n) { return static_cast<float>(n); }

// t over n from a: 0 before a, (t - a) / n for n frames, then 1.
float ramp(int32_t t, int32_t n, int32_t a) {
  if (t < a) return 0.0f;
  // ramp(110, 80, 70) is 40 / 80 = 0.5; from frame 150 on the result stays 1.
  if (t < a + n) return qzpc_ee_div(fl(t - a), fl(n));
  return 1.0f;
}
// 1 - t over n: 1 before 0, 1 - t / n for n frames, then 0.
float fall(int32_t t, int32_t n) {
  if (t < 0) return 1.0f;
  // fall(10, 40) is 1 - 10 / 40 = 0.75.
  if (t < n) return qzpc_ee_sub(1.0f, qzpc_ee_div(fl(t), fl(n)));
  return 0.0f;
}

// The colour stays white so that only opacity changes. The product is narrowed to a byte without a
// clamp, so x has to lie in 0..1.
void set_alpha(BpQuad* q, float x) {
  const uint8_t rgba[4] = {255, 255, 255, static_cast<uint8_t>(qzpc_ee_ftoi(255.0f * x))};
  bpTexSetQuadColor(q, rgba);
}
void set_rect(BpQuad* q, float x, float y, float w, float h) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
}

// Mend: a frame index past the title set's frame count gives no frame (the console read past).
BpTexFrame* frame(int32_t n) {
  BpTexSet* set = opResGetTitleSprite(0);
  if (!set || n < 0 || static_cast<uint32_t>(n) >= set->frameCount) return nullptr;
  return bpTexGetFrame(set, n);
}
// A missing frame measures 0, which collapses its quad instead of failing.
float frame_w(int32_t n) {
  const BpTexFrame* f = frame(n);
  return f ? fl(f->width) : 0.0f;
}
float frame_h(int32_t n) {
  const BpTexFrame* f = frame(n);
  return f ? fl(f->height) : 0.0f;
}

float near_screen_z() {
  float z;
  std::memcpy(&z, qz_g2h(kBpNearScreenZ), 4);
  return z;
}
// Without a main camera the reciprocal depth is 0, which avoids a division through a null pointer.
float camera_rhw() {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  return camera ? qzpc_ee_div(1.0f, camera->nearPlane) : 0.0f;
}

uint8_t low_byte(float x) { return static_cast<uint8_t>(qzpc_ee_ftoi(x)); }

// Derives each sprite from its age, the drift clock minus its start value. The clock wraps at
// 1024, so every sprite crosses again once per 1024 updates. A sprite that starts at 60 has age 50
// when the clock is 110, and opacity 0.5.
void update_sprites(OpWaitWork* w) {
  const bool outro = w->timerMode == kOpWaitOutro;
  for (int i = 0; i < 3; ++i) {
    const SpriteTrack& k = kTracks[i];
    OpWaitSprite& s = w->sprites[i];
    const int32_t age = w->driftClock - s.start;
    float a;
    // Fade in over 100 frames, hold until 160, then fade out by 200. The second sprite has no fade
    // out and disappears at 160.
    if (age < 0)
      a = 0.0f;
    else if (age < 100)
      a = qzpc_ee_div(fl(age), 100.0f);
    else if (age < 160)
      a = 1.0f;
    else if (i != 1 && age < 200)
      a = qzpc_ee_sub(1.0f, qzpc_ee_div(fl(age - 160), 40.0f));
    else
      a = 0.0f;
    // The outro multiplies the sprite's own opacity, so a sprite that is not on screen at that
    // moment does not appear.
    if (outro) a = a * fall(w->timer, 20);

    // Not clamped: p is negative before the start and passes 1 after the duration. For the first
    // and third sprites opacity is 0 whenever p is outside 0..1; the second is still visible up to
    // p = 1.59.
    const float p = qzpc_ee_div(fl(age), k.duration);
    // Turns from -30 to +30 degrees as p goes from 0 to 1, level at p = 0.5.
    const float theta = qzpc_ee_add(qzpc_ee_sub(kPiSixth, -kPiSixth) * p, -kPiSixth);
    const float c = func_0052e6d8(theta), sn = func_0052e878(theta);
    const float cx = 128.0f, cy = qzpc_ee_div(k.h, 2.0f);
    const float ox = qzpc_ee_add(qzpc_ee_sub(k.xe, k.xs) * p, k.xs);
    const float oy = qzpc_ee_add(qzpc_ee_sub(k.ye, k.ys) * p, k.ys);
    const BpPoint corner[4] = {{0, 0}, {256, 0}, {256, k.h}, {0, k.h}};
    BpPoint out[4];
    for (int j = 0; j < 4; ++j) {
      // Corners are taken relative to the quad's centre before the rotation and moved back
      // afterwards, so the sprite spins in place and the path offset is added last.
      const float x = qzpc_ee_sub(corner[j].x, cx), y = qzpc_ee_sub(corner[j].y, cy);
      const float rx = qzpc_ee_add(qzpc_ee_sub(c * x, sn * y), cx);
      const float ry = qzpc_ee_add(qzpc_ee_add(sn * x, c * y), cy);
      out[j] = {qzpc_ee_add(rx, ox), qzpc_ee_add(ry, oy)};
    }
    bpTexSetQuadCorners(&s.quad, out);
    set_alpha(&s.quad, a);
  }
}

// Screen position on the regular grid, depth and reciprocal depth of a mesh vertex.
SgIm2DVertex& place(const OpTitleMeshVertexArgs* a) {
  const OpTitleMesh* m = mesh_at(a->mesh);
  // The walk has to supply a live mesh and an index within its vertex array.
  SgIm2DVertex& v = qz_guest_ptr<SgIm2DVertex>(m->vertices)[a->vertex];
  v.x = 640.0f * a->u;
  v.y = 448.0f * a->v;
  v.z = near_screen_z();
  v.recipZ = camera_rhw();
  return v;
}

// The spiral phase shared by both meshes at distance r and angle theta.
float spiral(float r, float theta, int32_t b) {
  // The result counts in turns, and both callers multiply it by 2 pi. A jump of theta by a full
  // circle therefore adds exactly one turn and leaves no seam. The wobble's argument equals b / 10
  // - r / 100, so its rings move outward by 10 pixels per step of b.
  const float wobble = func_0052e878(qzpc_ee_sub(qzpc_ee_div(fl(b), 30.0f) * 3.0f, qzpc_ee_div(r, 100.0f)));
  return qzpc_ee_add(qzpc_ee_add(qzpc_ee_div(r, 1200.0f), qzpc_ee_div(theta, kTwoPi)), wobble * 0.2f);
}

// Measured about the screen point (100, 100), the same centre the warp function uses.
float angle(const OpTitleMeshVertexArgs* a) {
  const float x = qzpc_ee_sub(640.0f * a->u, 100.0f), y = qzpc_ee_sub(448.0f * a->v, 100.0f);
  return func_0052b380(y, x);
}

// The raster is render state, so it has to be set before the quad is submitted; a null raster sets
// it to 0.
void draw_quad(BpQuad* q, void* raster) {
  opDrawCalls().render_state(kOpStateRaster, addr_of(raster));
  opDrawQuad(q);
}
void blend(uint32_t test, uint32_t word) {
  opDrawCalls().gs_state(3, test);
  opDrawCalls().gs_state(2, word);
}

}  // namespace

void opWaitUseCalls(const OpWaitCalls* calls) { sCalls = calls ? calls : &kOwn; }
// Unlike bound, this reports no assertion when nothing is bound, so it can serve as a test.
OpWaitWork* opWaitWork() { return sWork ? qz_guest_ptr<OpWaitWork>(sWork) : nullptr; }

void opWaitInit(void* part) {
  if (sWork) Q_Assert(kSource, 200);
  auto* w = static_cast<OpWaitWork*>(part);
  // Only the flags are cleared; the other fields are not meaningful until opWaitStart. The memory
  // stays the caller's, and sWork keeps just its guest address.
  w->flags = 0;
  sWork = qz_h2g(w);
}

void opWaitShutdown() {
  OpWaitWork* w = bound(210);
  if (!w) return;
  // The meshes go first, because opWaitReleaseMeshes finds the record through sWork.
  if (w->flags & kOpWaitMeshes) opWaitReleaseMeshes();
  sWork = 0;
}

void opWaitCreateMeshes() {
  OpWaitWork* w = bound(220);
  if (!w) return;
  // A second start without a stop would otherwise lose the addresses of the first pair.
  if (w->flags & kOpWaitMeshes) opWaitReleaseMeshes();
  w->meshA = addr_of(sCalls->create(kOpTitleMeshStaggered, kMeshColumns, kMeshRows));
  w->meshB = addr_of(sCalls->create(kOpTitleMeshStaggered, kMeshColumns, kMeshRows));
  // Set even if a create call returned null, so users of the meshes test each address as well as
  // this bit.
  w->flags |= kOpWaitMeshes;
}

void opWaitReleaseMeshes() {
  OpWaitWork* w = bound(230);
  if (!w) return;
  sCalls->release(mesh_at(w->meshA));
  sCalls->release(mesh_at(w->meshB));
  // The stored addresses are left as they were; this bit alone tells that they no longer refer to
  // live meshes.
  w->flags &= ~kOpWaitMeshes;
}

void opWaitBeginIntroTimer() {
  OpWaitWork* w = bound(240);
  if (!w) return;
  w->timer = 0;
  w->timerMode = kOpWaitIntro;
  w->flags |= kOpWaitTimer;
}

void opWaitStartOutroTimer() {
  OpWaitWork* w = bound(250);
  if (!w) return;
  // The outro counts from 0 wherever the intro had got to. Its curves begin at their full values,
  // so a layer still fading in jumps to full opacity first.
  w->timer = 0;
  w->timerMode = kOpWaitOutro;
  w->flags |= kOpWaitTimer;
}
void opWaitBeginOutro() { opWaitStartOutroTimer(); }

uint32_t opWaitIsTimerRunning() {
  OpWaitWork* w = bound(260);
  // Returns the masked bit, so the true value is 4 and not 1. The bit outlives the count: 220
  // updates bring the timer to 220, and the next one clears it.
  return w ? (w->flags & kOpWaitTimer) : 0;
}
uint32_t opWaitIsIntroRunning() {
  OpWaitWork* w = bound(270);
  return w ? (w->flags & kOpWaitIntroRunning) : 0;
}

void opWaitSkipIntro() {
  OpWaitWork* w = bound(280);
  if (!w) return;
  if (!(w->flags & kOpWaitTimer) || w->timerMode != kOpWaitIntro) Q_Assert(kSource, 282);
  if (w->timer < kOpWaitTimerEnd) {
    // At 220 every intro ramp has reached 1, the latest being the 20-frame ramp that begins at
    // 200. The quads take on that state at the next layout, and the timer bit is cleared by the
    // next update.
    w->timer = kOpWaitTimerEnd;
    w->intro = kOpWaitTimerEnd;
    w->flags &= ~kOpWaitIntroRunning;
  }
}

void opWaitStart() {
  OpWaitWork* w = bound(300);
  if (!w) return;
  // Right-hand u edge of the six layers that use a whole raster; it goes past 1 while
  // jqws_active() holds.
  const float s = jqws_active() ? kWideU : 1.0f;
  const BpUvRect wide = {0.0f, 0.0f, s, 1.0f};
  for (BpQuad* q : {&w->raster6, &w->raster7, &w->raster8, &w->sprites[0].quad, &w->sprites[1].quad,
                    &w->sprites[2].quad}) {
    func_0021eae0(q, &wide);
    bpTexSetQuadDepth(q, 0.0f);
  }

  int32_t order[3] = {0, 1, 2};
  for (int n = 0; n < 16; ++n) {
    const int32_t e = static_cast<int32_t>(sCalls->random() % 3);
    const int32_t r = static_cast<int32_t>(sCalls->random() & 1);
    // Picks one of the two entries other than e: with e = 1, r = 0 gives 0 and r = 1 gives 2. Each
    // pass therefore swaps two different entries, and the even number of passes leaves one of the
    // three rotations of 0, 1, 2.
    const int32_t j = r < e ? r : r + 1;
    const int32_t t = order[e];
    order[e] = order[j];
    order[j] = t;
  }
  // The starts are 60, 160 and 260 in shuffled order, so each sprite begins to fade in as the one
  // before it reaches full opacity.
  for (int i = 0; i < 3; ++i) w->sprites[i].start = order[i] * 100 + 60;

  // Mend: without raster 12 (a title archive short of members) the two layers keep their
  // coordinates rather than dividing by a size read from address 0.
  if (const auto* r12 = static_cast<const SgRaster*>(opResGetTitleRaster(12))) {
    const float width = fl(r12->width), height = fl(r12->height);
    // Pixel positions divided by the raster's size give texture coordinates. Background and panel
    // are both cut from raster 12.
    const float u0 = qzpc_ee_div(2.0f, width), v0 = qzpc_ee_div(2.0f, height);
    const float back[4] = {u0, v0, qzpc_ee_div(640.0f, width), qzpc_ee_div(448.0f, height)};
    func_0021eb80(&w->background, back);
    // The panel is drawn 232 wide either way; only the texture span changes.
    const float p = jqws_active() ? 310.0f : 232.0f;
    const float panel[4] = {qzpc_ee_div(651.0f, width), v0, qzpc_ee_div(p, width), qzpc_ee_div(416.0f, height)};
    func_0021eb80(&w->panel, panel);
  }
  bpTexSetQuadDepth(&w->background, 0.0f);
  bpTexSetQuadDepth(&w->panel, 0.0f);

  bpTexSetQuadFrame(&w->frame19, frame(kFrame19));
  bpTexSetQuadFrame(&w->frame38, frame(kFrame38));
  bpTexSetQuadFrame(&w->frame10, frame(kFrame10));
  bpTexSetQuadFrame(&w->frame16, frame(kFrame16));

  // Timer and counters are reset before the layout reads them, and the meshes are created before
  // it so that their vertices are filled. The running bit comes last, once there is a complete
  // picture to draw.
  opWaitBeginIntroTimer();
  w->drift16 = w->pulse = w->drift8 = w->driftClock = w->intro = w->ripple = w->brightness = 0;
  w->flags |= kOpWaitIntroRunning;
  opWaitCreateMeshes();
  opWaitUpdateQuads();
  w->flags |= kOpWaitRunning;
}

void opWaitStop() {
  OpWaitWork* w = bound(320);
  if (!w) return;
  const bool meshes = w->flags & kOpWaitMeshes;
  // The record stays bound and can be started again. The timer and intro bits keep their state,
  // since updates no longer run.
  w->flags &= ~kOpWaitRunning;
  if (meshes) opWaitReleaseMeshes();
}

void opWaitUpdate() {
  OpWaitWork* w = bound(330);
  if (!w || !(w->flags & kOpWaitRunning)) return;
  // The counters wrap on their own periods and run on through intro and outro alike.
  w->drift16 = (w->drift16 + 1) % 690;
  w->pulse = (w->pulse + 1) % 70;
  w->drift8 = (w->drift8 + 1) % 690;
  w->driftClock = (w->driftClock + 1) % 1024;
  w->ripple = (w->ripple + 1) % 360;
  w->brightness = (w->brightness + 1) % 1024;
  if (w->flags & kOpWaitIntroRunning) {
    if (w->intro >= kOpWaitIntroEnd)
      w->flags &= ~kOpWaitIntroRunning;
    else
      ++w->intro;
  }
  if ((w->flags & kOpWaitTimer) && (w->timerMode == kOpWaitIntro || w->timerMode == kOpWaitOutro)) {
    if (w->timer >= kOpWaitTimerEnd)
      w->flags &= ~kOpWaitTimer;
    else
      ++w->timer;
  }
  opWaitUpdateQuads();
}

// Computes the whole picture from the counters without advancing them, which lets opWaitStart call
// it for frame 0.
void opWaitUpdateQuads() {
  OpWaitWork* w = bound(340);
  if (!w) return;
  const int32_t t = w->timer;
  const bool outro = w->timerMode == kOpWaitOutro;

  set_rect(&w->raster6, 0, 0, 640, 448);
  set_alpha(&w->raster6, outro ? fall(t, 40) : ramp(t, 100, 0));

  const BpPoint band[4] = {{-1, 29}, {642, 29}, {642, 448}, {-1, 448}};
  bpTexSetQuadCorners(&w->raster7, band);
  // Swings between 0.60 and 0.90 over 70 updates, so this layer never becomes fully opaque.
  const float pulse =
      qzpc_ee_add(func_0052e878(qzpc_ee_div(fl(w->pulse), 70.0f) * 2.0f * kPi) * 0.15f, 0.75f);
  set_alpha(&w->raster7, (outro ? fall(t, 40) : ramp(t, 90, 110)) * pulse);

  const float k8 = qzpc_ee_div(fl(w->drift8), 690.0f);
  // Drifts from (210, 69) towards (22, -24), then jumps back when the counter wraps.
  set_rect(&w->raster8, qzpc_ee_add(-188.0f * k8, 210.0f), qzpc_ee_add(-93.0f * k8, 69.0f), 256, 256);
  set_alpha(&w->raster8, outro ? fall(t, 20) : ramp(t, 200, 0));

  if (!outro) {
    set_rect(&w->background, 0, 0, 640, 448);
    set_alpha(&w->background, ramp(t, 60, 0));
  } else {
    // Zooms about the point (140, 150), reaching 5.5 times across and 7.75 times down at frame 40,
    // though opacity is already 0 at frame 30. At frame 20 the right edge lies at 500 * 3.25 + 140
    // = 1765.
    const float g = ramp(t, 40, 0);
    const float sx = qzpc_ee_add(1.0f, 4.5f * g), sy = qzpc_ee_add(1.0f, 6.75f * g);
    const BpPoint screen[4] = {{0, 0}, {640, 0}, {640, 448}, {0, 448}};
    BpPoint out[4];
    for (int i = 0; i < 4; ++i)
      out[i] = {qzpc_ee_add(qzpc_ee_sub(screen[i].x, 140.0f) * sx, 140.0f),
                qzpc_ee_add(qzpc_ee_sub(screen[i].y, 150.0f) * sy, 150.0f)};
    bpTexSetQuadCorners(&w->background, out);
    set_alpha(&w->background, fall(t, 30));
  }

  if (!outro) {
    const float k = ramp(t, 45, 55);
    // Eases out, fast first and slow at the end. At frame 64, k = 0.2 and e = 0.36, so 0.64 of the
    // way remains and the panel is at (98.2, 96) on its way to (335, 32).
    const float e = qzpc_ee_sub(2.0f * k, k * k);
    const float rest = qzpc_ee_sub(1.0f, e);
    set_rect(&w->panel, qzpc_ee_add(335.0f, rest * -370.0f), qzpc_ee_add(32.0f, rest * 100.0f), 232, 416);
    set_alpha(&w->panel, ramp(t, 5, 55));
  } else {
    const float g = ramp(t, 10, 0);
    // The panel leaves in ten frames, moving right and down while it grows to three times its size
    // about its own centre. It begins 30 pixels left of its rest position.
    const float x0 = qzpc_ee_sub(qzpc_ee_add(335.0f, 500.0f * g), 30.0f);
    const float y0 = qzpc_ee_add(32.0f, 400.0f * g);
    const float x1 = qzpc_ee_add(x0, 232.0f), y1 = qzpc_ee_add(y0, 416.0f);
    const float cx = qzpc_ee_add(x0, 116.0f), cy = qzpc_ee_add(y0, 208.0f);
    const float scale = qzpc_ee_add(1.0f, 2.0f * g);
    const BpPoint c[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    BpPoint out[4];
    for (int i = 0; i < 4; ++i)
      out[i] = {qzpc_ee_add(qzpc_ee_sub(c[i].x, cx) * scale, cx), qzpc_ee_add(qzpc_ee_sub(c[i].y, cy) * scale, cy)};
    bpTexSetQuadCorners(&w->panel, out);
    // No fade here: the panel stays opaque while it moves and is cut at frame 10.
    set_alpha(&w->panel, t < 10 ? 1.0f : 0.0f);
  }

  const float g = outro ? ramp(t, 10, 0) : 0.0f;
  // In the outro frames 38 and 19 slide right and down, while frame 10 subtracts the same offsets
  // and goes left and up. At frame 5 the shift is (50, 25) and the opacity 0.5.
  const float dx = outro ? 100.0f * g : 0.0f, dy = outro ? 50.0f * g : 0.0f;
  const float slide = outro ? qzpc_ee_sub(1.0f, g) : 0.0f;
  set_rect(&w->frame38, qzpc_ee_add(350.0f, dx), qzpc_ee_add(401.0f, dy), frame_w(kFrame38), frame_h(kFrame38));
  set_alpha(&w->frame38, outro ? slide : ramp(t, 20, 200));
  set_rect(&w->frame19, qzpc_ee_add(416.0f, dx), qzpc_ee_add(401.0f, dy), frame_w(kFrame19), frame_h(kFrame19));
  set_alpha(&w->frame19, outro ? slide : ramp(t, 20, 200));
  set_rect(&w->frame10, qzpc_ee_sub(12.0f, dx), qzpc_ee_sub(15.0f, dy), frame_w(kFrame10), frame_h(kFrame10));
  set_alpha(&w->frame10, outro ? slide : ramp(t, 40, 170));
  const float k16 = qzpc_ee_div(fl(w->drift16), 690.0f);
  set_rect(&w->frame16, qzpc_ee_add(341.0f, -300.0f * k16), 256, 374, 202);
  set_alpha(&w->frame16, outro ? fall(t, 30) : ramp(t, 80, 70));

  // Has to be set before the walks below, whose vertex functions multiply it into their alpha.
  w->meshFade = outro ? fall(t, 40) : ramp(t, 110, 40);

  update_sprites(w);

  if (w->flags & kOpWaitMeshes) {
    // The callback travels as a guest function address with its signature, and the record's
    // address goes along as the user word that the vertex function turns back into a pointer.
    OpTitleMeshVertexFn warp = {qz_fn_h2g_sig(reinterpret_cast<const void*>(&opWaitMeshWarpVertex), "vp"), sWork};
    OpTitleMeshVertexFn shade = {qz_fn_h2g_sig(reinterpret_cast<const void*>(&opWaitMeshShadeVertex), "vp"), sWork};
    if (OpTitleMesh* a = mesh_at(w->meshA)) sCalls->walk(a, &warp);
    if (OpTitleMesh* b = mesh_at(w->meshB)) sCalls->walk(b, &shade);
  }
}

// Leaves the vertex on its grid place and shifts only its texture coordinate along the line to
// (100, 100), so the picture ripples while the mesh outline stays still.
void opWaitMeshWarpVertex(OpTitleMeshVertexArgs* a) {
  const auto* w = qz_guest_ptr<OpWaitWork>(a->user);
  const float x = qzpc_ee_sub(640.0f * a->u, 100.0f), y = qzpc_ee_sub(448.0f * a->v, 100.0f);
  const float r = func_0052c398(qzpc_ee_add(x * x, y * y));
  const float theta = func_0052b380(y, x);
  const float wave =
      func_0052e878(qzpc_ee_sub(qzpc_ee_div(r, 1200.0f), qzpc_ee_div(fl(w->ripple), 180.0f)) * 2.0f * kPi) * 20.0f;
  // Minus the absolute value of the wave, from -20 to 0, so the sampled point is only ever pulled
  // towards the centre. At r = 200 and full strength it moves to 200 - 0.5 * 20 = 190. One ripple
  // cycle of 360 steps is two whole turns, so the wrap does not show.
  const float amp = wave < -wave ? wave : -wave;
  const float r2 = qzpc_ee_add(r, qzpc_ee_div(r, 400.0f) * amp);
  SgIm2DVertex& v = place(a);
  v.u = qzpc_ee_div(qzpc_ee_add(r2 * func_0052e6d8(theta), 100.0f), 640.0f);
  v.v = qzpc_ee_div(qzpc_ee_add(r2 * func_0052e878(theta), 100.0f), 448.0f);
  const float l = qzpc_ee_add(func_0052e878(spiral(r, theta, w->brightness) * 2.0f * kPi) * 0.5f, 0.5f);
  v.r = v.g = v.b = 255.0f;
  // The spiral changes opacity rather than colour: with meshFade at 1, l = 0 gives 255 and l = 1
  // gives 51.
  v.a = low_byte(qzpc_ee_add(qzpc_ee_sub(1.0f, l) * 0.8f, 0.2f) * 255.0f * w->meshFade);
}
QZ_HOSTFN(opWaitMeshWarpVertex, "vp");

void opWaitMeshShadeVertex(OpTitleMeshVertexArgs* a) {
  const auto* w = qz_guest_ptr<OpWaitWork>(a->user);
  const float sx = 640.0f * a->u, sy = 448.0f * a->v;
  // This radius starts at the screen's corner while the angle is about (100, 100), so the phase
  // differs from the warp mesh's at the same vertex.
  const float r0 = func_0052c398(qzpc_ee_add(sx * sx, sy * sy));
  // Brightness between 0.6 and 1. It scales both colour and alpha, so dark bands add less light on
  // both counts; at full fade b = 1 gives colour 255 and alpha 204.
  const float b = qzpc_ee_add(func_0052e878(spiral(r0, angle(a), w->brightness) * 2.0f * kPi) * 0.2f, 0.8f);
  SgIm2DVertex& v = place(a);
  v.r = v.g = v.b = low_byte(b * 255.0f);
  v.a = low_byte(204.0f * b * w->meshFade);
  v.u = qzpc_ee_div(sx, 640.0f);
  v.v = qzpc_ee_div(sy, 448.0f);
}
QZ_HOSTFN(opWaitMeshShadeVertex, "vp");

void opWaitDraw() {
  OpWaitWork* w = bound(400);
  if (!w || !(w->flags & kOpWaitRunning)) return;
  const OpDrawCalls& d = opDrawCalls();
  // Depth is neither written nor tested, so the order of the calls below alone decides what covers
  // what.
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  d.render_state(kOpStateFilter, kOpFilterLinear);

  const struct {
    int32_t raster;
    BpQuad* quad;
  } layers[] = {{6, &w->raster6}, {7, &w->raster7}, {8, &w->raster8}};
  for (const auto& l : layers) {
    blend(kGsTestNormal, kGsBlendNormal);
    draw_quad(l.quad, opResGetTitleRaster(l.raster));
  }
  blend(kGsTestNormal, kGsBlendNormal);
  // The sprites take rasters 9, 10 and 11 by index; only their start times are shuffled.
  for (int i = 0; i < 3; ++i) draw_quad(&w->sprites[i].quad, opResGetTitleRaster(9 + i));
  blend(kGsTestNormal, kGsBlendNormal);
  draw_quad(&w->background, opResGetTitleRaster(12));
  blend(kGsTestNormal, kGsBlendNormal);
  draw_quad(&w->panel, opResGetTitleRaster(12));

  blend(kGsTestNormal, kGsBlendNormal);
  // One raster serves both meshes, so it is set once ahead of them.
  d.render_state(kOpStateRaster, addr_of(opResGetTitleRaster(13)));
  // The meshes are drawn only while they exist (the walk has filled them by then).
  if (w->flags & kOpWaitMeshes) {
    if (OpTitleMesh* a = mesh_at(w->meshA)) sCalls->draw(a);
    // The second mesh adds its light on top of the first and needs the additive states only from
    // here on.
    blend(kGsTestAdditive, kGsBlendAdditive);
    if (OpTitleMesh* b = mesh_at(w->meshB)) sCalls->draw(b);
  }

  blend(kGsTestNormal, kGsBlendNormal);
  draw_quad(&w->frame19, bpTexGetFrameRaster(frame(kFrame19)));
  draw_quad(&w->frame38, bpTexGetFrameRaster(frame(kFrame38)));
  draw_quad(&w->frame10, bpTexGetFrameRaster(frame(kFrame10)));
  blend(kGsTestAdditive, kGsBlendAdditive);
  draw_quad(&w->frame16, bpTexGetFrameRaster(frame(kFrame16)));
}
