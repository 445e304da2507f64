// The followers' report requests and their cure and revive actions: a request marks the report
// the think task then plays; an action applies a skill between party members, pays its cost,
// marks it with a field effect and sound and records itself so that a second follower does not
// treat the same member the same way until the actor's action wait has ended. Members are party
// indices (0 the hero, 1 to 3 the followers); the acting member is always a follower whose think
// task exists.
#pragma once
#include <cstdint>

struct KwlnTask;

// Report numbers: the procedure of the member's report script that the think task plays.
enum NpcReport : uint8_t {
  kReportEndGather = 0,
  kReportFindStair = 1,
  kReportFindEscape = 2,
  kReportTired = 3,
  kReportFindDeath = 4,
  kReportStartBattle = 5,
  kReportCatchCold = 6,
  kReportOpenBox = 7,
};
// Action kinds recorded in the actor's think work.
enum NpcAction : uint8_t { kActionCureSelf = 2, kActionCureMember = 3, kActionRevive = 4, kActionNone = 0xFF };
// The battle-effect slots that mark the actions: the heal effect and the revival effect.
constexpr int32_t kEffectSlotHeal = 6, kEffectSlotRevive = 2;
// Beyond this distance from the hero an action's sound is left to the effect queue.
constexpr float kActionSoundRange = 2400.0f;

// ---- Report requests (member 1 to 3) ----
void W_StParts_RequestReportEndGather(int32_t member);
void W_StParts_RequestReportFindStair(int32_t member);
void W_StParts_RequestReportFindEscape(int32_t member);
void W_StParts_RequestReportTired(int32_t member);
void W_StParts_RequestReportFindDeath(int32_t member);
void W_StParts_RequestReportStartBattle(int32_t member);
void W_StParts_RequestReportCatchCold(int32_t member);
void W_StParts_RequestReportOpenBox(int32_t member);

// ---- Actions ----
void W_StParts_FollowerCureSelf(KwlnTask* task, int32_t member);
void W_StParts_FollowerCureMember(KwlnTask* task, int32_t member, int32_t target);
void W_StParts_FollowerReviveMember(KwlnTask* task, int32_t member, int32_t target);

// ---- The recorded action (no caller in the program; kept with the module) ----
uint8_t FUN_004573d0(int32_t member);  // the action's target, as a byte
uint8_t FUN_00457390(int32_t member);  // the action's kind
void FUN_00457340(int32_t member, int32_t kind, int32_t target);
