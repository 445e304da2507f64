// Trap bodies of the parts of the game data store that are not built yet.
#include "Main/dat.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void datLoadHelpAndItemTables() { QZPC_PENDING("datLoadHelpAndItemTables"); }
void datSetEquipmentId(int32_t, int32_t, int32_t) { QZPC_PENDING("datSetEquipmentId"); }
void datSetEquipPairId(int32_t, int32_t, int32_t) { QZPC_PENDING("datSetEquipPairId"); }
void datSetEquipPairValue(int32_t, int32_t, int32_t) { QZPC_PENDING("datSetEquipPairValue"); }
void datSetItemCount(int32_t, int32_t, int32_t) { QZPC_PENDING("datSetItemCount"); }
void datClearPartySavedEquipments() { QZPC_PENDING("datClearPartySavedEquipments"); }
void datSetEquipPresetLevel(int32_t, int32_t) { QZPC_PENDING("datSetEquipPresetLevel"); }
int32_t datCreateEquipmentPlain(int32_t, DatEquipEntry*) { return QZPC_PENDING("datCreateEquipmentPlain"); }
int32_t datAddHeroEquipment(const DatEquipEntry*) { return QZPC_PENDING("datAddHeroEquipment"); }
void datInitShufflePickCounter() { QZPC_PENDING("datInitShufflePickCounter"); }
int32_t datGetEquipmentId(int32_t, int32_t) { return QZPC_PENDING("datGetEquipmentId"); }
const uint8_t* datGetAccessoryRecord(int32_t) {
  QZPC_PENDING("datGetAccessoryRecord");
  return nullptr;
}
int32_t datCreateEquipmentRolled(int32_t, DatEquipEntry*) { return QZPC_PENDING("datCreateEquipmentRolled"); }
int32_t datSetEquipmentRecord(int32_t, int32_t, const DatEquipEntry*) { return QZPC_PENDING("datSetEquipmentRecord"); }
