// The healing talk: script command 394 asks a party member to heal the others with the healing
// skills of its Semblan, choosing for each member the skills that cost least for the HP missing.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Healing skills 192 to 197; kind = id - 192. Kinds 2 and 5 assume the whole missing HP, kinds 3
// to 5 reach the whole party within reach.
constexpr int32_t kHealSkillFirst = 192, kHealSkillLast = 197;
constexpr float kHealReach = 500.0f;
// The mark of a healed member: field effect 6 with the cue 3 and parameter 1.
constexpr int32_t kHealEffect = 6, kHealEffectCue = 3, kHealEffectParameter = 1;

// Codes of the heal routine.
enum : int16_t {
  kHealRanShort = 0,    // stopped before the target was full: no healing skill usable any more
  kHealFull = 1,        // the target is full, with single-target skills only
  kHealNothing = 2,     // nobody to heal, or the target absent, down, full or out of reach
  kHealNoSkill = 3,     // the healer's Semblan has no healing skill
  kHealNoneUsable = 4,  // it has healing skills, none usable now
  kHealFullGroup = 5,   // the target is full and an all-party skill was cast
};

int32_t W_Misc_ScrCmd_PARTY_TALK_ASK_HEAL();  // 394
int16_t FUN_0043a9d0(int8_t healer, int8_t target, int8_t mode);

// What the healing talk calls outside; tests put stand-ins in its place.
struct HealTalkCalls {
  const int16_t* (*skills)(int32_t character);                          // datSemblanGetSkillsByPcId: 8 ids
  int32_t (*usability)(int32_t character, int32_t skill);               // datGetPcSkillUsability: 0 usable
  int32_t (*hp_result)(int32_t skill);                                  // FUN_0017be10 (1, 1, skill, 0)'s HP
  int32_t (*cost)(int32_t character, int32_t skill);                    // datGetPcSkillCost
  int32_t (*cost_type)(int32_t character, int32_t skill);               // datGetPcSkillCostType
  int32_t (*apply)(int32_t user, int32_t target, int32_t skill, int32_t extra);  // datApplyPcSkill
  int32_t (*hp)(int32_t character);                                     // datGetHp
  void (*set_hp)(int32_t character, int32_t hp);                        // datSetHp
  int32_t (*sp)(int32_t character);                                     // datGetSp
  void (*set_sp)(int32_t character, int32_t sp);                        // datSetSp
  int32_t (*max_hp)(int32_t character);                                 // datGetMaxHp
  int32_t (*field_hp)(int32_t unit);                                    // FUN_0043c910
  int32_t (*needing)(int32_t unit);                                     // FUN_00435440
  int32_t (*defeated)(uint32_t genus);                                  // datUnitIsGenusDefeated
  int32_t (*within)(GuestAddress a, GuestAddress b, float distance);    // Q_FldEvent_AreUnitsWithinDist
  float* (*ctl_pos)(float* out, KwlnTask* controller);                  // Q_FldFrame_CtlGetPos
  void (*queue_effect)(GuestAddress delayTask, int32_t effect, const float* position, int32_t cue,
                       int32_t parameter);                              // Q_FldFrame_QueueEplSound
};
void W_Misc_UseHealTalkCalls(const HealTalkCalls* calls);  // null: the neighbours' own again
