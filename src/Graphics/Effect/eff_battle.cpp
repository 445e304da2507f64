// Battle effect nodes (kind 31): the records, their slots, the controller table they run, the unit
// selection, the fade envelope and the model handles several controllers share.
#include "Graphics/Effect/eff_battle.h"

#include <cstring>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_kind_model.h"
#include "Graphics/Effect/eff_kind_params.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Graphics/Model/mdl_control.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/h_pad.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

// Only this resource type is turned into a model by model_from_resource; other types give a handle
// whose model word is 0.
constexpr uint16_t kResourceModelStream = 3;

// Filled by position, so the order must match the fields of EffBattleCalls. The first five entries
// share one signature, and swapping two of them would still compile.
const EffBattleCalls kDefaultCalls = {
    btlMainGetFieldLightSet,   btlMainGetCharLightSet, btlMainGetCharLightSetBackup,
    btlMainGetFieldTint,       btlMainGetCameraFov,    btlMainGetCameraCurve,
    btlMainCurveReset,         datCalcIsDead,          btlUnitGetSphereWorldCenter,
    btlUnitSetPos,             btlUnitSetRot,          btlUnitSetRotFromMat,
    btlUnit0027f7c0,           btlUnitUpdateIdleAnimFromStatus,
    btlUnitAnimate,            FUN_00287b20,           FUN_00287cf0,
    btlActionFindByUnit,       btlCameraSetState,      btlCameraGetState,
    btlCameraSetupActionGeometry, btlCameraLookAtQuat, Q_Scene_GetFldAmbLightColor,
    Q_Scene_GetFldDirLightColor, Q_Scene_SetFieldColorScale, H_Pad_StartRumblePattern,
    H_Pad_StopRumble,
};
// Never null, because effBattleUseCalls puts the default table back when it is given null.
const EffBattleCalls* sCalls = &kDefaultCalls;

EffBattleRecord* rec(GuestAddress a) { return qz_guest_ptr<EffBattleRecord>(a); }

// Reads one word of a controller's 28-byte entry: clone (3) of controller 1 is at 0x69CCF0 + 28 +
// 12 = 0x69CD18. The number is not range-checked here; EffBattleCreate and mdlEffectCloneKindBlock
// test it first.
GuestAddress entry_word(uint32_t controller, uint32_t op) {
  return qz_guest_read32(kBtlEplControllerTable + kBtlEplEntryBytes * controller + 4 * op);
}
uint32_t entry_length(uint32_t controller) { return entry_word(controller, kBtlEplLengthWord); }

// Turns a table word into a callable host function, or null when the word is 0, which is how a
// controller leaves an operation out. `sig` has to describe the same arguments as F, since the
// cast checks nothing.
template <class F>
F* op_fn(uint32_t controller, uint32_t op, const char* sig) {
  const GuestAddress w = entry_word(controller, op);
  if (!w) return nullptr;
  return reinterpret_cast<F*>(qz_fn_g2h_sig(w, qz_fn_sig_parse(sig)));
}

// A controller without a create operation gets handle 0, the same result as a failed allocation.
GuestAddress call_create(uint32_t c, GuestAddress params, uint16_t type, GuestAddress resource, uint32_t size) {
  auto* f = op_fn<GuestAddress(GuestAddress, int32_t, GuestAddress, uint32_t)>(c, kBtlEplCreate, "iiiii");
  return f ? f(params, type, resource, size) : 0;
}
void call_record_op(uint32_t c, uint32_t op, GuestAddress record) {
  if (auto* f = op_fn<void(GuestAddress)>(c, op, "vi")) f(record);
}

// Puts the header in its neutral state: position and rotation both become (0, 0, 0, 1), which for
// the rotation is the identity quaternion. The handle must start at 0 because EffBattleDestroy
// tests it even if no create ever ran.
void set_header(EffBattleRecord* r, uint16_t controller, GuestAddress params) {
  for (float* q : {r->position, r->rotation}) q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
  r->scale = 1.0f;
  r->colour = 0x80808080u;
  r->frame = 0;
  r->controller = controller;
  r->pad = 0;
  r->handle = 0;
  r->params = params;
  std::memset(r->pad56, 0, sizeof r->pad56);
}

// A new handle block of `bytes` whose first word (the model, where there is one) is 0.
GuestAddress new_handle(uint32_t bytes) {
  const GuestAddress a = efftree::alloc(bytes);
  // Clearing matters for model handles: free_model_handle reads the first word to decide whether
  // there is a model to release.
  if (a) std::memset(qz_g2h(a), 0, bytes);
  return a;
}

// Only the low 16 bits of `type` are compared. A missing resource or another type gives 0, which
// model_handle accepts.
GuestAddress model_from_resource(int32_t type, GuestAddress resource, uint32_t size) {
  if (uint16_t(type) != kResourceModelStream || !resource) return 0;
  return mdlEffectCreateUniqueModel(resource, size);
}

// The model word of the source record's handle (every model handle starts with it), 0 for none.
GuestAddress source_model(GuestAddress source) {
  const GuestAddress h = source ? rec(source)->handle : 0;
  return h ? qz_guest_read32(h) : 0;
}

// Takes over `model`, which is released with the handle from here on. Model 0 still yields a
// handle, so the light override of controller 6 has its saved colours even without a model.
GuestAddress model_handle(uint32_t bytes, GuestAddress model) {
  const GuestAddress h = new_handle(bytes);
  // Mend: a handle that cannot be allocated gives no handle, and its model is not kept.
  if (!h) {
    if (model) FUN_0034bef0(model);
    return 0;
  }
  qz_guest_write32(h, model);
  return h;
}

// For handles that hold only colours. Their first word is a float, so free_model_handle would
// wrongly take it for a model address.
void free_block(GuestAddress h) {
  if (h) efftree::release(h);
}

void free_model_handle(GuestAddress h) {
  if (!h) return;
  // The model goes first, because its address is stored in the block released next.
  if (const GuestAddress m = qz_guest_read32(h)) FUN_0034bef0(m);
  efftree::release(h);
}

// Chooses which two neighbouring helpers the camera step uses as eye and target. Needs a handle
// whose model word is already set; without a model, or with fewer than two helpers, the pair stays
// 0.
void pick_camera_pair(GuestAddress h) {
  if (!h) return;
  auto* c = qz_guest_ptr<BtlEplCameraModel>(h);
  c->pair = 0;
  if (!c->model) return;
  const int32_t n = mdlGetHelperCount(c->model);
  if (n > 1) {
    const uint32_t r = effMiscRand(nullptr);
    // Gives an even index whose successor also exists. With 5 helpers, n / 2 is 2, so the pair is
    // 0 or 2 and helper 4 is never used.
    c->pair = uint16_t((r % uint32_t(n / 2)) * 2);
  }
}

}  // namespace

// Keeps the pointer and not a copy, so the given table must outlive its use.
void effBattleUseCalls(const EffBattleCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
const EffBattleCalls& effBattleCalls() { return *sCalls; }

GuestAddress effBattleWork() { return qz_guest_read32(kBtlWorkWord); }

// ---- Selection ----

void mdlEffectSetSelectedUnitsPair(GuestAddress actor, GuestAddress target) {
  // Writes words 0 and 1 only; the extra units set by mdlEffectSetSelectedUnitsTriple stay as they
  // were.
  qz_guest_write32(kBtlEplSelection, actor);
  qz_guest_write32(kBtlEplSelection + 4, target);
}

// Fill these from the front: btlEplUnitIsSelected stops at the first 0, so a unit after an empty
// word is not found.
void mdlEffectSetSelectedUnitsTriple(GuestAddress unit1, GuestAddress unit2, GuestAddress unit3) {
  qz_guest_write32(kBtlEplSelection + 8, unit1);
  qz_guest_write32(kBtlEplSelection + 12, unit2);
  qz_guest_write32(kBtlEplSelection + 16, unit3);
}

void mdlEffectClearSelectedUnits() {
  for (uint32_t i = 0; i < kBtlEplSelectionWords; ++i) qz_guest_write32(kBtlEplSelection + 4 * i, 0);
}

// Tests a unit against a 4-byte selector: s[0] is the rule for the actor's side, s[1] the rule for
// the target's side, s[2] a bit mask of extra units, and s[3] nonzero takes everyone. A side rule
// of 0 means none, 1 just the actor or target itself, 2 the whole side. `unit` must not be 0, as
// its side is read.
int32_t btlEplUnitIsSelected(GuestAddress unit, const uint8_t* s) {
  if (s[3]) return 1;
  for (uint32_t i = 0; i < 3; ++i) {
    const GuestAddress extra = qz_guest_read32(kBtlEplSelection + 8 + 4 * i);
    if (!extra) break;
    // Bit i stands for extra unit i + 1: s[2] = 5 picks extras 1 and 3. A match here wins over the
    // side rules below.
    if (unit == extra && (s[2] >> i & 1)) return 1;
  }
  const uint8_t side = qz_guest_ptr<BtlUnit>(unit)->side;
  const GuestAddress actor = qz_guest_read32(kBtlEplSelection);
  if (actor && side == qz_guest_ptr<BtlUnit>(actor)->side) {
    // Rules 0 to 2 decide at once, so when actor and target share a side, s[1] is not consulted
    // for its units.
    if (s[0] == 0) return 0;
    if (s[0] == 2) return 1;
    if (s[0] == 1) return unit == actor;
  }
  const GuestAddress target = qz_guest_read32(kBtlEplSelection + 4);
  if (target && side == qz_guest_ptr<BtlUnit>(target)->side) {
    if (s[1] == 2) return 1;
    if (s[1] == 1) return unit == target;
  }
  return 0;
}

// ---- Envelope ----

BtlEplFade btlEplEnvelope(uint32_t d, uint16_t in, uint16_t out, uint32_t t) {
  // With d = 60, in = 10, out = 20: frames 0 to 10 fade in with g from 0 to 1 (0.5 at frame 5), 11
  // to 39 hold, 40 to 60 fade out with g from 1 to 0, and 61 is Finished. `save` is set on frames
  // 0 and 40.
  if (d != 0 && t > d) return {BtlEplPhase::Finished, false, 0.0f};
  // Duration 0 means no time limit: the value is set once on frame 0, then the controller idles
  // and never reports Finished.
  if (d == 0) return {t == 0 ? BtlEplPhase::Direct : BtlEplPhase::Idle, false, 1.0f};
  // A fade-in of 0 frames reaches the target on frame 0; the test also avoids dividing by zero.
  if (t <= in) return {BtlEplPhase::FadeIn, t == 0, in == 0 ? 1.0f : qzpc_ee_div(float(t), float(in))};
  // For d = 10 and out = 20 the difference wraps to 4294967286, so the phase stays Hold until the
  // effect finishes.
  const uint32_t out_start = d - out;  // unsigned: a fade-out longer than D never starts
  if (t < out_start) return {BtlEplPhase::Hold, false, 0.0f};
  // With out = 0 the start is frame d itself, and weight 0 puts the value on its base in that
  // single frame.
  return {BtlEplPhase::FadeOut, t == out_start, out == 0 ? 0.0f : qzpc_ee_div(float(d - t), float(out))};
}

// ---- Records ----

GuestAddress FUN_00357770(uint16_t controller, const void* params, uint32_t length) {
  // Mend: a length that cannot be allocated gives no record.
  if (length > 0x100000u) return 0;
  // Header and parameter copy share one allocation, so releasing the record also frees its
  // parameters.
  const GuestAddress a = efftree::alloc(sizeof(EffBattleRecord) + length);
  if (!a) return 0;
  EffBattleRecord* r = rec(a);
  set_header(r, controller, a + sizeof(EffBattleRecord));
  uint8_t* copy = qz_guest_ptr<uint8_t>(r->params);
  if (params) std::memcpy(copy, params, length);
  else std::memset(copy, 0, length);
  return a;
}

// Builds a record from a node: controller number at byte 12, resource type at 28, resource size at
// 36. The parameters are copied into the record, then the controller's create supplies the handle.
// Returns 0 when the node is null, refused or cannot be allocated.
GuestAddress EffBattleCreate(void* node_data) {
  if (!node_data) return 0;
  const auto* src = static_cast<const uint8_t*>(node_data);
  uint16_t controller, type;
  uint32_t size;
  std::memcpy(&controller, src + 12, 2);
  std::memcpy(&type, src + 28, 2);
  std::memcpy(&size, src + 36, 4);
  // Mend: a node word outside the table names no controller; the node is refused.
  if (controller >= kBtlEplControllerCount) return 0;
  const GuestAddress params = mdlEffectResolveRelPtrA(node_data);
  const GuestAddress resource = mdlEffectResolveRelPtrB(node_data);
  const uint32_t length = entry_length(controller);
  const GuestAddress a = FUN_00357770(controller, nullptr, length);
  if (!a) return 0;
  effCopyNodeParams(qz_guest_ptr<uint8_t>(rec(a)->params), params, length);
  // Without a battle the record still exists, but with handle 0 and no reset. Create runs before
  // reset so that the reset finds the handle in the record.
  if (effBattleWork()) {
    rec(a)->handle = call_create(controller, params, type, resource, size);
    call_record_op(controller, kBtlEplReset, a);
  }
  return a;
}
QZ_PATCH(0x69C46C, EffBattleCreate, "ip");

// Runs the controller's step for the current frame. Outside a battle neither the step nor the
// frame count moves.
int32_t mdlEffectInstanceAdvance(GuestAddress a) {
  if (!effBattleWork()) return 0;
  EffBattleRecord* r = rec(a);
  call_record_op(r->controller, kBtlEplAdvance, a);
  // Counted after the step, so the first step sees frame 0, where the controllers do their
  // one-time work and save start values.
  r->frame += 1;
  return 0;
}
QZ_PATCH(0x69C474, mdlEffectInstanceAdvance, "ii");

int32_t mdlEffectInstanceUpdate(GuestAddress a) {
  if (effBattleWork()) call_record_op(rec(a)->controller, kBtlEplUpdate, a);
  return 0;
}
QZ_PATCH(0x69C478, mdlEffectInstanceUpdate, "ii");

int32_t mdlEffectInstanceAdvanceAndUpdate(GuestAddress a) {
  // The update therefore sees the frame number already raised by the advance.
  mdlEffectInstanceAdvance(a);
  mdlEffectInstanceUpdate(a);
  return 0;
}
QZ_PATCH(0x69C470, mdlEffectInstanceAdvanceAndUpdate, "ii");

// The destroy operation receives the handle and not the record, unlike reset, advance and update.
// The record is released last because its controller and handle are still read before that.
int32_t EffBattleDestroy(GuestAddress a) {
  EffBattleRecord* r = rec(a);
  // Mend: a handle is released even when no battle runs (the console kept its model alive);
  // destroys without a handle act on battle state and still run only during a battle.
  if (effBattleWork() || r->handle) {
    if (auto* f = op_fn<void(GuestAddress)>(r->controller, kBtlEplDestroy, "vi")) f(r->handle);
  }
  efftree::release(a);
  return 0;
}
QZ_PATCH(0x69C47C, EffBattleDestroy, "ii");

// Copies only the controller number and the parameters; position, rotation, scale, colour and
// frame start from the defaults of set_header. `source` must be a valid record.
GuestAddress mdlEffectCloneKindBlock(GuestAddress source) {
  const EffBattleRecord* s = rec(source);
  const uint16_t c = s->controller;
  if (c >= kBtlEplControllerCount) return 0;
  const uint32_t length = entry_length(c);
  const GuestAddress a = FUN_00357770(c, qz_g2h(s->params), length);
  if (!a) return 0;
  // A controller with a clone operation derives the handle from the source record. Otherwise a new
  // handle is created with no resource, and only while a battle runs.
  if (auto* clone = op_fn<GuestAddress(GuestAddress)>(c, kBtlEplClone, "ii")) {
    rec(a)->handle = clone(source);
    call_record_op(c, kBtlEplReset, a);
  } else if (effBattleWork()) {
    rec(a)->handle = call_create(c, rec(a)->params, 0, 0, 0);
    call_record_op(c, kBtlEplReset, a);
  }
  return a;
}
QZ_PATCH(0x69C480, mdlEffectCloneKindBlock, "ii");

// Rewinds the effect. The reset operation still sees the old frame number; the next advance then
// repeats the frame 0 work.
int32_t FUN_00357ba0(GuestAddress a) {
  if (!effBattleWork()) return 0;
  call_record_op(rec(a)->controller, kBtlEplReset, a);
  rec(a)->frame = 0;
  return 0;
}
QZ_PATCH(0x69C488, FUN_00357ba0, "ii");

int32_t EffBattleStorePosition(GuestAddress a, const float* p) {
  std::memcpy(rec(a)->position, p, 16);
  return 0;
}
QZ_PATCH(0x69C48C, EffBattleStorePosition, "iip");

int32_t EffBattleStoreRotation(GuestAddress a, const float* q) {
  std::memcpy(rec(a)->rotation, q, 16);
  return 0;
}
QZ_PATCH(0x69C490, EffBattleStoreRotation, "iip");

// Multiplied with the controller's own scale parameter when its model is placed.
int32_t EffBattleSetScale(GuestAddress a, float scale) {
  rec(a)->scale = scale;
  return 0;
}
QZ_PATCH(0x69C494, EffBattleSetScale, "iix");

int32_t EffBattleSetPackedColor(GuestAddress a, uint32_t colour) {
  rec(a)->colour = colour;
  return 0;
}
QZ_PATCH(0x69C49C, EffBattleSetPackedColor, "iii");

// ---- Model handles ----

GuestAddress btlEplNewIdHandle(GuestAddress, int32_t type, GuestAddress resource, uint32_t size) {
  return model_handle(sizeof(BtlEplIdHandle), model_from_resource(type, resource, size));
}
QZ_PATCH(0x69CD10, btlEplNewIdHandle, "iiiii");
GuestAddress btlEplNewIdHandleFromUnit(GuestAddress source) {
  return model_handle(sizeof(BtlEplIdHandle), FUN_0034bf10(source_model(source)));
}
QZ_PATCH(0x69CD18, btlEplNewIdHandleFromUnit, "ii");
void btlEplFreeIdHandle(GuestAddress h) { free_model_handle(h); }
QZ_PATCH(0x69CD14, btlEplFreeIdHandle, "vi");

GuestAddress btlEplNewWideIdHandle(GuestAddress, int32_t type, GuestAddress resource, uint32_t size) {
  return model_handle(sizeof(BtlEplWideIdHandle), model_from_resource(type, resource, size));
}
QZ_PATCH(0x69CD9C, btlEplNewWideIdHandle, "iiiii");
// The two saved colours are not taken from the source; they start at zero and are written when the
// clone's own fade begins.
GuestAddress btlEplNewWideIdHandleFromUnit(GuestAddress source) {
  return model_handle(sizeof(BtlEplWideIdHandle), FUN_0034bf10(source_model(source)));
}
QZ_PATCH(0x69CDA4, btlEplNewWideIdHandleFromUnit, "ii");
void btlEplFreeWideIdHandle(GuestAddress h) { free_model_handle(h); }
QZ_PATCH(0x69CDA0, btlEplFreeWideIdHandle, "vi");

GuestAddress btlEplNewZeroedIdHandle(GuestAddress, int32_t type, GuestAddress resource, uint32_t size) {
  return model_handle(sizeof(BtlEplIdHandle), model_from_resource(type, resource, size));
}
QZ_PATCH(0x69CDD4, btlEplNewZeroedIdHandle, "iiiii");
GuestAddress btlEplNewZeroedIdHandleFromUnit(GuestAddress source) {
  return model_handle(sizeof(BtlEplIdHandle), FUN_0034bf10(source_model(source)));
}
QZ_PATCH(0x69CDDC, btlEplNewZeroedIdHandleFromUnit, "ii");
void btlEplFreeZeroedIdHandle(GuestAddress h) { free_model_handle(h); }
QZ_PATCH(0x69CDD8, btlEplFreeZeroedIdHandle, "vi");

GuestAddress btlEplNewCameraModel(GuestAddress, int32_t type, GuestAddress resource, uint32_t size) {
  const GuestAddress h = model_handle(sizeof(BtlEplCameraModel), model_from_resource(type, resource, size));
  pick_camera_pair(h);
  return h;
}
QZ_PATCH(0x69CDF0, btlEplNewCameraModel, "iiiii");
// Draws a helper pair of its own, so a clone may film from other helpers than its source.
GuestAddress btlEplNewCameraModelFromUnit(GuestAddress source) {
  const GuestAddress h = model_handle(sizeof(BtlEplCameraModel), FUN_0034bf10(source_model(source)));
  pick_camera_pair(h);
  return h;
}
QZ_PATCH(0x69CDF8, btlEplNewCameraModelFromUnit, "ii");
void btlEplFreeCameraModel(GuestAddress h) { free_model_handle(h); }
QZ_PATCH(0x69CDF4, btlEplFreeCameraModel, "vi");

// ---- Colour handles (contents written at the start of each fade) ----

GuestAddress btlEplAllocColorPair(GuestAddress, int32_t, GuestAddress, uint32_t) { return new_handle(32); }
QZ_PATCH(0x69CD2C, btlEplAllocColorPair, "iiiii");
void btlEplFreeColorPair(GuestAddress h) { free_block(h); }
QZ_PATCH(0x69CD30, btlEplFreeColorPair, "vi");

// Room for two colours of four floats: the saved ambient one, then the saved directional one.
GuestAddress btlEplAllocColorValueTarget(GuestAddress, int32_t, GuestAddress, uint32_t) { return new_handle(32); }
QZ_PATCH(0x69CD64, btlEplAllocColorValueTarget, "iiiii");
void btlEplFreeColorValueTarget(GuestAddress h) { free_block(h); }
QZ_PATCH(0x69CD68, btlEplFreeColorValueTarget, "vi");

GuestAddress btlEplAllocColor(GuestAddress, int32_t, GuestAddress, uint32_t) { return new_handle(16); }
QZ_PATCH(0x69CD80, btlEplAllocColor, "iiiii");
void btlEplFreeColor(GuestAddress h) { free_block(h); }
QZ_PATCH(0x69CD84, btlEplFreeColor, "vi");

// Nothing to free: controller 3 saves the start colour inside each unit, in colourSaved.
void btlEplUnitRgbaDestroyNoop(GuestAddress) {}
QZ_PATCH(0x69CD4C, btlEplUnitRgbaDestroyNoop, "vi");
