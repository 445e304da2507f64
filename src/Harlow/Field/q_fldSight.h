// The field's sight and distance queries: view wedge, line of sight, the engagement rule, the
// nearest enemy, party member, object or NPC, the distance tests, the party-orders rule and the
// field item reach test. Rows are guest addresses of FldUnit rows; positions three floats.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The radians-to-degrees factor of the console executable's data.
constexpr GuestAddress kFldRadToDeg = 0x7CAFA0;

// The casts the queries make, replaceable for tests (null: Q_FldFrame_Raycast again).
void Q_FldEvent_UseRaycast(int32_t (*raycast)(const float* segment, float* out));

int32_t Q_FldEvent_AreOrdersAllowed();
int32_t Q_FldEvent_IsPosWithinFov(GuestAddress viewerMatrix, const float* target, float fov);
int32_t FldEvent_HasLineOfSight(GuestAddress viewerMatrix, const float* target, float fov, float range);
int32_t Q_FldEvent_WillEnemyEngage(GuestAddress enemy);
GuestAddress Q_FldEvent_FindNearestVisibleEnemy(GuestAddress asker, float range);
GuestAddress Q_FldEvent_FindNearestVisibleEnemyInFov(GuestAddress asker, float range, float fov);
int32_t Q_FldEvent_FindNearestPcIndex(GuestAddress asker, float range);
GuestAddress Q_FldEvent_FindNearestPcUnit(GuestAddress asker, float range);
GuestAddress Q_FldEvent_FindNearestPcInFov(GuestAddress asker, float fov, float range);
// (Q_FldEvent_IsUnitWithinDistOfHero is declared in q_epl.h, where the effect slots find it.)
int32_t Q_FldEvent_AreUnitsWithinDist(GuestAddress a, GuestAddress b, float distance);
int32_t Q_FldEvent_ArePosWithinDist(const float* a, const float* b, float distance);
GuestAddress Q_FldEvent_FindObjectWithinDist(GuestAddress asker, float distance);
GuestAddress Q_FldEvent_FindInteractableNpc();
int32_t Q_FldEvent_IsUnitHero(GuestAddress row);
int32_t Q_FldEvent_IsCharNearHeroBeforeBtl(int32_t charId);

// The field event task's input lock (its work's byte 4): nothing for a null task.
struct KwlnTask;
void Q_FldEvent_SetInputLocked(KwlnTask* eventTask, int32_t value);
