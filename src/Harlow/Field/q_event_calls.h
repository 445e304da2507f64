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
  void (*refresh_party_panel)();  // each member's mode on the party panel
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
  // Whether a calendar task runs (the game over's script asks it to stop, which ends the day).
  int32_t (*calendar_running)();
};

// The calls in force.
const FldEventTaskCalls& fld_event_task_calls();
// The neighbours' own functions.
const FldEventTaskCalls& fld_event_task_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void Q_FldEvent_UseTaskCalls(const FldEventTaskCalls* calls);

// ---- The strike and the battle transition (q_event_battle.cpp) ----
// The enemy-first encounter against the work's enemy row (byte 36): request, pause, state 4.
void Q_FldEvent_StartEnemyFirstEncounter(KwlnTask* task);
// The swing's start (exploration step 14): animation, weapon record, lunge steps, state 8.
void Q_FldEvent_TrySwing(KwlnTask* task);
// One update of states 4 to 9 and 14 to 20.
void Q_FldEvent_UpdateBattleState(KwlnTask* task, int32_t state);
// Fills the 52-byte battle request (guest address) for a battle against the enemy row.
void Q_FldEvent_FillBtlStartInfo(GuestAddress request, GuestAddress enemyRow);
// The swing's strike segment from the hero matrix (guest address): end point (3 floats),
// direction (3 floats) and segment (6 floats: start, end).
void Q_FldEvent_SwingHitLine(KwlnTask* task, GuestAddress heroMatrix, float* end, float* direction, float* segment);
// After a battle on a random dungeon floor: the left-behind followers whose battle-membership
// mark is set go to a free point of the hero's cell.
void Q_FldEvent_PlaceExtraPartyInHeroCell(GuestAddress request);

// The battle half's further neighbours (models, effects, sound, the battle, the field's tear-down
// and rebuild), behind their own replaceable table; the rest it shares with the task's table.
struct SgMatrix;
struct FldEventBattleCalls {
  // Models (guest addresses).
  float (*anim_frame)(GuestAddress model);  // slot 0's current frame
  void (*anim_time)(GuestAddress model, float time);
  void (*translate)(GuestAddress model, const float* v);  // post-concatenated
  int32_t (*helper_matrix)(GuestAddress model, uint16_t helper, SgMatrix* out);
  // Sound, effects, rumble and the collision world.
  void (*stream)(int32_t slot, int32_t cueChannel, int32_t set, int32_t number);
  int32_t (*epl_start)(GuestAddress effectTask, const float* position);
  void (*epl_status)(GuestAddress effectTask, int32_t slot, int32_t status);
  void (*epl_matrix)(GuestAddress effectTask, int32_t slot, const SgMatrix* matrix);
  uint32_t (*epl_frame)(GuestAddress effectTask, int32_t slot);
  int32_t (*raycast)(const float* segment, float* out);
  void (*rumble)(int32_t total, int32_t intensity, int32_t on, int32_t off);
  // Queries.
  uint32_t (*scenario_mode)();
  int32_t (*any_follower_paused)();
  int32_t (*follower_in_solo_battle)(int32_t member);
  KwlnTask* (*encounter_of)(GuestAddress row);  // the skirmish holding the enemy, or null
  int32_t (*encounter_count)(KwlnTask* encounter);
  GuestAddress (*encounter_entry)(KwlnTask* encounter, int32_t k);  // a unit row
  int32_t (*will_engage)(GuestAddress row);
  int32_t (*random_floor)();
  int32_t (*boss_floor)();
  // The swing's end and the enemy removal.
  int32_t (*idle_anim)(int32_t character);
  void (*destroy_unit)(GuestAddress row);
  int32_t (*camera_type)(KwlnTask* camera);
  void (*set_camera_type)(KwlnTask* camera, int32_t type);
  void (*smap_fixed)(KwlnTask* smap, int32_t on);
  void (*time_limit_frozen)(int32_t on);
  // The encounter fade and the battle.
  void (*battle_fade)(int32_t type);
  int32_t (*battle_fade_allows)();
  KwlnTask* (*battle_start)(GuestAddress request);
  // Tear-down.
  void (*stop_floor_effect)();
  void (*save_camera)(void* state, KwlnTask* camera);
  void (*release_field_buffer)();
  void (*apply_pc_weapon_anims)();
  void (*destroy_encounter_tasks)();
  void (*destroy_battle_effects)();
  void (*destroy_field_res)(GuestAddress resource);
  void (*scene_destroy)();
  void (*clear_effect_layer)(int32_t layer);
  // Back from the battle.
  int32_t (*fldpac_loaded)();
  int32_t (*fpc_loaded)();
  void (*request_fldpac)(int32_t major, int32_t minor);
  void (*destroy_fldpac)();
  void (*destroy_fpc)();
  void (*set_hp)(int32_t character, int32_t hp);
  void (*clear_bad_status)(int32_t character, uint32_t bits);
  void (*request_battle_effect_archive)();
  void (*create_ec_models)();
  GuestAddress (*request_table)(int32_t major, int32_t minor);
  int32_t (*install_table)(GuestAddress request);
  GuestAddress (*request_script)(int32_t major);
  int32_t (*install_script)(GuestAddress request, int32_t major);
  void (*scene_load)(int32_t major, int32_t minor);
  void (*apply_placement)(KwlnTask* root);  // the placement of the root handed to the scene
  void (*alt_minor)(KwlnTask* root);        // the root's alternative minor id handed to the scene
  int32_t (*create_battle_effects)();
  int32_t (*battle_effects_loaded)();
  int32_t (*ec_models_streamed)();
  int32_t (*scene_load_finished)();
  void (*shorten_reaper)(KwlnTask* pop, uint32_t factor);
  void (*summon_reaper)(KwlnTask* pop);
  void (*place_teleport_pad)();
  void (*recreate_object_models)();
  void (*rebuild_event_grid)();
  KwlnTask* (*create_camera)(KwlnTask* root);
  void (*restore_camera)(KwlnTask* camera, const void* state);
  KwlnTask* (*stream_task)(KwlnTask* parent);  // the after-battle stream
  int32_t (*stream_finished)(KwlnTask* stream);
  KwlnTask* (*create_trans_wall)(KwlnTask* root, GuestAddress controller);
  void (*start_bgm)();
  void (*start_floor_effect)();
  void (*fade_in)();
};

const FldEventBattleCalls& fld_event_battle_calls();
const FldEventBattleCalls& fld_event_battle_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void Q_FldEvent_UseBattleCalls(const FldEventBattleCalls* calls);

// Of the teleport pad and the field objects (q_unit_object.h).
void Q_FldDungeon_PlaceTeleportPad();
void Q_FldObject_RecreateModels();
