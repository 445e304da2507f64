// The calls the follower think tasks make into their neighbours (the later follower behaviours,
// the unit groups and the data store, scripts, the pause set and HUD of the field, models and the
// party support's animation choosers, scene resources), behind one replaceable table: the program
// uses the neighbours' own functions (trap bodies where one is not built yet), tests put
// recorders in their place. Controllers, movers and the kernel's tasks are called directly.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

struct NpcThinkCalls {
  // The later modes and the revive of the fallen team-mate.
  void (*follow_mode)(KwlnTask* task);
  void (*explore_mode)(KwlnTask* task);
  void (*solo_mode)(KwlnTask* task);
  void (*revive_member)(KwlnTask* task, int32_t member, int32_t target);
  void (*clear_saved_think_states)();
  // The unit groups and the data store.
  int32_t (*genus_defeated)(GuestAddress genus);
  int32_t (*max_hp)(int32_t character);
  int32_t (*flag)(int32_t flag);
  // Scripts (priority 10): from the image's header or from script memory; the user data.
  KwlnTask* (*script_from_header)(GuestAddress image, uint32_t size, int32_t procedure);
  KwlnTask* (*script_from_memory)(GuestAddress image, uint32_t size, int32_t procedure);
  void (*script_user_data)(KwlnTask* script, GuestAddress data);
  // The pause set and the HUD (null tasks are handed on; the callees ignore them).
  void (*enemies_paused)(int32_t paused);
  void (*pad_flags)(KwlnTask* pad, int32_t flags);
  void (*reaper_timer_paused)(KwlnTask* pop, int32_t paused);  // func_001d3810
  void (*interaction_locked)(KwlnTask* event, int32_t locked);
  void (*encounters_paused)(int32_t paused);
  void (*panel_visible)(KwlnTask* panel, int32_t visible);  // the party and the area panel
  // Models (slot 0) and the animation choosers of a party character.
  int32_t (*anim_id)(GuestAddress model);
  void (*anim_set)(GuestAddress model, int32_t id, int32_t blend, int32_t loop);
  int32_t (*run_anim)(int32_t character);
  int32_t (*idle_anim)(int32_t character);
  // The current scene's resource of an id (0 when none).
  GuestAddress (*scene_res)(uint32_t id);
};

// The calls in force.
const NpcThinkCalls& npc_think_calls();
// The neighbours' own functions.
const NpcThinkCalls& npc_think_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void W_Misc_UseNpcThinkCalls(const NpcThinkCalls* calls);

