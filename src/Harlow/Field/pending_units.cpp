// Trap bodies of the field units and the dungeon that the field sequences and the field sounds
// call, which are not built yet.
#include "Harlow/Field/q_epl.h"
#include "Harlow/Field/q_sequence.h"

#include "platform/runtime/trap.h"

KwlnTask* Q_FldDungeon_CreateTask(KwlnTask*, int32_t, int32_t) {
  QZPC_PENDING("Q_FldDungeon_CreateTask");
  return nullptr;
}
int32_t Q_FldEvent_IsUnitWithinDistOfHero(GuestAddress, float) {
  return QZPC_PENDING("Q_FldEvent_IsUnitWithinDistOfHero");
}
