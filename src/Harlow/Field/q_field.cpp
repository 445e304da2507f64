// The field state record, the field ids of the running root and the hero's pad speed; the
// "field root" task that brings a field up, plays events on it and takes it down.
#include <cstring>

#include "Harlow/Field/field.h"
#include "Harlow/Field/field_calls.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "sg/sg.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kRootPriority = 10;
constexpr int32_t kFlagEventHold = 5136;
constexpr int32_t kFlagField5137 = 5137;
constexpr GuestAddress kEnd = 0xFFFFFFFFu;

FldRootWork* work_of(const KwlnTask* task) { return static_cast<FldRootWork*>(kwlnTaskGetWorkData(task)); }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

bool in(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
// Majors whose field script rules follow the dungeon's.
bool dungeon_rule_major(int32_t major) { return in(major, 20, 28) || in(major, 40, 48); }
bool is_field(const FldRootWork* w, int32_t major, int32_t minor) { return w->major == major && w->minor == minor; }
bool event_mode(const FldRootWork* w) { return w->eventId >= 1; }
bool battle_effect_field(int32_t major) { return in(major, 30, 39) && fld_calls().dungeon.current_floor() == 0; }

// Whether the task named by a work word still runs; clears the word once it has ended.
bool still_running(GuestAddress& word) {
  if (word && kwlnTaskExists(task_at(word))) return true;
  word = 0;
  return false;
}

void set_script_phase(int32_t phase) { qz_guest_write32(kFldScriptPhase, static_cast<uint32_t>(phase)); }

// Starts the field script for a phase by the procedure rules. `headerMinusOne` forces procedure
// minor - 1 from the script header (the event field's phase 1).
void start_phase_script(KwlnTask* task, int32_t phase, bool headerMinusOne = false) {
  FldRootWork* w = work_of(task);
  FldState* f = fld_state();
  const FldCalls& c = fld_calls();
  set_script_phase(phase);
  w->scriptTask = 0;
  if (!headerMinusOne && dungeon_rule_major(w->major) && w->minor == 0) {
    uint32_t size = 0;
    if (phase == 1) {
      if (const GuestAddress image = c.dungeon.script_memory(&size))
        w->scriptTask = g(c.kernel.script_from_memory(qz_g2h(image), size, 2));
      w->blockScriptRequest = c.dungeon.request_block_script();
    } else if (phase == 2 && w->blockScriptRequest) {
      if (const GuestAddress image = c.dungeon.block_script_image(w->blockScriptRequest, &size))
        w->scriptTask = g(c.kernel.script_from_memory(qz_g2h(image), size, 0));
    }
    return;
  }
  if (!f->scriptImage) return;
  int32_t procedure;
  if (headerMinusOne || !dungeon_rule_major(w->major)) procedure = w->minor - 1;
  else if (w->minor >= 50) procedure = w->minor - 50;
  else return;
  // Mend: minor 0 of an ordinary major gave procedure -1; a negative procedure starts nothing.
  if (procedure < 0) return;
  if (phase == 1 || headerMinusOne)
    w->scriptTask = g(c.kernel.script_from_header(qz_g2h(f->scriptImage), f->scriptSize, procedure));
  else
    w->scriptTask = g(c.kernel.script_from_memory(qz_g2h(f->scriptImage), f->scriptSize, procedure));
}

void drop_loading_icon(FldRootWork* w) {
  if (KwlnTask* icon = task_at(w->loadingIconTask)) fld_calls().calendar.fade_out_loading_icon(icon);
  w->loadingIconTask = 0;
}

uint64_t smap_value() {
  uint64_t v;
  std::memcpy(&v, qz_g2h(kFldSmapBoxValue), sizeof v);
  return v;
}

SgFrame* main_camera_frame() {
  const GuestAddress camera = qz_guest_read32(kwln::kMainCamera);
  const GuestAddress frame = camera ? qz_guest_read32(camera + 4) : 0;
  return frame ? qz_guest_ptr<SgFrame>(frame) : nullptr;
}

void main_camera_identity() {
  if (SgFrame* frame = main_camera_frame()) qzsg_SgFrameSetIdentity(frame);
}

// Sub-steps of state 10 (kept in the work's first reserved word).
enum : uint32_t { kReadyPop = 0, kReadyBlock, kReadySupporter, kReadyRest };

// One state; true: go on in the same frame.
bool step(KwlnTask* task, GuestAddress& result) {
  FldRootWork* w = work_of(task);
  FldState* f = fld_state();
  const FldCalls& c = fld_calls();
  result = 0;
  switch (w->state) {
    case kFldRootEventWait: {
      KwlnTask* reader = task_at(w->eventReaderTask);
      if (!c.event.reader_ready(reader)) return false;
      FldEventPlace place{};
      const int32_t read = c.event.read_place(reader, &place);
      if (!read || place.major == 0) {
        Q_Assert("q_field", read ? 293 : 309);
        // Mend: a bad place record was polled for ever; the root keeps the place it was created with.
        func_005225a8("q_field: bad event place record, field %d/%d kept\n", w->major, w->minor);
      } else {
        w->major = static_cast<uint16_t>(place.major);
        w->minor = static_cast<uint16_t>(place.minor);
        w->placement = static_cast<uint16_t>(place.placement);
        w->altMinor = static_cast<uint16_t>(place.altMinor);
      }
      Q_Fldrc_RequestFldPac(w->major, w->minor);
      for (int32_t slot = 0; slot < 4; ++slot) c.party.destroy_pc_model(slot);
      w->state = kFldRootPac;
      return false;
    }
    case kFldRootStartup:
      if (!c.parts.startup_ready()) return false;
      if (battle_effect_field(w->major) && !c.dungeon.battle_effects_ready()) return false;
      w->state = kFldRootPac;
      return true;
    case kFldRootPac:
      if (!Q_Fldrc_IsFldPacLoaded()) return false;
      w->scriptRequest = c.parts.request_field_script(w->major);
      w->state = kFldRootScript;
      return true;
    case kFldRootScript:
      if (!c.parts.install_field_script(w->scriptRequest)) return false;
      w->scriptRequest = 0;
      set_script_phase(0);
      if (!event_mode(w)) start_phase_script(task, 0);
      w->state = kFldRootScene;
      return true;
    case kFldRootScene:
      if (!event_mode(w) && still_running(w->scriptTask)) return false;
      w->eventTableRequest = c.party.request_event_table(w->major, w->minor);
      c.kernel.scene_load(w->major, w->minor);
      c.kernel.scene_placement(w->placement);
      if (w->altMinor == 0) w->altMinor = static_cast<uint16_t>(c.parts.choose_alt_minor(w->major, w->minor));
      c.kernel.scene_alt_minor(w->altMinor);
      w->loadingIconTask = g(c.calendar.create_loading_icon(task));
      w->state = kFldRootLoad;
      return true;
    case kFldRootLoad:
      if (!c.party.event_table_installed(w->eventTableRequest)) return false;
      if (!c.kernel.scene_try_finish()) return false;
      start_phase_script(task, 3);
      w->state = kFldRootCamera;
      return true;
    case kFldRootCamera:
      if (still_running(w->scriptTask)) return false;
      f->cameraTask = g(c.parts.create_camera(task));
      if (!event_mode(w)) c.party.create_pc_units(w->startPosition);
      w->state = kFldRootParty;
      return true;
    case kFldRootParty:
      if (!event_mode(w)) {
        if (!c.party.setup_pc_units()) return false;
        c.party.show_pc_models();
        c.parts.camera_follow_hero();
        w->state = kFldRootPhase1;
        return false;
      }
      if (c.kernel.flag(kFlagEventHold) || w->fadeInHold == 1) return false;
      c.party.show_pc_models();
      c.parts.start_music(!c.event.is_social_link_event(task_at(w->eventReaderTask)));
      drop_loading_icon(w);
      w->eventViewerTask = g(c.event.create_viewer(task, task_at(w->eventReaderTask)));
      w->state = kFldRootEventPlay;
      return false;
    case kFldRootPhase1:
      start_phase_script(task, 1);
      w->state = kFldRootHelpers;
      return true;
    case kFldRootHelpers:
      if (!event_mode(w) && still_running(w->scriptTask)) return false;
      f->transWallTask = g(c.dungeon.create_trans_wall_task(task));
      c.kernel.clear_flag(kFlagField5137);
      f->enemyPopTask = g(c.pop.create(task));
      c.dungeon.place_pad_and_objects();
      f->supporterTask = g(c.supporter.create(task));
      if (c.panels.field_has_party_panel()) f->partyPanelTask = g(c.panels.create_party_panel(task));
      if (w->major <= 199) f->areaPanelTask = g(c.panels.create_area_panel(task));
      if (is_field(w, 14, 5)) w->patrolReaderTask = g(c.party.create_patrol_reader(task));
      f->smapTask = g(c.smap.create(task, smap_value()));
      w->reserved48[0] = kReadyPop;
      w->state = kFldRootReady;
      return true;
    case kFldRootReady: {
      uint32_t& sub = w->reserved48[0];
      if (sub == kReadyPop) {
        if (!c.pop.is_ready(task_at(f->enemyPopTask))) return false;
        c.pop.pause(task_at(f->enemyPopTask));
        sub = kReadyBlock;
      }
      if (sub == kReadyBlock) {
        if (w->blockScriptRequest && !c.dungeon.block_script_loaded(w->blockScriptRequest)) return false;
        if (!c.supporter.is_ready(task_at(f->supporterTask))) return false;
        c.supporter.set_periodic(0);
        sub = kReadySupporter;
      }
      if (sub == kReadySupporter) {
        if (f->partyPanelTask && !c.panels.party_panel_ready(task_at(f->partyPanelTask))) return false;
        sub = kReadyRest;
      }
      if (still_running(w->patrolReaderTask)) return false;
      if (f->smapTask && !c.smap.is_ready(task_at(f->smapTask))) return false;
      if (c.kernel.flag(kFlagEventHold) || w->fadeInHold == 1) return false;
      c.party.rebuild_event_grid();
      c.parts.start_music(1);
      Q_Field_SetPadMoveSpeed(w->major, w->minor);
      drop_loading_icon(w);
      c.kernel.fade_in();
      if (is_field(w, 32, 2)) c.kernel.fade_duration(40);
      w->state = kFldRootFadeIn;
      return false;
    }
    case kFldRootFadeIn:
      if (!c.kernel.fade_done()) return false;
      start_phase_script(task, 2);
      w->state = kFldRootPhase2;
      return false;
    case kFldRootPhase2:
      if (still_running(w->scriptTask)) return false;
      if (w->blockScriptRequest) {
        c.dungeon.destroy_block_script(w->blockScriptRequest);
        w->blockScriptRequest = 0;
      }
      f->padTask = g(c.party.create_pad_task(task));
      f->eventTask = g(c.party.create_event_tasks(task));
      if (f->enemyPopTask) c.pop.resume(task_at(f->enemyPopTask));
      c.supporter.set_periodic(1);
      c.dungeon.resume_followers();
      if (f->smapTask && !f->smapHold) c.smap.show(task_at(f->smapTask), 1);
      if (f->partyPanelTask) c.panels.show(task_at(f->partyPanelTask), 1);
      if (f->areaPanelTask) c.panels.show(task_at(f->areaPanelTask), 1);
      c.calendar.time_limit_frozen(0);
      c.calendar.time_limit_paused(0);
      w->state = kFldRootIdle;
      return false;
    case kFldRootIdle:
      if (!w->shutdownRequest) return false;
      w->state = kFldRootEnd;
      return false;
    case kFldRootEventPlay: {
      if (still_running(w->eventViewerTask)) return false;
      const int32_t start = c.event.key_free_start(task_at(w->eventReaderTask));
      if (start < 0) {
        w->state = kFldRootEnd;
        return false;
      }
      c.parts.start_music(1);
      c.calendar.field_takes_over();
      c.kernel.release_all_scripts();
      w->startPosition = static_cast<uint16_t>(start);
      c.party.create_pc_units(start);
      c.parts.apply_camera_resource();
      if (w->major <= 199) f->areaPanelTask = g(c.panels.create_area_panel(task));
      w->state = kFldRootEventParty;
      return false;
    }
    case kFldRootEventParty:
      if (!c.party.setup_pc_units()) return false;
      c.party.rebuild_event_grid();
      c.parts.camera_follow_hero();
      start_phase_script(task, 1, true);
      w->state = kFldRootEventPhase1;
      return false;
    case kFldRootEventPhase1:
      if (still_running(w->scriptTask)) return false;
      f->transWallTask = g(c.dungeon.create_trans_wall_task(task));
      Q_Field_SetPadMoveSpeed(w->major, w->minor);
      c.kernel.fade_in();
      w->state = kFldRootFadeIn;
      return false;
    case kFldRootTransition:
      if (!c.kernel.fade_done()) return false;
      c.kernel.change_seq(2, &w->transition, sizeof w->transition);
      w->state = kFldRootEnd;
      return false;
    default:
      result = kEnd;
      return false;
  }
}

}  // namespace

// ---- The field state record and the field ids ----

void Q_Field_Init() { std::memset(fld_state(), 0, sizeof(FldState)); }

void* Q_Field_Get() { return fld_state(); }

int32_t Q_Field_GetScriptPhase() { return static_cast<int32_t>(qz_guest_read32(kFldScriptPhase)); }

uint16_t Q_Field_GetMajorId(KwlnTask* root) { return work_of(root)->major; }
uint16_t Q_Field_GetMinorId(KwlnTask* root) { return work_of(root)->minor; }
uint16_t Q_Field_GetAltMinorId(KwlnTask* root) { return work_of(root)->altMinor; }
uint16_t func_001bab40(KwlnTask* root) { return work_of(root)->placement; }

void Q_Field_SetPadMoveSpeed(int32_t major, int32_t minor) {
  const FldCalls& c = fld_calls();
  float factor = 0.0f;
  float hero[3], camera[3];
  if (c.party.hero_position(hero) && c.parts.main_camera_position(camera)) {
    const float d[3] = {qzpc_ee_sub(hero[0], camera[0]), qzpc_ee_sub(hero[1], camera[1]),
                        qzpc_ee_sub(hero[2], camera[2])};
    float length = qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_add(d[0] * d[0], d[1] * d[1]), d[2] * d[2]));
    length = length < 720.0f ? 720.0f : length > 1100.0f ? 1100.0f : length;
    factor = qzpc_ee_div(length, 1100.0f) * 0.2f;
  }
  float word = 0.2f, speed = 25.6f;
  const bool fixed6 = major == 6 && (minor == 1 || minor == 2 || minor == 4 || minor == 7 || minor == 11 ||
                                     minor == 16 || minor == 20);
  if (major == 14 && minor == 5) {
    word = 0.08f;
    speed = 10.24f;
  } else if (!fixed6 && !(major == 7 && in(minor, 2, 5)) && factor > 0.0f) {
    word = factor;
    speed = factor * 128.0f;
  }
  qz_guest_write32(kFldPadSpeedFactor, qzpc_ee_bits(word));
  qz_guest_write32(kFldPadMoveSpeed, qzpc_ee_bits(speed));
  qz_guest_write32(kFldPadSpeedConst, qzpc_ee_bits(4.0f));
}

// ---- The field root ----

KwlnTask* Q_Field_CreateRootTask(KwlnTask* parent, int32_t major, int32_t minor, int32_t startPosition,
                                 int32_t placement, int32_t altMinor, int32_t floorFlags, int32_t floorParam1,
                                 int32_t floorParam2, int32_t floorParam3, int32_t eventId, int32_t eventMinor,
                                 int32_t eventVariant, int32_t eventFromHdd) {
  FldState* f = fld_state();
  const FldCalls& c = fld_calls();
  std::memset(f, 0, kFldStateRootCleared);
  auto* w = static_cast<FldRootWork*>(sg_calloc(1, sizeof(FldRootWork), 0));
  if (!w) return nullptr;
  KwlnTask* task = kwlnTaskCreate(parent, "field root", kRootPriority, Q_Field_UpdateRootTask,
                                  Q_Field_DestroyRootTask, w);
  if (!task) {
    sg_free(w);
    return nullptr;
  }
  f->rootTask = g(task);
  // Both modes keep the ids they were given: an event whose place record is bad stays on them.
  w->major = static_cast<uint16_t>(major);
  w->minor = static_cast<uint16_t>(minor);
  w->startPosition = static_cast<uint16_t>(startPosition);
  w->placement = static_cast<uint16_t>(placement);
  w->altMinor = static_cast<uint16_t>(altMinor);
  if (eventId >= 1) {
    w->eventReaderTask = g(c.event.create_reader(task, eventId, eventMinor, eventVariant, eventFromHdd));
    w->state = kFldRootEventWait;
    w->eventId = eventId;
  } else {
    c.calendar.field_takes_over();
    c.kernel.release_all_scripts();
    f->floorFlags = floorFlags;
    f->floorParam1 = static_cast<uint8_t>(floorParam1);
    f->floorParam2 = static_cast<uint8_t>(floorParam2);
    f->floorParam3 = static_cast<uint16_t>(floorParam3);
    Q_Fldrc_RequestFldPac(major, minor);
    if (battle_effect_field(major)) c.dungeon.request_battle_effects();
    w->state = kFldRootStartup;
  }
  c.parts.reset_main_camera();
  c.dungeon.reset_follower_and_smap();
  f->eplDelayTask = g(c.parts.create_epl_delay_task(task));
  return task;
}

GuestAddress Q_Field_UpdateRootTask(KwlnTask* task) {
  GuestAddress result = 0;
  while (step(task, result)) {
  }
  return result;
}
QZ_HOSTFN(Q_Field_UpdateRootTask, "ip");

void Q_Field_DestroyRootTask(KwlnTask* task) {
  FldRootWork* w = work_of(task);
  const FldCalls& c = fld_calls();
  drop_loading_icon(w);
  c.calendar.time_limit_frozen(1);
  c.calendar.time_limit_paused(1);
  c.parts.close_facility_requests();
  c.kernel.stop_channel4_fade();
  const bool change = is_field(w, 4, 10) || c.dungeon.floor_change_word();
  if (change) c.party.reset_pc_model_slots();
  c.party.destroy_all_units();
  if (KwlnTask* reader = task_at(w->eventReaderTask)) kwlnTaskDestroyWithHierarchy(reader);
  w->eventReaderTask = 0;
  c.parts.release_field_script();
  Q_Fldrc_DestroyFldPac();
  const int32_t next = c.kernel.next_seq_id();
  func_005225a8("next seq--------------------->%d\n", next);
  if (next != 2 && next != 3 && next != 5) c.kernel.scene_destroy();
  if (change) {
    c.kernel.scene_destroy();
    c.dungeon.clear_floor_change_word();
  }
  if (battle_effect_field(w->major)) c.dungeon.destroy_battle_effects();
  c.parts.clear_effect_slots();
  main_camera_identity();
  // Mend: an older root destroyed after a newer one was created left no root word.
  if (fld_state()->rootTask == g(task)) fld_state()->rootTask = 0;
  kwlnTaskSetWorkData(task, nullptr);
  sg_free(w);
}
QZ_HOSTFN(Q_Field_DestroyRootTask, "vp");

void Q_Field_ResetMainCamera() {
  SgFrame* frame = main_camera_frame();
  if (!frame) return;
  qzsg_SgFrameSetIdentity(frame);
  // Departure: the default camera position's place in the executable's data is not known; the
  // origin stands for it, and the field camera task places the camera on its first update.
  qzpc_unknown_place("the main camera's default position (Q_Field_ResetMainCamera)", "the origin (0, 0, 0)");
  frame->modelling.pos = {kFldDefaultCameraPosition[0], kFldDefaultCameraPosition[1], kFldDefaultCameraPosition[2]};
  MatrixTolerances tolerances{};
  qzsg_SgEngineGetMatrixTolerances(&tolerances);
  qzsg_SgMatrixOptimize(&frame->modelling, &tolerances);
  qzsg_SgFrameUpdateObjects(frame);
}

void Q_Eff_ClearFieldSlots() {
  for (int32_t slot : kFldClearedEffectSlots) FUN_00350080(slot);
}

void Q_Field_SetShouldShutdown(KwlnTask* task, int32_t value) {
  work_of(task)->shutdownRequest = value;
  func_005225a8("shutdown field proc\n");
}

void Q_Field_SetFadeInHold(KwlnTask* task, int32_t value) { work_of(task)->fadeInHold = value; }

void Q_Field_RequestTransition(KwlnTask* task, int32_t major, int32_t minor, int32_t startPosition) {
  FldRootWork* w = work_of(task);
  const FldCalls& c = fld_calls();
  c.party.suspend_all_think();
  w->transition.major = static_cast<uint16_t>(major);
  w->transition.minor = static_cast<uint16_t>(minor);
  w->transition.startPosition = static_cast<uint16_t>(startPosition);
  w->transition.placement = 0;
  w->transition.altMinor = 0;
  c.kernel.fade_out(2);
  w->state = kFldRootTransition;
}

void Q_Field_RequestShutdown() {
  const FldCalls& c = fld_calls();
  c.calendar.time_limit_stop();
  c.parts.hide_field();
  for (SceneRes* r = MT_Scene_GetResListHead(kResModelNpc); r; r = scene_res_at(r->next)) {
    r->flags &= ~kResFlagActive;
    if (KwlnTask* t = task_at(res_word(r, scene_res::kNpcCtlTask))) kwlnTaskEnableFlags(t, 0x20, 0);
  }
  for (SceneRes* r = MT_Scene_GetResListHead(kResFldEffect); r; r = scene_res_at(r->next)) r->flags &= ~kResFlagActive;
  if (!c.dungeon.request_shutdown()) {
    if (KwlnTask* root = task_at(fld_state()->rootTask)) Q_Field_SetShouldShutdown(root, 1);
  }
  c.party.reset_pc_model_slots();
  c.kernel.stop_sound();
}
