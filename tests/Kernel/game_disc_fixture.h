// A game disc of the test's own with chosen data files (DATA.CVM), mounted through QZPC_ISO, with
// the console kernel's memory and the file service started on it.
#pragma once
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cdvd_fixture.h"
#include "iso_builder.h"
#include "temp_dir.h"

namespace cdvd_test {

// False when guest memory cannot be had.
inline bool serve_game_disc(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& data_files) {
  IsoBuilder data, btl, bgm, root;
  for (const auto& [path, bytes] : data_files) data.file(path, bytes);
  btl.file("BATTLE/X.BIN", "x");
  bgm.file("TRACK01.ADX", "bgm");
  setenv("QZPC_ISO", dir.write("disc.iso", build_game_disc(root, data, bgm, btl)).c_str(), 1);
  unsetenv("QZPC_OVERRIDE_DIR");
  if (!set_up_memory()) return false;
  start_service();
  return true;
}

}  // namespace cdvd_test
