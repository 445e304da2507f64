// The battle tables: a file's records planned against the file and the arena, loaded into the
// arena and the descriptor's slots, at boot from a disc and step by step by the reload task, and
// the answer scenario's edits of the loaded and static tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../Kernel/cdvd_fixture.h"
#include "../Kernel/task_fixture.h"
#include "Battle/btl_table.h"
#include "Battle/dat_calc.h"
#include "Main/dat.h"
#include "battle_table_builder.h"
#include "fresh_process.h"
#include "iso_builder.h"
#include "temp_dir.h"

namespace {

constexpr GuestAddress kPaths = 0x1B00000;  // the descriptors' path strings
constexpr GuestAddress kFiles = 0x1A00000;  // loaded file images

BtlTableDesc desc_of(const std::vector<uint32_t>& slots) {
  BtlTableDesc d{};
  const std::string bytes = battle_table::descriptor(0, 0, slots);
  std::memcpy(&d, bytes.data(), sizeof d);
  return d;
}

// ---- Planning a file ----

TEST(BtlTablePlan, RecordsArePlacedBySixteensAndCheckedAgainstFileAndArena) {
  const std::vector<uint32_t> three = {0x7CE3F8, 0x7CE3FC, 0x7CE400};
  struct Case {
    const char* what;
    std::string file;
    std::vector<uint32_t> slots;
    uint32_t arenaOffset, arenaBytes;
    bool ok;
    std::vector<uint32_t> payloadAt, arenaAt;
    uint32_t arenaEnd;
  };
  const std::string a12(12, 'a'), b13(13, 'b');
  const Case cases[] = {
      {"12 and 13 bytes take 16 and 32 of the file, 16 and 16 of the arena",
       battle_table::build({a12, b13, "c"}), three, 0, 0x1000, true, {4, 20, 52}, {0, 16, 32}, 48},
      {"an empty record takes no arena", battle_table::build({"", a12, ""}), three, 32, 0x1000, true, {4, 20, 36},
       {32, 32, 48}, 48},
      {"records behind the named slots are ignored", battle_table::build({a12, a12, a12, a12}), three, 0, 0x1000, true,
       {4, 20, 36}, {0, 16, 32}, 48},
      {"no slots: nothing read", "", {}, 16, 0x1000, true, {}, {}, 16},
      {"a last record's padding may be missing", battle_table::build({a12, a12, b13}).substr(0, 32 + 17), three, 0,
       0x1000, true, {4, 20, 36}, {0, 16, 32}, 48},
      {"a length past the end of the file", battle_table::build({a12, b13, "c"}, {-1, 40}), three, 0, 0x1000, false,
       {}, {}, 0},
      {"a length that wraps", battle_table::build({a12, b13, "c"}, {0xFFFFFFFF}), three, 0, 0x1000, false, {}, {}, 0},
      {"fewer records than slots", battle_table::build({a12, b13}), three, 0, 0x1000, false, {}, {}, 0},
      {"a length word cut short", battle_table::build({a12}) + "\x01\x00", three, 0, 0x1000, false, {}, {}, 0},
      {"the arena exactly filled", battle_table::build({a12, b13, "c"}), three, 0x1000 - 48, 0x1000, true,
       {4, 20, 52}, {0x1000 - 48, 0x1000 - 32, 0x1000 - 16}, 0x1000},
      {"one byte too many for the arena", battle_table::build({a12, b13, "c"}), three, 0x1000 - 47, 0x1000, false, {},
       {}, 0},
  };
  for (const Case& c : cases) {
    const BtlTableDesc d = desc_of(c.slots);
    const auto* image = reinterpret_cast<const uint8_t*>(c.file.data());
    const BtlTablePlan plan =
        btl_table_plan(image, static_cast<uint32_t>(c.file.size()), d, c.arenaOffset, c.arenaBytes);
    EXPECT_EQ(plan.ok, c.ok) << c.what;
    if (!c.ok) {
      EXPECT_NE(plan.error, nullptr) << c.what;
      continue;
    }
    ASSERT_EQ(plan.count, static_cast<int>(c.payloadAt.size())) << c.what;
    for (int i = 0; i < plan.count; ++i) {
      EXPECT_EQ(plan.payloadAt[i], c.payloadAt[i]) << c.what << " record " << i;
      EXPECT_EQ(plan.arenaAt[i], c.arenaAt[i]) << c.what << " record " << i;
    }
    EXPECT_EQ(plan.arenaEnd, c.arenaEnd) << c.what;
  }
}

TEST(BtlTablePlan, TwentySlotsWithoutAnEndAreTheLimit) {
  const BtlTableDesc d = desc_of(std::vector<uint32_t>(20, 0x7CE3F8));
  const std::string file = battle_table::build(std::vector<std::string>(21, std::string(4, 'x')));
  const BtlTablePlan plan = btl_table_plan(reinterpret_cast<const uint8_t*>(file.data()),
                                           static_cast<uint32_t>(file.size()), d, 0, kBtlTableArenaBytes);
  ASSERT_TRUE(plan.ok);
  EXPECT_EQ(plan.count, 20);
  EXPECT_EQ(plan.arenaEnd, 20u * 16);
}

// ---- Loading through requests ----

class BtlTableLoad : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    ASSERT_TRUE(cdvd_test::set_up_memory());
    cdvd_test::clear_service();
    std::memset(qz_g2h(0x7CE3F0), 0, 0x110);  // the slot words and the loader globals
    std::memset(qz_g2h(kBtlTableArena), 0, 0x1000);
    std::memset(qz_g2h(kBtlTableDescs), 0, kBtlTableDescCount * sizeof(BtlTableDesc));
    datSetScenarioMode(0);
  }
  void TearDown() override {
    datSetScenarioMode(0);
    // The loads noted their tables' bytes: later tests plant tables of their own.
    for (uint32_t k = 0; k < 8; ++k) btl_table_forget_slot(0x7CE3F8 + 4 * k);
  }

  // Descriptor k names "battle/mK.bin" and "battle/aK.bin" and the given slots.
  static BtlTableDesc* plant(int k, const std::vector<uint32_t>& slots) {
    const GuestAddress main = kPaths + 64 * k, answer = main + 32;
    std::snprintf(qz_guest_ptr<char>(main), 32, "battle/m%d.bin", k);
    std::snprintf(qz_guest_ptr<char>(answer), 32, "battle/a%d.bin", k);
    const std::string d = battle_table::descriptor(main, answer, slots);
    auto* desc = qz_guest_ptr<BtlTableDesc>(kBtlTableDescs + 168 * k);
    std::memcpy(desc, d.data(), d.size());
    return desc;
  }
  static HCdvdRequest* pending() {
    const GuestAddress a = qz_guest_read32(kBtlPendingRequestWord);
    return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr;
  }
  // Marks the request loaded with `bytes` (a buffer the service does not own).
  static void load(HCdvdRequest* r, const std::string& bytes, GuestAddress at = kFiles) {
    std::memcpy(qz_g2h(at), bytes.data(), bytes.size());
    r->caller_buffer = 1;
    r->data = at;
    r->size = r->size2 = static_cast<uint32_t>(bytes.size());
    r->state = kCdvdDone;
  }
  static std::string guest_bytes(GuestAddress a, size_t n) { return std::string(qz_guest_ptr<const char>(a), n); }
};

TEST_F(BtlTableLoad, AnAsyncLoadWaitsForItsFileThenFillsTheSlotsFromTheArenaOffset) {
  BtlTableDesc* d = plant(0, {0x7CE3F8, 0x7CE3FC, 0x7CE400});
  qz_guest_write32(kBtlArenaOffsetWord, 0x20);
  EXPECT_EQ(btlLoadResourceDesc(d, 0), 0);
  HCdvdRequest* r = pending();
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name, "VOL:\\BATTLE\\M0.BIN");
  EXPECT_EQ(btlLoadResourceDesc(d, 0), 0);  // still not loaded: the same request waits
  EXPECT_EQ(pending(), r);
  EXPECT_EQ(cdvd_test::queue().size(), 1u);
  load(r, battle_table::build({std::string(12, 'a'), std::string(13, 'b'), ""}));
  EXPECT_EQ(btlLoadResourceDesc(d, 0), 1);
  EXPECT_EQ(qz_guest_read32(0x7CE3F8), kBtlTableArena + 0x20);
  EXPECT_EQ(qz_guest_read32(0x7CE3FC), kBtlTableArena + 0x30);
  EXPECT_EQ(qz_guest_read32(0x7CE400), kBtlTableArena + 0x40);  // empty: at the next free place
  EXPECT_EQ(qz_guest_read32(kBtlArenaOffsetWord), 0x40u);
  EXPECT_EQ(guest_bytes(kBtlTableArena + 0x20, 12), std::string(12, 'a'));
  EXPECT_EQ(guest_bytes(kBtlTableArena + 0x30, 13), std::string(13, 'b'));
  // The length of each slot's table is kept for its readers to bound their indices.
  EXPECT_EQ(btl_table_slot_bytes(0x7CE3F8), 12u);
  EXPECT_EQ(btl_table_slot_bytes(0x7CE3FC), 13u);
  // The empty record's table is noted at 0 bytes (it has no rows), apart from a slot no file filled.
  EXPECT_EQ(btl_table_slot_bytes(0x7CE400), 0u);
  EXPECT_TRUE(btl_table_slot_noted(0x7CE400));
  EXPECT_FALSE(btl_table_slot_noted(0x7CE404));
  for (GuestAddress slot : {0x7CE3F8u, 0x7CE3FCu, 0x7CE400u}) btl_table_forget_slot(slot);
  EXPECT_EQ(btl_table_slot_bytes(0x7CE3F8), 0u);
  EXPECT_FALSE(btl_table_slot_noted(0x7CE400));
  EXPECT_EQ(qz_guest_read32(kBtlPendingRequestWord), 0u);
  H_Cdvd_Read();  // the release is applied by the pump
  EXPECT_TRUE(cdvd_test::queue().empty());
}

TEST_F(BtlTableLoad, TheAnswerScenarioReadsItsOwnFile) {
  BtlTableDesc* d = plant(2, {0x7CE3F8});
  datSetScenarioMode(1);
  EXPECT_EQ(btlLoadResourceDesc(d, 0), 0);
  ASSERT_NE(pending(), nullptr);
  EXPECT_STREQ(pending()->name, "VOL:\\BATTLE\\A2.BIN");
}

TEST_F(BtlTableLoad, ADescriptorWithoutSlotsLoadsAndReleasesItsFileAndFillsNothing) {
  BtlTableDesc* d = plant(0, {});
  qz_guest_write32(kBtlArenaOffsetWord, 0x30);
  EXPECT_EQ(btlLoadResourceDesc(d, 0), 0);
  load(pending(), battle_table::build({std::string(40, 'z')}));
  EXPECT_EQ(btlLoadResourceDesc(d, 0), 1);
  EXPECT_EQ(qz_guest_read32(0x7CE3F8), 0u);
  EXPECT_EQ(qz_guest_read32(kBtlArenaOffsetWord), 0x30u);
  H_Cdvd_Read();
  EXPECT_TRUE(cdvd_test::queue().empty());
}

TEST_F(BtlTableLoad, ARefusedFileKeepsEverySlotAndTheArenaAsTheyWere) {
  BtlTableDesc* d = plant(0, {0x7CE3F8, 0x7CE3FC});
  qz_guest_write32(0x7CE3F8, 0x1234);
  qz_guest_write32(0x7CE3FC, 0x5678);
  qz_guest_write32(kBtlArenaOffsetWord, 0x10);
  std::memset(qz_g2h(kBtlTableArena), 'k', 0x100);
  EXPECT_EQ(btlLoadResourceDesc(d, 0), 0);
  load(pending(), battle_table::build({std::string(8, 'a'), std::string(8, 'b')}, {-1, 4000}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(btlLoadResourceDesc(d, 0), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\"battle/m0.bin\" is refused: a record runs past the end of the file"), std::string::npos) << err;
  EXPECT_EQ(qz_guest_read32(0x7CE3F8), 0x1234u);
  EXPECT_EQ(qz_guest_read32(0x7CE3FC), 0x5678u);
  EXPECT_EQ(qz_guest_read32(kBtlArenaOffsetWord), 0x10u);
  EXPECT_EQ(guest_bytes(kBtlTableArena, 0x100), std::string(0x100, 'k'));
  EXPECT_EQ(qz_guest_read32(kBtlPendingRequestWord), 0u);
}

// ---- The reload task ----

TEST_F(BtlTableLoad, TheReloadTaskLoadsTheEightFilesAFileAStepAndEndsOnTheEighth) {
  for (int k = 0; k < 8; ++k) plant(k, {0x7CE3F8 + 4u * k});
  qz_guest_write32(kBtlArenaOffsetWord, 0x500);  // a boot load before: the reload starts over
  for (KwlnTask* (*create)(KwlnTask*) : {btlCreateTableReloadTask, func_0027e2c0}) {
    KwlnTask* parent = make("setup", 5);
    KwlnTask* task = create(parent);
    ASSERT_NE(task, nullptr);
    EXPECT_STREQ(task->name, "btlTableReload");
    EXPECT_EQ(task->priority, 10u);
    EXPECT_EQ(qz_guest_read32(kBtlArenaOffsetWord), 0u);
    int distributed = 0, frames = 0;
    while (kwlnTaskExists(task) && kwlnTaskGetState(task) != kKwlnTaskEnding && frames < 40) {
      // A file is found loaded one frame after its request is queued.
      if (HCdvdRequest* r = pending(); r && r->state != kCdvdDone)
        load(r, battle_table::build({std::string(16, static_cast<char>('0' + distributed++))}), kFiles + 0x100 * distributed);
      pass();
      ++frames;
      H_Cdvd_Read();
    }
    EXPECT_EQ(frames, 16);  // request, distribute: two frames a file
    EXPECT_EQ(qz_guest_read32(kBtlDescIndexWord), 8u);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(qz_guest_read32(0x7CE3F8 + 4u * k), kBtlTableArena + 16u * k) << k;
      EXPECT_EQ(guest_bytes(kBtlTableArena + 16u * k, 16), std::string(16, static_cast<char>('0' + k))) << k;
    }
    kwlnTaskDestroy(parent);
    pass();
    pass();
  }
}

TEST_F(BtlTableLoad, StepWiseLoadsReportDoneOnceTheEighthDescriptorIsIn) {
  for (int k = 0; k < 8; ++k) plant(k, {});
  int steps = 0, done = 0;
  while (!(done = btlLoadResourceDescs(0)) && steps < 40) {
    if (HCdvdRequest* r = pending()) load(r, "");
    ++steps;
  }
  EXPECT_EQ(done, 1);
  EXPECT_EQ(steps, 15);  // 16 calls: the last one distributes the eighth
  EXPECT_EQ(btlLoadResourceDescs(0), 1);  // and stays done
}

// ---- The answer scenario's edits ----

class BtlAnswerEdits : public BtlTableLoad {
 protected:
  static constexpr GuestAddress kHeroActor = 0x1A10000, kMemberActor = 0x1A20000;
  static constexpr GuestAddress kHeroSwing = 0x1A30000, kMemberSwing = 0x1A30100;
  // Every byte of the edited regions gets a value from its address.
  struct Region {
    GuestAddress at;
    uint32_t bytes;
  };
  const std::vector<Region> regions = {{kHeroActor, 8 * 296},  {kMemberActor, 10 * 266},     {kHeroSwing, 64},
                                       {kMemberSwing, 64},      {kBtlHeroCueTable, 8 * 312},  {kBtlMemberCueTable, 20 * 276},
                                       {kBtlAltMemberCueTable, 4 * 276}, {0x6941D4, 244},      {0x694C90, 244}};
  void SetUp() override {
    BtlTableLoad::SetUp();
    qz_guest_write32(kBtlHeroActorTableWord, kHeroActor);
    qz_guest_write32(kBtlMemberActorTableWord, kMemberActor);
    qz_guest_write32(kBtlHeroSwingWord, kHeroSwing);
    qz_guest_write32(kBtlMemberSwingWord, kMemberSwing);
    for (const Region& r : regions)
      for (uint32_t i = 0; i < r.bytes; ++i) *qz_guest_ptr<uint8_t>(r.at + i) = static_cast<uint8_t>((r.at + i) * 7 >> 3);
  }
  std::vector<std::string> snapshot() const {
    std::vector<std::string> s;
    for (const Region& r : regions) s.push_back(guest_bytes(r.at, r.bytes));
    return s;
  }
  static GuestAddress cue(GuestAddress table, uint32_t row_bytes, uint32_t row, uint32_t entry) {
    return table + row * row_bytes + entry * 12;
  }
};

TEST_F(BtlAnswerEdits, TheMainScenarioChangesNothing) {
  const auto before = snapshot();
  btlInitAnswerPlayerRecord();
  EXPECT_EQ(snapshot(), before);
}

// The cue tables overlap (the hero's rows run into the member table, the member rows into the
// alternative table), so the expected result is the edits' copies, in order, applied to a copy of
// the memory before them.
TEST_F(BtlAnswerEdits, TheAnswerScenarioCopiesRowsAndCuesInOrder) {
  datSetScenarioMode(1);
  constexpr GuestAddress kCues = 0x68F0F0, kCuesEnd = 0x691200;
  struct Copy {
    GuestAddress to, from;
    uint32_t bytes;
  };
  std::vector<Copy> copies = {
      {kHeroActor + 7 * 296, kMemberActor + 3 * 266, 266},
      {0x68F978, 0x690578, 23 * 12},
      {kMemberActor + 9 * 266, kMemberActor, 266},
      {kMemberSwing + 56, kHeroSwing + 40, 8},
      {0x694C90, 0x6941D4, 244},
      {0x69023C, 0x68F708, 23 * 12},
      {0x68F978 + 20 * 12, 0x68F978 + 22 * 12, 12},
  };
  for (uint32_t row = 2; row <= 19; ++row)
    copies.push_back({0x68F888 + row * 276 + 20 * 12, 0x68F888 + row * 276 + 22 * 12, 12});
  // The model: every byte the edits may touch, by guest address.
  std::map<GuestAddress, uint8_t> model;
  const auto cover = [&](GuestAddress at, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) model[at + i] = *qz_guest_ptr<uint8_t>(at + i);
  };
  cover(kCues, kCuesEnd - kCues);
  cover(kHeroActor, 8 * 296);
  cover(kMemberActor, 10 * 266);
  cover(kHeroSwing, 64);
  cover(kMemberSwing, 64);
  cover(0x6941D4, 244);
  cover(0x694C90, 244);
  const std::map<GuestAddress, uint8_t> before = model;
  for (const Copy& c : copies) {
    std::vector<uint8_t> bytes(c.bytes);
    for (uint32_t i = 0; i < c.bytes; ++i) bytes[i] = model.at(c.from + i);
    for (uint32_t i = 0; i < c.bytes; ++i) model.at(c.to + i) = bytes[i];
  }
  btlInitAnswerPlayerRecord();
  int wrong = 0;
  for (const auto& [at, value] : model)
    if (*qz_guest_ptr<uint8_t>(at) != value && ++wrong <= 5) ADD_FAILURE() << std::hex << "byte 0x" << at;
  EXPECT_EQ(wrong, 0);
  EXPECT_NE(model, before);  // the fill makes every copy change its destination
}

// ---- Boot from a disc (each in a fresh process) ----

// Descriptor 0 fills three slots from BATTLE/M0.BIN, descriptor 1 names a file the disc lacks,
// 2 to 7 fill one slot each.
void BootLoadsEveryDescriptorSynchronouslyAndSkipsAFileThatCannotBeRead() {
  setenv("QZPC_VIRTUAL_CLOCK", "1", 1);  // the missing file's read waits frames
  TempDir dir;
  IsoBuilder root, data, bgm, btl;
  btl.file("BATTLE/M0.BIN", battle_table::build({std::string(20, 'p'), std::string(3, 'q'), std::string(16, 'r')}));
  for (int k = 2; k < 8; ++k)
    btl.file("BATTLE/M" + std::to_string(k) + ".BIN", battle_table::build({std::string(5, static_cast<char>('0' + k))}));
  setenv("QZPC_ISO", dir.write("disc.iso", build_game_disc(root, data, bgm, btl)).c_str(), 1);
  unsetenv("QZPC_OVERRIDE_DIR");
  CHILD_CHECK(cdvd_test::set_up_memory());
  cdvd_test::start_service();
  std::memset(qz_g2h(0x7CE3F0), 0, 0x110);
  qz_guest_write32(0x7CE460, 0xABCD);  // descriptor 1's slot keeps its value
  qz_guest_write32(0x7CE4EC, 0x5000);  // a table word the executable's data gave keeps its value
  const auto plant = [](int k, const std::vector<uint32_t>& slots) {
    const GuestAddress path = kPaths + 64 * k;
    std::snprintf(qz_guest_ptr<char>(path), 32, "battle/m%d.bin", k);
    const std::string d = battle_table::descriptor(path, path, slots);
    std::memcpy(qz_g2h(kBtlTableDescs + 168 * k), d.data(), d.size());
  };
  plant(0, {0x7CE3F8, 0x7CE3FC, 0x7CE400});
  plant(1, {0x7CE460});
  for (int k = 2; k < 8; ++k) plant(k, {0x7CE470 + 4u * k});
  qz_guest_write32(kBtlArenaOffsetWord, 0x777);
  const std::string err = stderr_of([] { btlBootInit(); });
  CHILD_CHECK(err.find("\"battle/m1.bin\" could not be read; its tables are not loaded") != std::string::npos);
  CHILD_CHECK(qz_guest_read32(0x7CE3F8) == kBtlTableArena);
  CHILD_CHECK(qz_guest_read32(0x7CE3FC) == kBtlTableArena + 32);
  CHILD_CHECK(qz_guest_read32(0x7CE400) == kBtlTableArena + 48);
  CHILD_CHECK(std::memcmp(qz_g2h(kBtlTableArena + 48), std::string(16, 'r').data(), 16) == 0);
  CHILD_CHECK(qz_guest_read32(0x7CE460) == 0xABCD);
  for (int k = 2; k < 8; ++k) {
    const GuestAddress table = kBtlTableArena + 64 + 16u * (k - 2);
    CHILD_CHECK(qz_guest_read32(0x7CE470 + 4u * k) == table);
    CHILD_CHECK(*qz_guest_ptr<char>(table) == static_cast<char>('0' + k));
  }
  CHILD_CHECK(qz_guest_read32(kBtlArenaOffsetWord) == 64 + 6 * 16);
  CHILD_CHECK(qz_guest_read32(kBtlPendingRequestWord) == 0);
  // The boot formation's load follows (the executable names none: it says so and loads none),
  // then the voices' (the disc holds no voice archive: the file layer says each missing).
  const size_t shadows = err.find("jqpc: btl: the executable names no boot formation; none is loaded\n"),
               voices = err.find("qzpc: ADXF partition open: VOL:V450001.AFS not found\n");
  CHILD_CHECK(shadows != std::string::npos && voices != std::string::npos && shadows < voices);
  CHILD_CHECK(err.find("btlEffectLoadShadowFormations") == std::string::npos);
  // The table words no file filled, still 0 after the load, get tables of their sizes in platform
  // memory, each said once: the skill attribute table (a descriptor's to fill) with rows of no
  // attribute (0xFF; attribute 0 is a real one), the name tables zeroed. The word the executable's
  // descriptor named keeps its table.
  struct Unplaced {
    GuestAddress word;
    uint32_t bytes;
    uint8_t attribute;
    const char* line;
  };
  const Unplaced unplaced[] = {
      {0x7CE3F4, 2 * 624, 0xFF,
       "jqpc: the skill attribute table (0x7CE3F4): no battle table descriptor named the word; using 624 rows of "
       "attribute 0xFF (none)\n"},
      {0x7CE4F0, 21 * 32, 0, "jqpc: the arcana name table (0x7CE4F0): its place in the executable's data is not known"},
      {0x7CE4E8, 19 * 336, 0, "jqpc: the enemy name table (0x7CE4E8): its place in the executable's data is not known"}};
  for (const Unplaced& u : unplaced) {
    const GuestAddress table = qz_guest_read32(u.word);
    CHILD_CHECK(table >= 0x3000000 && table + u.bytes <= 0x4000000);
    std::string want(u.bytes, '\0');
    for (uint32_t r = 0; r < u.bytes && u.attribute; r += 2) want[r] = static_cast<char>(u.attribute);
    CHILD_CHECK(std::memcmp(qz_g2h(table), want.data(), u.bytes) == 0);
    const size_t at = err.find(u.line);
    CHILD_CHECK(at != std::string::npos && err.find(u.line, at + 1) == std::string::npos);
  }
  CHILD_CHECK(datCalcGetSkillAttribute(nullptr, 7) == -1);
  CHILD_CHECK(qz_guest_read32(0x7CE4EC) == 0x5000);
  CHILD_CHECK(err.find("the skill name table") == std::string::npos);
}
TEST(BtlTableBoot, BootLoadsEveryDescriptorSynchronouslyAndSkipsAFileThatCannotBeRead) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        BootLoadsEveryDescriptorSynchronouslyAndSkipsAFileThatCannotBeRead();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
