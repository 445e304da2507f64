// The per-encounter boss rules the hooks dispatch to (Battle/btl_boss.h). Actions and units are
// guest addresses of their records.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Placement of the units.
void btlBossPlaceUnits1A0();
void btlBossPlaceUnits1A1();
void btlBossPlaceUnits1A2();
void btlBossPlaceUnits1A3();
void btlBossPlaceUnits1A4();
void btlBossPlaceUnits1A5();
void btlBossPlaceUnits1A6();
void btlBossPlaceUnits1A7();
void btlBossPlaceUnits1A8();
void btlBossPlaceUnits1A9();
void btlBossPlaceUnits1AA();
void btlBossPlaceUnits1AB();
void btlBossPlaceUnits1AC();
void btlBossPlaceUnits1AD();
void btlBossPlaceUnits1AE();
void btlBossPlaceUnits1AF();
void btlBossPlaceUnits1B0();
void btlBossPlaceUnits1B1To1B3();
void btlBossPlaceUnits1B4();
void btlBossPlaceUnits1C8();

// Openings of the encounters that stage their own.
void btlBossStart1A0();
void btlBossStart1A1();
void btlBossStart1A6();
void btlBossStart1A8();

// Action creation.
int32_t btlBossOnActionCreate1A4(GuestAddress action);
int32_t btlBossOnActionCreate1A7(GuestAddress action);
int32_t btlBossOnActionCreate1AD(GuestAddress action);
int32_t btlBossOnActionCreate1AE(GuestAddress action);
int32_t btlBossOnActionCreate1AF(GuestAddress action);
int32_t btlBossOnActionCreate1B0(GuestAddress action);
int32_t btlBossOnActionCreate1B1To1B3(GuestAddress action);
int32_t btlBossOnActionCreate1B4(GuestAddress action);

// Unit load. 0x1A5, 0x1AC and 0x1B4 walk the enemy list for their boss (263, 273) or second form
// (242).
void btlBossOnUnitLoad1A4();
void btlBossOnUnitLoad1A5();
void btlBossOnUnitLoad1A8();
void btlBossOnUnitLoad1AC();
void btlBossOnUnitLoad1B4();

// The ENEMY DEAD staging.
void btlBossEnemyDead1A0();
void btlBossEnemyDead1A2();
void btlBossEnemyDead1A3();
void btlBossEnemyDead1A5();
void btlBossEnemyDead1A8();
void btlBossEnemyDead1A9();
void btlBossEnemyDead1AA();
void btlBossEnemyDead1AB();
void btlBossEnemyDead1AD();
void btlBossEnemyDead1AE();
void btlBossEnemyDead1AF();
void btlBossEnemyDead1B0();
void btlBossEnemyDead1B4();

// End checks: 1 when the battle is won.
int32_t btlBossCheck1A0();
int32_t func_002ef9d0();

// Per-frame rules, every unit.
int32_t func_002ec4b0(GuestAddress unit);
int32_t func_002ec990(GuestAddress unit);
int32_t func_002efb40(GuestAddress unit);
int32_t func_002f5d80(GuestAddress unit);
// 0x1AC's shield glow over the enemy units.
int32_t btlBossUpdateUnit1AC(GuestAddress unit);

// Result rules after a hit (source action, target action, hit record).
int32_t func_002ec190(GuestAddress source, GuestAddress target, GuestAddress result);
int32_t func_002f5bf0(GuestAddress source, GuestAddress target, GuestAddress result);

// 0x1A6: 1 while enemy 266 exists and lives.
int32_t btlBoss1A6IsStrengthAlive();

// Voice scenes the kill and endure registration queues: start functions ("vp") and step
// functions ("ip", 0 when the scene is over), each given the slot's argument (a BtlAction or null).
void btlBossVoiceScene1A1Init(void* action);
int32_t btlBossVoiceScene1A1Update(void* action);
void func_002eba50(void* action);
int32_t func_002ebec0(void* action);
void func_002eabf0(void* action);
int32_t func_002eb250(void* action);
// 0x1A4's joining scene, queued by its AI (argument 0: it finds the joined form's action).
void func_002eb2c0(void* action);
int32_t func_002eb9e0(void* action);
void func_002ee640(void* action);
int32_t func_002eea10(void* action);
void func_002ef000(void* action);
int32_t func_002ef250(void* action);
// 0x1A8's summons, one (A) and three (B), and the callbacks that expose the boss and hide it
// again ("ip", the boss unit; answer 1).
void func_002efe50(void* action);
int32_t func_002f0580(void* action);
void func_002f05f0(void* action);
int32_t func_002f0e30(void* action);
int32_t func_002efdb0(void* unit);
int32_t func_002efd20(void* unit);
void func_002f0ea0(void* action);
int32_t func_002f14a0(void* action);
void func_002f2b90(void* action);
int32_t func_002f3190(void* action);
void func_002f3320(void* action);
int32_t func_002f3520(void* action);
// 0x1AC's shield scenes (up, down) and their callbacks on the boss unit ("ip", answer 1).
void func_002f2550(void* action);
int32_t func_002f2840(void* action);
void func_002f2890(void* action);
int32_t func_002f2b40(void* action);
int32_t func_002f23d0(void* unit);
int32_t func_002f2410(void* unit);
void func_002f5660(void* action);
int32_t func_002f5870(void* action);
// 0x1AD's kill scene (its step ends it at once) and special attack.
void func_002f4410(void* action);
int32_t func_002f4480(void* action);
void func_002f3a80(void* action);
int32_t func_002f43a0(void* action);
void func_002f6840(void* action);
int32_t func_002f6ab0(void* action);

// The approach points of 0x1A7 and 0x1AA: 1 when they wrote the point from which the boss strikes.
int32_t func_002eee20(GuestAddress action, float* point);
int32_t func_002f1b60(GuestAddress action, float* point);
// 0x1B4's skill callback ("ip"): hides the second form after 40 frames.
int32_t func_002f6bc0(void* action);

// What the AI script commands of particular encounters call: boss voice scenes (for skills
// 104/306 and 307, and two more), the values of encounters 436, 421 and 432, the rule before
// encounter 432's Semblan change, the boss record's value with its attack fallback, and the
// boss flag.
void func_002efc90(GuestAddress action);
void func_002efcd0(GuestAddress action);
void func_002eab70();
void func_002eabb0();
void func_002f6bf0(int32_t value);
void func_002ec560(int32_t value);
int32_t func_002f6c20();
int32_t func_002ec590();
int32_t func_002f5320();
void func_002f5030(GuestAddress action);
int32_t func_002ecb30(GuestAddress action, int32_t value);
// 0x1A6's wheel scene (queued by func_002ecb30, argument the action): its start and its
// controller (1 while running, 0 when done).
void btlVoiceResetFadeElapsed(void* action);
int32_t func_002ed360(void* action);
// The wheel's spin (a callback packet with the action: 0 while spinning, 1 once it rests on a
// sector) and its sector test (the sector's two values, -1 for none; answers the second).
int32_t func_002ecf80(void* action);
int32_t func_002ecc60(int16_t* first, int16_t* second);
uint32_t btlGetBossFlag();
