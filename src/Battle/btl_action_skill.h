// The SKILL action state: every command that is not a plain attack (skills, items, fusion spells,
// the support character's assist) built as one graph of packets in a single update: the set-up,
// the casting in one of five variants, the screen colours and the skill's effect script, then
// target by target the hit effects, reactions, results, drains and hit reports, the comments and
// voice lines, the actor's own collapse, the closing fades and the Semblan's dismissal. The state
// handlers themselves are declared with the action table (Battle/btl_action.h).
#pragma once
#include <cstdint>

#include "Battle/btl_result_packet.h"
#include "Battle/btl_target_calc.h"
#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct BtlUnit;
struct BtlCommand;
struct DatSemblan;
struct DatUnit;

// Game data the state reads: the enemy summary table (76-byte rows by enemy id; byte 0 bit 0
// suppresses the knock-down effects on that enemy).
constexpr GuestAddress kBtlEnemySummaryWord = 0x7CE404;

// Services the skill state calls, in one table so that tests can stand in for them.
// Defaults: the real functions (trap bodies where their module is not built yet).
struct BtlActionSkillCalls {
  void (*flush_resets)(GuestAddress action);
  GuestAddress (*alloc_state)(uint16_t kind);
  void (*release_state)(GuestAddress state);
  int32_t (*is_fusion)(int32_t skill);
  int32_t (*no_target_class)(GuestAddress action);
  int32_t (*physical)(int32_t skill);
  int32_t (*any_down)(GuestAddress action);
  int32_t (*any_repelled)(GuestAddress action);
  int32_t (*nullified)(GuestAddress action);   // btlActionAnyTargetNullifiedAbsorbedOrRepelled
  int32_t (*all_own_side)(GuestAddress action);  // FUN_002d62d0
  int32_t (*support)(GuestAddress action);       // FUN_002d5fb0
  int32_t (*revives)(GuestAddress action);       // FUN_002d6090
  int32_t (*damaged)(GuestAddress action);       // FUN_002d6130
  int32_t (*scenario_hero)(GuestAddress unit);   // FUN_002d5bf0
  int32_t (*scenario_ninth)(GuestAddress unit);  // FUN_002d5c70
  uint16_t (*genus)(const BtlCommand* command);
  float (*group_bounds)(int32_t sideMask, int32_t excludeMask, float* centre, float* highest, float* lowest,
                        int32_t mode);
  int32_t (*first_time)(int32_t character);  // func_002ddc80
  uint32_t (*cutin_character)(GuestAddress action);  // func_002e33f0
  int32_t (*rand)(int32_t n);
  uint32_t (*eff_rand)();  // effMiscRand on the global state
  int32_t (*placement)(GuestAddress semblan, GuestAddress caster, int32_t skill, int32_t flag);
  int32_t (*anim_frames)(BtlUnit* unit, int32_t anim, float speed);  // impact frame
  int32_t (*anim_length)(GuestAddress unit, int32_t anim, float speed);  // whole length
  int32_t (*blend_frames)(BtlUnit* unit, int32_t anim);
  uint32_t (*alpha_colour)(GuestAddress semblan);
  DatSemblan* (*semblan_of)(int32_t character);
  float (*formation_scale)(GuestAddress unit);
  int32_t (*result_flags)(GuestAddress resultBlock);
  int32_t (*count_living)(int32_t sideMask, uint32_t status);
  int32_t (*skill_attribute)(DatUnit* unit, int32_t skill);
  void (*format_path)(int32_t skill, char* path);
  // Boss rules.
  int32_t (*boss_formations)(GuestAddress action, GuestAddress* three);  // func_002fcaa0
  int32_t (*boss_cast_blend)(GuestAddress unit);                         // func_002f9690
  int32_t (*boss_cast_anim)(GuestAddress unit, int32_t skill);           // func_002f8fd0
  GuestAddress (*boss_aura)(GuestAddress action);                        // func_002fd060
  int32_t (*boss_camera)(GuestAddress action, GuestAddress unit);        // FUN_002fdbb0
  int32_t (*boss_faces)(GuestAddress unit);                              // FUN_002fdcb0
  void (*boss_cell)(GuestAddress unit, float* point);                    // FUN_002fddb0
  GuestAddress (*boss_skill_fn)(int32_t skill);                          // FUN_002fded0
  GuestAddress (*repel_formation)(GuestAddress targetAction);            // func_002fd160
  int32_t (*is_poisoned)(GuestAddress action);
  // Packet creators (unregistered packets; null from a creator without a body).
  BtlPacket* (*skill_name)(GuestAddress unit, int32_t skill);
  BtlPacket* (*item_name)(GuestAddress unit, int32_t item);
  BtlPacket* (*cast_message)(GuestAddress unit, int32_t value);
  BtlPacket* (*hp_ratio)(GuestAddress unit);
  BtlPacket* (*counter)(GuestAddress unit, int32_t gauge, int32_t delta);
  BtlPacket* (*popup)(GuestAddress source, GuestAddress target, int32_t skill, int16_t outcome, int16_t hitKind,
                      int32_t hitIndex, int32_t hitCount, const void* resolution);
  BtlPacket* (*camera)(GuestAddress action, uint16_t state);
  BtlPacket* (*anim)(GuestAddress unit, int16_t anim, int16_t blend, float speed, int32_t mode);
  BtlPacket* (*idle_blend)(GuestAddress unit, int32_t blend);  // return to idle
  BtlPacket* (*idle_return)(GuestAddress unit, int16_t blend, float speed, int32_t mode);  // btlUnit00284f50
  BtlPacket* (*wait_idle)(GuestAddress unit);
  BtlPacket* (*rotate)(GuestAddress unit, const float* point, int32_t mode);
  BtlPacket* (*rotate_toward)(GuestAddress unit, GuestAddress target, int32_t mode);
  BtlPacket* (*look_at_point)(GuestAddress unit, const float* point, int32_t mode);
  BtlPacket* (*look_at)(GuestAddress unit, GuestAddress target, int32_t mode);
  BtlPacket* (*look_at_off)(GuestAddress unit, int32_t mode);
  BtlPacket* (*model)(GuestAddress unit, int32_t id, int32_t mode);
  BtlPacket* (*colour_fade)(GuestAddress unit, uint32_t colour, int32_t a, int32_t b, int32_t mode, int32_t c);
  BtlPacket* (*hide_weapons)(GuestAddress unit);
  BtlPacket* (*show_weapons)(GuestAddress unit);
  BtlPacket* (*res_release)(GuestAddress unit);
  BtlPacket* (*hit)(GuestAddress action);
  BtlPacket* (*step)(GuestAddress action, int32_t flag, int32_t mode);
  BtlPacket* (*turn)(GuestAddress semblan, GuestAddress action, GuestAddress target, int32_t skill);
  BtlPacket* (*dash)(GuestAddress unit, GuestAddress toward, float distance, int32_t mode);
  BtlPacket* (*named)(GuestAddress state, const char* path, int16_t mode);
  BtlPacket* (*formation)(GuestAddress state, GuestAddress unitA, GuestAddress unitB, int32_t anchor, int32_t flags);
  BtlPacket* (*play_for)(GuestAddress state, GuestAddress unit, int32_t duration, uint64_t keepWhile, int32_t flags);
  BtlPacket* (*result)(GuestAddress actor, GuestAddress receiver, const void* resolution, int16_t outcome,
                       int16_t hitKind);
  BtlPacket* (*record)(GuestAddress action);
  BtlPacket* (*turn_bonus)(GuestAddress action, uint32_t code);
  BtlPacket* (*comment)(GuestAddress action, int32_t index, int32_t a, int32_t b, int32_t c);
  BtlPacket* (*channel_cue)(int32_t slot, int32_t set, int32_t sequence);
  BtlPacket* (*skill_se)(int32_t sound, int32_t defer);
  BtlPacket* (*cue_queue)(int32_t mode);
  BtlPacket* (*stream)(int32_t channel, const char* name);
  BtlPacket* (*set_cue20)(GuestAddress unit);
  BtlPacket* (*clear_cue20)(GuestAddress unit);
  BtlPacket* (*voice)(GuestAddress action, int32_t kind, int32_t arg1, int32_t arg2);
  BtlPacket* (*sbn)(uint16_t character, uint16_t semblan);  // btlVoiceCreateSbnEfect0Packet
  BtlPacket* (*sbn_play)();
  BtlPacket* (*sbn_end)();
  BtlPacket* (*fusion_cutin)(uint32_t character, uint32_t spell);  // func_002e3de0
  BtlPacket* (*fusion_run)();                                       // func_002e3f20
  BtlPacket* (*colour_lerp)(uint32_t ambient, uint32_t directional, int32_t frames);
  BtlPacket* (*colour_work)(uint32_t stage, uint32_t ambient, uint32_t directional, int32_t frames, uint16_t flags);
  BtlPacket* (*tint)(uint32_t colour, int32_t frames);
  BtlPacket* (*others_out)(GuestAddress action, uint16_t skill, int32_t frames);
  BtlPacket* (*timing)(int32_t frames);
  BtlPacket* (*screen_fade)(int32_t frames, uint16_t mode);
  BtlPacket* (*colour_fade_all)(int32_t frames);
  BtlPacket* (*fade_in)(int32_t frames);
  BtlPacket* (*set_flags)(uint32_t mask);
  BtlPacket* (*callback)(GuestAddress fn, GuestAddress arg);
  BtlPacket* (*timer)();
};
BtlActionSkillCalls btlActionSkillDefaultCalls();
// Null restores the defaults.
void btlActionSkillUseCalls(const BtlActionSkillCalls* calls);

// Services of modules not built yet that the state calls (trap bodies in this folder's
// pending.cpp): the formation step, place and scale, the unit's weapon and resource packets, the cut-in packets, the
// other units' fade-out and the boss rules.
int32_t btlFormationGetFlags(GuestAddress resultBlock);
float btlFormationGetScale(GuestAddress unit);
BtlPacket* btlFormationCreateStepPacket(GuestAddress action, int32_t flag, int32_t mode);
BtlPacket* btlFormationCreateTurnPacket(GuestAddress semblan, GuestAddress action, GuestAddress target, int32_t skill);
BtlPacket* btlUnitCreateHideWeaponsPacket(GuestAddress unit);
BtlPacket* btlUnitCreateShowWeaponsPacket(GuestAddress unit);
BtlPacket* btlUnitCreateResReleasePacket(GuestAddress unit);
uint32_t func_002e33f0(GuestAddress action);
BtlPacket* btlVoiceCreateSbnEfect0Packet(uint16_t character, uint16_t unitId);
BtlPacket* btlVoiceCreateSbnEfect0PlayPacket();
BtlPacket* btlVoiceCreateSbnEfect0EndPacket();
BtlPacket* func_002e3de0(uint32_t character, uint32_t spell);
BtlPacket* func_002e3f20();
BtlPacket* btlMainCreateOtherUnitsFadeOutPacket(GuestAddress action, uint16_t skill, int32_t frames);
int32_t func_002fcaa0(GuestAddress action, GuestAddress* three);
int32_t func_002f9690(GuestAddress unit);
int32_t func_002f8fd0(GuestAddress unit, int32_t skill);
GuestAddress func_002fd060(GuestAddress action);
int32_t FUN_002fdbb0(GuestAddress action, GuestAddress unit);
int32_t FUN_002fdcb0(GuestAddress unit);
void FUN_002fddb0(GuestAddress unit, float* point);
GuestAddress FUN_002fded0(int32_t skill);
