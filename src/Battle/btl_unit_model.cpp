// Battle unit models: display options, show and hide, the model, resource and colour packets.
#include "Battle/btl_unit_model.h"

#include <cstring>

#include "Battle/btl_effect.h"
#include "Battle/btl_main.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_route.h"
#include "Battle/btl_table.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_cue.h"
#include "Graphics/Model/mdl_file.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/h_cdvd.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/vu0.h"

namespace {

// A unit playing this animation is left visible when the scene hide is switched on.
constexpr uint16_t kAnimNoSceneHide = 18;
constexpr int kSlots = 5;

BtlUnitModelCalls make_default_calls() {
  BtlUnitModelCalls c{};
  c.shadow_on = mdlEnableFullShadow;
  c.shadow_off = mdlDisableFullShadow;
  c.special_on = mdlSetSpecialTransparency;
  c.special_off = mdlClearSpecialTransparency;
  c.look_flags = mdlLookAtGetFlags;
  c.set_look_flags = mdlLookAtSetFlags;
  c.look_blend = mdlLookAtSetBlendRotFactor;
  c.look_angles = mdlLookAtSetMaxAngles;
  c.look_clear = mdl003191b0;
  c.look_target_off = mdlLookAtDisableTarget;
  c.res_visible = [](uint32_t res, int32_t on) { SceneDraw_SetResVisibleChecked(res, on); };
  // The table works with guest addresses while the model function takes a host pointer, so the
  // address is converted here.
  c.attached_loaded = [](GuestAddress model, uint16_t slot) {
    return mdl00319770(qz_guest_ptr<MdlModel>(model), slot);
  };
  c.clear_pool_flags = btlUnitResourceClearFlag;
  c.destroy_model = mdlDestroy;
  c.search = mdlSearch;
  c.clone = mdlClone;
  c.pack_path = mdlFileResolvePackPath;
  c.request = H_Cdvd_Request;
  c.is_loaded = H_Cdvd_IsFileLoaded;
  c.drop_request = H_Cdvd_Destroy;
  c.release_file = mdlReleaseFileOnceUnread;
  c.from_archive = mdlCreateFromArchive;
  c.attach_weapons = mdlFileAttachBtlCharWeapons;
  c.stream_read = mdlStreamRead;
  c.semblan_kind = FUN_0017c0e0;
  c.res_semblan = MT_Scene_CreateResModelUnk;
  c.res_char = MT_Scene_003b6000;
  c.effect_layer = mdlSetEffectLayer;
  c.free_char_res = btlFindFreeCharResId;
  c.directional_only = SceneDraw_SetDirectionalOnly;
  c.high_cut = btlTargetIsHighCutArmorWearer;
  c.add_obstacle = btlTargetAddUnitObstacle;
  c.idle_from_status = btlUnitUpdateIdleAnimFromStatus;
  c.animate = btlUnitAnimate;
  c.random_frame = btlUnitSetRandomAnimFrame;
  c.destroy_res = MT_Scene_DestroyRes;
  c.reload_cues = func_0031c7e0;
  c.cue_poll = mdlCueOwnerPoll;
  return c;
}

BtlUnitModelCalls& calls() {
  static BtlUnitModelCalls c = make_default_calls();
  return c;
}

bool has_model(const BtlUnit* u) { return u && (u->state & kBtlUnitStateModel) != 0; }
// Returns a reference into guest memory, so `|=` and `&=` on the result change the model itself.
uint8_t& model_byte(GuestAddress model, uint32_t at) { return *qz_guest_ptr<uint8_t>(model + at); }
int16_t model_i16(GuestAddress model, uint32_t at) {
  int16_t v;
  std::memcpy(&v, qz_g2h(model + at), 2);
  return v;
}
void put_model_float(GuestAddress model, uint32_t at, float v) { std::memcpy(qz_g2h(model + at), &v, 4); }
float data_float(GuestAddress a) {
  float f;
  std::memcpy(&f, qz_g2h(a), 4);
  return f;
}

// Callers check first that modelRes is not 0, which stands for a unit without a scene resource.
void res_visible(BtlUnit* u, int32_t on) { calls().res_visible(u->modelRes, on); }

void hold(GuestAddress unit, int16_t by) {
  if (BtlUnit* u = btl_unit_at(unit)) u->packetCount = static_cast<int16_t>(u->packetCount + by);
}
// Reads the first word of the payload, so a payload used with this pair must begin with the unit's
// guest address. The pair keeps packetCount balanced over the packet's life.
int32_t hold_unit(void* payload) {
  hold(*static_cast<GuestAddress*>(payload), 1);
  return 0;
}
int32_t release_unit(void* payload) {
  hold(*static_cast<GuestAddress*>(payload), -1);
  return 0;
}

template <typename T>
T* make(BtlPacket*& p, uint32_t kind, int32_t (*init)(void*), int32_t (*update)(void*), int32_t (*destroy)(void*)) {
  // `p` receives the packet and the result is its payload, sized for T. Both are null when no
  // packet could be created, so creators test the payload and return `p` either way.
  p = btlPacketCreate(kind, sizeof(T));
  if (!p) return nullptr;
  p->init = qz_fn_h2g_sig(reinterpret_cast<const void*>(init), "ip");
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  p->destroy = qz_fn_h2g_sig(reinterpret_cast<const void*>(destroy), "ip");
  return qz_guest_ptr<T>(p->payload);
}

// The four-byte unit payload of the show, hide, weapon and effect-flag families.
BtlPacket* unit_packet(uint32_t kind, GuestAddress unit, int32_t (*update)(void*)) {
  // The payload is nothing but the unit address, which is why hold_unit and release_unit can serve
  // it directly.
  BtlPacket* p = nullptr;
  auto* a = make<GuestAddress>(p, kind, hold_unit, update, release_unit);
  if (a) *a = unit;
  return p;
}

void set_weapons_hidden(GuestAddress unit, bool hidden) {
  const BtlUnit* u = btl_unit_at(unit);
  if (!has_model(u) || !u->model) return;
  for (int i = 0; i < kSlots; ++i) {
    const uint32_t slot = kMdlSlotStride * static_cast<uint32_t>(i);
    // A slot is passed over without flag bit 0x1, without an attached model address, or while
    // attached_loaded says no. A weapon passed over this way keeps its hidden bit, and the packet
    // does not come back for it.
    if (!(model_byte(u->model, kMdlSlotFlagsAt + slot) & 0x1)) continue;
    const GuestAddress attached = qz_guest_read32(u->model + kMdlSlotModelAt + slot);
    if (!attached || !calls().attached_loaded(u->model, static_cast<uint16_t>(i))) continue;
    uint8_t& b = model_byte(attached, kMdlHiddenAt);
    // Only bit 0x2 changes and the rest of the byte is kept: 0x01 becomes 0x03 when hidden and
    // 0x01 again when shown.
    b = hidden ? static_cast<uint8_t>(b | 0x2) : static_cast<uint8_t>(b & ~0x2);
  }
}

// Searches for a loaded model of the payload's type and id; on a find, the unit takes a copy.
bool take_loaded_copy(BtlUnit* u, const BtlModelPayload* m) {
  // A copy spares the file request. The loading bit stays set until the model packet's update has
  // seen stream_read succeed, and it also keeps that update from searching a second time.
  const GuestAddress found = calls().search(static_cast<uint16_t>(m->type), m->id, 0);
  if (!found) return false;
  u->model = calls().clone(found);
  u->state |= kBtlUnitStateLoading | kBtlUnitStateModel;
  return true;
}

void request_file(BtlUnit* u, BtlModelPayload* m) {
  char path[128] = {};
  // The packet owns the request from here on: the update drops it once the model is ready, or
  // destroy_model_packet releases it if the packet ends earlier.
  calls().pack_path(static_cast<uint16_t>(m->type), static_cast<uint16_t>(m->id), path);
  HCdvdRequest* r = calls().request(path, 0);
  m->request = r ? qz_h2g(r) : 0;
  u->state |= kBtlUnitStateLoading;
}

// Only for model packets, where the word holds a guest address. Resource-load packets use the same
// word as a plain 0 or 1, which must not be turned into a pointer.
HCdvdRequest* request_of(const BtlModelPayload* m) {
  return m->request ? qz_guest_ptr<HCdvdRequest>(m->request) : nullptr;
}

// Creates the scene resource for a finished model and sets its draw flags. The type is the unit's
// side plus 1: type 3 goes by its Semblan kind, type 2 by its row in the enemy table, and the
// others use their charId as the resource id.
void register_model(BtlUnit* u, BtlModelPayload* m) {
  const GuestAddress model = u->model;
  void* host = qz_g2h(model);
  uint8_t& draw = model_byte(model, kMdlDrawFlagsAt);
  if (m->type == 3) {
    draw &= static_cast<uint8_t>(~0x1);
    // The kind is compared as a whole value and not as a bit mask, so at most one of the three
    // cases applies.
    const int32_t k = calls().semblan_kind(u->charId);
    if (k == 2) draw |= 0x2;
    if (k == 4) {
      FUN_00287cf0(qz_h2g(u), kBtlDisplaySpecial);
      // Clearing the packet's own flag matters because btlUnitUpdateModelPacket tests it after
      // this call and would otherwise switch the special transparency on again.
      m->flags = static_cast<int16_t>(m->flags & ~kBtlModelSpecial);
    }
    if (k == 8) draw |= 0x4;
    u->modelRes = static_cast<uint16_t>(calls().res_semblan(u->charId, host));
    calls().effect_layer(model, 8);
  } else if (m->type == 2) {
    // For an enemy, charId selects the table row below, so the resource id comes from
    // free_char_res instead.
    u->modelRes = static_cast<uint16_t>(calls().res_char(static_cast<uint32_t>(calls().free_char_res()), host));
    calls().directional_only(u->modelRes, 1);
    calls().effect_layer(model, 1);
    // The table address is itself read from guest memory. While it is 0 the bits stay 0 and no
    // draw flag is added.
    const GuestAddress rows = qz_guest_read32(kBtlEnemyModelTableWord);
    int16_t bits = 0;
    if (rows) std::memcpy(&bits, qz_g2h(rows + kBtlEnemyModelRowBytes * u->charId + 24), 2);
    // Row bits and draw bits do not line up: 0x2 maps to 0x2, 0x8 to 0x4 and 0x10 to 0x8. A row
    // with 0x12 therefore adds 0xA to the draw flags.
    if (bits & 0x2) draw |= 0x2;
    if (bits & 0x8) draw |= 0x4;
    if (bits & 0x10) draw |= 0x8;
  } else {
    u->modelRes = static_cast<uint16_t>(calls().res_char(u->charId, host));
    calls().directional_only(u->modelRes, 1);
    // Gives the same draw flag that an enemy gets from row bit 0x8 and a Semblan from kind 8.
    if (calls().high_cut(qz_h2g(u))) draw |= 0x4;
    calls().effect_layer(model, 1);
  }
}

// Bit 0x2 wins over 0x1, so options 3 start at 255. With neither bit the unit's current alpha is
// kept.
uint8_t blend_channel_start(uint8_t alpha, uint8_t options) {
  if (options & 0x2) return 255;
  if (options & 0x1) return 0;
  return alpha;
}

}  // namespace

BtlUnitModelCalls btlUnitModelDefaultCalls() { return make_default_calls(); }
void btlUnitModelUseCalls(const BtlUnitModelCalls* c) { calls() = c ? *c : make_default_calls(); }

// ---- Display options ----

void FUN_00287b20(GuestAddress unit, int32_t kind) {
  // Switches one display option on; FUN_00287cf0 is the counterpart that switches it off. A unit
  // without a model is left untouched, so an option asked for before the model is ready is not
  // remembered.
  BtlUnit* u = btl_unit_at(unit);
  if (!has_model(u)) return;
  const GuestAddress model = u->model;
  void* host = qz_g2h(model);
  switch (kind) {
    case kBtlDisplayFullShadow: {
      calls().shadow_on(model);
      // Three floats in a row are written: the game data value twice, then 1.0.
      const float v = data_float(kBtlModelShadowValue);
      put_model_float(model, kMdlShadowValueAt, v);
      put_model_float(model, kMdlShadowValueAt + 4, v);
      put_model_float(model, kMdlShadowValueAt + 8, 1.0f);
      break;
    }
    case kBtlDisplaySpecial: calls().special_on(host); break;
    case kBtlDisplayLookAt:
      // Each step reads the flags afresh and changes one bit, so unrelated bits survive. Flags of
      // 0x0800 end as 0x3000.
      calls().set_look_flags(host, static_cast<uint16_t>(calls().look_flags(host) | 0x1000));
      calls().set_look_flags(host, static_cast<uint16_t>(calls().look_flags(host) | 0x2000));
      calls().set_look_flags(host, static_cast<uint16_t>(calls().look_flags(host) & ~0x800));
      break;
    case kBtlDisplayUpdate: model_byte(model, kMdlUpdateFlagsAt) |= 0x10; break;
    case kBtlDisplaySceneHide:
      // The option bit is set only when this call really hid the resource, so switching the option
      // off later undoes no hide that it did not make.
      if (!(u->options & kBtlUnitOptSceneHidden) && (u->options & kBtlUnitOptOnField) && u->modelRes &&
          u->animId != kAnimNoSceneHide) {
        res_visible(u, 0);
        u->options |= kBtlUnitOptSceneHidden;
      }
      break;
    default: break;
  }
}

void FUN_00287cf0(GuestAddress unit, int32_t kind) {
  BtlUnit* u = btl_unit_at(unit);
  if (!has_model(u)) return;
  const GuestAddress model = u->model;
  void* host = qz_g2h(model);
  switch (kind) {
    case kBtlDisplayFullShadow:
      calls().shadow_off(model);
      // The mask is 0x1D, so bit 0x02 and the upper three bits keep their values.
      model_byte(model, kMdlShadowFlagsAt) &= static_cast<uint8_t>(~(0x01 | 0x04 | 0x08 | 0x10));
      break;
    case kBtlDisplaySpecial: calls().special_off(host); break;
    case kBtlDisplayLookAt:
      // The blend factor and angle limits are set before the state is cleared and the target goes
      // off. The second angle is 80 here, while the look-at packets use 75.
      calls().look_blend(host, 0.2f);
      calls().look_angles(host, 70.0f, 80.0f);
      calls().look_clear(host);
      calls().look_target_off(host);
      calls().set_look_flags(host, static_cast<uint16_t>(calls().look_flags(host) & ~0x2000));
      calls().set_look_flags(host, static_cast<uint16_t>(calls().look_flags(host) & ~0x1000));
      // The per-frame look-at pass reads this mode; left set, it could hand the model a target
      // again on the next frame.
      u->lookAtMode = 0;
      break;
    case kBtlDisplayUpdate: model_byte(model, kMdlUpdateFlagsAt) &= static_cast<uint8_t>(~0x10); break;
    case kBtlDisplaySceneHide:
      if ((u->options & kBtlUnitOptSceneHidden) && u->modelRes) {
        // A unit also hidden through btlUnitHideModel stays invisible; only the scene hide is
        // taken back.
        if (!(u->options & kBtlUnitOptModelHidden)) res_visible(u, 1);
        u->options &= ~kBtlUnitOptSceneHidden;
      }
      break;
    default: break;
  }
}

// ---- Show and hide ----

void btlUnitShowModel(GuestAddress unit) {
  // An explicit show overrides both kinds of hiding: it clears the model-hidden option and, where
  // there is a model and a resource, the scene hide as well.
  BtlUnit* u = btl_unit_at(unit);
  if (!u) return;
  u->options &= ~kBtlUnitOptModelHidden;
  if (has_model(u) && (u->options & kBtlUnitOptSceneHidden) && u->modelRes) {
    res_visible(u, 1);
    u->options &= ~kBtlUnitOptSceneHidden;
  }
  if (u->modelRes) {
    res_visible(u, 1);
    u->options &= ~kBtlUnitOptShownNoRes;
  } else {
    // Records that a show was asked for while there was no scene resource to make visible. A later
    // show with a resource, a hide, or the release of the resource clears it.
    u->options |= kBtlUnitOptShownNoRes;
  }
}

void btlUnitHideModel(GuestAddress unit) {
  BtlUnit* u = btl_unit_at(unit);
  if (!u) return;
  u->options |= kBtlUnitOptModelHidden;
  // The explicit hide replaces the scene hide. With that bit cleared, switching the scene hide off
  // later finds nothing to undo and cannot bring the unit back.
  if (has_model(u) && (u->options & kBtlUnitOptSceneHidden) && u->modelRes) {
    res_visible(u, 0);
    u->options &= ~kBtlUnitOptSceneHidden;
  }
  if (u->modelRes) res_visible(u, 0);
  u->options &= ~kBtlUnitOptShownNoRes;
}

// Every byte channel: integer to float, times the colour scale, start x (1 - t) + target x t, times
// 255, back to an integer by truncation, on the vector unit.
uint32_t btlUnitBlendPacketColor(const uint8_t* start, const uint8_t* target, float t) {
  constexpr int kS = 20, kT = 21, kScale = 22, kOneMinus = 23, kTee = 24, kOut = 25, k255 = 26;
  // Works in the shared vector unit state: registers 20 to 26 and the accumulator are overwritten,
  // so a caller must not expect values there to survive.
  auto& vf = qzpc_vu0.vf;
  for (int i = 0; i < 4; ++i) {
    const int32_t s = start[i], g = target[i];
    // The integers are stored as raw bit patterns; the itof steps below turn them into floats, so
    // nothing may calculate with these lanes before that.
    std::memcpy(&vf[kS][i], &s, 4);
    std::memcpy(&vf[kT][i], &g, 4);
    vf[kScale][i] = data_float(kBtlModelColourScale);
    vf[kOneMinus][i] = qzpc_ee_sub(1.0f, t);
    vf[kTee][i] = t;
    vf[k255][i] = 255.0f;
  }
  qz_vu0_itof_s(kS, kQzVu0XYZW, kS);
  qz_vu0_itof_s(kT, kQzVu0XYZW, kT);
  qz_vu0_mul_s(kS, kQzVu0XYZW, kS, kScale, kQzVu0PerLane);
  qz_vu0_mul_s(kT, kQzVu0XYZW, kT, kScale, kQzVu0PerLane);
  // The accumulator takes start x (1 - t) and the next step adds target x t to it. The two must
  // stay adjacent, as another accumulator write between them would lose the first half.
  qz_vu0_mul_s(kQzVu0Acc, kQzVu0XYZW, kS, kOneMinus, kQzVu0PerLane);
  qz_vu0_madd_s(kOut, kQzVu0XYZW, kT, kTee, kQzVu0PerLane);
  qz_vu0_mul_s(kOut, kQzVu0XYZW, kOut, k255, kQzVu0PerLane);
  qz_vu0_ftoi_s(kOut, kQzVu0XYZW, kOut);
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    int32_t v;
    std::memcpy(&v, &vf[kOut][i], 4);
    // Only the low byte of each lane is kept, and lane 0 lands in the lowest byte: lanes of 0x10,
    // 0x20, 0x30 and 0x40 give 0x40302010.
    out |= (static_cast<uint32_t>(v) & 0xFFu) << (8 * i);
  }
  return out;
}

// ---- Model packet ----

// The model and resource-load packets share their payload: the unit, its side's model type, the
// id and the flags; neither may be cancelled.
static BtlPacket* model_payload_packet(uint32_t kind, int32_t (*init)(void*), int32_t (*update)(void*),
                                       int32_t (*destroy)(void*), GuestAddress unit, int32_t id, int32_t flags) {
  BtlPacket* p = nullptr;
  auto* m = make<BtlModelPayload>(p, kind, init, update, destroy);
  if (!m) return p;
  // Clears just the cancellable bit and leaves the packet's other flags as btlPacketCreate set
  // them.
  p->flags &= static_cast<uint8_t>(~kBtlPacketCancellable);
  const BtlUnit* u = btl_unit_at(unit);
  m->unit = unit;
  // Side 0 gives type 1, side 1 type 2 and side 2 type 3. A missing unit gives type 0, and the
  // init and update then return without reading it.
  m->type = static_cast<int16_t>(u ? u->side + 1 : 0);
  m->id = static_cast<int16_t>(id);
  m->flags = static_cast<int16_t>(flags);
  m->request = 0;
  return p;
}

// Mend: a model packet ended before its model was ready (cancelled, or torn down with the
// battle's packets) kept its file request for ever; it goes with the packet, once no model made
// from the file still reads it.
static int32_t destroy_model_packet(void* payload) {
  auto* m = static_cast<BtlModelPayload*>(payload);
  if (HCdvdRequest* r = request_of(m)) calls().release_file(r);
  // After a normal end the update has already dropped the request and zeroed this word, so only a
  // packet that ended early has something to release here.
  m->request = 0;
  return release_unit(payload);
}

BtlPacket* btlUnitCreateModelPacket(GuestAddress unit, int32_t id, int32_t flags) {
  return model_payload_packet(kBtlPacketUnitModel, btlUnitInitModelPacket, btlUnitUpdateModelPacket,
                              destroy_model_packet, unit, id, flags);
}

int32_t btlUnitInitModelPacket(void* payload) {
  auto* m = static_cast<BtlModelPayload*>(payload);
  BtlUnit* u = btl_unit_at(m->unit);
  if (!u) return 0;
  // Counted before any of the early returns below, because the destroy takes one off again
  // whichever way the init went.
  u->packetCount = static_cast<int16_t>(u->packetCount + 1);
  if (has_model(u) && u->model) {
    // The unit already holds the wanted model. It stays in place, and the update goes straight on
    // to apply the packet's flags to it.
    if (model_i16(u->model, kMdlTypeAt) == m->type && model_i16(u->model, kMdlIdAt) == m->id) return 0;
    calls().destroy_model(qz_g2h(u->model));
    u->model = 0;
  }
  if (take_loaded_copy(u, m)) return 0;
  // With the flag set the request is left to the update, which searches the loaded models once
  // more before it asks for the file.
  if (!(m->flags & kBtlModelNoInitRequest)) request_file(u, m);
  // Reached only when no loaded copy was found. has_model must say no until the update has the new
  // model ready, since the old one may just have been destroyed.
  u->state &= ~kBtlUnitStateModel;
  return 0;
}

int32_t btlUnitUpdateModelPacket(void* payload) {
  // Runs in stages and returns 0 until the last is done: find a copy or request the file, build
  // the model from the loaded file, wait for stream_read, then register the model and apply the
  // flags. Only that last stage returns 1.
  auto* m = static_cast<BtlModelPayload*>(payload);
  BtlUnit* u = btl_unit_at(m->unit);
  if (!u) return 1;
  // Mend: a unit that already holds the asked-for model (the init left it in place) is not given a
  // second copy; the search runs only while the unit has no model.
  if (!(u->state & kBtlUnitStateLoading) && !u->model) {
    if (!take_loaded_copy(u, m)) request_file(u, m);
  }
  if (!u->model) {
    HCdvdRequest* r = request_of(m);
    if (r && cdvd::loaded_or_stop(r, calls().is_loaded(r))) {
      u->model = calls().from_archive(static_cast<uint16_t>(m->type), m->id, r, 0);
      // Weapons are attached to type 1 models built from a file; a cloned model does not pass
      // through here.
      if (m->type == 1 && u->model) calls().attach_weapons(u->model);
    }
    // Returns even when the model was just created, so stream_read is first asked on the next
    // update.
    return 0;
  }
  if (!calls().stream_read(u->model)) return 0;
  if (m->flags & kBtlModelRegister) register_model(u, m);
  // Must come before the display options below: FUN_00287b20 checks the model bit and would ignore
  // a model that came from a file.
  u->state = (u->state & ~kBtlUnitStateLoading) | kBtlUnitStateModel;
  FUN_00287b20(m->unit, kBtlDisplayUpdate);
  // Only the alpha byte is cleared. A colour fade started later takes its start from baseColor and
  // so begins at alpha 0, unless its options replace that.
  if (m->flags & kBtlModelInvisible) u->baseColor[3] = 0;
  // The flag is read from the payload again because register_model may have cleared it.
  if ((m->flags & kBtlModelSpecial) && has_model(u)) calls().special_on(qz_g2h(u->model));
  if (m->flags & kBtlModelShadow) FUN_00287b20(m->unit, kBtlDisplayFullShadow);
  if (m->flags & kBtlModelNoShadowBytes)
    for (uint32_t i = 0; i < 3; ++i) model_byte(u->model, kMdlShadowBytesAt + i) = 0;
  if (m->flags & kBtlModelObstacle) calls().add_obstacle(m->unit, 0);
  if (m->flags & kBtlModelRandomFrame) {
    // The order counts: the idle values are read from the unit after idle_from_status has run, and
    // the random frame is applied once that animation has been started.
    calls().idle_from_status(m->unit, 0);
    calls().animate(m->unit, u->idleAnimId, 0, u->idleSpeed, u->idleMode);
    calls().random_frame(m->unit);
  }
  if (HCdvdRequest* r = request_of(m)) {
    calls().drop_request(r);
    // Zeroed so that destroy_model_packet does not release a request that is already gone.
    m->request = 0;
  }
  return 1;
}

// ---- Resource release and load ----

BtlPacket* btlUnitCreateResReleasePacket(GuestAddress unit) {
  BtlPacket* p = unit_packet(kBtlPacketUnitResRelease, unit, btlUnitUpdateResReleasePacket);
  if (p) p->flags &= static_cast<uint8_t>(~kBtlPacketCancellable);
  return p;
}

int32_t btlUnitUpdateResReleasePacket(void* payload) {
  BtlUnit* u = btl_unit_at(*static_cast<GuestAddress*>(payload));
  if (!u) return 1;
  // A registered unit is released through its scene resource, and only a model without one is
  // destroyed directly. Either way modelRes and model end at 0.
  if (u->modelRes) {
    calls().destroy_res(u->modelRes);
    u->modelRes = 0;
  } else if (u->model) {
    calls().destroy_model(qz_g2h(u->model));
  }
  u->model = 0;
  u->state &= ~kBtlUnitStateModel;
  // The unit counts as hidden until the next show, and a show still waiting for a resource is
  // forgotten.
  u->options = (u->options | kBtlUnitOptModelHidden) & ~kBtlUnitOptShownNoRes;
  return 1;
}

BtlPacket* btlUnitCreateResourceLoadPacket(GuestAddress unit, int32_t id, int32_t flags) {
  // Of the shared payload this packet uses the unit, the flags and the request word; type and id
  // are filled in but not read by its callbacks.
  return model_payload_packet(kBtlPacketUnitResLoad, func_00286380, func_002863f0, btlUnitDestroyResourcePacket, unit,
                              id, flags);
}

int32_t func_00286380(void* payload) {
  auto* m = static_cast<BtlModelPayload*>(payload);
  BtlUnit* u = btl_unit_at(m->unit);
  if (!u) return 0;
  u->packetCount = static_cast<int16_t>(u->packetCount + 1);
  if (!(m->flags & kBtlModelNoInitRequest) && u->model) {
    if (qz_guest_read32(u->model + kMdlCueOwnerAt) == 0) calls().reload_cues(u->model);
    // Here the word is only a marker meaning that the cues have been asked for, which lets the
    // update start polling at once.
    m->request = 1;
  }
  return 0;
}

int32_t func_002863f0(void* payload) {
  auto* m = static_cast<BtlModelPayload*>(payload);
  const BtlUnit* u = btl_unit_at(m->unit);
  // Mend: a unit without a model has nothing to load; the packet ends.
  if (!u || !u->model) return 1;
  // Once marked, each update polls, and the packet ends when cue_poll returns something other than
  // 0.
  if (m->request) return calls().cue_poll(qz_guest_ptr<MdlCueBlock>(u->model + kMdlCueOwnerAt)) ? 1 : 0;
  // Reached when the init did not ask for the cues. This call asks and the next one starts
  // polling; cues that already have an owner block are not loaded again.
  if (qz_guest_read32(u->model + kMdlCueOwnerAt) == 0) calls().reload_cues(u->model);
  m->request = 1;
  return 0;
}

// The request word is no address here, so unlike the model packet there is no file request to
// release.
int32_t btlUnitDestroyResourcePacket(void* payload) { return release_unit(payload); }

// ---- Colour fade ----

BtlPacket* btlUnitCreateColorFadePacket(GuestAddress unit, uint32_t target, int32_t alphaFrames, int32_t colourFrames,
                                        int32_t mode, int32_t options) {
  BtlPacket* p = nullptr;
  auto* f = make<BtlColorFadePayload>(p, kBtlPacketUnitColorFade, hold_unit, btlUnitUpdateColorFadePacket,
                                      release_unit);
  if (!f) return p;
  f->unit = unit;
  // Only a placeholder: the real start is taken on the first update, so the fade begins from the
  // colour the unit has then and not when the packet was created.
  std::memset(f->start, 0, 4);
  std::memcpy(f->target, &target, 4);
  f->alphaFrames = static_cast<int16_t>(alphaFrames);
  f->colourFrames = static_cast<int16_t>(colourFrames);
  f->mode = static_cast<uint8_t>(mode);
  f->options = static_cast<uint8_t>(options);
  f->counter = 0;
  return p;
}

int32_t btlUnitUpdateColorFadePacket(void* payload) {
  auto* f = static_cast<BtlColorFadePayload*>(payload);
  BtlUnit* u = btl_unit_at(f->unit);
  if (!u) return 1;
  // From here on `a` is the length of the colour part and `b` that of the alpha part.
  int32_t a = f->colourFrames, b = f->alphaFrames;
  int32_t colourStart = 0, alphaStart = 0, total = 0;
  // With 10 alpha and 20 colour frames, mode 1 fades alpha first and colour from count 11, mode 2
  // fades colour first and alpha from count 21, both with a total of 30. Modes 3 and 4 run both
  // together with a total of 20. Any other mode has no frames and jumps to the target.
  switch (f->mode) {
    case 1: colourStart = b + 1; total = a + b; break;
    case 2: alphaStart = a + 1; total = a + b; break;
    case 3:
    case 4: total = a > b ? a : b; break;
    default: a = b = 0; break;
  }
  const int32_t c = f->counter;
  if (c == 0) {
    std::memcpy(f->start, u->baseColor, 4);
    // These two options touch the alpha start alone: 0x1 fades in from nothing while keeping the
    // unit's current colour.
    if (f->options & 0x3) f->start[3] = blend_channel_start(f->start[3], f->options);
    // Applied second, so it overrides the alpha choice above. It sets all four channels, to 0xFF
    // when 0x8 is present and otherwise to 0: options 0x6 start fully at 0.
    if (f->options & 0xC) std::memset(f->start, (f->options & 0x8) ? 0xFF : 0x00, 4);
    // The unit is shown on the first update whatever the target is, so a fade-out of a hidden unit
    // makes it visible first.
    btlUnitShowModel(f->unit);
  }
  uint8_t result[4];
  // A part whose turn has not come yet keeps its start value, because only the parts that have
  // begun overwrite it below.
  std::memcpy(result, f->start, 4);
  const auto t_of = [c](int32_t from, int32_t frames) {
    // The frame test also guards the division: 0 frames give 1.0 at once. A part starting at count
    // 11 with 20 frames has 5 / 20 = 0.25 at count 16 and reaches 1.0 at count 31.
    if (frames > 0 && c < from + frames) return qzpc_ee_div(static_cast<float>(c - from), static_cast<float>(frames));
    return 1.0f;
  };
  if (c >= colourStart) {
    const uint32_t v = btlUnitBlendPacketColor(f->start, f->target, t_of(colourStart, a));
    for (int i = 0; i < 3; ++i) result[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  if (c >= alphaStart) {
    // The blend is run a second time because alpha has its own start and length; just the top byte
    // is used here, and the lower three in the colour step.
    const uint32_t v = btlUnitBlendPacketColor(f->start, f->target, t_of(alphaStart, b));
    result[3] = static_cast<uint8_t>(v >> 24);
  }
  std::memcpy(u->baseColor, result, 4);
  u->state |= kBtlUnitStateDirty;
  // The strict comparison gives the last part its final step. With a total of 30 in mode 1 the
  // colour reaches its target at count 31, and the packet ends on that same update. Even an
  // immediate change takes two updates, counts 0 and 1.
  if (total < c) return 1;
  f->counter = static_cast<int16_t>(c + 1);
  return 0;
}

// ---- Show, hide, weapons and effect flags ----

BtlPacket* btlUnitCreateShowPacket(GuestAddress unit) {
  return unit_packet(kBtlPacketUnitShow, unit, btlUnitUpdateShowPacket);
}
BtlPacket* btlUnitCreateHidePacket(GuestAddress unit) {
  return unit_packet(kBtlPacketUnitHide, unit, btlUnitUpdateHidePacket);
}
BtlPacket* btlUnitCreateShowWeaponsPacket(GuestAddress unit) {
  return unit_packet(kBtlPacketUnitShowWeapons, unit, btlUnitUpdateShowWeaponsPacket);
}
BtlPacket* btlUnitCreateHideWeaponsPacket(GuestAddress unit) {
  return unit_packet(kBtlPacketUnitHideWeapons, unit, btlUnitUpdateHideWeaponsPacket);
}
BtlPacket* btlUnitCreateClearEffectFlagsPacket(GuestAddress unit) {
  return unit_packet(kBtlPacketUnitClearEffectFlags, unit, btlUnitUpdateClearEffectFlagsPacket);
}

int32_t btlUnitUpdateShowPacket(void* payload) {
  btlUnitShowModel(*static_cast<GuestAddress*>(payload));
  return 1;
}
int32_t btlUnitUpdateHidePacket(void* payload) {
  btlUnitHideModel(*static_cast<GuestAddress*>(payload));
  return 1;
}
int32_t btlUnitUpdateShowWeaponsPacket(void* payload) {
  // Acts on the slots filled at this moment and ends; a weapon attached later is not affected.
  set_weapons_hidden(*static_cast<GuestAddress*>(payload), false);
  return 1;
}
int32_t btlUnitUpdateHideWeaponsPacket(void* payload) {
  set_weapons_hidden(*static_cast<GuestAddress*>(payload), true);
  return 1;
}
int32_t btlUnitUpdateClearEffectFlagsPacket(void* payload) {
  const BtlUnit* u = btl_unit_at(*static_cast<GuestAddress*>(payload));
  // A unit without an effect pool has no flags to clear, and the packet ends just the same.
  if (u && u->effectPool) calls().clear_pool_flags(qz_guest_ptr<BtlEffectPool>(u->effectPool));
  return 1;
}

QZ_HOSTFN(btlUnitInitModelPacket, "ip");
QZ_HOSTFN(btlUnitUpdateModelPacket, "ip");
QZ_HOSTFN(btlUnitUpdateResReleasePacket, "ip");
QZ_HOSTFN(func_00286380, "ip");
QZ_HOSTFN(func_002863f0, "ip");
QZ_HOSTFN(btlUnitDestroyResourcePacket, "ip");
QZ_HOSTFN(btlUnitUpdateColorFadePacket, "ip");
QZ_HOSTFN(btlUnitUpdateShowPacket, "ip");
QZ_HOSTFN(btlUnitUpdateHidePacket, "ip");
QZ_HOSTFN(btlUnitUpdateShowWeaponsPacket, "ip");
QZ_HOSTFN(btlUnitUpdateHideWeaponsPacket, "ip");
QZ_HOSTFN(btlUnitUpdateClearEffectFlagsPacket, "ip");
