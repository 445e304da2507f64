// The fusion facility's top menu: seven choices as icons on a circle arc near the top of the
// screen. The root list node animates the icons in, lets the command list move the cursor, and on
// a choice or a cancel swings every icon onto the chosen one while they fade; the root node turns
// the choice into its result and ends once the root list node is gone.
#include "Event/Fcl/fcl_combine_root.h"

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_core.h"
#include "Kernel/h_dbprt.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

// Runs a menu through two cooperating sequence nodes. The root node starts the root list node and
// keeps the address of its work area as a handle to poll; the list node owns the command list, the
// arc items and the flash. Each command-list item leads to its arc item, so the list's cursor
// decides which icon is drawn enlarged and where the others swing to. The settled flag of the arc
// items ties the parts together: a choice or a cancel waits for it, and so does the end of the
// list node, after which the root node ends too.
constexpr const char kUnit[] = "fclCombine.c";
constexpr const char kListUnit[] = "src/Event/Fcl/fclCombineList.c";
constexpr const char kListUnitShort[] = "fclCombineList.c";

// Circle centre and radius, icon move and stagger.
constexpr float kCentreX = 320.0f, kCentreY = 504.0f, kRadius = 464.0f;
constexpr int16_t kMoveFrames = 10;
constexpr int32_t kStagger = 3;
constexpr int32_t kCueMove = 0, kCueDecide = 1, kCueBack = 2, kCuePage = 5;
// Scale of the enlarged icon at rest and also the scale at which the flash starts, so the flash
// grows out of the icon without a jump.
constexpr float kIconScale = 1.48f;

// spread doubles as the recipe set passed to unlockedRecipe and equals the entry's id less one:
// CROSS, id 3, asks for set 2.
struct Entry {
  int32_t id;
  const char* label;
  int32_t spread;  // 0: always present
};
constexpr const char kNormal[] = "NORMAL", kTriple[] = "TRIPLE", kCross[] = "CROSS", kPentagon[] = "PENTAGON",
                     kHexagon[] = "HEXAGON", kTalk[] = "TALK", kExit[] = "EXIT";
// The order here is the order on the arc from left to right. EXIT has to stay last, because a
// cancel finds it by moving the cursor to the tail of the list.
const Entry kEntries[] = {{1, kNormal, 0}, {2, kTriple, 0}, {3, kCross, 2},   {4, kPentagon, 3},
                          {5, kHexagon, 4}, {6, kTalk, 0},  {7, kExit, 0}};

// The flash record: alpha 255 to 0 over 10 frames, nothing else moving.
constexpr FclPanelRecord kFlash = {0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 10};

void sound_cue(int32_t cue) { sdkSndStartStream(0, 0, 0, cue); }
const FclCombineRootCalls kSystem = {sound_cue, datGetFlag, fclCombineHasUnlockedRecipe};
const FclCombineRootCalls* sCalls = &kSystem;

template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
GuestAddress payload_of(GuestAddress node) { return qz_guest_read32(node + kNmNodeData); }
GuestAddress next_of(GuestAddress node) { return qz_guest_read32(node + kNmNodeNext); }
GuestAddress sequence() { return qz_guest_read32(kFclCombineSequenceWord); }
float constant(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }

// An update returns this address to end its node; null keeps the node running.
void* step_done_result() { return qz_g2h(qz_fn_h2g_sig(reinterpret_cast<const void*>(nmStepDone), "iii")); }

// The payload (4 bytes) of a command-list item: the guest address of its arc item.
GuestAddress item_payload(GuestAddress menuNode) {
  // Two reads are needed: the item's user word points to the 4 bytes requested in
  // nmCmdListAddItem, and those bytes hold the arc item's address, written at the end of the list
  // node's init.
  const GuestAddress user = qz_guest_read32(payload_of(menuNode) + kNmItemUser);
  return user ? qz_guest_read32(user) : 0;
}

// The position on the circle of an angle in degrees.
void circle_point(int32_t angle, int16_t& x, int16_t& y) {
  // At 90 degrees the point lies straight above the centre, at x = 320 and y = 504 - 464 = 40;
  // larger angles lie to the left, smaller ones to the right. The second term is subtracted
  // because screen y grows downward.
  const float theta = static_cast<float>(angle) * constant(kFclDegreesToRadians);
  x = static_cast<int16_t>(qzpc_ee_ftoi(qzpc_ee_add(kCentreX, kRadius * func_0052e6d8(theta))));
  y = static_cast<int16_t>(qzpc_ee_ftoi(qzpc_ee_sub(kCentreY, kRadius * func_0052e878(theta))));
}

// Offset of the enlarged icon at scale s for an item of id and angle (degrees).
void icon_offset(int32_t id, int32_t angle, float s, float& dx, float& dy) {
  // (u, v) is the offset for an upright icon, turned by angle - 90 so that it follows the icon's
  // tilt. At 90 degrees nothing is turned: scale 1.48 then gives about (-50.3, -18.7), or about
  // (-64.6, -3.5) for id 6, which has its own formula.
  const float a = static_cast<float>(angle - 90) * constant(kFclDegreesToRadians);
  const float u = id == 6 ? qzpc_ee_sub(36.0f, 68.0f * s) : -34.0f * s;
  const float v = id == 6 ? qzpc_ee_sub(-2.0f, s) : qzpc_ee_sub(42.0f, 41.0f * s);
  const float c = func_0052e6d8(a), sn = func_0052e878(a);
  dx = qzpc_ee_add(u * c, v * sn);
  dy = qzpc_ee_sub(v * c, u * sn);
}

FclCombineRootListWork* list_work(GuestAddress handle) { return at<FclCombineRootListWork>(handle); }

// The sequence's node whose work area is `handle`, among its active, waiting and finishing nodes.
GuestAddress node_of_work(GuestAddress handle) {
  // The handle is only compared with each node's work address, not read through, so the search
  // also works after that work area has been released. Without a sequence or a handle the answer
  // is 0.
  const GuestAddress seq = sequence();
  if (!seq || !handle) return 0;
  const GuestAddress record = qz_guest_read32(seq + kNmListExtra);
  for (GuestAddress header : {seq + kNmListHeader, record + kNmSeqWaiting, record + kNmSeqFinishing})
    for (GuestAddress n = qz_guest_read32(header + kNmHeaderHead); n; n = next_of(n))
      if (nmSeqNodeGetWork(n) == handle) return n;
  return 0;
}

// The next link is read before f runs, so f may remove the node it is given. The arc must not be
// 0; the callers here make sure of that by getting a selected item from FUN_003dfac0 first.
template <class F>
void for_each_item(GuestAddress arc, F f) {
  for (GuestAddress n = qz_guest_read32(at<FclCombineArc>(arc)->list + kNmListHead); n;) {
    const GuestAddress next = next_of(n);
    f(payload_of(n));
    n = next;
  }
}

void draw_sprite(float x, float y, int32_t alpha, int32_t sprite, int32_t frame, int32_t cx, int32_t cy,
                 float rotation, float scale) {
  fclDrawPackSpriteEx(x, y, 0.0f, alpha, sprite, frame, cx, cy, rotation, scale, scale);
}

}  // namespace

void fclCombineUseRootCalls(const FclCombineRootCalls* calls) { sCalls = calls ? calls : &kSystem; }

// ---- Root node ----

int32_t fclCombineRootNodeInit(void*, void* node) {
  auto* w = at<FclCombineRootWork>(nmSeqNodeGetWork(qz_h2g(node)));
  const GuestAddress list = fclCombineRootListStart();
  if (w) w->rootList = list;
  return 0;
}
QZ_NATIVE(0x3D2D80, fclCombineRootNodeInit, "ipp");

int32_t fclCombineRootNodeDestroy(int32_t, void*, int32_t) { return 0; }
QZ_NATIVE(0x3D2DD0, fclCombineRootNodeDestroy, "iipi");

void* fclCombineRootNodeUpdate(void* sequence, void* node) {
  auto* w = at<FclCombineRootWork>(nmSeqNodeGetWork(qz_h2g(node)));
  if (!w) return nullptr;
  // Has to come before the polls, since both read through the handle and the work area goes with
  // its node. It also delays the end of this node until the icons have finished swinging, because
  // the list node outlives the choice by that long.
  if (fclCombine003d3010(at<void>(w->rootList))) return step_done_result();
  auto* ctx = at<FclCombineContext>(nmSeqGetExtra(qz_h2g(sequence)));
  // Both -1 (nothing confirmed yet, or icons still moving) and 0 (no work area) fall through to
  // the cancel poll.
  const int32_t e = fclCombineRootListPollConfirm(w->rootList);
  if (e > 0) {
    // Entry ids start at 1 and results at 0, so NORMAL gives 0, TALK 5 and EXIT 6. A cancel stores
    // the same 6 as EXIT.
    w->result = e - 1;
    // The confirm poll leaves this call to its caller, while the cancel poll makes the same
    // FUN_003c6f50 call itself, so the branch below has none.
    fclCombine003d3280(at<void>(w->rootList));
    fclCombinePlayScreenPanel(ctx, 10, 1);
  } else if (fclCombineRootListPollCancel(w->rootList) == 1) {
    w->result = 6;
    fclCombinePlayScreenPanel(ctx, 10, 1);
  }
  return nullptr;
}
QZ_NATIVE(0x3D2E00, fclCombineRootNodeUpdate, "ppp");

int32_t fclCombineRootNodeDraw() { return 0; }
QZ_NATIVE(0x3D2EF0, fclCombineRootNodeDraw, "i");

// ---- Root list node ----

GuestAddress fclCombineRootListStart() {
  qzpf_printf("[%s:%d]", 0, kUnit, 1163);
  qzpf_printf("fclCombineRootListStart\n", 0);
  H_Dbprt_FmtLog("fclCombineRootListStart\n");
  // The node copies the descriptor's callbacks, size and name when it is made, so the descriptor
  // itself serves as the copy; end delay 0 releases it in the update after it finishes.
  const GuestAddress node = nmSeqCreateNode(sequence(), kFclCombineRootListNodeId, kFclCombineRootListNodeDesc, 0, 0);
  // The work area's address serves as the handle that the polls and node_of_work take.
  return nmSeqNodeGetWork(node);
}

int32_t fclCombineRootListNodeInit(void* sequence, void* node) {
  const GuestAddress work = nmSeqNodeGetWork(qz_h2g(node));
  auto* w = at<FclCombineRootListWork>(work);
  if (!w) return 0;
  const GuestAddress menu = nmCmdListCreate(0, 0, 10, 32);
  w->menu = menu;
  if (!menu) return 0;  // the list service has reported the failed allocation
  nmCmdListAddFlags(menu, kNmCmdHorizontal);
  FclCombineStockSlot stock[kFclCombineStockSlots];
  fclCombineFillStockSlots(stock);
  // One flag opens the three special spreads together; each then also needs an unlocked recipe for
  // the present stock. The menu therefore has between four entries (NORMAL, TRIPLE, TALK, EXIT)
  // and seven.
  const bool spreads = sCalls->flag(kFclCombineSpreadFlag) != 0;
  for (const Entry& e : kEntries) {
    if (e.spread && !(spreads && sCalls->unlockedRecipe(stock, e.spread))) continue;
    nmCmdListAddItem(menu, e.id, 4, qz_h2g(e.label));
  }
  // rootCursor is the row stored by the last confirm, or 0 after a finished fusion; it is handed
  // over once the items exist.
  if (const auto* ctx = at<FclCombineContext>(nmSeqGetExtra(qz_h2g(sequence))))
    FUN_003c4df0(menu, menu + kNmListHeader, ctx->rootCursor - 1);
  nmCmdListRequestOpen(menu);
  nmCmdListSetPosition(menu, 64, 32);
  w->flash = fclPanelStreamCreate(work);
  w->arc = fclCombineList003decd0(menu);
  // The spacing depends on the number of entries, which is known only now, so the arc items are
  // made in a second pass over the filled list.
  const int32_t n = *qz_guest_ptr<uint16_t>(menu + kNmListCount);
  const int32_t span = fclCombineList003def10(n);
  int32_t k = 0;
  for (GuestAddress item = qz_guest_read32(menu + kNmListHead); item; item = next_of(item), ++k) {
    // Each icon starts 3 later than the one before it, so they come in from left to right; with
    // seven entries the last delay is 18.
    const auto id = static_cast<int32_t>(qz_guest_read32(item + kNmNodeId));
    void* arcItem = fclCombineList003dee80(at<void>(w->arc), item, 0, id, fclCombineList003def40(span, n, k),
                                           kStagger * k);
    // This link turns the item under the cursor into its arc item. A failed allocation stores 0,
    // which later reads as no selection.
    if (const GuestAddress user = qz_guest_read32(payload_of(item) + kNmItemUser)) qz_guest_write32(user, g(arcItem));
  }
  return 0;
}
QZ_NATIVE(0x3D32E0, fclCombineRootListNodeInit, "ipp");

int32_t fclCombineRootListNodeDestroy(void*, void* node) {
  auto* w = at<FclCombineRootListWork>(nmSeqNodeGetWork(qz_h2g(node)));
  if (!w) return 0;
  // The arc goes before the command list because its items keep addresses of that list's nodes.
  // Init can leave before the flash and the arc are made, so each handle is tested.
  if (w->arc) fclCombineList003ded40(at<void>(w->arc));
  if (w->flash) fclPanelStreamDestroy(w->flash);
  if (w->menu) nmCmdListDestroy(w->menu);
  return 0;
}
QZ_NATIVE(0x3D35C0, fclCombineRootListNodeDestroy, "ipp");

void* fclCombineRootListNodeUpdate(void*, void* node) {
  auto* w = at<FclCombineRootListWork>(nmSeqNodeGetWork(qz_h2g(node)));
  if (!w || !w->menu) return nullptr;
  if (w->flash) fclPanelStreamUpdate(w->flash);
  if (w->arc) fclCombineList003ded70(at<void>(w->arc));
  const int32_t r = nmCmdListUpdate(w->menu);
  if (r == 2) FUN_003c6f50(w->menu);
  // Both conditions are needed: going by the command list's 3 alone would end the node while the
  // icons are still swinging and fading.
  if (r == 3 && fclCombineList003df010(w->arc)) return step_done_result();
  if (nmCmdListGetMovedUp(w->menu) || nmCmdListGetMovedDown(w->menu)) sCalls->cue(kCueMove);
  if (nmCmdListWasPagedUp(w->menu) || nmCmdListWasPagedDown(w->menu)) sCalls->cue(kCuePage);
  return nullptr;
}
QZ_NATIVE(0x3D3620, fclCombineRootListNodeUpdate, "ppp");

int32_t fclCombineRootListNodeDraw(void*, void* node) {
  auto* w = at<FclCombineRootListWork>(nmSeqNodeGetWork(qz_h2g(node)));
  if (!w || !w->arc) return 0;
  fclCombineArcDraw(w->arc);
  // The flash comes after the icons so that it lies on top, and it is given the selected item
  // because it takes its place, tilt and frame from there.
  const GuestAddress selected = FUN_003dfac0(w->arc);
  if (w->flash)
    fclPanelStreamForEach(
        w->flash,
        [](GuestAddress stream, GuestAddress panel, GuestAddress item) {
          FUN_003d38b0(qz_g2h(stream), qz_g2h(panel), at<void>(item));
        },
        selected);
  return 0;
}
QZ_NATIVE(0x3D3B00, fclCombineRootListNodeDraw, "ipp");

// ---- Polling ----

int32_t fclCombineRootListPollConfirm(GuestAddress handle) {
  FclCombineRootListWork* w = list_work(handle);
  if (!w) return 0;
  const auto item = static_cast<GuestAddress>(nmCmdListGetConfirmed(w->menu));
  if (!item || !fclCombineList003df010(w->arc)) return -1;
  fclCombineArcSwingToSelected(w->arc);
  const auto id = static_cast<int32_t>(qz_guest_read32(item + kNmNodeId));
  FclCombineContext* ctx = fclCombineGetExtra();
  if (id != kFclCombineEntryExit) fclCombinePlayScreenPanel(ctx, 0, 0);
  FUN_003d3760(handle, 0, 1);
  // The place in the list is remembered, not the id, and the two differ when spreads are missing:
  // with four entries TALK is the third item but has id 6.
  if (ctx) ctx->rootCursor = static_cast<int32_t>(qz_guest_read32(payload_of(item) + kNmItemRow));
  sCalls->cue(kCueDecide);
  return id;
}

int32_t fclCombineRootListPollCancel(GuestAddress handle) {
  FclCombineRootListWork* w = list_work(handle);
  if (!w || !nmCmdListIsCancelled(w->menu) || !fclCombineList003df010(w->arc)) return 0;
  const GuestAddress header = w->menu + kNmListHeader;
  const GuestAddress remembered = qz_guest_read32(w->menu + kNmListCursor);
  // The swing takes its target from the cursor, so the cursor stands on the tail, EXIT, just for
  // that call and is then put back. The icons gather at EXIT's place, 54 degrees with seven
  // entries, wherever the cursor was, while the flash and the drawing still treat the item under
  // the restored cursor as selected.
  nmListCursorToTail(w->menu, header);
  fclCombineArcSwingToSelected(w->arc);
  nmListSetCursor(w->menu, header, remembered);
  FUN_003d3760(handle, 0, 1);
  sCalls->cue(kCueBack);
  FUN_003c6f50(w->menu);
  return 1;
}

int32_t fclCombine003d3010(void* handle) { return node_of_work(g(handle)) ? 0 : 1; }
QZ_NATIVE(0x3D3010, fclCombine003d3010, "ip");

int32_t fclCombine003d3280(void* handle) {
  if (FclCombineRootListWork* w = list_work(g(handle))) FUN_003c6f50(w->menu);
  return 0;
}
QZ_NATIVE(0x3D3280, fclCombine003d3280, "ip");

// ---- The arc ----

GuestAddress fclCombineList003decd0(GuestAddress menu) {
  if (!menu) Q_Assert(kListUnit, 2622);
  // Arc items are FclPanel records, so their list is given the panel stream's step function.
  const GuestAddress step = qz_fn_h2g_sig(reinterpret_cast<const void*>(fclPanelStreamStepNode), "ipp");
  const GuestAddress list = nmListAllocContext(sizeof(FclCombineArc), 0, 0, step);
  if (!list) return 0;  // the list service has reported the failed allocation
  const GuestAddress arc = nmListGetUserData(list);
  at<FclCombineArc>(arc)->menu = menu;
  at<FclCombineArc>(arc)->list = list;
  return arc;
}

int32_t fclCombineList003ded40(void* arc) {
  // The arc lies in the user block of its own list, so destroying the list takes the arc with it
  // and the address must not be used afterwards.
  if (arc) nmListDestroyContext(static_cast<FclCombineArc*>(arc)->list);
  return 0;
}
QZ_NATIVE(0x3DED40, fclCombineList003ded40, "ip");

int32_t fclCombineList003ded70(void* arc) {
  if (arc) nmListRemoveCheckedNodes(static_cast<FclCombineArc*>(arc)->list);
  return 0;
}
QZ_NATIVE(0x3DED70, fclCombineList003ded70, "ip");

GuestAddress fclCombineList003df090(GuestAddress arc, uint32_t extraSize) {
  const GuestAddress list = at<FclCombineArc>(arc)->list;
  const uint16_t count = *qz_guest_ptr<uint16_t>(list + kNmListCount);
  const GuestAddress node = nmListAppendNewNode(list, count + 1, sizeof(FclPanel) + extraSize);
  if (!node) return 0;
  const GuestAddress item = payload_of(node);
  FclPanel* p = at<FclPanel>(item);
  p->node = node;
  // The extra bytes lie directly behind the panel in the same payload and are released with it.
  if (extraSize) p->extra = item + sizeof(FclPanel);
  p->state = kFclPanelNew;
  // A new item starts out settled because fclCombineArcStartItemMotion turns away any item that is
  // not; without the flag its first motion would be refused.
  p->flags |= kFclPanelSettled;
  return item;
}

void fclCombineArcStartItemMotion(GuestAddress item, GuestAddress menuNode, int32_t mode, int32_t id, int32_t angle,
                                  int32_t delay) {
  if (!item) {
    Q_Assert(kListUnitShort, 2843);
    return;
  }
  FclPanel& p = *at<FclPanel>(item);
  // A motion under way is not interrupted; the new request is dropped.
  if (!(p.flags & kFclPanelSettled)) return;
  const auto a = static_cast<int16_t>(angle);
  if (mode == 0) {  // appear: out of the circle centre to the place on the arc, fading in
    p.x = p.x0 = static_cast<int16_t>(kCentreX);
    p.y = p.y0 = static_cast<int16_t>(kCentreY);
    p.alpha = p.alpha0 = 0;
    p.alpha1 = 255;
    p.angle = p.angle0 = p.angle1 = a;
    circle_point(angle, p.x1, p.y1);
    p.duration = kMoveFrames;
  } else if (mode == 1) {  // swing: along the circle to the angle, fading out
    // Starting from the present place and alpha avoids a jump. The selected icon receives its own
    // angle as the target, so it fades where it stands.
    p.x0 = p.x;
    p.y0 = p.y;
    p.alpha0 = p.alpha;
    p.alpha1 = 0;
    p.angle0 = p.angle;
    p.angle1 = a;
    circle_point(angle, p.x1, p.y1);
    p.flags |= kFclPanelArc;
    p.duration = kMoveFrames;
  }
  p.id = id;
  p.delay = static_cast<int16_t>(delay);
  p.user = menuNode;
  p.state = kFclPanelWaiting;
  // From here the item counts as busy, which holds back further motions, choices and the end of
  // the list node.
  p.flags &= ~kFclPanelSettled;
}

void* fclCombineList003dee80(void* arc, GuestAddress menuNode, int32_t mode, int32_t id, int32_t angle, int32_t delay) {
  const GuestAddress item = fclCombineList003df090(g(arc), 0);
  fclCombineArcStartItemMotion(item, menuNode, mode, id, angle, delay);
  return at<void>(item);
}
QZ_NATIVE(0x3DEE80, fclCombineList003dee80, "ppiiiii");

// Seven entries span 72 degrees and four span 45; a single entry needs no span.
int32_t fclCombineList003def10(int32_t n) { return n < 2 ? 0 : 9 * n + 9; }
QZ_NATIVE(0x3DEF10, fclCombineList003def10, "ii");

int32_t fclCombineList003def40(int32_t span, int32_t n, int32_t k) {
  // Angles fall from left to right: seven entries give 36 + 90 = 126, then 12 less each time down
  // to 54, and four give 112, 97, 82 and 67. The test on n avoids a division by zero and puts a
  // lone entry at 90.
  return (span >> 1) - (n < 2 ? 0 : span * k / (n - 1)) + 90;
}
QZ_NATIVE(0x3DEF40, fclCombineList003def40, "iiii");

GuestAddress FUN_003dfac0(GuestAddress arc) {
  const FclCombineArc* a = at<FclCombineArc>(arc);
  if (!a || !a->menu) return 0;
  const GuestAddress cursor = qz_guest_read32(a->menu + kNmListCursor);
  return cursor ? item_payload(cursor) : 0;
}

int32_t fclCombineList003df010(GuestAddress arc) {
  // An arc without a selected item counts as settled, so an empty menu cannot hold up the node's
  // end.
  if (!FUN_003dfac0(arc)) return 1;
  bool settled = true;
  for_each_item(arc, [&](GuestAddress item) { settled = settled && (at<FclPanel>(item)->flags & kFclPanelSettled); });
  return settled ? 1 : 0;
}

int32_t fclCombineArcSwingToSelected(GuestAddress arc) {
  const GuestAddress selected = FUN_003dfac0(arc);
  if (!selected) return 0;
  const int32_t angle = at<FclPanel>(selected)->angle;
  for_each_item(arc, [&](GuestAddress item) {
    const FclPanel& p = *at<FclPanel>(item);
    if (p.flags & kFclPanelSettled) fclCombineArcStartItemMotion(item, p.user, 1, p.id, angle, 0);
  });
  return 1;
}

void fclCombineArcDraw(GuestAddress arc) {
  const GuestAddress selected = FUN_003dfac0(arc);
  if (!selected) return;
  const GuestAddress list = at<FclCombineArc>(arc)->list;
  // Icons are drawn from both ends inward and the selected one last, so it lies on top where they
  // overlap. With the third of seven selected the order is 1, 2, 7, 6, 5, 4, 3.
  for (GuestAddress n = qz_guest_read32(list + kNmListHead); n && payload_of(n) != selected; n = next_of(n))
    fclCombineArcDrawItem(arc, payload_of(n));
  for (GuestAddress n = qz_guest_read32(list + kNmListTail); n && payload_of(n) != selected;
       n = qz_guest_read32(n + kNmNodePrev))
    fclCombineArcDrawItem(arc, payload_of(n));
  fclCombineArcDrawItem(arc, selected);
}

void fclCombineArcDrawItem(GuestAddress arc, GuestAddress item) {
  const FclPanel& p = *at<FclPanel>(item);
  const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
  // The tilt is 0 at the top of the circle and -36 for the leftmost of seven icons. Frames go in
  // steps of two: id 1 uses frame 0, id 7 frame 12.
  const float rotation = static_cast<float>(90 - p.angle);
  const int32_t f = 2 * p.id - 2, alpha = p.alpha;
  if (item != FUN_003dfac0(arc)) {
    draw_sprite(x, y, alpha, 2, 0, 38, 0, rotation, 1.0f);
    draw_sprite(x, y, alpha, 3, f, 34, 0, rotation, 1.0f);
    draw_sprite(x, y, alpha, 5, f, 29, -79, rotation, 1.0f);
    return;
  }
  draw_sprite(x, y, alpha, 2, 1, 38, 0, rotation, 1.0f);
  // The enlarged icon is left out once the swing has begun; the flash draws the same sprite in its
  // place.
  if (!(p.flags & kFclPanelArc)) {
    float dx, dy;
    icon_offset(p.id, p.angle, kIconScale, dx, dy);
    draw_sprite(qzpc_ee_add(x, dx), qzpc_ee_add(y, dy), alpha, 4, f, 0, 0, rotation, kIconScale);
  }
  draw_sprite(x, y, alpha, 6, f, 50, -96, rotation, 1.0f);
  if (p.id != 6 && p.id != 7) draw_sprite(x, y, alpha, 7, 0, 50, -113, rotation, 1.0f);
}

// ---- Selection flash ----

void FUN_003d3760(GuestAddress work, int32_t flag, int32_t which) {
  // Both accepted values of which start the same flash; any other pair of arguments does nothing.
  if (flag != 0 || (which != 0 && which != 1)) return;
  const FclCombineRootListWork* w = at<FclCombineRootListWork>(work);
  if (!w || !w->flash) return;
  if (const GuestAddress panel = fclPanelStreamStartPanel(w->flash, kFlash.kind, kFlash.extra))
    fclPanelStreamApplyRecord(panel, &kFlash);
}

int32_t FUN_003d38b0(void*, void* panel, void* item) {
  const auto* f = static_cast<const FclPanel*>(panel);
  const auto* it = static_cast<const FclPanel*>(item);
  // Mend: no selected item, nothing to flash over (the console read through null).
  if (!f || f->id != 0 || !it) return 0;
  // While alpha falls from 255 to 0 the scale grows from 1.48 to 1.98, so the flash swells as it
  // fades.
  const float s = qzpc_ee_add(qzpc_ee_div(static_cast<float>(255 - f->alpha) * 0.5f, 255.0f), kIconScale);
  float dx, dy;
  icon_offset(it->id, it->angle, s, dx, dy);
  draw_sprite(qzpc_ee_add(static_cast<float>(f->x + it->x), dx), qzpc_ee_add(static_cast<float>(f->y + it->y), dy),
              f->alpha, 4, 2 * it->id - 2, 0, 0, static_cast<float>(90 - it->angle), s);
  return 0;
}
QZ_NATIVE(0x3D38B0, FUN_003d38b0, "ippp");
