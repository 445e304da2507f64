// The solo battle of the follower think task (mode 5): a follower that sees an enemy walks up to
// it and starts a skirmish on the field (or joins the one already running there), waits for its
// end and goes back to following or exploring; beside it the sight tests that send a follower
// into it or to a treasure, and the task that plays an opened treasure object's animation and
// removes the object.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Solo battle states (NpcThink byte 4632).
enum : uint8_t {
  kSoloPick = 0,
  kSoloApproach = 1,
  kSoloEngage = 2,
  kSoloFighting = 3,
  kSoloAfter = 4,
  kSoloEngaged = 5,
  kSoloFightingEngaged = 6,
};
// The approach: this far in front of the enemy, at this speed.
constexpr float kSoloStandOff = 200.0f, kSoloWalkSpeed = 25.6f;
// A gathered follower farther than this from the hero looks for enemies from where it stands.
constexpr float kSoloNearHero = 800.0f;
// Physical conditions after a fight that the follower reports: tired, and the two colds.
constexpr int32_t kConditionTired = 3, kConditionCold = 4, kConditionBadCold = 5;

void W_Misc_UpdateFollowerSoloBattleMode(KwlnTask* task);
// An enemy engages follower `member` (1 to 3): the follower enters its solo battle at state 5.
void FUN_0043a1a0(int32_t member, int32_t enemyRow);
// The sight tests: of the follow mode (an enemy seen from the hero's row), of the explore mode
// (from the follower's own row), and the treasure in sight (treasure-in-sight 1, explore state 6).
int32_t FUN_0043a0b0(int32_t ignored, int32_t member);
int32_t W_Misc_FollowerSeesFoe(int32_t ignored, int32_t member);
void W_Misc_CheckFollowerChestSight(int32_t member);

// ---- The treasure free task ----
struct TreasureFreeWork {
  uint8_t state;  // 0 start the animation, 1 wait for its end, 2 done
  uint8_t pad1[3];
  GuestAddress res;     // the object's scene resource
  GuestAddress object;  // FldObject
};
static_assert(sizeof(TreasureFreeWork) == 12);
KwlnTask* W_Misc_CreateTreasureFreeProcTask(GuestAddress object);
GuestAddress W_Misc_UpdateTreasureFreeProcTask(KwlnTask* task);
void W_Misc_DestroyTreasureFreeProcTask(KwlnTask* task);

// ---- Neighbours, behind one replaceable table ----
struct NpcSoloCalls {
  // The sight queries; rows are FldUnit guest addresses.
  GuestAddress (*nearest_enemy)(GuestAddress asker, float range);
  int32_t (*line_of_sight)(GuestAddress viewerModel, const float* target, float fov, float range);
  int32_t (*near_hero)(GuestAddress unit, float distance);
  GuestAddress (*find_object)(GuestAddress asker, float distance);
  // The field skirmishes.
  KwlnTask* (*skirmish_of)(GuestAddress unit);
  int32_t (*skirmish_add)(KwlnTask* skirmish, GuestAddress party, GuestAddress enemy);
  KwlnTask* (*skirmish_start)(KwlnTask* parent, GuestAddress party, GuestAddress enemy);
  // The enemy think tasks: engage this member, and mark the work of the one being fought.
  void (*enemy_engage)(int32_t enemyRow, int32_t member);
  void (*enemy_mark)(KwlnTask* think);
  // The data store.
  int32_t (*genus_defeated)(uint32_t genus);
  int32_t (*level)(int32_t character);
  int32_t (*condition)(int32_t character);
  // The treasure: the scene's resource of an id (0 when none), the model's animation, the removal.
  GuestAddress (*scene_res)(uint32_t id);
  void (*anim_set)(GuestAddress model, int32_t slot, int32_t entry, int32_t blend, int32_t loop);
  void (*destroy_object)(GuestAddress object);
};
const NpcSoloCalls& npc_solo_calls();
const NpcSoloCalls& npc_solo_default_calls();
void W_Misc_UseNpcSoloCalls(const NpcSoloCalls* calls);  // null: the neighbours' own again
