// The shop's root node and the keeper's menu: the menu rows per shop type, the menu's frame (press
// effects, sounds, results), the request counter's row menu, the availability check of the
// commands and the drawing of one command label with its pop and pulse.
#include "Event/Fcl/fcl_shop_root.h"

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Harlow/Field/q_scene.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

// ---- What the menu calls ----
void scene_res_visible(uint32_t res, int32_t visible) { SceneDraw_SetResVisible(res, visible); }

// Filled by position, so the order must follow the fields of FclShopRootCalls.
const FclShopRootCalls kOwn = {
    nmCmdListUpdate,    FUN_003f2f70,      fclRowMenuCreate,           fclRowMenuDestroy,
    fclRowMenuUpdate,   fclRowMenuDraw,    fclRowMenuPlayPanel,        fclRowMenuStartPanel,
    fclPanelStreamIsSettled, Q_Scene_SetFieldResVisible, scene_res_visible, fclSpritePackDrawSpriteEx,
};
// Never null, since fclShopUseRootCalls falls back to the built-in table; c() can therefore
// dereference it unchecked.
const FclShopRootCalls* sCalls = &kOwn;
const FclShopRootCalls& c() { return *sCalls; }

// The menus use cue 0 for a move, 1 for a choice, 2 for cancel, 5 for a page step and 8 for an
// unavailable row.
void sound(int32_t cue) { fclShopCalls().sound(0, 0, 0, cue); }
void panel(int32_t p, int32_t kind) { fclShopCalls().play_panel(fclShopRecord(), p, kind); }

// ---- Menus by shop type ----
constexpr GuestAddress kPanelDefault = 0x4006C0, kPanelDrugstore = 0x400740, kPanelAntique = 0x4008F0,
                       kDrawRow = 0x400B90;
constexpr int32_t kFlagArmsCombine = 368;
constexpr int32_t kFlagsReadByRequestMenu[] = {4612, 4614};
// Only the first count entries of rows are valid, so count has to be changed along with them.
struct MenuDef {
  int32_t rows[6];
  int32_t count;
  int32_t x, y, fourth;
  GuestAddress drawer;
};
// Row numbers are command ids: they become the item ids, the results of the menu and, less one,
// the column in kCommandRows.
MenuDef menu_def(int32_t type) {
  switch (type) {
    case kFclShopWeapon: return {{5, 6, 2, 3, 4}, 5, 154, 129, 102, kPanelDefault};
    case kFclShopDrugstore: return {{1, 2, 3, 4}, 4, 215, 100, 112, kPanelDrugstore};
    case kFclShopCompany: return {{1, 3, 4}, 3, 93, 85, 113, kPanelDefault};
    case kFclShopAntique:
      // With the flag set the menu gains command 7 in front, and its origin moves left from 168 to
      // 119 to fit five rows.
      if (datGetFlag(kFlagArmsCombine)) return {{7, 9, 8, 3, 4}, 5, 119, 108, 98, kPanelAntique};
      return {{9, 8, 3, 4}, 4, 168, 108, 98, kPanelAntique};
    case kFclShopLot: return {{1, 3, 4}, 3, 230, 365, 112, kPanelDefault};
    case kFclShopElevatorGirl:
      for (int32_t f : kFlagsReadByRequestMenu) (void)datGetFlag(f);
      return {{10, 11, 12, 13, 3, 4}, 6, 40, 365, 0, kPanelDefault};
    default: return {{1, 2, 3, 4}, 4, 230, 365, 112, kPanelDefault};
  }
}

FclShopMenu* menu_at(GuestAddress a) { return a ? qz_guest_ptr<FclShopMenu>(a) : nullptr; }
FclShopMenu* menu_of(void* p) { return static_cast<FclShopMenu*>(p); }
FclRowMenu* row_menu_at(GuestAddress a) { return a ? qz_guest_ptr<FclRowMenu>(a) : nullptr; }
// The path from a row to its user area has two steps, node to item data and item data to user
// area; none of these accessors checks for zero.
GuestAddress item_data(GuestAddress node) { return qz_guest_read32(node + kNmNodeData); }
GuestAddress item_user(GuestAddress node) { return qz_guest_read32(item_data(node) + kNmItemUser); }
// Relies on the flags being the first word of a row's user area, for the shop menu and the request
// counter's menu alike. Returning a reference lets callers change them in place.
uint32_t& row_flags(GuestAddress node) { return *qz_guest_ptr<uint32_t>(item_user(node)); }
GuestAddress cursor_of(GuestAddress list) { return qz_guest_read32(list + kNmListCursor); }
void set_unavailable(GuestAddress node, bool off) {
  if (off) row_flags(node) |= kFclRowUnavailable;
  else row_flags(node) &= ~kFclRowUnavailable;
}

// Queues a press effect of the cursor item.
void add_effect(const FclShopMenu* m, int16_t duration, int16_t kind) {
  // The effects are decoration: if their list could not be created, or a node cannot be added, the
  // menu carries on without them.
  if (!m->effects) return;
  const uint16_t count = *qz_guest_ptr<uint16_t>(m->effects + kNmListCount);
  const GuestAddress node = nmListAppendNewNode(m->effects, count + 1, sizeof(FclShopMenuEffect));
  if (!node) return;
  auto* e = qz_guest_ptr<FclShopMenuEffect>(item_data(node));
  *e = {};
  // Position and id are copied so the effect stays where the press happened when the cursor moves
  // on. Without a cursor item they remain 0.
  if (const GuestAddress cur = cursor_of(m->list)) {
    const GuestAddress d = item_data(cur);
    e->x = static_cast<int16_t>(qz_guest_read32(d + kNmItemX));
    e->y = static_cast<int16_t>(qz_guest_read32(d + kNmItemY));
    e->id = static_cast<int16_t>(qz_guest_read32(cur + kNmNodeId));
  }
  e->duration = duration;
  e->kind = kind;
  // The type goes along because the label's sprites are chosen by shop type when the effect is
  // drawn.
  e->type = m->type;
}

FclShopRootWork* work_at(void* node) {
  const GuestAddress w = nmSeqNodeGetWork(qz_h2g(node));
  return w ? qz_guest_ptr<FclShopRootWork>(w) : nullptr;
}
// Reaches the same work through the shop record, for callers that hold no node. A missing record,
// root node or work gives null.
FclShopRootWork* root_work(const FclShopContext* r) {
  const GuestAddress w = r && r->rootNode ? nmSeqNodeGetWork(r->rootNode) : 0;
  return w ? qz_guest_ptr<FclShopRootWork>(w) : nullptr;
}
// Without a shop record the type is -1, which menu_def answers with its default menu.
int32_t shop_type() {
  const FclShopContext* r = fclShopRecord();
  return r ? r->type : -1;
}

// The scene resources the request counter hides behind its screens.
void request_counter_scene(int32_t visible) {
  c().fieldResVisible(visible, 1);
  for (uint32_t res : {0xC00u, 0xC01u, 0xC02u}) c().sceneResVisible(res, visible);
}

// ---- Labels ----
struct FrameSprites {
  int16_t normal, focused;
};
FrameSprites frame_sprites(int32_t type) {
  if (type == kFclShopCompany) return {4, 8};
  if (type == kFclShopAntique) return {15, 22};
  return {7, 12};
}
using CaptionRow = int16_t[4];
// Each row holds plain caption, plain extra, focused caption and focused extra. The label drawer
// takes element 2 * focus, plus the one after it when flag bit 1 is set.
constexpr CaptionRow kCaptions0[] = {{3, 13, 8, 18}, {3, 14, 8, 19}, {4, 15, 9, 20}, {5, 16, 10, 21}, {6, 17, 11, 22}};
constexpr CaptionRow kCaptions12[] = {{3, 13, 8, 17}, {4, 14, 9, 18}, {5, 15, 10, 19}, {6, 16, 11, 20}};
constexpr CaptionRow kCaptions3[] = {{1, 9, 5, 12}, {2, 10, 6, 13}, {3, 11, 7, 14}};
constexpr CaptionRow kCaptions4[] = {{9, 23, 16, 29},  {10, 24, 17, 30}, {11, 25, 18, 31},
                                     {12, 26, 19, 32}, {13, 27, 20, 33}, {14, 28, 21, 34}};
constexpr CaptionRow kCaptions6[] = {{3, 13, 8, 17}, {5, 15, 10, 19}, {6, 16, 11, 20}};
struct Captions {
  const CaptionRow* rows;
  int32_t count;
};
// The count goes with the table so the label drawer can reject a row that the type does not have.
Captions captions(int32_t type) {
  switch (type) {
    case 0: return {kCaptions0, 5};
    case 1:
    case 2:
    case 8: return {kCaptions12, 4};
    case 3: return {kCaptions3, 3};
    case 4: return {kCaptions4, 6};
    case 6: return {kCaptions6, 3};
    default: return {nullptr, 0};
  }
}
// Caption row of each command (index = command id - 1) per shop type.
constexpr uint8_t kCommandRows[9][14] = {
    {0, 2, 3, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 4, 5, 0, 0, 0, 3, 2, 0, 0, 0, 0, 0}, {},
    {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {},
    {0, 0, 4, 5, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0}};

void draw_sprite(int32_t x, int32_t y, int32_t alpha, float scale, int32_t sprite) {
  c().drawSprite(static_cast<float>(x), static_cast<float>(y), 0.0f, alpha, sprite, 0,
                 qz_guest_read32(kFclCurrentPackWord), 0, 0, 0.0f, scale, scale);
}

}  // namespace

// Passing null restores the built-in table. The table is kept by pointer, so it must outlive its
// use.
void fclShopUseRootCalls(const FclShopRootCalls* calls) { sCalls = calls ? calls : &kOwn; }

// ---- Availability ----

int32_t FUN_00409e90() {
  const int32_t capacity = datSemblanGetHeroStockCapacity();
  for (int32_t slot = 0; slot < capacity; ++slot) {
    const DatSemblan* s = datSemblanGetHeroSemblan(slot);
    if (s && (s->flags & 1) && FUN_0017ca10(s) == 1) return 1;
  }
  return 0;
}

// Checks the given node and all nodes after it, not just the one. The command id comes from the
// row's user area, so that must be filled in beforehand.
void FUN_003ffbb0(int32_t, GuestAddress node) {
  for (GuestAddress n = node; n; n = qz_guest_read32(n + kNmNodeNext)) {
    const int32_t id = qz_guest_ptr<FclShopMenuRow>(item_user(n))->id;
    switch (id) {
      case kFclRowBuy:
      case kFclRowBuySecond:
      case kFclRowBuyThird: {
        const int32_t variant = id == kFclRowBuy ? 0 : id == kFclRowBuySecond ? 1 : 2;
        // The stock test needs a list to work on; this one exists only for the answer and is
        // destroyed before the next row.
        const GuestAddress scratch = nmCmdListCreate(0, 88, 5, 26);
        const int32_t offered = c().stockTest(scratch, fclShopGetMode(), variant);
        nmCmdListDestroy(scratch);
        if (!offered) row_flags(n) |= kFclRowUnavailable;
        break;
      }
      // The flag is written both ways, so the row becomes available again once a request exists.
      case kFclRowCancelRequest: set_unavailable(n, datCountRequests() == 0); break;
      case kFclRowRegistration: set_unavailable(n, FUN_00409e90() == 0); break;
      default: break;
    }
  }
}

int32_t fclShopCheckMenuRows(void* list) {
  const GuestAddress l = qz_h2g(list);
  for (GuestAddress n = qz_guest_read32(l + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) FUN_003ffbb0(0, n);
  return 0;
}

// ---- The shop menu ----

void* fclShopMenuCreate(int32_t type) {
  const MenuDef def = menu_def(type);
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclShopMenu), 10, def.fourth);
  if (!list) return nullptr;
  // The effect nodes are plain data with nothing to build or release, so the list gets callbacks
  // that do nothing; they are passed as guest function addresses.
  const GuestAddress noop_create = qz_fn_h2g_sig(reinterpret_cast<const void*>(nmListNoopCreateCallback), "iii");
  const GuestAddress noop_destroy = qz_fn_h2g_sig(reinterpret_cast<const void*>(nmListNoopDestroyCallback), "iii");
  const GuestAddress noop_check = qz_fn_h2g_sig(reinterpret_cast<const void*>(nmListNoopCheckCallback), "iii");
  const GuestAddress effects = nmListAllocContext(4, noop_create, noop_destroy, noop_check);
  // The effects list carries the shop type in the first word of its extra area. The list may be
  // missing, and is then stored as 0.
  if (effects) qz_guest_write32(qz_guest_read32(effects + kNmListExtra), static_cast<uint32_t>(type));
  const GuestAddress user = nmCmdListUserArea(list);
  *qz_guest_ptr<FclShopMenu>(user) = {list, effects, type};
  for (int32_t i = 0; i < def.count; ++i) {
    const GuestAddress item = nmCmdListAddItem(list, def.rows[i], sizeof(FclShopMenuRow), 0);
    // A row that cannot be added is left out and the rest of the menu is still built.
    if (!item) continue;
    // The id has to be stored before the check on the next line, which reads it to decide what to
    // test.
    qz_guest_ptr<FclShopMenuRow>(item_user(item))->id = def.rows[i];
    FUN_003ffbb0(0, item);
  }
  nmCmdListAddFlags(list, kNmCmdHorizontal);
  nmCmdListSetPosition(list, def.x, def.y);
  nmCmdListRequestOpen(list);
  nmCmdListSetDrawCallback(list, def.drawer);
  nmCmdListSetItemCallback(list, kDrawRow);
  const GuestAddress rec = qz_guest_read32(list + kNmListExtra);
  *qz_guest_ptr<int16_t>(rec + kNmCmdFadeInLength) = 10;
  *qz_guest_ptr<int16_t>(rec + kNmCmdFadeOutLength) = 10;
  return qz_g2h(user);
}

// A null menu is accepted. After the call the menu pointer is dead too, as it points into the
// destroyed list.
int32_t fclShopMenuDestroy(void* menu) {
  FclShopMenu* m = menu_of(menu);
  if (!m) return 0;
  const GuestAddress effects = m->effects, list = m->list;
  if (effects) nmListDestroyContext(effects);
  nmCmdListDestroy(list);  // the record lives in the list: read before it goes
  return 0;
}

// Runs one frame and reports to fclShopRootNodeUpdate: 0 for nothing, a command id for a choice,
// kFclRowLeave for cancel, and -1 when the list's own update returns 2. The list is updated first
// so the queries below see this frame's input.
int32_t fclShopMenuUpdate(void* menu) {
  FclShopMenu* m = menu_of(menu);
  if (c().listUpdate(m->list) == 2) return -1;
  if (const GuestAddress chosen = static_cast<GuestAddress>(nmCmdListGetConfirmed(m->list))) {
    // An unavailable row only sounds the refusal; the list stays open and keeps its input.
    if (row_flags(chosen) & kFclRowUnavailable) {
      sound(8);
      return 0;
    }
    // Locking stops a second choice while the list closes; fclShopRootNodeReopen unlocks it.
    nmCmdListLockInput(m->list);
    sound(1);
    const int32_t id = qz_guest_ptr<FclShopMenuRow>(item_user(chosen))->id;
    nmCmdListRequestClose(m->list);
    add_effect(m, 5, 0);
    return id;
  }
  if (nmCmdListIsCancelled(m->list)) {
    nmCmdListLockInput(m->list);
    sound(2);
    nmCmdListRequestClose(m->list);
    // Cancel plays the same five-step effect as a choice, on whichever item the cursor stands.
    add_effect(m, 5, 0);
    return kFclRowLeave;
  }
  if (nmCmdListGetMovedUp(m->list) || nmCmdListGetMovedDown(m->list)) {
    sound(0);
    // Kind 1 over seven steps is the move effect; fclShopDrawMenuLabelPop gives it a different
    // scale curve and a weaker alpha.
    add_effect(m, 7, 1);
  }
  return 0;
}

int32_t fclShopDrawMenu(void* menu) {
  nmCmdListDraw(menu_of(menu)->list);
  return 0;
}

// ---- The request counter's row menu ----

int32_t fclShopRefreshAttendantRows(void* rowMenu) {
  const FclRowMenu* m = static_cast<const FclRowMenu*>(rowMenu);
  for (GuestAddress n = qz_guest_read32(m->list + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext)) {
    const uint32_t id = qz_guest_read32(n + kNmNodeId);
    if (id == kFclRowCancelRequest) set_unavailable(n, datCountRequests() == 0);
    if (id == kFclRowRegistration) set_unavailable(n, FUN_00409e90() == 0);
  }
  return 0;
}

// Mode 0 brings the menu in and mode 1 takes it out. Kinds 4, 5 and 6 are started on the menu's
// panel stream, kinds 0 and 1 are played through the menu itself, and both directions keep the
// same order.
static void play_attendant_menu(const FclRowMenu* m, int32_t mode) {
  c().rowMenuStartPanel(m->panels, 4, mode, 0);
  c().rowMenuPlayPanel(qz_h2g(m), 0, mode);
  c().rowMenuPlayPanel(qz_h2g(m), 1, mode);
  c().rowMenuStartPanel(m->panels, 5, mode, 0);
  c().rowMenuStartPanel(m->panels, 6, mode, 0);
}
int32_t fclShopPlayAttendantMenuIn(void* rowMenu) {
  play_attendant_menu(static_cast<const FclRowMenu*>(rowMenu), 0);
  return 0;
}
int32_t fclShopPlayAttendantMenuOut(void* rowMenu) {
  play_attendant_menu(static_cast<const FclRowMenu*>(rowMenu), 1);
  return 0;
}

// Counterpart of fclShopMenuUpdate for the request counter, with the same meaning of results; here
// status 3 gives -1. The node must have its work, which fclShopRootNodeUpdate checks before
// calling.
int32_t fclShopAttendantMenuUpdate(void*, void* node) {
  FclShopRootWork* w = work_at(node);
  FclRowMenu* m = row_menu_at(w->rowMenu);
  if (!m) return 0;
  if (c().rowMenuUpdate(w->rowMenu) == 3) return -1;
  // Input is not looked at until the menu's panels have settled. Then screen panel 1 is played
  // once, and opened keeps it from being repeated until a reopen clears it.
  if (!w->opened) {
    if (!c().panelsSettled(m->panels)) return 0;
    panel(1, 0);
    w->opened = 1;
  }
  const GuestAddress list = m->list;
  if (const GuestAddress chosen = static_cast<GuestAddress>(nmCmdListGetConfirmed(list))) {
    if (row_flags(chosen) & kFclRowUnavailable) {
      sound(8);
      return 0;
    }
    nmCmdListLockInput(list);
    sound(1);
    // The scene is hidden only when a command is chosen; on cancel the root update makes it
    // visible instead.
    request_counter_scene(0);
    FUN_003c6f50(list);
    fclShopPlayAttendantMenuOut(m);
    panel(1, 1);
    // The row's node id is the command, so the id given to the node is what the shop receives as
    // its result.
    return static_cast<int32_t>(qz_guest_read32(chosen + kNmNodeId));
  }
  if (nmCmdListIsCancelled(list)) {
    nmCmdListLockInput(list);
    sound(2);
    FUN_003c6f50(list);
    fclShopPlayAttendantMenuOut(m);
    panel(1, 1);
    return kFclRowLeave;
  }
  // A plain move wins over a page step, so at most one of the two sounds is played per frame.
  if (nmCmdListGetMovedUp(list) || nmCmdListGetMovedDown(list)) sound(0);
  else if (nmCmdListWasPagedUp(list) || nmCmdListWasPagedDown(list)) sound(5);
  return 0;
}

// ---- The root node ----

int32_t fclShopRootNodeInit(void*, void* node) {
  FclShopRootWork* w = work_at(node);
  if (!w) return 0;
  if (shop_type() == kFclShopElevatorGirl) {
    w->rowMenu = c().rowMenuCreate(2);
    panel(0, 0);
    w->opened = 0;
  } else {
    // A failed creation is stored as 0, which the update, draw and destroy functions each test
    // for.
    void* menu = fclShopMenuCreate(shop_type());
    w->menu = menu ? qz_h2g(menu) : 0;
    w->flags |= kFclShopNodeHeld;
  }
  return 0;
}

// Releases whichever menu the shop type uses, so the type must be the same as at init. Both
// handles are zeroed so later calls find no menu.
int32_t fclShopRootNodeDestroy(void*, void* node) {
  FclShopRootWork* w = work_at(node);
  if (!w) return 0;
  if (shop_type() == kFclShopElevatorGirl) {
    if (w->rowMenu) c().rowMenuDestroy(w->rowMenu);
    panel(1, 1);
  } else if (FclShopMenu* m = menu_at(w->menu)) {
    fclShopMenuDestroy(m);
  }
  w->menu = w->rowMenu = 0;
  return 0;
}

// Turns the menu's answer into the node's result and flags. The held flag has two uses: for other
// shops it suspends the menu, for the request counter it marks that the player is leaving.
int32_t fclShopRootNodeUpdate(void* context, void* node) {
  FclShopRootWork* w = work_at(node);
  if (!w) return 0;
  if (shop_type() == kFclShopElevatorGirl) {
    const int32_t r = fclShopAttendantMenuUpdate(context, node);
    // Leaving takes two stages: this frame restores the scene and sets the held flag, and the
    // result is published only once the menu reports -1.
    if (r == kFclRowLeave) {
      request_counter_scene(1);
      panel(0, 1);
      w->flags |= kFclShopNodeHeld;
    } else if (r == -1) {
      // After an ordinary choice the menu can report -1 as well, but the held flag is then clear
      // and nothing happens. When leaving, the flag is swapped for the ready flag in one step.
      if (w->flags & kFclShopNodeHeld) {
        w->flags = (w->flags & ~kFclShopNodeHeld) | kFclShopNodeResultReady;
        w->result = kFclRowLeave;
      }
    } else if (r != 0) {
      // Any other command is published in the frame it was chosen, without waiting for the menu to
      // finish.
      w->flags |= kFclShopNodeResultReady;
      w->result = r;
    }
    return 0;
  }
  // Held means no input and no list update at all, not just no result.
  if (w->flags & kFclShopNodeHeld) return 0;
  FclShopMenu* m = menu_at(w->menu);
  if (!m) return 0;
  const int32_t r = fclShopMenuUpdate(m);
  if (r == -1) {
    // Holding the node once the list reports its end stops further updates and drawing until it is
    // released.
    w->flags |= kFclShopNodeHeld;
  } else if (r != 0) {
    w->flags |= kFclShopNodeResultReady;
    w->result = r;
    // Screen panel 0 is played for each result except talk; reopening later plays kind 1 of the
    // same panel.
    if (r != kFclRowTalk) panel(0, 0);
  }
  return 0;
}

// The held flag hides the menu for ordinary shops only; the request counter's menu goes on being
// drawn while the player leaves.
int32_t fclShopRootNodeDraw(void*, void* node) {
  const FclShopRootWork* w = work_at(node);
  if (!w) return 0;
  if (shop_type() == kFclShopElevatorGirl) {
    if (w->rowMenu) c().rowMenuDraw(w->rowMenu);
  } else if (!(w->flags & kFclShopNodeHeld)) {
    if (const FclShopMenu* m = menu_at(w->menu)) nmCmdListDraw(m->list);
  }
  return 0;
}

// Only flag 0 releases the node; any other value, or a shop without root work, changes nothing.
int32_t fclShopReleaseRootNode(int32_t flag) {
  if (flag != 0) return 0;
  if (FclShopRootWork* w = root_work(fclShopRecord())) w->flags &= ~kFclShopNodeHeld;
  return 0;
}

// The root node's restart after a sub-screen (the sequence has played screen panel 4 already).
GuestAddress fclShopRootNodeReopen(FclShopContext* shop) {
  // Without work there is nothing to restart, and the node handle, or 0 without a shop, is
  // returned as it is.
  FclShopRootWork* w = root_work(shop);
  if (!w) return shop ? shop->rootNode : 0;
  if (shop->type == kFclShopElevatorGirl) {
    if (FclRowMenu* m = row_menu_at(w->rowMenu)) {
      // Undoes the lock taken when a command was chosen; without it the reopened list would ignore
      // the player.
      nmCmdListUnlockInput(m->list);
      nmCmdListRequestOpen(m->list);
      fclShopRefreshAttendantRows(m);
      fclShopPlayAttendantMenuIn(m);
    }
    // Makes fclShopAttendantMenuUpdate wait for the panels again and replay screen panel 1.
    w->opened = 0;
    return shop->rootNode;
  }
  if (FclShopMenu* m = menu_at(w->menu)) {
    nmCmdListUnlockInput(m->list);
    fclShopCheckMenuRows(qz_g2h(m->list));
    nmCmdListRequestOpen(m->list);
  }
  // The reopened menu stays suspended until fclShopReleaseRootNode(0), just as after init.
  w->flags |= kFclShopNodeHeld;
  panel(0, 1);
  return shop->rootNode;
}

// ---- Labels ----

int32_t fclShopDrawMenuLabel(int32_t x, int32_t y, int32_t, int32_t alpha, float scale, int32_t type, int32_t index,
                             uint32_t flags) {
  const int32_t f = static_cast<int32_t>(flags & 1);
  const FrameSprites frame = frame_sprites(type);
  draw_sprite(x, y, alpha, scale, f ? frame.focused : frame.normal);
  // Shop types 5 and 7 have no caption rows, and the request counter's commands 3 and 4 name rows
  // beyond its four: such a label shows its frame only.
  if (type < 0 || type > 8 || index < 0 || index >= 14) return 0;
  const Captions caps = captions(type);
  // For type 0 and command 2 (index 1) the table gives row 2, which is {4, 15, 9, 20}; with both
  // flags set, sprites 9 and 20 are drawn.
  const int32_t row = kCommandRows[type][index];
  if (row >= caps.count) return 0;
  const CaptionRow& r = caps.rows[row];
  draw_sprite(x, y, alpha, scale, r[2 * f]);
  if (flags & 2) draw_sprite(x, y, alpha, scale, r[2 * f + 1]);
  return 0;
}

// Draws one step of a press effect and advances it. The result 1 tells the caller that the effect
// is over; a duration of 5 is drawn five times, with counters 0 to 4.
int32_t fclShopDrawMenuLabelPop(int32_t x, int32_t y, FclShopMenuEffect* e) {
  const int32_t n = e->counter, L = e->duration;
  // Mend: an effect without a duration has played out (the console divided by zero).
  if (L <= 0) return 1;
  float scale;
  int32_t alpha;
  if (e->kind != 0) {
    // The angle starts at k and grows towards 2k as the counter runs, with k read from guest
    // memory. The slow add takes and returns float bit patterns, hence the conversions around it.
    const float k = qz_guest_ptr<const float>(kFclEaseAngle)[0];
    const float angle = qzpc_ee_float(qzpc_ee_add_slow_bits(
        qzpc_ee_bits(k), qzpc_ee_bits(qzpc_ee_div(static_cast<float>(n) * k, static_cast<float>(L)))));
    scale = qzpc_ee_float(qzpc_ee_add_slow_bits(qzpc_ee_bits(1.0f), qzpc_ee_bits(-0.25f * func_0052e6d8(angle))));
    // Starts at half strength: step 3 of 7 gives 128 - 384 / 7 = 74.
    alpha = 128 - (n * 128) / L;
  } else {
    // Grows from 1 towards 1.5 while fading: step 4 of 5 gives scale 1.4 and alpha 255 - 1020 / 5
    // = 51.
    scale = qzpc_ee_float(qzpc_ee_add_slow_bits(
        qzpc_ee_bits(1.0f), qzpc_ee_bits(qzpc_ee_div(0.5f * static_cast<float>(n), static_cast<float>(L)))));
    alpha = 255 - (255 * n) / L;
  }
  // Ids start at 1 and caption columns at 0. An effect queued without a cursor item has id 0, so
  // its index is -1 and only the frame is drawn.
  fclShopDrawMenuLabel(x, y, 0, alpha, scale, e->type, e->id - 1, 1);
  ++e->counter;
  return e->counter >= e->duration ? 1 : 0;
}

// Guest code reaches these functions by address. Each signature starts with the result type, so
// fclShopMenuCreate is "pi": a pointer from an integer.
QZ_NATIVE(0x3E90B0, fclShopRootNodeInit, "ipp");
QZ_NATIVE(0x3E9160, fclShopRootNodeDestroy, "ipp");
QZ_NATIVE(0x3E94F0, fclShopRootNodeUpdate, "ipp");
QZ_NATIVE(0x3E96F0, fclShopRootNodeDraw, "ipp");
QZ_NATIVE(0x3E9200, fclShopAttendantMenuUpdate, "ipp");
QZ_NATIVE(0x3E9790, fclShopReleaseRootNode, "ii");
QZ_NATIVE(0x3FFE00, fclShopCheckMenuRows, "ip");
QZ_NATIVE(0x3FFE60, fclShopMenuCreate, "pi");
QZ_NATIVE(0x4003A0, fclShopMenuDestroy, "ip");
QZ_NATIVE(0x4003F0, fclShopMenuUpdate, "ip");
QZ_NATIVE(0x400690, fclShopDrawMenu, "ip");
QZ_NATIVE(0x40C310, fclShopRefreshAttendantRows, "ip");
QZ_NATIVE(0x40C490, fclShopPlayAttendantMenuIn, "ip");
QZ_NATIVE(0x40C520, fclShopPlayAttendantMenuOut, "ip");
QZ_NATIVE(0x409E90, FUN_00409e90, "i");
