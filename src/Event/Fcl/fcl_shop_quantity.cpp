// The quantity panel of the buy and sell nodes (how many of a counted item, then the total to
// confirm), the shop's changes to money, items and limited stock, and the small requests the
// trading nodes send to the money node, the subtitle node and their lists.
#include <cstring>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Event/Fcl/fcl_shop_money.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Event/Fcl/fcl_shop_trade_kit.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

constexpr const char* kMiscSource = "src/Event/Fcl/fclShopMisc";
constexpr int32_t kCueMove = 0, kCueDecide = 1, kCueBack = 2;
constexpr int32_t kMesBuy = 4, kMesSell = 6;
// Subtitle captions of the panel: buy and sell.
constexpr int32_t kCaptionBuy = 3, kCaptionSell = 4;
constexpr int32_t kSteps = 5;
constexpr uint16_t kPadCircle = 0x0020, kPadCross = 0x0040;
constexpr uint32_t kMoneyMax = 9999999;
constexpr int32_t kHero = 1;
constexpr int32_t kKindCounted = 4;

const FclShopCalls& s() { return fclShopCalls(); }
const FclShopListDrawCalls& d() { return fclShopListDrawCalls(); }

struct Sprites {
  int32_t panel, box, up, down;
};
Sprites sprites_of(int32_t type) {
  switch (type) {
    case kFclShopWeapon: return {53, 50, 51, 52};
    case kFclShopDrugstore: return {55, 52, 53, 54};
    case kFclShopCompany: return {32, 29, 30, 31};
    default: return {51, 48, 49, 50};  // types 1 and 4-8
  }
}

// Choice: the sell bit tells the modes apart (a sell panel of several clears the buy bit, of one not).
bool selling(const FclShopQuantity* p) { return (p->flags & kFclQuantitySell) != 0; }
int32_t caption(const FclShopQuantity* p) { return selling(p) ? kCaptionSell : kCaptionBuy; }
uint16_t pressed() {
  return *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) | *qz_guest_ptr<uint16_t>(kwln::kPads + 0x18);
}
void format(char (&text)[32], int32_t value) {
  qzpf_snprintf(text, sizeof text, qz_guest_ptr<const char>(kFclIntegerFormat), 0, value);
}

// The slide's x offset: cos(counter x k / 5) x -100, truncated.
int16_t slide_x(int32_t counter) {
  const float k = *qz_guest_ptr<const float>(kFclEaseAngle);
  const float angle = qzpc_ee_div(static_cast<float>(counter) * k, 5.0f);
  return static_cast<int16_t>(qzpc_ee_ftoi(func_0052e6d8(angle) * -100.0f));
}
int16_t fade_alpha(int32_t counter) {
  return static_cast<int16_t>(qzpc_ee_ftoi(qzpc_ee_sub(255.0f, qzpc_ee_div(static_cast<float>(counter * 255), 5.0f))));
}

// State 7: confirm, back out or step the quantity. The step's reader result: 0, 1 up, 2 down.
int32_t take_input(FclShopQuantity* p) {
  const uint16_t pad = pressed();
  if (pad & kPadCross) {
    fcl_trade::sound(kCueDecide);
    p->state = 8;
    char text[32];
    format(text, p->quantity * p->item.price);
    s().mes_set_string(0, text);
    fcl_trade::ask(selling(p) ? kMesSell : kMesBuy);
    return 0;
  }
  if (pad & kPadCircle) {
    fcl_trade::sound(kCueBack);
    p->state = 5;
    p->flags |= kFclQuantityBackedOut;
    return 0;
  }
  const int32_t step = selling(p) ? fclShopQuantityReadSellInput(p) : fclShopQuantityReadBuyInput(p);
  fclShopMoneyNodeSetPrice(p->quantity * p->item.price);
  if (step != 0) fcl_trade::sound(kCueMove);
  return step;
}

void glow(FclShopQuantity* p, int32_t step) {
  const auto rise = [](int16_t g) { return static_cast<int16_t>((g < 223 ? g : 223) + 32); };
  if ((p->flags & kFclQuantityAtMax) || step == 1) p->upGlow = 32;
  p->downGlow = step == 2 || (p->flags & kFclQuantityAtOne) ? 64 : rise(p->downGlow);
  p->upGlow = rise(p->upGlow);
}

template <class T>
T* work_of_node(GuestAddress node) {
  const GuestAddress w = node ? nmSeqNodeGetWork(node) : 0;
  return w ? qz_guest_ptr<T>(w) : nullptr;
}
FclShopMoneyWork* money_node() {
  const FclShopContext* shop = fclShopRecord();
  return shop ? work_of_node<FclShopMoneyWork>(shop->moneyNode) : nullptr;
}

}  // namespace

// ---- The quantity panel ----

uint32_t fclShopQuantityOpen(FclShopQuantity* p, int32_t sell) {
  if (!p) {
    Q_Assert(kMiscSource, 4090);
    return 0;  // Mend: a null panel is reported and left alone (it was written anyway).
  }
  p->quantity = 1;
  p->state = 1;
  p->alpha = p->upGlow = p->downGlow = 0;
  p->flags |= kFclQuantityOpen | (sell ? kFclQuantitySell : kFclQuantityBuy);
  if (!sell) {
    if (p->quantity >= fclShopQuantityBuyLimit(p)) p->flags |= kFclQuantityAtMax;
    else p->flags &= ~kFclQuantityAtMax;
  } else if (p->item.owned <= 1) {
    p->flags |= kFclQuantityAtMax;
  } else {
    p->flags &= ~(kFclQuantityAtMax | kFclQuantityBuy);
  }
  p->flags |= kFclQuantityAtOne;
  return p->flags;
}

int32_t fclShopQuantityPanelUpdate(FclShopQuantity* p) {
  if (!p || !(p->flags & kFclQuantityOpen)) return 0;
  int32_t step = 0;
  switch (p->state) {
    case 1: p->state = 3; break;
    case 3:
      p->counter = 0;
      p->alpha = 255;
      p->x = -500;
      p->y = 0;
      fclShopSubtitleRequest(2 * caption(p));
      [[fallthrough]];
    case 4:
      p->state = 4;
      ++p->counter;
      p->x = slide_x(p->counter);
      if (p->counter == kSteps) {
        p->alpha = 255;
        p->x = p->y = 0;
        p->state = 7;
      }
      break;
    case 7: step = take_input(p); break;
    case 8:
      if (!fcl_trade::message_closed()) break;
      p->flags |= s().mes_choice() == 0 ? kFclQuantityAccepted : kFclQuantityBackedOut;
      p->state = 5;
      break;
    case 5:
      p->counter = 0;
      fclShopSubtitleRequest(2 * caption(p) + 1);
      [[fallthrough]];
    case 6:
      p->state = 6;
      ++p->counter;
      p->alpha = fade_alpha(p->counter);
      if (p->counter == kSteps) p->state = 2;
      break;
    case 2: {
      const int32_t result = (p->flags & kFclQuantityAccepted) ? 1 : (p->flags & kFclQuantityBackedOut) ? 2 : 0;
      p->flags &= ~(kFclQuantityOpen | kFclQuantityAccepted | kFclQuantityBackedOut);
      fclShopMoneyNodeSetPrice(0);
      return result;
    }
    default: break;
  }
  glow(p, step);
  return 0;
}

int32_t fclShopQuantityPanelDraw(FclShopQuantity* p) {
  if (!p || !(p->flags & kFclQuantityOpen)) return 0;
  const int32_t x = p->x, y = p->y, a = p->alpha;
  const Sprites sp = sprites_of(fclShopOpenType());
  const GuestAddress pack = qz_guest_read32(kFclCurrentPackWord);
  const uint32_t colour = 0xFFFFFF00u | (static_cast<uint32_t>(a) & 0xFF);
  const GuestAddress glyph = qz_fn_h2g(reinterpret_cast<const void*>(fclDrawSpriteDrawNumberGlyph));
  constexpr int32_t kDigitStyle = 2;  // Choice: the 13-pixel digits of the shop's price column.
  // Choice: the price's "glyph entry 9" and the quantity's "2" are the drawer's layout flags
  // (9 right-aligned with group marks, 2 centred); styles stop at 4.
  char text[32];
  d().sprite(x, y, 0.0f, a, sp.panel, 0, pack);
  d().sprite(x + 42, y + 105, 0.0f, a, 0, 2 * static_cast<int32_t>(p->item.userClass & 0xFF) + 1, pack);
  if (const char* name = d().itemName(p->item.id, static_cast<int8_t>(p->item.rank)))
    d().text(static_cast<float>(x + 74), static_cast<float>(y + 115), 0.0f, colour, 6, 1, name, 0x10);
  format(text, p->item.price);
  d().number(static_cast<float>(x + 406), static_cast<float>(y + 117), 0.0f, colour, kDigitStyle, text, 9, 13, glyph, 0);
  d().sprite(x, y, 0.0f, a, sp.box, 0, pack);
  format(text, p->quantity);
  d().number(static_cast<float>(x + 448), static_cast<float>(y + 117), 0.0f, colour, kDigitStyle, text, 2, 13, glyph, 0);
  d().sprite(x, y - p->upGlow / 85, 0.0f, a * p->upGlow / 255, sp.up, 0, pack);
  d().sprite(x, y + p->downGlow / 85, 0.0f, a * p->downGlow / 255, sp.down, 0, pack);
  return 0;
}

void fclShopQuantitySetItem(FclShopQuantity* p, const FclShopItem* item) {
  if (p && item) p->item = *item;
}

// ---- Transactions ----

int32_t fclShopAddMoney(int32_t amount, int32_t count) {
  const uint32_t old = datGetMoney();
  const uint32_t change = static_cast<uint32_t>(amount) * static_cast<uint32_t>(count);
  const int32_t total = static_cast<int32_t>(old + change);
  uint32_t now = 0;
  if (total >= 0) {
    const uint32_t base = total >= 10000000 ? kMoneyMax : old;
    const int32_t sum = static_cast<int32_t>(base + change);
    now = sum > static_cast<int32_t>(kMoneyMax) ? kMoneyMax : static_cast<uint32_t>(sum);
  }
  datSetMoney(now);
  return static_cast<int32_t>(now - old);
}

int32_t fclShopAddItem(int32_t id, int32_t count) {
  int32_t kind = -1;
  datGetItemRecord(id, &kind);
  int32_t result = 0;
  if (kind >= 0 && kind < kKindCounted && count < 0) {
    // Mend: a negative count takes that many pieces the hero does not wear (the console rolled a
    // new piece whatever the sign, so a trade's requirement was doubled instead of taken); nothing
    // is taken, and the stock left alone, when fewer are held.
    result = fclShopTakeEquipment(id, -count);
    if (result < 0) return result;
  } else if (kind >= 0 && kind < kKindCounted) {
    DatEquipEntry record{};
    datCreateEquipmentRolled(id, &record);
    result = FUN_003f1690(&record);
  } else if (kind == kKindCounted) {
    datAddItemCount(kHero, id, count);
    result = static_cast<int16_t>(id);
  }
  FUN_0017d1a0(fclShopOpenType(), id, count);
  return result;
}

int32_t fclShopRemoveItem(FclShopItem* item, int32_t count) {
  if (!item) return 1;  // Mend: a null item takes nothing.
  int32_t kind = -1;
  datGetItemRecord(item->id, &kind);
  if (kind >= 0 && kind < kKindCounted) datSetEquipmentId(kHero, item->slot, 0);
  else if (kind == kKindCounted) datAddItemCount(kHero, item->id, -count);
  return 1;
}

int32_t fclShopRefreshRowStates(GuestAddress list) {
  for (GuestAddress n = list ? qz_guest_read32(list + kNmListHead) : 0; n; n = qz_guest_read32(n + kNmNodeNext))
    fclShopRefreshRowState(list, n);
  return 0;
}

// ---- Requests to the money and subtitle nodes and the lists ----

void fclShopMoneyNodeSetPrice(int32_t price) {
  if (FclShopMoneyWork* w = money_node()) w->price = price;
}

void fclShopMoneyNodeFade(int32_t request) {
  if (request < 0 || request > 3) return;
  if (FclShopMoneyWork* w = money_node()) w->flags |= 1 << request;
}

void fclShopSubtitleRequest(int32_t request) {
  if (request < 0 || request > 17) return;
  const FclShopContext* shop = fclShopRecord();
  if (FclShopSubtitleWork* w = shop ? work_of_node<FclShopSubtitleWork>(shop->subtitleNode) : nullptr)
    w->flags |= 1u << request;
}

void fclShopListSetInactive(GuestAddress list) {
  if (FclShopListWork* w = fclShopListWorkOf(list)) w->flags |= kFclListInactive;
}

void fclShopListSetActive(GuestAddress list) {
  if (FclShopListWork* w = fclShopListWorkOf(list)) w->flags &= ~kFclListInactive;
}
