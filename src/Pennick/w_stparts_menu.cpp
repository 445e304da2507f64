// The stratum presentation's destination menu: the set-up (state 29), the intro (34), the menu
// and its input (35), the confirmation (43, 44) and the start of the chosen destination's
// procedure of the configuration script (45). The rows list the configuration list's entries,
// at most six at a time, next to a small stack of stratum marks.
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Pennick/w_misc_disp.h"
#include "Pennick/w_stparts_stage.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/ee_float.h"

namespace {

const StratumStageCalls& c() { return stratum_stage_calls(); }

constexpr uint16_t kUp = 0x1000, kDown = 0x4000, kCross = 0x40, kCircle = 0x20, kL1 = 0x04, kR1 = 0x08;
constexpr int32_t kCueMove = 0, kCueConfirm = 1, kCueCancel = 2;
constexpr int16_t kRowFade = 15, kRowSlide = 10, kMarkHighlight = 20, kPulseFrames = 23, kTrailFrames = 7;
constexpr int16_t kSecondPulseDelay = 6;
// The cursor, scroll and set-up code also writes this limit out as 5, 6 and 7, so another row
// count has to be carried into those lines too.
constexpr int kRows = 6;
// The kept row pieces, in the record's order.
constexpr int kPiece8 = 0, kPiece53 = 1, kPiece5 = 2, kPiece52 = 3;
constexpr int kParty37 = 0, kParty55 = 1;

enum : uint8_t { kIntro = 34, kMenu = 35, kConfirmReset = 43, kConfirm = 44, kDestination = 45 };

float f(int32_t v) { return static_cast<float>(v); }

// The view that one call of the update works with. s and N are copied when it is built, while E()
// and V() read the work record each time, because set_up writes both counts after its Ctx already
// exists.
struct Ctx {
  KwlnTask* task;
  StratumPartsWork* w;
  StratumCfg* l;
  int32_t s, N;
  int32_t E() const { return w->entryCount; }
  int32_t V() const { return w->visibleRows; }
  const StratumCfgEntry& entry(int32_t k) const {
    // An index outside the list gives this one empty entry, so callers can draw or compare the
    // result without a bounds check of their own.
    static const StratumCfgEntry kNone{};
    const int32_t i = w->scrollOffset + k;
    return i >= 0 && i < kStratumCfgEntries ? l->entries[i] : kNone;
  }
  // Follows the cursor and the scroll offset as they are now, so calling it before and after a
  // move gives two different entries. menu relies on that to notice a change of stratum.
  const StratumCfgEntry& highlighted() const { return entry(w->cursor); }
  float rest_y(int32_t k) const { return w->menuRowPositions[k][1]; }
  bool is_current(const StratumCfgEntry& e) const {
    return e.stratum == l->currentStratum && e.floor == l->currentFloor;
  }
};

// The frame passes through int8_t, so numbers above 127 would not survive. Transparency 0 draws
// solid and 255 draws nothing visible, the opposite sense to the 255 that stratum_draw_tile gets
// for a full image.
void sprite(const Ctx& x, int32_t frame, float px, float py, float transparency, float depth) {
  W_StParts_DrawSprite(x.task, static_cast<int8_t>(frame), px, py, transparency, depth);
}
void digit(const Ctx& x, int32_t frame, float px, float py) {
  W_StParts_DrawSprite2(x.task, static_cast<int8_t>(frame), px, py, 0.0f, kDepthFront);
}

const HPadRecord& pad0() { return *qz_guest_ptr<HPadRecord>(kwln::kPads); }

// ---- Cursor ----

void step_forward(StratumPartsWork* w) {
  // Advances scrollOffset + cursor by one entry and wraps at the end. In a scrolling list the
  // cursor halts on the last row but one and the list moves under it, so one further entry stays
  // in view. With E = 8 and V = 6, four steps bring the cursor to 4, two bring the offset to 2,
  // one puts the cursor on 5 (entry 7), and the next returns to entry 0.
  const int32_t E = w->entryCount, V = w->visibleRows;
  if (V <= 0) return;
  if (E < 7) {
    w->cursor = static_cast<int8_t>(w->cursor + 1 >= V ? 0 : w->cursor + 1);
  } else if (w->cursor < V - 2) {
    ++w->cursor;
  } else if (w->scrollOffset < E - V) {
    ++w->scrollOffset;
  } else if (w->cursor < V - 1) {
    ++w->cursor;
  } else {
    w->cursor = 0;
    w->scrollOffset = 0;
  }
}
void step_back(StratumPartsWork* w) {
  // The mirror of step_forward: the cursor halts on row 1 while the list scrolls back, and takes
  // row 0 only once the offset is 0.
  const int32_t E = w->entryCount, V = w->visibleRows;
  if (V <= 0) return;
  if (E < 7) {
    w->cursor = static_cast<int8_t>(w->cursor == 0 ? V - 1 : w->cursor - 1);
  } else if (w->cursor >= 2) {
    --w->cursor;
  } else if (w->scrollOffset > 0) {
    --w->scrollOffset;
  } else if (w->cursor == 1) {
    w->cursor = 0;
  } else {
    // Only reached with seven or more entries, where six rows are visible, so 5 is the last row
    // and E - V the greatest offset.
    w->cursor = 5;
    w->scrollOffset = static_cast<int8_t>(E - V);
  }
}

}  // namespace

// Cursor to the current floor: steps forward until the highlighted entry has the current floor.
void FUN_00449d60(KwlnTask* task) {
  StratumPartsWork* w = stratum_parts(task);
  const StratumCfg* l = stratum_cfg();
  if (!w || !l) return;
  // Choice: the search takes at most one full pass over the entries; none found leaves the cursor
  // where the pass ends (where it began).
  for (int32_t i = 0; i < w->entryCount; ++i) {
    // Steps before it tests, so the entry under the cursor at the call is tested last. Only the
    // floor is compared, not the stratum.
    step_forward(w);
    const int32_t e = w->scrollOffset + w->cursor;
    if (e >= 0 && e < kStratumCfgEntries && l->entries[e].floor == l->currentFloor) return;
  }
}

namespace {

// ---- Row drawing ----

void floor_number(const Ctx& x, float X, float Y, int16_t floor, int set, float transparency) {
  // set: 0 the cursor row (main set 15 + d, suffix 25), 1 the party's row (main 40 + d, suffix 50),
  // 2 another row (digit set 11 + d, main suffix 26).
  const int32_t first[3] = {15, 40, 11}, suffix[3] = {25, 50, 26};
  // Digits of set 2 go through digit(), which has no transparency of its own; that is why the
  // suffix of that set is drawn with 0 as well.
  auto put = [&](int32_t d, float dx) {
    if (set == 2) digit(x, first[2] + d, qzpc_ee_add(X, dx), Y);
    else sprite(x, first[set] + d, qzpc_ee_add(X, dx), Y, transparency, kDepthFront);
  };
  // Digits stand 20 apart and the suffix 24 to the right of the last one, whatever the length.
  // Floor 57 puts 5 at X - 30, 7 at X - 10 and the suffix at X + 14. Only the last three digits of
  // a longer number are drawn.
  const int32_t n = floor < 0 ? 0 : floor;  // Mended: a negative floor is drawn as 0.
  float sx;
  if (n < 10) {
    sx = 4.0f;
    put(n, -20.0f);
  } else if (n < 100) {
    sx = 14.0f;
    put(n / 10, -30.0f);
    put(n % 10, -10.0f);
  } else {
    sx = 24.0f;
    put(n / 100 % 10, -40.0f);
    put(n / 10 % 10, -20.0f);
    put(n % 10, 0.0f);
  }
  sprite(x, suffix[set], qzpc_ee_add(X, sx), Y, set == 2 ? 0.0f : transparency, kDepthFront);
}

// Two pairs of marks that close in on the number from both sides while they fade. Pair 0 starts at
// X - 70 and X + 61, pair 1 at X - 90 and X + 81, and each travels 15 inwards. These are the
// places where row_marks puts its still marks.
void cursor_pulses(const Ctx& x, float X, float Y) {
  StratumPartsWork* w = x.w;
  for (int u = 0; u < 2; ++u) {
    int16_t& n = w->pulseCounters[u];
    float t;
    if (w->pulseDelays[u] > 0) {
      // A waiting pair is still drawn, but at 255, and its counter holds still.
      --w->pulseDelays[u];
      t = 255.0f;
    } else {
      if (n < kPulseFrames) ++n;
      t = fclEaseInterpolate(2, 0.0f, 255.0f, f(n), f(kPulseFrames));
    }
    const float a = qzpc_ee_add(qzpc_ee_sub(fclEaseInterpolate(1, X, qzpc_ee_add(X, 15.0f), f(n), f(kPulseFrames)), 90.0f),
                                f(20 * (1 - u)));
    const float b = qzpc_ee_add(qzpc_ee_add(fclEaseInterpolate(1, X, qzpc_ee_sub(X, 15.0f), f(n), f(kPulseFrames)), 61.0f),
                                f(20 * u));
    sprite(x, 9, a, Y, t, kDepthFront);
    sprite(x, 54, b, Y, t, kDepthFront);
  }
  // Pair 1 starts later and so ends the cycle for both; pair 0 rests at its last step until then.
  // After a restart a cycle takes 6 + 23 = 29 calls.
  if (w->pulseCounters[1] >= kPulseFrames) {
    w->pulseCounters[0] = w->pulseCounters[1] = 0;
    w->pulseDelays[0] = 0;
    w->pulseDelays[1] = kSecondPulseDelay;
  }
}

void row_marks(const Ctx& x, int32_t k, float X, float Y, bool selectable, bool current) {
  // The cursor wins over the current floor when both fall on one row. Rows drawn as not
  // selectable, as in the intro, get no marks at all.
  if (selectable && k == x.w->cursor) {
    cursor_pulses(x, X, Y);
  } else if (selectable && current) {
    for (float dx : {-90.0f, -70.0f, 61.0f, 81.0f})
      sprite(x, 38, qzpc_ee_add(X, dx), qzpc_ee_add(Y, 2.0f), 0, kDepthFront);
  }
}

}  // namespace

namespace {
// A row's place and marks, shared by the menu's and the confirmation's row drawing; false when
// the presentation or its list is gone.
bool row_begin(KwlnTask* task, int32_t k, float px, float py, uint8_t stratum, int16_t floor, uint8_t selectable,
               Ctx* x, float* X, float* Y, bool* current) {
  StratumPartsWork* w = stratum_parts(task);
  StratumCfg* l = stratum_cfg();
  if (!w || !l) return false;
  *x = Ctx{task, w, l, w->stackSlots, w->newStrata};
  *X = qzpc_ee_add(px, 127.0f);
  *Y = qzpc_ee_add(py, 10.0f);
  *current = x->is_current(StratumCfgEntry{stratum, 0, floor});
  // The marks depend on the cursor row and on the list's current floor. After a confirmation the
  // current floor is already the chosen one, so the party's old row has to be recognised by the
  // snapshot instead.
  row_marks(*x, k, *X, *Y, selectable == 1, *current);
  return true;
}
}  // namespace

void FUN_00448060(KwlnTask* task, int32_t k, float px, float py, uint8_t stratum, int16_t floor, uint8_t selectable) {
  Ctx x{};
  float X, Y;
  bool current;
  if (!row_begin(task, k, px, py, stratum, floor, selectable, &x, &X, &Y, &current)) return;
  // The cursor's look comes first, then the party's, then the plain digits.
  const int set = selectable == 1 && k == x.w->cursor ? 0 : selectable == 1 && current ? 1 : 2;
  floor_number(x, X, Y, floor, set, 0.0f);
}

void FUN_00448cf0(KwlnTask* task, int32_t k, float px, float py, uint8_t stratum, int16_t floor, uint8_t selectable,
                  uint8_t transparency) {
  Ctx x{};
  float X, Y;
  bool current;
  if (!row_begin(task, k, px, py, stratum, floor, selectable, &x, &X, &Y, &current)) return;
  floor_number(x, X, Y, floor, selectable == 1 && k == x.w->cursor ? 0 : 2, 0.0f);
  // The snapshot keeps just the low byte of the floor, so the row's floor is cut the same way
  // before comparing: floor 300 is kept as 44 and would not match uncut.
  const bool party = stratum == x.w->snapshot[0] && static_cast<uint8_t>(floor) == x.w->snapshot[3];
  // The party's digits are laid over the ones just drawn and dissolve as the transparency rises to
  // 255, leaving the other look underneath.
  if (selectable == 1 && party) floor_number(x, X, Y, floor, 1, f(transparency));
}

namespace {

// ---- States ----

void set_up(const Ctx& x) {
  StratumPartsWork* w = x.w;
  StratumCfg* l = x.l;
  FUN_0044a990(w, w->backgroundTexture);
  // The list's count is forced into 0 to kStratumCfgEntries before anything is indexed with it.
  // The work record's copy is the one that the menu's later states use.
  const int32_t E = l->entryCount < 0 ? 0 : l->entryCount > kStratumCfgEntries ? kStratumCfgEntries : l->entryCount;
  w->entryCount = static_cast<int8_t>(E);
  w->visibleRows = static_cast<int8_t>(E < kRows ? E : kRows);
  const int32_t V = w->visibleRows;
  if (E < 7)
    for (int32_t i = 0; i < E; ++i)
      if (x.is_current(l->entries[i])) w->cursor = static_cast<int8_t>(i);
  for (int32_t k = 0; k < V; ++k) {
    w->menuRowPositions[k][0] = -200.0f;
    // Row 0 is the lowest on the screen: with six rows, row 0 lies at 286 and row 5 at 146. This
    // is why Up steps forward through the list.
    w->menuRowPositions[k][1] = f(202 + 14 * V - 28 * k);
    // A fade counter that starts at its end means no row begins with a highlight fading off; the
    // slide counter starts at 0 for the intro.
    w->menuRows[k] = {kRowFade, 0, 0, 0};
    w->menuStagger[k] = static_cast<uint8_t>(2 * k);
  }
  auto make = [&](int32_t frame) {
    const GuestAddress a = campD8MakeSprite(0, w->mainSprites, frame);
    // The pieces are made hidden and show up only when a state places them.
    if (a) qz_guest_ptr<CampD8Sprite>(a)->fade = kInvisible;
    return a;
  };
  for (int k = 0; k < kRows; ++k) {
    w->menuRowSprites[kPiece5][k] = make(5);
    w->menuRowSprites[kPiece52][k] = make(52);
  }
  w->partyRowMarks[kParty37] = make(37);
  w->partyRowMarks[kParty55] = make(55);
  for (int k = 0; k < kRows; ++k) {
    w->menuRowSprites[kPiece8][k] = make(8);
    w->menuRowSprites[kPiece53][k] = make(53);
  }
  // At 1 the pointer counters count as settled, so pointer() does not treat the first frame as a
  // change of stratum.
  for (int i = 0; i < kStrata; ++i) w->counters[kCntPointer + i] = 1;
  W_StParts_ClearSpriteCounters(x.task);
  // Travel of the scroll mark per entry, in whole units: ten entries give 112 / 4 = 28, so the
  // greatest offset, 4, moves it from 257 to 145. With six entries or fewer there is no bar, and
  // the guard also keeps the divisor above zero.
  if (E > 6) w->scrollStep = f(static_cast<int16_t>(112 / static_cast<int16_t>(E - 6)));
  for (int i = 0; i < kStrata; ++i) w->markStagger[i] = static_cast<uint8_t>(2 * i);
  l->barDelayA = 15;
  l->barDelayB = 15;
  l->rowDelay = 5;
  l->scrollBarDelay = 20;
  l->markDelay = 5;
  // The whole record is assigned, so its spare value has to be handed back in to survive.
  for (int k = 0; k < kStrata; ++k) l->fades[k] = {static_cast<int16_t>(10 + 2 * k), 0, l->fades[k].spare};
  // Must follow the writing of entryCount and visibleRows, since the search steps the cursor by
  // both.
  FUN_00449d60(x.task);
  w->state = kIntro;
}

// True while the wait lasts, including the call that brings the delay to 0; a delay of 5 therefore
// holds its piece back for five frames.
bool count_down(int32_t& delay) {
  if (delay <= 0) return false;
  --delay;
  return true;
}

// The party's row marks are hidden here on every frame, and the caller places them again if that
// row is in view. Without this they would stay behind when the list scrolls the row away.
void frames_at_rest(const Ctx& x) {
  sprite(x, 1, 31.0f, 85.0f, 0, kDepthFront);
  sprite(x, 2, 84.0f, 85.0f, 0, kDepthFront);
  sprite(x, 0, 0.0f, 0.0f, 0, kDepthFront);
  sprite(x, 3, 182.0f, f(313 - 14 * (6 - x.V())), 0, kDepthFront);
  for (GuestAddress a : x.w->partyRowMarks) stratum_hide(a);
}
void images_opaque(const Ctx& x) {
  stratum_draw_top(x.task, 255);
  for (int32_t k = 0; k < x.l->shown && k < kStrata; ++k) stratum_draw_tile(x.task, k, 255);
}

void intro(const Ctx& x) {
  StratumPartsWork* w = x.w;
  StratumCfg* l = x.l;
  FUN_0044a990(w, w->backgroundTexture);
  // Each unfinished piece sets this flag, and the menu opens on the first frame in which none
  // does. A new intro piece has to set it too, or it will be cut short.
  bool busy = false;
  stratum_draw_top(x.task, 255);
  for (int32_t k = 0; k < l->shown && k < kStrata; ++k) {
    StratumFadeRec& r = l->fades[k];
    // In this use r.delay is the running step and r.counter the length: the step climbs until it
    // equals the counter.
    stratum_draw_tile(x.task, k, qzpc_ee_ftoi(W_Misc_EaseValue(0, 0, 255, r.delay, r.counter)));
    if (r.delay < r.counter) {
      ++r.delay;
      busy = true;
    }
  }
  busy |= FUN_00449fe0(x.task, -100, 0, 0, 0, 20) != 0;
  const int32_t V = x.V();
  auto slide = [&](int counter, int16_t x0, int16_t y0, int16_t y1, std::initializer_list<std::pair<int32_t, float>> frames) {
    int16_t& n = w->animCounters[counter];
    float p[2];
    W_Misc_EaseVec2(p, 0, x0, x0, y0, y1, n, 10);
    // A negative x in the list means that the frame takes the eased x; otherwise x is fixed and
    // only y moves.
    for (auto [frame, fx] : frames) sprite(x, frame, fx < 0 ? p[0] : fx, p[1], 0, kDepthFront);
    if (n < 10) {
      ++n;
      busy = true;
    }
  };
  // With six rows the upper frames come to rest at 193 - 108 = 85 and the lower one at 205 + 108 =
  // 313, where frames_at_rest draws them.
  if (count_down(l->barDelayA)) busy = true;
  else slide(kCntBarB, 0, -150, static_cast<int16_t>(193 - 18 * V), {{1, 31.0f}, {2, 84.0f}});
  if (count_down(l->barDelayB)) busy = true;
  else slide(kCntBarC, 182, 500, static_cast<int16_t>(205 + 18 * V), {{3, -1.0f}});
  if (count_down(l->rowDelay)) {
    busy = true;
  } else {
    for (int32_t k = 0; k < V; ++k) {
      if (w->menuStagger[k] > 0) {
        --w->menuStagger[k];
        busy = true;
        continue;
      }
      int16_t& n = w->menuRows[k].slide;
      const float ry = x.rest_y(k);
      float p[2];
      // Rows slide from x -200 to 272 at their resting height, each two frames after the one
      // below. At rest the number's place is 272 - 240 = 32 and the left piece's is 272 - 233 =
      // 39, the same values the menu uses.
      W_Misc_EaseVec2(p, 2, static_cast<int16_t>(qzpc_ee_ftoi(w->menuRowPositions[k][0])), 272,
                      static_cast<int16_t>(qzpc_ee_ftoi(ry)), static_cast<int16_t>(qzpc_ee_ftoi(ry)), n, kRowSlide);
      const StratumCfgEntry& e = x.entry(k);
      FUN_00448060(x.task, k, qzpc_ee_sub(p[0], n < kRowSlide ? 260.0f : 240.0f), qzpc_ee_sub(ry, 3.0f), e.stratum,
                   e.floor, 0);
      stratum_place(w->menuRowSprites[kPiece5][k], p[0], ry, kDepthBack, kOpaque);
      stratum_place(w->menuRowSprites[kPiece52][k], qzpc_ee_sub(p[0], 233.0f), ry, kDepthBack, kOpaque);
      if (n < kRowSlide) {
        ++n;
        busy = true;
      }
    }
  }
  if (x.E() > 6) {
    if (count_down(l->scrollBarDelay)) {
      busy = true;
    } else {
      const struct { int32_t frame; float y, depth; } pieces[3] = {{11, 146.0f, kDepthMid}, {12, 293.0f, kDepthMid},
                                                                  {13, 257.0f, kDepthFront}};
      for (int i = 0; i < 3; ++i) {
        int16_t& n = w->animCounters[kCntScroll + i];
        sprite(x, pieces[i].frame, 296.0f, pieces[i].y, W_Misc_EaseValue(0, 255, 0, n, 5), pieces[i].depth);
        if (n < 5) {
          ++n;
          busy = true;
        }
      }
    }
  }
  if (count_down(l->markDelay)) {
    busy = true;
  } else {
    bool all = true;
    for (int32_t i = 0; i < x.N && i < kStrata; ++i) {
      // Strata are stacked upwards, 64 apart, from a base that depends on the slot count: with s =
      // 4, index 0 lies at 291 and index 1 at 227.
      const int32_t y = 32 * x.s - 64 * i + 163;
      bool arrived = false;
      if (w->markStagger[i] > 0) {
        --w->markStagger[i];
        busy = true;
      } else {
        int16_t& n = w->markRecords[i][1];
        float p[2];
        W_Misc_EaseVec2(p, 2, 700, 320, static_cast<int16_t>(y), static_cast<int16_t>(y), n, 10);
        stratum_place(w->stratumMarks[i], p[0], f(y), kDepthBack, kOpaque);
        if (n < 10) {
          ++n;
          busy = true;
        }
        // Tested after the increment, so the cap and column of a section appear in the same frame
        // in which its mark reaches x 320.
        arrived = n >= 10;
      }
      all = all && arrived;
      sprite(x, 34, 336.0f, f(32 * x.s - 64 * i + 223), arrived ? 0.0f : 255.0f, kDepthBack);
      if (arrived)
        for (int32_t j = 0; j < 7; ++j) sprite(x, 35, 336.0f, f(32 * x.s - 64 * i + 167 + 8 * j), 0, kDepthBack);
    }
    // N sections need N + 1 caps; the topmost waits until all marks have arrived.
    if (all) sprite(x, 34, 336.0f, f(32 * x.s - 64 * x.N + 223), 0, kDepthBack);
  }
  if (!busy) w->state = kMenu;
}

// The mini stack's marks for the highlighted stratum t (frame 31 fading off the others).
void stack_marks(const Ctx& x, int32_t t, bool fade_highlight) {
  StratumPartsWork* w = x.w;
  for (int32_t i = 0; i < x.N && i < kStrata; ++i) {
    const float y = f(32 * x.s - 64 * i + 163);
    // Stratum numbers count from 1 and the stack's indices from 0, hence t - 1.
    if (i == t - 1) {
      stratum_hide(w->stratumMarks[i]);
      // Held at 0 for as long as the stratum is highlighted, so that the twenty-step fade of frame
      // 31 begins when the highlight moves on. Loading starts these counters at 20, which means no
      // fade is due.
      w->markRecords[i][0] = 0;
      stratum_place(w->mapCellSprites[31], 320.0f, y, kDepthMid, kOpaque);
    } else {
      stratum_place(w->stratumMarks[i], 320.0f, y, kDepthBack, kOpaque);
    }
    if (!fade_highlight) continue;
    int16_t& n = w->markRecords[i][0];
    if (n < kMarkHighlight) {
      sprite(x, 31, 320.0f, y, W_Misc_EaseValue(1, 0, 255, n, kMarkHighlight), kDepthMid);
      ++n;
    }
  }
}
void columns_and_caps(const Ctx& x) {
  for (int32_t i = 0; i < x.N && i < kStrata; ++i)
    for (int32_t j = 0; j < 7; ++j) sprite(x, 35, 336.0f, f(32 * x.s - 64 * i + 167 + 8 * j), 0, kDepthBack);
}
void caps(const Ctx& x) {
  // Runs to N inclusive, one cap more than there are sections.
  for (int32_t j = 0; j <= x.N; ++j) sprite(x, 34, 336.0f, f(32 * x.s - 64 * j + 223), 0, kDepthBack);
}
void pointer(const Ctx& x, int32_t t) {
  for (int32_t i = 0; i < x.N && i < kStrata; ++i) {
    int16_t& n = x.w->counters[kCntPointer + i];
    const float y = f(32 * x.s - 64 * i + 184);
    // menu zeroes the counters of the old and the new stratum on a change. For that one frame the
    // pointer is still drawn solid at the old place and unseen at the new one; from the next frame
    // only the highlighted stratum has it.
    if (n < 1) {
      sprite(x, 33, 340.0f, y, i == t - 1 ? 255.0f : 0.0f, kDepthMid);
      ++n;
    } else if (i == t - 1) {
      sprite(x, 33, 340.0f, y, 0, kDepthMid);
    }
  }
}
void scroll_bar(const Ctx& x) {
  if (x.E() <= 6) return;
  sprite(x, 11, 296.0f, 146.0f, 0, kDepthMid);
  sprite(x, 12, 296.0f, 293.0f, 0, kDepthMid);
  sprite(x, 13, 296.0f, qzpc_ee_sub(257.0f, f(x.w->scrollOffset) * x.w->scrollStep), 0, kDepthFront);
}

void fade_in_highlight(const Ctx& x, int32_t k, uint8_t type) {
  StratumPartsWork* w = x.w;
  // cursor_row keeps this counter at 0 while the cursor is on the row, so the fifteen steps run
  // after it has left. At the end the function returns before placing anything.
  int16_t& n = w->menuRows[k].fade;
  if (n >= kRowFade) return;
  const float t = W_Misc_EaseValue(type, 0, 255, n, kRowFade);
  const uint8_t fade = static_cast<uint8_t>(qzpc_ee_ftoi(t));
  stratum_place(w->menuRowSprites[kPiece8][k], 272.0f, x.rest_y(k), kDepthFront, fade);
  stratum_place(w->menuRowSprites[kPiece53][k], 39.0f, x.rest_y(k), kDepthFront, fade);
  ++n;
}
void plain_row(const Ctx& x, int32_t k) {
  stratum_place(x.w->menuRowSprites[kPiece52][k], 39.0f, x.rest_y(k), kDepthBack, kOpaque);
  stratum_place(x.w->menuRowSprites[kPiece5][k], 272.0f, x.rest_y(k), kDepthBack, kOpaque);
}
void cursor_row(const Ctx& x, int32_t k, float depth53) {
  StratumPartsWork* w = x.w;
  stratum_hide(w->menuRowSprites[kPiece52][k]);
  stratum_hide(w->menuRowSprites[kPiece5][k]);
  // Rearms fade_in_highlight for the moment the cursor leaves. It also has to run after that call
  // in the same frame, because its placing of the two highlight pieces must be the last.
  w->menuRows[k].fade = 0;
  stratum_place(w->menuRowSprites[kPiece53][k], 39.0f, x.rest_y(k), depth53, kOpaque);
  stratum_place(w->menuRowSprites[kPiece8][k], 272.0f, x.rest_y(k), kDepthBack, kOpaque);
}

GuestAddress menu(const Ctx& x) {
  StratumPartsWork* w = x.w;
  StratumCfg* l = x.l;
  FUN_0044a990(w, w->backgroundTexture);
  images_opaque(x);
  frames_at_rest(x);
  for (int32_t k = 0; k < x.V(); ++k) {
    const StratumCfgEntry& e = x.entry(k);
    FUN_00448060(x.task, k, 32.0f, qzpc_ee_sub(x.rest_y(k), 3.0f), e.stratum, e.floor, 1);
    fade_in_highlight(x, k, 1);
    const bool cursor = k == w->cursor, current = x.is_current(e);
    if (cursor) cursor_row(x, k, kDepthBack);
    if (current) {
      stratum_place(w->partyRowMarks[kParty37], 272.0f, x.rest_y(k), kDepthMid, kOpaque);
      stratum_place(w->partyRowMarks[kParty55], 39.0f, x.rest_y(k), kDepthMid, kOpaque);
    }
    if (!cursor && !current) plain_row(x, k);
  }
  const int32_t t = x.highlighted().stratum, cur = l->currentStratum;
  stack_marks(x, t, true);
  sprite(x, 32, 336.0f, f(32 * x.s - 64 * (t - 1) + 163), 0, kDepthBack);
  columns_and_caps(x);
  // These formulas take the stratum number itself, counted from 1, so + 227 here is the same
  // height as + 163 with an index: for s = 4 and stratum 2 both give 227.
  stratum_place(w->mapCellSprites[30], 321.0f, f(32 * x.s - 64 * cur + 243), kDepthFront, kOpaque);
  stratum_place(w->mapCellSprites[29], 320.0f, f(32 * x.s - 64 * cur + 227), kDepthMid, kOpaque);
  caps(x);
  pointer(x, t);
  scroll_bar(x);

  // Drawing comes before input, so a move made now shows on the next frame. Once leaving is set
  // the buttons are no longer read and each call just advances the closing.
  if (w->leaving) return W_StParts_StepStratumClosing(x.task);
  const HPadRecord& p = pad0();
  // The direction repeats count for moving only; confirm, cancel and paging look at the button
  // repeats alone. The chain below carries out one action per frame, with Up first.
  const uint16_t moves = static_cast<uint16_t>(p.repeat | p.dirRepeat), buttons = p.repeat;
  const int32_t before = t;
  bool moved = true;
  if (moves & kUp) {
    step_forward(w);
  } else if (moves & kDown) {
    step_back(w);
  } else if (buttons & kCross) {
    const StratumCfgEntry& e = x.highlighted();
    // The party's place must be saved before the list's current floor is overwritten below:
    // confirm compares the two to find the old row and to tell whether the party's own floor was
    // chosen.
    w->snapshot[0] = l->currentStratum;
    w->snapshot[1] = e.stratum;
    w->snapshot[2] = l->currentStratum;
    w->snapshot[3] = static_cast<uint8_t>(l->currentFloor);
    l->currentStratum = e.stratum;
    l->currentFloor = e.floor;
    w->state = kConfirmReset;
    if (w->external != 1) c().field_res_visible(1, 0);
    c().cue(0, 0, 0, kCueConfirm);
    return 0;
  } else if (buttons & kCircle) {
    W_StParts_StepStratumClosing(x.task);  // the fade-out of type 5; leaving is set
    c().cue(0, 0, 0, kCueCancel);
    if (w->external != 1) c().field_res_visible(1, 0);
    return 0;
  } else if (buttons & kL1) {
    // Pages towards the end by six, stopping at the last full view; once there, the cursor goes to
    // the last entry. With 15 entries the offset goes 0, 6, 9, and then the cursor goes to 15 - 1
    // - 9 = 5.
    const int32_t last = x.E() - x.V();
    if (w->scrollOffset == last) w->cursor = static_cast<int8_t>(x.E() - 1 - w->scrollOffset);
    else w->scrollOffset = static_cast<int8_t>(w->scrollOffset + 6 < last ? w->scrollOffset + 6 : last);
  } else if (buttons & kR1) {
    // Pages back by six, from offset 9 to 3 to 0, and with the list at its start puts the cursor
    // on the first entry.
    if (w->scrollOffset == 0) w->cursor = 0;
    else if (w->scrollOffset < 6) w->scrollOffset = 0;
    else w->scrollOffset = static_cast<int8_t>(w->scrollOffset - 6);
  } else {
    moved = false;
  }
  if (moved) {
    const int32_t now = x.highlighted().stratum;
    if (now != before) {
      // An entry may carry a stratum outside 1 to kStrata, as the empty one does, and such a
      // number has no pointer counter.
      if (before >= 1 && before <= kStrata) w->counters[kCntPointer + before - 1] = 0;
      if (now >= 1 && now <= kStrata) w->counters[kCntPointer + now - 1] = 0;
    }
    // Sounds for any move button, even when paging finds the cursor already at the end.
    c().cue(0, 0, 0, kCueMove);
  }
  return 0;
}

GuestAddress confirm(const Ctx& x) {
  StratumPartsWork* w = x.w;
  StratumCfg* l = x.l;
  const int32_t p = w->snapshot[0], t = w->snapshot[1];
  FUN_0044a990(w, w->backgroundTexture);
  frames_at_rest(x);
  bool busy = false;
  // One counter drives the fade of the party's digits and of its row marks. It advances only when
  // the party's row is in view and not under the cursor; otherwise it stays put and does not hold
  // the state busy.
  int16_t& confirm = w->counters[kCntConfirm];
  const auto fade = static_cast<uint8_t>(qzpc_ee_ftoi(W_Misc_EaseValue(2, 0, 255, confirm, kRowFade)));
  for (int32_t k = 0; k < x.V(); ++k) {
    const StratumCfgEntry& e = x.entry(k);
    FUN_00448cf0(x.task, k, 32.0f, qzpc_ee_sub(x.rest_y(k), 3.0f), e.stratum, e.floor, 1, fade);
    const bool party = e.stratum == w->snapshot[0] && static_cast<uint8_t>(e.floor) == w->snapshot[3];
    if (!party) fade_in_highlight(x, k, 2);
    if (k == w->cursor) {
      cursor_row(x, k, kDepthFront);
    } else if (party) {
      plain_row(x, k);
      if (confirm < kRowFade) {
        const auto t2 = static_cast<uint8_t>(qzpc_ee_ftoi(W_Misc_EaseValue(1, 0, 255, confirm, kRowFade)));
        stratum_place(w->partyRowMarks[kParty37], 272.0f, x.rest_y(k), kDepthFront, t2);
        stratum_place(w->partyRowMarks[kParty55], 39.0f, x.rest_y(k), kDepthFront, t2);
        ++confirm;
        busy = true;
      }
    } else {
      plain_row(x, k);
    }
  }
  stack_marks(x, t, false);
  stratum_place(w->mapCellSprites[30], 321.0f, f(32 * x.s - 64 * t + 243), kDepthFront, kOpaque);
  stratum_place(w->mapCellSprites[29], 320.0f, f(32 * x.s - 64 * t + 227), kDepthMid, kOpaque);
  // Within the same stratum the marker has nowhere to travel, so only the row fade is waited for.
  if (t != p) {
    int16_t& old = w->counters[kCntOldMark];
    if (old < kTrailFrames) {
      sprite(x, 29, 320.0f, f(32 * x.s - 64 * p + 227), W_Misc_EaseValue(1, 0, 255, old, kTrailFrames), kDepthFront);
      ++old;
      busy = true;
    }
    // Three copies of the marker make the same seven-step trip from the old stratum to the new
    // one, starting 0, 2 and 4 frames late. The later ones are fainter: their transparencies are
    // 0, 128 and 170.
    for (int j = 0; j < 3; ++j) {
      if (w->markerDelays[j] > 0) {
        --w->markerDelays[j];
        busy = true;
        continue;
      }
      int16_t& n = w->markers[j][1];
      float q[2];
      W_Misc_EaseVec2(q, 0, 321, 321, static_cast<int16_t>(32 * x.s - 64 * p + 227),
                      static_cast<int16_t>(32 * x.s - 64 * t + 227), n, kTrailFrames);
      sprite(x, 29, q[0], q[1], f(255 - 255 / (j + 1)), kDepthBack);
      if (n < kTrailFrames) {
        ++n;
        busy = true;
      }
    }
  }
  sprite(x, 32, 336.0f, f(32 * x.s - 64 * t + 227), 0, kDepthMid);
  columns_and_caps(x);
  caps(x);
  scroll_bar(x);
  pointer(x, t);
  images_opaque(x);
  if (w->leaving) return W_StParts_StepStratumClosing(x.task);
  // The current floor already holds the choice, so equality with the snapshot means the party
  // picked the floor it is on. This is tested before busy, so the closing does not wait for the
  // fades.
  if (l->currentStratum == w->snapshot[0] && static_cast<uint8_t>(l->currentFloor) == w->snapshot[3])
    return W_StParts_StepStratumClosing(x.task);  // the party's own floor: fade out and end
  if (busy) return 0;
  // In this mode no script procedure is started: the menu resumes, with the chosen floor now as
  // the current one.
  if (w->external == 1) {
    w->state = kMenu;
    return 0;
  }
  W_StParts_HideAllSprites(x.task);
  w->state = kDestination;
  return 0;
}

void destination(const Ctx& x) {
  StratumPartsWork* w = x.w;
  // Cleared first, so that the field reads 0 if there is no script copy to start from.
  w->scriptTask = 0;
  const StratumCfgEntry& e = x.highlighted();
  const uint8_t row = stratum_cfg_row(e.stratum, e.floor);
  // Procedure 0 is the one that fills the list, so a destination's row is shifted by one: row 4
  // runs procedure 5. An entry without a row falls back to procedure 0.
  const int32_t procedure = row == kStratumNoRow ? 0 : row + 1;
  if (w->scriptCopy) {
    KwlnTask* s = c().script_from_memory(kStratumScriptPriority, qz_g2h(w->scriptCopy), w->scriptSize, procedure);
    w->scriptTask = s ? qz_h2g(s) : 0;
  }
  w->state = kStratumEndCount;
}

}  // namespace

GuestAddress W_StParts_UpdateStratumMenu(KwlnTask* task) {
  StratumPartsWork* w = stratum_parts(task);
  StratumCfg* l = stratum_cfg();
  if (!w || !l) return 0;  // Mended: no list, nothing to offer; the task waits.
  const Ctx x{task, w, l, w->stackSlots, w->newStrata};
  switch (w->state) {
    case kStratumSetUp: set_up(x); return 0;
    case kIntro: intro(x); return 0;
    case kMenu: return menu(x);
    case kConfirmReset:
      // Every counter the confirmation runs on is reset here, once per choice, and the
      // fall-through draws its first frame in the same call.
      for (auto& m : w->markers) m[0] = m[1] = m[2] = 0;
      w->counters[kCntOldMark] = w->counters[kCntConfirm] = 0;
      w->markerDelays[0] = 0;
      w->markerDelays[1] = 2;
      w->markerDelays[2] = 4;
      w->state = kConfirm;
      [[fallthrough]];
    case kConfirm: return confirm(x);
    case kDestination: destination(x); return 0;
    default: return 0;
  }
}
