// The shop item lists' shared parts: the panel animation while a list opens and closes, the
// quantity panel's pad readers, the rows of the hero's equipment bag, the sell order, the ids the
// sell list hides, the party list and the member equipment lists.
#include "Event/Fcl/fcl_shop_list.h"

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr const char* kMiscSource = "src/Event/Fcl/fclShopMisc";
constexpr int32_t kHero = 1, kBagEntries = 300;
// The four float constants of the scroll bar's growth.
constexpr GuestAddress kBarConstants = 0x7CAF20;

GuestAddress record_of(GuestAddress list) { return qz_guest_read32(list + kNmListExtra); }
int16_t counter_of(GuestAddress list) { return *qz_guest_ptr<int16_t>(record_of(list) + kNmCmdFadeCounter); }
float bar_constant(int32_t k) { return qz_guest_ptr<const float>(kBarConstants)[k]; }

// Console arithmetic: a / b and a + b on floats, truncated where an integer field takes them.
float fdiv(float a, float b) { return qzpc_ee_div(a, b); }
float fadd(float a, float b) { return qzpc_ee_add(a, b); }
int16_t trunc16(float f) { return static_cast<int16_t>(static_cast<int32_t>(f)); }
float fl(int32_t v) { return static_cast<float>(v); }

void closing(FclShopListWork* w, int32_t n) {
  if (n >= 11) {
    w->panelX = -160;
    w->panelAlpha = 0;
    return;
  }
  w->panelX = trunc16(fdiv(fl(-(160 * n)), 10.0f));
  w->panelAlpha = n <= 5 ? trunc16(fadd(255.0f, -fdiv(fl(255 * n), 5.0f))) : 0;
}

void opening_panel(FclShopListWork* w, int32_t n) {
  w->panelX = w->panelY = 0;
  w->panelAlpha = n <= 5 ? trunc16(fdiv(fl(255 * n), 5.0f)) : 255;
}

// The header of the Weapon and Antique lists: hidden for five frames, then slides in.
void header_late(FclShopListWork* w, int32_t n) {
  if (n <= 5) {
    w->headerX = -200;
    w->headerAlpha = 0;
  } else if (n <= 10) {
    w->headerX = trunc16(fadd(fdiv(fl(140 * n - 840), 4.0f), -140.0f));
    w->headerY = 0;
    w->headerAlpha = 255;
  }
}

// The header of the Accessory, Drugstore and Company lists: slides in over the first four frames.
void header_early(FclShopListWork* w, int32_t n) {
  if (n > 4) return;
  w->headerX = trunc16(fadd(fdiv(fl(160 * n), 4.0f), -160.0f));
  w->headerY = 0;
  w->headerAlpha = 255;
}

void bar_regular(FclShopListWork* w, int32_t n) {
  if (n <= 7) {
    w->barAlpha = 0;
    return;
  }
  if (n <= 13) {
    w->barAlpha = 255;
    w->barScale = fadd(fdiv(fl(n - 8) * bar_constant(0), 5.0f), bar_constant(1));
  }
  if (n >= 13 && n <= 17) {
    const int32_t m = n - 13;
    w->barY = trunc16(fadd(3.0f, -fdiv(fl(3 * m), 4.0f)));
    w->barScale = fadd(fdiv(fl(m) * bar_constant(2), 4.0f), bar_constant(3));
  }
}

void bar_antique(FclShopListWork* w, int32_t n) {
  if (n <= 0) {
    w->barAlpha = 0;
    return;
  }
  if (n <= 6) {
    w->barAlpha = 255;
    w->barScale = fadd(fdiv(fl(n - 1) * bar_constant(0), 5.0f), bar_constant(1));
  }
  if (n >= 6 && n <= 8) {
    const int32_t m = n - 5;
    w->barY = trunc16(fadd(3.0f, -fdiv(fl(3 * m), 3.0f)));
    w->barScale = fadd(fdiv(fl(m) * bar_constant(2), 3.0f), bar_constant(3));
  }
}

void animate(void* list, bool lateHeader, bool antiqueBar) {
  const GuestAddress l = qz_h2g(list);
  FclShopListWork* w = fclShopListWorkOf(l);
  if (!w) return;
  const int32_t n = counter_of(l);
  switch (nmCmdListGetDisplayState(l)) {
    case kFclListClosing: closing(w, n); break;
    case kFclListOpening:
      opening_panel(w, n);
      if (lateHeader) header_late(w, n);
      else header_early(w, n);
      if (antiqueBar) bar_antique(w, n);
      else bar_regular(w, n);
      break;
    default: break;
  }
}

// The step of a quantity press: +1/-1 for up and down, +10/-10 for right and left.
struct Step {
  int32_t delta, result;
};
Step quantity_step() {
  const uint16_t repeat = *qz_guest_ptr<uint16_t>(kwln::kPads + 0x12);
  const uint16_t stick = *qz_guest_ptr<uint16_t>(kwln::kPads + 0x1A);
  const uint16_t both = repeat | stick;
  if (both & 0x1000) return {1, 1};
  if (both & 0x4000) return {-1, 2};
  if (both & 0x2000) return {10, 1};
  if (both & 0x8000) return {-10, 2};
  return {0, 0};
}

void set_flag(FclShopQuantity* p, uint32_t bit, bool on) { p->flags = on ? p->flags | bit : p->flags & ~bit; }

// The item ids the sell list leaves out: {first, last}, last 0 for a single id.
constexpr uint16_t kHiddenIdRanges[16][2] = {{4096, 4107}, {4069, 4075}, {4018, 0}, {4069, 0}, {4070, 0}, {4071, 0},
                                             {4072, 0},    {4073, 0},    {4074, 0}, {4075, 0}, {4163, 0}, {4164, 0},
                                             {4165, 0},    {4166, 0},    {4167, 0}, {4040, 0}};

// Party-member join flags by member number.
constexpr int32_t kJoinFlags[11] = {0, 0, 336, 337, 338, 339, 0, 341, 342, 343, 344};
constexpr int32_t kMember4Flag = 82, kMember9Flag = 168;

// The member equipment lists' panel and row callbacks: {panel, row} pairs of the executable's data.
constexpr GuestAddress kEquipListPanelSlots = 0x7CD970, kEquipListRowSlots = 0x7CD978;

int32_t sort_key(const FclShopListRow* r) {
  switch (fclShopClassSlot(r->item.userClass)) {
    case 0: return r->item.stats[kFclItemAttack];
    case 1: return r->item.stats[kFclItemDefense];
    case 2: return r->item.stats[kFclItemEvasion];
    case 4: return 9999999 - r->item.price;
    default: return 0;
  }
}

void add_member(GuestAddress list, int32_t layout, int32_t member) {
  const GuestAddress node = nmListAppendNewNode(list, member, sizeof(FclShopPartyMember));
  if (!node) return;
  qz_guest_write32(node + kNmNodeKey, static_cast<uint32_t>(member));
  const GuestAddress payload = qz_guest_read32(node + kNmNodeData);
  auto* m = qz_guest_ptr<FclShopPartyMember>(payload);
  m->member = member;
  m->equipList = fclShopCreateEquipList(layout, member);
  m->panels = fclPanelStreamCreate(payload);
}

}  // namespace

FclShopListWork* fclShopListWorkOf(GuestAddress list) {
  const GuestAddress user = nmCmdListUserArea(list);
  return user ? qz_guest_ptr<FclShopListWork>(user) : nullptr;
}

// ---- Open and close animation ----

void fclShopListUpdateWeapon(void* list) { animate(list, true, false); }
void fclShopListUpdateAccessory(void* list) { animate(list, false, false); }
void fclShopListUpdateDrugstore(void* list) { animate(list, false, false); }
void fclShopListUpdateCompany(void* list) { animate(list, false, false); }
void fclShopListUpdateAntique(void* list) { animate(list, true, true); }

// ---- Quantities ----

int32_t fclShopQuantityBuyLimit(const FclShopQuantity* p) {
  const uint32_t money = datGetMoney();
  const int32_t price = p->item.price;
  const int32_t affordable = price == 0 ? 99 : static_cast<int32_t>(money / static_cast<uint32_t>(price));
  const int32_t owned = p->item.owned;
  const int32_t m = affordable + owned < 100 ? affordable : 99 - owned;
  const int32_t stock = FUN_0017d250(fclShopGetMode(), p->item.id);
  return stock != -1 && stock < m ? stock : m;
}

int32_t fclShopQuantityReadBuyInput(FclShopQuantity* p) {
  const Step step = quantity_step();
  if (step.result == 0) return 0;
  int32_t b = p->quantity + step.delta;
  b = b < 1 ? 1 : b > 99 ? 99 : b;
  const int32_t limit = fclShopQuantityBuyLimit(p);
  const int32_t now = b < limit ? b : limit;
  set_flag(p, kFclQuantityAtMax, b >= limit);
  set_flag(p, kFclQuantityAtOne, now == 1);
  if (now == p->quantity) return 0;
  p->quantity = now;
  return step.result;
}

int32_t fclShopQuantityReadSellInput(FclShopQuantity* p) {
  const Step step = quantity_step();
  if (step.result == 0) return 0;
  const int32_t owned = p->item.owned;
  const int32_t n = p->quantity + step.delta;
  const int32_t now = n > owned ? owned : n < 1 ? 1 : n;
  set_flag(p, kFclQuantityAtMax, now >= owned);
  set_flag(p, kFclQuantityAtOne, now == 1);
  if (now == p->quantity) return 0;
  p->quantity = now;
  return step.result;
}

// ---- Rows of the equipment bag and the sell order ----

int32_t fclShopAddOwnedEquipRows(GuestAddress list, uint32_t mask) {
  for (int32_t entry = 0; entry < kBagEntries; ++entry) {
    if (!(datGetEquipmentType(kHero, entry) & mask)) continue;
    FclShopItem item;
    if (!fclShopMakeItemFromEquipSlot(kHero, &item, entry)) continue;
    const int32_t number = *qz_guest_ptr<uint16_t>(list + kNmListCount) + 1;
    const GuestAddress node = nmCmdListAddItem(list, number, sizeof(FclShopListRow), 0);
    if (!node) continue;
    FclShopListRow* r = fclShopListRowOf(node);
    r->flags = 0;
    r->item = item;
    if ((item.userClass & kFclClassEquipment) &&
        datGetEquipmentIdx(kHero, fclShopClassSlot(item.userClass)) == entry)
      r->flags |= kFclShopRowEquipped | kFclShopRowUnbuyable;
    const int32_t sale = r->item.price >> 2;
    r->item.price = sale < 2 ? 1 : sale;
  }
  return 0;
}

int32_t FUN_003f9cb0(const GuestAddress* a, const GuestAddress* b) {
  const FclShopListRow* ra = fclShopListRowOf(*a);
  const FclShopListRow* rb = fclShopListRowOf(*b);
  const bool ea = ra->flags & kFclShopRowEquipped, eb = rb->flags & kFclShopRowEquipped;
  if (ea != eb) return ea ? 1 : -1;
  const int32_t ua = static_cast<int32_t>(ra->item.userClass & 0xFF), ub = static_cast<int32_t>(rb->item.userClass & 0xFF);
  if (ua != ub) return ua < ub ? -1 : 1;
  const int32_t ka = sort_key(ra), kb = sort_key(rb);
  if (ka != kb) return ka > kb ? -1 : 1;
  if (ra->item.id != rb->item.id) return ra->item.id > rb->item.id ? -1 : 1;
  return 0;
}

int32_t FUN_003f98f0(int32_t id) {
  for (const auto& pair : kHiddenIdRanges) {
    const uint16_t first = pair[0], last = pair[1];
    if (first == 0 && last != 0) Q_Assert(kMiscSource, 3602);
    const uint16_t v = static_cast<uint16_t>(id);
    if (last == 0 ? v == first : (v >= first && v <= last)) return 0;
  }
  return 1;
}

// ---- Party list and member equipment lists ----

// The party view's record is the member list's user area, whose first word is the list itself.
int32_t FUN_003fd570(int32_t layout, GuestAddress record) {
  const GuestAddress list = qz_guest_read32(record);
  add_member(list, layout, kHero);
  for (int32_t member = 0; member <= 10; ++member) {
    if ((0x43 >> member) & 1) continue;
    if (!datGetFlag(kJoinFlags[member])) continue;
    if (member == 4 && !datGetFlag(kMember4Flag)) continue;
    if (member == 9 && datGetFlag(kMember9Flag)) continue;
    add_member(list, layout, member);
  }
  return 0;
}

GuestAddress fclShopCreateEquipList(int32_t layout, int32_t member) {
  if (layout > 1) Q_Assert(kMiscSource, 4017);  // the report's line number is our own choice
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclShopListWork), 5, 36);
  if (!list) return 0;
  fclShopListWorkOf(list)->type = static_cast<int16_t>(layout);
  for (int32_t slot = 0; slot < 4; ++slot) {
    const int32_t number = *qz_guest_ptr<uint16_t>(list + kNmListCount) + 1;
    const GuestAddress node = nmCmdListAddItem(list, number, sizeof(FclShopListRow), 0);
    if (!node) continue;
    FclShopListRow* r = fclShopListRowOf(node);
    r->flags = 0;
    fclShopMakeItemFromEquipSlot(kHero, &r->item, datGetEquipmentIdx(member, slot));
  }
  // Mend: a layout beyond the table's two pairs takes layout 1's callbacks (the console read past it).
  const uint32_t pair = layout == 0 ? 0u : 1u;
  nmCmdListSetDrawCallback(list, qz_guest_read32(kEquipListPanelSlots + 4 * pair));
  nmCmdListSetItemCallback(list, qz_guest_read32(kEquipListRowSlots + 4 * pair));
  nmCmdListSetPosition(list, 26, layout == 0 ? 78 : 104);
  const GuestAddress rec = record_of(list);
  *qz_guest_ptr<int16_t>(rec + kNmCmdFadeInLength) = 10;
  *qz_guest_ptr<int16_t>(rec + kNmCmdFadeOutLength) = 5;
  return list;
}

int32_t FUN_003fa1e0(GuestAddress list) { return nmCmdListUpdate(list) == 3 ? 1 : 0; }

// ---- Callback tables ----

namespace {
constexpr GuestAddress kBuyListSlots = 0x6AEE00;
// The sell list's callback presets: eight guest function addresses each, by shop type.
constexpr GuestAddress sFclStockUpdatePreset = 0x6AF050, sFclStockDrawPreset = 0x6AF070, sFclStockItemPreset = 0x6AF090;
FclShopListCallbacks from_slots(GuestAddress update, GuestAddress panel, GuestAddress row, int32_t type) {
  // Mend: a type outside 0 to 7 takes the Souvenir shop's row (the tables hold eight).
  const uint32_t t = type >= 0 && type <= 7 ? static_cast<uint32_t>(type) : 5u;
  return {qz_guest_read32(update + 4 * t), qz_guest_read32(panel + 4 * t), qz_guest_read32(row + 4 * t)};
}
}  // namespace

FclShopListCallbacks fclShopBuyListCallbacks(int32_t type) {
  return from_slots(kBuyListSlots, kBuyListSlots + 32, kBuyListSlots + 64, type);
}
FclShopListCallbacks fclShopSellListCallbacks(int32_t type) {
  return from_slots(sFclStockUpdatePreset, sFclStockDrawPreset, sFclStockItemPreset, type);
}

// The update bodies return nothing: they are bound as "vp" (the call sites pass "vi").
QZ_NATIVE(0x3FA210, fclShopListUpdateWeapon, "vp");
QZ_NATIVE(0x3FA520, fclShopListUpdateAccessory, "vp");
QZ_NATIVE(0x3FA800, fclShopListUpdateDrugstore, "vp");
QZ_NATIVE(0x3FAAE0, fclShopListUpdateCompany, "vp");
QZ_NATIVE(0x3FADC0, fclShopListUpdateAntique, "vp");
QZ_NATIVE(0x3F98F0, FUN_003f98f0, "ii");
QZ_NATIVE(0x3FA1E0, FUN_003fa1e0, "ii");
QZ_HOSTFN(FUN_003f9cb0, "ipp");
QZ_PATCH(0x6AEE00, fclShopListUpdateWeapon, "vp");
QZ_PATCH(0x6AEE04, fclShopListUpdateAccessory, "vp");
QZ_PATCH(0x6AEE08, fclShopListUpdateDrugstore, "vp");
QZ_PATCH(0x6AEE0C, fclShopListUpdateCompany, "vp");
QZ_PATCH(0x6AEE10, fclShopListUpdateAntique, "vp");
QZ_PATCH(0x6AEE14, fclShopListUpdateAccessory, "vp");
QZ_PATCH(0x6AEE18, fclShopListUpdateAccessory, "vp");
QZ_PATCH(0x6AEE1C, fclShopListUpdateAccessory, "vp");
QZ_PATCH(0x6AF050, fclShopListUpdateWeapon, "vp");
QZ_PATCH(0x6AF054, fclShopListUpdateAccessory, "vp");
QZ_PATCH(0x6AF058, fclShopListUpdateDrugstore, "vp");
QZ_PATCH(0x6AF05C, fclShopListUpdateCompany, "vp");
QZ_PATCH(0x6AF060, fclShopListUpdateAntique, "vp");
QZ_PATCH(0x6AF064, fclShopListUpdateAccessory, "vp");
QZ_PATCH(0x6AF068, fclShopListUpdateAccessory, "vp");
QZ_PATCH(0x6AF06C, fclShopListUpdateAccessory, "vp");
