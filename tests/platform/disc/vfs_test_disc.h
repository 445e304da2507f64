// The disc image shared by the file-handle and console-call tests: three CVM archives and a few
// root files, with contents that tell every file apart.
#pragma once
#include <cstdint>
#include <string>

#include "iso_builder.h"

namespace vfs_test {

struct Disc {
  std::string image;
  uint32_t root_bin_sector;  // first sector of ROOT.BIN in the image
};

// DATA: FIELD/A.BIN, FIELD/MAP/B.BIN, TOP.BIN, FIELD/VERYLONGFILENAME.BIN; BGM: TRACK01.ADX;
// BTL: ENEMY.BIN; root: SLUS_000.00, README.TXT, ROOT.BIN (5,000 bytes), MOVIE/OPEN.PSS and the
// three archives.
inline Disc build_disc() {
  IsoBuilder data, bgm, btl, root;
  data.file("FIELD/A.BIN", "data-a")
      .file("FIELD/MAP/B.BIN", "map-b")
      .file("TOP.BIN", "0123456789")
      .file("FIELD/VERYLONGFILENAME.BIN", "long");
  bgm.file("TRACK01.ADX", "bgm-1");
  btl.file("ENEMY.BIN", "enemy");
  root.file("SLUS_000.00", "boot")
      .file("README.TXT", "readme")
      .file("ROOT.BIN", test_pattern(5000, 3))
      .file("MOVIE/OPEN.PSS", "pss");
  Disc d;
  d.image = build_game_disc(root, data, bgm, btl);
  d.root_bin_sector = root.file_sector("ROOT.BIN");
  return d;
}

}  // namespace vfs_test
