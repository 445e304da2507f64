// Battle units: creation defaults and running ids, the side lists through creation and release,
// the binding to the battle model tables, the Semblan unit, the lookups, the setters and the
// release of the model. The services of other modules are recording stand-ins; the model tables
// are planted by the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Graphics/Model/mdl_model.h"
#include "Main/dat_record.h"
#include "fresh_process.h"
#include "sg/sg_math.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
// The hero table takes the fourth slot, which ends exactly where kDat begins. A planted row must
// therefore stay below 0x4000 in its slot; the largest offset used, 232 * 40 = 9280, does.
constexpr GuestAddress kTables = 0x1E10000;  // the four model tables, 0x4000 apart
constexpr GuestAddress kDat = 0x1E20000;     // data units, 0x100 apart
constexpr GuestAddress kModel = 0x1E30000;

// Log of the recorded calls in call order, so comparing it with a list checks both which calls
// were made and their sequence.
std::vector<std::string> made;
int weapon_type = 0;

// A negative b is left out of the line, so a call logged with slot -1 would show only the unit.
void note(const char* what, uint32_t a, int32_t b = -1) {
  char line[64];
  if (b < 0)
    std::snprintf(line, sizeof line, "%s %X", what, a);
  else
    std::snprintf(line, sizeof line, "%s %X %d", what, a, b);
  made.push_back(line);
}

BtlUnitCalls recording() {
  BtlUnitCalls c{};
  // The gauges are logged as an offset from the unit, which keeps the expected text independent of
  // where the allocator placed the record.
  c.init_gauges = [](GuestAddress u, uint8_t* gauges) { note("gauges", u, qz_h2g(gauges) - u); };
  c.remove_obstacle = [](GuestAddress u) { note("obstacle off", u); };
  c.set_slot_occupancy = [](GuestAddress u, int32_t slot, int32_t v) { note(v ? "slot on" : "slot off", u, slot); };
  c.destroy_res = [](uint32_t res) { note("destroy res", res); };
  c.destroy_model = [](void* m) { note("destroy model", qz_h2g(m)); };
  c.display_option_off = [](GuestAddress u, int32_t kind) { note("option off", u, kind); };
  c.dat_unit_init = [](DatUnit* d, int32_t kind, int32_t id) {
    // Kind and id are folded into one number: kind 0 with id 40 logs 40, while kind 1 would log
    // 1040.
    note("datUnitInit", qz_h2g(d), kind * 1000 + id);
    return int32_t{1};
  };
  // Reads the global at call time, so a test can pick the weapon after the table is installed.
  c.held_weapon_type = [](DatUnit*) { return int32_t{weapon_type}; };
  return c;
}

void w16(GuestAddress a, uint16_t v) { std::memcpy(qz_g2h(a), &v, 2); }

// Each test starts here. Zeroing the work record empties the side lists, and the call log and
// weapon type are reset. The id counter is not set, so a test that needs exact ids sets it or runs
// in its own process.
BtlWork* set_up() {
  EXPECT_EQ(qz_guest_init(), 0);
  engine_standin::install();
  std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
  qz_guest_write32(kBtlWorkPointer, kWork);
  // Static, because btlUnitUseCalls is given the address of the table and the units call through
  // it after set_up has returned.
  static const BtlUnitCalls c = recording();
  btlUnitUseCalls(&c);
  made.clear();
  weapon_type = 0;
  return qz_guest_ptr<BtlWork>(kWork);
}

GuestAddress g(const BtlUnit* u) { return qz_h2g(u); }
std::string hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%X", v);
  return s;
}

// Walks a side from oldest to newest and checks the links on the way: each prev must name the unit
// just visited, and newest must equal the last one. For an empty list prev stays 0, so newest must
// be 0 too.
std::vector<GuestAddress> forward(int side) {
  std::vector<GuestAddress> out;
  GuestAddress prev = 0;
  for (GuestAddress a = btlWork()->unitLists[side].oldest; a; a = btl_unit_at(a)->next) {
    EXPECT_EQ(btl_unit_at(a)->prev, prev);
    prev = a;
    out.push_back(a);
  }
  EXPECT_EQ(btlWork()->unitLists[side].newest, prev);
  return out;
}

bool freed(GuestAddress a) {
  for (GuestAddress f : engine_standin::state().freed)
    if (f == a) return true;
  return false;
}

// ---- Creation ----

void TheFirstUnitOfARunGetsIdOne() {
  set_up();
  // The two units are on different sides yet get ids 1 and 2, which shows that one counter serves
  // both.
  CHILD_CHECK(btlUnitCreate(1)->id == 1);
  CHILD_CHECK(btlUnitCreate(0)->id == 2);
}
TEST(BtlUnitCreate, TheFirstUnitOfARunGetsIdOne) {
  FreshProcess fresh;
  // The body runs in a child process, and exit code 0 is the pass condition. _exit leaves at once,
  // without the exit handlers the child shares with the test runner.
  EXPECT_EXIT(
      {
        TheFirstUnitOfARunGetsIdOne();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(BtlUnitCreate, DefaultsAreSetOverTheAllocatorsFill) {
  set_up();
  // The engine stand-in fills new blocks with 0xCD: every field must be written.
  const float zero[3] = {3.0f, 4.0f, 5.0f};  // the game data's "zero" vector, planted non-zero
  // With 3, 4, 5 planted, a unit filled with literal zeros would fail the loop below, so the loop
  // proves that the three vectors are copied from this address.
  std::memcpy(qz_g2h(kBtlZeroVector), zero, sizeof zero);
  BtlUnit* p = btlUnitCreate(0);
  BtlUnit* e = btlUnitCreate(1);
  ASSERT_TRUE(p && e);
  EXPECT_EQ(p->side, 0);
  EXPECT_EQ(e->side, 1);
  EXPECT_EQ(p->scale, 1.0f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p->pos[i], zero[i]);
    EXPECT_EQ(p->posOffset[i], zero[i]);
    EXPECT_EQ(p->lightPoint[i], zero[i]);
  }
  EXPECT_EQ(p->rot[0], 0.0f);
  EXPECT_EQ(p->rot[3], 1.0f);
  for (const uint8_t* c : {p->baseColor, p->fadeColor, p->effectColor, p->tintColor})
    EXPECT_EQ(std::memcmp(c, "\xFF\xFF\xFF\xFF", 4), 0);
  EXPECT_EQ(std::memcmp(p->colourSaved, "\0\0\0\0", 4), 0);
  EXPECT_EQ(p->tintFrames, 0);
  EXPECT_EQ(p->lightColor[2], 0.0f);
  EXPECT_EQ(p->lightColor[3], 0.5f);
  EXPECT_EQ(p->sphereOffset[1], 75.0f);
  EXPECT_EQ(p->height, 150.0f);
  EXPECT_EQ(p->radius, 50.0f);
  EXPECT_EQ(p->moveSpeed, 27.0f);
  // The turn divisor is a default that depends on the side: 4 for side 0 and 7 for side 1.
  EXPECT_EQ(p->turnDivisor, 4.0f);
  EXPECT_EQ(e->turnDivisor, 7.0f);
  EXPECT_EQ(p->animSpeed, 1.0f);
  EXPECT_EQ(p->formationSlot, -1);
  EXPECT_EQ(p->state, 0u);
  EXPECT_EQ(p->options, 0u);
  EXPECT_EQ(p->datUnit, 0u);
  EXPECT_NE(p->effectHandle, 0u);
  EXPECT_NE(p->effectPool, 0u);
  // Only the difference is checked, since earlier tests in the same process may have advanced the
  // counter.
  EXPECT_EQ(e->id, p->id + 1);
}

TEST(BtlUnitCreate, IdsWrapToOneBeforeReachingTheLimit) {
  set_up();
  // 268435454 is 0xFFFFFFE, the last id handed out. The following one would be 0xFFFFFFF and
  // becomes 1, not 0.
  btl_unit_set_next_id(268435454);
  EXPECT_EQ(btlUnitCreate(1)->id, 268435454);
  EXPECT_EQ(btlUnitCreate(1)->id, 1);
  EXPECT_EQ(btlUnitCreate(1)->id, 2);
}

// ---- Side lists ----

TEST(BtlUnitLists, CreationAppendsAndReleaseRelinks) {
  set_up();
  BtlUnit* a = btlUnitCreate(1);
  BtlUnit* b = btlUnitCreate(1);
  BtlUnit* c = btlUnitCreate(1);
  BtlUnit* lone = btlUnitCreate(3);
  EXPECT_EQ(forward(1), (std::vector<GuestAddress>{g(a), g(b), g(c)}));
  // The effect nodes read the first unit at 340 + 8s.
  EXPECT_EQ(qz_guest_read32(kWork + 340 + 8), g(a));
  // New units have slot -1. Slot 2 makes the release give the slot back, which the log shows after
  // the obstacle is removed.
  b->formationSlot = 2;
  // Copied now because the release frees the record, after which its fields must not be read.
  const GuestAddress handle = b->effectHandle, pool = b->effectPool, rec = g(b);
  btlUnitRelease(b);
  EXPECT_EQ(forward(1), (std::vector<GuestAddress>{g(a), g(c)}));
  EXPECT_EQ(made, (std::vector<std::string>{"obstacle off " + hex(rec), "slot off " + hex(rec) + " 2"}));
  EXPECT_TRUE(freed(handle));
  EXPECT_TRUE(freed(pool));
  EXPECT_TRUE(freed(rec));
  // Removing the only unit of a list has to clear both of its ends.
  btlUnitRelease(lone);
  EXPECT_EQ(btlWork()->unitLists[3].oldest, 0u);
  EXPECT_EQ(btlWork()->unitLists[3].newest, 0u);
}

TEST(BtlUnitLists, ReleaseAllEmptiesEveryListNewestFirst) {
  set_up();
  BtlUnit* p = btlUnitCreate(0);
  btlUnitInitSemblan(p, 3);
  BtlUnit* e1 = btlUnitCreate(1);
  BtlUnit* e2 = btlUnitCreate(1);
  const GuestAddress semblan = p->semblan;
  // Drops whatever creation and the Semblan setup logged, leaving only the calls of the release.
  made.clear();
  btlUnitReleaseAll();
  for (int s = 0; s < 4; ++s) EXPECT_TRUE(forward(s).empty()) << s;
  std::vector<std::string> obstacles;
  // "obstacle off " is 13 characters long, so the rest is the unit's address. The expected order
  // runs through the sides upwards and through each side from newest to oldest.
  for (const std::string& m : made)
    if (m.rfind("obstacle off", 0) == 0) obstacles.push_back(m.substr(13));
  // The party unit releases its Semblan first; the Semblan list is then already empty.
  EXPECT_EQ(obstacles, (std::vector<std::string>{hex(semblan), hex(g(p)), hex(g(e2)), hex(g(e1))}));
}

// ---- Semblans ----

TEST(BtlUnitSemblan, OneSemblanUnitPerOwnerReleasedWithIt) {
  set_up();
  // Plants the scale percent of row 4: rows are 88 bytes and the percent sits at 24, so 150 here
  // gives the scale 1.5 checked below.
  w16(kTables + 0xC000 + 88 * 4 + 24, 150);
  qz_guest_write32(kDatSemblanFlagRowsWord, kTables + 0xC000);
  BtlUnit* p = btlUnitCreate(0);
  btlUnitInitSemblan(p, 4);
  const GuestAddress s = p->semblan;
  ASSERT_NE(s, 0u);
  // A second call for the same owner must keep the existing Semblan and add nothing to list 2.
  btlUnitInitSemblan(p, 4);
  EXPECT_EQ(p->semblan, s);
  EXPECT_EQ(forward(2), (std::vector<GuestAddress>{s}));
  EXPECT_EQ(btl_unit_at(s)->charId, 4);
  EXPECT_EQ(btl_unit_at(s)->scale, 1.5f);
  // 0x101 has to end up as 1, not 257. The next two calls show that a side 0 unit is left
  // unchanged and that null is accepted.
  btlUnit002880e0(btl_unit_at(s), 0x101);
  btlUnit002880e0(p, 1);
  btlUnit002880e0(nullptr, 1);
  EXPECT_EQ(btl_unit_at(s)->semblanShow, 1);
  EXPECT_EQ(p->semblanShow, 0);
  btlUnitRelease(p);
  EXPECT_TRUE(forward(2).empty());
  EXPECT_TRUE(forward(0).empty());
  EXPECT_TRUE(freed(s));
}

// ---- Binding to the model tables ----

TEST(BtlUnitInit, EachSideReadsItsTableRow) {
  struct Case {
    const char* what;
    uint8_t side;
    int32_t charId;
    int weaponType;
    // Guest word that holds the table's address; the row is found through it, not at a fixed
    // place.
    GuestAddress tableWord;
    uint32_t rowAt;      // row offset inside the planted table
    uint32_t geometry;   // geometry block's offset in the row
    uint32_t percentAt;  // scale percent's offset in the row
    uint32_t animAt;
    uint16_t animCount;
    bool dataInit;
  };
  // The hero's row is chosen by weapon type, not character: type 5 gives 296 * 5 = 1480 although
  // charId is 1. The Semblan row differs in shape, with its geometry starting 2 bytes in.
  const Case cases[] = {
      {"member", 0, 3, 0, kBtlMemberActorTableWord, 266 * 3, 0, 20, 36, 23, true},
      {"hero by held weapon", 0, 1, 5, kBtlHeroActorTableWord, 296 * 5, 0, 20, 36, 26, true},
      {"enemy", 1, 40, 0, kBtlEnemyModelTableWord, 232 * 40, 0, 20, 42, 19, false},
      {"Semblan", 2, 7, 0, kDatSemblanFlagRowsWord, 88 * 7, 2, 24, 26, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_up();
    // Sides 0 to 2 use the slot of their own number and the hero table uses slot 3, because the
    // hero shares side 0 with the members.
    const GuestAddress table = kTables + 0x4000 * (c.side + (c.tableWord == kBtlHeroActorTableWord ? 3 : 0));
    qz_guest_write32(c.tableWord, table);
    const GuestAddress row = table + c.rowAt;
    const BtlGeometryBlock geo{-12, 80, 7, 170, 45};
    std::memcpy(qz_g2h(row + c.geometry), &geo, sizeof geo);
    w16(row + c.percentAt, 125);
    // Must follow set_up, which resets the weapon type to 0.
    weapon_type = c.weaponType;
    BtlUnit* u = btlUnitCreate(c.side);
    u->datUnit = c.side < 2 ? kDat : 0;
    std::memset(qz_g2h(kDat), 0, 16);
    made.clear();
    btlUnitInitFromCharId(u, c.charId);
    EXPECT_EQ(u->charId, c.charId);
    EXPECT_EQ(u->scale, 1.25f);
    EXPECT_EQ(u->state & kBtlUnitStateDirty, kBtlUnitStateDirty);
    EXPECT_EQ(u->sphereOffset[0], -12.0f);
    EXPECT_EQ(u->sphereOffset[1], 80.0f);
    EXPECT_EQ(u->sphereOffset[2], 7.0f);
    EXPECT_EQ(u->height, 170.0f);
    EXPECT_EQ(u->radius, 45.0f);
    EXPECT_EQ(u->animTable, row + c.animAt);
    EXPECT_EQ(u->animCount, c.animCount);
    if (c.side < 2) {
      EXPECT_EQ(qz_guest_ptr<DatUnit>(kDat)->charId, c.charId);
    }
    char gauges[32], init[48];
    std::snprintf(gauges, sizeof gauges, "gauges %X 2564", g(u));
    std::snprintf(init, sizeof init, "datUnitInit %X %d", kDat, c.charId);
    // Where the data unit is initialised, that must come before the gauges. Its logged number
    // equals the charId, so the kind passed is 0.
    const std::vector<std::string> want = c.dataInit ? std::vector<std::string>{init, gauges} : std::vector<std::string>{gauges};
    EXPECT_EQ(made, want);
  }
}

TEST(BtlUnitInit, ARowOutsideGuestMemoryBindsNothing) {
  set_up();
  qz_guest_write32(kBtlEnemyModelTableWord, kGuestBlockSize - 0x10000);  // row 0xFFFF lies ~15 MB past the end
  BtlUnit* u = btlUnitCreate(1);
  u->datUnit = kDat;
  btlUnitInitFromCharId(u, 0xFFFF);
  EXPECT_EQ(u->charId, 0xFFFF);
  // The unit keeps 65535, while the data unit's signed field reads the same 16 bits as -1. The ids
  // are stored and the gauges set up even though no row is bound; scale and height keep their
  // creation defaults.
  EXPECT_EQ(qz_guest_ptr<DatUnit>(kDat)->charId, -1);
  EXPECT_EQ(u->scale, 1.0f);
  EXPECT_EQ(u->height, 150.0f);
  EXPECT_EQ(u->animTable, 0u);
  EXPECT_EQ(u->animCount, 0);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].rfind("gauges", 0), 0u);
}

// ---- Lookups ----

TEST(BtlUnitFind, ByIdLowBitsAndByCharacter) {
  set_up();
  btl_unit_set_next_id(0x10005);
  BtlUnit* high = btlUnitCreate(1);  // id 0x10005 can never be found
  btl_unit_set_next_id(5);
  BtlUnit* p = btlUnitCreate(0);
  BtlUnit* e = btlUnitCreate(1);
  e->charId = 0xFFFF;
  BtlUnit* e2 = btlUnitCreate(1);
  e2->charId = 0xFFFF;
  EXPECT_EQ(high->id, 0x10005);
  // The lookup cuts the requested id to its low 16 bits but compares it with the full id: 0x30005
  // becomes 5 and finds p, while the unit with id 0x10005 is passed over.
  EXPECT_EQ(btlUnitFindFromId(0x30005), g(p));
  EXPECT_EQ(btlUnitFindFromId(6), g(e));
  EXPECT_EQ(btlUnitFindFromId(99), 0u);
  // Two units on side 1 share this character, and the older one is returned. Asking for -1 matches
  // as well, since its low 16 bits are 0xFFFF.
  EXPECT_EQ(btlUnitFindByGenusAndCharId(1, 0xFFFF), e);
  EXPECT_EQ(btlUnitFindByGenusAndCharId(1, -1), e);
  EXPECT_EQ(btlUnitFindByGenusAndCharId(0, -1), nullptr);
  qz_guest_write32(kBtlWorkPointer, 0);
  EXPECT_EQ(btlUnitFindFromId(5), 0u);
}

// ---- Setters ----

TEST(BtlUnitSet, RotationLockAndTheOtherSetters) {
  set_up();
  BtlUnit* u = btlUnitCreate(0);
  // The lock stops btlUnitSetRot, which then does not mark the unit dirty either.
  // btlUnitSetRotFromMat ignores the lock.
  u->options |= kBtlUnitOptRotLocked;
  u->state = 0;
  const float q[4] = {0.0f, 0.6f, 0.0f, 0.8f};
  btlUnitSetRot(g(u), q);
  EXPECT_EQ(u->rot[1], 0.0f);
  EXPECT_EQ(u->state, 0u);
  // A stale value, so that the identity matrix, which converts to the quaternion 0, 0, 0, 1,
  // visibly overwrites it.
  u->rot[0] = 0.5f;
  SgMatrix m{};
  m.right.x = m.up.y = m.at.z = 1.0f;
  btlUnitSetRotFromMat(g(u), &m);
  EXPECT_EQ(u->rot[0], 0.0f);
  EXPECT_EQ(u->rot[3], 1.0f);
  EXPECT_EQ(u->state, kBtlUnitStateDirty);
  u->options = 0;
  btlUnitSetRot(g(u), q);
  EXPECT_EQ(u->rot[1], 0.6f);
  const float p[3] = {1.0f, 2.0f, 3.0f};
  btlUnitSetPos(g(u), p);
  EXPECT_EQ(u->pos[2], 3.0f);
  btlUnitSetColor(u, reinterpret_cast<const uint8_t*>("\x10\x20\x30\x40"));
  EXPECT_EQ(std::memcmp(u->baseColor, "\x10\x20\x30\x40", 4), 0);
  // Bit 16 does not fit the field and is dropped, leaving 3; clearing bit 0 then leaves 2.
  btlUnitSetFlags(u, 0x10003);
  EXPECT_EQ(u->displayFlags, 3);
  btlUnitClearFlags(u, 1);
  EXPECT_EQ(u->displayFlags, 2);
  EXPECT_EQ(btlUnitIsModelShown(u), 1);
  u->options = kBtlUnitOptModelHidden;
  EXPECT_EQ(btlUnitIsModelShown(u), 0);
  EXPECT_EQ(btlUnitGetDrawColor(u), qz_guest_ptr<uint8_t>(g(u) + 78));
}

// ---- Releasing the model ----

TEST(BtlUnitReleaseModel, ByResourceTypeAndBorrowing) {
  struct Case {
    const char* what;
    uint16_t res;
    uint32_t state;
    std::vector<std::string> calls;  // %M the model, %U the unit
    bool modelTouched;
  };
  // Resource 1100 is logged as 44C and 2048 as 800. The model itself is destroyed only when it is
  // neither borrowed nor a battle model resource; with resource 0 the resource and option calls
  // are skipped.
  const Case cases[] = {
      {"own character model", 1100, kBtlUnitStateModel, {"destroy res 44C", "option off %U 3", "destroy model %M"}, true},
      {"borrowed model", 1100, kBtlUnitStateModel | kBtlUnitStateBorrowed, {"destroy res 44C", "option off %U 3"}, true},
      {"battle model resource", 2048, kBtlUnitStateModel, {"destroy res 800", "option off %U 3"}, true},
      {"model still loading", 1100, kBtlUnitStateLoading, {"destroy res 44C", "option off %U 3", "destroy model %M"}, false},
      {"model without resource", 0, kBtlUnitStateModel, {"destroy model %M"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_up();
    std::memcpy(qz_g2h(kBtlEffectDefaultTintWord), "\x80\x81\x82\x83", 4);
    std::memset(qz_g2h(kModel), 0, sizeof(MdlModel));
    MdlModel* m = mdl_at(kModel);
    // The flags, byte 1022 and the slot speed start at values the release has to change, so an
    // untouched model can be told from a reset one.
    m->shadow.flags = 0xFF;
    qz_guest_ptr<uint8_t>(kModel)[1022] = 0xFF;
    m->slots[0].speed = 3.0f;
    BtlUnit* u = btlUnitCreate(0);
    u->model = kModel;
    u->modelRes = c.res;
    u->state = c.state;
    made.clear();
    btlUnitReleaseModel(u);
    std::vector<std::string> want;
    // Taken by value, because the placeholders are replaced in the string while the case table
    // stays const.
    for (std::string s : c.calls) {
      char a[16];
      if (size_t at = s.find("%M"); at != std::string::npos) {
        std::snprintf(a, sizeof a, "%X", kModel);
        s.replace(at, 2, a);
      }
      if (size_t at = s.find("%U"); at != std::string::npos) {
        std::snprintf(a, sizeof a, "%X", g(u));
        s.replace(at, 2, a);
      }
      want.push_back(s);
    }
    EXPECT_EQ(made, want);
    EXPECT_EQ(u->model, 0u);
    EXPECT_EQ(u->modelRes, 0);
    EXPECT_EQ(u->state & kBtlUnitStateModel, 0u);
    // 0xFF turning into 0xEF means that only bit 0x10 was cleared. This and the shadow bits change
    // only for a loaded model with a resource, not for one still loading.
    EXPECT_EQ(qz_guest_ptr<uint8_t>(kModel)[1022] == 0xEF, c.modelTouched);
    EXPECT_EQ((m->shadow.flags & 0x1D) == 0, c.modelTouched);
    // Tint and slot speed follow another rule: they are reset whenever there is a resource, even
    // while the model is still loading.
    EXPECT_EQ(std::memcmp(m->colour, "\x80\x81\x82\x83", 4) == 0, c.res != 0);
    EXPECT_EQ(m->slots[0].speed == 1.0f, c.res != 0);
  }
}

}  // namespace
