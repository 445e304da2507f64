// Card game cursor unit: the new-game initialiser of the pick counter.
#include "Main/Social/sfl_cursor.h"

#include "Main/dat.h"
#include "sg/sg_engine.h"

namespace {

constexpr int32_t kAuxPickTarget = 56;
constexpr int32_t kAuxPickCount = 57;

uint32_t (*sDraw)() = nullptr;

uint32_t draw() { return sDraw ? sDraw() : qzsg_SgpRandom(); }

}  // namespace

void sflCursorUseRandom(uint32_t (*draw)()) { sDraw = draw; }

void datInitShufflePickCounter() {
  const uint32_t r = draw();
  datSetAuxData(kAuxPickCount, 0);
  datSetAuxData(kAuxPickTarget, static_cast<int32_t>(24 + r % 5));
}
