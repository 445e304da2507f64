// Text tests over the file service: a game disc of the test's own with chosen data files, the
// console kernel's memory and the file service started on it, and the font slots cleared.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../Kernel/cdvd_fixture.h"
#include "Kernel/h_cdvd.h"
#include "Text/fr_font.h"
#include "iso_builder.h"
#include "temp_dir.h"

namespace fonttest {

// False when guest memory cannot be had.
inline bool serve_disc(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& data_files) {
  IsoBuilder data, btl, bgm, root;
  for (const auto& [path, bytes] : data_files) data.file(path, bytes);
  btl.file("BATTLE/X.BIN", "x");
  bgm.file("TRACK01.ADX", "bgm");
  setenv("QZPC_ISO", dir.write("disc.iso", build_game_disc(root, data, bgm, btl)).c_str(), 1);
  unsetenv("QZPC_OVERRIDE_DIR");
  if (!cdvd_test::set_up_memory()) return false;
  cdvd_test::start_service();
  std::memset(qz_g2h(kFrStyleSlots), 0, 9 * sizeof(FrStyleSlot));
  std::memset(qz_g2h(kFrSlotRequests), 0, 36);
  return true;
}

}  // namespace fonttest
