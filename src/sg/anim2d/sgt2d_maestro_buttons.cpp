// Maestro buttons: the button records and their stream section, the transition rule that maps a
// state change to a message list, the appearance reset, the cursor, mouse-button and by-id passes,
// and the default message handler that drives nodes, the cursor and the buttons.
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/anim2d/sgt2d_maestro.h"
#include "sg/sg_base.h"

namespace {

constexpr uint32_t kLive = 1, kIdle = 2, kPressed = 4, kHover = 8;
constexpr uint32_t kInside = 1, kDown = 2;
constexpr int32_t kMaxSlots = 32;

SgSList* list_at(GuestAddress a) { return qz_guest_ptr<SgSList>(a); }
int32_t entries_in(GuestAddress list) { return list ? qzsg__sgSListGetNumEntries(list_at(list)) : 0; }
Sgt2dButton* button_at(GuestAddress a) { return qz_guest_ptr<Sgt2dButton>(a); }
Sgt2dAnimNode* node_at(GuestAddress a) { return qz_guest_ptr<Sgt2dAnimNode>(a); }

void log_once(std::unordered_set<GuestAddress>& seen, GuestAddress key, const char* what) {
  if (seen.insert(key).second) std::fprintf(stderr, "2d anim: 0x%08x: %s\n", key, what);
}

// Mend: a button's object and its state children must exist before the visibility setter writes
// them; a button failing the check counts as not live (logged once per button).
GuestAddress checked_object(GuestAddress nodeObject, GuestAddress button) {
  static std::unordered_set<GuestAddress> logged;
  const Sgt2dButton* b = button_at(button);
  const int32_t states = !!(b->flags & kIdle) + !!(b->flags & kPressed) + !!(b->flags & kHover);
  if (nodeObject && t2d_object(nodeObject)->kind == kSgt2dScene && b->objectIndex >= 0 &&
      b->objectIndex < FUN_004ae8f0(nodeObject)) {
    const GuestAddress o = FUN_004ae900(nodeObject, b->objectIndex);
    if (o && t2d_object(o)->kind == kSgt2dScene && FUN_004ae8f0(o) >= 1 + states) {
      const GuestAddress hit = FUN_004ae900(o, 0);
      if (hit && t2d_object(hit)->kind == kSgt2dScene) return o;
    }
  }
  log_once(logged, button, "button object or its children missing; the button is left out");
  return 0;
}

// Shows the state children the flags declare with the entry's visibility values.
void apply_appearance(GuestAddress object, uint32_t flags, const Sgt2dButtonTransition& e) {
  int32_t n = 1;
  if (flags & kIdle) func_004adfd0(FUN_004ae900(object, n++), int32_t(e.showIdle));
  if (flags & kPressed) func_004adfd0(FUN_004ae900(object, n++), int32_t(e.showPressed));
  if (flags & kHover) func_004adfd0(FUN_004ae900(object, n), int32_t(e.showHover));
}

// Posts the list of the button for the transition bits `mask`, when it has one.
void post_for_mask(GuestAddress m, const Sgt2dButton* b, uint32_t mask) {
  if (!(b->flags & mask)) return;
  const int32_t slot = sgt2d_button_slot(b->flags, mask);
  if (slot < 0 || slot >= kMaxSlots) return;
  const int32_t list = b->messageLists[slot];
  if (list >= 0) func_004b39f0(m, list);
}

// The button at position `pos` of a frame entry's list, checked against the table (0 when none).
GuestAddress listed_button(GuestAddress m, GuestAddress entry, int32_t pos) {
  const Sgt2dFrameEntry* e = qz_guest_ptr<Sgt2dFrameEntry>(entry);
  if (pos < 0 || pos >= entries_in(e->buttonIndices)) return 0;
  const int32_t index = *static_cast<int32_t*>(qzsg__sgSListGetEntry(list_at(e->buttonIndices), pos));
  // Mend: an index outside the button table names no button.
  if (index < 0 || index >= entries_in(maestro_at(m)->buttons)) return 0;
  return FUN_004b34d0(m, index);
}

// The frame entry of the node's previous cue, or 0.
GuestAddress previous_entry(GuestAddress node) {
  Sgt2dAnimNode* n = node_at(node);
  const int32_t cue = func_004b1a80(&n->anim);
  if (cue < 0 || !n->frameTable) return 0;
  return FUN_004b6000(n->frameTable, cue);
}

// Every live listed button of every node, with `currentNode` naming its node.
template <class Fn>
void each_live_button(GuestAddress at, Fn fn) {
  Sgt2dMaestro* m = maestro_at(at);
  const int32_t saved = m->currentNode;
  for (int32_t i = 0; i < anim2d_node_count(m); ++i) {
    maestro_at(at)->currentNode = i;
    const GuestAddress entry = previous_entry(FUN_004b4a60(at, i));
    if (!entry) continue;
    const GuestAddress object = func_004b5270(at, i);
    const GuestAddress indices = qz_guest_ptr<Sgt2dFrameEntry>(entry)->buttonIndices;
    for (int32_t p = 0; p < entries_in(indices); ++p) {
      const GuestAddress b = listed_button(at, entry, p);
      if (!b || !(button_at(b)->flags & kLive)) continue;
      const GuestAddress o = checked_object(object, b);
      if (o) fn(b, o);
    }
  }
  maestro_at(at)->currentNode = saved;
}

// One state change from situation a to b: appearance, then the message list.
void change_state(GuestAddress at, GuestAddress button, GuestAddress object, uint32_t a, uint32_t b) {
  const Sgt2dButtonTransition e = maestro_at(at)->transitions[4 * a + b];
  apply_appearance(object, button_at(button)->flags, e);
  post_for_mask(at, button_at(button), e.mask);
}

}  // namespace

int32_t sgt2d_button_slot(uint32_t flags, uint32_t mask) {
  const uint32_t mm = mask >> 4, f = flags >> 4;
  if (!mm) return -1;
  const int k = 32 - __builtin_clz(mm);
  const uint32_t low = k >= 32 ? f : f & ((1u << k) - 1);
  return __builtin_popcount(low) - 1;
}

// ---- Button records ----

GuestAddress FUN_004b30a0(GuestAddress button) {
  Sgt2dButton* b = button_at(button);
  b->id = -1;
  b->objectIndex = -1;
  b->flags = 0;
  b->state = 0;
  for (int32_t& l : b->messageLists) l = -1;
  return button;
}
QZ_NATIVE(0x4B30A0, FUN_004b30a0, "ii");

GuestAddress FUN_004b3100(GuestAddress button) { return FUN_004b30a0(button); }
QZ_NATIVE(0x4B3100, FUN_004b3100, "ii");

GuestAddress func_004b3160(GuestAddress at, GuestAddress stream) {
  if (!at) at = func_004b43c0();
  if (!at) return 0;
  int32_t count = 0, ignored = 0, slots = 0;
  if (!anim2d_read_i32(stream, &count) || !anim2d_read_i32(stream, &ignored) || !anim2d_read_i32(stream, &slots))
    return 0;
  if (count < 1) return at;
  // Mend: a negative slots count asks for a huge read; refuse it.
  if (slots < 0) return 0;
  // Mend: a count the stream cannot hold (count x 144 may overflow) is refused.
  const uint32_t perButton = uint32_t(slots) > (0xFFFFFFFFu - 12) / 4 ? 0xFFFFFFFFu : 12 + 4 * uint32_t(slots);
  if (!t2d_count_fits(stream, uint32_t(count), perButton, sizeof(Sgt2dButton))) return 0;
  if (!maestro_at(at)->buttons && !FUN_004b3440(at)) return 0;
  const int32_t base = entries_in(maestro_at(at)->buttons);
  if (!func_004c1f70(maestro_at(at)->buttons, count, kButtonHint)) return 0;
  for (int32_t i = 0; i < count; ++i) {
    const GuestAddress button = FUN_004b34d0(at, base + i);
    FUN_004b30a0(button);
    Sgt2dButton* b = button_at(button);
    if (!anim2d_read_i32(stream, &b->id) || !anim2d_read_i32(stream, &b->objectIndex) ||
        !anim2d_read_i32(stream, &b->flags))
      return 0;
    // Mend: the record holds 32 list words; further words are read and dropped.
    for (int32_t s = 0; s < slots; ++s) {
      int32_t word = 0;
      if (!anim2d_read_i32(stream, s < kMaxSlots ? &b->messageLists[s] : &word)) return 0;
    }
  }
  return at;
}
QZ_NATIVE(0x4B3160, func_004b3160, "iii");

GuestAddress FUN_004b34d0(GuestAddress at, int32_t index) {
  return qz_h2g(qzsg__sgSListGetEntry(list_at(maestro_at(at)->buttons), 0)) + sizeof(Sgt2dButton) * uint32_t(index);
}
QZ_NATIVE(0x4B34D0, FUN_004b34d0, "iii");

GuestAddress func_004b3610(GuestAddress button, GuestAddress nodeObject) {
  const uint32_t flags = button_at(button)->flags;
  if (!(flags & kLive)) return button;
  const GuestAddress o = checked_object(nodeObject, button);
  if (!o) return button;
  int32_t k = 1;
  if (flags & kIdle) {
    func_004adfd0(FUN_004ae900(o, 1), 1);
    k = 2;
  }
  if (flags & kPressed) func_004adfd0(FUN_004ae900(o, k++), 0);
  if (flags & kHover) func_004adfd0(FUN_004ae900(o, k), 0);
  return button;
}
QZ_NATIVE(0x4B3610, func_004b3610, "iii");

// ---- Button passes ----

uint32_t func_004b5380(GuestAddress at, GuestAddress cursor) {
  // The pick test is called by its address, as the game's code does.
  auto* pick = qz_fn_call_target<int(GuestAddress, GuestAddress)>(0x4AE1F0, qz_fn_sig_parse("iii"));
  each_live_button(at, [&](GuestAddress button, GuestAddress object) {
    const GuestAddress hit = FUN_004ae900(object, 0);
    uint32_t inside = 0;
    for (int32_t r = 0, n = FUN_004ae8f0(hit); r < n && !inside; ++r)
      inside = pick(FUN_004ae900(hit, r), cursor) ? 1 : 0;
    const uint32_t down = maestro_at(at)->mouseButton ? 1 : 0;
    const uint32_t was = button_at(button)->state & kInside;
    change_state(at, button, object, 2 * was + down, 2 * inside + down);
    Sgt2dButton* b = button_at(button);
    b->state = (b->state & ~kInside) | inside;
  });
  return at;
}
QZ_NATIVE(0x4B5380, func_004b5380, "iii");

GuestAddress func_004b56d0(GuestAddress at, GuestAddress message) {
  const int32_t value = qz_guest_ptr<Sgt2dMessage>(message)->paramA;
  const uint32_t was = maestro_at(at)->mouseButton ? 1 : 0, now = value ? 1 : 0;
  each_live_button(at, [&](GuestAddress button, GuestAddress object) {
    const uint32_t inside = button_at(button)->state & kInside;
    change_state(at, button, object, 2 * inside + was, 2 * inside + now);
    Sgt2dButton* b = button_at(button);
    b->state = (b->state & ~kDown) | (now ? kDown : 0);
  });
  maestro_at(at)->mouseButton = value;
  return message;
}
QZ_NATIVE(0x4B56D0, func_004b56d0, "iii");

GuestAddress func_004b62a0(GuestAddress at, GuestAddress table, int32_t cue, int32_t pos, GuestAddress id) {
  const GuestAddress entry = FUN_004b6000(table, cue);
  if (!entry) return 0;
  const GuestAddress b = listed_button(at, entry, pos);
  if (!b) return 0;
  qz_guest_write32(id, uint32_t(button_at(b)->id));
  return table;
}
QZ_NATIVE(0x4B62A0, func_004b62a0, "iiiiii");

GuestAddress func_004b59b0(GuestAddress at, GuestAddress message) {
  const Sgt2dMessage msg = *qz_guest_ptr<Sgt2dMessage>(message);
  if (msg.paramA < 0) return 0;
  // Mend: a target outside the node table names no node.
  if (msg.target < 0 || msg.target >= anim2d_node_count(maestro_at(at))) return 0;
  Sgt2dAnimNode* n = node_at(FUN_004b4a60(at, msg.target));
  const int32_t cue = func_004b1a80(&n->anim);
  if (cue < 0 || !n->frameTable) return message;
  const GuestAddress entry = FUN_004b6000(n->frameTable, cue);
  if (!entry) return message;
  const GuestAddress indices = qz_guest_ptr<Sgt2dFrameEntry>(entry)->buttonIndices;
  // The id's word lives in the program image so that it has a guest address.
  static int32_t idWord;
  const GuestAddress idAt = qz_h2g(&idWord);
  for (int32_t p = 0; p < entries_in(indices); ++p) {
    if (!func_004b62a0(at, n->frameTable, cue, p, idAt)) continue;
    if (qz_guest_read32(idAt) != uint32_t(msg.paramA)) continue;
    const GuestAddress b = listed_button(at, entry, p);
    Sgt2dMaestro* m = maestro_at(at);
    const int32_t saved = m->currentNode;
    m->currentNode = msg.target;
    post_for_mask(at, button_at(b), uint32_t(msg.paramB));
    maestro_at(at)->currentNode = saved;
    break;
  }
  return message;
}
QZ_NATIVE(0x4B59B0, func_004b59b0, "iii");

// ---- The default message handler ----

GuestAddress func_004b5b50(GuestAddress at, GuestAddress message) {
  static std::unordered_set<GuestAddress> foreignLogged;
  const Sgt2dMessage msg = *qz_guest_ptr<Sgt2dMessage>(message);
  if (uint32_t(msg.type) > 13) return 0;
  const uint32_t word = qz_guest_read32(kSgt2dHandlerDispatch + 4 * uint32_t(msg.type));
  const uint32_t offset = word - 0x4B5B94u;
  // Actions that need no node.
  switch (offset) {
    case 244:
    case 268:
      return message;
    case 252:
      func_004b39f0(at, msg.paramA);
      return message;
    case 276: {
      Sgt2dMaestro* m = maestro_at(at);
      m->cursorX = float(msg.paramA) * m->cursorScaleX * m->cursorAspect;
      m->cursorY = qzpc_ee_sub(1.0f, float(msg.paramB) * m->cursorScaleY);
      func_004b5380(at, at + offsetof(Sgt2dMaestro, cursorX));
      return message;
    }
    case 356:
      return func_004b56d0(at, message);
    case 372:
      return func_004b59b0(at, message);
    case 388:
      return 0;
    case 0:
    case 28:
    case 52:
    case 104:
    case 144:
    case 188:
      break;
    default:
      // Mend: a word naming none of the thirteen actions must not carry on; refuse it.
      if (foreignLogged.insert(at).second)
        std::fprintf(stderr, "2d anim: maestro 0x%08x: message type %d has an unknown action 0x%08x; refused\n", at,
                     msg.type, word);
      return 0;
  }
  // Mend: a target outside the node table names no node; refuse it as a failed message.
  if (msg.target < 0 || msg.target >= anim2d_node_count(maestro_at(at))) return 0;
  const GuestAddress node = FUN_004b4a60(at, msg.target);
  Sgt2dAnimNode* n = node_at(node);
  auto go = [&](int32_t cue) {
    func_004b1870(&node_at(node)->anim, node + offsetof(Sgt2dAnimNode, props), cue);
    node_at(node)->flags |= kSgt2dNodeEntered;
  };
  switch (offset) {
    case 0:
      n->flags &= ~kSgt2dNodePaused;
      break;
    case 28:
      n->flags |= kSgt2dNodePaused;
      break;
    case 52: {
      const int32_t k = func_004b1b00(&n->anim);
      if (k < FUN_004b1a30(&n->anim)) go(k);
      break;
    }
    case 104: {
      const int32_t k = func_004b1a80(&n->anim);
      if (k >= 1) go(k - 1);
      break;
    }
    case 144:
      go(msg.paramA);
      break;
    case 188: {
      const GuestAddress label = func_004b3030(at, msg.paramA);
      if (label) go(qz_guest_ptr<Sgt2dLabel>(label)->value);
      break;
    }
  }
  return message;
}
QZ_NATIVE(0x4B5B50, func_004b5b50, "iii");
