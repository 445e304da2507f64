// Card game cursor unit: the selection frame that glides or cross-fades between the cards, the
// highlight and tint of the selected card, the three labels, and the new-game initialiser of the
// pick counter.
#include "Main/Social/sfl_cursor.h"

#include <algorithm>

#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Social/gc_pose.h"
#include "Main/Social/sfl_res.h"
#include "Main/dat.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_engine.h"
#include "sg/sg_raster.h"

namespace {

// Keeps one bound work block whose mode and step describe a single running animation, and turns
// that state into quads. sflCursorInit binds the work and sflCursorStart prepares it; the move,
// jump and hide calls then only pick a mode and restart the step. sflCursorUpdate advances the
// step, the pulse and the per-card levels, and ends in sflCursorLayout, which computes positions
// and alphas. sflCursorDraw submits the result and changes no work state.
// datInitShufflePickCounter is separate: it needs no bound work and writes two values to the game
// data store.
constexpr const char* kSource = "Main/Social/sfl_cursor";

constexpr int32_t kAuxPickTarget = 56;
constexpr int32_t kAuxPickCount = 57;

// Engine render states.
constexpr uint32_t kRsTextureRaster = 1, kRsZTest = 6, kRsZWrite = 8, kRsFilter = 9, kRsCull = 20;
// Console blend and test words.
constexpr int32_t kGsBlend = 2, kGsTest = 3;
constexpr uint32_t kBlendAlpha = 0x44, kBlendAdd = 0x48, kTestAlpha = 0x717FB, kTestNever = 0x71801;

// Images of the archives: base raster 1 the highlight, 2 the frame, 4 labels 1 and 2; ground
// raster 2 label 3.
constexpr int32_t kBaseHighlight = 1, kBaseFrame = 2, kBaseLabels = 4, kGroundLabel = 2;

struct Label {
  int32_t u, v, w, h;  // texture rectangle, pixels of the raster
  BpRect screen;
};
constexpr Label kLabels[3] = {{1, 0, 117, 32, {42, 40, 117, 32}},
                              {1, 32, 117, 32, {124, 40, 117, 32}},
                              {0, 84, 63, 20, {547, 406, 63, 20}}};

// The guest global word of the binding, in the program's data (guest-addressable through the
// image window).
GuestAddress sSflCursorWork = 0;

uint32_t (*sDraw)() = nullptr;
uint32_t draw() { return sDraw ? sDraw() : qzsg_SgpRandom(); }

void draw_triangle(SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
  kwln::im2d_render_triangle(v, n, a, b, c);
}
// The entries are matched to the fields of SflCursorCalls by position, so a reordered field needs
// the same change here.
const SflCursorCalls kOwnCalls = {sflCardSetNodePos,     gcPoseProjectToScreen, sflCardFindNodeById,
                                  sflCardApplyGlobalAlpha, sflResGetBaseRaster, sflResGetGroundRaster,
                                  bpTexSetQuadRect,      bpTexSetQuadColor,     func_0021eb80,
                                  SgpGsRenderStateSet,   draw_triangle};
const SflCursorCalls* sCalls = &kOwnCalls;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
// The cast keeps only the low eight bits, so callers have to pass values within 0..255; 256 would
// wrap to 0.
uint8_t byte_of(float f) { return static_cast<uint8_t>(qzpc_ee_ftoi(f)); }

// The bound work; a failed check reaches the (empty) assertion hook.
SflCursorWork* bound(int line) {
  if (!sSflCursorWork) {
    Q_Assert(kSource, line);
    // Q_Assert can return, so each caller tests for null before it touches the work.
    return nullptr;
  }
  return qz_guest_ptr<SflCursorWork>(sSflCursorWork);
}

void card_position(int32_t card, float* out) { sCalls->node_pos(card, out); }

void set_uv(BpQuad* quad, float u, float v, float du, float dv) {
  const float uv[4] = {u, v, du, dv};
  sCalls->quad_uv(quad, uv);
}

void set_color(BpQuad* quad, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t rgba[4] = {r, g, b, a};
  sCalls->quad_color(quad, rgba);
}

bool animating(const SflCursorWork* w, int32_t mode) {
  // The mode keeps its last value after an animation ends, so it means something only while
  // Animating is set.
  return (w->flags & kSflCursorAnimating) && w->mode == mode;
}

// Whether slot i shows its frame: the current card, and during a jump also the previous one.
bool shows_frame(const SflCursorWork* w, int i) {
  return i == w->card || (animating(w, kSflCursorJump) && i == w->previous);
}

void draw_quad(BpQuad* quad) {
  // The quad is read as four consecutive vertices, and the two triangles share the diagonal from 0
  // to 2.
  auto* v = reinterpret_cast<SgIm2DVertex*>(quad);
  sCalls->triangle(v, 4, 0, 1, 2);
  sCalls->triangle(v, 4, 0, 2, 3);
}

// With no raster the texture state is set to 0, so the preceding quad's texture is not carried
// over.
GuestAddress raster_word(SgRaster* raster) { return raster ? qz_h2g(raster) : 0; }

}  // namespace

void sflCursorUseCalls(const SflCursorCalls* calls) { sCalls = calls ? calls : &kOwnCalls; }
void sflCursorUseRandom(uint32_t (*fn)()) { sDraw = fn; }
// Unlike bound, this reports an unbound cursor by null alone, without reaching the assertion.
SflCursorWork* sflCursorWork() { return sSflCursorWork ? qz_guest_ptr<SflCursorWork>(sSflCursorWork) : nullptr; }

void sflCursorInit(SflCursorWork* work) {
  work->flags = 0;
  sSflCursorWork = qz_h2g(work);
}

void sflCursorShutdown() { sSflCursorWork = 0; }

void sflCursorStart() {
  SflCursorWork* w = bound(1);
  if (!w) return;  // Mend: an unbound cursor has no work to write (the hook does not stop the call)
  w->flags = 0;
  for (int k = 0; k < 3; ++k) {
    SgRaster* r = k < 2 ? sCalls->base_raster(kBaseLabels) : sCalls->ground_raster(kGroundLabel);
    // Mend: a raster not loaded yet gives no size; the rectangle stays as it was.
    if (!r) continue;
    const float W = static_cast<float>(r->width), H = static_cast<float>(r->height);
    const Label& l = kLabels[k];
    // Pixel rectangles become fractions of the raster size: a width of 117 on a 128 pixel raster
    // gives about 0.914.
    set_uv(&w->labels[k], div(float(l.u), W), div(float(l.v), H), div(float(l.w), W), div(float(l.h), H));
  }
  card_position(0, w->current);
  for (SflCursorSlot& s : w->slots) {
    s.highlightLevel = s.tintLevel = 0;
    set_uv(&s.frame, 0.0f, 0.0f, 1.0f, 1.0f);
    set_uv(&s.highlight, 0.0f, 0.0f, 1.0f, 1.0f);
  }
  sflCursorLayout();
  w->card = 0;
  w->step = 0;
  // The first update makes step 1, so the fade begins at 1/16 and is full after 16 updates.
  w->mode = kSflCursorAppear;
  w->flags |= kSflCursorVisible | kSflCursorAnimating;
}

void sflCursorMoveTo(int32_t card) {
  SflCursorWork* w = bound(2);
  if (!w) return;
  // The glide starts at the departing card's own position, not at the frame's present one, so a
  // move made during another glide begins from that glide's target.
  card_position(w->card, w->from);
  card_position(card, w->to);
  for (int k = 0; k < 3; ++k) w->current[k] = w->from[k];
  w->previous = w->card;
  w->card = card;
  w->step = 0;
  // Only one mode can run at a time. Starting a glide replaces an unfinished appear or hide, and
  // the layout's fade returns to 1 at once.
  w->mode = kSflCursorGlide;
  w->flags |= kSflCursorAnimating;
  sflCursorLayout();
}

void sflCursor0025b3b0(int32_t card) {
  SflCursorWork* w = bound(3);
  if (!w) return;
  // The position is the target's from the start; during the cross-fade the layout asks for each
  // card's own position instead.
  card_position(card, w->current);
  w->previous = w->card;
  w->card = card;
  w->step = 0;
  w->mode = kSflCursorJump;
  w->flags |= kSflCursorAnimating;
  // At step 0 this layout gives the new card's frame alpha 0 and leaves the previous one at full
  // strength.
  sflCursorLayout();
}

void sflCursorHide() {
  SflCursorWork* w = bound(4);
  if (!w) return;
  // Visible stays set until the fade is over, because both the update and the draw stop without
  // it.
  w->step = 0;
  w->mode = kSflCursorHide;
  w->flags |= kSflCursorAnimating;
}

void sflCursorUpdate() {
  SflCursorWork* w = bound(5);
  if (!w || !(w->flags & kSflCursorVisible)) return;
  // The pulse runs on every visible update, whatever the mode, so changing cards does not make it
  // jump.
  w->pulse = (w->pulse + 1) % 60;
  if (w->flags & kSflCursorAnimating) {
    ++w->step;
    switch (w->mode) {
      case kSflCursorGlide: {
        const float t = div(static_cast<float>(w->step), 4.0f);
        // Steps 1 to 4 cover 0.25, 0.5, 0.75 and 1 of the way, so the frame stays at the target
        // once the glide ends.
        for (int k = 0; k < 3; ++k) w->current[k] = add(w->from[k], sub(w->to[k], w->from[k]) * t);
        if (w->step >= 4) w->flags &= ~kSflCursorAnimating;
        break;
      }
      case kSflCursorJump:
        if (w->step >= 4) w->flags &= ~kSflCursorAnimating;
        break;
      case kSflCursorAppear:
        if (w->step >= 16) w->flags &= ~kSflCursorAnimating;
        break;
      case kSflCursorHide:
        // Both flags go together: with Animating off the layout below computes a fade of 1, and
        // only the missing Visible keeps the draw from showing the quads at full strength.
        if (w->step >= 16) w->flags &= ~(kSflCursorAnimating | kSflCursorVisible);
        break;
      default:
        break;
    }
  }
  for (int i = 0; i < kSflCursorCards; ++i) {
    SflCursorSlot& s = w->slots[i];
    if (i == w->card) {
      // The highlight rises in 11 updates (ten steps reach 250, the next is capped at 256) and
      // falls in 32. The tint rises in 4 and falls in 22, so a card left behind fades more slowly
      // than the new one lights up.
      s.highlightLevel = std::min(s.highlightLevel + 25, 256);
      s.tintLevel = std::min(s.tintLevel + 64, 256);
    } else {
      s.highlightLevel = std::max(s.highlightLevel - 8, 0);
      s.tintLevel = std::max(s.tintLevel - 12, 0);
    }
  }
  // The layout comes last so that the quads use this update's step, pulse and levels.
  sflCursorLayout();
}

void sflCursorLayout() {
  SflCursorWork* w = bound(6);
  if (!w) return;
  float fade = 1.0f;
  if (animating(w, kSflCursorAppear)) fade = div(static_cast<float>(w->step), 16.0f);
  else if (animating(w, kSflCursorHide)) fade = sub(1.0f, div(static_cast<float>(w->step), 16.0f));

  const uint8_t label_alpha = byte_of(fade * 255.0f);
  for (int k = 0; k < 3; ++k) {
    sCalls->quad_rect(&w->labels[k], &kLabels[k].screen);
    set_color(&w->labels[k], 255, 255, 255, label_alpha);
  }

  // The pulse, 0.2 .. 0.6 over 60 frames.
  const float angle = div(6.2831855f * static_cast<float>(w->pulse), 60.0f);
  // A value x between -1 and 1 maps to (x + 1) / 2 * 0.4 + 0.2, so x = 0 gives 0.4.
  const float pulse = add(div(add(func_0052e878(angle), 1.0f), 2.0f) * 0.4f, 0.2f);
  // The glide's shrink: 1 at both ends, about 0.714 half-way.
  float size = 1.0f;
  if (animating(w, kSflCursorGlide)) {
    const float t = div(static_cast<float>(w->step), 4.0f);
    // d runs from -0.7 to 0.7 over the glide. At step 1 it is -0.35, so 1 - d * d is 0.8775, with
    // a square root of about 0.937, and the size comes to about 0.777.
    const float d = sub(1.4f * t, 0.7f);
    size = sub(1.0f, sub(func_0052c398(sub(1.0f, d * d)), func_0052c398(0.51f)));
  }
  SgRaster* frame_raster = sCalls->base_raster(kBaseFrame);
  SgRaster* highlight_raster = sCalls->base_raster(kBaseHighlight);

  for (int i = 0; i < kSflCursorCards; ++i) {
    SflCursorSlot& s = w->slots[i];
    const bool jumping = animating(w, kSflCursorJump);
    // Mend: without its raster (not loaded yet) a quad has no size; it is left as it was.
    if (shows_frame(w, i) && frame_raster) {
      float anchor[3] = {w->current[0], w->current[1], w->current[2]};
      // Two frames can show during a jump, so each takes the position of its own card rather than
      // the shared current one.
      if (jumping) card_position(i, anchor);
      float xy[2] = {0, 0};
      sCalls->project(xy, anchor);
      const float width = div(static_cast<float>(frame_raster->width) * 450.0f, 100.0f) * size;
      const float height = div(static_cast<float>(frame_raster->height) * 450.0f, 100.0f) * size;
      // The rectangle is centred on the projected point, so the glide's shrink pulls in all sides
      // equally. At size 1 a 32 pixel raster is drawn 144 wide.
      const BpRect rect = {sub(xy[0], width * 0.5f), sub(xy[1], height * 0.5f), width, height};
      sCalls->quad_rect(&s.frame, &rect);
      float a = 255.0f;
      if (jumping) {
        const float step = static_cast<float>(w->step);
        // The two alphas always add up to 255: at step 1 the new card has 63.75 and the previous
        // one 191.25.
        a = i == w->card ? div(step, 4.0f) * 255.0f : div(sub(4.0f, step), 4.0f) * 255.0f;
      }
      // The pulse caps the alpha at 0.6 * 255 = 153, so the frame is never fully opaque.
      set_color(&s.frame, 200, 200, 250, byte_of(pulse * a * fade));
    }
    if (s.highlightLevel != 0 && highlight_raster) {
      float anchor[3];
      card_position(i, anchor);
      float xy[2] = {0, 0};
      sCalls->project(xy, anchor);
      // The corner offsets are fixed while the size follows the raster at 2.6 times, so a raster
      // of another size grows to the right and down only.
      const BpRect rect = {sub(xy[0], 92.0f), sub(xy[1], 105.0f),
                           div(static_cast<float>(highlight_raster->width) * 260.0f, 100.0f),
                           div(static_cast<float>(highlight_raster->height) * 260.0f, 100.0f)};
      sCalls->quad_rect(&s.highlight, &rect);
      // Choice: the level's product with 255 in integers, then the divide and the fade in floats.
      set_color(&s.highlight, 255, 255, 255, byte_of(div(static_cast<float>(s.highlightLevel * 255), 256.0f) * fade));
    }
    // A tint level of 64 passes a factor of 0.25 before the fade; at level 0 the node is not
    // touched.
    if (s.tintLevel != 0) sCalls->apply_alpha(div(static_cast<float>(s.tintLevel), 256.0f) * fade, sCalls->find_node(i));
  }
}

void sflCursorDraw() {
  SflCursorWork* w = bound(7);
  if (!w || !(w->flags & kSflCursorVisible)) return;
  kwln::set_render_states({{kRsFilter, 2}, {kRsCull, 2}, {kRsZWrite, 0}, {kRsZTest, 0}});
  sCalls->gs_state(kGsTest, kTestAlpha);
  sCalls->gs_state(kGsBlend, kBlendAlpha);
  // Labels 1 and 2 share a raster, so one texture change serves both quads.
  kwln::set_render_state(kRsTextureRaster, raster_word(sCalls->base_raster(kBaseLabels)));
  draw_quad(&w->labels[0]);
  draw_quad(&w->labels[1]);
  kwln::set_render_state(kRsTextureRaster, raster_word(sCalls->ground_raster(kGroundLabel)));
  draw_quad(&w->labels[2]);

  sCalls->gs_state(kGsTest, kTestNever);
  sCalls->gs_state(kGsBlend, kBlendAdd);
  for (int i = 0; i < kSflCursorCards; ++i) {
    SflCursorSlot& s = w->slots[i];
    // The test is the one the layout uses, so the two have to change together or a frame with an
    // old position could be drawn.
    if (shows_frame(w, i)) {
      kwln::set_render_state(kRsTextureRaster, raster_word(sCalls->base_raster(kBaseFrame)));
      draw_quad(&s.frame);
    }
    if (s.highlightLevel != 0) {
      kwln::set_render_state(kRsTextureRaster, raster_word(sCalls->base_raster(kBaseHighlight)));
      draw_quad(&s.highlight);
    }
  }
}

void datInitShufflePickCounter() {
  const uint32_t r = draw();
  datSetAuxData(kAuxPickCount, 0);
  // The remainder is taken on an unsigned value, so the target stays within 24..28; a draw of 13
  // gives 24 + 3 = 27.
  datSetAuxData(kAuxPickTarget, static_cast<int32_t>(24 + r % 5));
}
