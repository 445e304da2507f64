#include "test_game_disc_fade.h"

#include <cstring>

#include "anm_scenario.h"
#include "pak_builder.h"
#include "test_game_disc_return.h"

TestHitArea fade_exit_hit_area() {
  TestHitArea a{};
  a.index = kFadeExitHitId & 0x3FF, a.value = 1;
  std::memcpy(a.centre, kFadeExitCentre, sizeof a.centre);
  a.width = a.depth = kFadeExitSize;
  return a;
}

field_test::EventEntrySpec fade_exit_event_entry() {
  field_test::EventEntrySpec e;  // no flag, no button, no procedure: the field change itself
  e.major = 6, e.minor = 3, e.third = kBattleReturnMarker;
  return e;
}

std::vector<std::pair<std::string, std::string>> test_fade_files() {
  const std::vector<uint8_t> bytes = anmscenario::anm(anmscenario::file());
  const std::string clip(bytes.begin(), bytes.end());
  return {{"CAMP/FADE_PAK.PAK",
           PakBuilder().member("fade/if_area_2a.anm", clip).member("fade/if_area_2b.anm", clip).build()}};
}
