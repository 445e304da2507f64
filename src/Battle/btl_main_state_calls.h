// What the battle's main state machine calls of battle modules that are not built yet (the turn
// order, actions, units, formations, camera, sound, voice, boss rules, encounter fade, lights,
// rules and result screens). Their trap bodies are in this folder's pending.cpp. Units and actions
// are guest addresses of their records; packet creators return unregistered packets.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Declares the functions through which the main states drive the rest of a battle. Much of the
// work goes through packets: a creator builds one for a unit, an action or the whole scene and
// hands back a BtlPacket pointer, which the caller still has to register. The other calls are
// plain functions, some of which answer with an integer. Units and actions travel as GuestAddress
// values, while points, paths and output values are ordinary host pointers, so the two kinds must
// not be mixed.
struct BtlPacket;
struct BtlResultRecord;
struct KwlnTask;

// Sound and voice.
void btlSound002dcf80(int32_t channel, int32_t frames);
void btlSoundStopBgmFade(int32_t frames);
void btlSoundPlayBgm();
void btlSoundStopBattleBgm();
BtlPacket* btlSoundCreateBankLoadPacket(int32_t archive);
BtlPacket* btlSoundCreateClearCueFlag20Packet(GuestAddress unit);
BtlPacket* btlSoundCreateSetCueFlag20Packet(GuestAddress unit);
BtlPacket* btlSoundCreateSkillSEPacket(int32_t sound, int32_t defer);
BtlPacket* btlSoundCreateCueQueuePacket(int32_t mode);
// Gives the playing bit of the navigator state, or 0 when there is no battle work. The bit goes up
// when a comment's record is handed to the assist layer, so a request that is still waiting out
// its delay does not raise it.
int32_t FUN_002dba60();
BtlPacket* btlVoiceCreateIdPacket(int32_t which);
BtlPacket* btlVoiceCreateLoadPacket();
BtlPacket* btlVoiceCreateRequestPacket(GuestAddress action, int32_t kind, int32_t arg1, int32_t arg2);
int32_t func_002e42c0();
int32_t btlVoiceStartBattleStartEvent(GuestAddress action);
void btlVoiceFadeOutStream();

// Boss rules.
void btlBossInitEncounter();
BtlPacket* btlBossCreateLoadPakPacket();
void btlBossOnUnitLoad();
int32_t btlBossStart();
int32_t btlBossRunEnemyDeadHook();  // 1 when handled (unread)
void func_002fac80();
int32_t FUN_002fd7c0();

// Encounter fade.
int32_t btlFadeIsActive();
void btlFadeStart(int16_t delay);
void btlFadeStartImmediate();

// Turn order.
#include "Battle/btl_order.h"

// Actions and the battle's end.
GuestAddress btlActionCreateWithUnit(int16_t side, uint16_t charId, GuestAddress dataUnit);
int32_t btlActionSetState(GuestAddress action, uint16_t state);
int32_t btlCanReviveOnDefeat();
void btlActionResolutionReset(void* record);

// Units.
void btlUnitShowModel(GuestAddress unit);
void btlUnitHideModel(GuestAddress unit);
void btlUnitSetRandomAnimFrame(GuestAddress unit);
int32_t btlUnitGetModelAnimFrameCount(GuestAddress unit, int32_t anim, float speed);
float btlUnitGetGroupBounds(int32_t sideMask, int32_t excludeMask, float* centre, float* highest, float* lowest,
                            int32_t mode);
BtlPacket* btlUnitCreateModelPacket(GuestAddress unit, int32_t id, int32_t mode);
BtlPacket* btlUnitCreateAnimPacket(GuestAddress unit, int16_t anim, int16_t blend, float speed, int32_t mode);
BtlPacket* btlUnitCreateSetAnimFramePacket(GuestAddress unit, int32_t frame);
BtlPacket* btlUnitCreateMovePacket(GuestAddress unit, const float* point, float speed, int32_t mode);
BtlPacket* btlUnitCreateRotatePacket(GuestAddress unit, const float* point, int32_t mode);
BtlPacket* btlUnitCreateColorFadePacket(GuestAddress unit, uint32_t colour, int32_t frames, int32_t a, int32_t b,
                                        int32_t c);
BtlPacket* btlUnitCreateClearEffectFlagsPacket(GuestAddress unit);

// Formations and targets.
void btlFormationPlaceUnits();
BtlPacket* btlFormationCreateResetPacket(int16_t sideMask, int16_t unitMask);
BtlPacket* btlFormationCreateNamedPacket(GuestAddress state, const char* path, int16_t mode);
BtlPacket* btlFormationCreatePacket(GuestAddress formation, GuestAddress unitA, GuestAddress unitB, int32_t anchor,
                                    int32_t flags);
BtlPacket* func_002bb2f0(GuestAddress formation, GuestAddress unit, int32_t duration, uint64_t keepWhile,
                         int32_t flags);
int32_t btlTargetGetOpeningSide();
// Its address is stored in the navigator's call table (btlNaviDefaultCalls), so a change to the
// parameters or the return type has to fit that table's field as well.
uint16_t btlTargetGetAverageLevel(uint16_t sideMask, uint32_t ailments);
float btlTargetAddUnitObstacle(GuestAddress unit, GuestAddress none);
int32_t btlTargetRollShuffleTime(GuestAddress action);
void btlTargetStopRush();
int32_t FUN_002d1a70();
// The second argument is a situation number below kBtlNaviSituations, not a comment number: it
// picks the selector that chooses the comment. a and b go on to that selector and c holds the
// request flags. The packet asks again on later updates while an earlier request is pending, and
// with kBtlNaviWaitDone in c it also stays until the comment has ended.
BtlPacket* btlTargetCreateTargetPacket(GuestAddress action, int32_t comment, int32_t a, int32_t b, int32_t c);
// The packet has no payload. Its update stops the running comment, drops a queued one and finishes
// in the same step.
BtlPacket* btlTargetCreateEmptyPacket();
BtlPacket* btlTargetCreateResultPacket(GuestAddress actor, GuestAddress receiver, const void* resolution,
                                       int16_t outcome, int16_t hitKind);

// Camera, command calculation, time limit.
BtlPacket* btlCameraCreateSetStatePacket(GuestAddress action, uint16_t state);
void btlCameraFreeze();
void btlEffectDestroyBattleCommandCalcTaskByName();
BtlPacket* btlEffectCreateBattlePanelLoadPacket();
void func_002bfc50(int32_t frozen);
void func_002bfc70(int32_t paused);

// HP gauges and result pop-ups.
BtlPacket* btlPacketCreateHpRatio(GuestAddress unit);
BtlPacket* btlPacketCreateUnitCounter(GuestAddress unit, int32_t a, int32_t b);
BtlPacket* btlFormationCreate050aPacket(GuestAddress source, GuestAddress target, int32_t skill, int16_t outcome,
                                        int16_t hitKind, int32_t hitIndex, int32_t hitCount, const void* resolution);

// Lights, skill colours and colour packets; the physical condition.
void btlMainInitLightSetsFromScene();
void btlMainGetCommandFieldColors(uint16_t skill, uint32_t* ambient, uint32_t* directional);
void btlMainGetCommandCharColors(uint16_t skill, uint32_t* ambient, uint32_t* directional);
uint32_t FUN_0029ec00(uint16_t skill);
uint32_t FUN_0029ec50(uint16_t skill);
BtlPacket* btlMainCreateColorLerpPacket(uint32_t ambient, uint32_t directional, int32_t frames);
BtlPacket* btlMainCreateColorWorkPacket(uint32_t stage, uint32_t ambient, uint32_t directional, int32_t frames,
                                        uint16_t flags);
BtlPacket* btlMainCreateTintPacket(uint32_t colour, int32_t frames);
BtlPacket* btlCreateTimingPacket(int32_t frames);
BtlPacket* btlMainCreateFadePacket(int32_t frames, uint16_t mode);
BtlPacket* btlMainCreateColorFadePacket(int32_t frames);
// The init half of kBtlStateCondition, whose update half is btlMainUpdateStateCondition. It takes
// the state block as void*, unlike the handlers in btl_main_state.h, which take BtlStateBlock*.
void btlMainInitStateCondition(void* block);

// Rules.
int32_t FUN_00308120(int32_t skill, uint32_t statusMask);
uint16_t btlGetEncountId();

// Result screens.
KwlnTask* brRootStartBattleResult(BtlResultRecord* record);
void brRootBeginResult(KwlnTask* resultTask);
int32_t brRootIsResultActive(KwlnTask* resultTask);
void func_001f1b20(KwlnTask* resultTask);
int32_t func_001f1b40(KwlnTask* resultTask);
int32_t func_001f1f40();
