// Action-start banner: started at frame 0, counted up by the update task to 30 (the update that
// finds it above 29 hides it), laid out from the frame count and drawn additively.
#include "Main/Battle/Cmd/bpo_main.h"

#include <cstring>

#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/Battle/Cmd/bp_res.h"
#include "Main/OpEd/op_draw.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "bpo_main";
constexpr int kRecordLine = 54;

// Console render states: the alpha test word and the additive blend pair.
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestAdditive = 0x71801, kGsBlendAdditive = 0x48;
constexpr uint32_t kStateCull = 20, kCullMode = 2;

// The picture's resting place, and the pivot of the spinning ghost within it.
constexpr float kRestX = 133.0f, kRestY = 146.0f;
constexpr float kPivotX = 127.0f, kPivotY = 61.0f;
constexpr int32_t kLastFrame = 30;

const BpoCalls kOwnCalls = {bpResGetTexture, sdkSndStartStream};
const BpoCalls* sCalls = &kOwnCalls;
const BpoCalls& c() { return *sCalls; }

// The record, checked through the assertion hook.
// Mend (every operation): with no record the operation does nothing; the console went on through
// the null record.
BpoWork* bound() {
  BpoWork* w = bpoWork();
  if (!w) Q_Assert(kSource, kRecordLine);
  return w;
}

float fadd(float a, float b) { return qzpc_ee_add(a, b); }
float fsub(float a, float b) { return qzpc_ee_sub(a, b); }
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }
float f(int32_t n) { return static_cast<float>(n); }

// Choice: a kind other than 0 is shown as kind 1 (the battle core gives only 0 and 1).
BpTexFrame* frame_of(int32_t kind) {
  return bpTexGetFrame(c().texture(kBpoTextureSet), kind == 0 ? kBpoFrameKind0 : kBpoFrameKind1);
}

// The fade: up over n frames, full to frame 19, down over frames 20 to 29, 0 from 30.
float fade(int32_t cnt, int32_t n) {
  if (cnt < n) return fdiv(f(cnt), f(n));
  if (cnt <= 19) return 1.0f;
  if (cnt <= 29) return fsub(1.0f, fdiv(fsub(f(cnt), 20.0f), 10.0f));
  return 0.0f;
}

uint8_t alpha_byte(float a) { return static_cast<uint8_t>(qzpc_ee_ftoi(a)); }

void colour(BpQuad* q, const uint8_t* rgb, uint8_t a) {
  const uint8_t rgba[4] = {rgb[0], rgb[1], rgb[2], a};
  bpTexSetQuadColor(q, rgba);
}

// The picture scaled by z about its resting centre.
void place_scaled(BpQuad* q, float fw, float fh, float z) {
  const float grow = -fsub(z, 1.0f);
  const BpRect r = {fadd(kRestX, fdiv(fw * grow, 2.0f)), fadd(kRestY, fdiv(fh * grow, 2.0f)), fw * z, fh * z};
  bpTexSetQuadRect(q, &r);
}

void lay_out(BpoWork* w) {
  const int32_t cnt = w->frame;
  const bool first = w->kind == 0;
  const BpTexFrame* fr = frame_of(w->kind);
  const float fw = fr ? f(fr->width) : 0.0f, fh = fr ? f(fr->height) : 0.0f;
  // Mend: with no picture (the panel archive is not loaded) kind 1 takes black for the colour its
  // frame would give; the console read it through the null frame.
  const uint8_t kind1[3] = {fr ? fr->colors[0][0] : uint8_t{0}, fr ? fr->colors[0][1] : uint8_t{0},
                            fr ? fr->colors[0][2] : uint8_t{0}};
  static constexpr uint8_t kGlow0[3] = {102, 153, 255}, kSpin0[3] = {0, 0, 204}, kSpin1[3] = {153, 0, 0};
  const uint8_t* glow = first ? kGlow0 : kind1;

  place_scaled(&w->glowQuad, fw, fh, 1.5f);
  colour(&w->glowQuad, glow, alpha_byte(fade(cnt, 3) * 255.0f));

  const float t = fdiv(f(cnt), 30.0f);
  const float s = first ? fadd(fsub(1.0f, t) * 1.2f, 1.8f) : fadd(t * 1.2f, 1.8f);
  const float deg = first ? fsub(t * 20.0f, 10.0f) : fadd(t * -20.0f, 10.0f);
  float pi;
  std::memcpy(&pi, qz_g2h(kBpoPi), 4);
  const float theta = fadd(fdiv(deg, 360.0f), fdiv(deg, 360.0f)) * pi;
  const float cs = func_0052e6d8(theta), sn = func_0052e878(theta);
  const BpPoint local[4] = {{0, 0}, {fw, 0}, {fw, fh}, {0, fh}};
  BpPoint corners[4];
  for (int i = 0; i < 4; ++i) {
    const float px = fsub(local[i].x, kPivotX) * s, py = fsub(local[i].y, kPivotY) * s;
    const float rx = fsub(cs * px, sn * py), ry = fadd(sn * px, cs * py);
    corners[i] = {fadd(fadd(rx, kPivotX), kRestX), fadd(fadd(ry, kPivotY), kRestY)};
  }
  bpTexSetQuadCorners(&w->spinQuad, corners);
  colour(&w->spinQuad, first ? kSpin0 : kSpin1, alpha_byte((fade(cnt, 3) * 255.0f) * 0.5f));

  float z = 1.5f;
  if (cnt <= 3) {
    const float rest = fsub(1.0f, fdiv(f(cnt), 4.0f));
    z = fadd(first ? rest : -rest, 1.5f);
  }
  place_scaled(&w->zoomQuad, fw, fh, z);
  colour(&w->zoomQuad, glow, alpha_byte(fade(cnt, 4) * 255.0f));

  w->flags &= ~kBpoLayoutPending;
}

}  // namespace

void bpoUseCalls(const BpoCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

BpoWork* bpoWork() {
  const GuestAddress a = qz_guest_read32(kBpoWorkPointer);
  return a ? qz_guest_ptr<BpoWork>(a) : nullptr;
}

void bpoInit(void* work) {
  auto* w = static_cast<BpoWork*>(work);
  w->flags = 0;
  qz_guest_write32(kBpoWorkPointer, qz_h2g(w));
}
QZ_HOSTFN(bpoInit, "vp");

void bpoShutdown() { qz_guest_write32(kBpoWorkPointer, 0); }
QZ_HOSTFN(bpoShutdown, "v");

void FUN_00251f40(int32_t kind) {
  BpoWork* w = bound();
  if (!w) return;
  w->flags = 0;
  w->kind = kind;
  const BpTexFrame* fr = frame_of(kind);
  bpTexSetQuadFrame(&w->glowQuad, fr);
  bpTexSetQuadFrame(&w->spinQuad, fr);
  bpTexSetQuadFrame(&w->zoomQuad, fr);
  c().cue(1, 15, 2, 15);
  w->frame = 0;
  w->flags |= kBpoShowing | kBpoLayoutPending;
}
QZ_NATIVE(0x251F40, FUN_00251f40, "vi");

void bpoUpdate() {
  BpoWork* w = bound();
  if (!w || !(w->flags & kBpoShowing)) return;
  if (w->frame > kLastFrame - 1) w->flags &= ~kBpoShowing;
  else ++w->frame;
  lay_out(w);
}
QZ_HOSTFN(bpoUpdate, "v");

void func_00252340() {
  if (BpoWork* w = bound()) lay_out(w);
}
QZ_NATIVE(0x252340, func_00252340, "v");

void bpoDraw() {
  BpoWork* w = bound();
  if (!w || !(w->flags & kBpoShowing)) return;
  if (w->flags & kBpoLayoutPending) lay_out(w);
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kOpStateFilter, kOpFilterLinear);
  d.render_state(kStateCull, kCullMode);
  d.render_state(kOpStateDepthWrite, 0);
  d.render_state(kOpStateDepthTest, 0);
  void* raster = bpTexGetFrameRaster(frame_of(w->kind));
  d.render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0);
  d.gs_state(kGsTest, kGsTestAdditive);
  d.gs_state(kGsBlend, kGsBlendAdditive);
  opDrawQuad(&w->glowQuad);
  opDrawQuad(&w->spinQuad);
  opDrawQuad(&w->zoomQuad);
}
QZ_HOSTFN(bpoDraw, "v");
