// The party rows: the field's model rules and the party model cache, creating and destroying the
// party rows, the release before a battle, the fades and the zero-fill of the field globals.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Harlow/Field/field.h"
#include "party_fixture.h"

namespace field_test {
namespace {

// The helpers call the real unit code, while party() supplies its answers and logs its outgoing
// calls. A test plants party ids, flags and statuses in party(), calls load or create, and then
// looks at the rows, the model slots and the log.
class PartyRows : public PartyUnits {
 protected:
  static GuestAddress load(int32_t c) {
    GuestAddress m = 0;
    run([&] { m = Q_FldUnit_LoadPcModel(c); });
    return m;
  }
  static void create(int32_t start) {
    run([&] { Q_FldUnit_CreatePcUnits(start); });
  }
  // Matches by prefix, so "request" counts every request whatever its path. A short prefix can
  // also take in longer numbers: "anim 10" matches "anim 101 1" as well.
  static int count(const std::string& prefix) {
    return static_cast<int>(std::count_if(party().lines.begin(), party().lines.end(),
                                          [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  // A line that was not logged gives the size of the log, which is larger than any real index. An
  // order check with index_of therefore needs a separate check that the later line is there.
  static size_t index_of(const std::string& line) {
    return std::find(party().lines.begin(), party().lines.end(), line) - party().lines.begin();
  }
  // A task of the name that ends on its first update when `ends`.
  static GuestAddress task(const char* name) {
    // The update returns 0, so the task runs on until something destroys it.
    // DestroyEndsTheRowsTasks needs this: if the task is gone, the row's destruction ended it.
    KwlnTask* t = kwlnTaskCreate(nullptr, name, 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, nullptr);
    return qz_h2g(t);
  }
};

TEST_F(PartyRows, ModelRulesFollowTheField) {
  // In these cases a type-1 model has the character's number as its id and carries weapons, while
  // a type-9 model has none. The low byte of a type-9 id tells the outfits of one character apart,
  // as with 0x107, 0x108 and 0x103 for character 1.
  struct Case {
    const char* what;
    int32_t c, major, minor;
    void (*setup)();
    uint16_t type, id;
    bool weapons;
  } cases[] = {
      {"battle field", 1, 21, 50, [] {}, 1, 1, true},
      {"school trip inn", 1, 14, 5, [] {}, 9, 0x107, false},
      {"18 November", 1, 14, 2,
       [] {
         party().timeSlot = 6, party().month = 11, party().day = 18;
       },
       9, 0x108, false},
      {"July, flag 2697", 1, 3, 1,
       [] {
         party().month = 7, party().summer = true, party().flags.insert(2697);
       },
       9, 0x103, false},
      {"plain field", 1, 3, 1, [] {}, 9, 0x100, false},
      {"second scenario", 1, 4, 1, [] { party().scenarioMode = 1; }, 9, 0x1400, false},
      {"fixed field", 1, 3, 1, [] { party().fixedField = true; }, 9, 0x104, false},
      {"tower", 1, 3, 1, [] { party().towerField = true; }, 1, 1, true},
      {"member 2 at home", 2, 6, 1, [] {}, 9, 0x200, false},
      {"member 5, flag 3119", 5, 3, 1, [] { party().flags.insert(3119); }, 9, 0x500, false},
      {"member 10 at the inn", 10, 14, 5, [] {}, 9, 0xD00, false},
      {"member 4", 4, 14, 5, [] {}, 1, 4, true},
  };
  for (const Case& k : cases) {
    // Assigning fresh answers wipes everything, but alloc and manager come from the fixture and
    // are needed by the next load, so they are carried across.
    const auto alloc = party().alloc;
    const GuestAddress manager = party().manager;
    party() = PartyAnswers{};
    party().alloc = alloc;
    party().manager = manager;
    // Empties the four model slots. A model cached by the previous case could otherwise be handed
    // back without the rules being asked again.
    std::memset(qz_g2h(kFldPcModelSlots), 0, 32);
    field(k.major, k.minor);
    k.setup();
    const GuestAddress m = load(k.c);
    ASSERT_NE(m, 0u) << k.what;
    EXPECT_EQ(qz_guest_ptr<MdlModel>(m)->type, k.type) << k.what;
    EXPECT_EQ(static_cast<uint16_t>(qz_guest_ptr<MdlModel>(m)->id), k.id) << k.what;
    EXPECT_EQ(logged("attach_weapons"), k.weapons) << k.what;
    // No case plants a party id, and members 2, 4, 5 and 10 then land in slot 0 just as the hero
    // does.
    EXPECT_EQ(fld_pc_model_slot(0)->model, m) << k.what;
  }
}

TEST_F(PartyRows, CacheReusesTheModelAndReplacesItOnlyAfterTheNewOne) {
  party().partyIds[1] = 2;  // character 2 is at party position 1: slot 2
  field(3, 1);
  const GuestAddress first = load(2);
  EXPECT_EQ(fld_pc_model_slot(2)->model, first);
  EXPECT_EQ(load(2), first);
  // Two loads with unchanged type and id lead to one creation; the second is answered from the
  // slot.
  EXPECT_EQ(count("create_model"), 1);
  EXPECT_TRUE(logged("look_at_off"));
  field(6, 1);  // now the costume
  const GuestAddress second = load(2);
  EXPECT_NE(second, first);
  // 512 is 0x200, the id of the new outfit. The new model is created while the old one still
  // exists, and the old one goes afterwards.
  EXPECT_LT(index_of("create_model 9 512"), index_of("destroy_model"));
  EXPECT_EQ(party().destroyedModels, std::vector<GuestAddress>{first});
  EXPECT_EQ(fld_pc_model_slot(2)->type, 9);
  EXPECT_EQ(fld_pc_model_slot(2)->id, 0x200);
}

TEST_F(PartyRows, HeroWalksAloneOnFixedFieldsAndOnField8_3) {
  for (int variant = 0; variant < 2; ++variant) {
    // Both variants run in one test, so rows, slots and log start empty each time; otherwise the
    // second round would count six destroyed models instead of three.
    clear_field_globals();
    party().lines.clear();
    party().partyIds[0] = 2, party().partyIds[1] = 3, party().partyIds[2] = 4;
    // Models left in the follower slots from an earlier field. Creating the party has to destroy
    // all three although the party list still names three members, so the empty rows come from the
    // field and not from an empty list.
    for (int s = 1; s < 4; ++s) fld_pc_model_slot(s)->model = plant_model(zeroed(layout::kModel), 0, 0, 0);
    party().fixedField = variant == 0;
    field(variant == 0 ? 3 : 8, variant == 0 ? 1 : 3);
    create(0);
    EXPECT_NE(fld_party_row(0)->genus, 0u) << variant;
    EXPECT_EQ(fld_party_row(0)->charId, 1) << variant;
    for (int m = 1; m < 4; ++m) EXPECT_EQ(fld_party_row(m)->genus, 0u) << variant;
    for (int s = 1; s < 4; ++s) EXPECT_EQ(fld_pc_model_slot(s)->model, 0u) << variant;
    EXPECT_EQ(count("destroy_model"), 3) << variant;
  }
}

TEST_F(PartyRows, CreateFillsTheRowsWithMarkerScriptsAndRevival) {
  // A marker with another number, planted first, so taking the first marker found instead of
  // number 2 would fail.
  plant_marker(kManager, zeroed(layout::kSceneResRecord), kResFldPosFirst, 5, 0, 0, 0, 0);
  const GuestAddress start = plant_marker(kManager, zeroed(layout::kSceneResRecord), kResFldPosFirst, 2, 0, 0, 0, 0);
  party().partyIds[0] = 3, party().partyIds[1] = 11, party().partyIds[2] = 5;
  party().badStatus[5] = 0x80000;
  party().flags.insert(3105);
  field(3, 1);
  create(2);
  const FldUnit* hero = fld_party_row(0);
  EXPECT_EQ(hero->marker, start);
  EXPECT_EQ(hero->heroLevel, 40);
  // The level is kept in a narrower form: of 0x101 only the low byte, 1, reaches the row.
  EXPECT_EQ(hero->level, 0x101 & 0xFF);
  // The model belongs to its cache slot and not to the row, which is why destroying a row later
  // leaves the model alone.
  EXPECT_EQ(hero->ownsModel, 0);
  EXPECT_TRUE(logged("field_icon"));
  EXPECT_EQ(fld_party_row(1)->charId, 3);
  EXPECT_NE(fld_party_row(1)->scriptRequest, 0u);
  EXPECT_TRUE(logged("request field/script/derez.bf"));
  // Character 11 is beyond the path table: no script, the row all the same.
  EXPECT_EQ(fld_party_row(2)->charId, 11);
  EXPECT_EQ(fld_party_row(2)->scriptRequest, 0u);
  // One request each for characters 3 and 5; neither the hero nor character 11 asks for a script.
  EXPECT_EQ(count("request"), 2);
  // The dead member comes back with 1 HP under flag 3105.
  EXPECT_TRUE(logged("set_hp 5 1"));
  EXPECT_EQ(party().badStatus[5], 0u);
  // The followers get the hero's marker too, so the whole party refers to the same starting place.
  for (int m = 0; m < 4; ++m) EXPECT_EQ(fld_party_row(m)->marker, start) << m;
}

TEST_F(PartyRows, HeroInThePartyListGetsTheHeroWordsAgain) {
  // The id sits in the second entry and still ends up in row 1, so the rows are filled without
  // gaps for unused entries. Row 0 is the hero already, which explains two field icons.
  party().partyIds[1] = 1;
  create(0);
  EXPECT_EQ(fld_party_row(1)->charId, 1);
  EXPECT_EQ(fld_party_row(1)->heroLevel, 40);
  EXPECT_EQ(count("field_icon"), 2);
  EXPECT_EQ(count("request"), 0);
}

TEST_F(PartyRows, DeadMemberStaysDeadWithoutFlag3105) {
  party().partyIds[0] = 3;
  // The same status bit as in the revival case, but without flag 3105: the bit stays, no HP is
  // given, and the member still gets a row.
  party().badStatus[3] = 0x80000;
  create(0);
  EXPECT_FALSE(logged("set_hp 3 1"));
  EXPECT_EQ(party().badStatus[3], 0x80000u);
  EXPECT_EQ(fld_party_row(1)->charId, 3);
}

TEST_F(PartyRows, DestroyKeepsTheCachedModelUntilTheSlotsAreReset) {
  party().partyIds[0] = 3;
  create(0);
  const GuestAddress model = fld_party_row(1)->model;
  ASSERT_NE(model, 0u);
  run([] { EXPECT_EQ(Q_FldUnit_Destroy(fld_party_row(1)), 1); });
  // The row is emptied but its model is not freed, because the slot still holds it. That is what
  // lets the later create return the very same model.
  EXPECT_TRUE(party().delayFreed.empty());
  EXPECT_EQ(fld_party_row(1)->genus, 0u);
  run([] { EXPECT_EQ(Q_FldUnit_Destroy(fld_party_row(1)), 0); });  // an empty row
  run([] { Q_FldUnit_DestroyAllPc(); });
  EXPECT_TRUE(party().delayFreed.empty());
  create(0);  // the cache hands the same model back
  EXPECT_EQ(fld_party_row(1)->model, model);
  run([] {
    // The order matters. With the slots reset first, the rows are left as the owners of their
    // models, and destroying them then frees the models through the delayed free. Destroying
    // alone, as above, frees nothing.
    Q_FldUnit_ResetPcModelSlots();
    Q_FldUnit_DestroyAllPc();
  });
  EXPECT_NE(std::find(party().delayFreed.begin(), party().delayFreed.end(), model), party().delayFreed.end());
  for (int s = 0; s < 4; ++s) EXPECT_EQ(fld_pc_model_slot(s)->model, 0u);
}

TEST_F(PartyRows, DestroyEndsTheRowsTasks) {
  create(0);
  FldUnit* hero = fld_party_row(0);
  run([&] {
    hero->thinkTask = task("npc think");
    hero->moverTask = task("collis mover");
    hero->iconTask = task("field icon");
    // Made by the real creator, unlike the three planted tasks, so its own way of ending is
    // covered as well.
    hero->badstatTask = qz_h2g(Q_FldUnit_CreateBadstatCtlTask(nullptr, hero));
    Q_FldUnit_DestroyAllPc();
  });
  for (int i = 0; i < 4; ++i) pass();  // ended tasks leave after their destroy delay
  for (const char* name : {"npc think", "collis mover", "field icon", "badstat CTL"})
    EXPECT_EQ(kwlnTaskGetTaskByName(name), nullptr) << name;
  // Joining the four handles with OR gives 0 only if every one of them was cleared; a stale handle
  // would point at a task that no longer exists.
  EXPECT_EQ(hero->thinkTask | hero->moverTask | hero->iconTask | hero->badstatTask, 0u);
}

TEST_F(PartyRows, ReleaseSavesTheMatrixAndTakesTheUnitOff) {
  create(0);
  FldUnit* hero = fld_party_row(0);
  hero->sceneRes = unit_res(kResModelChar, 0, 0, 0, 0);
  SgMatrix* m = matrix(hero->model);
  // Not a proper rotation, and it mixes very small and very large values. Rebuilding it from
  // angles or scaling it would change some bits, so an exact match shows that all 64 bytes were
  // copied as they are.
  const float odd[16] = {0.3f, 0.1f, -0.9f, 0, 1e-7f, 1, 0, 0, 0.9f, 0, 0.3f, 0, 123.456f, -7.25f, 1e30f, 1};
  std::memcpy(m, odd, 64);
  run([] { Q_FldUnit_ReleasePcSceneRes(1); });
  EXPECT_EQ(std::memcmp(hero->savedMatrix, odd, 64), 0);
  EXPECT_EQ(hero->sceneRes, 0u);
  EXPECT_NE(hero->model, 0u);  // the model stays
  // The resource id holds the type above the lowest ten bits and the index, here 0, within them.
  EXPECT_TRUE(logged("destroy_res " + std::to_string(kResModelChar << 10 | 0)));
}

TEST_F(PartyRows, FadeWaitLastsWhileAnyFadeTaskRuns) {
  create(0);
  FldUnit* hero = fld_party_row(0);
  hero->sceneRes = unit_res(kResModelChar, 0, 0, 0, 0);
  run([] { Q_FldUnit_HidePcModels(); });
  EXPECT_TRUE(logged("fade 0"));
  KwlnTask* fade = nullptr;
  run([&] {
    // Returning 0xFFFFFFFF ends the task on its first update. Until the passes have removed it,
    // func_001d1a90 answers 0; afterwards it answers 1 and the row's handle has been cleared.
    fade = kwlnTaskCreate(nullptr, "rmd fade(harlow)", 4207, [](KwlnTask*) -> GuestAddress { return 0xFFFFFFFF; },
                          nullptr, nullptr);
  });
  hero->fadeTask = qz_h2g(fade);
  run([] { EXPECT_EQ(func_001d1a90(), 0); });
  pass();
  pass();
  run([] { EXPECT_EQ(func_001d1a90(), 1); });
  EXPECT_EQ(hero->fadeTask, 0u);
}

TEST_F(PartyRows, ClearFieldGlobalsZeroesTheBlocksButThePatrolRows) {
  // Filled with a value other than zero, so any byte the clearing misses shows up. The fill also
  // covers the patrol rows, which have to come through unchanged.
  std::memset(qz_g2h(kFldObjects), 0xAB, kFldUnitBlockEnd - kFldObjects);
  std::memset(qz_g2h(kFldPcModelSlots), 0xAB, kFldBlocksEnd - kFldPcModelSlots);
  std::memset(qz_g2h(kFldDungeonResources), 0xAB, 64);
  qz_guest_write32(kFldEnemyCount, 5);
  qz_guest_write32(kFldDungeonFloorModel, 9);
  run([] { Q_FldEvent_ClearFieldGlobals(); });
  const auto zero = [](GuestAddress a, uint32_t n) {
    const uint8_t* p = qz_guest_ptr<uint8_t>(a);
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
  };
  EXPECT_TRUE(zero(kFldPcModelSlots, 32));
  EXPECT_TRUE(zero(kFldEnemyRows, kFldUnitBlockEnd - kFldEnemyRows));
  EXPECT_TRUE(zero(kFldTeleportPad, kFldTeleportPadSize));
  EXPECT_TRUE(zero(kFldObjects, kFldObjectCount * kFldObjectSize));
  EXPECT_TRUE(zero(kFldObjectInReach, 8));
  EXPECT_TRUE(zero(kFldDungeonResources, 64));
  EXPECT_TRUE(zero(kFldEventGrid, kFldEventGridSize));
  EXPECT_EQ(qz_guest_read32(kFldEnemyCount), 0u);
  EXPECT_EQ(qz_guest_read32(kFldDungeonFloorModel), 0u);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(kFldPatrolRows), 0xAB);  // the patrol rows are not the field's
}

class PartySetup : public PartyRows {
 protected:
  void SetUp() override {
    PartyRows::SetUp();
    const float axis[3] = {0, 1, 0};
    // The set-up reads the turn axis and the fallback position from guest memory, so both are
    // planted. The values 7, 8, 9 differ from each other, which would reveal swapped coordinates.
    std::memcpy(qz_g2h(kFldTurnAxis), axis, sizeof axis);
    const float def[3] = {7, 8, 9};
    std::memcpy(qz_g2h(kFldDefaultPosition), def, sizeof def);
    party().partyIds[0] = 3, party().partyIds[1] = 4, party().partyIds[2] = 5;
  }
  // Returns 0 while the set-up is still waiting and 1 once the party stands on the field, so it
  // can be called again until it is done.
  static int32_t setup() {
    int32_t r = 0;
    run([&] { r = Q_FldUnit_SetupPcUnits(); });
    return r;
  }
  static SgV3d pos(int m) { return mdlGetMatrix(qz_g2h(fld_party_row(m)->model))->pos; }
  static void expect_at(int m, float x, float y, float z) {
    const SgV3d p = pos(m);
    EXPECT_EQ(p.x, x) << m;
    EXPECT_EQ(p.y, y) << m;
    EXPECT_EQ(p.z, z) << m;
  }
};

TEST_F(PartySetup, WaitsForModelsAndCopiesTheScripts) {
  field(3, 1);
  create(0);
  const GuestAddress script = zeroed(16);
  std::memcpy(qz_g2h(script), "script image 16", 16);
  // The text has 15 characters and its closing zero makes 16, so the copied image can be compared
  // as a string.
  auto* request = qz_guest_ptr<HCdvdRequest>(fld_party_row(1)->scriptRequest);
  request->data = script;
  request->size = 16;
  // One model that is not ready holds back the whole party: no unit gets its scene resource in
  // this call. The finished script request of row 1 is still taken over, and its handle is cleared
  // so the next call does not take it twice.
  party().notReady.insert(fld_party_row(2)->model);
  EXPECT_EQ(setup(), 0);
  EXPECT_EQ(count("char_res"), 0);
  EXPECT_EQ(std::string(qz_guest_ptr<char>(fld_party_row(1)->scriptImage)), "script image 16");
  // The row keeps its own copy, so the script does not depend on the buffer of the request.
  EXPECT_NE(fld_party_row(1)->scriptImage, script);
  EXPECT_EQ(fld_party_row(1)->scriptSize, 16u);
  EXPECT_EQ(fld_party_row(1)->scriptRequest, 0u);
  party().notReady.clear();
  EXPECT_EQ(setup(), 1);
  // Member 2's request held no data: no script, on the field all the same.
  EXPECT_EQ(fld_party_row(2)->scriptImage, 0u);
  for (int m = 0; m < 4; ++m) EXPECT_NE(fld_party_row(m)->sceneRes, 0u) << m;
}

TEST_F(PartySetup, FormationAroundTheStartMarker) {
  plant_marker(kManager, zeroed(layout::kSceneResRecord), kResFldPosFirst, 0, 1000, 5, 2000, 0);
  field(3, 1);
  create(0);
  EXPECT_EQ(setup(), 1);
  expect_at(0, 1000, 5, 2000);
  // Offsets from the marker at (1000, 5, 2000), which has no turn: the first two followers stand
  // 90 to either side and 70 back, the third 150 straight back, so 2000 - 150 = 1850.
  expect_at(1, 1090, 5, 1930);
  expect_at(2, 910, 5, 1930);
  expect_at(3, 1000, 5, 1850);
  EXPECT_TRUE(logged("char_res 0 1"));
  EXPECT_TRUE(logged("ring 60"));
  EXPECT_EQ(count("ring 35"), 3);
  EXPECT_TRUE(logged("anim 101 1"));  // the hero's idle animation, looped
  EXPECT_TRUE(logged("formation 1"));
  EXPECT_FALSE(logged("pause_followers"));
  const FldUnit* hero = fld_party_row(0);
  // The hero gets neither a mover nor a think task; the followers get both, and all four rows get
  // the bad-status task.
  EXPECT_EQ(hero->moverTask | hero->thinkTask, 0u);
  for (int m = 0; m < 4; ++m) {
    const FldUnit* row = fld_party_row(m);
    EXPECT_NE(row->badstatTask, 0u) << m;
    if (m) {
      EXPECT_NE(row->moverTask, 0u) << m;
      EXPECT_NE(row->thinkTask, 0u) << m;
    }
    // The control block is two steps away: the scene resource holds the handle of the control
    // task, and the flags are in the data of that task.
    const GuestAddress ctl = qz_guest_read32(row->sceneRes + layout::kResCharCtl);
    EXPECT_TRUE(fld_ctl(qz_guest_ptr<KwlnTask>(ctl))->flags & 0x40000000u) << m;
  }
}

TEST_F(PartySetup, DefeatedMemberLiesInTheLastFramesOfTheDownAnimation) {
  plant_marker(kManager, zeroed(layout::kSceneResRecord), kResFldPosFirst, 0, 0, 0, 0, 0);
  party().badStatus[3] = 0x80000;
  field(3, 1);
  create(0);
  // The answer is looked up by genus, and the row has one only after create, so the defeat has to
  // be planted between create and setup.
  party().defeated.insert(fld_party_row(1)->genus);
  EXPECT_EQ(setup(), 1);
  EXPECT_TRUE(logged("anim 21 0"));
  EXPECT_TRUE(logged("anim_time 40"));
  EXPECT_EQ(count("anim 21"), 1);
}

TEST_F(PartySetup, WithoutAMarkerEveryoneStandsAtTheDefaultPositionFinite) {
  field(3, 1);
  create(0);
  EXPECT_EQ(setup(), 1);
  for (int m = 0; m < 4; ++m) {
    expect_at(m, 7, 8, 9);
    const float* f = reinterpret_cast<const float*>(mdlGetMatrix(qz_g2h(fld_party_row(m)->model)));
    // With everyone on one point, the direction between two members has no length, and dividing by
    // that length would put invalid numbers into the matrix. The fourth element of each row is
    // left out of the check.
    for (int i = 0; i < 16; ++i)
      if (i % 4 != 3) {
        EXPECT_TRUE(std::isfinite(f[i])) << m << " " << i;
      }
  }
}

TEST_F(PartySetup, SeparatedFollowersTakeTheFarthestMarkersAndWaitPaused) {
  unit_answers().random_floor = 1;
  party().floorEffect = 4;
  // On a random floor the hero's place comes from these two bytes, 800 units per cell: 1 * 800 =
  // 800 on both axes, at height 2.
  fld_state()->floorBytes[0] = 1, fld_state()->floorBytes[1] = 1;
  plant_marker(kManager, zeroed(layout::kSceneResRecord), kResFldPosFirst + 1, 3, 100, 0, 100, 0);
  plant_marker(kManager, zeroed(layout::kSceneResRecord), kResFldPosFirst + 1, 2, 0, 0, -5000, 0);
  plant_marker(kManager, zeroed(layout::kSceneResRecord), kResFldPosFirst + 1, 1, 5000, 0, 0, 0);
  plant_marker(kManager, zeroed(layout::kSceneResRecord), kResFldPosFirst + 1, 0, 0, 0, 100, 0);
  field(21, 0);
  create(0);
  EXPECT_EQ(setup(), 1);
  expect_at(0, 800, 2, 800);
  // From (800, 800) this marker is about 5,855 away, against 4,276 for (5000, 0) and roughly 1,000
  // for the two near ones.
  expect_at(1, 0, 0, -5000);  // farthest from the hero
  expect_at(2, 5000, 0, 0);   // then the largest sum with the first
  // Adding the distances to the hero and both placed followers gives about 12,926 here and 11,347
  // for (5000, 0). The marker already in use still wins, because use does not rule it out.
  expect_at(3, 0, 0, -5000);  // a marker may serve twice
  EXPECT_TRUE(logged("pause_followers"));
  EXPECT_TRUE(logged("formation 0"));
  EXPECT_FALSE(logged("anim 101 1"));  // no animation is started on random floors
}

TEST_F(PartySetup, RandomFloorFormationBehindTheStartPoint) {
  unit_answers().random_floor = 1;
  fld_state()->floorBytes[0] = 2, fld_state()->floorBytes[1] = 3;
  fld_dungeon_cell(2, 3)->turn = 2;  // (2 & 3) ^ 2: no turn
  field(21, 0);
  create(0);
  EXPECT_EQ(setup(), 1);
  expect_at(0, 1600, 2, 2400);
  // The spread is wider than around a marker: 120 to either side level with the hero, and the
  // third follower 150 back. The hero stands at 2 * 800 and 3 * 800.
  expect_at(1, 1720, 2, 2400);
  expect_at(2, 1480, 2, 2400);
  expect_at(3, 1600, 2, 2250);
}

TEST_F(PartySetup, ReleaseAndRestoreKeepTheMatrixBitForBit) {
  plant_marker(kManager, zeroed(layout::kSceneResRecord), kResFldPosFirst, 0, 1000, 5, 2000, 30);
  field(3, 1);
  create(0);
  ASSERT_EQ(setup(), 1);
  uint8_t before[4][64];
  for (int m = 0; m < 4; ++m) std::memcpy(before[m], mdlGetMatrix(qz_g2h(fld_party_row(m)->model)), 64);
  run([] { Q_FldUnit_ReleasePcSceneRes(1); });
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(fld_party_row(m)->sceneRes, 0u);
    EXPECT_EQ(fld_party_row(m)->badstatTask, 0u);
    // Overwritten on purpose: if the restore did nothing, the matrix would now differ from the
    // saved copy and the comparison below would fail.
    std::memset(mdlGetMatrix(qz_g2h(fld_party_row(m)->model)), 0x55, 64);  // the battle moves it
  }
  // The set-up logged the same kinds of lines, so the log is emptied to count only what the
  // restore does.
  party().lines.clear();
  run([] { Q_FldUnit_RestorePcUnits(1); });
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(std::memcmp(before[m], mdlGetMatrix(qz_g2h(fld_party_row(m)->model)), 64), 0) << m;
    EXPECT_NE(fld_party_row(m)->badstatTask, 0u) << m;
  }
  EXPECT_TRUE(logged("field_icon"));
  EXPECT_EQ(count("anim 10"), 4);
  EXPECT_TRUE(logged("formation 1"));
}

// The party set-up gives every member "badstat CTL", and the task pass runs it: a poisoned
// follower gets the poison effect, then the tint, and loses HP once it has walked 2,401 units;
// the others stay untinted.
TEST_F(PartySetup, PoisonedMemberIsTintedAndHurtInTheTaskPass) {
  field(3, 1);
  create(0);
  ASSERT_EQ(setup(), 1);
  // The log prints this handle in decimal, so 0x1234 appears as 4660 in the "start_slot" line.
  fld_state()->battleEffectTasks[1] = 0x1234;
  FldUnit* row = fld_party_row(2);
  party().badStatus[row->charId] = 0x80;
  party().maxHp[row->charId] = 100;
  party().hp[row->charId] = 50;
  const auto colour = [](int m) {
    std::array<uint8_t, 4> c;
    std::memcpy(c.data(), mdlGetColor(qz_g2h(fld_party_row(m)->model)), 4);
    return c;
  };
  pass();
  // The first pass starts the effect and the colour is read after the second, so the two steps are
  // checked one after the other.
  EXPECT_EQ(count("start_slot 4660"), 1);
  pass();
  EXPECT_EQ(colour(2)[0], 255);
  EXPECT_EQ(colour(2)[1], 108);
  EXPECT_EQ(colour(2)[2], 228);
  for (int m : {0, 1, 3}) {
    EXPECT_EQ(colour(m)[1], 255) << m;
    EXPECT_EQ(colour(m)[2], 255) << m;
  }
  const GuestAddress ctl = qz_guest_read32(row->sceneRes + layout::kResCharCtl);
  // Added to the distance already walked instead of replacing it, so the member has gone at least
  // 2,401 units whatever the earlier passes counted. The next pass takes 5 HP, from 50 to 45.
  fld_ctl(qz_guest_ptr<KwlnTask>(ctl))->totalDist += 2401;
  pass();
  EXPECT_EQ(party().hp[row->charId], 45);
  EXPECT_EQ(count("start_slot"), 1);  // the one effect keeps playing
}

TEST_F(PartySetup, NoUnitTaskOutlivesTheParty) {
  field(3, 1);
  create(0);
  ASSERT_EQ(setup(), 1);
  run([] {
    // The slots are reset first so that the rows give up their models as well; the last check
    // expects four delayed frees, one for the hero and one for each of the three followers.
    Q_FldUnit_ResetPcModelSlots();
    Q_FldUnit_DestroyAllPc();
  });
  for (int i = 0; i < 4; ++i) pass();
  for (const char* name : {"npc think", "collis mover", "badstat CTL"})
    EXPECT_EQ(kwlnTaskGetTaskByName(name), nullptr) << name;
  EXPECT_EQ(party().delayFreed.size(), 4u);
}

}  // namespace
}  // namespace field_test
