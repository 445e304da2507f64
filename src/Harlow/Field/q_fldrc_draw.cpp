// The field resource passes (opaque and transparent) with the field lights moved into the
// resource's world, the dungeon rooms' clone, turn and move, and the surface and colour scalings
// that keep the unscaled material values in "tarnmodelMatProp" and "tarnmodelMatColor".
#include "Harlow/Field/q_fldrc_draw.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/field.h"
#include "Harlow/Field/q_clump.h"
#include "Harlow/Field/q_epl_slots.h"
#include "Harlow/Field/q_fldrc.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_clump.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_geometry.h"
#include "sg/sg_light.h"
#include "sg/sg_material.h"
#include "sg/sg_userdata.h"
#include "sg/sg_world.h"

namespace {

constexpr const char* kSource = "q_fldrc";
constexpr uint32_t kAllocHint = 0x40000;
constexpr uint32_t kStateZTest = 6, kStateZWrite = 8, kStateFog = 14, kStateFogColour = 15, kStateFogType = 16;
constexpr uint32_t kFlagsCleared = 0x40000002u, kFlagsSet = 0x2u, kFlagsAfter = 0x3u;
constexpr uint32_t kAlphaBlend = 0x44, kTestDefault = 0x717FB;
constexpr uint32_t kLightAtomicsAndWorld = 3;
constexpr int32_t kIntFormat = 1, kRealFormat = 2;
constexpr const char* kColourKey = "tarnmodelMatColor";
constexpr const char* kPropKey = "tarnmodelMatProp";

// Address 0 becomes a null pointer, so callers can test the typed result directly, as
// set_field_lights does with its two lights.
template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
// The reverse of at(): null becomes address 0, so a failed clone or a world that isn't there reads
// as an empty slot.
GuestAddress guest(void* p) { return p ? qz_h2g(p) : 0; }

// The entries are matched to the members of FldRcDrawCalls by position alone. The opaque and
// transparent bucket calls have the same signature, so swapping them would still compile and would
// exchange the two passes.
const FldRcDrawCalls kDrawCalls = {
    [](GuestAddress camera) { return qzsg_SgCameraBeginUpdate(qz_g2h(camera)) ? 1 : 0; },
    [](GuestAddress camera) { qzsg_SgCameraEndUpdate(qz_g2h(camera)); },
    [](GuestAddress world) { qzsg_SgpWorldRender(qz_guest_ptr<SgpWorld>(world)); },
    [](GuestAddress world, GuestAddress camera) { qzsg_SgpWorldAddCamera(qz_g2h(world), qz_g2h(camera)); },
    [](GuestAddress world, GuestAddress camera) {
      qzsg_SgpWorldRemoveCamera(qz_guest_ptr<SgpWorld>(world), qz_guest_ptr<SgCamera>(camera));
    },
    [](GuestAddress world, GuestAddress light) {
      qzsg_SgpWorldAddLight(qz_guest_ptr<SgpWorld>(world), qz_guest_ptr<SgpLight>(light));
    },
    [](GuestAddress world, GuestAddress light) {
      qzsg_SgpWorldRemoveLight(qz_guest_ptr<SgpWorld>(world), qz_guest_ptr<SgpLight>(light));
    },
    func_001a7b50,
    func_001a8140,
    Q_Clump_RenderVisibleAtomics,
    [](GuestAddress clump) { return guest(qzsg_SgpClumpClone(qz_guest_ptr<SgpClump>(clump))); },
    mdlClone,
};

void gs(int32_t state, uint32_t value) { q_clump_calls().gs_state_set(state, value); }

// The current world index is read again on every call. enter_resource and leave_resource each ask
// for themselves, so the index must stay the same during a pass, or the camera and lights would go
// back into another world.
GuestAddress main_world() { return guest(kwlnGetWorld(static_cast<int>(kwln::word(kwln::kCurrentWorldIndex)))); }

// ---- Lights ----

// The main lights' colours and the directional frame's matrix while a pass runs.
struct SavedLights {
  // restore_lights takes the two lights from here and not from the globals, so it reaches the same
  // lights that were changed. hasFrame says whether frame holds a real matrix; without it a zero
  // matrix could be written back.
  GuestAddress ambient, directional;
  float ambientColour[4], directionalColour[4];
  SgMatrix frame;
  bool hasFrame;
};

SgFrame* light_frame(GuestAddress light) { return light ? at<SgFrame>(at<SgpLight>(light)->frame) : nullptr; }

SavedLights set_field_lights() {
  SavedLights s{};
  s.ambient = kwln::word(kwln::kAmbientLight);
  s.directional = kwln::word(kwln::kDirectionalLight);
  if (SgpLight* a = at<SgpLight>(s.ambient)) {
    // The colour is saved before the test for a field colour, so restore_lights can write it back
    // in either case. When the scene has no field colour the light keeps its own.
    std::memcpy(s.ambientColour, a->colour, sizeof s.ambientColour);
    if (const float* c = Q_Scene_GetFldAmbLightColor()) qzsg_SgpLightSetColor(a, c);
  }
  if (SgpLight* d = at<SgpLight>(s.directional)) {
    std::memcpy(s.directionalColour, d->colour, sizeof s.directionalColour);
    if (const float* c = Q_Scene_GetFldDirLightColor()) qzsg_SgpLightSetColor(d, c);
    SgFrame* f = light_frame(s.directional);
    if (const SgMatrix* m = Q_Scene_GetFldDirLightMat(); f && m) {
      // This copy has to come before the transform, because CombineReplace overwrites the whole
      // modelling matrix.
      s.frame = f->modelling;
      s.hasFrame = true;
      qzsg_SgFrameTransform(f, m, CombineReplace);
    }
    qzsg_SgpLightSetFlags(d, kLightAtomicsAndWorld);
  }
  return s;
}

void restore_lights(const SavedLights& s) {
  if (SgpLight* a = at<SgpLight>(s.ambient)) qzsg_SgpLightSetColor(a, s.ambientColour);
  if (SgpLight* d = at<SgpLight>(s.directional)) {
    qzsg_SgpLightSetColor(d, s.directionalColour);
    // CombineReplace puts the saved matrix back as a whole. A directional light whose frame was
    // not replaced is left alone.
    if (SgFrame* f = light_frame(s.directional); f && s.hasFrame) qzsg_SgFrameTransform(f, &s.frame, CombineReplace);
    qzsg_SgpLightSetFlags(d, kLightAtomicsAndWorld);
  }
  kwlnSetFlags(kFlagsAfter, 0);
}

// Steps 3 and 7: the camera and the lights go into the resource's world for the pass, or the
// secondary light leaves the main world while clumps are drawn.
void enter_resource(const FldRc* rc, GuestAddress camera, GuestAddress display, const SavedLights& s) {
  const FldRcDrawCalls& c = fldrc_draw_calls();
  const GuestAddress main = main_world();
  if (rc->flags & kFldRcFlagHasWorld) {
    // This happens even when display is 0, so the camera may be in neither world during the pass.
    // leave_resource adds it back under the same test on main; the conditions in the two functions
    // have to stay matched.
    if (main) c.world_remove_camera(main, camera);
    // Mend: with the display slot empty (bit 30 without a shadow world) the lights stay where
    // they are, so that nothing is added to a missing world.
    if (!display) return;
    c.world_add_camera(display, camera);
    for (GuestAddress light : {s.ambient, s.directional}) {
      if (!light) continue;
      // A light leaves the main world before it joins the resource's, and leave_resource makes the
      // same two moves in reverse.
      if (main) c.world_remove_light(main, light);
      c.world_add_light(display, light);
    }
  } else if (const GuestAddress secondary = kwln::word(kwln::kSecondaryLight); secondary && main) {
    // Only a resource without a world takes this branch. The camera and the two main lights then
    // stay in the main world, where its clumps are drawn.
    c.world_remove_light(main, secondary);
  }
}

void leave_resource(const FldRc* rc, GuestAddress camera, GuestAddress display, const SavedLights& s) {
  const FldRcDrawCalls& c = fldrc_draw_calls();
  const GuestAddress main = main_world();
  if (rc->flags & kFldRcFlagHasWorld) {
    if (display) {
      // The lights move back first and the camera last, each leaving the display world before it
      // returns to the main one. The test on display mirrors the early return in enter_resource,
      // so nothing is removed that was never added.
      for (GuestAddress light : {s.ambient, s.directional}) {
        if (!light) continue;
        c.world_remove_light(display, light);
        if (main) c.world_add_light(main, light);
      }
      c.world_remove_camera(display, camera);
    }
    // Outside the display test, because enter_resource takes the camera out of the main world
    // whether or not there is a display slot.
    if (main) c.world_add_camera(main, camera);
  } else if (const GuestAddress secondary = kwln::word(kwln::kSecondaryLight); secondary && main) {
    c.world_add_light(main, secondary);
  }
}

void depth_states() {
  // Bit 0x2 is in both masks, so the order counts: the call that passes 1 comes second and decides
  // that bit. restore_lights later passes 0 for a mask that includes it.
  kwlnSetFlags(kFlagsCleared, 0);
  kwlnSetFlags(kFlagsSet, 1);
  kwln::set_render_state(kStateZTest, 1);
  kwln::set_render_state(kStateZWrite, 1);
}

void fog_states() {
  // A word other than 1 leaves the fog states as they are; it does not switch fog off.
  if (qz_guest_read32(kFldFogOnWord) != 1) return;
  // Each channel has a 32-bit word of its own, of which the low byte counts. The words run red,
  // green, blue, alpha and are packed with alpha on top: 10, 20, 30, 255 gives 0xFF0A141E.
  auto channel = [](uint32_t i) { return qz_guest_read32(kFldFogColour + 4 * i) & 0xFF; };
  kwln::set_render_state(kStateFog, 1);
  kwln::set_render_state(kStateFogColour, channel(3) << 24 | channel(0) << 16 | channel(1) << 8 | channel(2));
  kwln::set_render_state(kStateFogType, 1);  // linear
}

int32_t extra_count(const FldRc* rc) {
  // The stored count is clamped to 0..kFldRcExtraClumps, so a negative count means no clumps and a
  // large one can't carry the loops past the slots of clumps and clumpBuckets.
  return rc->clumpCount < 0 ? 0 : (rc->clumpCount < kFldRcExtraClumps ? rc->clumpCount : kFldRcExtraClumps);
}

enum class Pass { kOpaque, kTransparent };

void draw_pass(GuestAddress camera, GuestAddress a, Pass pass) {
  const FldRc* rc = fldrc_at(a);
  if (!rc) return;
  const FldRcDrawCalls& c = fldrc_draw_calls();
  const bool opaque = pass == Pass::kOpaque;
  const bool world = (rc->flags & kFldRcFlagHasWorld) != 0;
  const bool second = (rc->flags & kFldRcFlagDrawSecond) != 0;
  // The second slot wins when both bits are set, in the same order as FldRc_DisplaySlot. The two
  // must agree, or the world that gets the lights would not be the one that is meant to be drawn.
  const bool third = !second && (rc->flags & kFldRcFlagDrawThird) != 0;
  if (opaque) {
    gs(2, kAlphaBlend);
    gs(3, kTestDefault);
  }
  // From here each step has its undo below the camera update: the lights are changed, then moved
  // between worlds, and at the end moved back and then restored. A failed camera begin still runs
  // through both undo calls.
  const SavedLights lights = set_field_lights();
  // Worked out once and handed to both enter_resource and leave_resource, so they act on the same
  // world.
  const GuestAddress display = FldRc_DisplaySlot(a);
  enter_resource(rc, camera, display, lights);
  // Mend: after a failed begin nothing is drawn and no update is ended that never began.
  if (!c.camera_begin(camera)) {
    Q_Assert(kSource, opaque ? (world ? kFldRcOpaqueWorldLine : kFldRcOpaqueClumpLine)
                             : (world ? kFldRcTransWorldLine : kFldRcTransClumpLine));
  } else {
    // A clump resource sets the depth states in both passes, a world resource only in the opaque
    // one.
    if (opaque || !world) depth_states();
    if (opaque) fog_states();
    if (world) {
      // Mend: an empty display slot (bit 30 without a shadow world) is not rendered.
      if (opaque && display) c.world_render(display);
    } else if (second) {
      // For a clump resource the secondary slot holds the buckets made from the primary clump.
      // Without buckets the primary is rendered directly, and only in the opaque pass, so that it
      // is not drawn a second time in the transparent pass.
      if (rc->secondary) opaque ? c.buckets_opaque(rc->secondary, 1) : c.buckets_transparent(rc->secondary, 1);
      else if (opaque && rc->primary) c.render_visible(rc->primary);
    } else if (third) {
      if (rc->shadowCollision) c.render_visible(rc->shadowCollision);
    }
    // Extra clumps are drawn only when neither bit picks a slot of its own. They follow the world
    // of a world resource; for a clump resource without either bit they are all that is drawn.
    if (!second && !third) {
      for (int32_t i = 0; i < extra_count(rc); ++i) {
        const GuestAddress clump = rc->clumps[i], buckets = rc->clumpBuckets[i];
        if (buckets) opaque ? c.buckets_opaque(buckets, 1) : c.buckets_transparent(buckets, 1);
        else if (opaque && clump) c.render_visible(clump);
      }
    }
    // The update ends before leave_resource takes the camera out of the resource's world.
    c.camera_end(camera);
  }
  leave_resource(rc, camera, display, lights);
  restore_lights(lights);
}

// ---- Material user data ----

// A temporary guest copy of a key: the engine copies the name it is given.
GuestAddress add_array(GuestAddress material, const char* key, int32_t format, int32_t count) {
  // One more than the length, so that the copy includes the terminating zero.
  const size_t n = std::strlen(key) + 1;
  void* name = kwln::sg_malloc(static_cast<uint32_t>(n), 0);
  if (!name) return 0;
  std::memcpy(name, key, n);
  const int32_t slot = SgpMaterialAddUserDataArray(material, qz_h2g(name), format, count);
  kwln::sg_free(name);
  // Slot 0 is a valid index, so only a negative slot counts as failure. The caller gets the
  // array's address, or 0.
  return slot < 0 ? 0 : SgpMaterialGetUserDataArray(material, slot);
}

// The first array named key with this format and at least `count` elements, 0 when none.
GuestAddress find_array(GuestAddress material, const char* key, int32_t format, int32_t count) {
  const int32_t n = SgpMaterialGetUserDataArrayCount(material);
  for (int32_t i = 0; i < n; ++i) {
    const GuestAddress a = SgpMaterialGetUserDataArray(material, i);
    const GuestAddress name = a ? SgpUserDataArrayGetName(a) : 0;
    // An array with the right name but another format, too few elements or no storage is passed
    // over and the search goes on. A caller can therefore read `count` elements of the result
    // without checking again.
    if (!name || std::strcmp(static_cast<const char*>(qz_g2h(name)), key) != 0) continue;
    const SgUserDataArray* arr = qz_guest_ptr<SgUserDataArray>(a);
    if (arr->format == format && arr->count >= count && arr->elements) return a;
  }
  return 0;
}

uint32_t pack(const uint8_t* rgba) {
  // Alpha goes on top, then red, green and blue: {0x11, 0x22, 0x33, 0x44} gives 0x44112233. The
  // casts come before the shifts because a byte is promoted to signed int, where an alpha of 0x80
  // or more would not fit after a shift by 24.
  return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

// ---- Traversals ----

template <class F>
void for_materials(const SgpMaterialList& list, F f) {
  // The list holds 4-byte guest addresses, and empty slots are skipped, so f gets a non-zero
  // material each time.
  for (int32_t i = 0; i < list.count; ++i)
    if (const GuestAddress m = qz_guest_read32(list.materials + 4u * static_cast<uint32_t>(i))) f(m);
}

// A world's material list {materials, count, space} starts at its materials word.
const SgpMaterialList& world_materials(GuestAddress world) {
  return *qz_guest_ptr<SgpMaterialList>(world + offsetof(SgpWorld, materials));
}

template <class F>
void for_atomic_materials(GuestAddress atomic, F f) {
  // An atomic without geometry adds nothing. A material shared by several atomics is visited once
  // for each of them, so f must give the same result when it is repeated.
  const GuestAddress g = qz_guest_ptr<SgpAtomic>(atomic)->geometry;
  if (g) for_materials(qz_guest_ptr<SgpGeometry>(g)->matList, f);
}

// Calls f(model) for the model of every field-object scene resource (type 10).
template <class F>
void for_field_object_models(F f) {
  for (SceneRes* r = MT_Scene_GetResListHead(kResModelFld); r; r = scene_res_at(r->next))
    if (const GuestAddress model = res_word(r, scene_res::kFldObject)) f(model);
}

GuestAddress model_clump(GuestAddress model) { return qz_guest_ptr<MdlModel>(model)->clump; }

// Calls world(w) for the primary world of a world resource and clump(c) for every extra clump.
template <class W, class C>
void for_resource(const FldRc* rc, W world, C clump) {
  // The primary clump of a clump resource is not passed on, nor are the secondary and third slots
  // of either sort, so the scalings built on this leave them alone.
  if ((rc->flags & kFldRcFlagHasWorld) && rc->primary) world(rc->primary);
  for (int32_t i = 0; i < extra_count(rc); ++i)
    if (rc->clumps[i]) clump(rc->clumps[i]);
}

// ---- Rooms ----

constexpr SgV3d kUp{0.0f, 1.0f, 0.0f};

SgFrame* clump_frame(GuestAddress clump) { return clump ? at<SgFrame>(qz_guest_ptr<SgpClump>(clump)->frame) : nullptr; }

// Calls f(frame) for the frames that the room moves: the primary and third clumps of a clump
// resource, then every extra clump.
template <class F>
void for_room_frames(const FldRc* rc, F f) {
  // The primary slot of a world resource holds a world and not a clump, so it has no clump frame
  // to move. The secondary slot is left out because a clump resource keeps buckets there.
  if (!(rc->flags & kFldRcFlagHasWorld)) {
    if (SgFrame* p = clump_frame(rc->primary)) f(p);
    if (SgFrame* t = clump_frame(rc->shadowCollision)) f(t);
  }
  for (int32_t i = 0; i < extra_count(rc); ++i)
    if (SgFrame* e = clump_frame(rc->clumps[i])) f(e);
}

int32_t placement_count(const FldRc* rc) {
  // The same clamp as extra_count, here for the placements table.
  return rc->placementCount < 0 ? 0 : (rc->placementCount < kFldRcPlacements ? rc->placementCount : kFldRcPlacements);
}
bool is_model(const FldRcPlacement& e) { return e.kind == kFldRcPlaceModel || e.kind == kFldRcPlaceShared; }

}  // namespace

FldRcDrawCalls& fldrc_draw_calls() {
  // One table for the whole program, copied from the defaults on the first call. It is returned by
  // reference, so a replaced entry stays in force until it is written back.
  static FldRcDrawCalls calls = kDrawCalls;
  return calls;
}

// ---- Passes ----

GuestAddress FldRc_DisplaySlot(GuestAddress a) {
  const FldRc* rc = fldrc_at(a);
  if (!rc) return 0;
  if (rc->flags & kFldRcFlagDrawSecond) return rc->secondary;
  if (rc->flags & kFldRcFlagDrawThird) return rc->shadowCollision;
  return rc->primary;
}

void Q_Fldrc_DrawOpaque(GuestAddress camera, GuestAddress rc) { draw_pass(camera, rc, Pass::kOpaque); }
void Q_Fldrc_DrawTransparent(GuestAddress camera, GuestAddress rc) { draw_pass(camera, rc, Pass::kTransparent); }

// ---- Rooms ----

GuestAddress FldRc_CloneRoom(GuestAddress a, const float* position, int32_t quarterTurns) {
  const FldRc* src = fldrc_at(a);
  // A world can't go through clump_clone, so a resource that holds one is refused before anything
  // is allocated.
  if (!src || (src->flags & kFldRcFlagHasWorld)) return 0;
  // The record starts zeroed, so a slot that is not filled below reads as empty to the passes and
  // the moves.
  const GuestAddress n = guest(kwln::sg_calloc(1, sizeof(FldRc), kAllocHint));
  if (!n) return 0;
  const FldRcDrawCalls& c = fldrc_draw_calls();
  FldRc* room = fldrc_at(n);
  room->flags = src->flags | kFldRcFlagClonedRoom;
  room->first = src->first;
  room->second = src->second;
  if (src->primary) {
    room->primary = c.clump_clone(src->primary);
    // The buckets are built from the new clump and not copied, because the passes draw from the
    // buckets alone and the source's would draw the source room. If none are made, the opaque pass
    // falls back to the primary clump.
    if (room->primary) room->secondary = Q_Clump_CreateBuckets(room->primary);
  }
  if (src->shadowCollision) room->shadowCollision = c.clump_clone(src->shadowCollision);
  for (int32_t i = 0; i < extra_count(src); ++i) {
    // A clump that is missing or fails to clone leaves 0 at its own index, so the other slots
    // still line up with the source.
    const GuestAddress clone = src->clumps[i] ? c.clump_clone(src->clumps[i]) : 0;
    room->clumps[i] = clone;
    room->clumpBuckets[i] = clone ? Q_Clump_CreateBuckets(clone) : 0;
  }
  room->clumpCount = extra_count(src);
  room->placementCount = placement_count(src);
  for (int32_t i = 0; i < room->placementCount; ++i) {
    FldRcPlacement& e = room->placements[i];
    // The whole record is copied first, then the addresses that the room must not take over are
    // replaced. e.frame stays the source's frame; FldRc_Translate starts from it to place the
    // effect.
    e = src->placements[i];
    if (is_model(e) && e.model) e.model = c.model_clone(e.model);
    if (e.kind == kFldRcPlaceEffect && e.effectTree)
      e.effectTree = guest(fld_effect_calls().share(qz_g2h(e.effectTree)));
    e.effectFile = 0;  // the source keeps its file
  }
  std::memcpy(room->surfaceA, src->surfaceA, sizeof room->surfaceA);
  // Only the low 16 bits count: 3 gives 270 degrees, and -1 becomes 65535, whose 5898150 degrees
  // are the same angle as 270.
  const float degrees = static_cast<float>(static_cast<uint32_t>(quarterTurns) & 0xFFFF) * 90.0f;
  // Turning comes first, because the rotation is about the origin: a room that had already been
  // moved would swing around it. The move gets the angle too, for the effects, whose positions are
  // not turned here.
  FldRc_RotateY(n, degrees);
  FldRc_Translate(n, position, degrees);
  return n;
}

void FldRc_RotateY(GuestAddress a, float degrees) {
  const FldRc* rc = fldrc_at(a);
  if (!rc) return;
  // PostConcat applies the turn after the frame's own matrix, so the position turns around the
  // origin together with the orientation.
  for_room_frames(rc, [degrees](SgFrame* f) { qzsg_SgFrameRotate(f, &kUp, degrees, CombinePostConcat); });
  for (int32_t i = 0; i < placement_count(rc); ++i) {
    const FldRcPlacement& e = rc->placements[i];
    if (is_model(e) && e.model) qzsg_SgMatrixRotate(mdlGetMatrix(qz_g2h(e.model)), &kUp, degrees, CombinePostConcat);
    // An effect gets only its angle here. Its position is turned in FldRc_Translate, which takes
    // the degrees for that reason.
    if (e.kind == kFldRcPlaceEffect && e.effectTree)
      fld_effect_calls().set_euler(qz_g2h(e.effectTree), 0.0f, degrees, 0.0f);
  }
}

void FldRc_Translate(GuestAddress a, const float* offset, float degrees) {
  const FldRc* rc = fldrc_at(a);
  if (!rc) return;
  const SgV3d by{offset[0], offset[1], offset[2]};
  auto plus = [&by](const SgV3d& p) {
    return SgV3d{qzpc_ee_add(p.x, by.x), qzpc_ee_add(p.y, by.y), qzpc_ee_add(p.z, by.z)};
  };
  MatrixTolerances tolerances{};
  qzsg_SgEngineGetMatrixTolerances(&tolerances);
  for_room_frames(rc, [&](SgFrame* f) {
    // The world position is the starting point and the sum goes into the modelling matrix; the two
    // spaces agree for a frame without a parent. Only the position changes, so the rotation made
    // before is kept.
    f->modelling.pos = plus(qzsg_SgFrameGetLTM(f)->pos);
    // The position was written straight into the matrix, so the matrix flags have to be worked out
    // again and the frame told of the change by hand.
    qzsg_SgMatrixOptimize(&f->modelling, &tolerances);
    qzsg_SgFrameUpdateObjects(f);
  });
  SgMatrix turn{};
  qzsg_SgMatrixRotate(&turn, &kUp, degrees, CombineReplace);
  for (int32_t i = 0; i < placement_count(rc); ++i) {
    const FldRcPlacement& e = rc->placements[i];
    // FldRc_RotateY has already turned the model's matrix, position included, so only the offset
    // is added.
    if (is_model(e) && e.model) qzsg_SgMatrixTranslate(mdlGetMatrix(qz_g2h(e.model)), &by, CombinePostConcat);
    if (e.kind == kFldRcPlaceEffect && e.effectTree && e.frame) {
      SgV3d turned{};
      // The start is the placement's frame and not the effect's present position. For example, a
      // frame at (10, 0, 5) turned by 180 degrees gives (-10, 0, -5), and an offset of (100, 0,
      // 200) puts the effect at (90, 0, 195).
      qzsg_SgV3dTransformPoint(&turned, &qzsg_SgFrameGetLTM(qz_g2h(e.frame))->pos, &turn);
      const SgV3d p = plus(turned);
      const float xyz[3] = {p.x, p.y, p.z};
      fld_effect_calls().set_position(qz_g2h(e.effectTree), xyz);
    }
  }
}

// ---- Surface properties ----

void FldRc_ScaleMaterialSurfaceProps(GuestAddress material, const float* scale) {
  SgSurfaceProperties& s = qz_guest_ptr<SgpMaterial>(material)->surface;
  // The first call stores the unscaled values and later calls find them, so factors don't build
  // up: 0.8 scaled by 0.5 twice stays at 0.4 and does not fall to 0.2.
  GuestAddress a = find_array(material, kPropKey, kRealFormat, 3);
  if (!a) {
    a = add_array(material, kPropKey, kRealFormat, 3);
    if (!a) return;  // no room for the backup: the material keeps its values
    qzsg_func_003bd0f0(a, 0, s.ambient);
    qzsg_func_003bd0f0(a, 1, s.specular);
    qzsg_func_003bd0f0(a, 2, s.diffuse);
  }
  auto scaled = [&](int32_t i) {
    // Index i picks both the stored value and the factor, so the order ambient, specular, diffuse
    // has to be the same in the stores above, the lines below and the caller's three floats.
    // Results are capped at 1.0, as 0.8 x 1.5 is, but have no lower limit.
    const float v = qzsg_func_003bd090(a, i) * scale[i];
    return v < 1.0f ? v : 1.0f;
  };
  s.ambient = scaled(0);
  s.specular = scaled(1);
  s.diffuse = scaled(2);
}

void FldRc_ScaleAtomicSurfaceProps(GuestAddress atomic, const float* scale) {
  for_atomic_materials(atomic, [scale](GuestAddress m) { FldRc_ScaleMaterialSurfaceProps(m, scale); });
}
void FldRc_ScaleClumpSurfaceProps(GuestAddress clump, const float* scale) {
  q_clump_for_atomics(clump, [scale](GuestAddress atomic) { FldRc_ScaleAtomicSurfaceProps(atomic, scale); });
}
void FldRc_ScaleWorldSurfaceProps(GuestAddress world, const float* scale) {
  for_materials(world_materials(world),
                [scale](GuestAddress m) { FldRc_ScaleMaterialSurfaceProps(m, scale); });
}

void FldRc_ScaleSurfaceProps(GuestAddress a, const float* scale) {
  const FldRc* rc = fldrc_at(a);
  if (!rc) return;
  for_resource(
      rc, [scale](GuestAddress w) { FldRc_ScaleWorldSurfaceProps(w, scale); },
      [scale](GuestAddress c) { FldRc_ScaleClumpSurfaceProps(c, scale); });
  // The models come from the scene's list and not from this resource. Calling this for two
  // resources scales the same models twice, each time from their stored values, so the last
  // factors win.
  for_field_object_models([scale](GuestAddress model) { FldRc_ScaleClumpSurfaceProps(model_clump(model), scale); });
}

// ---- Material colours ----

void Q_Fldrc_EnsureMaterialColorBackup(GuestAddress material) {
  // With the key already there nothing is stored, so a colour that has since been scaled can't
  // replace the unscaled one.
  if (!material || Q_Clump_MatUsrDataHasData(material, kColourKey)) return;
  const GuestAddress a = add_array(material, kColourKey, kIntFormat, 1);
  if (a) SgpUserDataArraySetInt(a, 0, static_cast<int32_t>(pack(qz_guest_ptr<SgpMaterial>(material)->colour)));
}

void Q_Fldrc_SetMaterialColorUserData(GuestAddress material, const uint8_t* rgba) {
  if (!material) return;
  // Only the stored colour changes; the material shows it once it is next scaled. A material
  // without a stored colour is left as it is, since no array is added here.
  if (const GuestAddress a = find_array(material, kColourKey, kIntFormat, 1))
    SgpUserDataArraySetInt(a, 0, static_cast<int32_t>(pack(rgba)));
}

void FldRc_ScaleMaterialColor(GuestAddress material, const float* scale) {
  // The unscaled colour must be stored before the scaling, which starts from it and then changes
  // the material.
  Q_Fldrc_EnsureMaterialColorBackup(material);
  Q_Clump_ScaleMaterialColorFromBackup(material, scale);
}
void FldRc_ScaleAtomicMaterialColors(GuestAddress atomic, const float* scale) {
  for_atomic_materials(atomic, [scale](GuestAddress m) { FldRc_ScaleMaterialColor(m, scale); });
}
void FldRc_ScaleClumpMaterialColors(GuestAddress clump, const float* scale) {
  q_clump_for_atomics(clump, [scale](GuestAddress atomic) { FldRc_ScaleAtomicMaterialColors(atomic, scale); });
}
void FldRc_ScaleWorldMaterialColors(GuestAddress world, const float* scale) {
  for_materials(world_materials(world), [scale](GuestAddress m) { FldRc_ScaleMaterialColor(m, scale); });
}

void FldRc_ScaleMaterialColors(GuestAddress a, const float* scale) {
  const FldRc* rc = fldrc_at(a);
  if (!rc) return;
  for_resource(
      rc, [scale](GuestAddress w) { FldRc_ScaleWorldMaterialColors(w, scale); },
      [scale](GuestAddress c) { FldRc_ScaleClumpMaterialColors(c, scale); });
  uint8_t rgba[4];
  // Here the factors themselves become a colour, with 0.5 added for rounding: a factor of 0.5
  // gives 127.5 + 0.5 = 128. All four floats of scale are read. Models take this one colour
  // through mdlSetColor and are not scaled material by material.
  for (int i = 0; i < 4; ++i) rgba[i] = static_cast<uint8_t>(qzpc_ee_ftoi(qzpc_ee_add(scale[i] * 255.0f, 0.5f)));
  for_field_object_models([&rgba](GuestAddress model) { mdlSetColor(qz_g2h(model), rgba); });
}
