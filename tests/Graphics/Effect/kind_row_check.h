// A kind's row of the kind table checked against the kind's own handlers, and every slot of the
// row called through the table on one instance of the kind.
#pragma once
#include <gtest/gtest.h>

#include <array>

#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "platform/runtime/registry.h"

namespace efftest {

// The kind's handler of each slot; null for a slot the kind leaves empty.
using KindBodies = std::array<const void*, kEffKindSlotCount>;
template <class F>
const void* body(F* f) {
  return reinterpret_cast<const void*>(f);
}

// Every filled slot's word resolves to the kind's handler; every empty slot's word is 0.
inline void expect_kind_row(uint32_t kind, const KindBodies& bodies) {
  for (uint32_t s = 0; s < kEffKindSlotCount; ++s) {
    const GuestAddress w = eff_kind_slot_word(kind, s);
    if (!bodies[s]) {
      EXPECT_EQ(w, 0u) << "kind " << kind << " slot " << s << " is empty";
      continue;
    }
    ASSERT_NE(w, 0u) << "kind " << kind << " slot " << s;
    EXPECT_EQ(reinterpret_cast<const void*>(qz_fn_g2h(w)), bodies[s]) << "kind " << kind << " slot " << s;
  }
}

struct SlotArgs {
  float position[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  float rotation[4] = {0.0f, 0.6f, 0.0f, 0.8f};
  float scale = 2.5f;
  float scaleVector[4] = {2.0f, 3.0f, 4.0f, 1.0f};
  uint32_t colour = 0x11223344u;
};

// Slots 1 to 3 and 6 to 12 through the table on `instance` (`other` for the resource sharing);
// the caller makes (slot 0 or 5) and frees (slot 4) the instances and checks what each stored.
// The draw queues are flushed between the two queueing slots, as between two frames.
inline void call_slots(uint32_t kind, GuestAddress instance, GuestAddress other, const SlotArgs& a) {
  eff_kind_advance_and_queue(kind, instance);
  effQueueClearAll();
  eff_kind_advance(kind, instance);
  eff_kind_queue(kind, instance);
  effQueueClearAll();
  eff_kind_share_resource(kind, instance, other);
  eff_kind_reset(kind, instance);
  eff_kind_set_position(kind, instance, a.position, nullptr);
  eff_kind_set_rotation(kind, instance, a.rotation);
  eff_kind_set_scale(kind, instance, a.scale);
  eff_kind_set_scale_vector(kind, instance, a.scaleVector, nullptr);
  eff_kind_set_color(kind, instance, a.colour, nullptr);
}

}  // namespace efftest
