// Message strip. Showing builds the caption's glyph list and sets the six quads' frames; the
// per-frame layout (run by the panel update, or by the draw for a caption shown in this frame)
// centres bar, backdrop, ornaments and text on x = 309 and counts the caption's 45 frames.
#include "Main/Battle/Cmd/bpm_main.h"

#include "Kernel/process.h"
#include "Main/Battle/Cmd/bp_cmd.h"
#include "Main/OpEd/op_draw.h"
#include "Text/fr_font.h"
#include "Text/fr_font_draw.h"
#include "Text/fr_text_list.h"
#include "Text/text.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kSource = "bpm_main";
// One fixed line number serves every caller, so the report does not tell which function found no
// block.
constexpr int kAssertLine = 61;

// Console render states of every quad: the alpha test word, and 0x44, source over the frame by
// the source alpha.
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kGsTestWord = 0x717FB, kGsBlendNormal = 0x44;
constexpr uint32_t kStateCull = 20, kCullMode = 2;
// The text service's build-state bits set while the strip builds a list, and restored after.
constexpr uint16_t kFontBuilding = 0x1, kFontBuilt = 0x2;

constexpr float kCentreX = 309.0f, kBarY = 100.0f, kBackdropY = 54.0f, kOrnamentY = 91.0f;
// Text positions are passed as x times 16 and y times 8, so this is y = 83 on the scale the quads
// use.
constexpr int32_t kTextY = 83 * 8;
const uint8_t kWhite[4] = {255, 255, 255, 255};

const BpmCalls kOwnCalls = {frFontCreateTextList, FUN_003a52c0, frFontDrawListEx, frFontListReleaseWhenFaded,
                            bpResGetTexture};
const BpmCalls* sCalls = &kOwnCalls;
const BpmCalls& c() { return *sCalls; }

BpmWork* bound() {
  const GuestAddress w = qz_guest_read32(kBpmWorkPointer);
  if (!w) {
    Q_Assert(kSource, kAssertLine);
    return nullptr;
  }
  return qz_guest_ptr<BpmWork>(w);
}

BpTexFrame* frame(int32_t n) { return bpTexGetFrame(c().texture(kBpmSet), n); }
// A missing frame counts as zero wide and high, so its quad collapses instead of reading through
// null.
float frame_w(const BpTexFrame* f) { return f ? static_cast<float>(f->width) : 0.0f; }
float frame_h(const BpTexFrame* f) { return f ? static_cast<float>(f->height) : 0.0f; }

void place(BpQuad* q, float x, float y, float w, float h) {
  const BpRect r = {x, y, w, h};
  bpTexSetQuadRect(q, &r);
  bpTexSetQuadColor(q, kWhite);
}

// The lists of the caption's chain, in chain order (each list names the one before it in the
// text at its word 36).
template <class Fn>
void each_list(GuestAddress text, Fn&& fn) {
  // The link is read after fn returns, so fn must not release the list it is given.
  for (GuestAddress a = text; a; a = frList(a)->prev) fn(a);
}

// Stores whatever the release returns as the new handle. Callers then clear kBpmShowing or put a
// new list in w->text.
void release_text(BpmWork* w) { w->text = c().release_list(w->text); }

// Derives every position from the summed width of the caption's lists. A width of 100 gives half
// 50, left 259 and right 359: the bar starts at 202, its right cap at 400, and the backdrop runs
// from 173 to 445. It needs a caption in w->text and runs again each frame, which overwrites the
// provisional position and colour set on showing.
void layout(BpmWork* w) {
  int32_t width = 0;
  each_list(w->text, [&](GuestAddress a) { width += frFontNodeWidth(a); });
  const float half = qzpc_ee_div(static_cast<float>(width), 2.0f);
  const float left = qzpc_ee_sub(kCentreX, half), right = qzpc_ee_add(half, kCentreX);

  const BpTexFrame* bar = frame(kBpmBarFrame);
  const BpTexFrame* cap = frame(kBpmBarRightFrame);
  const BpTexFrame* back = frame(kBpmBackdropFrame);
  const float barX = qzpc_ee_sub(left, 57.0f);
  place(&w->barLeft, barX, kBarY, frame_w(bar), frame_h(bar));
  const float x1 = qzpc_ee_add(barX, frame_w(bar));
  const float x2 = qzpc_ee_sub(qzpc_ee_add(right, 57.0f), 16.0f);
  // The middle piece fills whatever lies between the left piece's end and the right cap's start,
  // so it alone stretches with the caption.
  place(&w->barMiddle, x1, kBarY, qzpc_ee_sub(x2, x1), frame_h(bar));
  place(&w->barRight, x2, kBarY, frame_w(cap), frame_h(cap));
  const float backX = qzpc_ee_sub(left, 86.0f);
  // Integer arithmetic scales the height by 3.9 and drops the fraction: a height of 16 gives 62.
  const int32_t backH = back ? back->height * 390 / 100 : 0;
  place(&w->backdrop, backX, kBackdropY, qzpc_ee_sub(qzpc_ee_add(right, 86.0f), backX), static_cast<float>(backH));

  // The first list of the chain stands rightmost: each list ends where the ones after it begin.
  int32_t upTo = 0;
  // With widths 30 and 70 in chain order and left at 259, the first list is put at 259 + 100 - 30
  // = 329 and the second at 259.
  each_list(w->text, [&](GuestAddress a) {
    upTo += frFontNodeWidth(a);
    const float x = qzpc_ee_add(left, static_cast<float>(width - upTo));
    frFontSetLinePosition(a, qzpc_ee_ftoi(x * 16.0f), kTextY);
  });
  frFontSetListColor(w->text, kBpmCaptionColour);

  const BpTexFrame* orn = frame(kBpmOrnamentFrame);
  // The ornaments start 28 outside the text on the left and 12 past its end on the right: 231 and
  // 371 for a width of 100.
  place(&w->ornamentLeft, qzpc_ee_sub(qzpc_ee_sub(kCentreX, half), 28.0f), kOrnamentY, frame_w(orn), frame_h(orn));
  place(&w->ornamentRight, qzpc_ee_sub(qzpc_ee_add(qzpc_ee_add(half, kCentreX), 28.0f), 16.0f), kOrnamentY,
        frame_w(orn), frame_h(orn));
}

// Selects the picture for the quads drawn next, so it must come before them. A frame without a
// raster binds 0.
void bind(const BpTexFrame* f) {
  const OpDrawCalls& d = opDrawCalls();
  void* raster = bpTexGetFrameRaster(f);
  d.render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0);
  d.gs_state(kGsTest, kGsTestWord);
  d.gs_state(kGsBlend, kGsBlendNormal);
}

}  // namespace

void bpmUseCalls(const BpmCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }

BpmWork* bpmWork() {
  const GuestAddress w = qz_guest_read32(kBpmWorkPointer);
  return w ? qz_guest_ptr<BpmWork>(w) : nullptr;
}

void bpmInit(void* work) {
  auto* w = static_cast<BpmWork*>(work);
  w->flags = 0;
  qz_guest_write32(kBpmWorkPointer, qz_h2g(w));
}
QZ_HOSTFN(bpmInit, "vp");

void bpmShutdown() {
  BpmWork* w = bound();
  if (!w) return;
  if (w->flags & kBpmShowing) release_text(w);
  qz_guest_write32(kBpmWorkPointer, 0);
}
QZ_HOSTFN(bpmShutdown, "v");

// The two font bits must surround the list creation: building is on and built is off during the
// call, and they are swapped afterwards.
GuestAddress FUN_00248f40(const char* text) {
  frFontSetFlagBits(kFontBuilding);
  frFontClearFlagBits(kFontBuilt);
  const GuestAddress list = c().text_list(text ? qz_h2g(text) : 0, 2, 6, 0, 0);
  frFontClearFlagBits(kFontBuilding);
  frFontSetFlagBits(kFontBuilt);
  return list;
}
QZ_NATIVE(0x248F40, FUN_00248f40, "ip");

void FUN_00248500(const char* text) {
  BpmWork* w = bound();
  if (!w) return;
  // The old caption is released first because FUN_00248fc0 overwrites w->text, which would lose
  // its handle.
  if (w->flags & kBpmShowing) release_text(w);
  FUN_00248fc0(FUN_00248f40(text));
}
QZ_NATIVE(0x248500, FUN_00248500, "vp");

void func_00248580(int32_t handle, int32_t id) {
  BpmWork* w = bound();
  if (!w) return;
  if (w->flags & kBpmShowing) release_text(w);
  FUN_00248fc0(c().message_list(100, 100, 0.0f, -1, 2, 6, handle, id));
}
QZ_NATIVE(0x248580, func_00248580, "vii");

// Takes over the list: from here the strip releases it when the caption ends. It does not release
// an earlier one, so a caller must do that beforehand.
void FUN_00248fc0(GuestAddress list) {
  BpmWork* w = bound();
  if (!w) return;
  frFontSetLinePosition(list, 100 * 16, 100 * 8);
  frFontSetListDepth(list, 0.0f);
  frFontSetListColor(list, 0xFFFFFFFF);
  w->text = list;
  bpTexSetQuadFrame(&w->barLeft, frame(kBpmBarFrame));
  func_0021e380(&w->barMiddle, frame(kBpmBarFrame), 1);
  bpTexSetQuadFrame(&w->barRight, frame(kBpmBarRightFrame));
  bpTexSetQuadFrame(&w->backdrop, frame(kBpmBackdropFrame));
  bpTexSetQuadFrame(&w->ornamentLeft, frame(kBpmOrnamentFrame));
  bpTexSetQuadFrame(&w->ornamentRight, frame(kBpmOrnamentFrame));
  w->frame = 0;
  // Dropping kBpmLaidOut makes bpmDraw lay the new caption out itself if no update has done so
  // yet.
  w->flags = (w->flags & ~(kBpmShowing | kBpmLaidOut)) | kBpmShowing;
}
QZ_NATIVE(0x248FC0, FUN_00248fc0, "vi");

// Advances the caption by one frame. With 45 frames, calls 1 to 45 count up and lay out, and call
// 46 releases the text and hides the strip.
void func_00248620() {
  BpmWork* w = bound();
  if (!w || !(w->flags & kBpmShowing)) return;
  if (w->frame >= kBpmFrames) {
    release_text(w);
    w->flags &= ~kBpmShowing;
    return;
  }
  ++w->frame;
  w->flags |= kBpmLaidOut;
  layout(w);
}
QZ_NATIVE(0x248620, func_00248620, "v");

// Ends a showing caption at once, whatever its frame count; the frame counting is done in
// func_00248620.
void bpmUpdate() {
  BpmWork* w = bound();
  if (!w || !(w->flags & kBpmShowing)) return;
  release_text(w);
  w->flags &= ~kBpmShowing;
}
QZ_HOSTFN(bpmUpdate, "v");

int32_t bpmIsActive() {
  const BpmWork* w = bound();
  return w ? static_cast<int32_t>(w->flags & kBpmShowing) : 0;
}
QZ_HOSTFN(bpmIsActive, "i");

void bpmDraw() {
  BpmWork* w = bound();
  if (!w || !(w->flags & kBpmShowing)) return;
  // This happens only for a caption not yet laid out, whose frame is still 0, so the call lays it
  // out and cannot release it. It counts as the caption's first frame.
  if (!(w->flags & kBpmLaidOut)) func_00248620();
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kOpStateFilter, kOpFilterLinear);
  d.render_state(kStateCull, kCullMode);
  d.render_state(kOpStateDepthWrite, 0);
  // With depth test and depth writing off, call order decides what covers what: backdrop, bar,
  // text, then ornaments on top.
  d.render_state(kOpStateDepthTest, 0);
  bind(frame(kBpmBackdropFrame));
  opDrawQuad(&w->backdrop);
  bind(frame(kBpmBarFrame));
  opDrawQuad(&w->barLeft);
  opDrawQuad(&w->barMiddle);
  opDrawQuad(&w->barRight);
  c().draw_list(w->text, 1);
  bind(frame(kBpmOrnamentFrame));
  opDrawQuad(&w->ornamentLeft);
  opDrawQuad(&w->ornamentRight);
}
QZ_HOSTFN(bpmDraw, "v");

// Does not test kBpmShowing, so w->text must already have been set; bpmInit leaves it untouched.
void FUN_002491f0() {
  if (BpmWork* w = bound()) release_text(w);
}
QZ_NATIVE(0x2491F0, FUN_002491f0, "v");
