// The calls the field event task makes into its neighbours (the pad task, the field's pause set
// and HUD, the time limit, fades and sound, flags, the touch words of the enemies, scripts,
// message windows, the pause menu, units and models, the field root and the battle half), behind
// one replaceable table: the program uses the neighbours' own functions (trap bodies where one
// is not built yet), tests put recorders in their place. The sight and hit-area queries and the
// kernel's tasks are called directly.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

struct FldEventTaskCalls {
  // The pause set and the HUD (null tasks are handed on; the callees ignore them).
  void (*pad_mode)(KwlnTask* pad, int32_t mode);
  void (*encounters_paused)(int32_t paused);
  void (*periodic_support_disabled)(KwlnTask* supporter, int32_t disabled);
  void (*pop_paused)(KwlnTask* pop, int32_t paused);
  void (*enemies_paused)(int32_t paused);
  void (*followers_paused)(int32_t except, int32_t paused);
  void (*smap_visible)(KwlnTask* smap, int32_t visible);
  void (*panel_visible)(KwlnTask* panel, int32_t visible);  // the party and the area panel
  void (*patrol_paused)(int32_t paused);                    // the school-trip patrol characters
  // Time limit, fades, sound and the facilities.
  int32_t (*time_limit_seconds)();    // -1: no limit runs
  void (*time_limit)(int32_t run);    // 1 unfreeze and resume, 0 freeze and pause, -1 stop
  void (*stop_channel)(int32_t channel);
  void (*event_voice)(int32_t clip);  // on channel 3
  void (*fade_out)(int32_t frames, int32_t type);
  int32_t (*fade_out_done)();
  void (*bgm_fade_out)(int32_t frames);
  void (*end_koma)();
  void (*close_assist)();  // the assist message window
  void (*sound_cue)(int32_t cueChannel, int32_t set, int32_t number);
  // Flags.
  int32_t (*flag)(int32_t flag);
  void (*set_flag)(int32_t flag, int32_t value);
  // The enemies' touch word, their grace byte and the unit groups.
  int32_t (*touched_row)();
  void (*set_touched_row)(int32_t row);
  void (*enemies_grace)(int32_t on);
  int32_t (*genus_defeated)(GuestAddress genus);
  int32_t (*held_weapon_type)(GuestAddress datUnit);
  uint8_t (*think_mode)(GuestAddress row);
  // The dungeon floor's script image and size (0 when none).
  GuestAddress (*dungeon_script)(uint32_t* size);
  // Scripts (kind 10).
  KwlnTask* (*script_from_header)(GuestAddress image, uint32_t size, int32_t procedure);
  KwlnTask* (*script_from_memory)(GuestAddress image, uint32_t size, int32_t procedure);
  void (*script_user_data)(KwlnTask* script, GuestAddress data);
  // Message windows, the area name and the field icons.
  int32_t (*mes_open)(GuestAddress file);
  int32_t (*mes_request)(int32_t message);
  void (*mes_update)();
  int32_t (*mes_open_state)();
  void (*mes_release)();
  void (*fcl_destroy_message)();
  int32_t (*pick_message)(GuestAddress first, GuestAddress second, int32_t count);
  void (*area_name)(int32_t id);
  void (*icon_visible)(KwlnTask* icon, int32_t visible);
  void (*icon_project)(KwlnTask* icon, const float* position);
  void (*draw_text)(const char* text);  // at (320, 224)
  // Models.
  void (*anim_set)(GuestAddress model, int32_t slot, int32_t id, int32_t blend, int32_t loop);
  void (*anim_speed)(GuestAddress model, float speed);
  int32_t (*anim_id)(GuestAddress model);  // slot 0
  uint16_t (*look_at_flags)(GuestAddress model);
  void (*set_look_at_flags)(GuestAddress model, uint16_t flags);
  // The pause menu and the way back.
  void (*pc_shadows_paused)(int32_t paused);
  void (*hide_pc_models)();
  void (*hide_ec_models)();
  void (*destroy_pc_badstat)();
  void (*stop_damage_effect)(GuestAddress effectTask);
  int32_t (*pc_fades_done)();
  int32_t (*ec_fades_done)();
  int32_t (*ec_setup)();
  void (*save_think_states)();
  void (*release_pc_res)(int32_t keepModels);
  void (*release_ec_res)(int32_t freeModels);
  int32_t (*equipment_id)();  // the item of the hero's equipment slot 1
  KwlnTask* (*create_camp)(KwlnTask* parent);
  void (*reattach_weapons)(GuestAddress model);  // slots 0 to 4 destroyed, free lists purged, attached
  GuestAddress (*reload_hero_model)();           // destroyed, free lists purged, loaded again
  int32_t (*hero_model_ready)(GuestAddress model);
  int32_t (*has_party_panel)();
  KwlnTask* (*create_party_panel)(KwlnTask* parent);
  int32_t (*party_panel_ready)(KwlnTask* panel);
  int32_t (*tower_field)();
  void (*init_characters)();
  void (*restore_pc)(int32_t includeHero);
  void (*show_pc)();
  void (*restore_ec)();
  void (*show_ec)();
  KwlnTask* (*create_smap)(KwlnTask* parent);
  int32_t (*pc_setup)();
  int32_t (*smap_ready)(KwlnTask* smap);
  void (*trans_wall_collision)(KwlnTask* wall, GuestAddress controller);
  void (*camera_follow)(KwlnTask* camera, uint32_t resId);
  KwlnTask* (*create_pad)(KwlnTask* root, GuestAddress controller, GuestAddress model);
  // The field root.
  void (*request_transition)(KwlnTask* root, int32_t major, int32_t minor, int32_t third);
  // The strike and the battle transition: the enemy-first encounter's start (state 4), the
  // swing's try, and the update of states 4 to 9 and 14 to 20.
  void (*start_enemy_first)(KwlnTask* task);
  void (*try_swing)(KwlnTask* task);
  void (*battle_state)(KwlnTask* task, int32_t state);
};

// The calls in force.
const FldEventTaskCalls& fld_event_task_calls();
// The neighbours' own functions.
const FldEventTaskCalls& fld_event_task_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void Q_FldEvent_UseTaskCalls(const FldEventTaskCalls* calls);

// Of the field's neighbours and the battle half, not built yet (trap bodies in this folder's
// pending.cpp).
void Q_FldDungeon_SetTransWallCollisionTask(KwlnTask* wall, GuestAddress controller);
void Q_FldEvent_StartEnemyFirstEncounter(KwlnTask* task);
void Q_FldEvent_TrySwing(KwlnTask* task);
void Q_FldEvent_UpdateBattleState(KwlnTask* task, int32_t state);
