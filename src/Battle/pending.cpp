// Trap bodies of the battle functions that are not built yet.
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Battle/btl_script.h"

#include "Battle/dat_calc.h"

#include "Harlow/Field/q_unit_calls.h"

#include "Battle/btl_core_calls.h"

#include "Battle/btl_main_state_calls.h"

// A packet creator that is not built yet gives no packet.
#define PENDING_PACKET(name) (QZPC_PENDING(name), static_cast<BtlPacket*>(nullptr))


#include "Battle/btl_unit.h"

#include "Battle/btl_action.h"

#include "Battle/btl_boss_rules.h"

// The boss framework's providers and the per-encounter boss rules.
#define PENDING_BOSS_V(name) \
  void name() { QZPC_PENDING(#name); }
#define PENDING_BOSS_I(name) \
  int32_t name() { return QZPC_PENDING(#name); }
#define PENDING_BOSS_IP(name) \
  int32_t name(GuestAddress) { return QZPC_PENDING(#name); }
#undef PENDING_BOSS_V
#undef PENDING_BOSS_I
#undef PENDING_BOSS_IP

#include "Battle/btl_camera_states.h"

// The camera states' shots.
#define BTL_CAMERA_STATE_PENDING(fn) \
  void fn(BtlCameraWork*) { QZPC_PENDING(#fn); }

#undef BTL_CAMERA_STATE_PENDING

#include "Battle/btl_action_turn.h"

// What the turn-start states call of the bad-status rules, buffs, targets, formations, captions
// and unit packets.

#include "Battle/btl_boss.h"
#include "Battle/btl_unit.h"

// What the units' per-frame update calls of the motion, look-at, route-search and boss modules.
// The voice scenes the kill and endure registration queues.
#define PENDING_BOSS_SCENE(start, step)                        \
  void start(void*) { QZPC_PENDING(#start); }                  \
  int32_t step(void*) { return QZPC_PENDING(#step); }
#undef PENDING_BOSS_SCENE

#include "Battle/btl_camera_geom.h"

// What the camera geometry uses of the targeting module, the boss rules, the action results.

#include "Battle/btl_action_command.h"

// What the decision states call of the skill usability tests, the
// captions, target selection, the AI, the turn timer, the rush, the analysis, the support comment,
// the approach test, the boss idle hook and the unit queries.

// What the command menu calls of the battle actions.

#include "Battle/btl_command_calc.h"

#include "Battle/btl_action_end.h"

// What the turn end calls of the all-out attack, the buffs, the turn timers and the enemy rewards.

#include "Battle/btl_boss.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit_geom.h"

// What the unit geometry calls of the boss rules, the targeting helpers and the result resolution.

#include "Battle/btl_action_move.h"

// The approach's boss-arena tests and boss points, the stumble and target-class queries and the
// Semblan movement test.

#include "Battle/btl_result_packet.h"
#include "Battle/btl_target_calc.h"

// What the result resolution and the result packets call of the AI's buff tests, the support rules
// and the navigator.

#include "Battle/btl_core_calls.h"

// What the operation rows and the support list ask of the support actions.

#include "Battle/btl_action_attack.h"

// What the attack state calls of the boss rules, the formation dash, the target packets and the
// result summaries.

#include "Battle/btl_action_skill.h"

// What the skill state calls of the result resolution, the formations, the unit packets, the
// cut-in packets, the unit fades and the boss rules.

#include "Battle/btl_target.h"

// What the AI script commands of particular encounters call of the boss rules.

#include "Battle/btl_flow_script.h"

// What the flow-script commands call of the boss rules and the navigator's message packets.

// The matrix the next formation draws with.
struct SgMatrix;
