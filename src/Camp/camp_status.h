// Pause menu: the name texts of the hero's social-stat levels.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// (level 1..6; 7 repeats 6) the name text of that level of the social stat.
const char* h_camp_getAcademicLevelString(int32_t level);
const char* h_camp_getCharmLevelString(int32_t level);
const char* h_camp_getCourageLevelString(int32_t level);
// The title of social link `link` (0..29) at `rank` (1..10) from the game data; null for none.
const char* h_campGetSocialLinkTitle(int32_t link, int32_t rank);
// The guest address of the calendar's invitation prefix "Go out w/".
GuestAddress h_campCalendarMeetPrefix();
