// Trap bodies of the parts of the game data store that are not built yet.
#include "Main/dat.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

void datLoadHelpAndItemTables() { QZPC_PENDING("datLoadHelpAndItemTables"); }
void datCompendiumInit() { QZPC_PENDING("datCompendiumInit"); }
void datInitSemblan(int32_t) { QZPC_PENDING("datInitSemblan"); }
int32_t datSemblanSetPcSemblan(int32_t, int32_t) { return QZPC_PENDING("datSemblanSetPcSemblan"); }
int32_t func_001755c0() { return QZPC_PENDING("func_001755c0"); }
void datSetEquipmentId(int32_t, int32_t, int32_t) { QZPC_PENDING("datSetEquipmentId"); }
void datSetEquipPairId(int32_t, int32_t, int32_t) { QZPC_PENDING("datSetEquipPairId"); }
void datSetEquipPairValue(int32_t, int32_t, int32_t) { QZPC_PENDING("datSetEquipPairValue"); }
void datSetItemCount(int32_t, int32_t, int32_t) { QZPC_PENDING("datSetItemCount"); }
void datClearPartySavedEquipments() { QZPC_PENDING("datClearPartySavedEquipments"); }
void datSetEquipPresetLevel(int32_t, int32_t) { QZPC_PENDING("datSetEquipPresetLevel"); }
int32_t datCreateEquipmentPlain(int32_t, DatEquipEntry*) { return QZPC_PENDING("datCreateEquipmentPlain"); }
int32_t datAddHeroEquipment(const DatEquipEntry*) { return QZPC_PENDING("datAddHeroEquipment"); }
void datResetTotalBtl() { QZPC_PENDING("datResetTotalBtl"); }
void datClearCharIdBits() { QZPC_PENDING("datClearCharIdBits"); }
void datInitShufflePickCounter() { QZPC_PENDING("datInitShufflePickCounter"); }
void datClearSemblanSlotBits() { QZPC_PENDING("datClearSemblanSlotBits"); }
int32_t datCreateEquipmentRolled(int32_t, DatEquipEntry*) { return QZPC_PENDING("datCreateEquipmentRolled"); }
int32_t datSetEquipmentRecord(int32_t, int32_t, const DatEquipEntry*) { return QZPC_PENDING("datSetEquipmentRecord"); }

#include "Main/dat_semblan_calls.h"

const char* datSemblanGetRow(int32_t) {
  QZPC_PENDING("datSemblanGetRow");
  return nullptr;
}
DatSemblan* datSemblanAddToNaturalStatHeroSemblan(int32_t, int32_t, int32_t) {
  QZPC_PENDING("datSemblanAddToNaturalStatHeroSemblan");
  return nullptr;
}
DatSemblan* datSemblanAddToBonusStatByPcId(int32_t, int32_t, int32_t) {
  QZPC_PENDING("datSemblanAddToBonusStatByPcId");
  return nullptr;
}
int32_t datSemblanGetEquippedHeroSemblanSlot() { return QZPC_PENDING("datSemblanGetEquippedHeroSemblanSlot"); }
int32_t datSemblanGetEquippedHeroSemblanId() { return QZPC_PENDING("datSemblanGetEquippedHeroSemblanId"); }
int32_t FUN_00173780(int32_t, int32_t) { return QZPC_PENDING("FUN_00173780"); }
void func_00176fb0(int32_t, int16_t*, int32_t*) { QZPC_PENDING("func_00176fb0"); }
