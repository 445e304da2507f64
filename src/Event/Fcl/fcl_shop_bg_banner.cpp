// The sale banner of the weapon, accessory and drugstore backgrounds: two copies of the banner
// scroll leftward, fade in, fade out past the left side, wait and start again, while the shop
// offers a sale.
#include <cstddef>
#include <cstring>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "platform/runtime/bindings.h"

namespace {

struct BannerElement {
  uint32_t flags;  // kFading*, kWaiting, kStop
  int16_t x, y, startX;
  uint8_t unused[2];
  int16_t alpha, topAlpha, tick, fade;
};
static_assert(sizeof(BannerElement) == 20);
struct BannerWork {
  BannerElement e[2];
  int32_t done;
};
static_assert(sizeof(BannerWork) == 44 && offsetof(BannerWork, done) == 40);
constexpr uint32_t kFadingIn = 0x1, kFadingOut = 0x2, kWaiting = 0x4, kStop = 0x8;

struct BannerType {
  int16_t y, topAlpha, wait;
  int32_t sprite;
};
constexpr BannerType kTypes[3] = {{351, 153, 84, 101}, {325, 128, 126, 98}, {325, 128, 126, 86}};
constexpr int16_t kFadeFrames = 10, kRestartX = 640, kFadeOutX = 100, kSecondDelay = 48;

// The banner row of the manager's shop type, or null when the shop offers no sale.
const BannerType* banner_type(const void* manager) {
  const FclShopContext* shop = fclShopRecord();
  if (!shop || !(shop->flags & kFclShopSaleOffered)) return nullptr;
  const int32_t type = static_cast<const FclShopBgManager*>(manager)->owner;
  // Mend: a shop type without a banner row ends the row (the tables cover types 0-2 only).
  return type >= 0 && type < 3 ? &kTypes[type] : nullptr;
}
BannerWork* work_of(void* row) { return qz_guest_ptr<BannerWork>(static_cast<FclShopBgRow*>(row)->work); }

void start(BannerElement& e, const BannerType& t, int16_t x) {
  e.x = e.startX = x;
  e.y = t.y;
  e.topAlpha = t.topAlpha;
}

// One frame of an element; true when it is waiting with its stop requested.
bool step(BannerElement& e, const BannerType& t) {
  if (e.flags & kWaiting) {
    if (e.flags & kStop) return true;
    if (--e.tick <= 0) {
      e.tick = 0;
      e.flags = (e.flags & ~(kFadingIn | kWaiting | kStop)) + kFadingIn;
      e.x = e.startX = kRestartX;
    }
    return false;
  }
  ++e.tick;
  if (!(e.flags & kFadingOut) && e.x <= kFadeOutX) e.flags |= kFadingOut;
  e.x = static_cast<int16_t>(e.startX - 5 * e.tick / 2);
  if (e.flags & kFadingIn) {
    ++e.fade;
    e.alpha = static_cast<int16_t>(e.topAlpha * e.fade / kFadeFrames);
    if (e.fade == kFadeFrames) {
      e.flags &= ~kFadingIn;
      e.alpha = e.topAlpha;
      e.fade = 0;
    }
  } else if (e.flags & kFadingOut) {
    ++e.fade;
    e.alpha = static_cast<int16_t>(e.topAlpha - e.topAlpha * e.fade / kFadeFrames);
    if (e.fade == kFadeFrames) {
      e.flags = (e.flags & ~(kFadingIn | kFadingOut | kWaiting)) | kWaiting;
      e.alpha = 0;
      e.fade = 0;
      e.tick = t.wait;
    }
  }
  return false;
}

}  // namespace

int32_t fclShopBgAdvanceSaleBanner(void* manager, void* row, void* event) {
  const BannerType* t = banner_type(manager);
  if (!t) return 2;
  BannerWork* w = work_of(row);
  if (event) {
    const int16_t kind = static_cast<const FclShopBgEvent*>(event)->kind;
    if (kind == 1) {
      std::memset(w->e, 0, sizeof w->e);
      start(w->e[0], *t, 320);
      w->e[0].flags = kFadingIn;
      start(w->e[1], *t, kRestartX);
      w->e[1].tick = kSecondDelay;
      w->e[1].flags = kWaiting;
      w->done = 0;
    } else if (kind == 4) {
      for (BannerElement& e : w->e) e.flags |= kFadingOut | kStop;
    }
  }
  if (w->done) return 1;
  int32_t stopped = 0;
  for (BannerElement& e : w->e) stopped += step(e, *t) ? 1 : 0;
  if (stopped == 2) {
    w->done = 1;
    return 2;
  }
  return 1;
}
QZ_NATIVE(0x40F030, fclShopBgAdvanceSaleBanner, "ippp");

int32_t fclShopBgDrawSaleBanner(void* manager, void* row) {
  const BannerType* t = banner_type(manager);
  if (!t) return 0;
  const GuestAddress pack = qz_guest_read32(kFclCurrentPackWord);
  const bool drugstore = static_cast<const FclShopBgManager*>(manager)->owner == kFclShopDrugstore;
  for (const BannerElement& e : work_of(row)->e) {
    const int32_t last = drugstore ? 89 : t->sprite;
    for (int32_t s = t->sprite; s <= last; ++s) fclShopListDrawCalls().sprite(e.x, e.y, 0.0f, e.alpha, s, 0, pack);
  }
  return 0;
}
QZ_NATIVE(0x40F430, fclShopBgDrawSaleBanner, "ipp");

// The console's copies of the accessory, weapon and drugstore row definitions hold the same bodies.
QZ_PATCH(0x6AFD70, fclShopBgAdvanceSaleBanner, "ippp");
QZ_PATCH(0x6AFD74, fclShopBgDrawSaleBanner, "ipp");
QZ_PATCH(0x6B01A0, fclShopBgAdvanceSaleBanner, "ippp");
QZ_PATCH(0x6B01A4, fclShopBgDrawSaleBanner, "ipp");
QZ_PATCH(0x6B0724, fclShopBgAdvanceSaleBanner, "ippp");
QZ_PATCH(0x6B0728, fclShopBgDrawSaleBanner, "ipp");
