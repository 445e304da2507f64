// The town map's models: "w_lmap_model proc" keeps the twelve models of the archive (a highlight
// per place and a marker per place) and draws the marker standing at the current place with the
// highlight of the place under the cursor; "lmap_model_move" plays the marker's travel animation
// from one place to another. Both draw in the main camera's update under the town map's light.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_pad.h"
#include "Pennick/w_misc_lmap.h"
#include "Scene/resrc_mng.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_frame.h"
#include "sg/sg_light.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kLightResType = 4;
constexpr uint16_t kCircle = 0x20;
constexpr float kFastSpeed = 2.0f, kNormalSpeed = 1.0f;
constexpr int32_t kHighlightFirstEntry = 0, kMarkerFirstEntry = 6;

uint8_t sLmapModelIdx = 0;

const LmapCalls& c() { return lmap_calls(); }

GuestAddress* highlights() { return qz_guest_ptr<GuestAddress>(kLmapHighlightModels); }
GuestAddress* markers() { return qz_guest_ptr<GuestAddress>(kLmapMarkerModels); }
// Mend: a place above 5 has no model (the console read past the six-word arrays).
GuestAddress model_of(const GuestAddress* models, uint8_t place) { return place < kLmapPlaces ? models[place] : 0; }

void draw(GuestAddress model) {
  if (model) c().model_draw(qz_g2h(model));  // Mend: a model that could not be made is skipped.
}
void stand(GuestAddress model, int32_t loop) {
  if (model) c().anim_set(qz_g2h(model), 0, 0, 0, loop);
}

SgpLight* light(void* l) { return static_cast<SgpLight*>(l); }
SgFrame* frame_of(SgpLight* l) { return l && l->frame ? qz_guest_ptr<SgFrame>(l->frame) : nullptr; }

// Runs the state step between the camera's begin and end update, under the town map's light: the
// secondary light out of the world, the field's ambient colour and the scene light set's first
// light on the directional light; everything is put back afterwards.
template <class Step>
void lit_draw(Step step) {
  SgpLight* ambient = light(kwlnGetAmbientLight());
  SgpLight* directional = light(kwlnGetDirectionalLight());
  SgpLight* secondary = light(kwlnGetSecondaryLight());
  auto* world = static_cast<SgpWorld*>(kwlnGetWorld(static_cast<int>(kwln::word(kwln::kCurrentWorldIndex))));
  float savedAmbient[4] = {}, savedDirectional[4] = {};
  SgMatrix savedMatrix{};
  SgFrame* dirFrame = frame_of(directional);
  if (ambient) std::memcpy(savedAmbient, ambient->colour, sizeof savedAmbient);
  if (directional) std::memcpy(savedDirectional, directional->colour, sizeof savedDirectional);
  if (dirFrame) savedMatrix = dirFrame->modelling;

  // Mend: a missing light or world is left out rather than written through.
  if (world && secondary) c().world_remove_light(world, secondary);
  if (ambient) c().light_colour(ambient, c().field_ambient());
  // Choice: the light resource's colour and matrix are its light set's first light. Mend: without
  // a light resource the directional light keeps its own.
  if (SceneRes* res = c().res_list_head(kLightResType)) {
    const auto* set = qz_guest_ptr<SceneLightSet>(qz_h2g(res) + kSceneLightSetOffset);
    if (directional) c().light_colour(directional, set->first);
    if (dirFrame) c().frame_transform(dirFrame, &set->firstMatrix, 0);
  }

  void* camera = kwlnGetMainCamera();
  if (camera && c().camera_begin(camera)) {
    step();
    c().camera_end(camera);
  }

  if (world && secondary) c().world_add_light(world, secondary);
  if (ambient) c().light_colour(ambient, savedAmbient);
  if (directional) c().light_colour(directional, savedDirectional);
  if (dirFrame) c().frame_transform(dirFrame, &savedMatrix, 0);
}

LmapModelWork* model_work(KwlnTask* t) { return t ? static_cast<LmapModelWork*>(kwlnTaskGetWorkData(t)) : nullptr; }
LmapMoveWork* move_work(KwlnTask* t) { return t ? static_cast<LmapMoveWork*>(kwlnTaskGetWorkData(t)) : nullptr; }

void create_models() {
  const GuestAddress proc = *W_Misc_GetLmapProcTaskSlot();
  const GuestAddress* req = proc ? W_Misc_GetLmapProcDataRequest(qz_guest_ptr<KwlnTask>(proc)) : nullptr;
  auto* request = req && *req ? qz_guest_ptr<HCdvdRequest>(*req) : nullptr;
  for (const auto& [models, first] : {std::pair{highlights(), kHighlightFirstEntry}, std::pair{markers(), kMarkerFirstEntry}}) {
    for (int32_t i = 0; i < kLmapPlaces; ++i) {
      uint32_t size = 0;
      // Mend: with no archive (or member) there is no model to make; the slot stays empty.
      void* data = request ? c().archive_member(request, first + i, &size) : nullptr;
      models[i] = data ? c().model_create(0, 0, qz_h2g(data), size, 0) : 0;
    }
  }
}

// 1 once every model reports ready, markers first.
bool models_ready() {
  for (const GuestAddress* models : {markers(), highlights()})
    for (int32_t i = 0; i < kLmapPlaces; ++i)
      if (models[i] && !c().model_ready(models[i])) return false;
  return true;
}

void model_step(LmapModelWork* w) {
  switch (w->state) {
    case 0:
      create_models();
      w->state = 1;
      [[fallthrough]];
    case 1:
      if (!models_ready()) break;
      stand(model_of(markers(), w->currentPlace), 1);
      w->state = 2;
      [[fallthrough]];
    case 2:
      draw(model_of(markers(), w->currentPlace));
      draw(model_of(highlights(), w->hoveredPlace));
      break;
    case 3:
      draw(model_of(highlights(), w->hoveredPlace));
      break;
    default:
      break;
  }
}

void arrive(LmapMoveWork* w) {
  sLmapModelIdx = w->destination;
  stand(model_of(markers(), sLmapModelIdx), 0);
  w->state = 2;
}

void move_step(LmapMoveWork* w) {
  const GuestAddress m = model_of(markers(), sLmapModelIdx);
  switch (w->state) {
    case 0: {
      const int32_t a = W_Misc_GetLmapModelTransitionAnim(sLmapModelIdx, w->destination);
      if (m) c().anim_set(qz_g2h(m), 0, a, 0, 0);
      w->state = 1;
      if (a == 0) arrive(w);
      break;
    }
    case 1: {
      draw(m);
      if (!m) {
        arrive(w);  // Mend: a marker that does not exist cannot report its end; it arrives.
        break;
      }
      const uint16_t held = qz_guest_ptr<HPadRecord>(kwln::kPads)->held;
      c().anim_speed(qz_g2h(m), 0, (held & kCircle) ? kFastSpeed : kNormalSpeed);
      if (*qz_guest_ptr<uint8_t>(m + kMdlAnimSlotEnded) == 1) arrive(w);
      break;
    }
    case 2:
      draw(m);
      if (LmapScrCmdState* s = lmap_cmd_state()) s->moveDone = 1;
      break;
    default:
      break;
  }
}

}  // namespace

uint8_t lmap_model_index() { return sLmapModelIdx; }

int32_t W_Misc_GetLmapModelTransitionAnim(int32_t from, int32_t to) {
  if (from > 5 || to > 5 || from == to) return 0;
  return to < from ? to + 1 : to;
}

KwlnTask* W_Misc_CreateLmapModelProcTask(KwlnTask* parent, uint8_t currentPlace) {
  KwlnTask* t = nullptr;
  auto* w = static_cast<LmapModelWork*>(lmap_create_task(&t, parent, kLmapModelTaskName, kLmapModelPriority, false,
                                                         W_Misc_UpdateLmapModelProcTask,
                                                         W_Misc_DestroyLmapModelProcTask, sizeof(LmapModelWork)));
  if (!w) return nullptr;
  w->state = 0;
  w->currentPlace = currentPlace;
  w->destination = 0;
  return t;
}

GuestAddress W_Misc_UpdateLmapModelProcTask(KwlnTask* task) {
  if (LmapModelWork* w = model_work(task)) lit_draw([w] { model_step(w); });
  return 0;
}
QZ_HOSTFN(W_Misc_UpdateLmapModelProcTask, "ip");

void W_Misc_DestroyLmapModelProcTask(KwlnTask* task) {
  for (GuestAddress* models : {highlights(), markers()})
    for (int32_t i = 0; i < kLmapPlaces; ++i)
      if (models[i]) {
        c().model_destroy(qz_g2h(models[i]));
        models[i] = 0;  // Mend: no stale model is left for the next visit to destroy again.
      }
  if (LmapModelWork* w = model_work(task)) sg_free(w);
}
QZ_HOSTFN(W_Misc_DestroyLmapModelProcTask, "vp");

void FUN_00426040(KwlnTask* task, uint8_t place) {
  if (LmapModelWork* w = model_work(task)) w->hoveredPlace = place;
}
void FUN_00426050(KwlnTask* task) {
  if (LmapModelWork* w = model_work(task)) w->state = 3;
}
int32_t FUN_00426070(KwlnTask* task) {
  const LmapModelWork* w = model_work(task);
  return !w || w->state != 2 ? 1 : 0;
}
void FUN_00425d30(KwlnTask* task, uint8_t from, uint8_t to) {
  if (LmapModelWork* w = model_work(task)) {
    w->currentPlace = from;
    w->destination = to;
  }
  sLmapModelIdx = from;
}
void FUN_00425d10(KwlnTask* task, uint8_t place) {
  if (LmapModelWork* w = model_work(task)) {
    w->currentPlace = place;
    w->state = 1;
  }
}

KwlnTask* W_Misc_CreateLmapModelMoveTask(KwlnTask* parent, uint8_t destination) {
  *W_Misc_GetLmapMoveTaskSlot() = 0;
  KwlnTask* t = nullptr;
  auto* w = static_cast<LmapMoveWork*>(lmap_create_task(&t, parent, kLmapMoveTaskName, kLmapModelPriority, false,
                                                        W_Misc_UpdateLmapModelMoveTask,
                                                        W_Misc_DestroyLmapModelMoveTask, sizeof(LmapMoveWork)));
  if (!w) return nullptr;
  w->state = 0;
  w->destination = destination;
  *W_Misc_GetLmapMoveTaskSlot() = qz_h2g(t);
  if (LmapScrCmdState* s = lmap_cmd_state()) s->moveDone = 0;
  return t;
}

GuestAddress W_Misc_UpdateLmapModelMoveTask(KwlnTask* task) {
  if (LmapMoveWork* w = move_work(task)) lit_draw([w] { move_step(w); });
  return 0;
}
QZ_HOSTFN(W_Misc_UpdateLmapModelMoveTask, "ip");

void W_Misc_DestroyLmapModelMoveTask(KwlnTask* task) {
  if (LmapMoveWork* w = move_work(task)) sg_free(w);
}
QZ_HOSTFN(W_Misc_DestroyLmapModelMoveTask, "vp");
