// The stratum presentation's arrival mode: the set-up (box, voice, variant), the rows sliding in
// with their tiles (states 31 to 33), the mark moving to the target or the target row arriving
// (36, 37, 39, 41), and the slide-out and close (38, 40, 42).
#include "Kernel/Kwln/kwln_task.h"
#include "Pennick/w_misc_disp.h"
#include "Pennick/w_stparts_stage.h"
#include "platform/runtime/ee_float.h"

namespace {

// Advances the arrival by one frame per call: a handler chosen by w->state redraws the scene,
// steps its frame counters, and changes state once nothing is busy and a minimum time has passed.
// The standard path runs through states 31, 36, 37 and 38; the variant takes 32, 39, 40, or 33,
// 41, 42 when the marker target is 1. Counters live in the parts work and in the configuration's
// fade records and are reused from phase to phase, so a state change has to reset those the next
// handler reads.
const StratumStageCalls& c() { return stratum_stage_calls(); }

constexpr int16_t kSlideFrames = 15, kOutFrames = 10, kMoveFrames = 10, kStampFrames = 15;
// The literals 255, 257, 522 and 580 in move_mark and hold are kRestX - 17, - 15, + 250 and + 308,
// the offsets used by draw_body and draw_highlight; they have to change together with kRestX.
constexpr int16_t kRestX = 272, kStartX = 700;
constexpr int32_t kVoice = 709, kVoiceChannel = 3;
constexpr uint8_t kBoxColour[4] = {0, 106, 195, 255};
constexpr float kBoxX = 256.0f, kBoxY = 431.0f;
constexpr int32_t kBoxDepth = 5;
// A delay is counted down while it is 0 or more, so a value d holds its marker for d + 1 calls: 1
// waits two calls, 4 waits five. slide_in and hold read only the first two entries, move_mark only
// the last two.
constexpr int8_t kMarkerDelaysIn[3] = {1, 4, 7}, kMarkerDelaysMove[3] = {0, 2, 4};

enum : uint8_t {
  kIn = 31, kInVariant = 32, kInTarget = 33, kMoveReset = 36, kMove = 37, kOut = 38, kHold2 = 39, kOut2 = 40,
  kHold3 = 41, kOut3 = 42,
};

struct Ctx {
  KwlnTask* task;
  StratumPartsWork* w;
  StratumCfg* l;
  // The stratum numbers cur and tgt count from 1, while row and tile indexes count from 0, hence
  // the cur - 1 and tgt - 1 in the handlers.
  int32_t s, N, n, cur, tgt;
  // Rows are 64 apart and a higher index lies higher on the screen; s shifts the whole stack by 32
  // per slot to keep it centred. With s = 3, rows 0, 1 and 2 give 96, 32 and -32.
  int32_t Y(int32_t k) const { return 32 * s - 64 * k; }
};

float f(int32_t v) { return static_cast<float>(v); }
void sprite(const Ctx& x, int32_t frame, float px, float py, float transparency, float depth) {
  W_StParts_DrawSprite(x.task, static_cast<int8_t>(frame), px, py, transparency, depth);
}
float ease_x(int16_t from, int16_t to, int16_t counter, int16_t frames, uint8_t type = 0) {
  float p[2];
  W_Misc_EaseVec2(p, type, from, to, 0, 0, counter, frames);
  return p[0];
}
float ease_y(int16_t from, int16_t to, int16_t counter, int16_t frames, uint8_t type) {
  float p[2];
  W_Misc_EaseVec2(p, type, 0, 0, from, to, counter, frames);
  return p[1];
}

// A row's body: top, cap (topmost row), the column of seven pieces, the name and the label.
void draw_body(const Ctx& x, int32_t k, float px, bool cap) {
  const int32_t Y = x.Y(k);
  sprite(x, 29, px, f(Y + 223), 0, kDepthBack);
  if (cap) sprite(x, 29, px, f(Y + 159), 0, kDepthBack);
  for (int32_t j = 0; j < 7; ++j) sprite(x, 30, px, f(32 * x.s + 167 - 64 * k + 8 * j), 0, kDepthBack);
  sprite(x, 5 + k, qzpc_ee_add(px, 308.0f), f(Y + 178), 0, kDepthFront);
  sprite(x, 11, qzpc_ee_add(px, 250.0f), f(Y + 193), 0, kDepthFront);
}
// The current row's mark and highlight; with names, the highlighted name and label as well.
void draw_highlight(const Ctx& x, int32_t k, float px, bool names, int32_t left_dy) {
  const int32_t Y = x.Y(k);
  sprite(x, 28, px, f(Y + 163), 0, kDepthBack);
  sprite(x, 26, qzpc_ee_sub(px, 17.0f), f(Y + left_dy), 0, kDepthFront);
  sprite(x, 27, qzpc_ee_sub(px, 15.0f), f(Y + 180), 0, kDepthFront);
  if (!names) return;
  sprite(x, 15 + k, qzpc_ee_add(px, 308.0f), f(Y + 178), 0, kDepthFront);
  sprite(x, 21, qzpc_ee_add(px, 250.0f), f(Y + 193), 0, kDepthFront);
}

// Each bar waits out its own delay without being drawn, then slides to its resting place. The
// result stays true until both have arrived, which keeps slide_in from ending early.
bool bars_in(const Ctx& x) {
  bool busy = false;
  if (x.l->barDelayA > 0) {
    --x.l->barDelayA;
    busy = true;
  } else {
    busy |= FUN_00449fe0(x.task, 17, 17, 500, static_cast<int16_t>(224 - 32 * x.s), 15) != 0;
  }
  if (x.l->barDelayB > 0) {
    --x.l->barDelayB;
    busy = true;
  } else {
    const auto y = static_cast<int16_t>(220 + 32 * x.s);
    busy |= FUN_0044a110(x.task, -100, 452, y, y, 10) != 0;
  }
  return busy;
}
// Uses the end points of bars_in with a length of 0, so the bars stand where their slide left
// them; a change to the resting formulas belongs in both functions and in slide_out.
void bars_held(const Ctx& x) {
  FUN_00449fe0(x.task, 17, 17, 500, static_cast<int16_t>(224 - 32 * x.s), 0);
  const auto y = static_cast<int16_t>(220 + 32 * x.s);
  FUN_0044a110(x.task, -100, 452, y, y, 0);
}
// These image drawers take 255 as fully visible, the reverse of the sprite helper, where 0 is
// opaque.
void images_opaque(const Ctx& x, int32_t count) {
  stratum_draw_top(x.task, 255);
  for (int32_t k = 0; k < count && k < kStrata; ++k) stratum_draw_tile(x.task, k, 255);
}

void clear_markers(StratumPartsWork* w, const int8_t* delays) {
  for (int u = 0; u < 3; ++u) {
    w->markers[u][0] = 0;
    w->markerDelays[u] = delays[u];
  }
}

void set_up(const Ctx& x) {
  StratumPartsWork* w = x.w;
  FUN_0044a990(w, w->backgroundTexture);
  // Staggers the tiles and rows: stratum k starts 5 * k frames after the first, and the spare
  // field is carried over unchanged.
  for (int k = 0; k < kStrata; ++k) x.l->fades[k] = {0, static_cast<int16_t>(5 * k), x.l->fades[k].spare};
  clear_markers(w, kMarkerDelaysIn);
  w->boxPosition[0] = kBoxX;
  w->boxPosition[1] = kBoxY;
  w->boxRect[0] = w->boxRect[1] = 0;
  w->boxRect[2] = 16;
  w->boxRect[3] = 0;
  // The handle is stored only when the box was created; later phases go through box_of and skip
  // the box when there is none.
  if (KwlnTask* box = c().box_create(x.task, kBoxX, kBoxY, 1)) {
    w->box = qz_h2g(box);
    c().box_rect(box, kBoxX, kBoxY, w->boxRect);
    c().box_colour(box, kBoxColour[0], kBoxColour[1], kBoxColour[2], kBoxColour[3]);
    c().box_depth(box, kBoxDepth);
  }
  w->state = kIn;
  if (x.l->variant == 1) {
    w->stateFrames = 0;
    w->state = x.l->markerTarget == 1 ? kInTarget : kInVariant;
  }
  c().voice(0, kVoice, kVoiceChannel);
}

KwlnTask* box_of(const StratumPartsWork* w) { return w->box ? qz_guest_ptr<KwlnTask>(w->box) : nullptr; }

// States 31, 32 and 33.
void slide_in(const Ctx& x) {
  StratumPartsWork* w = x.w;
  StratumCfg* l = x.l;
  const uint8_t st = w->state;
  FUN_0044a990(w, w->backgroundTexture);
  bool busy = bars_in(x);
  const int32_t rows = st == kIn ? x.N : x.cur;
  for (int32_t k = 0; k < rows && k < kStrata; ++k) {
    // The row's slide and its tile's fade share this counter. slide_in only reads it here and
    // leaves the stepping to the tile call further down, so the row starts moving when its tile's
    // delay has run out.
    const float px = ease_x(kStartX, kRestX, l->fades[k].counter, kSlideFrames);
    draw_body(x, k, px, st == kInTarget || k == rows - 1);
    if (st == kInTarget) {
      draw_highlight(x, k, px, false, 163);
    } else if (k == x.cur - 1) {
      draw_highlight(x, k, px, true, 162);
      // The trailing markers wait until the current row itself has been released, then follow it
      // in from the right one after the other and end on the mark's position.
      if (l->fades[k].delay < 0) {
        for (int u = 0; u < 2; ++u) {
          if (w->markerDelays[u] >= 0) {
            --w->markerDelays[u];
            busy = true;
            continue;
          }
          int16_t& n = w->markers[u][0];
          const float pointer = ease_x(kStartX, kRestX, n, kSlideFrames);
          sprite(x, 32, qzpc_ee_sub(pointer, 17.0f), f(x.Y(k) + 162), 0, kDepthFront);
          if (n < kSlideFrames) {
            ++n;
            busy = true;
          }
        }
      }
    }
  }
  stratum_draw_top(x.task, qzpc_ee_ftoi(W_Misc_EaseValue(0, 0, 255, l->fades[0].counter, kSlideFrames)));
  const int32_t tiles = st == kInTarget ? x.cur : x.n;
  for (int32_t k = 0; k < tiles && k < kStrata; ++k) {
    if (l->fades[k].delay >= 0) {
      --l->fades[k].delay;
      busy = true;
    } else {
      busy |= FUN_0044a420(x.task, k, kSlideFrames) != 0;
    }
  }
  const int32_t M = st == kIn ? x.N : x.cur;
  int16_t& box = w->counters[kCntBox];
  const int32_t boxFrames = 5 * M + 10;
  // The box grows upwards: its top is 433 - h - below, so its bottom edge stays at 433 - below. In
  // state 31 with three rows and three slots it takes 25 frames to reach height 208, with the top
  // at 129 and the bottom at 337.
  const float h = fclEaseInterpolate(0, 0.0f, f(64 * M + 16), f(box), f(boxFrames));
  w->boxRect[3] = qzpc_ee_ftoi(h);
  const int32_t below = st == kInTarget ? 192 - 32 * x.N : 192 - 32 * x.s;
  w->boxPosition[1] = qzpc_ee_sub(qzpc_ee_sub(433.0f, h), f(below));
  if (KwlnTask* b = box_of(w)) c().box_rect(b, kBoxX, w->boxPosition[1], w->boxRect);
  // The end test is not reached while the box is still growing, but stateFrames has to count on
  // this path too, as the minimum length covers the whole phase.
  if (box < boxFrames) {
    ++box;
    ++w->stateFrames;
    return;
  }
  ++w->stateFrames;
  // With N = 3 the phase lasts at least 45 frames in state 31 and 60 in the variant states, longer
  // if something is still busy.
  const int32_t length = st == kIn ? 5 * x.N + 30 : 5 * x.N + 45;
  if (busy || w->stateFrames < length) return;
  clear_markers(w, kMarkerDelaysIn);
  w->stateFrames = 0;
  if (st == kIn) {
    w->state = kMoveReset;
    return;
  }
  // hold reuses the box counter to time the target row's arrival, so it must start from 0 again.
  // The standard path can leave it, because move_mark does not read it and clear_for_out resets
  // it.
  box = 0;
  w->counters[kCntStamp] = 0;
  w->state = st == kInVariant ? kHold2 : kHold3;
}

void clear_for_out(const Ctx& x) {
  StratumPartsWork* w = x.w;
  w->animCounters[kCntBarA] = w->animCounters[kCntBarB] = 0;
  w->counters[kCntBox] = 0;
  // From here on delay is no longer a wait but the slide-out counter, running from 0 to
  // kOutFrames. The slide-in left the released entries at -1, and all rows must leave together.
  for (StratumFadeRec& r : x.l->fades) r.delay = 0;
  w->stateFrames = 0;
}

// State 37.
void move_mark(const Ctx& x) {
  StratumPartsWork* w = x.w;
  FUN_0044a990(w, w->backgroundTexture);
  bars_held(x);
  bool busy = false;
  const float rest = f(kRestX);
  for (int32_t k = 0; k < x.N && k < kStrata; ++k) draw_body(x, k, rest, k == x.N - 1);
  const int32_t k = x.cur - 1, t = x.tgt - 1;
  // This counter drives the mark itself, which starts at once; the two trailing copies have their
  // own counters and delays.
  int16_t& n0 = w->markers[0][0];
  if (x.tgt == x.cur) {
    draw_highlight(x, k, rest, true, 162);
  } else {
    // Cross-fade in transparency: the old row's plate, name and label go from 0 to 255 while those
    // of the target go from 255 to 0.
    const float out = fclEaseInterpolate(0, 0.0f, 255.0f, f(n0), f(kMoveFrames));
    const float in = fclEaseInterpolate(0, 255.0f, 0.0f, f(n0), f(kMoveFrames));
    sprite(x, 28, rest, f(x.Y(k) + 163), out, kDepthBack);
    sprite(x, 15 + k, 580.0f, f(x.Y(k) + 178), out, kDepthFront);
    sprite(x, 21, 522.0f, f(x.Y(k) + 193), out, kDepthFront);
    const auto from = static_cast<int16_t>(x.Y(k) + 163), to = static_cast<int16_t>(x.Y(t) + 163);
    const float y = ease_y(from, to, n0, kMoveFrames, 2);
    sprite(x, 26, 255.0f, qzpc_ee_sub(y, 1.0f), 0, kDepthFront);
    sprite(x, 27, 257.0f, qzpc_ee_add(y, 17.0f), 0, kDepthFront);
    for (int u = 1; u <= 2; ++u) {
      if (w->markerDelays[u] >= 0) {
        --w->markerDelays[u];
        busy = true;
        continue;
      }
      int16_t& n = w->markers[u][0];
      sprite(x, 32, 255.0f, qzpc_ee_add(ease_y(from, to, n, kMoveFrames, 2), 2.0f), 0, kDepthFront);
      if (n < kMoveFrames) {
        ++n;
        busy = true;
      }
    }
    sprite(x, 28, rest, f(x.Y(t) + 163), in, kDepthBack);
    sprite(x, 14 + x.tgt, 580.0f, f(x.Y(t) + 178), in, kDepthFront);
    sprite(x, 21, 522.0f, f(x.Y(t) + 193), in, kDepthFront);
  }
  if (n0 < kMoveFrames) {
    ++n0;
    busy = true;
  }
  images_opaque(x, x.n);
  ++w->stateFrames;
  // The trailing copies finish well before this, so the 35 frames normally decide the length, also
  // when the target is the current stratum and nothing moves.
  if (w->stateFrames > 34 && !busy) {
    clear_for_out(x);
    w->state = kOut;
  }
}

// States 38, 40 and 42: everything slides out, then the closing.
GuestAddress slide_out(const Ctx& x, int32_t rows, int32_t tiles) {
  StratumPartsWork* w = x.w;
  StratumCfg* l = x.l;
  FUN_0044a990(w, w->backgroundTexture);
  bool busy = FUN_00449fe0(x.task, 17, 17, static_cast<int16_t>(224 - 32 * x.s), -40, kOutFrames) != 0;
  const auto by = static_cast<int16_t>(220 + 32 * x.s);
  busy |= FUN_0044a110(x.task, 452, 742, by, by, kOutFrames) != 0;
  for (int32_t k = 0; k < rows && k < kStrata; ++k) {
    int16_t& d = l->fades[k].delay;
    // The counter is read before it is stepped, so the row is drawn at its final place on the
    // first call that no longer reports busy.
    const float px = ease_x(kRestX, kStartX, d, kOutFrames);
    draw_body(x, k, px, k == rows - 1);
    if (k == x.tgt - 1) draw_highlight(x, k, px, true, 162);
    if (d < kOutFrames) {
      ++d;
      busy = true;
    }
  }
  stratum_draw_top(x.task, qzpc_ee_ftoi(W_Misc_EaseValue(0, 255, 0, l->fades[0].delay, kOutFrames)));
  for (int32_t k = 0; k < tiles && k < kStrata; ++k) {
    int16_t& d = l->fades[k].delay;
    stratum_draw_tile(x.task, k, qzpc_ee_ftoi(W_Misc_EaseValue(0, 255, 0, d, kOutFrames)));
    // Strata without a row (overlays) advance their own fade.
    if (k >= rows && l->states[k] == kStratumOverlay && d < kOutFrames) {
      ++d;
      busy = true;
    }
  }
  // Subtracting 16 makes the box start at 256, its resting x, and leave in step with row 0.
  const float bx = qzpc_ee_sub(ease_x(kRestX, kStartX, l->fades[0].delay, kOutFrames), 16.0f);
  if (KwlnTask* b = box_of(w)) c().box_rect(b, bx, w->boxPosition[1], w->boxRect);
  // Closing begins only when everything is out; its result is passed up as the task's return
  // value, and it is called again on later frames until the task ends.
  if (busy) return 0;
  return W_StParts_StepStratumClosing(x.task);
}

// States 39 and 41: the target row arrives (39) or the rows hold (41), and the target's name is stamped.
void hold(const Ctx& x) {
  StratumPartsWork* w = x.w;
  const bool second = w->state == kHold2;
  FUN_0044a990(w, w->backgroundTexture);
  bars_held(x);
  bool busy = false;
  const float rest = f(kRestX);
  int16_t& box = w->counters[kCntBox];
  const int32_t k = x.cur - 1;
  for (int32_t r = 0; r < x.cur && r < kStrata; ++r) {
    draw_body(x, r, rest, !second || r == x.cur - 1);
    if (!second) draw_highlight(x, r, rest, false, 163);
  }
  if (second) {
    sprite(x, 28, rest, f(x.Y(k) + 163), fclEaseInterpolate(0, 0.0f, 255.0f, f(box), 7.0f), kDepthBack);
    const auto from = static_cast<int16_t>(x.Y(k) + 163), to = static_cast<int16_t>(x.Y(x.tgt - 1) + 163);
    for (int u = 0; u < 2; ++u) {
      if (w->markerDelays[u] >= 0) {
        --w->markerDelays[u];
        busy = true;
        // A marker still waiting is drawn on the current row, so it seems to be left behind when
        // the mark moves off.
        sprite(x, 32, 255.0f, f(x.Y(k) + 162), 0, kDepthFront);
        continue;
      }
      int16_t& n = w->markers[u][0];
      if (n >= kSlideFrames) continue;  // arrived: no longer drawn
      float p[2];
      W_Misc_EaseVec2(p, 0, kRestX, kRestX, from, to, n, kSlideFrames);
      sprite(x, 32, qzpc_ee_sub(p[0], 17.0f), qzpc_ee_sub(p[1], 1.0f), 0, kDepthFront);
      ++n;
      busy = true;
    }
    const float y = ease_y(from, to, box, kSlideFrames, 1);
    sprite(x, 26, 255.0f, qzpc_ee_sub(y, 1.0f), 0, kDepthFront);
    sprite(x, 27, 257.0f, qzpc_ee_add(y, 17.0f), 0, kDepthFront);
    const float tx = ease_x(kStartX, kRestX, box, kSlideFrames);
    // This equals Y(tgt), one row above the target's own Y(tgt - 1), so the offsets are 64 larger
    // than in draw_body: with s = 3 and tgt = 3 the pieces start at -96 + 231 = 135, the same as
    // -32 + 167.
    const int32_t base = 32 * x.s - 64 * x.tgt;
    sprite(x, 29, tx, f(base + 223), 0, kDepthBack);
    for (int32_t j = 0; j < 7; ++j) sprite(x, 30, tx, f(base + 231 + 8 * j), 0, kDepthBack);
    sprite(x, 21, qzpc_ee_add(tx, 250.0f), f(base + 257), 0, kDepthFront);
  }
  // The stamp waits for the 15 frames of the box counter, so the name starts growing only when the
  // target row is in place. It begins at the name's normal position, x 580 and Y(tgt - 1) + 178.
  if (box >= kSlideFrames) {
    int16_t& n = w->counters[kCntStamp];
    const int32_t base = 32 * x.s - 64 * x.tgt;
    float p[2];
    W_Misc_EaseVec2(p, 0, 580, 568, static_cast<int16_t>(base + 242), static_cast<int16_t>(base + 230), n, kStampFrames);
    const float t = W_Misc_EaseValue(0, 0, 255, n, kStampFrames);
    const float scale = fclEaseInterpolate(0, 1.0f, 1.8f, f(n), f(kStampFrames));
    stratum_draw_scaled(x.task, static_cast<int8_t>(14 + x.tgt), p[0], p[1], t, kDepthFront,
                        static_cast<uint16_t>(qzpc_ee_ftoi(scale * 4096.0f)));
    if (n < kStampFrames) {
      ++n;
      busy = true;
    }
  }
  images_opaque(x, second ? x.n : x.cur);
  if (box < kSlideFrames) {
    ++box;
    ++w->stateFrames;
    return;
  }
  ++w->stateFrames;
  // stateFrames was cleared on entry, so the phase lasts at least 50 frames.
  if (busy || w->stateFrames < 50) return;
  clear_for_out(x);
  w->counters[kCntStamp] = 0;
  w->state = second ? kOut2 : kOut3;
}

}  // namespace

GuestAddress W_StParts_UpdateStratumArrival(KwlnTask* task) {
  StratumPartsWork* w = stratum_parts(task);
  StratumCfg* l = stratum_cfg();
  if (!w || !l) return 0;  // Mended: no list, nothing to present; the task waits.
  // Rebuilt on each call, so the handlers see the configuration's present values rather than those
  // at set-up.
  const Ctx x{task, w, l, w->stackSlots, w->newStrata, l->shown, l->currentStratum, l->markerTarget};
  switch (w->state) {
    case kStratumSetUp: set_up(x); return 0;
    case kIn: case kInVariant: case kInTarget: slide_in(x); return 0;
    // Replaces the slide-in delays with those for the move and falls through, so no frame passes
    // without drawing.
    case kMoveReset:
      clear_markers(w, kMarkerDelaysMove);
      w->state = kMove;
      [[fallthrough]];
    case kMove: move_mark(x); return 0;
    case kOut: return slide_out(x, x.N, x.n);
    case kHold2: case kHold3: hold(x); return 0;
    // Choice: the third variant lists the strata up to the current one, so its slide-out does too.
    case kOut2: return slide_out(x, x.tgt, x.n);
    case kOut3: return slide_out(x, x.tgt, x.cur);
    default: return 0;
  }
}
