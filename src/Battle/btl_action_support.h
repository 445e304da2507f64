// The smaller action states that execute a turn which is neither a plain attack nor a skill:
// REINFORCE (a newly arrived enemy walks onto the field), SUMMON (an enemy calls up to three
// further enemies), ASSIST (the support character's random helping skill), EVENT (waits for an event function),
// ERROR (a command that cannot be carried out), ENDURE (a unit surviving a killing blow) and WAIT
// (the Wait command and the other turns that do nothing). The state handlers themselves are
// declared with the action table (Battle/btl_action.h).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BtlPacket;
struct DatUnit;

// Services the states call, in one table so that tests can stand in for them.
// Defaults: the real functions.
struct BtlActionSupportCalls {
  void (*flush_resets)(GuestAddress action);
  int32_t (*is_poisoned)(GuestAddress action);
  int32_t (*packets_of_kind)(uint16_t kind);  // living packets of one kind
  int32_t (*impact)(GuestAddress unit, int32_t anim);  // impact frame of an animation at speed 1
  int32_t (*length)(GuestAddress unit, int32_t anim);  // whole animation at speed 1
  int32_t (*physical)(int32_t skill);
  int32_t (*pick_oracle)();                            // btlSkillPickRandomOracle
  int32_t (*pick_targets)(GuestAddress action);        // btlAICommandPickAi
  void (*set_game_flag)(int32_t flag, int32_t value);
  int32_t (*item_count)(int32_t owner, int32_t item);
  int32_t (*add_item)(int32_t owner, int32_t item, int32_t delta);
  int32_t (*max_hp)(DatUnit* unit);
  int32_t (*call_event)(GuestAddress fn);  // the action's event callback ("i")
  GuestAddress (*find_model)(uint16_t type, int16_t id, uint16_t mask);  // mdlSearch
  // A loaded model taken by a unit: scene object, idle animation, restarted animation at a random
  // frame. 1 when the model has its resources.
  int32_t (*take_model)(GuestAddress unit, GuestAddress model);
  void (*add_obstacle)(GuestAddress unit);  // btlTargetAddUnitObstacle
  void (*show)(GuestAddress unit);          // btlUnitShowModel
  void (*prepare_place)(GuestAddress unit);  // func_002b77c0
  void (*home)(GuestAddress unit, float* home, float* reference);  // btlUnit0027f7c0
  GuestAddress (*alloc_state)(uint16_t kind);
  void (*release_state)(GuestAddress state);
  void (*format_path)(int32_t skill, char* path);
  GuestAddress (*create_enemy)(uint16_t id);  // a new action with a unit on the enemy side
  GuestAddress (*add_enemy)(GuestAddress group, int32_t id);  // the new data unit, 0 none
  void (*init_unit)(GuestAddress unit, int32_t id);             // btlUnitInitFromCharId
  void (*rebuild_panel)();                                      // bpRoot001fdd40
  // Packet creators (unregistered packets; null from a creator without a body).
  BtlPacket* (*skill_name)(GuestAddress unit, int32_t skill);
  BtlPacket* (*item_name)(GuestAddress unit, int32_t item);
  BtlPacket* (*command_name)(GuestAddress unit, int32_t command);
  BtlPacket* (*cast_message)(GuestAddress unit, int32_t message);
  BtlPacket* (*camera)(GuestAddress action, uint16_t state);
  BtlPacket* (*anim)(GuestAddress unit, int16_t anim, int16_t blend, float speed, int32_t mode);
  BtlPacket* (*wait_idle)(GuestAddress unit);
  BtlPacket* (*look_at_off)(GuestAddress unit, int32_t mode);
  BtlPacket* (*formation)(GuestAddress state, GuestAddress unitA, GuestAddress unitB, int32_t anchor, int32_t flags);
  BtlPacket* (*play_for)(GuestAddress state, GuestAddress unit, int32_t duration, uint64_t keepWhile, int32_t flags);
  BtlPacket* (*formation_reset)(int16_t sideMask, int16_t unitMask);
  BtlPacket* (*result)(GuestAddress actor, GuestAddress receiver, const void* resolution, int16_t outcome,
                       int16_t hitKind);
  BtlPacket* (*hp_ratio)(GuestAddress unit);
  BtlPacket* (*counter)(GuestAddress unit, int32_t gauge, int32_t delta);
  BtlPacket* (*popup)(GuestAddress source, GuestAddress target, int32_t skill, int16_t outcome, int16_t hitKind,
                      int32_t hitIndex, int32_t hitCount, const void* resolution);
  BtlPacket* (*turn_bonus)(GuestAddress action, uint32_t code);
  BtlPacket* (*comment)(GuestAddress action, int32_t index, int32_t a, int32_t b, int32_t c);
  BtlPacket* (*voice)(GuestAddress action, int32_t kind, int32_t arg1, int32_t arg2);
  BtlPacket* (*model)(GuestAddress unit, int32_t id, int32_t flags);
  BtlPacket* (*res_load)(GuestAddress unit, int32_t id, int32_t flags);
  BtlPacket* (*colour_fade)(GuestAddress unit, uint32_t colour, int32_t a, int32_t b, int32_t mode, int32_t c);
  BtlPacket* (*move)(GuestAddress unit, const float* point, float speed, int32_t mode);
  BtlPacket* (*hit)(GuestAddress action);
  BtlPacket* (*named)(GuestAddress state, const char* path, int16_t mode);
  BtlPacket* (*skill_se)(int32_t sound, int32_t defer);
  BtlPacket* (*timer)();
  BtlPacket* (*channel_cue)(int32_t slot, int32_t set, int32_t sequence);
  BtlPacket* (*replace)(int32_t value);  // btlFormation002b8f40
  BtlPacket* (*release_effects)(int16_t frames);
  BtlPacket* (*colour_lerp)(uint32_t ambient, uint32_t directional, int32_t frames);
  BtlPacket* (*colour_work)(uint32_t stage, uint32_t ambient, uint32_t directional, int32_t frames, uint16_t flags);
  BtlPacket* (*tint)(uint32_t colour, int32_t frames);
  BtlPacket* (*others_out)(GuestAddress action, uint16_t skill, int32_t frames);
  BtlPacket* (*timing)(int32_t frames);
  BtlPacket* (*screen_fade)(int32_t frames, uint16_t mode);
  BtlPacket* (*colour_fade_all)(int32_t frames);
  BtlPacket* (*fade_in)(int32_t frames);
  BtlPacket* (*set_flags)(uint32_t mask);
  BtlPacket* (*remove_flags)(uint32_t mask);
};
BtlActionSupportCalls btlActionSupportDefaultCalls();
// Null restores the defaults.
void btlActionSupportUseCalls(const BtlActionSupportCalls* calls);

// Where a reinforcement starts: `home` + 300 x the unit vector from `reference` to `home` in the
// ground plane (console float rules).
void btlActionReinforceStart(const float* home, const float* reference, float* out);
