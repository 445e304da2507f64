// The calls the followers' support choices, cures and revives make into their neighbours (the
// data store's characters and skills, sound, the field's effect queue, the party panel, models,
// the unit groups and the party support's animation chooser), behind one replaceable table: the
// program uses the neighbours' own functions (trap bodies where one is not built yet), tests put
// recorders in their place. Rows, controllers, the sight queries and the think tasks' records are
// used directly.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

struct NpcSupportCalls {
  // Characters and their skills (character ids).
  const int16_t* (*skills)(int32_t character);  // the eight skill ids of its Semblan, or null
  int32_t (*skill_usability)(int32_t character, int32_t skill);  // 0 usable now
  uint32_t (*bad_status)(int32_t character);                       // without the down state
  int32_t (*get_sp)(int32_t character);
  void (*set_sp)(int32_t character, int32_t sp);
  int32_t (*get_hp)(int32_t character);
  void (*set_hp)(int32_t character, int32_t hp);
  int32_t (*max_hp)(int32_t character);
  int32_t (*apply_skill)(int32_t user, int32_t target, int32_t skill, int32_t extra);
  int32_t (*skill_cost_type)(int32_t character, int32_t skill);  // 1 HP, 2 SP
  int32_t (*skill_cost)(int32_t character, int32_t skill);
  // A sound cue (slot, channel, set, number).
  void (*sound)(int32_t slot, int32_t channel, int32_t set, int32_t number);
  // A battle-effect slot queued on the field's effect delay task with its two sound words.
  void (*queue_effect)(GuestAddress delayTask, int32_t slot, const float* position, int32_t cue, int32_t parameter);
  // The field party panel: a member's mode (0 normal).
  void (*panel_mode)(KwlnTask* panel, int32_t character, int32_t mode);
  // Models: the position of a tagged helper frame (1 when found), an animation on slot 0.
  int32_t (*helper_position)(GuestAddress model, uint16_t helper, float* out);
  void (*anim_set)(GuestAddress model, int32_t id, int32_t blend, int32_t loop);
  int32_t (*idle_anim)(int32_t character);
  // The unit groups: 1 while every member of the group is dead or absent.
  int32_t (*genus_defeated)(GuestAddress genus);
};

// The calls in force.
const NpcSupportCalls& npc_support_calls();
// The neighbours' own functions.
const NpcSupportCalls& npc_support_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void W_Misc_UseNpcSupportCalls(const NpcSupportCalls* calls);
