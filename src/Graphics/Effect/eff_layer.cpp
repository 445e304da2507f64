// Effect draw layers and draw queues.
#include "Graphics/Effect/eff_layer.h"

#include <cstring>

#include "Graphics/Effect/eff_misc.h"
#include "Kernel/main.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_atomic.h"
#include "sg/sg_ptank.h"

namespace {

// Collects effect objects during a frame in linked lists, by family, layer and slot, and draws
// them one layer at a time. A push puts the object at the head of a list of the current layer, so
// kwlnSetDrawLayer must come before it. mdlEffectDrawLayer goes through the slots in a table's
// order, sets the states, hands each object to its family's drawer and empties the list. List
// heads and links live in guest memory, while the push counts that limit a walk are kept here. The
// table addresses follow the order of EffQueueFamily.
constexpr GuestAddress kTables[kEffQueueFamilyCount] = {0x957320, 0x957420, 0x957520, 0x957620,
                                                        0x957720, 0x957820, 0x957920};
// Byte offset of the next link inside an object of each family. An object has one link per family,
// so pushing it onto a second list of that family cuts the first list's chain.
constexpr uint32_t kLinks[kEffQueueFamilyCount] = {156, 108, 92, 100, 44, 44, 24};

// Engine render states.
constexpr uint32_t kTextureRaster = 1, kZTest = 6, kZWrite = 8, kCull = 20;

// Departure: a list is walked no further than the pushes made onto it since it was last emptied,
// so a list that a re-push linked to itself draws each object once instead of hanging.
uint32_t sPushes[kEffQueueFamilyCount][kEffLayerCount][kEffQueueSlotCount];

const EffLayerDrawers kDefaultDrawers = {FUN_0034c390, ObjectParticleDraw, ParticleDrawBillboards, FUN_0034f910};
const EffLayerDrawers* sDrawers = &kDefaultDrawers;

void set_state(uint32_t s, uint32_t v) { kwln::set_render_state(s, v); }

void push(uint32_t family, GuestAddress object, uint32_t slot, uint32_t layer) {
  // Departure: a layer beyond 8 or a queue slot beyond 6 would write into the neighbouring tables;
  // the push is dropped.
  if (layer >= kEffLayerCount || slot >= kEffQueueSlotCount || !object) return;
  const GuestAddress head = effQueueHead(family, layer, slot);
  // The old head must be saved in the object before the head is overwritten, or the rest of the
  // list is lost.
  qz_guest_write32(object + kLinks[family], qz_guest_read32(head));
  qz_guest_write32(head, object);
  sPushes[family][layer][slot] += 1;
}

void empty(uint32_t family, uint32_t layer, uint32_t slot) {
  qz_guest_write32(effQueueHead(family, layer, slot), 0);
  sPushes[family][layer][slot] = 0;
}

// Calls f on each object of the list, newest first.
template <class F>
void walk(uint32_t family, uint32_t layer, uint32_t slot, F f) {
  GuestAddress o = qz_guest_read32(effQueueHead(family, layer, slot));
  // The count bounds longer loops too: pushing A, B, A links A to B and B to A, and the walk stops
  // after three steps.
  for (uint32_t n = sPushes[family][layer][slot]; o && n > 0; --n) {
    // The link is read before f runs, so f may change the object.
    const GuestAddress next = qz_guest_read32(o + kLinks[family]);
    f(o);
    if (next == o) break;  // an object pushed again onto its own list links to itself
    o = next;
  }
}

bool filled(uint32_t family, uint32_t layer, uint32_t slot) {
  return qz_guest_read32(effQueueHead(family, layer, slot)) != 0;
}

void set_layer_states() {
  for (uint32_t i = 0; i < kEffLayerCount; ++i)
    set_state(qz_guest_read32(kEffLayerRenderStates + 8 * i), qz_guest_read32(kEffLayerRenderStates + 8 * i + 4));
}

void filter_dispatch(GuestAddress rows, int32_t row_count, GuestAddress object) {
  const int32_t variant = static_cast<int32_t>(qz_guest_read32(object + 24));
  // Departure: a variant beyond its table's rows is skipped rather than read from the data after it.
  if (variant < 0 || variant >= row_count) return;
  // Rows are 24 bytes with the function in the second word: variant 2 reads at offset 2 * 24 + 4 =
  // 52. An empty entry draws nothing.
  const GuestAddress fn = qz_guest_read32(rows + 24 * uint32_t(variant) + 4);
  if (!fn) return;
  qz_fn_call_target<int32_t(GuestAddress)>(fn, qz_fn_sig_parse("ii"))(object);
}

}  // namespace

GuestAddress effQueueTable(uint32_t family) { return family < kEffQueueFamilyCount ? kTables[family] : 0; }
// A layer takes 28 bytes, seven heads of four: layer 5, slot 2 lies at 140 + 8 = 148. Nothing is
// checked here, so callers must keep all three indices in range.
GuestAddress effQueueHead(uint32_t family, uint32_t layer, uint32_t slot) {
  return kTables[family] + 28 * layer + 4 * slot;
}

// The pointer is kept, not the table's contents, so the table must outlive its use.
void effLayerUseDrawers(const EffLayerDrawers* drawers) { sDrawers = drawers ? drawers : &kDefaultDrawers; }

// Only the low 16 bits are stored. A layer above 8 is accepted here, but pushes made under it are
// dropped.
void kwlnSetDrawLayer(uint32_t layer) {
  const uint16_t v = static_cast<uint16_t>(layer);
  std::memcpy(qz_g2h(kEffDrawLayerWord), &v, 2);
}
uint32_t kwlnGetDrawLayer() {
  uint16_t v;
  std::memcpy(&v, qz_g2h(kEffDrawLayerWord), 2);
  return v;
}

void mdlEffectQueueCallback(GuestAddress o, uint32_t s) { push(kEffQueueAtomic, o, s, kwlnGetDrawLayer()); }
// FUN_003243d0 is the console's second, identical copy of this push: its address is bound here.
QZ_NATIVE(0x3243D0, mdlEffectQueueCallback, "vii");
// Filters are drawn in layers 5 and up, so one pushed under layer 2 goes to layer 5 instead of
// waiting in a list that is not drawn.
void FUN_00321180(GuestAddress o, uint32_t s) {
  const uint32_t l = kwlnGetDrawLayer();
  push(kEffQueueFilterCopied, o, s, l < 5 ? 5 : l);
}
QZ_NATIVE(0x321180, FUN_00321180, "vii");
void FUN_003211d0(GuestAddress o, uint32_t s) {
  const uint32_t l = kwlnGetDrawLayer();
  push(kEffQueueFilterDirect, o, s, l < 5 ? 5 : l);
}
QZ_NATIVE(0x3211D0, FUN_003211d0, "vii");
// Returns the current layer even when the push was dropped.
uint32_t FUN_00321220(GuestAddress o, uint32_t s) {
  push(kEffQueueObject, o, s, kwlnGetDrawLayer());
  return kwlnGetDrawLayer();
}
QZ_NATIVE(0x321220, FUN_00321220, "iii");
void FUN_00321260(GuestAddress o, uint32_t s) { push(kEffQueueBillboard, o, s, kwlnGetDrawLayer()); }
QZ_NATIVE(0x321260, FUN_00321260, "vii");
uint32_t FUN_003212a0(GuestAddress o, uint32_t s) {
  push(kEffQueueDistortion, o, s, kwlnGetDrawLayer());
  return kwlnGetDrawLayer();
}
QZ_NATIVE(0x3212A0, FUN_003212a0, "iii");
uint32_t FUN_003212e0(GuestAddress o, uint32_t s) {
  push(kEffQueueModel, o, s, kwlnGetDrawLayer());
  return kwlnGetDrawLayer();
}
QZ_NATIVE(0x3212E0, FUN_003212e0, "iii");

void effBlurFilterCopiedDispatch(GuestAddress o) { filter_dispatch(kEffFilterCopiedRows, kEffFilterCopiedRowCount, o); }
void effBlurFilterDirectDispatch(GuestAddress o) { filter_dispatch(kEffFilterDirectRows, kEffFilterDirectRowCount, o); }

void mdlEffectDrawLayer(uint32_t L) {
  // Departure: a layer beyond 8 lies outside the tables; nothing is drawn.
  if (L >= kEffLayerCount) return;
  uint32_t saved[kEffLayerCount];
  for (uint32_t i = 0; i < kEffLayerCount; ++i) {
    // Each state's old value is read just before the layer's value replaces it, for the restore at
    // the end.
    const uint32_t state = qz_guest_read32(kEffLayerRenderStates + 8 * i);
    saved[i] = kwln::get_render_state(state);
    set_state(state, qz_guest_read32(kEffLayerRenderStates + 8 * i + 4));
  }
  set_state(kTextureRaster, 0);
  for (uint32_t i = 0; i < kEffQueueSlotCount; ++i) {
    const uint32_t s = *static_cast<const uint8_t*>(qz_g2h(kEffQueueSlotOrder + i));
    // Departure: an order byte beyond the slots names no list; it is passed over.
    if (s >= kEffQueueSlotCount) continue;
    const uint32_t T = qz_guest_read32(kEffQueueSlotRegisters + 8 * s);
    const uint32_t A = qz_guest_read32(kEffQueueSlotRegisters + 8 * s + 4);
    // Run before a list is drawn, since earlier families and slots may have left other values in
    // these two registers.
    auto pair = [&] {
      effMiscGsStateSet(2, A);
      effMiscGsStateSet(3, T);
    };
    if (filled(kEffQueueModel, L, s)) {
      pair();
      walk(kEffQueueModel, L, s, [](GuestAddress o) { sDrawers->model(o); });
      empty(kEffQueueModel, L, s);
      // Puts the layer's states back after the model drawer, so the slot's later families start
      // from the table's values.
      set_layer_states();
    }
    if (filled(kEffQueueAtomic, L, s)) {
      pair();
      walk(kEffQueueAtomic, L, s, [&](GuestAddress o) {
        uint16_t flags;
        std::memcpy(&flags, qz_g2h(o), 2);
        const GuestAddress atomic = qz_guest_read32(o + 16);
        // Bit 1 of the block's first halfword also hands the slot's two words to the atomic; bit 0
        // sets the depth test.
        if (flags & 2) {
          func_00474820(atomic, 1, A);
          func_00474820(atomic, 2, T);
        }
        set_state(kZTest, flags & 1);
        // Leaves this object only; the walk goes on with the next one.
        if (!atomic) return;
        if (const GuestAddress cb = qz_guest_ptr<SgpAtomic>(atomic)->renderCallBack)
          qz_fn_call_target<GuestAddress(GuestAddress)>(cb, qz_fn_sig_parse("ii"))(atomic);
      });
      empty(kEffQueueAtomic, L, s);
    }
    if (filled(kEffQueueObject, L, s)) {
      // Slot 0 is drawn with depth writes on and a fixed word in place of T; the writes are turned
      // off again after the list.
      if (s != 0) {
        effMiscGsStateSet(3, T);
      } else {
        set_state(kZWrite, 1);
        effMiscGsStateSet(3, 0x70003);
      }
      effMiscGsStateSet(2, A);
      set_state(kCull, 2);
      walk(kEffQueueObject, L, s, [](GuestAddress o) {
        set_state(kZTest, *static_cast<const uint8_t*>(qz_g2h(o + 50)) & 1);
        sDrawers->object(o);
      });
      empty(kEffQueueObject, L, s);
      set_state(kCull, 1);
      if (s == 0) set_state(kZWrite, 0);
    }
    if (filled(kEffQueueBillboard, L, s)) {
      pair();
      set_state(kZTest, 1);
      walk(kEffQueueBillboard, L, s, [](GuestAddress o) { sDrawers->billboard(o); });
      empty(kEffQueueBillboard, L, s);
      set_state(kTextureRaster, 0);
    }
    if (filled(kEffQueueDistortion, L, s)) {
      pair();
      // The whole list gets pass 0 before any object gets pass 1, so it can be emptied only after
      // both walks.
      for (int32_t pass = 0; pass < 2; ++pass)
        walk(kEffQueueDistortion, L, s, [&](GuestAddress o) {
          set_state(kZTest, *static_cast<const uint8_t*>(qz_g2h(o + 48)) & 1);
          sDrawers->distortion(o, pass);
        });
      empty(kEffQueueDistortion, L, s);
      set_state(kTextureRaster, 0);
    }
    set_state(kZTest, 0);
    if (L >= 5) {
      // Copied filters run before direct ones within a slot.
      for (uint32_t family : {uint32_t{kEffQueueFilterCopied}, uint32_t{kEffQueueFilterDirect}}) {
        if (!filled(family, L, s)) continue;
        pair();
        set_state(kZTest, 0);
        walk(family, L, s, [&](GuestAddress o) {
          if (family == kEffQueueFilterCopied) effBlurFilterCopiedDispatch(o);
          else effBlurFilterDirectDispatch(o);
        });
        empty(family, L, s);
      }
    }
  }
  for (uint32_t i = 0; i < kEffLayerCount; ++i) set_state(qz_guest_read32(kEffLayerRenderStates + 8 * i), saved[i]);
  // These two registers were not saved, so they end on fixed values and not on the caller's.
  effMiscGsStateSet(2, 0x44);
  effMiscGsStateSet(3, 0x717FB);
}

// Drops the layer's 49 lists, seven families by seven slots, without drawing them.
void FUN_00321f10(uint32_t layer) {
  if (layer >= kEffLayerCount) return;
  for (uint32_t f = 0; f < kEffQueueFamilyCount; ++f)
    for (uint32_t s = 0; s < kEffQueueSlotCount; ++s) empty(f, layer, s);
}
QZ_NATIVE(0x321F10, FUN_00321f10, "vi");

void effQueueClearAll() {
  for (uint32_t f = 0; f < kEffQueueFamilyCount; ++f) std::memset(qz_g2h(kTables[f]), 0, kEffQueueTableBytes);
  // The counts must restart with the heads, or the next lists would be walked with too high a
  // limit.
  std::memset(sPushes, 0, sizeof sPushes);
}
