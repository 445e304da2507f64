// The effects' atomic draw queue of a layer and slot read as a list, walked so that a fault in it
// fails the case instead of running away: a block queued twice links to itself (or to one after
// it), and a plain walk of that list never ends.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <vector>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_layer.h"
#include "platform/runtime/guest_memory.h"

// The queue's capacity in a case: far more blocks than any case puts on one list (a track's
// ribbons, capped at 100, are two blocks); a longer list is a fault.
constexpr size_t kEffectQueueCapacity = 1024;

// The blocks on the list, newest first. A block met a second time (a cycle), a link outside guest
// memory or more than kEffectQueueCapacity blocks fail the case, and the walk stops there.
inline std::vector<GuestAddress> queued_atomics(uint32_t layer, uint32_t slot) {
  std::vector<GuestAddress> out;
  std::set<GuestAddress> seen;
  for (GuestAddress o = qz_guest_read32(effQueueHead(kEffQueueAtomic, layer, slot)); o;
       o = qz_guest_ptr<EffGeometryBlock>(o)->link) {
    if (!qz_guest_range_ok(o, sizeof(EffGeometryBlock))) {
      ADD_FAILURE() << "the atomic queue of layer " << layer << ", slot " << slot << " links to 0x" << std::hex << o
                    << std::dec << " after " << out.size() << " blocks: outside guest memory";
      break;
    }
    if (!seen.insert(o).second) {
      ADD_FAILURE() << "the atomic queue of layer " << layer << ", slot " << slot << " meets block 0x" << std::hex << o
                    << std::dec << " again after " << out.size() << " blocks: the list is a cycle (a block queued twice)";
      break;
    }
    if (out.size() == kEffectQueueCapacity) {
      ADD_FAILURE() << "the atomic queue of layer " << layer << ", slot " << slot << " holds more than "
                    << kEffectQueueCapacity << " blocks";
      break;
    }
    out.push_back(o);
  }
  return out;
}
