// The working parts of the arcana card effect: its two textures' arrival, freezing the scene's
// models while the card shows, the draw task of the dimmed screen and the card (turning, glowing,
// rotated or broken in two), its effects in front of the camera or at a model, and the centred
// arcana lines in window B.
#include <cstdio>
#include <cstring>

#include "Event/evt_card_effect.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "Kernel/Kwln/kwln_task.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "platform/runtime/trap.h"

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr float kDegToRad = 0.017453292f;  // pi / 180 (our choice of form: degrees times this constant)
// The wide-screen width narrows the card to about three quarters (95 of 127), while height and top
// edge stay the same in both modes.
constexpr float kCardWidth = 127.0f, kCardWidthWide = 95.0f, kCardHeight = 164.0f, kCardTop = 96.0f;
// The centre height follows from the card's box: top 96 plus half of 164 gives 178. A change to
// kCardTop or kCardHeight has to be carried over here by hand.
constexpr float kCentreX = 320.0f, kCardCentreY = 178.0f;
// The lower v of 0.640625 is 164/256, so on a texture 256 rows high the card covers exactly its
// own 164 rows.
constexpr float kUvTop[2] = {0.0f, 0.0f}, kUvBottom[2] = {1.0f, 0.640625f};
constexpr int32_t kPulseCycleEnd = 56;
constexpr float kPulseStep = 1.6363636f;  // degrees of phase per pulse frame: 0 to 90 over 55 frames
constexpr uint16_t kModelHelper = 2;
constexpr float kModelRaise = 175.0f;

const EvtCardEffectCalls& calls() { return evtCardEffectCalls(); }

float sin_deg(float degrees) { return func_0052e878(degrees * kDegToRad); }
float cos_deg(float degrees) { return func_0052e6d8(degrees * kDegToRad); }

CardEffectWork* work_of(const KwlnTask* task) {
  return task ? static_cast<CardEffectWork*>(kwlnTaskGetWorkData(task)) : nullptr;
}
GuestAddress guest(const void* p) { return p ? qz_h2g(p) : 0; }

// The alpha is narrowed to one byte, so cardAlpha has to stay within 0 to 255 to come through
// unchanged.
void card_colour(const CardEffectWork* w, uint8_t* rgba) {
  rgba[0] = w->colour[0], rgba[1] = w->colour[1], rgba[2] = w->colour[2];
  rgba[3] = static_cast<uint8_t>(w->cardAlpha);
}

// The resources of the scene's character-model list, then of its npc-model list.
template <class F>
void each_model(F f) {
  // The link to the next resource is read only after the callback returns, so a callback must not
  // destroy the resource it is given.
  for (uint32_t type : {uint32_t(kResModelChar), uint32_t(kResModelNpc)})
    for (SceneRes* r = MT_Scene_GetResListHead(type); r; r = scene_res_at(r->next)) f(r);
}

// The placement is written before the effect is made active, so it does not become active at a
// position left from its creation.
void place_at(uint32_t id, const float* position, const float* rotation) {
  calls().set_placement(id, position, rotation);
  calls().set_active_id(id, 1);
}

}  // namespace

// Meant to be polled: each call takes whatever decodes have finished and answers 1 once each
// counted texture has an address. With a textureCount of 0 the answer is 1 at once.
int32_t evtMessageCardTexturesReady(CardEffectWork* work) {
  bool ready = true;
  for (int32_t i = 0; i < work->textureCount && i < 2; ++i) {
    if (work->textures[i]) continue;
    // Mend: a decode the worker refused (no request) is not polled; the texture never comes.
    if (work->pendingDecodes[i]) {
      int32_t status = 0;
      const GuestAddress texture = calls().take_decode(work->pendingDecodes[i], &status);
      // Only status 1 delivers a texture. With any other status the request stays in
      // pendingDecodes and is asked again on the next call.
      if (status == 1) {
        work->textures[i] = texture;
        work->pendingDecodes[i] = 0;
      }
    }
    if (!work->textures[i]) ready = false;
  }
  return ready ? 1 : 0;
}
QZ_HOSTFN(evtMessageCardTexturesReady, "ip");

// Walks the models twice, once to size the array and once to fill it, so the lists must not change
// in between. It has to run before evtMessageFreezeSceneModels, which overwrites both the speeds
// and the enabled states recorded here. A second call would replace the stored array address
// without freeing the first array.
void evtMessageSaveSceneModelStates(CardEffectWork* work) {
  int32_t count = 0;
  each_model([&](SceneRes*) { ++count; });
  // With no models the work's savedModels and savedModelCount are left as they were.
  if (count == 0) return;
  auto* saved = static_cast<CardSavedModel*>(sg_calloc(uint32_t(count), sizeof(CardSavedModel), kAllocHint));
  if (!saved) return;  // Mend: no array, nothing saved (the restore then has nothing to do)
  int32_t i = 0;
  each_model([&](SceneRes* r) {
    const GuestAddress model = res_word(r, scene_res::kModelCharNpc);
    saved[i].speed = calls().model_speed(model);
    saved[i].model = model;
    saved[i].enabled = static_cast<uint32_t>(calls().is_enabled(r));
    saved[i].resource = guest(r);
    ++i;
  });
  // The address and the count are stored together only after the array is filled, so a count in
  // the work belongs to a complete array.
  work->savedModels = guest(saved);
  work->savedModelCount = count;
}
QZ_HOSTFN(evtMessageSaveSceneModelStates, "vp");

// Sets the animation speed to 0 and the enabled state to 1. The enabled state is written even for
// a resource without a model, and nothing is remembered here, so undoing this depends on the
// states saved earlier.
void evtMessageFreezeSceneModels() {
  each_model([](SceneRes* r) {
    // Mend: a model resource without a model has no animation to stop.
    if (void* model = res_object(r, scene_res::kModelCharNpc)) calls().set_speed(model, 0, 0.0f);
    calls().set_enabled_id(r->resID, 1);
  });
}
QZ_HOSTFN(evtMessageFreezeSceneModels, "v");

// Draws in a fixed order: the dimming rectangle over the whole 640 by 448 screen, then the card,
// then the pulse glow. It returns 0 on every path, so the task does not end itself from here.
GuestAddress evtMessageUpdateCardEffDrawProcTask(KwlnTask* task) {
  CardEffectWork* w = work_of(task);
  if (!w || !w->drawEnabled) return 0;
  const EvtCardEffectCalls& c = calls();
  static constexpr float kScreenPos[2] = {0.0f, 0.0f}, kScreenSize[2] = {640.0f, 448.0f};
  const uint8_t black[4] = {0, 0, 0, static_cast<uint8_t>(w->dim)};
  c.rect(100.0f, kScreenPos, kScreenSize, black);
  uint8_t colour[4];
  card_colour(w, colour);
  // A breaking card replaces the turning one completely. The early return also holds the pulse
  // counter still while breakProgress is not 0.
  if (w->breakProgress != 0) {
    FUN_0039fbd0(w);
    return 0;
  }
  const float full = c.widescreen() ? kCardWidthWide : kCardWidth;
  const bool back = w->turn < 90.0f;
  // The turn is shown by squeezing the width, with the texture changing at 90 degrees where the
  // width is 0. At full width 127, turn 0 gives 127, turn 60 gives 63.5, turn 90 gives 0 and turn
  // 180 gives 127 again, now with texture 1.
  const float width = back ? full * cos_deg(w->turn) : full * sin_deg(qzpc_ee_sub(w->turn, 90.0f));
  // The left edge moves with the width so that the card stays centred: at turn 60 it is 320 -
  // 31.75 = 288.25.
  const float pos[2] = {qzpc_ee_sub(kCentreX, width * 0.5f), kCardTop};
  const float size[2] = {width, kCardHeight};
  c.textured_rect(pos, size, kUvTop, kUvBottom, back ? w->textures[0] : w->textures[1], colour, 5.0f, w->rotation, 0);
  // A pulseFrame of 0 means no pulse. While running it counts up to 55, and at 56 it goes back to
  // 1, or to 0 if pulseStop is set. A stop request therefore lets the current cycle finish instead
  // of cutting the glow off.
  if (w->pulseFrame >= 1) {
    if (++w->pulseFrame >= kPulseCycleEnd) w->pulseFrame = w->pulseStop ? 0 : 1;
    if (w->pulseFrame != 0) evtMessageDrawCardFlip(w, &w->pulsePhase, w->pulseFrame, w->textures[1]);
  }
  return 0;
}
QZ_HOSTFN(evtMessageUpdateCardEffDrawProcTask, "ip");

// Draws one frame of the glow, a copy of the card face that grows and fades as the phase goes from
// 0 to 90 degrees. It draws with the phase left by the previous call and stores the new phase
// afterwards, so each frame shows the phase of the frame before it.
void evtMessageDrawCardFlip(CardEffectWork* work, float* pulsePhase, int32_t pulseFrame, GuestAddress face) {
  const EvtCardEffectCalls& c = calls();
  const float s = sin_deg(*pulsePhase);
  // The scale goes from 1 to 1.25. At phase 30 the sine is 0.5, so the scale is 1.125, the height
  // 184.5 and the top edge 178 - 92.25 = 85.75.
  const float k = qzpc_ee_add(1.0f, s * 0.25f);
  // The wide-screen narrowing is done through the angle: at turn 180 the sine of 180 - 48 = 132
  // degrees is about 0.743, and 127 times that is about 94.4, close to the wide card's 95.
  const float turnedFrom = c.widescreen() ? 48.0f : 90.0f;
  const float width = kCardWidth * k * sin_deg(qzpc_ee_sub(work->turn, turnedFrom));
  const float height = kCardHeight * k;
  const float pos[2] = {qzpc_ee_sub(kCentreX, width * 0.5f), qzpc_ee_sub(kCardCentreY, height * 0.5f)};
  const float size[2] = {width, height};
  // Departure: the glow's colour word has no known place in the executable's data; white.
  qzpc_unknown_place("the arcana card's glow colour", "white (255, 255, 255)");
  uint8_t colour[4];
  std::memcpy(colour, kCardGlowColour, 4);
  // The alpha falls as the copy grows: 128 at phase 0, 64 at phase 30 and 0 at phase 90.
  colour[3] = static_cast<uint8_t>(qzpc_ee_ftoi(qzpc_ee_sub(1.0f, s) * 128.0f));
  c.textured_rect(pos, size, kUvTop, kUvBottom, face, colour, 4.0f, work->rotation, 0);
  *pulsePhase = static_cast<float>(pulseFrame) * kPulseStep;
}
QZ_HOSTFN(evtMessageDrawCardFlip, "vppii");

// Draws the broken card as two quads cut from texture 1. The turn, the rotation and the
// wide-screen width are not applied here, so the pieces keep the upright 127 by 164 shape.
void FUN_0039fbd0(CardEffectWork* work) {
  // The cut runs from the left edge 147 px below the card's top to the right edge 17 px below.
  const float len = func_0052c398(qzpc_ee_add(127.0f * 127.0f, 130.0f * 130.0f));
  // The unit direction of the cut, about (0.699, -0.715), pointing up and to the right. Because
  // the offset is parallel to the cut, the halves slide along each other rather than opening a
  // gap.
  const float d[2] = {qzpc_ee_div(127.0f, len), qzpc_ee_div(-130.0f, len)};
  // breakProgress is an angle in degrees, which makes the slide start slowly: 0 gives no offset,
  // 60 gives 25 pixels for each half and 90 gives 50.
  const float apart = 50.0f * qzpc_ee_sub(1.0f, cos_deg(static_cast<float>(work->breakProgress)));
  const float off[2] = {d[0] * apart, d[1] * apart};
  uint8_t colour[4];
  card_colour(work, colour);
  // Corners run top left, top right, bottom left, bottom right. The cut's ends lie at 96 + 147 =
  // 243 and 96 + 17 = 113, with v values 147/256 and 17/256. Both quads repeat these points, so
  // they join at offset 0; change them in both.
  const float upper[4][2] = {{256.5f, 96.0f}, {383.5f, 96.0f}, {256.5f, 243.0f}, {383.5f, 113.0f}};
  const float upperUv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.57421875f}, {1.0f, 0.06640625f}};
  const float lower[4][2] = {{256.5f, 243.0f}, {383.5f, 113.0f}, {256.5f, 260.0f}, {383.5f, 260.0f}};
  const float lowerUv[4][2] = {{0.0f, 0.57421875f}, {1.0f, 0.06640625f}, {0.0f, 0.63671875f}, {1.0f, 0.63671875f}};
  float a[4][2], b[4][2];
  for (int i = 0; i < 4; ++i) {
    // The upper piece moves up and right while the lower one moves down and left by the same
    // amount.
    a[i][0] = qzpc_ee_add(upper[i][0], off[0]), a[i][1] = qzpc_ee_add(upper[i][1], off[1]);
    b[i][0] = qzpc_ee_sub(lower[i][0], off[0]), b[i][1] = qzpc_ee_sub(lower[i][1], off[1]);
  }
  calls().textured_quad(a, upperUv, work->textures[1], colour, 10.0f);
  calls().textured_quad(b, lowerUv, work->textures[1], colour, 9.0f);
}
QZ_HOSTFN(FUN_0039fbd0, "vp");

// Creates the effect of one slot and stands it 800 units ahead of the camera, turned like the
// camera. A slot out of range or without a file does nothing.
void FUN_003a05b0(CardEffectWork* work, int32_t slot) {
  if (slot < 0 || slot >= kCardEffectSlots || !work->effectFiles[slot]) return;
  const EvtCardEffectCalls& c = calls();
  const uint32_t id = c.create_effect(kCardEffectResBase + uint32_t(slot), qz_g2h(work->effectFiles[slot]), 1);
  work->effectRes[slot] = static_cast<uint16_t>(id);
  if (const SgMatrix* m = c.camera_matrix()) {
    SgV3d at;
    // Normalising the view direction makes 800 a true distance whatever the length of the matrix
    // axis.
    qzsg_SgV3dNormalize(&at, &m->at);
    // The effect is lowered along the camera's up axis, less for slot 3. With the camera at the
    // origin, looking along +z with +y up, slot 3 stands at (0, -85, 800) and the other slots at
    // (0, -240, 800).
    const float below = slot == 3 ? 85.0f : 240.0f;
    const float p[3] = {qzpc_ee_sub(qzpc_ee_add(m->pos.x, at.x * 800.0f), m->up.x * below),
                        qzpc_ee_sub(qzpc_ee_add(m->pos.y, at.y * 800.0f), m->up.y * below),
                        qzpc_ee_sub(qzpc_ee_add(m->pos.z, at.z * 800.0f), m->up.z * below)};
    float rotation[3], unused[3];
    c.to_placement(m, rotation, unused);
    c.set_placement(id, p, rotation);
    char line[160];
    std::snprintf(line, sizeof line, "cp =%f %f %f  sp= %f %f %f d =%f %f %f\n", m->pos.x, m->pos.y, m->pos.z, p[0],
                  p[1], p[2], qzpc_ee_sub(p[0], m->pos.x), qzpc_ee_sub(p[1], m->pos.y), qzpc_ee_sub(p[2], m->pos.z));
    qzpf_printf("%s", 0, line);
  }  // Mend: without a main camera (or its frame) the effect stays where it was created
  // Slot 6 keeps its colour but gets alpha 0 before it is activated, so it does not show until its
  // alpha is raised.
  if (slot == 6) {
    SceneRes* r = MT_Scene_GetRes(id);
    if (void* tree = r ? res_object(r, scene_res::kEffectTree) : nullptr) {
      uint8_t rgba[4];
      c.get_colour(tree, rgba);
      rgba[3] = 0;
      c.set_colour(tree, rgba);
    }
  }
  c.set_active_id(id, 1);
}
QZ_HOSTFN(FUN_003a05b0, "vpi");

// Places a slot's effect at a scene model: at helper 2 if the model has it, otherwise at the
// model's position raised by 175. The effect gets zero rotation, so it does not take on the
// model's facing.
void evtMessageAttachSceneEffect(CardEffectWork* work, int32_t slot, uint32_t modelResId) {
  // Mend: a missing effect file (or a slot outside the seven) creates nothing, as in front of the camera.
  if (slot < 0 || slot >= kCardEffectSlots || !work->effectFiles[slot]) return;
  const EvtCardEffectCalls& c = calls();
  const uint32_t id = c.create_effect(kCardEffectResBase + uint32_t(slot), qz_g2h(work->effectFiles[slot]), 0);
  work->effectRes[slot] = static_cast<uint16_t>(id);
  SceneRes* r = MT_Scene_GetRes(modelResId);
  // If the target resource does not exist, the effect is already created and recorded in effectRes
  // but is neither placed nor activated.
  if (!r) return;
  float p[3] = {0.0f, 0.0f, 0.0f};
  // A resource id holds its type above the low ten bits. For types other than the two model types
  // the position stays at the origin.
  const uint32_t type = r->resID >> 10;
  if (type == kResModelChar || type == kResModelNpc) {
    const GuestAddress model = res_word(r, scene_res::kModelCharNpc);
    if (!model || !c.helper_position(model, kModelHelper, p)) {
      const SgMatrix* m = model ? c.model_matrix(qz_g2h(model)) : nullptr;
      // Mend: a resource without a model stands at the origin.
      if (m) p[0] = m->pos.x, p[1] = qzpc_ee_add(m->pos.y, kModelRaise), p[2] = m->pos.z;
      else p[0] = p[1] = p[2] = 0.0f;
    }
  }
  const float none[3] = {0.0f, 0.0f, 0.0f};
  place_at(id, p, none);
}
QZ_HOSTFN(evtMessageAttachSceneEffect, "vpii");

// Advances the arcana lines by at most one step per call and answers 1 once step 15 is reached,
// then on every later call too. Odd steps below 15 request a message and the even step after each
// waits for it.
int32_t FUN_003a0b50(CardEffectWork* work) {
  const EvtCardEffectCalls& c = calls();
  uint32_t* b = work->windowB;
  // An unfinished message is reset before the new one is requested. With the window closed nothing
  // is requested and the waiting steps pass straight through, so the sequence still reaches its
  // end.
  const auto show = [&](int32_t message) {
    if (c.window_is_open(b)) {
      if (!c.window_done(b)) c.window_reset(b);
      c.window_request(b, message, -1, -1);
    }
  };
  const auto waiting = [&] { return c.window_is_open(b) && !c.window_done(b); };
  int32_t& step = work->arcanaStep;
  switch (step) {
    // The kind picks the path: a formed link shows message 1, a rank below 10 shows 2 and 3, and
    // rank 10 shows 4 and 5 followed by the link's own two lines. Reversed and broken cards show
    // none. A kind not listed stays at step 0 and never answers 1.
    case 0:
      if (work->kind == kCardFormed) step = 1;
      else if (work->kind == kCardRankUp) step = static_cast<int8_t>(c.link_rank(work->link)) == 10 ? 7 : 3;
      else if (work->kind == kCardReversed || work->kind == kCardBroken) step = 15;
      break;
    case 1: show(1), step = 2; break;
    case 3: show(2), step = 4; break;
    case 5: show(3), step = 6; break;
    case 7: show(4), step = 8; break;
    case 9: show(5), step = 10; break;
    // Each link owns two consecutive messages starting at 6, so link 3 shows 12 here and 13 in the
    // next request.
    case 11: show(2 * work->link + 6), step = 12; break;
    case 13: show(2 * work->link + 7), step = 14; break;
    // These waits close a path, so they jump to the end. The waits below lead on to the next
    // request instead.
    case 2:
    case 6:
    case 14:
      if (!waiting()) step = 15;
      break;
    case 4:
    case 8:
    case 10:
    case 12:
      if (!waiting()) ++step;
      break;
    case 15:
      return 1;
    default:
      break;
  }
  return 0;
}
QZ_HOSTFN(FUN_003a0b50, "ip");
