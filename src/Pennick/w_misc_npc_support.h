// The followers' support choices: which follower cures or revives whom, with which skill, and how
// many party members near a unit are injured. Members are party indices: 0 the hero (character
// 1), 1 to 3 the followers; a member is present when its row has a unit group and a scene
// resource.
#pragma once
#include <cstdint>

// Skills the choices know: 202 and 203 cure bad statuses (202 poison only), 204 Dozudi and 205
// Daruroruru revive.
constexpr int16_t kSkillCurePoison = 202, kSkillCureStatus = 203, kSkillDozudi = 204, kSkillDaruroruru = 205;
// The skill choices' "none" (0xFFFF as a 16-bit skill id).
constexpr int16_t kNoSkill = -1;
// Bad status bit 0x80: poison.
constexpr uint32_t kBadStatusPoison = 0x80;

// The follower (1 to 3) in follow mode with a cure skill and the most SP, or -1.
int32_t W_Misc_FindBestStatusCureMember();
// The party member (0 to 3) other than `member` that is poisoned and within 500 of it (followers
// only in follow mode), or -1.
int32_t W_Misc_FindPoisonedMemberNear(int32_t member);
// A follower (1 to 3) other than `member` that idles (knocked out) within 500 of it, or 0.
int32_t W_FindNearbyFoe(int32_t member);
// The follower within 500 of `member` that can use Daruroruru (Dozudi) now and has the most SP, or 0.
int32_t W_Misc_FindDaruroruruUser(int32_t member);
int32_t W_Misc_FindDozudiUser(int32_t member);
// The cure skill (203 or 202) that `user` should use on `target`, or kNoSkill.
int16_t W_Misc_ChooseFollowerCureSkill(int32_t user, int32_t target);
// The number of counted bad statuses of a member (bit 0x10 is not counted).
int32_t W_Misc_CountMemberBadStatuses(int32_t member);
// The revive skill of `user` (205 before 204), or kNoSkill.
int16_t W_Misc_ChooseFollowerReviveSkill(int32_t user, int32_t target);
// The number of party members below their maximum HP within 500 of party member `unit` (itself
// included); the party talk's heal request asks it.
int32_t FUN_00435440(int32_t unit);

// The character id of a party member (1 for the hero; 0 when the member has no row).
int32_t npc_member_character(int32_t member);
