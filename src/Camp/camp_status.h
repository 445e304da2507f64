// Pause menu: the name texts of the hero's social-stat levels.
#pragma once
#include <cstdint>

// (level 0..5) the name text of that level of the social stat.
const char* h_camp_getAcademicLevelString(int32_t level);
const char* h_camp_getCharmLevelString(int32_t level);
const char* h_camp_getCourageLevelString(int32_t level);
