// The antique background's order panel (row 10): the arms-combine order being confirmed, with
// the chosen item, the Semblan offered for it, the resulting item with its stats and description,
// and the delivery date. The panel copies the order when it appears and keeps showing that copy.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "Calendar/calendar.h"
#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_antique.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Event/Fcl/fcl_shop_bg_kit.h"
#include "Event/Fcl/fcl_shop_item.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Main/dat_record.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

using namespace fclbg;
using Key = FclShopBgKeyElement;

// The copies sit behind the animation state in the row's own work area, so the parts draw from
// here and do not touch the arms-combine node.
struct OrderWork {
  // One key per part, in the order of kParts; x and y are offsets that the part adds to its fixed
  // positions.
  Key e[6];
  int16_t state, counter;
  int32_t direction;       // 0 in, 1 out
  FclShopItem chosen;      // the item under the source list's cursor
  uint8_t semblan[52];     // the Semblan under the Semblan list's cursor (DatSemblan)
  FclShopItem result;      // the weapon the order makes
  uint8_t order[28];       // the delivery record: flags, month, day, ...
};
static_assert(sizeof(OrderWork) == 216 && offsetof(OrderWork, state) == 72 && offsetof(OrderWork, direction) == 76 &&
              offsetof(OrderWork, chosen) == 80 && offsetof(OrderWork, semblan) == 108 &&
              offsetof(OrderWork, result) == 160 && offsetof(OrderWork, order) == 188);
// Calls without a template argument reach this function, because the kit's work_of cannot deduce
// its type from the row pointer.
OrderWork* work_of(void* row) { return qz_guest_ptr<OrderWork>(static_cast<FclShopBgRow*>(row)->work); }

// The arms-combine node's work: its lists, the order and the planned weapon.
constexpr uint32_t kCombineSourceList = offsetof(FclShopArmsCombineWork, sources),
                   kCombineSemblanList = offsetof(FclShopArmsCombineWork, semblans),
                   kCombineOrder = offsetof(FclShopArmsCombineWork, order),
                   kCombineWeapon = offsetof(FclShopArmsCombineWork, planned);
// The number format of the panel's numbers (console data).
constexpr GuestAddress kOrderNumberFormat = 0x7CDA50;
// Each word holds the address of a table indexed by Semblan id, with 14-byte entries in the first
// and 17-byte names in the second.
constexpr GuestAddress kSemblanBaseWord = 0x7CE420, kSemblanNameWord = 0x7CE4E4;
constexpr int32_t kNoStatsClass = 13;  // a chosen item of this class shows no stats of its own

// Six start keys, then six end keys, whose t is a duration. The result slides in from 200 pixels
// to the right from frame 6, the date from the upper left from frame 10, while the other four fade
// in place from the first frame. The date lands at counter 16, so the run ends on the 17th call.
constexpr Key kIn[12] = {
    {0, 0, 0, 0, 1.0f},   {0, 0, 0, 0, 1.0f},   {200, 0, 0, 6, 1.0f}, {0, 0, 0, 0, 1.0f},
    {0, 0, 0, 0, 1.0f},   {-150, -80, 0, 10, 1.0f},
    {0, 0, 255, 5, 1.0f}, {0, 0, 255, 5, 1.0f}, {0, 0, 255, 8, 1.0f}, {0, 0, 255, 5, 1.0f},
    {0, 0, 255, 8, 1.0f}, {0, 0, 255, 6, 1.0f},
};
// All parts fade in place over 5 frames, so the way out ends on the sixth call.
constexpr Key kOut[12] = {
    {0, 0, 255, 0, 1.0f}, {0, 0, 255, 0, 1.0f}, {0, 0, 255, 0, 1.0f}, {0, 0, 255, 0, 1.0f},
    {0, 0, 255, 0, 1.0f}, {0, 0, 255, 0, 1.0f},
    {0, 0, 0, 5, 1.0f},   {0, 0, 0, 5, 1.0f},   {0, 0, 0, 5, 1.0f},   {0, 0, 0, 5, 1.0f},
    {0, 0, 0, 5, 1.0f},   {0, 0, 0, 5, 1.0f},
};

// White with the alpha in the lowest byte: 128 gives 0xFFFFFF80. The mask keeps a value outside 0
// to 255 from spilling into the white bytes.
uint32_t colour(int32_t a) { return 0xFFFFFF00u | (static_cast<uint32_t>(a) & 0xFF); }
void sprite(int32_t x, int32_t y, int32_t alpha, int32_t entry, int32_t frame = 0) {
  c().sprite(x, y, 0.0f, alpha, entry, frame, pack());
}
void sprites(int32_t x, int32_t y, int32_t alpha, std::initializer_list<int32_t> entries) {
  for (int32_t e : entries) sprite(x, y, alpha, e);
}
// The format receives a 0 ahead of the value, and the output is bounded by the 32-byte buffer. The
// glyph callback is handed over as a guest address, not as a host pointer.
void number(int32_t x, int32_t y, int32_t alpha, int32_t value, int32_t style) {
  char text[32];
  qzpf_snprintf(text, sizeof text, qz_guest_ptr<const char>(kOrderNumberFormat), 0, value);
  c().number(static_cast<float>(x), static_cast<float>(y), 0.0f, colour(alpha), style, text, 2, 13,
             qz_fn_h2g(reinterpret_cast<const void*>(fclDrawSpriteDrawNumberGlyph)), 0);
}
void name(int32_t x, int32_t y, int32_t alpha, int32_t id, int32_t form, int32_t style) {
  if (const char* text = c().itemName(id, form))
    c().text(static_cast<float>(x), static_cast<float>(y), 0.0f, colour(alpha), style, 1, text, 0);
}
int32_t class_byte(const FclShopItem& item) { return static_cast<int32_t>(item.userClass & 0xFF); }

// The payload of the cursor row of a list, 0 when there is none.
GuestAddress cursor_payload(GuestAddress list) {
  const GuestAddress node = list ? qz_guest_read32(list + kNmListCursor) : 0;
  return node ? qz_guest_read32(node + kNmNodeData) : 0;
}

// Copies the order being confirmed from the arms-combine node.
void copy_order(OrderWork* w) {
  const FclShopContext* shop = fclShopRecord();
  const GuestAddress node = shop ? shop->armsCombineNode : 0;
  const GuestAddress work = node ? nmSeqNodeGetWork(node) : 0;
  // Mend: without the arms-combine node there is nothing to copy; the previous copies stay.
  if (!work) return;
  std::memcpy(&w->result, qz_g2h(work + kCombineWeapon), sizeof w->result);
  std::memcpy(w->order, qz_g2h(work + kCombineOrder), sizeof w->order);
  // The row's payload has its item at offset 4, and the word 16 bytes into that is the address of
  // the Semblan record. With no cursor row or a zero address the earlier Semblan copy stays,
  // although the result and order above have already been replaced.
  if (const GuestAddress row = cursor_payload(qz_guest_read32(work + kCombineSemblanList))) {
    if (const GuestAddress semblan = qz_guest_read32(row + 4 + 16))
      std::memcpy(w->semblan, qz_g2h(semblan), sizeof w->semblan);
  }
  if (const GuestAddress row = cursor_payload(qz_guest_read32(work + kCombineSourceList)))
    std::memcpy(&w->chosen, qz_g2h(row + 4), sizeof w->chosen);
}

}  // namespace

// ---- The panel's parts: (manager, row, x, y, depth, alpha) ----
int32_t FUN_00416240(void*, void* row, int32_t x, int32_t y, int32_t, int32_t a) {
  const FclShopItem& item = work_of(row)->chosen;
  sprites(x + 56, y + 43, a, {164, 165});
  // The chosen item takes the even frames of its sprite and the result the odd frames of another:
  // class 3 gives frame 6 here and 7 in FUN_004166d0.
  sprite(x + 67, y + 61, a, 0, 2 * class_byte(item));
  name(x + 99, y + 63, a, item.id, static_cast<int8_t>(item.rank), 5);
  sprites(x - 21, y - 26, a, {161, 162, 163});
  return 0;
}

int32_t FUN_004163f0(void*, void* row, int32_t x, int32_t y, int32_t, int32_t a) {
  const auto& s = *reinterpret_cast<const DatSemblan*>(work_of(row)->semblan);
  sprites(x + 334, y + 43, a, {169, 170, 173, 174});
  sprites(x + 334, y + 44, a, {171, 172});
  // The arcana is byte 2 of the Semblan's 14-byte entry, so id 10 reads offset 142.
  const uint8_t arcana = *qz_guest_ptr<uint8_t>(qz_guest_read32(kSemblanBaseWord) + 14u * s.id + 2);
  // Arcana 1 gives frame 1 and arcana 5 frame 9, so the value has to be at least 1.
  sprite(x + 422, y + 50, a, 3, 2 * arcana - 1);
  // A single digit starts 5 pixels further right than a longer number.
  number(s.level < 10 ? x + 405 : x + 400, y + 79, a, s.level, 2);
  const char* text = qz_guest_ptr<const char>(qz_guest_read32(kSemblanNameWord) + 17u * s.id);
  c().textSqueezed(static_cast<float>(x + 430), static_cast<float>(y + 70), 0.0f, colour(a), 5, 1, text, 0, 120);
  sprites(x + 323, y + 13, a, {166, 167, 168});
  return 0;
}

int32_t FUN_004166d0(void*, void* row, int32_t x, int32_t y, int32_t, int32_t a) {
  const FclShopItem& item = work_of(row)->result;
  sprites(x + 123, y + 100, a, {175, 176});
  sprite(x + 203, y + 118, a, 4, 2 * class_byte(item) + 1);
  name(x + 237, y + 121, a, item.id, 2, 6);
  return 0;
}

int32_t FUN_004167d0(void*, void* row, int32_t x, int32_t y, int32_t, int32_t a) {
  const OrderWork* w = work_of(row);
  sprites(x + 381, y + 151, a, {177, 178, 181});
  sprite(x + 493, y + 159, a, 5, class_byte(w->result));
  sprites(x + 381, y + 151, a, {179, 180});
  // Attack on the first line, accuracy on the second: the chosen item's, then the result's.
  for (int32_t line = 0; line < 2; ++line) {
    const int32_t ly = y + 179 + 28 * line, ny = y + 192 + 28 * line;
    sprite(x + 381, ly, a, 181);
    // For this class sprite 183 takes the place of the chosen item's number; the result's number
    // is printed in either case.
    if (class_byte(w->chosen) == kNoStatsClass)
      sprite(x + 381, ly, a, 183);
    else
      number(x + 514, ny, a, w->chosen.stats[line], 1);
    sprite(x + 381, ly, a, 182);
    number(x + 584, ny, a, w->result.stats[line], 1);
  }
  return 0;
}

int32_t FUN_00416b90(void*, void* row, int32_t x, int32_t y, int32_t, int32_t a) {
  const FclShopItem& item = work_of(row)->result;
  const int32_t faint = static_cast<int32_t>(static_cast<float>(a) * 0.82f);
  sprites(x + 294, y + 245, faint, {248, 249});
  // The last argument packs two values, the effect in the upper 16 bits and the item id in the
  // lower: effect 2 with id 5 gives 131077.
  c().help(x + 328, y + 249, 0, colour(a), 1, 5, 1, item.effect * 65536 + item.id);
  return 0;
}

int32_t FUN_00416d20(void*, void* row, int32_t x, int32_t y, int32_t, int32_t a) {
  const OrderWork* w = work_of(row);
  sprites(x - 7, y + 71, a, {186, 187, 188, 189, 190, 191, 192});
  const int32_t month = w->order[2], day = w->order[3];
  // Each digit is a frame of its own sprite. Month 12 draws frame 1 at x + 12 and frame 2 at x +
  // 33, while month 7 draws one digit between them at x + 29. The day below works the same way.
  if (month > 9) {
    sprite(x + 12, y + 156, a, 6, month / 10);
    sprite(x + 33, y + 156, a, 6, month % 10);
  } else {
    sprite(x + 29, y + 156, a, 6, month);
  }
  if (day > 9) {
    sprite(x + 80, y + 159, a, 7, day / 10);
    sprite(x + 106, y + 159, a, 7, day % 10);
  } else {
    sprite(x + 95, y + 159, a, 7, day);
  }
  // The frames start one weekday later than the calendar's numbering: weekday 1 gives frame 0 and
  // weekday 0 gives frame 6. Adding 6 instead of subtracting 1 keeps the remainder from going
  // negative.
  const int32_t weekday = clndGetWeekDay(clndGetDaysSinceStartFromDate(month, day));
  sprite(x + 107, y + 185, a, 8, (weekday + 6) % 7);
  return 0;
}

QZ_NATIVE_NOSIG(0x416240, FUN_00416240);
QZ_NATIVE_NOSIG(0x4163F0, FUN_004163f0);
QZ_NATIVE_NOSIG(0x4166D0, FUN_004166d0);
QZ_NATIVE_NOSIG(0x4167D0, FUN_004167d0);
QZ_NATIVE_NOSIG(0x416B90, FUN_00416b90);
QZ_NATIVE_NOSIG(0x416D20, FUN_00416d20);
QZ_PATCH_NOSIG(0x6B1830, FUN_00416240);
QZ_PATCH_NOSIG(0x6B1834, FUN_004163f0);
QZ_PATCH_NOSIG(0x6B1838, FUN_004166d0);
QZ_PATCH_NOSIG(0x6B183C, FUN_004167d0);
QZ_PATCH_NOSIG(0x6B1840, FUN_00416b90);
QZ_PATCH_NOSIG(0x6B1844, FUN_00416d20);

// Kind 1 brings the panel in and kind 4 takes it out. Returns 0 while the parts move and on the
// call that completes the way in, 2 on the call that completes the way out, and 1 after that.
int32_t fclShopBgAdvanceOrderPanel(void*, void* row, void* event) {
  OrderWork* w = work_of(row);
  if (event) {
    const int16_t kind = static_cast<const FclShopBgEvent*>(event)->kind;
    if (kind == 1) {
      w->direction = 0;
      // The copy is taken on the way in alone, so the panel fades out with the order it showed
      // even if the node has changed since.
      copy_order(w);
    } else if (kind == 4) {
      w->direction = 1;
    }
    if (kind == 1 || kind == 4) {
      w->state = 0;
      w->counter = 0;
    }
    // Copies the first six of the twelve keys, the starts, along with the start frames that
    // fclShopBgKeyStep reads from the work copy.
    std::memcpy(w->e, w->direction ? kOut : kIn, sizeof w->e);
  }
  if (w->state != 0) return 1;
  const Key* table = w->direction ? kOut : kIn;
  if (!fclShopBgKeyStep(w->e, w->counter, table, table + 6, 6, true)) return 0;
  w->state = 1;
  w->counter = 0;
  return w->direction == 1 ? 2 : 0;
}
QZ_NATIVE(0x415DC0, fclShopBgAdvanceOrderPanel, "ippp");

int32_t fclShopBgDrawOrderPanel(void* manager, void* row) {
  using Part = int32_t(void*, void*, int32_t, int32_t, int32_t, int32_t);
  // The parts are called through their guest addresses, looked up once on the first draw. Their
  // order must match the keys of kIn and kOut, as the index j picks both the part and its position
  // and alpha.
  static const GuestAddress kParts[6] = {
      qz_fn_h2g(reinterpret_cast<QzHostFn>(FUN_00416240)), qz_fn_h2g(reinterpret_cast<QzHostFn>(FUN_004163f0)),
      qz_fn_h2g(reinterpret_cast<QzHostFn>(FUN_004166d0)), qz_fn_h2g(reinterpret_cast<QzHostFn>(FUN_004167d0)),
      qz_fn_h2g(reinterpret_cast<QzHostFn>(FUN_00416b90)), qz_fn_h2g(reinterpret_cast<QzHostFn>(FUN_00416d20)),
  };
  const OrderWork* w = work_of(row);
  for (int32_t j = 0; j < 6; ++j)
    qz_fn_call_target<Part>(kParts[j], 0x80000606)(manager, row, w->e[j].x, w->e[j].y, 0, w->e[j].alpha);
  return 0;
}
QZ_NATIVE(0x417030, fclShopBgDrawOrderPanel, "ipp");
QZ_PATCH(0x6B19C8, fclShopBgAdvanceOrderPanel, "ippp");
QZ_PATCH(0x6B19CC, fclShopBgDrawOrderPanel, "ipp");
