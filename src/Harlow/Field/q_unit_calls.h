// The calls the party rows and the per-unit tasks make into their neighbours (the data store, the
// unit groups, the calendar, the models, the scene, the field's effect slots and the tasks built
// apart), behind one replaceable table: the program uses the neighbours' own functions (trap
// bodies where one is not built yet), tests put recorders in their place.
#pragma once
#include <cstdint>

#include "Battle/btl_main.h"
#include "Harlow/Field/fld_mover.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

struct FldPartyUnitCalls {
  // The data store.
  int32_t (*party_id)(int32_t position);
  uint32_t (*bad_status)(int32_t character);
  void (*clear_bad_status)(int32_t character, uint32_t bits);
  int32_t (*hp)(int32_t character);
  int32_t (*max_hp)(int32_t character);
  void (*set_hp)(int32_t character, int32_t hp);
  int32_t (*flag)(int32_t flag);
  int32_t (*time_slot)();
  uint32_t (*scenario_mode)();
  int32_t (*level)(int32_t character);
  int32_t (*semblan_level)(int32_t character);
  // The calendar.
  int32_t (*month)();
  int32_t (*day)();
  int32_t (*date_in_range)(int32_t month1, int32_t day1, int32_t month2, int32_t day2);
  // The battle side's unit groups.
  GuestAddress (*create_pc_genus)(int32_t character);
  void (*destroy_genus)(GuestAddress genus);
  int32_t (*genus_defeated)(GuestAddress genus);
  // The field root's field tests.
  int32_t (*fixed_field)();  // func_001a0310
  int32_t (*tower_field)();  // func_001a01c0
  // Models.
  GuestAddress (*create_model)(uint16_t type, int16_t id);
  void (*attach_weapons)(GuestAddress model);
  void (*look_at_off)(GuestAddress model);
  void (*destroy_model)(GuestAddress model);
  // The helper point's position into out; 0 when the model has no such point.
  int32_t (*helper_position)(GuestAddress model, uint16_t helper, float* out);
  // The field's effect slots (the poison effect).
  int32_t (*start_epl_slot)(GuestAddress task, const float* position);
  void (*stop_epl_slot)(GuestAddress task, int32_t slot);
  void (*set_epl_slot_status)(GuestAddress task, int32_t slot, int32_t status);
  void (*set_epl_slot_position)(GuestAddress task, int32_t slot, const float* position);
  // Tasks and records of the field root.
  KwlnTask* (*delay_model_free)(GuestAddress model);
  void (*destroy_scene_res)(uint32_t resId);
  KwlnTask* (*create_rmd_fade)(GuestAddress model, int32_t target);
  // Party support: the field icon over the hero (no parent, icon kind 0, priority 4207).
  KwlnTask* (*create_field_icon)();
  // Files: a request for a game path (0 when refused), its loaded test and its release.
  GuestAddress (*request_file)(const char* path);
  int32_t (*file_loaded)(GuestAddress request);
  void (*destroy_request)(GuestAddress request);
  // Set-up on the field: 1 when the model and its five attachment slots have loaded.
  int32_t (*model_ready)(GuestAddress model);
  // The character scene resource of party index m for the model (its record, 0 when none).
  GuestAddress (*create_char_res)(uint32_t index, int32_t shadow, GuestAddress model);
  // The base ring: a clone of the field base model at the resource's byte 488, scaled by the
  // radius and linked under the unit model's frame.
  void (*attach_base_ring)(GuestAddress sceneRes, GuestAddress model, float radius);
  void (*anim_set)(GuestAddress model, int32_t motion, int32_t loop);
  float (*anim_duration)(GuestAddress model, int32_t motion);
  void (*anim_set_time)(GuestAddress model, float time);
  int32_t (*idle_anim)(int32_t character);
  KwlnTask* (*create_mover)(GuestAddress sceneRes);
  KwlnTask* (*create_think)(int32_t member, GuestAddress row);
  void (*set_formation)(int32_t kind);  // func_00434f60
  void (*pause_followers)();            // W_Misc_SetFollowersPausedExcept (0, 1)
  int32_t (*floor_effect)();
  void (*shadow_paused)(GuestAddress shadowTask, int32_t paused);
  // The status check command: its parameter, and the enemy rows, think states, skirmishes and
  // characters it waits for or rebuilds.
  int32_t (*int_param)(int32_t n);
  int32_t (*enemy_fades_done)();  // func_001d1ce0
  int32_t (*enemies_set_up)();    // Q_FldUnit_SetupAllEcUnits
  void (*save_think_states)();
  void (*release_enemies)(int32_t freeModel);
  void (*restore_enemies)();
  void (*show_enemies)();
  void (*pause_skirmishes)(int32_t paused);
  void (*restore_all_characters)();  // datCalcInitializeCharacters
  void (*purge_free_lists)();
};

// The calls in force.
const FldPartyUnitCalls& fld_party_unit_calls();
// The neighbours' own functions.
const FldPartyUnitCalls& fld_party_unit_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void Q_FldUnit_UsePartyCalls(const FldPartyUnitCalls* calls);

// Of the battle side, not built yet (trap bodies in src/Battle/pending.cpp).
GuestAddress datUnitCreatePc(int32_t character);
void datUnitDestroyGenus(GuestAddress genus);
// Of the field root's effect slots (q_epl_slots.cpp).
int32_t Q_FldFrame_StartEplSlot(GuestAddress task, const float* position);
void Q_FldFrame_StopEplSlot(GuestAddress task, int32_t slot);
void Q_FldFrame_SetEplSlotStatus(GuestAddress task, int32_t slot, int32_t status);
void Q_FldFrame_SetEplSlotPosition(GuestAddress task, int32_t slot, const float* position);
// Of the collision mover, the dungeon floor and the party support, not built yet (trap bodies in
// this folder's pending.cpp), and of the follower think tasks (src/Pennick/pending.cpp).
int32_t Q_FldDungeon_GetFloorEffect();
KwlnTask* W_Misc_CreateNpcThinkProcTask(KwlnTask* parent, int32_t member, GuestAddress row);
void func_00434f60(int32_t kind);
void W_Misc_SetFollowersPausedExcept(int32_t except, int32_t paused);
// Of the enemy rows and the skirmishes (this folder's pending.cpp) and the battle rules
// (src/Battle/pending.cpp), not built yet (the think states: Pennick/w_stparts_ene.h).
int32_t func_001d1ce0();
int32_t Q_FldUnit_SetupAllEcUnits();
void Q_FldUnit_ReleaseEcSceneRes(int32_t freeModel);
void Q_FldUnit_RestoreEcUnits();
void Q_FldUnit_ShowEcModels();
void Q_Encount_SetPaused(int32_t paused);
void datCalcInitializeCharacters();
// The enemy rows' and the patrol rows' removal, not built yet (this folder's and src/Pennick's
// pending.cpp).
void Q_FldUnit_DestroyAllEc();
void W_StParts_DestroyKyotoNpcRows();
// Of the party support, not built yet (a trap body in this folder's pending.cpp).
KwlnTask* Q_Support_CreateFieldIconDrawTask(KwlnTask* parent, int32_t kind, uint32_t priority);
