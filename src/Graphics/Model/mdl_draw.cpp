// The per-frame model update (frame matrix, animation slots, tick-only UV animation, effects,
// resource sets and cues, attached models) and the model draw (render states, clump, effect
// colours, attached models, planar shadow, material animation).
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_color.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_cue.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_mat_anim.h"
#include "Graphics/Model/mdl_setup.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg.h"
#include "sg/sg_clump.h"
#include "sg/sg_hanim.h"

namespace {

constexpr uint32_t kStateZTest = 6, kStateZWrite = 8, kStateFog = 14, kStateCull = 20;
constexpr uint32_t kCullFront = 3, kCullBack = 2;

MdlModel* model_of(void* model) { return static_cast<MdlModel*>(model); }
MdlUvAnimSlot* uv_of(MdlModel* m) { return reinterpret_cast<MdlUvAnimSlot*>(m->uv_slot); }
MdlCueBlock* cues_of(MdlModel* m) { return reinterpret_cast<MdlCueBlock*>(m->cues); }

// Calls f(attached model) for each slot that owns a model that is ready.
template <class F>
void for_ready_attached(MdlModel* m, F f) {
  for (MdlAttachSlot& a : m->attach)
    if ((a.flags & 1) && a.model && mdlStreamRead(a.model)) f(mdl_at(a.model), a);
}

// Slot 0's entry plays a real animation.
bool slot0_plays(const MdlModel* m) {
  const MdlAnimSlotState& s = m->slots[0];
  return s.hierarchy && mdl_anim_entry_plays(mdl_anim_entry(&s, s.anim_id));
}

// Copies the four bytes as they lie in memory, so rgba[0] becomes the low byte of the word on a
// little-endian host; memcpy also avoids an unaligned read.
uint32_t packed(const uint8_t* rgba) {
  uint32_t v;
  std::memcpy(&v, rgba, 4);
  return v;
}

}  // namespace

// Works from parent to child: the model's own matrix, its animation slots, the tick-only work,
// then a recursive call for each ready attached model. The children read the parent's matrix and
// helpers, so they must come last.
void mdlUpdate(void* model) {
  MdlModel* m = model_of(model);
  if (!(m->flags & kMdlFlagReady)) return;
  // Mend: a model whose load failed is ready without a clump; it has nothing to place.
  if (!m->clump) return;
  const GuestAddress self = qz_h2g(model);
  mdlUpdateModelMatrix(m);  // frame := base x model; the attached models' parent matrix
  MdlAnimSlotState* slots = m->slots;
  // Slot 0 gets the model's scale before the slots are evaluated below, so that evaluation already
  // sees this frame's value.
  if (slots[0].look.flags & kMdlLookModes) std::memcpy(slots[0].look.scale, m->scale, 12);
  // Each evaluated slot is handed the state returned by the one before it. Slots without a table
  // are skipped without breaking the chain, and slot 0 also runs when there is only a material
  // animation table.
  MdlAnimSlotState* previous = nullptr;
  if (slots[0].table || m->mat_anim_table) previous = func_00313490(&slots[0], nullptr);
  for (int i = 1; i < 4; ++i)
    if (slots[i].table) previous = func_00313490(&slots[i], previous);
  // With no elapsed game tick, the matrix and slots above are still refreshed, but nothing in this
  // block may advance, or effects and cue countdowns would run at the display rate.
  if (qz_dt_ticks != 0) {
    func_00314d30(uv_of(m));
    if (m->effects) {
      // The scale goes in first because the pose call also steps each effect tree.
      mdlEffectListSetUniformScale(m->effects, m->scale);
      mdlEffectListUpdatePoses(m->effects, self);
    }
    for (MdlAnimSlotState& s : m->slots)
      if (s.resources) mdlAnimResourceSetUpdate(s.resources, self);
    FUN_0031f5c0(cues_of(m));
  }
  for_ready_attached(m, [&](MdlModel* a, const MdlAttachSlot& slot) {
    a->base = m->base;
    // Helper -1 means the child follows the parent's own matrix instead of one of its helper
    // points.
    if (slot.helper == -1) {
      a->matrix = m->matrix;
    } else {
      mdlGetHelperMatrix(self, static_cast<uint16_t>(slot.helper), &a->matrix);
    }
    // The child's slot 0 and UV animation take over the parent's slot 0 speed before the child
    // updates, which keeps both at the same rate.
    a->slots[0].speed = m->slots[0].speed;
    uv_of(a)->speed = m->slots[0].speed;
    mdlUpdate(a);
  });
}

void mdlDraw(void* model) {
  MdlModel* m = model_of(model);
  if (!(m->flags & kMdlFlagReady)) return;
  if (!m->clump) return;  // mend: as in the update, a failed load has nothing to draw
  MdlCalls& c = mdl_calls();
  // Unless the owner has taken over updating, drawing also updates the model; a second draw in one
  // tick would then repeat the tick-only work.
  if (!(m->flags & kMdlFlagOwnerUpdates)) mdlUpdate(model);
  const uint16_t flags = m->flags;
  const uint8_t alpha = m->colour[3];
  bool extras = false;
  // A hidden or fully transparent model skips the clump, effects, resource sets and attached
  // models alike.
  if (!(flags & kMdlFlagHidden) && alpha != 0) {
    c.state_set(kStateZTest, (flags & kMdlFlagZTest) ? 1 : 0);
    c.state_set(kStateZWrite, (flags & kMdlFlagZWrite) ? 1 : 0);
    c.state_set(kStateFog, (flags & kMdlFlagFog) ? 1 : 0);
    c.state_set(kStateCull, (flags & kMdlFlagCullFront) ? kCullFront : kCullBack);
    mdlTrackPlayerUpdate(&m->mat_anim_table, &m->slots[0]);
    mdlClumpApplyMatColorScale(m->clump, qz_h2g(m->colour), 0);
    // The special path serves only alpha 1 to 254; at 255 the model goes through the normal path
    // even with the flag set.
    if ((flags & kMdlFlagSpecialTransparency) && alpha != 255) {
      mdlDrawSpecialTransparent(qz_h2g(model));
    } else if (m->buckets) {
      const int32_t z_both = (flags & (kMdlFlagZTest | kMdlFlagZWrite)) == (kMdlFlagZTest | kMdlFlagZWrite) ? 1 : 0;
      for (auto pass : c.bucket_pass) pass(m->buckets, z_both);
    } else {
      c.gs_state_set(2, m->alpha_word);
      c.gs_state_set(3, m->test_word);
      c.render_visible_atomics(m->clump);
    }
    // An attached model draws its effects only if its clump has stored alpha; a model that is not
    // attached needs no such check.
    if (m->effects && !((flags & kMdlFlagAttached) && !mdl_clump_has_stored_alpha(m->clump))) {
      if (flags & kMdlFlagKeepColours) {
        func_0031dc80(m->effects, m->effect_layer);
      } else {
        uint8_t rgba[4];
        // The effects are tinted by model colour times effect colour, channel by channel. If the
        // resulting alpha is 0 the list is coloured but not drawn.
        for (int i = 0; i < 4; ++i) rgba[i] = mdl_colour_product(m->colour[i], m->effect_colour[i]);
        mdlEffectListSetColor(m->effects, rgba);
        if (rgba[3] != 0) func_0031dc80(m->effects, m->effect_layer);
      }
      extras = true;
    }
    for (MdlAnimSlotState& s : m->slots) {
      if (!s.resources) continue;
      MdlAnimResourceSet* r = qz_guest_ptr<MdlAnimResourceSet>(s.resources);
      std::memcpy(r->scale, m->scale, 12);
      // When colours are kept, the set's own colour stays and is still the one passed to its list
      // and wrapper below.
      if (!(flags & kMdlFlagKeepColours)) std::memcpy(r->colour, m->colour, 4);
      if (r->active_list) {
        mdlEffectListSetColor(r->active_list, r->colour);
        func_0031dc80(r->active_list, m->effect_layer);
        extras = true;
      }
      if (r->active_wrapper) {
        mdlAttachmentSetColor(r->active_wrapper, packed(r->colour));
        mdlAttachmentMarkDirty(r->active_wrapper);
      }
    }
    for_ready_attached(m, [&](MdlModel* a, const MdlAttachSlot&) {
      if (!a->clump || !mdl_clump_has_stored_alpha(a->clump)) return;
      // The child takes the parent's colour and special-transparency bit before drawing, so both
      // fade along the same path. The rest of its flags stay its own.
      std::memcpy(a->colour, m->colour, 4);
      a->flags = static_cast<uint16_t>((a->flags & ~kMdlFlagSpecialTransparency) | (flags & kMdlFlagSpecialTransparency));
      mdlDraw(a);
    });
  }
  // Alpha is not tested for the shadow, so a model at alpha 0 that is not hidden still casts one.
  if (!(flags & kMdlFlagHidden)) {
    if (flags & kMdlFlagShadow) mdlDrawPlanarShadow(model);
    // The outermost model applies material animation for itself and its attached models; an
    // attached model skips the step in its own draw, which keeps it from being applied twice.
    if (m->type != kMdlTypeNpc && !(flags & kMdlFlagAttached) && alpha != 0) {
      if (m->mat_anim_table && m->mat_anim_list) mdlMatAnimApplyWithPivot(m->mat_anim_list, 0.0f, 1.0f);
      for_ready_attached(m, [](MdlModel* a, const MdlAttachSlot&) {
        if (a->mat_anim_table && a->mat_anim_list) mdlMatAnimApplyWithPivot(a->mat_anim_list, 0.0f, 1.0f);
      });
    }
  }
  if (extras && m->effect_layer == 8) c.effect_layer_draw();
}

// Returns 0 and leaves the attached models alone when this model's slot 0 plays nothing. Otherwise
// it handles its own slot 0 hierarchy and that of each ready attached model that plays, and
// returns 1.
int32_t func_00318b90(void* model) {
  MdlModel* m = model_of(model);
  if (!slot0_plays(m)) return 0;
  func_00466ef0(m->slots[0].hierarchy);
  for_ready_attached(m, [](MdlModel* a, const MdlAttachSlot&) {
    if (slot0_plays(a)) func_00466ef0(a->slots[0].hierarchy);
  });
  return 1;
}
