// The antique background's rows: the sprite that swings in about its pivot, and the two sprite
// pairs that turn on circles about their rest positions while a third grows in.
#include <cstddef>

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


// ---- Row 8: the swing ----
struct SwingWork {
  int16_t mode, step;  // mode: 0 swinging in, 1 settled, 2 swinging out
  // In radians, 0 at rest; fclShopBgDrawSwing multiplies it by the rotation factor.
  float angle;
  int16_t alpha;
};
static_assert(sizeof(SwingWork) == 12 && offsetof(SwingWork, alpha) == 8);
constexpr int16_t kSwingIn = 0, kSwingSettled = 1, kSwingOut = 2;
constexpr float kEighthTurn = 0.7853982f;

// Places the sprite for the current step, 1 to 8. The angle closes from -kEighthTurn to 0 while
// alpha rises to 255: step 4 gives about -0.39 and 127. The caller must set step first.
int32_t swing_in(SwingWork* w) {
  w->angle = qzpc_ee_add(-kEighthTurn, qzpc_ee_div(kEighthTurn * static_cast<float>(w->step), 8.0f));
  w->alpha = trunc16(qzpc_ee_div(static_cast<float>(w->step * 255), 8.0f));
  if (w->step >= 8) {
    w->mode = kSwingSettled;
    w->step = 0;
  }
  return 0;
}
// Takes six steps where swing_in takes eight, with alpha falling from 255 to 0. The sixth returns
// 2 and settles the row, so later calls return 1.
int32_t swing_out(SwingWork* w) {
  w->angle = qzpc_ee_add(-kEighthTurn, qzpc_ee_div(kEighthTurn * static_cast<float>(w->step), 6.0f));
  w->alpha = trunc16(qzpc_ee_add(255.0f, qzpc_ee_div(static_cast<float>(-255 * w->step), 6.0f)));
  if (w->step >= 6) {
    w->mode = kSwingSettled;
    w->step = 0;
    return 2;
  }
  return 0;
}

// ---- Row 9: the orbits ----
constexpr Key kOrbitIn[6] = {
    {50, 45, 0, 7, 45.0f},    {-50, -45, 0, 7, 45.0f},  {0, 0, 0, 1, 1.0f},
    {50, 45, 255, 8, 0.0f},   {-50, -45, 255, 8, 0.0f}, {0, 0, 255, 8, 1.0f},
};
// Positions are 0 throughout, which makes the circle's radius 0: the sprites fade at their rest
// positions over five frames without turning.
constexpr Key kOrbitOut[6] = {
    {0, 0, 255, 0, 1.0f}, {0, 0, 255, 0, 1.0f}, {0, 0, 255, 0, 1.0f},
    {0, 0, 0, 5, 1.0f},   {0, 0, 0, 5, 1.0f},   {0, 0, 0, 5, 1.0f},
};
constexpr float kDegree = 0.017453292f;
constexpr int32_t kOrbitSprites[2][2] = {{244, 241}, {246, 243}};
constexpr int32_t kGrowSprites[2] = {245, 242};

}  // namespace

int32_t fclShopBgAdvanceSwing(GuestAddress, void* row, void* event) {
  SwingWork* w = work_of<SwingWork>(row);
  if (event) {
    const int16_t kind = static_cast<const FclShopBgEvent*>(event)->kind;
    if (kind == 5 || kind == 10) {
      w->mode = kind == 5 ? kSwingIn : kSwingOut;
      // The event call itself performs step 1, so a swing in is complete on the eighth call
      // counting this one. Other event kinds fall through and just advance the current swing.
      w->step = 1;
      return kind == 5 ? swing_in(w) : swing_out(w);
    }
  }
  if (w->mode == kSwingOut) {
    ++w->step;
    return swing_out(w);
  }
  if (w->mode != kSwingIn) return 1;
  ++w->step;
  return swing_in(w);
}
QZ_NATIVE(0x4138E0, fclShopBgAdvanceSwing, "iipp");

int32_t fclShopBgDrawSwing(GuestAddress, void* row) {
  const SwingWork* w = work_of<SwingWork>(row);
  c().spriteEx(0.0f, 0.0f, 0.0f, w->alpha, 104, 0, pack(), 116, 125,
               w->angle * qzpc_ee_float(qz_guest_read32(kFclShopBgRotationFactor)), 1.0f, 1.0f);
  return 0;
}
QZ_NATIVE(0x413B10, fclShopBgDrawSwing, "iip");

int32_t fclShopBgAdvanceAntiqueKeys(GuestAddress, void* row, void* event) {
  // The 3 is the number of elements, so each table holds three start keys followed by three end
  // keys. Which event kinds choose in or out is decided in the shared function.
  return fclShopBgAdvanceKeyTables(row, event, kOrbitIn, kOrbitOut, 3);
}
QZ_NATIVE(0x4131A0, fclShopBgAdvanceAntiqueKeys, "iipp");

int32_t fclShopBgDrawAntiqueOrbit(GuestAddress, void* row) {
  const Key* e = work_of<Key>(row);
  for (int32_t j = 0; j < 2; ++j) {
    // The sprite turns on a circle about its rest position plus (x, y).
    const float a = e[j].value * kDegree;
    const float x = static_cast<float>(e[j].x), y = static_cast<float>(e[j].y);
    const float sx = func_0052e878(a), cx = func_0052e6d8(a);
    // With sx and cx as sine and cosine, this is (x, y) minus (x, y) turned by a. At angle 0 the
    // two cancel and the sprite is at rest. Element 0 starts with (50, 45) at 45 degrees, about
    // (-17, 48) from rest.
    const float X = qzpc_ee_add(x, -qzpc_ee_add(x * cx, y * sx));
    const float Y = qzpc_ee_add(y, -qzpc_ee_add(static_cast<float>(-e[j].x) * sx, y * cx));
    for (const int32_t sprite : kOrbitSprites[j]) c().sprite(trunc16(X), trunc16(Y), 0.0f, e[j].alpha, sprite, 0, pack());
  }
  // For this third element value is a scale, not degrees as for the first two. Both tables hold it
  // at 1.0.
  for (const int32_t sprite : kGrowSprites)
    c().spriteEx(e[2].x, e[2].y, 0.0f, e[2].alpha, sprite, 0, pack(), 0, 0, 0.0f, e[2].value, e[2].value);
  return 0;
}
QZ_NATIVE(0x413680, fclShopBgDrawAntiqueOrbit, "iip");

// The console's copy of the antique row definitions holds the same bodies.
QZ_PATCH(0x6B1990, fclShopBgAdvanceSwing, "iipp");
// As in the accessory table, the draw entry follows the advance entry by 4 bytes, and the next row
// starts 0x1C bytes later.
QZ_PATCH(0x6B1994, fclShopBgDrawSwing, "iip");
QZ_PATCH(0x6B19AC, fclShopBgAdvanceAntiqueKeys, "iipp");
QZ_PATCH(0x6B19B0, fclShopBgDrawAntiqueOrbit, "iip");
