// The shop sequence's small rules: delivery due, the counter's chatter message, the shop's
// social-link points and its waiting rank-up.
#include "Event/Fcl/fcl_shop_helpers.h"

#include <cstring>

#include "Calendar/calendar.h"
#include "Event/Fcl/fcl_shop.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"

// Answers small questions from the open shop's record, the game data and the calendar. Points are
// awarded by fclShopAddLinkPoints, which gets them from fclShopLinkPointsOf; for the weapon shop
// that reads them off the item. A link of -1 means none.
int32_t fclShopOpenType() {
  const FclShopContext* shop = fclShopRecord();
  return shop ? shop->type : -1;
}

int32_t fclShopItemLinkValue(int32_t item) {
  static constexpr uint32_t kOffset[5] = {36, 28, 28, 32, 24};
  int32_t category = -1;
  void* record = datGetItemRecord(item, &category);
  if (!record || category < 0 || category > 4) return 0;
  int32_t value = 0;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + kOffset[category], sizeof value);
  return value;
}

int32_t fclShopLinkPointsOf(int32_t type, int32_t value, int32_t* link) {
  *link = fclShopSocialLink(type);
  switch (type) {
    case kFclShopElevatorGirl:
    // The value itself is the points, cut to signed 16 bits: 65535 counts as -1.
    case kFclShopAntique: return static_cast<int16_t>(value);
    case kFclShopWeapon: return fclShopItemLinkValue(value);
    default: *link = -1; return 0;
  }
}

int32_t fclShopCheckDelivery(uint8_t* copy) {
  uint8_t scratch[28];
  uint8_t* entry = copy ? copy : scratch;
  datGetShopDelivery(entry);
  if (!(entry[0] & 1)) return 0;
  const auto month = static_cast<int8_t>(entry[2]);
  const auto day = static_cast<int8_t>(entry[3]);
  // -1 tells a recorded delivery outside its 365-day range from none at all (0).
  return clndIsDateInRangeFromStart(month, day, 365) ? 1 : -1;
}

int32_t fclShopGetChatterMessage() {
  uint32_t a = datGetPairCounterSeq();
  GuestAddress e = kFclShopChatterTable;
  // Spans act as weights: with spans 3 and 5, a counter of 3 stays on the first entry and 4 moves
  // to the second. No end test, so the spans must cover the counter.
  while (a > qz_guest_read32(e + 4)) {
    a -= qz_guest_read32(e + 4);
    e += 8;
  }
  return static_cast<int32_t>(qz_guest_read32(e));
}

int32_t fclShopHasLinkRankUp(int32_t type) {
  const int32_t link = fclShopSocialLink(type);
  if (link < 0) return 0;
  return datGetSocialLinkLevel(link) > 0 && FUN_00172660(link) ? 1 : 0;
}

int32_t fclShopAddLinkPoints(int32_t type, int32_t value) {
  int32_t link = -1;
  const int32_t points = fclShopLinkPointsOf(type, value, &link);
  // A link still at level 0 gains nothing.
  if (link < 0 || datGetSocialLinkLevel(link) == 0) return 0;
  datAddSocialLinkExp(link, points);
  return points;
}
