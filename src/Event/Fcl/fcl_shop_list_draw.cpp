// The shop item lists' panels and rows: per shop type the frame, header and scroll bar of the
// list, the owned-count box and help line of the cursor row, and each row's cursor, discount
// badges, icon, name and price, sliding in while the list opens.
#include "Event/Fcl/fcl_shop_list_draw.h"

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_helpers.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_menu_panel.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Main/dat.h"
#include "Text/fr_font_draw.h"
#include "Text/nm_list.h"
#include "Text/text.h"
#include "platform/gl/gs_render_state.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

// Adapter that gives the call table a plain function with the types its slot expects; the setter's
// result is passed back unchanged.
int sys_gs(int32_t state, uint32_t value) { return SgpGsRenderStateSet(state, value); }
// Converts the lookup's result to unsigned, so that help_of can test it against 255 and shift it
// into the upper half of a word.
uint32_t sys_attribute(int32_t id) { return static_cast<uint32_t>(func_001715f0(id)); }
// The default drawing table. It is filled by position, so the entries must stay in the field order
// of FclShopListDrawCalls; a new field needs its entry at the matching place here.
const FclShopListDrawCalls kOwn = {fclSpritePackDrawSprite, fclSpritePackDrawSpriteEx, FUN_0040e930,
                                   fclDrawSpriteDrawNumberText, frFontDrawText, frFontDrawTextWidthScaled,
                                   nmHelpMessageDraw,
                                   datGetItemName, func_004d6b90, sys_gs, FUN_0040d640, sys_attribute};
// Not null at any time: it starts at kOwn, and fclShopUseListDrawCalls turns a null argument back
// into kOwn. That is why c() dereferences it without a test.
const FclShopListDrawCalls* sCalls = &kOwn;
const FclShopListDrawCalls& c() { return *sCalls; }

// The Semblans' 14-byte base records and 17-byte names.
constexpr GuestAddress kSemblanBaseWord = 0x7CE420, kSemblanNameWord = 0x7CE4E4;
// The factor of the Antique header's alpha.
constexpr GuestAddress kHeaderFactorWord = 0x7CAEF0;
// Digit advance by font number. number() indexes it directly, so a font passed there must be 0 to
// 4.
constexpr int32_t kFontAdvance[5] = {16, 13, 13, 15, 15};
// Indexed by the highlight flag: a plain row prints its price in font 2, a highlighted cursor row
// in font 1.
constexpr int32_t kPriceFont[2] = {2, 1};
// Discount badges of shop types 0 to 3: {on sale, 30 %, 50 %, tag}.
constexpr int32_t kBadges[4][4] = {{45, 49, 48, 46}, {43, 47, 46, 44}, {43, 47, 46, 44}, {0, 0, 0, 0}};
// Three sprites per shop type 0 to 4, drawn in this order by FUN_003f7730, which checks the type
// before indexing.
constexpr int32_t kOwnedBox[5][3] = {{40, 41, 42}, {38, 39, 40}, {42, 43, 44}, {26, 27, 28}, {196, 197, 198}};
// The mark that replaces a sold-out row's price: first index the shop type, second the highlight
// flag, so type 0 draws sprite 43 plain and 44 highlighted.
constexpr int32_t kSoldOut[5][2] = {{43, 44}, {41, 42}, {45, 46}, {33, 34}, {41, 42}};

// Read again for each sprite, so a change of the current pack word takes effect with the next draw
// and no stale address is kept here.
GuestAddress pack() { return qz_guest_read32(kFclCurrentPackWord); }
// White with the alpha in the lowest byte: 128 gives 0xFFFFFF80. The mask keeps the low eight
// bits, so 256 would wrap to 0 rather than saturate; callers keep alpha within 0 to 255.
uint32_t colour(int32_t a) { return 0xFFFFFF00u | (static_cast<uint32_t>(a) & 0xFF); }
void sprite(int32_t x, int32_t y, int32_t alpha, int32_t entry, int32_t frame = 0, float depth = 0.0f) {
  c().sprite(x, y, depth, alpha, entry, frame, pack());
}
// Takes integer positions like sprite() but passes them on as floats; the scale goes into the last
// argument and the one before it stays at 1. The scroll bar uses this for its growth while
// opening.
void scaled(int32_t x, int32_t y, int32_t alpha, int32_t entry, float scale) {
  c().spriteEx(static_cast<float>(x), static_cast<float>(y), 0.0f, alpha, entry, 0, pack(), 0, 0, 0.0f, 1.0f, scale);
}
// A number with the executable's integer format (or the given one) in sprite digits.
void number(int32_t x, int32_t y, int32_t value, int32_t font, int32_t flags, uint32_t col, const char* format = nullptr) {
  // Room enough for a 32-bit value in plain decimal, which needs at most 11 characters and the
  // terminator; the size passed to the formatter bounds wider formats.
  char text[32];
  qzpf_snprintf(text, sizeof text, format ? format : qz_guest_ptr<const char>(kFclIntegerFormat), 0, value);
  // The glyph routine is handed over as a guest function address, not as a host pointer, hence the
  // conversion through qz_fn_h2g.
  c().number(static_cast<float>(x), static_cast<float>(y), 0.0f, col, font, text, flags, kFontAdvance[font],
             qz_fn_h2g(reinterpret_cast<const void*>(fclDrawSpriteDrawNumberGlyph)), 0);
}
// An id without a name draws nothing, so callers need no check of their own. The form selects the
// name variant and the style is the font style, two separate numbers.
void item_name(int32_t x, int32_t y, int32_t id, int32_t form, int32_t style, uint32_t col) {
  const char* name = c().itemName(id, form);
  if (name) c().text(static_cast<float>(x), static_cast<float>(y), 0.0f, col, style, 1, name, 0);
}
float dim_factor() { return *qz_guest_ptr<const float>(kFclDimFactorWord); }

GuestAddress G(void* p) { return qz_h2g(p); }
GuestAddress record_of(GuestAddress list) { return qz_guest_read32(list + kNmListExtra); }
GuestAddress cursor_of(GuestAddress list) { return qz_guest_read32(list + kNmListCursor); }
// Follows node, then its data block, then the row word. A null node counts as row 0, which keeps
// the subtraction in draw_row defined when the list has no top node.
int32_t row_number(GuestAddress node) {
  return node ? static_cast<int32_t>(qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmItemRow)) : 0;
}
// The same 16-bit counter that drives the panel animation in the update callbacks, so rows, header
// and scroll bar move on one clock.
int32_t counter_of(GuestAddress list) { return *qz_guest_ptr<int16_t>(record_of(list) + kNmCmdFadeCounter); }
// The window position as a fraction of 65535. The panels multiply it by the thumb's travel and
// divide by 65535: with a travel of 104, a position of 32767 puts the thumb 51 pixels down.
int32_t top_fraction(GuestAddress list) { return static_cast<int32_t>(qz_guest_read32(record_of(list) + kNmCmdWindowPos)); }
bool inactive(const FclShopListWork* w) { return (w->flags & kFclListInactive) != 0; }
// The low byte of the class code. Rows and detail boxes use it to choose the icon frame.
int32_t user_index(const FclShopListRow* r) { return static_cast<int32_t>(r->item.userClass & 0xFF); }

// The panel's own alpha: -1 when the header and scroll bar are skipped.
int32_t panel_alpha(GuestAddress list, int32_t alpha) {
  // An open or opening list reports 255 and ignores the passed alpha, because the fade-in then
  // comes from headerAlpha and barAlpha. A closing list follows the passed alpha until it reaches
  // 0. Callers must test for a negative result before multiplying with it.
  const int32_t s = nmCmdListGetDisplayState(list);
  if (s == kFclListOpen || s == kFclListOpening) return 255;
  if (s == kFclListClosing && alpha != 0) return alpha;
  return -1;
}

void scroll_bar(int32_t x, int32_t y, int32_t m, const FclShopListWork* w, GuestAddress list, int32_t bar, int32_t dy,
                int32_t thumb, int32_t height, int32_t dt) {
  // Two alphas combined: m fades the whole panel, barAlpha the bar alone. With m at 128 and
  // barAlpha at 255 the bar is drawn at 128.
  const int32_t a = m * w->barAlpha / 255;
  scaled(x + w->barX - 21, y + w->barY + dy, a, bar, w->barScale);
  // The thumb shares the bar's offset and scale but sits two pixels further right. It starts dt
  // below the bar's base and moves down by up to `height` pixels as the list scrolls.
  scaled(x + w->barX - 19, y + w->barY + top_fraction(list) * height / 65535 + dt, a, thumb, w->barScale);
}

// Help line and detail boxes pick the list's cursor row. Choice: the Weapon, Accessory,
// Drugstore and Company panels, whose help line the rules leave unnamed, use FUN_003f7c60's.
void* cursor_host(GuestAddress list) {
  // Turns the cursor's guest address into a host pointer and keeps an empty cursor as null, which
  // the panels test before drawing a box and help_line tests itself.
  const GuestAddress n = cursor_of(list);
  return n ? qz_g2h(n) : nullptr;
}

// Which body a row's content is drawn with.
enum class Content { Generic, Semblan };

// Both bodies take the same arguments, so draw_row can handle the animation without knowing what a
// row contains.
void row_content(Content kind, int32_t x, int32_t y, int32_t alpha, void* list, void* node, int32_t mode) {
  if (kind == Content::Semblan) FUN_003f5830(x, y, alpha, list, node, mode);
  else fclShopDrawListRow(x, y, alpha, list, node, mode);
}

void badges(int32_t x, int32_t y, int32_t alpha, const FclShopListWork* w, const FclShopListRow* r) {
  // Rows without the sale flag leave before the type is looked at.
  if (!(r->flags & kFclShopRowSale)) return;
  // Only shop types 0 to 3 have badges; a discounted row of another type shows none.
  if (w->type < 0 || w->type > 3) return;
  const int32_t* b = kBadges[w->type];
  // The layers overlap at one position, so their order matters: base, percentage, then the tag on
  // top. When a row carries both percentage flags, the 50 % one wins.
  sprite(x, y, alpha, b[0]);
  if (r->flags & kFclShopRow50) sprite(x, y, alpha, b[2]);
  else if (r->flags & kFclShopRow30) sprite(x, y, alpha, b[1]);
  sprite(x, y, alpha, b[3]);
}

// What differs between the row callbacks. With `cascade` the rows slide in one after another while
// the list opens; without it they stand at their final place from the first frame.
struct RowStyle {
  int32_t cursorSprite;
  bool badges, cascade;
  Content content;
  int32_t mode;  // the content's mode without the cursor bit
};

// Shared body of the row callbacks. The display state decides the position and alpha, the style
// decides the sprites and the content. In a state other than open, closing or opening nothing is
// drawn.
void draw_row(int32_t x, int32_t y, int32_t alpha, void* list, void* node, const RowStyle& s) {
  const GuestAddress l = G(list), n = G(node);
  const FclShopListWork* w = fclShopListWorkOf(l);
  const FclShopListRow* r = fclShopListRowOf(n);
  // Compares guest addresses, so the node passed in must be the list's own node and not a copy of
  // it.
  const bool cursor = n == cursor_of(l);
  const int32_t mode = s.mode | (cursor ? kFclRowCursor : 0);
  switch (nmCmdListGetDisplayState(l)) {
    case kFclListOpen:
      // Badges come first so that the cursor bar and the row's text lie over them. They appear in
      // the open state alone, so they are absent while the list slides.
      if (s.badges) badges(x, y, alpha, w, r);
      // An inactive list keeps its cursor position but hides the bar, which leaves the highlight
      // to the window that has the input.
      if (cursor && !inactive(w)) sprite(x, y, alpha, s.cursorSprite);
      row_content(s.content, x, y, alpha, list, node, mode);
      break;
    case kFclListClosing:
      // Rows leave together with the panel by adding its offset. The update callbacks set panelX
      // to -80 at counter 5 and -160 from 11 on, so the rows end 160 pixels to the left.
      x += w->panelX;
      y += w->panelY;
      if (cursor) sprite(x, y, alpha, s.cursorSprite);
      row_content(s.content, x, y, alpha, list, node, mode);
      break;
    case kFclListOpening: {
      if (!s.cascade) {
        if (cursor) sprite(x, y, alpha, s.cursorSprite);
        row_content(s.content, x, y, alpha, list, node, mode);
        break;
      }
      const int32_t f = counter_of(l);
      const GuestAddress top = qz_guest_read32(record_of(l) + kNmCmdTop);
      const int32_t d = row_number(n) - row_number(top);
      // Number of slide steps done, 0 to 5, delayed by one frame for each row below the top one.
      // At counter 4 the third visible row (d = 2) has done 2 steps.
      const int32_t slide = f < d ? 0 : (f - d < 5 ? f - d : 5);
      if (cursor) {
        // The bar waits for four frames and then fades in at its final place while the text still
        // slides: counter 6 gives 510 / 5 = 102, counter 8 gives 204, counter 9 gives 255. The
        // test for f < 4 keeps the unsigned subtraction from going below zero.
        const int32_t a = f < 4 ? 0 : f <= 8 ? static_cast<int32_t>(static_cast<uint32_t>(255 * f - 1020) / 5u) : 255;
        sprite(x, y, a, s.cursorSprite);
      }
      // With 2 steps done the row stands 18 pixels left of its place at alpha 102; with 5 it is in
      // place at 255. The passed alpha is not used during the cascade.
      row_content(s.content, x + 30 * slide / 5 - 30, y, 255 * slide / 5, list, node, mode);
      break;
    }
    default: break;
  }
}

// Picks the style by the list's mode. The trade, combine and Semblan modes leave out the price,
// and the combine mode also keeps unbuyable rows at full brightness. The other modes get the full
// row with its price.
RowStyle antique_row(int16_t mode) {
  switch (mode) {
    case kFclListSemblan: return {136, false, true, Content::Semblan, kFclRowNameOnly};
    case kFclListCombine: return {111, false, true, Content::Generic, kFclRowNameOnly | kFclRowNeverDimmed};
    case kFclListTrade71:
    case kFclListTrade69: return {111, false, true, Content::Generic, kFclRowNameOnly};
    default: return {110, false, true, Content::Generic, 0};
  }
}
// Counterpart of antique_row for the shops that share cursor sprite 35. In the two trade modes the
// rows do not cascade, so they appear at once while the list opens.
RowStyle stock_row(int16_t mode) {
  switch (mode) {
    case kFclListTrade71:
    case kFclListTrade69: return {35, true, false, Content::Generic, kFclRowNameOnly};
    case kFclListSemblan: return {35, true, true, Content::Semblan, kFclRowNameOnly};
    default: return {35, true, true, Content::Generic, 0};
  }
}

// The value of a help line and its kind for the cursor row.
struct Help {
  int32_t kind, value;
};
// Chooses what the help text is looked up by. Kind 2 carries a bag slot, kind 0 a bare item id,
// and kind 1 an id in the low 16 bits with an effect number above it: id 16 with effect 3 becomes
// 0x00030010.
Help help_of(const FclShopListWork* w, const FclShopListRow* r, bool attribute) {
  const bool equipment = (r->item.userClass & kFclClassEquipment) != 0;
  // Must come first: in a sell list the value is the bag slot, which identifies the owned piece
  // itself and not merely its item id.
  if (w->mode == kFclListSell && equipment) return {2, r->item.slot};
  if (!equipment) return {0, r->item.id};
  const int32_t effect = r->item.effect;
  if (!attribute) return {1, r->item.id | effect << 16};
  // The attribute is looked up for ids below 4000; others use 0. A result of 255 means that the
  // added effect stored in the record is used instead.
  uint32_t a = r->item.id < 4000 ? c().attribute(r->item.id) : 0;
  if (a == 255) a = static_cast<uint32_t>(effect);
  return {1, static_cast<int32_t>(r->item.id | (a << 16))};
}
void help_line(int32_t x, int32_t y, int32_t alpha, void* list, void* node, bool attribute) {
  // An empty list has no cursor node and so no help line; the test must stand before the node is
  // converted and read.
  if (!node) return;
  const Help h = help_of(fclShopListWorkOf(G(list)), fclShopListRowOf(G(node)), attribute);
  c().help(x, y, 0, colour(alpha), 1, 5, h.kind, h.value);
}

// The Accessory, Drugstore and Company panels.
struct StockPanel {
  // Sprite entries and offsets of one panel. The fields are filled by position in the panel
  // callbacks below, so a change in their order has to be repeated there.
  int32_t header, bar, dy, thumb, height, dt, boxX, boxY;
  int32_t helpX, helpY;  // buy list, from the shifted (x, y)
  void (*sellBox)(int32_t, int32_t, int32_t, int32_t, void*);
  int32_t sellBoxX, sellBoxY, sellHelpX, sellHelpY;  // absolute
};
void stock_panel(int32_t x, int32_t y, int32_t alpha, void* list, const StockPanel& p) {
  const GuestAddress l = G(list);
  const FclShopListWork* w = fclShopListWorkOf(l);
  // Shift first: the header, scroll bar, count box and buy help line are placed from the moved
  // corner and travel with the panel. The sell box and its help line use fixed screen positions
  // and stay where they are.
  x += w->panelX;
  y += w->panelY;
  const int32_t m = panel_alpha(l, alpha);
  if (m >= 0) {
    sprite(x + w->headerX, y + w->headerY, m * w->headerAlpha / 255, p.header);
    scroll_bar(x, y, m, w, l, p.bar, p.dy, p.thumb, p.height, p.dt);
  }
  void* cur = cursor_host(l);
  if (cur) FUN_003f7730(x + p.boxX, y + p.boxY, alpha, list, cur);
  // A panel without a sell box, such as the Company's, uses the buy list's help position in its
  // sell list too.
  if (w->mode == kFclListSell && p.sellBox) {
    if (cur) p.sellBox(p.sellBoxX, p.sellBoxY, alpha, 0, cur);
    help_line(p.sellHelpX, p.sellHelpY, alpha, list, cur, false);
  } else {
    help_line(x + p.helpX, y + p.helpY, alpha, list, cur, false);
  }
}

}  // namespace

// Replaces the calls that these draw functions go through; null restores the built-in ones. The
// pointer alone is kept, so the caller's table must stay alive until another one is set. The
// setting is shared by all lists.
void fclShopUseListDrawCalls(const FclShopListDrawCalls* calls) { sCalls = calls ? calls : &kOwn; }
const FclShopListDrawCalls& fclShopListDrawCalls() { return *sCalls; }

// ---- Panels ----

void fclShopListDrawPanelWeapon(int32_t x, int32_t y, int32_t alpha, void* list) {
  const GuestAddress l = G(list);
  const FclShopListWork* w = fclShopListWorkOf(l);
  // Kept apart from x and y because the header is placed on the screen by its own offset, while
  // the scroll bar and count box follow the panel.
  const int32_t ox = w->panelX, oy = w->panelY;
  const int32_t m = panel_alpha(l, alpha);
  if (m >= 0) {
    const int32_t h = m * w->headerAlpha / 255;
    // The header's mask: a rectangle written into depth only, then the header tested against it.
    c().renderState(8, 1);
    // The order of these calls matters: the first group of states is for the rectangle, the second
    // for sprite 35, which is tested against the depth the rectangle left behind.
    c().renderState(6, 0);
    c().gsState(3, 0x3200D);
    // The rectangle moves with the header while sprite 35 stays at the screen origin, so the
    // masked part changes as the header slides. At headerX -200 the rectangle starts at -63, at 0
    // it starts at 137.
    c().rect(static_cast<float>(w->headerX + 137), 30.0f, 0.0f, 112.0f, 34.0f, 0, 1, 0);
    c().renderState(8, 0);
    c().renderState(6, 1);
    c().gsState(3, 0x7000D);
    // Drawn through spriteKeep instead of sprite(), since the states set just above must hold for
    // this draw.
    c().spriteKeep(0.0f, 0.0f, 1.0f, h, 35, 0, pack(), 0, 0, 0.0f, 1.0f, 1.0f);
    // These two settings follow the masked sprite and precede sprite 36; moved further up they
    // would replace the state the masked draw depends on.
    c().gsState(2, 0x44);
    c().gsState(3, 0x717FB);
    sprite(w->headerX, w->headerY, m, 36);
    scroll_bar(x + ox, y + oy, m, w, l, 38, -1, 39, 104, 3);
  }
  void* cur = cursor_host(l);
  if (cur) FUN_003f7730(x + ox - 21, y + oy + 139, alpha, list, cur);
  // A sell list shows the piece's own stats; a buy list compares the offered piece with what the
  // hero wears. Boxes and help lines stand at fixed screen positions.
  if (w->mode == kFclListSell) {
    if (cur) FUN_003f5ab0(353, 224, alpha, 0, cur);
    help_line(353, 304, alpha, list, cur, false);
  } else {
    if (cur) FUN_003f61d0(349, 224, alpha, 0, cur);
    help_line(353, 307, alpha, list, cur, false);
  }
}

void fclShopListDrawPanelAccessory(int32_t x, int32_t y, int32_t alpha, void* list) {
  // The braces follow the order of StockPanel: header and bar sprites, thumb range, count box, buy
  // help line, then the sell box with its position and its help position.
  stock_panel(x, y, alpha, list, {34, 36, -11, 37, 104, 4, -21, 139, 1, 172, FUN_003f5d10, 346, 230, 347, 308});
}
void fclShopListDrawPanelDrugstore(int32_t x, int32_t y, int32_t alpha, void* list) {
  stock_panel(x, y, alpha, list, {38, 40, -11, 41, 104, 4, -21, 139, 1, 175, FUN_003f5f50, 71, 260, 72, 336});
}
void fclShopListDrawPanelCompany(int32_t x, int32_t y, int32_t alpha, void* list) {
  stock_panel(x, y, alpha, list, {22, 24, -1, 25, 86, 0, -26, 125, -22, 157, nullptr, 0, 0, 0, 0});
}

void fclShopListDrawPanelAntique(int32_t x, int32_t y, int32_t alpha, void* list) {
  const GuestAddress l = G(list);
  FclShopListWork* w = fclShopListWorkOf(l);
  const int32_t s = nmCmdListGetDisplayState(l);
  // Unlike panel_alpha this yields 0 and not -1 for other states, so the sprites below are still
  // submitted, at alpha 0.
  const int32_t h = s == kFclListOpen || s == kFclListOpening ? 255 : s == kFclListClosing ? alpha : 0;
  x += w->panelX;
  y += w->panelY;
  struct ByMode {
    int32_t set, bar, thumb, height;
  };
  // Header set, bar, thumb and thumb travel by mode. The longer travel of 158 belongs to the
  // Semblan and combine lists. The last entry serves the modes not named before it.
  const ByMode b = w->mode == kFclListSemblan  ? ByMode{3, 131, 132, 158}
                   : w->mode == kFclListCombine ? ByMode{2, 112, 113, 158}
                   : w->mode == kFclListTrade71 ? ByMode{1, 209, 113, 104}
                   : w->mode == kFclListTrade69 ? ByMode{0, 209, 113, 104}
                                                : ByMode{4, 195, 113, 104};
  // The address of panelX is passed because the header routine reads the fields after it as well,
  // up to panelAlpha.
  FUN_003f4a90(x, y, h, b.set, 0, &w->panelX);
  const int32_t barAlpha = h * w->barAlpha / 255;
  scaled(x + w->barX, y + w->barY, barAlpha, b.bar, w->barScale);
  scaled(x + w->barX, y + w->barY + top_fraction(l) * b.height / 65535, barAlpha, b.thumb, w->barScale);
  void* cur = cursor_host(l);
  // The panel's own fade, used for most detail boxes. While opening it rises over five counts, for
  // instance to 102 at counter 2. The help lines take the callback's alpha instead.
  const int32_t pa = w->panelAlpha;
  switch (w->mode) {
    case kFclListSemblan: break;
    case kFclListCombine:
      if (cur) FUN_003f6f20(x + 345, y + 95, pa, 0, cur);
      help_line(x + 246, y + 200, alpha, list, cur, false);
      if (cur) FUN_003f7890(x, y + 40, pa, 0, 0, cur);
      break;
    case kFclListTrade71:
    case kFclListTrade69:
      // Both trade modes use the same box, moved by a few pixels: (129, 256) for kFclListTrade71
      // and (122, 255) for kFclListTrade69.
      if (cur) FUN_003f7390(w->mode == kFclListTrade71 ? 129 : 122, w->mode == kFclListTrade71 ? 256 : 255, pa, 0, cur);
      help_line(x + 285, y + 94, alpha, list, cur, true);
      if (cur) FUN_003f7890(x, y, alpha, 1, 0, cur);
      break;
    default:
      if (cur) FUN_003f67e0(279, 210, pa, 1, 0, cur);
      help_line(321, 307, alpha, list, cur, true);
      if (cur) FUN_003f7890(x, y, pa, 0, 0, cur);
      break;
  }
}

void FUN_003f4a90(int32_t x, int32_t y, int32_t h, int32_t set, int32_t, void* panel) {
  // Relies on the layout of FclShopListWork: panelX lies at byte 40 and panelAlpha at 52, so index
  // 6 of this 16-bit view is the panel alpha. Moving either field breaks the read below.
  const auto* offset = static_cast<const int16_t*>(panel);  // panel x, panel y, ..., panel alpha at +12
  const float k = *qz_guest_ptr<const float>(kHeaderFactorWord);
  // Three factors: the list's alpha h, the constant k and the panel's alpha. At panelAlpha 255 the
  // result is h * k, at 0 the header vanishes. The division goes through the console's float
  // helper, and the fraction is dropped.
  const int32_t a = static_cast<int32_t>(qzpc_ee_div(static_cast<float>(offset[6]) * (static_cast<float>(h) * k), 255.0f));
  x += offset[0];
  y += offset[1];
  // The arrays are also the drawing order, with later sprites over earlier ones.
  static constexpr int32_t kSet0[] = {207, 208, 213, 214, 210, 211, 212}, kSet2[] = {108, 109, 114, 115, 127, 128},
                           kSet3[] = {157, 158}, kSet4[] = {193, 194, 204, 205};
  auto draw = [&](const int32_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) sprite(x, y, a, s[i]);
  };
  // Sets 0 and 1 share their sprites; the two trade modes differ in their detail box position. An
  // unknown set draws nothing.
  switch (set) {
    case 0:
    case 1: draw(kSet0, std::size(kSet0)); break;
    case 2: draw(kSet2, std::size(kSet2)); break;
    case 3: draw(kSet3, std::size(kSet3)); break;
    case 4: draw(kSet4, std::size(kSet4)); break;
    default: break;
  }
}

// ---- Rows ----

void fclShopListDrawRowWeapon(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  // No cascade: the rows stand still while the panel and header animate around them.
  draw_row(x, y, alpha, list, node, {37, true, false, Content::Generic, 0});
}
void fclShopDrawSlidingStock(int32_t x, int32_t y, int32_t alpha, void* list, void* node, int32_t cursorSprite) {
  // The cascading row with badges and price; the shops that use it differ in the cursor sprite
  // they pass.
  draw_row(x, y, alpha, list, node, {cursorSprite, true, true, Content::Generic, 0});
}
void fclShopListDrawRowAccessory(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  fclShopDrawSlidingStock(x, y, alpha, list, node, 35);
}
void fclShopListDrawRowDrugstore(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  fclShopDrawSlidingStock(x, y, alpha, list, node, 39);
}
void fclShopListDrawRowCompany(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  draw_row(x, y, alpha, list, node, {23, false, true, Content::Generic, 0});
}
void fclShopListDrawRowAntique(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  // The mode is read at each draw, so one callback serves the trade, combine and Semblan lists as
  // well as the ordinary one.
  draw_row(x, y, alpha, list, node, antique_row(fclShopListWorkOf(G(list))->mode));
}
void FUN_003f85a0(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  draw_row(x, y, alpha, list, node, stock_row(fclShopListWorkOf(G(list))->mode));
}

void fclShopDrawListRow(int32_t x, int32_t y, int32_t alpha, void* list, void* node, int32_t mode) {
  const FclShopListWork* w = fclShopListWorkOf(G(list));
  const FclShopListRow* r = fclShopListRowOf(G(node));
  const bool cursor = (mode & kFclRowCursor) != 0;
  // The highlight needs both the cursor and an active list. It selects the second frame of an icon
  // pair, the price font and the sold-out sprite.
  const int32_t h = cursor && !inactive(w) ? 1 : 0;
  // Text style: 5 for a plain row, 6 for the highlighted one, and 1 for a highlighted row that has
  // the extra flag.
  const int32_t style = !cursor || inactive(w) ? 5 : (r->flags & kFclShopRowExtra) ? 1 : 6;
  const int32_t a = alpha;
  // An unbuyable row, which includes equipment being worn in a sell list, is darkened by scaling
  // the alpha. The new mark and the sold-out mark use the undimmed value and stay clear.
  const int32_t dimmed = (r->flags & kFclShopRowUnbuyable) && !(mode & kFclRowNeverDimmed)
                             ? static_cast<int32_t>(static_cast<float>(a) * dim_factor())
                             : a;
  if (r->flags & kFclShopRowNew) sprite(x, y, a, 1);
  // Icon frames lie in pairs, plain then highlighted: user index 3 uses frames 6 and 7.
  sprite(x, y, dimmed, 0, 2 * user_index(r) + h);
  item_name(x + 32, y + 1, r->item.id, r->item.rank, style, colour(dimmed));
  // Stands before the sold-out test, so name-only lists show neither the mark nor a price.
  if (mode & kFclRowNameOnly) return;
  if (r->flags & kFclShopRowSoldOut) {
    // The type comes from the open shop and not from the list's work area. Leaving inside this
    // branch means that a sold-out row has no price, even in shops without a mark.
    const int32_t t = fclShopOpenType();
    // The sold-out table holds shop types 0 to 4: other shops show no mark.
    if (t >= 0 && t <= 4) sprite(x, y, a, kSoldOut[t][h]);
    return;
  }
  number(x + 364, y + 11, r->item.price, kPriceFont[h], 9, colour(dimmed));
}

// The Semblan row: its row data holds the Semblan record's address at 20, an icon index at 24
// and an item id at 28.
void FUN_003f5830(int32_t x, int32_t y, int32_t alpha, void*, void* node, int32_t mode) {
  const GuestAddress data = qz_h2g(fclShopListRowOf(G(node)));
  const uint32_t flags = qz_guest_read32(data);
  // The masked bit is used directly as 0 or 1, in frame numbers, the font style and the index into
  // kPriceFont, so kFclRowCursor has to be the lowest bit.
  const int32_t b = mode & kFclRowCursor;
  const int32_t a = (flags & kFclShopRowUnbuyable) ? static_cast<int32_t>(static_cast<float>(alpha) * dim_factor()) : alpha;
  sprite(x, y, a, 133, 2 * b);
  sprite(x, y, a, 134, 2 * b);
  const GuestAddress semblan = qz_guest_read32(data + 20);
  // Mend: a row without a Semblan record shows its frame only (the console read address 0).
  if (semblan) {
    const uint16_t id = *qz_guest_ptr<uint16_t>(semblan + 2);
    // Base records are 14 bytes apart and are found by the Semblan id; the byte at offset 2 is
    // used. It counts from 1, and 1 gives frame 0, or 1 on the cursor row.
    const uint8_t arcana = *qz_guest_ptr<uint8_t>(qz_guest_read32(kSemblanBaseWord) + 14u * id + 2);
    sprite(x + 14, y + 3, a, 3, 2 * (arcana - 1) + b);
    const char* name = qz_guest_ptr<const char>(qz_guest_read32(kSemblanNameWord) + 17u * id);
    // The width limit of 120 keeps long names clear of the number that starts further right.
    c().textSqueezed(static_cast<float>(x + 117), static_cast<float>(y + 2), 0.0f, colour(a), 5 + b, 1, name, 0, 120);
    number(x + 334, y + 10, *qz_guest_ptr<uint8_t>(semblan + 4), kPriceFont[b], 1, colour(a));
  }
  // Item id 0 means that the row has no item; its icon and name are then left out.
  const uint16_t item = *qz_guest_ptr<uint16_t>(data + 28);
  if (item != 0) {
    sprite(x + 350, y - 1, a, 4, 2 * *qz_guest_ptr<uint8_t>(data + 24) + b);
    if (const char* text = c().itemName(item, 2))
      c().textSqueezed(static_cast<float>(x + 388), static_cast<float>(y + 1), 0.0f, colour(a), 5 + b, 1, text, 0, 115);
  }
  // Drawn last, over the whole row, and left out on the cursor row.
  if (b == 0) sprite(x, y, a, 137);
}

// ---- Count boxes and help lines ----

void FUN_003f7730(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  const FclShopListWork* w = fclShopListWorkOf(G(list));
  // Mend: a list of a shop type beyond the box table (5 to 7) shows no box (the console read past it).
  if (w->type < 0 || w->type > 4) return;
  // The box sprites go first and the count on top. The width of two in the format keeps a single
  // digit in the right column: 7 prints as a space and 7.
  for (int32_t s : kOwnedBox[w->type]) sprite(x, y, alpha, s);
  number(x + 139, y + 12, fclShopListRowOf(G(node))->item.owned, 1, 1, colour(alpha), "%2d");
}

void FUN_003f7890(int32_t x, int32_t y, int32_t alpha, int32_t kind, int32_t, void* node) {
  // Set by the two known kinds; any other kind returns before the number is drawn, so neither is
  // read unset.
  int32_t nx, ny;
  if (kind == 1) {
    sprite(x, y, alpha, 216);
    sprite(x, y, alpha, 218);
    nx = x + 547, ny = y + 162;
  } else if (kind == 0) {
    for (int32_t s : {196, 197, 198}) sprite(x, y, alpha, s);
    nx = x + 149, ny = y + 153;
  } else {
    return;
  }
  number(nx, ny, fclShopListRowOf(G(node))->item.owned, 3, 1, colour(alpha), "%2d");
}

// The two help callbacks differ in the effect they name: this one looks up the item's attribute
// first, the next one uses the record's added effect directly.
void FUN_003f7a80(int32_t x, int32_t y, int32_t alpha, void* list, void* node) { help_line(x, y, alpha, list, node, true); }
void FUN_003f7c60(int32_t x, int32_t y, int32_t alpha, void* list, void* node) { help_line(x, y, alpha, list, node, false); }

// The buy list's panel callbacks for shop types 0 to 7, four bytes each. They begin 32 bytes after
// the update callbacks, where fclShopBuyListCallbacks reads them. Types 5 to 7 share the Accessory
// panel.
QZ_PATCH(0x6AEE20, fclShopListDrawPanelWeapon, "viiip");
QZ_PATCH(0x6AEE24, fclShopListDrawPanelAccessory, "viiip");
QZ_PATCH(0x6AEE28, fclShopListDrawPanelDrugstore, "viiip");
QZ_PATCH(0x6AEE2C, fclShopListDrawPanelCompany, "viiip");
QZ_PATCH(0x6AEE30, fclShopListDrawPanelAntique, "viiip");
QZ_PATCH(0x6AEE34, fclShopListDrawPanelAccessory, "viiip");
QZ_PATCH(0x6AEE38, fclShopListDrawPanelAccessory, "viiip");
QZ_PATCH(0x6AEE3C, fclShopListDrawPanelAccessory, "viiip");
// The buy list's row callbacks, in the same order of types, 64 bytes into the table.
QZ_PATCH(0x6AEE40, fclShopListDrawRowWeapon, "viiipp");
QZ_PATCH(0x6AEE44, fclShopListDrawRowAccessory, "viiipp");
QZ_PATCH(0x6AEE48, fclShopListDrawRowDrugstore, "viiipp");
QZ_PATCH(0x6AEE4C, fclShopListDrawRowCompany, "viiipp");
QZ_PATCH(0x6AEE50, fclShopListDrawRowAntique, "viiipp");
QZ_PATCH(0x6AEE54, FUN_003f85a0, "viiipp");
QZ_PATCH(0x6AEE58, FUN_003f85a0, "viiipp");
QZ_PATCH(0x6AEE5C, FUN_003f85a0, "viiipp");
// The sell list's panels by shop type. Type 4 takes the Accessory panel here, whereas its buy list
// has the Antique one.
QZ_PATCH(0x6AF070, fclShopListDrawPanelWeapon, "viiip");
QZ_PATCH(0x6AF074, fclShopListDrawPanelAccessory, "viiip");
QZ_PATCH(0x6AF078, fclShopListDrawPanelDrugstore, "viiip");
QZ_PATCH(0x6AF07C, fclShopListDrawPanelCompany, "viiip");
QZ_PATCH(0x6AF080, fclShopListDrawPanelAccessory, "viiip");
QZ_PATCH(0x6AF084, fclShopListDrawPanelAccessory, "viiip");
QZ_PATCH(0x6AF088, fclShopListDrawPanelAccessory, "viiip");
QZ_PATCH(0x6AF08C, fclShopListDrawPanelAccessory, "viiip");
// The sell list's rows. From type 4 on they use FUN_003f85a0, which picks its style from the
// list's mode.
QZ_PATCH(0x6AF090, fclShopListDrawRowWeapon, "viiipp");
QZ_PATCH(0x6AF094, fclShopListDrawRowAccessory, "viiipp");
QZ_PATCH(0x6AF098, fclShopListDrawRowDrugstore, "viiipp");
QZ_PATCH(0x6AF09C, fclShopListDrawRowCompany, "viiipp");
QZ_PATCH(0x6AF0A0, FUN_003f85a0, "viiipp");
QZ_PATCH(0x6AF0A4, FUN_003f85a0, "viiipp");
QZ_PATCH(0x6AF0A8, FUN_003f85a0, "viiipp");
QZ_PATCH(0x6AF0AC, FUN_003f85a0, "viiipp");
// In each signature string the first letter is the result and the others are the parameters in
// order, i for an integer and p for a pointer. A changed parameter list needs its string changed
// too.
QZ_NATIVE(0x3F55B0, fclShopDrawListRow, "viiippi");
QZ_NATIVE(0x3F5830, FUN_003f5830, "viiippi");
QZ_NATIVE(0x3F85A0, FUN_003f85a0, "viiipp");
QZ_NATIVE(0x3F7730, FUN_003f7730, "viiipp");
QZ_NATIVE(0x3F7A80, FUN_003f7a80, "viiipp");
QZ_NATIVE(0x3F7C60, FUN_003f7c60, "viiipp");
QZ_NATIVE(0x3F4A90, FUN_003f4a90, "viiiiip");
QZ_NATIVE(0x3F7890, FUN_003f7890, "viiiiip");

// ---- Detail boxes ----

namespace {

// Bit i shows stats[i]. Category 0 has bits 0 and 1, attack and accuracy; category 1 has defense,
// category 2 evasion, and the last two show none.
constexpr uint32_t kShownStats[5] = {0x03, 0x04, 0x08, 0, 0};
// The stat index compared in each line, by sort category, with -1 for no line. Category 0 compares
// attack and then accuracy, category 1 defense in the first line, category 2 evasion in the
// second.
constexpr int32_t kFirstLine[5] = {0, 2, -1, -1, -1}, kSecondLine[5] = {1, -1, 3, -1, -1};
// Number positions in a grid of two by two, 124 pixels apart across and 21 down. stat_box places
// its covers with the same steps, so both must change together.
constexpr int32_t kStatPoint[4][2] = {{98, 35}, {222, 35}, {98, 56}, {222, 56}};
constexpr int32_t kDrugIcon[14] = {0, 1, 7, 8, 2, 4, 11, 3, 0, 5, 6, 9, 0, 10};
// Class bits of the pieces that have no second comparison line.
constexpr uint32_t kNoSecondLine = 0xD00;

const FclShopListRow* row_at(void* node) { return fclShopListRowOf(G(node)); }
// Limits the category to 0 to 4 so that it can index the five-entry tables above.
int32_t slot_of(const FclShopListRow* r) {
  const int32_t s = fclShopClassSlot(r->item.userClass);
  return s < 5 ? s : 4;  // the tables cover the five sort categories; others show nothing
}
// Used for labels and covers that do not apply to the piece; 255 becomes 127.
int32_t half_of(int32_t a) { return static_cast<int32_t>(static_cast<float>(a) * 0.5f); }
void centred(int32_t x, int32_t y, int32_t value, int32_t a) { number(x, y, value, 1, 2, colour(a)); }
// Four copies, 17 pixels apart, fill the width of a comparison line.
void four_covers(int32_t x, int32_t y, int32_t a, int32_t entry) {
  for (int32_t dx : {0, 17, 34, 51}) sprite(x + dx, y, a, entry);
}

// The stat of the hero's worn equipment in a slot; 0 with nothing worn there.
int32_t worn_stat(int32_t slot, int32_t (*stat)(int32_t, int32_t)) {
  // The piece is looked up through the hero's worn slot, which gives a bag entry; the stat
  // function then reads that entry.
  const int32_t entry = datGetEquipmentIdx(1, slot);
  // Mend: an empty slot (entry -1) shows 0 instead of reading before the bag.
  return entry < 0 ? 0 : stat(1, entry);
}
// Slot 1 compares defense and slot 0 attack. comparison_lines calls this for those two alone.
int32_t worn_first(int32_t slot) {
  return slot == 1 ? worn_stat(1, datGetEquipmentDefense) : worn_stat(0, datGetEquipmentAttack);
}
// Evasion for slot 2, accuracy otherwise. comparison_second has already turned away the categories
// without a second line, which leaves 0 and 2.
int32_t worn_second(int32_t slot) {
  return slot == 2 ? worn_stat(2, datGetEquipmentEvasion) : worn_stat(slot, datGetEquipmentAccuracy);
}

void stat_box(int32_t x, int32_t y, int32_t a, const FclShopListRow* r, int32_t cover) {
  const int32_t s = slot_of(r);
  // All four cells are filled, with a number or with a cover. For a weapon, cells 0 and 1 hold
  // numbers, while cell 3 gets its cover at (x + 124, y + 21).
  for (int32_t i = 0; i < 4; ++i) {
    if (kShownStats[s] & (1u << i)) centred(x + kStatPoint[i][0], y + kStatPoint[i][1], r->item.stats[i], a);
    else sprite(x + (i & 1 ? 124 : 0), y + 21 * (i / 2), a, cover);
  }
}

// The two comparison lines shared by the weapon and Antique boxes.
struct Lines {
  // Vertical offsets of the two lines, columns for the worn and the new value, the number's drop
  // within a line, and the sprites. Weapon and Antique boxes differ in these numbers alone.
  int32_t dy1, dy2, wornX, newX, numberDy, frame, cover, coverAlpha;
};
void comparison_lines(int32_t x, int32_t y, int32_t a, const FclShopListRow* r, const Lines& l) {
  const int32_t s = slot_of(r);
  // Worn value on the left, offered value on the right, with the frame between the two draws.
  // Categories without a first line are covered instead.
  if (s == 0 || s == 1) {
    centred(x + l.wornX, y + l.dy1 + l.numberDy, worn_first(s), a);
    sprite(x, y + l.dy1, a, l.frame);
    centred(x + l.newX, y + l.dy1 + l.numberDy, r->item.stats[kFirstLine[s]], a);
  } else {
    four_covers(x, y + l.dy1, l.coverAlpha, l.cover);
  }
}
void comparison_second(int32_t x, int32_t y, int32_t a, const FclShopListRow* r, const Lines& l) {
  const int32_t s = slot_of(r);
  // The mask hits class bits 8, 10 and 11, so category 1 (0x100) and category 4 (0x400) stop here,
  // while 0 and 2 (0x200) go on. The test for -1 guards the index used below.
  if ((r->item.userClass & kNoSecondLine) || kSecondLine[s] < 0) {
    four_covers(x, y + l.dy2, l.coverAlpha, l.cover);
    return;
  }
  centred(x + l.wornX, y + l.dy2 + l.numberDy, worn_second(s), a);
  sprite(x, y + l.dy2, a, l.frame);
  centred(x + l.newX, y + l.dy2 + l.numberDy, r->item.stats[kSecondLine[s]], a);
}

}  // namespace

void FUN_003f5ab0(int32_t x, int32_t y, int32_t a, int32_t, void* node) {
  const FclShopListRow* r = row_at(node);
  for (int32_t e : {54, 55}) sprite(x, y, a, e);
  sprite(x, y, a, 56, user_index(r));
  for (int32_t e : {57, 58, 59}) sprite(x, y, a, e);
  // Drawn last so that the numbers and covers lie over the box sprites.
  stat_box(x, y, a, r, 60);
}

void FUN_003f5d10(int32_t x, int32_t y, int32_t a, int32_t, void* node) {
  const FclShopListRow* r = row_at(node);
  sprite(x, y, a, 52);
  sprite(x, y, a, 53, user_index(r));
  for (int32_t e : {54, 55, 56}) sprite(x, y, a, e);
  stat_box(x, y, a, r, 57);
}

void FUN_003f5f50(int32_t x, int32_t y, int32_t a, int32_t, void* node) {
  const FclShopListRow* r = row_at(node);
  // The icon table has 14 entries but a user index can reach 255, so the index is checked before
  // it is used.
  const int32_t u = user_index(r);
  sprite(x, y + 1, a, 56);
  // User indices beyond the icon table show frame 0.
  sprite(x, y + 1, a, 57, u < 14 ? kDrugIcon[u] : 0);
  for (int32_t e : {58, 59, 60}) sprite(x, y, a, e);
  stat_box(x, y, a, r, 61);
}

void FUN_003f61d0(int32_t x, int32_t y, int32_t a, int32_t, void* node) {
  const FclShopListRow* r = row_at(node);
  const int32_t s = slot_of(r), half = half_of(a);
  sprite(x, y, a, 54);
  sprite(x, y, a, 55);
  sprite(x, y, a, 56, user_index(r));
  // Armour categories use their own pair of labels and fade the one without a value: category 1
  // keeps the first label full, category 2 the second. Other categories show the two weapon labels
  // at full alpha.
  if (s == 1 || s == 2) {
    sprite(x, y, s == 1 ? a : half, 63);
    sprite(x, y, (r->item.userClass & kNoSecondLine) ? half : a, 64);
  } else {
    sprite(x, y, a, 61);
    sprite(x, y, a, 62);
  }
  // With these offsets the first line's numbers stand at y + 34, the worn value at x + 123 and the
  // offered one at x + 193; the second line is 27 pixels lower.
  const Lines l{27, 54, 123, 193, 7, 65, 66, a};
  sprite(x, y + 27, a, 55);
  comparison_lines(x, y, a, r, l);
  sprite(x, y + 54, a, 55);
  comparison_second(x, y, a, r, l);
}

void FUN_003f67e0(int32_t x, int32_t y, int32_t a, int32_t kind, int32_t, void* node) {
  const FclShopListRow* r = row_at(node);
  const int32_t s = slot_of(r), half = half_of(a);
  if (kind == 1) {
    sprite(x, y, a, 199);
    sprite(x, y, a, 200);
  } else if (kind == 0) {
    sprite(x, y, a, 177);
  }
  sprite(x, y, a, 201);
  sprite(x, y, a, 181);
  sprite(x + 112, y + 8, a, 5, user_index(r));
  // p belongs to the first line and q to the second. A weapon has both full, category 1 the first
  // alone, category 2 the second alone; the rest are halved.
  const int32_t p = s == 0 || s == 1 ? a : half, q = (r->item.userClass & kNoSecondLine) ? half : a;
  sprite(x, y, p, s == 1 || s == 2 ? 202 : 179);
  sprite(x, y, q, s == 1 || s == 2 ? 203 : 180);
  // The covers here use half alpha, unlike those of the weapon box, which use the full value.
  const Lines l{28, 56, 133, 203, 13, 182, 206, half};
  sprite(x, y + 28, a, 181);
  comparison_lines(x, y, a, r, l);
  sprite(x, y + 56, a, 181);
  comparison_second(x, y, a, r, l);
}

void FUN_003f6f20(int32_t x, int32_t y, int32_t a, int32_t, void* node) {
  const FclShopListRow* r = row_at(node);
  const int32_t s = slot_of(r), half = half_of(a);
  // The two back sprites are scaled by the same factor as the Antique header, so that the box
  // fades in step with it.
  const int32_t faded = static_cast<int32_t>(*qz_guest_ptr<const float>(kHeaderFactorWord) * static_cast<float>(a));
  sprite(x, y, faded, 117);
  sprite(x, y, faded, 118);
  sprite(x, y, a, 119);
  sprite(x, y, a, 120);
  sprite(x + 137, y + 8, a, 5, user_index(r) + 22);
  sprite(x, y, a, 121);
  sprite(x, y, a, 122);
  const int32_t b = s == 1 || s == 2 ? half : a;
  sprite(x, y, b, 123);
  sprite(x, y, b, 124);
  sprite(x, y + 35, a, 125);
  // Shows the piece's own value with no worn value beside it. The check of s comes first and the
  // table is read for categories 0 and 1 only.
  if (s > 1 || kFirstLine[s] < 0) sprite(x, y + 35, half, 126);
  else centred(x + 157, y + 49, r->item.stats[kFirstLine[s]], a);
  sprite(x, y + 62, a, 125);
  if ((r->item.userClass & kNoSecondLine) || kSecondLine[s] < 0) sprite(x, y + 62, half, 126);
  else centred(x + 157, y + 76, r->item.stats[kSecondLine[s]], a);
}

void FUN_003f7390(int32_t x, int32_t y, int32_t a, int32_t, void* node) {
  const FclShopListRow* r = row_at(node);
  // The array order is the layer order, so 226 lies at the bottom although its number is the
  // highest.
  for (int32_t e : {226, 219, 220, 221, 223, 224, 225}) sprite(x, y, a, e);
  for (int32_t k = 0; k < 2; ++k) {
    // In a trade list the stats hold two pairs of item id and required count. The cast to unsigned
    // is needed because the fields are signed: an id above 32767 would otherwise turn negative.
    const int32_t id = static_cast<uint16_t>(r->item.stats[2 * k]), count = r->item.stats[2 * k + 1];
    // A count of 0 marks an unused pair. The line position depends on k, so a second pair keeps
    // its place at y + 42 even when the first is missing.
    if (count == 0) continue;
    const int32_t Y = y + 16 + 26 * k;
    sprite(x + 47, Y + 33, a, 0, 27);
    item_name(x + 79, Y + 35, id, 2, 6, colour(a));
    sprite(x + 28, Y, a, 227);
    number(x + 346, Y + 44, count, 1, 1, colour(a));
    sprite(x + 28, Y, a, 228);
    // The owned count beside the required one, asked for at each draw and therefore current after
    // a trade.
    number(x + 450, Y + 44, fclShopCountOwned(id), 1, 1, colour(a));
  }
}

QZ_NATIVE(0x3F5AB0, FUN_003f5ab0, "viiiip");
QZ_NATIVE(0x3F5D10, FUN_003f5d10, "viiiip");
QZ_NATIVE(0x3F5F50, FUN_003f5f50, "viiiip");
QZ_NATIVE(0x3F61D0, FUN_003f61d0, "viiiip");
QZ_NATIVE(0x3F67E0, FUN_003f67e0, "viiiiip");
QZ_NATIVE(0x3F6F20, FUN_003f6f20, "viiiip");
QZ_NATIVE(0x3F7390, FUN_003f7390, "viiiip");

// ---- The buy node's comparison panels ----

namespace {
// Always the plain look: the even icon frame and text style 5, since these panels have no cursor.
void compared_item(int32_t x, int32_t y, int32_t nameX, int32_t nameY, int32_t a, const FclShopItem& item) {
  sprite(x, y, a, 0, 2 * static_cast<int32_t>(item.userClass & 0xFF));
  item_name(nameX, nameY, item.id, item.rank, 5, colour(a));
}
}  // namespace

void FUN_003fca00(int32_t, int32_t, int32_t a) {
  // Drawn at the screen origin whatever position is passed in; only the alpha is used.
  for (int32_t e : {82, 83, 84, 80, 81}) sprite(0, 0, a, e);
}

void fclShopComparisonDrawWeapon(FclShopComparison* r) {
  // A hidden panel leaves before anything is drawn, the shared background included.
  if (!(r->flags & kFclComparisonVisible)) return;
  const int32_t a = r->alpha;
  FUN_003fca00(0, 0, a);
  for (int32_t e : {74, 76, 67}) sprite(24, 75, a, e);
  for (int32_t e : {73, 75, 68}) sprite(55, 187, a, e);
  // Worn piece above, offered piece below. This order must match `rows`, because one index runs
  // over both.
  const FclShopItem* items[2] = {&r->worn, &r->item};
  const int32_t rows[2] = {95, 187};
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t y0 = rows[k];
    compared_item(200, y0, 232, y0 + 2, a, *items[k]);
    for (int32_t i = 0; i < 4; ++i) {
      // Four columns, 82 pixels apart. A stat of 0 gets the empty column's sprites and no number,
      // so a real 0 and a missing stat look the same.
      const int32_t X = 200 + 82 * i, v = items[k]->stats[i];
      if (v != 0) {
        sprite(X, y0, a, 69);
        sprite(X, y0, a, 70);
        sprite(X, y0, a, 78, i);
        number(275 + 82 * i, y0 + 60, v, 2, 1, colour(a));
      } else {
        sprite(X, y0, a, 71);
        sprite(X, y0, a, 72);
        sprite(X, y0, a, 77, i);
        sprite(X, y0, a, 79);
      }
    }
  }
}

// The accessory form of the comparison: the same scheme of worn piece above and offered piece
// below, but with five stats in columns 66 pixels apart and without the call to FUN_003fca00.
void FUN_003fc540(FclShopComparison* r) {
  if (!(r->flags & kFclComparisonVisible)) return;
  const int32_t a = r->alpha;
  for (int32_t e : {66, 68, 58}) sprite(43, 28, a, e);
  for (int32_t e : {65, 67, 59}) sprite(43, 176, a, e);
  const FclShopItem* items[2] = {&r->worn, &r->item};
  const int32_t rows[2] = {68, 216};
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t y0 = rows[k];
    compared_item(78, y0, 110, y0 + 2, a, *items[k]);
    for (int32_t i = 0; i < 5; ++i) {
      const int32_t X = 78 + 66 * i, v = items[k]->stats[i];
      if (v != 0) {
        sprite(X, y0, a, 62);
        sprite(X, y0, a, 70, i);
        number(104 + 66 * i, y0 + 72, v, 2, 1, colour(a));
      } else {
        sprite(X, y0, a, 64);
        sprite(X, y0, a, 69, i);
        sprite(X, y0, a, 71);
      }
    }
  }
}

// ---- The member equipment lists ----

void fclShopDrawEquipmentStats(int32_t x, int32_t y, int32_t alpha, void* list, void* node, const int32_t* fonts) {
  if (alpha == 0) return;
  const FclShopListRow* r = fclShopListRowOf(G(node));
  // 1 on the list's cursor row. It selects the icon frame, the text style (5 or 6) and the entry
  // of `fonts`, so that array needs two entries.
  const int32_t f = G(node) == cursor_of(G(list)) ? 1 : 0;
  sprite(x + 113, y - 3, alpha, 0, 2 * user_index(r) + f);
  item_name(x + 145, y - 1, r->item.id, r->item.rank, 5 + f, colour(alpha));
  const int32_t font = fonts[f];
  auto stat = [&](int32_t right, int32_t v) { number(right, y + 7, v, font, 1, colour(alpha)); };
  // Weapons print two numbers, armour categories one in the first column, and other pieces only
  // their icon and name.
  switch (fclShopClassSlot(r->item.userClass)) {
    case 0:
      stat(x + 465, r->item.stats[kFclItemAttack]);
      stat(x + 566, r->item.stats[kFclItemAccuracy]);
      break;
    case 1: stat(x + 465, r->item.stats[kFclItemDefense]); break;
    case 2: stat(x + 465, r->item.stats[kFclItemEvasion]); break;
    default: break;
  }
}

namespace {
constexpr int32_t kEquipFonts[2] = {2, 1};
}  // namespace

void FUN_003fd010(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  fclShopDrawEquipmentStats(x, y, alpha, list, node, kEquipFonts);
}
void FUN_003fd320(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  fclShopDrawEquipmentStats(x, y, alpha, list, node, kEquipFonts);
}
void FUN_003fcdc0(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  fclShopDrawEquipmentStats(x, y, alpha, list, node, kEquipFonts);
}
void FUN_003fcad0(int32_t, int32_t, int32_t alpha, void* list) {
  // The help line stands at a fixed place and ignores the list's position. A list without a cursor
  // row draws none.
  help_line(293, 227, alpha, list, cursor_host(G(list)), false);
}
void FUN_003fd030(int32_t, int32_t, int32_t alpha, void* list) {
  help_line(83, 250, alpha, list, cursor_host(G(list)), false);
}

// Two panels, then two rows, one for each layout. fclShopCreateEquipList reads them by layout from
// these addresses when it creates a member's list.
QZ_PATCH(0x7CD970, FUN_003fcad0, "viiip");
QZ_PATCH(0x7CD974, FUN_003fd030, "viiip");
QZ_PATCH(0x7CD978, FUN_003fd010, "viiipp");
QZ_PATCH(0x7CD97C, FUN_003fd320, "viiipp");

// ---- The party view's equipment rows ----

namespace {
// The entries of one row design. Slot sprites are numbered upward from slotBase by sort category,
// so category 2 with a base of 85 draws 87.
struct PartyRowSprites {
  int32_t cursor, frame0, frame1, slotBase, slot0a, slot0b, slot1, slot2;
  bool invert;  // the slot sprites' frame is 1 - f
};
void party_row(int32_t x, int32_t y, int32_t alpha, void* list, void* node, const PartyRowSprites& s) {
  if (alpha == 0) return;
  const FclShopListRow* r = fclShopListRowOf(G(node));
  const int32_t f = G(node) == cursor_of(G(list)) ? 1 : 0;
  if (f) sprite(x, y, alpha, s.cursor);
  sprite(x, y, alpha, s.frame0, -2 * f);
  sprite(x, y, alpha, s.frame1, -2 * f);
  const int32_t slot = fclShopClassSlot(r->item.userClass);
  sprite(x, y, alpha, s.slotBase + slot, f);
  // The two designs store their slot sprites' frames in opposite order; the flag swaps them so
  // that the cursor row still gets its own frame.
  const int32_t g = s.invert ? 1 - f : f;
  switch (slot) {
    case 0:
      sprite(x, y, alpha, s.slot0a, g);
      sprite(x, y, alpha, s.slot0b, g);
      break;
    case 1: sprite(x, y, alpha, s.slot1, g); break;
    case 2: sprite(x, y, alpha, s.slot2, g); break;
    default: break;
  }
}
}  // namespace

void FUN_003fcbe0(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  party_row(x, y, alpha, list, node, {95, 89, 90, 85, 91, 92, 93, 94, false});
}
void FUN_003fd140(int32_t x, int32_t y, int32_t alpha, void* list, void* node) {
  party_row(x, y, alpha, list, node, {83, 77, 78, 73, 79, 80, 81, 82, true});
}

// The facility rectangle without a texture.
void FUN_0040d610(float x, float y, float depth, float width, float height, uint32_t colour, int32_t keep_states) {
  // Forwards the arguments with a last argument of 0. It calls the rectangle routine directly and
  // so does not pass through the replaceable table.
  FUN_0040d640(x, y, depth, width, height, colour, keep_states, 0);
}
QZ_NATIVE_NOSIG(0x40D610, FUN_0040d610);
