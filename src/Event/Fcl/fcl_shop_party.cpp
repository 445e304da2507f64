// The party equipment view of the Weapon and Accessory shops: one member at a time, a frame, the
// member's name and the four worn pieces, switched with L1 and R1 and closed with Circle; and the
// list step with cursor sounds that the trading screens share.
#include <initializer_list>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Event/Fcl/fcl_shop_trade_kit.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/dat.h"
#include "Text/nm_list.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// Keeps a list of party members whose cursor marks the one on show; each member has its own
// equipment list and name panel stream, while the frame and rows share the view's stream. Creation
// returns a record that the other calls take: open starts the shown member's list and panels,
// update and draw then run each frame, and destroy releases everything. Update steps all members
// but takes input only when the shown list is ready, and returns 1 on the frame Circle closes the
// view. The trading screens' list step also lives here.
constexpr int32_t kCueMove = 0, kCueOpen = 3, kCueClose = 4, kCueSwitch = 5;
constexpr uint16_t kPadL1 = 0x0004, kPadR1 = 0x0008, kPadCircle = 0x0020;
// Status bit of a command list that must be set before the view reads the pad.
constexpr uint32_t kTakesInput = 0x40000000;
// Panels: the frame and the rows (party stream), the name (member stream).
constexpr int32_t kPanelFrame = 0, kPanelName = 1, kPanelRows = 3, kShow = 0, kHide = 1;
constexpr int16_t kNameDelay = 5;
constexpr int32_t kSlots = 4;

const FclShopListDrawCalls& d() { return fclShopListDrawCalls(); }
FclShopPartyView* view_at(GuestAddress record) { return record ? qz_guest_ptr<FclShopPartyView>(record) : nullptr; }
// A node's data word holds the guest address of the member payload; a zero node gives null.
FclShopPartyMember* member_at(GuestAddress node) {
  return node ? qz_guest_ptr<FclShopPartyMember>(qz_guest_read32(node + kNmNodeData)) : nullptr;
}
GuestAddress first_node(GuestAddress list) { return list ? qz_guest_read32(list + kNmListHead) : 0; }
GuestAddress next_node(GuestAddress node) { return qz_guest_read32(node + kNmNodeNext); }
GuestAddress cursor_node(GuestAddress list) { return list ? qz_guest_read32(list + kNmListCursor) : 0; }
uint16_t word(uint32_t offset) { return *qz_guest_ptr<uint16_t>(kwln::kPads + offset); }
// Merges two pad words, so a button set in either counts. L1 and R1 are tested here, Circle on
// pressed().
uint16_t repeating() { return word(0x12) | word(0x1A); }
uint16_t pressed() { return word(0x0E) | word(0x18); }

// Does nothing for a missing member or one without a stream, so callers need not check.
void show_name(FclShopPartyMember* m, int32_t which, int16_t delay) {
  if (m && m->panels) fclPanelStreamStartShopPartyListPanel(m->panels, kPanelName, which, delay);
}
void party_panels(const FclShopPartyView* v, int32_t which) {
  if (!v->panels) return;
  fclPanelStreamStartShopPartyListPanel(v->panels, kPanelFrame, which, 0);
  fclPanelStreamStartShopPartyListPanel(v->panels, kPanelRows, which, 0);
}
// The row number (1-4) of a list's cursor row, 0 without one.
int32_t cursor_row(GuestAddress list) {
  const GuestAddress node = cursor_node(list);
  return node ? static_cast<int32_t>(qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmItemRow)) : 0;
}

// Both nodes must carry a member, as neither pointer is checked. The cursor row carries over to
// the new list: rows count from 1 and the call takes a zero-based index, so row 3 is passed as 2,
// and a list without a cursor row passes -1.
void switch_member(GuestAddress oldNode, GuestAddress newNode) {
  FclShopPartyMember* from = member_at(oldNode);
  FclShopPartyMember* to = member_at(newNode);
  fcl_trade::sound(kCueSwitch);
  nmCmdListRequestClose(from->equipList);
  show_name(from, kHide, 0);
  const int32_t row = cursor_row(from->equipList);
  // The old name starts hiding at once and the new one is given a delay of 5.
  show_name(to, kShow, kNameDelay);
  nmCmdListRequestOpen(to->equipList);
  FUN_003c4df0(to->equipList, to->equipList + kNmListHeader, row - 1);
}

// The shown member's rows: the frame sprites of the layout, then each row's drawer.
void draw_rows(const FclPanel& p, const FclShopPartyView* v) {
  // The rows follow the view list's cursor, so a switch changes them at once even though the rows
  // panel itself is not restarted.
  const FclShopPartyMember* m = member_at(cursor_node(v->list));
  const GuestAddress list = m ? m->equipList : 0;
  if (!list) return;
  // The list's extra record supplies its offset and row pitch. With a pitch of 20, for example,
  // the third row (k = 2) is drawn 40 below the first.
  const GuestAddress rec = qz_guest_read32(list + kNmListExtra);
  const int32_t lx = static_cast<int32_t>(qz_guest_read32(rec + kNmCmdX));
  const int32_t ly = static_cast<int32_t>(qz_guest_read32(rec + kNmCmdY));
  const int32_t pitch = static_cast<int32_t>(qz_guest_read32(rec + kNmCmdRowStep));
  const GuestAddress pack = qz_guest_read32(kFclCurrentPackWord);
  const int32_t x = p.x, y = p.y, a = p.alpha;
  if (v->layout == 1) {
    d().sprite(x + lx, y + ly, 0.0f, a, 72, 0, pack);
  } else {
    // In this layout the five sprites are drawn at 0, 0 and take only their alpha from the panel;
    // the rows still move with it.
    for (int32_t e : {82, 83, 84, 80, 81}) d().sprite(0, 0, 0.0f, a, e, 0, pack);
  }
  int32_t k = 0;
  for (GuestAddress n = first_node(list); n; n = next_node(n), ++k) {
    if (v->layout == 1) FUN_003fd140(x + lx, y + ly + k * pitch, a, qz_g2h(list), qz_g2h(n));
    else FUN_003fcbe0(x + lx, y + ly + k * pitch, a, qz_g2h(list), qz_g2h(n));
  }
}

}  // namespace

GuestAddress fclShopPartyListCreate(int32_t layout) {
  // The list needs a guest-callable address for the member destructor. The signature, a result and
  // two arguments, must match the registration at the end of the file.
  const GuestAddress destroy = qz_fn_h2g_sig(reinterpret_cast<const void*>(fclShopPartyMemberDestroy), "iii");
  const GuestAddress list = nmListAllocContext(sizeof(FclShopPartyView), 0, destroy, 0);
  if (!list) return 0;
  // The view lives in the list's own user data, so the record stays valid only as long as the
  // list.
  const GuestAddress record = nmListGetUserData(list);
  FclShopPartyView* v = view_at(record);
  v->list = list;
  v->layout = layout;
  v->panels = fclPanelStreamCreate(0);
  // Comes last, so the record already holds its list, layout and panel stream when it is passed
  // on.
  FUN_003fd570(layout, record);
  return record;
}

void fclShopPartyListDestroy(GuestAddress record) {
  FclShopPartyView* v = view_at(record);
  if (!v) return;
  // The stream must go before the list, because the view that holds its handle belongs to the
  // list.
  if (v->panels) fclPanelStreamDestroy(v->panels);
  v->panels = 0;
  nmListDestroyContext(v->list);
}

int32_t fclShopPartyMemberDestroy(GuestAddress, GuestAddress node) {
  FclShopPartyMember* m = member_at(node);
  if (!m) return 0;
  if (m->panels) fclPanelStreamDestroy(m->panels);
  if (m->equipList) nmCmdListDestroy(m->equipList);
  // Clearing both handles makes a second call for the same member release nothing.
  m->panels = m->equipList = 0;
  return 0;
}

// Only the member at the cursor is opened; the other lists stay as they are until a switch. The
// opening sound plays even when there is no member.
void fclShopPartyListOpen(GuestAddress record) {
  FclShopPartyView* v = view_at(record);
  if (!v) return;
  FclShopPartyMember* m = member_at(cursor_node(v->list));
  if (m && m->equipList) nmCmdListRequestOpen(m->equipList);
  party_panels(v, kShow);
  show_name(m, kShow, kNameDelay);
  fcl_trade::sound(kCueOpen);
}

int32_t fclShopPartyListUpdate(GuestAddress record) {
  FclShopPartyView* v = view_at(record);
  if (!v) return 0;
  if (v->panels) fclPanelStreamUpdate(v->panels);
  // Every member is stepped, not just the shown one, so a list and name that began closing on a
  // switch can finish.
  for (GuestAddress n = first_node(v->list); n; n = next_node(n)) {
    FclShopPartyMember* m = member_at(n);
    if (m->equipList) fclShopStepList(m->equipList);
    if (m->panels) fclPanelStreamUpdate(m->panels);
  }
  int32_t result = 0;
  const GuestAddress shown = cursor_node(v->list);
  const FclShopPartyMember* m = member_at(shown);
  // Until the shown list takes input, the pad is ignored and the view cannot be switched or
  // closed.
  if (!m || !m->equipList || !(nmCmdListGetStatus(m->equipList) & kTakesInput)) return 0;
  const GuestAddress header = v->list + kNmListHeader;
  const uint16_t repeat = repeating();
  GuestAddress to = 0;
  // L1 wins when both are set.
  if (repeat & kPadL1) to = nmListStepCursorBackward(v->list, header);
  else if (repeat & kPadR1) to = nmListStepCursorForward(v->list, header);
  // A frame with L1 or R1 set ignores Circle, even when the cursor had nowhere to go. A step that
  // lands on the same member, as with a party of one, makes no sound and restarts nothing.
  if (repeat & (kPadL1 | kPadR1)) {
    if (to && to != shown) switch_member(shown, to);
  } else if (pressed() & kPadCircle) {
    fcl_trade::sound(kCueClose);
    // All lists get the close request, but only the shown name is hidden here; the others were
    // hidden when they were switched away from.
    for (GuestAddress n = first_node(v->list); n; n = next_node(n))
      if (member_at(n)->equipList) nmCmdListRequestClose(member_at(n)->equipList);
    show_name(member_at(shown), kHide, 0);
    party_panels(v, kHide);
    result = 1;
  }
  // Ends the cursor walk on each frame that reaches the pad check, whether or not a button moved
  // it.
  nmListResetCursorWalk(v->list, header);
  return result;
}

int32_t fclShopPartyListDraw(GuestAddress record) {
  FclShopPartyView* v = view_at(record);
  if (!v) return 0;
  if (v->panels) fclPanelStreamForEach(v->panels, fclShopPartyListDrawPanel, record);
  // Draws all members so that a name still fading out after a switch stays visible beside the new
  // one.
  for (GuestAddress n = first_node(v->list); n; n = next_node(n)) {
    const FclShopPartyMember* m = member_at(n);
    if (m->panels) fclPanelStreamForEach(m->panels, fclShopPartyListDrawPanel, record);
    if (m->equipList) nmCmdListDraw(m->equipList);
  }
  return 0;
}

// Serves both kinds of stream: frame and rows come from the view's, the name from a member's. The
// record passed along is the view's in either case.
void fclShopPartyListDrawPanel(GuestAddress streamArea, GuestAddress panel, GuestAddress record) {
  const FclPanel& p = *qz_guest_ptr<const FclPanel>(panel);
  const FclShopPartyView* v = view_at(record);
  if (p.alpha == 0 || !v) return;
  const FclPanelStream* stream = qz_guest_ptr<const FclPanelStream>(streamArea);
  const GuestAddress pack = qz_guest_read32(kFclCurrentPackWord);
  // Alpha sits in the low byte below white, so the name fades with its panel.
  const uint32_t colour = 0xFFFFFF00u | (static_cast<uint32_t>(p.alpha) & 0xFF);
  switch (p.id) {
    case kPanelFrame: d().sprite(p.x, p.y, 0.0f, p.alpha, v->layout == 0 ? 96 : 84, 0, pack); break;
    case kPanelName: {
      // The name is looked up through the stream's owner rather than the cursor, so an outgoing
      // name keeps its own text while it fades.
      const auto* owner = stream->owner ? qz_guest_ptr<const FclShopPartyMember>(stream->owner) : nullptr;
      const char* name = owner ? datSemblanGetGivenName(owner->member) : nullptr;
      if (name)
        d().textSqueezed(static_cast<float>(p.x + 457), static_cast<float>(p.y + 38), 0.0f, colour, 5, 0, name, 0x18, 115);
      break;
    }
    case kPanelRows: draw_rows(p, v); break;
    default: break;
  }
}

void fclShopPartyListRefreshMember(int32_t member, GuestAddress payload) {
  const FclShopPartyMember* m = payload ? qz_guest_ptr<const FclShopPartyMember>(payload) : nullptr;
  if (!m || !m->equipList) return;
  GuestAddress n = first_node(m->equipList);
  // Rows are matched to equipment slots 0 to 3 by position, so the list must keep that order; a
  // shorter list ends the loop early. Only the row items are replaced, which leaves the cursor
  // alone.
  for (int32_t slot = 0; slot < kSlots && n; ++slot, n = next_node(n)) {
    FclShopItem item{};
    fclShopMakeItemFromEquipSlot(member, &item, datGetEquipmentIdx(member, slot));
    fclShopListRowOf(n)->item = item;
  }
}

// Plays one sound for a single move and another for a page jump, then reduces the list's result to
// 1 for a 3 and 0 for anything else. The party view ignores that result.
int32_t fclShopStepList(GuestAddress list) {
  const int32_t r = fclShopTradeCalls().listUpdate(list);
  if (nmCmdListGetMovedDown(list) || nmCmdListGetMovedUp(list)) fcl_trade::sound(kCueMove);
  if (nmCmdListWasPagedDown(list) || nmCmdListWasPagedUp(list)) fcl_trade::sound(kCueSwitch);
  return r == 3 ? 1 : 0;
}

QZ_HOSTFN(fclShopPartyMemberDestroy, "iii");
