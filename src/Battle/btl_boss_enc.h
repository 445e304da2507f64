// Per-encounter boss rules: what they call of the formations and the unit models, in one table
// so that tests can stand in for them, and what the encounters share.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/runtime/ee_int.h"
#include "platform/runtime/guest_memory.h"

struct BtlPacket;

struct BtlBossEncCalls {
  GuestAddress (*alloc_state)(uint16_t kind);
  void (*copy_record)(GuestAddress state, GuestAddress record);
  GuestAddress (*pak_file)(uint16_t member);
  BtlPacket* (*formation_packet)(GuestAddress state, GuestAddress from, GuestAddress to, int32_t mode, int32_t flags);
  BtlPacket* (*reset_packet)(int16_t sideMask, int16_t unitMask);
  void (*release_state)(GuestAddress state);
  void (*show_model)(GuestAddress unit);
  void (*hide_model)(GuestAddress unit);
  // A copy of the source model carried by the parent model in the attachment slot.
  GuestAddress (*attach_copy)(GuestAddress parent, uint16_t slot, GuestAddress source);
  // The targets of a scene's skill action and their results.
  int32_t (*pick_targets)(GuestAddress action, int32_t argument);
  void (*calc_results)(GuestAddress action);
  // The world position of a model's helper point (0 when the model has none).
  int32_t (*helper_position)(GuestAddress model, uint16_t helper, float* out);
  // A formation packet that loads and plays the named effect script (its request is made when
  // the packet is registered).
  BtlPacket* (*named_packet)(GuestAddress state, const char* path, int16_t mode);
};
BtlBossEncCalls btlBossEncDefaultCalls();
// Null restores the defaults.
void btlBossEncUseCalls(const BtlBossEncCalls* calls);

// What the encounters share.
struct BtlUnit;
namespace btl_boss_enc {
const BtlBossEncCalls& calls();
// The boss record's bytes by record position (48 .. 111); null while no battle runs.
uint8_t* record_at(uint32_t position);
// Mend: without a battle record a word reads 0 and a store changes nothing.
template <class T>
T get(uint32_t position) {
  T v{};
  if (const uint8_t* p = record_at(position)) std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
void set(uint32_t position, T v) {
  if (uint8_t* p = record_at(position)) std::memcpy(p, &v, sizeof v);
}
// Enemy n: a unit of side 1 whose id is n.
bool enemy_is(const BtlUnit* unit, uint16_t id);
BtlUnit* unit_of(GuestAddress action);
uint64_t uid_of(GuestAddress action);
// The first enemy n from the enemy list's head, the last one, or null.
BtlUnit* first_enemy(uint16_t id);
BtlUnit* last_enemy(uint16_t id);
// Registers p (null: nothing) with its owner and start delay, waiting on `after` when that is not
// 0 (wait kind 4: until it has ended; 5: until it runs or has ended); the UID, 0 for none.
uint64_t put(BtlPacket* p, uint8_t list, uint64_t owner, int16_t delay = 0, uint64_t after = 0, uint8_t kind = 4);
// A wait on a packet's UID: kind 4 until it has ended, 5 until it runs or has ended, 11 while its
// query holds it back; a wait on UID 0 (a packet that was not made) is left out.
struct Wait {
  uint8_t kind = 0;
  uint64_t uid = 0;
};
inline Wait ended(uint64_t uid) { return {4, uid}; }
inline Wait started(uint64_t uid) { return {5, uid}; }
inline Wait allows(uint64_t uid) { return {11, uid}; }
// Registers p (null: nothing) with two start waits and an end wait; the UID, 0 for none.
uint64_t put_waits(BtlPacket* p, uint8_t list, uint64_t owner, int16_t delay, Wait start0, Wait start1 = {},
                   Wait end0 = {});
// Frame counts added as the console adds words: wrapping at 32 bits (a frame count without its
// animation's speed saturates).
inline int32_t add_frames(int32_t a, int32_t b) { return qzpc_ee_add32(a, b); }
// Makes p (null: nothing) also wait on `after` (its second start wait); returns p.
BtlPacket* also(BtlPacket* p, uint64_t after, uint8_t kind = 4);
// Makes p (null: nothing) linger `frames` after it ends; returns p.
BtlPacket* lingering(BtlPacket* p, int16_t frames);
// Makes p (null: nothing) invisible to waits (not counted); returns p.
BtlPacket* uncounted(BtlPacket* p);
// Pack member n copied into a new formation state.
GuestAddress formation_state(uint16_t member);
// Gives the unit its grid cell and its position (x, 0, z).
void place(BtlUnit* unit, float x, float z);
// A place of the placement: position and formation slot (-1: the slot byte is left alone).
struct Spot {
  float x, z;
  int8_t slot;
};
// Places the party list in list order: the hero (character 1) at `hero`, every other member at
// the next of others[0..n-1]; a member past them takes the position written last. `last` holds
// that position afterwards (the enemies' placement goes on from it).
void place_party(const Spot& hero, const Spot* others, int n, float last[2]);
// A party member named by character id and its place.
struct NamedSpot {
  uint16_t charId;
  Spot spot;
};
// The same with any number of named members (named: count of them).
void place_party(const NamedSpot* named, int count, const Spot* others, int n, float last[2]);
// An enemy named by id and its place.
struct EnemySpot {
  uint16_t id;
  float x, z;
};
// Places the enemy list in list order: a named enemy at its place, every other one at the
// position written last (`last`, which the party's placement left).
void place_enemies(float last[2], const EnemySpot* spots, int count);
// The wide front: the hero at (150, 500) slot 2, the others at (-450, 400) slot 0, (-150, 500)
// slot 1, (450, 400) slot 3, and every enemy at (0, -500).
void place_wide_front();
// A boss model's glow byte one frame on: up by 32 to 255, or down by 32 to 0.
void glow_step(uint8_t& level, bool up);
// The death scene of the boss: the pack member's formation, the voice stream on channel 3 (null:
// none), the boss's fall and its return to the home placement. Returns the fall animation's UID (0 none).
uint64_t death_scene(BtlUnit* boss, uint16_t member, const char* stream);
// The fall itself: animation 18 (owned by `owner`, start delay `delay`), after it ends the
// formation reset (resetSides, 4095), the fallen rotation and the camera's NOP state, and the
// formation state f played on the boss. Returns the animation's UID.
uint64_t fall(BtlUnit* boss, GuestAddress f, uint64_t owner, int16_t delay, int16_t resetSides);
// The last step of a death voice scene: the hold released, the unit of the action killed and its
// action out of the turn order, then a 16-frame pause, screen fade and colour fade.
void scene_end(GuestAddress action, uint64_t owner);
// The end check of a battle won by its boss's death: 0 while boss `id` is missing or alive; once it
// is dead every living enemy's action gets a killing result and the fall animation, and 1.
int32_t end_with_boss(uint16_t id);
// The step of a boss's death voice scene: the enduring bit let go once the action plays (held
// while another action plays), the scene's packets waited for, then scene_end. 1 while running.
int32_t death_step(GuestAddress action);
// The hits of one target of a scene's skill action, staged on the formation packet `shown` (the
// target's formation): per hit the reaction when that packet's query allows, the hit report and
// the result once the reaction runs (and the record packet when `record`), and on the first hit
// the cast message (-1: none) on `castUnit`.
void target_hits(GuestAddress action, GuestAddress target, uint64_t shown, uint64_t owner, GuestAddress castUnit,
                 int32_t castMessage, bool record);
// The closing of a scene's skill: a 16-frame pause, the screen fade (16, fadeMode) and a 16-frame
// colour fade on list 1 and the units' 8-frame fade-in on list 0, each waiting (kind) on `on`;
// `counted` false leaves them out of the waits.
void skill_closing(uint64_t owner, uint8_t kind, uint64_t on, uint16_t fadeMode, bool counted);
// The screen colours of a skill over 16 frames (field colour lerp, colour work in `workMode`,
// tint, the other units faded out), each waiting (kind) on `on`.
void skill_colours(GuestAddress action, int32_t skill, uint64_t owner, uint8_t kind, uint64_t on, uint16_t workMode);
}  // namespace btl_boss_enc


// 0x1A6's callbacks ("ip", argument the wheel boss's unit): off the field (its action no
// combatant) and back; both answer 1.
int32_t func_002ecbe0(void* unit);
int32_t func_002ecc20(void* unit);
