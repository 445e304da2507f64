// The accessory background's rows: three discs that grow in and spin, two emblems that slide in
// and spin, and the shop's sign, whose eight pieces fly in and out.
#include <cstddef>
#include <cstring>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Event/Fcl/fcl_shop_bg_kit.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

using namespace fclbg;
using Key = FclShopBgKeyElement;


// ---- Disc ----
// A disc record: its work from x to the angle.
struct DiscRecord {
  Key e;  // x, y, alpha, delay (duration in end records), scale
  uint8_t copied[2];
  uint16_t angle;  // 65536 = one turn
};
// DiscWork embeds this record at offset 8: 8 bytes of flags and variant, these 16, then 4 for mode
// and counter make the 28 asserted below.
static_assert(sizeof(DiscRecord) == 16);
struct DiscWork {
  uint32_t flags;  // kDiscForward, kDiscVisible
  // Index into kDiscStart and kDiscEnd. Event kinds 5 to 7 set it, so it stays within 0 to 2.
  int32_t variant;
  DiscRecord r;
  // What counter counts depends on mode: the position within the turn while spinning, 0 to 599,
  // and the calls made so far while vanishing, 1 to 10.
  int16_t mode, counter;
};
static_assert(sizeof(DiscWork) == 28 && offsetof(DiscWork, r) == 8 && offsetof(DiscWork, mode) == 24);
constexpr uint32_t kDiscForward = 0x1, kDiscVisible = 0x2;
constexpr int16_t kDiscAppearing = 0, kDiscSpinning = 1, kDiscVanishing = 2;
constexpr int32_t kDiscTurnFrames = 600;
// Start records of variants 0 to 2, then their end records (the table's repeats left out).
constexpr DiscRecord kDiscStart[3] = {
    {{485, 430, 51, 0, 0.72f}, {32, 0}, 40959},
    {{215, 100, 127, 0, 0.768f}, {25, 0}, 8191},
    {{195, 50, 0, 0, 0.768f}, {25, 0}, 57343},
};
constexpr Key kDiscEnd[3] = {{485, 430, 127, 5, 1.2f}, {215, 100, 127, 6, 1.28f}, {195, 50, 127, 3, 1.28f}};

// ---- Emblem ----
struct EmblemWork {
  Key e;
  // spin is kept apart from counter because counter is reused for the appearing and fading stages.
  // It holds the angle in steps of 1/1200 turn and is what the draw function reads.
  int16_t mode, counter, variant, spin;
};
static_assert(sizeof(EmblemWork) == 20);
constexpr int16_t kEmblemAppearing = 0, kEmblemSpinning = 2, kEmblemFading = 3;
constexpr int16_t kEmblemTurnFrames = 1200;
// Variants 1 and 2 start at the position and scale where variant 0 ends, (283, 305) at 1.3888888,
// so an emblem that takes over begins exactly on top of the first.
constexpr Key kEmblemStart[3] = {
    {330, 220, 255, 7, 1.7857143f}, {283, 305, 255, 0, 1.3888888f}, {283, 305, 255, 1, 1.3888888f}};
constexpr Key kEmblemEnd[3] = {
    {283, 305, 255, 7, 1.3888888f}, {290, 135, 255, 7, 1.5079364f}, {340, 188, 255, 9, 1.3492063f}};
// The row whose spin an emblem taking over continues (accessory row 3).
constexpr int32_t kEmblemLeadRowId = 4;

// ---- Sign ----
struct SignWork {
  Key e[5];
  int16_t mode, counter;
};
static_assert(sizeof(SignWork) == 64);
constexpr int16_t kSignAppearing = 0, kSignStill = 1, kSignVanishing = 2;
// The first five keys are the start of elements 0 to 4, the last five their end.
// fclShopBgAdvanceSign relies on this split when it passes table and table + 5.
constexpr Key kSignAppear[10] = {
    {0, 0, 0, 10, 1.97f},    {52, 24, 0, 0, 1.8f},    {102, 87, 0, 2, 1.6f},  {156, 140, 0, 4, 1.5f},
    {0, 0, 0, 10, 1.0f},     {0, 0, 255, 10, 1.97f},  {0, 0, 255, 13, 1.0f},  {0, 0, 255, 11, 1.0f},
    {0, 0, 255, 9, 1.0f},    {0, 0, 255, 10, 1.0f},
};
constexpr Key kSignVanish[10] = {
    {0, 0, 255, 0, 1.97f},   {0, 0, 255, 0, 1.0f},    {0, 0, 255, 0, 1.0f},   {0, 0, 255, 0, 1.0f},
    {0, 0, 255, 0, 1.0f},    {0, 0, 0, 10, 1.97f},    {-64, 128, 0, 10, 1.0f}, {-64, 128, 0, 10, 1.0f},
    {-64, 128, 0, 10, 1.0f}, {0, 0, 0, 10, 1.0f},
};
// The element whose motion each of the sign's eight sprites follows.
constexpr int32_t kSignPieceElement[8] = {0, 2, 1, 3, 3, 2, 1, 4};

}  // namespace

// A call with an event only changes the state and returns 0; calls without one move the disc.
// Those return 0 while it appears or vanishes, 1 while it spins, and 2 on the call that ends the
// vanishing.
int32_t fclShopBgAdvanceDisc(void*, void* row, void* event) {
  DiscWork* w = work_of<DiscWork>(row);
  if (event) {
    const int16_t kind = kind_of(event);
    if (kind == 4) {
      w->flags |= kDiscForward;
      w->mode = kDiscVanishing;
      w->counter = 0;
    } else if (kind >= 5 && kind <= 7) {
      w->variant = kind - 5;
      // Loads position, alpha, scale and angle at once. Kind 6, for example, picks variant 1: the
      // disc starts at (215, 100) with scale 0.768 and grows to 1.28.
      w->r = kDiscStart[w->variant];
      // Both bits are cleared first, so the addition can only set kDiscForward. With kDiscVisible
      // off, fclShopBgDrawDisc draws nothing until the appearing branch turns it on.
      w->flags = (w->flags & ~(kDiscForward | kDiscVisible)) + kDiscForward;
      w->mode = kDiscAppearing;
      w->counter = 0;
    }
    return 0;
  }
  switch (w->mode) {
    case kDiscAppearing: {
      if (!fclShopBgKeyStep(&w->r.e, w->counter, &kDiscStart[w->variant].e, &kDiscEnd[w->variant], 1, true)) {
        if (w->counter >= w->r.e.t) w->flags |= kDiscVisible;  // moving
        return 0;
      }
      // The spin continues from the angle the disc appeared with.
      const int32_t phase = w->r.angle * kDiscTurnFrames / 65535;
      // Rounding down suits the increment that comes before the first spin step: angle 40959 gives
      // phase 374, the next call counts to 375, and 375 * 65535 / 600 is 40959 again, so the disc
      // does not jump.
      w->mode = kDiscSpinning;
      // Without kDiscForward the count is mirrored here and the angle is mirrored again in the
      // spinning branch, so the disc keeps its angle while turning the other way.
      w->counter = static_cast<int16_t>(w->flags & kDiscForward ? phase : kDiscTurnFrames - phase);
      return 0;
    }
    case kDiscSpinning: {
      // The wrap tests for equality, so the count must enter below 600. The three start angles
      // give phases 374, 74 and 524; an angle of 65535 would give 600 and step past the test.
      if (++w->counter == kDiscTurnFrames) w->counter = 0;
      const int32_t angle = w->counter * 65535 / kDiscTurnFrames;
      w->r.angle = static_cast<uint16_t>(w->flags & kDiscForward ? angle : 65535 - angle);
      return 1;
    }
    case kDiscVanishing:
      ++w->counter;
      // Each call removes counter tenths of what is left, not of the starting value, so the
      // shrinking speeds up and then levels out. On the tenth call the factor is 10/10, which
      // removes the rest.
      w->r.e.value = qzpc_ee_add(w->r.e.value, -qzpc_ee_div(w->r.e.value * static_cast<float>(w->counter), 10.0f));
      // Same compounding in integers: alpha 127 goes 115, 92, 65, 39, 20, 8, 3, 1, 1, 0. The angle
      // is left alone, so the disc stops turning while it vanishes.
      w->r.e.alpha = static_cast<int16_t>(w->r.e.alpha - w->r.e.alpha * w->counter / 10);
      if (w->counter >= 10) {
        w->flags &= ~kDiscVisible;
        w->counter = 0;
        return 2;
      }
      return 0;
    default:
      return 1;
  }
}
QZ_NATIVE(0x40FB90, fclShopBgAdvanceDisc, "ippp");

int32_t fclShopBgDrawDisc(GuestAddress, void* row) {
  const DiscWork* w = work_of<DiscWork>(row);
  if (!(w->flags & kDiscVisible)) return 0;
  const float s = w->r.e.value;
  const int32_t x = w->r.e.x, y = w->r.e.y;
  // Offsets from the centre to the outer corner of a quarter at the current scale. At scale 1.2
  // they are 302 and 279.
  const int32_t dw = static_cast<int32_t>(252.0f * s), dh = static_cast<int32_t>(233.0f * s);
  const float rotation =
      qzpc_ee_div(static_cast<float>(w->r.angle) * data_float(kFclShopBgTurn), 65535.0f) *
      data_float(kFclShopBgRotationFactor);
  // Four quarters that turn together about (x, y).
  const struct {
    // For each quarter x + px and y + py give the disc's centre, which keeps the four joined as
    // they turn. With centre (485, 430) and scale 1.2, sprite 86 sits at (183, 151) with pivot
    // (302, 279).
    int32_t sprite, x, y, px, py;
  } quarter[4] = {{86, x - dw, y - dh, dw, dh}, {87, x - dw, y, dw, 0}, {88, x, y - dh, 0, dh}, {89, x, y, 0, 0}};
  for (const auto& q : quarter)
    c().spriteEx(static_cast<float>(q.x), static_cast<float>(q.y), 0.0f, w->r.e.alpha, q.sprite, 0, pack(), q.px,
                 q.py, rotation, s, s);
  return 0;
}
// The signature string gives the return type, then one letter per parameter. The manager is
// declared here as a GuestAddress, hence "i", where the advance function takes a pointer, "p".
// String and declaration must change together.
QZ_NATIVE(0x4101B0, fclShopBgDrawDisc, "iip");

int32_t fclShopBgAdvanceEmblem(void* manager, void* row, void* event) {
  EmblemWork* w = work_of<EmblemWork>(row);
  if (event) {
    const int16_t kind = kind_of(event);
    if (kind == 1 || kind == 5 || kind == 6) {
      // Kinds 5 and 6 become variants 1 and 2; kind 1 is variant 0, which keeps the spin already
      // in its work.
      const int16_t variant = kind == 1 ? 0 : static_cast<int16_t>(kind - 4);
      w->e = kEmblemStart[variant];
      w->mode = kEmblemAppearing;
      w->counter = 0;
      w->variant = variant;
      if (kind != 1) {
        // Taking over from the first emblem: keep turning from where it was.
        const FclShopBgRow* lead = fclShopBgRowById(qz_h2g(manager), kEmblemLeadRowId);
        // The lead row's work is read as an EmblemWork, so the row with that id must be an emblem
        // row. If the row or its work is absent, this emblem keeps its own spin.
        if (lead && lead->work) w->spin = qz_guest_ptr<EmblemWork>(lead->work)->spin;
      }
    } else if (kind == 4) {
      w->mode = kEmblemFading;
      w->counter = 0;
    }
    return 0;
  }
  switch (w->mode) {
    case kEmblemAppearing:
      if (fclShopBgKeyStep(&w->e, w->counter, &kEmblemStart[w->variant], &kEmblemEnd[w->variant], 1, true)) {
        w->mode = kEmblemSpinning;
        // The spin did not change while the emblem moved, so counting on from it resumes the turn
        // without a jump.
        w->counter = w->spin;
      }
      return 0;
    case kEmblemSpinning:
      ++w->counter;
      w->spin = w->counter;
      // spin is stored before the wrap, so it reaches 1200, a full turn, and then goes to 1. The
      // >= also covers an emblem that resumes from 1200: it counts to 1201 and then wraps.
      if (w->counter >= kEmblemTurnFrames) w->counter = 0;
      return 1;
    case kEmblemFading:
      ++w->counter;
      // Computed from 255 each time, so this fade is linear, unlike the disc's: 230 after one
      // call, 128 after five, 0 after ten.
      w->e.alpha = static_cast<int16_t>(255 - w->counter * 255 / 10);
      if (w->counter >= 10) {
        w->counter = 0;
        return 2;
      }
      return 1;
    default:
      return 1;
  }
}
QZ_NATIVE(0x4105E0, fclShopBgAdvanceEmblem, "ippp");

int32_t fclShopBgDrawEmblem(GuestAddress, void* row) {
  const EmblemWork* w = work_of<EmblemWork>(row);
  const float s = w->e.value;
  const int32_t x0 = trunc16(qzpc_ee_add(static_cast<float>(w->e.x), -(252.0f * s)));
  const int32_t y0 = trunc16(qzpc_ee_add(static_cast<float>(w->e.y), -(252.0f * s)));
  const int32_t px = static_cast<int32_t>(251.0f * s), py = static_cast<int32_t>(249.0f * s);
  // The divisor has to match kEmblemTurnFrames, since spin counts steps of that turn.
  const float a = qzpc_ee_div(static_cast<float>(w->spin) * data_float(kFclShopBgTurn), 1200.0f);
  const float d = data_float(kFclShopBgRotationFactor);
  const float offsets[4] = {0.0f, data_float(kFclShopBgQuarter1), data_float(kFclShopBgQuarter2),
                            data_float(kFclShopBgQuarter3)};
  // Sprite 85 is one quarter of the emblem, drawn four times at the same place and pivot with only
  // the rotation changed. The spin is subtracted, so a growing spin lowers the rotation.
  for (const float o : offsets)
    c().spriteEx(static_cast<float>(x0), static_cast<float>(y0), 0.0f, w->e.alpha, 85, 0, pack(), px, py,
                 d * qzpc_ee_add(o, -a), s, s);
  return 0;
}
QZ_NATIVE(0x410A10, fclShopBgDrawEmblem, "iip");

int32_t fclShopBgAdvanceSign(void*, void* row, void* event) {
  SignWork* w = work_of<SignWork>(row);
  if (event) {
    const int16_t kind = kind_of(event);
    if (kind == 1 || kind == 4) {
      // The size is that of the five elements in the work, so only the start half of the ten keys
      // is copied.
      std::memcpy(w->e, kind == 1 ? kSignAppear : kSignVanish, sizeof w->e);
      w->mode = kind == 1 ? kSignAppearing : kSignVanishing;
      w->counter = 0;
    }
  }
  // An event call does not return early as it does for the disc and the emblem: it falls through
  // to here and takes the first step at once.
  if (w->mode != kSignAppearing && w->mode != kSignVanishing) return 1;
  const Key* table = w->mode == kSignAppearing ? kSignAppear : kSignVanish;
  if (fclShopBgKeyStep(w->e, w->counter, table, table + 5, 5, true)) {
    // Read before mode is overwritten, because both directions end in kSignStill and only a
    // finished vanishing returns 2.
    const bool vanished = w->mode == kSignVanishing;
    w->mode = kSignStill;
    w->counter = 0;
    return vanished ? 2 : 0;
  }
  return 0;
}
QZ_NATIVE(0x40F5D0, fclShopBgAdvanceSign, "ippp");

int32_t fclShopBgDrawSign(void*, void* row) {
  const SignWork* w = work_of<SignWork>(row);
  for (int32_t i = 0; i < 8; ++i) {
    // Pieces 1 and 5, 2 and 6, and 3 and 4 share an element and so move as pairs; pieces 0 and 7
    // have their own.
    const Key& e = w->e[kSignPieceElement[i]];
    c().spriteEx(static_cast<float>(e.x + 16), static_cast<float>(e.y + 13), 0.0f, e.alpha, 90 + i, 0, pack(), 0, 0,
                 0.0f, e.value, e.value);
  }
  return 0;
}
QZ_NATIVE(0x40FAB0, fclShopBgDrawSign, "ipp");

// The console's copy of the accessory row definitions holds the same bodies.
QZ_PATCH(0x6AFC90, fclShopBgAdvanceDisc, "ippp");
QZ_PATCH(0x6AFC94, fclShopBgDrawDisc, "iip");
// Rows lie 0x1C bytes apart, with the draw entry 4 bytes after the advance entry: three disc rows,
// two emblem rows, then the sign.
QZ_PATCH(0x6AFCAC, fclShopBgAdvanceDisc, "ippp");
QZ_PATCH(0x6AFCB0, fclShopBgDrawDisc, "iip");
QZ_PATCH(0x6AFCC8, fclShopBgAdvanceDisc, "ippp");
QZ_PATCH(0x6AFCCC, fclShopBgDrawDisc, "iip");
QZ_PATCH(0x6AFCE4, fclShopBgAdvanceEmblem, "ippp");
QZ_PATCH(0x6AFCE8, fclShopBgDrawEmblem, "iip");
QZ_PATCH(0x6AFD00, fclShopBgAdvanceEmblem, "ippp");
QZ_PATCH(0x6AFD04, fclShopBgDrawEmblem, "iip");
QZ_PATCH(0x6AFD1C, fclShopBgAdvanceSign, "ippp");
QZ_PATCH(0x6AFD20, fclShopBgDrawSign, "ipp");
