// The motion change page: which motion a unit key in MOTION CHANGE mode plays (directly by group
// and motion number of the unit's model, or through the motion number pairs of the event's current
// sequence entry), its loop, blend, offset and speed, and a second motion with its own settings.
#include "Event/evt_cutin_sequence.h"
#include "Event/evt_menu.h"
#include "Event/evt_menu_page.h"
#include "Graphics/Model/mdl_control.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "platform/runtime/bindings.h"

using namespace evt_pad;
using namespace evt_menu;

namespace {

// The unit's model, from the resource the opener kept; null when it is gone.
void* model_of(EvtWork* w) {
  // A null result makes row drawing stop and makes the page answer -1, so the rest of this page
  // can rely on a live model.
  const GuestAddress a = evt_menu_scratch(w).resource;
  SceneRes* r = a ? qz_guest_ptr<SceneRes>(a) : nullptr;
  if (!r) return nullptr;
  // The resource type is the id above its low ten bits: 0xC05 >> 10 gives 3. kResModelUnk records
  // keep the model under their own object key; other types are read through the character and NPC
  // key.
  const uint32_t type = r->resID >> 10;
  return res_object(r, type == kResModelUnk ? scene_res::kModelUnk : scene_res::kModelCharNpc);
}
// The result is how many of groups 0 to 3 exist, not the highest group number: with groups 0 and 2
// present it is 2.
int32_t groups(void* m) {
  int32_t n = 0;
  for (int32_t g = 0; g < 4; ++g) n += mdlAnim003185b0(m, g) ? 1 : 0;
  return n;
}
// Looks at motion numbers 0 to 63. The page wraps at this count less one, so 12 entries offer
// motions 0 to 11.
int32_t motions(void* m, int32_t group) {
  int32_t n = 0;
  for (int32_t i = 0; i < 64; ++i) n += mdlAnimHasEntry(m, group, i) == 1 ? 1 : 0;
  return n;
}

// The motion word: byte 0 group, byte 1 motion number, byte 2 loop, byte 3 blend frames.
struct Word {
  int32_t group, motion, loop, blend;
};
Word split(int32_t v) {
  // Unsigned, so that a blend byte of 128 or more does not bring sign bits down with the shift.
  // 0x05010302 splits into group 2, motion 3, loop 1, blend 5.
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<int32_t>(u & 0xFF), static_cast<int32_t>((u >> 8) & 0xFF), static_cast<int32_t>((u >> 16) & 0xFF),
          static_cast<int32_t>(u >> 24)};
}
int32_t join(const Word& m) {
  // Each field is masked to its byte so that a large value cannot spill into its neighbour; for
  // fields of 0 to 255 this is the exact inverse of split.
  return static_cast<int32_t>((static_cast<uint32_t>(m.group) & 0xFF) | (static_cast<uint32_t>(m.motion) & 0xFF) << 8 |
                              (static_cast<uint32_t>(m.loop) & 0xFF) << 16 | (static_cast<uint32_t>(m.blend) & 0xFF) << 24);
}

void ref_text(EvtWork* w, int32_t px, int32_t py, int32_t c, const char* label, int32_t slot) {
  int32_t a = 0, b = 0;
  // The slot number is shown even without a pair, so the cursor can still be stepped to a slot
  // that has one.
  if (evtCutinGetSequencePair(w, slot, &a, &b) == 1) cell_text(w, px, py, c, "%s%d  (%d-%d)", label, slot, a, b);
  else cell_text(w, px, py, c, "%s%d  (NOTABLE)", label, slot);
}

}  // namespace

int32_t evtMenuMotionChangeDrawTitle(int32_t x, int32_t y, EvtWork* w) { return value_title(w, x, y, "MOTION CHANGE MENU"); }

void evtMenuMotionChangeDrawRow(int32_t x, int32_t y, int32_t row, EvtWork* w) {
  void* m = model_of(w);
  if (!m) return;
  // Page values: 0 offset, 1 type (1 is REF), 2 second motion used, 3 its number, 4 its loop, 5
  // its blend, 6 first speed, 7 second speed. The commit stores them in this same order.
  const int32_t* v = w->pageValues;
  const Word word = split(w->intValue);
  const bool ref = v[1] == 1;
  const int32_t c = row == w->pageRow ? 4 : 0, px = 12 * x, py = 12 * y;
  switch (row) {
    case 0: cell_text(w, px, py, c, "TYPE    %s", ref ? "REF" : "DIRECT"); break;
    case 1:
      if (ref) cell_text(w, px, py, c, "GROUP   DONTUSE");
      else cell_text(w, px, py, c, "GROUP   %d  (MAX %d)", word.group, groups(m));
      break;
    case 2:
      if (ref) ref_text(w, px, py, c, "MOTNO   ", word.motion);
      else cell_text(w, px, py, c, "MOTNO   %d  (MAX %d)", word.motion, motions(m, word.group));
      break;
    case 3: cell_text(w, px, py, c, "LOOP    %s", word.loop ? "END" : "REPEAT"); break;
    case 4: cell_text(w, px, py, c, "HOKAN   %d", word.blend); break;
    case 5: cell_text(w, px, py, c, "OFFSET  %d", v[0]); break;
    case 6: cell_text(w, px, py, c, "SPEED   %d", v[6]); break;
    case 7: if (v[2] <= 1) cell_text(w, px, py, c, "MOT2USE %s ", v[2] ? "TRUE" : "FALSE"); break;
    case 8:
      if (ref) ref_text(w, px, py, c, "MOT2NO  ", v[3]);
      else cell_text(w, px, py, c, "MOT2NO  %d", v[3]);
      break;
    case 9: if (v[4] <= 1) cell_text(w, px, py, c, "LOOP2   %s", v[4] ? "END" : "REPEAT"); break;
    case 10: cell_text(w, px, py, c, "HOKAN2  %d ", v[5]); break;
    case 11: cell_text(w, px, py, c, "SPEED2  %d ", v[7]); break;
    default: break;
  }
}

int32_t evtMenuMotionChangePage(int32_t x, int32_t y, EvtWork* w) {
  void* m = model_of(w);
  if (!m) return -1;
  int32_t* v = w->pageValues;
  // Done before drawing, so a stored type above 1 is shown and edited as DIRECT.
  if (v[1] > 1) v[1] = 0;
  // The 15 lines less two for the title give rows 0 to 12; row 12 draws nothing, and the cursor
  // stops at 11.
  draw_value_page(w, x, y, 300, 180, 15, evtMenuMotionChangeDrawTitle, evtMenuMotionChangeDrawRow);
  if (!on_top(w, 16)) return 0;
  const HPadRecord& p = pad();
  const uint16_t rep = p.repeat;
  if (rep & kUp) w->pageRow = wrap(w->pageRow - 1, 0, 11);
  if (rep & kDown) w->pageRow = wrap(w->pageRow + 1, 0, 11);
  Word word = split(w->intValue);
  // Counted before REF zeroes the group. That is harmless because the branches that use the count
  // run for DIRECT, where the group is unchanged.
  const int32_t count = motions(m, word.group);
  if (v[1] == 1) word.group = 0;
  const bool right = (rep & kRight) != 0, left = (rep & kLeft) != 0;
  const int32_t s = right ? 1 : left ? -1 : 0;
  switch (w->pageRow) {
    case 0:
      if (s) {
        // The motion numbers mean pair slots in one type and model motions in the other, so both
        // start again at 0. The first motion's loop and blend, the offset and both speeds survive
        // the switch.
        v[1] = v[1] ? 0 : 1;
        word.group = word.motion = 0;
        v[2] = v[3] = v[4] = v[5] = 0;
      }
      break;
    case 1:
      if (v[1] == 0 && s) {
        // The next (or previous) group the animation set has; four tries at most.
        int32_t g = word.group;
        for (int i = 0; i < 4; ++i) {
          // Adding 4 keeps a left step from going negative: from group 0 it gives (0 - 1 + 4) % 4
          // = 3.
          g = (g + s + 4) % 4;
          if (mdlAnim003185b0(m, g)) break;
        }
        // Tested again because the loop can also end after four misses, and then the old group
        // must stay.
        if (mdlAnim003185b0(m, g)) word.group = g;
        // The new group may have fewer motions: number 9 in a group of 6 falls back to 0.
        if (word.motion >= motions(m, word.group)) word.motion = 0;
      }
      break;
    case 2:
      // REF steps through the ten pair slots 0 to 9. A DIRECT group without motions holds the
      // number at 0, as wrapping to count - 1 would give -1.
      if (s) word.motion = v[1] == 1 ? wrap(word.motion + s, 0, 9) : (count > 0 ? wrap(word.motion + s, 0, count - 1) : 0);
      break;
    case 3: if (s) word.loop = word.loop ? 0 : 1; break;
    case 7: if (s) v[2] = v[2] ? 0 : 1; break;
    case 9: if (s) v[4] = v[4] ? 0 : 1; break;
    case 4: if (s) word.blend = wrap(word.blend + s, 0, 100); break;
    case 5: {
      // The first match wins, so right beats R1, R1 beats left and left beats L1. The offset stops
      // at 0 and has no upper limit here.
      const int32_t step = right ? 1 : (rep & kR1) ? 10 : left ? -1 : (rep & kL1) ? -10 : 0;
      v[0] = v[0] + step < 0 ? 0 : v[0] + step;
      break;
    }
    case 6: case 11: {
      int32_t& speed = v[w->pageRow == 6 ? 6 : 7];
      const int32_t step = right ? 1 : left ? -1 : (rep & kL1) ? -10 : (rep & kR1) ? 10 : 0;
      // This runs on each frame the cursor rests on a speed row, even with no step, so a stored
      // speed of 0 becomes 10 as soon as the row is reached.
      speed = clamp(speed + step, 10, 500);
      break;
    }
    case 8:
      if (s) v[3] = v[1] == 1 ? wrap(v[3] + s, 0, 9) : (count > 0 ? wrap(v[3] + s, 0, count - 1) : 0);
      break;
    // Unlike the first blend, this one stops at its ends: right at 100 stays 100 instead of going
    // to 0.
    case 10: v[5] = clamp(v[5] + s, 0, 100); break;
    default: break;
  }
  w->intValue = join(word);
  // Cross is ignored while the model has no entry for this group and motion; when it has one,
  // Cross wins over Circle.
  if ((p.pressed & kCross) && mdlAnimHasEntry(m, word.group, word.motion) == 1) return 1;
  return (p.pressed & kCircle) ? -1 : 0;
}

int32_t evtMenuMotionChangeCommit(int32_t, int32_t, EvtWork* w) {
  EvtChild* k = evtMenuGetSelectedChild(w);
  if (!evt_node_at(w->editNode) || !k) return 0;
  const int32_t* v = w->pageValues;
  // The packed word fills bytes 12 to 15 of the key body. The byte fields keep the low 8 bits of
  // their value and the 16-bit fields the low 16.
  set32(k, 12, w->intValue);
  set16(k, 24, v[0]), set8(k, 26, v[1]), set8(k, 27, v[2]), set8(k, 28, v[3]), set8(k, 29, v[4]);
  set16(k, 30, v[5]), set16(k, 32, v[6]), set16(k, 34, v[7]);
  evtMenuPopPage(w);
  return 0;
}
