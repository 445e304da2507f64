// Unit node playback: the motion pass over the scene's character and NPC models, and the pass
// over unit nodes that plays their other ten modes (display, moves, turns, scale, shadow,
// attachments, look-at, icons and alpha) through the scene resource and model services.
#include <cstring>
#include <initializer_list>

#include "Event/evt_custom_event.h"
#include "Event/evt_cutin_sequence.h"
#include "Event/evt_light.h"
#include "Event/evt_main.h"
#include "Event/evt_service.h"
#include "Graphics/Model/mdl_control.h"
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/trap.h"
#include "sg/sg_math.h"

// Applies the keys of unit nodes to scene resources, one frame at a time. Motions take their own
// pass, which starts from the character and NPC resource lists and looks for the node bound to
// each; the other modes take a pass over the nodes, calling one function per mode in a fixed
// order. Keys mostly act only when they lie exactly on the frame, starting moves, turns and fades
// that the scene then carries on, so a frame is meant to be evaluated once. Earlier keys are
// searched to decide whether a default state should be restored.
GuestAddress gEvtUnitDefaultScale = 0;

namespace {

// Length of the turn that goes with a move, whatever the angle; evtUnitUpdateRotChange takes its
// length from the key instead.
constexpr int32_t kTurnFrames = 15;

bool is_unit(const EvtNode* n) { return n->kind == kEvtKindUnit || n->kind == kEvtKindPackUnit; }
// The meaning of the other body bytes depends on this one, so the mode has to be tested before
// they are read.
uint8_t mode_of(const EvtChild* k) { return k->body[8]; }

// The enabled key of a mode with the greatest frame not after `frame`, the first in list order on
// equal frames; `also` narrows the keys further.
template <typename Also>
EvtChild* latest_of_mode(const EvtNode* node, int32_t frame, int32_t mode, Also also) {
  // The whole list is scanned, so this search does not need keys sorted by frame. With keys at 5,
  // 12, 12 and 20 and frame 15, the strict comparison keeps the first 12.
  EvtChild* best = nullptr;
  for (EvtChild* k = evt_child_at(node->firstKey); k; k = evt_child_at(k->next))
    if (k->frame <= frame && mode_of(k) == mode && also(k) && evt_key_enabled(k) && (!best || k->frame > best->frame))
      best = k;
  return best;
}
EvtChild* latest_of_mode(const EvtNode* node, int32_t frame, int32_t mode) {
  return latest_of_mode(node, frame, mode, [](const EvtChild*) { return true; });
}
// The key of the mode that acts on this frame: the latest one, when it lies on the frame.
EvtChild* acting(const EvtNode* node, int32_t frame, int32_t mode) {
  // A key at frame 10 is returned on frame 10 and gives null on 11, which keeps a move or fade
  // from being started again on each frame.
  EvtChild* k = latest_of_mode(node, frame, mode);
  return k && k->frame == frame ? k : nullptr;
}
// Unlike the other searches this one does not ask whether the key is enabled: a disabled key still
// counts as present and holds back the default state.
bool any_of_mode_by(const EvtNode* node, int32_t frame, int32_t mode) {
  for (EvtChild* k = evt_child_at(node->firstKey); k; k = evt_child_at(k->next))
    if (k->frame <= frame && mode_of(k) == mode) return true;
  return false;
}
template <typename Fn>
void each_on_frame(const EvtNode* node, int32_t frame, int32_t mode, Fn fn) {
  // Calls fn for every match in list order, where acting picks a single key; several attachment
  // slots can therefore change on one frame.
  for (EvtChild* k = evt_child_at(node->firstKey); k; k = evt_child_at(k->next))
    if (k->frame == frame && mode_of(k) == mode && evt_key_enabled(k)) fn(k);
}

// The model of a character or NPC model resource, null for other resources or none.
void* unit_model(const EvtNode* node) {
  SceneRes* res = MT_Scene_GetRes(node->resId);
  if (!res) return nullptr;
  const int type = scene_res_type(res->resID);
  if (type != kResModelChar && type != kResModelNpc) return nullptr;
  return res_object(res, scene_res::kModelCharNpc);
}

// Turns about the vertical axis only. When no heading can be computed the angle stays unset, so
// the unit keeps its present rotation.
void turn_towards(uint32_t resId, const float* from, const float* to) {
  float angle;
  if (MT_Scene_GetSegmentHeadingAngle(from, to, &angle) != 1) return;
  const float rot[3] = {0.0f, angle, 0.0f};
  MT_Scene_BeginResRotateById(resId, rot, kTurnFrames, 0);
}

// Reads three neighbouring bytes from the offset: the first is unsigned and passed one higher, the
// next two are signed. Offset 45 uses bytes 45, 46 and 47. Moves pass kind 1 and rotations kind 2.
void footsteps(uint32_t resId, int32_t kind, const EvtChild* k, int offset) {
  MT_Scene_SetResFootsteps(resId, kind, k->body[offset] + 1, static_cast<int8_t>(k->body[offset + 1]),
                           static_cast<int8_t>(k->body[offset + 2]));
}

// Motion (group, number) of cut-in sequence pair entry n.
bool sequence_pair(EvtWork* work, int32_t n, int32_t* group, int32_t* motion) {
  return evtCutinGetSequencePair(work, n, group, motion) != 0;
}

// Puts the unit back to the state stored in its node, so that playing from the start frame does
// not inherit what a later frame left behind. The alpha is the top byte of the colour: 0x80FFFFFF
// fades to 128.
void reset_unit(EvtNode* n) {
  float scale[3] = {kEvtUnitDefaultScale[0], kEvtUnitDefaultScale[1], kEvtUnitDefaultScale[2]};
  if (gEvtUnitDefaultScale) {
    std::memcpy(scale, qz_g2h(gEvtUnitDefaultScale), sizeof scale);
  } else {
    // Departure: the scale's place in the executable's data is not known; (1, 1, 1).
    qzpc_unknown_place("the event units' default scale (gEvtUnitDefaultScale)", "(1, 1, 1)");
  }
  MT_Scene_SetResPlacement(n->resId, n->pos, n->rot);
  MT_Scene_SetResScale(n->resId, scale);
  MT_Scene_StopResAnimsById(n->resId);
  MT_Scene_BeginResFadeById(n->resId, static_cast<int32_t>(n->colour >> 24), 0, 0);
  n->pathMove = 0;
}

}  // namespace

// ---- Motions ----

EvtChild* evtUnitFindMotionChild(EvtWork* work, EvtNode* node, int32_t frame, int32_t group) {
  EvtChild* best = nullptr;
  for (EvtChild* k = evt_child_at(node->firstKey); k; k = evt_child_at(k->next)) {
    if (k->frame > frame || mode_of(k) != kEvtUnitMotionChange) continue;
    int32_t g = static_cast<int8_t>(k->body[12]);
    if (k->body[26] == 1) {
      int32_t motion;
      if (!sequence_pair(work, static_cast<int8_t>(k->body[13]), &g, &motion)) continue;
    }
    if (g == group && evt_key_enabled(k) && (!best || k->frame > best->frame)) best = k;
  }
  return best;
}

void evtUnitUpdateMotionChange(int32_t frame, SceneRes* res, EvtNode* node, EvtWork* work) {
  const int type = scene_res_type(res->resID);
  if (type != kResModelChar && type != kResModelNpc) return;
  void* model = res_object(res, scene_res::kModelCharNpc);
  // Group 0 decides for the whole model: when its test fails, none of the four groups is updated.
  if (!model || !mdlAnim003185b0(model, 0)) return;
  for (int32_t g = 0; g < 4; ++g) {
    if (!mdlAnim003185b0(model, g)) continue;
    EvtChild* k = evtUnitFindMotionChild(work, node, frame, g);
    // An older key is already playing, so only one lying on this frame starts a motion.
    if (!k || k->frame != frame) continue;
    const bool fromSequence = k->body[26] == 1;
    int32_t motion = static_cast<int8_t>(k->body[13]);
    if (fromSequence) {
      // The pair's group was already matched by evtUnitFindMotionChild, so only its motion number
      // is needed here.
      int32_t unused;
      if (!sequence_pair(work, static_cast<int8_t>(k->body[13]), &unused, &motion)) continue;
    }
    // Negative start values are passed on as 0.
    const int16_t start = evt_body<int16_t>(k, 24);
    MT_Scene_ChangeResMotion(res, g, motion, static_cast<int8_t>(k->body[15]), k->body[14] == 0 ? 1 : 0,
                             start > 0 ? start : 0, evt_percent_speed(evt_body<int16_t>(k, 32)));
    // Byte 27 asks for a follow-up motion after the one just started. For a sequence key byte 28
    // is again a pair index, and that pair may name another group than g.
    if (k->body[27] == 1) {
      int32_t group2 = g, motion2 = static_cast<int8_t>(k->body[28]);
      if (fromSequence && !sequence_pair(work, static_cast<int8_t>(k->body[28]), &group2, &motion2)) continue;
      MT_Scene_QueueResMotion(res, group2, motion2, evt_body<int16_t>(k, 30), k->body[29] == 0 ? 1 : 0, 0,
                              evt_percent_speed(evt_body<int16_t>(k, 34)));
    }
    node->motionKeys[g] = evt_addr(k);
  }
}

void evtMainUpdateUnitMotions(int32_t frame, EvtWork* work) {
  if (!MT_Scene_GetResManager()) return;
  for (uint32_t type : {uint32_t(kResModelChar), uint32_t(kResModelNpc)}) {
    // The resource lists lead here, so a node without a bound resource is never reached. The break
    // lets only the first unit node bound to a resource drive its motions.
    for (SceneRes* res = MT_Scene_GetResListHead(type); res; res = res->next ? qz_guest_ptr<SceneRes>(res->next) : nullptr) {
      const GuestAddress a = qz_h2g(res);
      for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next))
        if (is_unit(n) && n->resRecord == a) {
          evtUnitUpdateMotionChange(frame, res, n, work);
          break;
        }
    }
  }
}

// ---- The unit pass ----

void evtMainUpdateUnitNodes(int32_t frame, EvtWork* work) {
  for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next)) {
    if (!is_unit(n) || !MT_Scene_GetRes(n->resId)) continue;
    // Comes before the mode updates, so keys on the start frame are applied over the reset state.
    // In play mode units keep the state they have in the scene.
    if (frame == work->startFrame && !(work->flags & kEvtPlayMode)) reset_unit(n);
    evtUnitUpdatePosChange(frame, n);
    evtUnitUpdatePosChangeD(frame, n);
    // Follows the two position updates, so a rotation key on the same frame is issued after the
    // turn that a move starts.
    evtUnitUpdateRotChange(frame, n);
    evtUnitUpdateScaleChange(frame, n);
    evtUnitUpdateDisp(frame, n, work);
    evtUnitUpdateShadowOnOff(frame, n);
    evtUnitUpdateModelAttach(frame, n, work);
    evtUnitUpdateKubi(frame, n, work);
    evtUnitUpdateIconDisp(frame, n, work);
    evtUnitUpdateAlphaChange(frame, n);
  }
}

// Keys with target 0 are left out during the search, not afterwards, so such a key cannot hide an
// earlier one.
void evtUnitUpdatePosChange(int32_t frame, EvtNode* node) {
  EvtChild* k = latest_of_mode(node, frame, kEvtUnitPosChange,
                               [](const EvtChild* c) { return evt_body<uint16_t>(c, 14) != 0; });
  if (!k || k->frame != frame) return;
  const uint16_t target = evt_body<uint16_t>(k, 14);
  if (k->body[12] == 0) {
    MT_Scene_CopyResPosition(node->resId, target);
  } else if (k->body[12] == 1) {
    SceneRes* unit = MT_Scene_GetRes(node->resId);
    SceneRes* to = MT_Scene_GetRes(target);
    if (!unit || !to) return;
    // The signed speed byte gets 2.0 added: 3 moves at 5.0.
    MT_Scene_BeginResMove(unit, to->pos, evtCommandParamF32(static_cast<int8_t>(k->body[13])));
    turn_towards(node->resId, unit->pos, to->pos);
  }
}

// Byte 12 selects the kind of move: 2 places the unit at once with two rotation angles from the
// key, 1 follows the key's bezier path, 0 goes straight to the target. Byte 13 suppresses the
// start of kinds 0 and 1 but has no effect on kind 2.
void evtUnitUpdatePosChangeD(int32_t frame, EvtNode* node) {
  EvtChild* k = acting(node, frame, kEvtUnitPosChangeD);
  if (!k) return;
  float target[3];
  std::memcpy(target, k->body + 16, sizeof target);
  const bool noStart = k->body[13] != 0;
  const bool footstep = k->body[44] != 0;
  const float speed = evtCommandParamF32(evt_body<int16_t>(k, 14));
  switch (k->body[12]) {
    case 2: {
      const float rot[3] = {evt_body<float>(k, 32), evt_body<float>(k, 36), 0.0f};
      MT_Scene_ApplyResTransform(MT_Scene_GetRes(node->resId), target, rot, nullptr);
      break;
    }
    case 1: {
      if (!k->pathBlock) return;  // Mend: a key without a path block has no path to convert
      // Zero-filled, so a conversion that writes nothing leaves a count of 0 and no path is
      // started below.
      alignas(4) uint8_t curve[kEvtPathBlockBytes] = {};
      evtBezierPathToCurve(qz_guest_ptr<EvtPathBlock>(k->pathBlock), curve, 0);
      if (noStart) return;
      if (footstep) footsteps(node->resId, 1, k, 45);
      const auto* path = reinterpret_cast<const ScenePath*>(curve);
      if (path->count >= 1) {
        MT_Scene_BeginResPathAnimById(node->resId, path, speed, k->body[28] != 0 ? 1 : 0);
        node->pathMove = k->body[29] != 0 ? 1 : 0;
        func_005225a8("bezier path move\n");
      }
      break;
    }
    case 0: {
      if (noStart) return;
      // When the move cannot begin, the path mark, the footsteps and the turn are skipped too, and
      // the node keeps its earlier pathMove.
      if (MT_Scene_BeginResMoveById(node->resId, target, speed) != 1) return;
      node->pathMove = k->body[29] != 0 ? 1 : 0;
      if (footstep) footsteps(node->resId, 1, k, 45);
      // Byte 30 set keeps the unit facing as it was while it moves.
      if (k->body[30] == 0) {
        SceneRes* unit = MT_Scene_GetRes(node->resId);
        turn_towards(node->resId, unit->pos, target);
      }
      break;
    }
    default: break;
  }
}

void evtUnitUpdateRotChange(int32_t frame, EvtNode* node) {
  EvtChild* k = acting(node, frame, kEvtUnitRotChange);
  if (!k) return;
  const float rot[3] = {0.0f, evt_body<float>(k, 12), 0.0f};
  MT_Scene_BeginResRotateById(node->resId, rot, evt_body<int16_t>(k, 28), 0);
  if (k->body[32] != 0) {
    footsteps(node->resId, 2, k, 33);
    func_005225a8("set rot asioto\n");
  }
}

void evtUnitUpdateScaleChange(int32_t frame, EvtNode* node) {
  EvtChild* k = acting(node, frame, kEvtUnitScaleChange);
  if (!k) return;
  const float s = evt_body<float>(k, 16);
  const float scale[3] = {s, s, s};
  MT_Scene_BeginResScaleById(node->resId, scale, evt_body<int16_t>(k, 12));
}

// The stored byte is inverted: 0 shows the unit. An earlier key that is not on this frame means
// its state still holds, so nothing is sent. Before the first key, and outside play mode, the
// node's own active flag is applied again, which restores the unit after a seek backwards.
void evtUnitUpdateDisp(int32_t frame, EvtNode* node, EvtWork* work) {
  EvtChild* k = latest_of_mode(node, frame, kEvtUnitDisp);
  if (k) {
    if (k->frame == frame) MT_Scene_SetResActiveById(node->resId, k->body[12] == 0 ? 1 : 0);
  } else if (!(work->flags & kEvtPlayMode)) {
    MT_Scene_SetResActiveById(node->resId, (node->resFlags & kResFlagActive) ? 1 : 0);
  }
}

void evtUnitUpdateShadowOnOff(int32_t frame, EvtNode* node) {
  if (EvtChild* k = acting(node, frame, kEvtUnitShadowOnOff)) FUN_003bb180(node->resId, k->body[12] == 0 ? 1 : 0);
}

// Byte 12 set to 1 empties the slot and 0 fills it; other values do nothing.
void evtUnitUpdateModelAttach(int32_t frame, EvtNode* node, EvtWork* work) {
  void* model = unit_model(node);
  if (!model) return;
  each_on_frame(node, frame, kEvtUnitModelAttach, [&](EvtChild* k) {
    const int32_t slot = static_cast<int8_t>(k->body[13]);
    if (k->body[12] == 1)
      evtCustomEventDetachModel(model, slot);
    else if (k->body[12] == 0)
      evtCustomEventAttachModel(work, model, slot, static_cast<int8_t>(k->body[14]), evt_body<int32_t>(k, 16));
  });
  // With no attach key up to this frame the model must carry nothing, so a seek to before the
  // first attachment removes what later frames added.
  if (!any_of_mode_by(node, frame, kEvtUnitModelAttach)) evtCustomEventDetachAllModels(model);
}

void evtUnitUpdateKubi(int32_t frame, EvtNode* node, EvtWork* work) {
  void* model = unit_model(node);
  if (!model) return;
  // Returns early when no look-at is active, which makes repeated release keys harmless; the blend
  // factor is set before the target is dropped.
  const auto release = [&] {
    if (!mdlLookAtIsActive(model)) return;
    mdlLookAtSetBlendRotFactor(model, 0.2f);
    mdlLookAtDisableTarget(model);
  };
  each_on_frame(node, frame, kEvtUnitKubi, [&](EvtChild* k) {
    if (k->body[12] == 0) {
      const uint8_t speed = k->body[13];
      // Speed 0 blends at 0.2, 1 at 0.7, and other values use 0.0.
      mdlLookAtSetBlendRotFactor(model, speed == 0 ? 0.2f : speed == 1 ? 0.7f : 0.0f);
      // Choice: the rotation is (first look angle, second look angle, 0).
      const float origin[3] = {0.0f, 0.0f, 0.0f};
      const float rot[3] = {evt_body<float>(k, 16), evt_body<float>(k, 20), 0.0f};
      SgMatrix m;
      MT_Scene_BuildResMatrix(&m, origin, rot);
      // Built at the origin, the matrix holds only the rotation, and its third axis serves as the
      // point to look at in front of the model.
      const float forward[3] = {m.at.x, m.at.y, m.at.z};
      mdlLookAtSetTargetPosXYZCS(model, forward);
    } else if (k->body[12] == 1) {
      release();
    }
  });
  // Checked on the start frame alone, so a look-at set outside these keys is left untouched on
  // later frames.
  if (frame == work->startFrame && !any_of_mode_by(node, frame, kEvtUnitKubi)) release();
}

// Byte 13 says what byte 12 means: 0 for the icon itself, 1 for a signed index into the cut-in
// sequence. A failed lookup leaves the present icon.
void evtUnitUpdateIconDisp(int32_t frame, EvtNode* node, EvtWork* work) {
  each_on_frame(node, frame, kEvtUnitIconDisp, [&](EvtChild* k) {
    if (k->body[13] == 0) {
      MT_Scene_SetModelIconById(node->resId, k->body[12]);
    } else if (k->body[13] == 1) {
      int32_t icon;
      if (evtCutinGetSequenceByte(work, static_cast<int8_t>(k->body[12]), &icon)) MT_Scene_SetModelIconById(node->resId, icon);
    }
  });
}

void evtUnitUpdateAlphaChange(int32_t frame, EvtNode* node) {
  each_on_frame(node, frame, kEvtUnitAlphaChange, [&](EvtChild* k) {
    MT_Scene_BeginResFadeById(node->resId, k->body[16], evt_body<int16_t>(k, 12), k->body[17]);
  });
}
