// The name tables, the weekday names, the hero's names block and display names, and the item
// and character name lookups.
#include <gmock/gmock.h>

#include <set>

#include "Main/g_data_internal.h"
#include "dat_fixture.h"

namespace {

using namespace dat_test;

// Copies the guest string, so comparisons made with it look at the characters and not at the
// address.
std::string text(GuestAddress a) { return static_cast<const char*>(qz_g2h(a)); }

// Turns a list of rows and inclusive ranges into a set: "14-15, 26" gives 14, 15 and 26. The text
// may hold only numbers, dashes, commas and spaces; at any other character strtol would not
// advance and the loop would not end.
std::set<int> rows(const char* spec) {
  std::set<int> out;
  for (const char* p = spec; *p;) {
    char* end;
    const int a = int(strtol(p, &end, 10));
    int b = a;
    if (*end == '-') b = int(strtol(end + 1, &end, 10));
    for (int i = a; i <= b; ++i) out.insert(i);
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
  return out;
}

// What is expected of one name table. The id of a row is first_id + row. Rows in placeholders read
// EMPTY, rows in labels read as a numeric label, and the rest must be real names.
struct ItemTable {
  const char* name;
  int first_id, rows, longest, code;  // code: -1 for weapons (three digits only)
  std::set<int> placeholders, labels;
};

std::vector<ItemTable> item_tables() {
  return {
      {"weapons", 0, 257, 18, -1, {0},
       rows("14-15, 26, 30-31, 42, 56-64, 88-95, 97, 99, 102, 108, 121-127, 152-159, 164-165, 171, 184-193, 198, "
            "204, 207, 221-224, 230, 233-235, 247-253, 255")},
      {"armour", 1000, 129, 17, 1, {0, 128}, rows("15-18, 35, 40-41, 44, 47-49, 52-53, 55-56, 59, 89, 104")},
      {"footwear", 2000, 98, 17, 2, {0, 82, 97},
       rows("25-26, 34-35, 38, 41, 44-45, 47-49, 51, 53, 55, 57-59, 62-70")},
      {"accessories", 3000, 151, 16, 3, {150},
       rows("21, 23-25, 27-29, 31-33, 35-37, 39-41, 43-45, 47-48, 51, 54, 92-94, 105-108, 119-121, 125-127, 138, "
            "140-142")},
      {"consumables", 4000, 224, 17, 4, {0}, rows("31, 51, 68, 76-79, 142-143, 156-157, 223")},
      {"key items", 5000, 129, 17, 5, {0}, rows("3, 5-6, 15, 20, 27, 30-31, 47, 67-127")},
  };
}

TEST_F(DatTest, TheNineTablesHaveTheirRowCountsAndTerminators) {
  EXPECT_EQ(std::size(sDatWeaponNames), 257u);
  EXPECT_EQ(std::size(sDatArmorNames), 129u);
  EXPECT_EQ(std::size(sDatFootwearNames), 98u);
  // Accessories, key items and the family and given names have one extra cell at the end, which
  // must be zero, so it is taken off the row count.
  EXPECT_EQ(std::size(sDatAccessoryNames) - 1, 151u);
  EXPECT_EQ(std::size(sDatConsumableNames), 224u);
  EXPECT_EQ(std::size(sDatKeyItemNames) - 1, 129u);
  EXPECT_EQ(std::size(sDatPcFullNames), 104u);
  EXPECT_EQ(std::size(sDatPcFamilyNames) - 1, 11u);
  EXPECT_EQ(std::size(sDatPcGivenNames) - 1, 11u);
  EXPECT_EQ(sDatAccessoryNames[151], 0u);
  EXPECT_EQ(sDatKeyItemNames[129], 0u);
  EXPECT_EQ(sDatPcFamilyNames[11], 0u);
  EXPECT_EQ(sDatPcGivenNames[11], 0u);
  // Every cell holds a text of the program image (through its window), 8-byte cells with a zero
  // upper half and the same text in all five.
  auto check_ranked = [](const uint64_t (*table)[5], size_t n) {
    // The cells are the names for the five ranks, and comparing each with cell 0 shows that a row
    // repeats one address. Staying below 1 << 32 proves the upper half of the cell is zero.
    for (size_t r = 0; r < n; ++r)
      for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(table[r][c], table[r][0]) << r;
        EXPECT_GE(table[r][c], uint64_t(kGuestImageWindow)) << r;
        EXPECT_LT(table[r][c], 1ull << 32) << r;
      }
  };
  check_ranked(sDatWeaponNames, 257);
  check_ranked(sDatArmorNames, 129);
  check_ranked(sDatFootwearNames, 98);
  for (size_t r = 0; r < 224; ++r) EXPECT_GE(sDatConsumableNames[r], kGuestImageWindow) << r;
  for (size_t r = 0; r < 104; ++r) EXPECT_GE(sDatPcFullNames[r], kGuestImageWindow) << r;
}

TEST_F(DatTest, ItemTablesHoldPlaceholdersLabelsAndNamesWhereTheyBelong) {
  for (const ItemTable& t : item_tables()) {
    size_t longest = 0;
    // Fresh for each table, so a name may occur in two tables but not twice in one.
    std::set<std::string> names;
    for (int row = 0; row < t.rows; ++row) {
      const std::string s = datGetItemName(t.first_id + row, 2);
      for (char ch : s) EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << t.name << " " << row;
      longest = std::max(longest, s.size());
      // Key item row 128 and accessory row 0 hold neither EMPTY nor a label, so they are tested
      // before the sets.
      if (t.first_id == 5000 && row == 128) {
        EXPECT_EQ(s, "") << t.name;
      } else if (t.first_id == 3000 && row == 0) {
        EXPECT_EQ(s, "UNUSED");
      } else if (t.placeholders.count(row)) {
        EXPECT_EQ(s, "EMPTY") << t.name << " " << row;
      } else if (t.labels.count(row)) {
        char want[32];
        // Weapon rows 221 to 223 carry the labels of rows 210 to 212, hence the 11 taken off: row
        // 221 reads 0x210.
        const int code_row = t.code < 0 && row >= 221 && row <= 223 ? row - 11 : row;
        // The label is the id in decimal digits behind 0x, not a hexadecimal number. Weapon row 14
        // reads 0x014, and armour row 15, with code 1, reads 0x1015.
        if (t.code < 0) snprintf(want, sizeof want, "0x%03d", code_row);
        else snprintf(want, sizeof want, "0x%d%03d", t.code, code_row);
        EXPECT_EQ(s, want) << t.name << " " << row;
      } else {
        // Every row not listed in the sets has to be a real name, so a label or placeholder in an
        // unlisted row fails here.
        EXPECT_FALSE(s.empty() || s == "EMPTY" || s.rfind("0x", 0) == 0) << t.name << " " << row << " " << s;
        EXPECT_TRUE(names.insert(s).second) << t.name << " repeats " << s;
      }
    }
    // The exact length, not an upper bound: replacing the longest name with a shorter one fails as
    // well.
    EXPECT_EQ(longest, size_t(t.longest)) << t.name;
  }
}

TEST_F(DatTest, ItemNamesByIdAndCell) {
  EXPECT_STREQ(datGetItemName(14, 0), "0x014");
  EXPECT_STREQ(datGetItemName(1015, 4), "0x1015");
  EXPECT_STREQ(datGetItemName(221, 1), "0x210");
  EXPECT_STREQ(datGetItemName(222, 1), "0x211");
  EXPECT_STREQ(datGetItemName(223, 1), "0x212");
  EXPECT_STREQ(datGetItemName(224, 1), "0x224");
  EXPECT_STREQ(datGetItemName(5128, 0), "");
  EXPECT_STREQ(datGetItemName(5003, 4), "0x5003");
  EXPECT_STREQ(datGetItemName(4031, 0), "0x4031");
  // Equipment names do not change with the rank; accessories and items ignore the cell.
  for (int id : {1, 1003, 2001, 3001, 4001, 5001}) {
    // These compare pointers, so every cell must lead to the very same text in memory, not just to
    // equal characters.
    for (int cell = 1; cell < 5; ++cell) EXPECT_EQ(datGetItemName(id, cell), datGetItemName(id, 0)) << id;
  }
  EXPECT_EQ(datGetItemName(3001, 99), datGetItemName(3001, 0));
  // Item ids are 16 bits; ids and cells without a row give the empty text.
  EXPECT_EQ(datGetItemName(0x10000 + 14, 0), datGetItemName(14, 0));
  // The first six ids in the ascending part that close a table, such as 257 and 1129, lie one past
  // the last row, while 999 sits in the gap before armour. The last two use a valid id with a cell
  // outside 0 to 4.
  for (auto [id, cell] : std::vector<std::pair<int, int>>{
           {257, 0}, {999, 0}, {1129, 0}, {2098, 0}, {3151, 0}, {4224, 0}, {5129, 0}, {-1, 0}, {14, 5}, {14, -1}})
    EXPECT_STREQ(datGetItemName(id, cell), "") << id << " " << cell;
}

TEST_F(DatTest, TheWeekdayNamesRunFromSunday) {
  const char* want[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_GE(daysStrings[i], kGuestImageWindow);
    EXPECT_EQ(text(daysStrings[i]), want[i]);
  }
}

TEST_F(DatTest, CharacterTablesGiveSingleNamesSharedRowsAndLengths) {
  // These three characters have one name, the same text in the full, family and given tables.
  for (int id : {0, 3, 10}) {
    EXPECT_EQ(text(sDatPcFullNames[id]), text(sDatPcFamilyNames[id])) << id;
    EXPECT_EQ(text(sDatPcFullNames[id]), text(sDatPcGivenNames[id])) << id;
  }
  for (int id : {2, 4, 5, 6, 7, 8, 9}) EXPECT_NE(text(sDatPcFamilyNames[id]), text(sDatPcGivenNames[id])) << id;
  for (int id : {79, 80, 82, 83}) EXPECT_EQ(text(sDatPcFullNames[id]), text(sDatPcFullNames[78])) << id;
  for (int id = 46; id <= 59; ++id) EXPECT_EQ(text(sDatPcFullNames[id]), text(sDatPcFullNames[45])) << id;
  // Rows 44 and 60 stand on either side of the shared run from 45 to 59 and must differ from it,
  // which fixes both ends of the run.
  EXPECT_NE(text(sDatPcFullNames[44]), text(sDatPcFullNames[45]));
  EXPECT_NE(text(sDatPcFullNames[60]), text(sDatPcFullNames[45]));
  size_t full = 0, part = 0;
  for (int i = 0; i < 104; ++i) full = std::max(full, text(sDatPcFullNames[i]).size());
  for (int i = 0; i < 11; ++i)
    part = std::max({part, text(sDatPcFamilyNames[i]).size(), text(sDatPcGivenNames[i]).size()});
  EXPECT_EQ(full, 22u);
  EXPECT_EQ(part, 9u);
}

// Writes the format text from which the full display name is built. A test has to plant it before
// any call that builds names, and it takes the given name first, then the family name.
void plant_format(const char* format) { std::strcpy(qz_guest_ptr<char>(kDatNameFormatText), format); }
// Reads exactly n bytes, zeros included, so the padding behind a name can be compared too.
std::string bytes(GuestAddress a, size_t n) { return std::string(qz_guest_ptr<char>(a), n); }

TEST_F(DatTest, ClearingTheHeroNameLeavesZeroPartsAndASingleBlank) {
  plant_format("%s %s");
  // Marks the whole display name area, so bytes that the clearing does not write remain visible as
  // x.
  std::memset(qz_g2h(0x833BB0), 'x', 0x833C20 - 0x833BB0);
  EXPECT_EQ(datSemblanClearHeroName(), 1);
  EXPECT_EQ(bytes(0x836200, 36), std::string(36, '\0'));
  EXPECT_EQ(bytes(0x833BB0, 18), std::string(18, '\0'));
  EXPECT_EQ(bytes(0x833BD0, 18), std::string(18, '\0'));
  // Both parts are empty, so the format "%s %s" leaves just its own blank, and the rest of the 36
  // bytes is zero.
  EXPECT_EQ(bytes(0x833BF0, 36), std::string(" ") + std::string(35, '\0'));
  // The bytes between the display names are not written.
  EXPECT_EQ(bytes(0x833BC2, 14), std::string(14, 'x'));
}

TEST_F(DatTest, NamePartsAreStoredWholeAndTheFullNameIsGivenThenFamily) {
  plant_format("%s %s");
  const std::string sixteen = "ABCDEFGHIJKLMNOP", seventeen = "abcdefghijklmnopq";
  // The first argument is the family name and the second the given name. The result is the length
  // of the full name: 2 + 1 + 16 = 19.
  EXPECT_EQ(datSetHeroNameParts(sixteen.c_str(), "Yu"), 19);
  EXPECT_EQ(bytes(0x836200, 18), sixteen + std::string(2, '\0'));
  EXPECT_EQ(bytes(0x836212, 18), std::string("Yu") + std::string(16, '\0'));
  EXPECT_STREQ(datSemblanGetFullName(1), "Yu ABCDEFGHIJKLMNOP");
  // Two 17-byte parts fill the whole 36-byte full name with its zero.
  EXPECT_EQ(datSetHeroNameParts(seventeen.c_str(), seventeen.c_str()), 35);
  // 17 + 1 + 17 is 35 characters, which with the closing zero is exactly the size of the buffer,
  // so nothing is cut.
  EXPECT_EQ(bytes(0x833BF0, 36), seventeen + " " + seventeen + std::string(1, '\0'));
  EXPECT_EQ(bytes(0x836200, 18), seventeen + std::string(1, '\0'));
  // A shorter second name leaves no trace of the first.
  datSetHeroNameParts("Ko", "Li");
  EXPECT_EQ(bytes(0x836200, 36), std::string("Ko") + std::string(16, '\0') + "Li" + std::string(16, '\0'));
  EXPECT_EQ(bytes(0x833BB0, 18), std::string("Ko") + std::string(16, '\0'));
  EXPECT_EQ(bytes(0x833BF0, 36), std::string("Li Ko") + std::string(31, '\0'));
  // A part of 18 bytes or more keeps its first 17, so its field still ends with a zero byte.
  datSetHeroNameParts("123456789012345678901", "");
  EXPECT_EQ(bytes(0x836200, 18), std::string("12345678901234567") + std::string(1, '\0'));
  // The game's format text decides the full name.
  plant_format("%s-%s!");
  EXPECT_EQ(datSetHeroNameParts("Fam", "Giv"), 8);
  EXPECT_STREQ(datSemblanGetFullName(1), "Giv-Fam!");
  // Rebuilding from the stored parts gives the same 8 characters, Giv-Fam!, as setting them did.
  EXPECT_EQ(datBuildSemblanDisplayName(), 8);
}

TEST_F(DatTest, ABlockWithoutTerminatorsIsNeitherReadNorWrittenPastItsBuffers) {
  // As a loaded save may leave it: 18 bytes in each part, no zero byte.
  std::memset(qz_g2h(0x836200), 'F', 18);
  std::memset(qz_g2h(0x836212), 'G', 18);
  std::memset(qz_g2h(0x833BE2), 'z', 14);  // the bytes after the given display name
  std::memset(qz_g2h(0x833C14), 'q', 12);  // the bytes after the full display name
  const auto block = bytes(0x836200, 36);
  plant_format("%s %s");
  // The result is the length before cutting, 18 + 1 + 18 = 37. The buffer keeps 35 characters,
  // which is all of the given part, the blank and 16 of the family part, then a zero.
  EXPECT_EQ(dat::rebuild_display_names_after_apply(), 37);
  EXPECT_EQ(bytes(0x833BF0, 36), std::string(18, 'G') + " " + std::string(16, 'F') + std::string(1, '\0'));
  // The name parts are only read: the missing terminators are handled on the way out and not
  // written into the saved block.
  EXPECT_EQ(bytes(0x836200, 36), block);
  EXPECT_EQ(bytes(0x833C14, 12), std::string(12, 'q'));
  EXPECT_EQ(bytes(0x833BE2, 14), std::string(14, 'z'));
}

TEST_F(DatTest, CharacterNamesBySourceAndScenario) {
  plant_format("%s %s");
  datSetHeroNameParts("Fam", "Giv");
  const auto full = [](int r) { return text(sDatPcFullNames[r]); };
  const auto fam = [](int r) { return text(sDatPcFamilyNames[r]); };
  const auto giv = [](int r) { return text(sDatPcGivenNames[r]); };
  datSetScenarioMode(0);
  // For the hero both sides are char pointers, so this checks that the display buffer itself is
  // returned. The table lookups below are compared by text.
  EXPECT_EQ(datSemblanGetFullName(1), qz_guest_ptr<char>(0x833BF0));
  EXPECT_EQ(datSemblanGetFamilyName(1), qz_guest_ptr<char>(0x833BB0));
  EXPECT_EQ(datSemblanGetGivenName(1), qz_guest_ptr<char>(0x833BD0));
  EXPECT_EQ(datSemblanGetFullName(9), full(9));
  EXPECT_EQ(datSemblanGetFamilyName(9), fam(9));
  EXPECT_EQ(datSemblanGetGivenName(0), giv(0));
  // The family and given tables end at id 10, so characters beyond that give their full name for
  // every kind of name.
  EXPECT_EQ(datSemblanGetFamilyName(20), full(20));
  EXPECT_EQ(datSemblanGetGivenName(20), full(20));
  EXPECT_EQ(datSemblanGetFullName(103), full(103));
  EXPECT_EQ(datSemblanGetBattleName(1), datSemblanGetGivenName(1));
  // The battle name is the given name for the hero and character 4, and the family name for 3, 10
  // and 0.
  EXPECT_EQ(datSemblanGetBattleName(4), giv(4));
  EXPECT_EQ(datSemblanGetBattleName(3), fam(3));
  EXPECT_EQ(datSemblanGetBattleName(10), fam(10));
  EXPECT_EQ(datSemblanGetBattleName(0), fam(0));
  EXPECT_EQ(datSemblanGetBattleName(50), full(50));
  EXPECT_STREQ(datSemblanGetFullName(104), "");
  EXPECT_STREQ(datSemblanGetFullName(-1), "");
  datSetScenarioMode(1);
  // In scenario mode 1 character 1 takes the names of row 3 instead of the hero's own, and
  // character 9 those of row 0. Characters such as 8 and 30 keep their rows.
  EXPECT_EQ(datSemblanGetFullName(1), full(3));
  EXPECT_EQ(datSemblanGetFamilyName(1), fam(3));
  EXPECT_EQ(datSemblanGetGivenName(1), giv(3));
  EXPECT_EQ(datSemblanGetFullName(9), full(0));
  EXPECT_EQ(datSemblanGetGivenName(9), giv(0));
  EXPECT_EQ(datSemblanGetFullName(8), full(8));
  EXPECT_EQ(datSemblanGetFamilyName(30), full(30));
  EXPECT_EQ(datSemblanGetBattleName(9), giv(0));
  datSetScenarioMode(0);
}

}  // namespace
