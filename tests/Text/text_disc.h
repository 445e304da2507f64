// Text tests over the file service: a game disc of the test's own with chosen data files, the
// console kernel's memory and the file service started on it, and the font slots cleared.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../Kernel/game_disc_fixture.h"
#include "Kernel/h_cdvd.h"
#include "Text/fr_font.h"
#include "iso_builder.h"
#include "temp_dir.h"

namespace fonttest {

// False when guest memory cannot be had.
inline bool serve_disc(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& data_files) {
  if (!cdvd_test::serve_game_disc(dir, data_files)) return false;
  std::memset(qz_g2h(kFrStyleSlots), 0, 9 * sizeof(FrStyleSlot));
  std::memset(qz_g2h(kFrSlotRequests), 0, 36);
  return true;
}

}  // namespace fonttest
