// The compendium's book list on screen: the list and item callbacks, the panel drawer of the
// rows, prices, highlight, tabs, frames and scroll bar, the detail drawer of the cursor entry's
// card and description, and the completion percentage's digit glyphs.
#include <cstdio>
#include <initializer_list>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_combine_list.h"
#include "Event/Fcl/fcl_shop_book.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

const FclShopListDrawCalls& c() { return fclShopListDrawCalls(); }
GuestAddress pack() { return qz_guest_read32(kFclCurrentPackWord); }
void sprite(int32_t x, int32_t y, int32_t alpha, int32_t entry, int32_t frame = 0) {
  c().sprite(x, y, 0.0f, alpha, entry, frame, pack());
}
void sprites(int32_t x, int32_t y, int32_t alpha, std::initializer_list<int32_t> entries) {
  for (int32_t e : entries) sprite(x, y, alpha, e);
}
// The alpha goes into the low byte under a white RGB, so an alpha of 128 gives 0xFFFFFF80. Bits
// above the low byte are dropped.
uint32_t colour(int32_t alpha) { return 0xFFFFFF00u | (static_cast<uint32_t>(alpha) & 0xFF); }

constexpr GuestAddress kNamesWord = 0x7CE4E4;
constexpr uint32_t kNameBytes = 17;
constexpr int32_t kRowStep = 24, kRegistDx = 62, kRegistDy = -28;
constexpr int32_t kDigitAdvance = 38, kHelpSemblan = 4;

// The word at kNamesWord holds the table's address, so it is read anew on each call and may still
// be zero. Names lie at a fixed stride of 17 bytes: id 3 starts at byte 51. The id itself is not
// range-checked.
const char* name_of(int32_t id) {
  const GuestAddress names = qz_guest_read32(kNamesWord);
  return names ? qz_guest_ptr<const char>(names + kNameBytes * static_cast<uint32_t>(id)) : "";
}
// Gives null for a null node, for a node without an item and for an item without a record. Both
// drawers test the result before they read an id or a level.
const DatSemblan* semblan_of(GuestAddress node) {
  const FclBookItem* it = node ? fclShopBookItemOf(node) : nullptr;
  return it && it->semblan ? qz_guest_ptr<const DatSemblan>(it->semblan) : nullptr;
}
GuestAddress record_of(GuestAddress list) { return qz_guest_read32(list + kNmListExtra); }
GuestAddress cursor_of(GuestAddress list) { return qz_guest_read32(list + kNmListCursor); }
int32_t visible_rows(GuestAddress list) { return static_cast<int32_t>(qz_guest_read32(record_of(list) + kNmCmdVisibleRows)); }

void number(int32_t x, int32_t y, uint32_t col, int32_t font, int32_t flags, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  fclShopDrawNumberTextStyled(static_cast<float>(x), static_cast<float>(y), 0.0f, col, font, text, flags);
}

// Every panel of a stream through a drawer, with the context in a short-lived engine block.
void walk(GuestAddress stream, FclPanelFn drawer, const FclBookDrawContext& context) {
  if (!stream) return;
  // The drawer receives its context as an engine address, so the host struct is copied into an
  // engine block first. The block is freed as soon as the stream has been walked, so a drawer must
  // not keep the address.
  const GuestAddress at = sg_malloc_guest(sizeof(FclBookDrawContext), 0x40000);
  if (!at) return;
  *qz_guest_ptr<FclBookDrawContext>(at) = context;
  fclPanelStreamForEach(stream, drawer, at);
  sg_free_guest(at);
}

// Rows (type 0) and prices (type 1): the visible items from the first, one row every 24 pixels.
void draw_rows(const FclBookList* b, GuestAddress list, int32_t x, int32_t y, int32_t alpha, bool prices) {
  // The panel stream is walked twice per frame. The first pass lays down the plain row sprites,
  // the second puts names, levels, arcana sprites and prices over them.
  const bool first = (b->flags & kFclBookFirstPass) != 0;
  const bool regist = b->mode == kFclBookRegistration;
  // Registration mode moves the rows 62 right and 28 up. Panel types 2 and 6 add the same shift,
  // so highlight, rows and frame stay aligned.
  if (regist) x += kRegistDx, y += kRegistDy;
  const GuestAddress cursor = cursor_of(list);
  const int32_t rows = visible_rows(list);
  GuestAddress n = qz_guest_read32(record_of(list) + kNmCmdTop);
  // The walk ends at the visible row count or at the end of the list, whichever comes first, so a
  // short list leaves the lower rows undrawn.
  for (int32_t i = 0; n && i < rows; ++i, n = qz_guest_read32(n + kNmNodeNext)) {
    const int32_t ry = y + kRowStep * i;
    const bool on = n == cursor;
    if (prices) {
      if (first) sprite(x, ry, alpha, 144);
      else number(x + 517, ry + 133, colour(alpha), on ? 4 : 3, 9, fclShopBookItemOf(n)->price);
      continue;
    }
    if (first) {
      sprite(x, ry, alpha, 141, on ? 1 : 0);
      sprite(x, ry, alpha, 143);
      continue;
    }
    // An item without a record keeps its first-pass sprites but gets no text, and the rows below
    // it are still drawn.
    const DatSemblan* s = semblan_of(n);
    if (!s) continue;
    // Each arcana has two neighbouring frames, plain and under the cursor, counted from arcana 1:
    // arcana 1 uses frames 0 and 1, arcana 5 uses 8 and 9.
    sprite(x, ry, alpha, 142, 2 * datSemblanGetArcana(s->id) - 2 + (on ? 1 : 0));
    c().textSqueezed(static_cast<float>(x + 163), static_cast<float>(ry + 132), 0.0f, colour(alpha), on ? 5 : 6, 1,
                     name_of(s->id), 0, 110);
    number(x + 372, ry + 133, colour(alpha), on ? 4 : 3, 1, s->level);
  }
}

// A sort tab: its two lit-or-not sprites (frame 1 while its sort is on), then its two plain ones.
void tab(int32_t x, int32_t y, int32_t alpha, bool on, int32_t lit, int32_t plain) {
  sprite(x, y, alpha, lit, on ? 1 : 0);
  sprite(x, y, alpha, lit + 1, on ? 1 : 0);
  // The plain sprites of the two tabs are interleaved, hence the step of two: the arcana tab takes
  // 125 and 127, the other tab 126 and 128.
  sprites(x, y, alpha, {plain, plain + 2});
}

}  // namespace

void fclShopBookListDraw(int32_t x, int32_t y, int32_t alpha, GuestAddress list) {
  if (!list) return;
  FclBookList* b = fclShopBookListOf(list);
  sprite(0, 0, alpha, 27);
  const FclBookDrawContext context{x, y, static_cast<int16_t>(alpha), 0, list, 0};
  // The flag lives in the list's own work, where draw_rows and panel type 2 read it. It has to be
  // set before the first walk and cleared before the second.
  b->flags |= kFclBookFirstPass;
  walk(b->listPanels, fclShopBookDrawPanel, context);
  // This step belongs between the two walks with the flag still set: panel type 2, the row
  // highlight, draws nothing once the flag is cleared, and the second walk's text must land on top
  // of it.
  nmListRemoveCheckedNodes(list);  // the item callback over the visible rows
  b->flags &= ~kFclBookFirstPass;
  walk(b->listPanels, fclShopBookDrawPanel, context);
  if (b->detailPanels) {
    FclBookDrawContext detail = context;
    // The detail drawer works on the entry under the cursor, which the list context leaves at 0.
    // The copy keeps the shared context unchanged.
    detail.node = cursor_of(list);
    walk(b->detailPanels, fclShopBookDrawDetailPanel, detail);
  }
}

void fclShopBookListDrawItem(int32_t x, int32_t y, int32_t alpha, GuestAddress list, GuestAddress node) {
  const FclBookItem* it = node ? fclShopBookItemOf(node) : nullptr;
  if (!list || !it) return;
  // The cursor state travels in the context's flags, where panel type 2 tests bit 0 to choose
  // between full and dimmed alpha.
  const int16_t on = cursor_of(list) == node ? 1 : 0;
  walk(it->panels, fclShopBookDrawPanel, {x, y, static_cast<int16_t>(alpha), on, list, node});
}

void fclShopBookDrawPanel(GuestAddress, GuestAddress panel, GuestAddress context) {
  const FclPanel& p = *qz_guest_ptr<FclPanel>(panel);
  const FclBookDrawContext& ctx = *qz_guest_ptr<FclBookDrawContext>(context);
  const int32_t product = static_cast<int32_t>(ctx.alpha) * p.alpha;
  // A product within 254 of zero would divide down to an alpha of 0, so the panel is skipped
  // early. Two alphas of 128 multiply to 16384 and give 64.
  if (product >= -254 && product <= 254) return;
  const int32_t alpha = product / 255;
  int32_t x = ctx.x + p.x, y = ctx.y + p.y;
  const GuestAddress list = ctx.list;
  const FclBookList* b = fclShopBookListOf(list);
  const bool regist = b->mode == kFclBookRegistration;
  switch (p.id) {
    case 0: draw_rows(b, list, x, y, alpha, false); break;
    case 1:
      if (!regist) draw_rows(b, list, x, y, alpha, true);
      break;
    case 2: {
      if (!(b->flags & kFclBookFirstPass)) break;
      const bool on = (ctx.flags & 1) != 0;
      // Rows away from the cursor have their alpha scaled by a factor read from engine memory. The
      // cursor row keeps full alpha and gets an extra highlight sprite beneath the other two.
      const int32_t dimmed = on ? alpha : qzpc_ee_ftoi(static_cast<float>(alpha) *
                                                       qzpc_ee_float(qz_guest_read32(kFclCombineRowDimFactor)));
      if (regist) x += kRegistDx, y += kRegistDy;
      if (on) sprite(x, y, alpha, regist ? 154 : 148);
      sprite(x, y, dimmed, 146);
      sprite(x, y, dimmed, regist ? 155 : 147);
      break;
    }
    case 3: {
      sprites(x, y, alpha, {117, 118, 119});
      char text[16];
      // The percentage is turned into text and handed to the number routine together with
      // fclShopBookDrawDigit as the glyph drawer and an advance of 38. It takes the bare alpha
      // here, not a packed colour.
      std::snprintf(text, sizeof text, "%d", datGetCompendiumCompletionPercent());
      c().number(static_cast<float>(x), static_cast<float>(y), 0.0f, static_cast<uint32_t>(alpha), 0, text, 1,
                 kDigitAdvance, qz_fn_h2g(reinterpret_cast<const void*>(fclShopBookDrawDigit)), 0);
      break;
    }
    case 4: tab(x, y, alpha, (b->flags & kFclBookArcanaSort) != 0, 121, 125); break;
    // Types 4 and 5 test the same flag in opposite senses, so exactly one of the two tabs is lit.
    case 5: tab(x, y, alpha, (b->flags & kFclBookArcanaSort) == 0, 123, 126); break;
    case 6:
      if (regist) x += kRegistDx, y += kRegistDy;
      sprites(x, y, alpha, {129, 131, 132, 133, 135, 136});
      break;
    case 7: sprites(x, y, alpha, {130, 134, 137}); break;
    case 8: sprites(x, y, alpha, {107, 108}); break;
    case 9: sprites(x, y, alpha, {149, 150}); break;
    case 10: sprites(x, y, alpha, {151, 152}); break;
    case 13: {
      // The bar is left out while the list is shorter than the window. A list that exactly fills
      // the window still gets one.
      if (*qz_guest_ptr<uint16_t>(list + kNmListCount) < visible_rows(list)) break;
      const int32_t scroll = static_cast<int32_t>(qz_guest_read32(record_of(list) + kNmCmdWindowPos));
      if (regist) {
        // The registration bar sits 84 left and 28 up from the usual one. The knob's offsets carry
        // the same shift: 530 becomes 446 and 128 becomes 100.
        sprites(x - 84, y - 28, alpha, {138, 139});
        sprite(x + 446, y + 100 + scroll * 125 / 65535, alpha, 140);
      } else {
        sprites(x, y, alpha, {138, 139});
        // A window position of 65535 moves the knob 125 pixels and 32768 moves it 62. Multiplying
        // before dividing keeps the fraction that integer division would otherwise lose.
        sprite(x + 530, y + 128 + scroll * 125 / 65535, alpha, 140);
      }
      break;
    }
    default: break;  // 11 and 12 are the detail drawer's
  }
}

void fclShopBookDrawDetailPanel(GuestAddress, GuestAddress panel, GuestAddress context) {
  const FclPanel& p = *qz_guest_ptr<FclPanel>(panel);
  const FclBookDrawContext& ctx = *qz_guest_ptr<FclBookDrawContext>(context);
  // Position and alpha come from the panel alone. The context's own x, y and alpha, which the list
  // panels add in, play no part here.
  const int32_t alpha = p.alpha;
  const DatSemblan* s = semblan_of(ctx.node);
  // Mend: an empty list has no cursor entry; its detail panels draw nothing rather than read a null record.
  if (alpha == 0 || !s) return;
  const int32_t x = p.x, y = p.y;
  if (p.id == 12) {
    sprites(x, y, alpha, {158, 159});
    // The odd frame of the arcana's pair is the one a cursor row has in draw_rows: arcana 5 gives
    // frame 9.
    sprite(x + 349, y + 77, alpha, 157, 2 * datSemblanGetArcana(s->id) - 1);
    c().textSqueezed(static_cast<float>(x + 431), static_cast<float>(y + 72), 0.0f, 0xFFFFFFFFu, 5, 1, name_of(s->id), 0,
                     120);
  } else if (p.id == 11) {
    sprites(x, y, alpha, {160, 161});
    // Nine ruled lines, 25 pixels apart, at offsets 0 to 200.
    for (int32_t line = 0; line < 9; ++line) sprites(x, y + 25 * line, alpha, {162, 163});
    sprites(x, y, alpha, {164, 165});
    // Choice: the description takes the help line's slot 1 and style 5, as the shop lists' help lines.
    c().help(x + 364, y + 119, 0, colour(alpha), 1, 5, kHelpSemblan, s->id);
  }
}

// The digit's value serves directly as the frame of sprite entry 120, so the frames must stand in
// the order 0 to 9. Alpha arrives as the plain number that panel type 3 passed in.
void fclShopBookDrawDigit(float x, float y, float depth, uint32_t alpha, int32_t, int32_t digit, int32_t, int32_t,
                          GuestAddress) {
  c().sprite(qzpc_ee_ftoi(x), qzpc_ee_ftoi(y), depth, static_cast<int32_t>(alpha), 120, digit, pack());
}

QZ_HOSTFN_NOSIG(fclShopBookDrawDigit);
