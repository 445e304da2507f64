// Battle panels' unit lookups. The panels walk each side list from its newest unit toward the
// oldest (the unit's `prev` link) and count only units taking part (on the field).
#include "Main/Battle/Panel/bp_misc.h"

#include <cstring>

#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kSource = "bp_misc";
void assert_hook() { Q_Assert(kSource, 0); }

bool takes_part(const BtlUnit* u) { return (u->options & kBtlUnitOptOnField) != 0; }

// Calls `f` for each unit taking part of list `side` in list order until it answers true; the
// unit it stopped at, or null.
template <class F>
BtlUnit* walk(uint32_t side, F f) {
  const BtlWork* w = btlWork();
  if (!w) return nullptr;  // no battle runs: no unit
  for (BtlUnit* u = btl_unit_at(w->unitLists[side].newest); u; u = btl_unit_at(u->prev))
    if (takes_part(u) && f(u)) return u;
  return nullptr;
}

uint16_t data_id(const BtlUnit* u) {
  uint16_t v = 0;
  if (u->datUnit) std::memcpy(&v, qz_g2h(u->datUnit + 2), 2);
  return v;
}

}  // namespace

BtlUnit* bpMiscFindUnitById(int32_t id) {
  for (uint32_t s = 0; s < 4; ++s)
    if (BtlUnit* u = walk(s, [id](const BtlUnit* x) { return x->id == id; })) return u;
  assert_hook();
  return nullptr;
}

BtlUnit* bpMiscFindPartyUnitByCharId(int32_t charId) {
  BtlUnit* u = walk(kBtlSideParty, [charId](const BtlUnit* x) { return x->charId == static_cast<uint16_t>(charId); });
  if (!u) assert_hook();
  return u;
}

int32_t bpMiscCountPartyUnits() {
  int32_t n = 0;
  walk(kBtlSideParty, [&n](const BtlUnit*) {
    ++n;
    return false;
  });
  return n;
}

int32_t FUN_001FF630(int32_t n) {
  const int32_t count = bpMiscCountPartyUnits();
  int32_t index = count - 1 - n;  // position in list order
  BtlUnit* u = n >= 0 && index >= 0 ? walk(kBtlSideParty, [&index](const BtlUnit*) { return index-- == 0; }) : nullptr;
  if (!u) {
    assert_hook();
    return 0;
  }
  return u->charId;
}
QZ_NATIVE(0x1FF630, FUN_001FF630, "ii");

int32_t bpMiscGetSupportKind() {
  if (datGetFlag(kBpMiscFlagNoSupport)) return 2;
  if (datGetFlag(kBpMiscFlagSupport4)) {
    if (datGetFlag(kBpMiscFlagSupport6)) assert_hook();
    return 0;
  }
  if (datGetFlag(kBpMiscFlagSupport6)) return 1;
  return 2;
}

int32_t bpMisc001ff7f0(int32_t dataId) {
  return walk(kBtlSideParty, [dataId](const BtlUnit* x) { return data_id(x) == static_cast<uint16_t>(dataId); }) ? 1 : 0;
}
QZ_NATIVE(0x1FF7F0, bpMisc001ff7f0, "ii");
