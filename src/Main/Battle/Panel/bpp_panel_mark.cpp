// The plate's bad-status mark: the status word picks one animated kind; its sprites fly, spin,
// flicker or drop beside the plate, stepped by the plate's layout and drawn last.
#include <bit>
#include <cstring>

#include "Main/Battle/Panel/bpp_panel.h"
#include "Main/Battle/Panel/bpp_panel_internal.h"
#include "Main/OpEd/op_draw.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

// Turns a plate's status word into a small looping animation and draws it. bppPanelSetBadStatus
// chooses the kind and calls FUN_0022f3b0, which clears the state, binds texture frames and
// staggers the sprites. FUN_0022fa80 then advances the animation by one frame a call, and
// bppPanelDrawParameterLayout submits the quads. All three work on markKind and the plate's mark
// quads, and the animation state lives inside that same array. Setup chooses frames, while
// positions and sizes come from the step, so a new mark needs a step before its first draw.
constexpr int32_t kSetMarks = 4;
constexpr float kPi = 3.14159265f;
// Bit 19, just above the 0x7FFFF mask that bppPanelSetBadStatus uses for the other conditions.
constexpr uint32_t kDeadBit = 0x80000;

// The state is laid over the sixth quad. No mask in kDrawn has bit 5 set, so that quad is never
// drawn as a mark; a kind that needed six sprites would overwrite its own timers.
BppMarkState* state(BppPanel* p) { return reinterpret_cast<BppMarkState*>(&p->mark[5]); }
BpTexFrame* frame(int32_t n) { return bpp_panel_shared_frame(kSetMarks, n); }
// A missing frame counts as 0 wide and 0 high, so its sprite collapses to nothing instead of
// reading through null.
float fw(const BpTexFrame* f) { return f ? static_cast<float>(f->width) : 0.0f; }
float fh(const BpTexFrame* f) { return f ? static_cast<float>(f->height) : 0.0f; }
uint32_t draw() { return bpp_panel_calls().random(); }
float fl(int32_t v) { return static_cast<float>(v); }
// Sums, differences and quotients go through the qzpc_ee helpers, while products use plain float
// multiplication. Float arithmetic is not associative, so regrouping an expression can change its
// result.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

// Reads one float from a table in guest memory; `index` counts floats, not bytes. The memcpy makes
// no demand on the address's alignment.
float table(GuestAddress t, int32_t index) {
  float v;
  std::memcpy(&v, qz_g2h(t + 4 * static_cast<GuestAddress>(index)), 4);
  return v;
}
struct Segment {
  float x0, y0, x1, y1;
};
// Path tables hold four floats a path, so path 2 starts at float 8. There is no bounds check: the
// slot limits asserted in the steppers keep `i` inside the table.
Segment segment(GuestAddress t, int32_t i) {
  return {table(t, 4 * i), table(t, 4 * i + 1), table(t, 4 * i + 2), table(t, 4 * i + 3)};
}

// An opacity envelope over x from 0 to 1: zero up to a, rising to b, full to c, then falling to
// zero at 1. With points 0.2, 0.4 and 0.8, x = 0.3 gives 0.5 and x = 0.9 gives 0.5 again.
float ramp(float x, GuestAddress r) {
  const float a = table(r, 0), b = table(r, 1), c = table(r, 2);
  if (x < a) return 0.0f;
  if (x < b) return div(sub(x, a), sub(b, a));
  if (x < c) return 1.0f;
  return sub(1.0f, div(sub(x, c), sub(1.0f, c)));
}

// Takes alpha as a fraction from 0 to 1, unlike colour_byte, which takes the finished byte.
void colour(BpQuad* q, float alpha, uint8_t r = 255, uint8_t g = 255, uint8_t b = 255) {
  const uint8_t c[4] = {r, g, b, static_cast<uint8_t>(qzpc_ee_ftoi(alpha * 255.0f))};
  bpTexSetQuadColor(q, c);
}
void colour_byte(BpQuad* q, int32_t alpha) {
  const uint8_t c[4] = {255, 255, 255, static_cast<uint8_t>(alpha)};
  bpTexSetQuadColor(q, c);
}

// Angles are in radians. With y growing downward on the screen, a positive angle turns clockwise.
BpPoint rotate(BpPoint v, float a) {
  const float cs = func_0052e6d8(a), sn = func_0052e878(a);
  return {sub(cs * v.x, sn * v.y), add(sn * v.x, cs * v.y)};
}

// A sprite along segment `s`, at progress `p`, with its origin offset from the mark origin.
void fly(BpQuad* q, BpPoint m, BpPoint offset, const Segment& s, float p, float turn, BpPoint size) {
  // `turn` changes only the direction handed on with the sprite; its position still runs along the
  // unturned segment. The offset and the segment's start are both added to the mark origin.
  const float dx = sub(s.x1, s.x0), dy = sub(s.y1, s.y0);
  const BpPoint at = {add(add(m.x, offset.x), add(s.x0, dx * p)), add(add(m.y, offset.y), add(s.y0, dy * p))};
  const BpPoint dir = turn != 0.0f ? rotate({dx, dy}, turn) : BpPoint{dx, dy};
  func_0021e170(q, &at, &dir, &size);
}

// The rectangle at `top_left`, scaled and rotated about `pivot`.
void turned_rect(BpQuad* q, BpPoint top_left, float w, float h, BpPoint pivot, float scale, float angle) {
  const BpPoint corners[4] = {top_left, {add(top_left.x, w), top_left.y}, {add(top_left.x, w), add(top_left.y, h)},
                              {top_left.x, add(top_left.y, h)}};
  BpPoint out[4];
  for (int i = 0; i < 4; ++i) {
    // Corners are scaled and turned relative to the pivot and then moved back, so a corner that is
    // itself the pivot stays put whatever the scale and angle.
    const BpPoint rel = {sub(corners[i].x, pivot.x) * scale, sub(corners[i].y, pivot.y) * scale};
    const BpPoint r = rotate(rel, angle);
    out[i] = {add(r.x, pivot.x), add(r.y, pivot.y)};
  }
  bpTexSetQuadCorners(q, out);
}

// Leaves out the sprite's own entry, so a sprite may draw the path it already had; only the other
// sprites block a slot.
bool slot_taken(const BppMarkState* s, int32_t self, int32_t count, int32_t slot) {
  for (int32_t j = 0; j < count; ++j)
    if (j != self && s->slot[j] == slot) return true;
  return false;
}

int8_t signed_byte(uint32_t v) { return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF)); }

// ---- Kind 0: three sprites on Bezier arcs ----

BpPoint bezier(int32_t i, float t) {
  // The control table holds offsets, the first pair from the start point and the second from the
  // end point, so moving an end carries its control point along.
  const Segment ends = segment(kBppMark0Ends, i), ctl = segment(kBppMark0Controls, i);
  const BpPoint k0 = {ends.x0, ends.y0}, k3 = {ends.x1, ends.y1};
  const BpPoint k1 = {add(k0.x, ctl.x0), add(k0.y, ctl.y0)}, k2 = {add(k3.x, ctl.x1), add(k3.y, ctl.y1)};
  const float s = sub(1.0f, t);
  const float w0 = s * s * s, w1 = 3.0f * t * (s * s), w2 = 3.0f * (t * t) * s, w3 = t * t * t;
  return {add(add(add(k0.x * w0, k1.x * w1), k2.x * w2), k3.x * w3),
          add(add(add(k0.y * w0, k1.y * w1), k2.y * w2), k3.y * w3)};
}

void step_kind0(BppPanel* p, BppMarkState* s, BpPoint m) {
  ++s->frames;
  const float t1 = table(kBppMark0Times, 0), t2 = table(kBppMark0Times, 1);
  const float s1 = table(kBppMark0Growth, 0), s2 = table(kBppMark0Growth, 1);
  const BpTexFrame* f = frame(0);
  for (int32_t i = 0; i < 3; ++i) {
    // The three sprites share one counter and run 10 frames apart in a 30-frame loop. At frames =
    // 25 they stand at 25, 5 and 15.
    const int32_t e = (s->frames + 10 * i) % 30;
    const float u = div(fl(e), 30.0f);
    float alpha;
    // Alpha is already on the 0 to 255 scale here, which is why this kind builds its colour itself
    // instead of calling colour.
    if (u < t1) alpha = div(u * 255.0f, t1);
    else if (u >= t2) alpha = sub(255.0f, div(sub(u, t2) * 255.0f, sub(1.0f, t2)));
    else alpha = 255.0f;
    float scale;
    if (u < s1) scale = 1.0f;
    else if (u < t2) scale = add(1.0f, div(sub(u, s1) * 0.2f, sub(s2, s1)));
    else scale = add(1.2f, div(sub(u, s2) * 0.3f, sub(1.0f, s2)));
    // The sprite faces the point it will reach one frame later, so it follows the curve. e is at
    // most 29, which keeps the look-ahead parameter at or below 1.
    const BpPoint here = bezier(i, u), next = bezier(i, div(fl(e + 1), 30.0f));
    const BpPoint at = {add(add(m.x, 66.0f), here.x), add(add(m.y, 11.0f), here.y)};
    const BpPoint dir = {sub(next.x, here.x), sub(next.y, here.y)};
    const BpPoint size = {fw(f) * scale, fh(f) * scale};
    func_0021e170(&p->mark[i], &at, &dir, &size);
    const uint8_t c[4] = {255, 255, 255, static_cast<uint8_t>(qzpc_ee_ftoi(alpha))};
    bpTexSetQuadColor(&p->mark[i], c);
  }
}

// ---- Kind 1: three sprites on straight paths ----

void step_kind1(BppPanel* p, BppMarkState* s, BpPoint m) {
  ++s->frames;
  const BpTexFrame* f = frame(1);
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t e = (s->frames + 3 * i) % 10;
    // This kind uses quads 0, 2 and 4. FUN_0022f3b0 binds the same three and the draw mask 0x15
    // picks them, so the three places must change together.
    BpQuad* q = &p->mark[2 * i];
    // Runs from 0.095 at e = 0 to 0.95 at e = 9, so the sprite stops just short of the path's end.
    // The turn of -1.25664 is -72 degrees.
    const float progress = div(0.95f * fl(e + 1), 10.0f);
    fly(q, m, {66.0f, 11.0f}, segment(kBppMark1Paths, i), progress, -1.25664f, {fw(f) * 0.75f, fh(f) * 0.75f});
    colour(q, ramp(div(fl(e), 10.0f), kBppMark1Ramp));
  }
}

// ---- Kind 2: three sprites re-rolling their frame and path ----

void step_kind2(BppPanel* p, BppMarkState* s, BpPoint m) {
  for (int32_t i = 0; i < 3; ++i) {
    BpQuad* q = &p->mark[i];
    if (++s->timer[i] >= 12) {
      s->frame[i] = static_cast<int32_t>(draw() % 5);
      // The draw gives 0 to 3 and the other two sprites can push it up by two at most, so 5 is the
      // highest slot: with 3 and 4 taken, a draw of 3 ends at 5.
      int32_t slot = static_cast<int32_t>(draw() % 4);
      while (slot_taken(s, i, 3, slot)) ++slot;
      if (slot > 5) bpp_panel_assert(1762);
      s->slot[i] = slot;
      bpTexSetQuadFrame(q, frame(3 + s->frame[i]));
      s->timer[i] %= 12;
    }
    const int32_t t = s->timer[i];
    const float u = div(fl(t + 1), 12.0f);
    const BpTexFrame* f = frame(3 + s->frame[i]);
    const float grow = add(0.75f * u, 0.5f);
    // 2u - u * u starts fast and slows toward the end: at t = 5, u is 0.5 and the sprite has
    // already covered 0.7125 of the path.
    fly(q, m, {90.0f, 40.0f}, segment(kBppMark2Paths, s->slot[i]), 0.95f * sub(2.0f * u, u * u), 0.0f,
        {fw(f) * grow, fh(f) * grow});
    colour(q, ramp(div(fl(t), 12.0f), kBppMark2Ramp));
  }
}

// ---- Kind 3: two tilting sprites, the second mirrored ----

void step_kind3(BppPanel* p, BppMarkState* s, BpPoint m) {
  const BpTexFrame* f = frame(8);
  const float w = fw(f), h = fh(f);
  for (int32_t i = 0; i < 2; ++i) {
    // A new tilt is taken only at the wrap, where t = 0 gives alpha 0, so the jump in angle and
    // size is not seen.
    if (++s->timer[i] >= 30) {
      s->tilt[i] = signed_byte(draw());
      s->timer[i] %= 30;
    }
    const int32_t t = s->timer[i];
    const float u = div(fl(t), 30.0f);
    const BpPoint top_left = i == 0 ? BpPoint{add(m.x, 80.0f), add(m.y, 15.0f)} : BpPoint{add(m.x, 40.0f), add(m.y, 10.0f)};
    // The first sprite grows from its lower left corner and the mirrored one from its lower right.
    const BpPoint pivot = i == 0 ? BpPoint{top_left.x, add(top_left.y, h)} : BpPoint{add(top_left.x, w), add(top_left.y, h)};
    const float scale = i == 0 ? add(0.5f * u, 0.5f) : add(0.25f * u, 0.25f);
    // The tilt byte scales in single precision throughout.
    const float tilt = div(div(fl(s->tilt[i]) * 40.0f, 256.0f), 360.0f);
    // The first sprite leans a further -20 degrees; for the second the two constants cancel and
    // only the tilt is left.
    const float angle = sub(add(2.0f * tilt * kPi, i == 0 ? 0.0f : 0.349066f), 0.349066f);
    turned_rect(&p->mark[i], top_left, w, h, pivot, scale, angle);
    float alpha;
    if (t < 7) alpha = div(fl(t), 7.0f);
    else if (t < 20) alpha = 1.0f;
    else alpha = sub(1.0f, div(fl(t - 20), 10.0f));
    colour(&p->mark[i], alpha);
  }
}

// ---- Kinds 4 and 10: two sprites re-rolling frame and path ----

void step_kind4(BppPanel* p, BppMarkState* s, BpPoint m, bool tinted) {
  for (int32_t i = 0; i < 2; ++i) {
    BpQuad* q = &p->mark[i];
    if (++s->timer[i] >= 12) {
      s->frame[i] = static_cast<int32_t>(draw() & 1);
      int32_t slot = static_cast<int32_t>(draw() % 3);
      // With one other sprite a single step is enough to avoid its path, so a draw of 0 to 2 never
      // ends above 3.
      if (slot == s->slot[1 - i]) ++slot;
      if (slot > 3) bpp_panel_assert(2003);
      s->slot[i] = slot;
      bpTexSetQuadFrame(q, frame(9 + s->frame[i]));
      s->timer[i] %= 12;
    }
    const int32_t t = s->timer[i];
    float progress = 0.95f;
    // The flight takes 8 frames. At t = 7, v is 1 and progress reaches 0.95, the value held for
    // the last four frames, so there is no jump.
    if (t < 8) {
      const float v = div(fl(t + 1), 8.0f);
      progress = 0.95f * sub(2.0f * v, v * v);
    }
    const BpTexFrame* f = frame(9 + s->frame[i]);
    const float grow = add(div(0.5f * fl(t + 1), 12.0f), 0.5f);
    fly(q, m, {66.0f, 11.0f}, segment(kBppMark4Paths, s->slot[i]), progress, s->frame[i] == 0 ? -0.698132f : 0.349066f,
        {fw(f) * grow, fh(f) * grow});
    const float a = ramp(div(fl(t), 12.0f), kBppMark4Ramp);
    if (tinted) colour(q, a, 120, 30, 30);
    else colour(q, a);
  }
}

// ---- Kind 5: a flashing sign and three rising sprites ----

void step_kind5(BppPanel* p, BppMarkState* s, BpPoint m) {
  const BpTexFrame* sign = frame(11);
  for (int32_t i = 0; i < 2; ++i) {
    const BpRect r = {add(m.x, 80.0f), add(m.y, 19.0f), fw(sign), fh(sign)};
    bpTexSetQuadRect(&p->mark[i], &r);
  }
  ++s->frames;
  // Clearing bits 0 and 2 leaves 32 for counts 32, 33, 36 and 37, so the second copy of the sign
  // blinks twice every 40 frames. Its alpha is 76 by integer division, added over the first copy.
  colour_byte(&p->mark[1], ((s->frames % 40) & ~5) == 32 ? 7650 / 100 : 0);
  const BpTexFrame* f = frame(12);
  for (int32_t i = 0; i < 3; ++i) {
    BpQuad* q = &p->mark[2 + i];
    if (++s->timer[i] >= 40) {
      // Same scheme as kind 2 with more paths: 0 to 5 drawn, two steps at most, hence the limit of
      // 7.
      int32_t slot = static_cast<int32_t>(draw() % 6);
      while (slot_taken(s, i, 3, slot)) ++slot;
      if (slot > 7) bpp_panel_assert(2158);
      s->slot[i] = slot;
      bpTexSetQuadFrame(q, f);
      s->timer[i] %= 40;
    }
    const int32_t t = s->timer[i];
    const float u = div(fl(t + 1), 40.0f);
    const float grow = add(0.25f * u, 0.5f);
    fly(q, m, {66.0f, 11.0f}, segment(kBppMark5Paths, s->slot[i]), 0.95f * sub(2.0f * u, u * u), 0.0f,
        {fw(f) * grow, fh(f) * grow});
    colour(q, ramp(div(fl(t), 40.0f), kBppMark5Ramp));
  }
}

// ---- Kind 6: three dropping pieces ----

struct Piece {
  int32_t frame;
  float ax, ay;           // anchor offset from the mark origin
  int32_t from, to;       // the drop window
  float span;             // its length for k
  float ox, oy;           // offset before the window
  // Largest swing as a fraction of a full turn; it applies on odd frames only and shrinks as the
  // piece lands.
  float wobble;
  float turn;             // fixed extra angle
  bool narrow;            // two thirds of the frame width
};
// In each row span is to - from + 1, so the piece is exactly at rest on the frame after its
// window.
constexpr Piece kPieces[3] = {
    {13, 80.0f, 13.0f, 2, 11, 10.0f, 5.0f, -7.0f, 0.04f, 0.0f, false},
    {14, 100.0f, 30.0f, 6, 14, 9.0f, 5.0f, -4.0f, 0.02f, 0.0f, false},
    {14, 80.0f, 30.0f, 7, 15, 9.0f, -3.0f, -5.0f, 0.02f, -1.25664f, true},
};

void step_kind6(BppPanel* p, BppMarkState* s, BpPoint m) {
  // One counter drives all the pieces, so they land one after another but fade out together.
  const int32_t c = s->frames = (s->frames + 1) % 20;
  for (int32_t i = 0; i < 3; ++i) {
    const Piece& pc = kPieces[i];
    const BpTexFrame* f = frame(pc.frame);
    const float w = pc.narrow ? fl(f ? f->width * 2 / 3 : 0) : fw(f), h = fh(f);
    float ox = 0.0f, oy = 0.0f, angle = 0.0f, alpha;
    if (c < pc.from) {
      ox = pc.ox;
      oy = pc.oy;
      alpha = 0.0f;
    } else if (c <= pc.to) {
      // k falls from 1 toward 0 across the window. For the first piece c = 2 gives 1 with alpha 0,
      // and c = 11 gives 0.1 with alpha 0.9.
      const float k = sub(1.0f, div(fl(c - pc.from), pc.span));
      ox = pc.ox * k;
      oy = pc.oy * k;
      // Odd frames swing one way and even frames slightly the other, which makes the piece shake.
      // For the first piece c = 3 gives 0.036 - 0.009 = 0.027 of a turn, and c = 4 gives -0.008.
      angle = sub(2.0f * (fl(c & 1) * k * pc.wobble) * kPi, 2.0f * (k * 0.01f) * kPi);
      alpha = div(fl(c - pc.from), pc.span);
    } else if (c < 18) {
      alpha = 1.0f;
    } else {
      alpha = sub(1.0f, div(fl(c - 18), 2.0f));
    }
    angle = add(angle, pc.turn);
    const BpPoint top_left = {add(add(m.x, pc.ax), ox), add(add(m.y, pc.ay), oy)};
    turned_rect(&p->mark[i], top_left, w, h, {top_left.x, add(top_left.y, h)}, 1.0f, angle);
    colour(&p->mark[i], alpha);
  }
}

// ---- Kind 7: four falling, spinning sprites ----

void roll_kind7(BppPanel* p, BppMarkState* s, int32_t i) {
  // Run at setup and at each wrap. The draws share one random stream, so changing their order
  // changes which value each field gets.
  s->frame[i] = static_cast<int32_t>(draw() & 1);
  s->tilt[i] = signed_byte(draw());
  s->spin[i] = static_cast<int32_t>(draw() & 1);
  bpTexSetQuadFrame(&p->mark[i], frame(15 + s->frame[i]));
}

void step_kind7(BppPanel* p, BppMarkState* s, BpPoint m) {
  for (int32_t i = 0; i < 4; ++i) {
    if (++s->timer[i] >= 40) {
      roll_kind7(p, s, i);
      s->timer[i] %= 40;
    }
    const int32_t t = s->timer[i];
    const float u = div(fl(t + 1), 40.0f);
    const BpTexFrame* f = frame(15 + s->frame[i]);
    const float grow = add(0.25f * u, 0.5f);
    // Here the tilt byte spans a whole turn, 64 being 90 degrees. On top of that the sprite turns
    // up to a quarter turn during its life, in the direction `spin` chose.
    const float spin = div(fl(s->tilt[i]) * 2.0f * kPi, 256.0f), quarter = div(u * kPi, 2.0f);
    const float turn = s->spin[i] == 0 ? add(spin, quarter) : sub(spin, quarter);
    // Squaring u makes the fall speed up: at t = 19 only 0.2375 of the path is done. Each sprite
    // keeps path i, so no slots are needed.
    fly(&p->mark[i], m, {66.0f, 11.0f}, segment(kBppMark7Paths, i), 0.95f * (u * u), turn,
        {fw(f) * grow, fh(f) * grow});
    colour(&p->mark[i], ramp(div(fl(t), 40.0f), kBppMark7Ramp));
  }
}

// The kinds with a mark: their first frame (shared raster) and blend.
int32_t first_frame(int32_t kind) {
  // The draw binds the raster of this one frame for the whole mark, so a kind's frames have to
  // share it. Entry 9 is -1 because no mark has that kind.
  static const int32_t kFirst[11] = {0, 1, 3, 8, 9, 11, 13, 15, 17, -1, 9};
  return kind >= 0 && kind <= 10 ? kFirst[kind] : -1;
}

}  // namespace

// The dead bit wins over everything else. Otherwise a mark appears only when exactly one of the
// low 19 bits is set: 0x200 gives kind 10, while 0x3 or 0 gives none. Each successful call
// restarts the animation, even for the same status.
void bppPanelSetBadStatus(BppPanel* p, int32_t status) {
  p->flags &= ~kBppMarkShown;
  const uint32_t word = static_cast<uint32_t>(status);
  int32_t kind = -1;
  if (word & kDeadBit) {
    kind = kBppMarkDead;
  } else {
    const uint32_t low = word & 0x7FFFF;
    if (std::popcount(low) == 1) {
      const int32_t k = std::countr_zero(low);
      if (k <= 7) kind = k;
      else if (k == 9) kind = 10;
    }
  }
  // markKind keeps its former value here, so kBppMarkShown is what tells whether there is a mark.
  if (kind < 0) return;
  p->markKind = kind;
  p->flags |= kBppMarkShown;
  FUN_0022f3b0(p);
}
QZ_HOSTFN(bppPanelSetBadStatus, "vpi");

void FUN_0022f3b0(BppPanel* p) {
  BppMarkState* s = state(p);
  std::memset(s, 0, sizeof *s);
  switch (p->markKind) {
    case 0:
      for (int i = 0; i < 3; ++i) bpTexSetQuadFrame(&p->mark[i], frame(0));
      break;
    case 1:
      for (int i = 0; i < 3; ++i) bpTexSetQuadFrame(&p->mark[2 * i], frame(1));
      break;
    case 2:
      for (int32_t i = 0; i < 3; ++i) {
        // Starts the sprites a third of the 12-frame cycle apart on distinct paths. slot_taken
        // relies on the slots being distinct from the start.
        s->timer[i] = 4 * i;
        s->slot[i] = i;
        s->frame[i] = static_cast<int32_t>(draw() % 5);
        bpTexSetQuadFrame(&p->mark[i], frame(3 + s->frame[i]));
      }
      break;
    case 3: {
      const BpTexFrame* f = frame(8);
      bpTexSetQuadFrame(&p->mark[0], f);
      bpTexSetQuadFrame(&p->mark[1], f);
      BpUvRect uv{};
      bpTexGetFrameUv(f, &uv);
      // Swapping left and right mirrors the second sprite. step_kind3 never binds a frame again,
      // so the mirrored coordinates last as long as the mark.
      std::swap(uv.left, uv.right);
      func_0021eae0(&p->mark[1], &uv);
      const int32_t r = static_cast<int32_t>(draw() % 30);
      s->timer[0] = r;
      // Half a cycle away from the first and still within 0 to 29: 20 gives 5, and 3 gives 18.
      s->timer[1] = r >= 15 ? r - 15 : r + 15;
      // The tilt bytes start at 0 (untilted) until each sprite's first cycle wrap.
      break;
    }
    case 4:
    case 10:
      // Half of the 12-frame cycle, and a path different from slot[0], which the memset left at 0.
      s->timer[1] = 6;
      s->slot[1] = 1;
      s->frame[0] = static_cast<int32_t>(draw() & 1);
      s->frame[1] = static_cast<int32_t>(draw() & 1);
      bpTexSetQuadFrame(&p->mark[0], frame(9));
      bpTexSetQuadFrame(&p->mark[1], frame(9));
      break;
    case 5:
      bpTexSetQuadFrame(&p->mark[0], frame(11));
      bpTexSetQuadFrame(&p->mark[1], frame(11));
      for (int32_t i = 0; i < 3; ++i) {
        s->timer[i] = 13 * i;
        s->slot[i] = i;
        bpTexSetQuadFrame(&p->mark[2 + i], frame(12));
      }
      break;
    case 6:
      bpTexSetQuadFrame(&p->mark[0], frame(13));
      bpTexSetQuadFrame(&p->mark[1], frame(14));
      bpTexSetQuadFrame(&p->mark[2], frame(14));
      s->frames = static_cast<int32_t>(draw() % 20);
      break;
    case 7:
      for (int32_t i = 0; i < 4; ++i) {
        s->timer[i] = 10 * i;
        roll_kind7(p, s, i);
      }
      break;
    case kBppMarkDead:
      bpTexSetQuadFrame(&p->mark[0], frame(17));
      break;
    default:
      break;
  }
}
QZ_NATIVE(0x22F3B0, FUN_0022f3b0, "vp");

// Each call is one animation frame, so a second call in the same frame doubles the speed.
void FUN_0022fa80(BppPanel* p) {
  BppMarkState* s = state(p);
  const BpPoint m = bpp_panel_base_point(p);
  switch (p->markKind) {
    case 0: step_kind0(p, s, m); break;
    case 1: step_kind1(p, s, m); break;
    case 2: step_kind2(p, s, m); break;
    case 3: step_kind3(p, s, m); break;
    case 4: step_kind4(p, s, m, false); break;
    case 10: step_kind4(p, s, m, true); break;
    case 5: step_kind5(p, s, m); break;
    case 6: step_kind6(p, s, m); break;
    case 7: step_kind7(p, s, m); break;
    case kBppMarkDead: {
      const BpTexFrame* f = frame(17);
      const BpRect r = {add(m.x, 39.0f), add(m.y, 13.0f), fw(f), fh(f)};
      bpTexSetQuadRect(&p->mark[0], &r);
      break;
    }
    default: break;
  }
}
QZ_NATIVE(0x22FA80, FUN_0022fa80, "vp");

void bppPanelDrawParameterLayout(BppPanel* p) {
  const int32_t first = first_frame(p->markKind);
  // Leaves before any render state is touched, and also guards the kDrawn lookup below, since only
  // kinds 0 to 10 get past it.
  if (first < 0) return;
  const OpDrawCalls& d = opDrawCalls();
  d.render_state(kOpStateFilter, kOpFilterLinear);
  const BpTexFrame* f = frame(first);
  void* raster = f ? bpTexGetFrameRaster(f) : nullptr;
  d.render_state(kOpStateRaster, raster ? qz_h2g(raster) : 0);
  // The dead mark is blended normally; the other kinds are additive and brighten what lies
  // beneath.
  bpp_panel_blend(p->markKind != kBppMarkDead);
  // One bit a quad: 0x15 draws quads 0, 2 and 4, and 0x1F draws the first five.
  static const uint8_t kDrawn[11] = {0x07, 0x15, 0x07, 0x03, 0x03, 0x1F, 0x07, 0x0F, 0x01, 0x00, 0x03};
  const uint8_t drawn = kDrawn[p->markKind];
  for (int i = 0; i < 6; ++i)
    if (drawn & (1u << i)) opDrawQuad(&p->mark[i]);
}
QZ_HOSTFN(bppPanelDrawParameterLayout, "vp");
