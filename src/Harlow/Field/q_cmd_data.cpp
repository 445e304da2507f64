// Field script commands over the characters' data in the data store: one store call each.
#include <algorithm>

#include "Battle/btl_main.h"
#include "Harlow/Field/q_cmd.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"

namespace {

// Bit 19 of the bad status word. REVIVE_FROM_DOWN both tests and clears it, so the two uses must
// keep the same mask.
constexpr uint32_t kDefeated = 0x80000;
// Upper limit applied by SET_ITEM_COUNT before the store call.
constexpr int32_t kMaxItemCount = 99;
// Length of the skill id array that PC_HAS_SKILL scans.
constexpr int kSemblanSkills = 8;

// Writes the result word and returns 1, so the command ends in the same update. Handlers with
// nothing to tell the script return 1 directly instead.
int32_t answer(int32_t v) {
  scrSetIntReturnVal(v);
  return 1;
}
// Keeps the low 16 bits as an unsigned number, so -1 reaches the script as 65535.
int32_t u16(int32_t v) { return static_cast<uint16_t>(v); }
int32_t character() { return scrGetIntPara(0); }

}  // namespace

int32_t Q_Cmd_GET_LEVEL() { return answer(datGetLevel(character())); }
// Entries are 8 bytes from 0x7B92B0, so this one is (0x7B98B0 - 0x7B92B0) / 8 = command 192. A
// wrong address would bind the handler to another command's id.
QZ_PATCH(0x7B98B0, Q_Cmd_GET_LEVEL, "i");

int32_t Q_Cmd_GET_HP() { return answer(datGetHp(character())); }
QZ_PATCH(0x7B98B8, Q_Cmd_GET_HP, "i");

int32_t Q_Cmd_GET_MAX_HP() { return answer(datGetMaxHp(character())); }
QZ_PATCH(0x7B98C0, Q_Cmd_GET_MAX_HP, "i");

int32_t Q_Cmd_001c30a0() { return answer(u16(datGetSp(character()))); }
QZ_PATCH(0x7B98C8, Q_Cmd_001c30a0, "i");

int32_t Q_Cmd_GET_MAX_SP() { return answer(u16(datGetMaxSp(character()))); }
QZ_PATCH(0x7B98D0, Q_Cmd_GET_MAX_SP, "i");

// Parameter 1 picks the stat. Other selectors answer 0, which a script cannot tell from a stat
// that holds no points.
int32_t Q_Cmd_GET_SOCIAL_STAT() {
  const int32_t c = character();
  switch (scrGetIntPara(1)) {
    case 0: return answer(datGetAcademicPoint(c));
    case 1: return answer(datGetCharmPoint(c));
    case 2: return answer(datGetCouragePoint(c));
    default: return answer(0);
  }
}
QZ_PATCH(0x7B98D8, Q_Cmd_GET_SOCIAL_STAT, "i");

// Uses the selectors of GET_SOCIAL_STAT, but converts the points to a level with that stat's own
// function. Keep each pair matched when adding a case.
int32_t Q_Cmd_GET_SOCIAL_LEVEL() {
  const int32_t c = character();
  switch (scrGetIntPara(1)) {
    case 0: return answer(datGetAcademicLevel(datGetAcademicPoint(c)));
    case 1: return answer(datGetCharmLevel(datGetCharmPoint(c)));
    case 2: return answer(datGetCourageLevel(datGetCouragePoint(c)));
    default: return answer(0);
  }
}
QZ_PATCH(0x7BA1C8, Q_Cmd_GET_SOCIAL_LEVEL, "i");

int32_t Q_Cmd_001c3370() { return answer(u16(datGetFatigueCounter(character()))); }
QZ_PATCH(0x7B98E0, Q_Cmd_001c3370, "i");

int32_t Q_Cmd_001c33c0() { return answer(u16(datGetOldFatigueCounter(character()))); }
QZ_PATCH(0x7B98E8, Q_Cmd_001c33c0, "i");

int32_t Q_Cmd_001c3410() { return answer(static_cast<int32_t>(datGetExp(character()))); }
QZ_PATCH(0x7B98F0, Q_Cmd_001c3410, "i");

int32_t Q_Cmd_GET_PHYSICAL_CONDITION() { return answer(u16(datGetPhysicalCondition(character()))); }
QZ_PATCH(0x7B98F8, Q_Cmd_GET_PHYSICAL_CONDITION, "i");

// Answers the condition held before the change, so the read has to come before the set.
int32_t Q_Cmd_SET_PHYSICAL_CONDITION() {
  const int32_t c = character();
  scrSetIntReturnVal(datGetPhysicalCondition(c));
  datSetPhysicalCondition(c, scrGetIntPara(1));
  return 1;
}
QZ_PATCH(0x7B9900, Q_Cmd_SET_PHYSICAL_CONDITION, "i");

// Answered whole, without the 16-bit cut of the neighbouring queries: status bits can lie above
// bit 15, as 0x80000 does.
int32_t Q_Cmd_001c3540() { return answer(static_cast<int32_t>(datGetBadStatusNoDown(character()))); }
QZ_PATCH(0x7B9908, Q_Cmd_001c3540, "i");

// Acts only on a character with the defeated bit: HP becomes 1, then the bit is cleared. Others
// keep their HP, and the result word is not written either way.
int32_t Q_Cmd_REVIVE_FROM_DOWN() {
  const int32_t c = character();
  if (datGetBadStatusNoDown(c) & kDefeated) {
    datSetHp(c, 1);
    datClearBadStatus(c, kDefeated);
  }
  return 1;
}
QZ_PATCH(0x7B9B78, Q_Cmd_REVIVE_FROM_DOWN, "i");

int32_t Q_Cmd_SET_HP() {
  datSetHp(character(), scrGetIntPara(1));
  return 1;
}
QZ_PATCH(0x7B9B68, Q_Cmd_SET_HP, "i");

int32_t Q_Cmd_SET_SP() {
  datSetSp(character(), scrGetIntPara(1));
  return 1;
}
QZ_PATCH(0x7B9B70, Q_Cmd_SET_SP, "i");

// Works in two steps: parameter 1 picks the equipment slot, whose stored index then selects an
// entry of the owner's list. With a list of 5 entries, index 4 is looked up and index 5 answers 0.
int32_t Q_Cmd_GET_EQUIPPED_ID() {
  const int32_t c = character();
  const int32_t index = datGetEquipmentIdx(c, scrGetIntPara(1));
  // Mend: an empty slot (index -1, read as 0xFFFF) or an index a script set past the owner's
  // list has no entry; it answers 0 rather than an entry read past the list.
  if (index >= datEquipmentListLength(c)) return answer(0);
  return answer(u16(datGetEquipmentId(c, index)));
}
QZ_PATCH(0x7B9910, Q_Cmd_GET_EQUIPPED_ID, "i");

// Takes the character, the slot and the new index, which is passed on as given. GET_EQUIPPED_ID
// compares it with the list length when it is read back.
int32_t Q_Cmd_SET_EQUIPMENT_INDEX() {
  datSetEquipmentIdx(character(), scrGetIntPara(1), scrGetIntPara(2));
  return 1;
}
QZ_PATCH(0x7B9918, Q_Cmd_SET_EQUIPMENT_INDEX, "i");

int32_t Q_Cmd_GET_ITEM_COUNT() { return answer(u16(datGetItemCount(scrGetIntPara(0), scrGetIntPara(1)))); }
QZ_PATCH(0x7B9B80, Q_Cmd_GET_ITEM_COUNT, "i");

// Caps the count from above: a request for 120 stores 99, one for 40 stores 40.
int32_t Q_Cmd_SET_ITEM_COUNT() {
  datSetItemCount(scrGetIntPara(0), scrGetIntPara(1), std::min(scrGetIntPara(2), kMaxItemCount));
  return 1;
}
QZ_PATCH(0x7B9B88, Q_Cmd_SET_ITEM_COUNT, "i");

int32_t Q_Cmd_GET_AUX_DATA() { return answer(datGetAuxData(scrGetIntPara(0))); }
QZ_PATCH(0x7B9B50, Q_Cmd_GET_AUX_DATA, "i");

int32_t Q_Cmd_SET_AUX_DATA() {
  datSetAuxData(scrGetIntPara(0), scrGetIntPara(1));
  return 1;
}
QZ_PATCH(0x7B9B58, Q_Cmd_SET_AUX_DATA, "i");

// Answers 1 at the first entry equal to parameter 1. An id of 0 counts as an empty entry, so
// asking for skill 0 answers 0 even when the list has free places.
int32_t Q_Cmd_PC_HAS_SKILL() {
  const int32_t skill = scrGetIntPara(1);
  const int16_t* skills = datSemblanGetSkillsByPcId(character());
  bool has = false;
  // Mend: a character without a Semblan has no skills rather than a read through nothing.
  for (int k = 0; skills && k < kSemblanSkills && !has; ++k) has = skills[k] != 0 && skills[k] == skill;
  return answer(has ? 1 : 0);
}
QZ_PATCH(0x7B9F08, Q_Cmd_PC_HAS_SKILL, "i");

// Only mode 1 gives 1; every other mode gives 0.
int32_t Q_Cmd_CHK_SCENARIO_ANSWER() { return answer(datGetScenarioMode() == 1 ? 1 : 0); }
QZ_PATCH(0x7BA1F8, Q_Cmd_CHK_SCENARIO_ANSWER, "i");

int32_t func_001c5eb0() {
  btlRollPartyFatigue();
  return 1;
}
QZ_PATCH(0x7BA240, func_001c5eb0, "i");
