// Model file names and weapon attachment over game-data doubles. The name, substitution,
// seasonal, character-npc and costume-flag tables are console data: each test plants its rows.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Graphics/Model/mdl_cue.h"
#include "Graphics/Model/mdl_file.h"
#include "fresh_process.h"
#include "model_fixture.h"

namespace mdltest {
namespace {

// Game holds the state that the doubles read in place of the running game: scenario mode, held
// weapon, day, flags, equipped items and party. A test fills it through g(), calls a path or
// attachment function, and compares the file name or the lines gathered in attach. SetUp resets
// it, installs the doubles in mdl_calls() and writes neutral guest tables, so each test plants
// just the rows it needs. Within a test the state carries over from one case to the next unless
// the loop resets it.
struct Game {
  uint32_t scenario = 0;
  int32_t weapon = 0, day = 0;
  std::map<int32_t, int32_t> flags;
  std::map<int32_t, int32_t> body, hand;  // items by character
  int32_t party[3] = {0, 0, 0};
  std::vector<std::string> attach;
};
Game& g() {
  static Game s;
  return s;
}

// Table entries are 16 bits wide, and memcpy writes them without asking for an aligned guest
// address.
void w16(GuestAddress a, uint16_t v) { std::memcpy(qz_g2h(a), &v, 2); }

class Paths : public Models {
 protected:
  void SetUp() override {
    Models::SetUp();
    g() = Game{};
    MdlCalls& c = mdl_calls();
    c.scenario_mode = [] { return g().scenario; };
    c.held_weapon = [] { return g().weapon; };
    // A flag that was never set reads as 0, and asking through count first keeps the lookup from
    // adding an entry.
    c.get_flag = [](int32_t f) -> int32_t { return g().flags.count(f) ? g().flags[f] : 0; };
    c.days_since_apr5 = [] { return g().day; };
    c.party_id = [](int32_t p) { return g().party[p]; };
    // Slot 1 is the body item; any other slot is answered from the hand items. A character without
    // an entry has item 0.
    c.equipment_item = [](int32_t ch, int32_t slot) -> int32_t {
      auto& m = slot == 1 ? g().body : g().hand;
      return m.count(ch) ? m[ch] : 0;
    };
    // The attach doubles return 0, so no model is really attached; the order of their lines is
    // what the weapon test compares.
    c.attach_by_id = [](GuestAddress, uint16_t slot, uint16_t type, int16_t id, uint32_t) -> GuestAddress {
      g().attach.push_back("id " + std::to_string(slot) + " " + std::to_string(type) + " " + std::to_string(id));
      return 0;
    };
    c.attach_path = [](GuestAddress, uint16_t slot, uint16_t type, int16_t id, const char* path,
                       uint32_t) -> GuestAddress {
      g().attach.push_back("path " + std::to_string(slot) + " " + std::to_string(type) + " " + std::to_string(id) + " " +
                           path);
      return 0;
    };
    c.attach_helper = [](GuestAddress, uint16_t slot, int32_t h) {
      g().attach.push_back("helper " + std::to_string(slot) + " " + std::to_string(h));
    };
    // Console data: no costume flags, no substitutions, seasonal ids 100, 200 and then 0xFFFF,
    // character npcs 46 + 50c.
    for (uint32_t i = 0; i < 16; ++i) qz_guest_write32(kMdlCostumeFlags + 4 * i, 0xFFFFFFFFu);
    // A substitution row is three 16-bit values, a flag, an npc and its replacement, so 24 zero
    // bytes clear four rows.
    std::memset(qz_g2h(kMdlNpcSubstitutes), 0, 24);
    for (uint32_t i = 0; i < kMdlSeasonalNpcCount; ++i) w16(kMdlSeasonalNpcs + 2 * i, 0xFFFF);
    w16(kMdlSeasonalNpcs, 100);
    w16(kMdlSeasonalNpcs + 2, 200);
    for (uint32_t c2 = 0; c2 < kMdlCharacterNpcCount; ++c2) w16(kMdlCharacterNpcs + 2 * c2, uint16_t(46 + 50 * c2));
    std::memset(qz_g2h(kMdlNameTables), 0, 96);
  }
  static std::string path(uint16_t type, uint16_t id) {
    char out[kMdlPathSize];
    EXPECT_EQ(mdlFileFormatModelPath(type, id, out), 1);
    return out;
  }
  static std::string pack(uint16_t type, uint16_t id) {
    char out[kMdlPathSize];
    EXPECT_EQ(mdlFileResolvePackPath(type, id, out), 1);
    return out;
  }
};

TEST_F(Paths, SingleFileRulesByType) {
  // Field ids are split into two bytes, each written in decimal: 0x0312 gives 03 and 18. Enemy,
  // weapon and player ids are three upper-case hex digits, so player 12 is 00C, while npc ids are
  // five decimal digits.
  struct Case {
    uint16_t type, id;
    const char* want;
  } cases[] = {
      {9, 0x0312, "model/field/fc_03_18.RMD"},     {2, 0x1A, "model/enemy/em01A.RMD"},
      {3, 0x105, "model/semblan/ps105.RMD"},      {7, 0x2B, "model/weapon/wp02B.RMD"},
      {8, 3, "model/symbol/es003.RMD"},            {10, 0x41, "model/weapon/wp041_h.RMD"},
      {11, 0xA, "model/facilityp/fp00A.RMD"},      {1, 6, "model/player/bc006.RMD"},
      {1, 0, "model/player/bc000.RMD"},            {1, 12, "model/player/bc00C.RMD"},
      {5, 150, "model/npc/n00150.RMD"},
  };
  for (const Case& c : cases) EXPECT_EQ(path(c.type, c.id), c.want) << c.type << "/" << c.id;
}

TEST_F(Paths, CostumesByBodyItemAndScenario) {
  // Character 1 has the most branches. In scenario mode the listed item 1126 picks its own file,
  // and an unlisted item gives bc001f with flag 752 set or bc001f_c9 without it. Outside scenario
  // mode the held weapon is part of the name: item 1106 with weapon 4 gives bc001_wp4_c1. Item
  // 1038 needs flag 4880 for _c5 and otherwise falls back to _c9.
  struct Case {
    uint16_t id;
    int32_t body, weapon;
    uint32_t scenario;
    std::vector<int32_t> flags;
    const char* want;
  } cases[] = {
      {2, 1054, 0, 1, {}, "model/player/bc002_c5.RMD"},  // a listed item wins in scenario mode
      {2, 999, 0, 1, {}, "model/player/bc002f.RMD"},
      {2, 999, 0, 0, {}, "model/player/bc002.RMD"},
      {3, 1126, 0, 0, {}, "model/player/bc003_c3.RMD"},
      {8, 1086, 0, 0, {}, "model/player/bc008_c1.RMD"},
      {9, 1038, 0, 0, {}, "model/player/bc009_c5.RMD"},
      {9, 1038, 0, 1, {}, "model/player/bc009f.RMD"},  // character 9 tests the scenario first
      {1, 1126, 0, 1, {}, "model/player/bc003_c3a.RMD"},
      {1, 7, 0, 1, {752}, "model/player/bc001f.RMD"},
      {1, 7, 0, 1, {}, "model/player/bc001f_c9.RMD"},
      {1, 1106, 4, 0, {}, "model/player/bc001_wp4_c1.RMD"},
      {1, 7, 4, 0, {}, "model/player/bc001_wp4.RMD"},
      {1, 1038, 0, 0, {4880}, "model/player/bc001_wp0_c5.RMD"},
      {1, 1038, 0, 0, {}, "model/player/bc001_wp0_c9.RMD"},
  };
  for (const Case& c : cases) {
    // A full reset keeps the items and flags of one case from choosing the costume of the next.
    g() = Game{};
    g().body[c.id] = c.body;
    g().weapon = c.weapon;
    g().scenario = c.scenario;
    for (int32_t f : c.flags) g().flags[f] = 1;
    EXPECT_EQ(path(1, c.id), c.want) << c.id << " item " << c.body;
  }
}

TEST_F(Paths, PackPathsAndTheCostumeLetter) {
  EXPECT_EQ(pack(2, 0x1A), "model/pack/em01A.pac");
  EXPECT_EQ(pack(1, 5), "model/pack/bc005.pac");
  // The table is indexed by character and holds a flag number. Characters 5 and 1 both get flag
  // 300, so the missing letter for character 1 is not down to a missing entry.
  qz_guest_write32(kMdlCostumeFlags + 4 * 5, 300);
  qz_guest_write32(kMdlCostumeFlags + 4 * 1, 300);
  g().flags[300] = 1;
  EXPECT_EQ(pack(1, 5), "model/pack/bc005a.pac");
  EXPECT_EQ(FUN_0031e420(1, 5), 1);
  EXPECT_EQ(pack(1, 1), "model/pack/bc001_wp0_c9.pac");  // player 1 never gets the letter
  EXPECT_EQ(FUN_0031e420(1, 1), 0);
  EXPECT_EQ(pack(7, 3), "model/weapon/wp003.RMD");  // not a pack type
  EXPECT_EQ(mdlFileIsTypePac(2, 0), 1);
  EXPECT_EQ(mdlFileIsTypePac(5, 0), 0);
}

TEST_F(Paths, SeasonalNpcsAndSubstitutions) {
  // The days test both edges of an inclusive range: 57 to 178 gives the letter a, 56 and 179 give
  // b. Npcs 150 and 250 are not in the seasonal table and get no letter on any day tried here.
  struct Case {
    int32_t day;
    uint16_t npc;
    const char* want;
  } cases[] = {
      {56, 100, "model/npc/n00100b.RMD"}, {57, 100, "model/npc/n00100a.RMD"}, {178, 200, "model/npc/n00200a.RMD"},
      {179, 200, "model/npc/n00200b.RMD"}, {100, 150, "model/npc/n00150.RMD"},  {100, 250, "model/npc/n00250.RMD"},
  };
  char out[kMdlPathSize];
  for (const Case& c : cases) {
    g().day = c.day;
    mdlFileFormatNpcModelPath(out, c.npc);
    EXPECT_STREQ(out, c.want) << c.day << " " << c.npc;
  }
  // Row 1 is tested first but its flag is clear; row 2 substitutes 150 by the seasonal 100.
  const uint16_t rows[] = {10, 150, 999, 11, 150, 100};
  std::memcpy(qz_g2h(kMdlNpcSubstitutes), rows, sizeof rows);
  g().flags[11] = 1;
  g().day = 60;
  mdlFileFormatNpcModelPath(out, 150);
  // The substitution is made before the seasonal test: 150 becomes 100, and since 100 is seasonal
  // and day 60 is in the range, the letter a is added.
  EXPECT_STREQ(out, "model/npc/n00100a.RMD");
}

TEST_F(Paths, PartyMembersAsNpcs) {
  // Ids from 60000 hold a member and a costume: 60107 has 107 left, so the hundreds digit 1 means
  // party position 0 and the rest is costume 7. Hundreds digit 0 means character 1. Position 0
  // holds character 3, whose table entry is 46 + 50 * 3 = 196.
  g().party[0] = 3;
  g().party[1] = 0;
  g().party[2] = 12;
  testing::internal::CaptureStdout();
  g().weapon = 5;
  EXPECT_EQ(path(5, 60002), "model/npc/n00046.RMD");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "60002 = buki model yomikae modelno=46\n");
  EXPECT_EQ(path(5, 60005), "model/npc/n00096.RMD");   // character 1's table entry
  EXPECT_EQ(path(5, 60107), "model/npc/n00196.RMD");   // position 0: character 3
  EXPECT_EQ(path(5, 60200), "model/npc/kara.RMD");     // an empty position
  testing::internal::CaptureStderr();
  EXPECT_EQ(path(5, 60300), "model/npc/kara.RMD");     // a character past the table
  EXPECT_NE(testing::internal::GetCapturedStderr().find("qzmdl: party character 12"), std::string::npos);
  int32_t ch = 0, costume = 0;
  EXPECT_EQ(mdlFileDecodePcModelId(5, 60107, &ch, &costume), 1);
  EXPECT_EQ(ch, 3);
  EXPECT_EQ(costume, 7);
  // The hundreds digit 4 is past the three party positions, so the decoder refuses it; the next
  // check shows that it also refuses a type other than 5.
  EXPECT_EQ(mdlFileDecodePcModelId(5, 60400, &ch, &costume), 0);
  EXPECT_EQ(mdlFileDecodePcModelId(1, 60000, &ch, &costume), 0);
}

TEST_F(Paths, TableNamesAreBoundedAndChecked) {
  const GuestAddress names = block(8);
  qz_guest_write32(names, text("misc/a.RMD"));
  qz_guest_write32(names + 4, text(std::string(400, 'x')));
  // Each type has 8 bytes in the table, so type 4 starts at offset 32. The word there is the
  // address of an array of name addresses, indexed by id.
  qz_guest_write32(kMdlNameTables + 8 * 4, names);
  EXPECT_EQ(path(4, 0), "model/misc/a.RMD");
  // The 400-character name is cut so that the text and its closing zero just fill the buffer.
  EXPECT_EQ(path(4, 1).size(), kMdlPathSize - 1);
  EXPECT_EQ(path(6, 0), "");  // no table for type 6
  // The refusal is said once a process (this one may have said it already, in an earlier
  // repetition): a fresh one says it for its first refusal alone.
  FreshProcess fresh;
  // The exit code shows that both names came back empty, and the pattern is anchored at both ends,
  // so a second message for id 1 would fail the match.
  EXPECT_EXIT(
      {
        const bool empty = path(6, 0).empty() && path(6, 1).empty();
        exit(empty ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^qzmdl: no model name for type 6 id 0\n$");
}

TEST_F(Paths, SideFilesOfEnemiesWithoutSound) {
  // Four bytes are copied so that the closing zero of "cd:" goes along.
  std::memcpy(qz_g2h(kMdlSideFileRoot), "cd:", 4);
  char out[kMdlPathSize];
  ASSERT_TRUE(mdlCueSideFilePath(2, 0x1A, out, sizeof out));
  EXPECT_STREQ(out, "cd:enemy/em01A.se");
  // The block starts as zeros, so a bank of 0 after the call means that none was set for these
  // enemies.
  MdlCueBlock block{};
  for (int16_t id : {226, 231, 278, 280}) {
    FUN_0031e4d0(&block, kMdlTypeEnemy, id);
    EXPECT_EQ(block.bank, 0u) << id;
  }
}

TEST_F(Paths, WeaponAttachment) {
  const GuestAddress m = mdlInit(kMdlTypePlayer, 1);
  // Item 20 is 0x14, hence wp014 for the right hand; its left twin is 20 + 1000 = 1020, or 0x3FC,
  // hence wp3FC. Character 1 with weapon 3 uses type 10 and the _h names, and character 7 uses
  // type 7. Helpers 500 and 501 are set in each case, even for character 6, who gets no weapon.
  struct Case {
    int16_t character;
    int32_t weapon;
    std::vector<std::string> want;
  } cases[] = {
      {1, 3, {"path 0 10 20 model/weapon/wp014_R_h.RMD", "path 1 10 1020 model/weapon/wp3FC_L_h.RMD", "helper 0 500", "helper 1 501"}},
      {1, 2, {"id 0 10 20", "helper 0 500", "helper 1 501"}},
      {7, 0, {"path 0 7 20 model/weapon/wp014_R.RMD", "path 1 7 1020 model/weapon/wp3FC_L.RMD", "helper 0 500", "helper 1 501"}},
      {6, 0, {"helper 0 500", "helper 1 501"}},
      {4, 0, {"id 0 7 20", "helper 0 500", "helper 1 501"}},
  };
  for (const Case& c : cases) {
    // The game state is not reset in this loop, so the lines of the case before have to be cleared
    // by hand.
    g().attach.clear();
    g().weapon = c.weapon;
    g().hand[c.character] = 20;
    mdl_at(m)->id = c.character;
    EXPECT_EQ(mdlFileAttachBtlCharWeapons(m), 1);
    EXPECT_EQ(g().attach, c.want) << c.character;
  }
  // A loaded right-hand twin is attached by type and id.
  g().hand[3] = 20;
  mdlInit(kMdlTypeWeapon, 20);
  g().attach.clear();
  // The right hand goes to the slot after which the call is asked to start, here 3, and the left
  // to slot 4. Just the right twin, id 20, has been loaded, so the left one is still attached by
  // its path.
  mdlFileAttachPcNpcWeapons(m, 3);
  EXPECT_EQ(g().attach, (std::vector<std::string>{"id 3 7 20", "path 4 7 1020 model/weapon/wp3FC_L.RMD", "helper 3 500",
                                                  "helper 4 501"}));
  // Npc forms: 146 is character 3; an id ending in 00 is not a character.
  const GuestAddress npc = mdlInit(kMdlTypeNpc, 146);
  g().attach.clear();
  EXPECT_EQ(func_0031be80(npc), 1);
  EXPECT_EQ(g().attach.size(), 4u);
  // The id field is a signed 16-bit value, so 60100 is stored as -5436 and has to be read back as
  // unsigned to be recognised.
  mdl_at(npc)->id = int16_t(uint16_t(60100));
  EXPECT_EQ(func_0031be80(npc), 0);
  mdl_at(npc)->id = 0;
  // Id 0 is accepted although it too is a multiple of 100.
  EXPECT_EQ(func_0031be80(npc), 1);
}

}  // namespace
}  // namespace mdltest
