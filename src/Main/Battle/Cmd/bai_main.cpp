// Battle-start overlay: 60 laid-out frames counted by the update task (the 61st update ends it),
// drawn by the draw task as a tint, a wedge, the picture and its additive zooming copy.
#include "Main/Battle/Cmd/bai_main.h"

#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/OpEd/op_draw.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_raster.h"

namespace {

constexpr const char* kSource = "bai_main";
constexpr int kRecordLine = 55;

// Console render states: the alpha test word, and the blend pairs (source over the frame by the
// source alpha; source added by the source alpha).
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestNormal = 0x717FB, kGsBlendNormal = 0x44;
constexpr uint32_t kGsTestAdditive = 0x71801, kGsBlendAdditive = 0x48;

// The picture rests at (210, 178); the zoom copy's sound plays on the 14th update.
constexpr float kPictureX = 210.0f, kPictureY = 178.0f;
constexpr int32_t kCueFrame = 14;

struct Kind {
  float w, h;           // picture size
  float u0, v0, du, dv; // texture origin and extent in pixels of the raster
  float bx, by;         // entry offset
  uint8_t tint[3];
  uint8_t wedge[3];
};
constexpr Kind kKinds[2] = {
    {417, 250, 1, 1, 417, 250, 60, -40, {0, 17, 72}, {0, 68, 200}},
    {428, 256, 0, 0, 428, 256, -60, 40, {55, 0, 3}, {45, 2, 8}},
};
// Choice: a kind other than 0 takes kind 1's constants (the battle core gives only 0 and 1).
const Kind& kind_of(int32_t kind) { return kKinds[kind == 0 ? 0 : 1]; }

const BaiCalls kOwnCalls = {bsRootGetRaster, sdkSndStartStream};
const BaiCalls* sCalls = &kOwnCalls;
const BaiCalls& c() { return *sCalls; }

// The record, checked through the assertion hook.
// Mend (every operation): with no record the operation does nothing and gives 0; the console went
// on through the null record.
BaiWork* bound() {
  BaiWork* w = baiWork();
  if (!w) Q_Assert(kSource, kRecordLine);
  return w;
}

float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }
float f(int32_t n) { return static_cast<float>(n); }

uint8_t alpha_byte(float opacity, float full) { return static_cast<uint8_t>(qzpc_ee_ftoi(opacity * full)); }

void colour(BpQuad* q, const uint8_t* rgb, uint8_t a) {
  const uint8_t rgba[4] = {rgb[0], rgb[1], rgb[2], a};
  bpTexSetQuadColor(q, rgba);
}

void lay_out_picture(BaiWork* w, const Kind& k, int32_t c) {
  float alpha = 0, ox = 0, oy = 0;
  if (c >= 10 && c <= 14) {
    const float t = fdiv(fsub(f(c), 10.0f), 5.0f);
    alpha = t;
    ox = k.bx * fsub(1.0f, t);
    oy = k.by * fsub(1.0f, t);
  } else if (c >= 15 && c <= 41) {
    alpha = 1.0f;
  } else if (c >= 42 && c <= 49) {
    const float t = fdiv(fsub(f(c), 42.0f), 8.0f);
    alpha = fsub(1.0f, t);
    ox = ((k.bx * -3.5f) * 1.2f) * t;
    oy = ((k.by * -3.0f) * 1.2f) * t;
  }
  const BpRect r = {fadd(kPictureX, ox), fadd(kPictureY, oy), k.w, k.h};
  bpTexSetQuadRect(&w->pictureQuad, &r);
  const uint8_t white[3] = {255, 255, 255};
  colour(&w->pictureQuad, white, alpha_byte(alpha, 255.0f));
}

void lay_out_zoom(BaiWork* w, const Kind& k, int32_t c) {
  float scale = 1.0f, alpha = 0;
  if (c >= 10 && c <= 14) {
    const float t = fdiv(fsub(f(c), 10.0f), 5.0f);
    alpha = t;
    scale = fadd(fsub(1.0f, t) * 0.2f, 1.0f);
  } else if (c >= 15 && c <= 44) {
    alpha = 1.0f;
  } else if (c >= 45 && c <= 54) {
    alpha = fsub(1.0f, fdiv(fsub(f(c), 45.0f), 10.0f));
  }
  const float cx = fadd(kPictureX, fdiv(k.w, 2.0f)), cy = fadd(kPictureY, fdiv(k.h, 2.0f));
  const float right = fadd(kPictureX, k.w), bottom = fadd(kPictureY, k.h);
  const BpPoint rect[4] = {{kPictureX, kPictureY}, {right, kPictureY}, {right, bottom}, {kPictureX, bottom}};
  BpPoint corners[4];
  for (int i = 0; i < 4; ++i)
    corners[i] = {fadd(fsub(rect[i].x, cx) * scale, cx), fadd(fsub(rect[i].y, cy) * scale, cy)};
  bpTexSetQuadCorners(&w->zoomQuad, corners);
  const uint8_t white[3] = {255, 255, 255};
  colour(&w->zoomQuad, white, alpha_byte(alpha, 255.0f));
}

float tint_factor(int32_t c) {
  if (c <= 11) return fdiv(f(c), 12.0f);
  if (c <= 47) return 1.0f;
  return fsub(1.0f, fdiv(fsub(f(c), 48.0f), 12.0f));
}

void lay_out_tint_and_wedge(BaiWork* w, const Kind& k, int32_t c) {
  const float t = tint_factor(c);
  const BpRect screen = {0, 0, 640, 448};
  bpTexSetQuadRect(&w->tintQuad, &screen);
  colour(&w->tintQuad, k.tint, alpha_byte(t, 153.0f));

  constexpr float kWedge[3][2] = {{-360, 448}, {640, 148}, {640, 448}};
  const uint8_t alphas[3] = {0, 0, static_cast<uint8_t>(qzpc_ee_ftoi(t * 255.0f) & 0xFF)};
  for (int i = 0; i < 3; ++i) {
    BpVertex& v = w->wedge[i];
    v.x = kWedge[i][0];
    v.y = kWedge[i][1];
    v.r = f(k.wedge[0]);
    v.g = f(k.wedge[1]);
    v.b = f(k.wedge[2]);
    v.a = f(alphas[i]);
  }
}

GuestAddress raster_of(int32_t kind) {
  void* r = c().raster(kind);
  return r ? qz_h2g(r) : 0;
}

}  // namespace

void baiUseCalls(const BaiCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

BaiWork* baiWork() {
  const GuestAddress a = qz_guest_read32(kBaiWorkPointer);
  return a ? qz_guest_ptr<BaiWork>(a) : nullptr;
}

void FUN_0024c100(void* work) {
  auto* w = static_cast<BaiWork*>(work);
  w->flags = 0;
  qz_guest_write32(kBaiWorkPointer, qz_h2g(w));
}
QZ_NATIVE(0x24C100, FUN_0024c100, "vp");

void FUN_0024cf00(int32_t kind) {
  BaiWork* w = bound();
  if (!w) return;
  const Kind& k = kind_of(kind);
  // Mend: without the resident picture (its file was missing) there is no size to divide by; the
  // quads keep their texture coordinates and the overlay runs without a picture bound.
  if (const auto* r = static_cast<const SgRaster*>(c().raster(kind))) {
    const float W = f(r->width), H = f(r->height);
    const float uv[4] = {fdiv(k.u0, W), fdiv(k.v0, H), fdiv(k.du, W), fdiv(k.dv, H)};
    func_0021eb80(&w->pictureQuad, uv);
    func_0021eb80(&w->zoomQuad, uv);
  }
  bpTexSetQuadDepth(&w->pictureQuad, 0.0f);
  bpTexSetQuadDepth(&w->zoomQuad, 0.0f);
  bpTexSetQuadDepth(&w->tintQuad, 0.0f);
  w->wedge[0].z = 0.0f;
  w->kind = kind;
  w->reserved = 0;
  w->frame = 0;
  w->flags |= kBaiRunning;
}
QZ_NATIVE(0x24CF00, FUN_0024cf00, "vi");

void baiMainUpdate() {
  BaiWork* w = bound();
  if (!w || !(w->flags & kBaiRunning)) return;
  if (w->frame > kBaiFrames - 1) {
    w->flags &= ~kBaiRunning;
    return;
  }
  const int32_t frame = ++w->frame;
  if (frame == kCueFrame) c().cue(1, 0, 7, 5);
  const Kind& k = kind_of(w->kind);
  lay_out_picture(w, k, frame);
  lay_out_zoom(w, k, frame);
  lay_out_tint_and_wedge(w, k, frame);
}
QZ_HOSTFN(baiMainUpdate, "v");

void baiMainDraw() {
  BaiWork* w = bound();
  if (!w || !(w->flags & kBaiRunning)) return;
  const OpDrawCalls& d = opDrawCalls();
  d.gs_state(kGsTest, kGsTestNormal);
  d.gs_state(kGsBlend, kGsBlendNormal);
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  d.render_state(kOpStateRaster, 0);
  opDrawQuad(&w->tintQuad);
  d.render_state(kOpStateRaster, 0);
  d.triangle(w->wedge, 3, 0, 1, 2);
  d.render_state(kOpStateRaster, raster_of(w->kind));
  d.gs_state(kGsTest, kGsTestNormal);
  d.gs_state(kGsBlend, kGsBlendNormal);
  opDrawQuad(&w->pictureQuad);
  d.render_state(kOpStateRaster, raster_of(w->kind));
  d.gs_state(kGsTest, kGsTestAdditive);
  d.gs_state(kGsBlend, kGsBlendAdditive);
  opDrawQuad(&w->zoomQuad);
}
QZ_HOSTFN(baiMainDraw, "v");

int32_t baiMainIsActive() {
  const BaiWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kBaiRunning) : 0;
}
QZ_HOSTFN(baiMainIsActive, "i");
