// CVM archives in the disc index: the input is DATA.CVM of an otherwise sound disc (its "CVMH"
// header and the ISO 9660 image 6,144 bytes in); the index is built or refused and freed again.
#include <cstdlib>

#include "../fuzz_target.h"
#include "iso_builder.h"
#include "platform/disc/disc_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string bgm = build_cvm(IsoBuilder().file("TRACK01.ADX", "adx").build());
  static const std::string btl = build_cvm(IsoBuilder().file("B01/ENEMY.BIN", "enemy").build());
  IsoBuilder root;
  root.file("DATA.CVM", std::string(reinterpret_cast<const char*>(data), size))
      .file("BGM.CVM", bgm)
      .file("BTL.CVM", btl);
  const std::string image = root.build();
  const std::string& path = fuzz::scratch_file(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  if (index_disc(path.c_str(), 0) == 0) {
    const DiscIndexEntry* e = disc_index_entries();
    for (size_t i = 0; i < disc_index_count(); ++i)
      if (e[i].offset < 0 || e[i].size < 0 || uint64_t(e[i].offset) + uint64_t(e[i].size) > image.size()) abort();
  }
  disc_index_clear();
  return 0;
}
