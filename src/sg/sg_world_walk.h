// The walks the light and atomic syncs of worlds share, apart from sg/sg_world.h so that the
// many units including that header do not read <functional>.
#pragma once
#include <functional>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_world.h"

// Every world sector a box reaches (a box on a plane sector's left value does not enter the left
// side, one on its right value not the right).
void sg_world_box_walk(SgpWorld* world, const SgBBox& box, const std::function<void(GuestAddress)>& leaf);
// A walk over a list whose callback may unlink the current element: a cursor link follows the
// element during the call. False when visit stopped the walk.
bool sg_world_cursor_walk(GuestAddress head, const std::function<bool(GuestAddress)>& visit);
