// The fusion facility's help node: the talk pages' topic list over a hidden field scene. Each
// confirmed topic takes screen panels 1 and 7 out, shows the topic's message and brings the list
// back; a cancel shows the field again and closes the row menu, which ends the node.
#include "Event/Fcl/fcl_combine_help.h"

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_row_menu.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_root.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_snd.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "Text/text.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

constexpr const char kUnit[] = "fclCombine.h";
constexpr int32_t kCueMove = 0, kCueDecide = 1, kCueBack = 2, kCuePage = 5;
constexpr int32_t kTopicKind = 0;
// The field scene's resources hidden behind the facility: type 3, indices 0 to 2.
constexpr uint32_t kFieldRes[] = {0xC00, 0xC01, 0xC02};

// Entries match the fields of FclHelpNodeCalls by position, so a new call must be added at the
// same place in both.
const FclHelpNodeCalls kSystem = {
    fclRowMenuCreate,
    fclRowMenuDestroy,
    fclRowMenuUpdate,
    fclRowMenuDraw,
    fclPanelStreamIsSettled,
    FUN_0040c650,
    FUN_0040c5b0,
    FUN_0040c6a0,
    [](int32_t cue) { sdkSndStartStream(0, 0, 0, cue); },
    nmMesWindowRequestCurrentMessage,
    nmMesWindowCurrentOpenState,
    nmMesWindowReleaseCurrent,
    Q_Scene_SetFieldResVisible,
    [](uint32_t res, int32_t on) { SceneDraw_SetResVisible(res, on); },
    [](FclCombineContext* ctx, int32_t panel, int32_t direction) { fclCombinePlayScreenPanel(ctx, panel, direction); },
    fclShopPlayScreenPanel,
};
const FclHelpNodeCalls* sCalls = &kSystem;
const FclHelpNodeCalls& c() { return *sCalls; }

// A null node, or one without a work area, gives null; the node functions test for that before
// they touch the state or the menu.
FclCombineHelpWork* work_of(void* node) {
  const GuestAddress work = node ? nmSeqNodeGetWork(qz_h2g(node)) : 0;
  return work ? qz_guest_ptr<FclCombineHelpWork>(work) : nullptr;
}
FclCombineContext* ctx_of(void* sequence) {
  const GuestAddress extra = sequence ? nmSeqGetExtra(qz_h2g(sequence)) : 0;
  return extra ? qz_guest_ptr<FclCombineContext>(extra) : nullptr;
}
const FclRowMenu* menu_at(GuestAddress menu) { return menu ? qz_guest_ptr<FclRowMenu>(menu) : nullptr; }
void* step_done() { return qz_g2h(qz_fn_h2g_sig(reinterpret_cast<const void*>(nmStepDone), "iii")); }

// Shows or hides the field scene behind the facility, with the facility's trace line.
void field_visible(int32_t on) {
  c().fieldResVisible(on, 1);
  for (uint32_t res : kFieldRes) c().sceneResVisible(res, on);
  const char* text = on ? "fclCombine_FIELD_VISIBLE\n" : "fclCombine_FIELD_INVISIBLE\n";
  qzpf_printf("[%s:%d]", 0, kUnit, on ? 34 : 42);
  func_005225a8("%s", text);
  H_Dbprt_FmtLog("%s", text);
}

}  // namespace

// The table's address is kept and nothing is copied, so a caller's table must outlive its use
// here.
void fclHelpNodeUseCalls(const FclHelpNodeCalls* calls) { sCalls = calls ? calls : &kSystem; }
const FclHelpNodeCalls& fclHelpNodeCalls() { return *sCalls; }

// Walks from the list to its cursor node, that node's item, the item's row and the row's topic. A
// zero at one link makes the later ones zero as well, so nothing is read through it.
int32_t fclRowMenuCursorTopicMessage(GuestAddress menu) {
  const FclRowMenu* m = menu_at(menu);
  const GuestAddress cursor = m && m->list ? qz_guest_read32(m->list + kNmListCursor) : 0;
  const GuestAddress item = cursor ? qz_guest_read32(cursor + kNmNodeData) : 0;
  const GuestAddress row = item ? qz_guest_read32(item + kNmItemUser) : 0;
  const GuestAddress topic = row ? qz_guest_ptr<FclRowMenuRow>(row)->topic : 0;
  // Mend: a list without a cursor row (no topic listed) has no message rather than a read through 0.
  return topic ? qz_guest_ptr<FclRowTopic>(topic)->message : -1;
}

int32_t fclCombineHelpNodeInit(void*, void* node) {
  if (FclCombineHelpWork* w = work_of(node)) {
    w->menu = c().rowMenuCreate(kTopicKind);
    // This has to be set: 0 is kFclCombineHelpClosing, a state in which the update starts nothing.
    w->state = kFclCombineHelpBegin;
  }
  return 0;
}

int32_t fclCombineHelpNodeDestroy(void* sequence, void* node) {
  if (FclCombineHelpWork* w = work_of(node)) c().rowMenuDestroy(w->menu);
  c().combinePanel(ctx_of(sequence), 0, 1);
  return 0;
}

int32_t fclCombineHelpNodeDraw(void*, void* node) {
  if (FclCombineHelpWork* w = work_of(node)) c().rowMenuDraw(w->menu);
  return 0;
}

void* fclCombineHelpNodeUpdate(void* sequence, void* node) {
  FclCombineHelpWork* w = work_of(node);
  const FclRowMenu* m = w ? menu_at(w->menu) : nullptr;
  if (!m) return nullptr;
  // Tested ahead of the states, so kFclCombineHelpClosing needs no case of its own: it idles in
  // the default branch until the row menu reports 3.
  if (c().rowMenuUpdate(w->menu) == 3) return step_done();
  FclCombineContext* ctx = ctx_of(sequence);
  const GuestAddress list = m->list;
  if (nmCmdListGetMovedUp(list) || nmCmdListGetMovedDown(list)) c().sound(kCueMove);
  if (nmCmdListWasPagedUp(list) || nmCmdListWasPagedDown(list)) c().sound(kCuePage);
  switch (w->state) {
    // Passed once per node. The way back from a message enters at kFclCombineHelpOpening, so the
    // field is not hidden and traced a second time.
    case kFclCombineHelpBegin:
      w->state = kFclCombineHelpOpening;
      field_visible(0);
      [[fallthrough]];
    case kFclCombineHelpOpening:
      // A reopened list comes through here too: the topic list takes no choice until its panels
      // have come to rest.
      if (!c().panelsSettled(m->panels)) return nullptr;
      c().combinePanel(ctx, 1, 0);
      w->state = kFclCombineHelpChoosing;
      // Undoes the lock taken when a topic was confirmed; without it the list would stay locked
      // after the first message.
      nmCmdListUnlockInput(list);
      [[fallthrough]];
    case kFclCombineHelpChoosing:
      // Confirm is tested before cancel, so it wins when both are reported in one update.
      if (nmCmdListGetConfirmed(list)) {
        c().sound(kCueDecide);
        nmCmdListLockInput(list);
        w->state = kFclCombineHelpConfirmed;
        c().combinePanel(ctx, 1, 1);
        c().combinePanel(ctx, 7, 1);
        c().selectSequence(w->menu);
      } else if (nmCmdListIsCancelled(list)) {
        c().sound(kCueBack);
        FUN_003c6f50(list);
        // This update ends here; showing the field is left to the next pass through the switch.
        w->state = kFclCombineHelpCancelled;
        c().closeSequence(w->menu);
      }
      return nullptr;
    case kFclCombineHelpConfirmed:
      if (!c().panelsSettled(m->panels)) return nullptr;
      w->state = kFclCombineHelpMessage;
      // A topic with message -1 requests nothing but still moves on to kFclCombineHelpMessage,
      // which brings the list back once the window reports state 0.
      if (const int32_t message = fclRowMenuCursorTopicMessage(w->menu); message >= 0) c().mesRequest(message);
      [[fallthrough]];
    case kFclCombineHelpMessage:
      // Reached in the same update as the request, so the window must already report a non-zero
      // state by then, or the message would be released at once.
      if (c().mesOpenState() != 0) return nullptr;
      c().mesRelease();
      w->state = kFclCombineHelpOpening;
      c().combinePanel(ctx, 7, 0);
      c().reopenSequence(w->menu);
      return nullptr;
    case kFclCombineHelpCancelled:
      // The state moves on right after this, so the field is shown and traced a single time per
      // cancel.
      field_visible(1);
      w->state = kFclCombineHelpClosing;
      c().combinePanel(ctx, 1, 1);
      return nullptr;
    default:
      return nullptr;
  }
}

// The signature string gives the return type and then the parameters, i for int32_t and p for a
// pointer; it must change together with the function.
QZ_NATIVE(0x3D4F30, fclCombineHelpNodeInit, "ipp");
QZ_NATIVE(0x3D4F90, fclCombineHelpNodeDestroy, "ipp");
QZ_NATIVE(0x3D4FF0, fclCombineHelpNodeUpdate, "ppp");
QZ_NATIVE(0x3D53E0, fclCombineHelpNodeDraw, "ipp");
