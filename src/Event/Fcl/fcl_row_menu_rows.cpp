// The rows and callbacks every facility row menu binds: filling the menu from a topic table by
// event flags, the list's exit, update, draw and item callbacks, and the drawer that turns the
// menu's and the rows' panels into sprites of the current pack and row labels.
#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_row_menu.h"
#include "Main/dat.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_memory.h"

namespace {

// One drawer serves two kinds of panel stream: the menu's own, walked by the draw callback with no
// item node, and one per row, walked with that row's node in the context. Filling the menu gives
// each added row its stream, the update callback steps them all, and the exit callback destroys
// the row's. Sprites, labels and the date box go out through a replaceable call table shared by
// all menus.
int32_t own_text(float x, float y, float depth, uint32_t colour, int32_t style, int32_t size, const char* text,
                 int32_t flags) {
  return frFontDrawText(x, y, depth, colour, style, size, text, flags);
}
const FclRowMenuDrawCalls kOwn = {fclDrawPackSprite, fclDrawPackSpriteEx, own_text, fclShopDrawDateBox};
// The pointer is kept, not a copy, so a table passed to fclRowMenuUseDrawCalls must outlive its
// use.
const FclRowMenuDrawCalls* sCalls = &kOwn;

bool holds(int32_t flag) { return flag == 0 || datGetFlag(flag) != 0; }
GuestAddress next_of(GuestAddress node) { return qz_guest_read32(node + kNmNodeNext); }
FclRowMenuRow* row_at(GuestAddress node) {
  return qz_guest_ptr<FclRowMenuRow>(qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmItemUser));
}
// The menu record is the list's user area, so callbacks that receive only the list can still reach
// the streams and the kind.
FclRowMenu* menu_of(GuestAddress list) { return qz_guest_ptr<FclRowMenu>(nmCmdListUserArea(list)); }

void sprite(float x, float y, float depth, int32_t alpha, int32_t entry, int32_t frame = 0) {
  sCalls->sprite(x, y, depth, alpha, entry, frame);
}
void sprite_scaled(float x, float y, int32_t alpha, int32_t entry) {
  sCalls->spriteEx(x, y, 0.0f, alpha, entry, 0, 0, 0, 0.0f, 1.0f, 1.0f);
}

}  // namespace

void fclRowMenuUseDrawCalls(const FclRowMenuDrawCalls* calls) { sCalls = calls ? calls : &kOwn; }

void FUN_0040c1e0(GuestAddress menu, GuestAddress table, const int32_t* ids, int32_t id_count) {
  const GuestAddress list = qz_guest_ptr<FclRowMenu>(menu)->list;
  const FclRowTopicTable* t = qz_guest_ptr<FclRowTopicTable>(table);
  for (int32_t i = 0; i < t->count; ++i) {
    const GuestAddress entry = t->entries + 16u * static_cast<uint32_t>(i);
    const FclRowTopic* e = qz_guest_ptr<FclRowTopic>(entry);
    // Ids from the list go by table position, so a skipped entry does not shift the later ones:
    // with ids 10, 11, 12, leaving out the second entry still gives the third 12.
    if (!holds(e->flag1) || !holds(e->flag2)) continue;
    // Guard: an entry beyond the id list takes the running id (the console read past the list).
    const int32_t id = ids && i < id_count ? ids[i] : *qz_guest_ptr<uint16_t>(list + kNmListCount) + 1;
    const GuestAddress node = nmCmdListAddItem(list, id, sizeof(FclRowMenuRow), 0);
    if (!node) continue;
    FclRowMenuRow* row = row_at(node);
    row->flags = 0;
    // This is the address of the table entry, not a copy; the drawer reads the label through it on
    // each draw.
    row->topic = entry;
    row->panels = fclPanelStreamCreate(table);
  }
}

int32_t FUN_0040c460(GuestAddress, GuestAddress node) {
  if (FclRowMenuRow* row = row_at(node); row->panels) {
    fclPanelStreamDestroy(row->panels);
    // Clearing the word makes a second exit for the same row do nothing.
    row->panels = 0;
  }
  return 0;
}

void FUN_0040d330(GuestAddress list) {
  const GuestAddress menu = nmCmdListUserArea(list);
  fclPanelStreamUpdate(menu_of(list)->panels);
  for (GuestAddress n = qz_guest_read32(list + kNmListHead); n; n = next_of(n)) fclPanelStreamUpdate(row_at(n)->panels);
  // Restarting the cursor row's highlight on each update puts it back to waiting at alpha 255, so
  // it stays lit. Once the cursor leaves, the old row's highlight runs on undisturbed and fades
  // through 192, 128 and 64 to 0.
  fclRowMenuPlayPanel(menu, 1, 1);
}

void FUN_0040d3b0(int32_t x, int32_t y, int32_t alpha, GuestAddress list) {
  // The drawer takes its frame by guest address: a short-lived engine block per draw.
  const GuestAddress ctx = sg_malloc_guest(sizeof(FclRowMenuDrawContext), 0x40000);
  if (!ctx) return;
  *qz_guest_ptr<FclRowMenuDrawContext>(ctx) = {x, y, static_cast<int16_t>(alpha), 0, list, 0};
  fclPanelStreamForEach(menu_of(list)->panels, FUN_0040cc30, ctx);
  sg_free_guest(ctx);
}

// The rows are drawn by fclRowMenuDraw after the list's own drawing, so that the cursor row can
// come last.
void FUN_0040d400(int32_t, int32_t, int32_t, GuestAddress, GuestAddress) {}

void FUN_0040cc30(GuestAddress stream, GuestAddress panel, GuestAddress context) {
  const FclRowMenuDrawContext& ctx = *qz_guest_ptr<FclRowMenuDrawContext>(context);
  const FclPanel& p = *qz_guest_ptr<FclPanel>(panel);
  const int32_t product = static_cast<int32_t>(ctx.alpha) * p.alpha;
  // A product smaller than 255 in size would divide to alpha 0, so nothing is drawn; 128 x 1 stops
  // here, while 128 x 255 gives 128.
  if (product > -255 && product < 255) return;
  const int32_t alpha = product / 255;
  const float x = static_cast<float>(ctx.x + p.x), y = static_cast<float>(ctx.y + p.y);
  const int32_t kind = menu_of(ctx.list)->kind;
  const bool first = kind == 0;
  const bool cursor = (ctx.flags & 1) != 0;
  switch (p.id) {
    case 0: {
      if (kind < 0 || kind > 2) return;
      sprite(x, y, 0.0f, alpha, first ? 88 : 20, cursor ? 1 : 0);
      sprite(x, y, 0.0f, alpha, first ? 89 : 21, cursor ? 1 : 0);
      if (!ctx.node) return;
      const FclRowMenuRow* row = row_at(ctx.node);
      const GuestAddress label = row->topic ? qz_guest_ptr<FclRowTopic>(row->topic)->label : 0;
      if (!label) return;
      // Only the label is dimmed by this flag; the row's sprites above have already gone out at
      // full alpha.
      const int32_t a = (row->flags & 1) ? alpha / 2 : alpha;
      // The low byte of the colour is the alpha, so white at alpha 128 is 0xFFFFFF80.
      sCalls->text(x + 64.0f, y + (first ? 87.0f : 97.0f), 0.0f, 0xFFFFFF00u | (static_cast<uint32_t>(a) & 0xFF),
                   cursor ? 5 : 6, 1, qz_guest_ptr<const char>(label), 0);
      return;
    }
    case 1: {
      // The highlight takes its offset from the row's panel 0 in the same stream, so it travels
      // with the row while it unfolds or folds.
      const GuestAddress row_panel = fclPanelStreamFind(stream, 0);
      if (!row_panel) return;
      const FclPanel& r = *qz_guest_ptr<FclPanel>(row_panel);
      const float cx = x + static_cast<float>(r.x), cy = y + static_cast<float>(r.y);
      sprite(cx, cy, 0.0f, alpha, first ? 93 : 22);
      sprite(cx, cy, 0.0f, alpha, first ? 94 : 23);
      return;
    }
    // Kind 2 draws nothing for ids 2 and 3, although the close sequence starts them for that kind
    // too.
    case 2:
      if (first) {
        sprite(x, y, 2.0f, alpha, 84);
        sprite(x, y, 0.0f, alpha, 85);
      } else if (kind == 1) {
        sprite(x, y, 2.0f, alpha, 18);
      }
      return;
    case 3:
      if (first) sprite(x, y, 1.0f, alpha, 86);
      else if (kind == 1) sprite(x, y, 0.0f, alpha, 19);
      return;
    case 4:
      if (!first) sprite(x, y, 10.0f, alpha, 1);
      return;
    case 5: sprite(x, y, 1.0f, alpha, 2); return;
    case 6: sCalls->dateBox(ctx.x + p.x, ctx.y + p.y, alpha); return;
    case 7: {
      const GuestAddress rec = qz_guest_read32(ctx.list + kNmListExtra);
      const int32_t count = *qz_guest_ptr<uint16_t>(ctx.list + kNmListCount);
      if (count < static_cast<int32_t>(qz_guest_read32(rec + kNmCmdVisibleRows))) return;
      // The thumb follows the window: the scroll fraction of the top visible row, not the cursor's.
      const int32_t scroll = static_cast<int32_t>(qz_guest_read32(rec + kNmCmdWindowPos));
      sprite_scaled(x, y, alpha, first ? 90 : 24);
      sprite_scaled(x, y, alpha, first ? 91 : 25);
      // The scroll fraction 0 to 65535 spreads over 124 pixels: 0 puts the thumb at y + 84, 32768
      // at y + 146 and 65535 at y + 208.
      sprite_scaled(x + 374.0f, y + static_cast<float>(84 + scroll * 124 / 65535), alpha, first ? 92 : 26);
      return;
    }
    default: return;
  }
}

// The exit, update, draw and item addresses bound here are the ones fclRowMenuCreate registers
// with the list, so both places must change together.
QZ_NATIVE(0x40C460, FUN_0040c460, "iii");
QZ_NATIVE(0x40D330, FUN_0040d330, "vi");
QZ_NATIVE(0x40D3B0, FUN_0040d3b0, "viiii");
QZ_NATIVE(0x40D400, FUN_0040d400, "viiiii");
QZ_NATIVE(0x40CC30, FUN_0040cc30, "viii");
