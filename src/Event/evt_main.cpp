// Frame evaluation of an event: the fixed order of per-kind passes, the instant kinds that act on
// their keys' own frames, the keyed kinds that act from the keys around the frame, and the jumps.
#include "Event/evt_main.h"

#include "Calendar/comu_sasoi.h"
#include "Calendar/comu_table.h"
#include "Event/Fcl/fcl_misc.h"
#include "Event/evt_custom_event.h"
#include "Event/evt_cutin_sequence.h"
#include "Event/evt_light.h"
#include "Event/evt_message_window.h"
#include "Event/evt_scene_load.h"
#include "Event/evt_service.h"
#include "Event/evt_viewer.h"
#include "Event/mt_misc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_fade.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_sfdply.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"
#include "Script/scrComuCommand.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/ee_float.h"

namespace {

// Turns the keys of one frame into calls on the scene, sound, fade, movie, portrait and message
// services, and into wait bits and jumps set on the EvtWork. evtMainEvaluateFrame is the entry: it
// resets the shake flag and the light slots, then runs the passes, which walk the work's linked
// node list and each node's key list. Simpler kinds share two passes that dispatch through
// evtMainPlayInstantChild and evtMainPlayKeyedNode to the play_ helpers; the other kinds have a
// pass of their own. Key bodies are raw bytes whose layout depends on the node kind and often on a
// mode byte.
constexpr const char* kSource = "mt_evtMain";
constexpr uint32_t kEventCamera = kEvtEventCameraRes;
constexpr int32_t kHero = 1;
// Both link-based jumps compare the active link with this value and leave the frame running on
// without a jump when it matches.
constexpr int32_t kNoLink = 255;
// The physical-condition codes in the editor's order of the conditions.
constexpr int32_t kConditionCodes[6] = {5, 4, 3, 0, 1, 2};

void jump(EvtWork* work, int32_t frame) { evtWorkSetJumpFrame(reinterpret_cast<uint8_t*>(work), frame); }

// Visits every node of the kind in list order and cannot stop early, since a return in the
// callback only ends that one visit. The passes that must end at their first hit write the loop
// out instead. The next link is read after the callback, so the callback must not free the node.
template <typename Fn>
void for_nodes(EvtWork* work, int32_t kind, Fn fn) {
  for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next))
    if (n->kind == kind) fn(n);
}

// The enabled key with the greatest frame not after `frame`, the first in list order on equal
// frames; null when there is none.
EvtChild* latest_enabled(const EvtNode* node, int32_t frame) {
  // The whole list is scanned, so the keys need not be sorted here. The strict comparison below is
  // what keeps the first of two keys on an equal frame.
  EvtChild* best = nullptr;
  for (EvtChild* k = evt_child_at(node->firstKey); k; k = evt_child_at(k->next))
    if (k->frame <= frame && evt_key_enabled(k) && (!best || k->frame > best->frame)) best = k;
  return best;
}

void float3(const EvtChild* key, int offset, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = evt_body<float>(key, offset + 4 * i);
}

// Wider than its name: this flag also holds back fades and messages, while shakes, pad vibration
// and the SDK stream sounds ignore it.
bool sound_suppressed(const EvtWork* work) { return (work->flags & kEvtSoundSuppressed) != 0; }
// The keyed kinds use this to restrict their "no key yet" resets to work outside play mode, so
// that playback does not undo a state that was set before the event's first key.
bool play_mode(const EvtWork* work) { return (work->flags & kEvtPlayMode) != 0; }

// ---- Instant kinds ----

void play_sound(EvtChild* key, int32_t frame, EvtWork* work) {
  if (sound_suppressed(work)) return;
  func_005225a8("play AdxSe start frame=%d\n", frame);
  const int16_t number = evt_body<int16_t>(key, 8);
  // Bytes 0 and 2 start the sound on channel 3 and 4, and 1 and 3 stop the same two channels.
  // Stops are skipped too while sound is suppressed, because the check above covers the whole key.
  switch (key->body[10]) {
    case 0:
    case 2: {
      const int32_t channel = key->body[10] == 0 ? 3 : 4;
      mtMiscPlayEventAdx(evtGetMajorNo(work), number, channel);
      func_005225a8("play adx se %d\n", number);
      break;
    }
    case 1: mtMiscStopSoundChannel(3, number); break;
    case 3: mtMiscStopSoundChannel(4, number); break;
    default: break;
  }
}

void play_shake(EvtChild* key, EvtWork* work) {
  const int16_t strength = evt_body<int16_t>(key, 8);
  // A key with both the aux value and the strength at zero is the stop command; either one being
  // non-zero starts a shake. The flag must follow the choice, because evtMainEvaluateFrame reads
  // it after all passes to decide whether a paused event should go still.
  if (key->aux != 0 || strength != 0) {
    work->flags |= kEvtShakeStarted;
    MT_Scene_StartShake(key->aux, strength);
  } else {
    work->flags &= ~kEvtShakeStarted;
    MT_Scene_StopShake();
  }
}

void play_music(EvtChild* key, EvtWork* work) {
  if (sound_suppressed(work)) return;
  const uint16_t command = evt_body<uint16_t>(key, 8);
  const int16_t cue = evt_body<int16_t>(key, 10);
  // Commands 4 and 5 are accepted and do nothing, while an unlisted command asserts. Only 0, 1 and
  // 3 use the cue number.
  switch (command) {
    case 0: mtMiscPlayCue(cue); break;
    case 1: FUN_003952b0(evtGetMajorNo(work), cue); break;
    case 2: H_Snd_StopBgmFade(120); break;
    case 3: FUN_003952a0(evtGetMajorNo(work), cue); break;
    case 4:
    case 5: break;
    case 6: H_Snd_StopBgm(); break;
    default: Q_Assert(kSource, __LINE__); break;
  }
}

void play_movie(EvtChild* key, EvtWork* work) {
  // One movie at a time: the previous task may already have ended by itself, so its existence is
  // checked before it is destroyed with its children. The handle is cleared before the new task is
  // made, so it does not name the destroyed one in the meantime.
  if (work->movieTask) {
    auto* old = qz_guest_ptr<KwlnTask>(work->movieTask);
    if (kwlnTaskExists(old)) kwlnTaskDestroyWithHierarchy(old);
  }
  work->movieTask = 0;
  KwlnTask* viewer = work->viewerTask ? qz_guest_ptr<KwlnTask>(work->viewerTask) : nullptr;
  KwlnTask* movie = H_SfdPlay_CreateTask(viewer, evt_body<uint16_t>(key, 8));
  work->movieTask = movie ? qz_h2g(movie) : 0;
  work->flags |= kEvtMovieWait;
}

void play_condition_jump(EvtChild* key, EvtWork* work) {
  const int32_t code = datGetPhysicalCondition(kHero);
  // The key holds six halfword targets from body+8 in the editor's order, so the condition code is
  // first turned into its position in the table. Code 0 is at position 3 and reads body+14; code 5
  // is at position 0 and reads body+8. A target of -1 means no jump for that condition.
  for (int i = 0; i < 6; ++i) {
    if (kConditionCodes[i] != code) continue;
    const int16_t target = evt_body<int16_t>(key, 8 + 2 * i);
    if (target != -1) jump(work, target);
    return;
  }
}

void play_link_jump(EvtChild* key, EvtWork* work) {
  const int32_t link = datGetActiveSocialLink();
  if (link == kNoLink) return;
  // Each link level adds five percent to the chance of the first target: level 4 gives 20 percent
  // for body+8, and otherwise the target at body+10 is taken.
  const int32_t percent = datGetSocialLinkLevel(link) * 5;
  jump(work, mtMiscRandomPercentBelow(percent) ? evt_body<int16_t>(key, 8) : evt_body<int16_t>(key, 10));
}

void play_count_jump(EvtChild* key, EvtWork* work) {
  const int8_t number = static_cast<int8_t>(key->body[8]);
  // The counter number is stored from 1, with 0 meaning that the key is unused, so it is lowered
  // by one for the lookup.
  if (number == 0) return;
  const int32_t n = func_0016de50(number - 1);
  // Two ascending limits split the count into three ranges, each limit belonging to the lower
  // range. With limits 2 and 5, a count of 2 takes the target at body+16, 5 takes body+18 and 6
  // takes body+20.
  if (n <= key->body[12])
    jump(work, evt_body<int16_t>(key, 16));
  else if (n <= key->body[13])
    jump(work, evt_body<int16_t>(key, 18));
  else
    jump(work, evt_body<int16_t>(key, 20));
}

void play_holiday_jump(EvtChild* key, EvtWork* work) {
  const int32_t link = datGetActiveSocialLink();
  if (link == kNoLink) return;
  const uint8_t* record = FUN_003c2ee0(link);
  // Without an invitation record for the active link, the second target is taken and the window's
  // arguments are left alone.
  if (!record) {
    jump(work, evt_body<int16_t>(key, 10));
    return;
  }
  int32_t month, day;
  int16_t place;
  __builtin_memcpy(&month, record + 4, 4);
  __builtin_memcpy(&day, record + 8, 4);
  // Choice: the place of the place data is its byte 30, as in the other invitation records.
  __builtin_memcpy(&place, record + 12 + 30, 2);
  // Arguments 7 to 10 are filled before the jump so that messages after the target can show them.
  // A name that cannot be found leaves its argument as it was.
  uint32_t* window = work->messageWindow;
  evtMessageWindowSetNumberArg(window, 7, day);
  if (const char* weekday = comuDataGetWeekdayName(month, day)) evtMessageWindowSetTextArg(window, 8, weekday);
  if (const char* name = comuGetEventPlaceName(place)) evtMessageWindowSetTextArg(window, 9, name);
  int16_t invited = 0;
  if (FUN_00172c50(&invited))
    if (const char* name = comuGetLinkShortName(invited)) evtMessageWindowSetTextArg(window, 10, name);
  jump(work, evt_body<int16_t>(key, 8));
}

// ---- Keyed kinds ----

void play_fade(EvtChild* prev, int32_t frame, EvtWork* work) {
  // No key lies before this frame, for example after the editor moved back past the first fade.
  // Outside play mode a fade started by this event is then cleared; fadeActive keeps this from
  // being repeated on the following frames.
  if (!prev) {
    if (!play_mode(work) && work->fadeActive == 1) {
      H_Fade_Clear();
      work->fadeActive = 0;
    }
    return;
  }
  if (prev->frame != frame || sound_suppressed(work)) return;
  const int16_t mode = evt_body<int16_t>(prev, 8);
  const int16_t type = evt_body<int16_t>(prev, 10);
  if (mode == 0) {
    work->fadeActive = 1;
    H_Fade_FadeIn();
  } else if (mode == 1) {
    // Type 7 on a fade-out draws no fade at all: it only sets an event flag and returns before
    // fadeActive and the duration are touched.
    if (type == 7) {
      work->eventFlags |= kEvtBattleAfter;
      return;
    }
    work->fadeActive = 1;
    // The type is applied only when the fade-out call returns 1. The duration below is set after
    // the fade has been started, and an aux of 0 leaves the duration alone.
    if (H_Fade_FadeOut() == 1) H_Fade_SetType(type);
  } else {
    return;
  }
  if (prev->aux != 0) H_Fade_SetDuration(prev->aux);
}

void play_light(EvtNode* node, EvtChild* next, EvtChild* prev, int32_t frame, float t, EvtWork* work) {
  // The curve kind comes from the earlier key, since it describes the stretch that leaves that
  // key; before the first key, kind 1 is used.
  const int32_t kind = prev ? prev->index : 1;
  const void* from = prev && prev->extraBlock ? qz_g2h(prev->extraBlock) : nullptr;
  const void* to = next && next->extraBlock ? qz_g2h(next->extraBlock) : nullptr;
  // One missing side is passed on as null to the interpolation, but with neither block there is
  // nothing to set. The slots were reset at the start of the evaluation, so returning here, or any
  // case below that does not call set, leaves the slot in its reset state.
  if (!from && !to) return;
  EvtLightBlock scratch{};
  mtMiscLerpMotionMatrix(kind, t, from, to, &scratch);
  const auto set = [&](int32_t mode, GuestAddress target) {
    sceneLightSlotSet(node->channel, mode, target, scratch.directional, scratch.direction, scratch.ambient);
  };
  switch (node->object.mode) {
    case 0: break;
    case 1:
      if (prev) set(1, 0);
      break;
    case 2:
      if (!prev) break;
      // A key whose halfword at body+20 is 1 does not set the slot on its own frame, only from the
      // next one on. While paused the exception is dropped, so the light shows on the key's frame
      // as well.
      if (frame == prev->frame && evt_body<int16_t>(prev, 20) == 1 && !(work->flags & kEvtPaused)) break;
      set(2, 0);
      break;
    case 3: {
      SceneRes* target = MT_Scene_GetRes(node->object.targetResId);
      // The key's aux limits how long the light stays on its target, with the last frame included:
      // a key at frame 100 with aux 30 lights it up to frame 130. An aux of 0 sets no limit. The
      // target is looked up again on each evaluation, and nothing is set when it does not exist.
      if (prev && target && (prev->aux == 0 || prev->frame + prev->aux >= frame)) set(3, qz_h2g(target));
      break;
    }
    default:
      Q_Assert(kSource, __LINE__);
      set(node->object.mode, 0);
      break;
  }
}

void play_koma(EvtNode* node, EvtChild* prev, int32_t frame, EvtWork* work) {
  const int32_t channel = node->channel;
  if (!prev) {
    // Before the first key, and only outside play mode, the panel of this channel is reset. The
    // other actions happen only on the exact frame of a key.
    if (!play_mode(work)) FUN_00397030(channel);
    return;
  }
  if (prev->frame != frame) return;
  switch (prev->body[8]) {
    case 0: {
      int32_t k[4] = {0, 0, 0, 0};
      // Byte 24 selects where the four corner values come from: 0 reads them from the key itself,
      // 1 takes them from the cut-in sequence. If the lookup fails, or the byte has another value,
      // all four are zero.
      if (prev->body[24] == 0) {
        for (int i = 0; i < 4; ++i) k[i] = evt_body<int16_t>(prev, 12 + 2 * i);
      } else if (prev->body[24] == 1) {
        // Choice: the sequence entry is the reference byte at body+25, for playback and editor alike.
        if (!evtCutinGetSequenceQuad(work, prev->body[25], &k[0], &k[1], &k[2], &k[3])) k[0] = k[1] = k[2] = k[3] = 0;
      }
      mtMiscStartKoma(channel, evt_body<int16_t>(prev, 20), evt_body<int16_t>(prev, 22), k[0], k[1], k[2], k[3]);
      break;
    }
    case 1:
      // The state is read before the show call: a panel still loading when its show key arrives
      // makes the event wait. Each channel has its own wait bit, shifted from the first, so the
      // range check keeps the shift within the three panel bits.
      if (mtMiscGetKomaState(channel) == kKomaLoading && channel >= 0 && channel <= 2)
        work->flags |= kEvtPanelWait << channel;
      mtMiscShowKoma(channel);
      break;
    case 2: mtMiscEndKoma(channel); break;
    default: break;
  }
}

void play_keyfree(EvtChild* prev, int32_t frame) {
  // Acts once, on the key's own frame; the two globals then hold their values until another key or
  // evtMainSetKeyfree changes them.
  if (!prev || prev->frame != frame) return;
  if (prev->body[8] != 0) {
    gEvtKeyfreeFlag = 1;
    gEvtKeyfreeStartPos = evt_body<int16_t>(prev, 12);
  } else {
    gEvtKeyfreeFlag = 0;
    gEvtKeyfreeStartPos = 0;
  }
  func_005225a8("keyfree %d startpos=%d\n", gEvtKeyfreeFlag, gEvtKeyfreeStartPos);
}

void play_physical_condition(EvtChild* prev, int32_t frame, EvtWork* work) {
  if (!prev) {
    // At the start frame, outside play mode, the condition saved in the work is put back, so that
    // an evaluation from the start is not affected by keys played earlier.
    if (!play_mode(work) && frame == work->startFrame) datSetPhysicalCondition(kHero, work->savedCondition);
    return;
  }
  if (prev->frame != frame) return;
  const uint8_t condition = prev->body[8];
  // The key stores the position in the editor's order, not the code: position 0 sets code 5.
  // Positions of 6 and above are ignored, which also keeps the table read in range.
  if (condition < 6) FUN_00172820(kConditionCodes[condition]);
}

// ---- The instant and keyed passes ----

bool is_instant_kind(int32_t kind) {
  // This list and the switch in evtMainPlayInstantChild must name the same kinds. A kind missing
  // here is never dispatched by the pass, and one missing there falls into the empty default.
  switch (kind) {
    case kEvtKindSound: case kEvtKindShake: case kEvtKindMusic: case kEvtKindPadVibration: case kEvtKindMovie:
    case kEvtKindCustom: case kEvtKindConditionJump: case kEvtKindLinkJump: case kEvtKindCountJump:
    case kEvtKindHolidayJump: case kEvtKindSdkSound:
      return true;
    default:
      return false;
  }
}

bool is_keyed_kind(int32_t kind) {
  // Must match the switch in evtMainPlayKeyedNode in the same way.
  return kind == kEvtKindFade || kind == kEvtKindLight || kind == kEvtKindKoma || kind == kEvtKindKeyfree ||
         kind == kEvtKindPhysicalCondition;
}

void instant_pass(int32_t frame, EvtWork* work) {
  // A single walk covers all instant kinds, so kinds mix in node order rather than being grouped.
  // Every enabled key on the frame fires, even several of one node.
  for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next)) {
    if (!is_instant_kind(n->kind)) continue;
    for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next))
      if (evt_key_enabled(k) && k->frame == frame) evtMainPlayInstantChild(n, k, frame, work);
  }
}

void keyed_pass(int32_t frame, EvtWork* work) {
  for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next)) {
    if (!is_keyed_kind(n->kind)) continue;
    EvtChild* next = nullptr;
    // The first enabled key past the frame ends the search, which relies on the keys being linked
    // in ascending frame order. With a node offset of 5, a key at 100 is still the next key at
    // frame 104 and becomes the previous one at 105. The offset moves only this choice; the
    // handlers compare and interpolate with the keys' own frames.
    for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next))
      if (evt_key_enabled(k) && k->frame + n->object.frameOffset > frame) {
        next = k;
        break;
      }
    // With no later key, the last key of the list is the previous one. The neighbour found this
    // way may be disabled, so for kinds that carry a condition the loop below steps back to an
    // enabled key, or to null.
    EvtChild* prev = next ? evt_child_at(next->prev) : evt_child_at(n->lastKey);
    if (evtNodeKindHasConditionColumn(n->kind))
      while (prev && !evt_key_enabled(prev)) prev = evt_child_at(prev->prev);
    evtMainPlayKeyedNode(n, next, prev, frame, work);
  }
}

}  // namespace

int32_t evt_key_enabled(const EvtChild* key) {
  return FUN_00360ed0(reinterpret_cast<uint8_t*>(const_cast<EvtChild*>(key))) != 0 ? 1 : 0;
}

float evt_percent_speed(int32_t percent) {
  return percent > 0 ? qzpc_ee_div(static_cast<float>(percent), 100.0f) : 1.0f;
}

int32_t evtMainSetKeyfree(int32_t on) {
  // Only exactly 1 switches it on. The start position is left as it is, unlike in play_keyfree.
  gEvtKeyfreeFlag = on == 1 ? 1 : 0;
  return gEvtKeyfreeFlag;
}

void evtMainEvaluateFrame(int32_t frame, EvtWork* work) {
  // Order matters here. The shake flag and the light slots must be cleared before the passes that
  // set them. The wait pass must follow the message and fade keys, because it asks the window and
  // the fade for their state after this frame's requests. The plain and random jumps come last,
  // after the jumps among the instant kinds.
  work->flags &= ~kEvtShakeStarted;
  sceneLightSlotsReset();
  evtMainUpdateUnitMotions(frame, work);
  evtMainUpdateUnitNodes(frame, work);
  evtMainUpdateCtlCamNodes(frame, work);
  evtMainUpdateFieldObjNodes(frame, work);
  evtMainUpdateFieldEffNodes(frame, work);
  evtMainUpdateBustUpNodes(frame, work);
  evtMainUpdateJQEffNodes(frame, work);
  evtMainUpdateMessageNodes(frame, work);
  instant_pass(frame, work);
  keyed_pass(frame, work);
  evtMainUpdateWaitNodes(frame, work);
  evtMainUpdateJumpNodes(frame, work);
  evtMainUpdateRanJumpNodes(frame, work);
  // While paused, a shake would otherwise go on without end, so it is stopped unless a key of this
  // very frame started one.
  if ((work->flags & kEvtPaused) && !(work->flags & kEvtShakeStarted)) MT_Scene_StopShake();
}

void evtMainPlayInstantChild(EvtNode* node, EvtChild* key, int32_t frame, EvtWork* work) {
  switch (node->kind) {
    case kEvtKindSound: play_sound(key, frame, work); break;
    case kEvtKindShake: play_shake(key, work); break;
    case kEvtKindMusic: play_music(key, work); break;
    case kEvtKindPadVibration:
      if (key->body[8] == 0)
        H_Pad_StartRumblePattern(evt_body<uint16_t>(key, 12), evt_body<uint16_t>(key, 14), evt_body<uint16_t>(key, 16),
                                 evt_body<uint16_t>(key, 18));
      else if (key->body[8] == 1)
        H_Pad_StopRumble();
      break;
    case kEvtKindMovie: play_movie(key, work); break;
    case kEvtKindCustom: evtCustomEventStart(work, key); break;
    case kEvtKindConditionJump: play_condition_jump(key, work); break;
    case kEvtKindLinkJump: play_link_jump(key, work); break;
    case kEvtKindCountJump: play_count_jump(key, work); break;
    case kEvtKindHolidayJump: play_holiday_jump(key, work); break;
    case kEvtKindSdkSound: {
      const auto a = static_cast<int8_t>(key->body[9]), b = static_cast<int8_t>(key->body[10]),
                 c = static_cast<int8_t>(key->body[11]);
      // Bytes 0 and 1 differ only in the first argument, 1 or 0; the three parameters are signed
      // bytes. Other values do nothing.
      if (key->body[8] == 0)
        sdkSndStartStream(1, a, b, c);
      else if (key->body[8] == 1)
        sdkSndStartStream(0, a, b, c);
      break;
    }
    default: break;
  }
}

void evtMainPlayKeyedNode(EvtNode* node, EvtChild* next, EvtChild* prev, int32_t frame, EvtWork* work) {
  // A missing neighbour is replaced by the event's start or end frame, so the stretch before the
  // first key and after the last one also has a position. Keys at 100 and 140 give 0.25 at frame
  // 110. Equal ends give 0, which avoids a division by zero.
  const int32_t a = prev ? prev->frame : work->startFrame;
  const int32_t b = next ? next->frame : work->endFrame;
  const float t = a == b ? 0.0f : qzpc_ee_div(static_cast<float>(frame - a), static_cast<float>(b - a));
  switch (node->kind) {
    case kEvtKindFade: play_fade(prev, frame, work); break;
    case kEvtKindLight: play_light(node, next, prev, frame, t, work); break;
    case kEvtKindKoma: play_koma(node, prev, frame, work); break;
    case kEvtKindKeyfree: play_keyfree(prev, frame); break;
    case kEvtKindPhysicalCondition: play_physical_condition(prev, frame, work); break;
    default: break;
  }
}

// ---- Per-kind passes ----

void evtMainUpdateCtlCamNodes(int32_t frame, EvtWork* work) {
  for_nodes(work, kEvtKindCtlCamera, [&](EvtNode* n) {
    // At the start frame the node's own placement and the saved field of view are restored and
    // running animations are stopped, so a replay does not begin from where an earlier move ended.
    // The update follows, so a key on the start frame still takes effect over this.
    if (frame == work->startFrame) {
      FUN_003bb400(kEventCamera);
      MT_Scene_SetResPlacement(n->resId, n->pos, n->rot);
      MT_Scene_StopResAnimsById(n->resId);
      // Choice: the saved field of view is written straight into the camera record.
      if (SceneRes* camera = MT_Scene_GetRes(kEventCamera)) res_float(camera, scene_res::kCameraFov) = work->savedFov;
    }
    evtCtlCamUpdate(frame, n);
  });
}

void evtCtlCamUpdate(int32_t frame, EvtNode* node) {
  EvtChild* key = latest_enabled(node, frame);
  // Only a key exactly on this frame acts, and just one per node: the timed moves run on by
  // themselves, so issuing them again on later frames would restart them.
  if (!key || key->frame != frame || !MT_Scene_GetRes(node->resId)) return;
  switch (key->body[10]) {
    case 1: {
      const uint16_t target = evt_body<uint16_t>(key, 12);
      // Resource ids below 1024 are not linked; the key then has no effect.
      if (target >= 1024) {
        FUN_003bb390(kEventCamera, target, static_cast<float>(evt_body<int16_t>(key, 14)));
        func_005225a8("link camera resrc\n");
      }
      break;
    }
    case 0: {
      FUN_003bb400(kEventCamera);
      // The key gives two rotation angles and the third is fixed at zero. Position, rotation and
      // field of view all take the key's aux as their length, so they finish together; the easing
      // byte applies to the first two only.
      float pos[3], rot[3] = {evt_body<float>(key, 28), evt_body<float>(key, 32), 0.0f};
      float3(key, 16, pos);
      const int32_t easing = key->body[40];
      MT_Scene_BeginResTimedMoveById(node->resId, pos, key->aux, easing);
      MT_Scene_BeginResRotateById(node->resId, rot, key->aux, easing);
      MT_Scene_BeginCameraFovById(node->resId, evt_body<float>(key, 36), key->aux);
      func_005225a8("move direct length=%d\n", key->aux);
      break;
    }
    default: break;
  }
}

void evtMainUpdateFieldObjNodes(int32_t frame, EvtWork* work) {
  for_nodes(work, kEvtKindFieldObject, [&](EvtNode* n) {
    for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next)) {
      if (!evt_key_enabled(k) || k->frame != frame) continue;
      const uint16_t target = evt_body<uint16_t>(k, 10);
      SceneRes* res = MT_Scene_GetRes(target);
      if (!res) continue;
      // The stored byte is inverted: 0 at body+12 makes the object active and anything else makes
      // it inactive. In mode 1 the same byte is a signed motion number instead, and byte 13 is the
      // inverted one.
      if (k->body[8] == 0)
        MT_Scene_SetResActiveById(target, k->body[12] == 0 ? 1 : 0);
      else if (k->body[8] == 1)
        MT_Scene_ChangeResMotion(res, 0, static_cast<int8_t>(k->body[12]), evt_body<int16_t>(k, 14),
                                 k->body[13] == 0 ? 1 : 0, evt_body<int16_t>(k, 16),
                                 evt_percent_speed(evt_body<int16_t>(k, 18)));
    }
  });
}

void evtMainUpdateFieldEffNodes(int32_t frame, EvtWork* work) {
  for_nodes(work, kEvtKindFieldEffect, [&](EvtNode* n) {
    for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next)) {
      // Effects know only mode 0, with the same inverted on/off byte as field objects.
      if (!evt_key_enabled(k) || k->frame != frame || k->body[8] != 0) continue;
      const uint16_t target = evt_body<uint16_t>(k, 10);
      if (MT_Scene_GetRes(target)) MT_Scene_SetResActiveById(target, k->body[12] == 0 ? 1 : 0);
    }
  });
}

void evtMainUpdateBustUpNodes(int32_t frame, EvtWork* work) {
  for_nodes(work, kEvtKindBustUp, [&](EvtNode* n) {
    const int32_t side = n->channel != 0 ? 1 : 0;
    // When the event starts with no portrait key at or before its first frame, the side gets the
    // same call that a mode 1 key makes, so a portrait left from earlier does not stay.
    if (frame == work->startFrame && !latest_enabled(n, frame)) FUN_003954e0(side);
    for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next)) {
      if (!evt_key_enabled(k) || k->frame != frame) continue;
      if (k->body[8] == 0) {
        FUN_00395430(work, side, evt_body<int16_t>(k, 16), evt_body<int16_t>(k, 18), evt_body<int16_t>(k, 20));
        // Showing a portrait also makes the event wait; the mode 1 call does not.
        work->flags |= kEvtPortraitWait;
      } else if (k->body[8] == 1) {
        FUN_003954e0(side);
      }
    }
  });
}

void evtMainUpdateJQEffNodes(int32_t frame, EvtWork* work) {
  if (!work->effectTable) return;
  auto* table = qz_guest_ptr<EvtEffectTable>(work->effectTable);
  // At the start frame all slots are emptied before any key is played, so a key on that same frame
  // can fill its slot again.
  if (frame == work->startFrame) mtMiscClearAllSlotRes(table);
  for_nodes(work, kEvtKindJQEffect, [&](EvtNode* n) {
    // The slot loop is the outer one, so keys of a node on the same frame play in slot order first
    // and list order second. A key whose signed slot byte is out of range matches no pass and is
    // skipped.
    for (int32_t s = 0; s < kEvtEffectSlots; ++s) {
      for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next)) {
        if (!evt_key_enabled(k) || static_cast<int8_t>(k->body[9]) != s || k->frame != frame) continue;
        // Read for every mode but used only by modes 0 and 1. Mode 3 keeps a halfword at body+12,
        // in the same bytes as the position, so the floats mean nothing there.
        float pos[3], rot[3];
        float3(k, 12, pos);
        float3(k, 24, rot);
        switch (k->body[8]) {
          case 0:
            mtMiscSetSlotRes(table, s, static_cast<int8_t>(k->body[10]), k->body[11] != 0 ? 1 : 0);
            // The slot is filled first and then asked for its resource; 0 means that it has none,
            // and the placement is skipped. The other modes make the same check.
            if (const uint32_t res = mtMiscGetSlotRes(table, s)) MT_Scene_SetResPlacement(res, pos, rot);
            break;
          case 1:
            if (const uint32_t res = mtMiscGetSlotRes(table, s)) {
              MT_Scene_BeginResTimedMoveById(res, pos, evt_body<int16_t>(k, 10), 0);
              MT_Scene_BeginResRotateById(res, rot, evt_body<int16_t>(k, 10), 0);
            }
            break;
          case 2: mtMiscClearSlotRes(table, s); break;
          case 3:
            if (const uint32_t res = mtMiscGetSlotRes(table, s))
              MT_Scene_BeginResFadeById(res, k->body[10], evt_body<int16_t>(k, 12), 0);
            break;
          default: break;
        }
      }
    }
  });
}

void evtMainUpdateMessageNodes(int32_t frame, EvtWork* work) {
  uint32_t* window = work->messageWindow;
  if (!work->sceneSource || !evtMessageWindowIsOpen(window)) return;
  // The keys are only collected in the loop and sent as one request after it. With several on one
  // frame, the last plain message and the last choice win, while a single key asking to stop is
  // enough to make the event wait.
  int32_t plain = -1, choice = -1, choiceIndex = 0;
  bool stop = false, assist = false;
  for_nodes(work, kEvtKindMessage, [&](EvtNode* n) {
    for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next)) {
      int32_t message, branch;
      if (k->frame != frame || !evt_key_enabled(k) || sound_suppressed(work) ||
          !evtMessageChildGetValue(work, k, &message, &branch))
        continue;
      if (FUN_0039f750(window, message) != 0) {
        choice = message;
        // Branches are numbered from 1 and the flag index from 0: branch 3 gives index 2. A branch
        // above 10 gives -1, as does branch 0.
        choiceIndex = branch <= 10 ? branch - 1 : -1;
        work->choiceFlagIndex = static_cast<int16_t>(choiceIndex);
        func_005225a8("branch message mesno  =  %d nowframe = %d  branchpos= B%d\n", message, frame, branch);
      } else {
        plain = message;
        assist = k->body[14] == 1;
      }
      if (k->body[12] == 0) stop = true;
    }
  });
  if (plain < 0 && choice < 0) return;
  // The last plain message decides whether this is an assist message. It has its own wait bit and
  // returns before the normal request, so the message window is not used; the text is shown only
  // if the assist window flag is set, but the wait is set either way.
  if (assist) {
    if (stop) work->flags |= kEvtAssistWait;
    if (work->eventFlags & kEvtAssistWindow) func_003c9790(plain);
    return;
  }
  if (stop) work->flags |= kEvtMessageWait;
  evtMessageWindowRequest(window, plain, choice, choiceIndex);
}

void evtMainUpdateWaitNodes(int32_t frame, EvtWork* work) {
  EvtNode* node = nullptr;
  for_nodes(work, kEvtKindWait, [&](EvtNode* n) {
    // Only the first wait node in the list counts; keys of any further ones are ignored.
    if (!node) node = n;
  });
  if (!node) return;
  EvtChild *prev, *next;
  evtNodeFindChildrenAround(node, frame, &prev, &next);
  if (!prev || prev->frame != frame) return;
  uint32_t* window = work->messageWindow;
  // Mode 0 waits for the message window and mode 1 for the end of a fade-out. Each bit is set only
  // if there is still something to wait for at this point, so a finished message does not hold the
  // event.
  if (prev->body[8] == 0) {
    if (evtMessageWindowIsOpen(window) && !evtMessageWindowIsDone(window)) {
      work->flags |= kEvtMessageWait;
      func_005225a8("stop\n");
    }
  } else if (prev->body[8] == 1) {
    if (!H_Fade_IsFadeOutDone()) work->flags |= kEvtFadeWait;
  }
}

void evtMainUpdateJumpNodes(int32_t frame, EvtWork* work) {
  for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next)) {
    if (n->kind != kEvtKindJump) continue;
    for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next))
      if (evt_key_enabled(k) && k->frame == frame) {
        // The first matching key in node order decides, and the return ends the walk over all
        // nodes, so at most one plain jump is made per frame.
        jump(work, evt_body<int16_t>(k, 8));
        return;
      }
  }
}

void evtMainUpdateRanJumpNodes(int32_t frame, EvtWork* work) {
  for (EvtNode* n = evt_node_at(work->firstNode); n; n = evt_node_at(n->next)) {
    if (n->kind != kEvtKindRandomJump) continue;
    for (EvtChild* k = evt_child_at(n->firstKey); k; k = evt_child_at(k->next))
      if (evt_key_enabled(k) && k->frame == frame) {
        int32_t weights[4];
        // Four signed byte weights at body+8 pair with four halfword targets at body+16. Index 2
        // reads the target at body+20; the mask keeps any returned index within the four.
        for (int i = 0; i < 4; ++i) weights[i] = static_cast<int8_t>(k->body[8 + i]);
        const int32_t index = evtPickWeightedIndex(4, weights);
        jump(work, evt_body<int16_t>(k, 16 + 2 * (index & 3)));
        return;
      }
  }
}
