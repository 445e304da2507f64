// The camera states' init and update bodies, called through the state table with the camera
// block.
#pragma once

// Entry points that the state table calls with the one camera block they all share. An init
// typically reads the acting unit through camParam, works out its poses and hands them to the
// camera curve, while an update does what must be repeated per frame. Several inits return early
// when their unit is not found, leaving the previous pose and curve in place.
struct BtlCameraWork;

// The empty update of a state whose shot needs nothing per frame.
void btlCameraNoOp(BtlCameraWork* camera);

// With two or more party members the start is turned 30 degrees about the up axis; a lone member
// starts straight on and ends farther back by a share of its height.
void btlCameraInitStateEncount(BtlCameraWork* camera);
void btlCameraInitStateAnalyze(BtlCameraWork* camera);
// Only sets up the geometry; the update starts the glides, at state frames 0 and 37, so it must
// run on exactly those frames.
void btlCameraInitStateAssist(BtlCameraWork* camera);
void btlCameraUpdateStateAssist(BtlCameraWork* camera);
void btlCameraInitStateReinforce(BtlCameraWork* camera);
void btlCameraUpdateStateReinforce(BtlCameraWork* camera);
void btlCameraInitStateRoundup(BtlCameraWork* camera);
void btlCameraUpdateStateRoundup(BtlCameraWork* camera);
void btlCameraInitStateEscape(BtlCameraWork* camera);
void btlCameraInitStateEscapeMes(BtlCameraWork* camera);
void btlCameraInitStateOwn(BtlCameraWork* camera);
void btlCameraUpdateStateOwn(BtlCameraWork* camera);
void btlCameraInitStateAttackShort(BtlCameraWork* camera);
void btlCameraUpdateStateAttackShort(BtlCameraWork* camera);
void btlCameraInitStateAttackLong(BtlCameraWork* camera);
void btlCameraInitStateAttackDownP(BtlCameraWork* camera);
void btlCameraUpdateStateAttackDownP(BtlCameraWork* camera);
void btlCameraInitStateAttackDownE(BtlCameraWork* camera);
void btlCameraUpdateStateAttackDownE(BtlCameraWork* camera);
void btlCameraInitStateAttackSlip(BtlCameraWork* camera);
void btlCameraUpdateStateAttackSlip(BtlCameraWork* camera);
void btlCameraInitStateAttackComb(BtlCameraWork* camera);
void btlCameraUpdateStateAttackComb(BtlCameraWork* camera);
void btlCameraInitStateSkillReciteP(BtlCameraWork* camera);
void btlCameraUpdateStateSkillReciteP(BtlCameraWork* camera);
void btlCameraInitStateSkillReciteE(BtlCameraWork* camera);
void btlCameraUpdateStateSkillReciteE(BtlCameraWork* camera);
void btlCameraInitStateMoveTarget(BtlCameraWork* camera);
void btlCameraUpdateStateMoveTarget(BtlCameraWork* camera);
void btlCameraInitStateMoveTargetA(BtlCameraWork* camera);
void btlCameraUpdateStateMoveTargetA(BtlCameraWork* camera);
void btlCameraInitStateMoveHome(BtlCameraWork* camera);
void btlCameraUpdateStateMoveHome(BtlCameraWork* camera);
void btlCameraInitStateSkillExecPc(BtlCameraWork* camera);
void btlCameraUpdateStateSkillExecPc(BtlCameraWork* camera);
void btlCameraInitStateSkillExecEc(BtlCameraWork* camera);
void btlCameraUpdateStateSkillExecEc(BtlCameraWork* camera);
void btlCameraInitStateSkillExecOne(BtlCameraWork* camera);
void btlCameraUpdateStateSkillExecOne(BtlCameraWork* camera);
void btlCameraInitStateSkillExecRec(BtlCameraWork* camera);
void btlCameraUpdateStateSkillExecRec(BtlCameraWork* camera);
void btlCameraInitStateSkillExecPs(BtlCameraWork* camera);
void btlCameraUpdateStateSkillExecPs(BtlCameraWork* camera);
void btlCameraInitStateSemblan(BtlCameraWork* camera);
void btlCameraUpdateStateSemblan(BtlCameraWork* camera);
void btlCameraInitStateOverlimit(BtlCameraWork* camera);
void btlCameraUpdateStateOverlimit(BtlCameraWork* camera);
void btlCameraInitStateCommand(BtlCameraWork* camera);
void btlCameraUpdateStateCommand(BtlCameraWork* camera);
void btlCameraInitStateTarget(BtlCameraWork* camera);
void btlCameraUpdateStateTarget(BtlCameraWork* camera);
// Starts from the camera's current pose, so camPos and camRot must be valid on entry.
void btlCameraInitStateFree(BtlCameraWork* camera);
void btlCameraUpdateStateFree(BtlCameraWork* camera);
// Writes camPos and camRot directly and resets the curve, which makes it a cut. A zero camParam
// anchors it on the hero.
void btlCameraInitStateReset(BtlCameraWork* camera);
void btlCameraUpdateStateReset(BtlCameraWork* camera);
// A roll of 0 to 99 picks the side: 51 or more yaws through 60, 30, 0 and -30 degrees, less
// mirrors that.
void btlCameraInitStateWin(BtlCameraWork* camera);
// Yaws through 65, 40, 15 and -10 degrees, each pose 25 units farther out, with the eye never
// below height 5.
void btlCameraInitStateCondition(BtlCameraWork* camera);
void btlCameraInitStateOrder(BtlCameraWork* camera);
void btlCameraInitStateChangeForm(BtlCameraWork* camera);
// Reframes on each call and resets the curve to the result.
void btlCameraUpdateStateChangeForm(BtlCameraWork* camera);
void btlCameraInitStateRudFeather(BtlCameraWork* camera);
void btlCameraUpdateStateRudFeather(BtlCameraWork* camera);
void btlCameraInitStateAll(BtlCameraWork* camera);
void btlCameraInitStateEnemyAll(BtlCameraWork* camera);
void btlCameraInitStateTargetOnly(BtlCameraWork* camera);
