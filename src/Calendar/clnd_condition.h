// The party's physical conditions: the conditions the social-link table forces on a date, the
// nightly update of every character's condition, and the task that shows the hero's morning
// condition message.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Conditions (the data store's physical condition of a character).
constexpr int32_t kClndConditionNormal = 0, kClndConditionGreat = 2, kClndConditionTired = 3,
                  kClndConditionSick = 5;
constexpr int32_t kClndConditionFirst = 1, kClndConditionLast = 10;  // the hero, then the members 2..10
constexpr int32_t kClndConditionNoPointsCharacter = 3;  // never catches a cold or turns great by points
// Aux counters of character c: its condition counter and its condition points.
constexpr int32_t kClndAuxConditionCounter = 15, kClndAuxConditionPoints = 25;
constexpr int32_t kClndGreatPoints = 100;

// A row of the scheduled-condition table (table 106).
struct ClndScheduledCondition {
  uint8_t month, day, character, condition;
};
static_assert(sizeof(ClndScheduledCondition) == 4);

namespace clnd_condition_flag {
constexpr int32_t kHeroRested = 2682, kHeroMedicineA = 2702, kHeroMedicineB = 2703, kHeroRestedWell = 2718;
constexpr int32_t kMemberMedicineBase = 2606, kMemberRestBase = 2624;  // minus the member's id
constexpr int32_t kUpdated = 5148;
}  // namespace clnd_condition_flag
constexpr uint32_t kClndDeadStatus = 0x80000;

// The 13 condition messages, each named by one event flag, in message order.
constexpr int32_t kClndConditionMessageCount = 13;
extern const int32_t kClndConditionMessageFlags[kClndConditionMessageCount];
// Guest addresses of the 13 message texts, filled when the guest memory is made.
extern GuestAddress sConditionMessages[kClndConditionMessageCount];

// The message task's work (12 bytes).
struct ClndConditionHelpWork {
  int32_t state;    // 0 choose, 1 show
  int32_t message;  // -1 none
  int32_t counter;  // updates shown
};
static_assert(sizeof(ClndConditionHelpWork) == 12);
constexpr uint32_t kClndConditionHelpPriority = 6337;
constexpr int32_t kClndConditionHelpUpdates = 90;

// The calls the conditions make into other subsystems (a seam tests fill with stand-ins).
struct ClndConditionCalls {
  uint32_t (*random)();  // qzsg_SgpRandom
  int32_t (*draw_text)(float x, float y, float depth, uint32_t colour, int32_t palette, int32_t slot,
                       const char* text, int32_t flags);  // frFontDrawText
};
void clndUseConditionCalls(const ClndConditionCalls* calls);  // null: the real calls

// clndApplyScheduledConditions and clndUpdatePartyConditions: Calendar/calendar.h.
// The message task "h_ConditionHelpDraw" under `parent`, or null.
KwlnTask* clndCreateConditionHelpDrawTask(KwlnTask* parent);
GuestAddress clndUpdateConditionHelpDrawTask(KwlnTask* task);
void clndDestroyConditionHelpDrawTask(KwlnTask* task);
