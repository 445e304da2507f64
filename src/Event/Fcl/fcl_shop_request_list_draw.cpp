// The request list's panels and drawing: the panel starter over the record table, the list and
// item callbacks, and the drawers of row plates, cursor, frame, title, backdrop, scroll bar, row
// text and the detail panel of the current request.
#include <cstring>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_combine_list.h"
#include "Event/Fcl/fcl_row_menu.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_item.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Event/Fcl/fcl_shop_request_list.h"
#include "Main/dat.h"
#include "Text/nm_list.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_memory.h"

namespace {

// Fetches the call table anew for each drawing call, so whichever table fclShopListDrawCalls hands
// out at that moment is used.
const FclShopListDrawCalls& c() { return fclShopListDrawCalls(); }
GuestAddress pack() { return qz_guest_read32(kFclCurrentPackWord); }
void sprite(int32_t x, int32_t y, int32_t alpha, int32_t entry, int32_t frame = 0) {
  c().sprite(x, y, 0.0f, alpha, entry, frame, pack());
}
void sprite_ex(int32_t x, int32_t y, int32_t alpha, int32_t entry) {
  c().spriteEx(static_cast<float>(x), static_cast<float>(y), 0.0f, alpha, entry, 0, pack(), 0, 0, 0.0f, 1.0f, 1.0f);
}
// Scales an integer, an alpha in this file, through float and back with the console's conversion.
// For example, 255 times 0.5 is 127.5, which comes out as 127.
int32_t trunc_mul(int32_t v, float f) { return qzpc_ee_ftoi(static_cast<float>(v) * f); }
// The factor lives in guest memory as float bits, so it is read at each draw and reinterpreted,
// not converted from an integer.
float row_dim() { return qzpc_ee_float(qz_guest_read32(kFclCombineRowDimFactor)); }

constexpr int16_t K = kFclKeep;
// The record table (type and delay fields are written by the starter).
constexpr FclPanelRecord kRecords[18] = {
    {0, 4, -100, 0, 0, 0, 0, 0, 0, 255, 0, 10},   // 0 rows
    {0, 4, -100, 0, 0, 0, 0, 0, 0, 255, 0, 10},   // 1 never applied
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 10},      // 2 never applied
    {0, 0, K, 0, 0, 0, 0, 0, 255, 0, 0, 10},      // 3 cursor fading out
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 10},      // 4 frame
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 10},      // 5
    {0, 0, -100, 0, 0, 0, 0, 0, 0, 255, 0, 10},   // 6 detail
    {0, 0, -100, 0, 0, 0, 0, 0, 0, 255, 0, 10},   // 7
    {0, 0, 400, 0, 0, 0, 0, 0, 0, 255, 0, 10},    // 8 date box
    {0, 0, 400, 0, 0, 0, 0, 0, 0, 255, 0, 10},    // 9
    {0, 0, -100, 0, 0, 0, 0, 0, 0, 255, 0, 10},   // 10 title
    {0, 0, -100, 0, 0, 0, 0, 0, 0, 255, 0, 10},   // 11
    {0, 0, 0, 200, 0, 0, 0, 0, 0, 255, 0, 10},    // 12 backdrop
    {0, 0, 0, 200, 0, 0, 0, 0, 0, 255, 0, 10},    // 13
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 10},      // 14 scroll bar
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 10},      // 15
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 10},      // 16 never applied
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 10},      // 17 never applied
};
// Choice: records 1, 5, 7, 9, 11, 13 and 15 (variant 1 of kinds 2-7, never started) repeat
// their variant-0 neighbours; nothing starts them.

constexpr uint32_t kNumberColour[8] = {0xB3DEFB00, 0x2E375B00, 0x76767600, 0x76767600,
                                       0x004FA000, 0x004FA000, 0x2A2A2A00, 0x2A2A2A00};
// Both colour tables are indexed by panel_index: four states for an ordinary row, then the same
// four for the current row. The low byte of each entry must stay zero because the drawers OR the
// alpha into it, as in 0xB3DEFB00 with 0xFF giving 0xB3DEFBFF.
constexpr uint32_t kTextColour[8] = {0xB3DEFB00, 0xB3DEFB00, 0x6D6D6D00, 0x6D6D6D00,
                                     0x004FA000, 0x004FA000, 0x2A2A2A00, 0x2A2A2A00};
constexpr int32_t kPulsePeriod = 45;
// Threshold for the scroll bar: a list of four rows draws none, a list of five does.
constexpr int32_t kVisibleRows = 5;
// These match kinds 0 and 3 of fclShopFormatSlotName; the detail panel draws a reward only for
// these two.
constexpr uint8_t kRewardItem = 0, kRewardMoney = 3;

// Works on a copy because the table is constant and its type and delay are filled in here. Returns
// 0 when there is no stream or no panel could be started, and the record is applied only to a
// panel that exists.
GuestAddress start(GuestAddress stream, int32_t type, int32_t record) {
  if (!stream) return 0;
  FclPanelRecord r = kRecords[record];
  r.kind = static_cast<uint32_t>(type);
  r.delay = 0;
  const GuestAddress panel = fclPanelStreamStartPanel(stream, r.kind, r.extra);
  if (panel) fclPanelStreamApplyRecord(panel, &r);
  return panel;
}

// The mask keeps the result within the eight entries of the colour tables and sprite runs. A taken
// row (1) under the cursor gives 1 + 4 = 5.
int32_t panel_index(const FclShopRequestRow* r, bool current) { return (r->state & 3) + (current ? 4 : 0); }

// The host form of the panel walk: the drawer takes guest pointers.
void walk_one(GuestAddress, GuestAddress panel, GuestAddress context) {
  // The context address must still be valid here; walk keeps its block alive until the whole
  // stream has been visited.
  fclShopDrawRequestPanel(nullptr, qz_g2h(panel), qz_g2h(context));
}
void walk(GuestAddress stream, const FclRowMenuDrawContext& context) {
  if (!stream) return;
  // The drawer takes its context by guest address: a short-lived engine block per walk.
  const GuestAddress at = sg_malloc_guest(sizeof(FclRowMenuDrawContext), 0x40000);
  // Without memory for the block the stream's panels are simply not drawn this time.
  if (!at) return;
  *qz_guest_ptr<FclRowMenuDrawContext>(at) = context;
  // The block is freed right after the walk, so a drawer must not keep the context's address.
  fclPanelStreamForEach(stream, walk_one, at);
  sg_free_guest(at);
}

// The colour already carries its alpha in the low byte. Output is cut to the 32-byte buffer.
void number(int32_t x, int32_t y, uint32_t colour, int32_t font, int32_t flags, int32_t value, const char* format) {
  char text[32];
  qzpf_snprintf(text, sizeof text, format, 0, value);
  fclShopDrawNumberTextStyled(static_cast<float>(x), static_cast<float>(y), 0.0f, colour, font, text, flags);
}
// Like number, but with the integer format from guest memory, and it hands back the drawer's
// result, which the detail panel adds to x to place what follows the digits.
int32_t number_width(int32_t x, int32_t y, uint32_t colour, int32_t font, int32_t flags, int32_t value) {
  char text[32];
  qzpf_snprintf(text, sizeof text, qz_guest_ptr<const char>(kFclIntegerFormat), 0, value);
  return fclShopDrawNumberTextStyled(static_cast<float>(x), static_cast<float>(y), 0.0f, colour, font, text, flags);
}

}  // namespace

// Chooses the stream by kind: kinds 0 and 1 go to the rows' own streams, kinds 2 to 7 to the
// list's stream. For the latter the record is twice the kind plus the variant, so kind 3 variant 0
// takes record 6 and kind 7 takes record 14.
GuestAddress fclShopStartRequestListPanel(GuestAddress list, int32_t kind, int32_t variant) {
  const FclShopRequestListExtra* x = fclShopRequestListExtraOf(list);
  // The upper bound of 7 keeps the computed record at 15 or below, inside the 18-entry table.
  if (!x || kind < 0 || kind > 7) return 0;
  // Only the row under the cursor gets the fading cursor; with no cursor item nothing is started
  // and the result is 0.
  if (kind == 1 && variant == 1) {
    const GuestAddress cursor = qz_guest_read32(list + kNmListCursor);
    return cursor ? start(fclShopRequestRowOf(cursor)->panels, 1, 3) : 0;
  }
  if (kind <= 1) {
    GuestAddress last = 0;
    // Every row gets its own panel, and the caller receives just the last one, or 0 for an empty
    // list.
    for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
      last = start(fclShopRequestRowOf(n)->panels, 0, 0);
    return last;
  }
  // Mend: a variant other than 0 or 1 takes variant 0 rather than a neighbouring kind's record.
  return start(x->panels, kind, 2 * kind + (variant == 1 ? 1 : 0));
}

// Draws in three layers: the list's own panels, then the plates of the rows during the flagged
// pass, and the row texts whenever the item callback runs with the flag clear. The context passed
// for the list's panels has no row node.
int32_t fclShopDrawRequestList(int32_t x, int32_t y, int32_t alpha, void* list) {
  const GuestAddress l = qz_h2g(list);
  FclShopRequestListExtra* e = fclShopRequestListExtraOf(l);
  if (!e) return 0;
  walk(e->panels, {x, y, static_cast<int16_t>(alpha), 0, l, 0});
  e->flags |= kFclRequestPlatePass;
  nmListRemoveCheckedNodes(l);  // the command list's item pass over the visible rows
  // Clearing the flag again is what makes later item drawing produce text; left set, case 0 of
  // fclShopDrawRequestPanel would keep drawing plates.
  e->flags &= static_cast<uint8_t>(~kFclRequestPlatePass);
  return 0;
}

// The row counts as current when the list's cursor is this very node; that travels to the panel
// drawer as bit 0 of the context flags.
int32_t fclShopDrawRequestItem(int32_t x, int32_t y, int32_t alpha, void* list, void* item) {
  const GuestAddress l = qz_h2g(list), n = qz_h2g(item);
  const FclShopRequestRow* r = fclShopRequestRowOf(n);
  if (!r) return 0;
  const bool current = qz_guest_read32(l + kNmListCursor) == n;
  walk(r->panels, {x, y, static_cast<int16_t>(alpha), static_cast<int16_t>(current ? 1 : 0), l, n});
  return 0;
}

// Draws one panel with its own offset and alpha combined with those of the context. The panel's id
// selects the drawer, and the plate flag in the list's user area decides which half of a row is
// drawn.
int32_t fclShopDrawRequestPanel(void*, void* panel, void* context) {
  const FclPanel* p = static_cast<const FclPanel*>(panel);
  const FclRowMenuDrawContext* ctx = static_cast<const FclRowMenuDrawContext*>(context);
  const int32_t a = ctx->alpha * p->alpha;
  // Products in this range would divide down to alpha 0, so nothing is drawn. Otherwise 128 * 128
  // = 16384 gives 16384 / 255 = 64.
  if (a >= -254 && a <= 254) return 0;
  const int32_t alpha = a / 255, x = p->x + ctx->x, y = p->y + ctx->y;
  const GuestAddress list = ctx->list;
  const FclShopRequestListExtra* e = fclShopRequestListExtraOf(list);
  const bool plates = e && (e->flags & kFclRequestPlatePass);
  const bool current = (ctx->flags & 1) != 0;
  switch (p->id) {
    case 0:
      if (plates) {
        // The index picks one sprite from each of two runs of eight, 44 to 51 and 52 to 59. An
        // open row away from the cursor uses 44 and 52, a taken current row uses 49 and 57.
        const int32_t P = panel_index(fclShopRequestRowOf(ctx->node), current);
        sprite(x, y, alpha, 44 + P);
        sprite(x, y, alpha, 52 + P);
      } else {
        fclShopDrawRequestRowText(x, y, alpha, qz_h2g(panel), 0, ctx->node, current ? 1 : 0);
      }
      break;
    case 1: {
      if (!plates) break;
      int32_t cursor = trunc_mul(alpha, row_dim());
      // A row the cursor is not on shows its cursor panel at half strength: a dimmed alpha of 200
      // becomes 100.
      if (!current) cursor = trunc_mul(cursor, 0.5f);
      sprite(x, y, cursor, 79);
      sprite(x, y, cursor, 80);
      break;
    }
    case 2:
      for (int32_t s = 34; s <= 40; ++s) sprite(x, y, alpha, s);
      break;
    case 3: fclShopDrawRequestDetail(x, y, alpha, list); break;
    case 4: fclShopDrawDateBox(x, y, alpha); break;
    case 5: {
      // The cancel list shares the panel and differs only in its title pair, 105 and 106 instead
      // of 28 and 29.
      const int32_t first = e && (e->flags & kFclRequestCancelList) ? 105 : 28;
      sprite(x, y, alpha, first);
      sprite(x, y, alpha, first + 1);
      break;
    }
    // Drawn at the screen origin, so the panel's and the context's offsets do not move the
    // backdrop; only the alpha applies.
    case 6: sprite(0, 0, alpha, 27); break;
    case 7: {
      if (*qz_guest_ptr<uint16_t>(list + kNmListCount) < kVisibleRows) break;
      const int32_t scroll = static_cast<int32_t>(qz_guest_read32(qz_guest_read32(list + kNmListExtra) + kNmCmdWindowPos));
      sprite_ex(0, 0, alpha, 41);
      sprite_ex(0, 0, alpha, 42);
      // Maps the window position onto 78 pixels of travel: 0 puts the knob at y 101, 32768 at 140
      // and 65535 at 179. The multiplication comes before the division to keep the fraction. The x
      // and y arguments play no part here.
      sprite_ex(617, 101 + scroll * 78 / 65535, alpha, 43);
      break;
    }
    default: break;
  }
  return 0;
}

// Draws the text half of a row: number, title, new mark, deadline and the closing sprites. It also
// advances the pulse counter, so it changes state on each call.
void fclShopDrawRequestRowText(int32_t x, int32_t y, int32_t alpha, GuestAddress panel, int32_t, GuestAddress item,
                               int32_t current) {
  const FclShopRequestRow* r = fclShopRequestRowOf(item);
  if (!r) return;
  const int32_t id = r->request;
  // The frame counter of the new mark's pulse.
  const GuestAddress counter_at = qz_guest_ptr<FclPanel>(panel)->extra;
  int32_t count = 0;
  // The counter sits in the panel's extra memory and steps once per draw, going 43, 44, 0. A panel
  // without extra memory keeps count 0 and a steady mark.
  if (counter_at) {
    count = static_cast<int32_t>(qz_guest_read32(counter_at)) + 1;
    if (count >= kPulsePeriod) count = 0;
    qz_guest_write32(counter_at, static_cast<uint32_t>(count));
  }
  // The angle goes from 0 to just under pi in 45 steps, so count 15 gives pi / 3. The function's
  // value is scaled by 0.8 and raised by 0.2.
  const float pulse = qzpc_ee_add(
      0.8f * func_0052e878(qzpc_ee_div(static_cast<float>(count) * 3.14159265f, static_cast<float>(kPulsePeriod))), 0.2f);
  const int32_t P = panel_index(r, current != 0);
  // Rows that are not available or done are drawn at 80 percent, so 255 becomes 204. The new mark
  // below uses the undimmed alpha.
  const int32_t a = r->state >= 2 ? trunc_mul(alpha, 0.8f) : alpha;
  const uint32_t low = static_cast<uint32_t>(a) & 0xFF;
  const int32_t list_number = static_cast<int32_t>(qz_guest_read32(qz_guest_read32(item + kNmNodeData) + kNmItemRow));
  number(x + 15, y + 110, kNumberColour[P] | low, 1, 0, list_number, "%02d");
  FUN_00403130(x + 48, y + 102, 0, static_cast<int32_t>(kTextColour[P] | low), 1, 6, id);
  if (r->marks & kFclRequestRowNew) {
    // A pulse of 1 at alpha 255 gives 102, as the mark is held to 40 percent.
    const int32_t mark = qzpc_ee_ftoi(pulse * static_cast<float>(alpha) * 0.4f);
    sprite(x, y, mark, 76);
    sprite(x, y, mark, 77);
  }
  // The top four bits of the end word choose the deadline's form. The cast to int16_t makes the
  // shift signed, so a word with its top bit set yields a negative kind and lands in the last
  // branch.
  const int32_t kind = static_cast<int16_t>(fclShopRequestRecord(id)->endWord) >> 12;
  if (kind == 0) {
    sprite(x, y, a, 97 + P);
  } else if ((kind == 1 || kind == 2) && fclShopGetRequestDeadlineStanding(id) != 2) {
    number(x + 503, y + 110, kTextColour[P] | low, 3, 1, fclShopGetRequestEndMonth(id), "%02d");
    sprite(x, y, a, 60 + P);
    number(x + 514, y + 110, kTextColour[P] | low, 3, 0, fclShopGetRequestEndDay(id), "%02d");
  } else {
    // Reached by the remaining kinds and also by kinds 1 and 2 whose deadline standing is 2; no
    // date is drawn then.
    sprite(x, y, a, 89 + P);
  }
  sprite(x, y, a, 68 + P);
  sprite(x, y, a, 78);
}

// Follows the list's cursor, reading the current request afresh at each draw, so moving the cursor
// needs no update of the panel. No list or no cursor item draws nothing.
void fclShopDrawRequestDetail(int32_t x, int32_t y, int32_t alpha, GuestAddress list) {
  const GuestAddress cursor = list ? qz_guest_read32(list + kNmListCursor) : 0;
  if (!cursor) return;
  const int32_t id = fclShopRequestRowOf(cursor)->request;
  const FclRequest* r = fclShopRequestRecord(id);
  const uint32_t low = static_cast<uint32_t>(alpha) & 0xFF;
  sprite(x, y, alpha, 81);
  sprite(x, y, alpha, 82);
  // The text is drawn slightly fainter than the panel: alpha 255 becomes 216.
  FUN_00403220(x + 61, y + 295, 0, static_cast<int32_t>(0x1E225D00u | (static_cast<uint32_t>(trunc_mul(alpha, 0.85f)) & 0xFF)),
               1, 6, id);
  sprite(x, y, alpha, 83);
  if (r->rewardKind == kRewardMoney) {
    const int32_t w = number_width(x + 123, y + 388, 0xFFFFFF00u | low, 3, 8,
                                   static_cast<int32_t>(fclShopGetRequestRewardMoney(id)));
    // The sprite is pushed right by the drawn width: with a width of 60 it stands at x + 193.
    sprite(x + w + 133, y, alpha, 88);
  } else if (r->rewardKind == kRewardItem) {
    FclShopItem item{};
    fclShopMakeItemFromId(&item, r->rewardTarget);
    // Choice: the icon is the item's user index, as the shop rows draw it.
    sprite(x + 119, y + 376, alpha, 0, 2 * static_cast<int32_t>(item.userClass & 0xFF) + 1);
    char name[32];
    fclShopFormatSlotName(name, r->rewardKind, fclShopRequestRecordAddress(id) + 36);
    // The returned width positions both the sprite after the name and the reward count, so the
    // name has to be drawn before them.
    const int32_t w = c().textSqueezed(static_cast<float>(x + 154), static_cast<float>(y + 386), 0.0f,
                                       0xFFFFFF00u | low, 6, 17, name, 0, 120);
    sprite(x + w + 164, y, alpha, 84);
    number_width(x + w + 199, y + 388, 0xFFFFFF00u | low, 3, 2, r->rewardCount);
  }
  sprite(x, y, alpha, 85);
  sprite(x, y, alpha, 86);
  // Five marks stand 23 pixels apart, and frame 1 is used for as many as the difficulty. A
  // difficulty of 3 gives frames 1, 1, 1, 0, 0; values above 5 fill them all.
  for (int32_t i = 0; i < 5; ++i) sprite(x + 23 * i, y, alpha, 87, i < r->difficulty ? 1 : 0);
}

// Binds the host functions to guest addresses. The signature gives the result first and then the
// parameters, i for integers and p for pointers, and must change together with the declarations.
QZ_NATIVE(0x407180, fclShopDrawRequestList, "iiiip");
QZ_NATIVE(0x407210, fclShopDrawRequestItem, "iiiipp");
QZ_NATIVE(0x406CA0, fclShopDrawRequestPanel, "ippp");
