// What the buy and sell nodes share: the node's shop record and work, the end step, sounds, the
// message window's close, a yes/no question, the total of a question and a shop list's look.
#pragma once
#include <cstdint>

#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop.h"
#include "platform/runtime/guest_memory.h"

namespace fcl_trade {
FclShopContext* shop_of(void* sequence);
GuestAddress work_of(void* node);
void* step_done();
void sound(int32_t cue);
// Releases the message window once it has closed; false while it is open.
bool message_closed();
// A yes/no question whose first answer accepts.
void ask(int32_t record);
// The total in message string 0, in the executable's number format of totals.
void set_total(int32_t total);
// The list's callbacks, position and fade lengths.
// The work of the open shop's node in `field` (null when there is none); request 0 clears its held
// bit, any other changes nothing.
void* release_held(GuestAddress FclShopContext::*field, int32_t request);
// The pad buttons newly pressed this frame (both pads).
uint16_t pressed();
// The pad buttons repeating this frame (both pads).
uint16_t repeating();
void set_look(GuestAddress list, const FclShopListCallbacks& cb, int32_t x, int32_t y, int16_t open, int16_t close);
}  // namespace fcl_trade
