// The field event task "field event": once per update it decides what the hero's surroundings
// offer and what the pad asks for (enemy contact, party orders, the pause menu, the swing, hit
// areas, the dungeon scene model, treasure, NPC talk, field transitions, followers), hands over
// to a script, a message window, the pause menu or the battle half, waits, and gives the field
// back; it owns the time-up game over and the prompt icon over the hero. Its child "draw
// command" draws one text line.
#include "Harlow/Field/q_event.h"

#include <cstdio>
#include <cstring>

#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_event_calls.h"
#include "Harlow/Field/q_fldFBN.h"
#include "Harlow/Field/q_fldSight.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kAllocHint = 0x40000;
constexpr uint32_t kEventBase = 10, kDrawCmdBase = 4207;
constexpr uint16_t kPadTriangle = 0x10, kPadCross = 0x40, kPadSquare = 0x80;
constexpr uint32_t kHeroResId = 0x400;
constexpr float kObjectReach = 200.0f, kSightFov = 180.0f, kAreaFov = 120.0f;
constexpr float kFollowerFov = 90.0f, kFollowerReach = 200.0f, kIconRaise = 200.0f;
constexpr int32_t kFlagNoPauseMenu = 369, kFlagAfterCamp = 5143, kFlagTimeUp = 5149;
constexpr int32_t kTalkCooldown = 10, kTimeUpWait = 90, kTimeUpFade = 90;
// Resource and record offsets read here.
// (The NPC's talk words are the ones its placement writes.)
constexpr uint32_t kNpcModel = scene_res::kModelCharNpc, kNpcTalkKind = fbn_res::kSourceKind,
                   kNpcTalk = fbn_res::kTalkEntry, kNpcSocialTalk = fbn_res::kLinkRecord,
                   kNpcPickRows = scene_res::kNpcBlock0, kNpcPickCount = 516, kNpcMessage = scene_res::kNpcBlock1,
                   kNpcIcon = fbn_res::kIconTask;
constexpr uint32_t kResNext = 248, kFldModel = scene_res::kFldObject, kCharCtl = scene_res::kCharCtlTask;
constexpr uint32_t kModelTalkReady = 238;
constexpr uint32_t kWeaponReach = 20;
constexpr uint16_t kLookAtTalk = 0x800;
// The pause-menu costume items: equal only when neither is one, or both are the same one.
constexpr int32_t kCostumes[] = {1081, 1106, 1107, 1038, 1126, 1085, 1124};
const FldEventTaskCalls& c() { return fld_event_task_calls(); }
FldEventWork* work_of(KwlnTask* t) { return static_cast<FldEventWork*>(kwlnTaskGetWorkData(t)); }
KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
uint32_t word(GuestAddress a) { return qz_guest_read32(a); }
int32_t iword(GuestAddress a) { return static_cast<int32_t>(qz_guest_read32(a)); }
FldState* fs() { return fld_state(); }
FldUnit* hero() { return fld_party_row(0); }
const float* model_pos(GuestAddress model) { return qz_guest_ptr<float>(model) + 12; }

bool field_is(int32_t major, int32_t minor) {
  const SceneInfo* s = MT_Scene_GetScene();
  return s && s->major == major && (minor < 0 || s->minor == minor);
}
int32_t field_major() {
  const SceneInfo* s = MT_Scene_GetScene();
  return s ? s->major : -1;
}

// ---- The fixed sets ----

void pause_field(int32_t on) {
  const FldState* f = fs();
  c().pad_mode(task_at(f->padTask), on);
  c().encounters_paused(on);
  c().periodic_support_disabled(task_at(f->supporterTask), on);
  c().pop_paused(task_at(f->enemyPopTask), on);
  c().enemies_paused(on);
  c().followers_paused(0, on);
}

void show_hud(int32_t on) {
  const FldState* f = fs();
  if (KwlnTask* t = task_at(f->smapTask)) c().smap_visible(t, on);
  if (KwlnTask* t = task_at(f->partyPanelTask)) c().panel_visible(t, on);
  if (KwlnTask* t = task_at(f->areaPanelTask)) c().panel_visible(t, on);
}

// The pause of a script area or a follower's script (the full pause in its own order).
void pause_for_script() {
  const FldState* f = fs();
  c().pad_mode(task_at(f->padTask), 1);
  c().encounters_paused(1);
  c().periodic_support_disabled(task_at(f->supporterTask), 1);
  c().pop_paused(task_at(f->enemyPopTask), 1);
  c().enemies_paused(1);
  c().followers_paused(0, 1);
  show_hud(0);
  c().patrol_paused(1);
}

bool alive(GuestAddress task) { return task && kwlnTaskExists(task_at(task)); }

void end_with_children(GuestAddress* word) {
  if (KwlnTask* t = task_at(*word)) kwlnTaskDestroyWithHierarchy(t);
  *word = 0;
}

GuestAddress hero_unit() {
  const FldUnit* h = hero();
  return h->genus ? word(h->genus + 4) : 0;
}

// Starts a script and records it at byte 96.
void run_script(FldEventWork* w, KwlnTask* script) { w->scriptTask = g(script); }

GuestAddress main_script() { return word(kFldMainScript); }
uint32_t main_script_size() { return word(kFldMainScriptSize); }

// ---- Prologue ----

void start_time_up(FldEventWork* w) {
  c().stop_channel(3);
  c().event_voice(135);
  c().fade_out(kTimeUpFade, 6);
  c().bgm_fade_out(kTimeUpFade);
  c().end_koma();
  c().close_assist();
  if (alive(w->scriptTask)) kwlnTaskDestroyWithHierarchy(task_at(w->scriptTask));
  c().set_flag(kFlagTimeUp, 1);
  w->state = 29;
  w->gameOverLatch = 1;
}

// ---- NPC talk ----

GuestAddress npc_model(const FldEventWork* w) { return word(w->npcRes + kNpcModel); }

void talk_animation(FldEventWork* w, int32_t kind) {
  const GuestAddress model = npc_model(w);
  const int32_t a = w->npcSavedAnim;
  const bool m47 = field_major() == 4 || field_major() == 7;
  int32_t id;
  if (kind == 1 && m47) {
    if (a >= 4) {
      c().set_look_at_flags(model, static_cast<uint16_t>(c().look_at_flags(model) & ~kLookAtTalk));
      return;
    }
    id = a + 1;
  } else if (kind == 2 && m47) {
    id = a + 1;
  } else {
    id = a == 0 ? 3 : a + 1;
  }
  c().anim_set(model, 0, id, 7, 0);
}

void talk_begins(FldEventWork* w, int32_t kind, bool hideIcon, int32_t state) {
  const FldState* f = fs();
  c().pad_mode(task_at(f->padTask), 1);
  c().periodic_support_disabled(task_at(f->supporterTask), 1);
  w->npcSavedAnim = c().anim_id(npc_model(w));
  talk_animation(w, kind);
  if (hideIcon) c().icon_visible(task_at(word(w->npcRes + kNpcIcon)), 0);
  show_hud(0);
  w->state = state;
}

void start_talk(FldEventWork* w) {
  w->prompt = 0;
  const GuestAddress npc = w->npcRes;
  const int32_t kind = iword(npc + kNpcTalkKind);
  if (kind == 2) {
    const GuestAddress r = word(npc + kNpcSocialTalk);
    if (!r) return;  // Mend: no talk record, nothing to say
    if (iword(r + 108) != -1) {
      c().mes_open(word(npc + kNpcMessage));
      c().mes_request(c().pick_message(r, word(npc + kNpcPickRows), iword(npc + kNpcPickCount)));
      talk_begins(w, 2, true, 21);
    } else if (iword(r + 112) != -1) {
      run_script(w, c().script_from_memory(word(kFldNpcComuScript), word(kFldNpcComuScriptSize), iword(r + 112)));
      talk_begins(w, 2, true, 22);
    }
  } else if (kind == 1) {
    const GuestAddress t = word(npc + kNpcTalk);
    if (!t) return;  // Mend: no talk record, nothing to say
    const FldState* f = fs();
    if (iword(t + 8) != -1) {
      c().mes_open(f->message);
      c().mes_request(iword(t + 8));
      talk_begins(w, 1, false, 21);
    } else if (iword(t + 12) != -1) {
      run_script(w, c().script_from_memory(f->npcScript, f->npcScriptSize, iword(t + 12)));
      talk_begins(w, 1, false, 22);
    }
  }
}

// The talk animation restarts while the NPC waits (field rule: not majors 4 and 7 unless the
// saved id is below 4).
bool talk_field(const FldEventWork* w) {
  return !(field_major() == 4 || field_major() == 7) || w->npcSavedAnim < 4;
}

void restart_talk_animation(FldEventWork* w, bool print) {
  const GuestAddress model = npc_model(w);
  if (!talk_field(w) || qz_guest_ptr<uint8_t>(model)[kModelTalkReady] != 1) return;
  if (c().anim_id(model) == w->npcSavedAnim) return;
  c().anim_set(model, 0, w->npcSavedAnim, 7, 1);
  if (print) qzpf_printf("---->%d\n", 0, w->npcSavedAnim);
}

void end_talk(FldEventWork* w) {
  c().mes_release();
  c().fcl_destroy_message();
  const GuestAddress model = npc_model(w);
  if (talk_field(w) && c().anim_id(model) != w->npcSavedAnim) c().anim_set(model, 0, w->npcSavedAnim, 16, 1);
  const FldState* f = fs();
  c().icon_visible(task_at(word(w->npcRes + kNpcIcon)), 1);
  c().periodic_support_disabled(task_at(f->supporterTask), 0);
  c().pad_mode(task_at(f->padTask), 0);
  show_hud(1);
  w->talkCooldown = kTalkCooldown;
  w->state = 1;
}

// ---- Exploration ----

// A script that pauses the whole field: recorded, the field paused and the HUD hidden.
void start_paused_script(FldEventWork* w, KwlnTask* script) {
  run_script(w, script);
  pause_field(1);
  show_hud(0);
  w->prompt = 0;
  w->state = 2;
}

void open_pause_menu(FldEventWork* w) {
  FldState* f = fs();
  end_with_children(&f->padTask);
  end_with_children(&f->smapTask);
  end_with_children(&f->partyPanelTask);
  if (KwlnTask* t = task_at(f->areaPanelTask)) c().panel_visible(t, 0);
  c().pc_shadows_paused(1);
  c().hide_pc_models();
  c().hide_ec_models();
  c().pop_paused(task_at(f->enemyPopTask), 1);
  c().enemies_paused(1);
  c().followers_paused(0, 1);
  c().periodic_support_disabled(task_at(f->supporterTask), 1);
  c().time_limit(0);
  c().destroy_pc_badstat();
  c().stop_damage_effect(f->battleEffectTasks[3]);  // "field/btl_effect/F_DAMEJI.EPL", byte 4608
  c().close_assist();
  w->state = 23;
}

// Step 12: a hit area. Returns true when the update stops.
bool hit_area(FldEventWork* w, const float* heroPos, bool cross) {
  GuestAddress record = 0;
  const int32_t id = Q_FldEvent_FindFldHitAt(heroPos, &record);
  if (id == -1) {
    if (w->areaName) {
      w->areaName = 0;
      c().area_name(-1);
    }
    return false;
  }
  const FldEventTableEntry* e = fld_event_table_entry(id & 0x3FF);
  if (!e) {
    Q_Assert("q_event", 1878);
    // Mend: an index at or past the table's count is no hit (the entry would lie past the table).
    return false;
  }
  for (const int32_t flag : e->flags)
    if (flag != -1 && !c().flag(flag)) return false;
  if (e->areaName && e->areaName != w->areaName) {
    w->areaName = e->areaName;
    c().area_name(e->areaName);
  }
  if (e->facing == 1) {
    float target[3];
    fld_event_target_point(e, record, target);
    if (!Q_FldEvent_IsPosWithinFov(hero()->model, target, kAreaFov)) return false;
  }
  if (e->button) w->prompt = 1;
  const FldState* f = fs();
  if (e->procedure == -1) {
    if (e->button && !cross) return true;
    w->animatedModelRes = 0;
    if (e->modelId) {
      SceneRes* head = MT_Scene_GetResListHead(kResModelFld);
      for (GuestAddress r = g(head); r; r = word(r + kResNext)) {
        if (*qz_guest_ptr<int16_t>(r) != e->modelId) continue;
        w->animatedModelRes = r;
        const GuestAddress model = word(r + kFldModel);
        c().anim_speed(model, 1.0f);
        c().anim_set(model, 0, e->animId, 0, 0);
        break;
      }
    }
    if (e->sound != -1) c().sound_cue(6, 2, static_cast<int16_t>(e->sound & 0xFFFF));
    w->prompt = 0;
    w->hitId = static_cast<uint16_t>(id);
    w->state = 3;
    c().pad_mode(task_at(f->padTask), 1);
    return true;
  }
  if (e->button && !cross) return true;
  run_script(w, c().script_from_memory(f->scriptImage, f->scriptSize, e->procedure));
  pause_for_script();
  w->prompt = 0;
  w->state = 2;
  return true;
}

void try_swing(KwlnTask* task) {
  if (!c().tower_field()) return;
  if (field_is(32, 2) || field_is(35, 1) || field_is(37, 1) || field_is(33, -1)) return;
  c().try_swing(task);
}

void explore(KwlnTask* task, FldEventWork* w) {
  if (w->inputLock == 1 || w->interactionLock == 1) return;
  if (KwlnTask* d = task_at(w->drawCmdTask)) Q_FldEvent_SetDrawCmdText(d, 0);
  w->prompt = 0;

  // 3: an enemy touching the party.
  const int32_t touched = c().touched_row();
  if (touched >= 0) {
    // Mend: the word is checked (rows 0 to 23); an empty or defeated row resets it and resumes the
    // enemies and followers it paused, so exploration goes on at the next update.
    const FldUnit* e = fld_enemy_row(touched);
    w->enemyRow = g(e);
    if (e && e->genus && !c().genus_defeated(e->genus)) {
      w->state = 4;
      c().start_enemy_first(task);
      return;
    }
    c().set_touched_row(-1);
    c().enemies_paused(0);
    c().followers_paused(0, 0);
    return;
  }

  const uint16_t press = qz_guest_ptr<HPadRecord>(kwln::kPads)->pressed;
  const bool cross = (press & kPadCross) != 0;
  // 4: party orders.
  if ((press & kPadSquare) && Q_FldEvent_AreOrdersAllowed()) {
    c().sound_cue(0, 0, 0);
    KwlnTask* s = c().script_from_header(main_script(), main_script_size(), 2);
    run_script(w, s);
    if (s) c().script_user_data(s, 0);
    pause_field(1);
    show_hud(0);
    w->state = 2;
    return;
  }
  // 5: the pause menu.
  if (!c().flag(kFlagNoPauseMenu) && (press & kPadTriangle)) {
    open_pause_menu(w);
    return;
  }
  FldUnit* h = hero();
  // Mend: without a hero model nothing of the hero's surroundings can be measured: stop.
  if (!h->model) return;
  const GuestAddress heroRow = g(h);
  // 6: sighting.
  w->weaponType = c().held_weapon_type(hero_unit());
  // Mend: a held type past the records the enemy table file held has no record (no reach).
  w->weaponRecord = Q_FldEnemy_WeaponRecord(w->weaponType);
  float reach = 0.0f;
  if (w->weaponRecord) std::memcpy(&reach, qz_g2h(w->weaponRecord + kWeaponReach), 4);
  w->enemyRow = Q_FldEvent_FindNearestVisibleEnemyInFov(heroRow, reach, kSightFov);
  const bool sighted = w->enemyRow != 0;
  // 7: cross at a sighted enemy is the swing.
  if (!(cross && sighted)) {
    // 8 and 9: the dungeon hit area and the floor's scene model.
    for (int32_t procedure = 0; procedure < 2; ++procedure) {
      const bool near = procedure == 0 ? Q_FldEvent_IsUnitNearFldHit(heroRow) : Q_FldEvent_IsPcNearSceneModel();
      if (!near) continue;
      if (!sighted) w->prompt = 1;
      if (!cross) return;
      uint32_t size = 0;
      const GuestAddress image = c().dungeon_script(&size);
      start_paused_script(w, c().script_from_memory(image, size, procedure));
      return;
    }
    // 10: treasure.
    const GuestAddress object = Q_FldEvent_FindObjectWithinDist(heroRow, kObjectReach);
    qz_guest_write32(kFldObjectInReach, object);
    if (object) {
      if (word(object + 4)) return;
      if (!sighted) w->prompt = 1;
      if (!cross) return;
      qz_guest_write32(object + 4, 1);
      start_paused_script(w, c().script_from_memory(main_script(), main_script_size(), 0));
      return;
    }
    // 11: an NPC.
    w->npcRes = Q_FldEvent_FindInteractableNpc();
    if (w->npcRes && iword(w->npcRes + kNpcTalkKind) != 0) {
      w->prompt = 1;
      if (cross && w->talkCooldown == 0) {
        start_talk(w);
        return;
      }
    }
    // 12: hit areas, at the hero's scene resource's model.
    SceneRes* res = w->heroRes ? qz_guest_ptr<SceneRes>(w->heroRes) : nullptr;
    const GuestAddress resModel = res ? res_word(res, kNpcModel) : 0;
    if (hit_area(w, model_pos(resModel ? resModel : h->model), cross)) return;
    // 13: a follower.
    const GuestAddress p = Q_FldEvent_FindNearestPcInFov(heroRow, kFollowerFov, kFollowerReach);
    if (p && c().think_mode(p) == 1) {
      if (!sighted) w->prompt = 1;
      if (cross) {
        const FldUnit* member = qz_guest_ptr<FldUnit>(p);
        run_script(w, c().script_from_header(member->scriptImage, member->scriptSize, 9));
        pause_for_script();
        w->prompt = 0;
        w->state = 2;
        return;
      }
    }
  }
  // 14: the swing.
  if (!cross) return;
  try_swing(task);
}

// ---- The pause menu and back ----

bool costume(int32_t id) {
  for (const int32_t k : kCostumes)
    if (k == id) return true;
  return false;
}
bool costume_equal(int32_t before, int32_t after) {
  return (!costume(before) && !costume(after)) || (costume(before) && before == after);
}

bool waiting(FldEventWork* w, bool wait) { return fld_event_waiting(w, wait); }

void update_camp(KwlnTask* task, FldEventWork* w) {
  FldState* f = fs();
  FldUnit* h = hero();
  switch (w->state) {
    case 23: {
      if (waiting(w, !(c().pc_fades_done() && c().ec_fades_done() && c().ec_setup()))) return;
      if (KwlnTask* t = task_at(f->transWallTask)) kwlnTaskEnableFlags(t, 0x20, 2);
      if (KwlnTask* t = task_at(f->cameraTask)) kwlnTaskEnableFlags(t, 0x20, 2);
      c().save_think_states();
      c().release_pc_res(1);
      c().release_ec_res(0);
      w->weaponType = c().held_weapon_type(hero_unit());
      w->equipmentId = c().equipment_id();
      w->campTask = g(c().create_camp(task));
      w->state = 24;
      return;
    }
    case 24: {
      if (waiting(w, alive(w->campTask))) return;
      if (c().flag(kFlagAfterCamp)) {
        c().set_flag(kFlagAfterCamp, 0);
        run_script(w, c().script_from_header(main_script(), main_script_size(), 3));
        w->state = 28;
        return;
      }
      const int32_t type = c().held_weapon_type(hero_unit());
      const int32_t item = c().equipment_id();
      if (type == w->weaponType && costume_equal(w->equipmentId, item))
        c().reattach_weapons(h->model);
      else
        h->model = c().reload_hero_model();
      w->state = 25;
      return;
    }
    case 25: {
      if (waiting(w, !c().hero_model_ready(h->model))) return;
      if (c().has_party_panel()) f->partyPanelTask = g(c().create_party_panel(task));
      if (KwlnTask* t = task_at(f->areaPanelTask)) c().panel_visible(t, 1);
      if (field_is(32, 2) || field_is(39, 1) || field_is(39, 3)) c().init_characters();
      w->state = 26;
      return;
    }
    case 26: {
      KwlnTask* panel = task_at(f->partyPanelTask);
      if (waiting(w, panel && !c().party_panel_ready(panel))) return;
      c().restore_pc(1);
      c().show_pc();
      if (panel) c().refresh_party_panel();  // the members' rows have their scene resources again
      c().restore_ec();
      c().show_ec();
      c().pop_paused(task_at(f->enemyPopTask), 0);
      if (c().tower_field()) f->smapTask = g(c().create_smap(task));
      w->state = 27;
      return;
    }
    case 27: {
      KwlnTask* smap = task_at(f->smapTask);
      const bool ready = c().pc_setup() && c().ec_setup() && c().pc_fades_done() && c().ec_fades_done() &&
                         (!smap || c().smap_ready(smap));
      if (waiting(w, !ready)) return;
      SceneRes* res = MT_Scene_GetRes(kHeroResId);
      w->heroRes = g(res);
      const GuestAddress controller = res ? res_word(res, kCharCtl) : 0;
      if (KwlnTask* t = task_at(f->transWallTask)) {
        c().trans_wall_collision(t, controller);
        kwlnTaskDisableFlags(t, 0x20, 2);
      }
      if (KwlnTask* t = task_at(f->cameraTask)) {
        c().camera_follow(t, res ? res->resID : kHeroResId);
        kwlnTaskDisableFlags(t, 0x20, 2);
      }
      c().pc_shadows_paused(0);
      if (smap && !f->smapHold) c().smap_visible(smap, 1);
      c().time_limit(1);
      f->padTask = g(c().create_pad(task_at(f->rootTask), controller, h->model));
      Q_FldEvent_SetInputLocked(task_at(f->eventTask), 0);
      c().enemies_paused(0);
      c().followers_paused(0, 0);
      c().periodic_support_disabled(task_at(f->supporterTask), 0);
      w->state = 1;
      return;
    }
    default:
      return;
  }
}

void epilogue(const FldEventWork* w) {
  const FldUnit* h = hero();
  KwlnTask* icon = task_at(h->iconTask);
  if (!icon) return;
  if (w->prompt == 1 && h->model) {
    const float* p = model_pos(h->model);
    const float over[3] = {p[0], qzpc_ee_add(p[1], kIconRaise), p[2]};
    c().icon_project(icon, over);
    c().icon_visible(icon, 1);
  } else {
    c().icon_visible(icon, 0);
  }
}

GuestAddress update_event(KwlnTask* task) { return Q_FldEvent_UpdateFldEventTask(task); }
void destroy_event(KwlnTask* task) { Q_FldEvent_DestroyFldEventTask(task); }
GuestAddress update_draw(KwlnTask* task) { return Q_FldEvent_UpdateDrawCmdTask(task); }
void destroy_draw(KwlnTask* task) { Q_FldEvent_DestroyDrawCmdTask(task); }

}  // namespace

// Addition: a waiting state (9, 15 to 19, 23 to 27) that lasts this many updates says so once on stderr.
constexpr int32_t kWaitReport = 600;

// Spare work bytes 116 to 127 (no field of the record lies there) hold the waiting-state report.
struct WaitWatch {
  int32_t state, ticks, reported;
};
static_assert(offsetof(FldEventWork, unused116) == 116 && sizeof(WaitWatch) <= 12);

bool fld_event_waiting(FldEventWork* w, bool wait) {
  auto* watch = reinterpret_cast<WaitWatch*>(w->unused116);
  if (!wait) {
    *watch = WaitWatch{};
    return false;
  }
  if (watch->state != w->state) *watch = WaitWatch{w->state, 0, 0};
  if (++watch->ticks >= kWaitReport && !watch->reported) {
    std::fprintf(stderr, "qzpc: field event: state %d waited %d ticks\n", w->state, watch->ticks);
    watch->reported = 1;
  }
  return true;
}

KwlnTask* Q_FldEvent_CreateDrawCmdTask(KwlnTask* parent) {
  void* w = sg_calloc(1, 4, kAllocHint);
  if (!w) return nullptr;
  KwlnTask* t = kwlnTaskCreateWithAutoPriority(parent, kDrawCmdBase, "draw command", update_draw, destroy_draw, w);
  if (!t) sg_free(w);  // Mend: no task to own the work, so it is given back
  return t;
}

KwlnTask* Q_FldEvent_CreateTasks(KwlnTask* parent) {
  auto* w = static_cast<FldEventWork*>(sg_calloc(1, sizeof(FldEventWork), kAllocHint));
  if (!w) return nullptr;
  KwlnTask* t = kwlnTaskCreateWithAutoPriority(parent, kEventBase, "field event", update_event, destroy_event, w);
  if (!t) {
    sg_free(w);
    return nullptr;
  }
  w->drawCmdTask = g(Q_FldEvent_CreateDrawCmdTask(t));
  return t;
}

GuestAddress Q_FldEvent_UpdateFldEventTask(KwlnTask* task) {
  FldEventWork* w = work_of(task);
  // Prologue.
  if (KwlnTask* recorded = task_at(fs()->eventTask)) work_of(recorded)->inputLock = iword(kFldEventInputLockSwitch);
  if (w->state != 0 && !w->battleTask && !w->gameOverLatch && c().time_limit_seconds() == 0) start_time_up(w);
  if (w->graceTicks == 0) {
    c().enemies_grace(0);
    w->graceTicks = -1;
  } else if (w->graceTicks > 0) {
    --w->graceTicks;
  }
  if (w->talkCooldown > 0) --w->talkCooldown;

  switch (w->state) {
    case 0:
      w->heroRes = g(MT_Scene_GetRes(kHeroResId));
      w->state = 1;
      break;
    case 1:
      explore(task, w);
      break;
    case 2:
      if (alive(w->scriptTask)) break;
      pause_field(0);
      show_hud(1);
      c().patrol_paused(0);
      w->scriptTask = 0;
      w->state = 1;
      break;
    case 3: {
      // Mend: a table released since the hit (its entry gone) leaves no transition: explore on.
      const FldEventTableEntry* e = fld_event_table_entry(w->hitId & 0x3FF);
      if (e) c().request_transition(task_at(fs()->rootTask), e->major, e->minor, e->third);
      w->state = e ? 32 : 1;
      break;
    }
    case 10:
    case 11:
    case 12:
    case 13:
      ++w->state;
      break;
    case 21:
      c().mes_update();
      if (c().mes_open_state() != 0)
        restart_talk_animation(w, true);
      else
        end_talk(w);
      break;
    case 22:
      restart_talk_animation(w, false);
      if (!alive(w->scriptTask)) {
        end_talk(w);
        w->scriptTask = 0;
      }
      break;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
      update_camp(task, w);
      break;
    case 29:
      if (c().fade_out_done()) {
        c().time_limit(-1);
        run_script(w, fld_game_over_started(c().script_from_memory(main_script(), main_script_size(), 1)));
        w->state = 31;
      }
      break;
    case 30:
      if (iword(kFldEventTimeUpWait) < kTimeUpWait) {
        c().time_limit(-1);
        qz_guest_write32(kFldEventTimeUpWait, word(kFldEventTimeUpWait) + 1);
      } else {
        run_script(w, fld_game_over_started(c().script_from_memory(main_script(), main_script_size(), 1)));
        w->state = 31;
      }
      break;
    case 31:
      // Mend: the game over's script asks the calendar to stop, and the calendar's stop ends the
      // day and takes the game back to the opening; with no calendar task nothing ever would, and
      // the screen stayed black for good. Once the script has ended without a calendar to take
      // its stop, the run stops in order with a line saying so (exit code 4).
      if (w->scriptTask && !alive(w->scriptTask)) {
        w->scriptTask = 0;
        if (!c().calendar_running())
          qzpc_stop_in_order("qzpc: stopped: the game over's script has ended, but no calendar task runs to end the "
                             "day and go back to the title (exit code 4)\n");
      }
      break;
    case 28:
      break;
    case 32:
      return kKwlnTaskEnd;
    default:
      if (w->state >= 4 && w->state <= 20) c().battle_state(task, w->state);
      break;
  }
  epilogue(w);
  return 0;
}

void Q_FldEvent_DestroyFldEventTask(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) sg_free(w);
}

GuestAddress Q_FldEvent_UpdateDrawCmdTask(KwlnTask* task) {
  const GuestAddress text = word(qz_h2g(kwlnTaskGetWorkData(task)));
  if (text) c().draw_text(qz_guest_ptr<char>(text));
  return 0;
}

void Q_FldEvent_DestroyDrawCmdTask(KwlnTask* task) {
  if (void* w = kwlnTaskGetWorkData(task)) sg_free(w);
}

void Q_FldEvent_SetDrawCmdText(KwlnTask* drawCmd, GuestAddress text) {
  if (!drawCmd) return;
  if (void* w = kwlnTaskGetWorkData(drawCmd)) qz_guest_write32(qz_h2g(w), text);
}

void Q_FldEvent_SetInteractionLocked(KwlnTask* eventTask, int32_t value) {
  if (!eventTask) return;
  if (auto* w = work_of(eventTask)) w->interactionLock = value;
}
