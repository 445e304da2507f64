// The item table file ("event/itemtbl.bin"): install any bytes (bounded copy, checked counts),
// then look records and rows up through the table addresses it stored, or, when it is refused,
// make the new game's equipment without tables.
#include <cstring>

#include "../fuzz_target.h"
#include "Main/dat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  for (GuestAddress w = 0x7CDFB4; w <= 0x7CDFE4; w += 4) qz_guest_write32(w, 0);
  if (size > kDatItemTableMaxBytes + 64) size = kDatItemTableMaxBytes + 64;
  if (!datInstallItemTblFile(data, static_cast<uint32_t>(size))) {
    // A refused file leaves no tables: the new game's equipment is still made (empty).
    for (int32_t id : {32, 1001, 2001, 3128}) {
      DatEquipEntry e{};
      datCreateEquipmentPlain(id, &e);
    }
    return 0;
  }
  // Row 0 of every table lies inside the image; the fixed query reads its effect row 0.
  volatile uint32_t sink = 0;
  for (int32_t id : {0, 1000, 2000, 3000, 4000}) {
    int32_t category = 0;
    if (datGetItemRecord(id, &category)) sink = sink + static_cast<uint32_t>(category);
  }
  sink = sink + datGetRankWeightRow(0)[0];
  return static_cast<int>(sink & 0);
}
