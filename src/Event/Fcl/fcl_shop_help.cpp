// The shops' help and talk nodes. The help node lists the shop's help topics (row menu kind 1) and
// shows a confirmed topic's explanation in the shop's message window; the talk node shows the
// keeper's talk line of the shop type and ends once it has been read.
#include "Event/Fcl/fcl_shop_help.h"

#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_root.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr int32_t kCueMove = 0, kCueDecide = 1, kCueBack = 2, kCuePage = 5;
constexpr int32_t kTopicKind = 1;
// The screen panels of the help node: the request counter's backdrop and the button-guide bar;
// mode 0 shows, mode 1 hides.
constexpr int32_t kBackdrop = 1, kGuideBar = 5, kShow = 0, kHide = 1;

const FclHelpNodeCalls& c() { return fclHelpNodeCalls(); }

FclShopHelpWork* work_of(void* node) {
  const GuestAddress work = node ? nmSeqNodeGetWork(qz_h2g(node)) : 0;
  return work ? qz_guest_ptr<FclShopHelpWork>(work) : nullptr;
}
FclShopContext* shop_of(void* sequence) {
  const GuestAddress extra = sequence ? nmSeqGetExtra(qz_h2g(sequence)) : 0;
  return extra ? qz_guest_ptr<FclShopContext>(extra) : nullptr;
}
const FclRowMenu* menu_at(GuestAddress menu) { return menu ? qz_guest_ptr<FclRowMenu>(menu) : nullptr; }
void* step_done() { return qz_g2h(qz_fn_h2g_sig(reinterpret_cast<const void*>(nmStepDone), "iii")); }

}  // namespace

// ---- Help ----

int32_t fclShopHelpNodeInit(void*, void* node) {
  if (FclShopHelpWork* w = work_of(node)) {
    w->menu = c().rowMenuCreate(kTopicKind);
    w->state = 2;
  }
  return 0;
}

int32_t fclShopHelpNodeDestroy(void*, void* node) {
  if (FclShopHelpWork* w = work_of(node)) c().rowMenuDestroy(w->menu);
  return 0;
}

int32_t fclShopHelpNodeDraw(void*, void* node) {
  if (FclShopHelpWork* w = work_of(node)) c().rowMenuDraw(w->menu);
  return 0;
}

void* fclShopHelpNodeUpdate(void* sequence, void* node) {
  FclShopHelpWork* w = work_of(node);
  const FclRowMenu* m = w ? menu_at(w->menu) : nullptr;
  if (!m) return nullptr;
  if (c().rowMenuUpdate(w->menu) == 3) return step_done();
  FclShopContext* shop = shop_of(sequence);
  const GuestAddress list = m->list;
  if (nmCmdListGetMovedUp(list) || nmCmdListGetMovedDown(list)) c().sound(kCueMove);
  else if (nmCmdListWasPagedUp(list) || nmCmdListWasPagedDown(list)) c().sound(kCuePage);
  switch (w->state) {
    case 1:
      w->state = 0;
      c().shopPanel(shop, kBackdrop, kHide);
      return nullptr;
    case 2:
      w->state = 3;
      [[fallthrough]];
    case 3:
      if (!c().panelsSettled(m->panels)) return nullptr;
      c().shopPanel(shop, kBackdrop, kShow);
      w->state = 4;
      nmCmdListUnlockInput(list);
      [[fallthrough]];
    case 4:
      if (nmCmdListGetConfirmed(list)) {
        c().sound(kCueDecide);
        nmCmdListLockInput(list);
        w->state = 5;
        c().shopPanel(shop, kBackdrop, kHide);
        c().shopPanel(shop, kGuideBar, kHide);
        c().selectSequence(w->menu);
      } else if (nmCmdListIsCancelled(list)) {
        c().sound(kCueBack);
        FUN_003c6f50(list);
        w->state = 1;
        c().closeSequence(w->menu);
      }
      return nullptr;
    case 5:
      if (!c().panelsSettled(m->panels)) return nullptr;
      w->state = 6;
      if (const int32_t message = fclRowMenuCursorTopicMessage(w->menu); message >= 0) c().mesRequest(message);
      [[fallthrough]];
    case 6:
      if (c().mesOpenState() != 0) return nullptr;
      c().mesRelease();
      w->state = 3;
      c().shopPanel(shop, kGuideBar, kShow);
      c().reopenSequence(w->menu);
      return nullptr;
    default:
      return nullptr;
  }
}

// ---- Talk ----

int32_t fclShopTalkNodeInit(void* sequence, void*) {
  // Mend: without a shop record there is no shop type to pick a line for; nothing is asked.
  if (const FclShopContext* shop = shop_of(sequence)) c().mesRequest(FUN_003f0ac0(shop->type));
  return 0;
}
int32_t fclShopTalkNodeDestroy(int32_t, void*, int32_t) { return 0; }
void* fclShopTalkNodeUpdate() {
  if (c().mesOpenState() != 0) return nullptr;
  c().mesRelease();
  return step_done();
}
int32_t fclShopTalkNodeDraw() { return 0; }

// Slots of the two node kinds' descriptors in the executable's data: init, destroy, update, draw.
QZ_PATCH(0x6A7200, fclShopHelpNodeInit, "ipp");
QZ_PATCH(0x6A7204, fclShopHelpNodeDestroy, "ipp");
QZ_PATCH(0x6A7208, fclShopHelpNodeUpdate, "ppp");
QZ_PATCH(0x6A720C, fclShopHelpNodeDraw, "ipp");
QZ_PATCH(0x6A7230, fclShopTalkNodeInit, "ipp");
QZ_PATCH(0x6A7234, fclShopTalkNodeDestroy, "iipi");
QZ_PATCH(0x6A7238, fclShopTalkNodeUpdate, "p");
QZ_PATCH(0x6A723C, fclShopTalkNodeDraw, "i");
