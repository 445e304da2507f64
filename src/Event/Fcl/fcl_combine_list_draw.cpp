// The fusion lists' drawing: every main panel (column headers, hero plate, mode title, pick
// prompts, picked-ingredient cards) and every row panel (plates, names, levels, partner masks,
// results, recipe ingredients, highlight) by id, from the fusion sprite pack at fixed offsets
// from the panel's animated position.
#include <cstdio>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_combine_list.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Text/fr_font_draw.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

// Turns the animation state of a list's panels into sprite and text calls, without moving or
// advancing any panel. A draw callback finds the pick list in the command list's user block and
// draws its main panels, then runs the command list's item pass, in which the item callback draws
// the panels of one row. Both levels dispatch on the panel id. They share kFclListRowPass in the
// list's flags: it must be clear for the first set of main panels and set before the item pass,
// because draw_main and draw_row choose what to draw from it. Missing menus, lists, rows or panel
// streams draw nothing.
constexpr GuestAddress kNamesWord = 0x7CE4E4;
// Stride of the name table. Entries are handed on as C strings, so each must hold its own
// terminator.
constexpr uint32_t kNameBytes = 17;
constexpr GuestAddress kNumberGlyph = 0x40EEF0;  // fclDrawSpriteDrawNumberGlyph
constexpr int32_t kAdvance = 15;                 // the number-font width of fonts 3 and 4

float constant(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
// White in the upper three bytes, alpha in the lowest. The mask wraps instead of clamping, so an
// alpha of 256 would become 0.
uint32_t bright(int32_t alpha) { return 0xFFFFFF00u | (static_cast<uint32_t>(alpha) & 0xFF); }
// Dims through alpha alone: the colour stays white, and the scaled alpha is converted back to an
// integer before it is masked.
uint32_t dim(int32_t alpha) {
  return 0xFFFFFF00u |
         (static_cast<uint32_t>(qzpc_ee_ftoi(static_cast<float>(alpha) * constant(kFclCombineDimFactor))) & 0xFF);
}
int32_t arcana_of(int32_t id) { return fclCombineArcanaOf(id); }
// The table is reached through a pointer word, read on each call, and a zero word gives an empty
// name. Id 3 starts 51 bytes in. The id is not range-checked here.
const char* name_of(int32_t id) {
  const GuestAddress names = qz_guest_read32(kNamesWord);
  return names ? qz_guest_ptr<const char>(names + kNameBytes * static_cast<uint32_t>(id)) : "";
}

void sprite(int32_t x, int32_t y, int32_t alpha, int32_t entry, int32_t frame = 0, float depth = 0.0f) {
  fclDrawPackSprite(static_cast<float>(x), static_cast<float>(y), depth, alpha, entry, frame);
}
// Both ends are included: 26 to 31 draws six entries, all at the same position.
void sprites(int32_t x, int32_t y, int32_t alpha, int32_t first, int32_t last) {
  for (int32_t e = first; e <= last; ++e) sprite(x, y, alpha, e);
}
void text(int32_t x, int32_t y, uint32_t colour, int32_t scale, int32_t style, const char* s, int32_t width) {
  frFontDrawTextWidthScaled(static_cast<float>(x), static_cast<float>(y), 0.0f, colour, scale, style, s, 0x10, width);
}
void number(int32_t x, int32_t y, uint32_t colour, int32_t font, int32_t value) {
  // Sixteen bytes hold any int32_t: the longest, -2147483648, needs eleven characters and the
  // terminator.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  fclDrawSpriteDrawNumberText(static_cast<float>(x), static_cast<float>(y), 0.0f, colour, font, digits, 1, kAdvance,
                              kNumberGlyph, 0);
}

// The result points into the live user block rather than a copy, so draw_list's flag changes are
// seen by the draw_main and draw_row calls that follow.
FclCombinePickList* list_of_menu(GuestAddress menu) {
  const GuestAddress user = nmCmdListUserArea(menu);
  return user ? qz_guest_ptr<FclCombinePickList>(user) : nullptr;
}
FclCombinePickRow* row_of(GuestAddress node) { return fclCombineListRowOf(node); }
int32_t item_id(GuestAddress node) { return static_cast<int32_t>(qz_guest_read32(node + kNmNodeId)); }

// The picked-ingredient card at (x, y): frame sprites, then the Semblan of its extra block.
void card(const FclPanel& p, int32_t x, int32_t y, bool second) {
  const int32_t a = p.alpha;
  if (!second) sprite(x, y, a, 21);
  sprite(x, y, a, 22, second ? 1 : 0);
  sprite(x, y, a, 23);
  const DatSemblan* s = p.extra ? qz_guest_ptr<DatSemblan>(p.extra) : nullptr;
  // Without a Semblan, or with id 0, the card stays an empty frame. Returning here also keeps id 0
  // out of the arcana and name lookups.
  if (!s || s->id == 0) return;
  // Entry 24 holds two frames per arcana, counted from 1, and the card uses the first of the pair:
  // arcana 3 gives frame 4.
  sprite(x, y, a, 24, 2 * arcana_of(s->id) - 2);
  text(x + 138, y + 53, bright(a), 6, 3, name_of(s->id), 110);
  sprite(x, y, a, 20);
  number(x + 343, y + 52, bright(a), 3, s->level);
}

// Position and scale follow the hero's stock capacity, with 4 as the base. Capacity 4 draws at
// (p.x + 364, p.y + 136) with scale 1; capacity 8 makes n 4 and moves it to (p.x + 384, p.y +
// 160), with four emblem steps added to the scale.
void emblem(const FclPanel& p, bool pulse) {
  const int32_t n = datSemblanGetHeroStockCapacity() - 4;
  const float s = qzpc_ee_add(1.0f, static_cast<float>(n) * constant(kFclCombineEmblemStep));
  float x = static_cast<float>(p.x + 5 * n + 364), y = static_cast<float>(p.y + 6 * n + 136), scale = s;
  if (pulse) {
    // The pulse grows as the panel fades. At alpha 255 t is 0 and the emblem matches the plain
    // one; at alpha 0 t is 0.4, which adds 0.4 to the scale and shifts it 10 left and 12 up,
    // offsetting the growth.
    const float t = qzpc_ee_div(static_cast<float>(255 - p.alpha) * 0.4f, 255.0f);
    x = qzpc_ee_sub(x, 25.0f * t);
    y = qzpc_ee_sub(y, 30.0f * t);
    scale = qzpc_ee_add(s, t);
  }
  fclSpritePackDrawSpriteEx(x, y, 0.0f, p.alpha, 46, 0, qz_guest_read32(kFclCurrentPackWord), 0, 0, 0.0f, scale, scale);
}

void draw_main(const FclPanel& p, GuestAddress menu) {
  const FclCombinePickList* L = list_of_menu(menu);
  if (!L) return;
  const bool second = (L->flags & kFclListRowPass) != 0;
  const bool late = p.id == 13 || p.id == 14;
  // Panels 13 and 14 are drawn only while kFclListRowPass is set, and the other ids only while it
  // is clear. draw_list can therefore walk the same stream twice without drawing a panel twice.
  if (second != late) return;
  const int32_t x = p.x, y = p.y, a = p.alpha;
  switch (p.id) {
    case 4: sprites(x, y, a, 26, 31); break;
    case 5: {
      sprite(x, y, a, 32);
      // One column header per row in the command list, not per stock slot. Header k sits 22 * k to
      // the right and uses frame 2 * k, so the third is at x + 44 with frame 4.
      const int32_t rows = *qz_guest_ptr<uint16_t>(menu + kNmListCount);
      for (int32_t k = 0; k < rows; ++k) sprite(x + 22 * k, y, a, 33, 2 * k);
      break;
    }
    case 6: sprites(x, y, a, 50, 54); break;
    case 9: sprites(x, y, a, 71, 77); break;
    case 10: sprites(x, y, a, 63, 70); break;
    case 12:
      sprites(x, y, a, 14, 18);
      text(x + 407, y + 51, bright(a), 6, 1, datSemblanGetGivenName(1), 116);
      sprite(x + 3, y, a, 19);
      number(x + 619, y + 53, bright(a), 3, datGetLevel(1));
      break;
    case 13: emblem(p, false); break;
    case 14: emblem(p, true); break;
    case 15:
      sprite(x, y, a, 11, 0, 2.0f);
      // The fusion mode is used directly as the frame number, so each mode value needs its own
      // frame in entry 12.
      sprite(x, y, a, 12, L->mode);
      break;
    case 16: case 17: case 18: case 19: sprite(x, y, a, 13, p.id - 16, 1.0f); break;
    case 20: card(p, x, y, false); break;
    case 21: card(p, x, y + 26, true); break;
    default: break;
  }
}

// Draws one panel of one row. With kFclListRowPass set, most ids draw fixed plates and
// backgrounds; with it clear, they draw the row's own Semblan, result or recipe. The flag is read
// from the list on every call, so the caller's pass decides the branch.
void draw_row(const FclPanel& p, const FclCombineRowDrawArgs& r) {
  // Row fade and panel fade multiply: 128 and 128 give 64. Integer division can reach 0 from two
  // small non-zero values, and the panel is then skipped.
  const int32_t a = r.alpha * p.alpha / 255;
  if (a == 0) return;
  const FclCombinePickList* L = r.list ? qz_guest_ptr<FclCombinePickList>(r.list) : nullptr;
  if (!L) return;
  const bool first = (L->flags & kFclListRowPass) != 0;
  const int32_t cursor = (r.flags & kFclCombineRowCursor) ? 1 : 0;
  const bool greyed = (r.flags & kFclCombineRowGreyed) != 0;
  const int32_t x = r.x + p.x, y = r.y + p.y;
  void* menu = r.menu ? qz_g2h(r.menu) : nullptr;
  void* node = r.node ? qz_g2h(r.node) : nullptr;
  switch (p.id) {
    case 0:
      if (first) {
        sprite(x, y, a, greyed ? 35 : 34, cursor);
        sprite(x, y, a, 41);
      } else {
        fclCombineListDrawStockRow(x, y, a, 0, r.node, cursor, greyed);
      }
      break;
    case 1:
      if (first) fclCombineListDrawSlotMask(x, y, a, menu, node, cursor);
      break;
    case 2:
      if (first) {
        sprite(x, y, a, 49);
        sprite(x, y, a, 61);
        sprite(x, y, a, 62);
      }
      break;
    case 3:
    case 7: {
      // Panel 3 vanishes on a greyed row, while panel 7 draws the same result area regardless, 325
      // further left.
      if (p.id == 3 && greyed) break;
      const int32_t rx = p.id == 7 ? x - 325 : x;
      if (first) {
        sprite(rx, y, a, 55);
        sprite(rx, y, a, 56, cursor);
        sprite(rx, y, a, 58);
      } else {
        fclCombineListDrawResult(rx, y, a, nullptr, node, cursor);
      }
      break;
    }
    case 8: {
      // Only the cursor row shows its recipe. The lines take y from the panel alone, leaving out
      // r.y, so the block keeps its height on screen while the cursor moves between rows.
      if (!cursor) break;
      const FclCombinePickRow* row = row_of(r.node);
      if (!row) break;
      if (first) {
        for (int32_t i = 0; i < L->slotCount && i < 8; ++i) {
          // Plate 34 marks an ingredient that was found in the stock, 35 one that is missing. The
          // limit of 8 keeps the index inside the match's semblans array whatever slotCount says.
          sprite(x + 296, p.y + 24 * i, a, row->recipe.semblans[i] ? 34 : 35);
          sprite(x + 296, p.y + 24 * i, a, 41);
        }
      } else {
        fclCombineListDrawRecipeRow(x + 296, p.y, a, r.menu, r.node, 0);
      }
      break;
    }
    case 11:
      // The casts only satisfy the untyped bound signature; the callee reads both structures
      // through const references.
      if (!first) fclCombineList003dcfb0(nullptr, const_cast<FclPanel*>(&p), const_cast<FclCombineRowDrawArgs*>(&r), cursor);
      break;
    default:
      break;
  }
}

// Every panel of a stream, in stream order.
template <class F>
void for_each_panel(GuestAddress stream, F f) {
  if (!stream) return;
  const GuestAddress list = qz_guest_ptr<FclPanelStream>(stream)->list;
  for (GuestAddress n = qz_guest_read32(list + kNmListHead); n;) {
    // The link is read before the panel is handed over, so the walk does not depend on the node
    // after f returns.
    const GuestAddress next = qz_guest_read32(n + kNmNodeNext);
    f(*qz_guest_ptr<FclPanel>(qz_guest_read32(n + kNmNodeData)));
    n = next;
  }
}

void draw_mains(FclCombinePickList* L) {
  for_each_panel(L->panels, [L](const FclPanel& p) { draw_main(p, L->menu); });
}

void draw_item(int32_t x, int32_t y, int32_t alpha, void* menu, void* node, bool recipe) {
  const GuestAddress m = menu ? qz_h2g(menu) : 0, n = node ? qz_h2g(node) : 0;
  FclCombinePickList* L = m ? list_of_menu(m) : nullptr;
  FclCombinePickRow* row = row_of(n);
  if (!L || !row) return;
  uint16_t flags = n == qz_guest_read32(m + kNmListCursor) ? kFclCombineRowCursor : 0;
  if (!recipe) {
    // A stock row is greyed in three cases: it has no Semblan, the last slot is being picked and
    // its preview holds no result, or its Semblan is already among the picks. Recipe rows never
    // get the flag; they show missing ingredients line by line instead.
    const bool greyed = !row->semblan || ((L->flags & kFclListLastSlot) && row->preview.semblan.id == 0) ||
                        fclCombineListFindPicked(L, qz_g2h(row->semblan));
    if (greyed) flags |= kFclCombineRowGreyed;
  }
  // Lives on the stack and holds guest addresses, so it is valid only for the panel walk below.
  const FclCombineRowDrawArgs args = {x, y, static_cast<int16_t>(alpha), flags, qz_h2g(L), qz_h2g(row), m, n};
  for_each_panel(row->panels, [&args](const FclPanel& p) { draw_row(p, args); });
}

void draw_list(void* menu, bool recipe) {
  FclCombinePickList* L = menu ? list_of_menu(qz_h2g(menu)) : nullptr;
  if (!L) return;
  // Cleared first so that the main panels draw whatever state the flag was left in, and cleared
  // again at the end so that panels drawn outside this function see the normal state.
  L->flags &= ~kFclListRowPass;
  draw_mains(L);
  L->flags |= kFclListRowPass;
  nmListRemoveCheckedNodes(L->menu);  // the command list's item pass over the visible rows
  // The second walk draws just panels 13 and 14, after the rows. A recipe list skips it, so those
  // two do not appear there.
  if (!recipe) draw_mains(L);
  L->flags &= ~kFclListRowPass;
}

}  // namespace

// The position and alpha passed in are ignored, since each main panel carries its own.
int32_t fclCombineListDrawCallback(int32_t, int32_t, int32_t, void* menu) {
  draw_list(menu, false);
  return 0;
}
// The string gives the return type first, then the parameters: i for an integer, p for a pointer.
// It has to change together with the function's signature.
QZ_NATIVE(0x3DC210, fclCombineListDrawCallback, "iiiip");

int32_t fclCombineListRecipeDrawCallback(int32_t, int32_t, int32_t, void* menu) {
  draw_list(menu, true);
  return 0;
}
QZ_NATIVE(0x3DEB80, fclCombineListRecipeDrawCallback, "iiiip");

int32_t fclCombineListItemCallback(int32_t x, int32_t y, int32_t alpha, void* menu, void* node) {
  draw_item(x, y, alpha, menu, node, false);
  return 0;
}
QZ_NATIVE(0x3DD800, fclCombineListItemCallback, "iiiipp");

int32_t fclCombineListRecipeItemCallback(int32_t x, int32_t y, int32_t alpha, void* menu, void* node) {
  draw_item(x, y, alpha, menu, node, true);
  return 0;
}
QZ_NATIVE(0x3DEC00, fclCombineListRecipeItemCallback, "iiiipp");

int32_t fclCombineListDrawPanel(void*, void* panel, void* menu) {
  if (panel && menu) draw_main(*static_cast<const FclPanel*>(panel), qz_h2g(menu));
  return 0;
}
QZ_NATIVE(0x3DB650, fclCombineListDrawPanel, "ippp");

int32_t fclCombineListDrawRowPanel(void*, void* panel, void* args) {
  if (panel && args) draw_row(*static_cast<const FclPanel*>(panel), *static_cast<const FclCombineRowDrawArgs*>(args));
  return 0;
}
QZ_NATIVE(0x3DD260, fclCombineListDrawRowPanel, "ippp");

// Called only from the row panels (no guest caller reaches it), so it is not bound.
void fclCombineListDrawStockRow(int32_t x, int32_t y, int32_t alpha, GuestAddress, GuestAddress node, int32_t cursor,
                                int32_t greyed) {
  const FclCombinePickRow* row = row_of(node);
  if (!row) return;
  const DatSemblan* s = row->semblan ? qz_guest_ptr<DatSemblan>(row->semblan) : nullptr;
  if (s) {
    const int32_t arcana = arcana_of(s->id);
    // Frames come in pairs per arcana. For arcana 3 a plain row uses frame 4 and a cursor row
    // frame 5; a greyed row uses 5 with or without the cursor.
    sprite(x, y, alpha, 37, greyed ? 2 * arcana - 1 : 2 * arcana - 2 + cursor);
    // The cursor overrides dimming: a greyed row under it is drawn at full alpha with the cursor's
    // text scale and number font.
    const bool dimmed = greyed && !cursor;
    const uint32_t colour = dimmed ? dim(alpha) : bright(alpha);
    text(x + 118, y + 126, colour, cursor && !dimmed ? 5 : 6, 1, name_of(s->id), 110);
    number(x + 325, y + 127, colour, cursor && !dimmed ? 4 : 3, s->level);
  } else {
    sprite(x, y, alpha, 38);
    // An empty row gets placeholder sprites, eight in the name's place and two in the level's, 21
    // apart.
    for (int32_t k = 0; k < 8; ++k) sprite(x + 21 * k, y, alpha, 39, cursor);
    sprite(x, y, alpha, 40, cursor);
    sprite(x + 21, y, alpha, 40, cursor);
  }
  const int32_t id = item_id(node);
  // Item ids count from 1 here, so id 1 uses frame 0, or 1 when selected or greyed.
  sprite(x, y, alpha, 36, cursor || greyed ? 2 * id - 1 : 2 * id - 2);
}

// Called only from the row panels, so it is not bound.
void fclCombineListDrawRecipeRow(int32_t x, int32_t y, int32_t alpha, GuestAddress menu, GuestAddress node, int32_t) {
  const FclCombinePickList* L = list_of_menu(menu);
  const FclCombinePickRow* row = row_of(node);
  if (!L || !row) return;
  const FclCombineRecipe* recipe = row->recipe.recipe ? qz_guest_ptr<FclCombineRecipe>(row->recipe.recipe) : nullptr;
  for (int32_t i = 0; i < L->slotCount && i < 8; ++i) {
    const int32_t line = y + 24 * i;
    // A found ingredient shows the actual stock Semblan with its level. A missing one is named
    // from the recipe's id, with the flag bits masked off, and is drawn dimmed without a level.
    // Line numbers use 2 * i because i counts from 0, unlike the item ids in the stock row.
    if (const GuestAddress found = row->recipe.semblans[i]) {
      const DatSemblan* s = qz_guest_ptr<DatSemblan>(found);
      sprite(x, line, alpha, 37, 2 * arcana_of(s->id) - 2);
      text(x + 118, line + 126, bright(alpha), 6, 1, name_of(s->id), 110);
      number(x + 325, line + 127, bright(alpha), 3, s->level);
      sprite(x, line, alpha, 36, 2 * i);
    } else {
      const int32_t id = recipe ? recipe->ingredients[i] & kFclIngredientIdMask : 0;
      sprite(x, line, alpha, 37, 2 * arcana_of(id) - 1);
      text(x + 118, line + 126, dim(alpha), 6, 1, name_of(id), 110);
      sprite(x, line, alpha, 36, 2 * i + 1);
    }
  }
}

int32_t fclCombineListDrawSlotMask(int32_t x, int32_t y, int32_t alpha, void*, void* node, int32_t cursor) {
  const FclCombinePickRow* row = node ? row_of(qz_h2g(node)) : nullptr;
  if (!row) return 0;
  const int32_t capacity = datSemblanGetHeroStockCapacity();
  for (int32_t i = 0; i < kFclCombineStockSlots; ++i) {
    // Bit i of the partner mask belongs to stock slot i. With mask 5 and capacity 4 the entries
    // are 42, 43, 42, 43, then 45 for each slot beyond the capacity, where the mask is not
    // consulted.
    if (i < capacity)
      sprite(x + 22 * i, y, alpha, (row->partnerMask >> i) & 1 ? 42 : 43, cursor);
    else
      sprite(x + 22 * i, y, alpha, 45);
  }
  return 0;
}
QZ_NATIVE(0x3DCA10, fclCombineListDrawSlotMask, "iiiippi");

int32_t fclCombineListDrawResult(int32_t x, int32_t y, int32_t alpha, void*, void* node, int32_t cursor) {
  const FclCombinePickRow* row = node ? row_of(qz_h2g(node)) : nullptr;
  if (!row) return 0;
  const int32_t scale = cursor ? 5 : 6, font = cursor ? 4 : 3;
  const DatSemblan* shown = nullptr;
  DatSemblan made{};
  // A computed preview wins. Otherwise the recipe's result is built in the local made, which must
  // outlive the drawing below because shown points at it. With neither, nothing is drawn.
  if (row->preview.semblan.id != 0) {
    shown = &row->preview.semblan;
  } else if (row->recipe.recipe) {
    datSemblanInit(&made, qz_guest_ptr<FclCombineRecipe>(row->recipe.recipe)->result);
    shown = &made;
  }
  if (!shown) return 0;
  sprite(x, y, alpha, 57, 2 * arcana_of(shown->id) - 2 + cursor);
  // An incomplete recipe match reveals only the result's arcana; placeholders stand in for name
  // and level. Comparing with made limits this to results taken from a recipe, so a computed
  // preview always shows in full.
  if (shown == &made && (row->recipe.flags & 3) == kFclMatchIncomplete) {
    for (int32_t k = 0; k < 8; ++k) sprite(x + 290 + 21 * k, y, alpha, 39, cursor);
    sprite(x + 290, y, alpha, 40, cursor);
    sprite(x + 311, y, alpha, 40, cursor);
    return 0;
  }
  text(x + 412, y + 126, bright(alpha), scale, 1, name_of(shown->id), 110);
  number(x + 608, y + 127, bright(alpha), font, shown->level);
  return 0;
}
QZ_NATIVE(0x3DCC90, fclCombineListDrawResult, "iiiippi");

int32_t fclCombineList003dcfb0(void*, void* panel, void* args, int32_t cursor) {
  if (!panel || !args) return 0;
  const FclPanel& p = *static_cast<const FclPanel*>(panel);
  const FclCombineRowDrawArgs& r = *static_cast<const FclCombineRowDrawArgs*>(args);
  const FclCombinePickList* L = r.list ? qz_guest_ptr<FclCombinePickList>(r.list) : nullptr;
  int32_t a = r.alpha * p.alpha / 255;
  if (a == 0 || !L) return 0;
  // Rows without the cursor are dimmed after the zero test above, using a different factor from
  // the one for greyed text.
  if (!cursor) a = qzpc_ee_ftoi(static_cast<float>(a) * constant(kFclCombineRowDimFactor));
  const int32_t x = r.x + p.x, y = r.y + p.y;
  const auto draw = [&](std::initializer_list<int32_t> entries) {
    for (int32_t e : entries) sprite(x, y, a, e);
  };
  // The order of the tests matters: modes from 2 up use their own set whatever the slot or greyed
  // state, and greying counts only once the last slot is being picked. Before that, a greyed row
  // looks the same as any other here.
  if (L->mode >= 2)
    draw({83, 81, 82});
  else if (!(L->flags & kFclListLastSlot))
    draw({49, 47, 48});
  else if (!(r.flags & kFclCombineRowGreyed))
    draw({49, 60, 47, 59});
  else
    draw({49, 61, 62});
  return 0;
}
QZ_NATIVE(0x3DCFB0, fclCombineList003dcfb0, "ipppi");
