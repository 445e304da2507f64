// The shops' sprite-pack tables: the pack file list by shop type, the .spr set names of each pack
// and the constant entry tables (set, frame and screen offset of every sprite a shop draws). The
// name tables and the pack list hold guest addresses, so they are filled once the guest memory
// exists.
#include "Event/Fcl/fcl_shop_sprite.h"

#include <array>
#include <initializer_list>

#include "platform/runtime/guest_memory.h"

// Describes, for shop types 0 to 8, which sprite sets a shop loads and which set, frame and
// position each of its sprite entries uses. The entry tables are computed at compile time by
// build() from short span and exception lists. The set names and pack rows start zeroed and are
// filled by callbacks that a static object registers during static initialisation, so they hold
// nothing useful until those have run. Lookups then hand out the address of a shared pack row. An
// entry's set number is an index into the name list of the same pack, so the two must change
// together.
FclSpritePackDesc sFclShopSpritePackFiles[9] = {};
// Each length must equal that of the matching name list below, because fill_names() takes both
// arrays with one size parameter and a mismatch does not compile.
GuestAddress sFclShopSpriteNamesWeapon[5] = {}, sFclShopSpriteNamesAccessory[7] = {},
             sFclShopSpriteNamesDrugstore[5] = {}, sFclShopSpriteNamesCompany[3] = {},
             sFclShopSpriteNamesAntique[6] = {}, sFclShopSpriteNamesCombine[5] = {},
             sFclShopSpriteNamesElevatorGirl[8] = {};

namespace {

// ---- Entry tables ----
// A run of entries from one set, and an entry whose every value is fixed.
struct Span {
  // Both ends are inclusive entry numbers: {101, 104, 1} puts four entries in set 1.
  int16_t first, last;
  int8_t set;
};
// Overrides an entry completely. Its frame is also reserved, so automatic numbering in the same
// set skips it. Two fixed entries may share a frame, as 142 and 157 of the last table do.
struct Fixed {
  int16_t entry;
  int8_t set;
  int16_t frame, x, y;
};

// Choice: the rows not fixed below take the next free frame of their set in entry order, at
// offset (0, 0); entries outside every span take their set from `cycle` by entry number.
template <size_t N>
constexpr std::array<FclSpriteEntry, N> build(std::initializer_list<Span> spans, std::initializer_list<Fixed> fixed,
                                              std::initializer_list<int8_t> cycle = {}) {
  // Value initialisation gives the unfixed entries their zero offsets. As the tables are
  // constexpr, an entry number outside 0 to N-1 stops compilation instead of writing past the
  // array.
  std::array<FclSpriteEntry, N> out{};
  std::array<bool, N> pinned{};
  for (size_t i = 0; i < N; ++i) out[i].set = cycle.size() ? cycle.begin()[i % cycle.size()] : 0;
  // Spans overwrite the cycle's choice, and a later span would win over an earlier one that
  // overlaps it.
  for (const Span& s : spans)
    for (int i = s.first; i <= s.last; ++i) out[static_cast<size_t>(i)].set = s.set;
  // Must follow the spans, since it replaces the whole entry, set included.
  for (const Fixed& f : fixed) {
    out[static_cast<size_t>(f.entry)] = FclSpriteEntry{f.set, f.frame, f.x, f.y};
    pinned[static_cast<size_t>(f.entry)] = true;
  }
  // Frames are numbered separately for sets 0 to 7. A set number of 8 or more would need a higher
  // limit here, or its unfixed entries would keep their initial frame.
  for (int8_t set = 0; set < 8; ++set) {
    int16_t next = 0;
    for (size_t i = 0; i < N; ++i) {
      if (pinned[i] || out[i].set != set) continue;
      // Steps past reserved frames. The fixed list is not sorted by frame, so each step restarts
      // the scan: the new number may belong to an item already passed.
      for (bool taken = true; taken;) {
        taken = false;
        for (const Fixed& f : fixed)
          if (f.set == set && f.frame == next) {
            taken = true;
            ++next;
            break;
          }
      }
      // The counter carries on across gaps between spans of one set, so a set's frames follow
      // entry order even when its entries are not adjacent.
      out[i].frame = next++;
    }
  }
  return out;
}

// The shop icon, the new-item badge and the background sheet at the head of the shop packs.
constexpr int16_t kBadgeX = 375, kBadgeY = 14;

// Entries 3 to 100 become frames 0 to 97 of set 0, and 101 to 104 become frames 0 to 3 of set 1.
// The three fixed entries sit in other sets and reserve nothing in these.
constexpr auto sFclShopSpriteEntriesWeapon = build<105>({{3, 100, 0}, {101, 104, 1}},
                                    {{0, 2, 0, 0, 0}, {1, 4, 0, kBadgeX, kBadgeY}, {2, 3, 0, 0, 0}});
// Set 0 is split: entries 3 to 84 take frames 0 to 81, and 90 to 97 continue with 82 to 89.
constexpr auto sFclShopSpriteEntriesAccessory =
    build<99>({{3, 84, 0}, {85, 85, 1}, {86, 89, 2}, {90, 97, 0}, {98, 98, 3}},
              {{0, 4, 0, 0, 0}, {1, 6, 0, kBadgeX, kBadgeY}, {2, 5, 0, 0, 0}});
constexpr auto sFclShopSpriteEntriesDrugstore = build<90>({{3, 85, 0}, {86, 89, 1}},
                                      {{0, 2, 0, 0, 0}, {1, 4, 0, kBadgeX, kBadgeY}, {2, 3, 0, 0, 0}});
// Has no fixed entries, so the icon set is entry 0 by span and there is no badge entry.
constexpr auto sFclShopSpriteEntriesCompany = build<52>({{0, 0, 2}, {1, 39, 0}, {40, 51, 1}}, {});
// Set 1 is used twice: entry 3 is its frame 0, and entries 133 and 134 are its frames 1 and 2.
constexpr auto sFclShopSpriteEntriesAntique = build<250>({{3, 3, 1}, {4, 4, 3}, {5, 132, 0}, {133, 134, 1}, {135, 249, 0}},
                                     {{0, 2, 0, 0, 0}, {1, 5, 0, kBadgeX, kBadgeY}, {2, 4, 0, 0, 0}});
// Entries 0 to 94 rotate through sets 0, 1 and 2, so entry 3 is set 0, frame 1, and entry 94 is
// set 1, frame 31.
constexpr auto sFclShopSpriteEntriesCombine = build<97>({{95, 95, 3}, {96, 96, 4}}, {}, {0, 1, 2});
// The cycle has five sets, so set 0 gets every fifth entry not overridden. Its frames 1, 4, 5 and
// 6 are reserved, hence entry 5 takes frame 0, 10 takes 2, 15 takes 3 and 20 takes 7.
constexpr auto sFclShopSpriteEntriesElevatorGirl = build<167>(
    {{0, 0, 4}, {156, 156, 5}, {166, 166, 7}},
    {{27, 0, 1, 0, 0},       {117, 0, 11, 237, 366}, {118, 0, 20, 291, 365}, {119, 3, 55, 597, 370},
     {120, 3, 45, 584, 353}, {138, 0, 4, 530, 126},  {139, 0, 5, 530, 284},  {140, 0, 6, 0, 0},
     {141, 2, 64, 89, 128},  {142, 3, 0, 89, 128},   {143, 2, 66, 158, 148}, {144, 2, 67, 387, 148},
     {145, 2, 68, 74, 148},  {146, 2, 70, 81, 119},  {147, 2, 71, 427, 119}, {148, 2, 69, 158, 128},
     {154, 2, 86, 158, 128}, {155, 2, 85, 285, 119}, {157, 3, 0, 0, 0},      {158, 6, 3, 349, 75},
     {159, 6, 4, 423, 75},   {160, 6, 5, 349, 113},  {161, 6, 6, 558, 113},  {162, 6, 7, 349, 147},
     {163, 6, 8, 558, 147},  {164, 6, 9, 349, 372},  {165, 6, 10, 558, 372}},
    {0, 1, 2, 3, 6});

// ---- Set names ----
const char* const kWeaponSets[5] = {"facility/weapon/spr/i_shoppol_01.spr", "facility/weapon/spr/i_shoppol_02.spr",
                                    "facility/i_shop_icon01.spr", "facility/weapon/spr/i_shoppol_bg.spr",
                                    "facility/i_s_new01.spr"};
// List order defines the set numbers: index 4 is the icon that fixed entry 0 names, 5 the
// background and 6 the badge. Reordering would redirect sprites.
const char* const kAccessorySets[7] = {
    "facility/accessory/spr/i_shopacc_02.spr", "facility/accessory/spr/i_shopacc_03.spr",
    "facility/accessory/spr/i_shopacc_04.spr", "facility/accessory/spr/i_shopacc_05.spr",
    "facility/i_shop_icon01.spr",              "facility/accessory/spr/i_shopacc_bg.spr",
    "facility/i_s_new01.spr"};
const char* const kDrugstoreSets[5] = {"facility/drugstore/spr/i_shopdrk_02.spr",
                                       "facility/drugstore/spr/i_shopdrk_03.spr", "facility/i_shop_icon01.spr",
                                       "facility/drugstore/spr/i_shopdrk_bg.spr", "facility/i_s_new01.spr"};
const char* const kCompanySets[3] = {"facility/company/spr/i_shopkou02.spr", "facility/company/spr/i_shopkou03.spr",
                                     "facility/i_shop_icon01.spr"};
const char* const kAntiqueSets[6] = {"facility/antique/spr/i_shopkot_01.spr", "facility/antique/spr/i_shop_arcana.spr",
                                     "facility/i_shop_icon01.spr",            "facility/i_shop_icon02.spr",
                                     "facility/antique/spr/i_shopkot_bg.spr", "facility/i_s_new01.spr"};
const char* const kCombineSets[5] = {"facility/combine/spr/i_gattai01.spr", "facility/combine/spr/i_gattai_arcana01.spr",
                                     "facility/combine/spr/i_gattai_menu01.spr", "facility/i_gattai_back01.spr",
                                     "facility/i_gattai_bust01.spr"};
// Uses all eight set numbers that build() handles.
const char* const kElevatorGirlSets[8] = {
    "facility/elevatorgirl/spr/i_elega01.spr", "facility/elevatorgirl/spr/i_elega02.spr",
    "facility/elevatorgirl/spr/i_elega03.spr", "facility/elevatorgirl/spr/i_elega04.spr",
    "facility/i_shop_icon01.spr",              "facility/i_gattai_back01.spr",
    "facility/elevatorgirl/spr/i_elega05.spr", "facility/i_gattai_bust02.spr"};

template <size_t N>
void fill_names(GuestAddress (&table)[N], const char* const (&names)[N]) {
  for (size_t i = 0; i < N; ++i) table[i] = qz_h2g(names[i]);
}
// Both counts are deduced from the array types, so they follow the tables. Only the addresses of
// the names and entries are stored, which therefore need static storage.
template <size_t S, size_t E>
FclSpritePackDesc row(GuestAddress (&names)[S], const std::array<FclSpriteEntry, E>& entries) {
  return {qz_h2g(names), static_cast<uint32_t>(S), qz_h2g(entries.data()), static_cast<uint32_t>(E)};
}

// The unit's static-data initialisers, run once the guest memory exists.
void qz_ginit_23() { fill_names(sFclShopSpriteNamesWeapon, kWeaponSets); }
void qz_ginit_24() { fill_names(sFclShopSpriteNamesAccessory, kAccessorySets); }
void qz_ginit_25() { fill_names(sFclShopSpriteNamesDrugstore, kDrugstoreSets); }
void qz_ginit_26() { fill_names(sFclShopSpriteNamesCompany, kCompanySets); }
void qz_ginit_27() { fill_names(sFclShopSpriteNamesAntique, kAntiqueSets); }
void qz_ginit_28() { fill_names(sFclShopSpriteNamesCombine, kCombineSets); }
void qz_ginit_29() { fill_names(sFclShopSpriteNamesElevatorGirl, kElevatorGirlSets); }
// Takes the address of each name table, not its contents, so it does not depend on the names being
// filled first.
void qz_ginit_30() {
  sFclShopSpritePackFiles[0] = row(sFclShopSpriteNamesWeapon, sFclShopSpriteEntriesWeapon);
  sFclShopSpritePackFiles[1] = row(sFclShopSpriteNamesAccessory, sFclShopSpriteEntriesAccessory);
  sFclShopSpritePackFiles[2] = row(sFclShopSpriteNamesDrugstore, sFclShopSpriteEntriesDrugstore);
  sFclShopSpritePackFiles[3] = row(sFclShopSpriteNamesCompany, sFclShopSpriteEntriesCompany);
  sFclShopSpritePackFiles[4] = row(sFclShopSpriteNamesAntique, sFclShopSpriteEntriesAntique);
  // Types 5 and 6 have rows of their own but share the names and entries of type 1, so an edit to
  // those tables affects all three.
  sFclShopSpritePackFiles[5] = row(sFclShopSpriteNamesAccessory, sFclShopSpriteEntriesAccessory);
  sFclShopSpritePackFiles[6] = row(sFclShopSpriteNamesAccessory, sFclShopSpriteEntriesAccessory);
  sFclShopSpritePackFiles[7] = row(sFclShopSpriteNamesCombine, sFclShopSpriteEntriesCombine);
  sFclShopSpritePackFiles[8] = row(sFclShopSpriteNamesElevatorGirl, sFclShopSpriteEntriesElevatorGirl);
}

void qz_gireg_23() { qz_guest_on_init(qz_ginit_23); }
void qz_gireg_24() { qz_guest_on_init(qz_ginit_24); }
void qz_gireg_25() { qz_guest_on_init(qz_ginit_25); }
void qz_gireg_26() { qz_guest_on_init(qz_ginit_26); }
void qz_gireg_27() { qz_guest_on_init(qz_ginit_27); }
void qz_gireg_28() { qz_guest_on_init(qz_ginit_28); }
void qz_gireg_29() { qz_guest_on_init(qz_ginit_29); }
void qz_gireg_30() { qz_guest_on_init(qz_ginit_30); }

// Constructing the one instance below hands over the callbacks before main() needs them.
struct Registration {
  Registration() {
    qz_gireg_23();
    qz_gireg_24();
    qz_gireg_25();
    qz_gireg_26();
    qz_gireg_27();
    qz_gireg_28();
    qz_gireg_29();
    qz_gireg_30();
  }
} const registration;

}  // namespace

// Returns the guest address of the shared row, not a copy, or 0 for a type outside 0 to 8, which
// callers must check.
GuestAddress fclShopSpritePackFilesRow(int32_t type) {
  if (type < 0 || type > 8) return 0;
  return qz_h2g(&sFclShopSpritePackFiles[type]);
}
