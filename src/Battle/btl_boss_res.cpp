// Boss resources: the boss pack's load packet, its formation states, the fetch of its members,
// the release at battle destruction, and the boss camera sets.
#include "Battle/btl_boss_res.h"

#include <cstdio>

#include "Battle/btl_boss.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_formation_calls.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/h_cdvd.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

// Loads the running encounter's boss pack and keeps what is built from it. The load packet's init
// stores the file request in the boss record, and its update polls that request, then turns pack
// members into formation states held in the boss scratch words from +48. Release goes the other
// way, states first and request last. The camera functions at the end look up boss entries by set
// and state, and answer a condition from the enemies or the scratch words.
BtlBossResCalls default_calls() {
  return {H_Cdvd_Request,         H_Cdvd_IsFileLoaded,   H_Cdvd_ArchiveGetFile,    H_Cdvd_Destroy,
          btlFormationAllocState, btlFormationSetSlot, btlFormationReleaseState, btlBoss1A6IsStrengthAlive};
}
BtlBossResCalls& calls() {
  static BtlBossResCalls c = default_calls();
  return c;
}

// Null covers no record, a failed request and a pack already released; the callers here treat all
// three as no pack.
HCdvdRequest* request_of(const BtlBossRecord* r) {
  return r && r->pakRequest ? qz_guest_ptr<HCdvdRequest>(r->pakRequest) : nullptr;
}

// The scratch positions and pack members of an encounter's formation states.
struct StateRow {
  uint16_t first, last;
  uint8_t count;
  uint8_t members[4];  // for scratch +48, +52, +56, +60
};
// The ranges are inclusive and do not overlap, so row order is free. 0x1B2 falls in 0x1B1 to
// 0x1B3: members 4, 5 and 6 go to +48, +52 and +56.
constexpr StateRow kStateRows[] = {
    {0x1A7, 0x1A7, 3, {4, 5, 6}}, {0x1B1, 0x1B3, 3, {4, 5, 6}},    {0x1A9, 0x1AB, 3, {3, 4, 5}},
    {0x1AF, 0x1AF, 3, {3, 4, 5}}, {0x1AE, 0x1AE, 4, {3, 4, 5, 6}}, {0x1B0, 0x1B0, 4, {3, 4, 5, 6}},
    {0x1AC, 0x1AD, 1, {2}},       {0x1B4, 0x1B4, 1, {5}},
};
const StateRow* state_row(int32_t id) {
  for (const StateRow& r : kStateRows)
    if (id >= r.first && id <= r.last) return &r;
  return nullptr;
}

bool is_boss(int32_t id) { return (id >= kBtlBossFirst && id <= kBtlBossLast) || id == kBtlBoss1C8; }

// Walks the enemy list from its head toward the older units.
template <class F>
void each_enemy(const BtlWork* w, F f) {
  // The callback returns true to end the walk early.
  for (BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev)) {
    if (f(u)) return;
  }
}

constexpr uint32_t kUnitFlag08 = 0x08;

}  // namespace

BtlBossResCalls btlBossResDefaultCalls() { return default_calls(); }
void btlBossResUseCalls(const BtlBossResCalls* c) { calls() = c ? *c : default_calls(); }

// snprintf answers the full length without the terminator, so a length equal to `size` already
// means a cut path and gives false. "snd_benc/boss/e1A0.pak" has 22 characters and needs 23 bytes.
bool btlBossPakPath(int32_t encounter, char* out, size_t size) {
  if (size) out[0] = '\0';
  if (!is_boss(encounter)) return false;
  // The pack of 0x1A0 is "e1A0.pak": "e" and the id's three upper-case hexadecimal digits.
  return std::snprintf(out, size, "snd_benc/boss/e%03X.pak", static_cast<unsigned>(encounter)) < static_cast<int>(size);
}

// ---- The load packet ----

BtlPacket* btlBossCreateLoadPakPacket() {
  BtlPacket* p = btlPacketCreate(kBtlPacketKindBossPak, 0);
  // The formation states are built in the last update, so a packet cancelled before it would leave
  // their scratch words unset.
  p->flags &= static_cast<uint8_t>(~kBtlPacketCancellable);
  p->init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlBossInitLoadPakPacket), "vp");
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlBossUpdateLoadPakPacket), "ip");
  return p;
}

void btlBossInitLoadPakPacket(void*) {
  BtlBossRecord* r = btlBossRecord();
  char path[64];
  if (!r || !btlBossPakPath(btlBossEncounterId(), path, sizeof path)) return;
  HCdvdRequest* q = calls().request(path, 1);
  r->pakRequest = q ? qz_h2g(q) : 0;
}
QZ_HOSTFN(btlBossInitLoadPakPacket, "vp");

int32_t btlBossUpdateLoadPakPacket(void*) {
  HCdvdRequest* q = request_of(btlBossRecord());
  // No request means nothing to wait for: the packet ends at once and no states are built.
  if (!q) return 1;
  if (!cdvd::loaded_or_stop(q, calls().loaded(q))) return 0;
  // Must follow the load, since the members are fetched from the finished archive.
  btlBossInitEncounterResources();
  return 1;
}
QZ_HOSTFN(btlBossUpdateLoadPakPacket, "ip");

// ---- Formation states ----

void btlBossInitEncounterResources() {
  BtlBossRecord* r = btlBossRecord();
  if (!r) return;
  const int32_t id = btlBossEncounterId();
  // This encounter has no formation states: its words from +48 list the retainers' actions, so
  // only their count and the word at +64 start from zero.
  if (id == 0x1A8) {
    btlBossScratch(r, 60) &= 0xFFFF0000u;  // the u16 at +60
    btlBossScratch(r, 64) = 0;
    return;
  }
  const StateRow* row = state_row(id);
  if (!row) return;
  const BtlBossResCalls& c = calls();
  for (uint32_t i = 0; i < row->count; ++i) {
    const GuestAddress state = c.alloc_state(2);
    c.set_slot(state, btlBossGetPakFile(row->members[i]));
    btlBossScratch(r, 48 + 4 * i) = state;
  }
}

void btlBossReleaseEncounterResources() {
  BtlBossRecord* r = btlBossRecord();
  if (!r) return;
  const int32_t id = btlBossEncounterId();
  // 0x1A8 must stay out because its words hold actions, which must not reach the state release.
  if (id < 0x1A7 || id > kBtlBossLast || id == 0x1A8) return;
  const StateRow* row = state_row(id);
  if (!row) return;
  for (uint32_t i = 0; i < row->count; ++i) {
    uint32_t& word = btlBossScratch(r, 48 + 4 * i);
    calls().release_state(word);
    word = 0;
  }
}

// ---- Members ----

GuestAddress btlBossGetPakFile(uint16_t member) {
  HCdvdRequest* q = request_of(btlBossRecord());
  uint32_t size = 0;
  void* data = q ? calls().archive_file(q, member, &size) : nullptr;
  return data ? qz_h2g(data) : 0;
}

GuestAddress func_002f8810() { return btlBossGetPakFile(0); }
QZ_NATIVE(0x2F8810, func_002f8810, "i");

// The states were given addresses of pack members, so they go before the request is destroyed.
// Clearing pakRequest makes a second call return early.
void btlBossReleasePak() {
  BtlBossRecord* r = btlBossRecord();
  HCdvdRequest* q = request_of(r);
  if (!q) return;
  btlBossReleaseEncounterResources();
  calls().destroy(q);
  r->pakRequest = 0;
}

// ---- Camera sets ----

const BtlCameraStateEntry* btlBossGetCameraStateEntry(int32_t state) {
  const BtlWork* w = btlWork();
  const BtlBossRecord* r = btlBossRecord();
  if (!w || !r || !(w->encounterFlags & kBtlBossCamera)) return nullptr;
  // Mend: a set or state outside the table has no boss entry (the console indexed past it).
  if (r->cameraSet < 0 || r->cameraSet >= kBtlBossCameraSetCount || state < 0 || state >= kBtlCameraStateCount)
    return nullptr;
  // A set is 40 entries of 20 bytes: set 1, state 3 lies 800 + 60 = 860 bytes into the table.
  const auto* e = qz_guest_ptr<BtlCameraStateEntry>(kBtlBossCameraSets +
                                                    kBtlBossCameraSetBytes * static_cast<uint32_t>(r->cameraSet) +
                                                    sizeof(BtlCameraStateEntry) * static_cast<uint32_t>(state));
  // One callback known to the function registry is enough; an entry with neither counts as no boss
  // entry.
  return (e->init && qz_fn_known(e->init)) || (e->update && qz_fn_known(e->update)) ? e : nullptr;
}

int32_t func_002f88c0() {
  const BtlWork* w = btlWork();
  if (!w) return 0;
  int32_t answer = 0;
  switch (btlBossEncounterId()) {
    case 0x1A0:
      each_enemy(w, [&](BtlUnit* u) { return (answer = (u->charId == 275 || u->charId == 276)) != 0; });
      break;
    case 0x1A4:
      // Units without the flag are passed over. The first flagged one of the three ids decides,
      // from the newest unit back: 261 or 262 gives 1, while 277 ends the walk with 0.
      each_enemy(w, [&](BtlUnit* u) {
        if (!(u->options & kUnitFlag08)) return false;
        if (u->charId == 261 || u->charId == 262) return (answer = 1) != 0;
        return u->charId == 277;
      });
      break;
    case 0x1A6:
      // Answers 1 once enemy 266 is dead or absent.
      answer = calls().strength_alive() != 1 ? 1 : 0;
      break;
    case 0x1A8:
      // Only the exact value 1 counts; the word starts at 0 when the pack has loaded.
      answer = btlBossScratch(btlBossRecord(), 64) == 1 ? 1 : 0;
      break;
    default:
      break;
  }
  return answer;
}
QZ_NATIVE(0x2F88C0, func_002f88c0, "i");
