// Battle units: creation from the battle model tables, the side lists, lookups, setters and the
// release of a unit with its model, Semblan, effect handle and pool.
#include "Battle/btl_unit.h"

#include <cstring>
#include <type_traits>

#include "Battle/btl_effect.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_model.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat_record.h"
#include "Scene/mt_scene.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr uint32_t kAllocHint = kSgHintEngine;
// Upper bound of the running id. btlUnitCreate tests the counter before handing an id out, so the
// highest id given is 0x0FFFFFFE and the next unit gets 1 again; 0 is not handed out by the count.
constexpr int32_t kIdWrap = 0x0FFFFFFF;
// Model bytes the release touches.
constexpr uint32_t kMdlDisplayBitsByte = 1022;  // bit 0x10: display option kind 4
constexpr uint8_t kMdlDisplayUpdateBit = 0x10;
// Together 0x1D: clearing these leaves bit 0x02 of the shadow flags as it was.
constexpr uint8_t kMdlFullShadowBits = 0x01 | 0x04 | 0x08 | 0x10;
// Display option kinds.
constexpr int32_t kDisplayLookAt = 3;

// Program-wide, never reset: ids keep rising across battles.
int32_t sNextId = 1;

BtlUnitCalls default_calls() {
  BtlUnitCalls c{};
  c.init_gauges = btlEffectInitUnitGauges;
  c.remove_obstacle = btlTargetRemoveUnitObstacle;
  c.set_slot_occupancy = btlFormationSetSlotOccupancy;
  c.destroy_res = MT_Scene_DestroyRes;
  c.destroy_model = mdlDestroy;
  c.display_option_off = FUN_00287cf0;
  c.dat_unit_init = datUnitInit;
  c.held_weapon_type = datCalcGetHeldWeaponType;
  return c;
}
BtlUnitCalls& calls() {
  // Built on first use, so the table is ready even when another static initialiser reaches it
  // first. The reference lets btlUnitUseCalls overwrite it in place.
  static BtlUnitCalls c = default_calls();
  return c;
}

GuestAddress g(const BtlUnit* u) { return u ? qz_h2g(u) : 0; }

uint16_t read16(GuestAddress a) {
  uint16_t v;
  std::memcpy(&v, qz_g2h(a), 2);
  return v;
}
void write16(GuestAddress a, uint16_t v) { std::memcpy(qz_g2h(a), &v, 2); }

// The list pair of side s, null while no battle runs or for a side past the four lists.
std::remove_reference_t<decltype(BtlWork::unitLists[0])>* list_of(uint32_t side) {
  // A negative side arrives here as a large unsigned number, so the one upper test rejects it too.
  BtlWork* w = btlWork();
  if (!w || side >= 4) return nullptr;
  return &w->unitLists[side];
}

void set_scale_percent(BtlUnit* u, GuestAddress percent) {
  // The table holds whole percents: 150 becomes a scale of 1.5. Going through btlUnitSetScale also
  // marks the unit dirty.
  btlUnitSetScale(u, qzpc_ee_div(static_cast<float>(read16(percent)), 100.0f));
}

// Takes the unit out of its side list. A missing neighbour means the unit was at that end, so the
// list's own end moves instead; for a sole unit both ends become 0. The unit's own links stay set.
void unlink(BtlUnit* u) {
  auto* list = list_of(u->side);
  BtlUnit* prev = btl_unit_at(u->prev);
  BtlUnit* next = btl_unit_at(u->next);
  if (prev) prev->next = u->next;
  else if (list) list->oldest = u->next;
  if (next) next->prev = u->prev;
  else if (list) list->newest = u->prev;
}

// Steps 4 to 7 of a release: the route obstacle, the formation slot, the list and the record.
void release_rest(BtlUnit* u) {
  // The obstacle and slot calls take the unit's address, so they run while the record is still
  // whole; the free comes last.
  calls().remove_obstacle(g(u));
  if (u->formationSlot >= 0) calls().set_slot_occupancy(g(u), u->formationSlot, 0);
  unlink(u);
  sg_free(u);
}

}  // namespace

BtlUnitCalls btlUnitDefaultCalls() { return default_calls(); }
// The table is copied, so the caller's struct need not outlive the call.
void btlUnitUseCalls(const BtlUnitCalls* c) { calls() = c ? *c : default_calls(); }

int32_t btl_unit_next_id() { return sNextId; }
void btl_unit_set_next_id(int32_t id) { sNextId = id; }

// ---- Creation ----

BtlUnit* btlUnitCreate(int32_t side) {
  auto* u = static_cast<BtlUnit*>(sg_malloc(sizeof(BtlUnit), kAllocHint));
  if (!u) return nullptr;  // the engine allocator's failure is the caller's null
  // Zeroing makes every guest address in the record null, which the later release reads as nothing
  // to free.
  std::memset(u, 0, sizeof *u);
  u->side = static_cast<uint8_t>(side);
  if (sNextId >= kIdWrap) sNextId = 1;
  u->id = sNextId++;
  btlPacketResetUnit(u);
  u->radius = 50.0f;
  u->sphereOffset[0] = 0.0f;
  u->sphereOffset[1] = 75.0f;
  u->sphereOffset[2] = 0.0f;
  u->height = 150.0f;
  u->motion = 0;
  u->moveSpeed = 27.0f;
  u->turnDivisor = side == kBtlSideParty ? 4.0f : 7.0f;
  u->animSpeed = 1.0f;
  // Slot 0 counts as occupied when the unit is released, so the zeroed field has to become -1 for
  // "no slot".
  u->formationSlot = -1;
  BtlEffectHandle* h = btlEffectCreateHandle(g(u));
  u->effectHandle = h ? qz_h2g(h) : 0;
  BtlEffectPool* pool = btlEffectAllocPool();
  u->effectPool = pool ? qz_h2g(pool) : 0;
  // Without a running battle, or for a side past the four lists (no creator makes one), the unit
  // stays unlinked.
  if (auto* list = list_of(u->side)) {
    u->next = 0;
    // New units join at the newest end. With A, B listed, adding C sets B.next = C, C.prev = B and
    // newest = C, while oldest stays A.
    if (BtlUnit* last = btl_unit_at(list->newest)) {
      last->next = g(u);
      u->prev = g(last);
    } else {
      list->oldest = g(u);
      u->prev = 0;
    }
    list->newest = g(u);
  }
  return u;
}

// Binds the unit to its model table row. Party and enemy units need datUnit set beforehand,
// because the id is written into that record; a Semblan needs none.
void btlUnitInitFromCharId(BtlUnit* u, int32_t charId) {
  u->charId = static_cast<uint16_t>(charId);
  const uint32_t index = static_cast<uint16_t>(charId);
  // The row and where its fields lie: scale percent, geometry block, animation table.
  uint64_t row = 0;
  // The offsets start with the values party and enemy rows share; the Semblan case replaces them.
  // rowBytes left at 0 means no row is bound.
  uint32_t rowBytes = 0, scaleAt = 20, geometryAt = 0, animAt = 0;
  uint16_t animCount = 0;
  switch (u->side) {
    case kBtlSideSemblan:
      rowBytes = kBtlSemblanModelRowBytes;
      row = qz_guest_read32(kDatSemblanFlagRowsWord) + uint64_t{rowBytes} * index;
      scaleAt = 24, geometryAt = 2, animAt = 26, animCount = 6;
      break;
    case kBtlSideEnemy:
      write16(u->datUnit + 2, static_cast<uint16_t>(charId));
      rowBytes = kBtlEnemyModelRowBytes;
      // The sum is 64 bits wide so that a large index cannot wrap back into valid memory. Enemy 3
      // lies 3 x 232 = 696 bytes past the table's start.
      row = qz_guest_read32(kBtlEnemyModelTableWord) + uint64_t{rowBytes} * index;
      animAt = 42, animCount = 19;
      break;
    case kBtlSideParty: {
      auto* dat = qz_guest_ptr<DatUnit>(u->datUnit);
      write16(u->datUnit + 2, static_cast<uint16_t>(charId));
      calls().dat_unit_init(dat, 0, charId);
      // Character 1 picks its row by held weapon type instead of by id. The type is asked for
      // after the data unit's init, from the same record.
      if (charId == 1) {
        const auto type = static_cast<uint32_t>(calls().held_weapon_type(dat));
        rowBytes = kBtlHeroActorRowBytes;
        row = qz_guest_read32(kBtlHeroActorTableWord) + uint64_t{rowBytes} * type;
        animCount = 26;
      } else {
        rowBytes = kBtlMemberActorRowBytes;
        row = qz_guest_read32(kBtlMemberActorTableWord) + uint64_t{rowBytes} * index;
        animCount = 23;
      }
      animAt = 36;
      break;
    }
    default:
      break;  // the fourth list has no model table: the creation's geometry stays
  }
  // An id whose row would lie outside guest memory (bad disc data) binds no row instead of
  // reading past the block.
  if (rowBytes && row + rowBytes <= 0xFFFFFFFFull && qz_guest_range_ok(static_cast<GuestAddress>(row), rowBytes)) {
    const auto r = static_cast<GuestAddress>(row);
    set_scale_percent(u, r + scaleAt);
    // Points into the table row instead of copying it, so the table must stay in place as long as
    // the unit uses its animations.
    u->animTable = r + animAt;
    u->animCount = animCount;
    BtlGeometryBlock b;
    std::memcpy(&b, qz_g2h(r + geometryAt), sizeof b);
    u->sphereOffset[0] = static_cast<float>(b.x);
    u->sphereOffset[1] = static_cast<float>(b.y);
    u->sphereOffset[2] = static_cast<float>(b.z);
    u->height = static_cast<float>(b.height);
    u->radius = static_cast<float>(b.radius);
  }
  // Runs even when no row was bound, and after the geometry is set.
  calls().init_gauges(g(u), u->gauges);
}

void btlUnitInitSemblan(BtlUnit* owner, int32_t semblanId) {
  // An existing Semblan unit is kept and only bound to the new id, so an owner has at most one. If
  // creation fails the link stays 0 and the init is skipped.
  if (!owner->semblan) {
    BtlUnit* s = btlUnitCreate(kBtlSideSemblan);
    owner->semblan = g(s);
  }
  if (BtlUnit* s = btl_unit_at(owner->semblan)) btlUnitInitFromCharId(s, semblanId);
}

void btlUnit002880e0(BtlUnit* u, int32_t value) {
  if (u && u->side == kBtlSideSemblan) u->semblanShow = static_cast<uint8_t>(value);
}
QZ_NATIVE(0x2880E0, btlUnit002880e0, "vpi");

// ---- Lookups ----

uint32_t btlUnitFindFromId(uint32_t unitId) {
  const uint32_t want = unitId & 0xFFFF;
  // Searches the lists in side order, each from its oldest unit, and stops at the first match.
  for (uint32_t s = 0; s < 4; ++s) {
    auto* list = list_of(s);
    if (!list) return 0;  // no battle runs: no unit
    for (BtlUnit* u = btl_unit_at(list->oldest); u; u = btl_unit_at(u->next))
      if (static_cast<uint32_t>(u->id) == want) return g(u);
  }
  return 0;
}

// Returns the oldest match when several units share the character id. Both ids are compared as
// signed 16-bit values, so a stored 0xFFFF matches -1.
BtlUnit* btlUnitFindByGenusAndCharId(int32_t side, int32_t charId) {
  auto* list = list_of(static_cast<uint32_t>(side));
  if (!list) return nullptr;
  for (BtlUnit* u = btl_unit_at(list->oldest); u; u = btl_unit_at(u->next))
    if (static_cast<int16_t>(u->charId) == static_cast<int16_t>(charId)) return u;
  return nullptr;
}

// ---- Release ----

void btlUnitReleaseModel(BtlUnit* u) {
  // With a resource id, the resource is released and the model is reset; without one, the model is
  // destroyed directly. Both fields end at 0, so a second call releases nothing.
  if (u->modelRes) {
    calls().destroy_res(u->modelRes);
    if (u->model) {
      void* m = qz_g2h(u->model);
      if (u->state & kBtlUnitStateModel) {
        qz_guest_ptr<uint8_t>(u->model)[kMdlDisplayBitsByte] &= static_cast<uint8_t>(~kMdlDisplayUpdateBit);
        mdlDisableFullShadow(u->model);
        mdl_at(u->model)->shadow.flags &= static_cast<uint8_t>(~kMdlFullShadowBits);
        mdlClearSpecialTransparency(m);
      }
      calls().display_option_off(g(u), kDisplayLookAt);
      // Colour and animation speed return to their defaults, so a model that is not destroyed
      // below does not keep this unit's look.
      mdlSetColor(m, qz_guest_ptr<uint8_t>(kBtlEffectDefaultTintWord));
      mdlAnimSetSpeed(m, 0, 1.0f);
      // Only resource ids 1024 to 2047 have their model destroyed here, and not when it is
      // borrowed: 1500 qualifies, 300 or 2048 does not.
      if (u->modelRes >= 1024 && u->modelRes < 2048 && !(u->state & kBtlUnitStateBorrowed))
        calls().destroy_model(m);
    }
    u->modelRes = 0;
  } else if (u->model) {
    calls().destroy_model(qz_g2h(u->model));
  }
  u->model = 0;
  u->state &= ~kBtlUnitStateModel;
}

// Releases what hangs on the unit but leaves the record allocated and listed; btlUnitRelease does
// the rest. Each link is zeroed once released, so repeating the call does not release it twice.
void func_00287860(BtlUnit* u) {
  btlUnitReleaseModel(u);
  if (BtlUnit* s = btl_unit_at(u->semblan)) btlUnitRelease(s);
  // btlUnitRelease has freed the Semblan's record without touching its owner, so the link is
  // cleared here.
  u->semblan = 0;
  btlEffectDestroyHandle(u->effectHandle ? qz_guest_ptr<BtlEffectHandle>(u->effectHandle) : nullptr);
  u->effectHandle = 0;
  btlEffectFreePool(u->effectPool ? qz_guest_ptr<BtlEffectPool>(u->effectPool) : nullptr);
  u->effectPool = 0;
}
QZ_NATIVE(0x287860, func_00287860, "vp");

void btlUnitRelease(BtlUnit* u) {
  func_00287860(u);
  release_rest(u);
}

void btlUnitReleaseAll() {
  // Party and enemy units go before the Semblan list, and each takes its own Semblan out of that
  // list. The third pass then meets only Semblans that had no such owner.
  for (uint32_t s = 0; s < 4; ++s) {
    auto* list = list_of(s);
    if (!list) return;  // no battle work: nothing is listed
    BtlUnit* u = btl_unit_at(list->newest);
    while (u) {
      // Read before the release, which frees the record holding the link.
      BtlUnit* older = btl_unit_at(u->prev);
      func_00287860(u);
      release_rest(u);
      u = older;
    }
  }
}

// ---- Setters ----

void btlUnitSetPos(GuestAddress unit, const float* position) {
  BtlUnit* u = qz_guest_ptr<BtlUnit>(unit);
  std::memcpy(u->pos, position, sizeof u->pos);
  u->state |= kBtlUnitStateDirty;
}

void btlUnitSetRot(GuestAddress unit, const float* rotation) {
  BtlUnit* u = qz_guest_ptr<BtlUnit>(unit);
  // A locked unit drops the new rotation and is not marked dirty.
  if (u->options & kBtlUnitOptRotLocked) return;
  std::memcpy(u->rot, rotation, sizeof u->rot);
  u->state |= kBtlUnitStateDirty;
}

// Converts the matrix to the stored quaternion. The rotation lock is not consulted here, unlike in
// btlUnitSetRot.
void btlUnitSetRotFromMat(GuestAddress unit, const SgMatrix* matrix) {
  BtlUnit* u = qz_guest_ptr<BtlUnit>(unit);
  SgtQuat q{};
  qzsg_SgtQuatConvertFromMatrix(&q, matrix);
  u->rot[0] = q.x;
  u->rot[1] = q.y;
  u->rot[2] = q.z;
  u->rot[3] = q.w;
  u->state |= kBtlUnitStateDirty;
}

void btlUnitSetScale(BtlUnit* u, float scale) {
  u->scale = scale;
  u->state |= kBtlUnitStateDirty;
}

void btlUnitSetColor(BtlUnit* u, const uint8_t* rgba) {
  // Changes only the base colour; drawColor is not recomputed here, the dirty bit records the
  // change.
  std::memcpy(u->baseColor, rgba, 4);
  u->state |= kBtlUnitStateDirty;
}

void btlUnitSetFlags(BtlUnit* u, uint32_t bits) {
  u->displayFlags |= static_cast<uint16_t>(bits);
  u->state |= kBtlUnitStateDirty;
}

void btlUnitClearFlags(BtlUnit* u, uint32_t bits) {
  // Only the low 16 bits count. Clearing 0x1 from 0x5 masks with 0xFFFE and leaves 0x4.
  u->displayFlags &= static_cast<uint16_t>(~bits);
  u->state |= kBtlUnitStateDirty;
}

// Reports the hidden option alone: 1 does not mean that a model is loaded.
int32_t btlUnitIsModelShown(const BtlUnit* u) { return (u->options & kBtlUnitOptModelHidden) ? 0 : 1; }

// Points into the record, so it is valid only until the unit is released. The bytes start at
// offset 78, which is not aligned for a 32-bit access.
uint8_t* btlUnitGetDrawColor(BtlUnit* u) { return u->drawColor; }
