// Field skirmishes: the "battle(harlow)" task in which followers and enemy symbols fight on a
// dungeon floor while the hero explores, its three slots, its combatant numbering, and the lists
// of followers by HP condition that the party support reads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct SgMatrix;
struct SupportMemberList;

constexpr int kSkirmishListSize = 4;
constexpr int32_t kSkirmishNoSlot = 255;  // no slot (the table is full)

enum SkirmishState : int32_t { kSkirmishStart = 0, kSkirmishFighting = 1, kSkirmishOver = 2 };

// The task's work, 84 bytes, zeroed at creation.
struct FldSkirmish {
  int32_t state;
  int32_t slot;
  int32_t paused;
  int32_t effectSlot;  // the fight effect's slot in battle-effect task 3
  int32_t partyCount;
  int32_t enemyCount;
  GuestAddress party[kSkirmishListSize];    // FldUnit
  GuestAddress enemies[kSkirmishListSize];  // FldUnit
  int32_t counter;
  int32_t waitLimit;
  int32_t reaper;  // 1: the first enemy is the reaper and the party never strikes
  int32_t combatants;
  int32_t partyCopy;
  int32_t enemyMembers;
  int32_t acting;
};
static_assert(sizeof(FldSkirmish) == 84 && offsetof(FldSkirmish, party) == 24 && offsetof(FldSkirmish, enemies) == 40 &&
              offsetof(FldSkirmish, counter) == 56 && offsetof(FldSkirmish, acting) == 80);

// The neighbours a skirmish calls; the program uses their own functions, tests put recorders in
// their place. Effect calls name the battle-effect task by its index in the field state.
struct FldSkirmishCalls {
  uint32_t (*random)();
  int32_t (*genus_defeated)(GuestAddress genus);
  int32_t (*is_dead)(GuestAddress dataUnit, int32_t delta);
  int32_t (*heal)(GuestAddress dataUnit);                    // func_001fc720
  void (*strike)(GuestAddress attacker, GuestAddress target);  // func_001fc590
  void (*fatigue)(GuestAddress genus);                       // func_002ffb00
  int32_t (*semblan_level)(int32_t character);
  int32_t (*hp)(int32_t character);
  int32_t (*max_hp)(int32_t character);
  uint32_t (*bad_status)(int32_t character);
  int32_t (*flag)(int32_t flag);
  uint32_t (*scenario_mode)();
  int32_t (*near_hero)(GuestAddress row, float distance);
  void (*sound)(int32_t slot, int32_t channel, int32_t set, int32_t number);
  void (*anim_set)(GuestAddress model, int32_t motion, int32_t loop);
  int32_t (*anim_id)(GuestAddress model);
  void (*anim_speed)(GuestAddress model, float speed);
  void (*clear_move_points)(GuestAddress moverTask);
  // The model's world position into out.
  void (*model_position)(GuestAddress model, float* out);
  // The model's new matrix, handed to the collision controller of the scene resource.
  void (*turn_model)(GuestAddress sceneRes, const SgMatrix* matrix);
  int32_t (*start_effect)(int32_t effectTask, const float* position);
  void (*stop_effect)(int32_t effectTask, int32_t slot);
  void (*set_effect_status)(int32_t effectTask, int32_t slot, int32_t status);
  void (*panel_mode)(GuestAddress panelTask, int32_t character, int32_t mode);
  void (*run_script)(GuestAddress image, uint32_t size, int32_t procedure);
  void (*destroy_unit)(GuestAddress row);
  void (*rebuild_grid)();
  void (*reset_follower_and_smap)();
};
const FldSkirmishCalls& fld_skirmish_calls();
const FldSkirmishCalls& fld_skirmish_default_calls();
// Replaces the calls (null: the neighbours' own functions again).
void Q_Encount_UseSkirmishCalls(const FldSkirmishCalls* calls);

// The work of a skirmish task (null for null).
FldSkirmish* fld_skirmish(KwlnTask* task);

KwlnTask* func_001d8b00(KwlnTask* parent, GuestAddress party, GuestAddress enemy);
int32_t func_001d8e60(KwlnTask* skirmish, GuestAddress party, GuestAddress enemy);
GuestAddress Q_Encount_UpdateBattleTask(KwlnTask* task);
void Q_Encount_DestroyBattleTask(KwlnTask* task);
KwlnTask* func_001d8d80(GuestAddress unit);
int32_t func_001d8d50(KwlnTask* skirmish);
GuestAddress func_001d8d60(KwlnTask* skirmish, int32_t i);
GuestAddress Q_Encount_GetCombatantUnit(KwlnTask* skirmish, int32_t n);
GuestAddress Q_Encount_GetCombatantFldUnit(KwlnTask* skirmish, int32_t n);
void Q_Encount_SetPaused(int32_t paused);
void Q_Encount_DestroyTasks();
void func_001d8cb0();

int32_t Q_Encount_ListPartyBelow30PercentHp(SupportMemberList* out);
int32_t func_001d94d0(SupportMemberList* out);
int32_t Q_Encount_ListPartyBetween30And60PercentHp(SupportMemberList* out);
