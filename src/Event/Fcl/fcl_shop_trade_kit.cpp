// The buy and sell nodes' shared pieces.
#include "Event/Fcl/fcl_shop_trade_kit.h"

#include "Event/Fcl/fcl_shop.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/registry.h"

namespace fcl_trade {

namespace {
// The console executable's number format of message totals.
constexpr GuestAddress kTotalFormat = 0x7CD7C8;
const FclShopCalls& s() { return fclShopCalls(); }
}  // namespace

// A null sequence and a sequence with no extra record both give null, so callers have to test the
// result before reading the shop's type or state.
FclShopContext* shop_of(void* sequence) {
  const GuestAddress extra = sequence ? nmSeqGetExtra(qz_h2g(sequence)) : 0;
  return extra ? qz_guest_ptr<FclShopContext>(extra) : nullptr;
}
GuestAddress work_of(void* node) { return node ? nmSeqNodeGetWork(qz_h2g(node)) : 0; }
void* step_done() { return qz_g2h(qz_fn_h2g_sig(reinterpret_cast<const void*>(nmStepDone), "iii")); }
void sound(int32_t cue) { s().sound(0, 0, 0, cue); }
// Meant to be polled: it answers false until the open state reaches 0, then releases the window
// and answers true. The trade node reads mes_choice only after that true.
bool message_closed() {
  if (s().mes_open_state() != 0) return false;
  s().mes_release();
  return true;
}
// Both choice calls follow the request they belong to. The trade node takes choice 0 as
// acceptance.
void ask(int32_t record) {
  s().mes_request(record);
  s().mes_queue_choice(0);
  s().mes_default_choice(0);
}
void set_total(int32_t total) {
  char text[32];
  qzpf_snprintf(text, sizeof text, qz_guest_ptr<const char>(kTotalFormat), 0, total);
  s().mes_set_string(0, text);
}
// The member pointer picks which of the shop's nodes is meant. Clearing the held bit is what lets
// a node run: the trade node's update and draw both return early while it is set.
void* release_held(GuestAddress FclShopContext::*field, int32_t request) {
  const FclShopContext* shop = fclShopRecord();
  const GuestAddress node = shop ? shop->*field : 0;
  const GuestAddress work = node ? nmSeqNodeGetWork(node) : 0;
  if (!work) return nullptr;
  FclShopNodeWork* w = qz_guest_ptr<FclShopNodeWork>(work);
  if (request == 0) w->flags &= ~kFclShopNodeHeld;
  return w;
}
uint16_t pressed() { return *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) | *qz_guest_ptr<uint16_t>(kwln::kPads + 0x18); }
uint16_t repeating() { return *qz_guest_ptr<uint16_t>(kwln::kPads + 0x12) | *qz_guest_ptr<uint16_t>(kwln::kPads + 0x1A); }
// The list must already have its extra record, because the two fade lengths are written straight
// into it.
void set_look(GuestAddress list, const FclShopListCallbacks& cb, int32_t x, int32_t y, int16_t open, int16_t close) {
  nmCmdListSetUpdateCallback(list, cb.update);
  nmCmdListSetDrawCallback(list, cb.panel);
  nmCmdListSetItemCallback(list, cb.row);
  nmCmdListSetPosition(list, x, y);
  const GuestAddress rec = qz_guest_read32(list + kNmListExtra);
  *qz_guest_ptr<int16_t>(rec + kNmCmdFadeInLength) = open;
  *qz_guest_ptr<int16_t>(rec + kNmCmdFadeOutLength) = close;
}

}  // namespace fcl_trade
