// The social-link script commands: forming and reading links, ranks, points and states, the
// hero's social stats and Semblan, message variables for the text that follows, social-link and
// dated events run through the Field2 sequence, day-event offers, and waits for the card effect,
// mail and phone-call tasks. Also three small helpers of the event runtime.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct DatSemblan;

// Guest words the commands keep between calls.
constexpr GuestAddress kScrComuLinkEventState = 0x7CE5AC;
constexpr GuestAddress kScrComuContinueState = 0x7CE5B0;
constexpr GuestAddress kScrComuDayEventIndex = 0x7CE5B4;
constexpr GuestAddress kScrComuDayEventRow = 0x7CE5B8;
constexpr GuestAddress kScrComuCardEffectTask = 0x7CE5BC;
constexpr GuestAddress kScrComuRevMailTask = 0x7CE5C0;
constexpr GuestAddress kScrComuHanDenwaTask = 0x7CE5C4;
constexpr GuestAddress kScrComuListCursor = 0x7CE5C8;
constexpr GuestAddress kScrComuList = 0x7CE5CC;
constexpr GuestAddress kScrComuListCount = 0x7CE5D0;
constexpr GuestAddress kScrComuDueIndex = 0x7CE5D4;
constexpr GuestAddress kScrComuInvitation = 0x958400;        // 56-byte invitation record
constexpr GuestAddress kScrComuForwardCandidates = 0x7CCA60;  // 4 x i16 link ids
constexpr GuestAddress kScrComuSemblanRowsWord = 0x7CE420;    // 14-byte Semblan rows

int32_t scrComuStartSocialLink();         // 123
int32_t scrComuIsSocialLinkOpen();        // 124
int32_t scrComuStartLinkEvent();          // 125
int32_t scrComuEndActiveLink();           // 181
int32_t scrComuFindBestReverseLink();     // 186
int32_t scrComuFindBestForwardLink();     // 187
int32_t scrComuAddSocialStatPoints();     // 207
int32_t scrComu0035fbd0();                // 208
int32_t scrComuGetSocialLinkLevel();      // 218
int32_t scrComu00360300();                // 219
int32_t scrComu003603d0();                // 220
int32_t scrComu0035f680();                // 221
int32_t scrComuContinueEventSequence();   // 222
int32_t scrComuStartDayEventForLink();    // 223
int32_t scrComuGetDayEventValue();        // 224
int32_t scrComuSetDayEventValue();        // 225
int32_t scrComuAddSocialLinkExp();        // 234
int32_t scrComu00360570();                // 285
int32_t scrComu00360640();                // 289
int32_t scrComu003606f0();                // 290
int32_t scrComuGetLinkArcana();           // 292
int32_t scrComu003608e0();                // 293
int32_t scrComuAdvanceRankUpSequence();   // 294
int32_t scrComuStartRevMailSeq();         // 297
int32_t scrComuStartHanDenwaTask();       // 298
int32_t scrComu00360090();                // 331
int32_t scrComuGetLinkProgressCount();    // 332
int32_t scrComuRestartLinkEvent();        // 333
int32_t scrComuReadNameResult();          // 370
int32_t scrComu00360b70();                // 381
int32_t scrComuPlayCue();                 // 414
int32_t scrComuStartEntryList();          // 424
int32_t scrComuGetSemblanSkills();        // 425
int32_t scrComu0035fd00();                // 495
int32_t scrComuGetEquippedSemblanId();    // 496
int32_t scrComu0035fc70();                // 497

// Event-runtime helpers: an event node's condition test (guest node record), the jump frame of
// an event work record, and the reset of the 2,448-byte event viewer record.
int32_t FUN_00360ed0(uint8_t* node);
void evtWorkSetJumpFrame(uint8_t* work, int32_t frame);
void FUN_00361070(uint8_t* viewer);

// The callees outside the store and the interpreter, as the commands call them; tests put
// stand-ins in their place.
struct ScrComuCallees {
  int32_t (*fillInvitation)(int32_t link, uint8_t* record);
  int32_t (*eventExecStep)(uint8_t* block, int32_t* rowIndex, int32_t resume);
  int32_t (*datedEventToday)(int32_t* values);
  int32_t (*findDayEventRow)(int32_t month, int32_t day, int32_t* row);
  int32_t (*linkStatus)(int32_t link);
  int32_t (*linksInvitingToday)(int32_t* links);
  GuestAddress (*semblanEntryList)(int32_t link, int32_t* count);
  const char* (*eventPlaceName)(int32_t place);
  const char* (*linkTitle)(int32_t link);
  KwlnTask* (*createRevMailTask)(KwlnTask* parent, int32_t priority);
  int32_t (*currentMonth)();
  int32_t (*currentDay)();
  int32_t (*nowSeq)();
  int32_t (*nextSeq)();
  void (*changeSeq)(int32_t id, const void* parameters, int32_t size, int32_t markForReturn);
  int32_t (*taskExists)(const KwlnTask* task);
  void (*mesSetText)(int32_t handle, int32_t slot, const char* text);
  void (*mesSetValue)(int32_t handle, int32_t slot, int32_t value);
  void (*mesSetVariable)(int32_t handle, int32_t slot, int32_t value, int32_t kind);
  const char* (*academicLevelName)(int32_t level);
  const char* (*charmLevelName)(int32_t level);
  const char* (*courageLevelName)(int32_t level);
  const char* (*arcanaName)(int32_t arcana);
  const char* (*skillName)(int32_t skill);
  KwlnTask* (*cardEffectTask)(KwlnTask* parent, int32_t a, int32_t b, int32_t priority);
  KwlnTask* (*hanDenwaTask)(KwlnTask* parent, int32_t value);
  void (*playEventAdx)(int32_t zero, int32_t clip, int32_t channel);
  void (*stopSoundChannel)(int32_t channel, int32_t zero);
  int32_t (*cutFlag)(int32_t flag);
  int32_t (*nodeKindHasCondition)(int32_t kind);
  void (*menuClearSlots)();
  const char* (*semblanName)(int32_t semblanId);
  int32_t (*addNaturalStatHeroSemblan)(int32_t slot, int32_t stat, int32_t delta);
  DatSemblan* (*addBonusStatByPcId)(int32_t character, int32_t stat, int32_t delta);
  int32_t (*equippedSlot)();
  int32_t (*equippedId)();
  int32_t (*statWithEquipment)(int32_t slot, int32_t stat);
  void (*startSkills)(int32_t semblanId, int16_t* skills, int32_t* count);
};
const ScrComuCallees& scrComuCallees();
// Puts a table of stand-ins in place; null restores the real callees.
void scrUseComuCallees(const ScrComuCallees* callees);
