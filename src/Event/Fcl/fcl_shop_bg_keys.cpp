// The keyframe animation of the shops' background rows, and the rows of the weapon, drugstore and
// company backgrounds: the weapon's fading quad and drifting blinks, the drugstore's and the
// company's keyframed sprite groups and the company's spinning sprite sets.
#include <cstddef>
#include <cstring>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Event/Fcl/fcl_shop_bg_kit.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

using namespace fclbg;
using Key = FclShopBgKeyElement;


constexpr int16_t kModeIn = 0, kModeSettled = 1, kModeOut = 2;

}  // namespace

// The work area holds n keys of 12 bytes, then the mode and the counter, so for n = 5 these lie at
// bytes 60 and 62. Each table holds 2n keys, the starts before the ends. Returns 0 while the keys
// move, including the call that completes the way in, 2 on the call that completes the way out,
// and 1 once settled.
int32_t fclShopBgAdvanceKeyTables(void* row, const void* event, const Key* in, const Key* out, int32_t n) {
  char* w = reinterpret_cast<char*>(work_of<char>(row));
  auto* elements = reinterpret_cast<Key*>(w);
  int16_t& mode = *reinterpret_cast<int16_t*>(w + 12 * n);
  int16_t& counter = *reinterpret_cast<int16_t*>(w + 12 * n + 2);
  if (event) {
    const int16_t kind = kind_of(event);
    if (kind == 1 || kind == 4) {
      // Loading the start half also puts each key's start frame into the work copy, where
      // fclShopBgKeyStep reads it; events of other kinds leave the run alone.
      std::memcpy(elements, kind == 1 ? in : out, sizeof(Key) * static_cast<size_t>(n));
      mode = kind == 1 ? kModeIn : kModeOut;
      counter = 0;
    }
  }
  if (mode == kModeIn || mode == kModeOut) {
    const Key* table = mode == kModeIn ? in : out;
    if (fclShopBgKeyStep(elements, counter, table, table + n, n, true)) {
      const bool ending = mode == kModeOut;
      mode = kModeSettled;
      counter = 0;
      if (ending) return 2;
    }
    return 0;
  }
  return 1;
}

namespace {

void draw_keys(void* row, int32_t n, const int32_t* sprites) {
  const Key* e = work_of<Key>(row);
  for (int32_t j = 0; j < n; ++j)
    c().spriteEx(e[j].x, e[j].y, 0.0f, e[j].alpha, sprites[j], 0, pack(), 0, 0, 0.0f, e[j].value, e[j].value);
}

// ---- Drugstore row 0 ----
constexpr Key kDrugIn[10] = {
    {24, 183, 0, 10, 1.0f}, {-32, 0, 0, 9, 1.0f}, {24, 123, 0, 0, 1.5f}, {24, 123, 0, 0, 1.5f}, {24, 123, 0, 0, 1.5f},
    {24, 183, 255, 12, 1.0f}, {0, 0, 255, 3, 1.0f}, {24, 183, 255, 12, 1.0f}, {24, 183, 255, 12, 1.0f},
    {24, 183, 255, 12, 1.0f},
};
// Five start keys, then five end keys. Four sprites move 10 pixels up and left while their value
// grows to 1.2 and their alpha falls to 0 in 5 frames; the second just fades, in 4. The run ends
// on the sixth call, counting the one that brought the event.
constexpr Key kDrugOut[10] = {
    {24, 183, 255, 0, 1.0f}, {0, 0, 255, 0, 1.0f}, {24, 183, 255, 0, 1.0f}, {24, 183, 255, 0, 1.0f},
    {24, 183, 255, 0, 1.0f}, {14, 173, 0, 5, 1.2f}, {0, 0, 0, 4, 1.0f}, {14, 173, 0, 5, 1.2f}, {14, 173, 0, 5, 1.2f},
    {14, 173, 0, 5, 1.2f},
};
constexpr int32_t kDrugSprites[5] = {81, 82, 83, 84, 85};

// ---- Company row 2 ----
constexpr Key kCompanyIn[8] = {
    {-64, 300, 0, 0, 1.0f}, {-64, 300, 0, 1, 1.0f}, {-64, 300, 0, 2, 1.0f}, {0, 0, 0, 12, 1.0f},
    {0, 0, 255, 10, 1.0f},  {0, 0, 255, 10, 1.0f},  {0, 0, 255, 10, 1.0f},  {0, 0, 255, 1, 1.0f},
};
// Start frames 2, 1 and 0 make the third sprite leave first; these three slide out at full alpha.
// The fourth starts at alpha 0, so it vanishes as soon as the keys are loaded. The last mover sets
// off at 2 and takes 10 frames, which ends the run at counter 13.
constexpr Key kCompanyOut[8] = {
    {0, 0, 255, 2, 1.0f},     {0, 0, 255, 1, 1.0f},     {0, 0, 255, 0, 1.0f},     {0, 0, 0, 0, 1.0f},
    {300, -64, 255, 10, 1.0f}, {300, -64, 255, 10, 1.0f}, {300, -64, 255, 10, 1.0f}, {0, 0, 0, 1, 1.0f},
};
constexpr int32_t kCompanySprites[4] = {38, 37, 36, 35};

// ---- Company rows 0 and 1: two keyframe sets of spinning sprites ----
struct SpinWork {
  Key e[10];
  int16_t state, counter;
  int32_t mode;  // set * 2 + direction
};
static_assert(sizeof(SpinWork) == 128 && offsetof(SpinWork, state) == 120 && offsetof(SpinWork, mode) == 124);

constexpr Key spin_group(int16_t x, int16_t y, int16_t a, int16_t t, float v) { return {x, y, a, t, v}; }
// A direction uses two neighbouring groups, group[dir * 2] as its start and group[dir * 2 + 1] as
// its end. A key's value is an angle in the start groups but the turn per settled frame in the
// in-end group, so it must not be interpolated between them.
struct SpinSet {
  int32_t n;
  Key group[4][10];  // in-start, in-end, out-start, out-end
};
#define SPIN_SET0_ANGLES 6.19592f, 5.93412f, 0.698132f, 1.22173f, 0.174533f, 5.23599f, 6.02139f, 0.872665f, 1.5708f, 0.698132f
constexpr float kSet0Angles[10] = {SPIN_SET0_ANGLES};
constexpr float kSet0Speeds[10] = {0.00654498f, 0.010472f,  0.0523599f, 0.01309f,   0.00872665f,
                                   0.0392699f,  0.010472f,  0.010472f,  0.0349066f, 0.00654498f};
constexpr float kSet1InAngles[6] = {6.02139f, 5.84685f, 0.523599f, 0.0872665f, 1.22173f, 0.523599f};
constexpr float kSet1Speeds[6] = {0.00872665f, 0.01309f, 0.0392699f, 0.00747998f, 0.0349066f, 0.0523599f};
constexpr float kSet1OutAngles[6] = {6.19592f, 5.93412f, 0.698132f, 1.22173f, 0.174533f, 5.23599f};

// All keys set off at frame 0 and take 10 frames, so a set moves as one. The out groups carry
// their own angles: the way out begins from those, not from the angle reached by turning. Each
// array needs at least n entries, and n may not exceed 10.
constexpr SpinSet make_spin_set(int32_t n, const float* in_angles, const float* speeds, const float* out_angles) {
  SpinSet s{n, {}};
  for (int32_t j = 0; j < n; ++j) {
    s.group[0][j] = spin_group(-64, 300, 0, 0, in_angles[j]);
    s.group[1][j] = spin_group(0, 0, 255, 10, speeds[j]);
    s.group[2][j] = spin_group(0, 0, 255, 0, out_angles[j]);
    s.group[3][j] = spin_group(300, -64, 0, 10, out_angles[j]);
  }
  return s;
}
constexpr SpinSet kSpinSets[2] = {make_spin_set(10, kSet0Angles, kSet0Speeds, kSet0Angles),
                                  make_spin_set(6, kSet1InAngles, kSet1Speeds, kSet1OutAngles)};
// The mode that events of kinds 4 to 10 start; every other kind starts mode 0.
constexpr int32_t kSpinModeOfKind[7] = {1, 2, 0, 0, 0, 0, 3};
constexpr float kQuarterTurn = 1.5707964f;

struct SpinLayout {
  int16_t dx, dy, size, sprite;
};
// The second set fills six of its ten entries; the zeros behind them stay undrawn because the draw
// loop stops at the set's n.
constexpr SpinLayout kSpinLayouts[2][10] = {
    {{620, 140, 95, 40}, {595, 250, 85, 50}, {510, 255, 50, 47}, {570, 340, 70, 43}, {490, 320, 100, 49},
     {540, 395, 50, 44}, {485, 445, 70, 51}, {415, 360, 80, 41}, {380, 405, 40, 48}, {395, 485, 85, 45}},
    {{630, 205, 95, 40}, {605, 300, 75, 42}, {550, 305, 50, 47}, {550, 375, 100, 49}, {480, 420, 50, 47},
     {705, 375, 70, 43}},
};

// ---- Weapon row 0: four fading sprites ----
struct QuadWork {
  FclShopBgFadeSlot slot[4];
  int16_t finished;
};
static_assert(offsetof(QuadWork, finished) == 80 && sizeof(QuadWork) <= 84);

// ---- Weapon row 1: five drifting, blinking sprites in sixteenths of a pixel ----
struct BlinkWork {
  FclShopBgFadeSlot slot[5];
  int16_t finished;
};
static_assert(offsetof(BlinkWork, finished) == 100 && sizeof(BlinkWork) <= 104);
// The x and y drift of each slot, in units of 4 pixels per frame at alpha 0: -5.932 moves a fully
// faint slot about 23.7 pixels left, and at alpha 255 it stands still.
constexpr float kDrift[5][2] = {{-5.932f, -2.8f}, {-6.132f, 2.732f}, {-6.132f, 2.732f}, {-7.04f, -2.0f}, {-7.04f, -2.0f}};
constexpr int32_t kBlinkSprites[5] = {103, 102, 102, 104, 104};
constexpr uint32_t kParked = kFclShopBgSlotWaiting | kFclShopBgSlotPark;
// Waiting alone is the pause between blinks and Park alone a request not yet fulfilled, so both
// bits have to be set.
bool parked(const FclShopBgFadeSlot& s) { return (s.flags & kParked) == kParked; }

// Takes x and y in sixteenths, so 7152 is pixel 447, and the delay before the first fade-in as
// timer. Alpha and step are not set here and must already be 0, which the caller's memset sees to.
void place(FclShopBgFadeSlot& s, int16_t x, int16_t y, int16_t timer) {
  s.x = s.homeX = x;
  s.y = s.homeY = y;
  s.fullAlpha = 255;
  s.timer = timer;
  s.flags = kFclShopBgSlotFadeIn | kFclShopBgSlotWaiting;
}

// One frame of a slot's cycle: wait, jump home, fade in over 10 steps, hold, start fading out when
// the timer reaches 80, take 14 steps for that and wait for 25 frames. Fade-in is tested before
// fade-out, so a fade-out requested early starts after the fade-in is complete.
void blink_step(FclShopBgFadeSlot& s, int32_t j) {
  if (s.flags & kFclShopBgSlotWaiting) {
    // A delay of 2 ends on the second call, a delay of 0 on the first, where the timer drops to
    // -1. It restarts from 0 because it now counts the frames of the blink.
    if (--s.timer > 0) return;
    s.timer = 0;
    s.flags = (s.flags & ~(kFclShopBgSlotFadeIn | kFclShopBgSlotWaiting | kFclShopBgSlotPark)) + kFclShopBgSlotFadeIn;
    s.x = s.homeX;
    s.y = s.homeY;
    return;
  }
  ++s.timer;
  if (s.timer >= 80 && !(s.flags & kFclShopBgSlotFadeOut)) s.flags |= kFclShopBgSlotFadeOut;
  // The drift is fastest while the slot is faint (the alpha before this step's fade).
  const float faint = static_cast<float>(255 - s.alpha);
  s.x = trunc16(qzpc_ee_add(static_cast<float>(s.x), qzpc_ee_div(kDrift[j][0] * 64.0f * faint, 255.0f)));
  s.y = trunc16(qzpc_ee_add(static_cast<float>(s.y), qzpc_ee_div(kDrift[j][1] * 64.0f * faint, 255.0f)));
  if (s.flags & kFclShopBgSlotFadeIn) {
    ++s.step;
    s.alpha = static_cast<int16_t>(s.fullAlpha * s.step / 10);
    if (s.step >= 10) {
      s.flags &= ~kFclShopBgSlotFadeIn;
      s.alpha = s.fullAlpha;
      s.step = 0;
    }
  } else if (s.flags & kFclShopBgSlotFadeOut) {
    ++s.step;
    const float full = static_cast<float>(s.fullAlpha);
    const float angle = qzpc_ee_div(static_cast<float>(s.step) * data_float(kFclShopBgBlinkSine), 14.0f);
    s.alpha = trunc16(qzpc_ee_add(full, -(full * func_0052e878(angle))));
    if (s.step >= 14) {
      // Park is not among the cleared bits, so a slot that was asked to park is parked from here
      // on; without the request the pause leads to the next blink.
      s.flags = (s.flags & ~(kFclShopBgSlotFadeOut | kFclShopBgSlotWaiting)) + kFclShopBgSlotWaiting;
      s.alpha = 0;
      s.timer = 25;
      s.step = 0;
    }
  }
}

}  // namespace

// The sum is truncated toward zero: from -64 to 0 with d = 1 and D = 10 it is -57.6, stored as
// -57. When d equals D the result is the end key. D must not be 0, and t is left untouched.
void fclShopBgKeyLerp(Key& e, const Key& start, const Key& end, int32_t d, int32_t D, bool with_value) {
  const float fd = static_cast<float>(D);
  auto lerp = [&](int16_t a, int16_t b) {
    return trunc16(qzpc_ee_add(static_cast<float>(a), qzpc_ee_div(static_cast<float>((b - a) * d), fd)));
  };
  e.x = lerp(start.x, end.x);
  e.y = lerp(start.y, end.y);
  e.alpha = lerp(start.alpha, end.alpha);
  if (with_value)
    e.value = qzpc_ee_add(start.value,
                          qzpc_ee_div(qzpc_ee_add(end.value, -start.value) * static_cast<float>(d), fd));
}

// In the start table and the work copy t is the frame at which a key sets off; in the end table it
// is the number of frames it takes. The caller first loads the work copy from the start table and
// sets the counter to 0. Returns true when all n keys are past their end on this call.
bool fclShopBgKeyStep(Key* work, int16_t& counter, const Key* start, const Key* end, int32_t n, bool with_value) {
  ++counter;
  int32_t finished = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (counter < work[j].t) continue;
    const int32_t d = counter - work[j].t, D = end[j].t;
    // The end key is written at d == D and the key counts as finished one call later: start frame
    // 10 with duration 12 lands at counter 22 and finishes at 23.
    if (d > D) {
      ++finished;
      continue;
    }
    const int16_t t = work[j].t;  // the work copy keeps its start frame
    fclShopBgKeyLerp(work[j], start[j], end[j], d, D, with_value);
    work[j].t = t;
  }
  return finished == n;
}

// ---- Weapon row 0 ----
int32_t fclShopBgAdvanceFadeQuad(GuestAddress, void* row, void* event) {
  QuadWork* w = work_of<QuadWork>(row);
  if (event) {
    const int16_t kind = kind_of(event);
    if (kind == 1) {
      std::memset(w->slot, 0, sizeof w->slot);
      for (FclShopBgFadeSlot& s : w->slot) {
        s.fullAlpha = 255;
        s.flags = kFclShopBgSlotFadeIn;
      }
      w->finished = 0;
    } else if (kind == 4) {
      // A slot still fading in completes that first, since its branch is tested earlier; Park
      // stays set through the fade-out and then makes the waiting slot a parked one.
      for (FclShopBgFadeSlot& s : w->slot) s.flags |= kFclShopBgSlotFadeOut | kFclShopBgSlotPark;
    }
  }
  if (w->finished) return 1;
  int32_t parked_slots = 0;
  for (FclShopBgFadeSlot& s : w->slot) {
    if (parked(s)) {
      ++parked_slots;
    } else if (s.flags & kFclShopBgSlotFadeIn) {
      ++s.step;
      s.alpha = static_cast<int16_t>(s.fullAlpha * s.step / 10);
      if (s.step > 9) {
        s.flags &= ~(kFclShopBgSlotFadeIn | kFclShopBgSlotWaiting);
        s.alpha = s.fullAlpha;
        s.step = 0;
      }
    } else if (s.flags & kFclShopBgSlotFadeOut) {
      ++s.step;
      s.alpha = static_cast<int16_t>(s.fullAlpha - s.fullAlpha * s.step / 10);
      if (s.step > 9) {
        s.flags = (s.flags & ~(kFclShopBgSlotFadeIn | kFclShopBgSlotFadeOut | kFclShopBgSlotWaiting)) +
                  kFclShopBgSlotWaiting;
        s.alpha = 0;
        s.step = 0;
      }
    }
  }
  // Slots are counted before they step, so a row at full alpha that gets kind 4 fades for ten
  // calls and returns 2 on the eleventh.
  if (parked_slots > 3) {
    w->finished = 1;
    return 2;
  }
  return 1;
}
QZ_NATIVE(0x4113F0, fclShopBgAdvanceFadeQuad, "iipp");

int32_t fclShopBgDrawFadeQuad(GuestAddress, void* row) {
  const QuadWork* w = work_of<QuadWork>(row);
  for (int32_t j = 0; j < 4; ++j) c().sprite(w->slot[j].x, w->slot[j].y, 0.0f, w->slot[j].alpha, 97 + j, 0, pack());
  return 0;
}
QZ_NATIVE(0x411710, fclShopBgDrawFadeQuad, "iip");

// ---- Weapon row 1 ----
int32_t fclShopBgAdvanceDriftBlink(GuestAddress, void* row, void* event) {
  BlinkWork* w = work_of<BlinkWork>(row);
  if (event) {
    const int16_t kind = kind_of(event);
    if (kind >= 5 && kind <= 7) {
      std::memset(w, 0, sizeof *w);
      if (kind == 5) {
        place(w->slot[0], 7152, 976, 2);
        place(w->slot[1], 2832, 784, 6);
        place(w->slot[2], 8160, 4064, 0);
      } else {
        // Their full alpha stays 0 after the memset, so these three run through the cycle unseen
        // and the draw skips them.
        for (int32_t j = 0; j < 3; ++j) w->slot[j].flags = kFclShopBgSlotWaiting;
        place(w->slot[3], kind == 6 ? 6880 : 6560, kind == 6 ? 624 : 672, 2);
        place(w->slot[4], 1856, kind == 6 ? 5872 : 5936, 6);
      }
    } else if (kind >= 10 && kind <= 12) {
      const int32_t first = kind == 10 ? 0 : 3, last = kind == 10 ? 2 : 4;
      // A waiting slot is parked at once, a visible one fades out first. Kind 10 reaches slots 0
      // to 2, kinds 11 and 12 slots 3 and 4; the row is finished when all five are parked.
      for (int32_t j = first; j <= last; ++j) w->slot[j].flags |= kFclShopBgSlotFadeOut | kFclShopBgSlotPark;
    }
  }
  if (w->finished) return 1;
  int32_t parked_slots = 0;
  for (int32_t j = 0; j < 5; ++j) {
    if (parked(w->slot[j])) {
      ++parked_slots;
      continue;
    }
    blink_step(w->slot[j], j);
  }
  if (parked_slots >= 5) {
    w->finished = 1;
    return 2;
  }
  return 1;
}
QZ_NATIVE(0x411790, fclShopBgAdvanceDriftBlink, "iipp");

int32_t fclShopBgDrawDriftBlink(GuestAddress, void* row) {
  const BlinkWork* w = work_of<BlinkWork>(row);
  for (int32_t j = 0; j < 5; ++j) {
    const FclShopBgFadeSlot& s = w->slot[j];
    if (s.alpha == 0) continue;
    if (j == 3) {
      // A strip written into depth only, so the slot's sprite is cut off at the panel's edge.
      c().renderState(8, 1);
      c().renderState(6, 0);
      c().gsState(3, 0x3200D);
      c().rect(258.0f, 29.0f, 0.0f, 128.0f, 2.0f, 0, 1, 0);
      c().renderState(8, 0);
      c().renderState(6, 1);
      c().gsState(3, 0x7000D);
    }
    c().spriteKeep(static_cast<float>(s.x >> 4), static_cast<float>(s.y >> 4), 1.0f, s.alpha, kBlinkSprites[j], 0,
                   pack(), 0, 0, 0.0f, 1.07f, 1.07f);
  }
  c().gsState(2, 0x44);
  c().gsState(3, 0x717FB);
  return 0;
}
QZ_NATIVE(0x411EE0, fclShopBgDrawDriftBlink, "iip");

// ---- Drugstore row 0 ----
int32_t fclShopBgAdvanceDrugstoreKeys(GuestAddress, void* row, void* event) {
  // The count must be half the length of both tables and match the one given to draw_keys; a
  // larger one would read past the tables.
  return fclShopBgAdvanceKeyTables(row, event, kDrugIn, kDrugOut, 5);
}
QZ_NATIVE(0x4120A0, fclShopBgAdvanceDrugstoreKeys, "iipp");

int32_t fclShopBgDrawDrugstoreKeys(GuestAddress, void* row) {
  draw_keys(row, 5, kDrugSprites);
  return 0;
}
QZ_NATIVE(0x412580, fclShopBgDrawDrugstoreKeys, "iip");

// ---- Company row 2 ----
int32_t fclShopBgAdvanceCompanyKeys(GuestAddress, void* row, void* event) {
  return fclShopBgAdvanceKeyTables(row, event, kCompanyIn, kCompanyOut, 4);
}
QZ_NATIVE(0x412610, fclShopBgAdvanceCompanyKeys, "iipp");

int32_t fclShopBgDrawCompanyKeys(GuestAddress, void* row) {
  draw_keys(row, 4, kCompanySprites);
  return 0;
}
QZ_NATIVE(0x412AF0, fclShopBgDrawCompanyKeys, "iip");

// ---- Company rows 0 and 1 ----
int32_t fclShopBgAdvanceSpinSet(void*, void* row, void* event) {
  SpinWork* w = work_of<SpinWork>(row);
  if (event) {
    const int16_t kind = kind_of(event);
    // Any event restarts this row, unlike the keyed rows. Kind 4 gives mode 1, set 0 going out;
    // kind 5 mode 2, set 1 coming in; kind 10 mode 3, set 1 going out; the rest mode 0, set 0
    // coming in.
    w->mode = kind >= 4 && kind <= 10 ? kSpinModeOfKind[kind - 4] : 0;
    const SpinSet& set = kSpinSets[w->mode >> 1];
    std::memcpy(w->e, set.group[(w->mode & 1) * 2], sizeof(Key) * static_cast<size_t>(set.n));
    w->state = 0;
    w->counter = 0;
  }
  const SpinSet& set = kSpinSets[w->mode >> 1];
  const int32_t dir = w->mode & 1;
  const Key* end = set.group[dir * 2 + 1];
  if (w->state == 0) {
    // Passing false holds the start angle during the move; on the way in it would otherwise run
    // toward the end group's value, which is a speed.
    if (fclShopBgKeyStep(w->e, w->counter, set.group[dir * 2], end, set.n, false)) {
      w->state = 1;
      w->counter = 0;
      return dir == 1 ? 2 : 0;
    }
    return 0;
  }
  if (w->state == 1) {
    for (int32_t j = 0; j < set.n; ++j) {
      // After the way in, end holds the speeds: the first sprite of set 0 turns from 6.19592 to
      // about 6.20246 on the first settled call.
      w->e[j].value = qzpc_ee_add(w->e[j].value, end[j].value);
      if (w->e[j].value < 0.0f) w->e[j].value = qzpc_ee_add(w->e[j].value, kQuarterTurn);
    }
  }
  return 1;
}
QZ_NATIVE(0x412BC0, fclShopBgAdvanceSpinSet, "ippp");

int32_t fclShopBgDrawSpinSet(GuestAddress, void* row) {
  const SpinWork* w = work_of<SpinWork>(row);
  const int32_t s = w->mode >> 1;
  const float factor = data_float(kFclShopBgRotationFactor);
  for (int32_t j = 0; j < kSpinSets[s].n; ++j) {
    const SpinLayout& l = kSpinLayouts[s][j];
    const Key& e = w->e[j];
    // At rest the first sprite of set 0 goes to (620 - 95, 140 - 95) = (525, 45), with 95 >> 1 =
    // 47 passed twice ahead of the angle.
    c().spriteEx(static_cast<float>(e.x + l.dx - l.size), static_cast<float>(e.y + l.dy - l.size), 0.0f, e.alpha,
                 l.sprite, 0, pack(), l.size >> 1, l.size >> 1, e.value * factor, 1.0f, 1.0f);
  }
  return 0;
}
QZ_NATIVE(0x413010, fclShopBgDrawSpinSet, "iip");

// The console's copies of the weapon, drugstore and company row definitions hold the same bodies.
QZ_PATCH(0x6B0130, fclShopBgAdvanceFadeQuad, "iipp");
QZ_PATCH(0x6B0134, fclShopBgDrawFadeQuad, "iip");
QZ_PATCH(0x6B014C, fclShopBgAdvanceDriftBlink, "iipp");
QZ_PATCH(0x6B0150, fclShopBgDrawDriftBlink, "iip");
QZ_PATCH(0x6B06D0, fclShopBgAdvanceDrugstoreKeys, "iipp");
QZ_PATCH(0x6B06D4, fclShopBgDrawDrugstoreKeys, "iip");
// Rows 0 and 1 share both functions; the set each one shows follows from the mode in its own work
// area.
QZ_PATCH(0x6B0ED0, fclShopBgAdvanceSpinSet, "ippp");
QZ_PATCH(0x6B0EEC, fclShopBgAdvanceSpinSet, "ippp");
QZ_PATCH(0x6B0ED4, fclShopBgDrawSpinSet, "iip");
QZ_PATCH(0x6B0EF0, fclShopBgDrawSpinSet, "iip");
QZ_PATCH(0x6B0F08, fclShopBgAdvanceCompanyKeys, "iipp");
QZ_PATCH(0x6B0F0C, fclShopBgDrawCompanyKeys, "iip");
