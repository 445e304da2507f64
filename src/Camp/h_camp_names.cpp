// The pause menu's name tables: the social links' titles in the game data, the three social
// stats' level names and the calendar's invitation prefix, which are constant strings of the
// program seen by the guest through its image window.
#include <cstdint>

#include "Camp/camp_status.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kLinkTitles = 0x5D80E4;  // 30 links x 10 ranks of title words, in the game data
constexpr int32_t kLevels = 7;                  // six names, the sixth again

GuestAddress sCourageLevels[kLevels], sCharmLevels[kLevels], sAcademicLevels[kLevels];
GuestAddress sCampCalendarMeetPrefix = 0;

void fill(GuestAddress* table, const char* const (&names)[6]) {
  for (int32_t i = 0; i < 6; ++i) table[i] = qz_h2g_slow(names[i]);
  table[6] = table[5];
}

void qz_ginit_1() {
  static const char* const kNames[6] = {"Timid", "Ordinary", "Determined", "Tough", "Fearless", "Badass"};
  fill(sCourageLevels, kNames);
}
void qz_ginit_2() {
  static const char* const kNames[6] = {"Plain", "Unpolished", "Confident", "Smooth", "Popular", "Charismatic"};
  fill(sCharmLevels, kNames);
}
void qz_ginit_3() {
  static const char* const kNames[6] = {"Slacker", "Average", "Above Average", "Smart", "Intelligent", "Genius"};
  fill(sAcademicLevels, kNames);
}
void qz_ginit_4() { sCampCalendarMeetPrefix = qz_h2g_slow("Go out w/"); }
void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
void qz_gireg_2() { qz_guest_on_init(qz_ginit_2); }
void qz_gireg_3() { qz_guest_on_init(qz_ginit_3); }
void qz_gireg_4() { qz_guest_on_init(qz_ginit_4); }
struct Registration {
  Registration() { qz_gireg_1(), qz_gireg_2(), qz_gireg_3(), qz_gireg_4(); }
} const registration;

const char* level_name(const GuestAddress* table, int32_t level) {
  int32_t i = static_cast<int16_t>(level) - 1;
  // Choice: a level outside 1..7 takes the nearest name (the table has no words there).
  i = i < 0 ? 0 : i >= kLevels ? kLevels - 1 : i;
  return table[i] ? qz_guest_ptr<const char>(table[i]) : nullptr;
}

}  // namespace

const char* h_camp_getAcademicLevelString(int32_t level) { return level_name(sAcademicLevels, level); }
const char* h_camp_getCharmLevelString(int32_t level) { return level_name(sCharmLevels, level); }
const char* h_camp_getCourageLevelString(int32_t level) { return level_name(sCourageLevels, level); }
GuestAddress h_campCalendarMeetPrefix() { return sCampCalendarMeetPrefix; }

const char* h_campGetSocialLinkTitle(int32_t link, int32_t rank) {
  const GuestAddress word = qz_guest_read32(kLinkTitles + 40 * link + 4 * rank);
  return word ? qz_guest_ptr<const char>(word) : nullptr;
}

QZ_NATIVE(0x13BCB0, h_campGetSocialLinkTitle, "pii");
